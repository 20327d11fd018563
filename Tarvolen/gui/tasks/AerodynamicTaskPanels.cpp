#include "tasks/AerodynamicTaskPanels.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tasks/AddedMassTask.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/AoaSweepTask.h"
#include "tasks/TaskPanelLogic.h"

namespace TaskPanels {

namespace {

// A number field bound to a member of the task: Enter or leaving the field
// commits a text the user changed that reads as a different number.
wxTextCtrl* AddNumberRow(wxWindow* parent, wxFlexGridSizer* grid, const char* label, const TaskPtr& task,
                         float& member) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(TaskNumberText(member)), wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
    auto commit = [field, task, &member] {
        if (CommitTaskNumber(field->GetValue().utf8_string(), field->IsModified(), member)) {
            field->DiscardEdits();
            task->TaskChanged();
        }
    };
    field->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
    field->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& e) {
        commit();
        e.Skip();
    });
    grid->Add(field, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    return field;
}

wxFlexGridSizer* NewGrid() {
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    return grid;
}

void AddRequestBoxes(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, AerodynamicTask& aero) {
    AddResultRequestControl(panel, sizer, task, aero.fieldRequests, "Field Result Requests");
    AddResultRequestControl(panel, sizer, task, aero.tableRequests, "Table Result Requests");
    AddResultRequestControl(panel, sizer, task, aero.wakeRequests, "Wake Result Requests");
    AddResultRequestControl(panel, sizer, task, aero.trefftzRequests, "Trefftz Plane Result Requests (with wake)");
}

}  // namespace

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
        return true;
    }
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
        owner = solver->GetStaticBox();
        grid = NewGrid();
        AddNumberRow(owner, grid, "Far-field coef", task, added->farFieldCoef);
        AddNumberRow(owner, grid, "Collocation depth", task, added->collocationDepth);
        solver->Add(grid, 0, wxEXPAND | wxALL, 4);
        auto* note = new wxStaticText(owner, wxID_ANY,
                                      "Solved with constant source/dipole singularities, without wake. The boundaries "
                                      "must form a closed body with normals pointing out of it.");
        note->Wrap(300);
        solver->Add(note, 0, wxALL, 4);
        return true;
    }
    return false;
}

}  // namespace TaskPanels
