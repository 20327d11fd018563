// The linear buckling analysis through the public interface: Euler columns,
// a ring under external pressure with and without
// the pressure load stiffness, reversed loads, the error paths, a stop during
// the eigen solution, and repeated runs (the preload is always solved against
// the loads, never against the displacements of an earlier run).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EigenTestModels.h"

using namespace ZELTO;
using namespace ZELTO::apitest;

namespace {

std::vector<float> factors(IZelto& z) {
    int n = -1;
    EXPECT_EQ(z.getNumModes(&n, LINEAR_BUCKLING), ERR_NONE);
    std::vector<float> out;
    for (int m = 0; m < n; ++m) {
        float v = 0;
        EXPECT_EQ(z.getEigenvalue(m, &v, LINEAR_BUCKLING), ERR_NONE);
        out.push_back(v);
    }
    return out;
}

// The planar beam of 10 elements as a column along x, loaded by an axial
// force P at the far end (negative: compression).
enum class Support { PinnedPinned, FixedFree };

SolverPtr column(const PlanarBeam& p, Support support, ZELTO_STORAGE_SYSTEM storage, float P) {
    SolverPtr z = buildPlanarBeam(p, storage);
    if (support == Support::PinnedPinned) {
        z->addConstraint(0, 0);
        z->addConstraint(0, 1);
        z->addConstraint(p.count, 1);
    } else {
        for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
    }
    z->addForce(p.count, 0, P, 0);
    return z;
}

PlanarBeam columnBeam() {
    PlanarBeam p;
    p.count = 10;
    return p;
}

class BucklingStorages : public ::testing::TestWithParam<ZELTO_STORAGE_SYSTEM> {};

}  // namespace

// Euler loads with a unit compressive force: pinned-pinned pi^2 EI / L^2,
// fixed-free pi^2 EI / (4 L^2), within 0.5 % with 10 elements.
TEST_P(BucklingStorages, EulerColumns) {
    const PlanarBeam p = columnBeam();
    struct Case {
        const char* name;
        Support support;
        double expected;
    };
    const std::vector<Case> cases = {{"pinned-pinned", Support::PinnedPinned, p.euler()},
                                     {"fixed-free", Support::FixedFree, p.euler() / 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverPtr z = column(p, c.support, GetParam(), -1.0f);
        z->setLbaNumModes(1);
        z->setLbaUpperEigenvalue(1e6);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
        const std::vector<float> f = factors(*z);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_NEAR(f[0], c.expected, 0.005 * c.expected);
        EXPECT_TRUE(linesOf(cb, "warning").empty());
        // The preload: P L / (E A) of shortening at the loaded end.
        float u = 0.0f;
        ASSERT_EQ(z->getDisplacementValue(p.count, 0, 0, &u, LINEAR_BUCKLING), ERR_NONE);
        const double shortening = static_cast<double>(p.L) / (static_cast<double>(p.E) * p.A());
        EXPECT_NEAR(u, -shortening, 1e-5 * shortening);
    }
}

INSTANTIATE_TEST_SUITE_P(Buckling, BucklingStorages, ::testing::Values(SPARSE, DENSE),
                         [](const auto& info) { return std::string(info.param == SPARSE ? "Sparse" : "Dense"); });

// A steel column 1000 mm long, 20 x 20 mm, clamped at one end and pressed
// by a unit force at the other, in 100, 600 and 2 000 beam elements (every
// DOF free, sparse storage, the lowest two modes): the buckling factors are
// Euler's load pi^2 E I / (4 L^2) in both planes, to 2e-5 at every element
// count. The stiffness of the longer chains is ill-conditioned (condition
// 1.3e12 at 600 elements, 1.6e14 at 2 000): the eigenvalue iteration on
// them ran for hundreds of restarts (and could end as "eigenvalue solver
// error 2"), and the chain of 2 000 was refused; the factors of a chain of
// 2 000 came out 0.25 % high when solved in double precision alone.
TEST(LinearBuckling, LongChainsGiveEulersLoad) {
    const double E = 210000.0, I = 20.0 * 20.0 * 20.0 * 20.0 / 12.0, L = 1000.0;
    const double euler = kPi * kPi * E * I / (4.0 * L * L);
    for (int count : {100, 600, 2000}) {
        SCOPED_TRACE(count);
        SolverPtr z = makeSolver();
        z->setStorageSystem(SPARSE);
        z->addMaterial(static_cast<float>(E), 0.3f, 7.85e-9f);
        const float section[10] = {-10, -10, 10, -10, 10, 10, -10, 10, -10, -10};
        z->addBeamProperty(0, 10, section);
        for (int i = 0; i <= count; ++i) {
            const float xyz[3] = {static_cast<float>(L) * static_cast<float>(i) / static_cast<float>(count), 0, 0};
            z->addNode(xyz);
        }
        const float up[3] = {0, 0, 1};
        for (int i = 0; i < count; ++i) {
            const int nodes[2] = {i, i + 1};
            z->addBeamElement(0, nodes, up);
        }
        for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
        z->addForce(count, 0, -1.0f, 0);
        z->setLbaNumModes(2);
        z->setLbaUpperEigenvalue(0.0);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE) << [&] {
            std::string t;
            for (const std::string& line : linesOf(cb, "error")) t += line + "\n";
            return t;
        }();
        const std::vector<float> f = factors(*z);
        ASSERT_EQ(f.size(), 2u);
        for (float v : f) EXPECT_NEAR(v, euler, 2e-5 * euler);
    }
}

// A ring (a slice of a long tube: plane strain, so D = E t^3 / (12 (1 -
// nu^2))) under a unit external pressure: p_cr = 3 D / R^3 when the pressure
// follows the wall (load stiffness on), 4 D / R^3 when it keeps its direction.
TEST(LinearBuckling, RingUnderExternalPressure) {
    const int count = 64;
    const float R = 1000.0f, t = 10.0f, w = 50.0f, E = 210000.0f, nu = 0.3f;
    SolverPtr z = makeSolver();
    z->addMaterial(E, nu, 7.85e-9f);
    z->addShellProperty(0, t);
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * kPi * i / count;
        for (float zc : {0.0f, w}) {
            const float xyz[3] = {static_cast<float>(R * std::cos(a)), static_cast<float>(R * std::sin(a)), zc};
            z->addNode(xyz);
        }
    }
    auto node = [&](int i, int k) { return 2 * (i % count) + k; };
    for (int i = 0; i < count; ++i) {
        // Nodes counter-clockwise, then up: the normal of face 0 points out,
        // so a positive pressure on it pushes inwards.
        const int q[4] = {node(i, 0), node(i + 1, 0), node(i + 1, 1), node(i, 1)};
        z->addQuadElement(0, q);
        z->addPressure(i, 0, 1.0f, 0);
    }
    for (int n = 0; n < 2 * count; ++n)
        for (int dof : {2, 3, 4}) z->addConstraint(n, dof);  // a plane ring in plane strain
    // Rigid-body motion held where the n = 2 ovalisation does not move.
    for (int k = 0; k < 2; ++k) {
        z->addConstraint(node(0, k), 1);
        z->addConstraint(node(count / 2, k), 1);
        z->addConstraint(node(count / 4, k), 0);
        z->addConstraint(node(3 * count / 4, k), 0);
    }
    const double D = static_cast<double>(E) * t * t * t / (12.0 * (1.0 - static_cast<double>(nu) * nu));
    const double Rd = R;
    z->setLbaNumModes(1);
    z->setLbaUpperEigenvalue(0.0);
    struct Case {
        bool loadStiffness;
        double expected;
    };
    for (const Case& c : {Case{true, 3.0 * D / (Rd * Rd * Rd)}, Case{false, 4.0 * D / (Rd * Rd * Rd)}}) {
        SCOPED_TRACE(c.loadStiffness ? "load stiffness on" : "load stiffness off");
        z->setLbaPressureLoadStiffness(c.loadStiffness);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
        const std::vector<float> f = factors(*z);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_NEAR(f[0], c.expected, 0.03 * c.expected);
        // Switching the option keeps the loads, the factorisation and the preload.
        if (!c.loadStiffness) {
            EXPECT_TRUE(hasLine(cb, "message", "Loads for linear buckling analysis already assembled, skipping..."));
            EXPECT_FALSE(hasLine(cb, "message", "Analyzing and factorizing system matrix..."));
        }
    }
}

// Tension only: no buckling factor in the default limits 0 .. 10 (code 44
// with its detail); with a negative lower limit the factor of the reversed
// load is found, -pi^2 EI / L^2.
TEST_P(BucklingStorages, TensionGivesNegativeFactors) {
    const PlanarBeam p = columnBeam();
    SolverPtr z = column(p, Support::PinnedPinned, GetParam(), 1.0f);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->runLinearBucklingAnalysis(), ERR_NO_EIGENVALUES_IN_INTERVAL);
    EXPECT_EQ(linesOf(cb, "error"),
              std::vector<std::string>{
                  "No eigenvalues found within search interval: no buckling mode lies between the buckling factors 0 "
                  "and 10, the lowest buckling factor is outside. Raise the upper limit, or set it to 0 to get the "
                  "lowest modes"});
    int n = 0;
    EXPECT_EQ(z->getNumModes(&n, NONE), ERR_ANALYSIS_NOT_RUN);

    // The interval [-1e5, 0]: a real upper limit of 0 below a negative lower one.
    z->setLbaLowerEigenvalue(-1e5);
    z->setLbaUpperEigenvalue(0.0);
    z->setLbaNumModes(2);
    cb.lines.clear();
    ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
    EXPECT_TRUE(hasLine(cb, "message", "  Upper eigenvalue limit:       0.000000"));
    EXPECT_EQ(hasLine(cb, "message", "Counting modes within eigenvalue limits..."), GetParam() == SPARSE);
    const std::vector<float> f = factors(*z);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(f[0], -p.euler(), 0.005 * p.euler());
}

// The roads with sparse storage against dense storage: the search for the
// lowest modes (no upper limit), the count of every mode in the limits
// (number 0), and the direct road give the same factors.
TEST(LinearBuckling, RoadsAgreeWithDenseStorage) {
    const PlanarBeam p = columnBeam();
    struct Case {
        const char* name;
        int modes;
        double lower, upper;
        std::size_t expectedCount;
        const char* roadLine;
    };
    // Pinned-pinned factors: n^2 pi^2 EI / L^2, about 5.5e4 n^2 here.
    const std::vector<Case> cases = {
        {"search", 3, 0.0, 0.0, 3, "Searching for eigenvalue range of 3 lowest modes..."},
        {"count only", 0, 0.0, 3e5, 2, "Counting modes within eigenvalue limits..."},
        {"direct", 3, 1e5, 6e5, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> f[2];
        for (int s = 0; s < 2; ++s) {
            SolverPtr z = column(p, Support::PinnedPinned, s == 0 ? SPARSE : DENSE, -1.0f);
            RecordingCallback cb;
            z->setCallback(&cb, false);
            z->setLbaNumModes(c.modes);
            z->setLbaLowerEigenvalue(c.lower);
            z->setLbaUpperEigenvalue(c.upper);
            ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
            f[s] = factors(*z);
            ASSERT_EQ(f[s].size(), c.expectedCount);
            if (s == 0 && c.roadLine) {
                EXPECT_TRUE(hasLine(cb, "message", c.roadLine));
            }
        }
        for (std::size_t i = 0; i < f[0].size(); ++i) EXPECT_NEAR(f[1][i], f[0][i], 1e-5 * f[0][i]);
        const double first = c.lower > 0.0 ? 4.0 * p.euler() : p.euler();
        EXPECT_NEAR(f[0][0], first, 0.01 * first);
    }
}

// Runs in a row, and after changes of the model: the preload is solved against
// the loads each time (dense storage solves it on every run; a changed
// material assembles the stiffness again), so the factors stay correct.
TEST_P(BucklingStorages, RepeatedRunsGiveTheSameCorrectFactors) {
    const PlanarBeam p = columnBeam();
    SolverPtr z = column(p, Support::PinnedPinned, GetParam(), -1.0f);
    z->setLbaNumModes(1);
    z->setLbaUpperEigenvalue(1e6);
    auto firstFactor = [&] {
        EXPECT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
        const std::vector<float> f = factors(*z);
        return f.empty() ? 0.0 : static_cast<double>(f[0]);
    };
    const double expected = p.euler();
    EXPECT_NEAR(firstFactor(), expected, 0.005 * expected);
    EXPECT_NEAR(firstFactor(), expected, 0.005 * expected);
    EXPECT_NEAR(firstFactor(), expected, 0.005 * expected);
    // Twice the modulus: the stiffness is assembled again with the loads kept.
    ASSERT_EQ(z->updateMaterial(0, 2.0f * p.E, p.nu, p.rho), ERR_NONE);
    EXPECT_NEAR(firstFactor(), 2.0 * expected, 0.01 * expected);
    EXPECT_NEAR(firstFactor(), 2.0 * expected, 0.01 * expected);
    // Back, and the equations numbered again (the constraints re-entered).
    ASSERT_EQ(z->updateMaterial(0, p.E, p.nu, p.rho), ERR_NONE);
    z->clearConstraints();
    z->addConstraint(0, 0);
    z->addConstraint(0, 1);
    z->addConstraint(p.count, 1);
    for (int i = 0; i <= p.count; ++i)
        for (int dof : {2, 3, 4}) z->addConstraint(i, dof);
    EXPECT_NEAR(firstFactor(), expected, 0.005 * expected);
    // A static run in between (it factorises and, in dense storage, overwrites
    // the stiffness) changes nothing.
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    EXPECT_NEAR(firstFactor(), expected, 0.005 * expected);
}

// A second sparse run without changes skips everything up to the listing.
TEST(LinearBuckling, SecondSparseRunListsTheStoredFactors) {
    const PlanarBeam p = columnBeam();
    SolverPtr z = column(p, Support::PinnedPinned, SPARSE, -1.0f);
    z->setLbaUpperEigenvalue(1e6);
    ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
    EXPECT_TRUE(hasLine(cb, "message", "Loads for linear buckling analysis already assembled, skipping..."));
    EXPECT_FALSE(hasLine(cb, "message", "Analyzing and factorizing system matrix..."));
    EXPECT_FALSE(hasLine(cb, "message", "Solving generalized eigenvalue problem..."));
    EXPECT_TRUE(hasLine(cb, "message", "Extracted eigenvalues:"));
    EXPECT_EQ(factors(*z).size(), 3u);
}

// Option errors and the caller's number of modes.
TEST(LinearBuckling, OptionErrors) {
    const PlanarBeam p = columnBeam();
    struct Case {
        const char* name;
        int modes;
        double lower, upper;
        ZELTO_ERROR code;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"neither", 0, 0.0, 0.0, ERR_INCORRECT_NUMBER_OF_MODES,
         "Either number of modes or upper eigenvalue limit should be given"},
        {"equal limits", 3, 5.0, 5.0, ERR_UPPER_EIGENVALUE_NOT_ABOVE_LOWER,
         "Upper eigenvalue should be greater than lower eigenvalue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverPtr z = column(p, Support::PinnedPinned, SPARSE, -1.0f);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        z->setLbaNumModes(c.modes);
        z->setLbaLowerEigenvalue(c.lower);
        z->setLbaUpperEigenvalue(c.upper);
        EXPECT_EQ(z->runLinearBucklingAnalysis(), c.code);
        EXPECT_EQ(linesOf(cb, "error"), std::vector<std::string>{c.error});
    }
    SolverPtr z = column(p, Support::PinnedPinned, SPARSE, -1.0f);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->setLbaNumModes(-1), ERR_INCORRECT_NUMBER_OF_MODES);
    EXPECT_EQ(z->getLbaNumModes(), 3);
    // 50 modes on 30 equations: all of them, the setting stays 50.
    ASSERT_EQ(z->setLbaNumModes(50), ERR_NONE);
    z->setLbaUpperEigenvalue(0.0);
    cb.lines.clear();
    ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
    EXPECT_TRUE(hasLine(cb, "warning", "Number of requested modes is greater than number of DOFs"));
    EXPECT_EQ(z->getLbaNumModes(), 50);
}

// A stop during the eigen solution: code 0, no factors (55), and the next run
// completes.
TEST_P(BucklingStorages, StopDuringTheEigenSolution) {
    const PlanarBeam p = columnBeam();
    SolverPtr z = column(p, Support::PinnedPinned, GetParam(), -1.0f);
    z->setLbaUpperEigenvalue(1e6);
    struct StopOnEigen : RecordingCallback {
        IZelto* solver = nullptr;
        void message(const char* text, bool newLine) override {
            RecordingCallback::message(text, newLine);
            if (solver && std::string(text) == "Solving generalized eigenvalue problem...") solver->requestStop();
        }
    } cb;
    cb.solver = z.get();
    z->setCallback(&cb, false);
    EXPECT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
    EXPECT_EQ(linesOf(cb, "warning"), std::vector<std::string>{"Termination requested by user"});
    int n = 0;
    EXPECT_EQ(z->getNumModes(&n, LINEAR_BUCKLING), ERR_ANALYSIS_NOT_RUN);
    cb.solver = nullptr;
    ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
    const std::vector<float> f = factors(*z);
    ASSERT_FALSE(f.empty());
    EXPECT_NEAR(f[0], p.euler(), 0.005 * p.euler());
}

// The preload of a column held at one pin only cannot be solved: the column
// turns about the pin. The run fails with "Matrix is singular" naming the
// free motion, and no buckling factors are given.
TEST_P(BucklingStorages, ColumnOnOnePinIsRefusedWithItsFreeMotion) {
    const PlanarBeam p = columnBeam();
    SolverPtr z = buildPlanarBeam(p, GetParam());
    z->addConstraint(0, 0);
    z->addConstraint(0, 1);
    z->addForce(p.count, 0, -1.0f, 0);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->runLinearBucklingAnalysis(), ERR_SINGULAR_MATRIX);
    std::vector<std::string> errors;
    for (const Line& l : cb.lines)
        if (l.kind == "error") errors.push_back(l.text);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0],
              "Matrix is singular: part of the structure can move freely (a rigid-body motion or a mechanism). Check "
              "that the constraints hold it in all six rigid-body directions and that all its parts are connected. "
              "The part with node 0 (numbered from zero) is free to turn about z");
    int modes = -1;
    EXPECT_NE(z->getNumModes(&modes, LINEAR_BUCKLING), ERR_NONE);
}
