// The panels of the generating operations on a virtual display: every mesh
// operation kind has one, and a small history edited through its panels is
// replayed and shown in a 3D view beside them.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "forms/GenerationPanels.h"
#include "forms/MeshOperationPanels.h"
#include "forms/ParamTextField.h"
#include "items/ItemLists.h"
#include "items/ItemTypes.h"
#include "items/MeshOperations.h"
#include "items/MeshReplay.h"
#include "shell/MessageBoxes.h"
#include "testing/GuiTesting.h"
#include "views/View3D.h"

namespace {

using namespace gui::forms;

// Runs the window's handlers at once, so the operation has been edited, and replayed where its
// onChanged does so, by the time Send returns.
void Send(wxWindow* window, wxEventType type) {
    wxCommandEvent event(type, window->GetId());
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

using gui::testing::WindowsUnder;

// Types a value and commits it. Setting the text alone isn't enough, because the field takes over
// its text on Enter.
void Enter(wxTextCtrl* field, const wxString& text) {
    field->SetValue(text);
    Send(field, wxEVT_TEXT_ENTER);
}

TEST(GenerationPanelWindow, EveryMeshOperationKindHasAPanel) {
    ProjectData project;
    // The mesh takes ownership of a fresh library, and reset frees the one it held, if any.
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    for (const char* name : {"wing", "tip"}) {
        NamedSet set;
        set.name = name;
        project.Mesh().lineSets.Add(std::move(set));
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "panels", wxDefaultPosition, wxSize(520, 640));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    frame->Show();
    gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); });
    int kinds = 0;
    for (const MeshItemType& type : MeshItemTypes()) {
        // The item lives for one pass of the loop and the panel edits it in place, so the panel
        // has to be destroyed before the pass ends.
        std::unique_ptr<MeshItem> item = MakeMeshItem(type.typeCode, std::string(type.namePrefix) + "1");
        ASSERT_NE(item, nullptr);
        // A new item of these kinds is given some content, one hole or two points, so that the
        // panel is built with a filled list and not just its empty state.
        if (auto* holes = dynamic_cast<MeshItemOpenHoles*>(item.get())) holes->holes.resize(1);
        if (auto* spline = dynamic_cast<MeshItemSpline*>(item.get())) spline->points.points = {0, 0, 0, 1, 0, 0};
        wxPanel* panel = CreateMeshOperationPanel(frame, *item, project);
        EXPECT_NE(panel, nullptr) << type.typeCode;
        // Going on lets one run report every kind without a panel; a skipped kind also makes the
        // total below come out short.
        if (!panel) continue;
        sizer->Add(panel, 1, wxEXPAND);
        frame->Layout();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(60));
        gui::testing::SaveScreenshot(frame, "mesh_operation_panel_" + std::to_string(type.typeCode));
        // Clear(false) takes the panel out of the sizer without deleting it, and Destroy then
        // deletes it at once, as it is a child window. Clear(true) would already have destroyed it
        // and left Destroy with a dangling pointer.
        sizer->Clear(false);
        panel->Destroy();
        ++kinds;
    }
    // The number of mesh operation kinds, fixed here so that a kind added or lost is noticed.
    // Change it together with the list of types.
    EXPECT_EQ(kinds, 44);
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

// At the width the left pane has by default, every operation panel keeps its
// buttons (Pick, Remove, Add) inside the pane with their whole labels, also
// with long set names in its choices and sweep sections in their rows.
TEST(GenerationPanelWindow, EveryPanelKeepsItsButtonsInsideTheDefaultPane) {
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    // Each of the four set kinds gets one long and one short name, so a panel's set choice has a
    // wide entry to cope with whichever kind it lists.
    for (NamedSetMap* sets : {&project.Mesh().vertexSets, &project.Mesh().lineSets, &project.Mesh().surfaceSets,
                              &project.Mesh().volumeSets})
        for (const char* name : {"left_upper_skin_outboard_panel.front", "tip"}) {
            NamedSet set;
            set.name = name;
            sets->Add(std::move(set));
        }
    const int lineSet = project.Mesh().lineSets.sets.begin()->first;
    const int surfaceSet = project.Mesh().surfaceSets.sets.begin()->first;
    // The pane's client width by default: 350 pixels less its scroll bar.
    constexpr int kPane = 335;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "panels");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    // The client size is set, not the frame's outer size, because the edges below are compared in
    // client coordinates and borders would take away from the width.
    frame->SetClientSize(wxSize(kPane, 900));
    frame->Show();
    gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); });
    for (const MeshItemType& type : MeshItemTypes()) {
        // Adds the kind's name to a failure message, which otherwise would not tell which pass of
        // the loop it came from.
        SCOPED_TRACE(type.namePrefix);
        std::unique_ptr<MeshItem> item = MakeMeshItem(type.typeCode, std::string(type.namePrefix) + "1");
        ASSERT_NE(item, nullptr);
        if (auto* holes = dynamic_cast<MeshItemOpenHoles*>(item.get())) holes->holes.resize(1);
        if (auto* spline = dynamic_cast<MeshItemSpline*>(item.get())) spline->points.points = {0, 0, 0, 1, 0, 0};
        // Sweep panels build a row for each section, so sections are filled in beforehand to have
        // the buttons of those rows checked as well.
        if (auto* sweep = dynamic_cast<MeshItemLineSweep*>(item.get())) sweep->sectionLineSets = {lineSet, -2};
        if (auto* sweep = dynamic_cast<MeshItemSurfaceSweep*>(item.get())) sweep->sectionSurfaceSets = {surfaceSet, -2};
        wxPanel* panel = CreateMeshOperationPanel(frame, *item, project);
        // A kind without a panel is reported by the test before this one, so here it is just
        // skipped.
        if (!panel) continue;
        sizer->Add(panel, 1, wxEXPAND);
        frame->Layout();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(40));
        const int right = frame->GetClientSize().x;
        for (wxButton* button : WindowsUnder<wxButton>(panel)) {
            if (!button->IsShownOnScreen()) continue;
            // Buttons can sit inside nested panels, where their own position is relative to that
            // parent. Going through screen coordinates puts them all in the frame's client
            // coordinates.
            const wxRect rect(frame->ScreenToClient(button->GetScreenPosition()), button->GetSize());
            // GetRight is the last pixel column inside the button: one at x = 255 that is 80 wide
            // ends at 334, within a pane of 335.
            EXPECT_LE(rect.GetRight(), right) << "\"" << button->GetLabel() << "\" passes the pane's edge";
            // A sizer short of room can shrink a button below its best size, which cuts the label
            // although the button is still inside the pane.
            EXPECT_GE(rect.width, button->GetBestSize().x) << "\"" << button->GetLabel() << "\" is squeezed";
        }
        // A choice beside its buttons still shows the first ten or so letters of
        // a set name (or all of its longest entry).
        for (wxChoice* choice : WindowsUnder<wxChoice>(panel)) {
            if (!choice->IsShownOnScreen()) continue;
            const wxRect rect(frame->ScreenToClient(choice->GetScreenPosition()), choice->GetSize());
            EXPECT_LE(rect.GetRight(), right) << "a choice passes the pane's edge";
            // The smaller of the two widths counts: a choice whose entries are all short may be
            // narrower than 100, while one with long names needs no more than 100.
            EXPECT_GE(rect.width, std::min(choice->GetBestSize().x, choice->FromDIP(100)))
                << "the choice of \"" << choice->GetStringSelection() << "\" is too narrow to read";
        }
        if (dynamic_cast<MeshItemLineSweep*>(item.get()))
            gui::testing::SaveScreenshot(frame, "mesh_operation_panel_default_width_sweep");
        if (dynamic_cast<MeshItemOpenHoles*>(item.get()))
            gui::testing::SaveScreenshot(frame, "mesh_operation_panel_default_width_holes");
        sizer->Clear(false);
        panel->Destroy();
    }
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

// The ribs of a wing box: a surface set copied along y, its pitch and count
// bound to formula parameters. At the default pane width every field shows
// its whole text: a bound vector component takes a row of its own.
TEST(GenerationPanelWindow, BoundVectorComponentsShowTheirWholeTextAtTheDefaultWidth) {
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    // Fills all the value fields whatever the kind; callers pass an empty formula or zeros for
    // those that don't apply.
    auto add = [&](const char* name, Parameter::Kind kind, const std::string& formula, int whole, double value) {
        Parameter p;
        p.name = name;
        p.kind = kind;
        p.formula = formula;
        p.intValue = whole;
        p.floatValue = value;
        return project.AddParameter(std::move(p));
    };
    const int span = add("span", Parameter::Float, "", 0, 2000.0);
    const int ribCount = add("rib_count", Parameter::Integer, "", 6, 0.0);
    const auto ref = [](int id) { return "{#" + std::to_string(id) + "}"; };
    // Parameters refer to one another by id, so span and rib_count must be added first to have
    // their ids at hand for these formulas.
    const int pitch = add("rib_pitch", Parameter::Formula, ref(span) + " / (" + ref(ribCount) + " - 1)", 0, 0.0);
    const int copies = add("rib_copies", Parameter::Formula, ref(ribCount) + " - 1", 0, 0.0);
    MeshItemSetTransform ribs(34, "ribs");
    ribs.setKind = SetKind::Surface;
    // Just the y component is bound; x and z stay plain numbers, so the panel has to lay out a mix
    // of bound and unbound fields.
    ribs.translation[1].parameterId = pitch;
    ribs.instances.parameterId = copies;

    constexpr int kPane = 335;  // the left pane's client width by default
    auto* frame = new wxFrame(nullptr, wxID_ANY, "ribs");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    frame->SetClientSize(wxSize(kPane, 600));
    wxPanel* panel = CreateMeshOperationPanel(frame, ribs, project);
    ASSERT_NE(panel, nullptr);
    sizer->Add(panel, 1, wxEXPAND);
    frame->Show();
    gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); });
    frame->Layout();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    gui::testing::SaveScreenshot(frame, "ribs_panel_bound_fields_default_width");

    // Translation x, y, z; instances. 2000 / (6 - 1) = 400 copies apart, 5 of them.
    const std::vector<wxTextCtrl*> fields = WindowsUnder<wxTextCtrl>(panel);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1]->GetValue(), "rib_pitch = 400");
    EXPECT_EQ(fields[3]->GetValue(), "rib_copies = 5");
    // The text and the entry's own padding (8 pixels a side in the usual
    // themes) fit the control, also for the components left unbound.
    for (wxTextCtrl* field : fields) {
        // Measures the text in the field's own font. The 18 covers the 16 pixels of padding on the
        // two sides and leaves 2 to spare.
        const int text = field->GetTextExtent(field->GetValue()).x;
        EXPECT_LE(text + field->FromDIP(18), field->GetClientSize().x) << "\"" << field->GetValue() << "\" is cut";
    }
    // One component a row, one below the other.
    EXPECT_EQ(fields[0]->GetScreenPosition().x, fields[1]->GetScreenPosition().x);
    EXPECT_LT(fields[0]->GetScreenPosition().y, fields[1]->GetScreenPosition().y);
    EXPECT_LT(fields[1]->GetScreenPosition().y, fields[2]->GetScreenPosition().y);

    // Unbound, the three components share one row again, inside the pane.
    ASSERT_TRUE(RunFieldMenuEntry(fields[1], kUnassignParameter));
    // The fields found before are used again after the unbinding, so the panel has to move its
    // existing controls. If it created them anew, these pointers would dangle.
    frame->Layout();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(ribs.translation[1].parameterId, -1);
    EXPECT_EQ(fields[0]->GetScreenPosition().y, fields[1]->GetScreenPosition().y);
    EXPECT_EQ(fields[1]->GetScreenPosition().y, fields[2]->GetScreenPosition().y);
    // Left edge plus width of the last field in the row. Three fields side by side are the widest
    // arrangement, so z is the one that could pass the edge.
    EXPECT_LE(frame->ScreenToClient(fields[2]->GetScreenPosition()).x + fields[2]->GetSize().x, kPane);
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

// A history whose panels edit it: a circle, extruded into a tube.
struct History {
    ProjectData project;
    MeshOperationList list;
    ModelItemList models;
    std::vector<std::string> log;
    // Not owned: the frame deletes it. It is null until a test creates a view, and Replay must not
    // run once the frame is gone.
    View3D* view = nullptr;

    History() { project.Mesh().library.reset(Lattisor::CreateLattisor()); }
    // Ids count from 1 in the order of adding. The returned reference stays valid when the vector
    // grows, since the operation itself stays on the heap. Adding does not replay; the caller does
    // that once the operation is set up.
    template <typename Op>
    Op& Add(std::unique_ptr<Op> op) {
        Op& ref = *op;
        op->id = static_cast<int>(list.operations.size()) + 1;
        // Every edit a panel reports goes through this. It captures this, so a History can't be
        // copied or moved after operations have been added.
        op->onChanged = [this] { Replay(); };
        list.operations.push_back(std::move(op));
        return ref;
    }
    // Drops every snapshot and sets the current position before the first operation, so nothing is
    // left to resume from. An edit to an early operation thus reaches the later ones that build on
    // its result.
    void Replay() {
        for (auto& op : list.operations) {
            op->afterSnapshot.reset();
            op->beforeSnapshot.reset();
        }
        list.current = -1;
        ReplayMeshOperations(list, models, project, [this](const std::string& line) { log.push_back(line); });
        // The first replay in the test happens before there is a view to refresh.
        if (view) view->RefreshGeometry();
    }
    // True when a logged line begins with the text: rfind from position 0 can match nowhere but at
    // the start. Lines pile up over replays, so clear the log before checking for the absence of
    // one.
    bool Logged(const std::string& start) const {
        for (const std::string& line : log)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }
};

TEST(GenerationPanelWindow, APanelEditsItsOperationWhichIsReplayedAndShown) {
    History h;
    auto& circle = h.Add(std::make_unique<MeshItemLineCircle>("circle_1"));
    // Added after the circle because the tube extrudes the circle's line set, which must exist
    // when the tube is replayed.
    auto& tube = h.Add(std::make_unique<MeshItemExtrudeLineElementSet>("tube_1"));
    tube.direction[0].value = 0.0;
    tube.direction[2].value = 1.0;
    tube.length.value = 3.0;
    // Writing the values directly tells nobody, unlike an edit in a panel, so the replay is
    // started by hand. No line set has been chosen for the tube yet, which gives the error checked
    // below.
    h.Replay();
    ASSERT_TRUE(h.project.Mesh().library);
    EXPECT_TRUE(h.Logged("ERROR: No line set selected"));

    auto* frame = new wxFrame(nullptr, wxID_ANY, "generation", wxDefaultPosition, wxSize(900, 560));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Created after the first replay, when the circle's set is in the mesh for the choice to
    // offer.
    wxPanel* tubePanel = CreateMeshOperationPanel(frame, tube, h.project);
    ASSERT_NE(tubePanel, nullptr);
    row->Add(tubePanel, 0, wxEXPAND);
    h.view = new View3D(frame, "3D View 1", &h.project.Mesh());
    row->Add(h.view, 1, wxEXPAND);
    frame->SetSizer(row);
    frame->Show();
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return h.view->IsShownOnScreen(); }));

    // The line set choice offers the circle's set; choosing it extrudes.
    std::vector<wxChoice*> choices = WindowsUnder<wxChoice>(tubePanel);
    ASSERT_GE(choices.size(), 1u);
    wxChoice* lineSet = choices[0];
    ASSERT_EQ(lineSet->GetCount(), 1u);
    EXPECT_EQ(lineSet->GetString(0), "circle_1");
    // The error of the first replay is still in the log and would make the next check fail.
    h.log.clear();
    lineSet->SetSelection(0);
    Send(lineSet, wxEVT_CHOICE);
    EXPECT_FALSE(h.Logged("ERROR"));
    const int surfaces = std::as_const(h.project).Mesh().library->GetNumberOfSurfaceElements();
    // 16 segments round the circle times 10 divisions along the tube, both left at their defaults,
    // make 160 elements.
    EXPECT_EQ(surfaces, 16 * 10);

    // Divisions through their bound field.
    std::vector<wxTextCtrl*> fields = WindowsUnder<wxTextCtrl>(tubePanel);
    ASSERT_EQ(fields.size(), 6u);  // direction x, y, z, length, divisions, ratio
    // Counting from 0, field 4 is the divisions. Entering 4 replays the history before Enter
    // returns, so the elements can be counted right away: 16 * 4 = 64.
    Enter(fields[4], "4");
    EXPECT_EQ(tube.divisions.value, 4);
    EXPECT_EQ(std::as_const(h.project).Mesh().library->GetNumberOfSurfaceElements(), 16 * 4);
    h.view->RefreshGeometry();
    h.view->SetStandardView(12 + 7);  // isometric, from the +x +y +z corner
    gui::testing::RunPendingEvents(std::chrono::milliseconds(600));
    gui::testing::SaveScreenshot(frame, "generation_tube_panel_and_view");

    // The circle's own panel: more segments replay the tube too.
    wxPanel* circlePanel = CreateMeshOperationPanel(frame, circle, h.project);
    ASSERT_NE(circlePanel, nullptr);
    std::vector<wxTextCtrl*> circleFields = WindowsUnder<wxTextCtrl>(circlePanel);
    ASSERT_GE(circleFields.size(), 5u);
    Enter(circleFields[4], "24");  // center x, y, z, radius, segments
    EXPECT_EQ(circle.segments.value, 24);
    // The circle's edit replays the whole list, and the tube keeps its 4 divisions: 24 * 4 = 96
    // elements.
    EXPECT_EQ(std::as_const(h.project).Mesh().library->GetNumberOfSurfaceElements(), 24 * 4);
    frame->Destroy();
    gui::testing::RunPendingEvents();
}

TEST(GenerationPanelWindow, TransformPanelRebuildsForAnotherSetKindAndHolesKeepTheirList) {
    ProjectData project;
    MeshItemSetTransform copy(35, "copy_rotate_1");
    int changes = 0;
    // Counts the changes in place of a replay; this test is about the panel and needs no mesh.
    copy.onChanged = [&] { ++changes; };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "transform", wxDefaultPosition, wxSize(600, 600));
    wxPanel* panel = CreateMeshOperationPanel(frame, copy, project);
    ASSERT_NE(panel, nullptr);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND);
    frame->SetSizer(box);
    frame->Show();
    gui::testing::RunEventsUntil([&] { return panel->IsShownOnScreen(); });
    // Axis point, axis direction, angle and instances.
    EXPECT_EQ(WindowsUnder<wxTextCtrl>(panel).size(), 8u);
    wxChoice* kind = WindowsUnder<wxChoice>(panel)[0];
    EXPECT_EQ(kind->GetSelection(), 1);
    kind->SetSelection(2);
    Send(kind, wxEVT_CHOICE);
    EXPECT_EQ(copy.setKind, 2);
    // A set id belongs to one kind of set, so changing the kind clears it; keeping the number
    // could point at an unrelated set.
    EXPECT_EQ(copy.setId, -1);
    EXPECT_EQ(changes, 1);
    // The panel gets time to rebuild before it is looked at. The choice is then searched for
    // again, because the old pointer may belong to a control that has been replaced.
    gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(WindowsUnder<wxChoice>(panel)[0]->GetSelection(), 2);
    frame->Destroy();
    gui::testing::RunPendingEvents();

    MeshItemOpenHoles holes("holes_1");
    auto* holesFrame = new wxFrame(nullptr, wxID_ANY, "holes", wxDefaultPosition, wxSize(600, 600));
    NamedSet ring;
    ring.name = "ring";
    project.Mesh().lineSets.Add(std::move(ring));
    // The picker works on the item's own hole list, which is why the checks below read holes.holes
    // directly after each call.
    auto picker = std::make_shared<HoleListPicker>(holesFrame, project.Mesh().lineSets, holes.holes, [] {}, INT_MAX);
    auto* sizer = picker->CreateControls();
    holesFrame->SetSizer(sizer);
    holesFrame->Show();
    EXPECT_EQ(picker->Selected(), -1);
    // A new hole has no curve even though the set ring is there to choose, and adding one selects
    // it: after two calls index 1 is selected, and its label counts from 1.
    picker->AddHole();
    picker->AddHole();
    EXPECT_EQ(holes.holes.size(), 2u);
    EXPECT_EQ(picker->Selected(), 1);
    EXPECT_EQ(picker->List()->GetString(1), "2  Choose a curve...");
    // Removing the selected hole must select the one that is left, or the second call would find
    // nothing to remove and the list would not end up empty.
    picker->RemoveSelected();
    picker->RemoveSelected();
    EXPECT_TRUE(holes.holes.empty());
    EXPECT_EQ(picker->Selected(), -1);
    // With no hole selected there is nothing to set, so the controls of the last hole must be gone
    // too; left behind, they would edit a hole that no longer exists.
    EXPECT_TRUE(picker->Settings()->GetChildren().empty());
    holesFrame->Destroy();
    gui::testing::RunPendingEvents();
}

}  // namespace
