/*
 * Converts view kinds to and from their file text and gives the views shared help for reading
 * fields and binding to a task. The load helpers' result tells the caller who deals with the
 * value: false means it is still unread and must be skipped by its type.
 */
#include "views/BaseView.h"

#include "base/Log.h"
#include "document/ProjectData.h"

std::string_view ViewKindText(ViewType kind) {
    switch (kind) {
        case ViewType::View3D: return "V3D";
        case ViewType::View2D: return "V2D";
        case ViewType::Table: return "TBL";
    }
    return {};
}

std::optional<ViewType> ViewKindFromText(std::string_view text) {
    // Compares against ViewKindText itself, so both directions share one set of texts. A new kind
    // must also be added to this list, or its records will not be recognised.
    for (ViewType kind : {ViewType::View3D, ViewType::View2D, ViewType::Table})
        if (text == ViewKindText(kind)) return kind;
    return std::nullopt;
}

void BaseView::OnLoadFieldsComplete(ProjectData&) {}

bool ExpectFieldType(ProjectReader& in, const FieldHeader& header, std::uint8_t expected,
                     const std::string& viewName) {
    if (header.type == expected) return true;
    LogWarning("View '" + viewName + "': field " + std::to_string(header.id) + " has type " +
               std::to_string(header.type) + " instead of " + std::to_string(expected) + " - skipped.");
    ++in.State().damagedBlocks;
    return false;
}

std::shared_ptr<TasksItem> FindTaskById(const ProjectData& project, std::int32_t id) {
    for (const auto& task : project.tasks)
        if (task && task->id == id) return task;
    return {};
}

void WriteBoundTaskField(ProjectWriter& out, const TasksItem* task) {
    if (task) out.WriteIntField(kBoundTaskFieldId, task->id);
}

bool ReadBoundTaskField(ProjectReader& in, const FieldHeader& header, const ProjectData& project,
                        const std::string& viewName, std::shared_ptr<TasksItem>& task) {
    if (!ExpectFieldType(in, header, FieldType::Int, viewName)) return false;
    std::int32_t id = -1;
    if (!in.ReadInt32(id)) return true;  // the value is cut off: the record ends here
    // Cleared only after the id was read, so a value that is cut off leaves the earlier binding in
    // place, although the result is true.
    task.reset();
    if (id < 0) return true;
    task = FindTaskById(project, id);
    if (!task)
        LogWarningLine("View '" + viewName + "' references unknown task id " + std::to_string(id) +
                       " - binding dropped.");
    return true;
}
