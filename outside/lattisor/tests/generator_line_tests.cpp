// Generated line sets: node distributions, vertex extrusion and revolution,
// straight runs, circles and splines. Expected positions are worked out by
// hand from the documented laws (GENERATORS.md) and elementary geometry.
#include "GenCheck.h"

#include <numbers>

using namespace lattisor_test;

namespace {

constexpr double kPi = std::numbers::pi;

// Node fractions of a distribution, read as the x of the nodes of a unit
// vertex extrusion along x.
std::vector<double> fractionsOf(int distribution, double ratio, int n) {
    MeshPtr m = newMesh();
    addVertex(*m, 0, 0, 0);
    const double dir[3] = {1, 0, 0};
    EXPECT_EQ(m->CreateLineElementSetFromVertexExtrusion(0, dir, 1.0, n, distribution, ratio), 0)
        << m->GetErrorMessage();
    std::vector<double> x;
    for (int v : chainOf(*m, 0)) x.push_back(vertex(*m, v)[0]);
    return x;
}

// Shortest distance from a point to a polyline through the vertices of a chain.
double distanceToChain(const ILattisor& m, const std::vector<int>& chain, P3 p) {
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const P3 a = vertex(m, chain[i]), b = vertex(m, chain[i + 1]);
        const P3 ab = sub(b, a);
        const double t = std::clamp(dot3(sub(p, a), ab) / dot3(ab, ab), 0.0, 1.0);
        best = std::min(best, dist(p, add(a, scale(t, ab))));
    }
    return best;
}

}  // namespace

// Every law, with its fractions worked out by hand from its definition.
TEST(LattisorDistributions, NodeFractionsFollowTheDocumentedLaws) {
    const double c4 = (1 - std::cos(kPi / 4)) / 2;  // cosine law at u = 1/4
    struct Case {
        const char* name;
        int distribution;
        double ratio;
        int n;
        std::vector<double> expected;
    } cases[] = {
        {"uniform (ratio ignored)", 0, 7.0, 4, {0, 0.25, 0.5, 0.75, 1}},
        {"linear, sizes 1 2 3", 1, 3.0, 3, {0, 1.0 / 6, 0.5, 1}},
        {"linear, sizes 3 2 1", 1, 1.0 / 3, 3, {0, 0.5, 5.0 / 6, 1}},
        {"linear, one element", 1, 5.0, 1, {0, 1}},
        {"bilinear, sizes 1 2 1", 2, 2.0, 3, {0, 0.25, 0.75, 1}},
        {"bilinear, sizes 1 3 5 3 1", 2, 5.0, 5, {0, 1.0 / 13, 4.0 / 13, 9.0 / 13, 12.0 / 13, 1}},
        {"cosine, full weight", 3, 1.0, 4, {0, c4, 0.5, 1 - c4, 1}},
        {"cosine, half weight", 3, 0.5, 4, {0, 0.125 + c4 / 2, 0.5, 0.875 - c4 / 2, 1}},
        {"cosine, weight 0 is uniform", 3, 0.0, 4, {0, 0.25, 0.5, 0.75, 1}},
        {"inverse cosine", 4, 1.0, 4, {0, 1.0 / 3, 0.5, 2.0 / 3, 1}},
        // Sizes 3 - 2 sin^2(pi (k + 1/2) / 3): 2.5, 1, 2.5.
        {"bell shaped, ends 3 times the middle", 5, 3.0, 3, {0, 2.5 / 6, 3.5 / 6, 1}},
        {"bell shaped, ratio 1 is uniform", 5, 1.0, 4, {0, 0.25, 0.5, 0.75, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> got = fractionsOf(c.distribution, c.ratio, c.n);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-14) << "node " << i;
    }
}

// Uniform extrusion of length 10 in 4 divisions: nodes 2.5 apart along the
// unit direction, exactly 4 lines, however long the direction vector is.
TEST(LattisorVertexExtrusion, UniformStepsAlongTheUnitDirection) {
    const double dirs[][3] = {{0, 0, 1}, {0, 0, 7.5}, {3, 4, 0}, {1e-6, 0, 0}};
    for (const auto& d : dirs) {
        SCOPED_TRACE(d[0] + d[1] + d[2]);
        MeshPtr m = newMesh();
        addVertex(*m, 1, 2, 3);
        EXPECT_EQ(m->CreateLineElementSetFromVertexExtrusion(0, d, 10.0, 4, 0, 1.0), 0) << m->GetErrorMessage();
        ASSERT_EQ(m->GetNumberOfLineElementSets(), 1);
        EXPECT_EQ(m->GetNumberOfLineElements(), 4);
        EXPECT_EQ(m->GetNumberOfVertexElements(), 5);
        const std::vector<int> chain = chainOf(*m, 0);
        ASSERT_EQ(chain.size(), 5u);
        EXPECT_EQ(chain.front(), 0);  // starts at the extruded vertex itself
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k <= 4; ++k)
            EXPECT_NEAR3(vertex(*m, chain[k]), 1 + 2.5 * k * d[0] / len, 2 + 2.5 * k * d[1] / len,
                         3 + 2.5 * k * d[2] / len, 1e-12);
    }
    // A negative length extrudes the other way.
    MeshPtr m = newMesh();
    addVertex(*m, 0, 0, 0);
    const double z[3] = {0, 0, 1};
    EXPECT_EQ(m->CreateLineElementSetFromVertexExtrusion(0, z, -2.0, 2, 0, 1.0), 0);
    EXPECT_NEAR3(vertex(*m, chainOf(*m, 0).back()), 0, 0, -2, 1e-15);
}

// A full turn ends on a vertex at the start's place that is not the start;
// quarter turns land on the hand-computed points.
TEST(LattisorVertexRevolve, FullTurnEndsOnACoincidentDistinctVertex) {
    MeshPtr m = newMesh();
    addVertex(*m, 5, 0, 0);   // unused, so the revolved vertex is not index 0
    addVertex(*m, 2, 0, 7);   // revolved about the z axis through (1, 0, 0): radius 1
    const double point[3] = {1, 0, 0}, axis[3] = {0, 0, 3};
    EXPECT_EQ(m->CreateLineElementSetFromVertexRevolve(1, point, axis, 2 * kPi, 4, 0, 1.0), 0)
        << m->GetErrorMessage();
    const std::vector<int> chain = chainOf(*m, 0);
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(chain.front(), 1);
    EXPECT_NE(chain.back(), 1);
    EXPECT_EQ(vertex(*m, chain.back()), vertex(*m, 1));  // exactly coincident
    EXPECT_NEAR3(vertex(*m, chain[1]), 1, 1, 7, 1e-14);   // right-hand rule about +z
    EXPECT_NEAR3(vertex(*m, chain[2]), 0, 0, 7, 1e-14);
    EXPECT_NEAR3(vertex(*m, chain[3]), 1, -1, 7, 1e-14);
    EXPECT_EQ(m->GetNumberOfVertexElements(), 6);

    // A negative angle turns the other way.
    EXPECT_EQ(m->CreateLineElementSetFromVertexRevolve(1, point, axis, -kPi / 2, 1, 0, 1.0), 0);
    EXPECT_NEAR3(vertex(*m, chainOf(*m, 1).back()), 1, -1, 7, 1e-14);
}

TEST(LattisorBetweenVertices, ChainFromStartToEndAndItsVertexSet) {
    MeshPtr m = newMesh();
    addVertex(*m, 0, 0, 0);
    addVertex(*m, 9, 9, 9);
    addVertex(*m, 4, 0, 0);
    const int before[4] = {m->GetNumberOfVertexElementSets(), m->GetNumberOfLineElementSets(), 0, 0};
    EXPECT_EQ(m->CreateLineElementSetBetweenVertices(2, 0, 4, 1, 3.0), 0) << m->GetErrorMessage();
    EXPECT_EQ(m->GetNumberOfVertexElementSets(), before[0] + 1);
    EXPECT_EQ(m->GetNumberOfLineElementSets(), before[1] + 1);
    const std::vector<int> chain = chainOf(*m, 0);
    EXPECT_EQ(chain.front(), 2);
    EXPECT_EQ(chain.back(), 0);
    EXPECT_EQ(members(*m, 0, 0), chain);  // the vertex set: the chain's vertices in order
    // Linear, ratio 3 over 4 elements: sizes 1, 5/3, 7/3, 3 of 8 in all, from x = 4 towards 0.
    const double x[] = {4, 3.5, 2.666666666666667, 1.5, 0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(vertex(*m, chain[k])[0], x[k], 1e-14);
}

TEST(LattisorCircle, FullCirclesArcsAndDirections) {
    const double c[3] = {1, 2, 3}, n[3] = {0, 0, 2}, x[3] = {1, 0, 0}, slanted[3] = {1, 0, 5};
    const double r2 = std::sqrt(2.0);
    struct Case {
        const char* name;
        const double* start;
        double a0, a1;
        int segments;
        std::vector<P3> expected;
    } cases[] = {
        {"equal angles: the full circle", x, 0, 0, 4, {{3, 2, 3}, {1, 4, 3}, {-1, 2, 3}, {1, 0, 3}, {3, 2, 3}}},
        {"quarter arc", x, 0, kPi / 2, 2, {{3, 2, 3}, {1 + r2, 2 + r2, 3}, {1, 4, 3}}},
        {"clockwise arc", x, 0, -kPi / 2, 1, {{3, 2, 3}, {1, 0, 3}}},
        {"0-degree direction off the plane is projected", slanted, kPi, 3 * kPi / 2, 1, {{-1, 2, 3}, {1, 0, 3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MeshPtr m = newMesh();
        EXPECT_EQ(m->CreateLineElementSetFromCircle(c, 2.0, k.segments, n, k.start, k.a0, k.a1, 0, 1.0), 0)
            << m->GetErrorMessage();
        const std::vector<int> chain = chainOf(*m, 0);
        ASSERT_EQ(chain.size(), k.expected.size());
        EXPECT_EQ(m->GetNumberOfVertexElements(), static_cast<int>(chain.size()));  // open: no vertex twice
        for (std::size_t i = 0; i < chain.size(); ++i)
            EXPECT_NEAR3(vertex(*m, chain[i]), k.expected[i][0], k.expected[i][1], k.expected[i][2], 1e-14);
    }
}

// Catmull-Rom and cubic curves pass through every point; the B-spline
// through its end points only (four control points make the cubic Bezier
// curve, whose middle is (P0 + 3 P1 + 3 P2 + P3) / 8).
TEST(LattisorSpline, CurvesThroughTheirPoints) {
    const double pts[] = {0, 0, 0, 1, 1, 0, 2, -1, 0, 3, 0, 1};
    const std::vector<P3> P = {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 1}};
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        MeshPtr m = newMesh();
        EXPECT_EQ(m->CreateLineElementSetFromSpline(4, pts, 4000, 0, 1.0, -1, 0, -1, 0, 0, type), 0)
            << m->GetErrorMessage();
        const std::vector<int> chain = chainOf(*m, 0);
        ASSERT_EQ(chain.size(), 4001u);
        EXPECT_EQ(vertex(*m, chain.front()), P.front());
        EXPECT_EQ(vertex(*m, chain.back()), P.back());
        // Nodes about 1.6e-3 apart: the chords stray from the curve by
        // curvature x spacing^2 / 8, a few 1e-6 where it bends most.
        for (const P3& p : P) EXPECT_LT(distanceToChain(*m, chain, p), 1e-5);
    }
    MeshPtr m = newMesh();
    EXPECT_EQ(m->CreateLineElementSetFromSpline(4, pts, 4000, 0, 1.0, -1, 0, -1, 0, 0, 0), 0);
    const std::vector<int> chain = chainOf(*m, 0);
    EXPECT_EQ(vertex(*m, chain.front()), P.front());
    EXPECT_EQ(vertex(*m, chain.back()), P.back());
    EXPECT_LT(distanceToChain(*m, chain, {1.5, 0, 0.125}), 1e-5);
    EXPECT_GT(distanceToChain(*m, chain, P[1]), 0.3);
}

// Nodes sit at equal arc lengths: on a straight spline they are equally
// spaced, and on a curved one the chords are equal to second order.
TEST(LattisorSpline, NodesAtEqualArcLength) {
    const double line[] = {0, 0, 0, 2, 0, 0, 10, 0, 0};  // unequal point spacing on a straight line
    MeshPtr m = newMesh();
    EXPECT_EQ(m->CreateLineElementSetFromSpline(3, line, 4, 0, 1.0, -1, 0, -1, 0, 0, 2), 0);
    const std::vector<int> chain = chainOf(*m, 0);
    for (int k = 0; k <= 4; ++k) EXPECT_NEAR3(vertex(*m, chain[k]), 2.5 * k, 0, 0, 1e-12);

    // Points on a quarter circle of radius 1, 200 elements: chords of about
    // (pi / 2) / 200 that differ far less than the spacing itself.
    std::vector<double> arc;
    for (int i = 0; i <= 6; ++i) {
        const double a = kPi / 2 * i / 6;
        arc.insert(arc.end(), {std::cos(a), std::sin(a), 0});
    }
    EXPECT_EQ(m->CreateLineElementSetFromSpline(7, arc.data(), 200, 0, 1.0, -1, 0, -1, 0, 0, 1), 0);
    const std::vector<int> round = chainOf(*m, 1);
    double lo = 1e9, hi = 0;
    for (std::size_t i = 0; i + 1 < round.size(); ++i) {
        const double d = dist(vertex(*m, round[i]), vertex(*m, round[i + 1]));
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_NEAR(lo, kPi / 400, 1e-4);
    EXPECT_LT((hi - lo) / lo, 1e-5);
}

// Clipping planes: the set starts on the start plane and ends on the end
// plane; the segment index picks which crossing of the start plane begins it.
TEST(LattisorSpline, ClippingPlanesAndSegmentIndex) {
    // An arch through (0.5, 0.5): the start plane x = 0.5 cuts it at its top.
    const double arch[] = {0, 0, 0, 0.5, 0.5, 0, 1, 0, 0};
    MeshPtr m = newMesh();
    EXPECT_EQ(m->CreateLineElementSetFromSpline(3, arch, 10, 0, 1.0, 0, 0.5, -1, 0, 0, 1), 0)
        << m->GetErrorMessage();
    std::vector<int> chain = chainOf(*m, 0);
    EXPECT_NEAR3(vertex(*m, chain.front()), 0.5, 0.5, 0, 1e-9);
    EXPECT_EQ(vertex(*m, chain.front())[0], 0.5);
    EXPECT_EQ(vertex(*m, chain.back()), (P3{1, 0, 0}));

    // A U that crosses x = 0.5 twice (near y = 0 going out, near y = 1 coming back).
    const double u[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(m->CreateLineElementSetFromSpline(4, u, 8, 0, 1.0, 0, 0.5, -1, 0, 1, 2), 0) << m->GetErrorMessage();
    chain = chainOf(*m, 1);
    EXPECT_EQ(vertex(*m, chain.front())[0], 0.5);
    EXPECT_GT(vertex(*m, chain.front())[1], 0.5);  // the second crossing
    EXPECT_EQ(vertex(*m, chain.back()), (P3{0, 1, 0}));

    // Start and end on the same plane: segment 0 runs between the two crossings.
    EXPECT_EQ(m->CreateLineElementSetFromSpline(4, u, 8, 0, 1.0, 0, 0.5, 0, 0.5, 0, 2), 0) << m->GetErrorMessage();
    chain = chainOf(*m, 2);
    EXPECT_EQ(vertex(*m, chain.front())[0], 0.5);
    EXPECT_EQ(vertex(*m, chain.back())[0], 0.5);
    EXPECT_LT(vertex(*m, chain.front())[1], 0.5);
    EXPECT_GT(vertex(*m, chain.back())[1], 0.5);
    for (int v : chain) EXPECT_GE(vertex(*m, v)[0], 0.5 - 1e-12);

    // An end plane z = 0.25 on a climbing line ends the set there.
    const double climb[] = {0, 0, 0, 0, 0, 1};
    EXPECT_EQ(m->CreateLineElementSetFromSpline(2, climb, 5, 0, 1.0, -1, 0, 2, 0.25, 0, 0), 0);
    chain = chainOf(*m, 3);
    for (int k = 0; k <= 5; ++k) EXPECT_NEAR3(vertex(*m, chain[k]), 0, 0, 0.05 * k, 1e-15);
}
