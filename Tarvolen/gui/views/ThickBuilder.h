// A 3D view's worker for large thick geometry: one thread, started on first
// use, builds the latest job it was given (a newer job replaces one not yet
// started) and hands each result to the window thread, which the worker
// never touches again. The destructor waits for a build under way; a result
// that arrives after it is dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "views/ThickDisplay.h"

class ThickBuilder {
public:
    // deliver runs on the window thread (through the application's event
    // queue) with each finished build and the request it answers.
    using Deliver = std::function<void(std::uint64_t request, ThickGeometry&& built)>;
    explicit ThickBuilder(Deliver deliver);
    ~ThickBuilder();
    ThickBuilder(const ThickBuilder&) = delete;
    ThickBuilder& operator=(const ThickBuilder&) = delete;

    void Build(std::uint64_t request, ThickBuildJob job);
    // How many builds the worker has finished (for tests).
    std::int64_t Finished() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<std::pair<std::uint64_t, ThickBuildJob>> next;
        bool stop = false;
        std::int64_t finished = 0;
        Deliver deliver;  // read on the window thread only
    };
    void Work();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
