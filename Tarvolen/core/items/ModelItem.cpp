/*
 * Gives the model items their shared behaviour: a rename that keeps an item and its stored record
 * in step, and the check that runs before an item is applied. The type code picks the project map
 * a rename works on, and the item's id picks the record in it. The check asks the item for its set
 * and node references through two virtual collectors, which append nothing here, then re-links the
 * sets and warns about node IDs the mesh lacks.
 */
#include "items/ModelItem.h"

#include <utility>

#include "document/ModelDefs.h"
#include "document/ProjectData.h"

namespace {

// Renames the record of a definition map, when it has one under id.
template <class Record>
void RenameRecord(DefinitionMap<Record>& map, std::int32_t id, const std::string& newName) {
    RenameIdMapEntry(map.items, id, newName);  // a refusal leaves the record as it is
}

}  // namespace

ModelItem::ModelItem(std::int32_t code, std::string itemName) : name(std::move(itemName)), typeCode(code) {}

ModelItem::ModelItem(std::int32_t code, std::string itemName, std::int32_t itemId)
    : id(itemId), name(std::move(itemName)), typeCode(code) {}

ModelItem::~ModelItem() = default;

void ModelItem::Rename(const std::string& newName, ProjectData& project) {
    if (newName == name) return;
    switch (typeCode) {
    case 0: RenameRecord(project.materials, id, newName); break;
    case 1: RenameRecord(project.shellProperties, id, newName); break;
    case 2: RenameRecord(project.solidProperties, id, newName); break;
    case 3: RenameRecord(project.shellStructures, id, newName); break;
    case 4: RenameRecord(project.solidStructures, id, newName); break;
    case 5: RenameRecord(project.boundaries, id, newName); break;
    case 6: RenameRecord(project.constraints, id, newName); break;
    case 9: RenameRecord(project.mpcs, id, newName); break;
    case 10: RenameRecord(project.beamProperties, id, newName); break;
    case 11: RenameRecord(project.beamStructures, id, newName); break;
    case 12: RenameRecord(project.gravityLoads, id, newName); break;
    default: break;  // forces (7) and pressures (8): renamed when applied again
    }
    // The item takes the name even when its record could not, so the two names can differ until
    // the item is applied again.
    name = newName;
    // Called last, so a listener finds the new name already in place on the item.
    if (onChanged) onChanged();
}

PropertyPanel* ModelItem::GetDialog(ItemDialogHost& host, ProjectData& project) {
    return host.ModelItemPanel(*this, project);
}

void ModelItem::CollectSetReferences(const MeshData&, std::vector<SetReference>&) {}

void ModelItem::CollectNodeReferences(std::vector<NodeReference>&) {}

bool ModelItem::ExecuteModelItem(ProjectData& project, const LogLine& log) {
    // Read only: an item's apply changes its own record, never the mesh, so
    // an edit while a run reads the document costs no copy of it.
    const MeshData& mesh = std::as_const(project).Mesh();
    std::vector<SetReference> references;
    CollectSetReferences(mesh, references);
    // The ids as they were before re-linking, in the same order as references; -1 stands for a
    // reference without an id. With ids 4 and 7 before and 4 and 9 after, the second differs and
    // the result is true.
    std::vector<std::int32_t> before;
    before.reserve(references.size());
    for (const SetReference& ref : references) before.push_back(ref.setId ? *ref.setId : -1);
    RelinkSetReferences(references, recordedSetRefs, mesh.setRenames, "Model item '" + name + "'", log);
    bool moved = false;
    for (std::size_t i = 0; i < references.size(); ++i)
        if (references[i].setId && *references[i].setId != before[i]) moved = true;

    // Node IDs are checked for the log alone: they are left as they are and do not affect the
    // result.
    if (mesh.library && log) {
        std::vector<NodeReference> nodes;
        CollectNodeReferences(nodes);
        for (const NodeReference& node : nodes)
            if (node.nodeId && *node.nodeId != kNoNode && mesh.VertexIndexOfId(*node.nodeId) < 0)
                log("WARNING: Model item '" + name + "': " + node.where + " names node ID " +
                    std::to_string(*node.nodeId) + ", which no vertex of the mesh bears; it names no node until one "
                    "does again");
    }
    return moved;
}
