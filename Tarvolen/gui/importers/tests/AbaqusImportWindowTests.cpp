// The Abaqus import on a virtual display: the whole command from an input file
// to the project's items, its options dialog with face sets in its summary,
// and a file whose errors abandon the import with the message box.
#include <wx/menu.h>
#include <wx/stattext.h>

#include <algorithm>
#include <fstream>

#include "ShellTesting.h"
#include "document/ProjectData.h"
#include "importers/ModelImportDialog.h"
#include "items/MeshOperations.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"

namespace {

using shelltest::ShellWindowTest;

using AbaqusImportWindow = ShellWindowTest;

// Two 100 x 100 quadrilaterals sharing the edge between nodes 2 and 3. The deck yields one set of
// each kind that the tests count: NSET=ALL gives a vertex set, ELSET=SKIN a surface set, and the
// surface WET, built on SKIN, a face set. The text must end in a newline, because the refusal test
// appends further cards to it.
const char* const kPlate =
    "*NODE, NSET=ALL\n1, 0, 0, 0\n2, 100, 0, 0\n3, 100, 100, 0\n4, 0, 100, 0\n5, 200, 0, 0\n6, 200, 100, 0\n"
    "*ELEMENT, TYPE=S4R, ELSET=SKIN\n1, 1, 2, 3, 4\n2, 2, 5, 6, 3\n"
    "*SURFACE, NAME=WET\nSKIN, SPOS\n"
    "*MATERIAL, NAME=AL\n*ELASTIC\n70000, 0.33\n*DENSITY\n2.7e-9\n"
    "*SHELL SECTION, ELSET=SKIN, MATERIAL=AL\n2.0\n";

TEST_F(AbaqusImportWindow, AnInputFileBecomesItemsOfTheProject) {
    MainFrame* frame = OpenFrame();
    const std::string path = WriteTestFile("plate.inp", kPlate);
    std::vector<wxString> summary;
    wxString title;
    // The callback takes the place of the modal dialog: its true counts as OK. It shows the dialog
    // without a modal loop, so the events are run by hand for it to be painted before the
    // screenshot. The title and the summary are copied out, as the dialog is only used inside the
    // callback.
    ASSERT_TRUE(frame->ImportAbaqusFile(path, [&](ModelImportDialog& dialog) {
        dialog.Show();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
        title = dialog.GetTitle();
        summary = shelltest::StaticTexts(&dialog);
        gui::testing::SaveScreenshot(&dialog, "abaqus_import_dialog");
        dialog.Hide();
        return true;
    }));
    EXPECT_EQ(title, "Abaqus Import Options");
    // One vertex set, one surface set, one face set.
    EXPECT_NE(std::find(summary.begin(), summary.end(), "3  (1 vertex, 0 line, 1 surface, 0 volume, 1 face)"),
              summary.end());
    std::vector<std::string> names;
    for (const auto& op : frame->MeshOperations().operations) names.push_back(op->name);
    // The order is that of creation: nodes, elements, then the three sets, each prefixed with the
    // base name of plate.inp.
    EXPECT_EQ(names, (std::vector<std::string>{"plate.nodes", "plate.surface_elements", "plate.ALL", "plate.SKIN",
                                               "plate.WET"}));
    const ProjectData& project = frame->Project();
    EXPECT_EQ(project.materials.items.size(), 1u);
    // The single *SHELL SECTION card accounts for both the property and the structure, since it
    // carries the thickness as well as the element set it applies to.
    EXPECT_EQ(project.shellProperties.items.size(), 1u);
    EXPECT_EQ(project.shellStructures.items.size(), 1u);
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).Contains("Importing Abaqus file: " + path));
    EXPECT_TRUE(messages_.empty());
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    gui::testing::SaveScreenshot(frame, "abaqus_import_plate");
}

// Chosen through File > Import > Abaqus..., a file the reader refuses: no
// options dialog, and the box names the reader's error.
TEST_F(AbaqusImportWindow, AReaderErrorAbandonsTheImportWithItsBox) {
    MainFrame* frame = OpenFrame();
    // The plate part is the deck that the test above imports, so the refusal can only come from
    // the appended material X.
    const std::string path = WriteTestFile("aniso.inp", std::string(kPlate) + "*MATERIAL, NAME=X\n*ELASTIC, TYPE=ANISOTROPIC\n1\n");
    // Answers the file dialog that the menu command opens. The lambda holds path by reference, so
    // path has to live until the event below is handled.
    openChoice_ = [&] { return wxString::FromUTF8(path); };
    const int item = frame->GetMenuBar()->FindMenuItem("File", "Abaqus...");
    ASSERT_NE(item, wxNOT_FOUND);
    wxCommandEvent choose(wxEVT_MENU, item);
    // The handler runs inside this call, so the checks that follow see the finished command.
    frame->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(openDialogs_, 1);
    for (wxWindow* window : wxTopLevelWindows) EXPECT_EQ(dynamic_cast<ModelImportDialog*>(window), nullptr);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "Import Abaqus");
    EXPECT_TRUE(messages_[0].message.StartsWith(
        "The Abaqus file could not be imported:\nMaterial X: *ELASTIC, TYPE=ANISOTROPIC is not read"))
        << messages_[0].message;
    // Nothing of the readable plate is kept either: one error refuses the whole file.
    EXPECT_TRUE(frame->MeshOperations().operations.empty());
    const wxString log = frame->GetLogPanel()->ChannelText(0);
    EXPECT_TRUE(log.Contains("ERROR: Material X: *ELASTIC, TYPE=ANISOTROPIC is not read"));
    EXPECT_TRUE(log.Contains("Import aborted: the file could not be read without errors."));
}

}  // namespace
