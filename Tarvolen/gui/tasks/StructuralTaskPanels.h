// The panels of the structural task types: linear static (load cases and
// their per-case load grids), natural frequencies (number of modes and
// frequency limits) and linear buckling (force and pressure lists,
// eigenvalue limits, pressure load stiffness). Built from the blocks of
// TaskPanels.h; the decisions are in tasks/LoadCaseLogic.h. GUI thread only.
#pragma once

#include <functional>

#include "tasks/TaskPanels.h"

class wxBoxSizer;
class wxWindow;

namespace TaskPanels {

// The contents of each task type's panel, below the run controls; false for
// a task of another type.
bool AddStructuralTaskControls(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project);

}  // namespace TaskPanels
