// The harmonic analysis on the compressed influence matrix against the dense
// LU on a larger model (slow: the dense complex LU of 5 000 panels).
#include <gtest/gtest.h>

#include "harmonic_compare.h"

// A thin wing of 5 000 panels (250 wake strips of 100 rows): the generalized
// forces within 1e-5 of their largest entry at two reduced frequencies.
TEST(VoranIterativeValidation, HarmonicForcesAgreeWithTheDenseLUAt5000Panels) {
    EXPECT_LE(harmonictest::harmonicDifference("thin wing, 5 000 panels",
                                               testmesh::thinWing(testmesh::rectangular(8.0), 20, 250), {0.1f, 0.8f}),
              1e-5);
}
