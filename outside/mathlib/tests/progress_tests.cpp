// The progress hook reaches the context of the call that reports, on its own
// thread; a stop ends that call only; a blocking hook pauses it.
#include "outside/mathlib.h"
#include "test_matrices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using namespace mathlib_test;

namespace {

// What a solver object keeps for its hook.
struct Context {
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<int> foreign{0};  // calls that reached this context from another call
    std::string stopAtStage;      // request a stop when this stage reports
    std::thread::id owner;
};

int hook(void* context, int* thread, int* step, char* stage, int stageLength) {
    auto* c = static_cast<Context*>(context);
    c->calls++;
    if (std::this_thread::get_id() != c->owner || thread == nullptr || step == nullptr || *step < 0 ||
        *step > 100)
        c->foreign++;
    if (!c->stopAtStage.empty() && std::string(stage, stageLength) == c->stopAtStage) c->stop = true;
    return c->stop ? -1 : 0;
}

int runEigen(const Csr& k, const Csr& b, double hi, int m0) {
    int fpm[128];
    mathlib::feastinit(fpm);
    std::vector<double> e(m0), x(static_cast<size_t>(m0) * k.n), res(m0);
    double epsout = 0, emin = 0.0, emax = hi;
    int loop = 0, m = 0, info = -99, n = k.n;
    mathlib::dfeast_scsrgv("U", &n, k.a.data(), k.ia.data(), k.ja.data(), b.a.data(), b.ia.data(), b.ja.data(), fpm,
                           &epsout, &loop, &emin, &emax, &m0, e.data(), x.data(), &m, res.data(), &info);
    return info;
}

int runFactor(const Csr& k) {
    void* pt[64] = {};
    int iparm[64] = {};
    iparm[0] = 1;
    iparm[1] = 3;
    int maxfct = 1, mnum = 1, mtype = 2, phase = 12, n = k.n, perm = 0, nrhs = 0, msglvl = 0, error = -99;
    mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, k.a.data(), k.ia.data(), k.ja.data(), &perm, &nrhs,
                     iparm, &msglvl, nullptr, nullptr, &error);
    int release = -1, ignored = 0;
    mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &release, &n, nullptr, nullptr, nullptr, &perm, &nrhs, iparm,
                     &msglvl, nullptr, nullptr, &ignored);
    return error;
}

}  // namespace

// Two solver contexts analyse at once on two threads. The first asks to stop
// as soon as its eigen iteration reports; the second completes. Each hook
// call reaches only the context of the call that made it.
TEST(ProgressHook, StopEndsOnlyItsOwnCall) {
    const int n = 3000;
    const Csr k = laplacian1d(n);
    const Csr b = onPattern(k, diagonal(std::vector<double>(n, 1.0)));
    const double hi = 0.5 * (laplacian1dEigenvalue(n, 25) + laplacian1dEigenvalue(n, 26));
    Context stopping, running;
    stopping.stopAtStage = "eigensolver";
    int stoppedInfo = 0, runningInfo = 0, factorError = 0;
    std::thread first([&] {
        stopping.owner = std::this_thread::get_id();
        mathlib::ProgressScope scope(&hook, &stopping);
        stoppedInfo = runEigen(k, b, hi, 40);
    });
    std::thread second([&] {
        running.owner = std::this_thread::get_id();
        mathlib::ProgressScope scope(&hook, &running);
        runningInfo = runEigen(k, b, hi, 40);
        factorError = runFactor(laplacian2d(100, 100));
    });
    first.join();
    second.join();
    EXPECT_EQ(stoppedInfo, mathlib::kFeastStopped);
    EXPECT_EQ(runningInfo, 0);
    EXPECT_EQ(factorError, 0);
    EXPECT_GT(running.calls.load(), stopping.calls.load());
    EXPECT_EQ(stopping.foreign.load(), 0);
    EXPECT_EQ(running.foreign.load(), 0);
}

// A stop during the direct solver's phases returns the stop error; without a
// scope nothing reports and the same call completes.
TEST(ProgressHook, StopBetweenPhasesAndNoScope) {
    const Csr k = laplacian2d(60, 60);
    Context c;
    c.owner = std::this_thread::get_id();
    c.stopAtStage = "factorization";
    {
        mathlib::ProgressScope scope(&hook, &c);
        EXPECT_EQ(runFactor(k), mathlib::kErrorStopped);
        {
            // An inner scope with no hook: the always-continue routine.
            mathlib::ProgressScope none(nullptr, nullptr);
            EXPECT_EQ(runFactor(k), 0);
        }
        EXPECT_EQ(runFactor(k), mathlib::kErrorStopped) << "the outer scope is restored";
    }
    const int callsBefore = c.calls.load();
    EXPECT_EQ(runFactor(k), 0);
    EXPECT_EQ(c.calls.load(), callsBefore) << "no scope, no hook";
}

// Pause: the hook blocks until another thread resumes; the call then completes.
TEST(ProgressHook, BlockingHookPausesTheCall) {
    struct Pause {
        std::mutex mutex;
        std::condition_variable cv;
        bool paused = false, resumed = false;
    } pause;
    auto blocking = [](void* context, int*, int*, char*, int) -> int {
        auto* p = static_cast<Pause*>(context);
        std::unique_lock<std::mutex> lock(p->mutex);
        if (!p->resumed) {
            p->paused = true;
            p->cv.notify_all();
            p->cv.wait(lock, [p] { return p->resumed; });
        }
        return 0;
    };
    int error = -99;
    std::thread worker([&] {
        mathlib::ProgressScope scope(blocking, &pause);
        error = runFactor(laplacian2d(50, 50));
    });
    {
        std::unique_lock<std::mutex> lock(pause.mutex);
        pause.cv.wait(lock, [&] { return pause.paused; });
        EXPECT_EQ(error, -99) << "held while paused";
        pause.resumed = true;
        pause.cv.notify_all();
    }
    worker.join();
    EXPECT_EQ(error, 0);
}
