// Running a task in a test as the tasks tree does: polling it until its
// worker was joined, and looking through the lines and tables it left.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "TaskPolling.h"
#include "tasks/TasksItem.h"

namespace fixtures {

// Polls the task as the tasks tree's timer does until its worker was joined;
// returns every line the run queued. A run still going after `limit` fails
// the test and is stopped.
inline std::vector<std::string> WaitForRun(TasksItem& task,
                                           std::chrono::seconds limit = std::chrono::seconds(600)) {
    std::vector<std::string> lines;
    if (!PollUntilJoined(task, lines, limit)) ADD_FAILURE() << "the run did not end";
    return lines;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& l : lines)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

inline const TableResult* FindTable(const TasksItem& task, const std::string& title) {
    for (const auto& t : task.Results().tables)
        if (t && t->title == title) return t.get();
    return nullptr;
}

}  // namespace fixtures
