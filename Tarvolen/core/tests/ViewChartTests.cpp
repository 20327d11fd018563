// The 2D chart without a window: tick values and labels against a table of
// cases worked by hand, automatic and fixed ranges, pixels of data points,
// entries with their ordinals and colours, CSV text, and the plot layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "views/Chart.h"

namespace {

TEST(Chart, TicksAndLabelsFollowTheOneTwoFiveSteps) {
    struct Case {
        double lo, hi;
        int wanted;
        double step;
        std::vector<double> values;
        std::vector<std::string> labels;
    } cases[] = {
        {0.0, 10.0, 5, 2.0, {0, 2, 4, 6, 8, 10}, {"0", "2", "4", "6", "8", "10"}},
        {-0.95, 0.95, 4, 0.5, {-0.5, 0.0, 0.5}, {"-0.5", "0.0", "0.5"}},
        {0.0, 0.25, 5, 0.05, {0, 0.05, 0.1, 0.15, 0.2, 0.25}, {"0.00", "0.05", "0.10", "0.15", "0.20", "0.25"}},
        {4.95, 5.05, 2, 0.05, {4.95, 5.0, 5.05}, {"4.95", "5.00", "5.05"}},
        {0.0, 7e6, 3, 5e6, {0.0, 5e6}, {"0", "5e+06"}},
        {0.0, 3e-5, 3, 1e-5, {0.0, 1e-5, 2e-5, 3e-5}, {"0", "1e-05", "2e-05", "3e-05"}},
        {2.0, 2.0, 4, 1.0, {2.0}, {"2"}},  // no width: step 1
    };
    for (const Case& c : cases) {
        const Ticks t = NiceTicks(c.lo, c.hi, c.wanted);
        EXPECT_DOUBLE_EQ(t.step, c.step) << c.lo << " .. " << c.hi;
        ASSERT_EQ(t.values.size(), c.values.size()) << c.lo << " .. " << c.hi;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_NEAR(t.values[i], c.values[i], 1e-12 * std::max(1.0, std::fabs(c.values[i])));
            EXPECT_EQ(FormatTick(t.values[i], t.step), c.labels[i]);
        }
    }
    // A tick at zero is exactly zero, never -1e-17.
    const Ticks t = NiceTicks(-0.3, 0.3, 6);
    EXPECT_TRUE(std::find(t.values.begin(), t.values.end(), 0.0) != t.values.end());
    // Never more than 1000 ticks.
    EXPECT_EQ(NiceTicks(0, 1e9, 1000000).values.size(), 1000u);
    EXPECT_EQ(JoinDistinctLabels({"", "Span", "Chord", "Span", ""}), "Span, Chord");
}

TEST(Chart, RangesComeFromTheFiniteDataWithMargins) {
    ChartModel chart;
    EXPECT_FALSE(chart.UpdateViewRange());
    EXPECT_EQ(chart.view.xMax, 1.0);

    Curve2DResult constant;
    constant.name = "constant";
    constant.x = {0, 1, 2, std::numeric_limits<double>::quiet_NaN()};
    constant.y = {5, 5, 5, std::numeric_limits<double>::infinity()};
    ASSERT_TRUE(chart.AddCurveEntry(&constant, 0));
    EXPECT_TRUE(chart.UpdateViewRange());
    EXPECT_DOUBLE_EQ(chart.view.xMin, -0.1);
    EXPECT_DOUBLE_EQ(chart.view.xMax, 2.1);
    EXPECT_DOUBLE_EQ(chart.view.yMin, 4.95);
    EXPECT_DOUBLE_EQ(chart.view.yMax, 5.05);
    for (double& y : std::get<CurveData>(chart.entries[0].data).y) y = 0.0;
    chart.UpdateViewRange();
    EXPECT_DOUBLE_EQ(chart.view.yMin, -0.01);
    EXPECT_DOUBLE_EQ(chart.view.yMax, 0.01);

    // Only bands: X from the band values, Y without data.
    ChartModel bands;
    BandResult spectrum;
    spectrum.name = "Eigenfrequencies Spectrum";
    spectrum.values = {10, 30};
    bands.AddBandEntry(&spectrum);
    EXPECT_TRUE(bands.UpdateViewRange());
    EXPECT_FALSE(bands.yHasData);
    EXPECT_DOUBLE_EQ(bands.view.xMin, 9.0);
    EXPECT_DOUBLE_EQ(bands.view.xMax, 31.0);
    EXPECT_EQ(bands.view.yMax, 1.0);

    // Fixed ranges, and what is refused.
    EXPECT_TRUE(bands.SetAxisRange(0, 0.0, 100.0));
    bands.UpdateViewRange();
    EXPECT_EQ(bands.view.xMax, 100.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [lo, hi] : {std::pair{1.0, 1.0}, std::pair{2.0, 1.0}, std::pair{nan, 1.0}, std::pair{1e9, 1e9 + 1e-6}})
        EXPECT_FALSE(bands.SetAxisRange(1, lo, hi)) << lo << " " << hi;
    EXPECT_TRUE(bands.yAxis.automatic);
}

TEST(Chart, PixelsOfDataPointsInThePlot) {
    ChartModel chart;
    chart.plot = {50, 20, 400, 200};
    chart.view = {0.0, -1.0, 4.0, 1.0};
    EXPECT_EQ(chart.DataToPixel(0.0, -1.0), (PixelPoint{50, 220}));
    EXPECT_EQ(chart.DataToPixel(4.0, 1.0), (PixelPoint{450, 20}));
    EXPECT_EQ(chart.DataToPixel(1.0, 0.0), (PixelPoint{150, 120}));
    EXPECT_EQ(chart.DataToPixel(0.00625, 0.0), (PixelPoint{51, 120}));  // 50.625 rounds up
    EXPECT_EQ(chart.DataToPixel(1e300, -1e300), (PixelPoint{1000000, 1000000}));
}

// A point without a finite coordinate has no pixel: the line breaks there
// (rather than running to where such a point would be clamped), within each
// segment; single points remain for the markers.
TEST(Chart, APointThatIsNotFiniteBreaksTheLine) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char* what;
        std::vector<double> x, y;
        std::vector<std::int32_t> starts;
        Runs runs;
    } cases[] = {
        {"all finite", {0, 1, 2}, {0, 1, 0}, {}, {{0, 3}}},
        {"a NaN in the middle", {0, 1, 2, 3, 4}, {0, 1, nan, 1, 0}, {}, {{0, 2}, {3, 5}}},
        {"an infinite x first and a NaN last", {inf, 1, 2, 3}, {0, 1, 2, nan}, {}, {{1, 3}}},
        {"a lone point between two NaN", {0, 1, 2, 3, 4}, {0, nan, 1, nan, 2}, {}, {{0, 1}, {2, 3}, {4, 5}}},
        {"two segments, one broken", {0, 1, 2, 3, 4, 5}, {0, 1, 2, nan, 4, 5}, {0, 3}, {{0, 3}, {4, 6}}},
        {"a segment start past the end", {0, 1}, {0, 1}, {0, 9}, {{0, 2}}},
        {"lengths differ", {0, 1, 2}, {0, 1}, {}, {}},
    };
    for (const Case& c : cases) {
        CurveData curve;
        curve.x = c.x;
        curve.y = c.y;
        curve.segmentStarts = c.starts;
        EXPECT_EQ(CurveLineRuns(curve), c.runs) << c.what;
    }
}

TEST(Chart, TheHoverReadoutNamesTheCurvesAxes) {
    CurveData curve;
    curve.xLabel = "Span";
    curve.yLabel = "Force / Length";
    curve.x = {0.0, 1250.5};
    curve.y = {1.0, -3.14159265};
    EXPECT_EQ(CurveReadoutLines("wing: Lift", curve, 1),
              (std::vector<std::string>{"wing: Lift", "Span = 1250.5", "Force / Length = -3.14159"}));
    curve.xLabel.clear();
    curve.yLabel.clear();
    EXPECT_EQ(CurveReadoutLines("Lift", curve, 0), (std::vector<std::string>{"Lift", "X = 0", "Y = 1"}));
}

TEST(Chart, EntriesKeepTheirOrdinalsAndColours) {
    ChartModel chart;
    chart.taskName = [](std::int32_t id) { return id == 3 ? std::string("Aero") : std::string(); };
    std::vector<Curve2DResult> curves(5);
    for (int i = 0; i < 5; ++i) {
        curves[i].name = "curve " + std::to_string(i);
        curves[i].taskId = i == 2 ? 9 : 3;
        curves[i].x = {0, 1};
        curves[i].y = {0, 1};
        EXPECT_TRUE(chart.AddCurveEntry(&curves[i], 0));
    }
    EXPECT_FALSE(chart.AddCurveEntry(&curves[1], 2));  // same task and name, another kind: no duplicate
    chart.RemoveTaskEntries(9);
    ASSERT_EQ(chart.entries.size(), 4u);
    EXPECT_EQ(chart.entries[2].ordinal, 3);
    Curve2DResult next = curves[0];
    next.name = "curve 5";
    chart.AddCurveEntry(&next, 0);
    EXPECT_EQ(chart.entries.back().ordinal, 5);
    EXPECT_EQ(chart.EntryLabel(chart.entries[0]), "Aero: curve 0");

    EXPECT_EQ(CurveColour(17, false), CurveColour(0, false));
    EXPECT_EQ(CurveColour(6, false), (ChartRgb{0, 0, 0}));
    EXPECT_EQ(CurveColour(6, true), (ChartRgb{225, 225, 225}));
    EXPECT_EQ(CurveColour(-1, false), CurveColour(16, false));
    EXPECT_TRUE(IsDarkColour(28, 30, 34));
    EXPECT_FALSE(IsDarkColour(242, 244, 246));
}

TEST(Chart, TheShownDataAsCsv) {
    ChartModel chart;
    chart.taskName = [](std::int32_t) { return std::string("Wing \"A\""); };
    Curve2DResult lift;
    lift.name = "Lift";
    lift.taskId = 1;
    lift.xLabel = "Span";
    lift.yLabel = "Force / Length";
    lift.x = {0, 1, 2, 3};
    lift.y = {1.5, 2, 2.5, 1.0 / 3.0};
    lift.polylineStarts = {0, 2};
    BandResult modes;
    modes.name = "Spectrum";
    modes.values = {12.5f};
    chart.AddCurveEntry(&lift, 0);
    chart.AddBandEntry(&modes);
    EXPECT_EQ(chart.ExportCsv(),
              "Curve,X label,Y label,Segment,X,Y\n"
              "\"Wing \"\"A\"\": Lift\",\"Span\",\"Force / Length\",0,0,1.5\n"
              "\"Wing \"\"A\"\": Lift\",\"Span\",\"Force / Length\",0,1,2\n"
              "\"Wing \"\"A\"\": Lift\",\"Span\",\"Force / Length\",1,2,2.5\n"
              "\"Wing \"\"A\"\": Lift\",\"Span\",\"Force / Length\",1,3,0.3333333333\n"
              "\"Wing \"\"A\"\": Spectrum\",\"\",\"\",0,12.5,\n");
}

TEST(Chart, ThePlotLeavesRoomForLegendAndLabels) {
    ChartModel chart;
    auto measure = [](const std::string& text) { return static_cast<int>(6 * text.size()); };
    // Empty: a plot frame 20 DIP below the top, no ticks.
    ChartLayout empty = LayoutChart(chart, 600, 400, 1.0, 0, measure);
    EXPECT_EQ(empty.plot.y, 20);
    EXPECT_EQ(empty.plot.x, 56);
    EXPECT_EQ(empty.plot.width, 600 - 56 - 24);
    EXPECT_EQ(empty.plot.height, 400 - 20 - 52);
    EXPECT_TRUE(empty.plotDrawn);
    EXPECT_TRUE(empty.xTicks.values.empty());

    // A drag polar from -4 to 12 degrees: ranges with 5 % margins and ticks
    // at the steps a table of the values gives.
    Curve2DResult polar;
    polar.name = "Drag polar";
    polar.x = {-4, 0, 4, 8, 12};
    polar.y = {-0.2, 0.2, 0.6, 1.0, 1.2};
    chart.AddCurveEntry(&polar, 0);
    ChartLayout layout = LayoutChart(chart, 600, 400, 2.0, 60, measure);
    EXPECT_DOUBLE_EQ(chart.view.xMin, -4.8);
    EXPECT_DOUBLE_EQ(chart.view.xMax, 12.8);
    EXPECT_DOUBLE_EQ(chart.view.yMin, -0.27);
    EXPECT_DOUBLE_EQ(chart.view.yMax, 1.27);
    EXPECT_EQ(layout.plot.y, 60 + 28);
    EXPECT_EQ(layout.plot.height, 400 - 88 - 104);  // 208 pixels: 2 Y intervals of 90 pixels wanted
    EXPECT_DOUBLE_EQ(layout.yTicks.step, 1.0);
    EXPECT_EQ(layout.yTicks.values, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(layout.plot.x, 112);  // 56 DIP: wider than the widest label "0" + 38 DIP
    // X: 600 - 112 - 48 = 440 pixels, 2 intervals of 180 DIP: step 10.
    EXPECT_DOUBLE_EQ(layout.xTicks.step, 10.0);
    EXPECT_EQ(layout.xTicks.values, (std::vector<double>{0.0, 10.0}));

    // Too small for a plot: no ticks.
    EXPECT_FALSE(LayoutChart(chart, 100, 90, 1.0, 0, measure).plotDrawn);
}

TEST(Chart, TheLegendTakesAtMostAThirdOfTheHeight) {
    // Rows of 20 pixels; cells of 150 pixels wanted.
    struct Case {
        const char* what;
        int entries, width, height;
        int columns, rows, shown, hidden;
    };
    const Case cases[] = {
        {"no entries", 0, 800, 600, 0, 0, 0, 0},
        {"a few in one column", 3, 140, 600, 1, 3, 3, 0},
        {"a few in a row", 3, 800, 600, 3, 1, 3, 0},
        {"twenty modes in five columns, four rows", 20, 800, 600, 5, 4, 20, 0},
        // 200 pixels high: 66 pixels for the legend, 3 rows of 5 cells, the
        // last saying "+6 more".
        {"twenty modes in a short view", 20, 800, 200, 5, 3, 14, 6},
        {"a narrow, short view: one row at least", 20, 100, 40, 1, 1, 0, 20},
    };
    for (const Case& c : cases) {
        const LegendLayout legend = LayoutLegend(c.entries, 150, c.width, c.height, 20);
        EXPECT_EQ(legend.columns, c.columns) << c.what;
        EXPECT_EQ(legend.rows, c.rows) << c.what;
        EXPECT_EQ(legend.shown, c.shown) << c.what;
        EXPECT_EQ(legend.hidden, c.hidden) << c.what;
        EXPECT_LE(legend.rows * 20, std::max(20, c.height / 3)) << c.what;
        if (c.columns > 0) {
            EXPECT_EQ(legend.cellWidth, c.width / c.columns) << c.what;
        }
    }
}

}  // namespace

#include "ProjectFileSupport.h"

namespace {

using namespace pft;

class ResultTask : public TasksItem {
public:
    explicit ResultTask(std::int32_t i) { id = i; }
    void StopAndJoin() override {}
};

TEST(Chart, BindingsAreSavedAndComeBackAsEntriesOnceTheTaskHasResults) {
    auto project = NewProject();
    auto task = std::make_shared<ResultTask>(5);
    project->tasks.push_back(task);
    TaskChartResults results;
    auto lift = std::make_shared<Curve2DResult>();
    lift->name = "Lift";
    lift->taskId = 5;
    lift->x = {0, 1};
    lift->y = {2, 3};
    auto spectrum = std::make_shared<BandResult>();
    spectrum->name = "Spectrum";
    spectrum->taskId = 5;
    spectrum->values = {4.0f};

    ChartModel saved;
    saved.AddCurveEntry(lift.get(), 0);
    saved.AddBandEntry(spectrum.get());
    Curve2DResult cut = *lift;
    cut.name = "Cut 1";
    saved.AddCurveEntry(&cut, 2);
    saved.SetAxisRange(1, -1.0, 4.0);
    saved.markers = true;
    saved.pendingBindings.push_back({false, 77, "Gone", 0});  // its task is not in the project
    const Bytes bytes = Written([&](ProjectWriter& out) { saved.SaveFields(out); });

    auto load = [&](const Bytes& b) {
        ChartModel chart;
        chart.resultsOf = [&](const TasksItem&) { return results; };
        chart.curveSource = [&](std::int32_t kind, const TasksItem&, const std::string& name) {
            auto curve = std::make_shared<Curve2DResult>(*lift);
            curve->name = name;
            curve->xLabel = "Chordwise position";
            return kind == 2 && name == "Cut 1" ? curve : nullptr;
        };
        BytesInput in(b);
        ReadRecordFields(*in, [&](const FieldHeader& h) { return chart.LoadField(*in, h, "2D View 1"); });
        chart.OnLoadFieldsComplete(*project, "2D View 1");
        return chart;
    };
    {
        // The task has no results yet: every binding waits and is saved again.
        LogCapture log;
        ChartModel chart = load(bytes);
        EXPECT_TRUE(chart.entries.empty());
        ASSERT_EQ(chart.pendingBindings.size(), 3u);
        EXPECT_EQ(chart.pendingBindings[2], (ChartBinding{false, 5, "Cut 1", 2}));
        EXPECT_EQ(log.CountExact("View2D document '2D View 1' references unknown task id 77 - binding dropped."), 1);
        EXPECT_FALSE(chart.yAxis.automatic);
        EXPECT_EQ(chart.yAxis.maximum, 4.0);
        EXPECT_TRUE(chart.markers);
        // The first run turns them into entries in their saved order.
        results = {{lift}, {spectrum}, true};
        chart.RefreshTask(*task, "2D View 1");
        ASSERT_EQ(chart.entries.size(), 3u);
        EXPECT_TRUE(chart.pendingBindings.empty());
        EXPECT_EQ(chart.entries[1].Band()->values, std::vector<float>{4.0f});
        EXPECT_EQ(chart.entries[2].Curve()->xLabel, "Chordwise position");
        EXPECT_EQ(chart.entries[2].ordinal, 2);
    }
    {
        // With results at loading, unknown curves warn and are dropped.
        LogCapture log;
        results = {{}, {spectrum}, true};
        ChartModel chart = load(bytes);
        EXPECT_EQ(chart.entries.size(), 2u);
        EXPECT_EQ(log.CountExact("View2D document '2D View 1' references unknown curve result 'Lift' - binding dropped."), 1);
    }
    {
        // A stored fixed range that is reversed leaves the axis automatic.
        LogCapture log;
        ChartModel chart = load(ByteBuilder().ByteField(651, 0).DoubleField(652, 3.0).DoubleField(653, 1.0).bytes);
        EXPECT_TRUE(chart.yAxis.automatic);
        EXPECT_EQ(log.Count("has an axis range that is not valid"), 1);
    }
}

// A run names the flutter curves by the mode's frequency: the next run's
// curve of the same mode is the same quantity under a new name.
TEST(Chart, ANameKeyIgnoresTheNumbersInParentheses) {
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"Damping g - Mode 1 (40.66 Hz)", "Damping g - Mode 1 (# Hz)"},
        {"Frequency [Hz] - Mode 12 (1.5e+03 Hz)", "Frequency [Hz] - Mode 12 (# Hz)"},
        {"Mode 2 (-0.5 Hz, .25)", "Mode 2 (# Hz, #)"},
        {"Lift (a - 1)", "Lift (a - #)"},
        {"Lift 3", "Lift 3"},
        {"Unclosed (3", "Unclosed (#"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultBindingKey(c.name), c.key) << c.name;

    const std::vector<std::string> names = {"Damping g - Mode 1 (41.39 Hz)", "Damping g - Mode 2 (60.1 Hz)",
                                            "Frequency [Hz] - Mode 1 (41.39 Hz)"};
    EXPECT_EQ(FindSameQuantity(names, "Damping g - Mode 1 (40.66 Hz)"), 0);
    EXPECT_EQ(FindSameQuantity(names, "Frequency [Hz] - Mode 1 (40.66 Hz)"), 2);
    EXPECT_EQ(FindSameQuantity(names, "Damping g - Mode 3 (80 Hz)"), -1) << "no mode 3 in the new run";
    // Two candidates of the same key: only the exact name decides.
    const std::vector<std::string> twice = {"Mode 1 (2 Hz)", "Mode 1 (3 Hz)"};
    EXPECT_EQ(FindSameQuantity(twice, "Mode 1 (3 Hz)"), 1);
    EXPECT_EQ(FindSameQuantity(twice, "Mode 1 (4 Hz)"), -1);
}

// After a re-run the entries of a task take the new run's curves of the
// same quantity, with their names; an entry whose quantity the run did not
// make keeps its data and says so; saved and loaded, the entries bind by
// the new names, and a file that holds the old names binds all the same.
TEST(Chart, EntriesFollowARerunWhoseCurvesChangedTheirNumbers) {
    auto project = NewProject();
    auto task = std::make_shared<ResultTask>(3);
    project->tasks.push_back(task);
    const auto curve = [](const std::string& name, double y) {
        auto c = std::make_shared<Curve2DResult>();
        c->name = name;
        c->taskId = 3;
        c->x = {0, 1};
        c->y = {y, y};
        return c;
    };
    TaskChartResults results{{curve("Damping g - Mode 1 (40.66 Hz)", 1), curve("Damping g - Mode 2 (55 Hz)", 2)}, {}, true};
    ChartModel chart;
    chart.resultsOf = [&](const TasksItem&) { return results; };
    chart.taskName = [](std::int32_t) { return std::string("flutter"); };
    chart.AddCurveEntry(results.curves[0].get(), 0);
    chart.AddCurveEntry(results.curves[1].get(), 0);

    results.curves = {curve("Damping g - Mode 1 (41.39 Hz)", 5)};
    chart.RefreshTask(*task, "2D View 1");
    ASSERT_EQ(chart.entries.size(), 2u);
    EXPECT_EQ(chart.entries[0].resultName, "Damping g - Mode 1 (41.39 Hz)");
    EXPECT_EQ(chart.entries[0].Curve()->y, (std::vector<double>{5, 5}));
    EXPECT_EQ(chart.EntryLabel(chart.entries[0]), "flutter: Damping g - Mode 1 (41.39 Hz)");
    EXPECT_TRUE(chart.entries[1].notInLastRun);
    EXPECT_EQ(chart.entries[1].Curve()->y, (std::vector<double>{2, 2}));
    EXPECT_EQ(chart.EntryLabel(chart.entries[1]), "flutter: Damping g - Mode 2 (55 Hz) (not in the last run)");

    // Saved: the new name. A file written with the old name binds as well.
    ChartModel old;
    old.AddCurveEntry(curve("Damping g - Mode 1 (40.66 Hz)", 1).get(), 0);
    for (const ChartModel* saved : {&chart, &old}) {
        LogCapture log;
        const Bytes bytes = Written([&](ProjectWriter& out) { saved->SaveFields(out); });
        ChartModel loaded;
        loaded.resultsOf = [&](const TasksItem&) { return results; };
        BytesInput in(bytes);
        ReadRecordFields(*in, [&](const FieldHeader& h) { return loaded.LoadField(*in, h, "2D View 1"); });
        loaded.OnLoadFieldsComplete(*project, "2D View 1");
        ASSERT_FALSE(loaded.entries.empty());
        EXPECT_EQ(loaded.entries[0].resultName, "Damping g - Mode 1 (41.39 Hz)");
        EXPECT_EQ(loaded.entries[0].Curve()->y, (std::vector<double>{5, 5}));
        EXPECT_EQ(log.Count("binding dropped"), saved == &chart ? 1 : 0) << "mode 2 is gone";
    }
}

}  // namespace
