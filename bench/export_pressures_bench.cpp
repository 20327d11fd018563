// The Nastran and Abaqus exports of a plate of nx x ny quadrilaterals (one
// shell structure) under a pressure that names every element by its ID, one
// row per element: the pressure rows are found in linear time, so the time
// grows with the mesh, not with its square. Prints the time of each export and
// the number of pressure cards and lines written (one per element).
//
// Usage: bench_export_pressures [nx] [ny] [folder]   (defaults 500 400 /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "exporters/AbaqusExporter.h"
#include "exporters/NastranExporter.h"
#include "outside/lattisor.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Seconds;

long CountLines(const std::string& path, const std::string& begins) {
    std::ifstream in(path);
    long n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(begins, 0) == 0;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int nx = argc > 1 ? std::atoi(argv[1]) : 500;
    const int ny = argc > 2 ? std::atoi(argv[2]) : 400;
    const std::string folder = argc > 3 ? argv[3] : "/tmp";
    if (nx < 1 || ny < 1) return 1;

    ProjectData project;
    MeshData& mesh = project.Mesh();
    mesh.library.reset(Lattisor::CreateLattisor());
    Lattisor::ILattisor& lib = *mesh.library;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            lib.AddVertexElement(i * 10.0, j * 10.0, 0.0);
            mesh.vertexIds.push_back(static_cast<std::int32_t>(mesh.vertexIds.size() + 1));
        }
    auto v = [nx](int i, int j) { return j * (nx + 1) + i; };
    std::vector<int> all;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            lib.AddQuadSurfaceElement(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
            all.push_back(static_cast<int>(mesh.surfaceIds.size()));
            mesh.surfaceIds.push_back(static_cast<std::int32_t>(mesh.surfaceIds.size() + 1));
        }
    mesh.RebuildIdIndex();
    NamedSet plate;
    plate.name = "plate";
    plate.setIndex = lib.CreateSurfaceElementSet(all.data(), static_cast<int>(all.size()));
    const int plateSet = mesh.surfaceSets.Add(std::move(plate));

    MaterialDef aluminium;
    aluminium.name = "aluminium";
    aluminium.youngsModulus = 70000.0;
    aluminium.poissonsRatio = 0.33;
    bool built = project.materials.Put(1, std::move(aluminium));
    built = project.shellProperties.Put(1, ShellPropertyDef{"skin", 1, 2.0}) && built;
    ShellStructureDef skin;
    skin.name = "skin";
    skin.shellPropertyId = 1;
    skin.surfaceSetId = plateSet;
    built = project.PutShellStructure(1, std::move(skin)) && built;
    PressureDef pressure;
    pressure.name = "every element";
    for (std::int32_t id : mesh.surfaceIds) pressure.rows.push_back({PressureRow::ElementSide, id, 1, -1, 0.01});
    built = project.pressures.Put(1, std::move(pressure)) && built;
    if (!built) return 1;

    const std::string bdf = folder + "/bench_export_pressures.bdf", inp = folder + "/bench_export_pressures.inp";
    NastranExportOptions nastran = NastranOptionsForAllStructures(project);
    nastran.pressureIds = {1};
    const auto n0 = Clock::now();
    NastranExporter nastranExporter;
    const bool nastranOk = nastranExporter.ExportFile(bdf, project, nastran, {});
    const auto n1 = Clock::now();
    AbaqusExportOptions abaqus = AbaqusOptionsForAllStructures(project);
    abaqus.pressures = {1};
    AbaqusExporter abaqusExporter;
    const bool abaqusOk = abaqusExporter.ExportFile(inp, project, abaqus, {});
    const auto a1 = Clock::now();

    const long pload2 = CountLines(bdf, "PLOAD2");
    std::printf("mesh: %zu quadrilaterals, pressure rows: %zu\n", mesh.surfaceIds.size(), mesh.surfaceIds.size());
    std::printf("Nastran export: %.3f s, %ld PLOAD2 cards (%s)\n", Seconds(n0, n1), pload2, nastranOk ? "ok" : "failed");
    std::printf("Abaqus export:  %.3f s (%s)\n", Seconds(n1, a1), abaqusOk ? "ok" : "failed");
    std::remove(bdf.c_str());
    std::remove(inp.c_str());
    return nastranOk && abaqusOk && pload2 == static_cast<long>(mesh.surfaceIds.size()) ? 0 : 1;
}
