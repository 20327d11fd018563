/*
 * Builds the settings panels of the flutter and the static aeroelastic task by appending titled
 * boxes, top to bottom, to the sizer it is given. The task is tried as one type and then as the
 * other; if neither fits, the sizer is left untouched and false lets the caller try another
 * builder. Common blocks that take the base task pointer supply the shared settings, while the
 * flutter numbers are bound here to members of the derived task. There is no apply step: a number
 * row writes an accepted value straight into the task and then calls TaskChanged.
 */
#include "tasks/AeroelasticTaskPanels.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tasks/FlutterTask.h"
#include "tasks/StaticAeroelasticTask.h"
#include "tasks/TaskPanelLogic.h"

namespace TaskPanels {

namespace {

// A number field bound to a member of the task: Enter or leaving the field
// commits a text the user changed that reads as a different number.
template <class T>
wxTextCtrl* AddNumberRow(wxWindow* parent, wxFlexGridSizer* grid, const char* label, const TaskPtr& task, T& member,
                         const char* tooltip = nullptr) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(TaskNumberText(member)), wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
    if (tooltip) field->SetToolTip(wxString::FromUTF8(tooltip));
    // The closure holds a copy of the task pointer beside a reference to the member, and it runs
    // long after this function has returned. The member must therefore lie inside the task that is
    // passed, not in a local copy.
    auto commit = [field, task, &member] {
        if (CommitTaskNumber(field->GetValue().utf8_string(), field->IsModified(), member)) {
            // Clearing the modified mark makes the focus loss that follows an Enter find an
            // unedited text, so one edit is reported once. A text that was not accepted keeps its
            // mark and is tried again at the next Enter or focus loss.
            field->DiscardEdits();
            task->TaskChanged();
        }
    };
    field->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
    field->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& e) {
        commit();
        // The toolkit has work of its own to do on a focus change and gets the event only if the
        // handler skips it.
        e.Skip();
    });
    grid->Add(field, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    return field;
}

// A titled box with a two-column grid of label and field rows.
struct GridBox {
    wxStaticBoxSizer* box;
    // Controls inside the box are made children of the static box, not of the panel around it, so
    // that window is kept beside the sizer.
    wxWindow* owner;
    wxFlexGridSizer* grid;
};

GridBox AddGridBox(wxWindow* panel, wxBoxSizer* sizer, const char* title) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, title);
    sizer->Add(box, 0, wxEXPAND | wxALL, 4);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    return {box, box->GetStaticBox(), grid};
}

// afl must be the same object as task: the rows refer to members of afl, but their handlers notify
// through task.
void AddFlutterPanel(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, TasksItemAfl& afl, ProjectData& project) {
    AddBoundariesSelector(panel, sizer, task, project);
    GridBox speeds = AddGridBox(panel, sizer, "Airspeeds");
    AddNumberRow(speeds.owner, speeds.grid, "Start airspeed", task, afl.startAirspeed);
    AddNumberRow(speeds.owner, speeds.grid, "End airspeed", task, afl.endAirspeed);
    AddNumberRow(speeds.owner, speeds.grid, "Increment", task, afl.airspeedIncrement,
                 "Each mode is followed from one airspeed to the next by its shape: keep the increment small enough "
                 "that the modes change little between two airspeeds (a few percent of the range). The flutter speed "
                 "is interpolated between the two airspeeds where the damping crosses zero.");
    AddReferenceValues(panel, sizer, task);
    GridBox modes = AddGridBox(panel, sizer, "Modes");
    AddNumberRow(modes.owner, modes.grid, "Number of modes", task, afl.numModes,
                 "Number of the structure's lowest modes the flutter solution is built from. 0: all modes up to the "
                 "upper frequency. Modes well above the flutter frequency change little: a few above the highest one "
                 "of interest are enough.");
    AddNumberRow(modes.owner, modes.grid, "Upper frequency", task, afl.modeUpperFrequency,
                 "Upper frequency limit of the modes in Hz. 0: no limit, the given number of lowest modes.");
    GridBox solution = AddGridBox(panel, sizer, "Flutter Solution");
    AddNumberRow(solution.owner, solution.grid, "Structural damping coefficient", task, afl.structuralDamping,
                 "Structural damping G of every mode (as Nastran's PARAM,G): the damping of the V-g curves starts at "
                 "-G. 0: none.");
    AddNumberRow(solution.owner, solution.grid, "Reduced frequencies", task, afl.reducedFrequencyCount,
                 "Number of reduced frequencies k = omega b / V (b half the MAC) the air's forces are calculated at: "
                 "zero and the others spread over what the modes and airspeeds need. The flutter solution "
                 "interpolates between them.");
    auto* note = new wxStaticText(
        solution.owner, wxID_ANY,
        "Linear about the undeformed shape, the flow along x. The panels stay where they are and the modes enter "
        "their boundary condition (as the transient task's frozen geometry); solved with source/dipole "
        "singularities. The far wake rows (wake length over number of rows) should be short against the shortest "
        "wavelength, the wake a few chords long.");
    // Breaks the paragraph into lines of at most 300 pixels; unwrapped, it would ask for the width
    // of its whole text on one line.
    note->Wrap(300);
    solution.box->Add(note, 0, wxALL, 4);
    AddVoranSolverSettings(panel, sizer, task);
    // False leaves out the free stream check box, in keeping with the note above that the flow is
    // along x.
    AddWakeControl(panel, sizer, task, false);
    AddWakePropagationControl(panel, sizer, task);
    AddStructuresSelector(panel, sizer, task, project);
    AddConstraintsSelector(panel, sizer, task, project);
    AddResultRequestControl(panel, sizer, task, afl.fieldRequests, "Field Result Requests");
}

}  // namespace

bool AddAeroelasticTaskPanel(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project) {
    if (auto* afl = dynamic_cast<TasksItemAfl*>(task.get())) {
        AddFlutterPanel(panel, sizer, task, *afl, project);
        return true;
    }
    // Unlike the flutter panel, this one sets a single flow condition and gravity, and its wake
    // may follow the free stream.
    if (auto* aes = dynamic_cast<TasksItemAes*>(task.get())) {
        AddBoundariesSelector(panel, sizer, task, project);
        AddSingleAngleConditionDialog(panel, sizer, task);
        AddReferenceValues(panel, sizer, task);
        AddVoranSolverSettings(panel, sizer, task);
        AddWakeControl(panel, sizer, task, true);
        AddWakePropagationControl(panel, sizer, task);
        AddStructuresSelector(panel, sizer, task, project);
        AddConstraintsSelector(panel, sizer, task, project);
        AddGravitySelector(panel, sizer, task, project);
        AddResultRequestControl(panel, sizer, task, aes->fieldRequests, "Field Result Requests");
        AddResultRequestControl(panel, sizer, task, aes->tableRequests, "Table Result Requests");
        AddResultRequestControl(panel, sizer, task, aes->wakeRequests, "Wake Result Requests");
        return true;
    }
    return false;
}

}  // namespace TaskPanels
