// The one reckoning of the process's BLAS work buffers (blas_workspace.h).
#include "outside/blas_workspace.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <mutex>

extern "C" {
// OpenBLAS's work-buffer table (exported by the library, declared by none of
// its headers); weak, so that with another BLAS they are null.
void* blas_memory_alloc(int position) __attribute__((weak));
void blas_memory_free(void* buffer) __attribute__((weak));
}

namespace mathlib {

namespace {

// Room looked for before each buffer is taken beyond the buffer itself: a
// new thread's malloc arena (64 MiB) mapped by another thread meanwhile.
constexpr std::size_t kBlasRoomMargin = std::size_t{64} << 20;
// Buffers kept beyond the live claims' callers, for a BLAS call outside any
// claim (the small dense LAPACK work of a run's own thread); had when the
// room is there, not required.
constexpr int kBlasSpareBuffers = 1;

std::mutex blasWorkspaceMutex;
int blasBuffersMade = 0;     // buffers the table is known to hold
int blasCallersClaimed = 0;  // callers of the live claims

bool haveBlasTable() { return blas_memory_alloc != nullptr && blas_memory_free != nullptr; }

// Whether a buffer's mapping would succeed now, with the margin.
bool roomForBlasBuffer() {
    const std::size_t bytes = static_cast<std::size_t>(kBlasBufferBytes) + kBlasRoomMargin;
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    munmap(room, bytes);
    return true;
}

// Takes up to `target` buffers from the library at once, each after a look
// at the room for it (the library hands out the free ones it has before it
// maps new ones), and gives them back; the table then holds at least as many
// as were held. Returns that count. Under blasWorkspaceMutex.
int fillBlasTable(int target) {
    void* held[256];
    target = std::min(target, static_cast<int>(sizeof held / sizeof held[0]));
    int count = 0;
    while (count < target && roomForBlasBuffer()) {
        void* buffer = blas_memory_alloc(0);
        if (buffer == nullptr) break;
        held[count++] = buffer;
    }
    for (int k = 0; k < count; ++k) blas_memory_free(held[k]);
    return count;
}

// For how many of `more` threads beside the live claims' callers the table
// holds buffers, once those missing (and the spare) are taken where the room
// for them is there. Under blasWorkspaceMutex.
int buffersBeside(int more) {
    const int wanted = blasCallersClaimed + more + kBlasSpareBuffers;
    if (wanted > blasBuffersMade) blasBuffersMade = std::max(blasBuffersMade, fillBlasTable(wanted));
    return std::clamp(blasBuffersMade - blasCallersClaimed, 0, more);
}

}  // namespace

namespace detail {

int bufferedBlasWorkers(int workers) {
    if (!haveBlasTable()) return workers;
    std::lock_guard<std::mutex> lock(blasWorkspaceMutex);
    // A library thread that met a failing mapping would leave itself, and the
    // call waiting for it, stuck.
    const int started = buffersBeside(workers);
    blasBuffersMade -= started;  // theirs from now on
    return started;
}

int claimBlasCallers(int callers) {
    callers = std::max(0, callers);
    if (callers == 0) return 0;
    std::lock_guard<std::mutex> lock(blasWorkspaceMutex);
    if (haveBlasTable()) callers = buffersBeside(callers);
    blasCallersClaimed += callers;
    return callers;
}

void releaseBlasCallers(int callers) {
    if (callers <= 0) return;
    std::lock_guard<std::mutex> lock(blasWorkspaceMutex);
    blasCallersClaimed -= callers;
}

}  // namespace detail

BlasCallerScope::BlasCallerScope(int callers) : callers_(detail::claimBlasCallers(callers)) {}

BlasCallerScope::~BlasCallerScope() { detail::releaseBlasCallers(callers_); }

}  // namespace mathlib
