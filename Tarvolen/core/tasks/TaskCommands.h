// The commands that start task runs from the main window, without windows:
// Run All (F5), Auto-Run, and what a model change does to the tasks. The main
// frame calls them on the GUI thread and then refreshes the tasks tree.
#pragma once

#include <chrono>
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
// is stopped when it runs, marked out of date and noted as changed
// (TasksItem::NoteChange); under Auto-Run the tasks tree's timer starts it
// again once the changes have settled (AutoRunDue). Returns the touched tasks.
// A removed structure or boundary also leaves the selections of the tasks
// that held it, with a line in notes (when given) for each.
std::vector<std::shared_ptr<TasksItem>> ApplyModelEventToTasks(ProjectData& project, const ModelEvent& event,
                                                               std::vector<std::string>* notes = nullptr);

// How long a task's changes must have rested before Auto-Run starts it: a
// burst of edits (typing, a replay that sends several events) starts each
// task it touches once, not once per edit.
constexpr std::chrono::milliseconds kAutoRunSettleTime{300};

// Under Auto-Run: whether the task is to start now. It is enabled, idle and
// out of date, a change came since its last run started, and the last change
// is at least kAutoRunSettleTime old at `now`. A run that failed or was
// stopped by the user is not due until something changes again.
bool AutoRunDue(const TasksItem& task, std::chrono::steady_clock::time_point now);

