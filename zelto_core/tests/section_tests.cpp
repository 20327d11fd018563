// The section mesher, the torsion solution and the full result record of the
// beam cross-section calculator.
#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "outside/mathlib.h"
#include "section/BeamSection.h"
#include "section/SectionMesher.h"
#include "section/SectionTorsion.h"

using namespace ZELTO;

namespace {

SectionLoop makeLoop(std::initializer_list<double> xy) {
    SectionLoop l;
    for (auto it = xy.begin(); it != xy.end(); it += 2) {
        l.x.push_back(*it);
        l.y.push_back(*(it + 1));
    }
    return l;
}

SectionLoop box(double x0, double y0, double x1, double y1) { return makeLoop({x0, y0, x1, y0, x1, y1, x0, y1}); }

SectionLoop reversedLoop(SectionLoop l) {
    std::reverse(l.x.begin(), l.x.end());
    std::reverse(l.y.begin(), l.y.end());
    return l;
}

SectionLoop polygon(int n, double r, double cx = 0.0, double cy = 0.0) {
    SectionLoop l;
    for (int i = 0; i < n; ++i) {
        l.x.push_back(cx + r * std::cos(2.0 * std::numbers::pi * i / n));
        l.y.push_back(cy + r * std::sin(2.0 * std::numbers::pi * i / n));
    }
    return l;
}

double sectionArea(const std::vector<SectionLoop>& loops) {
    double a = std::fabs(loopShoelace(loops[0]));
    for (std::size_t k = 1; k < loops.size(); ++k) a -= std::fabs(loopShoelace(loops[k]));
    return 0.5 * a;
}

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Distance from (px, py) to the segment a-b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double ex = bx - ax, ey = by - ay;
    const double t = std::clamp(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    return std::hypot(px - ax - t * ex, py - ay - t * ey);
}

// Checks what any refined section mesh must satisfy: positive triangles that
// cover the section exactly, a conforming mesh (every edge shared by at most
// two triangles; the edges used once are exactly the outline), vertices tagged
// with the loop they lie on, the Delaunay property of every interior edge, and
// either no edge longer than h or the triangle cap reached.
void expectValidMesh(const SectionMesh& mesh, const std::vector<SectionLoop>& loops, double h) {
    const double scale = std::sqrt(sectionArea(loops));
    double total = 0.0;
    std::map<std::pair<int, int>, std::vector<int>> edges;
    double longest = 0.0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (!mesh.active[t]) continue;
        const auto& tri = mesh.triangles[t];
        const double twice = cross(mesh.x[tri[1]] - mesh.x[tri[0]], mesh.y[tri[1]] - mesh.y[tri[0]],
                                   mesh.x[tri[2]] - mesh.x[tri[0]], mesh.y[tri[2]] - mesh.y[tri[0]]);
        ASSERT_GT(twice, 0.0) << "triangle " << t;
        total += 0.5 * twice;
        for (int k = 0; k < 3; ++k) {
            const int a = tri[k], b = tri[(k + 1) % 3];
            edges[{std::min(a, b), std::max(a, b)}].push_back(static_cast<int>(t));
            longest = std::max(longest, std::hypot(mesh.x[b] - mesh.x[a], mesh.y[b] - mesh.y[a]));
        }
    }
    EXPECT_NEAR(total, sectionArea(loops), 1e-9 * sectionArea(loops));
    const int active = mesh.activeTriangleCount();
    EXPECT_LE(active, kMaxSectionTriangles + 1);
    if (active < kMaxSectionTriangles) {
        EXPECT_LE(longest, h * (1.0 + 1e-12));
    }

    for (int v = 0; v < mesh.vertexCount(); ++v) {
        int onLoop = -1;
        for (std::size_t k = 0; k < loops.size() && onLoop < 0; ++k) {
            const SectionLoop& l = loops[k];
            for (int i = 0; i < l.size(); ++i) {
                const int j = (i + 1) % l.size();
                if (segmentDistance(mesh.x[v], mesh.y[v], l.x[i], l.y[i], l.x[j], l.y[j]) <= 1e-12 * scale)
                    onLoop = static_cast<int>(k);
            }
        }
        EXPECT_EQ(mesh.loopId[v], onLoop) << "vertex " << v;
    }

    int delaunayViolations = 0;
    for (const auto& [edge, tris] : edges) {
        ASSERT_LE(tris.size(), 2u);
        const auto [a, b] = edge;
        if (tris.size() == 1) {
            // An outline edge: both ends on the same loop, and the edge on it.
            EXPECT_GE(mesh.loopId[a], 0);
            EXPECT_EQ(mesh.loopId[a], mesh.loopId[b]);
            continue;
        }
        // Interior edge: the far vertex of one triangle lies outside the
        // circumcircle of the other (up to rounding).
        const auto& m = mesh.triangles[tris[0]];
        const auto& o = mesh.triangles[tris[1]];
        int w = -1;
        for (int k = 0; k < 3; ++k)
            if (o[k] != a && o[k] != b) w = o[k];
        const double wx = mesh.x[w], wy = mesh.y[w];
        double rows[3][3];
        for (int k = 0; k < 3; ++k) {
            const double dx = mesh.x[m[k]] - wx, dy = mesh.y[m[k]] - wy;
            rows[k][0] = dx;
            rows[k][1] = dy;
            rows[k][2] = dx * dx + dy * dy;
        }
        const double det = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
                           rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
                           rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
        double p = 0.0;
        for (auto& r : rows) p += std::fabs(r[0]) + std::fabs(r[1]);
        if (det > 1e-10 * p * p * p * p) ++delaunayViolations;
    }
    EXPECT_EQ(delaunayViolations, 0);
}

SectionMesh meshOf(const std::vector<SectionLoop>& loops, double h) {
    SectionMesh mesh;
    EXPECT_TRUE(triangulateSection(loops, mesh));
    refineSectionMesh(mesh, h);
    return mesh;
}

constexpr double kIdentity[3] = {1.0, 0.0, 1.0};

// Second moments of a section about its centroid-free axes (the loops are
// already centred in the tests below): I1 = int y^2, I2 = int x^2.
void loopInertias(const std::vector<SectionLoop>& loops, double& I1, double& I2) {
    I1 = I2 = 0.0;
    for (std::size_t k = 0; k < loops.size(); ++k) {
        const LoopIntegrals li = computeLoopIntegrals(loops[k]);
        const double sign = (k == 0) == (li.S >= 0.0) ? 1.0 : -1.0;
        I1 += sign * li.Syy / 12.0;
        I2 += sign * li.Sxx / 12.0;
    }
}

struct Torsion {
    bool ok = false;
    double J = 0.0, xs = 0.0, ys = 0.0;
    std::vector<double> values;
    SectionTorsionDetail detail;
};

Torsion torsion(const std::vector<SectionLoop>& loops, const std::vector<double>& midpoints = {},
                const double* D = kIdentity) {
    Torsion t;
    double I1 = 0.0, I2 = 0.0;
    loopInertias(loops, I1, I2);
    t.ok = solveSectionTorsion(loops, sectionArea(loops), I1, I2, midpoints, t.J, t.xs, t.ys, t.values, D,
                               &t.detail);
    return t;
}

}  // namespace

// ---- Mesher -------------------------------------------------------------------

TEST(SectionMesher, SquareGivesTwoEarsThenSixtyFourTriangles) {
    const std::vector<SectionLoop> loops = {box(-5, -5, 5, 5)};
    SectionMesh mesh;
    ASSERT_TRUE(triangulateSection(loops, mesh));
    EXPECT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh.vertexCount(), 4);
    // Both diagonals are equally Delaunay: the refinement starts from the ear
    // clipping's diagonal, with target length 2.5 (A = 100, P = 40).
    EXPECT_DOUBLE_EQ(sectionTargetEdgeLength(loops, 100.0), 2.5);
    refineSectionMesh(mesh, 2.5);
    EXPECT_EQ(mesh.activeTriangleCount(), 64);
    EXPECT_EQ(mesh.vertexCount(), 41);
    expectValidMesh(mesh, loops, 2.5);
}

TEST(SectionMesher, CollinearPointsAndWalkingOrder) {
    // A triangle with two extra points on its edges is still one triangle.
    SectionMesh mesh;
    ASSERT_TRUE(triangulateSection({makeLoop({0, 0, 2, 0, 4, 0, 2, 2, 1, 1})}, mesh));
    EXPECT_EQ(mesh.triangles.size(), 1u);
    EXPECT_EQ(mesh.vertexCount(), 3);

    // A clockwise outer loop and a counterclockwise hole are each walked the
    // other way, from their last stored point.
    const std::vector<SectionLoop> loops = {makeLoop({0, 0, 0, 10, 10, 10, 10, 0}), box(2, 2, 4, 4)};
    ASSERT_TRUE(triangulateSection(loops, mesh));
    ASSERT_EQ(mesh.vertexCount(), 8);
    const std::vector<double> x = {10, 10, 0, 0, 2, 4, 4, 2}, y = {0, 10, 10, 0, 4, 4, 2, 2};
    EXPECT_EQ(mesh.x, x);
    EXPECT_EQ(mesh.y, y);
    EXPECT_EQ(mesh.loopId, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST(SectionMesher, RefinedMeshesAreValid) {
    struct Case {
        const char* name;
        std::vector<SectionLoop> loops;
    };
    const std::vector<Case> cases = {
        {"channel", {makeLoop({0, 0, 5, 0, 5, 1, 1, 1, 1, 9, 5, 9, 5, 10, 0, 10})}},
        {"64-gon", {polygon(64, 5.0)}},
        {"tube", {box(0, 0, 10, 10), box(1, 1, 9, 9)}},
        // Two holes with the same largest x, given in both orders.
        {"holes level", {box(0, 0, 20, 10), box(2, 2, 8, 4), box(4, 6, 8, 8)}},
        {"holes level swapped", {box(0, 0, 20, 10), box(4, 6, 8, 8), box(2, 2, 8, 4)}},
        // The hole on the left is nearest to the right hole, which is joined
        // first, so its bridge ends at a vertex of that earlier hole.
        {"bridge to a hole", {box(0, 0, 30, 10), box(10, 4, 18, 6), reversedLoop(box(20, 3, 28, 7))}},
        // Several polygonal holes and a concave outline.
        {"perforated", {makeLoop({0, 0, 40, 0, 40, 20, 25, 20, 25, 8, 15, 8, 15, 20, 0, 20}), polygon(12, 3, 6, 10),
                        polygon(7, 2.5, 34, 10), polygon(5, 1.5, 20, 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double h = sectionTargetEdgeLength(c.loops, sectionArea(c.loops));
        const SectionMesh mesh = meshOf(c.loops, h);
        expectValidMesh(mesh, c.loops, h);
    }
}

TEST(SectionMesher, RefinementStopsAtTheTriangleCap) {
    // A long strip with a target length far below its width.
    const std::vector<SectionLoop> loops = {box(0, 0, 100, 1)};
    const SectionMesh mesh = meshOf(loops, 0.01);
    EXPECT_GE(mesh.activeTriangleCount(), kMaxSectionTriangles);
    expectValidMesh(mesh, loops, 0.01);
}

// ---- Sparse assembly and solution ----------------------------------------------

TEST(SectionTorsion, SparseAssemblyAndSolveMatchDenseLapack) {
    // Element matrices of two quadratic triangles sharing an edge, with made-up
    // symmetric positive entries; the first node is held (equation -1).
    std::vector<SectionElement> elements(2);
    elements[0].nodes = {0, 1, 2, 3, 4, 5};
    elements[1].nodes = {1, 6, 2, 7, 8, 4};
    for (int e = 0; e < 2; ++e)
        for (int r = 0; r < 6; ++r)
            for (int s = 0; s < 6; ++s) elements[e].K[r][s] = (r == s ? 10.0 + r + e : 1.0 / (1 + r + s + e));
    const std::vector<int> equation = {-1, 0, 1, 2, 3, 4, 5, 6, 7};
    const int n = 8;
    SectionSparseMatrix sparse;
    assembleSectionMatrix(elements, equation.data(), n, sparse);
    ASSERT_EQ(sparse.rowStart.size(), 9u);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(sparse.columns[sparse.rowStart[i]], i) << "diagonal first";
        for (int k = sparse.rowStart[i] + 1; k < sparse.rowStart[i + 1]; ++k)
            EXPECT_LT(sparse.columns[k - 1], sparse.columns[k]);
    }

    // Dense reference assembled independently, solved by LAPACK's Cholesky.
    std::vector<double> dense(n * n, 0.0);
    for (const auto& e : elements)
        for (int r = 0; r < 6; ++r)
            for (int s = 0; s < 6; ++s) {
                const int i = equation[e.nodes[r]], j = equation[e.nodes[s]];
                if (i >= 0 && j >= 0) dense[i * n + j] += e.K[r][s];
            }
    std::vector<double> rhs(n);
    for (int i = 0; i < n; ++i) rhs[i] = 1.0 + 0.5 * i;
    std::vector<double> reference = rhs;
    ASSERT_EQ(LAPACKE_dposv(LAPACK_ROW_MAJOR, 'U', n, 1, dense.data(), n, reference.data(), 1), 0);

    std::vector<double> x;
    ASSERT_TRUE(solveSparseSpd(sparse, rhs.data(), x));
    ASSERT_EQ(x.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], reference[i], 1e-12 * std::fabs(reference[i]));

    // An empty system is solved at once; a singular one is refused.
    SectionSparseMatrix empty;
    empty.rowStart = {0};
    EXPECT_TRUE(solveSparseSpd(empty, nullptr, x));
    EXPECT_TRUE(x.empty());
    SectionSparseMatrix singular;
    singular.n = 2;
    singular.rowStart = {0, 2, 3};
    singular.columns = {0, 1, 1};
    singular.values = {1.0, 1.0, 1.0};
    EXPECT_FALSE(solveSparseSpd(singular, rhs.data(), x));
}

// ---- Torsion ----------------------------------------------------------------------

TEST(SectionTorsion, SquareMeshSizeTorsionConstantAndShearCentre) {
    // 64 quadratic triangles, 145 nodes; J = 1404 for this mesh, exact series
    // value 1405.77 (Timoshenko & Goodier, torsion of a rectangular bar).
    const Torsion t = torsion({box(-5, -5, 5, 5)});
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.detail.activeTriangles, 64);
    EXPECT_EQ(t.detail.nodes, 145);
    EXPECT_NEAR(t.J, 1404.0, 0.5);
    EXPECT_NEAR(t.J, 1405.77, 0.002 * 1405.77);
    EXPECT_EQ(t.xs, 0.0);
    EXPECT_EQ(t.ys, 0.0);
}

TEST(SectionTorsion, PolygonBoundaryShearStressIsTheRadius) {
    // Near-circular section: tau = G theta r on the outline (Prandtl function
    // (R^2 - r^2) / 2), so |tau| per unit twist and modulus is the distance from
    // the centre: R cos(pi / 64) = 4.997 at the edge midpoints.
    const SectionLoop loop = polygon(64, 5.0);
    std::vector<double> midpoints;
    for (int i = 0; i < 64; ++i) {
        const int j = (i + 1) % 64;
        midpoints.push_back(0.5 * (loop.x[i] + loop.x[j]));
        midpoints.push_back(0.5 * (loop.y[i] + loop.y[j]));
    }
    midpoints.push_back(0.0);  // the centre lies on no boundary edge
    midpoints.push_back(0.0);
    const Torsion t = torsion({loop}, midpoints);
    ASSERT_TRUE(t.ok);
    EXPECT_NEAR(t.J, 978.3, 0.1);
    ASSERT_EQ(t.values.size(), midpoints.size());
    for (int i = 0; i < 64; ++i) {
        const double tx = t.values[2 * i], ty = t.values[2 * i + 1];
        EXPECT_GE(std::hypot(tx, ty), 4.99) << i;
        EXPECT_LE(std::hypot(tx, ty), 5.01) << i;
        // Along the outline, counterclockwise for a positive twist.
        EXPECT_NEAR(tx * midpoints[2 * i] + ty * midpoints[2 * i + 1], 0.0, 0.02) << i;
        EXPECT_GT(cross(midpoints[2 * i], midpoints[2 * i + 1], tx, ty), 0.0) << i;
    }
    EXPECT_EQ(t.values[128], 0.0);
    EXPECT_EQ(t.values[129], 0.0);
}

TEST(SectionTorsion, TubeHoleConstant) {
    // Tube 10 x 10, wall 1: J = 770.3 and the hole's stress-function constant
    // 4.70 (per unit twist and modulus). Bredt's shear flow q = T / (2 Am)
    // gives c = J / (2 Am) = 770.3 / 162 = 4.75 for a thin wall.
    const Torsion t = torsion({box(-5, -5, 5, 5), box(-4, -4, 4, 4)});
    ASSERT_TRUE(t.ok);
    EXPECT_NEAR(t.J, 770.3, 0.2);
    ASSERT_EQ(t.detail.holeConstants.size(), 1u);
    EXPECT_NEAR(t.detail.holeConstants[0], 4.70, 0.01);
}

TEST(SectionTorsion, ThinWallsStayWithinTheTriangleCap) {
    // Strips against the thin-rectangle formula J = b t^3 / 3 (1 - 0.630 t / b)
    // (Roark's Formulas for Stress and Strain, torsion of a thin rectangle),
    // the thin tube against Bredt's 4 Am^2 t / s (mid-line of the wall); the
    // mesh never exceeds the triangle cap.
    struct Case {
        const char* name;
        std::vector<SectionLoop> loops;
        double reference;
    };
    const double tubeBredt = 4.0 * std::pow(9.9, 4) * 0.1 / (4.0 * 9.9);
    const std::vector<Case> cases = {
        {"strip 20 x 0.25", {box(-10, -0.125, 10, 0.125)}, 20.0 * std::pow(0.25, 3) / 3.0 * (1.0 - 0.630 * 0.25 / 20.0)},
        {"strip 40 x 0.02", {box(-20, -0.01, 20, 0.01)}, 40.0 * std::pow(0.02, 3) / 3.0 * (1.0 - 0.630 * 0.02 / 40.0)},
        {"tube wall 0.1", {box(-5, -5, 5, 5), box(-4.9, -4.9, 4.9, 4.9)}, tubeBredt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Torsion t = torsion(c.loops);
        ASSERT_TRUE(t.ok);
        EXPECT_LE(t.detail.activeTriangles, kMaxSectionTriangles + 1);
        EXPECT_NEAR(t.J, c.reference, 0.02 * c.reference);
    }
}

TEST(SectionTorsion, ShearMatrixScalesLikeStretchedCoordinates) {
    // With D = diag(d11, d22) the problem d11 phi_xx + d22 phi_yy = -2 maps onto
    // the isotropic one on the section stretched to x / sqrt(d11), y / sqrt(d22),
    // and J = (d11 d22)^(3/2) J0(stretched). Square 10 with D = diag(4, 1): the
    // stretched section is 5 x 10, J0 = 285.86 (series), so J = 8 J0 = 2286.9.
    const std::vector<float> square = {-5, -5, 5, -5, 5, 5, -5, 5, -5, -5};
    BeamSectionResult iso, scaled, ortho;
    ASSERT_EQ(calculateSectionProperties(10, square.data(), iso, nullptr), ERR_NONE);
    const double twice[3] = {2.0, 0.0, 2.0};
    ASSERT_EQ(calculateSectionProperties(10, square.data(), scaled, twice), ERR_NONE);
    EXPECT_NEAR(scaled.properties.torsionConstant, 2.0 * iso.properties.torsionConstant,
                1e-9 * iso.properties.torsionConstant);
    const double stretched[3] = {4.0, 0.0, 1.0};
    ASSERT_EQ(calculateSectionProperties(10, square.data(), ortho, stretched), ERR_NONE);
    EXPECT_NEAR(ortho.properties.torsionConstant, 2286.9, 0.005 * 2286.9);
    EXPECT_EQ(ortho.properties.shearCenter[0], 0.0);
    EXPECT_EQ(ortho.properties.shearCenter[1], 0.0);
}

TEST(SectionTorsion, NotStoppedByTheCallingThreadsProgressHook) {
    // An analysis on this thread has a hook installed that asks every solver
    // call to stop (as after a stop request); the section calculation runs on
    // without reporting to it.
    int hookCalls = 0;
    const mathlib::ProgressHook stopEverything = [](void* context, int*, int*, char*, int) {
        ++*static_cast<int*>(context);
        return -1;
    };
    mathlib::ProgressScope analysis(stopEverything, &hookCalls);

    // The hook is live: a plain solve on this thread is stopped.
    void* pt[64] = {};
    const int one = 1, mtype = 2, phase = 13, n = 1, msglvl = 0;
    int iparm[64] = {}, error = 0;
    const int ia[2] = {1, 2}, ja[1] = {1};
    const double a[1] = {2.0};
    double b[1] = {1.0}, x[1] = {0.0};
    mathlib::pardiso(pt, &one, &one, &mtype, &phase, &n, a, ia, ja, nullptr, &one, iparm, &msglvl, b, x, &error);
    EXPECT_EQ(error, mathlib::kErrorStopped);
    const int release = -1;
    mathlib::pardiso(pt, &one, &one, &mtype, &release, &n, a, ia, ja, nullptr, &one, iparm, &msglvl, b, x, &error);
    const int callsBefore = hookCalls;
    EXPECT_GT(callsBefore, 0);

    const std::vector<float> square = {-5, -5, 5, -5, 5, 5, -5, 5, -5, -5};
    BeamSectionResult r;
    ASSERT_EQ(calculateSectionProperties(10, square.data(), r, nullptr), ERR_NONE);
    EXPECT_NEAR(r.properties.torsionConstant, 1404.0, 0.5);
    EXPECT_EQ(hookCalls, callsBefore);
}

// ---- The full result ------------------------------------------------------------

TEST(BeamSectionResult, ProbingPointsAndTheirValues) {
    // Square with a repeated point: N = 6 input points in one loop give
    // 2N - L = 11 probing points; input points carry 0, 0.
    const std::vector<float> coords = {-5, -5, 5, -5, 5, -5, 5, 5, -5, 5, -5, -5};
    BeamSectionResult r;
    ASSERT_EQ(calculateSectionProperties(static_cast<int>(coords.size()), coords.data(), r, nullptr), ERR_NONE);
    ASSERT_EQ(r.probeCoords.size(), 22u);
    ASSERT_EQ(r.probeValues.size(), 22u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(r.probeCoords[i], static_cast<double>(coords[i]));
        EXPECT_EQ(r.probeValues[i], 0.0);
    }
    // Midpoints: (0, -5), the zero-length segment's (5, -5), (5, 0), (0, 5), (-5, 0).
    const std::vector<double> mid = {0, -5, 5, -5, 5, 0, 0, 5, -5, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.probeCoords[12 + i], mid[i]);
    // Edge midpoints of a square: |tau| = 0.675 G theta a for side a = 10
    // (Timoshenko & Goodier: k = 0.675 for a/b = 1), along the outline.
    for (int k : {0, 2, 3, 4}) {
        const double tx = r.probeValues[12 + 2 * k], ty = r.probeValues[13 + 2 * k];
        EXPECT_NEAR(std::hypot(tx, ty), 6.75, 0.1) << k;
        EXPECT_NEAR(tx * mid[2 * k] + ty * mid[2 * k + 1], 0.0, 1e-6) << k;
    }

    // Two loops: L = 2.
    const std::vector<float> tube = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 1, 1, 9, 1, 9, 9, 1, 9, 1, 1};
    ASSERT_EQ(calculateSectionProperties(static_cast<int>(tube.size()), tube.data(), r, nullptr), ERR_NONE);
    EXPECT_EQ(r.probeCoords.size(), 2u * (2 * 10 - 2));
}

TEST(BeamSectionResult, PrincipalCoordinatesAndFailureReset) {
    // The angle's principal axes at -pi/4: probing points and the shear centre
    // in (u, v) map back onto section axes.
    const std::vector<float> angle = {0, 0, 5, 0, 5, 1, 1, 1, 1, 5, 0, 5, 0, 0};
    BeamSectionResult r;
    ASSERT_EQ(calculateSectionProperties(14, angle.data(), r, nullptr), ERR_NONE);
    const BeamSectionProperties& p = r.properties;
    const double c = std::cos(p.principalAngle), s = std::sin(p.principalAngle);
    for (int i = 0; i < 7; ++i) {
        const double u = r.probeCoords[2 * i], v = r.probeCoords[2 * i + 1];
        EXPECT_NEAR(p.centroid[0] + u * c - v * s, angle[2 * i], 1e-12);
        EXPECT_NEAR(p.centroid[1] + u * s + v * c, angle[2 * i + 1], 1e-12);
    }
    // Symmetric about the line x = y, principal axis 2: the shear centre lies
    // on it (u = 0), towards the corner of the legs (v < 0).
    EXPECT_EQ(r.shearCenterPrincipal[0], 0.0);
    EXPECT_LT(r.shearCenterPrincipal[1], 0.0);

    // A failed call leaves the record reset.
    const std::vector<float> open = {0, 0, 1, 0, 1, 1};
    EXPECT_EQ(calculateSectionProperties(6, open.data(), r, nullptr), ERR_SECTION_LOOP_NOT_CLOSED);
    EXPECT_EQ(r.properties.area, 0.0);
    EXPECT_EQ(r.properties.torsionConstant, 0.0);
    EXPECT_TRUE(r.probeCoords.empty());
    EXPECT_TRUE(r.probeValues.empty());
}
