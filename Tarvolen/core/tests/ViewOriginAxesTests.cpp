// The origin axes' arithmetic: the axes' extents through the origin, the
// ruler's round step as the zoom changes, the label spacing, the side the
// ticks go to, and the tick counts with their limit.
#include <gtest/gtest.h>

#include "views/OriginAxes.h"

namespace {

TEST(ViewOriginAxes, AxesPassTheOriginAndTheModelByFifteenPercent) {
    // A model entirely on the positive side, largest extent 10 (along y).
    DrawnBounds bounds;
    bounds.min[0] = 2.0f, bounds.max[0] = 6.0f;
    bounds.min[1] = 1.0f, bounds.max[1] = 11.0f;
    bounds.min[2] = -3.0f, bounds.max[2] = -1.0f;
    const auto axes = OriginAxisExtents(bounds);
    EXPECT_DOUBLE_EQ(axes[0].first, -1.5);
    EXPECT_DOUBLE_EQ(axes[0].second, 7.5);
    EXPECT_DOUBLE_EQ(axes[1].first, -1.5);
    EXPECT_DOUBLE_EQ(axes[1].second, 12.5);
    EXPECT_DOUBLE_EQ(axes[2].first, -4.5);
    EXPECT_DOUBLE_EQ(axes[2].second, 1.5);
    // A single point: the extent counts as 1.
    DrawnBounds point;
    for (int i = 0; i < 3; ++i) point.min[i] = point.max[i] = 0.0f;
    EXPECT_DOUBLE_EQ(OriginAxisExtents(point)[2].first, -0.15);
    EXPECT_DOUBLE_EQ(OriginAxisExtents(point)[2].second, 0.15);
}

TEST(ViewOriginAxes, TheRulerStepIsTheRoundLengthAboveSeventyUnits) {
    struct Case {
        double unitsPerModelUnit, step;
    };
    const Case cases[] = {
        {70.0, 1.0},     // 70 units cover exactly 1
        {69.0, 2.0},     // a little more than 1: the next round value
        {35.0, 2.0},     // exactly 2
        {34.9, 5.0},
        {14.0, 5.0},
        {13.9, 10.0},
        {700.0, 0.1},    // zoomed in ten times
        {0.07, 1000.0},  // zoomed far out
        {0.0, 0.0},
        {-3.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(OriginRulerStep(c.unitsPerModelUnit), c.step, 1e-12 * c.step) << c.unitsPerModelUnit;
    // Zooming in never makes the step longer, and 70 units always cover at
    // most one step.
    double previous = 1e300;
    for (double b = 0.01; b < 1e5; b *= 1.07) {
        const double step = OriginRulerStep(b);
        EXPECT_LE(step, previous * (1 + 1e-12));
        EXPECT_GE(step * b, 70.0 * (1 - 1e-9));
        previous = step;
    }
}

TEST(ViewOriginAxes, LabelsAreAtLeastFortyFiveUnitsApart) {
    EXPECT_EQ(OriginLabelMultiple(45.0), 1);
    EXPECT_EQ(OriginLabelMultiple(44.9), 2);
    EXPECT_EQ(OriginLabelMultiple(22.5), 2);
    EXPECT_EQ(OriginLabelMultiple(9.0), 5);
    EXPECT_EQ(OriginLabelMultiple(4.5), 10);
    EXPECT_EQ(OriginLabelMultiple(1.0), 50);  // none reaches: the largest
}

TEST(ViewOriginAxes, TicksGoBelowAHorizontalAxisAndRightOfAVerticalOne) {
    struct Case {
        double dx, dy, px, py;
    };
    const Case cases[] = {
        {1.0, 0.0, 0.0, -1.0},   // to the right: below
        {-1.0, 0.0, 0.0, -1.0},  // to the left: below too
        {0.0, 1.0, 1.0, 0.0},    // up: to the right
        {0.0, -1.0, 1.0, 0.0},   // down: to the right too
    };
    for (const Case& c : cases) {
        const auto p = OriginTickSide(c.dx, c.dy);
        EXPECT_DOUBLE_EQ(p[0], c.px) << c.dx << ", " << c.dy;
        EXPECT_DOUBLE_EQ(p[1], c.py) << c.dx << ", " << c.dy;
    }
}

TEST(ViewOriginAxes, TickCountsStopAtTwoThousand) {
    EXPECT_EQ(OriginTickCounts(-1.5, 12.5, 2.0), (std::pair{6, 0}));
    EXPECT_EQ(OriginTickCounts(-4.5, 1.5, 1.0), (std::pair{1, 4}));
    EXPECT_EQ(OriginTickCounts(-1000.0, 1000.0, 1.0), (std::pair{1000, 1000}));
    EXPECT_EQ(OriginTickCounts(-1000.0, 1001.0, 1.0), (std::pair{0, 0}));  // 2001 ticks: no ruler
    EXPECT_EQ(OriginTickCounts(-1.0, 1.0, 0.0), (std::pair{0, 0}));
}

}  // namespace
