// Replaying a mesh history and the copies it makes: an n x n grid of
// quadrilaterals built by a node table, a surface table (with its front and
// back face sets) and a surface set editor holding every element.
//
// Measured (median of the repeats):
//  - a full replay from an empty mesh (every operation runs);
//  - one copy of the mesh document (what an after-snapshot, a before-snapshot
//    and the first change after a worker took a share each cost);
//  - re-running the last operation alone from its before-snapshot.
//
// Usage: bench_mesh_replay [n] [repeats]   (defaults 500 and 5: 251,001 nodes, 250,000 quadrilaterals)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "grid_history.h"
#include "items/MeshReplay.h"
#include "document/ProjectData.h"

using bench::Clock;
using bench::Median;
using bench::Milliseconds;

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int side = n + 1;

    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList list;
    bench::AppendGridHistory(n, list);
    ModelItemList items;
    ReplayHooks noSnapshots;  // the full replay runs every operation each time
    noSnapshots.clock = [] { return std::int64_t{0}; };

    std::vector<double> full, copy, single;
    for (int r = 0; r < repeats; ++r) {
        const auto a = Clock::now();
        ReplayMeshOperations(list, items, project, {}, noSnapshots);
        const auto b = Clock::now();
        MeshData snapshot = std::as_const(project).Mesh().Clone();
        const auto c = Clock::now();
        full.push_back(Milliseconds(a, b));
        copy.push_back(Milliseconds(b, c));
    }
    list.current = 2;
    ReplayMeshOperations(list, items, project, {}, noSnapshots);  // gives the last operation its before-snapshot
    for (int r = 0; r < repeats; ++r) {
        const auto a = Clock::now();
        ReplayMeshOperations(list, items, project, {}, noSnapshots);
        single.push_back(Milliseconds(a, Clock::now()));
    }

    const MeshData& mesh = std::as_const(project).Mesh();
    if (mesh.vertexIds.size() != std::size_t(side) * side || mesh.surfaceIds.size() != std::size_t(n) * n ||
        mesh.surfaceSets.sets.size() != 2 || mesh.faceSets.sets.size() != 2) {
        std::fprintf(stderr, "unexpected mesh after the replay\n");
        return 1;
    }
    std::printf("grid %d x %d: %d nodes, %d quadrilaterals, %d repeats\n", n, n, side * side, n * n, repeats);
    std::printf("full replay (3 operations)        %10.2f ms\n", Median(full));
    std::printf("copy of the mesh document         %10.2f ms\n", Median(copy));
    std::printf("re-run of the last operation      %10.2f ms\n", Median(single));
    return 0;
}
