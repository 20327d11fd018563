// Operation forms on a virtual display. Dialogs are answered through the
// forms' prompts and the message presenter, so no test waits for a user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "forms/FormPrompts.h"
#include "forms/OperationForm.h"
#include "forms/ParamTextField.h"
#include "forms/PointsEditor.h"
#include "items/MeshOperations.h"
#include "shell/MessageBoxes.h"
#include "testing/GuiTesting.h"

namespace {

using namespace gui::forms;

// The boxes shown while a test runs, answered OK.
struct ShownBoxes {
    std::vector<std::pair<wxString, wxString>> boxes;  // caption, text
    gui::MessagePresenter previous;
    ShownBoxes() {
        // The lambda captures this, so a ShownBoxes must stay where it was made while it is
        // installed. SetMessagePresenter hands back the presenter it replaced, and the destructor
        // puts that one back so the next test doesn't call into a dead object.
        previous = gui::SetMessagePresenter([this](const wxString& message, const wxString& caption, long) {
            // The presenter receives the message before the caption, but the pair is stored the
            // other way round: first is the caption, second the text.
            boxes.emplace_back(caption, message);
            return wxOK;
        });
    }
    ~ShownBoxes() { gui::SetMessagePresenter(previous); }
};

// Prompts that answer as the test says.
struct Answers {
    // An index into the entries offered to chooseOne, not a parameter id; -1 stands for closing
    // the list without a choice.
    int choice = -1;
    wxString file;
    wxString text;
    bool textOk = true;
    // The entries of the latest chooseOne call, kept so a test can check what the list held as
    // well as what came of the choice. It stays empty if no list was opened.
    wxArrayString offered;
    FormPrompts previous;
    Answers() {
        FormPrompts p;
        p.chooseOne = [this](wxWindow*, const wxString&, const wxString&, const wxArrayString& entries, int) {
            offered = entries;
            return choice;
        };
        p.chooseFile = [this](wxWindow*, const wxString&, const wxString&, bool, const wxString&) { return file; };
        p.enterText = [this](wxWindow*, const wxString&, const wxString&, wxString& t) {
            t = text;
            return textOk;
        };
        // All three prompts are replaced together and the earlier set is kept for the destructor.
        // Tests put an Answers in a block of its own when the next step needs different answers,
        // so the sets are restored in reverse order of installing.
        previous = SetPrompts(p);
    }
    ~Answers() { SetPrompts(previous); }
};

struct FormFrame {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "form", wxDefaultPosition, wxSize(520, 560));
    ~FormFrame() {
        // Destroying a top-level window merely queues its deletion. The events run next let it
        // finish inside this test instead of leaking into the following one.
        frame->Destroy();
        gui::testing::RunPendingEvents();
    }
    void Show(wxPanel* panel) {
        auto* box = new wxBoxSizer(wxVERTICAL);
        box->Add(panel, 1, wxEXPAND);
        frame->SetSizer(box);
        frame->Layout();
        frame->Show();
        // A failed ASSERT returns from Show alone, not from the test that called it. The macro
        // also needs a function returning void, so Show can't return a value.
        ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return panel->IsShownOnScreen(); }));
        gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    }
};

// What the screen shows once the changes have been painted.
void Shot(wxWindow* frame, const std::string& name) {
    // Refresh marks the window dirty and Update paints it at once; the events after that give
    // child controls time to draw before the picture is taken.
    frame->Refresh();
    frame->Update();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    gui::testing::SaveScreenshot(frame, name);
}

// Changing a control from code doesn't raise the event a user's action would, so tests change the
// control first and then send the event here. ProcessEvent runs the handlers before it returns, so
// results can be checked on the next line.
void Send(wxWindow* window, wxEventType type) {
    wxCommandEvent event(type, window->GetId());
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Looks at direct children alone, in the order they were created. Tests index the result by the
// order of the Add calls, so adding or moving a row in a form shifts those indexes.
std::vector<wxTextCtrl*> TextFields(wxWindow* panel) {
    std::vector<wxTextCtrl*> fields;
    for (wxWindow* child : panel->GetChildren())
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) fields.push_back(text);
    return fields;
}

// Returns the new parameter's id, which is what bindings store and what formulas write as {#id}.
int AddFloat(ProjectData& project, const std::string& name, double value) {
    Parameter p;
    p.name = name;
    p.kind = Parameter::Float;
    p.floatValue = value;
    return project.AddParameter(std::move(p));
}

TEST(OperationFormWindow, AFieldIsBoundToAParameterShownReadOnlyAndUnbound) {
    ProjectData project;
    const int span = AddFloat(project, "span", 2.5);
    Parameter formula;
    formula.name = "half";
    formula.kind = Parameter::Formula;
    // The formula names span by id and divides by zero on purpose, so the parameter can be offered
    // and bound but has no value to show.
    formula.formula = "{#" + std::to_string(span) + "} / 0";
    const int half = project.AddParameter(std::move(formula));
    MeshItemExtrudeVertexElement item("extrude_1");
    int changes = 0;
    FormFrame f;
    OperationForm form(f.frame, project, [&] { ++changes; });
    form.AddDouble("Length", item.length);
    form.AddInt("Divisions", item.divisions);
    form.AddVector("Direction", item.direction[0], item.direction[1], item.direction[2]);
    form.AddDistribution("Distribution", item.distribution);
    f.Show(form.Finish());

    const std::vector<wxTextCtrl*> fields = TextFields(form.Panel());
    // One field for the length, one for the divisions and three for the direction make 5; the
    // distribution row adds no text field directly under the panel.
    ASSERT_EQ(fields.size(), 5u);
    wxTextCtrl* length = fields[0];
    EXPECT_EQ(length->GetValue(), "1");
    EXPECT_TRUE(length->IsEditable());

    // The same value again, and text that is no number, change nothing.
    length->SetValue("1.0");
    Send(length, wxEVT_TEXT_ENTER);
    length->SetValue("abc");
    Send(length, wxEVT_TEXT_ENTER);
    EXPECT_EQ(changes, 0);
    // Rejected text stays in the field so the user can correct it; the item keeps its last good
    // value.
    EXPECT_EQ(length->GetValue(), "abc");
    length->SetValue("4.5");
    Send(length, wxEVT_TEXT_ENTER);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(item.length.value, 4.5);

    // Integer fields take integer and formula parameters only.
    {
        Answers answers;
        // The list opens and is closed without a choice, so the offered entries can be checked
        // while the change count stays at 1.
        answers.choice = -1;
        RunFieldMenuEntry(fields[1], kAssignParameter);
        ASSERT_EQ(answers.offered.size(), 1u);
        EXPECT_EQ(answers.offered[0], "half   (Formula)");
        EXPECT_EQ(changes, 1);
    }
    {
        Answers answers;
        // Entry 0 of the two offered here. The length is a floating-point field, so unlike the
        // divisions it also accepts span.
        answers.choice = 0;  // span
        ASSERT_TRUE(RunFieldMenuEntry(length, kAssignParameter));
        ASSERT_EQ(answers.offered.size(), 2u);
        EXPECT_EQ(answers.offered[0], "span   (Float)");
    }
    EXPECT_EQ(item.length.parameterId, span);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(length->IsEditable());
    EXPECT_EQ(length->GetValue(), "span = 2.5");
    Shot(f.frame, "operation_form_bound_field");
    {
        Answers answers;
        answers.choice = 1;  // half: its formula divides by zero
        RunFieldMenuEntry(length, kAssignParameter);
    }
    // A binding whose formula fails is still stored; the error text takes the place of the value
    // in the field.
    EXPECT_EQ(length->GetValue(), "half = error: in 'half': division by zero");
    EXPECT_EQ(item.length.parameterId, half);

    ASSERT_TRUE(RunFieldMenuEntry(length, kUnassignParameter));
    EXPECT_EQ(item.length.parameterId, -1);
    EXPECT_TRUE(length->IsEditable());
    // Binding left the typed number alone: 4.5 was entered before span and half were assigned, and
    // it comes back once the field is unbound.
    EXPECT_EQ(length->GetValue(), "4.5");
    // Four changes in all: typing 4.5, binding span, binding half and unbinding. Each is reported
    // once.
    EXPECT_EQ(changes, 4);
}

// An operation field shows its value with six digits; entering and leaving
// the field (or pressing Enter on it) keeps every digit and replays nothing.
// Typed digits are stored as typed.
TEST(OperationFormWindow, AFieldThatOnlyHadTheFocusKeepsEveryDigit) {
    FormFrame f;
    ProjectData project;
    ParamDouble value;
    // More digits than the field shows. If leaving the field parsed its text back, the value would
    // become 0.123457 and the exact comparison below would fail.
    value.value = 0.1234567890123;
    int changes = 0;
    auto* panel = new wxPanel(f.frame);
    wxTextCtrl* field = CreateParamTextField(panel, project, value, [&] { ++changes; });
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(field, 0, wxEXPAND);
    panel->SetSizer(box);
    f.Show(panel);
    EXPECT_EQ(field->GetValue(), "0.123457");
    // The focus loss is sent by hand, so the test doesn't depend on the display really moving the
    // focus.
    wxFocusEvent leave(wxEVT_KILL_FOCUS, field->GetId());
    leave.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(leave);
    Send(field, wxEVT_TEXT_ENTER);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(value.value, 0.1234567890123);
    field->ChangeValue("0.125");
    Send(field, wxEVT_TEXT_ENTER);
    // Leaving after Enter must not commit the same text a second time, so the count below is 1 and
    // not 2.
    field->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(value.value, 0.125);
}

TEST(OperationFormWindow, NoParameterOfTheKindShowsTheInformationBox) {
    ProjectData project;
    MeshItemExtrudeVertexElement item("extrude_1");
    FormFrame f;
    OperationForm form(f.frame, project, [] {});
    form.AddDouble("Length", item.length);
    f.Show(form.Finish());
    // Installed just before the menu entry is run, so the one box counted below comes from the
    // assignment. With no parameters in the project there is nothing to list, and a message is
    // shown instead.
    ShownBoxes boxes;
    RunFieldMenuEntry(TextFields(form.Panel())[0], kAssignParameter);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].first, "Assign Parameter");
    EXPECT_EQ(boxes.boxes[0].second,
              "There is no number or formula parameter yet.\nCreate one in the Params tab (View > Parameters Tab).");
    EXPECT_EQ(item.length.parameterId, -1);
}

TEST(PointsEditorWindow, AFormulaThatFailsIsShownInTheFormulaBoxAndAGoodOneIsKept) {
    ProjectData project;
    const int rear = AddFloat(project, "rear_x", 3.0);
    MeshItemSpline spline("spline_1");
    // Points are stored flat as x, y, z: nine numbers are three points, and column c of row r is
    // at index 3 * r + c.
    spline.points.points = {0, 0, 0, 1, 0, 0, 2, 1, 0};
    int changes = 0;
    FormFrame f;
    OperationForm form(f.frame, project, [&] { ++changes; });
    PointsEditor* editor = form.AddPoints("Points", spline.points);
    f.Show(form.Finish());
    EXPECT_EQ(editor->CountText(), "3 points");

    ShownBoxes boxes;
    // Row and column count from 0, while the message counts points from 1: row 2, column 1 is
    // reported as Y of point 3. No parameter is called x, so the formula is refused.
    editor->CommitCellText(2, 1, "=2*{x}");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].first, "Formula");
    EXPECT_EQ(boxes.boxes[0].second, "Y of point 3: unknown parameter {x}");
    EXPECT_EQ(changes, 0);
    // The refused text is not left in the grid; the cell shows the stored 1 again.
    EXPECT_EQ(editor->Grid()->GetCellValue(2, 1), "1");

    editor->CommitCellText(2, 1, "={rear_x} + 0.2");
    EXPECT_EQ(changes, 1);
    // Index 3 * 2 + 1 = 7 holds the evaluated number, 3.0 + 0.2. The comparison allows for
    // rounding in the sum.
    EXPECT_DOUBLE_EQ(spline.points.points[7], 3.2);
    // The formula is typed and shown with the parameter's name but stored with its id, so the cell
    // text and the grid text differ for the same cell.
    EXPECT_EQ(spline.points.CellText(7), "{#" + std::to_string(rear) + "} + 0.2");
    EXPECT_EQ(editor->Grid()->GetCellValue(2, 1), "{rear_x} + 0.2 = 3.2");
    Shot(f.frame, "points_editor_formula");

    // The point menu: a formula typed in its box that fails is shown, one that
    // works is stored.
    Answers answers;
    answers.text = "1/0";
    RunPointMenuEntry(editor, project, spline.points, 0, 2, kPointFormula, [&] { ++changes; });
    // The list of boxes still holds the earlier one, so the second failure is entry 1. The formula
    // was meant for row 0, column 2, hence Z of Point 1.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].second, "Z of Point 1: division by zero");
    EXPECT_EQ(changes, 1);
}

TEST(PointsEditorWindow, ImportsAnAirfoilFileAndDropsTheFormulas) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarvolen_forms_airfoil";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "naca0012_lednicer.dat").string();
    {
        std::ofstream out(path);
        // Lednicer layout: a title, the number of points of each side, then the upper and the
        // lower side, both running from the nose to the tail.
        out << "NACA 0012 (Lednicer)\n3. 3.\n\n0 0\n0.5 0.06\n1 0\n\n0 0\n0.5 -0.06\n1 0\n";
    }
    ProjectData project;
    MeshItemSpline spline("spline_1");
    spline.points.points = {0, 0, 0, 1, 0, 0};
    // Cell texts run parallel to the coordinates, so the second entry gives Y of the first point a
    // formula. Imported numbers must not keep it, or the formula would belong to a point that is
    // gone.
    spline.points.cellTexts = {"", "{#0}"};
    int changes = 0;
    FormFrame f;
    OperationForm form(f.frame, project, [&] { ++changes; });
    PointsEditor* editor = form.AddPoints("Points", spline.points);
    f.Show(form.Finish());

    Answers answers;
    answers.file = wxString::FromUTF8(path);
    editor->Import();
    EXPECT_EQ(changes, 1);
    // The upper side is turned round to run from tail to nose, and the lower side follows without
    // repeating the nose: 3 + 3 - 1 = 5 points, each with z = 0.
    EXPECT_EQ(spline.points.points,
              (std::vector<double>{1, 0, 0, 0.5, 0.06, 0, 0, 0, 0, 0.5, -0.06, 0, 1, 0, 0}));
    EXPECT_TRUE(spline.points.cellTexts.empty());
    EXPECT_EQ(editor->CountText(), "5 points");
    EXPECT_EQ(editor->Grid()->GetCellValue(1, 1), "0.06");
    Shot(f.frame, "points_editor_airfoil");

    // A file that is no point file leaves the points and says why.
    const std::string bad = (dir / "bad.dat").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Import reads it.
    std::ofstream(bad) << "just a title\n1 2\n";
    answers.file = wxString::FromUTF8(bad);
    ShownBoxes boxes;
    editor->Import();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].first, "Import Points");
    EXPECT_EQ(boxes.boxes[0].second, "Cannot import 'bad.dat':\nThe file has fewer than two x,y[,z] rows");
    // Still the 5 points of the good file, 5 * 3 = 15 numbers, and no further change was reported.
    EXPECT_EQ(spline.points.points.size(), 15u);
    EXPECT_EQ(changes, 1);

    // An export that cannot be written says so; one that can reads back exactly.
    editor->ExportFile((dir / "no" / "such.csv").string());
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].first, "Export CSV");
    EXPECT_EQ(boxes.boxes[1].second, "Cannot write file.");
    // The sum is 0.30000000000000004 in binary floating point, which takes 17 significant digits
    // to write. An export with fewer digits would read back as 0.3 and fail the exact comparison.
    spline.points.points[4] = 0.1 + 0.2;
    editor->ExportFile((dir / "back.csv").string());
    // Copied before the import, because Import overwrites the very vector the export was made
    // from.
    const std::vector<double> written = spline.points.points;
    answers.file = wxString::FromUTF8((dir / "back.csv").string());
    editor->Import();
    EXPECT_EQ(spline.points.points, written);
    std::filesystem::remove_all(dir);
}

TEST(OperationFormWindow, SetRowsOfferOnlySetsMadeBeforeTheOperation) {
    ProjectData project;
    MeshData& mesh = project.Mesh();
    for (const char* name : {"tip", "root", "later"}) {
        NamedSet set;
        set.name = name;
        mesh.lineSets.Add(std::move(set));
    }
    // Sets get the ids 0, 1 and 2 in the order they are added, so a limit of 2 leaves tip and root
    // on offer.
    project.setIdLimits[SetKind::Line] = 2;  // "later" was made by the edited operation or after it
    MeshItemMergeLineElementSets merge("merge_1");
    // The merge already uses set 2, which lies beyond the limit. The list must still show it, or
    // the user couldn't uncheck it.
    merge.inputSets = {0, 2};
    MeshItemExtrudeLineElementSet extrude("extrude_2");
    int changes = 0;
    FormFrame f;
    OperationForm form(f.frame, project, [&] { ++changes; });
    form.AddSetChoice("Line Set", 7, mesh.lineSets, extrude.inputSet);
    form.AddSetList("Sets", 7, mesh.lineSets, merge.inputSets);
    form.AddCheck("Flip", extrude.startEdgeMade);
    f.Show(form.Finish());

    wxChoice* choice = nullptr;
    wxCheckListBox* list = nullptr;
    // Takes the first control of each type among the panel's direct children; the two set rows are
    // the ones that create them.
    for (wxWindow* child : form.Panel()->GetChildren()) {
        if (!list) list = dynamic_cast<wxCheckListBox*>(child);
        if (!choice && !dynamic_cast<wxCheckListBox*>(child)) choice = dynamic_cast<wxChoice*>(child);
    }
    ASSERT_TRUE(choice && list);
    EXPECT_EQ(choice->GetCount(), 2u);
    // The extrusion has no input set yet. The choice shows that as no selection instead of quietly
    // picking the first set.
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
    // The two sets below the limit plus the one already used; the label of the third tells the
    // user why it is unusual.
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->GetString(2), "later (made by this or a later operation)");
    EXPECT_TRUE(list->IsChecked(0));

    choice->SetSelection(1);
    Send(choice, wxEVT_CHOICE);
    EXPECT_EQ(extrude.inputSet, 1);
    list->Check(2, false);
    Send(list, wxEVT_CHECKLISTBOX);
    // Unchecking takes out set 2 and leaves the checked set 0 as it was. Together with the choice
    // above that makes two changes.
    EXPECT_EQ(merge.inputSets, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(changes, 2);
    Shot(f.frame, "operation_form_set_rows");
}

}  // namespace
