// Known answers of the unsteady analyses on fine meshes (slower): Wagner's
// function after an impulsive start, Theodorsen's strip theory for a
// pitching and plunging wing, both approached as the aspect ratio grows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "unsteady_common.h"

namespace {
const double kStations[5] = {1, 2, 5, 10, 20};
}

// Impulsive start at 5 degrees, 16 chordwise panels, a step of 1/16 chord.
// The lift over its steady value runs ahead of Wagner's function: a finite
// wing's young wake has not yet the trailing vortices whose downwash lowers
// its steady lift (R. T. Jones's finite-span functions rise the faster the
// smaller the aspect ratio), and the shed vorticity is placed at discrete
// points. The lead shrinks with the aspect ratio at every station; at aspect
// ratio 40 it is below 0.10 up to 2 semichords and below 0.06 from 5 on.
TEST(VoranUnsteadyValidation, ImpulsiveStartApproachesWagner) {
    const struct { double A; int nSpan; } wings[] = {{10.0, 20}, {20.0, 24}, {40.0, 30}};
    std::vector<double> previous(5, 1.0);
    for (const auto& w : wings) {
        const std::vector<double> r = unsteady::impulsiveLift(w.A, 16, w.nSpan, 1.0 / 16.0);
        ASSERT_EQ(r.size(), 5u);
        for (int k = 0; k < 5; ++k) {
            const double lead = r[k] - unsteady::wagner(kStations[k]);
            std::printf("A=%g s=%g: CL/CLss %.4f, Wagner %.4f, lead %+.4f\n", w.A, kStations[k], r[k],
                        unsteady::wagner(kStations[k]), lead);
            EXPECT_GT(lead, 0.0);
            EXPECT_LT(lead, previous[k]);
            previous[k] = lead;
        }
    }
    for (int k = 0; k < 5; ++k) EXPECT_LT(previous[k], kStations[k] <= 2 ? 0.10 : 0.06) << kStations[k];
}

// A flat wing pitching about mid-chord and plunging: the generalized forces
// against Theodorsen's strip values (section forces times span) at k = 0.1,
// 0.3, 0.5 and 1. The relative difference (Frobenius norm of the 2 x 2
// matrix) falls with the aspect ratio up to k = 0.5, where the tips take
// more than the lattice's own error on 16 uniform chord panels (some 2 % at
// mid-span); at k = 1 the two are alike from aspect ratio 20 on (1.95 and
// 2.07 % at 20 and 40, the tips' share 1.6 % at 40), and there it falls
// from aspect ratio 10 to 20.
TEST(VoranUnsteadyValidation, HarmonicForcesApproachStripTheory) {
    const std::vector<float> k = {0.1f, 0.3f, 0.5f, 1.0f};
    const double b = 0.5;
    const struct { double A; int nSpan; } wings[] = {{10.0, 30}, {20.0, 40}, {40.0, 60}};
    std::vector<double> previous(k.size(), 1.0);
    for (const auto& w : wings) {
        flow::Solver v = flow::make();
        const testmesh::Mesh m = testmesh::thinWing(testmesh::rectangular(w.A), 16, w.nSpan, 0, true);
        ASSERT_EQ(m.load(v.get()), 0);
        v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
        v->setWakeLength(40.0f);
        v->setNumWakeRows(200);
        const unsteady::Gaf g = unsteady::rigidGafs(v.get(), m, 0.5, k, static_cast<float>(b));
        ASSERT_EQ(g.code, 0);
        for (size_t f = 0; f < k.size(); ++f) {
            const double d = unsteady::stripDifference(g, f, k[f], w.A, b);
            std::printf("A=%g k=%g: relative difference from strip theory %.4f\n", w.A, k[f], d);
            if (k[f] < 1.0f || w.A <= 20.0) {
                EXPECT_LT(d, previous[f]) << k[f];
            }
            previous[f] = d;
        }
    }
    for (double d : previous) EXPECT_LT(d, 0.045);
}
