// The wing box with its root clamp deleted, as the model commands delete an
// item: a free structure. Its natural frequencies task finds the six
// rigid-body modes near zero and the elastic modes above them; on a coarse
// box the elastic frequencies equal LAPACK's dense generalised solution of
// the same free model. The runs log no warning: the deleted clamp has left
// the task's selection before the change reached its solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TaskRunSupport.h"
#include "WingBoxModel.h"
#include "items/ModelItemEditing.h"
#include "projectfile/ProjectFile.h"
#include "tasks/TaskCommands.h"

namespace {

using namespace fixtures;

// Deletes the item named `name` as the model tree's Delete does: out of the
// item list and the project, with the event that leaves the task selections.
void DeleteItem(wing_box::Document& d, const std::string& name, std::vector<std::string>& notes) {
    ProjectData& project = *d.project;
    project.AddModelListener([&](const ModelEvent& event) { ApplyModelEventToTasks(project, event, &notes); });
    const auto it = std::find_if(d.items.begin(), d.items.end(), [&](const auto& item) { return item->name == name; });
    ASSERT_NE(it, d.items.end()) << name;
    ASSERT_TRUE(RemoveModelItem(d.items, it->get(), project));
}

// Runs the task and returns its frequencies in Hz, empty on a failed run.
std::vector<double> Frequencies(TasksItemNfa& task, ProjectData& project) {
    if (!task.RunAsync(project)) {
        ADD_FAILURE() << "the run did not start";
        return {};
    }
    const std::vector<std::string> lines = WaitForRun(task);
    EXPECT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_FALSE(HasLine(lines, "WARNING")) << Joined(lines);
    std::vector<double> hz;
    const TableResult* table = FindTable(task, "Modal Spectrum Table");
    if (!table) return hz;
    for (std::size_t row = 0; row < table->rowLabels.size(); ++row) hz.push_back(TableCell(*table, row, 0));
    return hz;
}

// Six rigid-body modes below 1 % of the first elastic one.
void ExpectSixRigidModes(const std::vector<double>& hz) {
    ASSERT_GT(hz.size(), 6u);
    for (int m = 0; m < 6; ++m) EXPECT_LT(std::fabs(hz[m]), 0.01 * hz[6]) << "mode " << m + 1;
    EXPECT_GT(hz[6], 1.0);
}

// The wing box at 1 element a bay, 4 along the chord and 2 over the height,
// with its clamp deleted.
void BuildCoarseFreeBox(wing_box::Document& d) {
    std::string problems;
    ASSERT_TRUE(wing_box::BuildCoarse(d, problems));
    ASSERT_TRUE(problems.empty()) << problems;
    std::vector<std::string> notes;
    DeleteItem(d, "root_clamp", notes);
}

template <class Task>
std::shared_ptr<Task> TaskOf(ProjectData& project) {
    for (const auto& task : project.tasks)
        if (auto typed = std::dynamic_pointer_cast<Task>(task)) return typed;
    return nullptr;
}

bool Load(const std::string& path, wing_box::Document& d) {
    d.project->Mesh().Clear();
    return LoadProject(path, d.layoutText, d.pages, *d.project, d.Trees(), {});
}

}  // namespace

// The bundled example opened and its clamp deleted: the task's selection
// loses the constraint with its line, and the run gives six rigid-body modes
// and then the elastic ones, each of those a pair or a single mode of the
// symmetric box.
TEST(FreeWingBox, TheExampleWithoutItsClampSolvesSixRigidModesAndTheElasticOnes) {
    wing_box::Document d;
    ASSERT_TRUE(Load(std::string(TARVOLEN_EXAMPLES_DIR) + "/wing_box/wing_box.tarvolen", d));
    std::vector<std::string> notes;
    DeleteItem(d, "root_clamp", notes);
    const auto modes = TaskOf<TasksItemNfa>(*d.project);
    ASSERT_TRUE(modes);
    EXPECT_TRUE(modes->selection.selectedConstraints.empty());
    EXPECT_TRUE(std::find_if(notes.begin(), notes.end(), [](const std::string& n) {
                    return n.find("natural_frequencies_1") != std::string::npos &&
                           n.find("the deleted constraint") != std::string::npos;
                }) != notes.end())
        << Joined(notes);
    modes->numModes = 12;
    const std::vector<double> hz = Frequencies(*modes, *d.project);
    ASSERT_EQ(hz.size(), 12u);
    ExpectSixRigidModes(hz);
    for (std::size_t m = 7; m < hz.size(); ++m) EXPECT_GE(hz[m], hz[m - 1]) << "mode " << m + 1;
}

// A coarse box (1 element a bay, 4 along the chord, 2 over the height),
// free: the task's sparse road against the dense one, whose eigenvalues are
// LAPACK's generalised symmetric solution of the assembled K and M.
TEST(FreeWingBox, ACoarseFreeBoxGivesTheElasticFrequenciesOfTheDenseSolution) {
    std::vector<double> roads[2];
    for (int road = 0; road < 2; ++road) {
        SCOPED_TRACE(road == 0 ? "sparse" : "dense");
        wing_box::Document d;
        BuildCoarseFreeBox(d);
        const auto modes = TaskOf<TasksItemNfa>(*d.project);
        ASSERT_TRUE(modes);
        modes->numModes = 14;
        if (road == 1) modes->feSolver->setStorageSystem(ZELTO::DENSE);
        roads[road] = Frequencies(*modes, *d.project);
        ASSERT_EQ(roads[road].size(), 14u);
        ExpectSixRigidModes(roads[road]);
    }
    for (std::size_t m = 6; m < roads[0].size(); ++m)
        EXPECT_NEAR(roads[0][m], roads[1][m], 1e-5 * roads[1][m]) << "mode " << m + 1;
}

// The tasks that solve modes or a preload of the same free box: the flutter
// task's modal model holds the six rigid-body modes and the elastic modes of
// the natural frequencies task, with no warning of an unstable mode; the
// buckling task's preload, a static solution under an unbalanced lift, has
// none for a free structure and is refused as a free motion.
TEST(FreeWingBox, TheFlutterTaskGetsTheFreeModesAndTheBucklingPreloadIsRefused) {
    wing_box::Document d;
    BuildCoarseFreeBox(d);
    const auto modes = TaskOf<TasksItemNfa>(*d.project);
    ASSERT_TRUE(modes);
    modes->numModes = 12;
    const std::vector<double> hz = Frequencies(*modes, *d.project);
    ASSERT_EQ(hz.size(), 12u);

    const auto flutter = TaskOf<TasksItemAfl>(*d.project);
    ASSERT_TRUE(flutter);
    flutter->numModes = 12;
    ASSERT_TRUE(flutter->RunAsync(*d.project));
    std::vector<std::string> lines = WaitForRun(*flutter);
    EXPECT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    // The rigid-body modes' eigenvalues of round-off are no unstable mode in
    // a vacuum.
    for (const std::string& line : lines) EXPECT_EQ(line.find("unstable mode"), std::string::npos) << line;
    const TableResult* vacuum = FindTable(*flutter, "Modes");
    ASSERT_TRUE(vacuum) << Joined(lines);
    ASSERT_EQ(vacuum->rowLabels.size(), 12u);
    for (std::size_t m = 0; m < 12; ++m) {
        if (m < 6)
            EXPECT_LT(std::fabs(TableCell(*vacuum, m, 0)), 0.01 * hz[6]) << "mode " << m + 1;
        else
            EXPECT_NEAR(TableCell(*vacuum, m, 0), hz[m], 1e-5 * hz[m]) << "mode " << m + 1;
    }

    const auto buckling = TaskOf<TasksItemBck>(*d.project);
    ASSERT_TRUE(buckling);
    ASSERT_TRUE(buckling->RunAsync(*d.project));
    lines = WaitForRun(*buckling);
    EXPECT_TRUE(HasLine(lines, "ERROR: Matrix is singular: part of the structure can move freely")) << Joined(lines);
    EXPECT_TRUE(buckling->Results().deformations.empty());
}
