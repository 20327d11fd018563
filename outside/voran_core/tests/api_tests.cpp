// The IVoran interface through the shared library: settings and their ranges,
// model input, refusals with their codes, run control and result layouts.
#include <gtest/gtest.h>

#include <map>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "meshes.h"

using namespace VORAN;
using testmesh::Mesh;

namespace {

// Keeps what the solver sends during a run. Texts that end a line go into messages, while the
// others (the progress bar's) are only counted. onMessage is called for both kinds, after the text
// is stored, which lets a test call back into the solver while a run is in progress.
struct Recorder : IVoranCallback {
    std::vector<std::string> messages, warnings, errors;
    int barTexts = 0;
    std::function<void(const char*)> onMessage;
    void message(const char* text, bool newLine) override {
        if (newLine)
            messages.push_back(text);
        else
            ++barTexts;
        if (onMessage) onMessage(text);
    }
    void warning(const char* text) override { warnings.push_back(text); }
    void error(const char* text) override { errors.push_back(text); }
    // A substring search, so tests can look for the telling part of a longer text. An empty list
    // gives false.
    bool anyContains(const std::vector<std::string>& v, const char* s) const {
        for (const auto& t : v)
            if (t.find(s) != std::string::npos) return true;
        return false;
    }
};

// Owns one solver together with the recorder it reports to. The destructor deletes v before the
// member rec is destroyed, so the callback pointer stays valid as long as the solver lives. Do not
// copy a Solver: both copies would delete the same v.
struct Solver {
    IVoran* v = Create();
    Recorder rec;
    Solver() { v->setCallback(&rec, false); }
    ~Solver() { Delete(v); }
    IVoran* operator->() { return v; }
};

// A unit square plate split into two triangles, and the model of a tetrahedron.
Mesh tetrahedron() {
    Mesh m;
    m.addNode(0, 0, 0);
    m.addNode(1, 0, 0);
    m.addNode(0, 1, 0);
    m.addNode(0, 0, 1);
    // The nodes of the four faces run counter-clockwise seen from outside, so the normals point
    // out of the body: 0, 2, 1 gives (0, 0, -1) for the base. The order of the faces matters too,
    // because EdgeOfThreePanelsGivesCode17 expects panels 0 and 3 on edge 0-2.
    m.add(0, 2, 1);
    m.add(0, 1, 3);
    m.add(1, 2, 3);
    m.add(0, 3, 2);
    return m;
}

}  // namespace

TEST(VoranVersion, TextsAndBuildDate) {
    EXPECT_STRNE(getVoranCoreVersion(), "");
    EXPECT_STRNE(getVoranCoreSubversion(), "");
    char date[9];
    // Filling the buffer first means that a length of 8 can only come from a terminator written by
    // the call into the ninth character.
    std::memset(date, 'x', sizeof date);
    getVoranCoreBuildDate(date);
    ASSERT_EQ(std::strlen(date), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
}

// Every setter keeps a value in range and refuses one outside with its code,
// leaving the setting as it was.
TEST(VoranSettings, RangesOfEverySetter) {
    Solver s;
    // One float setting: its setter and getter, a value that must be accepted, values that must be
    // refused and the code expected for them. The lambdas give setters of different names one
    // signature, so a single loop can test them all.
    struct Row {
        const char* name;
        std::function<int(float)> set;
        std::function<float()> get;
        float good;
        std::vector<float> bad;
        int code;
    };
    IVoran* v = s.v;
    // NaN compares false with everything, so a range check that only asks whether a value is too
    // small or too large would let it through. That is why many rows try it besides the plain
    // out-of-range numbers.
    const float nan = std::nanf(""), inf = INFINITY;
    const std::vector<Row> rows = {
        {"farField", [v](float x) { return v->setFarField(x); }, [v] { return v->getFarField(); }, 0.1f, {0.0f, -1.0f, nan, inf}, ERR_FAR_FIELD_OUT_OF_RANGE},
        {"collDepth", [v](float x) { return v->setCollDepth(x); }, [v] { return v->getCollDepth(); }, 0.001f, {-0.1f, nan}, ERR_COLLOCATION_DEPTH_OUT_OF_RANGE},
        {"neighborAngle", [v](float x) { return v->setNeighboringAngle(x); }, [v] { return v->getNeighboringAngle(); }, 1.5707964f, {0.0f, 3.5f, nan}, ERR_NEIGHBORING_ANGLE_OUT_OF_RANGE},
        {"timeStep", [v](float x) { return v->setTimeStep(x); }, [v] { return v->getTimeStep(); }, 0.002f, {0.0f, -1.0f, inf}, ERR_TIME_STEP_OUT_OF_RANGE},
        {"density", [v](float x) { return v->setDensity(x); }, [v] { return v->getDensity(); }, 1.2e-12f, {0.0f, -1.0f, nan}, ERR_DENSITY_OUT_OF_RANGE},
        {"mach", [v](float x) { return v->setMach(x); }, [v] { return v->getMach(); }, 0.6f, {1.0f, -0.1f, nan}, ERR_MACH_OUT_OF_RANGE},
        {"refPressure", [v](float x) { return v->setRefPressure(x); }, [v] { return v->getRefPressure(); }, 0.0f, {-1.0f, inf}, ERR_REFERENCE_PRESSURE_OUT_OF_RANGE},
        {"area", [v](float x) { return v->setArea(x); }, [v] { return v->getArea(); }, 0.1f, {0.0f, -2.0f, nan}, ERR_REFERENCE_VALUE_OUT_OF_RANGE},
        {"span", [v](float x) { return v->setSpan(x); }, [v] { return v->getSpan(); }, 10.0f, {0.0f, inf}, ERR_REFERENCE_VALUE_OUT_OF_RANGE},
        {"mac", [v](float x) { return v->setMac(x); }, [v] { return v->getMac(); }, 2.0f, {-1.0f}, ERR_REFERENCE_VALUE_OUT_OF_RANGE},
        {"wakeAngle", [v](float x) { return v->setWakeAngle(x); }, [v] { return v->getWakeAngle(); }, 0.5f, {0.0f, 3.15f, nan}, ERR_WAKE_ANGLE_OUT_OF_RANGE},
        {"wakeLength", [v](float x) { return v->setWakeLength(x); }, [v] { return v->getWakeLength(); }, 20.0f, {-1.0f, inf}, ERR_WAKE_LENGTH_OUT_OF_RANGE},
        {"wakePropAngle", [v](float x) { return v->setWakePropAngle(x); }, [v] { return v->getWakePropAngle(); }, 0.3f, {-0.1f, 4.0f}, ERR_WAKE_PROP_ANGLE_OUT_OF_RANGE},
        {"wakePropMinScaling", [v](float x) { return v->setWakePropMinScaling(x); }, [v] { return v->getWakePropMinScaling(); }, 0.5f, {-0.01f, 1.01f, nan}, ERR_WAKE_PROP_MIN_SCALING_OUT_OF_RANGE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.set(r.good), 0);
        // Exact equality is meant: the getter must return the same float that was set, without any
        // conversion on the way.
        EXPECT_EQ(r.get(), r.good);
        for (float b : r.bad) {
            EXPECT_EQ(r.set(b), r.code) << b;
            // Read back after each refusal, since a setter that stored the value before checking
            // it would still return the right code.
            EXPECT_EQ(r.get(), r.good);
        }
        // The code must have a text of its own and not the fallback given for codes without one.
        EXPECT_STRNE(v->getErrorDescription(r.code), "Unknown error code");
    }
    // The integer settings are tested at their upper limit: high is the largest accepted value, so
    // high + 1 must already be refused.
    struct IntRow {
        const char* name;
        std::function<int(int)> set;
        std::function<int()> get;
        int high, code;
    };
    const std::vector<IntRow> ints = {
        {"singularity", [v](int x) { return v->setSingularity(x); }, [v] { return v->getSingularity(); }, 1, ERR_INVALID_SINGULARITY_TYPE},
        {"curvature", [v](int x) { return v->setCurvature(x); }, [v] { return v->getCurvature(); }, 1, ERR_INVALID_CURVATURE_TYPE},
        {"wakeRows", [v](int x) { return v->setNumWakeRows(x); }, [v] { return v->getNumWakeRowsSteady(); }, 10000, ERR_WAKE_ROWS_OUT_OF_RANGE},
        {"propagation", [v](int x) { return v->setWakePropagation(x); }, [v] { return v->getWakePropagation(); }, 4, ERR_INVALID_WAKE_PROPAGATION},
        {"direction", [v](int x) { return v->setWakeDirection(x); }, [v] { return v->getWakeDirection(); }, 1, ERR_INVALID_WAKE_DIRECTION},
        {"transientGeometry", [v](int x) { return v->setTransientGeometry(x); }, [v] { return v->getTransientGeometry(); }, 1, ERR_INVALID_TRANSIENT_GEOMETRY},
    };
    for (const IntRow& r : ints) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.set(r.high), 0);
        EXPECT_EQ(r.get(), r.high);
        EXPECT_EQ(r.set(r.high + 1), r.code);
        // The number of wake rows starts above zero, so 0 is its refused value; the other settings
        // accept 0 and are tried with -1. The std::string makes this a comparison of the
        // characters, not of two pointers.
        EXPECT_EQ(r.set(r.name == std::string("wakeRows") ? 0 : -1), r.code);
        EXPECT_EQ(r.get(), r.high);
    }
}

TEST(VoranSettings, DefaultsAndUncheckedSetters) {
    Solver s;
    EXPECT_EQ(s->getSingularity(), 0);
    // Bits 1 and 4 are set in a new solver, a value of 5.
    EXPECT_EQ(s->getCalculationRequests(), 1 | 4);
    EXPECT_TRUE(s->getWakeRequest());
    EXPECT_EQ(s->getWakeDirection(), 0);
    EXPECT_TRUE(s->getWakeRelaxation());
    EXPECT_FALSE(s->getTransientSteadyStart());
    EXPECT_GT(s->getDensity(), 0.0f);
    EXPECT_GT(s->getFarField(), 1.0f);
    const float* o = s->getOrigin();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o[0], 0.0f);
    s->setOrigin(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(s->getOrigin()[2], 3.0f);
    s->setOrigin(1.0f, std::nanf(""), 0.0f);  // not finite: the origin stays
    EXPECT_EQ(s->getOrigin()[1], 2.0f);
    // The setter replaces the requests and does not add to them: joined with the default 5, the
    // bits 2 and 128 would give 135 instead of 130.
    s->setCalculationRequests(2 | 128);
    EXPECT_EQ(s->getCalculationRequests(), 130);
    s->clearCalculationRequests();
    EXPECT_EQ(s->getCalculationRequests(), 0);
    EXPECT_EQ(s->getNumWakeRowsTrans(), 0);  // no flow case yet
}

TEST(VoranModel, InputRefusalsAndComponents) {
    Solver s;
    const float bad[3] = {0.0f, std::nanf(""), 0.0f};
    EXPECT_EQ(s->addNode(bad), ERR_NODE_NOT_FINITE);
    // Both arguments are unusable here, and the code shows that the count is judged before the
    // pointer.
    EXPECT_EQ(s->storeNodes(-1, nullptr), ERR_NEGATIVE_COUNT);
    // A null pointer with a positive count is refused, unlike the call above, where the negative
    // count decides.
    EXPECT_EQ(s->storeNodes(2, nullptr), ERR_MISSING_DATA);
    EXPECT_EQ(s->allocatePanels(-3), ERR_NEGATIVE_COUNT);
    const float xyz[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    ASSERT_EQ(s->storeNodes(4, xyz), 0);
    // Four nodes are stored, numbered 0 to 3, so the 4 in far is the first number past the table.
    const int quad[4] = {0, 1, 2, 3}, far[3] = {0, 1, 4};
    EXPECT_EQ(s->addBodyPanel(2, quad, 0), ERR_INVALID_PANEL_TYPE);
    EXPECT_EQ(s->addBodyPanel(1, far, 0), ERR_PANEL_NODE_DOES_NOT_EXIST);
    EXPECT_EQ(s->addBodyPanel(0, nullptr, 0), ERR_MISSING_DATA);
    // Type 0 takes four nodes and type 1 takes three, so the next two calls reuse parts of the
    // same array. The last argument is the component, which can be any label and need not count up
    // from 0.
    EXPECT_EQ(s->addBodyPanel(0, quad, 17), 0);
    EXPECT_EQ(s->addBodyPanel(1, quad, 5), 0);
    // Takes nodes 1, 2 and 3 and repeats component 17: three panels, but only two different
    // components.
    EXPECT_EQ(s->addBodyPanel(1, quad + 1, 17), 0);
    EXPECT_EQ(s->getNumComponents(), 2);
    EXPECT_TRUE(s->hasComponent(17));
    EXPECT_TRUE(s->hasComponent(5));
    EXPECT_FALSE(s->hasComponent(0));
    // Components exist only through their panels, so clearing the panels removes them as well.
    s->clearPanels();
    EXPECT_EQ(s->getNumComponents(), 0);
}

TEST(VoranRuns, RefusalsBeforeSolving) {
    Solver s;
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_NO_PANELS);
    EXPECT_EQ(s->runAddedMassAnalysis(), ERR_NO_PANELS);
    ASSERT_EQ(tetrahedron().load(s.v), 0);
    // With panels present the next missing thing is reported. The test supplies the inputs one at
    // a time, so each code shows which condition stopped the run.
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_NO_CASES);
    // A case without speed is reported by the run, which names its number, whereas the infinite
    // speed further down is refused as soon as it is added.
    s->addCaseInBodyCs(0, 0, 0);
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_INVALID_FLOW_CASE);
    EXPECT_TRUE(s.rec.anyContains(s.rec.errors, "case 0 has no airspeed"));
    // Without this the case at rest would stay in the list and keep giving ERR_INVALID_FLOW_CASE,
    // hiding the wake check below.
    s->clearCases();
    EXPECT_EQ(s->addCaseInAeroCs(INFINITY, 0, 0), ERR_INVALID_FLOW_CASE);
    s->addCaseInAeroCs(10, 0, 0);
    // The second case has another angle of attack, so the two free streams point in different
    // directions and one wake along the free stream cannot serve both.
    s->addCaseInAeroCs(10, 0.1f, 0);
    ASSERT_EQ(s->setWakeDirection(1), 0);
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_FREE_STREAM_WAKE_NEEDS_ONE_CASE);
    // Nodes cleared under the panels.
    s->setWakeDirection(0);
    s->clearNodes();
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_PANEL_NODE_DOES_NOT_EXIST);
}

// Nodes replaced by a smaller table (or by none) after the panels were added:
// every run and query that walks the panels' nodes refuses, naming the panel
// and node, and reads nothing past the table; the model is whole again when
// enough nodes are stored.
TEST(VoranRuns, PanelsPastTheNodeTableAreRefusedEverywhere) {
    Solver s;
    const Mesh m = tetrahedron();
    ASSERT_EQ(m.load(s.v), 0);
    s->addCaseInBodyCs(10, 0, 1);
    s->setWakeRequest(true);
    // Needs the flow case added above, as the number is 0 without one. It is kept to compare with
    // the number after the nodes are restored.
    const int rows = s->getNumWakeRowsTrans();
    ASSERT_GT(rows, 0);
    // Six floats are two nodes, while the panels refer to nodes up to 3. The pass with count 0
    // hands over the same valid pointer, so only the count differs.
    const std::vector<float> firstTwo(m.xyz.begin(), m.xyz.begin() + 6);
    for (int count : {2, 0}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(s->storeNodes(count, firstTwo.data()), 0);
        EXPECT_EQ(s->getNumWakeRowsTrans(), 0);
        // Emptied in each pass so that the text found below belongs to this pass.
        s.rec.errors.clear();
        EXPECT_EQ(s->initializeTransientAnalysis(), ERR_PANEL_NODE_DOES_NOT_EXIST);
        EXPECT_TRUE(s.rec.anyContains(s.rec.errors, ("the nodes hold " + std::to_string(count) + ")").c_str()));
        // The refused initialisation leaves no transient analysis behind, so the step reports that
        // and not the bad panel.
        EXPECT_EQ(s->runTransientAnalysisStep(), ERR_NO_TRANSIENT_ANALYSIS);
        EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_PANEL_NODE_DOES_NOT_EXIST);
        EXPECT_EQ(s->runAddedMassAnalysis(), ERR_PANEL_NODE_DOES_NOT_EXIST);
    }
    // Only the nodes are stored again. The panels were kept all along, which is why the number of
    // rows returns without loading the mesh anew.
    ASSERT_EQ(s->storeNodes(static_cast<int>(m.xyz.size() / 3), m.xyz.data()), 0);
    EXPECT_EQ(s->getNumWakeRowsTrans(), rows);
    EXPECT_EQ(s->initializeTransientAnalysis(), 0);
}

// Three panels on one edge: a surface in the flow can have two at most.
TEST(VoranRuns, EdgeOfThreePanelsGivesCode17) {
    Solver s;
    Mesh m = tetrahedron();
    const int fin = m.addNode(-1, 0.3, 0.3);
    m.add(0, 2, fin);  // shares edge 0-2 with the base and the back face
    ASSERT_EQ(m.load(s.v), 0);
    s->addCaseInBodyCs(1, 0, 0);
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_NON_MANIFOLD_EDGES);
    EXPECT_EQ(s->runAddedMassAnalysis(), ERR_NON_MANIFOLD_EDGES);
    // The tetrahedron holds panels 0 to 3 and the fin becomes panel 4. Edge 0-2 lies in panels 0,
    // 3 and 4; the fin's two other edges belong to it alone, so one edge is reported.
    EXPECT_TRUE(s.rec.anyContains(s.rec.errors, "edges shared by more than two panels: 1 edge (nodes 0 and 2, panels 0 3 4)"));
}

// The same face twice has no equation of its own: the solve names the panel.
TEST(VoranRuns, SingularSolveNamesThePanel) {
    Solver s;
    Mesh m;
    // Gives node 0 at (0, 0), 1 at (1, 0), 2 at (0, 1) and 3 at (1, 1). The panels therefore list
    // 0, 1, 3, 2 to go round the square; in the order 0, 1, 2, 3 the outline would cross itself.
    for (int i = 0; i < 4; ++i) m.addNode(i % 2, i / 2, 0);
    m.add(0, 1, 3, 2);
    m.add(0, 1, 3, 2);
    ASSERT_EQ(m.load(s.v), 0);
    s->addCaseInAeroCs(1, 0.1f, 0);
    s->setWakeRequest(false);
    EXPECT_EQ(s->getSolverProblemPanel(), -1);
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_SINGULAR_SYSTEM);
    // Panel 0 still has an equation of its own; it is the repeated panel, number 1, that must be
    // named. Before a run the answer is -1.
    EXPECT_EQ(s->getSolverProblemPanel(), 1);
    EXPECT_TRUE(s.rec.anyContains(s.rec.errors, "panel 1"));
    // This was the first run and it failed, so there is no earlier solution to return either.
    EXPECT_EQ(s->getFieldResult(0), nullptr);
}

// Unused nodes and panels without area (as an application passes them) do
// not disturb the solution of the rest.
TEST(VoranRuns, UnusedNodesAndDegeneratePanels) {
    Solver clean, dirty;
    Mesh m = testmesh::sphere(1.0, 8, 16);
    // Counted before the extra panels are added, so panels 0 to N - 1 are the same ones in both
    // solvers and can be compared by number.
    const int N = m.numPanels();
    // This load must come before the mesh is extended, or both solvers would get the same model.
    ASSERT_EQ(m.load(clean.v), 0);
    m.addNode(50, 50, 50);                   // unused
    const int a = m.addNode(3, 0, 0), b = m.addNode(4, 0, 0), c = m.addNode(5, 0, 0);
    m.add(a, b, c);                          // collinear: no area
    m.add(a, a, b, b);                       // repeated nodes
    m.add(0, 1, 1, 0);                       // collapses onto an edge of the body
    ASSERT_EQ(m.load(dirty.v), 0);
    for (Solver* s : {&clean, &dirty}) {
        (*s)->addCaseInBodyCs(1, 0, 0);
        (*s)->setCalculationRequests(4 | 32);
        ASSERT_EQ((*s)->runSteadyStateAnalysis(), 0);
    }
    // Panels without area are reported as a plain message. The next check makes sure they do not
    // appear as a warning.
    EXPECT_TRUE(dirty.rec.anyContains(dirty.rec.messages, "3 panels have no area"));
    EXPECT_TRUE(dirty.rec.warnings.empty());  // nothing the user must correct
    const float* cp0 = clean->getFieldResult(7);
    const float* cp1 = dirty->getFieldResult(7);
    for (int p = 0; p < N; ++p) EXPECT_NEAR(cp0[p], cp1[p], 1e-5) << p;
    // The three extra panels keep their places in the result, so later numbers do not shift, and
    // read exactly zero instead of NaN.
    for (int p = N; p < N + 3; ++p) EXPECT_EQ(cp1[p], 0.0f);
    EXPECT_EQ(dirty->runAddedMassAnalysis(), 0);
}

// Normals turned into the body: one panel, or all of them.
TEST(VoranRuns, WarnsAboutNormalsIntoTheBody) {
    Mesh one = testmesh::sphere(1.0, 6, 12), all = one;
    // Swapping corners 1 and 3 turns a, b, c, d into a, d, c, b, the same outline the other way
    // round. It needs a quadrilateral, because a triangle has a negative number in the fourth
    // place.
    std::swap(one.quads[20][1], one.quads[20][3]);  // a quadrilateral (the first 12 are the nose)
    // Corners 0 and 2 exist in both kinds of panel and the fourth place is left alone, so one swap
    // serves for all.
    for (auto& q : all.quads) std::swap(q[0], q[2]);  // reverses triangles and quadrilaterals alike
    Solver a, b;
    ASSERT_EQ(one.load(a.v), 0);
    ASSERT_EQ(all.load(b.v), 0);
    ASSERT_EQ(a->runAddedMassAnalysis(), 0);
    // The turned quadrilateral disagrees with its neighbour across each of its four edges, hence 4
    // for a single wrong panel.
    EXPECT_TRUE(a.rec.anyContains(a.rec.warnings, "4 edges join panels whose normals disagree"));
    ASSERT_EQ(b->runAddedMassAnalysis(), 0);
    // With all panels turned, neighbours agree again and the edges show nothing; only the sign of
    // the enclosed volume tells.
    EXPECT_TRUE(b.rec.anyContains(b.rec.warnings, "negative volume"));
    EXPECT_LT(b->getDisplacedVolume(), 0.0f);
    float k[6];
    // The run itself succeeds with the negative volume, but the coefficients are refused with a
    // code of their own.
    EXPECT_EQ(b->getAddedMassCoefficients(k), ERR_NO_VOLUME);
}

// Meshes of random panels over few nodes (coincident, collinear, crossing
// and folded panels): every run ends with a code, and a successful one gives
// finite results everywhere.
TEST(VoranRuns, RandomPanelSoupsNeverBreakTheSolver) {
    // The fixed seed repeats the same meshes from run to run with one standard library. Another
    // library may draw different ones, because the standard fixes the generator but not the
    // distributions.
    std::mt19937 gen(2024);
    for (int trial = 0; trial < 40; ++trial) {
        Solver s;
        std::uniform_int_distribution<int> coordinate(0, 3);
        std::vector<float> xyz;
        const int numNodes = 12;
        // Coordinates are 0, 0.5, 1 or 1.5, so the 12 nodes share a grid of 64 points. Coincident
        // nodes and panels in one plane are therefore frequent, and coordinates match exactly, not
        // just nearly.
        for (int i = 0; i < 3 * numNodes; ++i) xyz.push_back(0.5f * static_cast<float>(coordinate(gen)));
        ASSERT_EQ(s->storeNodes(numNodes, xyz.data()), 0);
        std::uniform_int_distribution<int> node(0, numNodes - 1), type(0, 1), count(1, 12);
        const int numPanels = count(gen);
        for (int p = 0; p < numPanels; ++p) {
            // Nodes are drawn independently, so a panel may use one twice. The numbers stay below
            // numNodes, so adding the panel must succeed however poor its shape is.
            const int nodes[4] = {node(gen), node(gen), node(gen), node(gen)};
            ASSERT_EQ(s->addBodyPanel(type(gen), nodes, p % 3), 0);
        }
        s->addCaseInAeroCs(1.0f, 0.1f, 0.05f);
        // 255 sets all eight request bits from 1 to 128, which is why fields 0 to 10 must all be
        // present below.
        s->setCalculationRequests(255);
        s->setSingularity(trial % 2);
        const int code = s->runSteadyStateAnalysis();
        // The two refusals are legitimate answers to such meshes; another code, a crash or a hang
        // is not.
        EXPECT_TRUE(code == 0 || code == ERR_NON_MANIFOLD_EDGES || code == ERR_SINGULAR_SYSTEM) << code;
        if (code == 0) {
            for (int f = 0; f <= 10; ++f) {
                const float* values = s->getFieldResult(f);
                ASSERT_NE(values, nullptr) << f;
                for (int p = 0; p < numPanels; ++p) EXPECT_TRUE(std::isfinite(values[p])) << trial << " " << f;
            }
            for (int d = 0; d < 3; ++d) EXPECT_TRUE(std::isfinite(s->getTrefftzForceCoef(0, d, -1)));
            const float o[3] = {0.7f, 0.7f, 0.7f}, h[3] = {1, 0, 0}, v[3] = {0, 1, 1};
            const float *pts, *vals;
            const int *starts, *closed;
            int total;
            // The number of curves is not checked, since the plane may miss all the panels. The
            // point is that the call copes with any of these meshes.
            s->getPlaneCut(o, h, v, 7, &pts, &vals, &starts, &closed, &total, 0, nullptr);
            std::vector<float> y(5), f(5);
            EXPECT_EQ(s->getLiftDistributionCurve(h, 5, y.data(), f.data(), 0, 0, nullptr), 0);
        }
        // Run whatever the steady analysis returned, so a failed run must leave the solver fit for
        // another one.
        const int am = s->runAddedMassAnalysis();
        EXPECT_TRUE(am == 0 || am == ERR_NON_MANIFOLD_EDGES || am == ERR_SINGULAR_SYSTEM) << am;
    }
}

TEST(VoranRuns, RefusesAModelThatCannotFitInMemory) {
    Solver s;
    // 1 960 000 panels: some 55 GB compressed (the dense matrix would take 31 TB).
    Mesh m = testmesh::thinWing(testmesh::rectangular(1400.0), 1400, 1400);
    ASSERT_EQ(m.load(s.v), 0);
    s->addCaseInBodyCs(1, 0, 0);
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(s.rec.anyContains(s.rec.errors, "MiB of memory are free"));
    EXPECT_EQ(s->runAddedMassAnalysis(), ERR_NOT_ENOUGH_MEMORY);
}

// ---- Run control: stop, pause and resume come from other threads; the tests
// send them from inside the run (its first message) so that they are sure to
// arrive while it runs.

TEST(VoranControl, StopKeepsTheResultsOfTheLastRun) {
    Solver s;
    ASSERT_EQ(testmesh::sphere(1.0, 10, 20).load(s.v), 0);
    s->addCaseInBodyCs(1, 0, 0);
    ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
    EXPECT_FLOAT_EQ(s->getProgress(), 1.0f);
    const float* before = s->getFieldResult(2);
    ASSERT_NE(before, nullptr);
    // The value is copied as well as the pointer: the pointer alone could stay the same while the
    // numbers behind it were overwritten.
    const float v0 = before[3];
    // Asks for the stop at each text, the first included, so the run is stopped well before it can
    // finish.
    s.rec.onMessage = [&](const char*) { s->requestStop(); };
    s->addCaseInBodyCs(2, 0, 0);
    EXPECT_EQ(s->runSteadyStateAnalysis(), ERR_STOPPED);
    EXPECT_TRUE(s.rec.anyContains(s.rec.warnings, "Termination requested by user"));
    // An ASSERT, because the next line reads through the old pointer and may do so only if it is
    // still the current result.
    ASSERT_EQ(s->getFieldResult(2), before);
    EXPECT_EQ(before[3], v0);
    // Must be removed first, or the hook would stop the next run too.
    s.rec.onMessage = nullptr;
    EXPECT_EQ(s->runSteadyStateAnalysis(), 0);  // the next run starts afresh
}

TEST(VoranControl, PauseHoldsTheRunUntilResumed) {
    Solver s;
    ASSERT_EQ(testmesh::sphere(1.0, 10, 20).load(s.v), 0);
    s->addCaseInBodyCs(1, 0, 0);
    std::atomic<bool> resumed{false};
    std::thread resumer;
    bool first = true;
    s.rec.onMessage = [&](const char*) {
        // Only the first message may start the thread: assigning to a std::thread that is still
        // joinable ends the program.
        if (!first) return;
        first = false;
        // The pause is requested before the resuming thread is started, so the resume cannot
        // arrive first and leave the run waiting for good.
        s->requestPause();
        resumer = std::thread([&] {
            const float p = s->getProgress();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(s->getProgress(), p);  // nothing moves while paused
            resumed = true;
            s->requestResume();
        });
    };
    EXPECT_EQ(s->runSteadyStateAnalysis(), 0);
    // Joined before the checks and before the locals captured by reference go out of scope.
    resumer.join();
    EXPECT_TRUE(resumed.load());
}

TEST(VoranControl, ProgressBarTextsOnlyWhenAsked) {
    for (bool bar : {false, true}) {
        Solver s;
        // Replaces the registration made by the Solver constructor, which asks for no bar.
        s->setCallback(&s.rec, bar);
        ASSERT_EQ(testmesh::sphere(1.0, 6, 12).load(s.v), 0);
        s->addCaseInBodyCs(1, 0, 0);
        ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
        ASSERT_EQ(s->runAddedMassAnalysis(), 0);
        // Only none against some is compared, because the number of bar texts is not fixed.
        EXPECT_EQ(s.rec.barTexts > 0, bar);
        EXPECT_TRUE(s.rec.anyContains(s.rec.messages, "Steady panel analysis finished"));
        s->setCallback(nullptr, bar);  // nothing is sent without a callback
        const size_t before = s.rec.messages.size();
        ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
        EXPECT_EQ(s.rec.messages.size(), before);
    }
}

TEST(VoranControl, ASecondRunOfTheSameSolverIsRefused) {
    Solver s;
    ASSERT_EQ(tetrahedron().load(s.v), 0);
    s->addCaseInBodyCs(1, 0, 0);
    int inner = -1;
    s.rec.onMessage = [&](const char*) {
        // inner starts at -1, so the call is made from the first message and not repeated once a
        // code of 0 or more is in. The outer run cannot go on until this callback returns, so the
        // second run must be refused at once; waiting for its turn would hang both.
        if (inner < 0) inner = s->runAddedMassAnalysis();
    };
    EXPECT_EQ(s->runSteadyStateAnalysis(), 0);
    EXPECT_EQ(inner, ERR_ANALYSIS_RUNNING);
}

// ---- Result layouts and requests

TEST(VoranResults, FieldLayoutsRequestsAndClears) {
    Solver s;
    Mesh m = testmesh::sphere(1.0, 8, 16);
    const int N = m.numPanels();
    ASSERT_EQ(m.load(s.v), 0);
    s->addCaseInBodyCs(1, 0, 0);
    s->addCaseInBodyCs(2, 0, 0);  // twice the speed: doublets and velocities double
    s->setCalculationRequests(static_cast<int>(CalculationRequests::PMAN));
    ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
    const float* dblt = s->getFieldResult(0);
    const float* vmag = s->getFieldResult(2);
    ASSERT_TRUE(dblt && vmag);
    // The two fields are laid out differently. With two cases, panel 3 of case 1 is dblt[3 * 2 +
    // 1] = dblt[7] but vmag[N + 3].
    for (int p = 0; p < N; ++p) {
        EXPECT_NEAR(dblt[p * 2 + 1], 2.0f * dblt[p * 2], 1e-5f * (1.0f + std::fabs(dblt[p * 2])));  // panel by panel
        EXPECT_NEAR(vmag[N + p], 2.0f * vmag[p], 1e-5f);                                         // case by case
    }
    EXPECT_EQ(s->getFieldResult(7), nullptr);  // PRES not requested
    EXPECT_NE(s->getFieldResult(10), nullptr);
    EXPECT_EQ(s->getFieldResult(11), nullptr);
    EXPECT_EQ(s->getFieldResult(12), nullptr);
    EXPECT_EQ(s->getAeroForceCoef(0, 0, -1), 0.0f);  // COEF not requested
    // Starts at 1 so that the zero read below proves the refused call wrote to it.
    float value = 1.0f;
    EXPECT_EQ(s->getLoadResult(3, 0, 0, -1, &value), ERR_RESULT_NOT_REQUESTED);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(s->getLoadResult(0, 2, 0, -1, &value), ERR_INDEX_OUT_OF_RANGE);  // two cases solved
    EXPECT_EQ(s->getLoadResult(8, 0, 0, -1, &value), ERR_INDEX_OUT_OF_RANGE);  // no such quantity
    // A result is there only if it was requested before the run, so the analysis is repeated after
    // the change.
    s->setCalculationRequests(static_cast<int>(CalculationRequests::FORC));
    ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
    EXPECT_EQ(s->getLoadResult(1, 1, 0, -1, &value), 0);
    // Both calls must give the very same number. Note the order of arguments: quantity, case,
    // direction and component in the first, case, direction and component in the second.
    EXPECT_EQ(value, s->getBodyForce(1, 0, -1));
    s->clearCases();
    EXPECT_NE(s->getFieldResult(2), nullptr);  // the last solution stays
    // Unlike the cases, the panels are what the results are indexed by, so clearing them discards
    // the solution.
    s->clearPanels();
    EXPECT_EQ(s->getFieldResult(2), nullptr);
    EXPECT_EQ(s->getLoadResult(1, 0, 0, -1, &value), ERR_NO_RESULTS);
}

TEST(VoranResults, PlaneCutOfASphere) {
    Solver s;
    ASSERT_EQ(testmesh::sphere(1.0, 16, 32).load(s.v), 0);
    s->addCaseInBodyCs(1, 0, 0);
    s->setCalculationRequests(4);
    ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
    const float origin[3] = {0, 0, 0}, h[3] = {1, 0, 0}, vv[3] = {0, 1, 0};
    const float *pts, *vals;
    const int *starts, *closed;
    int total = 0;
    // h and vv span the cutting plane, here z = 0. The return value is the number of curves;
    // starts and closed hold one entry per curve, and total counts the points of all curves.
    ASSERT_EQ(s->getPlaneCut(origin, h, vv, 7, &pts, &vals, &starts, &closed, &total, 0, nullptr), 1);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(closed[0], 1);
    EXPECT_GE(total, 32);
    for (int k = 0; k < total; ++k) {
        const double r = std::hypot(pts[3 * k], pts[3 * k + 1]);
        EXPECT_NEAR(pts[3 * k + 2], 0.0, 1e-6);
        // The cut runs over flat panels whose corners lie on the sphere, so its points fall
        // slightly inside radius 1.
        EXPECT_NEAR(r, 1.0, 0.02);
        // Cp = 1 - 9/4 sin^2(theta) on the sphere (theta from the x axis).
        const double sin2 = 1.0 - (pts[3 * k] / r) * (pts[3 * k] / r);
        EXPECT_NEAR(vals[k], 1.0 - 2.25 * sin2, 0.06);
    }
    // The plane z = 5 passes above a sphere of radius 1, so there is nothing to cut.
    const float away[3] = {0, 0, 5};
    EXPECT_EQ(s->getPlaneCut(away, h, vv, 7, &pts, &vals, &starts, &closed, &total, 0, nullptr), 0);
    EXPECT_EQ(s->getPlaneCut(origin, h, vv, 9, &pts, &vals, &starts, &closed, &total, 0, nullptr), 0);  // PDYN not calculated
    const int unknown[1] = {42};
    EXPECT_EQ(s->getPlaneCut(origin, h, vv, 7, &pts, &vals, &starts, &closed, &total, 1, unknown), 0);
}

// The force per unit length integrates to the total force, per component too.
TEST(VoranResults, DistributionsIntegrateToTheForce) {
    Solver s;
    testmesh::Mesh left = testmesh::thinWing(testmesh::rectangular(6.0), 6, 12, 3);
    ASSERT_EQ(left.load(s.v), 0);
    s->setCalculationRequests(2);
    s->addCaseInAeroCs(10, 0.08f, 0);
    ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
    // 41 stations over the span from -3 to 3 make 40 intervals.
    const int n = 41;
    std::vector<float> y(n), f(n), l(n);
    const float span[3] = {0, 1, 0}, up[3] = {0, 0, 1};
    ASSERT_EQ(s->getForceDistributionCurve(span, up, n, y.data(), f.data(), 0, 0, nullptr), 0);
    const int comp[1] = {3};
    ASSERT_EQ(s->getLiftDistributionCurve(span, n, y.data(), l.data(), 0, 1, comp), 0);
    double integralF = 0, integralL = 0;
    for (int k = 0; k + 1 < n; ++k) {
        // Trapezoidal rule over the stations. The sum is compared with the total force within 3
        // per cent, as the curve is only sampled.
        integralF += 0.5 * (f[k] + f[k + 1]) * (y[k + 1] - y[k]);
        integralL += 0.5 * (l[k] + l[k + 1]) * (y[k + 1] - y[k]);
    }
    EXPECT_NEAR(y[0], -3.0f, 1e-5);
    EXPECT_NEAR(y[n - 1], 3.0f, 1e-5);
    EXPECT_NEAR(integralF, s->getBodyForce(0, 2, -1), 0.03 * std::fabs(s->getBodyForce(0, 2, -1)));
    // The whole wing is component 3, so selecting it must give the lift of the whole wing.
    EXPECT_NEAR(integralL, s->getAeroForce(0, 2, 3), 0.03 * std::fabs(s->getAeroForce(0, 2, 3)));
    EXPECT_GT(f[n / 2], f[1]);  // more load in the middle than near the tips
    // A chordwise cut of the sheet is one open curve over its 6 panels.
    const float origin[3] = {0.0f, 0.4f, 0.0f}, h[3] = {1, 0, 0}, vv[3] = {0, 0, 1};
    const float *pts, *vals;
    const int *starts, *closed;
    int total = 0;
    ASSERT_EQ(s->getPlaneCut(origin, h, vv, 0, &pts, &vals, &starts, &closed, &total, 0, nullptr), 1);
    EXPECT_EQ(closed[0], 0);
    // Crossing 6 panels in a row gives 7 points, both ends included; a closed curve would have as
    // many points as panels.
    EXPECT_EQ(total, 7);
    for (int k = 0; k < total; ++k) EXPECT_NEAR(pts[3 * k + 1], 0.4f, 1e-6);
    // A single station has no interval to spread the force over. The next line asks for case 1
    // when only case 0 was solved.
    EXPECT_EQ(s->getForceDistributionCurve(span, up, 1, y.data(), f.data(), 0, 0, nullptr), ERR_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(s->getLiftDistributionCurve(span, n, y.data(), l.data(), 1, 0, nullptr), ERR_INDEX_OUT_OF_RANGE);
}

// The wake: rows, trailing-edge panels, strengths and their scaling.
TEST(VoranResults, WakePanelsCarryTheKuttaJump) {
    Solver s;
    Mesh m = testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 6, 4);
    ASSERT_EQ(m.load(s.v), 0);
    s->addCaseInAeroCs(1, 0.1f, 0);
    s->setNumWakeRows(5);
    s->setWakePropagation(static_cast<int>(WakePropagation::LINEAR));
    s->setWakePropMinScaling(0.5f);
    ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
    ASSERT_EQ(s->getNumWakePanels(), 4 * 5);  // one strip per trailing-edge segment
    // Four strips side by side have 5 edges, each with 6 nodes for its 5 rows; neighbouring strips
    // share the nodes between them.
    EXPECT_EQ(s->getNumWakeNodes(), 5 * 6);
    const float* dblt = s->getFieldResult(0);
    const float* wn = s->getWakeNodes();
    for (int w = 0; w < s->getNumWakePanels(); ++w) {
        int count = 0, nodes[4], te[2];
        ASSERT_EQ(s->getWakePanelInfo(w, &count, nodes, te), 0);
        ASSERT_EQ(count, 4);
        ASSERT_GE(te[0], 0);
        ASSERT_GE(te[1], 0);
        float scaling = 0, strength = 0;
        ASSERT_EQ(s->getWakePanelScaling(w, &scaling), 0);
        ASSERT_EQ(s->getWakePanelStrength(w, 0, &strength), 0);
        // Wake panels are numbered strip by strip, going downstream within each: panel 7 is row 2
        // of strip 1.
        const int row = w % 5;
        // The linear decay is taken at the middle of each row, so it starts at 0.95 and ends at
        // 0.55 and does not reach the limits 1 and 0.5 themselves.
        EXPECT_NEAR(scaling, 1.0 - 0.5 * (row + 0.5) / 5.0, 1e-6);
        // The strength is the doublet of the first trailing-edge panel minus that of the second,
        // times the scaling. With one case the panel number indexes the doublets directly.
        EXPECT_NEAR(strength, scaling * (dblt[te[0]] - dblt[te[1]]), 1e-5);
        EXPECT_GT(wn[3 * nodes[2]], wn[3 * nodes[1]]);  // rows go downstream along +x
    }
    int count, nodes[4], te[2];
    EXPECT_EQ(s->getWakePanelInfo(20, &count, nodes, te), ERR_INDEX_OUT_OF_RANGE);
    float x;
    EXPECT_EQ(s->getWakePanelStrength(0, 1, &x), ERR_INDEX_OUT_OF_RANGE);
}

// The wake strength is signed by the flow: the same wing with its nodes
// numbered the other way round sheds the same strengths at the same places,
// and a wing lifting upwards sheds strengths of one sign over its whole span,
// those of the upper trailing-edge panel minus those of the lower one.
TEST(VoranResults, TheWakeStrengthIsSignedByTheFlowNotByTheNumbering) {
    const Mesh wing = testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 6, 4);
    Mesh reversed = wing;
    const int nodes = static_cast<int>(wing.xyz.size() / 3);
    // Node i moves to place nodes - 1 - i, and the loop over the quads below applies the same rule
    // to the panels, so the shape stays the same. Negative entries mark a missing fourth node and
    // must stay as they are.
    for (int i = 0; i < nodes; ++i)
        for (int k = 0; k < 3; ++k) reversed.xyz[3 * (nodes - 1 - i) + k] = wing.xyz[3 * i + k];
    for (auto& q : reversed.quads)
        for (int& n : q)
            if (n >= 0) n = nodes - 1 - n;
    // Strength by the position of the panel's centre.
    auto strengths = [](const Mesh& m) {
        Solver s;
        EXPECT_EQ(m.load(s.v), 0);
        s->addCaseInAeroCs(1, 0.1f, 0);
        EXPECT_EQ(s->runSteadyStateAnalysis(), 0);
        // Keyed by place because the wake panels of the two wings may be numbered differently. The
        // map holds copies of the strengths, as the solver and its result arrays are gone once the
        // lambda returns.
        std::map<std::array<long, 3>, float> at;
        const float* wn = s->getWakeNodes();
        const float* doublets = s->getFieldResult(0);
        for (int w = 0; w < s->getNumWakePanels(); ++w) {
            int count = 0, corner[4], te[2];
            float strength = 0;
            EXPECT_EQ(s->getWakePanelInfo(w, &count, corner, te), 0);
            EXPECT_EQ(s->getWakePanelStrength(w, 0, &strength), 0);
            std::array<long, 3> key{};
            for (int k = 0; k < 3; ++k) {
                double c = 0;
                for (int j = 0; j < 4; ++j) c += wn[3 * corner[j] + k] / 4.0;
                // Rounding to thousandths gives both wings the same key despite small differences
                // in the last digits.
                key[k] = std::lround(c * 1000.0);
            }
            // The positive side is the upper one.
            const float* xyz = m.xyz.data();
            auto height = [&](int panel) {
                double z = 0;
                for (int j = 0; j < 4; ++j) z += xyz[3 * m.quads[panel][j] + 2] / 4.0;
                return z;
            };
            EXPECT_GT(height(te[0]), height(te[1])) << "wake panel " << w;
            // No scaling factor appears here because the decay settings are left at their
            // defaults, unlike in the test above.
            EXPECT_NEAR(strength, doublets[te[0]] - doublets[te[1]], 1e-5);
            at[key] = strength;
        }
        return at;
    };
    const auto a = strengths(wing), b = strengths(reversed);
    ASSERT_FALSE(a.empty());
    // Equal sizes, together with finding each key of a in b below, mean that the two wakes cover
    // the same places.
    ASSERT_EQ(b.size(), a.size());
    for (const auto& [key, strength] : a) {
        ASSERT_TRUE(b.count(key));
        EXPECT_NEAR(b.at(key), strength, 1e-5 * std::fabs(strength) + 1e-7);
        // The product with the first strength is positive only if both have the same sign,
        // whichever sign that is.
        EXPECT_GT(strength * a.begin()->second, 0.0f) << "one sign over the span";
    }
}

// A flat wake that runs into a second wing at the same height is reported;
// along a free stream that rises it is not.
TEST(VoranResults, WarnsWhenTheFlatWakeRunsThroughABody) {
    for (int direction : {0, 1}) {
        Solver s;
        Mesh m = testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 6, 4, 0);
        Mesh rear = testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 6, 4, 1, 0.0, 3.0);
        // Taken before the rear nodes are appended, when it is still the number of the first of
        // them.
        const int offset = static_cast<int>(m.xyz.size() / 3);
        m.xyz.insert(m.xyz.end(), rear.xyz.begin(), rear.xyz.end());
        for (size_t p = 0; p < rear.quads.size(); ++p) {
            // A copy, so the shift changes only the panel being added. The wings share no nodes
            // and stay two separate bodies, components 0 and 1.
            auto q = rear.quads[p];
            for (int& k : q)
                if (k >= 0) k += offset;
            m.add(q[0], q[1], q[2], q[3], 1);
        }
        ASSERT_EQ(m.load(s.v), 0);
        // At 0.2 rad the free stream climbs about 0.2 per unit of length, which lifts the wake
        // with direction 1 over the rear wing, while direction 0 keeps it flat.
        s->addCaseInAeroCs(1, 0.2f, 0);
        s->setWakeDirection(direction);
        ASSERT_EQ(s->runSteadyStateAnalysis(), 0);
        EXPECT_EQ(s.rec.anyContains(s.rec.warnings, "runs through a body behind"), direction == 0);
    }
}
