// The insert commands of the Mesh, Model and Tasks menus, without windows: each
// looks its menu command up in its type table, names the new item with its
// prefix and the smallest free number, gives it an id of the project, puts it
// into its list and runs or applies it. The window layer's handlers call these
// and then show what changed (select the tree page, rebuild the trees, select
// the new item); a command of no table row does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/Log.h"
#include "items/ItemLists.h"

class ProjectData;
class TasksItem;

// Inserts an operation right after the list's current operation (at the end
// when there is none) and makes it current; with takeGroup and a non-empty
// list it takes the group path of the current operation (of the last one when
// there is none). Neither runs it nor touches snapshots. Returns it.
MeshItem* InsertAfterCurrent(MeshOperationList& list, std::unique_ptr<MeshItem> operation, bool takeGroup);

// A new mesh operation for a menu command:
//  - it goes right after the current operation, in that operation's group
//    (at the end of the list, in the group of the last operation, when no
//    operation is current), and becomes the current operation;
//  - every operation's before-snapshot is dropped, and the new one gets a
//    copy of the project's mesh (the mesh just before it) as its own; every
//    operation after it also loses its after-snapshot, which no longer holds
//    what the new operation adds (a later replay must not start from it);
//  - it runs on the project (ExecuteMeshOperation), with its set-id marks set
//    first, logging through log.
// Returns the operation (owned by the list), or null: for a command of no
// table row (error left empty), or when the project has no id left for it or
// its before-snapshot cannot be made (error says why; nothing was inserted).
MeshItem* InsertMeshOperation(std::int64_t commandId, MeshOperationList& list, ProjectData& project,
                              const LogLine& log, std::string* error = nullptr);

// A new model item for a menu command: appended to the list and applied at
// once through ApplyModelItem (which sends its model event). Returns the item
// (owned by the list), or null: for a command of no row (error empty), or when
// the project has no id left for it (error says why; nothing was added).
ModelItem* InsertModelItem(std::int64_t commandId, ModelItemList& items, ProjectData& project, const LogLine& log,
                           std::string* error = nullptr);

// The id of a new task: one more than the largest id of the project's tasks,
// 0 for the first; -1 when the largest is kLargestId (error says so).
std::int32_t NextTaskId(std::span<const std::int32_t> taskIds, std::string* error = nullptr);

// A new task for a menu command, made by its type's factory (TaskType::factory,
// which the task framework provides) with the default name and NextTaskId, and
// appended to the project's tasks. The caller gives the names and ids of the
// project's tasks (which the task framework's class holds). Returns the task,
// or null: for a command of no row (error empty), a type whose factory is not
// there yet, or no id left (error says why; nothing was added).
std::shared_ptr<TasksItem> InsertTask(std::int64_t commandId, ProjectData& project,
                                      std::span<const std::string> taskNames, std::span<const std::int32_t> taskIds,
                                      std::string* error = nullptr);
