// Dense LU factorisation with partial pivoting (LAPACK and BLAS-3), blocked by
// columns so that a run can report progress, pause and stop between blocks.
#pragma once

#include <complex>
#include <functional>

namespace voran {

// Called between blocks with the fraction of the work done; returns true to
// stop the factorisation.
using BlockPoll = std::function<bool(double fraction)>;

// Factorises the column-major n x n matrix A in place (A = P L U). Returns 0;
// k + 1 when the pivot of column k is zero or not above pivotTolerance in
// magnitude (the system is singular at that unknown); -1 when stopped.
int factorLU(double* A, int n, int* ipiv, double pivotTolerance, const BlockPoll& poll);

// The same for a complex matrix (the harmonic analysis).
int factorLU(std::complex<double>* A, int n, int* ipiv, double pivotTolerance, const BlockPoll& poll);

// Solves A X = B for nrhs column-major right-hand sides (leading dimension n)
// with the factors of factorLU.
void solveLU(const double* A, int n, const int* ipiv, double* B, int nrhs);
void solveLU(const std::complex<double>* A, int n, const int* ipiv, std::complex<double>* B, int nrhs);

// Threads of the BLAS library (OpenBLAS).
int blasThreads();
void setBlasThreads(int threads);

// Holds OpenBLAS to one thread per call while any holder of the process lives
// (the setting is process-wide): the first holder saves the caller's setting,
// the last one restores it, also when solvers of several threads overlap.
// Small LAPACK calls lose far more to OpenBLAS's threads than they gain, and
// the blocked LU shares its work among OpenMP threads of its own.
class SingleThreadedBlas {
public:
    SingleThreadedBlas();
    ~SingleThreadedBlas();
    SingleThreadedBlas(const SingleThreadedBlas&) = delete;
    SingleThreadedBlas& operator=(const SingleThreadedBlas&) = delete;
};

}  // namespace voran
