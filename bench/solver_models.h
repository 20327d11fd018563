// The generated models the solver benches build through the public
// interface: a clamped or free cylinder of quadrilateral shells and a block
// of hexahedra.
#pragma once

#include <cmath>

#include "zelto/ZeltoCore.h"

namespace bench {

// A cylinder of radius 500 mm, length 2000 mm, 2 mm thick aluminium, n
// elements along and 2n around; with `clamped` every DOF of its nodes at
// z = 0 held. Node (i around, j along) is i + 2n j.
inline void AddCylinder(ZELTO::IZelto& z, int n, bool clamped) {
    z.addMaterial(70000.0f, 0.3f, 2.7e-9f);
    z.addShellProperty(0, 2.0f);
    const int around = 2 * n;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i < around; ++i) {
            const double a = 2.0 * 3.14159265358979323846 * i / around;
            const float xyz[3] = {static_cast<float>(500.0 * std::cos(a)), static_cast<float>(500.0 * std::sin(a)),
                                  static_cast<float>(2000.0 * j / n)};
            z.addNode(xyz);
        }
    auto node = [&](int i, int j) { return (i % around) + around * j; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < around; ++i) {
            const int q[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
            z.addQuadElement(0, q);
        }
    if (clamped)
        for (int i = 0; i < around; ++i)
            for (int dof = 0; dof < 6; ++dof) z.addConstraint(node(i, 0), dof);
}

// A steel block of 4n x n x n hexahedra of 10 mm; with `clamped` its nodes
// at x = 0 held. Node (i, j, k) is i + (4n + 1) (j + (n + 1) k).
inline void AddHexaBlock(ZELTO::IZelto& z, int n, bool clamped) {
    z.addMaterial(210000.0f, 0.3f, 7.85e-9f);
    z.addSolidProperty(0);
    const int nx = 4 * n, ny = n, nz = n;
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const float xyz[3] = {10.0f * i, 10.0f * j, 10.0f * k};
                z.addNode(xyz);
            }
    auto node = [&](int i, int j, int k) { return i + (nx + 1) * (j + (ny + 1) * k); };
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int h[8] = {node(i, j, k),         node(i + 1, j, k),         node(i + 1, j + 1, k),
                                  node(i, j + 1, k),     node(i, j, k + 1),         node(i + 1, j, k + 1),
                                  node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)};
                z.addHexaElement(0, h);
            }
    if (clamped)
        for (int k = 0; k <= nz; ++k)
            for (int j = 0; j <= ny; ++j)
                for (int dof = 0; dof < 3; ++dof) z.addConstraint(node(0, j, k), dof);
}

}  // namespace bench
