// Iterative solution (algebraic multigrid conjugate gradient) of solid
// elasticity systems: agreement with dense LAPACK on a block whose equations
// are numbered in no order and whose nodes are partly held, the iteration
// limit, the stop request, progress, and input errors.
#include "outside/mathlib.h"
#include "fe_models.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace fe_models;

namespace {

// A block of ex x ey x ez bricks (10 mm aluminium cubes), clamped on z = 0,
// on a symmetry plane x = 0 (x held only), its equations numbered in a
// random order; node number, component and coordinates of each equation.
struct Block {
    Csr m;
    std::vector<int> node, component;
    std::vector<double> coordinates;
    std::vector<double> loads;  // three right-hand sides: top shear, random, zero
};

Block block(int ex, int ey, int ez) {
    std::vector<double> ke, me;
    hexElement(0.01, 70e9, 0.3, 2700, ke, me);
    auto id = [&](int i, int j, int k) { return i + (ex + 1) * (j + (ey + 1) * k); };
    std::vector<std::vector<int>> elements;
    for (int k = 0; k < ez; ++k)
        for (int j = 0; j < ey; ++j)
            for (int i = 0; i < ex; ++i)
                elements.push_back({id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k),
                                    id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)});
    const int nodes = (ex + 1) * (ey + 1) * (ez + 1);
    std::vector<int> freeDofs;
    for (int v = 0; v < nodes; ++v) {
        const int i = v % (ex + 1), k = v / ((ex + 1) * (ey + 1));
        for (int d = 0; d < 3; ++d)
            if (k > 0 && !(i == 0 && d == 0)) freeDofs.push_back(3 * v + d);
    }
    std::mt19937 random(7);
    std::shuffle(freeDofs.begin(), freeDofs.end(), random);
    std::vector<int> equation(3 * static_cast<size_t>(nodes), -1);
    for (size_t e = 0; e < freeDofs.size(); ++e) equation[static_cast<size_t>(freeDofs[e])] = static_cast<int>(e);
    Block b;
    b.m = assemble(elements, equation, 3, ke, me);
    const int n = b.m.n;
    b.node.resize(n);
    b.component.resize(n);
    b.coordinates.resize(3 * static_cast<size_t>(n));
    b.loads.assign(3 * static_cast<size_t>(n), 0.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int e = 0; e < n; ++e) {
        const int dof = freeDofs[static_cast<size_t>(e)], v = dof / 3;
        const int i = v % (ex + 1), j = (v / (ex + 1)) % (ey + 1), k = v / ((ex + 1) * (ey + 1));
        b.node[e] = v;
        b.component[e] = dof % 3;
        b.coordinates[3 * e] = 0.01 * i;
        b.coordinates[3 * e + 1] = 0.01 * j;
        b.coordinates[3 * e + 2] = 0.01 * k;
        if (k == ez && dof % 3 == 1) b.loads[e] = 100.0;
        b.loads[n + e] = unit(random);
    }
    return b;
}

// Dense Cholesky solution (LAPACK) of the same system.
std::vector<double> denseSolution(const Csr& m, const double* b, int nrhs) {
    const size_t n = static_cast<size_t>(m.n);
    std::vector<double> a(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (int q = m.ia[i] - 1; q < m.ia[i + 1] - 1; ++q) a[i * n + static_cast<size_t>(m.ja[q] - 1)] = m.k[q];
    std::vector<double> x(b, b + n * static_cast<size_t>(nrhs));
    // Row-major upper triangle = column-major lower triangle.
    EXPECT_EQ(LAPACKE_dposv(LAPACK_COL_MAJOR, 'L', m.n, nrhs, a.data(), m.n, x.data(), m.n), 0);
    return x;
}

double relativeDifference(const double* a, const double* b, size_t n) {
    double d = 0.0, s = 0.0;
    for (size_t i = 0; i < n; ++i) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        s = std::max(s, std::fabs(b[i]));
    }
    return s > 0.0 ? d / s : d;
}

int solve(const Block& b, int nrhs, std::vector<double>& x, const mathlib::AmgOptions& options = {},
          mathlib::AmgStatistics* stats = nullptr) {
    x.assign(static_cast<size_t>(b.m.n) * static_cast<size_t>(nrhs), -1.0);
    mathlib::AmgNodes nodes{b.node.data(), b.component.data(), b.coordinates.data()};
    return mathlib::amgConjugateGradient(b.m.n, b.m.k.data(), b.m.ia.data(), b.m.ja.data(), nodes, nrhs,
                                         b.loads.data(), x.data(), options, stats);
}

// The MPI under hypre starts with the first solution of the process (this is
// the first test of the file that solves): signals the program leaves to the
// system's default action keep it (MPI would otherwise catch SIGSEGV and the
// like with handlers of its own).
TEST(AmgConjugateGradient, FirstSolutionLeavesTheSignalDispositions) {
    struct sigaction standard {}, before {}, after {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &standard, &before), 0);
    const Block b = block(2, 2, 2);
    std::vector<double> x;
    EXPECT_EQ(solve(b, 1, x), mathlib::kAmgConverged);
    ASSERT_EQ(sigaction(SIGSEGV, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST(AmgConjugateGradient, AgreesWithDenseCholeskyOnAPartlyHeldBlockInAnyNumbering) {
    const Block b = block(8, 8, 16);
    std::vector<double> x;
    mathlib::AmgStatistics stats;
    ASSERT_EQ(solve(b, 3, x, {}, &stats), mathlib::kAmgConverged);
    const std::vector<double> reference = denseSolution(b.m, b.loads.data(), 3);
    const size_t n = static_cast<size_t>(b.m.n);
    for (int k = 0; k < 2; ++k)
        EXPECT_LT(relativeDifference(x.data() + k * n, reference.data() + k * n, n), 1e-8) << "right-hand side " << k;
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(x[2 * n + i], 0.0) << "a zero load gives zero displacements";
    EXPECT_LE(stats.residual, 1e-10);
    EXPECT_GT(stats.iterations, 0);
    EXPECT_LT(stats.iterations, 200) << "the multigrid preconditioner works on a solid block";
}

TEST(AmgConjugateGradient, IterationLimitReportsNotConverged) {
    const Block b = block(4, 4, 8);
    std::vector<double> x;
    mathlib::AmgOptions options;
    options.maxIterations = 2;
    mathlib::AmgStatistics stats;
    EXPECT_EQ(solve(b, 1, x, options, &stats), mathlib::kAmgNotConverged);
    EXPECT_EQ(stats.iterations, 2);
    EXPECT_GT(stats.residual, options.tolerance);
}

struct Hook {
    int solutionSteps = 0;
    int stopAtStep = -1;
    std::vector<int> steps;
    bool sawSetup = false;
};

int hook(void* context, int*, int* step, char* stage, int length) {
    auto* h = static_cast<Hook*>(context);
    const std::string name(stage, static_cast<size_t>(length));
    if (name == "analysis") h->sawSetup = true;
    if (name != "solution") return 0;
    h->steps.push_back(*step);
    return ++h->solutionSteps == h->stopAtStep ? 1 : 0;
}

TEST(AmgConjugateGradient, ProgressOnEveryStepAndStopEndsTheIteration) {
    const Block b = block(6, 6, 12);
    std::vector<double> x;
    Hook watch;
    mathlib::AmgStatistics stats;
    {
        mathlib::ProgressScope scope(&hook, &watch);
        ASSERT_EQ(solve(b, 1, x, {}, &stats), mathlib::kAmgConverged);
    }
    EXPECT_TRUE(watch.sawSetup);
    EXPECT_GE(watch.solutionSteps, stats.iterations - 1);
    EXPECT_EQ(watch.steps.back(), 100);

    Hook stopper;
    stopper.stopAtStep = 3;
    {
        mathlib::ProgressScope scope(&hook, &stopper);
        EXPECT_EQ(solve(b, 1, x, {}, &stats), mathlib::kAmgStopped);
    }
    EXPECT_EQ(stopper.solutionSteps, 3) << "no step after the stop";
    EXPECT_EQ(stats.iterations, 3);
}

TEST(AmgConjugateGradient, InputErrors) {
    Block b = block(2, 2, 2);
    std::vector<double> x;
    mathlib::AmgOptions bad;
    bad.tolerance = 0.0;
    EXPECT_EQ(solve(b, 1, x, bad), mathlib::kAmgInput);
    b.component[0] = 3;
    EXPECT_EQ(solve(b, 1, x), mathlib::kAmgInput) << "a component other than x, y, z";
    b = block(2, 2, 2);
    const auto other = std::find_if(b.node.begin() + 1, b.node.end(), [&](int v) { return v != b.node[0]; });
    const size_t second = static_cast<size_t>(other - b.node.begin());
    b.node[second] = b.node[0];
    b.component[second] = b.component[0];
    EXPECT_EQ(solve(b, 1, x), mathlib::kAmgInput) << "two equations for one component of a node";
}

}  // namespace
