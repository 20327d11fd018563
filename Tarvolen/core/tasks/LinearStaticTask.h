// The linear static task (type code 1): the selected structures under one or
// more load cases, with its own IZelto. Load case i of the task is solver
// load case i. Results: the deformation "Displacement", the fields
// "Displacement Magnitude", "Von Mises Stress", the stress components and the
// table "Stress Extremes".
#pragma once

#include <atomic>

#include "tasks/TasksItem.h"

class TasksItemLsa : public TasksItem {
public:
    TasksItemLsa(std::string taskName, std::int32_t taskId);

    std::atomic<bool> displacementsRequested{true};
    std::atomic<bool> vonMisesRequested{true};
    std::atomic<bool> stressComponentsRequested{true};
    std::atomic<bool> stressExtremesRequested{true};

protected:
    void PrepareModel(const TaskModel& model) override;
    void Run(const TaskModel& model, const std::function<void()>& completion) override;
    // A load case renamed while the run went on keeps its new name.
    void ResultsTaken() override;
};

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeLinearStaticTask(std::string name, std::int32_t id);
