// The transient aeroelastic task in windows: its panel's check boxes enable
// one another as the settings allow and store what is ticked and typed; and
// a run above the wing's flutter speed shows its growing lift over time in
// a 2D chart.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "PanelTesting.h"
#include "TransientWing.h"
#include "items/InsertCommands.h"
#include "tasks/TaskPanels.h"
#include "tasks/TransientAeroelasticTask.h"
#include "testing/GuiTesting.h"
#include "views/View2D.h"
#include "views/View3D.h"

namespace {

using namespace panel_testing;
namespace gt = gui::testing;
using fixtures::TransientWing;

// The field in the row of a label; a missing one fails the test.
wxTextCtrl* Field(wxWindow* root, const wxString& label) {
    // ADD_FAILURE does not leave the function, so the null pointer is still returned after the
    // failure is recorded.
    wxTextCtrl* field = FieldOf(root, label);
    if (!field) ADD_FAILURE() << "no field " << label;
    return field;
}

TEST(TransientAeroelasticPanel, CheckBoxesEnableEachOtherAndStoreTheirSettings) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    // The inserted task is narrowed to the type under test; any other type would give null and end
    // the test at the next line.
    auto task = std::dynamic_pointer_cast<TasksItemAtr>(InsertTask(6025, wing.project, {}, {}));
    ASSERT_TRUE(task);
    int changes = 0;
    task->onTaskChanged = [&] { ++changes; };
    wxFrame* frame = ShowPanel(task, wing.project, wxSize(520, 900));
    gt::RunPendingEvents(std::chrono::milliseconds(100));
    // Scrolled to the transient settings and what follows them.
    auto scrolled = WindowsUnder<wxScrolledWindow>(frame);
    for (wxStaticBox* box : WindowsUnder<wxStaticBox>(frame))
        if (box->GetLabel() == "Transient Settings" && !scrolled.empty()) {
            // The box's position depends on how far the window is scrolled, so it is first turned
            // into an unscrolled one. Scroll() counts in scroll units, not pixels: a box at 600
            // with a unit of 10 needs 60. The unit is 0 where a direction does not scroll, hence
            // the lower bound of 1 for the divisor.
            int unitX = 1, unitY = 1;
            scrolled.front()->GetScrollPixelsPerUnit(&unitX, &unitY);
            const int y = scrolled.front()->CalcUnscrolledPosition(box->GetPosition()).y;
            scrolled.front()->Scroll(0, y / std::max(unitY, 1));
        }
    gt::RunPendingEvents(std::chrono::milliseconds(100));
    gt::SaveScreenshot(frame, "task_panel_transient_aeroelastic");

    std::vector<std::string> titles;
    for (wxStaticBox* box : WindowsUnder<wxStaticBox>(frame)) titles.push_back(box->GetLabel().utf8_string());
    for (const char* title : {"Transient Settings", "Field Result Requests", "Wake Result Requests",
                              "Curve Result Requests", "Wake Control", "Wake Propagation"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    // The sweep's panel has this box; a transient run must not offer it.
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Table Result Requests"), titles.end());
    for (wxCheckBox* c : WindowsUnder<wxCheckBox>(frame))
        EXPECT_NE(c->GetLabel(), "Wake follows the free stream (angle of attack)");

    // These pointers are used to the end of the test, which requires the panel to enable and
    // disable its controls rather than build them anew.
    wxCheckBox* coupling = Box(frame, "Iterate the coupling within each step");
    wxCheckBox* frozen = Box(frame, "Frozen aerodynamic geometry (linear, fast)");
    wxCheckBox* relax = Box(frame, "Relax the wake (roll-up)");
    wxCheckBox* equilibrium = Box(frame, "Start from equilibrium (steady flight)");
    wxCheckBox* iterate = Box(frame, "Iterate the equilibrium");
    wxTextCtrl* tolerance = Field(frame, "Coupling tolerance");
    wxTextCtrl* iterations = Field(frame, "Coupling iterations at most");
    // Checked together, since each of them is used without a further check below.
    ASSERT_TRUE(coupling && frozen && relax && equilibrium && iterate && tolerance && iterations);
    // A new task: frozen, so the relax box is off and disabled.
    EXPECT_TRUE(frozen->GetValue());
    EXPECT_FALSE(relax->GetValue() || relax->IsEnabled());
    EXPECT_TRUE(iterate->IsEnabled() && tolerance->IsEnabled());
    // This request is ticked but locked: the user sees that the result is included and cannot
    // switch it off.
    EXPECT_EQ(Box(frame, "Manometer Pressure")->IsEnabled(), false);
    EXPECT_TRUE(Box(frame, "Manometer Pressure")->GetValue());

    // Unfrozen, the wake may roll up; frozen again, it may not.
    Tick(frozen, false);
    EXPECT_TRUE(relax->IsEnabled());
    Tick(relax, true);
    EXPECT_TRUE(task->relaxWake);
    Tick(frozen, true);
    // Freezing clears the setting in the task as well as the tick, so a later run cannot relax a
    // wake whose box is greyed out.
    EXPECT_FALSE(task->relaxWake || relax->GetValue() || relax->IsEnabled());
    Tick(frozen, false);
    EXPECT_TRUE(relax->IsEnabled());
    EXPECT_FALSE(relax->GetValue()) << "unfreezing leaves the relax box unticked";

    // Without the coupling iteration, the coupling fields follow the
    // iterated equilibrium.
    Tick(coupling, false);
    // The coupling fields are enabled if the coupling is iterated, or if the run starts from
    // equilibrium and that is iterated. With the coupling off, the steps below go through the
    // second case: not iterated, disabled; iterated, enabled; no start from equilibrium, disabled
    // again.
    EXPECT_FALSE(tolerance->IsEnabled() || iterations->IsEnabled());
    Tick(iterate, true);
    EXPECT_TRUE(tolerance->IsEnabled() && iterations->IsEnabled());
    Tick(equilibrium, false);
    EXPECT_FALSE(tolerance->IsEnabled() || iterate->IsEnabled());
    EXPECT_TRUE(task->iterateEquilibrium) << "disabling keeps the setting";
    EXPECT_FALSE(task->startFromEquilibrium || task->iterateCoupling);

    // Typed values; a stride below 1 is stored and shown as 1.
    TypeAndEnter(Field(frame, "Time duration"), "3.5");
    // The field is disabled by now, but an event processed directly on the window still reaches
    // its handler, so the value is stored.
    TypeAndEnter(Field(frame, "Coupling iterations at most"), "12");
    wxTextCtrl* stride = Field(frame, "Field result stride (steps)");
    TypeAndEnter(stride, "0");
    EXPECT_DOUBLE_EQ(task->timeDuration, 3.5);
    EXPECT_EQ(task->couplingMaxIterations, 12);
    EXPECT_EQ(task->fieldResultStride, 1);
    EXPECT_EQ(stride->GetValue(), "1");
    // A negative stride is raised to 1 just as 0 is.
    TypeAndEnter(Field(frame, "Curve result stride (steps)"), "-4");
    EXPECT_EQ(task->curveResultStride, 1);
    // Seven ticks and four typed values. The relax setting that freezing cleared does not count as
    // a change of its own.
    EXPECT_EQ(changes, 11) << "one change for each click and each typed value";
    frame->Destroy();
    gt::RunPendingEvents();
}

TEST(TransientAeroelasticChart, TheLiftOfAWingAboveItsFlutterSpeedGrowsOverTime) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = std::dynamic_pointer_cast<TasksItemAtr>(InsertTask(6025, wing.project, {}, {}));
    ASSERT_TRUE(task);
    wing.Select(*task);
    // The airspeed is in mm/s, so this is 36 m/s.
    task->airspeed = 36000.0f;  // 1.2 times the wing's flutter speed of about 30 m/s
    task->angleOfAttack = 1.0f;
    // The flow meets the undeformed wing at one degree all at once, which sets it swinging.
    // Without structural damping the motion is left to the air forces.
    task->startFromEquilibrium = false;
    task->structuralDamping = 0.0;
    task->timeDuration = 2.0;
    // Requested before the run, because the test reads a force curve from its results.
    task->requestForces.store(true);
    // The run goes on in the background. Its results are read only after a poll has reported the
    // end.
    ASSERT_TRUE(task->RunAsync(wing.project));
    std::vector<std::string> lines;
    const bool ended = gt::RunEventsUntil(
        [&] {
            TasksItem::PollResult poll = task->Poll();
            lines.insert(lines.end(), poll.lines.begin(), poll.lines.end());
            return poll.finished;
        },
        std::chrono::seconds(300));
    ASSERT_TRUE(ended);
    // Entries can be null, so each is tested before its name is read.
    const auto lift = std::find_if(task->Results().curves.begin(), task->Results().curves.end(),
                                   [](const auto& c) { return c && c->name == "FZ (Aero)"; });
    ASSERT_NE(lift, task->Results().curves.end());
    const Curve2DResult& curve = **lift;
    // The start and 200 steps over 2 s, or 0.01 s a step. The sample ranges below rest on this:
    // index 150 is 1.5 s and index 200 the end.
    ASSERT_EQ(curve.x.size(), 201u);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "transient chart");
    auto* view = new View2D(frame, "2D View 1");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->SetClientSize(wxSize(720, 440));
    frame->Show();
    ASSERT_TRUE(gt::RunEventsUntil([&] { return view->IsShownOnScreen(); }));
    view->SetTaskNameFunction([](std::int32_t) { return std::string("aeroelasticity_transient_1"); });
    view->AddCurveEntry(*lift);
    gt::RunPendingEvents(std::chrono::milliseconds(100));
    gt::SaveScreenshot(frame, "chart_transient_lift_above_flutter");

    // The chart spans the time and the lift, and the curve's last peak, at
    // the top or bottom of the range, is drawn in the curve's colour.
    const ChartModel& chart = view->Chart();
    EXPECT_LE(chart.view.xMin, 0.0);
    EXPECT_GE(chart.view.xMax, 2.0);
    const auto [low, high] = std::minmax_element(curve.y.begin(), curve.y.end());
    EXPECT_LE(chart.view.yMin, *low);
    EXPECT_GE(chart.view.yMax, *high);
    // The peak can point either way, so sizes are compared without their sign. Subtracting the
    // beginning turns the iterator into an index that also fits the times in curve.x.
    const std::size_t last = std::max_element(curve.y.begin() + 150, curve.y.end(),
                                              [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                             curve.y.begin();
    // Samples 1 to 50, the first half second without the starting sample.
    const std::size_t first = std::max_element(curve.y.begin() + 1, curve.y.begin() + 51,
                                               [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                              curve.y.begin();
    // The peak-to-peak swing over the last half second against the first.
    const auto swing = [&](std::size_t from, std::size_t to) {
        const auto [lo, hi] = std::minmax_element(curve.y.begin() + from, curve.y.begin() + to);
        return *hi - *lo;
    };
    EXPECT_GT(swing(150, 201), 2.0 * swing(1, 51)) << "the swing grows";
    EXPECT_GT(std::fabs(curve.y[last]), std::fabs(curve.y[first]));
    const wxImage image = view->RenderImage(wxSize(720, 440));
    ASSERT_TRUE(image.IsOk());
    // The chart is asked for after the image is rendered, so that the conversion from data to
    // pixels belongs to the image being searched.
    const ChartModel& drawn = view->Chart();
    const PixelPoint peak = drawn.DataToPixel(curve.x[last], curve.y[last]);
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    // The curve colour depends on whether the background is dark, so the expected one is worked
    // out from the system's window colour and the test holds for light and dark themes.
    const ChartRgb colour = CurveColour(0, IsDarkColour(window.Red(), window.Green(), window.Blue()));
    bool found = false;
    // Rounding and smoothed edges can shift or blend the line, so a square of 5 by 5 pixels around
    // the peak is searched, with up to 30 of difference allowed in each channel. Pixels outside
    // the image are skipped, as the peak may lie near its edge.
    for (int dx = -2; dx <= 2 && !found; ++dx)
        for (int dy = -2; dy <= 2 && !found; ++dy) {
            const int x = peak.x + dx, y = peak.y + dy;
            if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) continue;
            found = std::abs(image.GetRed(x, y) - colour.r) <= 30 && std::abs(image.GetGreen(x, y) - colour.g) <= 30 &&
                    std::abs(image.GetBlue(x, y) - colour.b) <= 30;
        }
    EXPECT_TRUE(found) << "the last peak at " << curve.x[last] << " s";
    frame->Destroy();
    gt::RunPendingEvents();

    // The wing's deformation over the frames in a 3D view: undeformed at the
    // impulsive start, bent and twisted at the last frame.
    auto* window3d = new wxFrame(nullptr, wxID_ANY, "transient deformation");
    // The view is given a pointer to the wing's mesh, so the wing has to outlive the window; the
    // events run at the end of the test let the window go first.
    auto* view3d = new View3D(window3d, "3D View 1", &wing.project.Mesh());
    view3d->ShowToolbar(false);
    auto* sizer3d = new wxBoxSizer(wxVERTICAL);
    sizer3d->Add(view3d, 1, wxEXPAND);
    window3d->SetSizer(sizer3d);
    window3d->SetClientSize(wxSize(640, 480));
    window3d->Show();
    ASSERT_TRUE(gt::RunEventsUntil([&] { return view3d->IsShownOnScreen(); }));
    // The task is bound before one of its results is chosen for display.
    view3d->BindTask(task);
    const auto magnitude = std::find_if(task->Results().fieldResults.begin(), task->Results().fieldResults.end(),
                                        [](const auto& f) { return f && f->name == "Displacement Magnitude"; });
    ASSERT_NE(magnitude, task->Results().fieldResults.end());
    view3d->SetFieldResult(*magnitude);
    View3DScene& scene = view3d->Scene();
    ASSERT_EQ(scene.fieldResult, *magnitude);
    scene.deformationShown = true;
    scene.deformationScale = 1.0f;
    // A quaternion holds the half angle: sin 30 = 0.5 on the x axis and cos 30 = 0.8660254 in the
    // last component. The minus sign sets the direction of the turn.
    scene.camera.rotation = Quat{-0.5f, 0.0f, 0.0f, 0.8660254f};  // tilted 60 degrees about x
    // The scene's members were set directly, so its geometry has to be rebuilt before the view is
    // fitted to it.
    scene.RefreshGeometry();
    view3d->FitView();
    gt::RunPendingEvents(std::chrono::milliseconds(600));
    std::vector<wxImage> images;
    // The camera was fitted once, before this loop, and stays put, so differences between the two
    // images come from the wing and its colours. The geometry is rebuilt for each frame, since
    // setting the index alone does not do it.
    for (const int frameIndex : {0, 20}) {
        scene.caseIndex = frameIndex;
        scene.RefreshGeometry();
        images.push_back(view3d->RenderToImage(640, 480));
        ASSERT_TRUE(images.back().IsOk());
    }
    gt::SaveImage(images[0], "view3d_transient_wing_start");
    gt::SaveImage(images[1], "view3d_transient_wing_last_frame");
    // Each pixel adds at most 1, when its three channel differences together exceed 60: 30 + 20 +
    // 15 = 65 counts, 20 + 20 + 20 = 60 does not.
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differing += std::abs(images[0].GetRed(x, y) - images[1].GetRed(x, y)) +
                             std::abs(images[0].GetGreen(x, y) - images[1].GetGreen(x, y)) +
                             std::abs(images[0].GetBlue(x, y) - images[1].GetBlue(x, y)) >
                         60;
    // The limit is 6144 pixels, two percent of the image, so a few changed edge pixels are not
    // enough.
    EXPECT_GT(differing, 640 * 480 / 50) << "the deformed wing is drawn elsewhere and in other colours";
    window3d->Destroy();
    gt::RunPendingEvents();
}

}  // namespace
