// The harmonic analysis: the quasi-steady limit against steady runs of the
// moved wing, Theodorsen's strip theory at high aspect ratio, panel weights,
// results and refusals.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/address_space_limit.h"
#include "unsteady_common.h"

using namespace VORAN;
using flow::Solver;
using testmesh::Mesh;
using Complex = std::complex<double>;

namespace {

constexpr double kRho = 1.225;

}  // namespace

// At k = 0 the generalized forces are the aerodynamic stiffness: for a rigid
// pitch the derivatives of the steady lift and pitching moment, which central
// differences of steady runs of the pitched wing give; a plunge changes no
// steady force. At k -> 0 the forces tend to it and their imaginary parts to
// 0. At Mach 0.5 as at 0.
TEST(VoranHarmonic, QuasiSteadyStiffnessFromSteadyRuns) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(6.0), 6, 12);
    const double axis = 0.3;
    for (float mach : {0.0f, 0.5f}) {
        SCOPED_TRACE(mach);
        Solver v = flow::make();
        ASSERT_EQ(m.load(v.get()), 0);
        v->setMach(mach);
        v->addCaseInBodyCs(10.0f, 0.0f, 0.0f);
        v->setNumWakeRows(80);
        const unsteady::Gaf g = unsteady::rigidGafs(v.get(), m, axis, {0.0f, 0.001f}, 0.5f);
        ASSERT_EQ(g.code, 0);
        // Central differences of steady runs pitched by +-0.01 rad.
        const double eps = 0.01, q = 0.5 * kRho * 100.0;
        v->setCalculationRequests(2);
        v->setOrigin(static_cast<float>(axis), 0.0f, 0.0f);
        double lift[2], moment[2];
        for (int side = 0; side < 2; ++side) {
            const std::vector<float> x = unsteady::pitched(m, axis, side ? eps : -eps);
            ASSERT_EQ(v->storeNodes(unsteady::numNodes(m), x.data()), 0);
            ASSERT_EQ(v->runSteadyStateAnalysis(), 0);
            lift[side] = v->getBodyForce(0, 2, -1);
            moment[side] = v->getMoment(0, 1, -1);
        }
        const double dLift = (lift[1] - lift[0]) / (2 * eps) / q, dMoment = (moment[1] - moment[0]) / (2 * eps) / q;
        std::printf("Mach %.1f: Q(0) lift/pitch %.4f (steady runs %.4f), moment/pitch %.4f (%.4f)\n", mach,
                    g.q[1].real(), dLift, g.q[3].real(), dMoment);
        // Rows: the force along plunge (lift), along pitch (moment about the axis).
        EXPECT_NEAR(g.q[1].real(), dLift, 0.003 * std::fabs(dLift));
        EXPECT_NEAR(g.q[3].real(), dMoment, 0.003 * std::fabs(dLift));
        EXPECT_EQ(g.q[0], Complex(0.0));
        EXPECT_EQ(g.q[2], Complex(0.0));
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(g.q[e].imag(), 0.0);
            EXPECT_NEAR(std::abs(g.q[4 + e] - g.q[e]), 0.0, 0.01 * std::fabs(dLift));
        }
    }
}

// A flat wing pitching about mid-chord and plunging approaches Theodorsen's
// strip values (the section forces times the span) as its aspect ratio grows.
// Relative difference of the 2 x 2 matrix (Frobenius norm) at k = 0.1 to 1:
// aspect ratio 10 on a coarse mesh, within 25 %.
TEST(VoranHarmonic, StripTheoryAtHighAspectRatio) {
    const std::vector<float> k = {0.1f, 0.3f, 0.5f, 1.0f};
    const double A = 10.0, b = 0.5;
    Solver v = flow::make();
    const Mesh m = testmesh::thinWing(testmesh::rectangular(A), 6, 16);
    ASSERT_EQ(m.load(v.get()), 0);
    v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
    v->setWakeLength(30.0f);
    v->setNumWakeRows(150);
    const unsteady::Gaf g = unsteady::rigidGafs(v.get(), m, 0.5, k, static_cast<float>(b));
    ASSERT_EQ(g.code, 0);
    for (size_t f = 0; f < k.size(); ++f) {
        EXPECT_LT(unsteady::stripDifference(g, f, k[f], A, b), 0.25) << "k " << k[f];
        const std::vector<Complex> strip = unsteady::stripForces(k[f], A, b);
        // The signs of every term: the wing lags the section the same way.
        for (int e = 0; e < 4; ++e) {
            if (std::fabs(strip[e].real()) > 0.1 * std::abs(strip[e])) {
                EXPECT_EQ(g.q[4 * f + e].real() > 0, strip[e].real() > 0) << "k " << k[f] << " term " << e;
            }
            if (std::fabs(strip[e].imag()) > 0.1 * std::abs(strip[e])) {
                EXPECT_EQ(g.q[4 * f + e].imag() > 0, strip[e].imag() > 0) << "k " << k[f] << " term " << e;
            }
        }
    }
}

// The wake's rows carry the phase lag along their length and start from the
// trailing edge without a step, so the forces hardly depend on the rows'
// length: rows of 0.8, 0.4 and 0.1 chord against 0.05 chord, at k = 0.5 and
// 1.5, cosine and uniform chord panels (rows of constant strength were tens
// of percent apart at these lengths).
TEST(VoranHarmonic, ForcesConvergeWithTheWakeRows) {
    const std::vector<float> k = {0.5f, 1.5f};
    for (bool uniform : {false, true}) {
        SCOPED_TRACE(uniform ? "uniform chord panels" : "cosine chord panels");
        const Mesh m = testmesh::thinWing(testmesh::rectangular(6.0), 12, 8, 0, uniform);
        auto forces = [&](double row) {
            Solver v = flow::make();
            EXPECT_EQ(m.load(v.get()), 0);
            v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
            v->setWakeLength(8.0f);
            v->setNumWakeRows(static_cast<int>(std::lround(8.0 / row)));
            const unsteady::Gaf g = unsteady::rigidGafs(v.get(), m, 0.5, k, 0.5f);
            EXPECT_EQ(g.code, 0);
            return g.q;
        };
        const std::vector<Complex> finest = forces(0.05);
        std::vector<double> previous(k.size(), 1.0);
        for (double row : {0.8, 0.4, 0.1}) {
            const std::vector<Complex> q = forces(row);
            for (size_t f = 0; f < k.size(); ++f) {
                double difference = 0.0, size = 0.0;
                for (int e = 0; e < 4; ++e) {
                    difference += std::norm(q[4 * f + e] - finest[4 * f + e]);
                    size += std::norm(finest[4 * f + e]);
                }
                const double d = std::sqrt(difference / size);
                std::printf("rows of %.2f chord, k = %.1f: %.4f %% from rows of 0.05\n", row, k[f], 100.0 * d);
                EXPECT_LT(d, previous[f]) << "row " << row << " k " << k[f];
                EXPECT_LT(d, row > 0.5 ? 0.005 : 0.001) << "row " << row << " k " << k[f];
                previous[f] = d;
            }
        }
    }
}

// Panel weights take a panel's load out of the generalized forces, not its
// motion: the two halves of a symmetric wing give half the forces each.
TEST(VoranHarmonic, PanelWeightsSplitTheWork) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 4, 8);
    Solver v = flow::make();
    ASSERT_EQ(m.load(v.get()), 0);
    v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
    v->setNumWakeRows(60);
    const std::vector<float> k = {0.0f, 0.4f};
    const unsteady::Gaf all = unsteady::rigidGafs(v.get(), m, 0.25, k, 0.5f);
    std::vector<float> left(m.numPanels(), 0.0f), right(m.numPanels(), 0.0f);
    for (int p = 0; p < m.numPanels(); ++p)
        (m.xyz[3 * m.quads[p][0] + 1] + m.xyz[3 * m.quads[p][2] + 1] < 0.0f ? left : right)[p] = 1.0f;
    const unsteady::Gaf l = unsteady::rigidGafs(v.get(), m, 0.25, k, 0.5f, left.data());
    std::vector<float> pressureLeft(m.numPanels()), dummy(m.numPanels());
    ASSERT_EQ(v->getHarmonicPressure(1, 1, pressureLeft.data(), dummy.data()), 0);
    const unsteady::Gaf r = unsteady::rigidGafs(v.get(), m, 0.25, k, 0.5f, right.data());
    std::vector<float> pressureRight(m.numPanels());
    ASSERT_EQ(v->getHarmonicPressure(1, 1, pressureRight.data(), dummy.data()), 0);
    ASSERT_TRUE(all.code == 0 && l.code == 0 && r.code == 0);
    for (size_t e = 0; e < all.q.size(); ++e) {
        EXPECT_NEAR(std::abs(l.q[e] + r.q[e] - all.q[e]), 0.0, 1e-5 * (1.0 + std::abs(all.q[e])));
        EXPECT_NEAR(std::abs(l.q[e] - r.q[e]), 0.0, 1e-3 * (1.0 + std::abs(all.q[e])));
    }
    for (int p = 0; p < m.numPanels(); ++p) EXPECT_EQ(pressureLeft[p], pressureRight[p]);  // the pressure stays
}

// What the results hold, and refusals with their codes.
TEST(VoranHarmonic, ResultsAndRefusals) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 4, 4);
    const int nodes = unsteady::numNodes(m), N = m.numPanels();
    const std::vector<float> modes = unsteady::plungeAndPitch(m, 0.25);
    Solver v = flow::make();
    float re[4], im[4];
    EXPECT_EQ(v->getGeneralizedAeroForces(0, re, im), ERR_NO_RESULTS);
    const float k[3] = {0.0f, 0.2f, 0.5f};
    EXPECT_EQ(v->runHarmonicAnalysis(2, 0, modes.data(), 3, k, 0.5f, nullptr), ERR_NO_PANELS);
    ASSERT_EQ(m.load(v.get()), 0);
    EXPECT_EQ(v->runHarmonicAnalysis(2, nodes, modes.data(), 3, k, 0.5f, nullptr), ERR_NO_CASES);
    v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
    const float negative[2] = {0.0f, -0.1f}, nan[1] = {std::nanf("")};
    std::vector<float> badShape = modes;
    badShape[5] = std::nanf("");
    const std::vector<float> weights(N, 1.0f);
    std::vector<float> badWeights = weights;
    badWeights[2] = INFINITY;
    struct Case {
        const char* what;
        int modes, nodes;
        const float* shapes;
        int F;
        const float* k;
        float b;
        const float* weights;
        int code;
    };
    const Case cases[] = {
        {"no modes", 0, nodes, modes.data(), 3, k, 0.5f, nullptr, ERR_NO_MODES},
        {"negative count", -1, nodes, modes.data(), 3, k, 0.5f, nullptr, ERR_NEGATIVE_COUNT},
        {"too many modes", kMaxHarmonicModes + 1, nodes, modes.data(), 3, k, 0.5f, nullptr, ERR_COUNT_ABOVE_LIMIT},
        {"too many frequencies", 2, nodes, modes.data(), kMaxReducedFrequencies + 1, k, 0.5f, nullptr, ERR_COUNT_ABOVE_LIMIT},
        {"other node count", 2, nodes - 1, modes.data(), 3, k, 0.5f, nullptr, ERR_NODE_COUNT_MISMATCH},
        {"negative reduced frequency", 2, nodes, modes.data(), 2, negative, 0.5f, nullptr, ERR_FLUTTER_REDUCED_FREQUENCIES},
        {"reduced frequency not finite", 2, nodes, modes.data(), 1, nan, 0.5f, nullptr, ERR_FLUTTER_REDUCED_FREQUENCIES},
        {"semichord zero", 2, nodes, modes.data(), 3, k, 0.0f, nullptr, ERR_FLUTTER_REDUCED_FREQUENCIES},
        {"mode shape not finite", 2, nodes, badShape.data(), 3, k, 0.5f, nullptr, ERR_NODE_NOT_FINITE},
        {"weight not finite", 2, nodes, modes.data(), 3, k, 0.5f, badWeights.data(), ERR_NODE_NOT_FINITE},
        {"no mode shapes", 2, nodes, nullptr, 3, k, 0.5f, nullptr, ERR_MISSING_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(v->runHarmonicAnalysis(c.modes, c.nodes, c.shapes, c.F, c.k, c.b, c.weights), c.code);
    }
    v->addCaseInBodyCs(1.0f, 0.0f, 0.1f);
    EXPECT_EQ(v->runHarmonicAnalysis(2, nodes, modes.data(), 3, k, 0.5f, nullptr), ERR_ONE_FLOW_CASE_NEEDED);
    v->clearCases();
    v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(v->getGeneralizedAeroForces(0, re, im), ERR_NO_RESULTS);  // nothing succeeded yet
    ASSERT_EQ(v->runHarmonicAnalysis(2, nodes, modes.data(), 3, k, 0.5f, weights.data()), 0);
    ASSERT_EQ(v->getGeneralizedAeroForces(2, re, im), 0);
    EXPECT_EQ(v->getGeneralizedAeroForces(3, re, im), ERR_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(v->getGeneralizedAeroForces(-1, re, im), ERR_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(v->getGeneralizedAeroForces(0, nullptr, im), ERR_MISSING_DATA);
    std::vector<float> pr(N), pi(N);
    ASSERT_EQ(v->getHarmonicPressure(2, 1, pr.data(), pi.data()), 0);
    EXPECT_EQ(v->getHarmonicPressure(2, 2, pr.data(), pi.data()), ERR_INDEX_OUT_OF_RANGE);
    // The results keep their panel count when panels are added; a clear of
    // the panels ends them.
    const int extra[3] = {0, 1, 6};
    ASSERT_EQ(v->addBodyPanel(1, extra, 0), 0);
    EXPECT_EQ(v->getHarmonicPressure(2, 1, pr.data(), pi.data()), 0);
    v->clearPanels();
    EXPECT_EQ(v->getHarmonicPressure(2, 1, pr.data(), pi.data()), ERR_NO_RESULTS);
    // No reduced frequencies: a run with nothing to read.
    ASSERT_EQ(m.load(v.get()), 0);
    ASSERT_EQ(v->runHarmonicAnalysis(2, nodes, modes.data(), 0, nullptr, 0.5f, nullptr), 0);
    EXPECT_EQ(v->getGeneralizedAeroForces(0, re, im), ERR_INDEX_OUT_OF_RANGE);
}

// A steady and a harmonic run under an address-space limit that leaves no
// room, or room for about one, of the BLAS work buffers (128 MiB of address
// space each; the system's OpenBLAS maps one as a thread's call first needs
// it and retries a failing mapping for ever): the run fails with the panel
// method's memory error and says what it lacked, or solves as it does
// without the limit. Either way it returns (a hang would meet the test run's
// timeout). Each case runs in a fresh process (a death test of the
// "threadsafe" style, the test binary started again), whose BLAS has mapped
// no buffer yet, as a program starting its first run has.
TEST(VoranMemory, RunsUnderAnAddressSpaceLimitFailOrSolveAndReturn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool harmonic;
        std::size_t headroom;  // above what the process maps when the limit is set
        bool mayFail, maySolve;
    };
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const Case cases[] = {
        {"steady, no room for a work buffer", false, 100 * MiB, true, false},
        {"steady, room for about one", false, 450 * MiB, true, true},
        {"harmonic, no room for a work buffer", true, 100 * MiB, true, false},
        {"harmonic, room for about one", true, 450 * MiB, true, true},
    };
    constexpr int kWrongOutcome = 1, kNoMessage = 2, kWrongResult = 3, kNoLimit = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = [&]() -> int {
            const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 12, 16);
            const std::vector<float> k = {0.0f, 0.3f};
            // One run's figures: the lift coefficient, or the generalized forces.
            auto run = [&](std::vector<std::complex<double>>& out, std::vector<std::string>* errors) {
                struct Errors : IVoranCallback {
                    std::vector<std::string>* to = nullptr;
                    void message(const char*, bool) override {}
                    void warning(const char*) override {}
                    void error(const char* text) override {
                        if (to) to->push_back(text);
                    }
                } callback;
                callback.to = errors;
                Solver v = flow::make();
                v->setCallback(&callback, false);
                if (m.load(v.get()) != 0) return -1;
                v->setArea(4.0f);
                v->setCalculationRequests(1);
                v->addCaseInAeroCs(1.0f, c.harmonic ? 0.0f : static_cast<float>(3.0 * flow::kPi / 180.0), 0.0f);
                if (!c.harmonic) {
                    const int code = v->runSteadyStateAnalysis();
                    if (code == 0) out.assign(1, v->getAeroForceCoef(0, 2, -1));
                    return code;
                }
                const unsteady::Gaf g = unsteady::rigidGafs(v.get(), m, 0.25, k, 0.5f);
                out = g.q;
                return g.code;
            };
            rlimit unlimited{};
            if (getrlimit(RLIMIT_AS, &unlimited) != 0) return kNoLimit;
            rlimit limit = unlimited;
            limit.rlim_cur = testing_limits::mappedBytes() + c.headroom;
            if (setrlimit(RLIMIT_AS, &limit) != 0) return kNoLimit;
            std::vector<std::complex<double>> limited, free;
            std::vector<std::string> errors;
            const int code = run(limited, &errors);
            setrlimit(RLIMIT_AS, &unlimited);
            if (code == ERR_NOT_ENOUGH_MEMORY) {
                if (!c.mayFail) return kWrongOutcome;
                return !errors.empty() && errors.back().find("memory") != std::string::npos ? 0 : kNoMessage;
            }
            if (code != 0 || !c.maySolve) return kWrongOutcome;
            if (run(free, nullptr) != 0 || free.size() != limited.size()) return kWrongResult;
            for (std::size_t e = 0; e < free.size(); ++e)
                if (!(std::abs(free[e] - limited[e]) <= 1e-6 * (1.0 + std::abs(free[e])))) return kWrongResult;
            return 0;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "1: another outcome, 2: no memory message, 3: another result than without the limit, 4: no limit";
    }
}
