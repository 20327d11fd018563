// The export commands in the main window and their options dialogs: what the
// dialogs offer and hand to the writers, and what the commands log and show.
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <filesystem>
#include <fstream>

#include "ExporterFixtures.h"
#include "ShellTesting.h"
#include "exporters/ExportDialogs.h"
#include "exporters/ExportTask.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"

namespace {

using shelltest::ShellWindowTest;

// The tests share one small model: Open creates the window and fills the project, and the helpers
// then read the log, press the content box or read a written file.
class ExportWindow : public ShellWindowTest {
protected:
    // Has to run before a test uses the model. The model has one shell and one solid structure,
    // and force 1 pulls the tip set with -30 in its third component.
    MainFrame* Open() {
        MainFrame* frame = OpenFrame();
        model = fixtures::BuildCantilevers(frame->Project(), 100.0, 20.0, 2, 1, 2);
        ForceDef tip{"tip", {ForceRow{TargetKind::VertexSet, model.tipSet, true, {0, 0, -30.0, 0, 0, 0}}}};
        EXPECT_TRUE(frame->Project().forces.Put(1, std::move(tip)));
        return frame;
    }
    // Looks for a part of the text, so the timestamp in front of each log line does not matter.
    static bool Logged(MainFrame* frame, const std::string& text) {
        return frame->GetLogPanel()->ChannelText(0).utf8_string().find(text) != std::string::npos;
    }
    // Setting the selection of a radio box from code sends no event, so the event of a click is
    // built and processed by hand. Without it the dialog would not switch its panels.
    static void ChooseContent(ExportDialogBase& dialog, int content) {
        dialog.ContentBox()->SetSelection(content);
        wxCommandEvent event(wxEVT_RADIOBOX, dialog.ContentBox()->GetId());
        event.SetInt(content);
        dialog.ContentBox()->GetEventHandler()->ProcessEvent(event);
    }
    // A file that cannot be opened reads as an empty text, so a comparison of two reads means
    // something only when the file is known to exist.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Filled by Open; the sets it names belong to the project of that frame.
    fixtures::ExportModel model;
};

// Walks one dialog through its three contents, calling FillOptions after each change, because
// GetOptions returns what the last fill collected.
TEST_F(ExportWindow, TheNastranDialogOffersEverythingCheckedAndHandsItsChoicesOn) {
    MainFrame* frame = Open();
    NastranExportDialog dialog(frame, frame->Project());
    dialog.Show();
    // Gives the dialog time to lay itself out and paint before the screenshot.
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(dialog.GetTitle(), "Export Nastran");
    // Index 1 is the preset format; index 2, chosen further down, is the large field format.
    EXPECT_EQ(dialog.FieldFormatBox()->GetSelection(), 1);
    EXPECT_TRUE(dialog.SelectionPanel()->IsShown());
    EXPECT_FALSE(dialog.OutputPanel()->IsShown());
    EXPECT_FALSE(dialog.TaskChoice()->IsShown());
    EXPECT_FALSE(dialog.LoadSid()->IsShown());
    ASSERT_EQ(dialog.StructureList()->GetCount(), 2u);
    EXPECT_EQ(dialog.StructureList()->GetString(0), "plate (shell)");
    EXPECT_EQ(dialog.StructureList()->GetString(1), "block (solid)");
    gui::testing::SaveScreenshot(&dialog, "export_nastran_dialog");

    // Row 1 is the solid block. With it unchecked the solid list must come out empty while the
    // shell plate stays.
    dialog.StructureList()->Check(1, false);
    dialog.FieldFormatBox()->SetSelection(2);
    dialog.FillOptions();
    NastranExportOptions o = dialog.GetOptions();
    EXPECT_EQ(o.fieldFormat, NastranFieldFormat::Large);
    EXPECT_EQ(o.shellStructureIds, std::vector<int>{1});
    EXPECT_TRUE(o.solidStructureIds.empty());
    // Nobody touched the constraint list, so both constraints are there because they start
    // checked.
    EXPECT_EQ(o.constraintIds, (std::vector<int>{1, 2}));
    EXPECT_EQ(o.forceIds, std::vector<int>{1});
    // An index of -1 stands for an export without a task.
    EXPECT_EQ(o.taskIndex, -1);

    // A task of the project: the task row and the output requests show; a
    // task chosen as "(none)" exports no lists.
    ChooseContent(dialog, ExportDialogBase::SpecificTask);
    // Choosing the task content swaps the selection lists for the output requests.
    EXPECT_FALSE(dialog.SelectionPanel()->IsShown());
    EXPECT_TRUE(dialog.OutputPanel()->IsShown());
    EXPECT_TRUE(dialog.TaskChoice()->IsShown());
    EXPECT_EQ(dialog.TaskChoice()->GetString(0), "(none)");
    // The output requests stay disabled as long as the task row stands on "(none)".
    EXPECT_FALSE(dialog.Stresses()->IsEnabled());
    dialog.FillOptions();
    EXPECT_EQ(dialog.GetOptions().taskIndex, -1);
    // The plate is still checked in the hidden list, yet the options must not carry it in this
    // content.
    EXPECT_TRUE(dialog.GetOptions().shellStructureIds.empty());

    ChooseContent(dialog, ExportDialogBase::AeroPressure);
    EXPECT_TRUE(dialog.LoadSid()->IsShown());
    EXPECT_FALSE(dialog.OutputPanel()->IsShown());
    dialog.FillOptions();
    EXPECT_TRUE(dialog.GetOptions().aeroPressure);
    // None of the steps above may have raised a message box.
    EXPECT_TRUE(messages_.empty());
}

// The counterpart of the Nastran test: here the lists start unchecked, so what is exported is just
// what the test checks.
TEST_F(ExportWindow, TheAbaqusDialogOffersEverythingUnchecked) {
    MainFrame* frame = Open();
    AbaqusExportDialog dialog(frame, frame->Project());
    dialog.Show();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(dialog.GetTitle(), "Export Abaqus");
    EXPECT_TRUE(dialog.ListsPanel()->IsShown());
    ASSERT_EQ(dialog.StructureList()->GetCount(), 2u);
    EXPECT_FALSE(dialog.StructureList()->IsChecked(0));
    gui::testing::SaveScreenshot(&dialog, "export_abaqus_dialog");
    dialog.StructureList()->Check(0);
    dialog.StructureList()->Check(1);
    // Row 1 of the list is the constraint with ID 2, as the expected options show: rows count from
    // 0, the IDs here from 1.
    dialog.ConstraintList()->Check(1);
    dialog.FillOptions();
    const AbaqusExportOptions& o = dialog.GetOptions();
    // The two checked rows end up in different lists. Both hold ID 1, since shells and solids are
    // numbered separately.
    EXPECT_EQ(o.shellStructures, std::vector<int>{1});
    EXPECT_EQ(o.solidStructures, std::vector<int>{1});
    EXPECT_EQ(o.constraints, std::vector<int>{2});
    EXPECT_TRUE(o.forces.empty());
}

// The order matters: the successful Nastran export creates the file that the refused export later
// must leave unchanged.
TEST_F(ExportWindow, CommandsLogWhatTheyWroteAndAFailureKeepsTheFileAndShowsItsBox) {
    MainFrame* frame = Open();
    NastranExportOptions nastran = NastranOptionsForAllStructures(frame->Project());
    nastran.forceIds = {1};
    const std::string bdf = folder_ / "model.bdf";
    EXPECT_TRUE(frame->ExportNastranFile(wxString::FromUTF8(bdf), nastran));
    EXPECT_TRUE(Logged(frame, "NASTRAN export written to " + bdf));
    // CHEXA is the Nastran card of a hexahedral element, so finding it shows that the solid block
    // was written.
    EXPECT_NE(Read(bdf).find("CHEXA"), std::string::npos);

    AbaqusExportOptions abaqus = AbaqusOptionsForAllStructures(frame->Project());
    const std::string inp = folder_ / "model.inp";
    EXPECT_TRUE(frame->ExportAbaqusFile(wxString::FromUTF8(inp), abaqus));
    EXPECT_TRUE(Logged(frame, "Abaqus export written to " + inp));
    EXPECT_TRUE(Logged(frame, "element(s) got a new ID"));  // the bricks, numbered after the shells

    const std::string msh = folder_ / "model.msh";
    EXPECT_TRUE(frame->ExportGmshFile(wxString::FromUTF8(msh)));
    EXPECT_TRUE(Logged(frame, "Gmsh export written to " + msh));
    // Three successes and no box; the count of one further down relies on this empty start.
    EXPECT_TRUE(messages_.empty());

    // A control deck named like its bulk data file: refused, the old file
    // kept, the box shown.
    nastran.taskIndex = 0;
    // Read before the refused export, to have something to compare with.
    const std::string before = Read(bdf);
    EXPECT_FALSE(frame->ExportNastranFile(wxString::FromUTF8(bdf), nastran));
    EXPECT_EQ(Read(bdf), before);
    EXPECT_TRUE(Logged(frame, "ERROR: The control deck"));
    // An assertion that ends the test, since the next lines read the first message.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, "Export error");
    EXPECT_EQ(messages_[0].message, "Nastran export failed. See log for details.");

    // A folder that does not exist.
    messages_.clear();
    EXPECT_FALSE(frame->ExportGmshFile(wxString::FromUTF8(std::string(folder_ / "no") + "/such.msh")));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].message, "Gmsh export failed. See the log for details.");
}

}  // namespace

namespace {

// Puts a static and an aerodynamic task into the project and checks that each shows up only under
// its own content.
TEST_F(ExportWindow, TaskContentsListTheTasksOfTheirKindWithTheirPressureState) {
    MainFrame* frame = Open();
    ProjectData& project = frame->Project();
    auto lsa = std::make_shared<TasksItem>("static", ExportTaskType::LinearStatic, 3);
    lsa->selection.selectedShellStructures = {1};
    lsa->selection.selectedConstraints = {1};
    lsa->selection.loadCaseNames = {"LC1", "LC2"};
    lsa->selection.loadCaseForces = {{1}, {1}};
    auto aero = std::make_shared<TasksItem>("aero", ExportTaskType::AeroSteadyState, 4);
    aero->panelSources = {PanelSource{0, 0, false, -1}};
    project.tasks = {lsa, aero};

    // The dialog is never shown. IsShown still works on its children, because it reports a
    // window's own flag and not whether its parents are visible.
    NastranExportDialog dialog(frame, project);
    ChooseContent(dialog, ExportDialogBase::SpecificTask);
    // The two rows are "(none)" and the static task; the aerodynamic one is missing.
    ASSERT_EQ(dialog.TaskChoice()->GetCount(), 2u);
    EXPECT_EQ(dialog.TaskChoice()->GetString(1), "static");
    // As with the radio box, a selection set from code sends no event, so the next lines send it.
    dialog.TaskChoice()->SetSelection(1);
    wxCommandEvent event(wxEVT_CHOICE, dialog.TaskChoice()->GetId());
    dialog.TaskChoice()->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(dialog.Stresses()->IsEnabled());
    dialog.FillOptions();
    // Both load cases use force 1: it is exported once.
    EXPECT_EQ(dialog.GetOptions().taskIndex, 0);
    EXPECT_EQ(dialog.GetOptions().forceIds, std::vector<int>{1});
    EXPECT_EQ(dialog.GetOptions().shellStructureIds, std::vector<int>{1});

    // The aerodynamic task: listed under "Aero pressure" only, never run.
    ChooseContent(dialog, ExportDialogBase::AeroPressure);
    // Again two rows, now "(none)" and the aerodynamic task.
    ASSERT_EQ(dialog.TaskChoice()->GetCount(), 2u);
    EXPECT_EQ(dialog.TaskChoice()->GetString(1), "aero");
    EXPECT_EQ(dialog.TaskChoice()->GetSelection(), 0);  // the static task is not listed here
    dialog.TaskChoice()->SetSelection(1);
    wxCommandEvent choose(wxEVT_CHOICE, dialog.TaskChoice()->GetId());
    dialog.TaskChoice()->GetEventHandler()->ProcessEvent(choose);
    EXPECT_TRUE(dialog.Information()->IsShown());
    EXPECT_EQ(dialog.Information()->GetLabel(), "Manometer Pressure not available in task");
}

}  // namespace
