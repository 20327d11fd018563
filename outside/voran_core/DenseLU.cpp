// Right-looking blocked LU: each block of columns is factorised with LAPACK's
// dgetrf, the row interchanges are applied to the rest, and the trailing
// matrix is updated with dtrsm and dgemm, where nearly all the work is done.
#include "DenseLU.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <vector>

#include <omp.h>
#include "Threads.h"
#include "outside/omp_team.h"

extern "C" {
// Factorises a dense real or complex matrix in place and solves systems with the resulting
// factors. The public overloads forward to one template per task, which reaches the routine of its
// scalar type through Lapack<T>. A solve needs the matrix and the pivot array exactly as a
// factorisation that returned 0 left them. Both tasks hold a SingleThreadedBlas while they run,
// and its holder count and saved setting are shared by the whole process under one mutex.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// The trailing size_t is the length Fortran expects for the character argument, passed by value
// after the declared ones; for one letter it is 1.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, size_t transLength);
void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
             const int* incx);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, size_t, size_t, size_t,
            size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, size_t, size_t);
void zgetrf_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* ipiv, int* info);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const std::complex<double>* a, const int* lda,
             const int* ipiv, std::complex<double>* b, const int* ldb, int* info, size_t transLength);
void zlaswp_(const int* n, std::complex<double>* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
             const int* incx);
void ztrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda, std::complex<double>* b,
            const int* ldb, size_t, size_t, size_t, size_t);
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda,
            const std::complex<double>* b, const int* ldb, const std::complex<double>* beta, std::complex<double>* c,
            const int* ldc, size_t, size_t);
int openblas_get_num_threads(void);
void openblas_set_num_threads(int);
}

namespace voran {

int blasThreads() { return openblas_get_num_threads(); }
// Zero or a negative request becomes 1. std::clamp needs its upper bound to be no lower than its
// lower one, so threadLimit() must be at least 1.
void setBlasThreads(int threads) { openblas_set_num_threads(std::clamp(threads, 1, outside::threadLimit())); }

namespace {

std::mutex& blasMutex() {
    static std::mutex m;
    return m;
}
// Read and changed only with blasMutex held, as is blasSaved().
int& blasHolders() {
    static int n = 0;
    return n;
}
int& blasSaved() {
    static int n = 1;
    return n;
}

}  // namespace

// The lock makes counting, saving and setting one step. Only the holder that finds a count of 0
// saves: with 8 threads set, a second holder saving too would record 1, and the 8 would be lost.
SingleThreadedBlas::SingleThreadedBlas() {
    std::lock_guard<std::mutex> lock(blasMutex());
    if (blasHolders()++ == 0) {
        blasSaved() = blasThreads();
        setBlasThreads(1);
    }
}

// Holders may end in any order. If A and B overlap and A ends first, the count drops from 2 to 1
// and nothing changes; B takes it to 0 and restores the setting.
SingleThreadedBlas::~SingleThreadedBlas() {
    std::lock_guard<std::mutex> lock(blasMutex());
    if (--blasHolders() == 0) setBlasThreads(blasSaved());
}

namespace {

// The BLAS and LAPACK routines of one scalar type.
template <class T>
struct Lapack;

template <>
struct Lapack<double> {
    static void getrf(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info) {
        dgetrf_(m, n, a, lda, ipiv, info);
    }
    static void laswp(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
                      const int* incx) {
        dlaswp_(n, a, lda, k1, k2, ipiv, incx);
    }
    // Overwrites B with L^-1 B. "U" declares a unit diagonal, so the stored diagonal, which
    // belongs to the upper factor, is not read.
    static void trsm(const int* m, const int* n, const double* a, const int* lda, double* b, const int* ldb) {
        const double one = 1.0;
        dtrsm_("L", "L", "N", "U", m, n, &one, a, lda, b, ldb, 1, 1, 1, 1);
    }
    // Computes C = C - A B, with A of m x k and B of k x n.
    static void gemm(const int* m, const int* n, const int* k, const double* a, const int* lda, const double* b,
                     const int* ldb, double* c, const int* ldc) {
        const double one = 1.0, minusOne = -1.0;
        dgemm_("N", "N", m, n, k, &minusOne, a, lda, b, ldb, &one, c, ldc, 1, 1);
    }
    static void getrs(const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv, double* b,
                      const int* ldb, int* info) {
        dgetrs_("N", n, nrhs, a, lda, ipiv, b, ldb, info, 1);
    }
};

using Complex = std::complex<double>;

// Has the same member names and meanings as the double version, since blockedLU and
// solveWithFactors call either one through T. std::complex<double> is laid out as two adjacent
// doubles, which matches Fortran's double complex.
template <>
struct Lapack<Complex> {
    static void getrf(const int* m, const int* n, Complex* a, const int* lda, int* ipiv, int* info) {
        zgetrf_(m, n, a, lda, ipiv, info);
    }
    static void laswp(const int* n, Complex* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
                      const int* incx) {
        zlaswp_(n, a, lda, k1, k2, ipiv, incx);
    }
    static void trsm(const int* m, const int* n, const Complex* a, const int* lda, Complex* b, const int* ldb) {
        const Complex one = 1.0;
        ztrsm_("L", "L", "N", "U", m, n, &one, a, lda, b, ldb, 1, 1, 1, 1);
    }
    static void gemm(const int* m, const int* n, const int* k, const Complex* a, const int* lda, const Complex* b,
                     const int* ldb, Complex* c, const int* ldc) {
        const Complex one = 1.0, minusOne = -1.0;
        zgemm_("N", "N", m, n, k, &minusOne, a, lda, b, ldb, &one, c, ldc, 1, 1);
    }
    static void getrs(const int* n, const int* nrhs, const Complex* a, const int* lda, const int* ipiv, Complex* b,
                      const int* ldb, int* info) {
        zgetrs_("N", n, nrhs, a, lda, ipiv, b, ldb, info, 1);
    }
};

template <class T>
int blockedLU(T* A, int n, int* ipiv, double pivotTolerance, const BlockPoll& poll) {
    if (n <= 0) return 0;
    // BLAS runs on one thread per call; the OpenMP threads share the trailing
    // update by column tiles. One pool of threads, never two competing ones.
    const SingleThreadedBlas single;
    // Up to order 128 the matrix is a single block, so no tiles arise. For n = 300 the blocks are
    // 128, 128 and 44 columns wide.
    const int nb = n <= 128 ? n : 128;
    const size_t ld = static_cast<size_t>(n);
    const double total = static_cast<double>(n) * n * n;
    // The offset is formed in size_t because j * n would overflow an int from about n = 46341.
    auto at = [&](int i, int j) { return A + static_cast<size_t>(j) * ld + i; };
    const int threads = maxThreads();
    for (int k = 0; k < n; k += nb) {
        const int jb = std::min(nb, n - k);
        const int rows = n - k;
        int info = 0;
        Lapack<T>::getrf(&rows, &jb, at(k, k), &n, ipiv + k, &info);
        // getrf numbers rows from 1 within its panel; adding k makes them rows of the whole
        // matrix, as laswp and getrs need. With k = 128, a local 3 becomes 131.
        for (int i = 0; i < jb; ++i) ipiv[k + i] += k;
        // Zero or negligible pivots: the unknown of that column has no equation.
        for (int i = 0; i < jb; ++i) {
            // The negated comparison also rejects a NaN pivot. Returning here leaves A partly
            // factorised, with this panel's interchanges not yet applied to the other columns, so
            // the factors must not be used.
            const double pivot = std::abs(*at(k + i, k + i));
            if (!(pivot > pivotTolerance)) return k + i + 1;
        }
        // laswp takes a 1-based inclusive range: k = 128 and jb = 128 give rows 129 to 256.
        const int k1 = k + 1, k2 = k + jb, one = 1;
        const int right = n - k - jb;
        // Column tiles of the left part (row interchanges only) and of the
        // trailing part (interchanges, triangular solve, rank-jb update).
        const int tile = std::max(64, ((right + threads - 1) / std::max(threads, 1) + 63) / 64 * 64);
        const int leftTiles = (k + tile - 1) / tile;
        const int rightTiles = right > 0 ? (right + tile - 1) / tile : 0;
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(std::clamp(leftTiles + rightTiles, 1, threads)))
        // Tiles write disjoint columns and only read the panel and ipiv, so they need no locking.
        // The loop's closing barrier matters: the next panel lies in the trailing columns updated
        // here.
        for (int t = 0; t < leftTiles + rightTiles; ++t) {
            if (t < leftTiles) {
                const int c0 = t * tile, width = std::min(tile, k - c0);
                // Earlier columns hold finished parts of L, whose rows must follow the later
                // interchanges for the factors to match ipiv.
                Lapack<T>::laswp(&width, at(0, c0), &n, &k1, &k2, ipiv, &one);
                continue;
            }
            const int c0 = k + jb + (t - leftTiles) * tile, width = std::min(tile, n - c0);
            // The order is fixed: the solve needs the interchanged rows, and gemm then reads the
            // block of U that trsm has just written at (k, c0).
            Lapack<T>::laswp(&width, at(0, c0), &n, &k1, &k2, ipiv, &one);
            Lapack<T>::trsm(&jb, &width, at(k, k), &n, at(k, c0), &n);
            const int below = n - k - jb;
            if (below > 0) Lapack<T>::gemm(&below, &width, &jb, at(k + jb, k), &n, at(k, c0), &n, at(k + jb, c0), &n);
        }
        // Runs on the calling thread outside the parallel loop, so a callback that waits holds the
        // factorisation between blocks. The work left is taken as the cube of the remaining order:
        // for n = 256 the first call gets 1 - 128^3 / 256^3 = 0.875. An empty poll is skipped.
        if (poll) {
            const double left = static_cast<double>(n - k - jb);
            if (poll((total - left * left * left) / total)) return -1;
        }
    }
    return 0;
}

// The solution overwrites B, while A and ipiv are only read, so one factorisation can serve many
// calls. With no unknowns or no right-hand sides B is left untouched.
template <class T>
void solveWithFactors(const T* A, int n, const int* ipiv, T* B, int nrhs) {
    if (n <= 0 || nrhs <= 0) return;
    const SingleThreadedBlas single;
    int info = 0;
    Lapack<T>::getrs(&n, &nrhs, A, &n, ipiv, B, &n, &info);
}

}  // namespace

// The template is local to this source file, so these plain overloads are what callers link to;
// the type of A selects the instance.
int factorLU(double* A, int n, int* ipiv, double pivotTolerance, const BlockPoll& poll) {
    return blockedLU(A, n, ipiv, pivotTolerance, poll);
}

int factorLU(std::complex<double>* A, int n, int* ipiv, double pivotTolerance, const BlockPoll& poll) {
    return blockedLU(A, n, ipiv, pivotTolerance, poll);
}

void solveLU(const double* A, int n, const int* ipiv, double* B, int nrhs) { solveWithFactors(A, n, ipiv, B, nrhs); }

void solveLU(const std::complex<double>* A, int n, const int* ipiv, std::complex<double>* B, int nrhs) {
    solveWithFactors(A, n, ipiv, B, nrhs);
}

}  // namespace voran
