// Saving and loading a project whose history holds an n x n grid of
// quadrilaterals: a node table, a surface table and a surface set editor with
// every element (the element tables dominate the file).
//
// Measured (median of the repeats):
//  - writing the project into an open temporary file (encoding and stdio
//    only, no sync);
//  - SaveProject: the same through "<target>.saving" with the file and the
//    folder synced to the disk and the rename;
//  - LoadProject: reading the file and running the operations again, which
//    rebuilds the mesh (the replay's share of it is what bench_mesh_replay
//    measures).
//
// Usage: bench_project_file [n] [repeats] [folder]
//        (defaults 500, 5 and the system's temporary folder: 251,001 nodes,
//        250,000 quadrilaterals)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "grid_history.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFile.h"

using bench::Clock;
using bench::Median;
using bench::Milliseconds;

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::filesystem::path folder = argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
    const int side = n + 1;
    SetLogSink([](LogLevel, const std::string&) {});

    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList list;
    bench::AppendGridHistory(n, list);
    ModelItemList items;
    std::set<std::string> groups;
    ReportPageList pages;
    const ProjectTrees trees{{&list, &groups}, &items};
    const std::string path = (folder / "bench_project_file.tarvolen").string();

    std::vector<double> write, save, load;
    long long bytes = 0;
    for (int r = 0; r < repeats; ++r) {
        std::FILE* f = std::tmpfile();
        const auto t0 = Clock::now();
        {
            ProjectWriter out(f);
            WriteProject(out, pages, "", project, trees, true);
            std::fflush(f);
            bytes = out.Position();
        }
        const auto t1 = Clock::now();
        std::fclose(f);
        write.push_back(Milliseconds(t0, t1));

        std::string error;
        const auto t2 = Clock::now();
        if (!SaveProject(path, pages, "", project, trees, true, &error)) {
            std::fprintf(stderr, "save failed: %s\n", error.c_str());
            return 1;
        }
        const auto t3 = Clock::now();
        save.push_back(Milliseconds(t2, t3));

        ProjectData loaded;
        loaded.Mesh().library.reset(Lattisor::CreateLattisor());
        MeshOperationList loadedList;
        std::set<std::string> loadedGroups;
        ModelItemList loadedItems;
        ReportPageList loadedPages;
        std::string layout;
        LoadReport report;
        const auto t4 = Clock::now();
        const bool ok = LoadProject(path, layout, loadedPages, loaded, {{&loadedList, &loadedGroups}, &loadedItems},
                                    {}, &report);
        const auto t5 = Clock::now();
        if (!ok || report.damagedBlocks || std::as_const(loaded).Mesh().LibraryVertexCount() != side * side) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        load.push_back(Milliseconds(t4, t5));
    }
    std::filesystem::remove(path);

    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("grid %d x %d: %d nodes, %d quadrilaterals, file %.1f MB\n", n, n, side * side, n * n, mb);
    std::printf("write (no sync)        %9.1f ms  %7.0f MB/s\n", Median(write), mb / Median(write) * 1e3);
    std::printf("SaveProject (synced)   %9.1f ms  %7.0f MB/s\n", Median(save), mb / Median(save) * 1e3);
    std::printf("LoadProject (+ replay) %9.1f ms  %7.0f MB/s\n", Median(load), mb / Median(load) * 1e3);
    return 0;
}
