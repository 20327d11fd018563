// The mesh operation classes: their type codes, their settings in declaration
// order with the values a new operation has, the keys and labels under which
// their numeric fields are offered for binding to parameters, and the set
// references they report. The project file stores these members field by
// field; the window layer edits them in the operations' panels.
//
// The element tables and the element and face set editors apply themselves
// here (ElementOperations.cpp). The generating and changing operations
// (extrusions, revolutions, splines, sweeps, lofts, fans, holes, merges,
// deletions, transforms) apply themselves in operations/, one file per family.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/FaceRef.h"
#include "items/MeshItem.h"

// ---- Choice tables shared by the operation panels ---------------------------

// Node spacing laws (Lattisor::DistributionType), by stored value.
inline constexpr std::array<const char*, 6> kDistributionNames = {
    "Uniform", "Linear", "Bilinear", "Cosine", "Inverse Cosine", "Bell Shaped"};

// One entry of a choice whose stored value differs from its position.
struct ValueChoice {
    const char* label;
    std::int32_t value;
};

// Curves through points, in the order the choice shows them; the stored value
// is the Lattisor::SplineType (0 B-spline, 1 Catmull-Rom, 2 cubic), and a new
// operation's curve 1 is Catmull-Rom.
inline constexpr std::array<ValueChoice, 3> kCurveKinds = {
    ValueChoice{"Catmull-Rom (through the points)", 1}, ValueChoice{"Cubic (through the points)", 2},
    ValueChoice{"B-spline (control points)", 0}};

inline constexpr std::array<ValueChoice, 4> kLineSweepPlaneAxes = {
    ValueChoice{"None (section)", -1}, ValueChoice{"X", 0}, ValueChoice{"Y", 1}, ValueChoice{"Z", 2}};
inline constexpr std::array<ValueChoice, 4> kSplinePlaneAxes = {
    ValueChoice{"None (curve end)", -1}, ValueChoice{"X", 0}, ValueChoice{"Y", 1}, ValueChoice{"Z", 2}};
inline constexpr std::array<const char*, 3> kHoleMethodNames = {"Automatic", "Structured", "Unstructured"};
inline constexpr std::array<const char*, 2> kHolesOpenedAlongNames = {"Hole Length", "Hole Width"};

// ---- Element tables ---------------------------------------------------------
// Rows in the layouts the project file keeps as blocks of records. Element
// rows name their nodes by node ID (the vertex element ID), kNoNode (-1) for
// an empty node: a replay that renumbers the vertices (an earlier table grows,
// vertices are merged or deleted) leaves each element on its nodes. A run
// looks the IDs up in the mesh as it stands before the operation.

struct NodeRow {
    std::int32_t id = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
static_assert(sizeof(NodeRow) == 32);

struct LineElementRow {
    std::int32_t id = 0;
    std::int32_t nodes[2] = {-1, -1};
};
static_assert(sizeof(LineElementRow) == 12);

struct SurfaceElementRow {
    std::int32_t id = 0;
    std::int32_t nodeCount = 3;  // 3 triangle, 4 quadrilateral
    std::int32_t nodes[4] = {-1, -1, -1, -1};
};
static_assert(sizeof(SurfaceElementRow) == 24);

struct VolumeElementRow {
    std::int32_t id = 0;
    std::int32_t nodeCount = 4;  // 4 tetrahedron, 6 wedge, 8 hexahedron
    std::int32_t nodes[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
static_assert(sizeof(VolumeElementRow) == 40);

// What the line, surface and volume tables keep beside their rows about the
// vertex indices of their nodes.
struct ElementTableNodes {
    static constexpr std::int32_t kNoNode = -1;

    // The vertex index each node slot resolved to at the last run, slot by
    // slot (the row's node slots, row after row; -1 for an empty slot or a
    // node not found). The project file keeps these in the element records
    // every reader knows, and the node IDs in a field of their own.
    std::vector<std::int32_t> resolvedIndices;
    // True while the rows hold vertex indices instead of IDs: rows read from a
    // file that names nodes only by index. The next run turns each index into
    // the ID of the vertex at that position of the mesh it runs on (the mesh
    // the file was saved with, at this operation's place in the history).
    bool nodesAreIndices = false;
};

// Nodes with the IDs the user gives; registers the vertex set named after the
// operation.
class MeshItemCreateVertexElements final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 0;
    std::vector<NodeRow> rows;

    explicit MeshItemCreateVertexElements(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

class MeshItemCreateLineElements final : public MeshItem, public MeshItemOutput, public ElementTableNodes {
public:
    static constexpr std::int32_t kTypeCode = 15;
    std::vector<LineElementRow> rows;

    explicit MeshItemCreateLineElements(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Also makes the face sets ".front" and ".back" of the new elements.
class MeshItemCreateSurfaceElements final : public MeshItem, public MeshItemOutput, public ElementTableNodes {
public:
    static constexpr std::int32_t kTypeCode = 1;
    std::vector<SurfaceElementRow> rows;

    explicit MeshItemCreateSurfaceElements(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Also makes the face set ".boundary" of the new elements.
class MeshItemCreateVolumeElements final : public MeshItem, public MeshItemOutput, public ElementTableNodes {
public:
    static constexpr std::int32_t kTypeCode = 2;
    std::vector<VolumeElementRow> rows;

    explicit MeshItemCreateVolumeElements(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

// ---- Set editors ------------------------------------------------------------

// The four element set editors: a member list of library element indices of
// one kind, handed to the library unchanged when the operation runs.
class MeshItemElementSetEditor : public MeshItem, public MeshItemOutput {
public:
    std::vector<std::int32_t> members;
    bool removeMode = false;  // picking and typed IDs remove instead of add

    // SetKind of the elements and of the set made.
    std::int32_t ElementKind() const { return elementKind_; }
    void Rename(const std::string& newName, MeshData& mesh) override;
    void Apply(ProjectData& project, const LogLine& log) override;

protected:
    MeshItemElementSetEditor(std::int32_t typeCode, std::int32_t elementKind, std::string name)
        : MeshItem(typeCode, std::move(name)), elementKind_(elementKind) {}

private:
    std::int32_t elementKind_;
};

class MeshItemCreateVertexElementSet final : public MeshItemElementSetEditor {
public:
    static constexpr std::int32_t kTypeCode = 8;
    double propagationAngle = 60.0;  // degrees, stop angle of face propagation picking

    explicit MeshItemCreateVertexElementSet(std::string name)
        : MeshItemElementSetEditor(kTypeCode, SetKind::Vertex, std::move(name)) {}
};

class MeshItemCreateLineElementSet final : public MeshItemElementSetEditor {
public:
    static constexpr std::int32_t kTypeCode = 16;

    explicit MeshItemCreateLineElementSet(std::string name)
        : MeshItemElementSetEditor(kTypeCode, SetKind::Line, std::move(name)) {}
};

class MeshItemCreateSurfaceElementSet final : public MeshItemElementSetEditor {
public:
    static constexpr std::int32_t kTypeCode = 3;
    double propagationAngle = 60.0;

    explicit MeshItemCreateSurfaceElementSet(std::string name)
        : MeshItemElementSetEditor(kTypeCode, SetKind::Surface, std::move(name)) {}
};

class MeshItemCreateVolumeElementSet final : public MeshItemElementSetEditor {
public:
    static constexpr std::int32_t kTypeCode = 4;

    explicit MeshItemCreateVolumeElementSet(std::string name)
        : MeshItemElementSetEditor(kTypeCode, SetKind::Volume, std::move(name)) {}
};

class MeshItemCreateFaceSet final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 5;
    std::vector<FaceRef> faces;  // (source 0 surface / 1 volume, library element index, face from 1)
    bool removeMode = false;
    double propagationAngle = 60.0;

    explicit MeshItemCreateFaceSet(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

// ---- Generating and changing operations -------------------------------------
// Their applies are in operations/ by family.

// Extrusion of a vertex, a line set or a surface set along a direction.
class MeshItemExtrusion : public MeshItem, public MeshItemOutput {
public:
    std::int32_t inputSet = -1;
    ParamDouble direction[3] = {ParamDouble(1.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamDouble length{1.0};
    ParamInt divisions{10};
    std::int32_t distribution = 0;
    ParamDouble ratio{1.0};

    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;

protected:
    using MeshItem::MeshItem;
};

class MeshItemExtrudeVertexElement final : public MeshItemExtrusion {
public:
    static constexpr std::int32_t kTypeCode = 6;
    std::vector<double> handleAnchor;  // working state: where the length handle is drawn

    explicit MeshItemExtrudeVertexElement(std::string name) : MeshItemExtrusion(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

class MeshItemExtrudeLineElementSet final : public MeshItemExtrusion {
public:
    static constexpr std::int32_t kTypeCode = 7;
    std::int32_t startSurface = -1;  // surface set ids, -1 none
    std::int32_t endSurface = -1;
    std::vector<double> handleAnchor;  // working state
    bool startEdgeMade = false;        // working state: the last run made the start-edge set

    explicit MeshItemExtrudeLineElementSet(std::string name) : MeshItemExtrusion(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

class MeshItemExtrudeSurfaceElementSet final : public MeshItemExtrusion {
public:
    static constexpr std::int32_t kTypeCode = 17;
    std::vector<double> handleAnchor;  // working state

    explicit MeshItemExtrudeSurfaceElementSet(std::string name)
        : MeshItemExtrusion(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

// Revolution of a vertex, a line set or a surface set about an axis.
class MeshItemRevolution : public MeshItem, public MeshItemOutput {
public:
    std::int32_t inputSet = -1;
    ParamDouble axisPoint[3] = {ParamDouble(0.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamDouble axisDirection[3] = {ParamDouble(1.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamDouble angle{360.0};  // degrees
    ParamInt divisions{36};
    std::int32_t distribution = 0;
    ParamDouble ratio{1.0};

    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;

protected:
    using MeshItem::MeshItem;
};

class MeshItemRevolveVertexElement final : public MeshItemRevolution {
public:
    static constexpr std::int32_t kTypeCode = 44;
    std::vector<double> handleAnchor;  // working state

    explicit MeshItemRevolveVertexElement(std::string name) : MeshItemRevolution(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

class MeshItemRevolveLineElementSet final : public MeshItemRevolution {
public:
    static constexpr std::int32_t kTypeCode = 40;
    // Working state: suffixes of the created line sets (a rename gives the
    // i-th the new name and the i-th suffix), and the handle anchor.
    std::vector<std::string> createdLineSetSuffixes;
    std::vector<double> handleAnchor;

    explicit MeshItemRevolveLineElementSet(std::string name) : MeshItemRevolution(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

class MeshItemRevolveSurfaceElementSet final : public MeshItemRevolution {
public:
    static constexpr std::int32_t kTypeCode = 45;
    std::vector<double> handleAnchor;  // working state

    explicit MeshItemRevolveSurfaceElementSet(std::string name)
        : MeshItemRevolution(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

class MeshItemLineBetweenVertices final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 19;
    std::int32_t startVertex = -1;  // vertex set ids
    std::int32_t endVertex = -1;
    ParamInt divisions{10};
    std::int32_t distribution = 0;
    ParamDouble ratio{1.0};

    explicit MeshItemLineBetweenVertices(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
};

class MeshItemLineCircle final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 20;
    ParamDouble center[3] = {ParamDouble(0.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamDouble radius{1.0};
    ParamInt segments{16};
    ParamDouble normal[3] = {ParamDouble(0.0), ParamDouble(0.0), ParamDouble(1.0)};
    ParamDouble startDirection[3] = {ParamDouble(1.0), ParamDouble(0.0), ParamDouble(0.0)};  // "0 deg Direction"
    ParamDouble startAngle{0.0};  // degrees
    ParamDouble endAngle{0.0};    // degrees
    std::int32_t distribution = 0;
    ParamDouble ratio{1.0};

    explicit MeshItemLineCircle(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

// The two end points of the last run's curve, for the plane edit handles.
struct CurveEndPoints {
    double start[3] = {0.0, 0.0, 0.0};
    double end[3] = {0.0, 0.0, 0.0};
    bool valid = false;
};

class MeshItemSpline final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 28;
    // Vertex set of projects of an older version whose single vertex the apply
    // adds to the points; reported as a reference only when 0 or more.
    std::int32_t anchorVertexSet = -1;
    ParamPoints points;
    ParamInt divisions{10};
    std::int32_t distribution = 0;
    ParamDouble ratio{1.0};
    std::int32_t startPlaneAxis = -1;  // -1 none, 0 x, 1 y, 2 z
    ParamDouble startPlaneValue{0.0};
    std::int32_t endPlaneAxis = -1;
    ParamDouble endPlaneValue{0.0};
    ParamInt segmentIndex{0};
    std::int32_t curve = 1;        // Lattisor::SplineType
    CurveEndPoints curveEndPoints;  // working state

    explicit MeshItemSpline(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

class MeshItemLineSweep final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 41;
    std::vector<std::int32_t> sectionLineSets;
    ParamInt rows{10};
    std::int32_t distribution = 0;
    ParamDouble ratio{1.0};
    std::int32_t startPlaneAxis = -1;
    ParamDouble startPlaneValue{0.0};
    std::int32_t endPlaneAxis = -1;
    ParamDouble endPlaneValue{0.0};
    ParamInt segmentIndex{0};
    std::int32_t curve = 1;
    std::int32_t startSurface = -1;
    std::int32_t endSurface = -1;
    std::vector<std::string> createdLineSetSuffixes;  // working state
    CurveEndPoints curveEndPoints;                    // working state

    explicit MeshItemLineSweep(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

class MeshItemSurfaceSweep final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 43;
    std::vector<std::int32_t> sectionSurfaceSets;
    ParamInt rows{10};
    std::int32_t distribution = 0;
    ParamDouble ratio{1.0};
    std::int32_t curve = 1;

    explicit MeshItemSurfaceSweep(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

class MeshItemLoftSurface final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 24;
    std::int32_t lineSetA = -1;
    std::int32_t lineSetB = -1;
    ParamInt rows{1};
    bool flipLineSetB = false;
    std::int32_t distribution = 0;
    ParamDouble ratio{1.0};
    std::int32_t startSurface = -1;
    std::int32_t endSurface = -1;
    std::vector<std::string> createdLineSetSuffixes;  // working state

    explicit MeshItemLoftSurface(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
};

class MeshItemLineSweepAlongPath final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 46;
    std::int32_t sectionLineSet = -1;
    std::int32_t pathLineSet = -1;
    bool turnWithPath = true;
    bool reversePath = false;
    std::vector<std::string> createdLineSetSuffixes;  // working state

    explicit MeshItemLineSweepAlongPath(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
};

class MeshItemSurfaceSweepAlongPath final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 47;
    std::int32_t sectionSurfaceSet = -1;
    std::int32_t pathLineSet = -1;
    bool turnWithPath = true;
    bool reversePath = false;

    explicit MeshItemSurfaceSweepAlongPath(std::string name)
        : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
};

class MeshItemFanSurface final : public MeshItem, public MeshItemOutput {
public:
    static constexpr std::int32_t kTypeCode = 25;
    std::int32_t sideA = -1;  // line set ids
    std::int32_t sideB = -1;
    std::int32_t outer = -1;

    explicit MeshItemFanSurface(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

// One hole of MeshItemOpenHoles; the defaults are those of a hole added in
// the hole list.
struct HoleSpec {
    std::int32_t curveLineSet = -2;  // closed line set id; -2 none chosen
    std::int32_t distribution = 3;   // Cosine
    double ratio = 1.0;
    bool rowsGiven = false;
    std::int32_t rows = 12;
    bool coincidentNodes = false;
};

class MeshItemOpenHoles final : public MeshItem {
public:
    static constexpr std::int32_t kTypeCode = 42;
    std::int32_t patchSurfaceSet = -2;  // -2 none chosen
    std::int32_t method = 0;            // kHoleMethodNames
    std::int32_t openedAlong = 0;       // kHolesOpenedAlongNames
    std::vector<HoleSpec> holes;

    explicit MeshItemOpenHoles(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
};

// Merges of sets of one kind into a new set.
class MeshItemMergeSets : public MeshItem, public MeshItemOutput {
public:
    std::vector<std::int32_t> inputSets;

    std::int32_t SetKindMerged() const { return kind_; }
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;

    void Apply(ProjectData& project, const LogLine& log) override;
protected:
    MeshItemMergeSets(std::int32_t typeCode, std::int32_t kind, std::string name)
        : MeshItem(typeCode, std::move(name)), kind_(kind) {}

private:
    std::int32_t kind_;
};

class MeshItemMergeLineElementSets final : public MeshItemMergeSets {
public:
    static constexpr std::int32_t kTypeCode = 23;
    explicit MeshItemMergeLineElementSets(std::string name)
        : MeshItemMergeSets(kTypeCode, SetKind::Line, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
};

class MeshItemMergeSurfaceElementSets final : public MeshItemMergeSets {
public:
    static constexpr std::int32_t kTypeCode = 27;
    explicit MeshItemMergeSurfaceElementSets(std::string name)
        : MeshItemMergeSets(kTypeCode, SetKind::Surface, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
};

class MeshItemMergeVertexElementSets final : public MeshItemMergeSets {
public:
    static constexpr std::int32_t kTypeCode = 38;
    explicit MeshItemMergeVertexElementSets(std::string name)
        : MeshItemMergeSets(kTypeCode, SetKind::Vertex, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
};

class MeshItemMergeVolumeElementSets final : public MeshItemMergeSets {
public:
    static constexpr std::int32_t kTypeCode = 39;
    explicit MeshItemMergeVolumeElementSets(std::string name)
        : MeshItemMergeSets(kTypeCode, SetKind::Volume, std::move(name)) {}
    void Rename(const std::string& newName, MeshData& mesh) override;
};

class MeshItemMergeCoincidentVertices final : public MeshItem {
public:
    static constexpr std::int32_t kTypeCode = 9;
    ParamDouble mergeDistance{1e-6};
    std::int8_t restrictKind = 0;  // 0 vertex, 1 line, 2 surface, 3 volume set
    std::int32_t restrictSet = -1;  // -1 every vertex

    explicit MeshItemMergeCoincidentVertices(std::string name)
        : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Deletion of the elements of a set of one kind. The option is "Delete upper
// level elements" for vertices, "Delete unused vertex elements" for the rest.
class MeshItemDeleteElements : public MeshItem {
public:
    std::int32_t setId = -2;  // -2 none chosen
    bool option = false;

    std::int32_t SetKindDeleted() const { return kind_; }
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;

    void Apply(ProjectData& project, const LogLine& log) override;
protected:
    MeshItemDeleteElements(std::int32_t typeCode, std::int32_t kind, std::string name)
        : MeshItem(typeCode, std::move(name)), kind_(kind) {}

private:
    std::int32_t kind_;
};

class MeshItemDeleteVertexElements final : public MeshItemDeleteElements {
public:
    static constexpr std::int32_t kTypeCode = 10;
    explicit MeshItemDeleteVertexElements(std::string name)
        : MeshItemDeleteElements(kTypeCode, SetKind::Vertex, std::move(name)) {}
};

class MeshItemDeleteLineElements final : public MeshItemDeleteElements {
public:
    static constexpr std::int32_t kTypeCode = 11;
    explicit MeshItemDeleteLineElements(std::string name)
        : MeshItemDeleteElements(kTypeCode, SetKind::Line, std::move(name)) {}
};

class MeshItemDeleteSurfaceElements final : public MeshItemDeleteElements {
public:
    static constexpr std::int32_t kTypeCode = 12;
    explicit MeshItemDeleteSurfaceElements(std::string name)
        : MeshItemDeleteElements(kTypeCode, SetKind::Surface, std::move(name)) {}
};

class MeshItemDeleteVolumeElements final : public MeshItemDeleteElements {
public:
    static constexpr std::int32_t kTypeCode = 13;
    explicit MeshItemDeleteVolumeElements(std::string name)
        : MeshItemDeleteElements(kTypeCode, SetKind::Volume, std::move(name)) {}
};

class MeshItemDeleteFaceSet final : public MeshItem {
public:
    static constexpr std::int32_t kTypeCode = 14;
    std::int32_t faceSet = -2;  // -2 none chosen

    explicit MeshItemDeleteFaceSet(std::string name) : MeshItem(kTypeCode, std::move(name)) {}
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void Apply(ProjectData& project, const LogLine& log) override;
};

// Positions of a set's vertices before and after the last in-place transform
// and its edges as pairs of positions, handed to the 3D views.
struct OperationPreview {
    std::vector<double> before;  // x, y, z per vertex
    std::vector<double> after;
    std::vector<std::int32_t> edges;
};

// One class for the nine set transforms; the type code given to the
// constructor selects the transform: 30 translate, 31 rotate, 18 scale,
// 32 mirror, 33 copy, 34 copy and translate, 35 copy and rotate, 36 copy and
// scale, 37 copy and mirror. Every field is offered for binding whatever the
// transform.
class MeshItemSetTransform final : public MeshItem, public MeshItemOutput {
public:
    std::int32_t setKind = 1;  // 0 vertex, 1 line, 2 surface, 3 volume; another value counts as 1
    std::int32_t setId = -1;
    ParamDouble translation[3] = {ParamDouble(0.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamDouble axisPoint[3] = {ParamDouble(0.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamDouble axisDirection[3] = {ParamDouble(0.0), ParamDouble(0.0), ParamDouble(1.0)};
    ParamDouble angle{0.0};  // degrees
    ParamDouble scale[3] = {ParamDouble(1.0), ParamDouble(1.0), ParamDouble(1.0)};
    ParamDouble origin[3] = {ParamDouble(0.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamDouble planePoint[3] = {ParamDouble(0.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamDouble planeNormal[3] = {ParamDouble(1.0), ParamDouble(0.0), ParamDouble(0.0)};
    ParamInt instances{1};
    bool copySubEntities = true;  // copies: the chosen set's companion sets are copied too
    // Read from a record without the copy flag (a file of a version whose
    // copies did not copy the companion sets); the load upgrades it.
    bool olderCopyRecord = false;
    // Working state of the last apply.
    OperationPreview preview;
    double centroid[3] = {0.0, 0.0, 0.0};
    bool boundsKnown = false;
    double extents[3] = {0.0, 0.0, 0.0};

    // typeCode: 18 or 30 to 37.
    MeshItemSetTransform(std::int32_t typeCode, std::string name)
        : MeshItem(typeCode, std::move(name)) {}
    // The set kind as the transform uses it (outside 0 to 3: 1).
    std::int32_t EffectiveSetKind() const { return setKind >= 0 && setKind <= 3 ? setKind : SetKind::Line; }
    void CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) override;
    void CollectParameterBindings(std::vector<ParamFieldRef>& bindings) override;
    void Apply(ProjectData& project, const LogLine& log) override;
    void Rename(const std::string& newName, MeshData& mesh) override;
    void GetEditHandles(std::vector<EditHandle>& handles) override;
};

// ---- Helpers of the operations ----------------------------------------------

// "vertex set", "line set", "surface set", "volume set" or "face set"; "set"
// for any other kind.
const char* SetKindLabel(std::int32_t kind);
