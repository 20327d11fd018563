// What the benches that run the application's tasks share: opening a project
// file into a document of its own, and one run of a task from its start to
// its joined worker, polled as the tasks tree polls it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "TaskPolling.h"
#include "WingBox.h"
#include "bench_util.h"
#include "projectfile/ProjectFile.h"
#include "tasks/TasksItem.h"

namespace bench {

// Opens the project file into d (its mesh, trees and tasks); false, with the
// reason on stderr, when it cannot be read.
inline bool OpenProject(const std::string& path, wing_box::Document& d) {
    d.project->Mesh().Clear();
    if (LoadProject(path, d.layoutText, d.pages, *d.project, d.Trees(), {})) return true;
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
}

struct TaskRun {
    bool started = false;
    double seconds = 0.0;            // from RunAsync to the joined worker
    std::vector<std::string> lines;  // every line the run queued
    bool Failed() const {
        if (!started) return true;
        for (const std::string& l : lines)
            if (l.rfind("ERROR", 0) == 0) return true;
        return false;
    }
};

// Runs the task and waits for its end, polling every `poll` (a run that has
// not ended after a day is stopped and fails); a run that did not start
// gives the lines it queued.
inline TaskRun RunToEnd(TasksItem& task, ProjectData& project,
                        std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    TaskRun run;
    const auto start = Clock::now();
    run.started = task.RunAsync(project);
    if (!run.started) {
        TasksItem::PollResult result = task.Poll();
        run.lines = std::move(result.lines);
    } else if (!fixtures::PollUntilJoined(task, run.lines, std::chrono::hours(24), poll)) {
        run.lines.push_back("ERROR: the run did not end in a day");
    }
    run.seconds = SecondsSince(start);
    return run;
}

}  // namespace bench
