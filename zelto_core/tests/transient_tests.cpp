// The transient response analysis through the public interface: both time
// integration schemes against the closed forms of a single degree of freedom
// (period, step-load peak, energy, logarithmic decrement), the numerical
// damping of the generalized-alpha scheme on a two degree of freedom chain,
// the equilibrium start, repeated steps, other analyses and stops between
// steps, and the error codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"

using namespace ZELTO;
using namespace ZELTO::apitest;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Scheme {
    ZELTO_TRANSIENT_SCHEME scheme;
    float spectralRadius;
    const char* name;
};
const Scheme kThreeLevel{THREE_LEVEL, 1.0f, "ThreeLevel"};
const Scheme kNewmark{NEWMARK, 1.0f, "Newmark"};
const Scheme kNewmarkDamped{NEWMARK, 0.5f, "NewmarkRho05"};

// ---- Models ----------------------------------------------------------------------------

// A bar along x as an axial spring: a square section 10 x 10 (A = 100), so
// k = E A / L. Its density is negligible (1e-20): the point masses are the
// system's masses. Nodes 0 .. count along x at spacing L; node 0 clamped, the
// others free along x only, so equation i is node i+1 along x.
constexpr double kE = 1.0e6, kArea = 100.0, kLength = 1000.0;
constexpr double kStiffness = kE * kArea / kLength;  // 1e5
constexpr double kMass = 10.0;
const double kOmega = std::sqrt(kStiffness / kMass);  // 100 rad/s
const double kPeriod = 2.0 * kPi / kOmega;

void setScheme(IZelto& z, const Scheme& s) { ASSERT_EQ(z.setTransientScheme(s.scheme, s.spectralRadius), ERR_NONE); }

// masses[i] sits at node i+1; bar i (nodes i, i+1) has Young's modulus moduli[i].
SolverPtr springChain(const std::vector<double>& moduli, const std::vector<double>& masses,
                      ZELTO_STORAGE_SYSTEM storage, const Scheme& scheme, double dt) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    setScheme(*z, scheme);
    if (dt > 0.0) {  // 0: left unset
        EXPECT_EQ(z->setStepSize(static_cast<float>(dt)), ERR_NONE);
    }
    const float section[10] = {-5, -5, 5, -5, 5, 5, -5, 5, -5, -5};
    for (std::size_t i = 0; i < moduli.size(); ++i) {
        EXPECT_EQ(z->addMaterial(static_cast<float>(moduli[i]), 0.3f, 1e-20f), ERR_NONE);
        EXPECT_EQ(z->addBeamProperty(static_cast<int>(i), 10, section), ERR_NONE);
    }
    const int numBars = static_cast<int>(moduli.size());
    for (int i = 0; i <= numBars; ++i) {
        const float xyz[3] = {static_cast<float>(kLength) * static_cast<float>(i), 0, 0};
        z->addNode(xyz);
    }
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < numBars; ++i) {
        const int nodes[2] = {i, i + 1};
        z->addBeamElement(i, nodes, up);
    }
    for (std::size_t i = 0; i < masses.size(); ++i) {
        z->addPointMassProperty(static_cast<float>(masses[i]), 0, 0, 0, 0, 0, 0);
        z->addPointMassElement(numBars + static_cast<int>(i), static_cast<int>(i) + 1, nullptr);
    }
    for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
    for (int node = 1; node <= numBars; ++node)
        for (int dof = 1; dof < 6; ++dof) z->addConstraint(node, dof);
    return z;
}

// The single degree of freedom: k = 1e5, m = 10, omega = 100 rad/s.
SolverPtr springMass(ZELTO_STORAGE_SYSTEM storage, const Scheme& scheme, double dt = kPeriod / 100.0) {
    return springChain({kE}, {kMass}, storage, scheme, dt);
}

// One steel hexahedron 100 mm on a side, its base (nodes 0-3, z = 0) held;
// face 1 is the top (nodes 4-7).
SolverPtr hexaBlock(ZELTO_STORAGE_SYSTEM storage, const Scheme& scheme) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    setScheme(*z, scheme);
    EXPECT_EQ(z->setStepSize(2e-6f), ERR_NONE);
    z->addMaterial(2.0e5f, 0.3f, 7.85e-9f);
    z->addSolidProperty(0);
    const float a = 100.0f;
    const float xyz[8][3] = {{0, 0, 0}, {a, 0, 0}, {a, a, 0}, {0, a, 0}, {0, 0, a}, {a, 0, a}, {a, a, a}, {0, a, a}};
    for (const auto& p : xyz) z->addNode(p);
    const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    z->addHexaElement(0, nodes);
    for (int node = 0; node < 4; ++node)
        for (int dof = 0; dof < 3; ++dof) z->addConstraint(node, dof);
    return z;
}

// Loads of the hexahedron: forces on two top nodes, and a pressure on the top
// (regular or unaveraged).
void hexaForces(IZelto& z, float scale = 1.0f) {
    EXPECT_EQ(z.addForce(6, 0, 2000.0f * scale, 0), ERR_NONE);
    EXPECT_EQ(z.addForce(5, 1, -1500.0f * scale, 0), ERR_NONE);
}
constexpr float kPressure = 3.0f;

// ---- Reading results ------------------------------------------------------------------

double displacement(IZelto& z, int node, int dof) {
    float v = 0.0f;
    EXPECT_EQ(z.getDisplacementValue(node, dof, 0, &v, TRANSIENT_RESPONSE), ERR_NONE);
    return v;
}

double velocity(IZelto& z, int node, int dof) {
    float v = 0.0f;
    EXPECT_EQ(z.getVelocityValue(node, dof, &v), ERR_NONE);
    return v;
}

// Every translation of the hexahedron's top nodes.
std::vector<float> topDisplacements(IZelto& z, ZELTO_ANALYSIS_TYPE type = TRANSIENT_RESPONSE) {
    std::vector<float> out;
    for (int node = 4; node < 8; ++node)
        for (int dof = 0; dof < 3; ++dof) {
            float v = 0.0f;
            EXPECT_EQ(z.getDisplacementValue(node, dof, 0, &v, type), ERR_NONE);
            out.push_back(v);
        }
    return out;
}

double largest(const std::vector<float>& values) {
    double m = 0.0;
    for (float v : values) m = std::max(m, std::fabs(static_cast<double>(v)));
    return m;
}

// Every value within 1e-6 of the largest expected one.
void expectClose(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    const double scale = largest(expected);
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6 * scale) << "value " << i;
}

// The top displacements after each of `count` steps of the loaded hexahedron.
std::vector<std::vector<float>> hexaSteps(ZELTO_STORAGE_SYSTEM storage, const Scheme& scheme, int count) {
    SolverPtr z = hexaBlock(storage, scheme);
    hexaForces(*z);
    std::vector<std::vector<float>> steps;
    for (int s = 0; s < count; ++s) {
        EXPECT_EQ(z->runTransientResponseStep(), ERR_NONE);
        steps.push_back(topDisplacements(*z));
    }
    return steps;
}

// Runs `steps` steps and returns the displacement of node 1 along x at every
// time point (index 0 the state before the first step).
std::vector<double> history(IZelto& z, int steps) {
    std::vector<double> u{displacement(z, 1, 0)};
    for (int s = 0; s < steps; ++s) {
        EXPECT_EQ(z.runTransientResponseStep(), ERR_NONE);
        u.push_back(displacement(z, 1, 0));
    }
    return u;
}

// Free vibration from the static deflection under force F: an equilibrium
// start, then the force removed.
std::vector<double> freeVibration(IZelto& z, float force, int steps) {
    EXPECT_EQ(z.addForce(1, 0, force, 0), ERR_NONE);
    EXPECT_EQ(z.startTransientResponseFromEquilibrium(), ERR_NONE);
    z.clearLoad();
    return history(z, steps);
}

// The mean period of a sampled oscillation from its zero crossings (linear
// interpolation between samples; near a crossing a sinusoid is straight).
double periodFromCrossings(const std::vector<double>& u, double dt) {
    std::vector<double> t;
    for (std::size_t i = 1; i < u.size(); ++i)
        if ((u[i - 1] > 0.0) != (u[i] > 0.0)) t.push_back((static_cast<double>(i) - 1.0 + u[i - 1] / (u[i - 1] - u[i])) * dt);
    EXPECT_GE(t.size(), 3u);
    return 2.0 * (t.back() - t.front()) / static_cast<double>(t.size() - 1);
}

// The positive peaks of a sampled oscillation, each refined by the parabola
// through its sample and the two neighbours.
std::vector<double> peaks(const std::vector<double>& u) {
    std::vector<double> out;
    for (std::size_t i = 1; i + 1 < u.size(); ++i)
        if (u[i] > 0.0 && u[i] > u[i - 1] && u[i] >= u[i + 1]) {
            const double curvature = u[i + 1] - 2.0 * u[i] + u[i - 1];
            const double slope = u[i + 1] - u[i - 1];
            out.push_back(u[i] - slope * slope / (8.0 * curvature));
        }
    return out;
}

std::vector<std::string> errors(const RecordingCallback& cb) {
    std::vector<std::string> out;
    for (const Line& l : cb.lines)
        if (l.kind == "error") out.push_back(l.text);
    return out;
}

bool hasMessage(const RecordingCallback& cb, const std::string& text) {
    return std::any_of(cb.lines.begin(), cb.lines.end(), [&](const Line& l) { return l.text == text; });
}

// A callback that requests a stop of its solver the first time a line
// starting with `trigger` arrives (the analysis runs on this thread, so the
// stop is seen at the analysis's next check).
class StopOnLine : public RecordingCallback {
public:
    StopOnLine(IZelto& z, std::string trigger) : z_(z), trigger_(std::move(trigger)) {}
    void message(const char* text, bool newLine) override {
        RecordingCallback::message(text, newLine);
        if (armed && std::string(text).rfind(trigger_, 0) == 0) {
            armed = false;
            z_.requestStop();
        }
    }
    bool armed = false;

private:
    IZelto& z_;
    std::string trigger_;
};

std::string storageName(ZELTO_STORAGE_SYSTEM s) { return s == SPARSE ? "Sparse" : "Dense"; }

using SchemeStorage = std::tuple<Scheme, ZELTO_STORAGE_SYSTEM>;
class SchemesAndStorages : public ::testing::TestWithParam<SchemeStorage> {};
std::string schemeStorageName(const ::testing::TestParamInfo<SchemeStorage>& info) {
    return std::string(std::get<0>(info.param).name) + storageName(std::get<1>(info.param));
}

}  // namespace

// ---- Single degree of freedom against its closed forms ----------------------------------

// Free vibration, dt = T/100: the period 2 pi sqrt(m/k) within 0.1 %. (Both
// schemes lengthen the period by O((omega dt)^2): 1/12 (omega dt)^2 for
// average acceleration, 1/8 (omega dt)^2 for the three-level scheme with
// beta = 1/3, i.e. 0.033 % and 0.049 % here.)
TEST_P(SchemesAndStorages, FreeVibrationPeriod) {
    const auto& [scheme, storage] = GetParam();
    SolverPtr z = springMass(storage, scheme);
    const double dt = z->getStepSize();
    const std::vector<double> u = freeVibration(*z, 1000.0f, 1000);
    EXPECT_NEAR(u[0], 1000.0 / kStiffness, 1e-6 * 1000.0 / kStiffness);
    const double period = periodFromCrossings(u, dt);
    EXPECT_NEAR(period / kPeriod, 1.0, 1e-3);
    EXPECT_GT(period, kPeriod);  // both schemes lengthen the period
    EXPECT_EQ(z->getNumSteps(), 1001);
}

// A step load on the undamped system at rest: u = u_s (1 - cos omega t), so the
// peak is twice the static deflection u_s = F/k. (The discrete peaks differ
// from 2 by O((omega dt)^2): NEWMARK ramps the load from 0 over the first
// step; THREE_LEVEL starts from u(-1) = u(0) = 0.)
TEST_P(SchemesAndStorages, StepLoadPeaksAtTwiceTheStaticDeflection) {
    const auto& [scheme, storage] = GetParam();
    SolverPtr z = springMass(storage, scheme);
    const double F = 250.0;
    ASSERT_EQ(z->addForce(1, 0, static_cast<float>(F), 0), ERR_NONE);
    ASSERT_EQ(z->initializeTransientResponse(), ERR_NONE);
    const std::vector<double> u = history(*z, 150);
    EXPECT_EQ(u[0], 0.0);
    const double peak = *std::max_element(u.begin(), u.end());
    EXPECT_NEAR(peak / (F / kStiffness), 2.0, 0.005);
}

// Structural damping G converted at W3 = f_n gives the mode zeta = G/2 of
// critical damping: the logarithmic decrement 2 pi zeta / sqrt(1 - zeta^2).
TEST_P(SchemesAndStorages, StructuralDampingGivesTheLogarithmicDecrement) {
    const auto& [scheme, storage] = GetParam();
    SolverPtr z = springMass(storage, scheme);
    const double G = 0.1, zeta = G / 2.0;
    ASSERT_EQ(z->setStructuralDampingCoefficient(static_cast<float>(G)), ERR_NONE);
    ASSERT_EQ(z->setStructuralDampingConversionFrequency(static_cast<float>(kOmega / (2.0 * kPi))), ERR_NONE);
    const std::vector<double> p = peaks(freeVibration(*z, 1000.0f, 600));
    ASSERT_GE(p.size(), 5u);
    const double cycles = static_cast<double>(p.size() - 1);
    const double decrement = std::log(p.front() / p.back()) / cycles;
    const double expected = 2.0 * kPi * zeta / std::sqrt(1.0 - zeta * zeta);  // 0.31455
    EXPECT_NEAR(decrement / expected, 1.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Transient, SchemesAndStorages,
                         ::testing::Combine(::testing::Values(kThreeLevel, kNewmark), ::testing::Values(SPARSE, DENSE)),
                         schemeStorageName);

// Average acceleration (rho = 1) conserves the energy of an undamped free
// vibration exactly: 1/2 m v^2 + 1/2 k u^2 stays constant over 1000 steps
// (to the float precision of the values read back).
TEST(Transient, NewmarkWithoutNumericalDampingConservesEnergy) {
    SolverPtr z = springMass(SPARSE, kNewmark);
    freeVibration(*z, 1000.0f, 1);  // the first step lets the force go
    auto energy = [&] {
        const double u = displacement(*z, 1, 0), v = velocity(*z, 1, 0);
        return 0.5 * kMass * v * v + 0.5 * kStiffness * u * u;
    };
    const double initial = energy();
    EXPECT_NEAR(initial, 0.5 * 1000.0 * 1000.0 / kStiffness, 1e-3 * 0.5 * 1000.0 * 1000.0 / kStiffness);
    double drift = 0.0;
    for (int s = 0; s < 1000; ++s) {
        ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
        drift = std::max(drift, std::fabs(energy() - initial) / initial);
    }
    EXPECT_LT(drift, 1e-6);
}

// Two masses on two springs with omega_low dt = 2 pi/100 and omega_high dt of
// about 200, a mode the step cannot resolve. Released from a shape that is
// mostly the high mode (the stiff spring stretched), each scheme leaves a
// residual high-frequency oscillation. Average acceleration (rho = 1) keeps
// its amplitude (its discrete modal energy is exactly conserved); rho = 0
// removes it within 5 steps. Modes from the closed form of the 2 x 2 pencil
// K = [k1 + k2, -k2; -k2, k2], M = diag(m1, m2); the modal amplitude is
// sqrt(q^2 + (q'/omega)^2) with q = phi^T M u / phi^T M phi.
TEST(Transient, SpectralRadiusZeroRemovesAnUnresolvedMode) {
    const double k1 = kStiffness, k2 = 1e10, m1 = kMass, m2 = 0.1;
    const double a = m1 * m2, b = m1 * k2 + m2 * (k1 + k2), c = k1 * k2;
    const double high = (b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
    const double low = c / (a * high);
    const double dt = 2.0 * kPi / std::sqrt(low) / 100.0;
    ASSERT_GT(std::sqrt(high) * dt, 150.0);
    // High mode shape from the first row of (K - lambda M) phi = 0.
    const double phi[2] = {k2, k1 + k2 - high * m1};
    auto project = [&](double u1, double u2) {
        return (phi[0] * m1 * u1 + phi[1] * m2 * u2) / (phi[0] * m1 * phi[0] + phi[1] * m2 * phi[1]);
    };
    auto amplitude = [&](IZelto& z) {
        const double q = project(displacement(z, 1, 0), displacement(z, 2, 0));
        const double dq = project(velocity(z, 1, 0), velocity(z, 2, 0)) / std::sqrt(high);
        return std::sqrt(q * q + dq * dq);
    };
    double keptByRhoOne = 0.0;
    for (const float rho : {1.0f, 0.0f}) {
        SCOPED_TRACE(rho);
        SolverPtr z = springChain({kE, k2 * kLength / kArea}, {m1, m2}, SPARSE, Scheme{NEWMARK, rho, ""}, dt);
        // Equal and opposite forces stretch the stiff spring alone: u = (0, F/k2).
        z->addForce(1, 0, -1.0e4f, 0);
        z->addForce(2, 0, 1.0e4f, 0);
        ASSERT_EQ(z->startTransientResponseFromEquilibrium(), ERR_NONE);
        const double q0 = amplitude(*z);
        // The high mode carries nearly all of the stretched shape (about 99 %).
        ASSERT_GT(q0 * std::fabs(phi[1]), 0.95 * 1.0e4 / k2);
        z->clearLoad();
        std::vector<double> amplitudes;
        for (int s = 0; s < 5; ++s) {
            ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
            amplitudes.push_back(amplitude(*z));
        }
        if (rho == 1.0f) {
            keptByRhoOne = amplitudes[0];
            EXPECT_GT(keptByRhoOne, 1e-3 * q0);  // a residual well above the float resolution
            for (double v : amplitudes) EXPECT_NEAR(v / keptByRhoOne, 1.0, 0.01);
        } else {
            EXPECT_LT(amplitudes.back(), 1e-3 * keptByRhoOne);
        }
    }
}

// ---- Equilibrium start ------------------------------------------------------------------

// After an equilibrium start under constant loads every step keeps the static
// displacement, at rest, in both schemes, with and without unaveraged
// pressures. The reference is a linear static run of the same loads (the
// unaveraged pressure as a pressure). With rho < 1 the generalized-alpha
// scheme weights loads and unaveraged pressures differently; the start keeps
// them apart, so no spurious transient arises.
TEST(Transient, EquilibriumStartStaysStatic) {
    for (const Scheme& scheme : {kThreeLevel, kNewmark, kNewmarkDamped})
        for (const ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE})
            for (const bool unaveraged : {false, true}) {
                SCOPED_TRACE(std::string(scheme.name) + storageName(storage) + (unaveraged ? " unaveraged" : ""));
                SolverPtr reference = hexaBlock(storage, scheme);
                hexaForces(*reference);
                reference->addPressure(0, 1, kPressure, 0);
                ASSERT_EQ(reference->runLinearStatic(), ERR_NONE);
                const std::vector<float> expected = topDisplacements(*reference, LINEAR_STATIC);
                const double scale = largest(expected);  // for the velocity

                SolverPtr z = hexaBlock(storage, scheme);
                hexaForces(*z);
                if (unaveraged)
                    z->addUnaveragedPressure(0, 1, kPressure);
                else
                    z->addPressure(0, 1, kPressure, 0);
                ASSERT_EQ(z->startTransientResponseFromEquilibrium(), ERR_NONE);
                for (int step = 0; step <= 20; ++step) {
                    if (step > 0) {
                        ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
                    }
                    SCOPED_TRACE(step);
                    expectClose(topDisplacements(*z), expected);
                    EXPECT_NEAR(velocity(*z, 6, 0), 0.0, 1e-6 * scale / 2e-6);
                }
            }
}

// A structure that nothing holds is a sound transient model (its mass resists
// the loads): two masses m = 10 on a bar k = 1e5 along x, free along x only,
// a constant force F = 1000 on the second. The centre of mass moves by
// F t^2 / (2 M) (M = 20), the bar stretches by F / (2 k) (1 - cos w t) with
// w = sqrt(k / (m / 2)) (the schemes start the force within the first step,
// which shifts the motion by about half a step: 0.7 % after 150 steps). A
// start from static equilibrium needs the stiffness alone and is refused,
// naming the free motion.
TEST_P(SchemesAndStorages, FreeStructureAcceleratesAsARigidBody) {
    const auto& [scheme, storage] = GetParam();
    const double m = 10.0, F = 1000.0, w = std::sqrt(kStiffness / (m / 2.0)), dt = 2.0 * kPi / w / 200.0;
    auto build = [&] {
        SolverPtr z = makeSolver();
        z->setStorageSystem(storage);
        setScheme(*z, scheme);
        EXPECT_EQ(z->setStepSize(static_cast<float>(dt)), ERR_NONE);
        const float section[10] = {-5, -5, 5, -5, 5, 5, -5, 5, -5, -5};
        z->addMaterial(static_cast<float>(kE), 0.3f, 1e-20f);
        z->addBeamProperty(0, 10, section);
        const float a[3] = {0, 0, 0}, b[3] = {static_cast<float>(kLength), 0, 0}, up[3] = {0, 0, 1};
        z->addNode(a);
        z->addNode(b);
        const int nodes[2] = {0, 1};
        z->addBeamElement(0, nodes, up);
        z->addPointMassProperty(static_cast<float>(m), 0, 0, 0, 0, 0, 0);
        for (int node = 0; node < 2; ++node) {
            z->addPointMassElement(1, node, nullptr);
            for (int dof = 1; dof < 6; ++dof) z->addConstraint(node, dof);
        }
        z->addForce(1, 0, static_cast<float>(F), 0);
        return z;
    };
    {
        SolverPtr z = build();
        ASSERT_EQ(z->initializeTransientResponse(), ERR_NONE);
        const int steps = 150;
        for (int s = 0; s < steps; ++s) ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
        const double t = steps * dt;
        const double u0 = displacement(*z, 0, 0), u1 = displacement(*z, 1, 0);
        const double centre = F * t * t / (2.0 * 2.0 * m);
        const double stretch = F / (2.0 * kStiffness) * (1.0 - std::cos(w * t));
        EXPECT_NEAR((u0 + u1) / 2.0, centre, 0.01 * centre);
        EXPECT_NEAR(u1 - u0, stretch, 0.02 * F / kStiffness);
    }
    SolverPtr z = build();
    RecordingCallback cb;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->startTransientResponseFromEquilibrium(), ERR_SINGULAR_MATRIX);
    ASSERT_FALSE(errors(cb).empty());
    EXPECT_EQ(errors(cb)[0],
              "Matrix is singular: part of the structure can move freely (a rigid-body motion or a mechanism). Check "
              "that the constraints hold it in all six rigid-body directions and that all its parts are connected. "
              "The part with node 0 (numbered from zero) is free to move along x");
}

// The start may be set again with other loads before the first step; after a
// step it is refused with 62.
TEST(Transient, EquilibriumStartOnlyBeforeTheFirstStep) {
    SolverPtr z = springMass(SPARSE, kNewmark);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    z->addForce(1, 0, 100.0f, 0);
    ASSERT_EQ(z->startTransientResponseFromEquilibrium(), ERR_NONE);
    EXPECT_NEAR(displacement(*z, 1, 0), 100.0 / kStiffness, 1e-6 * 100.0 / kStiffness);
    z->clearLoad();
    z->addForce(1, 0, 300.0f, 0);
    ASSERT_EQ(z->startTransientResponseFromEquilibrium(), ERR_NONE);
    EXPECT_NEAR(displacement(*z, 1, 0), 300.0 / kStiffness, 1e-6 * 300.0 / kStiffness);
    EXPECT_EQ(velocity(*z, 1, 0), 0.0);
    ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
    EXPECT_NEAR(displacement(*z, 1, 0), 300.0 / kStiffness, 1e-6 * 300.0 / kStiffness);
    cb.lines.clear();
    EXPECT_EQ(z->startTransientResponseFromEquilibrium(), ERR_TRANSIENT_ALREADY_STARTED);
    EXPECT_EQ(errors(cb),
              std::vector<std::string>{"The start of a transient analysis was to be set, but a step was run already"});
    EXPECT_EQ(z->getNumSteps(), 2);
}

// ---- Repeated steps ----------------------------------------------------------------------

// A repeated step with unchanged loads reproduces the step exactly and keeps
// the count; with changed loads it gives what a step with those loads gives,
// and the steps after it go on from the repeated one.
TEST(Transient, RepeatedStepReproducesTheStep) {
    for (const Scheme& scheme : {kThreeLevel, kNewmarkDamped})
        for (const ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE}) {
            SCOPED_TRACE(std::string(scheme.name) + storageName(storage));
            // Reference: two steps under the forces, a third step under twice the
            // forces and the unaveraged pressure, then a fourth step with them.
            SolverPtr reference = hexaBlock(storage, scheme);
            hexaForces(*reference);
            for (int s = 0; s < 2; ++s) ASSERT_EQ(reference->runTransientResponseStep(), ERR_NONE);
            reference->clearLoad();
            hexaForces(*reference, 2.0f);
            reference->addUnaveragedPressure(0, 1, kPressure);
            ASSERT_EQ(reference->runTransientResponseStep(), ERR_NONE);
            const std::vector<float> third = topDisplacements(*reference);
            ASSERT_EQ(reference->runTransientResponseStep(), ERR_NONE);
            const std::vector<float> fourth = topDisplacements(*reference);

            SolverPtr z = hexaBlock(storage, scheme);
            hexaForces(*z);
            for (int s = 0; s < 3; ++s) ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
            const std::vector<float> once = topDisplacements(*z);
            ASSERT_EQ(z->repeatTransientResponseStep(), ERR_NONE);
            EXPECT_EQ(topDisplacements(*z), once);
            EXPECT_EQ(z->getNumSteps(), 4);
            // The third step again, now with the reference's loads.
            z->clearLoad();
            hexaForces(*z, 2.0f);
            z->addUnaveragedPressure(0, 1, kPressure);
            ASSERT_EQ(z->repeatTransientResponseStep(), ERR_NONE);
            EXPECT_EQ(z->getNumSteps(), 4);
            expectClose(topDisplacements(*z), third);
            ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
            expectClose(topDisplacements(*z), fourth);
        }
}

// ---- Other analyses and stops between steps -----------------------------------------------

// A linear static run between steps factorises the stiffness into the
// solver's one sparse factorisation; the next step must factorise its own
// matrix again instead of solving with the stiffness factors. Both schemes,
// both storages: the steps equal those of an undisturbed run, and the static
// run its own answer.
TEST(Transient, StaticRunBetweenStepsLeavesTheStepsAlone) {
    for (const Scheme& scheme : {kThreeLevel, kNewmark})
        for (const ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE}) {
            SCOPED_TRACE(std::string(scheme.name) + storageName(storage));
            const std::vector<std::vector<float>> steps = hexaSteps(storage, scheme, 4);
            SolverPtr staticAlone = hexaBlock(storage, scheme);
            hexaForces(*staticAlone);
            ASSERT_EQ(staticAlone->runLinearStatic(), ERR_NONE);
            const std::vector<float> statics = topDisplacements(*staticAlone, LINEAR_STATIC);

            SolverPtr z = hexaBlock(storage, scheme);
            hexaForces(*z);
            for (int s = 0; s < 4; ++s) {
                SCOPED_TRACE("step " + std::to_string(s + 1));
                if (s == 2) {
                    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
                    expectClose(topDisplacements(*z, LINEAR_STATIC), statics);
                }
                ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
                expectClose(topDisplacements(*z), steps[static_cast<std::size_t>(s)]);
            }
            EXPECT_EQ(z->getNumSteps(), 5);
        }
}

// A stop during a step's solution: the step returns 0 and is not counted, the
// results stay those of the step before, and once resumed the same step runs
// as if nothing had happened. The same for a repeated step.
TEST(Transient, StoppedStepIsNotCounted) {
    for (const Scheme& scheme : {kThreeLevel, kNewmark})
        for (const ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE}) {
            SCOPED_TRACE(std::string(scheme.name) + storageName(storage));
            const std::vector<std::vector<float>> steps = hexaSteps(storage, scheme, 3);

            SolverPtr z = hexaBlock(storage, scheme);
            StopOnLine cb(*z, "Solving using existing factorization...");
            z->setCallback(&cb, false);
            hexaForces(*z);
            for (int s = 0; s < 2; ++s) ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
            cb.armed = true;
            EXPECT_EQ(z->runTransientResponseStep(), ERR_NONE);
            EXPECT_TRUE(hasMessage(cb, "Termination requested by user"));
            EXPECT_EQ(z->getNumSteps(), 3);
            EXPECT_EQ(topDisplacements(*z), steps[1]);
            cb.armed = true;
            z->requestResume();
            EXPECT_EQ(z->runTransientResponseStep(), ERR_NONE);  // armed again: stopped once more
            EXPECT_EQ(z->getNumSteps(), 3);
            z->requestResume();
            ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
            EXPECT_EQ(z->getNumSteps(), 4);
            const std::vector<float> third = topDisplacements(*z);
            expectClose(third, steps[2]);

            cb.armed = true;
            EXPECT_EQ(z->repeatTransientResponseStep(), ERR_NONE);
            EXPECT_EQ(z->getNumSteps(), 4);
            EXPECT_EQ(topDisplacements(*z), third);
            z->requestResume();
            ASSERT_EQ(z->repeatTransientResponseStep(), ERR_NONE);
            EXPECT_EQ(topDisplacements(*z), third);
        }
}

// A changed storage lays the matrices out anew: the next step starts a new
// analysis at step 1 instead of reading the old layout.
TEST(Transient, ChangedStorageStartsAgain) {
    SolverPtr reference = springMass(DENSE, kThreeLevel);
    reference->addForce(1, 0, 100.0f, 0);
    ASSERT_EQ(reference->runTransientResponseStep(), ERR_NONE);
    SolverPtr z = springMass(SPARSE, kThreeLevel);
    z->addForce(1, 0, 100.0f, 0);
    for (int s = 0; s < 3; ++s) ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
    z->setStorageSystem(DENSE);
    ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
    EXPECT_EQ(z->getNumSteps(), 2);
    EXPECT_EQ(displacement(*z, 1, 0), displacement(*reference, 1, 0));
}

// ---- Counts, messages and errors ----------------------------------------------------------

TEST(Transient, StepCountsAndMessages) {
    SolverPtr z = springMass(SPARSE, kNewmark);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->getNumSteps(), 1);
    ASSERT_EQ(z->initializeTransientResponse(), ERR_NONE);
    EXPECT_EQ(z->getNumSteps(), 1);
    EXPECT_TRUE(hasMessage(cb, "  Time integration:               Newmark (generalized-alpha), spectral radius 1.000000"));
    EXPECT_TRUE(hasMessage(cb, "  Structural damping coefficient: 0.000000"));
    EXPECT_TRUE(hasMessage(cb, "Initialization of step 1 (initial step/condition) complete"));
    // Before the first step: at rest, undeformed.
    EXPECT_EQ(velocity(*z, 1, 0), 0.0);
    EXPECT_EQ(displacement(*z, 1, 0), 0.0);
    z->addForce(1, 0, 10.0f, 0);
    for (int s = 1; s <= 3; ++s) {
        ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
        EXPECT_EQ(z->getNumSteps(), s + 1);
    }
    EXPECT_TRUE(hasMessage(cb, "Running transient response analysis step 3"));
    // The same step size again keeps the analysis; another one starts it anew.
    ASSERT_EQ(z->setStepSize(z->getStepSize()), ERR_NONE);
    ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
    EXPECT_EQ(z->getNumSteps(), 5);
    ASSERT_EQ(z->setStepSize(z->getStepSize() * 2.0f), ERR_NONE);
    ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
    EXPECT_EQ(z->getNumSteps(), 2);

    SolverPtr three = springMass(DENSE, kThreeLevel);
    RecordingCallback cb3;
    three->setCallback(&cb3, false);
    ASSERT_EQ(three->initializeTransientResponse(), ERR_NONE);
    EXPECT_TRUE(hasMessage(cb3, "  Time integration:               three-level (Nastran SOL 109)"));
    EXPECT_EQ(velocity(*three, 1, 0), 0.0);
}

TEST(Transient, ErrorCodes) {
    struct Case {
        const char* name;
        std::function<void(IZelto&)> setUp;
        std::function<ZELTO_ERROR(IZelto&)> call;
        ZELTO_ERROR code;
        std::string error;  // the error line, or its start when it ends in ':'
    };
    const std::vector<Case> cases = {
        {"no step size", nullptr, [](IZelto& z) { return z.runTransientResponseStep(); }, ERR_INCORRECT_STEP_SIZE,
         "Incorrect step size: the transient response has no time step (0 s, never set): call setStepSize with a "
         "positive step before its first step"},
        // G > 0 needs W3 > 0: refused, never a damping factor of G / 0.
        {"damping without conversion frequency",
         [](IZelto& z) { z.setStructuralDampingCoefficient(0.06f); },
         [](IZelto& z) { return z.initializeTransientResponse(); }, ERR_INCORRECT_DAMPING_FREQUENCY,
         "Incorrect damping frequency:"},
        {"repeat before initialisation", [](IZelto&) {}, [](IZelto& z) { return z.repeatTransientResponseStep(); },
         ERR_NO_TRANSIENT_STEP_TO_REPEAT, "A transient step was to be repeated, but none was run yet"},
        {"repeat before the first step", [](IZelto& z) { z.initializeTransientResponse(); },
         [](IZelto& z) { return z.repeatTransientResponseStep(); }, ERR_NO_TRANSIENT_STEP_TO_REPEAT,
         "A transient step was to be repeated, but none was run yet"},
        {"start after a step", [](IZelto& z) { z.runTransientResponseStep(); },
         [](IZelto& z) { return z.startTransientResponseFromEquilibrium(); }, ERR_TRANSIENT_ALREADY_STARTED,
         "The start of a transient analysis was to be set, but a step was run already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a set-up the step size is left at its default 0.
        SolverPtr z = c.setUp ? springMass(SPARSE, kNewmark) : springMass(SPARSE, kNewmark, 0.0);
        z->addForce(1, 0, 10.0f, 0);
        if (c.setUp) c.setUp(*z);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        EXPECT_EQ(c.call(*z), c.code);
        const std::vector<std::string> e = errors(cb);
        ASSERT_EQ(e.size(), 1u);
        if (c.error.back() == ':') {
            EXPECT_EQ(e[0].rfind(c.error, 0), 0u) << e[0];
        } else {
            EXPECT_EQ(e[0], c.error);
        }
    }
    // Damping with its conversion frequency set runs and stays finite.
    SolverPtr z = springMass(DENSE, kThreeLevel);
    z->setStructuralDampingCoefficient(0.06f);
    ASSERT_EQ(z->setStructuralDampingConversionFrequency(15.0f), ERR_NONE);
    z->addForce(1, 0, 10.0f, 0);
    ASSERT_EQ(z->runTransientResponseStep(), ERR_NONE);
    EXPECT_TRUE(std::isfinite(displacement(*z, 1, 0)));
}

// A stop during the initialisation leaves the analysis uninitialised: the step
// that started it reports 54, and results read as not run.
TEST(Transient, StoppedInitialisationIsNotAnAnalysis) {
    SolverPtr z = springMass(SPARSE, kThreeLevel);
    StopOnLine cb(*z, "Task information:");
    cb.armed = true;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->runTransientResponseStep(), ERR_TRANSIENT_NOT_INITIALIZED);
    EXPECT_EQ(errors(cb), std::vector<std::string>{"Transient response analysis not initialized"});
    float v = 0.0f;
    EXPECT_EQ(z->getDisplacementValue(1, 0, 0, &v, TRANSIENT_RESPONSE), ERR_ANALYSIS_NOT_RUN);
    EXPECT_EQ(z->getNumSteps(), 1);
    EXPECT_EQ(z->initializeTransientResponse(), ERR_NONE);  // a new initialisation drops the stop
    EXPECT_EQ(z->getNumSteps(), 1);
    EXPECT_EQ(z->getDisplacementValue(1, 0, 0, &v, TRANSIENT_RESPONSE), ERR_NONE);
}
