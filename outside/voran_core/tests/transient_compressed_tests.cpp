// The transient analysis on the compressed influence matrices (GMRES) against
// the dense LU, its re-solves, its fallback to the LU and its refusals.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KernelMatrix.h"
#include "transient_compare.h"

using transienttest::TransientRun;

// The compressed rectangular matrix of a velocity kernel (three components of
// a point vortex-like 1/r^2 field) from 3 000 points on a plate to 2 500 small
// panels along a strip behind it: the product (and the product of columns
// summed in groups) within 1e-7 of the dense product's size, far fewer
// entries stored than the dense matrix, and the same bits on every call
// whatever the threads.
TEST(VoranTransientCompressed, KernelMatrixAgainstTheDenseProduct) {
    const int R = 3000, C = 2500;
    std::vector<voran::Vec3> x(R), lo, hi, cLo, cHi;
    for (int i = 0; i < R; ++i) {
        x[i] = voran::Vec3{(i % 60) / 60.0, (i / 60) / 50.0 * 4.0, 0.0};
        lo.push_back(x[i]);
        hi.push_back(x[i]);
    }
    std::vector<voran::Vec3> c(C);
    for (int j = 0; j < C; ++j) {
        c[j] = voran::Vec3{1.05 + (j / 50) * 0.1, (j % 50) / 50.0 * 4.0, 0.01};
        cLo.push_back(c[j] - voran::Vec3{0.05, 0.04, 0.0});
        cHi.push_back(c[j] + voran::Vec3{0.05, 0.04, 0.0});
    }
    auto kernel = [&](int i, int j, double* out) {
        const voran::Vec3 r = x[i] - c[j];
        const double r2 = voran::dot(r, r), r3 = r2 * std::sqrt(r2);
        out[0] = r.x / r3;
        out[1] = r.y / r3;
        out[2] = r.z / r3;
    };
    voran::KernelMatrix K;
    ASSERT_TRUE(K.build(lo, hi, cLo, cHi, 3, kernel, 1e-8, nullptr));
    EXPECT_LT(K.storedBytes(), 0.5 * 8.0 * 3.0 * R * C);
    std::vector<double> v(C);
    for (int j = 0; j < C; ++j) v[j] = std::sin(0.37 * j) + 0.2;
    std::vector<double> y(3 * R), again(3 * R), dense(3 * R, 0.0);
    K.apply(v.data(), y.data());
    double largest = 0.0, worst = 0.0;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            double w[3];
            kernel(i, j, w);
            for (int k = 0; k < 3; ++k) dense[k * R + i] += w[k] * v[j];
        }
    for (int e = 0; e < 3 * R; ++e) {
        largest = std::max(largest, std::fabs(dense[e]));
        worst = std::max(worst, std::fabs(y[e] - dense[e]));
    }
    std::printf("compressed: %.1f %% of the dense entries, largest difference %.1e of the largest entry\n",
                100.0 * K.storedBytes() / (8.0 * 3.0 * R * C), worst / largest);
    EXPECT_LT(worst, 1e-7 * largest);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    K.apply(v.data(), again.data());
    omp_set_num_threads(threads);
    EXPECT_EQ(std::memcmp(y.data(), again.data(), y.size() * sizeof(double)), 0);
    // The columns summed in groups (every fifth in none).
    const int G = 7;
    std::vector<int> group(C);
    for (int j = 0; j < C; ++j) group[j] = j % 5 == 4 ? -1 : (j / 3) % G;
    std::vector<double> grouped(static_cast<size_t>(G) * 3 * R), expected(grouped.size(), 0.0);
    K.applyGrouped(group, v, G, grouped.data());
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            if (group[j] < 0) continue;
            double w[3];
            kernel(i, j, w);
            for (int k = 0; k < 3; ++k) expected[(static_cast<size_t>(group[j]) * 3 + k) * R + i] += w[k] * v[j];
        }
    double largestGroup = 0.0, worstGroup = 0.0;
    for (size_t e = 0; e < grouped.size(); ++e) {
        largestGroup = std::max(largestGroup, std::fabs(expected[e]));
        worstGroup = std::max(worstGroup, std::fabs(grouped[e] - expected[e]));
    }
    EXPECT_LT(worstGroup, 1e-7 * largestGroup);
}

// Loads and pressures of pitching wings of about 2 000 panels over six steps
// agree with the dense LU within 1e-5 of their largest entry: a thin wing
// (doublet sheet, flow tangency) frozen with transpiration and moving, with
// the wake propagated (frozen: scaled linearly); a closed thick wing
// (sources and doublets, Dirichlet rows) frozen from a steady start and
// moving; a closed thick wing of doublets alone (the outer potential, the
// rank-one term), moving; a smaller thin wing at Mach 0.5 with a panel
// without area, moving.
TEST(VoranTransientCompressed, AgreesWithTheDenseLU) {
    const testmesh::Planform wing = testmesh::rectangular(8.0);
    testmesh::Mesh withDegenerate = testmesh::thinWing(wing, 8, 100);
    const int a = withDegenerate.addNode(3, 0, 1), b = withDegenerate.addNode(4, 0, 1), c = withDegenerate.addNode(5, 0, 1);
    withDegenerate.add(a, b, c);  // collinear: no area
    const TransientRun runs[] = {
        {"thin wing, frozen", testmesh::thinWing(wing, 10, 200), 1, 0, 0, false, 6},
        {"thin wing, moving, propagated wake", testmesh::thinWing(wing, 10, 200), 0, 0, 2, false, 4},
        {"thin wing, frozen, wake propagated and scaled", testmesh::thinWing(wing, 10, 200), 1, 0, 3, false, 6},
        {"thick wing, frozen, steady start", testmesh::thickWing(wing, 0.12, 10, 100), 1, 0, 0, true, 6},
        {"thick wing, moving", testmesh::thickWing(wing, 0.12, 10, 100), 0, 0, 0, false, 3},
        {"thick wing of doublets, moving", testmesh::thickWing(wing, 0.12, 10, 100), 0, 1, 0, false, 3},
        {"thin wing at Mach 0.5 with a panel without area, moving", withDegenerate, 0, 0, 0, false, 4, 0.5f},
    };
    for (const TransientRun& run : runs) EXPECT_LE(transienttest::transientDifference(run), 1e-5) << run.name;
}

namespace {

// Every field, the loads and the wake strengths of the last solution.
std::vector<float> snapshot(voran::Voran& v, int N) {
    std::vector<float> s;
    for (int f = 0; f <= 11; ++f) {
        const std::vector<float> values = unsteady::field(&v, f, N);
        s.insert(s.end(), values.begin(), values.end());
    }
    for (int d = 0; d < 3; ++d) s.insert(s.end(), {v.getBodyForce(0, d, -1), v.getMoment(0, d, -1)});
    for (int w = 0; w < v.getNumWakePanels(); ++w) {
        float strength = 0.0f;
        EXPECT_EQ(v.getWakePanelStrength(w, 0, &strength), 0);
        s.push_back(strength);
    }
    return s;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

// On the compressed road a re-solve with unchanged input gives the step's
// numbers to the last bit, also after a re-solve with other input (the
// coupling iteration of an aeroelastic step), for moving panels with a
// relaxed wake and for a frozen wing with transpiration; the step after the re-solves is the step
// without them (within the GMRES tolerance: the other run's compressed
// products add their threads' sums in another order).
TEST(VoranTransientCompressed, ResolveRepeatsTheStepToTheLastBit) {
    const testmesh::Mesh m = testmesh::thinWing(testmesh::rectangular(6.0), 8, 60);
    const int nodes = unsteady::numNodes(m);
    for (int geometry : {0, 1}) {
        SCOPED_TRACE(geometry);
        voran::Voran a, b;
        transienttest::Recorder rec;
        a.setCallback(&rec, false);
        for (voran::Voran* v : {&a, &b}) {
            v->solverControl.method = 2;
            v->solverControl.preconditionerBlock = 64;
            ASSERT_EQ(m.load(v), 0);
            v->addCaseInAeroCs(1.0f, 0.1f, 0.0f);
            v->setCalculationRequests(255);
            v->setTransientGeometry(geometry);
            v->setWakeRelaxation(geometry == 0);
            v->setWakeLength(2.0f);
            v->setTimeStep(0.1f);
            ASSERT_EQ(v->initializeTransientAnalysis(), 0);
        }
        auto drive = [&](voran::Voran& v, int step, double scale) {
            const double theta = 0.02 * std::sin(0.5 * step), rate = 0.02 * 0.5 * std::cos(0.5 * step) * scale;
            const std::vector<float> shape = unsteady::pitched(m, 0.5, theta);
            if (geometry == 0)
                EXPECT_EQ(v.storeNodes(nodes, shape.data()), 0);
            else
                EXPECT_EQ(v.storeTranspirationNodes(nodes, shape.data()), 0);
            const std::vector<float> velocity = unsteady::pitchVelocities(m, 0.5, rate);
            EXPECT_EQ(v.addPanelVelocities(velocity.data()), 0);
        };
        for (int step = 1; step <= 3; ++step)
            for (voran::Voran* v : {&a, &b}) {
                drive(*v, step, 1.0);
                ASSERT_EQ(v->runTransientAnalysisStep(), 0);
            }
        EXPECT_TRUE(rec.said("solved by GMRES"));
        const std::vector<float> first = snapshot(a, m.numPanels());
        ASSERT_EQ(a.resolveTransientAnalysisStep(), 0);
        EXPECT_TRUE(sameBits(first, snapshot(a, m.numPanels())));
        drive(a, 3, 3.0);
        ASSERT_EQ(a.resolveTransientAnalysisStep(), 0);
        EXPECT_FALSE(sameBits(first, snapshot(a, m.numPanels())));
        drive(a, 3, 1.0);
        ASSERT_EQ(a.resolveTransientAnalysisStep(), 0);
        EXPECT_TRUE(sameBits(first, snapshot(a, m.numPanels())));
        for (voran::Voran* v : {&a, &b}) {
            drive(*v, 4, 1.0);
            ASSERT_EQ(v->runTransientAnalysisStep(), 0);
        }
        std::vector<float> loads[2];
        for (int k = 0; k < 2; ++k)
            for (int d = 0; d < 3; ++d) loads[k].insert(loads[k].end(), {(k ? b : a).getBodyForce(0, d, -1), (k ? b : a).getMoment(0, d, -1)});
        double largest = 0.0, worst = 0.0;
        for (size_t e = 0; e < loads[0].size(); ++e) {
            largest = std::max(largest, std::fabs(double(loads[0][e])));
            worst = std::max(worst, std::fabs(double(loads[0][e]) - loads[1][e]));
        }
        EXPECT_LT(worst, 1e-6 * largest);
        a.setCallback(nullptr, false);
    }
}

// A step whose GMRES does not converge (one iteration allowed) falls back to
// the dense LU with a line saying so, and gives the dense road's numbers; a
// model whose dense matrices do not fit is refused with both sizes instead.
TEST(VoranTransientCompressed, FallsBackToTheDenseLUOrRefuses) {
    const TransientRun run{"thin wing", testmesh::thinWing(testmesh::rectangular(6.0), 10, 200), 1, 0, 0, false, 3};
    transienttest::Recorder dense, fallback, refused;
    const transienttest::History a = transienttest::runTransient(run, 1, dense);
    const transienttest::History b = transienttest::runTransient(run, 2, fallback, 1);
    EXPECT_TRUE(fallback.said("GMRES did not converge"));
    EXPECT_TRUE(fallback.said("the dense LU solves the transient analysis from here on"));
    EXPECT_EQ(a.loads, b.loads);
    EXPECT_EQ(a.pressures, b.pressures);
    const double N = run.mesh.numPanels();
    const double denseBytes = 3.0 * 8.0 * N * N + 48.0 * N * N;
    int code = 0;
    transienttest::runTransient(run, 2, refused, 1, 0.8 * denseBytes, &code);
    EXPECT_EQ(code, VORAN::ERR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(refused.said("GMRES did not converge"));
    ASSERT_FALSE(refused.errors.empty());
    std::printf("%s\n", refused.errors.back().c_str());
    EXPECT_NE(refused.errors.back().find("influence matrices of the transient panel model"), std::string::npos)
        << refused.errors.back();
}

namespace {

struct StopOn : VORAN::IVoranCallback {
    voran::Voran* v = nullptr;
    std::string when;
    bool stopped = false;
    void message(const char* text, bool newLine) override {
        if (newLine && !when.empty() && std::string(text).find(when) != std::string::npos) {
            v->requestStop();
            stopped = true;
        }
    }
    void warning(const char*) override {}
    void error(const char*) override {}
};

}  // namespace

// A stop asked for while the initialization compresses the matrices, or while
// a step compresses the wake and iterates, ends the run with its code; the
// analysis is to be initialized again, which then runs as before.
TEST(VoranTransientCompressed, StopWhileCompressingOrIterating) {
    const testmesh::Mesh m = testmesh::thinWing(testmesh::rectangular(6.0), 8, 60);
    for (const char* when : {"Influence matrix compressed", "wake rows compressed"}) {
        SCOPED_TRACE(when);
        voran::Voran v;
        StopOn stop;
        stop.v = &v;
        v.setCallback(&stop, false);
        v.solverControl.method = 2;
        ASSERT_EQ(m.load(&v), 0);
        v.addCaseInAeroCs(1.0f, 0.1f, 0.0f);
        v.setTransientGeometry(1);
        v.setWakeRelaxation(false);
        v.setWakeLength(2.0f);
        v.setTimeStep(0.1f);
        const bool atStep = std::string(when) == "wake rows compressed";
        if (atStep) {  // the second step is the first with rows that are not solved for
            ASSERT_EQ(v.initializeTransientAnalysis(), 0);
            ASSERT_EQ(v.runTransientAnalysisStep(), 0);
        }
        stop.when = when;
        EXPECT_EQ(atStep ? v.runTransientAnalysisStep() : v.initializeTransientAnalysis(), VORAN::ERR_STOPPED);
        EXPECT_TRUE(stop.stopped);
        EXPECT_EQ(v.runTransientAnalysisStep(), VORAN::ERR_NO_TRANSIENT_ANALYSIS);
        stop.when.clear();
        ASSERT_EQ(v.initializeTransientAnalysis(), 0);
        EXPECT_EQ(v.runTransientAnalysisStep(), 0);
        v.setCallback(nullptr, false);
    }
}
