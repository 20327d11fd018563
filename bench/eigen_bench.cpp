// The 20 lowest natural frequencies of generated models through the public
// interface, sparse storage (the search road: no upper frequency limit):
//   eigen_bench shell [n]   a clamped cylinder of n x 2n quadrilateral shells
//                           (default n = 90, about 100k equations)
//   eigen_bench hexa [n]    a clamped block of 4n x n x n hexahedra
//                           (default n = 29, about 313k equations)
//   eigen_bench plate [n]   the structure of bench_flutter_check: a flat plate
//                           wing of n x 12.5n quadrilateral shells (chord 500
//                           mm, span 4000 mm, 12 mm aluminium) clamped along a
//                           chord line 2 % of the span off its centre
//                           (default n = 40, 123 000 equations)
//   eigen_bench <model> <n> free   the same model held by nothing: six
//                           rigid-body modes and 14 elastic ones, to set
//                           against the clamped run's time
// One model per process, so that the peak resident memory is the model's own.
// Prints the number of equations, the time of each phase from the solver's
// own lines, the trial shifts of the range search (each one numerical
// factorisation of K - s M on the private count instance), the frequencies
// found and the peak memory.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zelto/ZeltoCore.h"

#include "bench_util.h"
#include "solver_models.h"

namespace {

using bench::Clock;
using bench::LoadAverage;

struct Recorder : ZELTO::IZeltoCallback {
    Clock::time_point start = Clock::now();
    Clock::time_point phaseStart = start;
    std::string phase;
    int counts = 0;
    void message(const char* text, bool newLine) override {
        if (!newLine) return;
        const std::string line(text);
        const bool title = line.size() > 3 && line.compare(line.size() - 3, 3, "...") == 0 && line[0] != ' ';
        if (line.find(" modes below ") != std::string::npos) ++counts;
        if (title) {
            closePhase();
            phase = line;
            phaseStart = Clock::now();
        }
        if (line.rfind("Modes within", 0) == 0 || line.rfind("Modes found fill", 0) == 0 ||
            line.rfind("    Number of DOFs", 0) == 0)
            std::printf("  %s\n", line.c_str());
    }
    void warning(const char* text) override { std::printf("  WARNING: %s\n", text); }
    void error(const char* text) override { std::printf("  ERROR: %s\n", text); }
    void closePhase() {
        if (phase.empty()) return;
        const double s = std::chrono::duration<double>(Clock::now() - phaseStart).count();
        std::printf("  %-55s %9.3f s\n", phase.c_str(), s);
        phase.clear();
    }
};

// The plate wing of the flutter check: nChord x nSpan quadrilaterals (nSpan =
// 12.5 nChord, a multiple of 50 so that a row of nodes lies on the clamped
// chord line at y = 80 mm), spanwise from -2000 to 2000 mm.
int buildPlate(ZELTO::IZelto& z, int nChord, bool clamped) {
    const int nSpan = (nChord * 25 / 2 + 49) / 50 * 50;
    z.addMaterial(71700.0f, 0.33f, 2.81e-9f);
    z.addShellProperty(0, 12.0f);
    for (int j = 0; j <= nSpan; ++j)
        for (int i = 0; i <= nChord; ++i) {
            const float xyz[3] = {static_cast<float>(500.0 * i / nChord), static_cast<float>(-2000.0 + 4000.0 * j / nSpan),
                                  0.0f};
            z.addNode(xyz);
        }
    auto node = [&](int i, int j) { return i + (nChord + 1) * j; };
    for (int j = 0; j < nSpan; ++j)
        for (int i = 0; i < nChord; ++i) {
            const int q[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
            z.addQuadElement(0, q);
        }
    const int clampedRow = nSpan * 52 / 100;  // y = 80 mm
    if (clamped)
        for (int i = 0; i <= nChord; ++i)
            for (int dof = 0; dof < 6; ++dof) z.addConstraint(node(i, clampedRow), dof);
    return nSpan;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind != "shell" && kind != "hexa" && kind != "plate") {
        std::fprintf(stderr, "usage: eigen_bench shell|hexa|plate [n] [free]\n");
        return 2;
    }
    const bool clamped = !(argc > 3 && std::strcmp(argv[3], "free") == 0);
    const char* held = clamped ? "clamped" : "free";
    const int n = argc > 2 ? std::atoi(argv[2]) : (kind == "shell" ? 90 : kind == "hexa" ? 29 : 40);
    if (n < 1) {
        std::fprintf(stderr, "usage: eigen_bench shell|hexa|plate [n] [free]\n");
        return 2;
    }
    ZELTO::IZelto* z = ZELTO::Create();
    Recorder recorder;
    z->setCallback(&recorder, false);
    if (kind == "shell") {
        bench::AddCylinder(*z, n, clamped);
        std::printf("%s shell model, n = %d: 20 lowest modes, sparse storage\n", held, n);
    } else if (kind == "hexa") {
        bench::AddHexaBlock(*z, n, clamped);
        std::printf("%s hexahedral model, n = %d: 20 lowest modes, sparse storage\n", held, n);
    } else {
        const int nSpan = buildPlate(*z, n, clamped);
        std::printf("%s plate wing, %d x %d shells: 20 lowest modes, sparse storage\n", held, n, nSpan);
    }
    std::printf("  load average before: %s\n", LoadAverage().c_str());
    z->setNfaNumModes(20);
    z->setNfaUpperFreq(0.0);
    const Clock::time_point start = Clock::now();
    const ZELTO::ZELTO_ERROR code = z->runNaturalFrequenciesAnalysis();
    recorder.closePhase();
    const double total = bench::SecondsSince(start);
    int modes = 0;
    z->getNumModes(&modes, ZELTO::NATURAL_FREQUENCIES);
    std::printf("  result code %d, %d modes:", code, modes);
    for (int m = 0; m < modes; ++m) {
        float f = 0.0f;
        z->getFrequency(m, &f, ZELTO::NATURAL_FREQUENCIES);
        std::printf(" %.4g", static_cast<double>(f));
    }
    std::printf(" Hz\n");
    std::printf("  range search: %d numerical factorisations of K - s M (one symbolic analysis)\n", recorder.counts);
    std::printf("  load average after: %s\n", LoadAverage().c_str());
    std::printf("  total %.3f s, peak resident memory %.1f MB\n", total, bench::PeakResidentMiB());
    ZELTO::Delete(z);
    return code == ZELTO::ERR_NONE ? 0 : 1;
}
