// What the benchmarks of the mesh history share: the history of an n x n grid
// of quadrilaterals (a node table, a surface table with its front and back face
// sets, and a surface set editor holding every element).
#pragma once

#include <memory>
#include <vector>

#include "items/ItemLists.h"
#include "items/MeshOperations.h"

#include "bench_util.h"

namespace bench {

// Appends the three operations of the grid's history: (n + 1)^2 nodes and
// n^2 quadrilaterals.
inline void AppendGridHistory(int n, MeshOperationList& list) {
    const int side = n + 1;
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("nodes");
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) nodes->rows.push_back({j * side + i + 1, double(i), double(j), 0.0});
    auto skin = std::make_unique<MeshItemCreateSurfaceElements>("skin");
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int v = j * side + i;
            // Corners by node ID (the node rows number them from 1).
            skin->rows.push_back({j * n + i + 1, 4, {v + 1, v + 2, v + side + 2, v + side + 1}});
        }
    auto all = std::make_unique<MeshItemCreateSurfaceElementSet>("all");
    for (int e = 0; e < n * n; ++e) all->members.push_back(e);
    list.operations.push_back(std::move(nodes));
    list.operations.push_back(std::move(skin));
    list.operations.push_back(std::move(all));
}

}  // namespace bench
