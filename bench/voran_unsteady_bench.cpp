// The unsteady analyses of VoranCore: the harmonic analysis of a thin wing of
// about 500, 1 000 and 2 000 panels (two modes, eight reduced frequencies, a
// wake of 100 rows) with its time, the process's peak memory and what the
// dense complex system takes, time steps of the transient analysis with
// frozen and with moving panels (and of a frozen wing of 20 000 panels on the
// compressed matrices, its peak memory beside what the dense road would
// hold), and the p-k flutter solution of 10, 20 and 40 modes over 100
// airspeeds.
// Usage: voran_unsteady_bench [--quick | --flutter | --harmonic CHORDWISE SPANWISE MODES |
//                              --transient CHORDWISE SPANWISE STEPS [frozen|moving] [dense|compressed] [steady]]
// (--transient: one frozen or moving thin wing, the solver the library's
// choice or the one named, from an impulsive or a steady start, with the
// analysis's messages)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../outside/voran_core/tests/meshes.h"
#include "Voran.h"
#include "bench_util.h"

namespace {

using bench::Clock;
using bench::PeakResidentMiB;
using bench::SecondsSince;

struct Deleter {
    void operator()(VORAN::IVoran* v) const { VORAN::Delete(v); }
};
using Solver = std::unique_ptr<VORAN::IVoran, Deleter>;

struct LastError : VORAN::IVoranCallback {
    std::string text;
    bool verbose = false;
    void message(const char* t, bool newLine) override {
        if (verbose && newLine) std::printf("    %s\n", t);
    }
    void warning(const char*) override {}
    void error(const char* t) override { text = t; }
};

// Plunge, pitch about 40 % chord, then spanwise bending and twist shapes.
void harmonic(int nChord, int nSpan, int numModes = 2, bool verbose = false) {
    Solver v(VORAN::Create());
    LastError errors;
    errors.verbose = verbose;
    v->setCallback(&errors, false);
    const testmesh::Mesh m = testmesh::thinWing(testmesh::rectangular(8.0), nChord, nSpan);
    m.load(v.get());
    v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
    v->setWakeLength(20.0f);
    v->setNumWakeRows(100);
    const int n = static_cast<int>(m.xyz.size() / 3);
    std::vector<float> modes(static_cast<size_t>(numModes) * n * 3, 0.0f);
    for (int j = 0; j < numModes; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = m.xyz[3 * i] - 0.4, eta = m.xyz[3 * i + 1] / 4.0;
            const int order = j / 2;
            const double shape = order == 0 ? 1.0 : std::cos(order * 0.5 * testmesh::kPi * eta);
            modes[(static_cast<size_t>(j) * n + i) * 3 + 2] = static_cast<float>(j % 2 == 0 ? shape : -x * shape);
        }
    const float k[8] = {0.0f, 0.05f, 0.1f, 0.2f, 0.4f, 0.7f, 1.0f, 1.5f};
    const int N = m.numPanels(), strips = nSpan, rows = 100;
    // What the dense complex system takes: the complex matrix, the real
    // doublet and source matrices, the wake rows' influence and the modes.
    const double denseMiB =
        (32.0 * N * static_cast<double>(N) + 8.0 * N * strips * rows + 16.0 * N * numModes) / 1048576.0;
    const auto t = Clock::now();
    const int code = v->runHarmonicAnalysis(numModes, n, modes.data(), 8, k, 0.5f, nullptr);
    std::printf("harmonic analysis, %5d panels, %2d modes, 8 reduced frequencies: %.2f s, peak memory %.0f MiB, "
                "dense system %.0f MiB (code %d%s%s)\n",
                N, numModes, SecondsSince(t), PeakResidentMiB(), denseMiB, code, code ? ": " : "", errors.text.c_str());
    v->setCallback(nullptr, false);
}

// A thin wing pitching a little (moved nodes, or the transpiration shape of
// frozen panels) over `steps` steps, a wake of up to 200 rows. method: 0 the
// library's choice (the dense LU up to 4 000 panels, then the compressed
// matrices with GMRES), 1 dense, 2 compressed.
void transient(int geometry, int nChord, int nSpan, int steps, int method = 0, bool verbose = false,
               bool steadyStart = false) {
    Solver v(VORAN::Create());
    static_cast<voran::Voran*>(v.get())->solverControl.method = method;
    LastError errors;
    errors.verbose = verbose;
    v->setCallback(&errors, false);
    const testmesh::Mesh m = testmesh::thinWing(testmesh::rectangular(8.0), nChord, nSpan);
    m.load(v.get());
    v->addCaseInAeroCs(1.0f, 0.08f, 0.0f);
    v->setWakeLength(10.0f);
    v->setTimeStep(0.05f);
    v->setWakeRelaxation(false);
    v->setTransientGeometry(geometry);
    v->setTransientSteadyStart(steadyStart);
    const int N = m.numPanels();
    const bool compressed = method == 2 || (method == 0 && N > 4000);
    // What the dense road holds: the doublet, source and factorised matrices
    // and the sheets' velocity coefficients (doublets and sources).
    const double denseMiB = (24.0 * N * static_cast<double>(N) + 48.0 * N * static_cast<double>(N)) / 1048576.0;
    auto t = Clock::now();
    int code = v->initializeTransientAnalysis();
    const double init = SecondsSince(t);
    const int n = static_cast<int>(m.xyz.size() / 3);
    std::vector<float> shape = m.xyz;
    t = Clock::now();
    for (int s = 1; s <= steps && code == 0; ++s) {
        for (int i = 0; i < n; ++i) shape[3 * i + 2] = static_cast<float>(0.001 * std::sin(0.1 * s) * m.xyz[3 * i]);
        if (geometry == 0)
            v->storeNodes(n, shape.data());
        else
            v->storeTranspirationNodes(n, shape.data());
        code = v->runTransientAnalysisStep();
    }
    std::printf("transient, %s panels%s, %5d panels, %s: initialization %.2f s, %d steps %.3f s each, peak memory %.0f "
                "MiB, dense matrices %.0f MiB (code %d%s%s)\n",
                geometry ? "frozen" : "moving", steadyStart ? ", steady start" : "", N, compressed ? "compressed, GMRES" : "dense LU", init, steps,
                SecondsSince(t) / steps, PeakResidentMiB(), denseMiB, code, code ? ": " : "", errors.text.c_str());
    v->setCallback(nullptr, false);
}

void flutter(int n) {
    // n modes of a uniform system with weak, full aerodynamic coupling.
    std::vector<double> M(n * n, 0.0), K(n * n, 0.0), k = {0.0, 0.1, 0.3, 0.6, 1.0, 2.0};
    for (int i = 0; i < n; ++i) {
        M[i * n + i] = 1.0;
        K[i * n + i] = std::pow(2.0 * 3.14159 * (1.0 + i), 2);
    }
    std::vector<double> re(k.size() * n * n), im(re.size());
    for (size_t f = 0; f < k.size(); ++f)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                re[(f * n + i) * n + j] = 0.01 * std::cos(i + 2.0 * j) - 0.1 * k[f] * k[f] * (i == j);
                im[(f * n + i) * n + j] = -0.05 * k[f] * (i == j) + 0.01 * k[f] * std::sin(i - j);
            }
    std::vector<double> speeds(100);
    for (int s = 0; s < 100; ++s) speeds[s] = 5.0 + s;
    std::vector<double> g(100 * n), fr(100 * n), vr(100 * n * n), vi(100 * n * n);
    const auto t = Clock::now();
    const int code = VORAN::solveFlutterPk(n, M.data(), K.data(), nullptr, 0.01, static_cast<int>(k.size()), k.data(),
                                           re.data(), im.data(), 0.5, 1.2, 100, speeds.data(), g.data(), fr.data(),
                                           vr.data(), vi.data());
    std::printf("p-k flutter solution, %2d modes, 100 airspeeds: %.3f s (code %d)\n", n, SecondsSince(t), code);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (argc > 4 && std::strcmp(argv[1], "--harmonic") == 0) {
        harmonic(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), true);
        return 0;
    }
    if (argc > 4 && std::strcmp(argv[1], "--transient") == 0) {
        int geometry = 1, method = 0;
        bool steady = false;
        for (int a = 5; a < argc; ++a) {
            if (std::strcmp(argv[a], "steady") == 0) steady = true;
            if (std::strcmp(argv[a], "moving") == 0) geometry = 0;
            if (std::strcmp(argv[a], "dense") == 0) method = 1;
            if (std::strcmp(argv[a], "compressed") == 0) method = 2;
        }
        transient(geometry, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), method, true, steady);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--flutter") == 0) {
        for (int n : {10, 20, 40}) flutter(n);
        return 0;
    }
    for (int nSpan : quick ? std::vector<int>{40} : std::vector<int>{40, 80, 160}) harmonic(12, nSpan);
    for (int geometry : {1, 0}) transient(geometry, 8, quick ? 30 : 60, quick ? 20 : 100);
    // A large model: 20 000 panels (500 strips, a wake of 200 rows), 30 steps
    // on the compressed matrices (last of the models: the peak memory is its).
    if (!quick) transient(1, 40, 500, 30);
    for (int n : quick ? std::vector<int>{10} : std::vector<int>{10, 20, 40}) flutter(n);
    return 0;
}
