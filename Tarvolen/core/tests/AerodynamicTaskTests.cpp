// The aerodynamic task types run on their workers from projects built in
// code: the steady-state task against the panel-method library driven
// directly with the same panels, the sweep's lift curve against the lifting-
// surface value of its aspect ratio, and the added mass of a sphere against
// Lamb's closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include <unistd.h>

#include "AeroFixtures.h"
#include "DocumentFixtures.h"
#include "exporters/ExportTask.h"
#include "TaskRunSupport.h"
#include "testing/address_space_limit.h"
#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/ItemLists.h"
#include "items/ItemTypes.h"
#include "projectfile/ProjectFile.h"
#include "tasks/AddedMassTask.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/AoaSweepTask.h"
#include "tasks/TaskModel.h"
#include "views/ResultEntries.h"

namespace {

using namespace fixtures;

using fixtures::kPi;
using fixtures::WingProject;

double Cell(const TableResult& t, const std::string& row, const std::string& column) {
    for (std::size_t r = 0; r < t.rowLabels.size(); ++r)
        for (std::size_t c = 0; c < t.columnLabels.size(); ++c)
            if (t.rowLabels[r] == row && t.columnLabels[c] == column) return TableCell(t, r, c);
    ADD_FAILURE() << "no cell " << row << " / " << column << " in " << t.title;
    return 0.0;
}

TEST(AerodynamicSteadyTask, LiftAndInducedDragAreThePanelMethodsOwnForTheSamePanels) {
    WingProject wing;
    auto task = wing.MakeTask<TasksItemAss>(6021);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, "aerodynamics_steady_state_1");
    task->angleOfAttack = 5.0f;
    task->requestForces.store(true);
    task->requestTrefftzForces.store(true);
    ForceDistributionRequest span;
    span.name = "Spanwise lift";
    span.points = 60;
    task->forceDistributions.push_back(span);
    PlaneCutRequest cut;
    cut.name = "Root section";
    cut.origin[1] = 10.0f;
    task->planeCutRequests.push_back(cut);
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_EQ(task->Results().resultCaseNames, std::vector<std::string>{"AoA 5 deg"});
    ASSERT_EQ(task->Results().fieldResults.size(), 2u) << "velocity magnitude and pressure coefficient";
    EXPECT_EQ(task->Results().fieldResults[0]->name, "Velocity Magnitude");
    EXPECT_EQ(task->Results().fieldResults[1]->name, "Pressure Coefficient");
    EXPECT_EQ(task->Results().fieldResults[1]->elementNodeCounts.size(), wing.quads.size());
    const TableResult* forces = FindTable(*task, "Forces & Moments");
    const TableResult* coefficients = FindTable(*task, "Force/Moment Coefficients");
    ASSERT_TRUE(forces && coefficients);
    EXPECT_EQ(forces->rowLabels, (std::vector<std::string>{"Total", "wing"}));

    // The same panels and flow given to the library directly.
    VORAN::IVoran* ref = VORAN::Create();
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->storeNodes(static_cast<int>(wing.coords.size() / 3), wing.coords.data()), 0);
    for (const auto& q : wing.quads) ASSERT_EQ(ref->addBodyPanel(0, q.data(), 1), 0);
    ref->setDensity(1.225e-12f);
    ref->setRefPressure(0.101325f);
    ref->setSpan(static_cast<float>(WingProject::kSpan));
    ref->setArea(static_cast<float>(WingProject::kSpan * WingProject::kChord));
    ref->setMac(static_cast<float>(WingProject::kChord));
    ref->addCaseInAeroCs(50000.0f, 5.0f * 0.017453292f, 0.0f);
    ref->setCalculationRequests(1 | 2 | 64 | 128);
    ASSERT_EQ(ref->runSteadyStateAnalysis(), 0);
    const double lift = ref->getAeroForce(0, 2, -1), drag = ref->getAeroForce(0, 0, -1);
    EXPECT_GT(lift, 0.0);
    EXPECT_DOUBLE_EQ(Cell(*forces, "Total", "FZ (Aero)"), lift);
    EXPECT_DOUBLE_EQ(Cell(*forces, "wing", "FZ (Aero)"), lift);
    EXPECT_DOUBLE_EQ(Cell(*forces, "Total", "FX (Aero)"), drag);
    EXPECT_DOUBLE_EQ(Cell(*coefficients, "Total", "CZ (Aero)"), ref->getAeroForceCoef(0, 2, -1));

    // The spanwise force per unit length integrates to the body's normal force.
    ASSERT_EQ(task->Results().curves.size(), 1u);
    const Curve2DResult& loading = *task->Results().curves[0];
    EXPECT_EQ(loading.name, "Spanwise lift");
    EXPECT_EQ(loading.xLabel, "Span");
    ASSERT_EQ(loading.x.size(), 60u);
    double integral = 0.0;
    for (std::size_t i = 1; i < loading.x.size(); ++i)
        integral += 0.5 * (loading.y[i] + loading.y[i - 1]) * (loading.x[i] - loading.x[i - 1]);
    const double normal = Cell(*forces, "Total", "FZ (Body)");
    EXPECT_NEAR(integral, normal, 0.05 * normal);
    // The plane y = 10 cuts the plate along its chord; the normals lie in
    // the plane, of unit length.
    ASSERT_EQ(task->Results().planeCuts.size(), 1u);
    const Curve3DResult& section = *task->Results().planeCuts[0];
    EXPECT_EQ(section.name, "Root section");
    ASSERT_EQ(section.polylineStarts.size(), 1u);
    const std::size_t points = section.values.size();
    ASSERT_GE(points, 2u);
    ASSERT_EQ(section.normals.size(), 3 * points);
    for (std::size_t i = 0; i < points; ++i) {
        EXPECT_NEAR(section.points[3 * i + 1], 10.0f, 1e-3);
        EXPECT_NEAR(section.normals[3 * i + 1], 0.0f, 1e-6);
        EXPECT_NEAR(std::hypot(section.normals[3 * i], section.normals[3 * i + 2]), 1.0, 1e-5);
    }
    EXPECT_TRUE(HasLine(lines, "Plane cut 'Root section': 1 curve(s), ")) << Joined(lines);
    if (ref->getWakeRequest()) {
        const TableResult* trefftz = FindTable(*task, "Trefftz Plane Forces");
        ASSERT_TRUE(trefftz);
        EXPECT_DOUBLE_EQ(Cell(*trefftz, "Total", "Lift"), ref->getTrefftzForce(0, 2, -1));
        EXPECT_DOUBLE_EQ(Cell(*trefftz, "Total", "Induced Drag"), ref->getTrefftzForce(0, 0, -1));
        const TableResult* cl = FindTable(*task, "Trefftz Plane Coefficients");
        ASSERT_TRUE(cl);
        // An elliptic-like loading: CDi close to CL^2 / (pi AR).
        const double cL = Cell(*cl, "Total", "CL"), cDi = Cell(*cl, "Total", "CDi");
        EXPECT_NEAR(cDi, cL * cL / (kPi * 6.0), 0.15 * cL * cL / (kPi * 6.0));
    }
    VORAN::Delete(ref);

    // Curves the solver cannot make are named in a warning and left out,
    // never published as zeros; the other results of the run stay.
    task->forceDistributions[0].spanDirection[1] = 0.0f;  // no direction at all
    ForceDistributionRequest huge;
    huge.name = "Too fine";
    huge.points = 2000000000;
    task->forceDistributions.push_back(huge);
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto badCurves = WaitForRun(*task);
    EXPECT_TRUE(HasLine(badCurves, "WARNING: Force distribution curve 'Spanwise lift': ")) << Joined(badCurves);
    EXPECT_TRUE(HasLine(badCurves, "WARNING: Force distribution curve 'Too fine': the number of points must be from 2 "
                                   "to 100000"))
        << Joined(badCurves);
    EXPECT_FALSE(HasLine(badCurves, "ERROR")) << Joined(badCurves);
    EXPECT_TRUE(task->Results().curves.empty());
    EXPECT_NE(FindTable(*task, "Forces & Moments"), nullptr);
    EXPECT_FALSE(task->outOfDate);
    task->forceDistributions.clear();

    // Airspeed 0: a clear error, and the results of the run before are gone.
    task->airspeed = 0.0f;
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto refused = WaitForRun(*task);
    EXPECT_TRUE(HasLine(refused, "ERROR: The airspeed must be greater than 0: correct 'Airspeed' in the task"))
        << Joined(refused);
    EXPECT_TRUE(task->Results().tables.empty());
    EXPECT_TRUE(task->Results().fieldResults.empty());
    EXPECT_TRUE(task->outOfDate);

    // An angle that is not a number (from a damaged file) is named, not solved.
    task->airspeed = 50000.0f;
    task->sideslipAngle = std::nanf("");
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto noAngle = WaitForRun(*task);
    EXPECT_TRUE(HasLine(noAngle, "ERROR: A flow case has no airspeed or a velocity that is not finite: correct "
                                 "'Sideslip angle' in the task"))
        << Joined(noAngle);
    EXPECT_FALSE(HasLine(noAngle, "Steady panel analysis")) << Joined(noAngle);
    EXPECT_TRUE(task->Results().tables.empty());
    task->sideslipAngle = 0.0f;

    // A reference value the panel solver refuses is named as the panel
    // labels it.
    const struct {
        float AerodynamicTask::*value;
        const char* label;
    } references[] = {{&AerodynamicTask::refPressure, "Pressure"},
                      {&AerodynamicTask::refSpan, "Span"},
                      {&AerodynamicTask::refMac, "MAC"},
                      {&AerodynamicTask::refArea, "Area"}};
    for (const auto& r : references) {
        const float kept = (*task).*r.value;
        (*task).*r.value = -1.0f;
        ASSERT_TRUE(task->RunAsync(wing.project));
        const auto lines = WaitForRun(*task);
        const std::string ending = std::string(": correct '") + r.label + "' in the task";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("ERROR: ", 0) == 0 && line.ends_with(ending);
        })) << Joined(lines);
        (*task).*r.value = kept;
    }
}

const MeshResult* FindMesh(const TasksItem& task, const std::string& name) {
    for (const auto& m : task.Results().meshResults)
        if (m && m->name == name) return m.get();
    return nullptr;
}

// The wake of the steady flow: strips behind the trailing edge whose doublet
// strength is the circulation of the section, so that Kutta-Joukowski's lift
// rho V sum(Gamma dy) matches the lift that the surface pressures give.
// A steady run under address-space limits, each in a fresh process (a death
// test of the "threadsafe" style), whose BLAS has mapped no buffer yet and
// whose OpenMP runtime has started no thread:
// - limits that leave the panel method no room, or room for about one, of its
//   BLAS work buffers (128 MiB each; the system's OpenBLAS retries a mapping
//   that fails for ever): the run ends as a failed run whose only error is
//   the panel method's "Not enough memory", or it finishes; it never hangs
//   (that would meet the test run's timeout) nor ends the program;
// - OpenMP threads of 1 GiB of stack each (OMP_STACKSIZE), four allowed, and
//   limits that hold none of the panel method's three more threads, or one:
//   libgomp ended the program ("Thread creation failed"); now the run
//   finishes on the threads that fit.
TEST(AerodynamicSteadyTask, UnderAnAddressSpaceLimitFailsAsARunOrFinishes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Limit {
        std::size_t headroom;   // MiB above what the process maps
        const char* stackSize;  // OMP_STACKSIZE, with four threads; nullptr: as the test runs
        bool mustFinish;
    };
    constexpr int kOtherError = 1, kNotFailed = 2, kNoLimit = 3, kNotStarted = 4, kNotFinished = 5;
    for (const Limit& limit : {Limit{150, nullptr, false}, Limit{450, nullptr, false}, Limit{1536, "1G", true},
                               Limit{3072, "1G", true}}) {
        SCOPED_TRACE("headroom " + std::to_string(limit.headroom) + " MiB, OpenMP stacks " +
                     (limit.stackSize ? limit.stackSize : "as set"));
        std::optional<testing_limits::ScopedVariable> stack, threads, blas;
        if (limit.stackSize) {
            stack.emplace("OMP_STACKSIZE", limit.stackSize);
            threads.emplace("OMP_NUM_THREADS", "4");
            blas.emplace("OPENBLAS_NUM_THREADS", "4");
        }
        auto body = [&]() -> int {
            WingProject wing;
            auto task = wing.MakeTask<TasksItemAss>(6021);
            if (!task) return kNotStarted;
            task->angleOfAttack = 5.0f;
            task->requestForces.store(true);
            if (!testing_limits::limitAddressSpace(limit.headroom << 20)) return kNoLimit;
            if (!task->RunAsync(wing.project)) return kNotStarted;
            const auto lines = WaitForRun(*task);
            const bool finished = task->lastOutcome == TasksItem::RunOutcome::Finished;
            if (!HasLine(lines, "ERROR")) return finished ? 0 : kNotFailed;
            for (const std::string& line : lines)
                if (limit.mustFinish ||
                    (line.find("ERROR") != std::string::npos && line.find("Not enough memory") == std::string::npos)) {
                    std::fprintf(stderr, "%s\n", line.c_str());
                    return limit.mustFinish ? kNotFinished : kOtherError;
                }
            return task->lastOutcome == TasksItem::RunOutcome::Failed ? 0 : kNotFailed;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "1: another error, 2: an error but not a failed run, 3: no limit, 4: the run did not start, "
               "5: the run did not finish";
    }
}

TEST(AerodynamicWake, TheWakeCarriesTheCirculationOfTheLift) {
    WingProject wing;
    auto task = wing.MakeTask<TasksItemAss>(6021);
    ASSERT_TRUE(task);
    task->angleOfAttack = 4.0f;
    task->requestForces.store(true);
    task->requestWakeScaling.store(true);
    task->requestWakeStrength.store(true);
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    ASSERT_EQ(task->Results().meshResults.size(), 2u);
    EXPECT_EQ(task->Results().meshResults[0]->name, "Wake Scaling");
    EXPECT_EQ(task->Results().meshResults[1]->name, "Wake Strength");
    const MeshResult& w = *task->Results().meshResults[1];
    EXPECT_EQ(MeshResultProblem(w), "");
    EXPECT_EQ(w.cases.labels, std::vector<std::string>{"AoA 4 deg"});
    EXPECT_TRUE(w.caseFaceOffsets.empty()) << "one flow case, one mesh";
    const std::size_t faces = w.faceVertexCounts.size();
    ASSERT_GT(faces, 0u);
    EXPECT_EQ(faces % WingProject::kNy, 0u) << "whole strips behind the " << WingProject::kNy << " trailing-edge panels";
    EXPECT_EQ(task->Results().meshResults[0]->faceVertexCounts.size(), faces);
    // Everything lies behind the trailing edge; each face is one colour.
    for (std::size_t p = 0; p < w.points.size(); p += 3) EXPECT_GE(w.points[p], WingProject::kChord - 1e-3);
    std::size_t corner = 0;
    double circulationLift = 0.0, firstRow = 0.0;
    for (std::size_t f = 0; f < faces; ++f) {
        const int n = w.faceVertexCounts[f];
        float xMin = 1e30f, yMin = 1e30f, yMax = -1e30f;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(w.values[corner + k], w.values[corner]);
            const float* p = &w.points[3 * static_cast<std::size_t>(w.faceVertexIndices[corner + k])];
            xMin = std::min(xMin, p[0]), yMin = std::min(yMin, p[1]), yMax = std::max(yMax, p[1]);
        }
        // The first row of strips starts at the trailing edge.
        if (xMin < WingProject::kChord + 1e-3) {
            circulationLift += std::fabs(static_cast<double>(w.values[corner])) * (yMax - yMin);
            firstRow += 1.0;
        }
        corner += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(firstRow, static_cast<double>(WingProject::kNy));
    circulationLift *= static_cast<double>(task->density) * task->airspeed;
    const double lift = Cell(*FindTable(*task, "Forces & Moments"), "Total", "FZ (Aero)");
    EXPECT_NEAR(circulationLift, lift, 0.03 * lift);

    // A sweep keeps one wake per angle: at 0 deg it carries nothing, and its
    // strength grows with sin(alpha).
    auto sweep = wing.MakeTask<TasksItemAsw>(6023);
    ASSERT_TRUE(sweep);
    sweep->sweepStartAngle = 0.0f;
    sweep->sweepEndAngle = 4.0f;
    sweep->sweepIncrement = 2.0f;
    sweep->requestWakeStrength.store(true);
    ASSERT_TRUE(sweep->RunAsync(wing.project));
    const auto sweepLines = WaitForRun(*sweep);
    ASSERT_FALSE(HasLine(sweepLines, "ERROR")) << Joined(sweepLines);
    const MeshResult* ws = FindMesh(*sweep, "Wake Strength");
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(FindMesh(*sweep, "Wake Scaling"), nullptr) << "not requested";
    EXPECT_EQ(MeshResultProblem(*ws), "");
    ASSERT_EQ(ws->cases.labels.size(), 3u);
    EXPECT_EQ(ws->cases.values, (std::vector<double>{0, 2, 4}));
    ASSERT_EQ(ws->caseFaceOffsets.size(), 4u);
    EXPECT_EQ(ws->caseFaceOffsets[1], static_cast<std::int32_t>(faces)) << "the same wake in every case";
    EXPECT_EQ(ws->caseFaceOffsets[3], static_cast<std::int32_t>(3 * faces));
    EXPECT_EQ(ws->casePointOffsets[3] * 3, static_cast<std::int32_t>(ws->points.size()));
    const std::size_t cornersPerCase = static_cast<std::size_t>(ws->caseFaceVertexOffsets[1]);
    double sum[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        for (std::size_t k = 0; k < cornersPerCase; ++k) sum[c] += ws->values[c * cornersPerCase + k];
    EXPECT_NEAR(sum[0], 0.0, 1e-6 * std::fabs(sum[2]));
    EXPECT_NEAR(sum[2] / sum[1], std::sin(4.0 * kPi / 180.0) / std::sin(2.0 * kPi / 180.0), 1e-3);
    // The range spans all cases.
    EXPECT_FLOAT_EQ(ws->valueMin, *std::min_element(ws->values.begin(), ws->values.end()));
}

TEST(ChartRequests, NamesAreMadeUniqueAndClonesCountOn) {
    std::vector<PlaneCutRequest> cuts(3);
    cuts[0].name = "Cut";
    cuts[1].name = "Cut 2";
    cuts[2].name = "cut";
    EXPECT_EQ(UniqueRequestName(cuts, "Cut", -1), "Cut 3");
    EXPECT_EQ(UniqueRequestName(cuts, "Cut", 0), "Cut") << "the entry itself is left out";
    EXPECT_EQ(UniqueRequestName(cuts, "Wing", -1), "Wing");
    const struct {
        const char* name;
        const char* base;
        int number;
    } splits[] = {{"Plane Cut 12", "Plane Cut", 12}, {"Cut", "Cut", 1}, {"Cut12", "Cut12", 1},
                  {"42", "42", 1},                   {" 7", "", 7},      {"Cut 99999999999", "Cut 99999999999", 1}};
    for (const auto& c : splits) {
        const auto [base, number] = SplitTrailingNumber(c.name);
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
    // A closed square in the x-z plane: normals point out of it.
    Curve3DResult square;
    square.points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    square.polylineStarts = {0};
    square.polylineClosed = {1};
    ComputePlaneCutNormals(square);
    for (int i = 0; i < 4; ++i) {
        const float dx = square.points[3 * i] - 0.5f, dz = square.points[3 * i + 2] - 0.5f;
        EXPECT_GT(dx * square.normals[3 * i] + dz * square.normals[3 * i + 2], 0.0f) << "corner " << i;
    }
}

TEST(AoaSweepTask, TheAnglesOfASweep) {
    const struct {
        float start, end, increment;
        std::size_t count;
    } cases[] = {{-4, 8, 1, 13}, {0, 1, 0.1f, 11}, {0, 99, 1, 100}, {0, 100, 1, 0},
                 {0, 1, 0, 0},   {0, 1, -1, 0},    {2, 1, 1, 0},   {3, 3, 1, 1},   {0, 1, NAN, 0}};
    for (const auto& c : cases) {
        const auto angles = SweepAngles(c.start, c.end, c.increment);
        EXPECT_EQ(angles.size(), c.count) << c.start << " " << c.end << " " << c.increment;
        if (c.count > 1) {
            EXPECT_FLOAT_EQ(angles.back(), c.end);
            EXPECT_FLOAT_EQ(angles[1], static_cast<float>(static_cast<double>(c.start) + c.increment));
        }
    }
    // Fits: a parabola is found exactly; a vertical line has no fit.
    const CurveFit parabola = FitCurve({-1, 0, 1, 2}, {3 - 2 + 0.5, 3, 3 + 2 + 0.5, 3 + 4 + 2});
    EXPECT_TRUE(parabola.quadraticValid);
    EXPECT_NEAR(parabola.c0, 3.0, 1e-12);
    EXPECT_NEAR(parabola.c1, 2.0, 1e-12);
    EXPECT_NEAR(parabola.c2, 0.5, 1e-12);
    EXPECT_NEAR(parabola.quadraticR2, 1.0, 1e-12);
    const CurveFit vertical = FitCurve({1, 1, 1}, {0, 1, 2});
    EXPECT_FALSE(vertical.quadraticValid);
    EXPECT_EQ(vertical.slope, 0.0);
}

TEST(AoaSweepTask, TheLiftCurveIsLinearWithTheLiftingSurfaceSlope) {
    WingProject wing;
    auto task = wing.MakeTask<TasksItemAsw>(6023);
    ASSERT_TRUE(task);
    task->sweepStartAngle = -2.0f;
    task->sweepEndAngle = 6.0f;
    task->sweepIncrement = 2.0f;
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "Total lift curve slope: ")) << Joined(lines);
    ASSERT_EQ(task->Results().resultCaseNames.size(), 5u);
    EXPECT_EQ(task->Results().resultCaseNames[4], "AoA 6 deg");
    const TableResult* coefficients = FindTable(*task, "Force/Moment Coefficients [Total]");
    const TableResult* derivatives = FindTable(*task, "Aerodynamic Derivatives [Total]");
    ASSERT_TRUE(coefficients && derivatives);
    EXPECT_EQ(coefficients->rowLabels, (std::vector<std::string>{"-2", "0", "2", "4", "6"}));
    EXPECT_EQ(coefficients->columnLabels.size(), 5u) << "the lateral quantities are off";
    const double slope = Cell(*derivatives, "CZ (Aero)", "d/dAoA [1/rad]");
    EXPECT_GT(Cell(*derivatives, "CZ (Aero)", "R^2 (linear)"), 0.9999);
    EXPECT_NEAR(Cell(*coefficients, "0", "CZ (Aero)"), 0.0, 1e-4) << "a flat plate carries no lift at 0 deg";
    // Helmbold's lifting-surface slope of a straight wing of aspect ratio 6:
    // 2 pi A / (2 + sqrt(A^2 + 4)) = 4.53 per rad (lifting line: 4.71); the
    // formula itself is good to a few percent for a rectangular plan form.
    const double helmbold = 2.0 * kPi * 6.0 / (2.0 + std::sqrt(6.0 * 6.0 + 4.0));
    EXPECT_NEAR(slope, helmbold, 0.08 * helmbold);
    EXPECT_LT(slope, 2.0 * kPi * 6.0 / 8.0) << "below the lifting-line slope 2 pi A / (A + 2)";
    // The curve over the angle of attack is there for the 2D chart.
    bool curveFound = false;
    for (const auto& c : task->Results().curves)
        if (c->name == "CZ (Aero) [Total]") {
            curveFound = true;
            EXPECT_EQ(c->x, (std::vector<double>{-2, 0, 2, 4, 6}));
            EXPECT_EQ(c->xLabel, "Angle of attack [deg]");
            EXPECT_EQ(c->taskId, task->id);
        }
    EXPECT_TRUE(curveFound);

    // The efficiency of the Trefftz plane, per angle and from the polar fit:
    // a flat wing's loading keeps its shape over the angles, so e is the same
    // at each, at most 1 (Munk), and that of the same loading (the strip
    // circulations at the strip middles, linear between, zero at the tips) of
    // a NumPy vortex lattice of this layout: 0.96446
    // (validation/aero/test_trefftz_induced_drag.py's planform_lattice and
    // piecewise_linear_trefftz with 8 chordwise panels, aspect ratio 6).
    const TableResult* trefftz = FindTable(*task, "Trefftz Plane Coefficients [Total]");
    const TableResult* polar = FindTable(*task, "Drag Polar Fit (Trefftz) [Total]");
    ASSERT_TRUE(trefftz && polar);
    for (const char* angle : {"-2", "2", "4", "6"}) {
        const double e = Cell(*trefftz, angle, "Oswald efficiency e");
        EXPECT_LE(e, 1.0) << angle;
        EXPECT_NEAR(e, 0.96446, 2e-3) << angle;
    }
    EXPECT_NEAR(Cell(*polar, "Oswald efficiency e", "Value"), Cell(*trefftz, "4", "Oswald efficiency e"), 1e-4);
    EXPECT_TRUE(HasLine(lines, "Drag polar (Trefftz): Oswald efficiency 0.96")) << Joined(lines);

    // An invalid range: a clear error, and the results of the run before are gone.
    task->sweepEndAngle = -3.0f;
    ASSERT_TRUE(task->RunAsync(wing.project));
    const auto refused = WaitForRun(*task);
    EXPECT_TRUE(HasLine(refused, "ERROR: Invalid angle of attack sweep (increment must be positive, end not below "
                                 "start, at most 100 angles)"))
        << Joined(refused);
    EXPECT_TRUE(task->Results().tables.empty());
    EXPECT_TRUE(task->Results().curves.empty());
    EXPECT_TRUE(task->Results().fieldResults.empty());
}

// A sphere of radius r from latitude-longitude panels, normals out of it.
void AddSphere(MeshData& mesh, double r, int rings, int sectors, std::vector<ElementFace>& faces) {
    std::vector<std::array<double, 3>> points{{0, 0, -r}};
    for (int i = 1; i < rings; ++i) {
        const double theta = kPi * i / rings - kPi / 2;
        for (int j = 0; j < sectors; ++j) {
            const double phi = 2 * kPi * j / sectors;
            points.push_back({r * std::cos(theta) * std::cos(phi), r * std::cos(theta) * std::sin(phi), r * std::sin(theta)});
        }
    }
    points.push_back({0, 0, r});
    AddVertices(mesh, points);
    const int top = static_cast<int>(points.size()) - 1;
    auto v = [&](int ring, int j) { return 1 + (ring - 1) * sectors + (j % sectors); };
    int element = 0;
    for (int j = 0; j < sectors; ++j) {
        // Counter-clockwise seen from outside.
        AddTria(mesh, 0, v(1, j + 1), v(1, j));
        faces.push_back({element++, 1});
        for (int i = 1; i < rings - 1; ++i) {
            AddQuad(mesh, v(i, j), v(i, j + 1), v(i + 1, j + 1), v(i + 1, j));
            faces.push_back({element++, 1});
        }
        AddTria(mesh, top, v(rings - 1, j), v(rings - 1, j + 1));
        faces.push_back({element++, 1});
    }
}

TEST(AddedMassTask, ASphereCarriesHalfTheMassOfTheAirItDisplaces) {
    ProjectData project;
    project.Mesh() = EmptyMesh();
    std::vector<ElementFace> faces;
    const double r = 500.0;
    AddSphere(project.Mesh(), r, 24, 48, faces);
    std::vector<OutputSet> created;
    project.Mesh().AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, faces, "sphere.front", created);
    ASSERT_EQ(created.size(), 1u);
    ASSERT_TRUE(project.boundaries.Put(3, {"sphere", created[0].setId}));
    auto task = InsertTask(6022, project, {}, {});
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, "aerodynamics_added_mass_1");
    task->selection.selectedBoundaries = {3};
    task->needsPreparation = true;
    ASSERT_TRUE(task->RunAsync(project));
    const auto lines = WaitForRun(*task);
    ASSERT_FALSE(HasLine(lines, "ERROR")) << Joined(lines);
    const TableResult* matrix = FindTable(*task, "Added Mass Matrix");
    const TableResult* summary = FindTable(*task, "Added Mass Summary");
    ASSERT_TRUE(matrix && summary);
    EXPECT_EQ(FindTable(*task, "Added Mass Matrix - sphere"), nullptr) << "one boundary: the whole body only";
    // Lamb: a sphere's added mass is half the mass of the displaced fluid,
    // the same along every axis; rotation carries no fluid along.
    const double fluid = 1.225e-12 * 4.0 / 3.0 * kPi * r * r * r;
    for (const char* axis : {"u", "v", "w"}) EXPECT_NEAR(Cell(*matrix, axis, axis), 0.5 * fluid, 0.03 * 0.5 * fluid);
    EXPECT_NEAR(Cell(*matrix, "u", "v"), 0.0, 1e-3 * fluid);
    EXPECT_NEAR(Cell(*matrix, "p", "p"), 0.0, 1e-2 * fluid * r * r);
    EXPECT_NEAR(Cell(*summary, "k1 (along X)", "Value"), 0.5, 0.02);
    EXPECT_NEAR(Cell(*summary, "k3 (along Z)", "Value"), 0.5, 0.02);
    EXPECT_NEAR(Cell(*summary, "Displaced volume", "Value"), 4.0 / 3.0 * kPi * r * r * r, 0.02 * 4.0 / 3.0 * kPi * r * r * r);
    EXPECT_NEAR(Cell(*summary, "Center of volume Z", "Value"), 0.0, 1e-3 * r);
    ASSERT_EQ(task->Results().fieldResults.size(), 2u);
    EXPECT_EQ(task->Results().fieldResults[0]->cases.labels.size(), 3u);

    // The same sphere as two boundaries, the cap above z = r/2 selected
    // second: each table carries its own part of the heave added mass. The
    // pressure of heave goes with cos(colatitude), so the cap up to 60 deg
    // takes (1 - cos^3 60) / 2 = 0.4375 of it and the rest 0.5625.
    std::vector<ElementFace> cap, rest;
    for (const ElementFace& f : faces) (f.first % 24 >= 16 ? cap : rest).push_back(f);
    std::vector<OutputSet> capSet, restSet;
    project.Mesh().AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, cap, "cap.front", capSet);
    project.Mesh().AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, rest, "rest.front", restSet);
    ASSERT_TRUE(capSet.size() == 1 && restSet.size() == 1);
    ASSERT_TRUE(project.boundaries.Put(4, {"cap", capSet[0].setId}));
    ASSERT_TRUE(project.boundaries.Put(5, {"rest", restSet[0].setId}));
    task->selection.selectedBoundaries = {5, 4};
    task->needsPreparation = true;
    ASSERT_TRUE(task->RunAsync(project));
    const auto split = WaitForRun(*task);
    ASSERT_FALSE(HasLine(split, "ERROR")) << Joined(split);
    const TableResult* whole = FindTable(*task, "Added Mass Matrix");
    const TableResult* capTable = FindTable(*task, "Added Mass Matrix - cap");
    const TableResult* restTable = FindTable(*task, "Added Mass Matrix - rest");
    ASSERT_TRUE(whole && capTable && restTable) << Joined(split);
    const double heave = Cell(*whole, "w", "w");
    EXPECT_NEAR(Cell(*capTable, "w", "w"), 0.4375 * heave, 0.02 * heave);
    EXPECT_NEAR(Cell(*restTable, "w", "w"), 0.5625 * heave, 0.02 * heave);
}

TEST(AerodynamicTaskRecords, SettingsAndRequestsComeBackFromTheProjectFile) {
    WingProject wing;
    auto steady = wing.MakeTask<TasksItemAss>(6021);
    auto sweep = wing.MakeTask<TasksItemAsw>(6023);
    auto added = InsertTask(6022, wing.project, {}, {});
    ASSERT_TRUE(steady && sweep && added);
    steady->requestDoublets.store(true);
    steady->requestPressureCoefficient.store(false);
    steady->requestTrefftzForces.store(true);
    steady->angleOfAttack = 3.5f;
    ForceDistributionRequest curve;
    curve.name = "Lift along y";
    curve.points = 33;
    curve.boundaryIds = {1};
    steady->forceDistributions = {curve, ForceDistributionRequest{}};
    PlaneCutRequest cut;
    cut.name = "Chord";
    cut.origin[0] = 12.5f;
    cut.field = 2;
    steady->planeCutRequests = {cut};
    sweep->sweepStartAngle = -1.5f;
    sweep->sweepEndAngle = 12.0f;
    sweep->sweepIncrement = 0.5f;
    sweep->requestDerivatives.store(false);
    sweep->requestLateralQuantities.store(true);
    sweep->requestWakeStrength.store(true);
    added->refOrigin[1] = 250.0f;

    ProjectData loaded;
    LoadReport report;
    ASSERT_TRUE(SaveAndLoadProject(wing.project, "tarvolen_aero_records", loaded, report));
    ASSERT_EQ(loaded.tasks.size(), 3u);
    auto* s = dynamic_cast<TasksItemAss*>(loaded.tasks[0].get());
    auto* w = dynamic_cast<TasksItemAsw*>(loaded.tasks[1].get());
    auto* a = dynamic_cast<TasksItemAam*>(loaded.tasks[2].get());
    ASSERT_TRUE(s && w && a);
    EXPECT_TRUE(s->requestDoublets.load());
    EXPECT_FALSE(s->requestPressureCoefficient.load());
    EXPECT_TRUE(s->requestTrefftzForces.load());
    EXPECT_TRUE(s->requestVelocityMagnitude.load());
    EXPECT_FLOAT_EQ(s->angleOfAttack, 3.5f);
    ASSERT_EQ(s->forceDistributions.size(), 2u);
    EXPECT_EQ(s->forceDistributions[0].name, "Lift along y");
    EXPECT_EQ(s->forceDistributions[0].points, 33);
    EXPECT_EQ(s->forceDistributions[0].boundaryIds, std::vector<int>{1});
    EXPECT_FLOAT_EQ(s->forceDistributions[1].spanDirection[1], 1.0f);
    ASSERT_EQ(s->planeCutRequests.size(), 1u);
    EXPECT_EQ(s->planeCutRequests[0].name, "Chord");
    EXPECT_FLOAT_EQ(s->planeCutRequests[0].origin[0], 12.5f);
    EXPECT_EQ(s->planeCutRequests[0].field, 2);
    EXPECT_EQ(s->selection.selectedBoundaries, std::vector<int>{1});
    EXPECT_FLOAT_EQ(w->sweepStartAngle, -1.5f);
    EXPECT_FLOAT_EQ(w->sweepEndAngle, 12.0f);
    EXPECT_FLOAT_EQ(w->sweepIncrement, 0.5f);
    EXPECT_FALSE(w->requestDerivatives.load());
    EXPECT_TRUE(w->requestLateralQuantities.load());
    EXPECT_TRUE(w->requestWakeStrength.load());
    EXPECT_FLOAT_EQ(a->refOrigin[1], 250.0f);
    for (const auto& dropped : report.droppedDefinitions) EXPECT_EQ(dropped.rfind("Task", 0), std::string::npos) << dropped;
}

// A task read from a project file keeps its results but not its panel map;
// before an export dialog lists the tasks the map is built again, so that the
// pressures can be written panel by panel. An out-of-date task is left alone.
TEST(AerodynamicExport, AnIdleTaskWithKeptResultsGetsItsPanelMapBackBeforeAnExport) {
    WingProject wing;
    auto task = wing.MakeTask<TasksItemAss>(6021);
    task->angleOfAttack = 5.0f;
    task->requestManometerPressure.store(true);
    ASSERT_TRUE(task->RunAsync(wing.project));
    WaitForRun(*task);
    const std::optional<ExportTask> solved = ExportTaskAt(wing.project, 0);
    ASSERT_TRUE(solved && solved->hasPressure);
    ASSERT_EQ(solved->panels.size(), static_cast<std::size_t>(WingProject::kNx * WingProject::kNy));

    // As loading a project leaves it.
    task->panelSources.clear();
    task->needsPreparation = true;
    ASSERT_TRUE(ExportTaskAt(wing.project, 0)->panels.empty());
    PrepareAerodynamicTasksForExport(wing.project);
    const std::optional<ExportTask> prepared = ExportTaskAt(wing.project, 0);
    ASSERT_TRUE(prepared && prepared->hasPressure);
    ASSERT_EQ(prepared->panels.size(), solved->panels.size());
    for (std::size_t p = 0; p < solved->panels.size(); ++p) {
        EXPECT_EQ(prepared->panels[p].element, solved->panels[p].element) << p;
        EXPECT_EQ(prepared->panels[p].face, solved->panels[p].face) << p;
    }
    EXPECT_FALSE(task->needsPreparation);

    task->panelSources.clear();
    task->needsPreparation = true;
    task->outOfDate = true;
    PrepareAerodynamicTasksForExport(wing.project);
    EXPECT_TRUE(task->panelSources.empty());
    EXPECT_TRUE(task->needsPreparation);
}

}  // namespace
