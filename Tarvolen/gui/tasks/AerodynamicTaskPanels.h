// The property panels of the aerodynamic task types (steady state, angle-of-
// attack sweep, added mass), built from the task panel blocks.
#pragma once

#include <functional>

#include "tasks/TaskPanels.h"

namespace TaskPanels {

// The panel of an aerodynamic task (type codes 3, 6 and 7) in the sizer, or
// false for a task of another type.
bool AddAerodynamicTaskPanel(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project);

}  // namespace TaskPanels
