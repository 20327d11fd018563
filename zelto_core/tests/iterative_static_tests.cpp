// The linear static solution by algebraic multigrid (ITERATIVE storage):
// agreement with the direct solution and with a closed form on solid
// models, the fallbacks to the direct solution (shells, an iteration that
// does not converge) with their warnings, a model that is not held, and the
// analyses that need a factorisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TestModels.h"

using namespace ZELTO;
using namespace ZELTO::testing;

namespace {

// A cantilever of 12 x 3 x 3 unit steel hexahedra clamped at x = 0; load
// case 0 a shear on the end face, load case 1 an axial and lateral load on a
// corner.
std::unique_ptr<Zelto> cantilever(ZELTO_STORAGE_SYSTEM storage, RecordingCallback& cb) {
    auto z = std::make_unique<Zelto>();
    z->setCallback(&cb, false);
    addSteelSolid(*z);
    addHexaBlock(*z, 12, 3, 3, 0.0f);
    for (int node = 0; node < static_cast<int>(z->nodes.size()); ++node) {
        const auto& p = z->nodes[static_cast<std::size_t>(node)];
        if (p[0] == 0.0f)
            for (int dof = 0; dof < 3; ++dof) z->addConstraint(node, dof);
        if (p[0] == 12.0f) z->addForce(node, 2, -10.0f, 0);
    }
    z->addForce(static_cast<int>(z->nodes.size()) - 1, 0, 50.0f, 1);
    z->addForce(static_cast<int>(z->nodes.size()) - 1, 1, -20.0f, 1);
    z->setStorageSystem(storage);
    return z;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0, s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        s = std::max(s, std::fabs(b[i]));
    }
    return d / s;
}

const char kIterating[] = "Solving iteratively (algebraic multigrid conjugate gradient)...";
const char kFactorizing[] = "Analyzing and factorizing system matrix...";

}  // namespace

TEST(IterativeStatics, CantileverBlockEqualsTheDirectSolution) {
    RecordingCallback direct, iterative;
    auto a = cantilever(SPARSE, direct);
    auto b = cantilever(ITERATIVE, iterative);
    ASSERT_EQ(a->runLinearStatic(), ERR_NONE);
    ASSERT_EQ(b->runLinearStatic(), ERR_NONE);
    EXPECT_TRUE(iterative.has(std::string("M:") + kIterating));
    EXPECT_FALSE(iterative.has(std::string("M:") + kFactorizing)) << "no factorisation on the iterative road";
    EXPECT_TRUE(iterative.of("W:").empty());
    EXPECT_EQ(b->getProgress(), 1.0f);

    ASSERT_EQ(a->staticSolution.values.size(), b->staticSolution.values.size());
    for (int k = 0; k < 2; ++k) {
        const std::size_t n = static_cast<std::size_t>(a->numEquations), at = static_cast<std::size_t>(k) * n;
        const std::vector<double> da(a->staticSolution.values.begin() + static_cast<std::ptrdiff_t>(at),
                                     a->staticSolution.values.begin() + static_cast<std::ptrdiff_t>(at + n));
        const std::vector<double> db(b->staticSolution.values.begin() + static_cast<std::ptrdiff_t>(at),
                                     b->staticSolution.values.begin() + static_cast<std::ptrdiff_t>(at + n));
        EXPECT_LT(largestDifference(db, da), 1e-8) << "load case " << k;
    }
    // The results handed out (single precision): tip deflection and stresses.
    const int tip = static_cast<int>(a->nodes.size()) - 1;
    float ua = 0, ub = 0;
    ASSERT_EQ(a->getDisplacementValue(tip, 2, 0, &ua, LINEAR_STATIC), ERR_NONE);
    ASSERT_EQ(b->getDisplacementValue(tip, 2, 0, &ub, LINEAR_STATIC), ERR_NONE);
    EXPECT_NEAR(ub, ua, 1e-6 * std::fabs(ua));
    for (int e = 0; e < static_cast<int>(a->elements.size()); e += 7) {
        float sa = 0, sb = 0;
        ASSERT_EQ(a->getVonMisesStress(e, 0, &sa, LINEAR_STATIC), ERR_NONE);
        ASSERT_EQ(b->getVonMisesStress(e, 0, &sb, LINEAR_STATIC), ERR_NONE);
        EXPECT_NEAR(sb, sa, 1e-5 * std::fabs(sa) + 1e-6) << "element " << e;
    }

    // A second run with changed loads solves again iteratively.
    iterative.lines.clear();
    b->addForce(tip, 1, 5.0f, 0);
    a->addForce(tip, 1, 5.0f, 0);
    ASSERT_EQ(a->runLinearStatic(), ERR_NONE);
    ASSERT_EQ(b->runLinearStatic(), ERR_NONE);
    EXPECT_TRUE(iterative.has(std::string("M:") + kIterating));
    EXPECT_LT(largestDifference(b->staticSolution.values, a->staticSolution.values), 1e-8);
}

// A bar of 10 x 2 x 2 unit hexahedra under a uniform end traction, held so
// that it may contract freely (x on the face x = 0, y and z on the lines
// through the origin): u_x(L) = F L / (E A), u_y(y) = -nu F y / (E A). Most
// nodes of the held face keep two of their three components.
TEST(IterativeStatics, UniaxialBarGivesTheClosedForm) {
    for (ZELTO_STORAGE_SYSTEM storage : {ITERATIVE, SPARSE}) {
        SCOPED_TRACE(storage == ITERATIVE ? "iterative" : "sparse");
        RecordingCallback cb;
        Zelto z;
        z.setCallback(&cb, false);
        addSteelSolid(z);
        addHexaBlock(z, 10, 2, 2, 0.0f);
        auto n = [](int i, int j, int k) { return i + 11 * (j + 3 * k); };
        const float F = 800.0f;
        for (int k = 0; k <= 2; ++k)
            for (int j = 0; j <= 2; ++j) {
                z.addConstraint(n(0, j, k), 0);
                if (j == 0) z.addConstraint(n(0, j, k), 1);
                if (k == 0) z.addConstraint(n(0, j, k), 2);
                // Consistent nodal forces of a uniform traction on a 2 x 2 face.
                const float share = ((j == 1) ? 2.0f : 1.0f) * ((k == 1) ? 2.0f : 1.0f) / 16.0f;
                z.addForce(n(10, j, k), 0, F * share, 0);
            }
        z.setStorageSystem(storage);
        ASSERT_EQ(z.runLinearStatic(), ERR_NONE);
        EXPECT_EQ(storage == ITERATIVE, cb.has(std::string("M:") + kIterating));
        const double E = kE, A = 4.0, L = 10.0, nu = kNu;
        float ux = 0, uy = 0, uz = 0;
        ASSERT_EQ(z.getDisplacementValue(n(10, 2, 2), 0, 0, &ux, LINEAR_STATIC), ERR_NONE);
        ASSERT_EQ(z.getDisplacementValue(n(10, 2, 2), 1, 0, &uy, LINEAR_STATIC), ERR_NONE);
        ASSERT_EQ(z.getDisplacementValue(n(5, 1, 2), 2, 0, &uz, LINEAR_STATIC), ERR_NONE);
        EXPECT_NEAR(ux, F * L / (E * A), 1e-6 * F * L / (E * A));
        EXPECT_NEAR(uy, -nu * F * 2.0 / (E * A), 1e-6 * nu * F * 2.0 / (E * A));
        EXPECT_NEAR(uz, -nu * F * 2.0 / (E * A), 1e-6 * nu * F * 2.0 / (E * A));
    }
}

// Where the iteration is not used or does not converge, the direct solution
// gives the answer, with a warning that says why.
TEST(IterativeStatics, FallsBackToTheDirectSolutionWithAWarning) {
    struct Case {
        const char* name;
        bool shells;
        int iterationLimit;
        const char* warning;
    };
    for (const Case& c : {Case{"shell plate", true, 500, "The iterative solution is for models of solid elements"},
                          Case{"iteration limit", false, 1, "The iterative solution did not converge"}}) {
        SCOPED_TRACE(c.name);
        auto build = [&](ZELTO_STORAGE_SYSTEM storage, RecordingCallback& cb) {
            auto z = std::make_unique<Zelto>();
            z->setCallback(&cb, false);
            if (c.shells) {
                z->addMaterial(kE, kNu, kRho);
                z->addShellProperty(0, 0.2f);
                for (int j = 0; j <= 4; ++j)
                    for (int i = 0; i <= 8; ++i) addNode(*z, static_cast<float>(i), static_cast<float>(j), 0.0f);
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 8; ++i) {
                        const int q[4] = {i + 9 * j, i + 1 + 9 * j, i + 1 + 9 * (j + 1), i + 9 * (j + 1)};
                        z->addQuadElement(0, q);
                    }
                for (int j = 0; j <= 4; ++j)
                    for (int dof = 0; dof < 6; ++dof) z->addConstraint(9 * j, dof);
                for (int j = 0; j <= 4; ++j) z->addForce(9 * j + 8, 2, 1.0f, 0);
                z->setStorageSystem(storage);
                return z;
            }
            return cantilever(storage, cb);
        };
        RecordingCallback direct, iterative;
        auto a = build(SPARSE, direct);
        auto b = build(ITERATIVE, iterative);
        b->iterativeIterationLimit = c.iterationLimit;
        ASSERT_EQ(a->runLinearStatic(), ERR_NONE);
        ASSERT_EQ(b->runLinearStatic(), ERR_NONE);
        ASSERT_EQ(iterative.of("W:").size(), 1u);
        EXPECT_EQ(iterative.of("W:")[0].rfind(c.warning, 0), 0u) << iterative.of("W:")[0];
        EXPECT_TRUE(iterative.has(std::string("M:") + kFactorizing));
        EXPECT_TRUE(iterative.of("E:").empty());
        EXPECT_EQ(b->staticSolution.values, a->staticSolution.values) << "the direct road's own answer";
        EXPECT_TRUE(b->staticResultsValid);
    }
}

// A block nothing holds is singular on the iterative road as on the direct
// one, and is reported before any iteration.
TEST(IterativeStatics, FreeBlockIsReportedAsSingular) {
    RecordingCallback cb;
    Zelto z;
    z.setCallback(&cb, false);
    addSteelSolid(z);
    addHexaBlock(z, 3, 1, 1, 0.0f);
    z.addForce(0, 0, 1.0f, 0);
    z.setStorageSystem(ITERATIVE);
    EXPECT_EQ(z.runLinearStatic(), ERR_SINGULAR_MATRIX);
    EXPECT_FALSE(cb.has(std::string("M:") + kIterating));
    EXPECT_FALSE(z.staticResultsValid);
}

// The analyses that need a factorisation run as SPARSE, saying so once.
TEST(IterativeStatics, NaturalFrequenciesRunOnTheDirectSolver) {
    RecordingCallback direct, iterative;
    auto a = cantilever(SPARSE, direct);
    auto b = cantilever(ITERATIVE, iterative);
    for (Zelto* z : {a.get(), b.get()}) {
        ASSERT_EQ(z->setNfaNumModes(3), ERR_NONE);
        z->setNfaUpperFreq(0.0);
        ASSERT_EQ(z->runNaturalFrequenciesAnalysis(), ERR_NONE);
    }
    const std::string note =
        "M:The iterative solution applies to the linear static analysis; the natural frequencies analysis uses the "
        "sparse direct solver";
    EXPECT_EQ(std::count(iterative.lines.begin(), iterative.lines.end(), note), 1);
    EXPECT_FALSE(direct.has(note));
    for (int mode = 0; mode < 3; ++mode) {
        float fa = 0, fb = 0;
        ASSERT_EQ(a->getFrequency(mode, &fa, NATURAL_FREQUENCIES), ERR_NONE);
        ASSERT_EQ(b->getFrequency(mode, &fb, NATURAL_FREQUENCIES), ERR_NONE);
        EXPECT_EQ(fa, fb);
    }
}

// A slender chain of 200 x 1 x 1 hexahedra, clamped at one end and sheared
// at the other: its stiffness is too ill-conditioned for the multigrid
// iteration, whose residual does not come below its start for a hundred
// iterations (it had run the full 500 before falling back). The iteration
// gives up on the stagnation and the direct solution answers: the tip
// deflection of beam theory, F L^3 / (3 E I) with the shear deformation
// F L / (kappa G A), kappa = 5/6.
TEST(IterativeStatics, AStagnatingIterationFallsBackAtOnce) {
    constexpr int length = 200;
    RecordingCallback cb;
    Zelto z;
    z.setCallback(&cb, false);
    addSteelSolid(z);
    addHexaBlock(z, length, 1, 1, 0.0f);
    std::vector<int> tip;
    for (int node = 0; node < static_cast<int>(z.nodes.size()); ++node) {
        const auto& p = z.nodes[static_cast<std::size_t>(node)];
        if (p[0] == 0.0f)
            for (int dof = 0; dof < 3; ++dof) z.addConstraint(node, dof);
        if (p[0] == static_cast<float>(length)) {
            z.addForce(node, 2, -10.0f, 0);
            tip.push_back(node);
        }
    }
    z.setStorageSystem(ITERATIVE);
    ASSERT_EQ(z.runLinearStatic(), ERR_NONE);
    ASSERT_EQ(cb.of("W:").size(), 1u);
    const std::string warning = cb.of("W:")[0];
    const char kStagnated[] = "The iterative solution stagnated (relative residual ";
    ASSERT_EQ(warning.rfind(kStagnated, 0), 0u) << warning;
    const std::size_t after = warning.find(" after ");
    ASSERT_NE(after, std::string::npos) << warning;
    EXPECT_LE(std::stoi(warning.substr(after + 7)), 100) << warning;
    EXPECT_NE(warning.find("no progress in the last 100): solving with the sparse direct solver"), std::string::npos)
        << warning;
    EXPECT_TRUE(cb.has(std::string("M:") + kFactorizing));
    ASSERT_TRUE(z.staticResultsValid);
    const double F = 40.0, L = length, I = 1.0 / 12.0, A = 1.0;
    const double expected = F * L * L * L / (3.0 * kE * I) + F * L / (5.0 / 6.0 * kE / (2.0 * (1.0 + kNu)) * A);
    for (int node : tip) {
        const double w = z.staticSolution.values[static_cast<std::size_t>(eq(z, node, 2))];
        EXPECT_NEAR(-w, expected, 0.01 * expected) << "node " << node;
    }
}
