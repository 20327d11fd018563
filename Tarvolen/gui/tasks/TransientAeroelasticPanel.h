// The property panel of the transient aeroelastic task, built from the task
// panel blocks and its "Transient Settings".
#pragma once

#include "tasks/TaskPanels.h"

namespace TaskPanels {

// The panel of a transient aeroelastic task (type code 5) in the sizer, after
// the run controls, or false for a task of another type.
bool AddTransientAeroelasticPanel(wxWindow* panel, wxBoxSizer* sizer, const TaskPtr& task, ProjectData& project);

}  // namespace TaskPanels
