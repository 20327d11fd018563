// Boundary faces and edges of about one million tetrahedra: time of a cold
// computation (cache miss), of a repeated request (cache hit) and of the key
// alone, and the peak memory a cold computation adds.
//
// The mesh is an n x n x n grid of unit cubes, each split into six tetrahedra
// around its main diagonal; its boundary has 12 n^2 triangles and it has
// 3 n (n + 1)^2 + 3 n^2 (n + 1) + n^3 edges, which the program checks.
//
// Usage: bench_volume_boundary [n] [repeats]   (defaults 55 and 5: 998,250 tetrahedra)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/VolumeBoundary.h"
#include "outside/lattisor.h"

#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

}  // namespace

// Builds the mesh, runs the repeats, then prints medians. The exit code is 1 when n is below 1,
// when an element is refused or when a count differs from its formula. Text that atoi cannot read
// gives 0, so it ends the run as n but becomes 1 as repeats.
int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 55;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Lattisor::ILattisor* mesh = Lattisor::CreateLattisor();
    if (!mesh || n < 1) return 1;

    const auto buildStart = Clock::now();
    const int side = n + 1;
    mesh->ReserveVertexElements(side * side * side + repeats * 3);
    // i runs fastest and k slowest, the numbering that v computes below; changing the loop order
    // would make the tetrahedra refer to the wrong vertices.
    for (int k = 0; k < side; ++k)
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) mesh->AddVertexElement(i, j, k);
    // Index of a grid point in insertion order, counted from 0: with side 56, v(1, 2, 3) = (3 * 56
    // + 2) * 56 + 1 = 9521.
    auto v = [side](int i, int j, int k) { return (k * side + j) * side + i; };
    // Each row is an order in which to step along the three axes from a cube's lowest corner to
    // its opposite one. All cubes use the same six, so neighbours cut their common square along
    // the same diagonal and the inner triangles pair up.
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    mesh->ReserveVolumeElements(6 * n * n * n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (const auto& o : orders) {
                    int c[3] = {0, 0, 0};
                    int nodes[4] = {v(i, j, k), 0, 0, 0};
                    // For the order {1, 0, 2} the corners after the first are offset by (0,1,0),
                    // (1,1,0) and (1,1,1).
                    for (int s = 0; s < 3; ++s) {
                        c[o[s]] = 1;
                        nodes[s + 1] = v(i + c[0], j + c[1], k + c[2]);
                    }
                    if (mesh->AddTetraVolumeElement(nodes[0], nodes[1], nodes[2], nodes[3]) < 0) {
                        std::fprintf(stderr, "%s\n", mesh->GetErrorMessage());
                        return 1;
                    }
                }
    const int tets = mesh->GetNumberOfVolumeElements();
    std::printf("mesh: %d tetrahedra, %d vertices, built in %.2f s\n", tets, mesh->GetNumberOfVertexElements(),
                Seconds(buildStart, Clock::now()));

    // Six sides of n * n squares, two triangles each: 36,300 for n = 55. The LL factors keep the
    // products out of int range limits.
    const long long expectedFaces = 12LL * n * n;
    // Grid edges, then one diagonal per unit square, then one main diagonal per cube; n = 1 gives
    // 12 + 6 + 1 = 19.
    const long long expectedEdges = 3LL * n * side * side + 3LL * n * n * side + 1LL * n * n * n;
    bool right = true;

    std::vector<double> keyTimes, faceCold, faceHot, edgeCold, edgeHot, nodesHot;
    long facePeakKb = 0, edgePeakKb = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> faces;
    std::vector<std::int32_t> edges;
    // Names every element explicitly, for the call that takes a list instead of a null pointer and
    // 0.
    std::vector<std::int32_t> all(static_cast<std::size_t>(tets));
    for (int e = 0; e < tets; ++e) all[e] = e;
    std::vector<std::int32_t> tri, quad, triOwner, quadOwner;

    for (int r = 0; r < repeats; ++r) {
        // A new unused vertex changes the key: the next requests miss.
        mesh->AddVertexElement(-1.0 - r, 0, 0);

        auto t0 = Clock::now();
        const VolumeListKey key = ComputeVolumeListKey(mesh, nullptr, 0);
        auto t1 = Clock::now();
        keyTimes.push_back(Seconds(t0, t1));
        if (key.count != tets) right = false;

        // Gives up the previous repeat's storage before the baseline is read; otherwise the cold
        // call could reuse it and its memory would be missing from the peak.
        faces.clear();
        faces.shrink_to_fit();
        const long before = bench::ResidentKiB();
        bench::ResetPeakResident();
        t0 = Clock::now();
        FindBoundaryFaces(mesh, nullptr, 0, faces);
        t1 = Clock::now();
        facePeakKb = std::max(facePeakKb, bench::PeakResidentKiB() - before);
        faceCold.push_back(Seconds(t0, t1));
        // The mesh has not changed since the cold call, so the same request can be answered from
        // the cache.
        t0 = Clock::now();
        FindBoundaryFaces(mesh, nullptr, 0, faces);
        t1 = Clock::now();
        faceHot.push_back(Seconds(t0, t1));
        right = right && static_cast<long long>(faces.size()) == expectedFaces;

        t0 = Clock::now();
        CollectBoundaryFaceNodes(mesh, tri, quad, triOwner, quadOwner, all);
        t1 = Clock::now();
        nodesHot.push_back(Seconds(t0, t1));
        // Three nodes per triangle, and tetrahedra have no four-sided faces.
        right = right && static_cast<long long>(tri.size()) == 3 * expectedFaces && quad.empty();

        edges.clear();
        edges.shrink_to_fit();
        const long beforeEdges = bench::ResidentKiB();
        bench::ResetPeakResident();
        t0 = Clock::now();
        CollectVolumeElementEdges(mesh, nullptr, 0, edges);
        t1 = Clock::now();
        edgePeakKb = std::max(edgePeakKb, bench::PeakResidentKiB() - beforeEdges);
        edgeCold.push_back(Seconds(t0, t1));
        // Empties the list but keeps its capacity, so the repeated request need not allocate it
        // again.
        edges.clear();
        t0 = Clock::now();
        CollectVolumeElementEdges(mesh, nullptr, 0, edges);
        t1 = Clock::now();
        edgeHot.push_back(Seconds(t0, t1));
        // Each edge takes two entries, one per end node.
        right = right && static_cast<long long>(edges.size()) == 2 * expectedEdges;
    }

    std::printf("boundary faces: %zu (expected %lld), edges: %zu (expected %lld)\n", faces.size(), expectedFaces,
                edges.size() / 2, expectedEdges);
    std::printf("median of %d runs:\n", repeats);
    std::printf("  key of the element list          %8.1f ms\n", 1e3 * Median(keyTimes));
    std::printf("  boundary faces, cache miss       %8.1f ms\n", 1e3 * Median(faceCold));
    std::printf("  boundary faces, cache hit        %8.1f ms\n", 1e3 * Median(faceHot));
    std::printf("  boundary face nodes (faces hit)  %8.1f ms\n", 1e3 * Median(nodesHot));
    std::printf("  edges, cache miss                %8.1f ms\n", 1e3 * Median(edgeCold));
    std::printf("  edges, cache hit                 %8.1f ms\n", 1e3 * Median(edgeHot));
    std::printf("peak memory added by a cache miss (resident, largest of the runs):\n");
    std::printf("  boundary faces                   %8.1f MB\n", facePeakKb / 1024.0);
    std::printf("  edges                            %8.1f MB\n", edgePeakKb / 1024.0);
    const VolumeCacheStats stats = GetVolumeCacheStats();
    std::printf("cache: faces %llu hits / %llu misses, edges %llu hits / %llu misses\n",
                static_cast<unsigned long long>(stats.faceHits), static_cast<unsigned long long>(stats.faceMisses),
                static_cast<unsigned long long>(stats.edgeHits), static_cast<unsigned long long>(stats.edgeMisses));
    Lattisor::DeleteLattisor(mesh);
    // Tested only after the report, so the timings are printed even when a count is wrong.
    if (!right) {
        std::printf("WRONG COUNTS\n");
        return 1;
    }
    return 0;
}
