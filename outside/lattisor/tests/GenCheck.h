// Checks of generated meshes read through the public interface: positions,
// chains, edge use (watertightness), surface normals, and volume elements
// measured from the face tables the interface documents. Nothing here uses
// the library's own geometry code.
#pragma once

#include "TestMesh.h"

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lattisor_test {

using P3 = std::array<double, 3>;

inline P3 vertex(const ILattisor& m, int v) {
    const double* p = m.GetVertexElementsDefinition() + 3 * v;
    return {p[0], p[1], p[2]};
}
inline P3 sub(P3 a, P3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline P3 add(P3 a, P3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline P3 scale(double s, P3 a) { return {s * a[0], s * a[1], s * a[2]}; }
inline double dot3(P3 a, P3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline P3 cross3(P3 a, P3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dist(P3 a, P3 b) { return std::sqrt(dot3(sub(a, b), sub(a, b))); }

#define EXPECT_NEAR3(actual, x, y, z, tol)        \
    do {                                          \
        const P3 a_ = (actual);                   \
        EXPECT_NEAR(a_[0], (x), (tol)) << "x";    \
        EXPECT_NEAR(a_[1], (y), (tol)) << "y";    \
        EXPECT_NEAR(a_[2], (z), (tol)) << "z";    \
    } while (0)

inline int addVertex(ILattisor& m, double x, double y, double z) {
    EXPECT_EQ(m.AddVertexElement(x, y, z), 0);
    return m.GetNumberOfVertexElements() - 1;
}

// A new line set of line elements through the vertices in order (closed: back to the first).
inline int polyline(ILattisor& m, const std::vector<int>& v, bool closed = false) {
    std::vector<int> lines;
    const std::size_t n = closed ? v.size() : v.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(m.AddLineElement(v[i], v[(i + 1) % v.size()]), 0);
        lines.push_back(m.GetNumberOfLineElements() - 1);
    }
    return m.CreateLineElementSet(lines.data(), static_cast<int>(lines.size()));
}

inline std::vector<int> members(const ILattisor& m, int kind, int set) {
    const int* p = nullptr;
    int n = 0;
    switch (kind) {
        case 0: n = m.GetNumberOfVertexElementsInSet(set); p = m.GetVertexElementSetElements(set, 0); break;
        case 1: n = m.GetNumberOfLineElementsInSet(set); p = m.GetLineElementSetElements(set); break;
        case 2: n = m.GetNumberOfSurfaceElementsInSet(set); p = m.GetSurfaceElementSetElements(set); break;
        case 3: n = m.GetNumberOfVolumeElementsInSet(set); p = m.GetVolumeElementSetElements(set); break;
    }
    return p && n > 0 ? std::vector<int>(p, p + n) : std::vector<int>{};
}

// The vertices of a line set read as an ordered chain: element k's second
// node is element k + 1's first. Fails the test (and returns what it has)
// when the set is not one.
inline std::vector<int> chainOf(const ILattisor& m, int lineSet) {
    std::vector<int> v;
    for (int e : members(m, 1, lineSet)) {
        const int* l = m.GetLineElementDefinition(e);
        if (v.empty()) v.push_back(l[0]);
        EXPECT_EQ(l[0], v.back()) << "line set " << lineSet << " is not an ordered chain at element " << e;
        v.push_back(l[1]);
    }
    return v;
}

inline std::vector<int> surfaceNodes(const ILattisor& m, int e) {
    const int* p = m.GetSurfaceElementDefinition(e);
    return std::vector<int>(p, p + (m.GetSurfaceElementType(e) == 1 ? 4 : 3));
}
inline std::vector<int> volumeNodes(const ILattisor& m, int e) {
    const int n[3] = {8, 6, 4};
    const int* p = m.GetVolumeElementDefinition(e);
    return std::vector<int>(p, p + n[m.GetVolumeElementType(e)]);
}

// Twice the area vector (right-hand normal) of a polygon.
inline P3 normalOf(const ILattisor& m, const std::vector<int>& nodes) {
    P3 c{0, 0, 0};
    for (int v : nodes) c = add(c, vertex(m, v));
    c = scale(1.0 / static_cast<double>(nodes.size()), c);
    P3 s{0, 0, 0};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        s = add(s, cross3(sub(vertex(m, nodes[i]), c), sub(vertex(m, nodes[(i + 1) % nodes.size()]), c)));
    return s;
}

// How many of the listed surface elements use each edge (vertex pair, smaller first).
using EdgeUse = std::map<std::pair<int, int>, int>;
inline EdgeUse edgeUse(const ILattisor& m, const std::vector<int>& surfaces) {
    EdgeUse use;
    for (int e : surfaces) {
        const std::vector<int> n = surfaceNodes(m, e);
        for (std::size_t i = 0; i < n.size(); ++i) {
            const int a = n[i], b = n[(i + 1) % n.size()];
            ++use[{std::min(a, b), std::max(a, b)}];
        }
    }
    return use;
}
// The edges used once (the free edges) of the listed surface elements; fails
// the test for an edge used more than twice.
inline std::vector<std::pair<int, int>> freeEdges(const ILattisor& m, const std::vector<int>& surfaces) {
    std::vector<std::pair<int, int>> free;
    for (const auto& [edge, count] : edgeUse(m, surfaces)) {
        EXPECT_LE(count, 2) << "edge " << edge.first << "-" << edge.second;
        if (count == 1) free.push_back(edge);
    }
    return free;
}
// The edges of a line set as vertex pairs, smaller first, sorted.
inline std::vector<std::pair<int, int>> lineEdges(const ILattisor& m, const std::vector<int>& lineSets) {
    std::vector<std::pair<int, int>> edges;
    for (int s : lineSets)
        for (int e : members(m, 1, s)) {
            const int* l = m.GetLineElementDefinition(e);
            edges.push_back({std::min(l[0], l[1]), std::max(l[0], l[1])});
        }
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Volume element faces, face number = row + 1, right-hand normals outwards
// (the tables of lattisor.h).
inline const std::vector<std::vector<int>>& faceTable(int type) {
    static const std::vector<std::vector<int>> t[3] = {
        {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
        {{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}},
        {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}},
    };
    return t[type];
}

// Volume of a volume element by the divergence theorem over its faces (each
// face split into triangles about its centre): positive when every face
// faces outwards.
inline double volumeOf(const ILattisor& m, int e) {
    const int type = m.GetVolumeElementType(e);
    const std::vector<int> n = volumeNodes(m, e);
    double six = 0;
    for (const auto& face : faceTable(type)) {
        P3 c{0, 0, 0};
        for (int i : face) c = add(c, vertex(m, n[i]));
        c = scale(1.0 / static_cast<double>(face.size()), c);
        for (std::size_t i = 0; i < face.size(); ++i)
            six += dot3(c, cross3(vertex(m, n[face[i]]), vertex(m, n[face[(i + 1) % face.size()]])));
    }
    return six / 6.0;
}

// Smallest corner Jacobian (the triple product of the three edges at a
// corner, in the order that is positive for an undistorted element).
inline double smallestCornerJacobian(const ILattisor& m, int e) {
    static const std::vector<std::array<int, 4>> corners[3] = {
        {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7}, {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2},
         {7, 6, 4, 3}},
        {{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5}, {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}},
        {{0, 1, 2, 3}},
    };
    const std::vector<int> n = volumeNodes(m, e);
    double low = 1e300;
    for (const auto& c : corners[m.GetVolumeElementType(e)]) {
        const P3 o = vertex(m, n[c[0]]);
        low = std::min(low, dot3(cross3(sub(vertex(m, n[c[1]]), o), sub(vertex(m, n[c[2]]), o)),
                                 sub(vertex(m, n[c[3]]), o)));
    }
    return low;
}

// The faces of the listed volume elements that only one of them has, as
// sorted vertex lists, each with how many times it occurs.
inline std::map<std::vector<int>, int> faceUse(const ILattisor& m, const std::vector<int>& volumes) {
    std::map<std::vector<int>, int> use;
    for (int e : volumes) {
        const std::vector<int> n = volumeNodes(m, e);
        for (const auto& face : faceTable(m.GetVolumeElementType(e))) {
            std::vector<int> key;
            for (int i : face) key.push_back(n[i]);
            std::sort(key.begin(), key.end());
            ++use[key];
        }
    }
    return use;
}

inline std::vector<int> sortedNodes(const ILattisor& m, int surface) {
    std::vector<int> n = surfaceNodes(m, surface);
    std::sort(n.begin(), n.end());
    return n;
}

// Set counts of the four kinds.
inline std::array<int, 4> setCounts(const ILattisor& m) {
    return {m.GetNumberOfVertexElementSets(), m.GetNumberOfLineElementSets(), m.GetNumberOfSurfaceElementSets(),
            m.GetNumberOfVolumeElementSets()};
}

}  // namespace lattisor_test
