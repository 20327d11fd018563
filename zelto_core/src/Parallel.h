// Exceptions inside OpenMP loops: none may leave a parallel region, so the
// loop body captures the first one and the caller throws it again once the
// region has ended.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>

namespace ZELTO {

// Loops over fewer elements or rows than this run on the calling thread: the
// start of a thread team costs more than the work.
inline constexpr long long kParallelMinimum = 256;

// Threads for the element and row loops of the assembly: the idle cores
// (at least four, at most OpenMP's count), less `reserved` for work that
// runs beside the loop. On a machine busy with other work, a team of one
// thread per core waited at every barrier for the members without a core:
// the pattern of a 332 935-equation shell model took 0.17 s on 16 threads
// against 0.03 s on 4 or 8 with a load of 16.
int assemblyThreads(int reserved = 0);

class ParallelFailure {
public:
    // Call from a catch block inside the region.
    void capture() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!first_) first_ = std::current_exception();
        failed_.store(true);
    }
    bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }
    // Call after the region: throws the captured exception, if any.
    void rethrow() {
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::exception_ptr first_;
};

}  // namespace ZELTO
