// Decks the tests run: cantilevers of beams, shells and hexahedra, and the
// seven-hexahedron patch. Units N, mm, t.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace zeltosolver::testing {

inline std::string fmt(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Cantilever along x, L = 1000, n beam elements of a 20 x 40 section (40 along
// the up vector z), E = 210000, clamped at node 1; `tail` is appended (loads,
// TASK, RESULTS, options).
inline std::string beamCantilever(int n, const std::string& tail) {
    std::string d = "MATERIAL, 1, 210000, 0.3, 7.85e-9\n"
                    "PROPERTY, 1, BEAM_SECTION, 1, -10,-20, 10,-20, 10,20, -10,20, -10,-20\n";
    for (int i = 0; i <= n; ++i) d += "NODE, " + std::to_string(i + 1) + ", " + fmt(1000.0 * i / n) + ", 0, 0\n";
    for (int i = 0; i < n; ++i)
        d += "ELEMENT, " + std::to_string(i + 1) + ", BEAM, 1, " + std::to_string(i + 1) + ", " + std::to_string(i + 2) +
             ", 0, 0, 1\n";
    d += "CONSTRAINT, 1, 1, 2, 3, 4, 5, 6\n";
    return d + tail;
}
constexpr double kBeamI = 20.0 * 40.0 * 40.0 * 40.0 / 12.0;

// Cantilever along x, L = 1000, 10 hexahedra of 100 x 20 x 40 (y, z), E =
// 210000, nu = 0.3; the four nodes at x = 0 held in x, y, z. Node ID of grid
// point (i, j, k): 1 + i + 11 (j + 2k); the tip nodes are 11, 22, 33, 44.
inline std::string hexaCantilever(const std::string& tail) {
    std::string d = "MATERIAL, 1, 210000, 0.3, 7.85e-9\nPROPERTY, 1, SOLID_SECTION, 1\n";
    auto id = [](int i, int j, int k) { return std::to_string(1 + i + 11 * (j + 2 * k)); };
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i <= 10; ++i)
                d += "NODE, " + id(i, j, k) + ", " + fmt(100.0 * i) + ", " + fmt(20.0 * j) + ", " + fmt(40.0 * k) + "\n";
    for (int i = 0; i < 10; ++i)
        d += "ELEMENT, " + std::to_string(i + 1) + ", HEXA, 1, " + id(i, 0, 0) + ", " + id(i + 1, 0, 0) + ", " +
             id(i + 1, 1, 0) + ", " + id(i, 1, 0) + ", " + id(i, 0, 1) + ", " + id(i + 1, 0, 1) + ", " + id(i + 1, 1, 1) +
             ", " + id(i, 1, 1) + "\n";
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k) d += "CONSTRAINT, " + id(0, j, k) + ", 1, 2, 3\n";
    return d + tail;
}

// A strip of 10 quadrilateral shells, 1000 x 100, 10 thick, with Poisson's
// ratio nu, clamped at x = 0 and loaded by 5 N along z at each tip node
// (11 and 22).
inline std::string shellCantilever(double nu) {
    std::string d = "MATERIAL, 1, 210000, " + fmt(nu) + ", 7.85e-9\nPROPERTY, 1, SHELL_SECTION, 1, 10\n";
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i <= 10; ++i)
            d += "NODE, " + std::to_string(1 + i + 11 * j) + ", " + fmt(100.0 * i) + ", " + fmt(100.0 * j) + ", 0\n";
    for (int i = 0; i < 10; ++i)
        d += "ELEMENT, " + std::to_string(i + 1) + ", QUAD, 1, " + std::to_string(1 + i) + ", " + std::to_string(2 + i) +
             ", " + std::to_string(13 + i) + ", " + std::to_string(12 + i) + "\n";
    d += "CONSTRAINT, 1, 1, 2, 3, 4, 5, 6\nCONSTRAINT, 12, 1, 2, 3, 4, 5, 6\n";
    d += "FORCE, 1, 11, 0, 0, 5\nFORCE, 1, 22, 0, 0, 5\nTASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT\n";
    return d;
}

// The unit-cube patch of seven irregular hexahedra (MacNeal and Harder, 1985),
// E = 1e6, nu = 0.25, loaded on its faces by the tractions of the uniform
// stress sigma = 2000 (normal) and 400 (shear): each cube corner takes a
// quarter of sigma n from each of its three faces. Held against rigid motion
// only: node 1 (0,0,0) in x, y, z, node 2 (1,0,0) in y, z, node 4 (0,1,0) in z.
// Cube corners are nodes 1..8, the inner nodes 9..16.
inline const std::array<std::array<double, 3>, 16>& patchNodes() {
    static const std::array<std::array<double, 3>, 16> nodes = {{
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
        {0.249, 0.342, 0.192}, {0.826, 0.288, 0.288}, {0.850, 0.649, 0.263}, {0.273, 0.750, 0.230},
        {0.320, 0.186, 0.643}, {0.677, 0.305, 0.683}, {0.788, 0.693, 0.644}, {0.165, 0.745, 0.702},
    }};
    return nodes;
}

inline std::string patchDeck() {
    std::string d = "MATERIAL, 1, 1e6, 0.25, 1e-9\nPROPERTY, 1, SOLID_SECTION, 1\n";
    const auto& x = patchNodes();
    for (int i = 0; i < 16; ++i)
        d += "NODE, " + std::to_string(i + 1) + ", " + fmt(x[i][0]) + ", " + fmt(x[i][1]) + ", " + fmt(x[i][2]) + "\n";
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {0, 4, 7, 3}};
    d += "ELEMENT, 1, HEXA, 1, 9, 10, 11, 12, 13, 14, 15, 16\n";
    for (int f = 0; f < 6; ++f) {
        const int a[8] = {faces[f][0], faces[f][3], faces[f][2], faces[f][1],
                          faces[f][0] + 8, faces[f][3] + 8, faces[f][2] + 8, faces[f][1] + 8};
        d += "ELEMENT, " + std::to_string(f + 2) + ", HEXA, 1";
        for (int v : a) d += ", " + std::to_string(v + 1);
        d += "\n";
    }
    for (int c = 0; c < 8; ++c) {
        const double s[3] = {x[c][0] > 0.5 ? 1.0 : -1.0, x[c][1] > 0.5 ? 1.0 : -1.0, x[c][2] > 0.5 ? 1.0 : -1.0};
        double f[3];
        for (int i = 0; i < 3; ++i) f[i] = 0.25 * (2000.0 * s[i] + 400.0 * (s[0] + s[1] + s[2] - s[i]));
        d += "FORCE, 1, " + std::to_string(c + 1) + ", " + fmt(f[0]) + ", " + fmt(f[1]) + ", " + fmt(f[2]) + "\n";
    }
    d += "CONSTRAINT, 1, 1, 2, 3\nCONSTRAINT, 2, 2, 3\nCONSTRAINT, 4, 3\n";
    d += "TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT, MAX_ELEM_STRESS_VONMISES\n";
    return d;
}

// The patch's exact displacement at x: the uniform strain field
// u = 1e-3 (2x + y + z)/2, v = 1e-3 (x + 2y + z)/2, w = 1e-3 (x + y + 2z)/2
// plus the rigid rotation omega x x that the three supports impose,
// omega = 0.5e-3 (-1, 1, -1).
inline std::array<double, 3> patchDisplacement(const std::array<double, 3>& x) {
    const double u[3] = {1e-3 * (2 * x[0] + x[1] + x[2]) / 2, 1e-3 * (x[0] + 2 * x[1] + x[2]) / 2,
                         1e-3 * (x[0] + x[1] + 2 * x[2]) / 2};
    const double w[3] = {-0.5e-3, 0.5e-3, -0.5e-3};
    return {u[0] + w[1] * x[2] - w[2] * x[1], u[1] + w[2] * x[0] - w[0] * x[2], u[2] + w[0] * x[1] - w[1] * x[0]};
}

}  // namespace zeltosolver::testing
