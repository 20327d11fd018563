// The flutter of the cantilevered plate wing (TransientWing) measured two
// ways that share nothing but the structure and the panels: the
// frequency-domain p-k solution of its lowest modes (natural modes from the
// structural solver, harmonic generalized forces from the panel method), and
// the transient aeroelastic task's response after an impulsive start, whose
// poles are read off its history by the matrix pencil method (dense LAPACK).
// Used by the task's tests, the validation suite and the onset benchmark; free
// of the test framework, errors are returned as text.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <lapacke.h>

#include "TaskPolling.h"
#include "TransientWing.h"
#include "outside/voran_core.h"
#include "tasks/TransientAeroelasticTask.h"
#include "zelto/ZeltoCore.h"

namespace fixtures {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kAirDensity = 1.225e-12;  // t/mm^3

// The wing's harmonic wake: its length and its number of rows.
struct HarmonicWake {
    double length = 20000.0;  // mm
    int rows = 200;
};

// The wing's generalized system in the frequency domain: its lowest modes
// (unit modal masses), their generalized forces at the reduced frequencies k
// (row-major, one n x n block per k).
struct WingForces {
    int modes = 0;
    double b = 0.0;  // reference semichord
    std::vector<double> M, K, k, QR, QI;
    std::string error;
};

// Reduced frequencies 0 to kMax in steps of dk: fine enough that the forces'
// linear interpolation in k costs nothing that shows in a flutter speed.
inline std::vector<float> ReducedFrequencies(double kMax = 2.0, double dk = 0.05) {
    std::vector<float> k;
    for (int i = 0; i * dk <= kMax + 1e-9; ++i) k.push_back(static_cast<float>(i * dk));
    return k;
}

inline WingForces GeneralizedForces(const TransientWing& wing, int modes, const HarmonicWake& wake = {},
                                    const std::vector<float>& k = ReducedFrequencies()) {
    WingForces w;
    w.modes = modes;
    ZELTO::IZelto* z = ZELTO::Create();
    z->addMaterial(static_cast<float>(TransientWing::kE), static_cast<float>(TransientWing::kNu),
                   static_cast<float>(TransientWing::kRho));
    z->addShellProperty(0, static_cast<float>(TransientWing::kFront));
    z->addShellProperty(0, static_cast<float>(TransientWing::kRear));
    const int V = static_cast<int>(wing.coords.size() / 3);
    z->storeNodes(V, wing.coords.data());
    for (std::size_t q = 0; q < wing.quads.size(); ++q)
        z->addQuadElement(q < TransientWing::kNy * TransientWing::kFrontColumns ? 0 : 1, wing.quads[q].data());
    for (int i = 0; i <= TransientWing::kNx; ++i)
        for (int d = 0; d < 6; ++d) z->addConstraint(TransientWing::Node(i, 0), d);
    z->setNfaNumModes(modes);
    z->setNfaUpperFreq(0.0);
    if (z->runNaturalFrequenciesAnalysis() != 0) {
        ZELTO::Delete(z);
        w.error = "the natural frequency analysis failed";
        return w;
    }
    std::vector<float> shapes(static_cast<std::size_t>(modes) * V * 3);
    w.K.assign(static_cast<std::size_t>(modes) * modes, 0.0);
    w.M.assign(static_cast<std::size_t>(modes) * modes, 0.0);
    for (int m = 0; m < modes; ++m) {
        float f = 0.0f;
        z->getFrequency(m, &f, ZELTO::NATURAL_FREQUENCIES);
        w.K[m * modes + m] = std::pow(kTwoPi * f, 2);
        w.M[m * modes + m] = 1.0;
        for (int v = 0; v < V; ++v)
            for (int c = 0; c < 3; ++c)
                z->getEigenvectorValue(v, c, m, &shapes[(static_cast<std::size_t>(m) * V + v) * 3 + c],
                                       ZELTO::NATURAL_FREQUENCIES);
    }
    ZELTO::Delete(z);
    VORAN::IVoran* a = VORAN::Create();
    a->storeNodes(V, wing.coords.data());
    for (const auto& q : wing.quads) a->addBodyPanel(0, q.data(), 1);
    a->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
    a->setWakeLength(static_cast<float>(wake.length));
    a->setNumWakeRows(wake.rows);
    const float b = static_cast<float>(TransientWing::kChord / 2);
    w.b = b;
    w.k.assign(k.begin(), k.end());
    if (a->runHarmonicAnalysis(modes, V, shapes.data(), static_cast<int>(k.size()), k.data(), b, nullptr) != 0) {
        VORAN::Delete(a);
        w.error = "the harmonic analysis failed";
        return w;
    }
    std::vector<float> re(static_cast<std::size_t>(modes) * modes), im(re.size());
    for (std::size_t r = 0; r < k.size(); ++r) {
        a->getGeneralizedAeroForces(static_cast<int>(r), re.data(), im.data());
        w.QR.insert(w.QR.end(), re.begin(), re.end());
        w.QI.insert(w.QI.end(), im.begin(), im.end());
    }
    VORAN::Delete(a);
    return w;
}

// The p-k solution of the wing's generalized system: damping and frequency
// per airspeed and mode (airspeed-major).
struct PkCurves {
    std::vector<double> speeds, g, f;
    int status = 0;
};

inline PkCurves SolvePk(const WingForces& w, const std::vector<double>& speeds, double structuralDamping = 0.0,
                        double density = kAirDensity) {
    PkCurves c;
    c.speeds = speeds;
    const int S = static_cast<int>(speeds.size()), n = w.modes;
    c.g.assign(static_cast<std::size_t>(S) * n, 0.0);
    c.f.assign(c.g.size(), 0.0);
    std::vector<double> xr(c.g.size() * n), xi(c.g.size() * n);
    c.status = VORAN::solveFlutterPk(n, w.M.data(), w.K.data(), nullptr, structuralDamping,
                                     static_cast<int>(w.k.size()), w.k.data(), w.QR.data(), w.QI.data(), w.b, density,
                                     S, speeds.data(), c.g.data(), c.f.data(), xr.data(), xi.data());
    return c;
}

struct FlutterPoint {
    double speed = 0.0, frequency = 0.0;  // mm/s, Hz
    int mode = 0;                         // the branch's structural mode, from 0
};

// The flutter points of the p-k curves, by speed.
inline std::vector<FlutterPoint> FlutterPoints(const PkCurves& c, int modes) {
    const int S = static_cast<int>(c.speeds.size());
    std::vector<double> speed(16), hz(16);
    std::vector<int> mode(16);
    const int points = VORAN::findFlutterPoints(modes, S, c.speeds.data(), c.g.data(), c.f.data(), 16, speed.data(),
                                                hz.data(), mode.data());
    std::vector<FlutterPoint> out;
    for (int p = 0; p < points; ++p) out.push_back({speed[p], hz[p], mode[p]});
    return out;
}

// The first flutter (an oscillating crossing) of the wing's lowest `modes`
// modes on airspeeds 5 to 60 m/s in steps of 100 mm/s; speed 0 when there is
// none.
inline FlutterPoint FirstFlutter(const TransientWing& wing, int modes, const HarmonicWake& wake = {},
                                 double structuralDamping = 0.0) {
    const WingForces w = GeneralizedForces(wing, modes, wake);
    if (!w.error.empty()) return {};
    std::vector<double> speeds;
    for (double s = 5000.0; s <= 60000.0; s += 100.0) speeds.push_back(s);
    const PkCurves c = SolvePk(w, speeds, structuralDamping);
    if (c.status != 0) return {};
    for (const FlutterPoint& p : FlutterPoints(c, modes))
        if (p.frequency > 0.0) return p;
    return {};
}

// ---- The transient task's response ---------------------------------------

// An impulsive start of the transient task at an airspeed: the wing
// undeformed at a small incidence, the frozen (linear) panels, no structural
// damping unless asked.
struct ImpulsiveRun {
    double airspeed = 20000.0;  // mm/s
    double increment = 0.01, duration = 2.0;
    double incidence = 1.0;  // degrees
    double structuralDamping = 0.0;
    double wakeLength = 0.0;  // mm; 0 the library's default
};

// The vertical displacement of a vertex over the frames of a run.
inline std::vector<double> VertexHistory(const TasksItem& task, int vertex) {
    std::vector<double> w;
    for (const auto& d : task.Results().deformations) {
        if (!d || d->name != "Displacement") continue;
        const auto at = std::find(d->vertexIndices.begin(), d->vertexIndices.end(), vertex);
        if (at == d->vertexIndices.end()) return w;
        const std::size_t node = at - d->vertexIndices.begin(), nodes = d->vertexIndices.size();
        for (std::size_t f = 0; f < d->displacements.size() / (3 * nodes); ++f)
            w.push_back(d->displacements[(f * nodes + node) * 3 + 2]);
    }
    return w;
}

struct RunHistory {
    std::vector<double> tipTrailing, tipLeading;  // every step, from t = 0
    std::vector<std::string> lines;
};

// Runs the task with the run's settings on a task of its own (every step a
// frame) and returns the tip's histories.
inline RunHistory RunImpulsive(TransientWing& wing, const ImpulsiveRun& run) {
    RunHistory h;
    auto task = std::dynamic_pointer_cast<TasksItemAtr>(InsertTask(6025, wing.project, {}, {}));
    if (!task) return h;
    wing.Select(*task);
    task->airspeed = static_cast<float>(run.airspeed);
    task->angleOfAttack = static_cast<float>(run.incidence);
    task->startFromEquilibrium = false;
    task->structuralDamping = run.structuralDamping;
    task->timeIncrement = run.increment;
    task->timeDuration = run.duration;
    task->wakeLength = static_cast<float>(run.wakeLength);
    task->fieldResultStride = 1;
    task->requestVelocityMagnitude.store(false);
    task->requestPressureCoefficient.store(false);
    task->requestVonMises.store(false);
    task->requestStressComponents.store(false);
    task->requestStressExtremes.store(false);
    task->requestWakeStrength.store(false);
    if (!task->RunAsync(wing.project)) return h;
    // A run still going after 15 minutes is stopped; an ERROR line says so.
    if (!PollUntilJoined(*task, h.lines, std::chrono::seconds(900)))
        h.lines.push_back("ERROR: the run did not end in time");
    h.tipTrailing = VertexHistory(*task, TransientWing::TipTrailingEdge());
    h.tipLeading = VertexHistory(*task, TransientWing::Node(0, TransientWing::kNy));
    wing.project.tasks.erase(std::remove(wing.project.tasks.begin(), wing.project.tasks.end(), task),
                             wing.project.tasks.end());
    return h;
}

// A pole of a sampled signal: growth rate sigma (1/s, positive grows),
// frequency (Hz) and the amplitude of its part in the signal at the window's
// start.
struct Pole {
    double sigma = 0.0, hz = 0.0, amplitude = 0.0;
};

// The poles of y (samples dt apart) by the matrix pencil method: the Hankel
// matrix of the samples, its leading singular vectors (those above `floor`
// times the largest singular value, at most maxOrder), the eigenvalues z of
// the shift between their rows, s = ln(z) / dt. Oscillating poles come as
// conjugate pairs; the one of positive frequency is returned, with the
// amplitudes from a least-squares fit of the samples.
inline std::vector<Pole> PencilPoles(const std::vector<double>& y, double dt, int maxOrder = 40, double floor = 1e-5) {
    const int N = static_cast<int>(y.size()), L = N / 2, rows = N - L, cols = L + 1;
    if (N < 8) return {};
    std::vector<double> H(static_cast<std::size_t>(rows) * cols);  // column-major
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) H[static_cast<std::size_t>(j) * rows + i] = y[i + j];
    const int ns = std::min(rows, cols);
    std::vector<double> s(ns), u(1), vt(static_cast<std::size_t>(cols) * cols), superb(ns);
    if (LAPACKE_dgesvd(LAPACK_COL_MAJOR, 'N', 'A', rows, cols, H.data(), rows, s.data(), u.data(), 1, vt.data(), cols,
                       superb.data()) != 0)
        return {};
    int M = 0;
    while (M < std::min(ns, maxOrder) && s[M] > floor * s[0]) ++M;
    if (M == 0) return {};
    // V (cols x M) = the first M rows of vt, transposed. V1 = V without its
    // last row, V2 without its first; A solves V1 A = V2 in least squares.
    std::vector<double> V1(static_cast<std::size_t>(L) * M), V2(static_cast<std::size_t>(L) * M);
    for (int m = 0; m < M; ++m)
        for (int i = 0; i < L; ++i) {
            V1[static_cast<std::size_t>(m) * L + i] = vt[static_cast<std::size_t>(i) * cols + m];
            V2[static_cast<std::size_t>(m) * L + i] = vt[static_cast<std::size_t>(i + 1) * cols + m];
        }
    if (LAPACKE_dgels(LAPACK_COL_MAJOR, 'N', L, M, M, V1.data(), L, V2.data(), L) != 0) return {};
    std::vector<double> A(static_cast<std::size_t>(M) * M), wr(M), wi(M);
    for (int c = 0; c < M; ++c)
        for (int r = 0; r < M; ++r) A[static_cast<std::size_t>(c) * M + r] = V2[static_cast<std::size_t>(c) * L + r];
    if (LAPACKE_dgeev(LAPACK_COL_MAJOR, 'N', 'N', M, A.data(), M, wr.data(), wi.data(), nullptr, 1, nullptr, 1) != 0)
        return {};
    // The amplitudes: y_n = sum_m c_m z_m^n, complex least squares.
    std::vector<std::complex<double>> Z(static_cast<std::size_t>(N) * M), c(N);
    for (int m = 0; m < M; ++m) {
        const std::complex<double> z(wr[m], wi[m]);
        std::complex<double> p = 1.0;
        for (int n = 0; n < N; ++n, p *= z) Z[static_cast<std::size_t>(m) * N + n] = p;
    }
    for (int n = 0; n < N; ++n) c[n] = y[n];
    if (LAPACKE_zgels(LAPACK_COL_MAJOR, 'N', N, M, 1, reinterpret_cast<lapack_complex_double*>(Z.data()), N,
                      reinterpret_cast<lapack_complex_double*>(c.data()), N) != 0)
        return {};
    std::vector<Pole> poles;
    for (int m = 0; m < M; ++m) {
        if (wi[m] < 0.0) continue;
        const std::complex<double> z(wr[m], wi[m]), ln = std::log(z) / dt;
        poles.push_back({ln.real(), ln.imag() / kTwoPi, (wi[m] > 0.0 ? 2.0 : 1.0) * std::abs(c[m])});
    }
    return poles;
}

// The growth rate of the oscillating pole nearest `hz` (within a quarter of
// it) among those with a visible part in the signal; nan when there is none.
inline Pole PoleNear(const std::vector<Pole>& poles, double hz) {
    Pole best{std::nan(""), 0.0, 0.0};
    double largest = 0.0;
    for (const Pole& p : poles) largest = std::max(largest, p.amplitude);
    for (const Pole& p : poles)
        if (p.hz > 0.0 && std::fabs(p.hz - hz) < 0.25 * hz && p.amplitude > 1e-4 * largest &&
            (std::isnan(best.sigma) || std::fabs(p.hz - hz) < std::fabs(best.hz - hz)))
            best = p;
    return best;
}

// The transient task's flutter onset near a p-k flutter point: impulsive runs
// at the airspeeds `factors` times the point's speed, the growth rate of the
// pole nearest its frequency in the tip's trailing-edge history from `from`
// seconds on, and the speed where that rate, interpolated linearly between
// the runs that bracket zero (extrapolated from the nearest two when none
// do), is zero.
struct OnsetSample {
    double airspeed = 0.0;  // mm/s
    Pole pole;
};
struct Onset {
    double speed = 0.0, frequency = 0.0;  // mm/s, Hz
    bool bracketed = false;
    std::vector<OnsetSample> samples;
    std::string error;
};

inline Onset TransientOnset(TransientWing& wing, const FlutterPoint& pk, ImpulsiveRun run, double from,
                            const std::vector<double>& factors) {
    Onset o;
    for (const double factor : factors) {
        run.airspeed = factor * pk.speed;
        const RunHistory h = RunImpulsive(wing, run);
        const std::size_t first = static_cast<std::size_t>(std::lround(from / run.increment));
        if (h.tipTrailing.size() < first + 16) {
            o.error = "the run at " + std::to_string(run.airspeed) + " mm/s recorded " +
                      std::to_string(h.tipTrailing.size()) + " frames";
            for (const std::string& line : h.lines) o.error += "\n" + line;
            return o;
        }
        const std::vector<double> w(h.tipTrailing.begin() + first, h.tipTrailing.end());
        const Pole p = PoleNear(PencilPoles(w, run.increment), pk.frequency);
        if (std::isnan(p.sigma)) {
            o.error = "no pole near " + std::to_string(pk.frequency) + " Hz at " + std::to_string(run.airspeed) + " mm/s";
            return o;
        }
        o.samples.push_back({run.airspeed, p});
    }
    if (o.samples.size() < 2) {
        o.error = "fewer than two runs";
        return o;
    }
    std::size_t a = 0;
    for (std::size_t i = 0; i + 1 < o.samples.size(); ++i)
        if ((o.samples[i].pole.sigma < 0.0) != (o.samples[i + 1].pole.sigma < 0.0)) {
            a = i;
            o.bracketed = true;
            break;
        }
    if (!o.bracketed) {
        double nearest = 1e300;
        for (std::size_t i = 0; i + 1 < o.samples.size(); ++i) {
            const double d = std::fabs(o.samples[i].pole.sigma) + std::fabs(o.samples[i + 1].pole.sigma);
            if (d < nearest) nearest = d, a = i;
        }
    }
    const OnsetSample &lo = o.samples[a], &hi = o.samples[a + 1];
    const double t = lo.pole.sigma / (lo.pole.sigma - hi.pole.sigma);
    o.speed = lo.airspeed + t * (hi.airspeed - lo.airspeed);
    o.frequency = lo.pole.hz + t * (hi.pole.hz - lo.pole.hz);
    return o;
}

}  // namespace fixtures
