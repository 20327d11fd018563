// The thirteen model item classes. Each adds one definition record (ModelDefs.h)
// whose member defaults are what a new item holds; applying the item stores a
// copy of the record in the project's map of its kind under the item's id and
// logs one "Saved ..." line. Items that use named sets report them as set
// references, so that they follow their sets across rebuilds of the mesh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/ModelDefs.h"
#include "items/ModelItem.h"

// A model item holding one record of type Record, whose name follows the
// item's name.
template <class Record>
class ModelItemWithRecord : public ModelItem {
public:
    // Public, since panels and loaders edit it in place. Edits reach the project only when Apply
    // copies the record, and Apply also overwrites record.name with the item's name.
    Record record;

protected:
    // For items without an id. The constructors are protected because the class serves only as a
    // base.
    ModelItemWithRecord(std::int32_t typeCode, std::string name) : ModelItem(typeCode, std::move(name)) {
        // Reads the member through this->, because the parameter of the same name has been moved
        // from and may be empty by now.
        record.name = this->name;
    }
    ModelItemWithRecord(std::int32_t typeCode, std::string name, std::int32_t id)
        : ModelItem(typeCode, std::move(name), id) {
        // Again the member and not the moved-from parameter, so that the record starts with the
        // item's name.
        record.name = this->name;
    }
};

// The item classes: a new item (no id until the project gives it one) or one
// with a given id (the loader's).

class ModelItemCreateMaterial final : public ModelItemWithRecord<MaterialDef> {
public:
    // Handed to the ModelItem constructor by both constructors below. The classes here take the
    // codes 0 to 12 without a gap, so a new class needs a different number.
    static constexpr std::int32_t kTypeCode = 0;
    // The project must give the item its id before Apply runs, because the id is the key under
    // which the record is stored.
    explicit ModelItemCreateMaterial(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    // The given id is kept as it is, so Apply stores the record under the same key the loader
    // read.
    ModelItemCreateMaterial(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Holds no named set itself, so it overrides Apply alone; the sets are named by the structure
// items.
class ModelItemCreateShellProperty final : public ModelItemWithRecord<ShellPropertyDef> {
public:
    static constexpr std::int32_t kTypeCode = 1;
    explicit ModelItemCreateShellProperty(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateShellProperty(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Like the shell property, but stored in a map of its own, so a shell and a solid property are
// looked up separately even when their ids are equal.
class ModelItemCreateSolidProperty final : public ModelItemWithRecord<SolidPropertyDef> {
public:
    static constexpr std::int32_t kTypeCode = 2;
    explicit ModelItemCreateSolidProperty(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateSolidProperty(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Names one surface set through surfaceSetId and reports it, so this item has a set reference
// where the property items have none.
class ModelItemCreateShellStructure final : public ModelItemWithRecord<ShellStructureDef> {
public:
    static constexpr std::int32_t kTypeCode = 3;
    explicit ModelItemCreateShellStructure(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateShellStructure(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
};

// The solid counterpart of the shell structure: its one reference is volumeSetId, looked up among
// the mesh's volume sets.
class ModelItemCreateSolidStructure final : public ModelItemWithRecord<SolidStructureDef> {
public:
    static constexpr std::int32_t kTypeCode = 4;
    explicit ModelItemCreateSolidStructure(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateSolidStructure(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
};

// Reports a single face set. Face sets have their own map and are not among the target kinds that
// constraint and force rows can choose.
class ModelItemCreateBoundary final : public ModelItemWithRecord<BoundaryDef> {
public:
    static constexpr std::int32_t kTypeCode = 5;
    explicit ModelItemCreateBoundary(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateBoundary(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
};

// Each row aims at a node or at a set, and the row's targetKind says how its target number is to
// be read. Set rows are reported by one Collect method and node rows by the other, so no row
// appears in both lists.
class ModelItemCreateConstraint final : public ModelItemWithRecord<ConstraintDef> {
public:
    static constexpr std::int32_t kTypeCode = 6;
    explicit ModelItemCreateConstraint(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateConstraint(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    // Hands out pointers into record.rows; adding or removing a row can leave them dangling.
    void CollectNodeReferences(std::vector<NodeReference>& references) override;
};

// Reports its rows in the same way as the constraint item, through the same helpers, so a new
// target kind has to be handled for both.
class ModelItemCreateForce final : public ModelItemWithRecord<ForceDef> {
public:
    static constexpr std::int32_t kTypeCode = 7;
    explicit ModelItemCreateForce(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateForce(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void CollectNodeReferences(std::vector<NodeReference>& references) override;
};

// Its rows have their own type numbering and keep the set in faceSetId, so they do not share the
// row helpers of constraints and forces. Only face set rows are reported, and there is no node
// list.
class ModelItemCreatePressure final : public ModelItemWithRecord<PressureDef> {
public:
    static constexpr std::int32_t kTypeCode = 8;
    explicit ModelItemCreatePressure(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreatePressure(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
};

// Has two targets in place of rows: a master, which is a node or a vertex set, and a slave set of
// one of four kinds. Apply stores it even when it is incomplete and says so in the log.
class ModelItemCreateMpc final : public ModelItemWithRecord<MpcDef> {
public:
    static constexpr std::int32_t kTypeCode = 9;
    explicit ModelItemCreateMpc(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateMpc(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    // Gives one entry while masterSet is -1 and none once a master set is chosen.
    void CollectNodeReferences(std::vector<NodeReference>& references) override;
};

// Overrides Apply alone, like the shell and solid properties.
class ModelItemCreateBeamProperty final : public ModelItemWithRecord<BeamPropertyDef> {
public:
    static constexpr std::int32_t kTypeCode = 10;
    explicit ModelItemCreateBeamProperty(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateBeamProperty(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Names one line set through lineSetId and reports it as its set reference.
class ModelItemCreateBeamStructure final : public ModelItemWithRecord<BeamStructureDef> {
public:
    // Not the number PropertyChoice takes for beam structures: its DefinitionKind is 12, while
    // type code 12 is the gravity item. The two numberings agree for shell (3) and solid (4)
    // structures, so a mix-up shows only here.
    static constexpr std::int32_t kTypeCode = 11;
    explicit ModelItemCreateBeamStructure(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateBeamStructure(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
};

// Refers to no set and no node, so a mesh rebuild leaves nothing in it to follow.
class ModelItemCreateGravity final : public ModelItemWithRecord<GravityDef> {
public:
    static constexpr std::int32_t kTypeCode = 12;
    explicit ModelItemCreateGravity(std::string name) : ModelItemWithRecord(kTypeCode, std::move(name)) {}
    ModelItemCreateGravity(std::string name, std::int32_t id) : ModelItemWithRecord(kTypeCode, std::move(name), id) {}
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Row types of the item panels, by stored row type.
inline constexpr std::array<const char*, 5> kConstraintRowTypes = {"Node ID", "Vertex Set", "Line Set",
                                                                    "Surface Set", "Volume Set"};
// The position is the row's targetKind, so the order must match the kinds ReferTarget handles: 3
// gives "Surface Set". Reordering would make existing rows show the wrong type.
inline constexpr std::array<const char*, 5> kForceRowTypes = {"Node ID", "Vertex Set", "Line Set", "Surface Set",
                                                               "Volume Set"};
// Position 1 means a face set here but a vertex set in the two tables above, so a pressure row's
// type must be looked up only in this one.
inline constexpr std::array<const char*, 2> kPressureRowTypes = {"Face ID", "Face Set"};
