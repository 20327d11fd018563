// Triangular and quadrilateral shells: rigid-body modes and rank (also warped),
// mass, the membrane and bending patch tests of MacNeal and Harder, in-plane
// pure bending of one rectangle, drilling, output axes, degenerate shapes and
// the geometric stiffness.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "ElementTestSupport.h"
#include "elements/ElemQuad.h"
#include "elements/ElemTria.h"

using namespace ZELTO;
using namespace ZELTO::test;

namespace {

Model shellModel(const std::vector<std::array<double, 3>>& X, const std::vector<std::vector<int>>& elements,
                 MaterialRecord material, float thickness) {
    Model m;
    for (const auto& x : X) m.addNode(x[0], x[1], x[2]);
    m.material = material;
    m.property = std::make_unique<PropertyShell>(0, thickness);
    for (const auto& e : elements) {
        if (e.size() == 3)
            m.elements.push_back(std::make_unique<ElemTria>(0, e.data()));
        else
            m.elements.push_back(std::make_unique<ElemQuad>(0, e.data()));
    }
    return m;
}

// Turns points about the axis (1, 2, 3) by 40 degrees and shifts them.
std::vector<std::array<double, 3>> tilted(const std::vector<std::array<double, 3>>& X) {
    const double k[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
    const double a = 40.0 * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    std::vector<std::array<double, 3>> out;
    for (const auto& x : X) {
        const double kx = k[0] * x[0] + k[1] * x[1] + k[2] * x[2];
        const double cr[3] = {k[1] * x[2] - k[2] * x[1], k[2] * x[0] - k[0] * x[2], k[0] * x[1] - k[1] * x[0]};
        std::array<double, 3> r;
        for (int i = 0; i < 3; ++i) r[i] = x[i] * c + cr[i] * s + k[i] * kx * (1 - c) + 0.3 * (i + 1);
        out.push_back(r);
    }
    return out;
}

const MaterialRecord kAluminium = isotropic(70000.0f, 0.3f, 2.7e-9f);
const std::vector<std::array<double, 3>> kTriangle = {{0, 0, 0}, {1.2, 0.1, 0}, {0.3, 0.9, 0}};
const std::vector<std::array<double, 3>> kQuad = {{0, 0, 0}, {1.1, 0.1, 0}, {1.3, 0.8, 0}, {-0.1, 1.0, 0}};
std::vector<std::array<double, 3>> warpedSquare(double h) { return {{0, 0, 0}, {1, 0, 0}, {1, 1, h}, {0, 1, 0}}; }

struct ShellCase {
    const char* name;
    std::vector<std::array<double, 3>> X;
};

std::vector<ShellCase> shellCases() {
    return {{"flat triangle", kTriangle},
            {"tilted triangle", tilted(kTriangle)},
            {"flat quadrilateral", kQuad},
            {"tilted quadrilateral", tilted(kQuad)},
            {"clockwise quadrilateral", {kQuad[0], kQuad[3], kQuad[2], kQuad[1]}},
            {"warped square (h = 0.1)", warpedSquare(0.1)},
            {"tilted warped quadrilateral", tilted({{0, 0, 0.05}, {1.1, 0.1, -0.05}, {1.3, 0.8, 0.05}, {-0.1, 1.0, -0.05}})}};
}

std::vector<int> allNodes(std::size_t n) {
    std::vector<int> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<int>(i));
    return v;
}

}  // namespace

// K times each rigid motion is zero and the rank is ndof - 6: the drilling
// penalty leaves exactly the six rigid modes, also when the quadrilateral is
// warped; rigid motions give no stress.
TEST(ShellElements, RigidBodyModesRankAndZeroStress) {
    for (const ShellCase& c : shellCases()) {
        for (const MaterialRecord& mat : {kAluminium, orthotropic(140000, 9000, 9500, 0.3f, 0.28f, 0.45f, 4600, 4700, 3100)}) {
            Model m = shellModel(c.X, {allNodes(c.X.size())}, mat, 0.05f);
            ASSERT_EQ(m.prepare(), ERR_NONE) << c.name;
            const Elem& e = *m.elements[0];
            DenseMatrix K;
            e.computeStiffnessMatrix(K);
            ASSERT_EQ(K.rows, e.numDofs);
            EXPECT_TRUE(allFinite(K));
            EXPECT_LT(asymmetry(K), 1e-11 * maxAbs(K)) << c.name;
            EXPECT_EQ(rank(K, 1e-12), e.numDofs - 6) << c.name;
            for (int k = 0; k < 6; ++k) {
                const auto u = elementDisplacements(e, rigidMode(k));
                for (double v : multiply(K, u)) EXPECT_NEAR(v, 0.0, 1e-9 * maxAbs(K)) << c.name << " mode " << k;
                std::vector<float> s(static_cast<std::size_t>(6 * e.getNumStressPoints()));
                for (bool atNodes : {false, true}) {
                    ASSERT_TRUE(e.computeStresses(u.data(), atNodes, s.data()));
                    for (float v : s) EXPECT_NEAR(v, 0.0f, 1e-8f * static_cast<float>(maxAbs(K))) << c.name << " mode " << k;
                }
            }
        }
    }
}

// Lumped mass: rho t A per translation direction; every rotation carries t^2/12
// of the nodal mass. A warped quadrilateral's area is that of its projection on
// the mean plane, half the length of the diagonals' cross product: for the unit
// square with one corner lifted by h, sqrt(1 + h^2/2).
TEST(ShellElements, LumpedMass) {
    const float rho = 2.7e-9f, t = 0.05f;
    struct Case {
        std::vector<std::array<double, 3>> X;
        double area;  // by hand
    };
    const Case cases[] = {{kTriangle, 0.5 * (1.2 * 0.9 - 0.3 * 0.1)}, {tilted(kTriangle), 0.5 * (1.2 * 0.9 - 0.3 * 0.1)},
                          {warpedSquare(0.0), 1.0}, {warpedSquare(0.2), std::sqrt(1.0 + 0.02)}};
    for (const Case& c : cases) {
        Model m = shellModel(c.X, {allNodes(c.X.size())}, kAluminium, t);
        ASSERT_EQ(m.prepare(), ERR_NONE);
        DenseMatrix M;
        m.elements[0]->computeMassMatrix(M);
        const double mass = static_cast<double>(rho) * t * c.area;
        const int k = static_cast<int>(c.X.size());
        for (int d = 0; d < 3; ++d) {
            const auto u = elementDisplacements(*m.elements[0], rigidMode(d));
            EXPECT_NEAR(dot(u, multiply(M, u)), mass, 1e-6 * mass);
        }
        for (int a = 0; a < k; ++a)
            for (int d = 3; d < 6; ++d)
                EXPECT_NEAR(M[6 * a + d][6 * a + d], mass / k * static_cast<double>(t) * t / 12.0, 1e-6 * mass / k * t * t / 12);
        EXPECT_EQ(asymmetry(M), 0.0);
    }
}

// The right triangle of the unit legs: axes along X, Y, Z, area 1/2 and the
// shape derivatives (-1, 1, 0; -1, 0, 1) of N0 = 1 - x - y, N1 = x, N2 = y.
TEST(ShellElements, RightTriangleFrame) {
    Model m = shellModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, kAluminium, 0.1f);
    ASSERT_EQ(m.prepare(), ERR_NONE);
    const auto& t = static_cast<const ElemTria&>(*m.elements[0]);
    const double axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t.axes[i], axes[i]);
    EXPECT_EQ(t.area, 0.5);
    const double dN[6] = {-1, 1, 0, -1, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.shapeDerivatives[i], dN[i]);
    float n[3], area;
    ASSERT_EQ(m.elements[0]->getFaceGeometry(0, n, &area), ERR_NONE);
    EXPECT_EQ(n[2], 1.0f);
    ASSERT_EQ(m.elements[0]->getFaceGeometry(1, n, &area), ERR_NONE);
    EXPECT_EQ(n[2], -1.0f);
    EXPECT_EQ(area, 0.5f);
    EXPECT_EQ(m.elements[0]->getFaceGeometry(2, n, &area), ERR_ELEMENT_FACE_DOES_NOT_EXIST);
}

// An equal drilling rotation of 1 at every node, no translation: each node's
// row gives 1, so the energy is 3 k_d with k_d = 1e-4 t E A.
TEST(ShellElements, DrillingPenaltyOfTheTriangle) {
    Model m = shellModel(kTriangle, {{0, 1, 2}}, kAluminium, 0.05f);
    ASSERT_EQ(m.prepare(), ERR_NONE);
    DenseMatrix K;
    m.elements[0]->computeStiffnessMatrix(K);
    std::vector<double> u(18, 0.0);
    for (int a = 0; a < 3; ++a) u[6 * a + 5] = 1.0;
    const double A = 0.5 * (1.2 * 0.9 - 0.3 * 0.1);
    EXPECT_NEAR(dot(u, multiply(K, u)), 3 * 1e-4 * 0.05f * 70000.0 * A, 1e-7 * 0.55);
}

// ---- Patch tests (MacNeal and Harder, 1985): the 0.24 x 0.12 plate of five
// irregular quadrilaterals, and the same split into ten triangles;
// E = 1e6, nu = 0.25, t = 0.001.
namespace {
const std::vector<std::array<double, 3>> kPatchNodes = {{0, 0, 0},       {0.24, 0, 0},    {0.24, 0.12, 0},
                                                        {0, 0.12, 0},    {0.04, 0.02, 0}, {0.18, 0.03, 0},
                                                        {0.16, 0.08, 0}, {0.08, 0.08, 0}};
const std::vector<std::vector<int>> kPatchQuads = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}};

std::vector<std::vector<int>> patchTriangles() {
    std::vector<std::vector<int>> t;
    for (const auto& q : kPatchQuads) {
        t.push_back({q[0], q[1], q[2]});
        t.push_back({q[0], q[2], q[3]});
    }
    return t;
}

// Solves the patch with the field prescribed on the four outer nodes and
// checks every stress point of every element against `expected` (lower
// surface, upper surface; output order 11, 22, 33, 12, 13, 23).
void runPatch(const std::vector<std::vector<int>>& elements, const Field& field, const double lower[6],
              const double upper[6], double tol) {
    Model m = shellModel(kPatchNodes, elements, isotropic(1e6f, 0.25f), 0.001f);
    ASSERT_EQ(m.prepare(), ERR_NONE);
    std::map<int, double> prescribed;
    for (int node = 0; node < 4; ++node) {
        const auto v = field(&m.xyz[3 * node]);
        for (int d = 0; d < 6; ++d) prescribed[6 * node + d] = v[d];
    }
    const auto u = m.solvePatch(prescribed);
    for (int node = 4; node < 8; ++node) {
        const auto v = field(&m.xyz[3 * node]);
        for (int d = 0; d < 6; ++d) EXPECT_NEAR(u[6 * node + d], v[d], 1e-10) << "node " << node << " dof " << d;
    }
    for (const auto& e : m.elements) {
        const auto ue = m.gather(*e, u);
        std::vector<float> s(static_cast<std::size_t>(6 * e->getNumStressPoints()));
        for (bool atNodes : {false, true}) {
            ASSERT_TRUE(e->computeStresses(ue.data(), atNodes, s.data()));
            for (int p = 0; p < e->getNumStressPoints(); ++p)
                for (int c = 0; c < 6; ++c)
                    EXPECT_NEAR(s[6 * p + c], (p % 2 == 0 ? lower : upper)[c], tol) << "point " << p << " comp " << c;
        }
    }
}

// u = 1e-3 (x + y/2), v = 1e-3 (y + x/2): strains 1e-3, 1e-3, 1e-3, so
// sx = sy = E/(1-nu^2) (1 + nu) 1e-3 = 1333.33 and txy = G 1e-3 = 400.
std::array<double, 6> membraneField(const float* p) {
    return {1e-3 * (p[0] + p[1] / 2), 1e-3 * (p[1] + p[0] / 2), 0, 0, 0, 0};
}
// w = 1e-3 (1 + x + y + x^2 + xy + y^2)/2, thx = dw/dy, thy = -dw/dx: constant
// curvatures; the upper surface (z = +t/2) carries s = -E/(1-nu^2)(1 + nu) 1e-3 t/2
// = -0.6667 and t = -G 1e-3 t/2 = -0.2, the lower one the opposite.
std::array<double, 6> bendingField(const float* p) {
    const double x = p[0], y = p[1];
    return {0, 0, 1e-3 * (1 + x + y + x * x + x * y + y * y) / 2, 1e-3 * (1 + x + 2 * y) / 2, -1e-3 * (1 + 2 * x + y) / 2, 0};
}
}  // namespace

TEST(ShellPatchTest, MembraneQuadrilateralsAndTriangles) {
    const double s = 1e6 / (1 - 0.0625) * 1.25e-3;
    const double expected[6] = {s, s, 0, 400, 0, 0};
    runPatch(kPatchQuads, membraneField, expected, expected, 2e-3);
    runPatch(patchTriangles(), membraneField, expected, expected, 2e-3);
}

TEST(ShellPatchTest, BendingQuadrilateralsAndTriangles) {
    const double s = 1e6 / (1 - 0.0625) * 1.25e-3 * 0.0005;
    const double upper[6] = {-s, -s, 0, -0.2, 0, 0};
    const double lower[6] = {s, s, 0, 0.2, 0, 0};
    runPatch(kPatchQuads, bendingField, lower, upper, 2e-6);
    runPatch(patchTriangles(), bendingField, lower, upper, 2e-6);
}

// One rectangle L x h in in-plane pure bending: u = k x y, v = -k/2 (x^2 + nu y^2)
// gives sx = E k y and nothing else (plane stress). With the incompatible modes
// the element is exact: with the nodal u, v of this field (drilling rotations
// free, out-of-plane DOFs held) K u equals the consistent end loads
// +-t E k h^2/12 per corner, and the Gauss-point membrane stress is E k y. The
// plain bilinear membrane would be too stiff by a factor of about
// 1 + (L/h)^2/(2(1+nu)) here (shear locking), so the test also guards the modes.
TEST(ShellElements, RectangleInInPlanePureBendingIsExact) {
    for (double L : {1.0, 4.0}) {
        const double h = 1.0, k = 1e-3, t = 0.1;
        const float E = 1000.0f, nu = 0.25f;
        Model m = shellModel({{0, -h / 2, 0}, {L, -h / 2, 0}, {L, h / 2, 0}, {0, h / 2, 0}}, {{0, 1, 2, 3}},
                             isotropic(E, nu), static_cast<float>(t));
        ASSERT_EQ(m.prepare(), ERR_NONE);
        const Elem& e = *m.elements[0];
        const double n = nu;
        std::map<int, double> prescribed;
        for (int a = 0; a < 4; ++a) {
            const double x = m.xyz[3 * a], y = m.xyz[3 * a + 1];
            prescribed[6 * a] = k * x * y;
            prescribed[6 * a + 1] = -k / 2 * (x * x + n * y * y);
            for (int d = 2; d < 5; ++d) prescribed[6 * a + d] = 0.0;
        }
        const auto u = m.solvePatch(prescribed);
        DenseMatrix K;
        e.computeStiffnessMatrix(K);
        const auto f = multiply(K, u);
        const double corner = t * E * k * h * h / 12.0;
        const double fx[4] = {corner, -corner, corner, -corner};  // x = 0: -sign(y); x = L: +sign(y)
        for (int a = 0; a < 4; ++a) {
            EXPECT_NEAR(f[6 * a], fx[a], 1e-6 * corner) << "L " << L << " node " << a;
            EXPECT_NEAR(f[6 * a + 1], 0.0, 1e-6 * corner) << "L " << L << " node " << a;
            EXPECT_NEAR(f[6 * a + 5], 0.0, 1e-6 * corner) << "L " << L << " node " << a;
        }
        std::vector<float> s(48);
        ASSERT_TRUE(e.computeStresses(u.data(), false, s.data()));
        for (int j = 0; j < 4; ++j) {
            const double y = quadShellGaussTable[j].eta * h / 2;
            for (int side = 0; side < 2; ++side) {
                const float* p = &s[6 * (2 * j + side)];
                EXPECT_NEAR(p[0], E * k * y, 1e-6);
                EXPECT_NEAR(p[1], 0.0, 1e-7);
                EXPECT_NEAR(p[3], 0.0, 1e-7);
            }
        }
    }
}

// Two rectangles side by side in the same in-plane pure bending: the drilling
// penalty must not couple them. Each element's bilinear rotation at their
// common node differs from the other's by k L / 2 (times 2 here), so a
// penalty on the bilinear rotation alone made a mesh too stiff in in-plane
// bending (the MacNeal-Harder straight cantilever came out at 0.894 of its
// reference); on the rotation of the full field, incompatible modes included,
// the field costs no drilling energy: the inner nodes carry no force, the ends
// the consistent loads.
TEST(ShellElements, TwoRectanglesInInPlanePureBendingAreExact) {
    const double L = 2.0, h = 0.5, k = 1e-3, t = 0.1;
    const float E = 1000.0f, nu = 0.25f;
    Model m = shellModel({{0, -h / 2, 0}, {L, -h / 2, 0}, {2 * L, -h / 2, 0}, {2 * L, h / 2, 0}, {L, h / 2, 0},
                          {0, h / 2, 0}},
                         {{0, 1, 4, 5}, {1, 2, 3, 4}}, isotropic(E, nu), static_cast<float>(t));
    ASSERT_EQ(m.prepare(), ERR_NONE);
    std::map<int, double> prescribed;
    for (int a = 0; a < 6; ++a) {
        const double x = m.xyz[3 * a], y = m.xyz[3 * a + 1];
        prescribed[6 * a] = k * x * y;
        prescribed[6 * a + 1] = -k / 2 * (x * x + nu * y * y);
        for (int d = 2; d < 5; ++d) prescribed[6 * a + d] = 0.0;
    }
    const auto u = m.solvePatch(prescribed);
    const auto f = multiply(m.stiffness(), u);
    const double corner = t * E * k * h * h / 12.0;
    const double fx[6] = {corner, 0.0, -corner, corner, 0.0, -corner};
    for (int a = 0; a < 6; ++a) {
        EXPECT_NEAR(f[6 * a], fx[a], 1e-6 * corner) << "node " << a;
        EXPECT_NEAR(f[6 * a + 1], 0.0, 1e-6 * corner) << "node " << a;
        // The field turns by (dv/dx - du/dy) / 2 = -k x.
        EXPECT_NEAR(u[6 * a + 5], -k * m.xyz[3 * a], 1e-9) << "the drilling rotation follows the field, node " << a;
    }
}

// ---- Output axes ------------------------------------------------------------------------

// A plate in the YZ plane (normal along X) reports axis 1 along global Z; a
// uniform membrane state s_zz = E' e1, s_yy = E' e2 shows up as 11 = s_zz.
// Tilted by 0.2 degree the projection of X is used instead.
TEST(ShellElements, OutputAxesFollowGlobalXOrZ) {
    const double e1 = 1e-3, e2 = -4e-4;
    const Field field = [&](const float* p) { return std::array<double, 6>{0, e2 * p[1], e1 * p[2], 0, 0, 0}; };
    const float E = 1000.0f, nu = 0.0f;
    Model m = shellModel({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{0, 1, 2, 3}}, isotropic(E, nu), 0.01f);
    ASSERT_EQ(m.prepare(), ERR_NONE);
    const auto u = elementDisplacements(*m.elements[0], field);
    std::vector<float> s(48);
    ASSERT_TRUE(m.elements[0]->computeStresses(u.data(), true, s.data()));
    for (int p = 0; p < 8; ++p) {
        EXPECT_NEAR(s[6 * p], E * e1, 1e-5);      // along Z
        EXPECT_NEAR(s[6 * p + 1], E * e2, 1e-5);  // along axis 2 = X x Z = -Y
        EXPECT_NEAR(s[6 * p + 3], 0.0, 1e-6);
    }
    // Tilted 0.2 degree about Z: the normal is 0.2 degree off X, beyond the
    // 0.1 degree band, so axis 1 is X projected on the plane (along -Y-ish).
    const double a = 0.2 * M_PI / 180.0;
    Model t = shellModel({{0, 0, 0}, {-std::sin(a), std::cos(a), 0}, {-std::sin(a), std::cos(a), 1}, {0, 0, 1}},
                         {{0, 1, 2, 3}}, isotropic(E, nu), 0.01f);
    ASSERT_EQ(t.prepare(), ERR_NONE);
    const auto ut = elementDisplacements(*t.elements[0], field);
    ASSERT_TRUE(t.elements[0]->computeStresses(ut.data(), true, s.data()));
    EXPECT_NEAR(s[0], E * e2, 1e-3);  // now 11 runs along the in-plane direction
    EXPECT_NEAR(s[1], E * e1, 1e-3);
}

// ---- Shapes that are refused -------------------------------------------------------------

TEST(ShellElements, DegenerateAndDistortedShapesAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> X;
        ZELTO_ERROR code;
    };
    const Case cases[] = {
        {"collinear triangle", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, ERR_ELEMENT_ZERO_LENGTH},
        {"triangle with coincident nodes 0, 1", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, ERR_ELEMENT_ZERO_LENGTH},
        {"concave quadrilateral", {{0, 0, 0}, {2, 0, 0}, {0.6, 0.6, 0}, {0, 2, 0}}, ERR_ELEMENT_ZERO_AREA},
        {"bow-tie quadrilateral", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, ERR_ELEMENT_ZERO_AREA},
        {"quadrilateral with a straight angle", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, ERR_ELEMENT_ZERO_AREA},
        {"quadrilateral on a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, ERR_ELEMENT_ZERO_AREA},
        {"quadrilateral with nodes 0, 1 coincident", {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, ERR_ELEMENT_ZERO_LENGTH},
    };
    for (const Case& c : cases) {
        Model m = shellModel(c.X, {allNodes(c.X.size())}, kAluminium, 0.1f);
        EXPECT_EQ(m.prepare(), c.code) << c.name;
        EXPECT_EQ(m.elements[0]->status, c.code) << c.name;
    }
}

// An orthotropic shell whose material axis 1 (global X without an
// orientation) is normal to it is refused; 0.2 degree off passes.
TEST(ShellElements, MaterialAxisNormalToTheShell) {
    const MaterialRecord ortho = orthotropic(140000, 9000, 9500, 0.3f, 0.28f, 0.45f, 4600, 4700, 3100);
    Model normal = shellModel({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{0, 1, 2, 3}}, ortho, 0.01f);
    EXPECT_EQ(normal.prepare(), ERR_MATERIAL_AXIS_NORMAL_TO_SHELL);
    const double a = 0.2 * M_PI / 180.0;
    Model off = shellModel({{0, 0, 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}}, {{0, 1, 2}}, ortho, 0.01f);
    EXPECT_EQ(off.prepare(), ERR_NONE);
    // With the material axis in the plane and a material angle of 90 degrees,
    // the plate's x direction takes the transverse modulus: an x stretch of
    // 1e-3 with free lateral contraction needs E2 e t per unit width.
    Model turned = shellModel({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, ortho, 1.0f);
    turned.elements[0]->materialAngle = 90.0f;
    ASSERT_EQ(turned.prepare(), ERR_NONE);
    const double* Q = turned.elements[0]->materialMatrix;
    const double S11 = (Q[4] * Q[8] - Q[5] * Q[7]) / (Q[0] * (Q[4] * Q[8] - Q[5] * Q[7]) - Q[1] * (Q[3] * Q[8] - Q[5] * Q[6]) +
                                                      Q[2] * (Q[3] * Q[7] - Q[4] * Q[6]));
    EXPECT_NEAR(1.0 / S11, 9000.0, 1e-6);
    EXPECT_NEAR(turned.elements[0]->membraneModulus, 0.5 * (9000.0 + 140000.0), 1e-6);
}

// ---- Geometric stiffness --------------------------------------------------------------------

// A plate in the xy-plane under a uniform membrane force Nx = t E e: the
// initial-stress energy of a small rigid rotation theta is Nx A theta^2 about
// y and about z (the x-gradients of w and v are theta), and 0 about x; rigid
// translations give none.
TEST(ShellElements, GeometricStiffnessOfAUniformMembraneForce) {
    const float E = 1000.0f, t = 0.1f;
    const double eps = 1e-3;
    for (const auto& X : {kTriangle, kQuad}) {
        Model m = shellModel(X, {allNodes(X.size())}, isotropic(E, 0.0f), t);
        ASSERT_EQ(m.prepare(), ERR_NONE);
        const Elem& e = *m.elements[0];
        const auto u = elementDisplacements(e, [&](const float* p) { return std::array<double, 6>{eps * p[0], 0, 0, 0, 0, 0}; });
        DenseMatrix KG;
        e.computeGeometricStiffnessMatrix(KG, u.data());
        EXPECT_TRUE(allFinite(KG));
        EXPECT_LT(asymmetry(KG), 1e-14 * maxAbs(KG));
        const double A = X.size() == 3 ? 0.5 * (1.2 * 0.9 - 0.3 * 0.1)
                                       : 0.5 * std::fabs((1.1 * 0.8 - 1.3 * 0.1) + (1.3 * 1.0 + 0.1 * 0.8) + (0 - 0));
        const double Nx = t * E * eps;
        for (int k = 0; k < 3; ++k)
            for (double v : multiply(KG, elementDisplacements(e, rigidMode(k)))) EXPECT_NEAR(v, 0.0, 1e-15);
        const auto rx = elementDisplacements(e, rigidMode(3));
        const auto ry = elementDisplacements(e, rigidMode(4));
        const auto rz = elementDisplacements(e, rigidMode(5));
        EXPECT_NEAR(dot(rx, multiply(KG, rx)), 0.0, 1e-12);
        EXPECT_NEAR(dot(ry, multiply(KG, ry)), Nx * A, 1e-7 * Nx * A);
        EXPECT_NEAR(dot(rz, multiply(KG, rz)), Nx * A, 1e-7 * Nx * A);
    }
}

// A simply supported square plate (side a, nu = 0.3) under a uniform pressure q
// through the face loads: the centre deflection is 0.00406 q a^4/D with
// D = E t^3/(12(1 - nu^2)) (Timoshenko and Woinowsky-Krieger, Theory of Plates
// and Shells, table 8). 8 x 8 quadrilaterals (within 0.5 %) and the same grid
// in triangles (within 2 %).
TEST(ShellElements, SimplySupportedSquarePlateUnderPressure) {
    const int n = 8;
    const double a = 1.0, t = 0.01, q = 1.0;
    const float E = 1e6f, nu = 0.3f;
    const double D = E * t * t * t / (12 * (1 - static_cast<double>(nu) * nu));
    for (bool triangles : {false, true}) {
        std::vector<std::array<double, 3>> X;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) X.push_back({a * i / n, a * j / n, 0});
        std::vector<std::vector<int>> elements;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int c[4] = {j * (n + 1) + i, j * (n + 1) + i + 1, (j + 1) * (n + 1) + i + 1, (j + 1) * (n + 1) + i};
                if (!triangles) {
                    elements.push_back({c[0], c[1], c[2], c[3]});
                } else if ((i + j) % 2 == 0) {  // alternating diagonals: a mesh symmetric about the centre
                    elements.push_back({c[0], c[1], c[2]});
                    elements.push_back({c[0], c[2], c[3]});
                } else {
                    elements.push_back({c[0], c[1], c[3]});
                    elements.push_back({c[1], c[2], c[3]});
                }
            }
        Model m = shellModel(X, elements, isotropic(E, nu), static_cast<float>(t));
        ASSERT_EQ(m.prepare(), ERR_NONE);
        const int ndof = 6 * m.numNodes();
        std::vector<double> f(static_cast<std::size_t>(ndof), 0.0);
        for (const auto& e : m.elements) {
            float F[4][3];
            int fn[4];
            ASSERT_EQ(e->getFacePressureLoads(0, static_cast<float>(q), F, 0), ERR_NONE);
            ASSERT_EQ(e->getFaceNodes(0, fn), ERR_NONE);
            for (int k = 0; k < e->getNumFaceNodes(0); ++k)
                for (int d = 0; d < 3; ++d) f[6 * fn[k] + d] += F[k][d];
        }
        // Edges: w = 0 (rotations free); in-plane motion held.
        std::vector<int> free;
        for (int node = 0; node < m.numNodes(); ++node) {
            const int i = node % (n + 1), j = node / (n + 1);
            const bool edge = i == 0 || j == 0 || i == n || j == n;
            for (int d = 0; d < 6; ++d) {
                if (!(edge && d <= 2)) free.push_back(6 * node + d);
            }
        }
        const DenseMatrix K = m.stiffness();
        const int nf = static_cast<int>(free.size());
        std::vector<double> A(static_cast<std::size_t>(nf) * nf), b(static_cast<std::size_t>(nf));
        for (int r = 0; r < nf; ++r) {
            b[r] = f[free[r]];
            for (int c = 0; c < nf; ++c) A[static_cast<std::size_t>(r) * nf + c] = K[free[r]][free[c]];
        }
        std::vector<lapack_int> ipiv(static_cast<std::size_t>(nf));
        ASSERT_EQ(LAPACKE_dgesv(LAPACK_ROW_MAJOR, nf, 1, A.data(), nf, ipiv.data(), b.data(), 1), 0);
        const int centre = (n / 2) * (n + 1) + n / 2;
        double wc = 0.0;
        for (int r = 0; r < nf; ++r) {
            if (free[r] == 6 * centre + 2) wc = b[r];
        }
        const double expected = -0.00406 * q * a * a * a * a / D;  // the pressure pushes against +z
        EXPECT_NEAR(wc, expected, (triangles ? 0.02 : 0.005) * std::fabs(expected)) << (triangles ? "triangles" : "quadrilaterals");
    }
}
