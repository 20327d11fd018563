// Replaces the program's operator new and delete (plain and nothrow) by
// malloc and free with counting around them. The aligned forms stay the
// runtime's, which pair among themselves.
#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations can come from several threads and during static initialisation, so the gate and both
// totals are constant-initialised atomics.
std::atomic<bool> open{false};
std::atomic<std::size_t> bytes{0};
std::atomic<std::size_t> largest{0};

void* Allocate(std::size_t size) {
    if (open.load(std::memory_order_relaxed)) {
        // Counted before malloc runs, so a huge request that then fails still shows in the totals.
        bytes.fetch_add(size, std::memory_order_relaxed);
        std::size_t seen = largest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen: with size 64, if another thread has just stored 100, the
        // loop ends and 100 stays.
        while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    // malloc(0) may return null, which would be thrown as bad_alloc here, so zero bytes become
    // one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace allocation_probe {

void Open() {
    // Zeroed while the gate is still shut, so no allocation counted by this probe is wiped.
    bytes = 0;
    largest = 0;
    open = true;
}

Totals Close() {
    open = false;
    return {bytes.load(), largest.load()};
}

}  // namespace allocation_probe

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// Turns the exception from Allocate into the null that nothrow callers test for.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
