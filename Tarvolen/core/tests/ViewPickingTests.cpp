// Picking without a window: highlight sets, face propagation, the choice of
// the id under the cursor, box and circle selection, set choices and member
// edits, and the edit handles' hit test, snapping and notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ViewTestMeshes.h"
#include "views/EditHandles.h"
#include "views/HighlightSet.h"
#include "views/ModelOverlays.h"
#include "views/Picking.h"
#include "views/SetChoice.h"
#include "views/ViewGeometry.h"

namespace {

using Ids = std::vector<std::int32_t>;

// ---- Highlight sets ---------------------------------------------------------------

TEST(HighlightSetTest, OutlinesOnceTwoSidedEveryTimeAndWindsTheBackSideBackwards) {
    auto mesh = view_test::EmptyMesh();
    auto& lib = *mesh->library;
    for (int i = 0; i < 4; ++i) lib.AddVertexElement(i, i * i, 0);
    lib.AddTriaSurfaceElement(0, 1, 2);
    lib.AddQuadSurfaceElement(0, 1, 2, 3);

    HighlightSet set;
    AddHighlightEntity(set, &lib, {0, 1, 1}, false);
    AddHighlightEntity(set, &lib, {0, 1, 2}, false);
    EXPECT_EQ(set.quads, (Ids{0, 1, 2, 3}));
    EXPECT_EQ(set.lines, (Ids{0, 1, 1, 2, 2, 3, 3, 0}));

    AddHighlightEntity(set, &lib, {0, 0, 2}, true);
    AddHighlightEntity(set, &lib, {0, 0, 2}, true);
    EXPECT_EQ(set.twoSidedTriangles, (Ids{0, 2, 1, 0, 2, 1}));
    AddHighlightEntity(set, &lib, {0, 1, 1}, true);
    EXPECT_EQ(set.twoSidedQuads, (Ids{0, 1, 2, 3}));

    // Unknown kinds, elements and counts add nothing.
    HighlightSet none;
    AddHighlightEntity(none, &lib, {0, 7, 1}, false);
    AddHighlightEntity(none, &lib, {3, 0, 1}, false);
    AddHighlightEntity(none, nullptr, {0, 0, 1}, false);
    const std::int32_t five[5] = {0, 1, 2, 3, 0};
    none.AddFaceOutline(five, 5);
    none.AddTwoSidedFace(five, 2, false);
    EXPECT_TRUE(none.Empty());
}

TEST(HighlightSetTest, VolumeFacesFollowTheLocalFaceTables) {
    auto mesh = view_test::EmptyMesh();
    auto& lib = *mesh->library;
    for (int i = 0; i < 8; ++i) lib.AddVertexElement(i & 1, (i >> 1) & 1, i >> 2);
    lib.AddBrickVolumeElement(0, 1, 2, 3, 4, 5, 6, 7);
    lib.AddWedgeVolumeElement(0, 1, 2, 4, 5, 6);
    lib.AddTetraVolumeElement(0, 1, 2, 4);

    struct Case {
        int element, face;
        Ids triangles, quads;
    };
    const Case cases[] = {
        {0, 1, {}, {0, 3, 2, 1}}, {0, 2, {}, {4, 5, 6, 7}}, {0, 6, {}, {3, 0, 4, 7}},
        {1, 1, {0, 2, 1}, {}},    {1, 2, {4, 5, 6}, {}},    {1, 3, {}, {0, 1, 5, 4}},
        {1, 5, {}, {2, 0, 4, 6}}, {1, 6, {}, {}},           {2, 4, {2, 0, 4}, {}},
        {2, 5, {}, {}},           {0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        HighlightSet set;
        AddHighlightEntity(set, &lib, {1, c.element, c.face}, true);
        EXPECT_EQ(set.twoSidedTriangles, c.triangles) << c.element << " face " << c.face;
        EXPECT_EQ(set.twoSidedQuads, c.quads) << c.element << " face " << c.face;
    }
}

TEST(HighlightSetTest, CompactingDropsPrimitivesOfLostVerticesAndKeepsTheRestInOrder) {
    HighlightSet set;
    set.points = {0, 5, 2, -1};
    set.lines = {0, 1, 4, 5, 2, 3, 1};  // a trailing half pair
    set.quads = {0, 1, 2, 3, 1, 2, 3, 4};
    set.twoSidedTriangles = {2, 1, 0};
    set.Compact(4);
    EXPECT_EQ(set.points, (Ids{0, 2}));
    EXPECT_EQ(set.lines, (Ids{0, 1, 2, 3}));
    EXPECT_EQ(set.quads, (Ids{0, 1, 2, 3}));
    EXPECT_EQ(set.twoSidedTriangles, (Ids{2, 1, 0}));
}

TEST(HighlightSetTest, EntitiesByKindIgnoreIdsBeyondTheCounts) {
    auto mesh = view_test::QuadPlate(2, 1, 2.0, 1.0);
    auto& lib = *mesh->library;
    lib.AddLineElement(0, 1);
    HighlightSet set;
    AddEntitiesToHighlight(set, &lib, 2, {0, 5, -1}, {}, false);
    AddEntitiesToHighlight(set, &lib, 3, {1, 1, 9}, {}, false);
    EXPECT_EQ(set.quads, (Ids{1, 2, 5, 4}));
    EXPECT_EQ(set.lines.size(), 2u + 8u);
    EXPECT_EQ(SelectionStyle(true).b, 0.95f);
    EXPECT_EQ(SelectionStyle(false).r, 0.95f);
}

TEST(HighlightSetTest, ElementsDrawnThickAreHighlightedOnTheirSlabsAndTheRestAsPolygons) {
    ThickGeometry thick;
    thick.surfaceDrawnThick = {1, 0, 1};
    thick.elements.shellElements.resize(2);
    thick.elements.shellElements[0].elementIndex = 0;
    thick.elements.shellElements[1].elementIndex = 2;
    thick.owner = {0, 0, 0, 0, 1, 1, 1, 1};
    thick.shellQuads = {0, 1, 2, 3, 4, 5, 6, 7};
    thick.shellLines = {0, 1, 4, 5};
    Ids plain;
    const ThickHighlight h = CollectThickPrimitives(thick, 3, {2, 1, 7}, 100, false, plain);
    EXPECT_EQ(plain, (Ids{1, 7}));
    EXPECT_EQ(h.quads, (Ids{104, 105, 106, 107}));
    EXPECT_EQ(h.lines, (Ids{104, 105}));
    // In result geometry, or for other kinds, every id stays a polygon.
    EXPECT_TRUE(CollectThickPrimitives(thick, 3, {0, 2}, 100, true, plain).Empty());
    EXPECT_EQ(plain, (Ids{0, 2}));
    EXPECT_TRUE(CollectThickPrimitives(thick, 1, {0}, 100, false, plain).Empty());

    // The second slab's line is one its joined neighbour draws too: with
    // both slabs highlighted it is drawn once, with the second alone it is
    // the second's own outline.
    thick.shellLines = {0, 1, 4, 5};
    thick.shellLineShared = {0, 1};
    EXPECT_EQ(CollectThickPrimitives(thick, 3, {0, 2}, 100, false, plain).lines, (Ids{100, 101}));
    EXPECT_EQ(CollectThickPrimitives(thick, 3, {2}, 100, false, plain).lines, (Ids{104, 105}));
}

// ---- Face propagation ---------------------------------------------------------------

struct Propagation {
    std::unique_ptr<MeshData> mesh;
    PickCandidates candidates;
    PropagatedRegion region;

    explicit Propagation(std::unique_ptr<MeshData> m) : mesh(std::move(m)) {
        PreparePickCandidates(candidates, mesh.get(), PickTarget::Faces, PickMethod::FacePropagation, true, true, {});
    }
    // Grows from the first candidate for which pick holds.
    template <class Pick>
    void Grow(Pick pick, std::array<double, 3> view, double angle) {
        const auto& faces = candidates.faceCandidates;
        const auto seed = std::find_if(faces.begin(), faces.end(), pick) - faces.begin();
        ASSERT_LT(static_cast<std::size_t>(seed), faces.size());
        PropagateFaces(region, candidates, mesh->library->GetVertexElementsDefinition(),
                       mesh->library->GetNumberOfVertexElements(), view, angle, static_cast<std::int32_t>(seed));
    }
    double Centre(std::int32_t c, int axis) const {
        const auto& f = candidates.faceCandidates[c];
        const double* p = mesh->library->GetVertexElementsDefinition();
        double sum = 0;
        for (int k = 0; k < f.nodeCount; ++k) sum += p[3 * f.nodes[k] + axis];
        return sum / f.nodeCount;
    }
};

TEST(FacePropagationTest, ACubeGrowsOverOneSideBelowItsRightAnglesAndOverAllPastThem) {
    Propagation p(view_test::BrickBlock(2));
    ASSERT_EQ(p.candidates.faceCandidates.size(), 24u);
    auto onBottom = [](const FaceCandidate& f) { return f.normal[2] < -0.5; };
    p.Grow(onBottom, {0, 0, 1}, 60.0);  // seen from below
    ASSERT_EQ(p.region.faces.size(), 4u);
    for (std::int32_t c : p.region.faces) EXPECT_NEAR(p.Centre(c, 2), 0.0, 1e-12);
    // Seen from outside: no face is flipped.
    EXPECT_EQ(std::count(p.region.flipped.begin(), p.region.flipped.end(), 1), 0);

    p.Grow(onBottom, {0, 0, 1}, 89.0);
    EXPECT_EQ(p.region.faces.size(), 4u);
    p.Grow(onBottom, {0, 0, 1}, 100.0);
    EXPECT_EQ(p.region.faces.size(), 24u);

    // Seen from inside the seed is flipped, and so is the whole region.
    p.Grow(onBottom, {0, 0, -1}, 60.0);
    ASSERT_EQ(p.region.faces.size(), 4u);
    EXPECT_EQ(std::count(p.region.flipped.begin(), p.region.flipped.end(), 1), 4);
    // Hovering a face of the region from the other side flips them all back.
    AlignPropagationToView(p.region, p.candidates, p.region.faces[2], {0, 0, 1});
    EXPECT_EQ(std::count(p.region.flipped.begin(), p.region.flipped.end(), 1), 0);
}

// Two plates crossing along the y axis: A (x < 0) and B (x > 0) in z = 0, C
// (z > 0) and D (z < 0) in x = 0; all four share the edge x = z = 0.
std::unique_ptr<MeshData> CrossingPlates() {
    auto mesh = view_test::EmptyMesh();
    auto& lib = *mesh->library;
    const double xyz[][3] = {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, 1, 0}, {1, 0, 0}, {1, 1, 0},
                             {0, 0, 1}, {0, 1, 1}, {0, 0, -1}, {0, 1, -1}};
    for (const auto& p : xyz) lib.AddVertexElement(p[0], p[1], p[2]);
    lib.AddQuadSurfaceElement(2, 0, 1, 3);  // A, normal +z
    lib.AddQuadSurfaceElement(0, 4, 5, 1);  // B, normal +z
    lib.AddQuadSurfaceElement(0, 1, 7, 6);  // C, normal +x
    lib.AddQuadSurfaceElement(8, 9, 1, 0);  // D, normal +x
    return mesh;
}

TEST(FacePropagationTest, AtAnEdgeOfFourFacesTheRegionTurnsOntoTheFirstFaceMetNeverStraightAcross) {
    Propagation p(CrossingPlates());
    ASSERT_EQ(p.candidates.faceCandidates.size(), 4u);
    auto isA = [](const FaceCandidate& f) { return f.element == 0; };
    // From above, A's side is +z: turning about the edge towards +z meets C.
    p.Grow(isA, {0, 0, -1}, 100.0);
    ASSERT_EQ(p.region.faces, (Ids{0, 2}));
    // C continues A's upper side, which faces -x: C is picked from its back.
    EXPECT_EQ(p.region.flipped, (std::vector<std::uint8_t>{0, 1}));
    // From below the region turns onto D instead.
    p.Grow(isA, {0, 0, 1}, 100.0);
    EXPECT_EQ(p.region.faces, (Ids{0, 3}));
    // The right angle stops a propagation of 60 degrees; B (straight across)
    // is never reached.
    p.Grow(isA, {0, 0, -1}, 60.0);
    EXPECT_EQ(p.region.faces, (Ids{0}));
    p.Grow(isA, {0, 0, -1}, 180.0);
    EXPECT_EQ(p.region.faces, (Ids{0, 2}));
}

TEST(FacePropagationTest, TheResultOfARegionListsEachEntityOnce) {
    Propagation p(view_test::QuadPlate(2, 2, 1.0, 1.0));
    p.Grow([](const FaceCandidate&) { return true; }, {0, 0, -1}, 30.0);
    ASSERT_EQ(p.region.faces.size(), 4u);
    const Lattisor::ILattisor* lib = p.mesh->library.get();
    const auto vertices =
        BuildPickResult(PickTarget::Vertices, PickMethod::FacePropagation, 0, p.candidates, p.region, lib, {0, 0, -1});
    EXPECT_EQ(vertices.ids.size(), 9u);
    const auto faces =
        BuildPickResult(PickTarget::Faces, PickMethod::FacePropagation, 0, p.candidates, p.region, lib, {0, 0, -1});
    ASSERT_EQ(faces.faces.size(), 4u);
    EXPECT_EQ(faces.faces[0], (PickedEntity{0, 0, 1}));
    // A click on one face from behind picks its back side.
    const auto back =
        BuildPickResult(PickTarget::Faces, PickMethod::ByPicking, 3, p.candidates, p.region, lib, {0, 0, 1});
    EXPECT_EQ(back.faces, (std::vector<PickedEntity>{{0, 3, 2}}));
}

// ---- The id under the cursor -----------------------------------------------------------

TEST(PickReadTest, TheNonZeroPixelNearestTheCursorWinsTheLowerRowThenTheLeftOneOnTies) {
    const PickReadWindow w = PickWindowAround(10, 10, 100, 100);
    EXPECT_EQ(w.x0, 7);
    EXPECT_EQ(w.x1, 13);
    EXPECT_EQ(w.y0, 86);
    EXPECT_EQ(w.y1, 92);  // centred on row 100 - 1 - 10 = 89
    std::vector<std::uint8_t> rgba(7 * 7 * 4, 0);
    auto put = [&](int col, int row, std::uint32_t value) {
        for (int b = 0; b < 4; ++b) rgba[4 * (row * 7 + col) + b] = static_cast<std::uint8_t>(value >> (8 * b));
    };
    EXPECT_EQ(ChooseNearestPickId(rgba.data(), w, 10, 10, 100), -1);
    put(0, 0, 5);             // far corner
    put(3, 1, 0x01020304);    // two rows below the centre (row 3)
    EXPECT_EQ(ChooseNearestPickId(rgba.data(), w, 10, 10, 100), 0x01020303);
    put(3, 5, 77);            // two rows above: a tie, the lower row stays
    EXPECT_EQ(ChooseNearestPickId(rgba.data(), w, 10, 10, 100), 0x01020303);
    put(2, 3, 9);             // one column left of the centre
    put(4, 3, 11);            // one column right: a tie, the left one wins
    EXPECT_EQ(ChooseNearestPickId(rgba.data(), w, 10, 10, 100), 8);
    // At the image's edge the window is cut.
    const PickReadWindow edge = PickWindowAround(0, 99, 100, 100);
    EXPECT_EQ(edge.x0, 0);
    EXPECT_EQ(edge.y0, 0);
    EXPECT_EQ(edge.y1, 3);
    EXPECT_TRUE(PickWindowAround(5, 5, 0, 10).Empty());
}

// ---- Box and circle selection -------------------------------------------------------------

// The unit square onto a 100 x 100 image: model (x, y) at (100 x, 100 - 100 y).
PickView SquareView() {
    PickView v;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float ortho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    std::copy(identity, identity + 16, v.modelView);
    std::copy(ortho, ortho + 16, v.projection);
    for (int i = 0; i < 3; ++i) {
        v.clipMin[i] = -1e30f;
        v.clipMax[i] = 1e30f;
    }
    v.width = v.height = 100;
    return v;
}

TEST(RegionSelectionTest, ABoxSelectsExactlyTheElementsWhoseVerticesAllLieInside) {
    auto mesh = view_test::QuadPlate(4, 4, 1.0, 1.0);
    const Lattisor::ILattisor* lib = mesh->library.get();
    const PickView view = SquareView();
    std::vector<float> positions;
    for (int v = 0; v < lib->GetNumberOfVertexElements(); ++v)
        for (int i = 0; i < 3; ++i) positions.push_back(static_cast<float>(lib->GetVertexElementsDefinition()[3 * v + i]));
    ProjectedVertices projected;
    ProjectVertices(projected, view, positions, {});
    EXPECT_NEAR(projected.xy[2 * 6], 25.0f, 1e-4);  // vertex (1, 1)
    EXPECT_NEAR(projected.xy[2 * 6 + 1], 75.0f, 1e-4);

    PickCandidates candidates;
    PreparePickCandidates(candidates, mesh.get(), PickTarget::Surfaces, PickMethod::BoxSelect, true, false, {});
    std::vector<std::uint8_t> visible(candidates.faceCandidates.size(), 1);
    const auto d = ViewDirection(view);
    EXPECT_EQ(d, (std::array<double, 3>{0, 0, -1}));

    // Columns 1 and 2 of vertices, rows 1 to 3: the quadrilaterals (1, 1) and (1, 2).
    const PickRegion box{false, 20, 20, 55, 80};
    EXPECT_EQ(SelectInRegion(box, PickTarget::Surfaces, lib, projected, candidates, visible, d).ids, (Ids{5, 9}));
    EXPECT_EQ(SelectInRegion(box, PickTarget::Vertices, lib, projected, candidates, visible, d).ids,
              (Ids{6, 7, 11, 12, 16, 17}));
    const auto faces = SelectInRegion(box, PickTarget::Faces, lib, projected, candidates, visible, d);
    EXPECT_EQ(faces.faces, (std::vector<PickedEntity>{{0, 5, 1}, {0, 9, 1}}));
    visible[5] = 0;  // hidden faces are not selected, elements are
    EXPECT_EQ(SelectInRegion(box, PickTarget::Faces, lib, projected, candidates, visible, d).faces.size(), 1u);

    // A 2 x 2 box selects nothing; a circle of radius exactly 3 does.
    EXPECT_TRUE(SelectInRegion({false, 24, 24, 26, 26}, PickTarget::Vertices, lib, projected, candidates, visible, d)
                    .ids.empty());
    EXPECT_EQ(SelectInRegion({true, 25, 25, 28, 25}, PickTarget::Vertices, lib, projected, candidates, visible, d).ids,
              (Ids{16}));
    EXPECT_TRUE(SelectInRegion({true, 25, 25, 27, 25}, PickTarget::Vertices, lib, projected, candidates, visible, d)
                    .ids.empty());
    // Vertices outside the clip box are not on the screen.
    PickView clipped = view;
    clipped.clipMax[0] = 0.3f;
    ProjectVertices(projected, clipped, positions, {});
    EXPECT_EQ(SelectInRegion(box, PickTarget::Vertices, lib, projected, candidates, visible, d).ids, (Ids{6, 11, 16}));
}

TEST(RegionSelectionTest, SetChoiceCandidatesKeepOnlyTheOfferedSets) {
    auto mesh = view_test::QuadPlate(2, 1, 2.0, 1.0);
    auto& lib = *mesh->library;
    const int a[] = {0}, b[] = {0, 1};
    auto named = [](const char* name, int index) {
        NamedSet set;
        set.name = name;
        set.setIndex = index;
        return set;
    };
    mesh->surfaceSets.Add(named("left", lib.CreateSurfaceElementSet(a, 1)));
    mesh->surfaceSets.Add(named("both", lib.CreateSurfaceElementSet(b, 2)));
    PickCandidates c;
    PreparePickCandidates(c, mesh.get(), PickTarget::SurfaceSet, PickMethod::ByPicking, true, true, {});
    EXPECT_EQ(c.entitySets[0], (Ids{0, 1}));
    EXPECT_EQ(c.entitySets[1], (Ids{1}));
    EXPECT_EQ(c.faceCandidates.size(), 2u);
    PreparePickCandidates(c, mesh.get(), PickTarget::SurfaceSet, PickMethod::ByPicking, true, true,
                          MakePickSetFilter({}, 1));
    EXPECT_EQ(c.entitySets[0], (Ids{0}));
    EXPECT_EQ(c.faceCandidates.size(), 1u);  // the right element is in no offered set
}

// ---- Set choices and members -----------------------------------------------------------

TEST(SetChoiceTest, EntriesStartWithPromptAndEmptyEntryAndMarkABoundLaterSet) {
    NamedSetMap sets;
    for (const char* name : {"root", "tip", "spar", "late"}) {
        NamedSet set;
        set.name = name;
        sets.Add(std::move(set));
    }
    auto noSpar = [](const NamedSet& set) { return set.name != "spar"; };
    const SetChoiceEntries e = MakeSetChoiceEntries(sets, noSpar, "All vertices", "Choose a set...", 3, 3);
    EXPECT_EQ(e.ids, (Ids{-2, -1, 0, 1, 3}));
    EXPECT_EQ(e.labels.back(), "late (made by this or a later operation)");
    EXPECT_EQ(e.IndexOf(1), 3);
    EXPECT_EQ(MakeSetChoiceEntries(sets, {}, "", "", 3, 0).ids, (Ids{0, 1, 2}));
    // The bound set stays listed when the filter refuses it (a set that no
    // longer holds what the operation asks for): the choice shows it.
    EXPECT_EQ(MakeSetChoiceEntries(sets, noSpar, "", "", 3, 2).ids, (Ids{0, 1, 2}));
    const PickSetFilter filter = MakePickSetFilter(noSpar, 3);
    EXPECT_TRUE(filter(0, sets.sets[0]));
    EXPECT_FALSE(filter(2, sets.sets[2]));
    EXPECT_FALSE(filter(3, sets.sets[3]));
    EXPECT_FALSE(MakePickSetFilter({}, INT_MAX));
}

TEST(SetChoiceTest, PickedMembersJoinOnceAndLeave) {
    Ids members{4, 2};
    EXPECT_EQ(ApplyPickToMembers(members, {2, 7, 7, 1}, false), 2);
    EXPECT_EQ(members, (Ids{4, 2, 7, 1}));
    EXPECT_EQ(ApplyPickToMembers(members, {4, 9}, true), 1);
    EXPECT_EQ(members, (Ids{2, 7, 1}));
    std::vector<PickedEntity> faces{{0, 1, 1}};
    EXPECT_EQ(ApplyPickToFaces(faces, {{0, 1, 2}, {0, 1, 1}, {1, 1, 1}, {0, 1, 2}}, false), 2);
    EXPECT_EQ(faces.size(), 3u);
    EXPECT_EQ(ApplyPickToFaces(faces, {{0, 1, 1}}, true), 1);
    EXPECT_EQ(faces, (std::vector<PickedEntity>{{0, 1, 2}, {1, 1, 1}}));
}

// ---- Edit handles -------------------------------------------------------------------------

HandleProjection SquareProjection() {
    const PickView v = SquareView();
    Matrix4 mv, pr;
    std::copy(v.modelView, v.modelView + 16, mv.begin());
    std::copy(v.projection, v.projection + 16, pr.begin());
    return HandleProjection::From(mv, pr, 100, 100);
}

struct Calls {
    std::vector<std::array<double, 4>> seen;  // index, first value, second, final
    EditHandleDragCallback Callback() {
        return [this](int index, const double* v, bool final) { seen.push_back({double(index), v[0], v[1], final ? 1.0 : 0.0}); };
    }
};

TEST(EditHandleTest, ALengthSnapsToTheLargestPowerOfTenNotAboveOneUnitsChange) {
    EXPECT_DOUBLE_EQ(SnapStep(1.0 / 0.037, 0.0), 0.01);
    EXPECT_DOUBLE_EQ(SnapStep(0.0, 1.0 / 2.5), 1.0);
    EXPECT_DOUBLE_EQ(SnapStep(1.0, 0.0), 1.0);

    const HandleProjection view = SquareProjection();
    EXPECT_NEAR(view.PixelLength70({0.5, 0.5, 0}), 0.7, 1e-9);
    EditHandleView length;
    length.kind = EditHandleView::Length;
    length.anchor = {0.5, 0.5, 0};
    length.values[9] = 0.27027027027027;  // 100 x 0.27 = 27 units per unit of value: 0.037 per unit
    length.label = "Length";
    EditHandleController handles;
    Calls calls;
    handles.SetHandles({length}, calls.Callback());
    EXPECT_EQ(handles.HitTest(view, 55, 51).handle, 0);
    const auto press = handles.MouseDown(&view, 50, 50, false);
    EXPECT_TRUE(press.consumed && press.capture);
    EXPECT_EQ(handles.GrabbedHandle(), 0);

    auto move = handles.MouseMove(&view, 57, 50, true, false);  // 7 units: 0.259
    EXPECT_TRUE(move.postNotify);
    EXPECT_NEAR(handles.Handles()[0].values[0], 0.26, 1e-12);
    move = handles.MouseMove(&view, 60, 50, true, false);  // 0.37; one notification is already queued
    EXPECT_FALSE(move.postNotify);
    EXPECT_NEAR(handles.Handles()[0].values[0], 0.37, 1e-12);
    handles.TakeNotification();
    handles.TakeNotification();  // nothing more is due
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_NEAR(calls.seen[0][1], 0.37, 1e-12);
    EXPECT_EQ(calls.seen[0][3], 0.0);
    const auto up = handles.MouseUp();
    EXPECT_TRUE(up.releaseCapture);
    ASSERT_EQ(calls.seen.size(), 2u);
    EXPECT_EQ(calls.seen[1][3], 1.0);
    EXPECT_FALSE(handles.MouseUp().consumed);
}

TEST(EditHandleTest, ValueLabelsNameTheValueTheUnitAndTheAxis) {
    EditHandleView h;
    h.label = "Tip ";
    h.values[1] = 0.1;
    EXPECT_EQ(EditHandleValueLabel(h, 1), "Tip Y = 0.1");
    h.kind = EditHandleView::Length;
    h.label = "Length";
    h.values[0] = 1.0 / 3.0;
    EXPECT_EQ(EditHandleValueLabel(h, 0), "Length = 0.333333");
    h.kind = EditHandleView::Angle;
    h.label = "Sweep";
    h.values[0] = 361;
    EXPECT_EQ(EditHandleValueLabel(h, 0), "Sweep = 361 deg");
    h.label = std::string(300, 'x');
    EXPECT_EQ(EditHandleValueLabel(h, 0).size(), 127u);
}

TEST(EditHandleTest, AnAngleAccumulatesAcrossTheHalfTurnInWholeDegrees) {
    const HandleProjection view = SquareProjection();
    EditHandleView angle;
    angle.kind = EditHandleView::Angle;
    angle.anchor = {0.5, 0.5, 0};
    angle.values = {170, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0.3};
    EditHandleController handles;
    handles.SetHandles({angle}, {});
    auto at = [](double degrees) {
        const double t = degrees * M_PI / 180.0;
        return std::array<double, 2>{50 + 30 * std::cos(t), 50 - 30 * std::sin(t)};
    };
    const auto p = at(170);
    ASSERT_TRUE(handles.MouseDown(&view, p[0], p[1], false).capture);
    for (double d : {179.6, 189.2, 200.0, 340.0, 359.0, 361.0}) {
        const auto q = at(d);
        handles.MouseMove(&view, q[0], q[1], true, false);
        EXPECT_DOUBLE_EQ(handles.Handles()[0].values[0], std::round(d)) << d;
    }
}

TEST(EditHandleTest, LockedAxesAreNeitherHitNorDraggedAndAnotherStructureDropsTheGrab) {
    const HandleProjection view = SquareProjection();
    EditHandleView point;
    point.anchor = {0.5, 0.5, 0};
    point.values[0] = point.values[1] = 0;
    point.locked = {true, false, false};
    EditHandleController handles;
    Calls calls;
    handles.SetHandles({point}, calls.Callback());
    EXPECT_EQ(handles.ActiveHandle(), 0);  // the only point handle
    // Arrows 70 units long: x to the right (locked), y upwards.
    EXPECT_EQ(handles.HitTest(view, 80, 50).handle, -1);
    const auto hitY = handles.HitTest(view, 50, 20);
    EXPECT_EQ(hitY.handle, 0);
    EXPECT_EQ(hitY.axis, 1);
    handles.MouseDown(&view, 80, 50, false);
    EXPECT_EQ(handles.GrabbedHandle(), -1);
    handles.MouseMove(&view, 95, 50, true, false);
    EXPECT_EQ(handles.Handles()[0].values[0], 0.0);

    ASSERT_TRUE(handles.MouseDown(&view, 50, 20, false).capture);
    handles.MouseMove(&view, 50, 10, true, false);  // 10 units up: +0.1
    EXPECT_NEAR(handles.Handles()[0].values[1], 0.1, 1e-12);
    // The owner sends the same structure back: the dragged value wins.
    EditHandleView echoed = point;
    echoed.values[1] = 0.05;
    EXPECT_FALSE(handles.SetHandles({echoed}, calls.Callback()).releaseCapture);
    EXPECT_NEAR(handles.Handles()[0].values[1], 0.1, 1e-12);
    EXPECT_EQ(handles.GrabbedHandle(), 0);
    // Another structure ends the grab without a final callback.
    EditHandleView length = point;
    length.kind = EditHandleView::Length;
    EXPECT_TRUE(handles.SetHandles({echoed, length}, calls.Callback()).releaseCapture);
    EXPECT_EQ(handles.GrabbedHandle(), -1);
    EXPECT_TRUE(calls.seen.empty());
    // A pick mode makes the handles ignore the mouse.
    EXPECT_FALSE(handles.MouseDown(&view, 50, 20, true).consumed);
}

// ---- Model overlays ---------------------------------------------------------------------

TEST(ModelOverlayTest, ForcesAreSizedByMagnitudeOnTheScreenAndMomentsApart) {
    const HandleProjection view = SquareProjection();  // one overlay unit is 0.01
    auto segmentLength = [](const std::vector<std::array<double, 3>>& s, std::size_t i) {
        const auto& a = s[2 * i];
        const auto& b = s[2 * i + 1];
        return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    };
    OverlayArrow half{{0.5, 0.5, 0}, {1, 0, 0}}, full{{0.5, 0.5, 0}, {0, 2, 0}}, none{{0.5, 0.5, 0}, {0, 0, 0}};
    OverlayArrow pressure = half;
    pressure.positive = true;
    const auto a = BuildOverlayArrows({half, full, none, pressure}, view);
    EXPECT_EQ(a.drawn, 3);
    ASSERT_EQ(a.forces.size(), 3u * 10u);                 // a shaft and four head lines each
    EXPECT_NEAR(segmentLength(a.forces, 0), 0.50, 1e-9);  // 0.625 x 80 units
    EXPECT_NEAR(segmentLength(a.forces, 5), 0.80, 1e-9);
    EXPECT_NEAR(a.forces[0][0], 0.5, 1e-12);              // starts at its point
    EXPECT_NEAR(a.forces[21][0], 0.5, 1e-12);             // a positive pressure ends there
    EXPECT_NEAR(a.forces[20][0], 0.0, 1e-9);

    // Only moments: scaled by the largest moment, not by the forces.
    OverlayArrow moment{{0.5, 0.5, 0}, {0, 0, 3}, true};
    const auto m = BuildOverlayArrows({moment, half}, view);
    ASSERT_EQ(m.moments.size(), 2u * (24 + 4 + 1));
    EXPECT_NEAR(segmentLength(m.moments, 28), 0.30, 1e-9);  // the axis: the full radius of 30 units
    EXPECT_NEAR(segmentLength(m.forces, 0), 0.80, 1e-9);    // the only force is the largest

    std::vector<OverlayArrow> many(6001, half);
    EXPECT_EQ(BuildOverlayArrows(many, view).drawn, 2001);  // every third
    std::vector<OverlayArrow> fewer(3000, half);
    EXPECT_EQ(BuildOverlayArrows(fewer, view).drawn, 3000);
}

}  // namespace
