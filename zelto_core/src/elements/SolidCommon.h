// Kernels shared by the solid elements: the strain-displacement matrix from
// global shape-function gradients, its stiffness and initial-stress products,
// the von Mises stress and the output order of stresses. Plain loops on fixed
// local arrays: they keep no state and may run on many threads at once.
#pragma once

#include <cmath>

#include "elements/MathHelpers.h"

namespace ZELTO::solid {

// B (6 x 3n, row-major, Voigt rows 11, 22, 33, 23, 13, 12, engineering shear)
// of n nodes with gradients grad[3a + j] = dN_a/dx_j.
inline void buildB(int n, const double* grad, double* B) {
    const int c = 3 * n;
    for (int i = 0; i < 6 * c; ++i) B[i] = 0.0;
    for (int a = 0; a < n; ++a) {
        const double gx = grad[3 * a], gy = grad[3 * a + 1], gz = grad[3 * a + 2];
        const int x = 3 * a, y = x + 1, z = x + 2;
        B[0 * c + x] = gx;
        B[1 * c + y] = gy;
        B[2 * c + z] = gz;
        B[3 * c + y] = gz;
        B[3 * c + z] = gy;
        B[4 * c + x] = gz;
        B[4 * c + z] = gx;
        B[5 * c + x] = gy;
        B[5 * c + y] = gx;
    }
}

// eps = B u (6 values) for B of `cols` columns.
inline void multiplyB(const double* B, int cols, const double* u, double eps[6]) {
    for (int r = 0; r < 6; ++r) {
        double s = 0.0;
        for (int k = 0; k < cols; ++k) s += B[r * cols + k] * u[k];
        eps[r] = s;
    }
}

// sigma = D eps.
inline void multiplyD(const double* D, const double eps[6], double sigma[6]) {
    for (int r = 0; r < 6; ++r) {
        double s = 0.0;
        for (int k = 0; k < 6; ++k) s += D[6 * r + k] * eps[k];
        sigma[r] = s;
    }
}

// K (cols x cols) += w * B^T D B.
inline void addBtDB(const double* B, int cols, const double* D, double w, double* K) {
    double DB[6 * 24];
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < cols; ++k) {
            double s = 0.0;
            for (int m = 0; m < 6; ++m) s += D[6 * r + m] * B[m * cols + k];
            DB[r * cols + k] = s;
        }
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < cols; ++j) {
            double s = 0.0;
            for (int r = 0; r < 6; ++r) s += B[r * cols + i] * DB[r * cols + j];
            K[i * cols + j] += w * s;
        }
}

// Initial-stress stiffness of the stress sigma (Voigt) over n nodes:
// KG[3a+d][3b+d] += w * grad_a^T S grad_b, S the 3x3 stress tensor.
inline void addInitialStress(int n, const double* grad, const double sigma[6], double w, double* KG) {
    const double S[3][3] = {{sigma[0], sigma[5], sigma[4]}, {sigma[5], sigma[1], sigma[3]}, {sigma[4], sigma[3], sigma[2]}};
    const int c = 3 * n;
    for (int a = 0; a < n; ++a) {
        double Sg[3];
        for (int j = 0; j < 3; ++j)
            Sg[j] = S[j][0] * grad[3 * a] + S[j][1] * grad[3 * a + 1] + S[j][2] * grad[3 * a + 2];
        for (int b = 0; b < n; ++b) {
            const double g = w * (Sg[0] * grad[3 * b] + Sg[1] * grad[3 * b + 1] + Sg[2] * grad[3 * b + 2]);
            for (int d = 0; d < 3; ++d) KG[(3 * a + d) * c + 3 * b + d] += g;
        }
    }
}

// Jacobian J[j][k] = sum_a dN[j][a] X[a][k] of n nodes at one integration
// point, its determinant and the global gradients grad[3a + j] = dN_a/dx_j.
// False when the determinant is not positive or not finite (an inverted,
// flat or undefined shape): grad is then not written.
template <int n>
bool gaussPointGeometry(const double X[][3], const double dN[3][n], double& detJ, double* grad) {
    double J[9] = {};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < n; ++a) J[3 * j + k] += dN[j][a] * X[a][k];
    double invJ[9];
    invertJacobian3x3(J, invJ, &detJ);
    if (!(detJ > 0.0) || !std::isfinite(detJ)) return false;
    for (int a = 0; a < n; ++a)
        for (int j = 0; j < 3; ++j)
            grad[3 * a + j] = invJ[3 * j] * dN[0][a] + invJ[3 * j + 1] * dN[1][a] + invJ[3 * j + 2] * dN[2][a];
    return true;
}

// Twice the squared von Mises stress of a Voigt stress.
inline double doubledVonMisesSquared(const double s[6]) {
    const double d1 = s[0] - s[1], d2 = s[1] - s[2], d3 = s[2] - s[0];
    return d1 * d1 + d2 * d2 + d3 * d3 + 6.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]);
}

// The largest von Mises stress over the Voigt stresses of `count` points.
inline float maxVonMises(const double (*sigma)[6], int count) {
    double m = 0.0;
    for (int p = 0; p < count; ++p) m = std::fmax(m, doubledVonMisesSquared(sigma[p]));
    return static_cast<float>(std::sqrt(0.5 * m));
}

// Writes a Voigt stress (11, 22, 33, 23, 13, 12) in the output order
// 11, 22, 33, 12, 13, 23.
inline void writeStress(const double s[6], float* out) {
    out[0] = static_cast<float>(s[0]);
    out[1] = static_cast<float>(s[1]);
    out[2] = static_cast<float>(s[2]);
    out[3] = static_cast<float>(s[5]);
    out[4] = static_cast<float>(s[4]);
    out[5] = static_cast<float>(s[3]);
}

}  // namespace ZELTO::solid
