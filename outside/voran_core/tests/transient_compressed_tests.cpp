// The transient analysis on the compressed influence matrices (GMRES) against
// the dense LU, its re-solves, its fallback to the LU and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "transient_compare.h"

using transienttest::TransientRun;

// Loads and pressures of pitching wings of about 2 000 panels over six steps
// agree with the dense LU within 1e-5 of their largest entry: a thin wing
// (doublet sheet, flow tangency) frozen with transpiration and moving, with
// the wake propagated; a closed thick wing (sources and doublets, Dirichlet
// rows) frozen from a steady start and moving; a closed thick wing of
// doublets alone (the outer potential, the rank-one term), moving.
TEST(VoranTransientCompressed, AgreesWithTheDenseLU) {
    const testmesh::Planform wing = testmesh::rectangular(8.0);
    const TransientRun runs[] = {
        {"thin wing, frozen", testmesh::thinWing(wing, 10, 200), 1, 0, 0, false, 6},
        {"thin wing, moving, propagated wake", testmesh::thinWing(wing, 10, 200), 0, 0, 2, false, 4},
        {"thick wing, frozen, steady start", testmesh::thickWing(wing, 0.12, 10, 100), 1, 0, 0, true, 6},
        {"thick wing, moving", testmesh::thickWing(wing, 0.12, 10, 100), 0, 0, 0, false, 3},
        {"thick wing of doublets, moving", testmesh::thickWing(wing, 0.12, 10, 100), 0, 1, 0, false, 3},
    };
    for (const TransientRun& run : runs) EXPECT_LE(transienttest::transientDifference(run), 1e-5) << run.name;
}
