// The import run: the reader on its worker, the shared progress state, cancel,
// and the guard that turns whatever the reader throws into an error.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "importers/GmshReader.h"
#include "importers/ImportRun.h"

namespace {

using namespace std::chrono_literals;

// A gate the test opens once.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The flag changes under the mutex, so a waiter cannot check it, find it false and
            // then miss the notification before it sleeps.
            open_ = true;
        }
        signal_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate lets a Wait that comes after Open return at once, and sends a spurious
        // wakeup back to sleep.
        signal_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool open_ = false;
};

// Waits for the run's worker to end (no time limit of its own: a hang shows
// as the test's timeout).
void WaitForWorker(ImportRun& run) {
    // A false result means 10 ms passed with the worker still busy, so the loop asks again.
    while (!run.WaitUntilDone(10ms)) {
    }
}

TEST(ImportRun, TheGuiSideSeesProgressAndACancelStopsTheReader) {
    ImportRun run("Reading file...");
    EXPECT_EQ(run.Message(), "Reading file...");
    EXPECT_EQ(run.Percent(), 0);
    // The two gates fix the order of the threads: the worker reports 40 and parks on cancelled,
    // the test checks that state and cancels, and only then does the worker report 41.
    Gate reported, cancelled;
    int reportsAfterCancel = 0;
    ImportMessages messages;
    run.Start(
        [&](const ImportProgress& progress) {
            EXPECT_TRUE(progress(40, "Reading nodes..."));
            reported.Open();
            cancelled.Wait();
            // The reader goes on until its progress function says stop.
            while (progress(41, "Reading elements...")) ++reportsAfterCancel;
        },
        messages);
    reported.Wait();
    // The worker is parked here, so 40 and its message cannot be overwritten by the next report
    // while they are checked.
    EXPECT_EQ(run.Percent(), 40);
    EXPECT_EQ(run.Message(), "Reading nodes...");
    EXPECT_FALSE(run.Done());
    // Cancel has to come before the gate opens; the other way round, the worker could get a true
    // from progress(41) and the count would not stay 0.
    run.Cancel();
    cancelled.Open();
    WaitForWorker(run);
    EXPECT_TRUE(run.Done());
    // Finish returns true for a cancelled run, which is not a failure: Failed stays false and no
    // error is added.
    EXPECT_TRUE(run.Finish());
    EXPECT_FALSE(run.Failed());
    EXPECT_EQ(reportsAfterCancel, 0);
    EXPECT_TRUE(messages.errors.empty());
}

TEST(ImportRun, ACancelAfterTheLastProgressCallStillCounts) {
    ImportRun run("Reading file...");
    ImportMessages messages;
    run.Start([](const ImportProgress& progress) { progress(100, "Building the mesh..."); }, messages);
    WaitForWorker(run);
    // The reader has already returned, so no progress call can notice this cancel; only Finish can
    // still report it.
    run.Cancel();
    EXPECT_TRUE(run.Finish());
}

TEST(ImportRun, WhatTheReaderThrowsBecomesAnErrorAndTheRunEnds) {
    struct Case {
        const char* label;
        std::function<void()> fail;
        std::string error;
    } cases[] = {
        {"memory", [] { throw std::bad_alloc(); }, "Not enough memory to read the file: the import was stopped"},
        {"exception", [] { throw std::runtime_error("table full"); }, "The reader failed: table full"},
        {"anything", [] { throw 7; }, "The reader failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImportRun run("Reading file...");
        ImportMessages messages;
        // An entry put in beforehand shows that the run appends its error and keeps what was
        // there.
        messages.errors.push_back("an earlier error");
        run.Start([&](const ImportProgress&) { c.fail(); }, messages);
        WaitForWorker(run);
        // False only says that the run was not cancelled; a failure has to be asked for through
        // Failed.
        EXPECT_FALSE(run.Finish());
        EXPECT_TRUE(run.Failed());
        EXPECT_EQ(messages.errors, (std::vector<std::string>{"an earlier error", c.error}));
    }
    ImportMessages messages;
    // Called directly, without a run or worker, the guard returns true when the function returns
    // normally and false when it throws.
    EXPECT_TRUE(RunReaderGuarded([] {}, messages));
    EXPECT_FALSE(RunReaderGuarded([] { throw std::bad_alloc(); }, messages));
}

TEST(ImportRun, AReaderOnTheWorkerFillsTheModelForTheGuiThread) {
    // Three nodes and one element: in "1 2 0 1 2 3" the element number is 1, type 2 is a
    // three-node triangle, 0 tags follow, then nodes 1, 2 and 3.
    std::string text = "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n"
                       "$Elements\n1\n1 2 0 1 2 3\n$EndElements\n";
    FemData model;
    ImportMessages messages;
    ImportRun run("Reading file...");
    run.Start([&](const ImportProgress& progress) { ReadGmshMeshText(messages, text, "mesh.msh", model, progress); },
              messages);
    WaitForWorker(run);
    EXPECT_FALSE(run.Finish());
    EXPECT_EQ(run.Percent(), 100);
    EXPECT_EQ(run.Message(), "Building the mesh...");
    // The worker fills model by reference without a lock, so it is read only after the worker has
    // ended.
    EXPECT_EQ(model.nodes.size(), 3u);
    EXPECT_EQ(model.surfaceElements.size(), 1u);
}

TEST(ImportRun, ARunLeftRunningIsStoppedAndJoinedWhenItEnds) {
    // Declared outside the block because the worker writes it while run is being destroyed and the
    // test reads it afterwards.
    std::atomic<bool> ended{false};
    Gate started;
    {
        ImportMessages messages;
        // Declared after messages so that it is destroyed first, while the messages its worker
        // refers to still exist.
        ImportRun run("Reading file...");
        run.Start(
            [&](const ImportProgress& progress) {
                started.Open();
                while (progress(1, "Reading nodes...")) std::this_thread::sleep_for(1ms);
                ended = true;
            },
            messages);
        // Makes sure the reader is really running when the block ends and destroys run without a
        // Cancel or Finish.
        started.Wait();
    }
    // Holds only if the destructor both made progress return false and waited for the reader to
    // leave its loop.
    EXPECT_TRUE(ended);
}

}  // namespace
