// Panel meshes of the test bodies, built from their closed-form surfaces.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "outside/voran_core.h"

namespace testmesh {

constexpr double kPi = 3.14159265358979323846;

struct Mesh {
    std::vector<float> xyz;                // 3 per node
    std::vector<std::array<int, 4>> quads;  // fourth index -1 for a triangle
    std::vector<int> component;

    int addNode(double x, double y, double z) {
        xyz.insert(xyz.end(), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
        return static_cast<int>(xyz.size() / 3) - 1;
    }
    void add(int a, int b, int c, int d = -1, int comp = 0) {
        quads.push_back({a, b, c, d});
        component.push_back(comp);
    }
    int numPanels() const { return static_cast<int>(quads.size()); }
    // Gives the mesh to a solver; returns the first non-zero code.
    int load(VORAN::IVoran* v) const {
        if (int code = v->storeNodes(static_cast<int>(xyz.size() / 3), xyz.data())) return code;
        for (size_t p = 0; p < quads.size(); ++p) {
            const bool tri = quads[p][3] < 0;
            if (int code = v->addBodyPanel(tri ? 1 : 0, quads[p].data(), component[p])) return code;
        }
        return 0;
    }
};

// Body of revolution about the x axis, x from -a to a, radius r(theta) with
// x = -a cos(theta); normals outward. Poles are single nodes (triangles).
inline Mesh revolution(double a, const std::function<double(double)>& radius, int nTheta, int nPhi, int comp = 0) {
    Mesh m;
    const int nose = m.addNode(-a, 0, 0);
    std::vector<int> ring((nTheta - 1) * nPhi);
    for (int i = 1; i < nTheta; ++i) {
        const double t = kPi * i / nTheta;
        const double x = -a * std::cos(t), r = radius(t);
        for (int j = 0; j < nPhi; ++j) {
            const double f = 2.0 * kPi * j / nPhi;
            ring[(i - 1) * nPhi + j] = m.addNode(x, r * std::cos(f), r * std::sin(f));
        }
    }
    const int tail = m.addNode(a, 0, 0);
    auto node = [&](int i, int j) { return ring[(i - 1) * nPhi + (j % nPhi)]; };
    for (int j = 0; j < nPhi; ++j) m.add(nose, node(1, j + 1), node(1, j), -1, comp);
    for (int i = 1; i + 1 < nTheta; ++i)
        for (int j = 0; j < nPhi; ++j) m.add(node(i, j), node(i, j + 1), node(i + 1, j + 1), node(i + 1, j), comp);
    for (int j = 0; j < nPhi; ++j) m.add(tail, node(nTheta - 1, j), node(nTheta - 1, j + 1), -1, comp);
    return m;
}

inline Mesh sphere(double R, int nTheta, int nPhi) {
    return revolution(R, [R](double t) { return R * std::sin(t); }, nTheta, nPhi);
}

// Prolate spheroid, semi-axes a along x and b across.
inline Mesh spheroid(double a, double b, int nTheta, int nPhi) {
    return revolution(a, [b](double t) { return b * std::sin(t); }, nTheta, nPhi);
}

// Planform: leading edge x and chord at span station y.
struct Planform {
    std::function<double(double)> leadingEdge, chord;
    double span;
};

inline Planform rectangular(double aspectRatio) {
    return {[](double) { return 0.0; }, [](double) { return 1.0; }, aspectRatio};
}

// Elliptic planform of unit root chord with a straight quarter-chord line.
inline Planform elliptic(double aspectRatio) {
    const double b = aspectRatio * kPi / 4.0;
    return {[b](double y) { return -0.25 * std::sqrt(std::max(0.0, 1.0 - 4.0 * y * y / (b * b))); },
            [b](double y) { return std::sqrt(std::max(0.0, 1.0 - 4.0 * y * y / (b * b))); }, b};
}

// Warren-12: semi-span sqrt 2, root chord 1.5, tip chord 0.5, mid-chord sweep 45 degrees.
inline Planform warren12() {
    return {[](double y) { return 1.3535534 * std::fabs(y); },
            [](double y) { return 1.5 - std::fabs(y) / std::sqrt(2.0); }, 2.0 * std::sqrt(2.0)};
}

inline double cosineSpacing(int i, int n) { return 0.5 * (1.0 - std::cos(kPi * i / n)); }

// Thin lifting surface in the plane z = 0 (normals +z), full span; cosine
// spacing along the span, and along the chord unless uniformChord.
inline Mesh thinWing(const Planform& w, int nChord, int nSpan, int comp = 0, bool uniformChord = false) {
    Mesh m;
    std::vector<int> id((nChord + 1) * (nSpan + 1));
    for (int j = 0; j <= nSpan; ++j) {
        const double y = -0.5 * w.span * std::cos(kPi * j / nSpan);
        for (int i = 0; i <= nChord; ++i) {
            const double x = uniformChord ? static_cast<double>(i) / nChord : cosineSpacing(i, nChord);
            id[j * (nChord + 1) + i] = m.addNode(w.leadingEdge(y) + w.chord(y) * x, y, 0.0);
        }
    }
    for (int j = 0; j < nSpan; ++j)
        for (int i = 0; i < nChord; ++i) {
            const int a = id[j * (nChord + 1) + i], b = id[j * (nChord + 1) + i + 1];
            const int c = id[(j + 1) * (nChord + 1) + i + 1], d = id[(j + 1) * (nChord + 1) + i];
            m.add(a, b, c, d, comp);
        }
    return m;
}

// Closed wing of symmetric NACA four-digit sections of the given thickness
// ratio (closed trailing edge), with flat tip caps; full span.
inline Mesh thickWing(const Planform& w, double thickness, int nChord, int nSpan, int comp = 0, double zOffset = 0.0,
                      double xOffset = 0.0) {
    Mesh m;
    auto half = [thickness](double x) {
        return 5.0 * thickness *
               (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
    };
    const int loop = 2 * nChord;  // k = 0 trailing edge, upper to the leading edge (k = nChord), lower back
    std::vector<int> id(loop * (nSpan + 1));
    for (int j = 0; j <= nSpan; ++j) {
        const double y = -0.5 * w.span * std::cos(kPi * j / nSpan);
        const double c = w.chord(y), le = w.leadingEdge(y);
        for (int k = 0; k < loop; ++k) {
            const int i = k <= nChord ? nChord - k : k - nChord;  // chord station from the leading edge
            const double s = cosineSpacing(i, nChord);
            const double z = (k < nChord ? 1.0 : -1.0) * half(s) * c;
            id[j * loop + k] = m.addNode(xOffset + le + c * s, y, zOffset + (k == 0 || k == nChord ? 0.0 : z));
        }
    }
    auto at = [&](int j, int k) { return id[j * loop + (k % loop)]; };
    for (int j = 0; j < nSpan; ++j)
        for (int k = 0; k < loop; ++k) m.add(at(j, k), at(j + 1, k), at(j + 1, k + 1), at(j, k + 1), comp);
    // Tip caps between the upper and the lower point of each chord station.
    for (int i = 0; i < nChord; ++i) {
        const int up0 = nChord - i, up1 = nChord - i - 1;          // upper points at stations i and i + 1
        const int lo0 = nChord + i, lo1 = (nChord + i + 1) % loop;  // lower points
        m.add(at(nSpan, up0), at(nSpan, up1), at(nSpan, lo1), at(nSpan, lo0), comp);
        m.add(at(0, lo0), at(0, lo1), at(0, up1), at(0, up0), comp);
    }
    return m;
}

}  // namespace testmesh
