// Inertia counts (indefinite factorization) and the interval eigensolver,
// against closed forms and dense LAPACK.
#include "outside/mathlib.h"
#include "test_matrices.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace mathlib_test;

namespace {

// The private count instance as the range search sets it up: mtype -2, one
// analysis (phase 11), then one factorization (phase 22) per shift.
class InertiaCounter {
public:
    explicit InertiaCounter(const Csr& pattern) : pattern_(pattern) {
        iparm_[0] = 1;
        iparm_[1] = 3;
        iparm_[9] = 8;
        iparm_[20] = 1;
        EXPECT_EQ(call(11, pattern.a.data()), 0);
    }
    ~InertiaCounter() { call(-1, nullptr); }
    // Negative eigenvalues of K - sigma B (K, B on the pattern).
    int count(const Csr& k, const Csr& b, double sigma) {
        std::vector<double> a(k.a.size());
        for (size_t q = 0; q < a.size(); ++q) a[q] = k.a[q] - sigma * b.a[q];
        EXPECT_EQ(call(22, a.data()), 0);
        return iparm_[22];
    }

private:
    int call(int phase, const double* a) {
        int maxfct = 1, mnum = 1, mtype = -2, n = pattern_.n, perm = 0, nrhs = 0, msglvl = 0, error = -99;
        mathlib::pardiso(pt_, &maxfct, &mnum, &mtype, &phase, &n, a, pattern_.ia.data(), pattern_.ja.data(), &perm,
                         &nrhs, iparm_, &msglvl, nullptr, nullptr, &error);
        return error;
    }
    const Csr& pattern_;
    void* pt_[64] = {};
    int iparm_[64] = {};
};

// Dense reference: eigenvalues (ascending) of K x = lambda B x with B positive
// definite, by LAPACKE_dsygvx over all of them.
std::vector<double> denseEigenvalues(const Csr& k, const Csr& b) {
    auto kd = k.dense();
    auto bd = b.dense();
    const int n = k.n;
    std::vector<double> w(n), z(static_cast<size_t>(n) * n);
    std::vector<int> ifail(n);
    int m = 0;
    const int info = LAPACKE_dsygvx(LAPACK_ROW_MAJOR, 1, 'N', 'A', 'U', n, kd.data(), n, bd.data(), n, 0.0, 0.0, 0,
                                    0, 0.0, &m, w.data(), z.data(), n, ifail.data());
    EXPECT_EQ(info, 0);
    w.resize(m);
    return w;
}

struct EigenResult {
    int info = -99;
    int m = 0;
    std::vector<double> e, x, res;
};

EigenResult solveInterval(const Csr& k, const Csr& b, double emin, double emax, int m0, int* fpmIn = nullptr,
                          const std::vector<double>* start = nullptr) {
    int fpm[128];
    mathlib::feastinit(fpm);
    fpm[0] = 0;
    fpm[1] = 3;
    fpm[2] = 3;  // as the solver sets it: tolerance 1e-3 asked, better returned
    fpm[3] = 20;
    if (fpmIn != nullptr) std::copy(fpmIn, fpmIn + 128, fpm);
    EigenResult r;
    r.e.assign(m0, 0.0);
    r.x.assign(static_cast<size_t>(m0) * k.n, 0.0);
    if (start != nullptr) r.x = *start;
    r.res.assign(m0, -1.0);
    double epsout = 0.0;
    int loop = 0, n = k.n;
    mathlib::dfeast_scsrgv("U", &n, k.a.data(), k.ia.data(), k.ja.data(), b.a.data(), b.ia.data(), b.ja.data(), fpm,
                           &epsout, &loop, &emin, &emax, &m0, r.e.data(), r.x.data(), &r.m, r.res.data(), &r.info);
    return r;
}

// x_k^T B x_k for mode k.
double bNorm(const Csr& b, const EigenResult& r, int k) {
    const double* x = &r.x[static_cast<size_t>(k) * b.n];
    const auto bx = b.multiply(x);
    return std::inner_product(bx.begin(), bx.end(), x, 0.0);
}

// Counts the progress reports of the eigen iteration (stage "eigensolver").
struct EigensolverSteps {
    int count = 0;
    static int hook(void* context, int*, int*, char* stage, int length) {
        if (std::string(stage, length) == "eigensolver") ++static_cast<EigensolverSteps*>(context)->count;
        return 0;
    }
};

}  // namespace

// Inertia of K - sigma I for the 1D Laplacian: the number of
// 2 - 2 cos(k pi / (n + 1)) below sigma.
TEST(Inertia, LaplacianShiftsMatchClosedForm) {
    const int n = 2000;
    const Csr k = laplacian1d(n);
    const Csr identity = onPattern(k, diagonal(std::vector<double>(n, 1.0)));
    InertiaCounter counter(k);
    for (double sigma : {-0.5, 1e-7, 0.01, 0.5, 1.0, 1.9999, 2.5, 3.99, 4.5}) {
        int expected = 0;
        for (int j = 1; j <= n; ++j) expected += laplacian1dEigenvalue(n, j) < sigma;
        EXPECT_EQ(counter.count(k, identity, sigma), expected) << sigma;
    }
}

// A generalised pencil (chain stiffness, varying masses): counts equal the
// number of dense LAPACK eigenvalues below each shift.
TEST(Inertia, GeneralisedPencilMatchesDense) {
    Csr k, m;
    springMassChain(400, k, m);
    const auto eigen = denseEigenvalues(k, m);
    InertiaCounter counter(k);
    for (size_t j : {size_t(0), size_t(10), size_t(150), size_t(399)}) {
        // Shifts between consecutive eigenvalues (and beyond the last).
        const double sigma = j + 1 < eigen.size() ? 0.5 * (eigen[j] + eigen[j + 1]) : 2.0 * eigen[j];
        EXPECT_EQ(counter.count(k, m, sigma), static_cast<int>(j + 1)) << sigma;
    }
}

// The indefinite solver also solves: K - sigma I with sigma inside the spectrum.
TEST(Inertia, IndefiniteSolution) {
    Csr k = laplacian2d(40, 30);
    for (int i = 0; i < k.n; ++i) k.a[k.ia[i] - 1] -= 3.3;
    void* pt[64] = {};
    int iparm[64] = {};
    int maxfct = 1, mnum = 1, mtype = -2, phase = 13, n = k.n, perm = 0, nrhs = 2, msglvl = 0, error = -99;
    std::vector<double> b(2 * static_cast<size_t>(n)), x(b.size());
    for (size_t i = 0; i < b.size(); ++i) b[i] = std::cos(0.1 * i);
    const auto b0 = b;
    mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, k.a.data(), k.ia.data(), k.ja.data(), &perm, &nrhs,
                     iparm, &msglvl, b.data(), x.data(), &error);
    ASSERT_EQ(error, 0);
    EXPECT_GT(iparm[22], 0);
    for (int r = 0; r < 2; ++r) {
        const auto ax = k.multiply(&x[r * static_cast<size_t>(n)]);
        double rr = 0, bb = 0;
        for (int i = 0; i < n; ++i) {
            rr += std::pow(ax[i] - b0[r * n + i], 2);
            bb += std::pow(b0[r * n + i], 2);
        }
        EXPECT_LT(std::sqrt(rr / bb), 1e-10);
    }
    phase = -1;
    mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, nullptr, nullptr, nullptr, &perm, &nrhs, iparm, &msglvl,
                     nullptr, nullptr, &error);
}

// Every eigenvalue in [a, b] of the spring-mass chain, on the dense road
// (n <= 300) and the Lanczos road, against LAPACKE_dsygvx.
TEST(IntervalEigen, SpringMassChainMatchesDense) {
    for (int n : {200, 1200}) {
        Csr k, m;
        springMassChain(n, k, m);
        const auto eigen = denseEigenvalues(k, m);
        // An interval from below the first eigenvalue to between eigenvalues 14 and 15.
        const double a = 0.5 * eigen[0], b = 0.5 * (eigen[13] + eigen[14]);
        const auto r = solveInterval(k, m, a, b, 24);
        ASSERT_EQ(r.info, 0) << n;
        ASSERT_EQ(r.m, 14) << n;
        for (int j = 0; j < r.m; ++j) {
            EXPECT_NEAR(r.e[j], eigen[j], 1e-8 * eigen[j]) << n << " mode " << j;
            EXPECT_NEAR(bNorm(m, r, j), 1.0, 1e-8) << n << " mode " << j;
            EXPECT_LT(r.res[j], 1e-8) << n << " mode " << j;
            if (j > 0) {
                EXPECT_LE(r.e[j - 1], r.e[j]);
            }
        }
    }
}

// A 4970-equation plate pencil: the returned eigenvalues are exactly the
// closed-form ones in the interval, including the double eigenvalues of the
// square-symmetric modes (i, j) and (j, i).
TEST(IntervalEigen, PlatePencilMatchesClosedForm) {
    Csr k, d;
    std::vector<double> exact;
    platePencil(70, 71, k, d, exact);
    ASSERT_EQ(k.n, 4970);
    const double a = 0.0, b = 0.5 * (exact[29] + exact[30]);
    const auto r = solveInterval(k, d, a, b, 45);
    ASSERT_EQ(r.info, 0);
    ASSERT_EQ(r.m, 30);
    for (int j = 0; j < r.m; ++j) {
        EXPECT_NEAR(r.e[j], exact[j], 1e-8 * exact[j]) << j;
        EXPECT_NEAR(bNorm(d, r, j), 1.0, 1e-8) << j;
    }
}

// Double eigenvalues: the square membrane (the 2D Laplacian on a 64 x 64
// grid, B = I) has lambda(i, j) = lambda(j, i). A large problem is iterated
// in blocks of vectors; every one of a pair must come out, in the estimate
// and in the interval's modes, with B-orthonormal vectors.
TEST(IntervalEigen, SquareMembraneDoubleEigenvalues) {
    const int side = 64;
    const Csr k = laplacian2d(side, side);
    const Csr identity = diagonal(std::vector<double>(static_cast<size_t>(k.n), 1.0));
    const Csr b = onPattern(k, identity);
    std::vector<double> exact;
    for (int i = 1; i <= side; ++i)
        for (int j = 1; j <= side; ++j)
            exact.push_back(laplacian1dEigenvalue(side, i) + laplacian1dEigenvalue(side, j));
    std::sort(exact.begin(), exact.end());
    ASSERT_DOUBLE_EQ(exact[1], exact[2]);  // (1, 2) and (2, 1)

    // The watch sees the run's estimates after each block: ascending, each
    // an upper bound of its eigenvalue, the last ones those returned. The
    // run under a share of one thread gives the same values.
    struct Watched {
        std::vector<std::vector<double>> estimates;
        std::vector<int> blocks;
    } watched;
    mathlib::EstimateWatch watch;
    watch.context = &watched;
    watch.blockDone = [](void* context, const double* values, int count, int blocks) {
        auto& w = *static_cast<Watched*>(context);
        w.estimates.emplace_back(values, values + count);
        w.blocks.push_back(blocks);
    };
    std::vector<double> estimates(24), shared(24);
    ASSERT_EQ(mathlib::estimateLowestEigenvalues(k.n, k.a.data(), b.a.data(), k.ia.data(), k.ja.data(), 0.0, 24,
                                                 estimates.data(), false, &watch),
              0);
    for (int j = 0; j < 24; ++j) EXPECT_NEAR(estimates[j], exact[j], 1e-9 * exact[j]) << j;
    ASSERT_GE(watched.estimates.size(), 2u);
    for (std::size_t c = 0; c < watched.estimates.size(); ++c) {
        const std::vector<double>& v = watched.estimates[c];
        ASSERT_EQ(v.size(), 24u);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << c;
        for (int j = 0; j < 24; ++j) EXPECT_GE(v[j], exact[j] * (1 - 1e-12)) << c << " " << j;
        if (c > 0) {
            EXPECT_GT(watched.blocks[c], watched.blocks[c - 1]);
        }
    }
    for (int j = 0; j < 24; ++j) EXPECT_NEAR(watched.estimates.back()[j], estimates[j], 1e-12 * estimates[j]) << j;
    {
        mathlib::ThreadShareScope one(1);
        EXPECT_EQ(mathlib::idleCoreCount(), 1);
        ASSERT_EQ(mathlib::estimateLowestEigenvalues(k.n, k.a.data(), b.a.data(), k.ia.data(), k.ja.data(), 0.0, 24,
                                                     shared.data()),
                  0);
    }
    for (int j = 0; j < 24; ++j) EXPECT_NEAR(shared[j], estimates[j], 1e-11 * estimates[j]) << j;

    // The 20 lowest (exact[19] < exact[20]: a gap to put the limit in).
    ASSERT_LT(exact[19] * (1 + 1e-9), exact[20]);
    const auto r = solveInterval(k, b, 0.0, 0.5 * (exact[19] + exact[20]), 40);
    ASSERT_EQ(r.info, 0);
    ASSERT_EQ(r.m, 20);
    for (int j = 0; j < r.m; ++j) {
        EXPECT_NEAR(r.e[j], exact[j], 1e-9 * exact[j]) << j;
        EXPECT_LT(r.res[j], 1e-8) << j;
        for (int l = 0; l <= j; ++l) {
            const double* x = &r.x[static_cast<size_t>(j) * k.n];
            const double* y = &r.x[static_cast<size_t>(l) * k.n];
            EXPECT_NEAR(std::inner_product(x, x + k.n, y, 0.0), l == j ? 1.0 : 0.0, 1e-8) << j << " " << l;
        }
    }
}

// More eigenvalues than the subspace: info 3 with their number; none in the
// interval: info 1.
TEST(IntervalEigen, SubspaceTooSmallAndEmptyInterval) {
    for (int n : {100, 1000}) {
        const Csr k = laplacian1d(n);
        const Csr b = onPattern(k, diagonal(std::vector<double>(n, 1.0)));
        const double hi = 0.5 * (laplacian1dEigenvalue(n, 10) + laplacian1dEigenvalue(n, 11));
        auto r = solveInterval(k, b, 0.0, hi, 6);
        EXPECT_EQ(r.info, 3) << n;
        EXPECT_EQ(r.m, 10) << n;
        const double gapLo = laplacian1dEigenvalue(n, 3) + 1e-3 * (laplacian1dEigenvalue(n, 4) - laplacian1dEigenvalue(n, 3));
        const double gapHi = laplacian1dEigenvalue(n, 4) - 1e-3 * (laplacian1dEigenvalue(n, 4) - laplacian1dEigenvalue(n, 3));
        r = solveInterval(k, b, gapLo, gapHi, 6);
        EXPECT_EQ(r.info, 1) << n;
        EXPECT_EQ(r.m, 0) << n;
    }
}

// Buckling form: K positive definite, B indefinite (B = diag(1, -1, 2, -3, ...)
// scaled). Positive and negative lambda are found, |x^T B x| = 1, against
// dense LAPACK on the reciprocal pencil B x = mu K x (lambda = 1/mu).
TEST(IntervalEigen, BucklingPencilWithIndefiniteB) {
    for (int n : {150, 800}) {
        const Csr k = laplacian1d(n);
        std::vector<double> bd(n);
        for (int i = 0; i < n; ++i) bd[i] = (i % 2 == 0 ? 1.0 : -1.0) * (1.0 + (i % 7));
        const Csr b = onPattern(k, diagonal(bd));
        // Reference: B x = mu K x with K positive definite.
        const auto mu = denseEigenvalues(b, k);
        std::vector<double> lambda;
        for (double v : mu)
            if (std::abs(v) > 1e-12) lambda.push_back(1.0 / v);
        std::sort(lambda.begin(), lambda.end());
        // From between the 4th and 5th negative lambda nearest 0 to between the
        // 6th and 7th positive one.
        std::vector<double> neg, pos;
        for (double l : lambda) (l < 0 ? neg : pos).push_back(l);
        std::sort(neg.rbegin(), neg.rend());
        const double lo = 0.5 * (neg[3] + neg[4]), hi = 0.5 * (pos[5] + pos[6]);
        std::vector<double> expected;
        for (double l : lambda)
            if (l >= lo && l <= hi) expected.push_back(l);
        ASSERT_EQ(expected.size(), 10u);
        const auto r = solveInterval(k, b, lo, hi, 2 * static_cast<int>(expected.size()) + 4);
        ASSERT_EQ(r.info, 0) << n;
        ASSERT_EQ(r.m, static_cast<int>(expected.size())) << n;
        bool negative = false, positive = false;
        for (int j = 0; j < r.m; ++j) {
            EXPECT_NEAR(r.e[j], expected[j], 1e-8 * std::abs(expected[j])) << n << " mode " << j;
            EXPECT_NEAR(std::abs(bNorm(b, r, j)), 1.0, 1e-8) << n << " mode " << j;
            negative |= r.e[j] < 0;
            positive |= r.e[j] > 0;
        }
        EXPECT_TRUE(negative && positive) << n;
    }
}

// A buckling analysis from zero: K positive definite (the preload's
// factorized stiffness, fpm[124]) and B indefinite. The range search's
// estimate of the lowest positive eigenvalues, holding every pair of
// [0, emax], is taken as for a mass matrix; without fpm[124] the iteration
// runs. Both against dense LAPACK on the reciprocal pencil.
TEST(IntervalEigen, BucklingEstimateTakenFromZeroWhenKIsDefinite) {
    const int n = 2400;  // the block Lanczos estimate
    const Csr k = laplacian1d(n);
    std::vector<double> bd(n);
    for (int i = 0; i < n; ++i) bd[i] = (i % 2 == 0 ? 1.0 : -1.0) * (1.0 + (i % 7));
    const Csr b = onPattern(k, diagonal(bd));
    std::vector<double> positive;
    for (double mu : denseEigenvalues(b, k))
        if (mu > 1e-12) positive.push_back(1.0 / mu);
    std::sort(positive.begin(), positive.end());
    const double emax = 0.5 * (positive[9] + positive[10]);
    EigensolverSteps stages;
    for (const int definite : {1, 0}) {
        SCOPED_TRACE(definite ? "K - 0 B known definite" : "not known");
        std::vector<double> estimates(13);
        ASSERT_EQ(mathlib::estimateLowestEigenvalues(n, k.a.data(), b.a.data(), k.ia.data(), k.ja.data(), 0.0, 13,
                                                     estimates.data()),
                  0);
        int fpm[128];
        mathlib::feastinit(fpm);
        fpm[2] = 3;
        fpm[120] = 1;
        fpm[121] = 10;
        fpm[124] = definite;
        stages.count = 0;
        EigenResult r;
        {
            mathlib::ProgressScope scope(&EigensolverSteps::hook, &stages);
            r = solveInterval(k, b, 0.0, emax, 20, fpm);
        }
        ASSERT_EQ(r.info, 0);
        ASSERT_EQ(r.m, 10);
        for (int j = 0; j < 10; ++j) {
            EXPECT_NEAR(r.e[j], positive[j], 1e-8 * positive[j]) << j;
            EXPECT_NEAR(bNorm(b, r, j), 1.0, 1e-8) << j;
            EXPECT_LT(r.res[j], 1e-8) << j;
        }
        if (definite)
            EXPECT_EQ(stages.count, 1) << "only the final report: the estimate was taken";
        else
            EXPECT_GT(stages.count, 1) << "the iteration ran";
    }
}

// A free-free chain (singular K) with its masses: the rigid mode at 0 and the
// elastic modes are found from a lower limit below 0.
TEST(IntervalEigen, FreeFreeStructure) {
    const int n = 600;
    const Csr k = freeChainStiffness(n, 1000.0);
    const Csr m = onPattern(k, diagonal(std::vector<double>(n, 2.0)));
    // Free-free chain: lambda_j = (k/m) 4 sin^2(j pi / (2n)), j = 0..n-1.
    std::vector<double> exact;
    for (int j = 0; j < n; ++j) exact.push_back(500.0 * 4.0 * std::pow(std::sin(j * M_PI / (2.0 * n)), 2));
    const double hi = 0.5 * (exact[5] + exact[6]);
    const auto r = solveInterval(k, m, -0.1 * hi, hi, 12);
    ASSERT_EQ(r.info, 0);
    ASSERT_EQ(r.m, 6);
    EXPECT_LT(std::abs(r.e[0]), 1e-9 * hi);
    for (int j = 1; j < 6; ++j) EXPECT_NEAR(r.e[j], exact[j], 1e-8 * exact[j]) << j;
}

// fpm[4] = 1 starts from the previous vectors and gives the same pairs.
TEST(IntervalEigen, InitialSubspaceOption) {
    Csr k, m;
    springMassChain(900, k, m);
    const auto eigen = denseEigenvalues(k, m);
    const double hi = 0.5 * (eigen[9] + eigen[10]);
    const auto first = solveInterval(k, m, 0.0, hi, 20);
    ASSERT_EQ(first.info, 0);
    int fpm[128];
    mathlib::feastinit(fpm);
    fpm[2] = 5;
    fpm[4] = 1;
    const auto again = solveInterval(k, m, 0.0, hi, 20, fpm, &first.x);
    ASSERT_EQ(again.info, 0);
    ASSERT_EQ(again.m, first.m);
    for (int j = 0; j < first.m; ++j) EXPECT_NEAR(again.e[j], first.e[j], 1e-10 * first.e[j]);
}

TEST(IntervalEigen, ArgumentErrors) {
    const Csr k = laplacian1d(10);
    EXPECT_EQ(solveInterval(k, k, 2.0, 1.0, 5).info, 200);
    EXPECT_EQ(solveInterval(k, k, 0.0, 1.0, 11).info, 201);
    EXPECT_EQ(solveInterval(k, k, 0.0, 1.0, 0).info, 201);
    // Neither K nor any K - tau B below the interval is positive definite.
    Csr negative = k;
    for (auto& v : negative.a) v = -v;
    const Csr identity = onPattern(k, diagonal(std::vector<double>(10, 1.0)));
    Csr negIdentity = identity;
    for (auto& v : negIdentity.a) v = -v;
    EXPECT_EQ(solveInterval(negative, negIdentity, 0.0, 1.0, 5).info, -4);
}

// The inertia of K - emax B known to the caller (fpm[120], fpm[121]) stands
// for the factorization at emax: the same eigenpairs. A wrong count is not
// taken on trust: the eigenpairs found do not number it, and the call reports
// no convergence instead of a silently wrong interval.
TEST(IntervalEigen, KnownInertiaAtTheUpperLimit) {
    Csr k, d;
    std::vector<double> exact;
    platePencil(40, 41, k, d, exact);
    const double a = -1.0, b = 0.5 * (exact[29] + exact[30]);
    const auto plain = solveInterval(k, d, a, b, 45);
    ASSERT_EQ(plain.info, 0);
    ASSERT_EQ(plain.m, 30);
    int fpm[128];
    mathlib::feastinit(fpm);
    fpm[2] = 3;
    fpm[120] = 1;
    fpm[121] = 30;
    const auto known = solveInterval(k, d, a, b, 45, fpm);
    ASSERT_EQ(known.info, 0);
    ASSERT_EQ(known.m, 30);
    for (int j = 0; j < 30; ++j) EXPECT_NEAR(known.e[j], exact[j], 1e-8 * exact[j]) << j;
    for (int wrong : {29, 31}) {
        fpm[121] = wrong;
        EXPECT_EQ(solveInterval(k, d, a, b, 45, fpm).info, 2) << wrong;
    }
}

// Estimates of the lowest eigenvalues for a range search: from above (Ritz
// values of the shift-inverted operator), the lowest ones close; a shift above
// the first eigenvalue is refused (-4).
TEST(IntervalEigen, EstimatesOfTheLowestEigenvalues) {
    Csr k, d;
    std::vector<double> exact;
    platePencil(70, 71, k, d, exact);
    std::vector<double> estimates(26);
    ASSERT_EQ(mathlib::estimateLowestEigenvalues(k.n, k.a.data(), d.a.data(), k.ia.data(), k.ja.data(), 0.0, 26,
                                                 estimates.data()),
              0);
    for (int j = 0; j < 26; ++j) {
        EXPECT_GE(estimates[j], exact[j] * (1.0 - 1e-9)) << j;
        if (j < 10) {
            EXPECT_NEAR(estimates[j], exact[j], 1e-6 * exact[j]) << j;
        }
        if (j > 0) {
            EXPECT_LE(estimates[j - 1], estimates[j]);
        }
    }
    EXPECT_EQ(mathlib::estimateLowestEigenvalues(k.n, k.a.data(), d.a.data(), k.ia.data(), k.ja.data(),
                                                 0.5 * (exact[0] + exact[1]), 5, estimates.data()),
              -4);
}

// The estimate's accuracy does not hang on the pencil's units: the same plate
// with K in units that put its eigenvalues near 1e16 (the shift-inverted
// values near 1e-16, below any fixed absolute floor) converges as far.
TEST(IntervalEigen, EstimatesIndependentOfTheUnits) {
    Csr k, d;
    std::vector<double> exact;
    platePencil(70, 71, k, d, exact);
    const double scale = 1e16 / exact[0];
    for (double& v : k.a) v *= scale;
    std::vector<double> estimates(26);
    ASSERT_EQ(mathlib::estimateLowestEigenvalues(k.n, k.a.data(), d.a.data(), k.ia.data(), k.ja.data(), 0.0, 26,
                                                 estimates.data()),
              0);
    for (int j = 0; j < 26; ++j) {
        EXPECT_GE(estimates[j], scale * exact[j] * (1.0 - 1e-9)) << j;
        if (j < 10) {
            EXPECT_NEAR(estimates[j], scale * exact[j], 1e-6 * scale * exact[j]) << j;
        }
    }
}

// A range search's estimate that holds every eigenpair of the interval is
// taken by the next call on the same thread (B positive semidefinite,
// fpm[122]; inertia at emax known, fpm[120]): no eigen iteration runs, and
// the pairs are those of a normal call, converged as far (the estimate's
// looser Lanczos tolerance is made up by its closing step). Values changed after the estimate
// (same arrays, a stiffer K) are not answered from it.
TEST(IntervalEigen, EstimateTakenOnlyForItsOwnPencil) {
    // The single-vector iteration (1 640 equations) and the block one (4 970).
    for (const auto& [nx, ny] : {std::pair{40, 41}, std::pair{70, 71}}) {
        SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
        Csr k, d;
        std::vector<double> exact;
        platePencil(nx, ny, k, d, exact);
        EigensolverSteps stages;
        std::vector<double> estimates(31);
        const double a = -1.0, b = 0.5 * (exact[24] + exact[25]);
        int fpm[128];
        mathlib::feastinit(fpm);
        fpm[2] = 3;
        fpm[120] = 1;
        fpm[121] = 25;
        fpm[122] = 1;
        for (double scale : {1.0, 1.5}) {
            for (double& v : k.a) v *= scale;  // the second round: K stiffer after the estimate
            ASSERT_EQ(mathlib::estimateLowestEigenvalues(k.n, k.a.data(), d.a.data(), k.ia.data(), k.ja.data(), 0.0, 31,
                                                         estimates.data()),
                      0);
            for (int j = 0; j < 31; ++j) EXPECT_NEAR(estimates[j], scale * exact[j], 1e-8 * scale * exact[j]) << j;
            if (scale != 1.0) {
                for (double& v : k.a) v *= 2.0;
                scale *= 2.0;
            }
            stages.count = 0;
            EigenResult r;
            {
                mathlib::ProgressScope scope(&EigensolverSteps::hook, &stages);
                r = solveInterval(k, d, a * scale, b * scale, 45, fpm);
            }
            ASSERT_EQ(r.info, 0);
            ASSERT_EQ(r.m, 25);
            for (int j = 0; j < 25; ++j) {
                EXPECT_NEAR(r.e[j], scale * exact[j], 1e-8 * scale * exact[j]) << j;
                EXPECT_NEAR(bNorm(d, r, j), 1.0, 1e-8) << j;
                EXPECT_LT(r.res[j], 1e-8) << j;
            }
            if (scale == 1.0)
                EXPECT_EQ(stages.count, 1) << "only the final report: the estimate was taken";
            else
                EXPECT_GT(stages.count, 10) << "the iteration ran for the changed values";
        }
    }
}
