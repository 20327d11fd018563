// Models of the eigen analyses' tests through the public interface, with the
// closed forms they are checked against.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"

namespace ZELTO::apitest {

inline constexpr double kPi = 3.14159265358979323846;

// A straight beam along x of `count` elements, length L, a b x h rectangle
// (h along the up vector z). The beam moves in the x-y plane only (every node
// holds z and the rotations about x and y), so its bending modes are those of
// the weak axis, I = h b^3 / 12 (b along y).
struct PlanarBeam {
    int count = 20;
    float L = 1000.0f, b = 20.0f, h = 40.0f;
    float E = 210000.0f, nu = 0.3f, rho = 7.85e-9f;
    double I() const { return static_cast<double>(h) * b * b * b / 12.0; }
    double A() const { return static_cast<double>(b) * h; }
    // sqrt(E I / (rho A))
    double bendingSpeed() const { return std::sqrt(static_cast<double>(E) * I() / (static_cast<double>(rho) * A())); }
    // Euler load pi^2 E I / L^2
    double euler() const { return kPi * kPi * static_cast<double>(E) * I() / (static_cast<double>(L) * L); }
};

inline SolverPtr buildPlanarBeam(const PlanarBeam& p, ZELTO_STORAGE_SYSTEM storage) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    z->addMaterial(p.E, p.nu, p.rho);
    const float hb = 0.5f * p.b, hh = 0.5f * p.h;
    // Section coordinates (y, z): b along y, h along z (the up vector).
    const float section[10] = {-hb, -hh, hb, -hh, hb, hh, -hb, hh, -hb, -hh};
    z->addBeamProperty(0, 10, section);
    for (int i = 0; i <= p.count; ++i) {
        const float xyz[3] = {p.L * static_cast<float>(i) / static_cast<float>(p.count), 0, 0};
        z->addNode(xyz);
        for (int dof : {2, 3, 4}) z->addConstraint(i, dof);
    }
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < p.count; ++i) {
        const int nodes[2] = {i, i + 1};
        z->addBeamElement(0, nodes, up);
    }
    return z;
}

// A flat rectangular plate of nx x ny quadrilateral shells (or pairs of
// triangular ones) in the x-y plane,
// a x b, thickness t; node (i, j) is i + (nx + 1) j.
struct Plate {
    int nx = 16, ny = 16;
    bool triangles = false;  // each quadrilateral split into two triangles
    float a = 10.0f, b = 10.0f, t = 0.05f;
    float E = 200e9f, nu = 0.3f, rho = 8000.0f;
    int node(int i, int j) const { return i + (nx + 1) * j; }
    // Plate flexural rigidity D = E t^3 / (12 (1 - nu^2)).
    double D() const {
        return static_cast<double>(E) * t * t * t / (12.0 * (1.0 - static_cast<double>(nu) * nu));
    }
};

inline SolverPtr buildPlate(const Plate& p, ZELTO_STORAGE_SYSTEM storage) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    z->addMaterial(p.E, p.nu, p.rho);
    z->addShellProperty(0, p.t);
    for (int j = 0; j <= p.ny; ++j)
        for (int i = 0; i <= p.nx; ++i) {
            const float xyz[3] = {p.a * static_cast<float>(i) / static_cast<float>(p.nx),
                                  p.b * static_cast<float>(j) / static_cast<float>(p.ny), 0};
            z->addNode(xyz);
        }
    for (int j = 0; j < p.ny; ++j)
        for (int i = 0; i < p.nx; ++i) {
            const int q[4] = {p.node(i, j), p.node(i + 1, j), p.node(i + 1, j + 1), p.node(i, j + 1)};
            if (p.triangles) {
                const int t0[3] = {q[0], q[1], q[2]}, t1[3] = {q[0], q[2], q[3]};
                z->addTriaElement(0, t0);
                z->addTriaElement(0, t1);
            } else {
                z->addQuadElement(0, q);
            }
        }
    return z;
}

inline std::vector<std::string> linesOf(const RecordingCallback& cb, const std::string& kind) {
    std::vector<std::string> out;
    for (const Line& l : cb.lines)
        if (l.kind == kind) out.push_back(l.text);
    return out;
}

inline bool hasLine(const RecordingCallback& cb, const std::string& kind, const std::string& text) {
    for (const Line& l : cb.lines)
        if (l.kind == kind && l.text == text) return true;
    return false;
}

inline bool hasLineStarting(const RecordingCallback& cb, const std::string& kind, const std::string& prefix) {
    for (const Line& l : cb.lines)
        if (l.kind == kind && l.text.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace ZELTO::apitest
