/*
 * Runs one steady panel solution and turns its manometer pressures into the face loads of one
 * linear static solution of the structure. Run sets the flow case and the request mask, solves,
 * stores the wake results and force tables, then hands the pressure array to TransferPressures,
 * adds gravity and solves the structure. Entry p of that array belongs to entry p of panelSources,
 * which names the element and face that carry the panel. The order of the load calls matters:
 * TransferPressures clears the structural load before filling it, so gravity loads applied earlier
 * would be lost.
 */
#include "tasks/StaticAeroelasticTask.h"

#include <unordered_map>

#include "tasks/TaskModel.h"

namespace {
// The task holds its flow angles in degrees and the panel method is given radians: 5 degrees
// become 0.0873.
constexpr float kToRadians = 0.017453292f;
}

TasksItemAes::TasksItemAes(std::string taskName, std::int32_t taskId)
    : AeroelasticTask(std::move(taskName), 4, taskId) {
    // The structure is loaded by the manometer pressure: always made.
    requestManometerPressure.store(true);
    // The entry for the manometer pressure is already in the list here, so it is found by the
    // address of its flag and locked. Switching it off would take away the structural load.
    for (auto& r : fieldRequests)
        if (r.flag == &requestManometerPressure) r.editable = false;
    fieldRequests.push_back({"Displacements", &requestDisplacements, true});
    fieldRequests.push_back({"Von Mises Stress", &requestVonMises, true});
    fieldRequests.push_back({"Stress Components", &requestStressComponents, true});
    tableRequests.push_back({"Stress Extremes", &requestStressExtremes, true});
    // Emptying the list removes the choices but not what their flags hold, so both flags are set
    // to false as well.
    trefftzRequests.clear();
    requestTrefftzForces.store(false);
    requestTrefftzCoefficients.store(false);
}

std::shared_ptr<TasksItem> MakeStaticAeroelasticTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemAes>(std::move(name), id);
}

void TasksItemAes::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!panelSolver || !feSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    busy.store(true);
    panelSolver->setCallback(&Callback(), false);
    feSolver->setCallback(&Callback(), false);
    ClearResults();
    if (!CheckBoundaries(model) || !ReportPrepareError()) return;
    // Tested before the flow is solved, so that a run without a structure ends before the costly
    // part.
    if (nodeVertices.empty()) {
        QueueTaskLogLine("ERROR: No structure is selected: tick the structures to analyse in the task");
        return;
    }
    if (!CheckAirspeed()) return;
    VORAN::IVoran& v = *panelSolver;
    // Earlier cases are dropped first, which leaves this run's flow as the single case that the
    // results below are read from.
    v.clearCases();
    v.addCaseInAeroCs(airspeed, angleOfAttack * kToRadians, sideslipAngle * kToRadians);
    if (!SendPanelMethodSettings()) return;
    if (!CheckSolverSetter(v.setWakeDirection(wakeFollowsFreeStream ? 1 : 0), "Wake follows the free stream")) return;
    using R = VORAN::CalculationRequests;
    // The mask starts with PMAN whatever is requested, because the structural load is read from
    // that field. The other bits follow the request flags.
    int mask = static_cast<int>(R::PMAN);
    if (requestPressureCoefficient.load()) mask |= static_cast<int>(R::PRES);
    if (requestStaticPressure.load()) mask |= static_cast<int>(R::PSTA);
    if (requestDynamicPressure.load()) mask |= static_cast<int>(R::PDYN);
    if (requestForces.load()) mask |= static_cast<int>(R::FORC);
    if (requestCoefficients.load()) mask |= static_cast<int>(R::COEF);
    v.clearCalculationRequests();
    v.setCalculationRequests(mask);
    SetProgressPhase(2, 0.0f, 0.5f);
    if (!SolveSucceeded(v.runSteadyStateAnalysis(), model)) return;
    AddWakeResults(1);
    if (requestForces.load() || requestCoefficients.load()) AddForceTables(model);

    // From here the wake results and the force tables stand on their own: a
    // structural solve that is skipped, stopped or fails keeps them.
    const float* pressure = v.getFieldResult(static_cast<int>(VORAN::FIELD_RESULTS_TYPE::PMAN));
    if (!pressure) {
        QueueTaskLogLine("ERROR: VORAN did not return manometer pressure \u2014 structural solve skipped");
        PublishResults(true);
        completion();
        return;
    }
    const int loaded = TransferPressures(pressure);
    const int panels = static_cast<int>(panelSources.size());
    // Unmatched panels do not stop the run. With 1200 panels of which 1150 found their element,
    // the warning names 50 of 1200.
    if (loaded < panels)
        QueueTaskLogLine("WARNING: " + std::to_string(panels - loaded) + " of " + std::to_string(panels) +
                         " panels lie on no element of the selected structures: their pressure loads nothing");
    ApplyGravityLoads(model);
    // The coupling is one-way: say so where the loads are applied, so that
    // nobody reads the deflection as a trimmed aeroelastic equilibrium.
    QueueTaskLogLine("One-way coupling: the pressures of the rigid, undeflected surface load the structure; the "
                     "deflection does not change the air loads (no load redistribution, no divergence)");
    SetProgressPhase(1, 0.5f, 0.5f);
    const int code = feSolver->runLinearStatic();
    if (!StructuralSolveSucceeded(code, model)) {
        PublishResults(true);
        completion();
        return;
    }

    runResults.resultCaseNames = {FormatFlowCaseName(angleOfAttack, sideslipAngle)};
    ResultCaseList caseList;
    caseList.kind = ResultCaseList::StaticCases;
    caseList.labels = runResults.resultCaseNames;
    std::shared_ptr<DeformationData> displacement;
    // The pointer stays null when displacements are not requested, and the magnitude field further
    // down, which is computed from it, is then left out too.
    if (requestDisplacements.load()) {
        displacement = MakeDisplacementField(ZELTO::LINEAR_STATIC, 1, "Displacement");
        displacement->cases = caseList;
    }
    AddRequestedPanelFields(1);
    if (displacement) MakeMagnitudeField(*displacement, "Displacement Magnitude")->cases = caseList;
    // One case is passed, and the analysis type tells the solver which solution to read the
    // stresses from. With all three requests off the call returns without adding anything.
    AddStressResults("", caseList, 1, ZELTO::LINEAR_STATIC, requestVonMises.load(), requestStressComponents.load(),
                     requestStressExtremes.load());
    SetResultCases(ResultCaseList::General, {}, "");
    PublishResults();
    completion();
}

// A panel knows its element by the source mesh number, while the solver counts the shells first
// and the solids after them. Two maps translate, one for each mesh, since the same source number
// may occur in both. This holds only while the elements reach the solver in the order of the two
// source lists.
int TasksItemAes::TransferPressures(const float* pressure) {
    std::unordered_map<int, int> shellOf, solidOf;
    for (std::size_t k = 0; k < shellElementSources.size(); ++k) shellOf[shellElementSources[k]] = static_cast<int>(k);
    // Solids are numbered on from the last shell: with 300 shells, the solid at position 4 of its
    // list is solver element 304.
    for (std::size_t k = 0; k < solidElementSources.size(); ++k)
        solidOf[solidElementSources[k]] = static_cast<int>(shellElementSources.size() + k);
    feSolver->clearLoad();
    int loaded = 0;
    for (std::size_t p = 0; p < panelSources.size(); ++p) {
        const PanelSource& source = panelSources[p];
        const auto& lookup = source.fromVolume ? solidOf : shellOf;
        const auto element = lookup.find(source.element);
        // The element is not part of the selected structure. The panel is passed over and not
        // counted, and Run reports the difference.
        if (element == lookup.end()) continue;
        feSolver->addPressure(element->second, source.face, pressure[p], 0);
        ++loaded;
    }
    return loaded;
}

void TasksItemAes::AddForceTables(const TaskModel& model) {
    VORAN::IVoran& v = *panelSolver;
    const std::vector<Component> components = Components(model);
    using Getter = float (VORAN::IVoran::*)(int, int, int);
    using I = VORAN::IVoran;
    // Builds either table in the same layout, one row for each component with three getters times
    // three axes. The getters must stand in the order of the column labels, as nothing else ties a
    // value to its heading.
    auto table = [&](const char* title, const char* category, std::vector<std::string> columns,
                     const std::array<Getter, 3>& getters) {
        auto t = std::make_shared<TableResult>();
        t->title = title;
        t->categoryPath = category;
        t->columnLabels = std::move(columns);
        // A component that is not known still gets its row, filled with nine zeros, so that rows
        // and values stay in step.
        for (const Component& c : components) {
            t->rowLabels.push_back(c.name);
            for (Getter getter : getters)
                for (int axis = 0; axis < 3; ++axis)
                    t->values.push_back(c.known ? static_cast<double>((v.*getter)(0, axis, c.id)) : 0.0);
        }
        runResults.tables.push_back(std::move(t));
    };
    if (requestForces.load())
        table("Forces & Moments", "Aerodynamics/Forces",
              {"FX (Aero)", "FY (Aero)", "FZ (Aero)", "FX (Body)", "FY (Body)", "FZ (Body)", "MX", "MY", "MZ"},
              {&I::getAeroForce, &I::getBodyForce, &I::getMoment});
    if (requestCoefficients.load())
        table("Force/Moment Coefficients", "Aerodynamics/Coefficients",
              {"CX (Aero)", "CY (Aero)", "CZ (Aero)", "CX (Body)", "CY (Body)", "CZ (Body)", "CMX", "CMY", "CMZ"},
              {&I::getAeroForceCoef, &I::getBodyForceCoef, &I::getMomentCoef});
}
