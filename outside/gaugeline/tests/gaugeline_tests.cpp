/*
 * Checks the bar texts for percentage and step progress, for reuse of one object and for redrawing
 * in place. The expected texts come from bar(), which shares only kWidth with the class.
 */
#include "outside/gaugeline.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
std::string bar(int hashes, int percent) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d %%", percent);
    return "[" + std::string(hashes, '#') + std::string(Gaugeline::kWidth - hashes, '.') + tail;
}
}  // namespace

TEST(Gaugeline, PercentageBar) {
    Gaugeline g;
    EXPECT_EQ(g.initialize(), bar(0, 0));
    // 45 % of 50 cells is 22.5, floored to 22 hashes.
    EXPECT_EQ(g.updateTotalProgressPercentage(45.0f), bar(22, 45));
    EXPECT_EQ(g.updateTotalProgressPercentage(100.0f), bar(50, 100));
    EXPECT_EQ(g.updateTotalProgressPercentage(250.0f), bar(50, 100));
    EXPECT_EQ(g.updateTotalProgressPercentage(-3.0f), bar(0, 0));
    // Not-a-number must draw an empty bar, not reach the cast to int.
    EXPECT_EQ(g.updateTotalProgressPercentage(std::numeric_limits<float>::quiet_NaN()), bar(0, 0));
    EXPECT_EQ(g.finalize(), bar(50, 100));
}

TEST(Gaugeline, StepBarAndReuse) {
    Gaugeline g;
    EXPECT_EQ(g.initialize(10), bar(0, 0));
    EXPECT_EQ(g.updateProgress(5), bar(25, 50));
    EXPECT_EQ(g.updateProgress(10), bar(50, 100));
    EXPECT_EQ(g.finalize(), bar(50, 100));
    // Reused for a percentage bar, then a bar over zero steps (counted as one).
    EXPECT_EQ(g.initialize(), bar(0, 0));
    EXPECT_EQ(g.updateTotalProgressPercentage(50.0f), bar(25, 50));
    g.initialize(0);
    EXPECT_EQ(g.updateProgress(1), bar(50, 100));
}

TEST(Gaugeline, TextsAreRedrawableLines) {
    Gaugeline g;
    // finalize() without a started bar still gives a complete bar.
    for (const std::string& t : {g.finalize(), g.initialize(), g.updateProgress(3), g.finalize()}) {
        // A line break would keep the next text from covering this one; equal sizes make it cover
        // fully.
        EXPECT_EQ(t.find('\n'), std::string::npos);
        EXPECT_EQ(t.find('\r'), std::string::npos);
        EXPECT_EQ(t.size(), bar(0, 0).size());
    }
}
