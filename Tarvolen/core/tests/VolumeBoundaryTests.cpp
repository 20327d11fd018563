// Boundary faces and edges of volume elements and their process-wide caches.
//
// Expected counts are closed forms of structured grids: an n x n x n grid of
// bricks has 6 n^2 boundary quadrilaterals and 3 n (n + 1)^2 edges; split into
// six tetrahedra per cube around the cube's main diagonal (Kuhn's
// triangulation, conforming between cubes), it has 12 n^2 boundary triangles
// and 3 n (n + 1)^2 + 3 n^2 (n + 1) + n^3 edges (grid lines, one diagonal per
// cube face, one per cube).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "DocumentFixtures.h"
#include "document/VolumeBoundary.h"

namespace {

using Faces = std::vector<std::pair<std::int32_t, std::int32_t>>;

// An n x n x n grid of unit cubes: bricks, or six tetrahedra per cube.
MeshData CubeGrid(int n, bool tetrahedra) {
    MeshData mesh = fixtures::EmptyMesh();
    std::vector<std::array<double, 3>> points;
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) points.push_back({double(i), double(j), double(k)});
    fixtures::AddVertices(mesh, points);
    auto v = [n](int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i; };
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                if (!tetrahedra) {
                    fixtures::AddBrick(mesh, {v(i, j, k), v(i + 1, j, k), v(i + 1, j + 1, k), v(i, j + 1, k),
                                              v(i, j, k + 1), v(i + 1, j, k + 1), v(i + 1, j + 1, k + 1),
                                              v(i, j + 1, k + 1)});
                    continue;
                }
                // Paths from corner (0,0,0) to (1,1,1) along the axes in every order.
                static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
                for (const auto& o : orders) {
                    int c[3] = {0, 0, 0};
                    int nodes[4];
                    nodes[0] = v(i, j, k);
                    for (int s = 0; s < 3; ++s) {
                        c[o[s]] = 1;
                        nodes[s + 1] = v(i + c[0], j + c[1], k + c[2]);
                    }
                    fixtures::AddTetra(mesh, nodes[0], nodes[1], nodes[2], nodes[3]);
                }
            }
    return mesh;
}

// Sorted node set of a face, for comparing faces whatever their order.
std::vector<int> FaceKey(const MeshData& mesh, int element, int face) {
    const int* nodes = mesh.library->GetVolumeElementDefinition(element);
    std::int32_t v[4];
    const int n = GetVolumeElementFaceNodes(mesh.library->GetVolumeElementType(element), nodes, face, v);
    std::vector<int> key(v, v + n);
    std::sort(key.begin(), key.end());
    return key;
}

std::vector<std::int32_t> Iota(int n) {
    std::vector<std::int32_t> list(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) list[i] = i;
    return list;
}

TEST(VolumeFaces, FaceTablesGiveOutwardNormalsForTheUsualNodeNumbering) {
    // One element of each type with the usual numbering; for every face the
    // right-hand normal must point away from the element's centroid.
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},    // brick bottom
                                 {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});  // brick top
    fixtures::AddBrick(mesh, {0, 1, 2, 3, 4, 5, 6, 7});
    fixtures::AddWedge(mesh, {0, 1, 3, 4, 5, 7});
    fixtures::AddTetra(mesh, 0, 1, 3, 4);
    const double* p = mesh.library->GetVertexElementsDefinition();
    for (int e = 0; e < 3; ++e) {
        const int type = mesh.library->GetVolumeElementType(e);
        const int* nodes = mesh.library->GetVolumeElementDefinition(e);
        const int count = type == 0 ? 8 : type == 1 ? 6 : 4;
        double centroid[3] = {0, 0, 0};
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 3; ++c) centroid[c] += p[3 * nodes[k] + c] / count;
        ASSERT_EQ(VolumeElementFaceCount(type), type == 0 ? 6 : type == 1 ? 5 : 4);
        for (int f = 0; f < VolumeElementFaceCount(type); ++f) {
            std::int32_t v[4];
            const int n = GetVolumeElementFaceNodes(type, nodes, f, v);
            if (n == 3) {
                EXPECT_EQ(v[3], -1);
            }
            auto at = [&](int k, int c) { return p[3 * v[k] + c]; };
            const double a[3] = {at(1, 0) - at(0, 0), at(1, 1) - at(0, 1), at(1, 2) - at(0, 2)};
            const double b[3] = {at(2, 0) - at(0, 0), at(2, 1) - at(0, 1), at(2, 2) - at(0, 2)};
            const double normal[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            double outward = 0;
            for (int c = 0; c < 3; ++c) outward += normal[c] * (at(0, c) - centroid[c]);
            EXPECT_GT(outward, 0.0) << "type " << type << " face " << f;
        }
    }
    EXPECT_EQ(VolumeElementFaceCount(3), 0);
}

TEST(VolumeFaces, TwoBricksSharingAFaceHaveTenBoundaryFacesAndTwentyEdges) {
    MeshData mesh = fixtures::TwoBricks();
    Faces faces;
    FindBoundaryFaces(mesh.library.get(), nullptr, 0, faces);
    ASSERT_EQ(faces.size(), 10u);
    // The shared face x = 1 is face 3 of brick 0 and face 5 of brick 1.
    const std::vector<int> shared = FaceKey(mesh, 0, 3);
    EXPECT_EQ(shared, FaceKey(mesh, 1, 5));
    std::set<std::pair<int, int>> seen;
    for (const auto& [element, face] : faces) {
        EXPECT_NE(FaceKey(mesh, element, face), shared);
        EXPECT_TRUE(seen.insert({element, face}).second);
    }

    std::vector<std::int32_t> edges;
    CollectVolumeElementEdges(mesh.library.get(), nullptr, 0, edges);
    ASSERT_EQ(edges.size(), 40u);
    // Each edge once, lower index first, ordered by lower then higher index.
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t k = 0; k < edges.size(); k += 2) {
        EXPECT_LT(edges[k], edges[k + 1]);
        pairs.emplace_back(edges[k], edges[k + 1]);
    }
    EXPECT_TRUE(std::adjacent_find(pairs.begin(), pairs.end(), std::greater_equal<>()) == pairs.end());

    // A second call into the same vector appends the edges again.
    CollectVolumeElementEdges(mesh.library.get(), nullptr, 0, edges);
    ASSERT_EQ(edges.size(), 80u);
    EXPECT_TRUE(std::equal(edges.begin(), edges.begin() + 40, edges.begin() + 40));
}

TEST(VolumeFaces, AFaceSharedByThreeTetrahedraIsReportedOnceForTheThird) {
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 1, 1}});
    // Each uses the face (0, 1, 2) with a different apex.
    fixtures::AddTetra(mesh, 0, 1, 2, 3);
    fixtures::AddTetra(mesh, 0, 2, 1, 4);
    fixtures::AddTetra(mesh, 0, 1, 2, 5);
    Faces faces;
    FindBoundaryFaces(mesh.library.get(), nullptr, 0, faces);
    int sharedReports = 0;
    for (const auto& [element, face] : faces) {
        if (FaceKey(mesh, element, face) == std::vector<int>{0, 1, 2}) {
            ++sharedReports;
            EXPECT_EQ(element, 2);
        }
    }
    EXPECT_EQ(sharedReports, 1);
    EXPECT_EQ(faces.size(), 3u * 3u + 1u);
}

TEST(VolumeFaces, StructuredGridsMatchTheClosedForms) {
    for (int n : {1, 2, 3}) {
        for (bool tets : {false, true}) {
            MeshData mesh = CubeGrid(n, tets);
            Faces faces;
            FindBoundaryFaces(mesh.library.get(), nullptr, 0, faces);
            EXPECT_EQ(faces.size(), std::size_t(tets ? 12 * n * n : 6 * n * n)) << n << (tets ? " tets" : " bricks");
            std::vector<std::int32_t> edges;
            CollectVolumeElementEdges(mesh.library.get(), nullptr, 0, edges);
            const int gridLines = 3 * n * (n + 1) * (n + 1);
            const int expected = tets ? gridLines + 3 * n * n * (n + 1) + n * n * n : gridLines;
            EXPECT_EQ(edges.size(), 2u * expected) << n << (tets ? " tets" : " bricks");

            std::vector<std::int32_t> tri, quad, triOwner, quadOwner;
            CollectBoundaryFaceNodes(mesh.library.get(), tri, quad, triOwner, quadOwner, Iota(int(mesh.volumeIds.size())));
            EXPECT_EQ(tri.size(), tets ? 3 * faces.size() : 0u);
            EXPECT_EQ(quad.size(), tets ? 0u : 4 * faces.size());
            EXPECT_EQ(triOwner.size() + quadOwner.size(), faces.size());
        }
    }
}

TEST(VolumeFaces, BoundaryFaceNodesSplitTrianglesAndQuadrilateralsWithTheirOwners) {
    // A wedge beside a brick (sharing the brick's face x = 1 would need a quad;
    // they share nothing here): the wedge gives 2 triangles and 3 quads.
    MeshData mesh = fixtures::TwoBricks();
    fixtures::AddWedge(mesh, {0, 1, 3, 6, 7, 9});
    std::vector<std::int32_t> tri, quad, triOwner, quadOwner;
    // The list names the wedge first, skips a bad entry and then brick 1.
    CollectBoundaryFaceNodes(mesh.library.get(), tri, quad, triOwner, quadOwner, {2, -4, 1});
    EXPECT_EQ(triOwner, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(tri.size(), 6u);
    EXPECT_EQ(quadOwner.size(), 3u + 6u);
    EXPECT_EQ(std::count(quadOwner.begin(), quadOwner.end(), 0), 3);
    EXPECT_EQ(std::count(quadOwner.begin(), quadOwner.end(), 2), 6);
    // Face 0 of the wedge, (0 2 1) of its nodes: vertices 0, 3, 1.
    const int* w = mesh.library->GetVolumeElementDefinition(2);
    const std::vector<std::int32_t> first(tri.begin(), tri.begin() + 3);
    const std::vector<std::int32_t> second(tri.begin() + 3, tri.end());
    const std::vector<std::int32_t> bottom{w[0], w[2], w[1]};
    const std::vector<std::int32_t> top{w[3], w[4], w[5]};
    EXPECT_TRUE((first == bottom && second == top) || (first == top && second == bottom));

    // Outputs are replaced, and an empty list gives nothing.
    CollectBoundaryFaceNodes(mesh.library.get(), tri, quad, triOwner, quadOwner, {});
    EXPECT_TRUE(tri.empty() && quad.empty() && triOwner.empty() && quadOwner.empty());
}

TEST(VolumeFaces, ANullListMeansEveryElementAndSharesTheKeyOfTheFullList) {
    MeshData mesh = CubeGrid(2, true);
    const auto all = Iota(int(mesh.volumeIds.size()));
    const auto* lib = mesh.library.get();
    EXPECT_EQ(ComputeVolumeListKey(lib, nullptr, 12345), ComputeVolumeListKey(lib, all.data(), int(all.size())));
    Faces fromNull, fromList;
    FindBoundaryFaces(lib, nullptr, -7, fromNull);
    FindBoundaryFaces(lib, all.data(), int(all.size()), fromList);
    EXPECT_EQ(fromNull, fromList);
    std::vector<std::int32_t> edgesNull, edgesList;
    CollectVolumeElementEdges(lib, nullptr, 0, edgesNull);
    CollectVolumeElementEdges(lib, all.data(), int(all.size()), edgesList);
    EXPECT_EQ(edgesNull, edgesList);
}

TEST(VolumeFaces, SkippedEntriesChangeTheKeyButNotTheFaces) {
    MeshData mesh = fixtures::TwoBricks();
    const auto* lib = mesh.library.get();
    const std::vector<std::int32_t> plain{0, 1};
    const std::vector<std::int32_t> withBad{0, -1, 1, 2};  // -1 and 2 name no element
    EXPECT_NE(ComputeVolumeListKey(lib, plain.data(), 2), ComputeVolumeListKey(lib, withBad.data(), 4));
    Faces a, b;
    FindBoundaryFaces(lib, plain.data(), 2, a);
    FindBoundaryFaces(lib, withBad.data(), 4, b);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Positions refer to each list: element 1 sits at position 2 in the second.
        EXPECT_EQ(plain[a[k].first], withBad[b[k].first]);
        EXPECT_EQ(a[k].second, b[k].second);
    }
}

TEST(VolumeFaces, NothingWithoutALibraryElementsOrVertices) {
    Faces faces{{1, 1}};
    FindBoundaryFaces(nullptr, nullptr, 0, faces);
    EXPECT_TRUE(faces.empty());
    MeshData empty = fixtures::EmptyMesh();
    faces = {{1, 1}};
    FindBoundaryFaces(empty.library.get(), nullptr, 0, faces);
    EXPECT_TRUE(faces.empty());
    MeshData mesh = fixtures::TwoBricks();
    const std::int32_t list[] = {0};
    FindBoundaryFaces(mesh.library.get(), list, 0, faces);
    EXPECT_TRUE(faces.empty());
    std::vector<std::int32_t> edges{42};
    CollectVolumeElementEdges(nullptr, nullptr, 0, edges);
    CollectVolumeElementEdges(empty.library.get(), nullptr, 0, edges);
    CollectVolumeElementEdges(mesh.library.get(), list, -1, edges);
    EXPECT_EQ(edges, std::vector<std::int32_t>{42}) << "what the list held stays";
}

TEST(VolumeCache, ARepeatedRequestHitsAndAChangedMeshMisses) {
    // Unused vertices make this mesh's keys its own, whatever other tests of
    // this process left in the caches.
    MeshData mesh = fixtures::TwoBricks();
    fixtures::AddVertices(mesh, {{7, 7, 7}, {8, 8, 8}, {9, 9, 9}});
    auto* lib = mesh.library.get();
    Faces first, again;
    std::vector<std::int32_t> edges;

    VolumeCacheStats before = GetVolumeCacheStats();
    FindBoundaryFaces(lib, nullptr, 0, first);
    FindBoundaryFaces(lib, nullptr, 0, again);
    CollectVolumeElementEdges(lib, nullptr, 0, edges);
    CollectVolumeElementEdges(lib, nullptr, 0, edges);
    VolumeCacheStats after = GetVolumeCacheStats();
    EXPECT_EQ(again, first);
    EXPECT_EQ(after.faceMisses - before.faceMisses, 1u);
    EXPECT_EQ(after.faceHits - before.faceHits, 1u);
    EXPECT_EQ(after.edgeMisses - before.edgeMisses, 1u);
    EXPECT_EQ(after.edgeHits - before.edgeHits, 1u);

    // One more vertex: the same elements miss both caches.
    ASSERT_EQ(lib->AddVertexElement(5, 5, 5), 0);
    before = GetVolumeCacheStats();
    FindBoundaryFaces(lib, nullptr, 0, again);
    edges.clear();
    CollectVolumeElementEdges(lib, nullptr, 0, edges);
    after = GetVolumeCacheStats();
    EXPECT_EQ(after.faceMisses - before.faceMisses, 1u);
    EXPECT_EQ(after.edgeMisses - before.edgeMisses, 1u);
    EXPECT_EQ(again, first);

    // Replacing brick 1 by two tetrahedra on the same vertices changes the
    // topology: the faces are recomputed and differ.
    const int brick1 = 1;
    ASSERT_EQ(lib->DeleteVolumeElementsByIndex(&brick1, 1), 0) << lib->GetErrorMessage();
    ASSERT_EQ(lib->AddTetraVolumeElement(1, 2, 4, 7), 0);
    Faces changed;
    FindBoundaryFaces(lib, nullptr, 0, changed);
    EXPECT_NE(changed, first);
}

TEST(VolumeCache, TheFaceCacheKeepsTheThreeMostRecentLists) {
    MeshData mesh = CubeGrid(2, false);
    fixtures::AddVertices(mesh, {{7, 7, 7}, {8, 8, 8}});  // keys of this test only
    const auto* lib = mesh.library.get();
    const std::vector<std::vector<std::int32_t>> lists{{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}};
    Faces out;
    auto misses = [&](const std::vector<std::int32_t>& list) {
        const auto before = GetVolumeCacheStats().faceMisses;
        FindBoundaryFaces(lib, list.data(), int(list.size()), out);
        return GetVolumeCacheStats().faceMisses - before;
    };
    for (int k = 0; k < 3; ++k) EXPECT_EQ(misses(lists[k]), 1u);
    EXPECT_EQ(misses(lists[0]), 0u);  // list 0 is now the most recent; list 1 the least
    EXPECT_EQ(misses(lists[3]), 1u);  // replaces list 1
    EXPECT_EQ(misses(lists[2]), 0u);
    EXPECT_EQ(misses(lists[0]), 0u);
    EXPECT_EQ(misses(lists[1]), 1u);
}

// The views on the GUI thread and a task's worker read the same mesh at once.
// Both threads ask for faces and edges of alternating lists, so they hit,
// miss and replace cache slots concurrently; every answer must equal the one
// computed alone beforehand.
TEST(VolumeCache, TwoThreadsReadingAtOnceGetTheSameAnswers) {
    MeshData mesh = CubeGrid(4, true);
    const auto* lib = mesh.library.get();
    const int count = int(mesh.volumeIds.size());
    std::vector<std::vector<std::int32_t>> lists;
    for (int part = 1; part <= 4; ++part) {
        std::vector<std::int32_t> l;
        for (int e = 0; e < count; e += part) l.push_back(e);
        lists.push_back(l);
    }
    std::vector<Faces> expectedFaces(lists.size());
    std::vector<std::vector<std::int32_t>> expectedEdges(lists.size());
    for (std::size_t k = 0; k < lists.size(); ++k) {
        FindBoundaryFaces(lib, lists[k].data(), int(lists[k].size()), expectedFaces[k]);
        CollectVolumeElementEdges(lib, lists[k].data(), int(lists[k].size()), expectedEdges[k]);
    }

    std::latch start(2);
    int wrong[2] = {0, 0};
    auto reader = [&](int t) {
        start.arrive_and_wait();
        Faces faces;
        std::vector<std::int32_t> edges;
        for (int round = 0; round < 40; ++round) {
            const std::size_t k = (round + t) % lists.size();
            FindBoundaryFaces(lib, lists[k].data(), int(lists[k].size()), faces);
            edges.clear();
            CollectVolumeElementEdges(lib, lists[k].data(), int(lists[k].size()), edges);
            wrong[t] += faces != expectedFaces[k];
            wrong[t] += edges != expectedEdges[k];
        }
    };
    std::thread a(reader, 0), b(reader, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
