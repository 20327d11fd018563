// The task records of the project file's TASK chunk: the type code, id and
// name of each task, then tagged fields with its flags, selections, load
// cases, result requests, the aerodynamic settings and, when the project is
// saved with results, the task's results (ResultFile.h). A task saved without
// them is out of date after a load and runs again.
//
// A task of a type this build cannot make is left out on load and listed
// among the dropped definitions, so that the project is not saved over its
// file without the user's consent.
#pragma once

#include "base/Log.h"
#include "projectfile/ProjectFileFormat.h"

class ProjectData;

// The TASK chunk's payload: the task count, then one record per task, each
// with its results when withResults is set and the task is idle.
void SaveTaskRecords(ProjectWriter& out, const ProjectData& project, bool withResults = false);

// Reads the payload into the project's task list (emptied first, after its
// tasks were stopped). message receives one warning line per task whose id
// had to be replaced, and one per stored result that was dropped because its
// arrays do not agree. A task that kept results is up to date when it was
// saved so; every other task is out of date.
void LoadTaskRecords(ProjectReader& in, ProjectData& project, const LogLine& message);
