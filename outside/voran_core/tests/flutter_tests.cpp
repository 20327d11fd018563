// The p-k flutter solution and the flutter-point search against closed forms,
// a published typical-section case and an independent determinant solution.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "outside/voran_core.h"
#include "testing/address_space_limit.h"
#include "theodorsen.h"

using namespace VORAN;
using theodorsen::kPi;

namespace {

using theodorsen::Determinant;
using theodorsen::determinantFlutter;
using theodorsen::sectionTables;
using theodorsen::Tables;

struct Solution {
    int code;
    std::vector<double> g, f, vr, vi;
};

Solution solve(int n, const std::vector<double>& M, const std::vector<double>& K, const Tables& t,
               const std::vector<double>& speeds, double b, double rho, double gs = 0.0,
               const double* damping = nullptr) {
    const int S = static_cast<int>(speeds.size());
    Solution r;
    r.g.assign(S * n, 0.0);
    r.f.assign(S * n, 0.0);
    r.vr.assign(S * n * n, 0.0);
    r.vi.assign(S * n * n, 0.0);
    r.code = solveFlutterPk(n, M.data(), K.data(), damping, gs, static_cast<int>(t.k.size()), t.k.data(), t.re.data(),
                            t.im.data(), b, rho, S, speeds.data(), r.g.data(), r.f.data(), r.vr.data(), r.vi.data());
    return r;
}

struct Point {
    double speed, frequency;
    int mode;
};

std::vector<Point> points(int n, const std::vector<double>& speeds, const Solution& s) {
    const int S = static_cast<int>(speeds.size());
    const int count = findFlutterPoints(n, S, speeds.data(), s.g.data(), s.f.data(), 0, nullptr, nullptr, nullptr);
    EXPECT_GE(count, 0);
    std::vector<double> v(count), f(count);
    std::vector<int> m(count);
    EXPECT_EQ(findFlutterPoints(n, S, speeds.data(), s.g.data(), s.f.data(), count, v.data(), f.data(), m.data()),
              count);
    std::vector<Point> out;
    for (int i = 0; i < count; ++i) out.push_back({v[i], f[i], m[i]});
    return out;
}

std::vector<double> range(double from, double to, double step) {
    std::vector<double> v;
    for (double x = from; x <= to + 1e-9; x += step) v.push_back(x);
    return v;
}

}  // namespace

// The typical section of Hodges and Pierce, Introduction to Structural
// Dynamics and Aeroelasticity (Cambridge, 2nd ed. 2011), section 5.5: a = -1/5,
// e = -1/10 (x_alpha = 0.1), mu = 20, r^2 = 6/25, sigma = 2/5, with Theodorsen's
// aerodynamics. The book gives flutter at about U / (b omega_alpha) = 2.17 and
// omega / omega_alpha = 0.65 (read from its V-g and V-f figures; quoted here
// without the book at hand, hence the 2 % band); the flutter determinant with
// the exact C(k), solved here independently, gives 2.184 and 0.649. The forces enter as tables (80 reduced frequencies), as a harmonic
// analysis would give them. Torsional divergence of the section (steady
// theory, 2 pi rho V^2 b^2 (a + 1/2) = k_alpha) lies at sqrt(8) = 2.828.
TEST(VoranFlutter, TypicalSectionOfHodgesAndPierce) {
    const theodorsen::Section s{-0.2, 0.1, 20.0, 6.0 / 25.0, 0.4};
    const Tables t = sectionTables(s);
    const std::vector<double> speeds = range(0.02, 3.2, 0.02);
    const Solution r = solve(2, s.M(), s.K(), t, speeds, s.b, s.rho);
    ASSERT_EQ(r.code, 0);

    const Determinant det = determinantFlutter(s);
    EXPECT_NEAR(det.speed, 2.184, 0.002);
    EXPECT_NEAR(det.frequency, 0.649, 0.002);

    const std::vector<Point> p = points(2, speeds, r);
    ASSERT_EQ(p.size(), 2u);
    std::printf("typical section: flutter at U/(b w_a) %.4f, w/w_a %.4f (determinant %.4f, %.4f); divergence at %.4f\n",
                p[0].speed, 2.0 * kPi * p[0].frequency, det.speed, det.frequency, p[1].speed);
    // Flutter of the branch that starts at the pitch mode: its frequency falls
    // towards the plunge branch's, which is damped out and ends in divergence.
    EXPECT_EQ(p[0].mode, 1);
    const double omegaF = 2.0 * kPi * p[0].frequency;
    EXPECT_NEAR(p[0].speed, 2.17, 0.02 * 2.17);        // published
    EXPECT_NEAR(omegaF, 0.65, 0.02 * 0.65);             // published
    EXPECT_NEAR(p[0].speed, det.speed, 0.003 * det.speed);  // determinant
    EXPECT_NEAR(omegaF, det.frequency, 0.003 * det.frequency);
    // Divergence, frequency 0, of the branch that started at the plunge mode.
    EXPECT_EQ(p[1].mode, 0);
    EXPECT_EQ(p[1].frequency, 0.0);
    EXPECT_NEAR(p[1].speed, std::sqrt(8.0), 0.005 * std::sqrt(8.0));

    // Each branch starts at its mode in a vacuum (the first airspeed is low;
    // the plate's apparent mass lowers the frequencies a little) and moves
    // smoothly: no jump from one branch to the other where the frequencies
    // come together.
    const double m = s.mass(), Sa = m * s.xAlpha, Ia = m * s.r2, kh = m * s.sigma * s.sigma, ka = Ia;
    const double A = m * Ia - Sa * Sa, B = -(m * ka + Ia * kh), C = kh * ka;
    const double w[2] = {std::sqrt((-B - std::sqrt(B * B - 4 * A * C)) / (2 * A)),
                         std::sqrt((-B + std::sqrt(B * B - 4 * A * C)) / (2 * A))};
    for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(2 * kPi * r.f[j], w[j], 0.03 * w[j]);
        // Vacuum mode shape (kh - w^2 m) h = w^2 Sa alpha, largest component 1.
        const double h = w[j] * w[j] * Sa, alpha = kh - w[j] * w[j] * m;
        const double scale = std::fabs(h) > std::fabs(alpha) ? h : alpha;
        EXPECT_NEAR(r.vr[j * 2 + 0], h / scale, 0.05);
        EXPECT_NEAR(r.vr[j * 2 + 1], alpha / scale, 0.05);
    }
    for (size_t i = 1; i < speeds.size(); ++i)
        for (int j = 0; j < 2; ++j) {
            const double f0 = r.f[(i - 1) * 2 + j], f1 = r.f[i * 2 + j];
            if (f0 > 0.0 && f1 > 0.0) {
                EXPECT_LT(std::fabs(f1 - f0), 0.004) << "speed " << speeds[i] << " mode " << j;
            }
        }
    // Eigenvectors: largest component 1.
    for (size_t i = 0; i < speeds.size() * 2; ++i) {
        double largest = 0;
        for (int c = 0; c < 2; ++c) largest = std::max(largest, std::hypot(r.vr[i * 2 + c], r.vi[i * 2 + c]));
        EXPECT_NEAR(largest, 1.0, 1e-12);
    }
}

// Divergence whatever the lowest reduced frequency of the force table. A
// typical section (a = -0.4, x_alpha = 0.2, mu = 10, r^2 = 0.25, sigma = 0.5)
// diverges where 2 pi rho V^2 b^2 (a + 1/2) = k_alpha: U / (b omega_alpha) =
// sqrt(mu r^2 / (2 (a + 1/2))) = 3.5355. The plunge pair's oscillating
// solution ends near 1.95 and the branch goes on along the less damped of the
// two real roots the pair splits into, which crosses zero at divergence; the
// other real root is damped the more strongly the smaller the table's first
// positive k (the quasi-steady damping Q_I(k) / k grows like ln k), and a
// branch that took it lost the divergence with tables from 0.01 or 0.001.
// The typical section under address-space limits that leave no room, or room
// for about one, of the BLAS work buffers (128 MiB of address space each; the
// system's OpenBLAS maps one as a thread's call first needs it and retries a
// failing mapping for ever): the solution fails with not enough memory, or
// gives what it gives without the limit; either way it returns (a hang would
// meet the test run's timeout). Each limit in a fresh process (a death test
// of the "threadsafe" style), whose BLAS has mapped no buffer yet.
TEST(VoranFlutter, UnderAnAddressSpaceLimitFailsOrSolvesAndReturns) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kWrongOutcome = 1, kWrongResult = 2, kNoLimit = 3;
    for (const std::size_t headroom : {100u, 450u}) {
        SCOPED_TRACE("headroom " + std::to_string(headroom) + " MiB");
        auto body = [&]() -> int {
            const theodorsen::Section s{-0.2, 0.1, 20.0, 6.0 / 25.0, 0.4};
            const Tables t = sectionTables(s);
            const std::vector<double> speeds = range(0.05, 3.2, 0.05);
            rlimit unlimited{};
            if (getrlimit(RLIMIT_AS, &unlimited) != 0) return kNoLimit;
            rlimit limit = unlimited;
            limit.rlim_cur = testing_limits::mappedBytes() + (headroom << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0) return kNoLimit;
            const Solution limited = solve(2, s.M(), s.K(), t, speeds, s.b, s.rho);
            setrlimit(RLIMIT_AS, &unlimited);
            if (limited.code == ERR_NOT_ENOUGH_MEMORY) return headroom < 450u ? 0 : kWrongOutcome;
            if (limited.code != 0) return kWrongOutcome;
            const Solution free = solve(2, s.M(), s.K(), t, speeds, s.b, s.rho);
            if (free.code != 0) return kWrongResult;
            for (std::size_t i = 0; i < free.g.size(); ++i)
                if (!(std::fabs(free.g[i] - limited.g[i]) <= 1e-9 && std::fabs(free.f[i] - limited.f[i]) <= 1e-9))
                    return kWrongResult;
            return 0;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "1: another outcome, 2: another result than without the limit, 3: no limit";
    }
}

TEST(VoranFlutter, TypicalSectionDivergesForAnyLowestReducedFrequency) {
    const theodorsen::Section s{-0.4, 0.2, 10.0, 0.25, 0.5};
    const double exact = std::sqrt(s.mu * s.r2 / (2.0 * (s.a + 0.5)));
    const Determinant det = determinantFlutter(s);
    const std::vector<double> speeds = range(0.02, 4.4, 0.02);
    for (double kMin : {0.001, 0.01, 0.05}) {
        SCOPED_TRACE(kMin);
        const Tables t = sectionTables(s, 80, kMin);
        const Solution r = solve(2, s.M(), s.K(), t, speeds, s.b, s.rho);
        ASSERT_EQ(r.code, 0);
        const std::vector<Point> p = points(2, speeds, r);
        ASSERT_EQ(p.size(), 2u);
        std::printf("k_min %g: flutter at %.4f (determinant %.4f), divergence at %.5f (exact %.5f)\n", kMin,
                    p[0].speed, det.speed, p[1].speed, exact);
        EXPECT_EQ(p[0].mode, 1);
        EXPECT_NEAR(p[0].speed, det.speed, 0.003 * det.speed);
        EXPECT_EQ(p[1].mode, 0);
        EXPECT_EQ(p[1].frequency, 0.0);
        EXPECT_NEAR(p[1].speed, exact, 1e-3 * exact);
        // The pitch branch oscillates throughout; the plunge branch leaves the
        // oscillating roots once and its real root then moves continuously.
        int switches = 0;
        for (size_t i = 1; i < speeds.size(); ++i) {
            EXPECT_GT(r.f[i * 2 + 1], 0.0);
            const double f0 = r.f[(i - 1) * 2], f1 = r.f[i * 2];
            if ((f0 > 0.0) != (f1 > 0.0)) ++switches;
            if (f0 == 0.0 && f1 == 0.0) {
                EXPECT_LT(std::fabs(r.g[i * 2] - r.g[(i - 1) * 2]), 0.05) << speeds[i];
            }
        }
        EXPECT_EQ(switches, 1);
    }
}

// Eight typical sections side by side (the section above, its torsional
// frequency scaled by 1, 1.15, ..., 2.05, the system block-diagonal): each
// flutters and diverges on its own at the determinant's and the closed form's
// speeds times its scale, though their branches cross one another's.
TEST(VoranFlutter, SectionsSideBySideEachAtItsOwnSpeeds) {
    const theodorsen::Section s{-0.2, 0.1, 20.0, 6.0 / 25.0, 0.4};
    const Tables one = sectionTables(s);
    const int sections = 8, n = 2 * sections;
    std::vector<double> M(n * n, 0.0), K(n * n, 0.0), scale(sections);
    Tables t{one.k, std::vector<double>(one.k.size() * n * n, 0.0), std::vector<double>(one.k.size() * n * n, 0.0)};
    for (int c = 0; c < sections; ++c) {
        scale[c] = 1.0 + 0.15 * c;
        const std::vector<double> m = s.M(), k = s.K();
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const size_t at = static_cast<size_t>(2 * c + i) * n + 2 * c + j;
                M[at] = m[i * 2 + j];
                K[at] = k[i * 2 + j] * scale[c] * scale[c];
                for (size_t f = 0; f < one.k.size(); ++f) {
                    t.re[f * n * n + at] = one.re[f * 4 + i * 2 + j];
                    t.im[f * n * n + at] = one.im[f * 4 + i * 2 + j];
                }
            }
    }
    const std::vector<double> speeds = range(0.02, 6.0, 0.02);
    const Solution r = solve(n, M, K, t, speeds, s.b, s.rho);
    ASSERT_EQ(r.code, 0);
    const Determinant det = determinantFlutter(s);
    std::vector<double> expected;
    for (double c : scale) {
        expected.push_back(det.speed * c);
        expected.push_back(std::sqrt(8.0) * c);
    }
    std::sort(expected.begin(), expected.end());
    const std::vector<Point> p = points(n, speeds, r);
    ASSERT_EQ(p.size(), expected.size());
    int divergences = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(p[i].speed, expected[i], 0.003 * expected[i]) << i;
        if (p[i].frequency == 0.0) ++divergences;
    }
    EXPECT_EQ(divergences, sections);
}

// Forty modes with full, weak aerodynamic coupling over 100 airspeeds run on
// several threads, and the result is the one-thread run's to the last bit.
TEST(VoranFlutter, ManyModesOnAnyNumberOfThreads) {
    const int n = 40;
    std::vector<double> M(n * n, 0.0), K(n * n, 0.0);
    for (int i = 0; i < n; ++i) {
        M[i * n + i] = 1.0;
        K[i * n + i] = std::pow(2.0 * kPi * (1.0 + i), 2);
    }
    Tables t;
    t.k = {0.0, 0.1, 0.3, 0.6, 1.0, 2.0};
    for (double k : t.k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                t.re.push_back(0.01 * std::cos(i + 2.0 * j) - 0.1 * k * k * (i == j));
                t.im.push_back(-0.05 * k * (i == j) + 0.01 * k * std::sin(i - j));
            }
    const std::vector<double> speeds = range(5.0, 104.0, 1.0);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const Solution single = solve(n, M, K, t, speeds, 0.5, 1.2, 0.01);
    omp_set_num_threads(8);
    const Solution many = solve(n, M, K, t, speeds, 0.5, 1.2, 0.01);
    omp_set_num_threads(threads);
    ASSERT_EQ(single.code, 0);
    ASSERT_EQ(many.code, 0);
    EXPECT_TRUE(single.g == many.g);
    EXPECT_TRUE(single.f == many.f);
    EXPECT_TRUE(single.vr == many.vr);
    EXPECT_TRUE(single.vi == many.vi);
}

// Without air forces the roots are the structure's own: sqrt(K/M) / (2 pi) in
// the order of frequency, whatever the order of the coordinates, and the
// damping is minus the structural damping (hysteretic damping acting at the
// root's frequency: g = -g_s (1 + g_s^2 / 4) to second order).
TEST(VoranFlutter, WithoutAirTheStructureItself) {
    const std::vector<double> M = {2.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 4.0};
    const std::vector<double> K = {800.0, 0.0, 0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 64.0};  // 20, 10, 4 rad/s
    Tables t{{0.0, 1.0}, std::vector<double>(18, 0.0), std::vector<double>(18, 0.0)};
    const std::vector<double> speeds = {10.0, 20.0, 40.0};
    const double gs = 0.03;
    const Solution r = solve(3, M, K, t, speeds, 0.5, 1.2, gs);
    ASSERT_EQ(r.code, 0);
    const double omega[3] = {4.0, 10.0, 20.0};
    const int coordinate[3] = {2, 1, 0};
    for (size_t s = 0; s < speeds.size(); ++s)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(2 * kPi * r.f[s * 3 + j], omega[j], 1e-3 * omega[j]);
            EXPECT_NEAR(r.g[s * 3 + j], -gs, 0.01 * gs);
            EXPECT_NEAR(r.vr[(s * 3 + j) * 3 + coordinate[j]], 1.0, 1e-12);
        }
    // Viscous damping B: g = B / (M omega) (twice the critical ratio).
    const std::vector<double> B = {0.0, 0.0, 0.0, 0.0, 0.2, 0.0, 0.0, 0.0, 0.0};
    const Solution d = solve(3, M, K, t, speeds, 0.5, 1.2, 0.0, B.data());
    ASSERT_EQ(d.code, 0);
    EXPECT_NEAR(d.g[1], -0.2 / 10.0, 1e-4);
}

// A structure unstable by itself (a negative stiffness) shows as a root that
// does not oscillate and grows from the first airspeed: it is unstable
// throughout and no crossing from below is reported for it.
TEST(VoranFlutter, NegativeStiffnessStaysUnstable) {
    const std::vector<double> M = {1.0, 0.0, 0.0, 1.0};
    const std::vector<double> K = {-4.0, 0.0, 0.0, 9.0};
    Tables t{{0.0}, std::vector<double>(4, 0.0), std::vector<double>(4, 0.0)};
    const std::vector<double> speeds = {1.0, 2.0, 3.0};
    const Solution r = solve(2, M, K, t, speeds, 1.0, 1.0);
    ASSERT_EQ(r.code, 0);
    for (size_t s = 0; s < speeds.size(); ++s) {
        EXPECT_EQ(r.f[s * 2], 0.0);
        EXPECT_NEAR(r.g[s * 2], 2.0 * 2.0 * 1.0 / speeds[s], 1e-9);  // 2 Re(p) b / V, p = +2
        EXPECT_NEAR(2 * kPi * r.f[s * 2 + 1], 3.0, 1e-9);
    }
    EXPECT_TRUE(points(2, speeds, r).empty());
}

TEST(VoranFlutter, RefusalsWithTheirCodes) {
    const std::vector<double> M = {1.0}, K = {1.0}, speeds = {1.0, 2.0};
    const Tables t{{0.0, 0.5}, {0.0, 0.0}, {0.0, 0.0}};
    const double nan = std::nan("");
    struct Case {
        const char* what;
        int n;
        std::vector<double> M, k, speeds;
        double b, rho;
        int code;
    };
    const std::vector<Case> cases = {
        {"no modes", 0, M, t.k, speeds, 1.0, 1.0, ERR_FLUTTER_MODES_OR_SPEEDS},
        {"no speeds", 1, M, t.k, {}, 1.0, 1.0, ERR_FLUTTER_MODES_OR_SPEEDS},
        {"speed zero", 1, M, t.k, {0.0, 1.0}, 1.0, 1.0, ERR_FLUTTER_MODES_OR_SPEEDS},
        {"speeds decreasing", 1, M, t.k, {2.0, 1.0}, 1.0, 1.0, ERR_FLUTTER_MODES_OR_SPEEDS},
        {"speeds repeated", 1, M, t.k, {1.0, 1.0}, 1.0, 1.0, ERR_FLUTTER_MODES_OR_SPEEDS},
        {"speed not finite", 1, M, t.k, {1.0, nan}, 1.0, 1.0, ERR_FLUTTER_MODES_OR_SPEEDS},
        {"no reduced frequencies", 1, M, {}, speeds, 1.0, 1.0, ERR_FLUTTER_REDUCED_FREQUENCIES},
        {"negative reduced frequency", 1, M, {0.0, -0.5}, speeds, 1.0, 1.0, ERR_FLUTTER_REDUCED_FREQUENCIES},
        {"repeated reduced frequency", 1, M, {0.5, 0.5}, speeds, 1.0, 1.0, ERR_FLUTTER_REDUCED_FREQUENCIES},
        {"semichord zero", 1, M, t.k, speeds, 0.0, 1.0, ERR_FLUTTER_REDUCED_FREQUENCIES},
        {"semichord not finite", 1, M, t.k, speeds, nan, 1.0, ERR_FLUTTER_REDUCED_FREQUENCIES},
        {"singular mass", 1, {0.0}, t.k, speeds, 1.0, 1.0, ERR_FLUTTER_SOLUTION_FAILED},
        {"mass not finite", 1, {nan}, t.k, speeds, 1.0, 1.0, ERR_FLUTTER_SOLUTION_FAILED},
        {"density negative", 1, M, t.k, speeds, 1.0, -1.0, ERR_DENSITY_OUT_OF_RANGE},
        {"too many modes", kMaxFlutterModes + 1, M, t.k, speeds, 1.0, 1.0, ERR_COUNT_ABOVE_LIMIT},
        {"too many speeds", 1, M, t.k, std::vector<double>(kMaxFlutterSpeeds + 1, 1.0), 1.0, 1.0, ERR_COUNT_ABOVE_LIMIT},
        {"too many reduced frequencies", 1, M, std::vector<double>(kMaxReducedFrequencies + 1, 0.0), speeds, 1.0, 1.0,
         ERR_COUNT_ABOVE_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int F = static_cast<int>(c.k.size()), S = static_cast<int>(c.speeds.size());
        std::vector<double> re(std::max(F, 1) * 1, 0.0), im(std::max(F, 1), 0.0), g(std::max(S, 1)), f(std::max(S, 1)),
            vr(std::max(S, 1)), vi(std::max(S, 1));
        EXPECT_EQ(solveFlutterPk(c.n, c.M.data(), K.data(), nullptr, 0.0, F, c.k.data(), re.data(), im.data(), c.b, c.rho, S,
                                 c.speeds.data(), g.data(), f.data(), vr.data(), vi.data()),
                  c.code);
    }
    EXPECT_EQ(solveFlutterPk(1, M.data(), K.data(), nullptr, 0.0, 2, t.k.data(), t.re.data(), t.im.data(), 1.0, 1.0, 2,
                             speeds.data(), nullptr, nullptr, nullptr, nullptr),
              ERR_MISSING_DATA);
    std::vector<double> big(4, 0.0);
    EXPECT_EQ(solveFlutterPk(1, M.data(), K.data(), nullptr, 0.0, 2, t.k.data(), t.re.data(), t.im.data(), 1.0, 1.0, 2,
                             speeds.data(), big.data(), big.data(), big.data(), big.data()),
              0);
}

// Crossings from below only, interpolated linearly on the root that crosses,
// ordered by speed.
TEST(VoranFlutter, FlutterPointsFromHandMadeCurves) {
    const std::vector<double> V = {10, 20, 30, 40, 50};
    // Two modes, rows by speed: mode 0 crosses up between 30 and 40 (g -0.1 ->
    // 0.3) and back down later (not counted); mode 1 diverges: its frequency
    // falls to 0 between 10 and 20, where its real root is unstable already,
    // then stabilises and crosses again (exactly 0 at 50: counted once). The
    // divergence lies on the real root (g 0.1 and 0.3 at 20 and 30), its g V^2
    // linear in V^2, not on the line from the oscillating g at 10.
    const std::vector<double> g = {-0.2, -0.1, -0.15, 0.1, -0.1, 0.3, 0.3, -0.1, -0.2, 0.0};
    const std::vector<double> f = {5.0, 2.0, 5.5, 0.0, 6.0, 0.0, 7.0, 3.0, 6.0, 4.0};
    const int count = findFlutterPoints(2, 5, V.data(), g.data(), f.data(), 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(count, 3);
    std::vector<double> pv(count), pf(count);
    std::vector<int> pm(count);
    ASSERT_EQ(findFlutterPoints(2, 5, V.data(), g.data(), f.data(), count, pv.data(), pf.data(), pm.data()), 3);
    EXPECT_NEAR(pv[0], std::sqrt(400.0 - 40.0 * 500.0 / 230.0), 1e-12);  // mode 1, 17.69
    EXPECT_EQ(pf[0], 0.0);                            // divergence
    EXPECT_EQ(pm[0], 1);
    EXPECT_NEAR(pv[1], 30 + 10 * 0.1 / 0.4, 1e-12);  // mode 0, 32.5
    EXPECT_NEAR(pf[1], 6.0 + 0.25 * 1.0, 1e-12);
    EXPECT_EQ(pm[1], 0);
    EXPECT_NEAR(pv[2], 50.0, 1e-12);                  // mode 1 reaches 0 at 50
    EXPECT_EQ(pm[2], 1);
    // A pair that reaches the real axis unstable within a step: its
    // stiffness (2 pi f)^2 (1 + g^2 / 4), 36 and 16 (2 pi)^2 1.01 at 10 and
    // 20, is linear in V^2 to its zero at V^2 = 640 (25.30); the real root's
    // own line (g V^2 450 and 960 at 30 and 40) reaches zero at 16.8, outside
    // the interval. A frequency of round-off (1e-13 of the highest) is none:
    // the second mode's crossing is a divergence, not a flutter at 0 Hz.
    {
        const std::vector<double> W = {10, 20, 30, 40};
        const std::vector<double> gw = {-0.2, -0.3, -0.2, -0.1, 0.5, 0.2, 0.6, 0.3};
        const std::vector<double> fw = {3.0, 5.0, 2.0, 4.0, 0.0, 4e-13, 0.0, 3e-13};
        std::vector<double> sv(4), sf(4);
        std::vector<int> sm(4);
        ASSERT_EQ(findFlutterPoints(2, 4, W.data(), gw.data(), fw.data(), 4, sv.data(), sf.data(), sm.data()), 2);
        // The second mode first: its stiffness line ends past 30, its real
        // root's (180 and 480 at 30 and 40) at V^2 = 480 (21.91).
        EXPECT_EQ(sm[0], 1);
        EXPECT_NEAR(sv[0], std::sqrt(480.0), 1e-9);
        EXPECT_EQ(sf[0], 0.0) << "a root at the origin does not flutter";
        EXPECT_EQ(sm[1], 0);
        EXPECT_NEAR(sv[1], std::sqrt(640.0), 1e-9);
        EXPECT_EQ(sf[1], 0.0);
    }
    // A smaller capacity fills that many, the count is the total.
    std::vector<double> one(1), oneF(1);
    std::vector<int> oneM(1, -7);
    EXPECT_EQ(findFlutterPoints(2, 5, V.data(), g.data(), f.data(), 1, one.data(), oneF.data(), oneM.data()), 3);
    EXPECT_EQ(oneM[0], 1);
    // No crossing, too few speeds, and refusals.
    const std::vector<double> stable(10, -0.1);
    EXPECT_EQ(findFlutterPoints(2, 5, V.data(), stable.data(), f.data(), 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(findFlutterPoints(2, 1, V.data(), g.data(), f.data(), 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(findFlutterPoints(-1, 5, V.data(), g.data(), f.data(), 0, nullptr, nullptr, nullptr), -ERR_NEGATIVE_COUNT);
    EXPECT_EQ(findFlutterPoints(2, 5, nullptr, g.data(), f.data(), 0, nullptr, nullptr, nullptr), -ERR_MISSING_DATA);
    EXPECT_EQ(findFlutterPoints(2, 5, V.data(), g.data(), f.data(), 2, nullptr, nullptr, nullptr), -ERR_MISSING_DATA);
    EXPECT_EQ(findFlutterPoints(kMaxFlutterModes + 1, 5, V.data(), g.data(), f.data(), 0, nullptr, nullptr, nullptr),
              -ERR_COUNT_ABOVE_LIMIT);
}
