// The linear buckling task: transfer with loads, solve the buckling
// eigenproblem of load case 0, publish the load factors, the mode shapes and
// the preload state.
#include "tasks/LinearBucklingTask.h"

#include <cstdio>

#include "tasks/TaskModel.h"

// Runs a buckling analysis from the solver's defaults through to published results. The
// constructor reads its initial settings back from the solver it creates, so the task starts with
// the solver's values whenever a solver exists. PrepareModel puts structures and then loads into
// that solver. Run checks that both arrived, sends the settings, solves, and collects load
// factors, mode shapes and preload state in runResults. Each early return in Run skips
// PublishResults and completion, so both happen only after a successful solve.
TasksItemBck::TasksItemBck(std::string taskName, std::int32_t taskId) : TasksItem(std::move(taskName), 2, taskId) {
    CreateStructuralSolver();
    if (feSolver) {
        numModes = feSolver->getLbaNumModes();
        lowerEigenvalue = feSolver->getLbaLowerEigenvalue();
        upperEigenvalue = feSolver->getLbaUpperEigenvalue();
        pressureLoadStiffness = feSolver->getLbaPressureLoadStiffness();
    }
    // Each request holds the address of a flag in this object, so a later tick is what Run reads
    // through load(); the entries must not outlive the task.
    fieldRequests.push_back({"Eigenvectors", &eigenvectorsRequested, true});
    fieldRequests.push_back({"Preload displacement", &displacementsRequested, true});
    fieldRequests.push_back({"Preload Von Mises stress", &vonMisesRequested, true});
    fieldRequests.push_back({"Preload stress components", &stressComponentsRequested, true});
    tableRequests.push_back({"Preload stress extremes", &stressExtremesRequested, true});
}

std::shared_ptr<TasksItem> MakeLinearBucklingTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemBck>(std::move(name), id);
}

// The mode index counts from 0 and the label from 1. Four significant digits switch to an exponent
// for large factors: mode 0 with 12345.6 gives "Mode 1 (Eigenvalue=1.235e+04)".
std::string BucklingCaseName(int mode, float eigenvalue) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", static_cast<double>(eigenvalue));
    return "Mode " + std::to_string(mode + 1) + " (Eigenvalue=" + text + ")";
}

// Loads go on only when assembly left prepareError empty; otherwise the message waits for Run,
// which stops at ReportPrepareError.
void TasksItemBck::PrepareModel(const TaskModel& model) {
    AssembleStructures(model);  // ends with the constraints
    if (prepareError.empty()) ApplyLoads(model);
}

void TasksItemBck::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!feSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    // Set before the solver is touched: PushLoads in the load editors tests this flag and leaves
    // the solver alone while it is true.
    busy.store(true);
    feSolver->setCallback(&Callback(), false);
    ClearResults();
    // A preparation error is reported ahead of the empty-model check, because a failed assembly
    // could also leave no nodes and the user would then be told the wrong cause.
    if (!ReportPrepareError()) return;
    if (nodeVertices.empty()) {
        QueueTaskLogLine("ERROR: No structure is selected: tick the structures to analyse in the task");
        return;
    }
    const TaskSelections& s = model.selection;
    // Only the task-wide selections count here; the per-case lists are not consulted, since
    // buckling uses load case 0 alone.
    if (s.selectedForces.empty() && s.selectedPressures.empty() && s.selectedGravity.empty()) {
        QueueTaskLogLine(
            "ERROR: No loads: add a force, pressure or gravity load (Model → Force, Model → Pressure, Model → "
            "Gravity / Acceleration) and choose it in the task");
        return;
    }
    // Chosen loads may still put nothing into the solver (deleted items, loads
    // off the selected structures, zero values): buckling under no load has
    // no meaning, so the run ends before the solver is asked.
    if (appliedLoadCount < 1) {
        QueueTaskLogLine(
            "ERROR: No load reaches the structure: the chosen forces, pressures and gravity loads act on none of "
            "the selected structures, or are zero; buckling needs a load");
        return;
    }
    const int modes = numModes;
    // A refused mode count ends the run instead of solving for a number the user did not ask for.
    // The solver's description may be null or empty, and "refused value" then stands in.
    if (const int code = feSolver->setLbaNumModes(modes); code != 0) {
        const char* text = feSolver->getErrorDescription(code);
        QueueTaskLogLine("ERROR: " + std::string(text && *text ? text : "refused value") +
                         ": correct 'Number of modes' in the task");
        return;
    }
    feSolver->setLbaLowerEigenvalue(lowerEigenvalue);
    feSolver->setLbaUpperEigenvalue(upperEigenvalue);
    feSolver->setLbaPressureLoadStiffness(pressureLoadStiffness);

    const int code = feSolver->runLinearBucklingAnalysis();
    if (!StructuralSolveSucceeded(code, model)) return;
    int n = 0;
    // The count comes from the solver, not from numModes, as fewer modes may have been found. A
    // failed query or a negative count becomes 0, because casting -1 to size_t would ask for an
    // enormous vector. With 0 the loops and the table are skipped, but the preload results are
    // still added.
    if (feSolver->getNumModes(&n, ZELTO::LINEAR_BUCKLING) != 0 || n < 0) n = 0;
    std::vector<float> lambda(static_cast<std::size_t>(n), 0.0f);
    std::vector<std::string> names;
    std::vector<double> values;
    // Case names, case values and lambda share the index i, so entry i of each describes the same
    // mode.
    for (int i = 0; i < n; ++i) {
        feSolver->getEigenvalue(i, &lambda[i], ZELTO::LINEAR_BUCKLING);
        names.push_back(BucklingCaseName(i, lambda[i]));
        values.push_back(lambda[i]);
    }
    runResults.resultCaseNames = names;
    if (eigenvaluesRequested.load() && n > 0) {
        auto table = std::make_shared<TableResult>();
        table->title = "Buckling Eigenvalue Table";
        table->categoryPath = "Buckling/Eigenvalues";
        table->columnLabels = {"Eigenvalue"};
        for (int i = 0; i < n; ++i) {
            table->rowLabels.push_back("Mode " + std::to_string(i + 1));
            table->values.push_back(lambda[i]);
        }
        runResults.tables.push_back(table);
    }
    if (eigenvectorsRequested.load()) {
        MakeEigenvectorField(ZELTO::LINEAR_BUCKLING, "Eigenvector");
        AddEigenvectorMagnitudes(ZELTO::LINEAR_BUCKLING);
    }
    AddPreloadResults();
    // The mode shapes take the buckling modes as their cases; the preload
    // results have theirs already.
    SetResultCases(ResultCaseList::StaticCases, values, "eigenvalue", 1);
    PublishResults();
    completion();
}

// Adds the static state under the applied load, which has a single case however many modes were
// found. Nothing is built when all four preload boxes are unticked.
void TasksItemBck::AddPreloadResults() {
    const bool displacement = displacementsRequested.load(), vonMises = vonMisesRequested.load();
    if (!displacement && !vonMises && !stressComponentsRequested.load() && !stressExtremesRequested.load()) return;
    ResultCaseList preload;
    preload.kind = ResultCaseList::StaticCases;
    preload.labels = {"Static preload (applied load)"};
    if (displacement) {
        auto field = MakeDisplacementField(ZELTO::LINEAR_BUCKLING, 1, "Preload displacement");
        // The one-entry case list is set on the field and on its magnitude here, before Run calls
        // SetResultCases. Without it, a run with three modes would offer three cases for a field
        // that holds one.
        field->cases = preload;
        MakeMagnitudeField(*field, "Preload Displacement Magnitude")->cases = preload;
    }
    AddStressResults("Preload ", preload, 1, ZELTO::LINEAR_BUCKLING, vonMises, stressComponentsRequested.load(),
                     stressExtremesRequested.load());
}
