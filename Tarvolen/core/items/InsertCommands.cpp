/*
 * Carries out the menu commands that create mesh operations, model items and tasks. Each command
 * clears the error text, finds its type row, builds the item under a default name and secures an
 * id before anything is added, so a refusal leaves the list as it was. A mesh operation goes after
 * the current one rather than at the end, so it also needs a copy of the mesh before it and the
 * removal of snapshots that its insertion makes stale.
 */
#include "items/InsertCommands.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "document/ProjectData.h"
#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "items/ModelItemEditing.h"

namespace {

void Say(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

MeshItem* InsertMeshOperation(std::int64_t commandId, MeshOperationList& list, ProjectData& project,
                              const LogLine& log, std::string* error) {
    Say(error, {});
    const MeshItemType* type = FindMeshItemTypeByCommand(commandId);
    if (!type) return nullptr;
    std::unique_ptr<MeshItem> op = type->factory(DefaultMeshItemName(type->namePrefix, list));
    std::string reason;
    if (!PlaceNewMeshOperation(*op, project, list, &reason)) {
        Say(error, reason);
        return nullptr;
    }
    std::unique_ptr<MeshData> before;
    try {
        // The copy is made while the list is still untouched, so a failure here has nothing to
        // undo; op is simply destroyed on return.
        before = std::make_unique<MeshData>(std::as_const(project).Mesh().Clone());
    } catch (const std::bad_alloc&) {
        Say(error, "No memory left for a copy of the mesh before the new operation; nothing was inserted");
        return nullptr;
    } catch (const std::exception& e) {
        Say(error, std::string("The mesh before the new operation could not be copied (") + e.what() +
                       "); nothing was inserted");
        return nullptr;
    }

    auto& ops = list.operations;
    // Must match the position InsertAfterCurrent computes below. With current = 2, at is 3, and
    // the operations from index 3 on lose their after-snapshots before they shift to 4 and up.
    const std::size_t at = list.Current() ? static_cast<std::size_t>(list.current) + 1 : ops.size();
    for (const auto& other : ops) other->beforeSnapshot.reset();
    for (std::size_t i = at; i < ops.size(); ++i) ops[i]->afterSnapshot.reset();
    op->beforeSnapshot = std::move(before);
    // Read before the operation runs, while nextId does not yet count the sets it will add.
    for (int kind = 0; kind < SetKind::Count; ++kind)
        op->setIdMarks[kind] = std::as_const(project).Mesh().SetMap(kind)->nextId;
    MeshItem* inserted = InsertAfterCurrent(list, std::move(op), true);
    inserted->ExecuteMeshOperation(project, log);
    return inserted;
}

MeshItem* InsertAfterCurrent(MeshOperationList& list, std::unique_ptr<MeshItem> operation, bool takeGroup) {
    auto& ops = list.operations;
    const MeshItem* current = list.Current();
    // The group is read before the insertion; afterwards ops.back() could be the new operation
    // itself.
    if (takeGroup && !ops.empty()) operation->groupPath = (current ? current : ops.back().get())->groupPath;
    const std::size_t at = current ? static_cast<std::size_t>(list.current) + 1 : ops.size();
    // Kept because the move below empties the unique_ptr; the object itself stays put when the
    // vector grows.
    MeshItem* added = operation.get();
    ops.insert(ops.begin() + static_cast<std::ptrdiff_t>(at), std::move(operation));
    list.current = static_cast<int>(at);
    return added;
}

ModelItem* InsertModelItem(std::int64_t commandId, ModelItemList& items, ProjectData& project, const LogLine& log,
                           std::string* error) {
    Say(error, {});
    const ModelItemType* type = FindModelItemTypeByCommand(commandId);
    if (!type) return nullptr;
    std::unique_ptr<ModelItem> item = type->factory(DefaultModelItemName(type->namePrefix, items));
    std::string reason;
    if (!PlaceNewModelItem(*item, project, items, &reason)) {
        Say(error, reason);
        return nullptr;
    }
    items.push_back(std::move(item));
    ModelItem& added = *items.back();
    ApplyModelItem(added, project, log);
    return &added;
}

std::int32_t NextTaskId(std::span<const std::int32_t> taskIds, std::string* error) {
    if (taskIds.empty()) return 0;
    const std::int32_t largest = *std::max_element(taskIds.begin(), taskIds.end());
    if (largest >= kLargestId) {
        Say(error, "No id is left for a new task: the project already holds the task id " +
                       std::to_string(largest) + ". Nothing was created.");
        return -1;
    }
    // Gaps are not refilled, and negative ids count as none: {3, 7} gives 8, {-5} gives 0.
    return std::max(largest + 1, 0);
}

std::shared_ptr<TasksItem> InsertTask(std::int64_t commandId, ProjectData& project,
                                      std::span<const std::string> taskNames, std::span<const std::int32_t> taskIds,
                                      std::string* error) {
    Say(error, {});
    const TaskType* type = FindTaskTypeByCommand(commandId);
    if (!type) return nullptr;
    if (!type->factory) {
        Say(error, std::string("Tasks named '") + type->namePrefix + "...' cannot be made in this build");
        return nullptr;
    }
    const std::int32_t id = NextTaskId(taskIds, error);
    // NextTaskId has already written the reason into error.
    if (id < 0) return nullptr;
    std::shared_ptr<TasksItem> task = type->factory(DefaultItemName(type->namePrefix, taskNames), id);
    // The project and the caller share ownership of the task.
    if (task) project.tasks.push_back(task);
    return task;
}
