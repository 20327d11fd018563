// Helpers of the transient and harmonic tests: rigid pitch and plunge of a
// wing given as node displacements, panel velocities and moved shapes.
#pragma once

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "flow_common.h"
#include "theodorsen.h"

namespace unsteady {

using testmesh::Mesh;

inline int numNodes(const Mesh& m) { return static_cast<int>(m.xyz.size() / 3); }

// Mode shapes, mode by mode: plunge (unit displacement along z) and pitch
// (unit rotation nose up about the axis y through x = axis).
inline std::vector<float> plungeAndPitch(const Mesh& m, double axis) {
    const int n = numNodes(m);
    std::vector<float> modes(static_cast<size_t>(2) * n * 3, 0.0f);
    for (int i = 0; i < n; ++i) {
        modes[3 * i + 2] = 1.0f;
        modes[3 * (n + i) + 0] = m.xyz[3 * i + 2];
        modes[3 * (n + i) + 2] = static_cast<float>(-(m.xyz[3 * i] - axis));
    }
    return modes;
}

// The nodes pitched nose up by theta about the axis y through x = axis.
inline std::vector<float> pitched(const Mesh& m, double axis, double theta) {
    std::vector<float> x = m.xyz;
    for (int i = 0; i < numNodes(m); ++i) {
        const double X = m.xyz[3 * i] - axis, Z = m.xyz[3 * i + 2];
        x[3 * i] = static_cast<float>(axis + X * std::cos(theta) + Z * std::sin(theta));
        x[3 * i + 2] = static_cast<float>(Z * std::cos(theta) - X * std::sin(theta));
    }
    return x;
}

// Velocity of each panel's centroid for the pitch rate thetaDot.
inline std::vector<float> pitchVelocities(const Mesh& m, double axis, double thetaDot) {
    std::vector<float> v(static_cast<size_t>(m.numPanels()) * 3, 0.0f);
    for (int p = 0; p < m.numPanels(); ++p) {
        const int nc = m.quads[p][3] < 0 ? 3 : 4;
        double cx = 0, cz = 0;
        for (int k = 0; k < nc; ++k) {
            cx += m.xyz[3 * m.quads[p][k]] / nc;
            cz += m.xyz[3 * m.quads[p][k] + 2] / nc;
        }
        v[3 * p] = static_cast<float>(thetaDot * cz);
        v[3 * p + 2] = static_cast<float>(-thetaDot * (cx - axis));
    }
    return v;
}

// Wagner's function in R. T. Jones's approximation (NACA Report 681, 1940):
// the lift of a flat plate after an impulsive start over its steady lift, s
// the distance travelled in semichords.
inline double wagner(double s) { return 1.0 - 0.165 * std::exp(-0.0455 * s) - 0.335 * std::exp(-0.3 * s); }

// Generalized forces of the rigid plunge and pitch (about x = axis) at the
// reduced frequencies k.
struct Gaf {
    int code;
    std::vector<std::complex<double>> q;  // [f][i][j] of two modes
};

inline Gaf rigidGafs(VORAN::IVoran* v, const Mesh& m, double axis, const std::vector<float>& k, float b,
             const float* weights = nullptr) {
    const std::vector<float> modes = unsteady::plungeAndPitch(m, axis);
    Gaf g;
    g.code = v->runHarmonicAnalysis(2, unsteady::numNodes(m), modes.data(), static_cast<int>(k.size()), k.data(), b,
                                    weights);
    for (size_t f = 0; f < k.size() && g.code == 0; ++f) {
        float re[4], im[4];
        EXPECT_EQ(v->getGeneralizedAeroForces(static_cast<int>(f), re, im), 0);
        for (int e = 0; e < 4; ++e) g.q.emplace_back(re[e], im[e]);
    }
    return g;
}

// The lift coefficient after an impulsive start at 5 degrees, over the
// steady one, at s = 1, 2, 5, 10 and 20 semichords; dt in chords per unit
// speed.
inline std::vector<double> impulsiveLift(double aspectRatio, int nChord, int nSpan, double dt, int geometry = 1) {
    flow::Solver v = flow::make();
    const testmesh::Mesh m = testmesh::thinWing(testmesh::rectangular(aspectRatio), nChord, nSpan);
    EXPECT_EQ(m.load(v.get()), 0);
    const float alpha = static_cast<float>(5.0 * flow::kPi / 180.0);
    v->addCaseInAeroCs(1.0f, alpha, 0.0f);
    v->setArea(static_cast<float>(aspectRatio));
    v->setWakeLength(15.0f);
    v->setTimeStep(static_cast<float>(dt));
    v->setWakeRelaxation(false);
    v->setTransientGeometry(geometry);
    v->setTransientSteadyStart(true);
    EXPECT_EQ(v->initializeTransientAnalysis(), 0);
    const double steady = v->getAeroForceCoef(0, 2, -1);
    v->setTransientSteadyStart(false);
    EXPECT_EQ(v->initializeTransientAnalysis(), 0);
    std::vector<double> ratio;
    const int steps = static_cast<int>(std::lround(10.0 / dt));
    for (int s = 1; s <= steps; ++s) {
        EXPECT_EQ(v->runTransientAnalysisStep(), 0);
        const long semichords = std::lround(2.0 * s * dt * 1000.0);
        if (semichords == 1000 || semichords == 2000 || semichords == 5000 || semichords == 10000 || semichords == 20000)
            ratio.push_back(v->getAeroForceCoef(0, 2, -1) / steady);
    }
    return ratio;
}

// Theodorsen's strip values of the rigid plunge (along z) and pitch of a flat
// wing of span A and semichord b about mid-chord (his h is down, his forces
// along h and alpha).
inline std::vector<std::complex<double>> stripForces(double k, double A, double b) {
    const theodorsen::Section section{0.0, 0.0, 1.0, 1.0, 1.0, b};
    theodorsen::Complex t[4];
    section.Q(k, t);
    return {t[0] * A, -t[1] * A, -t[2] * A, t[3] * A};
}

// Relative difference (Frobenius norm) of the forces at frequency f from the
// strip values.
inline double stripDifference(const Gaf& g, size_t f, double k, double A, double b) {
    const std::vector<std::complex<double>> strip = stripForces(k, A, b);
    double difference = 0.0, size = 0.0;
    for (int e = 0; e < 4; ++e) {
        difference += std::norm(g.q[4 * f + e] - strip[e]);
        size += std::norm(strip[e]);
    }
    return std::sqrt(difference / size);
}

// A copy of a field of the last solution (empty when not calculated).
inline std::vector<float> field(VORAN::IVoran* v, int f, size_t count) {
    const float* p = v->getFieldResult(f);
    return p ? std::vector<float>(p, p + count) : std::vector<float>();
}

}  // namespace unsteady
