// Const queries on one mesh from two threads at once, as the views and a
// task's worker do. Both threads start together on a mesh whose element-to-set
// maps are not built yet, so both race to build them; each also provokes a
// failure (which publishes an error text) and exports the mesh. What each
// thread reads must equal what one thread reads from a copy. Built a second
// time under ThreadSanitizer, which also reports races the results hide.
#include "TestMesh.h"

#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

using namespace lattisor_test;

namespace {

// An n x n grid of vertices with quads between them, border lines, and
// overlapping sets of every kind.
MeshPtr gridMesh(int n) {
    MeshPtr m = newMesh();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(m->AddVertexElement(i, j, 0.1 * i * j), 0);
    auto at = [n](int i, int j) { return j * n + i; };
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
            EXPECT_EQ(m->AddQuadSurfaceElement(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)), 0);
    for (int i = 0; i + 1 < n; ++i) EXPECT_EQ(m->AddLineElement(at(i, 0), at(i + 1, 0)), 0);
    for (int j = 0; j + 1 < n; ++j) EXPECT_EQ(m->AddLineElement(at(n - 1, j), at(n - 1, j + 1)), 0);
    for (int k = 0; k < 8; ++k) {
        std::vector<int> row, column, lines, quads;
        for (int i = 0; i < n; ++i) row.push_back(at(i, k * n / 8));
        for (int j = 0; j < n; ++j) column.push_back(at(k * n / 8, j));
        for (int l = k; l < m->GetNumberOfLineElements(); l += 3) lines.push_back(l);
        for (int q = k % 2; q < m->GetNumberOfSurfaceElements(); q += 2 + k) quads.push_back(q);
        EXPECT_GE(m->CreateVertexElementSet(row.data(), static_cast<int>(row.size())), 0);
        EXPECT_GE(m->CreateVertexElementSet(column.data(), static_cast<int>(column.size())), 0);
        EXPECT_GE(m->CreateLineElementSet(lines.data(), static_cast<int>(lines.size())), 0);
        EXPECT_GE(m->CreateSurfaceElementSet(quads.data(), static_cast<int>(quads.size())), 0);
    }
    return m;
}

struct Reading {
    std::vector<int> vertexOffsets, vertexSets, lineOffsets, lineSets;
    std::vector<std::vector<int>> setsOfEachVertex;
    std::vector<std::vector<int>> verticesOfSurfaceSets;
    std::vector<int> surfaceNodes;
    std::string failure;
    std::string msh;
    bool operator==(const Reading&) const = default;
};

Reading read(const ILattisor& m, const std::string& mshPath) {
    Reading r;
    const int nv = m.GetNumberOfVertexElements();
    const int* offsets = nullptr;
    const int* sets = nullptr;
    if (m.GetVertexToSetsMap(&offsets, &sets) == 0) {
        r.vertexOffsets.assign(offsets, offsets + nv + 1);
        r.vertexSets.assign(sets, sets + offsets[nv]);
    }
    const int nl = m.GetNumberOfLineElements();
    if (m.GetLineToSetsMap(&offsets, &sets) == 0) {
        r.lineOffsets.assign(offsets, offsets + nl + 1);
        r.lineSets.assign(sets, sets + offsets[nl]);
    }
    for (int v = 0; v < nv; ++v) {
        const int* s = nullptr;
        int count = 0;
        if (m.GetVertexElementSetsForVertex(v, &s, &count) == 0) r.setsOfEachVertex.emplace_back(s, s + count);
    }
    for (int s = 0; s < m.GetNumberOfSurfaceElementSets(); ++s) {
        std::vector<int> vertices(static_cast<std::size_t>(m.GetNumberOfVertexElementsInSurfaceElementSet(s)));
        m.GetVertexElementsFromSurfaceElementSet(s, vertices.data(), static_cast<int>(vertices.size()));
        r.verticesOfSurfaceSets.push_back(vertices);
    }
    for (int e = 0; e < m.GetNumberOfSurfaceElements(); ++e) {
        const int* p = m.GetSurfaceElementDefinition(e);
        r.surfaceNodes.insert(r.surfaceNodes.end(), p, p + 4);
    }
    if (m.GetLineElementDefinition(-1) == nullptr) r.failure = m.GetErrorMessage();
    if (m.ExportToMSH(mshPath.c_str(), nullptr) == 0) r.msh = fileText(mshPath);
    return r;
}

}  // namespace

TEST(LattisorThreads, TwoReadersAtOnceSeeWhatOneReaderSees) {
    TempFolder folder;
    MeshPtr mesh = gridMesh(40);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A change between rounds makes the maps stale again.
        std::vector<int> members;
        for (int v = round; v < mesh->GetNumberOfVertexElements(); v += 7 + round) members.push_back(v);
        ASSERT_EQ(mesh->SetVertexElementSetElements(round, members.data(), static_cast<int>(members.size())), 0);
        ASSERT_EQ(mesh->AddLineElement(round, 100 + round), 0);

        MeshPtr reference(mesh->Clone());
        ASSERT_TRUE(reference);
        const Reading expected = read(*reference, folder.file("reference.msh"));
        ASSERT_FALSE(expected.msh.empty());

        Reading results[2];
        std::latch start(2);
        std::thread readers[2];
        for (int t = 0; t < 2; ++t)
            readers[t] = std::thread([&, t] {
                start.arrive_and_wait();
                results[t] = read(*mesh, folder.file("reader" + std::to_string(t) + ".msh"));
            });
        for (auto& r : readers) r.join();
        EXPECT_TRUE(results[0] == expected);
        EXPECT_TRUE(results[1] == expected);
    }
}
