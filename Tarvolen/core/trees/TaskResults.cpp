/*
 * Flattens a task's published result lists into rows for the tasks tree and builds the text of the
 * task's own node. Lists are visited in a fixed order, and each row records its result's position
 * in the source list, so a row leads back to its result.
 */
#include "trees/TaskResults.h"

#include "tasks/TasksItem.h"

namespace {

template <class Result>
void Append(std::vector<TaskResultRef>& out, int kind, const std::vector<std::shared_ptr<Result>>& results) {
    // The index counts null entries too: a list {A, null, B} gives rows with indices 0 and 2,
    // which still address the source vector.
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i]) out.push_back({kind, results[i]->name, static_cast<int>(i)});
}

}  // namespace

std::vector<TaskResultRef> TaskResults(const TasksItem& task) {
    std::vector<TaskResultRef> out;
    const TaskResultSet& results = task.Results();
    Append(out, TaskNodeKind::Field, results.fieldResults);
    Append(out, TaskNodeKind::Mesh, results.meshResults);
    Append(out, TaskNodeKind::Band, results.bands);
    Append(out, TaskNodeKind::Curve2D, results.curves);
    Append(out, TaskNodeKind::Curve3D, results.planeCuts);
    for (std::size_t i = 0; i < results.tables.size(); ++i)
        if (results.tables[i]) out.push_back({TaskNodeKind::Table, results.tables[i]->title, static_cast<int>(i)});
    return out;
}

std::vector<std::string> TaskDeformationNames(const TasksItem& task) {
    std::vector<std::string> names;
    for (const auto& deformation : task.Results().deformations)
        names.push_back(deformation ? deformation->name : std::string());
    return names;
}

std::string TaskNodeLabel(const TasksItem& task) {
    std::string remarks;
    if (task.lastOutcome == TasksItem::RunOutcome::Failed) remarks = "run failed";
    if (task.lastOutcome == TasksItem::RunOutcome::Stopped) remarks = "stopped";
    // Joins both remarks, so a stopped run that left results gives "wing (stopped, partial
    // results)", and partial results alone give "wing (partial results)".
    if (task.Results().partial) remarks += remarks.empty() ? "partial results" : ", partial results";
    return remarks.empty() ? task.name : task.name + " (" + remarks + ")";
}
