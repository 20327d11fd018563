// Known answers of potential flow on coarse meshes (fast); the fine-mesh
// versions are the validation tests.
#include <gtest/gtest.h>

#include <cmath>

#include "flow_common.h"

using namespace flow;
using testmesh::Mesh;

namespace {

// Cp = 1 - 9/4 sin^2(theta) on a sphere in uniform flow (theta from the
// stagnation point); the largest error at the panel centres.
double sphereCpError(int nTheta, int curvature, int singularity = 0) {
    Mesh m = testmesh::sphere(1.0, nTheta, 2 * nTheta);
    Solver v = make();
    m.load(v.get());
    v->setCurvature(curvature);
    v->setSingularity(singularity);
    v->addCaseInBodyCs(3.0f, 0, 0);
    if (v->runSteadyStateAnalysis()) return 1e9;
    const float* cp = v->getFieldResult(7);
    double worst = 0;
    for (int p = 0; p < m.numPanels(); ++p) worst = std::max(worst, std::fabs(cp[p] - sphereCp(centroidCosine(m, p))));
    return worst;
}

}  // namespace

TEST(VoranFlow, SphereSurfacePressure) {
    EXPECT_LT(sphereCpError(20, 0), 0.01);   // 800 panels, within 1 % of the dynamic pressure
    EXPECT_LT(sphereCpError(20, 1), 0.005);  // the curvature correction halves the error
    EXPECT_LT(sphereCpError(12, 0, 1), 0.12);  // doublets only: coarser but sound
}

// Sphere: M = 1/2 rho Vol on the diagonal, no coupling, no rotational inertia.
TEST(VoranFlow, SphereAddedMass) {
    Solver v = make();
    testmesh::sphere(2.0, 16, 32).load(v.get());
    v->setDensity(1000.0f);
    ASSERT_EQ(v->runAddedMassAnalysis(), 0);
    const double vol = 4.0 / 3.0 * kPi * 8.0;
    float M[36], k[6], c[3];
    ASSERT_EQ(v->getAddedMass(M, nullptr, -1), 0);
    ASSERT_EQ(v->getAddedMassCoefficients(k), 0);
    ASSERT_EQ(v->getCenterOfVolume(c), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(M[7 * i], 0.5 * 1000.0 * vol, 0.02 * 0.5 * 1000.0 * vol);
        EXPECT_NEAR(k[i], 0.5, 0.01);
        EXPECT_NEAR(M[7 * (3 + i)], 0.0, 1e-3 * M[0]);
        EXPECT_NEAR(c[i], 0.0, 1e-5);
    }
    EXPECT_NEAR(M[1], 0.0, 1e-3 * M[0]);
    EXPECT_NEAR(v->getDisplacedVolume(), vol, 0.02 * vol);  // inscribed polyhedron
    // About a point off the centre the rotations see the translations: M(q,w) = -d M(w,w) for d along x.
    const float point[3] = {1.0f, 0, 0};
    float P[36];
    ASSERT_EQ(v->getAddedMass(P, point, -1), 0);
    EXPECT_NEAR(P[6 * 4 + 2], M[14] * 1.0, 1e-3 * M[14]);
    EXPECT_NEAR(P[6 * 4 + 4], M[14] * 1.0, 1e-3 * M[14]);
    // Pressure per unit acceleration along x: -rho phi = rho R cos(theta) / 2 (front pushed on).
    const float* p0 = v->getAddedMassPressure(0);
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(v->getAddedMassPressure(6), nullptr);
    const Mesh m = testmesh::sphere(2.0, 16, 32);
    for (int p = 0; p < m.numPanels(); p += 7) EXPECT_NEAR(p0[p], 0.5 * 1000.0 * 2.0 * centroidCosine(m, p), 20.0);
    // The results describe the panels of the run only.
    const int extra[3] = {0, 1, 2};
    ASSERT_EQ(v->addBodyPanel(1, extra, 0), 0);
    EXPECT_EQ(v->getAddedMassPressure(0), nullptr);
    EXPECT_EQ(v->getAddedMass(M, nullptr, -1), VORAN::ERR_NO_RESULTS);
}

// A body away from the origin: its centre of volume, and the same Lamb
// coefficients (taken at the centre).
TEST(VoranFlow, AddedMassAwayFromTheOrigin) {
    Mesh m = testmesh::spheroid(2.0, 1.0, 16, 16);
    for (size_t i = 0; i < m.xyz.size(); i += 3) {
        m.xyz[i] += 1.0f;
        m.xyz[i + 1] += 2.0f;
        m.xyz[i + 2] += 3.0f;
    }
    Solver a = make(), b = make();
    m.load(a.get());
    testmesh::spheroid(2.0, 1.0, 16, 16).load(b.get());
    ASSERT_EQ(a->runAddedMassAnalysis(), 0);
    ASSERT_EQ(b->runAddedMassAnalysis(), 0);
    float c[3], ka[6], kb[6];
    ASSERT_EQ(a->getCenterOfVolume(c), 0);
    EXPECT_NEAR(c[0], 1.0, 1e-4);
    EXPECT_NEAR(c[1], 2.0, 1e-4);
    EXPECT_NEAR(c[2], 3.0, 1e-4);
    ASSERT_EQ(a->getAddedMassCoefficients(ka), 0);
    ASSERT_EQ(b->getAddedMassCoefficients(kb), 0);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(ka[k], kb[k], 1e-3 * (kb[k] + 0.01)) << k;
    EXPECT_NEAR(a->getDisplacedVolume(), b->getDisplacedVolume(), 1e-4 * b->getDisplacedVolume());
}

// Prolate spheroid 2:1 against Lamb's coefficients 0.209, 0.702, 0.240.
TEST(VoranFlow, SpheroidAddedMassCoarse) {
    Solver v = make();
    testmesh::spheroid(2.0, 1.0, 24, 24).load(v.get());
    ASSERT_EQ(v->runAddedMassAnalysis(), 0);
    float k[6];
    ASSERT_EQ(v->getAddedMassCoefficients(k), 0);
    const Lamb ref = lambSpheroid(2.0);
    EXPECT_NEAR(k[0], ref.k1, 0.03 * ref.k1);
    EXPECT_NEAR(k[1], ref.k2, 0.03 * ref.k2);
    EXPECT_NEAR(k[5], ref.kr, 0.03 * ref.kr);
}

// Thin elliptic wing of aspect ratio 8 and the Warren-12 planform, coarse.
TEST(VoranFlow, ThinWingsCoarse) {
    const testmesh::Planform e = testmesh::elliptic(8.0);
    const WingResult r = liftSlope(testmesh::thinWing(e, 8, 20), ellipticArea(e), e.span);
    ASSERT_EQ(r.code, 0);
    EXPECT_NEAR(r.slope, helmbold(8.0), 0.03 * helmbold(8.0));
    EXPECT_NEAR(r.trefftzSlope, r.slope, 0.01 * r.slope);
    // 20 spanwise panels: the elliptic bound, and within 1 % of it (lift and
    // drag of one span loading; 0.994 here, 0.998 from 40 panels on).
    EXPECT_LE(r.oswald, 1.0);
    EXPECT_GT(r.oswald, 0.99);
    const testmesh::Planform w = testmesh::warren12();
    const WingResult w12 = liftSlope(testmesh::thinWing(w, 8, 20), 2.0 * std::sqrt(2.0), w.span);
    ASSERT_EQ(w12.code, 0);
    EXPECT_NEAR(w12.slope, 2.743, 0.02 * 2.743);  // lifting-surface value of the Warren-12 wing
}

// Compressibility: the slope grows with the Goethert/Prandtl-Glauert factor.
TEST(VoranFlow, MachCorrection) {
    const testmesh::Planform e = testmesh::elliptic(8.0);
    const Mesh m = testmesh::thinWing(e, 8, 20);
    const WingResult r0 = liftSlope(m, ellipticArea(e), e.span, 0.0f);
    const WingResult r6 = liftSlope(m, ellipticArea(e), e.span, 0.6f);
    ASSERT_EQ(r6.code, 0);
    EXPECT_NEAR(r6.slope / r0.slope, helmboldMach(8.0, 0.6) / helmboldMach(8.0, 0.0), 0.02);
}

// Forces in body and aerodynamic axes, coefficients and the pressure integral
// agree; moments move with the reference point.
TEST(VoranFlow, AxesCoefficientsAndPressureIntegral) {
    const Mesh m = testmesh::thickWing(testmesh::rectangular(5.0), 0.12, 8, 10);
    Solver v = make();
    ASSERT_EQ(m.load(v.get()), 0);
    const float S = 5.0f, b = 5.0f, c = 1.0f, rho = 1.2f, V = 30.0f;
    v->setArea(S);
    v->setSpan(b);
    v->setMac(c);
    v->setDensity(rho);
    v->setCalculationRequests(1 | 2 | 32);
    const double alpha = 0.1, beta = 0.07;
    v->addCaseInAeroCs(V, static_cast<float>(alpha), static_cast<float>(beta));
    ASSERT_EQ(v->runSteadyStateAnalysis(), 0);
    // Body force from the manometer pressure: F = -sum p n A.
    const float* p = v->getFieldResult(10);
    double F[3] = {0, 0, 0}, M[3] = {0, 0, 0};
    for (int i = 0; i < m.numPanels(); ++i) {
        const auto& q = m.quads[i];
        int idx[4], n = 0;
        for (int k = 0; k < 4; ++k)
            if (q[k] >= 0 && (n == 0 || q[k] != idx[n - 1])) idx[n++] = q[k];
        if (n > 1 && idx[n - 1] == idx[0]) --n;
        if (n < 3) continue;
        auto X = [&](int k, int d) { return static_cast<double>(m.xyz[3 * idx[k] + d]); };
        double a[3], bb[3], cen[3] = {0, 0, 0};
        for (int d = 0; d < 3; ++d) {
            a[d] = X(2, d) - X(0, d);
            bb[d] = n == 4 ? X(3, d) - X(1, d) : X(1, d) - X(0, d);
            for (int k = 0; k < n; ++k) cen[d] += X(k, d) / n;
        }
        if (n == 3) std::swap(a, bb);
        const double An[3] = {0.5 * (a[1] * bb[2] - a[2] * bb[1]), 0.5 * (a[2] * bb[0] - a[0] * bb[2]), 0.5 * (a[0] * bb[1] - a[1] * bb[0])};
        const double f[3] = {-p[i] * An[0], -p[i] * An[1], -p[i] * An[2]};
        for (int d = 0; d < 3; ++d) F[d] += f[d];
        M[0] += cen[1] * f[2] - cen[2] * f[1];
        M[1] += cen[2] * f[0] - cen[0] * f[2];
        M[2] += cen[0] * f[1] - cen[1] * f[0];
    }
    const double scale = std::fabs(v->getBodyForce(0, 2, -1));
    for (int d = 0; d < 3; ++d) {
        EXPECT_NEAR(v->getBodyForce(0, d, -1), F[d], 2e-3 * scale);
        EXPECT_NEAR(v->getMoment(0, d, -1), M[d], 2e-3 * scale * b);
    }
    // Aerodynamic axes: drag along the free stream, lift normal to it in x-z.
    const double dv[3] = {std::cos(alpha) * std::cos(beta), std::sin(beta), std::sin(alpha) * std::cos(beta)};
    const double lv[3] = {-std::sin(alpha), 0.0, std::cos(alpha)};
    const double sv[3] = {lv[1] * dv[2] - lv[2] * dv[1], lv[2] * dv[0] - lv[0] * dv[2], lv[0] * dv[1] - lv[1] * dv[0]};
    auto along = [&](const double* e) { return F[0] * e[0] + F[1] * e[1] + F[2] * e[2]; };
    EXPECT_NEAR(v->getAeroForce(0, 0, -1), along(dv), 2e-3 * scale);
    EXPECT_NEAR(v->getAeroForce(0, 1, -1), along(sv), 2e-3 * scale);
    EXPECT_NEAR(v->getAeroForce(0, 2, -1), along(lv), 2e-3 * scale);
    EXPECT_GT(v->getAeroForce(0, 2, -1), 0.0f);  // positive angle of attack lifts along +z
    const double qS = 0.5 * rho * V * V * S;
    for (int d = 0; d < 3; ++d) {
        EXPECT_NEAR(v->getAeroForceCoef(0, d, -1), v->getAeroForce(0, d, -1) / qS, 1e-5);
        EXPECT_NEAR(v->getBodyForceCoef(0, d, -1), v->getBodyForce(0, d, -1) / qS, 1e-5);
        EXPECT_NEAR(v->getMomentCoef(0, d, -1), v->getMoment(0, d, -1) / (qS * (d == 1 ? c : b)), 1e-5);
    }
    // A component is part of the whole; an unknown one gives nothing.
    EXPECT_FLOAT_EQ(v->getBodyForce(0, 2, 0), v->getBodyForce(0, 2, -1));
    EXPECT_EQ(v->getBodyForce(0, 2, 9), 0.0f);
    // Moments about another origin: M' = M - (o x F).
    Solver w = make();
    m.load(w.get());
    w->setCalculationRequests(2);
    w->setDensity(rho);
    w->setOrigin(0.25f, 0.0f, 0.1f);
    w->addCaseInAeroCs(V, static_cast<float>(alpha), static_cast<float>(beta));
    ASSERT_EQ(w->runSteadyStateAnalysis(), 0);
    const double o[3] = {0.25, 0.0, 0.1};
    const double oxF[3] = {o[1] * F[2] - o[2] * F[1], o[2] * F[0] - o[0] * F[2], o[0] * F[1] - o[1] * F[0]};
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(w->getMoment(0, d, -1), M[d] - oxF[d], 2e-3 * scale * b);
}

// Doublets only (flow tangency) and sources with doublets (inner Dirichlet
// condition) on the same thick wing agree.
TEST(VoranFlow, SingularityTypesAgree) {
    const testmesh::Planform w = testmesh::rectangular(6.0);
    const Mesh m = testmesh::thickWing(w, 0.12, 10, 12);
    const WingResult sd = liftSlope(m, 6.0, 6.0, 0.0f, 0);
    const WingResult d = liftSlope(m, 6.0, 6.0, 0.0f, 1);
    ASSERT_EQ(sd.code, 0);
    ASSERT_EQ(d.code, 0);
    EXPECT_NEAR(d.trefftzSlope, sd.trefftzSlope, 0.05 * sd.trefftzSlope);  // 10 x 12 panels per surface
    EXPECT_NEAR(sd.slope, sd.trefftzSlope, 0.03 * sd.slope);
}
