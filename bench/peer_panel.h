// The stiffened wing-box cover panel of the peer comparison, generated once
// and written as a ZeltoSolver deck and as a CalculiX (ccx) input deck with
// the same nodes, elements, material, sections, supports and loads.
//
// An aluminium skin between two spars and across four rib bays, stiffened by
// five blade stringers along the span (x):
//
//   skin        2400 x 900 mm, 2.5 mm thick, mid-plane at z = 0
//               (our QUAD, ccx S4: 4-node shells)
//   stringers   at y = 150, 300, ..., 750 mm: flat bars 4 mm thick and 30 mm
//               deep hanging from the skin's lower surface, their axis on the
//               skin's nodes and the section below it (our BEAM with the
//               section drawn 1.25 to 31.25 mm below the axis, ccx B31 with
//               SECTION=RECT and the equivalent OFFSET1); the stringer nodes
//               are skin nodes
//   material    2024-T3: E = 72000 MPa, nu = 0.33, rho = 2.78e-9 t/mm^3
//   supports    the ribs (x = 0, 600, ..., 2400) and the spars (y = 0, 900)
//               hold every node on them in z; the root rib (x = 0) holds them
//               in x, the front spar (y = 0) in y: simply supported edges and
//               rib lines, no rotation held anywhere
//   statics     a pressure of 0.05 MPa on the whole skin, towards -z
//   modes       the 20 lowest natural frequencies
//
// The mesh is uniform: `n` elements across a stringer pitch (150 / n mm),
// 16 n along the span, 6 n along the chord, one beam per element edge on
// each stringer line; (16 n + 1)(6 n + 1) nodes of 6 freedoms each.
//
// What agreement to expect (measured at n = 16 to 32): deflections within
// 1 %. Ours are converged by n = 16; ccx's bricks converge from below, pass
// ours between n = 16 and 24 and keep rising, since its expanded stringer
// deforms in shear and our Euler-Bernoulli beam does not. The lowest frequency within
// 2 %, the 20 lowest within 16 %, ccx's higher: a single brick across the
// 4 x 30 blade, its section held by a knot at every node, resists twist and
// distortion more than the beam's section with Saint-Venant torsion, and the
// modes in which neighbouring skin bays twist the stringers gain most. With
// the stringers meshed as shell webs on both sides instead (S4 against QUAD,
// four across the depth, n = 16) the 20 frequencies agree within 0.2 % and
// the largest deflection within 0.3 %.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace peer_panel {

struct Panel {
    int n = 4;  // elements per stringer pitch

    static constexpr double pitch = 150.0, ribPitch = 600.0;
    static constexpr int stringers = 5, bays = 4;
    double skin = 2.5, bladeThickness = 4.0, bladeDepth = 30.0;  // mm
    static constexpr double E = 72000.0, nu = 0.33, rho = 2.78e-9, pressure = 0.05;

    int nx() const { return 4 * bays * n; }        // span: four pitches per rib bay
    int ny() const { return (stringers + 1) * n; }  // chord
    double h() const { return pitch / n; }
    int id(int i, int j) const { return 1 + i + (nx() + 1) * j; }
    long nodes() const { return static_cast<long>(nx() + 1) * (ny() + 1); }
    int shells() const { return nx() * ny(); }

    // The translations a node is held in (bit 0: x, 1: y, 2: z).
    int held(int i, int j) const {
        int dofs = 0;
        if (i % (4 * n) == 0 || j == 0 || j == ny()) dofs |= 4;
        if (i == 0) dofs |= 1;
        if (j == 0) dofs |= 2;
        return dofs;
    }
    long equations() const {
        long held = 0;
        for (int j = 0; j <= ny(); ++j)
            for (int i = 0; i <= nx(); ++i) {
                const int d = this->held(i, j);
                held += (d & 1) + ((d >> 1) & 1) + ((d >> 2) & 1);
            }
        return 6 * nodes() - held;
    }

    // Probe nodes at the middle of the first rib bay (x = 300): on the middle
    // stringer (y = 450) and on the skin between the second and third
    // stringers (y = 375, the nearest node when n is odd).
    int stringerProbe() const { return id(2 * n, 3 * n); }
    int skinProbe() const { return id(2 * n, (5 * n) / 2); }
};

inline std::string panelName(const Panel& p) { return "panel n=" + std::to_string(p.n); }

// Our deck: the stringer section outline in the section's axes (x sideways,
// y along the up vector +z), below the skin's lower surface.
inline void writeZeltoDeck(const std::string& path, const Panel& p, bool modal) {
    std::ofstream deck(path);
    char line[512];
    deck << "# Stiffened wing-box cover panel (bench/peer_panel.h), n = " << p.n << "\n";
    std::snprintf(line, sizeof line, "MATERIAL, 1, %.17g, %.17g, %.17g\nPROPERTY, 1, SHELL_SECTION, 1, %.17g\n", p.E, p.nu,
                  p.rho, p.skin);
    deck << line;
    const double b = p.bladeThickness / 2, top = -p.skin / 2, bottom = top - p.bladeDepth;
    std::snprintf(line, sizeof line, "PROPERTY, 2, BEAM_SECTION, 1, %.17g,%.17g, %.17g,%.17g, %.17g,%.17g, %.17g,%.17g, %.17g,%.17g\n",
                  -b, top, b, top, b, bottom, -b, bottom, -b, top);
    deck << line;
    for (int j = 0; j <= p.ny(); ++j)
        for (int i = 0; i <= p.nx(); ++i) {
            std::snprintf(line, sizeof line, "NODE, %d, %.17g, %.17g, 0\n", p.id(i, j), i * p.h(), j * p.h());
            deck << line;
        }
    int e = 0;
    for (int j = 0; j < p.ny(); ++j)
        for (int i = 0; i < p.nx(); ++i)
            deck << "ELEMENT, " << ++e << ", QUAD, 1, " << p.id(i, j) << ", " << p.id(i + 1, j) << ", "
                 << p.id(i + 1, j + 1) << ", " << p.id(i, j + 1) << "\n";
    for (int s = 1; s <= p.stringers; ++s)
        for (int i = 0; i < p.nx(); ++i)
            deck << "ELEMENT, " << ++e << ", BEAM, 2, " << p.id(i, s * p.n) << ", " << p.id(i + 1, s * p.n)
                 << ", 0, 0, 1\n";
    for (int j = 0; j <= p.ny(); ++j)
        for (int i = 0; i <= p.nx(); ++i) {
            const int d = p.held(i, j);
            if (d == 0) continue;
            deck << "CONSTRAINT, " << p.id(i, j);
            for (int k = 0; k < 3; ++k)
                if (d & (1 << k)) deck << ", " << k + 1;
            deck << "\n";
        }
    if (modal) {
        deck << "TASK, NATURAL_FREQUENCIES, 20, 0, 0\nRESULTS, EIGENVECTOR\n";
    } else {
        for (int s = 1; s <= p.shells(); ++s) deck << "PRESSURE, 1, " << s << ", 1, " << p.pressure << "\n";
        deck << "TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT, MAX_ELEM_STRESS_VONMISES\n";
    }
}

// The ccx deck: S4 shells and B31 beams, which ccx expands into C3D8I
// bricks (one through the skin, one across the stringer); at each stringer
// node a knot joins the skin's and the stringer's bricks (their nodes there
// move as a rigid body with a uniform expansion). OFFSET1 is where the node
// lies from the section's centre, in units of the section's 1-dimension (its
// depth, along n1 = +z): (h/2 + t/2) / h above it, so the expanded stringer
// runs from the skin's lower surface down.
inline void writeCcxDeck(const std::string& path, const Panel& p, bool modal) {
    std::ofstream deck(path);
    char line[256];
    deck << "** Stiffened wing-box cover panel (bench/peer_panel.h), n = " << p.n << "\n*NODE, NSET=NALL\n";
    for (int j = 0; j <= p.ny(); ++j)
        for (int i = 0; i <= p.nx(); ++i) {
            std::snprintf(line, sizeof line, "%d, %.12g, %.12g, 0\n", p.id(i, j), i * p.h(), j * p.h());
            deck << line;
        }
    deck << "*ELEMENT, TYPE=S4, ELSET=SKIN\n";
    int e = 0;
    for (int j = 0; j < p.ny(); ++j)
        for (int i = 0; i < p.nx(); ++i)
            deck << ++e << ", " << p.id(i, j) << ", " << p.id(i + 1, j) << ", " << p.id(i + 1, j + 1) << ", "
                 << p.id(i, j + 1) << "\n";
    deck << "*ELEMENT, TYPE=B31, ELSET=STRINGERS\n";
    for (int s = 1; s <= p.stringers; ++s)
        for (int i = 0; i < p.nx(); ++i) deck << ++e << ", " << p.id(i, s * p.n) << ", " << p.id(i + 1, s * p.n) << "\n";
    const char* sets[3] = {"HELDX", "HELDY", "HELDZ"};
    for (int k = 0; k < 3; ++k) {
        deck << "*NSET, NSET=" << sets[k] << "\n";
        for (int j = 0; j <= p.ny(); ++j)
            for (int i = 0; i <= p.nx(); ++i)
                if (p.held(i, j) & (1 << k)) deck << p.id(i, j) << ",\n";
    }
    deck << "*NSET, NSET=PROBES\n" << p.stringerProbe() << ",\n" << p.skinProbe() << ",\n";
    std::snprintf(line, sizeof line, "*MATERIAL, NAME=AL2024\n*ELASTIC\n%.12g, %.12g\n*DENSITY\n%.12g\n", p.E, p.nu, p.rho);
    deck << line;
    std::snprintf(line, sizeof line, "*SHELL SECTION, ELSET=SKIN, MATERIAL=AL2024\n%.12g\n", p.skin);
    deck << line;
    const double offset1 = (p.bladeDepth / 2 + p.skin / 2) / p.bladeDepth;
    std::snprintf(line, sizeof line,
                  "*BEAM SECTION, ELSET=STRINGERS, MATERIAL=AL2024, SECTION=RECT, OFFSET1=%.12g\n%.12g, %.12g\n0, 0, 1\n",
                  offset1, p.bladeDepth, p.bladeThickness);
    deck << line;
    // Results on the shells' and beams' own nodes (OUTPUT=2D), not on the
    // expanded bricks'. ccx's P on a shell pushes along the shell's normal
    // (+z here), our face pressure against it: the same load is -P.
    deck << "*BOUNDARY\nHELDX, 1, 1\nHELDY, 2, 2\nHELDZ, 3, 3\n*STEP\n";
    if (modal)
        deck << "*FREQUENCY\n20\n*NODE FILE, OUTPUT=2D\nU\n";
    else
        deck << "*STATIC\n*DLOAD\nSKIN, P, " << -p.pressure
             << "\n*NODE FILE, OUTPUT=2D\nU\n*EL FILE\nS\n*NODE PRINT, NSET=PROBES\nU\n";
    deck << "*END STEP\n";
}

// Node displacements (x, y, z) by node ID.
using Displacements = std::map<int, std::array<double, 3>>;

// The translations of every node in our results file (rows of a node ID and
// six values).
inline Displacements zeltoDisplacements(const std::string& res) {
    Displacements out;
    std::ifstream in(res);
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        int node = 0;
        double v[6];
        std::string rest;
        if ((row >> node >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5]) && !(row >> rest))
            out[node] = {v[0], v[1], v[2]};
    }
    return out;
}

// The first displacement block (DISP) of ccx's .frd (ASCII: " -1", the node
// in 10 columns, values in 12), written on the shells' and beams' own nodes.
inline Displacements ccxDisplacements(const std::string& frd) {
    Displacements out;
    std::ifstream in(frd);
    bool block = false;
    for (std::string line; std::getline(in, line);) {
        if (!block) {
            block = line.rfind(" -4  DISP", 0) == 0;
            continue;
        }
        if (line.rfind(" -3", 0) == 0) break;
        if (line.rfind(" -1", 0) != 0 || line.size() < 49) continue;
        std::array<double, 3> u{};
        for (int k = 0; k < 3; ++k) u[static_cast<std::size_t>(k)] = std::atof(line.substr(13 + 12 * k, 12).c_str());
        out[std::atoi(line.substr(3, 10).c_str())] = u;
    }
    return out;
}

// The largest |uz| and its node.
inline std::pair<int, double> largestDeflection(const Displacements& u) {
    std::pair<int, double> best{0, 0.0};
    for (const auto& [node, v] : u)
        if (std::abs(v[2]) > std::abs(best.second)) best = {node, v[2]};
    return best;
}

inline double deflection(const Displacements& u, int node) {
    const auto it = u.find(node);
    return it == u.end() ? std::nan("") : it->second[2];
}

}  // namespace peer_panel
