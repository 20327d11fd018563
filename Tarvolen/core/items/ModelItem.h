// The base of the model definition items (materials, properties, structures,
// constraints, multi-point constraints, forces, pressures, gravity loads and
// aerodynamic boundaries). The model tree owns the items; applying an item
// stores its definition record in the project under the item's id, which is
// also the record's id.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "items/ItemDialogs.h"
#include "base/Log.h"
#include "document/MeshData.h"
#include "items/SetReferences.h"

class ProjectData;

// A node a model item names by its vertex element ID.
struct NodeReference {
    const std::int32_t* nodeId = nullptr;  // into the item's record; valid while the call that collected it runs
    std::string where;                     // "row 2", "the master node"
};

class ModelItem {
public:
    // Unique among the model items of the project, and the id of the item's
    // record; -1 until the project gives the item one (items/ItemIds.h) or the
    // loader sets the stored one.
    std::int32_t id = -1;
    std::string name;
    // 0 to 12 (the model item type table).
    const std::int32_t typeCode;
    // Called after every rename and every stored change of the item's panel;
    // installed by the model tree. May be empty.
    std::function<void()> onChanged;
    // Whether another model item (of any kind) has the name, ignoring ASCII
    // letter case; installed by the model tree. May be empty.
    std::function<bool(const std::string&)> nameTaken;
    // One entry per set reference as of the last run; stored with the item.
    std::vector<RecordedSetRef> recordedSetRefs;

    // An item with its defaults and no id yet.
    ModelItem(std::int32_t typeCode, std::string name);
    // An item with a given id (the loader's, with the id it has checked).
    ModelItem(std::int32_t typeCode, std::string name, std::int32_t id);
    ModelItem(const ModelItem&) = delete;
    ModelItem& operator=(const ModelItem&) = delete;

    // ---- Virtual operations, in slot order ----------------------------------

    virtual ~ModelItem();

    // Renames the item and the record stored under its id in the project's
    // map of its kind (forces and pressures excepted: their records take the
    // new name when the item is applied again); a record whose new name is
    // taken keeps its name. Then calls onChanged when set. A new name equal to
    // the current one changes nothing.
    virtual void Rename(const std::string& newName, ProjectData& project);

    // The property panel, built by the window layer's host.
    virtual PropertyPanel* GetDialog(ItemDialogHost& host, ProjectData& project);

    // Stores the item's definition record in the project and logs "Saved ...".
    virtual void Apply(ProjectData& project, const LogLine& log) = 0;

    // Appends the item's set references. Base: none.
    virtual void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references);

    // Appends the nodes the item names by vertex element ID (constraint and
    // force rows of a node, the master node of a multi-point constraint),
    // each with the words that place it in messages. Base: none.
    virtual void CollectNodeReferences(std::vector<NodeReference>& references);

    // ---- Non-virtual ---------------------------------------------------------

    // Checks and re-links the item's set references; true when at least one
    // referenced set id changed (the caller then applies the item again).
    // Then, when the project has a mesh library object, warns about every
    // node ID of the item that no vertex of the mesh bears (a node row keeps
    // its ID; it names no node until a vertex bears that ID again).
    bool ExecuteModelItem(ProjectData& project, const LogLine& log);
};
