#include "tasks/RunMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "zelto/ZeltoCore.h"

namespace {

// An eigenvalue run's peak: factor * the static estimate + bytes per
// equation by element kind (the mass or geometric stiffness matrix, the
// shifted matrices, the Lanczos blocks and mode shapes), fitted to the peaks
// listed in RunMemory.h, 2 to 4 % above the closest of them.
struct EigenRule {
    double factor;
    double shell, beam, solid;  // bytes per equation
};
// The inertia count after the estimate: one factor at a time.
constexpr EigenRule kModesCountAfter{0.6, 5100.0, 3600.0, 9750.0};
// The count beside the last Lanczos blocks: two factors at once.
constexpr EigenRule kModesCountBeside{1.1, 6300.0, 3450.0, 13600.0};
// Buckling keeps the preload's factor through its eigenvalue solution. Its
// peaks were measured with a Lanczos basis of 46 vectors; the estimate's
// basis of at least 100 since (for clustered buckling loads) adds up to 54
// vectors, 432 bytes an equation, which these include.
constexpr EigenRule kBucklingCountAfter{1.2, 5500.0, 3100.0, 9950.0};
constexpr EigenRule kBucklingCountBeside{1.9, 5850.0, 2000.0, 11050.0};

}  // namespace

double EstimateRunBytes(const RunSize& size) {
    double bytes = 0.0;
    const double n = size.equations;
    if (n >= 1.0) {
        const double elements = static_cast<double>(size.shells + size.solids + size.beams);
        const auto share = [&](std::int64_t count) { return elements > 0.0 ? static_cast<double>(count) / elements : 0.0; };
        const double solidShare = share(size.solids);
        // Without elements (a model of point masses and the like) as shells.
        const double beamShare = share(size.beams), shellShare = elements > 0.0 ? share(size.shells) : 1.0;
        const double surface = 230.0 * n * std::max(1.0, std::log2(n));
        const double volume = 235.0 * n * std::cbrt(n);
        const double statics = (1.0 - solidShare) * surface + solidShare * volume;
        if (!size.eigenvalues) {
            bytes += statics;
        } else {
            const auto peak = [&](const EigenRule& r) {
                return r.factor * statics + n * (shellShare * r.shell + beamShare * r.beam + solidShare * r.solid);
            };
            const EigenRule& after = size.buckling ? kBucklingCountAfter : kModesCountAfter;
            const EigenRule& beside = size.buckling ? kBucklingCountBeside : kModesCountBeside;
            // Below kBesideCountThreads the count always comes after; with more,
            // the idle cores, the size of the count and the memory free when
            // the estimate settles decide, and the run may take either road.
            const bool countAfter = size.threads > 0 && size.threads < kBesideCountThreads;
            bytes += countAfter ? peak(after) : std::max(peak(after), peak(beside));
        }
    }
    if (size.panels > 0) {
        const double N = static_cast<double>(size.panels);
        const double panels = N <= 4000.0 ? 10.0 * N * N : 12.0 * N * (0.75 * std::min(N, 2048.0) + 2000.0);
        bytes += panels * (size.unsteady ? 3.2 : 1.0);
    }
    return bytes;
}

std::string FormatMemory(double bytes) {
    constexpr double mb = 1024.0 * 1024.0, gb = 1024.0 * mb;
    char text[32];
    if (bytes >= gb)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / gb);
    else
        std::snprintf(text, sizeof text, "%.0f MB", std::max(0.0, bytes) / mb);
    return text;
}

void LimitAllocatorArenas() {
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX")) return;
    if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "arena_max")) return;
    mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

RunMemoryGate::RunMemoryGate(FreeMemory freeMemory) : freeMemory_(std::move(freeMemory)) {}

RunMemoryGate& RunMemoryGate::Shared() {
    static RunMemoryGate gate;
    return gate;
}

void RunMemoryGate::SetFreeMemory(FreeMemory freeMemory) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        freeMemory_ = std::move(freeMemory);
    }
    changed_.notify_all();
}

double RunMemoryGate::FreeNow() const { return freeMemory_ ? freeMemory_() : ZELTO::getAvailableMemory(); }

double RunMemoryGate::LeftForRuns() const {
    const double free = FreeNow();
    if (!(free > 0.0)) return -1.0;
    const double needs = std::accumulate(admitted_.begin(), admitted_.end(), 0.0);
    const double forRuns = admitted_.empty() ? free : std::min(baseline_, free + needs);
    return std::max(0.0, 0.9 * forRuns - needs);
}

RunMemoryGate::Pass RunMemoryGate::Enter(double need, const std::atomic<bool>& stop,
                                         const std::function<void(double need, double left)>& waiting) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool told = false;
    for (;;) {
        if (stop.load()) return Pass();
        const double left = LeftForRuns();
        if (admitted_.empty() || left < 0.0 || need <= left) break;
        if (!told && waiting) {
            told = true;
            lock.unlock();
            waiting(need, left);
            lock.lock();
            continue;
        }
        told = true;
        // Runs leaving wake the waiters; the free memory and the stop flag
        // are looked at again now and then.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (admitted_.empty()) {
        const double free = FreeNow();
        baseline_ = free > 0.0 ? free : 0.0;
    }
    admitted_.push_back(std::max(0.0, need));
    return Pass(this, std::prev(admitted_.end()));
}

int RunMemoryGate::Admitted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(admitted_.size());
}

void RunMemoryGate::Remove(std::list<double>::iterator entry) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        admitted_.erase(entry);
    }
    changed_.notify_all();
}

RunMemoryGate::Pass::Pass(Pass&& other) noexcept : gate_(other.gate_), entry_(other.entry_) { other.gate_ = nullptr; }

RunMemoryGate::Pass& RunMemoryGate::Pass::operator=(Pass&& other) noexcept {
    if (this != &other) {
        Leave();
        gate_ = other.gate_;
        entry_ = other.entry_;
        other.gate_ = nullptr;
    }
    return *this;
}

void RunMemoryGate::Pass::Leave() {
    if (!gate_) return;
    RunMemoryGate* gate = gate_;
    gate_ = nullptr;
    gate->Remove(entry_);
}
