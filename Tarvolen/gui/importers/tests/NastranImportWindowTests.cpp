// The Nastran import on a virtual display: the options dialog (summary,
// collisions, choices, start fields) and the whole command from a file to the
// project's items.
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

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

using NastranImportWindow = ShellWindowTest;

// Compares whole labels, not parts of them: "2" is found only if a label reads exactly "2", so a
// count such as "12" does not pass for it.
bool Contains(const std::vector<wxString>& texts, const wxString& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const char* const kDeck =
    "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,1.,1.,0.\nGRID,4,,0.,1.,0.\n"
    "CQUAD4,10,1,1,2,3,4\nCBAR,20,3,1,2,0.,0.,1.\n"
    "MAT1,100,70000.,,0.3,2.7-9\nPSHELL,1,100,2.\nPBARL,3,100,,ROD,,,,,5.\n"
    "GRAV,1,,9810.,0.,0.,-1.\nFORCE,1,3,,1.,0.,0.,1.\n";

TEST_F(NastranImportWindow, DialogInAnEmptyProject) {
    MainFrame* frame = OpenFrame();
    FemData model;
    // The model is filled by hand, so this test depends on no reader: two nodes, and line element
    // 5 between them, which is also the only member of its set.
    model.nodes = {{1, 0, 0, 0}, {2, 1, 0, 0}};
    model.lineElements = {{5, 1, 2}};
    model.lineSets["PID_1"] = {5};
    model.materials["MAT1_1"] = MaterialDef{};
    {
        // The dialog lives on the stack but is a child of the frame. The inner block destroys it
        // before frame->Destroy(), as a parent window deletes the children it still has.
        ModelImportDialog dialog(frame, kNastranImportKind, model, frame->Project());
        dialog.Show();
        gui::testing::RunPendingEvents();
        EXPECT_EQ(dialog.GetTitle(), "Nastran Import Options");
        const std::vector<wxString> texts = shelltest::StaticTexts(&dialog);
        EXPECT_TRUE(Contains(texts, "2"));
        EXPECT_TRUE(Contains(texts, "1  (1 line, 0 surface, 0 volume)"));
        EXPECT_TRUE(Contains(texts, "1  (0 vertex, 1 line, 0 surface, 0 volume)"));
        EXPECT_TRUE(Contains(texts, "0  (0 shell, 0 solid, 0 beam)"));
        // A project without nodes or elements has no IDs to collide with, so neither warning may
        // appear.
        for (const wxString& t : texts) EXPECT_FALSE(t.StartsWith("WARNING")) << t;
        EXPECT_EQ(dialog.RenumberNodesBox()->GetLabel(), "Renumber nodes");
        EXPECT_FALSE(dialog.RenumberNodesBox()->GetValue());
        // The start field is locked while its box is unticked, yet already shows the default
        // start.
        EXPECT_FALSE(dialog.NodeStartField()->IsEnabled());
        EXPECT_EQ(dialog.NodeStartField()->GetValue(), "1");
        EXPECT_FALSE(dialog.renumberNodes);
        EXPECT_EQ(dialog.elementStartId, 1);
        gui::testing::SaveScreenshot(&dialog, "nastran_import_dialog_empty_project");
        dialog.Hide();
    }
    frame->Destroy();
}

TEST_F(NastranImportWindow, CommandImportsTheDeckAndTheDialogSeesItsIds) {
    MainFrame* frame = OpenFrame();
    const std::string path = WriteTestFile("panel.bdf", kDeck);
    bool shown = false;
    // The dialog is accepted without being shown or touched, so the import runs on the choices its
    // constructor set.
    ASSERT_TRUE(frame->ImportNastranFile(path, [&](ModelImportDialog&) {
        shown = true;
        return true;
    }));
    EXPECT_TRUE(shown);
    const ProjectData& project = frame->Project();
    // Entry 0 counts the vertices: the four GRID cards here, eight after the second import.
    EXPECT_EQ(std::as_const(project).Mesh().CountElements()[0], 4);
    EXPECT_EQ(project.materials.items.size(), 1u);
    // The quadrilateral with its PSHELL gives the shell structure, the bar with its PBARL the beam
    // structure.
    EXPECT_EQ(project.shellStructures.items.size(), 1u);
    EXPECT_EQ(project.beamStructures.items.size(), 1u);
    EXPECT_EQ(project.gravityLoads.items.size(), 1u);
    const wxString logText = frame->GetLogPanel()->ChannelText(0);
    EXPECT_NE(logText.Find("Importing Nastran file: " + wxString::FromUTF8(path)), wxNOT_FOUND);
    // A card the reader does not know costs a warning only; the import above still returned true.
    EXPECT_NE(logText.Find("WARNING: Unrecognized or unsupported card keyword 'FORCE' on line 11 (skipping)"),
              wxNOT_FOUND);

    // The same file again: its IDs are the project's now. The dialog offers
    // to renumber from past them; typing a start that is not a number keeps
    // the last good one.
    ASSERT_TRUE(frame->ImportNastranFile(path, [&](ModelImportDialog& dialog) {
        EXPECT_TRUE(dialog.renumberNodes);
        EXPECT_EQ(dialog.RenumberNodesBox()->GetLabel(), "Renumber nodes (4 collisions)");
        EXPECT_EQ(dialog.RenumberElementsBox()->GetLabel(), "Renumber elements (2 collisions)");
        // Each start is one past the highest ID in use: 4 + 1 = 5 for nodes, 20 + 1 = 21 for
        // elements, whatever gaps lie below.
        EXPECT_EQ(dialog.nodeStartId, 5);
        EXPECT_EQ(dialog.elementStartId, 21);
        const std::vector<wxString> texts = shelltest::StaticTexts(&dialog);
        EXPECT_TRUE(Contains(texts, "WARNING: 4 node ID(s) collide with existing project nodes"));
        EXPECT_TRUE(Contains(texts, "WARNING: 2 element ID(s) collide with existing project elements"));
        // SetValue sends a text event, so the dialog's handler runs as it does for typing;
        // ChangeValue would send none and leave nodeStartId as it was.
        dialog.NodeStartField()->SetValue("250");
        dialog.NodeStartField()->SetValue("25x");
        EXPECT_EQ(dialog.nodeStartId, 250);
        dialog.Show();
        gui::testing::RunPendingEvents();
        gui::testing::SaveScreenshot(&dialog, "nastran_import_dialog_collisions");
        dialog.Hide();
        return true;
    }));
    EXPECT_EQ(std::as_const(project).Mesh().CountElements()[0], 8);
    const MeshData& mesh = std::as_const(project).Mesh();
    // Four nodes numbered from 250 end at 253, so finding both ends shows that the typed start
    // reached the import.
    EXPECT_NE(mesh.vertexIndexById.find(250), mesh.vertexIndexById.end());
    EXPECT_NE(mesh.vertexIndexById.find(253), mesh.vertexIndexById.end());
    EXPECT_NE(frame->GetLogPanel()->ChannelText(0).Find("panel_2.nodes"), wxNOT_FOUND);

    // Cancelling the options dialog creates nothing.
    const std::size_t operations = frame->MeshOperations().operations.size();
    // By the time the callback refuses, the file has been read and its messages logged, but no
    // import target has been made yet.
    EXPECT_FALSE(frame->ImportNastranFile(path, [](ModelImportDialog&) { return false; }));
    EXPECT_EQ(frame->MeshOperations().operations.size(), operations);
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).EndsWith("Import cancelled by user\n"));
    frame->Destroy();
}

// The same deck into a project that holds its IDs, with both renumber boxes
// unticked in the dialog: the import is refused with the collision named, and
// nothing of it reaches the project (its quad would lie on the project's
// nodes otherwise).
TEST_F(NastranImportWindow, UntickingBothRenumberBoxesCannotAttachTheImportToTheProjectsNodes) {
    MainFrame* frame = OpenFrame();
    const std::string path = WriteTestFile("panel.bdf", kDeck);
    ASSERT_TRUE(frame->ImportNastranFile(path, [](ModelImportDialog&) { return true; }));
    const std::size_t operations = frame->MeshOperations().operations.size();
    // An import creates mesh operations as well as model items, so both counts are kept to show
    // that neither grew.
    const std::size_t items = frame->ModelItems().size();
    EXPECT_FALSE(frame->ImportNastranFile(path, [&](ModelImportDialog& dialog) {
        for (wxCheckBox* box : {dialog.RenumberNodesBox(), dialog.RenumberElementsBox()}) {
            box->SetValue(false);
            // SetValue on a check box sends no event. Without this one the box would look unticked
            // while renumberNodes and renumberElements stayed true, and the import would renumber
            // and succeed.
            wxCommandEvent untick(wxEVT_CHECKBOX, box->GetId());
            untick.SetEventObject(box);
            untick.SetInt(0);
            box->ProcessWindowEvent(untick);
        }
        EXPECT_FALSE(dialog.renumberNodes);
        EXPECT_FALSE(dialog.renumberElements);
        // The dialog is confirmed, so the false of ImportNastranFile comes from the import step. A
        // cancel returns false too; the error line checked below tells the two apart.
        return true;
    }));
    EXPECT_EQ(frame->MeshOperations().operations.size(), operations);
    EXPECT_EQ(frame->ModelItems().size(), items);
    EXPECT_EQ(std::as_const(frame->Project()).Mesh().CountElements()[0], 4);
    // The message names the first colliding ID and the total: all four nodes of the deck are
    // taken.
    EXPECT_NE(frame->GetLogPanel()->ChannelText(0).Find(
                  "ERROR: node ID 1 of the file is taken by a node of the project (4 node ID(s) collide)"),
              wxNOT_FOUND)
        << frame->GetLogPanel()->ChannelText(0);
    frame->Destroy();
}

// The same refusal through File > Import > Nastran..., the file chosen in its
// dialog and both boxes unticked in the options dialog as a user does: the
// window says why in a message box, not only in the log.
TEST_F(NastranImportWindow, ARefusedImportThroughTheMenuSaysWhyInAMessageBox) {
    MainFrame* frame = OpenFrame();
    const std::string path = WriteTestFile("panel.bdf", kDeck);
    ASSERT_TRUE(frame->ImportNastranFile(path, [](ModelImportDialog&) { return true; }));
    const std::size_t operations = frame->MeshOperations().operations.size();
    ASSERT_TRUE(messages_.empty());

    openChoice_ = [&] { return wxString::FromUTF8(path); };
    bool pressed = false;
    wxTimer presser;
    // The menu command blocks in the dialog's modal loop, so only something that runs within that
    // loop can operate the dialog. Timer events are delivered there.
    presser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<ModelImportDialog*>(window);
            // Waits for a tick at which the dialog is modal, since the OK button has to end a
            // modal loop. The pressed flag keeps the dialog from being answered twice.
            if (!dialog || !dialog->IsModal() || pressed) continue;
            pressed = true;
            presser.Stop();
            for (wxCheckBox* box : {dialog->RenumberNodesBox(), dialog->RenumberElementsBox()}) {
                box->SetValue(false);
                wxCommandEvent untick(wxEVT_CHECKBOX, box->GetId());
                untick.SetEventObject(box);
                untick.SetInt(0);
                box->ProcessWindowEvent(untick);
            }
            wxWindow* ok = dialog->FindWindow(wxID_OK);
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(ok);
            // The dialog's own handling of wxID_OK ends the modal loop, and the command goes on
            // with the choices made above.
            ok->GetEventHandler()->ProcessEvent(click);
        }
    });
    // Has to start before the menu event, because ProcessEvent does not return until the options
    // dialog is closed.
    presser.Start(50);
    const int item = frame->GetMenuBar()->FindMenuItem("File", "Nastran...");
    ASSERT_NE(item, wxNOT_FOUND);
    wxCommandEvent choose(wxEVT_MENU, item);
    frame->GetEventHandler()->ProcessEvent(choose);
    // Covers the case that the dialog never came up and the handler did not stop the timer itself.
    presser.Stop();

    EXPECT_EQ(openDialogs_, 1);
    // Shows that the refusal went through the options dialog and not through an earlier failure of
    // the read.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(frame->MeshOperations().operations.size(), operations);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "Import Nastran");
    EXPECT_TRUE(messages_[0].style & wxICON_ERROR);
    const std::string text = messages_[0].message.utf8_string();
    EXPECT_TRUE(text.starts_with("The Nastran file could not be imported:\nnode ID 1 of the file is taken by a node "
                                 "of the project (4 node ID(s) collide)"))
        << text;
    // The box says what the log says.
    EXPECT_NE(frame->GetLogPanel()->ChannelText(0).Find("ERROR: " + wxString::FromUTF8(text.substr(text.find('\n') + 1))),
              wxNOT_FOUND)
        << text;
    frame->Destroy();
}

}  // namespace
