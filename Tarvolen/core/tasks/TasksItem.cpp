// The task base: construction and destruction of the solver objects, runs on a
// worker thread, the solver callback and the log queue, progress, pause and
// stop, and the routing of model changes. The transfers and result extraction
// are in StructuralTransfer.cpp, PanelTransfer.cpp and ResultExtraction.cpp.
#include "tasks/TasksItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "document/ProjectData.h"
#include "outside/thread_limit.h"
#include "tasks/RunMemory.h"
#include "tasks/TaskModel.h"

namespace {

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool StartsWithError(const std::string& line) { return line.rfind("ERROR", 0) == 0; }

template <class T>
bool Contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

TaskModel TakeTaskModel(ProjectData& project, const TaskSelections& selection) {
    TaskModel model;
    model.mesh = project.ShareMesh();
    model.materials = project.materials;
    model.solidProperties = project.solidProperties;
    model.shellProperties = project.shellProperties;
    model.beamProperties = project.beamProperties;
    model.shellStructures = project.shellStructures;
    model.solidStructures = project.solidStructures;
    model.beamStructures = project.beamStructures;
    model.constraints = project.constraints;
    model.mpcs = project.mpcs;
    model.forces = project.forces;
    model.pressures = project.pressures;
    model.gravityLoads = project.gravityLoads;
    model.boundaries = project.boundaries;
    model.selection = selection;
    return model;
}

std::string RunEndLine(const TasksItem& task) {
    switch (task.lastOutcome) {
        case TasksItem::RunOutcome::Failed: return task.name + ": Run failed, see its log.";
        case TasksItem::RunOutcome::Stopped: return task.name + ": Run stopped.";
        default: return task.name + ": Run finished.";
    }
}

std::string FormatFlowCaseName(float angleOfAttack, float sideslip) {
    char text[64];
    std::snprintf(text, sizeof text, "AoA %g deg", static_cast<double>(angleOfAttack));
    std::string name = text;
    if (sideslip != 0.0f) {
        std::snprintf(text, sizeof text, ", Sideslip %g deg", static_cast<double>(sideslip));
        name += text;
    }
    return name;
}

// ---- Construction ---------------------------------------------------------------

TasksItem::TasksItem(std::string taskName, std::int32_t taskTypeCode, std::int32_t taskId)
    : name(std::move(taskName)), id(taskId), typeCode(taskTypeCode) {
    solverCallback_.task = this;
}

TasksItem::~TasksItem() {
    // The worker reads the task and its solver objects: it ends first.
    if (worker_.joinable()) {
        Stop();
        worker_.join();
    }
    if (feSolver) ZELTO::Delete(feSolver);
    feSolver = nullptr;
    if (panelSolver) VORAN::Delete(panelSolver);
    panelSolver = nullptr;
}

void TasksItem::CreateStructuralSolver() {
    usesStructuralSolver_ = true;
    if (!feSolver) feSolver = ZELTO::Create();
}

void TasksItem::MakeMissingSolvers() {
    if (usesStructuralSolver_ && !feSolver) feSolver = ZELTO::Create();
    if (usesPanelSolver_ && !panelSolver) {
        panelSolver = VORAN::Create();
        if (!panelSolver) return;
        panelSolver->setDensity(density);
        panelSolver->setRefPressure(refPressure);
    }
}

void TasksItem::ReleaseSolvers() {
    if (busy.load() || worker_.joinable()) return;
    releaseDue_.store(false);
    if (feSolver) ZELTO::Delete(feSolver);
    feSolver = nullptr;
    if (panelSolver) VORAN::Delete(panelSolver);
    panelSolver = nullptr;
    // Empty ones at once: the idle transfers and the panels' setters find
    // the solvers they always had (one that cannot be made now is made by
    // the next run, or that run fails saying so).
    MakeMissingSolvers();
    solversReleased_ = true;
}

void TasksItem::CreatePanelSolver() {
    usesPanelSolver_ = true;
    if (panelSolver) return;
    panelSolver = VORAN::Create();
    if (!panelSolver) return;
    // The library's defaults of density and pressure are SI; the project
    // works in mm, N, t and s, so a new task starts from sea-level air in
    // those units and the library is given the same values at once.
    density = kDefaultAirDensity;
    refPressure = kDefaultAirPressure;
    airspeed = kDefaultAirspeed;
    panelSolver->setDensity(density);
    panelSolver->setRefPressure(refPressure);
    // Read back in degrees to the seven digits the factor has: the
    // library's pi/3 is the 60 it stands for, not 60.000004.
    auto toDegrees = [](float radians) {
        const double degrees = static_cast<double>(radians) * 57.29578;
        if (degrees == 0.0 || !std::isfinite(degrees)) return static_cast<float>(degrees);
        const double scale = std::pow(10.0, 6.0 - std::floor(std::log10(std::fabs(degrees))));
        return static_cast<float>(std::round(degrees * scale) / scale);
    };
    farFieldCoef = panelSolver->getFarField();
    neighborAngle = toDegrees(panelSolver->getNeighboringAngle());
    collocationDepth = panelSolver->getCollDepth();
    curvatureCorrection = panelSolver->getCurvature();
    singularityType = panelSolver->getSingularity();
    machNumber = panelSolver->getMach();
    refArea = panelSolver->getArea();
    refSpan = panelSolver->getSpan();
    refMac = panelSolver->getMac();
    if (const float* origin = panelSolver->getOrigin())
        for (int k = 0; k < 3; ++k) refOrigin[k] = origin[k];
    wakeReleaseAngle = toDegrees(panelSolver->getWakeAngle());
    wakeRows = panelSolver->getNumWakeRowsSteady();
    wakeLength = panelSolver->getWakeLength();
    wakeFollowsFreeStream = panelSolver->getWakeDirection() == 1;
    wakePropagationType = panelSolver->getWakePropagation();
    wakePropAngle = toDegrees(panelSolver->getWakePropAngle());
    wakeMinScaling = panelSolver->getWakePropMinScaling() * 100.0f;
}

// ---- Log lines ---------------------------------------------------------------------

void TasksItem::QueueTaskLogLine(const std::string& line) {
    if (IsBlank(line)) return;
    if (StartsWithError(line)) runErrorLines_.fetch_add(1);
    std::lock_guard<std::mutex> lock(logMutex_);
    logQueue_.push_back(line);
}

void TasksItem::SolverCallback::message(const char* text, bool newLine) {
    if (!task || !text) return;
    // A whole line names nodes by ID, as warnings and errors do.
    const std::string piece = newLine ? task->WithNodeIds(text) : std::string(text);
    std::lock_guard<std::mutex> lock(task->logMutex_);
    pendingLine += piece;
    if (newLine) {
        if (!IsBlank(pendingLine)) task->logQueue_.push_back(pendingLine);
        pendingLine.clear();
    }
}

void TasksItem::SolverCallback::warning(const char* text) {
    if (!task) return;
    const std::string line = "WARNING: " + task->WithNodeIds(text);
    std::lock_guard<std::mutex> lock(task->logMutex_);
    task->logQueue_.push_back(line);
}

void TasksItem::SolverCallback::error(const char* text) {
    if (!task) return;
    task->runErrorLines_.fetch_add(1);
    const std::string line = "ERROR: " + task->WithNodeIds(text);
    std::lock_guard<std::mutex> lock(task->logMutex_);
    task->logQueue_.push_back(line);
}

bool TasksItem::CheckSolverSetter(int code, const std::string& label) {
    if (code == 0) return true;
    const char* text = panelSolver ? panelSolver->getErrorDescription(code) : nullptr;
    QueueTaskLogLine("ERROR: " + std::string(text ? text : "refused value") + ": correct '" + label +
                     "' in the task");
    return false;
}

// ---- Runs ---------------------------------------------------------------------------

std::thread TasksItem::StartWorkerThread(std::function<void()> body) { return std::thread(std::move(body)); }

void TasksItem::Run(const TaskModel&, const std::function<void()>&) {
    QueueTaskLogLine("ERROR: The task type of '" + name + "' has no analysis in this build");
}

bool TasksItem::RunAsync(ProjectData& project) {
    if (worker_.joinable()) worker_.join();
    // What the previous run left in the solvers goes before this one builds
    // its own; the run transfers the model into them.
    if (releaseDue_.load()) ReleaseSolvers();
    MakeMissingSolvers();
    solversReleased_ = false;
    // Every run transfers the model from the copy it takes here, whatever
    // the idle pushes sent before: the solver then holds exactly the model
    // the run reports on, never one assembled from two states of the project.
    const bool prepare = true;
    needsPreparation = false;
    outOfDate = false;
    changePending = false;
    QueueTaskLogLine("Starting run...");

    // The worker reads this copy of the model and of the selections only.
    runModel_ = std::make_shared<const TaskModel>(TakeTaskModel(project, selection));

    progressOffset.store(-1.0f);
    progressPhase.store(0);
    float stale = 0.0f;
    int solvers = 0;
    if (feSolver) stale += feSolver->getProgress(), ++solvers;
    if (panelSolver) stale += panelSolver->getProgress(), ++solvers;
    staleProgress.store(solvers ? stale / static_cast<float>(solvers) : -1.0f);
    runStartTime = std::chrono::steady_clock::now();
    runErrorLines_.store(0);
    runFailed_.store(false);
    stopRequested.store(false);
    paused.store(false);
    busy.store(true);
    try {
        worker_ = StartWorkerThread([this, prepareRun = prepare] { RunWorker(prepareRun); });
    } catch (const std::exception& e) {
        // No worker: the task is idle again, and out of date since it did
        // not run.
        busy.store(false);
        outOfDate = true;
        needsPreparation = needsPreparation || prepare;
        runModel_.reset();
        QueueTaskLogLine(std::string("ERROR: the run could not start: ") + e.what());
        return false;
    }
    return true;
}

void TasksItem::RunWorker(bool prepare) {
    const std::shared_ptr<const TaskModel> model = runModel_;
    // Nothing may leave the worker: an exception escaping a thread ends the
    // program and loses the project. When even the error line cannot be
    // queued for want of memory, the run still ends as failed.
    const char* stage = "the model transfer";
    RunMemoryGate::Pass pass;
    waitedForMemory_ = false;
    auto fail = [this](const std::string& line) noexcept {
        runFailed_.store(true);
        try {
            QueueTaskLogLine(line);
        } catch (...) {
        }
    };
    try {
        if (prepare) {
            PrepareModel(*model);
            runGeometry = preparedGeometry;
        }
        stage = "the run";
        // Beside other runs, a run that would not fit in the memory left
        // waits for them (the estimate is the transferred model's).
        pass = RunMemoryGate::Shared().Enter(EstimatedRunBytes(), stopRequested, [this](double need, double left) {
            QueueTaskLogLine("Waiting for other runs to finish: this run needs about " + FormatMemory(need) +
                             " and " + FormatMemory(left) + " are free beside them");
            waitedForMemory_ = true;
        });
        if (!pass.admitted()) {
            QueueTaskLogLine("Stopped by user");
        } else {
            if (waitedForMemory_) QueueTaskLogLine("Memory suffices now: the run goes on");
            Run(*model, [] {});
        }
    } catch (const std::bad_alloc&) {
        fail(std::string("ERROR: not enough memory for ") + stage + ". Close other programs, or use a coarser mesh");
    } catch (const std::system_error& e) {
        // A thread the system would not start.
        fail(std::string("ERROR: ") + stage + " could not start a thread: " + e.what());
    } catch (const std::exception& e) {
        fail(std::string("ERROR: the run failed unexpectedly: ") + e.what());
    } catch (...) {
        fail("ERROR: the run failed unexpectedly");
    }
    // The results are the task's own now (or the run failed): the solvers'
    // matrices and factors, which a re-run builds again, are given back.
    if (feSolver) feSolver->releaseMatrices();
    if (panelSolver) panelSolver->releaseMatrices();
    pass.Leave();
    // Every run ends with one publication. A run that logged an error, was
    // stopped or failed keeps only what its body published as partial; any
    // other run that published nothing leaves the task without results.
    const bool failed = runErrorLines_.load() > 0 || stopRequested.load() || runFailed_.load();
    if (failed) runFailed_.store(true);
    try {
        runResults.Clear();
        std::lock_guard<std::mutex> lock(logMutex_);
        if (!publication_ || (failed && !publication_->partial)) publication_ = std::make_shared<TaskResultSet>();
    } catch (...) {
        // No memory for an empty set: what the body published stays, marked
        // failed; the task keeps its previous results otherwise.
        runFailed_.store(true);
    }
    progressOffset.store(-1.0f);
    paused.store(false);
    releaseDue_.store(true);
    busy.store(false);
}

void TasksItem::PostToGuiThread(std::function<void()> apply) {
    std::lock_guard<std::mutex> lock(logMutex_);
    guiActions_.push_back(std::move(apply));
}

void TasksItem::NoteOutcome() {
    if (runFailed_.load()) outOfDate = true;
    lastOutcome = stopRequested.load() ? RunOutcome::Stopped
                  : runFailed_.load()  ? RunOutcome::Failed
                                       : RunOutcome::Finished;
}

bool TasksItem::TakePublication() {
    std::shared_ptr<TaskResultSet> taken;
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        taken.swap(publication_);
    }
    if (!taken) return false;
    published_ = std::move(taken);
    ResultsTaken();
    return true;
}

TasksItem::PollResult TasksItem::Poll() {
    PollResult result;
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        result.lines.swap(logQueue_);
    }
    if (!busy.load() && worker_.joinable()) {
        worker_.join();
        runModel_.reset();
        NoteOutcome();
        result.finished = true;
        std::lock_guard<std::mutex> lock(logMutex_);
        result.lines.insert(result.lines.end(), logQueue_.begin(), logQueue_.end());
        logQueue_.clear();
    }
    // Once the worker is done with it (busy is cleared after its last
    // publication), also when StopAndJoin joined the worker on another thread.
    if (!busy.load()) result.resultsChanged = TakePublication();
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        actions.swap(guiActions_);
    }
    for (auto& apply : actions) apply();
    if (result.resultsChanged && onResultsChanged) onResultsChanged();
    // The results are the task's own: the run's solvers go (also after a
    // StopAndJoin on another thread), and with the previous results what
    // the run's threads freed goes back to the system.
    const bool release = !busy.load() && !worker_.joinable() && releaseDue_.load();
    if (release) ReleaseSolvers();
    if (result.finished || release) ReturnFreedMemory();
    return result;
}

void TasksItem::StopAndJoin() {
    if (worker_.joinable()) {
        Stop();
        worker_.join();
        runModel_.reset();
        NoteOutcome();
        // The results are taken by the next Poll, on the GUI thread: the
        // tasks tree stops tasks on a helper thread of its own.
    }
}

void TasksItem::Pause() {
    if (!busy.load()) return;
    paused.store(true);
    if (feSolver) feSolver->requestPause();
    if (panelSolver) panelSolver->requestPause();
}

void TasksItem::Resume() {
    paused.store(false);
    if (feSolver) feSolver->requestResume();
    if (panelSolver) panelSolver->requestResume();
}

void TasksItem::Stop() {
    if (busy.load()) {
        stopRequested.store(true);
        outOfDate = true;
    }
    paused.store(false);
    if (feSolver) feSolver->requestStop();
    if (panelSolver) panelSolver->requestStop();
}

float TasksItem::GetProgress() {
    const float offset = progressOffset.load();
    if (offset >= 0.0f) {
        const int phase = progressPhase.load();
        float value = 0.0f;
        if (phase == 1 && feSolver) value = feSolver->getProgress();
        else if (phase == 2 && panelSolver) value = panelSolver->getProgress();
        if (!(value >= 0.0f)) value = 0.0f;
        value = std::min(value, 1.0f);
        return std::clamp(progressScale.load() * value + offset, 0.0f, 1.0f);
    }
    float sum = 0.0f;
    int count = 0;
    if (feSolver) sum += feSolver->getProgress(), ++count;
    if (panelSolver) sum += panelSolver->getProgress(), ++count;
    const float mean = count ? sum / static_cast<float>(count) : 0.0f;
    const float stale = staleProgress.load();
    if (stale >= 0.0f) {
        if (stale == mean) return 0.0f;  // the solvers still show the previous run
        staleProgress.store(-1.0f);
    }
    return mean;
}

void TasksItem::SetProgressPhase(int phase, float offset, float scale) {
    progressPhase.store(phase);
    progressScale.store(scale);
    progressOffset.store(offset);  // last: a reader that sees it sees the others
}

// ---- Results ----------------------------------------------------------------------

void TasksItem::ClearResults() {
    // The case names stay: a run sets its own before it extracts.
    std::vector<std::string> caseNames = std::move(runResults.resultCaseNames);
    runResults.Clear();
    runResults.resultCaseNames = std::move(caseNames);
}

void TasksItem::PublishResults(bool partial) {
    AttachResultGeometry(runGeometry ? runGeometry : preparedGeometry);
    auto publication = std::make_shared<TaskResultSet>(std::move(runResults));
    runResults.Clear();
    publication->partial = partial;
    std::lock_guard<std::mutex> lock(logMutex_);
    publication_ = std::move(publication);
}

void TasksItem::CapturePreparedGeometry(const TaskModel& model) {
    auto geometry = std::make_shared<ResultGeometry>();
    if (const Lattisor::ILattisor* library = model.Library()) {
        const int count = library->GetNumberOfVertexElements();
        const double* xyz = library->GetVertexElementsDefinition();
        if (count > 0 && xyz) {
            geometry->vertexCoordinates.resize(static_cast<std::size_t>(count) * 3);
            for (std::size_t i = 0; i < geometry->vertexCoordinates.size(); ++i)
                geometry->vertexCoordinates[i] = static_cast<float>(xyz[i]);
        }
    }
    preparedGeometry = std::move(geometry);
}

void TasksItem::AttachResultGeometry(const std::shared_ptr<ResultGeometry>& geometry) {
    for (const auto& field : runResults.fieldResults)
        if (field && !field->geometry) field->geometry = geometry;
    for (const auto& deformation : runResults.deformations) {
        if (!deformation) continue;
        if (!deformation->geometry) deformation->geometry = geometry;
        if (deformation->elementNodes.empty() && faceCorners && faceCornerCounts) {
            deformation->elementNodes = *faceCorners;
            deformation->elementNodeCounts = *faceCornerCounts;
        }
    }
}

void TasksItem::RenameLoadCase(int index, const std::string& newName) {
    TaskResultSet& results = Results();
    std::vector<std::string>& names = results.resultCaseNames;
    if (index < 0 || index >= static_cast<int>(names.size()) || names[index] == newName) return;
    const std::string oldName = names[index];
    names[index] = newName;
    auto rename = [&](ResultCaseList& cases) {
        if (static_cast<int>(cases.labels.size()) > index && cases.labels[index] == oldName)
            cases.labels[index] = newName;
    };
    for (const auto& d : results.deformations)
        if (d) rename(d->cases);
    for (const auto& f : results.fieldResults)
        if (f) rename(f->cases);
    for (const auto& m : results.meshResults)
        if (m) rename(m->cases);
    if (onCasesRenamed) onCasesRenamed();
}

// ---- Model changes ----------------------------------------------------------------

void TasksItem::TaskChanged() {
    outOfDate = true;
    NoteChange();
    if (busy.load()) Stop();
    if (onTaskChanged) onTaskChanged();
}

void TasksItem::PushModel(ProjectData& project, int kind) {
    if (busy.load()) {
        needsPreparation = true;
        return;
    }
    const TaskModel model = TakeTaskModel(project, selection);
    switch (kind) {
        case DefinitionKind::ShellStructure:
        case DefinitionKind::SolidStructure:
        case DefinitionKind::BeamStructure: AssembleStructures(model); break;
        case DefinitionKind::Constraint: AssembleConstraints(model); break;
        case DefinitionKind::Force:
        case DefinitionKind::Pressure:
        case DefinitionKind::Gravity: ApplyLoads(model); break;
        case DefinitionKind::Boundary: BuildPanelMesh(model); break;
        default: break;
    }
}

std::vector<std::string> TasksItem::DropDeletedFromSelection(const ModelEvent& event) {
    std::vector<std::string> dropped;
    if (event.change != ModelEvent::Removed) return dropped;
    // Every kind of item a task selects follows one rule: the deleted item
    // leaves the selection (and every load case), with one line per task.
    auto drop = [&](std::vector<int>& ids, const char* what, std::vector<std::vector<int>>* cases = nullptr) {
        std::size_t erased = std::erase(ids, event.id);
        if (cases)
            for (std::vector<int>& list : *cases) erased += std::erase(list, event.id);
        if (erased == 0) return;
        dropped.push_back("Task '" + name + "': the deleted " + what + " (id " + std::to_string(event.id) +
                          ") is no longer in its selection");
    };
    TaskSelections& s = selection;
    switch (event.kind) {
        case DefinitionKind::ShellStructure: drop(s.selectedShellStructures, "shell structure"); break;
        case DefinitionKind::SolidStructure: drop(s.selectedSolidStructures, "solid structure"); break;
        case DefinitionKind::BeamStructure: drop(s.selectedBeamStructures, "beam structure"); break;
        case DefinitionKind::Boundary: drop(s.selectedBoundaries, "boundary"); break;
        case DefinitionKind::Constraint: drop(s.selectedConstraints, "constraint"); break;
        case DefinitionKind::Mpc: drop(s.selectedMpcs, "multi point constraint"); break;
        case DefinitionKind::Force: drop(s.selectedForces, "force", &s.loadCaseForces); break;
        case DefinitionKind::Pressure: drop(s.selectedPressures, "pressure", &s.loadCasePressures); break;
        case DefinitionKind::Gravity: drop(s.selectedGravity, "gravity load", &s.loadCaseGravity); break;
        default: break;
    }
    return dropped;
}

void TasksItem::PrepareWhileIdle(ProjectData& project) {
    if (busy.load()) return;
    needsPreparation = false;
    if (releaseDue_.load()) ReleaseSolvers();
    MakeMissingSolvers();
    solversReleased_ = false;
    PrepareModel(TakeTaskModel(project, selection));
}

bool TasksItem::IsAffectedByModelChange(const ModelEvent& event, ProjectData& project, bool dropped) {
    const bool wasBusy = busy.load();
    if (event.kind == DefinitionKind::MeshRebuilt) {
        needsPreparation = true;
        return true;
    }
    const TaskSelections& s = selection;
    const bool changedOrRemoved = event.change == ModelEvent::Changed || event.change == ModelEvent::Removed;
    auto inCases = [&](const std::vector<int>& base, const std::vector<std::vector<int>>& cases) {
        if (Contains(base, event.id)) return true;
        for (const auto& list : cases)
            if (Contains(list, event.id)) return true;
        return false;
    };
    auto usesProperty = [&](auto& structures, const std::vector<int>& ids, auto propertyOf) {
        for (int sid : ids)
            if (const auto* st = FindById(structures, sid); st && propertyOf(*st) == event.id) return true;
        return false;
    };
    auto usesMaterial = [&] {
        for (int sid : s.selectedShellStructures)
            if (const auto* st = FindById(project.shellStructures, sid))
                if (const auto* p = FindById(project.shellProperties, st->shellPropertyId); p && p->materialId == event.id)
                    return true;
        for (int sid : s.selectedSolidStructures)
            if (const auto* st = FindById(project.solidStructures, sid))
                if (const auto* p = FindById(project.solidProperties, st->solidPropertyId); p && p->materialId == event.id)
                    return true;
        for (int sid : s.selectedBeamStructures)
            if (const auto* st = FindById(project.beamStructures, sid))
                if (const auto* p = FindById(project.beamProperties, st->beamPropertyId); p && p->materialId == event.id)
                    return true;
        return false;
    };

    bool touches = false;
    switch (event.kind) {
        case DefinitionKind::Material: touches = changedOrRemoved && usesMaterial(); break;
        case DefinitionKind::ShellProperty:
            touches = changedOrRemoved && usesProperty(project.shellStructures, s.selectedShellStructures,
                                                       [](const ShellStructureDef& d) { return d.shellPropertyId; });
            break;
        case DefinitionKind::SolidProperty:
            touches = changedOrRemoved && usesProperty(project.solidStructures, s.selectedSolidStructures,
                                                       [](const SolidStructureDef& d) { return d.solidPropertyId; });
            break;
        case DefinitionKind::BeamProperty:
            touches = changedOrRemoved && usesProperty(project.beamStructures, s.selectedBeamStructures,
                                                       [](const BeamStructureDef& d) { return d.beamPropertyId; });
            break;
        case DefinitionKind::ShellStructure: touches = changedOrRemoved && Contains(s.selectedShellStructures, event.id); break;
        case DefinitionKind::SolidStructure: touches = changedOrRemoved && Contains(s.selectedSolidStructures, event.id); break;
        case DefinitionKind::BeamStructure: touches = changedOrRemoved && Contains(s.selectedBeamStructures, event.id); break;
        case DefinitionKind::Constraint: touches = changedOrRemoved && Contains(s.selectedConstraints, event.id); break;
        case DefinitionKind::Force: touches = changedOrRemoved && inCases(s.selectedForces, s.loadCaseForces); break;
        case DefinitionKind::Pressure: touches = changedOrRemoved && inCases(s.selectedPressures, s.loadCasePressures); break;
        case DefinitionKind::Gravity: touches = changedOrRemoved && inCases(s.selectedGravity, s.loadCaseGravity); break;
        case DefinitionKind::Boundary: touches = Contains(s.selectedBoundaries, event.id); break;
        case DefinitionKind::Mpc: touches = changedOrRemoved && Contains(s.selectedMpcs, event.id); break;
        default: break;
    }
    if (!touches && !dropped) return false;
    // A running task, or one whose solvers hold no model yet (read from a
    // file, nothing transferred since): nothing to push into; the next run
    // transfers the model as it then is.
    if (wasBusy || !HoldsTransferredModel()) {
        needsPreparation = true;
        return true;
    }
    switch (event.kind) {
        case DefinitionKind::Mpc: needsPreparation = true; break;
        case DefinitionKind::ShellProperty:
        case DefinitionKind::SolidProperty:
        case DefinitionKind::BeamProperty: {
            // Property indices follow the structures; a full transfer keeps
            // nodes, elements and properties consistent.
            AssembleStructures(TakeTaskModel(project, selection));
            for (const auto& [mid, material] : project.materials.items)
                if (material.orthotropic) needsPreparation = true;
            break;
        }
        case DefinitionKind::Material: {
            if (event.change == ModelEvent::Removed) {
                AssembleStructures(TakeTaskModel(project, selection));
                break;
            }
            const auto index = materialIndex.find(event.id);
            const MaterialDef* material = FindById(project.materials, event.id);
            if (!feSolver || index == materialIndex.end() || !material) {
                // The solver holds no copy of it: the task still uses the
                // material, and its next run transfers the model.
                needsPreparation = true;
                return true;
            }
            if (material->orthotropic) {
                const double* c = material->orthotropicConstants;
                feSolver->updateOrthotropicMaterial(index->second, float(c[0]), float(c[1]), float(c[2]), float(c[3]),
                                                    float(c[4]), float(c[5]), float(c[6]), float(c[7]), float(c[8]),
                                                    float(material->density));
                needsPreparation = true;
            } else if (feSolver->updateMaterial(index->second, float(material->youngsModulus),
                                                float(material->poissonsRatio), float(material->density)) != 0) {
                needsPreparation = true;
            }
            break;
        }
        default: PushModel(project, event.kind); break;
    }
    return true;
}

double TasksItem::EstimatedRunBytes() const {
    RunSize size;
    size.shells = static_cast<std::int64_t>(shellElementSources.size());
    size.solids = static_cast<std::int64_t>(solidElementSources.size());
    size.beams = static_cast<std::int64_t>(beamElementSources.size());
    // Six DOFs a node where shells or beams are, three in a model of solids.
    const bool solidsOnly = size.solids > 0 && size.shells == 0 && size.beams == 0;
    if (feSolver) size.equations = static_cast<double>(nodeVertices.size()) * (solidsOnly ? 3.0 : 6.0);
    size.eigenvalues = typeCode == 0 || typeCode == 2 || typeCode == 8;
    size.buckling = typeCode == 2;
    size.threads = outside::threadLimit();
    if (panelSolver) size.panels = static_cast<std::int64_t>(panelSources.size());
    size.unsteady = typeCode == 5 || typeCode == 8;
    return EstimateRunBytes(size);
}
