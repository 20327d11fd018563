// Influence coefficients against numerical quadrature and finite differences,
// and the blocked LU against its defining property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "outside/thread_limit.h"
#include "DenseLU.h"
#include "Influence.h"
#include "Voran.h"

using namespace voran;

namespace {

// Gauss-Legendre quadrature over the flat panel (split into triangles from
// corner 0, each mapped from the unit square), of f(Q) dS.
// With fromCentroid the triangles fan out from the centroid, where the Duffy
// map removes a 1/r singularity.
template <class F>
double integrate(const PanelGeom& p, F f, int n = 60, bool fromCentroid = false) {
    std::vector<double> x(n), w(n);
    for (int i = 0; i < n; ++i) {  // Gauss-Legendre nodes by Newton iteration
        double z = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-15) break;
        }
        x[i] = 0.5 * (z + 1);
        w[i] = 1.0 / ((1 - z * z) * dp * dp);
    }
    double sum = 0;
    const int first = fromCentroid ? 0 : 1, last = fromCentroid ? p.numCorners : p.numCorners - 1;
    for (int t = first; t < last; ++t) {
        const Vec3 a = fromCentroid ? p.centroid : p.corner[0];
        const Vec3 b = p.corner[t], c = p.corner[(t + 1) % p.numCorners];
        const double area2 = norm(cross(b - a, c - a));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Duffy map of the triangle, collapsed at the apex a.
                const Vec3 q = a + x[i] * ((1 - x[j]) * (b - a) + x[j] * (c - a));
                sum += w[i] * w[j] * x[i] * area2 * f(q);
            }
    }
    return sum;
}

PanelGeom skewQuad() {
    const Vec3 pts[4] = {{0, 0, 0}, {1.2, 0.1, 0.02}, {1.0, 0.9, -0.01}, {-0.1, 0.8, 0.0}};
    PanelGeom p;
    makePanel(pts, 4, p);
    return p;
}

}  // namespace

// Source and doublet potentials at points near, above and beside the panel.
TEST(VoranInfluence, PotentialsMatchQuadrature) {
    const PanelGeom p = skewQuad();
    const Vec3 points[] = {{0.5, 0.4, 0.6}, {0.3, 0.2, -0.25}, {2.0, -1.0, 0.5}, {1.5, 1.5, 0.05}, {0.2, 0.3, 3.0}};
    for (const Vec3& P : points) {
        double src, dbl;
        panelPotentials(p, P, 0.0, 0.0, src, dbl);
        const double qs = -integrate(p, [&](const Vec3& q) { return 1.0 / norm(P - q); }) / kFourPi;
        const double qd = integrate(p, [&](const Vec3& q) {
                              const Vec3 r = P - q;
                              return dot(r, p.normal) / std::pow(norm(r), 3);
                          }) / kFourPi;
        EXPECT_NEAR(src, qs, 1e-6 * std::fabs(qs)) << P.x << " " << P.y << " " << P.z;
        EXPECT_NEAR(dbl, qd, 1e-6 * std::fabs(qd) + 1e-9) << P.x << " " << P.y << " " << P.z;
    }
}

// Limits at the panel itself: the doublet jumps by one across it.
TEST(VoranInfluence, LimitsOnThePanel) {
    const PanelGeom p = skewQuad();
    double src, dbl;
    panelPotentials(p, p.centroid, -1.0, 0.0, src, dbl);
    EXPECT_DOUBLE_EQ(dbl, -0.5);
    panelPotentials(p, p.centroid, 1.0, 0.0, src, dbl);
    EXPECT_DOUBLE_EQ(dbl, 0.5);
    const double qs = -integrate(p, [&](const Vec3& q) { return 1.0 / std::max(norm(p.centroid - q), 1e-300); }, 60, true) / kFourPi;
    EXPECT_NEAR(src, qs, 1e-8 * std::fabs(qs));
    const Vec3 inPlane = p.centroid + 5.0 * normalized(cross(p.normal, Vec3{0, 0, 1}));
    panelPotentials(p, inPlane, 1.0, 0.0, src, dbl);  // in the plane, outside
    EXPECT_DOUBLE_EQ(dbl, 0.0);
}

// Velocities are the gradients of the potentials (central differences).
TEST(VoranInfluence, VelocitiesAreGradientsOfThePotentials) {
    const PanelGeom p = skewQuad();
    const Vec3 points[] = {{0.5, 0.4, 0.6}, {0.3, 0.2, -0.25}, {2.0, -1.0, 0.5}, {1.5, 1.5, 0.05}};
    const double h = 1e-5;
    for (const Vec3& P : points) {
        Vec3 gs, gd;
        for (int k = 0; k < 3; ++k) {
            Vec3 e;
            (k == 0 ? e.x : k == 1 ? e.y : e.z) = h;
            double s1, d1, s2, d2;
            panelPotentials(p, P + e, 0.0, 0.0, s1, d1);
            panelPotentials(p, P - e, 0.0, 0.0, s2, d2);
            (k == 0 ? gs.x : k == 1 ? gs.y : gs.z) = (s1 - s2) / (2 * h);
            (k == 0 ? gd.x : k == 1 ? gd.y : gd.z) = (d1 - d2) / (2 * h);
        }
        const Vec3 vs = sourceVelocity(p, P, 0.0, 0.0), vd = doubletVelocity(p, P, 0.0);
        EXPECT_NEAR(norm(vs - gs), 0.0, 1e-6 * norm(gs));
        EXPECT_NEAR(norm(vd - gd), 0.0, 1e-6 * norm(gd));
    }
}

// A doublet varying linearly over the panel: its potential against quadrature
// of mu(Q) n . (P - Q) / (4 pi r^3), its velocity against central differences
// of that potential (also beside the panel in its plane, where a wake row
// meets the wing), and without a gradient the constant doublet.
TEST(VoranInfluence, LinearDoubletAgainstQuadratureAndDifferences) {
    const PanelGeom p = skewQuad();
    const Vec3 g = 0.7 * normalized(cross(p.normal, p.corner[1] - p.corner[0])) +
                   0.2 * normalized(p.corner[1] - p.corner[0]);
    const double mu0 = 0.4, h = 1e-5;
    const Vec3 beside = p.centroid + 1.3 * normalized(p.corner[0] - p.corner[2]);
    const Vec3 points[] = {{0.5, 0.4, 0.6}, {0.3, 0.2, -0.25}, {2.0, -1.0, 0.5}, {1.5, 1.5, 0.05}, beside};
    for (const Vec3& P : points) {
        SCOPED_TRACE(testing::Message() << P.x << " " << P.y << " " << P.z);
        double potential;
        Vec3 velocity;
        linearDoubletInfluence(p, mu0, g, P, potential, velocity);
        const double quadrature = integrate(p, [&](const Vec3& q) {
                                      const Vec3 r = P - q;
                                      return (mu0 + dot(g, q - p.corner[0])) * dot(r, p.normal) / std::pow(norm(r), 3);
                                  }) / kFourPi;
        EXPECT_NEAR(potential, quadrature, 1e-6 * std::fabs(quadrature) + 1e-9);
        Vec3 gradient;
        for (int k = 0; k < 3; ++k) {
            Vec3 e;
            (k == 0 ? e.x : k == 1 ? e.y : e.z) = h;
            double up, down;
            Vec3 unused;
            linearDoubletInfluence(p, mu0, g, P + e, up, unused);
            linearDoubletInfluence(p, mu0, g, P - e, down, unused);
            (k == 0 ? gradient.x : k == 1 ? gradient.y : gradient.z) = (up - down) / (2 * h);
        }
        EXPECT_NEAR(norm(velocity - gradient), 0.0, 1e-6 * norm(gradient));
        linearDoubletInfluence(p, 1.0, Vec3{}, P, potential, velocity);
        double src, dbl;
        panelPotentials(p, P, 0.0, 0.0, src, dbl);
        EXPECT_NEAR(potential, dbl, 1e-12);
        EXPECT_NEAR(norm(velocity - doubletVelocity(p, P, 0.0)), 0.0, 1e-12 * norm(velocity));
    }
}

// Beyond the far-field distance the point forms take over, close to exact.
TEST(VoranInfluence, FarFieldForms) {
    const PanelGeom p = skewQuad();
    const Vec3 P = p.centroid + Vec3{4.0, 5.0, 6.0};
    double s0, d0, s1, d1;
    panelPotentials(p, P, 0.0, 0.0, s0, d0);
    panelPotentials(p, P, 0.0, 1.0, s1, d1);
    EXPECT_NEAR(s1, s0, 1e-3 * std::fabs(s0));
    EXPECT_NEAR(d1, d0, 1e-2 * std::fabs(d0));
    EXPECT_NEAR(norm(doubletVelocity(p, P, 1.0) - doubletVelocity(p, P, 0.0)), 0.0, 2e-2 * norm(doubletVelocity(p, P, 0.0)));
    EXPECT_NEAR(norm(sourceVelocity(p, P, 0.0, 1.0) - sourceVelocity(p, P, 0.0, 0.0)), 0.0, 1e-2 * norm(sourceVelocity(p, P, 0.0, 0.0)));
}

TEST(VoranDenseLU, SolvesAndNamesTheSingularColumn) {
    const int n = 300;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> A(n * n), x(n), b(n, 0.0);
    for (double& a : A) a = u(gen);
    for (double& v : x) v = u(gen);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) b[i] += A[j * n + i] * x[j];
    std::vector<double> F = A;
    std::vector<int> ipiv(n);
    ASSERT_EQ(factorLU(F.data(), n, ipiv.data(), 0.0, nullptr), 0);
    solveLU(F.data(), n, ipiv.data(), b.data(), 1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-9);
    // Column 200 a combination of columns 3 and 150: no pivot at column 200.
    for (int i = 0; i < n; ++i) A[200 * n + i] = 2.0 * A[3 * n + i] - A[150 * n + i];
    F = A;
    EXPECT_EQ(factorLU(F.data(), n, ipiv.data(), n * 2.2e-16 * 4.0, nullptr), 201);
    F = A;
    EXPECT_EQ(factorLU(F.data(), n, ipiv.data(), 0.0, [](double) { return true; }), -1);
}

// The solve holds OpenBLAS to one thread and gives the caller's setting back
// (as far as the process's thread cap lets it be set).
TEST(VoranDenseLU, RestoresTheBlasThreads) {
    setBlasThreads(3);
    const int before = blasThreads();
    EXPECT_EQ(before, std::min(3, outside::threadLimit()));
    std::vector<double> A = {4, 1, 1, 3};
    std::vector<int> ipiv(2);
    ASSERT_EQ(factorLU(A.data(), 2, ipiv.data(), 0.0, [](double) {
                  EXPECT_EQ(blasThreads(), 1);
                  return false;
              }),
              0);
    EXPECT_EQ(blasThreads(), before);
}

TEST(VoranMemory, ReadsFreeMemory) { EXPECT_GT(availableMemory(), 0.0); }
