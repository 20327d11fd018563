#include "tasks/TaskCommands.h"

#include "document/ProjectData.h"
#include "tasks/TasksItem.h"

std::vector<std::shared_ptr<TasksItem>> RunAllTasks(ProjectData& project) {
    std::vector<std::shared_ptr<TasksItem>> started;
    for (const auto& task : project.tasks)
        if (task && task->enabled && task->outOfDate && !task->busy.load() && task->RunAsync(project))
            started.push_back(task);
    return started;
}

std::vector<std::shared_ptr<TasksItem>> ApplyModelEventToTasks(ProjectData& project, const ModelEvent& event,
                                                               std::vector<std::string>* notes) {
    std::vector<std::shared_ptr<TasksItem>> touched;
    for (const auto& task : project.tasks) {
        if (!task) continue;
        // A deleted item leaves the selection before the change is pushed, so
        // that the push transfers the model without it (and does not warn
        // of a deleted item the selection still held).
        std::vector<std::string> dropped = task->DropDeletedFromSelection(event);
        const bool affected = task->IsAffectedByModelChange(event, project, !dropped.empty());
        for (std::string& line : dropped)
            if (notes) notes->push_back(std::move(line));
        if (!affected) continue;
        if (task->busy.load()) task->Stop();
        task->outOfDate = true;
        task->NoteChange();
        touched.push_back(task);
    }
    return touched;
}

bool AutoRunDue(const TasksItem& task, std::chrono::steady_clock::time_point now) {
    return task.enabled && task.outOfDate && task.changePending && !task.busy.load() &&
           now - task.lastChange >= kAutoRunSettleTime;
}

