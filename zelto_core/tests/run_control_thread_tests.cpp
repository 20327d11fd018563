// Run control from another thread while a linear static analysis runs on its
// own thread, as the application's task runner and the Python module drive
// it: the progress read all along, and a pause, a resume and a stop requested
// while the run is inside the assembly or inside the factorization.
//
// The worker is held at a gate (inside the solver's own message to the
// callback) until the controller has made its request, so each request lands
// in the phase it names; what happens next is the solver's. These tests also
// run under ThreadSanitizer (the tsan label), which checks every access the
// two threads share.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"

using namespace ZELTO;
using namespace ZELTO::apitest;

namespace {

// A clamped block of 10 x 3 x 3 steel hexahedra of 10 mm under a tip load.
// Node (i, j, k) is i + 11 (j + 4 k).
SolverPtr clampedBlock(ZELTO_STORAGE_SYSTEM storage) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    z->addMaterial(210000.0f, 0.3f, 7.85e-9f);
    z->addSolidProperty(0);
    std::vector<float> xyz;
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j <= 3; ++j)
            for (int i = 0; i <= 10; ++i) xyz.insert(xyz.end(), {10.0f * i, 10.0f * j, 10.0f * k});
    z->storeNodes(static_cast<int>(xyz.size() / 3), xyz.data());
    auto n = [](int i, int j, int k) { return i + 11 * (j + 4 * k); };
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 10; ++i) {
                const int h[8] = {n(i, j, k),     n(i + 1, j, k),     n(i + 1, j + 1, k),     n(i, j + 1, k),
                                  n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1), n(i, j + 1, k + 1)};
                z->addHexaElement(0, h);
            }
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j <= 3; ++j)
            for (int dof = 0; dof < 3; ++dof) z->addConstraint(n(0, j, k), dof);
    z->addForce(n(10, 3, 3), 2, -100.0f, 0);
    return z;
}
constexpr int kTip = 10 + 11 * (3 + 4 * 3);

// Holds the run's own thread at the first message of a phase until the
// controlling thread opens the gate. The phase is named by a line of the
// solver ("Assembling global system matrices...") or, for the factorization,
// by the first progress-bar text sent from inside the math library's call.
class GatedCallback : public IZeltoCallback {
public:
    explicit GatedCallback(std::string gate) : gate_(std::move(gate)) {}

    void message(const char* text, bool newLine) override {
        // The factorization, or the iteration that takes its place (ITERATIVE).
        if (newLine && (std::strcmp(text, "Analyzing and factorizing system matrix...") == 0 ||
                        std::strcmp(text, "Solving iteratively (algebraic multigrid conjugate gradient)...") == 0))
            barsInFactorization_ = 0;
        const bool atGate = newLine ? gate_ == text
                                    : gate_ == "inside the factorization" && barsInFactorization_ >= 0 &&
                                          ++barsInFactorization_ == 2;  // the first bar is drawn before the call
        if (!atGate || passed_.load()) return;
        reached_.store(true);
        while (!open_.load()) std::this_thread::yield();
        passed_.store(true);
    }
    void warning(const char* text) override {
        if (std::strcmp(text, "Termination requested by user") == 0) ++stopAnnouncements_;
    }
    void error(const char*) override {}

    // The controlling thread's side.
    void waitUntilReached() const {
        while (!reached_.load()) std::this_thread::yield();
    }
    void open() { open_.store(true); }
    bool reached() const { return reached_.load(); }
    // Times the termination warning went out (once per stopped run).
    int stopAnnouncements() const { return stopAnnouncements_.load(); }

private:
    const std::string gate_;
    int barsInFactorization_ = -1;  // counted on the run's thread only
    std::atomic<bool> reached_{false}, open_{false}, passed_{false};
    std::atomic<int> stopAnnouncements_{0};
};

float tipDeflection(IZelto& z) {
    float v = 0.0f;
    EXPECT_EQ(z.getDisplacementValue(kTip, 2, 0, &v, LINEAR_STATIC), ERR_NONE);
    return v;
}

}  // namespace

// Progress read from another thread never falls, stays within 0 to 1 and
// ends at 1, with every storage (ITERATIVE: the multigrid iteration).
TEST(RunControlThreads, ProgressReadFromAnotherThreadRisesToTheEnd) {
    for (ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE, ITERATIVE}) {
        SCOPED_TRACE(storage == SPARSE ? "sparse" : storage == DENSE ? "dense" : "iterative");
        SolverPtr z = clampedBlock(storage);
        std::atomic<bool> finished{false};
        std::atomic<int> code{-1};
        std::thread worker([&] {
            code = z->runLinearStatic();
            finished = true;
        });
        std::vector<float> samples;
        while (!finished.load()) samples.push_back(z->getProgress());
        worker.join();
        samples.push_back(z->getProgress());
        EXPECT_EQ(code.load(), ERR_NONE);
        EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end()));
        EXPECT_GE(samples.front(), 0.0f);
        EXPECT_EQ(samples.back(), 1.0f);
    }
}

// A pause requested from another thread inside the assembly or inside the
// factorization holds the run until it is resumed; the run then gives the
// answer of a run left alone. A stop, alone or after a pause, ends the run
// with 0, the stop announced and no results; the next run completes. With
// ITERATIVE the library call is the multigrid iteration.
TEST(RunControlThreads, PauseResumeAndStopInsideAssemblyAndFactorization) {
    enum Action { PAUSE_THEN_RESUME, STOP, PAUSE_THEN_STOP };
    for (ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE, ITERATIVE}) {
        float reference = 0.0f;
        {
            SolverPtr z = clampedBlock(storage);
            ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
            reference = tipDeflection(*z);
            ASSERT_LT(reference, 0.0f);
        }
        for (const char* gate : {"Assembling global system matrices...", "inside the factorization"})
            for (Action action : {PAUSE_THEN_RESUME, STOP, PAUSE_THEN_STOP}) {
                SCOPED_TRACE(std::string(storage == SPARSE ? "sparse, " : storage == DENSE ? "dense, " : "iterative, ") +
                             gate + ", action " +
                             std::to_string(action));
                SolverPtr z = clampedBlock(storage);
                GatedCallback cb(gate);
                z->setCallback(&cb, true);
                std::atomic<int> code{-1};
                std::thread worker([&] { code = z->runLinearStatic(); });
                cb.waitUntilReached();
                if (action == STOP) z->requestStop();
                else z->requestPause();
                cb.open();
                // While paused the progress does not move past the phase.
                const float progressWhilePaused = z->getProgress();
                EXPECT_LT(progressWhilePaused, 1.0f);
                if (action == PAUSE_THEN_RESUME) z->requestResume();
                if (action == PAUSE_THEN_STOP) z->requestStop();
                worker.join();
                EXPECT_EQ(code.load(), ERR_NONE);
                // The solver's own record of the stop, whatever its wording.
                EXPECT_EQ(z->wasStopped(), action != PAUSE_THEN_RESUME);
                float v = 0.0f;
                if (action == PAUSE_THEN_RESUME) {
                    EXPECT_EQ(cb.stopAnnouncements(), 0);
                    EXPECT_NEAR(tipDeflection(*z), reference, 1e-6f * -reference);
                    EXPECT_EQ(z->getProgress(), 1.0f);
                    continue;
                }
                // A stop after a pause inside the library is announced once,
                // not by the library's hook and again by the run.
                EXPECT_EQ(cb.stopAnnouncements(), 1);
                EXPECT_EQ(z->getDisplacementValue(kTip, 2, 0, &v, LINEAR_STATIC), ERR_ANALYSIS_NOT_RUN);
                // The next run, left alone, completes.
                z->setCallback(nullptr, false);
                ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
                EXPECT_FALSE(z->wasStopped());
                EXPECT_NEAR(tipDeflection(*z), reference, 1e-6f * -reference);
            }
    }
}
