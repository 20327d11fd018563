// The 2D chart's mouse and commands in a window: the wheel, a zoom box, a
// double click, legend clicks and close marks, the hover readout, the context
// menu's commands, the axis range dialog and the PNG and CSV files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "ViewFrame.h"
#include "testing/GuiTesting.h"
#include "views/View2D.h"

namespace {

// A chart whose menu choice and save path the test gives.
struct ScriptedChart : View2D {
    using View2D::View2D;
    // wxID_NONE is what a wxWidgets popup menu gives back when it is closed without a choice, so a
    // test that sets nothing chooses nothing.
    int answer = wxID_NONE;
    // An empty path plays the part of a cancelled save dialog.
    wxString path;
    int menus = 0, asked = 0;
    // Answers at once in place of a popup menu, which would wait for a user and hold up the test.
    int ChooseFromMenu(wxMenu&, const wxPoint&) override {
        ++menus;
        return answer;
    }
    wxString AskSavePath(const wxString&, const wxString&, const wxString&) override {
        ++asked;
        return path;
    }
};

// Three straight lines, y = x, 2x and 3x over x = 0 to 10, with 11 points each. The tests below
// rest on these numbers: point 5 of curve 2 is (5, 15), and an export of all three has 3 * 11 = 33
// data lines.
struct ChartWindow : view_frame::ViewFrame<ScriptedChart> {
    ChartWindow() : ViewFrame("chart test", "2D View 1") {
        Show(wxSize(640, 420));
        for (int k = 0; k < 3; ++k) {
            auto r = std::make_shared<Curve2DResult>();
            r->name = "Curve " + std::to_string(k);
            r->taskId = 4;
            r->xLabel = "x";
            r->yLabel = "y";
            for (int i = 0; i <= 10; ++i) {
                r->x.push_back(i);
                r->y.push_back(i * (k + 1.0));
            }
            r->polylineStarts = {0};
            view->AddCurveEntry(r);
        }
        // The tests read the plot rectangle and the legend rows right after construction, so the
        // chart is painted once with its entries in place.
        Paint();
    }
    // Refresh only marks the window as needing a repaint; Update carries it out at once, and the
    // 50 ms let events that are still queued run. Call it after a change and before a screenshot
    // or a read of positions that the change may have moved.
    void Paint() {
        view->Refresh();
        view->Update();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(50));
    }
    // Hands the event straight to the view's handler, so its effect can be checked as soon as this
    // returns and the real pointer plays no part.
    void Mouse(wxEventType type, wxPoint at, int wheel = 0) {
        wxMouseEvent e(type);
        e.SetPosition(at);
        e.SetEventObject(view);
        e.m_wheelRotation = wheel;
        e.m_wheelDelta = 120;
        // For a motion event, wheel doubles as a flag: 1 means the left button is held, which
        // makes the move a drag, and the default 0 is plain hovering.
        e.SetLeftDown(type == wxEVT_LEFT_DOWN || (type == wxEVT_MOTION && wheel == 1));
        view->GetEventHandler()->ProcessEvent(e);
    }
    wxPoint PlotCentre() const {
        const PixelRect& p = view->Chart().plot;
        return {p.x + p.width / 2, p.y + p.height / 2};
    }
};

TEST(View2DInteraction, TheWheelAZoomBoxAndADoubleClickChangeTheAxes) {
    ChartWindow w;
    ChartModel& chart = w.view->Chart();
    ASSERT_GT(chart.plot.width, 100);
    // A copy, not a reference, because the wheel is about to change the chart's axes.
    const ViewRange before = chart.view;
    w.Mouse(wxEVT_MOUSEWHEEL, w.PlotCentre(), 120);
    EXPECT_FALSE(chart.xAxis.automatic);
    // A rotation of 120 with a delta of 120 is one notch, which cuts each span to 0.8 of what it
    // was: a span of 11 becomes 8.8.
    EXPECT_NEAR(chart.xAxis.maximum - chart.xAxis.minimum, 0.8 * (before.xMax - before.xMin), 1e-9);
    EXPECT_NEAR(chart.yAxis.maximum - chart.yAxis.minimum, 0.8 * (before.yMax - before.yMin), 1e-9);
    w.Mouse(wxEVT_LEFT_DCLICK, w.PlotCentre());
    EXPECT_TRUE(chart.xAxis.automatic);
    EXPECT_TRUE(chart.yAxis.automatic);
    w.Paint();

    // A wide, flat box: X only, between the data x of its two sides.
    const wxPoint a = w.PlotCentre() - wxPoint(100, 2), b = w.PlotCentre() + wxPoint(60, 1);
    // Read before the drag, since the release changes the x axis and with it what these pixels
    // mean. The box is 160 pixels wide and 3 high.
    const double x0 = PixelToData(chart, a.x, 0).first, x1 = PixelToData(chart, b.x, 0).first;
    w.Mouse(wxEVT_LEFT_DOWN, a);
    w.Mouse(wxEVT_MOTION, b, 1);
    EXPECT_EQ(w.view->Interaction().drag, ChartDrag::ZoomBox);
    w.Mouse(wxEVT_LEFT_UP, b);
    EXPECT_EQ(w.view->Interaction().drag, ChartDrag::None);
    EXPECT_FALSE(chart.xAxis.automatic);
    EXPECT_DOUBLE_EQ(chart.xAxis.minimum, x0);
    EXPECT_DOUBLE_EQ(chart.xAxis.maximum, x1);
    // With only 3 pixels of height the box leaves the y axis as it was.
    EXPECT_TRUE(chart.yAxis.automatic);
    w.Paint();
    gui::testing::SaveScreenshot(w.frame, "chart_zoomed_in_x");
}

TEST(View2DInteraction, LegendRowsSelectAndCloseMarksRemove) {
    ChartWindow w;
    // A copy of the rows as first laid out. The close mark clicked further down comes from it too,
    // which holds because selecting a row moves none of them.
    const auto legend = w.view->Interaction().legend;
    ASSERT_EQ(legend.size(), 3u);
    const PixelRect row = legend[2].row;
    w.Mouse(wxEVT_LEFT_DOWN, {row.x + 20, row.y + row.height / 2});
    EXPECT_EQ(w.view->Chart().selectedEntry, 2);
    w.Paint();
    gui::testing::SaveScreenshot(w.frame, "chart_third_entry_selected");
    const PixelRect close = legend[1].close;
    w.Mouse(wxEVT_LEFT_DOWN, {close.x + close.width / 2, close.y + close.height / 2});
    ASSERT_EQ(w.view->Chart().entries.size(), 2u);
    EXPECT_EQ(w.view->Chart().entries[1].resultName, "Curve 2");
    // Removing entry 1 moves "Curve 2" from index 2 to 1, and the selection has to follow it
    // there.
    EXPECT_EQ(w.view->Chart().selectedEntry, 1);
    w.Paint();
    // A second click on the selected row clears the selection.
    const PixelRect second = w.view->Interaction().legend[1].row;
    w.Mouse(wxEVT_LEFT_DOWN, {second.x + 20, second.y + second.height / 2});
    EXPECT_EQ(w.view->Chart().selectedEntry, -1);
}

TEST(View2DInteraction, PointingNearAPointShowsItsReadout) {
    ChartWindow w;
    const ChartModel& chart = w.view->Chart();
    const PixelPoint p = chart.DataToPixel(5.0, 15.0);  // point 5 of curve 2
    // About 3.6 pixels off the point, so the hover must find the nearest point rather than need an
    // exact hit.
    w.Mouse(wxEVT_MOTION, {p.x + 3, p.y - 2});
    EXPECT_EQ(w.view->Interaction().hoveredEntry, 2);
    EXPECT_EQ(w.view->Interaction().hoveredPoint, 5);
    w.Paint();
    const wxImage shown = gui::testing::CaptureWindow(w.view);
    gui::testing::SaveImage(shown, "chart_hover_readout");
    w.Mouse(wxEVT_LEAVE_WINDOW, {-1, -1});
    EXPECT_EQ(w.view->Interaction().hoveredEntry, -1);
}

// What the pointer shows as it is drawn: the hovered legend row filled as
// the highlighted one is, the hovered point's circle filled with the plot's
// background, and the zoom box in its blue at alpha 40 over what lies below.
TEST(View2DInteraction, HoverAndZoomBoxAreDrawnInTheirColours) {
    ChartWindow w;
    const ChartModel& chart = w.view->Chart();
    auto pixel = [&](const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    // Allows 3 steps per channel, as the expected blend is a fraction and a pixel is a whole
    // number.
    auto near = [](const wxColour& a, double r, double g, double b) {
        return std::abs(a.Red() - r) <= 3 && std::abs(a.Green() - g) <= 3 && std::abs(a.Blue() - b) <= 3;
    };
    // The legend row under the pointer (none selected) gets its fill.
    const PixelRect row = w.view->Interaction().legend.at(1).row;
    const wxPoint inRow{row.x + 2, row.y + row.height / 2};
    const wxColour plain = pixel(gui::testing::CaptureWindow(w.view), inRow.x, inRow.y);
    w.Mouse(wxEVT_MOTION, {row.x + 20, row.y + row.height / 2});
    ASSERT_EQ(w.view->Interaction().hoveredLegendRow, 1);
    w.Paint();
    const wxColour hovered = pixel(gui::testing::CaptureWindow(w.view), inRow.x, inRow.y);
    EXPECT_NE(hovered, plain) << "the hovered row is not filled";
    // The click selects the row and the leave event takes the hover away, so the fill that remains
    // comes from the selection alone.
    w.Mouse(wxEVT_LEFT_DOWN, {row.x + 20, row.y + row.height / 2});
    w.Mouse(wxEVT_LEAVE_WINDOW, {-1, -1});
    w.Paint();
    EXPECT_EQ(pixel(gui::testing::CaptureWindow(w.view), inRow.x, inRow.y), hovered)
        << "the hovered row is filled as the selected one";
    // A second click clears the selection again, so that the rest of the test sees the chart with
    // no entry selected.
    w.Mouse(wxEVT_LEFT_DOWN, {row.x + 20, row.y + row.height / 2});
    w.Mouse(wxEVT_LEAVE_WINDOW, {-1, -1});
    ASSERT_EQ(chart.selectedEntry, -1);

    // The readout's circle is filled: its centre, on the curve, shows the
    // plot's background, as the empty top left corner of the plot does.
    const PixelRect& plot = chart.plot;
    const PixelPoint p = chart.DataToPixel(5.0, 15.0);
    w.Mouse(wxEVT_MOTION, {p.x + 3, p.y - 2});
    ASSERT_EQ(w.view->Interaction().hoveredPoint, 5);
    w.Paint();
    const wxImage readout = gui::testing::CaptureWindow(w.view);
    const wxColour background = pixel(readout, plot.x + 3, plot.y + 3);
    // This pixel lies on the curve, so without the fill it would show the curve's colour.
    EXPECT_EQ(pixel(readout, p.x, p.y), background);
    w.Mouse(wxEVT_LEAVE_WINDOW, {-1, -1});

    // A zoom box in the empty top left of the plot: each pixel inside is the
    // one below it mixed with (0, 114, 178) at alpha 40.
    w.Paint();
    // Taken after the pointer has left and before the drag starts, so that the box is the only
    // difference between the two images.
    const wxImage below = gui::testing::CaptureWindow(w.view);
    const wxPoint a{plot.x + 10, plot.y + 10}, b{plot.x + 70, plot.y + 50};
    w.Mouse(wxEVT_LEFT_DOWN, a);
    w.Mouse(wxEVT_MOTION, b, 1);
    ASSERT_EQ(w.view->Interaction().drag, ChartDrag::ZoomBox);
    w.Paint();
    const wxImage boxed = gui::testing::CaptureWindow(w.view);
    gui::testing::SaveImage(boxed, "chart_zoom_box");
    int inside = 0, matching = 0;
    // About 0.157. Over white (255, 255, 255) the box gives roughly (215, 233, 243).
    constexpr double alpha = 40.0 / 255.0;
    // Samples every fourth pixel and keeps a few pixels clear of the box's edges: 9 rows of 14,
    // 126 in all.
    for (int y = a.y + 3; y < b.y - 2; y += 4)
        for (int x = a.x + 3; x < b.x - 2; x += 4) {
            const wxColour under = pixel(below, x, y);
            ++inside;
            if (near(pixel(boxed, x, y), under.Red() + (0 - under.Red()) * alpha,
                     under.Green() + (114 - under.Green()) * alpha, under.Blue() + (178 - under.Blue()) * alpha))
                ++matching;
        }
    EXPECT_EQ(matching, inside);
    w.Mouse(wxEVT_LEFT_UP, b);
}

TEST(View2DInteraction, MenuCommandsSwitchGridAndWriteFiles) {
    ChartWindow w;
    const bool grid = w.view->Chart().grid;
    w.view->answer = View2D::kGridId;
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, w.view->GetId(), wxDefaultPosition);
    w.view->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(w.view->menus, 1);
    EXPECT_NE(w.view->Chart().grid, grid);

    // CreateTempFileName makes a file to reserve the name, which has to go before a folder can
    // take its place.
    const wxString dir = wxFileName::CreateTempFileName("chartfiles");
    wxRemoveFile(dir);
    ASSERT_TRUE(wxFileName::Mkdir(dir));
    // Export Data: the CSV's header and one line per point.
    w.view->path = dir + "/data.csv";
    w.view->RunCommand(View2D::kExportDataId);
    std::ifstream csv(w.view->path.utf8_string());
    std::string first;
    std::getline(csv, first);
    EXPECT_EQ(first, "Curve,X label,Y label,Segment,X,Y");
    int lines = 0;
    for (std::string line; std::getline(csv, line);) ++lines;
    EXPECT_EQ(lines, 33);
    // Save Image: a PNG of the client size.
    w.view->path = dir + "/chart.png";
    w.view->RunCommand(View2D::kSaveImageId);
    wxImage png;
    ASSERT_TRUE(png.LoadFile(w.view->path, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(png.GetSize(), w.view->GetClientSize());
    // Cancelled: nothing written.
    w.view->path.clear();
    w.view->RunCommand(View2D::kExportDataId);
    // The data, the image and the cancelled export each asked once, so the last one did reach the
    // save prompt.
    EXPECT_EQ(w.view->asked, 3);
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
}

TEST(View2DInteraction, TheAxisRangeDialogFixesAnAxisAndRefusesAReversedOne) {
    ChartWindow w;
    w.view->SetAxisDialogHook([](wxDialog& dialog) {
        std::vector<wxCheckBox*> boxes;
        std::vector<wxTextCtrl*> texts;
        // The controls are told apart only by their order among the children: the x box before the
        // y box, and the minimum before the maximum for each axis. A new check box or text field
        // in the dialog would shift these indices.
        for (wxWindow* child : dialog.GetChildren()) {
            if (auto* b = dynamic_cast<wxCheckBox*>(child)) boxes.push_back(b);
            if (auto* t = dynamic_cast<wxTextCtrl*>(child)) texts.push_back(t);
        }
        ASSERT_EQ(boxes.size(), 2u);
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_TRUE(boxes[0]->GetValue());
        // While an axis is automatic its range fields are disabled.
        EXPECT_FALSE(texts[0]->IsEnabled());
        boxes[0]->SetValue(false);
        texts[0]->SetValue("2");
        texts[1]->SetValue("6");
        boxes[1]->SetValue(false);
        texts[2]->SetValue("9");
        texts[3]->SetValue("3");  // reversed
        // EndModal needs the dialog's modal loop to be running, so it is queued for that loop to
        // carry out instead of being called here.
        dialog.CallAfter([&dialog] { dialog.EndModal(wxID_OK); });
    });
    wxString warnings;
    // Collects log messages as text, so that the warning can be compared and no message window
    // opens.
    struct Capture : wxLog {
        wxString* into;
        explicit Capture(wxString* t) : into(t) {}
        void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override { *into += msg + "\n"; }
    } capture(&warnings);
    wxLog* previous = wxLog::SetActiveTarget(&capture);
    w.view->RunCommand(View2D::kAxisRangesId);
    // The capture lives on this function's stack, so the earlier target must be back before it
    // goes out of scope.
    wxLog::SetActiveTarget(previous);
    const ChartModel& chart = w.view->Chart();
    // Each axis is judged by itself: 2 to 6 is taken for x although 9 to 3 is refused for y, which
    // stays automatic.
    EXPECT_FALSE(chart.xAxis.automatic);
    EXPECT_EQ(chart.xAxis.minimum, 2.0);
    EXPECT_EQ(chart.xAxis.maximum, 6.0);
    EXPECT_TRUE(chart.yAxis.automatic);
    EXPECT_TRUE(warnings.Contains(
        "Y axis: the minimum and maximum must be numbers, the maximum larger; the range was not changed."))
        << warnings;
}

}  // namespace
