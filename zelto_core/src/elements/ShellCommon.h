// Conventions shared by the triangular and quadrilateral shells: output axes,
// surface stresses, their von Mises stress, the drilling penalty rows and the
// lumped mass. Plain functions on local arrays (thread-safe).
#pragma once

#include <cmath>

namespace ZELTO::shell {

// Output axes of a shell with local axes `axes` (rows e1, e2, e3): axis 1 is
// global X projected on the shell plane, or global Z when the normal lies
// within 0.1 degree of X; returns (c, s) = (axis1 . e1, axis1 . e2).
inline void outputAxes(const double axes[9], double& c, double& s) {
    const double* e3 = axes + 6;
    double g[3] = {1, 0, 0};
    if (std::fabs(e3[0]) > 0.99999847691) {
        g[0] = 0;
        g[2] = 1;
    }
    const double gn = g[0] * e3[0] + g[1] * e3[1] + g[2] * e3[2];
    double a[3];
    for (int i = 0; i < 3; ++i) a[i] = g[i] - gn * e3[i];
    const double len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (double& v : a) v /= len;
    c = a[0] * axes[0] + a[1] * axes[1] + a[2] * axes[2];
    s = a[0] * axes[3] + a[1] * axes[4] + a[2] * axes[5];
}

// One surface stress (local sx, sy, txy and the transverse txz, tyz) turned
// into the output axes, written as 11, 22, 33, 12, 13, 23.
inline void writeSurfaceStress(const double sig[3], double txz, double tyz, double c, double s, float* out) {
    const double sx = sig[0], sy = sig[1], txy = sig[2];
    out[0] = static_cast<float>(c * c * sx + s * s * sy + 2 * c * s * txy);
    out[1] = static_cast<float>(s * s * sx + c * c * sy - 2 * c * s * txy);
    out[2] = 0.0f;
    out[3] = static_cast<float>((c * c - s * s) * txy + c * s * (sy - sx));
    out[4] = static_cast<float>(c * txz + s * tyz);
    out[5] = static_cast<float>(c * tyz - s * txz);
}

// Twice the squared von Mises stress of a plane stress with transverse shear.
inline double doubledVonMisesSquared(const double sig[3], double txz, double tyz) {
    const double sx = sig[0], sy = sig[1], txy = sig[2];
    return 2.0 * (sx * sx + sy * sy - sx * sy + 3.0 * (txy * txy + txz * txz + tyz * tyz));
}

// Adds the drilling penalty of the triangle with local corner coordinates
// (x[i], y[i]) to K (n x n): k Sum_i r_i^T r_i over the DOFs u, v, thz of the
// corners (dofU[a], dofU[a]+1, dofThz[a]), r_i . d = thz_i minus the
// membrane's rigid rotation (dv/dx - du/dy)/2 of the triangle.
inline void addDrillingPenalty(const double x[3], const double y[3], double k, const int dofU[3], const int dofThz[3],
                               int n, double* K) {
    const double b[3] = {y[1] - y[2], y[2] - y[0], y[0] - y[1]};
    const double c[3] = {x[2] - x[1], x[0] - x[2], x[1] - x[0]};
    const double fourA = 2.0 * (x[1] * y[2] - x[2] * y[1] + x[2] * y[0] - x[0] * y[2] + x[0] * y[1] - x[1] * y[0]);
    int dof[9];
    for (int a = 0; a < 3; ++a) {
        dof[3 * a] = dofU[a];
        dof[3 * a + 1] = dofU[a] + 1;
        dof[3 * a + 2] = dofThz[a];
    }
    for (int i = 0; i < 3; ++i) {
        double r[9];
        for (int a = 0; a < 3; ++a) {
            r[3 * a] = c[a] / fourA;
            r[3 * a + 1] = -b[a] / fourA;
            r[3 * a + 2] = a == i ? 1.0 : 0.0;
        }
        for (int p = 0; p < 9; ++p)
            for (int q = 0; q < 9; ++q) K[dof[p] * n + dof[q]] += k * r[p] * r[q];
    }
}

// Lumped shell mass in global axes (invariant under the rotation to local
// axes): nodal mass on the translations, nodal mass t^2/12 on every rotation.
inline void lumpedMass(int numNodes, double nodalMass, double t, double* M) {
    const int n = 6 * numNodes;
    for (int a = 0; a < numNodes; ++a)
        for (int d = 0; d < 6; ++d) M[(6 * a + d) * n + 6 * a + d] = d < 3 ? nodalMass : nodalMass * t * t / 12.0;
}

// y = Q x for a 3x3 row-major Q.
inline void multiply3(const double* Q, const double x[3], double y[3]) {
    for (int i = 0; i < 3; ++i) y[i] = Q[3 * i] * x[0] + Q[3 * i + 1] * x[1] + Q[3 * i + 2] * x[2];
}

}  // namespace ZELTO::shell
