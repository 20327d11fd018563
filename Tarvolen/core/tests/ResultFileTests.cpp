// Task results in the project file: written with a task record and read back
// onto the task, and stored results whose arrays do not agree dropped with a
// message instead of reaching a view.
#include <gtest/gtest.h>

#include "ProjectFileSupport.h"
#include "document/ProjectData.h"
#include "projectfile/ResultFile.h"
#include "projectfile/TaskFile.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/TasksItem.h"

namespace {

using pft::Bytes;

// A run over a single triangle: its geometry, thick model, a deformation, a
// field and a table; then the damaged ones.
std::shared_ptr<TasksItem> TaskWithResults() {
    std::shared_ptr<TasksItem> task = MakeLinearStaticTask("static", 3);
    auto geometry = std::make_shared<ResultGeometry>();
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
    d->displacements.assign(18, 0.5f);
    d->geometry = geometry;
    task->deformations.push_back(d);

    auto f = std::make_shared<FieldResult>();
    f->name = "Displacement Magnitude";
    f->cases = d->cases;
    f->elementIndices = {0};
    f->elementNodes = {0, 1, 2, -1};
    f->elementNodeCounts = {3};
    f->values = {0, 1, 2, 0, 3, 4, 5, 0};
    f->geometry = geometry;
    task->fieldResults.push_back(f);

    auto t = std::make_shared<TableResult>();
    t->title = "Reactions";
    t->columnLabels = {"Fx", "Fy"};
    t->rowLabels = {"LC1", "LC2"};
    t->values = {1, 2, 3, 4};
    task->tables.push_back(t);
    task->outOfDate = false;
    return task;
}

struct Loaded {
    std::unique_ptr<ProjectData> project = pft::NewProject();
    std::vector<std::string> messages;
};

Loaded SaveAndLoad(const std::shared_ptr<TasksItem>& task, bool withResults) {
    ProjectData source;
    source.tasks.push_back(task);
    const Bytes bytes = pft::Written([&](ProjectWriter& out) { SaveTaskRecords(out, source, withResults); });
    source.tasks.clear();
    Loaded loaded;
    pft::BytesInput in(bytes);
    LoadTaskRecords(*in, *loaded.project, [&](const std::string& line) { loaded.messages.push_back(line); });
    return loaded;
}

TEST(ResultRecords, ResultsRoundTripWithOneSharedRunGeometry) {
    Loaded loaded = SaveAndLoad(TaskWithResults(), true);
    ASSERT_EQ(loaded.project->tasks.size(), 1u);
    const TasksItem& t = *loaded.project->tasks[0];
    EXPECT_TRUE(loaded.messages.empty());
    EXPECT_FALSE(t.outOfDate);
    ASSERT_EQ(t.deformations.size(), 1u);
    ASSERT_EQ(t.fieldResults.size(), 1u);
    ASSERT_EQ(t.tables.size(), 1u);
    const DeformationData& d = *t.deformations[0];
    EXPECT_EQ(d.name, "Displacement");
    EXPECT_EQ(d.cases.kind, ResultCaseList::StaticCases);
    EXPECT_EQ(d.cases.labels, (std::vector<std::string>{"LC1", "LC2"}));
    EXPECT_EQ(d.displacements, std::vector<float>(18, 0.5f));
    const FieldResult& f = *t.fieldResults[0];
    EXPECT_EQ(f.values, (std::vector<float>{0, 1, 2, 0, 3, 4, 5, 0}));
    EXPECT_TRUE(f.secondValues.empty());
    EXPECT_TRUE(f.pointOffsets.empty());
    EXPECT_EQ(f.valueMin, FLT_MAX);  // the range is computed again
    ASSERT_NE(f.geometry, nullptr);
    EXPECT_EQ(f.geometry, d.geometry);
    EXPECT_EQ(f.geometry->vertexCoordinates.size(), 9u);
    ASSERT_NE(f.geometry->thickModel, nullptr);
    ASSERT_EQ(f.geometry->thickModel->shellElements.size(), 1u);
    EXPECT_FLOAT_EQ(f.geometry->thickModel->shellElements[0].thickness, 1.5f);
    EXPECT_EQ(t.tables[0]->values, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(t.tables[0]->rowLabels, (std::vector<std::string>{"LC1", "LC2"}));
}

TEST(ResultRecords, WithoutResultsTheTaskNeedsARun) {
    Loaded loaded = SaveAndLoad(TaskWithResults(), false);
    ASSERT_EQ(loaded.project->tasks.size(), 1u);
    const TasksItem& t = *loaded.project->tasks[0];
    EXPECT_TRUE(t.outOfDate);
    EXPECT_TRUE(t.deformations.empty());
    EXPECT_TRUE(t.fieldResults.empty());
    EXPECT_TRUE(t.tables.empty());
}

TEST(ResultRecords, StoredResultsWhoseArraysDisagreeAreDroppedWithAMessage) {
    const struct {
        const char* what;
        std::function<void(TasksItem&)> damage;
        const char* dropped;
    } rows[] = {
        {"field values not 4 per element", [](TasksItem& t) { t.fieldResults[0]->values.resize(5); },
         "field 'Displacement Magnitude'"},
        {"field corner beyond the geometry", [](TasksItem& t) { t.fieldResults[0]->elementNodes[1] = 99; },
         "field 'Displacement Magnitude'"},
        {"field cases beyond its values", [](TasksItem& t) { t.fieldResults[0]->cases.labels.push_back("LC3"); },
         "field 'Displacement Magnitude'"},
        {"displacements not 3 per node", [](TasksItem& t) { t.deformations[0]->displacements.resize(17); },
         "deformation 'Displacement'"},
        {"table values not one per cell", [](TasksItem& t) { t.tables[0]->values.pop_back(); }, "table 'Reactions'"},
        {"thick shell corner beyond the geometry",
         [](TasksItem& t) { t.fieldResults[0]->geometry->thickModel->shellElements[0].nodes[2] = 3; }, "thick model"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::shared_ptr<TasksItem> task = TaskWithResults();
        row.damage(*task);
        Loaded loaded = SaveAndLoad(task, true);
        ASSERT_EQ(loaded.project->tasks.size(), 1u);
        ASSERT_EQ(loaded.messages.size(), 1u);
        EXPECT_NE(loaded.messages[0].find("WARNING: Task 'static': the stored " + std::string(row.dropped)),
                  std::string::npos)
            << loaded.messages[0];
        const TasksItem& t = *loaded.project->tasks[0];
        // The sound results stay; the damaged one is gone.
        EXPECT_EQ(t.deformations.size() + t.fieldResults.size() + t.tables.size(),
                  std::string(row.dropped) == "thick model" ? 3u : 2u);
        for (const auto& f : t.fieldResults) EXPECT_EQ(f->values.size() % (4 * f->elementNodeCounts.size()), 0u);
    }
}

}  // namespace
