/*
 * Copies the record of a model item into the project and lists those record fields that name mesh
 * sets or nodes. The Apply methods go through Store, which brings the record's name up to date,
 * puts a copy into the project's map for that kind and logs the outcome; the multi-point
 * constraint does the same steps itself through PutMpc. The Collect methods append pointers to
 * fields inside the item's own record, so a caller can reach the ids in place. Those pointers last
 * only while the item lives and its row vector is not resized, so collect again after rows are
 * added or removed.
 */
#include "items/ModelItems.h"

#include "document/ModelResolution.h"
#include "document/ProjectData.h"

namespace {

// Stores a copy of the item's record in a definition map and logs what.
template <class Record>
void Store(ModelItemWithRecord<Record>& item, DefinitionMap<Record>& map, const char* what, const LogLine& log) {
    // The name is synced before the copy is taken; otherwise a renamed item would be stored and
    // logged under its old name.
    item.record.name = item.name;
    std::string error;
    Record copy = item.record;
    // Put consumes the copy, so the item keeps its own record for further edits. When Put refuses,
    // its error text is logged and the "Saved" line is skipped. The log may be empty, hence the
    // test before each call.
    if (!map.Put(item.id, std::move(copy), &error)) {
        if (log) log("ERROR: " + error);
        return;
    }
    if (log) log(std::string("Saved ") + what + ": " + item.record.name);
}

// Pairs the address of the id with the map that id belongs to; the id is not checked here, so
// unset ids are listed as well.
void Refer(std::vector<SetReference>& references, std::int32_t& setId, const NamedSetMap& sets, const char* label) {
    references.push_back({&setId, &sets, label});
}

// A row or slave target of kind 1 to 4 (vertex, line, surface, volume set).
void ReferTarget(std::vector<SetReference>& references, const MeshData& mesh, int targetKind, std::int32_t& setId) {
    // The kind decides which map the id is looked up in, since the same number can occur in
    // several maps: kind 3 with id 7 means surface set 7, not vertex set 7. Node rows and unknown
    // kinds fall to the default and add nothing.
    switch (targetKind) {
    case TargetKind::VertexSet: Refer(references, setId, mesh.vertexSets, "vertex set"); break;
    case TargetKind::LineSet: Refer(references, setId, mesh.lineSets, "line set"); break;
    case TargetKind::SurfaceSet: Refer(references, setId, mesh.surfaceSets, "surface set"); break;
    case TargetKind::VolumeSet: Refer(references, setId, mesh.volumeSets, "volume set"); break;
    default: break;
    }
}

// The counterpart of ReferTarget for rows that aim at a single node. The rows are const, so the
// pointers handed out give read access only.
template <class Row>
void ReferNodeRows(std::vector<NodeReference>& references, const std::vector<Row>& rows) {
    // Labels count from 1 while the index counts from 0, and rows of other kinds still count: if
    // only the third row is a node row, its label is "row 3".
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].targetKind == TargetKind::Node) references.push_back({&rows[i].target, "row " + std::to_string(i + 1)});
}

}  // namespace

void ModelItemCreateMaterial::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.materials, "material", log);
}

void ModelItemCreateShellProperty::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.shellProperties, "shell property", log);
}

void ModelItemCreateSolidProperty::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.solidProperties, "solid property", log);
}

void ModelItemCreateBeamProperty::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.beamProperties, "beam property", log);
}

void ModelItemCreateShellStructure::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.shellStructures, "shell structure", log);
}

void ModelItemCreateShellStructure::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, record.surfaceSetId, mesh.surfaceSets, "surface set");
}

void ModelItemCreateSolidStructure::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.solidStructures, "solid structure", log);
}

void ModelItemCreateSolidStructure::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, record.volumeSetId, mesh.volumeSets, "volume set");
}

void ModelItemCreateBeamStructure::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.beamStructures, "beam structure", log);
}

void ModelItemCreateBeamStructure::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, record.lineSetId, mesh.lineSets, "line set");
}

void ModelItemCreateBoundary::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.boundaries, "boundary", log);
}

void ModelItemCreateBoundary::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, record.faceSetId, mesh.faceSets, "face set");
}

void ModelItemCreateConstraint::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.constraints, "constraint", log);
}

// Passes every row on and leaves the filtering to ReferTarget, which skips node rows;
// CollectNodeReferences picks up exactly those.
void ModelItemCreateConstraint::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    for (ConstraintRow& row : record.rows) ReferTarget(references, mesh, row.targetKind, row.target);
}

void ModelItemCreateForce::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.forces, "force", log);
}

void ModelItemCreateForce::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    for (ForceRow& row : record.rows) ReferTarget(references, mesh, row.targetKind, row.target);
}

void ModelItemCreatePressure::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.pressures, "pressure", log);
}

void ModelItemCreatePressure::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // Only face set rows use faceSetId as a set id, so rows of the other type must not be
    // reported.
    for (PressureRow& row : record.rows)
        if (row.targetKind == PressureRow::FaceSet) Refer(references, row.faceSetId, mesh.faceSets, "face set");
}

void ModelItemCreateGravity::Apply(ProjectData& project, const LogLine& log) {
    Store(*this, project.gravityLoads, "gravity load", log);
}

// Does not use Store because the record goes in through PutMpc and the log line also tells how
// many nodes the constraint ties.
void ModelItemCreateMpc::Apply(ProjectData& project, const LogLine& log) {
    record.name = name;
    std::string error;
    MpcDef copy = record;
    if (!project.PutMpc(id, std::move(copy), &error)) {
        if (log) log("ERROR: " + error);
        return;
    }
    // Resolving the nodes below serves the log text only, so without a log it is skipped.
    if (!log) return;
    const MeshData& mesh = std::as_const(project).Mesh();
    const int master = GetMpcMasterNode(record, mesh);
    // A negative master means none was found; the slaves are then not resolved and count as 0,
    // which leads to the "incomplete" text. The record has been stored by now in either case.
    const std::size_t slaves = master >= 0 ? GetMpcSlaveNodes(record, mesh).size() : 0;
    if (master >= 0 && slaves > 0)
        log("Saved multi point constraint: " + name + " (" + (record.type == MpcDef::Rigid ? "rigid" : "average") +
            ", " + std::to_string(slaves) + " slave nodes)");
    else
        log("Saved multi point constraint: " + name + " (incomplete: it needs a master node and a set with slave nodes)");
}

void ModelItemCreateMpc::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // Reported in node mode too, where masterSet is -1, so whoever reads the references must
    // expect -1 as an id.
    Refer(references, record.masterSet, mesh.vertexSets, "vertex set");
    ReferTarget(references, mesh, record.slaveSetKind, record.slaveSetId);
}

void ModelItemCreateConstraint::CollectNodeReferences(std::vector<NodeReference>& references) {
    ReferNodeRows(references, record.rows);
}

void ModelItemCreateForce::CollectNodeReferences(std::vector<NodeReference>& references) {
    ReferNodeRows(references, record.rows);
}

void ModelItemCreateMpc::CollectNodeReferences(std::vector<NodeReference>& references) {
    // The node counts only while no master set is chosen; masterNode may still hold an old value
    // in set mode and must not be reported then.
    if (record.masterSet == -1) references.push_back({&record.masterNode, "the master node"});
}
