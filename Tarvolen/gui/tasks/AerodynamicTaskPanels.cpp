/*
 * Builds the settings panel of three kinds of aerodynamic task by finding the task's dynamic type
 * and adding the matching groups of controls, with number fields bound to members of the task
 * itself. The steady task also gets two request editors, one for force distributions and one for
 * plane cuts, both made from the same template. In an editor, Show copies the selected request
 * into the controls and Apply reads the controls back into it, so the selected index and the
 * task's request list are the state they share. Changes to that list are made under the task's
 * chartRequestsMutex, which is released before the task is told that it changed.
 */
#include "tasks/AerodynamicTaskPanels.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <type_traits>

#include "tasks/AddedMassTask.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/AoaSweepTask.h"
#include "document/ProjectData.h"
#include "tasks/TaskPanelLogic.h"
#include "tasks/TaskPanelRows.h"
#include "trees/TreePanelBase.h"

namespace TaskPanels {

namespace {

// The request groups that the sweep and the steady task have in common. aero must be the same
// object as task, seen through its base class.
void AddRequestBoxes(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, AerodynamicTask& aero) {
    AddResultRequestControl(panel, sizer, task, aero.fieldRequests, "Field Result Requests");
    AddResultRequestControl(panel, sizer, task, aero.tableRequests, "Table Result Requests");
    AddResultRequestControl(panel, sizer, task, aero.wakeRequests, "Wake Result Requests");
    AddResultRequestControl(panel, sizer, task, aero.trefftzRequests, "Trefftz Plane Result Requests (with wake)");
}

// The editors of the steady task's chart requests: one list of requests
// with "+", "-" (and "Clone"), the fields of the selected request and its
// boundaries. Every edit goes straight into the task and marks it changed.
template <class Request>
struct RequestEditor {
    // Holding the task keeps list valid, since list points at a vector that is a member of this
    // task.
    std::shared_ptr<TasksItemAss> task;
    std::vector<Request>* list = nullptr;
    // Entry i belongs to row i of the check list; both are filled in one loop when the panel is
    // built and must stay the same length.
    std::vector<int> boundaryIds;  // the check list's entries, ascending ids
    // Index into both list and the rows of names; -1 means that nothing is selected.
    int selected = -1;
    bool planeCut = false;
    // Set while Show writes the controls. Apply returns at once then, so a half-filled form is
    // never read back into the request.
    bool filling = false;
    wxListBox* names = nullptr;
    wxWindow* editPanel = nullptr;
    wxStaticText* boundariesLabel = nullptr;
    wxCheckListBox* boundaries = nullptr;
    wxTextCtrl* name = nullptr;
    std::vector<std::pair<wxTextCtrl*, float*>> coordinates;  // rebound on each show
    wxTextCtrl* points = nullptr;   // curves
    wxChoice* field = nullptr;      // plane cuts

    // Tests the upper end too, so an index left over from a longer list is not used.
    bool Live() const { return selected >= 0 && selected < static_cast<int>(list->size()); }
    // The request's coordinates in the order in which their text fields were created; Show and
    // Apply pair the two by index. The pointers lead into r, an element of a vector that can move
    // when it grows, so they are fetched anew for each use and not kept.
    std::vector<float*> Members(Request& r);

    // Makes index the selected request and loads it into the controls. With an index outside the
    // list, such as -1, the controls are disabled and keep their old contents.
    void Show(int index) {
        selected = index;
        const bool live = Live();
        editPanel->Enable(live);
        boundariesLabel->Enable(live);
        boundaries->Enable(live);
        if (live) {
            filling = true;
            Request& r = (*list)[selected];
            // ChangeValue sets the text without sending wxEVT_TEXT, which SetValue would send.
            name->ChangeValue(wxString::FromUTF8(r.name));
            const std::vector<float*> members = Members(r);
            for (std::size_t k = 0; k < coordinates.size(); ++k)
                coordinates[k].first->ChangeValue(wxString::FromCDouble(*members[k]));
            // Only one of points and field is created for a given Request and the other stays
            // null, so the choice must be made at compile time, as the request types differ in the
            // same way.
            if constexpr (std::is_same_v<Request, ForceDistributionRequest>) points->ChangeValue(wxString::Format("%d", r.points));
            else field->SetSelection(r.field);
            for (unsigned i = 0; i < boundaries->GetCount(); ++i)
                boundaries->Check(i, std::find(r.boundaryIds.begin(), r.boundaryIds.end(), boundaryIds[i]) != r.boundaryIds.end());
            filling = false;
        }
        RelayoutInScrolledArea(editPanel->GetParent());
    }

    // final: the field was left (or Enter pressed); while a number is typed
    // digit by digit, one outside the range is not stored and the text is
    // not changed under the cursor.
    void Apply(bool final = true) {
        if (filling || !Live()) return;
        // The add, remove and clone handlers take the same mutex around their changes to the list.
        std::unique_lock<std::mutex> lock(task->chartRequestsMutex);
        Request& r = (*list)[selected];
        // Leaving a field calls Apply even if nothing was edited. Comparing with this copy keeps
        // the task from being marked as changed by that alone.
        const Request before = r;
        bool changed = false;
        const std::string typed = name->GetValue().utf8_string();
        r.name = UniqueRequestName(*list, typed, selected);
        // This must stay ChangeValue: SetValue would send wxEVT_TEXT at once and enter Apply again
        // on this thread while it still holds the mutex, which is not recursive.
        if (typed != r.name) name->ChangeValue(wxString::FromUTF8(r.name));
        names->SetString(static_cast<unsigned>(selected), wxString::FromUTF8(r.name));
        const std::vector<float*> members = Members(r);
        // The call stands to the left of || so that it runs for every field. With changed first,
        // the fields after the first changed one would be skipped.
        for (std::size_t k = 0; k < coordinates.size(); ++k)
            changed = ApplyCoordinateText(coordinates[k].first->GetValue().utf8_string(), *members[k]) || changed;
        if constexpr (std::is_same_v<Request, ForceDistributionRequest>) {
            long value = 0;
            // Text that is no number, such as an empty field, leaves the stored count alone; on
            // the final call the field goes back to showing that count.
            if (points->GetValue().ToLong(&value)) {
                // More points than a chart can show would only fill memory.
                const long kept = std::clamp<long>(value, 2, kMaxDistributionPoints);
                // Typing 15 first gives 1, which clamps to 2 and so differs: nothing is stored and
                // the text stays, ready for the 5. Leaving the field at 1 instead stores 2 and
                // shows it.
                if (kept == value) {
                    r.points = static_cast<int>(value);
                } else if (final) {
                    r.points = static_cast<int>(kept);
                    points->ChangeValue(wxString::Format("%d", r.points));
                }
            } else if (final) {
                points->ChangeValue(wxString::Format("%d", r.points));
            }
            changed = changed || r.points != before.points;
        } else {
            r.field = field->GetSelection();
            changed = changed || r.field != before.field;
        }
        // Rebuilt from the ticked rows, so the ids come out in row order. A stored {7, 3} becomes
        // {3, 7}, and that counts as a change.
        r.boundaryIds.clear();
        for (unsigned i = 0; i < boundaries->GetCount(); ++i)
            if (boundaries->IsChecked(i)) r.boundaryIds.push_back(boundaryIds[i]);
        changed = changed || r.boundaryIds != before.boundaryIds;
        // Released before the calls into the task below, since a second lock of this mutex by the
        // same thread would hang.
        lock.unlock();
        if (r.name != before.name) {
            task->RenameCurveEntry(planeCut, before.name, r.name);
            changed = true;
        }
        if (changed) task->TaskChanged();
    }

    // Shows a request that was just added at the end of the list, so that its new row gets the
    // same index. SetSelection sends no event, hence the direct call to Show. Call it with the
    // mutex released.
    void Appended(int index) {
        names->Append(wxString::FromUTF8((*list)[index].name));
        names->SetSelection(index);
        Show(index);
        task->TaskChanged();
    }
};

// Span direction, then force direction, as in the labels "Span dir" and "Force dir". The general
// template has no body, so each request type needs its own specialization, declared before its
// first use.
template <>
std::vector<float*> RequestEditor<ForceDistributionRequest>::Members(ForceDistributionRequest& r) {
    return {&r.spanDirection[0], &r.spanDirection[1], &r.spanDirection[2],
            &r.forceDirection[0], &r.forceDirection[1], &r.forceDirection[2]};
}

// Origin, dirH, dirV, three each, in the order of the labels "Origin", "Dir H" and "Dir V".
template <>
std::vector<float*> RequestEditor<PlaneCutRequest>::Members(PlaneCutRequest& r) {
    return {&r.origin[0], &r.origin[1], &r.origin[2], &r.dirH[0], &r.dirH[1],
            &r.dirH[2],   &r.dirV[0],   &r.dirV[1],   &r.dirV[2]};
}

wxButton* SmallButton(wxWindow* parent, const char* label) {
    auto* button = new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    button->SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    return button;
}

// Adds one editor for list, which must be a member of task. Each vector label makes three text
// fields, so the labels times three must equal the number of pointers from Members: 2 labels for
// 6, 3 labels for 9. More fields than pointers would read past the end in Show and Apply.
template <class Request>
void AddRequestEditor(wxWindow* owner, wxSizer* outer, const char* title, const std::shared_ptr<TasksItemAss>& task,
                      std::vector<Request>& list, const ProjectData& project,
                      const std::vector<const char*>& vectorLabels) {
    auto editor = std::make_shared<RequestEditor<Request>>();
    editor->task = task;
    editor->list = &list;
    editor->planeCut = std::is_same_v<Request, PlaneCutRequest>;
    auto* box = new wxStaticBoxSizer(wxVERTICAL, owner, title);
    outer->Add(box, 0, wxEXPAND | wxALL, 4);
    wxWindow* parent = box->GetStaticBox();

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    editor->names = new wxListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 90));
    for (const Request& r : list) editor->names->Append(wxString::FromUTF8(r.name));
    row->Add(editor->names, 1, wxEXPAND | wxRIGHT, 4);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    wxButton* add = SmallButton(parent, "+");
    wxButton* remove = SmallButton(parent, "-");
    buttons->Add(add, 0, wxEXPAND | wxBOTTOM, 2);
    buttons->Add(remove, 0, wxEXPAND | wxBOTTOM, 2);
    // Stays null for force distributions, which get no "Clone" button and no handler for it.
    wxButton* clone = nullptr;
    if (editor->planeCut) {
        clone = SmallButton(parent, "Clone");
        clone->SetToolTip("Clone the selected plane cut (copies origin/directions/field/boundaries)");
        buttons->Add(clone, 0, wxEXPAND);
        int width = 0;
        for (wxButton* b : {add, remove, clone}) width = std::max(width, b->GetBestSize().GetWidth());
        for (wxButton* b : {add, remove, clone}) b->SetMinSize(wxSize(width, -1));
    }
    row->Add(buttons, 0);
    box->Add(row, 0, wxEXPAND | wxALL, 4);

    editor->editPanel = new wxPanel(parent);
    auto* grid = new wxFlexGridSizer(2, 4, 4);
    grid->AddGrowableCol(1);
    auto label = [&](const char* text) {
        grid->Add(new wxStaticText(editor->editPanel, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    // A weak pointer, so these handlers do not keep the editor alive, and an event that comes
    // after it is gone does nothing.
    auto apply = [weak = std::weak_ptr(editor)] {
        if (auto e = weak.lock()) e->Apply();
    };
    auto bindField = [apply](wxTextCtrl* f) {
        f->Bind(wxEVT_TEXT, [apply](wxCommandEvent&) { apply(); });
        // Skip passes the event on; without it the control would miss its own handling of the lost
        // focus.
        f->Bind(wxEVT_KILL_FOCUS, [apply](wxFocusEvent& e) {
            apply();
            e.Skip();
        });
    };
    label("Name");
    editor->name = new wxTextCtrl(editor->editPanel, wxID_ANY);
    bindField(editor->name);
    grid->Add(editor->name, 1, wxEXPAND);
    for (const char* vectorLabel : vectorLabels) {
        label(vectorLabel);
        auto* fields = new wxBoxSizer(wxHORIZONTAL);
        // Axis k of label j lands at index 3 * j + k: the y field of "Dir H" is 3 * 1 + 1 = 4,
        // which is dirH[1] in Members.
        for (int k = 0; k < 3; ++k) {
            auto* f = new wxTextCtrl(editor->editPanel, wxID_ANY);
            f->SetMinSize(wxSize(38, -1));
            bindField(f);
            fields->Add(f, 1, k < 2 ? wxRIGHT : 0, 2);
            editor->coordinates.push_back({f, nullptr});
        }
        grid->Add(fields, 1, wxEXPAND);
    }
    if constexpr (std::is_same_v<Request, ForceDistributionRequest>) {
        label("Num points");
        editor->points = new wxTextCtrl(editor->editPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxTE_PROCESS_ENTER);
        // Each keystroke is a provisional edit; Enter and leaving the field make the final one.
        // Enter is reported only because of wxTE_PROCESS_ENTER above.
        editor->points->Bind(wxEVT_TEXT, [weak = std::weak_ptr(editor)](wxCommandEvent&) {
            if (auto e = weak.lock()) e->Apply(false);
        });
        editor->points->Bind(wxEVT_TEXT_ENTER, [apply](wxCommandEvent&) { apply(); });
        editor->points->Bind(wxEVT_KILL_FOCUS, [apply](wxFocusEvent& e) {
            apply();
            e.Skip();
        });
        grid->Add(editor->points, 1, wxEXPAND);
    } else {
        label("Field");
        // The request stores the index into this array, so the order carries meaning: 0 is "Dipole
        // Strength", 7 "Pressure Coeff.", 10 "Manometer Pressure". Reordering would change what
        // existing requests ask for, and the count passed to wxChoice must match.
        const wxString fields[] = {"Dipole Strength",  "Source Strength", "Velocity Magnitude", "Velocity X",
                                   "Velocity Y",       "Velocity Z",      "Squared Velocity",   "Pressure Coeff.",
                                   "Static Pressure",  "Dynamic Pressure", "Manometer Pressure"};
        editor->field = new wxChoice(editor->editPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 11, fields);
        editor->field->Bind(wxEVT_CHOICE, [apply](wxCommandEvent&) { apply(); });
        grid->Add(editor->field, 1, wxEXPAND);
    }
    editor->editPanel->SetSizer(grid);
    box->Add(editor->editPanel, 0, wxEXPAND | wxALL, 4);

    editor->boundariesLabel = new wxStaticText(parent, wxID_ANY, "Boundaries:");
    box->Add(editor->boundariesLabel, 0, wxLEFT | wxRIGHT, 4);
    editor->boundaries = new wxCheckListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 90));
    for (const auto& [id, boundary] : project.boundaries.items) {
        editor->boundaryIds.push_back(id);
        editor->boundaries->Append(wxString::FromUTF8(boundary.name));
    }
    editor->boundaries->Bind(wxEVT_CHECKLISTBOX, [apply](wxCommandEvent&) { apply(); });
    box->Add(editor->boundaries, 0, wxEXPAND | wxALL, 4);
    // Starts with nothing selected and the controls disabled. It has to come after all of them are
    // created, as Show uses them without null checks.
    editor->Show(-1);

    // Captures a plain pointer, because the handler bound last on this list box owns the editor.
    // wxWidgets tries the latest bound handler first, so this one is reached only because that one
    // calls Skip.
    editor->names->Bind(wxEVT_LISTBOX, [editor = editor.get()](wxCommandEvent& e) { editor->Show(e.GetSelection()); });
    add->Bind(wxEVT_BUTTON, [editor = editor.get()](wxCommandEvent&) {
        int index = -1;
        {
            // The lock covers just the change to the list; Appended runs after it, as it notifies
            // the task.
            std::lock_guard<std::mutex> lock(editor->task->chartRequestsMutex);
            if constexpr (std::is_same_v<Request, ForceDistributionRequest>) index = AddForceDistribution(*editor->list);
            else index = AddPlaneCut(*editor->list);
        }
        editor->Appended(index);
    });
    remove->Bind(wxEVT_BUTTON, [editor = editor.get()](wxCommandEvent&) {
        if (!editor->Live()) return;
        // The row goes first and the list entry second, both by selected, which must not change
        // until Show(next) below. Rows and requests then match again.
        editor->names->Delete(static_cast<unsigned>(editor->selected));
        int next = -1;
        {
            std::lock_guard<std::mutex> lock(editor->task->chartRequestsMutex);
            next = RemoveRequest(*editor->list, editor->selected);
        }
        // A negative index means there is no request to select, and Show then disables the
        // controls.
        if (next >= 0) editor->names->SetSelection(next);
        editor->Show(next);
        editor->task->TaskChanged();
    });
    if (clone)
        clone->Bind(wxEVT_BUTTON, [editor = editor.get()](wxCommandEvent&) {
            // The handler is compiled for both request types, and cloning exists for plane cuts
            // only. A negative index adds no row and leaves the task unmarked.
            if constexpr (std::is_same_v<Request, PlaneCutRequest>) {
                int index = -1;
                {
                    std::lock_guard<std::mutex> lock(editor->task->chartRequestsMutex);
                    index = ClonePlaneCut(*editor->list, editor->selected);
                }
                if (index >= 0) editor->Appended(index);
            }
        });
    // The editor lives as long as its list box, whose handler owns it.
    editor->names->Bind(wxEVT_LISTBOX, [keep = editor](wxCommandEvent& e) { e.Skip(); });
}

}  // namespace

// Returns true once it has filled the panel for a task type it knows. For other types it returns
// false without adding anything, so the caller can tell that the task was not handled.
bool AddAerodynamicTaskPanel(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project) {
    if (auto* sweep = dynamic_cast<TasksItemAsw*>(task.get())) {
        AddBoundariesSelector(panel, sizer, task, project);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, "Angle of attack sweep");
        sizer->Add(box, 0, wxEXPAND | wxALL, 4);
        wxWindow* owner = box->GetStaticBox();
        auto* grid = NewGrid();
        AddNumberRow(owner, grid, "Airspeed", task, sweep->airspeed);
        AddNumberRow(owner, grid, "Start angle of attack [deg]", task, sweep->sweepStartAngle);
        AddNumberRow(owner, grid, "End angle of attack [deg]", task, sweep->sweepEndAngle);
        AddNumberRow(owner, grid, "Increment [deg]", task, sweep->sweepIncrement);
        box->Add(grid, 0, wxEXPAND | wxALL, 4);
        AddReferenceValues(panel, sizer, task);
        AddVoranSolverSettings(panel, sizer, task);
        AddWakeControl(panel, sizer, task, false);
        AddWakePropagationControl(panel, sizer, task);
        AddRequestBoxes(panel, sizer, task, *sweep);
        return true;
    }
    if (auto* steady = dynamic_cast<TasksItemAss*>(task.get())) {
        AddBoundariesSelector(panel, sizer, task, project);
        AddSingleAngleConditionDialog(panel, sizer, task);
        AddReferenceValues(panel, sizer, task);
        AddVoranSolverSettings(panel, sizer, task);
        AddWakeControl(panel, sizer, task, true);
        AddWakePropagationControl(panel, sizer, task);
        AddRequestBoxes(panel, sizer, task, *steady);
        auto* requests = new wxStaticBoxSizer(wxVERTICAL, panel, "Result Requests");
        sizer->Add(requests, 0, wxEXPAND | wxALL, 4);
        wxWindow* owner = requests->GetStaticBox();
        requests->Add(new wxStaticText(owner, wxID_ANY, "Chart Results:"), 0, wxALL, 4);
        // The cast above has proved the type, so a static cast is enough. The result shares
        // ownership with task, which lets the editors keep the task and its lists alive.
        auto steadyTask = std::static_pointer_cast<TasksItemAss>(task);
        AddRequestEditor(owner, requests, "Force Distribution Curves", steadyTask, steady->forceDistributions, project,
                         {"Span dir", "Force dir"});
        AddRequestEditor(owner, requests, "Plane Cuts", steadyTask, steady->planeCutRequests, project,
                         {"Origin", "Dir H", "Dir V"});
        return true;
    }
    // Unlike the other two, this task gets no wake controls and no request boxes, in line with the
    // note below that it is solved without wake.
    if (auto* added = dynamic_cast<TasksItemAam*>(task.get())) {
        AddBoundariesSelector(panel, sizer, task, project);
        auto* reference = new wxStaticBoxSizer(wxVERTICAL, panel, "Reference Values");
        sizer->Add(reference, 0, wxEXPAND | wxALL, 4);
        wxWindow* owner = reference->GetStaticBox();
        auto* grid = NewGrid();
        AddNumberRow(owner, grid, "Density", task, added->density);
        // The reference point: three fields in one row.
        grid->Add(new wxStaticText(owner, wxID_ANY, "Reference point"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        // A label and a field for each axis make six columns; the fields sit in columns 1, 3 and
        // 5, which is 2 * k + 1, and only those grow.
        auto* pointGrid = new wxFlexGridSizer(6, 2, 2);
        const char* axes[3] = {"x", "y", "z"};
        for (int k = 0; k < 3; ++k) {
            wxTextCtrl* field = AddNumberRow(owner, pointGrid, axes[k], task, added->refOrigin[k]);
            field->SetMinSize(wxSize(20, -1));
            pointGrid->AddGrowableCol(2 * k + 1);
            if (k == 0) field->SetToolTip("Point the rotations of the added mass matrix (p, q, r) are about");
        }
        row->Add(pointGrid, 1, wxEXPAND);
        grid->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
        reference->Add(grid, 0, wxEXPAND | wxALL, 4);

        auto* solver = new wxStaticBoxSizer(wxVERTICAL, panel, "Voran Solver Settings");
        sizer->Add(solver, 0, wxEXPAND | wxALL, 4);
        // From here owner and grid stand for the second box. Its rows need this static box as
        // their parent, not the one of the reference values.
        owner = solver->GetStaticBox();
        grid = NewGrid();
        AddNumberRow(owner, grid, "Far-field coef", task, added->farFieldCoef);
        AddNumberRow(owner, grid, "Collocation depth", task, added->collocationDepth);
        solver->Add(grid, 0, wxEXPAND | wxALL, 4);
        auto* note = new wxStaticText(owner, wxID_ANY,
                                      "Solved with constant source/dipole singularities, without wake. The boundaries "
                                      "must form a closed body with normals pointing out of it.");
        // Breaks the text at 300 pixels, so that the long note does not force the panel wide.
        note->Wrap(300);
        solver->Add(note, 0, wxALL, 4);
        return true;
    }
    return false;
}

}  // namespace TaskPanels
