/*
 * Builds the controls of the linear static, natural frequency and linear buckling tasks, choosing
 * the set by the task's dynamic type. Edits go from a control's handler into the task at once,
 * either directly or through the load case functions. The linear static part is the involved one:
 * a shared editor object keeps a list of name fields and three tick grids in step with the load
 * cases stored in the task. Adding or removing a case rebuilds all of them, while a rename only
 * changes the column headers in place. The buckling part has one flat tick list per kind of load
 * instead of cases.
 */
#include "tasks/StructuralTaskPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

#include "document/ProjectData.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/LoadCaseLogic.h"
#include "tasks/NaturalFrequenciesTask.h"
#include "tasks/TaskPanelRows.h"
#include "trees/TreePanelBase.h"

namespace TaskPanels {

namespace {

// Task strings are UTF-8, so they are converted explicitly; a plain conversion from std::string
// would go by the current locale. Bytes that are not valid UTF-8 give an empty text.
wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

wxStaticBoxSizer* AddBox(wxWindow* parent, wxBoxSizer* sizer, const char* title, int stretch = 0) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    sizer->Add(box, stretch, wxEXPAND | wxALL, 4);
    return box;
}

// box is an output: it is set here so that the caller can parent its fields to the static box and
// add further controls below the grid.
wxFlexGridSizer* AddParameters(wxWindow* parent, wxBoxSizer* sizer, wxStaticBoxSizer*& box) {
    box = AddBox(parent, sizer, "Parameters");
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    return grid;
}

// ---- Linear static: load cases and their grids ---------------------------------

struct LoadCaseEditor : std::enable_shared_from_this<LoadCaseEditor> {
    // The editor has no owner but the event handlers, which hold shared pointers to it, so it
    // lives as long as a control that may call it. It must be created by make_shared, since
    // shared_from_this depends on that. The windows below are plain pointers owned by their wx
    // parents.
    TaskPtr task;
    ProjectData* project = nullptr;
    wxScrolledWindow* rows = nullptr;
    // Position i is the field of load case i. The remove button uses this to turn the focused
    // field into a case index.
    std::vector<wxTextCtrl*> nameFields;
    wxPanel* grids[3] = {nullptr, nullptr, nullptr};

    void BuildRows() {
        rows->DestroyChildren();
        // The fields have just been destroyed, so the old pointers must go before new ones are
        // collected.
        nameFields.clear();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        const auto& names = task->selection.loadCaseNames;
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxStaticText(rows, wxID_ANY, std::to_string(i + 1), wxDefaultPosition, wxSize(24, -1)), 0,
                     wxALIGN_CENTER_VERTICAL);
            auto* field = new wxTextCtrl(rows, wxID_ANY, Text(names[i]), wxDefaultPosition, wxDefaultSize,
                                         wxTE_PROCESS_ENTER);
            // The handlers know their case by position, counted from 0 although the label counts
            // from 1: the row shown as 3 commits index 2. A change in the number of cases
            // therefore needs new rows.
            const int index = static_cast<int>(i);
            auto self = shared_from_this();
            field->Bind(wxEVT_TEXT_ENTER, [self, index, field](wxCommandEvent&) { self->Commit(index, field); });
            field->Bind(wxEVT_KILL_FOCUS, [self, index, field](wxFocusEvent& e) {
                self->Commit(index, field);
                e.Skip();
            });
            row->Add(field, 1, wxEXPAND);
            sizer->Add(row, 0, wxEXPAND | wxBOTTOM, 2);
            nameFields.push_back(field);
        }
        rows->SetSizer(sizer);
        rows->FitInside();
        rows->Layout();
    }

    void Commit(int index, wxTextCtrl* field) {
        // A field destroyed by a rebuild may still report that it lost the focus, when the task
        // already holds the new list. With cases A, B and C and B removed, the dying field of B
        // still has index 1, where C now stands, and would rename C to B.
        if (field->IsBeingDeleted()) return;
        const std::string refusal = RenameLoadCaseChecked(*task, index, field->GetValue().utf8_string());
        const auto& names = task->selection.loadCaseNames;
        if (index >= static_cast<int>(names.size())) return;
        if (!refusal.empty()) {
            // The stored name goes back before the message opens. After an Enter the message box
            // takes the focus from the field, which commits again; with the refused text still
            // there, that would be refused a second time.
            field->ChangeValue(Text(names[index]));
            // Opening a modal box inside a focus handler would move the focus while it is still
            // changing, so the message waits until the event is done. If the field is destroyed
            // first, its pending call is dropped with it.
            field->CallAfter([field, refusal] {
                wxMessageBox(Text(refusal), "Rename Load Case", wxOK | wxICON_INFORMATION, field);
            });
            return;
        }
        // This must match the window name BuildGrid gives the column headers. A grid without loads
        // has no headers, and the search then returns null.
        const wxString header = wxString::Format("lc_header_%d", index);
        for (wxPanel* grid : grids)
            if (wxWindow* label = grid ? grid->FindWindow(header) : nullptr)
                if (label->GetLabel() != Text(names[index])) {
                    label->SetLabel(Text(names[index]));
                    // The new name may be wider or narrower, so the columns are placed again.
                    grid->Layout();
                }
    }

    void BuildGrid(int which) {
        // The same number indexes grids and is cast to LoadKind, so the enumerators have to follow
        // the order of the titles in AddLinearStaticControls: forces 0, pressures 1, gravity 2.
        const LoadKind kind = static_cast<LoadKind>(which);
        wxPanel* panel = grids[which];
        // Comes before the loops below, which read lists[i] for each case name and so need a list
        // for every case.
        NormalizeLoadCases(task->selection);
        panel->DestroyChildren();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        const std::vector<LoadEntry> entries = LoadEntries(kind, *project);
        const auto& names = task->selection.loadCaseNames;
        const auto& lists = kind == LoadKind::Force      ? task->selection.loadCaseForces
                            : kind == LoadKind::Pressure ? task->selection.loadCasePressures
                                                         : task->selection.loadCaseGravity;
        if (!entries.empty()) {
            // One extra row holds the case names and one extra column the load names. Three loads
            // and two cases give 4 rows of 3 columns, and the 12 cells must be added row by row,
            // starting with the corner label.
            auto* grid = new wxFlexGridSizer(static_cast<int>(entries.size()) + 1, static_cast<int>(names.size()) + 1,
                                             2, 6);
            grid->AddGrowableCol(0);
            const char* first = kind == LoadKind::Force ? "Force" : kind == LoadKind::Pressure ? "Pressure" : "Gravity";
            grid->Add(new wxStaticText(panel, wxID_ANY, first), 0, wxALIGN_CENTER_VERTICAL);
            for (std::size_t i = 0; i < names.size(); ++i)
                grid->Add(new wxStaticText(panel, wxID_ANY, Text(names[i]), wxDefaultPosition, wxDefaultSize, 0,
                                           wxString::Format("lc_header_%d", static_cast<int>(i))),
                          0, wxALIGN_CENTER);
            for (const LoadEntry& entry : entries) {
                auto* label = new wxStaticText(panel, wxID_ANY, Text(entry.name));
                if (kind == LoadKind::Gravity)
                    label->SetToolTip(
                        "The mass of the whole model is loaded by this acceleration field (weight, or the inertia "
                        "under a load factor), added to the case's forces and pressures");
                grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
                for (std::size_t i = 0; i < names.size(); ++i) {
                    auto* check = new wxCheckBox(panel, wxID_ANY, wxEmptyString);
                    const auto& list = lists[i];
                    check->SetValue(std::find(list.begin(), list.end(), entry.id) != list.end());
                    const int id = entry.id, loadCase = static_cast<int>(i);
                    // The handler keeps the load's id and the case's position, not a reference
                    // into the lists, which may move when cases are added. The position holds only
                    // until the next rebuild.
                    check->Bind(wxEVT_CHECKBOX, [self = shared_from_this(), kind, loadCase, id](wxCommandEvent& e) {
                        TickLoadInCase(*self->task, kind, loadCase, id, e.IsChecked(), *self->project);
                    });
                    grid->Add(check, 0, wxALIGN_CENTER);
                }
            }
            sizer->Add(grid, 0, wxEXPAND | wxALL, 4);
        }
        panel->SetSizer(sizer);
        // An empty grid keeps a height of its own: the toolkit refuses to
        // lay out a window squeezed to nothing inside its box.
        panel->SetMinSize(wxSize(-1, entries.empty() ? 4 : -1));
        RelayoutInScrolledArea(panel);
    }

    // Needed after each change in the number of cases, since name fields, headers and check boxes
    // all carry case positions. The Add and Remove buttons sit outside the windows emptied here,
    // so they can call this from their own handlers.
    void Rebuild() {
        BuildRows();
        for (int k = 0; k < 3; ++k) BuildGrid(k);
        RelayoutInScrolledArea(rows->GetParent());
    }
};

void AddLinearStaticControls(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project) {
    NormalizeLoadCases(task->selection);
    auto editor = std::make_shared<LoadCaseEditor>();
    editor->task = task;
    // Only the address is kept, so the project must outlive the panel.
    editor->project = &project;
    auto* cases = AddBox(panel, sizer, "Load Cases");
    wxWindow* owner = cases->GetStaticBox();
    editor->rows = new wxScrolledWindow(owner, wxID_ANY, wxDefaultPosition, wxSize(-1, 100), wxVSCROLL);
    editor->rows->SetScrollRate(0, 10);
    cases->Add(editor->rows, 1, wxEXPAND | wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* add = new wxButton(owner, wxID_ANY, "+ Add", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    auto* remove = new wxButton(owner, wxID_ANY, "- Remove", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    buttons->Add(add, 0, wxRIGHT, 4);
    buttons->Add(remove, 0);
    cases->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    const char* titles[3] = {"Forces", "Pressures", "Gravity / Acceleration"};
    for (int k = 0; k < 3; ++k) {
        auto* box = AddBox(panel, sizer, titles[k]);
        editor->grids[k] = new wxPanel(box->GetStaticBox(), wxID_ANY);
        box->Add(editor->grids[k], 0, wxEXPAND);
    }
    // All three grid panels must exist by now, because BuildGrid uses them without a null check.
    editor->Rebuild();
    add->Bind(wxEVT_BUTTON, [editor](wxCommandEvent&) {
        AddLoadCase(*editor->task, *editor->project);
        editor->Rebuild();
    });
    remove->Bind(wxEVT_BUTTON, [editor](wxCommandEvent&) {
        // Stays -1 when no name field has the focus; RemoveLoadCase is then called with -1, and
        // the panel is rebuilt only if it reports a removal.
        int index = -1;
        const wxWindow* focus = wxWindow::FindFocus();
        for (std::size_t i = 0; i < editor->nameFields.size(); ++i)
            if (editor->nameFields[i] == focus) index = static_cast<int>(i);
        if (RemoveLoadCase(*editor->task, index, *editor->project)) editor->Rebuild();
    });
    AddResultRequestControl(panel, sizer, task, task->fieldRequests, "Field Result Requests");
    if (!task->tableRequests.empty())
        AddResultRequestControl(panel, sizer, task, task->tableRequests, "Table Result Requests");
}

// ---- Natural frequencies ---------------------------------------------------------

void AddNaturalFrequenciesControls(wxWindow* panel, wxBoxSizer* sizer, TasksItemNfa& nfa, const TaskPtr& task) {
    wxStaticBoxSizer* box = nullptr;
    wxFlexGridSizer* grid = AddParameters(panel, sizer, box);
    wxWindow* owner = box->GetStaticBox();
    AddNumberRow(owner, grid, "Number of modes", task, nfa.numModes,
                 "Number of lowest modes to extract. 0: all modes within the frequency limits (they are counted "
                 "first). Giving both number of modes and upper frequency is the fastest.");
    AddNumberRow(owner, grid, "Lower frequency", task, nfa.lowerFrequency);
    AddNumberRow(owner, grid, "Upper frequency", task, nfa.upperFrequency,
                 "Upper frequency limit. 0: no limit, the requested number of lowest modes is extracted (their "
                 "frequency range is searched for first).");
    AddResultRequestControl(panel, sizer, task, task->fieldRequests, "Field Result Requests");
    AddResultRequestControl(panel, sizer, task, task->tableRequests, "Scalar Result Requests");
}

// ---- Linear buckling ----------------------------------------------------------------

void AddLoadList(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project, LoadKind kind) {
    // Any kind other than Force gets the title and ticks of pressures, so this suits only those
    // two kinds.
    auto* box = AddBox(panel, sizer, kind == LoadKind::Force ? "Forces" : "Pressures", 1);
    wxWindow* owner = box->GetStaticBox();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* all = new wxButton(owner, wxID_ANY, "Select All");
    auto* none = new wxButton(owner, wxID_ANY, "Deselect All");
    row->Add(all, 0, wxRIGHT, 4);
    row->Add(none, 0);
    box->Add(row, 0, wxLEFT | wxTOP, 4);
    const std::vector<LoadEntry> entries = LoadEntries(kind, project);
    auto* list = new wxCheckListBox(owner, wxID_ANY);
    list->SetMinSize(wxSize(-1, 80));
    const std::vector<int>& chosen = kind == LoadKind::Force ? task->selection.selectedForces
                                                             : task->selection.selectedPressures;
    for (const LoadEntry& e : entries) {
        const unsigned at = list->Append(Text(e.name));
        list->Check(at, std::find(chosen.begin(), chosen.end(), e.id) != chosen.end());
    }
    box->Add(list, 1, wxEXPAND | wxALL, 4);
    // Row i of the list stands for entries[i], so the list must stay unsorted. The whole selection
    // is handed over each time: with ids 4, 7 and 9 and the first and last row ticked, the task
    // gets 4 and 9.
    auto apply = [list, entries, task, &project, kind] {
        std::vector<int> ids;
        for (unsigned i = 0; i < list->GetCount() && i < entries.size(); ++i)
            if (list->IsChecked(i)) ids.push_back(entries[i].id);
        SetSelectedLoads(*task, kind, ids, project);
    };
    list->Bind(wxEVT_CHECKLISTBOX, [apply](wxCommandEvent&) { apply(); });
    all->Bind(wxEVT_BUTTON, [list, apply](wxCommandEvent&) {
        // Ticking from code sends no check event, so apply is called once after the loop.
        for (unsigned i = 0; i < list->GetCount(); ++i) list->Check(i, true);
        apply();
    });
    none->Bind(wxEVT_BUTTON, [list, apply](wxCommandEvent&) {
        for (unsigned i = 0; i < list->GetCount(); ++i) list->Check(i, false);
        apply();
    });
}

void AddLinearBucklingControls(wxWindow* panel, wxBoxSizer* sizer, TasksItemBck& bck, const TaskPtr& task,
                               ProjectData& project) {
    AddLoadList(panel, sizer, task, project, LoadKind::Force);
    AddLoadList(panel, sizer, task, project, LoadKind::Pressure);
    wxStaticBoxSizer* box = nullptr;
    wxFlexGridSizer* grid = AddParameters(panel, sizer, box);
    wxWindow* owner = box->GetStaticBox();
    AddNumberRow(owner, grid, "Number of modes", task, bck.numModes,
                 "Number of lowest modes to extract. 0: all modes within the eigenvalue limits (they are counted "
                 "first). Giving both number of modes and upper eigenvalue is the fastest.");
    AddNumberRow(owner, grid, "Lower eigenvalue", task, bck.lowerEigenvalue);
    AddNumberRow(owner, grid, "Upper eigenvalue", task, bck.upperEigenvalue,
                 "Upper eigenvalue limit. 0 (with lower eigenvalue that is not negative): no limit, the requested "
                 "number of lowest modes is extracted (their eigenvalue range is searched for first).");
    auto* stiffness = new wxCheckBox(owner, wxID_ANY, "Pressure follows the surface (load stiffness)");
    stiffness->SetValue(bck.pressureLoadStiffness);
    stiffness->SetToolTip(
        "A pressure stays normal to its surface, so its force turns as the structure deflects, which changes the "
        "buckling load. Untick it for a pressure that stands for a load keeping its direction, such as a pin "
        "pressing in a bore: the pressures then act as fixed forces.");
    stiffness->Bind(wxEVT_CHECKBOX, [task, &bck](wxCommandEvent& e) {
        bck.pressureLoadStiffness = e.IsChecked();
        task->TaskChanged();
    });
    box->Add(stiffness, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    AddResultRequestControl(panel, sizer, task, task->fieldRequests, "Field Result Requests");
    AddResultRequestControl(panel, sizer, task, task->tableRequests, "Table Result Requests");
    auto* own = AddBox(panel, sizer, "Result Requests");
    // Bound straight to a member of the buckling task, unlike the boxes above, which come from
    // request lists.
    auto* eigenvalues = new wxCheckBox(own->GetStaticBox(), wxID_ANY, "Eigenvalues");
    eigenvalues->SetValue(bck.eigenvaluesRequested.load());
    eigenvalues->Bind(wxEVT_CHECKBOX, [task, &bck](wxCommandEvent& e) {
        bck.eigenvaluesRequested.store(e.IsChecked());
        task->TaskChanged();
    });
    own->Add(eigenvalues, 0, wxLEFT | wxTOP, 4);
}

}  // namespace

bool AddStructuralTaskControls(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project) {
    // The cast serves only as a type test here: the linear static controls work on members of the
    // base task.
    if (dynamic_cast<TasksItemLsa*>(task.get())) {
        AddStructuresSelector(panel, sizer, task, project);
        AddConstraintsSelector(panel, sizer, task, project);
        AddLinearStaticControls(panel, sizer, task, project);
        return true;
    }
    if (auto* nfa = dynamic_cast<TasksItemNfa*>(task.get())) {
        AddStructuresSelector(panel, sizer, task, project);
        AddConstraintsSelector(panel, sizer, task, project);
        AddNaturalFrequenciesControls(panel, sizer, *nfa, task);
        return true;
    }
    if (auto* bck = dynamic_cast<TasksItemBck*>(task.get())) {
        AddStructuresSelector(panel, sizer, task, project);
        AddConstraintsSelector(panel, sizer, task, project);
        AddLinearBucklingControls(panel, sizer, *bck, task, project);
        return true;
    }
    return false;
}

}  // namespace TaskPanels
