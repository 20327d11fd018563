// The memory of task runs: the estimate of a run's peak against the peaks
// measured on whole solver runs, and the gate that holds a run back while
// the runs under way leave too little memory beside them (a made-up free
// memory stands in for the system's).
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "tasks/RunMemory.h"

namespace {

constexpr double kGB = 1024.0 * 1024.0 * 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;

// Peaks of whole runs, measured on this program's solvers (process peak
// resident memory of bench/peer_bench's ZeltoSolver runs, of the window on
// the wing box above its own, of the panel-method benches): the estimate
// stays within a quarter of each.
TEST(RunMemory, TheEstimateFollowsThePeaksOfMeasuredRuns) {
    struct Case {
        const char* what;
        RunSize size;
        double measured;  // bytes
    };
    const Case cases[] = {
        {"hexahedral block, 103 530 equations, static", {103530, 0, 34000, 0, false, 0, false}, 1134 * kMiB},
        {"hexahedral block, 307 500 equations, static", {307500, 0, 100000, 0, false, 0, false}, 4721 * kMiB},
        {"hexahedral block, 103 530 equations, 20 modes", {103530, 0, 34000, 0, true, 0, false}, 1646 * kMiB},
        {"wing box, 95 000 shells, static", {576000, 95000, 0, 0, false, 0, false}, 2.44 * kGB},
        {"wing box, 95 000 shells, modes", {576000, 95000, 0, 0, true, 0, false}, 3.46 * kGB},
        {"panel model, 2 500 panels, dense LU", {0, 0, 0, 0, false, 2500, false}, 65 * kMiB},
        {"panel model, 10 098 panels, compressed", {0, 0, 0, 0, false, 10098, false}, 402 * kMiB},
    };
    for (const Case& c : cases) {
        const double estimate = EstimateRunBytes(c.size);
        EXPECT_GT(estimate, 0.75 * c.measured) << c.what;
        EXPECT_LT(estimate, 1.25 * c.measured) << c.what;
    }
    EXPECT_EQ(EstimateRunBytes(RunSize{}), 0.0);
    EXPECT_EQ(FormatMemory(3.24 * kGB), "3.2 GB");
    EXPECT_EQ(FormatMemory(420 * kMiB), "420 MB");
}

// The gate's rule, case by case: what is admitted at once, what waits (and
// what it is told), what a departure lets in.
TEST(RunMemory, TheGateAdmitsWhatFitsBesideTheAdmittedRunsAndHoldsTheRestUntilTheyLeave) {
    std::atomic<double> free{10 * kGB};
    RunMemoryGate gate([&] { return free.load(); });
    const std::atomic<bool> go{false};
    int told = 0;
    double toldNeed = 0.0, toldLeft = 0.0;
    const auto tell = [&](double need, double left) { ++told, toldNeed = need, toldLeft = left; };

    // Alone, a run is never held back, whatever it needs.
    {
        RunMemoryGate::Pass huge = gate.Enter(50 * kGB, go, tell);
        EXPECT_TRUE(huge.admitted());
        EXPECT_EQ(told, 0);
    }
    EXPECT_EQ(gate.Admitted(), 0);

    // 3 + 5 GB fit in 90 % of 10 GB.
    RunMemoryGate::Pass first = gate.Enter(3 * kGB, go, tell);
    RunMemoryGate::Pass second = gate.Enter(5 * kGB, go, tell);
    EXPECT_TRUE(second.admitted());
    EXPECT_EQ(gate.Admitted(), 2);
    // The first two have taken memory since: 4 GB free now, 9 - 8 = 1 GB
    // left beside them; 2 GB wait until one of them leaves.
    free = 4 * kGB;
    std::promise<void> waitingSeen;
    std::future<RunMemoryGate::Pass> third = std::async(std::launch::async, [&] {
        return gate.Enter(2 * kGB, go, [&](double need, double left) {
            tell(need, left);
            waitingSeen.set_value();
        });
    });
    waitingSeen.get_future().wait();
    EXPECT_EQ(told, 1);
    EXPECT_DOUBLE_EQ(toldNeed, 2 * kGB);
    EXPECT_NEAR(toldLeft, 1 * kGB, 1.0);
    EXPECT_EQ(gate.Admitted(), 2);
    free = 9 * kGB;  // the second gave its memory back
    second.Leave();
    RunMemoryGate::Pass admitted = third.get();
    EXPECT_TRUE(admitted.admitted());
    EXPECT_EQ(gate.Admitted(), 2);

    // Other programs took memory after the first run came in: what is left
    // follows the free memory now (2 GB free + 5 GB needed: 0.9 * 7 - 5).
    admitted.Leave();
    first.Leave();
    free = 10 * kGB;
    RunMemoryGate::Pass a = gate.Enter(3 * kGB, go, tell);
    RunMemoryGate::Pass b = gate.Enter(2 * kGB, go, tell);
    ASSERT_TRUE(b.admitted());
    free = 2 * kGB;
    std::atomic<bool> stop{false};
    std::promise<double> leftSeen;
    std::future<RunMemoryGate::Pass> c = std::async(std::launch::async, [&] {
        return gate.Enter(1.5 * kGB, stop, [&](double, double left) { leftSeen.set_value(left); });
    });
    EXPECT_NEAR(leftSeen.get_future().get(), 0.9 * 7 * kGB - 5 * kGB, 1.0);
    // A stop ends the wait without admission.
    stop = true;
    EXPECT_FALSE(c.get().admitted());
    EXPECT_EQ(gate.Admitted(), 2);

    // A system that does not tell its free memory holds nothing back.
    free = 0.0;
    EXPECT_TRUE(gate.Enter(100 * kGB, go, tell).admitted());
}

}  // namespace
