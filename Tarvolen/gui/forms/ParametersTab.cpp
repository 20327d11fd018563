/*
 * Shows the project's parameters as a tree of four categories above an editor area and applies the
 * edits made in either. The project's parameter map is the model: Refresh brings the tree in line
 * with it, a selection builds the matching editor, and a committed value, formula or link ends in
 * Changed, which updates the shown points and notifies the owner. shownId_ is the id the editor
 * area was last built for, and refreshing_ marks selection changes made by code. Editor handlers
 * keep an id and look it up again, since the parameter may be gone by then. Work that could
 * destroy the control or item whose event is running is deferred with CallAfter.
 */
#include "forms/ParametersTab.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "formulas/Formula.h"
#include "forms/ParameterEditing.h"
#include "forms/PointsEditor.h"
#include "shell/MessageBoxes.h"

namespace gui::forms {
namespace {

// Hangs on each tree item except the hidden root; the tree deletes it with the item. A category
// row has id -1, which is how the handlers tell it from a parameter.
struct ParamTreeItemData : wxTreeItemData {
    int id;
    int kind;
    ParamTreeItemData(int i, int k) : id(i), kind(k) {}
};

// Indexed by a parameter's kind, as is the table below, so the order must match the kind values 0
// to 3.
const char* kCategoryNames[4] = {"Integers", "Floats", "Formulas", "Coordinate Arrays"};
const char* kKindNames[4] = {"Integer", "Float", "Formula", "Coordinate Array"};

// The four "New" entries use kNewFirst + kind, that is 100 to 103; other ids must stay out of that
// range.
enum MenuIds { kNewFirst = 100, kRename = 110, kDelete = 111 };

}  // namespace

ParametersTree::ParametersTree(wxWindow* parent, ProjectData& project) : wxPanel(parent, wxID_ANY), project_(project) {
    auto* splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxSP_3D | wxSP_LIVE_UPDATE);
    // With a minimum above zero, dragging the sash to an edge cannot remove a pane.
    splitter->SetMinimumPaneSize(80);
    tree_ = new wxTreeCtrl(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE);
    area_ = new wxPanel(splitter, wxID_ANY);
    area_->SetSizer(new wxBoxSizer(wxVERTICAL));
    splitter->SplitHorizontally(tree_, area_, 200);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(splitter, 1, wxEXPAND);
    SetSizer(box);

    const wxTreeItemId root = tree_->AddRoot("Parameters");
    for (int kind = 0; kind < 4; ++kind) {
        // Category items are made once and never deleted. Refresh replaces only their children, so
        // the ids kept in categories_ stay valid.
        const wxTreeItemId item = tree_->AppendItem(root, kCategoryNames[kind], -1, -1, new ParamTreeItemData(-1, kind));
        tree_->SetItemBold(item);
        categories_[kind] = item;
    }
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &ParametersTree::OnSelectionChanged, this);
    tree_->Bind(wxEVT_TREE_ITEM_MENU, &ParametersTree::OnItemMenu, this);
    tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &ParametersTree::OnBeginEdit, this);
    tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, &ParametersTree::OnEndEdit, this);
    tree_->Bind(wxEVT_TREE_KEY_DOWN, &ParametersTree::OnKey, this);
    // A click on empty space does not deselect by itself, so it is caught here; Skip then lets the
    // tree handle the click as usual.
    tree_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        int flags = 0;
        const wxTreeItemId hit = tree_->HitTest(event.GetPosition(), flags);
        if (!hit.IsOk() || (flags & wxTREE_HITTEST_NOWHERE)) ClearSelection();
        event.Skip();
    });
    // This is the class's own Refresh, which fills the tree; it hides wxWindow::Refresh and does
    // not repaint.
    Refresh();
}

ParametersTree::~ParametersTree() = default;

// Compares ids and names per category first and rebuilds only on a difference, so a call without
// changes leaves the selection, the scroll position and an open editor alone. A rename made in the
// tree is such a case: by the next call both the item and the model carry the new name.
void ParametersTree::Refresh() {
    bool same = true;
    for (int kind = 0; kind < 4 && same; ++kind) {
        std::vector<std::pair<int, std::string>> wanted, shown;
        for (const auto& [id, p] : project_.parameters)
            if (p.kind == kind) wanted.emplace_back(id, p.name);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree_->GetFirstChild(categories_[kind], cookie); child.IsOk();
             child = tree_->GetNextChild(categories_[kind], cookie))
            shown.emplace_back(static_cast<ParamTreeItemData*>(tree_->GetItemData(child))->id,
                               tree_->GetItemText(child).utf8_string());
        same = wanted == shown;
    }
    if (same) return;
    // Read before the items go, and kept as a parameter id because the tree item ids do not
    // survive the rebuild.
    const int selected = SelectedId();
    // Deleting a selected item can make the tree send selection events; the flag stops them from
    // replacing the editor halfway through.
    refreshing_ = true;
    for (int kind = 0; kind < 4; ++kind) {
        tree_->DeleteChildren(categories_[kind]);
        for (const auto& [id, p] : project_.parameters)
            if (p.kind == kind)
                tree_->AppendItem(categories_[kind], wxString::FromUTF8(p.name), -1, -1, new ParamTreeItemData(id, kind));
        tree_->Expand(categories_[kind]);
    }
    refreshing_ = false;
    if (selected >= 0 && project_.parameters.count(selected)) {
        // Selects the new item for the same id. The editor is kept when it already shows that id,
        // so text being typed is not lost.
        SelectParameter(selected);
    } else if (shownId_ >= 0 && !project_.parameters.count(shownId_)) {
        // The shown parameter has been deleted, so its editor and its points in the view must go
        // as well.
        ClearEditor();
        shownId_ = -1;
        if (onShowPoints) onShowPoints({});
    }
}

// Gives -1 both for no selection and for a category row. No parameter is expected under -1, so
// callers can look the result up without a check of their own.
int ParametersTree::SelectedId() const {
    const wxTreeItemId item = tree_->GetSelection();
    if (!item.IsOk()) return -1;
    const auto* data = static_cast<ParamTreeItemData*>(tree_->GetItemData(item));
    return data ? data->id : -1;
}

// Does nothing when no item carries the id, so the tree must be refreshed before a new parameter
// can be selected.
void ParametersTree::SelectParameter(int id) {
    for (const auto& [kind, category] : categories_) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree_->GetFirstChild(category, cookie); child.IsOk();
             child = tree_->GetNextChild(category, cookie)) {
            if (static_cast<ParamTreeItemData*>(tree_->GetItemData(child))->id != id) continue;
            // The selection event is suppressed and the editor shown explicitly below, so it is
            // built at most once whether or not the platform sends the event.
            refreshing_ = true;
            tree_->SelectItem(child);
            refreshing_ = false;
            if (shownId_ != id) ShowParameterEditor(id);
            return;
        }
    }
}

// Unselecting is done under the flag because this method empties the editor and the points itself.
void ParametersTree::ClearSelection() {
    refreshing_ = true;
    tree_->UnselectAll();
    refreshing_ = false;
    ClearEditor();
    shownId_ = -1;
    if (onShowPoints) onShowPoints({});
}

void ParametersTree::ClearEditor() {
    if (editor_) editor_->Destroy();
    editor_ = nullptr;
    // Clear(false) drops only sizer items; the editor window was already destroyed above.
    area_->GetSizer()->Clear(false);
    area_->Layout();
}

void ParametersTree::OnSelectionChanged(wxTreeEvent&) {
    if (refreshing_) return;
    const int id = SelectedId();
    // Selecting the shown parameter again does not rebuild its editor, which would discard
    // uncommitted text.
    if (id != shownId_) ShowParameterEditor(id);
}

// Always rebuilds, even for the id already shown; callers that want to keep the editor compare
// with shownId_ first. An id without a parameter, such as -1 for a category row, leaves the area
// empty.
void ParametersTree::ShowParameterEditor(int id) {
    ClearEditor();
    shownId_ = id;
    const auto it = project_.parameters.find(id);
    if (it != project_.parameters.end()) {
        switch (it->second.kind) {
            case Parameter::Integer:
            case Parameter::Float: editor_ = CreateValueEditor(area_, id); break;
            case Parameter::Formula: editor_ = CreateFormulaEditor(area_, id); break;
            default: editor_ = CreateCoordinateArrayEditor(area_, id); break;
        }
        area_->GetSizer()->Add(editor_, 1, wxEXPAND);
        area_->Layout();
    }
    // Works from the tree's selection, not from id, so the item must be selected before this
    // method is called.
    ShowSelectedPoints();
}

// Passes on the points of the selected coordinate array, with links resolved. Any other selection,
// or a link that cannot be resolved, sends an empty list, so the points shown before are removed.
void ParametersTree::ShowSelectedPoints() {
    if (!onShowPoints) return;
    const int id = SelectedId();
    const auto it = project_.parameters.find(id);
    const std::vector<double>* points = nullptr;
    std::string error;
    if (it != project_.parameters.end() && it->second.kind == Parameter::CoordinateArray &&
        ResolveCoordinateArray(id, project_.ParameterAccess(), points, error))
        onShowPoints(*points);
    else
        onShowPoints({});
}

// For changes to a parameter's content. Adding and deleting go through onParameterListChanged
// instead.
void ParametersTree::Changed(int id) {
    ShowSelectedPoints();
    if (onParameterChanged) onParameterChanged(id);
}

wxWindow* ParametersTree::CreateValueEditor(wxWindow* parent, int id) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    // Used only while the controls are built; the handlers below must not capture this reference,
    // as the parameter can be erased before they run.
    const Parameter& p = project_.parameters.at(id);
    grid->Add(new wxStaticText(panel, wxID_ANY, p.kind == Parameter::Integer ? "Integer" : "Float"), 0,
              wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(ParameterValueText(p)), wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(field, 1, wxEXPAND);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(box);
    // Runs on Enter and again when the focus leaves; the second run finds the value unchanged and
    // notifies no one.
    const auto commit = [this, id, field] {
        const auto it = project_.parameters.find(id);
        // DeleteParameter erases the entry before the editor is destroyed, so a late focus loss
        // may find nothing here.
        if (it == project_.parameters.end()) return;
        switch (CommitParameterValue(it->second, field->GetValue().utf8_string())) {
            // The input was not accepted, so the text of the stored value replaces it.
            case ParameterCommit::Reverted: field->ChangeValue(wxString::FromUTF8(ParameterValueText(it->second))); break;
            case ParameterCommit::Unchanged: break;
            case ParameterCommit::Changed: Changed(id); break;
        }
    };
    field->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
    field->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& event) {
        commit();
        event.Skip();
    });
    return panel;
}

// Unlike the value editor, this one applies only on Enter or the button. Leaving the field must
// not apply a half-written formula, since picking a name from the list takes the focus away.
wxWindow* ParametersTree::CreateFormulaEditor(wxWindow* parent, int id) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(panel, wxID_ANY, "Formula (parameters as {name}):"), 0, wxBOTTOM, 4);
    const Parameter& p = project_.parameters.at(id);
    // The text is produced from the stored formula when the editor is built, so a renamed
    // parameter shows up in it only after a rebuild.
    auto* field = new wxTextCtrl(panel, wxID_ANY,
                                 wxString::FromUTF8(Params::FormulaToText(p.formula, project_.ParameterAccess())),
                                 wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator, "formula");
    left->Add(field, 0, wxEXPAND | wxBOTTOM, 4);
    auto* apply = new wxButton(panel, wxID_ANY, "Apply", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    apply->SetToolTip("Apply the formula (Enter)");
    left->Add(apply, 0, wxBOTTOM, 6);
    auto* value = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "value");
    left->Add(value, 0, wxEXPAND);
    left->Add(new wxStaticText(panel, wxID_ANY,
                               "Operators: + - * / ^ ( )\nFunctions: sqrt sin cos tan (degrees),\nmin max abs round "
                               "floor ceil; pi"),
              0, wxTOP, 10);
    columns->Add(left, 3, wxEXPAND | wxALL, 8);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(panel, wxID_ANY, "Parameters (double click):"), 0, wxBOTTOM, 4);
    wxArrayString names;
    for (const std::string& name : FormulaEditorNames(project_.parameters, id)) names.Add(wxString::FromUTF8(name));
    auto* list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 160), names);
    right->Add(list, 1, wxEXPAND);
    columns->Add(right, 2, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 8);
    panel->SetSizer(columns);

    // Shows the formula's current result, or its error in red. wxNullColour returns to the theme's
    // colour after an error, and the layout is redone because the new label may need a different
    // size.
    const auto showValue = [this, id, value, panel] {
        bool isError = false;
        const std::string line = FormulaValueLine(project_.parameters, id, isError);
        value->SetForegroundColour(isError ? *wxRED : wxNullColour);
        value->SetLabel(wxString::FromUTF8(line));
        panel->Layout();
    };
    showValue();
    const auto applyFormula = [this, id, field, value, panel, showValue] {
        std::string shown, message;
        switch (ApplyParameterFormula(project_.parameters, id, field->GetValue().utf8_string(), shown, message)) {
            case FormulaApply::Failed:
                // The typed text stays in the field for correction, and the value line carries the
                // message in place of a result.
                value->SetForegroundColour(*wxRED);
                value->SetLabel(wxString::FromUTF8(message));
                panel->Layout();
                return;
            case FormulaApply::Unchanged:
                // The field is rewritten even without a change, so it ends up with the text that
                // ApplyParameterFormula gives back rather than the typed spelling.
                field->ChangeValue(wxString::FromUTF8(shown));
                showValue();
                return;
            case FormulaApply::Changed:
                field->ChangeValue(wxString::FromUTF8(shown));
                showValue();
                Changed(id);
                return;
        }
    };
    apply->Bind(wxEVT_BUTTON, [applyFormula](wxCommandEvent&) { applyFormula(); });
    field->Bind(wxEVT_TEXT_ENTER, [applyFormula](wxCommandEvent&) { applyFormula(); });
    list->Bind(wxEVT_LISTBOX_DCLICK, [list, field](wxCommandEvent&) {
        const int i = list->GetSelection();
        if (i < 0) return;
        // Inserts at the caret and replaces selected text: with the caret after "2*", picking
        // width gives "2*{width}".
        field->WriteText("{" + list->GetString(static_cast<unsigned>(i)) + "}");
        field->SetFocus();
    });
    return panel;
}

// The "Linked to" row exists only while the array has a link, so switching the mode needs a new
// editor, while choosing another target does not.
wxWindow* ParametersTree::CreateCoordinateArrayEditor(wxWindow* parent, int id) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    const Parameter& p = project_.parameters.at(id);
    grid->Add(new wxStaticText(panel, wxID_ANY, "Defined by"), 0, wxALIGN_CENTER_VERTICAL);
    wxArrayString modes;
    modes.Add("Own points");
    modes.Add("Link to another coordinate array");
    auto* mode = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, modes, 0, wxDefaultValidator, "mode");
    mode->SetSelection(p.link >= 0 ? 1 : 0);
    grid->Add(mode, 1, wxEXPAND);
    wxChoice* linked = nullptr;
    // Parallel to the entries of the link choice: position i in the list stands for parameter
    // linkIds[i].
    std::vector<int> linkIds;
    if (p.link >= 0) {
        grid->Add(new wxStaticText(panel, wxID_ANY, "Linked to"), 0, wxALIGN_CENTER_VERTICAL);
        linkIds = LinkableArrays(project_.parameters, id);
        wxArrayString names;
        for (int other : linkIds) names.Add(wxString::FromUTF8(project_.parameters.at(other).name));
        linked = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, names, 0, wxDefaultValidator, "link");
        // A link target missing from the list leaves the choice without a selection.
        for (std::size_t i = 0; i < linkIds.size(); ++i)
            if (linkIds[i] == p.link) linked->SetSelection(static_cast<int>(i));
        grid->Add(linked, 1, wxEXPAND);
    }
    box->Add(grid, 0, wxEXPAND | wxALL, 8);
    ProjectData* project = &project_;
    // The editor gets functions instead of a vector, as the points it shows can change owner with
    // the link or vanish with the parameter; a null result stands for no points.
    auto* points = new PointsEditor(
        panel,
        [project, id]() -> std::vector<double>* {
            const auto it = project->parameters.find(id);
            if (it == project->parameters.end()) return nullptr;
            // Own points are handed out directly, so edits go straight into the model.
            if (it->second.link < 0) return &it->second.points;
            const std::vector<double>* resolved = nullptr;
            std::string error;
            if (!ResolveCoordinateArray(id, project->ParameterAccess(), resolved, error)) return nullptr;
            // The cast only fits the callback's type. These points belong to another array, so a
            // linked editor has to be set read-only, as is done below.
            return const_cast<std::vector<double>*>(resolved);
        },
        [project, id] {
            const auto it = project->parameters.find(id);
            return it == project->parameters.end() ? std::string("points") : it->second.name;
        },
        [this, id] { Changed(id); }, 300);
    points->SetReadOnly(p.link >= 0);
    box->Add(points, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    panel->SetSizer(box);

    mode->Bind(wxEVT_CHOICE, [this, id, mode](wxCommandEvent&) {
        const auto it = project_.parameters.find(id);
        if (it == project_.parameters.end()) return;
        const bool wantLink = mode->GetSelection() == 1;
        // Choosing the mode already in force would otherwise rebuild the editor and report a
        // change.
        if (wantLink == (it->second.link >= 0)) return;
        if (!SetCoordinateArrayLinked(project_.parameters, id, wantLink)) {
            // The model still has no link, so the choice must go back to "Own points" to agree
            // with it.
            mode->SetSelection(0);
            ShowMessage("There is no other coordinate array to link to.", "Coordinate Array", wxOK | wxICON_INFORMATION,
                        this);
            return;
        }
        // Rebuilding destroys the panel that holds this choice, whose event is still running, so
        // it waits. By then another parameter may be shown, hence the test of shownId_.
        CallAfter([this, id] {
            if (shownId_ == id) ShowParameterEditor(id);
        });
        Changed(id);
    });
    if (linked)
        linked->Bind(wxEVT_CHOICE, [this, id, linked, linkIds, points](wxCommandEvent&) {
            const int i = linked->GetSelection();
            const auto it = project_.parameters.find(id);
            if (i < 0 || it == project_.parameters.end()) return;
            const int target = linkIds[static_cast<std::size_t>(i)];
            if (target == it->second.link) return;
            it->second.link = target;
            // The accessor follows the new link by itself, but the editor must be told to read it
            // again.
            points->Reload();
            Changed(id);
        });
    return panel;
}

// Returns the new id, or -1 after showing why the project refused it. The tree is refreshed before
// the selection because SelectParameter can find only existing items, and listeners are told last,
// when tree and editor already match the model.
int ParametersTree::NewParameter(int kind) {
    Parameter p;
    p.kind = kind;
    p.name = NewParameterName(project_.parameters, kind);
    std::string error;
    const int id = project_.AddParameter(std::move(p), &error);
    if (id < 0) {
        ShowMessage(wxString::FromUTF8(error), "New Parameter", wxOK | wxICON_ERROR, this);
        return -1;
    }
    Refresh();
    SelectParameter(id);
    if (onParameterListChanged) onParameterListChanged();
    return id;
}

// Refuses while the parameter is in use and names the users. They come from the other parameters
// and, when the parameterUsers callback is set, from the list it supplies; without the callback
// only the parameter map is consulted.
void ParametersTree::DeleteParameter(int id) {
    const auto it = project_.parameters.find(id);
    if (it == project_.parameters.end()) return;
    const std::vector<std::string> users =
        ParameterUsers(project_.parameters, id, parameterUsers ? parameterUsers(id) : std::vector<std::string>{});
    const std::string name = it->second.name;
    if (!users.empty()) {
        ShowMessage(wxString::FromUTF8(ParameterInUseText(name, users)), "Delete Parameter", wxOK | wxICON_INFORMATION,
                    this);
        return;
    }
    if (ShowMessage(wxString::Format("Delete parameter '%s'?", wxString::FromUTF8(name)), "Delete Parameter",
                    wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    // Erased by id, not by the iterator: the question box runs its own event loop, during which
    // the map could have changed.
    project_.parameters.erase(id);
    // Also empties the editor and the point display if the deleted parameter was the one shown.
    Refresh();
    if (onParameterListChanged) onParameterListChanged();
}

// Changes only the model. The tree item takes its text from the label edit that called this, and a
// false result makes OnEndEdit veto that edit. An empty message means a refusal without a message
// box.
bool ParametersTree::RenameParameter(int id, const std::string& name) {
    std::string message;
    if (!CheckParameterRename(project_.parameters, id, name, message)) {
        if (!message.empty())
            CallAfter([this, message] {
                ShowMessage(wxString::FromUTF8(message), "Rename Parameter", wxOK | wxICON_INFORMATION, this);
            });
        return false;
    }
    project_.parameters.at(id).name = name;
    // The editor may show the name, so it is built again, but only if it still belongs to this
    // parameter.
    CallAfter([this, id] {
        if (shownId_ == id) ShowParameterEditor(id);
    });
    return true;
}

void ParametersTree::OnItemMenu(wxTreeEvent& event) {
    if (!event.GetItem().IsOk()) return;
    // Selecting first makes the editor show the same parameter that the menu acts on.
    tree_->SelectItem(event.GetItem());
    const auto* data = static_cast<ParamTreeItemData*>(tree_->GetItemData(event.GetItem()));
    const int id = data ? data->id : -1;
    wxMenu menu;
    for (int kind = 0; kind < 4; ++kind) menu.Append(kNewFirst + kind, wxString("New ") + kKindNames[kind]);
    if (id >= 0) {
        menu.AppendSeparator();
        // The part after the tab only displays the key; OnKey handles it, as this menu exists only
        // while it is open.
        menu.Append(kRename, "Rename\tF2");
        menu.Append(kDelete, "Delete\tDel");
    }
    const int chosen = tree_->GetPopupMenuSelectionFromUser(menu);
    if (chosen >= kNewFirst && chosen < kNewFirst + 4) {
        // For example, 102 gives kind 2, a formula.
        const int kind = chosen - kNewFirst;
        // Creating or deleting rebuilds the tree's items, so both wait until the tree has finished
        // with this event.
        CallAfter([this, kind] { NewParameter(kind); });
    } else if (chosen == kRename) {
        tree_->EditLabel(event.GetItem());
    } else if (chosen == kDelete) {
        CallAfter([this, id] { DeleteParameter(id); });
    }
}

void ParametersTree::OnBeginEdit(wxTreeEvent& event) {
    const auto* data = static_cast<ParamTreeItemData*>(tree_->GetItemData(event.GetItem()));
    // Category names are fixed; only parameters can be renamed.
    if (!data || data->id < 0) event.Veto();
}

void ParametersTree::OnEndEdit(wxTreeEvent& event) {
    if (event.IsEditCancelled()) return;
    const auto* data = static_cast<ParamTreeItemData*>(tree_->GetItemData(event.GetItem()));
    // Without the veto the item would keep the refused name while the model keeps the old one.
    if (!data || !RenameParameter(data->id, event.GetLabel().utf8_string())) event.Veto();
}

// F2 and the delete keys act only on a parameter; on a category row, or with nothing selected,
// they pass through to the tree.
void ParametersTree::OnKey(wxTreeEvent& event) {
    const int id = SelectedId();
    if (id >= 0 && event.GetKeyCode() == WXK_F2) {
        tree_->EditLabel(tree_->GetSelection());
        return;
    }
    if (id >= 0 && (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE)) {
        CallAfter([this, id] { DeleteParameter(id); });
        return;
    }
    // Keeps the tree's own keys working, such as the arrows.
    event.Skip();
}

}  // namespace gui::forms
