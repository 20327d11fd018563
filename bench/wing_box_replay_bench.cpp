// Replaying the wing box example (Tarvolen/core/tests/WingBox.h) at a fine
// mesh setting, as the application does:
//  - the first build, every operation run once as it is added;
//  - a full replay from an empty mesh (what loading the project costs);
//  - the replay after a change of the span (every operation from the first
//    extrusion on runs again, from the snapshot the replay kept before it);
//  - the replay after a change of the hole radius (from the circle on);
//  - the replay after a change of the rib count.
// Each figure is the median of the repeats; then one run of each operation in
// order; the peak resident size is the process's at the end.
//
// Usage: bench_wing_box_replay [n_chord] [n_height] [n_bay] [rib_count] [repeats]
//        (defaults 80 24 40 21 3: about 210,000 surface elements)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WingBox.h"
#include "bench_util.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Seconds;

const LogLine kLog = bench::LogProblems;

}  // namespace

int main(int argc, char** argv) {
    auto arg = [&](int i, int fallback) { return argc > i ? std::max(1, std::atoi(argv[i])) : fallback; };
    const int nChord = arg(1, 80), nHeight = arg(2, 24), nBay = arg(3, 40), ribCount = std::max(2, arg(4, 21));
    const int repeats = arg(5, 3);
    auto fine = [&](ParameterMap& p) {
        p.at(wing_box::kChordDivisions).intValue = nChord;
        p.at(wing_box::kHeightDivisions).intValue = nHeight;
        p.at(wing_box::kBayDivisions).intValue = nBay;
        p.at(wing_box::kRibCount).intValue = ribCount;
    };

    std::vector<double> build, full, span, hole, ribs;
    std::size_t vertices = 0, surfaces = 0;
    for (int r = 0; r < repeats; ++r) {
        wing_box::Document d;
        auto t0 = Clock::now();
        wing_box::Build(d, kLog, fine);
        build.push_back(Seconds(t0, Clock::now()));
        ProjectData& p = *d.project;

        // Full replay from an empty mesh: no operation holds a snapshot.
        for (auto& op : d.operations.operations) op->beforeSnapshot.reset(), op->afterSnapshot.reset();
        d.operations.current = -1;
        t0 = Clock::now();
        ReplayMeshOperations(d.operations, d.items, p, kLog);
        full.push_back(Seconds(t0, Clock::now()));
        vertices = std::as_const(p).Mesh().vertexIds.size();
        surfaces = std::as_const(p).Mesh().surfaceIds.size();

        auto change = [&](int id, auto set, std::vector<double>& into) {
            set(p.parameters.at(id));
            const auto start = Clock::now();
            wing_box::ParameterChanged(d.operations, d.items, p, id, kLog);
            into.push_back(Seconds(start, Clock::now()));
        };
        change(wing_box::kSpan, [](Parameter& s) { s.floatValue += 100.0; }, span);
        change(wing_box::kHoleRadius, [](Parameter& s) { s.formula = wing_box::Ref(wing_box::kHeight) + " * 0.3"; },
               hole);
        change(wing_box::kRibCount, [](Parameter& s) { s.intValue += 1; }, ribs);
    }

    std::printf("Wing box replay: n_chord %d, n_height %d, n_bay %d, %d ribs (%zu vertices, %zu surface elements)\n",
                nChord, nHeight, nBay, ribCount, vertices, surfaces);
    std::printf("%-44s %10s\n", ("step (median of " + std::to_string(repeats) + ")").c_str(), "seconds");
    std::printf("%-44s %10.3f\n", "first build, operation by operation", Median(build));
    std::printf("%-44s %10.3f\n", "full replay from an empty mesh", Median(full));
    std::printf("%-44s %10.3f\n", "replay after a span change", Median(span));
    std::printf("%-44s %10.3f\n", "replay after a hole radius change", Median(hole));
    std::printf("%-44s %10.3f\n", "replay after a rib count change (one more)", Median(ribs));
    // Where a replay spends its time: each operation run once more in order
    // on an empty mesh.
    wing_box::Document d;
    wing_box::Build(d, kLog, fine);
    d.project->Mesh().Clear();
    std::printf("%-44s %10s\n", "operation (one run, in order)", "seconds");
    for (auto& op : d.operations.operations) {
        const auto t0 = Clock::now();
        op->ExecuteMeshOperation(*d.project, kLog);
        std::printf("%-44s %10.3f\n", op->name.c_str(), Seconds(t0, Clock::now()));
    }
    std::printf("peak resident size: %.0f MiB\n", bench::PeakResidentKiB() / 1024.0);
    if (bench::problems > 0) std::printf("%d error or warning line(s) were logged\n", bench::problems);
    return bench::problems > 0 ? 1 : 0;
}
