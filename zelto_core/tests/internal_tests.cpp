// Tests of the solver object's internals: the dense matrix record, the build
// date conversion, the exception guard and the run-state check.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "DenseMatrix.h"
#include "Zelto.h"
#include "outside/mathlib.h"

using namespace ZELTO;

namespace {
// Keeps each callback as one string, prefixed by its channel and in call order, so a test that
// compares the whole vector catches a missing, extra or reordered message.
class RecordingCallback : public IZeltoCallback {
public:
    // An empty text sent with newLine set is still recorded, as a bare "M:", which the stop tests
    // expect ahead of the warning.
    void message(const char* text, bool newLine) override { lines.push_back((newLine ? "M:" : "B:") + std::string(text)); }
    void warning(const char* text) override { lines.push_back("W:" + std::string(text)); }
    void error(const char* text) override { lines.push_back("E:" + std::string(text)); }
    std::vector<std::string> lines;
};
}  // namespace

TEST(DenseMatrix, ResizeKeepsLinearOrderOrZeroFills) {
    DenseMatrix m;
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.cols, 0);
    EXPECT_TRUE(m.values.empty());
    EXPECT_TRUE(m.rowPointers.empty());

    m.resize(1, 3, true);
    m[0][0] = 1.0;
    m[0][1] = 2.0;
    m[0][2] = 3.0;
    // The column count stays 3, so linear positions 0 to 2 are still row 0, and the three added
    // values must read as zero.
    m.resize(2, 3, false);
    ASSERT_EQ(m.values.size(), 6u);
    EXPECT_EQ(m[0][0], 1.0);
    EXPECT_EQ(m[0][2], 3.0);
    EXPECT_EQ(m[1][0], 0.0);
    EXPECT_EQ(m.rowPointers[1], m.values.data() + 3);

    // The size does not change here, so only the zero-fill flag can clear the values.
    m.resize(2, 3, true);
    for (double v : m.values) EXPECT_EQ(v, 0.0);

    // No rows means no row pointers, whereas three rows of no columns keep three pointers, all
    // null.
    m.resize(0, 3, false);
    EXPECT_TRUE(m.rowPointers.empty());
    m.resize(3, 0, false);
    ASSERT_EQ(m.rowPointers.size(), 3u);
    for (double* p : m.rowPointers) EXPECT_EQ(p, nullptr);
}

TEST(DenseMatrix, MoveAndCopyRebuildRowPointers) {
    DenseMatrix a(2, 2);
    a.at(1, 1) = 4.0;
    DenseMatrix b;
    b = std::move(a);
    // The source must end up empty in all four members; a leftover count or row pointer would
    // describe storage it no longer holds.
    EXPECT_EQ(a.rows, 0);
    EXPECT_EQ(a.cols, 0);
    EXPECT_TRUE(a.values.empty());
    EXPECT_TRUE(a.rowPointers.empty());
    ASSERT_EQ(b.rows, 2);
    EXPECT_EQ(b[1][1], 4.0);
    // Row 1 starts at 1 * 2 = 2 in the values of b itself.
    EXPECT_EQ(b.rowPointers[1], b.values.data() + 2);

    DenseMatrix c(b);
    EXPECT_EQ(c[1][1], 4.0);
    EXPECT_EQ(c.rowPointers[0], c.values.data());
    // Writing through the copy's row pointer would change b if the pointers had been copied
    // instead of rebuilt.
    c[1][1] = 5.0;
    EXPECT_EQ(b[1][1], 4.0);
}

TEST(BuildDate, ConvertsCompilerDate) {
    // The compiler pads a one-digit day with a space, which must come out as a zero: "Dec  6 2026"
    // gives 20261206.
    const struct {
        const char* compiler;
        const char* expected;
    } cases[] = {
        {"Dec  6 2026", "20261206"},
        {"Jan 31 2027", "20270131"},
        {"Sep 10 2026", "20260910"},
        {"Xyz  1 2026", "20260001"},  // unknown month gives month 0
    };
    for (const auto& c : cases) {
        // Eight digits and the terminating null.
        char buffer[9];
        formatBuildDate(c.compiler, buffer);
        EXPECT_STREQ(buffer, c.expected) << c.compiler;
    }
}

// A factorization refused for want of memory names what it needs, as the
// library's analysis estimated it, beside what is free; without an estimate
// (the analysis itself ran short) it names what is free.
TEST(Guard, MemoryRefusalNamesTheFactorizationsNeed) {
    Zelto z;
    z.numEquations = 3060300;
    z.iparm[16] = 15 * 1024 * 1024;  // kB: 15 GB
    const std::string withNeed = z.reportSolverError(ERR_NOT_ENOUGH_MEMORY, mathlib::kErrorMemory);
    // A match at position 0 makes this a prefix check. The amount of free memory differs between
    // machines, so only the text around it is compared.
    EXPECT_EQ(withNeed.rfind(": the system has 3060300 DOFs, its factorization needs 15.0 GB and ", 0), 0u) << withNeed;
    EXPECT_NE(withNeed.find(" GB of memory are free. Close other programs, or use a coarser mesh"), std::string::npos)
        << withNeed;
    int counted[64] = {};
    // The object's own iparm still says 15 GB, so finding 0.5 GB (524288 / 1048576) proves that
    // the array passed in takes precedence.
    counted[16] = 512 * 1024;  // a count's own parameters: 0.5 GB
    EXPECT_NE(z.reportSolverError(ERR_NOT_ENOUGH_MEMORY, mathlib::kErrorMemory, counted).find("needs 0.5 GB"),
              std::string::npos);
    z.iparm[16] = 0;
    const std::string withoutNeed = z.reportSolverError(ERR_NOT_ENOUGH_MEMORY, mathlib::kErrorMemory);
    EXPECT_EQ(withoutNeed.rfind(": the system has 3060300 DOFs", 0), 0u) << withoutNeed;
    EXPECT_EQ(withoutNeed.find("needs"), std::string::npos) << withoutNeed;
}

TEST(Guard, ExceptionsBecomeCodes) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    EXPECT_EQ(z.guarded([]() -> ZELTO_ERROR { throw std::bad_alloc(); }), ERR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(z.guarded([]() -> ZELTO_ERROR { throw std::runtime_error("x"); }), ERR_SYSTEM_SOLVER_PROBLEM);
    EXPECT_EQ(z.guarded([]() -> ZELTO_ERROR { return ERR_NONE; }), ERR_NONE);
    // This callable returns nothing, so the recorded line is the only sign that a non-standard
    // exception was caught.
    z.guarded([]() { throw 42; });
    // An int callable yields 0 after an exception, so the failure shows only in the callback.
    EXPECT_EQ(z.guarded([]() -> int { throw std::bad_alloc(); }), 0);
    // Four throws leave four lines; the call that returned ERR_NONE adds none.
    EXPECT_EQ(cb.lines, (std::vector<std::string>{"E:Not enough memory", "E:Problem running system solver",
                                                  "E:Problem running system solver", "E:Not enough memory"}));
}

TEST(RunControl, StopIsAnnouncedOnlyWhenAsked) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    EXPECT_EQ(z.checkRunState(true), 0);
    z.requestStop();
    // The quiet check leaves the stop pending, so the next one still returns -1 and can announce
    // it.
    EXPECT_EQ(z.checkRunState(false), -1);
    EXPECT_TRUE(cb.lines.empty());
    EXPECT_EQ(z.checkRunState(true), -1);
    EXPECT_EQ(cb.lines, (std::vector<std::string>{"M:", "W:Termination requested by user"}));
    // The last request wins.
    z.requestResume();
    EXPECT_EQ(z.checkRunState(true), 0);
}

TEST(RunControl, PauseHoldsUntilResumeOrStop) {
    for (bool endWithStop : {false, true}) {
        Zelto z;
        RecordingCallback cb;
        z.setCallback(&cb, false);
        z.requestPause();
        std::atomic<bool> entered{false};
        // Starts at 1, which neither outcome (0 or -1) uses, so reading 1 means the check has not
        // returned.
        std::atomic<int> result{1};
        std::thread worker([&] {
            // Set before the check is called, so it shows only that the thread is running; the
            // sleep below gives the check time to return wrongly.
            entered = true;
            result = z.checkRunState(false);
        });
        while (!entered) std::this_thread::yield();
        // The worker cannot finish while paused; give it time to prove it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(result.load(), 1);
        if (endWithStop)
            z.requestStop();
        else
            z.requestResume();
        // The recorded lines are a plain vector without a lock, so they are read only after the
        // worker has ended.
        worker.join();
        if (endWithStop) {
            // A check that waited announces the stop even when not asked to.
            EXPECT_EQ(result.load(), -1);
            EXPECT_EQ(cb.lines, (std::vector<std::string>{"M:", "W:Termination requested by user"}));
        } else {
            EXPECT_EQ(result.load(), 0);
            EXPECT_TRUE(cb.lines.empty());
        }
    }
}
