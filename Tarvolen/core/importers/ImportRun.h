// The import run: one reader on one worker thread while the GUI thread shows
// its progress and may cancel it.
//
// The run state is shared by the two threads: the last percentage the reader
// reported (atomic), its message (under a mutex, held only while copying), the
// cancel flag (set by the GUI thread, read by the reader through its progress
// function) and the done flag (set by the worker as its last action). The
// imported model and the messages belong to the worker from Start until
// Finish has joined it; the GUI thread touches neither in between.
//
// The worker runs the reader under an exception guard: running out of memory
// or any other exception becomes an error in the messages, so nothing escapes
// the thread and done is always set.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "importers/FemData.h"

// Runs read under the exception guard: an exception it throws is added to
// messages.errors ("Not enough memory to read the file: ..." for memory, "The
// reader failed: " + its text otherwise). Returns false when one was caught.
// The check mode's import report calls readers through it on its own thread.
bool RunReaderGuarded(const std::function<void()>& read, ImportMessages& messages);

class ImportRun {
public:
    // The reader, given the run's progress function.
    using Reader = std::function<void(const ImportProgress& progress)>;

    // message: the first progress text ("Reading file...").
    explicit ImportRun(std::string message);
    // A worker still running is asked to stop and joined.
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Starts the worker on read. messages receive what the guard catches; the
    // reader fills its own records. Called once per run.
    void Start(Reader read, ImportMessages& messages);

    // ---- GUI thread, while the worker runs -----------------------------------
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Waits at most timeout for the worker to end; true when it has. The
    // polling loop waits here between its turns instead of spinning.
    bool WaitUntilDone(std::chrono::milliseconds timeout);
    int Percent() const { return percent_.load(std::memory_order_relaxed); }
    std::string Message() const;
    void Cancel() { cancel_.store(true, std::memory_order_relaxed); }

    // ---- After the worker -----------------------------------------------------
    // Joins the worker (waiting for it when it still runs) and tells whether
    // the run was cancelled: a cancel set at any time before the join counts.
    bool Finish();
    // Whether the guard caught an exception of the reader; valid after Finish.
    bool Failed() const { return failed_; }

    // The body every reader's progress function has: stores the percentage
    // and the message and answers whether to go on. Safe from any thread.
    bool Report(int percent, const std::string& message);

private:
    std::atomic<int> percent_{0};
    mutable std::mutex messageMutex_;
    std::string message_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::mutex doneMutex_;
    std::condition_variable doneSignal_;
    bool failed_ = false;  // written by the worker, read after the join
    std::thread worker_;
};
