// The angle-of-attack sweep (type code 7): the steady panel-method flow at
// one airspeed for a list of angles of attack, solved in one run with one flow
// case per angle. Results: panel fields over the angles, per-component force
// and coefficient tables, curves over the angle, the fitted derivatives (lift
// curve slope), drag polar fits and the Trefftz-plane results.
#pragma once

#include <atomic>
#include <vector>

#include "tasks/AerodynamicTask.h"

class TasksItemAsw : public AerodynamicTask {
public:
    TasksItemAsw(std::string taskName, std::int32_t taskId);

    float sweepStartAngle = -4.0f;  // degrees
    float sweepEndAngle = 8.0f;
    float sweepIncrement = 1.0f;
    std::atomic<bool> requestDerivatives{true};
    std::atomic<bool> requestLateralQuantities{false};

    static constexpr int kMaxAngles = 100;

protected:
    void Run(const TaskModel& model, const std::function<void()>& completion) override;
};

// The angles of a sweep, start + i * increment up to the end (an end short of
// a whole number of increments by less than 1e-4 of one is reached); empty
// when the increment is not positive, the end is below the start or there
// would be more than TasksItemAsw::kMaxAngles angles.
std::vector<float> SweepAngles(float start, float end, float increment);

// Least-squares fits of y over x: a line, and a parabola with three points or more.
struct CurveFit {
    double intercept = 0.0, slope = 0.0, linearR2 = 1.0;
    bool quadraticValid = false;
    double c0 = 0.0, c1 = 0.0, c2 = 0.0, quadraticR2 = 1.0;
};
CurveFit FitCurve(const std::vector<double>& x, const std::vector<double>& y);

// The factory of the task type table.
std::shared_ptr<TasksItem> MakeAoaSweepTask(std::string name, std::int32_t id);
