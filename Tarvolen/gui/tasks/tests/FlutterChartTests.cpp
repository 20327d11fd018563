// The flutter task's V-g and V-f curves drawn in 2D charts, as the views show
// them: every mode's damping and frequency over the airspeed, the flutter
// mode's damping crossing zero at the flutter speed of the task's table.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "GolandWing.h"
#include "TaskPolling.h"
#include "tasks/FlutterTask.h"
#include "testing/GuiTesting.h"
#include "views/View2D.h"

namespace {

namespace gt = gui::testing;

bool Near(const wxImage& image, int x, int y, const ChartRgb& c, int tolerance) {
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return false;
    return std::abs(image.GetRed(x, y) - c.r) <= tolerance && std::abs(image.GetGreen(x, y) - c.g) <= tolerance &&
           std::abs(image.GetBlue(x, y) - c.b) <= tolerance;
}

TEST(FlutterCharts, TheVgAndVfCurvesShowTheFlutterModeCrossingZeroAtTheFlutterSpeed) {
    fixtures::GolandWing wing;
    auto task = wing.MakeTask<TasksItemAfl>(6026);
    ASSERT_TRUE(task);
    task->startAirspeed = 50000.0;
    task->endAirspeed = 250000.0;
    task->airspeedIncrement = 5000.0;
    task->numModes = 4;
    ASSERT_TRUE(task->RunAsync(wing.project));
    std::vector<std::string> lines;
    ASSERT_TRUE(fixtures::PollUntilJoined(*task, lines, std::chrono::seconds(60), std::chrono::milliseconds(10)));
    ASSERT_EQ(task->Results().curves.size(), 8u);
    const TableResult* points = nullptr;
    for (const auto& t : task->Results().tables)
        if (t->title == "Flutter Points") points = t.get();
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->rowLabels[0].rfind("Flutter ", 0), 0u) << points->rowLabels[0];
    const double flutterSpeed = TableCell(*points, 0, 0);
    const int flutterMode = static_cast<int>(TableCell(*points, 0, 2)) - 1;

    auto* frame = new wxFrame(nullptr, wxID_ANY, "flutter charts");
    auto* vg = new View2D(frame, "V-g");
    auto* vf = new View2D(frame, "V-f");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(vg, 1, wxEXPAND);
    sizer->Add(vf, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->SetClientSize(wxSize(720, 900));
    frame->Show();
    ASSERT_TRUE(gt::RunEventsUntil([&] { return vg->IsShownOnScreen() && vf->IsShownOnScreen(); }));
    for (View2D* view : {vg, vf}) view->SetTaskNameFunction([](std::int32_t) { return std::string("flutter"); });
    for (std::size_t c = 0; c < task->Results().curves.size(); ++c) (c % 2 == 0 ? vg : vf)->AddCurveEntry(task->Results().curves[c]);
    ASSERT_EQ(vg->Chart().entries.size(), 4u);
    ASSERT_EQ(vf->Chart().entries.size(), 4u);
    gt::RunPendingEvents(std::chrono::milliseconds(100));
    gt::SaveScreenshot(frame, "flutter_vg_vf_charts");

    // The flutter mode's damping curve passes through (flutter speed, 0).
    const wxImage image = vg->RenderImage(wxSize(900, 560));
    ASSERT_TRUE(image.IsOk());
    gt::SaveImage(image, "flutter_vg_chart");
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const bool dark = IsDarkColour(window.Red(), window.Green(), window.Blue());
    const ChartModel& chart = vg->Chart();
    // The wing's two halves flutter alike: the curves of modes whose points
    // lie within 1 % of the first coincide there, and the one drawn last may
    // hide the others; each is looked for at its own point.
    bool drawn = false;
    for (std::size_t row = 0; row < points->rowLabels.size() && !drawn; ++row) {
        const double speed = TableCell(*points, row, 0);
        if (std::fabs(speed - flutterSpeed) > 0.01 * flutterSpeed) continue;
        const int mode = static_cast<int>(TableCell(*points, row, 2)) - 1;
        const ChartRgb colour = CurveColour(chart.entries[mode].ordinal, dark);
        const PixelPoint at = chart.DataToPixel(speed, 0.0);
        for (int dx = -2; dx <= 2 && !drawn; ++dx)
            for (int dy = -3; dy <= 3 && !drawn; ++dy) drawn = Near(image, at.x + dx, at.y + dy, colour, 40);
    }
    EXPECT_TRUE(drawn) << "flutter at " << flutterSpeed << " in mode " << flutterMode + 1;
    EXPECT_EQ(chart.entries[0].resultName.rfind("Damping g - Mode 1", 0), 0u);
    EXPECT_EQ(vf->Chart().entries[0].resultName.rfind("Frequency [Hz] - Mode 1", 0), 0u);
    frame->Destroy();
    gt::RunPendingEvents();
}

}  // namespace
