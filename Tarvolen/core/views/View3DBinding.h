// Binding a 3D view's results by name: the names a project file (or a view
// saved before its task ran) names are resolved against the bound task's
// current results once it has any, and again after every run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "views/View3DScene.h"

struct AwaitedResults {
    bool taken = false;  // the awaited names were taken (and are now empty in the scene)
    bool fieldNamed = false;
    std::shared_ptr<FieldResult> field;  // the named field result, when found
    std::vector<std::shared_ptr<Curve3DResult>> curves;
    std::vector<std::shared_ptr<MeshResult>> meshes;
};

// Whether a task holds any result (deformation, field, mesh result, table,
// curve, plane cut or band).
bool TaskHasResults(const TasksItem& task);

// Takes the scene's awaited names when `from` is its bound task, the task has
// results and a name awaits; resolves each by exact name (the first result of
// that name), logging "... binding dropped." for every name not found.
// Nothing is taken otherwise, and the names keep waiting.
AwaitedResults TakeAwaitedResults(View3DScene& scene, const std::shared_ptr<TasksItem>& from,
                                  const std::string& viewName);

// The field result an older file selects by index: the task's field result at
// that index, or nothing with the out-of-range warning logged.
std::shared_ptr<FieldResult> FieldResultAtIndex(const TasksItem& task, int index, const std::string& viewName);
