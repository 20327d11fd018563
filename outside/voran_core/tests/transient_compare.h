// The transient analysis on the compressed influence matrices against the
// dense LU, shared by the unit and the validation tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Voran.h"
#include "meshes.h"
#include "unsteady_common.h"

namespace transienttest {

struct Recorder : VORAN::IVoranCallback {
    std::vector<std::string> messages, errors;
    void message(const char* text, bool newLine) override {
        if (newLine) messages.push_back(text);
    }
    void warning(const char*) override {}
    void error(const char* text) override { errors.push_back(text); }
    bool said(const std::string& part) const {
        for (const auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

// One transient run: the model, its settings and how it moves.
struct TransientRun {
    const char* name;
    testmesh::Mesh mesh;
    int geometry = 1;          // FROZEN (1) or MOVING (0)
    int singularity = 0;       // SOURCE_DIPOLE (0) or DIPOLE (1)
    int propagation = 0;       // wake propagation
    bool steadyStart = false;
    int steps = 6;
    float mach = 0.0f;
};

// The run's loads and pressures after each step.
struct History {
    std::vector<double> loads, pressures;
};

// Pitches the wing about 40 % chord (a fast oscillation) as moved nodes
// (MOVING) or a transpiration shape (FROZEN), with the panel velocities.
inline History runTransient(const TransientRun& run, int method, Recorder& rec, int maxIterations = 300,
                            double memoryLimit = -1.0, int* code = nullptr) {
    const testmesh::Mesh& m = run.mesh;
    const int N = m.numPanels(), nodes = unsteady::numNodes(m);
    voran::Voran v;
    v.solverControl.method = method;
    v.solverControl.preconditionerBlock = 512;  // GMRES has work to do on these models too
    v.solverControl.maxIterations = maxIterations;
    v.solverControl.memoryLimit = memoryLimit;
    v.setCallback(&rec, false);
    History h;
    EXPECT_EQ(m.load(&v), 0);
    v.addCaseInAeroCs(1.0f, 0.05f, 0.0f);
    v.setCalculationRequests(255);
    v.setSingularity(run.singularity);
    v.setTransientGeometry(run.geometry);
    v.setWakePropagation(run.propagation);
    v.setTransientSteadyStart(run.steadyStart);
    v.setMach(run.mach);
    v.setWakeRelaxation(false);
    v.setWakeLength(1.5f);
    v.setTimeStep(0.1f);
    auto record = [&]() {
        for (int d = 0; d < 3; ++d) {
            h.loads.push_back(v.getBodyForce(0, d, -1));
            h.loads.push_back(v.getMoment(0, d, -1));
        }
        const std::vector<float> p = unsteady::field(&v, static_cast<int>(VORAN::FIELD_RESULTS_TYPE::PMAN), N);
        h.pressures.insert(h.pressures.end(), p.begin(), p.end());
    };
    int result = v.initializeTransientAnalysis();
    for (int step = 1; step <= run.steps && result == 0; ++step) {
        const double theta = 0.03 * std::sin(0.6 * step), rate = 0.03 * 0.6 * std::cos(0.6 * step);
        const std::vector<float> shape = unsteady::pitched(m, 0.4, theta);
        if (run.geometry == 0)
            EXPECT_EQ(v.storeNodes(nodes, shape.data()), 0);
        else
            EXPECT_EQ(v.storeTranspirationNodes(nodes, shape.data()), 0);
        const std::vector<float> velocity = unsteady::pitchVelocities(m, 0.4, rate);
        EXPECT_EQ(v.addPanelVelocities(velocity.data()), 0);
        result = v.runTransientAnalysisStep();
        if (result == 0) record();
    }
    if (code) *code = result;
    else EXPECT_EQ(result, 0) << run.name;
    v.setCallback(nullptr, false);
    return h;
}

// Largest difference over the largest entry, of the loads and of the pressures.
inline std::array<double, 2> relativeDifference(const History& a, const History& b) {
    std::array<double, 2> out{1.0, 1.0};
    const std::vector<double>* x[2] = {&a.loads, &a.pressures};
    const std::vector<double>* y[2] = {&b.loads, &b.pressures};
    for (int k = 0; k < 2; ++k) {
        if (x[k]->size() != y[k]->size() || x[k]->empty()) continue;
        double largest = 0.0, worst = 0.0;
        for (size_t e = 0; e < x[k]->size(); ++e) {
            largest = std::max(largest, std::fabs((*x[k])[e]));
            worst = std::max(worst, std::fabs((*y[k])[e] - (*x[k])[e]));
        }
        out[k] = worst / largest;
    }
    return out;
}

// The dense LU against the compressed road: loads and pressures over every
// step, as the largest difference over the largest entry (both parts).
inline double transientDifference(const TransientRun& run) {
    Recorder dense, compressed;
    const History a = runTransient(run, 1, dense);
    const History b = runTransient(run, 2, compressed);
    EXPECT_TRUE(compressed.said("solved by GMRES")) << run.name << ": not solved iteratively";
    EXPECT_FALSE(compressed.said("did not converge")) << run.name;
    EXPECT_FALSE(dense.said("GMRES")) << run.name;
    const std::array<double, 2> d = relativeDifference(a, b);
    std::printf("%s (%d panels): loads %.2e, pressures %.2e of their largest entry\n", run.name,
                run.mesh.numPanels(), d[0], d[1]);
    return std::max(d[0], d[1]);
}

}  // namespace transienttest
