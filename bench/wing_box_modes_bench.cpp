// The natural frequencies task of the bundled wing box
// (examples/wing_box/wing_box.tarvolen) as it stands, clamped at its centre
// rib, and with the root clamp deleted as the model tree deletes it: a free
// structure, solved with six modes more (its rigid-body modes) so that both
// runs find the same number of elastic modes. Printed: the wall time of each
// run from its start to its results (the task's own worker, polled as the
// tasks tree polls it), the frequencies, and the load average before and
// after (the machine may be shared).
//
// Usage: bench_wing_box_modes [MODES]   (default 6: the example's own count)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "task_runs.h"
#include "items/ModelItemEditing.h"
#include "projectfile/ProjectFile.h"
#include "tasks/NaturalFrequenciesTask.h"
#include "tasks/TaskCommands.h"

namespace {

// Runs the natural frequencies task of the project with `modes` modes;
// prints its time and frequencies. False when the run failed.
bool Run(const char* label, ProjectData& project, int modes) {
    std::shared_ptr<TasksItemNfa> task;
    for (const auto& t : project.tasks)
        if (auto nfa = std::dynamic_pointer_cast<TasksItemNfa>(t)) task = nfa;
    if (!task) {
        std::printf("%s: no natural frequencies task\n", label);
        return false;
    }
    task->numModes = modes;
    const bench::TaskRun run = bench::RunToEnd(*task, project);
    if (!run.started) {
        std::printf("%s: the run did not start\n", label);
        return false;
    }
    const std::vector<std::string>& lines = run.lines;
    const double seconds = run.seconds;
    bool failed = false;
    for (const std::string& l : lines)
        if (l.rfind("ERROR", 0) == 0 || l.rfind("WARNING", 0) == 0) {
            std::printf("  %s\n", l.c_str());
            failed = failed || l.rfind("ERROR", 0) == 0;
        }
    std::printf("%-8s %3d modes  %8.2f s  Hz:", label, modes, seconds);
    for (const auto& table : task->Results().tables)
        if (table && table->title == "Modal Spectrum Table")
            for (std::size_t r = 0; r < table->rowLabels.size(); ++r) std::printf(" %.5g", TableCell(*table, r, 0));
    std::printf("\n");
    return !failed;
}

}  // namespace

int main(int argc, char** argv) {
    const int modes = argc > 1 ? std::atoi(argv[1]) : 6;
    if (modes < 1) {
        std::fprintf(stderr, "usage: bench_wing_box_modes [MODES]\n");
        return 2;
    }
    const std::string path = std::string(TARVOLEN_EXAMPLES_DIR) + "/wing_box/wing_box.tarvolen";
    std::printf("load average before: %s\n", bench::LoadAverage().c_str());
    bool ok = true;
    for (const bool free : {false, true}) {
        wing_box::Document d;
        if (!bench::OpenProject(path, d)) return 1;
        if (free) {
            ProjectData& project = *d.project;
            project.AddModelListener([&](const ModelEvent& event) { ApplyModelEventToTasks(project, event); });
            const ModelItem* clamp = nullptr;
            for (const auto& item : d.items)
                if (item->name == "root_clamp") clamp = item.get();
            if (!clamp || !RemoveModelItem(d.items, clamp, project)) {
                std::fprintf(stderr, "the example has no item root_clamp\n");
                return 1;
            }
        }
        ok = Run(free ? "free" : "clamped", *d.project, free ? modes + 6 : modes) && ok;
    }
    std::printf("load average after: %s\n", bench::LoadAverage().c_str());
    return ok ? 0 : 1;
}
