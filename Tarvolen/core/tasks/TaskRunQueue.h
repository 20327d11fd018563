// Runs every enabled task of a project one after another: the check mode's
// --run. Window-free; the window layer calls Tick from a timer on the GUI
// thread (every 100 ms in check mode) until it returns false.
//
// Each tick takes the running task's log lines (TasksItem::Poll); when its
// worker has ended, its end line (RunEndLine: "<name>: Run finished." or how it failed) goes to the general sink and the
// next task starts with "Running <name>". A task that fails still counts as
// finished: its "ERROR" lines reach the task sink, where the log file counts
// them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "tasks/TasksItem.h"

class ProjectData;

class TaskRunQueue {
public:
    using GeneralSink = std::function<void(const std::string& line)>;
    using TaskSink = std::function<void(const std::string& taskName, const std::string& line)>;

    // Queues every enabled task of the project, in project order, and starts
    // the first. False when there is nothing to run.
    bool Start(ProjectData& project, GeneralSink general, TaskSink taskLines);

    // One step; false once the last task has finished (and from then on).
    bool Tick(ProjectData& project);

    bool Running() const { return !queue_.empty(); }

private:
    void StartFront(ProjectData& project);

    std::deque<std::shared_ptr<TasksItem>> queue_;
    GeneralSink general_;
    TaskSink taskLines_;
};
