// The window test harness itself: a frame opens on the virtual display, draws,
// and can be captured; message boxes log instead of waiting in check mode.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>

#include "shell/MessageBoxes.h"
#include "testing/GuiTesting.h"

namespace {

// Checks the whole capture path by filling a panel with one known colour and reading back its
// middle pixel, where no border can interfere.
TEST(WindowHarness, AFrameShowsAndIsCapturedWithItsColour) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "harness", wxDefaultPosition, wxSize(320, 240));
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(wxColour(200, 30, 40));
    frame->Show();
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return panel->IsShownOnScreen(); }));
    // Being shown does not mean being painted, so the drawing gets some time before the capture.
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));

    wxImage image = gui::testing::CaptureWindow(panel);
    ASSERT_TRUE(image.IsOk());
    const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
    EXPECT_EQ(image.GetRed(x, y), 200);
    EXPECT_EQ(image.GetGreen(x, y), 30);
    EXPECT_EQ(image.GetBlue(x, y), 40);
    gui::testing::SaveScreenshot(frame, "harness_frame");
    frame->Destroy();
    // Destroy() on a frame only schedules the deletion; this lets idle handling carry it out
    // before the next test.
    gui::testing::RunPendingEvents();
}

// Gathers all messages in `text`, one per line, while `last` keeps just the level of the newest.
struct CapturedLog : wxLog {
    wxString text;
    wxLogLevel last = wxLOG_Info;
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override {
        text += msg + "\n";
        last = level;
    }
};

// Swaps in its own log target, then checks both the returned answers and what was logged. The
// checks are EXPECTs, which carry on after a failure, so the mode and the log target are still
// restored at the end.
TEST(WindowHarness, MessageBoxesInCheckModeAreLoggedAndQuestionsAnsweredNo) {
    auto* log = new CapturedLog;
    wxLog* previous = wxLog::SetActiveTarget(log);
    gui::SetCheckMode(true);

    EXPECT_EQ(gui::ShowMessage("cannot write x", "Export error", wxOK | wxICON_ERROR), wxOK);
    EXPECT_EQ(log->last, wxLOG_Error);
    EXPECT_EQ(gui::ShowMessage("overwrite?", "Save", wxYES_NO | wxICON_QUESTION), wxNO);
    EXPECT_EQ(gui::ShowMessage("go on?", "Run", wxOK | wxCANCEL | wxICON_WARNING), wxCANCEL);
    EXPECT_EQ(log->last, wxLOG_Warning);
    // Searches for the message instead of comparing the whole text, which also holds the later
    // messages.
    EXPECT_NE(log->text.find("Export error: cannot write x"), wxString::npos);

    gui::SetCheckMode(false);
    // The previous target goes back before the delete, or wxLog would keep a dangling pointer.
    wxLog::SetActiveTarget(previous);
    delete log;
}

}  // namespace
