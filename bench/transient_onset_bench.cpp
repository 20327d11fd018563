// The plate wing's flutter onset two ways: the p-k solution of its lowest
// modes with a harmonic wake, and the transient aeroelastic task's growth
// rate after an impulsive start (the matrix pencil poles of the tip's
// history). A program that measures and prints tables; nothing here asserts.
//
//   bench_transient_onset --pk        p-k first flutter against modes and wake rows
//   bench_transient_onset --poles V dt T [from]  the run's poles at airspeed V (m/s)
//   bench_transient_onset --onset     the transient onset against step and window
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TransientWingFlutter.h"

using namespace fixtures;

namespace {

void PkTable() {
    TransientWing wing;
    std::printf("| modes | wake length (mm) | rows | row/chord | flutter (m/s) | Hz | mode |\n|---|---|---|---|---|---|---|\n");
    const struct { int modes; HarmonicWake wake; } rows[] = {
        {6, {20000, 200}}, {10, {20000, 200}}, {14, {20000, 200}}, {20, {20000, 200}},
        {14, {20000, 400}}, {14, {20000, 1000}}, {14, {40000, 800}}, {14, {40000, 2000}}, {20, {40000, 2000}},
        {20, {20000, 1000}}, {26, {20000, 1000}}, {30, {20000, 1000}}, {40, {20000, 1000}}, {30, {20000, 400}},
    };
    for (const auto& r : rows) {
        const FlutterPoint p = FirstFlutter(wing, r.modes, r.wake);
        std::printf("| %d | %.0f | %d | %.3f | %.3f | %.3f | %d |\n", r.modes, r.wake.length, r.wake.rows,
                    r.wake.length / r.wake.rows / TransientWing::kChord, p.speed / 1000.0, p.frequency, p.mode);
        std::fflush(stdout);
    }
}

void Poles(double V, double dt, double T, double from) {
    TransientWing wing;
    ImpulsiveRun run;
    run.airspeed = V * 1000.0;
    run.increment = dt;
    run.duration = T;
    const RunHistory h = RunImpulsive(wing, run);
    const std::size_t first = static_cast<std::size_t>(from / dt);
    for (const auto* y : {&h.tipTrailing, &h.tipLeading}) {
        if (y->size() <= first + 8) { std::printf("no history (%zu frames)\n", y->size()); for (auto& l : h.lines) std::printf("%s\n", l.c_str()); return; }
        std::vector<double> w(y->begin() + first, y->end());
        for (const Pole& p : PencilPoles(w, dt))
            std::printf("%s sigma %+.4f 1/s  %8.3f Hz  amplitude %.4g\n", y == &h.tipTrailing ? "TE" : "LE", p.sigma, p.hz, p.amplitude);
    }
}

// The transient onset against the converged p-k point, per time step and
// window; the p-k growth rate g omega / 2 of the branch at each run's speed
// beside the run's own.
void OnsetTable() {
    TransientWing wing;
    const int modes = 20;  // converged: 20 to 40 modes give the same first flutter
    const FlutterPoint pk = FirstFlutter(wing, modes, {20000.0, 1000});
    std::printf("p-k, %d modes, wake rows of 20 mm: first flutter %.3f m/s, %.3f Hz (mode %d)\n\n", modes,
                pk.speed / 1000.0, pk.frequency, pk.mode);
    const WingForces forces = GeneralizedForces(wing, modes, {20000.0, 1000});
    std::printf("| step (s) | run (s) | window from (s) | wake (mm) | V (m/s) | sigma run (1/s) | sigma p-k (1/s) | Hz run | onset (m/s) | onset / p-k |\n|---|---|---|---|---|---|---|---|---|---|\n");
    // The wake: 0 the library's default (20 times the wing's extent, 60 m).
    const struct { double dt, duration, from, wake; } rows[] = {
        {0.01, 12.0, 2.0, 0.0}, {0.005, 12.0, 2.0, 0.0}, {0.0025, 12.0, 2.0, 0.0}, {0.005, 6.0, 1.0, 0.0},
        {0.005, 6.0, 1.0, 20000.0}};
    for (const auto& r : rows) {
        ImpulsiveRun run;
        run.increment = r.dt;
        run.duration = r.duration;
        run.wakeLength = r.wake;
        const Onset o = TransientOnset(wing, pk, run, r.from, {0.97, 1.03});
        if (!o.error.empty()) { std::printf("error: %s\n", o.error.c_str()); continue; }
        const PkCurves c = [&] { std::vector<double> v; for (const auto& s : o.samples) v.push_back(s.airspeed); return SolvePk(forces, v); }();
        for (std::size_t i = 0; i < o.samples.size(); ++i) {
            const OnsetSample& s = o.samples[i];
            const int j = pk.mode;
            const double g = c.g[i * modes + j], f = c.f[i * modes + j];
            std::printf("| %.4g | %.3g | %.3g | %.0f | %.3f | %+.4f | %+.4f | %.3f | %s |\n", r.dt, r.duration, r.from, r.wake, s.airspeed / 1000.0,
                        s.pole.sigma, g * kTwoPi * f / 2.0, s.pole.hz,
                        i + 1 < o.samples.size() ? "" : (std::to_string(o.speed / 1000.0).substr(0, 6) + " | " + std::to_string(o.speed / pk.speed).substr(0, 6)).c_str());
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "--pk";
    if (what == "--pk") PkTable();
    else if (what == "--onset") OnsetTable();
    else if (what == "--poles" && argc >= 5) Poles(std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), argc > 5 ? std::atof(argv[5]) : 0.0);
    else { std::fprintf(stderr, "usage: bench_transient_onset --pk | --onset | --poles V dt T [from]\n"); return 2; }
    return 0;
}
