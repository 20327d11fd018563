// The natural frequencies analysis through the public interface: closed-form
// beam frequencies, a free plate with its rigid-body modes, sparse against
// dense storage, the three roads of the sparse search, the error paths, a stop
// during the eigen solution and the caller's requested number of modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EigenTestModels.h"
#include "address_space_limit.h"

using namespace ZELTO;
using namespace ZELTO::apitest;

namespace {

std::vector<float> frequencies(IZelto& z) {
    int n = -1;
    EXPECT_EQ(z.getNumModes(&n, NATURAL_FREQUENCIES), ERR_NONE);
    std::vector<float> out;
    for (int m = 0; m < n; ++m) {
        float f = 0;
        EXPECT_EQ(z.getFrequency(m, &f, NATURAL_FREQUENCIES), ERR_NONE);
        out.push_back(f);
    }
    return out;
}

// Cantilever (clamped at node 0) of the planar beam.
SolverPtr cantilever(const PlanarBeam& p, ZELTO_STORAGE_SYSTEM storage) {
    SolverPtr z = buildPlanarBeam(p, storage);
    for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
    return z;
}

// Cantilever frequencies f_i = beta_i^2 / (2 pi L^2) sqrt(EI / (rho A)),
// beta_i L = 1.87510, 4.69409, 7.85476 (Euler-Bernoulli, clamped-free).
std::vector<double> cantileverClosedForm(const PlanarBeam& p) {
    const double c = p.bendingSpeed() / (2.0 * kPi * static_cast<double>(p.L) * p.L);
    return {1.87510 * 1.87510 * c, 4.69409 * 4.69409 * c, 7.85476 * 7.85476 * c};
}

class FrequencyStorages : public ::testing::TestWithParam<ZELTO_STORAGE_SYSTEM> {};

}  // namespace

// 20 beam elements: the three lowest bending frequencies within 0.5 % of the
// closed form, mass-normalised mode shapes (phi^T M phi = 1 gives a tip value
// of the order 1/sqrt(rho A L)), and a clamped root that does not move.
TEST_P(FrequencyStorages, CantileverGivesTheClosedForm) {
    PlanarBeam p;
    SolverPtr z = cantilever(p, GetParam());
    ASSERT_EQ(z->setNfaNumModes(3), ERR_NONE);
    ASSERT_EQ(z->setNfaUpperFreq(0.0), ERR_NONE);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    EXPECT_TRUE(linesOf(cb, "warning").empty());
    const std::vector<double> expected = cantileverClosedForm(p);
    const std::vector<float> f = frequencies(*z);
    ASSERT_EQ(f.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f[i], expected[i], 0.005 * expected[i]) << "mode " << i + 1;
    // Tip of the first mode: a cantilever mode normalised to its mass has
    // |phi(L)| = 2 / sqrt(rho A L).
    float tip = 0.0f, root = 1.0f;
    ASSERT_EQ(z->getEigenvectorValue(p.count, 1, 0, &tip, NATURAL_FREQUENCIES), ERR_NONE);
    ASSERT_EQ(z->getEigenvectorValue(0, 1, 0, &root, NATURAL_FREQUENCIES), ERR_NONE);
    const double expectedTip = 2.0 / std::sqrt(static_cast<double>(p.rho) * p.A() * p.L);
    EXPECT_NEAR(std::fabs(tip), expectedTip, 0.01 * expectedTip);
    EXPECT_EQ(root, 0.0f);
    float omega2 = 0.0f;
    ASSERT_EQ(z->getEigenvalue(0, &omega2, NATURAL_FREQUENCIES), ERR_NONE);
    EXPECT_NEAR(omega2, std::pow(2.0 * kPi * f[0], 2), 1e-5 * omega2);
    EXPECT_EQ(z->getProgress(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, FrequencyStorages, ::testing::Values(SPARSE, DENSE),
                         [](const auto& info) { return std::string(info.param == SPARSE ? "Sparse" : "Dense"); });

// Dense storage under address-space limits that leave no room, or room for
// about one, of the BLAS work buffers (128 MiB of address space each, mapped
// by OpenBLAS as a call first needs one and retried for ever when the mapping
// fails): the analysis fails with "Not enough memory" or gives the closed
// form, and either way returns (a hang would meet the test run's timeout).
// Each limit in a fresh process (a death test of the "threadsafe" style),
// whose BLAS has mapped no buffer yet.
TEST(NaturalFrequencies, DenseStorageUnderAnAddressSpaceLimitFailsOrSolvesAndReturns) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kWrongError = 1, kWrongFrequency = 2, kNoLimit = 3;
    for (const std::size_t headroom : {64u, 100u, 150u, 400u}) {
        SCOPED_TRACE("headroom " + std::to_string(headroom) + " MiB");
        auto body = [&]() -> int {
            PlanarBeam p;
            SolverPtr z = cantilever(p, DENSE);
            z->setNfaNumModes(3);
            z->setNfaUpperFreq(0.0);
            if (!testing_limits::limitAddressSpace(headroom << 20)) return kNoLimit;
            const ZELTO_ERROR run = z->runNaturalFrequenciesAnalysis();
            if (run == ERR_NOT_ENOUGH_MEMORY && headroom < 400u) return 0;
            if (run != ERR_NONE) {
                std::fprintf(stderr, "run ended with error %d\n", static_cast<int>(run));
                return kWrongError;
            }
            const std::vector<double> expected = cantileverClosedForm(p);
            const std::vector<float> f = frequencies(*z);
            if (f.size() != 3u) return kWrongFrequency;
            for (int i = 0; i < 3; ++i)
                if (!(std::fabs(f[i] - expected[i]) <= 0.005 * expected[i])) return kWrongFrequency;
            return 0;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "1: another outcome, 2: wrong frequencies, 3: no limit";
    }
}

// A free plate of 20 x 20 shells (a = 10 m) in fresh processes whose OpenMP
// threads take 1 GiB of stack each (OMP_STACKSIZE), four allowed, under
// address-space limits that hold none of the three more threads its regions
// ask for, one, or all: libgomp ended the process at the first two ("Thread
// creation failed", exit code 1); now every run gives the frequencies of a
// run without a limit, the first elastic ones within 1.5 % of the plate's
// (lambda = omega a^2 sqrt(rho t / D) = 13.468, 19.596, 24.270).
TEST(NaturalFrequencies, OpenMpThreadsThatCannotStartLeaveTheRunToThoseThatCan) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Plate p;
    p.nx = p.ny = 20;
    auto solve = [&](std::vector<float>& f) {
        SolverPtr z = buildPlate(p, SPARSE);
        z->setNfaNumModes(9);
        z->setNfaUpperFreq(0.0);
        const ZELTO_ERROR run = z->runNaturalFrequenciesAnalysis();
        if (run == ERR_NONE) f = frequencies(*z);
        return run;
    };
    // On a thread of its own, whose OpenMP pool ends with it: the death
    // tests' children run this part too, before their limit, and wait for
    // the pool's threads to be gone.
    const int threadsBefore = testing_limits::threadCount();
    std::vector<float> free;
    ZELTO_ERROR unlimited = ERR_NONE;
    std::thread([&] { unlimited = solve(free); }).join();
    ASSERT_EQ(unlimited, ERR_NONE);
    ASSERT_TRUE(testing_limits::awaitThreadCount(threadsBefore));
    ASSERT_EQ(free.size(), 9u);
    const double toLambda = 2.0 * kPi * p.a * p.a * std::sqrt(p.rho * p.t / p.D());
    const double lambda[3] = {13.468, 19.596, 24.270};
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(free[6 + m] * toLambda, lambda[m], 0.015 * lambda[m]) << "mode " << 7 + m;

    const testing_limits::ScopedVariable stack("OMP_STACKSIZE", "1G"), threads("OMP_NUM_THREADS", "4"),
        blas("OPENBLAS_NUM_THREADS", "4");
    constexpr int kWrongError = 1, kWrongFrequency = 2, kNoLimit = 3;
    for (const std::size_t headroom : {1536u, 3072u, 8192u}) {
        SCOPED_TRACE("headroom " + std::to_string(headroom) + " MiB");
        auto body = [&]() -> int {
            if (!testing_limits::limitAddressSpace(headroom << 20)) return kNoLimit;
            std::vector<float> f;
            if (const ZELTO_ERROR run = solve(f); run != ERR_NONE) {
                std::fprintf(stderr, "run ended with error %d\n", static_cast<int>(run));
                return kWrongError;
            }
            if (f.size() != free.size()) return kWrongFrequency;
            for (std::size_t m = 6; m < f.size(); ++m)
                if (!(std::fabs(f[m] - free[m]) <= 1e-5 * free[m])) return kWrongFrequency;
            return 0;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "1: another outcome, 2: other frequencies, 3: no limit";
    }
}

// A free plate (8 x 8 shells): sparse and dense storage agree to 1e-5 on the
// elastic frequencies; both give six rigid-body modes near 0 and no warning.
TEST(NaturalFrequencies, SparseAndDenseAgreeOnAFreePlate) {
    Plate p;
    p.nx = p.ny = 8;
    std::vector<float> f[2];
    for (int s = 0; s < 2; ++s) {
        SolverPtr z = buildPlate(p, s == 0 ? SPARSE : DENSE);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        z->setNfaNumModes(12);
        z->setNfaUpperFreq(0.0);
        ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
        EXPECT_TRUE(linesOf(cb, "warning").empty());
        f[s] = frequencies(*z);
        ASSERT_EQ(f[s].size(), 12u);
        for (int m = 0; m < 6; ++m) EXPECT_LT(std::fabs(f[s][m]), 1e-3f) << "rigid mode " << m + 1;
        EXPECT_GT(f[s][6], 1.0f);
    }
    for (int m = 6; m < 12; ++m) EXPECT_NEAR(f[1][m], f[0][m], 1e-5 * f[0][m]) << "mode " << m + 1;
}

namespace {

// A free space frame of steel tubes in N, mm, t: four longerons 2000 mm long
// at the corners of a 200 x 200 mm square, joined by a square frame every
// 100 mm; a point mass of 0.01 t beyond one end, carried by a rigid
// multi-point constraint from that end's four corners, and another one
// 50 mm off the other end, whose motion the average constraint takes from
// that end's corners.
SolverPtr buildFreeFrame(ZELTO_STORAGE_SYSTEM storage) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    z->addMaterial(210000.0f, 0.3f, 7.85e-9f);
    const float section[10] = {-10, -10, 10, -10, 10, 10, -10, 10, -10, -10};
    z->addBeamProperty(0, 10, section);
    z->addPointMassProperty(0.01f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    constexpr int kStations = 21;
    const float corner[4][2] = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    auto node = [](int station, int c) { return 4 * station + c; };
    for (int s = 0; s < kStations; ++s)
        for (const auto& yz : corner) {
            const float xyz[3] = {100.0f * static_cast<float>(s), yz[0], yz[1]};
            z->addNode(xyz);
        }
    const float alongX[3] = {0, 0, 1}, across[3] = {1, 0, 0};
    for (int s = 0; s < kStations; ++s)
        for (int c = 0; c < 4; ++c) {
            const int ring[2] = {node(s, c), node(s, (c + 1) % 4)};
            z->addBeamElement(0, ring, across);
            if (s + 1 < kStations) {
                const int longeron[2] = {node(s, c), node(s + 1, c)};
                z->addBeamElement(0, longeron, alongX);
            }
        }
    const float ends[2][3] = {{2100.0f, 100.0f, 100.0f}, {-50.0f, 100.0f, 100.0f}};
    for (const auto& xyz : ends) z->addNode(xyz);
    const int massNodes[2] = {4 * kStations, 4 * kStations + 1};
    for (int m : massNodes) z->addPointMassElement(1, m, nullptr);
    const int last[4] = {node(kStations - 1, 0), node(kStations - 1, 1), node(kStations - 1, 2), node(kStations - 1, 3)};
    const int first[4] = {node(0, 0), node(0, 1), node(0, 2), node(0, 3)};
    const double weights[4] = {1, 1, 1, 1};
    EXPECT_EQ(z->addRigidMpc(massNodes[0], last, 4, true), ERR_NONE);
    EXPECT_EQ(z->addAverageMpc(massNodes[1], first, 4, weights), ERR_NONE);
    return z;
}

// A free block of 10 x 3 x 3 steel hexahedra of 20 mm.
SolverPtr buildFreeBlock(ZELTO_STORAGE_SYSTEM storage) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    z->addMaterial(210000.0f, 0.3f, 7.85e-9f);
    z->addSolidProperty(0);
    constexpr int nx = 10, ny = 3, nz = 3;
    auto node = [](int i, int j, int k) { return i + (nx + 1) * (j + (ny + 1) * k); };
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const float xyz[3] = {20.0f * static_cast<float>(i), 20.0f * static_cast<float>(j),
                                      20.0f * static_cast<float>(k)};
                z->addNode(xyz);
            }
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int h[8] = {node(i, j, k),     node(i + 1, j, k),     node(i + 1, j + 1, k),
                                  node(i, j + 1, k), node(i, j, k + 1),     node(i + 1, j, k + 1),
                                  node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)};
                z->addHexaElement(0, h);
            }
    return z;
}

}  // namespace

// Free structures of every element kind, each above the size that the
// eigensolver solves densely: with sparse storage the lowest-modes search
// returns six rigid-body modes below 1 % of the first elastic frequency and
// the elastic frequencies of LAPACK's dense solution (dense storage) to
// 1e-5, with no warning. Plates of quadrilateral and of triangular shells, a
// space frame of beams with point masses on a rigid and an average
// constraint, a block of hexahedra.
TEST(NaturalFrequencies, FreeStructuresGiveRigidModesAndTheDenseElasticModes) {
    struct Case {
        const char* name;
        std::function<SolverPtr(ZELTO_STORAGE_SYSTEM)> build;
    };
    auto plate = [](bool triangles) {
        return [triangles](ZELTO_STORAGE_SYSTEM storage) {
            Plate p;
            p.nx = p.ny = 12;
            p.triangles = triangles;
            return buildPlate(p, storage);
        };
    };
    const std::vector<Case> cases = {
        {"quadrilateral plate", plate(false)}, {"triangle plate", plate(true)},
        {"beam frame", buildFreeFrame},        {"hexahedral block", buildFreeBlock}};
    constexpr int kModes = 14;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> f[2];
        for (int s = 0; s < 2; ++s) {
            SolverPtr z = c.build(s == 0 ? SPARSE : DENSE);
            RecordingCallback cb;
            z->setCallback(&cb, false);
            ASSERT_EQ(z->setNfaNumModes(kModes), ERR_NONE);
            ASSERT_EQ(z->setNfaUpperFreq(0.0), ERR_NONE);
            ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
            EXPECT_TRUE(linesOf(cb, "warning").empty()) << (s == 0 ? "sparse" : "dense");
            ASSERT_GT(z->getNumDofs(), 300);
            f[s] = frequencies(*z);
            ASSERT_EQ(f[s].size(), static_cast<std::size_t>(kModes));
        }
        for (int s = 0; s < 2; ++s)
            for (int m = 0; m < 6; ++m) EXPECT_LT(std::fabs(f[s][m]), 0.01f * f[1][6]) << "rigid mode " << m + 1;
        for (int m = 6; m < kModes; ++m) EXPECT_NEAR(f[0][m], f[1][m], 1e-5 * f[1][m]) << "mode " << m + 1;
    }
}

// A clamped strip of a flat plate wing (5 x 60 shells of 12 mm aluminium,
// 0.5 m by 4 m, clamped along a chord line off its centre), large enough for
// the block iteration of the sparse search: its 20 lowest frequencies agree
// with LAPACK's dense generalised eigensolver (dense storage) to 1e-5, and its
// mode shapes to the same digits up to sign. A flat plate decouples its
// bending from its membrane and drilling terms, whose stiffness dwarfs the
// bending one in the inner products of the iteration.
TEST(NaturalFrequencies, SparseAndDenseAgreeOnAClampedPlateStrip) {
    Plate p;
    p.nx = 5;
    p.ny = 60;
    p.a = 0.5f;
    p.b = 4.0f;
    p.t = 0.012f;
    p.E = 71.7e9f;
    p.nu = 0.33f;
    p.rho = 2810.0f;
    constexpr int kModes = 20;
    const int clamped = 31;
    std::vector<float> f[2];
    std::vector<std::vector<float>> shapes[2];
    for (int s = 0; s < 2; ++s) {
        SolverPtr z = buildPlate(p, s == 0 ? SPARSE : DENSE);
        for (int i = 0; i <= p.nx; ++i)
            for (int dof = 0; dof < 6; ++dof) z->addConstraint(p.node(i, clamped), dof);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->setNfaNumModes(kModes), ERR_NONE);
        ASSERT_EQ(z->setNfaUpperFreq(0.0), ERR_NONE);
        ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
        EXPECT_TRUE(linesOf(cb, "warning").empty());
        f[s] = frequencies(*z);
        ASSERT_EQ(f[s].size(), static_cast<std::size_t>(kModes));
        // The out-of-plane displacement of the free tip's nodes.
        for (int m = 0; m < kModes; ++m) {
            std::vector<float> tip;
            for (int i = 0; i <= p.nx; ++i) {
                float w = 0.0f;
                EXPECT_EQ(z->getEigenvectorValue(p.node(i, p.ny), 2, m, &w, NATURAL_FREQUENCIES), ERR_NONE);
                tip.push_back(w);
            }
            shapes[s].push_back(tip);
        }
    }
    for (int m = 0; m < kModes; ++m) {
        EXPECT_NEAR(f[0][m], f[1][m], 1e-5 * f[1][m]) << "mode " << m + 1;
        float largest = 0.0f, dot = 0.0f;
        for (int i = 0; i <= p.nx; ++i) {
            largest = std::max(largest, std::fabs(shapes[1][m][i]));
            dot += shapes[0][m][i] * shapes[1][m][i];
        }
        const float sign = dot < 0.0f ? -1.0f : 1.0f;
        for (int i = 0; i <= p.nx; ++i)
            EXPECT_NEAR(sign * shapes[0][m][i], shapes[1][m][i], 1e-4f * largest + 1e-6f) << "mode " << m + 1;
    }
}

// The roads of the sparse search, each against the closed form of the
// cantilever (modes at 16.7, 104.7, 293.2 and about 575 Hz), and the same
// options with dense storage:
//   - direct: a number of modes and an upper limit;
//   - count only: number 0 with an upper limit, every mode in the interval;
//   - search: no upper limit, the lowest modes above the lower limit.
// Limits that hold fewer modes than the number asked for end well, with a
// warning that says how many were found within which limits.
TEST_P(FrequencyStorages, RoadsGiveTheModesInTheirLimits) {
    struct Case {
        const char* name;
        int modes;
        double lower, upper;
        std::vector<int> expectedModes;  // indices into the closed form
        const char* roadLine;            // sparse storage only; null: none
        const char* warning = nullptr;   // the one warning; null: none
    };
    const std::vector<Case> cases = {
        {"direct", 3, 0.0, 200.0, {0, 1}, nullptr,
         "Found 2 of the 3 requested modes below the upper frequency limit of 200 Hz: raise the upper frequency "
         "limit, or set it to 0 to get the lowest modes"},
        {"direct above a lower limit", 3, 50.0, 300.0, {1, 2}, nullptr,
         "Found 2 of the 3 requested modes between 50 and 300 Hz: raise the upper frequency limit, or set it to 0 "
         "to get the lowest modes"},
        {"direct, enough modes", 2, 0.0, 200.0, {0, 1}, nullptr},
        {"count only", 0, 0.0, 300.0, {0, 1, 2}, "Counting modes within frequency limits..."},
        {"count above a lower limit", 0, 50.0, 300.0, {1, 2}, "Counting modes within frequency limits..."},
        {"search", 2, 0.0, 0.0, {0, 1}, "Searching for frequency range of 2 lowest modes..."},
        {"search above a lower limit", 2, 50.0, 0.0, {1, 2}, "Searching for frequency range of 2 lowest modes..."},
    };
    PlanarBeam p;
    const std::vector<double> closedForm = cantileverClosedForm(p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverPtr z = cantilever(p, GetParam());
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->setNfaNumModes(c.modes), ERR_NONE);
        ASSERT_EQ(z->setNfaLowerFreq(c.lower), ERR_NONE);
        ASSERT_EQ(z->setNfaUpperFreq(c.upper), ERR_NONE);
        ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
        const std::vector<float> f = frequencies(*z);
        ASSERT_EQ(f.size(), c.expectedModes.size());
        for (std::size_t i = 0; i < f.size(); ++i)
            EXPECT_NEAR(f[i], closedForm[static_cast<std::size_t>(c.expectedModes[i])],
                        0.005 * closedForm[static_cast<std::size_t>(c.expectedModes[i])]);
        const bool searched = hasLineStarting(cb, "message", "Modes within ");
        if (GetParam() == SPARSE && c.roadLine) {
            EXPECT_TRUE(hasLine(cb, "message", c.roadLine));
            EXPECT_TRUE(searched);
        } else {
            EXPECT_FALSE(searched);
        }
        EXPECT_EQ(z->getNfaNumModes(), c.modes);
        EXPECT_EQ(linesOf(cb, "warning"), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
}

// The search for the lowest modes' range advances the progress while its
// estimate iterates, and ends the search at 0.6, before the eigen solution
// takes the progress to its end.
TEST(NaturalFrequencies, ProgressAdvancesThroughTheRangeSearch) {
    struct ProgressAtLines : IZeltoCallback {
        IZelto* solver = nullptr;
        float atCount = -1.0f, atRange = -1.0f;
        void message(const char* text, bool newLine) override {
            if (!newLine) return;
            const std::string line(text);
            if (line.find(" modes below ") != std::string::npos && atCount < 0.0f) atCount = solver->getProgress();
            if (line.rfind("Modes within ", 0) == 0) atRange = solver->getProgress();
        }
        void warning(const char*) override {}
        void error(const char*) override {}
    };
    Plate p;
    p.nx = p.ny = 12;
    SolverPtr z = buildPlate(p, SPARSE);
    ProgressAtLines cb;
    cb.solver = z.get();
    z->setCallback(&cb, false);
    ASSERT_EQ(z->setNfaNumModes(10), ERR_NONE);
    ASSERT_EQ(z->setNfaUpperFreq(0.0), ERR_NONE);
    ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    EXPECT_GT(cb.atCount, 0.06f);  // beyond the assembly's end, 0.0497
    EXPECT_LT(cb.atCount, 0.6f);
    EXPECT_FLOAT_EQ(cb.atRange, 0.6f);
    EXPECT_EQ(z->getProgress(), 1.0f);
}

// The count-only road from a lower limit of 0 reaches slightly below zero:
// -max(1e-6 (2 pi 100)^2, 1) = -1, written as the frequency -0.159155.
TEST(NaturalFrequencies, CountLineOfTheDefaultLimits) {
    PlanarBeam p;
    SolverPtr z = cantilever(p, SPARSE);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    z->setNfaNumModes(0);
    ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    EXPECT_TRUE(hasLine(cb, "message", "Modes within -0.159155 and 100.000000 Hz: 1"));
    EXPECT_TRUE(hasLine(cb, "message", "  Number of requested modes:    all within frequency limits"));
    EXPECT_EQ(frequencies(*z).size(), 1u);
}

// Failures: their codes and error lines, and no results afterwards.
TEST_P(FrequencyStorages, OptionAndSearchErrors) {
    struct Case {
        const char* name;
        int modes;
        double lower, upper;
        float rho;
        ZELTO_ERROR code;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"neither a number nor an upper limit", 0, 0.0, 0.0, 7.85e-9f, ERR_INCORRECT_NUMBER_OF_MODES,
         "Either number of modes or upper frequency limit should be given"},
        {"equal limits", 3, 50.0, 50.0, 7.85e-9f, ERR_UPPER_FREQUENCY_NOT_ABOVE_LOWER,
         "Upper frequency should be greater than lower frequency"},
        {"no mode in the counted interval", 0, 2000.0, 2100.0, 7.85e-9f, ERR_NO_EIGENVALUES_IN_INTERVAL,
         "No eigenvalues found within search interval: no natural frequency lies between 2000 and 2100 Hz. Raise "
         "the upper frequency limit, or set it to 0 to get the lowest modes"},
        {"no mode in the direct interval", 3, 2000.0, 2100.0, 7.85e-9f, ERR_NO_EIGENVALUES_IN_INTERVAL,
         "No eigenvalues found within search interval: no natural frequency lies between 2000 and 2100 Hz. Raise "
         "the upper frequency limit, or set it to 0 to get the lowest modes"},
    };
    PlanarBeam p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverPtr z = cantilever(p, GetParam());
        RecordingCallback cb;
        z->setCallback(&cb, false);
        z->setNfaNumModes(c.modes);
        z->setNfaLowerFreq(c.lower);
        z->setNfaUpperFreq(c.upper);
        EXPECT_EQ(z->runNaturalFrequenciesAnalysis(), c.code);
        EXPECT_EQ(linesOf(cb, "error"), std::vector<std::string>{c.error});
        int n = 0;
        EXPECT_EQ(z->getNumModes(&n, NONE), ERR_ANALYSIS_NOT_RUN);
    }
}

// Option setters: a negative count is refused with its line, negative or
// not-a-number frequencies silently; the options keep their values.
TEST(NaturalFrequencies, SettersRefuseBadValues) {
    SolverPtr z = makeSolver();
    RecordingCallback cb;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->setNfaNumModes(-1), ERR_INCORRECT_NUMBER_OF_MODES);
    EXPECT_EQ(linesOf(cb, "error"), std::vector<std::string>{"Incorrect number of modes requested"});
    EXPECT_EQ(z->setNfaUpperFreq(-1.0), ERR_NEGATIVE_FREQUENCY);
    EXPECT_EQ(z->setNfaLowerFreq(std::nan("")), ERR_NEGATIVE_FREQUENCY);
    EXPECT_EQ(cb.lines.size(), 1u);
    EXPECT_EQ(z->getNfaNumModes(), 20);
    EXPECT_EQ(z->getNfaUpperFreq(), 100.0);
    EXPECT_EQ(z->getNfaLowerFreq(), 0.0);
}

// A stop requested while the eigen solution runs: code 0, the termination
// warning, and no results (55); the next run solves again.
TEST_P(FrequencyStorages, StopDuringTheEigenSolution) {
    PlanarBeam p;
    SolverPtr z = cantilever(p, GetParam());
    struct StopOnEigen : RecordingCallback {
        IZelto* solver = nullptr;
        void message(const char* text, bool newLine) override {
            RecordingCallback::message(text, newLine);
            if (std::string(text) == "Solving generalized eigenvalue problem...") solver->requestStop();
        }
    } cb;
    cb.solver = z.get();
    z->setCallback(&cb, false);
    z->setNfaNumModes(3);
    z->setNfaUpperFreq(0.0);
    EXPECT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    EXPECT_EQ(linesOf(cb, "warning"), std::vector<std::string>{"Termination requested by user"});
    EXPECT_FALSE(hasLine(cb, "message", "Natural frequencies analysis completed"));
    int n = 0;
    float f = 0.0f;
    EXPECT_EQ(z->getNumModes(&n, NONE), ERR_ANALYSIS_NOT_RUN);
    EXPECT_EQ(z->getFrequency(0, &f, NATURAL_FREQUENCIES), ERR_ANALYSIS_NOT_RUN);

    cb.solver = nullptr;
    RecordingCallback quiet;
    z->setCallback(&quiet, false);
    ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    EXPECT_EQ(frequencies(*z).size(), 3u);
}

// More modes requested than the model has equations: the run works with all
// of them and says so, but the caller's setting stays, so a finer model later
// gets the number asked for.
TEST_P(FrequencyStorages, RequestedModesAreNotLoweredForGood) {
    PlanarBeam coarse;
    coarse.count = 4;  // 4 elements, 3 DOFs per free node: 12 equations
    SolverPtr z = cantilever(coarse, GetParam());
    RecordingCallback cb;
    z->setCallback(&cb, false);
    z->setNfaNumModes(20);
    z->setNfaUpperFreq(0.0);
    ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    EXPECT_EQ(linesOf(cb, "warning"), std::vector<std::string>{"Number of requested modes is greater than number of DOFs"});
    EXPECT_TRUE(hasLine(cb, "message", "Number of requested modes reduced to 12"));
    EXPECT_EQ(frequencies(*z).size(), 12u);
    EXPECT_EQ(z->getNfaNumModes(), 20);
}

// A second run without changes: sparse storage lists the stored modes without
// solving; dense storage assembles and solves again (LAPACK overwrote the
// matrices), with the same frequencies.
TEST_P(FrequencyStorages, SecondRunWithoutChanges) {
    PlanarBeam p;
    SolverPtr z = cantilever(p, GetParam());
    z->setNfaNumModes(3);
    ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    const std::vector<float> first = frequencies(*z);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    EXPECT_EQ(hasLine(cb, "message", "Solving generalized eigenvalue problem..."), GetParam() == DENSE);
    const std::vector<float> second = frequencies(*z);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(second[i], first[i], 1e-6 * first[i]);
}
