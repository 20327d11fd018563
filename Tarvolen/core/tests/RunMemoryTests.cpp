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

// Peaks of whole runs, measured on this program's solvers (peak resident
// memory of the ZeltoSolver process, bench/peer_bench's decks and generated
// shell cylinders and beam grillages, docs/performance.md; of the window on
// the wing box above its own; of the panel-method benches). Static runs: the
// estimate within a quarter of each. Eigenvalue runs (20 modes, 10 buckling
// modes) by the road of their range search's inertia count: with four
// threads it always comes after the Lanczos estimate; with sixteen it may
// run beside it (forced in the runs measured, where the shared machine's
// idle cores would have kept it after), and the estimate, not knowing the
// road, bounds both. Every eigenvalue estimate is at least the peak and at
// most a quarter above it.
TEST(RunMemory, TheEstimateBoundsThePeaksOfMeasuredRuns) {
    struct Case {
        const char* what;
        RunSize size;
        double measured;  // bytes
    };
    const auto solids = [](double n, std::int64_t count, bool modes, int threads, bool buckling = false) {
        return RunSize{.equations = n, .solids = count, .eigenvalues = modes, .buckling = buckling, .threads = threads};
    };
    const auto shells = [](double n, std::int64_t count, std::int64_t beams, bool modes, int threads,
                           bool buckling = false) {
        return RunSize{.equations = n, .shells = count, .beams = beams, .eigenvalues = modes, .buckling = buckling,
                       .threads = threads};
    };
    // Equations as the task counts them: three DOFs a node in a model of
    // solids, six otherwise.
    const Case statics[] = {
        {"hexahedral block 70 x 28 x 16, static", solids(105009, 31360, false, 16), 1138 * kMiB},
        {"hexahedral block 80 x 32 x 18, static", solids(152361, 46080, false, 16), 1815 * kMiB},
        {"hexahedral block 100 x 40 x 24, static", solids(307500, 96000, false, 16), 4721 * kMiB},
        {"cover panel n = 24, static", shells(334950, 55296, 1920, false, 16), 1267 * kMiB},
        {"shell cylinder 160 x 320, static", shells(309120, 51200, 0, false, 16), 1242 * kMiB},
        {"beam grillage 200 x 200, static", shells(240000, 0, 79600, false, 16), 815 * kMiB},
        {"wing box, 95 000 shells, static", shells(576000, 95000, 0, false, 16), 2.44 * kGB},
        {"panel model, 2 500 panels, dense LU", RunSize{.panels = 2500}, 65 * kMiB},
        {"panel model, 10 098 panels, compressed", RunSize{.panels = 10098}, 402 * kMiB},
    };
    for (const Case& c : statics) {
        const double estimate = EstimateRunBytes(c.size);
        EXPECT_GT(estimate, 0.75 * c.measured) << c.what;
        EXPECT_LT(estimate, 1.25 * c.measured) << c.what;
    }
    const Case eigenvalues[] = {
        // 20 modes, four threads: the count after the estimate.
        {"hexahedral block 40 x 20 x 12, modes, count after", solids(33579, 9600, true, 4), 385 * kMiB},
        {"hexahedral block 70 x 28 x 16, modes, count after", solids(105009, 31360, true, 4), 1463 * kMiB},
        {"hexahedral block 80 x 32 x 18, modes, count after", solids(152361, 46080, true, 4), 2325 * kMiB},
        {"cover panel n = 12, modes, count after", shells(84534, 13824, 960, true, 4), 504 * kMiB},
        {"cover panel n = 24, modes, count after", shells(334950, 55296, 1920, true, 4), 1995 * kMiB},
        {"shell cylinder 160 x 320, modes, count after", shells(309120, 51200, 0, true, 4), 1955 * kMiB},
        {"beam grillage 200 x 200, modes, count after", shells(240000, 0, 79600, true, 4), 1247 * kMiB},
        // Sixteen threads: the larger road, here the count beside.
        {"hexahedral block 40 x 20 x 12, modes, count beside", solids(33579, 9600, true, 16), 568 * kMiB},
        {"hexahedral block 70 x 28 x 16, modes, count beside", solids(105009, 31360, true, 16), 2281 * kMiB},
        {"hexahedral block 80 x 32 x 18, modes, count beside", solids(152361, 46080, true, 16), 3735 * kMiB},
        {"cover panel n = 12, modes, count beside", shells(84534, 13824, 960, true, 16), 699 * kMiB},
        {"cover panel n = 24, modes, count beside", shells(334950, 55296, 1920, true, 16), 2823 * kMiB},
        {"shell cylinder 60 x 120, modes, count beside", shells(43920, 7200, 0, true, 16), 403 * kMiB},
        {"shell cylinder 160 x 320, modes, count beside", shells(309120, 51200, 0, true, 16), 2759 * kMiB},
        {"beam grillage 200 x 200, modes, count beside", shells(240000, 0, 79600, true, 16), 1629 * kMiB},
        // The same when the threads are not known.
        {"hexahedral block 80 x 32 x 18, modes, threads not known", solids(152361, 46080, true, 0), 3735 * kMiB},
        // 10 buckling modes: the preload's factor kept beside.
        {"hexahedral block 70 x 28 x 16, buckling, count after", solids(105009, 31360, true, 4, true), 2248 * kMiB},
        {"shell cylinder 160 x 320, buckling, count after", shells(309120, 51200, 0, true, 4, true), 2743 * kMiB},
        {"beam grillage 200 x 200, buckling, count after", shells(240000, 0, 79600, true, 4, true), 1618 * kMiB},
        {"hexahedral block 70 x 28 x 16, buckling, count beside", solids(105009, 31360, true, 16, true), 3102 * kMiB},
        {"shell cylinder 160 x 320, buckling, count beside", shells(309120, 51200, 0, true, 16, true), 3605 * kMiB},
        {"beam grillage 200 x 200, buckling, count beside", shells(240000, 0, 79600, true, 16, true), 2020 * kMiB},
    };
    for (const Case& c : eigenvalues) {
        const double estimate = EstimateRunBytes(c.size);
        EXPECT_GE(estimate, c.measured) << c.what;
        EXPECT_LT(estimate, 1.25 * c.measured) << c.what;
    }
    // The wing box refined to 95 044 shells in the window, its natural
    // frequencies task (6 modes) alone, above the window with the project
    // open (bench_window_memory): 5 048 MiB with the count beside (16
    // threads, forced), the estimate 1.20 times that; 3 029 MiB with four
    // threads, the count after, the estimate 1.38 times that (a bound with
    // room: the rule's bytes per equation are those of 20 modes on the decks).
    const RunSize wingBox{.equations = 568140, .shells = 95044, .eigenvalues = true, .threads = 16};
    EXPECT_GE(EstimateRunBytes(wingBox), 5048 * kMiB);
    EXPECT_LT(EstimateRunBytes(wingBox), 1.25 * 5048 * kMiB);
    RunSize fourThreads = wingBox;
    fourThreads.threads = 4;
    EXPECT_GE(EstimateRunBytes(fourThreads), 3029 * kMiB);
    EXPECT_LT(EstimateRunBytes(fourThreads), 1.4 * 3029 * kMiB);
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
