// Tetrahedron, hexahedron and wedge: rigid-body modes and rank, mass, uniform
// strain, pure bending, the 7-hexahedron patch test (also split into
// tetrahedra) and a wedge patch, faces, distorted shapes and the
// initial-stress stiffness.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "ElementTestSupport.h"
#include "elements/ElemHexa.h"
#include "elements/ElemTetra.h"
#include "elements/ElemWedge.h"

using namespace ZELTO;
using namespace ZELTO::test;

namespace {

enum class Kind { Tetra, Hexa, Wedge };

std::unique_ptr<Elem> makeSolid(Kind kind, const int* nodes) {
    switch (kind) {
        case Kind::Tetra: return std::make_unique<ElemTetra>(0, nodes);
        case Kind::Hexa: return std::make_unique<ElemHexa>(0, nodes);
        default: return std::make_unique<ElemWedge>(0, nodes);
    }
}

// One element of `kind` over the given corner coordinates.
Model single(Kind kind, const std::vector<std::array<double, 3>>& X, MaterialRecord material) {
    Model m;
    std::vector<int> nodes;
    for (const auto& x : X) nodes.push_back(m.addNode(x[0], x[1], x[2]));
    m.material = material;
    m.property = std::make_unique<PropertySolid>(0);
    m.elements.push_back(makeSolid(kind, nodes.data()));
    return m;
}

const std::vector<std::array<double, 3>> kUnitTetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<std::array<double, 3>> kUnitCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const std::vector<std::array<double, 3>> kUnitWedge = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                                       {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
// A parallelepiped: edges a = (2, 0, 0), b = (0.5, 1.5, 0), c = (0.3, 0.2, 1.2);
// volume a . (b x c) = 3.6.
std::vector<std::array<double, 3>> parallelepiped() {
    const double a[3] = {2, 0, 0}, b[3] = {0.5, 1.5, 0}, c[3] = {0.3, 0.2, 1.2};
    const int f[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    std::vector<std::array<double, 3>> X;
    for (const auto& k : f) X.push_back({k[0] * a[0] + k[1] * b[0] + k[2] * c[0], k[0] * a[1] + k[1] * b[1] + k[2] * c[1],
                                         k[0] * a[2] + k[1] * b[2] + k[2] * c[2]});
    return X;
}
// A general distorted (non-affine) hexahedron.
const std::vector<std::array<double, 3>> kDistortedHexa = {{0, 0, 0},       {2.1, 0.2, -0.1}, {2.4, 1.8, 0.3},
                                                           {-0.2, 1.5, 0.1}, {0.1, -0.1, 1.4}, {1.9, 0.1, 1.2},
                                                           {2.2, 2.0, 1.6},  {0.2, 1.7, 1.1}};
const std::vector<std::array<double, 3>> kDistortedWedge = {{0, 0, 0},   {1.3, 0.1, 0.2}, {0.2, 1.1, -0.1},
                                                            {0.1, 0, 1.1}, {1.2, 0.2, 1.3}, {0.3, 1.2, 0.9}};

struct SolidCase {
    const char* name;
    Kind kind;
    std::vector<std::array<double, 3>> X;
    double volume;  // closed form, 0 when not known
};

std::vector<SolidCase> solidCases() {
    return {{"unit tetrahedron", Kind::Tetra, kUnitTetra, 1.0 / 6.0},
            {"skew tetrahedron", Kind::Tetra, {{0.1, 0, 0}, {2, 0.3, 0}, {0.4, 1.5, 0.2}, {0.3, 0.2, 1.7}}, 0},
            {"unit cube", Kind::Hexa, kUnitCube, 1.0},
            {"parallelepiped", Kind::Hexa, parallelepiped(), 3.6},
            {"distorted hexahedron", Kind::Hexa, kDistortedHexa, 0},
            {"unit wedge", Kind::Wedge, kUnitWedge, 0.5},
            {"distorted wedge", Kind::Wedge, kDistortedWedge, 0}};
}

const MaterialRecord kSteel = isotropic(210000.0f, 0.3f, 7.85e-9f);

}  // namespace

TEST(SolidElements, RigidBodyModesRankAndZeroStress) {
    for (const SolidCase& c : solidCases()) {
        for (const MaterialRecord& mat : {kSteel, orthotropic(140000, 9000, 9500, 0.3f, 0.28f, 0.45f, 4600, 4700, 3100)}) {
            Model m = single(c.kind, c.X, mat);
            const double axes[9] = {0.6, 0.8, 0, -0.8, 0.6, 0, 0, 0, 1};
            m.elements[0]->orientationAxes = axes;
            ASSERT_EQ(m.prepare(), ERR_NONE) << c.name;
            const Elem& e = *m.elements[0];
            DenseMatrix K;
            e.computeStiffnessMatrix(K);
            ASSERT_EQ(K.rows, e.numDofs);
            EXPECT_TRUE(allFinite(K));
            EXPECT_LT(asymmetry(K), 1e-12 * maxAbs(K)) << c.name;
            EXPECT_EQ(rank(K), e.numDofs - 6) << c.name;
            for (int k = 0; k < 6; ++k) {
                const auto u = elementDisplacements(e, rigidMode(k));
                const auto f = multiply(K, u);
                for (double v : f) EXPECT_NEAR(v, 0.0, 1e-10 * maxAbs(K)) << c.name << " mode " << k;
                std::vector<float> s(static_cast<std::size_t>(6 * e.getNumStressPoints()));
                for (bool atNodes : {false, true}) {
                    ASSERT_TRUE(e.computeStresses(u.data(), atNodes, s.data()));
                    for (float v : s) EXPECT_NEAR(v, 0.0f, 1e-9f * static_cast<float>(maxAbs(K))) << c.name;
                }
                EXPECT_NEAR(e.getMaxVonMisesStress(u.data()), 0.0f, 1e-9f * static_cast<float>(maxAbs(K)));
            }
        }
    }
}

// u^T M u = rho V for a unit rigid translation in each direction; V by closed
// form where known.
TEST(SolidElements, MassSumsToDensityTimesVolume) {
    const float rho = 7.85e-9f;
    for (const SolidCase& c : solidCases()) {
        if (c.volume == 0.0) continue;
        Model m = single(c.kind, c.X, kSteel);
        ASSERT_EQ(m.prepare(), ERR_NONE);
        DenseMatrix M;
        m.elements[0]->computeMassMatrix(M);
        EXPECT_LT(asymmetry(M), 1e-30);
        for (int d = 0; d < 3; ++d) {
            const auto u = elementDisplacements(*m.elements[0], rigidMode(d));
            // float coordinates and the single-precision sixth of the tetrahedron: 1e-7
            EXPECT_NEAR(dot(u, multiply(M, u)), rho * c.volume, 1e-6 * rho * c.volume) << c.name;
        }
    }
    // Unit cube: the consistent corner term is rho * (integral of (1-x)^2)^3 = rho/27.
    Model cube = single(Kind::Hexa, kUnitCube, kSteel);
    ASSERT_EQ(cube.prepare(), ERR_NONE);
    DenseMatrix M;
    cube.elements[0]->computeMassMatrix(M);
    EXPECT_NEAR(M[0][0], rho / 27.0, 1e-15 * rho);
    EXPECT_EQ(M[0][1], 0.0);
    for (double d : static_cast<const ElemHexa&>(*cube.elements[0]).detJ) EXPECT_DOUBLE_EQ(d, 0.125);
    // Tetrahedron: lumped, rho V / 4 on the diagonal.
    Model tet = single(Kind::Tetra, kUnitTetra, kSteel);
    ASSERT_EQ(tet.prepare(), ERR_NONE);
    tet.elements[0]->computeMassMatrix(M);
    EXPECT_NEAR(M[5][5], rho / 24.0, 1e-7 * rho / 24.0);
    EXPECT_EQ(M[0][3], 0.0);
    // Wedge: the collapsed brick's determinants are (1 - eta)/16 at the points.
    Model wedge = single(Kind::Wedge, kUnitWedge, kSteel);
    ASSERT_EQ(wedge.prepare(), ERR_NONE);
    const auto& w = static_cast<const ElemWedge&>(*wedge.elements[0]);
    for (int p = 0; p < 8; ++p) EXPECT_NEAR(w.detJ[p], (1 - wedgeGaussTable[p].eta) / 16.0, 1e-16);
}

// Tetrahedron with E = 1, nu = 0: K[0][0] = V (b_x^2 + (b_y^2 + b_z^2)/2) = (1/6)(1 + 1/2 + 1/2) = 1/3.
TEST(SolidElements, UnitTetrahedronCornerStiffness) {
    Model m = single(Kind::Tetra, kUnitTetra, isotropic(1.0f, 0.0f));
    ASSERT_EQ(m.prepare(), ERR_NONE);
    const auto& t = static_cast<const ElemTetra&>(*m.elements[0]);
    const double expected[12] = {-1, -1, -1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(t.shapeGradients[i], expected[i], 1e-7);
    DenseMatrix K;
    t.computeStiffnessMatrix(K);
    EXPECT_NEAR(K[0][0], 1.0 / 3.0, 1e-7);
}

// A uniform strain state: every stress point holds the Hooke's-law stress
// sigma = lambda tr(eps) I + 2 mu eps, whether extrapolated or not.
TEST(SolidElements, UniformStrainGivesTheSameStressEverywhere) {
    const double E = 210000.0, nu = static_cast<double>(0.3f);
    const double lambda = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = static_cast<double>(kSteel.G);
    const double ex = 1e-3, ey = -2e-4, ez = 5e-4, gxy = 3e-4, gyz = -1e-4, gxz = 2e-4;
    const Field field = [&](const float* x) {
        return std::array<double, 6>{ex * x[0] + gxy * x[1] + gxz * x[2], ey * x[1] + gyz * x[2], ez * x[2], 0, 0, 0};
    };
    const double tr = ex + ey + ez;
    const double expected[6] = {lambda * tr + 2 * mu * ex, lambda * tr + 2 * mu * ey, lambda * tr + 2 * mu * ez,
                                mu * gxy, mu * gxz, mu * gyz};  // output order 11, 22, 33, 12, 13, 23
    for (const SolidCase& c : solidCases()) {
        Model m = single(c.kind, c.X, kSteel);
        ASSERT_EQ(m.prepare(), ERR_NONE);
        const Elem& e = *m.elements[0];
        const auto u = elementDisplacements(e, field);
        std::vector<float> s(static_cast<std::size_t>(6 * e.getNumStressPoints()));
        for (bool atNodes : {false, true}) {
            ASSERT_TRUE(e.computeStresses(u.data(), atNodes, s.data()));
            for (int p = 0; p < e.getNumStressPoints(); ++p)
                for (int k = 0; k < 6; ++k)
                    EXPECT_NEAR(s[6 * p + k], expected[k], 1e-5 * 300) << c.name << " point " << p << " comp " << k;
        }
    }
}

// A box in pure bending about y (beam axis x, height along z): the exact field
// u = k x z, v = -nu k y z, w = -k/2 (x^2 + nu (z^2 - y^2)) has sigma_x = E k z
// and no other stress. The incompatible modes represent it exactly: the
// Gauss-point stresses are exact and K u equals the consistent end loads
// f_x = +-E k b h^2 / 24 per corner (linear stress over a bilinear face).
TEST(SolidElements, HexahedronInPureBendingIsExact) {
    const double L = 4.0, b = 1.0, h = 2.0, k = 1e-3;
    const float E = 1000.0f, nu = 0.25f;
    std::vector<std::array<double, 3>> X;
    for (double z : {-h / 2, h / 2})
        for (auto [x, y] : {std::pair{0.0, -b / 2}, {L, -b / 2}, {L, b / 2}, {0.0, b / 2}}) X.push_back({x, y, z});
    Model m = single(Kind::Hexa, X, isotropic(E, nu));
    ASSERT_EQ(m.prepare(), ERR_NONE);
    const Elem& e = *m.elements[0];
    const double n = nu;
    const auto u = elementDisplacements(e, [&](const float* p) {
        const double x = p[0], y = p[1], z = p[2];
        return std::array<double, 6>{k * x * z, -n * k * y * z, -k / 2 * (x * x + n * (z * z - y * y)), 0, 0, 0};
    });
    std::vector<float> s(48);
    ASSERT_TRUE(e.computeStresses(u.data(), false, s.data()));
    for (int a = 0; a < 8; ++a) {
        const int gp = a < 4 ? a + 4 : a - 4;  // the Gauss point in node a's octant
        const double z = hexaGaussTable[gp].zeta * h / 2;
        EXPECT_NEAR(s[6 * a], E * k * z, 1e-6) << a;  // float output
        for (int c = 1; c < 6; ++c) EXPECT_NEAR(s[6 * a + c], 0.0, 1e-9) << a << " " << c;
    }
    DenseMatrix K;
    e.computeStiffnessMatrix(K);
    const auto f = multiply(K, u);
    const double corner = E * k * b * h * h / 24.0;
    for (int a = 0; a < 8; ++a) {
        const double x = X[a][0], z = X[a][2];
        const double expectedFx = (x == 0.0 ? -1.0 : 1.0) * (z > 0 ? 1.0 : -1.0) * corner;
        EXPECT_NEAR(f[3 * a], expectedFx, 1e-9) << a;
        EXPECT_NEAR(f[3 * a + 1], 0.0, 1e-9) << a;
        EXPECT_NEAR(f[3 * a + 2], 0.0, 1e-9) << a;
    }
}

// ---- Patch tests -------------------------------------------------------------------------

namespace {
// The unit-cube patch of seven irregular hexahedra (MacNeal and Harder, 1985):
// one inner hexahedron and six joining its faces to the cube's faces.
const double kInner[8][3] = {{0.249, 0.342, 0.192}, {0.826, 0.288, 0.288}, {0.850, 0.649, 0.263},
                             {0.273, 0.750, 0.230}, {0.320, 0.186, 0.643}, {0.677, 0.305, 0.683},
                             {0.788, 0.693, 0.644}, {0.165, 0.745, 0.702}};
const int kCubeFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {0, 4, 7, 3}};

std::vector<std::array<int, 8>> patchHexas() {
    std::vector<std::array<int, 8>> hexas;
    hexas.push_back({8, 9, 10, 11, 12, 13, 14, 15});
    for (const auto& f : kCubeFaces)  // outer face reversed (normal inwards), then the inner face
        hexas.push_back({f[0], f[3], f[2], f[1], f[0] + 8, f[3] + 8, f[2] + 8, f[1] + 8});
    return hexas;
}

// E = 1e6, nu = 0.25 and u = 1e-3 (2x + y + z)/2, v = 1e-3 (x + 2y + z)/2,
// w = 1e-3 (x + y + 2z)/2: all strains 1e-3, sigma = 2000 normal and 400 shear.
std::array<double, 6> patchField(const float* p) {
    const double x = p[0], y = p[1], z = p[2];
    return {1e-3 * (2 * x + y + z) / 2, 1e-3 * (x + 2 * y + z) / 2, 1e-3 * (x + y + 2 * z) / 2, 0, 0, 0};
}

void checkPatch(const Model& m, const std::vector<int>& boundary) {
    std::map<int, double> prescribed;
    for (int node : boundary) {
        const auto v = patchField(&m.xyz[3 * node]);
        for (int d = 0; d < 3; ++d) prescribed[6 * node + d] = v[d];
    }
    const auto u = m.solvePatch(prescribed);
    // The interior nodes move as the linear field.
    for (int node = 0; node < m.numNodes(); ++node) {
        const auto v = patchField(&m.xyz[3 * node]);
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(u[6 * node + d], v[d], 1e-12) << node;
    }
    const double expected[6] = {2000, 2000, 2000, 400, 400, 400};
    for (const auto& e : m.elements) {
        const auto ue = m.gather(*e, u);
        std::vector<float> s(static_cast<std::size_t>(6 * e->getNumStressPoints()));
        for (bool atNodes : {false, true}) {
            ASSERT_TRUE(e->computeStresses(ue.data(), atNodes, s.data()));
            for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], expected[i % 6], 2e-3) << i;
        }
    }
}
}  // namespace

TEST(SolidPatchTest, SevenHexahedra) {
    Model m;
    for (const auto& x : kUnitCube) m.addNode(x[0], x[1], x[2]);
    for (const auto& x : kInner) m.addNode(x[0], x[1], x[2]);
    m.material = isotropic(1e6f, 0.25f);
    m.property = std::make_unique<PropertySolid>(0);
    for (const auto& h : patchHexas()) m.elements.push_back(std::make_unique<ElemHexa>(0, h.data()));
    ASSERT_EQ(m.prepare(), ERR_NONE);
    checkPatch(m, {0, 1, 2, 3, 4, 5, 6, 7});
}

// The same patch split into 24 tetrahedra per hexahedron (a node at every
// hexahedron's centre and at every face's centre, shared between neighbours).
TEST(SolidPatchTest, SevenHexahedraSplitIntoTetrahedra) {
    Model m;
    for (const auto& x : kUnitCube) m.addNode(x[0], x[1], x[2]);
    for (const auto& x : kInner) m.addNode(x[0], x[1], x[2]);
    m.material = isotropic(1e6f, 0.25f);
    m.property = std::make_unique<PropertySolid>(0);
    std::map<std::array<int, 4>, int> faceCentres;
    auto centre = [&](const std::vector<int>& ids) {
        double c[3] = {};
        for (int id : ids)
            for (int i = 0; i < 3; ++i) c[i] += m.xyz[3 * id + i] / ids.size();
        return m.addNode(c[0], c[1], c[2]);
    };
    for (const auto& h : patchHexas()) {
        const int hc = centre(std::vector<int>(h.begin(), h.end()));
        for (const auto& f : kCubeFaces) {
            const int q[4] = {h[f[0]], h[f[1]], h[f[2]], h[f[3]]};
            std::array<int, 4> key = {q[0], q[1], q[2], q[3]};
            std::sort(key.begin(), key.end());
            auto it = faceCentres.find(key);
            const int fc = it != faceCentres.end() ? it->second : (faceCentres[key] = centre({q[0], q[1], q[2], q[3]}));
            for (int a = 0; a < 4; ++a) {
                // Outward face node order: (q[a], q[a+1], fc) seen from outside,
                // so the inner centre lies behind it: tetra (q[a+1], q[a], fc, hc)
                // has hc on the side of (x1-x0) x (x2-x0).
                const int t[4] = {q[(a + 1) % 4], q[a], fc, hc};
                m.elements.push_back(std::make_unique<ElemTetra>(0, t));
            }
        }
    }
    ASSERT_EQ(m.prepare(), ERR_NONE);
    std::vector<int> boundary;  // every node on the cube's surface, face centres included
    for (int node = 0; node < m.numNodes(); ++node) {
        bool onSurface = false;
        for (int i = 0; i < 3; ++i) onSurface = onSurface || m.xyz[3 * node + i] == 0.0f || m.xyz[3 * node + i] == 1.0f;
        if (onSurface) boundary.push_back(node);
    }
    checkPatch(m, boundary);
}

// Wedges: an irregular triangulation of the unit square (four inner points)
// extruded through two layers whose middle surface is warped.
TEST(SolidPatchTest, LayeredWedges) {
    const double plane[8][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.2, 0.15}, {0.75, 0.2}, {0.7, 0.8}, {0.3, 0.65}};
    const int tris[10][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7},
                             {2, 7, 6}, {3, 0, 4}, {3, 4, 7}, {4, 5, 6}, {4, 6, 7}};
    Model m;
    for (int layer = 0; layer < 3; ++layer)
        for (int i = 0; i < 8; ++i) {
            const double z = layer == 1 ? 0.45 + 0.1 * std::sin(3.0 * i) : 0.5 * layer;
            m.addNode(plane[i][0], plane[i][1], z);
        }
    m.material = isotropic(1e6f, 0.25f);
    m.property = std::make_unique<PropertySolid>(0);
    for (int layer = 0; layer < 2; ++layer)
        for (const auto& t : tris) {
            const int w[6] = {8 * layer + t[0], 8 * layer + t[1], 8 * layer + t[2],
                              8 * (layer + 1) + t[0], 8 * (layer + 1) + t[1], 8 * (layer + 1) + t[2]};
            m.elements.push_back(std::make_unique<ElemWedge>(0, w));
        }
    ASSERT_EQ(m.prepare(), ERR_NONE);
    std::vector<int> boundary;
    for (int node = 0; node < 24; ++node) {
        if (node < 8 || node >= 16 || node % 8 < 4) boundary.push_back(node);
    }
    checkPatch(m, boundary);
}

// ---- Faces -------------------------------------------------------------------------------

// Outward unit normals and areas of every face of the unit reference elements
// (by inspection of the geometry), and the unit-pressure load: the face's
// nodes share -p A n equally.
TEST(SolidFaces, OutwardNormalsAreasAndUnitPressure) {
    const double r2 = std::sqrt(0.5), r3 = std::sqrt(1.0 / 3.0);
    struct Face {
        int face;
        double n[3];
        double area;
        int numNodes;
    };
    struct Case {
        Kind kind;
        std::vector<std::array<double, 3>> X;
        std::vector<Face> faces;
        int numFaces;
    };
    const Case cases[] = {
        {Kind::Tetra, kUnitTetra,
         {{0, {0, 0, -1}, 0.5, 3}, {1, {0, -1, 0}, 0.5, 3}, {2, {r3, r3, r3}, std::sqrt(3.0) / 2, 3}, {3, {-1, 0, 0}, 0.5, 3}},
         4},
        {Kind::Hexa, kUnitCube,
         {{0, {0, 0, -1}, 1, 4}, {1, {0, 0, 1}, 1, 4}, {2, {0, -1, 0}, 1, 4}, {3, {1, 0, 0}, 1, 4}, {4, {0, 1, 0}, 1, 4},
          {5, {-1, 0, 0}, 1, 4}},
         6},
        {Kind::Wedge, kUnitWedge,
         {{0, {0, 0, -1}, 0.5, 3}, {1, {0, 0, 1}, 0.5, 3}, {2, {0, -1, 0}, 1, 4}, {3, {r2, r2, 0}, std::sqrt(2.0), 4},
          {4, {-1, 0, 0}, 1, 4}},
         5},
    };
    for (const Case& c : cases) {
        Model m = single(c.kind, c.X, kSteel);
        ASSERT_EQ(m.prepare(), ERR_NONE);
        Elem& e = *m.elements[0];
        for (const Face& f : c.faces) {
            float n[3], area;
            ASSERT_EQ(e.getFaceGeometry(f.face, n, &area), ERR_NONE);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], f.n[i], 1e-7) << f.face;
            EXPECT_NEAR(area, f.area, 1e-6) << f.face;
            EXPECT_EQ(e.getNumFaceNodes(f.face), f.numNodes);
            int fn[4] = {-2, -2, -2, -2};
            ASSERT_EQ(e.getFaceNodes(f.face, fn), ERR_NONE);
            if (f.numNodes == 3) {
                EXPECT_EQ(fn[3], -1);
            }
            for (int distribution : {0, 1}) {
                float F[4][3];
                ASSERT_EQ(e.getFacePressureLoads(f.face, 1.0f, F, distribution), ERR_NONE);
                double total[3] = {};
                for (int a = 0; a < f.numNodes; ++a)
                    for (int i = 0; i < 3; ++i) total[i] += F[a][i];
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(total[i], -f.area * f.n[i], 1e-6) << f.face;
                // Every face here is a parallelogram or triangle: equal shares.
                for (int a = 0; a < f.numNodes; ++a)
                    for (int i = 0; i < 3; ++i) EXPECT_NEAR(F[a][i], -f.area * f.n[i] / f.numNodes, 1e-6);
            }
        }
        int fn[4];
        float n[3], area, F[4][3];
        for (int bad : {-1, c.numFaces}) {
            EXPECT_EQ(e.getFaceNodes(bad, fn), ERR_ELEMENT_FACE_DOES_NOT_EXIST);
            EXPECT_EQ(e.getFaceGeometry(bad, n, &area), ERR_ELEMENT_FACE_DOES_NOT_EXIST);
            EXPECT_EQ(e.getFacePressureLoads(bad, 1.0f, F, 0), ERR_ELEMENT_FACE_DOES_NOT_EXIST);
        }
    }
}

// ---- Distorted shapes -------------------------------------------------------------------------

TEST(SolidElements, InvertedFlatAndTwistedShapesAreRefused) {
    auto swapped = [](std::vector<std::array<double, 3>> X, int a, int b) {
        std::swap(X[a], X[b]);
        return X;
    };
    auto topBottom = [](std::vector<std::array<double, 3>> X) {
        const std::size_t h = X.size() / 2;
        for (std::size_t i = 0; i < h; ++i) std::swap(X[i], X[i + h]);
        return X;
    };
    auto cube = kUnitCube;
    // A re-entrant brick: node 6 pulled through the element past node 0.
    auto reentrant = kUnitCube;
    reentrant[6] = {-0.2, -0.2, -0.2};
    auto flat = kUnitCube;
    for (auto& x : flat) x[2] = 0.0;
    // Twisted: the top face turned by 180 degrees (a bow-tie through the body).
    auto twisted = kUnitCube;
    std::swap(twisted[4], twisted[6]);
    std::swap(twisted[5], twisted[7]);
    struct Case {
        const char* name;
        Kind kind;
        std::vector<std::array<double, 3>> X;
    };
    const Case cases[] = {
        {"tetra with nodes 2 and 3 exchanged", Kind::Tetra, swapped(kUnitTetra, 2, 3)},
        {"coplanar tetra", Kind::Tetra, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
        {"hexa top and bottom exchanged", Kind::Hexa, topBottom(cube)},
        {"re-entrant hexa", Kind::Hexa, reentrant},
        {"flat hexa", Kind::Hexa, flat},
        {"twisted hexa", Kind::Hexa, twisted},
        {"wedge top and bottom exchanged", Kind::Wedge, topBottom(kUnitWedge)},
        {"flat wedge", Kind::Wedge, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        Model m = single(c.kind, c.X, kSteel);
        EXPECT_EQ(m.prepare(), ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME) << c.name;
        EXPECT_EQ(m.elements[0]->status, ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME) << c.name;
    }
}

// ---- Initial-stress stiffness -----------------------------------------------------------------

// A prismatic bar (length 3 along x, cross-section 1 x 0.5) under uniform
// axial stress s: the initial-stress energy of a small rigid rotation theta
// about an axis across the bar is s V theta^2 (the transverse displacement
// gradient is theta over the whole body), about the bar's axis 0; a rigid
// translation gives none.
TEST(SolidElements, InitialStressStiffnessOfAnAxiallyStressedBar) {
    const double Lx = 3.0, Ly = 1.0, Lz = 0.5, V = Lx * Ly * Lz;
    const std::vector<std::array<double, 3>> box = {{0, 0, 0},   {Lx, 0, 0},   {Lx, Ly, 0},   {0, Ly, 0},
                                                    {0, 0, Lz},  {Lx, 0, Lz},  {Lx, Ly, Lz},  {0, Ly, Lz}};
    const std::vector<std::array<double, 3>> prism = {{0, 0, 0}, {Lx, 0, 0}, {Lx, Ly, 0}, {0, 0, Lz}, {Lx, 0, Lz}, {Lx, Ly, Lz}};
    const double eps = 1e-3;
    const float E = 1000.0f, nu = 0.3f;
    const double s = E * eps;
    const Field stretch = [&](const float* x) {
        return std::array<double, 6>{eps * x[0], -static_cast<double>(nu) * eps * x[1], -static_cast<double>(nu) * eps * x[2], 0, 0, 0};
    };
    struct Case {
        Kind kind;
        std::vector<std::array<double, 3>> X;
        double volume;
    };
    const Case cases[] = {{Kind::Hexa, box, V}, {Kind::Wedge, prism, V / 2}, {Kind::Tetra, {{0, 0, 0}, {Lx, 0, 0}, {0, Ly, 0}, {0, 0, Lz}}, V / 6}};
    for (const Case& c : cases) {
        Model m = single(c.kind, c.X, isotropic(E, nu));
        ASSERT_EQ(m.prepare(), ERR_NONE);
        const Elem& e = *m.elements[0];
        const auto u = elementDisplacements(e, stretch);
        DenseMatrix KG;
        e.computeGeometricStiffnessMatrix(KG, u.data());
        EXPECT_TRUE(allFinite(KG));
        EXPECT_LT(asymmetry(KG), 1e-14 * maxAbs(KG));
        for (int k = 0; k < 3; ++k) {
            const auto t = elementDisplacements(e, rigidMode(k));
            for (double v : multiply(KG, t)) EXPECT_NEAR(v, 0.0, 1e-12);
        }
        const auto rx = elementDisplacements(e, rigidMode(3));
        const auto ry = elementDisplacements(e, rigidMode(4));
        const auto rz = elementDisplacements(e, rigidMode(5));
        EXPECT_NEAR(dot(rx, multiply(KG, rx)), 0.0, 1e-12);
        EXPECT_NEAR(dot(ry, multiply(KG, ry)), s * c.volume, 1e-7 * s * c.volume);
        EXPECT_NEAR(dot(rz, multiply(KG, rz)), s * c.volume, 1e-7 * s * c.volume);
    }
}
