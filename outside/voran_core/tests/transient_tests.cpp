// The transient analysis: impulsive and steady starts, the unsteady pressure,
// re-solves of a step, frozen against moving geometry and against the
// harmonic analysis, wake relaxation and propagation, refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

#include "unsteady_common.h"

using namespace VORAN;
using flow::Solver;
using testmesh::Mesh;
using unsteady::field;

namespace {

constexpr double kRho = 1.225;

const double kStations[5] = {1, 2, 5, 10, 20};

}  // namespace

// After an impulsive start the lift builds up as Wagner's function says. The
// panel method runs ahead of it by what its finite span and its discrete
// shedding give (see the validation test at aspect ratio 40): here, aspect
// ratio 20 on a coarse mesh, within +0.17 early and +0.07 at 20 semichords.
TEST(VoranTransient, ImpulsiveStartFollowsWagner) {
    const std::vector<double> r = unsteady::impulsiveLift(20.0, 8, 16, 0.125);
    ASSERT_EQ(r.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(kStations[k]);
        const double w = unsteady::wagner(kStations[k]);
        EXPECT_GT(r[k], w - 0.01);
        EXPECT_LT(r[k], w + (kStations[k] < 5 ? 0.17 : 0.09));
        if (k > 0) {
            EXPECT_GT(r[k], r[k - 1]);
        }
    }
    EXPECT_GT(r[4], 0.96);
    EXPECT_LT(r[4], 1.0);
}

// The steady start solves the steady flow with the whole wake; stepping it
// on with nothing changed keeps it: the same lift and doublets, no unsteady
// pressure. Closed bodies with sources, with doublets only, and sheets, with
// frozen and moving geometry.
TEST(VoranTransient, SteadyStartStaysSteady) {
    struct Case {
        const char* what;
        Mesh mesh;
        int singularity, geometry, strips;
    };
    const std::vector<Case> cases = {
        {"thick wing, frozen", testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 8, 6), 0, 1, 6},
        {"thick wing, moving", testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 8, 6), 0, 0, 6},
        {"thick wing, doublets only", testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 8, 6), 1, 0, 6},
        {"thin wing, moving", testmesh::thinWing(testmesh::rectangular(4.0), 6, 8), 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Solver v = flow::make();
        ASSERT_EQ(c.mesh.load(v.get()), 0);
        v->addCaseInAeroCs(2.0f, 0.08f, 0.0f);
        v->setCalculationRequests(1 | 2 | 32);
        v->setSingularity(c.singularity);
        v->setTransientGeometry(c.geometry);
        v->setWakeRelaxation(false);
        v->setWakeLength(8.0f);
        v->setTimeStep(0.1f);
        v->setTransientSteadyStart(true);
        ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        const int N = c.mesh.numPanels();
        const double lift = v->getAeroForceCoef(0, 2, -1);
        const std::vector<float> mu = field(v.get(), 0, N);
        EXPECT_GT(lift, 0.2);
        ASSERT_EQ(v->getNumWakePanels(), 40 * c.strips);  // 8 / (2 * 0.1) rows
        for (int s = 0; s < 6; ++s) {
            ASSERT_EQ(v->runTransientAnalysisStep(), 0);
            EXPECT_NEAR(v->getAeroForceCoef(0, 2, -1), lift, 1e-6 * lift);
            const std::vector<float> now = field(v.get(), 0, N), puns = field(v.get(), 11, N);
            ASSERT_EQ(puns.size(), static_cast<size_t>(N));
            for (int p = 0; p < N; ++p) {
                EXPECT_NEAR(now[p], mu[p], 1e-6 * (1.0 + std::fabs(mu[p])));
                EXPECT_LE(std::fabs(puns[p]), 1e-5 * 0.5 * kRho * 4.0);
            }
        }
    }
}

// The steady start agrees with the steady analysis whose wake follows the
// free stream as far.
TEST(VoranTransient, SteadyStartIsTheSteadyFlow) {
    const Mesh m = testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 8, 6);
    Solver v = flow::make();
    ASSERT_EQ(m.load(v.get()), 0);
    v->addCaseInAeroCs(1.0f, 0.1f, 0.0f);
    v->setWakeDirection(1);
    v->setWakeLength(10.0f);
    v->setNumWakeRows(100);
    ASSERT_EQ(v->runSteadyStateAnalysis(), 0);
    const double steady = v->getAeroForceCoef(0, 2, -1);
    v->setTimeStep(0.1f);
    v->setWakeRelaxation(false);
    v->setTransientSteadyStart(true);
    ASSERT_EQ(v->initializeTransientAnalysis(), 0);
    EXPECT_NEAR(v->getAeroForceCoef(0, 2, -1), steady, 0.005 * steady);
    EXPECT_EQ(v->getNumWakeRowsTrans(), 100);
}

// A sphere whose surface accelerates at a feels the force -k rho Vol a, k = 1/2
// (Lamb, Hydrodynamics, section 92), from the unsteady pressure alone; with
// sources and doublets (frozen panels) and with doublets only, whose outer
// potential carries the unsteady term.
TEST(VoranTransient, AnAcceleratedSphereFeelsItsAddedMass) {
    for (int singularity : {0, 1}) {
        SCOPED_TRACE(singularity);
        Solver v = flow::make();
        const Mesh m = testmesh::sphere(1.0, 14, 28);
        ASSERT_EQ(m.load(v.get()), 0);
        v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
        v->setCalculationRequests(2 | 32);
        v->setSingularity(singularity);
        v->setTransientGeometry(singularity == 0 ? 1 : 0);
        v->setWakeRelaxation(false);
        const double dt = 0.05, a = 0.5;
        v->setTimeStep(static_cast<float>(dt));
        ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        std::vector<float> velocity(static_cast<size_t>(m.numPanels()) * 3, 0.0f);
        for (int s = 1; s <= 4; ++s) {
            for (int p = 0; p < m.numPanels(); ++p) velocity[3 * p] = static_cast<float>(a * s * dt);
            ASSERT_EQ(v->addPanelVelocities(velocity.data()), 0);
            ASSERT_EQ(v->runTransientAnalysisStep(), 0);
            const double volume = 4.0 / 3.0 * flow::kPi;
            if (s == 4)
                std::printf("accelerated sphere (%s): force %.4f, -rho Vol a / 2 = %.4f\n",
                            singularity ? "doublets" : "sources and doublets", v->getBodyForce(0, 0, -1),
                            -0.5 * kRho * volume * a);
            EXPECT_NEAR(v->getBodyForce(0, 0, -1), -0.5 * kRho * volume * a, 0.03 * 0.5 * kRho * volume * a);
            EXPECT_NEAR(v->getBodyForce(0, 2, -1), 0.0, 1e-3);
        }
    }
}

// A re-solve with nothing changed gives the step's results to the last bit,
// a changed input changes them and its return restores them, and the next
// step is the one the re-solves never happened for. Moving geometry with a
// relaxed wake, and frozen geometry with transpiration.
TEST(VoranTransient, ResolveRepeatsTheStepToTheLastBit) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 6, 8);
    const int N = m.numPanels(), nodes = unsteady::numNodes(m);
    for (int geometry : {0, 1}) {
        SCOPED_TRACE(geometry);
        Solver a = flow::make(), b = flow::make();
        for (VORAN::IVoran* v : {a.get(), b.get()}) {
            ASSERT_EQ(m.load(v), 0);
            v->addCaseInAeroCs(1.0f, 0.1f, 0.0f);
            v->setCalculationRequests(255);
            v->setTransientGeometry(geometry);
            v->setWakeRelaxation(geometry == 0);
            v->setWakeLength(3.0f);
            v->setTimeStep(0.1f);
            ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        }
        auto drive = [&](VORAN::IVoran* v, int step, double scale) {
            const double theta = 0.02 * std::sin(0.5 * step), rate = 0.02 * 0.5 * std::cos(0.5 * step) * scale;
            const std::vector<float> shape = unsteady::pitched(m, 0.5, theta);
            if (geometry == 0)
                EXPECT_EQ(v->storeNodes(nodes, shape.data()), 0);
            else
                EXPECT_EQ(v->storeTranspirationNodes(nodes, shape.data()), 0);
            const std::vector<float> velocity = unsteady::pitchVelocities(m, 0.5, rate);
            EXPECT_EQ(v->addPanelVelocities(velocity.data()), 0);
        };
        struct Snapshot {
            std::vector<std::vector<float>> fields;
            std::vector<float> forces, wake;
            bool operator==(const Snapshot& o) const {
                if (fields.size() != o.fields.size() || forces.size() != o.forces.size() || wake.size() != o.wake.size())
                    return false;
                for (size_t f = 0; f < fields.size(); ++f)
                    if (fields[f].size() != o.fields[f].size() ||
                        std::memcmp(fields[f].data(), o.fields[f].data(), fields[f].size() * sizeof(float)) != 0)
                        return false;
                return std::memcmp(forces.data(), o.forces.data(), forces.size() * sizeof(float)) == 0 &&
                       std::memcmp(wake.data(), o.wake.data(), wake.size() * sizeof(float)) == 0;
            }
        };
        auto snapshot = [&](VORAN::IVoran* v) {
            Snapshot s;
            for (int f = 0; f <= 11; ++f) s.fields.push_back(field(v, f, N));
            for (int d = 0; d < 3; ++d)
                s.forces.insert(s.forces.end(), {v->getBodyForce(0, d, -1), v->getMoment(0, d, -1)});
            const float* wn = v->getWakeNodes();
            s.wake.assign(wn, wn + 3 * v->getNumWakeNodes());
            for (int w = 0; w < v->getNumWakePanels(); ++w) {
                float strength = 0;
                EXPECT_EQ(v->getWakePanelStrength(w, 0, &strength), 0);
                s.wake.push_back(strength);
            }
            return s;
        };
        for (int step = 1; step <= 3; ++step)
            for (VORAN::IVoran* v : {a.get(), b.get()}) {
                drive(v, step, 1.0);
                ASSERT_EQ(v->runTransientAnalysisStep(), 0);
            }
        const Snapshot first = snapshot(a.get());
        EXPECT_TRUE(first == snapshot(b.get()));
        ASSERT_EQ(a->resolveTransientAnalysisStep(), 0);
        EXPECT_TRUE(first == snapshot(a.get()));
        drive(a.get(), 3, 3.0);  // the coupling iteration moves the panels faster
        ASSERT_EQ(a->resolveTransientAnalysisStep(), 0);
        EXPECT_FALSE(first == snapshot(a.get()));
        drive(a.get(), 3, 1.0);
        ASSERT_EQ(a->resolveTransientAnalysisStep(), 0);
        EXPECT_TRUE(first == snapshot(a.get()));
        for (VORAN::IVoran* v : {a.get(), b.get()}) {
            drive(v, 4, 1.0);
            ASSERT_EQ(v->runTransientAnalysisStep(), 0);
        }
        EXPECT_TRUE(snapshot(a.get()) == snapshot(b.get()));
        EXPECT_EQ(a->getNumWakePanels(), 4 * 8);
    }
}

// A wing pitching harmonically about mid-chord, frozen: once the start has
// died away, its lift is the harmonic analysis's Re(Q theta e^{i w t}) at the
// same reduced frequency (two independent solutions, in time and in
// frequency). Both start the wake with the trailing-edge panels' strength
// lagged by the travel from their centroids to the edge; with the youngest
// row carrying it unlagged the two parted by 5.4 % on 6 chord panels, 1.9 %
// on 12 and 1.2 % on 24 (with the lag: 0.6, 1.5 and 1.3 %).
TEST(VoranTransient, FrozenPitchingMatchesTheHarmonicAnalysis) {
    for (const int chordPanels : {6, 12, 24}) {
        const Mesh m = testmesh::thinWing(testmesh::rectangular(6.0), chordPanels, 10);
        const int nodes = unsteady::numNodes(m);
        Solver v = flow::make();
        ASSERT_EQ(m.load(v.get()), 0);
        v->addCaseInBodyCs(1.0f, 0.0f, 0.0f);
        v->setWakeLength(20.0f);
        v->setNumWakeRows(200);
        const float k = 0.3f, b = 0.5f;
        const std::vector<float> modes = unsteady::plungeAndPitch(m, 0.5);
        ASSERT_EQ(v->runHarmonicAnalysis(2, nodes, modes.data(), 1, &k, b, nullptr), 0);
        float re[4], im[4];
        ASSERT_EQ(v->getGeneralizedAeroForces(0, re, im), 0);
        const std::complex<double> liftPerPitch(re[1], im[1]);

        const double omega = k / b, theta0 = 0.5 * flow::kPi / 180.0, dt = 0.1, q = 0.5 * kRho;
        v->setTimeStep(static_cast<float>(dt));
        v->setWakeRelaxation(false);
        v->setTransientGeometry(1);
        v->setCalculationRequests(2);
        ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        const int steps = static_cast<int>(2.5 * 2.0 * flow::kPi / omega / dt);
        double largest = 0.0, amplitude = 0.0;
        for (int s = 1; s <= steps; ++s) {
            const double t = s * dt;
            const std::vector<float> shape = unsteady::pitched(m, 0.5, theta0 * std::sin(omega * t));
            ASSERT_EQ(v->storeTranspirationNodes(nodes, shape.data()), 0);
            const std::vector<float> velocity = unsteady::pitchVelocities(m, 0.5, theta0 * omega * std::cos(omega * t));
            ASSERT_EQ(v->addPanelVelocities(velocity.data()), 0);
            ASSERT_EQ(v->runTransientAnalysisStep(), 0);
            // theta0 sin(w t) = Re(-i theta0 e^{i w t})
            const double expected =
                q * std::real(liftPerPitch * std::complex<double>(0.0, -theta0) * std::polar(1.0, omega * t));
            if (t > 1.5 * 2.0 * flow::kPi / omega) {
                largest = std::max(largest, std::fabs(v->getBodyForce(0, 2, -1) - expected));
                amplitude = std::max(amplitude, std::fabs(expected));
            }
        }
        std::printf("frozen pitching against the harmonic analysis on %d chord panels: largest difference "
                    "%.2f %% of the amplitude\n",
                    chordPanels, 100.0 * largest / amplitude);
        EXPECT_GT(amplitude, 0.0);
        EXPECT_LT(largest, 0.02 * amplitude) << chordPanels << " chord panels";
    }
}

// A panel without area (collinear corners) is left out at the
// initialization and stays out when the panels move, though rounding in the
// moved nodes gives it a sliver of area: the steps solve (not a singular
// system), its doublet is 0 and the loads are those of the wing without it.
TEST(VoranTransient, APanelWithoutAreaStaysOutWhenThePanelsMove) {
    const Mesh wing = testmesh::thinWing(testmesh::rectangular(6.0), 6, 12);
    Mesh withSliver = wing;
    const int a = withSliver.addNode(3, 0, 1), b = withSliver.addNode(4, 0, 1), c = withSliver.addNode(5, 0, 1);
    withSliver.add(a, b, c);
    float lift[2] = {0.0f, 0.0f};
    for (int k = 0; k < 2; ++k) {
        const Mesh& m = k == 0 ? wing : withSliver;
        Solver v = flow::make();
        ASSERT_EQ(m.load(v.get()), 0);
        v->addCaseInAeroCs(1.0f, 0.05f, 0.0f);
        v->setCalculationRequests(255);
        v->setTransientGeometry(0);
        v->setWakeRelaxation(false);
        v->setWakeLength(2.0f);
        v->setTimeStep(0.1f);
        ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        for (int step = 1; step <= 3; ++step) {
            const std::vector<float> shape = unsteady::pitched(m, 0.4, 0.03 * step);
            ASSERT_EQ(v->storeNodes(unsteady::numNodes(m), shape.data()), 0);
            ASSERT_EQ(v->runTransientAnalysisStep(), 0) << k;
        }
        lift[k] = v->getBodyForce(0, 2, -1);
        if (k == 1) {
            EXPECT_EQ(field(v.get(), 0, m.numPanels()).back(), 0.0f);
        }
    }
    EXPECT_NEAR(lift[1], lift[0], 1e-6 * std::fabs(lift[0]));
}

// With frozen panels the shape enters the boundary condition linearly: a
// wing bent far (slopes up to 0.5 at the tips) carries the lift of the flat
// wing at the same incidence and twist, and the lift of a twist adds to the
// lift of the incidence. Turning the normals to the bent shape exactly would
// take a part of both away with the cosine of the slope.
TEST(VoranTransient, FrozenShapeEntersTheBoundaryConditionLinearly) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 6, 8);
    const int nodes = unsteady::numNodes(m);
    auto lift = [&](double bend, double twist) {
        Solver v = flow::make();
        EXPECT_EQ(m.load(v.get()), 0);
        v->addCaseInAeroCs(1.0f, 0.05f, 0.0f);
        v->setWakeLength(8.0f);
        v->setTimeStep(0.1f);
        v->setWakeRelaxation(false);
        v->setTransientGeometry(1);
        v->setTransientSteadyStart(true);
        v->setCalculationRequests(2);
        EXPECT_EQ(v->initializeTransientAnalysis(), 0);
        std::vector<float> shape = unsteady::pitched(m, 0.5, twist);
        for (int i = 0; i < nodes; ++i) {
            const double y = m.xyz[3 * i + 1];
            shape[3 * i + 2] += static_cast<float>(bend * y * y);
        }
        EXPECT_EQ(v->storeTranspirationNodes(nodes, shape.data()), 0);
        for (int s = 0; s < 100; ++s) EXPECT_EQ(v->runTransientAnalysisStep(), 0);
        return v->getBodyForce(0, 2, -1);
    };
    const double flat = lift(0.0, 0.0), bent = lift(0.125, 0.0), twisted = lift(0.0, 0.02), both = lift(0.125, 0.02);
    ASSERT_GT(flat, 0.0);
    EXPECT_NEAR(bent, flat, 1e-3 * flat);
    EXPECT_GT(twisted, 1.2 * flat);
    EXPECT_NEAR(both - bent, twisted - flat, 1e-3 * (twisted - flat));
}

// A small motion gives the same lift with moving panels as with frozen panels
// and the motion in their boundary condition (at a mean incidence, where the
// two differ at second order in the motion).
TEST(VoranTransient, MovingAgreesWithFrozenForASmallMotion) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 6, 8);
    const int nodes = unsteady::numNodes(m);
    const double omega = 1.0, theta0 = 0.5 * flow::kPi / 180.0, dt = 0.1;
    std::vector<double> lift[2];
    double trailingEdgeZ[2] = {0.0, 0.0};
    for (int geometry : {0, 1}) {
        Solver v = flow::make();
        ASSERT_EQ(m.load(v.get()), 0);
        v->addCaseInAeroCs(1.0f, 0.05f, 0.0f);
        v->setWakeLength(6.0f);
        v->setTimeStep(static_cast<float>(dt));
        v->setWakeRelaxation(false);
        v->setTransientGeometry(geometry);
        v->setCalculationRequests(2);
        ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        for (int s = 1; s <= 90; ++s) {
            const double t = s * dt;
            const std::vector<float> shape = unsteady::pitched(m, 0.5, theta0 * std::sin(omega * t));
            if (geometry == 0)
                ASSERT_EQ(v->storeNodes(nodes, shape.data()), 0);
            else
                ASSERT_EQ(v->storeTranspirationNodes(nodes, shape.data()), 0);
            const std::vector<float> velocity = unsteady::pitchVelocities(m, 0.5, theta0 * omega * std::cos(omega * t));
            ASSERT_EQ(v->addPanelVelocities(velocity.data()), 0);
            ASSERT_EQ(v->runTransientAnalysisStep(), 0);
            lift[geometry].push_back(v->getBodyForce(0, 2, -1));
        }
        trailingEdgeZ[geometry] = v->getWakeNodes()[2];  // the first wake node is at the trailing edge
    }
    // The moving panels took the trailing edge along; the frozen ones kept it.
    EXPECT_GT(std::fabs(trailingEdgeZ[0]), 1e-4);
    EXPECT_EQ(trailingEdgeZ[1], 0.0f);
    // The lift's swing about its mean (the wing at 0.05 rad lifts steadily).
    double mean = 0.0, amplitude = 0.0, largest = 0.0;
    for (size_t s = 30; s < lift[1].size(); ++s) mean += lift[1][s] / (lift[1].size() - 30);
    for (size_t s = 30; s < lift[0].size(); ++s) {
        amplitude = std::max(amplitude, std::fabs(lift[1][s] - mean));
        largest = std::max(largest, std::fabs(lift[0][s] - lift[1][s]));
    }
    std::printf("moving against frozen panels: largest difference %.2f %% of the amplitude\n", 100.0 * largest / amplitude);
    EXPECT_GT(amplitude, 0.0);
    EXPECT_LT(largest, 0.03 * amplitude);
}

// With relaxation the wake rolls up: the nodes at the tips move inboard and
// up, around the tip vortices; the lift stays close to the prescribed wake's.
// The tip node of a single row moves by some 0.03 chord up or down from row
// to row in 30 steps of 0.1 chord (rows 5 to 25: +0.028, -0.037, +0.021,
// +0.037 and +0.005), the start's vorticity not yet gone far; the mean over
// rows 5 to 25 is what rolls up.
TEST(VoranTransient, RelaxedWakeRollsUpAtTheTips) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 6, 10);
    double lift[2] = {0, 0};
    for (int relax : {0, 1}) {
        Solver v = flow::make();
        ASSERT_EQ(m.load(v.get()), 0);
        v->addCaseInAeroCs(1.0f, 0.15f, 0.0f);
        v->setWakeLength(4.0f);
        v->setTimeStep(0.1f);
        v->setWakeRelaxation(relax == 1);
        ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        for (int s = 0; s < 30; ++s) ASSERT_EQ(v->runTransientAnalysisStep(), 0);
        lift[relax] = v->getAeroForceCoef(0, 2, -1);
        const int count = v->getNumWakeNodes();
        const float* wn = v->getWakeNodes();
        ASSERT_EQ(count, 11 * 31);
        // The tip nodes of rows 5 to 25 (0.43 to 2.43 chords behind the
        // trailing edge): their mean move inboard and up from the prescribed
        // places.
        double inboard = 0.0, up = 0.0;
        for (int row = 5; row <= 25; ++row) {
            double tipY = 0.0, tipZ = 0.0;
            for (int k = 0; k < count; ++k) {
                ASSERT_TRUE(std::isfinite(wn[3 * k]) && std::isfinite(wn[3 * k + 1]) && std::isfinite(wn[3 * k + 2]));
                if (k % 31 == row && std::fabs(wn[3 * k + 1]) > std::fabs(tipY)) tipY = wn[3 * k + 1], tipZ = wn[3 * k + 2];
            }
            inboard += (2.0 - std::fabs(tipY)) / 21.0;
            up += (tipZ - ((row - 0.7) * 0.1) * std::sin(0.15)) / 21.0;
        }
        std::printf("relaxation %d: tip nodes %.4f inboard and %.4f up on the mean\n", relax, inboard, up);
        if (relax == 1) {
            EXPECT_GT(inboard, 0.005);
            EXPECT_GT(up, 0.005);
        } else {
            EXPECT_NEAR(inboard, 0.0, 1e-5);
            EXPECT_NEAR(up, 0.0, 1e-4);
        }
    }
    EXPECT_NEAR(lift[1], lift[0], 0.05 * lift[0]);
}

// With a propagated wake every row carries the current trailing-edge
// strength, scaled along the wake.
TEST(VoranTransient, PropagatedWakeCarriesTheTrailingEdgeStrength) {
    for (int propagation : {2, 3}) {
        SCOPED_TRACE(propagation);
        Solver v = flow::make();
        const Mesh m = testmesh::thickWing(testmesh::rectangular(4.0), 0.12, 6, 4);
        ASSERT_EQ(m.load(v.get()), 0);
        v->addCaseInAeroCs(1.0f, 0.1f, 0.0f);
        v->setWakePropagation(propagation);
        v->setWakePropMinScaling(0.5f);
        v->setWakeLength(1.0f);
        v->setTimeStep(0.1f);
        v->setWakeRelaxation(false);
        ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        for (int s = 0; s < 14; ++s) ASSERT_EQ(v->runTransientAnalysisStep(), 0);
        ASSERT_EQ(v->getNumWakePanels(), 4 * 10);  // 10 rows: 1.0 / (1.0 * 0.1)
        const float* dblt = v->getFieldResult(0);
        for (int w = 0; w < v->getNumWakePanels(); ++w) {
            int count, nodes[4], te[2];
            float scaling, strength;
            ASSERT_EQ(v->getWakePanelInfo(w, &count, nodes, te), 0);
            ASSERT_EQ(v->getWakePanelScaling(w, &scaling), 0);
            ASSERT_EQ(v->getWakePanelStrength(w, 0, &strength), 0);
            const int row = w % 10;
            EXPECT_NEAR(scaling, propagation == 2 ? 1.0 : 1.0 - 0.5 * (row + 0.5) / 10.0, 1e-6);
            EXPECT_NEAR(strength, scaling * (dblt[te[0]] - dblt[te[1]]), 1e-5);
        }
    }
}

TEST(VoranTransient, RefusalsWithTheirCodes) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 4, 4);
    const int nodes = unsteady::numNodes(m);
    Solver v = flow::make();
    const std::vector<float> shape = m.xyz;
    EXPECT_EQ(v->initializeTransientAnalysis(), ERR_NO_PANELS);
    EXPECT_EQ(v->runTransientAnalysisStep(), ERR_NO_TRANSIENT_ANALYSIS);
    EXPECT_EQ(v->resolveTransientAnalysisStep(), ERR_NO_TRANSIENT_ANALYSIS);
    ASSERT_EQ(m.load(v.get()), 0);
    EXPECT_EQ(v->storeTranspirationNodes(nodes, shape.data()), ERR_NO_TRANSIENT_ANALYSIS);
    EXPECT_EQ(v->initializeTransientAnalysis(), ERR_NO_CASES);
    v->addCaseInAeroCs(1.0f, 0.1f, 0.0f);
    v->addCaseInAeroCs(1.0f, 0.2f, 0.0f);
    EXPECT_EQ(v->initializeTransientAnalysis(), ERR_ONE_FLOW_CASE_NEEDED);
    v->clearCases();
    v->addCaseInAeroCs(1.0f, 0.1f, 0.0f);
    // Frozen geometry: sources and doublets, and no relaxation.
    v->setTransientGeometry(1);
    EXPECT_EQ(v->initializeTransientAnalysis(), ERR_FROZEN_GEOMETRY_SETTINGS);  // relaxation is on by default
    v->setWakeRelaxation(false);
    v->setSingularity(1);
    EXPECT_EQ(v->initializeTransientAnalysis(), ERR_FROZEN_GEOMETRY_SETTINGS);
    v->setTransientGeometry(0);
    ASSERT_EQ(v->initializeTransientAnalysis(), 0);
    EXPECT_EQ(v->storeTranspirationNodes(nodes, shape.data()), ERR_TRANSPIRATION_NEEDS_SOURCE_DIPOLE);
    v->setSingularity(0);
    ASSERT_EQ(v->initializeTransientAnalysis(), 0);
    EXPECT_EQ(v->storeTranspirationNodes(nodes - 1, shape.data()), ERR_NODE_COUNT_MISMATCH);
    EXPECT_EQ(v->storeTranspirationNodes(nodes, shape.data()), 0);
    // Moving geometry: a different number of nodes is another model.
    EXPECT_EQ(v->storeNodes(nodes - 1, shape.data()), 0);
    EXPECT_EQ(v->runTransientAnalysisStep(), ERR_NODE_COUNT_MISMATCH);
    ASSERT_EQ(v->storeNodes(nodes, shape.data()), 0);
    ASSERT_EQ(v->initializeTransientAnalysis(), 0);
    ASSERT_EQ(v->runTransientAnalysisStep(), 0);
    // A case more: the results would not hold it.
    v->addCaseInAeroCs(1.0f, 0.3f, 0.0f);
    EXPECT_EQ(v->runTransientAnalysisStep(), ERR_ONE_FLOW_CASE_NEEDED);
    EXPECT_EQ(v->resolveTransientAnalysisStep(), ERR_ONE_FLOW_CASE_NEEDED);
    v->clearCases();
    v->addCaseInAeroCs(1.0f, 0.1f, 0.0f);
    ASSERT_EQ(v->resolveTransientAnalysisStep(), 0);
    // A panel more ends the analysis.
    const int extra[3] = {0, 1, 6};
    ASSERT_EQ(v->addBodyPanel(1, extra, 0), 0);
    EXPECT_EQ(v->runTransientAnalysisStep(), ERR_NO_TRANSIENT_ANALYSIS);
    // A wake of more rows than the limit.
    v->clearPanels();
    ASSERT_EQ(m.load(v.get()), 0);
    v->setWakeLength(1e4f);
    v->setTimeStep(1e-3f);
    EXPECT_EQ(v->initializeTransientAnalysis(), ERR_COUNT_ABOVE_LIMIT);
    EXPECT_EQ(v->runTransientAnalysisStep(), ERR_NO_TRANSIENT_ANALYSIS);  // a failed start leaves none
}

// The unsteady pressure exists in the transient analysis only; the Trefftz
// plane belongs to the steady analysis; the wake grows by a row per step up
// to its length over the distance of a step.
TEST(VoranTransient, ResultsOfTheTransientAnalysis) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 4, 6);
    Solver v = flow::make();
    ASSERT_EQ(m.load(v.get()), 0);
    v->addCaseInAeroCs(2.0f, 0.1f, 0.0f);
    v->setCalculationRequests(255);
    ASSERT_EQ(v->runSteadyStateAnalysis(), 0);
    EXPECT_EQ(v->getFieldResult(11), nullptr);
    EXPECT_NE(v->getTrefftzForce(0, 2, -1), 0.0f);
    v->setWakeLength(1.0f);
    v->setTimeStep(0.1f);  // 2 * 0.1 per step: 5 rows
    EXPECT_EQ(v->getNumWakeRowsTrans(), 5);
    ASSERT_EQ(v->initializeTransientAnalysis(), 0);
    const float* puns = v->getFieldResult(11);
    ASSERT_NE(puns, nullptr);
    for (int p = 0; p < m.numPanels(); ++p) EXPECT_EQ(puns[p], 0.0f);
    EXPECT_EQ(v->getNumWakePanels(), 0);
    EXPECT_EQ(v->getTrefftzForce(0, 2, -1), 0.0f);
    for (int s = 1; s <= 7; ++s) {
        ASSERT_EQ(v->runTransientAnalysisStep(), 0);
        EXPECT_EQ(v->getNumWakePanels(), 6 * std::min(s, 5));
    }
    // The lift still grows: the unsteady pressure adds to it.
    puns = v->getFieldResult(11);
    double unsteadyLift = 0.0;
    for (int p = 0; p < m.numPanels(); ++p) unsteadyLift -= puns[p];
    EXPECT_GT(unsteadyLift, 0.0);
    EXPECT_GT(v->getBodyForce(0, 2, -1), 0.0f);
}

// Giving back the matrices after a transient run: the step's results stay
// readable and the same; the analysis goes on only from a new start, which
// repeats the first run's steps to the last bit.
TEST(VoranTransient, ReleasedMatricesKeepTheResultsAndAskForANewStart) {
    const Mesh m = testmesh::thinWing(testmesh::rectangular(4.0), 4, 6);
    Solver v = flow::make();
    ASSERT_EQ(m.load(v.get()), 0);
    v->addCaseInAeroCs(2.0f, 0.1f, 0.0f);
    v->setCalculationRequests(255);
    v->setWakeLength(1.0f);
    v->setTimeStep(0.1f);
    ASSERT_EQ(v->initializeTransientAnalysis(), 0);
    for (int s = 0; s < 3; ++s) ASSERT_EQ(v->runTransientAnalysisStep(), 0);
    const std::vector<float> pressure(v->getFieldResult(11), v->getFieldResult(11) + m.numPanels());
    const float lift = v->getBodyForce(0, 2, -1);
    const int wakePanels = v->getNumWakePanels();

    v->releaseMatrices();
    ASSERT_NE(v->getFieldResult(11), nullptr);
    EXPECT_EQ(std::vector<float>(v->getFieldResult(11), v->getFieldResult(11) + m.numPanels()), pressure);
    EXPECT_EQ(v->getBodyForce(0, 2, -1), lift);
    EXPECT_EQ(v->getNumWakePanels(), wakePanels);
    EXPECT_EQ(v->runTransientAnalysisStep(), ERR_NO_TRANSIENT_ANALYSIS);
    EXPECT_EQ(v->resolveTransientAnalysisStep(), ERR_NO_TRANSIENT_ANALYSIS);
    v->releaseMatrices();  // twice: nothing more to give back

    ASSERT_EQ(v->initializeTransientAnalysis(), 0);
    for (int s = 0; s < 3; ++s) ASSERT_EQ(v->runTransientAnalysisStep(), 0);
    EXPECT_EQ(std::vector<float>(v->getFieldResult(11), v->getFieldResult(11) + m.numPanels()), pressure);
    EXPECT_EQ(v->getBodyForce(0, 2, -1), lift);
}
