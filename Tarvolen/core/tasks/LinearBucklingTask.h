// The linear buckling task (type code 2): the lowest buckling load factors
// and mode shapes of the selected structures under the selected forces and
// pressures (solver load case 0), with its own IZelto, and the static preload
// state the buckling problem is built from.
#pragma once

#include <atomic>
#include <string>

#include "tasks/TasksItem.h"

class TasksItemBck : public TasksItem {
public:
    TasksItemBck(std::string taskName, std::int32_t taskId);

    // Settings, edited on the GUI thread, sent to the solver when a run
    // starts. Initially the solver's own defaults.
    int numModes = 3;
    double lowerEigenvalue = 0;
    double upperEigenvalue = 10;  // 0 with a lower limit that is not negative: no limit
    bool pressureLoadStiffness = true;

    std::atomic<bool> eigenvectorsRequested{true};
    std::atomic<bool> displacementsRequested{true};   // "Preload displacement"
    std::atomic<bool> vonMisesRequested{true};        // "Preload Von Mises stress"
    std::atomic<bool> stressComponentsRequested{true};
    std::atomic<bool> stressExtremesRequested{true};
    std::atomic<bool> eigenvaluesRequested{true};     // the panel's own "Eigenvalues" box

protected:
    void PrepareModel(const TaskModel& model) override;
    void Run(const TaskModel& model, const std::function<void()>& completion) override;

private:
    void AddPreloadResults();
};

// A buckling mode's case name: "Mode 1 (Eigenvalue=2.346)" (four significant
// digits, as "%.4g").
std::string BucklingCaseName(int mode, float eigenvalue);

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeLinearBucklingTask(std::string name, std::int32_t id);
