#include "trees/TaskResults.h"

#include "tasks/TasksItem.h"

namespace {

template <class Result>
void Append(std::vector<TaskResultRef>& out, int kind, const std::vector<std::shared_ptr<Result>>& results) {
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i]) out.push_back({kind, results[i]->name, static_cast<int>(i)});
}

}  // namespace

std::vector<TaskResultRef> TaskResults(const TasksItem& task) {
    std::vector<TaskResultRef> out;
    Append(out, TaskNodeKind::Field, task.fieldResults);
    Append(out, TaskNodeKind::Mesh, task.meshResults);
    Append(out, TaskNodeKind::Band, task.bands);
    Append(out, TaskNodeKind::Curve2D, task.curves);
    Append(out, TaskNodeKind::Curve3D, task.planeCuts);
    for (std::size_t i = 0; i < task.tables.size(); ++i)
        if (task.tables[i]) out.push_back({TaskNodeKind::Table, task.tables[i]->title, static_cast<int>(i)});
    return out;
}

std::vector<std::string> TaskDeformationNames(const TasksItem& task) {
    std::vector<std::string> names;
    for (const auto& deformation : task.deformations) names.push_back(deformation ? deformation->name : std::string());
    return names;
}
