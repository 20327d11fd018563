// What the tasks tree reads and sets of a task beyond what the document's
// TasksItem holds (a name, an id, stopping). The task framework's classes
// implement it (or fold it into TasksItem, which then replaces this small
// interface); a task that does not is shown by its name alone, never running
// and without results.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class ProjectData;

// Result node kinds of the tasks tree.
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

class TreeTask {
public:
    virtual ~TreeTask() = default;

    virtual std::int32_t TypeCode() const = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // Read without a lock (atomic in the task).
    virtual bool IsBusy() const = 0;
    virtual bool IsPaused() const = 0;
    virtual double Progress() const = 0;
    virtual std::chrono::steady_clock::time_point RunStart() const = 0;
    // Takes every queued message line out of the task under its queue lock.
    virtual std::vector<std::string> TakeMessages() = 0;
    // Joins the worker of a run whose body has ended (busy already clear);
    // true when there was one to join.
    virtual bool JoinFinishedWorker() = 0;
    // Starts a run on the GUI thread.
    virtual void StartRun(ProjectData& project) = 0;
    // The results in tree order: fields, mesh results, bands, 2D curves, 3D
    // curves, tables, each in the task's order.
    virtual std::vector<TaskResultRef> Results() const = 0;
    // The names of the task's deformations in order (empty names included).
    virtual std::vector<std::string> DeformationNames() const = 0;
};
