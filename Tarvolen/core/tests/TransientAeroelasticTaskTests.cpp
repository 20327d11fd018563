// The transient aeroelastic task on a cantilevered plate wing: its step and
// frame counts, the settings it refuses, its record in the project file, and
// its run against the wing's flutter speed from the frequency-domain p-k
// solution of the same structure and panels (natural modes, harmonic
// generalized forces, p-k): started from equilibrium it stays at rest, and
// set going impulsively its motion dies away below the flutter speed and
// grows above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <complex>
#include <filesystem>
#include <set>
#include <thread>

#include <lapacke.h>
#include <unistd.h>

#include "TaskRunSupport.h"
#include "TransientWing.h"
#include "TransientWingFlutter.h"
#include "items/InsertCommands.h"
#include "tasks/TransientAeroelasticTask.h"

namespace {

using namespace fixtures;

std::shared_ptr<TasksItemAtr> MakeTask(TransientWing& wing) {
    auto task = std::dynamic_pointer_cast<TasksItemAtr>(InsertTask(6025, wing.project, {}, {}));
    EXPECT_TRUE(task);
    if (task) wing.Select(*task);
    return task;
}

TEST(TransientAeroelasticTask, StepsAndFramesOfADurationAndStride) {
    const struct {
        double duration, increment;
        int stride;
        long long steps;
        int frames;
    } cases[] = {
        {2.0, 0.01, 10, 200, 21},   // frames at 0, 10, ..., 200
        {1.0, 0.3, 3, 4, 3},        // 4 steps past the duration; frames at 0, 3, 4
        {1.0, 0.25, 0, 4, 5},       // a stride of 0 runs as 1
        {0.5, 0.5, 7, 1, 2},
        {0.07, 0.01, 10, 7, 2},     // 7 steps, though 0.07 / 0.01 is a little above 7 in doubles
        {1.0, 1e-5, 1, 100000, 100001},  // the most steps a run takes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransientStepCount(c.duration, c.increment), c.steps) << c.duration << " / " << c.increment;
        EXPECT_EQ(TransientFrameCount(static_cast<int>(c.steps), c.stride), c.frames) << c.duration << " / " << c.increment;
    }
    for (const auto& [duration, increment] : {std::pair{1.0, 0.0}, {0.0, 0.1}, {-1.0, 0.1}, {1.0, -0.1},
                                             {1.0, 1e-6}, {1e300, 1e-300}, {NAN, 0.1}, {1.0, INFINITY}})
        EXPECT_EQ(TransientStepCount(duration, increment), -1) << duration << " / " << increment;
    EXPECT_EQ(TransientFrameName(0.1), "t = 0.100 s");
    EXPECT_EQ(TransientFrameName(2.0), "t = 2.000 s");
}

TEST(TransientAeroelasticTask, ANewTaskHasItsDefaultsAndRequests) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->typeCode, 5);
    EXPECT_DOUBLE_EQ(task->timeDuration, 2.0);
    EXPECT_DOUBLE_EQ(task->timeIncrement, 0.01);
    EXPECT_TRUE(task->frozenGeometry && task->startFromEquilibrium && task->iterateCoupling);
    EXPECT_FALSE(task->relaxWake || task->iterateEquilibrium);
    std::vector<std::string> locked, on;
    for (const auto* group : {&task->fieldRequests, &task->wakeRequests, &task->curveRequests})
        for (const auto& r : *group) {
            if (!r.editable) locked.push_back(r.label);
            if (r.flag->load()) on.push_back(r.label);
        }
    EXPECT_EQ(locked, std::vector<std::string>{"Manometer Pressure"});
    EXPECT_EQ(on, (std::vector<std::string>{"Velocity Magnitude", "Pressure Coefficient", "Manometer Pressure",
                                            "Displacements", "Von Mises Stress"}));
    EXPECT_TRUE(task->tableRequests.empty());
    ASSERT_NE(task->panelSolver, nullptr);
    EXPECT_EQ(task->wakeRows, task->panelSolver->getNumWakeRowsSteady());
}

// Settings a run refuses before it steps: each gives its line and no results.
TEST(TransientAeroelasticTask, SettingsARunRefuses) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    const struct {
        const char* what;
        void (*set)(TasksItemAtr&);
        const char* line;
    } cases[] = {
        {"no duration", [](TasksItemAtr& t) { t.timeDuration = 0.0; },
         "ERROR: Time duration and time increment must both be positive"},
        {"negative increment", [](TasksItemAtr& t) { t.timeIncrement = -0.01; },
         "ERROR: Time duration and time increment must both be positive"},
        {"too many steps", [](TasksItemAtr& t) { t.timeIncrement = 1e-7; },
         "ERROR: The run would take 20000000 time steps, more than the 100000 a run takes: raise 'Time increment'"},
        {"frozen doublets", [](TasksItemAtr& t) { t.singularityType = 1; },
         "ERROR: Frozen aerodynamic geometry needs source and dipole singularities"},
        {"no structure", [](TasksItemAtr& t) { t.selection.selectedShellStructures.clear(); },
         "ERROR: No structure is selected: tick the structures to analyse in the task"},
        {"no airspeed", [](TasksItemAtr& t) { t.airspeed = 0.0f; }, "ERROR: The airspeed must be greater than 0"},
    };
    for (const auto& c : cases) {
        auto task = MakeTask(wing);
        ASSERT_TRUE(task);
        c.set(*task);
        ASSERT_TRUE(task->RunAsync(wing.project));
        const auto lines = WaitForRun(*task);
        EXPECT_TRUE(HasLine(lines, c.line)) << c.what << "\n" << Joined(lines);
        EXPECT_TRUE(task->Results().deformations.empty() && task->Results().fieldResults.empty() && task->Results().curves.empty()) << c.what;
        EXPECT_TRUE(task->outOfDate) << c.what;
    }
}

TEST(TransientAeroelasticTask, SettingsComeBackFromTheProjectFile) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    task->timeDuration = 3.5;
    task->timeIncrement = 0.002;
    task->structuralDamping = 0.02;
    task->dampingConversionFrequency = 3.25;
    task->iterateCoupling = false;
    task->couplingTolerance = 1e-6;
    task->couplingMaxIterations = 7;
    task->frozenGeometry = false;
    task->relaxWake = true;
    task->startFromEquilibrium = false;
    task->iterateEquilibrium = true;
    task->fieldResultStride = 0;  // stored as 1 when read
    task->curveResultStride = 4;
    task->requestDisplacements.store(false);
    task->requestForces.store(true);
    task->requestWakeStrength.store(true);
    task->requestVelocityMagnitude.store(false);
    ProjectData loaded;
    LoadReport report;
    ASSERT_TRUE(wing.SaveAndLoad("tarvolen_transient", loaded, report));
    ASSERT_EQ(loaded.tasks.size(), 1u);
    auto* t = dynamic_cast<TasksItemAtr*>(loaded.tasks[0].get());
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->timeDuration, 3.5);
    EXPECT_DOUBLE_EQ(t->timeIncrement, 0.002);
    EXPECT_DOUBLE_EQ(t->structuralDamping, 0.02);
    EXPECT_DOUBLE_EQ(t->dampingConversionFrequency, 3.25);
    EXPECT_FALSE(t->iterateCoupling);
    EXPECT_DOUBLE_EQ(t->couplingTolerance, 1e-6);
    EXPECT_EQ(t->couplingMaxIterations, 7);
    EXPECT_FALSE(t->frozenGeometry);
    EXPECT_TRUE(t->relaxWake);
    EXPECT_FALSE(t->startFromEquilibrium);
    EXPECT_TRUE(t->iterateEquilibrium);
    EXPECT_EQ(t->fieldResultStride, 1);
    EXPECT_EQ(t->curveResultStride, 4);
    EXPECT_FALSE(t->requestDisplacements.load());
    EXPECT_TRUE(t->requestVonMises.load());
    EXPECT_TRUE(t->requestForces.load());
    EXPECT_FALSE(t->requestCoefficients.load());
    EXPECT_TRUE(t->requestWakeStrength.load());
    EXPECT_FALSE(t->requestVelocityMagnitude.load());
    EXPECT_TRUE(t->requestManometerPressure.load());
    EXPECT_EQ(t->selection.selectedShellStructures, (std::vector<int>{4, 5}));
    EXPECT_TRUE(report.MayKeepPath()) << report.SaveOverWarning();
}

// Every oscillating root of the p-k equation of the wing's generalized system
// at airspeed V, found without following modes: at a fixed reduced frequency
// k the equation is a quadratic eigenproblem (dense LAPACK on its state-space
// form); the i-th lowest frequency of its n upper roots is a continuous
// function w_i(k), and the roots of the p-k equation are where
// w_i(k) b / V = k, found on a fine grid of k and refined by bisection. The
// forces are interpolated linearly in k (the table starts at k = 0 and is
// extended from the last interval above the last), the aerodynamic damping as
// Q_I(k) / k, below the smallest positive k linear through its values at the
// two smallest.
std::vector<std::complex<double>> ReferenceRoots(const WingForces& w, double density, double V, double kMax) {
    const int n = w.modes, n2 = 2 * n, F = static_cast<int>(w.k.size());
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    auto interpolate = [&](const std::vector<double>& table, double k, std::size_t i) {
        if (k <= w.k[0]) return table[i];
        int f = 0;
        while (f + 2 < F && k > w.k[f + 1]) ++f;
        const double t = (k - w.k[f]) / (w.k[f + 1] - w.k[f]);
        return table[f * nn + i] + t * (table[(f + 1) * nn + i] - table[f * nn + i]);
    };
    // The upper roots at k by increasing frequency.
    auto upper = [&](double k) {
        const double q = 0.5 * density * V * V;
        auto damping = [&](std::size_t ij) {
            if (k >= w.k[1]) return interpolate(w.QI, k, ij) / k;
            const double d1 = w.QI[nn + ij] / w.k[1], d2 = w.QI[2 * nn + ij] / w.k[2];
            return d1 + (k - w.k[1]) / (w.k[2] - w.k[1]) * (d2 - d1);
        };
        std::vector<double> A(static_cast<std::size_t>(n2) * n2, 0.0);  // row-major
        for (int i = 0; i < n; ++i) {
            A[static_cast<std::size_t>(i) * n2 + n + i] = 1.0;
            for (int j = 0; j < n; ++j) {
                // M is the identity: the lower rows are -K_eff and -C.
                const std::size_t ij = static_cast<std::size_t>(i) * n + j;
                A[static_cast<std::size_t>(n + i) * n2 + j] = -(w.K[ij] - q * interpolate(w.QR, k, ij));
                A[static_cast<std::size_t>(n + i) * n2 + n + j] = q * w.b / V * damping(ij);
            }
        }
        std::vector<double> wr(n2), wi(n2);
        EXPECT_EQ(LAPACKE_dgeev(LAPACK_ROW_MAJOR, 'N', 'N', n2, A.data(), n2, wr.data(), wi.data(), nullptr, 1,
                                nullptr, 1),
                  0);
        // The n of largest imaginary part: where a pair turns real, its two
        // real roots stand in with frequency 0 (the count stays, and so does
        // the continuity of w_i).
        std::vector<std::complex<double>> p;
        for (int r = 0; r < n2; ++r) p.emplace_back(wr[r], wi[r]);
        std::sort(p.begin(), p.end(), [](auto a, auto c) { return a.imag() < c.imag(); });
        p.erase(p.begin(), p.begin() + n);
        return p;
    };
    std::vector<std::complex<double>> roots;
    const int steps = 3000;
    std::vector<std::complex<double>> before = upper(1e-9);
    for (int s = 1; s <= steps; ++s) {
        const double k0 = kMax * (s - 1) / steps + (s == 1 ? 1e-9 : 0.0), k1 = kMax * s / steps;
        const std::vector<std::complex<double>> after = upper(k1);
        for (std::size_t i = 0; i < after.size(); ++i) {
            const double h0 = before[i].imag() * w.b / V - k0, h1 = after[i].imag() * w.b / V - k1;
            if ((h0 > 0.0) == (h1 > 0.0)) continue;
            double lo = k0, hi = k1;
            std::complex<double> p = after[i];
            for (int it = 0; it < 50; ++it) {
                const double mid = 0.5 * (lo + hi);
                p = upper(mid)[i];
                ((p.imag() * w.b / V - mid > 0.0) == (h0 > 0.0) ? lo : hi) = mid;
            }
            roots.push_back(p);
        }
        before = after;
    }
    return roots;
}

// The p-k solution of the wing over its lowest ten modes: every mode keeps
// a root of its own (two branches that come close with much alike shapes,
// near 21 m/s, once both took the same root and one branch was lost), and the
// roots are exactly the oscillating roots of the equation found without
// following modes. The critical branches: the one from the 8.3 Hz mode near
// 23.0 m/s at 7.3 Hz, the one from the 9.1 Hz mode near 23.8 m/s at 8.8 Hz,
// and the one from the 4.1 Hz mode near 33.5 m/s. The flutter points are
// this lattice's (regression values), checked against the roots found
// without following modes above, not the wing's: the 8.3 Hz mode bends the
// chord (the thin rear skin about the spar), and the damping of such a mode
// hangs on the trailing-edge panel's load (validation/aero/
// test_harmonic_camber.py: 15 % short at k = 1 on 6 chord panels for a
// parabolic camber against a thin-aerofoil lattice). The same modes on
// finer panels of the same surface (shapes interpolated bilinearly, 20 span
// panels) put that branch at 23.1, 22.1, 21.6, 21.4 and 21.3 m/s on 6, 12,
// 24, 48 and 96 chord panels: from above, 8 % high on these 6. When that
// panel carried 0.64 of its load (40 % short) the branches were at 13.7,
// 19.6 and 29.3 m/s here and the first came from below (17.5, 19.7, 20.7
// and 21.1 m/s on 12 to 96 chord panels).
TEST(TransientWingFlutter, EveryModeOfTheTenModeSolutionKeepsARootOfItsOwn) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    const double density = kAirDensity;
    const WingForces w = GeneralizedForces(wing, 10, {}, {0.0f, 0.02f, 0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 0.45f, 0.65f, 0.9f, 1.2f, 1.6f});
    std::vector<double> speeds;
    for (double s = 5000.0; s <= 45000.0; s += 250.0) speeds.push_back(s);
    const PkCurves c = SolvePk(w, speeds);
    const int n = w.modes;
    for (const double V : {15000.0, 21000.0, 25000.0, 30000.0, 40000.0}) {
        const int s = static_cast<int>(std::lround((V - speeds[0]) / 250.0));
        ASSERT_EQ(speeds[s], V);
        // Far enough in k for the highest mode at this airspeed.
        const double kMax = 1.5 * 2.0 * 3.141592653589793 * 13.0 * w.b / V;
        std::vector<std::complex<double>> reference = ReferenceRoots(w, density, V, kMax);
        int oscillating = 0;
        for (int j = 0; j < n; ++j) {
            const double f = c.f[s * n + j], g = c.g[s * n + j];
            if (f == 0.0) continue;
            ++oscillating;
            // The reference root with this frequency and damping, used once.
            auto match = std::find_if(reference.begin(), reference.end(), [&](const std::complex<double>& p) {
                const double fr = p.imag() / (2.0 * 3.141592653589793), gr = 2.0 * p.real() / p.imag();
                return std::fabs(fr - f) <= 1e-4 * f && std::fabs(gr - g) <= 1e-4 * (1.0 + std::fabs(g));
            });
            EXPECT_TRUE(match != reference.end()) << "mode " << j + 1 << " at " << V << " mm/s: " << f << " Hz, g " << g;
            if (match != reference.end()) reference.erase(match);
        }
        // No root left over: none was lost to another mode's.
        for (const auto& p : reference)
            ADD_FAILURE() << "at " << V << " mm/s no mode has the root " << p.imag() / (2.0 * 3.141592653589793)
                          << " Hz, g " << 2.0 * p.real() / p.imag();
        EXPECT_GE(oscillating, n - 1) << V;
    }
    const int S = static_cast<int>(speeds.size());
    double speed[8], hz[8];
    int mode[8];
    const int points = VORAN::findFlutterPoints(n, S, speeds.data(), c.g.data(), c.f.data(), 8, speed, hz, mode);
    ASSERT_GE(points, 3);
    EXPECT_NEAR(speed[0], 22990.0, 250.0);
    EXPECT_NEAR(hz[0], 7.29, 0.1);
    EXPECT_EQ(mode[0], 6);
    EXPECT_NEAR(speed[1], 23790.0, 500.0);
    EXPECT_NEAR(hz[1], 8.83, 0.05);
    EXPECT_EQ(mode[1], 7);
    EXPECT_NEAR(speed[2], 33550.0, 250.0);
    EXPECT_EQ(mode[2], 3);
}

// Peak-to-peak swing of w over frames [first, last).
double Swing(const std::vector<double>& w, std::size_t first, std::size_t last) {
    const auto [low, high] = std::minmax_element(w.begin() + first, w.begin() + last);
    return *high - *low;
}

TEST(TransientAeroelasticRun, StartedFromEquilibriumTheWingStaysAtRest) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    task->airspeed = 20000.0f;  // well below the flutter speed
    task->angleOfAttack = 2.0f;
    task->timeDuration = 0.5;
    task->timeIncrement = 0.01;
    task->fieldResultStride = 5;
    task->structuralDamping = 0.0;
    task->iterateEquilibrium = true;
    task->couplingTolerance = 1e-5;
    task->requestForces.store(true);
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    const std::string log = Joined(lines);
    EXPECT_FALSE(HasLine(lines, "ERROR")) << log;
    EXPECT_TRUE(HasLine(lines, "Equilibrium start: converged in ")) << log;
    EXPECT_TRUE(HasLine(lines, "Aerodynamic geometry: frozen (the motion enters the panels' boundary condition)"));
    EXPECT_TRUE(HasLine(lines, "Transient response complete: 50 steps, 11 frames recorded")) << log;
    EXPECT_TRUE(HasLine(lines, "Coupling: ")) << log;
    const std::vector<double> w = VertexHistory(*task, TransientWing::TipTrailingEdge());
    ASSERT_EQ(w.size(), 11u);
    // Bent up by the steady lift, and held there.
    EXPECT_GT(w[0], 1.0);
    for (double value : w) EXPECT_NEAR(value, w[0], 2e-3 * w[0]);
    // The lift curve stays at its first value.
    const auto lift = std::find_if(task->Results().curves.begin(), task->Results().curves.end(),
                                   [](const auto& c) { return c && c->name == "FZ (Aero)"; });
    ASSERT_NE(lift, task->Results().curves.end());
    EXPECT_EQ((*lift)->xLabel, "Time (s)");
    ASSERT_EQ((*lift)->x.size(), 51u);
    EXPECT_GT((*lift)->y.front(), 0.0);
    for (double value : (*lift)->y) EXPECT_NEAR(value, (*lift)->y.front(), 2e-3 * (*lift)->y.front());
    // Frames and their names, on every result.
    ASSERT_EQ(task->Results().resultCaseNames.size(), 11u);
    EXPECT_EQ(task->Results().resultCaseNames.front(), "t = 0.000 s");
    EXPECT_EQ(task->Results().resultCaseNames.back(), "t = 0.500 s");
    for (const auto& field : task->Results().fieldResults) {
        EXPECT_EQ(field->cases.kind, ResultCaseList::TimeSteps) << field->name;
        EXPECT_EQ(field->cases.labels.size(), 11u) << field->name;
    }
}

// Set going impulsively, the wing's motion dies away below the flutter speed
// of the converged p-k solution on the same panels and grows above it: the
// flutter branch's pole in the tip's history decays at 0.8 of that speed and
// grows at 1.2. (Its growth rate is about 0.04 1/s per m/s there, so at 0.9
// and 1.1 the rate, some 0.05 1/s, is within what the pencil reads off a
// few seconds of history.)
TEST(TransientAeroelasticRun, AnImpulsiveStartDiesAwayBelowTheFlutterSpeedAndGrowsAboveIt) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    const FlutterPoint flutter = FirstFlutter(wing, 20, {20000.0, 1000});
    // The seventh mode's branch: 23.9 m/s at 8.77 Hz on these 6 chord
    // panels (this lattice's value, as the onset validation row has it).
    ASSERT_GT(flutter.speed, 21500.0);
    ASSERT_LT(flutter.speed, 26500.0);
    for (const double factor : {0.8, 1.2}) {
        ImpulsiveRun run;
        run.airspeed = factor * flutter.speed;
        run.duration = 6.0;
        const RunHistory h = RunImpulsive(wing, run);
        EXPECT_FALSE(HasLine(h.lines, "ERROR")) << factor << "\n" << Joined(h.lines);
        const std::vector<double>& w = h.tipTrailing;
        ASSERT_EQ(w.size(), 601u) << Joined(h.lines);
        EXPECT_EQ(w[0], 0.0);  // the impulsive start: undeformed
        // The poles from the first second on; the steady deflection the run
        // tends to is the one at zero frequency.
        const std::vector<Pole> poles = PencilPoles(std::vector<double>(w.begin() + 100, w.end()), run.increment);
        const Pole branch = PoleNear(poles, flutter.frequency);
        ASSERT_FALSE(std::isnan(branch.sigma)) << factor;
        RecordProperty(factor < 1.0 ? "below" : "above", std::to_string(branch.sigma) + " 1/s at " +
                                                             std::to_string(branch.hz) + " Hz");
        if (factor > 1.0) {
            EXPECT_GT(branch.sigma, 0.05) << "above the flutter speed of " << flutter.speed << " mm/s";
            continue;
        }
        EXPECT_LT(branch.sigma, -0.05) << "below the flutter speed of " << flutter.speed << " mm/s";
        // The swing over the first and the last half second.
        EXPECT_LT(Swing(w, 550, 601), 0.5 * Swing(w, 1, 51));
    }
}

// Frozen geometry is the linear model: set going impulsively well above its
// flutter speed (1.45 times), the wing's motion at a trim of 1 degree is the
// motion at 0.01 degree scaled by the incidence, though at 1 degree it bends
// by far more than its thickness; the flutter branch grows alike in both.
TEST(TransientAeroelasticRun, FrozenGeometryScalesWithTheTrim) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    const FlutterPoint flutter = FirstFlutter(wing, 20, {20000.0, 1000});
    ASSERT_GT(flutter.speed, 12000.0);
    const double angles[] = {0.01, 1.0};
    std::vector<double> w[2];
    Pole branch[2];
    for (int k = 0; k < 2; ++k) {
        ImpulsiveRun run;
        run.airspeed = 1.45 * flutter.speed;
        run.incidence = angles[k];
        const RunHistory h = RunImpulsive(wing, run);
        EXPECT_FALSE(HasLine(h.lines, "ERROR")) << angles[k] << "\n" << Joined(h.lines);
        w[k] = h.tipTrailing;
        ASSERT_EQ(w[k].size(), 201u) << Joined(h.lines);
        for (double& value : w[k]) value /= angles[k];
        branch[k] = PoleNear(PencilPoles(std::vector<double>(w[k].begin() + 50, w[k].end()), run.increment),
                             flutter.frequency);
        ASSERT_FALSE(std::isnan(branch[k].sigma)) << angles[k];
    }
    EXPECT_GT(branch[0].sigma, 0.2) << "grows at " << branch[0].hz << " Hz";
    EXPECT_NEAR(branch[1].sigma, branch[0].sigma, 0.03 * branch[0].sigma);
    EXPECT_NEAR(branch[1].hz, branch[0].hz, 0.01 * branch[0].hz);
    const double bent = *std::max_element(w[1].begin(), w[1].end());
    EXPECT_GT(bent * angles[1], 100.0) << "bent far at 1 degree (mm)";
    const double late = Swing(w[0], 150, 201);
    for (std::size_t f = 0; f < w[0].size(); ++f) EXPECT_NEAR(w[1][f], w[0][f], 0.03 * late) << "frame " << f;
    EXPECT_NEAR(Swing(w[1], 150, 201), late, 0.03 * late);
}

// The libraries' warnings while the run steps are kept, the first ones as
// lines and the rest counted: here a panel turned against its neighbours,
// which the panel method notes at every solve of the equilibrium start. A
// tolerance no iteration reaches: the coupling of each step is warned about
// for the first five steps, then counted.
TEST(TransientAeroelasticRun, WarningsOfTheLibrariesAndOfTheCouplingAreKept) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    MeshData& mesh = wing.project.Mesh();
    std::vector<ElementFace> faces;
    for (int e = TransientWing::kNy * TransientWing::kFrontColumns; e < TransientWing::kNx * TransientWing::kNy; ++e)
        faces.push_back({e, e == TransientWing::kNx * TransientWing::kNy - 1 ? 2 : 1});
    std::vector<OutputSet> created;
    mesh.AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, faces, "rear.turned", created);
    ASSERT_EQ(created.size(), 1u);
    ASSERT_TRUE(wing.project.boundaries.Put(2, {"rear panels", created[0].setId}));
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    task->airspeed = 20000.0f;
    task->angleOfAttack = 2.0f;
    task->timeDuration = 0.07;
    task->iterateEquilibrium = true;
    task->couplingTolerance = 1e-15;  // every solve of the equilibrium start is made
    task->couplingMaxIterations = 14;
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    const std::string log = Joined(lines);
    const std::string turned = "WARNING: 2 edges join panels whose normals disagree";
    const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(turned, 0) == 0; });
    // The initialization's own, then ten of the fourteen solves of the start.
    EXPECT_EQ(count, 11) << log;
    EXPECT_TRUE(HasLine(lines, "WARNING: 4 more warnings of the solvers during the equilibrium start and the time "
                               "steps are not listed")) << log;
    EXPECT_TRUE(HasLine(lines, "WARNING: equilibrium start: not converged in 14 solves")) << log;
    EXPECT_TRUE(HasLine(lines, "Transient response complete: 7 steps, 2 frames recorded")) << log;
    const auto steps = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("WARNING: step ", 0) == 0; });
    EXPECT_EQ(steps, 5) << log;
    EXPECT_TRUE(HasLine(lines, "WARNING: step 5: the coupling did not converge in 14 iterations (pressure residual "));
    EXPECT_TRUE(HasLine(lines, "Coupling: 14.00 iterations per step on average, 14 at most")) << log;
    EXPECT_TRUE(HasLine(lines, "WARNING: the coupling did not converge in 7 step(s) within 14 iterations: raise the "
                               "maximum, or lower the time step"))
        << log;
}

// A stop while the steps run ends them between two steps (or at the solver
// operation it ended) and says where. The frames recorded so far are kept,
// as the run's partial results, and stay with the project when it is saved
// and opened again; the task is out of date.
TEST(TransientAeroelasticRun, AStopEndsTheStepsAndKeepsTheFramesSoFar) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    task->airspeed = 20000.0f;
    task->timeDuration = 50.0;  // 5000 steps
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (task->GetProgress() < 0.01f && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    task->Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const float paused = task->GetProgress();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FLOAT_EQ(task->GetProgress(), paused) << "a paused run does not step";
    task->Stop();
    const auto lines = WaitForRun(*task);
    const std::string log = Joined(lines);
    EXPECT_TRUE(HasLine(lines, "Stopped at step ")) << log;
    EXPECT_FALSE(HasLine(lines, "ERROR")) << log;
    EXPECT_TRUE(task->outOfDate);
    // "Transient response ended after step S of 5000: F frame(s) recorded",
    // and the results hold those F frames.
    int step = -1, frames = -1;
    for (const std::string& line : lines)
        std::sscanf(line.c_str(), "Transient response ended after step %d of 5000: %d frame(s) recorded", &step,
                    &frames);
    ASSERT_GT(step, 0) << log;
    EXPECT_EQ(frames, step / 10 + 1) << log;  // frame 0 and every tenth step
    auto framesOf = [](const TasksItem& t) {
        return t.Results().deformations.empty() ? -1 : static_cast<int>(t.Results().deformations[0]->cases.labels.size());
    };
    EXPECT_TRUE(task->Results().partial);
    EXPECT_EQ(framesOf(*task), frames);
    ASSERT_FALSE(task->Results().fieldResults.empty());
    EXPECT_EQ(task->Results().fieldResults[0]->values.size() % static_cast<std::size_t>(frames), 0u);

    ProjectData loaded;
    LoadReport report;
    ASSERT_TRUE(wing.SaveAndLoad("stopped", loaded, report));
    ASSERT_EQ(loaded.tasks.size(), 1u);
    EXPECT_TRUE(loaded.tasks[0]->Results().partial);
    EXPECT_EQ(framesOf(*loaded.tasks[0]), frames);
}

// A stop during the equilibrium start ends the run there, and the libraries
// speak to the task again: an edit its structural solver refuses (Poisson's
// ratio 0.5) reaches the solver at once and is told as an ERROR line by the
// next run.
TEST(TransientAeroelasticRun, AfterAStopInTheEquilibriumStartTheSolversStillReachTheLog) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    task->airspeed = 20000.0f;
    task->angleOfAttack = 2.0f;
    task->iterateEquilibrium = true;
    task->couplingTolerance = 1e-15;  // the start iterates until stopped
    task->couplingMaxIterations = 1000000;
    ASSERT_TRUE(task->RunAsync(wing.project));
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!HasLine(lines, "Time integration: ") && std::chrono::steady_clock::now() < deadline) {
        const auto poll = task->Poll();
        lines.insert(lines.end(), poll.lines.begin(), poll.lines.end());
        ASSERT_FALSE(poll.finished) << Joined(lines);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The structure's initialization follows that line; the start iterates
    // for as long as it is let.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    task->Stop();
    const auto rest = WaitForRun(*task);
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_TRUE(HasLine(lines, "Stopped during the equilibrium start")) << Joined(lines);
    EXPECT_TRUE(task->Results().Empty());

    wing.project.materials.items.at(1).poissonsRatio = 0.5;
    EXPECT_TRUE(task->IsAffectedByModelChange({DefinitionKind::Material, ModelEvent::Changed, 1}, wing.project));
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto again = WaitForRun(*task);
    EXPECT_TRUE(std::any_of(again.begin(), again.end(), [](const std::string& l) {
        return l.rfind("ERROR: ", 0) == 0 && l.find("Poisson") != std::string::npos;
    })) << Joined(again);
}

// One pass a step, from an impulsive start: no coupling lines, frame 0 at
// rest and undeformed, and a wake that grows by one row of the ten
// trailing-edge panels each step.
TEST(TransientAeroelasticRun, AnImpulsiveStartWithOnePassAStep) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    task->airspeed = 20000.0f;
    task->angleOfAttack = 2.0f;
    task->startFromEquilibrium = false;
    task->iterateCoupling = false;
    task->timeDuration = 0.05;
    task->fieldResultStride = 0;  // runs as 1, and is stored so
    task->requestWakeStrength.store(true);
    task->requestWakeScaling.store(true);
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    const std::string log = Joined(lines);
    EXPECT_FALSE(HasLine(lines, "ERROR")) << log;
    EXPECT_FALSE(HasLine(lines, "Coupling: ") || HasLine(lines, "Equilibrium start")) << log;
    EXPECT_TRUE(HasLine(lines, "Transient response complete: 5 steps, 6 frames recorded")) << log;
    EXPECT_EQ(task->fieldResultStride, 1);
    ASSERT_EQ(task->Results().deformations.size(), 1u);
    const DeformationData& d = *task->Results().deformations[0];
    EXPECT_EQ(d.cases.labels, (std::vector<std::string>{"t = 0.000 s", "t = 0.010 s", "t = 0.020 s", "t = 0.030 s",
                                                        "t = 0.040 s", "t = 0.050 s"}));
    const std::size_t nodes = d.vertexIndices.size();
    ASSERT_EQ(d.displacements.size(), 6 * nodes * 3);
    EXPECT_TRUE(std::all_of(d.displacements.begin(), d.displacements.begin() + nodes * 3, [](float u) { return u == 0.0f; }));
    // Lifted: the tip's leading edge rises (its trailing edge first dips, as
    // the lift behind the shear centre twists the wing nose up).
    EXPECT_GT(VertexHistory(*task, TransientWing::Node(0, TransientWing::kNy)).back(), 1.0) << "lifted";
    for (const auto& field : task->Results().fieldResults) {
        if (field->name == "Displacement Magnitude" || field->name == "Von Mises Stress") {
            EXPECT_EQ(field->valueMin, 0.0f) << field->name;
        }
    }
    ASSERT_EQ(task->Results().meshResults.size(), 2u);
    for (const auto& wake : task->Results().meshResults) {
        ASSERT_EQ(wake->caseFaceOffsets.size(), 7u) << wake->name;
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(wake->caseFaceOffsets[f + 1] - wake->caseFaceOffsets[f], 10 * f) << wake->name << " frame " << f;
        EXPECT_EQ(wake->values.size(), wake->faceVertexIndices.size()) << wake->name;
        EXPECT_EQ(wake->casePointOffsets.back() * 3, static_cast<int>(wake->points.size())) << wake->name;
    }
    EXPECT_EQ(task->Results().meshResults[0]->name, "Wake Scaling");
    EXPECT_EQ(task->Results().meshResults[1]->name, "Wake Strength");

    // Saved with its results and opened again: the frames of the deformation
    // and of the fields come back whole.
    ProjectData loaded;
    LoadReport report;
    ASSERT_TRUE(wing.SaveAndLoad("tarvolen_transient_results", loaded, report));
    ASSERT_EQ(loaded.tasks.size(), 1u);
    const TasksItem& back = *loaded.tasks[0];
    EXPECT_FALSE(back.outOfDate);
    ASSERT_EQ(back.Results().deformations.size(), 1u);
    EXPECT_EQ(back.Results().deformations[0]->displacements, d.displacements);
    EXPECT_EQ(back.Results().deformations[0]->cases.labels, d.cases.labels);
    ASSERT_EQ(back.Results().fieldResults.size(), task->Results().fieldResults.size());
    for (std::size_t k = 0; k < back.Results().fieldResults.size(); ++k)
        EXPECT_EQ(back.Results().fieldResults[k]->values, task->Results().fieldResults[k]->values) << task->Results().fieldResults[k]->name;
}

// A wake whose frames would pass their budget is recorded up to there; the
// later frames hold none, and the run says from when.
TEST(TransientAeroelasticRun, TheWakeIsRecordedWithinItsBudget) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    task->airspeed = 20000.0f;
    task->startFromEquilibrium = false;
    task->timeDuration = 0.05;
    task->fieldResultStride = 1;
    task->requestWakeStrength.store(true);
    task->maxWakeBytes = 6000.0;  // passed by the wake of the fourth step (frames of 0 to 30 panels so far)
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    EXPECT_TRUE(HasLine(lines, "WARNING: the wake is not recorded from t = 0.040 s on: its frames would need more than "))
        << Joined(lines);
    ASSERT_EQ(task->Results().meshResults.size(), 1u);
    EXPECT_EQ(task->Results().meshResults[0]->caseFaceOffsets, (std::vector<std::int32_t>{0, 0, 10, 30, 60, 60, 60}));
    EXPECT_EQ(task->Results().meshResults[0]->casePointOffsets.size(), 7u);
}

// Panels that move with the structure give the motion of frozen panels while
// it is small: the tip's swing after an impulsive start, each frame.
TEST(TransientAeroelasticRun, MovingPanelsAgreeWithFrozenOnesForASmallMotion) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    std::vector<std::vector<double>> histories;
    for (const bool frozen : {true, false}) {
        auto task = MakeTask(wing);
        ASSERT_TRUE(task);
        task->airspeed = 20000.0f;
        task->angleOfAttack = 0.2f;
        task->startFromEquilibrium = false;
        task->frozenGeometry = frozen;
        task->timeDuration = 0.3;
        task->fieldResultStride = 1;
        ASSERT_TRUE(task->RunAsync(wing.project));
        const auto lines = WaitForRun(*task);
        EXPECT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
        EXPECT_TRUE(HasLine(lines, frozen ? "Aerodynamic geometry: frozen" : "Aerodynamic geometry: moving with the structure"));
        histories.push_back(VertexHistory(*task, TransientWing::TipTrailingEdge()));
    }
    ASSERT_EQ(histories[0].size(), 31u);
    ASSERT_EQ(histories[1].size(), 31u);
    const double peak = *std::max_element(histories[0].begin(), histories[0].end());
    EXPECT_GT(peak, 5.0);
    for (std::size_t f = 0; f < 31; ++f) EXPECT_NEAR(histories[1][f], histories[0][f], 0.03 * peak) << "frame " << f;
}

// A new task's start: the structure solved once under the air of the
// undeformed shape, the change of the air left over named by its residual.
TEST(TransientAeroelasticRun, ANewTasksStartSolvesTheStructureOnce) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    auto task = MakeTask(wing);
    ASSERT_TRUE(task);
    task->airspeed = 20000.0f;
    task->angleOfAttack = 2.0f;
    task->timeDuration = 0.02;
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    const std::string log = Joined(lines);
    const std::string key = "Equilibrium start: structure solved once, the air's change with the deformation left over "
                            "(pressure residual ";
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; });
    ASSERT_NE(line, lines.end()) << log;
    // The residual: the pressure the deformed wing's twist adds, a small part.
    const double residual = std::stod(line->substr(key.size()));
    EXPECT_GT(residual, 1e-4);
    EXPECT_LT(residual, 0.5);
    EXPECT_GT(VertexHistory(*task, TransientWing::TipTrailingEdge()).front(), 1.0) << "frame 0 bent by the steady lift";
}

}  // namespace

// What a start or a wake costs in accuracy is told: a single-solve start whose
// deformed wing carries a pressure far from the one it was solved under, and a
// wake cut short of the distance a run travels.
TEST(TransientAeroelasticRun, AStartAwayFromEquilibriumAndACutWakeAreTold) {
    TransientWing wing;
    ASSERT_TRUE(wing.ok);
    const struct {
        const char* what;
        float airspeed;  // mm/s
        bool iterate;
        float wakeLength;  // mm; 0: the library's default
        double duration;   // s
        bool startWarning, wakeWarning;
    } cases[] = {
        {"near its flutter speed, solved once", 20000.0f, false, 0.0f, 0.02, true, false},
        {"near its flutter speed, iterated", 20000.0f, true, 0.0f, 0.02, false, false},
        {"slow, solved once", 5000.0f, false, 0.0f, 0.02, false, false},
        {"a run longer than its wake", 5000.0f, false, 2000.0f, 0.5, false, true},
        {"a run within its wake", 5000.0f, false, 2000.0f, 0.2, false, false},
    };
    for (const auto& c : cases) {
        auto task = MakeTask(wing);
        ASSERT_TRUE(task);
        task->airspeed = c.airspeed;
        task->angleOfAttack = 2.0f;
        task->iterateEquilibrium = c.iterate;
        task->wakeLength = c.wakeLength;
        task->timeDuration = c.duration;
        task->timeIncrement = 0.01;
        ASSERT_TRUE(task->RunAsync(wing.project));
        const auto lines = WaitForRun(*task);
        const std::string log = Joined(lines);
        EXPECT_TRUE(HasLine(lines, "Transient response complete")) << c.what << "\n" << log;
        EXPECT_EQ(HasLine(lines, "WARNING: equilibrium start: the pressure of the deformed wing differs"), c.startWarning)
            << c.what << "\n" << log;
        EXPECT_EQ(HasLine(lines, "WARNING: the wake keeps "), c.wakeWarning) << c.what << "\n" << log;
        if (c.wakeWarning) {
            EXPECT_TRUE(HasLine(lines, "WARNING: the wake keeps 40 rows, 2000 long (2 times the wing's length along the "
                                       "flow), while the run travels 2500:"))
                << log;
        }
    }
}
