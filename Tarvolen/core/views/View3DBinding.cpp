/*
 * Turns the result names a 3D view is waiting for into pointers to the results of its task. The
 * names stay in the scene until its own task has results; then all three kinds are taken out
 * together and looked up once. A name that finds nothing is logged and not queued again, though a
 * missing field name is kept in a separate scene member. Selection by index is a separate path
 * with its own warning.
 */
#include "views/View3DBinding.h"

#include <utility>

#include "base/Log.h"

bool TaskHasResults(const TasksItem& task) { return !task.Results().Empty(); }

namespace {

template <class Result>
std::shared_ptr<Result> FindByName(const std::vector<std::shared_ptr<Result>>& results, const std::string& name) {
    // Null entries are skipped, and among results of equal name the earliest in the list wins.
    for (const auto& r : results)
        if (r && r->name == name) return r;
    return nullptr;
}

}  // namespace

AwaitedResults TakeAwaitedResults(View3DScene& scene, const std::shared_ptr<TasksItem>& from,
                                  const std::string& viewName) {
    AwaitedResults out;
    // Compares the task objects themselves, so a different task with equal contents is turned away
    // and the names stay queued.
    if (!from || from != scene.task || !TaskHasResults(*from)) return out;
    if (scene.awaitingFieldResultName.empty() && scene.awaitingCurve3DNames.empty() &&
        scene.awaitingMeshResultNames.empty())
        return out;
    // Each exchange reads a list and empties it in one step. All three are cleared before any
    // lookup, so a later call finds nothing waiting unless new names have been set.
    const std::string fieldName = std::exchange(scene.awaitingFieldResultName, {});
    const std::vector<std::string> curveNames = std::exchange(scene.awaitingCurve3DNames, {});
    const std::vector<std::string> meshNames = std::exchange(scene.awaitingMeshResultNames, {});
    out.taken = true;
    if (!fieldName.empty()) {
        // Set even when the lookup fails, so the caller can tell a named but missing field from no
        // field named at all.
        out.fieldNamed = true;
        out.field = FindByName(from->Results().fieldResults, fieldName);
        if (!out.field) scene.missingFieldResultName = fieldName;
        if (!out.field)
            LogWarningLine("View3D document '" + viewName + "' references unknown field result '" + fieldName +
                           "' - binding dropped.");
    }
    // Found curves keep the order of the names. A missing one leaves no null entry, so the output
    // can be shorter than the name list.
    for (const std::string& name : curveNames) {
        if (auto curve = FindByName(from->Results().planeCuts, name))
            out.curves.push_back(std::move(curve));
        else
            LogWarningLine("View3D document '" + viewName + "' references unknown Curve3D result '" + name +
                           "' - binding dropped.");
    }
    for (const std::string& name : meshNames) {
        if (auto mesh = FindByName(from->Results().meshResults, name))
            out.meshes.push_back(std::move(mesh));
        else
            LogWarningLine("View3D document '" + viewName + "' references unknown mesh result '" + name +
                           "' - binding dropped.");
    }
    return out;
}

std::shared_ptr<FieldResult> FieldResultAtIndex(const TasksItem& task, int index, const std::string& viewName) {
    const auto& fields = task.Results().fieldResults;
    // The sign is tested before the cast, because a negative index would become a huge unsigned
    // value. With 3 results, 0 to 2 are accepted, while 3 and -1 are logged.
    if (index >= 0 && static_cast<std::size_t>(index) < fields.size()) return fields[index];
    LogWarningLine("View3D document '" + viewName + "' references out-of-range result index " +
                   std::to_string(index) + " (task has " + std::to_string(fields.size()) + " results).");
    return nullptr;
}
