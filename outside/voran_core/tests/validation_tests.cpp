// Known answers on fine meshes: the sphere, prolate spheroids against Lamb's
// coefficients, and lifting wings against Helmbold's lifting-line estimate and
// the lifting-surface value of the Warren-12 planform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "flow_common.h"

using namespace flow;

TEST(VoranValidation, SphereFineMesh) {
    Solver v = make();
    testmesh::Mesh m = testmesh::sphere(1.0, 40, 80);  // 3 200 panels
    m.load(v.get());
    v->addCaseInBodyCs(1, 0, 0);
    ASSERT_EQ(v->runSteadyStateAnalysis(), 0);
    const float* cp = v->getFieldResult(7);
    for (int p = 0; p < m.numPanels(); ++p)
        EXPECT_NEAR(cp[p], sphereCp(centroidCosine(m, p)), 0.01) << p;  // 1 % of the dynamic pressure
    ASSERT_EQ(v->runAddedMassAnalysis(), 0);
    float k[6];
    ASSERT_EQ(v->getAddedMassCoefficients(k), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(k[i], 0.5, 0.01);  // 2 %
}

// Lamb's coefficients (Hydrodynamics, sections 114 and 373) from his closed
// forms; his table for a/b = 2, 4, 8 (k1 = 0.209, 0.082, 0.029; k2 = 0.702,
// 0.860, 0.945; k' = 0.240, 0.608, 0.840) agrees with them within 0.005.
TEST(VoranValidation, ProlateSpheroidsAgainstLamb) {
    const struct { double ratio, k1, k2, kr; } table[] = {{2, 0.209, 0.702, 0.240}, {4, 0.082, 0.860, 0.608}, {8, 0.029, 0.945, 0.840}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.ratio);
        const Lamb exact = lambSpheroid(row.ratio);
        EXPECT_NEAR(exact.k1, row.k1, 5e-3);
        EXPECT_NEAR(exact.k2, row.k2, 5e-3);
        EXPECT_NEAR(exact.kr, row.kr, 5e-3);
        Solver v = make();
        testmesh::spheroid(row.ratio, 1.0, 48, 40).load(v.get());
        ASSERT_EQ(v->runAddedMassAnalysis(), 0);
        float k[6];
        ASSERT_EQ(v->getAddedMassCoefficients(k), 0);
        std::printf("spheroid a/b %g: k1 %.4f (%.4f) k2 %.4f (%.4f) k' %.4f (%.4f)\n", row.ratio, k[0], exact.k1, k[1],
                    exact.k2, k[5], exact.kr);
        EXPECT_NEAR(k[0], exact.k1, 0.03 * exact.k1);
        EXPECT_NEAR(k[1], exact.k2, 0.02 * exact.k2);
        EXPECT_NEAR(k[2], exact.k2, 0.02 * exact.k2);
        EXPECT_NEAR(k[4], exact.kr, 0.02 * exact.kr);
        EXPECT_NEAR(k[5], exact.kr, 0.02 * exact.kr);
    }
}

// Lift-curve slopes of rectangular and elliptic wings for aspect ratios 4, 8
// and 16. Thin wings (doublet sheets) against a horseshoe vortex lattice
// (vlm_reference.py: rectangular 3.6545, 4.6242, 5.3009; elliptic 3.7827,
// 4.8604, 5.5225) and, for the elliptic wing, Helmbold's formula; 12 % thick
// wings (source-doublet) against Helmbold with the section slope
// 2 pi (1 + 0.77 t/c). Helmbold assumes elliptic loading: rectangular
// planforms lie some 5 % below it. All rise towards 2 pi with the aspect ratio.
TEST(VoranValidation, WingLiftCurveSlopes) {
    struct Case {
        bool elliptic, thick;
        double lattice[3];    // vortex-lattice slope, 0: none
        double tolerance[3];  // against Helmbold
    };
    const Case cases[] = {
        {true, false, {3.7827, 4.8604, 5.5225}, {0.045, 0.025, 0.015}},
        {false, false, {3.6545, 4.6242, 5.3009}, {0.07, 0.07, 0.06}},
        {true, true, {0, 0, 0}, {0.06, 0.04, 0.03}},
        {false, true, {0, 0, 0}, {0.07, 0.07, 0.07}},
    };
    const double ratios[3] = {4, 8, 16};
    for (const Case& c : cases) {
        double previous = 0;
        for (int k = 0; k < 3; ++k) {
            const double A = ratios[k];
            const testmesh::Planform w = c.elliptic ? testmesh::elliptic(A) : testmesh::rectangular(A);
            const double area = c.elliptic ? ellipticArea(w) : A;
            const testmesh::Mesh m = c.thick ? testmesh::thickWing(w, 0.12, 16, 40) : testmesh::thinWing(w, 16, 40);
            const WingResult r = liftSlope(m, area, w.span);
            ASSERT_EQ(r.code, 0);
            const double ref = helmbold(A, c.thick ? 2.0 * kPi * (1.0 + 0.77 * 0.12) : 2.0 * kPi);
            std::printf("%s %s A=%g: CLa %.4f (Trefftz %.4f), lattice %.4f, Helmbold %.4f, e %.3f\n",
                        c.elliptic ? "elliptic" : "rectangular", c.thick ? "thick" : "thin", A, r.slope,
                        r.trefftzSlope, c.lattice[k], ref, r.oswald);
            if (c.lattice[k] > 0) {
                EXPECT_NEAR(r.slope, c.lattice[k], 0.02 * c.lattice[k]) << A;
            }
            EXPECT_NEAR(r.slope, ref, c.tolerance[k] * ref) << A;
            EXPECT_NEAR(r.trefftzSlope, r.slope, 0.03 * r.slope);
            EXPECT_GT(r.slope, previous);
            if (!c.thick) {
                EXPECT_LT(r.slope, 2.0 * kPi);
            }
            previous = r.slope;
        }
    }
}

// Elliptic loading has the least induced drag for its lift and span (Munk):
// e = CL^2 / (pi A CDi) <= 1 from the Trefftz plane, whose lift and drag
// come from one span loading, and the lattice's loading of an elliptic
// planform comes close to it, from below as the strips are refined: 0.9943,
// 0.9983, 0.9993, 0.9993 at 20 to 160 panels (lift from the strips beside a
// drag from a smoother loading gave 0.986 to 0.994 here, and above 1 on
// coarser lattices; a pointed tip's strip that shed its wake from its
// leading edge, or not at all, 0.9715 on 20).
TEST(VoranValidation, EllipticWingOswaldFactor) {
    const testmesh::Planform w = testmesh::elliptic(8.0);
    std::vector<double> e;
    for (int nSpan : {20, 40, 80, 160}) {
        const WingResult r = liftSlope(testmesh::thinWing(w, 8, nSpan), ellipticArea(w), w.span);
        ASSERT_EQ(r.code, 0);
        std::printf("elliptic A=8, %d spanwise panels: e %.4f\n", nSpan, r.oswald);
        EXPECT_LE(r.oswald, 1.0) << nSpan;
        EXPECT_GT(r.oswald, 0.99) << nSpan;
        if (!e.empty()) {
            EXPECT_GE(r.oswald, e.back()) << nSpan;
        }
        e.push_back(r.oswald);
    }
    for (size_t i = 2; i < e.size(); ++i) EXPECT_NEAR(e[i], e[1], 0.003) << i;
}

TEST(VoranValidation, Warren12) {
    const testmesh::Planform w = testmesh::warren12();
    const WingResult r = liftSlope(testmesh::thinWing(w, 24, 60), 2.0 * std::sqrt(2.0), w.span);
    ASSERT_EQ(r.code, 0);
    std::printf("Warren-12: CLa %.4f (Trefftz %.4f)\n", r.slope, r.trefftzSlope);
    EXPECT_NEAR(r.slope, 2.743, 0.01 * 2.743);
}
