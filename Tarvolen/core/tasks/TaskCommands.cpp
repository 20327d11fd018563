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
        const bool affected = task->IsAffectedByModelChange(event, project);
        for (std::string& line : task->DropDeletedFromSelection(event))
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

