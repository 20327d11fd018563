// Call time of ZELTO::calculateBeamSectionProperties for typical sections and
// for thin walls, whose torsion mesh is the largest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "zelto/ZeltoCore.h"

namespace {

// Appends the first point again so the loop ends where it began: 4 corners, 8 floats, become 10.
// The list must hold at least one point, as xy[0] and xy[1] are read unchecked.
std::vector<float> closed(std::vector<float> xy) {
    xy.push_back(xy[0]);
    xy.push_back(xy[1]);
    return xy;
}

std::vector<float> box(float x0, float y0, float x1, float y1) { return closed({x0, y0, x1, y0, x1, y1, x0, y1}); }

// Puts the loops end to end with no separator; a tube is 10 + 10 = 20 floats, outer loop first,
// both running counterclockwise.
std::vector<float> join(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The case numbers are also the indices into kNames and the range registered at the end, so a new
// section has to be added in all three.
std::vector<float> section(int kind) {
    switch (kind) {
    case 0: return box(-5, -5, 5, 5);
    case 1: return closed({0, 0, 5, 0, 5, 1, 1, 1, 1, 9, 5, 9, 5, 10, 0, 10});  // channel
    case 2: {
        std::vector<float> p;
        // Stops at i = 63, since closed() supplies the point at the full turn: 65 points, 130
        // floats.
        for (int i = 0; i < 64; ++i) {
            p.push_back(static_cast<float>(5.0 * std::cos(2.0 * std::numbers::pi * i / 64)));
            p.push_back(static_cast<float>(5.0 * std::sin(2.0 * std::numbers::pi * i / 64)));
        }
        return closed(p);
    }
    case 3: return join(box(0, 0, 10, 10), box(1, 1, 9, 9));                     // tube, wall 1
    case 4: return join(box(0, 0, 10, 10), box(0.1f, 0.1f, 9.9f, 9.9f));         // tube, wall 0.1
    case 5: return box(0, 0, 40, 0.02f);                                          // thin strip
    default: return {};
    }
}

const char* const kNames[] = {"square 10", "channel", "64-gon", "tube wall 1", "tube wall 0.1", "strip 40 x 0.02"};

void BM_Section(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    // Built before the loop, so its cost stays out of the timing.
    const std::vector<float> coords = section(kind);
    ZELTO::BeamSectionProperties p{};
    for (auto _ : state) {
        // The size passed counts floats, not points: 10 for the square.
        const ZELTO::ZELTO_ERROR code =
            ZELTO::calculateBeamSectionProperties(static_cast<int>(coords.size()), coords.data(), p);
        if (code != ZELTO::ERR_NONE) state.SkipWithError("section refused");
        benchmark::DoNotOptimize(p);
    }
    state.SetLabel(kNames[kind]);
    // p outlives the loop, so this reports the last iteration's value.
    state.counters["J"] = p.torsionConstant;
}

}  // namespace

// DenseRange includes both ends, giving six runs.
BENCHMARK(BM_Section)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
