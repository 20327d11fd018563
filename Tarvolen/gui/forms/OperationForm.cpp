/*
 * Builds property panels row by row: the Add methods put labels and controls bound to the caller's
 * fields into a two-column grid, and Finish stacks the collected grids and wide sizers into the
 * finished panel. The controls work on the fields in place, so the fields must stay where they are
 * as long as the panel lives. An edit goes into the field first and the shared change function
 * runs afterwards. Point lists take a longer way: RunPointMenuEntry alters the parameter id or the
 * cell formulas, and RefreshPointsField then computes the plain coordinates that the editor shows.
 */
#include "forms/OperationForm.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <set>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "formulas/Formula.h"
#include "forms/FormPrompts.h"
#include "forms/ParamTextField.h"
#include "forms/PointsEditor.h"
#include "forms/SetPickers.h"
#include "items/MeshOperations.h"
#include "shell/MessageBoxes.h"
#include "trees/TreePanelBase.h"
#include "views/PickSession.h"

namespace gui::forms {
namespace {

wxStaticText* Text(wxWindow* parent, const wxString& label) {
    return new wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
}

// Nothing is selected at first. The callers select the entry that matches their field, so a value
// without an entry shows as a blank choice.
wxChoice* MakeChoice(wxWindow* parent, const wxArrayString& entries) {
    auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries, 0, wxDefaultValidator, "choice");
    LetChoiceNarrow(choice);
    return choice;
}

// Row and column count from zero and the column must be 0 to 2: row 1, column 2 gives "Z of Point
// 2".
wxString CellName(int row, int column) {
    return wxString::Format("%c of Point %d", "XYZ"[column], row + 1);
}

}  // namespace

namespace {

// A window deletes its client object when it is destroyed, so this keeps shared ownership of the
// mesh for exactly as long as the window holds it.
class MeshDocumentHold : public wxClientData {
public:
    explicit MeshDocumentHold(std::shared_ptr<const MeshData> document) : document_(std::move(document)) {}

private:
    std::shared_ptr<const MeshData> document_;
};

}  // namespace

// Needed because controls in the window refer to data inside the mesh, which must not go away
// under them. A second call on the same window replaces the earlier hold, and a null window is
// ignored.
void HoldMeshDocument(wxWindow* window, const ProjectData& project) {
    if (window) window->SetClientObject(new MeshDocumentHold(project.ViewMesh()));
}

OperationForm::OperationForm(wxWindow* parent, ProjectData& project, std::function<void()> onChange)
    : panel_(new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel")),
      grid_(NewGrid()),
      project_(&project),
      onChange_(std::move(onChange)) {
    // Taken before the first row is added, so the mesh is held before a control can refer to its
    // sets.
    HoldMeshDocument(panel_, project);
}

// Finds the kind of the map by its address, not its contents. Only the maps of the project's
// current mesh get their id limit; a copy or another map gets INT_MAX.
int OperationForm::LimitOf(const NamedSetMap& sets) const {
    for (int kind = 0; kind < SetKind::Count; ++kind)
        if (project_->Mesh().SetMap(kind) == &sets) return project_->setIdLimits[static_cast<std::size_t>(kind)];
    return INT_MAX;
}

// The label is also remembered in labels_, from which Finish works out the common width of the
// label column.
void OperationForm::AddLabel(const wxString& label) {
    labels_.push_back(Text(panel_, label));
    grid_->Add(labels_.back(), 0, wxALIGN_CENTER_VERTICAL);
}

// For values taller than one line: the label stays at the top, 4 pixels down, instead of being
// centred beside the whole control.
void OperationForm::AddTopLabel(const wxString& label) {
    labels_.push_back(Text(panel_, label));
    grid_->Add(labels_.back(), 0, wxALIGN_TOP | wxTOP, 4);
}

// Only the value column grows, so extra width goes to the controls and the labels keep theirs.
wxFlexGridSizer* OperationForm::NewGrid() {
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1, 0);
    return grid;
}

// Closes the current grid and puts the sizer after it; later rows go into a new grid below. The
// order in parts_ is the order on the panel. Two calls in a row leave an empty grid between the
// sizers, which Finish drops.
void OperationForm::AddWide(wxSizer* sizer) {
    parts_.push_back(grid_);
    parts_.push_back(sizer);
    grid_ = NewGrid();
}

void OperationForm::AddDouble(const wxString& label, ParamDouble& field) {
    AddLabel(label);
    grid_->Add(CreateParamTextField(panel_, *project_, field, onChange_), 1, wxEXPAND);
}

void OperationForm::AddInt(const wxString& label, ParamInt& field) {
    AddLabel(label);
    grid_->Add(CreateParamTextField(panel_, *project_, field, onChange_), 1, wxEXPAND);
}

void OperationForm::AddVector(const wxString& label, ParamDouble& x, ParamDouble& y, ParamDouble& z) {
    // The sizer item is kept, not only the label, because arrange changes its alignment whenever
    // the components switch between one row and three.
    wxSizerItem* labelItem = grid_->Add(Text(panel_, label), 0, wxALIGN_CENTER_VERTICAL);
    labels_.push_back(labelItem->GetWindow());
    auto* box = new wxBoxSizer(wxHORIZONTAL);
    std::array<ParamDouble*, 3> fields = {&x, &y, &z};
    const char* names[3] = {"X:", "Y:", "Z:"};
    // A component bound to a parameter shows the parameter's name and value,
    // which three components side by side leave no room for: then each
    // component takes a row of its own, the whole width of the column.
    wxWindow* panel = panel_;
    // One component with a parameterId of 0 or more is enough to stack all three. On a relayout it
    // returns early if the direction already fits, so ordinary edits cost no new layout. The first
    // call must not return early, because the gaps are not set yet even if the direction is right.
    auto arrange = [box, labelItem, fields, panel](bool relayout) {
        const bool bound =
            std::any_of(fields.begin(), fields.end(), [](const ParamDouble* f) { return f->parameterId >= 0; });
        const int orientation = bound ? wxVERTICAL : wxHORIZONTAL;
        if (relayout && box->GetOrientation() == orientation) return;
        box->SetOrientation(orientation);
        labelItem->SetFlag(bound ? wxALIGN_TOP | wxTOP : wxALIGN_CENTER_VERTICAL);
        labelItem->SetBorder(bound ? 4 : 0);
        const wxSizerItemList& items = box->GetChildren();
        int i = 0;
        // The gap belongs to the components before the last: side by side, X and Y get 8 pixels on
        // the right; stacked, they get 4 below; Z gets none.
        for (wxSizerItem* item : items) {
            const bool last = ++i == 3;
            item->SetFlag(wxEXPAND | (last ? 0 : bound ? wxBOTTOM : wxRIGHT));
            item->SetBorder(last ? 0 : bound ? 4 : 8);
        }
        if (relayout) RelayoutInScrolledArea(panel);
    };
    // The handler takes a copy instead of reading the member, so it does not depend on this form
    // object after the panel is built. The other rows do the same.
    const std::function<void()> onChange = onChange_;
    const std::function<void()> changed = [arrange, onChange] {
        arrange(true);  // before the change function, which may build the panel anew
        if (onChange) onChange();
    };
    std::array<wxStaticText*, 3> axes{};
    int axisWidth = 0;
    // A first pass only measures, since each axis label needs the width of the widest one before
    // the rows are put together.
    for (int i = 0; i < 3; ++i) {
        axes[static_cast<std::size_t>(i)] = Text(panel_, names[i]);
        axisWidth = std::max(axisWidth, axes[static_cast<std::size_t>(i)]->GetBestSize().x);
    }
    for (int i = 0; i < 3; ++i) {
        auto* component = new wxBoxSizer(wxHORIZONTAL);
        wxStaticText* axis = axes[static_cast<std::size_t>(i)];
        axis->SetMinSize(wxSize(axisWidth, -1));  // the fields line up when one is below the other
        component->Add(axis, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
        component->Add(CreateParamTextField(panel_, *project_, *fields[static_cast<std::size_t>(i)], changed), 1,
                       wxALIGN_CENTER_VERTICAL);
        box->Add(component, 1);
    }
    // Has to come after the loop, because it sets flags and borders on the children that the box
    // has by then.
    arrange(false);
    grid_->Add(box, 1, wxEXPAND);
}

void OperationForm::AddSetChoice(const wxString& label, int pickTarget, const NamedSetMap& sets, std::int32_t& chosen,
                                 std::function<bool(const NamedSet&)> filter, const wxString& noSetText) {
    AddLabel(label);
    auto picker = std::make_shared<SetChoicePicker>(panel_, static_cast<PickTarget>(pickTarget), sets, chosen, onChange_,
                                                    std::move(filter), noSetText.utf8_string(), std::string(),
                                                    LimitOf(sets));
    grid_->Add(picker->CreateControls(), 1, wxEXPAND);
}

void OperationForm::AddSetSequence(const wxString& label, int pickTarget, const NamedSetMap& sets,
                                   std::vector<std::int32_t>& ids) {
    // The rows (number, set choice, Pick, Remove) take the whole width under
    // their label: in the value column the choice would be too narrow to read.
    auto picker = std::make_shared<SetSequencePicker>(panel_, pickTarget, sets, &ids, onChange_, LimitOf(sets));
    AddWideRow(label, picker->CreateControls());
}

// Unlike the sequence, the list stays in the value column, with its label at the top. The ids are
// edited in place.
void OperationForm::AddSetList(const wxString& label, int pickTarget, const NamedSetMap& sets,
                               std::vector<std::int32_t>& ids) {
    AddTopLabel(label);
    auto picker = std::make_shared<SetListPicker>(panel_, pickTarget, sets, &ids, onChange_, LimitOf(sets));
    grid_->Add(picker->CreateControls(), 1, wxEXPAND);
}

// The empty cell fills the value column beside the label. AddWide then ends the grid, so the sizer
// starts directly below the label and spans both columns.
void OperationForm::AddWideRow(const wxString& label, wxSizer* sizer) {
    AddLabel(label);
    grid_->Add(0, 0);
    AddWide(sizer);
}

void OperationForm::AddRow(const wxString& label, wxSizer* sizer) {
    AddTopLabel(label);
    grid_->Add(sizer, 1, wxEXPAND);
}

// The field is in one of two states: with a parameterId of 0 or more, a coordinate array parameter
// supplies the points and the editor is read-only; otherwise the points are its own and single
// cells may carry formulas. The returned editor is a child of the panel, which destroys it.
PointsEditor* OperationForm::AddPoints(const wxString& label, ParamPoints& field) {
    AddTopLabel(label);
    auto* box = new wxBoxSizer(wxVERTICAL);
    wxStaticText* status = Text(panel_, wxEmptyString);
    box->Add(status, 0, wxBOTTOM, 2);
    ParamPoints* f = &field;
    ProjectData* project = project_;
    auto* editor = new PointsEditor(
        panel_, [f] { return &f->points; }, [] { return std::string("points"); }, onChange_, 200);
    box->Add(editor, 1, wxEXPAND);
    // No cell texts are handed out while an array parameter supplies the points. Typed text must
    // both parse and evaluate to be accepted, so a stored formula comes with a value. The
    // parameter lookup is fetched on each call and not kept, so it reflects the project at that
    // moment.
    editor->SetFormulaSupport(
        [f]() -> std::vector<std::string>* { return f->parameterId < 0 ? &f->cellTexts : nullptr; },
        [project](const std::string& stored) { return Params::FormulaToText(stored, project->ParameterAccess()); },
        [project](const std::string& typed, std::string& stored, double& value, std::string& error) {
            const ParameterLookup lookup = project->ParameterAccess();
            if (!Params::FormulaFromText(typed, lookup, -1, stored, error)) return false;
            std::set<int> evaluating;
            return EvaluateFormulaText(stored, lookup, evaluating, value, error);
        });
    const std::function<void()> onChange = onChange_;
    // The order matters: RefreshPointsField rewrites the coordinates and must run before the
    // editor reloads them.
    const auto refresh = [project, f, editor, status] {
        status->SetLabel(RefreshPointsField(*project, *f));
        editor->Reload();
        editor->SetReadOnly(f->parameterId >= 0);
    };
    // Refreshes first, because the change function may build the panel anew, and the editor and
    // the status text would go with the old one.
    const auto afterChange = [refresh, onChange] {
        refresh();
        if (onChange) onChange();
    };
    // A row or column of -1 means that no cell was hit; the menu then offers only the coordinate
    // array entries.
    const auto openMenu = [editor, project, f, afterChange](int row, int column) {
        wxMenu menu;
        const bool own = f->parameterId < 0;
        // Coordinates lie flat, three to a point: row 2, column 1 is index 7. Negative values are
        // raised to 0 only to make the cast harmless; the condition below still rejects them.
        const std::size_t g = 3 * static_cast<std::size_t>(std::max(row, 0)) + static_cast<std::size_t>(std::max(column, 0));
        if (own && row >= 0 && column >= 0 && column < 3 && g < f->points.size()) {
            const wxString name = CellName(row, column);
            const std::string& text = f->CellText(g);
            // Not negative only if the text is a single parameter reference. A cell with {#4} thus
            // offers to change or unassign the parameter, while a longer formula offers to assign
            // one or to remove the formula. An empty cell shows the last entry disabled.
            const int p = SingleParameterReference(text);
            menu.Append(kPointAssignParameter,
                        (p < 0 ? "Assign Parameter to " : "Change Parameter of ") + name + "...");
            menu.Append(kPointFormula, (text.empty() ? "Formula for " : "Edit Formula of ") + name + "...");
            menu.Append(kPointRemoveFormula,
                        (p < 0 && !text.empty() ? "Remove Formula of " : "Unassign Parameter of ") + name);
            menu.Enable(kPointRemoveFormula, !text.empty());
            menu.AppendSeparator();
        }
        menu.Append(kPointAssignArray, own ? "Assign Coordinate Array..." : "Change Coordinate Array...");
        menu.Append(kPointUnassignArray, "Unassign Coordinate Array");
        menu.Enable(kPointUnassignArray, !own);
        const int chosen = editor->GetPopupMenuSelectionFromUser(menu);
        if (chosen != wxID_NONE)
            RunPointMenuEntry(editor, *project, *f, row, column, static_cast<PointMenuEntry>(chosen), afterChange);
    };
    editor->onContextMenu = openMenu;
    // The status text opens the same menu without a cell, so an array can be assigned even when
    // the list has no rows to click.
    status->Bind(wxEVT_CONTEXT_MENU, [openMenu](wxContextMenuEvent&) { openMenu(-1, -1); });
    // The first fill sets the status and the read-only state without calling the change function,
    // although it may already update coordinates from their formulas.
    refresh();
    grid_->Add(box, 1, wxEXPAND);
    return editor;
}

// The field holds the index into kDistributionNames itself. An index out of range leaves the
// choice blank and stays in the field until the user picks an entry.
void OperationForm::AddDistribution(const wxString& label, std::int32_t& field) {
    AddLabel(label);
    wxArrayString entries;
    for (const char* name : kDistributionNames) entries.Add(name);
    wxChoice* choice = MakeChoice(panel_, entries);
    if (field >= 0 && field < static_cast<int>(kDistributionNames.size())) choice->SetSelection(field);
    std::int32_t* f = &field;
    const std::function<void()> onChange = onChange_;
    choice->Bind(wxEVT_CHOICE, [choice, f, onChange](wxCommandEvent&) {
        const int i = choice->GetSelection();
        if (i >= 0 && i < static_cast<int>(kDistributionNames.size())) *f = i;
        if (onChange) onChange();
    });
    grid_->Add(choice, 1, wxEXPAND);
}

// Here the field holds the value of the curve kind and not its position in the list, so it is
// translated both when selecting and when storing.
void OperationForm::AddSplineType(const wxString& label, std::int32_t& field) {
    AddLabel(label);
    wxArrayString entries;
    for (const ValueChoice& c : kCurveKinds) entries.Add(c.label);
    wxChoice* choice = MakeChoice(panel_, entries);
    for (std::size_t i = 0; i < kCurveKinds.size(); ++i)
        if (kCurveKinds[i].value == field) choice->SetSelection(static_cast<int>(i));
    choice->SetToolTip(
        "Catmull-Rom: through every point, no overshoot between them\n"
        "Cubic: through every point, smoother, may overshoot between unevenly spaced points\n"
        "B-spline: through the first and the last point, the others pull the curve towards them (smoothest)");
    std::int32_t* f = &field;
    const std::function<void()> onChange = onChange_;
    choice->Bind(wxEVT_CHOICE, [choice, f, onChange](wxCommandEvent&) {
        const int i = choice->GetSelection();
        if (i >= 0 && i < static_cast<int>(kCurveKinds.size())) *f = kCurveKinds[static_cast<std::size_t>(i)].value;
        if (onChange) onChange();
    });
    grid_->Add(choice, 1, wxEXPAND);
}

void OperationForm::AddCheck(const wxString& label, bool& field) {
    // Fills the label column, so the check box, which carries its own label, lines up with the
    // values.
    grid_->Add(0, 0);
    auto* box = new wxCheckBox(panel_, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "check");
    box->SetValue(field);
    bool* f = &field;
    const std::function<void()> onChange = onChange_;
    box->Bind(wxEVT_CHECKBOX, [box, f, onChange](wxCommandEvent&) {
        *f = box->GetValue();
        if (onChange) onChange();
    });
    grid_->Add(box, 1, wxEXPAND);
}

// The two lists run in parallel: with values 2 and 5, a field of 5 selects the second entry. An
// entry without a value can be picked but changes nothing. The handler keeps its own copy of the
// values, so the caller may pass a temporary list.
void OperationForm::AddChoice(const wxString& label, const wxArrayString& entries, const std::vector<int>& values,
                              std::int32_t& field) {
    AddLabel(label);
    wxChoice* choice = MakeChoice(panel_, entries);
    for (std::size_t i = 0; i < values.size() && i < entries.size(); ++i)
        if (values[i] == field) choice->SetSelection(static_cast<int>(i));
    std::int32_t* f = &field;
    const std::function<void()> onChange = onChange_;
    choice->Bind(wxEVT_CHOICE, [choice, f, values, onChange](wxCommandEvent&) {
        const int i = choice->GetSelection();
        if (i < 0 || i >= static_cast<int>(values.size())) return;
        // Picking the stored entry again is no change and does not run the change function; the
        // distribution and spline choices run it in any case.
        if (values[static_cast<std::size_t>(i)] == *f) return;
        *f = values[static_cast<std::size_t>(i)];
        if (onChange) onChange();
    });
    grid_->Add(choice, 1, wxEXPAND);
}

// To be called once, after the last row: it closes the open grid, gives the sizers to the panel
// and deletes the empty ones, whose pointers stay in parts_.
wxPanel* OperationForm::Finish() {
    // Rows that span the width split the grid in parts; their label columns
    // are made as wide as the widest label, so the values line up.
    parts_.push_back(grid_);
    int labelWidth = 0;
    for (wxWindow* label : labels_) labelWidth = std::max(labelWidth, label->GetBestSize().x);
    for (wxWindow* label : labels_) label->SetMinSize(wxSize(labelWidth, -1));
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->AddSpacer(8);
    for (wxSizer* part : parts_)
        if (!part->IsEmpty()) box->Add(part, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    // Empty parts were not added to the box, so no sizer owns them and they have to be deleted
    // here.
    for (wxSizer* part : parts_)
        if (part->IsEmpty()) delete part;
    panel_->SetSizer(box);
    panel_->Layout();
    panel_->Fit();
    return panel_;
}

// Brings field.points up to date with the parameters and returns the status line for the editor.
// Errors are reported in that text only, and the coordinates then keep their last values.
wxString RefreshPointsField(ProjectData& project, ParamPoints& field) {
    const ParameterLookup lookup = project.ParameterAccess();
    if (field.parameterId < 0) {
        // The texts may be fewer than the points, so the loop ends with the shorter list. An empty
        // text marks a plain number, which is left alone. If parameter 4 is 1.5, a cell with {#4}
        // + 0.2 becomes 1.7; a formula that fails or gives no finite number leaves the old
        // coordinate.
        for (std::size_t i = 0; i < field.points.size() && i < field.cellTexts.size(); ++i) {
            if (field.cellTexts[i].empty()) continue;
            std::set<int> evaluating;
            double value = 0.0;
            std::string error;
            if (EvaluateFormulaText(field.cellTexts[i], lookup, evaluating, value, error) && std::isfinite(value))
                field.points[i] = value;
        }
        return "Own points (a cell takes a number or =formula, e.g. ={rear_x} + 0.2; right click for parameters)";
    }
    const Parameter* parameter = lookup.parameterById(field.parameterId);
    // A parameter that no longer exists is shown by its id, such as "#7".
    const wxString name = parameter ? wxString::FromUTF8(parameter->name) : wxString::Format("#%d", field.parameterId);
    const std::vector<double>* points = nullptr;
    std::string error;
    if (!ResolveCoordinateArray(field.parameterId, lookup, points, error))
        return name + " = error: " + wxString::FromUTF8(error);
    // The array is copied into the field, so its coordinates are still there as own points after
    // the array is unassigned.
    field.points = *points;
    return name + " (right click to change or unassign)";
}

// Carries out one menu entry. Each path that changes the field calls afterChange once; a cancelled
// prompt, an unchanged choice or a cell that does not qualify returns without it.
void RunPointMenuEntry(wxWindow* parent, ProjectData& project, ParamPoints& field, int row, int column,
                       PointMenuEntry entry, const std::function<void()>& afterChange) {
    // The array entries come before the cell checks, because they apply to the whole field and may
    // arrive with row and column -1.
    if (entry == kPointAssignArray) {
        const int id = ChooseParameter(parent, project, ParamFieldRef::Points, field.parameterId);
        if (id < 0 || id == field.parameterId) return;
        field.parameterId = id;
        afterChange();
        return;
    }
    if (entry == kPointUnassignArray) {
        if (field.parameterId < 0) return;
        // The cell texts are not cleared by assigning or unassigning an array, so formulas from
        // before take over their cells again at the next refresh.
        field.parameterId = -1;
        afterChange();
        return;
    }
    const std::size_t g = 3 * static_cast<std::size_t>(std::max(row, 0)) + static_cast<std::size_t>(std::max(column, 0));
    if (field.parameterId >= 0 || row < 0 || column < 0 || column > 2 || g >= field.points.size()) return;
    const std::string text = field.CellText(g);
    // The texts are extended to one per coordinate before writing, as the list may be shorter or
    // empty. The index was checked against the points above, so it is then in range.
    const auto setText = [&](std::string stored) {
        if (field.cellTexts.size() < field.points.size()) field.cellTexts.resize(field.points.size());
        field.cellTexts[g] = std::move(stored);
    };
    const wxString name = CellName(row, column);
    switch (entry) {
        case kPointAssignParameter: {
            const int p = SingleParameterReference(text);
            const int id = ChooseParameter(parent, project, ParamFieldRef::Double, p);
            if (id < 0 || id == p) return;
            // The reference is stored by id, not by name: parameter 12 becomes {#12}.
            setText("{#" + std::to_string(id) + "}");
            break;
        }
        // Only the text is emptied. The coordinate keeps its last computed value and becomes a
        // plain number.
        case kPointRemoveFormula:
            if (text.empty()) return;
            setText(std::string());
            break;
        case kPointFormula: {
            const ParameterLookup lookup = project.ParameterAccess();
            // The prompt shows parameter names, while the stored text is converted back from what
            // was typed.
            wxString typed = text.empty() ? wxString() : wxString::FromUTF8(Params::FormulaToText(text, lookup));
            if (!Prompts().enterText(parent, "Formula",
                                     "Formula for " + name +
                                         " (parameters in braces, e.g. {cabin_width} / 2 - 0.05):",
                                     typed))
                return;
            // Confirming an empty text removes the formula, unlike cancelling, which leaves it as
            // it was.
            if (typed.empty()) {
                setText(std::string());
                break;
            }
            std::string stored, error;
            double value = 0.0;
            std::set<int> evaluating;
            // The formula is tried before it is stored, so a failure leaves the cell untouched.
            // The value serves only as a test here; the coordinate itself is computed at the next
            // refresh.
            if (!Params::FormulaFromText(typed.utf8_string(), lookup, -1, stored, error) ||
                !EvaluateFormulaText(stored, lookup, evaluating, value, error)) {
                ShowMessage(name + ": " + wxString::FromUTF8(error), "Formula", wxOK | wxICON_ERROR, parent);
                return;
            }
            setText(stored);
            break;
        }
        default:
            return;
    }
    afterChange();
}

}  // namespace gui::forms
