// Beam and point mass: one-element cantilevers against the Euler-Bernoulli
// closed forms (both principal planes, a rotated rectangle, an angle section,
// torsion, an offset centroid), rigid-body modes, mass, the beam-column
// geometric stiffness, stresses, failures and the orthotropic section cache.
#include <gtest/gtest.h>

#include <cmath>

#include "ElementTestSupport.h"
#include "elements/ElemBeam.h"
#include "elements/ElemPointMass.h"

using namespace ZELTO;
using namespace ZELTO::test;

namespace {

const MaterialRecord kAluminium = isotropic(70000.0f, 0.3f, 2.7e-9f);

std::vector<float> rectangle(double b, double h, double dx = 0, double dy = 0, double angle = 0) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double pts[5][2] = {{-b / 2, -h / 2}, {b / 2, -h / 2}, {b / 2, h / 2}, {-b / 2, h / 2}, {-b / 2, -h / 2}};
    std::vector<float> out;
    for (const auto& p : pts) {
        out.push_back(static_cast<float>(c * p[0] - s * p[1] + dx));
        out.push_back(static_cast<float>(s * p[0] + c * p[1] + dy));
    }
    return out;
}

// One beam from X0 to X1 with the given section; node 0 is fixed.
struct Cantilever {
    Model m;
    explicit Cantilever(const std::vector<float>& section, MaterialRecord material = kAluminium,
                        std::array<double, 3> X1 = {10, 0, 0}, std::array<float, 3> up = {0, 0, 1}) {
        m.addNode(0, 0, 0);
        m.addNode(X1[0], X1[1], X1[2]);
        m.material = material;
        m.property = std::make_unique<PropertyBeam>(0, static_cast<int>(section.size()), section.data());
        const int nodes[2] = {0, 1};
        m.elements.push_back(std::make_unique<ElemBeam>(0, nodes, up.data()));
    }
    const PropertyBeam& property() const { return static_cast<const PropertyBeam&>(*m.property); }
    const ElemBeam& beam() const { return static_cast<const ElemBeam&>(*m.elements[0]); }
    // Tip displacements (6) under the tip load `f` (6, global axes).
    std::array<double, 6> tip(const std::array<double, 6>& f) const {
        DenseMatrix K;
        beam().computeStiffnessMatrix(K);
        double A[36], b[6];
        for (int i = 0; i < 6; ++i) {
            b[i] = f[i];
            for (int j = 0; j < 6; ++j) A[6 * i + j] = K[6 + i][6 + j];
        }
        lapack_int ipiv[6];
        EXPECT_EQ(LAPACKE_dgesv(LAPACK_ROW_MAJOR, 6, 1, A, 6, ipiv, b, 1), 0);
        return {b[0], b[1], b[2], b[3], b[4], b[5]};
    }
    std::vector<double> displacements(const std::array<double, 6>& tipU) const {
        std::vector<double> u(12, 0.0);
        for (int i = 0; i < 6; ++i) u[6 + i] = tipU[i];
        return u;
    }
};

constexpr double kE = 70000.0;
constexpr double kL = 10.0;

}  // namespace

// Rectangle b = 2 (section X = global y) by h = 4 (section Y = global z),
// I1 = b h^3/12 about X, I2 = h b^3/12 about Y. A tip force P along z gives
// w = P L^3/(3 E I1) and a rotation about y of -P L^2/(2 E I1); along y,
// v = P L^3/(3 E I2) and a rotation about z of P L^2/(2 E I2).
TEST(BeamElement, CantileverTipLoadsInBothPrincipalPlanes) {
    Cantilever c(rectangle(2, 4));
    ASSERT_EQ(c.m.prepare(), ERR_NONE);
    const double I1 = 2.0 * 64 / 12, I2 = 4.0 * 8 / 12, P = 3.0;
    const auto tz = c.tip({0, 0, P, 0, 0, 0});
    EXPECT_NEAR(tz[2], P * kL * kL * kL / (3 * kE * I1), 1e-6 * tz[2]);
    EXPECT_NEAR(tz[4], -P * kL * kL / (2 * kE * I1), 1e-6 * std::fabs(tz[4]));
    EXPECT_NEAR(tz[1], 0.0, 1e-12);
    const auto ty = c.tip({0, P, 0, 0, 0, 0});
    EXPECT_NEAR(ty[1], P * kL * kL * kL / (3 * kE * I2), 1e-6 * ty[1]);
    EXPECT_NEAR(ty[5], P * kL * kL / (2 * kE * I2), 1e-6 * ty[5]);
    EXPECT_NEAR(ty[2], 0.0, 1e-12);
    // Axial P L/(E A).
    const auto tx = c.tip({P, 0, 0, 0, 0, 0});
    EXPECT_NEAR(tx[0], P * kL / (kE * 8.0), 1e-6 * tx[0]);

    // Root stress at the corners (v = +-h/2): the bending moment P L gives
    // -+P L (h/2)/I1 (the upper fibres are compressed when the tip rises).
    const auto u = c.displacements(tz);
    const ElemBeam& e = c.beam();
    ASSERT_EQ(e.getNumStressPoints(), 18);  // 5 input points + 4 midpoints, at both ends
    std::vector<float> s(static_cast<std::size_t>(6 * e.getNumStressPoints()));
    ASSERT_TRUE(e.computeStresses(u.data(), false, s.data()));
    const auto& probes = c.property().probeCoords;
    for (int k = 0; k < 4; ++k) {
        const double v = probes[2 * k + 1];
        EXPECT_NEAR(std::fabs(v), 2.0, 1e-6);
        EXPECT_NEAR(s[6 * k], -P * kL * v / I1, 1e-5) << k;        // node 0
        EXPECT_NEAR(s[6 * (9 + k)], 0.0, 1e-5) << k;               // node 1: no moment
    }
    EXPECT_NEAR(e.getMaxVonMisesStress(u.data()), P * kL * 2.0 / I1, 1e-5);
}

// The same rectangle turned by 30 degrees in the section plane: its principal
// axes are turned by 30 degrees (p1 along the side of length b), I1 = b h^3/12,
// I2 = h b^3/12. A tip force P along section Y splits into P sin 30 along p1
// and P cos 30 along p2; each deflects by F L^3/(3 E I) in its principal plane.
TEST(BeamElement, CantileverWithARotatedSection) {
    const double a = 30.0 * M_PI / 180.0;
    Cantilever c(rectangle(2, 4, 0, 0, a));
    ASSERT_EQ(c.m.prepare(), ERR_NONE);
    EXPECT_NEAR(c.property().principalAngle, a, 1e-6);
    const double I1 = 2.0 * 64 / 12, I2 = 4.0 * 8 / 12, P = 3.0;
    const auto t = c.tip({0, 0, P, 0, 0, 0});
    const double d1 = P * std::sin(a) * kL * kL * kL / (3 * kE * I2);
    const double d2 = P * std::cos(a) * kL * kL * kL / (3 * kE * I1);
    // Back to section X (global y) and Y (global z).
    const double dy = d1 * std::cos(a) - d2 * std::sin(a), dz = d1 * std::sin(a) + d2 * std::cos(a);
    EXPECT_NEAR(t[1], dy, 1e-6 * std::fabs(dz));
    EXPECT_NEAR(t[2], dz, 1e-6 * std::fabs(dz));
    EXPECT_NEAR(t[3], 0.0, 1e-12);  // doubly symmetric: no twist
}

// An equal-leg angle (legs 10, thickness 1) with the corner on the element
// axis. Its centroid and second moments follow from its two rectangles by hand;
// the principal axes are at -45 degrees. A tip force along principal axis 1
// deflects the shear-centre line by F L^3/(3 E I2) along it and turns the
// section by F L^2/(2 E I2) about p2, with nothing along p2.
TEST(BeamElement, CantileverWithAnAngleSection) {
    const std::vector<float> angle = {0, 0, 10, 0, 10, 1, 1, 1, 1, 10, 0, 10, 0, 0};
    Cantilever c(angle);
    ASSERT_EQ(c.m.prepare(), ERR_NONE);
    const double A = 19.0, cx = (10 * 5.0 + 9 * 0.5) / A, cy = cx;
    const double Ix = 10.0 / 12 + 10 * (0.5 - cy) * (0.5 - cy) + 729.0 / 12 + 9 * (5.5 - cy) * (5.5 - cy);
    const double Ixy = 10 * (5 - cx) * (0.5 - cy) + 9 * (0.5 - cx) * (5.5 - cy);
    const double I1 = Ix + Ixy, I2 = Ix - Ixy;  // axis 1 along (1, -1)/sqrt 2
    const PropertyBeam& p = c.property();
    EXPECT_NEAR(p.principalAngle, -M_PI / 4, 1e-6);
    EXPECT_NEAR(p.principalInertia1, I1, 1e-4 * I1);
    EXPECT_NEAR(p.principalInertia2, I2, 1e-4 * I2);
    const double r = std::sqrt(0.5);
    const double p1[3] = {0, r, -r}, p2[3] = {0, r, r};  // global: section X = y, Y = z
    const double F = 2.0;
    const auto t = c.tip({F * p1[0], F * p1[1], F * p1[2], 0, 0, 0});
    // Shear-centre displacement = node translation + rotation x offset.
    const double sc[3] = {0, p.shearCenter[0], p.shearCenter[1]};
    const double th[3] = {t[3], t[4], t[5]};
    const double dsc[3] = {t[0] + th[1] * sc[2] - th[2] * sc[1], t[1] + th[2] * sc[0] - th[0] * sc[2],
                           t[2] + th[0] * sc[1] - th[1] * sc[0]};
    const double along1 = dsc[0] * p1[0] + dsc[1] * p1[1] + dsc[2] * p1[2];
    const double along2 = dsc[0] * p2[0] + dsc[1] * p2[1] + dsc[2] * p2[2];
    const double expected = F * kL * kL * kL / (3 * kE * I2);
    EXPECT_NEAR(along1, expected, 1e-4 * expected);
    EXPECT_NEAR(along2, 0.0, 1e-6 * expected);
    const double rot2 = th[0] * p2[0] + th[1] * p2[1] + th[2] * p2[2];
    EXPECT_NEAR(rot2, F * kL * kL / (2 * kE * I2), 1e-4 * F * kL * kL / (2 * kE * I2));
}

// Torsion of a 10 x 10 square: the tip twist is T L/(G J). J is the section's
// torsion constant; Saint-Venant's series gives 0.1406 a^4 = 1405.8 for the
// square (Timoshenko and Goodier), which the section's J approaches within 0.2 %.
TEST(BeamElement, CantileverTorsion) {
    Cantilever c(rectangle(10, 10));
    ASSERT_EQ(c.m.prepare(), ERR_NONE);
    const double J = c.property().torsionConstant, G = kAluminium.G, T = 1000.0;
    EXPECT_NEAR(J, 1405.8, 0.002 * 1405.8);
    const auto t = c.tip({0, 0, 0, T, 0, 0});
    EXPECT_NEAR(t[3], T * kL / (G * J), 1e-6 * t[3]);
    // Torsional shear at a side midpoint of the square: tau = G (theta/L) value.
    const auto u = c.displacements(t);
    std::vector<float> s(static_cast<std::size_t>(6 * c.beam().getNumStressPoints()));
    ASSERT_TRUE(c.beam().computeStresses(u.data(), true, s.data()));
    // Maximum shear of the square (Timoshenko): 0.208 a^3 tau_max = T.
    double tmax = 0.0;
    for (int k = 0; k < c.beam().getNumStressPoints(); ++k) tmax = std::fmax(tmax, std::hypot(s[6 * k + 3], s[6 * k + 4]));
    EXPECT_NEAR(tmax, T / (0.208 * 1000), 0.03 * T / (0.208 * 1000));
}

// An axial tip force P on a section whose centroid lies e above the element
// axis acts with the lever e: it bends the beam with the moment P e (tip
// rotation -P e L/(E I1) about y, deflection P e L^2/(2 E I1) along z) and the
// node moves axially by P L/(E A) + P e^2 L/(E I1). The re-centred section
// only stretches.
TEST(BeamElement, AxialLoadOnAnOffsetCentroid) {
    const double b = 2, h = 4, e = 1.5, P = 5.0, A = b * h, I1 = b * h * h * h / 12;
    Cantilever offset(rectangle(b, h, 0, e));
    ASSERT_EQ(offset.m.prepare(), ERR_NONE);
    const auto t = offset.tip({P, 0, 0, 0, 0, 0});
    EXPECT_NEAR(t[0], P * kL / (kE * A) + P * e * e * kL / (kE * I1), 1e-6 * t[0]);
    EXPECT_NEAR(t[2], P * e * kL * kL / (2 * kE * I1), 1e-6 * t[2]);
    EXPECT_NEAR(t[4], -P * e * kL / (kE * I1), 1e-6 * std::fabs(t[4]));
    Cantilever centred(rectangle(b, h));
    ASSERT_EQ(centred.m.prepare(), ERR_NONE);
    const auto c = centred.tip({P, 0, 0, 0, 0, 0});
    EXPECT_NEAR(c[0], P * kL / (kE * A), 1e-6 * c[0]);
    for (int i = 1; i < 6; ++i) EXPECT_NEAR(c[i], 0.0, 1e-12);
}

// A skew beam with an offset, rotated section: K has the six rigid modes and
// rank 6; u^T M u = rho A L for every rigid translation.
TEST(BeamElement, RigidBodyModesAndMass) {
    const std::vector<float> angle = {0, 0, 10, 0, 10, 1, 1, 1, 1, 10, 0, 10, 0, 0};
    Cantilever c(angle, kAluminium, {3, 4, 12}, {0.3f, 1.0f, 0.2f});
    ASSERT_EQ(c.m.prepare(), ERR_NONE);
    const Elem& e = c.beam();
    DenseMatrix K, M;
    e.computeStiffnessMatrix(K);
    e.computeMassMatrix(M);
    EXPECT_EQ(rank(K), 6);
    EXPECT_LT(asymmetry(K), 1e-12 * maxAbs(K));
    EXPECT_LT(asymmetry(M), 1e-12 * maxAbs(M));
    const double L = std::sqrt(9.0 + 16.0 + 144.0), rhoAL = static_cast<double>(2.7e-9f) * 19.0 * L;
    for (int k = 0; k < 6; ++k) {
        const auto u = elementDisplacements(e, rigidMode(k));
        for (double v : multiply(K, u)) EXPECT_NEAR(v, 0.0, 1e-9 * maxAbs(K)) << k;
        std::vector<float> s(static_cast<std::size_t>(6 * e.getNumStressPoints()));
        ASSERT_TRUE(e.computeStresses(u.data(), false, s.data()));
        for (float v : s) EXPECT_NEAR(v, 0.0f, 1e-6f);
        if (k < 3) {
            EXPECT_NEAR(dot(u, multiply(M, u)), rhoAL, 1e-6 * rhoAL);
        }
    }
}

// The beam-column geometric stiffness of a bar under the axial force N
// (Przemieniecki, Theory of Matrix Structural Analysis, 1968): 6N/(5L) on the
// transverse translations, N/10 coupling, 2NL/15 and -NL/30 on the rotations,
// nothing on the twist.
TEST(BeamElement, GeometricStiffnessOfAnAxiallyLoadedBar) {
    Cantilever c(rectangle(2, 4));
    ASSERT_EQ(c.m.prepare(), ERR_NONE);
    const double delta = 1e-3, N = kE * 8.0 * delta / kL;
    std::vector<double> u(12, 0.0);
    u[6] = delta;
    DenseMatrix KG;
    c.beam().computeGeometricStiffnessMatrix(KG, u.data());
    EXPECT_EQ(asymmetry(KG), 0.0);
    const double tol = 1e-6 * N;
    EXPECT_NEAR(KG[1][1], 6 * N / (5 * kL), tol);
    EXPECT_NEAR(KG[2][2], 6 * N / (5 * kL), tol);
    EXPECT_NEAR(KG[1][7], -6 * N / (5 * kL), tol);
    EXPECT_NEAR(KG[1][5], N / 10, tol);
    EXPECT_NEAR(KG[2][4], -N / 10, tol);
    EXPECT_NEAR(KG[5][5], 2 * N * kL / 15, tol * kL);
    EXPECT_NEAR(KG[5][11], -N * kL / 30, tol * kL);
    EXPECT_NEAR(KG[4][10], -N * kL / 30, tol * kL);
    EXPECT_EQ(KG[3][3], 0.0);
    EXPECT_EQ(KG[3][9], 0.0);
    // Compression gives the negative of the same matrix.
    u[6] = -delta;
    DenseMatrix KGc;
    c.beam().computeGeometricStiffnessMatrix(KGc, u.data());
    EXPECT_NEAR(KGc[1][1], -6 * N / (5 * kL), tol);
}

TEST(BeamElement, FailuresAreReportedWithTheirCodes) {
    {
        Cantilever c(rectangle(2, 4), kAluminium, {2, 0, 0}, {3, 0, 0});
        EXPECT_EQ(c.m.prepare(), ERR_BEAM_UP_VECTOR_COLLINEAR);
        EXPECT_EQ(c.beam().status, ERR_BEAM_UP_VECTOR_COLLINEAR);
    }
    {
        Cantilever c(rectangle(2, 4), kAluminium, {0, 0, 0}, {0, 0, 1});
        EXPECT_EQ(c.m.prepare(), ERR_ELEMENT_ZERO_LENGTH);
    }
    {
        Cantilever c(rectangle(2, 4), kAluminium, {2, 0, 0}, {0, 0, 0});
        EXPECT_EQ(c.m.prepare(), ERR_BEAM_UP_VECTOR_COLLINEAR);
    }
    {
        // An open outline: the section calculator refuses it (8), the property
        // keeps no constants, and a beam of it is never computed with.
        const std::vector<float> open = {0, 0, 1, 0, 1, 1, 0, 1};
        Cantilever c(open);
        EXPECT_EQ(c.m.property->prepare(&c.m.material), ERR_SECTION_LOOP_NOT_CLOSED);
        EXPECT_EQ(c.property().area, 0.0f);
        EXPECT_EQ(c.property().principalInertia1, 0.0f);
        EXPECT_EQ(c.property().axialStiffness, 0.0f);
        EXPECT_TRUE(c.property().probeCoords.empty());
        EXPECT_TRUE(c.property().probeValues.empty());
        auto& beam = static_cast<ElemBeam&>(*c.m.elements[0]);
        EXPECT_EQ(beam.prepare(c.m.property.get(), c.m.xyz.data(), 2), ERR_ZERO_OR_NEGATIVE_BEAM_AREA);
    }
    {
        Cantilever c(rectangle(2, 4));
        ASSERT_EQ(c.m.property->prepare(&c.m.material), ERR_NONE);
        auto& beam = static_cast<ElemBeam&>(*c.m.elements[0]);
        EXPECT_EQ(beam.prepare(c.m.property.get(), c.m.xyz.data(), 1), ERR_NODE_DOES_NOT_EXIST);
        PropertySolid solid(0);
        ASSERT_EQ(solid.prepare(&kAluminium), ERR_NONE);
        EXPECT_EQ(beam.prepare(&solid, c.m.xyz.data(), 2), ERR_PROPERTY_DOES_NOT_EXIST);
    }
}

// Preparing a beam property twice gives the same constants; an isotropic
// material ignores the material angle.
TEST(BeamElement, PropertyPrepareIsRepeatableAndTheAngleIsIgnoredForIsotropy) {
    Cantilever c(rectangle(2, 4, 0.5, 0.2, 0.3));
    ASSERT_EQ(c.m.prepare(), ERR_NONE);
    DenseMatrix K1, K2;
    c.beam().computeStiffnessMatrix(K1);
    const float a1 = c.property().area, j1 = c.property().torsionConstant;
    c.m.elements[0]->materialAngle = 37.0f;
    ASSERT_EQ(c.m.prepare(), ERR_NONE);
    EXPECT_EQ(c.property().area, a1);
    EXPECT_EQ(c.property().torsionConstant, j1);
    c.beam().computeStiffnessMatrix(K2);
    EXPECT_EQ(K1.values, K2.values);
}

// An orthotropic material with isotropic constants gives the isotropic beam;
// beams of one property with the same normalised shear stiffness share one
// section calculation; with axis 1 along the beam the axial modulus is E1.
TEST(BeamElement, OrthotropicSections) {
    const float E = 70000.0f, G = 70000.0f / 2.6f;
    Cantilever iso(rectangle(2, 4));
    ASSERT_EQ(iso.m.prepare(), ERR_NONE);
    Cantilever ortho(rectangle(2, 4), orthotropic(E, E, E, 0.3f, 0.3f, 0.3f, G, G, G, 2.7e-9f));
    const int nodes[2] = {0, 1};
    const float up[3] = {0, 0, 1};
    ortho.m.elements.push_back(std::make_unique<ElemBeam>(0, nodes, up));
    ASSERT_EQ(ortho.m.prepare(), ERR_NONE);
    EXPECT_EQ(ortho.property().sectionCache.size(), 1u);
    DenseMatrix Ki, Ko;
    iso.beam().computeStiffnessMatrix(Ki);
    ortho.beam().computeStiffnessMatrix(Ko);
    for (int i = 0; i < 144; ++i) EXPECT_NEAR(Ko.values[i], Ki.values[i], 1e-6 * maxAbs(Ki)) << i;
    const float up2[3] = {0, 1, 0};  // turned section: another shear key only if the moduli differ
    ortho.m.elements.push_back(std::make_unique<ElemBeam>(0, nodes, up2));
    ASSERT_EQ(ortho.m.prepare(), ERR_NONE);
    EXPECT_EQ(ortho.property().sectionCache.size(), 1u);

    Cantilever fibre(rectangle(2, 4), orthotropic(140000, 9000, 9500, 0.3f, 0.28f, 0.45f, 4600, 4700, 3100));
    ASSERT_EQ(fibre.m.prepare(), ERR_NONE);
    EXPECT_NEAR(fibre.beam().axialModulus, 140000.0, 1e-6 * 140000);
    const auto t = fibre.tip({1.0, 0, 0, 0, 0, 0});
    EXPECT_NEAR(t[0], kL / (140000.0 * 8.0), 1e-6 * t[0]);
    fibre.m.elements[0]->materialAngle = 30.0f;
    ASSERT_EQ(fibre.m.prepare(), ERR_NONE);
    EXPECT_EQ(fibre.property().sectionCache.size(), 1u);  // emptied by the property's prepare, then one new entry
}

// ---- Point mass ---------------------------------------------------------------------------

// Without a rotation the inertia tensor goes in as given (products of inertia
// with their sign); a quarter turn about z (R rows (0,-1,0), (1,0,0), (0,0,1))
// gives R I R^T: Iyy, Ixx, Izz on the diagonal, -Ixy, -Iyz and Ixz off it.
TEST(PointMassElement, MassAndRotatedInertia) {
    PropertyPointMass p(5, 1, 2, 3, 0.2f, 0.3f, 0.4f);
    ASSERT_EQ(p.prepare(nullptr), ERR_NONE);
    const std::vector<float> xyz = {1, 2, 3};
    ElemPointMass plain(0, 0, nullptr);
    ASSERT_EQ(plain.prepare(&p, xyz.data(), 1), ERR_NONE);
    DenseMatrix M;
    plain.computeMassMatrix(M);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(M[i][i], 5.0);
    EXPECT_EQ(M[3][3], 1.0);
    EXPECT_EQ(M[4][4], 2.0);
    EXPECT_EQ(M[5][5], 3.0);
    EXPECT_EQ(M[3][4], static_cast<double>(0.2f));
    EXPECT_EQ(M[4][3], static_cast<double>(0.2f));
    EXPECT_EQ(M[0][3], 0.0);
    const float R[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    ElemPointMass turned(0, 0, R);
    ASSERT_EQ(turned.prepare(&p, xyz.data(), 1), ERR_NONE);
    turned.computeMassMatrix(M);
    EXPECT_EQ(M[3][3], 2.0);
    EXPECT_EQ(M[4][4], 1.0);
    EXPECT_EQ(M[5][5], 3.0);
    EXPECT_EQ(M[3][4], -static_cast<double>(0.2f));
    EXPECT_EQ(M[3][5], -static_cast<double>(0.4f));
    EXPECT_EQ(M[4][5], static_cast<double>(0.3f));
    DenseMatrix K, KG;
    turned.computeStiffnessMatrix(K);
    const double u[6] = {1, 2, 3, 4, 5, 6};
    turned.computeGeometricStiffnessMatrix(KG, u);
    EXPECT_EQ(maxAbs(K), 0.0);
    EXPECT_EQ(maxAbs(KG), 0.0);
    EXPECT_EQ(K.rows, 6);
    EXPECT_EQ(turned.getMaxVonMisesStress(u), 0.0f);
    EXPECT_FALSE(turned.computeStresses(u, true, nullptr));
    EXPECT_EQ(turned.getDofNode(5), 0);
    EXPECT_EQ(turned.getDofNodalDof(5), 5);
    int fn[4] = {7, 7, 7, 7};
    EXPECT_EQ(turned.getFaceNodes(0, fn), ERR_NONE);
    EXPECT_EQ(fn[0], 7);
    float n[3], area, F[4][3];
    EXPECT_EQ(turned.getFaceGeometry(0, n, &area), ERR_ELEMENT_ZERO_AREA);
    EXPECT_EQ(turned.getFacePressureLoads(0, 1.0f, F, 0), ERR_ELEMENT_ZERO_AREA);
    DenseMatrix L(6, 6);
    EXPECT_EQ(turned.addPressureLoadStiffness(0, 1.0f, 0, L), ERR_NONE);
    EXPECT_EQ(maxAbs(L), 0.0);
}

// Euler buckling of a pinned-pinned column of ten beam elements: the lowest
// eigenvalue of K phi = lambda (-K_G) phi under a unit compression is
// pi^2 E I / L^2 (within 0.1 % for the cubic elements), solved with dense
// LAPACK dsygv on the assembled matrices.
TEST(BeamElement, PinnedColumnBucklesAtTheEulerLoad) {
    const int n = 10;
    const double L = 1000.0, b = 20, h = 10, I = b * h * h * h / 12;  // weak axis: bending about section X
    Model m;
    for (int i = 0; i <= n; ++i) m.addNode(L * i / n, 0, 0);
    m.material = kAluminium;
    const auto section = rectangle(b, h);
    m.property = std::make_unique<PropertyBeam>(0, static_cast<int>(section.size()), section.data());
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < n; ++i) {
        const int nodes[2] = {i, i + 1};
        m.elements.push_back(std::make_unique<ElemBeam>(0, nodes, up));
    }
    ASSERT_EQ(m.prepare(), ERR_NONE);
    // Uniform compression: u_x = -x * 1e-6.
    std::vector<double> global(static_cast<std::size_t>(6 * (n + 1)), 0.0);
    for (int i = 0; i <= n; ++i) global[6 * i] = -1e-6 * m.xyz[3 * i];
    const double N = kE * b * h * 1e-6;
    const DenseMatrix K = m.stiffness();
    const DenseMatrix KG = m.assemble([&](const Elem& e, DenseMatrix& k) {
        const auto u = m.gather(e, global);
        e.computeGeometricStiffnessMatrix(k, u.data());
    });
    // Keep w and the rotation about y (the weak plane) with w = 0 at both ends.
    std::vector<int> dofs;
    for (int i = 0; i <= n; ++i) {
        if (i != 0 && i != n) dofs.push_back(6 * i + 2);
        dofs.push_back(6 * i + 4);
    }
    const int m2 = static_cast<int>(dofs.size());
    std::vector<double> A(static_cast<std::size_t>(m2) * m2), B(A.size()), w(static_cast<std::size_t>(m2));
    for (int r = 0; r < m2; ++r)
        for (int c = 0; c < m2; ++c) {
            A[static_cast<std::size_t>(r) * m2 + c] = -KG[dofs[r]][dofs[c]] / N;  // unit load; positive definite
            B[static_cast<std::size_t>(r) * m2 + c] = K[dofs[r]][dofs[c]];
        }
    // -K_G phi = mu K phi with mu = 1/lambda: the largest mu gives the lowest load.
    ASSERT_EQ(LAPACKE_dsygv(LAPACK_ROW_MAJOR, 1, 'N', 'U', m2, A.data(), m2, B.data(), m2, w.data()), 0);
    const double lambda = 1.0 / w[static_cast<std::size_t>(m2 - 1)];
    const double euler = M_PI * M_PI * kE * I / (L * L);
    EXPECT_NEAR(lambda, euler, 1e-3 * euler);
}
