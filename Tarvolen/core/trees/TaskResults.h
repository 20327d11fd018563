// The result nodes of a task in the tasks tree, without windows.
#pragma once

#include <string>
#include <vector>

class TasksItem;

// Node kinds of the tasks tree.
namespace TaskNodeKind {
constexpr int Task = 0;
constexpr int Field = 1;
constexpr int Mesh = 2;
constexpr int Band = 3;
constexpr int Curve2D = 4;
constexpr int Curve3D = 5;
constexpr int Table = 6;
}  // namespace TaskNodeKind

// One result of a task: its kind (TaskNodeKind 1 to 6), its name and its
// position in the task's list of that kind.
struct TaskResultRef {
    int kind = 0;
    std::string name;
    int index = 0;
};

// The task's results in tree order: fields, mesh results, bands, 2D curves,
// 3D curves (plane cuts), tables (by title), each in the task's order: its
// published results, on the GUI thread, running or not.
std::vector<TaskResultRef> TaskResults(const TasksItem& task);

// The names of the task's deformations in order (an empty entry gives an
// empty name).
std::vector<std::string> TaskDeformationNames(const TasksItem& task);

// The label of a task's node when it is not running: its name, followed by
// how its last run ended when it did not end well ("run failed", "stopped")
// and by "partial results" while its results are those of a run that was
// stopped or failed after computing part of them: "wing (stopped, partial
// results)".
std::string TaskNodeLabel(const TasksItem& task);
