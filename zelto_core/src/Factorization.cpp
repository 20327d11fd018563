// Factorisation and solution of the symmetric system matrices: the sparse
// direct solver of the math library over the one-based CSR pattern, or the
// dense symmetric indefinite (Bunch-Kaufman) factorisation of LAPACK over the
// n x n store. Also the progress hook every math-library call of the solver
// goes through, and the wording of the library's failures.
//
// Singular systems. A structure that can move freely (a rigid-body motion or a
// mechanism) has a singular stiffness; in floating point its factorisation
// rarely meets an exactly zero pivot but a pivot that is rounding noise, and
// solving with it would give enormous displacements. No threshold on pivots
// separates that noise from a sound but long and slender structure (a clamped
// chain of 20 000 beam elements is, relative to its own stiffness, as soft as
// rounding), so the stiffness is checked in three ways:
//   - before the factorisation, from the model itself: every equation must
//     have stiffness, every connected part must be held in all six
//     rigid-body motions by its constraints, and no body of elements may
//     move against the others at the joints and links that join them
//     (Mechanisms.cpp). These are exact and find the common causes, naming
//     the node or the part;
//   - during it, every pivot is compared with the matrix's own diagonal entry
//     of its equation: a pivot at or below 10^-iparm[9] of it, or a negative
//     one, is a free motion (the sparse road does this inside the library,
//     the dense road here on the block-diagonal factor). Small mechanisms (a
//     hinge) show here;
//   - after the solution: the residual of the equations is computed in
//     extended precision and the solution corrected with the factors until
//     the correction is negligible (in double precision the residual of a
//     slender structure's solution is itself rounding, and the factors'
//     answer for a clamped chain of 5000 beam elements is off by 1e-3 before
//     this refinement and by 1e-9 after it). A sound structure settles; a
//     mechanism that the loads move cannot satisfy the equations and is
//     reported, as is a structure so weakly held that double precision
//     cannot resolve it.
// The findings are reported as "Matrix is singular" with the mechanism text
// and, where it is known, the cause.
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>

#include <omp.h>

#include "Zelto.h"
#include "outside/mathlib.h"
#include "outside/omp_team.h"
#include "outside/timer.h"
#include "outside/thread_limit.h"

namespace ZELTO {

namespace {

const char kMechanismText[] =
    ": part of the structure can move freely (a rigid-body motion or a mechanism). Check that the constraints hold it "
    "in all six rigid-body directions and that all its parts are connected";

// The ZELTO_ERROR of a math-library error number (sparse road).
ZELTO_ERROR sparseErrorCode(int error) {
    switch (error) {
        case mathlib::kErrorMemory:
        case mathlib::kErrorMemoryOoc: return ERR_NOT_ENOUGH_MEMORY;
        case mathlib::kErrorZeroPivot:
        case mathlib::kErrorDiagonal: return ERR_SINGULAR_MATRIX;
        default: return ERR_SYSTEM_SOLVER_PROBLEM;
    }
}

// The first equation whose pivot in the Bunch-Kaufman factor of a matrix that
// should be positive definite vanishes or is negative; -1 when there is none.
// `factors` and `pivots` are the output of dsytrf (column-major, lower);
// `diagonal` the matrix's own diagonal before the factorisation; eps the
// relative pivot threshold.
// Also gives the largest ratio of a diagonal entry to its pivot (the pivots of
// a 2 x 2 block taken as its Cholesky pivots) and its equation.
int denseFactorSingular(const double* factors, const lapack_int* pivots, const std::vector<double>& diagonal, int n,
                        double eps, double& worstRatio, int& worstEquation) {
    worstRatio = 0.0;
    worstEquation = -1;
    auto note = [&](double a0, double pivot, int equation) {
        if (a0 / pivot > worstRatio) {
            worstRatio = a0 / pivot;
            worstEquation = equation;
        }
    };
    const std::size_t ld = static_cast<std::size_t>(n);
    auto d = [&](int r, int c) { return factors[static_cast<std::size_t>(r) + static_cast<std::size_t>(c) * ld]; };
    // The original equation at each position, following the interchanges as
    // the factorisation made them.
    std::vector<int> at(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) at[static_cast<std::size_t>(i)] = i;
    for (int k = 0; k < n;) {
        if (pivots[k] > 0) {
            std::swap(at[static_cast<std::size_t>(k)], at[static_cast<std::size_t>(pivots[k] - 1)]);
            const double a = diagonal[static_cast<std::size_t>(at[static_cast<std::size_t>(k)])];
            if (!(d(k, k) > eps * a)) return at[static_cast<std::size_t>(k)];
            note(a, d(k, k), at[static_cast<std::size_t>(k)]);
            k += 1;
        } else {
            if (k + 1 >= n) return at[static_cast<std::size_t>(k)];
            std::swap(at[static_cast<std::size_t>(k + 1)], at[static_cast<std::size_t>(-pivots[k] - 1)]);
            // A 2 x 2 block [a b; b c] must be positive definite with both of
            // its Cholesky pivots above the threshold of their equations.
            const double a = d(k, k), b = d(k + 1, k), c = d(k + 1, k + 1);
            const double a0 = diagonal[static_cast<std::size_t>(at[static_cast<std::size_t>(k)])];
            const double c0 = diagonal[static_cast<std::size_t>(at[static_cast<std::size_t>(k + 1)])];
            const double det = a * c - b * b;
            if (!(a > eps * a0 && c > eps * c0 && det > eps * std::max(a * c0, c * a0)))
                return at[static_cast<std::size_t>(a > eps * a0 ? k + 1 : k)];
            note(a0, a, at[static_cast<std::size_t>(k)]);
            note(c0, det / a, at[static_cast<std::size_t>(k + 1)]);
            k += 2;
        }
    }
    return -1;
}

}  // namespace

// ---- Progress hook ------------------------------------------------------------

int Zelto::solverProgressCallback(void* context, int* thread, int* step, char* stage, int stageLength) {
    auto* call = static_cast<LibraryProgress*>(context);
    if (call == nullptr || call->solver == nullptr) return 0;
    Zelto& s = *call->solver;
    if (s.stopSignalled.load()) return -1;
    if (s.checkRunState(false) < 0) {
        s.stopSignalled.exchange(true);
        return -1;
    }
    if (thread == nullptr || step == nullptr || stage == nullptr || stageLength <= 0) return -1;

    double p;
    if (s.storageSystem == SPARSE) {
        if (*step < call->lastStep) call->stageIndex = std::min(call->stageIndex + 1, call->stageCount - 1);
        call->lastStep = *step;
        p = (call->stageIndex * 100.0 + *step) / call->stageCount;
    } else {
        // The dense road reports its step as equations done.
        p = s.numEquations > 0 ? static_cast<double>(static_cast<float>(*step) / static_cast<float>(s.numEquations)) * 100.0
                               : 100.0;
    }
    if (s.printGaugeline) s.gaugeText(s.gaugeline.updateTotalProgressPercentage(static_cast<float>(p)));
    const float v = s.phaseStart + (s.phaseEnd - s.phaseStart) * static_cast<float>(p) * 0.01f;
    if (v > s.progress.load()) s.progress.exchange(v);
    return 0;
}

// ---- Failure texts --------------------------------------------------------------

double Zelto::freeMemoryBytes() noexcept {
    const double free = mathlib::availableMemory();
    return std::isfinite(free) && free > 0.0 ? free : 0.0;
}

std::string Zelto::reportSolverError(ZELTO_ERROR code, int libraryError, const int* parameters) const {
    char text[300];
    if (code == ERR_NOT_ENOUGH_MEMORY) {
        constexpr double toGb = 1.0 / (1024.0 * 1024.0 * 1024.0);
        const double free = freeMemoryBytes();
        const double needed = static_cast<double>((parameters != nullptr ? parameters : iparm)[16]) * 1024.0;
        if (needed > 0.0 && free > 0.0)
            std::snprintf(text, sizeof text,
                          ": the system has %d DOFs, its factorization needs %.1f GB and %.1f GB of memory are "
                          "free. Close other programs, or use a coarser mesh",
                          numEquations, needed * toGb, free * toGb);
        else if (needed > 0.0)
            std::snprintf(text, sizeof text,
                          ": the system has %d DOFs and its factorization needs %.1f GB. Close other programs, or "
                          "use a coarser mesh",
                          numEquations, needed * toGb);
        else if (free > 0.0)
            std::snprintf(text, sizeof text,
                          ": the system has %d DOFs and %.1f GB of memory are free. Close other programs, or use a "
                          "coarser mesh",
                          numEquations, free * toGb);
        else
            std::snprintf(text, sizeof text, ": the system has %d DOFs. Close other programs, or use a coarser mesh",
                          numEquations);
        return text;
    }
    // A held structure that double precision cannot solve: the arithmetic
    // fails, not the structure.
    if ((code == ERR_SINGULAR_MATRIX || code == ERR_SYSTEM_SOLVER_PROBLEM) && causeIsConditioning)
        return ": " + singularCause;
    if (code == ERR_SINGULAR_MATRIX)
        return singularCause.empty() ? kMechanismText : kMechanismText + (". " + singularCause);
    std::snprintf(text, sizeof text, ": solver library error %d", libraryError);
    return text;
}

// ---- Factorisation and solution ---------------------------------------------------

namespace {

// The frame both operations share: title line, timer, stop flag and phase
// start, the hook with this call's context, the progress bar; then the closing
// lines. `body` runs the library and returns (code, library error).
template <class Body>
ZELTO_ERROR libraryCall(Zelto& z, const char* title, Body&& body) {
    z.info(title);
    Timer timer(true);
    timer.tic();
    z.stopSignalled.exchange(z.runState.load() == RUN_STATE_STOP);
    z.phaseStart = z.progress.load();
    Zelto::LibraryProgress call{&z, 1, 0, -1};
    if (z.printGaugeline) z.gaugeText(z.gaugeline.initialize());
    std::pair<ZELTO_ERROR, int> result;
    {
        mathlib::ProgressScope scope(&Zelto::solverProgressCallback, &call);
        result = body(call);
    }
    if (z.stopSignalled.load()) return ERR_NONE;
    if (result.first != ERR_NONE) return z.report(result.first, z.reportSolverError(result.first, result.second));
    z.progress.exchange(z.phaseEnd);
    z.info(z.gaugeline.finalize());
    z.info("Done");
    z.info(timer.toc(true));
    z.info("");
    return ERR_NONE;
}

// Reports dense progress through the hook as the library would (equations
// done); true when the hook asks to stop.
bool denseStep(Zelto::LibraryProgress& call, int equationsDone) {
    int thread = 0;
    int step = equationsDone;
    char stage[] = "dense";
    return Zelto::solverProgressCallback(&call, &thread, &step, stage, static_cast<int>(sizeof stage - 1)) != 0;
}

}  // namespace

ZELTO_ERROR Zelto::factorizeSystem(double* values, std::vector<int>& pivots) {
    // Sparse: the solver's one factorisation is replaced whatever the outcome;
    // it holds the factors of `values` only once this call has succeeded.
    if (storageSystem == SPARSE) sparseFactors = nullptr;
    singularCause.clear();
    causeIsConditioning = false;
    const bool stiffness = values == stiffnessValues.data();
    if (stiffness) {
        heldByModelCheck = false;
        stiffnessCondition = StiffnessCondition{};
    }
    const int n = numEquations;
    const std::size_t ld = static_cast<std::size_t>(n);
    std::vector<double> diagonal(ld);
    for (std::size_t i = 0; i < ld; ++i) {
        if (storageSystem == DENSE) {
            diagonal[i] = values[i * ld + i];
        } else {
            // The diagonal is the first entry of its row when it is stored.
            const int first = csrRowStart[i] - 1;
            const bool stored = first < csrRowStart[i + 1] - 1 &&
                                csrColumns[static_cast<std::size_t>(first)] == static_cast<int>(i) + 1;
            diagonal[i] = stored ? values[first] : 0.0;
        }
    }
    if (stiffness) {
        denseStiffness.clear();
        denseStiffness.shrink_to_fit();
        // The model itself first: a free part or an equation without stiffness
        // is named exactly, whatever the size of the model.
        for (std::size_t i = 0; i < ld && singularCause.empty(); ++i)
            if (!(diagonal[i] > 0.0)) singularCause = "No stiffness holds " + describeEquation(static_cast<int>(i));
        bool complete = false;
        if (singularCause.empty()) {
            singularCause = findFreeParts(&complete);
            heldByModelCheck = complete && singularCause.empty();
        }
        if (!singularCause.empty()) return report(ERR_SINGULAR_MATRIX, reportSolverError(ERR_SINGULAR_MATRIX, 0));
    }
    // A pivot that vanished in a stiffness the model's checks found held is
    // ill-conditioning, not a free motion.
    auto vanishedPivot = [&](int equation) {
        if (equation < 0 || equation >= n) return;
        if (stiffness && heldByModelCheck) {
            const int digits = iparm[9] > 0 ? iparm[9] : 13;
            singularCause = "the stiffness matrix is too ill-conditioned to be factorized in double precision: "
                            "the elimination cancelled more than " + std::to_string(digits) +
                            " of the 16 digits of the diagonal entry of " + describeEquation(equation) +
                            ", although its constraints hold every part of it. " + illConditionedHint();
            causeIsConditioning = true;
        } else {
            singularCause = "The free motion shows first at " + describeEquation(equation);
        }
    };
    double worstRatio = 0.0;
    int worstEquation = -1;
    const ZELTO_ERROR result =
        libraryCall(*this, "Analyzing and factorizing system matrix...", [&](LibraryProgress& call) {
            using Result = std::pair<ZELTO_ERROR, int>;
            if (storageSystem == SPARSE) {
                // Over the analysis made while the values were assembled
                // (the checks above ran beside it), or analysed now.
                int phase = finishSparseAnalysis() ? 22 : 12;
                int perm = 0;
                int nrhs = 0;
                int error = 0;
                mathlib::pardiso(pardisoHandle, &maxfct, &mnum, &mtype, &phase, &n, values, csrRowStart.data(),
                                 csrColumns.data(), &perm, &nrhs, iparm, &msglvl, nullptr, nullptr, &error);
                if (sparseErrorCode(error) == ERR_SINGULAR_MATRIX) {
                    vanishedPivot(iparm[29]);
                    if (causeIsConditioning) return Result(ERR_SYSTEM_SOLVER_PROBLEM, error);
                }
                if (error == 0 && stiffness && mathlib::pardisoPivotRatio(pardisoHandle, &worstRatio, &worstEquation) != 0)
                    worstEquation = -1;
                return Result(error == 0 ? ERR_NONE : sparseErrorCode(error), error);
            }
            // Dense: the row-major upper triangle is the column-major lower
            // triangle of the same array, so LAPACK works on it in place. The
            // stiffness itself is kept for the accuracy check of its solutions.
            if (denseStep(call, 0)) return Result(ERR_NONE, 0);
            if (stiffness) denseStiffness.assign(values, values + ld * ld);
            static_assert(sizeof(lapack_int) == sizeof(int), "pivot vector of int");
            pivots.assign(ld, 0);
            // LAPACK is called here directly: its BLAS work buffer first.
            const mathlib::BlasCallerScope blas;
            if (!blas.held()) return Result(ERR_NOT_ENOUGH_MEMORY, 0);
            const lapack_int info = LAPACKE_dsytrf(LAPACK_COL_MAJOR, 'L', n, values, n, pivots.data());
            if (info < 0) return Result(ERR_SYSTEM_SOLVER_PROBLEM, info);
            const double eps = std::pow(10.0, -static_cast<double>(iparm[9] > 0 ? iparm[9] : 13));
            const int equation = denseFactorSingular(values, pivots.data(), diagonal, n, eps, worstRatio, worstEquation);
            if (equation >= 0 || info > 0) {
                vanishedPivot(equation);
                return Result(causeIsConditioning ? ERR_SYSTEM_SOLVER_PROBLEM : ERR_SINGULAR_MATRIX, info);
            }
            denseStep(call, n);
            return Result(ERR_NONE, 0);
        });
    if (stiffness) conditionPending = false;
    if (result == ERR_NONE && !stopSignalled.load() && stiffness)
        prepareConditionEstimate(storageSystem == SPARSE ? values : denseStiffness.data(), diagonal, worstRatio,
                                 worstEquation);
    if (result != ERR_NONE || stopSignalled.load()) {
        denseStiffness.clear();
        denseStiffness.shrink_to_fit();
    }
    if (storageSystem == SPARSE && result == ERR_NONE && !stopSignalled.load()) sparseFactors = values;
    return result;
}

namespace {

// The first solution value that is not a finite number or lies beyond the
// single-precision range the results are handed out in; -1 when there is none.
std::ptrdiff_t firstValueOutOfRange(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!(std::fabs(values[i]) <= static_cast<double>(std::numeric_limits<float>::max())))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace

ZELTO_ERROR Zelto::solveWithFactorization(const double* values, double* rhs, double* work, int* nrhs,
                                          std::vector<int>& pivots) {
    const std::size_t n = static_cast<std::size_t>(std::max(numEquations, 0));
    const std::size_t total = n * static_cast<std::size_t>(std::max(*nrhs, 0));
    // Solutions with the stiffness are checked against their equations.
    const bool stiffness = values != nullptr && values == stiffnessValues.data() &&
                           (storageSystem == SPARSE || denseStiffness.size() == n * n);
    std::vector<double> loads;
    if (stiffness) loads.assign(rhs, rhs + total);
    // The first solution after a factorization of the stiffness carries the
    // two columns of its condition estimate after the loads.
    const bool estimate = stiffness && conditionPending && conditionScale.size() == n && total > 0;
    ZELTO_ERROR code;
    std::vector<double> along;
    if (estimate) {
        conditionPending = false;
        std::vector<double> block(total + 2 * n), scratch(block.size());
        std::copy(rhs, rhs + total, block.begin());
        conditionStartColumns(block.data() + total);
        int count = *nrhs + 2;
        // With the factors alone: the refinement below makes the loads'
        // solutions accurate, and the estimate needs no more (refining in
        // double precision here would refine its columns too, at the price
        // of further solutions of the whole block).
        code = solveWithFactors(values, block.data(), scratch.data(), &count, pivots, true);
        std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(total), rhs);
        // Stopped or failed: the next solution with these factors estimates.
        if (code != ERR_NONE || stopSignalled.load()) {
            conditionPending = true;
            return code;
        }
        along.resize(2 * n);
        conditionStepColumns(block.data() + total, along.data());
    } else {
        code = solveWithFactors(values, rhs, work, nrhs, pivots);
    }
    if (code != ERR_NONE || stopSignalled.load()) return code;
    if (stiffness && firstValueOutOfRange(rhs, total) < 0) {
        const double* matrix = storageSystem == SPARSE ? values : denseStiffness.data();
        if (ZELTO_ERROR refined = refineStiffnessSolution(matrix, values, loads.data(), rhs, *nrhs, pivots,
                                                          estimate ? &along : nullptr))
            return refined;
        reportLoadResidual(matrix, loads.data(), rhs, *nrhs);
    }
    // A solution that overflowed (material constants, coordinates or loads far
    // out of scale) would be handed out as infinities: it is an error.
    const std::ptrdiff_t bad = firstValueOutOfRange(rhs, total);
    if (bad < 0) return ERR_NONE;
    char value[32];
    std::snprintf(value, sizeof value, "%g", rhs[bad]);
    return report(ERR_SYSTEM_SOLVER_PROBLEM,
                  std::string(": the solution holds a value that is not a finite number or lies beyond the range of "
                              "the results (") +
                      value + " at equation " + std::to_string(static_cast<std::size_t>(bad) % std::max<std::size_t>(n, 1)) +
                      "). Check the model for values far too large or too small: material constants, coordinates, "
                      "thicknesses, section sizes and loads");
}

ZELTO_ERROR Zelto::solveWithFactors(const double* values, double* rhs, double* work, int* nrhs,
                                    std::vector<int>& pivots, bool factorsOnly) {
    // Never solve with the factors of another matrix (or with none).
    if (storageSystem == SPARSE && (values == nullptr || values != sparseFactors))
        return report(ERR_SYSTEM_SOLVER_PROBLEM,
                      ": INTERNAL ERROR: the sparse solver does not hold the factors of the matrix to solve with");
    return libraryCall(*this, "Solving using existing factorization...", [&](LibraryProgress& call) {
        const int n = numEquations;
        if (storageSystem == SPARSE) {
            int phase = 33;
            int perm = 0;
            int error = 0;
            if (factorsOnly)
                error = mathlib::pardisoSolveWithFactors(pardisoHandle, *nrhs, rhs);
            else
                mathlib::pardiso(pardisoHandle, &maxfct, &mnum, &mtype, &phase, &n, values, csrRowStart.data(),
                                 csrColumns.data(), &perm, nrhs, iparm, &msglvl, rhs, work, &error);
            return std::pair<ZELTO_ERROR, int>(error == 0 ? ERR_NONE : sparseErrorCode(error), error);
        }
        if (denseStep(call, 0)) return std::pair<ZELTO_ERROR, int>(ERR_NONE, 0);
        if (pivots.size() != static_cast<std::size_t>(n)) return std::pair<ZELTO_ERROR, int>(ERR_SYSTEM_SOLVER_PROBLEM, -6);
        const mathlib::BlasCallerScope blas;  // as for the factorization
        if (!blas.held()) return std::pair<ZELTO_ERROR, int>(ERR_NOT_ENOUGH_MEMORY, 0);
        // The right-hand sides are contiguous vectors: an n x nrhs column-major
        // block with leading dimension n.
        const lapack_int info =
            LAPACKE_dsytrs(LAPACK_COL_MAJOR, 'L', n, *nrhs, values, n, pivots.data(), rhs, std::max(n, 1));
        if (info != 0) return std::pair<ZELTO_ERROR, int>(ERR_SYSTEM_SOLVER_PROBLEM, info);
        denseStep(call, n);
        return std::pair<ZELTO_ERROR, int>(ERR_NONE, 0);
    });
}

namespace {

// r = b - A x with the products summed in extended precision, for the
// symmetric matrix whose upper triangle `matrix` holds in the solver's
// storage. A solution of a slender structure is only as good as its residual:
// in double precision the residual of such a solution is already rounding
// (the products cancel to many digits).
void extendedResidual(const Zelto& z, const double* matrix, const double* b, const double* x, double* r) {
    const std::size_t n = static_cast<std::size_t>(z.numEquations);
    std::vector<long double> sum(n, 0.0L);
    if (z.storageSystem == DENSE) {
        for (std::size_t i = 0; i < n; ++i) {
            const double* row = matrix + i * n;
            long double s = static_cast<long double>(row[i]) * x[i];
            for (std::size_t j = i + 1; j < n; ++j) {
                s += static_cast<long double>(row[j]) * x[j];
                sum[j] += static_cast<long double>(row[j]) * x[i];
            }
            sum[i] += s;
        }
    } else {
        // Rows in parts of about equal numbers of entries, run on the thread
        // team. A part owns its rows of the sum; the transposed terms of the
        // upper triangle that land on later parts' rows go to the part's own
        // `beyond` sums, which the owners add after all parts are done. The
        // order of the additions depends on the parts only, not on the
        // threads, so a solution does not change with the machine.
        const int* start = z.csrRowStart.data();
        const int* columns = z.csrColumns.data();
        const long long entries = start[n] - 1;
        const int parts = entries < 100000 ? 1 : 8;
        std::vector<std::size_t> first(static_cast<std::size_t>(parts) + 1, n), reach(static_cast<std::size_t>(parts));
        first[0] = 0;
        for (int t = 1; t < parts; ++t) {
            const long long target = entries * t / parts + 1;
            first[t] = std::max(first[t - 1], static_cast<std::size_t>(std::upper_bound(start, start + n, target) - start) - 1);
        }
        std::vector<std::vector<long double>> beyond(static_cast<std::size_t>(parts));
        for (int t = 0; t < parts; ++t) {
            std::size_t last = first[t + 1];
            for (std::size_t i = first[t]; i < first[t + 1]; ++i)
                if (start[i + 1] > start[i]) last = std::max(last, static_cast<std::size_t>(columns[start[i + 1] - 2]));
            reach[t] = last;
            beyond[t].assign(last - first[t + 1], 0.0L);
        }
#pragma omp parallel num_threads(mathlib::ompTeam(parts > 1 ? std::min({parts, omp_get_max_threads(), outside::threadLimit()}) : 1))
        {
            // A team smaller than asked for takes several parts per thread.
            const int team = omp_get_num_threads();
            for (int t = omp_get_thread_num(); t < parts; t += team) {
                const std::size_t lo = first[t], hi = first[t + 1];
                long double* own = beyond[t].data();
                for (std::size_t i = lo; i < hi; ++i) {
                    long double s = 0.0L;
                    const long double xi = x[i];
                    for (int p = start[i] - 1; p < start[i + 1] - 1; ++p) {
                        const std::size_t j = static_cast<std::size_t>(columns[p] - 1);
                        const long double a = matrix[p];
                        s += a * x[j];
                        if (j == i) continue;
                        if (j < hi)
                            sum[j] += a * xi;
                        else
                            own[j - hi] += a * xi;
                    }
                    sum[i] += s;
                }
            }
#pragma omp barrier
            for (int t = omp_get_thread_num(); t < parts; t += team)
                for (int u = 0; u < t; ++u)
                    for (std::size_t i = std::max(first[t], first[u + 1]); i < std::min(first[t + 1], reach[u]); ++i)
                        sum[i] += beyond[u][i - first[u + 1]];
        }
    }
    for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<double>(static_cast<long double>(b[i]) - sum[i]);
}

double largestMagnitude(const double* v, std::size_t n) {
    double m = 0.0;
    for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
    return m;
}

// A correction below this fraction of the solution ends the refinement; one
// above the second when it ends refuses the solution. Between the two the
// corrections are rounding that no step removes (a cantilever whose halves
// differ in stiffness by 1e8 stays at 1e-7); a loaded mechanism stays at
// 1e-2 or more. Ordinary models settle in one or two steps; a clamped
// chain of 20 000 beam elements shrinks the correction by about 0.9 a step
// (some 150 steps); a loaded mechanism does not shrink it at all, and the
// refinement ends when kPatience steps bring no smaller correction.
constexpr double kConverged = 1e-9;
constexpr double kAcceptable = 1e-5;
constexpr int kPatience = 5;
constexpr int kMaxSteps = 500;

}  // namespace

ZELTO_ERROR Zelto::refineStiffnessSolution(const double* matrix, const double* factors, const double* b, double* x,
                                           int nrhs, std::vector<int>& pivots, std::vector<double>* along) {
    singularCause.clear();
    causeIsConditioning = false;
    const std::size_t n = static_cast<std::size_t>(numEquations);
    // The dense road's solutions call LAPACK directly: their BLAS work buffer.
    std::optional<mathlib::BlasCallerScope> blas;
    if (storageSystem != SPARSE && !blas.emplace().held())
        return report(ERR_NOT_ENOUGH_MEMORY, reportSolverError(ERR_NOT_ENOUGH_MEMORY, 0));
    // Solves with the factors in place, without lines or progress (these are
    // short and not stopped); the library refines in double precision itself,
    // except in the first step when it carries the condition estimate's
    // columns (the factors alone then).
    std::vector<double> scratch;
    auto solve = [&](double* v, int count, bool factorsOnly = false) -> int {
        mathlib::ProgressScope noHook(nullptr, nullptr);
        if (storageSystem == SPARSE && factorsOnly) return mathlib::pardisoSolveWithFactors(pardisoHandle, count, v);
        if (storageSystem == SPARSE) {
            scratch.resize(n * static_cast<std::size_t>(count));
            int phase = 33, perm = 0, error = 0;
            const int size = numEquations;
            mathlib::pardiso(pardisoHandle, &maxfct, &mnum, &mtype, &phase, &size, factors, csrRowStart.data(),
                             csrColumns.data(), &perm, &count, iparm, &msglvl, v, scratch.data(), &error);
            return error;
        }
        return static_cast<int>(LAPACKE_dsytrs(LAPACK_COL_MAJOR, 'L', numEquations, count, factors, numEquations,
                                               pivots.data(), v, std::max(numEquations, 1)));
    };
    auto failed = [&](int error) {
        return report(
            storageSystem == SPARSE ? sparseErrorCode(error) : ERR_SYSTEM_SOLVER_PROBLEM,
            reportSolverError(storageSystem == SPARSE ? sparseErrorCode(error) : ERR_SYSTEM_SOLVER_PROBLEM, error));
    };
    // The first step for every right-hand side in one solution: ordinary
    // models end here.
    const std::size_t columns = n * static_cast<std::size_t>(nrhs);
    std::vector<double> first(columns + (along ? along->size() : 0));
    for (int k = 0; k < nrhs; ++k)
        extendedResidual(*this, matrix, b + static_cast<std::size_t>(k) * n, x + static_cast<std::size_t>(k) * n,
                         first.data() + static_cast<std::size_t>(k) * n);
    if (along) std::copy(along->begin(), along->end(), first.begin() + static_cast<std::ptrdiff_t>(columns));
    if (int error = solve(first.data(), nrhs + (along ? 2 : 0), along != nullptr)) return failed(error);
    if (along) {
        finishConditionEstimate(first.data() + columns);
        first.resize(columns);
    }
    std::vector<double> r(n), correction(n);
    for (int k = 0; k < nrhs; ++k) {
        double* xk = x + static_cast<std::size_t>(k) * n;
        const double* bk = b + static_cast<std::size_t>(k) * n;
        if (!(largestMagnitude(bk, n) > 0.0)) continue;
        const double* firstk = first.data() + static_cast<std::size_t>(k) * n;
        const double firstChange = largestMagnitude(firstk, n), firstSize = largestMagnitude(xk, n);
        if (std::isfinite(firstChange) && firstChange <= kConverged * firstSize) {
            for (std::size_t i = 0; i < n; ++i) xk[i] += firstk[i];
            continue;
        }
        // Refinement: the residual of the equations in extended precision,
        // the correction from the factors. Each step shrinks the error by the
        // factor by which the factors misjudge the structure's softest
        // directions: at once for ordinary models, slowly for very slender
        // ones; a mechanism that the loads move never settles.
        double best = std::numeric_limits<double>::infinity();
        double relative = std::numeric_limits<double>::infinity();
        int sinceBest = 0;
        bool converged = false;
        for (int step = 0; step < kMaxSteps; ++step) {
            extendedResidual(*this, matrix, bk, xk, r.data());
            correction = r;
            if (int error = solve(correction.data(), 1)) return failed(error);
            const double change = largestMagnitude(correction.data(), n);
            // Growing corrections, or none smaller for a while: it does not settle.
            if (!std::isfinite(change) || change > 2.0 * best) break;
            if (step > 0 && !(change < best) && ++sinceBest >= kPatience) break;
            for (std::size_t i = 0; i < n; ++i) xk[i] += correction[i];
            const double size = largestMagnitude(xk, n);
            if (change < best) {
                best = change;
                sinceBest = 0;
                relative = size > 0.0 ? change / size : (change > 0.0 ? 1.0 : 0.0);
            }
            if (relative <= kConverged) {
                converged = true;
                break;
            }
        }
        const double size = largestMagnitude(xk, n);
        if (converged || relative <= kAcceptable) continue;
        // Where the solution is largest is where the structure gives way.
        std::size_t worst = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!(std::fabs(xk[i]) <= std::fabs(xk[worst]))) worst = i;
        char estimate[32];
        std::snprintf(estimate, sizeof estimate, "%.1e",
                      std::isfinite(size) && std::isfinite(relative) ? relative : 1.0);
        if (heldByModelCheck) {
            // Nothing is free: double precision cannot resolve the structure.
            singularCause = "the stiffness matrix is too ill-conditioned to be solved in double precision";
            if (stiffnessCondition.known) singularCause += " (" + conditionText() + ")";
            singularCause += std::string(": the displacements cannot be made to satisfy its equations (relative "
                                         "correction ") +
                             estimate + (nrhs > 1 ? " in load case row " + std::to_string(k) : std::string()) +
                             "), although its constraints hold every part of it. " + illConditionedHint();
            causeIsConditioning = true;
            return report(ERR_SYSTEM_SOLVER_PROBLEM, reportSolverError(ERR_SYSTEM_SOLVER_PROBLEM, 0));
        }
        singularCause = std::string(
                            "The displacements do not satisfy the equations of the structure (relative "
                            "correction ") +
                        estimate + (nrhs > 1 ? " in load case row " + std::to_string(k) : std::string()) +
                        "): the loads move a part that nothing holds, or the structure is held too weakly to be "
                        "solved in double precision. The displacement is largest at " +
                        describeEquation(static_cast<int>(worst));
        return report(ERR_SINGULAR_MATRIX, reportSolverError(ERR_SINGULAR_MATRIX, 0));
    }
    return ERR_NONE;
}

// The normwise backward error of each solution, |f - K u| / (|K| |u| + |f|)
// in the infinity norm (Rigal and Gaches): the relative change of K and f
// that the computed u solves exactly. It is of the order of the rounding
// whenever the solution is as good as double precision makes it, however
// ill-conditioned K is; the residual over |f| alone is not (a slender chain
// solved to 1e-5 has |K u| far above |f| in its rounding).
void Zelto::reportLoadResidual(const double* matrix, const double* b, const double* x, int nrhs) {
    if (!callback) return;
    const std::size_t n = static_cast<std::size_t>(numEquations);
    std::vector<double> r(n);
    const double normK = scaledOneNorm(matrix, std::vector<double>(n, 1.0));
    double worst = 0.0;
    int worstCase = -1;
    for (int k = 0; k < nrhs; ++k) {
        const double* bk = b + static_cast<std::size_t>(k) * n;
        const double* xk = x + static_cast<std::size_t>(k) * n;
        const double normF = largestMagnitude(bk, n);
        if (!(normF > 0.0)) continue;
        extendedResidual(*this, matrix, bk, xk, r.data());
        const double error = largestMagnitude(r.data(), n) / (normK * largestMagnitude(xk, n) + normF);
        if (worstCase < 0 || !(error <= worst)) {
            worst = error;
            worstCase = k;
        }
    }
    if (worstCase < 0) return;
    char text[120];
    std::snprintf(text, sizeof text, "    Backward error |f - K u| / (|K| |u| + |f|)          : %.1E", worst);
    info(std::string(text) + (nrhs > 1 ? " (load case row " + std::to_string(worstCase) + ")" : std::string()));
    info("");
}

void Zelto::startSparseAnalysis() {
    finishSparseAnalysis();
    if (storageSystem != SPARSE || !patternBuilt) return;
    sparseAnalysisError = -1;
    sparseAnalysisPattern = patternGeneration;
    sparseFactors = nullptr;  // the analysis drops the factors the handle held
    // A process held to one thread analyses in the factorization, as without a thread.
    if (outside::threadLimit() < 2) return;
    try {
        sparseAnalysisWorker = std::thread([this] {
            try {
                mathlib::ProgressScope noHook(nullptr, nullptr);
                int phase = 11, perm = 0, nrhs = 0, error = 0;
                const int n = numEquations;
                mathlib::pardiso(pardisoHandle, &maxfct, &mnum, &mtype, &phase, &n, nullptr, csrRowStart.data(),
                                 csrColumns.data(), &perm, &nrhs, iparm, &msglvl, nullptr, nullptr, &error);
                sparseAnalysisError = error;
            } catch (...) {
                sparseAnalysisError = -1;  // the factorization analyses again and reports
            }
        });
    } catch (...) {
        // No thread to be had: the factorization analyses as it did.
    }
}

bool Zelto::finishSparseAnalysis() noexcept {
    if (!sparseAnalysisWorker.joinable()) return false;
    try {
        sparseAnalysisWorker.join();
    } catch (...) {
        return false;
    }
    return sparseAnalysisError == 0 && patternBuilt && sparseAnalysisPattern == patternGeneration;
}

void Zelto::releaseFactorization() noexcept {
    finishSparseAnalysis();
    sparseFactors = nullptr;
    try {
        mathlib::ProgressScope noHook(nullptr, nullptr);
        int phase = -1;
        int n = 0;
        int nrhs = 0;
        int perm = 0;
        int error = 0;
        mathlib::pardiso(pardisoHandle, &maxfct, &mnum, &mtype, &phase, &n, nullptr, nullptr, nullptr, &perm, &nrhs,
                         iparm, &msglvl, nullptr, nullptr, &error);
    } catch (...) {
    }
}

}  // namespace ZELTO
