// What the operations do beyond their set names: positions against closed
// forms, element IDs, the coincident merge's renumbering, deletions, holes,
// the spline's take-over of older anchors, copies with sub-entities, the
// in-place mirror, and the edit handles.
#include <cmath>

#include "OperationFixture.h"
#include "document/VolumeBoundary.h"

using namespace ops_test;

namespace {

constexpr double kPi = 3.141592653589793;

// Looks the named set up by ID and reads its elements through setIndex, since the library's
// getters are addressed by its own index and not by the document's ID. The null check uses EXPECT
// and then returns an empty list, because ASSERT cannot be used in a function that returns a
// value. The result is a copy in the library's element order, which the callers rely on when they
// pick elements by position.
std::vector<int> Members(const MeshData& mesh, int kind, std::int32_t id) {
    const NamedSet* set = FindById(*mesh.SetMap(kind), id);
    EXPECT_NE(set, nullptr);
    if (!set) return {};
    const Lattisor::ILattisor& lib = *mesh.library;
    int n = 0;
    const int* m = nullptr;
    switch (kind) {
    case SetKind::Vertex: n = lib.GetNumberOfVertexElementsInSet(set->setIndex); m = lib.GetVertexElementSetElements(set->setIndex); break;
    case SetKind::Line: n = lib.GetNumberOfLineElementsInSet(set->setIndex); m = lib.GetLineElementSetElements(set->setIndex); break;
    case SetKind::Surface: n = lib.GetNumberOfSurfaceElementsInSet(set->setIndex); m = lib.GetSurfaceElementSetElements(set->setIndex); break;
    default: n = lib.GetNumberOfVolumeElementsInSet(set->setIndex); m = lib.GetVolumeElementSetElements(set->setIndex); break;
    }
    return m ? std::vector<int>(m, m + n) : std::vector<int>{};
}

// The chain's vertices in order: first node of each element, then the last
// node of the last element.
std::vector<int> ChainVertices(const MeshData& mesh, std::int32_t lineSetId) {
    // Relies on the set listing its lines end to end in walking order. Only the first line
    // contributes its start node and each later one adds its end node, so 6 lines give 7 vertices;
    // a gap between two lines would not be noticed here. An empty set gives an empty list, so
    // callers check the size before they index it or take its ends.
    std::vector<int> vertices;
    for (int e : Members(mesh, SetKind::Line, lineSetId)) {
        const int* d = mesh.library->GetLineElementDefinition(e);
        if (vertices.empty()) vertices.push_back(d[0]);
        vertices.push_back(d[1]);
    }
    return vertices;
}

// Signed volume of a brick from its corner positions (sum of the six
// tetrahedra of the standard split), positive when the element is not turned
// inside out.
double BrickVolume(Fixture& f, const int* n) {
    // All six tetrahedra share the diagonal from corner 0 to corner 6 and are wound the same way,
    // so their signed parts add up instead of cancelling. For a unit cube each triple product is
    // 1, giving 6 * 1/6 = 1. The same cube reflected without reordering its nodes gives -1, which
    // is what the mirror test has to tell apart.
    static const int tets[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
    double volume = 0.0;
    for (const auto& t : tets) {
        const auto a = f.At(n[t[0]]), b = f.At(n[t[1]]), c = f.At(n[t[2]]), d = f.At(n[t[3]]);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        volume += (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                   u[2] * (v[0] * w[1] - v[1] * w[0])) / 6.0;
    }
    return volume;
}

}  // namespace

// ---- Geometry against closed forms ------------------------------------------------

TEST(MeshOperationGeometry, CurvesAndRevolutionsPutTheirNodesWhereTheFormulasSay) {
    Fixture f;
    // Vertex extrusion from the tip (0, 0, 5) along (0, 0, 2) (not a unit
    // vector) by 3 in 6 uniform layers: node k at z = 5 + k / 2.
    auto extrude = Make<MeshItemExtrudeVertexElement>("up");
    // The x component is cleared so that only z is left in the direction. The distance must come
    // from length alone: with the vector normalised the last node lies at 5 + 3 = 8, while scaling
    // the raw vector of length 2 by 3 would put it at 11.
    extrude->inputSet = f.tip;
    extrude->direction[0].value = 0;
    extrude->direction[2].value = 2;
    extrude->length.value = 3;
    extrude->divisions.value = 6;
    f.Run(*extrude);
    const std::vector<int> up = ChainVertices(f.Mesh(), extrude->outputSetId);
    // Six layers need seven nodes. The size is asserted, not just expected, because the loop below
    // indexes up to element 6.
    ASSERT_EQ(up.size(), 7u);
    // Index 9 is the fixture's tip vertex. The chain has to reuse it; a new vertex at the same
    // position would pass the coordinate checks but leave the extrusion unconnected to its input.
    EXPECT_EQ(up.front(), 9) << "the extrusion starts at the extruded vertex";
    for (int k = 0; k <= 6; ++k) {
        const auto p = f.At(up[k]);
        EXPECT_NEAR(p[0], 0.0, 1e-12);
        EXPECT_NEAR(p[2], 5.0 + 0.5 * k, 1e-12);
    }

    // Circle of radius 2 about (1, 1, 1) in the plane normal to (0, 0, 1), from
    // 30 to 120 degrees in 6 segments: node k at angle 30 + 15 k.
    auto circle = Make<MeshItemLineCircle>("arc");
    // Moving the center off the origin on all three axes makes a dropped center component show up.
    // With k = 4 the angle is 30 + 60 = 90 degrees, so the node belongs at (1, 3, 1).
    circle->center[0].value = circle->center[1].value = circle->center[2].value = 1.0;
    circle->radius.value = 2.0;
    circle->segments.value = 6;
    circle->startAngle.value = 30;
    circle->endAngle.value = 120;
    f.Run(*circle);
    const std::vector<int> arc = ChainVertices(f.Mesh(), circle->outputSetId);
    ASSERT_EQ(arc.size(), 7u);
    for (int k = 0; k <= 6; ++k) {
        const double a = (30.0 + 15.0 * k) * kPi / 180.0;
        const auto p = f.At(arc[k]);
        EXPECT_NEAR(p[0], 1.0 + 2.0 * std::cos(a), 1e-12);
        EXPECT_NEAR(p[1], 1.0 + 2.0 * std::sin(a), 1e-12);
        EXPECT_NEAR(p[2], 1.0, 1e-12);
    }
    // vertexIds leads from library index to ID and vertexIndexById leads back. Going through both
    // for the newest vertex shows that an operation registers its vertices in the map as well as
    // in the list.
    EXPECT_EQ(f.Mesh().vertexIndexById.at(f.Mesh().vertexIds[arc.back()]), arc.back());

    // The tip revolved by -90 degrees about the x axis through (0, 0, 1): the
    // right-hand rule takes (0, 0, 5) to (0, 4, 1) through (0, 4 sin 45, 1 + 4 cos 45).
    auto revolve = Make<MeshItemRevolveVertexElement>("turn");
    revolve->inputSet = f.tip;
    // Only the z of the axis point is set, so the x direction of the axis is the item's default.
    // The tip at z = 5 is then 4 away from the axis, and two divisions of -90 degrees put the
    // middle node at 45 degrees.
    revolve->axisPoint[2].value = 1;
    revolve->angle.value = -90;
    revolve->divisions.value = 2;
    f.Run(*revolve);
    const std::vector<int> turn = ChainVertices(f.Mesh(), revolve->outputSetId);
    ASSERT_EQ(turn.size(), 3u);
    const auto mid = f.At(turn[1]), end = f.At(turn[2]);
    EXPECT_NEAR(mid[1], 4 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(mid[2], 1 + 4 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(end[1], 4.0, 1e-12);
    EXPECT_NEAR(end[2], 1.0, 1e-12);
}

TEST(MeshOperationGeometry, CopiesLandAtEachInstanceAndTheLastQuarterTurnOnTheOriginal) {
    Fixture f;
    auto translate = MakeTransform(34, "moved");
    translate->setId = f.chain;
    translate->translation[0].value = 10;
    translate->instances.value = 3;
    f.Run(*translate);
    // The merged set holds the three copies' lines in instance order.
    const std::vector<int> lines = Members(f.Mesh(), SetKind::Line, translate->outputSetId);
    ASSERT_EQ(lines.size(), 6u);
    for (int copy = 0; copy < 3; ++copy)
        for (int j = 0; j < 2; ++j) {
            const int* d = f.Mesh().library->GetLineElementDefinition(lines[2 * copy + j]);
            EXPECT_DOUBLE_EQ(f.At(d[0])[0], 10.0 * (copy + 1) + j);
        }

    auto rotate = MakeTransform(35, "spun");
    rotate->setKind = SetKind::Vertex;
    rotate->setId = f.tip;
    // The axis direction is set to x in full, with z cleared, so the tip at (0, 0, 5) circles in
    // the yz plane. A positive quarter turn about x takes +z to -y, hence (0, -5, 0) as the first
    // wanted position.
    rotate->axisDirection[0].value = 1;
    rotate->axisDirection[2].value = 0;
    rotate->angle.value = 90;
    rotate->instances.value = 4;
    const std::vector<std::string> lines2 = f.Run(*rotate);
    EXPECT_EQ(lines2.back(), "Saved vertex set 'spun' (4 vertices, 4 instances)");
    const std::vector<int> copies = Members(f.Mesh(), SetKind::Vertex, rotate->outputSetId);
    ASSERT_EQ(copies.size(), 4u);
    const std::array<double, 3> want[4] = {{0, -5, 0}, {0, 0, -5}, {0, 5, 0}, {0, 0, 5}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.At(copies[i])[c], want[i][c], 1e-12) << i << " " << c;
    // This comparison is exact where the loop above allows 1e-12. The sine of 2 pi in doubles is
    // about -2.4e-16, which times a radius of 5 would leave roughly 1e-15 in y and fail here. The
    // full turn must therefore reproduce the original coordinates without rounding residue.
    EXPECT_EQ(f.At(copies[3]), f.At(9)) << "four quarter turns end exactly on the original";
}

// ---- Element IDs ------------------------------------------------------------------

TEST(MeshOperationIds, NewElementsContinueAfterTheLargestIdOfEachKindEvenOutOfOrder) {
    Fixture f;
    f.Mesh().vertexIds[3] = 900000;  // the largest, not at the end
    // The largest line ID, 60, sits at index 2 and the last entry is 11. Numbering from the last
    // entry would hand out 12, so the expected 61 shows that the maximum over the whole list is
    // used.
    f.Mesh().lineIds = {50, 7, 60, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    // The IDs above were written straight into the lists, so the map from ID to index still holds
    // the old ones until it is rebuilt.
    f.Mesh().RebuildIdIndex();
    auto extrude = Make<MeshItemExtrudeLineElementSet>("wall");
    extrude->inputSet = f.chain;
    extrude->direction[0].value = 0;
    extrude->direction[2].value = 1;
    extrude->divisions.value = 1;
    f.Run(*extrude);
    // 3 new vertices, the opposite edge's 2 lines and the 2 side edges' lines
    // (one each), 2 quads.
    const MeshData& mesh = f.Mesh();
    EXPECT_EQ(std::vector<std::int32_t>(mesh.vertexIds.end() - 3, mesh.vertexIds.end()),
              (std::vector<std::int32_t>{900001, 900002, 900003}));
    // The fixture has 13 lines, so the new ones begin at offset 13. Each kind continues from its
    // own maximum: vertices from 900000, lines from 60 and surfaces from 3014.
    EXPECT_EQ(std::vector<std::int32_t>(mesh.lineIds.begin() + 13, mesh.lineIds.end()),
              (std::vector<std::int32_t>{61, 62, 63, 64}));
    EXPECT_EQ(std::vector<std::int32_t>(mesh.surfaceIds.end() - 2, mesh.surfaceIds.end()),
              (std::vector<std::int32_t>{3015, 3016}));
    EXPECT_EQ(mesh.vertexIndexById.at(900003), mesh.library->GetNumberOfVertexElements() - 1);
}

TEST(MeshOperationIds, ACoincidentMergeKeepsTheLowerIndexedIdAndNoVertexLosesItsId) {
    Fixture f;
    MeshData& mesh = f.Mesh();
    // The two vertices are 1e-7 apart in z, near enough to be merged and yet not identical. Their
    // IDs are pushed in the same order as the vertices, because an ID belongs to the library index
    // at its position. The lower index gets the larger ID on purpose: a merge that kept the
    // smaller ID would leave 6000 and be caught.
    mesh.library->AddVertexElement(5.0, 5.0, 1e-7);  // beside nothing but ...
    mesh.library->AddVertexElement(5.0, 5.0, 0.0);   // ... this one, 1e-7 away
    mesh.vertexIds.push_back(7000);
    mesh.vertexIds.push_back(6000);
    mesh.RebuildIdIndex();
    const std::vector<std::int32_t> lines = mesh.lineIds, surfaces = mesh.surfaceIds, volumes = mesh.volumeIds;
    const int before = mesh.library->GetNumberOfVertexElements();
    auto merge = Make<MeshItemMergeCoincidentVertices>("join");
    EXPECT_EQ(f.Run(*merge), std::vector<std::string>{"Merged 1 vertex element(s), " + std::to_string(before - 1) +
                                                       " remaining"});
    EXPECT_EQ(mesh.vertexIds.back(), 7000) << "the survivor has the lower library index";
    EXPECT_EQ(std::count(mesh.vertexIds.begin(), mesh.vertexIds.end(), 6000), 0);
    EXPECT_EQ(std::count(mesh.vertexIds.begin(), mesh.vertexIds.end(), -1), 0);
    EXPECT_EQ(mesh.vertexIds.size(), static_cast<std::size_t>(before - 1));
    // Equal sizes mean that no two vertices share an ID, since a duplicate would collapse into one
    // map entry. Together with the counts of 6000 and -1 above, this shows that the list was
    // compacted along with the library and not just shortened.
    EXPECT_EQ(mesh.vertexIndexById.size(), mesh.vertexIds.size());
    // Merging vertices rewires other elements but neither removes nor reorders any here, so the ID
    // lists of lines, surfaces and volumes must come through unchanged.
    EXPECT_EQ(mesh.lineIds, lines);
    EXPECT_EQ(mesh.surfaceIds, surfaces);
    EXPECT_EQ(mesh.volumeIds, volumes);

    // Restricted to a line set, each run leaves one unnamed vertex set of the
    // library behind and names nothing.
    auto restricted = Make<MeshItemMergeCoincidentVertices>("join_chain");
    restricted->restrictKind = SetKind::Line;
    restricted->restrictSet = f.chain;
    const int sets = mesh.library->GetNumberOfVertexElementSets();
    // nextId advances when the document names a set, while the library counts every set it holds.
    // Watching both separates a set made only in the library from one that is added to the
    // document.
    const std::int32_t named = mesh.vertexSets.nextId;
    f.Run(*restricted);
    EXPECT_EQ(mesh.library->GetNumberOfVertexElementSets(), sets + 1);
    EXPECT_EQ(mesh.vertexSets.nextId, named);
}

// ---- Deletions --------------------------------------------------------------------

TEST(MeshOperationDeletions, RemainingElementsKeepTheirIdsAndTheLogCountsWhatWent) {
    {
        Fixture f;
        f.Mesh().lineIds = {5, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        const std::int32_t first = fixtures::AddSet(f.Mesh(), SetKind::Line, "first", {0});
        auto del = Make<MeshItemDeleteLineElements>("del");
        del->setId = first;
        EXPECT_EQ(f.Run(*del), std::vector<std::string>{"Deleted 1 line element(s)"});
        // Deleting element 0 moves the later lines down by one index, and their IDs must move with
        // them. Dropping an entry from the end of the list instead would leave 5, 7 at the front
        // and give the surviving lines wrong IDs.
        EXPECT_EQ(std::vector<std::int32_t>(f.Mesh().lineIds.begin(), f.Mesh().lineIds.begin() + 2),
                  (std::vector<std::int32_t>{7, 9}));
    }
    {
        // All vertices, without the upper level: only the free ones go (the
        // tip and the path's last three are used by lines; none is free), and
        // the hint follows.
        Fixture f;
        f.Mesh().library->AddVertexElement(50, 50, 50);
        f.Mesh().vertexIds.push_back(5000);
        auto del = Make<MeshItemDeleteVertexElements>("del");
        // A set ID of -1 stands for all vertices. The fixture's 33 plus the added one make 34,
        // which the log splits into 2 deleted and 32 kept, so every vertex is accounted for.
        del->setId = -1;
        const std::vector<std::string> lines = f.Run(*del);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Deleted 2 vertex element(s)") << "the tip and the new vertex are used by nothing";
        EXPECT_EQ(lines[1], "Kept 32 vertex element(s) of the set, used by line, surface or volume elements: check "
                            "\"Delete upper level elements\" to delete those elements too");
        EXPECT_EQ(std::count(f.Mesh().vertexIds.begin(), f.Mesh().vertexIds.end(), 5000), 0);
    }
    {
        Fixture f;
        auto del = Make<MeshItemDeleteVertexElements>("del");
        del->setId = -1;
        // With the option on, elements that use the vertices are deleted first and no vertex is
        // held back, so all 33 go. The ID lists are checked next to the library's counts because
        // they are separate storage and must be emptied too.
        del->option = true;
        EXPECT_EQ(f.Run(*del), std::vector<std::string>{"Deleted 33 vertex element(s), plus 13 line, 14 surface, "
                                                        "1 volume element(s)"});
        EXPECT_EQ(f.Mesh().CountElements(), (ElementCounts{0, 0, 0, 0}));
        EXPECT_TRUE(f.Mesh().vertexIds.empty() && f.Mesh().lineIds.empty() && f.Mesh().surfaceIds.empty());
    }
    {
        // Part of the grid with the upper level: the quad whose corners are all
        // in the set goes; the others keep theirs and are reported.
        Fixture f;
        // An element goes only if all its vertices are in the set, which here holds for two lines
        // and one quad. The four vertices still stay, because neighbouring elements reaching
        // outside the set use them; removing them would break elements the user did not select.
        const std::int32_t corner = fixtures::AddSet(f.Mesh(), SetKind::Vertex, "corner", {0, 1, 3, 4});
        auto del = Make<MeshItemDeleteVertexElements>("del");
        del->setId = corner;
        del->option = true;
        const std::vector<std::string> lines = f.Run(*del);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Deleted 0 vertex element(s), plus 2 line, 1 surface, 0 volume element(s)");
        EXPECT_EQ(lines[1], "Kept 4 vertex element(s) of the set, used by line, surface or volume elements that also "
                            "have vertices outside the set");
    }
    {
        Fixture f;
        f.Mesh().library->AddVertexElement(50, 50, 50);
        f.Mesh().vertexIds.push_back(5000);
        auto del = Make<MeshItemDeleteSurfaceElements>("del");
        del->setId = f.box;
        del->option = true;
        EXPECT_EQ(f.Run(*del), std::vector<std::string>{"Deleted 6 surface element(s), plus 2 now-unused vertex "
                                                        "element(s)"});
    }
    {
        Fixture f;
        auto clear = Make<MeshItemDeleteFaceSet>("clear");
        // Here -1 stands for all face sets. Clearing empties a set but does not remove it, which
        // is why the library can still be asked about set 0 afterwards.
        clear->faceSet = -1;
        EXPECT_EQ(f.Run(*clear), std::vector<std::string>{"Cleared 1 face set(s)"});
        EXPECT_EQ(f.Mesh().library->GetNumberOfFacesInSet(0), 0);
    }
}

// ---- Holes ------------------------------------------------------------------------

namespace {

// A 10 x 10 grid of unit quads in z = 0 and a closed 16-line circle of radius
// 2 about (5, 5) in it, as line set "circle".
struct HolePatch {
    Fixture f;
    std::int32_t grid, circle;
    HolePatch() {
        MeshData& mesh = f.Mesh();
        // The fixture already holds elements, so every index below is relative to the counts found
        // on entry. The constructor reads each count before it adds elements of that kind.
        const int first = mesh.library->GetNumberOfVertexElements();
        std::vector<std::array<double, 3>> points;
        for (int j = 0; j <= 10; ++j)
            for (int i = 0; i <= 10; ++i) points.push_back({double(i), double(j) + 20.0, 0.0});
        for (int k = 0; k < 16; ++k) {
            const double a = 2 * kPi * k / 16;
            points.push_back({5 + 2 * std::cos(a), 25 + 2 * std::sin(a), 0.0});
        }
        fixtures::AddVertices(mesh, points);
        const int firstQuad = mesh.library->GetNumberOfSurfaceElements();
        std::vector<int> quads, lines;
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i) {
                // A row holds 11 points, so v + 11 is the point above v. The corners v, v + 1, v +
                // 12, v + 11 run counterclockwise, giving all quads the same orientation.
                const int v = first + 11 * j + i;
                fixtures::AddQuad(mesh, v, v + 1, v + 12, v + 11);
                quads.push_back(firstQuad + 10 * j + i);
            }
        const int firstLine = mesh.library->GetNumberOfLineElements();
        for (int k = 0; k < 16; ++k) {
            fixtures::AddLine(mesh, first + 121 + k, first + 121 + (k + 1) % 16);
            lines.push_back(firstLine + k);
        }
        grid = fixtures::AddSet(mesh, SetKind::Surface, "grid", quads);
        circle = fixtures::AddSet(mesh, SetKind::Line, "circle", lines);
    }
};

}  // namespace

TEST(MeshOperationHoles, UntouchedElementsKeepTheirIdsAndNewOnesComeAfterTheLargest) {
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        HolePatch h;
        MeshData& mesh = h.f.Mesh();
        auto holes = Make<MeshItemOpenHoles>("holes");
        holes->patchSurfaceSet = h.grid;
        holes->method = method;
        holes->holes.resize(3);  // unchosen holes around the chosen one are skipped
        holes->holes[1].curveLineSet = h.circle;
        const ElementCounts before = mesh.CountElements();
        const std::vector<std::int32_t> oldIds = mesh.surfaceIds;
        // Element indices cannot identify a quad once a method renumbers, so the old IDs are
        // remembered by node list. The key keeps the node order: a quad that was rebuilt or turned
        // counts as new even if it has the same corners.
        std::map<std::vector<int>, std::int32_t> oldByNodes;
        for (int e = 0; e < before[2]; ++e) {
            const int* d = mesh.library->GetSurfaceElementDefinition(e);
            oldByNodes[{d[0], d[1], d[2], d[3]}] = oldIds[e];
        }
        const std::int32_t largest = *std::max_element(oldIds.begin(), oldIds.end());
        const std::vector<std::string> lines = h.f.Run(*holes);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(h.f.OutputNames(*holes), std::vector<std::string>{"line:holes.hole_edge_1"});
        const ElementCounts after = mesh.CountElements();
        if (method == 1) {
            EXPECT_EQ(lines[0], "Opened 1 hole(s) in 'grid' by the structured method (" +
                                    std::to_string(after[0] - before[0]) + " vertices added, no element deleted)");
        } else {
            // rfind with position 0 tests for a prefix. The counts that follow depend on how the
            // area around the hole is remeshed, so they are left to the test below, which works
            // them out from the mesh.
            EXPECT_EQ(lines[0].rfind("Opened 1 hole(s) in 'grid' by the unstructured method (", 0), 0u) << lines[0];
        }
        // The structured method changes elements in place and appends: the
        // old indices keep their IDs. The unstructured one renumbers: each
        // element whose node list is an old one carries that element's ID.
        // Every other element has an ID above the largest old one.
        std::set<std::int32_t> seen;
        for (int e = 0; e < after[2]; ++e) {
            const int* d = mesh.library->GetSurfaceElementDefinition(e);
            auto it = oldByNodes.find({d[0], d[1], d[2], d[3]});
            if (method == 1 && e < before[2])
                EXPECT_EQ(mesh.surfaceIds[e], oldIds[e]);
            else if (method == 2 && it != oldByNodes.end())
                EXPECT_EQ(mesh.surfaceIds[e], it->second);
            else
                EXPECT_GT(mesh.surfaceIds[e], largest);
            // insert reports false for a value already in the set, so this catches a new element
            // that was given an ID still in use.
            EXPECT_TRUE(seen.insert(mesh.surfaceIds[e]).second) << "IDs stay unique";
        }
        EXPECT_EQ(mesh.surfaceIds.size(), static_cast<std::size_t>(after[2]));
        holes->Rename("cutouts", mesh);
        EXPECT_EQ(h.f.OutputNames(*holes), std::vector<std::string>{"line:cutouts.hole_edge_1"});
    }
}

TEST(MeshOperationHoles, TheUnstructuredLogCountsTheElementsItReplaced) {
    HolePatch h;
    MeshData& mesh = h.f.Mesh();
    auto holes = Make<MeshItemOpenHoles>("holes");
    holes->patchSurfaceSet = h.grid;
    holes->method = 2;
    holes->holes.resize(1);
    holes->holes[0].curveLineSet = h.circle;
    const std::vector<std::int32_t> oldIds = mesh.surfaceIds;
    const int before = mesh.library->GetNumberOfSurfaceElements();
    const std::vector<std::string> lines = h.f.Run(*holes);
    const std::set<std::int32_t> now(mesh.surfaceIds.begin(), mesh.surfaceIds.end());
    int gone = 0;
    // Adds one for each old ID that is no longer in the mesh. This measures replaced elements only
    // because IDs are never handed out twice. The number made then follows from the balance after
    // = before - gone + made: going from 100 to 120 elements with 30 gone means 50 were made.
    for (std::int32_t id : oldIds) gone += now.count(id) == 0;
    const int made = mesh.library->GetNumberOfSurfaceElements() - before + gone;
    EXPECT_GT(gone, 0);
    EXPECT_EQ(lines.back(), "Opened 1 hole(s) in 'grid' by the unstructured method (" + std::to_string(gone) +
                                " surface elements around the holes replaced by " + std::to_string(made) + ")");
}

// ---- Spline anchors of older projects -----------------------------------------------

TEST(MeshOperationSpline, AnOlderAnchorIsAddedOnceAndFormulaCellsKeepIt) {
    Fixture f;
    ProjectData& p = *f.project;
    // The plane parameter supplies the start plane's value of 5. Parameter 1 appears only in the
    // formula cell, where {#1} * 0 + 2 gives 2 * 0 + 2 = 2, the same as the stored coordinate.
    // nextParameterId is set past both IDs in use.
    p.parameters = {{0, Parameter{"plane", Parameter::Float, 0, 5.0, "", {}, -1}},
                    {1, Parameter{"y1", Parameter::Float, 0, 2.0, "", {}, -1}}};
    p.nextParameterId = 2;
    f.Mesh().library->AddVertexElement(10, 0, 0);
    f.Mesh().vertexIds.push_back(8000);
    const std::int32_t anchor =
        fixtures::AddSet(f.Mesh(), SetKind::Vertex, "anchor", {f.Mesh().library->GetNumberOfVertexElements() - 1});
    auto spline = Make<MeshItemSpline>("curve");
    spline->anchorVertexSet = anchor;
    spline->points.points = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    // The cells run in step with points.points, three per point, so index 6 is the x of the third
    // point. An empty text marks a plain number.
    spline->points.cellTexts = {"", "", "", "", "", "", "{#1} * 0 + 2", "", ""};  // x of the last point
    spline->startPlaneAxis = 0;
    spline->startPlaneValue.parameterId = 0;
    std::vector<std::string> lines = f.Run(*spline);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Anchor vertex of an older project at (10.000000, 0.000000, 0.000000) added to the "
                             "points; its start plane value are now own values, no longer from a parameter");
    EXPECT_EQ(spline->anchorVertexSet, -1);
    EXPECT_EQ(spline->points.points, (std::vector<double>{10, 0, 0, 11, 0, 0, 12, 0, 0}));
    // The start plane lies across x and so moves with the points: 5 + 10 = 15. The binding has to
    // be dropped, since the parameter would otherwise bring back 5 at the next evaluation.
    EXPECT_EQ(spline->startPlaneValue.value, 15.0);
    EXPECT_EQ(spline->startPlaneValue.parameterId, -1);

    // The next run evaluates the formula cell again: the shift stays.
    lines = f.Run(*spline);
    EXPECT_EQ(lines.size(), 1u) << "no migration line the second time";
    EXPECT_EQ(spline->points.points[6], 12.0);

    // An anchor at the origin migrates silently.
    Fixture g;
    auto quiet = Make<MeshItemSpline>("quiet");
    quiet->anchorVertexSet = g.origin;
    quiet->points.points = {0, 0, 1, 1, 0, 1};
    EXPECT_EQ(g.Run(*quiet), std::vector<std::string>{"Saved line element set 'quiet' with 10 elements"});
}

// ---- Copies with sub-entities, mirrors --------------------------------------------------

TEST(MeshOperationTransforms, ACopyCarriesTheSubEntitiesOfItsSetUnderItsOwnName) {
    Fixture f;
    auto extrude = Make<MeshItemExtrudeVertexElement>("mast");
    extrude->inputSet = f.tip;
    extrude->divisions.value = 4;
    f.Run(*extrude);
    auto copy = MakeTransform(34, "mast_copy");
    // The source set is called "mast" and its end sets begin with that name, so the copy swaps the
    // prefix: "mast.start" becomes "mast_copy.start". In outputSets the line set comes first, then
    // the start and the end.
    copy->setId = extrude->outputSetId;
    copy->translation[1].value = 3;
    const std::vector<std::string> lines = f.Run(*copy);
    EXPECT_EQ(lines.back(), "Saved line set 'mast_copy' (5 vertices, 2 sub-entities)");
    EXPECT_EQ(f.OutputNames(*copy),
              (std::vector<std::string>{"line:mast_copy", "vertex:mast_copy.start", "vertex:mast_copy.end"}));
    // The copied end vertex sets hold the copied chain's ends.
    const std::vector<int> chain = ChainVertices(f.Mesh(), copy->outputSetId);
    EXPECT_EQ(Members(f.Mesh(), SetKind::Vertex, copy->outputSets[1].setId), std::vector<int>{chain.front()});
    EXPECT_EQ(Members(f.Mesh(), SetKind::Vertex, copy->outputSets[2].setId), std::vector<int>{chain.back()});
    EXPECT_EQ(f.At(chain.front()), (std::array<double, 3>{0, 3, 5}));

    // A sub-entity whose name does not begin with the set's name keeps its
    // own name after the operation's and a dot.
    FindById(f.Mesh().vertexSets, extrude->outputSets[1].setId)->name = "foot";
    auto again = MakeTransform(33, "twin");
    again->setId = extrude->outputSetId;
    f.Run(*again);
    EXPECT_EQ(f.OutputNames(*again), (std::vector<std::string>{"line:twin", "vertex:twin.foot", "vertex:twin.end"}));
    again->Rename("pair_of", f.Mesh());
    EXPECT_EQ(f.OutputNames(*again),
              (std::vector<std::string>{"line:pair_of", "vertex:pair_of.foot", "vertex:pair_of.end"}));

    // An in-place translation moves the set and its end vertex sets, each
    // shared vertex once.
    auto move = MakeTransform(30, "shift");
    move->setId = extrude->outputSetId;
    // The tip belongs to the chain and also to its start vertex set. Moving set by set would shift
    // it twice, to x = 2; the expected x = 1 and the count of 5 show that shared vertices are
    // gathered once.
    move->translation[0].value = 1;
    EXPECT_EQ(f.Run(*move).back(), "Modified line set 'mast' (5 vertices)");
    EXPECT_EQ(f.At(9), (std::array<double, 3>{1, 0, 5}));
}

TEST(MeshOperationTransforms, MirroringEveryVertexKeepsVolumesPositive) {
    Fixture f;
    const int* brick = f.Mesh().library->GetVolumeElementDefinition(0);
    ASSERT_GT(BrickVolume(f, brick), 0.0);
    auto mirror = MakeTransform(32, "flip");
    // No set is given, so the whole mesh is reflected. A reflection changes the sign of every
    // volume: the brick would go from 1 to -1 unless the operation also reorders its nodes. The
    // definition is fetched again after the run for that reason.
    mirror->setKind = SetKind::Vertex;  // "All vertices"
    const std::vector<std::string> lines = f.Run(*mirror);
    EXPECT_EQ(lines.back(), "Modified all vertices (33 vertices)");
    EXPECT_EQ(f.At(10)[0], -10.0);
    EXPECT_NEAR(BrickVolume(f, f.Mesh().library->GetVolumeElementDefinition(0)), 1.0, 1e-12);

    // Mirroring a volume set copy keeps its volume positive too.
    auto copy = MakeTransform(37, "image");
    copy->setKind = SetKind::Volume;
    copy->setId = f.brick;
    // The plane at x = 20 puts the image away from the source brick. The copy is a new element
    // with nodes of its own, so its node order must be corrected separately from the in-place case
    // above.
    copy->planePoint[0].value = 20;
    f.Run(*copy);
    const std::vector<int> made = Members(f.Mesh(), SetKind::Volume, copy->outputSetId);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NEAR(BrickVolume(f, f.Mesh().library->GetVolumeElementDefinition(made[0])), 1.0, 1e-12);
}

// ---- Edit handles -----------------------------------------------------------------

TEST(MeshOperationHandles, HandlesFollowTheLastRunAndLockBoundFields) {
    Fixture f;
    auto extrude = Make<MeshItemExtrudeSurfaceElementSet>("slab");
    std::vector<EditHandle> handles;
    extrude->GetEditHandles(handles);
    EXPECT_TRUE(handles.empty()) << "no run, no anchor";
    extrude->inputSet = f.patch;
    extrude->direction[0].value = 0;
    // The direction has length 3, yet the handle is expected to report -1 in z: handles carry a
    // unit direction, so a drag along one measures real distance. The length is bound to parameter
    // 0, whose 0.5 reaches the field during the run.
    extrude->direction[2].value = -3;
    extrude->length.parameterId = 0;
    f.project->parameters = {{0, Parameter{"t", Parameter::Float, 0, 0.5, "", {}, -1}}};
    f.Run(*extrude);
    extrude->GetEditHandles(handles);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].kind, EditHandle::Length);
    EXPECT_EQ(handles[0].label, "Length");
    EXPECT_EQ(handles[0].value[0], 0.5);
    EXPECT_TRUE(handles[0].locked[0]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(handles[0].anchor[c], (std::array<double, 3>{1, 1, 0})[c], 1e-12);
    EXPECT_EQ(handles[0].direction[2], -1.0);
    // The handle points straight at the item's own field, so the item must outlive its handles.
    EXPECT_EQ(handles[0].targets[0], &extrude->length.value);

    // A new circle: both angles 0, the radius handle points at 180 degrees.
    auto circle = Make<MeshItemLineCircle>("ring");
    // The list is emptied before each new query, so the counts and indices that follow belong to
    // one item only. Unlike the extrusion, the circle offers its handles without a run, because
    // its own fields are enough to place them.
    handles.clear();
    circle->GetEditHandles(handles);
    ASSERT_EQ(handles.size(), 4u);
    EXPECT_EQ(handles[0].label, "Center ");
    EXPECT_EQ(handles[1].label, "End Angle");
    EXPECT_EQ(handles[2].label, "Start Angle");
    EXPECT_EQ(handles[3].label, "Radius");
    EXPECT_NEAR(handles[3].direction[0], -1.0, 1e-12);
    EXPECT_NEAR(handles[3].direction[1], 0.0, 1e-12);
    circle->startDirection[0].value = 0;
    // A start direction parallel to the normal has no part in the circle's plane, so the angles
    // have no zero line and the radius handle has nowhere to point. The count drops from 4 to 1
    // instead of giving directions of zero length.
    circle->startDirection[2].value = 1;  // along the normal: no plane direction
    handles.clear();
    circle->GetEditHandles(handles);
    EXPECT_EQ(handles.size(), 1u);

    // A spline: one chained handle per point; a formula cell locks its
    // coordinate; binding the points locks all.
    auto spline = Make<MeshItemSpline>("s");
    spline->points.points = {0, 0, 0, 1, 2, 3};
    spline->points.cellTexts = {"", "", "", "", "{#0}", ""};
    handles.clear();
    spline->GetEditHandles(handles);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[1].chain, 0);
    // The formula refers to a parameter worth 0.5, but nothing has been run since the cell was
    // filled. The handle therefore shows the stored 2 and does not evaluate the cell itself.
    EXPECT_EQ(handles[1].value[1], 2.0);
    EXPECT_FALSE(handles[1].locked[0]);
    EXPECT_TRUE(handles[1].locked[1]);
    spline->startPlaneAxis = 1;
    spline->startPlaneValue.value = 0.25;
    EXPECT_EQ(f.Run(*spline).back(), "Saved line element set 's' with 10 elements");
    handles.clear();
    spline->GetEditHandles(handles);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[2].label, "Start Plane ");
    // A plane across y can only be moved along y, so the handle leaves that coordinate free and
    // locks x and z.
    EXPECT_TRUE(handles[2].locked[0] && !handles[2].locked[1] && handles[2].locked[2]);

    // A revolution: the axis point always, the angle handle after a run.
    auto revolve = Make<MeshItemRevolveVertexElement>("r");
    revolve->inputSet = f.tip;
    handles.clear();
    revolve->GetEditHandles(handles);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].label, "Axis Point ");
    f.Run(*revolve);
    handles.clear();
    revolve->GetEditHandles(handles);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[1].kind, EditHandle::Angle);
    // The tip at z = 5 turns about an axis through the origin, so the handle's arc has the tip's
    // distance from the axis as its radius. That distance is known only after a run.
    EXPECT_EQ(handles[1].radius, 5.0);

    // A scaling: one length handle per axis from the origin, scaled by the
    // set's extent along it.
    auto scale = MakeTransform(18, "grow");
    scale->setKind = SetKind::Surface;
    scale->setId = f.patch;
    // The patch spans 0 to 2 along x and y and is flat in z. From an origin at x = 2 the farthest
    // vertex lies 2 away towards -x, which sets both the direction and the scale of the first
    // handle. Along z the extent is 0, and a scale of 0 would give a handle without length, so the
    // largest extent, 2, stands in.
    scale->origin[0].value = 2;
    f.Run(*scale);
    handles.clear();
    scale->GetEditHandles(handles);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[0].direction[0], -1.0) << "the farthest vertex lies at -2 along x";
    EXPECT_EQ(handles[0].scale, 2.0);
    EXPECT_EQ(handles[2].scale, 2.0) << "no extent along z: the largest one";
}
