/*
 * Turns raw task progress into display values, a label and ring pixels, and stops tasks without
 * blocking the caller. TaskStopper gives each stop its own helper thread and keeps it in pending_
 * until Poll sees its done flag, joins it and runs the follow-ups. Poll must therefore be called
 * repeatedly. pending_ has no lock, so Stop, IsStopping and Poll belong on one thread, which is
 * also where the follow-ups run.
 */
#include "trees/TaskProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "tasks/TasksItem.h"

ProgressDisplay ProgressOf(double progress, double elapsedSeconds, bool paused) {
    // clamp lets NaN through, and converting NaN to int is undefined, so it becomes 0 first.
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    ProgressDisplay shown;
    shown.step = static_cast<int>(p * kProgressRingSteps + 0.5);
    // The ring step is rounded but the percentage is cut off: 0.999 shows 99%, and 100% appears
    // only at full progress.
    shown.percent = static_cast<int>(p * 100.0);
    shown.seconds = std::isfinite(elapsedSeconds) && elapsedSeconds > 0 ? static_cast<long long>(elapsedSeconds) : 0;
    shown.paused = paused;
    return shown;
}

std::string ProgressLabel(const std::string& name, const ProgressDisplay& shown) {
    char text[96];
    // Minutes are not split into hours: 125 seconds give 2:05 and 3600 give 60:00.
    std::snprintf(text, sizeof text, "  %d%%  %lld:%02lld%s", shown.percent, shown.seconds / 60, shown.seconds % 60,
                  shown.paused ? " (paused)" : "");
    return name + text;
}

std::vector<std::uint8_t> ProgressRingPixels(int n, double fraction) {
    if (n <= 0) return {};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(n) * n * 4, 0);
    const double centre = n / 2.0;
    const double inner = 0.26 * n;
    const double outer = 0.46 * n;
    const double filledAngle = 2.0 * std::numbers::pi * fraction;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int counted = 0;
            int filled = 0;
            // Each pixel is tested at 4 x 4 points, which smooths the ring's edges and the end of
            // the filled arc.
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) {
                    const double dx = x + (j + 0.5) / 4.0 - centre;
                    const double dy = y + (k + 0.5) / 4.0 - centre;
                    const double r = std::hypot(dx, dy);
                    if (r < inner || r > outer) continue;
                    ++counted;
                    // From straight up (towards row 0), clockwise.
                    double angle = std::atan2(dx, -dy);
                    // atan2 is negative on the left half. At nine o'clock it gives -pi/2, which
                    // becomes 3/2 pi, so angles run from 0 to a full turn.
                    if (angle < 0) angle += 2.0 * std::numbers::pi;
                    if (fraction > 0 && angle <= filledAngle) ++filled;
                }
            if (counted == 0) continue;
            // The filled share blends the colour from (128, 128, 128) to (56, 160, 255).
            const double h = static_cast<double>(filled) / counted;
            std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * n + x) * 4];
            px[0] = static_cast<std::uint8_t>(static_cast<int>(128 - 72 * h));
            px[1] = static_cast<std::uint8_t>(static_cast<int>(32 * h + 128));
            px[2] = static_cast<std::uint8_t>(static_cast<int>(127 * h + 128));
            // Unfilled points weigh 0.45 and points outside the ring 0. A pixel fully inside gets
            // 115 when unfilled and 255 when filled.
            px[3] = static_cast<std::uint8_t>(
                static_cast<int>(((counted - filled) * 0.45 + filled) / 16.0 * 255.0 + 0.5));
        }
    return rgba;
}

// Destroying a thread that is still joinable ends the program, so this waits for every stop.
// Follow-ups still pending are dropped.
TaskStopper::~TaskStopper() {
    for (Pending& p : pending_)
        if (p.helper.joinable()) p.helper.join();
}

void TaskStopper::Stop(const std::shared_ptr<TasksItem>& task, std::function<void()> thenOnGuiThread) {
    if (!task) return;
    for (Pending& p : pending_)
        if (p.task == task) {
            // A second request for the same task only adds its follow-up; StopAndJoin is not
            // started twice.
            if (thenOnGuiThread) p.then.push_back(std::move(thenOnGuiThread));
            return;
        }
    Pending p;
    p.task = task;
    if (thenOnGuiThread) p.then.push_back(std::move(thenOnGuiThread));
    p.done = std::make_shared<std::atomic<bool>>(false);
    // The thread holds its own references to the task and the flag, never to the Pending entry,
    // which moves when the vector grows or shrinks.
    p.helper = std::thread([task, done = p.done] {
        task->StopAndJoin();
        done->store(true, std::memory_order_release);
    });
    pending_.push_back(std::move(p));
}

bool TaskStopper::IsStopping(const TasksItem* task) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.task.get() == task; });
}

int TaskStopper::Poll() {
    std::vector<Pending> finished;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->done->load(std::memory_order_acquire)) {
            // Setting the flag is the helper's last step, so this join hardly waits.
            it->helper.join();
            finished.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // Follow-ups run after the list is settled: one may stop another task.
    for (Pending& p : finished)
        for (auto& then : p.then) then();
    return static_cast<int>(finished.size());
}
