// The number of threads this process may keep busy: the hardware threads,
// capped by OMP_NUM_THREADS and OPENBLAS_NUM_THREADS where they are set (a
// positive whole number; for OMP_NUM_THREADS the first of a list, as
// OpenMP reads it). Scripts, batch schedulers and containers set these to
// share a machine; every thread team of the solver and panel-method layers
// stays within this count, below their own rules (idle cores and the like).
// Read once per process.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace outside {

namespace detail {
inline int threadCapFromVariable(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // "4", "4,2" (nested levels: the outer one counts) or " 4 ".
    while (end != nullptr && *end == ' ') ++end;
    if (end == text || (end != nullptr && *end != '\0' && *end != ',') || value < 1) return 0;
    return static_cast<int>(std::min<long>(value, 1 << 20));
}
}  // namespace detail

inline int threadLimit() {
    static const int limit = [] {
        int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        for (const char* name : {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"})
            if (const int cap = detail::threadCapFromVariable(name); cap > 0) cores = std::min(cores, cap);
        return cores;
    }();
    return limit;
}

}  // namespace outside
