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
// ||S||_1 is read off the matrix; ||S^-1||_1 is estimated by the first steps
// of Hager's method with Higham's extra vector (the estimator of LAPACK's
// dlacn2), four vectors solved with the factors: never too large, and within
// a small factor of the norm on the models of the tests (dense LAPACK's
// exact norms).
//
// Every factorization of the stiffness (the static solution, the buckling
// preload, the equilibrium start of a transient run; sparse and dense) is
// estimated with its first solution, which logs the estimate with the worst
// ratio of a diagonal entry of K to its pivot in the factor (how many digits
// the elimination cancelled there) and warns when the bound exceeds
// kWarnBound. The bound is a worst case over all changes of
// that size: the rounding of a particular model may move its answer far less
// (a chain of 20 000 beam elements of 1 mm whose element matrices keep their
// rigid motions exactly solves to 1e-5 with a bound of 16). Whether the
// displacements satisfy the equations of K is decided by the refinement of
// each solution (Factorization.cpp): a K that double precision cannot solve
// (a pivot cancelled to rounding, or a refinement that does not settle) is
// refused there, as too ill-conditioned when the model's checks found every
// part of it held.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Zelto.h"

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

bool Zelto::extendedEigenArithmetic() const {
    return stiffnessCondition.known && stiffnessCondition.condition * kUnitRoundoff > kEigenExtendedBound;
}

ZELTO_ERROR Zelto::refuseIllConditionedEigenproblem() {
    if (!stiffnessCondition.known || !(stiffnessCondition.condition * kUnitRoundoff > kEigenRefuseBound))
        return ERR_NONE;
    return report(ERR_SYSTEM_SOLVER_PROBLEM, ": the stiffness matrix is too ill-conditioned for an eigenvalue "
                                             "solution: " + conditionText() + ", more than the eigenvalue solver "
                                             "can resolve (" + scientific(kEigenRefuseBound) + "). " +
                                             illConditionedHint());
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

void Zelto::prepareConditionEstimate(const double* matrix, const std::vector<double>& diagonal, double pivotRatio,
                                     int pivotEquation) {
    stiffnessCondition = StiffnessCondition{};
    stiffnessCondition.pivotRatio = pivotRatio;
    stiffnessCondition.pivotEquation = pivotEquation;
    const std::size_t n = static_cast<std::size_t>(numEquations);
    conditionScale.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) conditionScale[i] = 1.0 / std::sqrt(diagonal[i]);
    conditionNorm = n > 0 ? scaledOneNorm(matrix, conditionScale) : 0.0;
    conditionPending = n > 0;
}

// The estimate's vectors are solved with K in the same block solutions as
// the loads: the first (Hager's start and Higham's alternating vector) with
// the loads themselves, the second (Hager's step) with the first correction
// of their refinement. A block solution reads the factors once, so each
// column adds a fraction of a solution, where a solution of its own would
// cost a tenth of the factorization or more on shell and solid models.
//
// Every value taken is a lower bound of ||S^-1||_1 (= ||S^-1||_inf, S is
// symmetric); the estimate is their largest. Start: x = (1/n, ..., 1/n),
// bound ||S^-1 x||_1, and x_i = (-1)^i (1 + i / (n - 1)), bound
// 2 ||S^-1 x||_1 / (3n). Step: the signs xi of S^-1 x (bound
// ||S^-1 xi||_inf, as ||xi||_inf = 1), and the unit vector of the largest
// entry of S^-1 x (bound: the norm of its column). For the matrices worth
// warning about S^-1 is dominated by its softest direction v, and both come
// within a small factor of ||S^-1||_1 = ||v||_inf ||v||_1 / lambda_min; the
// later steps of Hager's iteration seldom add more than that.

void Zelto::conditionStartColumns(double* columns) const {
    const std::size_t n = conditionScale.size();
    for (std::size_t i = 0; i < n; ++i) {
        columns[i] = 1.0 / static_cast<double>(n) / conditionScale[i];
        columns[n + i] = (i % 2 == 0 ? 1.0 : -1.0) *
                         (1.0 + (n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0)) /
                         conditionScale[i];
    }
}

void Zelto::conditionStepColumns(const double* solved, double* columns) {
    const std::size_t n = conditionScale.size();
    auto oneNorm = [&](const double* v) {
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) s += std::fabs(v[i] / conditionScale[i]);
        return s;
    };
    std::size_t largest = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::fabs(solved[i] / conditionScale[i]) > std::fabs(solved[largest] / conditionScale[largest])) largest = i;
    conditionBound = std::max(oneNorm(solved), 2.0 * oneNorm(solved + n) / (3.0 * static_cast<double>(n)));
    for (std::size_t i = 0; i < n; ++i) {
        columns[i] = (solved[i] >= 0.0 ? 1.0 : -1.0) / conditionScale[i];
        columns[n + i] = i == largest ? 1.0 / conditionScale[i] : 0.0;
    }
}

void Zelto::finishConditionEstimate(const double* solved) {
    conditionPending = false;
    const std::size_t n = conditionScale.size();
    double bound = conditionBound, column = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        bound = std::max(bound, std::fabs(solved[i] / conditionScale[i]));
        column += std::fabs(solved[n + i] / conditionScale[i]);
    }
    bound = std::max(bound, column);
    if (!(std::isfinite(bound) && bound > 0.0)) return;  // the solution reports what went wrong
    stiffnessCondition.known = true;
    stiffnessCondition.condition = conditionNorm * bound;
    info("Condition of stiffness matrix (estimated with the solution):");
    if (stiffnessCondition.pivotEquation >= 0)
        info("    Largest ratio of matrix diagonal to factor diagonal : " + scientific(stiffnessCondition.pivotRatio) +
             " at " + describeEquation(stiffnessCondition.pivotEquation));
    info("    Condition number (scaled by the diagonal, estimate) : " + scientific(stiffnessCondition.condition));
    info("    Relative error bound of double precision            : " +
         scientific(stiffnessCondition.condition * kUnitRoundoff));
    info("");
    if (stiffnessCondition.condition * kUnitRoundoff > kWarnBound) {
        // Where the elimination cancelled most digits is where to look.
        const std::string where = stiffnessCondition.pivotEquation >= 0
                                      ? " The elimination cancelled most digits at " +
                                            describeEquation(stiffnessCondition.pivotEquation) + "."
                                      : std::string();
        warn(("The stiffness matrix is ill-conditioned: " + conditionText() + "." + where + " " +
              illConditionedHint())
                 .c_str());
    }
}

}  // namespace ZELTO
