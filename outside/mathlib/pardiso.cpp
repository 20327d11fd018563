// The sparse direct solver entry point: phases, control array, refinement.
#include "internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace mathlib {

namespace {

using detail::DirectSolver;
using detail::UpperPattern;

// What one handle (pt[0]) holds.
struct Handle {
    int mtype = 0;
    std::unique_ptr<DirectSolver> solver;
    UpperPattern pattern;          // of the last analysis
    const double* values = nullptr;  // of the last factorization
};

// Overwrites all 64 entries, so whatever else the caller had put there is lost. Setting iparm[0]
// to 1 makes a later call with the same array keep its contents, and the zero left in iparm[34]
// selects one-based indices.
void setDefaults(int mtype, int* iparm) {
    std::fill(iparm, iparm + 64, 0);
    iparm[0] = 1;
    iparm[1] = 2;
    iparm[7] = 0;
    iparm[9] = mtype == 2 ? 13 : 8;
    iparm[20] = 1;
}

// Falls back to 13 or 8 when iparm[9] is zero or negative, as when the caller fills the array but
// leaves this entry out. Large values are capped: 500 becomes 300.
int pivotExponent(int mtype, const int* iparm) {
    if (iparm[9] > 0) return std::min(iparm[9], 300);
    return mtype == 2 ? 13 : 8;
}

bool finite(const double* values, std::int64_t count) {
    for (std::int64_t k = 0; k < count; ++k)
        if (!std::isfinite(values[k])) return false;
    return true;
}

// Solution of nrhs systems with iterative refinement against the values.
int solveRefined(Handle& h, const double* values, int nrhs, const double* b, double* x, int* iparm) {
    const int n = h.pattern.n;
    const std::size_t total = static_cast<std::size_t>(n) * static_cast<std::size_t>(nrhs);
    if (!finite(b, static_cast<std::int64_t>(total))) return kErrorInput;
    // The solver works in place, so x starts as a copy and b stays intact for the residuals.
    std::copy_n(b, total, x);
    if (detail::reportProgress("solution", 0)) return kErrorStopped;
    int error = h.solver->solve(x, nrhs);
    if (error != kErrorNone) return error;
    // The sign of iparm[7] is dropped: 3 and -3 both ask for three corrections without an early
    // end. Zero allows at most two and may end sooner.
    const int maxSteps = iparm[7] > 0 ? iparm[7] : (iparm[7] < 0 ? -iparm[7] : 2);
    const bool automatic = iparm[7] == 0;
    std::vector<double> residual(total);
    int steps = 0;
    for (; steps < maxSteps; ++steps) {
        double worst = 0.0;
        for (int k = 0; k < nrhs; ++k) {
            const std::size_t offset = static_cast<std::size_t>(k) * n;
            detail::symmetricProduct(h.pattern, values, x + offset, residual.data() + offset);
            double rr = 0.0, bb = 0.0;
            for (int i = 0; i < n; ++i) {
                const double r = b[offset + i] - residual[offset + i];
                residual[offset + i] = r;
                rr += r * r;
                bb += b[offset + i] * b[offset + i];
            }
            // A zero right-hand side is left out to avoid dividing by zero; the largest ratio over
            // the columns decides for all of them together.
            if (bb > 0.0) worst = std::max(worst, std::sqrt(rr / bb));
        }
        if (automatic && worst <= 1e-12) break;
        if (detail::reportProgress("solution", 50)) return kErrorStopped;
        error = h.solver->solve(residual.data(), nrhs);
        if (error != kErrorNone) return error;
        for (std::size_t i = 0; i < total; ++i) x[i] += residual[i];
    }
    // Counts corrections applied, so a first solution that already meets 1e-12 in automatic mode
    // reports 0. The early returns above leave the entry alone.
    iparm[6] = steps;
    if (detail::reportProgress("solution", 100)) return kErrorStopped;
    return kErrorNone;
}

// Runs the stages a phase asks for in the fixed order analysis, factorization, solution, and
// returns at the first error. Results stay in the handle at pt[0], so a later call can start at a
// later stage.
int run(void* pt[64], int mtype, int phase, int n, const double* a, const int* ia, const int* ja, int nrhs,
        int* iparm, double* b, double* x) {
    auto* h = static_cast<Handle*>(pt[0]);
    // Handled ahead of the argument checks, so release works whatever iparm and mtype hold.
    // Clearing pt lets a later analysis start with a new handle.
    if (phase == -1) {
        delete h;
        std::fill(pt, pt + 64, nullptr);
        return kErrorNone;
    }
    if (phase == 0) {
        if (h != nullptr && h->solver) h->solver->releaseFactor();
        return kErrorNone;
    }
    // Phase 13 sets all three flags, 23 the last two and 33 only the solution; a number such as 31
    // sets none and is refused.
    const bool analysis = phase == 11 || phase == 12 || phase == 13;
    const bool factorization = analysis ? phase != 11 : (phase == 22 || phase == 23);
    const bool solution = phase == 13 || phase == 23 || phase == 33;
    if (!analysis && !factorization && !solution) return kErrorInput;
    if (mtype != 2 && mtype != -2) return kErrorInput;
    // Must come before the checks below, which would otherwise judge entries that the defaults
    // replace.
    if (iparm[0] == 0) setDefaults(mtype, iparm);
    if (iparm[4] != 0 || iparm[27] != 0 || iparm[35] != 0 || iparm[59] != 0) return kErrorInput;
    if (iparm[34] != 0 && iparm[34] != 1) return kErrorInput;
    // The solver was picked from mtype when the handle was created, so changing the type takes a
    // phase -1 first.
    if (h != nullptr && h->mtype != mtype) return kErrorInput;
    if (solution && (nrhs < 1 || b == nullptr || x == nullptr)) return kErrorInput;
    iparm[29] = -1;

    if (analysis) {
        if (h == nullptr) {
            h = new Handle();
            // From here the caller's pt owns the handle, also when a step below fails; only phase
            // -1 deletes it.
            pt[0] = h;
            h->mtype = mtype;
            h->solver.reset(mtype == 2 ? detail::newCholeskySolver() : detail::newLdltSolver());
        }
        if (detail::reportProgress("analysis", 0)) return kErrorStopped;
        const int base = iparm[34] == 1 ? 0 : 1;
        int error = detail::readUpperPattern(n, ia, ja, base, h->pattern);
        if (error != kErrorNone) return error;
        error = h->solver->analyse(h->pattern, iparm[1], iparm);
        if (error != kErrorNone) return error;
        if (detail::reportProgress("analysis", 100)) return kErrorStopped;
    }
    if (h == nullptr || !h->solver->analysed() || n != h->pattern.n) return kErrorInput;
    if (factorization) {
        if (a == nullptr || !finite(a, h->pattern.nnz())) return kErrorInput;
        h->values = nullptr;
        if (detail::reportProgress("factorization", 0)) return kErrorStopped;
        const int error = h->solver->factorize(a, pivotExponent(mtype, iparm), iparm);
        if (error != kErrorNone) return error;
        h->values = a;
        if (detail::reportProgress("factorization", 100)) return kErrorStopped;
    }
    if (solution) {
        // Phase 33 needs the matrix values too, because refinement multiplies by a and not by the
        // factor.
        if (!h->solver->factorized() || a == nullptr) return kErrorInput;
        const int error = solveRefined(*h, a, nrhs, b, x, iparm);
        if (error != kErrorNone) return error;
        // iparm[5] = 1: x was scratch, the solution goes over b.
        if (iparm[5] == 1) std::copy_n(x, static_cast<std::size_t>(n) * static_cast<std::size_t>(nrhs), b);
    }
    return kErrorNone;
}

}  // namespace

// Solves in place with the existing factor, without refinement, iparm or a finiteness check on b.
// Exceptions become error codes here because this call does not pass through pardiso.
int pardisoSolveWithFactors(void* pt[64], int nrhs, double* b) {
    if (pt == nullptr || b == nullptr || nrhs < 1) return kErrorInput;
    auto* h = static_cast<Handle*>(pt[0]);
    if (h == nullptr || !h->solver || !h->solver->factorized()) return kErrorInput;
    try {
        return h->solver->solve(b, nrhs);
    } catch (const std::bad_alloc&) {
        return kErrorMemory;
    } catch (const detail::StopRequested&) {
        return kErrorStopped;
    } catch (...) {
        return kErrorInternal;
    }
}

int pardisoPivotRatio(void* const pt[64], double* ratio, int* equation) {
    if (pt == nullptr || ratio == nullptr || equation == nullptr) return kErrorInput;
    const auto* h = static_cast<const Handle*>(pt[0]);
    if (h == nullptr || !h->solver || h->mtype != 2) return kErrorInput;
    return h->solver->pivotRatio(*ratio, *equation) ? kErrorNone : kErrorInput;
}

void pardiso(void* pt[64], const int* maxfct, const int* mnum, const int* mtype, const int* phase, const int* n,
             const double* a, const int* ia, const int* ja, int* /*perm*/, const int* nrhs, int* iparm,
             const int* /*msglvl*/, double* b, double* x, int* error) {
    if (error == nullptr) return;
    // One handle holds one matrix, hence maxfct and mnum must be 1. nrhs may be null: it then
    // counts as 0, which only phases with a solution refuse.
    if (pt == nullptr || maxfct == nullptr || mnum == nullptr || mtype == nullptr || phase == nullptr ||
        n == nullptr || iparm == nullptr || *maxfct != 1 || *mnum != 1) {
        *error = kErrorInput;
        return;
    }
    try {
        *error = run(pt, *mtype, *phase, *n, a, ia, ja, nrhs == nullptr ? 0 : *nrhs, iparm, b, x);
    } catch (const detail::BlasWorkspaceShortage& shortage) {
        // The need stated (iparm[16], KB): the factor's and the BLAS work
        // buffer that could not be had.
        iparm[16] = static_cast<int>(std::min(std::max(iparm[16], 0) + shortage.bytes / 1024.0, double{INT_MAX}));
        *error = kErrorMemory;
    } catch (const std::bad_alloc&) {
        *error = kErrorMemory;
    } catch (const detail::StopRequested&) {
        *error = kErrorStopped;
    } catch (...) {
        *error = kErrorInternal;
    }
}

}  // namespace mathlib
