// The sets each operation registers, their names and suffixes, their renaming
// with the operation, and the log line of a successful run.
#include <functional>

#include "OperationFixture.h"

using namespace ops_test;

namespace {

// Drives a table of operations that are expected to succeed and checks the sets they register and
// the last line they log. The factories in Cases() set up an operation on a Fixture, and the test
// compares the names read back through OutputNames with the expected list, in order. It then
// renames the operation, and on a second Fixture runs the same case under the new name from the
// start. Renamed() derives the expected names for both, so renaming after a run and running under
// that name must agree.
struct OutputCase {
    const char* what;
    std::function<std::unique_ptr<MeshItem>(Fixture&)> make;
    // "<kind>:<name>" of the registered sets in order, the output set first,
    // for an operation named "op".
    std::vector<std::string> sets;
    // The last log line of the run.
    std::string lastLine;
};

// Follows the surface set that an operation makes. The lists are compared in order, so swapping
// these two breaks the cases that use them.
const std::vector<std::string> kFrontBack = {"face:op.front", "face:op.back"};
// For volumes built by extruding, revolving or sweeping surfaces. Merged and copied volume sets
// have only op.boundary, so their cases list it by hand.
const std::vector<std::string> kVolumeFaces = {"face:op.start", "face:op.end", "face:op.sides", "face:op.boundary"};

// Appends to its own copy of a, so the shared constants given as b stay as they are. The element
// sets go in a, since they are expected before the face sets.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The expected counts follow from the fixture's shapes. f.chain has 2 lines, so 3 divisions make 6
// surfaces. f.patch has 8 rim edges, so 2 divisions give 16 side surfaces, 4 give 32, and the 3
// lines of f.path give 24. The vertex merge of tip (1), pair (2), 999 and origin (1) gives 3 and
// not 4: the missing id is skipped and a vertex found in two sets counts once. The line merge
// names f.chain twice and still gives 2 + 3 = 5.
std::vector<OutputCase> Cases() {
    return {
        {"vertex extrusion", With<MeshItemExtrudeVertexElement>([](Fixture& f, auto& op) { op.inputSet = f.tip; }),
         {"line:op", "vertex:op.start", "vertex:op.end"}, "Saved line element set 'op' with 10 elements"},
        {"line extrusion of an open chain",
         With<MeshItemExtrudeLineElementSet>([](Fixture& f, auto& op) {
             op.inputSet = f.chain;
             op.direction[0].value = 0;
             op.direction[2].value = 1;
             op.divisions.value = 3;
         }),
         Join({"surface:op", "line:op.edge_opposite", "line:op.edge_side_1", "line:op.edge_side_2"}, kFrontBack),
         "Saved surface element set 'op' with 6 elements, the opposite edge and 2 side edge(s)"},
        {"line extrusion of a closed loop",
         With<MeshItemExtrudeLineElementSet>([](Fixture& f, auto& op) {
             // The set starts out empty because its lines do not exist yet; they are added next
             // and put into it after that.
             op.inputSet = fixtures::AddSet(f.Mesh(), SetKind::Line, "loop", {});
             // The cube's bottom square as a loop of four lines.
             for (auto [a, b] : {std::pair{10, 11}, {11, 12}, {12, 13}, {13, 10}}) fixtures::AddLine(f.Mesh(), a, b);
             // These must be the ids of the four lines just added, so one more line made earlier
             // by the fixture would shift them. The lines run 10-11, 11-12, 12-13 and 13-10 and
             // leave no free end, hence 4 lines times 2 divisions = 8 surfaces and 0 side edges.
             const int lines[] = {13, 14, 15, 16};
             // inputSet holds an entity id, but the library takes its own set index, so the set is
             // looked up first. The last argument is the length of the array and must change with
             // it.
             f.Mesh().library->SetLineElementSetElements(FindById(f.Mesh().lineSets, op.inputSet)->setIndex, lines, 4);
             op.direction[0].value = 0;
             op.direction[2].value = -1;
             op.divisions.value = 2;
         }),
         Join({"surface:op", "line:op.edge_opposite"}, kFrontBack),
         "Saved surface element set 'op' with 8 elements, the opposite edge and 0 side edge(s)"},
        {"surface extrusion",
         With<MeshItemExtrudeSurfaceElementSet>([](Fixture& f, auto& op) {
             op.inputSet = f.patch;
             op.direction[0].value = 0;
             op.direction[2].value = -1;
             op.divisions.value = 2;
         }),
         Join({"volume:op", "surface:op.face_opposite", "surface:op.face_sides"}, kVolumeFaces),
         "Saved surface element set 'op.face_sides' with 16 elements"},
        {"vertex revolution", With<MeshItemRevolveVertexElement>([](Fixture& f, auto& op) { op.inputSet = f.tip; }),
         {"line:op", "vertex:op.start", "vertex:op.end"}, "Saved line element set 'op' with 36 elements"},
        {"line revolution",
         With<MeshItemRevolveLineElementSet>([](Fixture& f, auto& op) {
             op.inputSet = f.chain;
             op.axisPoint[1].value = -1;
             op.angle.value = 90;
             // 2 lines times 4 divisions give the 8 surfaces, and the 2 free ends of the chain
             // give the 2 arcs.
             op.divisions.value = 4;
         }),
         Join({"surface:op", "line:op.end_profile", "line:op.arc_1", "line:op.arc_2"}, kFrontBack),
         "Saved surface element set 'op' with 8 elements, the end profile and 2 arc(s)"},
        {"surface revolution",
         With<MeshItemRevolveSurfaceElementSet>([](Fixture& f, auto& op) {
             op.inputSet = f.patch;
             op.axisPoint[1].value = -1;
             op.angle.value = 90;
             op.divisions.value = 4;
         }),
         Join({"volume:op", "surface:op.end_section", "surface:op.face_sides"}, kVolumeFaces),
         "Saved surface element set 'op.face_sides' with 32 elements"},
        {"line between vertices",
         With<MeshItemLineBetweenVertices>([](Fixture& f, auto& op) {
             op.startVertex = f.origin;
             op.endVertex = f.tip;
             op.divisions.value = 5;
         }),
         {"line:op", "vertex:op.vertices"}, "Saved line element set 'op' with 5 elements"},
        {"circle", With<MeshItemLineCircle>([](Fixture&, auto&) {}), {"line:op", "vertex:op.start", "vertex:op.end"},
         "Saved line element set 'op' with 16 elements"},
        {"spline",
         With<MeshItemSpline>([](Fixture&, auto& op) { op.points.points = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0}; }),
         {"line:op", "vertex:op.start", "vertex:op.end"}, "Saved line element set 'op' with 10 elements"},
        {"loft",
         With<MeshItemLoftSurface>([](Fixture& f, auto& op) {
             op.lineSetA = f.chain;
             op.lineSetB = f.chain2;
             op.rows.value = 3;
         }),
         Join({"surface:op"}, kFrontBack), "Saved surface element set 'op' with 6 elements"},
        {"fan",
         With<MeshItemFanSurface>([](Fixture& f, auto& op) {
             op.sideA = f.sideA;
             op.sideB = f.sideB;
             op.outer = f.outer;
         }),
         Join({"surface:op"}, kFrontBack), "Saved surface element set 'op' with 8 elements"},
        {"line sweep through open sections",
         With<MeshItemLineSweep>([](Fixture& f, auto& op) {
             // The -2 entry is passed over, so this is a sweep through two sections: 2 lines times
             // 3 rows give 6 surfaces.
             op.sectionLineSets = {f.chain, -2, f.chain2};
             op.rows.value = 3;
         }),
         Join({"surface:op", "line:op.start_curve", "line:op.end_curve", "line:op.curve_1", "line:op.curve_2"},
              kFrontBack),
         "Saved surface element set 'op' with 6 elements, the start and end curves and 2 curve(s) of free ends"},
        {"surface sweep",
         With<MeshItemSurfaceSweep>([](Fixture& f, auto& op) {
             op.sectionSurfaceSets = {f.patch, f.patch2};
             op.rows.value = 2;
         }),
         Join({"volume:op"}, kVolumeFaces), "Saved volume element set 'op' with 8 elements, through 2 sections"},
        {"line sweep along a path",
         With<MeshItemLineSweepAlongPath>([](Fixture& f, auto& op) {
             op.sectionLineSet = f.chain2;
             op.pathLineSet = f.path;
         }),
         Join({"surface:op", "line:op.end_profile", "line:op.edge_side_1", "line:op.edge_side_2"}, kFrontBack),
         "Saved surface element set 'op' with 6 elements, the end profile and 2 side edge(s)"},
        {"surface sweep along a path",
         With<MeshItemSurfaceSweepAlongPath>([](Fixture& f, auto& op) {
             op.sectionSurfaceSet = f.patch;
             op.pathLineSet = f.path;
         }),
         Join({"volume:op", "surface:op.end_section", "surface:op.face_sides"}, kVolumeFaces),
         "Saved surface element set 'op.face_sides' with 24 elements"},
        {"vertex set merge",
         With<MeshItemMergeVertexElementSets>([](Fixture& f, auto& op) { op.inputSets = {f.tip, f.pair, 999, f.origin}; }),
         {"vertex:op"}, "Saved vertex element set 'op' with 3 elements"},
        {"line set merge",
         With<MeshItemMergeLineElementSets>([](Fixture& f, auto& op) { op.inputSets = {f.chain, f.path, f.chain}; }),
         {"line:op"}, "Saved line element set 'op' with 5 elements"},
        {"surface set merge",
         With<MeshItemMergeSurfaceElementSets>([](Fixture& f, auto& op) { op.inputSets = {f.patch, f.patch2}; }),
         Join({"surface:op"}, kFrontBack), "Saved surface element set 'op' with 8 elements"},
        {"volume set merge", With<MeshItemMergeVolumeElementSets>([](Fixture& f, auto& op) { op.inputSets = {f.brick}; }),
         {"volume:op", "face:op.boundary"}, "Saved volume element set 'op' with 1 elements"},
        {"copy of a surface set", Transform(33, [](Fixture& f, auto& op) { op.setKind = 2; op.setId = f.patch; }),
         Join({"surface:op"}, kFrontBack), "Saved surface set 'op' (9 vertices)"},
        {"copy of a volume set", Transform(33, [](Fixture& f, auto& op) { op.setKind = 3; op.setId = f.brick; }),
         {"volume:op", "face:op.boundary"}, "Saved volume set 'op' (8 vertices)"},
        {"copy and translate in three instances",
         Transform(34, [](Fixture& f, auto& op) {
             op.setId = f.chain;
             op.translation[0].value = 10;
             // The logged count covers all the instances: 3 vertices in f.chain times 3 gives 9.
             op.instances.value = 3;
         }),
         {"line:op"}, "Saved line set 'op' (9 vertices, 3 instances)"},
        {"in-place translation of all vertices", Transform(30, [](Fixture&, auto& op) { op.setKind = 0; }), {},
         "Modified all vertices (33 vertices)"},
        {"in-place rotation of a line set", Transform(31, [](Fixture& f, auto& op) { op.setId = f.chain; }), {},
         "Modified line set 'chain' (3 vertices)"},
    };
}

// Works on its own copy of the list. Each entry must contain ":op", since the result of find is
// used unchecked.
std::vector<std::string> Renamed(std::vector<std::string> names) {
    for (std::string& n : names) {
        const std::size_t at = n.find(":op");
        // For "face:op.front" at is 4, so "face", ":wing" and the rest from index 7, ".front",
        // give "face:wing.front". For "line:op" index 7 is the end of the string, where substr
        // returns an empty string.
        n = n.substr(0, at) + ":wing" + n.substr(at + 3);
    }
    return names;
}

}  // namespace

TEST(MeshOperationOutputs, EachRegistersItsSetsUnderItsNameAndSuffixesAndKeepsThemOnRename) {
    for (const OutputCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        Fixture f;
        std::unique_ptr<MeshItem> op = c.make(f);
        const std::vector<std::string> lines = f.Run(*op);
        // Stops here if nothing was logged, because back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.lastLine);
        // With position 0 rfind looks only at the start of the line, so the result is 0 just for a
        // line that begins with ERROR.
        for (const std::string& line : lines) EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
        EXPECT_EQ(f.OutputNames(*op), c.sets);
        // The in-place transforms expect no sets at all, so for them there is no first entry to
        // compare with outputSetId.
        if (auto* output = dynamic_cast<MeshItemOutput*>(op.get()); output && !c.sets.empty()) {
            ASSERT_FALSE(op->outputSets.empty());
            EXPECT_EQ(output->outputSetId, op->outputSets.front().setId) << "the output set is listed first";
        }
        // The sets already exist at this point, so their names in the mesh have to change along
        // with op->name.
        op->Rename("wing", f.Mesh());
        EXPECT_EQ(op->name, "wing");
        EXPECT_EQ(f.OutputNames(*op), Renamed(c.sets));
        // Running again under the new name gives the same names.
        Fixture again;
        // The operation is made anew from the second Fixture, because a factory may add to the
        // mesh it is given, as the closed loop case does.
        std::unique_ptr<MeshItem> second = c.make(again);
        // Set directly and before the run, when there are no sets to rename yet, so the names come
        // from the run itself.
        second->name = "wing";
        again.Run(*second);
        EXPECT_EQ(again.OutputNames(*second), Renamed(c.sets));
    }
}
