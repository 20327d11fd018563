// What the benches that run the application's tasks share: opening a project
// file into a document of its own, and one run of a task from its start to
// its joined worker, polled as the tasks tree polls it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

// Runs the task and waits for its end, polling every `poll`.
inline TaskRun RunToEnd(TasksItem& task, ProjectData& project,
                        std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    TaskRun run;
    const auto start = std::chrono::steady_clock::now();
    run.started = task.RunAsync(project);
    for (bool finished = false; !finished;) {
        TasksItem::PollResult result = task.Poll();
        run.lines.insert(run.lines.end(), result.lines.begin(), result.lines.end());
        finished = result.finished || !run.started;
        if (!finished) std::this_thread::sleep_for(poll);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

}  // namespace bench
