/*
 * Solves one flow condition with the panel method and gathers the requested fields, wake, tables,
 * force distributions and plane cuts into one set of results. Run copies the chart requests,
 * checks the inputs, sends a single case and the settings to the solver, solves, and then reads
 * the results back from the same solver object. AddTables does the reading for the per-component
 * tables. Publishing and completion come last, and a failed check or solve returns before both.
 * RenameCurveEntry works apart from this, on results already published.
 */
#include "tasks/AerodynamicSteadyTask.h"

#include <cmath>

#include "tasks/TaskModel.h"

namespace {

constexpr float kToRadians = 0.017453292f;

}  // namespace

TasksItemAss::TasksItemAss(std::string taskName, std::int32_t taskId)
    : AerodynamicTask(std::move(taskName), 3, taskId) {}

std::shared_ptr<TasksItem> MakeAerodynamicSteadyTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemAss>(std::move(name), id);
}

void TasksItemAss::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!panelSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    busy.store(true);
    std::vector<ForceDistributionRequest> distributions;
    std::vector<PlaneCutRequest> cuts;
    {
        // The lock covers just the two copies, so the GUI thread can edit the lists while the long
        // solve works on a fixed state.
        std::lock_guard<std::mutex> lock(chartRequestsMutex);
        distributions = forceDistributions;
        cuts = planeCutRequests;
    }
    panelSolver->setCallback(&Callback(), false);
    ClearResults();
    if (!CheckBoundaries(model) || !CheckAirspeed()) return;
    VORAN::IVoran& v = *panelSolver;
    // Cases of an earlier run would otherwise stay in the solver, and the results read below as
    // case 0 would not belong to these angles.
    v.clearCases();
    // The airspeed was checked above: a refused case is an angle that is not a number.
    if (!CheckSolverSetter(v.addCaseInAeroCs(airspeed, angleOfAttack * kToRadians, sideslipAngle * kToRadians),
                           std::isfinite(angleOfAttack) ? "Sideslip angle" : "Angle of attack"))
        return;
    if (!SendPanelMethodSettings()) return;
    if (!CheckSolverSetter(v.setWakeDirection(wakeFollowsFreeStream ? 1 : 0), "Wake follows the free stream")) return;
    v.clearCalculationRequests();
    v.setCalculationRequests(CalculationRequestMask());
    const int code = v.runSteadyStateAnalysis();
    if (!SolveSucceeded(code, model)) return;

    runResults.resultCaseNames = {FormatFlowCaseName(angleOfAttack, sideslipAngle)};
    AddRequestedPanelFields(1);
    AddWakeResults(1);
    // The Trefftz requests count here too because AddTables also builds their tables, even with
    // both force tables switched off.
    if (requestForces.load() || requestCoefficients.load() || requestTrefftzForces.load() ||
        requestTrefftzCoefficients.load())
        AddTables(model);
    // Distributions and cuts are computed from the solved flow, so they follow the solve. A
    // distribution logs a line only when it yields no curve, while a cut logs its line either way;
    // one that fails does not stop the rest.
    for (const auto& request : distributions) {
        std::string warning;
        if (auto curve = ComputeForceDistribution(v, request, id, warning))
            runResults.curves.push_back(std::move(curve));
        else
            QueueTaskLogLine(warning);
    }
    for (const auto& request : cuts) {
        std::string line;
        auto cut = ComputePlaneCut(v, request, line);
        QueueTaskLogLine(line);
        if (cut) runResults.planeCuts.push_back(std::move(cut));
    }
    SetResultCases(ResultCaseList::General, {}, "");
    PublishResults();
    completion();
}

void TasksItemAss::AddTables(const TaskModel& model) {
    VORAN::IVoran& v = *panelSolver;
    const std::vector<Component> components = Components(model);
    using Getter = float (VORAN::IVoran::*)(int, int, int);
    // Builds one table with a row per component and a column per getter. Values are stored row by
    // row, so the getters must match the column titles in number and order.
    auto table = [&](const char* title, const char* category, std::vector<std::string> columns,
                     std::vector<std::pair<Getter, int>> getters) {
        auto t = std::make_shared<TableResult>();
        t->title = title;
        t->categoryPath = category;
        t->columnLabels = std::move(columns);
        for (const Component& c : components) {
            t->rowLabels.push_back(c.name);
            // The arguments are flow case, axis and component. An unknown component gets 0.0
            // instead of being skipped, which keeps the rows equally long.
            for (const auto& [getter, axis] : getters)
                t->values.push_back(c.known ? static_cast<double>((v.*getter)(0, axis, c.id)) : 0.0);
        }
        runResults.tables.push_back(std::move(t));
    };
    using I = VORAN::IVoran;
    if (requestForces.load())
        table("Forces & Moments", "Aerodynamics/Forces",
              {"FX (Aero)", "FY (Aero)", "FZ (Aero)", "FX (Body)", "FY (Body)", "FZ (Body)", "MX", "MY", "MZ"},
              {{&I::getAeroForce, 0}, {&I::getAeroForce, 1}, {&I::getAeroForce, 2}, {&I::getBodyForce, 0},
               {&I::getBodyForce, 1}, {&I::getBodyForce, 2}, {&I::getMoment, 0}, {&I::getMoment, 1},
               {&I::getMoment, 2}});
    if (requestCoefficients.load())
        table("Force/Moment Coefficients", "Aerodynamics/Coefficients",
              {"CX (Aero)", "CY (Aero)", "CZ (Aero)", "CX (Body)", "CY (Body)", "CZ (Body)", "CMX", "CMY", "CMZ"},
              {{&I::getAeroForceCoef, 0}, {&I::getAeroForceCoef, 1}, {&I::getAeroForceCoef, 2},
               {&I::getBodyForceCoef, 0}, {&I::getBodyForceCoef, 1}, {&I::getBodyForceCoef, 2},
               {&I::getMomentCoef, 0}, {&I::getMomentCoef, 1}, {&I::getMomentCoef, 2}});
    // Without a wake there is no Trefftz plane.
    if (!v.getWakeRequest()) return;
    if (requestTrefftzForces.load() || requestTrefftzCoefficients.load()) QueueTaskLogLine(kTrefftzRuleLine);
    // Lift is axis 2, induced drag axis 0 and side force axis 1, so the axes do not run in column
    // order.
    if (requestTrefftzForces.load())
        table("Trefftz Plane Forces", "Aerodynamics/Trefftz Plane", {"Lift", "Induced Drag", "Side Force"},
              {{&I::getTrefftzForce, 2}, {&I::getTrefftzForce, 0}, {&I::getTrefftzForce, 1}});
    if (requestTrefftzCoefficients.load())
        table("Trefftz Plane Coefficients", "Aerodynamics/Trefftz Plane", {"CL", "CDi", "CY"},
              {{&I::getTrefftzForceCoef, 2}, {&I::getTrefftzForceCoef, 0}, {&I::getTrefftzForceCoef, 1}});
}

void TasksItemAss::RenameCurveEntry(bool planeCut, const std::string& oldName, const std::string& newName) {
    // The published results belong to the GUI thread, busy or not.
    bool renamed = false;
    if (planeCut) {
        for (auto& cut : Results().planeCuts)
            if (cut && cut->name == oldName) cut->name = newName, renamed = true;
    } else {
        for (auto& curve : Results().curves)
            if (curve && curve->name == oldName) curve->name = newName, renamed = true;
    }
    // Entries with the same old name are renamed together, yet the views are told once, and not at
    // all when nothing matched.
    if (renamed && onCurveRenamed) onCurveRenamed(planeCut, oldName, newName);
}
