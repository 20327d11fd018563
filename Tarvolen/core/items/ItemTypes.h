// The item type tables: for every kind of mesh operation, model item and
// analysis task its type code, the main menu command that inserts one and the
// prefix of its default name, with a factory for the mesh operations and model
// items. The type codes are shared with the project file and the model events.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "items/ItemLists.h"

class TasksItem;

// Makes a new operation (or item) with the given name and its defaults; it has
// no id until its project gives it one.
using MeshItemFactory = std::unique_ptr<MeshItem> (*)(std::string name);
using ModelItemFactory = std::unique_ptr<ModelItem> (*)(std::string name);

struct MeshItemType {
    std::int64_t commandId;
    const char* namePrefix;
    std::int32_t typeCode;
    MeshItemFactory factory;
};

struct ModelItemType {
    std::int64_t commandId;
    const char* namePrefix;
    std::int32_t typeCode;
    ModelItemFactory factory;
};

// Makes a new task of its type with the name and the task id, under shared
// ownership.
using TaskFactory = std::shared_ptr<TasksItem> (*)(std::string name, std::int32_t id);

// The task table. Its factories come with the task classes: the task
// framework puts each class's factory into its row (ItemTypes.cpp); a row
// without one (null) cannot insert a task yet.
struct TaskType {
    std::int64_t commandId;
    const char* namePrefix;
    std::int32_t typeCode;
    TaskFactory factory = nullptr;
};

// The tables in their stored order (the order in which they are searched):
// 44 mesh operation kinds, 13 model item kinds, 9 task kinds.
std::span<const MeshItemType> MeshItemTypes();
std::span<const ModelItemType> ModelItemTypes();
std::span<const TaskType> TaskTypes();

// The record of a menu command, or null for a command of no record.
const MeshItemType* FindMeshItemTypeByCommand(std::int64_t commandId);
const ModelItemType* FindModelItemTypeByCommand(std::int64_t commandId);
const TaskType* FindTaskTypeByCommand(std::int64_t commandId);

// The record of a type code, or null (codes no longer in use included).
const MeshItemType* FindMeshItemType(std::int32_t typeCode);
const ModelItemType* FindModelItemType(std::int32_t typeCode);
const TaskType* FindTaskType(std::int32_t typeCode);

// A new operation or model item of a type code, with its defaults and no id
// yet (what the project reader builds before it fills the members from the
// file; items/ItemIds.h gives new ones their id); null for a code of no kind.
std::unique_ptr<MeshItem> MakeMeshItem(std::int32_t typeCode, std::string name);
std::unique_ptr<ModelItem> MakeModelItem(std::int32_t typeCode, std::string name);
// A model item of a type code with a given id (the loader's).
std::unique_ptr<ModelItem> MakeModelItemWithId(std::int32_t typeCode, std::string name, std::int32_t id);

// The default name of a new item: prefix followed by the smallest number from
// 1 that no name of takenNames equals, ignoring ASCII letter case.
std::string DefaultItemName(std::string_view prefix, std::span<const std::string> takenNames);

// The default names within a table: across every mesh operation of the list,
// across every model item whatever its kind.
std::string DefaultMeshItemName(std::string_view prefix, const MeshOperationList& operations);
std::string DefaultModelItemName(std::string_view prefix, const ModelItemList& items);
