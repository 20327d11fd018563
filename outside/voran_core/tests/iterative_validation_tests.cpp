// The harmonic and transient analyses on the compressed influence matrices
// against the dense LU on larger models (slow: the dense LU of 5 000 panels).
#include <gtest/gtest.h>

#include "harmonic_compare.h"
#include "transient_compare.h"

// A thin wing of 5 000 panels (250 wake strips of 100 rows): the generalized
// forces within 1e-5 of their largest entry at two reduced frequencies.
TEST(VoranIterativeValidation, HarmonicForcesAgreeWithTheDenseLUAt5000Panels) {
    EXPECT_LE(harmonictest::harmonicDifference("thin wing, 5 000 panels",
                                               testmesh::thinWing(testmesh::rectangular(8.0), 20, 250), {0.1f, 0.8f}),
              1e-5);
}

// Pitching wings of 5 000 panels: a thin wing frozen with transpiration (250
// wake strips of 15 rows) and a closed thick wing moving, their loads and
// pressures over the steps within 1e-5 of their largest entry.
TEST(VoranIterativeValidation, TransientLoadsAgreeWithTheDenseLUAt5000Panels) {
    const testmesh::Planform wing = testmesh::rectangular(8.0);
    const transienttest::TransientRun runs[] = {
        {"thin wing, frozen", testmesh::thinWing(wing, 20, 250), 1, 0, 0, false, 5},
        {"thick wing, moving", testmesh::thickWing(wing, 0.12, 20, 125), 0, 0, 0, false, 2},
    };
    for (const auto& run : runs) EXPECT_LE(transienttest::transientDifference(run), 1e-5) << run.name;
}
