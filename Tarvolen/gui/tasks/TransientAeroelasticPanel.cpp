/*
 * Builds the property panel of one task type by stacking blocks in a vertical sizer, from the air
 * side through the time settings to the structure and the results. Control starts at the last
 * function, which checks the task's type and hands references to its members down to the row
 * builders. The controls made here edit those members directly and then call TaskChanged: a number
 * waits for Enter or the loss of focus, a check box writes at once. The task is the single source
 * of state, so a handler stores its value first and only then works out which other controls are
 * enabled.
 */
#include "tasks/TransientAeroelasticPanel.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

#include "tasks/TaskPanelLogic.h"
#include "tasks/TransientAeroelasticTask.h"

namespace TaskPanels {

namespace {

// Two columns with gaps of 6 pixels. Only the second one grows, so the labels keep their natural
// width and the fields take up the rest of the panel.
wxFlexGridSizer* NewGrid() {
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    return grid;
}

// A number row bound to a member: Enter or leaving the field commits a text
// the user changed that reads as a different number; `settle` may then
// correct the stored value (the field shows what was stored).
template <class T>
wxTextCtrl* AddNumberRow(wxWindow* parent, wxFlexGridSizer* grid, const char* label, const TaskPtr& task, T& member,
                         void (*settle)(T&) = nullptr) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    // Without wxTE_PROCESS_ENTER the control would not send wxEVT_TEXT_ENTER, and only leaving the
    // field would commit.
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(TaskNumberText(member)), wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
    // The member is held by reference and must therefore lie inside the task. The copied task
    // pointer keeps that memory alive for as long as the handlers exist.
    auto commit = [field, task, &member, settle] {
        // Returning here skips TaskChanged, so merely tabbing through the fields does not report a
        // change.
        if (!CommitTaskNumber(field->GetValue().utf8_string(), field->IsModified(), member)) return;
        if (settle) {
            settle(member);
            // ChangeValue sends no text event, unlike SetValue, so correcting the text does not
            // look like another edit.
            field->ChangeValue(wxString::FromUTF8(TaskNumberText(member)));
        }
        // Clears the modified flag. Enter followed by leaving the field runs commit twice, and the
        // second run then finds nothing edited.
        field->DiscardEdits();
        task->TaskChanged();
    };
    field->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
    field->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& e) {
        commit();
        // The native control needs the focus event as well; without Skip the caret and focus
        // handling can go wrong.
        e.Skip();
    });
    grid->Add(field, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    return field;
}

// A stride below 1 is stored as 1, as a run uses it.
void SettleStride(int& stride) { stride = EffectiveStride(stride); }

// The "Transient Settings" box: its fields, its five check boxes and the
// rules that enable them.
void AddTransientSettings(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, TasksItemAtr& atr) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, "Transient Settings");
    sizer->Add(box, 0, wxEXPAND | wxALL, 4);
    // wxWidgets wants the controls inside a static box to be children of the box itself, so the
    // rows and check boxes below take this window as parent and not the panel.
    wxWindow* owner = box->GetStaticBox();
    auto* grid = NewGrid();
    AddNumberRow(owner, grid, "Time duration", task, atr.timeDuration);
    AddNumberRow(owner, grid, "Time increment", task, atr.timeIncrement);
    AddNumberRow(owner, grid, "Structural damping coefficient", task, atr.structuralDamping)
        ->SetToolTip("Structural damping G, made viscous at the conversion frequency: a mode at that frequency is "
                     "damped at G/2 of critical, a mode at another frequency in proportion to it (as Nastran's "
                     "PARAM,G with PARAM,W3).");
    AddNumberRow(owner, grid, "Structural damping conversion frequency", task, atr.dampingConversionFrequency)
        ->SetToolTip("Frequency in Hz at which the structural damping is converted to viscous damping, usually the "
                     "main mode of the response (Nastran's PARAM,W3 is the same frequency in rad/s).");
    box->Add(grid, 0, wxEXPAND | wxALL, 4);

    // Makes a box with its starting value and tip only. The handlers are bound further down,
    // because they enable or clear controls that must all exist first.
    auto check = [owner](const char* label, bool value, const char* tip) {
        auto* c = new wxCheckBox(owner, wxID_ANY, label);
        c->SetValue(value);
        c->SetToolTip(tip);
        return c;
    };
    auto* coupling = check(
        "Iterate the coupling within each step", atr.iterateCoupling,
        "Structure and air are solved again within each step until they agree, so the air's inertia (added mass) "
        "acts on the structure in the same step. Without it each step is one pass, loaded with the pressure of the "
        "step before: a light structure (lighter than the air it moves) then blows up, and a heavier one gets "
        "damping or oscillations that depend on the time step.");
    box->Add(coupling, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    // A second grid keeps these two fields directly below their check box. Their pointers are kept
    // because they are enabled and disabled later, and the equilibrium iteration uses the same two
    // values.
    auto* couplingGrid = NewGrid();
    wxTextCtrl* tolerance = AddNumberRow(owner, couplingGrid, "Coupling tolerance", task, atr.couplingTolerance);
    wxTextCtrl* iterations =
        AddNumberRow(owner, couplingGrid, "Coupling iterations at most", task, atr.couplingMaxIterations);
    box->Add(couplingGrid, 0, wxEXPAND | wxALL, 4);
    auto* frozen = check(
        "Frozen aerodynamic geometry (linear, fast)", atr.frozenGeometry,
        "The panels stay where they are on the undeformed mesh; the structure's motion enters the air through the "
        "panel velocities and the turn of the panel normals (the linear model of the classical flutter methods). "
        "The influence matrix of the panels is then built and factorized once, so every step is several times "
        "faster. Right for small motions: flutter onset, gusts and manoeuvres of a stiff structure. Off, the panels "
        "move with the structure and everything is solved again for the moved shape in every step: large "
        "deflections, and the limit cycle above a flutter speed. Frozen geometry carries the wake with the free "
        "stream (no roll-up).");
    box->Add(frozen, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    // Frozen geometry rules out the roll-up, so a task holding both flags as true shows this box
    // cleared. Building the panel only reads the flags and does not change the task.
    auto* relax = check(
        "Relax the wake (roll-up)", atr.relaxWake && !atr.frozenGeometry,
        "Every wake node moves in every step with the velocity the wing and the wake induce on it, so the wake "
        "rolls up. Without it the wake keeps the shape it was shed with: each row starts where the trailing edge "
        "was and is carried downstream with the free stream. The lift history in the wake is the same; the "
        "unrelaxed wake is faster, and stays smooth whatever the time step.");
    box->Add(relax, 0, wxALL, 8);
    auto* equilibrium = check(
        "Start from equilibrium (steady flight)", atr.startFromEquilibrium,
        "The run starts with the structure deformed by the steady air load, at rest, in the steady flow around it "
        "with its whole wake, as after flying long enough as it is: a load that stays as it is moves nothing, so "
        "nothing rings from the start (gusts, manoeuvres). Without it the structure starts undeformed and the flow "
        "starts at once (an impulsive start), which sets the structure vibrating. A relaxed wake starts flat and "
        "then rolls up, which disturbs the start a little.");
    box->Add(equilibrium, 0, wxLEFT | wxRIGHT, 8);
    auto* iterateEquilibrium = check(
        "Iterate the equilibrium", atr.iterateEquilibrium,
        "Air and structure are solved again until they agree on the deformed shape (coupling tolerance, coupling "
        "iterations at most): the start is at rest exactly. Without it the structure is solved once, under the "
        "air of the undeformed shape, as in the static aeroelastic task: the air's change with the deformation is "
        "left over and gives a small jolt.");
    box->Add(iterateEquilibrium, 0, wxALL, 8);

    // The lambdas below capture by value. Capturing the reference itself would give each one its
    // own copy of the task's data and edits would be lost, so they copy this pointer instead. The
    // handlers also copy the task pointer, which keeps its target alive.
    auto* self = &atr;
    // Derives the enabled states from the stored values, not from the check boxes, so it has to
    // run after a handler has written its member.
    auto apply = [=] {
        const TransientPanelStates states = TransientCheckBoxStates(*self);
        relax->Enable(states.relaxEnabled);
        iterateEquilibrium->Enable(states.iterateEquilibriumEnabled);
        tolerance->Enable(states.couplingFieldsEnabled);
        iterations->Enable(states.couplingFieldsEnabled);
    };
    // Sets the starting states; until this call all the controls are enabled whatever the task
    // holds.
    apply();
    coupling->Bind(wxEVT_CHECKBOX, [=](wxCommandEvent& e) {
        self->iterateCoupling = e.IsChecked();
        apply();
        task->TaskChanged();
    });
    frozen->Bind(wxEVT_CHECKBOX, [=](wxCommandEvent& e) {
        SetFrozenGeometry(*self, e.IsChecked());
        // SetValue sends no check box event, so the relax handler does not run here. The tick is
        // only taken away: switching frozen geometry off again enables the box but leaves the tick
        // as it is.
        if (self->frozenGeometry) relax->SetValue(false);
        apply();
        task->TaskChanged();
    });
    relax->Bind(wxEVT_CHECKBOX, [=](wxCommandEvent& e) {
        self->relaxWake = e.IsChecked();
        task->TaskChanged();
    });
    equilibrium->Bind(wxEVT_CHECKBOX, [=](wxCommandEvent& e) {
        self->startFromEquilibrium = e.IsChecked();
        apply();
        task->TaskChanged();
    });
    // This choice can also decide whether the coupling tolerance and iteration fields are of use,
    // as the equilibrium iteration stops by them, so the states are worked out again.
    iterateEquilibrium->Bind(wxEVT_CHECKBOX, [=](wxCommandEvent& e) {
        self->iterateEquilibrium = e.IsChecked();
        apply();
        task->TaskChanged();
    });
}

void AddStrideRow(wxWindow* panel, wxBoxSizer* sizer, const char* label, const TaskPtr& task, int& stride) {
    auto* grid = NewGrid();
    // With a stride of 5 and 0 typed, the commit first stores 0, then SettleStride raises it to 1
    // and the field is rewritten to show 1.
    AddNumberRow(panel, grid, label, task, stride, &SettleStride);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 4);
}

}  // namespace

// The type is tested before anything is added, so on false the sizer is untouched and the caller
// can go on with another panel. The order of the calls is the order on screen.
bool AddTransientAeroelasticPanel(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project) {
    auto* atr = dynamic_cast<TasksItemAtr*>(task.get());
    if (!atr) return false;
    AddBoundariesSelector(panel, sizer, task, project);
    AddSingleAngleConditionDialog(panel, sizer, task);
    AddReferenceValues(panel, sizer, task);
    AddVoranSolverSettings(panel, sizer, task);
    // The free stream choice is left out here because the relax and frozen geometry boxes of the
    // transient settings decide how the wake moves.
    AddWakeControl(panel, sizer, task, false);
    AddWakePropagationControl(panel, sizer, task);
    AddTransientSettings(panel, sizer, task, *atr);
    AddStructuresSelector(panel, sizer, task, project);
    AddConstraintsSelector(panel, sizer, task, project);
    AddGravitySelector(panel, sizer, task, project);
    // Each stride row stands above the requests it introduces. Field and curve results have
    // separate strides, so curves can be kept at every step while the larger fields are stored
    // less often.
    AddStrideRow(panel, sizer, "Field result stride (steps)", task, atr->fieldResultStride);
    AddResultRequestControl(panel, sizer, task, atr->fieldRequests, "Field Result Requests");
    AddResultRequestControl(panel, sizer, task, atr->wakeRequests, "Wake Result Requests");
    AddStrideRow(panel, sizer, "Curve result stride (steps)", task, atr->curveResultStride);
    AddResultRequestControl(panel, sizer, task, atr->curveRequests, "Curve Result Requests");
    return true;
}

}  // namespace TaskPanels
