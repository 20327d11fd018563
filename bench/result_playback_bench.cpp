// Playback of a many-case field on a large shell model, without a window:
// the time to scan every value of every case for the full and for the outlier
// colour range (done once, when the field is shown), against the work of one
// playback step (next case, per-case streams re-derived, colour range read),
// which must not grow with the number of cases.
//
// The model is an n x n plate of quadrilaterals carried by the field itself
// (result-geometry mode); each case holds 4 values per element.
//
// Usage: bench_result_playback [n] [cases]   (defaults 300, 100; n = 1000 and
//        100 cases are a million elements and 1.6 GB of values)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "views/ResultDisplay.h"
#include "views/View3DScene.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
void Row(const char* what, double value, const char* unit) { std::printf("| %-44s | %12.3f | %-5s |\n", what, value, unit); }

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    const int cases = argc > 2 ? std::atoi(argv[2]) : 100;
    if (n < 1 || cases < 2) return 1;

    auto field = std::make_shared<FieldResult>();
    field->name = "Von Mises Stress";
    field->cases.kind = ResultCaseList::TimeSteps;
    field->geometry = std::make_shared<ResultGeometry>();
    auto& xyz = field->geometry->vertexCoordinates;
    xyz.reserve(static_cast<std::size_t>(n + 1) * (n + 1) * 3);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) xyz.insert(xyz.end(), {float(i), float(j), 0.0f});
    const std::size_t elements = static_cast<std::size_t>(n) * n;
    field->elementNodes.reserve(elements * 4);
    field->elementNodeCounts.assign(elements, 4);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            field->elementNodes.insert(field->elementNodes.end(), {a, a + 1, a + n + 2, a + n + 1});
        }
    field->values.resize(elements * 4 * static_cast<std::size_t>(cases));
    for (std::size_t v = 0; v < field->values.size(); ++v)
        field->values[v] = static_cast<float>((v * 2654435761u) % 100000) * 0.01f;
    for (int k = 0; k < cases; ++k) field->cases.labels.push_back(std::to_string(k));

    auto mesh = std::make_unique<MeshData>();
    View3DScene scene;
    scene.meshData = UnownedMesh(mesh.get());
    scene.colourRangeMode = ColourRangeMode::ExcludeOutliers;

    std::printf("| %zu elements, %d cases, %.1f MiB of values |\n", elements, cases,
                field->values.size() * 4.0 / 1048576.0);
    std::printf("| %-44s | %12s | %-5s |\n|---|---|---|\n", "what", "value", "unit");
    Clock::time_point t0 = Clock::now();
    float lo = 0, hi = 0;
    ComputeFieldRange(*field, StressAtNodes::Extrapolated, lo, hi);
    Row("full range: scan of all cases", Ms(t0, Clock::now()), "ms");
    t0 = Clock::now();
    ComputeOutlierRange(*field, StressAtNodes::Extrapolated, 0.5f, lo, hi);
    Row("outlier range: partial selection, all cases", Ms(t0, Clock::now()), "ms");
    t0 = Clock::now();
    SetFieldResult(scene, field);  // outlier range and geometry lists
    Row("showing the field (lists and both ranges)", Ms(t0, Clock::now()), "ms");

    SetPlaying(scene, true);
    t0 = Clock::now();
    for (int step = 0; step < cases; ++step) {
        PlaybackTick(scene);
        if (scene.caseChanged) {
            scene.caseChanged = false;
            scene.RefreshCase();
        }
        PrepareColourRange(scene);
        GetColourRange(scene, lo, hi);
    }
    const double perStep = Ms(t0, Clock::now()) / cases;
    Row("one playback step (case streams, range read)", perStep, "ms");
    std::printf("| colour range while playing: %g .. %g |\n", lo, hi);
    return 0;
}
