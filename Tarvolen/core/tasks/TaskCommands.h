// The commands that start task runs from the main window, without windows:
// Run All (F5), Auto-Run, and what a model change does to the tasks. The main
// frame calls them on the GUI thread and then refreshes the tasks tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/ModelEvents.h"

class ProjectData;
class TasksItem;

// Run All: starts every task, in project order, that is enabled, out of date
// and idle. Returns the tasks started.
std::vector<std::shared_ptr<TasksItem>> RunAllTasks(ProjectData& project);

// A model change: every task the event touches (TasksItem::IsAffectedByModelChange)
// is stopped when it runs and marked out of date; with Auto-Run on, an enabled
// one starts again once its worker has ended (the caller's timer starts it:
// see TasksWaitingToRestart). Returns the touched tasks.
// A removed structure or boundary also leaves the selections of the tasks
// that held it, with a line in notes (when given) for each.
std::vector<std::shared_ptr<TasksItem>> ApplyModelEventToTasks(ProjectData& project, const ModelEvent& event,
                                                               bool autoRun, std::vector<std::string>* notes = nullptr);

// With Auto-Run on: the tasks touched by changes that are enabled, out of date
// and idle again, started now (the tasks tree's timer calls this after its
// Poll step, so the GUI thread never waits for a stopping worker).
std::vector<std::shared_ptr<TasksItem>> RestartOutOfDateTasks(ProjectData& project);
