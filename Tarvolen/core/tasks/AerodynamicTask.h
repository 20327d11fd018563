// What the aerodynamic task types share over the task framework: the fifteen
// result requests of the panel method (four request lists), the calculation
// request mask they make, the panel fields over all flow cases, the
// components of the per-component tables ("Total", then the selected
// boundaries) and the end of a solve (stop, failure, the panel it broke at).
//
// The panel model is the framework's (TasksItem::BuildPanelMesh): one body
// panel per face of the selected boundaries, the boundary id as component.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "tasks/TasksItem.h"

class AerodynamicTask : public TasksItem {
public:
    // Makes the task's IVoran with the framework's defaults and the request lists.
    AerodynamicTask(std::string taskName, std::int32_t typeCode, std::int32_t taskId);

    std::atomic<bool> requestDoublets{false};
    std::atomic<bool> requestVelocityX{false};
    std::atomic<bool> requestVelocityY{false};
    std::atomic<bool> requestVelocityZ{false};
    std::atomic<bool> requestVelocityMagnitude{true};
    std::atomic<bool> requestPressureCoefficient{true};
    std::atomic<bool> requestManometerPressure{false};
    std::atomic<bool> requestStaticPressure{false};
    std::atomic<bool> requestDynamicPressure{false};
    std::atomic<bool> requestForces{false};
    std::atomic<bool> requestCoefficients{true};
    std::atomic<bool> requestWakeScaling{false};
    std::atomic<bool> requestWakeStrength{false};
    // The log line that names the Trefftz plane's rule, where its results are shown.
    static constexpr const char* kTrefftzRuleLine =
        "Trefftz plane: induced drag, lift and side force from one circulation, the wake's taken piecewise linear "
        "along the trailing edges (zero at their free ends)";
    std::atomic<bool> requestTrefftzForces{false};
    std::atomic<bool> requestTrefftzCoefficients{true};

    std::vector<ResultRequestDef> wakeRequests;
    std::vector<ResultRequestDef> trefftzRequests;

    // The fifteen flags in the order of the project file's task record.
    std::array<std::atomic<bool>*, 15> FileRequestFlags();

    // One row of the per-component results: its name and the solver's
    // component (-1 the whole model, else the boundary id).
    struct Component {
        std::string name;
        int id = -1;
        bool known = true;  // false: a boundary the solver has no panel of (its values stay 0)
    };

protected:
    void PrepareModel(const TaskModel& model) override { BuildPanelMesh(model); }

    // The CalculationRequests bits of the field, table and Trefftz requests;
    // forcesToo / coefficientsToo add FORC / COEF for requests of a task type.
    int CalculationRequestMask(bool forcesToo = false, bool coefficientsToo = false) const;
    // "ERROR: ..." and false when the airspeed is not a positive number.
    bool CheckAirspeed();
    // The requested panel fields of `cases` flow cases, in the fixed order.
    void AddRequestedPanelFields(int cases);
    // The field of one type over all flow cases; nothing when the solver has none.
    void AddPanelFieldResult(const std::string& name, int fieldType, int cases);
    // The wake of the last solve as "Wake Scaling" and "Wake Strength" mesh
    // results, as requested, over `cases` flow cases (WakeResults.cpp). A
    // result whose values the solver cannot give is left out.
    void AddWakeResults(int cases);
    // "Total", then the selected boundaries in selection order.
    std::vector<Component> Components(const TaskModel& model);
    // After runSteadyStateAnalysis: false (the run ends without results)
    // when stopped or failed, with the lines that say why.
    bool SolveSucceeded(int code, const TaskModel& model);
};

// "<title> [<component>]".
std::string ComponentTitle(const std::string& title, const std::string& component);
