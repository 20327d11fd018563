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
