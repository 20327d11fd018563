// Shared pieces of the tests of the solver internals: a recording callback
// and small models whose masses and volumes are known in closed form.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Zelto.h"

namespace ZELTO::testing {

// Records every line as "M:" (information), "B:" (bar), "W:" or "E:" + text.
// An optional hook runs on every information line (for run-control tests).
class RecordingCallback : public IZeltoCallback {
public:
    void message(const char* text, bool newLine) override {
        lines.push_back((newLine ? "M:" : "B:") + std::string(text));
        if (newLine && onMessage) onMessage(text);
    }
    void warning(const char* text) override { lines.push_back("W:" + std::string(text)); }
    void error(const char* text) override { lines.push_back("E:" + std::string(text)); }
    bool has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    // Lines of one kind ("M:", "W:", "E:") in order.
    std::vector<std::string> of(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(kind, 0) == 0) out.push_back(l.substr(2));
        return out;
    }
    std::vector<std::string> lines;
    std::function<void(const std::string&)> onMessage;
};

// Steel in N, mm, t: E 210000, nu 0.3, rho 7.85e-9.
constexpr float kE = 210000.0f;
constexpr float kNu = 0.3f;
constexpr float kRho = 7.85e-9f;

inline int addNode(Zelto& z, float x, float y, float z_) {
    const float xyz[3] = {x, y, z_};
    z.addNode(xyz);
    return static_cast<int>(z.nodes.size()) - 1;
}

// One solid material (0) and one solid property (0).
inline void addSteelSolid(Zelto& z) {
    z.addMaterial(kE, kNu, kRho);
    z.addSolidProperty(0);
}

// The equation of nodal DOF (node, dof), -1 for none.
inline int eq(const Zelto& z, int node, int dof) { return z.dofEquation[static_cast<std::size_t>(node) * 6 + dof]; }

// Two tetrahedra of steel sharing the face (1, 2, 3); node 4 is the second's
// apex. Volumes 1/6 and 1/3.
inline void buildTwoTetras(Zelto& z) {
    addSteelSolid(z);
    addNode(z, 0, 0, 0);
    addNode(z, 1, 0, 0);
    addNode(z, 0, 1, 0);
    addNode(z, 0, 0, 1);
    addNode(z, 1, 1, 1);
    const int t0[4] = {0, 1, 2, 3};
    const int t1[4] = {1, 4, 2, 3};
    z.addTetraElement(0, t0);
    z.addTetraElement(0, t1);
}

// A block of nx x ny x nz unit hexahedra (property 0) with its corner at (x0, 0, 0).
inline void addHexaBlock(Zelto& z, int nx, int ny, int nz, float x0) {
    const int base = static_cast<int>(z.nodes.size());
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                addNode(z, x0 + static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
    auto n = [&](int i, int j, int k) { return base + i + (nx + 1) * (j + (ny + 1) * k); };
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int h[8] = {n(i, j, k),     n(i + 1, j, k),     n(i + 1, j + 1, k),     n(i, j + 1, k),
                                  n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1), n(i, j + 1, k + 1)};
                z.addHexaElement(0, h);
            }
}

// A mixed model of every element class that computes today, with both kinds
// of multi-point constraint:
//   - two unit hexahedra side by side along x (nodes 0..11 on the grid
//     x 0..2, y 0..1, z 0..1, node = i + 3 (j + 2 k));
//   - a wedge on top of the first (volume 1/2) and a tetrahedron on top of the
//     second (volume 1/6);
//   - a point mass of 0.002 t on node 16 at (3, 0.5, 0.5), the master of a
//     rigid MPC whose slaves are the four nodes of the face x = 2;
//   - a point mass of 0.003 t on node 17 at (-1, 0.5, 0.5), the master of an
//     average MPC over the four nodes of the face x = 0, weights 1, 2, 1, 2;
//   - shells of thickness 0.1 (property 3): a quadrilateral on the bottom
//     face of the first hexahedron (area 1) and a triangle of area 1/2 on the
//     bottom of the second, two of its nodes rigid slaves;
//   - a beam of length 1 and section 0.25 x 0.125 (property 4) from the rigid
//     master to node 18 at (4, 0.5, 0.5).
// Total mass: rho (2 + 1/2 + 1/6 + 0.1 (1 + 1/2) + 0.03125) + 0.002 + 0.003
// (the values as floats).
struct MixedModel {
    double totalMass() const {
        const double t = static_cast<double>(0.1f);
        return static_cast<double>(kRho) * (2.0 + 0.5 + 1.0 / 6.0 + t * 1.5 + 0.03125) + static_cast<double>(0.002f) +
               static_cast<double>(0.003f);
    }
    int rigidMaster = 16;
    int averageMaster = 17;
};

inline MixedModel buildMixedModel(Zelto& z) {
    addSteelSolid(z);                                   // material 0, property 0
    z.addPointMassProperty(0.002f, 1e-3f, 2e-3f, 3e-3f, 0, 0, 0);  // property 1
    z.addPointMassProperty(0.003f, 1e-3f, 1e-3f, 1e-3f, 0, 0, 0);  // property 2
    z.addShellProperty(0, 0.1f);                                   // property 3
    const float section[10] = {-0.125f, -0.0625f, 0.125f, -0.0625f, 0.125f, 0.0625f, -0.125f, 0.0625f, -0.125f, -0.0625f};
    z.addBeamProperty(0, 10, section);  // property 4
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i) addNode(z, static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
    auto n = [](int i, int j, int k) { return i + 3 * (j + 2 * k); };
    const int h0[8] = {n(0, 0, 0), n(1, 0, 0), n(1, 1, 0), n(0, 1, 0), n(0, 0, 1), n(1, 0, 1), n(1, 1, 1), n(0, 1, 1)};
    const int h1[8] = {n(1, 0, 0), n(2, 0, 0), n(2, 1, 0), n(1, 1, 0), n(1, 0, 1), n(2, 0, 1), n(2, 1, 1), n(1, 1, 1)};
    z.addHexaElement(0, h0);
    z.addHexaElement(0, h1);
    const int top0 = addNode(z, 0, 0, 2);  // 12
    const int top1 = addNode(z, 1, 0, 2);  // 13
    const int top2 = addNode(z, 0, 1, 2);  // 14
    const int wedge[6] = {n(0, 0, 1), n(1, 0, 1), n(0, 1, 1), top0, top1, top2};
    z.addWedgeElement(0, wedge);
    const int apex = addNode(z, 1.5f, 0.25f, 2.0f);  // 15, one above the second hexahedron
    const int tetra[4] = {n(1, 0, 1), n(2, 0, 1), n(1, 1, 1), apex};
    z.addTetraElement(0, tetra);
    const int rigidMaster = addNode(z, 3, 0.5f, 0.5f);     // 16
    const int averageMaster = addNode(z, -1, 0.5f, 0.5f);  // 17
    const int beamEnd = addNode(z, 4, 0.5f, 0.5f);  // 18
    const int beam[2] = {rigidMaster, beamEnd};
    const float up[3] = {0, 0, 1};
    z.addBeamElement(4, beam, up);
    z.addPointMassElement(1, rigidMaster, nullptr);
    z.addPointMassElement(2, averageMaster, nullptr);
    const int quad[4] = {n(0, 0, 0), n(1, 0, 0), n(1, 1, 0), n(0, 1, 0)};
    z.addQuadElement(3, quad);
    const int tria[3] = {n(1, 0, 0), n(2, 0, 0), n(2, 1, 0)};
    z.addTriaElement(3, tria);
    const int right[4] = {n(2, 0, 0), n(2, 1, 0), n(2, 0, 1), n(2, 1, 1)};
    z.addRigidMpc(rigidMaster, right, 4, true);
    const int left[4] = {n(0, 0, 0), n(0, 1, 0), n(0, 0, 1), n(0, 1, 1)};
    const double weights[4] = {1, 2, 1, 2};
    z.addAverageMpc(averageMaster, left, 4, weights);
    return {rigidMaster, averageMaster};
}

}  // namespace ZELTO::testing
