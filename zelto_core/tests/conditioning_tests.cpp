// The condition estimate of the factorized stiffness and the worst pivot ratio
// of its factor, against dense LAPACK on the same matrix: the exact 1-norm
// condition of D^-1/2 K D^-1/2 from its inverse (dpotrf, dpotri), and the
// bound every pivot ratio K_kk / d_k obeys whatever the elimination order,
// 1 <= K_kk / d_k <= K_kk (K^-1)_kk (a pivot is a Schur complement of K_kk,
// and eliminating every other equation leaves the smallest one,
// 1 / (K^-1)_kk).
#include <gtest/gtest.h>

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "TestModels.h"

using namespace ZELTO;
using namespace ZELTO::testing;

namespace {

// Beams of a 20 x 40 section along x, clamped at node 0, tip force along z.
void beamChain(Zelto& z, int count, float length) {
    z.addMaterial(kE, kNu, kRho);
    const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
    z.addBeamProperty(0, 10, section);
    for (int i = 0; i <= count; ++i) addNode(z, length * static_cast<float>(i), 0, 0);
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < count; ++i) {
        const int nodes[2] = {i, i + 1};
        z.addBeamElement(0, nodes, up);
    }
    for (int dof = 0; dof < 6; ++dof) z.addConstraint(0, dof);
    z.addForce(count, 2, 1.0f, 0);
}

// A block of 6 x 2 x 2 unit hexahedra clamped on its face x = 0.
void clampedBlock(Zelto& z) {
    addSteelSolid(z);
    addHexaBlock(z, 6, 2, 2, 0.0f);
    for (int k = 0; k <= 2; ++k)
        for (int j = 0; j <= 2; ++j)
            for (int dof = 0; dof < 3; ++dof) z.addConstraint(7 * (j + 3 * k), dof);
    z.addForce(6, 2, 1.0f, 0);
}

// A square plate of 6 x 6 quadrilateral shells of 10 mm, 1 mm thick, clamped
// on its edge x = 0, with stiffeners of beams along y at every other row.
void stiffenedPlate(Zelto& z) {
    z.addMaterial(kE, kNu, kRho);
    z.addShellProperty(0, 1.0f);
    const float section[10] = {-1, 0, 1, 0, 1, 8, -1, 8, -1, 0};
    z.addBeamProperty(0, 10, section);
    auto n = [](int i, int j) { return i + 7 * j; };
    for (int j = 0; j <= 6; ++j)
        for (int i = 0; i <= 6; ++i) addNode(z, 10.0f * static_cast<float>(i), 10.0f * static_cast<float>(j), 0);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
            const int quad[4] = {n(i, j), n(i + 1, j), n(i + 1, j + 1), n(i, j + 1)};
            z.addQuadElement(0, quad);
        }
    const float up[3] = {0, 0, 1};
    for (int i = 2; i <= 6; i += 2)
        for (int j = 0; j < 6; ++j) {
            const int beam[2] = {n(i, j), n(i, j + 1)};
            z.addBeamElement(1, beam, up);
        }
    for (int j = 0; j <= 6; ++j)
        for (int dof = 0; dof < 6; ++dof) z.addConstraint(n(0, j), dof);
    z.addForce(n(6, 6), 2, 1.0f, 0);
}

struct Reference {
    double condition = 0.0;     // ||S||_1 ||S^-1||_1
    double largestRatio = 0.0;  // max K_kk (K^-1)_kk = max (S^-1)_kk
};

// From the solver's own upper CSR stiffness (one-based).
Reference denseReference(const Zelto& z) {
    const int n = z.numEquations;
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> S(nn * nn, 0.0), diagonal(nn, 0.0);
    for (std::size_t i = 0; i < nn; ++i)
        for (int p = z.csrRowStart[i] - 1; p < z.csrRowStart[i + 1] - 1; ++p) {
            const std::size_t j = static_cast<std::size_t>(z.csrColumns[static_cast<std::size_t>(p)] - 1);
            S[i * nn + j] = S[j * nn + i] = z.stiffnessValues[static_cast<std::size_t>(p)];
            if (i == j) diagonal[i] = z.stiffnessValues[static_cast<std::size_t>(p)];
        }
    for (std::size_t i = 0; i < nn; ++i)
        for (std::size_t j = 0; j < nn; ++j) S[i * nn + j] /= std::sqrt(diagonal[i] * diagonal[j]);
    auto oneNorm = [&](const std::vector<double>& A) {
        double norm = 0.0;
        for (std::size_t j = 0; j < nn; ++j) {
            double sum = 0.0;
            for (std::size_t i = 0; i < nn; ++i) sum += std::fabs(A[i * nn + j]);
            norm = std::max(norm, sum);
        }
        return norm;
    };
    Reference r;
    const double norm = oneNorm(S);
    std::vector<double> inverse = S;
    EXPECT_EQ(LAPACKE_dpotrf(LAPACK_ROW_MAJOR, 'U', n, inverse.data(), n), 0);
    EXPECT_EQ(LAPACKE_dpotri(LAPACK_ROW_MAJOR, 'U', n, inverse.data(), n), 0);
    for (std::size_t i = 0; i < nn; ++i)
        for (std::size_t j = 0; j < i; ++j) inverse[i * nn + j] = inverse[j * nn + i];
    r.condition = norm * oneNorm(inverse);
    for (std::size_t i = 0; i < nn; ++i) r.largestRatio = std::max(r.largestRatio, inverse[i * nn + i]);
    return r;
}

}  // namespace

// Hager's estimate never exceeds the norm it estimates (up to the rounding
// of the solutions, a relative kappa u) and is seldom below a third of it;
// the largest pivot ratio lies within its bounds. Sparse (supernodal
// Cholesky in nested dissection order) and dense (Bunch-Kaufman in the
// natural order) alike; only the estimate of the longer chain is above the
// warning's bound of 1e-4 / u (the chain of 300, 1e-5, solves to its digits).
TEST(Conditioning, EstimateAndPivotRatioAgreeWithDenseLapack) {
    struct Case {
        const char* name;
        std::function<void(Zelto&)> build;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"cantilever of 10 beam elements of 100 mm", [](Zelto& z) { beamChain(z, 10, 100.0f); }, false},
        {"chain of 300 beam elements of 1 mm", [](Zelto& z) { beamChain(z, 300, 1.0f); }, false},
        {"chain of 600 beam elements of 1 mm", [](Zelto& z) { beamChain(z, 600, 1.0f); }, true},
        {"clamped block of hexahedra", clampedBlock, false},
        {"stiffened shell plate", stiffenedPlate, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reference reference;
        for (ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE}) {
            SCOPED_TRACE(storage == SPARSE ? "sparse" : "dense");
            Zelto z;
            z.setStorageSystem(storage);
            c.build(z);
            RecordingCallback cb;
            z.setCallback(&cb, false);
            ASSERT_EQ(z.runLinearStatic(), ERR_NONE);
            if (storage == SPARSE) reference = denseReference(z);
            const Zelto::StiffnessCondition& found = z.stiffnessCondition;
            ASSERT_TRUE(found.known);
            EXPECT_LE(found.condition, reference.condition * (1.0 + 1e-4));
            EXPECT_GE(found.condition, reference.condition / 3.0);
            EXPECT_GE(found.pivotRatio, 1.0 - 1e-12);
            EXPECT_LE(found.pivotRatio, reference.largestRatio * (1.0 + 1e-6));
            EXPECT_GE(found.pivotEquation, 0);
            EXPECT_EQ(reference.condition * Zelto::kUnitRoundoff > Zelto::kWarnBound, c.warns);
            int warnings = 0;
            for (const std::string& w : cb.of("W:")) warnings += w.find("ill-conditioned") != std::string::npos;
            EXPECT_EQ(warnings, c.warns ? 1 : 0);
        }
    }
}
