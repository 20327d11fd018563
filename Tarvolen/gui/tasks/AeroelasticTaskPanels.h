// The property panels of the aeroelastic task types (static aeroelastic,
// flutter), built from the task panel blocks.
#pragma once

#include "tasks/TaskPanels.h"

namespace TaskPanels {

// The panel of an aeroelastic task (type codes 4 and 8) in the sizer, or
// false for a task of another type.
bool AddAeroelasticTaskPanel(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project);

}  // namespace TaskPanels
