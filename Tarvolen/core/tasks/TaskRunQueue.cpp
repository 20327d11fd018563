/*
 * The front of the queue is the task being run; Tick pops it once its worker has ended, StartFront
 * when no worker could start.
 */
#include "tasks/TaskRunQueue.h"

#include "document/ProjectData.h"

bool TaskRunQueue::Start(ProjectData& project, GeneralSink general, TaskSink taskLines) {
    general_ = std::move(general);
    taskLines_ = std::move(taskLines);
    queue_.clear();
    for (const auto& task : project.tasks)
        if (task && task->enabled) queue_.push_back(task);
    if (queue_.empty()) return false;
    // If no worker starts, this empties the queue and Start still returns true; the first Tick
    // then returns false.
    StartFront(project);
    return true;
}

void TaskRunQueue::StartFront(ProjectData& project) {
    while (!queue_.empty()) {
        TasksItem& task = *queue_.front();
        if (general_) general_("Running " + task.name);
        if (task.RunAsync(project)) return;
        // No worker: its lines now, then the next task.
        for (const std::string& line : task.Poll().lines)
            if (taskLines_) taskLines_(task.name, line);
        queue_.pop_front();
    }
}

bool TaskRunQueue::Tick(ProjectData& project) {
    if (queue_.empty()) return false;
    TasksItem& task = *queue_.front();
    const TasksItem::PollResult poll = task.Poll();
    for (const std::string& line : poll.lines)
        if (taskLines_) taskLines_(task.name, line);
    if (!poll.finished) return true;
    if (general_) general_(RunEndLine(task));
    // Only after the end line: the queue may hold the last owner of task. Without the pop,
    // StartFront would run it again.
    queue_.pop_front();
    StartFront(project);
    return !queue_.empty();
}
