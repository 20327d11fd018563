// How far the answers of a factorized stiffness can be trusted.
//
// A stiffness K that is held by its constraints may still be so ill-conditioned
// that double precision does not determine its solution: a clamped chain of
// many short beam elements is, relative to its own stiffness, nearly as soft
// at its tip as rounding. The rounding of K's entries to double precision
// alone then changes the displacements by up to
//
//     cond(S) * u,    S = D^-1/2 K D^-1/2,  D = diag(K),  u = 2^-53,
//
// whatever the factorization. S is K measured in the units of its own
// diagonal, so that translations, rotations and the size of the numbers do
// not enter; among diagonal scalings it is within a factor n of the best
// conditioned one, and the Cholesky factors of K are those of S scaled.
// ||S||_1 is read off the matrix; ||S^-1||_1 is estimated from the factors
// by the first steps of Hager's method with Higham's extra vector (the
// estimator of LAPACK's dlacn2), two block solutions with the factors: never
// too large, and within a small factor of the norm on the models of the
// tests (dense LAPACK's exact norms).
//
// Every factorization of the stiffness (the static solution, the buckling
// preload, the equilibrium start of a transient run; sparse and dense) logs
// the estimate with the worst ratio of a diagonal entry of K to its pivot in
// the factor (how many digits the elimination cancelled there) and warns when
// the bound exceeds kWarnBound. The bound is a worst case over all changes of
// that size: the rounding of a particular model may move its answer far less
// (a chain of 20 000 beam elements of 1 mm whose element matrices keep their
// rigid motions exactly solves to 1e-5 with a bound of 16). Whether the
// displacements satisfy the equations of K is decided by the refinement of
// each solution (Factorization.cpp): a K that double precision cannot solve
// (a pivot cancelled to rounding, or a refinement that does not settle) is
// refused there, as too ill-conditioned when the model's checks found every
// part of it held.
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Zelto.h"
#include "outside/mathlib.h"
#include "outside/timer.h"

namespace ZELTO {

namespace {

std::string scientific(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1E", value);
    return text;
}

}  // namespace

std::string Zelto::conditionText() const {
    return "its condition number is estimated at " + scientific(stiffnessCondition.condition) +
           ", so that a change of its entries as small as the rounding of double precision may change the "
           "displacements by up to " +
           scientific(stiffnessCondition.condition * kUnitRoundoff) + " relative";
}

std::string Zelto::illConditionedHint() {
    return "Long chains of many short elements, or very stiff and very soft parts side by side, do this: use fewer "
           "and longer elements, or stiffnesses of a nearer order";
}

double Zelto::scaledOneNorm(const double* matrix, const std::vector<double>& scale) const {
    // scale[i] = 1 / sqrt(K_ii); the column sums of |S| over the stored upper
    // triangle and its mirror.
    const std::size_t n = static_cast<std::size_t>(numEquations);
    std::vector<double> sums(n, 0.0);
    if (storageSystem == DENSE) {
        for (std::size_t i = 0; i < n; ++i) {
            const double* row = matrix + i * n;
            sums[i] += std::fabs(row[i]) * scale[i] * scale[i];
            for (std::size_t j = i + 1; j < n; ++j) {
                const double s = std::fabs(row[j]) * scale[i] * scale[j];
                sums[i] += s;
                sums[j] += s;
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i)
            for (int p = csrRowStart[i] - 1; p < csrRowStart[i + 1] - 1; ++p) {
                const std::size_t j = static_cast<std::size_t>(csrColumns[static_cast<std::size_t>(p)] - 1);
                const double s = std::fabs(matrix[p]) * scale[i] * scale[j];
                sums[i] += s;
                if (j != i) sums[j] += s;
            }
    }
    double norm = 0.0;
    for (double s : sums) norm = std::max(norm, s);
    return norm;
}

bool Zelto::estimateScaledInverseNorm(const double* factors, const std::vector<double>& scale,
                                      std::vector<int>& pivots, double& estimate) {
    const int n = numEquations;
    const std::size_t nn = static_cast<std::size_t>(n);
    // V <- S^-1 V for `count` vectors one after another, D^1/2 K^-1 D^1/2 V,
    // with the factors alone (a condition estimate needs no more accuracy).
    auto apply = [&](double* v, int count) {
        for (int k = 0; k < count; ++k)
            for (std::size_t i = 0; i < nn; ++i) v[static_cast<std::size_t>(k) * nn + i] /= scale[i];
        int error = 0;
        if (storageSystem == SPARSE) {
            mathlib::ProgressScope noHook(nullptr, nullptr);
            error = mathlib::pardisoSolveWithFactors(pardisoHandle, count, v);
        } else {
            error = static_cast<int>(LAPACKE_dsytrs(LAPACK_COL_MAJOR, 'L', n, count, factors, n, pivots.data(), v,
                                                    std::max(n, 1)));
        }
        if (error != 0) return false;
        for (int k = 0; k < count; ++k)
            for (std::size_t i = 0; i < nn; ++i) v[static_cast<std::size_t>(k) * nn + i] /= scale[i];
        return true;
    };
    auto oneNorm = [&](const double* v) {
        double s = 0.0;
        for (std::size_t i = 0; i < nn; ++i) s += std::fabs(v[i]);
        return s;
    };
    auto largest = [&](const double* v) {
        std::size_t j = 0;
        for (std::size_t i = 1; i < nn; ++i)
            if (std::fabs(v[i]) > std::fabs(v[j])) j = i;
        return j;
    };
    // Every value below is a lower bound of ||S^-1||_1 (= ||S^-1||_inf, S is
    // symmetric); their largest is the estimate.
    //
    // First solution: Hager's start x = (1/n, ..., 1/n) and Higham's
    // alternating vector x_i = (-1)^i (1 + i / (n - 1)), whose bound is
    // 2 ||S^-1 x||_1 / (3n).
    std::vector<double> first(2 * nn);
    for (std::size_t i = 0; i < nn; ++i) {
        first[i] = 1.0 / static_cast<double>(n);
        first[nn + i] = (i % 2 == 0 ? 1.0 : -1.0) *
                        (1.0 + (nn > 1 ? static_cast<double>(i) / static_cast<double>(nn - 1) : 0.0));
    }
    if (!apply(first.data(), 2)) return false;
    const double* y = first.data();
    double best = std::max(oneNorm(y), 2.0 * oneNorm(first.data() + nn) / (3.0 * static_cast<double>(n)));
    if (n > 1) {
        // Second solution: Hager's step, the signs xi of S^-1 x (its bound
        // ||S^-1 xi||_inf, as ||xi||_inf = 1), and the unit vector of the
        // largest entry of S^-1 x (its column's norm), in one block: for the
        // matrices worth warning about, S^-1 is dominated by its softest
        // direction v, and both come within a small factor of
        // ||S^-1||_1 = ||v||_inf ||v||_1 / lambda_min; the later steps of
        // Hager's iteration seldom add more than that and cost a solution each.
        std::vector<double> second(2 * nn, 0.0);
        for (std::size_t i = 0; i < nn; ++i) second[i] = y[i] >= 0.0 ? 1.0 : -1.0;
        second[nn + largest(y)] = 1.0;
        if (!apply(second.data(), 2)) return false;
        best = std::max({best, std::fabs(second[largest(second.data())]), oneNorm(second.data() + nn)});
    }
    estimate = best;
    return std::isfinite(estimate) && estimate > 0.0;
}

void Zelto::assessStiffnessCondition(const double* matrix, const double* factors,
                                            const std::vector<double>& diagonal, std::vector<int>& pivots,
                                            double pivotRatio, int pivotEquation) {
    stiffnessCondition = StiffnessCondition{};
    const std::size_t n = static_cast<std::size_t>(numEquations);
    if (n == 0) return;
    info("Estimating condition of stiffness matrix...");
    Timer timer(true);
    timer.tic();
    std::vector<double> scale(n);
    for (std::size_t i = 0; i < n; ++i) scale[i] = 1.0 / std::sqrt(diagonal[i]);
    double inverse = 0.0;
    if (!estimateScaledInverseNorm(factors, scale, pivots, inverse)) {
        // The solutions will fail in the same way and report it.
        info("    The estimate could not be made");
        closeStage(timer);
        return;
    }
    stiffnessCondition.known = true;
    stiffnessCondition.condition = scaledOneNorm(matrix, scale) * inverse;
    stiffnessCondition.pivotRatio = pivotRatio;
    stiffnessCondition.pivotEquation = pivotEquation;
    if (pivotEquation >= 0)
        info("    Largest ratio of matrix diagonal to factor diagonal : " + scientific(pivotRatio) + " at " +
             describeEquation(pivotEquation));
    info("    Condition number (scaled by the diagonal, estimate) : " + scientific(stiffnessCondition.condition));
    info("    Relative error bound of double precision            : " +
         scientific(stiffnessCondition.condition * kUnitRoundoff));
    closeStage(timer);
    if (stiffnessCondition.condition * kUnitRoundoff > kWarnBound)
        warn(("The stiffness matrix is ill-conditioned: " + conditionText() + ". " + illConditionedHint()).c_str());
}

}  // namespace ZELTO
