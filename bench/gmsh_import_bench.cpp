// Importing a Gmsh mesh of n x n x n hexahedra (with the n x n quadrilaterals
// of its bottom face and the n lines of one edge as physical groups), written
// by gmsh at bench time in format 4.1 (n = 100 by default: 1,030,301 nodes,
// 1,000,000 hexahedra).
//
// Measured (median of the repeats, wall time):
//  - gmsh's own reader (gmsh.open from its Python module, in its own process);
//  - ReadGmshMesh: the file read into the imported model (and the same mesh
//    written by gmsh as 2.2, whose elements are also checked for the copies a
//    2.x file makes of an element in several groups);
//  - the whole import into an empty project as the Gmsh command does it after
//    the read: set-name repair, renumbering check, node, element and set
//    operations run on the mesh library.
// Peak memory of this process is printed at the end.
//
// Usage: bench_gmsh_import [n] [repeats] [folder]
//        (defaults 100, 3 and the system's temporary folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "importers/GmshReader.h"
#include "importers/ImportCommands.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::filesystem::path folder = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
    if (std::string(BENCH_GMSH).empty()) {
        std::fprintf(stderr, "gmsh is not installed\n");
        return 1;
    }
    SetLogSink([](LogLevel, const std::string&) {});
    const std::string geo = (folder / "bench_gmsh_import.geo").string();
    const std::string msh = (folder / "bench_gmsh_import.msh").string();
    const std::string msh22 = (folder / "bench_gmsh_import_22.msh").string();
    {
        std::ofstream script(geo);
        script << "Point(1) = {0, 0, 0};\n"
               << "l[] = Extrude {1, 0, 0} { Point{1}; Layers{" << n << "}; };\n"
               << "s[] = Extrude {0, 1, 0} { Line{l[1]}; Layers{" << n << "}; Recombine; };\n"
               << "v[] = Extrude {0, 0, 1} { Surface{s[1]}; Layers{" << n << "}; Recombine; };\n"
               << "Physical Volume(\"block\") = {v[1]};\n"
               << "Physical Surface(\"bottom\") = {s[1]};\n"
               << "Physical Curve(\"edge\") = {l[1]};\n";
    }
    std::printf("writing the mesh with gmsh (n = %d)...\n", n);
    const auto g0 = Clock::now();
    if (std::system((Quoted(BENCH_GMSH) + " " + Quoted(geo) + " -3 -format msh41 -o " + Quoted(msh) + " > /dev/null").c_str()) != 0) {
        std::fprintf(stderr, "gmsh failed\n");
        return 1;
    }
    const double written = Seconds(g0, Clock::now());
    if (std::system((Quoted(BENCH_GMSH) + " " + Quoted(geo) + " -3 -format msh22 -o " + Quoted(msh22) + " > /dev/null").c_str()) != 0) {
        std::fprintf(stderr, "gmsh failed\n");
        return 1;
    }
    const double megabytes = static_cast<double>(std::filesystem::file_size(msh)) / (1024.0 * 1024.0);

    std::vector<double> gmsh, reader, reader22, merge;
    std::size_t nodes = 0, lines = 0, quads = 0, hexes = 0;
    const std::string gmshRead = Quoted(BENCH_PYTHON) +
                                 " -c \"import gmsh, sys, time; gmsh.initialize(readConfigFiles=False); "
                                 "gmsh.option.setNumber('General.Terminal', 0); t = time.time(); gmsh.open(sys.argv[1]); "
                                 "print(time.time() - t)\" " +
                                 Quoted(msh);
    for (int r = 0; r < repeats; ++r) {
        if (std::FILE* p = ::popen(gmshRead.c_str(), "r")) {
            double t = 0.0;
            if (std::fscanf(p, "%lf", &t) == 1) gmsh.push_back(t);
            ::pclose(p);
        }

        FemData model;
        ImportMessages messages;
        const auto t0 = Clock::now();
        ReadGmshMesh(messages, msh, model, {});
        const auto t1 = Clock::now();
        reader.push_back(Seconds(t0, t1));
        if (!messages.errors.empty()) {
            std::fprintf(stderr, "read failed: %s\n", messages.errors.front().c_str());
            return 1;
        }
        {
            FemData model22;
            ImportMessages messages22;
            const auto t22 = Clock::now();
            ReadGmshMesh(messages22, msh22, model22, {});
            reader22.push_back(Seconds(t22, Clock::now()));
            if (!messages22.errors.empty() || model22.volumeElements.size() != model.volumeElements.size()) {
                std::fprintf(stderr, "the 2.2 file reads differently\n");
                return 1;
            }
        }
        nodes = model.nodes.size();
        lines = model.lineElements.size();
        quads = model.surfaceElements.size();
        hexes = model.volumeElements.size();

        ProjectData project;
        project.Mesh().library.reset(Lattisor::CreateLattisor());
        MeshOperationList operations;
        ModelItemList items;
        ImportTarget target{project, operations, items, [](const std::string&) {}};
        const auto t2 = Clock::now();
        MergeGmshImport(target, model, "bench");
        merge.push_back(Seconds(t2, Clock::now()));
    }

    std::printf("\nfile: %.1f MiB, written by gmsh in %.1f s; %zu nodes, %zu lines, %zu quadrilaterals, %zu hexahedra\n\n",
                megabytes, written, nodes, lines, quads, hexes);
    std::printf("%-44s %10s\n", "step (median of repeats)", "seconds");
    if (!gmsh.empty()) std::printf("%-44s %10.2f\n", "gmsh's own reader (gmsh.open)", Median(gmsh));
    std::printf("%-44s %10.2f\n", "ReadGmshMesh (file to imported model)", Median(reader));
    std::printf("%-44s %10.2f\n", "ReadGmshMesh, the same mesh as 2.2", Median(reader22));
    std::printf("%-44s %10.2f\n", "merge into the project (operations run)", Median(merge));
    std::printf("%-44s %10.2f\n", "whole import (read + merge)", Median(reader) + Median(merge));
    std::printf("\npeak resident memory of this process: %.0f MiB\n", bench::PeakResidentMiB());
    std::filesystem::remove(geo);
    std::filesystem::remove(msh);
    std::filesystem::remove(msh22);
    return 0;
}
