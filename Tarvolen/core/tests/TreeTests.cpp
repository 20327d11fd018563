// What the tree panels decide without windows: group paths and runs, moves
// between groups, unique names and rename checks, the progress display and
// the stopping of tasks off the GUI thread, set listings and their CSV.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "ItemTestSupport.h"
#include "tasks/TasksItem.h"
#include "items/MeshOperations.h"
#include "trees/EditHandleDrag.h"
#include "trees/GroupPaths.h"
#include "trees/ModelMarkers.h"
#include "trees/SetListing.h"
#include "trees/TaskProgress.h"
#include "trees/TreeNames.h"

using namespace items_test;

namespace {

// Checks the logic behind the tree panels by calling it on small literal inputs and comparing the
// results. For groups, a list of slash-separated paths, one per operation, is the record of the
// grouping, and runs are inclusive index ranges into it. The rename tests first run operations
// into a project, so that sets exist before a new name is checked against them. The stopping tests
// hold a worker back with a condition variable and release it themselves. The listing and marker
// tests use meshes whose IDs differ from their indices, so that a mix-up of the two fails.
TEST(GroupPathHelpers, SplitJoinLeafAndRebase) {
    EXPECT_TRUE(SplitGroupPath("").empty());
    EXPECT_EQ(SplitGroupPath("A/B"), (std::vector<std::string>{"A", "B"}));
    // Empty parts are kept, so a trailing slash yields an empty last part. The empty path is the
    // exception: it has no parts at all, which is how top level is told apart from a group.
    EXPECT_EQ(SplitGroupPath("A/"), (std::vector<std::string>{"A", ""}));
    EXPECT_EQ(JoinGroupPath({"A", "B", "C"}, 2), "A/B");
    // The second argument is how many leading parts to join. A count beyond the end, 9 for two
    // parts, joins what there is.
    EXPECT_EQ(JoinGroupPath({"A", "B"}, 9), "A/B");
    EXPECT_EQ(GroupPathLeaf("A/B/C"), "C");
    EXPECT_EQ(GroupPathLeaf("A"), "A");
    struct Case {
        const char* path;
        const char* oldPrefix;
        const char* newPrefix;
        const char* expected;
    };
    const Case cases[] = {
        {"A/B/C", "A/B", "A", "A/C"},  // ungrouping B of A: an inner group moves up one level
        {"A", "A", "", ""},            // ungrouping a top-level group
        {"A/B", "A", "", "B"},
        {"", "", "G", "G"},            // grouping at top level
        {"X", "", "G", "G/X"},
        {"A/B/D", "A/B", "A/C", "A/C/D"},  // renaming B to C
    };
    // With an empty new prefix the separator must go along with the old one: A/B without A is B,
    // not /B. With an empty old prefix a separator is put in, unless the path itself is empty, so
    // X becomes G/X but the empty path becomes just G.
    for (const Case& c : cases) EXPECT_EQ(RebaseGroupPath(c.path, c.oldPrefix, c.newPrefix), c.expected) << c.path;
}

TEST(GroupTree, RunsOfSharedPathsBecomeGroupNodesInListOrder) {
    // The position in the list is the operation's index. Operations 1 to 3 all lie in A or below
    // it and form one run, the empty path at 4 ends it, and 5 starts another, which makes four
    // top-level entries.
    const std::vector<GroupTreeEntry> top = BuildGroupTree({"", "A", "A", "A/B", "", "A"});
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].operation, 0);
    const GroupTreeEntry& a = top[1];
    // A group node carries -1 in place of an operation index.
    EXPECT_EQ(a.operation, -1);
    EXPECT_EQ(a.path, "A");
    EXPECT_EQ(a.first, 1);
    // The range is inclusive and covers nested groups too: it ends at 3 although operation 3
    // belongs to A/B.
    EXPECT_EQ(a.last, 3);
    ASSERT_EQ(a.children.size(), 3u);
    EXPECT_EQ(a.children[0].operation, 1);
    EXPECT_EQ(a.children[1].operation, 2);
    EXPECT_EQ(a.children[2].path, "A/B");
    ASSERT_EQ(a.children[2].children.size(), 1u);
    EXPECT_EQ(a.children[2].children[0].operation, 3);
    EXPECT_EQ(top[2].operation, 4);
    EXPECT_EQ(top[3].path, "A") << "the same path after other operations is a second node";
    EXPECT_EQ(top[3].first, 5);
    EXPECT_EQ(top[3].last, 5);
}

TEST(GroupCheck, OnlyNeighboursAtOneLevelGroup) {
    // An output parameter shared by all the calls below; its value is checked only after the call
    // that returns Ok.
    OperationRun merged;
    EXPECT_EQ(CheckGroupableRuns({}, true, 5, merged), GroupableCheck::Empty);
    EXPECT_EQ(CheckGroupableRuns({{1, 1}, {3, 3}}, true, 5, merged), GroupableCheck::NotConsecutive);
    // Runs 1 and 2 do touch here, so it is the false flag alone that turns the answer into
    // NotSideBySide.
    EXPECT_EQ(CheckGroupableRuns({{1, 1}, {2, 2}}, false, 5, merged), GroupableCheck::NotSideBySide);
    // A group of operations 1..3 and the operation after it.
    ASSERT_EQ(CheckGroupableRuns({{4, 4}, {1, 3}}, true, 5, merged), GroupableCheck::Ok);
    // The runs were passed out of order, {4, 4} before {1, 3}. They still merge into 1..4, because
    // 4 directly follows 3.
    EXPECT_EQ(merged.first, 1);
    EXPECT_EQ(merged.last, 4);

    EXPECT_EQ(ProposedGroupName({"", "", ""}), "group_1");
    // Three operations lie in two different groups, wing and wing/ribs, and the proposal is number
    // 3. Counting the operations instead would lead to 4.
    EXPECT_EQ(ProposedGroupName({"wing", "wing", "wing/ribs"}), "group_3");
    EXPECT_EQ(GroupNameProblem(""), "The name cannot be empty.");
    EXPECT_EQ(GroupNameProblem("a/b"), "A group name cannot contain '/'.");
    EXPECT_EQ(GroupNameProblem("ribs"), "");
}

TEST(GroupChange, PathsMoveWithTheirInnerStructureAndExpansionFollows) {
    // Renaming B inside A to C.
    std::vector<std::string> paths = {"", "A/B", "A/B/D", "A"};
    std::set<std::string> expanded = {"A/B", "A/B/D"};
    // The callback has to be applied to the expanded paths as well as to the run. Otherwise a
    // renamed group would lose its entry in the set and appear collapsed. Operation 3, outside the
    // run, keeps A.
    ChangeGroupPaths(paths, {1, 2}, [](const std::string& p) { return RebaseGroupPath(p, "A/B", "A/C"); }, expanded);
    EXPECT_EQ(paths, (std::vector<std::string>{"", "A/C", "A/C/D", "A"}));
    EXPECT_TRUE(expanded.count("A/C"));
    EXPECT_TRUE(expanded.count("A/C/D"));

    // Grouping a group and the operation after it as G keeps the inner group.
    paths = {"X", "X", "", ""};
    expanded.clear();
    // Each path in 0..2 gets G in front, whatever its own depth: X becomes G/X and the empty path
    // becomes G. The last operation has the same empty path but lies outside the run, so it stays
    // at top level.
    ChangeGroupPaths(paths, {0, 2}, [](const std::string& p) { return RebaseGroupPath(p, "", "G"); }, expanded);
    EXPECT_EQ(paths, (std::vector<std::string>{"G/X", "G/X", "G", ""}));

    // Ungrouping A at top level.
    paths = {"A", "A/B", "A"};
    ChangeGroupPaths(paths, {0, 2}, [](const std::string& p) { return RebaseGroupPath(p, "A", ""); }, expanded);
    EXPECT_EQ(paths, (std::vector<std::string>{"", "B", ""}));
}

TEST(GroupMoves, NeighboursOfferTheirGroupsOnce) {
    // Joins label and target into one string per move, so that a single comparison checks wording,
    // target, order and number of entries.
    auto labels = [](const std::vector<GroupMove>& moves) {
        std::vector<std::string> out;
        for (const GroupMove& m : moves) out.push_back(m.label + " -> " + m.target);
        return out;
    };
    // The neighbour above lies in A/B, so each level of its path is offered, the outermost first.
    // The last argument is the group the run is in now; it is empty here, so there is nothing to
    // remove it from.
    EXPECT_EQ(labels(GroupMoveEntries({"A/B", "", ""}, {1, 1}, "")),
              (std::vector<std::string>{"Add to 'A' (above) -> A", "Add to 'B' (above) -> A/B"}));
    EXPECT_EQ(labels(GroupMoveEntries({"A/B", "", "A"}, {1, 1}, "")),
              (std::vector<std::string>{"Add to 'A' (above) -> A", "Add to 'B' (above) -> A/B"}))
        << "A below is offered once";
    // The run already fills A/B and has only a top-level neighbour, which offers no group. What
    // remains is the step out, whose target is the parent path A.
    EXPECT_EQ(labels(GroupMoveEntries({"", "A/B", "A/B"}, {1, 2}, "A/B")),
              (std::vector<std::string>{"Remove from 'B' -> A"}));
    // The last valid index is 1, so a run up to 5 must give no entries instead of reading past the
    // end.
    EXPECT_TRUE(GroupMoveEntries({"", ""}, {0, 5}, "").empty()) << "a run outside the list";
}

TEST(TreeNames, UniqueNamesAndPageNames) {
    // Wing blocks wing because letter case is ignored, and wing_2.x blocks wing_2 because the part
    // before the dot counts as taken. The first free name is therefore wing_3.
    EXPECT_EQ(MakeUniqueName({"Wing", "wing_2.x"}, "wing"), "wing_3");
    // Sharing the first letters is not a clash: wingtip has no dot after wing, unlike wing.front
    // below.
    EXPECT_EQ(MakeUniqueName({"wingtip"}, "wing"), "wing");
    EXPECT_EQ(MakeUniqueName({"wing.front"}, "wing"), "wing_2");
    EXPECT_TRUE(NameTakenIgnoringCase({"steel", "Alu"}, 1, "STEEL"));
    EXPECT_FALSE(NameTakenIgnoringCase({"steel", "Alu"}, 1, "ALU")) << "the item itself is skipped";
    EXPECT_EQ(NewPageName({"Page 1", "Page 2", "Page 3"}), "Page 4");
    // Page 2 is free, but the gap is not filled.
    EXPECT_EQ(NewPageName({"Page 1", "page 3", "x"}), "Page 4");
    EXPECT_EQ(TakenNameMessage("task", "Run"), "A task named 'Run' already exists (letter case is ignored).");
}

// Two operations with sets, as a project would hold them after a run.
struct RenameFixture {
    ProjectData project;
    MeshOperationList list;

    // Runs the operation at once, so its sets are in the project's mesh when Add returns. The
    // returned reference stays valid as the list grows, because the list holds pointers and the
    // operation itself does not move.
    ScriptedOperation& Add(const std::string& name, ScriptedOperation::Body body) {
        auto op = std::make_unique<ScriptedOperation>(name, std::move(body));
        ScriptedOperation& ref = *op;
        list.operations.push_back(std::move(op));
        ref.ExecuteMeshOperation(project, {});
        return ref;
    }
    RenameFixture() { GiveLibrary(project); }
};

TEST(OperationRename, RefusesDuplicatesAndSetNameConflicts) {
    RenameFixture f;
    // Both set names begin with the operation's name and so would follow a rename. Renaming to
    // wing would turn extrude_1.front into wing.front, which clashes with the WING.front made by
    // skin below.
    f.Add("extrude_1", [](ScriptedOperation& self, ProjectData& p, const LogLine&) {
        MakeSet(p.Mesh(), SetKind::Surface, "extrude_1", &self);
        MakeSet(p.Mesh(), SetKind::Face, "extrude_1.front", &self);
    });
    f.Add("skin", [](ScriptedOperation& self, ProjectData& p, const LogLine&) {
        MakeSet(p.Mesh(), SetKind::Face, "WING.front", &self);
        MakeSet(p.Mesh(), SetKind::Vertex, "tip", &self);
    });
    // This operation makes no sets, yet the name Tip is refused for it below. The check therefore
    // cannot rely only on sets that already exist.
    f.Add("empty", {});
    const MeshData& mesh = std::as_const(f.project).Mesh();

    struct Case {
        int index;
        const char* name;
        bool ok;
        const char* message;
    };
    // The index picks the operation to rename. Extrude_1 is accepted for operation 0 because an
    // operation does not clash with its own name or its own sets.
    const Case cases[] = {
        {0, "", false, "The name cannot be empty."},
        {0, "SKIN", false, "A mesh operation named 'SKIN' already exists (letter case is ignored)."},
        {0, "wing", false,
         "The mesh operation 'skin' already has a set named 'WING.front', which this operation's set would be named "
         "(letter case is ignored)."},
        {2, "Tip", false,
         "The mesh operation 'skin' already has a set named 'tip', which this operation's set would be named "
         "(letter case is ignored)."},
        {0, "hull", true, ""},
        {0, "Extrude_1", true, ""},
    };
    for (const Case& c : cases) {
        const RenameCheck check = CheckOperationRename(f.list, c.index, c.name, mesh);
        EXPECT_EQ(check.ok, c.ok) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
    EXPECT_EQ(f.list.operations[0]->name, "extrude_1") << "the check renames nothing";
    EXPECT_EQ(FindById(mesh.faceSets, 0)->name, "extrude_1.front");
}

TEST(OperationRename, SetNamesChosenForTheSetsStayAndNeverCoincide) {
    RenameFixture f;
    // Only the first set carries the operation's name. The names spar and rib do not begin with
    // it, so a rename has to leave them as they are.
    ScriptedOperation& op = f.Add("extrude_1", [](ScriptedOperation& self, ProjectData& p, const LogLine&) {
        self.outputSetId = MakeSet(p.Mesh(), SetKind::Line, "extrude_1", &self);
        self.outputKind = SetKind::Line;
        MakeSet(p.Mesh(), SetKind::Line, "spar", &self);
        MakeSet(p.Mesh(), SetKind::Line, "rib", &self);
    });
    MeshData& mesh = f.project.Mesh();
    const RenameCheck check = CheckOperationRename(f.list, 0, "wing", mesh);
    ASSERT_TRUE(check.ok) << check.message;
    // Called directly, not through RenameOperationKeepingChosenNames, so here the operation's own
    // rename has to spare the chosen names.
    op.Rename("wing", mesh);
    // Giving every set that does not begin with the operation name the new
    // name would call spar and rib both "wing".
    EXPECT_EQ(FindById(mesh.lineSets, 0)->name, "wing");
    EXPECT_EQ(FindById(mesh.lineSets, 1)->name, "spar");
    EXPECT_EQ(FindById(mesh.lineSets, 2)->name, "rib");
}

// An operation whose rename gives every set it made the new name with a
// suffix, as some kinds name their derived sets.
class WholesaleRename final : public MeshItem {
public:
    explicit WholesaleRename(std::string name) : MeshItem(-101, std::move(name)) {}
    void Apply(ProjectData& project, const LogLine&) override {
        // Rename picks the suffix by position in this list, so a second run must start from an
        // empty one. Otherwise positions 0 and 1 would still refer to the sets of the earlier run.
        outputSets.clear();
        MakeSet(project.Mesh(), SetKind::Vertex, name + ".start", this);
        MakeSet(project.Mesh(), SetKind::Vertex, name + ".end", this);
    }
    // Overwrites the names without looking at what they are now, so a name chosen for a set is
    // lost unless the caller puts it back.
    void Rename(const std::string& newName, MeshData& mesh) override {
        const char* suffixes[] = {".start", ".end"};
        // The second bound keeps the index inside the two suffixes, however many sets are listed.
        for (std::size_t i = 0; i < outputSets.size() && i < 2; ++i) {
            NamedSet& set = mesh.vertexSets.sets.at(outputSets[i].setId);
            // Must come before the assignment below: the old name is the key, and after the
            // assignment it would be gone.
            mesh.setRenames[set.name] = newName + suffixes[i];
            set.name = newName + suffixes[i];
        }
        name = newName;
    }
};

TEST(OperationRename, ANameChosenForASetSurvivesEveryKindOfRename) {
    RenameFixture f;
    auto op = std::make_unique<WholesaleRename>("spar");
    WholesaleRename& ref = *op;
    f.list.operations.push_back(std::move(op));
    ref.ExecuteMeshOperation(f.project, {});
    MeshData& mesh = f.project.Mesh();
    // Writing the field directly leaves no entry in setRenames, and the name no longer begins with
    // spar. That is how a chosen name is recognised.
    mesh.vertexSets.sets.at(ref.outputSets[0].setId).name = "root_point";  // chosen by the user
    ASSERT_TRUE(CheckOperationRename(f.list, 0, "beam", mesh).ok);
    // On its own, the class's Rename would call this set beam.start and record root_point as
    // renamed to it. The wrapper has to undo both, while spar.end still becomes beam.end and stays
    // recorded.
    RenameOperationKeepingChosenNames(ref, "beam", mesh);
    EXPECT_EQ(ref.name, "beam");
    EXPECT_EQ(mesh.vertexSets.sets.at(ref.outputSets[0].setId).name, "root_point");
    EXPECT_EQ(mesh.vertexSets.sets.at(ref.outputSets[1].setId).name, "beam.end");
    EXPECT_EQ(mesh.setRenames.count("root_point"), 0u);
    EXPECT_EQ(mesh.setRenames.at("spar.end"), "beam.end");
}

TEST(ProgressDisplay, LabelStepAndPercent) {
    // The arguments are the fraction done, the elapsed seconds and whether the task is paused. Of
    // 60 steps, 0.374 gives 22.44 and so step 22. The 125.7 seconds show as 2:05, since the
    // fraction of a second is dropped.
    const ProgressDisplay running = ProgressOf(0.374, 125.7, false);
    EXPECT_EQ(running.step, 22);
    EXPECT_EQ(running.percent, 37);
    EXPECT_EQ(ProgressLabel("Static", running), "Static  37%  2:05");
    EXPECT_EQ(ProgressLabel("Static", ProgressOf(0.374, 125.7, true)), "Static  37%  2:05 (paused)");
    EXPECT_EQ(ProgressLabel("Long", ProgressOf(0.5, 3725, false)), "Long  50%  62:05") << "minutes go past 59";
    EXPECT_EQ(ProgressOf(1.0, 0, false).step, 60);
    EXPECT_EQ(ProgressOf(0.0, 0, false).step, 0);
    EXPECT_EQ(ProgressOf(7.0, -3, false).step, 60) << "clamped";
    // NaN compares false with everything, so a plain range check can let it through to the
    // conversion to an integer. It has to end up as step 0.
    EXPECT_EQ(ProgressOf(std::nan(""), 0, false).step, 0);
}

TEST(ProgressDisplay, RingPixelsFillClockwiseFromTwelve) {
    const int n = 40;
    // Pixels are stored row by row from the top, four bytes each with alpha last. The colour is
    // not premultiplied: the grey ring has 128 in its colour bytes with an alpha of only 115.
    auto at = [&](const std::vector<std::uint8_t>& px, int x, int y) {
        const std::uint8_t* p = &px[(y * n + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<std::uint8_t> quarter = ProgressRingPixels(n, 0.25);
    ASSERT_EQ(quarter.size(), static_cast<std::size_t>(n * n * 4));
    EXPECT_EQ(at(quarter, 20, 20)[3], 0) << "the centre is clear";
    EXPECT_EQ(at(quarter, 0, 0)[3], 0) << "a corner is clear";
    // Inside the ring (radius 14.4 of 10.4 .. 18.4): to the right of twelve
    // o'clock it is filled, to the left not.
    EXPECT_EQ(at(quarter, 25, 6), (std::vector<int>{56, 160, 255, 255}));
    // Columns 14 and 25 mirror each other about the middle of the 40 columns, so the two pixels
    // differ only in their side of twelve o'clock.
    EXPECT_EQ(at(quarter, 14, 6), (std::vector<int>{128, 128, 128, 115}));
    const std::vector<std::uint8_t> empty = ProgressRingPixels(n, 0.0);
    EXPECT_EQ(at(empty, 25, 6), (std::vector<int>{128, 128, 128, 115})) << "step 0 is the empty grey ring";
}

// A task whose stop waits until the test lets its worker end.
class SlowTask final : public TasksItem {
public:
    // Blocks until Release has been called. The predicate covers spurious wake-ups and a Release
    // that comes before the wait begins.
    void StopAndJoin() override {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return release; });
        stopped = true;
    }
    void Release() {
        {
            // The flag changes under the mutex, so the waiting thread cannot miss it between
            // testing the predicate and going to sleep.
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Atomic because the tests read it without taking the mutex.
    std::atomic<bool> stopped{false};
};

TEST(TaskStopper, StoppingNeverWaitsOnTheCallingThread) {
    auto task = std::make_shared<SlowTask>();
    TaskStopper stopper;
    // The follow-ups add 1 and 10, so a final 11 shows that each ran exactly once.
    int followUps = 0;
    const auto start = std::chrono::steady_clock::now();
    stopper.Stop(task, [&] { ++followUps; });
    stopper.Stop(task, [&] { followUps += 10; });  // a second request joins the first
    // Release comes later on this same thread, so a Stop that waited for the worker would hang
    // above and never reach this line. The generous limit only catches a slow return.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "Stop returned at once";
    EXPECT_TRUE(stopper.IsStopping(task.get()));
    EXPECT_EQ(stopper.Poll(), 0);
    EXPECT_EQ(followUps, 0) << "nothing follows while the worker runs";

    task->Release();
    // Polling is what completes a stop and runs its follow-ups, so it has to be repeated. The loop
    // gives up after about 5 seconds, 500 rounds of 10 ms, so that a stop that never completes
    // fails the test instead of hanging it.
    for (int i = 0; i < 500 && !stopper.Empty(); ++i) {
        stopper.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(stopper.Empty());
    EXPECT_TRUE(task->stopped);
    EXPECT_EQ(followUps, 11);
}

TEST(TaskStopper, TheDestructorWaitsForHelpersStillRunning) {
    // Declared outside the inner scope so that it outlives the stopper and can be examined after
    // the destructor has run.
    auto task = std::make_shared<SlowTask>();
    {
        TaskStopper stopper;
        stopper.Stop(task, {});
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            task->Release();
        });
        // Detached, because joining would itself wait for the release, and the test would no
        // longer show that the destructor does the waiting at the end of this scope.
        releaser.detach();
    }
    EXPECT_TRUE(task->stopped);
}

TEST(SetListing, PagesOfAThousandAndTheirText) {
    MeshData mesh = fixtures::EmptyMesh();
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < 1001; ++i) points.push_back({double(i), 0, 0});
    fixtures::AddVertices(mesh, points);
    // Moves the IDs away from the indices, so that a listing that printed indices would fail.
    for (std::size_t i = 0; i < mesh.vertexIds.size(); ++i) mesh.vertexIds[i] = 5000 + static_cast<int>(i);
    std::vector<int> all(1001), thousand(1000);
    for (int i = 0; i < 1001; ++i) all[i] = i;
    // Runs backwards from 1000 to 1, so the listing must keep the set's own order: index 1000
    // comes first as ID 6000, then 5999.
    for (int i = 0; i < 1000; ++i) thousand[i] = 1000 - i;
    const int big = fixtures::AddSet(mesh, SetKind::Vertex, "big", all);
    const int exact = fixtures::AddSet(mesh, SetKind::Vertex, "exact", thousand);
    const int none = fixtures::AddSet(mesh, SetKind::Vertex, "none", {});

    const SetListing bigSet = DescribeSet(mesh, SetKind::Vertex, big);
    EXPECT_EQ(bigSet.name, "big");
    EXPECT_EQ(bigSet.typeText, "Vertex Element Set");
    EXPECT_EQ(bigSet.count, 1001);
    // 1001 members are one full page of 1000 and one more. Exactly 1000 stay on a single page, and
    // an empty set still counts as one page.
    EXPECT_EQ(SetPageCount(bigSet.count), 2);
    EXPECT_EQ(SetPageText(mesh, bigSet, 1), "6000\n") << "the second page holds one member, by its ID";
    const SetListing exactSet = DescribeSet(mesh, SetKind::Vertex, exact);
    EXPECT_EQ(SetPageCount(exactSet.count), 1);
    EXPECT_EQ(SetPageText(mesh, exactSet, 0).substr(0, 10), "6000\n5999\n");
    const SetListing noneSet = DescribeSet(mesh, SetKind::Vertex, none);
    EXPECT_EQ(SetPageCount(noneSet.count), 1);
    EXPECT_EQ(SetPageText(mesh, noneSet, 0), "");
    std::ostringstream header;
    EXPECT_TRUE(WriteSetCsv(header, mesh, noneSet));
    EXPECT_EQ(header.str(), "VertexElementID\n") << "an empty set writes its header only";

    const SetListing unknown = DescribeSet(mesh, SetKind::Line, 42);
    EXPECT_EQ(unknown.name, "<unknown>");
    EXPECT_EQ(unknown.count, 0);
    std::ostringstream nothing;
    // The result tells an unknown set from an empty one: the empty set above succeeds with its
    // header, while this one fails and writes nothing.
    EXPECT_FALSE(WriteSetCsv(nothing, mesh, unknown));
    EXPECT_EQ(nothing.str(), "");

    // The export reads back as the members by ID, in order.
    std::ostringstream csv;
    ASSERT_TRUE(WriteSetCsv(csv, mesh, bigSet));
    std::istringstream in(csv.str());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "VertexElementID");
    int expected = 5000;
    int lines = 0;
    // The loop alone would also pass on an export cut short, which is why the lines are counted as
    // well.
    while (std::getline(in, line)) {
        EXPECT_EQ(std::stoi(line), expected++);
        ++lines;
    }
    EXPECT_EQ(lines, 1001);
}

TEST(SetListing, FaceSetMembersNameTheirElementAndFace) {
    MeshData mesh = fixtures::TwoBricks();
    // Each pair is an element index and a face number. They are given with element 1 first, but
    // the listing below starts with element 0, so the set orders its faces by element.
    std::vector<ElementFace> faces = {{1, 3}, {0, 6}};
    std::vector<OutputSet> created;
    mesh.AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::VOLUME, faces, "ends", created);
    ASSERT_EQ(created.size(), 1u);
    const SetListing set = DescribeSet(mesh, SetKind::Face, created[0].setId);
    EXPECT_EQ(set.typeText, "Face Set");
    ASSERT_EQ(set.count, 2);
    const std::string first = std::to_string(mesh.volumeIds[0]);
    const std::string second = std::to_string(mesh.volumeIds[1]);
    EXPECT_EQ(SetPageText(mesh, set, 0), first + ":6\n" + second + ":3\n");
    std::ostringstream csv;
    ASSERT_TRUE(WriteSetCsv(csv, mesh, set));
    EXPECT_EQ(csv.str(), "ElementID,FaceID\n" + first + ",6\n" + second + ",3\n");
}

// A 3 x 3 grid of vertices at z = 0 (vertex 3 j + i at (i, j, 0), IDs 1001
// on), its four quadrilaterals (IDs 3001 on, normals +z), a vertex set of all
// nine vertices and a face set of the quadrilaterals' fronts.
struct MarkerFixture {
    MeshData mesh = fixtures::EmptyMesh();
    int allVertices = -1;
    int fronts = -1;
    MarkerFixture() {
        std::vector<std::array<double, 3>> points;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) points.push_back({double(i), double(j), 0.0});
        fixtures::AddVertices(mesh, points);
        // The corners go round counter-clockwise seen from +z, for example 0, 1, 4, 3 for the
        // first one, which gives the normals their direction. Another order would flip the
        // pressure arrows.
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                fixtures::AddQuad(mesh, 3 * j + i, 3 * j + i + 1, 3 * j + i + 4, 3 * j + i + 3);
        allVertices = fixtures::AddSet(mesh, SetKind::Vertex, "all", {0, 1, 2, 3, 4, 5, 6, 7, 8});
        std::vector<ElementFace> faces = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
        std::vector<OutputSet> created;
        mesh.AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, faces, "fronts", created);
        fronts = created.at(0).setId;
    }
};

TEST(ModelMarkers, ConstraintLabelsTheFixedDofsAtTheVertexNearestTheCentroid) {
    MarkerFixture f;
    ConstraintRow set;
    set.targetKind = TargetKind::VertexSet;
    set.target = f.allVertices;
    // The lowest bit stands for degree of freedom 1, so the three low bits give the label 123. The
    // mask 63 further down has all six bits set and gives 123456.
    set.dofMask = 0b000111;
    ConstraintRow node;
    node.targetKind = TargetKind::Node;
    node.target = 1003;  // vertex 2
    node.dofMask = 63;
    ConstraintRow missing;
    missing.targetKind = TargetKind::Node;
    missing.target = 999;  // no vertex bears it
    const ModelMarkers markers = ConstraintMarkers(ConstraintDef("clamp", {set, node, missing}), f.mesh);
    // Nine vertices from the set and one from the single node: vertex 2 is in both rows and is
    // listed twice. The missing node adds neither a vertex nor a label.
    EXPECT_EQ(markers.vertices.size(), 10u);
    ASSERT_EQ(markers.overlays.labels.size(), 2u);
    EXPECT_EQ(markers.overlays.labels[0].text, "123");
    EXPECT_EQ(markers.overlays.labels[0].point[0], 1.0) << "the centre vertex";
    EXPECT_EQ(markers.overlays.labels[0].point[1], 1.0);
    EXPECT_EQ(markers.overlays.labels[1].text, "123456");
    EXPECT_EQ(markers.overlays.labels[1].point[0], 2.0);
}

TEST(ModelMarkers, MultiPointConstraintLinesRunFromTheMaster) {
    MarkerFixture f;
    MpcDef mpc;
    mpc.type = MpcDef::Rigid;
    mpc.masterNode = 1005;  // vertex 4, the centre
    mpc.slaveSetKind = TargetKind::VertexSet;
    mpc.slaveSetId = f.allVertices;
    mpc.tieRotations = false;
    ModelMarkers markers = MpcMarkers(mpc, f.mesh);
    // The master is also a member of the slave set, and a line from it to itself would have no
    // length. That leaves 8 of the 9.
    EXPECT_EQ(markers.overlays.lines.size(), 8u) << "the master is no slave";
    ASSERT_EQ(markers.overlays.labels.size(), 1u);
    EXPECT_EQ(markers.overlays.labels[0].text, "rigid, rotations free");
    // The master is appended after the slaves.
    EXPECT_EQ(markers.vertices.back(), 4);
    mpc.type = MpcDef::Average;
    EXPECT_EQ(MpcMarkers(mpc, f.mesh).overlays.labels[0].text, "average");
    mpc.masterNode = 999;
    markers = MpcMarkers(mpc, f.mesh);
    EXPECT_TRUE(markers.overlays.lines.empty()) << "without a master only the slaves";
    EXPECT_TRUE(markers.overlays.labels.empty());
    EXPECT_EQ(markers.vertices.size(), 9u);
}

TEST(ModelMarkers, ForceArrowsOnlyForComponentsThatAreNotZero) {
    MarkerFixture f;
    ForceRow row;
    row.targetKind = TargetKind::Node;
    row.target = 1001;
    row.components[2] = -5.0;
    ForceRow moment = row;
    moment.target = 1002;
    // The row is a copy, so the force of -5 has to be cleared, or a third arrow would appear.
    // Components 0 to 2 are forces, 3 to 5 moments.
    moment.components[2] = 0.0;
    moment.components[3] = 2.0;
    const ModelMarkers markers = ForceMarkers(ForceDef("load", {row, moment}), f.mesh);
    ASSERT_EQ(markers.overlays.arrows.size(), 2u);
    EXPECT_FALSE(markers.overlays.arrows[0].moment);
    EXPECT_EQ(markers.overlays.arrows[0].vector[2], -5.0);
    EXPECT_TRUE(markers.overlays.arrows[1].moment);
    EXPECT_EQ(markers.overlays.arrows[1].origin[0], 1.0);
    // The component is +2, so for this moment the flag does not report the sign.
    EXPECT_FALSE(markers.overlays.arrows[1].positive);
}

TEST(ModelMarkers, PressureArrowsPointAgainstTheValueAlongTheNormal) {
    MarkerFixture f;
    PressureRow row;
    row.targetKind = PressureRow::FaceSet;
    row.faceSetId = f.fronts;
    row.value = -2.0;
    ModelMarkers markers = PressureMarkers(PressureDef("suction", {row}), f.mesh);
    EXPECT_EQ(markers.faces.size(), 4u);
    ASSERT_EQ(markers.overlays.arrows.size(), 4u);
    for (const OverlayArrow& arrow : markers.overlays.arrows) {
        EXPECT_DOUBLE_EQ(arrow.vector[2], 2.0) << "length 2 along the right-hand normal +z";
        EXPECT_DOUBLE_EQ(std::hypot(arrow.vector[0], arrow.vector[1]), 0.0);
        EXPECT_FALSE(arrow.positive);
    }
    EXPECT_DOUBLE_EQ(markers.overlays.arrows[0].origin[0], 0.5) << "from the face's centroid";

    // A positive pressure on the back of one element, by its ID.
    PressureRow side;
    side.targetKind = PressureRow::ElementSide;
    // The fourth quadrilateral, index 3, since the IDs start at 3001. Its side 2 has the normal
    // -z, and a pressure of 3 acts against that normal, so the arrow points to +z with length 3.
    side.surfaceElementId = 3004;
    side.side = 2;
    side.value = 3.0;
    PressureRow zero = row;
    zero.value = 0.0;
    PressureRow unknown = side;
    unknown.surfaceElementId = 1;
    markers = PressureMarkers(PressureDef("mixed", {side, zero, unknown}), f.mesh);
    // One face from the element side and four from the face set of the zero row make five. Only
    // the first row has both a face and a value, hence the single arrow.
    EXPECT_EQ(markers.faces.size(), 5u) << "the zero row highlights its faces, the unknown element adds nothing";
    ASSERT_EQ(markers.overlays.arrows.size(), 1u);
    EXPECT_DOUBLE_EQ(markers.overlays.arrows[0].vector[2], 3.0) << "the back's normal is -z";
    EXPECT_TRUE(markers.overlays.arrows[0].positive);
    // Markers keep the order of the rows, so the element side comes first. Its last two numbers
    // are the element index 3, not the ID 3004, and the side.
    EXPECT_EQ(markers.faces[0], (PickedEntity{0, 3, 2}));
}

TEST(EditHandleDrag, WritesUnlockedFieldsThatChangeAndNothingElse) {
    MeshItemLineCircle circle("circle");
    circle.center[1].parameterId = 3;  // bound: locked
    const double moved[3] = {2.0, 5.0, 0.0};
    // The result says whether any field was written. The x value changes and makes it true, while
    // the 5.0 meant for the locked y is dropped.
    EXPECT_TRUE(ApplyEditHandleDrag(circle, 0, moved));
    EXPECT_EQ(circle.center[0].value, 2.0);
    EXPECT_EQ(circle.center[1].value, 0.0) << "a field bound to a parameter stays";
    EXPECT_FALSE(ApplyEditHandleDrag(circle, 0, moved)) << "the same values write nothing";
    const double nan[3] = {std::nan(""), 0.0, 0.0};
    // A test such as a difference above some tolerance would be false for NaN and skip the write.
    // The NaN now sits in x.
    EXPECT_TRUE(ApplyEditHandleDrag(circle, 0, nan)) << "a NaN counts as different";
    // Handle indices past the end or below zero are refused, not used to look up a field.
    EXPECT_FALSE(ApplyEditHandleDrag(circle, 99, moved));
    EXPECT_FALSE(ApplyEditHandleDrag(circle, -1, moved));

    // Succeeds with the same values that wrote nothing before, because x holds the NaN and differs
    // from 2.0 again. This also restores x for the checks below.
    EXPECT_TRUE(ApplyEditHandleDrag(circle, 0, moved));
    const std::vector<EditHandleView> views = EditHandlesForViews(circle);
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views[0].kind, EditHandleView::Point);
    EXPECT_EQ(views[0].values[0], 2.0) << "the values the fields hold";
    EXPECT_TRUE(views[0].locked[1]);
    EXPECT_FALSE(views[0].locked[0]);
}

}  // namespace
