/*
 * Builds thick geometry off the window thread through a one-slot mailbox. Build fills the slot and
 * wakes the worker loop, which empties it, builds with the mutex released and posts the result to
 * the application's event queue. The mutex guards the slot, the stop flag and the count, while the
 * deliver callback is left to the window thread.
 */
#include "views/ThickBuilder.h"

#include <exception>

#include <wx/app.h>

ThickBuilder::ThickBuilder(Deliver deliver) : shared_(std::make_shared<Shared>()) {
    shared_->deliver = std::move(deliver);
}

ThickBuilder::~ThickBuilder() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->next.reset();
    }
    shared_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
    shared_->deliver = nullptr;  // a result still queued finds no one
}

void ThickBuilder::Build(std::uint64_t request, ThickBuildJob job) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->next.emplace(request, std::move(job));
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
    shared_->wake.notify_all();
}

std::int64_t ThickBuilder::Finished() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->finished;
}

void ThickBuilder::Work() {
    for (;;) {
        std::pair<std::uint64_t, ThickBuildJob> job;
        {
            std::unique_lock lock(shared_->mutex);
            shared_->wake.wait(lock, [this] { return shared_->stop || shared_->next.has_value(); });
            if (shared_->stop) return;
            job = std::move(*shared_->next);
            shared_->next.reset();
        }
        auto built = std::make_shared<ThickGeometry>();
        try {
            RunThickBuild(*built, std::move(job.second));
        } catch (const std::exception&) {
            // No memory for it: the elements stay drawn thin.
            built.reset();
        }
        {
            std::lock_guard lock(shared_->mutex);
            // Failed builds count too, and the count rises before the result is posted, so a
            // higher count does not mean that deliver has run.
            ++shared_->finished;
        }
        if (!built || !wxTheApp) continue;
        const std::uint64_t request = job.first;
        // The weak pointer lets a queued call outlive the builder: once Shared is gone, lock
        // yields null and the result is dropped.
        wxTheApp->CallAfter([weak = std::weak_ptr<Shared>(shared_), request, built] {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (shared && shared->deliver) shared->deliver(request, std::move(*built));
        });
    }
}
