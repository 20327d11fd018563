// The task panels: a linear static task's panel selects and runs, the
// aerodynamic blocks show and store their values.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "DocumentFixtures.h"
#include "PanelTesting.h"
#include "document/ProjectData.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/NaturalFrequenciesTask.h"
#include "tasks/TaskPanels.h"
#include "testing/GuiTesting.h"
#include <algorithm>
#include <wx/statbox.h>
#include "tasks/AddedMassTask.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/AoaSweepTask.h"

namespace {

using namespace panel_testing;
using namespace fixtures;
namespace gt = gui::testing;

// A two-element cantilever with a tip force.
void MakeCantilever(ProjectData& project) {
    // The mesh is replaced before anything is added, since the lines refer to the vertices by
    // index and the set refers to the lines by index. The constraint and the force further down
    // name their nodes by id instead, 1001 and 1003.
    project.Mesh() = EmptyMesh();
    AddVertices(project.Mesh(), {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}});
    AddLine(project.Mesh(), 0, 1);
    AddLine(project.Mesh(), 1, 2);
    const int set = AddSet(project.Mesh(), SetKind::Line, "beam", {0, 1});
    // The ASSERT macros need a function that returns void. A failed one leaves only this helper
    // and marks the running test as failed; the calling test goes on with its next line.
    ASSERT_TRUE(project.materials.Put(1, {}));
    BeamPropertyDef p;
    // The definitions are chained by id: the property names material 1, and the beam structure
    // names property 2 and the line set made above. A changed id must be changed in each place
    // that names it, the tests' selections included.
    p.materialId = 1;
    ASSERT_TRUE(project.beamProperties.Put(2, std::move(p)));
    BeamStructureDef b;
    b.name = "spar";
    b.beamPropertyId = 2;
    b.lineSetId = set;
    ASSERT_TRUE(project.beamStructures.Put(3, std::move(b)));
    ShellStructureDef s;
    s.name = "skin";
    // The shell takes id 3 like the beam, which works because the two kinds are kept in separate
    // containers. The selection test depends on this clash, so the ids should stay equal.
    ASSERT_TRUE(project.shellStructures.Put(3, std::move(s)));
    ASSERT_TRUE(project.constraints.Put(4, ConstraintDef("root", {{TargetKind::Node, 1001, 63}})));
    ForceRow tip;
    tip.target = 1003;
    tip.components[2] = -1.0;
    // Id 5 is what the tests put into their load cases and expect back from the selection.
    ASSERT_TRUE(project.forces.Put(5, ForceDef("tip", {tip})));
}

TEST(TaskPanels, TheLinearStaticPanelSelectsItsModelAndRunsFromItsRunButton) {
    ProjectData project;
    MakeCantilever(project);
    auto task = std::make_shared<TasksItemLsa>("linear_static_1", 0);
    // One load case holding force 5. The run at the end of the test is expected to give one
    // deformation for it.
    task->selection.loadCaseForces = {{5}};
    int changes = 0;
    // Set before the panel is built, so that a change reported while the controls are being filled
    // would also show up in the count.
    task->onTaskChanged = [&] { ++changes; };

    wxFrame* frame = ShowPanel(task, project, wxSize(360, 560));
    ASSERT_TRUE(frame->IsShownOnScreen());

    // The lists are told apart by position alone: the structures come first and the constraints
    // second. A list added before them in the panel would shift these indexes.
    auto lists = WindowsUnder<wxCheckListBox>(frame);
    ASSERT_EQ(lists.size(), 2u) << "structures and constraints; no multi-point constraint list without one";
    wxCheckListBox* structures = lists[0];
    ASSERT_EQ(structures->GetCount(), 2u);
    // The shell is listed ahead of the beam although the beam was put into the project first.
    EXPECT_EQ(structures->GetString(0), "skin (shell)");
    EXPECT_EQ(structures->GetString(1), "spar (beam)");

    // A shell and a beam structure share id 3: ticking the beam selects only it.
    structures->Check(1, true);
    // Check() changes the tick without sending an event, so the event a mouse click would cause is
    // sent by hand, carrying the row that was ticked.
    wxCommandEvent tick(wxEVT_CHECKLISTBOX, structures->GetId());
    tick.SetInt(1);
    structures->ProcessWindowEvent(tick);
    EXPECT_EQ(task->selection.selectedBeamStructures, std::vector<int>{3});
    EXPECT_TRUE(task->selection.selectedShellStructures.empty());
    EXPECT_FALSE(task->nodeVertices.empty()) << "an idle task takes the selection into its solver at once";
    // The search starts at the parent of the constraint list because ButtonLabelled returns the
    // first match, and from the frame that could be the button of another list.
    Click(ButtonLabelled(lists[1]->GetParent(), "Select All"));
    EXPECT_EQ(task->selection.selectedConstraints, std::vector<int>{4});
    // One change for the ticked structure and one for "Select All".
    EXPECT_EQ(changes, 2);

    // Sends the update events to the frame and its children at once instead of at idle time, so
    // that the buttons' states are current when they are checked.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(ButtonLabelled(frame, "Run")->IsEnabled());
    EXPECT_FALSE(ButtonLabelled(frame, "Pause")->IsEnabled());
    EXPECT_FALSE(ButtonLabelled(frame, "Stop")->IsEnabled());
    gt::SaveScreenshot(frame, "task_panel_linear_static");

    Click(ButtonLabelled(frame, "Run"));
    std::vector<std::string> lines;
    // The run goes on after the click, so it is polled while events are handled. The lines of each
    // poll are kept before its finished flag is returned, so those that come with the last poll
    // are not lost.
    ASSERT_TRUE(gt::RunEventsUntil([&] {
        auto poll = task->Poll();
        lines.insert(lines.end(), poll.lines.begin(), poll.lines.end());
        return poll.finished;
    }));
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test: "ERROR: x" gives 0 and fails, while a line with the word further on gives npos and
    // passes.
    for (const auto& l : lines) EXPECT_EQ(l.rfind("ERROR", 0), std::string::npos) << l;
    ASSERT_EQ(task->Results().deformations.size(), 1u);
    // Destroy() only marks a frame for deletion, which follows once events are handled. Running
    // them here lets the panel go while the project and the task it was built on still exist.
    frame->Destroy();
    gt::RunPendingEvents();
}

// The least task the aerodynamic blocks can be shown for: it creates its panel solver on
// construction and adds nothing else, so the blocks are tested apart from the panel of a
// particular task type.
class AeroTask : public TasksItem {
public:
    AeroTask() : TasksItem("aero", 3, 0) { CreatePanelSolver(); }
};

TEST(TaskPanels, TheAerodynamicBlocksShowTheTaskAndStoreOnlyWhatTheUserTyped) {
    auto task = std::make_shared<AeroTask>();
    int changes = 0;
    task->onTaskChanged = [&] { ++changes; };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "aero", wxDefaultPosition, wxSize(380, 900));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The blocks are added one by one instead of through ShowPanel. Their order matters to the
    // test, which later picks the first choice control and the fourth text field by position.
    TaskPanels::AddSingleAngleConditionDialog(frame, sizer, task);
    TaskPanels::AddReferenceValues(frame, sizer, task);
    TaskPanels::AddVoranSolverSettings(frame, sizer, task);
    TaskPanels::AddWakeControl(frame, sizer, task, true);
    TaskPanels::AddWakePropagationControl(frame, sizer, task);
    frame->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(gt::RunEventsUntil([&] { return frame->IsShownOnScreen(); }));
    gt::SaveScreenshot(frame, "task_panel_aerodynamic_blocks");

    auto fields = WindowsUnder<wxTextCtrl>(frame);
    // Finds a field by the text it shows at the moment, the first one if several match. It
    // captures the list by reference and so also sees a list collected later.
    auto fieldShowing = [&](const wxString& text) -> wxTextCtrl* {
        for (wxTextCtrl* f : fields)
            if (f->GetValue() == text) return f;
        return nullptr;
    };
    // The density of sea-level air in t/mm^3, shown so that it reads back
    // as the same float.
    wxTextCtrl* density = fieldShowing("1.225e-12");
    ASSERT_NE(density, nullptr);
    ASSERT_NE(fieldShowing("50000"), nullptr) << "airspeed in mm/s";

    // Leaving an untouched field changes nothing; a typed value is stored.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, density->GetId());
    // Sent directly instead of through TypeAndEnter, which would mark the field as modified and so
    // no longer stand for an untouched one.
    density->ProcessWindowEvent(enter);
    EXPECT_EQ(changes, 0);
    TypeAndEnter(density, "1.2e-12");
    EXPECT_FLOAT_EQ(task->density, 1.2e-12f);
    EXPECT_EQ(changes, 1);
    // Text that is not a number is refused: the task keeps 1.2e-12 and the count stays at 1.
    TypeAndEnter(density, "heavy");
    EXPECT_FLOAT_EQ(task->density, 1.2e-12f);
    EXPECT_EQ(changes, 1);

    // Minimum scaling: "n/a" and disabled unless Linear or Parabolic.
    wxChoice* propagation = WindowsUnder<wxChoice>(frame).at(0);
    // SetSelection() sends no event either, so the choice event follows by hand with the index
    // chosen.
    auto choose = [&](int n) {
        propagation->SetSelection(n);
        wxCommandEvent e(wxEVT_CHOICE, propagation->GetId());
        e.SetInt(n);
        propagation->ProcessWindowEvent(e);
    };
    // Remembered before the propagation type is switched, to show at the end that the switching
    // left the task's value alone.
    const float scaling = task->wakeMinScaling;
    choose(3);
    // The field can be found by its number only after choose(3), since it reads "n/a" for types
    // without a scaling. TaskNumberText gives the same text as the panel shows.
    wxTextCtrl* scalingField = fieldShowing(wxString::FromUTF8(TaskNumberText(scaling)));
    ASSERT_NE(scalingField, nullptr);
    EXPECT_TRUE(scalingField->IsEnabled());
    choose(2);
    EXPECT_EQ(scalingField->GetValue(), "n/a");
    EXPECT_FALSE(scalingField->IsEnabled());
    choose(4);
    // "n/a" was only displayed. Going from 3 over 2 to 4 leaves the stored scaling as it was.
    EXPECT_FLOAT_EQ(task->wakeMinScaling, scaling);
    EXPECT_EQ(task->wakePropagationType, 4);

    // The flow as components: (1, 0, 1) is airspeed sqrt(2) at 45 degrees.
    Click(ButtonLabelled(frame, "Show components"));
    EXPECT_FALSE(task->flowAsAngles);
    // Collected again, because the switch to components changes which fields are on show.
    fields = WindowsUnder<wxTextCtrl>(frame);
    std::vector<wxTextCtrl*> components;
    // The visible fields that share a parent with the fourth one are the three components; the
    // check for visibility keeps hidden fields of the same block out.
    for (wxTextCtrl* f : fields)
        if (f->IsShownOnScreen() && f->GetParent() == fields[3]->GetParent()) components.push_back(f);
    ASSERT_EQ(components.size(), 3u);
    // ChangeValue() sets the text without an event, so nothing is stored until Enter in the third
    // field, when all three are read together. That gives sqrt(1 + 0 + 1) for the airspeed, atan(1
    // / 1) = 45 degrees for the angle of attack, and no sideslip because y is 0.
    components[0]->ChangeValue("1");
    components[1]->ChangeValue("0");
    TypeAndEnter(components[2], "1");
    EXPECT_FLOAT_EQ(task->airspeed, std::sqrt(2.0f));
    EXPECT_NEAR(task->angleOfAttack, 45.0f, 1e-4f);
    EXPECT_FLOAT_EQ(task->sideslipAngle, 0.0f);
    frame->Destroy();
    gt::RunPendingEvents();
}

TEST(TaskPanels, TheLinearStaticLoadCasesAddTickRenameAndRemove) {
    ProjectData project;
    MakeCantilever(project);
    auto task = std::make_shared<TasksItemLsa>("linear_static_1", 0);
    task->selection.selectedBeamStructures = {3};
    // Only the forces of the load case are given, no name; the panel comes up with "LC1" by
    // itself.
    task->selection.loadCaseForces = {{5}};
    int changes = 0;
    task->onTaskChanged = [&] { ++changes; };
    wxFrame* frame = ShowPanel(task, project, wxSize(380, 760));

    // One row named LC1 and the force grid with the tip force ticked in it.
    auto names = [&] {
        // The fields are looked up at each call instead of being kept, since adding and removing
        // load cases changes which controls exist. The same goes for the ticks of the grid.
        std::vector<wxString> texts;
        for (wxTextCtrl* f : WindowsUnder<wxTextCtrl>(frame)) texts.push_back(f->GetValue());
        return texts;
    };
    EXPECT_EQ(names(), std::vector<wxString>{"LC1"});
    // The boxes of the grid are recognised by having no label, unlike the other check boxes of the
    // panel.
    auto gridTicks = [&] {
        std::vector<wxCheckBox*> found;
        for (wxCheckBox* c : WindowsUnder<wxCheckBox>(frame))
            if (c->GetLabel().empty()) found.push_back(c);
        return found;
    };
    ASSERT_EQ(gridTicks().size(), 1u) << "one force, one load case; no pressure or gravity item";
    EXPECT_TRUE(gridTicks()[0]->GetValue());

    // The grid has a box for each pair of force and load case, so one force and two load cases
    // make two boxes, and the second belongs to LC2.
    Click(ButtonLabelled(frame, "+ Add"));
    EXPECT_EQ(names(), (std::vector<wxString>{"LC1", "LC2"}));
    ASSERT_EQ(gridTicks().size(), 2u);
    Tick(gridTicks()[1], true);
    EXPECT_EQ(task->selection.loadCaseForces, (std::vector<std::vector<int>>{{5}, {5}}));
    // One change for the added load case and one for the tick.
    EXPECT_EQ(changes, 2);

    // A rename relabels the grid's column without marking the task changed.
    wxTextCtrl* second = WindowsUnder<wxTextCtrl>(frame).at(1);
    TypeAndEnter(second, "gust");
    EXPECT_EQ(task->selection.loadCaseNames, (std::vector<std::string>{"LC1", "gust"}));
    // The header is found by its window name, which counts load cases from 0, so the second one
    // ends in 1.
    auto* header = dynamic_cast<wxStaticText*>(frame->FindWindow("lc_header_1"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetLabel(), "gust");
    EXPECT_EQ(changes, 2);
    frame->Layout();
    // The toolkit animates a tick for a moment.
    gt::RunPendingEvents(std::chrono::milliseconds(500));
    gt::SaveScreenshot(frame, "task_panel_linear_static_load_cases");

    // The last row goes, here "gust", and its forces go with it, so that names and forces keep the
    // same length.
    Click(ButtonLabelled(frame, "- Remove"));
    EXPECT_EQ(task->selection.loadCaseNames, std::vector<std::string>{"LC1"});
    EXPECT_EQ(task->selection.loadCaseForces.size(), 1u);
    Click(ButtonLabelled(frame, "- Remove"));
    EXPECT_EQ(task->selection.loadCaseNames, std::vector<std::string>{"LC1"}) << "the last load case stays";
    // The count rises by one for the first removal only; the refused second one reports no change.
    EXPECT_EQ(changes, 3);
    frame->Destroy();
    gt::RunPendingEvents();
}

TEST(TaskPanels, TheModalAndBucklingPanelsShowTheirSettingsAndStoreWhatIsTyped) {
    ProjectData project;
    MakeCantilever(project);
    auto modes = std::make_shared<TasksItemNfa>("natural_frequencies_1", 0);
    wxFrame* frame = ShowPanel(modes, project, wxSize(380, 640));
    std::vector<wxString> shown;
    for (wxTextCtrl* f : WindowsUnder<wxTextCtrl>(frame)) shown.push_back(f->GetValue());
    // The fields are compared in the order they are found. The first holds the number of modes, as
    // the typed 6 below shows.
    EXPECT_EQ(shown, (std::vector<wxString>{"20", "0", "100"}));
    TypeAndEnter(WindowsUnder<wxTextCtrl>(frame).at(0), "6");
    EXPECT_EQ(modes->numModes, 6);
    EXPECT_TRUE(modes->outOfDate);
    gt::SaveScreenshot(frame, "task_panel_natural_frequencies");
    // The variable is used again for the buckling panel, so the first frame is given up before it
    // is reassigned.
    frame->Destroy();
    gt::RunPendingEvents();

    auto buckling = std::make_shared<TasksItemBck>("linear_buckling_1", 1);
    buckling->selection.selectedBeamStructures = {3};
    frame = ShowPanel(buckling, project, wxSize(380, 900));
    shown.clear();
    for (wxTextCtrl* f : WindowsUnder<wxTextCtrl>(frame)) shown.push_back(f->GetValue());
    EXPECT_EQ(shown, (std::vector<wxString>{"3", "0", "10"}));
    auto lists = WindowsUnder<wxCheckListBox>(frame);
    ASSERT_EQ(lists.size(), 4u) << "structures, constraints, forces, pressures";
    EXPECT_EQ(lists[2]->GetCount(), 1u);
    EXPECT_EQ(lists[2]->GetString(0), "tip");
    Click(ButtonLabelled(lists[2]->GetParent(), "Select All"));
    // The list shows names in rows, but the selection stores ids: row 0, "tip", becomes 5.
    EXPECT_EQ(buckling->selection.selectedForces, std::vector<int>{5});
    wxCheckBox* stiffness = nullptr;
    for (wxCheckBox* c : WindowsUnder<wxCheckBox>(frame))
        if (c->GetLabel() == "Pressure follows the surface (load stiffness)") stiffness = c;
    ASSERT_NE(stiffness, nullptr);
    EXPECT_TRUE(stiffness->GetValue());
    Tick(stiffness, false);
    EXPECT_FALSE(buckling->pressureLoadStiffness);
    gt::SaveScreenshot(frame, "task_panel_linear_buckling");
    frame->Destroy();
    gt::RunPendingEvents();
}

// The panels of the aerodynamic task types: their boxes, and the sweep's range
// fields edit the task.
TEST(TaskPanels, TheAerodynamicTaskPanelsShowTheirBoxesAndTheSweepRangeIsEdited) {
    ProjectData project;
    const struct {
        std::shared_ptr<TasksItem> task;
        std::vector<std::string> boxes;
        const char* screenshot;
    } cases[] = {
        {std::make_shared<TasksItemAss>("aerodynamics_steady_state_1", 0),
         {"Flow definition", "Reference Values", "Field Result Requests", "Wake Result Requests",
          "Trefftz Plane Result Requests (with wake)"},
         "task_panel_aerodynamic_steady_state"},
        {std::make_shared<TasksItemAsw>("aerodynamics_aoa_sweep_1", 1),
         {"Angle of attack sweep", "Reference Values", "Table Result Requests"},
         "task_panel_aoa_sweep"},
        {std::make_shared<TasksItemAam>("aerodynamics_added_mass_1", 2),
         {"Reference Values", "Voran Solver Settings"},
         "task_panel_added_mass"},
    };
    // The increment gets a value of its own before the panel is built, because the sweep's field
    // is later found by the text "1.25". The cast holds as long as the sweep stays the second
    // case.
    static_cast<TasksItemAsw&>(*cases[1].task).sweepIncrement = 1.25f;
    for (const auto& c : cases) {
        wxFrame* frame = ShowPanel(c.task, project, wxSize(380, 900), "aero");
        ASSERT_TRUE(frame->IsShownOnScreen());
        gt::SaveScreenshot(frame, c.screenshot);
        ExpectBoxes(frame, c.boxes, c.screenshot);
        // The type of the task decides which further checks run; the added mass task has none
        // beyond its boxes.
        if (auto* steady = dynamic_cast<TasksItemAss*>(c.task.get())) {
            // "+" of the curves, then "+" and "Clone" of the plane cuts.
            std::vector<wxButton*> plus;
            for (wxButton* b : WindowsUnder<wxButton>(frame))
                if (b->GetLabel() == "+") plus.push_back(b);
            ASSERT_EQ(plus.size(), 2u);
            Click(plus[0]);
            ASSERT_EQ(steady->forceDistributions.size(), 1u);
            EXPECT_EQ(steady->forceDistributions[0].name, "Curve 1");
            // The new curve starts with 50 points, and its field is found by that number. If
            // several enabled fields showed it, the last one would be taken.
            wxTextCtrl* points = nullptr;
            for (wxTextCtrl* f : WindowsUnder<wxTextCtrl>(frame))
                if (f->GetValue() == "50" && f->IsEnabled()) points = f;
            ASSERT_NE(points, nullptr);
            // "Num points" typed digit by digit: a count below the least (2)
            // on the way is neither stored nor put back under the cursor.
            const struct {
                const char* text;
                int stored;
            } typing[] = {{"", 50}, {"1", 50}, {"12", 12}, {"120", 120}};
            // Only the text event is sent, without Enter, as happens on each keystroke. The text
            // must stay exactly as typed even where the value is not taken, or the user could
            // never get from "1" to "12".
            for (const auto& t : typing) {
                points->ChangeValue(t.text);
                wxCommandEvent typed(wxEVT_TEXT, points->GetId());
                typed.SetEventObject(points);
                points->ProcessWindowEvent(typed);
                EXPECT_EQ(steady->forceDistributions[0].points, t.stored) << t.text;
                EXPECT_EQ(points->GetValue(), t.text);
            }
            // A point count beyond what a chart can use is held at the limit
            // once the field is left.
            TypeAndEnter(points, "2000000000");
            EXPECT_EQ(steady->forceDistributions[0].points, kMaxDistributionPoints);
            EXPECT_EQ(points->GetValue(), wxString::Format("%d", kMaxDistributionPoints));
            // With Enter the least count is enforced: 1 becomes 2 in the task and in the field,
            // whereas while typing it was merely ignored.
            TypeAndEnter(points, "1");
            EXPECT_EQ(steady->forceDistributions[0].points, 2);
            EXPECT_EQ(points->GetValue(), "2");
            // The button was collected before the curve was added and is still used here, so
            // adding a curve must not rebuild the plane cut block.
            Click(plus[1]);
            Click(ButtonLabelled(frame, "Clone"));
            ASSERT_EQ(steady->planeCutRequests.size(), 2u);
            EXPECT_EQ(steady->planeCutRequests[1].name, "Plane Cut 2");
            // The clone is selected: a typed origin goes into it.
            wxTextCtrl* originX = nullptr;
            // Several fields show "0". Only those whose grandparent is the parent of the plane
            // cuts' "+" button count, and the first of them is kept.
            for (wxTextCtrl* f : WindowsUnder<wxTextCtrl>(frame))
                if (f->GetValue() == "0" && f->IsEnabled() && f->GetParent()->GetParent() == plus[1]->GetParent())
                    originX = originX ? originX : f;
            ASSERT_NE(originX, nullptr);
            originX->ChangeValue("250");
            wxCommandEvent typed(wxEVT_TEXT, originX->GetId());
            typed.SetEventObject(originX);
            originX->ProcessWindowEvent(typed);
            // The clone has an origin of its own: 250 goes into the second cut and the first stays
            // at 0.
            EXPECT_FLOAT_EQ(steady->planeCutRequests[1].origin[0], 250.0f);
            EXPECT_FLOAT_EQ(steady->planeCutRequests[0].origin[0], 0.0f);
        }
        if (auto* sweep = dynamic_cast<TasksItemAsw*>(c.task.get())) {
            wxTextCtrl* increment = nullptr;
            for (wxTextCtrl* f : WindowsUnder<wxTextCtrl>(frame))
                if (f->GetValue() == "1.25") increment = f;
            ASSERT_NE(increment, nullptr);
            TypeAndEnter(increment, "0.5");
            EXPECT_FLOAT_EQ(sweep->sweepIncrement, 0.5f);
            EXPECT_TRUE(sweep->outOfDate);
        }
        // Each case has its frame removed before the next one is shown, so only one panel exists
        // at a time.
        frame->Destroy();
        gt::RunPendingEvents();
    }
}

}  // namespace
