// Interval eigensolver on the 4970-equation plate pencil against dense
// LAPACKE_dsygvx (several seconds: labelled validation).
#include "outside/mathlib.h"
#include "test_matrices.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>

using namespace mathlib_test;

TEST(IntervalEigenValidation, PlatePencilMatchesDenseLapack) {
    Csr k, d;
    std::vector<double> exact;
    platePencil(70, 71, k, d, exact);
    const int n = k.n;
    const double lo = 0.0, hi = 0.5 * (exact[39] + exact[40]);
    // Dense reference over (lo, hi].
    auto kd = k.dense();
    auto dd = d.dense();
    std::vector<double> w(n), z(n);  // z is not referenced with jobz 'N'
    std::vector<int> ifail(n);
    int mRef = 0;
    // The dense matrices are full and symmetric, so either storage order serves.
    ASSERT_EQ(LAPACKE_dsygvx(LAPACK_COL_MAJOR, 1, 'N', 'V', 'U', n, kd.data(), n, dd.data(), n, lo, hi, 0, 0, 0.0,
                             &mRef, w.data(), z.data(), n, ifail.data()),
              0);
    ASSERT_EQ(mRef, 40);
    int fpm[128];
    mathlib::feastinit(fpm);
    fpm[2] = 3;
    int m0 = 60, m = 0, info = -99, loop = 0;
    double epsout = 0, emin = lo, emax = hi;
    std::vector<double> e(m0), x(static_cast<size_t>(m0) * n), res(m0);
    mathlib::dfeast_scsrgv("U", &n, k.a.data(), k.ia.data(), k.ja.data(), d.a.data(), d.ia.data(), d.ja.data(), fpm,
                           &epsout, &loop, &emin, &emax, &m0, e.data(), x.data(), &m, res.data(), &info);
    ASSERT_EQ(info, 0);
    ASSERT_EQ(m, mRef);
    for (int j = 0; j < m; ++j) EXPECT_NEAR(e[j], w[j], 1e-8 * w[j]) << j;
}
