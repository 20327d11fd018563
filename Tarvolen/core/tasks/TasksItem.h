// The base of the analysis tasks: one object holds everything a task is (name
// and flags, selections, analysis settings, result requests, its solver
// objects, the worker thread of its runs, the queue of its log lines and the
// results of its last run). Window-free: the task panels of gui/tasks edit the
// members and call the operations declared here. core/DESIGN.md ("Tasks")
// gives the rules of ownership between the GUI thread and a task's worker.
//
// A run's worker reads only the TaskModel that TasksItem::RunAsync took on the
// GUI thread (tasks/TaskModel.h): item edits and mesh replays during a run
// leave it as it is.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "document/ModelEvents.h"
#include "document/Results.h"
#include "outside/voran_core.h"
#include "tasks/TaskResultSet.h"
#include "tasks/TaskSelections.h"
#include "zelto/ZeltoCore.h"

class ProjectData;
struct TaskModel;

// Per solver element of a structural transfer (solver order: shells, solids,
// beams): what nodal averaging and the result tables need.
struct StressTopology {
    std::vector<std::int32_t> kinds;              // 1 shell, 3 solid, 2 beam
    std::vector<std::int32_t> groupKeys;          // solver property index (shells, solids), beam structure id
    std::vector<std::int32_t> elementNodes;       // eight vertex indices per element, -1 beyond its nodes
    std::vector<std::int32_t> elementIds;         // project element ID
    std::vector<std::int32_t> elementStructures;  // index into structureNames
    std::vector<std::string> structureNames;
    std::vector<std::int32_t> faceCornerLocals;   // four per display face: local node of a solid face corner, else -1
};

// One body panel of a panel-mesh transfer and where it comes from.
struct PanelSource {
    std::int32_t element = -1;   // library index of the surface or volume element
    std::int32_t face = 0;       // 0-based: side (surface element) or local face (volume element)
    bool fromVolume = false;
    std::int32_t boundaryId = -1;
};

// A result a task can produce: its label and the flag it switches. A request
// that the task always fulfils is not editable.
struct ResultRequestDef {
    std::string label;
    std::atomic<bool>* flag = nullptr;  // a member of the task
    bool editable = true;
};

// The aerodynamic defaults of a new task in the project's units (mm, N, t, s):
// sea-level air of the standard atmosphere and a moderate airspeed.
constexpr float kDefaultAirDensity = 1.225e-12f;     // t/mm^3 (1.225 kg/m^3)
constexpr float kDefaultAirPressure = 0.101325f;     // N/mm^2 (101325 Pa)
constexpr float kDefaultAirspeed = 50000.0f;         // mm/s (50 m/s)

class TasksItem {
public:
    // Lines of a finished or running task that the GUI thread collects (Poll).
    struct PollResult {
        std::vector<std::string> lines;  // the task's queued log lines, in order
        bool finished = false;           // a worker ended and was joined just now
        bool resultsChanged = false;     // the run's results were published just now
    };

    // The embedded callback of both solver objects: turns their messages into
    // task log lines (see QueueTaskLogLine). Called on the worker thread.
    class SolverCallback : public ZELTO::IZeltoCallback, public VORAN::IVoranCallback {
    public:
        void message(const char* text, bool newLine) override;
        void warning(const char* text) override;
        void error(const char* text) override;

        TasksItem* task = nullptr;  // does not own
        std::string pendingLine;
    };

    TasksItem(std::string taskName, std::int32_t typeCode, std::int32_t taskId);
    // A task without name and id (-1), of type code 0: for tests of the
    // document that only need a task to hold.
    TasksItem() : TasksItem(std::string(), 0, -1) {}
    TasksItem(const TasksItem&) = delete;
    TasksItem& operator=(const TasksItem&) = delete;
    // Stops and joins a running worker, then deletes each solver object once.
    virtual ~TasksItem();

    // ---- Identity and flags (GUI thread) -------------------------------------
    std::string name;        // UTF-8
    std::int32_t id = -1;    // unique within the project; views bind to a task by it
    std::int32_t typeCode = 0;
    bool enabled = true;
    bool outOfDate = true;         // the results no longer match settings and model
    // How the last run ended, set when its worker is joined (GUI thread).
    enum class RunOutcome { None, Finished, Failed, Stopped };
    RunOutcome lastOutcome = RunOutcome::None;
    bool needsPreparation = false;  // the next run transfers the model first
    // A change of settings or used model items that no run has answered yet,
    // and when the last one came: Auto-Run starts the task once the changes
    // have settled. A run (whoever starts it) answers them, so a run that
    // fails is not started again until something changes again.
    bool changePending = false;
    std::chrono::steady_clock::time_point lastChange{};
    void NoteChange() {
        changePending = true;
        lastChange = std::chrono::steady_clock::now();
    }

    // Selections and load cases. Read by a run only through its TaskModel.
    TaskSelections selection;

    // ---- Solver objects (owned; deleted once by the destructor) ----------------
    // Replaced by empty ones of the same kind once a run has ended (see
    // ReleaseSolvers), on the GUI thread while no worker runs: a pointer to
    // them is good only until then.
    ZELTO::IZelto* feSolver = nullptr;
    VORAN::IVoran* panelSolver = nullptr;

    // ---- Aerodynamic settings (tasks with a panelSolver) ---------------------
    bool flowAsAngles = true;
    float airspeed = kDefaultAirspeed;
    float angleOfAttack = 0.0f;  // degrees
    float sideslipAngle = 0.0f;  // degrees
    float density = kDefaultAirDensity;
    float refPressure = kDefaultAirPressure;
    float machNumber = 0.0f;
    float refSpan = 1.0f;
    float refMac = 1.0f;
    float refArea = 1.0f;
    float refOrigin[3] = {0.0f, 0.0f, 0.0f};
    float farFieldCoef = 0.0f;
    float neighborAngle = 0.0f;  // degrees
    float collocationDepth = 0.0f;
    int curvatureCorrection = 0;
    int singularityType = 0;
    float wakeReleaseAngle = 0.0f;  // degrees
    int wakeRows = 0;
    float wakeLength = 0.0f;
    bool wakeFollowsFreeStream = false;
    int wakePropagationType = 0;
    float wakePropAngle = 0.0f;   // degrees
    float wakeMinScaling = 0.0f;  // percent

    // ---- Result requests --------------------------------------------------------
    std::vector<ResultRequestDef> fieldRequests;
    std::vector<ResultRequestDef> tableRequests;

    // ---- Results ------------------------------------------------------------------
    // What the run in progress builds (the run body and result extraction
    // append here, on the worker while busy). Nothing else reads it: a run
    // hands it over with PublishResults.
    TaskResultSet runResults;
    // The task's results: those the last run published, or those loaded with
    // the project. GUI thread only, busy or not: a run replaces them whole
    // when the GUI thread takes its publication (Poll), never in between, so
    // windows, trees, exporters and reports read them freely.
    const TaskResultSet& Results() const { return *published_; }
    // The loader, renames and result naming change them in place (GUI thread).
    TaskResultSet& Results() { return *published_; }
    std::shared_ptr<ResultGeometry> preparedGeometry;  // of the last transfer
    std::shared_ptr<ResultGeometry> runGeometry;       // of the last run's transfer

    // ---- Callbacks set by the window layer (may be empty) -------------------------
    std::function<void()> onTaskChanged;
    // Called on the GUI thread by Poll right after a run's results were
    // published. Installed once by the window layer.
    std::function<void()> onResultsChanged;
    std::function<void(bool planeCut, const std::string& oldName, const std::string& newName)> onCurveRenamed;
    std::function<void()> onCasesRenamed;

    // ---- Tables of the last structural transfer (13.103, 13.104) ----------------
    std::string prepareError;
    std::unordered_map<int, int> materialIndex;
    std::unordered_map<int, int> shellPropertyIndex, solidPropertyIndex, beamPropertyIndex;
    std::vector<std::int32_t> nodeVertices;          // solver node -> mesh vertex index
    std::vector<std::int32_t> nodeIds;               // solver node -> mesh vertex ID
    std::unordered_map<int, int> vertexNodeMap;      // mesh vertex index -> solver node
    std::vector<std::int32_t> vertexNodeTable;       // over all vertices: solver node or -1
    std::vector<std::int32_t> shellElementSources;   // solver shell k -> surface element index
    std::vector<std::int32_t> solidElementSources;   // solver solid k -> volume element index
    std::vector<std::int32_t> beamElementSources;    // solver beam k -> line element index
    std::shared_ptr<const std::vector<std::int32_t>> faceNumbers, faceCorners, faceCornerCounts, faceElements;
    std::shared_ptr<const StressTopology> stressTopology;
    std::vector<std::int32_t> shellPropertyIds, beamPropertyIds;
    std::vector<std::int32_t> appliedMpcs;
    // Loads of the last ApplyLoads that reached no solver node or element.
    int droppedLoadCount = 0;
    // Non-zero force components, pressures and gravity loads that the last
    // ApplyLoads sent to the solver.
    int appliedLoadCount = 0;
    // The same per solver load case.
    std::vector<int> appliedLoadsPerCase;
    void CountAppliedLoad(int loadCase, int count);

    // ---- Tables of the last panel-mesh transfer (13.106) -------------------------
    std::vector<std::int32_t> panelCorners;      // four per panel, -1 for a triangle's fourth
    std::vector<std::int32_t> panelCornerCounts;
    std::vector<PanelSource> panelSources;
    std::vector<std::string> panelMeshHints;
    std::string panelBuildError;  // a problem that makes the panel model unusable

    // ---- Runs (13.102) --------------------------------------------------------------
    std::atomic<bool> busy{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> stopRequested{false};
    std::chrono::steady_clock::time_point runStartTime = std::chrono::steady_clock::now();
    std::atomic<float> progressOffset{-1.0f};
    std::atomic<float> progressScale{0.0f};
    std::atomic<int> progressPhase{0};
    std::atomic<float> staleProgress{-1.0f};

    // Starts a run on a worker thread of its own (GUI thread). Joins a worker
    // that has ended first; callers start only idle tasks or stop them first.
    // Takes the run's TaskModel from the project, so the worker never reads
    // the project itself. False, with the task idle and out of date and an
    // "ERROR: " line queued, when the thread cannot be started.
    bool RunAsync(ProjectData& project);
    void Pause();
    void Resume();
    void Stop();
    float GetProgress();
    // Stops a running task and waits until its worker has ended; returns with
    // no worker running. The GUI thread, or a helper thread of the tasks tree
    // while nothing else touches the task: the run's results wait for the
    // next Poll.
    virtual void StopAndJoin();
    // The tasks tree's timer step for this task (GUI thread): takes the queued
    // log lines and, when the worker has ended, joins it; a run that failed
    // (an "ERROR" line, a stop, an exception) leaves the task out of date.
    PollResult Poll();

    // ---- Called by run bodies and transfers --------------------------------------
    // Queues one log line; lines of white space alone are dropped. Any thread.
    void QueueTaskLogLine(const std::string& line);
    // A run body's way to change a setting that the panels read: `apply`
    // runs on the GUI thread at the next Poll. Any thread.
    void PostToGuiThread(std::function<void()> apply);
    // true for code 0; else queues "ERROR: <text>: correct '<label>' in the task".
    bool CheckSolverSetter(int code, const std::string& label);
    // Publishes a phase of a run's progress: value = scale * solver progress +
    // offset (phase 1 the structural solver, 2 the panel method).
    void SetProgressPhase(int phase, float offset, float scale);
    // Empties runResults (each run body starts with it).
    void ClearResults();
    // Hands runResults over to the GUI thread: they get the run's geometry
    // (AttachResultGeometry) and become the task's results in one step at the
    // next Poll. Worker; called once, at the end of a run body. A run that
    // was stopped or failed publishes with partial set what it computed that
    // stands on its own (the frames recorded so far, the wake of a failed
    // structural solve), and nothing else: see the end of RunWorker.
    void PublishResults(bool partial = false);
    void CapturePreparedGeometry(const TaskModel& model);
    void AttachResultGeometry(const std::shared_ptr<ResultGeometry>& geometry);
    void RenameLoadCase(int index, const std::string& newName);

    // ---- Model changes (GUI thread) ------------------------------------------------
    // Whether the event touches this task; pushes the change into the solver
    // of an idle task that holds a transferred model, marks any other as
    // needing preparation. `dropped`: the removed item was in the selection
    // and has already left it (DropDeletedFromSelection), so the push
    // transfers the selection without it.
    bool IsAffectedByModelChange(const ModelEvent& event, ProjectData& project, bool dropped = false);
    // Whether a transfer has put a model into the task's solvers (its node
    // or panel map is filled); not so for a task read from a file until its
    // first run or selection push.
    // Not so either once a run's solvers were given back (ReleaseSolvers):
    // the transfer's tables stay for its results, the solvers are empty.
    bool HoldsTransferredModel() const {
        return !solversReleased_ && (!nodeVertices.empty() || !panelSources.empty());
    }
    // Whether the solvers were given back after a run and hold nothing until
    // the next run or idle transfer.
    bool SolversReleased() const { return solversReleased_; }
    // After a run (GUI thread, its worker joined): the solver objects, with
    // everything a run builds again (the model, the assembled matrices and
    // factors, the mode shapes, stresses, the panel lattice and its
    // solution), are destroyed and replaced by empty ones. The task's
    // settings are its members, which every run sends; its results are the
    // published ones. Poll calls it once a run has ended; nothing while a
    // worker runs.
    void ReleaseSolvers();
    // A structure or boundary the event removed from the project leaves the
    // task's selection (its list no longer shows it, and a run would fail on
    // it); one line per entry dropped, for the General channel.
    std::vector<std::string> DropDeletedFromSelection(const ModelEvent& event);
    // The task's settings, requests or selections changed in its panel: marks
    // it out of date, stops it when busy, then calls onTaskChanged.
    void TaskChanged();

    // ---- Structural transfer (StructuralTransfer.cpp) --------------------------------
    bool AssembleMaterialsAndProperties(const TaskModel& model);
    void AssembleStructures(const TaskModel& model);
    bool AssembleConstraints(const TaskModel& model);
    void ApplyLoads(const TaskModel& model);
    void ApplyPressures(const TaskModel& model);
    void ApplyGravityLoads(const TaskModel& model);
    bool ReportPrepareError();
    void ExplainSolverFailure(const TaskModel& model);
    // After a run of the structural solver: false when the user stopped the
    // run ("Stopped by user") or the solver failed (the run marked failed and
    // the failure explained), true to go on.
    bool StructuralSolveSucceeded(int code, const TaskModel& model);
    // A solver message with the nodes it names by solver index ("node 7
    // (numbered from zero)") named by their mesh vertex IDs instead. Called on
    // the worker thread, which owns nodeIds while it runs.
    std::string WithNodeIds(const char* text) const;

    // ---- Panel mesh transfer (PanelTransfer.cpp) -----------------------------------
    void BuildPanelMesh(const TaskModel& model);
    bool CheckBoundaries(const TaskModel& model);
    void DescribePanel(const TaskModel& model);
    // Sends the flow-independent panel-method settings (reference values,
    // solver and wake settings) to panelSolver; false after a refused value.
    bool SendPanelMethodSettings();

    // ---- Result extraction (ResultExtraction.cpp) ------------------------------------
    // The deformation `name` of three translations per solver node and case.
    std::shared_ptr<DeformationData> MakeDisplacementField(ZELTO::ZELTO_ANALYSIS_TYPE type, int cases,
                                                           const std::string& title);
    // The magnitude of a deformation on the display faces.
    std::shared_ptr<FieldResult> MakeMagnitudeField(const DeformationData& deformation, const std::string& title);
    // The stress fields (prefix + "Von Mises Stress", "Stress 11" ... "Stress
    // 23" where the model has them) on the display faces, with the values at
    // every corner point and their averages over the elements meeting at a
    // node, and the table prefix + "Stress Extremes"; each only as asked.
    void AddStressResults(const std::string& prefix, const ResultCaseList& caseList, int cases,
                          ZELTO::ZELTO_ANALYSIS_TYPE type, bool vonMises, bool components, bool extremes);
    // The join angle of nodal stress averaging between shells (degrees,
    // clamped to 0..90); the window layer sets it from the settings.
    // Set on the GUI thread, read by the run's result extraction: atomic.
    std::atomic<double> thickJoinAngle{45.0};
    // Stamps the case axis on the run's results that have none.
    void SetResultCases(std::int32_t kind, const std::vector<double>& values, const std::string& unit,
                        std::int32_t modeShapes = 0);
    static void FillResultCases(TaskResultSet& results, std::int32_t kind, const std::vector<double>& values,
                                const std::string& unit, std::int32_t modeShapes);
    // The mode shapes of the last eigenvalue analysis: three translations per
    // solver node and mode.
    std::shared_ptr<DeformationData> MakeEigenvectorField(ZELTO::ZELTO_ANALYSIS_TYPE type, const std::string& title);
    // "Eigenvector Magnitudes" on the display faces over all modes.
    std::shared_ptr<FieldResult> AddEigenvectorMagnitudes(ZELTO::ZELTO_ANALYSIS_TYPE type);
    // After a project load: names and case kinds the results were stored without.
    void NameUnnamedResults();
    // Keeps the shell thicknesses and beam sections the results are drawn
    // with in step with the properties (a new geometry object when one
    // changed; results that hold the old one keep it).
    void RefreshThickModel(const ProjectData& project);

    // Makes this task's panel-method solver and sets its defaults: density,
    // reference pressure and airspeed in the project's units (see the
    // constants above), the other settings read back from the library with
    // angles in degrees and the minimum wake scaling in percent.
    void CreatePanelSolver();
    // Makes this task's structural solver (once).
    void CreateStructuralSolver();

    // The model transfer of an idle task on the calling thread, from the
    // project as it is (an export needs the panel map of a task read from a
    // file); clears needsPreparation. Nothing for a busy task.
    void PrepareWhileIdle(ProjectData& project);

    // The memory the run's solvers take at their peak, estimated from the
    // model the last transfer sent them (tasks/RunMemory.h gives the rule);
    // 0 before any transfer. The worker thread, or an idle task's.
    double EstimatedRunBytes() const;

    // The run's model: taken by RunAsync, read by the worker.
    const TaskModel* RunModel() const { return runModel_.get(); }

protected:
    // The run body, on the worker thread. completion is called after the
    // results were published. The base's run says that the task type has
    // no run body.
    virtual void Run(const TaskModel& model, const std::function<void()>& completion);
    // The model transfer before a run (or when a selection changes while idle).
    virtual void PrepareModel(const TaskModel& /*model*/) {}
    // On the GUI thread, right after a run's results became the task's:
    // what changed in the task during the run and names its results (a
    // renamed load case) is brought over.
    virtual void ResultsTaken() {}
    // Starts the worker thread (tests replace it to see a thread that cannot
    // start). Throws std::system_error as std::thread does.
    virtual std::thread StartWorkerThread(std::function<void()> body);


    // A run body that failed without an "ERROR" line of its own (a solver
    // code without a message) says so; the task then ends out of date.
    void MarkRunFailed() { runFailed_.store(true); }

    // Called with the transfer pushes of IsAffectedByModelChange and the
    // selection handlers while the task is idle.
    void PushModel(ProjectData& project, int kind);

private:
    void RunWorker(bool prepare);

    // GUI thread: the run's publication becomes the task's results.
    bool TakePublication();
    // GUI thread, once the worker was joined: how the run ended.
    void NoteOutcome();

    std::thread worker_;
    std::shared_ptr<const TaskModel> runModel_;
    std::shared_ptr<TaskResultSet> published_ = std::make_shared<TaskResultSet>();
    std::shared_ptr<TaskResultSet> publication_;  // under logMutex_: handed over, not yet taken
    std::mutex logMutex_;
    std::vector<std::string> logQueue_;
    std::vector<std::function<void()>> guiActions_;  // under logMutex_
    std::atomic<int> runErrorLines_{0};
    std::atomic<bool> runFailed_{false};
    bool waitedForMemory_ = false;  // worker: the run waited for others to end
    // Set by the worker as its run ends: its solvers are given back at the
    // next Poll on the GUI thread.
    std::atomic<bool> releaseDue_{false};
    bool solversReleased_ = false;  // GUI thread: see SolversReleased
    // The solvers the task type uses (set by Create*Solver): ReleaseSolvers
    // and the next run make them again.
    bool usesStructuralSolver_ = false, usesPanelSolver_ = false;
    // Makes the solvers the task uses that are missing (one that could not
    // be made before), with the panel solver's air in the project's units.
    void MakeMissingSolvers();
    SolverCallback solverCallback_;

    friend class SolverCallback;

public:
    SolverCallback& Callback() { return solverCallback_; }
};

// The General channel's line at the end of a run: "<name>: Run finished.",
// "<name>: Run failed, see its log." or "<name>: Run stopped.".
std::string RunEndLine(const TasksItem& task);

// A flow case's name: "AoA %g deg", and ", Sideslip %g deg" when the sideslip
// is not 0.
std::string FormatFlowCaseName(float angleOfAttack, float sideslip);
