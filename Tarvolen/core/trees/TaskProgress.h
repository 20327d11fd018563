// What the tasks tree shows of a run, without windows: the progress ring step,
// the percentage, the label with the elapsed time, the ring's pixels, and the
// stopping of tasks off the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TasksItem;

inline constexpr int kProgressRingSteps = 60;  // steps 0 .. 60

struct ProgressDisplay {
    int step = -1;
    int percent = -1;
    long long seconds = -1;
    bool paused = false;
};

// The ring step, percentage and whole seconds of a run at progress p (clamped
// to [0, 1]; NaN counts as 0) after elapsedSeconds.
ProgressDisplay ProgressOf(double progress, double elapsedSeconds, bool paused);

// "<name>  37%  2:05", with " (paused)" appended while paused; minutes are
// not limited to 59.
std::string ProgressLabel(const std::string& name, const ProgressDisplay& shown);

// The n x n RGBA ring for the fraction f (row by row, 4 bytes a pixel): grey at
// 45 % opacity where unfilled, light blue where filled, clockwise from twelve
// o'clock, with 4 x 4 samples a pixel.
std::vector<std::uint8_t> ProgressRingPixels(int n, double fraction);

// Stops tasks without blocking the GUI thread: a task's StopAndJoin runs on a
// helper thread, and Poll (called by the GUI thread's timer) joins the helpers
// that have finished and runs each one's follow-up there. The follow-up of a
// delete removes the task from the project; that of a restart starts the new
// run. The destructor waits for the helpers that are still running.
class TaskStopper {
public:
    TaskStopper() = default;
    TaskStopper(const TaskStopper&) = delete;
    TaskStopper& operator=(const TaskStopper&) = delete;
    ~TaskStopper();

    // Starts stopping the task; thenOnGuiThread runs from a later Poll once the
    // task's worker has ended. A task already being stopped gets the new
    // follow-up after the earlier one.
    void Stop(const std::shared_ptr<TasksItem>& task, std::function<void()> thenOnGuiThread);
    // Whether the task is being stopped.
    bool IsStopping(const TasksItem* task) const;
    // Joins the finished helpers and runs their follow-ups; returns how many.
    int Poll();
    bool Empty() const { return pending_.empty(); }

private:
    struct Pending {
        std::shared_ptr<TasksItem> task;
        std::vector<std::function<void()>> then;
        std::shared_ptr<std::atomic<bool>> done;
        std::thread helper;
    };
    std::vector<Pending> pending_;
};
