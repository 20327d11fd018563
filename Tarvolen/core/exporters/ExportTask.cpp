#include "exporters/ExportTask.h"

#include "document/ProjectData.h"

std::optional<ExportTask> ExportTaskAt(const ProjectData& project, int taskIndex) {
    if (taskIndex < 0 || taskIndex >= static_cast<int>(project.tasks.size())) return std::nullopt;
    const auto& task = project.tasks[static_cast<std::size_t>(taskIndex)];
    if (!task) return std::nullopt;
    ExportTask described;
    described.name = task->name;
    described.id = task->id;
    return described;
}
