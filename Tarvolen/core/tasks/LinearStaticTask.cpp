// The linear static task: transfer, solve, publish displacements and stresses.
#include "tasks/LinearStaticTask.h"

#include "tasks/TaskModel.h"

// Solves the selected structures under one or more load cases and publishes displacements and
// stresses. The constructor starts the task with one empty case, "LC1", keeping the name list and
// the three load lists equally long. PrepareModel fills the solver, then Run refuses any case
// without an effective load before solving all cases together. Index i means the same case in the
// selection, the solver and the results, which is also what lets ResultsTaken carry over names
// changed during a run.
TasksItemLsa::TasksItemLsa(std::string taskName, std::int32_t taskId) : TasksItem(std::move(taskName), 1, taskId) {
    CreateStructuralSolver();
    selection.loadCaseNames = {"LC1"};
    selection.loadCaseForces.resize(1);
    selection.loadCasePressures.resize(1);
    selection.loadCaseGravity.resize(1);
    fieldRequests.push_back({"Displacements", &displacementsRequested, true});
    fieldRequests.push_back({"Von Mises Stress", &vonMisesRequested, true});
    fieldRequests.push_back({"Stress Components", &stressComponentsRequested, true});
    tableRequests.push_back({"Stress Extremes", &stressExtremesRequested, true});
}

void TasksItemLsa::ResultsTaken() {
    const std::vector<std::string>& current = selection.loadCaseNames;
    // Names are matched by index, so they are carried over only when the counts agree. If a case
    // was added during the run, two result names against three current ones, the results keep the
    // names they were solved with.
    if (Results().resultCaseNames.size() != current.size()) return;
    for (std::size_t i = 0; i < current.size(); ++i) RenameLoadCase(static_cast<int>(i), current[i]);
}

std::shared_ptr<TasksItem> MakeLinearStaticTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemLsa>(std::move(name), id);
}

void TasksItemLsa::PrepareModel(const TaskModel& model) {
    AssembleStructures(model);  // ends with the constraints
    if (prepareError.empty()) ApplyLoads(model);
}

void TasksItemLsa::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!feSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    busy.store(true);
    feSolver->setCallback(&Callback(), false);
    ClearResults();
    const TaskSelections& s = model.selection;
    if (!ReportPrepareError()) return;
    if (nodeVertices.empty()) {
        QueueTaskLogLine("ERROR: No structure is selected: tick the structures to analyse in the task");
        return;
    }
    // The task-wide selections belong to the first case, so they alone are enough to run; the loop
    // below also accepts a load chosen in just one case.
    const bool anyBaseLoad = !s.selectedForces.empty() || !s.selectedPressures.empty() || !s.selectedGravity.empty();
    bool anyLoad = anyBaseLoad;
    for (const auto* lists : {&s.loadCaseForces, &s.loadCasePressures, &s.loadCaseGravity})
        for (const auto& list : *lists) anyLoad = anyLoad || !list.empty();
    if (!anyLoad) {
        QueueTaskLogLine(
            "ERROR: No loads: add a force, pressure or gravity load (Model → Force, Model → Pressure, Model → "
            "Gravity / Acceleration) and choose it in a load case of the task");
        return;
    }
    // The force lists set the number of cases. With no lists at all there is still one case, which
    // carries the task-wide loads.
    const int cases = std::max<int>(1, static_cast<int>(s.loadCaseForces.size()));
    std::vector<std::string> names;
    // A case without a stored name gets its position: index 1 becomes "LC2".
    for (int i = 0; i < cases; ++i)
        names.push_back(i < static_cast<int>(s.loadCaseNames.size()) ? s.loadCaseNames[i] : "LC" + std::to_string(i + 1));
    // A load case without loads would be read beyond the solver's cases
    // (every value of it an error, all of it zero): it is refused instead.
    auto chosen = [](const std::vector<std::vector<int>>& lists, int i) {
        // The pressure and gravity lists may be shorter than the force lists; an index past their
        // end counts as nothing chosen instead of being read.
        return i < static_cast<int>(lists.size()) && !lists[i].empty();
    };
    for (int i = 0; i < cases; ++i)
        if (!chosen(s.loadCaseForces, i) && !chosen(s.loadCasePressures, i) && !chosen(s.loadCaseGravity, i) &&
            !(i == 0 && anyBaseLoad)) {
            // Only case 0 may have three empty lists, and only when task-wide loads exist. With
            // such loads and two empty cases, the first passes and the second is named here.
            QueueTaskLogLine("ERROR: Load case '" + names[i] +
                             "' has no loads: choose a force, pressure or gravity load in it, or remove it");
            return;
        }
    // Loads that were all deleted, all lie off the selected structures or are
    // all zero put nothing into their case: refused by the case's name rather
    // than solved as a case of no load.
    for (int i = 0; i < cases; ++i)
        if (i >= static_cast<int>(appliedLoadsPerCase.size()) || appliedLoadsPerCase[static_cast<std::size_t>(i)] == 0) {
            QueueTaskLogLine("ERROR: Load case '" + names[i] +
                             "' puts no load on the structure: its loads were deleted, lie off the selected "
                             "structures or are zero");
            return;
        }

    const int code = feSolver->runLinearStatic();
    // The solver sent its own error line through the callback.
    if (!StructuralSolveSucceeded(code, model)) return;
    // These names come from the model's copy of the selection, taken before the solve;
    // ResultsTaken applies later renames.
    runResults.resultCaseNames = names;
    if (displacementsRequested.load()) {
        auto deformation = MakeDisplacementField(ZELTO::LINEAR_STATIC, cases, "Displacement");
        MakeMagnitudeField(*deformation, "Displacement Magnitude");
    }
    // The empty case list means the stresses have no cases of their own, unlike the buckling
    // preload; they get the load cases from SetResultCases below.
    AddStressResults("", ResultCaseList{}, cases, ZELTO::LINEAR_STATIC, vonMisesRequested.load(),
                     stressComponentsRequested.load(), stressExtremesRequested.load());
    SetResultCases(ResultCaseList::StaticCases, {}, "");
    PublishResults();
    completion();
}
