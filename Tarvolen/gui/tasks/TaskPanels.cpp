/*
 * Assembles the property panel of a task and supplies the blocks that the builders for the single
 * task types share. MakeTaskPanel puts the run controls on top and then offers the task to one
 * builder after another until one accepts it. The blocks append titled boxes to the sizer, fill
 * them from the task and bind handlers that write changes back at once. Those handlers outlive the
 * call that made them: they hold the task by pointer copy but the project by reference, so the
 * project must outlive the panel. Unlike settings, the state of the run buttons is polled.
 */
#include "tasks/TaskPanels.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "tasks/AerodynamicTaskPanels.h"
#include "tasks/AeroelasticTaskPanels.h"
#include "tasks/StructuralTaskPanels.h"
#include "tasks/TaskPanelRows.h"
#include "tasks/TransientAeroelasticPanel.h"
#include "trees/TreePanelBase.h"

namespace TaskPanels {

namespace {

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

void AddLabel(wxWindow* parent, wxFlexGridSizer* grid, const char* label) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
}

wxStaticBoxSizer* AddBox(wxWindow* parent, wxBoxSizer* sizer, const char* title) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    sizer->Add(box, 0, wxEXPAND | wxALL, 4);
    return box;
}

}  // namespace

void AddRunControls(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project,
                    std::function<void()> onShowLog) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The position of a label is also the index into RunButtonStates and the case in the switch
    // below, so the three orders must change together.
    const char* labels[4] = {"Run", "Pause", "Resume", "Stop"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new wxButton(parent, wxID_ANY, labels[i]);
        // The small minimum width lets the four buttons share a narrow row equally instead of each
        // insisting on the width of its label.
        button->SetMinSize(wxSize(20, -1));
        row->Add(button, 1, wxRIGHT, 4);
        // The toolkit sends this event repeatedly, mostly when idle, so the buttons follow a run
        // that starts or ends by itself without the task having to notify the panel.
        button->Bind(wxEVT_UPDATE_UI, [task, i](wxUpdateUIEvent& e) { e.Enable(RunButtonStates(*task)[i]); });
        button->Bind(wxEVT_BUTTON, [task, i, &project, onShowLog](wxCommandEvent&) {
            switch (i) {
                case 0: ClickRun(*task, project, onShowLog); break;
                case 1: task->Pause(); break;
                case 2: task->Resume(); break;
                default: task->Stop(); break;
            }
        });
    }
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
}

void AddSelector(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project, SelectorKind kind) {
    if (!SelectorShown(kind, project)) return;
    // The apply closure is copied into several handlers; the shared pointer lets all copies use
    // one entry list, which lives as long as the controls do.
    auto entries = std::make_shared<std::vector<SelectorEntry>>(SelectorEntries(kind, project));
    auto* box = AddBox(parent, sizer, SelectorTitle(kind));
    wxWindow* owner = box->GetStaticBox();
    auto* list = new wxCheckListBox(owner, wxID_ANY);
    const std::vector<bool> ticks = SelectorTicks(kind, *entries, *task);
    for (std::size_t i = 0; i < entries->size(); ++i) {
        list->Append(Text((*entries)[i].label));
        list->Check(static_cast<unsigned>(i), ticks[i]);
    }
    list->SetMinSize(wxSize(-1, SelectorListHeight(list->GetCharHeight(), static_cast<int>(entries->size()),
                                                   SelectorVisibleRows(kind))));
    // Collects one flag per row, in the order of the entries, and hands over the complete state,
    // not just the row that changed. The rows must therefore keep the order in which they were
    // appended.
    auto apply = [list, entries, task, kind, &project] {
        std::vector<bool> now;
        for (unsigned i = 0; i < list->GetCount(); ++i) now.push_back(list->IsChecked(i));
        ApplySelection(*task, kind, *entries, now, project);
    };
    if (kind != SelectorKind::Gravity) {
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* all = new wxButton(owner, wxID_ANY, "Select All");
        auto* none = new wxButton(owner, wxID_ANY, "Deselect All");
        buttons->Add(all, 0, wxRIGHT, 4);
        buttons->Add(none, 0);
        box->Add(buttons, 0, wxLEFT | wxTOP, 4);
        auto setAll = [list, apply](bool tick) {
            // Check does not raise the list's own event, so the task is updated once, after the
            // last row, and not once per row.
            for (unsigned i = 0; i < list->GetCount(); ++i) list->Check(i, tick);
            apply();
        };
        all->Bind(wxEVT_BUTTON, [setAll](wxCommandEvent&) { setAll(true); });
        none->Bind(wxEVT_BUTTON, [setAll](wxCommandEvent&) { setAll(false); });
    }
    list->Bind(wxEVT_CHECKLISTBOX, [apply](wxCommandEvent&) { apply(); });
    // Added after the buttons, and so placed below them, although the list was created first.
    box->Add(list, 1, wxEXPAND | wxALL, 4);
}

// Each of the two lists decides for itself whether it is shown, so either can be absent.
void AddConstraintsSelector(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project) {
    AddSelector(parent, sizer, task, project, SelectorKind::Constraints);
    AddSelector(parent, sizer, task, project, SelectorKind::Mpcs);
}

void AddResultRequestControl(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task,
                             std::vector<ResultRequestDef>& requests, const std::string& title) {
    auto* box = AddBox(parent, sizer, title.c_str());
    auto* scrolled = new wxScrolledWindow(box->GetStaticBox(), wxID_ANY);
    scrolled->SetScrollRate(0, 10);
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (ResultRequestDef& request : requests) {
        auto* check = new wxCheckBox(scrolled, wxID_ANY, Text(request.label));
        // A request without a flag is shown unticked, and clicking it stores nothing but still
        // reports a change.
        check->SetValue(request.flag && request.flag->load());
        check->Enable(request.editable);
        // The handler keeps the flag's address and not the request, so it does not depend on the
        // vector staying in place. The flag itself has to live as long as the task.
        std::atomic<bool>* flag = request.flag;
        check->Bind(wxEVT_CHECKBOX, [task, flag](wxCommandEvent& e) {
            if (flag) flag->store(e.IsChecked());
            task->TaskChanged();
        });
        column->Add(check, 0, wxLEFT | wxTOP, 4);
    }
    scrolled->SetSizer(column);
    if (!requests.empty()) {
        // Shows at most ten rows and scrolls the rest. Fifteen requests with a total height of 300
        // give 20 per row and a minimum height of 200; four requests get their full height, less
        // what the integer division drops. The test for an empty list also prevents a division by
        // zero.
        const int n = static_cast<int>(requests.size());
        scrolled->SetMinSize(wxSize(-1, column->GetMinSize().y / n * std::min(n, 10)));
    }
    box->Add(scrolled, 1, wxEXPAND | wxALL, 4);
}

// Shows one flow in two forms, as speed and angles or as velocity components. The task stores only
// the speed and angles; components are computed for display and converted back when edited. Both
// panels are built at once, flowAsAngles selects the visible one, and the toggle refreshes the one
// about to appear.
void AddSingleAngleConditionDialog(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task) {
    auto* box = AddBox(parent, sizer, "Flow definition");
    wxWindow* owner = box->GetStaticBox();
    auto* toggle = new wxButton(owner, wxID_ANY, task->flowAsAngles ? "Show components" : "Show angles");
    box->Add(toggle, 0, wxALL, 4);

    auto* angles = new wxPanel(owner);
    auto* angleGrid = NewGrid();
    wxTextCtrl* speedField = AddNumberRow(angles, angleGrid, "Airspeed", task, task->airspeed);
    wxTextCtrl* alphaField = AddNumberRow(angles, angleGrid, "Angle of attack", task, task->angleOfAttack);
    wxTextCtrl* betaField = AddNumberRow(angles, angleGrid, "Sideslip angle", task, task->sideslipAngle);
    angles->SetSizer(angleGrid);

    auto* components = new wxPanel(owner);
    auto* componentGrid = NewGrid();
    std::array<wxTextCtrl*, 3> fields{};
    const char* names[3] = {"Velocity X", "Velocity Y", "Velocity Z"};
    const auto shown = FlowComponents(task->airspeed, task->angleOfAttack, task->sideslipAngle);
    for (int k = 0; k < 3; ++k) {
        AddLabel(components, componentGrid, names[k]);
        fields[k] = new wxTextCtrl(components, wxID_ANY, Text(TaskNumberText(shown[k])), wxDefaultPosition,
                                   wxDefaultSize, wxTE_PROCESS_ENTER);
        componentGrid->Add(fields[k], 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    }
    components->SetSizer(componentGrid);
    auto commitComponents = [fields, task] {
        // Merely tabbing through the fields must not write: converting the displayed components
        // back could shift the stored speed and angles by rounding.
        if (!fields[0]->IsModified() && !fields[1]->IsModified() && !fields[2]->IsModified()) return;
        double v[3];
        // The three components are taken together or not at all, since speed and angles depend on
        // all of them. One unreadable text leaves the task unchanged and the edits pending. The
        // decimal sign is a point in every locale.
        for (int k = 0; k < 3; ++k)
            if (!fields[k]->GetValue().ToCDouble(&v[k])) return;
        FlowFromComponents(float(v[0]), float(v[1]), float(v[2]), task->airspeed, task->angleOfAttack,
                           task->sideslipAngle);
        for (wxTextCtrl* f : fields) f->DiscardEdits();
        task->TaskChanged();
    };
    for (wxTextCtrl* f : fields) {
        f->Bind(wxEVT_TEXT_ENTER, [commitComponents](wxCommandEvent&) { commitComponents(); });
        f->Bind(wxEVT_KILL_FOCUS, [commitComponents](wxFocusEvent& e) {
            commitComponents();
            e.Skip();
        });
    }
    box->Add(angles, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    box->Add(components, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    angles->Show(task->flowAsAngles);
    components->Show(!task->flowAsAngles);
    toggle->Bind(wxEVT_BUTTON, [=](wxCommandEvent&) {
        // Must come before the switch: an edit still pending in a component field is stored first,
        // so that the values shown next include it.
        commitComponents();
        task->flowAsAngles = !task->flowAsAngles;
        toggle->SetLabel(task->flowAsAngles ? "Show components" : "Show angles");
        if (task->flowAsAngles) {
            // ChangeValue leaves the field marked as unedited, so refreshing it cannot be mistaken
            // for input at the next focus loss.
            speedField->ChangeValue(Text(TaskNumberText(task->airspeed)));
            alphaField->ChangeValue(Text(TaskNumberText(task->angleOfAttack)));
            betaField->ChangeValue(Text(TaskNumberText(task->sideslipAngle)));
        } else {
            const auto c = FlowComponents(task->airspeed, task->angleOfAttack, task->sideslipAngle);
            for (int k = 0; k < 3; ++k) fields[k]->ChangeValue(Text(TaskNumberText(c[k])));
        }
        angles->Show(task->flowAsAngles);
        components->Show(!task->flowAsAngles);
        RelayoutInScrolledArea(parent);
    });
}

void AddReferenceValues(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task) {
    auto* box = AddBox(parent, sizer, "Reference Values");
    wxWindow* owner = box->GetStaticBox();
    auto* grid = NewGrid();
    AddNumberRow(owner, grid, "Density", task, task->density);
    AddNumberRow(owner, grid, "Pressure", task, task->refPressure);
    AddNumberRow(owner, grid, "Mach number", task, task->machNumber);
    AddNumberRow(owner, grid, "Span", task, task->refSpan);
    AddNumberRow(owner, grid, "MAC", task, task->refMac);
    AddNumberRow(owner, grid, "Area", task, task->refArea);
    AddLabel(owner, grid, "Origin");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (int k = 0; k < 3; ++k) {
        wxTextCtrl* field = NumberField(owner, task, task->refOrigin[k]);
        // Lets the three origin fields shrink to fit side by side in a single cell of the grid.
        field->SetMinSize(wxSize(20, -1));
        row->Add(field, 1, k < 2 ? wxRIGHT : 0, 2);
    }
    grid->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
}

void AddVoranSolverSettings(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task) {
    auto* box = AddBox(parent, sizer, "Voran Solver Settings");
    wxWindow* owner = box->GetStaticBox();
    auto* grid = NewGrid();
    AddNumberRow(owner, grid, "Far-field coef", task, task->farFieldCoef);
    AddNumberRow(owner, grid, "Neighbor angle", task, task->neighborAngle);
    AddNumberRow(owner, grid, "Collocation depth", task, task->collocationDepth);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    auto* curvature = new wxCheckBox(owner, wxID_ANY, "Curvature correction");
    curvature->SetValue(task->curvatureCorrection == 1);
    curvature->Bind(wxEVT_CHECKBOX, [task](wxCommandEvent& e) {
        task->curvatureCorrection = e.IsChecked() ? 1 : 0;
        task->TaskChanged();
    });
    box->Add(curvature, 0, wxLEFT, 4);
    box->Add(new wxStaticText(owner, wxID_ANY, "Singularity type:"), 0, wxLEFT | wxTOP, 4);
    // wxRB_GROUP starts a new group, and the button created next joins it, which makes the two
    // exclude each other.
    auto* sourceDipole = new wxRadioButton(owner, wxID_ANY, "Constant source/dipole", wxDefaultPosition,
                                           wxDefaultSize, wxRB_GROUP);
    auto* dipole = new wxRadioButton(owner, wxID_ANY, "Constant dipole");
    (task->singularityType == 1 ? dipole : sourceDipole)->SetValue(true);
    // The number is written only on a click. A stored type other than 1 is shown as source/dipole
    // but stays as it is until then.
    sourceDipole->Bind(wxEVT_RADIOBUTTON, [task](wxCommandEvent&) {
        task->singularityType = 0;
        task->TaskChanged();
    });
    dipole->Bind(wxEVT_RADIOBUTTON, [task](wxCommandEvent&) {
        task->singularityType = 1;
        task->TaskChanged();
    });
    box->Add(sourceDipole, 0, wxLEFT, 16);
    box->Add(dipole, 0, wxLEFT, 16);
}

void AddWakeControl(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task, bool showFreeStream) {
    auto* box = AddBox(parent, sizer, "Wake Control");
    wxWindow* owner = box->GetStaticBox();
    auto* grid = NewGrid();
    AddNumberRow(owner, grid, "Release angle", task, task->wakeReleaseAngle);
    AddNumberRow(owner, grid, "Number of rows", task, task->wakeRows);
    AddNumberRow(owner, grid, "Length", task, task->wakeLength);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    // Without the free stream option the box ends here, and wakeFollowsFreeStream is neither shown
    // nor changed.
    if (!showFreeStream) return;
    auto* freeStream = new wxCheckBox(owner, wxID_ANY, "Wake follows the free stream (angle of attack)");
    freeStream->SetValue(task->wakeFollowsFreeStream);
    freeStream->SetToolTip(
        "Off, the wake trails flat along the x axis, whatever the angle of attack. On, it trails along the free "
        "stream of the angle of attack (not the sideslip, so that it does not swing into a fuselage). Needed when a "
        "body lies behind another at the same height, as wings in tandem: a flat wake then runs through it, and the "
        "run warns that its results are wrong.");
    freeStream->Bind(wxEVT_CHECKBOX, [task](wxCommandEvent& e) {
        task->wakeFollowsFreeStream = e.IsChecked();
        task->TaskChanged();
    });
    box->Add(freeStream, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
}

void AddWakePropagationControl(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task) {
    auto* box = AddBox(parent, sizer, "Wake Propagation");
    wxWindow* owner = box->GetStaticBox();
    auto* grid = NewGrid();
    AddLabel(owner, grid, "Type");
    auto* choice = new wxChoice(owner, wxID_ANY);
    for (const char* text : kWakePropagationTexts) choice->Append(text);
    // The stored type is used directly as a position in the list, and the handler below stores the
    // position back, so the order of kWakePropagationTexts defines the numbers.
    choice->SetSelection(task->wakePropagationType);
    grid->Add(choice, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    AddNumberRow(owner, grid, "Angle threshold", task, task->wakePropAngle);
    wxTextCtrl* scaling = AddNumberRow(owner, grid, "Minimum scaling", task, task->wakeMinScaling);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    // Where the scaling has no effect the field is disabled and reads n/a. The text is set without
    // marking an edit, so it is never committed, and the stored number returns when a type that
    // uses it is chosen.
    auto update = [scaling, task] {
        const bool applies = WakeMinScalingApplies(task->wakePropagationType);
        scaling->Enable(applies);
        scaling->ChangeValue(applies ? Text(TaskNumberText(task->wakeMinScaling)) : wxString("n/a"));
    };
    update();
    choice->Bind(wxEVT_CHOICE, [choice, task, update](wxCommandEvent&) {
        // The type is stored before update runs, because update reads it from the task.
        task->wakePropagationType = choice->GetSelection();
        update();
        task->TaskChanged();
    });
}

wxWindow* MakeTaskPanel(wxWindow* parent, const TaskPtr& task, ProjectData& project, std::function<void()> onShowLog) {
    // A plain panel: the property area it is shown in scrolls it (wheel,
    // scroll bars and a field that takes the focus scrolled into view). A
    // scrolled window of its own would take the area's height and leave the
    // lower settings out of reach.
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddRunControls(panel, sizer, task, project, std::move(onShowLog));
    // The chain stops at the first builder that returns true. This relies on a builder adding
    // nothing when it returns false, or its leftovers would stand above the next one's controls.
    // If all four decline, a line of text takes the place of the settings and the run controls
    // remain.
    if (!AddStructuralTaskControls(panel, sizer, task, project) && !AddAerodynamicTaskPanel(panel, sizer, task, project) &&
        !AddAeroelasticTaskPanel(panel, sizer, task, project) && !AddTransientAeroelasticPanel(panel, sizer, task, project)) {
        sizer->Add(new wxStaticText(panel, wxID_ANY, "This task type has no settings panel in this build."), 0,
                   wxALL, 8);
    }
    panel->SetSizer(sizer);
    return panel;
}

}  // namespace TaskPanels
