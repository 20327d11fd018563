// Task results in the project file: written with a task record and read back
// onto the task, and stored results whose arrays do not agree dropped with a
// message instead of reaching a view.
#include <gtest/gtest.h>

#include "ProjectFileSupport.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFile.h"
#include "projectfile/ResultFile.h"
#include "projectfile/TaskFile.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/TasksItem.h"
#include "views/PlaneCutCurves.h"
#include "views/ResultDisplay.h"
#include "views/ResultEntries.h"

namespace {

using pft::Bytes;

// A run over a single triangle: its geometry, thick model, a deformation, a
// field and a table; then the damaged ones.
std::shared_ptr<TasksItem> TaskWithResults() {
    // The linear static task gets id 3. The round trip test looks for this number in taskId of the
    // loaded curve and band, so changing it here means changing it there.
    std::shared_ptr<TasksItem> task = MakeLinearStaticTask("static", 3);
    auto geometry = std::make_shared<ResultGeometry>();
    // Three vertices with x, y and z in a row, so 9 numbers and valid vertex indices 0 to 2. The
    // damage rows use 3 and 99 as indices that name no vertex.
    geometry->vertexCoordinates = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    geometry->thickModel = std::make_shared<ThickModel>();
    ThickShellElement shell;
    shell.elementIndex = 0;
    shell.nodes[0] = 0, shell.nodes[1] = 1, shell.nodes[2] = 2;
    shell.nodeCount = 3;
    shell.thickness = 1.5f;
    geometry->thickModel->shellElements.push_back(shell);

    auto d = std::make_shared<DeformationData>();
    d->name = "Displacement";
    d->cases.kind = ResultCaseList::StaticCases;
    d->cases.labels = {"LC1", "LC2"};
    d->vertexIndices = {0, 1, 2};
    // Three components for each of 3 nodes in each of 2 cases: 3 * 3 * 2 = 18. Changing the labels
    // or the vertex indices needs a new count here.
    d->displacements.assign(18, 0.5f);
    // The deformation and the field below hold the same geometry object. The round trip test
    // depends on this when it compares the two loaded pointers.
    d->geometry = geometry;
    task->Results().deformations.push_back(d);

    auto f = std::make_shared<FieldResult>();
    f->name = "Displacement Magnitude";
    f->cases = d->cases;
    f->elementIndices = {0};
    // An element takes four corner slots even when it is a triangle; the unused fourth slot holds
    // -1, and elementNodeCounts gives the real number, 3.
    f->elementNodes = {0, 1, 2, -1};
    f->elementNodeCounts = {3};
    // Four values per element and case, with a 0 in the unused slot: 1 element * 4 slots * 2 cases
    // = 8. The first four belong to one case, the last four to the other.
    f->values = {0, 1, 2, 0, 3, 4, 5, 0};
    f->geometry = geometry;
    task->Results().fieldResults.push_back(f);

    auto t = std::make_shared<TableResult>();
    t->title = "Reactions";
    t->columnLabels = {"Fx", "Fy"};
    t->rowLabels = {"LC1", "LC2"};
    // One value per cell: 2 rows * 2 columns = 4.
    t->values = {1, 2, 3, 4};
    task->Results().tables.push_back(t);

    // The mesh result brings its own points and does not refer to the run geometry. Its values go
    // by face corner, so one triangle has 3.
    auto m = std::make_shared<MeshResult>();
    m->name = "Wake Strength";
    m->faceIndices = {0};
    m->faceVertexIndices = {0, 1, 2};
    m->faceVertexCounts = {3};
    m->points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m->values = {2, 2, 2};
    task->Results().meshResults.push_back(m);

    auto c = std::make_shared<Curve2DResult>();
    c->name = "Lift Distribution";
    c->xLabel = "Span";
    c->yLabel = "Force / Length";
    c->x = {0, 1, 2};
    c->y = {3, 2, 0};
    // One polyline, starting at point 0 and taking in all three points. A start must name an
    // existing point, here 0 to 2.
    c->polylineStarts = {0};
    task->Results().curves.push_back(c);

    auto b = std::make_shared<BandResult>();
    b->name = "Eigenfrequencies Spectrum";
    b->values = {1.5f, 4.0f};
    task->Results().bands.push_back(b);

    auto cut = std::make_shared<Curve3DResult>();
    cut->name = "Root Cut";
    cut->points = {0, 0, 0, 1, 0, 0, 1, 0, 1};
    cut->values = {1, 2, 3};
    cut->polylineStarts = {0};
    // One flag per polyline, not per point: there is one start, so there is one entry.
    cut->polylineClosed = {1};
    // One component of the direction and one of the origin are set, and the round trip test reads
    // back these two.
    cut->dirV[1] = 0.5f;
    cut->origin[2] = 3.0f;
    task->Results().planeCuts.push_back(cut);
    // Marks the task as having run. The tests of the flag after a load rely on this starting
    // value.
    task->outOfDate = false;
    return task;
}

// Owns the loaded project, so references to its tasks taken in a test are good only while the
// Loaded object lives.
struct Loaded {
    std::unique_ptr<ProjectData> project = pft::NewProject();
    std::vector<std::string> messages;
    std::vector<std::string> droppedResults;  // what the load's state noted
};

// Writes the task records into memory and reads them into a new, empty project. Whatever a test
// finds there has come through the bytes, apart from what the loader sets itself. The task passed
// in is only borrowed by the source project.
Loaded SaveAndLoad(const std::shared_ptr<TasksItem>& task, bool withResults) {
    ProjectData source;
    source.tasks.push_back(task);
    const Bytes bytes = pft::Written([&](ProjectWriter& out) { SaveTaskRecords(out, source, withResults); });
    source.tasks.clear();
    Loaded loaded;
    pft::BytesInput in(bytes);
    LoadTaskRecords(*in, *loaded.project, [&](const std::string& line) { loaded.messages.push_back(line); });
    // The notes are kept by the stream's state, not by the project, so they are copied out after
    // the load and before the stream goes away.
    loaded.droppedResults = in->State().droppedResults;
    return loaded;
}

TEST(ResultRecords, ResultsRoundTripWithOneSharedRunGeometry) {
    Loaded loaded = SaveAndLoad(TaskWithResults(), true);
    ASSERT_EQ(loaded.project->tasks.size(), 1u);
    const TasksItem& t = *loaded.project->tasks[0];
    EXPECT_TRUE(loaded.messages.empty());
    EXPECT_FALSE(t.outOfDate);
    ASSERT_EQ(t.Results().deformations.size(), 1u);
    ASSERT_EQ(t.Results().fieldResults.size(), 1u);
    ASSERT_EQ(t.Results().tables.size(), 1u);
    const DeformationData& d = *t.Results().deformations[0];
    EXPECT_EQ(d.name, "Displacement");
    EXPECT_EQ(d.cases.kind, ResultCaseList::StaticCases);
    EXPECT_EQ(d.cases.labels, (std::vector<std::string>{"LC1", "LC2"}));
    EXPECT_EQ(d.displacements, std::vector<float>(18, 0.5f));
    const FieldResult& f = *t.Results().fieldResults[0];
    EXPECT_EQ(f.values, (std::vector<float>{0, 1, 2, 0, 3, 4, 5, 0}));
    // Arrays the fixture left empty must come back empty, not filled with defaults.
    EXPECT_TRUE(f.secondValues.empty());
    EXPECT_TRUE(f.pointOffsets.empty());
    EXPECT_EQ(f.valueMin, FLT_MAX);  // the range is computed again
    ASSERT_NE(f.geometry, nullptr);
    // Compares pointers, not contents: two equal copies of the geometry would fail here.
    EXPECT_EQ(f.geometry, d.geometry);
    EXPECT_EQ(f.geometry->vertexCoordinates.size(), 9u);
    ASSERT_NE(f.geometry->thickModel, nullptr);
    ASSERT_EQ(f.geometry->thickModel->shellElements.size(), 1u);
    EXPECT_FLOAT_EQ(f.geometry->thickModel->shellElements[0].thickness, 1.5f);
    EXPECT_EQ(t.Results().tables[0]->values, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(t.Results().tables[0]->rowLabels, (std::vector<std::string>{"LC1", "LC2"}));
    ASSERT_EQ(t.Results().meshResults.size(), 1u);
    EXPECT_EQ(t.Results().meshResults[0]->faceVertexIndices, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(t.Results().meshResults[0]->values, (std::vector<float>{2, 2, 2}));
    EXPECT_TRUE(t.Results().meshResults[0]->caseFaceOffsets.empty());
    ASSERT_EQ(t.Results().curves.size(), 1u);
    EXPECT_EQ(t.Results().curves[0]->yLabel, "Force / Length");
    EXPECT_EQ(t.Results().curves[0]->y, (std::vector<double>{3, 2, 0}));
    EXPECT_EQ(t.Results().curves[0]->taskId, 3);  // the task's id, not stored
    ASSERT_EQ(t.Results().bands.size(), 1u);
    EXPECT_EQ(t.Results().bands[0]->values, (std::vector<float>{1.5f, 4.0f}));
    EXPECT_EQ(t.Results().bands[0]->taskId, 3);
    ASSERT_EQ(t.Results().planeCuts.size(), 1u);
    const Curve3DResult& cut = *t.Results().planeCuts[0];
    EXPECT_EQ(cut.name, "Root Cut");
    EXPECT_EQ(cut.values, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(cut.polylineClosed, (std::vector<std::int32_t>{1}));
    EXPECT_FLOAT_EQ(cut.dirV[1], 0.5f);
    EXPECT_FLOAT_EQ(cut.origin[2], 3.0f);
}

TEST(ResultRecords, WithoutResultsTheTaskNeedsARun) {
    Loaded loaded = SaveAndLoad(TaskWithResults(), false);
    ASSERT_EQ(loaded.project->tasks.size(), 1u);
    const TasksItem& t = *loaded.project->tasks[0];
    // The fixture task is up to date, so the true expected here comes from leaving its results out
    // of the record, not from the flag it had before.
    EXPECT_TRUE(t.outOfDate);
    EXPECT_TRUE(t.Results().deformations.empty());
    EXPECT_TRUE(t.Results().fieldResults.empty());
    EXPECT_TRUE(t.Results().tables.empty());
    EXPECT_TRUE(t.Results().meshResults.empty());
    EXPECT_TRUE(t.Results().curves.empty());
    EXPECT_TRUE(t.Results().bands.empty());
    EXPECT_TRUE(t.Results().planeCuts.empty());
}

TEST(ResultRecords, StoredResultsWhoseArraysDisagreeAreDroppedWithAMessage) {
    // Each row breaks one rule between arrays of an otherwise sound task. For example, 5 field
    // values are no multiple of 4, a third case label would need 12 values where 8 are stored, and
    // mesh corner 3 is one past the last of 3 points. The last text of a row is the kind and name
    // the warning must give.
    const struct {
        const char* what;
        std::function<void(TasksItem&)> damage;
        const char* dropped;
    } rows[] = {
        {"field values not 4 per element", [](TasksItem& t) { t.Results().fieldResults[0]->values.resize(5); },
         "field 'Displacement Magnitude'"},
        {"field corner beyond the geometry", [](TasksItem& t) { t.Results().fieldResults[0]->elementNodes[1] = 99; },
         "field 'Displacement Magnitude'"},
        {"field cases beyond its values", [](TasksItem& t) { t.Results().fieldResults[0]->cases.labels.push_back("LC3"); },
         "field 'Displacement Magnitude'"},
        {"displacements not 3 per node", [](TasksItem& t) { t.Results().deformations[0]->displacements.resize(17); },
         "deformation 'Displacement'"},
        {"table values not one per cell", [](TasksItem& t) { t.Results().tables[0]->values.pop_back(); }, "table 'Reactions'"},
        {"mesh corner naming no point", [](TasksItem& t) { t.Results().meshResults[0]->faceVertexIndices[2] = 3; },
         "mesh result 'Wake Strength'"},
        {"mesh values not one per corner", [](TasksItem& t) { t.Results().meshResults[0]->values.pop_back(); },
         "mesh result 'Wake Strength'"},
        {"curve with fewer y than x", [](TasksItem& t) { t.Results().curves[0]->y.pop_back(); }, "curve 'Lift Distribution'"},
        {"curve polyline beyond its points", [](TasksItem& t) { t.Results().curves[0]->polylineStarts = {0, 9}; },
         "curve 'Lift Distribution'"},
        {"plane cut values not one per point", [](TasksItem& t) { t.Results().planeCuts[0]->values.push_back(4); },
         "plane cut 'Root Cut'"},
        {"plane cut polyline beyond its points", [](TasksItem& t) { t.Results().planeCuts[0]->polylineStarts = {5}; },
         "plane cut 'Root Cut'"},
        {"thick shell corner beyond the geometry",
         [](TasksItem& t) { t.Results().fieldResults[0]->geometry->thickModel->shellElements[0].nodes[2] = 3; }, "thick model"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new task for each row, because the damage changes it in place and would otherwise add
        // up from row to row.
        std::shared_ptr<TasksItem> task = TaskWithResults();
        row.damage(*task);
        Loaded loaded = SaveAndLoad(task, true);
        ASSERT_EQ(loaded.project->tasks.size(), 1u);
        // Exactly one message, also for the thick model, which the field and the deformation both
        // reach through their shared geometry.
        ASSERT_EQ(loaded.messages.size(), 1u);
        EXPECT_NE(loaded.messages[0].find("WARNING: Task 'static': the stored " + std::string(row.dropped)),
                  std::string::npos)
            << loaded.messages[0];
        // The fixture holds one result of each of seven kinds. Damage to a result leaves 6; the
        // thick model is part of the geometry and not in these lists, so losing it leaves all 7.
        const TasksItem& t = *loaded.project->tasks[0];
        // The sound results stay; the damaged one is gone.
        EXPECT_EQ(t.Results().deformations.size() + t.Results().fieldResults.size() + t.Results().tables.size() + t.Results().meshResults.size() +
                      t.Results().curves.size() + t.Results().bands.size() + t.Results().planeCuts.size(),
                  std::string(row.dropped) == "thick model" ? 7u : 6u);
        // elementNodeCounts has one entry per element, so a field that stayed must have whole sets
        // of four values for each element: with 1 element, 8 % 4 is 0.
        for (const auto& f : t.Results().fieldResults) EXPECT_EQ(f->values.size() % (4 * f->elementNodeCounts.size()), 0u);
        // A save over the file would lose the dropped result: the load notes it.
        ASSERT_EQ(loaded.droppedResults.size(), 1u);
        // The note is the message without its "WARNING: " prefix, so the two texts have to change
        // together.
        EXPECT_EQ("WARNING: " + loaded.droppedResults[0], loaded.messages[0]);
    }

    // A project whose only damage is a stored result is not read whole: it
    // must not be saved over its file without the user's word.
    std::shared_ptr<TasksItem> task = TaskWithResults();
    // Leaves 3 values for 4 cells, the same damage as in the table row above.
    task->Results().tables[0]->values.pop_back();
    auto source = pft::NewProject();
    source->tasks.push_back(task);
    ReportPageList pages;
    // Writes a whole project this time, not just task records, because the load report is filled
    // by the project load.
    const Bytes file = pft::Written([&](ProjectWriter& out) { WriteProject(out, pages, "", *source, {}, true); });
    source->tasks.clear();
    auto target = pft::NewProject();
    pft::FilePtr stream = pft::StreamOf(file);
    std::string layout;
    LoadReport report;
    pft::LogCapture log;
    // A dropped result does not make the load fail. The caller learns of it from the report alone,
    // so a true return does not mean that everything was read.
    ASSERT_TRUE(LoadProjectFromStream(stream.get(), layout, pages, *target, {}, {}, &report));
    EXPECT_FALSE(report.MayKeepPath());
    EXPECT_NE(report.SaveOverWarning().find("1 stored task result(s) are damaged and were dropped"), std::string::npos)
        << report.SaveOverWarning();
}

// Stored fields without their run geometry: the task prepares its model
// again to rebuild it; a project whose model gives no geometry (here no mesh
// at all) cannot, and the fields are dropped with the warning as before.
TEST(ResultRecords, FieldsWithoutAGeometryTheModelCannotRebuildAreDroppedWithAMessage) {
    std::shared_ptr<TasksItem> task = TaskWithResults();
    // The field and the deformation are the only holders of the geometry, so both must let go of
    // it for the record to have none.
    for (const auto& f : task->Results().fieldResults) f->geometry.reset();
    for (const auto& d : task->Results().deformations) d->geometry.reset();
    Loaded loaded = SaveAndLoad(task, true);
    ASSERT_EQ(loaded.project->tasks.size(), 1u);
    const TasksItem& t = *loaded.project->tasks[0];
    EXPECT_TRUE(t.Results().fieldResults.empty());
    // Only the field is reported, although the deformation has lost its geometry too.
    ASSERT_EQ(loaded.messages.size(), 1u);
    EXPECT_EQ(loaded.messages[0],
              "WARNING: Task 'static': the stored field 'Displacement Magnitude' was dropped: there is no run geometry "
              "for it");
    EXPECT_EQ(t.Results().tables.size(), 1u) << "the other results stay";
}

TEST(ResultRecords, PlaneCutsOfAnyTypeUnderTheSharedIdAndOnlySteadyTasksUnderTheirOwn) {
    // A crafted record of a natural frequencies task without field 302: two
    // cuts under the id every type reads, two under the steady task's own id.
    std::shared_ptr<TasksItem> source = TaskWithResults();
    // Copies the curve itself, not just the pointer; otherwise the new name on the next line would
    // rename both cuts.
    source->Results().planeCuts.push_back(std::make_shared<Curve3DResult>(*source->Results().planeCuts[0]));
    source->Results().planeCuts[1]->name = "Tip Cut";
    const Bytes bytes = pft::Written([&](ProjectWriter& out) {
        // The head of the record is written by hand and by position, so the order of these four
        // writes matters. The numbered fields follow it, up to the end field.
        out.WriteInt32(1);
        out.WriteRawString("NFA");
        out.WriteInt32(2);
        out.WriteRawString("modes");
        // The same two cuts go out under both ids. If this task type read both, it would end with
        // four, so the count of 2 below shows that the steady id was passed over.
        SavePlaneCutResults(out, *source, kPlaneCutResultField);
        SavePlaneCutResults(out, *source, kSteadyPlaneCutResultField);
        out.WriteEndField();
    });
    std::unique_ptr<ProjectData> project = pft::NewProject();
    pft::BytesInput in(bytes);
    // The message callback may be null, and the load then runs without reporting.
    LoadTaskRecords(*in, *project, nullptr);
    ASSERT_EQ(project->tasks.size(), 1u);
    const TasksItem& t = *project->tasks[0];
    ASSERT_EQ(t.Results().planeCuts.size(), 2u);
    EXPECT_EQ(t.Results().planeCuts[1]->name, "Tip Cut");
    // Without field 302 a task with results is up to date.
    EXPECT_FALSE(t.outOfDate);

    // A steady aerodynamic task stores its cuts under its own id and reads them back.
    std::shared_ptr<TasksItem> steady = MakeAerodynamicSteadyTask("flow", 4);
    // Copies the list of pointers, so both tasks share the cut objects; saving them does not need
    // copies of their own.
    steady->Results().planeCuts = source->Results().planeCuts;
    steady->outOfDate = false;
    Loaded loaded = SaveAndLoad(steady, true);
    ASSERT_EQ(loaded.project->tasks.size(), 1u);
    EXPECT_EQ(loaded.project->tasks[0]->Results().planeCuts.size(), 2u);
    EXPECT_FALSE(loaded.project->tasks[0]->outOfDate);
}

TEST(ResultRecords, ARecordCutShortAnywhereKeepsOnlyResultsThatPassTheirChecks) {
    ProjectData source;
    source.tasks.push_back(TaskWithResults());
    const Bytes bytes = pft::Written([&](ProjectWriter& out) { SaveTaskRecords(out, source, true); });
    // Tries each length from 0 up to one byte less than the whole record, so the cut falls at the
    // start, inside and at the end of every value.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        std::unique_ptr<ProjectData> project = pft::NewProject();
        pft::BytesInput in(cut);
        LoadTaskRecords(*in, *project, nullptr);
        // A short cut may leave no task at all, and then nothing is checked beyond the load having
        // returned.
        for (const auto& task : project->tasks) {
            // The check functions return a description of the problem, and an empty text means the
            // result is sound. These are checks on what was kept; how much is kept at a given
            // length is left open.
            for (const auto& f : task->Results().fieldResults) EXPECT_EQ(FieldResultProblem(*f), "");
            for (const auto& d : task->Results().deformations) EXPECT_EQ(DeformationProblem(*d), "");
            for (const auto& m : task->Results().meshResults) EXPECT_EQ(MeshResultProblem(*m), "");
            for (const auto& c : task->Results().curves) EXPECT_EQ(Curve2DResultProblem(*c), "");
            for (const auto& c : task->Results().planeCuts) EXPECT_EQ(PlaneCutProblem(*c), "");
            for (const auto& t : task->Results().tables) EXPECT_EQ(TableResultProblem(*t), "");
            // A task left without any result needs a run.
            if (task->Results().fieldResults.empty() && task->Results().deformations.empty() && task->Results().tables.empty() &&
                task->Results().meshResults.empty() && task->Results().curves.empty() && task->Results().bands.empty() && task->Results().planeCuts.empty()) {
                EXPECT_TRUE(task->outOfDate);
            }
        }
    }
}

TEST(ResultRecords, AnOlderCombinedStructureListIsSplitIntoShellsAndSolids) {
    std::unique_ptr<ProjectData> project = pft::NewProject();
    // The structures must be in the project before the records are loaded, because the stored list
    // holds bare ids and only the project tells which of them is a shell and which a solid.
    ASSERT_TRUE(project->PutShellStructure(5, ShellStructureDef{"skin"}));
    ASSERT_TRUE(project->PutSolidStructure(9, SolidStructureDef{"block"}));
    const Bytes bytes = pft::Written([&](ProjectWriter& out) {
        out.WriteInt32(1);
        out.WriteRawString("LSA");
        out.WriteInt32(0);
        out.WriteRawString("static");
        // Id 5 is a shell, 9 is a solid, and 12 is in neither list of the project.
        const std::int32_t ids[] = {5, 9, 12};
        out.WriteInt32ArrayField(200, ids);
        out.WriteEndField();
    });
    pft::BytesInput in(bytes);
    LoadTaskRecords(*in, *project, nullptr);
    ASSERT_EQ(project->tasks.size(), 1u);
    // Whole lists are compared, so this also shows that the unknown id 12 is left out of both
    // selections.
    EXPECT_EQ(project->tasks[0]->selection.selectedShellStructures, (std::vector<int>{5}));
    EXPECT_EQ(project->tasks[0]->selection.selectedSolidStructures, (std::vector<int>{9}));
    // Without field 302 and without results the task needs a run.
    EXPECT_TRUE(project->tasks[0]->outOfDate);
}

}  // namespace
