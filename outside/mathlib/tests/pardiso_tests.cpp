// Sparse direct solver: positive definite and indefinite systems, inertia,
// singularity, memory and input errors.
#include "outside/mathlib.h"
#include "fe_models.h"
#include "test_matrices.h"
#include "testing/address_space_limit.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <fstream>
#include <string>
#include <numeric>
#include <random>
#include <thread>

using namespace mathlib_test;

namespace {

// One handle with the control array as the solver sets it up.
struct Direct {
    void* pt[64] = {};
    int iparm[64] = {};
    int mtype;
    explicit Direct(int type, bool zeroBased = false, int solutionOverB = 1) : mtype(type) {
        iparm[0] = 1;
        iparm[1] = 3;
        iparm[5] = solutionOverB;
        iparm[9] = type == 2 ? 13 : 8;
        iparm[17] = -1;
        iparm[18] = -1;
        iparm[20] = type == 2 ? 0 : 1;
        iparm[34] = zeroBased ? 1 : 0;
    }
    ~Direct() { call(-1, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr); }
    int call(int phase, int n, const double* a, const int* ia, const int* ja, int nrhs, double* b, double* x) {
        int maxfct = 1, mnum = 1, msglvl = 0, perm = 0, error = 12345;
        mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, a, ia, ja, &perm, &nrhs, iparm, &msglvl, b, x,
                         &error);
        return error;
    }
    int call(int phase, const Csr& m, int nrhs = 0, double* b = nullptr, double* x = nullptr) {
        return call(phase, m.n, m.a.data(), m.ia.data(), m.ja.data(), nrhs, b, x);
    }
};

double relativeResidual(const Csr& m, const double* x, const double* b) {
    const auto ax = m.multiply(x);
    double rr = 0.0, bb = 0.0;
    for (int i = 0; i < m.n; ++i) {
        rr += (ax[i] - b[i]) * (ax[i] - b[i]);
        bb += b[i] * b[i];
    }
    return std::sqrt(rr / bb);
}

std::vector<double> randomVector(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (auto& x : v) x = dist(gen);
    return v;
}

}  // namespace

// 1e5 equations, three right-hand sides, analysis + factorization once
// (phase 12) and the solution over b (phase 33), as the static analysis does.
TEST(PardisoSpd, LargeSystemThreeRightHandSidesOneBased) {
    const Csr k = laplacian2d(250, 400);
    ASSERT_EQ(k.n, 100000);
    Direct d(2);
    ASSERT_EQ(d.call(12, k), 0);
    EXPECT_GT(d.iparm[17], k.n);  // non-zeros of the factor
    EXPECT_EQ(d.iparm[22], 0);
    const auto b0 = randomVector(3 * static_cast<size_t>(k.n), 1);
    auto b = b0;
    std::vector<double> work(b.size());
    ASSERT_EQ(d.call(33, k, 3, b.data(), work.data()), 0);
    for (int r = 0; r < 3; ++r) EXPECT_LT(relativeResidual(k, &b[r * k.n], &b0[r * k.n]), 1e-10) << r;
}

// The section torsion road: fresh handle, phase 13, zero-based CSR, the
// solution into x (iparm[5] = 0) with b left alone.
TEST(PardisoSpd, ZeroBasedPhase13SolutionIntoX) {
    const Csr k1 = laplacian2d(120, 90);
    const Csr k = k1.zeroBased();
    void* pt[64] = {};
    int iparm[64] = {};
    iparm[0] = 1;
    iparm[1] = 2;
    iparm[9] = 8;
    iparm[34] = 1;
    int maxfct = 1, mnum = 1, mtype = 2, phase = 13, n = k.n, nrhs = 1, msglvl = 0, perm = 0, error = -99;
    const auto b0 = randomVector(k.n, 2);
    auto b = b0;
    std::vector<double> x(k.n, 0.0);
    mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, k.a.data(), k.ia.data(), k.ja.data(), &perm, &nrhs,
                     iparm, &msglvl, b.data(), x.data(), &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(b, b0);
    EXPECT_LT(relativeResidual(k1, x.data(), b0.data()), 1e-12);
    phase = -1;
    mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, nullptr, nullptr, nullptr, &perm, &nrhs, iparm,
                     &msglvl, nullptr, nullptr, &error);
    EXPECT_EQ(error, 0);
    for (void* p : pt) EXPECT_EQ(p, nullptr);
}

// Against dense LAPACK on a small matrix with a general pattern; the handle is
// refactorised with new values of the same pattern (phase 22) and reused.
TEST(PardisoSpd, MatchesDenseCholeskyAndRefactorizes) {
    Builder bld(40);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 40; ++i)
        for (int j = i + 1; j < 40; ++j)
            if ((i * 7 + j * 3) % 5 == 0) bld.add(i, j, u(gen));
    Csr m = bld.build();
    // Diagonal dominance makes it positive definite.
    for (int i = 0; i < m.n; ++i) m.a[m.ia[i] - 1] = 12.0 + i;
    Direct d(2);
    ASSERT_EQ(d.call(11, m), 0);
    for (double scale : {1.0, 3.0}) {
        Csr ms = m;
        for (auto& v : ms.a) v *= scale;
        ASSERT_EQ(d.call(22, ms), 0);
        auto b = randomVector(m.n, 4);
        auto dense = ms.dense();
        auto ref = b;
        ASSERT_EQ(LAPACKE_dposv(LAPACK_ROW_MAJOR, 'U', m.n, 1, dense.data(), m.n, ref.data(), 1), 0);
        std::vector<double> x(m.n);
        ASSERT_EQ(d.call(33, ms, 1, b.data(), x.data()), 0);
        for (int i = 0; i < m.n; ++i) EXPECT_NEAR(b[i], ref[i], 1e-12 * std::abs(ref[i]) + 1e-14) << scale;
    }
}

// The factors alone (no refinement) against dense LAPACK, three right-hand
// sides in one block; and the worst pivot ratio of the 1D Laplacian
// tridiag(-1, 2, -1) against its closed-form inverse: whatever the order of
// elimination, a pivot is a Schur complement of A_jj, no smaller than
// 1 / (A^-1)_jj = (n + 1) / (j (n + 1 - j)) (j counted from 1), so

// The analysis orders the equations of a node (consecutive equations with
// the same neighbours) as one vertex. A chain of 3-DOF nodes in which one DOF
// of some nodes (the first, the middle or the last of their three) is also
// coupled to equation 0 above them or to the last equation below them: those
// equations are not alike, and the system is solved as dense LAPACK solves
// it, to rounding, by the factors alone.
TEST(PardisoSpd, EquationsCoupledUnevenlyFromAboveAreNotTakenTogether) {
    struct Coupling {
        const char* name;
        int dof;     // of the coupled nodes; -1 none
        bool above;  // to equation 0, or to the last one
    };
    const std::vector<Coupling> table = {{"nodes alike", -1, true},       {"first DOF from above", 0, true},
                                         {"middle DOF from above", 1, true}, {"last DOF from above", 2, true},
                                         {"first DOF to below", 0, false},   {"middle DOF to below", 1, false},
                                         {"last DOF to below", 2, false}};
    constexpr int kNodes = 40, kDofs = 3;
    for (const Coupling& c : table) {
        SCOPED_TRACE(c.name);
        Builder bld(kNodes * kDofs);
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int node = 0; node < kNodes; ++node)
            for (int other = node; other < std::min(node + 2, kNodes); ++other)
                for (int a = 0; a < kDofs; ++a)
                    for (int b = 0; b < kDofs; ++b) {
                        const int i = node * kDofs + a, j = other * kDofs + b;
                        if (i < j) bld.add(i, j, u(gen));
                    }
        if (c.dof >= 0)
            for (int node : {7, 19, 33}) bld.add(c.above ? 0 : kNodes * kDofs - 1, node * kDofs + c.dof, u(gen));
        Csr m = bld.build();
        for (int i = 0; i < m.n; ++i) m.a[m.ia[i] - 1] = 20.0 + 0.1 * i;
        auto b = randomVector(m.n, 6);
        auto dense = m.dense();
        auto ref = b;
        ASSERT_EQ(LAPACKE_dposv(LAPACK_ROW_MAJOR, 'U', m.n, 1, dense.data(), m.n, ref.data(), 1), 0);
        Direct d(2);
        ASSERT_EQ(d.call(11, m), 0);
        ASSERT_EQ(d.call(22, m), 0);
        // The factors alone, without refinement: they must be right.
        ASSERT_EQ(mathlib::pardisoSolveWithFactors(d.pt, 1, b.data()), 0);
        for (int i = 0; i < m.n; ++i) EXPECT_NEAR(b[i], ref[i], 1e-12 * std::abs(ref[i]) + 1e-14) << i;
    }
}
// 1 <= A_jj / d_j <= 2 j (n + 1 - j) / (n + 1).
TEST(PardisoSpd, FactorsAloneAndWorstPivotRatio) {
    {
        Direct d(2);
        double ratio = 0.0;
        int equation = 0;
        std::vector<double> b(3, 1.0);
        EXPECT_EQ(mathlib::pardisoSolveWithFactors(d.pt, 1, b.data()), mathlib::kErrorInput);
        EXPECT_EQ(mathlib::pardisoPivotRatio(d.pt, &ratio, &equation), mathlib::kErrorInput);
    }
    const Csr k = laplacian2d(30, 20);
    Direct d(2);
    ASSERT_EQ(d.call(12, k), 0);
    auto b = randomVector(3 * static_cast<size_t>(k.n), 7);
    auto dense = k.dense();
    std::vector<double> ref(b.size());
    for (int r = 0; r < 3; ++r) {
        auto col = std::vector<double>(b.begin() + r * k.n, b.begin() + (r + 1) * k.n);
        auto a = dense;
        ASSERT_EQ(LAPACKE_dposv(LAPACK_ROW_MAJOR, 'U', k.n, 1, a.data(), k.n, col.data(), 1), 0);
        std::copy(col.begin(), col.end(), ref.begin() + r * k.n);
    }
    EXPECT_EQ(mathlib::pardisoSolveWithFactors(d.pt, 0, b.data()), mathlib::kErrorInput);
    ASSERT_EQ(mathlib::pardisoSolveWithFactors(d.pt, 3, b.data()), 0);
    for (std::size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(b[i], ref[i], 1e-10 * std::abs(ref[i]) + 1e-13) << i;

    for (int n : {10, 1000}) {
        const Csr l = laplacian1d(n);
        Direct one(2);
        ASSERT_EQ(one.call(12, l), 0);
        double ratio = 0.0;
        int equation = -1;
        ASSERT_EQ(mathlib::pardisoPivotRatio(one.pt, &ratio, &equation), 0);
        ASSERT_GE(equation, 0);
        ASSERT_LT(equation, n);
        const double j = equation + 1.0;
        EXPECT_GE(ratio, 1.0 - 1e-12);
        EXPECT_LE(ratio, 2.0 * j * (n + 1.0 - j) / (n + 1.0) * (1.0 + 1e-10)) << n;
        // The last equation eliminated has exactly the smallest pivot; nested
        // dissection eliminates a separator near the middle last, a ratio
        // near n / 2 (in the natural order every ratio stays below 2).
        if (n == 1000) {
            EXPECT_GT(ratio, 10.0);
        }
    }
}

// A structure free to move is singular. Rounding leaves its last pivot tiny
// but positive; the relative pivot test reports it (-4), never a solution.
TEST(PardisoSpd, MechanismsAreSingular) {
    struct Case {
        const char* name;
        Csr m;
    };
    Csr emptyRow = laplacian1d(30);
    for (int k = emptyRow.ia[7] - 1; k < emptyRow.ia[8] - 1; ++k) emptyRow.a[k] = 0.0;  // row 8's diagonal
    // The free-free chain held at its first mass is regular.
    Csr grounded = freeChainStiffness(200, 3e7);
    grounded.a[0] += 3e7;  // held at the first mass: positive definite
    const Case cases[] = {
        {"free-free chain", freeChainStiffness(500, 2.1e11)},
        {"free-free 2D membrane", [] {
             // Neumann Laplacian on a grid: constant vector in the null space.
             Builder b(60 * 70);
             auto id = [](int x, int y) { return y * 60 + x; };
             for (int y = 0; y < 70; ++y)
                 for (int x = 0; x < 60; ++x) {
                     if (x + 1 < 60) {
                         b.add(id(x, y), id(x, y), 1.0);
                         b.add(id(x + 1, y), id(x + 1, y), 1.0);
                         b.add(id(x, y), id(x + 1, y), -1.0);
                     }
                     if (y + 1 < 70) {
                         b.add(id(x, y), id(x, y), 1.0);
                         b.add(id(x, y + 1), id(x, y + 1), 1.0);
                         b.add(id(x, y), id(x, y + 1), -1.0);
                     }
                 }
             return b.build();
         }()},
        {"zero diagonal", emptyRow},
        {"free-free hexahedral block", [] {
             const auto block = fe_models::hexBlock(8, 8, 8, false);
             Csr c;
             c.n = block.n;
             c.ia = block.ia;
             c.ja = block.ja;
             c.a = block.k;
             return c;
         }()},
    };
    for (const auto& c : cases) {
        Direct d(2);
        EXPECT_EQ(d.call(12, c.m), mathlib::kErrorZeroPivot) << c.name;
        std::vector<double> b(c.m.n, 1.0), x(c.m.n);
        EXPECT_EQ(d.call(33, c.m, 1, b.data(), x.data()), mathlib::kErrorInput) << c.name << ": no factor to use";
    }
    Direct d(2);
    EXPECT_EQ(d.call(12, grounded), 0) << "the same chain held at one end is regular";
}

// An indefinite matrix is not positive definite: -4 with mtype 2.
TEST(PardisoSpd, IndefiniteRefused) {
    Csr m = laplacian1d(50);
    for (int i = 0; i < m.n; ++i) m.a[m.ia[i] - 1] -= 1.0;  // shift into the spectrum
    Direct d(2);
    EXPECT_EQ(d.call(12, m), mathlib::kErrorZeroPivot);
}

// A factor that cannot fit in memory is refused with -2 before anything is
// allocated: a random graph has no small separators, so its Cholesky factor
// is nearly dense (about 36 GB here). The process goes on.
TEST(PardisoSpd, MemoryExhaustionIsReported) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kb = 0.0;
    while (meminfo >> key >> kb && key != "MemAvailable:") meminfo.ignore(64, '\n');
    if (kb > 30e6) GTEST_SKIP() << "this machine could hold the factor";
    const int n = 160000;
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> pick(0, n - 1);
    Builder b(n);
    for (int i = 0; i < n; ++i) {
        b.add(i, i, 10.0);
        for (int e = 0; e < 3; ++e) {
            const int j = pick(gen);
            if (j != i) b.add(i, j, -0.1);
        }
    }
    const Csr m = b.build();
    Direct d(2);
    EXPECT_EQ(d.call(12, m), mathlib::kErrorMemory);
    EXPECT_GT(d.iparm[16], 30000000) << "estimated factor memory, KB";
}

// The numerical work under an address-space limit that the factor's estimate
// fits but the BLAS work buffers (128 MiB of address space each, mapped by
// OpenBLAS as a thread's call first needs one, and retried for ever when the
// mapping fails) may not: with no room for even the calling thread's buffer
// the factorization fails with -2 and names that need; with room for it but
// not for the others of eight threads, the team is the threads that have
// theirs and the solution is right. Either way the call returns rather than
// hanging inside the BLAS (a hang would meet the test run's timeout).
// Each case runs in a fresh process (a death test of the "threadsafe"
// style: the test binary started again), whose BLAS has mapped no buffer
// yet, as a program starting its first solution has.
TEST(PardisoSpd, NumericalWorkUnderAnAddressSpaceLimitFailsOrSolvesAndReturns) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::size_t headroom;  // above what the process maps when the limit is set
        int threads;
        bool solves;
    };
    const Case cases[] = {
        {"no room for a work buffer, one thread", std::size_t{100} << 20, 1, false},
        {"no room for a work buffer, eight threads", std::size_t{100} << 20, 8, false},
        {"room for one work buffer, eight threads", std::size_t{300} << 20, 8, true},
    };
    constexpr int kWrongError = 1, kNeedNotNamed = 2, kResidual = 3, kNoLimit = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = [&]() -> int {
            const Csr k = laplacian2d(200, 200);
            std::vector<double> b = randomVector(static_cast<std::size_t>(k.n), 3), x(b.size());
            const std::vector<double> b0 = b;
            mathlib::setBlasThreadsOverride(c.threads);
            Direct d(2);
            if (d.call(11, k) != 0) return kWrongError;
            if (!testing_limits::limitAddressSpace(c.headroom)) return kNoLimit;
            const int factored = d.call(22, k);
            if (!c.solves) {
                if (factored != mathlib::kErrorMemory) return kWrongError;
                // The factor (a few MB) and the buffer it lacked.
                return d.iparm[16] > 128 * 1024 ? 0 : kNeedNotNamed;
            }
            if (factored != 0 || d.call(33, k, 1, b.data(), x.data()) != 0) return kWrongError;
            return relativeResidual(k, b.data(), b0.data()) < 1e-12 ? 0 : kResidual;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "1: another outcome, 2: the need left out the buffer, 3: wrong solution, 4: no limit";
    }
}

TEST(PardisoErrors, InputChecks) {
    const Csr m = laplacian1d(5);
    {
        Direct d(2);
        std::vector<double> b(5, 1.0), x(5);
        EXPECT_EQ(d.call(33, m, 1, b.data(), x.data()), mathlib::kErrorInput) << "solution before analysis";
        EXPECT_EQ(d.call(22, m), mathlib::kErrorInput) << "factorization before analysis";
        EXPECT_EQ(d.call(44, m), mathlib::kErrorInput) << "unknown phase";
    }
    {
        Csr lower = m;
        lower.ja[1] = 1;  // row 1 (one-based) holds column 1 twice
        Direct d(2);
        EXPECT_EQ(d.call(11, lower), mathlib::kErrorInput) << "repeated column";
    }
    {
        Csr below = laplacian1d(5);
        // Row 2 starting with column 1: below the diagonal.
        below.ja[below.ia[1] - 1] = 1;
        Direct d(2);
        EXPECT_EQ(d.call(11, below), mathlib::kErrorInput) << "entry below the diagonal";
    }
    {
        Csr nan = m;
        nan.a[3] = std::nan("");
        Direct d(2);
        EXPECT_EQ(d.call(12, nan), mathlib::kErrorInput) << "not a number";
    }
    {
        Direct d(2);
        d.iparm[34] = 1;  // says zero-based, arrays are one-based
        EXPECT_EQ(d.call(11, m), mathlib::kErrorInput);
    }
    {
        Direct d(7);
        EXPECT_EQ(d.call(12, m), mathlib::kErrorInput) << "unsupported matrix type";
    }
    {
        Direct d(2);
        ASSERT_EQ(d.call(12, m), 0);
        d.mtype = -2;
        EXPECT_EQ(d.call(12, m), mathlib::kErrorInput) << "a handle keeps its matrix type";
        d.mtype = 2;
    }
    {
        Direct d(2);  // release of a handle never used
        EXPECT_EQ(d.call(-1, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), 0);
    }
}

// iparm[0] = 0 asks for the defaults, which are written back.
TEST(PardisoErrors, DefaultsFilledIn) {
    const Csr m = laplacian1d(10);
    Direct d(2);
    std::fill(d.iparm, d.iparm + 64, 0);
    ASSERT_EQ(d.call(12, m), 0);
    EXPECT_EQ(d.iparm[0], 1);
    EXPECT_EQ(d.iparm[9], 13);
}

// Solvers of independent callers running at once (analysis tasks, section
// calculations on importer threads) must not disturb each other: every thread
// gets the serial result. (Bit-for-bit equality is not asked: the BLAS thread
// count shared by concurrent factorizations may change the rounding.)
TEST(PardisoConcurrency, SimultaneousCallersGetTheSerialResult) {
    const Csr k = laplacian2d(60, 70);
    const auto b0 = randomVector(static_cast<size_t>(k.n), 7);
    for (int mtype : {2, -2}) {
        SCOPED_TRACE(mtype);
        auto solve = [&]() {
            Direct d(mtype);
            std::vector<double> b = b0, work(b.size());
            EXPECT_EQ(d.call(12, k), 0);
            EXPECT_EQ(d.call(33, k, 1, b.data(), work.data()), 0);
            return b;
        };
        const std::vector<double> serial = solve();
        double scale = 0.0;
        for (double v : serial) scale = std::max(scale, std::abs(v));
        std::vector<std::vector<double>> results(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 3; ++round) results[t] = solve();
            });
        for (auto& t : threads) t.join();
        for (const auto& r : results) {
            ASSERT_EQ(r.size(), serial.size());
            double worst = 0.0;
            for (size_t i = 0; i < r.size(); ++i) worst = std::max(worst, std::abs(r[i] - serial[i]));
            EXPECT_LE(worst, 1e-12 * scale);
        }
    }
}
