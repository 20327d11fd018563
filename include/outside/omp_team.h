// Thread teams of OpenMP regions that cannot end the process.
//
// libgomp keeps a pool of threads for each thread that starts parallel
// regions: a region asking for more threads than the pool holds creates the
// missing ones, and a region asking for fewer lets the surplus end. A thread
// that cannot be created (no address space left for its stack) ends the
// whole process from inside libgomp ("Thread creation failed"). This one
// reckoning of the calling thread's pool, in the process's shared library,
// gives each region the team it asks for where the threads it would create
// have room, and fewer where they have not: the calling thread always
// exists, so a region runs, on one thread if need be. New threads take at
// most half of the room left, the rest being the run's.
#pragma once

#include <cstddef>

namespace mathlib {

// The team for an OpenMP region of the calling thread that asks for `wanted`
// threads: `wanted`, or, when the threads a larger team than the pool's
// would start have no room, as many as the pool and the room give (at least
// one). Give it as the region's num_threads, and only there: it counts the
// region as started. A region that an if clause would put on one thread
// asks for one here instead (ompTeam(condition ? wanted : 1)).
int ompTeam(int wanted);

// The address space a thread libgomp starts takes: its stack (OMP_STACKSIZE
// or GOMP_STACKSIZE where set, else the process's default thread stack,
// which follows RLIMIT_STACK) and the guard page below it.
std::size_t ompThreadBytes();

}  // namespace mathlib
