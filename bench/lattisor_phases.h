// What the mesh library's benches share: a phase timed from its start to the
// end of its scope, printed with the process's peak memory after it, and a
// call of the library checked (a failure ends the program with the
// library's message).
#pragma once

#include <cstdio>
#include <cstdlib>

#include <outside/lattisor.h>

#include "bench_util.h"

namespace bench {

// "<name> <seconds> s <peak MiB> MiB", the name in a column NameWidth wide.
template <int NameWidth>
struct Phase {
    explicit Phase(const char* phaseName) : name(phaseName) {}
    ~Phase() { std::printf("%-*s %9.3f s %9.0f MiB\n", NameWidth, name, SecondsSince(start), PeakResidentMiB()); }
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

    const char* name;
    Clock::time_point start = Clock::now();
};

inline void Check(bool ok, const Lattisor::ILattisor& m, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, m.GetErrorMessage());
        std::exit(1);
    }
}

}  // namespace bench
