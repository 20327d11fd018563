// Running a task in a test as the tasks tree does: polling it until its
// worker was joined, and looking through the lines and tables it left; the
// tasks taken through a project file and back.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TaskPolling.h"
#include "items/ItemLists.h"
#include "projectfile/ProjectFile.h"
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

// The project (its model and tasks, no mesh history) written with its results
// to a file of the temporary folder, named by `name` and the process, and
// read back into loaded, the file removed again; false when either failed.
inline bool SaveAndLoadProject(const ProjectData& saved, const std::string& name, ProjectData& loaded,
                               LoadReport& report) {
    const auto path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    MeshOperationList operations;
    std::set<std::string> groups;
    ModelItemList items;
    std::string layout;
    ReportPageList pages;
    const bool ok = SaveProject(path.string(), ReportPageList{}, "", saved, {{&operations, &groups}, &items}, true) &&
                    LoadProject(path.string(), layout, pages, loaded, {{&operations, &groups}, &items}, {}, &report);
    std::filesystem::remove(path);
    return ok;
}

}  // namespace fixtures
