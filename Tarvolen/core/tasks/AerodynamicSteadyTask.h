// The aerodynamic steady-state task (type code 3): the steady panel-method
// flow around the selected boundaries at one flow condition. Results: the
// requested panel fields, the forces and coefficients tables of the whole
// model and of each boundary, and the Trefftz-plane tables when the solver
// sheds a wake; the force distribution curves and plane cuts the user defined.
#pragma once

#include <mutex>

#include "tasks/AerodynamicTask.h"
#include "tasks/ChartRequests.h"

class TasksItemAss : public AerodynamicTask {
public:
    TasksItemAss(std::string taskName, std::int32_t taskId);

    // The chart requests, computed after every successful run in list order.
    // Changed on the GUI thread only, holding chartRequestsMutex (a run may
    // be starting and takes its copies under it); a run works on its copies.
    std::vector<ForceDistributionRequest> forceDistributions;
    std::vector<PlaneCutRequest> planeCutRequests;
    std::mutex chartRequestsMutex;

    // Renames the existing curve (planeCut false) or plane-cut result of the
    // old name in the published results and tells the views (onCurveRenamed).
    // GUI thread.
    void RenameCurveEntry(bool planeCut, const std::string& oldName, const std::string& newName);

protected:
    void Run(const TaskModel& model, const std::function<void()>& completion) override;

private:
    void AddTables(const TaskModel& model);
};

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeAerodynamicSteadyTask(std::string name, std::int32_t id);
