#include "projectfile/ModelFile.h"

#include <cmath>
#include <limits>

#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "projectfile/MeshItemFile.h"
#include "items/ModelItems.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFileCodes.h"

namespace {

std::int32_t CountForFile(std::size_t n) {
    return static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

// ---- Writing ------------------------------------------------------------------------

// One record: id, name, the record's fields, the end of record.
template <class Record, class Fields>
void SaveRecords(ProjectWriter& out, const DefinitionMap<Record>& map, Fields&& fields) {
    for (const auto& [id, record] : map.items) {
        out.WriteInt32(id);
        out.WriteRawString(record.name);
        fields(record);
        out.WriteEndField();
    }
}

template <class Record, class Fields>
void SaveChunk(ProjectWriter& out, ChunkTag tag, const DefinitionMap<Record>& map, Fields&& fields) {
    const LengthPlaceholder length = out.BeginChunk(tag, 1);
    out.WriteInt32(CountForFile(map.items.size()));
    SaveRecords(out, map, fields);
    length.PatchChunkLength();
}

// A row record: its fields inside a type-6 field whose length is patched.
template <class Fields>
void SaveRow(ProjectWriter& out, std::uint16_t id, Fields&& fields) {
    const LengthPlaceholder length = out.BeginNestedField(id);
    fields();
    out.WriteEndField();
    length.PatchBlobLength();
}

// A component differs also when it is not a number.
bool Differs(const double (&v)[3], double x, double y, double z) { return !(v[0] == x && v[1] == y && v[2] == z); }

void WriteTriple(ProjectWriter& out, std::uint16_t id, const double (&v)[3]) {
    out.WriteDoubleArrayField(id, std::span<const double>(v, 3));
}

// ---- Reading ------------------------------------------------------------------------

// Reads the record count and, for each record while the chunk lasts, its id and
// name; a record with a negative id or an empty name is skipped to its end,
// any other is handed to onRecord, which reads its fields.
template <class OnRecord>
void ForEachRecord(ProjectReader& in, OnRecord&& onRecord) {
    std::int32_t count = 0;
    if (!in.ReadInt32(count)) return;
    for (std::int32_t k = 0; k < count && !in.AtLimit(); ++k) {
        std::int32_t id = -1;
        if (!in.ReadInt32(id)) return;  // the data has ended
        std::string name = in.ReadStringValue();
        if (id < 0 || name.empty()) {
            SkipRecordFields(in);
            continue;
        }
        onRecord(id, std::move(name));
    }
}

// Stores an accepted record; an id the map cannot take is reported.
template <class Record>
void Store(DefinitionMap<Record>& map, std::int32_t id, Record&& record) {
    std::string error;
    if (!map.Put(id, std::move(record), &error)) LogWarning(error);
}

// One row of a row field: its fields read from the row's defaults; reading
// goes on after the row whatever it held. False when the row's length did
// not fit (counted as damage).
template <class Field>
bool ReadRow(ProjectReader& in, Field&& field) {
    return in.ReadNestedValue([&](std::uint64_t) { ReadRecordFields(in, field); });
}

// A record a property reader refuses, which the file's reader drops without
// a message: noted for the load's report.
void Refused(ProjectReader& in, const char* word, const std::string& name, std::int32_t id, const char* what) {
    in.State().droppedDefinitions.push_back(std::string(word) + " '" + name + "' (id " + std::to_string(id) +
                                            ") was not read: " + what + " is missing or not valid.");
}

// A property's material is acceptable when it exists or none is chosen yet
// (a negative id: the property as its insert made it, saved before the user
// picked one). Only a reference to a material the file lacks is refused.
template <class Record>
bool MaterialExists(const ProjectData& project, const Record& record) {
    return record.materialId < 0 || FindById(project.materials, record.materialId) != nullptr;
}

void LoadBoundaries(ProjectReader& in, ProjectData& project) {
    project.boundaries.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        BoundaryDef r;
        r.name = std::move(name);
        ReadRecordFields(in, [&](const FieldHeader& h) {
            if (h.id != 770) return false;
            ReadIntValue(in, r.faceSetId);
            return true;
        });
        Store(project.boundaries, id, std::move(r));
    });
}

void LoadMaterials(ProjectReader& in, ProjectData& project) {
    project.materials.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        MaterialDef r;
        r.name = std::move(name);
        ReadRecordFields(in, [&](const FieldHeader& h) {
            switch (h.id) {
            case 700: ReadDoubleValue(in, r.youngsModulus); return true;
            case 701: ReadDoubleValue(in, r.poissonsRatio); return true;
            case 702: ReadDoubleValue(in, r.density); return true;
            case 703: ReadBoolValue(in, r.orthotropic); return true;
            case 704: ReadFixedDoubles(in, r.orthotropicConstants, 9, FixedLength::Exact); return true;
            default: return false;
            }
        });
        Store(project.materials, id, std::move(r));
    });
}

void LoadShellProperties(ProjectReader& in, ProjectData& project) {
    project.shellProperties.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        ShellPropertyDef r;
        r.name = std::move(name);
        bool hasThickness = false;
        ReadRecordFields(in, [&](const FieldHeader& h) {
            switch (h.id) {
            case 710: ReadIntValue(in, r.materialId); return true;
            case 711: if (ReadDoubleValue(in, r.thickness)) hasThickness = true; return true;
            default: return false;
            }
        });
        // A thickness that is not a positive finite number would reach the
        // solver as such.
        if (hasThickness && std::isfinite(r.thickness) && r.thickness > 0.0 && MaterialExists(project, r))
            Store(project.shellProperties, id, std::move(r));
        else
            Refused(in, "Shell property", r.name, id, hasThickness ? "its material or thickness" : "its thickness");
    });
}

void LoadSolidProperties(ProjectReader& in, ProjectData& project) {
    project.solidProperties.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        SolidPropertyDef r;
        r.name = std::move(name);
        ReadRecordFields(in, [&](const FieldHeader& h) {
            if (h.id != 720) return false;
            ReadIntValue(in, r.materialId);
            return true;
        });
        if (MaterialExists(project, r))
            Store(project.solidProperties, id, std::move(r));
        else
            Refused(in, "Solid property", r.name, id, "its material");
    });
}

void LoadBeamProperties(ProjectReader& in, ProjectData& project) {
    project.beamProperties.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        BeamPropertyDef r;
        r.name = std::move(name);
        bool hasOutline = false;
        ReadRecordFields(in, [&](const FieldHeader& h) {
            switch (h.id) {
            case 800: ReadIntValue(in, r.materialId); return true;
            case 801:
                r.outline = in.ReadDoubleArray();
                hasOutline = true;
                return true;
            default: return false;
            }
        });
        if (hasOutline && MaterialExists(project, r))
            Store(project.beamProperties, id, std::move(r));
        else
            Refused(in, "Beam property", r.name, id, hasOutline ? "its material" : "its section outline");
    });
}

void LoadStructures(ProjectReader& in, ProjectData& project) {
    project.shellStructures.items.clear();
    project.solidStructures.items.clear();
    project.beamStructures.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        std::int32_t propertyId = -1;
        std::int32_t setId = -1;
        std::int32_t kind = -1;
        double sectionY[3] = {0.0, 0.0, 1.0};
        double axis1[3] = {1.0, 0.0, 0.0};
        double inPlane[3] = {0.0, 1.0, 0.0};
        double angle = 0.0;
        ReadRecordFields(in, [&](const FieldHeader& h) {
            switch (h.id) {
            case 730: ReadIntValue(in, propertyId); return true;
            case 731: ReadIntValue(in, setId); return true;
            case 732: ReadIntValue(in, kind); return true;
            case 733: ReadFixedDoubles(in, sectionY, 3, FixedLength::Exact); return true;
            case 734: ReadFixedDoubles(in, axis1, 3, FixedLength::Exact); return true;
            case 735: ReadFixedDoubles(in, inPlane, 3, FixedLength::Exact); return true;
            case 736: ReadDoubleValue(in, angle); return true;
            default: return false;
            }
        });
        // A negative property id is none chosen yet (the structure as its
        // insert made it): kept as it is. A property the file lacks is not.
        auto missing = [&](const char* what) {
            const std::string text = "Structure '" + name + "' (id " + std::to_string(id) + ") references missing " +
                                     what + " " + std::to_string(propertyId) + " - skipped.";
            LogWarning(text);
            in.State().droppedDefinitions.push_back(text);
        };
        switch (kind) {
        case 1: {
            if (propertyId >= 0 && !FindById(project.shellProperties, propertyId)) return missing("shell property");
            ShellStructureDef r;
            r.name = std::move(name);
            r.shellPropertyId = propertyId;
            r.surfaceSetId = setId;
            std::copy(axis1, axis1 + 3, r.referenceDirection);
            r.materialAngle = angle;
            Store(project.shellStructures, id, std::move(r));
            return;
        }
        case 0: {
            if (propertyId >= 0 && !FindById(project.solidProperties, propertyId)) return missing("solid property");
            SolidStructureDef r;
            r.name = std::move(name);
            r.solidPropertyId = propertyId;
            r.volumeSetId = setId;
            std::copy(axis1, axis1 + 3, r.materialAxis1);
            std::copy(inPlane, inPlane + 3, r.inPlaneVector);
            Store(project.solidStructures, id, std::move(r));
            return;
        }
        case 2: {
            if (propertyId >= 0 && !FindById(project.beamProperties, propertyId)) return missing("beam property");
            BeamStructureDef r;
            r.name = std::move(name);
            r.beamPropertyId = propertyId;
            r.lineSetId = setId;
            std::copy(sectionY, sectionY + 3, r.sectionYDirection);
            r.materialAngle = angle;
            Store(project.beamStructures, id, std::move(r));
            return;
        }
        default: return;  // no structure of a known kind
        }
    });
}

// The row-list records (constraints, forces, pressures): one row field per
// row, each row read from the row defaults by rowField(header, row).
template <class Record, class RowField>
void LoadRowRecords(ProjectReader& in, DefinitionMap<Record>& map, std::uint16_t rowId, RowField&& rowField) {
    map.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        Record r;
        r.name = std::move(name);
        ReadRecordFields(in, [&](const FieldHeader& h) {
            if (h.id != rowId) return false;
            typename decltype(r.rows)::value_type row;
            if (ReadRow(in, [&](const FieldHeader& rh) { return rowField(rh, row); })) r.rows.push_back(row);
            return true;
        });
        Store(map, id, std::move(r));
    });
}

// Nodes in the model chunks. A node row (and the master node of a multi-point
// constraint) keeps, in the field every reader knows, the vertex index of its
// node in the mesh as saved, and in a field of its own the node's vertex
// element ID, which is what the project holds. A file without the ID field
// names the node by index only: that index is turned into the ID of the vertex
// at that position of the mesh as it is read, which is the mesh the file was
// saved with (the mesh operations come before the model in the file).
struct StoredNode {
    std::int32_t index = -1;  // the field every reader knows
    std::int32_t id = kNoNode;
    bool hasId = false;
};

// The vertex index the file keeps beside a node ID: the index of the vertex
// bearing the ID in the project's mesh, -1 when none does.
std::int32_t IndexForFile(const ProjectData& project, std::int32_t nodeId) {
    return nodeId == kNoNode ? -1 : std::as_const(project).Mesh().VertexIndexOfId(nodeId);
}

// The node ID a stored node names (see StoredNode); what names no vertex is
// reported with where, and gives kNoNode.
std::int32_t NodeIdFromFile(const ProjectData& project, const StoredNode& stored, const std::string& where) {
    if (stored.hasId) return stored.id;
    if (stored.index == -1) return kNoNode;
    const std::int32_t id = std::as_const(project).Mesh().VertexIdAt(stored.index, kNoNode);
    if (id == kNoNode)
        LogWarning(where + ": its node is stored as vertex index " + std::to_string(stored.index) +
                   ", which names no vertex of the mesh; the row names no node");
    return id;
}

// Reads a constraint or force row: field ids {kind, target, node ID} and the
// row's other fields (other(h) reads one of them, or returns false).
template <class Row, class Other>
bool ReadNodeRow(ProjectReader& in, const FieldHeader& h, Row& row, StoredNode& node, std::uint16_t kindId,
                 std::uint16_t targetId, std::uint16_t nodeIdId, Other&& other) {
    if (h.id == kindId) return ReadIntValue(in, row.targetKind), true;
    if (h.id == targetId) {
        ReadIntValue(in, node.index);
        return true;
    }
    if (h.id == nodeIdId) {
        if (ReadIntValue(in, node.id)) node.hasId = true;
        return true;
    }
    return other(h);
}

template <class Record>
void FinishNodeRows(ProjectData& project, Record& record, std::vector<StoredNode>& nodes) {
    for (std::size_t i = 0; i < record.rows.size() && i < nodes.size(); ++i) {
        auto& row = record.rows[i];
        row.target = row.targetKind == TargetKind::Node
                         ? NodeIdFromFile(project, nodes[i],
                                          "'" + record.name + "', row " + std::to_string(i + 1))
                         : nodes[i].index;
    }
}

// The constraint and force records: like LoadRowRecords, with each row's node
// read as a StoredNode and settled once the row is read.
template <class Record, class RowField>
void LoadNodeRowRecords(ProjectReader& in, ProjectData& project, DefinitionMap<Record>& map, std::uint16_t rowId,
                        RowField&& rowField) {
    map.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        Record r;
        r.name = std::move(name);
        std::vector<StoredNode> nodes;
        ReadRecordFields(in, [&](const FieldHeader& h) {
            if (h.id != rowId) return false;
            typename decltype(r.rows)::value_type row;
            StoredNode node;
            if (ReadRow(in, [&](const FieldHeader& rh) { return rowField(rh, row, node); })) {
                r.rows.push_back(row);
                nodes.push_back(node);
            }
            return true;
        });
        FinishNodeRows(project, r, nodes);
        Store(map, id, std::move(r));
    });
}

void LoadConstraints(ProjectReader& in, ProjectData& project) {
    LoadNodeRowRecords(in, project, project.constraints, 743, [&](const FieldHeader& h, ConstraintRow& row,
                                                                 StoredNode& node) {
        return ReadNodeRow(in, h, row, node, 740, 741, 744, [&](const FieldHeader& f) {
            if (f.id != 742) return false;
            ReadIntValue(in, row.dofMask);
            return true;
        });
    });
}

void LoadForces(ProjectReader& in, ProjectData& project) {
    LoadNodeRowRecords(in, project, project.forces, 754, [&](const FieldHeader& h, ForceRow& row, StoredNode& node) {
        return ReadNodeRow(in, h, row, node, 750, 751, 755, [&](const FieldHeader& f) {
            switch (f.id) {
            case 752: ReadBoolValue(in, row.distribute); return true;
            case 753: ReadFixedDoubles(in, row.components, 6, FixedLength::Exact); return true;
            default: return false;
            }
        });
    });
}

void LoadPressures(ProjectReader& in, ProjectData& project) {
    LoadRowRecords(in, project.pressures, 765, [&](const FieldHeader& h, PressureRow& row) {
        switch (h.id) {
        case 760: ReadIntValue(in, row.targetKind); return true;
        case 761: ReadIntValue(in, row.surfaceElementId); return true;
        case 762: ReadIntValue(in, row.side); return true;
        case 763: ReadIntValue(in, row.faceSetId); return true;
        case 764: ReadDoubleValue(in, row.value); return true;
        default: return false;
        }
    });
}

void LoadGravity(ProjectReader& in, ProjectData& project) {
    project.gravityLoads.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        GravityDef r;
        r.name = std::move(name);
        ReadRecordFields(in, [&](const FieldHeader& h) {
            if (h.id < 796 || h.id > 798) return false;
            ReadDoubleValue(in, r.acceleration[h.id - 796]);
            return true;
        });
        Store(project.gravityLoads, id, std::move(r));
    });
}

void LoadMpcs(ProjectReader& in, ProjectData& project) {
    project.mpcs.items.clear();
    ForEachRecord(in, [&](std::int32_t id, std::string name) {
        MpcDef r;
        r.name = std::move(name);
        StoredNode master;
        ReadRecordFields(in, [&](const FieldHeader& h) {
            switch (h.id) {
            case 790: ReadIntValue(in, r.type); return true;
            case 791: ReadIntValue(in, master.index); return true;
            case 799: if (ReadIntValue(in, master.id)) master.hasId = true; return true;
            case 795: ReadIntValue(in, r.masterSet); return true;
            case 792: ReadIntValue(in, r.slaveSetKind); return true;
            case 793: ReadIntValue(in, r.slaveSetId); return true;
            case 794: ReadBoolValue(in, r.tieRotations); return true;
            default: return false;
            }
        });
        r.masterNode = NodeIdFromFile(project, master, "Multi point constraint '" + r.name + "'");
        Store(project.mpcs, id, std::move(r));
    });
}

// ---- Model items and their records ----------------------------------------------------

// Calls f(item as its record holder, the project's map of its kind, the word
// that names the kind in messages); false for an item of no known kind.
template <class Record, class F>
bool CallWith(ModelItem& item, const DefinitionMap<Record>& map, const char* word, F& f) {
    auto* holder = dynamic_cast<ModelItemWithRecord<Record>*>(&item);
    if (!holder) return false;
    f(*holder, map, word);
    return true;
}

template <class F>
bool WithItemRecord(ModelItem& item, const ProjectData& p, F&& f) {
    switch (item.typeCode) {
    case 0: return CallWith(item, p.materials, "material", f);
    case 1: return CallWith(item, p.shellProperties, "shell property", f);
    case 2: return CallWith(item, p.solidProperties, "solid property", f);
    case 3: return CallWith(item, p.shellStructures, "shell structure", f);
    case 4: return CallWith(item, p.solidStructures, "solid structure", f);
    case 5: return CallWith(item, p.boundaries, "boundary", f);
    case 6: return CallWith(item, p.constraints, "constraint", f);
    case 7: return CallWith(item, p.forces, "force", f);
    case 8: return CallWith(item, p.pressures, "pressure", f);
    case 9: return CallWith(item, p.mpcs, "multi point constraint", f);
    case 10: return CallWith(item, p.beamProperties, "beam property", f);
    case 11: return CallWith(item, p.beamStructures, "beam structure", f);
    case 12: return CallWith(item, p.gravityLoads, "gravity load", f);
    default: return false;
    }
}

// A loaded item keeps its stored id when it is valid and no item read before
// it holds it; otherwise it takes a new id of the project, and when it shared
// its id with an earlier item, its copy of their record is stored under the
// new id so that each item owns its own record. The project never hands the
// id out again.
void GiveLoadedItemItsId(ModelItem& item, ProjectData& project, const ModelItemList& items) {
    const std::int32_t stored = item.id;
    std::string message;
    switch (SettleLoadedId(item, project, items, message)) {
    case LoadedId::NoneLeft: LogWarning("Model item '" + item.name + "' has no id: " + message); break;
    case LoadedId::Duplicate:
        LogWarning("Model item '" + item.name + "': its stored id " + std::to_string(stored) +
                   " is held by an item before it; it takes the id " + std::to_string(item.id));
        item.Apply(project, {});
        break;
    default: break;
    }
}

}  // namespace

void SaveDefinitions(ProjectWriter& out, const ProjectData& project) {
    SaveChunk(out, "BNDY", project.boundaries, [&](const BoundaryDef& r) { out.WriteIntField(770, r.faceSetId); });
    SaveChunk(out, "MATL", project.materials, [&](const MaterialDef& r) {
        out.WriteDoubleField(700, r.youngsModulus);
        out.WriteDoubleField(701, r.poissonsRatio);
        out.WriteDoubleField(702, r.density);
        if (r.orthotropic) out.WriteBoolField(703, 1);
        bool any = false;
        for (double c : r.orthotropicConstants) any = any || c != 0.0;
        if (any) out.WriteDoubleArrayField(704, r.orthotropicConstants);
    });
    SaveChunk(out, "SHPR", project.shellProperties, [&](const ShellPropertyDef& r) {
        out.WriteIntField(710, r.materialId);
        out.WriteDoubleField(711, r.thickness);
    });
    SaveChunk(out, "SPRP", project.solidProperties,
              [&](const SolidPropertyDef& r) { out.WriteIntField(720, r.materialId); });
    SaveChunk(out, "BMPR", project.beamProperties, [&](const BeamPropertyDef& r) {
        out.WriteIntField(800, r.materialId);
        out.WriteDoubleArrayField(801, r.outline);
    });

    const LengthPlaceholder structures = out.BeginChunk("STRU", 1);
    out.WriteInt32(CountForFile(project.shellStructures.items.size() + project.solidStructures.items.size() +
                                project.beamStructures.items.size()));
    SaveRecords(out, project.shellStructures, [&](const ShellStructureDef& r) {
        out.WriteIntField(730, r.shellPropertyId);
        out.WriteIntField(731, r.surfaceSetId);
        out.WriteIntField(732, 1);
        if (Differs(r.referenceDirection, 1.0, 0.0, 0.0)) WriteTriple(out, 734, r.referenceDirection);
        if (!(r.materialAngle == 0.0)) out.WriteDoubleField(736, r.materialAngle);
    });
    SaveRecords(out, project.solidStructures, [&](const SolidStructureDef& r) {
        out.WriteIntField(730, r.solidPropertyId);
        out.WriteIntField(731, r.volumeSetId);
        out.WriteIntField(732, 0);
        if (Differs(r.materialAxis1, 1.0, 0.0, 0.0)) WriteTriple(out, 734, r.materialAxis1);
        if (Differs(r.inPlaneVector, 0.0, 1.0, 0.0)) WriteTriple(out, 735, r.inPlaneVector);
    });
    SaveRecords(out, project.beamStructures, [&](const BeamStructureDef& r) {
        out.WriteIntField(730, r.beamPropertyId);
        out.WriteIntField(731, r.lineSetId);
        out.WriteIntField(732, 2);
        WriteTriple(out, 733, r.sectionYDirection);
        if (!(r.materialAngle == 0.0)) out.WriteDoubleField(736, r.materialAngle);
    });
    structures.PatchChunkLength();

    // A node row keeps the vertex index of its node in the mesh as saved in
    // the field every reader knows, and the node's ID in a field of its own.
    auto isNode = [](const auto& row) { return row.targetKind == TargetKind::Node; };
    auto target = [&](const auto& row) { return isNode(row) ? IndexForFile(project, row.target) : row.target; };
    SaveChunk(out, "CNST", project.constraints, [&](const ConstraintDef& r) {
        for (const ConstraintRow& row : r.rows)
            SaveRow(out, 743, [&] {
                out.WriteIntField(740, row.targetKind);
                out.WriteIntField(741, target(row));
                out.WriteIntField(742, row.dofMask);
                if (isNode(row)) out.WriteIntField(744, row.target);
            });
    });
    SaveChunk(out, "FORC", project.forces, [&](const ForceDef& r) {
        for (const ForceRow& row : r.rows)
            SaveRow(out, 754, [&] {
                out.WriteIntField(750, row.targetKind);
                out.WriteIntField(751, target(row));
                out.WriteBoolField(752, row.distribute ? 1 : 0);
                out.WriteDoubleArrayField(753, row.components);
                if (isNode(row)) out.WriteIntField(755, row.target);
            });
    });
    SaveChunk(out, "PRES", project.pressures, [&](const PressureDef& r) {
        for (const PressureRow& row : r.rows)
            SaveRow(out, 765, [&] {
                out.WriteIntField(760, row.targetKind);
                out.WriteIntField(761, row.surfaceElementId);
                out.WriteIntField(762, row.side);
                out.WriteIntField(763, row.faceSetId);
                out.WriteDoubleField(764, row.value);
            });
    });
    SaveChunk(out, "GRAV", project.gravityLoads, [&](const GravityDef& r) {
        for (int i = 0; i < 3; ++i) out.WriteDoubleField(static_cast<std::uint16_t>(796 + i), r.acceleration[i]);
    });
    SaveChunk(out, "MPCS", project.mpcs, [&](const MpcDef& r) {
        out.WriteIntField(790, r.type);
        out.WriteIntField(791, IndexForFile(project, r.masterNode));
        out.WriteIntField(795, r.masterSet);
        out.WriteIntField(792, r.slaveSetKind);
        out.WriteIntField(793, r.slaveSetId);
        out.WriteBoolField(794, r.tieRotations ? 1 : 0);
        out.WriteIntField(799, r.masterNode);
    });
}

bool LoadDefinitionChunk(ProjectReader& in, ChunkTag tag, ProjectData& project) {
    if (tag == ChunkTag("BNDY")) LoadBoundaries(in, project);
    else if (tag == ChunkTag("MATL")) LoadMaterials(in, project);
    else if (tag == ChunkTag("SHPR")) LoadShellProperties(in, project);
    else if (tag == ChunkTag("SPRP")) LoadSolidProperties(in, project);
    else if (tag == ChunkTag("BMPR")) LoadBeamProperties(in, project);
    else if (tag == ChunkTag("STRU")) LoadStructures(in, project);
    else if (tag == ChunkTag("CNST")) LoadConstraints(in, project);
    else if (tag == ChunkTag("FORC")) LoadForces(in, project);
    else if (tag == ChunkTag("PRES")) LoadPressures(in, project);
    else if (tag == ChunkTag("GRAV")) LoadGravity(in, project);
    else if (tag == ChunkTag("MPCS")) LoadMpcs(in, project);
    else return false;
    return true;
}

bool CopyDefinitionIntoItem(ModelItem& item, const ProjectData& project) {
    bool found = false;
    WithItemRecord(item, project, [&](auto& holder, const auto& map, const char*) {
        if (const auto* record = FindById(map, holder.id)) {
            holder.record = *record;
            found = true;
        }
    });
    return found;
}

void SaveModelItems(ProjectWriter& out, const ModelItemList* items) {
    if (!items) return;
    const LengthPlaceholder length = out.BeginChunk("MODL", 2);
    out.WriteInt32(CountForFile(items->size()));
    for (const auto& item : *items) {
        out.WriteRawString(ModelItemCode(item->typeCode));
        out.WriteInt32(item->id);
        out.WriteRawString(item->name);
        WriteRecordedSetRefs(out, item->recordedSetRefs, {1, 2, 3, 4});
        out.WriteEndField();
    }
    length.PatchChunkLength();
}

void LoadModelItems(ProjectReader& in, ProjectData& project, ModelItemList* items, std::int32_t chunkVersion) {
    if (!items) return;
    std::int32_t count = 0;
    if (!in.ReadInt32(count)) return;
    for (std::int32_t k = 0; k < count && !in.AtLimit(); ++k) {
        const std::string code = in.ReadStringValue();
        std::int32_t id = 0;
        if (!in.ReadInt32(id)) return;  // the data has ended
        std::string name = in.ReadStringValue();

        RecordedSetRefArrays refs;
        if (chunkVersion >= 2)
            ReadRecordFields(in, [&](const FieldHeader& h) { return refs.Read(in, h, {1, 2, 3, 4}); });

        const std::optional<std::int32_t> typeCode = ParseModelItemCode(code);
        if (!typeCode) continue;
        const bool valid = IsValidItemId(id);
        std::unique_ptr<ModelItem> item = MakeModelItemWithId(*typeCode, name, valid ? id : -1);
        if (!item) continue;
        if (!valid) {
            LogWarning("Model item '" + name + "': its stored id " + std::to_string(id) + " is outside 0 to " +
                       std::to_string(kLargestId) + "; it takes a new id");
        } else {
            WithItemRecord(*item, project, [&](auto& holder, const auto& map, const char* word) {
                if (const auto* record = FindById(map, holder.id)) {
                    holder.record = *record;
                    return;
                }
                const std::string text = "Model item '" + holder.name + "' references unknown " + word + " id " +
                                         std::to_string(holder.id) + ".";
                LogWarning(text);
                in.State().droppedDefinitions.push_back(text + " It has its defaults.");
            });
        }
        refs.ApplyTo(item->recordedSetRefs);
        GiveLoadedItemItsId(*item, project, *items);
        items->push_back(std::move(item));
    }
}
