// The wing box example's flutter task against its discretisation: the
// harmonic wake rows, the panel lattice (the upper skin's mesh, refined with
// the structure) and the structural damping, each case the task as the
// example sets it otherwise. Prints one row per case: the first flutter
// (speed, frequency, mode), the first divergence point of the task's table,
// the first root of the steady determinant, and the run's time. A program
// that measures; nothing here asserts.
//
//   bench_wing_box_flutter            every case but the finest (about 10 min; the refined lattice needs 1 GB)
//   bench_wing_box_flutter --quick    the example's lattice only (about 5 min)
//   bench_wing_box_flutter --fine     the example's settings on 30 x 360 panels (about 4 min, 2 GB)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "WingBoxModel.h"
#include "document/Results.h"

namespace {

struct Case {
    int chordDivisions, bayDivisions;  // the lattice: chord x (10 bays x bay divisions) panels over both halves
    int rows;                          // over the task's wake length
    double damping;                    // structural damping coefficient
};

std::vector<std::string> Run(TasksItem& task, ProjectData& project) {
    std::vector<std::string> lines;
    if (!task.RunAsync(project)) return {"ERROR: the run did not start"};
    for (;;) {
        TasksItem::PollResult poll = task.Poll();
        lines.insert(lines.end(), poll.lines.begin(), poll.lines.end());
        if (poll.finished) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Row(const Case& c) {
    wing_box::Document d;
    std::string problems;
    wing_box::Build(d, [&](const std::string& l) { if (l.rfind("ERROR", 0) == 0) problems += l + "\n"; },
                    [&](ParameterMap& p) {
                        p.at(wing_box::kChordDivisions).intValue = c.chordDivisions;
                        p.at(wing_box::kBayDivisions).intValue = c.bayDivisions;
                    });
    if (!wing_box::AddModelAndTasks(d, [&](const std::string& l) { if (l.rfind("ERROR", 0) == 0) problems += l + "\n"; })) {
        std::printf("model failed: %s\n", problems.c_str());
        return;
    }
    std::shared_ptr<TasksItemAfl> flutter;
    for (const auto& t : d.project->tasks)
        if (auto f = std::dynamic_pointer_cast<TasksItemAfl>(t)) flutter = f;
    if (!flutter) return;
    flutter->wakeRows = c.rows;
    flutter->structuralDamping = c.damping;
    flutter->requestDisplacements.store(false);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = Run(*flutter, *d.project);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double vf = 0.0, hz = 0.0, vd = 0.0;
    int mode = 0;
    for (const auto& t : flutter->Results().tables) {
        if (!t || t->title != "Flutter Points") continue;
        for (std::size_t r = 0; r < t->rowLabels.size(); ++r) {
            if (t->rowLabels[r].rfind("Flutter", 0) == 0 && vf == 0.0) {
                vf = TableCell(*t, r, 0), hz = TableCell(*t, r, 1), mode = static_cast<int>(TableCell(*t, r, 2));
            }
            if (t->rowLabels[r].rfind("Divergence", 0) == 0 && vd == 0.0) vd = TableCell(*t, r, 0);
        }
    }
    // The first root of the steady determinant, as the run logs it.
    double vs = 0.0;
    const std::string steady = "Divergence from the steady forces, det(K - q Q(k = 0)) = 0: airspeed ";
    for (const auto& l : lines) {
        if (l.rfind("ERROR", 0) == 0) std::printf("%s\n", l.c_str());
        if (vs == 0.0 && l.rfind(steady, 0) == 0) vs = std::atof(l.c_str() + steady.size());
    }
    const double row = static_cast<double>(flutter->wakeLength) / c.rows;
    std::printf("| %d x %d | %.4g | %.3g | %.1f | %.1f | %d | %.1f | %.1f | %.0f |\n", c.chordDivisions, 10 * c.bayDivisions,
                row, c.damping, vf / 1000.0, hz, mode, vd / 1000.0, vs / 1000.0, seconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const bool fine = argc > 1 && std::strcmp(argv[1], "--fine") == 0;
    std::printf("| lattice (chord x span panels) | wake row (mm) | damping g | flutter (m/s) | Hz | mode | first divergence point (m/s) | "
                "steady det(K - q Q(0)) = 0 (m/s) | run (s) |\n|---|---|---|---|---|---|---|---|---|\n");
    // The example (10 x 120 panels, rows of 20 mm, g = 0.01) first, then each
    // of its settings changed alone: the task's default rows, rows halved
    // and quartered, no damping and twice the damping; then the lattice
    // refined twice each way (the structure's mesh with it), with the
    // example's rows and halved.
    std::vector<Case> cases = {{10, 12, 1000, 0.01}, {10, 12, 100, 0.01}, {10, 12, 2000, 0.01}, {10, 12, 4000, 0.01},
                               {10, 12, 1000, 0.0},  {10, 12, 2000, 0.0}, {10, 12, 4000, 0.0},  {10, 12, 1000, 0.02}};
    if (fine) cases = {{30, 36, 1000, 0.01}};
    else if (!quick) cases.insert(cases.end(), {{20, 24, 1000, 0.01}, {20, 24, 2000, 0.01}, {20, 24, 1000, 0.0}});
    for (const Case& c : cases) Row(c);
    return 0;
}
