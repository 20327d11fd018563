// Factorisation and solution of the symmetric system matrices: the sparse
// direct solver of the math library over the one-based CSR pattern, or the
// dense symmetric indefinite (Bunch-Kaufman) factorisation of LAPACK over the
// n x n store. Also the progress hook every math-library call of the solver
// goes through, and the wording of the library's failures.
//
// Singular systems. A structure that can move freely (a rigid-body motion or a
// mechanism) has a singular stiffness; in floating point its factorisation
// rarely meets an exactly zero pivot but a pivot that is rounding noise, and
// solving with it would give enormous displacements. Two tests stand against
// that, on both roads:
//   - every pivot is compared with the matrix's own diagonal entry of its
//     equation: a pivot at or below 10^-iparm[9] of it, or a negative one (the
//     matrices factorised here are positive definite when the model is sound),
//     is a free motion. The sparse road does this inside the library, the
//     dense road here on the block-diagonal factor. It catches small models;
//   - in a large model the rounding of the elimination itself outgrows that
//     threshold, so the factorisation is then asked for the structure's
//     softest direction (inverse iteration) and that direction's stiffness is
//     measured with the matrix itself, where rounding stays at the level of
//     one product (zeroEnergyMode below).
// Either finding is reported as "Matrix is singular" with the mechanism text.
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>

#include "Zelto.h"
#include "outside/mathlib.h"
#include "outside/timer.h"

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

// True when the Bunch-Kaufman factor of a matrix that should be positive
// definite shows a vanishing or negative pivot. `factors` and `pivots` are
// the output of dsytrf (column-major, lower); `diagonal` the matrix's own
// diagonal before the factorisation; eps the relative pivot threshold.
bool denseFactorSingular(const double* factors, const lapack_int* pivots, const std::vector<double>& diagonal, int n,
                         double eps) {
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
            if (!(d(k, k) > eps * a)) return true;
            k += 1;
        } else {
            if (k + 1 >= n) return true;
            std::swap(at[static_cast<std::size_t>(k + 1)], at[static_cast<std::size_t>(-pivots[k] - 1)]);
            // A 2 x 2 block [a b; b c] must be positive definite with both of
            // its Cholesky pivots above the threshold of their equations.
            const double a = d(k, k), b = d(k + 1, k), c = d(k + 1, k + 1);
            const double a0 = diagonal[static_cast<std::size_t>(at[static_cast<std::size_t>(k)])];
            const double c0 = diagonal[static_cast<std::size_t>(at[static_cast<std::size_t>(k + 1)])];
            const double det = a * c - b * b;
            if (!(a > eps * a0 && c > eps * c0 && det > eps * std::max(a * c0, c * a0))) return true;
            k += 2;
        }
    }
    return false;
}

// The relative stiffness below which a direction of the structure counts as
// free. The free motion of a structure has no stiffness at all, and its
// energy computed with K comes out as the rounding of one product, about
// 1e-16 of the scaled energy or less. A sound structure's softest direction
// lies far above: a clamped chain of N beam elements, about the most
// ill-conditioned model in use, is at 0.5 / N^4 (5e-13 for 1000 elements,
// 2e-15 for 4000), and below 1e-15 double precision no longer resolves the
// structure's response anyway.
constexpr double kZeroEnergyRatio = 1e-15;

// Inverse iteration on the pencil (K, D), D the diagonal of K: two solutions
// with the factors from a fixed start, then the Rayleigh quotient
// z^T K z / z^T D z computed with K itself. The quotient bounds the smallest
// eigenvalue of the scaled matrix from above, so a stiff structure is never
// taken for a free one; for a free structure the iterate is the free motion
// and K z vanishes to the rounding of one product, far below the threshold,
// however large the model (the pivots of its factorisation only show the
// rounding of the whole elimination, which grows with the model).
// `solve` solves with the factors in place (returns a library error or 0).
template <class Solve>
int zeroEnergyMode(const Zelto& z, const double* matrix, const std::vector<double>& diagonal, Solve&& solve,
                   bool& singular) {
    const std::size_t n = diagonal.size();
    std::vector<double> x(n), y(n);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (double& v : x) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        v = static_cast<double>(state >> 11) * 0x1.0p-53 * 2.0 - 1.0;
    }
    for (int iteration = 0; iteration < 2; ++iteration) {
        for (std::size_t i = 0; i < n; ++i) x[i] *= diagonal[i];
        if (int error = solve(x.data())) return error;
        double largest = 0.0;
        for (double v : x) largest = std::max(largest, std::fabs(v));
        if (!(largest > 0.0) || !std::isfinite(largest)) {
            singular = true;
            return 0;
        }
        for (double& v : x) v /= largest;
    }
    z.multiplySystemMatrix(matrix, x.data(), y.data());
    double energy = 0.0, scale = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        energy += x[i] * y[i];
        scale += diagonal[i] * x[i] * x[i];
    }
    singular = !(energy > kZeroEnergyRatio * scale);
    return 0;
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
    try {
        std::ifstream meminfo("/proc/meminfo");
        std::string key;
        double kilobytes = 0.0;
        std::string unit;
        while (meminfo >> key >> kilobytes >> unit)
            if (key == "MemAvailable:") return kilobytes * 1024.0;
    } catch (...) {
    }
    return 0.0;
}

std::string Zelto::reportSolverError(ZELTO_ERROR code, int libraryError) const {
    char text[200];
    if (code == ERR_NOT_ENOUGH_MEMORY) {
        const double free = freeMemoryBytes();
        if (free > 0.0)
            std::snprintf(text, sizeof text,
                          ": the system has %d DOFs and %.1f GB of memory are free. Close other programs, or use a "
                          "coarser mesh",
                          numEquations, free * std::pow(2.0, -30.0));
        else
            std::snprintf(text, sizeof text, ": the system has %d DOFs. Close other programs, or use a coarser mesh",
                          numEquations);
        return text;
    }
    if (code == ERR_SINGULAR_MATRIX) return kMechanismText;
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
    const ZELTO_ERROR result = libraryCall(*this, "Analyzing and factorizing system matrix...", [&](LibraryProgress& call) {
        using Result = std::pair<ZELTO_ERROR, int>;
        const int n = numEquations;
        const std::size_t ld = static_cast<std::size_t>(n);
        std::vector<double> diagonal(ld);
        bool singular = false;
        if (storageSystem == SPARSE) {
            for (std::size_t i = 0; i < ld; ++i) diagonal[i] = values[csrRowStart[i] - 1];  // first in its row
            int phase = 12;
            int perm = 0;
            int nrhs = 0;
            int error = 0;
            mathlib::pardiso(pardisoHandle, &maxfct, &mnum, &mtype, &phase, &n, values, csrRowStart.data(),
                             csrColumns.data(), &perm, &nrhs, iparm, &msglvl, nullptr, nullptr, &error);
            if (error != 0) return Result(sparseErrorCode(error), error);
            std::vector<double> work(ld);
            error = zeroEnergyMode(*this, values, diagonal, [&](double* b) {
                int solvePhase = 33, one = 1, solveError = 0;
                mathlib::pardiso(pardisoHandle, &maxfct, &mnum, &mtype, &solvePhase, &n, values, csrRowStart.data(),
                                 csrColumns.data(), &perm, &one, iparm, &msglvl, b, work.data(), &solveError);
                return solveError;
            }, singular);
            if (error != 0) return Result(sparseErrorCode(error), error);
            return Result(singular ? ERR_SINGULAR_MATRIX : ERR_NONE, 0);
        }
        // Dense: the row-major upper triangle is the column-major lower
        // triangle of the same array, so LAPACK works on it in place. The
        // matrix itself is kept during the call for the check of free motions.
        if (denseStep(call, 0)) return Result(ERR_NONE, 0);
        for (std::size_t i = 0; i < ld; ++i) diagonal[i] = values[i * ld + i];
        const std::vector<double> matrix(values, values + ld * ld);
        static_assert(sizeof(lapack_int) == sizeof(int), "pivot vector of int");
        pivots.assign(ld, 0);
        const lapack_int info = LAPACKE_dsytrf(LAPACK_COL_MAJOR, 'L', n, values, n, pivots.data());
        if (info < 0) return Result(ERR_SYSTEM_SOLVER_PROBLEM, info);
        const double eps = std::pow(10.0, -static_cast<double>(iparm[9] > 0 ? iparm[9] : 13));
        if (info > 0 || denseFactorSingular(values, pivots.data(), diagonal, n, eps))
            return Result(ERR_SINGULAR_MATRIX, info);
        const int error = zeroEnergyMode(*this, matrix.data(), diagonal, [&](double* b) {
            return static_cast<int>(LAPACKE_dsytrs(LAPACK_COL_MAJOR, 'L', n, 1, values, n, pivots.data(), b, n));
        }, singular);
        if (error != 0) return Result(ERR_SYSTEM_SOLVER_PROBLEM, error);
        if (singular) return Result(ERR_SINGULAR_MATRIX, 0);
        denseStep(call, n);
        return Result(ERR_NONE, 0);
    });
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
    const ZELTO_ERROR code = solveWithFactors(values, rhs, work, nrhs, pivots);
    if (code != ERR_NONE || stopSignalled.load()) return code;
    // A solution that overflowed (material constants, coordinates or loads far
    // out of scale) would be handed out as infinities: it is an error.
    const std::size_t n = static_cast<std::size_t>(std::max(numEquations, 0));
    const std::ptrdiff_t bad = firstValueOutOfRange(rhs, n * static_cast<std::size_t>(std::max(*nrhs, 0)));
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
                                    std::vector<int>& pivots) {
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
            mathlib::pardiso(pardisoHandle, &maxfct, &mnum, &mtype, &phase, &n, values, csrRowStart.data(),
                             csrColumns.data(), &perm, nrhs, iparm, &msglvl, rhs, work, &error);
            return std::pair<ZELTO_ERROR, int>(error == 0 ? ERR_NONE : sparseErrorCode(error), error);
        }
        if (denseStep(call, 0)) return std::pair<ZELTO_ERROR, int>(ERR_NONE, 0);
        if (pivots.size() != static_cast<std::size_t>(n)) return std::pair<ZELTO_ERROR, int>(ERR_SYSTEM_SOLVER_PROBLEM, -6);
        // The right-hand sides are contiguous vectors: an n x nrhs column-major
        // block with leading dimension n.
        const lapack_int info =
            LAPACKE_dsytrs(LAPACK_COL_MAJOR, 'L', n, *nrhs, values, n, pivots.data(), rhs, std::max(n, 1));
        if (info != 0) return std::pair<ZELTO_ERROR, int>(ERR_SYSTEM_SOLVER_PROBLEM, info);
        denseStep(call, n);
        return std::pair<ZELTO_ERROR, int>(ERR_NONE, 0);
    });
}

void Zelto::releaseFactorization() noexcept {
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
