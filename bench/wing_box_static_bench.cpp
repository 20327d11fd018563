// The wing box example's linear static task, its two load cases (the lift on
// the ribs, the box's own weight): per case the largest vertical
// displacement, where it is, and the mean over the tip rib's nodes, in the
// form of validation/wing_box/ccx_static.py's table of CalculiX on the
// task's export. A program that prints; nothing here asserts.
//
//   bench_wing_box_static
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "WingBoxModel.h"
#include "document/Results.h"
#include "task_runs.h"

int main() {
    wing_box::Document d;
    std::string problems;
    const auto log = [&](const std::string& l) { if (l.rfind("ERROR", 0) == 0) problems += l + "\n"; };
    wing_box::Build(d, log);
    if (!wing_box::AddModelAndTasks(d, log) || !problems.empty()) {
        std::fprintf(stderr, "the example did not build:\n%s", problems.c_str());
        return 1;
    }
    std::shared_ptr<TasksItemLsa> statics;
    for (const auto& t : d.project->tasks)
        if (auto s = std::dynamic_pointer_cast<TasksItemLsa>(t)) statics = s;
    if (!statics) return 1;
    const bench::TaskRun run = bench::RunToEnd(*statics, *d.project, std::chrono::milliseconds(5));
    for (const auto& l : run.lines)
        if (l.rfind("ERROR", 0) == 0) std::fprintf(stderr, "%s\n", l.c_str());
    if (!run.started) return 1;
    std::printf("| this build | case | largest w (mm) | at (mm) | tip rib mean w (mm) |\n|---|---|---|---|---|\n");
    for (const auto& def : statics->Results().deformations) {
        if (!def || def->name != "Displacement" || !def->geometry) continue;
        const std::vector<float>& X = def->geometry->vertexCoordinates;
        const std::size_t N = def->vertexIndices.size();
        double tipY = -1e300;  // the tip rib: the nodes farthest out along the span
        for (std::size_t i = 0; i < N; ++i) tipY = std::max(tipY, static_cast<double>(X[3 * def->vertexIndices[i] + 1]));
        for (std::size_t c = 0; (c + 1) * N * 3 <= def->displacements.size(); ++c) {
            double largest = 0.0, tip = 0.0;
            int tipNodes = 0;
            std::size_t at = 0;
            for (std::size_t i = 0; i < N; ++i) {
                const double w = def->displacements[(c * N + i) * 3 + 2];
                if (std::fabs(w) > std::fabs(largest)) largest = w, at = i;
                if (std::fabs(X[3 * def->vertexIndices[i] + 1] - tipY) < 1e-3) tip += w, ++tipNodes;
            }
            const float* x = &X[3 * def->vertexIndices[at]];
            std::printf("| shells of ZeltoCore | %zu | %.4f | (%.1f, %.1f, %.1f) | %.4f |\n", c + 1, largest, x[0], x[1],
                        x[2], tipNodes ? tip / tipNodes : 0.0);
        }
    }
    return 0;
}
