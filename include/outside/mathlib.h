// Math library layer: the sparse linear algebra the finite element solver calls.
//
//   - pardiso:            sparse direct solution of symmetric systems, positive
//                         definite (mtype 2) or indefinite with inertia (mtype -2);
//   - feastinit /
//     dfeast_scsrgv:      the generalised symmetric eigenproblem K x = lambda B x
//                         restricted to an interval [emin, emax];
//   - sparse_d_create_csr / sparse_d_mv / sparse_destroy:
//                         handles over CSR arrays and the symmetric product over
//                         the stored upper triangle;
//   - amgConjugateGradient: iterative solution of solid elasticity systems
//                         (algebraic multigrid preconditioned conjugate gradient);
//   - vdAdd / vdSub:      element-wise vector sum and difference;
//   - ProgressScope:      the progress hook with its stop answer, reaching the
//                         caller's own context.
//
// The call shapes (argument lists, control arrays, error numbers) follow the
// conventions the solver code is written against; everything is in namespace
// mathlib. Underneath: supernodal Cholesky over CHOLMOD's analysis (METIS
// ordering) for positive definite systems; for indefinite systems and inertia
// counts a supernodal LDL^T over the same analysis (1x1 and 2x2 pivots,
// interchanges inside supernodes), and MUMPS (sequential, pivoting across the
// elimination tree) where those interchanges let the Schur complements grow;
// and a thick-restart Lanczos iteration in shift-invert form for the
// eigenproblem.
//
// Indices of the control arrays below are zero-based C indices.
//
// Thread safety: every handle (pt, SparseMatrix) belongs to one thread at a
// time; different handles may be used on different threads at once. The
// progress hook is per calling thread (see ProgressScope).
#pragma once

#include <cstddef>

#include "outside/blas_workspace.h"

namespace mathlib {

// ---------------------------------------------------------------------------
// Progress hook
// ---------------------------------------------------------------------------
//
// Hook signature: `context` is the pointer given to the ProgressScope that is
// active on the calling thread; `thread` points to the reporting thread's
// number (always 0: the layer calls the hook from the calling thread only);
// `step` points to the progress within the current stage, a percentage 0..100
// that starts again from a lower value when a new stage begins; `stage` is a
// short stage name (not NUL-terminated within stageLength; one of
// "analysis", "factorization", "solution", "inertia", "eigensolver") and
// stageLength its length.
//
// Return 0 to go on; any other value asks the running call to stop. The call
// then ends at its next check with error kErrorStopped (pardiso) or info
// kFeastStopped (dfeast_scsrgv); its outputs are not valid. A pause is the
// hook blocking until the run resumes (or returning non-zero if it is
// stopped meanwhile): nothing in the layer holds a lock while the hook runs.
//
// When the hook is called:
//   - pardiso: before and after each phase step (analysis, factorization,
//     solution, each iterative refinement step). CHOLMOD and MUMPS have no
//     callback of their own, so one factorization runs to its end before a
//     stop is seen; the bench reports that latency.
//   - dfeast_scsrgv: around every inertia count and factorization, and at
//     every application of the shift-inverted operator inside the Lanczos
//     iteration (many times per restart).
//
// How the solver uses it: on the analysis thread, around each library call,
//
//     {
//         mathlib::ProgressScope scope(&solverProgressHook, this);
//         mathlib::pardiso(pt, ..., &error);
//     }
//
// where solverProgressHook(void* context, ...) casts context back to its own
// solver object, honours pause (blocking) and stop (returning -1) and updates
// that object's progress. Several solver objects analysing on different
// threads each reach only their own context; the scope ends before the call
// returns to the solver, so a deleted solver is never reached. Without an
// active scope the layer runs without progress and cannot be stopped.
using ProgressHook = int (*)(void* context, int* thread, int* step, char* stage, int stageLength);

// Installs hook and context for the calling thread for the lifetime of the
// object (RAII). Scopes nest: the innermost one is active and the previous
// one is restored when it ends. A null hook installs "no hook" (the always
// continue routine), for example around calls that must not be stopped.
class ProgressScope {
public:
    ProgressScope(ProgressHook hook, void* context) noexcept;
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    ProgressHook previousHook_;
    void* previousContext_;
};

// ---------------------------------------------------------------------------
// Sparse direct solver
// ---------------------------------------------------------------------------
//
// pt:      64 handle words, all zero before the first call; the layer keeps its
//          state behind pt[0]. Phase -1 releases it and zeroes the words.
// maxfct, mnum: must be 1.
// mtype:   2 real symmetric positive definite (CHOLMOD supernodal Cholesky);
//          -2 real symmetric indefinite (MUMPS LDL^T), with inertia.
//          A handle keeps the mtype of its first analysis.
// phase:   11 analysis; 12 analysis + factorization; 13 analysis +
//          factorization + solution; 22 factorization (after an analysis of
//          the same pattern); 23 factorization + solution; 33 solution with
//          iterative refinement (after a factorization); 0 release the
//          factorization, keep the analysis; -1 release everything (also
//          valid on a handle that was never used).
// n, a, ia, ja: the upper triangle (diagonal included) of the symmetric
//          matrix in compressed sparse rows: row i holds the columns
//          ja[ia[i] .. ia[i+1]-1] >= i and their values a[...]. Indices are
//          one-based (iparm[34] = 0) or zero-based (iparm[34] = 1).
//          Factorization and solution use the pattern of the last analysis,
//          with the values passed to that call; the values must stay
//          unchanged until the last solution that uses them (the iterative
//          refinement multiplies with them).
// perm:    not used (user orderings are not supported, iparm[4] must be 0).
// nrhs:    number of right-hand sides; b holds them one after another
//          (vector k at b[k*n]).
// iparm:   64 control and output entries. Read:
//            [0]  0: fill the defaults into iparm; 1: the given values hold.
//            [1]  fill-in ordering: 0 approximate minimum degree, 2 or 3 METIS
//                 nested dissection (the default).
//            [4]  must be 0.
//            [5]  0: solution written to x, b unchanged; 1: solution written
//                 over b (x is scratch of n*nrhs values).
//            [7]  iterative refinement steps at most; 0: automatic (up to 2
//                 steps while the relative residual is above 1e-12).
//            [9]  pivot threshold exponent e, eps = 10^-e (0 means 13 for
//                 mtype 2 and 8 for mtype -2). mtype 2: a Cholesky pivot
//                 d_k = L_kk^2 below eps times the matrix's own diagonal
//                 entry A_kk (or a non-positive pivot) makes the
//                 factorization fail with kErrorZeroPivot: a mechanism gives
//                 such a pivot, so it is reported instead of enormous
//                 displacements. mtype -2: not used (threshold pivoting keeps
//                 the inertia exact).
//            [34] 0: one-based CSR; 1: zero-based.
//          Accepted and not used: [3], [10], [12], [20] (MUMPS always pivots
//          with 1x1 and 2x2 blocks), [23], [24]. Must be 0: [27], [35], [59].
//          Written: [6] refinement steps performed; [13] perturbed pivots
//          (always 0); [14] peak memory of the analysis in KB; [15]
//          permanent memory in KB; [16] memory of factorization and solution
//          in KB; [17] non-zeros of the factor; [18] floating-point
//          operations of the factorization in millions; [19] 0; [21] number
//          of positive and [22] number of negative eigenvalues of the matrix
//          (its inertia, exact by Sylvester's law; for mtype 2, n and 0);
//          [29] the (zero-based) equation of a failing pivot, else -1.
// msglvl:  not used (nothing is printed; the statistics are in iparm).
// b, x:    right-hand sides and solution (see iparm[5]); null when no
//          solution phase is requested.
// error:   0 on success, else one of the numbers below.
void pardiso(void* pt[64], const int* maxfct, const int* mnum, const int* mtype, const int* phase,
             const int* n, const double* a, const int* ia, const int* ja, int* perm, const int* nrhs,
             int* iparm, const int* msglvl, double* b, double* x, int* error);

// Solution with the factors the handle holds, without iterative refinement:
// b (nrhs vectors, one after another) is overwritten by the factors' answer.
// For work that needs many cheap solutions and no accuracy beyond the
// factors' (a condition estimate). Returns kErrorNone, or kErrorInput when
// the handle holds no factorization or the arguments are not valid.
int pardisoSolveWithFactors(void* pt[64], int nrhs, double* b);

// After a successful factorization with mtype 2 on the handle pt: the
// largest ratio A_kk / d_k of a diagonal entry of the matrix to its pivot
// d_k = L_kk^2 (what is left of A_kk once the equations eliminated before k
// have taken their share), and the zero-based equation k where it occurs. A
// ratio near 10^e says that about e digits cancel in that pivot; the
// factorization fails at 10^iparm[9] (kErrorZeroPivot). Returns kErrorNone,
// or kErrorInput when the handle holds no such factorization.
int pardisoPivotRatio(void* const pt[64], double* ratio, int* equation);

// Error numbers of pardiso.
enum PardisoError : int {
    kErrorNone = 0,
    kErrorInput = -1,          // input inconsistent (arguments, pattern, phase order)
    kErrorMemory = -2,         // not enough memory (allocation failed, or the
                               // factor would not fit in the available memory)
    kErrorOrdering = -3,       // fill-in ordering failed
    kErrorZeroPivot = -4,      // zero, negative (mtype 2) or tiny pivot: singular
    kErrorInternal = -5,       // unclassified internal error
    kErrorDiagonal = -7,       // a zero diagonal entry in a diagonal matrix
    kErrorOverflow = -8,       // an integer count overflows
    kErrorMemoryOoc = -9,      // reserved (no out-of-core mode; never returned)
    kErrorStopped = -20,       // stopped by the progress hook
};

// ---------------------------------------------------------------------------
// Interval eigensolver
// ---------------------------------------------------------------------------
//
// feastinit fills the 128 parameters with defaults:
//   fpm[0] = 0   no printing (printing is not supported);
//   fpm[1] = 8   contour points (accepted, not used: the solver is Lanczos);
//   fpm[2] = 12  stopping criterion exponent: tolerance 10^-fpm[2] on the
//                relative residual of each Ritz pair; values below 10 are
//                treated as 10, so results are always accurate to about 1e-10;
//   fpm[3] = 20  refinement loops: the Lanczos iteration restarts at most
//                25 * fpm[3] times per shift;
//   fpm[4] = 0   1: the first column of x is the starting vector (a previous
//                solution as initial subspace);
//   fpm[26] = 0  matrix checks (always done);
//   fpm[63] = 0  1: the inner sparse solver's settings in fpm[64 + k] (read
//                for the ordering fpm[65] only);
//   fpm[120] = 0 1: the caller already knows the inertia of K - emax B (from
//                its own counts with the same K, B and emax): fpm[121] is its
//                number of negative eigenvalues, and no factorization is made
//                at emax. A wrong value gives wrong results; reset it to 0
//                before a call with other matrices or another emax;
//   fpm[122] = 0 1: B is positive semidefinite (a mass matrix). With fpm[120]
//                set and the last estimateLowestEigenvalues of the calling
//                thread made for the same arrays and values, at a shift
//                inside [emin, emax], holding exactly the fpm[121]
//                eigenpairs of the interval, those pairs are returned
//                without another factorization or iteration;
//   fpm[124] = 0 1: K - emin B is positive definite (the caller factorized
//                it: the stiffness of a buckling analysis from emin = 0). With
//                fpm[120] set, fpm[121] is then the interval's own count, and
//                the last estimate's pairs are taken as with fpm[122];
//   fpm[123] = 0 1: K is ill-conditioned (its condition times the rounding
//                of double precision past 5e-5): the products with
//                K - tau B and the residuals of the refined solutions with
//                its factor are summed in extended precision;
//   every other entry 0.
void feastinit(int fpm[128]);

// All eigenpairs of K x = lambda B x with lambda in [emin, emax].
//   uplo: "U": the upper triangles are given (any other value gives info
//         202); n the size.
//   a, ia, ja: K, b, ib, jb: B, each the upper triangle in one-based CSR
//         (the two patterns may differ or be the same arrays).
//   The pencil must be definite: either K is positive definite (B may be
//   indefinite, as -K_G in buckling; B may be singular, as a mass matrix with
//   massless equations) or K - tau B is positive definite for some tau <= emin
//   (B positive definite on the null space of K, as a free-free structure with
//   its mass matrix).
//   epsout: output, the largest relative residual; loop: output, the number
//   of Lanczos restarts.
//   m0: the subspace size, 1 <= m0 <= n; e (m0 values), x (n*m0 values,
//   column k at x[k*n]) and res (m0 values) receive the eigenpairs.
//   m: output, the number of eigenvalues in [emin, emax] (exactly, from the
//   inertia of K - sigma B at the ends); e[0..m-1] ascending, x B-normalised
//   (|x_k^T B x_k| = 1; the sign is that of lambda_k when K is positive
//   definite), res[k] = ||K x_k - lambda_k B x_k|| / max(||K x_k||, |lambda_k| ||B x_k||).
//   info:
//      0  success;
//      1  no eigenvalue in [emin, emax] (m = 0);
//      2  no convergence (the Lanczos iteration did not find every eigenvalue
//         the inertia counts say is there); e, x hold what was found, m the
//         number found;
//      3  more than m0 eigenvalues in [emin, emax]: m = their number, e and x
//         not written; call again with m0 >= m;
//     -1  not enough memory;
//     -2  the inner sparse solver failed (singular K - sigma B at a shift
//         that could not be moved, or another failure);
//     -4  the pencil is not definite (no positive definite K - tau B found);
//    200  emin > emax or not finite;  201  m0 < 1 or m0 > n;
//    202  n < 1 or uplo not "U";  203  a CSR array inconsistent;
//    kFeastStopped  stopped by the progress hook.
void dfeast_scsrgv(const char* uplo, const int* n, const double* a, const int* ia, const int* ja,
                   const double* b, const int* ib, const int* jb, int* fpm, double* epsout, int* loop,
                   const double* emin, const double* emax, int* m0, double* e, double* x, int* m,
                   double* res, int* info);

inline constexpr int kFeastStopped = -20;

// The `count` lowest eigenvalues of K x = lambda B x above `shift`, for
// choosing the ends of an interval (a range search): one Cholesky
// factorization of K - shift B and a thick-restart Lanczos run. The values are
// converged (relative residual 1e-8 in the iteration, eigenvalues exact to
// about its square) unless the iteration ran out of restarts; then they are
// estimates from above. The eigenpairs are kept for
// the next dfeast_scsrgv on this thread (see fpm[122]). K and B share the
// one-based upper CSR pattern (ia, ja). K - shift B must be positive
// definite; `extended` as fpm[123] of dfeast_scsrgv. Returns 0 with
// estimates[0 .. count-1] ascending; -4 when
// K - shift B is not positive definite; 2 when fewer than count values came
// out; 202 for bad arguments; -1 not enough memory; -2 another failure of the
// direct solver.
// `watch` (optional) follows the run: see EstimateWatch.
struct EstimateWatch {
    // After each block of the Lanczos run once it has a Ritz value for each
    // of the `count` wanted eigenvalues: their current estimates, ascending
    // (Ritz values, which fall towards the eigenvalues as the run goes on),
    // and the blocks solved so far. Called on the estimating thread, between
    // the run's solutions; what it does there delays the run.
    void (*blockDone)(void* context, const double* estimates, int count, int blocks) = nullptr;
    void* context = nullptr;
    // The Lanczos basis holds at least this many vectors (at most n - 1):
    // a spectrum whose wanted eigenvalues lie in a dense cluster converges
    // in far fewer restarts with a larger one.
    int leastBasis = 0;
};
int estimateLowestEigenvalues(int n, const double* a, const double* b, const int* ia, const int* ja, double shift,
                              int count, double* estimates, bool extended = false,
                              const EstimateWatch* watch = nullptr);

// ---------------------------------------------------------------------------
// Sparse matrix handles
// ---------------------------------------------------------------------------
enum SparseStatus : int {
    kSparseSuccess = 0,
    kSparseNotInitialized = 1,
    kSparseAllocFailed = 2,
    kSparseInvalidValue = 3,
    kSparseNotSupported = 6,
};
enum SparseIndexBase : int { kIndexBaseZero = 0, kIndexBaseOne = 1 };
enum SparseOperation : int { kOperationNonTranspose = 10, kOperationTranspose = 11 };
enum SparseMatrixType : int { kMatrixTypeGeneral = 20, kMatrixTypeSymmetric = 21 };
enum SparseFillMode : int { kFillModeLower = 40, kFillModeUpper = 41 };
enum SparseDiagType : int { kDiagNonUnit = 50, kDiagUnit = 51 };

struct MatrixDescr {
    SparseMatrixType type;
    SparseFillMode mode;
    SparseDiagType diag;
};

struct SparseMatrix;  // opaque
using SparseMatrixHandle = SparseMatrix*;

// A handle over caller-owned CSR arrays (rows x cols, row r from
// rowsStart[r] to rowsEnd[r] - 1, indices in the given base). Nothing is
// copied: the arrays must outlive the handle. The pattern is checked once here.
SparseStatus sparse_d_create_csr(SparseMatrixHandle* handle, SparseIndexBase indexing, int rows, int cols,
                                 int* rowsStart, int* rowsEnd, int* colIndx, double* values);
// Releases a handle (null is accepted).
SparseStatus sparse_destroy(SparseMatrixHandle handle);
// y = alpha * op(A) x + beta * y. With descr.type kMatrixTypeSymmetric and
// mode kFillModeUpper only the entries of the upper triangle are read and the
// matrix is taken as their symmetric mirror (entries below the diagonal are
// ignored); with kMatrixTypeGeneral every stored entry is used. beta = 0 does
// not read y.
SparseStatus sparse_d_mv(SparseOperation operation, double alpha, SparseMatrixHandle handle, MatrixDescr descr,
                         const double* x, double beta, double* y);

// ---------------------------------------------------------------------------
// Iterative solution: algebraic multigrid conjugate gradient
// ---------------------------------------------------------------------------
//
// K x = b for the stiffness of a model of solid elements (three translations
// per node, no rotations) by the conjugate gradient method preconditioned by
// one algebraic-multigrid V-cycle per step (hypre BoomerAMG, systems AMG
// coarsened by node, with the rigid-body rotations as interpolation vectors).
// Made for large solid models, where it needs a fraction of the direct
// solution's memory and time; on shells and beams it converges poorly or not
// at all, and it is not meant for them.
//
// n, a, ia, ja: the upper triangle of K as for pardiso, one-based.
// nodes:   for each equation i, the node it belongs to (any numbers; equal
//          numbers share a node), its component 0, 1, 2 (x, y, z) and the
//          node's coordinates (3 values per equation).
// nrhs, b: right-hand sides one after another; x receives the solutions.
// options: tolerance on the true relative residual ||b - K x|| / ||b|| of
//          each right-hand side, the iteration limit per right-hand side, and
//          the stagnation window: the iteration gives up when its residual
//          has not come below 0.9 times its best value for that many
//          iterations (rounding has stopped its progress; 0: never).
// statistics: iterations (all right-hand sides), the largest relative
//          residual reached, setup and iteration seconds (may be null).
//
// Returns kAmgConverged, or: kAmgNotConverged (the limit was reached or K is
// not positive definite along a search direction; x is not valid),
// kAmgStagnated (no progress over the stagnation window; x is not valid),
// kAmgStopped (the progress hook asked to stop), kAmgInput, kAmgMemory,
// kAmgUnavailable (the MPI library under hypre could not start), kAmgInternal.
// The progress hook is called with stage "analysis" (0 and 100 around the
// multigrid setup) and "solution" on every step (percent from the residual's
// decrease on a logarithmic scale, right-hand sides in turn).
//
// One solution runs at a time in the process (hypre keeps process-wide
// state); callers on other threads wait.
struct AmgNodes {
    const int* node = nullptr;
    const int* component = nullptr;
    const double* coordinates = nullptr;
};

struct AmgOptions {
    double tolerance = 1e-10;
    int maxIterations = 500;
    int stagnationWindow = 100;
};

struct AmgStatistics {
    int iterations = 0;
    double residual = 0.0;
    double setupSeconds = 0.0;
    double solveSeconds = 0.0;
};

enum AmgStatus : int {
    kAmgConverged = 0,
    kAmgInput = -1,
    kAmgMemory = -2,
    kAmgInternal = -5,
    kAmgNotConverged = -10,
    kAmgUnavailable = -11,
    kAmgStagnated = -12,
    kAmgStopped = -20,
};

int amgConjugateGradient(int n, const double* a, const int* ia, const int* ja, const AmgNodes& nodes, int nrhs,
                         const double* b, double* x, const AmgOptions& options, AmgStatistics* statistics);

// ---------------------------------------------------------------------------
// Vector operations
// ---------------------------------------------------------------------------
// y[i] = a[i] + b[i] and y[i] = a[i] - b[i] for i < n; y may alias a or b.
void vdAdd(int n, const double* a, const double* b, double* y);
void vdSub(int n, const double* a, const double* b, double* y);

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------
// Number of BLAS threads the layer uses for a factorization with the given
// operation count: 1 below 2 GFLOP, 4 below 50 GFLOP, else 8; never more
// than half the cores, and the cores are divided between the factorizations
// running at once in the process. Sixteen threads were measured to be
// pathological (86k-equation hexahedral block: 46 s against 1.4 s with 8);
// see common.cpp for the measurements. Solutions run on 1 thread (MUMPS) or
// the rule at 1/50 of the factorization's operations (CHOLMOD). The BLAS
// thread count is process-wide in OpenBLAS and is restored after each call.
int blasThreadsForFactorization(double flops);

// Cores that no process was running on, sampled at most once a second (all
// of them where the system does not tell). For sizing thread teams beside
// the layer's: on a loaded machine a team larger than this waits at every
// barrier for its members that have no core.
int idleCoreCount();

// Caps the threads of the factorizations, solutions and sparse products
// started on the calling thread for the lifetime of the object (RAII; scopes
// nest, the innermost holds): a caller that runs two of them at once on two
// threads gives each its share of the cores, and the share replaces the
// rules' division of the cores among the factorizations running at once.
// threads < 1: no cap.
class ThreadShareScope {
public:
    explicit ThreadShareScope(int threads) noexcept;
    ~ThreadShareScope();
    ThreadShareScope(const ThreadShareScope&) = delete;
    ThreadShareScope& operator=(const ThreadShareScope&) = delete;

private:
    int previous_;
};

// Bytes of memory the process can still take: the least of the machine's
// available memory, what its control group leaves and what its address-space
// limit leaves. The factorizations refuse (kErrorMemory) a factor that would
// not fit in 90 % of it.
double availableMemory();

// BlasCallerScope (outside/blas_workspace.h): a BLAS work buffer for the
// calling thread's own BLAS and LAPACK calls, made directly, not through
// this layer.

// Forces the BLAS thread count of every later factorization, and the thread
// count of the eigensolver's sparse products (0 restores the rules).
// Process-wide; meant for measuring the rules, not for the solver.
void setBlasThreadsOverride(int threads);

}  // namespace mathlib
