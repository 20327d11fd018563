// A task gives back its solvers once its run has ended: the solver objects
// that held the model, the matrices, the mode shapes, the stresses and the
// panel solution are replaced by empty ones, and the task keeps only its
// settings, the transfer's tables and the published results. What came after
// a run and read the solvers before must still work: a second run, the
// export of the results, an idle change of the model, the flutter task's own
// modal analysis, and a project saved and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TaskRunSupport.h"
#include "WingBoxModel.h"
#include "exporters/ExportTask.h"
#include "projectfile/ProjectFile.h"
#include "tasks/TaskCommands.h"

namespace {

using namespace fixtures;

// The wing box at 1 element a bay, 4 along the chord and 2 over the height,
// clamped, with its six tasks; the flutter task over 12 modes.
void BuildCoarseBox(wing_box::Document& d) {
    std::string problems;
    ASSERT_TRUE(wing_box::BuildCoarse(d, problems));
    ASSERT_TRUE(problems.empty()) << problems;
    for (const auto& task : d.project->tasks)
        if (auto* flutter = dynamic_cast<TasksItemAfl*>(task.get())) flutter->numModes = 12;
}

std::vector<std::string> RunToEnd(TasksItem& task, ProjectData& project) {
    if (!task.RunAsync(project)) {
        ADD_FAILURE() << task.name << ": the run did not start";
        return {};
    }
    std::vector<std::string> lines = WaitForRun(task);
    EXPECT_FALSE(HasLine(lines, "ERROR")) << task.name << "\n" << Joined(lines);
    EXPECT_EQ(task.lastOutcome, TasksItem::RunOutcome::Finished) << task.name;
    return lines;
}

// Every number of the task's results: its tables, then its deformations and
// fields.
std::vector<double> ResultNumbers(const TasksItem& task) {
    std::vector<double> numbers;
    const TaskResultSet& results = task.Results();
    for (const auto& table : results.tables)
        if (table) numbers.insert(numbers.end(), table->values.begin(), table->values.end());
    for (const auto& d : results.deformations)
        if (d) numbers.insert(numbers.end(), d->displacements.begin(), d->displacements.end());
    for (const auto& f : results.fieldResults)
        if (f) numbers.insert(numbers.end(), f->values.begin(), f->values.end());
    return numbers;
}

// The solvers hold no model and no solution: nothing a run left in them.
void ExpectEmptySolvers(TasksItem& task) {
    EXPECT_TRUE(task.SolversReleased()) << task.name;
    EXPECT_FALSE(task.HoldsTransferredModel()) << task.name;
    if (ZELTO::IZelto* fe = task.feSolver) {
        EXPECT_EQ(fe->getNumDofs(), 0) << task.name;
        for (auto type : {ZELTO::NATURAL_FREQUENCIES, ZELTO::LINEAR_BUCKLING}) {
            int modes = -1;
            fe->getNumModes(&modes, type);
            EXPECT_LE(modes, 0) << task.name;
        }
    }
    if (VORAN::IVoran* panels = task.panelSolver) {
        EXPECT_EQ(panels->getNumCases(), 0) << task.name;
        EXPECT_EQ(panels->getNumWakePanels(), 0) << task.name;
    }
}

template <class Task>
std::shared_ptr<Task> TaskOf(ProjectData& project) {
    for (const auto& task : project.tasks)
        if (auto typed = std::dynamic_pointer_cast<Task>(task)) return typed;
    return nullptr;
}

// The frequencies of a natural frequencies or flutter task's table, Hz.
std::vector<double> Column(const TasksItem& task, const std::string& title) {
    std::vector<double> values;
    const TableResult* table = FindTable(task, title);
    if (!table) return values;
    for (std::size_t row = 0; row < table->rowLabels.size(); ++row) values.push_back(TableCell(*table, row, 0));
    return values;
}

void ExpectSameNumbers(const std::vector<double>& first, const std::vector<double>& second, const std::string& what) {
    ASSERT_EQ(first.size(), second.size()) << what;
    double scale = 0.0;
    for (double v : first) scale = std::max(scale, std::fabs(v));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (!(std::fabs(first[i] - second[i]) <= 1e-6 * std::max(std::fabs(first[i]), 1e-3 * scale))) ++differing;
    EXPECT_EQ(differing, 0u) << what << ": " << differing << " of " << first.size() << " numbers differ";
}

// The coarse box's steady task with its panel pressures, then its static
// task, each run to its end.
void RunSteadyAndStatics(wing_box::Document& d, std::shared_ptr<TasksItemAss>& steady,
                         std::shared_ptr<TasksItemLsa>& statics) {
    BuildCoarseBox(d);
    steady = TaskOf<TasksItemAss>(*d.project);
    statics = TaskOf<TasksItemLsa>(*d.project);
    ASSERT_TRUE(steady && statics);
    steady->requestManometerPressure.store(true);
    RunToEnd(*steady, *d.project);
    RunToEnd(*statics, *d.project);
}

}  // namespace

// Each of the wing box's six tasks, run twice: after each run the solvers are
// empty and the results are the task's own, and the second run, which
// transfers the model into the new solvers, gives the same numbers. The
// flutter task's modal analysis gives the natural frequencies task's modes.
TEST(SolverRelease, EveryTaskGivesBackItsSolversAndRunsAgainToTheSameResults) {
    wing_box::Document d;
    BuildCoarseBox(d);
    ProjectData& project = *d.project;
    ASSERT_EQ(project.tasks.size(), 6u);
    for (const auto& task : project.tasks) {
        SCOPED_TRACE(task->name);
        RunToEnd(*task, project);
        ExpectEmptySolvers(*task);
        const std::vector<double> first = ResultNumbers(*task);
        ASSERT_FALSE(first.empty());
        RunToEnd(*task, project);
        ExpectEmptySolvers(*task);
        ExpectSameNumbers(first, ResultNumbers(*task), "the second run");
    }
    const auto modes = TaskOf<TasksItemNfa>(project);
    const auto flutter = TaskOf<TasksItemAfl>(project);
    ASSERT_TRUE(modes && flutter);
    const std::vector<double> hz = Column(*modes, "Modal Spectrum Table");
    const std::vector<double> vacuum = Column(*flutter, "Modes");
    ASSERT_EQ(hz.size(), 6u);
    ASSERT_GE(vacuum.size(), hz.size());
    for (std::size_t m = 0; m < hz.size(); ++m) EXPECT_NEAR(vacuum[m], hz[m], 1e-5 * hz[m]) << "mode " << m + 1;
}

// After the release: the steady task's pressures export panel by panel; a
// changed material of an idle task is not pushed into the empty solver but
// waits for the next run, which solves the new model (twice the modulus,
// half the deflection); and the project saved with its results reads back
// with them, the loaded tasks transferring their model again to draw them.
TEST(SolverRelease, ExportModelChangesAndAProjectReadBackWorkAfterTheRelease) {
    wing_box::Document d;
    std::shared_ptr<TasksItemAss> steady;
    std::shared_ptr<TasksItemLsa> statics;
    ASSERT_NO_FATAL_FAILURE(RunSteadyAndStatics(d, steady, statics));
    ProjectData& project = *d.project;
    ExpectEmptySolvers(*steady);

    const auto index = std::find(project.tasks.begin(), project.tasks.end(), steady) - project.tasks.begin();
    const std::optional<ExportTask> exported = ExportTaskAt(project, static_cast<int>(index));
    ASSERT_TRUE(exported);
    EXPECT_FALSE(exported->running);
    EXPECT_TRUE(exported->hasPressure);
    EXPECT_GT(exported->panels.size(), 0u);
    EXPECT_EQ(exported->pressurePanelCount, static_cast<int>(exported->panels.size()));
    double largest = 0.0;
    for (int p = 0; p < exported->pressurePanelCount; ++p) largest = std::max(largest, std::fabs(exported->Pressure(0, p)));
    EXPECT_GT(largest, 0.0);

    const std::vector<double> saved = ResultNumbers(*statics);
    const auto path = (std::filesystem::temp_directory_path() /
                       ("solver_release_" + std::to_string(::getpid()) + ".tarvolen"))
                          .string();
    ASSERT_TRUE(SaveProject(path, d.pages, d.layoutText, project, d.Trees(), true));

    // The largest deflection of the lift case, then with the modulus doubled.
    auto largestDeflection = [](const TasksItem& task) {
        double most = 0.0;
        if (!task.Results().deformations.empty() && task.Results().deformations[0])
            for (float v : task.Results().deformations[0]->displacements) most = std::max(most, std::fabs(double(v)));
        return most;
    };
    const double before = largestDeflection(*statics);
    ASSERT_GT(before, 0.0);
    ASSERT_EQ(project.materials.items.size(), 1u);
    auto& [materialId, material] = *project.materials.items.begin();
    material.youngsModulus *= 2.0;
    const auto affected =
        ApplyModelEventToTasks(project, ModelEvent{DefinitionKind::Material, ModelEvent::Changed, materialId});
    EXPECT_NE(std::find(affected.begin(), affected.end(), statics), affected.end());
    EXPECT_TRUE(statics->needsPreparation);
    EXPECT_TRUE(statics->outOfDate);
    EXPECT_TRUE(statics->SolversReleased());
    const std::vector<std::string> lines = statics->Poll().lines;
    EXPECT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    RunToEnd(*statics, project);
    EXPECT_NEAR(largestDeflection(*statics), 0.5 * before, 1e-4 * before);

    wing_box::Document loaded;
    loaded.project->Mesh().Clear();
    ASSERT_TRUE(LoadProject(path, loaded.layoutText, loaded.pages, *loaded.project, loaded.Trees(), {}));
    std::filesystem::remove(path);
    const auto loadedStatics = TaskOf<TasksItemLsa>(*loaded.project);
    ASSERT_TRUE(loadedStatics);
    EXPECT_FALSE(loadedStatics->outOfDate);
    const std::vector<double> read = ResultNumbers(*loadedStatics);
    ASSERT_EQ(read.size(), saved.size());
    ExpectSameNumbers(saved, read, "the results read back");
    for (const auto& deformation : loadedStatics->Results().deformations) {
        ASSERT_TRUE(deformation);
        ASSERT_TRUE(deformation->geometry);
        ASSERT_FALSE(deformation->vertexIndices.empty());
        const std::int32_t last =
            *std::max_element(deformation->vertexIndices.begin(), deformation->vertexIndices.end());
        EXPECT_LT(3 * static_cast<std::size_t>(last), deformation->geometry->vertexCoordinates.size());
    }
}

// An idle transfer for a reader of the transfer's tables gives the model back
// once they are read: the tasks of a project read back with their results
// (whose geometry is the transferred model's) and the steady task prepared
// for an export hold empty solvers; the export still finds its panels and
// pressures, again after a model change prepares it anew, and the runs that
// follow transfer the model again to the numbers of the first runs.
TEST(SolverRelease, AnIdleTransferForALoadOrAnExportGivesTheModelBack) {
    wing_box::Document d;
    std::shared_ptr<TasksItemAss> steady;
    std::shared_ptr<TasksItemLsa> statics;
    ASSERT_NO_FATAL_FAILURE(RunSteadyAndStatics(d, steady, statics));
    ProjectData& project = *d.project;
    const std::vector<double> steadyNumbers = ResultNumbers(*steady), staticNumbers = ResultNumbers(*statics);
    // Saved without the geometry of their runs (as a file of an earlier
    // version holds them), which the load takes from a transfer of the model.
    for (const auto& task : {std::static_pointer_cast<TasksItem>(steady), std::static_pointer_cast<TasksItem>(statics)}) {
        for (const auto& f : task->Results().fieldResults)
            if (f) f->geometry = nullptr;
        for (const auto& deformation : task->Results().deformations)
            if (deformation) deformation->geometry = nullptr;
    }
    const auto path = (std::filesystem::temp_directory_path() /
                       ("solver_release_idle_" + std::to_string(::getpid()) + ".tarvolen"))
                          .string();
    ASSERT_TRUE(SaveProject(path, d.pages, d.layoutText, project, d.Trees(), true));

    wing_box::Document loaded;
    loaded.project->Mesh().Clear();
    ASSERT_TRUE(LoadProject(path, loaded.layoutText, loaded.pages, *loaded.project, loaded.Trees(), {}));
    std::filesystem::remove(path);
    ProjectData& read = *loaded.project;
    const auto readSteady = TaskOf<TasksItemAss>(read);
    const auto readStatics = TaskOf<TasksItemLsa>(read);
    ASSERT_TRUE(readSteady && readStatics);
    for (const auto& task : {std::static_pointer_cast<TasksItem>(readSteady), std::static_pointer_cast<TasksItem>(readStatics)}) {
        SCOPED_TRACE(task->name);
        EXPECT_FALSE(task->outOfDate);
        ASSERT_FALSE(task->Results().deformations.empty() && task->Results().fieldResults.empty());
        for (const auto& f : task->Results().fieldResults) EXPECT_TRUE(f && f->geometry);
        for (const auto& deformation : task->Results().deformations) EXPECT_TRUE(deformation && deformation->geometry);
        ExpectEmptySolvers(*task);
    }
    ExpectSameNumbers(staticNumbers, ResultNumbers(*readStatics), "the static results read back");

    const int index = static_cast<int>(std::find(read.tasks.begin(), read.tasks.end(), readSteady) - read.tasks.begin());
    auto exportedPressures = [&] {
        PrepareAerodynamicTasksForExport(read);
        ExpectEmptySolvers(*readSteady);
        const std::optional<ExportTask> exported = ExportTaskAt(read, index);
        std::vector<double> pressures;
        if (!exported) {
            ADD_FAILURE() << "no export of the steady task";
            return pressures;
        }
        EXPECT_TRUE(exported->hasPressure);
        EXPECT_GT(exported->panels.size(), 0u);
        EXPECT_EQ(exported->pressurePanelCount, static_cast<int>(exported->panels.size()));
        for (int p = 0; p < exported->pressurePanelCount; ++p) pressures.push_back(exported->Pressure(0, p));
        return pressures;
    };
    const std::vector<double> pressures = exportedPressures();
    ASSERT_FALSE(pressures.empty());
    EXPECT_FALSE(readSteady->needsPreparation);
    // A change of a boundary the task uses, while its solvers are empty:
    // marked for a transfer, which the next export makes (and gives back).
    ASSERT_FALSE(readSteady->selection.selectedBoundaries.empty());
    ApplyModelEventToTasks(read, ModelEvent{DefinitionKind::Boundary, ModelEvent::Changed,
                                            readSteady->selection.selectedBoundaries.front()});
    EXPECT_TRUE(readSteady->needsPreparation);
    readSteady->outOfDate = false;  // a boundary's unchanged values: the results still hold
    ExpectSameNumbers(pressures, exportedPressures(), "the pressures exported after a new transfer");

    RunToEnd(*readSteady, read);
    RunToEnd(*readStatics, read);
    ExpectSameNumbers(steadyNumbers, ResultNumbers(*readSteady), "the steady run after the load");
    ExpectSameNumbers(staticNumbers, ResultNumbers(*readStatics), "the static run after the load");
}
