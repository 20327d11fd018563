// The calling thread's OpenMP pool and the room for its new threads
// (omp_team.h).
#include "outside/omp_team.h"

#include <omp.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace mathlib {

namespace {

// Beside its stack, a new thread maps a malloc arena (64 MiB) at its first
// allocation.
constexpr std::size_t kThreadArenaBytes = std::size_t{64} << 20;
// Room looked for beyond the new threads: libgomp's own records of them and
// what the run's other threads map meanwhile.
constexpr std::size_t kTeamRoomMargin = std::size_t{64} << 20;

// An OMP_STACKSIZE value ("size", "sizeB", "sizeK", "sizeM" or "sizeG",
// kilobytes without a unit); 0 when unset or not of that form (libgomp then
// keeps the default stack).
std::size_t stackSizeSetting(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return 0;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(text, &end, 10);
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    int shift = 10;
    switch (std::toupper(static_cast<unsigned char>(*end))) {
    case '\0': break;
    case 'B': shift = 0, ++end; break;
    case 'K': shift = 10, ++end; break;
    case 'M': shift = 20, ++end; break;
    case 'G': shift = 30, ++end; break;
    default: return 0;
    }
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end != '\0' || size > (ULLONG_MAX >> shift)) return 0;
    return static_cast<std::size_t>(size << shift);
}

std::size_t threadBytes() {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t stack = stackSizeSetting("OMP_STACKSIZE");
    if (stack == 0) stack = stackSizeSetting("GOMP_STACKSIZE");
    std::size_t guard = page;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        std::size_t size = 0;
        if (stack == 0 && pthread_attr_getstacksize(&attr, &size) == 0) stack = size;
        if (pthread_attr_getguardsize(&attr, &size) == 0) guard = std::max(size, page);
        pthread_attr_destroy(&attr);
    }
    if (stack == 0) stack = std::size_t{8} << 20;
    return (stack + page - 1) / page * page + guard;
}

// Whether `threads` more threads would have room now and leave as much again
// to the run they serve, whose own arrays are what the room is for (its
// threads only speed it up), with the margin.
bool roomForThreads(int threads) {
    const std::size_t bytes =
        2 * static_cast<std::size_t>(threads) * (ompThreadBytes() + kThreadArenaBytes) + kTeamRoomMargin;
    // Address space only: an inaccessible, unreserved mapping counts against
    // RLIMIT_AS as the stacks will, but not against the memory the kernel
    // promises, so a machine of many cores and little memory keeps its
    // threads.
    void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return false;
    munmap(room, bytes);
    return true;
}

// Of `threads` more threads, how many have room (0 to `threads`).
int threadsWithRoom(int threads) {
    if (threads <= 0 || roomForThreads(threads)) return std::max(threads, 0);
    int fits = 0, fails = threads;  // roomForThreads(fits) holds, (fails) does not
    while (fails - fits > 1) {
        const int middle = fits + (fails - fits) / 2;
        (roomForThreads(middle) ? fits : fails) = middle;
    }
    return fits;
}

// The threads libgomp's pool of the calling thread holds beside it: a team
// of n > 1 leaves n - 1, a team of one leaves the pool as it was.
thread_local int poolThreads = 0;

}  // namespace

std::size_t ompThreadBytes() {
    static const std::size_t bytes = threadBytes();
    return bytes;
}

int ompTeam(int wanted) {
    // Nested regions run on the thread that meets them (no nesting is
    // enabled), and a team of one starts no thread.
    if (wanted <= 1 || omp_get_level() > 0) return 1;
    wanted = std::min(wanted, std::max(1, omp_get_thread_limit()));
    if (wanted <= 1) return 1;
    // Where libgomp may give fewer threads than asked, the pool's count is
    // not known: every thread of the team is looked at as a new one.
    if (omp_get_dynamic() || omp_get_thread_limit() < INT_MAX) poolThreads = 0;
    const int needed = wanted - 1 - poolThreads;
    const int team = needed <= 0 ? wanted : 1 + poolThreads + threadsWithRoom(needed);
    if (team > 1) poolThreads = team - 1;
    return team;
}

}  // namespace mathlib
