// The import commands in the main window: a Gmsh mesh and a .geo wing-body
// file imported through the frame as the menu commands import them, the
// progress dialog's Cancel, the .geo options dialog, and what the 3D view
// shows afterwards.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <atomic>
#include <thread>

#include "ShellTesting.h"
#include "importers/GeoImportDialog.h"
#include "importers/ImportProgress.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"
#include "views/View3D.h"

namespace {

using shelltest::ShellWindowTest;

// A 2 x 2 plate of quadrilaterals 2 long and wide, with its skin as a
// physical surface, as gmsh writes it in its 2.2 format.
const char* const kPlateMsh =
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
    "$PhysicalNames\n1\n2 1 \"skin\"\n$EndPhysicalNames\n"
    "$Nodes\n9\n"
    "1 0 0 0\n2 1 0 0\n3 2 0 0\n4 0 1 0\n5 1 1 0\n6 2 1 0\n7 0 2 0\n8 1 2 0\n9 2 2 0\n"
    "$EndNodes\n"
    "$Elements\n4\n"
    "1 3 2 1 1 1 2 5 4\n2 3 2 1 1 2 3 6 5\n3 3 2 1 1 4 5 8 7\n4 3 2 1 1 5 6 9 8\n"
    "$EndElements\n";

// One wing (type digit 2) of three cuts of four points, in the fixed columns
// of the format.
std::string WingGeo() {
    std::string text = "geometry\n    1\n    3    4  210WING\n";
    char line[64];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k) {
            std::snprintf(line, sizeof line, "%10.3f%10.3f%10.3f\n", double(k), double(c), 0.0);
            text += line;
        }
    return text;
}

class ImportWindow : public ShellWindowTest {
protected:
    static std::vector<std::string> OperationNames(MainFrame* frame) {
        std::vector<std::string> names;
        for (const auto& op : frame->MeshOperations().operations) names.push_back(op->name);
        return names;
    }
    // The General channel's lines without their stamps.
    static std::vector<std::string> LogLines(MainFrame* frame) {
        std::vector<std::string> lines;
        for (const wxString& line : wxSplit(frame->GetLogPanel()->ChannelText(0), '\n', '\0'))
            if (line.length() > 22) lines.push_back(line.Mid(22).utf8_string());
        return lines;
    }
    static bool Logged(MainFrame* frame, const std::string& text) {
        for (const std::string& line : LogLines(frame))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ImportWindow, AGmshMeshImportsTwiceUnderTwoNamesAndTheViewShowsIt) {
    MainFrame* frame = OpenFrame();
    const std::string msh = WriteTestFile("wing.msh", kPlateMsh);

    frame->ImportGmshFile(wxString::FromUTF8(msh));
    EXPECT_TRUE(Logged(frame, "Importing Gmsh file: " + msh));
    EXPECT_EQ(OperationNames(frame), (std::vector<std::string>{"wing.nodes", "wing.surface_elements", "wing.skin"}));
    const MeshData& mesh = std::as_const(frame->Project()).Mesh();
    EXPECT_EQ(mesh.library->GetNumberOfVertexElements(), 9);
    EXPECT_EQ(mesh.library->GetNumberOfSurfaceElements(), 4);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(3), "Surf: 4");

    // The 3D view took the new mesh and fitted it: its middle shows the plate,
    // not the background.
    ASSERT_EQ(frame->CurrentPageViews().size(), 1u);
    auto* view = dynamic_cast<View3D*>(frame->CurrentPageViews()[0].window);
    ASSERT_NE(view, nullptr);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    const wxImage plate = view->RenderToImage(200, 200);
    ASSERT_TRUE(plate.IsOk());
    gui::testing::SaveImage(plate, "import_gmsh_plate");
    // A quadrilateral of the plate (left of the orientation cube) is light
    // grey; the corner shows the dark background.
    EXPECT_GT(plate.GetRed(60, 60), 150);
    EXPECT_LT(plate.GetRed(3, 3), 90);
    gui::testing::SaveScreenshot(frame, "import_gmsh_window");

    // The same file again: a new name; the node IDs collide and are renumbered.
    frame->ImportGmshFile(wxString::FromUTF8(msh));
    const std::vector<std::string> names = OperationNames(frame);
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[3], "wing_2.nodes");
    EXPECT_EQ(mesh.library->GetNumberOfVertexElements(), 18);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Vert: 18");
    EXPECT_TRUE(messages_.empty());
}

// Chosen through File > Import > Gmsh...: the box names the reader's error,
// as the log does.
TEST_F(ImportWindow, AFileThatCannotBeReadAbortsWithItsBoxAndChangesNothing) {
    MainFrame* frame = OpenFrame();
    const std::string bad = WriteTestFile("broken.msh", "$MeshFormat\n2.2 1 8\n$EndMeshFormat\n");

    openChoice_ = [&] { return wxString::FromUTF8(bad); };
    const int item = frame->GetMenuBar()->FindMenuItem("File", "Gmsh...");
    ASSERT_NE(item, wxNOT_FOUND);
    wxCommandEvent choose(wxEVT_MENU, item);
    frame->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(openDialogs_, 1);
    std::string error;
    for (const std::string& line : LogLines(frame))
        if (line.starts_with("ERROR: ")) error = line.substr(7);
    ASSERT_FALSE(error.empty());
    EXPECT_TRUE(Logged(frame, "Import aborted: the file could not be read without errors."));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "Import Gmsh");
    EXPECT_EQ(messages_[0].message.utf8_string(), "The Gmsh file could not be imported:\n" + error);
    EXPECT_TRUE(messages_[0].style & wxICON_ERROR);
    EXPECT_TRUE(frame->MeshOperations().operations.empty());

    // A file without nodes: its line, no box.
    messages_.clear();
    frame->ImportGmshFile(wxString::FromUTF8(WriteTestFile("empty.msh", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n")));
    EXPECT_TRUE(Logged(frame, "Import aborted: the file has no nodes."));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(frame->MeshOperations().operations.empty());
}

// The reader runs until told to stop; the test presses the progress dialog's
// Cancel once the dialog shows. The run returns cancelled, after the worker
// was joined.
TEST_F(ImportWindow, CancelInTheProgressDialogStopsTheReaderAndIsReported) {
    MainFrame* frame = OpenFrame();
    std::atomic<int> calls{0};
    std::atomic<bool> stopped{false};
    wxTimer presser;
    presser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window); dialog && dialog->IsShown())
                if (wxWindow* cancel = dialog->FindWindow(wxID_CANCEL)) {
                    wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
                    press.SetEventObject(cancel);
                    cancel->GetEventHandler()->ProcessEvent(press);
                    presser.Stop();
                }
    });
    presser.Start(100);

    ImportMessages messages;
    const ImportRunOutcome outcome = RunImportWithProgress(
        frame, "Importing Gmsh", "Reading file...",
        [&](const ImportProgress& progress) {
            for (int i = 0; progress(i % 100, "Reading nodes..."); ++i) {
                ++calls;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (i > 20000) return;  // never reached when Cancel works
            }
            stopped = true;
        },
        messages);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(stopped);
    EXPECT_GT(calls.load(), 0);
    EXPECT_TRUE(messages.errors.empty());
}

// A reader that throws ends the run with its error, never with the exception
// crossing the thread.
TEST_F(ImportWindow, AReaderThatThrowsEndsTheRunWithAnError) {
    MainFrame* frame = OpenFrame();
    ImportMessages messages;
    const ImportRunOutcome outcome = RunImportWithProgress(
        frame, "Importing Gmsh", "Reading file...",
        [](const ImportProgress&) { throw std::runtime_error("broken record"); }, messages);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(outcome.failed);
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_NE(messages.errors[0].find("broken record"), std::string::npos);
}

TEST_F(ImportWindow, TheGeoDialogEnablesImportOnceAFileIsChosenAndReturnsTheChoices) {
    MainFrame* frame = OpenFrame();
    GeoImportDialog dialog(frame);
    EXPECT_EQ(dialog.GetTitle(), "Import .geo File (fixed-column wing-body format)");
    EXPECT_FALSE(dialog.ImportButton()->IsEnabled());
    ASSERT_EQ(dialog.BoundaryChoice()->GetCount(), 4u);
    EXPECT_EQ(dialog.BoundaryChoice()->GetStringSelection(), "One for each component type");
    EXPECT_FALSE(dialog.MergeWingCheck()->GetValue());
    EXPECT_FALSE(dialog.MergeTailCheck()->GetValue());

    const std::string path = WriteTestFile("wing.geo", WingGeo());
    dialog.ChooseFile(wxString::FromUTF8(path));
    EXPECT_TRUE(dialog.ImportButton()->IsEnabled());

    // "Import" takes the controls' values: (selection, wing, tail) -> stored.
    struct Case {
        int selection;
        bool wing, tail;
        int stored;
    } cases[] = {{0, true, false, 0}, {1, false, true, 1}, {3, true, true, 3}, {wxNOT_FOUND, false, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        dialog.BoundaryChoice()->SetSelection(c.selection);
        dialog.MergeWingCheck()->SetValue(c.wing);
        dialog.MergeTailCheck()->SetValue(c.tail);
        wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
        press.SetEventObject(dialog.ImportButton());
        dialog.ImportButton()->GetEventHandler()->ProcessEvent(press);
        const GeoImportOptions options = dialog.GetOptions();
        EXPECT_EQ(options.path, path);
        EXPECT_EQ(options.aeroBoundaries, c.stored);
        EXPECT_EQ(options.mergeWingTrailingNodes, c.wing);
        EXPECT_EQ(options.mergeHorizontalTailTrailingNodes, c.tail);
    }
    dialog.Show();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    gui::testing::SaveScreenshot(&dialog, "import_geo_dialog");
}

TEST_F(ImportWindow, AGeoWingImportsWithItsBoundaryThroughTheFrame) {
    MainFrame* frame = OpenFrame();
    GeoImportOptions options;
    options.path = WriteTestFile("wing.geo", WingGeo());
    options.aeroBoundaries = 3;  // one boundary per component
    frame->ImportGeo(options);

    EXPECT_TRUE(Logged(frame, "Importing .geo file: " + options.path));
    EXPECT_EQ(OperationNames(frame),
              (std::vector<std::string>{"wing.nodes", "wing.surface_elements", "wing.WING"}));
    EXPECT_TRUE(Logged(frame, "Geo import complete: 12 nodes, 6 surface elements, 1 component set(s)."));
    const ProjectData& project = frame->Project();
    ASSERT_EQ(project.boundaries.items.size(), 1u);
    EXPECT_EQ(project.boundaries.items.begin()->second.name, "wing.WING");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Vert: 12");

    EXPECT_TRUE(messages_.empty());

    // A file that cannot be opened adds nothing, and the box says why.
    options.path = folder_ / "missing.geo";
    frame->ImportGeo(options);
    EXPECT_TRUE(Logged(frame, "ERROR: Could not open file: "));
    EXPECT_TRUE(Logged(frame, "Import aborted: no geometry could be read from the file."));
    EXPECT_EQ(frame->MeshOperations().operations.size(), 3u);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "Import Geo");
    EXPECT_TRUE(messages_[0].message.StartsWith("The .geo file could not be imported:\nCould not open file: "))
        << messages_[0].message;
    EXPECT_TRUE(messages_[0].message.Contains("missing.geo")) << messages_[0].message;
}

}  // namespace
