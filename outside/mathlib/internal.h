// Internals shared by the parts of the math library layer.
#pragma once

#include "outside/mathlib.h"

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <cstdint>
#include <mutex>
#include <vector>

struct cholmod_factor_struct;
struct cholmod_common_struct;
struct cholmod_sparse_struct;

namespace mathlib::detail {

using Int64 = std::int64_t;

// ---- progress --------------------------------------------------------------

// Calls the hook installed on this thread (if any) with the given stage and
// step. Returns true when the hook asks to stop.
bool reportProgress(const char* stage, int step);

// Thrown inside iterative code when the hook asks to stop; caught at the
// layer's entry points and turned into the stop error.
struct StopRequested {};

// ---- symmetric pattern -----------------------------------------------------

// The upper triangle of a symmetric n x n matrix, zero-based compressed rows
// (equivalently: the lower triangle in compressed columns).
struct UpperPattern {
    int n = 0;
    std::vector<std::int64_t> start;  // n + 1
    std::vector<std::int64_t> index;  // column of each entry, >= its row

    std::int64_t nnz() const { return start.empty() ? 0 : start.back(); }
};

// Checks and copies a CSR upper triangle (row i holds columns >= i, strictly
// ascending within a row, base 0 or 1). Returns kErrorNone or kErrorInput.
int readUpperPattern(int n, const int* ia, const int* ja, int base, UpperPattern& out);

// y = A x for the symmetric matrix whose upper triangle is (pattern, values).
void symmetricProduct(const UpperPattern& pattern, const double* values, const double* x, double* y);

// Y = A X for `count` <= kMaxProductVectors vectors at once (X and Y
// column-major, leading dimension n), A symmetric in upper rows as in
// symmetricProduct. The rows are cut into `parts` (0: kProductParts for a
// large product, else 1), run on threadsForProduct threads; the sums come in
// an order that depends on the parts only, so results do not change with the
// machine's load.
constexpr int kMaxProductVectors = 8;
constexpr int kProductParts = 8;
struct ProductWork {
    std::vector<double> xt, yt;                // the vectors interleaved, row by row
    std::vector<std::vector<double>> beyond;  // per part: sums for rows past its own
};
void blockProduct(const UpperPattern& p, const double* values, const double* X, int count, double* Y,
                  ProductWork& work, int parts = 0);

// blockProduct's rows [lo, hi) for a full block: xt and yt the vectors and
// the product interleaved (kMaxProductVectors values a row), `beyond` the
// sums for rows from hi on. Each lane gets the same bits as the product of
// its vector alone.
void fullBlockRows(const UpperPattern& p, const double* values, const double* xt, double* yt, double* beyond, int lo,
                   int hi);

// Largest |value| of each row and column of the symmetric matrix (for scaled
// residuals) is not needed; the diagonal is: diag[i] = A_ii (0 when absent).
void extractDiagonal(const UpperPattern& pattern, const double* values, std::vector<double>& diag);

// ---- memory ----------------------------------------------------------------

// Bytes the process may still allocate: the kernel's MemAvailable, further
// limited by the control group's memory limit when one is set.
double availableMemoryBytes();

// ---- threads ---------------------------------------------------------------

// Cores not busy with other work now: the cores less the threads of other
// processes that are running (a few samples of the kernel's counts; all the
// cores when they cannot be read).
int idleCores();

// Dense work with a tall basis (n rows, few columns: Krylov bases and their
// blocks), cut into row parts that threads take with single-threaded BLAS.
// (OpenBLAS's own threads spin between calls, against the threads of the
// solutions that alternate with this work.) The parts depend on the sizes
// only and their sums are added in part order, so the results do not depend
// on the number of threads. Matrices column-major.
//
// C (c x b) = A' B, A n x c, B n x b.
void tallTransposedProduct(int n, int c, int b, const double* A, int lda, const double* B, int ldb, double* C,
                           int ldc);
// Z (n x b) = alpha A C + beta Z, A n x c, C c x b.
void tallProduct(int n, int c, int b, double alpha, const double* A, int lda, const double* C, int ldc, double beta,
                 double* Z, int ldz);
// Runs rows(r0, count) over row ranges covering [0, n) of about `cost`
// operations in all, on threads when that pays.
void inRowParts(int n, double cost, const std::function<void(int r0, int count)>& rows);

// The BLAS thread count forced by setBlasThreadsOverride, 0 when none is.
int forcedBlasThreads();

// Threads for a sparse product of this many matrix entries times vectors:
// one for small ones, else the idle cores up to kProductParts (or the
// forced count of setBlasThreadsOverride).
int threadsForProduct(double entries);

// Runs part(0) .. part(parts - 1) on up to `threads` threads (the caller's
// among them) and returns when all are done; the first exception of a part
// is thrown again then. Parts that call BLAS (`blas`) run on the threads
// that can have their BLAS work buffers.
void runParts(int parts, int threads, const std::function<void(int)>& part, bool blas = true);

// The calling thread's share of the cores (ThreadShareScope), 0 when it has
// none: then the rules share the cores among the factorizations running.
int threadShare();

// Number of factorizations running now in the process (any thread).
extern std::atomic<int> runningFactorizations;

class FactorizationRunning {
public:
    FactorizationRunning() { ++runningFactorizations; }
    ~FactorizationRunning() { --runningFactorizations; }
    FactorizationRunning(const FactorizationRunning&) = delete;
    FactorizationRunning& operator=(const FactorizationRunning&) = delete;
};

// ---- BLAS work space -------------------------------------------------------
//
// The system's OpenBLAS (0.3, built without thread-local buffers) gives each
// BLAS or LAPACK call of a thread a work buffer from a table it keeps for the
// life of the process: 128 MiB of address space, of which a call touches a few
// MB. A call takes a buffer no other call holds and gives it back at its end;
// when every buffer of the table is taken it maps a new one, and a mapping
// that fails (an address-space or commit limit reached) it retries for ever:
// the thread never returns. So no thread of ours may be the first to need a
// new buffer when memory runs short. BlasWorkspace makes sure, before threads
// start their numerical work, that the table holds a buffer for every thread
// of ours that may be inside BLAS at once (the callers of the live claims and
// one spare, for a call outside any): it maps those still missing itself,
// by taking them from the library while it can see that the room for them is
// there, and gives them back to the table, where the calls find them.
// (Between its look at the room and the library's mapping another thread of
// the process could take that room; it looks for twice a buffer's room.)
// With a BLAS that has no such table the claim is granted as asked.
//
// The claim itself (claimBlasCallers, releaseBlasCallers) lives in the
// shared blas_workspace library (outside/blas_workspace.h), one reckoning for
// every library of the process that calls the BLAS.

class BlasWorkspace {
public:
    // Room for up to `callers` threads calling BLAS at once; callers() is what
    // could be had (0 to `callers`), for which the claim holds until its end.
    explicit BlasWorkspace(int callers) : callers_(claimBlasCallers(callers)) {}
    ~BlasWorkspace() { releaseBlasCallers(callers_); }
    BlasWorkspace(const BlasWorkspace&) = delete;
    BlasWorkspace& operator=(const BlasWorkspace&) = delete;
    int callers() const { return callers_; }

private:
    int callers_;
};

// Thrown when not even one thread can have its BLAS work buffer: `bytes`,
// the address space the buffer needs, is what was lacking.
struct BlasWorkspaceShortage : std::bad_alloc {
    explicit BlasWorkspaceShortage(double missing) : bytes(missing) {}
    const char* what() const noexcept override { return "not enough memory for the BLAS work buffer"; }
    double bytes;
};

// Holds a BLAS thread count for the duration of a factorization or solution.
// OpenBLAS has one process-wide count, so the holders of the process share it:
// while any hold one, the count is the largest they asked for; when the last
// lets go, the count found before the first began comes back. (Restoring "the
// previous count" per holder would let one caller's restore change the count
// under another that is still running.)
// The holder's thread calls BLAS: it claims that thread's work buffer, and
// throws BlasWorkspaceShortage when it cannot be had.
class BlasThreads {
public:
    explicit BlasThreads(int threads);
    ~BlasThreads();
    BlasThreads(const BlasThreads&) = delete;
    BlasThreads& operator=(const BlasThreads&) = delete;

private:
    BlasWorkspace caller_;
    int threads_;
};

// ---- direct solver backends ------------------------------------------------

// One factorization of a symmetric matrix; the analysis is done once per
// pattern, the factorization once per set of values.
class DirectSolver {
public:
    virtual ~DirectSolver() = default;

    // Symbolic analysis of the pattern (kept by the solver). ordering: 0 minimum
    // degree, otherwise nested dissection. Fills the statistics of iparm.
    virtual int analyse(const UpperPattern& pattern, int ordering, int* iparm) = 0;
    // Numerical factorization of the values over the analysed pattern.
    // pivotExponent: iparm[9]. Fills iparm (inertia, statistics).
    virtual int factorize(const double* values, int pivotExponent, int* iparm) = 0;
    // Overwrites rhs (n x nrhs, column after column) with A^-1 rhs.
    virtual int solve(double* rhs, int nrhs) = 0;
    // Drops the numerical factorization, keeps the analysis.
    virtual void releaseFactor() = 0;
    virtual bool analysed() const = 0;
    virtual bool factorized() const = 0;
    // Cholesky factorizations: the largest ratio A_kk / L_kk^2 of the last
    // factorization and its equation; false for the other kinds.
    virtual bool pivotRatio(double& /*ratio*/, int& /*equation*/) const { return false; }
};

// Numerical supernodal Cholesky factorization of P A P' into L, the symbolic
// supernodal factor of CHOLMOD's analysis of the same pattern (A: the upper
// triangle `values` on `pattern`; P: L->Perm), on `threads` threads across
// the elimination tree. Fills L's values in CHOLMOD's layout, so that its
// solutions work on it. Returns kErrorNone; kErrorZeroPivot with L->minor the
// failing column when P A P' is not positive definite; kErrorStopped when the
// progress hook asks to stop (it is called from the calling thread only).
int supernodalFactorize(const UpperPattern& pattern, const double* values, cholmod_factor_struct* L,
                        cholmod_common_struct* common, int threads);
// Symmetric indefinite matrices over the same analysis: L D L' = Q P A P' Q'
// with L unit lower triangular, D block diagonal (blocks of one and two), and
// Q symmetric interchanges that stay inside blocks of at most 192 columns of
// one supernode (rook pivoting, LAPACK's dsytrf_rk, on each block). The
// interchanges never cross supernodes, so the factor keeps the analysis's
// pattern and the tree-parallel schedule of the Cholesky factorization. Such
// restricted pivoting is stable only while the Schur complements stay of the
// size of the matrix: `growth` is the largest |S_ij| / sqrt(c_i c_j) met (c_i
// the largest |A_ij| of row i), which cannot pass 1 for a positive definite
// matrix; past `growthLimit`, or at an exactly singular block of D, the
// factorization gives up with kErrorZeroPivot, and the caller takes a solver
// that pivots across the tree.
struct LdltPivots {
    // For each column of the factor (elimination order): the column it was
    // interchanged with, as LAPACK's dsytrf_rk gives it but zero-based and
    // absolute (the column itself when none); negative (-(column + 1)) for
    // both columns of a block of two.
    std::vector<Int64> swap;
    // The subdiagonal entry of each block of two of D, at its first column;
    // 0 elsewhere. The diagonal of D is the diagonal of the factor's
    // supernodes.
    std::vector<double> offDiagonal;
    std::int64_t negative = 0, positive = 0;
    double growth = 0.0;
};
int supernodalLdlt(const UpperPattern& pattern, const double* values, cholmod_factor_struct* L,
                   cholmod_common_struct* common, int threads, double growthLimit, LdltPivots& pivots);

// Threads for it: a thread per core shared among the running
// factorizations, one for small ones; the forced BLAS thread count when one
// is set.
int supernodalThreads(double flops);
// Threads for the supernodal LDLT: the idle cores shared among the running
// factorizations, at least four (or a thread per core when fewer), one for
// small ones; the forced BLAS thread count when one is set.
int supernodalLdltThreads(double flops);
// Whether the Cholesky solver uses it rather than CHOLMOD's own numerical
// factorization (kept for comparison).
bool useSupernodal();
// For measurements and tests: 0 or 1 the tree-parallel factorization, 2
// CHOLMOD's own.
void setSupernodalChoice(int which);
// For tests and measurements: the factorization's update kernel. Subtracts
// the lower triangle of L R' (r x c, column j from row j on; L: r x k with
// leading dimension ldl, R: c x k with leading dimension ldr) from C, entry
// (i, j) at C[rel[i] + j * ldc]. plain: the kernel for any x86-64 rather
// than the one chosen for this machine.
void supernodeUpdateKernel(int r, int c, int k, const double* L, std::int64_t ldl, const double* R, std::int64_t ldr,
                           double* C, std::int64_t ldc, const std::int64_t* rel, bool plain);

// Solutions with a supernodal factor (L L' = P A P', in CHOLMOD's layout),
// parallel across the elimination tree. The tree is cut into units (the
// subtrees below the top separators, and each supernode of the top), which
// threads take as soon as the units they depend on are done: their children
// going forward, their parent going back. Going forward, a supernode adds
// what it contributes to rows of its own unit in place and keeps what it
// contributes to other units' rows apart, for the owner of the rows to take
// in a fixed order; going back, each supernode only reads its ancestors'
// values. So the sums come in an order set by the factor alone: the same
// solution on any number of threads.
class TreeSolution {
public:
    // Null when the factor is not supernodal or its supernodes are not in
    // the postorder of their tree. The factor (and the pivots of an L D L'
    // factor, null for a Cholesky factor) must outlive the object and keep
    // their values in place.
    static std::unique_ptr<TreeSolution> prepare(cholmod_factor_struct* L, const LdltPivots* pivots = nullptr);
    ~TreeSolution();
    TreeSolution(const TreeSolution&) = delete;
    TreeSolution& operator=(const TreeSolution&) = delete;
    // b := A^{-1} b for nrhs right-hand sides (column-major, leading
    // dimension n), on `threads` threads.
    void solve(double* b, int nrhs, int threads);

private:
    struct Impl;
    explicit TreeSolution(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
// Threads for a solution with a factor of `entries` values: 1 for a small
// factor; else the idle cores shared with the running factorizations; the
// forced BLAS thread count when one is set.
int treeSolutionThreads(double entries);
// For measurements and tests: whether the Cholesky solver solves with large
// factors across their tree (the default) or by CHOLMOD's own solution.
void setTreeSolution(bool use);
bool treeSolutionChosen();

// Starts CHOLMOD's common object quiet, its errors returned as statuses.
void startCholmod(cholmod_common_struct* common);
// CHOLMOD's view of the pattern (and values, or none) without a copy.
cholmod_sparse_struct cholmodHeader(const UpperPattern& pattern, double* values);
// The layer's error number of a CHOLMOD status.
int cholmodError(int status);
// CHOLMOD's supernodal symbolic analysis of the pattern, postordered.
// ordering: 0 minimum degree, else nested dissection of the node graph
// (metisOrdering). Fills the statistics of iparm and the bytes the factor
// will take; null (the reason in common->status) when it fails.
cholmod_factor_struct* analyseSupernodal(const UpperPattern& pattern, int ordering, cholmod_common_struct* common,
                                         int* iparm, double& factorBytes);

DirectSolver* newCholeskySolver();  // mtype 2: CHOLMOD
DirectSolver* newLdltSolver();      // mtype -2: supernodal L D L', MUMPS when it gives up
DirectSolver* newMumpsSolver();     // MUMPS's L D L' with pivoting across the tree

// METIS nested dissection of the symmetric pattern: iperm[i] is the position of
// equation i in the elimination order. Equations with the same neighbours
// (themselves included) are ordered as one vertex and stay together. Returns
// false when METIS fails.
bool metisOrdering(const UpperPattern& pattern, std::vector<int>& iperm);

// The same ordering by groups: the equations with the same neighbours
// (themselves included), the graph of the groups and METIS's order of them.
struct NodeOrder {
    std::vector<int> group;   // of each equation, numbered by their lowest equations
    std::vector<int> weight;  // equations in each group
    // The neighbours of group g (g itself not among them): neighbours[start[g]
    // .. start[g + 1]).
    std::vector<std::int64_t> start;
    std::vector<int> neighbours;
    std::vector<int> order;  // the groups in elimination order
};
bool metisNodeOrdering(const UpperPattern& pattern, NodeOrder& out);

// METIS keeps its random-number state in process-wide variables, so two
// orderings computed at once race on it (and give orderings, hence results,
// that differ from run to run). Every METIS call of the process, direct or
// inside CHOLMOD's analysis, holds this lock. Orderings are a small part of a
// factorization's time.
std::mutex& metisMutex();

}  // namespace mathlib::detail
