// Transient response decks run end to end through ZeltoSolver: the STEP/TIME
// blocks of the results file with the initial state as STEP 1, the loads of
// every time point (FORCE lines and resampled TIME_FORCE tables) against the
// same steps driven through the library, the closed form of a step load, and
// the refusals (damping without its conversion frequency, results that would
// not fit on the disk, a time point count beyond an int).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Program.h"
#include "SolverRun.h"
#include "TestDecks.h"

using namespace zeltosolver;
using namespace zeltosolver::testing;

namespace {

class TransientRun : public SolverFolder {};

constexpr double kPi = 3.14159265358979323846;

// A spring and a point mass: a bar of E = 1e6, A = 100, L = 1000 along x
// (k = E A / L = 1e5; density negligible) from the clamped node 1 to node 2,
// which carries a point mass of 10 and moves along x only. omega = 100 rad/s.
constexpr double kStiffness = 1.0e5, kMass = 10.0;
const double kPeriod = 2.0 * kPi / std::sqrt(kStiffness / kMass);

std::string springMassDeck(const std::string& tail) {
    return "MATERIAL, 1, 1e6, 0.3, 1e-20\n"
           "PROPERTY, 1, BEAM_SECTION, 1, -5,-5, 5,-5, 5,5, -5,5, -5,-5\n"
           "PROPERTY, 2, POINT_MASS, 10, 0, 0, 0\n"
           "NODE, 1, 0, 0, 0\n"
           "NODE, 2, 1000, 0, 0\n"
           "ELEMENT, 1, BEAM, 1, 1, 2, 0, 0, 1\n"
           "ELEMENT, 2, POINT_MASS, 2, 2\n"
           "CONSTRAINT, 1, 1, 2, 3, 4, 5, 6\n"
           "CONSTRAINT, 2, 2, 3, 4, 5, 6\n" +
           tail;
}

// The same model through the library, for the reference steps.
struct SolverDeleter {
    void operator()(ZELTO::IZelto* z) const { ZELTO::Delete(z); }
};
std::unique_ptr<ZELTO::IZelto, SolverDeleter> springMassSolver() {
    std::unique_ptr<ZELTO::IZelto, SolverDeleter> z(ZELTO::Create());
    z->addMaterial(1e6f, 0.3f, 1e-20f);
    const float section[10] = {-5, -5, 5, -5, 5, 5, -5, 5, -5, -5};
    z->addBeamProperty(0, 10, section);
    z->addPointMassProperty(10.0f, 0, 0, 0, 0, 0, 0);
    const float a[3] = {0, 0, 0}, b[3] = {1000, 0, 0}, up[3] = {0, 0, 1};
    z->addNode(a);
    z->addNode(b);
    const int bar[2] = {0, 1};
    z->addBeamElement(0, bar, up);
    z->addPointMassElement(1, 1, nullptr);
    for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
    for (int dof = 1; dof < 6; ++dof) z->addConstraint(1, dof);
    return z;
}

// The STEP blocks of a transient results file: for each step its TIME and
// the x displacement of node 2 (0 when no DISPLACEMENT block is written).
struct Steps {
    std::vector<int> number;
    std::vector<double> time, u;
    std::vector<std::string> timeLine;
    std::vector<std::string> text;  // the lines
    explicit Steps(const std::string& res) {
        text = lines(res);
        bool displacement = false;
        for (const std::string& line : text) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "STEP") {
                number.push_back(0);
                in >> number.back();
                u.push_back(0.0);
                displacement = false;
            } else if (word == "TIME" && !number.empty()) {  // not the header's time of day
                time.push_back(0.0);
                in >> time.back();
                timeLine.push_back(line);
            } else if (word == "DISPLACEMENT" || word == "MAX_ELEM_STRESS_VONMISES") {
                displacement = word == "DISPLACEMENT";
            } else if (displacement && word == "2") {
                in >> u.back();
            }
        }
    }
};

}  // namespace

// STEP 1 is the initial state at TIME 0, at rest and undeformed; a step load
// then gives u = u_s (1 - cos omega t) with its peak at twice the static
// deflection u_s = F/k (the three-level scheme, dt = T/100).
TEST_F(TransientRun, StepBlocksFromTheInitialState) {
    const double dt = kPeriod / 100.0, F = 250.0;
    write("sdof.dat", springMassDeck("TIME_FORCE, 2, 1, 0, " + fmt(F) + ", 1, " + fmt(F) + "\n" +
                                     "TASK, TRANSIENT_RESPONSE, " + fmt(0.6 * kPeriod) + ", " + fmt(dt) + "\n" +
                                     "RESULTS, DISPLACEMENT, MAX_ELEM_STRESS_VONMISES\n"));
    const RunResult r = run("job=sdof.dat");
    ASSERT_EQ(r.exitCode, 0) << read("sdof.log");
    const std::string res = read("sdof.res");
    const Steps s(res);
    const int n = transientTimePoints(static_cast<float>(0.6 * kPeriod), static_cast<float>(dt));
    ASSERT_EQ(n, 61);
    EXPECT_TRUE(hasLine(res, "TASK TRANSIENT_RESPONSE"));
    EXPECT_TRUE(hasLine(res, "NUM_STEPS " + formatInteger(n, 12)));
    EXPECT_TRUE(hasLine(res, "STEP_SIZE " + formatFloat(static_cast<float>(dt))));
    EXPECT_TRUE(hasLine(res, "STRUCTURAL_DAMPING_COEFFICIENT  0.00000E+00"));
    ASSERT_EQ(s.number.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(s.number[static_cast<std::size_t>(i)], i + 1);
        // (s - 1) x dt in float, as a real field.
        EXPECT_EQ(s.timeLine[static_cast<std::size_t>(i)], "TIME " + formatFloat(static_cast<float>(i) * static_cast<float>(dt)));
    }
    // STEP 1: the initial state, every value 0 (node 2's row as written).
    const auto step1 = std::find(s.text.begin(), s.text.end(), "STEP " + formatInteger(1, 12));
    ASSERT_NE(step1, s.text.end());
    EXPECT_EQ(*(step1 + 1), "TIME  0.00000E+00");
    EXPECT_EQ(*(step1 + 2), "DISPLACEMENT");
    EXPECT_EQ(*(step1 + 4), "           2  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00");
    EXPECT_EQ(*(step1 + 5), "MAX_ELEM_STRESS_VONMISES");
    EXPECT_GT(s.u[1], 0.0);
    const double peak = *std::max_element(s.u.begin(), s.u.end());
    EXPECT_NEAR(peak / (F / kStiffness), 2.0, 0.005);
    EXPECT_TRUE(strays("sdof").empty());
}

// Duration 1.0 and increment 0.3 give the time points 0, 0.3, 0.6 and 0.9.
// Every step carries the FORCE lines of every load set and each TIME_FORCE
// table's value at its time point, nothing of the steps before: the results
// equal the same steps driven through the library (both schemes; the
// generalized-alpha one with structural damping).
TEST_F(TransientRun, EveryStepCarriesItsOwnLoads) {
    struct Case {
        const char* name;
        const char* options;  // deck lines
        ZELTO::ZELTO_TRANSIENT_SCHEME scheme;
        float rho, G, W3;
    };
    const std::vector<Case> cases = {
        {"three-level", "TASK, TRANSIENT_RESPONSE, 1.0, 0.3\n", ZELTO::THREE_LEVEL, 1.0f, 0.0f, 0.0f},
        {"generalized-alpha", "TASK, TRANSIENT_RESPONSE, 1.0, 0.3, 0.04, 2\nTRANSIENT_SCHEME, NEWMARK, 0.6\n",
         ZELTO::NEWMARK, 0.6f, 0.04f, 2.0f},
    };
    // A FORCE line of 100 in load set 4 and of -30 in load set 9; a TIME_FORCE
    // table resampled at 0, 0.3, 0.6, 0.9 (linear, extrapolated past 0.5).
    const std::string loads = "FORCE, 4, 2, 100\nFORCE, 9, 2, -30\nTIME_FORCE, 2, 1, 0, 0, 0.5, 500\n";
    const std::vector<float> table = {0.0f, 300.0f, 600.0f, 900.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("loads.dat", springMassDeck(loads + c.options + "RESULTS, DISPLACEMENT\n"));
        const RunResult r = run("job=loads.dat");
        ASSERT_EQ(r.exitCode, 0) << read("loads.log");
        const Steps s(read("loads.res"));
        ASSERT_EQ(s.number.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(static_cast<float>(s.time[static_cast<std::size_t>(i)]), 0.3f * static_cast<float>(i));

        auto z = springMassSolver();
        z->setStepSize(0.3f);
        z->setTransientScheme(c.scheme, c.rho);
        if (c.G > 0.0f) {
            z->setStructuralDampingCoefficient(c.G);
            z->setStructuralDampingConversionFrequency(c.W3);
        }
        ASSERT_EQ(z->initializeTransientResponse(), ZELTO::ERR_NONE);
        for (int i = 1; i < 4; ++i) {
            z->clearLoad();
            z->addForce(1, 0, 70.0f + table[static_cast<std::size_t>(i)], 0);
            ASSERT_EQ(z->runTransientResponseStep(), ZELTO::ERR_NONE);
            float u = 0.0f;
            z->getDisplacementValue(1, 0, 0, &u, ZELTO::TRANSIENT_RESPONSE);
            EXPECT_NEAR(s.u[static_cast<std::size_t>(i)], u, 2e-5 * std::fabs(u)) << "time point " << i;
        }
        EXPECT_EQ(s.u[0], 0.0);
    }
}

// Refusals: structural damping without its conversion frequency (code 53,
// never a NaN history), a time point count beyond an int, and results that
// would not fit on the disk (checked before any step), each failing as an
// analysis does (-1, shown as 255). None leaves a results file or its scratch
// history behind.
TEST_F(TransientRun, RefusedRuns) {
    std::string manyNodes;  // unconnected nodes: rows of the results file only
    for (int id = 3; id <= 1000; ++id) manyNodes += "NODE, " + std::to_string(id) + ", 0, " + std::to_string(id) + ", 0\n";
    struct Case {
        const char* name;
        std::string deck;
        int exitCode;
        std::string logText;
    };
    const std::vector<Case> cases = {
        {"damping without conversion frequency",
         springMassDeck("FORCE, 1, 2, 100\nTASK, TRANSIENT_RESPONSE, 1.0, 0.1, 0.05\nRESULTS, DISPLACEMENT\n"), 255,
         "Incorrect damping frequency: structural damping G = 0.050000 needs a damping conversion frequency W3 above 0 Hz"},
        {"too many time points",
         springMassDeck("FORCE, 1, 2, 100\nTASK, TRANSIENT_RESPONSE, 1e6, 1e-6\nRESULTS, DISPLACEMENT\n"), 255,
         "gives more time points than can be counted"},
        {"results beyond the free disk space",
         springMassDeck(manyNodes + "FORCE, 1, 2, 100\nTASK, TRANSIENT_RESPONSE, 2000, 1e-6\nRESULTS, DISPLACEMENT\n"), 255,
         "Not enough disk space for the results of the transient response: its "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("refused.dat", c.deck);
        const RunResult r = run("job=refused.dat");
        EXPECT_EQ(r.exitCode, c.exitCode);
        const std::string log = read("refused.log");
        EXPECT_NE(log.find(c.logText), std::string::npos) << log;
        EXPECT_EQ(log.find("Running transient response analysis step"), std::string::npos);
        EXPECT_FALSE(exists("refused.res"));
        EXPECT_TRUE(strays("refused").empty());
    }
}

// The bundled transient example: a cantilever with a tip mass under a sudden
// tip load. Against the single degree of freedom estimate of its first mode
// (k = 3 E I / L^3, mass M + 33/140 of the bar, Rayleigh): the period within
// 2 %, and the first peak 1 + exp(-pi zeta) times the static deflection
// P L^3 / (3 E I) with zeta = G/2 = 1 % (within 1 %; the higher modes add a
// little).
TEST_F(TransientRun, ExampleDeckRuns) {
    fs::copy_file(fs::path(EXAMPLES_DIR) / "tip_mass_transient.dat", dir / "tip_mass_transient.dat");
    ASSERT_EQ(run("job=tip_mass_transient.dat").exitCode, 0) << read("tip_mass_transient.log");
    const std::string res = read("tip_mass_transient.res");
    std::vector<double> w;  // the tip's z displacement at every time point
    bool steps = false;
    for (const std::string& line : lines(res)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        steps = steps || word == "STEP";
        if (steps && word == "11") {
            double v[6];
            for (double& x : v) in >> x;
            w.push_back(v[2]);
        }
    }
    ASSERT_EQ(w.size(), 401u);
    EXPECT_EQ(w[0], 0.0);
    const double E = 210000.0, I = 20.0 * 40.0 * 40.0 * 40.0 / 12.0, L = 1000.0, P = 100.0;
    const double k = 3.0 * E * I / (L * L * L), mass = 0.01 + 33.0 / 140.0 * 7.85e-9 * 800.0 * L;
    const double period = 2.0 * kPi * std::sqrt(mass / k), dt = 0.001;
    const double statics = P / k;
    // Crossings of the static deflection within the first five periods.
    std::vector<double> t;
    for (std::size_t i = 1; i < w.size() && static_cast<double>(i) * dt < 5.0 * period; ++i)
        if ((w[i - 1] - statics) * (w[i] - statics) < 0.0)
            t.push_back((static_cast<double>(i) - 1.0 + (w[i - 1] - statics) / (w[i - 1] - w[i])) * dt);
    ASSERT_GE(t.size(), 5u);
    EXPECT_NEAR(2.0 * (t.back() - t.front()) / static_cast<double>(t.size() - 1) / period, 1.0, 0.02);
    const double firstPeak = *std::max_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(period / dt));
    EXPECT_NEAR(firstPeak / statics, 1.0 + std::exp(-kPi * 0.01), 0.01 * (1.0 + std::exp(-kPi * 0.01)));
}
