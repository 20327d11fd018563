// The largest thread team of the panel method: OpenMP's count, within the
// threads the environment allows the process (OMP_NUM_THREADS and
// OPENBLAS_NUM_THREADS, outside/thread_limit.h).
#pragma once

#include <omp.h>

#include <algorithm>

#include "outside/thread_limit.h"

namespace voran {

inline int maxThreads() { return std::max(1, std::min(omp_get_max_threads(), outside::threadLimit())); }

}  // namespace voran
