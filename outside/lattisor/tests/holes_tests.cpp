// Opening holes in a patch: both methods, the hole-edge sets, watertightness,
// sets and face sets of the new elements, and refusals that change nothing.
#include "TestMesh.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <set>

using namespace lattisor_test;

namespace {

using V = std::vector<int>;
using P = std::array<double, 3>;

constexpr int kAutomatic = 0, kStructured = 1, kUnstructured = 2;

P point(const ILattisor& m, int v) {
    const double* p = m.GetVertexElementsDefinition() + 3 * v;
    return {p[0], p[1], p[2]};
}

V setMembers(const ILattisor& m, int kind, int set) {
    if (kind == 1) return V(m.GetLineElementSetElements(set), m.GetLineElementSetElements(set) + m.GetNumberOfLineElementsInSet(set));
    return V(m.GetSurfaceElementSetElements(set), m.GetSurfaceElementSetElements(set) + m.GetNumberOfSurfaceElementsInSet(set));
}

V corners(const ILattisor& m, int e) {
    const int* n = m.GetSurfaceElementDefinition(e);
    return V(n, n + (m.GetSurfaceElementType(e) == 1 ? 4 : 3));
}

// An n x n grid of unit quadrilaterals in the plane z = 0, counter-clockwise
// seen from +z; surface set 0 holds them all.
MeshPtr gridPatch(int n = 10) {
    MeshPtr m = newMesh();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m->AddVertexElement(i, j, 0);
    std::vector<int> all;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int v = j * (n + 1) + i;
            EXPECT_EQ(m->AddQuadSurfaceElement(v, v + 1, v + n + 2, v + n + 1), 0);
            all.push_back(j * n + i);
        }
    EXPECT_EQ(m->CreateSurfaceElementSet(all.data(), n * n), 0);
    return m;
}

// A closed polygonal circle of `segments` line elements in the plane z, made
// of new vertices; returns its line set.
int circle(ILattisor& m, double cx, double cy, double r, int segments, double z = 0, bool open = false) {
    const int first = m.GetNumberOfVertexElements();
    for (int k = 0; k < segments; ++k) {
        const double a = 2 * std::numbers::pi * k / segments;
        m.AddVertexElement(cx + r * std::cos(a), cy + r * std::sin(a), z);
    }
    std::vector<int> lines;
    for (int k = 0; k < segments - (open ? 1 : 0); ++k) {
        lines.push_back(m.GetNumberOfLineElements());
        m.AddLineElement(first + k, first + (k + 1) % segments);
    }
    return m.CreateLineElementSet(lines.data(), static_cast<int>(lines.size()));
}

// The edges of the surface elements of a set and how many elements use each.
std::map<std::pair<int, int>, int> edgeUses(const ILattisor& m, int set) {
    std::map<std::pair<int, int>, int> uses;
    for (int e : setMembers(m, 2, set)) {
        const V c = corners(m, e);
        for (std::size_t i = 0; i < c.size(); ++i) {
            const int a = c[i], b = c[(i + 1) % c.size()];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    return uses;
}

// Signed area seen from +z (shoelace over the corners).
double areaZ(const ILattisor& m, int e) {
    const V c = corners(m, e);
    double a = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const P p = point(m, c[i]), q = point(m, c[(i + 1) % c.size()]);
        a += p[0] * q[1] - q[0] * p[1];
    }
    return a / 2;
}

// The hole-edge line set as a closed loop of vertices, checked to be one.
V edgeLoop(const ILattisor& m, int lineSet) {
    const V lines = setMembers(m, 1, lineSet);
    std::map<int, std::vector<int>> next;
    for (int l : lines) {
        const int* d = m.GetLineElementDefinition(l);
        next[d[0]].push_back(d[1]);
        next[d[1]].push_back(d[0]);
    }
    for (const auto& [v, ns] : next) EXPECT_EQ(ns.size(), 2u) << "vertex " << v << " of the hole edge";
    V loop{next.begin()->first};
    int prev = -1;
    while (loop.size() <= lines.size()) {
        const auto& ns = next[loop.back()];
        const int to = ns[0] != prev ? ns[0] : ns[1];
        prev = loop.back();
        if (to == loop.front()) break;
        loop.push_back(to);
    }
    EXPECT_EQ(loop.size(), lines.size());
    return loop;
}

// Whether (x, y) lies inside the polygon of a loop of vertices (crossing rule).
bool insideLoop(const ILattisor& m, const V& loop, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const P a = point(m, loop[i]), b = point(m, loop[j]);
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) in = !in;
    }
    return in;
}

// Checks of an opened patch (surface set 0 of a 10 x 10 grid) with circular
// holes of the given centres and radii, whose edges are the line sets from
// `firstEdge` on:
// - every element keeps the +z orientation of the patch and lies outside the holes;
// - the patch is watertight: every edge borders two elements except the
//   outer boundary (40 unit edges) and the hole edges, each of which borders
//   exactly one element;
// - the area is 100 less the area of the hole polygons (shoelace of the hole
//   edge's vertices), so the new elements cover the rest exactly once;
// - each hole-edge vertex lies on its circle's polygon (between r cos(pi/m) and r).
void expectOpenedPatch(const ILattisor& m, int firstEdge, const std::vector<std::array<double, 3>>& holes, int segments) {
    double area = 0;
    for (int e : setMembers(m, 2, 0)) {
        const double a = areaZ(m, e);
        EXPECT_GT(a, 1e-4) << "element " << e;
        area += a;
        const V c = corners(m, e);
        P centroid{0, 0, 0};
        for (int v : c)
            for (int k = 0; k < 3; ++k) centroid[k] += point(m, v)[k] / c.size();
        for (std::size_t h = 0; h < holes.size(); ++h)
            EXPECT_FALSE(insideLoop(m, edgeLoop(m, firstEdge + static_cast<int>(h)), centroid[0], centroid[1]))
                << "element " << e << " lies in hole " << h + 1;
    }
    const auto uses = edgeUses(m, 0);
    std::set<std::pair<int, int>> holeEdges;
    double holeArea = 0;
    for (std::size_t h = 0; h < holes.size(); ++h) {
        const int set = firstEdge + static_cast<int>(h);
        for (int l : setMembers(m, 1, set)) {
            const int* d = m.GetLineElementDefinition(l);
            holeEdges.insert({std::min(d[0], d[1]), std::max(d[0], d[1])});
            const auto it = uses.find({std::min(d[0], d[1]), std::max(d[0], d[1])});
            ASSERT_NE(it, uses.end()) << "hole-edge line " << l << " borders no element";
            EXPECT_EQ(it->second, 1) << "hole-edge line " << l;
        }
        const V loop = edgeLoop(m, set);
        double a = 0;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const P p = point(m, loop[i]), q = point(m, loop[(i + 1) % loop.size()]);
            a += p[0] * q[1] - q[0] * p[1];
            const double r = std::hypot(p[0] - holes[h][0], p[1] - holes[h][1]);
            EXPECT_GE(r, holes[h][2] * std::cos(std::numbers::pi / segments) - 1e-9);
            EXPECT_LE(r, holes[h][2] + 1e-9);
            EXPECT_EQ(p[2], 0.0);
        }
        holeArea += std::abs(a) / 2;
    }
    int outer = 0;
    for (const auto& [edge, count] : uses) {
        EXPECT_LE(count, 2);
        if (count == 1 && !holeEdges.count(edge)) {
            const P a = point(m, edge.first), b = point(m, edge.second);
            const bool onBorder = (a[0] == b[0] && (a[0] == 0 || a[0] == 10)) || (a[1] == b[1] && (a[1] == 0 || a[1] == 10));
            EXPECT_TRUE(onBorder) << "open edge " << edge.first << "-" << edge.second;
            ++outer;
        }
    }
    EXPECT_EQ(outer, 40);
    EXPECT_NEAR(area, 100 - holeArea, 1e-9);
}

int open(ILattisor& m, std::vector<int> holes, int method, int* used, const int* rows = nullptr,
         const bool* coincident = nullptr, const int* distributions = nullptr) {
    return m.OpenHolesInSurfaceElementSet(0, static_cast<int>(holes.size()), holes.data(), distributions, nullptr, rows,
                                          coincident, method, used, 0);
}

}  // namespace

// The acceptance case: one circular hole in a 10 x 10 quadrilateral patch, by
// each method.
TEST(LattisorHoles, OneCircularHoleInAQuadPatchByEachMethod) {
    for (const int method : {kAutomatic, kStructured, kUnstructured}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        MeshPtr m = gridPatch();
        const int hole = circle(*m, 5.1, 4.9, 2.2, 48);
        const int lineSets = m->GetNumberOfLineElementSets();
        const int vertices = m->GetNumberOfVertexElements();
        int used = -1;
        ASSERT_EQ(open(*m, {hole}, method, &used), 0) << m->GetErrorMessage();
        EXPECT_EQ(used, method == kAutomatic ? kStructured : method);  // a structured grid
        ASSERT_EQ(m->GetNumberOfLineElementSets(), lineSets + 1);
        expectOpenedPatch(*m, lineSets, {{5.1, 4.9, 2.2}}, 48);
        EXPECT_GE(m->GetNumberOfVertexElements(), vertices);  // nothing deleted
        if (used == kStructured) {
            EXPECT_EQ(m->GetNumberOfSurfaceElements() >= 100, true);  // nothing deleted
            for (int e = 0; e < m->GetNumberOfSurfaceElements(); ++e) EXPECT_EQ(m->GetSurfaceElementType(e), 1);
        }
    }
}

// The unstructured method renumbers no vertex and keeps every element away
// from the hole as it was, so the application keeps their IDs by node lists.
TEST(LattisorHoles, UnstructuredKeepsVerticesAndUntouchedElements) {
    MeshPtr m = gridPatch();
    const int hole = circle(*m, 5.1, 4.9, 2.2, 48);
    const Snapshot before = snapshot(*m);
    int used = -1;
    ASSERT_EQ(open(*m, {hole}, kUnstructured, &used), 0) << m->GetErrorMessage();
    const Snapshot after = snapshot(*m);
    ASSERT_GE(after.coords.size(), before.coords.size());
    // Vertices keep their indices; only those next to the hole may move, and
    // the curve's own vertices stay where they were.
    for (std::size_t v = 0; v < before.coords.size() / 3; ++v) {
        const double dx = after.coords[3 * v] - before.coords[3 * v], dy = after.coords[3 * v + 1] - before.coords[3 * v + 1];
        if (dx != 0 || dy != 0) {
            EXPECT_LT(std::hypot(before.coords[3 * v] - 5.1, before.coords[3 * v + 1] - 4.9), 2.2 + 3 * std::sqrt(2.0)) << v;
        }
        EXPECT_EQ(after.coords[3 * v + 2], 0.0);
    }
    std::multiset<V> now(after.surfaces.begin(), after.surfaces.end());
    int kept = 0;
    for (const V& s : before.surfaces) {
        double cx = 0, cy = 0;
        for (int v : s) cx += before.coords[3 * v] / 4, cy += before.coords[3 * v + 1] / 4;
        const double distance = std::hypot(cx - 5.1, cy - 4.9);
        if (now.count(s)) {
            ++kept;
        } else {
            EXPECT_LT(distance, 2.2 + 2.5) << "an element far from the hole was changed";
        }
    }
    // The hole's bounding box covers cells 2 to 7 each way; with one ring of
    // cells around them at most 8 x 8 of the 100 change.
    EXPECT_GE(kept, 100 - 64);
    // No line element changed; the curve is still there.
    ASSERT_GE(after.lines.size(), before.lines.size());
    for (std::size_t l = 0; l < before.lines.size(); ++l) EXPECT_EQ(after.lines[l], before.lines[l]);
}

TEST(LattisorHoles, TwoHolesGiveEdgeSetsInHoleOrder) {
    for (const int method : {kStructured, kUnstructured}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        MeshPtr m = gridPatch();
        // Far enough apart for the structured blocks (cells 0-4 and 5-9 across) not to overlap.
        const int second = circle(*m, 7.4, 7.2, 1.2, 32);
        const int first = circle(*m, 2.6, 2.7, 1.1, 32);
        const int lineSets = m->GetNumberOfLineElementSets();
        int used = -1;
        ASSERT_EQ(open(*m, {first, second}, method, &used), 0) << m->GetErrorMessage();
        EXPECT_EQ(used, method);
        ASSERT_EQ(m->GetNumberOfLineElementSets(), lineSets + 2);
        expectOpenedPatch(*m, lineSets, {{2.6, 2.7, 1.1}, {7.4, 7.2, 1.2}}, 32);
    }
}

// With coincident nodes the hole's nodes are its curve's own vertices and its
// edge is the curve's own line elements, so the patch joins what the curve
// belongs to.
TEST(LattisorHoles, CoincidentNodesUseTheCurvesOwnVerticesAndLines) {
    for (const int method : {kStructured, kUnstructured}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        MeshPtr m = gridPatch();
        // The hole crosses cells 2 to 7 each way; the structured block adds a
        // spare cell on every side, 8 x 8 cells: 32 nodes along the hole.
        const int hole = circle(*m, 5.1, 4.9, 2.2, 32);
        const V curveLines = setMembers(*m, 1, hole);
        const int lines = m->GetNumberOfLineElements();
        const bool coincident[] = {true};
        int used = -1;
        ASSERT_EQ(open(*m, {hole}, method, &used, nullptr, coincident), 0) << m->GetErrorMessage();
        EXPECT_EQ(m->GetNumberOfLineElements(), lines);
        EXPECT_EQ(setMembers(*m, 1, hole + 1), curveLines);
        expectOpenedPatch(*m, hole + 1, {{5.1, 4.9, 2.2}}, 32);
    }
}

// The new elements take the sets and face-set sides of the elements they
// replace; other sets are left alone.
TEST(LattisorHoles, NewElementsJoinTheSetsAndFaceSetsAroundThem) {
    for (const int method : {kStructured, kUnstructured}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        MeshPtr m = gridPatch();
        std::vector<int> all(100), lower;
        for (int e = 0; e < 100; ++e) all[e] = e;
        for (int e = 0; e < 50; ++e) lower.push_back(e);
        ASSERT_EQ(m->CreateSurfaceElementSet(all.data(), 100), 1);
        ASSERT_EQ(m->CreateSurfaceElementSet(lower.data(), 50), 2);  // the half y < 5
        ASSERT_EQ(m->CreateFaceSet(), 0);
        for (int e = 0; e < 100; ++e) ASSERT_EQ(m->AddFaceToSet(0, SURF, e, 1), 0);
        const int hole = circle(*m, 5.1, 2.6, 1.0, 32);  // its structured block lies below y = 5
        int used = -1;
        ASSERT_EQ(open(*m, {hole}, method, &used), 0) << m->GetErrorMessage();
        const V patch = setMembers(*m, 2, 0);
        EXPECT_EQ(setMembers(*m, 2, 1), patch);
        ASSERT_EQ(m->GetNumberOfFacesInSet(0), static_cast<int>(patch.size()));
        std::set<int> fronts;
        for (int i = 0; i < m->GetNumberOfFacesInSet(0); ++i) {
            EXPECT_EQ(m->GetFaceSetFaceNumber(0, i), 1);
            fronts.insert(m->GetFaceSetFaceElement(0, i));
        }
        EXPECT_EQ(fronts, std::set<int>(patch.begin(), patch.end()));
        // The lower half's set holds exactly the elements below y = 5 (the
        // hole lies in that half).
        for (int e : patch) {
            double cy = 0;
            for (int v : corners(*m, e)) cy += point(*m, v)[1] / corners(*m, e).size();
            const V lowerNow = setMembers(*m, 2, 2);
            EXPECT_EQ(std::count(lowerNow.begin(), lowerNow.end(), e), cy < 5 ? 1 : 0) << e;
        }
    }
}

TEST(LattisorHoles, AutomaticTakesTheUnstructuredMethodOnTriangles) {
    MeshPtr m = newMesh();
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i) m->AddVertexElement(i, j, 0);
    std::vector<int> all;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            const int v = j * 11 + i;
            all.push_back(m->GetNumberOfSurfaceElements());
            m->AddTriaSurfaceElement(v, v + 1, v + 12);
            all.push_back(m->GetNumberOfSurfaceElements());
            m->AddTriaSurfaceElement(v, v + 12, v + 11);
        }
    m->CreateSurfaceElementSet(all.data(), static_cast<int>(all.size()));
    const int hole = circle(*m, 4.8, 5.3, 2.0, 40);
    int used = -1;
    ASSERT_EQ(open(*m, {hole}, kAutomatic, &used), 0) << m->GetErrorMessage();
    EXPECT_EQ(used, kUnstructured);
    expectOpenedPatch(*m, hole + 1, {{4.8, 5.3, 2.0}}, 40);
}

// The unstructured triangles are of good shape: Delaunay refinement bounds
// their angles from below (by about 20.7 degrees away from the fixed edges).
TEST(LattisorHoles, UnstructuredTrianglesAreWellShaped) {
    MeshPtr m = gridPatch();
    const int hole = circle(*m, 5.1, 4.9, 2.2, 64);
    const int before = m->GetNumberOfSurfaceElements();
    int used = -1;
    const int uniform[] = {0};
    ASSERT_EQ(open(*m, {hole}, kUnstructured, &used, nullptr, nullptr, uniform), 0);
    double smallest = 180;
    for (int e = 0; e < m->GetNumberOfSurfaceElements(); ++e) {
        if (m->GetSurfaceElementType(e) == 1) continue;
        const V c = corners(*m, e);
        for (int i = 0; i < 3; ++i) {
            const P a = point(*m, c[i]), b = point(*m, c[(i + 1) % 3]), d = point(*m, c[(i + 2) % 3]);
            const double ux = b[0] - a[0], uy = b[1] - a[1], vx = d[0] - a[0], vy = d[1] - a[1];
            smallest = std::min(smallest, std::acos((ux * vx + uy * vy) / std::hypot(ux, uy) / std::hypot(vx, vy)) * 180 / std::numbers::pi);
        }
    }
    EXPECT_GT(smallest, 15.0);
    EXPECT_LT(m->GetNumberOfSurfaceElements(), 3 * before);
}

TEST(LattisorHoles, RowsGivenSetTheNodesAlongTheHole) {
    MeshPtr m = gridPatch();
    const int hole = circle(*m, 5.1, 4.9, 2.2, 48);
    // The least for this hole is 32 (an 8 x 8 block); 40 takes 4 more cells,
    // more than the patch has in one direction, so the block grows both ways
    // to the whole patch.
    const int rows[] = {40};
    int used = -1;
    ASSERT_EQ(open(*m, {hole}, kStructured, &used, rows), 0) << m->GetErrorMessage();
    EXPECT_EQ(m->GetNumberOfLineElementsInSet(hole + 1), 40);
    expectOpenedPatch(*m, hole + 1, {{5.1, 4.9, 2.2}}, 48);
}

// Every refusal leaves the mesh as it was, with a text naming the problem.
TEST(LattisorHoles, BadHolesAreRefusedAndChangeNothing) {
    using Curves = std::function<V(ILattisor&)>;
    using Call = std::function<int(ILattisor&, const V&)>;
    struct Case {
        const char* name;
        Curves curves;  // makes the hole curves
        Call call;      // returns the status
        const char* mention;
    };
    auto one = [](double cx, double cy, double r, int segments, double z = 0, bool open = false) {
        return Curves([=](ILattisor& m) { return V{circle(m, cx, cy, r, segments, z, open)}; });
    };
    auto by = [](int method, const int* rows = nullptr, const bool* coincident = nullptr, const int* distributions = nullptr) {
        return Call([=](ILattisor& m, const V& h) {
            int used = -1;
            const int status = open(m, h, method, &used, rows, coincident, distributions);
            EXPECT_EQ(used, -1);
            return status;
        });
    };
    auto raw = [](int patch, int n, const double* ratios, int method, int along, const int* holes = nullptr) {
        return Call([=](ILattisor& m, const V& h) {
            int used = -1;
            return m.OpenHolesInSurfaceElementSet(patch, n, holes ? holes : h.data(), nullptr, ratios, nullptr, nullptr,
                                                  method, &used, along);
        });
    };
    static const int rows25[] = {25}, rows2[] = {2}, distribution6[] = {6}, set7[] = {7};
    static const bool coincident[] = {true};
    static const double ratio2[] = {2};
    const std::vector<Case> cases = {
        {"open curve", one(5, 5, 2, 24, 0, true), by(kAutomatic), "not a closed curve"},
        {"off the patch, above it", one(5, 5, 2, 24, 0.5), by(kUnstructured), "off the patch"},
        {"off the patch, beside it", one(15, 5, 2, 24), by(kAutomatic), "off the patch"},
        {"across the patch's edge", one(9.6, 5, 1, 24), by(kUnstructured), "hole 1"},
        {"two overlapping holes",
         [](ILattisor& m) { return V{circle(m, 4, 5, 1.5, 24), circle(m, 5, 5, 1.5, 24)}; }, by(kUnstructured), "hole 2"},
        {"structured, too near the edge", one(1.2, 5, 0.7, 24), by(kStructured), "structured method"},
        {"structured, odd rows", one(5.1, 4.9, 2.2, 24), by(kStructured, rows25), "even number"},
        {"structured, coincident with too few vertices", one(5.1, 4.9, 2.2, 16), by(kStructured, nullptr, coincident),
         "needs 32"},
        {"no hole", one(5, 5, 2, 24), raw(0, 0, nullptr, 0, 0), "at least one hole"},
        {"patch set missing", one(5, 5, 2, 24), raw(3, 1, nullptr, 0, 0), "surface set 3"},
        {"hole set missing", one(5, 5, 2, 24), raw(0, 1, nullptr, 0, 0, set7), "line set 7"},
        {"the same hole twice", [](ILattisor& m) { const int c = circle(m, 5, 5, 2, 24); return V{c, c}; }, by(kAutomatic),
         "the same line set"},
        {"method 3", one(5, 5, 2, 24), by(3), "method 3"},
        {"along 2", one(5, 5, 2, 24), raw(0, 1, nullptr, 0, 2), "direction 2"},
        {"distribution 6", one(5, 5, 2, 24), by(kAutomatic, nullptr, nullptr, distribution6), "distribution 6"},
        {"cosine weight 2", one(5, 5, 2, 24), raw(0, 1, ratio2, 0, 0), "(it is 2)"},
        {"rows 2", one(5, 5, 2, 24), by(kAutomatic, rows2), "2 rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr m = gridPatch();
        const V holes = c.curves(*m);
        const Snapshot before = snapshot(*m);
        EXPECT_NE(c.call(*m, holes), 0);
        const std::string text = m->GetErrorMessage();
        EXPECT_TRUE(text.starts_with("OpenHolesInSurfaceElementSet: ")) << text;
        EXPECT_NE(text.find(c.mention), std::string::npos) << text;
        EXPECT_TRUE(snapshot(*m) == before);
    }
}
