// Model definition records: the plain data of one model item (a material, a
// property, a structure, a load, a constraint, an aerodynamic boundary). Each
// model item keeps one record of its kind and, when applied, stores a copy in
// the project under its own id; tasks and exporters read the project's copies.
//
// Every record begins with the name of the item that stored it. The member
// defaults are what a new record holds and what the project reader assumes for
// a field the file does not give. Records compare equal member by member (a
// number that is not a number never equals anything).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Definition kinds: the selector of ProjectData::HasItem and the kind of a
// ModelEvent. Kind 13 is not a definition: it says the mesh was rebuilt.
namespace DefinitionKind {
constexpr int Material = 0;
constexpr int ShellProperty = 1;
constexpr int SolidProperty = 2;
constexpr int ShellStructure = 3;
constexpr int SolidStructure = 4;
constexpr int Constraint = 5;
constexpr int Force = 6;
constexpr int Pressure = 7;
constexpr int Gravity = 8;
constexpr int Boundary = 9;
constexpr int Mpc = 10;
constexpr int BeamProperty = 11;
constexpr int BeamStructure = 12;
constexpr int MeshRebuilt = 13;
constexpr int Count = 13;  // number of definition kinds (0 to 12)
}  // namespace DefinitionKind

// Nodes are named by their vertex element ID in every record (see
// MeshData::VertexIndexOfId): a replay that renumbers the vertices leaves the
// rows on their nodes. kNoNode means no node.
constexpr int kNoNode = -1;

// Target kinds of constraint and force rows (and the slave set kind of a
// multi-point constraint): a single node or an element set of a kind.
namespace TargetKind {
constexpr int Node = 0;
constexpr int VertexSet = 1;
constexpr int LineSet = 2;
constexpr int SurfaceSet = 3;
constexpr int VolumeSet = 4;
}  // namespace TargetKind

struct MaterialDef {
    std::string name;
    double youngsModulus = 70000.0;
    double poissonsRatio = 0.3;
    double density = 2.7e-9;
    bool orthotropic = false;
    // E1, E2, E3, nu12, nu13, nu23, G12, G13, G23 in the material axes 1, 2, 3;
    // kept but not used while orthotropic is false.
    double orthotropicConstants[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

    friend bool operator==(const MaterialDef&, const MaterialDef&) = default;
};

struct ShellPropertyDef {
    std::string name;
    int materialId = -1;
    double thickness = 1.0;

    friend bool operator==(const ShellPropertyDef&, const ShellPropertyDef&) = default;
};

struct SolidPropertyDef {
    std::string name;
    int materialId = -1;

    friend bool operator==(const SolidPropertyDef&, const SolidPropertyDef&) = default;
};

struct BeamPropertyDef {
    std::string name;
    int materialId = -1;
    // Cross-section outline as x, y pairs. A loop ends at the point that
    // repeats its first point; the outer outline comes first, then the holes.
    // Default: the closed square of side 10 centred on the origin.
    std::vector<double> outline{-5.0, -5.0, 5.0, -5.0, 5.0, 5.0, -5.0, 5.0, -5.0, -5.0};

    friend bool operator==(const BeamPropertyDef&, const BeamPropertyDef&) = default;
};

struct ShellStructureDef {
    std::string name;
    int shellPropertyId = -1;
    int surfaceSetId = -1;
    // Direction of 0 degrees, projected onto each element; material axis 3 is
    // the element's normal.
    double referenceDirection[3] = {1.0, 0.0, 0.0};
    // Angle of material axis 1 from the projected reference direction about the
    // element's normal, right-hand rule, degrees.
    double materialAngle = 0.0;

    friend bool operator==(const ShellStructureDef&, const ShellStructureDef&) = default;
};

struct SolidStructureDef {
    std::string name;
    int solidPropertyId = -1;
    int volumeSetId = -1;
    double materialAxis1[3] = {1.0, 0.0, 0.0};
    // Any vector in the plane of material axes 1 and 2, on the side of axis 2.
    double inPlaneVector[3] = {0.0, 1.0, 0.0};

    friend bool operator==(const SolidStructureDef&, const SolidStructureDef&) = default;
};

// Same layout as ShellStructureDef (two ints, three doubles, one double).
struct BeamStructureDef {
    std::string name;
    int beamPropertyId = -1;
    int lineSetId = -1;
    // Direction the vertical (Y) axis of the cross section points to.
    double sectionYDirection[3] = {0.0, 0.0, 1.0};
    // Angle of material axes 2 and 3 from the section's X and Y axes about the
    // beam, right-hand rule, degrees; material axis 1 runs along the beam.
    double materialAngle = 0.0;

    friend bool operator==(const BeamStructureDef&, const BeamStructureDef&) = default;
};

// The three row-list records (constraints, forces, pressures) share this
// shape. Moving one onto itself leaves it as it was (a plain member-wise move
// would empty its rows).
template <class Row>
struct RowListRecord {
    std::string name;
    std::vector<Row> rows;

    RowListRecord() = default;
    RowListRecord(std::string recordName, std::vector<Row> recordRows)
        : name(std::move(recordName)), rows(std::move(recordRows)) {}
    RowListRecord(const RowListRecord&) = default;
    RowListRecord(RowListRecord&&) noexcept = default;
    RowListRecord& operator=(const RowListRecord&) = default;
    RowListRecord& operator=(RowListRecord&& other) noexcept {
        if (this != &other) {
            name = std::move(other.name);
            rows = std::move(other.rows);
        }
        return *this;
    }

    friend bool operator==(const RowListRecord&, const RowListRecord&) = default;
};

struct ConstraintRow {
    int targetKind = TargetKind::Node;
    // Node: the node's vertex element ID (kNoNode for none); otherwise the set
    // id (-1 for none).
    int target = -1;
    // Bit k (k = 0 to 5) fixes degree of freedom k + 1.
    int dofMask = 63;

    friend bool operator==(const ConstraintRow&, const ConstraintRow&) = default;
};

struct ConstraintDef : RowListRecord<ConstraintRow> {
    using RowListRecord::RowListRecord;
};

struct MpcDef {
    enum Type : int { Rigid = 0, Average = 1 };

    std::string name;
    int type = Rigid;        // rigid: the slaves follow the master; average: the master follows the slaves
    int masterNode = kNoNode;  // the master's vertex element ID, used when masterSet is -1
    // A vertex set holding exactly one vertex; -1: the master is masterNode;
    // -2: the master comes from a set, none chosen yet.
    int masterSet = -1;
    int slaveSetKind = TargetKind::VertexSet;  // 1 vertex, 2 line, 3 surface, 4 volume set
    int slaveSetId = -1;
    bool tieRotations = true;  // rigid type only: the slaves' rotations are tied too

    friend bool operator==(const MpcDef&, const MpcDef&) = default;
};

struct ForceRow {
    int targetKind = TargetKind::Node;
    int target = -1;          // the node's vertex element ID for a node row, else the set id
    bool distribute = true;   // divide the components equally among the set's nodes
    double components[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // degrees of freedom 1 to 6

    friend bool operator==(const ForceRow&, const ForceRow&) = default;
};

struct ForceDef : RowListRecord<ForceRow> {
    using RowListRecord::RowListRecord;
};

struct PressureRow {
    enum Target : int { ElementSide = 0, FaceSet = 1 };

    int targetKind = ElementSide;
    int surfaceElementId = -1;  // project element ID of the surface element
    int side = 0;               // side number of that element, from 1
    int faceSetId = -1;
    double value = 0.0;

    friend bool operator==(const PressureRow&, const PressureRow&) = default;
};

struct PressureDef : RowListRecord<PressureRow> {
    using RowListRecord::RowListRecord;
};

struct GravityDef {
    std::string name;
    double acceleration[3] = {0.0, 0.0, -9810.0};

    friend bool operator==(const GravityDef&, const GravityDef&) = default;
};

struct BoundaryDef {
    std::string name;
    int faceSetId = -1;  // the face set whose faces are this boundary's panels

    friend bool operator==(const BoundaryDef&, const BoundaryDef&) = default;
};
