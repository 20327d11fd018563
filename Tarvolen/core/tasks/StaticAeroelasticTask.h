// The static aeroelastic task (type code 4): one steady panel-method solution
// around the selected boundaries in their undeformed shape, whose manometer
// pressure on every panel loads the structural element that carries the
// panel; with the selected gravity loads this one load case is solved by a
// linear static analysis. One way only: the deformed shape is not sent back
// to the panel method. Results: the panel fields and force tables, the
// displacements and the stresses.
#pragma once

#include "tasks/AeroelasticTask.h"

class TasksItemAes : public AeroelasticTask {
public:
    TasksItemAes(std::string taskName, std::int32_t taskId);

protected:
    void Run(const TaskModel& model, const std::function<void()>& completion) override;

private:
    void AddForceTables(const TaskModel& model);
    // Every panel's manometer pressure onto the face of the structural
    // element that carries it; the number of panels that loaded an element.
    int TransferPressures(const float* pressure);
};

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeStaticAeroelasticTask(std::string name, std::int32_t id);
