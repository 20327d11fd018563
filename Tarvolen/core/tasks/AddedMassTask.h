// The added-mass task (type code 6): the inertia of the air a closed body
// carries along when it accelerates, from the panel method's added-mass
// analysis (potential flow, source and doublet panels, no wake). Results: the
// 6 x 6 added-mass matrix of the whole body about the reference point and of
// each boundary, a summary (displaced volume, centre of volume, Lamb's
// coefficients, Munk factors) and the panel pressures per unit acceleration.
#pragma once

#include "tasks/TasksItem.h"

class TasksItemAam : public TasksItem {
public:
    TasksItemAam(std::string taskName, std::int32_t taskId);

protected:
    void PrepareModel(const TaskModel& model) override { BuildPanelMesh(model); }
    void Run(const TaskModel& model, const std::function<void()>& completion) override;

private:
    void AddPressureField(const std::string& name, int firstMotion, const std::vector<std::string>& caseNames);
    bool AddMatrixTable(const std::string& name, const float point[3], int component);
};

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeAddedMassTask(std::string name, std::int32_t id);
