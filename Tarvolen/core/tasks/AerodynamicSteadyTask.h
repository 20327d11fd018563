// The aerodynamic steady-state task (type code 3): the steady panel-method
// flow around the selected boundaries at one flow condition. Results: the
// requested panel fields, the forces and coefficients tables of the whole
// model and of each boundary, and the Trefftz-plane tables when the solver
// sheds a wake.
#pragma once

#include "tasks/AerodynamicTask.h"

class TasksItemAss : public AerodynamicTask {
public:
    TasksItemAss(std::string taskName, std::int32_t taskId);

protected:
    void Run(const TaskModel& model, const std::function<void()>& completion) override;

private:
    void AddTables(const TaskModel& model);
};

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeAerodynamicSteadyTask(std::string name, std::int32_t id);
