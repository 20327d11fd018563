// Decks of the natural frequencies and linear buckling runs, with the closed
// forms they are checked against, and the reading of their results blocks.
// Units N, mm, t unless said otherwise.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "SolverRun.h"
#include "TestDecks.h"

namespace zeltosolver::testing {

inline constexpr double kPi = 3.14159265358979323846;

// A beam along x, L = 1000, n elements of a 20 x 40 section (20 along y, 40
// along the up vector z), E = 210000, rho = 7.85e-9, moving in the x-y plane
// only (every node holds z and the rotations about x and y), so it bends about
// its weak axis, I = 40 * 20^3 / 12. `supports` are extra CONSTRAINT lines;
// `tail` the loads, TASK and options.
inline std::string planarBeam(int n, const std::string& supports, const std::string& tail) {
    std::string d = "MATERIAL, 1, 210000, 0.3, 7.85e-9\n"
                    "PROPERTY, 1, BEAM_SECTION, 1, -10,-20, 10,-20, 10,20, -10,20, -10,-20\n";
    for (int i = 0; i <= n; ++i) d += "NODE, " + std::to_string(i + 1) + ", " + fmt(1000.0 * i / n) + ", 0, 0\n";
    for (int i = 0; i < n; ++i)
        d += "ELEMENT, " + std::to_string(i + 1) + ", BEAM, 1, " + std::to_string(i + 1) + ", " + std::to_string(i + 2) +
             ", 0, 0, 1\n";
    for (int i = 0; i <= n; ++i) d += "CONSTRAINT, " + std::to_string(i + 1) + ", 3, 4, 5\n";
    return d + supports + tail;
}
constexpr double kWeakI = 40.0 * 20.0 * 20.0 * 20.0 / 12.0;
constexpr double kBeamArea = 800.0;
// sqrt(E I / (rho A)) and the Euler load pi^2 E I / L^2 of the planar beam.
inline double beamBendingSpeed() { return std::sqrt(210000.0 * kWeakI / (7.85e-9 * kBeamArea)); }
inline double beamEuler() { return kPi * kPi * 210000.0 * kWeakI / (1000.0 * 1000.0); }

// A flat plate of nx x ny quadrilateral shells in the x-y plane, a x b, with
// thickness t and the material line `material`; node (i, j) has ID
// 1 + i + (nx + 1) j, element (i, j) ID 1 + i + nx j.
struct PlateDeck {
    int nx, ny;
    double a, b, t;
    int node(int i, int j) const { return 1 + i + (nx + 1) * j; }
    std::string mesh(const std::string& material) const {
        std::string d = material + "PROPERTY, 1, SHELL_SECTION, 1, " + fmt(t) + "\n";
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                d += "NODE, " + std::to_string(node(i, j)) + ", " + fmt(a * i / nx) + ", " + fmt(b * j / ny) + ", 0\n";
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                d += "ELEMENT, " + std::to_string(1 + i + nx * j) + ", QUAD, 1, " + std::to_string(node(i, j)) + ", " +
                     std::to_string(node(i + 1, j)) + ", " + std::to_string(node(i + 1, j + 1)) + ", " +
                     std::to_string(node(i, j + 1)) + "\n";
        return d;
    }
};

// The EXTRACTED_MODES rows of a .res file: column 1 of each row (the
// eigenvalue or load factor) and column 2 when present (the frequency).
struct ModeTable {
    std::vector<double> values, frequencies;
    int numModes = -1;
    explicit ModeTable(const std::string& text) {
        bool inTable = false;
        for (const std::string& line : lines(text)) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "NUM_MODES") {
                in >> numModes;
            } else if (word == "EXTRACTED_MODES") {
                inTable = true;
            } else if (inTable && static_cast<int>(values.size()) < numModes) {
                double v = 0.0, f = 0.0;
                in >> v;
                values.push_back(v);
                if (in >> f) frequencies.push_back(f);
            } else {
                inTable = false;
            }
        }
    }
};

// Lines of a log that begin with `prefix`.
inline std::vector<std::string> logLines(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines(log))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace zeltosolver::testing
