/*
 * Builds two export dialogs on a shared base and turns the state of their controls into an options
 * record. Each constructor creates its controls with the base helpers, sets the sizer and then
 * calls UpdateVisibility. A change of content runs UpdateVisibility again, which for the two task
 * contents goes on to RefillTasks, UpdateInformation and the dialog's own EnableRequests; a change
 * of task joins that path at UpdateInformation. Check lists and the task choice hold only text, so
 * parallel vectors map their rows back to ids and task indices. Export calls FillOptions before
 * the dialog closes.
 */
#include "exporters/ExportDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

#include "document/ProjectData.h"
#include "exporters/ExportTask.h"

namespace {

// Appends one row and one label per map entry, so the two vectors stay equal in length and index i
// means the same entry in both. Nothing is cleared here, which lets several maps be joined into
// one list by calling this repeatedly with different kinds.
template <class Map>
void RowsOf(const Map& map, std::vector<std::pair<int, int>>& rows, std::vector<wxString>& names, int kind = 0,
            const wxString& suffix = wxString()) {
    for (const auto& [id, record] : map) {
        rows.push_back({kind, static_cast<int>(id)});
        names.push_back(wxString::FromUTF8(record.name) + suffix);
    }
}

// Sets keep the default kind 0, which is also what Checked() looks for when it is called without
// an argument.
void SetRows(const NamedSetMap& sets, std::vector<std::pair<int, int>>& rows, std::vector<wxString>& names) {
    RowsOf(sets.sets, rows, names);
}

// Each id once, in first-seen order.
// The information line of an aerodynamic task's pressure result; empty for
// other tasks.
wxString PressureInformation(const ExportTask& task) {
    // Tested before the type, so a running task of any type gets this line and no panel count.
    if (task.running) return "The task is running: export it once its run has ended";
    if (task.type == ExportTaskType::AeroSteadyState || task.type == ExportTaskType::AngleOfAttackSweep) {
        const int k = static_cast<int>(task.panels.size());
        if (task.hasPressure && k > 0) return wxString::Format("Aero pressures: %d panels", k);
        // Panels without a pressure result are told apart from no panels at all: 40 panels and
        // hasPressure false end here, 0 panels fall through to "not run yet".
        if (k > 0) return "Manometer Pressure not available in task";
        return "Aero pressures: task not run yet";
    }
    if (task.type == ExportTaskType::AeroelasticStatic) {
        // The stored panel count matters only along with a pressure result; without one it is
        // taken as 0 and the text says the task has not run.
        const int n = task.hasPressure ? task.pressurePanelCount : 0;
        return n >= 1 ? wxString::Format("Aero pressures: %d panels", n) : wxString("Aero pressures: task not run yet");
    }
    // UpdateInformation keeps the label hidden for an empty text.
    return wxString();
}

}  // namespace

// Walks the control and the rows side by side and stops at the shorter one; without a control the
// result is empty. The kind is needed because ids from different maps may coincide: with rows
// (0,4), (0,9), (1,4) all checked, Checked(1) gives {4} and Checked(0) gives {4, 9}.
std::vector<int> ExportCheckList::Checked(int kind) const {
    std::vector<int> ids;
    for (unsigned i = 0; list && i < list->GetCount() && i < rows.size(); ++i)
        if (list->IsChecked(i) && rows[i].first == kind) ids.push_back(rows[i].second);
    return ids;
}

// Keeps a reference to the project, which therefore has to outlive the dialog. No controls are
// made here; the derived constructors add them in the order they should appear.
ExportDialogBase::ExportDialogBase(wxWindow* parent, const ProjectData& project, const wxString& title,
                                   const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, size), project_(project) {}

int ExportDialogBase::ChosenTaskIndex() const {
    const int row = task_ ? task_->GetSelection() : wxNOT_FOUND;
    // Rows are not task indices, since RefillTasks leaves out tasks that do not fit. If only tasks
    // 1 and 3 fit, taskIndices_ is {-1, 1, 3}: row 2 gives 3 and row 0, "(none)", gives -1.
    // wxNOT_FOUND is negative and also ends as -1.
    return row >= 0 && row < static_cast<int>(taskIndices_.size()) ? taskIndices_[static_cast<std::size_t>(row)] : -1;
}

void ExportDialogBase::AddContentControls(wxSizer* sizer) {
    // The order of the labels has to match the Content enum, because the selected position is
    // compared directly with its values.
    const wxString contents[] = {"Custom model", "Specific task", "Aero pressure"};
    content_ = new wxRadioBox(this, wxID_ANY, "Content", wxDefaultPosition, wxDefaultSize, 3, contents, 1,
                              wxRA_SPECIFY_ROWS);
    content_->SetSelection(CustomModel);
    sizer->Add(content_, 0, wxEXPAND | wxALL, 5);
    taskRow_ = new wxBoxSizer(wxHORIZONTAL);
    taskRow_->Add(new wxStaticText(this, wxID_ANY, "Task:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    task_ = new wxChoice(this, wxID_ANY);
    taskRow_->Add(task_, 1, wxEXPAND);
    sizer->Add(taskRow_, 0, wxEXPAND | wxALL, 5);
    // Created here but not put into a sizer: each dialog adds it where it wants it, the Nastran
    // one below the SID row and the Abaqus one right below the task row.
    info_ = new wxStaticText(this, wxID_ANY, wxString());
    // UpdateVisibility is virtual, so this reaches the dialog's own version, which shows the right
    // panels and refills the task list.
    content_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { UpdateVisibility(); });
    task_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        if (content_->GetSelection() != CustomModel) UpdateInformation();
    });
}

ExportCheckList ExportDialogBase::AddCheckList(wxWindow* parent, wxSizer* sizer, const wxString& title,
                                               std::vector<std::pair<int, int>>& rows, std::vector<wxString>& names,
                                               bool checked) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    ExportCheckList list;
    // Moving leaves the source vector in an unspecified state, so it is cleared explicitly before
    // the caller fills it again for the next list.
    list.rows = std::move(rows);
    rows.clear();
    wxArrayString items;
    for (const wxString& n : names) items.Add(n);
    names.clear();
    // The check list is a child of the static box, not of the parent window, as wxWidgets wants
    // for controls inside a wxStaticBoxSizer. The items are in the order of list.rows, which
    // Checked() relies on.
    list.list = new wxCheckListBox(box->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(-1, 80), items);
    for (unsigned i = 0; i < list.list->GetCount(); ++i) list.list->Check(i, checked);
    box->Add(list.list, 1, wxEXPAND);
    sizer->Add(box, 1, wxEXPAND | wxALL, 3);
    return list;
}

void ExportDialogBase::AddModelLists(wxWindow* parent, wxSizer* sizer, bool checked) {
    std::vector<std::pair<int, int>> rows;
    std::vector<wxString> names;
    auto* grid = new wxGridSizer(2, 3, 0, 0);
    // Three maps go into the same vectors before one AddCheckList call, so all structures share
    // one list. The suffix tells the user the kind, and the stored kind lets FillOptions separate
    // them again.
    RowsOf(project_.shellStructures.items, rows, names, ShellKind, " (shell)");
    RowsOf(project_.solidStructures.items, rows, names, SolidKind, " (solid)");
    RowsOf(project_.beamStructures.items, rows, names, BeamKind, " (beam)");
    structures_ = AddCheckList(parent, grid, "Structures", rows, names, checked);
    RowsOf(project_.constraints.items, rows, names);
    constraints_ = AddCheckList(parent, grid, "Constraints", rows, names, checked);
    RowsOf(project_.mpcs.items, rows, names);
    mpcs_ = AddCheckList(parent, grid, "Multi point constraints", rows, names, checked);
    RowsOf(project_.forces.items, rows, names);
    forces_ = AddCheckList(parent, grid, "Forces", rows, names, checked);
    RowsOf(project_.pressures.items, rows, names);
    pressures_ = AddCheckList(parent, grid, "Pressures", rows, names, checked);
    RowsOf(project_.gravityLoads.items, rows, names);
    gravity_ = AddCheckList(parent, grid, "Gravity / acceleration", rows, names, checked);
    // Proportion 2 against the set lists above: the Nastran dialog gives those 1, so this grid
    // gets twice their share of the height, while the Abaqus dialog gives them 2 and both shares
    // are equal.
    sizer->Add(grid, 2, wxEXPAND);
}

void ExportDialogBase::AddButtons(wxSizer* sizer) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "Export..."), 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);
    // The handler does not skip the event, so the default OK handling of wxDialog does not run as
    // well. The options are filled first, so they are complete when the modal call returns to its
    // caller. Cancel has no handler here and leaves the options as they were.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        FillOptions();
        EndModal(wxID_OK);
    }, wxID_OK);
}

// Rebuilds the task choice for the current content and keeps the chosen task if it still fits.
// Called for the two task contents only, so any content other than SpecificTask is treated as
// AeroPressure.
void ExportDialogBase::RefillTasks() {
    // Has to be read before the choice and taskIndices_ are cleared, and as a task index rather
    // than a row, since the same task may land on another row in the new list.
    const int remembered = ChosenTaskIndex();
    const int content = content_->GetSelection();
    task_->Clear();
    taskIndices_.clear();
    task_->Append("(none)");
    // Each Append to the choice is paired with a push here; an entry added to one alone would
    // shift all later rows to the wrong task.
    taskIndices_.push_back(-1);
    int select = 0;
    for (int i = 0; i < static_cast<int>(project_.tasks.size()); ++i) {
        const std::optional<ExportTask> task = ExportTaskAt(project_, i);
        if (!task) continue;
        const int t = task->type;
        // Static aeroelastic tasks fit both contents, so such a choice survives a switch between
        // them. A linear static task does not fit the pressure content, and the selection falls
        // back to row 0, "(none)".
        const bool fits = content == SpecificTask ? (t == ExportTaskType::NaturalFrequencies ||
                                                     t == ExportTaskType::LinearStatic ||
                                                     t == ExportTaskType::LinearBuckling ||
                                                     t == ExportTaskType::AeroelasticStatic)
                                                  : (t == ExportTaskType::AeroSteadyState ||
                                                     t == ExportTaskType::AeroelasticStatic ||
                                                     t == ExportTaskType::AngleOfAttackSweep);
        if (!fits) continue;
        task_->Append(wxString::FromUTF8(task->name));
        taskIndices_.push_back(i);
        if (i == remembered) select = static_cast<int>(taskIndices_.size()) - 1;
    }
    task_->SetSelection(select);
    // SetSelection sends no choice event, so the label and the request boxes have to be updated by
    // hand.
    UpdateInformation();
}

void ExportDialogBase::UpdateInformation() {
    // Hidden first, so that the text of the previously chosen task does not stay when the new one
    // has nothing to tell.
    info_->Hide();
    const int index = ChosenTaskIndex();
    const std::optional<ExportTask> task = ExportTaskAt(project_, index);
    const int type = task ? task->type : -1;
    const wxString information = task ? PressureInformation(*task) : wxString();
    if (!information.empty()) {
        info_->SetLabel(information);
        info_->Show();
    }
    // Without a task the type is -1, which matches no static type, so the boxes bound to static
    // tasks are disabled.
    EnableRequests(type);
    // Showing or hiding the label changes the space the sizer has to share out.
    Layout();
}

// ---- Nastran ------------------------------------------------------------------

NastranExportDialog::NastranExportDialog(wxWindow* parent, const ProjectData& project)
    : ExportDialogBase(parent, project, "Export Nastran", wxSize(560, 700)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    const wxString formats[] = {"Free format", "Small field", "Large field"};
    fieldFormat_ = new wxRadioBox(this, wxID_ANY, "Field format", wxDefaultPosition, wxDefaultSize, 3, formats, 1,
                                  wxRA_SPECIFY_ROWS);
    // Starts at "Small field". FillOptions stores the position itself: 0 free, 1 small, 2 large,
    // so the order of the labels is part of the meaning.
    fieldFormat_->SetSelection(1);
    top->Add(fieldFormat_, 0, wxEXPAND | wxALL, 5);
    AddContentControls(top);
    sidRow_ = new wxBoxSizer(wxHORIZONTAL);
    sidRow_->Add(new wxStaticText(this, wxID_ANY, "Load SID:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // Limited to 1 through 99999, starting at 1.
    loadSid_ = new wxSpinCtrl(this, wxID_ANY, "1", wxDefaultPosition, wxSize(80, -1), wxSP_ARROW_KEYS, 1, 99999, 1);
    sidRow_->Add(loadSid_, 0);
    top->Add(sidRow_, 0, wxALL, 5);
    top->Add(info_, 0, wxALL, 5);

    outputPanel_ = new wxPanel(this);
    auto* outputSizer = new wxBoxSizer(wxVERTICAL);
    auto* requests = new wxStaticBoxSizer(wxHORIZONTAL, outputPanel_, "Output requests");
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    // Makes a request box inside the static box, adds it to one of the two columns and returns it
    // for the member that FillOptions reads later.
    auto box = [&](wxSizer* column, const wxString& label, bool checked) {
        auto* c = new wxCheckBox(requests->GetStaticBox(), wxID_ANY, label);
        c->SetValue(checked);
        column->Add(c, 0, wxALL, 2);
        return c;
    };
    displacements_ = box(left, "Displacements", true);
    stresses_ = box(left, "Stresses (corner)", true);
    elementForces_ = box(left, "Element forces", false);
    spcForces_ = box(left, "SPC forces", false);
    strainEnergy_ = box(left, "Strain energy", false);
    f06_ = box(right, "F06 (text)", true);
    op2_ = box(right, "OP2 (binary)", false);
    h5_ = box(right, "H5 (HDF5)", false);
    requests->Add(left, 1, wxEXPAND);
    requests->Add(right, 1, wxEXPAND);
    outputSizer->Add(requests, 0, wxEXPAND);
    const wxString solvers[] = {"MSC Nastran", "NX / SimCenter"};
    solver_ = new wxRadioBox(outputPanel_, wxID_ANY, "Solver", wxDefaultPosition, wxDefaultSize, 2, solvers, 1,
                             wxRA_SPECIFY_ROWS);
    outputSizer->Add(solver_, 0, wxEXPAND | wxTOP, 5);
    outputPanel_->SetSizer(outputSizer);
    top->Add(outputPanel_, 0, wxEXPAND | wxALL, 5);

    selectionPanel_ = new wxPanel(this);
    auto* selection = new wxBoxSizer(wxVERTICAL);
    auto* setsRow = new wxBoxSizer(wxHORIZONTAL);
    const MeshData& mesh = project.Mesh();
    // One pair of vectors serves all the lists below, because AddCheckList empties both each time.
    std::vector<std::pair<int, int>> rows;
    std::vector<wxString> names;
    SetRows(mesh.vertexSets, rows, names);
    // The lists of this dialog start fully checked, so a custom export covers everything unless
    // the user unchecks rows; the Abaqus dialog starts with nothing checked.
    vertexSets_ = AddCheckList(selectionPanel_, setsRow, "Vertex sets", rows, names, true);
    SetRows(mesh.surfaceSets, rows, names);
    surfaceSets_ = AddCheckList(selectionPanel_, setsRow, "Surface sets", rows, names, true);
    SetRows(mesh.volumeSets, rows, names);
    volumeSets_ = AddCheckList(selectionPanel_, setsRow, "Volume sets", rows, names, true);
    selection->Add(setsRow, 1, wxEXPAND);
    AddModelLists(selectionPanel_, selection, true);
    selectionPanel_->SetSizer(selection);
    top->Add(selectionPanel_, 1, wxEXPAND | wxALL, 5);
    AddButtons(top);
    SetSizer(top);
    // Comes after SetSizer because it works through GetSizer(), and after all panels exist because
    // it shows and hides them. The content is still CustomModel, so the task list is not filled
    // yet.
    UpdateVisibility();
}

void NastranExportDialog::UpdateVisibility() {
    const int content = content_->GetSelection();
    const bool custom = content == CustomModel;
    // The task and SID rows are sizers, not windows, so they are hidden through the parent sizer;
    // the panels are windows and are hidden directly.
    GetSizer()->Show(taskRow_, !custom, true);
    outputPanel_->Show(content == SpecificTask);
    GetSizer()->Show(sidRow_, content == AeroPressure, true);
    selectionPanel_->Show(custom);
    if (custom)
        info_->Hide();
    else
        RefillTasks();
    Layout();
}

// Disabling a box keeps its check mark, so the user's choice comes back with the next static task.
// FillOptions therefore has to test IsEnabled as well as the value.
void NastranExportDialog::EnableRequests(int taskType) {
    const bool isStatic = taskType == ExportTaskType::LinearStatic || taskType == ExportTaskType::AeroelasticStatic;
    stresses_->Enable(isStatic);
    elementForces_->Enable(isStatic);
    spcForces_->Enable(isStatic);
}

void NastranExportDialog::FillOptions() {
    // Starts from a fresh record, so ids from an earlier call do not remain when the content has
    // changed since.
    options_ = NastranExportOptions{};
    options_.fieldFormat = fieldFormat_->GetSelection();
    const int content = content_->GetSelection();
    options_.taskIndex = content == CustomModel ? -1 : ChosenTaskIndex();
    options_.aeroPressure = content == AeroPressure;
    options_.loadSid = loadSid_->GetValue();
    if (content == CustomModel) {
        options_.vertexSetIds = vertexSets_.Checked();
        options_.surfaceSetIds = surfaceSets_.Checked();
        options_.volumeSetIds = volumeSets_.Checked();
        // The one list that mixes kinds is read three times. ShellKind is 0, the default argument,
        // so a plain Checked() would return the shells alone.
        options_.shellStructureIds = structures_.Checked(ShellKind);
        options_.solidStructureIds = structures_.Checked(SolidKind);
        options_.beamStructureIds = structures_.Checked(BeamKind);
        options_.constraintIds = constraints_.Checked();
        options_.mpcIds = mpcs_.Checked();
        options_.forceIds = forces_.Checked();
        options_.pressureIds = pressures_.Checked();
        options_.gravityIds = gravity_.Checked();
        return;
    }
    const std::optional<ExportTask> task = ExportTaskAt(project_, options_.taskIndex);
    // The pressure content is finished with the common fields set above, and so is a task content
    // with no task found.
    if (content != SpecificTask || !task) return;
    // The next line replaces the whole record, so the field format and load SID set above are kept
    // in this copy and put back afterwards.
    const NastranExportOptions chosen = options_;
    options_ = NastranExportOptionsFromTask(chosen.taskIndex, *task);
    options_.fieldFormat = chosen.fieldFormat;
    options_.loadSid = chosen.loadSid;
    options_.outDisplacements = displacements_->GetValue();
    options_.outStrainEnergy = strainEnergy_->GetValue();
    options_.outF06 = f06_->GetValue();
    options_.outOp2 = op2_->GetValue();
    options_.outH5 = h5_->GetValue();
    // A box left checked but disabled counts as not requested: with "Stresses (corner)" checked
    // and a frequency task chosen, this gives false.
    options_.outStresses = stresses_->IsEnabled() && stresses_->GetValue();
    options_.outElementForces = elementForces_->IsEnabled() && elementForces_->GetValue();
    options_.outSpcForces = spcForces_->IsEnabled() && spcForces_->GetValue();
    // Position 1 is "NX / SimCenter" in the solver box.
    options_.nxSolver = solver_->GetSelection() == 1;
}

// ---- Abaqus -------------------------------------------------------------------

AbaqusExportDialog::AbaqusExportDialog(wxWindow* parent, const ProjectData& project)
    : ExportDialogBase(parent, project, "Export Abaqus", wxSize(560, 760)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    AddContentControls(top);
    top->Add(info_, 0, wxALL, 5);

    outputPanel_ = new wxPanel(this);
    auto* requests = new wxStaticBoxSizer(wxVERTICAL, outputPanel_, "Output requests (*OUTPUT, FIELD)");
    // The boxes go straight into the static box sizer, in one column, in the order of the calls
    // below.
    auto box = [&](const wxString& label, bool checked) {
        auto* c = new wxCheckBox(requests->GetStaticBox(), wxID_ANY, label);
        c->SetValue(checked);
        requests->Add(c, 0, wxALL, 2);
        return c;
    };
    u_ = box("Displacements (U)", true);
    s_ = box("Stresses (S)", true);
    rf_ = box("Reaction forces (RF)", false);
    sf_ = box("Section forces (SF)", false);
    ener_ = box("Strain energy (ENER)", false);
    outputPanel_->SetSizer(requests);
    top->Add(outputPanel_, 0, wxEXPAND | wxALL, 5);

    listsPanel_ = new wxPanel(this);
    auto* lists = new wxBoxSizer(wxVERTICAL);
    const MeshData& mesh = project.Mesh();
    std::vector<std::pair<int, int>> rows;
    std::vector<wxString> names;
    // Four set lists in two rows of two; the face sets exist in this dialog only, so their list is
    // a member of it and not of the base.
    auto* sets = new wxGridSizer(2, 2, 0, 0);
    SetRows(mesh.vertexSets, rows, names);
    vertexSets_ = AddCheckList(listsPanel_, sets, "Vertex sets", rows, names, false);
    SetRows(mesh.surfaceSets, rows, names);
    surfaceSets_ = AddCheckList(listsPanel_, sets, "Surface element sets", rows, names, false);
    SetRows(mesh.volumeSets, rows, names);
    volumeSets_ = AddCheckList(listsPanel_, sets, "Volume element sets", rows, names, false);
    SetRows(mesh.faceSets, rows, names);
    faceSets_ = AddCheckList(listsPanel_, sets, "Face sets", rows, names, false);
    lists->Add(sets, 2, wxEXPAND);
    AddModelLists(listsPanel_, lists, false);
    listsPanel_->SetSizer(lists);
    top->Add(listsPanel_, 1, wxEXPAND | wxALL, 5);
    AddButtons(top);
    SetSizer(top);
    // Needs the sizer and both panels in place, as in the Nastran dialog.
    UpdateVisibility();
}

// The check lists belong to the custom content and the output requests to a specific task; the
// pressure content shows neither, just the task row and the information label.
void AbaqusExportDialog::UpdateVisibility() {
    const int content = content_->GetSelection();
    const bool custom = content == CustomModel;
    GetSizer()->Show(taskRow_, !custom, true);
    listsPanel_->Show(custom);
    outputPanel_->Show(content == SpecificTask);
    if (custom)
        info_->Hide();
    else
        RefillTasks();
    Layout();
}

void AbaqusExportDialog::EnableRequests(int taskType) {
    const bool isStatic = taskType == ExportTaskType::LinearStatic || taskType == ExportTaskType::AeroelasticStatic;
    s_->Enable(isStatic);
    sf_->Enable(isStatic);
    // Reaction forces are open to all task types, which is why FillOptions reads this box without
    // asking whether it is enabled.
    rf_->Enable(true);
}

void AbaqusExportDialog::FillOptions() {
    options_ = AbaqusExportOptions{};
    const int content = content_->GetSelection();
    options_.aeroPressureOnly = content == AeroPressure;
    // The custom content stores -1 even if a task was chosen earlier, since the hidden task choice
    // keeps its selection.
    options_.taskIndex = content == CustomModel ? -1 : ChosenTaskIndex();
    if (content == CustomModel) {
        options_.vertexSets = vertexSets_.Checked();
        options_.surfaceSets = surfaceSets_.Checked();
        options_.volumeSets = volumeSets_.Checked();
        options_.faceSets = faceSets_.Checked();
        options_.shellStructures = structures_.Checked(ShellKind);
        options_.solidStructures = structures_.Checked(SolidKind);
        options_.beamStructures = structures_.Checked(BeamKind);
        options_.constraints = constraints_.Checked();
        options_.multiPointConstraints = mpcs_.Checked();
        options_.forces = forces_.Checked();
        options_.pressures = pressures_.Checked();
        options_.gravityLoads = gravity_.Checked();
        return;
    }
    const std::optional<ExportTask> task = ExportTaskAt(project_, options_.taskIndex);
    if (content != SpecificTask || !task) return;
    // Replaces the record with one derived from the task; the index argument is evaluated before
    // the assignment overwrites it. The request boxes have to be applied after this, or their
    // values would be lost.
    options_ = AbaqusExportOptionsFromTask(options_.taskIndex, *task);
    options_.outputU = u_->GetValue();
    options_.outputS = s_->IsEnabled() && s_->GetValue();
    options_.outputRF = rf_->GetValue();
    options_.outputSF = sf_->IsEnabled() && sf_->GetValue();
    options_.outputENER = ener_->GetValue();
}
