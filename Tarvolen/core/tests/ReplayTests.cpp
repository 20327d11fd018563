// The replay of the mesh operation list with an injected clock: snapshots,
// starting points, the current operation, the log line, the after-replay
// checks and the rebuild event.
#include <gtest/gtest.h>

#include <array>

#include "ItemTestSupport.h"
#include "document/ModelResolution.h"
#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "items/MeshOperations.h"
#include "items/MeshReplay.h"
#include "items/ModelItems.h"

using namespace items_test;

namespace {

constexpr std::int64_t kMs = 1'000'000;

// An operation list whose operations each add one vertex and a vertex set
// named after themselves, and take a given time on a fake clock.
class ReplayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GiveLibrary(project);
        project.AddModelListener([this](const ModelEvent& e) { events.push_back(e); });
        hooks.clock = [this] { return now; };
    }

    ScriptedOperation& Add(const std::string& name, std::int64_t nanoseconds) {
        auto op = std::make_unique<ScriptedOperation>(
            name, [this, nanoseconds](ScriptedOperation& self, ProjectData& p, const LogLine&) {
                MeshData& mesh = p.Mesh();
                const ElementCounts before = mesh.CountElements();
                mesh.library->AddVertexElement(static_cast<double>(mesh.vertexIds.size()), 0, 0);
                mesh.AssignNewElementIds(before);
                self.outputSetId = MakeSet(mesh, SetKind::Vertex, self.name, &self);
                now += nanoseconds;
            });
        ScriptedOperation& ref = *op;
        list.operations.push_back(std::move(op));
        return ref;
    }

    ScriptedOperation& Op(int i) { return static_cast<ScriptedOperation&>(*list.operations[i]); }

    ReplaySummary Replay() {
        log.lines.clear();
        return ReplayMeshOperations(list, items, project, log.Sink(), hooks);
    }

    ProjectData project;
    MeshOperationList list;
    ModelItemList items;
    std::vector<ModelEvent> events;
    std::int64_t now = 1'000'000'000;
    ReplayHooks hooks;
    Lines log;
};

const ModelEvent kRebuilt{DefinitionKind::MeshRebuilt, ModelEvent::Changed, -1};

}  // namespace

TEST_F(ReplayFixture, RunsOf50MsKeepAnAfterSnapshotAndShorterRunsDoNot) {
    Add("a", 50 * kMs);
    Add("b", 50 * kMs - 1);
    Add("c", 80 * kMs);
    const ReplaySummary summary = Replay();
    EXPECT_FALSE(summary.singleRerun);
    EXPECT_EQ(summary.operationsRun, 3);
    EXPECT_TRUE(Op(0).afterSnapshot) << "exactly 50 ms";
    EXPECT_FALSE(Op(1).afterSnapshot) << "one nanosecond less";
    EXPECT_TRUE(Op(2).afterSnapshot);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Op(i).beforeSnapshot) << "only the current operation keeps one";
    EXPECT_EQ(log.lines, std::vector<std::string>{"Mesh rebuilt in 179 ms (3 operation(s) replayed)"});
    EXPECT_EQ(events, std::vector<ModelEvent>{kRebuilt});
    EXPECT_EQ(project.Mesh().vertexIds, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(Op(2).setIdMarks[SetKind::Vertex], 2) << "the set ids before it ran";
    EXPECT_EQ(Op(0).afterSnapshot->vertexIds.size(), 1u) << "the mesh just after the operation";
}

TEST_F(ReplayFixture, StartsFromTheLastAfterSnapshotBeforeTheCurrentOperation) {
    Add("a", 60 * kMs);
    Add("b", 60 * kMs);
    Add("c", 1 * kMs);
    Replay();
    ASSERT_TRUE(Op(0).afterSnapshot && Op(1).afterSnapshot);

    // A parameter of b changed: its snapshots and those of later ones go.
    Op(1).afterSnapshot.reset();
    const ReplaySummary summary = Replay();
    EXPECT_EQ(summary.operationsRun, 2);
    EXPECT_EQ(Op(0).runs, 1) << "a was not run again";
    EXPECT_EQ(Op(1).runs, 2);
    EXPECT_EQ(project.Mesh().vertexIds, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(project.Mesh().vertexSets.sets.size(), 3u);

    // Every operation holds an after-snapshot: nothing needs to run.
    Op(2).afterSnapshot = std::make_unique<MeshData>(project.Mesh().Clone());
    EXPECT_EQ(Replay().operationsRun, 0);
    EXPECT_EQ(project.Mesh().vertexIds.size(), 3u);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Mesh rebuilt in 0 ms (0 operation(s) replayed)"});
}

TEST_F(ReplayFixture, TheCurrentOperationNeverGetsAnAfterSnapshotAndLaterOnesDoNotRun) {
    Add("a", 60 * kMs);
    Add("b", 60 * kMs);
    Add("c", 60 * kMs);
    Replay();
    list.current = 1;
    Op(1).afterSnapshot.reset();
    const ReplaySummary summary = Replay();
    EXPECT_EQ(summary.operationsRun, 1);
    EXPECT_FALSE(Op(1).afterSnapshot);
    ASSERT_TRUE(Op(1).beforeSnapshot);
    EXPECT_EQ(Op(1).beforeSnapshot->vertexIds.size(), 1u) << "the mesh just before b";
    EXPECT_FALSE(Op(2).afterSnapshot || Op(2).beforeSnapshot) << "snapshots after the current one are dropped";
    EXPECT_EQ(Op(2).runs, 1);
    EXPECT_EQ(project.Mesh().vertexIds.size(), 2u);

    // Editing the current operation re-runs it alone from its before-snapshot.
    const ReplaySummary single = Replay();
    EXPECT_TRUE(single.singleRerun);
    EXPECT_EQ(Op(0).runs, 1);
    EXPECT_EQ(Op(1).runs, 3);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Mesh rebuilt in 60 ms (only 'b' re-run)"});
    EXPECT_EQ(project.Mesh().vertexIds.size(), 2u);
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(ReplayFixture, TheCurrentOperationsOwnAfterSnapshotIsNoStartingPoint) {
    Add("a", 60 * kMs);
    Replay();
    ASSERT_TRUE(Op(0).afterSnapshot);
    list.current = 0;
    EXPECT_EQ(Replay().operationsRun, 1) << "from an empty mesh";
    EXPECT_EQ(Op(0).runs, 2);
    EXPECT_EQ(project.Mesh().vertexIds.size(), 1u);
}

TEST_F(ReplayFixture, AnEmptyListClearsTheMeshLogsCountZeroAndStillSendsTheEvent) {
    fixtures::AddVertices(project.Mesh(), {{0, 0, 0}});
    MakeSet(project.Mesh(), SetKind::Surface, "x");
    MakeSet(project.Mesh(), SetKind::Surface, "X");
    const ReplaySummary summary = Replay();
    EXPECT_EQ(summary.operationsRun, 0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Mesh rebuilt in 0 ms (0 operation(s) replayed)"});
    EXPECT_EQ(events, std::vector<ModelEvent>{kRebuilt});
    EXPECT_EQ(project.Mesh().library->GetNumberOfVertexElements(), 0);
    EXPECT_TRUE(project.Mesh().surfaceSets.sets.empty());
}

TEST_F(ReplayFixture, AFailingOperationIsReportedAndTheReplayGoesOn) {
    Add("a", kMs);
    // A vertex set editor whose member names a vertex the mesh does not have:
    // the library refuses the set.
    auto editor = std::make_unique<MeshItemCreateVertexElementSet>("bad");
    editor->members = {99};
    list.operations.push_back(std::move(editor));
    Add("c", kMs);
    Replay();
    EXPECT_EQ(log.CountStartingWith("ERROR: Failed to create vertex element set 'bad': "), 1);
    EXPECT_TRUE(list.operations[1]->lastRunFailed);
    EXPECT_FALSE(Op(0).lastRunFailed);
    EXPECT_FALSE(Op(2).lastRunFailed);
    EXPECT_EQ(FindSetIdByName(project.Mesh().vertexSets, "bad"), -1);
    EXPECT_EQ(Op(2).runs, 1);
    EXPECT_EQ(log.lines.back(), "Mesh rebuilt in 2 ms (3 operation(s) replayed)");
}

TEST(Replay, ModelItemsFollowTheirSetsAndAreAppliedAgainWhenTheyMoved) {
    // An element set editor, then a surface table; a shell structure uses the
    // table's surface set. Deleting the editor gives the table's set another
    // id: the replay re-links the structure (by creator, silently) and applies
    // it again.
    ProjectData p;
    GiveLibrary(p);
    fixtures::AddVertices(p.Mesh(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    MeshData base = p.Mesh().Clone();
    MeshOperationList list;
    auto seed = std::make_unique<ScriptedOperation>("seed", [&](ScriptedOperation&, ProjectData& project,
                                                                const LogLine&) { project.Mesh() = base.Clone(); });
    list.operations.push_back(std::move(seed));
    list.operations.push_back(MakeMeshItem(3, "patch"));
    auto skin = std::make_unique<MeshItemCreateSurfaceElements>("skin");
    skin->rows = {{1, 4, {1001, 1002, 1003, 1004}}};
    list.operations.push_back(std::move(skin));
    for (auto& op : list.operations) ASSERT_TRUE(PlaceNewMeshOperation(*op, p, list));
    ModelItemList items;
    auto shell = std::make_unique<ModelItemCreateShellStructure>("shell_1", 1);
    ModelItemCreateShellStructure& structure = *shell;
    items.push_back(std::move(shell));

    Lines log;
    ReplayHooks still;  // no run leaves a snapshot
    still.clock = [] { return std::int64_t{0}; };
    ReplayMeshOperations(list, items, p, log.Sink(), still);
    structure.record.surfaceSetId = FindSetIdByName(p.Mesh().surfaceSets, "skin");
    ASSERT_EQ(structure.record.surfaceSetId, 1);
    structure.ExecuteModelItem(p, log.Sink());
    structure.Apply(p, log.Sink());

    list.operations.erase(list.operations.begin() + 1);
    log.lines.clear();
    ReplayMeshOperations(list, items, p, log.Sink(), still);
    EXPECT_EQ(structure.record.surfaceSetId, 0);
    EXPECT_EQ(p.shellStructures.items.at(structure.id).surfaceSetId, 0) << "applied again";
    EXPECT_EQ(log.lines.back(), "Saved shell structure: shell_1");
    EXPECT_EQ(log.CountStartingWith("WARNING"), 0);

    // A surface set named like the table's set in other letter case is warned
    // about after the replay.
    auto clash = std::make_unique<MeshItemCreateSurfaceElementSet>("SKIN");
    list.operations.push_back(std::move(clash));
    log.lines.clear();
    ReplayMeshOperations(list, items, p, log.Sink(), still);
    EXPECT_EQ(log.CountStartingWith("WARNING: 2 surface sets are named 'skin' (letter case aside)"), 1);
    EXPECT_EQ(log.CountStartingWith("Saved shell structure"), 0) << "the reference did not move";
}

TEST(ClearMeshCommand, EmptiesTheMeshAndLeavesTheOperations) {
    ProjectData p;
    std::vector<ModelEvent> events;
    p.AddModelListener([&](const ModelEvent& e) { events.push_back(e); });
    Lines log;
    ClearProjectMesh(p, log.Sink());
    EXPECT_TRUE(log.lines.empty()) << "no mesh library object: nothing to clear";
    EXPECT_TRUE(events.empty());

    GiveLibrary(p);
    fixtures::AddVertices(p.Mesh(), {{0, 0, 0}});
    ClearProjectMesh(p, log.Sink());
    EXPECT_EQ(log.lines, std::vector<std::string>{"Mesh data cleared"});
    EXPECT_EQ(events, std::vector<ModelEvent>{kRebuilt});
    EXPECT_EQ(p.Mesh().library->GetNumberOfVertexElements(), 0);
}

namespace {

// The coordinates of a vertex given by index.
std::array<double, 3> At(const MeshData& mesh, int index) {
    const double* xyz = mesh.library->GetVertexElementsDefinition() + 3 * index;
    return {xyz[0], xyz[1], xyz[2]};
}

}  // namespace

// Element rows, constraint and force rows and the master node of a
// multi-point constraint name their nodes by ID. A replay in which an earlier
// node table grows moves every later vertex to another index; each of them
// still reaches the vertex it named, and a node ID that disappears is reported
// instead of silently taking another vertex.
TEST(Replay, RowsStayOnTheirNodesWhenAReplayRenumbersTheVertices) {
    ProjectData p;
    GiveLibrary(p);
    MeshOperationList list;
    auto lead = std::make_unique<MeshItemCreateVertexElements>("lead");
    lead->rows = {{100, 10, 0, 0}, {101, 11, 0, 0}};
    MeshItemCreateVertexElements& leadTable = *lead;
    auto corners = std::make_unique<MeshItemCreateVertexElements>("corners");
    corners->rows = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0}};
    MeshItemCreateVertexElements& cornerTable = *corners;
    auto skin = std::make_unique<MeshItemCreateSurfaceElements>("skin");
    skin->rows = {{1, 4, {1, 2, 3, 4}}};
    auto edge = std::make_unique<MeshItemCreateLineElements>("edge");
    edge->rows = {{1, {2, 3}}};
    for (auto* op : std::initializer_list<MeshItem*>{lead.get(), corners.get(), skin.get(), edge.get()})
        ASSERT_TRUE(PlaceNewMeshOperation(*op, p, list));
    list.operations.push_back(std::move(lead));
    list.operations.push_back(std::move(corners));
    list.operations.push_back(std::move(skin));
    list.operations.push_back(std::move(edge));

    ModelItemList items;
    auto constraint = std::make_unique<ModelItemCreateConstraint>("root", 1);
    constraint->record.rows = {{TargetKind::Node, 3, 7}};
    auto force = std::make_unique<ModelItemCreateForce>("tip", 2);
    force->record.rows = {{TargetKind::Node, 4, true, {0, 0, -100.0, 0, 0, 0}}};
    auto mpc = std::make_unique<ModelItemCreateMpc>("rbe", 3);
    mpc->record.masterNode = 1;
    ModelItemCreateMpc& rbe = *mpc;
    items.push_back(std::move(constraint));
    items.push_back(std::move(force));
    items.push_back(std::move(mpc));

    Lines log;
    ReplayHooks still;  // no run leaves a snapshot
    still.clock = [] { return std::int64_t{0}; };
    auto replayAndApply = [&] {
        log.lines.clear();
        ReplayMeshOperations(list, items, p, log.Sink(), still);
        rbe.record.slaveSetKind = TargetKind::LineSet;
        rbe.record.slaveSetId = FindSetIdByName(p.Mesh().lineSets, "edge");
        for (const auto& item : items) item->Apply(p, log.Sink());
    };
    // What every row reaches: the coordinates of the vertices it resolves to.
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        const MeshData& mesh = std::as_const(p).Mesh();
        ASSERT_EQ(mesh.surfaceIds.size(), 1u);
        const int* quad = mesh.library->GetSurfaceElementDefinition(0);
        ASSERT_NE(quad, nullptr);
        const std::array<std::array<double, 3>, 4> corners = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(At(mesh, quad[k]), corners[k]) << "corner " << k;
        const int* line = mesh.library->GetLineElementDefinition(0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(At(mesh, line[0]), corners[1]);
        EXPECT_EQ(At(mesh, line[1]), corners[2]);

        const auto fixed = ResolveConstraintNodes(p.constraints.items.at(1), mesh);
        ASSERT_EQ(fixed.size(), 1u);
        EXPECT_EQ(At(mesh, fixed[0].first), corners[2]);
        const auto loads = ResolveNodalForces(p.forces.items.at(2), mesh);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(At(mesh, loads[0].node), corners[3]);
        const int master = GetMpcMasterNode(p.mpcs.items.at(3), mesh);
        ASSERT_GE(master, 0);
        EXPECT_EQ(At(mesh, master), corners[0]);
        EXPECT_EQ(log.CountStartingWith("ERROR"), 0);
        EXPECT_EQ(log.CountStartingWith("WARNING"), 0);
    };
    replayAndApply();
    EXPECT_EQ(p.Mesh().VertexIndexOfId(1), 2);
    check("first build");

    // The lead table grows by two vertices: the corners move two places on.
    leadTable.rows.push_back({102, 12, 0, 0});
    leadTable.rows.push_back({103, 13, 0, 0});
    replayAndApply();
    EXPECT_EQ(p.Mesh().VertexIndexOfId(1), 4);
    check("after the renumbering");
    EXPECT_TRUE(log.Has("Saved multi point constraint: rbe (rigid, 2 slave nodes)"));

    // A node that is gone is reported, never replaced by another vertex.
    cornerTable.rows.erase(cornerTable.rows.begin() + 2);  // ID 3
    replayAndApply();
    EXPECT_TRUE(log.Has("ERROR: Node ID 3 not found for element 1, element skipped.")) << log.lines.size();
    EXPECT_TRUE(log.Has("WARNING: Model item 'root': row 1 names node ID 3, which no vertex of the mesh bears; it "
                        "names no node until one does again"));
    EXPECT_TRUE(ResolveConstraintNodes(p.constraints.items.at(1), std::as_const(p).Mesh()).empty());
}

TEST_F(ReplayFixture, TheMeshBeforeAnOperationIsMadeFromTheHistoryAndTheProjectsMeshStays) {
    Add("a", 1 * kMs);
    Add("b", 60 * kMs);
    Add("c", 1 * kMs);
    Add("d", 1 * kMs);
    Replay();  // no current operation: every one ran, none keeps a before-snapshot
    ASSERT_TRUE(Op(1).afterSnapshot);
    for (int i = 0; i < 4; ++i) ASSERT_FALSE(Op(i).beforeSnapshot);
    const MeshData* document = &std::as_const(project).Mesh();
    const Lattisor::ILattisor* library = document->library.get();

    // Before d: from b's after-snapshot, c runs once more; a and b do not.
    const std::unique_ptr<MeshData> beforeD = BuildMeshBeforeOperation(list, 3, project);
    ASSERT_TRUE(beforeD);
    EXPECT_EQ(beforeD->vertexIds, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(beforeD->vertexSets.sets.size(), 3u);
    EXPECT_EQ(Op(0).runs, 1);
    EXPECT_EQ(Op(1).runs, 1);
    EXPECT_EQ(Op(2).runs, 2);
    EXPECT_EQ(Op(3).runs, 1);
    // Before a: the empty mesh, nothing runs.
    const std::unique_ptr<MeshData> beforeA = BuildMeshBeforeOperation(list, 0, project);
    ASSERT_TRUE(beforeA);
    EXPECT_TRUE(beforeA->vertexIds.empty());
    EXPECT_EQ(Op(0).runs, 1);

    // The project's mesh (the same document and library object, which the
    // views draw), the snapshots and the log are as they were.
    EXPECT_EQ(&std::as_const(project).Mesh(), document);
    EXPECT_EQ(std::as_const(project).Mesh().library.get(), library);
    EXPECT_EQ(project.Mesh().vertexIds, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(project.Mesh().vertexSets.sets.size(), 4u);
    EXPECT_TRUE(Op(1).afterSnapshot);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Op(i).beforeSnapshot);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(events, std::vector<ModelEvent>{kRebuilt});

    // Out of range, and an operation after the current one (it does not apply).
    EXPECT_FALSE(BuildMeshBeforeOperation(list, 4, project));
    EXPECT_FALSE(BuildMeshBeforeOperation(list, -1, project));
    list.current = 1;
    Replay();
    EXPECT_FALSE(BuildMeshBeforeOperation(list, 2, project));
    // The current operation: a copy of its before-snapshot.
    const std::unique_ptr<MeshData> beforeB = BuildMeshBeforeOperation(list, 1, project);
    ASSERT_TRUE(beforeB);
    EXPECT_EQ(beforeB->vertexIds, (std::vector<std::int32_t>{1}));
}

TEST_F(ReplayFixture, TheKeptMeshBeforeAnOperationIsBuiltOnceAndFreshAfterADrop) {
    Add("a", 1 * kMs);
    Add("b", 1 * kMs);
    Add("c", 1 * kMs);
    Add("d", 1 * kMs);
    Replay();
    MeshBeforeCache cache;

    // Built once for d: the edits of a session read the same mesh.
    const std::shared_ptr<const MeshData> first = cache.Get(list, 3, project);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vertexIds, (std::vector<std::int32_t>{1, 2, 3}));
    for (int turn = 0; turn < 3; ++turn) EXPECT_EQ(cache.Get(list, 3, project), first);
    EXPECT_EQ(cache.Builds(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Op(i).runs, 2) << "one replay, one build";

    // Another operation has a mesh of its own.
    const std::shared_ptr<const MeshData> beforeC = cache.Get(list, 2, project);
    ASSERT_TRUE(beforeC);
    EXPECT_EQ(beforeC->vertexIds, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(cache.Builds(), 2);

    // The history changes (a goes) and its owner drops what it kept: the next
    // edit reads the mesh of the new history, while a reader that still holds
    // the old one reads it unchanged.
    list.operations.erase(list.operations.begin());
    Replay();
    cache.Drop();
    EXPECT_FALSE(cache.Holds());
    const std::shared_ptr<const MeshData> fresh = cache.Get(list, 2, project);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->vertexIds, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(fresh->vertexSets.sets.size(), 2u);
    EXPECT_EQ(FindSetIdByName(fresh->vertexSets, "a"), -1);
    EXPECT_EQ(beforeC->vertexIds, (std::vector<std::int32_t>{1, 2}));
    EXPECT_GE(FindSetIdByName(beforeC->vertexSets, "a"), 0);
    EXPECT_EQ(cache.Builds(), 3);
    // Out of range: nothing is kept.
    EXPECT_FALSE(cache.Get(list, 7, project));
    EXPECT_FALSE(cache.Holds());
}

TEST_F(ReplayFixture, TheMeshBeforeAnOperationCopiesNothingOfADocumentARunReads) {
    Add("a", 1 * kMs);
    Add("b", 1 * kMs);
    Add("c", 1 * kMs);
    Replay();
    // A task's run reads the project's document meanwhile.
    const std::shared_ptr<const MeshData> share = project.ShareMesh();
    const Lattisor::ILattisor* library = share->library.get();
    const std::unique_ptr<MeshData> before = BuildMeshBeforeOperation(list, 2, project);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->vertexIds, (std::vector<std::int32_t>{1, 2}));
    EXPECT_NE(before->library.get(), library) << "a library object of its own";
    // The project still works on the document the run reads: it was set aside
    // and brought back, not copied away from the run.
    EXPECT_EQ(&std::as_const(project).Mesh(), share.get());
    EXPECT_EQ(share->library.get(), library);
    EXPECT_EQ(share->vertexIds, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(share->vertexSets.sets.size(), 3u);
}
