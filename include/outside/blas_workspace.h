// The BLAS work buffers of the process's threads, one reckoning for every
// library of the process that calls the BLAS (the math layer, the solver, the
// panel method): a shared library of its own, so that there is one.
//
// The system's OpenBLAS keeps one process-wide table of work buffers; a call
// that finds none free maps a new one and retries a mapping that fails for
// ever, so a call that met the end of the memory there would never return.
// A claim makes sure, before the numerical work starts, that the table holds
// a buffer for each of its threads; threads without one must make no BLAS
// call.
#pragma once

namespace mathlib {

// OpenBLAS 0.3's work buffer on x86-64 (32 << 22 bytes; a call that maps it
// anew was measured to add that much to the process's address space).
inline constexpr double kBlasBufferBytes = 128.0 * 1024 * 1024;

// For its scope, BLAS work buffers for up to `callers` threads calling the
// BLAS and LAPACK directly at once (the calling thread and the threads it
// starts). callers() is how many could be had (0 when not even one: not
// enough memory; then make no BLAS call), held() whether any could.
class BlasCallerScope {
public:
    explicit BlasCallerScope(int callers = 1);
    ~BlasCallerScope();
    BlasCallerScope(const BlasCallerScope&) = delete;
    BlasCallerScope& operator=(const BlasCallerScope&) = delete;
    bool held() const { return callers_ > 0; }
    int callers() const { return callers_; }

private:
    int callers_;
};

namespace detail {

// The claim itself: how many of `callers` could be had (0 to `callers`);
// released by the same count.
int claimBlasCallers(int callers);
void releaseBlasCallers(int callers);

// Of `workers` more threads of the BLAS library's own, how many can be
// started: each maps a work buffer at its start and keeps it for its life, so
// the table must hold those beside the claims' and the spare.
int bufferedBlasWorkers(int workers);

}  // namespace detail
}  // namespace mathlib
