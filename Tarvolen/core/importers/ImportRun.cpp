/*
 * Runs a file reader on a worker thread and turns whatever it throws into an error message, while
 * another thread polls its progress. The worker started by Start hands the reader a progress
 * function that ends in Report, whose return value is how the reader hears of a cancel. The done
 * flag goes up after the guard returns, whether the read succeeded or failed. Finish, or the
 * destructor, joins the worker.
 */
#include "importers/ImportRun.h"

#include <exception>
#include <new>
#include <utility>

bool RunReaderGuarded(const std::function<void()>& read, ImportMessages& messages) {
    // What was being built when memory ran out may have taken most of it:
    // the message is added after the stack has unwound and freed it.
    enum class Failure { None, Memory, Other, Unknown } failure = Failure::None;
    std::string what;
    try {
        read();
    } catch (const std::bad_alloc&) {
        failure = Failure::Memory;
    } catch (const std::exception& e) {
        failure = Failure::Other;
        // Copying the text can itself run out of memory; the failure is then still reported, with
        // an empty text.
        try {
            what = e.what();
        } catch (...) {
        }
    } catch (...) {
        failure = Failure::Unknown;
    }
    if (failure == Failure::None) return true;
    try {
        switch (failure) {
        case Failure::Memory:
            messages.errors.push_back("Not enough memory to read the file: the import was stopped");
            break;
        case Failure::Other: messages.errors.push_back("The reader failed: " + what); break;
        default: messages.errors.push_back("The reader failed"); break;
        }
    } catch (...) {
        // Not even the message fits: the caller still learns of the failure.
    }
    return false;
}

ImportRun::ImportRun(std::string message) : message_(std::move(message)) {}

ImportRun::~ImportRun() {
    if (worker_.joinable()) {
        Cancel();
        worker_.join();
    }
}

void ImportRun::Start(Reader read, ImportMessages& messages) {
    // messages is captured by reference, so it must outlive the worker.
    worker_ = std::thread([this, read = std::move(read), &messages] {
        const ImportProgress progress = [this](int percent, const std::string& text) { return Report(percent, text); };
        failed_ = !RunReaderGuarded([&] { read(progress); }, messages);
        {
            // Setting the flag under the mutex keeps it from changing between a waiter's test and
            // its sleep, which would lose the wakeup and cost the whole timeout.
            std::lock_guard<std::mutex> lock(doneMutex_);
            done_.store(true, std::memory_order_release);
        }
        doneSignal_.notify_all();
    });
}

bool ImportRun::WaitUntilDone(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(doneMutex_);
    return doneSignal_.wait_for(lock, timeout, [this] { return done_.load(std::memory_order_acquire); });
}

std::string ImportRun::Message() const {
    std::lock_guard<std::mutex> lock(messageMutex_);
    return message_;
}

bool ImportRun::Report(int percent, const std::string& message) {
    // Percentage and text are stored separately, so a poll may pair a new percentage with the
    // previous text.
    percent_.store(percent, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(messageMutex_);
        message_ = message;
    }
    return !cancel_.load(std::memory_order_relaxed);
}

bool ImportRun::Finish() {
    if (worker_.joinable()) worker_.join();
    return cancel_.load(std::memory_order_seq_cst);
}
