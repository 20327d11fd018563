// The building blocks of the task panels and the panel of each task type that
// this build makes. Each block appends its controls to the panel's vertical
// sizer, reads the task when built and writes every change back at once, so a
// panel can be dropped and rebuilt at any time. The decisions are in the core
// (tasks/TaskPanelLogic.h); the blocks wire events to them.
//
// Every handler keeps a share of its task: a panel never outlives the task it
// edits. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tasks/TaskPanelLogic.h"
#include "tasks/TasksItem.h"

class ProjectData;
class wxBoxSizer;
class wxWindow;

namespace TaskPanels {

using TaskPtr = std::shared_ptr<TasksItem>;

// "Run", "Pause", "Resume", "Stop", enabled from the task's run state.
void AddRunControls(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project,
                    std::function<void()> onShowLog = {});

// A check list over the project's definitions of one kind (nothing at all
// for multi-point constraints and gravity when the project has none).
void AddSelector(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project, SelectorKind kind);
inline void AddBoundariesSelector(wxWindow* p, wxBoxSizer* s, const TaskPtr& t, ProjectData& d) {
    AddSelector(p, s, t, d, SelectorKind::Boundaries);
}
inline void AddStructuresSelector(wxWindow* p, wxBoxSizer* s, const TaskPtr& t, ProjectData& d) {
    AddSelector(p, s, t, d, SelectorKind::Structures);
}
// The constraints list, then the multi-point constraints list.
void AddConstraintsSelector(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project);
inline void AddGravitySelector(wxWindow* p, wxBoxSizer* s, const TaskPtr& t, ProjectData& d) {
    AddSelector(p, s, t, d, SelectorKind::Gravity);
}

// One check box per request of the group.
void AddResultRequestControl(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task,
                             std::vector<ResultRequestDef>& requests, const std::string& title);

// "Flow definition": airspeed and angles, or the velocity components.
void AddSingleAngleConditionDialog(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task);
// "Reference Values": density, pressure, Mach number, span, MAC, area, origin.
void AddReferenceValues(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task);
// "Voran Solver Settings", "Wake Control", "Wake Propagation".
void AddVoranSolverSettings(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task);
void AddWakeControl(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task, bool showFreeStream);
void AddWakePropagationControl(wxWindow* parent, wxBoxSizer* sizer, const TaskPtr& task);

// The property panel of a task (the tasks tree shows it); a panel that says
// so for a task type without one in this build.
wxWindow* MakeTaskPanel(wxWindow* parent, const TaskPtr& task, ProjectData& project,
                        std::function<void()> onShowLog = {});

}  // namespace TaskPanels
