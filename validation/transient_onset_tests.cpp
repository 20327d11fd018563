// The transient aeroelastic task's flutter onset against the frequency-domain
// p-k solution of the same plate wing on the same panels (1000 x 3000 mm, 6
// chord x 10 span quads, root clamped; the fixture of the task's tests). The
// reference is the p-k solution converged in what it discretises: enough
// modes (20 and 30 give the same first flutter, near 23.9 m/s at 8.77 Hz
// from the seventh mode) and harmonic wake rows of a fiftieth of the chord.
// Both analyses start the wake with the trailing-edge panels' strength
// lagged to the edge and load the trailing-edge panels with the same
// surface gradient (the edge's convected slope, weighted a quarter), so this
// is the same linear model on the same lattice, the one in the time domain
// and the other in the frequency domain. The flutter speed itself is this
// lattice's (a regression value): with the trailing-edge panels loaded by
// half the one-sided difference, the 6 chord panels fell 40 % short of a
// chord-bending mode's damping and that mode's branch fluttered first, near
// 14.25 m/s at 7.79 Hz. The run is the
// task as a user sets it (frozen panels, no structural damping, an impulsive
// start, steps of 5 ms: the onset is 1.6 % above the reference with them,
// 0.9 % with 2.5 ms and 4.1 % with 10 ms), at 3 % below and above the
// reference; its growth rate is that of the pole of the tip's history nearest the flutter frequency
// (matrix pencil, dense LAPACK), and the onset is where the rate,
// interpolated between the two runs, is zero.
#include <gtest/gtest.h>

#include <cstdio>

#include "TransientWingFlutter.h"

namespace {

using namespace fixtures;

TEST(TransientFlutterOnset, AgreesWithTheConvergedPkSolution) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    const HarmonicWake fine{20000.0, 1000};  // rows of 20 mm
    const FlutterPoint pk = FirstFlutter(wing, 20, fine);
    ASSERT_GT(pk.speed, 0.0);
    // Converged in the modes and the wake rows.
    const FlutterPoint more = FirstFlutter(wing, 30, fine), coarser = FirstFlutter(wing, 20, {20000.0, 400});
    EXPECT_NEAR(more.speed / pk.speed, 1.0, 0.005);
    EXPECT_NEAR(coarser.speed / pk.speed, 1.0, 0.005);
    EXPECT_NEAR(pk.speed, 23900.0, 250.0);
    EXPECT_NEAR(pk.frequency, 8.77, 0.05);
    EXPECT_EQ(pk.mode, 7);

    ImpulsiveRun run;
    run.increment = 0.005;
    run.duration = 6.0;
    const Onset onset = TransientOnset(wing, pk, run, 1.0, {0.97, 1.03});
    ASSERT_TRUE(onset.error.empty()) << onset.error;
    ASSERT_EQ(onset.samples.size(), 2u);
    EXPECT_LT(onset.samples[0].pole.sigma, 0.0) << "damped at 0.97 of the p-k flutter speed";
    EXPECT_GT(onset.samples[1].pole.sigma, 0.0) << "growing at 1.03 of it";
    EXPECT_TRUE(onset.bracketed);
    EXPECT_NEAR(onset.speed / pk.speed, 1.0, 0.03);
    EXPECT_NEAR(onset.frequency / pk.frequency, 1.0, 0.02);
    std::printf("| transient flutter onset | p-k %.1f mm/s, %.3f Hz | transient %.1f mm/s, %.3f Hz | %.4f | [0.97, 1.03] |\n",
                pk.speed, pk.frequency, onset.speed, onset.frequency, onset.speed / pk.speed);
    RecordProperty("onset_over_pk", std::to_string(onset.speed / pk.speed));
}

}  // namespace
