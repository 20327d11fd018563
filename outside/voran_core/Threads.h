// The largest thread team of the panel method: OpenMP's count, within the
// threads the environment allows the process (OMP_NUM_THREADS and
// OPENBLAS_NUM_THREADS, outside/thread_limit.h).
#pragma once

#include <omp.h>

#include <algorithm>

#include "outside/blas_workspace.h"
#include "outside/thread_limit.h"

namespace voran {

// A run's cap on the teams its thread starts: the threads that have BLAS work
// buffers (RunBlasBuffers); 0, no cap, outside a run.
inline int& runTeamCap() {
    static thread_local int cap = 0;
    return cap;
}

inline int maxThreads() {
    const int threads = std::max(1, std::min(omp_get_max_threads(), outside::threadLimit()));
    return runTeamCap() > 0 ? std::min(threads, runTeamCap()) : threads;
}

// For a run's scope, BLAS work buffers for the calling thread and the team
// threads it may start (its threads call the BLAS and LAPACK directly: the
// system's OpenBLAS maps a buffer for a call that finds none free and retries
// a mapping that fails for ever), and the teams capped to the threads that
// have one. held() is false when not even the calling thread could have one.
class RunBlasBuffers {
public:
    RunBlasBuffers() : claim_(maxThreads()), saved_(runTeamCap()) {
        if (claim_.held()) runTeamCap() = claim_.callers();
    }
    ~RunBlasBuffers() { runTeamCap() = saved_; }
    RunBlasBuffers(const RunBlasBuffers&) = delete;
    RunBlasBuffers& operator=(const RunBlasBuffers&) = delete;
    bool held() const { return claim_.held(); }

private:
    mathlib::BlasCallerScope claim_;
    int saved_;
};

}  // namespace voran
