// Process-wide id counters of mesh operations and of model items: ids are
// unique among all operations (or all items) of the process, however they
// are created, and an item loaded with a stored id raises its counter past
// it, so that a loaded id is never handed out again.
#pragma once

#include <atomic>
#include <cstdint>

#include "document/MeshData.h"

class ItemIdCounter {
public:
    // The next id (the first is 1), or -1 once the ids are used up (past
    // kLargestId); the counter then stays where it is.
    std::int32_t Take() {
        std::int32_t id = next_.load(std::memory_order_relaxed);
        do {
            if (id < 0 || id > kLargestId) return -1;
        } while (!next_.compare_exchange_weak(id, id + 1, std::memory_order_relaxed));
        return id;
    }

    // Raises the counter to id + 1 unless it is already above id. The caller
    // keeps id within 0 to kLargestId.
    void RaisePast(std::int32_t id) {
        std::int32_t next = next_.load(std::memory_order_relaxed);
        while (next <= id && !next_.compare_exchange_weak(next, id + 1, std::memory_order_relaxed)) {
        }
    }

    std::int32_t Peek() const { return next_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> next_{1};
};
