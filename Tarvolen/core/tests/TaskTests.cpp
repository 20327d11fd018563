// The task framework without windows: a task runs on its worker from a model
// built in code and its results and log lines are read back. The cantilever is
// checked against the closed form and against ZeltoSolver on the same deck.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "DeckRun.h"
#include "DocumentFixtures.h"
#include "TaskRunSupport.h"
#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/ItemLists.h"
#include "items/ItemTypes.h"
#include "projectfile/ProjectFile.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/TaskCommands.h"
#include "tasks/TaskModel.h"
#include "tasks/TaskPanelLogic.h"
#include "tasks/TaskRunQueue.h"
#include "tasks/RunMemory.h"
#include "tasks/TasksItem.h"

namespace {

using namespace fixtures;

// A cantilever along x: n beam elements over length, clamped at x = 0 (vertex
// ID 1001), tip force fz on the last vertex. The default beam section is the
// 10 x 10 square, E = 70000 (project units: mm, N, t).
struct Cantilever {
    ProjectData project;
    int structureId = 3, constraintId = 4, forceId = 5;
    int tipId = 0;

    Cantilever(int n, double length, double fz) {
        MeshData& mesh = project.Mesh();
        mesh = EmptyMesh();
        std::vector<std::array<double, 3>> points;
        for (int i = 0; i <= n; ++i) points.push_back({length * i / n, 0.0, 0.0});
        AddVertices(mesh, points);
        std::vector<int> lines;
        for (int i = 0; i < n; ++i) AddLine(mesh, i, i + 1), lines.push_back(i);
        const int set = AddSet(mesh, SetKind::Line, "beam", lines);
        tipId = mesh.vertexIds.back();
        EXPECT_TRUE(project.materials.Put(1, {}));
        BeamPropertyDef property;
        property.name = "square";
        property.materialId = 1;
        EXPECT_TRUE(project.beamProperties.Put(2, std::move(property)));
        BeamStructureDef beam;
        beam.name = "spar";
        beam.beamPropertyId = 2;
        beam.lineSetId = set;
        EXPECT_TRUE(project.beamStructures.Put(structureId, std::move(beam)));
        EXPECT_TRUE(project.constraints.Put(constraintId, ConstraintDef("root", {{TargetKind::Node, 1001, 63}})));
        ForceRow tip;
        tip.target = tipId;
        tip.components[2] = fz;
        EXPECT_TRUE(project.forces.Put(forceId, ForceDef("tip", {tip})));
    }

    std::shared_ptr<TasksItemLsa> Task() {
        auto task = std::make_shared<TasksItemLsa>("linear_static_1", 0);
        task->selection.selectedBeamStructures = {structureId};
        task->selection.selectedConstraints = {constraintId};
        task->selection.loadCaseForces = {{forceId}};
        return task;
    }
};

float TipDisplacementZ(const TasksItem& task, const MeshData& mesh, int vertexId) {
    const DeformationData& d = *task.Results().deformations.at(0);
    const int vertex = mesh.VertexIndexOfId(vertexId);
    for (std::size_t i = 0; i < d.vertexIndices.size(); ++i)
        if (d.vertexIndices[i] == vertex) return d.displacements[i * 3 + 2];
    ADD_FAILURE() << "no result at vertex " << vertexId;
    return 0.0f;
}

TEST(TaskRuns, ACantileverSolvedThroughItsTaskMatchesTheClosedFormAndZeltoSolverOnTheSameDeck) {
    constexpr int n = 10;
    constexpr double length = 1000.0, force = -1.0, E = 70000.0, I = 10.0 * 10.0 * 10.0 * 10.0 / 12.0;
    Cantilever model(n, length, force);
    auto task = model.Task();
    ASSERT_TRUE(task->RunAsync(model.project));
    const auto lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    ASSERT_FALSE(HasLine(lines, "WARNING")) << Joined(lines);
    EXPECT_FALSE(task->busy);
    EXPECT_FALSE(task->outOfDate);

    // Euler-Bernoulli: the cubic beam element is exact at its nodes.
    const double closedForm = force * length * length * length / (3.0 * E * I);
    const float tip = TipDisplacementZ(*task, std::as_const(model.project).Mesh(), model.tipId);
    EXPECT_NEAR(tip, closedForm, 1e-4 * std::fabs(closedForm));

    // The same cantilever as a ZeltoSolver deck.
    const auto dir = std::filesystem::temp_directory_path() / ("tarvolen_task_cantilever_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream deck(dir / "deck.dat");
        deck << "MATERIAL, 1, 70000, 0.3, 2.7e-9\n"
                "PROPERTY, 1, BEAM_SECTION, 1, -5, -5, 5, -5, 5, 5, -5, 5, -5, -5\n";
        for (int i = 0; i <= n; ++i) deck << "NODE, " << i + 1 << ", " << length * i / n << ", 0, 0\n";
        for (int i = 0; i < n; ++i) deck << "ELEMENT, " << i + 1 << ", BEAM, 1, " << i + 1 << ", " << i + 2 << ", 0, 0, 1\n";
        deck << "CONSTRAINT, 1, 1, 2, 3, 4, 5, 6\nFORCE, 1, " << n + 1 << ", 0, 0, " << force << "\nTASK, LINEAR_STATIC\n";
    }
    validation::DeckRun deck(dir / "deck.dat", dir);
    ASSERT_EQ(deck.failure(), "") << deck.log();
    EXPECT_FLOAT_EQ(tip, static_cast<float>(deck.displacement(0, n + 1, 3)));
    std::filesystem::remove_all(dir);

    // A model of beams only: the fields and extremes rows of the beam's
    // stresses. The largest stress is the root's bending stress P L c / I.
    std::vector<std::string> names;
    for (const auto& f : task->Results().fieldResults) names.push_back(f->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Displacement Magnitude", "Von Mises Stress", "Stress 11", "Stress 12",
                                               "Stress 13"}));
    EXPECT_NEAR(task->Results().fieldResults[0]->valueMax, std::fabs(closedForm), 1e-4 * std::fabs(closedForm));
    ASSERT_EQ(task->Results().tables.size(), 1u);
    const TableResult& extremes = *task->Results().tables[0];
    EXPECT_EQ(extremes.title, "Stress Extremes");
    EXPECT_EQ(extremes.rowLabels,
              (std::vector<std::string>{"Von Mises max ('spar')", "Stress 11 max ('spar')", "Stress 11 min ('spar')",
                                        "Stress 12 max ('spar')", "Stress 12 min ('spar')", "Stress 13 max ('spar')",
                                        "Stress 13 min ('spar')"}));
    const double rootStress = std::fabs(force) * length * 5.0 / I;
    EXPECT_NEAR(TableCell(extremes, 0, 0), rootStress, 0.01 * rootStress);
    EXPECT_NEAR(TableCell(extremes, 1, 0), rootStress, 0.01 * rootStress);
    EXPECT_NEAR(TableCell(extremes, 2, 0), -rootStress, 0.01 * rootStress);
    EXPECT_EQ(TableCell(extremes, 0, 1), 2001) << "the root element";
    EXPECT_EQ(task->Results().deformations[0]->cases.labels, std::vector<std::string>{"LC1"});
    ASSERT_TRUE(task->Results().deformations[0]->geometry);
    EXPECT_EQ(task->Results().deformations[0]->geometry->vertexCoordinates.size(), 3u * (n + 1));
}

// A model the user did not mean: each case gives its ERROR or WARNING line,
// and an ERROR leaves the task idle, out of date and without results.
TEST(TaskRuns, ModelFaultsGiveTheirLinesAndAFailedRunEndsOutOfDate) {
    struct Case {
        const char* what;
        std::function<void(Cantilever&, TasksItem&)> change;
        const char* line;
        bool fails;
    };
    const Case cases[] = {
        {"an element in two selected structures",
         [](Cantilever& c, TasksItem& t) {
             BeamStructureDef copy = *FindById(c.project.beamStructures, c.structureId);
             copy.name = "spar copy";
             ASSERT_TRUE(c.project.beamStructures.Put(7, std::move(copy)));
             t.selection.selectedBeamStructures.push_back(7);
         },
         "ERROR: Line element 2001 lies in beam structures 'spar' and 'spar copy'", true},
        {"a deleted constraint in the selection",
         [](Cantilever&, TasksItem& t) { t.selection.selectedConstraints.insert(t.selection.selectedConstraints.begin(), 99); },
         "WARNING: Constraint ID 99 not found", false},
        {"a load off the selected structures",
         [](Cantilever& c, TasksItem&) {
             c.project.Mesh().library->AddVertexElement(0.0, 50.0, 0.0);
             c.project.Mesh().vertexIds.push_back(5000);
             c.project.Mesh().RebuildIdIndex();
             ForceRow off;
             off.target = 5000;
             off.components[0] = 1.0;
             FindById(c.project.forces, c.forceId)->rows.push_back(off);
         },
         "WARNING: Force 'tip': 1 of its 2 nodal loads lie off the selected structures", false},
        {"no structure property",
         [](Cantilever& c, TasksItem&) { c.project.beamProperties.Clear(); },
         "ERROR: Beam structure 'spar' has no beam property", true},
        {"an up vector along the beam",
         [](Cantilever& c, TasksItem&) {
             auto* b = FindById(c.project.beamStructures, c.structureId);
             b->sectionYDirection[0] = 1.0, b->sectionYDirection[2] = 0.0;
         },
         "ERROR: Beam structure 'spar': its up vector runs along line element 2001", true},
        {"a beam of zero length",
         [](Cantilever& c, TasksItem&) {
             MeshData& mesh = c.project.Mesh();
             AddVertices(mesh, {{0.0, 0.0, 0.0}});  // where the root vertex is
             mesh.library->AddLineElement(0, static_cast<int>(mesh.vertexIds.size()) - 1);
             mesh.lineIds.push_back(2099);
             FindById(c.project.beamStructures, c.structureId)->lineSetId =
                 AddSet(mesh, SetKind::Line, "stub", {static_cast<int>(mesh.lineIds.size()) - 1});
         },
         "ERROR: Beam structure 'spar': line element 2099 has zero length", true},
        {"a load case whose only force was deleted",
         [](Cantilever& c, TasksItem&) { c.project.forces.Clear(); },
         "ERROR: Load case 'LC1' puts no load on the structure", true},
        {"a load case whose only force lies off the structure",
         [](Cantilever& c, TasksItem&) {
             c.project.Mesh().library->AddVertexElement(0.0, 50.0, 0.0);
             c.project.Mesh().vertexIds.push_back(5000);
             c.project.Mesh().RebuildIdIndex();
             ForceDef& tip = *FindById(c.project.forces, c.forceId);
             for (ForceRow& row : tip.rows) row.target = 5000;
         },
         "ERROR: Load case 'LC1' puts no load on the structure", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cantilever model(4, 100.0, -1.0);
        auto task = model.Task();
        c.change(model, *task);
        ASSERT_TRUE(task->RunAsync(model.project));
        const auto lines = WaitForRun(*task);
        EXPECT_TRUE(HasLine(lines, c.line)) << Joined(lines);
        EXPECT_FALSE(task->busy);
        EXPECT_EQ(task->outOfDate, c.fails);
        EXPECT_EQ(task->Results().deformations.empty(), c.fails);
    }
}

// A task whose run body the test controls.
class ScriptedTask : public TasksItem {
public:
    ScriptedTask(std::string n, std::function<void(ScriptedTask&)> body) : TasksItem(std::move(n), 1, 0), body_(std::move(body)) {}
    bool threadFails = false;
    std::atomic<int> pausesSeen{0};

protected:
    void Run(const TaskModel&, const std::function<void()>&) override { body_(*this); }
    std::thread StartWorkerThread(std::function<void()> body) override {
        if (threadFails) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return TasksItem::StartWorkerThread(std::move(body));
    }

private:
    std::function<void(ScriptedTask&)> body_;
};

// A run builds its results apart and hands them over once: until the GUI
// thread takes them (Poll), the task shows the results of the run before,
// the same objects, and it hears of the new ones once, on its own thread. A
// run that fails or is stopped keeps only what it published as partial.
TEST(TaskRuns, ARunHandsItsResultsOverInOneStepAtItsEnd) {
    struct Case {
        const char* what;
        std::function<void(ScriptedTask&)> end;  // after the run's table is made
        bool kept, partial;
    };
    const Case cases[] = {
        {"complete", [](ScriptedTask& t) { t.PublishResults(); }, true, false},
        {"published nothing", [](ScriptedTask&) {}, false, false},
        {"failed after a complete publication",
         [](ScriptedTask& t) {
             t.PublishResults();
             t.QueueTaskLogLine("ERROR: late failure");
         },
         false, false},
        {"failed, with what it had as partial",
         [](ScriptedTask& t) {
             t.QueueTaskLogLine("ERROR: the second solve failed");
             t.PublishResults(true);
         },
         true, true},
        {"stopped, with what it had as partial",
         [](ScriptedTask& t) {
             t.Stop();
             t.PublishResults(true);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectData project;
        std::atomic<bool> release{false};
        bool second = false;
        ScriptedTask task("t", [&](ScriptedTask& t) {
            t.ClearResults();
            auto table = std::make_shared<TableResult>();
            table->title = second ? "second" : "first";
            t.runResults.tables.push_back(table);
            if (!second) {
                t.PublishResults();
                return;
            }
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            c.end(t);
        });
        int heard = 0;
        const std::thread::id gui = std::this_thread::get_id();
        task.onResultsChanged = [&] {
            ++heard;
            EXPECT_EQ(std::this_thread::get_id(), gui);
        };
        ASSERT_TRUE(task.RunAsync(project));
        WaitForRun(task);
        ASSERT_EQ(heard, 1);
        ASSERT_EQ(task.Results().tables.size(), 1u);
        const TableResult* first = task.Results().tables[0].get();

        second = true;
        ASSERT_TRUE(task.RunAsync(project));
        for (int i = 0; i < 20; ++i) {
            EXPECT_FALSE(task.Poll().finished);
            ASSERT_EQ(task.Results().tables.size(), 1u);
            EXPECT_EQ(task.Results().tables[0].get(), first) << "the run before's results while it runs";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(heard, 1);
        release.store(true);
        WaitForRun(task);
        EXPECT_EQ(heard, 2) << "the new results are told once";
        EXPECT_EQ(task.Results().tables.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(task.Results().tables[0]->title, "second");
        }
        EXPECT_EQ(task.Results().partial, c.partial);
    }
}

TEST(TaskRuns, AThreadThatCannotStartARunThatThrowsOrRefusesItsRangeLeavesTheTaskIdleAndOutOfDate) {
    ProjectData project;
    ScriptedTask noThread("t", [](ScriptedTask&) {});
    noThread.threadFails = true;
    EXPECT_FALSE(noThread.RunAsync(project));
    EXPECT_FALSE(noThread.busy);
    EXPECT_TRUE(noThread.outOfDate);
    const auto lines = noThread.Poll().lines;
    EXPECT_TRUE(HasLine(lines, "ERROR: the run could not start: ")) << Joined(lines);

    ScriptedTask throws("t", [](ScriptedTask&) { throw std::runtime_error("out of cheese"); });
    ASSERT_TRUE(throws.RunAsync(project));
    const auto thrown = WaitForRun(throws);
    EXPECT_TRUE(HasLine(thrown, "ERROR: the run failed unexpectedly: out of cheese")) << Joined(thrown);
    EXPECT_FALSE(throws.busy);
    EXPECT_TRUE(throws.outOfDate);

    // Memory and thread failures name what ran short and end the run as
    // failed; the worker never lets them out (that would end the program).
    struct Failure {
        std::function<void()> raise;
        const char* line;
    };
    for (const Failure& f : {Failure{[] { throw std::bad_alloc(); },
                                     "ERROR: not enough memory for the run. Close other programs, or use a coarser mesh"},
                             Failure{[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
                                     "ERROR: the run could not start a thread: "}}) {
        ScriptedTask failing("t", [&f](ScriptedTask&) { f.raise(); });
        ASSERT_TRUE(failing.RunAsync(project));
        const auto failed = WaitForRun(failing);
        EXPECT_TRUE(HasLine(failed, f.line)) << Joined(failed);
        EXPECT_FALSE(failing.busy);
        EXPECT_TRUE(failing.outOfDate);
        EXPECT_EQ(failing.lastOutcome, TasksItem::RunOutcome::Failed);
    }

    // A run that refuses its settings (an invalid range) before it clears
    // the results of the run before: no stale results, out of date.
    bool refuse = false;
    ScriptedTask fine("t", [&refuse](ScriptedTask& t) {
        if (refuse) {
            t.QueueTaskLogLine("ERROR: The end of the range lies below its start");
            return;
        }
        t.ClearResults();
        t.runResults.tables.push_back(std::make_shared<TableResult>());
        t.PublishResults();
        t.QueueTaskLogLine("done");
    });
    ASSERT_TRUE(fine.RunAsync(project));
    const auto done = WaitForRun(fine);
    EXPECT_TRUE(HasLine(done, "done"));
    EXPECT_FALSE(fine.outOfDate);
    EXPECT_EQ(fine.Results().tables.size(), 1u);
    refuse = true;
    ASSERT_TRUE(fine.RunAsync(project));
    WaitForRun(fine);
    EXPECT_FALSE(fine.busy);
    EXPECT_TRUE(fine.outOfDate);
    EXPECT_TRUE(fine.Results().tables.empty());
}

// Polls the task until one of its lines begins with `start` (false when its
// run ended first).
bool PollUntil(TasksItem& task, std::vector<std::string>& lines, const std::string& start) {
    for (;;) {
        const TasksItem::PollResult poll = task.Poll();
        lines.insert(lines.end(), poll.lines.begin(), poll.lines.end());
        if (HasLine(lines, start)) return true;
        if (poll.finished) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The program's gate as Run All meets it: with almost no memory free, a task
// started beside a running one waits in its channel, then runs when the
// other has ended, and solves as it would alone. A stop ends a wait.
TEST(RunMemory, ATaskThatDoesNotFitBesideARunningOneWaitsForItThenSolves) {
    RunMemoryGate::Shared().SetFreeMemory([] { return 1.0; });
    Cantilever model(10, 1000.0, -1.0);
    // The running one: held in the gate by the test until it lets go.
    std::atomic<bool> never{false};
    RunMemoryGate::Pass running = RunMemoryGate::Shared().Enter(0.0, never);
    ASSERT_TRUE(running.admitted());

    auto task = model.Task();
    ASSERT_TRUE(task->RunAsync(model.project));
    std::vector<std::string> lines;
    ASSERT_TRUE(PollUntil(*task, lines, "Waiting for other runs to finish: this run needs about ")) << Joined(lines);
    EXPECT_TRUE(task->busy);
    EXPECT_TRUE(task->Results().deformations.empty());
    running.Leave();
    for (const std::string& l : WaitForRun(*task)) lines.push_back(l);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "Memory suffices now: the run goes on")) << Joined(lines);
    constexpr double E = 70000.0, I = 10.0 * 10.0 * 10.0 * 10.0 / 12.0;
    EXPECT_NEAR(TipDisplacementZ(*task, model.project.Mesh(), model.tipId), -1.0 * 1e9 / (3.0 * E * I), 1e-4);
    EXPECT_FALSE(task->outOfDate);

    // Waiting again, then stopped: the run ends stopped, without results.
    running = RunMemoryGate::Shared().Enter(0.0, never);
    task->outOfDate = true;
    ASSERT_TRUE(task->RunAsync(model.project));
    lines.clear();
    ASSERT_TRUE(PollUntil(*task, lines, "Waiting for other runs to finish")) << Joined(lines);
    task->StopAndJoin();
    for (const std::string& l : task->Poll().lines) lines.push_back(l);
    EXPECT_TRUE(HasLine(lines, "Stopped by user")) << Joined(lines);
    EXPECT_EQ(task->lastOutcome, TasksItem::RunOutcome::Stopped);
    EXPECT_TRUE(task->outOfDate);
    running.Leave();
    RunMemoryGate::Shared().SetFreeMemory({});
}


TEST(TaskRuns, PauseResumeAndStopReachOnlyTheTaskTheyAreSentTo) {
    ProjectData project;
    auto body = [](ScriptedTask& t) {
        while (!t.stopRequested.load()) {
            if (t.paused.load()) t.pausesSeen.store(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        t.QueueTaskLogLine("Stopped by user");
    };
    ScriptedTask a("a", body), b("b", body);
    a.CreateStructuralSolver();
    ASSERT_TRUE(a.RunAsync(project));
    ASSERT_TRUE(b.RunAsync(project));
    a.Pause();
    EXPECT_TRUE(a.paused);
    EXPECT_FALSE(b.paused);
    while (a.pausesSeen.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    a.Resume();
    EXPECT_FALSE(a.paused);
    a.Stop();
    const auto aLines = WaitForRun(a);
    EXPECT_TRUE(HasLine(aLines, "Stopped by user"));
    EXPECT_TRUE(a.outOfDate);
    EXPECT_TRUE(b.busy) << "the other task runs on";
    EXPECT_FALSE(b.outOfDate);
    EXPECT_EQ(b.pausesSeen.load(), 0);
    b.Stop();
    WaitForRun(b);
    EXPECT_FALSE(b.busy);
}

TEST(TaskRuns, SolverMessagesBecomeLogLinesAndProgressFollowsItsPhase) {
    ScriptedTask task("t", [](ScriptedTask&) {});
    auto& callback = task.Callback();
    ZELTO::IZeltoCallback& zelto = callback;
    zelto.message("Assembling ", false);
    zelto.message("stiffness", false);
    zelto.warning("pivot small");
    zelto.message(" done", true);
    zelto.message(" \t ", true);
    zelto.error("singular");
    const auto lines = task.Poll().lines;
    EXPECT_EQ(lines, (std::vector<std::string>{"WARNING: pivot small", "Assembling stiffness done", "ERROR: singular"}));

    EXPECT_EQ(task.GetProgress(), 0.0f) << "no solver objects";
    task.CreateStructuralSolver();
    task.SetProgressPhase(1, 0.5f, 0.5f);
    const float p = task.GetProgress();
    EXPECT_GE(p, 0.5f);
    EXPECT_LE(p, 1.0f);
}

// A task with a panel-method solver: the defaults in the project's units and
// the panel mesh of its boundaries.
class PanelTask : public TasksItem {
public:
    PanelTask() : TasksItem("aero", 3, 0) { CreatePanelSolver(); }
};

TEST(PanelTransfer, ANewTaskHasAirInTheProjectsUnitsAndAFaceInTwoBoundariesStopsTheRun) {
    PanelTask task;
    ASSERT_NE(task.panelSolver, nullptr);
    // 1.225 kg/m^3 = 1.225e-12 t/mm^3; 101325 Pa = 0.101325 N/mm^2; 50 m/s.
    EXPECT_FLOAT_EQ(task.density, 1.225e-12f);
    EXPECT_FLOAT_EQ(task.panelSolver->getDensity(), 1.225e-12f);
    EXPECT_FLOAT_EQ(task.refPressure, 0.101325f);
    EXPECT_FLOAT_EQ(task.panelSolver->getRefPressure(), 0.101325f);
    EXPECT_FLOAT_EQ(task.airspeed, 50000.0f);
    // The library's angles in radians are shown in degrees as the round
    // numbers they stand for: its neighbour angle is pi/3.
    EXPECT_NEAR(task.panelSolver->getNeighboringAngle(), 1.0471976f, 1e-7f);
    EXPECT_EQ(TaskNumberText(task.neighborAngle), "60");
    EXPECT_NEAR(static_cast<double>(task.neighborAngle) * 0.017453292, task.panelSolver->getNeighboringAngle(), 1e-6);

    ProjectData project;
    project.Mesh() = TwoBricks();
    std::vector<OutputSet> created;
    std::vector<ElementFace> outer = {{0, 1}, {0, 2}, {0, 3}, {0, 5}, {0, 6}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
    std::vector<ElementFace> overlap = {{0, 1}};
    project.Mesh().AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::VOLUME, outer, "outer", created);
    project.Mesh().AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::VOLUME, overlap, "bottom", created);
    ASSERT_EQ(created.size(), 2u);
    ASSERT_TRUE(project.boundaries.Put(1, {"body", created[0].setId}));
    ASSERT_TRUE(project.boundaries.Put(2, {"floor", created[1].setId}));

    task.selection.selectedBoundaries = {1};
    TaskModel model = TakeTaskModel(project, task.selection);
    task.BuildPanelMesh(model);
    EXPECT_EQ(task.panelCornerCounts.size(), 10u);
    EXPECT_TRUE(task.panelMeshHints.empty()) << "a closed body has two panels at each edge";
    EXPECT_TRUE(task.CheckBoundaries(model));

    task.selection.selectedBoundaries = {1, 2};
    model = TakeTaskModel(project, task.selection);
    task.BuildPanelMesh(model);
    EXPECT_FALSE(task.CheckBoundaries(model));
    const auto lines = task.Poll().lines;
    EXPECT_TRUE(HasLine(lines, "ERROR: Duplicate face detected in selected boundaries: volume element 4001 (face 1) "
                               "lies in boundaries 'body' and 'floor'"))
        << Joined(lines);
}

TEST(TaskTypes, TheLinearStaticEntryMakesATaskThroughTheInsertCommand) {
    ProjectData project;
    auto task = InsertTask(6019, project, {}, {});
    ASSERT_TRUE(task);
    EXPECT_EQ(task->typeCode, 1);
    EXPECT_EQ(task->name, "linear_static_1");
    EXPECT_TRUE(task->enabled);
    EXPECT_TRUE(task->outOfDate);
    EXPECT_NE(task->feSolver, nullptr);
    EXPECT_EQ(task->selection.loadCaseNames, std::vector<std::string>{"LC1"});
}

TEST(TaskRuns, TheRunQueueRunsEveryEnabledTaskOneAfterAnotherAndPassesOnTheirLines) {
    Cantilever model(4, 100.0, -1.0);
    auto good = model.Task();
    auto disabled = model.Task();
    disabled->name = "off";
    disabled->enabled = false;
    auto empty = std::make_shared<TasksItemLsa>("nothing", 2);
    model.project.tasks = {good, disabled, nullptr, empty};
    std::vector<std::string> general, taskLines;
    TaskRunQueue queue;
    ASSERT_TRUE(queue.Start(
        model.project, [&](const std::string& line) { general.push_back(line); },
        [&](const std::string& task, const std::string& line) { taskLines.push_back(task + ": " + line); }));
    int ticks = 0;
    while (queue.Tick(model.project) && ticks < 100000) {
        EXPECT_FALSE(good->busy && empty->busy) << "one task at a time";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ticks;
    }
    EXPECT_EQ(general, (std::vector<std::string>{"Running linear_static_1", "linear_static_1: Run finished.",
                                                 "Running nothing", "nothing: Run failed, see its log."}));
    EXPECT_TRUE(HasLine(taskLines, "nothing: ERROR: No structure is selected")) << Joined(taskLines);
    EXPECT_FALSE(HasLine(taskLines, "linear_static_1: ERROR")) << Joined(taskLines);
    EXPECT_FALSE(good->Results().deformations.empty());
    EXPECT_TRUE(disabled->Results().deformations.empty());
    EXPECT_TRUE(empty->outOfDate);
    EXPECT_FALSE(queue.Tick(model.project));
}

// A task of a type this build makes comes back with its settings and runs
// again; one of another type is listed as dropped, so that Save asks first.
TEST(TaskRecords, TasksComeBackFromTheProjectFileOutOfDateAndUnknownTypesAreReported) {
    ProjectData saved;
    auto task = std::make_shared<TasksItemLsa>("statics", 7);
    task->enabled = false;
    task->outOfDate = false;
    task->selection.selectedShellStructures = {3, 4};
    task->selection.selectedConstraints = {9};
    task->selection.loadCaseNames = {"up", "down"};
    task->selection.loadCaseForces = {{5}, {6, 7}};
    task->selection.loadCasePressures = {{}, {8}};
    task->selection.loadCaseGravity = {{}, {}};
    task->vonMisesRequested = false;
    task->stressExtremesRequested = false;
    task->airspeed = 1234.5f;
    saved.tasks = {task, std::make_shared<ScriptedTask>("later", [](ScriptedTask&) {})};
    saved.tasks[1]->typeCode = 9;  // a type of a later build: its record has a code this build does not know

    ProjectData loaded;
    LoadReport report;
    ASSERT_TRUE(SaveAndLoadProject(saved, "tarvolen_task_records", loaded, report));

    ASSERT_EQ(loaded.tasks.size(), 1u);
    const TasksItem& back = *loaded.tasks[0];
    EXPECT_EQ(back.name, "statics");
    EXPECT_EQ(back.id, 7);
    EXPECT_EQ(back.typeCode, 1);
    EXPECT_FALSE(back.enabled);
    EXPECT_TRUE(back.outOfDate) << "its results are not stored";
    EXPECT_EQ(back.selection.selectedShellStructures, (std::vector<int>{3, 4}));
    EXPECT_EQ(back.selection.selectedConstraints, std::vector<int>{9});
    EXPECT_EQ(back.selection.loadCaseNames, (std::vector<std::string>{"up", "down"}));
    EXPECT_EQ(back.selection.loadCaseForces, (std::vector<std::vector<int>>{{5}, {6, 7}}));
    EXPECT_EQ(back.selection.loadCasePressures, (std::vector<std::vector<int>>{{}, {8}}));
    EXPECT_EQ(back.selection.loadCaseGravity.size(), 2u);
    EXPECT_FALSE(static_cast<const TasksItemLsa&>(back).vonMisesRequested);
    EXPECT_TRUE(static_cast<const TasksItemLsa&>(back).stressComponentsRequested);
    EXPECT_FALSE(static_cast<const TasksItemLsa&>(back).stressExtremesRequested);
    EXPECT_FLOAT_EQ(back.airspeed, 1234.5f);
    EXPECT_FALSE(report.MayKeepPath());
    ASSERT_EQ(report.droppedDefinitions.size(), 1u);
    EXPECT_EQ(report.droppedDefinitions[0], "Task 'later' (): this build cannot make tasks of its type");
}

// A shell structure on the top face of two bricks and a solid structure of
// the bricks: the transfer's numbering and tables.
TEST(StructuralTransfer, ShellsAndSolidsShareNodesAndAreNumberedShellsFirst) {
    ProjectData project;
    project.Mesh() = TwoBricks();
    MeshData& mesh = project.Mesh();
    // The top faces z = 1: vertices 6..11 (index k * 6 + j * 3 + i).
    AddQuad(mesh, 7, 8, 11, 10);
    AddQuad(mesh, 6, 7, 10, 9);
    const int skin = AddSet(mesh, SetKind::Surface, "skin", {1, 0});
    const int core = AddSet(mesh, SetKind::Volume, "core", {0, 1});
    ASSERT_TRUE(project.materials.Put(20, {}));
    ASSERT_TRUE(project.materials.Put(10, {}));
    ShellPropertyDef shell;
    shell.materialId = 20;
    ASSERT_TRUE(project.shellProperties.Put(30, std::move(shell)));
    SolidPropertyDef solid;
    solid.materialId = 10;
    ASSERT_TRUE(project.solidProperties.Put(31, std::move(solid)));
    ShellStructureDef s;
    s.name = "skin";
    s.shellPropertyId = 30;
    s.surfaceSetId = skin;
    ASSERT_TRUE(project.shellStructures.Put(40, std::move(s)));
    SolidStructureDef v;
    v.name = "core";
    v.solidPropertyId = 31;
    v.volumeSetId = core;
    ASSERT_TRUE(project.solidStructures.Put(41, std::move(v)));
    // A pressure on the skin by element side and on the core's bottom faces
    // through a face set; a row on an element of no structure drops.
    std::vector<OutputSet> created;
    std::vector<ElementFace> bottom = {{0, 1}, {1, 1}};
    mesh.AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::VOLUME, bottom, "bottom", created);
    PressureRow side;
    side.surfaceElementId = 3001;
    side.side = 2;
    side.value = 0.5;
    PressureRow faces;
    faces.targetKind = PressureRow::FaceSet;
    faces.faceSetId = created.at(0).setId;
    faces.value = 1.0;
    PressureRow off = side;
    off.surfaceElementId = 9999;
    ASSERT_TRUE(project.pressures.Put(50, PressureDef("p", {side, faces, off})));

    auto task = std::make_shared<TasksItemLsa>("t", 0);
    task->selection.selectedShellStructures = {40};
    task->selection.selectedSolidStructures = {41};
    task->selection.loadCasePressures = {{50}};
    const TaskModel model = TakeTaskModel(project, task->selection);
    task->AssembleStructures(model);
    ASSERT_EQ(task->prepareError, "");
    // One node per vertex, ascending; shells (ascending element index) first.
    EXPECT_EQ(task->nodeVertices.size(), 12u);
    EXPECT_TRUE(std::is_sorted(task->nodeVertices.begin(), task->nodeVertices.end()));
    EXPECT_EQ(task->shellElementSources, (std::vector<int>{0, 1}));
    EXPECT_EQ(task->solidElementSources, (std::vector<int>{0, 1}));
    // Materials ascending by id; properties shells first.
    EXPECT_EQ(task->materialIndex.at(10), 0);
    EXPECT_EQ(task->materialIndex.at(20), 1);
    EXPECT_EQ(task->shellPropertyIndex.at(30), 0);
    EXPECT_EQ(task->solidPropertyIndex.at(31), 1);
    // Display faces: two shells, then the ten boundary faces of the bricks.
    ASSERT_TRUE(task->faceCornerCounts);
    EXPECT_EQ(task->faceCornerCounts->size(), 12u);
    EXPECT_EQ(task->stressTopology->kinds, (std::vector<int>{1, 1, 3, 3}));
    EXPECT_EQ(task->stressTopology->structureNames, (std::vector<std::string>{"skin", "core"}));
    ASSERT_TRUE(task->preparedGeometry && task->preparedGeometry->thickModel);
    EXPECT_EQ(task->preparedGeometry->thickModel->shellElements.size(), 2u);

    task->ApplyLoads(model);
    const auto lines = task->Poll().lines;
    EXPECT_TRUE(HasLine(lines, "WARNING: Pressure 'p': 1 of its 4 faces lie off the selected structures")) << Joined(lines);
    EXPECT_EQ(task->droppedLoadCount, 1);
}

// Two shells folded along a shared edge: below the join angle their stresses
// are averaged at the shared nodes, above it each keeps its own.
TEST(StressResults, ShellsShareAveragedNodeValuesOnlyAcrossFoldsBelowTheJoinAngle) {
    for (const double fold : {30.0, 60.0}) {
        SCOPED_TRACE(fold);
        ProjectData project;
        MeshData& mesh = project.Mesh();
        mesh = EmptyMesh();
        const double c = 10.0 * std::cos(fold * M_PI / 180.0), s = 10.0 * std::sin(fold * M_PI / 180.0);
        // Vertices: 0, 1 the clamped edge; 2, 3 the fold; 4, 5 the loaded edge.
        AddVertices(mesh, {{-10, 0, 0}, {-10, 10, 0}, {0, 0, 0}, {0, 10, 0}, {c, 0, s}, {c, 10, s}});
        AddQuad(mesh, 0, 2, 3, 1);
        AddQuad(mesh, 2, 4, 5, 3);
        const int set = AddSet(mesh, SetKind::Surface, "both", {0, 1});
        const int clamp = AddSet(mesh, SetKind::Vertex, "clamp", {0, 1});
        ASSERT_TRUE(project.materials.Put(1, {}));
        ShellPropertyDef p;
        p.materialId = 1;
        ASSERT_TRUE(project.shellProperties.Put(2, std::move(p)));
        ShellStructureDef st;
        st.name = "fold";
        st.shellPropertyId = 2;
        st.surfaceSetId = set;
        ASSERT_TRUE(project.shellStructures.Put(3, std::move(st)));
        ASSERT_TRUE(project.constraints.Put(4, ConstraintDef("clamp", {{TargetKind::VertexSet, clamp, 63}})));
        ForceRow a, b;
        a.target = 1005, b.target = 1006;
        a.components[2] = b.components[2] = 1.0;
        ASSERT_TRUE(project.forces.Put(5, ForceDef("lift", {a, b})));
        auto task = std::make_shared<TasksItemLsa>("t", 0);
        task->selection.selectedShellStructures = {3};
        task->selection.selectedConstraints = {4};
        task->selection.loadCaseForces = {{5}};
        ASSERT_TRUE(task->RunAsync(project));
        const auto lines = WaitForRun(*task);
        ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
        const FieldResult& vm = *task->Results().fieldResults.at(1);
        ASSERT_EQ(vm.name, "Von Mises Stress");
        // The corner points of vertex 2 (the fold at y = 0) in each face.
        auto pointsAt = [&](int face, int vertexIndex) {
            for (int k = 0; k < 4; ++k)
                if (vm.elementNodes[face * 4 + k] == vertexIndex) return vm.pointOffsets[face] + 2 * k;
            ADD_FAILURE() << "no corner";
            return 0;
        };
        const int first = pointsAt(0, 2), second = pointsAt(1, 2);
        EXPECT_NE(vm.pointValues[first], vm.pointValues[second]) << "each element's own node values differ";
        if (fold < 45.0)
            EXPECT_FLOAT_EQ(vm.pointSecondValues[first], vm.pointSecondValues[second]);
        else
            EXPECT_NE(vm.pointSecondValues[first], vm.pointSecondValues[second]);
    }
}

// A solver failure names the project's element, and the run ends failed.
TEST(TaskRuns, ASolverFailureNamesTheElementOfTheProject) {
    ProjectData project;
    MeshData& mesh = project.Mesh();
    mesh = EmptyMesh();
    AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 0, 0}});
    AddQuad(mesh, 0, 1, 2, 3);
    AddTria(mesh, 1, 4, 5);     // all three corners on a line: no area
    const int set = AddSet(mesh, SetKind::Surface, "s", {0, 1});
    ASSERT_TRUE(project.materials.Put(1, {}));
    ShellPropertyDef p;
    p.materialId = 1;
    ASSERT_TRUE(project.shellProperties.Put(2, std::move(p)));
    ShellStructureDef st;
    st.name = "s";
    st.shellPropertyId = 2;
    st.surfaceSetId = set;
    ASSERT_TRUE(project.shellStructures.Put(3, std::move(st)));
    ForceRow f;
    f.target = 1003;
    f.components[2] = 1.0;
    ASSERT_TRUE(project.forces.Put(5, ForceDef("f", {f})));
    auto task = std::make_shared<TasksItemLsa>("t", 0);
    task->selection.selectedShellStructures = {3};
    task->selection.loadCaseForces = {{5}};
    ASSERT_TRUE(task->RunAsync(project));
    const auto lines = WaitForRun(*task);
    EXPECT_TRUE(HasLine(lines, "ERROR: ")) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "Solver element 1 is surface element 3002.")) << Joined(lines);
    EXPECT_TRUE(task->outOfDate);
    EXPECT_TRUE(task->Results().deformations.empty());
}

// The transfer carries mass as well as stiffness: the cantilever's first
// bending frequency through a task's solver against Euler-Bernoulli theory,
// with its mode shapes as results.
TEST(ResultExtraction, TheCantileversModesMatchBeamTheoryAndBecomeResults) {
    Cantilever model(20, 1000.0, -1.0);
    // Read on the worker: the solver goes once the run has ended.
    float f1 = 0.0f;
    ScriptedTask task("modes", [&f1](ScriptedTask& t) {
        t.AssembleStructures(*t.RunModel());
        ASSERT_TRUE(t.ReportPrepareError());
        t.feSolver->setNfaNumModes(4);
        ASSERT_EQ(t.feSolver->runNaturalFrequenciesAnalysis(), 0);
        ASSERT_EQ(t.feSolver->getFrequency(0, &f1, ZELTO::NATURAL_FREQUENCIES), 0);
        t.MakeEigenvectorField(ZELTO::NATURAL_FREQUENCIES, "Eigenvector");
        t.AddEigenvectorMagnitudes(ZELTO::NATURAL_FREQUENCIES);
        t.runResults.resultCaseNames = {"Mode 1", "Mode 2", "Mode 3", "Mode 4"};
        t.SetResultCases(ResultCaseList::Modes, {}, "Hz");
        t.PublishResults();
    });
    task.typeCode = 0;
    task.CreateStructuralSolver();
    task.selection.selectedBeamStructures = {model.structureId};
    task.selection.selectedConstraints = {model.constraintId};
    ASSERT_TRUE(task.RunAsync(model.project));
    const auto lines = WaitForRun(task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);

    const double E = 70000.0, I = 10000.0 / 12.0, rhoA = 2.7e-9 * 100.0, L = 1000.0;
    const double beam = 1.875104 * 1.875104 / (2.0 * M_PI) * std::sqrt(E * I / (rhoA * L * L * L * L));
    EXPECT_NEAR(f1, beam, 0.005 * beam);

    ASSERT_EQ(task.Results().deformations.size(), 1u);
    const DeformationData& shapes = *task.Results().deformations[0];
    EXPECT_EQ(shapes.displacements.size(), 4u * 21u * 3u);
    EXPECT_EQ(shapes.cases.kind, ResultCaseList::Modes);
    EXPECT_EQ(shapes.cases.unit, "Hz");
    ASSERT_EQ(task.Results().fieldResults.size(), 1u);
    EXPECT_EQ(task.Results().fieldResults[0]->name, "Eigenvector Magnitudes");
    EXPECT_GT(task.Results().fieldResults[0]->valueMax, 0.0f);

    // A thicker section reaches the drawn beams without a new transfer.
    const auto before = task.preparedGeometry;
    task.RefreshThickModel(model.project);
    EXPECT_EQ(task.preparedGeometry, before) << "nothing changed";
    FindById(model.project.beamProperties, 2)->outline = {-6, -6, 6, -6, 6, 6, -6, 6, -6, -6};
    task.RefreshThickModel(model.project);
    ASSERT_NE(task.preparedGeometry, before);
    EXPECT_EQ(task.preparedGeometry->thickModel->sections.at(0)[0], -6.0);
    EXPECT_EQ(before->thickModel->sections.at(0)[0], -5.0) << "results drawn before keep their geometry";
}

TEST(TaskPanelLogic, FlowComponentsAndNumberFieldsFollowTheirRules) {
    // Speed and angles to components and back (single precision).
    auto c = FlowComponents(1.0f, 90.0f, 0.0f);
    EXPECT_NEAR(c[0], 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    struct Case {
        float x, y, z, speed, alpha, beta;
    };
    const Case cases[] = {{1, 0, 1, std::sqrt(2.0f), 45, 0}, {0, 1, 0, 1, 0, 90}, {0, 0, 0, 0, 7, 3}};
    for (const Case& k : cases) {
        float speed = -1, alpha = 7, beta = 3;
        FlowFromComponents(k.x, k.y, k.z, speed, alpha, beta);
        EXPECT_FLOAT_EQ(speed, k.speed);
        EXPECT_NEAR(alpha, k.alpha, 1e-4f);
        EXPECT_NEAR(beta, k.beta, 1e-4f);
    }
    // A field commits only typed text that reads whole as a different number.
    float f = 2.5f;
    EXPECT_FALSE(CommitTaskNumber("3", false, f)) << "untouched";
    EXPECT_FALSE(CommitTaskNumber("2.5", true, f)) << "equal";
    EXPECT_FALSE(CommitTaskNumber("3x", true, f));
    EXPECT_FALSE(CommitTaskNumber("1e400", true, f)) << "overflow";
    EXPECT_FALSE(CommitTaskNumber("1e39", true, f)) << "beyond float";
    EXPECT_TRUE(CommitTaskNumber("3", true, f));
    EXPECT_EQ(f, 3.0f);
    int n = 4;
    EXPECT_FALSE(CommitTaskNumber("4.5", true, n));
    EXPECT_TRUE(CommitTaskNumber("12", true, n));
    EXPECT_EQ(n, 12);
    // Shown texts read back as the same float.
    for (float v : {1.225e-12f, 0.101325f, 60.000004f, 50000.0f, -0.1f})
        EXPECT_EQ(std::stof(TaskNumberText(v)), v) << TaskNumberText(v);
}

TEST(ModelChanges, EventsTouchOnlyTheTasksThatUseTheirItems) {
    Cantilever model(4, 100.0, -1.0);
    auto task = model.Task();
    ASSERT_TRUE(task->RunAsync(model.project));  // the solver then holds material 1
    WaitForRun(*task);
    struct Case {
        ModelEvent event;
        bool touches;
    };
    const Case cases[] = {
        {{DefinitionKind::MeshRebuilt, 1, -1}, true},
        {{DefinitionKind::Material, 1, 1}, true},
        {{DefinitionKind::Material, 1, 42}, false},
        {{DefinitionKind::BeamStructure, 1, 3}, true},
        {{DefinitionKind::BeamStructure, 0, 3}, false},
        {{DefinitionKind::Constraint, 2, 4}, true},
        {{DefinitionKind::Force, 1, 5}, true},
        {{DefinitionKind::Force, 1, 6}, false},
        {{DefinitionKind::Boundary, 0, 8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.kind);
        EXPECT_EQ(task->IsAffectedByModelChange(c.event, model.project), c.touches);
    }
    task->selection.selectedBoundaries = {8};
    EXPECT_TRUE(task->IsAffectedByModelChange({DefinitionKind::Boundary, 0, 8}, model.project));

    // A task that has transferred nothing yet (as one read from a file): a
    // change of an item it uses touches it all the same and its next run
    // transfers the model; nothing is pushed into its empty solver, so no
    // load is reported off the structures it has not received.
    for (const ModelEvent& event : {ModelEvent{DefinitionKind::Material, 1, 1}, ModelEvent{DefinitionKind::Force, 1, model.forceId},
                                    ModelEvent{DefinitionKind::Constraint, 1, model.constraintId},
                                    ModelEvent{DefinitionKind::BeamStructure, 1, model.structureId}}) {
        SCOPED_TRACE(event.kind);
        auto loaded = model.Task();
        loaded->outOfDate = false;
        loaded->Poll();
        model.project.tasks = {loaded};
        EXPECT_EQ(ApplyModelEventToTasks(model.project, event).size(), 1u);
        EXPECT_TRUE(loaded->outOfDate);
        EXPECT_TRUE(loaded->needsPreparation);
        EXPECT_FALSE(loaded->HoldsTransferredModel());
        const auto lines = loaded->Poll().lines;
        EXPECT_TRUE(lines.empty()) << Joined(lines);
    }
}

// A structure deleted from the model leaves the selections of the tasks that
// held it, with a line for each; the task is out of date and its next run
// does not fail on an entry its list no longer shows.
TEST(ModelChanges, ADeletedStructureLeavesTheTasksSelections) {
    Cantilever model(4, 100.0, -1.0);
    auto task = model.Task(), other = model.Task();
    other->selection.selectedBeamStructures.clear();
    model.project.tasks = {task, other};
    ASSERT_TRUE(task->RunAsync(model.project));
    WaitForRun(*task);
    BeamStructureDef copy = *FindById(model.project.beamStructures, model.structureId);
    model.project.beamStructures.items.erase(model.structureId);
    ASSERT_TRUE(model.project.beamStructures.Put(9, std::move(copy)));
    std::vector<std::string> notes;
    const auto touched =
        ApplyModelEventToTasks(model.project, {DefinitionKind::BeamStructure, 2, model.structureId}, &notes);
    EXPECT_EQ(touched, std::vector<std::shared_ptr<TasksItem>>{task});
    EXPECT_TRUE(task->selection.selectedBeamStructures.empty());
    EXPECT_EQ(notes, std::vector<std::string>{"Task 'linear_static_1': the deleted beam structure (id 3) is no longer "
                                              "in its selection"});
    EXPECT_TRUE(task->outOfDate);
    task->selection.selectedBeamStructures = {9};
    ASSERT_TRUE(task->RunAsync(model.project));
    const auto lines = WaitForRun(*task);
    EXPECT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_FALSE(HasLine(lines, "WARNING")) << Joined(lines);
}

// Every kind of item a task selects leaves its selection the same way when it
// is deleted: out of the list and out of every load case, with one line.
TEST(ModelChanges, EveryDeletedItemLeavesTheSelectionsTheSameWay) {
    const struct {
        int kind;
        const char* word;
        std::vector<int> TaskSelections::*list;
        std::vector<std::vector<int>> TaskSelections::*cases;
    } kinds[] = {
        {DefinitionKind::Constraint, "constraint", &TaskSelections::selectedConstraints, nullptr},
        {DefinitionKind::Mpc, "multi point constraint", &TaskSelections::selectedMpcs, nullptr},
        {DefinitionKind::Force, "force", &TaskSelections::selectedForces, &TaskSelections::loadCaseForces},
        {DefinitionKind::Pressure, "pressure", &TaskSelections::selectedPressures, &TaskSelections::loadCasePressures},
        {DefinitionKind::Gravity, "gravity load", &TaskSelections::selectedGravity, &TaskSelections::loadCaseGravity},
        {DefinitionKind::ShellStructure, "shell structure", &TaskSelections::selectedShellStructures, nullptr},
        {DefinitionKind::Boundary, "boundary", &TaskSelections::selectedBoundaries, nullptr},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.word);
        Cantilever model(4, 100.0, -1.0);
        auto task = model.Task();
        model.project.tasks = {task};
        TaskSelections& s = task->selection;
        s.*k.list = {41, 7};
        if (k.cases) s.*k.cases = {{7}, {5, 7}};
        std::vector<std::string> notes;
        ApplyModelEventToTasks(model.project, {k.kind, 2, 7}, &notes);
        EXPECT_EQ(s.*k.list, std::vector<int>{41});
        if (k.cases) {
            EXPECT_EQ(s.*k.cases, (std::vector<std::vector<int>>{{}, {5}}));
        }
        EXPECT_EQ(notes, std::vector<std::string>{"Task 'linear_static_1': the deleted " + std::string(k.word) +
                                                  " (id 7) is no longer in its selection"});
        EXPECT_TRUE(task->outOfDate);
    }
}

}  // namespace

// The run model is taken on the GUI thread; the worker reads nothing else.
// Here the GUI thread replays the mesh and edits items while the task runs.
TEST(TaskThreads, MeshReplaysAndItemEditsDuringARunAreSafe) {
    Cantilever model(400, 1000.0, -1.0);
    auto task = model.Task();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(task->RunAsync(model.project));
        for (int i = 0; i < 20; ++i) {
            MeshData& mesh = model.project.Mesh();  // the GUI thread's own copy once shared
            mesh.library->AddVertexElement(1.0 * i, 1.0, 0.0);
            mesh.vertexIds.push_back(9000 + i + 100 * round);
            mesh.RebuildIdIndex();
            FindById(model.project.forces, model.forceId)->rows[0].components[2] = -2.0;
            ASSERT_TRUE(model.project.materials.Put(100 + i, {}));
            model.project.constraints.items.erase(model.constraintId);
            ASSERT_TRUE(model.project.constraints.Put(model.constraintId, ConstraintDef("root", {{TargetKind::Node, 1001, 63}})));
            task->selection.selectedForces.push_back(model.forceId);
            task->selection.selectedForces.clear();
        }
        model.project.ReplaceMesh(std::as_const(model.project).Mesh().Clone());
        const auto lines = WaitForRun(*task);
        EXPECT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    }
}

namespace {

TEST(TaskCommands, RunAllStartsEnabledOutOfDateTasksAndAModelChangeMarksTheTasksItTouches) {
    Cantilever model(4, 100.0, -1.0);
    auto a = model.Task(), off = model.Task(), current = model.Task();
    off->enabled = false;
    current->outOfDate = false;
    model.project.tasks = {a, off, current};
    EXPECT_EQ(RunAllTasks(model.project), std::vector<std::shared_ptr<TasksItem>>{a});
    WaitForRun(*a);
    EXPECT_FALSE(a->outOfDate);
    EXPECT_TRUE(RunAllTasks(model.project).empty()) << "nothing is out of date and enabled";

    // The force of every task changes: all three are touched, out of date
    // and changed; Auto-Run starts the enabled ones once the change has
    // rested, and a disabled one waits for its Run button.
    const auto touched = ApplyModelEventToTasks(model.project, {DefinitionKind::Force, 1, model.forceId});
    EXPECT_EQ(touched.size(), 3u);
    EXPECT_TRUE(off->outOfDate);
    const auto changed = a->lastChange;
    for (const auto& task : {a, off, current}) EXPECT_TRUE(task->changePending) << task->name;
    EXPECT_FALSE(AutoRunDue(*a, changed + kAutoRunSettleTime / 2)) << "the edits have not settled";
    EXPECT_TRUE(AutoRunDue(*a, changed + kAutoRunSettleTime));
    EXPECT_FALSE(AutoRunDue(*off, changed + kAutoRunSettleTime));
    // A run answers the change, also when it fails: the failed task stays out
    // of date but is not due again until the next change.
    const TaskSelections kept = a->selection;
    a->selection.selectedBeamStructures.clear();
    ASSERT_TRUE(a->RunAsync(model.project));
    EXPECT_FALSE(a->changePending);
    WaitForRun(*a);
    EXPECT_TRUE(a->outOfDate) << "the run failed";
    EXPECT_FALSE(AutoRunDue(*a, std::chrono::steady_clock::now() + kAutoRunSettleTime));
    a->selection = kept;
    a->TaskChanged();
    EXPECT_TRUE(AutoRunDue(*a, a->lastChange + kAutoRunSettleTime));
    // A change of an item no task uses touches none.
    EXPECT_TRUE(ApplyModelEventToTasks(model.project, {DefinitionKind::Force, 1, 77}).empty());
}

}  // namespace
