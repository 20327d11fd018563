// Iterative solution of elasticity systems of solid elements: the conjugate
// gradient method preconditioned by one V-cycle of hypre's BoomerAMG per step.
//
// The packaged hypre is built on MPI; it runs here as one MPI process,
// started once in the process the first time it is needed. hypre keeps
// process-wide state, so one solution runs at a time (callers on other
// threads wait for it).
//
// Systems AMG for elasticity: the unknowns are regrouped by node, three per
// node (x, y, z; a component a node does not have, because it is held, is an
// identity row with zero load), coarsened by node (the nodal strength matrix
// is the Frobenius norm of each 3 x 3 block), HMIS coarsening, extended+i
// interpolation truncated to 4 entries, aggressive coarsening on the first
// level, l1-scaled symmetric Gauss-Seidel smoothing, and the three rigid-body
// rotations as interpolation vectors (the translations are the constants the
// nodal interpolation keeps). On hexahedral blocks of 86k to 390k equations
// the iteration count stays between 20 and 32 for a relative residual of
// 1e-8 (bench/amg_bench), at an eighth of the direct solution's memory; on a
// shell plate it does not converge, so the caller keeps shells, beams and any
// rotational unknown on the direct road.
//
// The conjugate gradient iteration is our own loop around hypre's
// matrix-vector product and V-cycle: the progress hook is called on every
// step (and may stop it), and convergence is judged on the true residual
// b - A x, computed again when the updated one reaches the tolerance.
#include "internal.h"

#include <HYPRE.h>
#include <HYPRE_parcsr_ls.h>
#include <HYPRE_utilities.h>
#include <_hypre_parcsr_mv.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

namespace mathlib {

namespace {

using Clock = std::chrono::steady_clock;

// hypre's process-wide state: one solution at a time.
std::mutex& amgMutex() {
    static std::mutex m;
    return m;
}

// The leak checker of a sanitizer build, when there is one: MPI keeps for
// the life of the process what it allocates as it starts (and never frees
// some of it, also when finalized), which is not ours to report.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// Starts the one-process MPI under hypre once. The sequential MUMPS in the
// same process brings stub definitions of MPI_Init and a few other MPI
// functions; which definition a plain call reaches depends on the order the
// libraries were loaded in. The MPI library's own functions are therefore
// taken from its handle (hypre depends on it, so it is loaded): MPI really
// starts whatever the order, and the stubs that may still be reached from
// hypre (the rank of the single process, the clock) give the same answers.
bool startMpi() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        void* library = dlopen("libmpi.so.40", RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) library = dlopen("libmpi.so.40", RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr) return;
        auto initialized = reinterpret_cast<int (*)(int*)>(dlsym(library, "MPI_Initialized"));
        auto initThread = reinterpret_cast<int (*)(int*, char***, int, int*)>(dlsym(library, "MPI_Init_thread"));
        if (initialized == nullptr || initThread == nullptr) return;
        int done = 0;
        initialized(&done);
        // One process that talks to no other: no helper daemon (a singleton
        // MPI otherwise starts one beside the program), no transport but to
        // itself, and no signal handlers of MPI's own (it would otherwise take
        // SIGABRT, SIGBUS, SIGFPE and SIGSEGV from the program's own
        // handling). Settings the user gave in the environment stand.
        // Nor does its hardware probe look for graphics cards: hwloc's GL
        // component opens every X display it finds (":0" to ":N"), and when
        // one of them goes away (a window test's virtual display ending)
        // Xlib ends the whole program.
        if (!done) {
            setenv("OMPI_MCA_ess_singleton_isolated", "1", 0);
            setenv("OMPI_MCA_btl", "self", 0);
            setenv("OMPI_MCA_opal_signal", "", 0);
            setenv("HWLOC_COMPONENTS", "-gl", 0);
        }
        int provided = 0;
        // Serialized: calls come from any thread, one at a time (the mutex).
        if (__lsan_disable != nullptr) __lsan_disable();
        const bool mpi = done || initThread(nullptr, nullptr, MPI_THREAD_SERIALIZED, &provided) == MPI_SUCCESS;
        const bool hypre = mpi && HYPRE_Init() == 0;
        if (__lsan_enable != nullptr) __lsan_enable();
        if (!hypre) return;
        started = true;
    });
    return started;
}

double* data(HYPRE_ParVector v) {
    return hypre_VectorData(hypre_ParVectorLocalVector(reinterpret_cast<hypre_ParVector*>(v)));
}

double dot(const double* a, const double* b, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// The hypre objects of one solution, destroyed in any case.
struct Objects {
    HYPRE_IJMatrix matrix = nullptr;
    std::vector<HYPRE_IJVector> vectors;
    HYPRE_Solver amg = nullptr;
    ~Objects() {
        if (amg != nullptr) HYPRE_BoomerAMGDestroy(amg);
        for (HYPRE_IJVector v : vectors) HYPRE_IJVectorDestroy(v);
        if (matrix != nullptr) HYPRE_IJMatrixDestroy(matrix);
        HYPRE_ClearAllErrors();
    }
    HYPRE_ParVector vector(int size, const double* values) {
        HYPRE_IJVector v = nullptr;
        HYPRE_IJVectorCreate(MPI_COMM_WORLD, 0, size - 1, &v);
        vectors.push_back(v);
        HYPRE_IJVectorSetObjectType(v, HYPRE_PARCSR);
        HYPRE_IJVectorInitialize(v);
        HYPRE_IJVectorAssemble(v);
        HYPRE_ParVector par = nullptr;
        HYPRE_IJVectorGetObject(v, reinterpret_cast<void**>(&par));
        double* d = data(par);
        if (values != nullptr) std::copy(values, values + size, d);
        else std::fill(d, d + size, 0.0);
        return par;
    }
};

}  // namespace

int amgConjugateGradient(int n, const double* a, const int* ia, const int* ja, const AmgNodes& nodes, int nrhs,
                         const double* b, double* x, const AmgOptions& options, AmgStatistics* statistics) {
    AmgStatistics stats;
    if (statistics != nullptr) *statistics = stats;
    if (n <= 0 || a == nullptr || ia == nullptr || ja == nullptr || nodes.node == nullptr ||
        nodes.component == nullptr || nodes.coordinates == nullptr || nrhs < 0 || (nrhs > 0 && (b == nullptr || x == nullptr)) ||
        !(options.tolerance > 0.0) || options.maxIterations < 1)
        return kAmgInput;
    detail::UpperPattern pattern;
    if (detail::readUpperPattern(n, ia, ja, 1, pattern) != kErrorNone) return kAmgInput;

    std::unique_lock<std::mutex> lock(amgMutex());
    if (!startMpi()) return kAmgUnavailable;
    if (detail::reportProgress("analysis", 0)) return kAmgStopped;
    const auto setupStart = Clock::now();

    try {
        // ---- the system by node: position[i] = 3 * block + component --------
        std::vector<int> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int p, int q) { return nodes.node[p] < nodes.node[q]; });
        std::vector<int> position(static_cast<std::size_t>(n));
        int blocks = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const int i = order[k];
            if (k > 0 && nodes.node[i] != nodes.node[order[k - 1]]) ++blocks;
            const int c = nodes.component[i];
            if (c < 0 || c > 2) return kAmgInput;
            position[static_cast<std::size_t>(i)] = 3 * blocks + c;
        }
        ++blocks;
        const int size = 3 * blocks;
        std::vector<int> equationAt(static_cast<std::size_t>(size), -1);
        for (int i = 0; i < n; ++i) {
            int& at = equationAt[static_cast<std::size_t>(position[static_cast<std::size_t>(i)])];
            if (at >= 0) return kAmgInput;  // two equations for one component of a node
            at = i;
        }
        const std::int64_t stored = pattern.nnz();
        // The full matrix (both triangles) three times over at most (copy,
        // hypre's matrix, the coarse grids and the interpolation) and a few
        // vectors.
        const double needed = 3.0 * (2.0 * static_cast<double>(stored)) * (sizeof(double) + sizeof(int)) +
                              12.0 * size * sizeof(double);
        const double available = detail::availableMemoryBytes();
        if (available > 0.0 && needed > available) return kAmgMemory;

        // Full rows in the new numbering; a held component is an identity row
        // scaled to the mean diagonal so that it does not disturb the coarsening.
        std::vector<double> diagonal;
        detail::extractDiagonal(pattern, a, diagonal);
        double meanDiagonal = 0.0;
        for (double d : diagonal) meanDiagonal += std::fabs(d);
        meanDiagonal = meanDiagonal > 0.0 ? meanDiagonal / n : 1.0;
        std::vector<int> count(static_cast<std::size_t>(size), 0);
        for (int i = 0; i < n; ++i)
            for (std::int64_t p = pattern.start[static_cast<std::size_t>(i)]; p < pattern.start[static_cast<std::size_t>(i) + 1]; ++p) {
                const int j = static_cast<int>(pattern.index[static_cast<std::size_t>(p)]);
                ++count[static_cast<std::size_t>(position[static_cast<std::size_t>(i)])];
                if (j != i) ++count[static_cast<std::size_t>(position[static_cast<std::size_t>(j)])];
            }
        for (int r = 0; r < size; ++r)
            if (equationAt[static_cast<std::size_t>(r)] < 0) count[static_cast<std::size_t>(r)] = 1;
        std::vector<std::int64_t> start(static_cast<std::size_t>(size) + 1, 0);
        for (int r = 0; r < size; ++r) start[static_cast<std::size_t>(r) + 1] = start[static_cast<std::size_t>(r)] + count[static_cast<std::size_t>(r)];
        std::vector<int> columns(static_cast<std::size_t>(start.back()));
        std::vector<double> values(static_cast<std::size_t>(start.back()));
        std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
        for (int i = 0; i < n; ++i) {
            const int pi = position[static_cast<std::size_t>(i)];
            for (std::int64_t p = pattern.start[static_cast<std::size_t>(i)]; p < pattern.start[static_cast<std::size_t>(i) + 1]; ++p) {
                const int j = static_cast<int>(pattern.index[static_cast<std::size_t>(p)]);
                const int pj = position[static_cast<std::size_t>(j)];
                const double v = a[p];
                columns[static_cast<std::size_t>(fill[static_cast<std::size_t>(pi)])] = pj;
                values[static_cast<std::size_t>(fill[static_cast<std::size_t>(pi)]++)] = v;
                if (j != i) {
                    columns[static_cast<std::size_t>(fill[static_cast<std::size_t>(pj)])] = pi;
                    values[static_cast<std::size_t>(fill[static_cast<std::size_t>(pj)]++)] = v;
                }
            }
        }
        for (int r = 0; r < size; ++r)
            if (equationAt[static_cast<std::size_t>(r)] < 0) {
                columns[static_cast<std::size_t>(start[static_cast<std::size_t>(r)])] = r;
                values[static_cast<std::size_t>(start[static_cast<std::size_t>(r)])] = meanDiagonal;
            }
        std::vector<int> rows(static_cast<std::size_t>(size));
        std::iota(rows.begin(), rows.end(), 0);

        Objects o;
        HYPRE_IJMatrixCreate(MPI_COMM_WORLD, 0, size - 1, 0, size - 1, &o.matrix);
        HYPRE_IJMatrixSetObjectType(o.matrix, HYPRE_PARCSR);
        HYPRE_IJMatrixSetRowSizes(o.matrix, count.data());
        HYPRE_IJMatrixInitialize(o.matrix);
        HYPRE_IJMatrixSetValues(o.matrix, size, count.data(), rows.data(), columns.data(), values.data());
        HYPRE_IJMatrixAssemble(o.matrix);
        if (HYPRE_GetError() != 0) return kAmgInternal;
        std::vector<int>().swap(columns);
        std::vector<double>().swap(values);
        HYPRE_ParCSRMatrix matrix = nullptr;
        HYPRE_IJMatrixGetObject(o.matrix, reinterpret_cast<void**>(&matrix));

        // Rigid-body rotations about the centroid of the nodes.
        double centre[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < n; ++i)
            for (int d = 0; d < 3; ++d) centre[d] += nodes.coordinates[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(d)];
        for (double& c : centre) c /= n;
        std::vector<double> blockCoordinates(3 * static_cast<std::size_t>(blocks), 0.0);
        for (int i = 0; i < n; ++i)
            for (int d = 0; d < 3; ++d)
                blockCoordinates[static_cast<std::size_t>(position[static_cast<std::size_t>(i)] / 3 * 3 + d)] =
                    nodes.coordinates[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(d)] - centre[d];
        HYPRE_ParVector rotations[3];
        std::vector<double> rotation(static_cast<std::size_t>(size));
        for (int axis = 0; axis < 3; ++axis) {
            const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
            std::fill(rotation.begin(), rotation.end(), 0.0);
            for (int blk = 0; blk < blocks; ++blk) {
                const double* c = &blockCoordinates[3 * static_cast<std::size_t>(blk)];
                rotation[3 * static_cast<std::size_t>(blk) + static_cast<std::size_t>(a1)] = -c[a2];
                rotation[3 * static_cast<std::size_t>(blk) + static_cast<std::size_t>(a2)] = c[a1];
            }
            rotations[axis] = o.vector(size, rotation.data());
        }

        HYPRE_ParVector rhs = o.vector(size, nullptr), sol = o.vector(size, nullptr), r = o.vector(size, nullptr),
                        z = o.vector(size, nullptr), p = o.vector(size, nullptr), q = o.vector(size, nullptr);
        HYPRE_BoomerAMGCreate(&o.amg);
        HYPRE_BoomerAMGSetPrintLevel(o.amg, 0);
        HYPRE_BoomerAMGSetCoarsenType(o.amg, 10);  // HMIS
        HYPRE_BoomerAMGSetInterpType(o.amg, 6);    // extended+i
        HYPRE_BoomerAMGSetPMaxElmts(o.amg, 4);
        HYPRE_BoomerAMGSetAggNumLevels(o.amg, 1);
        HYPRE_BoomerAMGSetStrongThreshold(o.amg, 0.25);
        HYPRE_BoomerAMGSetRelaxType(o.amg, 8);     // l1-scaled symmetric Gauss-Seidel
        HYPRE_BoomerAMGSetNumSweeps(o.amg, 1);
        HYPRE_BoomerAMGSetNumFunctions(o.amg, 3);
        HYPRE_BoomerAMGSetNodal(o.amg, 4);
        HYPRE_BoomerAMGSetMaxIter(o.amg, 1);
        HYPRE_BoomerAMGSetTol(o.amg, 0.0);
        HYPRE_BoomerAMGSetInterpVectors(o.amg, 3, rotations);
        HYPRE_BoomerAMGSetInterpVecVariant(o.amg, 2);
        HYPRE_BoomerAMGSetInterpVecQMax(o.amg, 4);
        HYPRE_BoomerAMGSetup(o.amg, matrix, rhs, sol);
        if (HYPRE_GetError() != 0) return kAmgInternal;
        stats.setupSeconds = std::chrono::duration<double>(Clock::now() - setupStart).count();
        if (detail::reportProgress("analysis", 100)) return kAmgStopped;

        // ---- conjugate gradients, one right-hand side after another ---------
        const auto solveStart = Clock::now();
        const std::size_t m = static_cast<std::size_t>(size);
        double *B = data(rhs), *X = data(sol), *R = data(r), *Z = data(z), *P = data(p), *Q = data(q);
        const double logTolerance = std::log(options.tolerance);
        int status = kAmgConverged;
        for (int k = 0; k < nrhs && status == kAmgConverged; ++k) {
            const double* bk = b + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
            double* xk = x + static_cast<std::size_t>(k) * static_cast<std::size_t>(n);
            std::fill(B, B + m, 0.0);
            for (int i = 0; i < n; ++i) B[position[static_cast<std::size_t>(i)]] = bk[i];
            std::fill(X, X + m, 0.0);
            const double normB = std::sqrt(dot(B, B, m));
            if (!std::isfinite(normB)) return kAmgInput;
            if (normB == 0.0) {
                std::fill(xk, xk + n, 0.0);
                continue;
            }
            std::copy(B, B + m, R);
            auto precondition = [&] {
                std::fill(Z, Z + m, 0.0);
                HYPRE_BoomerAMGSolve(o.amg, matrix, r, z);
            };
            precondition();
            std::copy(Z, Z + m, P);
            double rz = dot(R, Z, m);
            double relative = 1.0;
            bool converged = false, stagnated = false;
            int steps = 0;
            // Stagnation: the best residual so far has not fallen by a tenth
            // within the window (the residual of conjugate gradients need
            // not fall at every step, and may rise for a while first).
            double best = 1.0;
            int bestStep = 0;
            while (!converged) {
                if (steps >= options.maxIterations) break;
                HYPRE_ParCSRMatrixMatvec(1.0, matrix, p, 0.0, q);
                const double pq = dot(P, Q, m);
                // Not positive along p: the matrix is not positive definite.
                if (!(pq > 0.0) || !std::isfinite(rz)) break;
                const double alpha = rz / pq;
                for (std::size_t i = 0; i < m; ++i) {
                    X[i] += alpha * P[i];
                    R[i] -= alpha * Q[i];
                }
                ++steps;
                relative = std::sqrt(dot(R, R, m)) / normB;
                if (!std::isfinite(relative)) break;
                if (relative <= options.tolerance) {
                    // The true residual decides; when the updated one has
                    // drifted from it, go on from the true one.
                    std::copy(B, B + m, R);
                    HYPRE_ParCSRMatrixMatvec(-1.0, matrix, sol, 1.0, r);
                    relative = std::sqrt(dot(R, R, m)) / normB;
                    if (relative <= options.tolerance) {
                        converged = true;
                        break;
                    }
                    precondition();
                    std::copy(Z, Z + m, P);
                    rz = dot(R, Z, m);
                    continue;
                }
                if (relative < 0.9 * best) {
                    best = relative;
                    bestStep = steps;
                } else if (options.stagnationWindow > 0 && steps - bestStep >= options.stagnationWindow) {
                    stagnated = true;
                    break;
                }
                const double done = std::clamp(std::log(relative) / logTolerance, 0.0, 1.0);
                if (detail::reportProgress("solution", static_cast<int>(100.0 * (k + done) / nrhs))) {
                    status = kAmgStopped;
                    break;
                }
                precondition();
                const double rzNext = dot(R, Z, m);
                const double beta = rzNext / rz;
                rz = rzNext;
                for (std::size_t i = 0; i < m; ++i) P[i] = Z[i] + beta * P[i];
            }
            stats.iterations += steps;
            stats.residual = std::max(stats.residual, relative);
            if (status != kAmgConverged) break;
            if (!converged) status = stagnated ? kAmgStagnated : kAmgNotConverged;
            for (int i = 0; i < n; ++i) xk[i] = X[position[static_cast<std::size_t>(i)]];
        }
        stats.solveSeconds = std::chrono::duration<double>(Clock::now() - solveStart).count();
        if (statistics != nullptr) *statistics = stats;
        if (status == kAmgConverged && detail::reportProgress("solution", 100)) status = kAmgStopped;
        return status;
    } catch (const std::bad_alloc&) {
        return kAmgMemory;
    }
}

}  // namespace mathlib
