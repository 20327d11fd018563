// The 2D chart's mouse interaction without a window: the pixel-to-data map,
// legend hits, the nearest point readout, close marks, zoom box, pan, wheel
// zoom and fit, on a chart whose plot rectangle and view range are set as a
// drawing leaves them.
#include <gtest/gtest.h>

#include <cmath>

#include "views/ChartInteraction.h"

namespace {

// Three curves over x in [0, 10], y in [0, 100]; the plot 100..600 x
// 50..450 pixels, so 50 pixels per x unit and 4 per y unit.
struct Fixture {
    ChartModel chart;
    ChartInteraction state;
    Fixture() {
        for (int k = 0; k < 3; ++k) {
            Curve2DResult r;
            r.taskId = 1;
            r.name = "Curve " + std::to_string(k);
            for (int i = 0; i <= 10; ++i) {
                r.x.push_back(i);
                r.y.push_back(10.0 * i * (k + 1) / 3.0);
            }
            chart.AddCurveEntry(&r, 0);
        }
        chart.plot = {100, 50, 500, 400};
        chart.view = {0.0, 0.0, 10.0, 100.0};
        chart.xHasData = chart.yHasData = true;
        for (int e = 0; e < 3; ++e) state.legend.push_back({{10, 5 + 15 * e, 600, 14}, {590, 5 + 15 * e, 14, 14}, e});
    }
};

TEST(ViewChartInteraction, PixelsMapToDataAndLegendRowsAndCloseMarksAreHit) {
    Fixture f;
    const auto [x, y] = PixelToData(f.chart, 350, 250);
    EXPECT_DOUBLE_EQ(x, 5.0);
    EXPECT_DOUBLE_EQ(y, 50.0);
    EXPECT_TRUE(InPlot(f.chart, 100, 50));
    EXPECT_FALSE(InPlot(f.chart, 600, 100));  // the right edge is outside
    EXPECT_FALSE(InPlot(f.chart, 300, 450));  // so is the bottom edge
    EXPECT_EQ(HitLegendRow(f.state, 50, 22), 1);
    EXPECT_EQ(HitLegendRow(f.state, 595, 22), -1);  // on the close mark
    EXPECT_EQ(HitLegendClose(f.state, 595, 22), 1);
    EXPECT_EQ(HitLegendRow(f.state, 50, 49), -1);
}

TEST(ViewChartInteraction, TheReadoutTakesTheNearestPointInTheRadius) {
    Fixture f;
    // Point 4 of curve 2 (x 4, y 40) is at pixel (300, 290).
    auto p = FindNearestPoint(f.chart, f.state, 303, 294, 12.0);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->entry, 2);
    EXPECT_EQ(p->point, 4);
    // 13 pixels off: nothing.
    EXPECT_FALSE(FindNearestPoint(f.chart, f.state, 313, 290, 12.0).has_value());
    // With curve 0 selected only its points count: its point 4 (y 13.3) is
    // far from the pointer.
    f.chart.selectedEntry = 0;
    EXPECT_FALSE(FindNearestPoint(f.chart, f.state, 303, 294, 12.0).has_value());
    // A hovered legend row overrides the selection.
    f.state.hoveredLegendRow = 2;
    EXPECT_TRUE(FindNearestPoint(f.chart, f.state, 303, 294, 12.0).has_value());
    // All three curves start at (0, 0), pixel (100, 450), outside the plot
    // (its bottom edge): no readout even at the point itself.
    f.state.hoveredLegendRow = -1;
    f.chart.selectedEntry = -1;
    EXPECT_FALSE(FindNearestPoint(f.chart, f.state, 100, 449, 12.0).has_value());
    // Without Y data nothing is found.
    f.chart.yHasData = false;
    EXPECT_FALSE(FindNearestPoint(f.chart, f.state, 303, 294, 12.0).has_value());
}

TEST(ViewChartInteraction, ACloseMarkRemovesItsEntryAndTheSelectionFollows) {
    Fixture f;
    const int third = f.chart.entries[2].ordinal;
    f.chart.selectedEntry = 2;
    f.state.hoveredEntry = 1;
    EXPECT_TRUE(RemoveEntryByCloseMark(f.chart, f.state, 1));
    ASSERT_EQ(f.chart.entries.size(), 2u);
    EXPECT_EQ(f.chart.entries[1].resultName, "Curve 2");
    EXPECT_EQ(f.chart.entries[1].ordinal, third);  // its colour stays
    EXPECT_EQ(f.chart.selectedEntry, 1);
    EXPECT_EQ(f.state.hoveredEntry, -1);
    EXPECT_TRUE(RemoveEntryByCloseMark(f.chart, f.state, 1));
    EXPECT_EQ(f.chart.selectedEntry, -1);
    EXPECT_FALSE(RemoveEntryByCloseMark(f.chart, f.state, 5));
    // A click on a row selects it, a second clears it.
    ToggleSelection(f.chart, 0);
    EXPECT_EQ(f.chart.selectedEntry, 0);
    ToggleSelection(f.chart, 0);
    EXPECT_EQ(f.chart.selectedEntry, -1);
}

TEST(ViewChartInteraction, AZoomBoxFixesTheAxesItSpansOnly) {
    Fixture f;
    f.state.dragStart = {150, 100};
    // Shorter than 6 pixels both ways: nothing.
    EXPECT_FALSE(FinishZoomBox(f.chart, f.state, 155, 105, 6.0));
    EXPECT_TRUE(f.chart.xAxis.automatic);
    // Wide and flat: X only, from x 1 to x 5.
    EXPECT_TRUE(FinishZoomBox(f.chart, f.state, 350, 103, 6.0));
    EXPECT_FALSE(f.chart.xAxis.automatic);
    EXPECT_DOUBLE_EQ(f.chart.xAxis.minimum, 1.0);
    EXPECT_DOUBLE_EQ(f.chart.xAxis.maximum, 5.0);
    EXPECT_TRUE(f.chart.yAxis.automatic);
    // Dragged up and left: the same box both ways round.
    f.state.dragStart = {350, 450};
    EXPECT_TRUE(FinishZoomBox(f.chart, f.state, 150, 250, 6.0));
    EXPECT_DOUBLE_EQ(f.chart.yAxis.minimum, 0.0);
    EXPECT_DOUBLE_EQ(f.chart.yAxis.maximum, 50.0);
    // Without Y data (bands only) only X changes.
    Fixture g;
    g.chart.yHasData = false;
    g.state.dragStart = {150, 100};
    EXPECT_TRUE(FinishZoomBox(g.chart, g.state, 350, 300, 6.0));
    EXPECT_TRUE(g.chart.yAxis.automatic);
    FitChart(f.chart);
    EXPECT_TRUE(f.chart.xAxis.automatic);
    EXPECT_TRUE(f.chart.yAxis.automatic);
}

TEST(ViewChartInteraction, PanningMovesTheDataWithThePointer) {
    Fixture f;
    f.state.dragStart = {300, 200};
    f.state.panStart = f.chart.view;
    // 100 pixels right and 40 down: the data moves along, so the view range
    // moves 2 x units left and 10 y units up.
    EXPECT_TRUE(PanTo(f.chart, f.state, 400, 240));
    EXPECT_DOUBLE_EQ(f.chart.xAxis.minimum, -2.0);
    EXPECT_DOUBLE_EQ(f.chart.xAxis.maximum, 8.0);
    EXPECT_DOUBLE_EQ(f.chart.yAxis.minimum, 10.0);
    EXPECT_DOUBLE_EQ(f.chart.yAxis.maximum, 110.0);
    f.chart.plot.width = 0;
    EXPECT_FALSE(PanTo(f.chart, f.state, 500, 240));
}

TEST(ViewChartInteraction, TheWheelZoomsAboutThePointerUntilTheRangeIsTooNarrow) {
    Fixture f;
    // At x 2, y 20 (pixel 200, 370): one step in is 80 % about that point.
    EXPECT_TRUE(WheelZoom(f.chart, 200, 370, 120));
    EXPECT_DOUBLE_EQ(f.chart.xAxis.minimum, 2.0 - 2.0 * 0.8);
    EXPECT_DOUBLE_EQ(f.chart.xAxis.maximum, 2.0 + 8.0 * 0.8);
    EXPECT_DOUBLE_EQ(f.chart.yAxis.minimum, 20.0 - 20.0 * 0.8);
    EXPECT_DOUBLE_EQ(f.chart.yAxis.maximum, 20.0 + 80.0 * 0.8);
    // One step out is 125 %, whatever the rotation's size.
    Fixture g;
    EXPECT_TRUE(WheelZoom(g.chart, 200, 370, -360));
    EXPECT_DOUBLE_EQ(g.chart.xAxis.maximum, 2.0 + 8.0 * 1.25);
    EXPECT_FALSE(WheelZoom(g.chart, 200, 370, 0));
    EXPECT_FALSE(WheelZoom(g.chart, 50, 370, 120));  // outside the plot
    // Zooming in again and again stops at 1e-12 of the magnitude.
    Fixture h;
    int steps = 0;
    for (; steps < 400; ++steps) {
        if (!WheelZoom(h.chart, 200, 370, 120)) break;
        h.chart.view = {h.chart.xAxis.minimum, h.chart.yAxis.minimum, h.chart.xAxis.maximum, h.chart.yAxis.maximum};
    }
    EXPECT_LT(steps, 400);
    EXPECT_GE(h.chart.xAxis.maximum - h.chart.xAxis.minimum, 1e-12 * 2.0);
}

TEST(ViewChartInteraction, HoverFollowsLegendRowsAndPoints) {
    Fixture f;
    EXPECT_TRUE(UpdateChartHover(f.chart, f.state, 50, 22, 12.0));
    EXPECT_EQ(f.state.hoveredLegendRow, 1);
    EXPECT_EQ(f.state.hoveredEntry, -1);
    EXPECT_FALSE(UpdateChartHover(f.chart, f.state, 51, 22, 12.0));  // the same: no repaint
    EXPECT_TRUE(UpdateChartHover(f.chart, f.state, 301, 291, 12.0));
    EXPECT_EQ(f.state.hoveredLegendRow, -1);
    EXPECT_EQ(f.state.hoveredEntry, 2);
    EXPECT_EQ(f.state.hoveredPoint, 4);
}

}  // namespace
