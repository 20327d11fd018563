// The aeroelastic task types on the Goland-like wing of GolandWing.h: flutter
// and divergence speeds against strip and panel theory, the static run's
// spar deflection against beam theory, the bounds of the flutter settings and
// the task records in the project file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../../../outside/voran_core/Voran.h"
#include "GolandWing.h"
#include "PlateWing.h"
#include "TaskRunSupport.h"
#include "TempDir.h"
#include "WingBoxModel.h"
#include "outside/voran_core.h"
#include "tests/theodorsen.h"
#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/ItemLists.h"
#include "projectfile/ProjectFile.h"
#include "tasks/FlutterTask.h"
#include "tasks/StaticAeroelasticTask.h"
#include "tasks/TaskModel.h"

namespace {

using namespace fixtures;

constexpr double kPi = 3.141592653589793;

// References: Goland's wing flutters at 137 m/s (445 ft/s) at sea level, at
// 70 rad/s (11.1 Hz), by strip theory; three-dimensional lifting-surface
// results (vortex and doublet lattices) put it higher, near 165 m/s at about
// the same frequency, the tips carrying less lift. Accepted here: 130 to
// 175 m/s and 10 to 12.5 Hz (the model's torsion inertia, 7.9 instead of
// 8.64 kg m, and its mode count make it Goland-like, not Goland's).
// Divergence by strip theory of a uniform cantilever: q_D = (pi/2)^2 GJ /
// (e c a0 L^2), e the distance of the quarter chord ahead of the elastic
// axis, a0 = 2 pi; the panel method's finite aspect ratio lowers the lift
// slope to about 2 pi A / (A + 2) (A of the whole wing) and the tips unload
// it further, so the accepted band runs from the strip-theory speed to 1.15
// times the lifting-line one. The answers do not change when the wake's rows
// are halved and the wake made twice as long (within 1 %).
TEST(FlutterTask, GolandLikeWingFluttersAndDivergesWhereStripAndPanelTheoriesPutIt) {
    GolandWing wing;
    auto task = wing.MakeTask<TasksItemAfl>(6026);
    ASSERT_TRUE(task);
    task->startAirspeed = 50000.0;  // 50 m/s
    task->endAirspeed = 450000.0;   // 450 m/s
    task->airspeedIncrement = 5000.0;
    task->numModes = 8;
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    const TableResult* points = FindTable(*task, "Flutter Points");
    ASSERT_TRUE(points) << Joined(lines);
    ASSERT_EQ(points->columnLabels.size(), 5u);
    double flutterSpeed = 0.0, flutterHz = 0.0, divergenceSpeed = 0.0;
    for (std::size_t r = 0; r < points->rowLabels.size(); ++r) {
        const double V = TableCell(*points, r, 0), f = TableCell(*points, r, 1);
        if (points->rowLabels[r].rfind("Flutter ", 0) == 0 && flutterSpeed == 0.0) flutterSpeed = V, flutterHz = f;
        if (points->rowLabels[r].rfind("Divergence ", 0) == 0 && divergenceSpeed == 0.0) divergenceSpeed = V;
        // The reduced frequency and dynamic pressure of each point follow from its speed and frequency.
        EXPECT_NEAR(TableCell(*points, r, 3), f * 2 * kPi * GolandWing::kChord / 2 / V, 1e-6);
        EXPECT_NEAR(TableCell(*points, r, 4), double(task->density) * 0.5 * V * V, 1e-9 * V * V);
    }
    EXPECT_GT(flutterSpeed, 130000.0) << Joined(lines);
    EXPECT_LT(flutterSpeed, 175000.0) << Joined(lines);
    EXPECT_GT(flutterHz, 10.0);
    EXPECT_LT(flutterHz, 12.5);
    EXPECT_TRUE(HasLine(lines, "Flutter at airspeed 1.")) << Joined(lines);

    const double e = (GolandWing::kAxis - 0.25) * GolandWing::kChord, L = GolandWing::kSemispan;
    const double qStrip = kPi * kPi / 4 * GolandWing::kGJ / (e * GolandWing::kChord * 2 * kPi * L * L);
    const double vStrip = std::sqrt(2 * qStrip / double(task->density));
    const double A = 2 * L / GolandWing::kChord;
    const double vLiftingLine = vStrip * std::sqrt((A + 2) / A);
    EXPECT_NEAR(vStrip, 252000.0, 3000.0) << "the closed form itself";
    EXPECT_GT(divergenceSpeed, vStrip) << Joined(lines);
    EXPECT_LT(divergenceSpeed, 1.15 * vLiftingLine) << Joined(lines);

    // V-g and V-f of every mode, damping first; the modes table; the mode
    // shape of the first flutter point at two phases.
    ASSERT_EQ(task->Results().curves.size(), 16u);
    EXPECT_EQ(task->Results().curves[0]->name.rfind("Damping g - Mode 1 (", 0), 0u) << task->Results().curves[0]->name;
    EXPECT_EQ(task->Results().curves[1]->name.rfind("Frequency [Hz] - Mode 1 (", 0), 0u);
    EXPECT_EQ(task->Results().curves[0]->x.size(), 81u);
    EXPECT_EQ(task->Results().curves[0]->xLabel, "Airspeed");
    EXPECT_LT(task->Results().curves[0]->y.front(), 0.0) << "the air damps the bending mode at the lowest airspeed";
    const TableResult* modes = FindTable(*task, "Modes");
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->rowLabels.size(), 8u);
    // First bending of a uniform cantilever: 1.875^2 sqrt(EI / (m L^4)) / 2 pi.
    const double bending = 1.875104 * 1.875104 * std::sqrt(GolandWing::kEI / (GolandWing::kMass * std::pow(L, 4))) / (2 * kPi);
    EXPECT_NEAR(TableCell(*modes, 0, 0), bending, 0.05 * bending);
    ASSERT_EQ(task->Results().deformations.size(), 1u);
    EXPECT_EQ(task->Results().deformations[0]->name, "Flutter Mode Shape");
    EXPECT_EQ(task->Results().deformations[0]->displacements.size(), task->nodeVertices.size() * 3 * 2);
    ASSERT_EQ(task->Results().resultCaseNames.size(), 2u);
    EXPECT_EQ(task->Results().resultCaseNames[1].rfind("Flutter mode (flutter at 1.", 0), 0u) << task->Results().resultCaseNames[1];
    EXPECT_NE(task->Results().resultCaseNames[1].find("phase 90 deg"), std::string::npos);

    // A wake twice as long with rows half as long gives the same answers.
    task->wakeLength *= 2.0f;
    task->wakeRows *= 2;
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto finer = WaitForRun(*task);
    ASSERT_FALSE(HasLine(finer, "ERROR")) << Joined(finer);
    points = FindTable(*task, "Flutter Points");
    ASSERT_TRUE(points);
    EXPECT_NEAR(TableCell(*points, 0, 0), flutterSpeed, 0.01 * flutterSpeed) << Joined(finer);
    EXPECT_NEAR(TableCell(*points, 0, 1), flutterHz, 0.01 * flutterHz) << Joined(finer);
}

// The small root of (2 e + e^2) q^2 - 13 (1 + e) q + 36 = 0, without cancellation.
double MirrorRoot(double e) {
    const double c2 = 2.0 * e + e * e, c1 = 13.0 * (1.0 + e);
    return 72.0 / (c1 + std::sqrt(c1 * c1 - 144.0 * c2));
}

// Divergence from the steady forces: the positive roots of det(K - q Q0) up
// to the largest dynamic pressure, against the determinant in closed form.
TEST(FlutterTask, SteadyDivergenceIsTheRootOfTheSteadyDeterminant) {
    struct Case {
        const char* name;
        std::vector<double> K, Q0;
        double qMax;
        std::vector<double> roots;
    };
    const std::vector<Case> cases = {
        // (4 - q)(9 - q) - q^2 = 36 - 13 q: one root.
        {"coupled", {4, 0, 0, 9}, {1, 2, 0.5, 1}, 10.0, {36.0 / 13.0}},
        // Uncoupled: 4 / 1 and 9 / 2, the second past qMax in the other row.
        {"two", {4, 0, 0, 9}, {1, 0, 0, 2}, 10.0, {4.0, 4.5}},
        {"one below qMax", {4, 0, 0, 9}, {1, 0, 0, 2}, 4.2, {4.0}},
        // 36 + q^2: the air only turns the modes into each other, no divergence.
        {"none", {4, 0, 0, 9}, {0, 1, -1, 0}, 100.0, {}},
        // A typical section's steady forces (lift and moment of the pitch
        // only, elastic axis 0.7 semichords aft of the aerodynamic centre):
        // q_D = K_aa / Q_aa whatever the plunge stiffness.
        {"typical section", {20 * kPi * 0.36, 0, 0, 20 * kPi * 0.25}, {0, -2 * kPi, 0, 2 * kPi * 0.7}, 10.0,
         {20 * kPi * 0.25 / (2 * kPi * 0.7)}},
        // Two mirror-image "coupled" sections, their steady forces coupled by
        // e = 1e-6: the symmetric and antisymmetric roots 36 / (13 (1 +- e))
        // (to first order; exactly the small root of (2 e' + e'^2) q^2 -
        // 13 (1 + e') q + 36 = 0 with e' = +-e) lie 2e-6 apart, well within a
        // scan's step.
        {"mirror-image pair",
         {4, 0, 0, 0, 0, 9, 0, 0, 0, 0, 4, 0, 0, 0, 0, 9},
         {1, 2, 1e-6, 0, 0.5, 1, 0, 1e-6, 1e-6, 0, 1, 2, 0, 1e-6, 0.5, 1},
         10.0,
         {MirrorRoot(1e-6), MirrorRoot(-1e-6)}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(c.K.size()))));
        const std::vector<double> roots = FlutterSteadyDivergence(n, c.K, c.Q0, c.qMax);
        ASSERT_EQ(roots.size(), c.roots.size()) << c.name;
        for (std::size_t i = 0; i < roots.size(); ++i) EXPECT_NEAR(roots[i], c.roots[i], 1e-12 * c.roots[i]) << c.name;
    }
    // The mode each root belongs to: its null vector's largest component.
    EXPECT_EQ(FlutterDivergenceMode(2, {4, 0, 0, 9}, {1, 0, 0, 2}, 4.0), 0);
    EXPECT_EQ(FlutterDivergenceMode(2, {4, 0, 0, 9}, {1, 0, 0, 2}, 4.5), 1);
    EXPECT_EQ(FlutterDivergenceMode(2, {4, 0, 0, 9}, {1, 2, 0.5, 1}, 36.0 / 13.0), 0);  // null vector (4.5, 1)
    EXPECT_EQ(FlutterDivergenceMode(2, {4, 0, 0, 9}, {1}, 1.0), -1);
    EXPECT_TRUE(FlutterSteadyDivergence(2, {4, 0, 0, 9}, {1, 0}, 10.0).empty()) << "a table of the wrong size";
    EXPECT_TRUE(FlutterSteadyDivergence(2, {4, 0, 0, 9}, {1, 0, 0, 2}, 0.0).empty());
}

// The p-k solution's divergence points move to the steady determinant's
// roots, one root each, the closest first; a root in range that none took is
// a divergence too, one past the last airspeed is not.
TEST(FlutterTask, DivergencePointsTakeTheRootsOfTheSteadyDeterminant) {
    std::vector<FlutterPoint> found{{100.0, 5.0, 3}, {200.0, 0.0, 0}, {201.0, 0.0, 1}, {290.0, 0.0, 2}};
    const std::vector<double> roots{199.0, 203.0, 250.0, 400.0};
    const std::vector<std::size_t> added =
        PlaceSteadyDivergences(found, roots, 10.0, 50.0, 300.0, [](std::size_t r) { return 10 + static_cast<int>(r); });
    EXPECT_EQ(added, std::vector<std::size_t>{2});
    const std::vector<double> speeds{100.0, 199.0, 203.0, 250.0, 290.0};
    const std::vector<int> modes{3, 0, 1, 12, 2};
    ASSERT_EQ(found.size(), speeds.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].airspeed, speeds[i]) << i;
        EXPECT_EQ(found[i].mode, modes[i]) << i;
    }
    EXPECT_EQ(found[0].frequency, 5.0) << "a flutter point stays where it is";

    // Two pairs of modes (the mirror-image halves) diverging a step apart, the
    // grid's points of the first pair low (330, the interval's bottom): each
    // pair takes its own roots, though the second pair's points lie closer to
    // the first pair's roots.
    std::vector<FlutterPoint> pairs{{330.0, 0.0, 0}, {330.0, 0.0, 1}, {340.0, 0.0, 3}, {340.0, 0.0, 2}};
    EXPECT_TRUE(PlaceSteadyDivergences(pairs, {346.23, 335.35, 345.67, 335.47}, 10.0, 50.0, 450.0,
                                       [](std::size_t) { return 0; })
                    .empty());
    const std::vector<double> placed{335.35, 335.47, 345.67, 346.23};
    ASSERT_EQ(pairs.size(), placed.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].airspeed, placed[i]) << i;
    EXPECT_EQ(pairs[0].mode + pairs[1].mode, 1) << "modes 1 and 2 take the first pair's roots";
}

// The bundled wing box's flutter task, as the example sets it: the points of
// its table are the crossings of its own V-g curves. The library's search on
// the curves gives every point of the table within one airspeed step and of
// the same mode (the table refines a flutter point by p-k solutions within
// its step, and places a divergence point at the steady forces' root); every root of the steady
// forces in the range is the crossing of a branch (the halves' modes come in
// mirror-image pairs, each pair's two divergences close together), so the
// run warns of none.
TEST(FlutterTask, TheWingBoxTablesPointsAreTheCrossingsOfItsCurves) {
    wing_box::Document d;
    std::string problems;
    const LogLine log = [&](const std::string& line) {
        if (line.rfind("ERROR", 0) == 0) problems += line + "\n";
    };
    wing_box::Build(d, log);
    ASSERT_TRUE(wing_box::AddModelAndTasks(d, log)) << problems;
    std::shared_ptr<TasksItemAfl> task;
    for (const auto& t : d.project->tasks)
        if (auto f = std::dynamic_pointer_cast<TasksItemAfl>(t)) task = f;
    ASSERT_TRUE(task);
    task->requestDisplacements.store(false);
    ASSERT_TRUE(task->RunAsync(*d.project));
    const std::vector<std::string> lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_FALSE(HasLine(lines, "WARNING")) << Joined(lines);
    const auto& curves = task->Results().curves;
    ASSERT_EQ(curves.size() % 2, 0u);
    const int n = static_cast<int>(curves.size() / 2);
    ASSERT_GT(n, 0);
    const std::vector<double> speeds = curves[0]->x;
    const std::size_t S = speeds.size();
    std::vector<double> g(S * n), hz(S * n);
    for (int i = 0; i < n; ++i)
        for (std::size_t s = 0; s < S; ++s) {
            g[s * n + i] = curves[2 * i]->y[s];
            hz[s * n + i] = curves[2 * i + 1]->y[s];
        }
    const std::vector<FlutterPoint> crossings = FindFlutterPoints(n, speeds, g, hz);
    const TableResult* points = FindTable(*task, "Flutter Points");
    ASSERT_TRUE(points) << Joined(lines);
    const double step = speeds[1] - speeds[0];
    std::vector<char> used(crossings.size(), 0);
    int divergences = 0;
    for (std::size_t r = 0; r < points->rowLabels.size(); ++r) {
        const double speed = TableCell(*points, r, 0), frequency = TableCell(*points, r, 1);
        const int mode = static_cast<int>(TableCell(*points, r, 2)) - 1;
        const bool flutter = frequency > 0.0;
        divergences += flutter ? 0 : 1;
        std::size_t match = crossings.size();
        for (std::size_t c = 0; c < crossings.size() && match == crossings.size(); ++c)
            if (!used[c] && crossings[c].mode == mode && (crossings[c].frequency > 0.0) == flutter &&
                std::fabs(crossings[c].airspeed - speed) <= step)
                match = c;
        ASSERT_LT(match, crossings.size()) << points->rowLabels[r] << " at " << speed << ", mode " << mode + 1
                                           << ": no crossing of its curves\n" << Joined(lines);
        used[match] = 1;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), 1), static_cast<long>(crossings.size()))
        << "every crossing of the curves is a point of the table";
    EXPECT_GE(divergences, 10) << "the steady forces' ten roots up to 450 m/s";
    // The first divergence is the steady determinant's first root.
    const std::string steady = "Divergence from the steady forces, det(K - q Q(k = 0)) = 0: airspeed ";
    double first = 0.0;
    for (const std::string& line : lines)
        if (first == 0.0 && line.rfind(steady, 0) == 0) first = std::atof(line.c_str() + steady.size());
    double firstPoint = 0.0;
    for (std::size_t r = 0; r < points->rowLabels.size() && firstPoint == 0.0; ++r)
        if (!(TableCell(*points, r, 1) > 0.0)) firstPoint = TableCell(*points, r, 0);
    EXPECT_NEAR(firstPoint, first, 1e-4 * first) << Joined(lines);
}

// The p-k solution of a typical section (M and K its matrices, t its
// Theodorsen tables) at the samples' airspeeds, by the panel-method library.
FlutterPkSolve SectionPkSolve(const theodorsen::Section& s, const theodorsen::Tables& t, const std::vector<double>& M,
                              const std::vector<double>& K) {
    return [&s, &t, &M, &K](FlutterSamples& x) {
        const int S = static_cast<int>(x.speeds.size());
        x.damping.assign(2 * S, 0.0);
        x.frequencies.assign(2 * S, 0.0);
        x.vectorsReal.assign(4 * S, 0.0);
        x.vectorsImaginary.assign(4 * S, 0.0);
        return VORAN::solveFlutterPk(2, M.data(), K.data(), nullptr, 0.0, static_cast<int>(t.k.size()), t.k.data(),
                                     t.re.data(), t.im.data(), s.b, s.rho, S, x.speeds.data(), x.damping.data(),
                                     x.frequencies.data(), x.vectorsReal.data(), x.vectorsImaginary.data());
    };
}

// Typical sections on coarse airspeed grids (20 and 40 airspeeds from 0.4
// and 0.2 to 8, in b omega_alpha), Theodorsen's forces tabled at k = 0 and
// 80 reduced frequencies: the refined points (the divergence at the steady
// determinant's root, as the task places it) against the closed-form
// divergence U / (b omega_alpha) = sqrt(mu r^2 / (2 (a + 1/2))) and the exact
// flutter determinant. On the grid alone, a flutter beyond the divergence is
// interpolated over a step across which its damping curves (0.8 % off on 20
// airspeeds).
TEST(FlutterTask, RefinedPointsOfTypicalSectionsOnCoarseGridsAreTheExactOnes) {
    struct Case {
        const char* name;
        theodorsen::Section section;
    };
    const Case cases[] = {
        {"divergence first", {0.2, -0.1, 20.0, 0.25, 0.6}},
        {"flutter first (Hodges and Pierce)", {-0.2, 0.1, 20.0, 0.24, 0.4}},
    };
    for (const Case& c : cases)
        for (int count : {20, 40}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " airspeeds");
            const theodorsen::Section& s = c.section;
            const theodorsen::Tables t = theodorsen::sectionTables(s);
            const std::vector<double> M = s.M(), K = s.K();
            const FlutterPkSolve solve = SectionPkSolve(s, t, M, K);
            FlutterSamples x;
            for (int i = 1; i <= count; ++i) x.speeds.push_back(8.0 * i / count);
            ASSERT_EQ(solve(x), 0);
            const std::vector<FlutterPoint> coarse = FindFlutterPoints(2, x.speeds, x.damping, x.frequencies);
            // A solution started within the grid need not number its
            // branches as the one over the whole grid: here they come swapped.
            int calls = 0, solved = 0;
            const FlutterPkSolve swapped = [&](FlutterSamples& y) {
                ++calls;
                solved += static_cast<int>(y.speeds.size());
                const int code = solve(y);
                for (std::size_t a = 0; a < y.speeds.size(); ++a) {
                    std::swap(y.damping[2 * a], y.damping[2 * a + 1]);
                    std::swap(y.frequencies[2 * a], y.frequencies[2 * a + 1]);
                    for (int c = 0; c < 2; ++c) {
                        std::swap(y.vectorsReal[4 * a + c], y.vectorsReal[4 * a + 2 + c]);
                        std::swap(y.vectorsImaginary[4 * a + c], y.vectorsImaginary[4 * a + 2 + c]);
                    }
                }
                return code;
            };
            std::vector<FlutterPoint> points = RefineFlutterPoints(2, x, swapped);
            EXPECT_LE(calls, 4);
            // The divergence at the steady determinant's root, as the task places it.
            const std::vector<double> steady(t.re.begin(), t.re.begin() + 4);
            const double step = x.speeds[1] - x.speeds[0], top = x.speeds.back() + step;
            std::vector<double> rootSpeeds;
            for (double q : FlutterSteadyDivergence(2, K, steady, 0.5 * s.rho * top * top))
                rootSpeeds.push_back(std::sqrt(2.0 * q / s.rho));
            PlaceSteadyDivergences(points, rootSpeeds, step, x.speeds.front(), x.speeds.back(),
                                   [&](std::size_t) { return 1; });
            const double divergence = std::sqrt(s.mu * s.r2 / (2.0 * (s.a + 0.5)));
            const theodorsen::Determinant exact = theodorsen::determinantFlutter(s);
            const FlutterPoint* diverges = nullptr;
            const FlutterPoint* flutters = nullptr;
            for (const FlutterPoint& p : points) {
                if (!diverges && !(p.frequency > 0.0)) diverges = &p;
                if (!flutters && p.frequency > 0.0) flutters = &p;
            }
            ASSERT_TRUE(diverges && flutters) << coarse.size() << " points on the grid";
            double coarseFlutter = 0.0;
            for (const FlutterPoint& p : coarse)
                if (coarseFlutter == 0.0 && p.frequency > 0.0) coarseFlutter = p.airspeed;
            std::printf("%s, %d airspeeds (and %d in %d refining passes): divergence %.5f (closed form %.5f), "
                        "flutter %.5f (grid alone %.5f; determinant %.5f), omega %.5f (determinant %.5f)\n",
                        c.name, count, solved, calls, diverges->airspeed, divergence, flutters->airspeed,
                        coarseFlutter, exact.speed, 2.0 * kPi * flutters->frequency, exact.frequency);
            EXPECT_NEAR(diverges->airspeed, divergence, 1e-3 * divergence);
            EXPECT_NEAR(flutters->airspeed, exact.speed, 1e-3 * exact.speed);
            EXPECT_NEAR(2.0 * kPi * flutters->frequency, exact.frequency, 1e-3 * exact.frequency);
            EXPECT_EQ(points.front().frequency > 0.0, exact.speed < divergence);
        }
}

// A p-k solution that fails within a step leaves the point as the grid gives it.
TEST(FlutterTask, ARefinementWhoseSolutionFailsKeepsThePointsOfTheGrid) {
    const theodorsen::Section s{-0.2, 0.1, 20.0, 0.24, 0.4};
    const theodorsen::Tables t = theodorsen::sectionTables(s);
    const std::vector<double> M = s.M(), K = s.K();
    int calls = 0;
    const FlutterPkSolve section = SectionPkSolve(s, t, M, K);
    const FlutterPkSolve solve = [&](FlutterSamples& x) { return calls++ > 0 ? 45 : section(x); };
    FlutterSamples x;
    for (int i = 1; i <= 20; ++i) x.speeds.push_back(0.4 * i);
    ASSERT_EQ(solve(x), 0);
    const std::vector<FlutterPoint> grid = FindFlutterPoints(2, x.speeds, x.damping, x.frequencies);
    ASSERT_FALSE(grid.empty());
    const std::vector<FlutterPoint> points = RefineFlutterPoints(2, x, solve);
    EXPECT_GT(calls, 1);
    ASSERT_EQ(points.size(), grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) EXPECT_EQ(points[i].airspeed, grid[i].airspeed);
}

// A plate wing of aspect ratio 10 (chord 500, span 5000 mm, clamped at the
// root y = 0) whose front third is 6 mm thick and the rest 1.5 mm, 6 x 40
// quads, 10 modes, 20 to 200 m/s. The p-k solution lists a "divergence" near
// 110 m/s, where a branch turns real with a positive real part; the steady
// forces of the same modes do not diverge there (det(K - q Q_R(0)) keeps its
// sign up to 205 m/s): the run says so, and flutter comes first. Its wake
// rows, the task's 200 mm, are named as too long for a 500 mm chord.
TEST(FlutterTask, SteppedPlateWingsRealRootIsNoStaticDivergence) {
    wing_box::Document d;
    std::string problems;
    const LogLine log = [&](const std::string& line) {
        if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0) problems += line + "\n";
    };
    constexpr double chord = 500.0, span = 5000.0, seam = chord / 3.0;
    for (const auto& [name, x0, x1, divisions] :
         {std::tuple{"front_edge", 0.0, seam, 2}, std::tuple{"rear_edge", seam, chord, 4}}) {
        auto edge = std::make_unique<MeshItemSpline>(name);
        edge->points.points = {x0, 0.0, 0.0, x1, 0.0, 0.0};
        edge->points.cellTexts = {"", "", "", "", "", ""};
        edge->divisions.value = divisions;
        wing_box::Add(d, std::move(edge), log);
    }
    for (const auto& [name, line] : {std::pair{"front_plate", "front_edge"}, std::pair{"rear_plate", "rear_edge"}}) {
        auto plate = std::make_unique<MeshItemExtrudeLineElementSet>(name);
        plate->inputSet = wing_box::SetId(d, SetKind::Line, line);
        plate->direction[0].value = 0.0;
        plate->direction[1].value = 1.0;
        plate->direction[2].value = 0.0;
        plate->length.value = span;
        plate->divisions.value = 40;
        wing_box::Add(d, std::move(plate), log);
    }
    auto join = std::make_unique<MeshItemMergeCoincidentVertices>("join");
    join->mergeDistance.value = 1e-3;
    wing_box::Add(d, std::move(join), log);
    d.operations.current = static_cast<int>(d.operations.operations.size()) - 1;

    ProjectData& project = *d.project;
    const MeshData& mesh = std::as_const(project).Mesh();
    bool placed = true;
    auto item = flutter_plate::ItemPlacer(d, log, placed);
    const int alloy = item(std::make_unique<ModelItemCreateMaterial>("aluminium"), [](MaterialDef& r) {
        r.youngsModulus = 71700.0;
        r.poissonsRatio = 0.33;
        r.density = 2.81e-9;
    });
    std::vector<std::int32_t> structures, surfaces;
    for (const auto& [name, thickness] : {std::pair{"front_plate", 6.0}, std::pair{"rear_plate", 1.5}}) {
        const int sheet = item(std::make_unique<ModelItemCreateShellProperty>(name), [&](ShellPropertyDef& r) {
            r.materialId = alloy;
            r.thickness = thickness;
        });
        structures.push_back(item(std::make_unique<ModelItemCreateShellStructure>(name), [&](ShellStructureDef& r) {
            r.shellPropertyId = sheet;
            r.surfaceSetId = FindSetIdByName(mesh.surfaceSets, name);
        }));
        surfaces.push_back(item(std::make_unique<ModelItemCreateBoundary>(std::string(name) + "_surface"),
                                [&](BoundaryDef& r) { r.faceSetId = FindSetIdByName(mesh.faceSets, std::string(name) + ".front"); }));
    }
    std::vector<ConstraintRow> root;
    const double* xyz = mesh.library ? mesh.library->GetVertexElementsDefinition() : nullptr;
    for (std::size_t v = 0; xyz && v < mesh.vertexIds.size(); ++v)
        if (std::abs(xyz[3 * v + 1]) < 1e-6 * span) root.push_back({TargetKind::Node, mesh.vertexIds[v], 63});
    ASSERT_EQ(root.size(), 7u);
    const int clamp = item(std::make_unique<ModelItemCreateConstraint>("clamp"), [&](ConstraintDef& r) { r.rows = root; });
    auto flutter = std::make_shared<TasksItemAfl>("aeroelasticity_flutter_1", 0);
    flutter->selection.selectedBoundaries = surfaces;
    flutter->selection.selectedShellStructures = structures;
    flutter->selection.selectedConstraints = {clamp};
    flutter->refSpan = static_cast<float>(span);
    flutter->refMac = static_cast<float>(chord);
    flutter->refArea = static_cast<float>(span * chord);
    flutter->refOrigin[0] = static_cast<float>(0.25 * chord);
    flutter->numModes = 10;
    flutter->reducedFrequencyCount = 8;
    flutter->startAirspeed = 20000.0;
    flutter->endAirspeed = 200000.0;
    flutter->airspeedIncrement = 5000.0;
    project.tasks = {flutter};
    ASSERT_TRUE(placed);
    ASSERT_TRUE(problems.empty()) << problems;
    ASSERT_TRUE(flutter->RunAsync(project));
    const std::vector<std::string> lines = WaitForRun(*flutter);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_FALSE(HasLine(lines, "Divergence from the steady forces")) << Joined(lines);
    // The task's wake (100 rows over 20 m: 200 mm) is short against the
    // shortest wavelength of its highest reduced frequency (2 pi 250 / 1.55,
    // about 1 m).
    EXPECT_FALSE(HasLine(lines, "WARNING: Wake rows")) << Joined(lines);
    std::vector<std::string> points;
    for (const std::string& line : lines)
        if (line.rfind("Flutter at", 0) == 0 || line.rfind("Divergence at", 0) == 0) points.push_back(line);
    ASSERT_FALSE(points.empty()) << Joined(lines);
    EXPECT_EQ(points.front().rfind("Flutter at", 0), 0u) << Joined(lines);
    for (const std::string& point : points) {
        if (point.rfind("Divergence at", 0) == 0) {
            EXPECT_TRUE(HasLine(lines, "WARNING: Mode ")) << "an unconfirmed divergence is named\n" << Joined(lines);
        }
    }
    // Ten rows over the wake (2 m each) are long against it: the warning
    // names the rows that would hold, two thirds of the wavelength.
    flutter->wakeRows = 10;
    ASSERT_TRUE(flutter->RunAsync(project));
    const std::vector<std::string> longRows = WaitForRun(*flutter);
    ASSERT_FALSE(HasLine(longRows, "ERROR")) << Joined(longRows);
    EXPECT_TRUE(HasLine(longRows, "WARNING: Wake rows of 2000 are long for the harmonic forces (shortest wavelength 1014): "))
        << Joined(longRows);
    EXPECT_TRUE(std::any_of(longRows.begin(), longRows.end(), [](const std::string& line) {
        return line.find("): rows of 676") != std::string::npos &&
               line.find(" or shorter (30 rows over the wake's 2e+04) keep them within about 3 %") != std::string::npos;
    })) << Joined(longRows);
}

// The airspeed list: start + i * increment up to the end, at least two and at
// most 2000 of them.
TEST(FlutterTask, AirspeedListsAreBoundedAndNeverPaddedToTheEnd) {
    const struct {
        double start, end, increment;
        std::size_t count;
    } cases[] = {
        {50, 300, 2, 126}, {50, 301, 2, 126}, {50, 50, 2, 1},     {50, 51, 2, 1},       {0, 300, 2, 0},
        {50, 300, 0, 0},   {50, 40, 2, 0},    {1, 2000, 1, 2000}, {1, 2001, 1, 0},      {0.1, 0.3, 0.1, 3},
    };
    for (const auto& c : cases) {
        const std::vector<double> v = FlutterAirspeeds(c.start, c.end, c.increment);
        EXPECT_EQ(v.size(), c.count) << c.start << " " << c.end << " " << c.increment;
        if (!v.empty()) {
            EXPECT_DOUBLE_EQ(v.front(), c.start);
        }
    }
    const std::vector<float> k = FlutterReducedFrequencies(4, 0.01, 1.0);
    ASSERT_EQ(k.size(), 4u);
    EXPECT_FLOAT_EQ(k[0], 0.0f);
    EXPECT_FLOAT_EQ(k[1], 0.01f);
    EXPECT_FLOAT_EQ(k[2], 0.1f) << "the geometric mean";
    EXPECT_FLOAT_EQ(k[3], 1.0f);
}

// A mode with a negative eigenvalue (unstable in a vacuum, say under a
// preload) must stay unstable in the flutter solution: with no air its
// damping is positive from the first airspeed. Squaring its (negative)
// frequency would have made it a stable mode.
TEST(FlutterTask, ANegativeStructuralEigenvalueStaysUnstable) {
    const std::vector<double> lambda{-400.0, 2500.0};
    const std::vector<double> stiffness = FlutterModalStiffness(lambda);
    EXPECT_EQ(stiffness, (std::vector<double>{-400.0, 0.0, 0.0, 2500.0}));
    const std::vector<double> mass{1, 0, 0, 1}, k{0.0, 0.5, 1.0}, zeros(3 * 4, 0.0), speeds{10.0, 20.0, 30.0};
    std::vector<double> g(6), f(6), xr(12), xi(12);
    ASSERT_EQ(VORAN::solveFlutterPk(2, mass.data(), stiffness.data(), nullptr, 0.0, 3, k.data(), zeros.data(),
                                    zeros.data(), 1.0, 1.0, 3, speeds.data(), g.data(), f.data(), xr.data(), xi.data()),
              0);
    double unstable = 0.0, stable = 0.0;
    for (int s = 0; s < 3; ++s)
        for (int m = 0; m < 2; ++m) {
            if (f[s * 2 + m] == 0.0) unstable = std::max(unstable, g[s * 2 + m]);
            else stable = std::max(stable, g[s * 2 + m]);
        }
    EXPECT_GT(unstable, 0.0) << "the negative-stiffness mode grows";
    EXPECT_LE(stable, 1e-9) << "the other mode is undamped, not unstable";
}

// A mode is unstable in a vacuum when its eigenvalue lies below zero by more
// than rounding: the rigid-body modes of a free structure, a few 1e-7 about
// zero beside elastic eigenvalues of 1e5 (a free wing box), are not.
TEST(FlutterTask, OnlyAnEigenvalueBelowTheRoundingOfARigidModeIsUnstable) {
    const struct {
        std::vector<double> lambda;
        bool unstable;
    } cases[] = {
        {{-400.0, 2500.0}, true},
        {{-4.9e-7, -3.1e-7, 1.3e-7, 4.0e-7, 1.22e5, 1.25e5}, false},
        {{-4.9e-7, 1.3e-7, -2.0, 1.22e5}, true},
        {{0.0, 1.0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(FlutterHasUnstableMode(c.lambda), c.unstable) << c.lambda[0];
}

// The panel library's own solver choice, which the application does not
// offer: the task's panel solver is the library's object. The library keeps
// its classes' type information to itself, so the sanitizer's check of the
// dynamic type cannot run on this cast.
__attribute__((no_sanitize("vptr"))) static voran::SolverControl& PanelSolverControl(TasksItem& task) {
    return static_cast<voran::Voran*>(task.panelSolver)->solverControl;
}

// Above a size the harmonic analysis keeps its influence matrix compressed
// and solves each reduced frequency by GMRES; the flutter task's answers must
// not depend on the road. The plate wing of 1 000 panels on both, the
// compressed one with small preconditioner blocks so that GMRES iterates,
// against the dense complex LU: the same flutter and divergence points, of
// the same modes, their airspeeds and frequencies within 1e-5.
TEST(FlutterTask, TheCompressedHarmonicRoadGivesTheDenseLusFlutterPoints) {
    struct Road {
        std::vector<std::string> points;
        std::vector<double> table;
        bool iterated = false;
    } roads[2];
    for (int road = 0; road < 2; ++road) {
        SCOPED_TRACE(road == 0 ? "dense LU" : "compressed");
        wing_box::Document d;
        std::string problems;
        const LogLine log = [&](const std::string& line) {
            if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0) problems += line + "\n";
        };
        flutter_plate::BuildMesh(d, 20, 50, log);
        ASSERT_TRUE(flutter_plate::AddModelAndTask(d, log));
        ASSERT_TRUE(problems.empty()) << problems;
        TasksItem& task = *d.project->tasks.front();
        voran::SolverControl& control = PanelSolverControl(task);
        control.method = road == 0 ? 1 : 2;
        control.preconditionerBlock = 128;
        ASSERT_TRUE(task.RunAsync(*d.project));
        const std::vector<std::string> lines = WaitForRun(task);
        ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
        for (const std::string& line : lines) {
            if (line.rfind("Flutter at", 0) == 0 || line.rfind("Divergence at", 0) == 0)
                roads[road].points.push_back(line);
            roads[road].iterated = roads[road].iterated ||
                                   (line.find("solved by GMRES") != std::string::npos &&
                                    line.find("reduced frequencies") != std::string::npos);
            EXPECT_EQ(line.find("did not converge"), std::string::npos) << line;
        }
        const TableResult* points = FindTable(task, "Flutter Points");
        ASSERT_TRUE(points) << Joined(lines);
        roads[road].table = points->values;
    }
    EXPECT_FALSE(roads[0].iterated);
    EXPECT_TRUE(roads[1].iterated) << "the compressed road solves by GMRES";
    ASSERT_TRUE(HasLine(roads[0].points, "Flutter at") && HasLine(roads[0].points, "Divergence at"))
        << "the wing flutters and diverges in the range:\n" << Joined(roads[0].points);
    // The lines themselves (four digits) may differ in a last digit where a
    // value lies on a rounding boundary: the kinds and the table's numbers
    // are compared.
    ASSERT_EQ(roads[1].points.size(), roads[0].points.size()) << Joined(roads[1].points) << Joined(roads[0].points);
    for (std::size_t q = 0; q < roads[0].points.size(); ++q)
        EXPECT_EQ(roads[1].points[q].substr(0, 10), roads[0].points[q].substr(0, 10));
    ASSERT_EQ(roads[1].table.size(), roads[0].table.size());
    for (std::size_t i = 0; i < roads[0].table.size(); i += 5) {
        EXPECT_NEAR(roads[1].table[i], roads[0].table[i], 1e-5 * roads[0].table[i]) << "airspeed of row " << i / 5;
        EXPECT_NEAR(roads[1].table[i + 1], roads[0].table[i + 1], 1e-5 * roads[0].table[i + 1] + 1e-12)
            << "frequency of row " << i / 5;
        EXPECT_EQ(roads[1].table[i + 2], roads[0].table[i + 2]) << "mode of row " << i / 5;
    }
}

// A mode the air does not load (an in-plane mode of a flat lifting surface)
// keeps a damping of round-off, +-1e-16, at every airspeed when the structure
// has no damping of its own: each sign change of that noise was taken for a
// flutter point (a 20 000-panel plate wing listed ten at its in-plane mode's
// frequency). Such a mode gives no point; a real crossing keeps its
// interpolation, also when it starts from a damping within the neutral band.
TEST(FlutterTask, AModeTheAirDoesNotLoadGivesNoFlutterPoint) {
    const std::vector<double> speeds{100, 110, 120, 130, 140, 150};
    // Modes: a flutter crossing, round-off noise, a divergence from just below zero.
    const double rows[6][3] = {{-0.03, 3e-16, -1e-7},  {-0.02, -1e-16, 0.01}, {-0.01, 2e-16, 0.02},
                               {0.005, -5e-17, 0.03},  {0.02, 1e-16, 0.04},   {0.03, -2e-16, 0.05}};
    const double hz[6][3] = {{10, 50, 1}, {10, 50, 0}, {10, 50, 0}, {9, 50, 0}, {9, 50, 0}, {9, 50, 0}};
    std::vector<double> g, f;
    for (int s = 0; s < 6; ++s)
        for (int m = 0; m < 3; ++m) g.push_back(rows[s][m]), f.push_back(hz[s][m]);
    EXPECT_EQ(FlutterNeutralModes(3, g), std::vector<int>{1});
    const std::vector<FlutterPoint> points = FindFlutterPoints(3, speeds, g, f);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].mode, 2);
    // The divergence on its real root (g 0.01 and 0.02 at 110 and 120, g V^2
    // linear in V^2), not on the line from the oscillating damping at 100.
    EXPECT_NEAR(points[0].airspeed, std::sqrt(12100.0 - 121.0 * 2300.0 / 167.0), 1e-9);
    EXPECT_EQ(points[0].frequency, 0.0) << "divergence";
    EXPECT_EQ(points[1].mode, 0);
    EXPECT_NEAR(points[1].airspeed, 120.0 + 10.0 * 0.01 / 0.015, 1e-9);
    EXPECT_NEAR(points[1].frequency, 10.0 - 1.0 * 0.01 / 0.015, 1e-9);

    // The p-k solution of two modes that coalesce under an antisymmetric
    // aerodynamic stiffness (flutter where q c reaches half the difference of
    // the squared frequencies), with and without a third mode the air does not
    // load: the third one's damping is round-off and the points stay the same.
    auto solve = [&](int n, std::vector<double>& damping) {
        const std::vector<double> k{0.0, 0.25, 0.5, 1.0, 2.0};
        const int F = static_cast<int>(k.size());
        std::vector<double> mass(n * n, 0.0), stiffness(n * n, 0.0), re(F * n * n, 0.0), im(F * n * n, 0.0);
        const double omega[3] = {2 * kPi * 2.0, 2 * kPi * 3.0, 2 * kPi * 5.0};
        for (int i = 0; i < n; ++i) mass[i * n + i] = 1.0, stiffness[i * n + i] = omega[i] * omega[i];
        for (int r = 0; r < F; ++r) {
            re[r * n * n + 1] = 1.0, re[r * n * n + n] = -1.0;
            im[r * n * n] = im[r * n * n + n + 1] = -0.2 * k[r];
        }
        std::vector<double> v;
        for (int s = 0; s <= 70; ++s) v.push_back(5.0 + 0.5 * s);
        const int S = static_cast<int>(v.size());
        damping.assign(S * n, 0.0);
        std::vector<double> freq(S * n), xr(S * n * n), xi(S * n * n);
        EXPECT_EQ(VORAN::solveFlutterPk(n, mass.data(), stiffness.data(), nullptr, 0.0, F, k.data(), re.data(),
                                        im.data(), 1.0, 1.0, S, v.data(), damping.data(), freq.data(), xr.data(),
                                        xi.data()),
                  0);
        return FindFlutterPoints(n, v, damping, freq);
    };
    std::vector<double> two, three;
    const std::vector<FlutterPoint> coupled = solve(2, two), withInert = solve(3, three);
    ASSERT_FALSE(coupled.empty()) << "the two modes flutter";
    EXPECT_EQ(FlutterNeutralModes(3, three), std::vector<int>{2});
    ASSERT_EQ(withInert.size(), coupled.size());
    for (std::size_t q = 0; q < coupled.size(); ++q) {
        EXPECT_EQ(withInert[q].mode, coupled[q].mode);
        EXPECT_NEAR(withInert[q].airspeed, coupled[q].airspeed, 1e-9 * coupled[q].airspeed);
        EXPECT_NEAR(withInert[q].frequency, coupled[q].frequency, 1e-9 * coupled[q].frequency);
    }
    // Half the difference of the squared frequencies over c = 1 at b = 1 and
    // density 1 puts the coalescence of the undamped pair at V = 14.05; the
    // aerodynamic damping moves the flutter above it.
    EXPECT_GT(coupled.front().airspeed, std::sqrt(2.0 * 0.5 * (std::pow(2 * kPi * 3.0, 2) - std::pow(2 * kPi * 2.0, 2))));
    EXPECT_GT(coupled.front().frequency, 2.0);
    EXPECT_LT(coupled.front().frequency, 3.0);
}

// Settings out of range end the run at once with a line that names the field;
// a count of reduced frequencies below 4 runs with 4 and the task shows 4
// afterwards, set on the GUI thread (the worker writes no setting).
TEST(FlutterTask, SettingsOutOfRangeAreRefusedWithTheirFieldAndTheCountIsRaisedOnTheGuiThread) {
    GolandWing wing;
    const struct {
        std::function<void(TasksItemAfl&)> set;
        const char* line;
    } cases[] = {
        {[](TasksItemAfl& t) { t.endAirspeed = t.startAirspeed; }, "ERROR: Invalid airspeed range"},
        {[](TasksItemAfl& t) { t.numModes = 201; }, "ERROR: The number of modes must be 0 to 200"},
        {[](TasksItemAfl& t) { t.numModes = 0; }, "ERROR: With 0 modes (all modes up to the upper frequency)"},
        {[](TasksItemAfl& t) { t.reducedFrequencyCount = 65; }, "ERROR: At most 64 reduced frequencies"},
        {[](TasksItemAfl& t) { t.singularityType = 1; }, "ERROR: The flutter analysis keeps the panels where they are"},
        {[](TasksItemAfl& t) { t.refMac = 0.0f; }, "ERROR: The reference MAC must be positive"},
        {[](TasksItemAfl& t) { t.structuralDamping = -0.01; }, "ERROR: The structural damping coefficient"},
    };
    for (const auto& c : cases) {
        auto task = wing.MakeTask<TasksItemAfl>(6026);
        ASSERT_TRUE(task);
        task->numModes = 4;
        c.set(*task);
        ASSERT_TRUE(task->RunAsync(wing.project));
        const auto lines = WaitForRun(*task);
        bool found = false;
        for (const auto& l : lines) found = found || l.rfind(c.line, 0) == 0 || l.find(c.line) != std::string::npos;
        EXPECT_TRUE(found) << c.line << "\n" << Joined(lines);
        EXPECT_TRUE(task->Results().curves.empty());
        EXPECT_TRUE(task->outOfDate);
    }

    auto task = wing.MakeTask<TasksItemAfl>(6026);
    task->numModes = 4;
    task->reducedFrequencyCount = 2;
    task->startAirspeed = 100000.0;
    task->endAirspeed = 200000.0;
    task->airspeedIncrement = 10000.0;
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "4 modes from ")) << Joined(lines);
    bool logged = false;
    for (const auto& l : lines) logged = logged || l.find("(half the MAC): 0 and 3 from ") != std::string::npos;
    EXPECT_TRUE(logged) << Joined(lines);
    EXPECT_EQ(task->reducedFrequencyCount, 4);
    EXPECT_EQ(task->Results().curves.size(), 8u);
}

// A stop asked for while the run starts ends it after the analysis under way,
// with the line that says so and no results; the task stays out of date.
TEST(FlutterTask, AStopEndsTheRunWithoutResults) {
    GolandWing wing;
    auto task = wing.MakeTask<TasksItemAfl>(6026);
    ASSERT_TRUE(task);
    task->numModes = 4;
    ASSERT_TRUE(task->RunAsync(wing.project));
    task->Stop();
    const auto lines = WaitForRun(*task);
    EXPECT_TRUE(HasLine(lines, "Stopped by user")) << Joined(lines);
    EXPECT_FALSE(HasLine(lines, "Flutter at airspeed")) << Joined(lines);
    EXPECT_TRUE(task->Results().curves.empty());
    EXPECT_TRUE(task->Results().tables.empty());
    EXPECT_TRUE(task->outOfDate);
}

// Settings and requests of the two task types come back from the project file.
TEST(AeroelasticTaskRecords, SettingsAndRequestsComeBackFromTheProjectFile) {
    GolandWing wing;
    auto flutter = wing.MakeTask<TasksItemAfl>(6026);
    auto statics = wing.MakeTask<TasksItemAes>(6024);
    ASSERT_TRUE(flutter && statics);
    flutter->startAirspeed = 100000.0;
    flutter->endAirspeed = 200000.0;
    flutter->airspeedIncrement = 5000.0;
    flutter->modeUpperFrequency = 60.0;
    flutter->structuralDamping = 0.02;
    flutter->reducedFrequencyCount = 12;
    flutter->numModes = 6;
    flutter->requestDisplacements.store(false);
    statics->requestVonMises.store(false);
    statics->requestStressExtremes.store(false);
    statics->requestDoublets.store(true);
    statics->angleOfAttack = 2.5f;
    TempDir dir;
    const std::string path = dir / "aeroelastic.tarvolen";
    MeshOperationList operations;
    std::set<std::string> groups;
    ModelItemList items;
    ASSERT_TRUE(SaveProject(path, ReportPageList{}, "", wing.project, {{&operations, &groups}, &items}, true));
    ProjectData loaded;
    std::string layout;
    ReportPageList pages;
    LoadReport report;
    ASSERT_TRUE(LoadProject(path, layout, pages, loaded, {{&operations, &groups}, &items}, {}, &report));
    ASSERT_EQ(loaded.tasks.size(), 2u);
    auto* f = dynamic_cast<TasksItemAfl*>(loaded.tasks[0].get());
    auto* s = dynamic_cast<TasksItemAes*>(loaded.tasks[1].get());
    ASSERT_TRUE(f && s);
    EXPECT_DOUBLE_EQ(f->startAirspeed, 100000.0);
    EXPECT_DOUBLE_EQ(f->endAirspeed, 200000.0);
    EXPECT_DOUBLE_EQ(f->airspeedIncrement, 5000.0);
    EXPECT_DOUBLE_EQ(f->modeUpperFrequency, 60.0);
    EXPECT_DOUBLE_EQ(f->structuralDamping, 0.02);
    EXPECT_EQ(f->reducedFrequencyCount, 12);
    EXPECT_EQ(f->numModes, 6);
    EXPECT_FALSE(f->requestDisplacements.load());
    EXPECT_FALSE(s->requestVonMises.load());
    EXPECT_TRUE(s->requestStressComponents.load());
    EXPECT_FALSE(s->requestStressExtremes.load());
    EXPECT_TRUE(s->requestDoublets.load());
    EXPECT_TRUE(s->requestManometerPressure.load());
    EXPECT_FLOAT_EQ(s->angleOfAttack, 2.5f);
}

// The static aeroelastic run: the panel method's manometer pressure loads the
// plate, the plate's rows load the spar, and the spar's tip deflects as beam
// theory says under the same pressures (taken from the panel method driven
// directly): the sum over the panels of the panel's lift times the
// cantilever's tip deflection per unit load at the panel's station.
TEST(StaticAeroelasticTask, TheSparDeflectsUpAsBeamTheorySaysUnderThePanelPressures) {
    GolandWing wing;
    auto task = wing.MakeTask<TasksItemAes>(6024);
    ASSERT_TRUE(task);
    task->angleOfAttack = 2.0f;
    task->airspeed = 100000.0f;  // 100 m/s
    task->requestForces.store(true);
    task->requestWakeStrength.store(true);
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_FALSE(HasLine(lines, "WARNING")) << Joined(lines);
    EXPECT_EQ(task->Results().resultCaseNames, std::vector<std::string>{"AoA 2 deg"});
    ASSERT_FALSE(task->Results().deformations.empty());
    const DeformationData& u = *task->Results().deformations[0];
    EXPECT_EQ(u.name, "Displacement");
    const int tip = wing.Spar(wing.rows - 1);
    double tipDeflection = 0.0;
    for (std::size_t i = 0; i < u.vertexIndices.size(); ++i)
        if (u.vertexIndices[i] == tip) tipDeflection = u.displacements[i * 3 + 2];

    VORAN::IVoran* ref = VORAN::Create();
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->storeNodes(static_cast<int>(wing.coords.size() / 3), wing.coords.data()), 0);
    for (const auto& q : wing.quads) ASSERT_EQ(ref->addBodyPanel(0, q.data(), 8), 0);
    ref->setDensity(task->density);
    ref->addCaseInAeroCs(100000.0f, 2.0f * 0.017453292f, 0.0f);
    ref->setCalculationRequests(static_cast<int>(VORAN::CalculationRequests::PMAN) | 2);
    ASSERT_EQ(ref->runSteadyStateAnalysis(), 0);
    const float* p = ref->getFieldResult(static_cast<int>(VORAN::FIELD_RESULTS_TYPE::PMAN));
    ASSERT_NE(p, nullptr);
    const double L = GolandWing::kSemispan, area = (GolandWing::kChord / GolandWing::kNx) * (L / GolandWing::kNy);
    double expected = 0.0, lift = 0.0;
    for (std::size_t k = 0; k < wing.quads.size(); ++k) {
        double y = 0.0;
        for (int c = 0; c < 4; ++c) y += 0.25 * wing.coords[3 * wing.quads[k][c] + 1];
        // A positive pressure pushes against the panel's normal (+z).
        const double force = -p[k] * area;
        lift += force;
        if (y > 0.0) expected += force * y * y * (3 * L - y) / (6 * GolandWing::kEI);
    }
    const double aeroLift = ref->getBodyForce(0, 2, -1);
    VORAN::Delete(ref);
    EXPECT_NEAR(lift, aeroLift, 0.02 * std::fabs(aeroLift)) << "the pressures carry the lift";
    EXPECT_GT(tipDeflection, 0.0) << "positive angle of attack lifts the wing";
    EXPECT_NEAR(tipDeflection, expected, 0.03 * expected);
    const TableResult* forces = FindTable(*task, "Forces & Moments");
    ASSERT_TRUE(forces);
    EXPECT_NEAR(TableCell(*forces, 0, 5), aeroLift, 1e-3 * std::fabs(aeroLift));
    ASSERT_EQ(task->Results().meshResults.size(), 1u);
    EXPECT_EQ(task->Results().meshResults[0]->name, "Wake Strength");
}

// When the structural solve fails (here the wing is left unconstrained), the
// run keeps what the panel method gave, marked as a part of the run: the
// force table and the wake, but no structural result.
TEST(StaticAeroelasticTask, AFailedStructuralSolveKeepsTheWakeAndTheForceTables) {
    GolandWing wing;
    auto task = wing.MakeTask<TasksItemAes>(6024);
    ASSERT_TRUE(task);
    task->angleOfAttack = 2.0f;
    task->airspeed = 100000.0f;
    task->requestForces.store(true);
    task->requestWakeStrength.store(true);
    task->selection.selectedConstraints.clear();
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    ASSERT_TRUE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_TRUE(task->outOfDate);
    const TaskResultSet& results = task->Results();
    EXPECT_TRUE(results.partial);
    EXPECT_TRUE(results.deformations.empty()) << "no structural result of a failed solve";
    ASSERT_TRUE(FindTable(*task, "Forces & Moments"));
    EXPECT_GT(TableCell(*FindTable(*task, "Forces & Moments"), 0, 5), 0.0) << "the wing lifts";
    ASSERT_EQ(results.meshResults.size(), 1u);
    EXPECT_EQ(results.meshResults[0]->name, "Wake Strength");
}

}  // namespace
