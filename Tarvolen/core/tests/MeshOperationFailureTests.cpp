// Every generating and changing operation's failure lines: nothing chosen, a
// set that no longer exists, and the mesh library refusing the call. After a
// failure the operation has registered nothing and the mesh is as it was.
#include <functional>

#include "OperationFixture.h"

using namespace ops_test;

namespace {

// Drives a table of operations that are set up to fail and checks what they log and leave behind.
// A FailureCase pairs a factory with the expected lines; Cases() holds the table and the test at
// the end walks it. For a case the test builds a new Fixture, lets the factory prepare the
// operation against it, takes a snapshot, runs the operation, and then compares the lines, the
// output sets and a second snapshot. The order matters, because a factory may itself add sets to
// the mesh, and these must already be in the first snapshot.
struct FailureCase {
    // Shown in the trace of a failed check. Only the pointer is kept, so the text must outlive the
    // table, as a string literal does.
    const char* what;
    // A factory and not a finished item, because the ids an operation refers to, such as f.chain,
    // are known only once the test has made the Fixture.
    std::function<std::unique_ptr<MeshItem>(Fixture&)> make;
    // The lines the run logs; a line ending in ": " is followed by the
    // library's own text, which must not be empty.
    std::vector<std::string> lines;
};

// Leaves the operation just as it was constructed, so the case tests the default choices. The
// second parameter is auto&, so this one lambda serves for operations of different types.
const auto kNothing = [](Fixture&, auto&) {};

// The ids 997, 998 and 999 stand for sets that are gone, so the fixture must never give them to a
// set of its own. The other choices of such a case are kept valid where the check needs it: the
// line extrusion with end surface 997 has a good inputSet, so the end surface is the only thing
// wrong. The expected lines also quote names that the fixture gives its sets ('box', 'pair',
// 'nothing'), so renaming one there breaks a case here.
std::vector<FailureCase> Cases() {
    using EV = MeshItemExtrudeVertexElement;
    using EL = MeshItemExtrudeLineElementSet;
    using ES = MeshItemExtrudeSurfaceElementSet;
    using RV = MeshItemRevolveVertexElement;
    using RL = MeshItemRevolveLineElementSet;
    using RS = MeshItemRevolveSurfaceElementSet;
    // Ids that are gone are not treated alike. The line merge of {998, 999} ends as if nothing
    // were selected, while the line sweep through {f.chain, 999, f.chain2} fails on 999 although
    // two good sections remain. An entry of -2 does not count as a section, so {-2, f.chain, -2}
    // is one section and too few. A spline point takes three numbers, so five numbers are still
    // short of two points. Copying with setKind 0 and no set is refused, though the in-place
    // translation in MeshOperationOutputTests.cpp takes the same choice as all vertices.
    return {
        {"vertex extrusion, nothing chosen", With<EV>(kNothing), {"ERROR: No vertex set selected"}},
        {"vertex extrusion, set gone", With<EV>([](Fixture&, EV& op) { op.inputSet = 999; }),
         {"ERROR: Vertex set not found (entity ID 999)"}},
        {"vertex extrusion, empty set", With<EV>([](Fixture& f, EV& op) { op.inputSet = f.emptyVertices; }),
         {"ERROR: Failed to retrieve vertex set elements"}},
        {"vertex extrusion, library", With<EV>([](Fixture& f, EV& op) { op.inputSet = f.tip; op.divisions.value = 0; }),
         {"ERROR: Extrusion failed: "}},
        {"line extrusion, nothing chosen", With<EL>(kNothing), {"ERROR: No line set selected"}},
        {"line extrusion, set gone", With<EL>([](Fixture&, EL& op) { op.inputSet = 999; }),
         {"ERROR: Line set not found (entity ID 999)"}},
        {"line extrusion, start surface gone",
         With<EL>([](Fixture& f, EL& op) { op.inputSet = f.chain; op.startSurface = 998; }),
         {"ERROR: Start surface set not found (entity ID 998)"}},
        {"line extrusion, end surface gone",
         With<EL>([](Fixture& f, EL& op) { op.inputSet = f.chain; op.endSurface = 997; }),
         {"ERROR: End surface set not found (entity ID 997)"}},
        {"line extrusion, library", With<EL>([](Fixture& f, EL& op) { op.inputSet = f.chain; op.length.value = 0; }),
         {"ERROR: Extrusion failed: "}},
        {"surface extrusion, nothing chosen", With<ES>(kNothing), {"ERROR: No surface set selected"}},
        {"surface extrusion, set gone", With<ES>([](Fixture&, ES& op) { op.inputSet = 999; }),
         {"ERROR: Surface set not found (entity ID 999)"}},
        {"surface extrusion, closed set", With<ES>([](Fixture& f, ES& op) { op.inputSet = f.box; }),
         {"ERROR: Surface set 'box' is closed (it has no free edges) and cannot be extruded"}},
        {"surface extrusion, library",
         With<ES>([](Fixture& f, ES& op) { op.inputSet = f.patch; op.direction[0].value = 0; }),
         {"ERROR: Extrusion failed: "}},
        {"vertex revolution, nothing chosen", With<RV>(kNothing), {"ERROR: No vertex set selected"}},
        {"vertex revolution, set gone", With<RV>([](Fixture&, RV& op) { op.inputSet = 999; }),
         {"ERROR: Vertex set not found (entity ID 999)"}},
        {"vertex revolution, two vertices", With<RV>([](Fixture& f, RV& op) { op.inputSet = f.pair; }),
         {"ERROR: Vertex set 'pair' must hold exactly one vertex"}},
        {"vertex revolution, no vertex", With<RV>([](Fixture& f, RV& op) { op.inputSet = f.emptyVertices; }),
         {"ERROR: Vertex set 'nothing' must hold exactly one vertex"}},
        {"vertex revolution, library", With<RV>([](Fixture& f, RV& op) { op.inputSet = f.tip; op.angle.value = 0; }),
         {"ERROR: Revolve failed: "}},
        {"line revolution, nothing chosen", With<RL>(kNothing), {"ERROR: No line set selected"}},
        {"line revolution, set gone", With<RL>([](Fixture&, RL& op) { op.inputSet = 999; }),
         {"ERROR: Line set not found (entity ID 999)"}},
        {"line revolution, library", With<RL>([](Fixture& f, RL& op) { op.inputSet = f.chain; op.angle.value = 0; }),
         {"ERROR: Revolve failed: "}},
        {"surface revolution, nothing chosen", With<RS>(kNothing), {"ERROR: No surface set selected"}},
        {"surface revolution, set gone", With<RS>([](Fixture&, RS& op) { op.inputSet = 999; }),
         {"ERROR: Surface set not found (entity ID 999)"}},
        {"surface revolution, library",
         With<RS>([](Fixture& f, RS& op) { op.inputSet = f.patch; op.angle.value = 0; }),
         {"ERROR: Revolve failed: "}},
        {"line between vertices, nothing chosen", With<MeshItemLineBetweenVertices>(kNothing),
         {"ERROR: No single-vertex set selected as start vertex", "ERROR: No single-vertex set selected as end vertex"}},
        {"line between vertices, two-vertex end",
         With<MeshItemLineBetweenVertices>([](Fixture& f, auto& op) { op.startVertex = f.tip; op.endVertex = f.pair; }),
         {"ERROR: No single-vertex set selected as end vertex"}},
        {"line between vertices, library",
         With<MeshItemLineBetweenVertices>([](Fixture& f, auto& op) { op.startVertex = op.endVertex = f.tip; }),
         {"ERROR: Line creation failed: "}},
        {"circle, library", With<MeshItemLineCircle>([](Fixture&, auto& op) { op.radius.value = 0; }),
         {"ERROR: Circle creation failed: "}},
        {"spline, one point", With<MeshItemSpline>([](Fixture&, auto& op) { op.points.points = {0, 0, 0}; }),
         {"ERROR: At least two points are needed for a spline"}},
        {"spline, five numbers", With<MeshItemSpline>([](Fixture&, auto& op) { op.points.points = {0, 0, 0, 1, 1}; }),
         {"ERROR: At least two points are needed for a spline"}},
        {"spline, library",
         With<MeshItemSpline>([](Fixture&, auto& op) { op.points.points = {0, 0, 0, 1, 0, 0}; op.divisions.value = 0; }),
         {"ERROR: Spline failed: "}},
        {"spline, anchor set gone",
         With<MeshItemSpline>([](Fixture&, auto& op) { op.points.points = {0, 0, 0, 1, 0, 0}; op.anchorVertexSet = 999; }),
         {"ERROR: The anchor vertex of this operation (from an older project) is not a single-vertex set"}},
        {"loft, nothing chosen", With<MeshItemLoftSurface>(kNothing), {"ERROR: Select both line sets"}},
        {"loft, end surface gone",
         With<MeshItemLoftSurface>([](Fixture& f, auto& op) {
             // Both line sets are valid, so the end surface is the only wrong choice. The start
             // surface stays unset, which is no error: the expected list names the end surface
             // alone.
             op.lineSetA = f.chain;
             op.lineSetB = f.chain2;
             op.endSurface = 999;
         }),
         {"ERROR: End surface set not found (entity ID 999)"}},
        {"loft, library",
         With<MeshItemLoftSurface>([](Fixture& f, auto& op) {
             op.lineSetA = f.chain;
             op.lineSetB = f.chain2;
             // The same two line sets loft well with three rows in MeshOperationOutputTests.cpp,
             // so the refusal comes from the row count and not from the curves.
             op.rows.value = 0;
         }),
         {"ERROR: Loft failed: "}},
        {"fan, a side unset", With<MeshItemFanSurface>([](Fixture& f, auto& op) { op.sideA = f.chain; op.outer = f.outer; }),
         {"ERROR: Select both side line sets and the outer line set"}},
        {"fan, library",
         With<MeshItemFanSurface>([](Fixture& f, auto& op) { op.sideA = op.sideB = op.outer = f.chain; }),
         {"ERROR: Fan failed: "}},
        {"line sweep, one section", With<MeshItemLineSweep>([](Fixture& f, auto& op) { op.sectionLineSets = {-2, f.chain, -2}; }),
         {"Fewer than two sections chosen: nothing made"}},
        {"line sweep, section gone",
         With<MeshItemLineSweep>([](Fixture& f, auto& op) { op.sectionLineSets = {f.chain, 999, f.chain2}; }),
         {"ERROR: Section line set not found (entity ID 999)"}},
        {"line sweep, start surface gone",
         With<MeshItemLineSweep>([](Fixture& f, auto& op) {
             op.sectionLineSets = {f.chain, f.chain2};
             // An id that is gone is an error here, while leaving startSurface alone is not: the
             // next case does so and gets as far as the library.
             op.startSurface = 999;
         }),
         {"ERROR: Start surface set not found (entity ID 999)"}},
        {"line sweep, library",
         With<MeshItemLineSweep>([](Fixture& f, auto& op) { op.sectionLineSets = {f.chain, f.chain2}; op.rows.value = 0; }),
         {"ERROR: Line sweep failed: "}},
        {"surface sweep, no section", With<MeshItemSurfaceSweep>(kNothing), {"Fewer than two sections chosen: nothing made"}},
        {"surface sweep, section gone",
         With<MeshItemSurfaceSweep>([](Fixture& f, auto& op) { op.sectionSurfaceSets = {f.patch, 999}; }),
         {"ERROR: Section surface set not found (entity ID 999)"}},
        {"surface sweep, library",
         With<MeshItemSurfaceSweep>([](Fixture& f, auto& op) { op.sectionSurfaceSets = {f.patch, f.patch2}; op.rows.value = 0; }),
         {"ERROR: Surface sweep failed: "}},
        {"line path sweep, no section", With<MeshItemLineSweepAlongPath>(kNothing), {"ERROR: No section line set selected"}},
        {"line path sweep, no path",
         With<MeshItemLineSweepAlongPath>([](Fixture& f, auto& op) { op.sectionLineSet = f.chain; }),
         {"ERROR: No path line set selected"}},
        {"line path sweep, section gone",
         With<MeshItemLineSweepAlongPath>([](Fixture& f, auto& op) { op.sectionLineSet = 999; op.pathLineSet = f.path; }),
         {"ERROR: Section line set not found (entity ID 999)"}},
        {"line path sweep, path gone",
         With<MeshItemLineSweepAlongPath>([](Fixture& f, auto& op) { op.sectionLineSet = f.chain; op.pathLineSet = 999; }),
         {"ERROR: Path line set not found (entity ID 999)"}},
        {"line path sweep, library",
         With<MeshItemLineSweepAlongPath>([](Fixture& f, auto& op) { op.sectionLineSet = f.chain; op.pathLineSet = f.outer; }),
         {"ERROR: Sweep along path failed: "}},
        {"surface path sweep, no section", With<MeshItemSurfaceSweepAlongPath>(kNothing),
         {"ERROR: No section surface set selected"}},
        {"surface path sweep, section gone",
         With<MeshItemSurfaceSweepAlongPath>([](Fixture& f, auto& op) { op.sectionSurfaceSet = 999; op.pathLineSet = f.path; }),
         {"ERROR: Section surface set not found (entity ID 999)"}},
        {"surface path sweep, path gone",
         With<MeshItemSurfaceSweepAlongPath>([](Fixture& f, auto& op) { op.sectionSurfaceSet = f.patch; op.pathLineSet = 999; }),
         {"ERROR: Path line set not found (entity ID 999)"}},
        {"surface path sweep, library",
         With<MeshItemSurfaceSweepAlongPath>([](Fixture& f, auto& op) {
             op.sectionSurfaceSet = f.patch;
             // A dangling set is found by its id, unlike 999, so the lookup passes and it is the
             // library that refuses. The section is not the cause, as the same patch sweeps well
             // along f.path in MeshOperationOutputTests.cpp.
             op.pathLineSet = f.Dangling(SetKind::Line, "dangling");
         }),
         {"ERROR: Sweep along path failed: "}},
        {"holes, no patch", With<MeshItemOpenHoles>(kNothing), {"No patch chosen: nothing opened"}},
        {"holes, patch gone", With<MeshItemOpenHoles>([](Fixture&, auto& op) { op.patchSurfaceSet = 999; }),
         {"ERROR: Surface set not found (entity ID 999)"}},
        {"holes, no curve chosen",
         With<MeshItemOpenHoles>([](Fixture& f, auto& op) { op.patchSurfaceSet = f.patch; op.holes.resize(2); }),
         {"No hole chosen: nothing opened"}},
        {"holes, curve gone",
         With<MeshItemOpenHoles>([](Fixture& f, auto& op) {
             op.patchSurfaceSet = f.patch;
             // The resize must come before the index below, because holes[1] has to exist. Hole 0
             // keeps its default and is passed over: two untouched holes give "No hole chosen:
             // nothing opened", but here the run goes on to hole 1 and names 999.
             op.holes.resize(2);
             op.holes[1].curveLineSet = 999;
         }),
         {"ERROR: Hole line set not found (entity ID 999)"}},
        {"holes, library (an open curve)",
         With<MeshItemOpenHoles>([](Fixture& f, auto& op) {
             op.patchSurfaceSet = f.patch;
             op.holes.resize(1);
             // f.chain is a real line set, so the lookup passes, but it has free ends and bounds
             // no hole. That refusal is left to the library, so the case expects its text after
             // the prefix.
             op.holes[0].curveLineSet = f.chain;
         }),
         {"ERROR: Opening the holes failed: "}},
        {"vertex merge, nothing chosen", With<MeshItemMergeVertexElementSets>(kNothing), {"ERROR: No vertex sets selected"}},
        {"line merge, every set gone",
         With<MeshItemMergeLineElementSets>([](Fixture&, auto& op) { op.inputSets = {998, 999}; }),
         {"ERROR: No line sets selected"}},
        {"surface merge, nothing chosen", With<MeshItemMergeSurfaceElementSets>(kNothing), {"ERROR: No surface sets selected"}},
        {"volume merge, nothing chosen", With<MeshItemMergeVolumeElementSets>(kNothing), {"ERROR: No volume sets selected"}},
        {"line merge, library",
         With<MeshItemMergeLineElementSets>([](Fixture& f, auto& op) {
             // One good set does not save the merge: the dangling one makes the library refuse the
             // whole call. The ids 998 and 999 in the case above never get that far, since they
             // are dropped and nothing is left to merge.
             op.inputSets = {f.chain, f.Dangling(SetKind::Line, "dangling")};
         }),
         {"ERROR: Merge failed: "}},
        {"coincident vertices, vertex set gone",
         With<MeshItemMergeCoincidentVertices>([](Fixture&, auto& op) { op.restrictSet = 999; }),
         {"ERROR: Vertex set not found (entity ID 999)"}},
        {"coincident vertices, line set gone",
         With<MeshItemMergeCoincidentVertices>([](Fixture&, auto& op) { op.restrictKind = 1; op.restrictSet = 999; }),
         {"ERROR: Line set not found (entity ID 999)"}},
        {"coincident vertices, surface set gone",
         With<MeshItemMergeCoincidentVertices>([](Fixture&, auto& op) { op.restrictKind = 2; op.restrictSet = 999; }),
         {"ERROR: Surface set not found (entity ID 999)"}},
        {"coincident vertices, volume set gone",
         With<MeshItemMergeCoincidentVertices>([](Fixture&, auto& op) { op.restrictKind = 3; op.restrictSet = 999; }),
         {"ERROR: Volume set not found (entity ID 999)"}},
        {"coincident vertices, library (elements would collapse)",
         With<MeshItemMergeCoincidentVertices>([](Fixture&, auto& op) { op.mergeDistance.value = 1.5; }),
         {"ERROR: Merge failed: "}},
        {"vertex deletion, nothing chosen", With<MeshItemDeleteVertexElements>(kNothing),
         {"No vertex set chosen: nothing deleted"}},
        {"line deletion, nothing chosen", With<MeshItemDeleteLineElements>(kNothing), {"No line set chosen: nothing deleted"}},
        {"surface deletion, set gone", With<MeshItemDeleteSurfaceElements>([](Fixture&, auto& op) { op.setId = 999; }),
         {"ERROR: Surface set not found (entity ID 999)"}},
        {"volume deletion, set gone", With<MeshItemDeleteVolumeElements>([](Fixture&, auto& op) { op.setId = 999; }),
         {"ERROR: Volume set not found (entity ID 999)"}},
        {"vertex deletion, set gone", With<MeshItemDeleteVertexElements>([](Fixture&, auto& op) { op.setId = 999; }),
         {"ERROR: Vertex set not found (entity ID 999)"}},
        {"face set clearing, nothing chosen", With<MeshItemDeleteFaceSet>(kNothing), {"No face set chosen: nothing cleared"}},
        {"face set clearing, set gone", With<MeshItemDeleteFaceSet>([](Fixture&, auto& op) { op.faceSet = 999; }),
         {"ERROR: Face set not found (entity ID 999)"}},
        {"face set clearing, library",
         With<MeshItemDeleteFaceSet>([](Fixture& f, auto& op) { op.faceSet = f.Dangling(SetKind::Face, "dangling"); }),
         {"ERROR: Clear failed: "}},
        {"translation, new", Transform(30, kNothing), {"ERROR: No line set selected"}},
        {"translation, set gone", Transform(30, [](Fixture&, auto& op) { op.setId = 999; }), {"ERROR: No line set selected"}},
        {"copy, all vertices", Transform(33, [](Fixture&, auto& op) { op.setKind = 0; }), {"ERROR: No vertex set selected"}},
        {"copy and translate, no instance",
         Transform(34, [](Fixture& f, auto& op) { op.setId = f.chain; op.instances.value = 0; }),
         {"ERROR: Instances must be at least 1"}},
        {"scale, library (a flattened element)",
         Transform(18, [](Fixture& f, auto& op) { op.setKind = 2; op.setId = f.patch; op.scale[0].value = 0; }),
         {"ERROR: Operation failed: "}},
        {"copy, library", Transform(33, [](Fixture& f, auto& op) { op.setId = f.Dangling(SetKind::Line, "dangling"); }),
         {"ERROR: Copy failed: "}},
        {"copy and scale, library after the copy",
         Transform(36, [](Fixture& f, auto& op) { op.setKind = 2; op.setId = f.patch; op.scale[2].value = 0; op.scale[1].value = 0; }),
         {"ERROR: Operation failed: "}},
    };
}

}  // namespace

// A case that logs the wrong number of lines ends the whole test, because ASSERT_EQ returns from
// the function. The EXPECT checks report and carry on with the next case.
TEST(MeshOperationFailures, EachLogsItsLinesRegistersNothingAndLeavesTheMeshAsItWas) {
    for (const FailureCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // A new mesh for each case keeps ids and counts independent of the cases before it, so a
        // case can be added or moved without changing the others.
        Fixture f;
        std::unique_ptr<MeshItem> op = c.make(f);
        // Taken after make and before Run. A snapshot taken earlier would miss a set that the
        // factory adds, such as a dangling one, and the comparison below would blame the operation
        // for it.
        const Fixture::State before = f.Snapshot();
        const std::vector<std::string> lines = f.Run(*op);
        // The loop below uses one index for both lists, so their sizes must agree before it
        // starts. The first line is printed only if there is one, as front() on an empty vector is
        // undefined.
        ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines.front());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& want = c.lines[i];
            // An expected line that ends in ": " is a prefix. "ERROR: Loft failed: " is one, while
            // "ERROR: Select both line sets" has its colon further forward and is compared whole.
            // The size test comes first because size() - 2 would wrap round for a shorter string
            // and compare would throw.
            if (want.size() >= 2 && want.compare(want.size() - 2, 2, ": ") == 0) {
                EXPECT_EQ(lines[i].compare(0, want.size(), want), 0) << lines[i];
                // A line equal to the prefix would mean that the library gave no text. One more
                // character is enough to pass, so the library can change its wording without
                // breaking the case.
                EXPECT_GT(lines[i].size(), want.size()) << "the library's text follows";
            } else {
                EXPECT_EQ(lines[i], want);
            }
        }
        EXPECT_TRUE(op->outputSets.empty());
        // The cast gives null for an operation that is not a MeshItemOutput, and the check is then
        // skipped.
        if (auto* output = dynamic_cast<MeshItemOutput*>(op.get())) {
            EXPECT_EQ(output->outputSetId, -1);
        }
        Fixture::State after = f.Snapshot();
        EXPECT_EQ(after.counts, before.counts);
        // A failed run must not use up ids either. The copy and scale case is the hardest here: it
        // expects "Operation failed: " and not "Copy failed: ", so the copy was already made when
        // the library refused, and it has to be taken back together with the ids it took.
        EXPECT_EQ(after.nextIds, before.nextIds);
        // The id lists catch what equal counts hide: one element removed and another added leaves
        // the count alone but changes the ids. The four kinds are compared apart, so a failed
        // check tells which one changed.
        EXPECT_EQ(after.vertexIds, before.vertexIds);
        EXPECT_EQ(after.lineIds, before.lineIds);
        EXPECT_EQ(after.surfaceIds, before.surfaceIds);
        EXPECT_EQ(after.volumeIds, before.volumeIds);
    }
}
