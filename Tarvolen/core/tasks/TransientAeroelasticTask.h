// The transient aeroelastic task (type code 5): the coupled motion of the
// selected structures and the air around the selected boundaries over time.
// The structural solver takes one step of its transient response under the
// air pressure, the panel method one unsteady step around the moved (or,
// with frozen geometry, the transpired) shape, shedding a wake row; within a
// step the two can be iterated until their pressures agree, and the run can
// start from the steady aeroelastic equilibrium instead of an impulsive start.
//
// Results, over the recorded frames ("t = 0.100 s" ...): the "Displacement"
// deformation with its magnitude, the von Mises stress, the requested panel
// fields, the wake, and force and coefficient curves over time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tasks/AeroelasticTask.h"

class TasksItemAtr : public AeroelasticTask {
public:
    TasksItemAtr(std::string taskName, std::int32_t taskId);

    // Settings, edited on the GUI thread; a run reads them when it starts and
    // changes them only through TasksItem::PostToGuiThread.
    double timeDuration = 2.0;                 // s
    double timeIncrement = 0.01;               // s
    double structuralDamping = 0.05;           // G
    double dampingConversionFrequency = 4.0;   // Hz
    bool iterateCoupling = true;
    double couplingTolerance = 0.0001;         // relative pressure residual
    int couplingMaxIterations = 20;
    bool relaxWake = false;
    bool frozenGeometry = true;
    bool startFromEquilibrium = true;
    bool iterateEquilibrium = false;
    int fieldResultStride = 10;  // steps between field frames; a value below 1 runs (and is stored) as 1
    int curveResultStride = 1;   // steps between curve points; likewise

    // "Forces" and "Coefficients" as curves over time.
    std::vector<ResultRequestDef> curveRequests;

    // Limits of one run: the time steps, and the memory of the frames it
    // records (fields, displacements and stresses, without the wake).
    static constexpr int kMaxSteps = 100000;
    static constexpr double kMaxFrameBytes = 2.0 * 1024.0 * 1024.0 * 1024.0;
    // The wake's frames: beyond this, later frames record no wake.
    static constexpr double kMaxWakeBytes = 1024.0 * 1024.0 * 1024.0;
    double maxWakeBytes = kMaxWakeBytes;
    // Library warnings listed during the time steps; the rest are counted.
    static constexpr int kMaxSteppingWarnings = 10;

protected:
    void Run(const TaskModel& model, const std::function<void()>& completion) override;

private:
    // The working data of one run (TransientAeroelasticTask.cpp). It installs
    // the handler that collects the libraries' messages during the stepping
    // and gives both libraries the task's own back when it goes, whichever way
    // the run ends.
    struct RunState;
    // The stages of a run, in order. The first three end the run without
    // results when they return false; the steps end it with what they
    // recorded.
    bool SetUpRun(const TaskModel& model, RunState& r);
    bool PrepareRecording(RunState& r);
    void WarnAboutWakeCut(const RunState& r);
    bool StartFromEquilibrium(const TaskModel& model, RunState& r);
    void RunSteps(const TaskModel& model, RunState& r);
    void PublishRecorded(RunState& r);
};

// What the task's panel enables: the relax box only for geometry that moves,
// "Iterate the equilibrium" only with the equilibrium start, and the
// coupling fields for either iteration that uses them.
struct TransientPanelStates {
    bool relaxEnabled = false;
    bool iterateEquilibriumEnabled = false;
    bool couplingFieldsEnabled = false;
};
TransientPanelStates TransientCheckBoxStates(const TasksItemAtr& task);

// The frozen-geometry box: frozen panels carry their wake with the free
// stream, so freezing clears the wake relaxation.
void SetFrozenGeometry(TasksItemAtr& task, bool frozen);

// The number of time steps of a duration and an increment (the last step may
// run past the duration), or -1 when either is not a positive number or the
// count would be above TasksItemAtr::kMaxSteps.
long long TransientStepCount(double duration, double increment);

// The frames a run records: frame 0, one every stride steps, and the last
// step when the steps are no multiple of the stride.
int TransientFrameCount(int steps, int stride);

// A frame's case name: "t = 0.100 s".
std::string TransientFrameName(double time);

// The stride a run uses for a stored stride: values below 1 are 1.
inline int EffectiveStride(int stride) { return stride < 1 ? 1 : stride; }

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeTransientAeroelasticTask(std::string name, std::int32_t id);
