// The property panels of the model items on a virtual display: every kind's
// panel opens, takes an edit through its controls, applies the item and shows
// the stored values; a field that only gained and lost the focus changes
// nothing; the beam section editor draws an I section whose constants are the
// closed-form ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "items/BeamSectionEditor.h"
#include "items/ItemTypes.h"
#include "items/ModelItemEditing.h"
#include "items/ItemPropertyPanels.h"
#include "items/ModelItems.h"
#include "sections/BeamSection.h"
#include "shell/MessageBoxes.h"
#include "testing/GuiTesting.h"

namespace {

using gui::items::BeamSectionEditor;
using gui::items::CreateModelItemPanel;

// Delivers the event synchronously, so the panel's handlers have run when this returns and the
// caller can check their effect at once. The event object is set because a handler may look up its
// control through it.
void Send(wxWindow* window, wxEventType type) {
    wxCommandEvent event(type, window->GetId());
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Runs the handlers for a lost focus without moving the real focus, so a test can leave a field
// twice in a row, or leave one that never had the focus.
void KillFocus(wxWindow* window) {
    wxFocusEvent event(wxEVT_KILL_FOCUS, window->GetId());
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

using gui::testing::WindowsUnder;

// SetValue already sends wxEVT_TEXT, which is what a handler that follows the typing sees; the
// Enter event after it is what commits the text.
void Enter(wxTextCtrl* field, const wxString& text) {
    field->SetValue(text);
    Send(field, wxEVT_TEXT_ENTER);
}

// wxChoice::SetSelection sends no event of its own. Without the Send the control would show the
// new position and the item would never hear of it.
void Choose(wxChoice* choice, int position) {
    choice->SetSelection(position);
    Send(choice, wxEVT_CHOICE);
}

// A frame that shows one panel at a time, and a project with two materials
// (ids 3 and 7, the second orthotropic), a property of each kind, and a set of
// each kind.
struct Fixture {
    ProjectData project;
    wxFrame* frame = nullptr;
    std::vector<std::string> log;
    // Counts calls of onChanged made through Install, while events counts what the project's
    // listeners were told. A test can so tell "the panel reported a change" from "the project
    // announced one".
    int applies = 0;
    int events = 0;

    Fixture() {
        MaterialDef isotropic;
        isotropic.name = "alu";
        ASSERT_PUT(project.materials.Put(3, std::move(isotropic)));
        MaterialDef composite;
        composite.name = "ply";
        composite.orthotropic = true;
        // Nine constants in three groups: indices 0 to 2 get 50000 (Young's moduli), 3 to 5 get
        // 0.3 (Poisson's ratios) and 6 to 8 get 5000 (shear moduli).
        for (int i = 0; i < 9; ++i) composite.orthotropicConstants[i] = i < 3 ? 50000.0 : i < 6 ? 0.3 : 5000.0;
        ASSERT_PUT(project.materials.Put(7, std::move(composite)));
        ShellPropertyDef shell;
        shell.name = "skin";
        // Material 7 is the orthotropic one, so a structure that takes property 20 or 21 has
        // material axes to show. The beam property below takes the isotropic material 3, and its
        // structure hides the angle.
        shell.materialId = 7;
        ASSERT_PUT(project.shellProperties.Put(20, std::move(shell)));
        SolidPropertyDef solid;
        solid.name = "core";
        solid.materialId = 7;
        ASSERT_PUT(project.solidProperties.Put(21, std::move(solid)));
        BeamPropertyDef beam;
        beam.name = "stringer";
        beam.materialId = 3;
        ASSERT_PUT(project.beamProperties.Put(22, std::move(beam)));
        MeshData& mesh = project.Mesh();
        // One set in each map gives every set choice an entry at position 0. The structure and
        // boundary cases expect the stored id of this first set to be 0.
        for (NamedSetMap* sets : {&mesh.vertexSets, &mesh.lineSets, &mesh.surfaceSets, &mesh.volumeSets, &mesh.faceSets}) {
            NamedSet set;
            set.name = "set_a";
            sets->Add(std::move(set));
        }
        project.AddModelListener([this](const ModelEvent&) { ++events; });
        frame = new wxFrame(nullptr, wxID_ANY, "item panels", wxDefaultPosition, wxSize(520, 760));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->Show();
        gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); });
    }
    // A top-level window is ended with Destroy and not with delete: wxWidgets puts off the
    // deletion until events still queued for the frame have been handled.
    ~Fixture() { frame->Destroy(); }

    // A gtest ASSERT macro returns from the enclosing function and cannot be used in a
    // constructor. This wrapper records a failed Put without stopping the set-up, despite its
    // name.
    static void ASSERT_PUT(bool put) { EXPECT_TRUE(put); }

    // Stands in for the model tree's hook: counts the call, applies the item to the project and
    // keeps the log lines. The lambda holds references to the item and the fixture, so both must
    // stay alive and in place while onChanged can run.
    void Install(ModelItem& item) {
        item.onChanged = [this, &item] {
            ++applies;
            ApplyModelItem(item, project, [this](const std::string& line) { log.push_back(line); });
        };
        // Exactly one name counts as in use, which lets a test choose between a refused rename and
        // an accepted one by the text it types.
        item.nameTaken = [](const std::string& name) { return name == "taken"; };
    }

    wxPanel* Show(ModelItem& item) {
        wxPanel* panel = CreateModelItemPanel(frame, item, project);
        if (!panel) return nullptr;
        // Clear(true) destroys the panel shown before. The new one already exists but is not in
        // the sizer yet, so it survives. Pointers to the earlier panel or its controls are dead
        // from here on. When no panel was created, the early return above leaves the old one
        // standing.
        frame->GetSizer()->Clear(true);
        frame->GetSizer()->Add(panel, 1, wxEXPAND);
        frame->Layout();
        gui::testing::RunPendingEvents();
        return panel;
    }
};

// ---- Every kind --------------------------------------------------------------------

TEST(ModelItemPanelWindow, EveryKindOpensEditsAppliesAndShowsItsValues) {
    // All cases share this project, and the records of earlier cases stay in it. After case 0 the
    // materials are 3, 7 and 101, and the later cases still expect positions 0 and 1 of the choice
    // to mean 3 and 7.
    Fixture f;
    // One edit through the controls per kind, and what the stored record must
    // then hold.
    struct Case {
        std::int32_t typeCode;
        std::function<void(wxPanel*)> edit;
        std::function<void(const ProjectData&, std::int32_t id)> check;
    };
    // The cases address controls by their place in the list WindowsUnder returns. A control added
    // to a panel ahead of others shifts these indices, and the case must follow.
    const std::vector<Case> cases = {
        {0,
         [](wxPanel* p) {
             auto fields = WindowsUnder<wxTextCtrl>(p);
             EXPECT_EQ(fields[0]->GetValue(), "70000");
             EXPECT_EQ(fields[1]->GetValue(), "0.3");
             EXPECT_EQ(fields[2]->GetValue(), "2.7e-09");
             // The first field is Young's modulus; the ones after it are Poisson's ratio and
             // density. The check reads the project's record and not the item, so it also proves
             // that the edit was applied.
             Enter(fields[0], "71000");
         },
         [](const ProjectData& pr, std::int32_t id) { EXPECT_EQ(pr.materials.items.at(id).youngsModulus, 71000.0); }},
        {1,
         [](wxPanel* p) {
             // Position 1 is the second material, id 7. The check compares ids, because the record
             // stores the id and not the position in the list.
             Choose(WindowsUnder<wxChoice>(p)[0], 1);
             Enter(WindowsUnder<wxTextCtrl>(p)[0], "2.5");
         },
         [](const ProjectData& pr, std::int32_t id) {
             EXPECT_EQ(pr.shellProperties.items.at(id).materialId, 7);
             EXPECT_EQ(pr.shellProperties.items.at(id).thickness, 2.5);
         }},
        {2, [](wxPanel* p) { Choose(WindowsUnder<wxChoice>(p)[0], 0); },
         [](const ProjectData& pr, std::int32_t id) { EXPECT_EQ(pr.solidProperties.items.at(id).materialId, 3); }},
        {3,
         [](wxPanel* p) {
             Choose(WindowsUnder<wxChoice>(p)[0], 0);  // the shell property, orthotropic: the axes rows appear
             Choose(WindowsUnder<wxChoice>(p)[1], 0);
             auto fields = WindowsUnder<wxTextCtrl>(p);
             // A failed ASSERT in here returns from this lambda only; the loop below still goes on
             // to the check. The four fields are the three before the angle and the angle itself,
             // at index 3.
             ASSERT_EQ(fields.size(), 4u);
             EXPECT_TRUE(fields[0]->IsShown());
             Enter(fields[3], "45");
         },
         [](const ProjectData& pr, std::int32_t id) {
             EXPECT_EQ(pr.shellStructures.items.at(id).shellPropertyId, 20);
             EXPECT_EQ(pr.shellStructures.items.at(id).surfaceSetId, 0);
             EXPECT_EQ(pr.shellStructures.items.at(id).materialAngle, 45.0);
         }},
        {4,
         [](wxPanel* p) {
             Choose(WindowsUnder<wxChoice>(p)[0], 0);
             // Three fields come before this vector, so its Y component is 3 + 1 = 4 and ends up
             // in inPlaneVector[1].
             Enter(WindowsUnder<wxTextCtrl>(p)[4], "0.5");  // in-plane vector Y
         },
         [](const ProjectData& pr, std::int32_t id) {
             EXPECT_EQ(pr.solidStructures.items.at(id).solidPropertyId, 21);
             EXPECT_EQ(pr.solidStructures.items.at(id).inPlaneVector[1], 0.5);
         }},
        {5, [](wxPanel* p) { Choose(WindowsUnder<wxChoice>(p)[0], 0); },
         [](const ProjectData& pr, std::int32_t id) { EXPECT_EQ(pr.boundaries.items.at(id).faceSetId, 0); }},
        {6,
         [](wxPanel* p) {
             for (wxButton* b : WindowsUnder<wxButton>(p))
                 if (b->GetLabel() == "+ Add") Send(b, wxEVT_BUTTON);
             wxGrid* grid = WindowsUnder<wxGrid>(p)[0];
             ASSERT_EQ(grid->GetNumberRows(), 1);
             // A new row starts with all six degrees of freedom, written as their digits.
             EXPECT_EQ(grid->GetCellValue(0, 2), "123456");
             grid->SetCellValue(0, 2, "123");
             // wxGrid::SetCellValue changes the cell without sending wxEVT_GRID_CELL_CHANGED. The
             // event is sent by hand, as it would follow a finished edit, and it is what makes the
             // panel read the cell.
             wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 0, 2);
             grid->GetEventHandler()->ProcessEvent(event);
             EXPECT_EQ(grid->GetCellValue(0, 2), "123");
         },
         [](const ProjectData& pr, std::int32_t id) {
             ASSERT_EQ(pr.constraints.items.at(id).rows.size(), 1u);
             // Digit n sets bit n - 1, so "123" gives 1 + 2 + 4 = 7.
             EXPECT_EQ(pr.constraints.items.at(id).rows[0].dofMask, 7);
         }},
        {7,
         [](wxPanel* p) {
             for (wxButton* b : WindowsUnder<wxButton>(p))
                 if (b->GetLabel() == "+ Add") Send(b, wxEVT_BUTTON);
             wxGrid* grid = WindowsUnder<wxGrid>(p)[0];
             // Writes a cell of row 0 and sends the event that commits it. It may be called again
             // for the same cell, as the refused and the accepted component below do.
             auto commit = [grid](int column, const char* text) {
                 grid->SetCellValue(0, column, text);
                 wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 0, column);
                 grid->GetEventHandler()->ProcessEvent(event);
             };
             // A component that is not a number is refused: the cell shows
             // the stored value again.
             commit(5, "-250 N");
             EXPECT_EQ(grid->GetCellValue(0, 5), "0");
             // Column 5 is the third component, so this must arrive in components[2].
             commit(5, "-250");
             // "Distribute" is a check box; clearing it stores no distribution.
             wxGridCellEditor* editor = grid->GetCellEditor(0, 2);
             EXPECT_NE(dynamic_cast<wxGridCellBoolEditor*>(editor), nullptr);
             // GetCellEditor hands out a counted reference, and the caller has to give it back;
             // otherwise the editor would never be freed.
             editor->DecRef();
             EXPECT_EQ(grid->GetCellValue(0, 2), "1");
             // A check box cell of wxGrid holds "1" for set and the empty string for clear, so
             // this is how the box is cleared through the cell text.
             commit(2, "");
         },
         [](const ProjectData& pr, std::int32_t id) {
             EXPECT_EQ(pr.forces.items.at(id).rows.at(0).components[2], -250.0);
             EXPECT_FALSE(pr.forces.items.at(id).rows.at(0).distribute);
         }},
        {8,
         [](wxPanel* p) {
             for (wxButton* b : WindowsUnder<wxButton>(p))
                 if (b->GetLabel() == "+ Add") Send(b, wxEVT_BUTTON);
             wxGrid* grid = WindowsUnder<wxGrid>(p)[0];
             // Column 2 of a pressure row is its value, as the check on rows.at(0).value shows.
             grid->SetCellValue(0, 2, "0.05");
             wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 0, 2);
             grid->GetEventHandler()->ProcessEvent(event);
         },
         [](const ProjectData& pr, std::int32_t id) { EXPECT_EQ(pr.pressures.items.at(id).rows.at(0).value, 0.05); }},
        {9,
         [](wxPanel* p) {
             auto choices = WindowsUnder<wxChoice>(p);
             // The choice must disable the check box at once, within the same event, since the
             // next line looks at it without running the event loop.
             Choose(choices[0], 1);  // average: no tied rotations
             EXPECT_FALSE(WindowsUnder<wxCheckBox>(p)[0]->IsEnabled());
         },
         [](const ProjectData& pr, std::int32_t id) { EXPECT_EQ(pr.mpcs.items.at(id).type, MpcDef::Average); }},
        {10,
         [](wxPanel* p) {
             auto* editor = WindowsUnder<BeamSectionEditor>(p)[0];
             // The default outline is a square of side 10, hence the area of 100. SetShape then
             // goes through the editor's own change report, so this case needs no event sent by
             // hand.
             EXPECT_NEAR(editor->Properties().area, 100.0, 1e-9);
             editor->SetShape(BuildStandardSectionOutline(SectionShape::Box, 20, 30, 2, 3));
         },
         [](const ProjectData& pr, std::int32_t id) {
             EXPECT_EQ(pr.beamProperties.items.at(id).outline,
                       BuildStandardSectionOutline(SectionShape::Box, 20, 30, 2, 3));
         }},
        {11,
         [](wxPanel* p) {
             auto fields = WindowsUnder<wxTextCtrl>(p);
             EXPECT_EQ(fields[2]->GetValue(), "1");  // up vector Z
             // Property 22 uses material 3, which is isotropic. The field at index 3 is the angle
             // and may be hidden; the loop below requires the others to stay visible.
             Choose(WindowsUnder<wxChoice>(p)[0], 0);         // isotropic material: no angle row shown
             for (wxTextCtrl* field : fields) EXPECT_TRUE(field->IsShown() || field == fields[3]);
             // Fields 0 to 2 are the up vector, so index 1 is its Y component, stored as
             // sectionYDirection[1].
             Enter(fields[1], "1");
         },
         [](const ProjectData& pr, std::int32_t id) {
             EXPECT_EQ(pr.beamStructures.items.at(id).beamPropertyId, 22);
             EXPECT_EQ(pr.beamStructures.items.at(id).sectionYDirection[1], 1.0);
         }},
        {12,
         [](wxPanel* p) {
             auto fields = WindowsUnder<wxTextCtrl>(p);
             EXPECT_EQ(fields[0]->GetValue(), "0");
             EXPECT_EQ(fields[2]->GetValue(), "-9810");
             Enter(fields[2], "-9.81");
         },
         [](const ProjectData& pr, std::int32_t id) { EXPECT_EQ(pr.gravityLoads.items.at(id).acceleration[2], -9.81); }},
    };
    // A new item type without a case here stops the test, so a kind cannot be added and go
    // unchecked.
    ASSERT_EQ(cases.size(), ModelItemTypes().size());
    std::int32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeCode);
        const ModelItemType* type = FindModelItemType(c.typeCode);
        ASSERT_NE(type, nullptr);
        // The ids run from 101 upwards, clear of the fixture's 3, 7 and 20 to 22, so applying an
        // item cannot replace a record that another case chooses from its list.
        std::unique_ptr<ModelItem> item = MakeModelItemWithId(c.typeCode, std::string(type->namePrefix) + "1", ++id);
        f.Install(*item);
        item->onChanged();  // inserted: applied once
        // The count is taken after the first apply. Otherwise that apply's own event could pass
        // for the one the edit has to cause.
        const int before = f.events;
        wxPanel* panel = f.Show(*item);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(f.events, before) << "building a panel changes nothing";
        c.edit(panel);
        gui::testing::RunPendingEvents();
        EXPECT_GT(f.events, before) << "the edit was applied and the listeners heard of it";
        EXPECT_TRUE(f.project.HasItem(ModelItemTypeToEventKind(c.typeCode), item->id));
        c.check(f.project, item->id);
        f.frame->Layout();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
        gui::testing::SaveScreenshot(f.frame, std::string("model_item_") + type->namePrefix);
        // Built again, the panel shows what was stored.
        wxPanel* again = f.Show(*item);
        ASSERT_NE(again, nullptr);
        // The panel refers to the item, which dies at the end of this pass, so the panel is
        // destroyed first.
        f.frame->GetSizer()->Clear(true);
    }
    EXPECT_FALSE(f.log.empty());
}

// ---- Fields that only had the focus ------------------------------------------------------

// At the left pane's default width, with a set whose name is longer than the
// pane, every set row keeps its Pick button whole and inside: the choice
// narrows (its list still shows the whole name).
TEST(ModelItemPanelWindow, SetRowsKeepTheirPickButtonWithALongSetName) {
    Fixture f;
    MeshData& mesh = f.project.Mesh();
    for (NamedSetMap* sets : {&mesh.vertexSets, &mesh.lineSets, &mesh.surfaceSets, &mesh.volumeSets, &mesh.faceSets}) {
        NamedSet set;
        set.name = "left_upper_skin_outboard_panel_front_spar_cap_and_doubler";
        // Added after the fixture's short set, so each list holds both names and the test has to
        // look for the long one instead of taking position 0.
        sets->Add(std::move(set));
    }
    constexpr int kPane = 335;  // 350 pixels less the scroll bar
    // The client size is set, not the frame size, because the borders would otherwise take part of
    // the width that the panel is measured against.
    f.frame->SetClientSize(wxSize(kPane, 760));
    int rows = 0;
    for (const ModelItemType& type : ModelItemTypes()) {
        SCOPED_TRACE(type.namePrefix);
        std::unique_ptr<ModelItem> item = MakeModelItem(type.typeCode, std::string(type.namePrefix) + "1");
        ASSERT_NE(item, nullptr);
        f.Install(*item);
        wxPanel* panel = f.Show(*item);
        // A type may have no panel, and that is not a failure here. The count of rows after the
        // loop keeps the test from passing without having checked anything.
        if (!panel) continue;
        // The set rows bound to the long-named set (the last of each kind).
        for (wxChoice* choice : WindowsUnder<wxChoice>(panel)) {
            const int at = choice->FindString("left_upper_skin_outboard_panel_front_spar_cap_and_doubler");
            if (at != wxNOT_FOUND) {
                Choose(choice, at);
                ++rows;
            }
        }
        f.frame->Layout();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(40));
        for (wxButton* button : WindowsUnder<wxButton>(panel)) {
            if (!button->IsShownOnScreen() || button->GetLabel() != "Pick") continue;
            // The button may sit several windows deep, where its own position is relative to its
            // parent. Going through screen coordinates gives a position in the frame's client
            // area, which can be compared with kPane.
            const wxRect rect(f.frame->ScreenToClient(button->GetScreenPosition()), button->GetSize());
            EXPECT_LE(rect.GetRight(), kPane) << "Pick passes the pane's edge";
            // A sizer short of room can shrink a button below the size its label needs. The button
            // would then still be inside the pane, so the right edge alone does not show it.
            EXPECT_GE(rect.width, button->GetBestSize().x) << "Pick is squeezed";
        }
        if (std::string(type.namePrefix) == "shell_structure_")
            gui::testing::SaveScreenshot(f.frame, "item_panel_long_set_name_default_width");
    }
    EXPECT_GE(rows, 5);  // structures, constraint, force, pressure, boundary
}

// The fields show rounded text. Reading that text back whenever the focus leaves would slowly
// change stored values and report edits nobody made, so a commit must depend on the text having
// changed.
TEST(ModelItemPanelWindow, AFieldThatOnlyHadTheFocusChangesNothing) {
    Fixture f;
    ModelItemCreateGravity gravity("gravity_1", 1);
    gravity.record.acceleration[2] = -9810.123456789;  // shown rounded to six digits
    f.Install(gravity);
    wxPanel* panel = f.Show(gravity);
    auto fields = WindowsUnder<wxTextCtrl>(panel);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2]->GetValue(), "-9810.12");
    // Into the field and out again, by the toolkit and by hand.
    fields[2]->SetFocus();
    fields[0]->SetFocus();
    gui::testing::RunPendingEvents();
    KillFocus(fields[2]);
    Send(fields[2], wxEVT_TEXT_ENTER);
    // Install applies nothing by itself, so zero means that neither the focus changes nor Enter on
    // the unchanged text reached onChanged. Had the text been read back, -9810.12 would have
    // replaced -9810.123456789.
    EXPECT_EQ(f.applies, 0);
    EXPECT_EQ(gravity.record.acceleration[2], -9810.123456789);
    // A typed number commits once; leaving the field afterwards adds nothing.
    fields[2]->SetValue("-9810");
    KillFocus(fields[2]);
    KillFocus(fields[2]);
    // The first loss of focus stores -9810; the second finds the text already committed.
    EXPECT_EQ(f.applies, 1);
    EXPECT_EQ(gravity.record.acceleration[2], -9810.0);
    // A text that is no number is not stored.
    Enter(fields[0], "abc");
    EXPECT_EQ(f.applies, 1);
    EXPECT_EQ(gravity.record.acceleration[0], 0.0);

    // The name field of a constraint: leaving it unchanged renames nothing; a
    // taken name is refused with its message and the field shows the name.
    ModelItemCreateConstraint constraint("constraint_1", 2);
    f.Install(constraint);
    panel = f.Show(constraint);
    // The name is the first text field of the constraint panel. The apply count carries on from
    // the gravity part above, so it starts at 1 here.
    wxTextCtrl* name = WindowsUnder<wxTextCtrl>(panel)[0];
    KillFocus(name);
    EXPECT_EQ(f.applies, 1);
    std::vector<wxString> shown;
    // Replaces the message box, which would be modal and wait for a click. The lambda refers to
    // the local vector, so the previous presenter is put back before the test ends.
    auto previous = gui::SetMessagePresenter([&](const wxString& m, const wxString&, long) {
        shown.push_back(m);
        return wxOK;
    });
    Enter(name, "taken");
    gui::testing::RunPendingEvents();
    EXPECT_EQ(constraint.name, "constraint_1");
    EXPECT_EQ(name->GetValue(), "constraint_1");
    // One message for one refused name: putting the old name back in the field must not be taken
    // for another rename.
    EXPECT_EQ(shown.size(), 1u);
    Enter(name, "root clamp");
    EXPECT_EQ(constraint.name, "root clamp");
    // A rename has to reach both the item's name and the name in its record, with a single apply
    // for the two.
    EXPECT_EQ(constraint.record.name, "root clamp");
    EXPECT_EQ(f.applies, 2);
    gui::SetMessagePresenter(previous);
}

// ---- Material -------------------------------------------------------------------

TEST(ModelItemPanelWindow, OrthotropicMaterialIsSeededAndWarnsWhileTyped) {
    Fixture f;
    ModelItemCreateMaterial material("material_1", 1);
    f.Install(material);
    wxPanel* panel = f.Show(material);
    auto fields = WindowsUnder<wxTextCtrl>(panel);
    // Three isotropic fields, then the nine constants, so field 3 + i shows
    // orthotropicConstants[i]. All twelve exist from the start; the check box only shows and hides
    // them, which is why the pointers stay usable.
    ASSERT_EQ(fields.size(), 12u);
    wxStaticText* warning = nullptr;
    for (wxStaticText* t : WindowsUnder<wxStaticText>(panel))
        if (t->GetLabel().StartsWith("Not a stable material")) warning = t;
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(warning->IsShown());
    EXPECT_FALSE(fields[3]->IsShown());

    wxCheckBox* orthotropic = WindowsUnder<wxCheckBox>(panel)[0];
    orthotropic->SetValue(true);
    // SetValue on a wxCheckBox sends no event, so the click is sent separately.
    Send(orthotropic, wxEVT_CHECKBOX);
    EXPECT_EQ(f.applies, 1);
    EXPECT_FALSE(fields[0]->IsShown());  // Young's modulus
    EXPECT_TRUE(fields[2]->IsShown());   // density stays
    EXPECT_EQ(fields[3]->GetValue(), "70000");
    EXPECT_EQ(fields[6]->GetValue(), "0.3");
    // The shear modulus is seeded from the isotropic values as E / (2 (1 + nu)) = 70000 / 2.6 =
    // 26923.0769..., shown with six digits.
    EXPECT_EQ(fields[9]->GetValue(), "26923.1");
    EXPECT_FALSE(warning->IsShown());
    // Leaving a seeded field writes no rounding back.
    KillFocus(fields[9]);
    EXPECT_EQ(f.applies, 1);
    // The exact quotient must still be stored. The field's text, 26923.1, would differ from it in
    // the second decimal.
    EXPECT_DOUBLE_EQ(material.record.orthotropicConstants[6], 70000.0 / 2.6);

    // SetValue sends the text event but neither Enter nor a loss of focus. The warning must follow
    // the typed number while the record keeps its old one.
    fields[3]->SetValue("-5");  // typed, not yet committed
    EXPECT_TRUE(warning->IsShown());
    EXPECT_EQ(material.record.orthotropicConstants[0], 70000.0);
    f.frame->Layout();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    gui::testing::SaveScreenshot(f.frame, "model_item_material_orthotropic_warning");
    Enter(fields[3], "50000");
    EXPECT_FALSE(warning->IsShown());
    EXPECT_EQ(f.project.materials.items.at(1).orthotropicConstants[0], 50000.0);
}

// ---- Beam section editor -------------------------------------------------------------

struct EditorFixture {
    wxFrame* frame = nullptr;
    // The editor reads and writes this vector through the pointer its source function returns, so
    // a test can compare what was written back with what the editor shows.
    std::vector<double> outline = BeamPropertyDef{}.outline;
    int changes = 0;
    BeamSectionEditor* editor = nullptr;

    // Without a source the editor gets a null function and has no outline to start from. The
    // lambdas capture this, so the fixture must not be copied or moved.
    explicit EditorFixture(bool withSource = true) {
        frame = new wxFrame(nullptr, wxID_ANY, "section", wxDefaultPosition, wxSize(420, 720));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        editor = new BeamSectionEditor(
            frame, withSource ? std::function<std::vector<double>*()>([this] { return &outline; }) : nullptr,
            [this] { ++changes; });
        sizer->Add(editor, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); });
        frame->Layout();
        gui::testing::RunPendingEvents();
    }
    ~EditorFixture() { frame->Destroy(); }
};

TEST(BeamSectionEditorWindow, DrawsAnISectionWithItsClosedFormConstants) {
    EditorFixture f;
    EXPECT_EQ(f.changes, 0);
    const double b = 20, h = 40, tw = 2, tf = 3;
    f.editor->SetShape(BuildStandardSectionOutline(SectionShape::ISection, b, h, tw, tf));
    EXPECT_EQ(f.changes, 1);
    // What is written back is the joined form of the loops, the same text of numbers a property
    // record stores, holes included.
    EXPECT_EQ(f.outline, JoinSectionLoops(f.editor->Loops()));
    ASSERT_TRUE(f.editor->IsValid());
    const double hw = h - 2 * tf;
    const BeamSectionProperties& p = f.editor->Properties();
    // Closed forms of the doubly symmetric I.
    const double area = 2 * b * tf + hw * tw;
    // The full rectangle less the two gaps beside the web: 20 * 40^3 / 12 - 18 * 34^3 / 12 =
    // 47710.67. The area above is 120 + 68 = 188.
    const double ix = b * h * h * h / 12 - (b - tw) * hw * hw * hw / 12;
    // Two flanges and the web, all centred on the Y axis: 4000 + 22.67 = 4022.67.
    const double iy = 2 * tf * b * b * b / 12 + hw * tw * tw * tw / 12;
    EXPECT_NEAR(p.area, area, 1e-5 * area);
    EXPECT_NEAR(p.inertiaX, ix, 1e-5 * ix);
    EXPECT_NEAR(p.inertiaY, iy, 1e-5 * iy);
    // The expected value is zero, so a relative tolerance is impossible; the size of ix sets the
    // scale.
    EXPECT_NEAR(p.inertiaXY, 0.0, 1e-6 * ix);
    EXPECT_EQ(p.centroid[0], 0.0);
    EXPECT_EQ(p.centroid[1], 0.0);
    EXPECT_FALSE(f.editor->OffsetNoteShown());
    EXPECT_TRUE(f.editor->ReportText().StartsWith("Area           " + wxString::Format("%.6g", p.area)));
    // One row for each corner: four per flange and the four where the web meets them. The closing
    // point that an outline repeats gets no row.
    EXPECT_EQ(f.editor->Grid()->GetNumberRows(), 12);

    f.editor->Drawing()->Refresh();
    // Refresh only marks the drawing as out of date; Update paints it now, so the captured image
    // holds the new shape.
    f.editor->Drawing()->Update();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    const wxImage image = gui::testing::CaptureWindow(f.editor->Drawing());
    gui::testing::SaveScreenshot(f.frame, "beam_section_editor_i_section");
    ASSERT_TRUE(image.IsOk());
    // Inside the web (blue fill) and beside it between the flanges (empty).
    const wxPoint web = f.editor->ToPixel(0.0, 8.0);
    // The web ends at x = 1 and the flanges at x = 10, with their inner faces at y = 17, so (6, 8)
    // lies in the gap.
    const wxPoint beside = f.editor->ToPixel(6.0, 8.0);
    // y = 20 - 1.5 = 18.5 is the middle of the upper flange, at the same x as the empty point.
    const wxPoint flange = f.editor->ToPixel(6.0, h / 2 - tf / 2);
    auto blue = [&](const wxPoint& q) {
        // White and grey have equal red and blue, so the margin of 40 keeps the background and
        // neutral lines from counting as fill.
        return image.GetBlue(q.x, q.y) > image.GetRed(q.x, q.y) + 40;
    };
    EXPECT_TRUE(blue(web));
    EXPECT_TRUE(blue(flange));
    EXPECT_FALSE(blue(beside));
}

TEST(BeamSectionEditorWindow, EditsOfPointsHolesAndTheCentroid) {
    EditorFixture f;
    EXPECT_NEAR(f.editor->Properties().area, 100.0, 1e-9);
    EXPECT_FALSE(f.editor->OffsetNoteShown());
    std::vector<wxString> messages;
    auto previous = gui::SetMessagePresenter([&](const wxString& m, const wxString&, long) {
        messages.push_back(m);
        return wxOK;
    });

    // A typed coordinate that is no number is restored; the same number changes nothing.
    f.editor->CommitCell(0, 1, "x");
    // The first point of the default square is (-5, -5) and column 1 holds its x.
    EXPECT_EQ(f.editor->Grid()->GetCellValue(0, 1), "-5");
    f.editor->CommitCell(0, 1, "-5");
    EXPECT_EQ(f.changes, 0);

    // Moved off the node: the note and Move to Centroid appear, and centring hides them.
    for (int row = 0; row < 4; ++row) f.editor->CommitCell(row, 1, wxString::Format("%g", f.editor->Loops()[0][2 * row] + 10));
    // The four commits move the square to x = 5 to 15, so its centroid is at (10, 0) while the
    // node stays at the origin. Centring must bring the first x back to -5.
    EXPECT_TRUE(f.editor->OffsetNoteShown());
    f.editor->MoveToCentroid();
    EXPECT_FALSE(f.editor->OffsetNoteShown());
    EXPECT_NEAR(f.outline[0], -5.0, 1e-12);

    // Add Point without a selection: the midpoint of the last and first points.
    const int before = f.changes;
    // Loop -1 means that nothing is selected, and the new point then goes at the end of the outer
    // loop.
    f.editor->Select(-1, 0);
    f.editor->AddPoint();
    ASSERT_EQ(f.editor->Loops()[0].size(), 10u);
    // The last point is (-5, 5) and the first (-5, -5), so the midpoint is (-5, 0). As the fifth
    // point it takes places 8 and 9 of the flat x, y list.
    EXPECT_DOUBLE_EQ(f.editor->Loops()[0][8], -5.0);
    EXPECT_DOUBLE_EQ(f.editor->Loops()[0][9], 0.0);
    EXPECT_EQ(f.changes, before + 1);

    // A hole, then deleted; Delete Hole without a hole point says so.
    f.editor->AddHole();
    ASSERT_EQ(f.editor->Loops().size(), 2u);
    EXPECT_NEAR(f.editor->Properties().area, 100.0 - 4.0, 1e-4);
    // Works without a Select because AddHole leaves a point of the new hole selected. Once the
    // hole is gone no hole point is selected, and the second call only reports that.
    f.editor->DeleteHole();
    EXPECT_EQ(f.editor->Loops().size(), 1u);
    f.editor->DeleteHole();
    EXPECT_EQ(messages.back(), "Select a point of the hole to delete first.");

    // A triangle keeps its points.
    f.editor->SetShape({0, 0, 10, 0, 0, 10, 0, 0});
    // The outline just set has eight numbers because it repeats its first point to close; the loop
    // keeps three points, six numbers. Deleting the selected third one would leave a line with no
    // area.
    f.editor->Select(0, 2);
    f.editor->DeleteSelectedPoint();
    EXPECT_EQ(messages.back(), "A loop needs at least three points.");
    EXPECT_EQ(f.editor->Loops()[0].size(), 6u);
    gui::SetMessagePresenter(previous);
}

TEST(BeamSectionEditorWindow, TheMouseDragsSnapsAndAddsPoints) {
    EditorFixture f;
    f.editor->Drawing()->Refresh();
    f.editor->Drawing()->Update();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    // The default square of side 10 fitted into the drawing.
    const wxPoint corner = f.editor->ToPixel(5.0, 5.0);
    double x = 0.0, y = 0.0;
    f.editor->ToModel(corner, x, y);
    // A pixel covers a small piece of the model, so converting to pixels and back is exact only to
    // within that.
    EXPECT_NEAR(x, 5.0, 0.5);

    // A drag moves the point to the snapped mouse position and writes back once.
    f.editor->MouseDown(corner);
    f.editor->MouseMove(corner + wxPoint(7, -3));
    f.editor->MouseMove(corner + wxPoint(13, -9));
    EXPECT_EQ(f.changes, 0) << "nothing is written back during the drag";
    f.editor->MouseUp();
    EXPECT_EQ(f.changes, 1);
    f.editor->ToModel(corner + wxPoint(13, -9), x, y);
    // The corner (5, 5) is the third point, at places 4 and 5. The drag goes from the point
    // pressed to the last mouse position; the position in between must leave no trace.
    const double moved[2] = {f.editor->Loops()[0][4], f.editor->Loops()[0][5]};
    EXPECT_NEAR(moved[0], x, 0.1);
    EXPECT_NEAR(moved[1], y, 0.1);
    // Snapped to the largest power of ten not above one pixel.
    const double scale = (f.editor->ToPixel(10.0, 0.0).x - f.editor->ToPixel(0.0, 0.0).x) / 10.0;
    // At 30 pixels per unit, for example, one pixel is 0.033, its logarithm is -1.48, rounded down
    // -2, and the step is 0.01. Any scale above 10 gives a step below 0.1, which the tolerance
    // above relies on.
    const double step = std::pow(10.0, std::floor(std::log10(1.0 / scale)));
    EXPECT_GT(scale, 10.0);
    EXPECT_LT(step, 0.1);
    // A snapped coordinate is a whole number of steps, so the quotient may differ from an integer
    // by rounding error only.
    EXPECT_NEAR(moved[0] / step, std::round(moved[0] / step), 1e-6);
    EXPECT_NEAR(moved[1] / step, std::round(moved[1] / step), 1e-6);
    EXPECT_EQ(f.outline, JoinSectionLoops(f.editor->Loops()));

    // A click that moves nothing writes nothing back.
    f.editor->MouseDown(f.editor->ToPixel(-5.0, -5.0));
    f.editor->MouseUp();
    EXPECT_EQ(f.changes, 1);

    // A double click 5 pixels off the middle of the bottom side adds a point
    // there; 8 pixels off every side, nothing.
    const wxPoint middle = f.editor->ToPixel(0.0, -5.0);
    f.editor->DoubleClick(middle + wxPoint(0, 8));
    // Four points still: 8 pixels is out of reach of the side.
    EXPECT_EQ(f.editor->Loops()[0].size(), 8u);
    f.editor->DoubleClick(middle + wxPoint(0, 5));
    ASSERT_EQ(f.editor->Loops()[0].size(), 10u);
    // One change from the drag and one from the added point; the click without movement and the
    // double click that missed added none.
    EXPECT_EQ(f.changes, 2);
    // The bottom side runs from the first point to the second, so the new point goes between them
    // and takes places 2 and 3.
    EXPECT_NEAR(f.editor->Loops()[0][2], 0.0, 0.2);
    // A right click on it deletes it again.
    f.editor->RightDown(f.editor->ToPixel(f.editor->Loops()[0][2], f.editor->Loops()[0][3]));
    EXPECT_EQ(f.editor->Loops()[0].size(), 8u);
}

// Even without a source the editor must accept a shape, check it and report the change; only the
// outline to start from is absent.
TEST(BeamSectionEditorWindow, NoOutlineShowsWhyTheSectionIsNotValid) {
    EditorFixture f(false);
    EXPECT_FALSE(f.editor->IsValid());
    EXPECT_TRUE(f.editor->ReportText().StartsWith("Section is not valid:\n"));
    f.editor->SetShape(BuildStandardSectionOutline(SectionShape::Rectangle, 2, 4, 0, 0));
    EXPECT_EQ(f.changes, 1);
    EXPECT_TRUE(f.editor->IsValid());
}

TEST(BeamSectionEditorWindow, TheShapeDialogRefusesWallsThatDoNotFit) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "shape", wxDefaultPosition, wxSize(300, 200));
    frame->Show();
    gui::testing::RunEventsUntil([&] { return frame->IsShownOnScreen(); });
    std::vector<wxString> messages;
    auto previous = gui::SetMessagePresenter([&](const wxString& m, const wxString&, long) {
        messages.push_back(m);
        return wxOK;
    });
    // Drives the modal dialog from inside its own event loop.
    std::function<void(int)> drive = [&](int attempt) {
        // The dialog is looked up afresh on each attempt, since it may not exist yet or may not
        // have entered its modal loop when the first call runs. The number of attempts is bounded.
        wxDialog* dialog = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->GetTitle() == "Section Shape" && d->IsModal()) dialog = d;
        if (!dialog) {
            // attempt is captured by value because this call has returned by the time the queued
            // one runs; the rest are locals of the test, which waits in the modal dialog
            // meanwhile.
            if (attempt < 200) wxTheApp->CallAfter([&, attempt] { drive(attempt + 1); });
            return;
        }
        // The enum value serves as the list position, so the dialog must list the shapes in the
        // order of SectionShape.
        Choose(WindowsUnder<wxChoice>(dialog)[0], SectionShape::Tube);
        auto fields = WindowsUnder<wxTextCtrl>(dialog);
        EXPECT_FALSE(fields[1]->IsEnabled());
        EXPECT_TRUE(fields[2]->IsEnabled());
        fields[0]->SetValue("10");
        fields[1]->SetValue("99");  // disabled: ignored
        // The diameter is 10 and a wall of 5 reaches the centre. OK must then show one message and
        // leave the dialog open, so the wall can be corrected and the same click sent again.
        fields[2]->SetValue("5");
        wxWindow* ok = dialog->FindWindow(wxID_OK);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        ok->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(messages.size(), 1u) << "a wall of half the diameter leaves no tube";
        EXPECT_TRUE(dialog->IsModal());
        fields[2]->SetValue("1");
        ok->GetEventHandler()->ProcessEvent(click);
    };
    // Queued before the dialog opens, because AskSectionShape does not return until it is closed;
    // the call then runs in the dialog's event loop.
    wxTheApp->CallAfter([&] { drive(0); });
    std::vector<double> outline;
    EXPECT_TRUE(gui::items::AskSectionShape(frame, outline));
    // The 99 typed into the disabled field must not appear: the outline equals that of a tube of
    // diameter 10 and wall 1 with the unused sizes at 0.
    EXPECT_EQ(outline, BuildStandardSectionOutline(SectionShape::Tube, 10, 0, 1, 0));
    gui::SetMessagePresenter(previous);
    frame->Destroy();
}

}  // namespace
