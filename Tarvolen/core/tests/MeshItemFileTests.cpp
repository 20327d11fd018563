// Parameters and mesh operations in the project file: every operation kind's
// record round trip, the field ids of every bindable setting (from the file
// layout's tables, typed in here), the upgrades of records of older versions,
// and the "MSHI" and "PARM" chunks with their edge cases.

#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "formulas/Formula.h"
#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "projectfile/MeshItemFile.h"
#include "items/MeshOperations.h"
#include "projectfile/ProjectFileCodes.h"
#include "ProjectFileSupport.h"

using namespace pft;

namespace {

// Turns mesh operations and parameters into bytes in memory, reads them back and compares bytes,
// field ids and warnings with values typed in here. RecordOf and ReadRecord are the two directions
// for a single operation; RecordFields, KindFieldMap and FieldIds take its record apart so that a
// test can look at one field. Records that the present writer does not make are put together by
// hand with ByteBuilder, mostly through OldRecord. The chunk tests add the frame around the
// payload, which ReadMeshChunk and ReadParameterChunk read first because the loaders start at the
// payload.
Bytes RecordOf(const MeshItem& op) {
    return Written([&](ProjectWriter& w) { SaveMeshItem(w, op); });
}

// Gives null when the loader skips the record, as it does for a retired or unknown code. A test
// that may meet such a code has to check the pointer before it looks at the operation.
std::unique_ptr<MeshItem> ReadRecord(const Bytes& bytes) {
    BytesInput in(bytes);
    return LoadMeshItem(*in);
}

// The fields of a record after its code and name.
std::vector<std::pair<std::uint16_t, ParsedField>> RecordFields(const Bytes& record) {
    std::size_t pos = 0;
    // Steps over the code and the name, each a four-byte length followed by that many bytes. For
    // the code "VE" and the name "old" pos goes from 0 to 6 to 13, where the first field starts.
    for (int s = 0; s < 2; ++s) pos += 4 + static_cast<std::size_t>(IntAt(record, pos));
    return ParseFields(record, pos);
}

// Tells the fields that belong to no particular kind: 542 holds the operation's id, and 527, 528,
// 543 and 544 the recorded set references. Without this filter the check that a kind wrote
// settings of its own could pass on these fields alone.
bool IsCommonField(std::uint16_t id) {
    return id == 538 || id == 513 || id == 527 || id == 528 || id == 543 || id == 544 || id == 542;
}

// Being a map, the result loses the order of the fields, and an id written twice keeps its last
// value only. Use FieldIds where order or repetition matters.
std::map<std::uint16_t, Bytes> KindFieldMap(const Bytes& record) {
    std::map<std::uint16_t, Bytes> fields;
    for (auto& [id, field] : RecordFields(record))
        if (!IsCommonField(id)) fields[id] = field.value;
    return fields;
}

std::vector<std::uint16_t> FieldIds(const Bytes& record) {
    std::vector<std::uint16_t> ids;
    for (auto& [id, field] : RecordFields(record)) ids.push_back(id);
    return ids;
}

// Adapts a function for one class to the common signature. The cast is to a reference, so it
// throws when the factory makes another class for the type code; a wrong pairing in AllKinds then
// fails the test.
template <class T, class F>
std::function<void(MeshItem&)> Fill(F f) {
    return [f](MeshItem& item) { f(dynamic_cast<T&>(item)); };
}

// The parameter is a reference to an array, so only an array of exactly three compiles. Only the
// numbers are set; a parameter binding on them is left alone.
void SetXyz(ParamDouble (&v)[3], double x, double y, double z) {
    v[0].value = x;
    v[1].value = y;
    v[2].value = z;
}

// Takes the common base class, so that one function serves the vertex, line and surface
// extrusions. Each value has to differ from the constructor's, because the round trip test
// compares every field of a filled operation with that of a fresh one.
void FillExtrusion(MeshItemExtrusion& op) {
    op.inputSet = 3;
    SetXyz(op.direction, 0.5, 1.5, 2.5);
    op.length.value = 7.0;
    op.divisions.value = 3;
    op.distribution = 2;
    op.ratio.value = 1.7;
}

void FillRevolution(MeshItemRevolution& op) {
    op.inputSet = 4;
    SetXyz(op.axisPoint, 1, 2, 3);
    // All three components must differ from the default, not just one: each is written as a field
    // of its own, for "RVL" 520, 521 and 522, and each field is compared separately.
    SetXyz(op.axisDirection, 0.2, 1, 0.3);
    op.angle.value = 90.0;
    op.divisions.value = 9;
    op.distribution = 5;
    op.ratio.value = 0.5;
}

// Sets what all the transformations need, although a given kind writes only its own part: a
// translation writes field 503 but no scale. This lets type codes 18 and 30 to 37 share the
// function, and values that a kind does not use never reach its record.
void FillTransform(MeshItemSetTransform& op) {
    op.setKind = 2;
    op.setId = 6;
    op.copySubEntities = false;
    SetXyz(op.translation, 10, 20, 30);
    SetXyz(op.axisPoint, 1, 1, 1);
    SetXyz(op.axisDirection, 1, 0, 0);
    op.angle.value = 45.0;
    SetXyz(op.scale, 2, 3, 4);
    SetXyz(op.origin, -1, -2, -3);
    SetXyz(op.planePoint, 5, 5, 5);
    SetXyz(op.planeNormal, 0, 0, 1);
    op.instances.value = 4;
}

template <class T>
std::function<void(MeshItem&)> FillSetEditor(bool angle) {
    return Fill<T>([angle](T& op) {
        op.members = {0, 2, 5};
        op.removeMode = true;
        // The compile-time test lets the same body serve set editors without a propagation angle.
        // For those that have one, the argument decides; a kind that writes its angle must pass
        // true, or the round trip test finds the field still at its default.
        if constexpr (requires { op.propagationAngle; }) {
            if (angle) op.propagationAngle = 30.0;
        }
    });
}

void FillDeletion(MeshItemDeleteElements& op) {
    op.setId = 4;
    op.option = true;
}

// Pairs a type code of the file with a function that moves the settings of that kind away from
// their defaults. A newly registered kind needs an entry in AllKinds, since the round trip test
// looks up every registered type there.
struct KindCase {
    std::int32_t typeCode;
    std::function<void(MeshItem&)> fill;
};

// Every kind with every setting away from its default.
std::vector<KindCase> AllKinds() {
    return {
        {0, Fill<MeshItemCreateVertexElements>([](auto& op) { op.rows = {{11, 1.5, -2.0, 3.25}, {12, 0, 0, 1e-3}}; })},
        {1, Fill<MeshItemCreateSurfaceElements>([](auto& op) {
             // The two rows cover both shapes of the table: an element with three nodes, whose
             // unused fourth place holds -1, and one with all four places in use. The volume
             // elements below do the same with eight and four nodes.
             op.rows = {{5, 3, {0, 1, 2, -1}}, {6, 4, {0, 1, 2, 3}}};
         })},
        {2, Fill<MeshItemCreateVolumeElements>([](auto& op) {
             op.rows = {{7, 8, {0, 1, 2, 3, 4, 5, 6, 7}}, {8, 4, {0, 1, 2, 3, -1, -1, -1, -1}}};
         })},
        {3, FillSetEditor<MeshItemCreateSurfaceElementSet>(true)},
        {4, FillSetEditor<MeshItemCreateVolumeElementSet>(false)},
        {5, Fill<MeshItemCreateFaceSet>([](auto& op) {
             op.faces = {{0, 1, 2}, {1, 3, 4}};
             op.removeMode = true;
             op.propagationAngle = 45.0;
         })},
        {6, Fill<MeshItemExtrudeVertexElement>(FillExtrusion)},
        {7, Fill<MeshItemExtrudeLineElementSet>([](auto& op) {
             FillExtrusion(op);
             op.startSurface = 4;
             op.endSurface = 5;
         })},
        {8, FillSetEditor<MeshItemCreateVertexElementSet>(true)},
        {9, Fill<MeshItemMergeCoincidentVertices>([](auto& op) {
             op.mergeDistance.value = 0.01;
             op.restrictSet = 2;
             op.restrictKind = 1;
         })},
        {10, Fill<MeshItemDeleteVertexElements>(FillDeletion)},
        {11, Fill<MeshItemDeleteLineElements>(FillDeletion)},
        {12, Fill<MeshItemDeleteSurfaceElements>(FillDeletion)},
        {13, Fill<MeshItemDeleteVolumeElements>(FillDeletion)},
        {14, Fill<MeshItemDeleteFaceSet>([](auto& op) { op.faceSet = 3; })},
        {15, Fill<MeshItemCreateLineElements>([](auto& op) { op.rows = {{21, {0, 1}}, {22, {1, 2}}}; })},
        {16, FillSetEditor<MeshItemCreateLineElementSet>(false)},
        {17, Fill<MeshItemExtrudeSurfaceElementSet>(FillExtrusion)},
        {18, Fill<MeshItemSetTransform>(FillTransform)},
        {19, Fill<MeshItemLineBetweenVertices>([](auto& op) {
             op.startVertex = 1;
             op.endVertex = 2;
             op.divisions.value = 4;
             op.distribution = 3;
             op.ratio.value = 2.0;
         })},
        {20, Fill<MeshItemLineCircle>([](auto& op) {
             SetXyz(op.center, 1, 2, 3);
             op.radius.value = 4.5;
             op.segments.value = 24;
             SetXyz(op.normal, 1, 2, 3);
             SetXyz(op.startDirection, 0.5, 1, 2);
             op.startAngle.value = 10;
             op.endAngle.value = 80;
             op.distribution = 4;
             op.ratio.value = 3;
         })},
        {23, Fill<MeshItemMergeLineElementSets>([](auto& op) { op.inputSets = {1, 2}; })},
        {24, Fill<MeshItemLoftSurface>([](auto& op) {
             op.lineSetA = 1;
             op.lineSetB = 2;
             op.rows.value = 3;
             op.flipLineSetB = true;
             op.distribution = 1;
             op.ratio.value = 1.5;
             op.startSurface = 3;
             op.endSurface = 4;
         })},
        {25, Fill<MeshItemFanSurface>([](auto& op) {
             op.sideA = 1;
             op.sideB = 2;
             op.outer = 3;
         })},
        {27, Fill<MeshItemMergeSurfaceElementSets>([](auto& op) { op.inputSets = {3, 1}; })},
        {28, Fill<MeshItemSpline>([](auto& op) {
             op.anchorVertexSet = 2;
             op.points.points = {0, 0, 0, 1, 2, 3, 4, 5, 6};
             // There are five texts for nine numbers, with empty ones between the filled ones. The
             // position of a text in the list therefore matters, and a text that moved on reading
             // would change the bytes written afterwards.
             op.points.cellTexts = {"", "{#3}+1", "", "", "{#4}"};
             op.divisions.value = 6;
             op.distribution = 2;
             op.ratio.value = 1.25;
             op.startPlaneAxis = 0;
             op.startPlaneValue.value = -1;
             op.endPlaneAxis = 2;
             op.endPlaneValue.value = 9;
             op.segmentIndex.value = 1;
             // The constructor sets curve 1 and the loader takes 0 when the field is missing. With
             // 2, neither a lost field nor a kept default can pass for the value that was written.
             op.curve = 2;
         })},
        {30, Fill<MeshItemSetTransform>(FillTransform)},
        {31, Fill<MeshItemSetTransform>(FillTransform)},
        {32, Fill<MeshItemSetTransform>(FillTransform)},
        {33, Fill<MeshItemSetTransform>(FillTransform)},
        {34, Fill<MeshItemSetTransform>(FillTransform)},
        {35, Fill<MeshItemSetTransform>(FillTransform)},
        {36, Fill<MeshItemSetTransform>(FillTransform)},
        {37, Fill<MeshItemSetTransform>(FillTransform)},
        {38, Fill<MeshItemMergeVertexElementSets>([](auto& op) { op.inputSets = {0, 4, 2}; })},
        {39, Fill<MeshItemMergeVolumeElementSets>([](auto& op) { op.inputSets = {7}; })},
        {40, Fill<MeshItemRevolveLineElementSet>(FillRevolution)},
        {41, Fill<MeshItemLineSweep>([](auto& op) {
             op.sectionLineSets = {1, 2, 3};
             op.rows.value = 5;
             op.distribution = 3;
             op.ratio.value = 2.5;
             op.startPlaneAxis = 1;
             op.startPlaneValue.value = 0.5;
             op.endPlaneAxis = 2;
             op.endPlaneValue.value = 7;
             op.segmentIndex.value = 2;
             op.curve = 2;
             op.startSurface = 5;
             op.endSurface = 6;
         })},
        {42, Fill<MeshItemOpenHoles>([](auto& op) {
             op.patchSurfaceSet = 1;
             op.method = 2;
             op.openedAlong = 1;
             // The file keeps the holes as parallel arrays, such as 558 for the curves and 560 for
             // the ratios. The two holes differ in every member, so values that end up at the
             // wrong hole show in the comparison.
             op.holes = {{3, 1, 2.0, true, 8, true}, {4, 0, 0.5, false, 16, false}};
         })},
        {43, Fill<MeshItemSurfaceSweep>([](auto& op) {
             op.sectionSurfaceSets = {2, 3};
             op.rows.value = 4;
             op.distribution = 1;
             op.ratio.value = 0.25;
             op.curve = 0;
         })},
        {44, Fill<MeshItemRevolveVertexElement>(FillRevolution)},
        {45, Fill<MeshItemRevolveSurfaceElementSet>(FillRevolution)},
        {46, Fill<MeshItemLineSweepAlongPath>([](auto& op) {
             op.sectionLineSet = 1;
             op.pathLineSet = 2;
             op.turnWithPath = false;
             op.reversePath = true;
         })},
        {47, Fill<MeshItemSurfaceSweepAlongPath>([](auto& op) {
             op.sectionSurfaceSet = 1;
             op.pathLineSet = 2;
             op.turnWithPath = false;
             op.reversePath = true;
         })},
    };
}

// Makes two operations of each kind. One is filled, written, read and written again, and both
// records must be equal, which covers every written setting without naming its member. The other
// stays as constructed and shows which fields the filling has failed to change.
TEST(MeshItemFile, EveryKindWithItsSettingsChangedRoundTripsByteForByte) {
    LogCapture log;
    const std::vector<KindCase> kinds = AllKinds();
    std::set<std::int32_t> covered;
    for (const KindCase& k : kinds) covered.insert(k.typeCode);
    // Compares against the program's own list of types, so that a kind registered without an entry
    // in AllKinds fails here instead of going untested.
    for (const MeshItemType& type : MeshItemTypes()) EXPECT_TRUE(covered.count(type.typeCode)) << type.typeCode;

    for (const KindCase& k : kinds) {
        const std::string code = MeshOperationCode(k.typeCode);
        SCOPED_TRACE(code);
        std::unique_ptr<MeshItem> fresh = MakeMeshItem(k.typeCode, "op_" + code);
        std::unique_ptr<MeshItem> op = MakeMeshItem(k.typeCode, "op_" + code);
        ASSERT_TRUE(fresh && op);
        op->id = 100 + k.typeCode;
        k.fill(*op);
        op->groupPath = "wing/ribs";
        // The first reference uses all four members. The second has -1 and an empty text, which
        // are also the values the reader fills in when those arrays are missing, so both forms go
        // through the same record.
        op->recordedSetRefs = {{3, "a.set", 5, ".x"}, {4, "b", -1, ""}};
        const std::vector<ParamFieldRef> bindings = ParameterBindingsOf(*op);
        // One binding is enough to carry a parameter id through the record; kinds without bindable
        // settings, such as the element tables, have none to set. Which setting comes first
        // depends on the kind.
        if (!bindings.empty()) bindings.front().field->parameterId = 7;

        const Bytes written = RecordOf(*op);
        std::unique_ptr<MeshItem> read = ReadRecord(written);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->typeCode, k.typeCode);
        EXPECT_EQ(read->id, op->id);
        EXPECT_EQ(read->recordedSetRefs, op->recordedSetRefs);
        EXPECT_EQ(read->SaveParameterBindings(), op->SaveParameterBindings());
        EXPECT_EQ(RecordOf(*read), written);

        // Every setting the kind writes by default was changed (so the round
        // trip carried a value of its own through every field).
        const auto defaults = KindFieldMap(RecordOf(*fresh));
        const auto changed = KindFieldMap(written);
        EXPECT_FALSE(changed.empty());
        // Goes through the fields of the fresh record, not of the changed one. A field that is
        // written only once its setting has been changed has no default to be compared with and is
        // passed over.
        for (const auto& [id, value] : defaults) {
            ASSERT_TRUE(changed.count(id)) << "field " << id;
            EXPECT_NE(changed.at(id), value) << "field " << id << " still holds its default";
        }
    }
    EXPECT_EQ(log.Count("WARNING"), 0) << log.All();
}

// The field id of every setting that can be bound to a parameter, by binding
// key, as the file layout gives them. A component of 0 to 2 names the value
// inside a three-number blob.
struct KeyCase {
    const char* code;
    const char* key;
    std::uint16_t id;
    // With -1 the field holds this one value and nothing else: 4 bytes for a whole number, 8 for a
    // double.
    int component = -1;
};

std::vector<KeyCase> BindableFieldIds() {
    std::vector<KeyCase> cases;
    // The extrusions lay out their fields alike and differ only in the first id. For "EXL", which
    // starts at 170, dir_x is 171, divisions 175 and ratio 177; offset 6 is left out because the
    // table has no bindable setting there.
    auto extrusion = [&](const char* code, std::uint16_t first) {
        for (auto [key, offset] : {std::pair{"dir_x", 1}, {"dir_y", 2}, {"dir_z", 3}, {"length", 4},
                                   {"divisions", 5}, {"ratio", 7}})
            cases.push_back({code, key, static_cast<std::uint16_t>(first + offset)});
    };
    extrusion("EXV", 160);
    extrusion("EXL", 170);
    extrusion("EXS", 207);
    // The same scheme with longer records: for "RVL", which starts at 516, axis_point_x is 517,
    // angle 523 and ratio 526. Offset 9 has no entry here.
    auto revolution = [&](const char* code, std::uint16_t first) {
        for (auto [key, offset] : {std::pair{"axis_point_x", 1}, {"axis_point_y", 2}, {"axis_point_z", 3},
                                   {"axis_dir_x", 4}, {"axis_dir_y", 5}, {"axis_dir_z", 6}, {"angle", 7},
                                   {"divisions", 8}, {"ratio", 10}})
            cases.push_back({code, key, static_cast<std::uint16_t>(first + offset)});
    };
    revolution("RVV", 570);
    revolution("RVL", 516);
    revolution("RVS", 581);
    // Apart from "SCV", the set transforms store three numbers in one field, so their entries name
    // a component. The ids go with the setting and not with the code, which is why "XTR" and "CTR"
    // share 503 and "XRO" and "CRO" share 504 to 506.
    const std::vector<KeyCase> rest = {
        {"LBV", "divisions", 409}, {"LBV", "ratio", 411},
        {"LCI", "center_x", 412}, {"LCI", "center_y", 413}, {"LCI", "center_z", 414}, {"LCI", "radius", 415},
        {"LCI", "segments", 416}, {"LCI", "normal_x", 417}, {"LCI", "normal_y", 418}, {"LCI", "normal_z", 419},
        {"LCI", "start_dir_x", 420}, {"LCI", "start_dir_y", 421}, {"LCI", "start_dir_z", 422},
        {"LCI", "start_angle", 423}, {"LCI", "end_angle", 424}, {"LCI", "ratio", 426},
        {"LFT", "rows", 443}, {"LFT", "ratio", 446},
        {"VSW", "divisions", 487}, {"VSW", "ratio", 489}, {"VSW", "start_value", 491}, {"VSW", "end_value", 493},
        {"VSW", "segment_index", 494},
        {"LSW", "rows", 530}, {"LSW", "ratio", 532}, {"LSW", "start_value", 534}, {"LSW", "end_value", 536},
        {"LSW", "segment_index", 537},
        {"SSW", "rows", 566}, {"SSW", "ratio", 568},
        {"MCV", "merge_distance", 190},
        {"SCV", "scale_x", 400}, {"SCV", "scale_y", 401}, {"SCV", "scale_z", 402},
        {"SCV", "origin_x", 403}, {"SCV", "origin_y", 404}, {"SCV", "origin_z", 405},
        {"XTR", "translation_y", 503, 1}, {"CTR", "translation_z", 503, 2}, {"CTR", "instances", 515},
        {"XRO", "axis_point_x", 504, 0}, {"CRO", "axis_dir_y", 505, 1}, {"XRO", "angle", 506},
        {"CRO", "instances", 515},
        {"CSC", "scale_z", 507, 2}, {"CSC", "origin_x", 508, 0},
        {"XMI", "plane_point_y", 509, 1}, {"CMI", "plane_normal_z", 510, 2},
    };
    cases.insert(cases.end(), rest.begin(), rest.end());
    return cases;
}

// The round trip would still pass if writer and reader changed an id together, so this test looks
// for the value itself under the id typed in above. Each case uses a fresh operation in which only
// one setting is changed.
TEST(MeshItemFile, EveryBindableSettingIsWrittenUnderItsFieldId) {
    for (const KeyCase& c : BindableFieldIds()) {
        SCOPED_TRACE(std::string(c.code) + " " + c.key);
        // The result of the lookup is dereferenced at once, so the table may hold only codes that
        // the program knows.
        std::unique_ptr<MeshItem> op = MakeMeshItem(*ParseMeshOperationCode(c.code), "op");
        ASSERT_NE(op, nullptr);
        bool found = false;
        bool isInt = false;
        for (const ParamFieldRef& ref : ParameterBindingsOf(*op)) {
            if (ref.key != c.key) continue;
            found = true;
            isInt = ref.kind == ParamFieldRef::Int;
            // The reference points to the common base of both number types, so its kind has to
            // choose the cast. The test values are far from usual settings, and 1234.5 is exact in
            // binary, which allows the comparison with plain equality below.
            if (isInt) static_cast<ParamInt*>(ref.field)->value = 4321;
            else static_cast<ParamDouble*>(ref.field)->value = 1234.5;
        }
        ASSERT_TRUE(found);
        const auto fields = KindFieldMap(RecordOf(*op));
        ASSERT_TRUE(fields.count(c.id));
        const Bytes& value = fields.at(c.id);
        if (isInt) {
            ASSERT_EQ(value.size(), 4u);
            EXPECT_EQ(IntAt(value, 0), 4321);
        } else if (c.component < 0) {
            ASSERT_EQ(value.size(), 8u);
            EXPECT_EQ(DoubleAt(value, 0), 1234.5);
        } else {
            ASSERT_EQ(value.size(), 24u);
            // Component 2 starts at byte 16 of the 24.
            EXPECT_EQ(DoubleAt(value, 8 * static_cast<std::size_t>(c.component)), 1234.5);
        }
    }
}

// Compares the complete list of ids, so an added field, a missing one and a changed order all
// fail. Of the common fields only 542 appears, because nothing else common is set here. In "SCV"
// the six numbers stand before the set kind 501, the order in which the upgrade test below shows
// the stored kind to win.
TEST(MeshItemFile, SetTransformsWriteWhatTheirTransformationNeedsInOrder) {
    struct Case {
        const char* code;
        std::vector<std::uint16_t> ids;
    };
    const Case cases[] = {
        {"CRO", {501, 502, 541, 504, 505, 506, 515, 542}},
        {"CTR", {501, 502, 541, 503, 515, 542}},
        {"XRO", {501, 502, 541, 504, 505, 506, 542}},
        {"SCV", {400, 401, 402, 403, 404, 405, 501, 502, 541, 542}},
        {"CSC", {501, 502, 541, 507, 508, 542}},
        {"CPY", {501, 502, 541, 542}},
        {"XMI", {501, 502, 541, 509, 510, 542}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MeshItem> op = MakeMeshItem(*ParseMeshOperationCode(c.code), "t");
        op->id = 3;
        EXPECT_EQ(FieldIds(RecordOf(*op)), c.ids) << c.code;
    }
    // The element table record layout: ID, 4 reserved zero bytes, x, y, z.
    MeshItemCreateVertexElements nodes("n");
    nodes.rows = {{9, 1.0, 2.0, 3.0}};
    const auto fields = KindFieldMap(RecordOf(nodes));
    const Bytes& row = fields.at(100);
    // One row takes 4 + 4 + 3 * 8 = 32 bytes, so x starts at byte 8, y at 16 and z at 24.
    ASSERT_EQ(row.size(), 32u);
    EXPECT_EQ(IntAt(row, 0), 9);
    EXPECT_EQ(IntAt(row, 4), 0);
    EXPECT_EQ(DoubleAt(row, 8), 1.0);
    EXPECT_EQ(DoubleAt(row, 24), 3.0);
}

// A record as an older writer made it: code, name, the given fields, end.
Bytes OldRecord(const char* code, const std::function<void(ByteBuilder&)>& fields) {
    ByteBuilder b;
    // Every record made here is named "old"; the warnings about skipped operations are searched
    // for that name.
    b.RawString(code).RawString("old");
    fields(b);
    b.End();
    return b.bytes;
}

TEST(MeshItemFile, RecordsOfOlderVersionsAreUpgraded) {
    {
        // Scale with six numbers and no set kind: it scaled vertex sets.
        auto op = ReadRecord(OldRecord("SCV", [](ByteBuilder& b) {
            // Fields 400 to 405 get 2.0 to 7.0, which makes the scale 2, 3, 4 and the origin 5, 6,
            // 7. The checks below pick 4.0 and 5.0 out of these. The set id comes in field 406,
            // which the present writer does not use for "SCV".
            for (int i = 0; i < 6; ++i) b.DoubleField(static_cast<std::uint16_t>(400 + i), 2.0 + i);
            b.IntField(406, 5);
        }));
        auto& t = dynamic_cast<MeshItemSetTransform&>(*op);
        EXPECT_EQ(t.setKind, SetKind::Vertex);
        EXPECT_EQ(t.setId, 5);
        EXPECT_EQ(t.scale[2].value, 4.0);
        EXPECT_EQ(t.origin[0].value, 5.0);
        EXPECT_FALSE(t.copySubEntities);
        // A set kind after the numbers wins.
        auto later = ReadRecord(OldRecord("SCV", [](ByteBuilder& b) { b.DoubleField(400, 2.0).IntField(501, 3); }));
        EXPECT_EQ(dynamic_cast<MeshItemSetTransform&>(*later).setKind, 3);
    }
    {
        // A translation blob of 16 bytes holds two numbers: the constructor's
        // translation stays; the copy flag missing means the older copy.
        auto op = ReadRecord(OldRecord("CTR", [](ByteBuilder& b) { b.Doubles(503, {7.0, 8.0}).IntField(515, 3); }));
        auto& t = dynamic_cast<MeshItemSetTransform&>(*op);
        // Type code 34 is "CTR", the kind just read. Comparing with a new operation instead of
        // typed numbers keeps the test valid when the constructor's translation changes.
        MeshItemSetTransform fresh(34, "f");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t.translation[i].value, fresh.translation[i].value);
        EXPECT_EQ(t.instances.value, 3);
        EXPECT_FALSE(t.copySubEntities);
        // Shows that the false above comes from reading a record without the flag and not from the
        // constructor, which sets true.
        EXPECT_TRUE(fresh.copySubEntities);
    }
    {
        // Curves missing: B-spline (0) for loaded splines and line sweeps;
        // operations made in the program keep their constructor's curve.
        auto spline = ReadRecord(OldRecord("VSW", [](ByteBuilder& b) {
            // Seven numbers are two whole points and one number over, so six remain after reading.
            // Field 486 links the points to the parameter with id 12.
            b.Doubles(514, {0, 0, 0, 1, 0, 0, 2}).IntField(486, 12);
        }));
        auto& s = dynamic_cast<MeshItemSpline&>(*spline);
        EXPECT_EQ(s.curve, 0);
        EXPECT_EQ(MeshItemSpline("new").curve, 1);
        EXPECT_EQ(s.points.points, (std::vector<double>{0, 0, 0, 1, 0, 0}));  // whole points only
        EXPECT_EQ(s.points.parameterId, 12);
        auto sweep = ReadRecord(OldRecord("LSW", [](ByteBuilder& b) { b.IntField(530, 4); }));
        EXPECT_EQ(dynamic_cast<MeshItemLineSweep&>(*sweep).curve, 0);
    }
    {
        // The old byte 195 of vertex deletions is read and ignored.
        auto op = ReadRecord(OldRecord("DVE", [](ByteBuilder& b) { b.ByteField(195, 1).IntField(193, 8); }));
        EXPECT_EQ(dynamic_cast<MeshItemDeleteVertexElements&>(*op).setId, 8);
    }
}

TEST(MeshItemFile, TablesAndHolesReadWhatTheirBlobsHold) {
    {
        // 50 bytes: two 24-byte element records; the last 2 bytes are skipped
        // and the field after the blob is read.
        ByteBuilder rows;
        // Each element is six four-byte numbers: id, type and four nodes. The first has -1 in its
        // last place and so reads as three nodes; the second has node 5 there and reads as four,
        // whatever its type says.
        rows.I32(1).I32(3).I32(0).I32(1).I32(2).I32(-1);
        rows.I32(2).I32(7).I32(0).I32(1).I32(2).I32(5);  // a type of neither kind: told by N4
        rows.U8(0xAA).U8(0xBB);
        auto op = ReadRecord(OldRecord("SE", [&](ByteBuilder& b) { b.Blob(110, rows.bytes).IntField(542, 1234567); }));
        auto& se = dynamic_cast<MeshItemCreateSurfaceElements&>(*op);
        ASSERT_EQ(se.rows.size(), 2u);
        EXPECT_EQ(se.rows[0].nodeCount, 3);
        EXPECT_EQ(se.rows[1].nodeCount, 4);
        EXPECT_EQ(se.rows[1].nodes[3], 5);
        EXPECT_EQ(op->id, 1234567);
    }
    {
        // Three curves and two ratios: three holes, the third with the new
        // hole's ratio 1.0.
        auto op = ReadRecord(OldRecord("OPH", [](ByteBuilder& b) {
            // The curves in 558 decide how many holes there are. The row counts have four entries
            // for three holes, so the third hole takes 7 and the 8 belongs to none.
            b.Ints(558, {10, 11, 12}).Doubles(560, {2.0, 3.0}).Ints(562, {5, 6, 7, 8});
        }));
        auto& h = dynamic_cast<MeshItemOpenHoles&>(*op);
        ASSERT_EQ(h.holes.size(), 3u);
        EXPECT_EQ(h.holes[2].curveLineSet, 12);
        EXPECT_EQ(h.holes[0].ratio, 2.0);
        EXPECT_EQ(h.holes[1].ratio, 3.0);
        EXPECT_EQ(h.holes[2].ratio, 1.0);
        // No distribution and no flag for given rows are in the record, so both keep the values of
        // a new hole. The flag stays false although a row count was read: it is stored by itself
        // and not worked out from the count.
        EXPECT_EQ(h.holes[2].distribution, 3);
        EXPECT_EQ(h.holes[2].rows, 7);
        EXPECT_FALSE(h.holes[2].rowsGiven);
    }
}

// The ids in 527 and the names in 528 belong together and count only when both have the same
// length. The arrays 543 and 544 are extras: in the second case 543 has one entry for two
// references and is ignored as a whole, which leaves -1 and an empty text in both.
TEST(MeshItemFile, RecordedReferencesNeedMatchingArrays) {
    struct Case {
        const char* what;
        std::function<void(ByteBuilder&)> fields;
        std::vector<RecordedSetRef> expect;
    };
    // Packs a list of texts as the file holds it: the count, then each length with its text. For
    // "a" and "b" that is 4 + 5 + 5 = 14 bytes.
    auto names = [](std::vector<std::string> list) {
        ByteBuilder b;
        b.U32(static_cast<std::uint32_t>(list.size()));
        for (const auto& s : list) b.U32(static_cast<std::uint32_t>(s.size())).Text(s);
        return b.bytes;
    };
    const std::vector<Case> cases = {
        {"two ids, one name: none", [&](ByteBuilder& b) { b.Ints(527, {1, 2}).Blob(528, names({"a"})); }, {}},
        {"ids and names only",
         [&](ByteBuilder& b) { b.Ints(527, {1, 2}).Blob(528, names({"a", "b"})).Ints(543, {9}); },
         {{1, "a", -1, ""}, {2, "b", -1, ""}}},
        {"all four",
         [&](ByteBuilder& b) {
             b.Ints(527, {1}).Blob(528, names({"a"})).Ints(543, {9}).Blob(544, names({".k"}));
         },
         {{1, "a", 9, ".k"}}},
    };
    for (const Case& c : cases) {
        auto op = ReadRecord(OldRecord("FAN", c.fields));
        EXPECT_EQ(op->recordedSetRefs, c.expect) << c.what;
    }
}

// The three records lie one behind the other in a single input. Skipping has to consume a whole
// record, including a field that no operation knows such as 999, or the next read would begin in
// the middle of it. The code "ve" differs from a known one only in letter case and still counts as
// unknown.
TEST(MeshItemFile, RetiredAndUnknownCodesAreSkippedWithAWarning) {
    LogCapture log;
    ByteBuilder b;
    b.Raw(OldRecord("TSS", [](ByteBuilder& r) { r.StringField(999, "whatever").IntField(542, 3); }));
    b.Raw(OldRecord("ve", [](ByteBuilder& r) { r.IntField(542, 4); }));
    MeshItemCreateVertexElements next("next");
    b.Raw(RecordOf(next));
    BytesInput in(b.bytes);
    EXPECT_EQ(LoadMeshItem(*in), nullptr);
    EXPECT_EQ(LoadMeshItem(*in), nullptr);
    auto read = LoadMeshItem(*in);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name, "next");
    EXPECT_EQ(log.Count("WARNING: Mesh operation 'old' (TSS) is no longer supported and was skipped; operations "
                        "using its output will report errors."),
              1)
        << log.All();
    EXPECT_EQ(log.Count("'old' (ve) is no longer supported"), 1);
}

// Every code string of the file, typed in from the file layout's table: the
// file is read by others, so a swapped pair (say "DSE" and "DVO") must fail.
TEST(MeshItemFile, CodeTables) {
    const char* const meshCodes[48] = {
        "VE",  "SE",  "VOE", "SES", "VES", "FS",  "EXV", "EXL", "VESN", "MCV", "DVE", "DLE",
        "DSE", "DVO", "DFS", "LE",  "LES", "EXS", "SCV", "LBV", "LCI",  "TLS", "MLS", "MGL",
        "LFT", "FAN", "TSS", "MGS", "VSW", "TRL", "XTR", "XRO", "XMI",  "CPY", "CTR", "CRO",
        "CSC", "CMI", "MGV", "MGO", "RVL", "LSW", "OPH", "SSW", "RVV",  "RVS", "LSP", "SSP"};
    // The place in the table is the type code, and each pair is checked in both directions. The
    // four retired codes, "TLS", "MLS", "TSS" and "TRL", still convert both ways, so their numbers
    // stay taken although no operation is made from them any more.
    for (std::int32_t code = 0; code <= 47; ++code) {
        EXPECT_EQ(MeshOperationCode(code), meshCodes[code]) << code;
        EXPECT_EQ(ParseMeshOperationCode(meshCodes[code]), code) << meshCodes[code];
        EXPECT_EQ(IsRetiredMeshOperation(code), code == 21 || code == 22 || code == 26 || code == 29) << code;
    }
    EXPECT_EQ(MeshOperationCode(48), "");
    EXPECT_EQ(MeshOperationCode(-1), "");
    // A code has to match as a whole and in its letter case: the list holds one in lower case, an
    // unknown one, an empty one, the beginning of a code and a code with a letter too many.
    for (const char* bad : {"ve", "VEX", "", "V", "SSPP"}) EXPECT_FALSE(ParseMeshOperationCode(bad)) << bad;
    const char* tasks[] = {"NFA", "LSA", "BCK", "ASS", "AES", "ATR", "AAM", "ASW", "AFL"};
    for (std::int32_t code = 0; code < 9; ++code) {
        EXPECT_EQ(TaskTypeCode(code), tasks[code]);
        EXPECT_EQ(ParseTaskTypeCode(tasks[code]), code);
    }
    const char* items[] = {"MAT", "SHP", "SLP", "SHS", "SLS", "BND", "CNS", "FRC", "PRS", "MPC", "BMP", "BMS", "GRV"};
    for (std::int32_t code = 0; code < 13; ++code) {
        EXPECT_EQ(ModelItemCode(code), items[code]);
        EXPECT_EQ(ParseModelItemCode(items[code]), code);
    }
    EXPECT_EQ(ModelItemCode(13), "");
    EXPECT_FALSE(ParseModelItemCode("mat"));
    EXPECT_FALSE(ParseTaskTypeCode("nfa"));
}

// ---- The "MSHI" chunk ----------------------------------------------------------

struct LoadedTree {
    // The project, tree and log lines of one load, kept together. Tree hands out pointers to the
    // members and Sinks captures this, so the object has to stay in place and alive until the load
    // has finished.
    std::unique_ptr<ProjectData> project = NewProject();
    MeshOperationList list;
    std::set<std::string> groups;
    std::vector<std::string> lines;

    MeshTreeContent Tree() { return {&list, &groups}; }
    MeshLoadSinks Sinks() {
        auto sink = [this](const std::string& line) { lines.push_back(line); };
        return {sink, sink};
    }
};

Bytes MeshChunk(MeshOperationList& list, std::set<std::string>* groups) {
    return Written([&](ProjectWriter& w) { SaveMeshItems(w, {&list, groups}); });
}

// Reads a chunk written by MeshChunk (the frame is skipped).
void ReadMeshChunk(const Bytes& chunk, LoadedTree& loaded) {
    // ASSERT_TRUE leaves only this function, which therefore returns nothing, and the calling test
    // goes on with an empty tree. The loader runs inside ReadFrame, which needs the payload length
    // from the frame header read just before it.
    BytesInput in(chunk);
    ChunkFrame frame;
    ASSERT_TRUE(in->ReadChunkFrame(frame));
    in->ReadFrame(static_cast<std::uint64_t>(frame.length),
                  [&] { LoadMeshItems(*in, *loaded.project, loaded.Tree(), loaded.Sinks()); });
}

TEST(MeshItemChunk, OperationsRunAsTheyAreReadAndTheTreeComesBack) {
    MeshOperationList list;
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("nodes");
    nodes->rows = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}};
    auto lines = std::make_unique<MeshItemCreateLineElements>("lines");
    lines->rows = {{1, {1, 2}}, {2, {2, 3}}};
    nodes->id = 4;
    lines->id = 9;
    list.operations.push_back(std::move(nodes));
    list.operations.push_back(std::move(lines));
    list.current = -1;  // the end of the list
    std::set<std::string> groups{"wing", "Wing/ribs", "body"};

    // The payload starts at byte 16, behind the frame header, with the number of operations and
    // then the current index at byte 20.
    const Bytes chunk = MeshChunk(list, &groups);
    // Count 2, current index -1, ..., then the groups in byte order.
    EXPECT_EQ(IntAt(chunk, 16), 2);
    EXPECT_EQ(IntAt(chunk, 20), -1);
    // The groups end the chunk, so their start is counted from the back: 4 bytes for the count, 4
    // + 9 for "Wing/ribs", 4 + 4 for "body" and 4 + 4 for "wing", 33 in all. Capitals sort before
    // small letters in byte order, which puts "Wing/ribs" first. Its text begins after the count
    // and its own length, at offset 8, and ends before 17.
    const std::size_t groupsAt = chunk.size() - (4 + 4 + 9 + 4 + 4 + 4 + 4);
    EXPECT_EQ(IntAt(chunk, groupsAt), 3);
    EXPECT_EQ(std::string(chunk.begin() + static_cast<long>(groupsAt) + 8, chunk.begin() + static_cast<long>(groupsAt) + 17),
              "Wing/ribs");

    LoadedTree loaded;
    ReadMeshChunk(chunk, loaded);
    ASSERT_EQ(loaded.list.operations.size(), 2u);
    EXPECT_EQ(loaded.list.current, 1);  // the end was saved: the last operation is current
    EXPECT_EQ(loaded.groups, groups);
    // The operations ran while they were read.
    EXPECT_EQ(loaded.project->Mesh().LibraryVertexCount(), 3);
    EXPECT_EQ(loaded.project->Mesh().lineIds.size(), 2u);
    EXPECT_EQ(loaded.project->Mesh().vertexSets.sets.size(), 1u);

    // A saved current position is restored; a loaded chunk, written again and
    // read again, is the same. (The element records keep the vertex indices
    // of the last run, which the operations of `list` never had.)
    list.current = 0;
    LoadedTree again;
    ReadMeshChunk(MeshChunk(list, &groups), again);
    EXPECT_EQ(again.list.current, 0);
    const Bytes written = MeshChunk(again.list, &again.groups);
    LoadedTree third;
    ReadMeshChunk(written, third);
    EXPECT_EQ(MeshChunk(third.list, &third.groups), written);
}

// A file can hold any id: the largest there is makes its own project refuse
// further operations (with a reason), not every project of the session, and
// an id held twice, or one out of range, is replaced by a new one.
TEST(MeshItemChunk, StoredIdsAreCheckedAndOnlyTheirProjectIsExhausted) {
    ByteBuilder payload;
    // Four operations and no current position; the 0 after the last record is an empty list of
    // groups.
    payload.I32(4).I32(-1);
    payload.RawString("VE").RawString("a").IntField(542, 7).End();
    payload.RawString("VE").RawString("b").IntField(542, 7).End();   // held by "a"
    payload.RawString("VE").RawString("c").IntField(542, -3).End();  // out of range
    // Stands last on purpose. Ids are settled record by record, so "b" and "c" can still get 8 and
    // 9, the next after 7, before this one uses up the range.
    payload.RawString("VE").RawString("top").IntField(542, kLargestId).End();
    payload.I32(0);
    ByteBuilder chunk;
    chunk.Chunk("MSHI", 1, payload.bytes);
    LogCapture log;
    LoadedTree loaded;
    ReadMeshChunk(chunk.bytes, loaded);
    ASSERT_EQ(loaded.list.operations.size(), 4u);
    const auto& ops = loaded.list.operations;
    EXPECT_EQ(ops[0]->id, 7);
    EXPECT_EQ(ops[1]->id, 8);
    EXPECT_EQ(ops[2]->id, 9);
    EXPECT_EQ(ops[3]->id, kLargestId);
    EXPECT_EQ(log.Count("Mesh operation 'b': its stored id 7 is held by an operation before it; it takes the id 8"), 1)
        << log.All();
    EXPECT_EQ(log.Count("Mesh operation 'c': its stored id -3 is outside 0 to 2147483646; it takes a new id"), 1);

    std::string error;
    // With the largest id in use there is no next one: the call returns -1 and gives its reason in
    // the text instead of wrapping around to a negative or used id.
    EXPECT_EQ(TakeMeshOperationId(*loaded.project, loaded.list, &error), -1);
    EXPECT_NE(error.find("No id is left for a new mesh operation"), std::string::npos) << error;
    // A new project, or another one, starts from 1 again.
    loaded.project->Clear();
    loaded.list.operations.clear();
    EXPECT_EQ(TakeMeshOperationId(*loaded.project, loaded.list), 1);
}

TEST(MeshItemChunk, ARetiredOperationIsSkippedAndTheOthersRun) {
    LogCapture log;
    ByteBuilder payload;
    // The count includes the retired record, because it says how many records follow in the file
    // and not how many operations come out of them. Here three are read and two remain.
    payload.I32(3).I32(-1);
    MeshItemCreateVertexElements first("first");
    first.rows = {{1, 0, 0, 0}};
    MeshItemCreateVertexElements last("last");
    last.rows = {{2, 1, 0, 0}};
    payload.Raw(RecordOf(first)).Raw(OldRecord("TSS", [](ByteBuilder&) {})).Raw(RecordOf(last));
    ByteBuilder chunk;
    chunk.Chunk("MSHI", 1, payload.bytes);  // no group list: an empty set
    LoadedTree loaded;
    // An entry left over from before shows that loading replaces the set: it has to be gone even
    // though the chunk brings no groups.
    loaded.groups = {"stale"};
    ReadMeshChunk(chunk.bytes, loaded);
    ASSERT_EQ(loaded.list.operations.size(), 2u);
    EXPECT_EQ(loaded.list.operations[1]->name, "last");
    // Each of the two remaining operations adds one vertex, so 2 shows that the one behind the
    // skipped record ran as well.
    EXPECT_EQ(loaded.project->Mesh().LibraryVertexCount(), 2);
    EXPECT_TRUE(loaded.groups.empty());
    EXPECT_EQ(log.Count("(TSS) is no longer supported"), 1);
}

// ---- The "PARM" chunk ----------------------------------------------------------

Bytes ParameterChunk(const ProjectData& project) {
    return Written([&](ProjectWriter& w) { SaveParameters(w, project); });
}

// A failed frame check ends the reading, as there would be no length to go by. A wrong version is
// only reported, and the payload is read all the same.
void ReadParameterChunk(const Bytes& chunk, ProjectData& project) {
    BytesInput in(chunk);
    ChunkFrame frame;
    ASSERT_TRUE(in->ReadChunkFrame(frame));
    EXPECT_EQ(frame.version, 2);
    in->ReadFrame(static_cast<std::uint64_t>(frame.length), [&] { LoadParameters(*in, project); });
}

TEST(ParameterChunk, EveryKindRoundTrips) {
    ProjectData project;
    Parameter i{"span", Parameter::Integer, 12, 0.0, "", {}, -1};
    Parameter f{"chord", Parameter::Float, 0, 1.75, "", {}, -1};
    Parameter g{"area", Parameter::Formula, 0, 0.0, "{#0}*{#1}", {}, -1};
    Parameter c{"points", Parameter::CoordinateArray, 0, 0.0, "", {0, 0, 0, 1, 2, 3}, -1};
    Parameter l{"linked", Parameter::CoordinateArray, 0, 0.0, "", {}, 3};
    // The ids have a gap between 3 and 9, so a loader that numbered the parameters afresh would
    // fail. Id 9 links to 3, and the formula names 0 and 1, by id in both cases.
    project.parameters = {{0, i}, {1, f}, {2, g}, {3, c}, {9, l}};
    const Bytes chunk = ParameterChunk(project);

    ProjectData loaded;
    // Starts the counter below the largest id in the chunk. Loading has to raise it to 9 + 1 = 10,
    // or a parameter added later could be given an id that is already in use.
    loaded.nextParameterId = 4;
    ReadParameterChunk(chunk, loaded);
    ASSERT_EQ(loaded.parameters.size(), 5u);
    EXPECT_EQ(loaded.parameters.at(0).intValue, 12);
    EXPECT_EQ(loaded.parameters.at(1).floatValue, 1.75);
    EXPECT_EQ(loaded.parameters.at(2).formula, "{#0}*{#1}");
    EXPECT_EQ(loaded.parameters.at(3).points, c.points);
    EXPECT_TRUE(loaded.parameters.at(9).points.empty());  // an empty point list and its link
    EXPECT_EQ(loaded.parameters.at(9).link, 3);
    EXPECT_EQ(loaded.nextParameterId, 10);
    EXPECT_EQ(ParameterChunk(loaded), chunk);
}

// Of six records two remain. The second one with id 1 replaces the first, and the records with a
// negative id, an empty name and the largest int are dropped.
TEST(ParameterChunk, RecordsAreTakenOrDroppedByTheirIdAndName) {
    LogCapture log;
    ByteBuilder payload;
    payload.I32(6);
    payload.I32(1).RawString("first").IntField(781, 0).IntField(782, 5).End();
    payload.I32(1).RawString("second").IntField(781, 0).IntField(782, 6).End();  // same id: the second wins
    payload.I32(2).RawString("nokind").IntField(782, 9).DoubleField(783, 2.0).End();  // no 781: a coordinate array
    payload.I32(-1).RawString("negative").IntField(781, 0).End();
    payload.I32(3).RawString("").IntField(781, 0).End();
    payload.I32(INT_MAX).RawString("last").IntField(781, 0).End();  // would carry the counter past its end
    ByteBuilder chunk;
    chunk.Chunk("PARM", 2, payload.bytes);
    ProjectData project;
    ReadParameterChunk(chunk.bytes, project);
    ASSERT_EQ(project.parameters.size(), 2u);
    EXPECT_EQ(project.parameters.at(1).name, "second");
    EXPECT_EQ(project.parameters.at(1).intValue, 6);
    EXPECT_EQ(project.parameters.at(2).kind, Parameter::CoordinateArray);
    EXPECT_TRUE(project.parameters.at(2).points.empty());
    // The largest id kept is 2, so the next is 3. The dropped records with ids 3 and INT_MAX do
    // not move the counter.
    EXPECT_EQ(project.nextParameterId, 3);
    EXPECT_EQ(log.Count("Parameter 'last' was dropped"), 1);
}

// Names read from a file are held to the rule of names typed by the user: a
// name the rule refuses, or one that only letter case tells from another,
// would show a formula as text that reads back as another formula.
TEST(ParameterChunk, NamesThatTheRuleRefusesAreRenamedWithAWarning) {
    struct Case {
        std::int32_t id;
        std::string stored;
        std::string expected;
        std::string reason;  // empty: kept as it is
    };
    // Characters that the rule refuses become an underscore, blanks at the ends are cut off, and a
    // name that is then taken gets a number. Names that need no repair come first even when they
    // stand later in the file: "a}b" becomes "a_b", finds it held by id 6 and ends as "a_b_2".
    // Between "Span" and "span" the earlier record keeps its name.
    const std::vector<Case> cases = {
        {0, " len", "len_2", "The name cannot start or end with a blank."},  // "len" (id 4) keeps its name
        {1, "a}b", "a_b_2", "The name cannot contain '{' or '}'."},       // "a_b" (id 6) keeps its name
        {2, "Span", "Span", ""},
        {3, "tab<SOH>here", "tab_here", "The name cannot contain control characters."},
        {4, "len", "len", ""},
        {5, "  ", "int_1", "The name cannot start or end with a blank."},  // nothing left: a new name
        {6, "a_b", "a_b", ""},
        {7, "span", "span_2", "another parameter has that name (letter case is ignored)"},
        {8, "{x}", "_x_", "The name cannot contain '{' or '}'."},
    };
    ByteBuilder payload;
    payload.I32(static_cast<std::int32_t>(cases.size()));
    for (const Case& c : cases) {
        // The stored name of case 3 holds a control character.
        const std::string name = c.id == 3 ? std::string("tab\x01here") : c.stored;
        payload.I32(c.id).RawString(name).IntField(781, 0).IntField(782, c.id).End();
    }
    ByteBuilder chunk;
    chunk.Chunk("PARM", 2, payload.bytes);
    LogCapture log;
    ProjectData project;
    ReadParameterChunk(chunk.bytes, project);
    ASSERT_EQ(project.parameters.size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(project.parameters.at(c.id).name, c.expected);
        const std::string message = "(id " + std::to_string(c.id) + ") is renamed to '" + c.expected + "': ";
        // For a name that is kept the reason is empty, so the search is for the bare start of the
        // message and has to find nothing. A renamed one must be reported exactly once with its
        // reason.
        EXPECT_EQ(log.Count(message + c.reason), c.reason.empty() ? 0 : 1);
    }

    // What this guards: {#0} * 2 showed as "{ len} * 2" beside "len", and
    // taking that text back bound it to the other parameter (id 4).
    const ParameterLookup lookup = project.ParameterAccess();
    // The stored formula names a parameter by id, the shown one by name, so going there and back
    // is right only if each name leads to a single id. Here 0 shows as "len_2" and has to come
    // back as 0, not as 4, which holds "len".
    const std::string shown = Params::FormulaToText("{#0} * 2", lookup);
    EXPECT_EQ(shown, "{len_2} * 2");
    std::string stored, error;
    ASSERT_TRUE(Params::FormulaFromText(shown, lookup, -1, stored, error)) << error;
    EXPECT_EQ(stored, "{#0} * 2");
    EXPECT_EQ(Params::FormulaToText("{#1} + {#6}", lookup), "{a_b_2} + {a_b}");
}

}  // namespace
