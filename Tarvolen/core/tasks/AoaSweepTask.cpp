/*
 * Solves a range of angles of attack as the cases of one panel-method run and derives tables,
 * curves and fits from them. SweepAngles makes the angles, whose order fixes the case index used
 * in the whole run. Run first reads the solver's forces and coefficients into arrays by component,
 * quantity and angle, and the later blocks draw on these arrays instead of asking the solver
 * again. FitCurve serves the derivatives and both drag polars. Nothing is published unless the
 * checks and the solve succeed.
 */
#include "tasks/AoaSweepTask.h"

#include <cmath>
#include <cstdio>

#include "tasks/TaskModel.h"

namespace {

constexpr float kToRadians = 0.017453292f;
constexpr double kPi = 3.141592653589793;

const char* const kForceNames[9] = {"FX (Aero)", "FY (Aero)", "FZ (Aero)", "FX (Body)", "FY (Body)",
                                    "FZ (Body)", "MX",        "MY",        "MZ"};
const char* const kCoefNames[9] = {"CX (Aero)", "CY (Aero)", "CZ (Aero)", "CX (Body)", "CY (Body)",
                                   "CZ (Body)", "CMX",       "CMY",       "CMZ"};
const char* const kTrefftzNames[6] = {"Lift (Trefftz)", "Induced Drag (Trefftz)", "Side Force (Trefftz)",
                                      "CL (Trefftz)",   "CDi (Trefftz)",          "CY (Trefftz)"};
// Solver axes in the order of kTrefftzNames: lift is axis 2, induced drag axis 0, side force axis
// 1.
constexpr int kTrefftzAxes[3] = {2, 0, 1};

// The index counts within one group of nine, so it fits kForceNames and kCoefNames alike: 1 and 4
// are the Y forces, 6 and 8 the moments about X and Z.
bool IsLateral(int quantity) { return quantity == 1 || quantity == 4 || quantity == 6 || quantity == 8; }

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::vector<float> SweepAngles(float start, float end, float increment) {
    // The comparisons are negated so that a NaN, for which each comparison is false, is refused
    // too. Equal start and end pass and give one angle.
    if (!(increment > 0.0f) || !(start <= end) || !std::isfinite(start) || !std::isfinite(end) ||
        !std::isfinite(increment))
        return {};
    // The small addend makes up for rounding: from 0 to 1 in steps of 0.1f the quotient is about
    // 9.9999999, which floor alone would cut to 9. With it the result is 10, plus 1 for the start,
    // so 11 angles.
    const double n = std::floor((static_cast<double>(end) - start) / increment + 0.0001) + 1.0;
    // The limit is tested while n is still a double; a tiny increment could give a count beyond
    // the range of int.
    if (n > TasksItemAsw::kMaxAngles) return {};
    std::vector<float> angles;
    // Multiplying from the start keeps rounding errors from adding up, as they would in a running
    // sum.
    for (int i = 0; i < static_cast<int>(n); ++i)
        angles.push_back(static_cast<float>(static_cast<double>(start) + i * static_cast<double>(increment)));
    return angles;
}

// Fits a line and, from three points on, a parabola by least squares. The early returns hand back
// what is finished so far, so the linear part can be valid without the quadratic one;
// quadraticValid tells which.
CurveFit FitCurve(const std::vector<double>& x, const std::vector<double>& y) {
    CurveFit fit;
    const std::size_t n = x.size();
    if (n < 2 || y.size() != n) return fit;
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < n; ++i) mx += x[i], my += y[i];
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    // Without any spread in x a slope does not exist, and the division below would be by zero.
    if (sxx <= 0.0) return fit;
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    // The residual of the best line is syy - slope * sxy, so no second pass over the points is
    // needed. A constant y has no variation to explain and counts as a perfect fit.
    fit.linearR2 = syy > 1e-30 ? 1.0 - (syy - fit.slope * sxy) / syy : 1.0;
    if (n < 3) return fit;
    // Normal equations of y = a + b d + c d^2 with d = x - mean(x).
    double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        const double d = x[i] - mx;
        double p = 1.0;
        // Fills s[k] with the sum of d^k for k = 0 to 4, so s[0] is the number of points. Taking d
        // from the mean keeps these sums small and the system better conditioned.
        for (int k = 0; k < 5; ++k, p *= d) s[k] += p;
        t[0] += y[i], t[1] += y[i] * d, t[2] += y[i] * d * d;
    }
    double m[3][4] = {{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}};
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        // The largest entry left in the column becomes the pivot, which limits rounding errors and
        // avoids dividing by zero when a usable row lies further down.
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        // A vanishing pivot means the points do not determine a parabola, as with three points of
        // which two share the same x. The linear results stay in fit.
        if (std::fabs(m[pivot][col]) < 1e-14) return fit;
        for (int k = 0; k < 4; ++k) std::swap(m[col][k], m[pivot][k]);
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed and each unknown is one division afterwards.
        for (int r = 0; r < 3; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < 4; ++k) m[r][k] -= f * m[col][k];
        }
    }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    fit.c2 = c;
    // Expands a + b (x - mx) + c (x - mx)^2 into powers of x. For y = x^2 around mx = 2, a = 4, b
    // = 4 and c = 1 give c1 = 4 - 4 = 0 and c0 = 4 - 8 + 4 = 0.
    fit.c1 = b - 2.0 * c * mx;
    fit.c0 = a - b * mx + c * mx * mx;
    fit.quadraticValid = true;
    double sse = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = x[i] - mx, e = y[i] - (a + b * d + c * d * d);
        sse += e * e;
    }
    fit.quadraticR2 = syy > 1e-30 ? 1.0 - sse / syy : 1.0;
    return fit;
}

TasksItemAsw::TasksItemAsw(std::string taskName, std::int32_t taskId)
    : AerodynamicTask(std::move(taskName), 7, taskId) {
    // The sweep always sheds a flat wake.
    wakeFollowsFreeStream = false;
    tableRequests.insert(tableRequests.end(),
                         {{"Aerodynamic Derivatives", &requestDerivatives, true},
                          {"Lateral Quantities (asymmetric configurations)", &requestLateralQuantities, true}});
}

std::shared_ptr<TasksItem> MakeAoaSweepTask(std::string name, std::int32_t id) {
    return std::make_shared<TasksItemAsw>(std::move(name), id);
}

void TasksItemAsw::Run(const TaskModel& model, const std::function<void()>& completion) {
    if (!panelSolver) {
        QueueTaskLogLine("ERROR: Solver not initialized (internal)");
        return;
    }
    busy.store(true);
    // Results of an earlier run are cleared before any check: a refused sweep
    // leaves no results that belong to other settings.
    ClearResults();
    const std::vector<float> angles = SweepAngles(sweepStartAngle, sweepEndAngle, sweepIncrement);
    if (angles.empty()) {
        QueueTaskLogLine(
            "ERROR: Invalid angle of attack sweep (increment must be positive, end not below start, at most " +
            std::to_string(kMaxAngles) + " angles)");
        return;
    }
    VORAN::IVoran& v = *panelSolver;
    v.setCallback(&Callback(), false);
    if (!CheckBoundaries(model) || !CheckAirspeed()) return;
    v.clearCases();
    // Case j of the solver is angles[j]; the getter calls, row labels and curves below rely on
    // this order. Sideslip is fixed at 0 for the sweep.
    for (float a : angles) v.addCaseInAeroCs(airspeed, a * kToRadians, 0.0f);
    if (!SendPanelMethodSettings()) return;
    if (!CheckSolverSetter(v.setWakeDirection(0), "Wake direction")) return;
    v.clearCalculationRequests();
    const bool derivatives = requestDerivatives.load();
    // The derivatives fit both forces and coefficients, so their bits are added even when the user
    // requested neither table.
    v.setCalculationRequests(CalculationRequestMask(derivatives, derivatives));
    const int code = v.runSteadyStateAnalysis();
    if (!SolveSucceeded(code, model)) return;

    const int n = static_cast<int>(angles.size());
    runResults.resultCaseNames.clear();
    for (float a : angles) runResults.resultCaseNames.push_back(FormatFlowCaseName(a, 0.0f));
    AddRequestedPanelFields(n);
    AddWakeResults(n);

    const bool forces = requestForces.load(), coefficients = requestCoefficients.load();
    const bool trefftzForces = requestTrefftzForces.load(), trefftzCoefficients = requestTrefftzCoefficients.load();
    const bool lateral = requestLateralQuantities.load();
    std::vector<Component> components;
    // Left empty when nothing below needs components. Each later use of data[0] or trefftz[0] sits
    // behind one of these flags, and "Total" is then present at index 0.
    if (forces || coefficients || derivatives || trefftzForces || trefftzCoefficients) components = Components(model);
    const std::size_t nc = components.size();
    // data[component][quantity 0..17][angle]
    std::vector<std::vector<std::vector<double>>> data(nc, std::vector<std::vector<double>>(18, std::vector<double>(n)));
    using Getter = float (VORAN::IVoran::*)(int, int, int);
    // Getter g and axis k fill quantity g * 3 + k: 0 to 8 follow kForceNames and 9 to 17 follow
    // kCoefNames. The CZ (Aero) coefficient, for example, is g = 3, k = 2, thus 11.
    const Getter getters[6] = {&VORAN::IVoran::getAeroForce,     &VORAN::IVoran::getBodyForce,
                               &VORAN::IVoran::getMoment,        &VORAN::IVoran::getAeroForceCoef,
                               &VORAN::IVoran::getBodyForceCoef, &VORAN::IVoran::getMomentCoef};
    for (std::size_t c = 0; c < nc; ++c) {
        // A component the solver has no panels for keeps the zeros of the initialisation, so its
        // tables and curves still appear.
        if (!components[c].known) continue;
        for (int j = 0; j < n; ++j)
            for (int g = 0; g < 6; ++g)
                for (int k = 0; k < 3; ++k) data[c][g * 3 + k][j] = (v.*getters[g])(j, k, components[c].id);
    }
    std::vector<int> shown;  // quantity indices 0..8 shown
    // Without the lateral request 0, 2, 3, 5 and 7 remain.
    for (int q = 0; q < 9; ++q)
        if (lateral || !IsLateral(q)) shown.push_back(q);
    std::vector<double> degrees(angles.begin(), angles.end());
    std::vector<std::string> angleRows;
    for (float a : angles) angleRows.push_back(Format("%g", a));

    // Writes one row per angle. The series are passed as pointers, so the vectors behind them must
    // outlive the call; it copies the values out.
    auto angleTable = [&](const std::string& title, const char* category, std::vector<std::string> columns,
                          const std::vector<const std::vector<double>*>& series) {
        auto t = std::make_shared<TableResult>();
        t->title = title;
        t->categoryPath = category;
        t->columnLabels = std::move(columns);
        t->rowLabels = angleRows;
        for (int j = 0; j < n; ++j)
            for (const auto* s : series) t->values.push_back((*s)[j]);
        runResults.tables.push_back(std::move(t));
    };
    auto curve = [&](const std::string& name, const std::string& xLabel, const std::string& yLabel,
                     const std::vector<double>& x, const std::vector<double>& y) {
        auto r = std::make_shared<Curve2DResult>();
        r->name = name;
        r->xLabel = xLabel;
        r->yLabel = yLabel;
        r->x = x;
        r->y = y;
        r->polylineStarts = {0};
        r->taskId = id;
        runResults.curves.push_back(std::move(r));
    };
    for (int group = 0; group < 2; ++group) {
        if (!(group == 0 ? forces : coefficients)) continue;
        const char* const* names = group == 0 ? kForceNames : kCoefNames;
        for (std::size_t c = 0; c < nc; ++c) {
            std::vector<std::string> columns;
            std::vector<const std::vector<double>*> series;
            for (int q : shown) columns.push_back(names[q]), series.push_back(&data[c][group * 9 + q]);
            angleTable(ComponentTitle(group == 0 ? "Forces & Moments" : "Force/Moment Coefficients", components[c].name),
                       group == 0 ? "Aerodynamics/Forces" : "Aerodynamics/Coefficients", columns, series);
        }
    }
    // A single angle gives tables but no curves, since one point draws no line.
    if (n >= 2) {
        for (int group = 0; group < 2; ++group) {
            if (!(group == 0 ? forces : coefficients)) continue;
            const char* const* names = group == 0 ? kForceNames : kCoefNames;
            for (int q : shown)
                for (std::size_t c = 0; c < nc; ++c)
                    curve(ComponentTitle(names[q], components[c].name), "Angle of attack [deg]", names[q], degrees,
                          data[c][group * 9 + q]);
        }
        if (coefficients) {
            // Quantities 9, 11 and 16 are the coefficients CX (Aero), CZ (Aero) and CMY (9 + 7).
            curve(ComponentTitle("Drag Polar (Pressure)", "Total"), "CX (Aero)", "CZ (Aero)", data[0][9], data[0][11]);
            curve(ComponentTitle("Pitching Moment Curve", "Total"), "CZ (Aero)", "CMY", data[0][11], data[0][16]);
        }
    }
    // Span squared over area: a span of 10 and an area of 20 give 5. Without a positive area it is
    // 0, which the efficiency formulas below test before dividing.
    const double aspectRatio = refArea > 0.0f ? static_cast<double>(refSpan) * refSpan / refArea : 0.0;
    if (derivatives) {
        if (n < 2) {
            QueueTaskLogLine("Aerodynamic derivatives need at least two angles of attack");
        } else {
            if (n < 3) QueueTaskLogLine("The quadratic fits and the drag polar fit need at least three angles of attack");
            std::vector<double> radians;
            // Fitting over radians makes the slopes come out per radian; the intercept is the
            // fitted value at 0 degrees.
            for (float a : angles) radians.push_back(static_cast<double>(a * kToRadians));
            for (std::size_t c = 0; c < nc; ++c) {
                auto t = std::make_shared<TableResult>();
                t->title = ComponentTitle("Aerodynamic Derivatives", components[c].name);
                t->categoryPath = "Aerodynamics/Derivatives";
                t->columnLabels = {"Linear fit at 0 deg",  "d/dAoA [1/rad]",           "d/dAoA [1/deg]",
                                   "R^2 (linear)",         "Quadratic fit c0",         "Quadratic fit c1 [1/rad]",
                                   "Quadratic fit c2 [1/rad^2]", "R^2 (quadratic)"};
                for (int group = 0; group < 2; ++group)
                    for (int q : shown) {
                        const CurveFit f = FitCurve(radians, data[c][group * 9 + q]);
                        t->rowLabels.push_back((group == 0 ? kForceNames : kCoefNames)[q]);
                        // Multiplying by radians per degree turns a slope of 6 per rad into about
                        // 0.105 per deg. The eight values must follow the column labels.
                        t->values.insert(t->values.end(), {f.intercept, f.slope, f.slope * kToRadians, f.linearR2,
                                                           f.c0, f.c1, f.c2, f.quadraticR2});
                    }
                runResults.tables.push_back(std::move(t));
            }
            const double liftSlope = FitCurve(radians, data[0][11]).slope * kToRadians;
            std::string line = "Total lift curve slope: " + Format("%f", liftSlope) + " per deg";
            // CZ (Aero) is the x of this fit and CX (Aero) the y, so the quadratic coefficient is
            // the drag-due-to-lift factor.
            const CurveFit polar = FitCurve(data[0][11], data[0][9]);
            if (polar.quadraticValid) {
                const double k = polar.c2;
                const double e = k > 1e-12 && aspectRatio > 0.0 ? 1.0 / (aspectRatio * kPi * k) : 0.0;
                // The minimum is the vertex of the parabola. With c0 = 0.02, c1 = -0.01 and k =
                // 0.05 it lies at CL = 0.01 / 0.1 = 0.1, with CD = 0.02 - 0.0001 / 0.2 = 0.0195.
                // If k is not positive there is no minimum, and 0 and c0 stand in.
                const double clMin = k > 1e-12 ? -polar.c1 / (2.0 * k) : 0.0;
                const double cdMin = k > 1e-12 ? polar.c0 - polar.c1 * polar.c1 / (4.0 * k) : polar.c0;
                auto t = std::make_shared<TableResult>();
                t->title = "Drag Polar Fit (Pressure) [Total]";
                t->categoryPath = "Aerodynamics/Derivatives";
                t->columnLabels = {"Value"};
                // The pressure drag of a thin sheet has no leading-edge suction:
                // it is CL alpha, its k is 1 / CL_alpha and 1 / (pi A k) is
                // CL_alpha / (pi A), not an induced-drag efficiency (that one
                // is the Trefftz plane's).
                t->rowLabels = {"k (drag-due-to-lift factor)", "1 / (pi A k) (thin sheet: CL_alpha / (pi A))",
                                "CL at minimum CD", "Minimum CD",
                                "CD at CL = 0", "Aspect ratio", "R^2 (CD over CL, quadratic)"};
                t->values = {k, e, clMin, cdMin, polar.c0, aspectRatio, polar.quadraticR2};
                runResults.tables.push_back(std::move(t));
                line += ", drag polar (pressure): drag-due-to-lift factor k " + Format("%f", k) + ", 1 / (pi A k) " +
                        Format("%f", e) + " (CL_alpha / (pi A) on a thin sheet; induced drag: Trefftz plane)";
            }
            QueueTaskLogLine(line);
        }
    }
    if (v.getWakeRequest() && (trefftzForces || trefftzCoefficients)) {
        QueueTaskLogLine(kTrefftzRuleLine);
        // trefftz[component][0..5][angle]
        std::vector<std::vector<std::vector<double>>> trefftz(nc, std::vector<std::vector<double>>(6, std::vector<double>(n)));
        for (std::size_t c = 0; c < nc; ++c) {
            if (!components[c].known) continue;
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < 3; ++k) {
                    // Forces go to 0 to 2 and coefficients to 3 to 5, matching the order of
                    // kTrefftzNames.
                    trefftz[c][k][j] = v.getTrefftzForce(j, kTrefftzAxes[k], components[c].id);
                    trefftz[c][k + 3][j] = v.getTrefftzForceCoef(j, kTrefftzAxes[k], components[c].id);
                }
        }
        // Side force is the last of each three, so a shorter count is enough to leave it out.
        const int shownTrefftz = lateral ? 3 : 2;
        for (int group = 0; group < 2; ++group) {
            if (!(group == 0 ? trefftzForces : trefftzCoefficients)) continue;
            for (std::size_t c = 0; c < nc; ++c) {
                std::vector<std::string> columns;
                std::vector<const std::vector<double>*> series;
                for (int k = 0; k < shownTrefftz; ++k)
                    columns.push_back(kTrefftzNames[group * 3 + k]), series.push_back(&trefftz[c][group * 3 + k]);
                // Declared outside the if because series keeps a pointer to it until angleTable
                // has copied the values.
                std::vector<double> oswald;
                if (group == 1 && c == 0) {
                    for (int j = 0; j < n; ++j) {
                        const double cl = trefftz[0][3][j], cdi = trefftz[0][4][j];
                        // For cl = 0.5, an aspect ratio of 8 and cdi = 0.01 this is 0.25 / (8 * pi
                        // * 0.01), about 0.995. Zero drag or an unknown aspect ratio gives 0
                        // instead of a division by zero.
                        oswald.push_back(cdi > 0.0 && aspectRatio > 0.0 ? cl * cl / (aspectRatio * kPi * cdi) : 0.0);
                    }
                    columns.push_back("Oswald efficiency e");
                    series.push_back(&oswald);
                }
                angleTable(ComponentTitle(group == 0 ? "Trefftz Plane Forces" : "Trefftz Plane Coefficients",
                                          components[c].name),
                           "Aerodynamics/Trefftz Plane", columns, series);
            }
        }
        if (n >= 2) {
            for (int group = 0; group < 2; ++group) {
                if (!(group == 0 ? trefftzForces : trefftzCoefficients)) continue;
                for (int k = 0; k < shownTrefftz; ++k)
                    for (std::size_t c = 0; c < nc; ++c)
                        curve(ComponentTitle(kTrefftzNames[group * 3 + k], components[c].name), "Angle of attack [deg]",
                              kTrefftzNames[group * 3 + k], degrees, trefftz[c][group * 3 + k]);
            }
            if (trefftzCoefficients)
                curve(ComponentTitle("Drag Polar (Trefftz)", "Total"), "CDi (Trefftz)", "CL (Trefftz)", trefftz[0][4],
                      trefftz[0][3]);
        }
        if (trefftzCoefficients && n >= 3) {
            // The curve above has CDi on its x axis; the fit takes CL as x, because drag is the
            // quadratic function of lift.
            const CurveFit f = FitCurve(trefftz[0][3], trefftz[0][4]);
            // Unlike the pressure polar, this table is left out altogether when the parabola does
            // not open upwards, so the vertex formulas need no guard of their own.
            if (f.quadraticValid && f.c2 > 1e-12) {
                const double k = f.c2, e = aspectRatio > 0.0 ? 1.0 / (aspectRatio * kPi * k) : 0.0;
                const double clMin = -f.c1 / (2.0 * k), cdMin = f.c0 - f.c1 * f.c1 / (4.0 * k);
                auto t = std::make_shared<TableResult>();
                t->title = "Drag Polar Fit (Trefftz) [Total]";
                t->categoryPath = "Aerodynamics/Trefftz Plane";
                t->columnLabels = {"Value"};
                t->rowLabels = {"k (induced drag factor)", "Oswald efficiency e", "CL at minimum CDi", "Minimum CDi",
                                "CDi at CL = 0", "Aspect ratio", "R^2 (CDi over CL, quadratic)"};
                t->values = {k, e, clMin, cdMin, f.c0, aspectRatio, f.quadraticR2};
                runResults.tables.push_back(std::move(t));
                QueueTaskLogLine("Drag polar (Trefftz): Oswald efficiency " + Format("%f", e) + ", CDi at CL = 0 " +
                                 Format("%f", f.c0) + ", minimum CDi " + Format("%f", cdMin) + " at CL " +
                                 Format("%f", clMin));
            }
        }
    }
    // The angles in degrees become the values of the result cases, in the same order as
    // resultCaseNames. This comes before publishing so that the cases go out with the results.
    SetResultCases(ResultCaseList::General, degrees, "deg");
    PublishResults();
    completion();
}
