// The bundled wing box on a desktop: Run All solves its tasks, and their
// results show as a user plots them from the tasks tree: the static
// displacement, a mode shape and a buckling mode on the deformed box in the
// 3D view, and the sweep's lift curve in a 2D chart. Screenshots of each go to
// build/screenshots.
#include <type_traits>

#include <wx/settings.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ShellTesting.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"
#include "views/View2D.h"
#include "views/View3D.h"

namespace {

using namespace std::chrono_literals;
using shelltest::ShellWindowTest;

class WingBoxResults : public ShellWindowTest {
protected:
    // The example opened and its tasks run with Run All; with aerodynamicOnly
    // the structural tasks are unticked first (as in the tasks tree), so Run
    // All leaves them.
    MainFrame* OpenAndRunAll(bool aerodynamicOnly = false) {
        MainFrame* frame = OpenFrame(wxSize(1200, 850));
        frame->Move(0, 0);  // wholly on the virtual screen, for the screenshots
        frame->OpenProjectFile(TARVOLEN_WING_BOX_PROJECT);
        EXPECT_EQ(frame->Project().tasks.size(), 6u);
        if (aerodynamicOnly)
            for (const auto& task : frame->Project().tasks) task->enabled = task->panelSolver != nullptr;
        wxCommandEvent runAll(wxEVT_MENU, MenuId::RunAll);
        frame->ProcessWindowEvent(runAll);
        LogPanel* log = frame->GetLogPanel();
        for (const auto& task : frame->Project().tasks) {
            if (!task->enabled) continue;
            const wxString done = wxString::FromUTF8(task->name) + ": Run finished.";
            EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return log->ChannelText(0).Contains(done); }, 300s))
                << task->name;
            EXPECT_FALSE(task->outOfDate) << task->name;
        }
        EXPECT_FALSE(log->ChannelText(0).Contains("ERROR")) << log->ChannelText(0);
        gui::testing::RunPendingEvents(300ms);
        return frame;
    }

    bool CloseAndWait(MainFrame* frame) {
        wxWeakRef<MainFrame> alive(frame);
        frame->Close();
        return gui::testing::RunEventsUntil([&] { return !alive; });
    }

    static std::shared_ptr<TasksItem> TaskNamed(MainFrame* frame, const std::string& name) {
        for (const auto& t : frame->Project().tasks)
            if (t && t->name == name) return t;
        return nullptr;
    }
};

template <class Result>
std::shared_ptr<Result> Named(const std::vector<std::shared_ptr<Result>>& list, const std::string& name) {
    for (const auto& r : list)
        if (r && r->name == name) return r;
    return nullptr;
}

// Strongly coloured pixels (the result colours, not the greys of the
// background, text and edges).
bool Coloured(const wxImage& image, int x, int y) {
    const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
    return std::max({r, g, b}) - std::min({r, g, b}) > 80;
}

// Coloured pixels in a column band.
int ColouredCount(const wxImage& image, int xBegin, int xEnd) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = std::max(0, xBegin); x < std::min(xEnd, image.GetWidth()); ++x) count += Coloured(image, x, y);
    return count;
}

// Distinct hues down a column band: a colour bar shows a ramp of them.
int DistinctColoursInColumns(const wxImage& image, int xBegin, int xEnd) {
    std::vector<unsigned> seen;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = std::max(0, xBegin); x < std::min(xEnd, image.GetWidth()); ++x)
            if (Coloured(image, x, y)) {
                const unsigned key = (image.GetRed(x, y) / 32u) << 6 | (image.GetGreen(x, y) / 32u) << 3 |
                                     (image.GetBlue(x, y) / 32u);
                if (std::find(seen.begin(), seen.end(), key) == seen.end()) seen.push_back(key);
            }
    return static_cast<int>(seen.size());
}

// Red pixels (the top of the field's colour scale, however lit) in the left
// and the right half of a column band: how many and their mean row.
struct RedPixels {
    int count[2] = {0, 0};
    double meanY[2] = {0.0, 0.0};
};

RedPixels RedPixelsByHalf(const wxImage& image, int xBegin, int xEnd) {
    RedPixels red;
    const int middle = image.GetWidth() / 2;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = std::max(0, xBegin); x < std::min(xEnd, image.GetWidth()); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (r <= g + 50 || r <= b + 50) continue;
            const int half = x < middle ? 0 : 1;
            ++red.count[half];
            red.meanY[half] += y;
        }
    for (int half = 0; half < 2; ++half)
        if (red.count[half] > 0) red.meanY[half] /= red.count[half];
    return red;
}

TEST_F(WingBoxResults, DisplacementModeShapeAndBucklingModeShowOnTheDeformedBox) {
    MainFrame* frame = OpenAndRunAll();
    ASSERT_FALSE(frame->CurrentPageViews().empty());
    auto* view = dynamic_cast<View3D*>(frame->CurrentPageViews()[0].window);
    ASSERT_NE(view, nullptr);

    const struct {
        const char* task;
        const char* field;
        const char* deformation;
        const char* screenshot;
    } plots[] = {
        {"linear_static_1", "Displacement Magnitude", "Displacement", "wing_box_static_displacement"},
        {"natural_frequencies_1", "Eigenvector Magnitudes", "Eigenvector", "wing_box_first_mode"},
        {"linear_buckling_1", "Eigenvector Magnitudes", "Eigenvector", "wing_box_first_buckling_mode"},
    };
    for (const auto& plot : plots) {
        SCOPED_TRACE(plot.task);
        const std::shared_ptr<TasksItem> task = TaskNamed(frame, plot.task);
        ASSERT_NE(task, nullptr);
        const std::shared_ptr<FieldResult> field = Named(task->Results().fieldResults, plot.field);
        ASSERT_NE(field, nullptr);
        frame->PlotFieldInView(field, task, 0);
        EXPECT_EQ(view->Scene().fieldResult, field);
        // Seen from a corner above (+x, -y, +z), as a user turns the cube:
        // the box's bending and twist show. The undeformed box first, then
        // the deformation the view scales to be seen.
        view->SetStandardView(12 + 1 + 4);
        gui::testing::RunPendingEvents(600ms);
        view->FitView();
        gui::testing::RunPendingEvents(300ms);
        const wxImage flat = gui::testing::CaptureWindow(view);
        frame->ApplyDeformationInView(task, 0, plot.deformation);
        ASSERT_TRUE(view->Scene().deformationShown);
        EXPECT_GT(view->Scene().deformationScale, 1.0f) << "millimetres on a 2 m box are scaled up";
        gui::testing::RunPendingEvents(500ms);
        const wxImage deformed = gui::testing::CaptureWindow(view);
        ASSERT_TRUE(flat.IsOk() && deformed.IsOk());
        gui::testing::SaveScreenshot(frame, plot.screenshot);

        // The box is drawn in the field's colours (between the colour bar at
        // the left and the orientation cube at the lower right), and the
        // colour bar shows a ramp of many hues.
        const int w = deformed.GetWidth();
        EXPECT_GT(ColouredCount(deformed, 45, w - 150), 2000) << "the coloured box";
        EXPECT_GE(DistinctColoursInColumns(deformed, 0, 45), 5) << "the colour bar";
        // The deformed shape differs visibly from the undeformed one.
        int changed = 0;
        for (int y = 0; y < deformed.GetHeight(); ++y)
            for (int x = 45; x < w - 150; ++x) changed += Coloured(flat, x, y) != Coloured(deformed, x, y);
        EXPECT_GT(changed, 300) << "pixels that the deformation moved";

        // The whole wing is clamped at its centre rib and loaded alike on
        // both halves: the static field's largest values (red) are at both
        // tips, left and right of the view's middle, neither hidden under the
        // fine mesh's edges, and both tips rise as the deformation is shown.
        if (std::string(plot.task) == "linear_static_1") {
            const RedPixels before = RedPixelsByHalf(flat, 45, w - 150), after = RedPixelsByHalf(deformed, 45, w - 150);
            for (int half = 0; half < 2; ++half) {
                SCOPED_TRACE(half == 0 ? "left tip" : "right tip");
                EXPECT_GT(after.count[half], 250) << "drawn in the field's red";
                EXPECT_GT(before.count[half], 250) << "drawn in the field's red before the deformation";
                EXPECT_LT(after.meanY[half], before.meanY[half] - 5.0) << "raised by the deformation";
            }
        }
    }
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(WingBoxResults, TheSweepsLiftCurveShowsInATwoDChart) {
    MainFrame* frame = OpenAndRunAll(true);
    const std::shared_ptr<TasksItem> sweep = TaskNamed(frame, "aerodynamics_aoa_sweep_1");
    ASSERT_NE(sweep, nullptr);
    const std::shared_ptr<Curve2DResult> lift = Named(sweep->Results().curves, "CZ (Aero) [Total]");
    ASSERT_NE(lift, nullptr);
    ASSERT_EQ(lift->x.size(), 7u);
    frame->PlotCurve2DInView(lift, sweep, 0);
    gui::testing::RunPendingEvents(500ms);
    View2D* chart = nullptr;
    for (const auto& v : frame->CurrentPageViews())
        if (auto* c = dynamic_cast<View2D*>(v.window)) chart = c;
    ASSERT_NE(chart, nullptr) << "a 2D view was made for the curve";
    gui::testing::SaveScreenshot(frame, "wing_box_lift_curve_frame");
    const wxImage image = chart->RenderImage(wxSize(800, 500));
    ASSERT_TRUE(image.IsOk());
    gui::testing::SaveImage(image, "wing_box_lift_curve");

    // The line: the curve's colour in the chart below the legend, rising
    // from the lower left to the upper right (the lift grows with the angle
    // of attack).
    const int width = image.GetWidth(), height = image.GetHeight();
    std::vector<int> columnMean(width, -1);
    for (int x = 0; x < width; ++x) {
        long sum = 0;
        int n = 0;
        for (int y = height / 10; y < height; ++y)
            if (Coloured(image, x, y)) sum += y, ++n;
        if (n > 0 && n < 20) columnMean[x] = static_cast<int>(sum / n);
    }
    std::vector<std::pair<int, int>> line;
    for (int x = 0; x < width; ++x)
        if (columnMean[x] >= 0) line.emplace_back(x, columnMean[x]);
    ASSERT_GT(line.size(), static_cast<std::size_t>(width / 3)) << "a line across most of the chart";
    EXPECT_GT(line.front().second - line.back().second, height / 3) << "rising left to right";
    // Straight: the middle of the line lies halfway between its ends.
    const auto& mid = line[line.size() / 2];
    const double t = static_cast<double>(mid.first - line.front().first) / (line.back().first - line.front().first);
    const double expected = line.front().second + t * (line.back().second - line.front().second);
    EXPECT_NEAR(mid.second, expected, 6.0);
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(WingBoxResults, TheSteadyFlowsPressuresAndWakeShowInThe3DView) {
    MainFrame* frame = OpenAndRunAll(true);
    const std::shared_ptr<TasksItem> steady = TaskNamed(frame, "aerodynamics_steady_state_1");
    ASSERT_NE(steady, nullptr);
    const std::shared_ptr<FieldResult> cp = Named(steady->Results().fieldResults, "Pressure Coefficient");
    const std::shared_ptr<MeshResult> wake = Named(steady->Results().meshResults, "Wake Strength");
    ASSERT_TRUE(cp && wake);
    auto* view = dynamic_cast<View3D*>(frame->CurrentPageViews()[0].window);
    ASSERT_NE(view, nullptr);
    frame->PlotFieldInView(cp, steady, 0);
    frame->PlotMeshResultInView(wake, steady, 0);
    ASSERT_EQ(view->Scene().resultEntries.meshes.size(), 1u);
    EXPECT_EQ(view->Scene().resultEntries.meshes[0].result, wake);
    view->SetStandardView(12 + 1 + 4);
    gui::testing::RunPendingEvents(600ms);
    view->FitView();
    gui::testing::RunPendingEvents(500ms);
    gui::testing::SaveScreenshot(frame, "wing_box_pressure_and_wake");
    const wxImage image = gui::testing::CaptureWindow(view);
    ASSERT_TRUE(image.IsOk());
    EXPECT_GT(ColouredCount(image, 45, image.GetWidth() - 150), 2000) << "the skin and its wake in colour";

    // Saved with its results and opened again, the view shows the stored
    // wake and pressures once more without a run.
    const std::string copy = folder_ / "wing_box_with_results.tarvolen";
    ASSERT_TRUE(frame->SaveProjectTo(wxString::FromUTF8(copy)));
    frame->OpenProjectFile(wxString::FromUTF8(copy));
    gui::testing::RunPendingEvents(500ms);
    const std::shared_ptr<TasksItem> reopened = TaskNamed(frame, "aerodynamics_steady_state_1");
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->outOfDate);
    const std::shared_ptr<MeshResult> storedWake = Named(reopened->Results().meshResults, "Wake Strength");
    ASSERT_NE(storedWake, nullptr);
    EXPECT_EQ(storedWake->values, wake->values);
    EXPECT_EQ(storedWake->points, wake->points);
    auto* again = dynamic_cast<View3D*>(frame->CurrentPageViews()[0].window);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Scene().resultEntries.meshes.size(), 1u);
    EXPECT_EQ(again->Scene().resultEntries.meshes[0].result, storedWake);
    ASSERT_NE(again->Scene().fieldResult, nullptr);
    EXPECT_EQ(again->Scene().fieldResult->name, "Pressure Coefficient");
    gui::testing::SaveScreenshot(frame, "wing_box_pressure_and_wake_reopened");
    EXPECT_TRUE(messages_.empty()) << messages_.front().message;
    EXPECT_TRUE(CloseAndWait(frame));
}

// The flutter task's V-g and V-f curves, plotted from its results as from the
// tasks tree into two charts: every mode's damping and frequency over the
// airspeeds, and the first flutter point of the task's table on the zero line
// of its mode's damping curve.
TEST_F(WingBoxResults, TheFlutterTasksVgAndVfCurvesShowInTwoDCharts) {
    MainFrame* frame = OpenAndRunAll(true);
    const std::shared_ptr<TasksItem> flutter = TaskNamed(frame, "aeroelasticity_flutter_1");
    ASSERT_NE(flutter, nullptr);
    ASSERT_EQ(flutter->Results().curves.size(), 80u) << "damping and frequency of 40 modes";
    std::shared_ptr<TableResult> points;
    for (const auto& t : flutter->Results().tables)
        if (t && t->title == "Flutter Points") points = t;
    ASSERT_NE(points, nullptr);
    std::size_t row = 0;
    while (row < points->rowLabels.size() && points->rowLabels[row].rfind("Flutter ", 0) != 0) ++row;
    ASSERT_LT(row, points->rowLabels.size()) << "a flutter point, not only divergence";
    const double speed = TableCell(*points, row, 0);
    const int mode = static_cast<int>(TableCell(*points, row, 2)) - 1;

    // Damping curves into a new chart, then frequency curves into another.
    for (std::size_t c = 0; c < flutter->Results().curves.size(); c += 2) frame->PlotCurve2DInView(flutter->Results().curves[c], flutter, c == 0 ? -1 : 0);
    for (std::size_t c = 1; c < flutter->Results().curves.size(); c += 2) frame->PlotCurve2DInView(flutter->Results().curves[c], flutter, c == 1 ? -1 : 1);
    gui::testing::RunPendingEvents(500ms);
    std::vector<View2D*> charts;
    for (const auto& v : frame->CurrentPageViews())
        if (auto* c = dynamic_cast<View2D*>(v.window)) charts.push_back(c);
    ASSERT_EQ(charts.size(), 2u);
    ASSERT_EQ(charts[0]->Chart().entries.size(), 40u);
    ASSERT_EQ(charts[1]->Chart().entries.size(), 40u);
    EXPECT_EQ(charts[0]->Chart().entries[0].resultName.rfind("Damping g - Mode 1 (", 0), 0u);
    EXPECT_EQ(charts[1]->Chart().entries[0].resultName.rfind("Frequency [Hz] - Mode 1 (", 0), 0u);
    gui::testing::SaveScreenshot(frame, "wing_box_flutter_frame");
    // The shown chart's legend of 40 modes leaves the plot most of the view.
    EXPECT_GT(charts[1]->Chart().plot.height, charts[1]->GetClientSize().y / 2);
    const wxImage vg = charts[0]->RenderImage(wxSize(1000, 1100)), vf = charts[1]->RenderImage(wxSize(1000, 1100));
    ASSERT_TRUE(vg.IsOk() && vf.IsOk());
    gui::testing::SaveImage(vg, "wing_box_flutter_vg");
    gui::testing::SaveImage(vf, "wing_box_flutter_vf");

    // The flutter mode's damping alone in a third chart, as a user picks the
    // unstable mode out: its curve passes through (flutter speed, 0).
    frame->PlotCurve2DInView(flutter->Results().curves[2 * mode], flutter, -1);
    gui::testing::RunPendingEvents(300ms);
    View2D* single = nullptr;
    for (const auto& v : frame->CurrentPageViews())
        if (auto* c = dynamic_cast<View2D*>(v.window); c && c != charts[0] && c != charts[1]) single = c;
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->Chart().entries.size(), 1u);
    const wxImage alone = single->RenderImage(wxSize(900, 500));
    ASSERT_TRUE(alone.IsOk());
    gui::testing::SaveImage(alone, "wing_box_flutter_mode_damping");
    const ChartModel& chart = single->Chart();
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const bool dark = IsDarkColour(window.Red(), window.Green(), window.Blue());
    const ChartRgb colour = CurveColour(chart.entries[0].ordinal, dark);
    const PixelPoint at = chart.DataToPixel(speed, 0.0);
    bool drawn = false;
    for (int dx = -2; dx <= 2 && !drawn; ++dx)
        for (int dy = -3; dy <= 3 && !drawn; ++dy) {
            const int x = at.x + dx, y = at.y + dy;
            if (x < 0 || y < 0 || x >= alone.GetWidth() || y >= alone.GetHeight()) continue;
            drawn = std::abs(alone.GetRed(x, y) - colour.r) <= 40 && std::abs(alone.GetGreen(x, y) - colour.g) <= 40 &&
                    std::abs(alone.GetBlue(x, y) - colour.b) <= 40;
        }
    EXPECT_TRUE(drawn) << "flutter at " << speed << " in mode " << mode + 1;
    EXPECT_TRUE(CloseAndWait(frame));
}

}  // namespace
