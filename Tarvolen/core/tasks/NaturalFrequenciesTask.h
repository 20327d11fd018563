// The natural frequencies task (type code 0): the lowest modes of the selected
// structures under their constraints, with its own IZelto. No load is sent.
// Results: the "Modal Spectrum Table", the "Eigenfrequencies Spectrum" and
// "Circular Frequencies Spectrum" bands, the "Eigenvector" deformation and the
// "Eigenvector Magnitudes" field, each case named after its mode.
#pragma once

#include <atomic>
#include <string>

#include "tasks/TasksItem.h"

class TasksItemNfa : public TasksItem {
public:
    TasksItemNfa(std::string taskName, std::int32_t taskId);

    // Settings, edited on the GUI thread; a run sends them to the solver when
    // it starts. Initially the solver's own defaults.
    int numModes = 20;          // lowest modes to extract; 0: every mode within the limits
    double lowerFrequency = 0;  // Hz
    double upperFrequency = 0;  // Hz; 0: no limit

    std::atomic<bool> eigenvectorsRequested{true};
    std::atomic<bool> eigenfrequenciesRequested{true};
    std::atomic<bool> eigenvaluesRequested{false};
    std::atomic<bool> circularFrequenciesRequested{false};

protected:
    void PrepareModel(const TaskModel& model) override;
    void Run(const TaskModel& model, const std::function<void()>& completion) override;

private:
    // true for code 0; else an "ERROR: " line naming the setting to correct.
    bool AcceptedBySolver(int code, const std::string& label);
};

// A mode's case name: "Mode 1 (f=12.500000 Hz)".
std::string NaturalFrequencyCaseName(int mode, float frequency);

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeNaturalFrequenciesTask(std::string name, std::int32_t id);
