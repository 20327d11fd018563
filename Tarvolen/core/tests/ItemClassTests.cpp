// The operation and item classes as the type tables make them: defaults,
// binding keys and labels, reported set references; the tables themselves and
// default names.
#include <gtest/gtest.h>

#include <set>

#include "ItemTestSupport.h"
#include "items/ItemTypes.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"

using namespace items_test;

namespace {

// One expected row of ParameterBindingsOf, matched by position, so the order of rows counts as
// much as their text. A field that is neither ParamDouble nor ParamInt reads as 0.0 through
// ValueOf, so its row must carry 0.0 too.
struct Binding {
    std::string key;
    std::string label;
    double value;  // initial value of a number field (points: not compared)
};

// What an operation must look like straight after MakeMeshItem. hasMainOutput tells whether a
// dynamic_cast to MeshItemOutput must succeed, and both lists are compared in order, so an empty
// list means that nothing at all may be reported.
struct MeshClassCase {
    std::int32_t typeCode;
    bool hasMainOutput;
    std::vector<std::string> references;  // kind labels in order
    std::vector<Binding> bindings;
};

// Spells out a vector parameter as three rows in x, y, z order. Xyz("dir", "Direction", 1, 0, 0)
// gives dir_x "Direction X" 1, dir_y "Direction Y" 0 and dir_z "Direction Z" 0.
std::vector<Binding> Xyz(const std::string& key, const std::string& label, double x, double y, double z) {
    return {{key + "_x", label + " X", x}, {key + "_y", label + " Y", y}, {key + "_z", label + " Z", z}};
}

// Appends the parts in argument order, which the index-by-index comparison relies on. The elements
// of an initializer_list are const, so the rows are copied and not moved.
std::vector<Binding> Join(std::initializer_list<std::vector<Binding>> parts) {
    std::vector<Binding> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Six rows (3 + 3) shared by the three extrusions, type codes 6, 7 and 17. Changing a default here
// changes what is expected of all three.
const std::vector<Binding> kExtrusion = Join({Xyz("dir", "Direction", 1, 0, 0),
                                               {{"length", "Length", 1.0},
                                                {"divisions", "Divisions", 10},
                                                {"ratio", "Ratio", 1.0}}});
// Nine rows (3 + 3 + 3) shared by type codes 44, 40 and 45. The divisions start at 36 here but at
// 10 for an extrusion, so the two lists can't share their tail.
const std::vector<Binding> kRevolution = Join({Xyz("axis_point", "Axis Point", 0, 0, 0),
                                                Xyz("axis_dir", "Axis Direction", 1, 0, 0),
                                                {{"angle", "Angle", 360.0},
                                                 {"divisions", "Divisions", 36},
                                                 {"ratio", "Ratio", 1.0}}});
// All 23 rows belong to each of the nine MeshItemSetTransform codes, whichever transform the code
// selects: a scale also exposes the translation and mirror fields. The start values leave geometry
// where it is, with translation 0, angle 0 and scale 1. The axis starts along z, while kRevolution
// starts along x.
const std::vector<Binding> kTransform = Join({Xyz("translation", "Translation", 0, 0, 0),
                                               Xyz("axis_point", "Axis Point", 0, 0, 0),
                                               Xyz("axis_dir", "Axis Direction", 0, 0, 1),
                                               {{"angle", "Angle", 0.0}},
                                               Xyz("scale", "Scale", 1, 1, 1),
                                               Xyz("origin", "Origin", 0, 0, 0),
                                               Xyz("plane_point", "Plane Point", 0, 0, 0),
                                               Xyz("plane_normal", "Plane Normal", 1, 0, 0),
                                               {{"instances", "Instances", 1}}});
// The common tail of type codes 28 and 41. Both put their own rows in front, so these three must
// stay last in the field order of those classes.
const std::vector<Binding> kPlanes = {{"start_value", "Start Plane Value", 0.0},
                                      {"end_value", "End Plane Value", 0.0},
                                      {"segment_index", "Segment Index", 0}};

// Finds the number type at run time, because the reference only carries a base pointer to the
// field. An int widens to double without loss, so one comparison serves both types.
double ValueOf(const ParamFieldRef& ref) {
    if (auto* d = dynamic_cast<const ParamDouble*>(ref.field)) return d->value;
    if (auto* i = dynamic_cast<const ParamInt*>(ref.field)) return i->value;
    return 0.0;
}

}  // namespace

// Makes each operation through its type code and compares it with its row below. New operation
// kinds need a row here as well as one in the type table.
TEST(MeshOperationClasses, DefaultsBindingKeysAndReferencesOfEveryKind) {
    const std::vector<std::string> none;
    // Rows are looked up by type code, so their order is free, but each code must appear once: the
    // count check that follows compares sizes and not codes.
    const std::vector<MeshClassCase> cases = {
        {0, true, none, {}},
        {15, true, none, {}},
        {1, true, none, {}},
        {2, true, none, {}},
        {8, true, none, {}},
        {16, true, none, {}},
        {3, true, none, {}},
        {4, true, none, {}},
        {5, true, none, {}},
        {6, true, {"vertex set"}, kExtrusion},
        {7, true, {"line set", "surface set", "surface set"}, kExtrusion},
        {17, true, {"surface set"}, kExtrusion},
        {44, true, {"vertex set"}, kRevolution},
        {40, true, {"line set"}, kRevolution},
        {45, true, {"surface set"}, kRevolution},
        {19, true, {"vertex set", "vertex set"}, {{"divisions", "Divisions", 10}, {"ratio", "Ratio", 1.0}}},
        {20, true, none,
         Join({Xyz("center", "Center", 0, 0, 0),
               {{"radius", "Radius", 1.0}, {"segments", "Segments", 16}},
               Xyz("normal", "Normal", 0, 0, 1), Xyz("start_dir", "Start Direction", 1, 0, 0),
               {{"start_angle", "Start Angle", 0.0}, {"end_angle", "End Angle", 0.0}, {"ratio", "Ratio", 1.0}}})},
        {28, true, none,
         Join({{{"points", "Points", 0.0}, {"divisions", "Divisions", 10}, {"ratio", "Ratio", 1.0}}, kPlanes})},
        {41, true, {"surface set", "surface set"},
         Join({{{"rows", "Rows", 10}, {"ratio", "Ratio", 1.0}}, kPlanes})},
        {43, true, none, {{"rows", "Rows", 10}, {"ratio", "Ratio", 1.0}}},
        {24, true, {"line set", "line set", "surface set", "surface set"},
         {{"rows", "Rows", 1}, {"ratio", "Ratio", 1.0}}},
        {46, true, {"section line set", "path line set"}, {}},
        {47, true, {"section surface set", "path line set"}, {}},
        {25, true, {"line set", "line set", "line set"}, {}},
        {42, false, {"surface set"}, {}},
        {23, true, none, {}},
        {27, true, none, {}},
        {38, true, none, {}},
        {39, true, none, {}},
        {9, false, {"vertex set"}, {{"merge_distance", "Merge Distance", 1e-6}}},
        {10, false, {"vertex set"}, {}},
        {11, false, {"line set"}, {}},
        {12, false, {"surface set"}, {}},
        {13, false, {"volume set"}, {}},
        {14, false, {"face set"}, {}},
        {18, true, {"line set"}, kTransform},
        {30, true, {"line set"}, kTransform},
        {31, true, {"line set"}, kTransform},
        {32, true, {"line set"}, kTransform},
        {33, true, {"line set"}, kTransform},
        {34, true, {"line set"}, kTransform},
        {35, true, {"line set"}, kTransform},
        {36, true, {"line set"}, kTransform},
        {37, true, {"line set"}, kTransform},
    };
    // Stops the test when the table has gained or lost a kind, before the loop reports on an
    // incomplete list.
    ASSERT_EQ(cases.size(), MeshItemTypes().size()) << "one case per kind";
    // One empty mesh serves all cases: these references come from the operation's own members, so
    // they must be reported even when no set exists.
    MeshData mesh;
    for (const MeshClassCase& c : cases) {
        SCOPED_TRACE("type code " + std::to_string(c.typeCode));
        std::unique_ptr<MeshItem> op = MakeMeshItem(c.typeCode, "op");
        // Fatal, since the lines after it dereference op.
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->typeCode, c.typeCode);
        EXPECT_EQ(op->name, "op");
        EXPECT_TRUE(op->groupPath.empty());
        EXPECT_FALSE(op->afterSnapshot || op->beforeSnapshot);
        // INT_MAX is the value of each mark before the operation has run. ItemCommandTests.cpp
        // shows the vertex mark at 0 after an insertion has run the operation.
        for (std::int32_t mark : op->setIdMarks) EXPECT_EQ(mark, INT_MAX);
        // The cast is checked in both directions: an operation that gains an output without being
        // expected to fails just like one that lacks it.
        auto* output = dynamic_cast<MeshItemOutput*>(op.get());
        EXPECT_EQ(output != nullptr, c.hasMainOutput);
        if (output) {
            EXPECT_EQ(output->outputSetId, -1);
            EXPECT_EQ(output->outputKind, 0);
        }

        std::vector<SetReference> refs;
        // The collected references hold pointers into op, so they may be read only while op is
        // alive and its members stay where they are.
        op->CollectSetReferences(mesh, refs);
        std::vector<std::string> labels;
        for (const SetReference& r : refs) {
            labels.push_back(r.kindLabel);
            // Codes 10 to 14 and 42 start their set id at -2, the others at -1. For example,
            // delete_vertices_ (10) must give -2, while merge_vertices_ (9), which also names a
            // vertex set, must give -1.
            const bool deletion = (c.typeCode >= 10 && c.typeCode <= 14) || c.typeCode == 42;
            EXPECT_EQ(*r.setId, deletion ? -2 : -1) << "no set chosen yet";
        }
        // Comparing the whole list checks count, order and text together. Code 7 must give "line
        // set" first and then "surface set" twice.
        EXPECT_EQ(labels, c.references);

        const std::vector<ParamFieldRef> bindings = ParameterBindingsOf(*op);
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(bindings.size(), c.bindings.size());
        for (std::size_t i = 0; i < bindings.size(); ++i) {
            EXPECT_EQ(bindings[i].key, c.bindings[i].key);
            EXPECT_EQ(bindings[i].label, c.bindings[i].label);
            EXPECT_EQ(bindings[i].field->parameterId, -1) << "unbound";
            EXPECT_DOUBLE_EQ(ValueOf(bindings[i]), c.bindings[i].value) << bindings[i].key;
        }
        // With every field unbound there is nothing to save, so the result is empty instead of
        // holding a row of -1 for each field.
        EXPECT_TRUE(op->SaveParameterBindings().empty());
    }
}

// Covers members that ParameterBindingsOf doesn't reach, then changes a few to show how
// CollectSetReferences follows the state of an operation. The same refs vector is reused, so it is
// cleared before each call to keep the counts to one item.
TEST(MeshOperationClasses, MembersOutsideTheBindingsStartAsDocumented) {
    MeshItemCreateVertexElementSet vertexSet("v");
    MeshItemCreateSurfaceElementSet surfaceSet("s");
    MeshItemCreateFaceSet faceSet("f");
    EXPECT_DOUBLE_EQ(vertexSet.propagationAngle, 60.0);
    EXPECT_DOUBLE_EQ(surfaceSet.propagationAngle, 60.0);
    EXPECT_DOUBLE_EQ(faceSet.propagationAngle, 60.0);
    EXPECT_FALSE(vertexSet.removeMode || surfaceSet.removeMode || faceSet.removeMode);
    EXPECT_TRUE(vertexSet.members.empty() && faceSet.faces.empty());

    MeshItemExtrudeLineElementSet extrusion("e");
    EXPECT_EQ(extrusion.distribution, 0);
    EXPECT_EQ(extrusion.startSurface, -1);
    EXPECT_EQ(extrusion.endSurface, -1);
    EXPECT_FALSE(extrusion.startEdgeMade);

    MeshItemSpline spline("s");
    EXPECT_EQ(spline.curve, 1) << "Catmull-Rom";
    EXPECT_EQ(spline.startPlaneAxis, -1);
    EXPECT_EQ(spline.endPlaneAxis, -1);
    EXPECT_TRUE(spline.points.points.empty());
    EXPECT_EQ(spline.points.parameterId, -1);
    EXPECT_FALSE(spline.curveEndPoints.valid);
    std::vector<SetReference> refs;
    MeshData mesh;
    // An untouched spline reports no reference, as the row of code 28 expects. Setting this id is
    // what makes the reference appear.
    spline.anchorVertexSet = 3;
    spline.CollectSetReferences(mesh, refs);
    EXPECT_EQ(refs.size(), 1u) << "an older project's anchor set is reported";

    MeshItemLoftSurface loft("l");
    EXPECT_FALSE(loft.flipLineSetB);
    MeshItemLineSweepAlongPath path("p");
    EXPECT_TRUE(path.turnWithPath);
    EXPECT_FALSE(path.reversePath);

    MeshItemOpenHoles holes("h");
    EXPECT_EQ(holes.method, 0);
    EXPECT_EQ(holes.openedAlong, 0);
    // Two holes left at their defaults. Each still reports its curve although curveLineSet is -2,
    // which gives 1 + 2 = 3 references: index 0 for the patch, 1 and 2 for the holes.
    holes.holes.resize(2);
    const HoleSpec hole;
    EXPECT_EQ(hole.curveLineSet, -2);
    EXPECT_EQ(hole.distribution, 3);
    EXPECT_EQ(hole.rows, 12);
    refs.clear();
    holes.CollectSetReferences(mesh, refs);
    ASSERT_EQ(refs.size(), 3u) << "the patch, then one curve per hole";
    EXPECT_STREQ(refs[2].kindLabel, "line set");

    MeshItemMergeCoincidentVertices merge("m");
    // The reported kind follows restrictKind: untouched it gives "vertex set" (row of code 9), 2
    // gives "surface set", and 5 gives no reference at all. MeshItemSetTransform below treats an
    // unknown kind differently and falls back to line.
    merge.restrictKind = 2;
    refs.clear();
    merge.CollectSetReferences(mesh, refs);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_STREQ(refs[0].kindLabel, "surface set");
    merge.restrictKind = 5;
    refs.clear();
    merge.CollectSetReferences(mesh, refs);
    EXPECT_TRUE(refs.empty());

    MeshItemMergeSurfaceElementSets merges("m");
    // One reference is reported per input set, so two entries give two references and the empty
    // list of a new item gives none.
    merges.inputSets = {4, 5};
    refs.clear();
    merges.CollectSetReferences(mesh, refs);
    EXPECT_EQ(refs.size(), 2u);

    // The constructor takes the type code because this one class serves nine codes. Its default
    // setKind of 1 is what yields the "line set" in the kTransform rows.
    MeshItemSetTransform scale(18, "scale_1");
    EXPECT_EQ(scale.setKind, 1);
    EXPECT_EQ(scale.setId, -1);
    EXPECT_TRUE(scale.copySubEntities);
    scale.setKind = 7;
    refs.clear();
    scale.CollectSetReferences(mesh, refs);
    EXPECT_STREQ(refs[0].kindLabel, "line set") << "a kind outside 0 to 3 counts as line";
    scale.setKind = 3;
    refs.clear();
    scale.CollectSetReferences(mesh, refs);
    EXPECT_STREQ(refs[0].kindLabel, "volume set");

    MeshItemDeleteVertexElements del("d");
    EXPECT_FALSE(del.option);
}

// Checks the classes through their table, then the starting values of individual records, then
// references that depend on rows or on a chosen kind.
TEST(ModelItemClasses, RecordDefaultsAndReferencesOfEveryKind) {
    // Only codes that name a set from the start are listed. Code 9 has two, the master and then
    // the slave set. Constraints (6) and pressures (8) are absent because their references come
    // from rows, and a new item has none.
    const std::map<std::int32_t, std::vector<std::string>> references = {
        {3, {"surface set"}}, {4, {"volume set"}}, {5, {"face set"}}, {9, {"vertex set", "vertex set"}},
        {11, {"line set"}}};
    ASSERT_EQ(ModelItemTypes().size(), 13u);
    MeshData mesh;
    for (const ModelItemType& type : ModelItemTypes()) {
        SCOPED_TRACE(type.namePrefix);
        std::unique_ptr<ModelItem> item = type.factory("item");
        EXPECT_EQ(item->typeCode, type.typeCode);
        std::vector<SetReference> refs;
        item->CollectSetReferences(mesh, refs);
        std::vector<std::string> labels;
        for (const SetReference& r : refs) {
            labels.push_back(r.kindLabel);
            // Model items start at -1 without exception, unlike the deleting mesh operations,
            // which start at -2.
            EXPECT_EQ(*r.setId, -1);
        }
        const auto expected = references.find(type.typeCode);
        // A code absent from the map must report nothing, so a class that starts naming a set
        // fails here until it is listed.
        EXPECT_EQ(labels, expected == references.end() ? std::vector<std::string>{} : expected->second);
    }

    // Initial values (millimetres, newtons, tonnes).
    ModelItemCreateMaterial material("material_1");
    // The name given to the constructor must reach the record too, because the record is what gets
    // stored in the project.
    EXPECT_EQ(material.record.name, "material_1");
    EXPECT_DOUBLE_EQ(material.record.youngsModulus, 70000.0);
    EXPECT_DOUBLE_EQ(material.record.poissonsRatio, 0.3);
    // In these units 2.7e-9 tonnes per cubic millimetre equals 2700 kg per cubic metre. The
    // modulus of 70000 is in newtons per square millimetre, so both must change together if the
    // units ever do.
    EXPECT_DOUBLE_EQ(material.record.density, 2.7e-9);
    EXPECT_FALSE(material.record.orthotropic);
    ModelItemCreateShellProperty shell("shell_property_1");
    EXPECT_EQ(shell.record.materialId, -1);
    EXPECT_DOUBLE_EQ(shell.record.thickness, 1.0);
    ModelItemCreateGravity gravity("gravity_1");
    // 9810 mm/s² is 9.81 m/s², and the negative sign on component 2 points it down the z axis. A
    // tonne times mm/s² is a newton, which keeps it consistent with the density above.
    EXPECT_DOUBLE_EQ(gravity.record.acceleration[2], -9810.0);
    ModelItemCreateBeamStructure beam("beam_structure_1");
    EXPECT_DOUBLE_EQ(beam.record.sectionYDirection[2], 1.0);
    ModelItemCreateSolidStructure solid("solid_structure_1");
    EXPECT_DOUBLE_EQ(solid.record.inPlaneVector[1], 1.0);
    ModelItemCreateMpc mpc("mpc_1");
    EXPECT_EQ(mpc.record.type, MpcDef::Rigid);
    EXPECT_TRUE(mpc.record.tieRotations);
    // This default is why a new mpc reports "vertex set" for its slaves. The end of this test
    // changes it to see the label follow.
    EXPECT_EQ(mpc.record.slaveSetKind, TargetKind::VertexSet);

    // Row references follow the rows.
    ModelItemCreateConstraint constraint("c");
    // The first row targets a node and must be skipped. The two that remain keep their row order,
    // so reference 1 comes from row 2 and the indices of the two lists don't match.
    constraint.record.rows = {{TargetKind::Node, 4, 63}, {TargetKind::SurfaceSet, 2, 7}, {TargetKind::VolumeSet, 1, 1}};
    std::vector<SetReference> refs;
    constraint.CollectSetReferences(mesh, refs);
    ASSERT_EQ(refs.size(), 2u) << "a node row names no set";
    EXPECT_STREQ(refs[0].kindLabel, "surface set");
    // The reference points at the target inside the row and not at a copy, so writing through it
    // changes the record. Resizing rows can move them and leave such pointers dangling.
    EXPECT_EQ(refs[1].setId, &constraint.record.rows[2].target);
    ModelItemCreatePressure pressure("p");
    pressure.record.rows.resize(2);
    // Only this row becomes a face set. The other keeps its default kind and reports nothing, so
    // the two rows give one reference.
    pressure.record.rows[1].targetKind = PressureRow::FaceSet;
    refs.clear();
    pressure.CollectSetReferences(mesh, refs);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_STREQ(refs[0].kindLabel, "face set");
    // Kind 3 changes the second reference to a surface set, and kind 7 removes it. The master's
    // reference at index 0 stays in both cases.
    mpc.record.slaveSetKind = 3;
    refs.clear();
    mpc.CollectSetReferences(mesh, refs);
    EXPECT_STREQ(refs[1].kindLabel, "surface set");
    mpc.record.slaveSetKind = 7;
    refs.clear();
    mpc.CollectSetReferences(mesh, refs);
    EXPECT_EQ(refs.size(), 1u) << "no slave reference for another kind";
}

// Applies one item of each kind to a real project and compares the complete log, so wording and
// order are both fixed here.
TEST(ModelItemClasses, ApplyStoresTheRecordUnderTheItemIdAndSaysSo) {
    ProjectData p;
    p.Mesh() = fixtures::EmptyMesh();
    // Three vertices are enough for a master and two slaves. Vertex 0 goes into both sets on
    // purpose, to show how the overlap is counted.
    fixtures::AddVertices(p.Mesh(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    const int master = fixtures::AddSet(p.Mesh(), SetKind::Vertex, "tip", {0});
    const int slaves = fixtures::AddSet(p.Mesh(), SetKind::Vertex, "ring", {0, 1, 2});
    Lines log;
    Ids ids;
    for (const ModelItemType& type : ModelItemTypes()) {
        std::unique_ptr<ModelItem> item = type.factory(std::string(type.namePrefix) + "1");
        // The item needs its id before Apply, because the record is stored under that id and
        // looked up by it on the next line.
        ids(*item).Apply(p, log.Sink());
        // Type codes and definition kinds are numbered separately, so the code has to be converted
        // before HasItem can use it.
        EXPECT_TRUE(p.HasItem(ModelItemTypeToEventKind(type.typeCode), item->id)) << type.namePrefix;
    }
    // The lines stand in the order of ModelItemTypes(), since the loop applies the items that way.
    // The mpc has no sets yet and is still saved, with a remark in its log line, so an incomplete
    // item isn't lost.
    const std::vector<std::string> expected = {
        "Saved material: material_1", "Saved solid property: solid_property_1",
        "Saved shell property: shell_property_1", "Saved beam property: beam_property_1",
        "Saved solid structure: solid_structure_1", "Saved shell structure: shell_structure_1",
        "Saved beam structure: beam_structure_1", "Saved constraint: constraint_1",
        "Saved multi point constraint: mpc_1 (incomplete: it needs a master node and a set with slave nodes)",
        "Saved force: force_1", "Saved pressure: pressure_1", "Saved gravity load: gravity_1",
        "Saved boundary: boundary_1"};
    EXPECT_EQ(log.lines, expected);

    ModelItemCreateMpc mpc("mpc_2");
    ids(mpc);
    mpc.record.masterSet = master;
    mpc.record.slaveSetId = slaves;
    log.lines.clear();
    mpc.Apply(p, log.Sink());
    // The slave set holds vertices 0, 1 and 2, but 0 is the master and can't follow itself, so 2
    // slave nodes remain.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Saved multi point constraint: mpc_2 (rigid, 2 slave nodes)"});
    EXPECT_EQ(p.mpcs.items.at(mpc.id).name, "mpc_2");
    // Applying an item must move nextId past its id, or a later record could be given the same
    // one.
    EXPECT_GT(p.mpcs.nextId, mpc.id);
}

// Checks that commands and codes are unique and that each lookup leads back to its row. Addresses
// are compared, so the Find functions must return the table's own element and not a copy.
TEST(ItemTypeTables, CommandsPrefixesAndTypeCodesRoundTrip) {
    std::set<std::int64_t> commands;
    std::set<std::int32_t> codes;
    for (const MeshItemType& type : MeshItemTypes()) {
        // insert() returns false in second when the value is already there, so a repeated command
        // or code is reported with its number.
        EXPECT_TRUE(commands.insert(type.commandId).second) << type.commandId;
        EXPECT_TRUE(codes.insert(type.typeCode).second) << type.typeCode;
        EXPECT_EQ(FindMeshItemTypeByCommand(type.commandId), &type);
        EXPECT_EQ(FindMeshItemType(type.typeCode), &type);
        // Nine rows share MeshItemSetTransform, so a factory must pass on its own row's code. Both
        // the factory and MakeMeshItem are tried.
        EXPECT_EQ(type.factory("x")->typeCode, type.typeCode);
        EXPECT_EQ(MakeMeshItem(type.typeCode, "x")->typeCode, type.typeCode);
    }
    // Codes run from 0 to 47 without 21, 22, 26 and 29: 48 - 4 = 44.
    EXPECT_EQ(codes.size(), 44u);
    // The first four are the gaps in the numbering, 48 and -1 lie just outside it. All of them
    // must give null instead of some default operation.
    for (std::int32_t gone : {21, 22, 26, 29, 48, -1}) EXPECT_EQ(MakeMeshItem(gone, "x"), nullptr) << gone;
    EXPECT_EQ(FindMeshItemTypeByCommand(6058)->typeCode, 18) << "scale in place";
    EXPECT_EQ(FindMeshItemTypeByCommand(6049)->typeCode, 36) << "copy and scale";
    EXPECT_STREQ(FindMeshItemTypeByCommand(6061)->namePrefix, "open_holes_");
    // One past 6070, the highest mesh command, so the lookup must give null.
    EXPECT_EQ(FindMeshItemTypeByCommand(6071), nullptr);

    codes.clear();
    for (const ModelItemType& type : ModelItemTypes()) {
        EXPECT_TRUE(codes.insert(type.typeCode).second);
        EXPECT_EQ(FindModelItemTypeByCommand(type.commandId), &type);
        EXPECT_EQ(MakeModelItem(type.typeCode, "x")->typeCode, type.typeCode);
        // The id is offset by 1000 so that it can't equal the type code: mixing up the two
        // arguments would show.
        std::unique_ptr<ModelItem> loaded = MakeModelItemWithId(type.typeCode, "x", 1000 + type.typeCode);
        EXPECT_EQ(loaded->typeCode, type.typeCode);
        EXPECT_EQ(loaded->id, 1000 + type.typeCode);
    }
    // A std::set is sorted, so its first and last elements are the smallest and largest code. With
    // the 13 distinct rows counted elsewhere, 0 to 12 leaves no gap.
    EXPECT_EQ(*codes.begin(), 0);
    EXPECT_EQ(*codes.rbegin(), 12);
    EXPECT_EQ(MakeModelItem(13, "x"), nullptr);
    EXPECT_STREQ(FindModelItemTypeByCommand(6081)->namePrefix, "mpc_");

    codes.clear();
    // Tasks are only looked up and not made, because a task row may have no factory.
    for (const TaskType& type : TaskTypes()) {
        EXPECT_TRUE(codes.insert(type.typeCode).second);
        EXPECT_EQ(FindTaskTypeByCommand(type.commandId), &type);
    }
    EXPECT_EQ(codes.size(), 9u);
    EXPECT_EQ(FindTaskTypeByCommand(6022)->typeCode, 6);
    EXPECT_STREQ(FindTaskType(8)->namePrefix, "aeroelasticity_flutter_");
}

// Every row of the three type tables as the menu tables give them: command,
// name prefix, type code and class, in the stored order (the order in which
// the tables are searched).
template <class T, class Base>
bool Is(const Base& item) {
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing. Base isn't
    // written out: storing Is<MeshItemSpline> in a bool (*)(const MeshItem&) deduces it. A class
    // derived from T would also pass.
    return dynamic_cast<const T*>(&item) != nullptr;
}

// Compares by index, so moving a row fails just as changing one does. A new row must be added here
// at the same position as in its table.
TEST(ItemTypeTables, EveryRowIsPinnedInItsOrder) {
    struct MeshRow {
        std::int64_t command;
        const char* prefix;
        std::int32_t typeCode;
        bool (*isClass)(const MeshItem&);
    };
    // The order isn't simply that of the commands: 6061 (open_holes_) stands between 6039 and
    // 6040. For the nine MeshItemSetTransform rows the class check can't tell them apart, so the
    // type code and prefix do.
    const MeshRow meshRows[] = {
        {6027, "vertex_elements_", 0, Is<MeshItemCreateVertexElements>},
        {6028, "line_elements_", 15, Is<MeshItemCreateLineElements>},
        {6029, "extrude_vertex_", 6, Is<MeshItemExtrudeVertexElement>},
        {6030, "revolve_vertex_", 44, Is<MeshItemRevolveVertexElement>},
        {6031, "spline_", 28, Is<MeshItemSpline>},
        {6032, "line_between_vertices_", 19, Is<MeshItemLineBetweenVertices>},
        {6033, "circle_", 20, Is<MeshItemLineCircle>},
        {6034, "surface_elements_", 1, Is<MeshItemCreateSurfaceElements>},
        {6035, "extrude_line_set_", 7, Is<MeshItemExtrudeLineElementSet>},
        {6036, "revolve_line_set_", 40, Is<MeshItemRevolveLineElementSet>},
        {6037, "loft_", 24, Is<MeshItemLoftSurface>},
        {6038, "line_sweep_", 41, Is<MeshItemLineSweep>},
        {6039, "line_path_sweep_", 46, Is<MeshItemLineSweepAlongPath>},
        {6061, "open_holes_", 42, Is<MeshItemOpenHoles>},
        {6040, "fan_", 25, Is<MeshItemFanSurface>},
        {6041, "volume_elements_", 2, Is<MeshItemCreateVolumeElements>},
        {6042, "extrude_surface_set_", 17, Is<MeshItemExtrudeSurfaceElementSet>},
        {6043, "revolve_surface_set_", 45, Is<MeshItemRevolveSurfaceElementSet>},
        {6044, "surface_sweep_", 43, Is<MeshItemSurfaceSweep>},
        {6045, "surface_path_sweep_", 47, Is<MeshItemSurfaceSweepAlongPath>},
        {6046, "copy_", 33, Is<MeshItemSetTransform>},
        {6047, "copy_translate_", 34, Is<MeshItemSetTransform>},
        {6048, "copy_rotate_", 35, Is<MeshItemSetTransform>},
        {6049, "copy_scale_", 36, Is<MeshItemSetTransform>},
        {6050, "copy_mirror_", 37, Is<MeshItemSetTransform>},
        {6051, "vertex_element_set_", 8, Is<MeshItemCreateVertexElementSet>},
        {6052, "line_element_set_", 16, Is<MeshItemCreateLineElementSet>},
        {6053, "surface_element_set_", 3, Is<MeshItemCreateSurfaceElementSet>},
        {6054, "volume_element_set_", 4, Is<MeshItemCreateVolumeElementSet>},
        {6055, "face_set_", 5, Is<MeshItemCreateFaceSet>},
        {6056, "translate_", 30, Is<MeshItemSetTransform>},
        {6057, "rotate_", 31, Is<MeshItemSetTransform>},
        {6058, "scale_", 18, Is<MeshItemSetTransform>},
        {6059, "mirror_", 32, Is<MeshItemSetTransform>},
        {6060, "merge_vertices_", 9, Is<MeshItemMergeCoincidentVertices>},
        {6062, "merge_line_sets_", 23, Is<MeshItemMergeLineElementSets>},
        {6063, "merge_surface_sets_", 27, Is<MeshItemMergeSurfaceElementSets>},
        {6064, "merge_vertex_sets_", 38, Is<MeshItemMergeVertexElementSets>},
        {6065, "merge_volume_sets_", 39, Is<MeshItemMergeVolumeElementSets>},
        {6066, "delete_vertices_", 10, Is<MeshItemDeleteVertexElements>},
        {6067, "delete_lines_", 11, Is<MeshItemDeleteLineElements>},
        {6068, "delete_surfaces_", 12, Is<MeshItemDeleteSurfaceElements>},
        {6069, "delete_volumes_", 13, Is<MeshItemDeleteVolumeElements>},
        {6070, "delete_face_set_", 14, Is<MeshItemDeleteFaceSet>},
    };
    // Fatal, because the loop indexes both tables up to the length of meshRows.
    ASSERT_EQ(MeshItemTypes().size(), std::size(meshRows));
    for (std::size_t i = 0; i < std::size(meshRows); ++i) {
        const MeshItemType& type = MeshItemTypes()[i];
        const MeshRow& row = meshRows[i];
        SCOPED_TRACE(row.prefix);
        EXPECT_EQ(type.commandId, row.command);
        EXPECT_STREQ(type.namePrefix, row.prefix);
        EXPECT_EQ(type.typeCode, row.typeCode);
        const std::unique_ptr<MeshItem> made = type.factory("x");
        EXPECT_TRUE(row.isClass(*made));
        EXPECT_EQ(made->typeCode, row.typeCode);
    }

    // A separate row type is needed because isClass takes a ModelItem here, and the two bases have
    // different function pointer types.
    struct ModelRow {
        std::int64_t command;
        const char* prefix;
        std::int32_t typeCode;
        bool (*isClass)(const ModelItem&);
    };
    const ModelRow modelRows[] = {
        {6073, "material_", 0, Is<ModelItemCreateMaterial>},
        {6074, "solid_property_", 2, Is<ModelItemCreateSolidProperty>},
        {6075, "shell_property_", 1, Is<ModelItemCreateShellProperty>},
        {6076, "beam_property_", 10, Is<ModelItemCreateBeamProperty>},
        {6077, "solid_structure_", 4, Is<ModelItemCreateSolidStructure>},
        {6078, "shell_structure_", 3, Is<ModelItemCreateShellStructure>},
        {6079, "beam_structure_", 11, Is<ModelItemCreateBeamStructure>},
        {6080, "constraint_", 6, Is<ModelItemCreateConstraint>},
        {6081, "mpc_", 9, Is<ModelItemCreateMpc>},
        {6082, "force_", 7, Is<ModelItemCreateForce>},
        {6083, "pressure_", 8, Is<ModelItemCreatePressure>},
        {6084, "gravity_", 12, Is<ModelItemCreateGravity>},
        {6085, "boundary_", 5, Is<ModelItemCreateBoundary>},
    };
    ASSERT_EQ(ModelItemTypes().size(), std::size(modelRows));
    for (std::size_t i = 0; i < std::size(modelRows); ++i) {
        const ModelItemType& type = ModelItemTypes()[i];
        const ModelRow& row = modelRows[i];
        SCOPED_TRACE(row.prefix);
        EXPECT_EQ(type.commandId, row.command);
        EXPECT_STREQ(type.namePrefix, row.prefix);
        EXPECT_EQ(type.typeCode, row.typeCode);
        const std::unique_ptr<ModelItem> made = type.factory("x");
        EXPECT_TRUE(row.isClass(*made));
        EXPECT_EQ(made->typeCode, row.typeCode);
    }

    // There is no class check for tasks, since their factories may be empty.
    struct TaskRow {
        std::int64_t command;
        const char* prefix;
        std::int32_t typeCode;
    };
    const TaskRow taskRows[] = {
        {6018, "natural_frequencies_", 0},
        {6019, "linear_static_", 1},
        {6020, "linear_buckling_", 2},
        {6021, "aerodynamics_steady_state_", 3},
        {6022, "aerodynamics_added_mass_", 6},
        {6023, "aerodynamics_aoa_sweep_", 7},
        {6024, "aeroelasticity_static_", 4},
        {6025, "aeroelasticity_transient_", 5},
        {6026, "aeroelasticity_flutter_", 8},
    };
    ASSERT_EQ(TaskTypes().size(), std::size(taskRows));
    for (std::size_t i = 0; i < std::size(taskRows); ++i) {
        SCOPED_TRACE(taskRows[i].prefix);
        EXPECT_EQ(TaskTypes()[i].commandId, taskRows[i].command);
        EXPECT_STREQ(TaskTypes()[i].namePrefix, taskRows[i].prefix);
        EXPECT_EQ(TaskTypes()[i].typeCode, taskRows[i].typeCode);
    }
}

// A default name takes the smallest number that no item uses, whatever the kind of the item
// holding the name.
TEST(DefaultNames, SmallestFreeNumberIgnoringLetterCaseAcrossTheTable) {
    MeshOperationList ops;
    // "Extrude_Vertex_1" blocks number 1 in spite of its capitals and 2 is taken as well, so the
    // next name ends in 3. For vertex_elements_ only 2 is taken, so the answer is 1.
    ops.operations.push_back(MakeMeshItem(6, "Extrude_Vertex_1"));
    ops.operations.push_back(MakeMeshItem(6, "extrude_vertex_2"));
    ops.operations.push_back(MakeMeshItem(0, "vertex_elements_2"));
    EXPECT_EQ(DefaultMeshItemName("extrude_vertex_", ops), "extrude_vertex_3");
    EXPECT_EQ(DefaultMeshItemName("vertex_elements_", ops), "vertex_elements_1") << "gaps are reused";

    ModelItemList items;
    items.push_back(MakeModelItem(0, "force_1"));  // a material with a force's name
    // With 1 and 3 taken, 2 is the first free number. Once force_2 exists, 1 to 3 are all in use
    // and the answer becomes 4. The only material is called force_1, so material_1 is still free.
    items.push_back(MakeModelItem(7, "FORCE_3"));
    EXPECT_EQ(DefaultModelItemName("force_", items), "force_2");
    items.push_back(MakeModelItem(7, "force_2"));
    EXPECT_EQ(DefaultModelItemName("force_", items), "force_4");
    EXPECT_EQ(DefaultModelItemName("material_", items), "material_1");
    EXPECT_EQ(DefaultItemName("linear_static_", {}), "linear_static_1");
}
