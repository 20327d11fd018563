/*
 * Provides small dense matrix routines on row-major arrays: an in-place inverse with pivoting, two
 * closed-form 3 x 3 inverses, and the rotation of a compliance matrix from material to element
 * axes. invertSmall reports failure, while the 3 x 3 versions hand back the determinant and leave
 * the judgement to the caller. rotateMaterialCompliance takes its direction cosines from
 * relativeRotation3x3.
 */
#include "elements/MathHelpers.h"

#include <cmath>
#include <utility>

#include "Zelto.h"

namespace ZELTO {

// Gauss-Jordan elimination on W, which holds A beside the identity; the right half ends up as the
// inverse. A false return from the elimination leaves A as it was.
bool invertSmall(int n, double* A) {
    if (n < 1 || n > kMaxSmallInverse) return false;
    double W[kMaxSmallInverse][2 * kMaxSmallInverse];
    const int w = 2 * n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            W[i][j] = A[i * n + j];
            W[i][n + j] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < n; ++c) {
        int p = c;
        // Taking the largest entry of the column as pivot limits round-off and copes with a zero
        // on the diagonal: {0, 1, 1, 0} swaps its rows and inverts.
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(W[r][c]) > std::fabs(W[p][c])) p = r;
        // NaN passes the comparison with zero, so isfinite has to catch it.
        if (!(W[p][c] != 0.0) || !std::isfinite(W[p][c])) return false;
        if (p != c)
            for (int j = 0; j < w; ++j) std::swap(W[p][j], W[c][j]);
        const double inverse = 1.0 / W[c][c];
        for (int j = 0; j < w; ++j) W[c][j] *= inverse;
        for (int r = 0; r < n; ++r) {
            const double f = W[r][c];
            if (r == c || f == 0.0) continue;
            for (int j = 0; j < w; ++j) W[r][j] -= f * W[c][j];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double v = W[i][n + j];
            if (!std::isfinite(v)) return false;
            A[i * n + j] = v;
        }
    return true;
}

double invert3x3(const double A[9], double Ainv[9]) {
    const double c00 = A[4] * A[8] - A[5] * A[7];
    const double c01 = A[5] * A[6] - A[3] * A[8];
    const double c02 = A[3] * A[7] - A[4] * A[6];
    const double det = A[0] * c00 + A[1] * c01 + A[2] * c02;
    const double adj[9] = {c00,
                           A[2] * A[7] - A[1] * A[8],
                           A[1] * A[5] - A[2] * A[4],
                           c01,
                           A[0] * A[8] - A[2] * A[6],
                           A[2] * A[3] - A[0] * A[5],
                           c02,
                           A[1] * A[6] - A[0] * A[7],
                           A[0] * A[4] - A[1] * A[3]};
    // adj is complete before the first write, so Ainv may be A itself. The determinant is not
    // tested here; computeOrthotropic rules out zero beforehand.
    for (int i = 0; i < 9; ++i) Ainv[i] = adj[i] / det;
    return det;
}

void invertJacobian3x3(const double J[9], double Jinv[9], double* det) {
    const double d = J[0] * J[4] * J[8] + J[1] * J[5] * J[6] + J[2] * J[3] * J[7] - J[2] * J[4] * J[6] -
                     J[0] * J[5] * J[7] - J[1] * J[3] * J[8];
    const double adj[9] = {J[4] * J[8] - J[5] * J[7], J[2] * J[7] - J[1] * J[8], J[1] * J[5] - J[2] * J[4],
                           J[5] * J[6] - J[3] * J[8], J[0] * J[8] - J[2] * J[6], J[2] * J[3] - J[0] * J[5],
                           J[3] * J[7] - J[4] * J[6], J[1] * J[6] - J[0] * J[7], J[0] * J[4] - J[1] * J[3]};
    for (int i = 0; i < 9; ++i) Jinv[i] = adj[i] / d;
    *det = d;
}

// R is B times A transposed: entry 3i + j is row i of B dotted with row j of A, so equal
// orthonormal axes give the identity. R must not overlap the inputs.
void relativeRotation3x3(const double A[9], const double B[9], double R[9]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += B[3 * i + k] * A[3 * j + k];
            R[3 * i + j] = s;
        }
}

void rotateMaterialCompliance(const MaterialRecord& material, const double materialAxes[9],
                              const double elementAxes[9], double out[36]) {
    double R[9];
    relativeRotation3x3(materialAxes, elementAxes, R);
    // T turns stresses (tensor shear components) from element axes into
    // material axes: row r is the material pair (p, q), column c the element
    // pair (k, l), the two off-diagonal tensor terms of a shear column summed.
    double T[36];
    for (int r = 0; r < 6; ++r) {
        const int p = voigtIndexPairs[r][0], q = voigtIndexPairs[r][1];
        for (int c = 0; c < 6; ++c) {
            const int k = voigtIndexPairs[c][0], l = voigtIndexPairs[c][1];
            if (c < 3)
                T[6 * r + c] = R[3 * k + p] * R[3 * k + q];
            else
                T[6 * r + c] = R[3 * k + p] * R[3 * l + q] + R[3 * l + p] * R[3 * k + q];
        }
    }
    const double* S = material.compliance;
    // Forms T^T S T: T carries stresses into the material axes, and equal strain energy makes T^T
    // bring the strains back. With the material turned 90 degrees about axis 3, out[0] becomes
    // S[7], the 1/E2 term.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double s = 0.0;
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l) s += T[6 * k + i] * S[6 * k + l] * T[6 * l + j];
            out[6 * i + j] = s;
        }
}

}  // namespace ZELTO
