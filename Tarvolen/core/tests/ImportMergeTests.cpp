// Merging an imported model into a project: set-name repair, ID collisions
// and renumbering, import names, the operations and items created and what
// they put into the project's mesh, and the hand-over to task workers.
#include <gtest/gtest.h>

#include "ImportProjectFixture.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ImporterTestSupport.h"
#include "document/ProjectData.h"
#include "document/ModelResolution.h"
#include "importers/GmshReader.h"
#include "importers/ImportCommands.h"
#include "importers/ImportMerge.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"

namespace {

using import_test::TempDir;

// A project with a mesh library object, its operation and item lists, and the
// lines logged to it.
struct Project : import_test::ImportProject {
    // Project IDs of the members of the set of a kind (0 vertex to 3 volume)
    // named name; sorted.
    std::vector<std::int32_t> SetIds(int kind, const std::string& name) const {
        const MeshData& mesh = Mesh();
        const NamedSetMap& map = *mesh.SetMap(kind);
        const std::int32_t id = FindSetIdByName(map, name);
        EXPECT_GE(id, 0) << name;
        if (id < 0) return {};
        const int set = map.sets.at(id).setIndex;
        const Lattisor::ILattisor& lib = *mesh.library;
        int count = 0;
        const int* members = nullptr;
        const std::vector<std::int32_t>* ids = nullptr;
        // The count, the member list and the ID table must be of the same kind: a mismatch would
        // still compile and give the IDs of other elements. The default branch stands for kind 3,
        // so callers must keep to 0 to 3.
        switch (kind) {
        case 0: count = lib.GetNumberOfVertexElementsInSet(set), members = lib.GetVertexElementSetElements(set), ids = &mesh.vertexIds; break;
        case 1: count = lib.GetNumberOfLineElementsInSet(set), members = lib.GetLineElementSetElements(set), ids = &mesh.lineIds; break;
        case 2: count = lib.GetNumberOfSurfaceElementsInSet(set), members = lib.GetSurfaceElementSetElements(set), ids = &mesh.surfaceIds; break;
        default: count = lib.GetNumberOfVolumeElementsInSet(set), members = lib.GetVolumeElementSetElements(set), ids = &mesh.volumeIds; break;
        }
        std::vector<std::int32_t> result;
        // Members are positions in the mesh; the table turns them into project IDs. The sort
        // afterwards makes the result comparable with the ascending ID lists of a model.
        for (int i = 0; i < count; ++i) result.push_back((*ids)[static_cast<std::size_t>(members[i])]);
        std::sort(result.begin(), result.end());
        return result;
    }
};

// A unit square of four nodes with one quadrilateral and two edge lines. The element IDs 1, 2 and
// 3 do not repeat across kinds. Tests below count on these numbers: importing it twice collides on
// 4 nodes and 3 elements.
FemData SquareModel() {
    FemData model;
    model.nodes = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0}};
    FemSurfaceElement quad;
    quad.id = 1;
    quad.type = 4;
    quad.nodes[0] = 1, quad.nodes[1] = 2, quad.nodes[2] = 3, quad.nodes[3] = 4;
    model.surfaceElements = {quad};
    model.lineElements = {{2, 1, 2}, {3, 2, 3}};
    model.vertexSets["corner"] = {1};
    model.lineSets["edges"] = {2, 3};
    model.surfaceSets["skin"] = {1};
    return model;
}

TEST(ImportMerge, SetNamesDifferingInCaseAreRenamedAndReferencesFollow) {
    FemData model;
    for (const char* name : {"Wing", "wing", "WING"}) model.vertexSets[name] = {1};
    model.lineSets["Spar"] = {1};
    model.lineSets["spar"] = {2};
    model.surfaceSets["skin"] = {1};
    model.surfaceSets["Skin"] = {2};
    model.volumeSets["core"] = {1};
    model.volumeSets["CORE"] = {2};
    model.faceSets["Top"] = {{1, 1}};
    model.faceSets["top"] = {{2, 1}};
    FemMpc mpc;
    // Each of the four references added here names a set that is about to be renamed, so a repair
    // that changed only the set would leave the reference pointing at nothing.
    mpc.slaveSet = "wing";
    model.mpcs.push_back(mpc);
    model.beamStructures.push_back({"PBAR_1", "spar", {0, 0, 1}});
    model.shellStructures.push_back({"s", "p", "skin", {1, 0, 0}, 0.0});
    model.solidStructures.push_back({"c", "p", "core", {1, 0, 0}, {0, 1, 0}});

    // WING sorts first and keeps its name. The suffix counts on until the name is free with case
    // ignored: Wing becomes Wing_2, and wing cannot become wing_2 because that meets Wing_2, so it
    // ends as wing_3. The messages are returned here, not logged.
    const std::vector<std::string> messages = MergeImportedSets(model);
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "vertex set 'Wing' renamed to 'Wing_2': its name differs from the vertex set 'WING' only in letter case",
                  "vertex set 'wing' renamed to 'wing_3': its name differs from the vertex set 'WING' only in letter case",
                  "line set 'spar' renamed to 'spar_2': its name differs from the line set 'Spar' only in letter case",
                  "surface set 'skin' renamed to 'skin_2': its name differs from the surface set 'Skin' only in letter "
                  "case",
                  "volume set 'core' renamed to 'core_2': its name differs from the volume set 'CORE' only in letter case",
                  "face set 'top' renamed to 'top_2': its name differs from the face set 'Top' only in letter case"}));
    std::vector<std::string> vertexNames;
    for (const auto& [name, members] : model.vertexSets) vertexNames.push_back(name);
    EXPECT_EQ(vertexNames, (std::vector<std::string>{"WING", "Wing_2", "wing_3"}));
    EXPECT_EQ(model.lineSets.at("spar_2"), FemIdSet{2});
    EXPECT_EQ(model.mpcs[0].slaveSet, "wing_3");
    EXPECT_EQ(model.beamStructures[0].lineSet, "spar_2");
    EXPECT_EQ(model.shellStructures[0].surfaceSet, "skin_2");
    EXPECT_EQ(model.solidStructures[0].volumeSet, "core_2");
    // A second run finds nothing left to repair, so the repair may be repeated on the same model.
    EXPECT_TRUE(MergeImportedSets(model).empty());
}

TEST(ImportMerge, ImportNamesAreFreeIgnoringCaseAmongOperationsAndItems) {
    // A base name is taken when an operation or an item is called exactly that or begins with it
    // and a dot, letter case ignored. So wing_2 and wingtip leave "wing" free, while Wing together
    // with wing_2.x pushes the result on to wing_3.
    struct Case {
        std::vector<std::string> operations;
        std::vector<std::string> items;
        std::string expected;
    } cases[] = {
        {{}, {}, "wing"},
        {{"wing.nodes"}, {}, "wing_2"},
        {{"Wing"}, {}, "wing_2"},
        {{"Wing", "wing_2.x"}, {}, "wing_3"},
        {{"wing_2"}, {}, "wing"},
        {{"wingtip"}, {}, "wing"},
        {{}, {"WING.steel"}, "wing_2"},
    };
    for (const Case& c : cases) {
        MeshOperationList operations;
        for (const std::string& name : c.operations)
            operations.operations.push_back(std::make_unique<MeshItemCreateVertexElements>(name));
        ModelItemList items;
        for (const std::string& name : c.items) items.push_back(std::make_unique<ModelItemCreateMaterial>(name));
        EXPECT_EQ(MakeUniqueImportName("wing", operations, items), c.expected);
    }
    EXPECT_EQ(ImportBaseName("/data/wing.msh", "gmsh"), "wing");
    // Only the last extension is removed, so a.b.msh gives a.b. When nothing remains before the
    // dot, the second argument is used as the name.
    EXPECT_EQ(ImportBaseName("/data/.msh", "gmsh"), "gmsh");
    EXPECT_EQ(ImportBaseName("a.b.msh", "gmsh"), "a.b");
    EXPECT_EQ(ImportBaseName("/data/mesh", "gmsh"), "mesh");
}

TEST(ImportMerge, MessageListsAreCappedAtTen) {
    std::vector<std::string> eleven;
    for (int i = 1; i <= 11; ++i) eleven.push_back("w" + std::to_string(i));
    const std::vector<std::string> ten(eleven.begin(), eleven.end() - 1);
    // Exactly ten lines fit without a closing line. An eleventh is not shown but counted: 11 - 10
    // = 1 goes in place of %zu, after the ten listed, so the result has 11 lines.
    EXPECT_EQ(CappedImportLines(ten, "WARNING: ", "... and %zu more.").size(), 10u);
    const std::vector<std::string> lines = CappedImportLines(eleven, "WARNING: ", "... and %zu more.");
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.front(), "WARNING: w1");
    EXPECT_EQ(lines.back(), "... and 1 more.");
    EXPECT_EQ(CappedImportLines(eleven, "ERROR: ", "... and %zu more error(s).").back(), "... and 1 more error(s).");
}

TEST(ImportMerge, CollisionsAreCountedAcrossElementKinds) {
    Project project;
    FemData first = SquareModel();
    EXPECT_TRUE(MergeGmshImport(project.target, first, "first"));
    FemData model = SquareModel();
    model.nodes.push_back({50, 0, 0, 1});
    int nodes = 0, elements = 0, nodeStart = 0, elementStart = 0;
    CountImportIdCollisions(model, project.Mesh(), nodes, elements, nodeStart, elementStart);
    EXPECT_EQ(nodes, 4);
    EXPECT_EQ(elements, 3);  // surface 1 and lines 2, 3
    EXPECT_EQ(nodeStart, 5);
    EXPECT_EQ(elementStart, 4);

    Project empty;
    // The variables still hold the earlier results, so this also shows that all four are written
    // for an empty mesh, where the starts are 1.
    CountImportIdCollisions(model, empty.Mesh(), nodes, elements, nodeStart, elementStart);
    EXPECT_EQ(std::vector<int>({nodes, elements, nodeStart, elementStart}), std::vector<int>({0, 0, 1, 1}));
}

TEST(ImportMerge, CollidingIdsAreNumberedOnAfterTheProjectsLargest) {
    Project project;
    FemData existing;
    for (int i = 1; i <= 1000; ++i) existing.nodes.push_back({i, double(i), 0, 0});
    existing.lineElements.push_back({7, 1, 2});
    ASSERT_TRUE(MergeGmshImport(project.target, existing, "base"));

    // Nodes collide, elements do not.
    FemData model = SquareModel();
    for (FemLineElement& e : model.lineElements) e.id += 10;
    for (std::int32_t& id : model.lineSets["edges"]) id += 10;
    project.lines.clear();
    // The offset is the project's largest node ID, added to the nodes and wherever a node is
    // named: 1 becomes 1001, the quadrilateral's fourth corner 4 becomes 1004, and the vertex set
    // follows. Elements keep their IDs because none of them collides.
    ASSERT_TRUE(RenumberCollidingIds(model, project.Mesh(), project.target.log));
    EXPECT_EQ(project.lines, std::vector<std::string>{"Node IDs of the file are taken in the project: numbered on from 1001"});
    EXPECT_EQ(model.nodes[0].id, 1001);
    EXPECT_EQ(model.surfaceElements[0].nodes[3], 1004);
    EXPECT_EQ(model.lineElements[0].node2, 1002);
    EXPECT_EQ(model.vertexSets.at("corner"), FemIdSet{1001});
    EXPECT_EQ(model.lineElements[0].id, 12);
    EXPECT_EQ(model.surfaceElements[0].id, 1);

    // Element 1 now collides with nothing but line 7 does: all elements move by 7.
    model.surfaceElements[0].id = 7;
    model.surfaceSets["skin"] = {7};
    project.lines.clear();
    // The nodes start at 1001 and no longer collide, so one line is logged. Adding 7 takes the
    // surface from 7 to 14 and the lines from 12 and 13 to 19 and 20. The lines move although they
    // did not collide themselves, and "from 8" names the first free ID, not the first one given.
    ASSERT_TRUE(RenumberCollidingIds(model, project.Mesh(), project.target.log));
    EXPECT_EQ(project.lines,
              std::vector<std::string>{"Element IDs of the file are taken in the project: numbered on from 8"});
    EXPECT_EQ(model.surfaceElements[0].id, 14);
    EXPECT_EQ(model.surfaceSets.at("skin"), FemIdSet{14});
    EXPECT_EQ(model.lineSets.at("edges"), (FemIdSet{19, 20}));

    // IDs that would pass the int32 range: refused, nothing changed.
    FemData large;
    large.nodes.push_back({2147483000, 0, 0, 0});
    ASSERT_TRUE(MergeGmshImport(project.target, large, "large"));
    FemData again = SquareModel();
    // The model's largest node equals the project's, and the offset would take it to 2147483000 +
    // 2147483000 = 4294966000, past 2147483647. Node 2 would fit at 2147483002, but the nodes are
    // moved as a whole or not at all.
    again.nodes[0].id = 2147483000;
    again.surfaceElements[0].nodes[0] = 2147483000;
    project.lines.clear();
    EXPECT_FALSE(RenumberCollidingIds(again, project.Mesh(), project.target.log));
    EXPECT_EQ(project.lines, std::vector<std::string>{"ERROR: Node IDs of the file collide with the project's and cannot "
                                                      "be numbered on from 2147483001: the largest would pass 2147483647"});
    // Unchanged, so a refusal leaves the model as it was before the call.
    EXPECT_EQ(again.nodes[1].id, 2);
}

TEST(ImportMerge, TheGmshImportCreatesItsOperationsInOrderAndTheMeshHoldsTheFile) {
    REQUIRE_GMSH();
    TempDir dir;
    const std::string msh = dir.File("box.msh");
    const char* script = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 1, 1};
Physical Volume("solid") = {1};
Physical Surface("skin") = {1, 2};
Physical Surface("Skin") = {3};
Physical Curve("edge") = {1};
Physical Point("corner") = {1};
Mesh.MeshSizeMax = 0.5;
)";
    ASSERT_TRUE(import_test::RunGmsh(dir, script, 3, "-format msh41", msh));
    FemData model;
    ImportMessages messages;
    ReadGmshMesh(messages, msh, model, {});
    ASSERT_TRUE(messages.errors.empty());
    // The merge renames sets in model and may renumber it, so the comparisons below need the state
    // as read, where the group is still called skin.
    const FemData read = model;

    Project project;
    const ImportReadReport report = ReportGmshRead(messages, model, false);
    ASSERT_TRUE(report.merge);
    EXPECT_TRUE(report.lines.empty());
    const std::string name = MakeUniqueImportName(ImportBaseName(msh, kGmshImportWord), project.operations, project.items);
    ASSERT_TRUE(MergeGmshImport(project.target, model, name));
    // Nodes come first, since the elements refer to them, then the element kinds, then the sets
    // from vertices up to volumes, which refer to both. Within a kind the sets follow the name
    // order, Skin before skin_2.
    EXPECT_EQ(project.OperationNames(),
              (std::vector<std::string>{"box.nodes", "box.line_elements", "box.surface_elements", "box.volume_elements",
                                        "box.corner", "box.edge", "box.Skin", "box.skin_2", "box.solid"}));
    EXPECT_TRUE(project.Logged(
        "surface set 'skin' renamed to 'skin_2': its name differs from the surface set 'Skin' only in letter case"));
    const MeshData& mesh = project.Mesh();
    EXPECT_EQ(mesh.library->GetNumberOfVertexElements(), static_cast<int>(read.nodes.size()));
    EXPECT_EQ(mesh.library->GetNumberOfLineElements(), static_cast<int>(read.lineElements.size()));
    EXPECT_EQ(mesh.library->GetNumberOfSurfaceElements(), static_cast<int>(read.surfaceElements.size()));
    EXPECT_EQ(mesh.library->GetNumberOfVolumeElements(), static_cast<int>(read.volumeElements.size()));
    // Every element lies on the vertices of the file's nodes.
    for (std::size_t i = 0; i < read.volumeElements.size(); ++i) {
        // The definition holds vertex positions, which vertexIds turns back into node IDs. Four
        // corners suffice because Gmsh fills the box with tetrahedra by default. The IDs can be
        // compared directly as the project was empty and nothing was renumbered.
        const int* definition = mesh.library->GetVolumeElementDefinition(static_cast<int>(i));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(mesh.vertexIds[static_cast<std::size_t>(definition[k])], read.volumeElements[i].nodes[k]);
        EXPECT_EQ(mesh.volumeIds[i], read.volumeElements[i].id);
    }
    EXPECT_EQ(project.SetIds(0, "box.corner"), read.vertexSets.at("corner"));
    EXPECT_EQ(project.SetIds(1, "box.edge"), read.lineSets.at("edge"));
    EXPECT_EQ(project.SetIds(2, "box.skin_2"), read.surfaceSets.at("skin"));
    EXPECT_EQ(project.SetIds(2, "box.Skin"), read.surfaceSets.at("Skin"));
    EXPECT_EQ(project.SetIds(3, "box.solid"), read.volumeSets.at("solid"));
    // The last operation is left as the current one, so that later ones are inserted after the
    // import.
    EXPECT_EQ(project.operations.current, static_cast<int>(project.operations.operations.size()) - 1);

    // The same file again: a new name, IDs numbered on, the first import's
    // items untouched.
    FemData second;
    ReadGmshMesh(messages, msh, second, {});
    const std::string name2 = MakeUniqueImportName(ImportBaseName(msh, kGmshImportWord), project.operations, project.items);
    EXPECT_EQ(name2, "box_2");
    project.lines.clear();
    ASSERT_TRUE(MergeGmshImport(project.target, second, name2));
    const std::int32_t largestNode = std::max_element(read.nodes.begin(), read.nodes.end(),
                                                      [](const FemNode& a, const FemNode& b) { return a.id < b.id; })->id;
    EXPECT_TRUE(project.Logged("Node IDs of the file are taken in the project: numbered on from " +
                               std::to_string(largestNode + 1)));
    // insert reports whether the ID was new; one set for the three kinds finds an ID repeated
    // between kinds as well as within one.
    std::set<std::int32_t> elementIds;
    for (const auto* ids : {&project.Mesh().lineIds, &project.Mesh().surfaceIds, &project.Mesh().volumeIds})
        for (std::int32_t id : *ids) EXPECT_TRUE(elementIds.insert(id).second) << "element ID " << id << " twice";
    EXPECT_EQ(project.Mesh().library->GetNumberOfVolumeElements(), 2 * static_cast<int>(read.volumeElements.size()));
    EXPECT_EQ(project.SetIds(3, "box_2.solid").size(), read.volumeSets.at("solid").size());
    EXPECT_EQ(project.SetIds(3, "box.solid"), read.volumeSets.at("solid"));

    // What the project holds exports as Gmsh 4.1 and reads back the same.
    const std::string exported = dir.File("exported.msh");
    // A return of 0 is success; otherwise the library's message is printed. The project holds both
    // imports by now, hence twice the elements of one read.
    ASSERT_EQ(project.Mesh().library->ExportToMSH(exported.c_str(), nullptr), 0) << project.Mesh().library->GetErrorMessage();
    FemData back;
    ReadGmshMesh(messages, exported, back, {});
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(back.volumeElements.size(), 2 * read.volumeElements.size());
    EXPECT_EQ(back.surfaceElements.size(), 2 * read.surfaceElements.size());
}

TEST(ImportMerge, AnImportLeavesTheMeshATaskReadsAsItWas) {
    Project project;
    FemData first = SquareModel();
    ASSERT_TRUE(MergeGmshImport(project.target, first, "first"));
    // Holding this pointer plays the worker in the middle of reading. The import must then build
    // its result in a different MeshData, or counts and ID tables would change under the reader:
    // the project grows to 8 nodes while the share keeps 4.
    const std::shared_ptr<const MeshData> share = project.data.ShareMesh();  // a task's worker reads this
    const int before = share->library->GetNumberOfVertexElements();
    FemData second = SquareModel();
    ASSERT_TRUE(MergeGmshImport(project.target, second, "second"));
    EXPECT_EQ(share->library->GetNumberOfVertexElements(), before);
    EXPECT_EQ(share->vertexIds.size(), static_cast<std::size_t>(before));
    EXPECT_EQ(project.Mesh().library->GetNumberOfVertexElements(), 2 * before);
    EXPECT_NE(share.get(), &project.Mesh());
}

TEST(ImportMerge, SetMembersThatAreNotInTheMeshAreLeftOutWithAWarning) {
    Project project;
    FemData model = SquareModel();
    model.vertexSets["corner"] = {1, 77, 78};
    model.surfaceSets["skin"] = {1, 99};
    // The steps are called one by one in the order they depend on: elements need the nodes, and
    // sets need both. Nodes 77 and 78 and surface 99 do not exist, so each of the two sets shrinks
    // to member 1 and is still created.
    ImportNodes(project.target, model, "p");
    ImportElements(project.target, model, "p");
    ImportElementSets(project.target, model, "p");
    EXPECT_EQ(project.SetIds(0, "p.corner"), FemIdSet{1});
    EXPECT_EQ(project.SetIds(2, "p.skin"), FemIdSet{1});
    EXPECT_TRUE(project.Logged("WARNING: vertex set 'p.corner': 2 member(s) are not in the mesh and were left out"));
    EXPECT_TRUE(project.Logged("WARNING: surface set 'p.skin': 1 member(s) are not in the mesh and were left out"));
}

TEST(ImportMerge, CouplingsGravityAndStructuresBecomeModelItems) {
    Project project;
    std::vector<ModelEvent> events;
    project.data.AddModelListener([&](const ModelEvent& e) { events.push_back(e); });
    FemData model = SquareModel();
    model.vertexSets["tips"] = {3, 4};
    FemMpc withSet;
    withSet.name = "rbe_1";
    withSet.masterNode = 1;
    withSet.slaveNodes = {3, 4};
    withSet.slaveSet = "tips";
    FemMpc own = withSet;
    own.name = "rbe_2";
    own.average = true;
    own.tieRotations = false;
    // With no set name the import has to make a set from the slave nodes, by a mesh operation
    // named after the coupling: p.rbe_2.slaves. The first coupling uses the set tips instead.
    own.slaveSet.clear();
    own.slaveNodes = {2, 3};
    FemMpc noMaster = withSet;
    noMaster.name = "rbe_3";
    // No node has ID 0, so this coupling is skipped with a warning; the others still go through.
    noMaster.masterNode = 0;
    model.mpcs = {withSet, own, noMaster};
    model.gravityLoads.push_back({"g", 0, 0, -9810});
    model.shellStructures.push_back({"skin_struct", "PSHELL_1", "skin", {0, 1, 0}, 30.0});
    model.shellStructures.push_back({"lost", "PSHELL_9", "skin", {1, 0, 0}, 0.0});
    model.solidStructures.push_back({"core", "PSOLID_1", "nowhere", {1, 0, 0}, {0, 1, 0}});

    ImportNodes(project.target, model, "p");
    ImportElements(project.target, model, "p");
    ImportElementSets(project.target, model, "p");
    // Structures find their property and their set by prefixed name, so both must be in the
    // project before ImportStructures runs. PSHELL_9 and the set nowhere are absent, and the
    // structures naming them are skipped with a warning.
    auto property = std::make_unique<ModelItemCreateShellProperty>("p.PSHELL_1");
    AddAndApplyModelItem(project.target, std::move(property));
    ImportMpcs(project.target, model, "p");
    ImportGravityLoads(project.target, model, "p");
    ImportStructures(project.target, model, "p");

    EXPECT_EQ(project.ItemNames(),
              (std::vector<std::string>{"p.PSHELL_1", "p.rbe_1", "p.rbe_2", "p.g", "p.skin_struct"}));
    EXPECT_EQ(project.OperationNames().back(), "p.rbe_2.slaves");
    EXPECT_TRUE(project.Logged(
        "WARNING: multi point constraint 'p.rbe_3' skipped: its master node or its slave nodes are not in the mesh"));
    EXPECT_TRUE(project.Logged("WARNING: shell structure 'p.lost' skipped: the project has no property 'p.PSHELL_9'"));
    EXPECT_TRUE(project.Logged("WARNING: solid structure 'p.core' skipped: the project has no volume set 'p.nowhere'"));

    const MeshData& mesh = project.Mesh();
    ASSERT_EQ(project.data.mpcs.items.size(), 2u);
    const MpcDef& rigid = project.data.mpcs.items.begin()->second;
    EXPECT_EQ(rigid.name, "p.rbe_1");
    EXPECT_EQ(rigid.type, MpcDef::Rigid);
    EXPECT_EQ(rigid.masterNode, 1) << "the master node is kept by its ID";
    EXPECT_EQ(GetMpcMasterNode(rigid, mesh), mesh.VertexIndexOfId(1));
    EXPECT_EQ(rigid.masterSet, -1);
    EXPECT_EQ(rigid.slaveSetKind, TargetKind::VertexSet);
    EXPECT_EQ(rigid.slaveSetId, FindSetIdByName(mesh.vertexSets, "p.tips"));
    EXPECT_TRUE(rigid.tieRotations);
    // The definitions are held in the order in which they were added here, so the next one is the
    // second coupling.
    const MpcDef& average = std::next(project.data.mpcs.items.begin())->second;
    EXPECT_EQ(average.type, MpcDef::Average);
    EXPECT_FALSE(average.tieRotations);
    EXPECT_EQ(average.slaveSetId, FindSetIdByName(mesh.vertexSets, "p.rbe_2.slaves"));
    EXPECT_EQ(project.SetIds(0, "p.rbe_2.slaves"), (FemIdSet{2, 3}));

    ASSERT_EQ(project.data.gravityLoads.items.size(), 1u);
    EXPECT_EQ(project.data.gravityLoads.items.begin()->second.acceleration[2], -9810.0);
    ASSERT_EQ(project.data.shellStructures.items.size(), 1u);
    const ShellStructureDef& shell = project.data.shellStructures.items.begin()->second;
    EXPECT_EQ(shell.surfaceSetId, FindSetIdByName(mesh.surfaceSets, "p.skin"));
    EXPECT_EQ(shell.shellPropertyId, project.data.shellProperties.items.begin()->first);
    EXPECT_EQ(shell.materialAngle, 30.0);
    EXPECT_EQ(shell.referenceDirection[1], 1.0);

    // One Added event per applied item, of the item's kind and id.
    ASSERT_EQ(events.size(), 5u);
    // The five events belong to the property, two couplings, the gravity load and the shell
    // structure; the mesh operations raise none. Events and items run in parallel, so the same
    // index serves for both.
    EXPECT_EQ(events[1], (ModelEvent{DefinitionKind::Mpc, ModelEvent::Added, project.items[1]->id}));
    EXPECT_EQ(events[3], (ModelEvent{DefinitionKind::Gravity, ModelEvent::Added, project.items[3]->id}));
}

TEST(ImportMerge, OperationsGoAfterTheCurrentOneAndTakeItsGroup) {
    MeshOperationList list;
    for (const char* name : {"a", "b", "c"}) {
        list.operations.push_back(std::make_unique<MeshItemCreateVertexElements>(name));
        list.operations.back()->groupPath = std::string("group_") + name;
    }
    list.current = 0;
    // The new operation goes right after the current one and becomes current itself, which is why
    // y lands after x and not between a and x. Both take group_a from the operation they follow.
    // The index ends at 2, the place of y.
    InsertOperation(list, std::make_unique<MeshItemCreateVertexElements>("x"), true);
    InsertOperation(list, std::make_unique<MeshItemCreateVertexElements>("y"), true);
    std::vector<std::string> order;
    for (const auto& op : list.operations) order.push_back(op->name + "@" + op->groupPath);
    EXPECT_EQ(order, (std::vector<std::string>{"a@group_a", "x@group_a", "y@group_a", "b@group_b", "c@group_c"}));
    EXPECT_EQ(list.current, 2);
    // Without a current operation the new one goes to the end and takes the group of the last,
    // here group_c.
    list.current = -1;
    InsertOperation(list, std::make_unique<MeshItemCreateVertexElements>("z"), true);
    EXPECT_EQ(list.operations.back()->name, "z");
    EXPECT_EQ(list.operations.back()->groupPath, "group_c");
}

}  // namespace
