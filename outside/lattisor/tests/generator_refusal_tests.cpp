// Invalid input to the generators: every case fails with a text that says
// what is wrong and leaves the mesh exactly as it was (elements, sets and
// face sets compared through the public queries).
#include "GenCheck.h"

#include <functional>
#include <limits>
#include <numbers>

using namespace lattisor_test;

namespace {

// Runs a table of bad generator calls, each on a mesh built afresh by the fixture, and compares a
// snapshot taken before the call with one taken after it. A call counts as refused when it returns
// nonzero, and its message must contain the phrase given in the table. The cases name vertices,
// line sets and surface sets by literal number, so the fixture's building order and the table have
// to change together. A second test repeats the snapshot comparison for an extrusion in which only
// some paths fail, without looking at the message.
constexpr double kPi = std::numbers::pi;

// The fixture:
//   vertices 0-4 (0..4, 0, 0); 5-8 a unit square at z = 1; 9 (1, 1, 0);
//   10-12 (0..2, 3, 0); 13 (0, 0, 0) again; 14 (1, 0, 0) again;
//   15 (0, -1, 0); 16 (0, -2, 0); then a 2 x 2 grid at z = 5 (17-25) and a
//   triangle (26-28) touching the z axis at one vertex, and a unit quad at z = 9 (29-32)
//   line sets: 0 the open chain 0-4, 1 the closed square, 2 empty,
//              3 a T (0-1, 1-2, 1-9), 4 the chain 10-12, 5 the U-turn 1-2-14,
//              6 the chain 0-15-16, 7 the chain 4-16
//   surface sets: 0 the 2 x 2 grid, 1 empty, 2 the triangle, 3 the unit quad
MeshPtr fixture() {
    // Vertices are numbered by the order of the addVertex calls, and those numbers are not checked
    // here. A vertex inserted in the middle would shift all later ones under the literal indices
    // below; new ones belong at the end.
    MeshPtr m = newMesh();
    // These lie on the x axis on purpose: vertex 3 and the whole of line set 0 are what the cases
    // for an axis along x reject, while vertex 1 is at radius 1 from the z axis and can be
    // revolved about it.
    for (int i = 0; i < 5; ++i) addVertex(*m, i, 0, 0);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) addVertex(*m, x, y, 1);
    addVertex(*m, 1, 1, 0);
    for (int i = 0; i < 3; ++i) addVertex(*m, i, 3, 0);
    // Vertices 13 and 14 repeat the positions of 0 and 1 under new numbers, which separates "same
    // place" from "same vertex".
    addVertex(*m, 0, 0, 0);
    addVertex(*m, 1, 0, 0);
    addVertex(*m, 0, -1, 0);
    addVertex(*m, 0, -2, 0);
    // Row by row with x running fastest, so the grid vertex in column i of row j is 17 + 3 * j +
    // i.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) addVertex(*m, i, j, 5);
    // The triangle stands upright in the plane y = 0 with only vertex 26 on the z axis. Revolved
    // about z, its edge 27-28 sweeps a quadrilateral while 26 stays put, which gives the pyramid
    // that case expects to be refused.
    addVertex(*m, 0, 0, 7);
    addVertex(*m, 1, 0, 7);
    addVertex(*m, 1, 0, 8);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) addVertex(*m, x, y, 9);
    // The set numbers are checked because the cases use them as literals. EXPECT does not stop the
    // function, so a wrong number is reported and the mesh is still returned.
    EXPECT_EQ(polyline(*m, {0, 1, 2, 3, 4}), 0);
    // Four elements, as many as the open chain in set 0, so a loft between the two differs in
    // being closed and not in the element count.
    EXPECT_EQ(polyline(*m, {5, 6, 7, 8}, true), 1);
    EXPECT_EQ(m->CreateLineElementSet(nullptr, 0), 2);
    // Relies on the first polyline having made the elements 0-1 and 1-2 as line elements 0 and 1.
    const int l01 = 0, l12 = 1;
    EXPECT_EQ(m->AddLineElement(1, 9), 0);
    // The newest element has the highest number, so the count less one is the branch 1-9 just
    // added. Vertex 1 then belongs to three elements, which is why the set is not a chain.
    const int t[] = {l01, l12, m->GetNumberOfLineElements() - 1};
    EXPECT_EQ(m->CreateLineElementSet(t, 3), 3);
    // Two elements at y = 3, outside the grid's 0..2, so paths going up z from here miss surface
    // set 0. The count of two also differs from the four of set 0.
    EXPECT_EQ(polyline(*m, {10, 11, 12}), 4);
    // Goes from x = 1 to x = 2 and back to x = 1. Ending on 14 instead of 1 keeps the chain open,
    // so the path is refused for turning back and not for being a loop.
    EXPECT_EQ(polyline(*m, {1, 2, 14}), 5);
    // Shares vertex 0 with set 0, so the two can be fan sides with a common apex, but it has two
    // elements against four. Set 4 has no vertex in common with set 0 and serves the case without
    // an apex.
    EXPECT_EQ(polyline(*m, {0, 15, 16}), 6);
    // Joins the far ends of sets 0 and 6 as the outer side of the fan. It is also the last line
    // set: one more would be number 8, which a case uses as a set that does not exist.
    EXPECT_EQ(polyline(*m, {4, 16}), 7);
    std::vector<int> quads;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            // Lower left corner of the cell; v + 1, v + 4, v + 3 go round it counter-clockwise
            // seen from +z. For i = 1, j = 1 the quad is 21, 22, 25, 24.
            const int v = 17 + 3 * j + i;
            EXPECT_EQ(m->AddQuadSurfaceElement(v, v + 1, v + 4, v + 3), 0);
            quads.push_back(m->GetNumberOfSurfaceElements() - 1);
        }
    EXPECT_EQ(m->CreateSurfaceElementSet(quads.data(), 4), 0);
    // An empty set is accepted at creation, so it is the generators that have to refuse it, both
    // as a patch to extrude and as a start surface.
    EXPECT_EQ(m->CreateSurfaceElementSet(nullptr, 0), 1);
    EXPECT_EQ(m->AddTriaSurfaceElement(26, 27, 28), 0);
    const int tri = m->GetNumberOfSurfaceElements() - 1;
    EXPECT_EQ(m->CreateSurfaceElementSet(&tri, 1), 2);
    EXPECT_EQ(m->AddQuadSurfaceElement(29, 30, 31, 32), 0);
    const int quad = m->GetNumberOfSurfaceElements() - 1;
    // One quadrilateral against the four of set 0 makes the two unlike as sweep sections.
    EXPECT_EQ(m->CreateSurfaceElementSet(&quad, 1), 3);
    return m;
}

}  // namespace

// Where a value could break two rules, the other arguments keep to the second one. An angle of 7
// exceeds a full turn of about 6.283, yet over 8 divisions each layer turns 0.875, well under half
// a turn. An angle of 2 * kPi over 2 divisions is allowed as a total but makes each layer exactly
// half a turn.
TEST(LattisorGeneratorRefusals, InvalidInputChangesNothing) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only the middle component of bad is NaN, so a check of the first component alone would miss
    // it. The z axis through far passes outside the grid, so that patch is refused for staying in
    // its plane z = 5 and not for touching the axis.
    const double bad[3] = {1, nan, 0}, o[3] = {0, 0, 0}, far[3] = {-1, -1, 0};
    // Points are packed as x, y, z triples. The first curve runs from x = 0 to 1, so it crosses x
    // = 0.5 once and never x = 5; in the second, points two and three coincide.
    const double twoPoints[] = {0, 0, 0, 1, 0, 0}, repeated[] = {0, 0, 0, 1, 0, 0, 1, 0, 0};
    const int sec2[] = {0, 4}, secOne[] = {0}, surf2[] = {0, 3}, surfSame[] = {0, 0};
    // Most calls capture the arrays above by reference, so those must outlive the loop that runs
    // the cases. The phrase in says is a fragment, which leaves the rest of the message free to
    // change.
    struct Case {
        const char* name;
        std::function<int(ILattisor&)> call;
        const char* says;
    } cases[] = {
        {"zero direction", [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, zero, 1, 4, 0, 1); },
         "has no length"},
        {"direction not finite",
         [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, bad, 1, 4, 0, 1); }, "not finite"},
        {"no direction", [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, nullptr, 1, 4, 0, 1); },
         "is null"},
        {"divisions 0", [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, x, 1, 0, 0, 1); },
         "must be at least 1"},
        {"absurd divisions",
         [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, x, 1, 2'000'000'000, 0, 1); },
         "more than the"},
        {"length 0", [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, x, 0, 4, 0, 1); },
         "length is 0"},
        {"unknown distribution",
         [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, x, 1, 4, 9, 1); },
         "not a distribution type"},
        {"negative linear ratio",
         [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, x, 1, 4, 1, -1); }, "must be positive"},
        {"cosine weight above 1",
         [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, x, 1, 4, 3, 2); }, "between 0 and 1"},
        {"ratio not finite",
         [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(0, x, 1, 4, 0, nan); }, "not finite"},
        {"no such vertex", [&](ILattisor& m) { return m.CreateLineElementSetFromVertexExtrusion(-1, x, 1, 4, 0, 1); },
         "is not a vertex element"},
        {"zero axis", [&](ILattisor& m) { return m.CreateLineElementSetFromVertexRevolve(1, o, zero, 1, 4, 0, 1); },
         "has no length"},
        {"vertex on the axis",
         [&](ILattisor& m) { return m.CreateLineElementSetFromVertexRevolve(3, o, x, 1, 4, 0, 1); },
         "lies on the axis"},
        {"angle 0", [&](ILattisor& m) { return m.CreateLineElementSetFromVertexRevolve(1, o, z, 0, 4, 0, 1); },
         "angle is 0"},
        {"more than a turn", [&](ILattisor& m) { return m.CreateLineElementSetFromVertexRevolve(1, o, z, 7, 8, 0, 1); },
         "more than a full turn"},
        {"half-turn layers",
         [&](ILattisor& m) { return m.CreateLineElementSetFromVertexRevolve(1, o, z, 2 * kPi, 2, 0, 1); },
         "half a turn"},
        {"radius 0", [&](ILattisor& m) { return m.CreateLineElementSetFromCircle(o, 0, 8, z, x, 0, 1, 0, 1); },
         "must be positive"},
        {"zero normal", [&](ILattisor& m) { return m.CreateLineElementSetFromCircle(o, 1, 8, zero, x, 0, 1, 0, 1); },
         "has no length"},
        {"0-degree direction along the normal",
         [&](ILattisor& m) { return m.CreateLineElementSetFromCircle(o, 1, 8, z, z, 0, 1, 0, 1); }, "along the normal"},
        {"segments 0", [&](ILattisor& m) { return m.CreateLineElementSetFromCircle(o, 1, 0, z, x, 0, 1, 0, 1); },
         "must be at least 1"},
        {"full circle in two", [&](ILattisor& m) { return m.CreateLineElementSetFromCircle(o, 1, 2, z, x, 0, 0, 0, 1); },
         "half a turn"},
        {"one spline point",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(1, twoPoints, 4, 0, 1, -1, 0, -1, 0, 0, 1); },
         "at least two points"},
        {"no spline points",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(3, nullptr, 4, 0, 1, -1, 0, -1, 0, 0, 1); },
         "is null"},
        {"repeated point",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(3, repeated, 4, 0, 1, -1, 0, -1, 0, 0, 1); },
         "are equal"},
        {"start plane missed",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(2, twoPoints, 4, 0, 1, 0, 5, -1, 0, 0, 1); },
         "does not cross the start plane x = 5"},
        {"segment beyond the crossings",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(2, twoPoints, 4, 0, 1, 0, 0.5, -1, 0, 1, 1); },
         "needs 2"},
        {"segment without a start plane",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(2, twoPoints, 4, 0, 1, -1, 0, -1, 0, 1, 1); },
         "needs a start plane"},
        {"end before start",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(2, twoPoints, 4, 0, 1, 0, 0.5, 0, 0.25, 0, 1); },
         "after its start"},
        {"plane axis 3",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(2, twoPoints, 4, 0, 1, 3, 0, -1, 0, 0, 1); },
         "is not -1"},
        {"spline type 3",
         [&](ILattisor& m) { return m.CreateLineElementSetFromSpline(2, twoPoints, 4, 0, 1, -1, 0, -1, 0, 0, 3); },
         "not a spline type"},
        {"one vertex twice", [](ILattisor& m) { return m.CreateLineElementSetBetweenVertices(2, 2, 4, 0, 1); },
         "same vertex"},
        {"vertices at one place", [](ILattisor& m) { return m.CreateLineElementSetBetweenVertices(0, 13, 4, 0, 1); },
         "same place"},
        {"empty line set",
         [&](ILattisor& m) { return m.CreateSurfaceElementSetFromLineExtrusion(2, z, 1, 2, 0, 1, -1, -1); },
         "has no line elements"},
        {"no such line set",
         [&](ILattisor& m) { return m.CreateSurfaceElementSetFromLineExtrusion(8, z, 1, 2, 0, 1, -1, -1); },
         "line set 8 does not exist"},
        {"extruded along itself",
         [&](ILattisor& m) { return m.CreateSurfaceElementSetFromLineExtrusion(0, x, 1, 2, 0, 1, -1, -1); },
         "no area"},
        {"start surface missed",
         [&](ILattisor& m) { return m.CreateSurfaceElementSetFromLineExtrusion(0, y, 1, 2, 0, 1, 0, -1); },
         "does not cross the start surface (surface set 0)"},
        {"end surface missed",
         [&](ILattisor& m) { return m.CreateSurfaceElementSetFromLineExtrusion(4, z, 1, 2, 0, 1, -1, 0); },
         "does not cross the end surface"},
        {"no such start surface",
         [&](ILattisor& m) { return m.CreateSurfaceElementSetFromLineExtrusion(0, z, 1, 2, 0, 1, 9, -1); },
         "neither -1"},
        {"empty start surface",
         [&](ILattisor& m) { return m.CreateSurfaceElementSetFromLineExtrusion(0, z, 1, 2, 0, 1, 1, -1); },
         "has no surface elements"},
        {"lines on the axis",
         [&](ILattisor& m) { return m.CreateSurfaceElementSetFromLineRevolve(0, o, x, 1, 4, 0, 1); },
         "lies on the axis"},
        {"loft of different counts",
         [](ILattisor& m) { return m.CreateSurfaceElementSetFromLoft(0, 4, 2, false, 0, 1, -1, -1); }, "same number"},
        {"loft of a chain and a loop",
         [](ILattisor& m) { return m.CreateSurfaceElementSetFromLoft(0, 1, 2, false, 0, 1, -1, -1); }, "closed loop"},
        {"loft of a branching set",
         [](ILattisor& m) { return m.CreateSurfaceElementSetFromLoft(3, 0, 2, false, 0, 1, -1, -1); },
         "not one chain"},
        {"loft of a set with itself",
         [](ILattisor& m) { return m.CreateSurfaceElementSetFromLoft(0, 0, 2, false, 0, 1, -1, -1); },
         "every vertex in common"},
        {"loft rows 0", [](ILattisor& m) { return m.CreateSurfaceElementSetFromLoft(0, 4, 0, false, 0, 1, -1, -1); },
         "must be at least 1"},
        {"fan without an apex", [](ILattisor& m) { return m.CreateSurfaceElementSetFromFan(0, 4, 7); },
         "no end vertex"},
        {"fan of unequal sides", [](ILattisor& m) { return m.CreateSurfaceElementSetFromFan(0, 6, 7); }, "same number"},
        {"sweep through one section",
         [&](ILattisor& m) {
             // The section itself is valid; only the count of one is wrong.
             return m.CreateSurfaceElementSetFromLineSweep(1, secOne, 2, 0, 1, -1, 0, -1, 0, 0, 1, -1, -1);
         },
         "at least two sections"},
        {"sections not alike",
         [&](ILattisor& m) {
             // The count is right here, but line set 0 has four elements and line set 4 has two.
             return m.CreateSurfaceElementSetFromLineSweep(2, sec2, 2, 0, 1, -1, 0, -1, 0, 0, 1, -1, -1);
         },
         "same number"},
        {"sweep section list missing",
         [&](ILattisor& m) {
             // Promises two sections but gives no list, so the pointer has to be checked before
             // any section number is read.
             return m.CreateSurfaceElementSetFromLineSweep(2, nullptr, 2, 0, 1, -1, 0, -1, 0, 0, 1, -1, -1);
         },
         "is null"},
        {"closed path", [](ILattisor& m) { return m.CreateSurfaceElementSetFromLineSweepAlongPath(4, 1, true, false); },
         "closed loop"},
        {"branching path",
         [](ILattisor& m) { return m.CreateSurfaceElementSetFromLineSweepAlongPath(4, 3, true, false); },
         "not one chain"},
        {"path turning back",
         [](ILattisor& m) { return m.CreateSurfaceElementSetFromLineSweepAlongPath(4, 5, true, false); },
         "turns back"},
        {"patch extruded in its plane",
         [&](ILattisor& m) { return m.CreateVolumeElementSetFromSurfaceExtrusion(0, x, 1, 2, 0, 1); },
         "flat, folded or inverted"},
        {"empty patch", [&](ILattisor& m) { return m.CreateVolumeElementSetFromSurfaceExtrusion(1, z, 1, 2, 0, 1); },
         "has no surface elements"},
        {"triangle on the axis at a vertex",
         [&](ILattisor& m) { return m.CreateVolumeElementSetFromSurfaceRevolve(2, o, z, 1, 4, 0, 1); }, "pyramid"},
        {"patch revolved in its plane",
         [&](ILattisor& m) { return m.CreateVolumeElementSetFromSurfaceRevolve(0, far, z, 1, 4, 0, 1); },
         "flat, folded or inverted"},
        {"surface sections not alike",
         [&](ILattisor& m) { return m.CreateVolumeElementSetFromSurfaceSweep(2, surf2, 2, 0, 1, 1); },
         "must be alike"},
        {"one section twice",
         [&](ILattisor& m) { return m.CreateVolumeElementSetFromSurfaceSweep(2, surfSame, 2, 0, 1, 1); },
         "every vertex in common"},
        {"surface along a closed path",
         [](ILattisor& m) { return m.CreateVolumeElementSetFromSurfaceSweepAlongPath(3, 1, true, false); },
         "closed loop"},
    };
    for (const Case& c : cases) {
        // Set before the fixture is built, so a failed check inside fixture() is reported with the
        // case's name too.
        SCOPED_TRACE(c.name);
        // A new mesh for each case keeps a call that does change something from spoiling the cases
        // after it.
        MeshPtr m = fixture();
        const Snapshot before = snapshot(*m);
        EXPECT_NE(c.call(*m), 0);
        // Copied into a string before the second snapshot queries the mesh again.
        const std::string text = m->GetErrorMessage();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // Compared even when the checks above have failed. A mismatch is reported without saying
        // which part of the mesh differs.
        EXPECT_TRUE(snapshot(*m) == before) << "the mesh changed";
    }
}

// A failure half-way through a call that has already built part of its
// output (the paths of a line extrusion from x = 0 to 2 reach the end
// surface, those from x = 3 and 4 miss it) still leaves nothing behind.
TEST(LattisorGeneratorRefusals, LateFailureLeavesNothing) {
    MeshPtr m = fixture();
    const double z[3] = {0, 0, 1};
    const Snapshot before = snapshot(*m);
    // The length 1 would stop well short of the grid at z = 5; with an end surface given, the
    // paths run to that surface instead.
    EXPECT_NE(m->CreateSurfaceElementSetFromLineExtrusion(0, z, 1, 2, 0, 1, -1, 0), 0);  // x = 3, 4 miss the grid
    EXPECT_TRUE(snapshot(*m) == before);
}
