// Polling a task's run as the tasks tree's timer does, free of the test
// framework: the tests, the validation suite and the benchmarks wait for a
// run with it.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tasks/TasksItem.h"

namespace fixtures {

// Polls the task every `poll` until its worker was joined, appending every
// line the run queued to `lines`. False when the run was still going after
// `limit`: it is then stopped and joined.
inline bool PollUntilJoined(TasksItem& task, std::vector<std::string>& lines, std::chrono::seconds limit,
                            std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        TasksItem::PollResult result = task.Poll();
        lines.insert(lines.end(), result.lines.begin(), result.lines.end());
        if (result.finished) return true;
        std::this_thread::sleep_for(poll);
    }
    task.StopAndJoin();
    return false;
}

}  // namespace fixtures
