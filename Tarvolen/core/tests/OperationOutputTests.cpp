// Element IDs of new and rebuilt elements, the derived sets of new sets, and
// the element tables and set editors that build meshes by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "ItemTestSupport.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"

using namespace items_test;

namespace {

// The faces of a library face set as (element, face number) pairs.
std::vector<ElementFace> FacesOf(const MeshData& mesh, std::int32_t setId) {
    const NamedSet* set = FindById(mesh.faceSets, setId);
    // A non-void function can't use ASSERT, which returns without a value, so this check only
    // records the failure and the test below it returns an empty list before the pointer is used.
    EXPECT_NE(set, nullptr);
    std::vector<ElementFace> faces;
    if (!set) return faces;
    // The face queries take the library index held in the named set, not the mesh's own set ID
    // that the caller passed.
    const int n = mesh.library->GetNumberOfFacesInSet(set->setIndex);
    for (int i = 0; i < n; ++i)
        faces.emplace_back(mesh.library->GetFaceSetFaceElement(set->setIndex, i),
                           mesh.library->GetFaceSetFaceNumber(set->setIndex, i));
    return faces;
}

// Names of the created sets in the order they were registered, so a comparison also checks that
// order. The kind picks the set map to search, since an ID is looked up within one kind. Each
// listed set must still be registered, because the result of the lookup is dereferenced directly.
std::vector<std::string> NamesOf(const MeshData& mesh, const std::vector<OutputSet>& created) {
    std::vector<std::string> names;
    for (const OutputSet& out : created) names.push_back(FindById(*mesh.SetMap(out.kind), out.setId)->name);
    return names;
}

// Turns a mesh set ID into the index that the library's own calls need. The ID must exist in the
// map of that kind.
int LibrarySetIndex(const MeshData& mesh, int kind, std::int32_t id) { return FindById(*mesh.SetMap(kind), id)->setIndex; }

}  // namespace

// ---- Element IDs ----------------------------------------------------------------

TEST(AssignNewElementIds, NewElementsGoOnAfterTheLargestIdOfTheirKind) {
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    mesh.vertexIds = {5, 120, 7};  // free IDs below 120 are not used
    // The IDs were written straight into the vector, so the map from ID to index has to be rebuilt
    // to agree with it.
    mesh.RebuildIdIndex();
    // The counts have to be taken before anything is added: they are what tells
    // AssignNewElementIds which elements at the end of each kind are new.
    const ElementCounts before = mesh.CountElements();
    for (int i = 0; i < 3; ++i) mesh.library->AddVertexElement(3.0 + i, 0, 0);
    mesh.library->AddLineElement(0, 1);
    mesh.AssignNewElementIds(before);
    EXPECT_EQ(mesh.vertexIds, (std::vector<std::int32_t>{5, 120, 7, 121, 122, 123}));
    EXPECT_EQ(mesh.lineIds, std::vector<std::int32_t>{1}) << "an empty kind starts at 1";
    // The map gives zero-based library indices: three old vertices and three new ones put the last
    // ID, 123, at index 5.
    EXPECT_EQ(mesh.vertexIndexById.at(123), 5);
    EXPECT_EQ(mesh.vertexIndexById.size(), 6u);
}

TEST(AssignNewElementIds, IdsStayUniqueAtTheTopOfTheRange) {
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}});
    // Only one ID is left above the largest, so three new vertices can't all be numbered upwards.
    mesh.vertexIds = {INT_MAX - 1, 1};
    mesh.RebuildIdIndex();
    const ElementCounts before = mesh.CountElements();
    for (int i = 0; i < 3; ++i) mesh.library->AddVertexElement(3.0 + i, 0, 0);
    mesh.AssignNewElementIds(before);
    // The first new vertex takes INT_MAX. Counting on would overflow, so the other two get the
    // lowest free IDs; 1 is in use, which leaves 2 and 3.
    EXPECT_EQ(mesh.vertexIds, (std::vector<std::int32_t>{INT_MAX - 1, 1, INT_MAX, 2, 3}));
}

TEST(ReassignElementIds, RebuiltElementsKeepTheIdsOfTheirNodeLists) {
    ProjectData p;
    p.Mesh() = fixtures::EmptyMesh();
    MeshData& mesh = p.Mesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}});
    fixtures::AddQuad(mesh, 0, 1, 2, 3);
    fixtures::AddQuad(mesh, 0, 1, 2, 3);  // the same node list twice
    fixtures::AddTria(mesh, 1, 4, 5);
    fixtures::AddLine(mesh, 3, 5);
    // In the order the surfaces were added, the twins get 7 and 9 and the triangle gets 4, so an
    // ID can't be mistaken for a position.
    mesh.surfaceIds = {7, 9, 4};
    mesh.lineIds = {11};
    // The snapshot keeps the node lists with their IDs. It must be taken before the deletions,
    // since the old node lists can't be read from the library afterwards.
    const MeshElementSnapshot snapshot(mesh);

    // The library rebuilds the elements in another order, drops one of the
    // twin quadrilaterals, reverses the line, adds a quadrilateral, a line and
    // a vertex.
    ASSERT_EQ(mesh.library->DeleteSurfaceElements(-1), 0);
    // The argument -1 removes all elements of the kind; the lines counted at the end are just the
    // two added below.
    ASSERT_EQ(mesh.library->DeleteLineElements(-1), 0);
    mesh.library->AddTriaSurfaceElement(1, 4, 5);
    mesh.library->AddQuadSurfaceElement(0, 1, 2, 3);
    mesh.library->AddQuadSurfaceElement(4, 6, 7, 5);
    mesh.library->AddQuadSurfaceElement(1, 2, 3, 0);  // same nodes from another first node: new
    mesh.library->AddLineElement(5, 3);                // reversed: new
    mesh.library->AddLineElement(3, 5);
    mesh.library->AddVertexElement(9, 9, 9);
    ReassignElementIds(p, snapshot);

    // The triangle finds its 4 again although it now comes first. The one remaining twin takes 7,
    // the first of the pair's IDs. The dropped twin's 9 is not handed out again, but still counts
    // as the largest, so the two unmatched quadrilaterals get 10 and 11.
    EXPECT_EQ(mesh.surfaceIds, (std::vector<std::int32_t>{4, 7, 10, 11})) << "new IDs after the largest old (9)";
    // Node order matters for lines too: 5-3 matches nothing and gets 12, one above the old 11,
    // while 3-5 gets its 11 back despite coming second.
    EXPECT_EQ(mesh.lineIds, (std::vector<std::int32_t>{12, 11}));
    EXPECT_EQ(mesh.vertexIds.back(), 1009) << "the new vertex after the largest vertex ID 1008";
    EXPECT_EQ(mesh.vertexIndexById.at(1009), 8);
}

TEST(ReassignKindIds, TwinsTakeTheOldIdsInOldOrderEachOnce) {
    // One node list that two old elements shared, with their IDs in old order. Each match takes
    // one ID off the list.
    ElementNodeMap map = {{{1, 2, 3}, {7, 9}}};
    std::vector<std::int32_t> ids = {7, 9, 3};
    const std::vector<std::vector<std::int32_t>> nodes = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    ReassignKindIds(ids, map, 3, [&](std::int32_t i) { return nodes[i]; });
    // The third element has the same nodes, but both IDs are spent by then, so it counts as new
    // and gets 9 + 1 = 10. The 3 that stood at its position is not kept.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 9, 10}));
    // An entry is removed once its last ID is taken, so what stays in the map is what found no
    // match.
    EXPECT_TRUE(map.empty());
}

// ---- Derived sets ---------------------------------------------------------------

TEST(VolumeBoundaryFaceSets, TwoByOneByOneBrickBlockWithStartAndEndSurfaces) {
    // Two unit bricks along x (DocumentFixtures.h), vertex (i, j, k) at index
    // 6k + 3j + i. Brick b has the nodes of cell x in [b, b+1]; by the brick
    // face table, local face 6 (nodes 3 0 4 7) lies on x = b and local face 4
    // (1 2 6 5) on x = b + 1, faces 1 and 2 at z = 0 and z = 1, faces 3 and 5
    // at y = 0 and y = 1. The shared face x = 1 is no boundary face.
    MeshData mesh = fixtures::TwoBricks();
    // This and the two surface sets below are made directly in the library. They have no mesh ID,
    // and AddVolumeBoundaryFaceSets is given their library indices.
    const int volumeSet = mesh.library->CreateVolumeElementSet(std::vector<int>{0, 1}.data(), 2);
    // Vertices 0, 3, 9 and 6 are the corners of brick 0's local face 6. The shared nodes are what
    // links a surface element to a brick face.
    fixtures::AddQuad(mesh, 0, 3, 9, 6);   // the face x = 0
    fixtures::AddQuad(mesh, 2, 5, 11, 8);  // the face x = 2
    const int start = mesh.library->CreateSurfaceElementSet(std::vector<int>{0}.data(), 1);
    const int end = mesh.library->CreateSurfaceElementSet(std::vector<int>{1}.data(), 1);

    std::vector<OutputSet> created;
    mesh.AddVolumeBoundaryFaceSets(volumeSet, start, end, "block", created);
    ASSERT_EQ(created.size(), 4u);
    for (const OutputSet& out : created) EXPECT_EQ(out.kind, SetKind::Face);
    EXPECT_EQ(NamesOf(mesh, created),
              (std::vector<std::string>{"block.start", "block.end", "block.sides", "block.boundary"}));
    EXPECT_EQ(FacesOf(mesh, created[0].setId), (std::vector<ElementFace>{{0, 6}}));
    EXPECT_EQ(FacesOf(mesh, created[1].setId), (std::vector<ElementFace>{{1, 4}}));
    // Two bricks have 12 faces. The shared plane x = 1 takes away one from each, leaving 10 on the
    // boundary; without the start and the end face, 8 are sides.
    const std::vector<ElementFace> sides = {{0, 1}, {0, 2}, {0, 3}, {0, 5}, {1, 1}, {1, 2}, {1, 3}, {1, 5}};
    EXPECT_EQ(FacesOf(mesh, created[2].setId), sides);
    EXPECT_EQ(FacesOf(mesh, created[3].setId),
              (std::vector<ElementFace>{{0, 1}, {0, 2}, {0, 3}, {0, 5}, {0, 6}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}));

    // One surface only: the boundary alone.
    created.clear();
    // The index -1 means that no surface set was chosen. Start, end and sides need both surfaces,
    // so the start set given here produces no set of its own.
    mesh.AddVolumeBoundaryFaceSets(volumeSet, start, -1, "half", created);
    EXPECT_EQ(NamesOf(mesh, created), std::vector<std::string>{"half.boundary"});

    // A face on both surfaces counts as a start face; an empty list still
    // gives its set.
    created.clear();
    mesh.AddVolumeBoundaryFaceSets(volumeSet, start, start, "same", created);
    EXPECT_EQ(FacesOf(mesh, created[0].setId), (std::vector<ElementFace>{{0, 6}}));
    EXPECT_TRUE(FacesOf(mesh, created[1].setId).empty());
    // With no separate end surface, face 4 of brick 1 falls to the sides: 10 boundary faces less
    // the one start face.
    EXPECT_EQ(FacesOf(mesh, created[2].setId).size(), 9u);
}

TEST(DerivedSets, EndVerticesFrontAndBackFacesAndTheirRenames) {
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}});
    // The chain runs against the vertex numbers, 2 to 1 to 0, so its start and end can't be
    // confused with the lowest and highest index.
    fixtures::AddLine(mesh, 2, 1);
    fixtures::AddLine(mesh, 1, 0);
    fixtures::AddQuad(mesh, 0, 1, 2, 3);
    fixtures::AddTria(mesh, 0, 2, 3);
    const int lineSet = mesh.library->CreateLineElementSet(std::vector<int>{0, 1}.data(), 2);
    // The members are given as 1, 0, while the faces checked below come back in element order, 0
    // before 1.
    const int surfaceSet = mesh.library->CreateSurfaceElementSet(std::vector<int>{1, 0}.data(), 2);
    const int emptyLines = mesh.library->CreateLineElementSet(nullptr, 0);
    const int emptySurfaces = mesh.library->CreateSurfaceElementSet(nullptr, 0);

    std::vector<OutputSet> created;
    mesh.AddLineEndVertexSets(emptyLines, "none", created);
    EXPECT_TRUE(created.empty()) << "a line set without elements has no ends";
    mesh.AddLineEndVertexSets(lineSet, "curve", created);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(NamesOf(mesh, created), (std::vector<std::string>{"curve.start", "curve.end"}));
    const int startIndex = LibrarySetIndex(mesh, SetKind::Vertex, created[0].setId);
    const int endIndex = LibrarySetIndex(mesh, SetKind::Vertex, created[1].setId);
    EXPECT_EQ(mesh.library->GetVertexElementSetElements(startIndex)[0], 2) << "first node of the first element";
    EXPECT_EQ(mesh.library->GetVertexElementSetElements(endIndex)[0], 0) << "second node of the last element";

    // The results are appended to the same vector: after the two end vertex sets, places 2 and 3
    // are the front and back of \"skin\", and 4 and 5 those of \"empty\".
    mesh.AddFrontBackFaceSets(surfaceSet, "skin", created);
    mesh.AddFrontBackFaceSets(emptySurfaces, "empty", created);
    ASSERT_EQ(created.size(), 6u);
    // Face number 1 of a surface element is its front and 2 its back, so each set holds every
    // element once with the same face number.
    EXPECT_EQ(FacesOf(mesh, created[2].setId), (std::vector<ElementFace>{{0, 1}, {1, 1}}));
    EXPECT_EQ(FacesOf(mesh, created[3].setId), (std::vector<ElementFace>{{0, 2}, {1, 2}}));
    // Unlike the end vertices of an empty line set, the front and back sets are registered even
    // when they have no faces.
    EXPECT_TRUE(FacesOf(mesh, created[5].setId).empty());
    EXPECT_EQ(FindById(mesh.faceSets, created[5].setId)->name, "empty.back");

    // A rename carries along only sets that still have the derived name. This one no longer
    // matches \"skin.back\", so the user's name has to survive.
    FindById(mesh.faceSets, created[3].setId)->name = "renamed_by_hand";
    RenameOutputFaceSets(mesh, created, "skin", "hull");
    EXPECT_EQ(FindById(mesh.faceSets, created[2].setId)->name, "hull.front");
    EXPECT_EQ(FindById(mesh.faceSets, created[3].setId)->name, "renamed_by_hand");
    // The old name is recorded with the new one, so that a reference by name can be followed to
    // the renamed set.
    EXPECT_EQ(mesh.setRenames.at("skin.front"), "hull.front");

    // RenameEndVertexSets gets no old name to compare with, so it is passed just the two end sets,
    // start first.
    const std::vector<OutputSet> ends = {created[0], created[1]};
    RenameEndVertexSets(mesh, ends, "spar");
    EXPECT_EQ(NamesOf(mesh, ends), (std::vector<std::string>{"spar.start", "spar.end"}));
}

TEST(StartEndSurfaces, ResolveToLibraryIndicesOrReportWhatIsMissing) {
    MeshData mesh = fixtures::EmptyMesh();
    const std::int32_t a = MakeSet(mesh, SetKind::Surface, "a");
    const std::int32_t b = MakeSet(mesh, SetKind::Surface, "b");
    Lines log;
    std::pair<std::int32_t, std::int32_t> indices;
    // Choosing neither surface is valid: the call succeeds and hands on -1 for both, the value
    // that AddVolumeBoundaryFaceSets takes as no surface.
    EXPECT_TRUE(ResolveStartEndSurfaceSets(-1, -1, mesh, log.Sink(), indices));
    EXPECT_EQ(indices, std::make_pair(-1, -1));
    EXPECT_TRUE(ResolveStartEndSurfaceSets(b, a, mesh, log.Sink(), indices));
    // Set \"a\" was made first and has library index 0, \"b\" has 1. Passing them as b, a shows
    // that the pair follows the arguments and not the order of creation.
    EXPECT_EQ(indices, std::make_pair(1, 0));
    EXPECT_FALSE(ResolveStartEndSurfaceSets(7, a, mesh, log.Sink(), indices));
    EXPECT_FALSE(ResolveStartEndSurfaceSets(a, 8, mesh, log.Sink(), indices));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ERROR: Start surface set not found (entity ID 7)",
                                                    "ERROR: End surface set not found (entity ID 8)"}));
    std::int32_t start = 3, end = 4;
    std::vector<SetReference> refs;
    // The references point at the caller's own variables, so an ID can be changed through them.
    // Both variables must outlive the list.
    AppendStartEndSurfaceRefs(start, end, mesh, refs);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[1].setId, &end);
    EXPECT_EQ(refs[1].sets, &mesh.surfaceSets);
}

// ---- Element tables and set editors --------------------------------------------

TEST(ElementTables, NodeTableSkipsDuplicatesAndKeepsIdsInStepWithTheLibrary) {
    ProjectData p;
    GiveLibrary(p);
    MeshItemCreateVertexElements nodes("vertex_elements_1");
    // A row is an ID and three coordinates. The second row repeats ID 1, and the last has an
    // infinite coordinate, which the library refuses.
    nodes.rows = {{1, 0, 0, 0}, {1, 1, 1, 1}, {2, 0, 2, 2}, {3, std::numeric_limits<double>::infinity(), 0, 0}};
    for (int i = 0; i < 12; ++i) nodes.rows.push_back({2, 0, 0, 0});
    Lines log;
    nodes.ExecuteMeshOperation(p, log.Sink());
    const MeshData& mesh = p.Mesh();
    EXPECT_EQ(mesh.vertexIds, (std::vector<std::int32_t>{1, 2})) << "the refused vertex gets no ID";
    EXPECT_EQ(mesh.library->GetNumberOfVertexElements(), 2);
    EXPECT_EQ(mesh.vertexIndexById.at(2), 1);
    // Ten duplicate warnings, one line for the rest, one error and the closing line make 13.
    ASSERT_GE(log.lines.size(), 13u);
    EXPECT_EQ(log.lines[0], "Warning: duplicate node ID 1 skipped.");
    // Of the 13 duplicates, one is of ID 1 and twelve are of ID 2. Ten are shown one by one, so ID
    // 2 has nine of those lines and three are only counted.
    EXPECT_EQ(log.CountStartingWith("Warning: duplicate node ID 2 skipped."), 9);
    EXPECT_TRUE(log.Has("Warning: 3 more duplicate node IDs not shown (13 total)."));
    EXPECT_EQ(log.CountStartingWith("ERROR: Failed to add vertex element (ID 3): "), 1);
    EXPECT_EQ(log.lines.back(), "Saved 2 vertex elements in set 'vertex_elements_1'");
    const NamedSet& set = *FindById(mesh.vertexSets, nodes.outputSetId);
    EXPECT_EQ(set.name, "vertex_elements_1");
    EXPECT_EQ(mesh.library->GetNumberOfVertexElementsInSet(set.setIndex), 2);

    // Every row already in the mesh: still an (empty) set.
    MeshItemCreateVertexElements again("vertex_elements_2");
    // ID 2 came from the first table, so duplicates are looked for in the whole mesh and not just
    // among the rows of one table.
    again.rows = {{2, 5, 5, 5}};
    log.lines.clear();
    again.ExecuteMeshOperation(p, log.Sink());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Warning: duplicate node ID 2 skipped.",
                                                    "Saved 0 vertex elements in set 'vertex_elements_2'"}));
    EXPECT_GE(again.outputSetId, 0);
}

TEST(ElementTables, ElementTablesReportRefusedElementsAndMakeTheirFaceSets) {
    ProjectData p;
    GiveLibrary(p);
    fixtures::AddVertices(p.Mesh(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    Lines log;

    // Rows name their nodes by ID (the fixture's vertex i has the ID 1001 + i).
    MeshItemCreateLineElements lines("line_elements_1");
    // The two rows fail at different stages. Node ID 9 is unknown, so the row is dropped before
    // the library sees it; -1 stands for an empty node and passes the lookup, and the library then
    // refuses the element.
    lines.rows = {{1, {1001, 9}}, {2, {-1, 1002}}};
    lines.ExecuteMeshOperation(p, log.Sink());
    EXPECT_EQ(lines.outputSetId, -1) << "no element, no set";
    EXPECT_TRUE(log.Has("ERROR: Node ID 9 not found for element 1, element skipped."));
    EXPECT_EQ(log.CountStartingWith("ERROR: Failed to add line element (ID 2): "), 1) << "an empty node";
    EXPECT_EQ(log.lines.back(), "Saved 0 line elements in set 'line_elements_1'");

    MeshItemCreateSurfaceElements skin("skin");
    // A row is an ID, a node count and four node IDs, with -1 for an unused place. Row 11 claims
    // three nodes but has two, and the last row repeats ID 10.
    skin.rows = {{10, 4, {1001, 1002, 1003, 1004}},
                 {11, 3, {1001, 1002, -1, -1}},
                 {12, 9, {1005, 1006, 1007, 1008}},
                 {10, 3, {1001, 1002, 1003, -1}}};
    log.lines.clear();
    skin.ExecuteMeshOperation(p, log.Sink());
    // The duplicate is the last row, yet its warning comes first: duplicates are sorted out before
    // any element is added.
    EXPECT_EQ(log.lines[0], "Warning: duplicate element ID 10 skipped.");
    EXPECT_EQ(log.lines[1].rfind("ERROR: Failed to add triangular surface element (ID 11): ", 0), 0u);
    EXPECT_EQ(log.lines.back(), "Saved 2 surface elements in set 'skin'");
    EXPECT_EQ(p.Mesh().surfaceIds, (std::vector<std::int32_t>{10, 12}));
    // The argument is a library index, not an ID: index 1 is the element with ID 12, as the
    // refused row 11 took up no place.
    EXPECT_EQ(p.Mesh().library->GetSurfaceElementType(1), 1) << "count 9 with a fourth node: a quadrilateral";
    EXPECT_EQ(NamesOf(p.Mesh(), skin.outputSets), (std::vector<std::string>{"skin", "skin.front", "skin.back"}));

    MeshItemCreateVolumeElements solid("solid");
    solid.rows = {{1, 8, {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}}, {3, 5, {1001, 1002, 1003, 1004, 1005, -1, -1, -1}}};
    log.lines.clear();
    solid.ExecuteMeshOperation(p, log.Sink());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ERROR: Unsupported volume element type 5 for element 3",
                                                    "Saved 1 volume elements in set 'solid'"}));
    EXPECT_EQ(NamesOf(p.Mesh(), solid.outputSets), (std::vector<std::string>{"solid", "solid.boundary"}));
    // A single brick has no neighbour to share a face with, so all six of its faces are on the
    // boundary.
    EXPECT_EQ(FacesOf(p.Mesh(), solid.outputSets[1].setId).size(), 6u);

    // Renaming carries the face sets and the element set along.
    skin.Rename("hull", p.Mesh());
    EXPECT_EQ(NamesOf(p.Mesh(), skin.outputSets), (std::vector<std::string>{"hull", "hull.front", "hull.back"}));
    solid.Rename("block", p.Mesh());
    EXPECT_EQ(NamesOf(p.Mesh(), solid.outputSets), (std::vector<std::string>{"block", "block.boundary"}));
}

TEST(SetEditors, MakeTheirSetFromLibraryIndicesAndSayWhatTheyMade) {
    ProjectData p;
    p.Mesh() = fixtures::TwoBricks();
    MeshData& mesh = p.Mesh();
    // The lines form a closed ring over the 12 vertices of the two bricks; the remainder brings
    // the last one from 11 back to 0.
    for (int i = 0; i < 12; ++i) fixtures::AddLine(mesh, i % 12, (i + 1) % 12);
    Lines log;

    MeshItemCreateLineElementSet edges("wing_edges");
    // Members are zero-based library indices, not element IDs.
    for (int i = 0; i < 12; ++i) edges.members.push_back(i);
    edges.ExecuteMeshOperation(p, log.Sink());
    EXPECT_EQ(log.lines.back(), "Saved line element set 'wing_edges' with 12 elements");
    const NamedSet& set = *FindById(p.Mesh().lineSets, edges.outputSetId);
    EXPECT_EQ(edges.outputKind, SetKind::Line);
    EXPECT_EQ(p.Mesh().library->GetNumberOfLineElementsInSet(set.setIndex), 12);

    MeshItemCreateVolumeElementSet stale("stale");
    stale.members = {0, 5};  // element 5 no longer exists
    log.lines.clear();
    stale.ExecuteMeshOperation(p, log.Sink());
    // Element 0 is valid, but one bad index makes the library refuse the whole set; no smaller set
    // is made from the rest.
    EXPECT_EQ(stale.outputSetId, -1) << "a set the library refused is not registered";
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("ERROR: Failed to create volume element set 'stale': ", 0), 0u);

    // An empty member list still gives a set, whereas a line element table that adds no element
    // registers none.
    MeshItemCreateVertexElementSet none("none");
    log.lines.clear();
    none.ExecuteMeshOperation(p, log.Sink());
    EXPECT_EQ(log.lines, std::vector<std::string>{"Saved vertex element set 'none' with 0 elements"});

    MeshItemCreateFaceSet faces("ends");
    // The last two numbers of an entry are the element index and the local face number. A brick
    // has faces 1 to 6, so face 9 can't be added.
    faces.faces = {{1, 0, 6}, {1, 1, 4}, {1, 1, 9}};
    log.lines.clear();
    faces.ExecuteMeshOperation(p, log.Sink());
    ASSERT_EQ(log.lines.size(), 2u);
    // This count is of the faces asked for. The warning after it tells how many are absent, and
    // the set is kept with the two that exist.
    EXPECT_EQ(log.lines[0], "Saved face set 'ends' with 3 faces");
    EXPECT_EQ(log.lines[1].rfind("WARNING: Face set 'ends': 1 face(s) are not in the set", 0), 0u);
    EXPECT_EQ(FacesOf(p.Mesh(), faces.outputSetId), (std::vector<ElementFace>{{0, 6}, {1, 4}}));

    edges.Rename("leading_edges", p.Mesh());
    EXPECT_EQ(FindById(p.Mesh().lineSets, edges.outputSetId)->name, "leading_edges");
}
