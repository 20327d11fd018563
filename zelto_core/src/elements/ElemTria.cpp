/*
 * Builds the stiffness, mass and geometric stiffness matrices of a flat three-node shell and
 * recovers its stresses. prepare must succeed first, because it stores the local frame, local
 * coordinates, area and shape derivatives that the later methods read. Membrane and bending work
 * in that frame on separate degrees of freedom, with constant membrane strain and the curvature
 * sampled at three side midpoints. Displacements arrive in global axes and are turned into local
 * ones; the stiffness is assembled locally and rotated last.
 */
#include "elements/ElemTria.h"

#include <cmath>

#include "Zelto.h"
#include "elements/Properties.h"
#include "elements/ShellCommon.h"

namespace ZELTO {

namespace {
// The same triangle seen from both sides: face 0 winds about the normal e3, face 1 the other way,
// and -1 fills the unused fourth slot.
constexpr int kTriaFaces[2][4] = {{0, 1, 2, -1}, {0, 2, 1, -1}};
// Local DOF positions: membrane (u, v per node) and bending (w, thx, thy per node).
constexpr int kMembraneDofs[6] = {0, 1, 6, 7, 12, 13};
// Positions are 6 * node + component, so node 1 has 8, 9 and 10 here. Positions 5, 11 and 17, in
// neither list, are the rotations about the normal.
constexpr int kBendingDofs[9] = {2, 3, 4, 8, 9, 10, 14, 15, 16};
// Integration points of the bending: the side midpoints 0-1, 1-2, 2-0 in the
// area coordinates (xi, eta) of DKT nodes 2 and 3.
constexpr double kPointXi[3] = {0.5, 0.5, 0.0};
constexpr double kPointEta[3] = {0.0, 0.5, 0.5};
}  // namespace

// Filled by recoverStresses. The stress on a surface at midpoint p is membrane plus or minus
// bending[p], so the two parts stay apart until a surface is chosen.
struct ElemTria::Recovery {
    double membrane[3];      // sx, sy, txy (local axes)
    double bending[3][3];    // surface bending stress at the three side midpoints
    double txz, tyz;         // transverse shear, constant
};

ElemTria::ElemTria(int property, const int n[3]) : Elem(ElemType::Tria, property, 3, 6, n) {
    faceTable_ = kTriaFaces;
    numFaces_ = 2;
}

ZELTO_ERROR ElemTria::prepare(const Property* property, const float* xyz, int numNodes) {
    ZELTO_ERROR code;
    propertyRecord = beginPrepare<PropertyShell>(property, xyz, numNodes, true, code);
    if (propertyRecord == nullptr) return code;

    const float* X0 = nodeCoordinates(nodes[0]);
    const float* X1 = nodeCoordinates(nodes[1]);
    const float* X2 = nodeCoordinates(nodes[2]);
    // The frame, in double precision so that it is orthonormal to round-off
    // (a frame rounded to float would strain the element under a rigid
    // rotation at the level of 1e-8): e1 along side 0-1, e3 the normal.
    double e1[3], d2[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = static_cast<double>(X1[i]) - X0[i];
        d2[i] = static_cast<double>(X2[i]) - X0[i];
    }
    const double L = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    if (!(L > 0.0)) return fail(ERR_ELEMENT_ZERO_LENGTH);
    for (double& v : e1) v /= L;
    double m[3] = {e1[1] * d2[2] - e1[2] * d2[1], e1[2] * d2[0] - e1[0] * d2[2], e1[0] * d2[1] - e1[1] * d2[0]};
    const double lm = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // Here lm is twice the triangle's area, so three nodes on one line are refused even when side
    // 0-1 has a length. The negated comparison also refuses NaN.
    if (!(lm > 0.0)) return fail(ERR_ELEMENT_ZERO_LENGTH);
    for (double& v : m) v /= lm;
    const double e2[3] = {m[1] * e1[2] - m[2] * e1[1], m[2] * e1[0] - m[0] * e1[2], m[0] * e1[1] - m[1] * e1[0]};
    for (int i = 0; i < 3; ++i) {
        axes[i] = e1[i];
        axes[3 + i] = e2[i];
        axes[6 + i] = m[i];
    }

    // The frame must be complete by now, because the material matrix is computed for these axes.
    code = computeShellMaterialMatrix(*propertyRecord->materialRecord, axes);
    status = code;
    if (code != ERR_NONE) return code;

    auto project = [&](const float* X, const double* e) {
        return static_cast<double>(X[0]) * e[0] + static_cast<double>(X[1]) * e[1] + static_cast<double>(X[2]) * e[2];
    };
    localCoords[0] = localCoords[1] = 0.0;
    localCoords[2] = project(X1, axes) - project(X0, axes);
    localCoords[3] = project(X1, axes + 3) - project(X0, axes + 3);
    localCoords[4] = project(X2, axes) - project(X0, axes);
    localCoords[5] = project(X2, axes + 3) - project(X0, axes + 3);
    const double x1 = localCoords[2], y1 = localCoords[3], x2 = localCoords[4], y2 = localCoords[5];
    const double twoA = x1 * y2 - x2 * y1;
    area = 0.5 * twoA;
    if (!(area > 0.0) || !std::isfinite(area)) return fail(ERR_ELEMENT_ZERO_AREA);
    // For local nodes (0,0), (4,0), (0,3) twoA is 12 and the derivatives are -1/4, 1/4, 0 in x and
    // -1/3, 0, 1/3 in y. Each trio sums to zero, so a rigid translation gives no strain.
    shapeDerivatives[0] = (y1 - y2) / twoA;
    shapeDerivatives[1] = y2 / twoA;
    shapeDerivatives[2] = -y1 / twoA;
    shapeDerivatives[3] = (x2 - x1) / twoA;
    shapeDerivatives[4] = -x2 / twoA;
    shapeDerivatives[5] = x1 / twoA;
    return static_cast<ZELTO_ERROR>(status = ERR_NONE);
}

namespace {
// Membrane strain matrix (3 x 6) over (u0, v0, u1, v1, u2, v2).
void membraneB(const double* dN, double Bm[18]) {
    const double N0x = dN[0], N1x = dN[1], N2x = dN[2], N0y = dN[3], N1y = dN[4], N2y = dN[5];
    const double b[18] = {N0x, 0, N1x, 0, N2x, 0,  //
                          0, N0y, 0, N1y, 0, N2y,  //
                          N0y, N0x, N1y, N1x, N2y, N2x};
    for (int i = 0; i < 18; ++i) Bm[i] = b[i];
}
}  // namespace

// Differentiates the DKT rotation functions along xi and eta at point p, then maps the result to x
// and y. Stiffness and stress recovery share it, so they use the same curvature.
void ElemTria::bendingStrainMatrix(int p, double Bb[27]) const {
    // DKT nodes 1, 2, 3 = element nodes 0, 1, 2; x_ij = x_i - x_j.
    const double x[3] = {localCoords[0], localCoords[2], localCoords[4]};
    const double y[3] = {localCoords[1], localCoords[3], localCoords[5]};
    const double x12 = x[0] - x[1], y12 = y[0] - y[1];
    const double x23 = x[1] - x[2], y23 = y[1] - y[2];
    const double x31 = x[2] - x[0], y31 = y[2] - y[0];
    // Side coefficients, index 4 (side 2-3), 5 (side 3-1), 6 (side 1-2).
    double P[7], t[7], q[7], r[7];
    const double sx[3] = {x23, x31, x12}, sy[3] = {y23, y31, y12};
    // Only entries 4 to 6 are filled; 0 to 3 stay unset and must not be read. No side has zero
    // length here, since prepare refuses a zero area.
    for (int k = 0; k < 3; ++k) {
        const double l2 = sx[k] * sx[k] + sy[k] * sy[k];
        P[4 + k] = -6.0 * sx[k] / l2;
        t[4 + k] = -6.0 * sy[k] / l2;
        q[4 + k] = 3.0 * sx[k] * sy[k] / l2;
        r[4 + k] = 3.0 * sy[k] * sy[k] / l2;
    }
    const double xi = kPointXi[p], eta = kPointEta[p];
    const double a = 1.0 - 2.0 * xi, b = 1.0 - 2.0 * eta;
    // Columns run w, thx, thy node by node. In each of the four arrays entries 0, 3 and 6 add up
    // to zero, so a uniform deflection causes no curvature; changing a sign in one term would
    // break this.
    const double HxXi[9] = {P[6] * a + (P[5] - P[6]) * eta,
                            q[6] * a - (q[5] + q[6]) * eta,
                            -4.0 + 6.0 * (xi + eta) + r[6] * a - eta * (r[5] + r[6]),
                            -P[6] * a + eta * (P[4] + P[6]),
                            q[6] * a - eta * (q[6] - q[4]),
                            -2.0 + 6.0 * xi + r[6] * a + eta * (r[4] - r[6]),
                            -eta * (P[5] + P[4]),
                            eta * (q[4] - q[5]),
                            -eta * (r[5] - r[4])};
    const double HyXi[9] = {t[6] * a + eta * (t[5] - t[6]),
                            1.0 + r[6] * a - eta * (r[5] + r[6]),
                            -q[6] * a + eta * (q[5] + q[6]),
                            -t[6] * a + eta * (t[4] + t[6]),
                            -1.0 + r[6] * a + eta * (r[4] - r[6]),
                            -q[6] * a - eta * (q[4] - q[6]),
                            -eta * (t[4] + t[5]),
                            eta * (r[4] - r[5]),
                            -eta * (q[4] - q[5])};
    const double HxEta[9] = {-P[5] * b - xi * (P[6] - P[5]),
                             q[5] * b - xi * (q[5] + q[6]),
                             -4.0 + 6.0 * (xi + eta) + r[5] * b - xi * (r[5] + r[6]),
                             xi * (P[4] + P[6]),
                             xi * (q[4] - q[6]),
                             -xi * (r[6] - r[4]),
                             P[5] * b - xi * (P[4] + P[5]),
                             q[5] * b + xi * (q[4] - q[5]),
                             -2.0 + 6.0 * eta + r[5] * b + xi * (r[4] - r[5])};
    const double HyEta[9] = {-t[5] * b - xi * (t[6] - t[5]),
                             1.0 + r[5] * b - xi * (r[5] + r[6]),
                             -q[5] * b + xi * (q[5] + q[6]),
                             xi * (t[4] + t[6]),
                             xi * (r[4] - r[6]),
                             -xi * (q[4] - q[6]),
                             t[5] * b - xi * (t[4] + t[5]),
                             -1.0 + r[5] * b + xi * (r[4] - r[5]),
                             -q[5] * b - xi * (q[4] - q[5])};
    const double twoA = 2.0 * area;
    for (int i = 0; i < 9; ++i) {
        // Chain rule with the constant Jacobian of a straight-sided triangle: dxi/dx = y31/2A,
        // deta/dx = y12/2A, dxi/dy = -x31/2A, deta/dy = -x12/2A. The third row adds both cross
        // derivatives, which gives the twist 2kxy.
        Bb[i] = (y31 * HxXi[i] + y12 * HxEta[i]) / twoA;
        Bb[9 + i] = (-x31 * HyXi[i] - x12 * HyEta[i]) / twoA;
        Bb[18 + i] = (-x31 * HxXi[i] - x12 * HxEta[i] + y31 * HyXi[i] + y12 * HyEta[i]) / twoA;
    }
}

// Sums the membrane, drilling and bending parts in local axes. They accumulate with +=, so K has
// to start from zero, and a new local part belongs before the final transformation.
void ElemTria::computeStiffnessMatrix(DenseMatrix& K) const {
    K.resize(18, 18, true);
    double* k = K.values.data();
    const double t = propertyRecord->thickness;
    const double* Q = materialMatrix;

    // Membrane: A Bm^T (t Q) Bm.
    double Bm[18];
    membraneB(shapeDerivatives, Bm);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double s = 0.0;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) s += Bm[6 * r + i] * Q[3 * r + c] * Bm[6 * c + j];
            k[18 * kMembraneDofs[i] + kMembraneDofs[j]] += area * t * s;
        }

    // Drilling penalty.
    const double x[3] = {localCoords[0], localCoords[2], localCoords[4]};
    const double y[3] = {localCoords[1], localCoords[3], localCoords[5]};
    const int dofU[3] = {0, 6, 12}, dofThz[3] = {5, 11, 17};
    // Membrane and bending leave rows 5, 11 and 17 empty; without this term the rotation about the
    // normal would have no stiffness. The factor 0.0001 keeps the penalty small.
    shell::addDrillingPenalty(x, y, 0.0001 * t * membraneModulus * area, dofU, dofThz, 18, k);

    // Bending: three side-midpoint points of weight A/3, Db = t^3/12 Q.
    const double db = t * t * t / 12.0;
    // Bb is linear in xi and eta, so the integrand is quadratic, which this three-point rule
    // integrates exactly.
    for (int p = 0; p < 3; ++p) {
        double Bb[27];
        bendingStrainMatrix(p, Bb);
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) {
                double s = 0.0;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) s += Bb[9 * r + i] * Q[3 * r + c] * Bb[9 * c + j];
                k[18 * kBendingDofs[i] + kBendingDofs[j]] += area / 3.0 * db * s;
            }
    }

    // T repeats the frame six times on its diagonal, for the translations and rotations of each
    // node, and takes global components to local ones.
    double T[18 * 18] = {};
    for (int blk = 0; blk < 6; ++blk)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) T[(3 * blk + i) * 18 + 3 * blk + j] = axes[3 * i + j];
    transformElementMatrix(18, T, k);
}

void ElemTria::computeMassMatrix(DenseMatrix& M) const {
    M.resize(18, 18, true);
    const double t = propertyRecord->thickness;
    const double rho = propertyRecord->materialRecord->rho;
    shell::lumpedMass(3, rho * t * area / 3.0, t, M.values.data());
}

// Turns the nodal translations into membrane strain, then into membrane forces N = t Q eps, and
// weights the shape gradients with them. Nodal rotations are not read and their rows get no
// entries.
void ElemTria::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* d) const {
    KG.resize(18, 18, true);
    const double t = propertyRecord->thickness;
    double um[6];
    for (int a = 0; a < 3; ++a) {
        const double* U = d + 6 * a;
        um[2 * a] = axes[0] * U[0] + axes[1] * U[1] + axes[2] * U[2];
        um[2 * a + 1] = axes[3] * U[0] + axes[4] * U[1] + axes[5] * U[2];
    }
    double Bm[18], eps[3] = {}, N[3];
    membraneB(shapeDerivatives, Bm);
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 6; ++j) eps[r] += Bm[6 * r + j] * um[j];
    shell::multiply3(materialMatrix, eps, N);
    for (double& v : N) v *= t;
    const double x[3] = {localCoords[0], localCoords[2], localCoords[4]};
    const double y[3] = {localCoords[1], localCoords[3], localCoords[5]};
    const double b[3] = {y[1] - y[2], y[2] - y[0], y[0] - y[1]};
    const double c[3] = {x[2] - x[1], x[0] - x[2], x[1] - x[0]};
    // The same coefficient on u, v and w in local axes is invariant under the
    // rotation to global axes: it goes on the three translations directly.
    for (int a = 0; a < 3; ++a)
        for (int bb = 0; bb < 3; ++bb) {
            // b and c are the shape derivatives times 2A, hence the divisor 4A. For the 4 by 3
            // triangle with N = (10, 0, 0), a = bb = 0 gives 9 * 10 / 24 = 3.75, so tension
            // stiffens.
            const double g = (b[a] * (N[0] * b[bb] + N[2] * c[bb]) + c[a] * (N[2] * b[bb] + N[1] * c[bb])) / (4.0 * area);
            for (int i = 0; i < 3; ++i) KG[6 * a + i][6 * bb + i] = g;
        }
}

// Computes the constant membrane stress, the bending stress at each midpoint and then the
// transverse shear, which has to come from moment gradients because DKT carries no shear strain of
// its own.
void ElemTria::recoverStresses(const double* d, Recovery& rec) const {
    double dl[18];
    for (int blk = 0; blk < 6; ++blk)
        for (int i = 0; i < 3; ++i)
            dl[3 * blk + i] = axes[3 * i] * d[3 * blk] + axes[3 * i + 1] * d[3 * blk + 1] + axes[3 * i + 2] * d[3 * blk + 2];
    const double t = propertyRecord->thickness;
    const double* Q = materialMatrix;
    double Bm[18], eps[3] = {};
    membraneB(shapeDerivatives, Bm);
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 6; ++j) eps[r] += Bm[6 * r + j] * dl[kMembraneDofs[j]];
    shell::multiply3(Q, eps, rec.membrane);

    const double factor = propertyRecord->bendingStressFactor;
    double moment[3][3];
    for (int p = 0; p < 3; ++p) {
        double Bb[27], kappa[3] = {};
        bendingStrainMatrix(p, Bb);
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < 9; ++j) kappa[r] += Bb[9 * r + j] * dl[kBendingDofs[j]];
        shell::multiply3(Q, kappa, moment[p]);
        for (int r = 0; r < 3; ++r) {
            moment[p][r] *= t * t * t / 12.0;
            rec.bending[p][r] = factor * moment[p][r];
        }
    }
    // Moment gradients from the linear field through the three side midpoints.
    const double x[3] = {localCoords[0], localCoords[2], localCoords[4]};
    const double y[3] = {localCoords[1], localCoords[3], localCoords[5]};
    const double px[3] = {(x[0] + x[1]) / 2, (x[1] + x[2]) / 2, (x[2] + x[0]) / 2};
    const double py[3] = {(y[0] + y[1]) / 2, (y[1] + y[2]) / 2, (y[2] + y[0]) / 2};
    // Twice the area of the midpoint triangle, which is a quarter of the element's twoA (3 for
    // 12), so it is nonzero for a prepared element.
    const double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    auto gradient = [&](int comp, double& gx, double& gy) {
        // Two differences from point 0 give two equations, solved by Cramer's rule. On the 4 by 3
        // triangle f1 = 3 and f2 = 1 return gx = 1 and gy = 2.
        const double f1 = moment[1][comp] - moment[0][comp], f2 = moment[2][comp] - moment[0][comp];
        gx = (f1 * (py[2] - py[0]) - f2 * (py[1] - py[0])) / det;
        gy = (f2 * (px[1] - px[0]) - f1 * (px[2] - px[0])) / det;
    };
    double mxx, mxy, myx, myy, mxyx, mxyy;
    gradient(0, mxx, mxy);
    gradient(1, myx, myy);
    gradient(2, mxyx, mxyy);
    (void)mxy;
    (void)myx;
    // Plate equilibrium gives the shear force from the moment gradients, and 1.5 / t makes it the
    // mid-surface peak of a parabolic distribution.
    rec.txz = 1.5 * (mxx + mxyy) / t;
    rec.tyz = 1.5 * (mxyx + myy) / t;
}

// Compares both surfaces at the three midpoints. The corner values that computeStresses
// extrapolates can lie above this maximum.
float ElemTria::getMaxVonMisesStress(const double* d) const {
    Recovery rec;
    recoverStresses(d, rec);
    double m = 0.0;
    for (int p = 0; p < 3; ++p)
        for (double side : {-1.0, 1.0}) {
            double s[3];
            for (int r = 0; r < 3; ++r) s[r] = rec.membrane[r] + side * rec.bending[p][r];
            m = std::fmax(m, shell::doubledVonMisesSquared(s, rec.txz, rec.tyz));
        }
    // The helper returns twice the squared stress, hence the 0.5 under the root.
    return static_cast<float>(std::sqrt(0.5 * m));
}

bool ElemTria::computeStresses(const double* d, bool atNodes, float* out) const {
    Recovery rec;
    recoverStresses(d, rec);
    double c, s;
    shell::outputAxes(axes, c, s);
    for (int i = 0; i < 3; ++i) {
        double bend[3];
        for (int r = 0; r < 3; ++r) {
            // Midpoint values P01, P12, P20; linear extrapolation to the corners.
            const double p01 = rec.bending[0][r], p12 = rec.bending[1][r], p20 = rec.bending[2][r];
            // A linear field with corner values 1, 3, 5 has midpoint values 2, 4, 3, and the
            // formulas return 2 + 3 - 4 = 1, 2 + 4 - 3 = 3 and 4 + 3 - 2 = 5.
            if (!atNodes)
                bend[r] = rec.bending[i][r];
            else if (i == 0)
                bend[r] = p01 + p20 - p12;
            else if (i == 1)
                bend[r] = p01 + p12 - p20;
            else
                bend[r] = p12 + p20 - p01;
        }
        for (int side = 0; side < 2; ++side) {
            double sig[3];
            for (int r = 0; r < 3; ++r) sig[r] = rec.membrane[r] + (side == 0 ? -bend[r] : bend[r]);
            // The two surfaces of a point lie next to each other, minus bending first. Point 2
            // with side 1 starts at 6 * 5 = 30, so out must hold 36 floats.
            shell::writeSurfaceStress(sig, rec.txz, rec.tyz, c, s, out + 6 * (2 * i + side));
        }
    }
    return true;
}

}  // namespace ZELTO
