// Generated surface sets: extrusion, revolution, loft, fan, sweeps through
// sections and along a path. Checked: the sets made and their order, reuse of
// the input's vertices, orientation, watertightness (every inner edge shared
// by two elements, the free edges exactly the expected boundary) and
// hand-computed positions.
#include "GenCheck.h"

#include <numbers>

using namespace lattisor_test;

namespace {

constexpr double kPi = std::numbers::pi;

// A flat quadrilateral surface set spanning the rectangle lo..hi on the plane
// the point o and the two edge vectors give.
int flatPatch(ILattisor& m, P3 o, P3 u, P3 v) {
    const int a = addVertex(m, o[0], o[1], o[2]);
    const P3 b = add(o, u), c = add(add(o, u), v), d = add(o, v);
    addVertex(m, b[0], b[1], b[2]);
    addVertex(m, c[0], c[1], c[2]);
    addVertex(m, d[0], d[1], d[2]);
    EXPECT_EQ(m.AddQuadSurfaceElement(a, a + 1, a + 2, a + 3), 0);
    const int e = m.GetNumberOfSurfaceElements() - 1;
    return m.CreateSurfaceElementSet(&e, 1);
}

std::vector<std::pair<int, int>> sortedPairs(std::vector<std::pair<int, int>> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// An open chain: opposite edge, two side edges, then the surface; the first
// row is the chain itself and the front side faces tangent x direction.
TEST(LattisorLineExtrusion, OpenChainSetsOrderAndGeometry) {
    MeshPtr m = newMesh();
    const int a = addVertex(*m, 0, 0, 0), b = addVertex(*m, 1, 0, 0), c = addVertex(*m, 3, 0, 0);
    const int line = polyline(*m, {a, b, c});
    const double dir[3] = {0, 0, 5};
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineExtrusion(line, dir, 2.0, 2, 0, 1.0, -1, -1), 0)
        << m->GetErrorMessage();
    ASSERT_EQ(m->GetNumberOfLineElementSets(), 4);  // input, opposite, side 1, side 2
    ASSERT_EQ(m->GetNumberOfSurfaceElementSets(), 1);
    const std::vector<int> opposite = chainOf(*m, 1), side1 = chainOf(*m, 2), side2 = chainOf(*m, 3);
    ASSERT_EQ(opposite.size(), 3u);
    EXPECT_NEAR3(vertex(*m, opposite[0]), 0, 0, 2, 1e-15);
    EXPECT_NEAR3(vertex(*m, opposite[2]), 3, 0, 2, 1e-15);
    EXPECT_EQ(side1.front(), a);  // side edges run from the input's free ends along the extrusion
    EXPECT_EQ(side2.front(), c);
    EXPECT_EQ(side1.back(), opposite.front());
    EXPECT_EQ(side2.back(), opposite.back());
    EXPECT_NEAR3(vertex(*m, side1[1]), 0, 0, 1, 1e-15);

    const std::vector<int> quads = members(*m, 2, 0);
    EXPECT_EQ(quads.size(), 4u);
    for (int q : quads) {
        const P3 n = normalOf(*m, surfaceNodes(*m, q));
        EXPECT_LT(n[1], 0);  // x cross z = -y
        EXPECT_NEAR(n[0], 0, 1e-12);
        EXPECT_NEAR(n[2], 0, 1e-12);
    }
    // Watertight strip: the free edges are exactly the input, the opposite
    // edge and the two side edges.
    EXPECT_EQ(sortedPairs(freeEdges(*m, quads)), lineEdges(*m, {0, 1, 2, 3}));
}

// A closed loop makes the opposite edge only; a loop counter-clockwise seen
// along the direction gets outward normals.
TEST(LattisorLineExtrusion, ClosedLoopMakesTheOppositeEdgeOnly) {
    MeshPtr m = newMesh();
    const int v0 = addVertex(*m, 0, 0, 0);
    addVertex(*m, 1, 0, 0);
    addVertex(*m, 1, 1, 0);
    addVertex(*m, 0, 1, 0);
    const int loop = polyline(*m, {v0, v0 + 1, v0 + 2, v0 + 3}, true);
    const double dir[3] = {0, 0, 1};
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineExtrusion(loop, dir, 1.0, 3, 0, 1.0, -1, -1), 0);
    EXPECT_EQ(m->GetNumberOfLineElementSets(), 2);
    const std::vector<int> quads = members(*m, 2, 0);
    EXPECT_EQ(quads.size(), 12u);
    for (int q : quads) {
        P3 c{0, 0, 0};
        for (int v : surfaceNodes(*m, q)) c = add(c, scale(0.25, vertex(*m, v)));
        EXPECT_GT(dot3(normalOf(*m, surfaceNodes(*m, q)), {c[0] - 0.5, c[1] - 0.5, 0}), 0);
    }
    EXPECT_EQ(sortedPairs(freeEdges(*m, quads)), lineEdges(*m, {0, 1}));
}

// Paths from the first crossing of a start surface to the full length, and
// from the vertices to an end surface; the start edge comes after the side edges.
TEST(LattisorLineExtrusion, StartAndEndSurfaces) {
    MeshPtr m = newMesh();
    // Start surface: the plane z = 1 + x / 4; end surface: the plane z = 2.5.
    const int start = flatPatch(*m, {-1, -1, 0.75}, {4, 0, 1}, {0, 2, 0});
    const int end = flatPatch(*m, {-1, -1, 2.5}, {4, 0, 0}, {0, 2, 0});
    const int a = addVertex(*m, 0, 0, 0), b = addVertex(*m, 2, 0, 0);
    const int line = polyline(*m, {a, b});
    const double up[3] = {0, 0, 1};

    EXPECT_EQ(m->CreateSurfaceElementSetFromLineExtrusion(line, up, 3.0, 2, 0, 1.0, start, -1), 0)
        << m->GetErrorMessage();
    // Line sets: input 0, opposite 1, side 2, side 3, start edge 4.
    ASSERT_EQ(m->GetNumberOfLineElementSets(), 5);
    const std::vector<int> startEdge = chainOf(*m, 4), side1 = chainOf(*m, 2), opposite = chainOf(*m, 1);
    EXPECT_NEAR3(vertex(*m, startEdge[0]), 0, 0, 1.0, 1e-12);
    EXPECT_NEAR3(vertex(*m, startEdge[1]), 2, 0, 1.5, 1e-12);
    EXPECT_NEAR3(vertex(*m, side1[1]), 0, 0, 2.0, 1e-12);  // halfway from 1 to 3
    EXPECT_NEAR3(vertex(*m, opposite[1]), 2, 0, 3.0, 1e-12);
    EXPECT_EQ(side1.front(), startEdge.front());

    EXPECT_EQ(m->CreateSurfaceElementSetFromLineExtrusion(line, up, 1.0, 2, 0, 1.0, -1, end), 0)
        << m->GetErrorMessage();
    ASSERT_EQ(m->GetNumberOfLineElementSets(), 8);  // opposite, two sides; no start edge
    EXPECT_EQ(chainOf(*m, 6).front(), a);            // starts at the line itself
    EXPECT_NEAR3(vertex(*m, chainOf(*m, 5)[0]), 0, 0, 2.5, 1e-12);
}

// A line with one end on the axis: triangles there, the end profile, then one
// arc (the free end on the axis gets none); a full turn ends on new vertices
// coincident with the profile's.
TEST(LattisorLineRevolve, AxisVerticesEndProfileAndArcs) {
    MeshPtr m = newMesh();
    const int a = addVertex(*m, 0, 0, 0), b = addVertex(*m, 1, 1, 0), c = addVertex(*m, 2, 1, 0);
    const int line = polyline(*m, {a, b, c});
    const double point[3] = {-5, 0, 0}, axis[3] = {2, 0, 0};
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineRevolve(line, point, axis, 2 * kPi, 4, 0, 1.0), 0)
        << m->GetErrorMessage();
    ASSERT_EQ(m->GetNumberOfLineElementSets(), 3);  // input, end profile, one arc
    const std::vector<int> profile = chainOf(*m, 1), arc = chainOf(*m, 2);
    ASSERT_EQ(profile.size(), 3u);
    EXPECT_EQ(profile[0], a);  // on the axis: the same vertex
    EXPECT_NE(profile[1], b);
    EXPECT_EQ(vertex(*m, profile[1]), vertex(*m, b));
    EXPECT_EQ(vertex(*m, profile[2]), vertex(*m, c));
    ASSERT_EQ(arc.size(), 5u);
    EXPECT_EQ(arc.front(), c);
    EXPECT_EQ(arc.back(), profile[2]);
    EXPECT_NEAR3(vertex(*m, arc[1]), 2, 0, 1, 1e-14);  // a quarter turn about +x takes y to z

    const std::vector<int> elements = members(*m, 2, 0);
    ASSERT_EQ(elements.size(), 8u);
    int triangles = 0;
    for (int e : elements)
        if (m->GetSurfaceElementType(e) == 0) {
            ++triangles;
            const std::vector<int> n = surfaceNodes(*m, e);
            EXPECT_NE(std::find(n.begin(), n.end(), a), n.end());
        }
    EXPECT_EQ(triangles, 4);
    // The first quad: (1,1,0) (2,1,0) (2,0,1) (1,0,1), front (1,0,0) x (0,-1,1) = (0,-1,-1).
    const P3 n = normalOf(*m, surfaceNodes(*m, elements[1]));
    EXPECT_NEAR(n[0], 0, 1e-12);
    EXPECT_NEAR(n[1], n[2], 1e-12);
    EXPECT_LT(n[1], 0);
    // Open at the seam: the free edges are the input, the end profile and the arc.
    EXPECT_EQ(sortedPairs(freeEdges(*m, elements)), lineEdges(*m, {0, 1, 2}));

    // Turning the other way turns the normals.
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineRevolve(line, point, axis, -kPi / 2, 1, 0, 1.0), 0);
    const std::vector<int> back = members(*m, 2, 1);
    EXPECT_GT(normalOf(*m, surfaceNodes(*m, back[1]))[1], 0);
}

// A profile with both ends on the axis makes the end profile and no arc.
TEST(LattisorLineRevolve, BothEndsOnTheAxisMakeNoArc) {
    MeshPtr m = newMesh();
    const int a = addVertex(*m, 0, 0, 0), b = addVertex(*m, 1, 1, 0), c = addVertex(*m, 2, 0, 0);
    const int line = polyline(*m, {a, b, c});
    const double point[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineRevolve(line, point, axis, 2 * kPi, 6, 0, 1.0), 0);
    EXPECT_EQ(m->GetNumberOfLineElementSets(), 2);
    EXPECT_EQ(m->GetNumberOfSurfaceElementsInSet(0), 12);  // all triangles
}

// Two five-vertex lines and three rows: twelve quadrilaterals between them,
// rows evenly spaced, A's and B's vertices reused, no line set made.
TEST(LattisorLoft, RowsBetweenTwoLines) {
    MeshPtr m = newMesh();
    std::vector<int> A, B, Brev;
    for (int i = 0; i < 5; ++i) A.push_back(addVertex(*m, i, 0, 0));
    for (int i = 0; i < 5; ++i) B.push_back(addVertex(*m, i, 3, 0));
    Brev.assign(B.rbegin(), B.rend());
    const int la = polyline(*m, A), lb = polyline(*m, B), lbRev = polyline(*m, Brev);
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        const int s = m->GetNumberOfSurfaceElementSets();
        EXPECT_EQ(m->CreateSurfaceElementSetFromLoft(la, flip ? lbRev : lb, 3, flip, 0, 1.0, -1, -1), 0)
            << m->GetErrorMessage();
        EXPECT_EQ(m->GetNumberOfLineElementSets(), 3);
        const std::vector<int> quads = members(*m, 2, s);
        ASSERT_EQ(quads.size(), 12u);
        for (int q : quads) {
            EXPECT_EQ(m->GetSurfaceElementType(q), 1);
            const P3 n = normalOf(*m, surfaceNodes(*m, q));
            EXPECT_NEAR(n[2], 2.0, 1e-12);  // unit spacing: area 1, front along +z
        }
        // Boundary: A, B and the two end columns at y = 0, 1, 2, 3.
        const auto free = freeEdges(*m, quads);
        EXPECT_EQ(free.size(), 4u + 4u + 3u + 3u);
        for (const auto& e : free)
            for (int v : {e.first, e.second}) {
                const double y = vertex(*m, v)[1];
                EXPECT_NEAR(y, std::round(y), 1e-12);
            }
        const std::vector<int> first = surfaceNodes(*m, quads.front());
        EXPECT_EQ(first[0], A[0]);
        EXPECT_EQ(first[1], A[1]);
        const std::vector<int> last = surfaceNodes(*m, quads.back());
        EXPECT_EQ(last[2], B[4]);
        EXPECT_EQ(last[3], B[3]);
    }
}

// A vertex that A and B share is a column of one vertex: the quads touching
// it become triangles and the surface stays watertight.
TEST(LattisorLoft, SharedVertexGivesTriangles) {
    MeshPtr m = newMesh();
    const int tip = addVertex(*m, 0, 0, 0);
    std::vector<int> A{tip}, B{tip};
    for (int i = 1; i < 4; ++i) A.push_back(addVertex(*m, i, 0, 0));
    for (int i = 1; i < 4; ++i) B.push_back(addVertex(*m, i, 2, 0));
    const int la = polyline(*m, A), lb = polyline(*m, B);
    EXPECT_EQ(m->CreateSurfaceElementSetFromLoft(la, lb, 2, false, 0, 1.0, -1, -1), 0) << m->GetErrorMessage();
    const std::vector<int> elements = members(*m, 2, 0);
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_EQ(m->GetSurfaceElementType(elements[0]), 0);
    EXPECT_EQ(m->GetSurfaceElementType(elements[3]), 0);
    const auto free = freeEdges(*m, elements);
    EXPECT_EQ(free.size(), 3u + 3u + 2u);  // A, B and the far column
}

// Cut ends: the start curve, then the end curve, then the surface; the rows
// run between the crossings of the lines from A to B.
TEST(LattisorLoft, CutEndsMakeCurvesFirst) {
    MeshPtr m = newMesh();
    const int start = flatPatch(*m, {-1, 1, -1}, {7, 0, 0}, {0, 0, 2});  // the plane y = 1
    const int end = flatPatch(*m, {-1, 2.5, -1}, {7, 0, 0}, {0, 0, 2});  // the plane y = 2.5
    std::vector<int> A, B;
    for (int i = 0; i < 5; ++i) A.push_back(addVertex(*m, i, 0, 0));
    for (int i = 0; i < 5; ++i) B.push_back(addVertex(*m, i, 3, 0));
    const int la = polyline(*m, A), lb = polyline(*m, B);
    EXPECT_EQ(m->CreateSurfaceElementSetFromLoft(la, lb, 3, false, 0, 1.0, start, end), 0) << m->GetErrorMessage();
    ASSERT_EQ(m->GetNumberOfLineElementSets(), 4);
    ASSERT_EQ(m->GetNumberOfSurfaceElementSets(), 3);
    const std::vector<int> startCurve = chainOf(*m, 2), endCurve = chainOf(*m, 3);
    ASSERT_EQ(startCurve.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR3(vertex(*m, startCurve[i]), i, 1, 0, 1e-12);
        EXPECT_NEAR3(vertex(*m, endCurve[i]), i, 2.5, 0, 1e-12);
    }
    const std::vector<int> quads = members(*m, 2, 2);
    EXPECT_EQ(quads.size(), 12u);
    EXPECT_NEAR(vertex(*m, surfaceNodes(*m, quads[4])[0])[1], 1.5, 1e-12);  // second row starts at y = 1.5

    // Only an end cut: the one line set is the end curve.
    EXPECT_EQ(m->CreateSurfaceElementSetFromLoft(la, lb, 1, false, 0, 1.0, -1, end), 0);
    EXPECT_EQ(m->GetNumberOfLineElementSets(), 5);
    EXPECT_NEAR(vertex(*m, chainOf(*m, 4)[0])[1], 2.5, 1e-12);
}

// A quarter fan: sides along x and y from the apex, a quarter circle outside.
// Triangles round the apex, quadrilaterals further out, every inner edge
// shared by two elements, the inner ring on the unit circle's diagonal.
TEST(LattisorFan, CommonApexWatertight) {
    MeshPtr m = newMesh();
    const int apex = addVertex(*m, 0, 0, 0);
    const int a1 = addVertex(*m, 1, 0, 0), a2 = addVertex(*m, 2, 0, 0);
    const int b1 = addVertex(*m, 0, 1, 0), b2 = addVertex(*m, 0, 2, 0);
    std::vector<int> outer{a2};
    for (int i = 1; i < 4; ++i) outer.push_back(addVertex(*m, 2 * std::cos(kPi / 8 * i), 2 * std::sin(kPi / 8 * i), 0));
    outer.push_back(b2);
    const int sideA = polyline(*m, {apex, a1, a2});
    const int sideB = polyline(*m, {b2, b1, apex});  // runs towards the apex: the fan turns it
    const int arc = polyline(*m, outer);
    EXPECT_EQ(m->CreateSurfaceElementSetFromFan(sideA, sideB, arc), 0) << m->GetErrorMessage();
    const std::vector<int> elements = members(*m, 2, 0);
    ASSERT_EQ(elements.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m->GetSurfaceElementType(elements[i]), 0);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(m->GetSurfaceElementType(elements[i]), 1);
    for (int e : elements) EXPECT_GT(normalOf(*m, surfaceNodes(*m, e))[2], 0);  // front along x cross y
    EXPECT_EQ(sortedPairs(freeEdges(*m, elements)), lineEdges(*m, {sideA, sideB, arc}));
    EXPECT_EQ(m->GetNumberOfVertexElements(), 8 + 3);  // three inner vertices on ring 1
    EXPECT_NEAR3(vertex(*m, 8 + 1), std::sqrt(0.5), std::sqrt(0.5), 0, 1e-12);
}

// Through three open sections: start curve, end curve, a curve per free end,
// then the surface; uncut ends reuse the first and last sections.
TEST(LattisorLineSweep, SectionsSetsOrderAndCuts) {
    MeshPtr m = newMesh();
    int sections[3];
    std::vector<std::vector<int>> v(3);
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) v[k].push_back(addVertex(*m, i, 0, k));
        sections[k] = polyline(*m, v[k]);
    }
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineSweep(3, sections, 4, 0, 1.0, -1, 0, -1, 0, 0, 1, -1, -1), 0)
        << m->GetErrorMessage();
    ASSERT_EQ(m->GetNumberOfLineElementSets(), 3 + 4);
    EXPECT_EQ(members(*m, 1, 3), members(*m, 1, sections[0]));  // start curve: the first section
    EXPECT_EQ(members(*m, 1, 4), members(*m, 1, sections[2]));  // end curve: the last section
    const std::vector<int> free1 = chainOf(*m, 5), free2 = chainOf(*m, 6);
    ASSERT_EQ(free1.size(), 5u);
    EXPECT_EQ(free1.front(), v[0][0]);
    EXPECT_EQ(free1.back(), v[2][0]);
    EXPECT_EQ(free2.front(), v[0][2]);
    for (int r = 0; r <= 4; ++r) EXPECT_NEAR3(vertex(*m, free1[r]), 0, 0, 0.5 * r, 1e-12);
    const std::vector<int> quads = members(*m, 2, 0);
    EXPECT_EQ(quads.size(), 8u);
    EXPECT_EQ(sortedPairs(freeEdges(*m, quads)), lineEdges(*m, {3, 4, 5, 6}));

    // Cut by planes z = 0.5 and z = 1.75: new start and end curves on them.
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineSweep(3, sections, 5, 0, 1.0, 2, 0.5, 2, 1.75, 0, 1, -1, -1), 0)
        << m->GetErrorMessage();
    const std::vector<int> startCurve = chainOf(*m, 7), endCurve = chainOf(*m, 8);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR3(vertex(*m, startCurve[i]), i, 0, 0.5, 1e-12);
        EXPECT_NEAR3(vertex(*m, endCurve[i]), i, 0, 1.75, 1e-12);
    }
    EXPECT_NEAR(vertex(*m, chainOf(*m, 9)[1])[2], 0.75, 1e-9);
}

TEST(LattisorLineSweep, ClosedSectionsMakeTwoCurves) {
    MeshPtr m = newMesh();
    int sections[2];
    for (int k = 0; k < 2; ++k) {
        const int v = addVertex(*m, 0, 0, 2 * k);
        addVertex(*m, 1, 0, 2 * k);
        addVertex(*m, 0, 1, 2 * k);
        sections[k] = polyline(*m, {v, v + 1, v + 2}, true);
    }
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineSweep(2, sections, 2, 0, 1.0, -1, 0, -1, 0, 0, 0, -1, -1), 0)
        << m->GetErrorMessage();
    EXPECT_EQ(m->GetNumberOfLineElementSets(), 4);
    const std::vector<int> quads = members(*m, 2, 0);
    EXPECT_EQ(quads.size(), 6u);
    EXPECT_EQ(sortedPairs(freeEdges(*m, quads)), lineEdges(*m, {sections[0], sections[1]}));
}

// An L-shaped path: up z for two elements, then along x for two. Turning on,
// the square section stays perpendicular to each leg, every track is a
// straight edge along its path element, and the corner row lies in the plane
// that bisects the bend. Hand values: the offset (0.1, 0.1, 0) turned from z
// to x (a quarter turn about +y) becomes (0, 0.1, -0.1).
TEST(LattisorSweepAlongPath, LShapedPathTurningAndTranslating) {
    // open: the section as three lines (a U) instead of a square loop;
    // slanted: the second leg rises along (1, 0, 1), so that a section kept
    // level by translation still sweeps an area.
    auto build = [](ILattisor& m, bool open, bool slanted) {
        const int v = addVertex(m, 0.1, 0.1, 0);
        addVertex(m, -0.1, 0.1, 0);
        addVertex(m, -0.1, -0.1, 0);
        addVertex(m, 0.1, -0.1, 0);
        const int section = polyline(m, {v, v + 1, v + 2, v + 3}, !open);
        const int p = addVertex(m, 0, 0, 0);
        addVertex(m, 0, 0, 1);
        addVertex(m, 0, 0, 2);
        addVertex(m, 1, 0, slanted ? 3 : 2);
        addVertex(m, 2, 0, slanted ? 4 : 2);
        const int path = polyline(m, {p, p + 1, p + 2, p + 3, p + 4});
        return std::pair{section, path};
    };
    {
        MeshPtr m = newMesh();
        const auto [section, path] = build(*m, false, false);
        EXPECT_EQ(m->CreateSurfaceElementSetFromLineSweepAlongPath(section, path, true, false), 0)
            << m->GetErrorMessage();
        ASSERT_EQ(m->GetNumberOfLineElementSets(), 3);  // closed section: the end profile only
        const std::vector<int> endProfile = chainOf(*m, 2);
        EXPECT_NEAR3(vertex(*m, endProfile[0]), 2, 0.1, 1.9, 1e-12);
        for (int v : endProfile) EXPECT_NEAR(vertex(*m, v)[0], 2, 1e-12);  // perpendicular to the x leg
        // Rows are made one after the other, four vertices each, from vertex 9 on.
        auto row = [&](int r, int i) { return vertex(*m, 9 + 4 * (r - 1) + i); };
        EXPECT_NEAR3(row(1, 0), 0.1, 0.1, 1, 1e-12);
        EXPECT_NEAR3(row(2, 0), 0.1, 0.1, 1.9, 1e-12);  // the corner: on the bisecting plane x + z = 2
        EXPECT_NEAR3(row(2, 2), -0.1, -0.1, 2.1, 1e-12);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(row(3, i)[0], 1, 1e-12);
            EXPECT_NEAR(row(3, i)[1], row(2, i)[1], 1e-12);  // the edge from the corner runs along x
            EXPECT_NEAR(row(3, i)[2], row(2, i)[2], 1e-12);
            EXPECT_NEAR(dist(row(3, i), row(3, (i + 1) % 4)), 0.2, 1e-12);  // rigid
        }
        const std::vector<int> quads = members(*m, 2, 0);
        EXPECT_EQ(quads.size(), 16u);
        EXPECT_EQ(sortedPairs(freeEdges(*m, quads)), lineEdges(*m, {section, 2}));
        for (std::size_t q = 0; q < quads.size(); ++q) {  // outward: away from the path
            const std::vector<int> n = surfaceNodes(*m, quads[q]);
            P3 c{0, 0, 0};
            for (int v : n) c = add(c, scale(0.25, vertex(*m, v)));
            const P3 onPath = q < 8 ? P3{0, 0, c[2]} : P3{c[0], 0, 2};  // layers 1-2 up z, 3-4 along x
            EXPECT_GT(dot3(normalOf(*m, n), sub(c, onPath)), 0);
        }
    }
    {
        // Translating only; an open section adds one line set per free end.
        MeshPtr m = newMesh();
        const auto [section, path] = build(*m, true, true);
        EXPECT_EQ(m->CreateSurfaceElementSetFromLineSweepAlongPath(section, path, false, false), 0)
            << m->GetErrorMessage();
        ASSERT_EQ(m->GetNumberOfLineElementSets(), 5);
        EXPECT_NEAR3(vertex(*m, chainOf(*m, 2)[0]), 2.1, 0.1, 4, 1e-12);
        EXPECT_EQ(chainOf(*m, 3).front(), 0);
        EXPECT_EQ(chainOf(*m, 4).front(), 3);
        EXPECT_EQ(chainOf(*m, 3).size(), 5u);
        // Reversed: the path runs from (2, 0, 4), so the first row is moved by (-1, 0, -1).
        EXPECT_EQ(m->CreateSurfaceElementSetFromLineSweepAlongPath(section, path, false, true), 0);
        EXPECT_NEAR3(vertex(*m, chainOf(*m, 6)[1]), -0.9, 0.1, -1, 1e-12);
        EXPECT_NEAR3(vertex(*m, chainOf(*m, 5)[0]), 0.1 - 2, 0.1, -4, 1e-12);
        // Kept level along the level leg, the U's sides along x would sweep no area.
        MeshPtr level = newMesh();
        const auto [levelSection, levelPath] = build(*level, true, false);
        EXPECT_NE(level->CreateSurfaceElementSetFromLineSweepAlongPath(levelSection, levelPath, false, false), 0);
        EXPECT_NE(std::string(level->GetErrorMessage()).find("no area"), std::string::npos);
    }
}

// Curves cut by surface sets: each curve starts at its crossing of the start
// surface; here a plane z = 0.25 + x / 4 across straight vertical curves.
TEST(LattisorLineSweep, CutBySurfaceSets) {
    MeshPtr m = newMesh();
    const int cut = flatPatch(*m, {-1, -1, 0}, {4, 0, 1}, {0, 2, 0});
    int sections[2];
    for (int k = 0; k < 2; ++k) {
        const int v = addVertex(*m, 0, 0, 2 * k);
        addVertex(*m, 1, 0, 2 * k);
        addVertex(*m, 2, 0, 2 * k);
        sections[k] = polyline(*m, {v, v + 1, v + 2});
    }
    EXPECT_EQ(m->CreateSurfaceElementSetFromLineSweep(2, sections, 2, 0, 1.0, -1, 0, -1, 0, 0, 1, cut, -1), 0)
        << m->GetErrorMessage();
    const std::vector<int> startCurve = chainOf(*m, 2);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR3(vertex(*m, startCurve[i]), i, 0, 0.25 + i / 4.0, 1e-12);
    EXPECT_EQ(members(*m, 1, 3), members(*m, 1, sections[1]));  // the uncut end: the last section
    EXPECT_NEAR(vertex(*m, chainOf(*m, 4)[1])[2], (0.25 + 2) / 2, 1e-12);  // halfway along the first curve
}

// Two square loops running opposite ways: flipping B (keeping its first
// vertex) lines them up into a band of four upright unit squares.
TEST(LattisorLoft, ClosedLoopsWithFlip) {
    MeshPtr m = newMesh();
    std::vector<int> A, B;
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) A.push_back(addVertex(*m, x, y, 0));
    for (auto [x, y] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 0}}) B.push_back(addVertex(*m, x, y, 1));
    const int la = polyline(*m, A, true), lb = polyline(*m, B, true);
    EXPECT_EQ(m->CreateSurfaceElementSetFromLoft(la, lb, 1, true, 0, 1.0, -1, -1), 0) << m->GetErrorMessage();
    const std::vector<int> quads = members(*m, 2, 0);
    ASSERT_EQ(quads.size(), 4u);
    for (int q : quads) {
        const P3 n = normalOf(*m, surfaceNodes(*m, q));
        EXPECT_NEAR(dot3(n, n), 4.0, 1e-12);  // unit area, flat
        EXPECT_NEAR(n[2], 0, 1e-12);          // upright
    }
    EXPECT_EQ(sortedPairs(freeEdges(*m, quads)), lineEdges(*m, {la, lb}));
}
