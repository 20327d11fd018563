#include "elements/ElemQuad.h"

#include <cmath>

#include "Zelto.h"
#include "elements/MathHelpers.h"
#include "elements/Properties.h"
#include "elements/ShellCommon.h"

namespace ZELTO {

namespace {
constexpr int kQuadFaces[2][4] = {{0, 1, 2, 3}, {0, 3, 2, 1}};
constexpr int kMembraneDofs[8] = {0, 1, 6, 7, 12, 13, 18, 19};
constexpr int kBendingDofs[12] = {2, 3, 4, 8, 9, 10, 14, 15, 16, 20, 21, 22};
constexpr double kSqrt3 = 1.7320508075688772;

// Incompatible-mode data of the membrane: Kua (8 x 4), the inverse of Kaa
// (4 x 4) and the centre Jacobian's inverse entries xi,x xi,y eta,x eta,y.
// The incompatible modes and their coupling with the 12 in-plane freedoms
// (u, v of the four nodes in kMembraneDofs order, then the four drilling
// rotations), the drilling penalty included.
struct Modes {
    double Kua[48];
    double KaaInv[16];
    double centre[4];
    double det0;
    bool active;
};

}  // namespace

struct ElemQuad::Recovery {
    double membrane[4][3];  // sx, sy, txy at the Gauss points (local axes)
    double bending[4][3];   // surface bending stress at the Gauss points
    double txz, tyz;
};

ElemQuad::ElemQuad(int property, const int n[4]) : Elem(ElemType::Quad, property, 4, 6, n) {
    faceTable_ = kQuadFaces;
    numFaces_ = 2;
}

ZELTO_ERROR ElemQuad::prepare(const Property* property, const float* xyz, int numNodes) {
    ZELTO_ERROR code;
    propertyRecord = beginPrepare<PropertyShell>(property, xyz, numNodes, true, code);
    if (propertyRecord == nullptr) return code;

    double X[4][3], c[3] = {};
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < 3; ++i) {
            X[a][i] = nodeCoordinates(nodes[a])[i];
            c[i] += 0.25 * X[a][i];
        }
    double d1[3], d2[3];
    for (int i = 0; i < 3; ++i) {
        d1[i] = X[2][i] - X[0][i];
        d2[i] = X[3][i] - X[1][i];
    }
    double e3[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
    const double ln = std::sqrt(e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]);
    if (!(ln > 0.0)) return fail(ERR_ELEMENT_ZERO_AREA);
    for (double& v : e3) v /= ln;
    double e1[3] = {X[1][0] - X[0][0], X[1][1] - X[0][1], X[1][2] - X[0][2]};
    const double dn = e1[0] * e3[0] + e1[1] * e3[1] + e1[2] * e3[2];
    for (int i = 0; i < 3; ++i) e1[i] -= dn * e3[i];
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    if (!(l1 > 0.0)) return fail(ERR_ELEMENT_ZERO_LENGTH);
    for (double& v : e1) v /= l1;
    const double e2[3] = {e3[1] * e1[2] - e3[2] * e1[1], e3[2] * e1[0] - e3[0] * e1[2], e3[0] * e1[1] - e3[1] * e1[0]};
    for (int i = 0; i < 3; ++i) {
        axes[i] = e1[i];
        axes[3 + i] = e2[i];
        axes[6 + i] = e3[i];
    }

    code = computeShellMaterialMatrix(*propertyRecord->materialRecord, axes);
    status = code;
    if (code != ERR_NONE) return code;

    double* x = localCoords;
    double* y = localCoords + 4;
    for (int a = 0; a < 4; ++a) {
        const double r[3] = {X[a][0] - c[0], X[a][1] - c[1], X[a][2] - c[2]};
        x[a] = r[0] * e1[0] + r[1] * e1[1] + r[2] * e1[2];
        y[a] = r[0] * e2[0] + r[1] * e2[1] + r[2] * e2[2];
        offsets[a] = r[0] * e3[0] + r[1] * e3[1] + r[2] * e3[2];
    }
    double s = 0.0;
    for (int a = 0; a < 4; ++a) s += x[a] * y[(a + 1) % 4] - x[(a + 1) % 4] * y[a];
    area = std::fabs(s) / 2.0;
    if (!(area > 0.0) || !std::isfinite(area)) return fail(ERR_ELEMENT_ZERO_AREA);
    // A concave or bow-tie quadrilateral has a corner whose Jacobian (the
    // cross product of its two sides in the mean plane) is not positive: the
    // bilinear map folds over and the element is refused. Convex ones are
    // positive at all corners and therefore everywhere.
    for (int a = 0; a < 4; ++a) {
        const int next = (a + 1) % 4, prev = (a + 3) % 4;
        const double cross = (x[next] - x[a]) * (y[prev] - y[a]) - (y[next] - y[a]) * (x[prev] - x[a]);
        if (!(cross > 0.0)) return fail(ERR_ELEMENT_ZERO_AREA);
    }

    for (int i = 0; i < 4; ++i) {
        const QuadShellGaussPoint& gp = quadShellGaussTable[i];
        double xXi = 0, yXi = 0, xEta = 0, yEta = 0;
        for (int a = 0; a < 4; ++a) {
            xXi += gp.dNdXi[a] * x[a];
            yXi += gp.dNdXi[a] * y[a];
            xEta += gp.dNdEta[a] * x[a];
            yEta += gp.dNdEta[a] * y[a];
        }
        jacobians[i][0] = xXi;
        jacobians[i][1] = yXi;
        jacobians[i][2] = xEta;
        jacobians[i][3] = yEta;
        detJ[i] = xXi * yEta - xEta * yXi;
        if (!(detJ[i] > 0.0) || !std::isfinite(detJ[i])) return fail(ERR_ELEMENT_ZERO_AREA);
        invJ[i][0] = yEta / detJ[i];   // xi,x
        invJ[i][1] = -yXi / detJ[i];   // eta,x
        invJ[i][2] = -xEta / detJ[i];  // xi,y
        invJ[i][3] = xXi / detJ[i];    // eta,y
        for (int a = 0; a < 4; ++a) {
            dNdx[i][a][0] = invJ[i][0] * gp.dNdXi[a] + invJ[i][1] * gp.dNdEta[a];
            dNdx[i][a][1] = invJ[i][2] * gp.dNdXi[a] + invJ[i][3] * gp.dNdEta[a];
        }
    }
    return static_cast<ZELTO_ERROR>(status = ERR_NONE);
}

void ElemQuad::buildTransformation(double* T) const {
    for (int i = 0; i < 24 * 24; ++i) T[i] = 0.0;
    for (int blk = 0; blk < 8; ++blk)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) T[(3 * blk + i) * 24 + 3 * blk + j] = axes[3 * i + j];
    // Rigid offsets: the motion of each node's projection on the mean plane.
    for (int a = 0; a < 4; ++a) {
        const double z = offsets[a];
        for (int j = 0; j < 3; ++j) {
            T[(6 * a) * 24 + 6 * a + 3 + j] = -z * axes[3 + j];
            T[(6 * a + 1) * 24 + 6 * a + 3 + j] = z * axes[j];
        }
    }
}

void ElemQuad::localDofs(const double* d, double* T, double* dl) const {
    buildTransformation(T);
    for (int i = 0; i < 24; ++i) {
        double s = 0.0;
        for (int j = 0; j < 24; ++j) s += T[24 * i + j] * d[j];
        dl[i] = s;
    }
}

namespace {
// Membrane strain matrix (3 x 8) at a Gauss point.
void membraneB(const double dN[4][2], double Bm[24]) {
    for (int i = 0; i < 24; ++i) Bm[i] = 0.0;
    for (int a = 0; a < 4; ++a) {
        Bm[2 * a] = dN[a][0];
        Bm[8 + 2 * a + 1] = dN[a][1];
        Bm[16 + 2 * a] = dN[a][1];
        Bm[16 + 2 * a + 1] = dN[a][0];
    }
}

// Incompatible-mode strain matrix (3 x 4) at Gauss point i.
void modeB(int i, const double centre[4], double G[12]) {
    const QuadShellGaussPoint& gp = quadShellGaussTable[i];
    const double xix = centre[0], xiy = centre[1], etx = centre[2], ety = centre[3];
    const double a = -2.0 * gp.xi, b = -2.0 * gp.eta;
    const double g[12] = {a * xix, b * etx, 0, 0,  //
                          0, 0, a * xiy, b * ety,  //
                          a * xiy, b * ety, a * xix, b * etx};
    for (int k = 0; k < 12; ++k) G[k] = g[k];
}

// 3x3 row-major triple product accumulation: out (n x m) += w * A^T Q B.
void addAtQB(const double* A, int n, const double* Q, const double* B, int m, double w, double* out) {
    double QB[3 * 12];  // w Q B, 3 x m (m <= 12)
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < m; ++j)
            QB[m * r + j] = w * (Q[3 * r] * B[j] + Q[3 * r + 1] * B[m + j] + Q[3 * r + 2] * B[2 * m + j]);
    for (int i = 0; i < n; ++i) {
        const double a0 = A[i], a1 = A[n + i], a2 = A[2 * n + i];
        double* row = out + m * i;
        for (int j = 0; j < m; ++j) row[j] += a0 * QB[j] + a1 * QB[m + j] + a2 * QB[2 * m + j];
    }
}
}  // namespace

void ElemQuad::bendingStrainMatrix(int i, double Bb[36]) const {
    const double* x = localCoords;
    const double* y = localCoords + 4;
    // Sides 5..8 join DKQ nodes 1-2, 2-3, 3-4, 4-1 (element 0-1, 1-2, 2-3, 3-0).
    double a[9], b[9], c[9], d[9], e[9];
    for (int k = 0; k < 4; ++k) {
        const int n1 = k, n2 = (k + 1) % 4;
        const double xij = x[n1] - x[n2], yij = y[n1] - y[n2];
        const double l2 = xij * xij + yij * yij;
        a[5 + k] = -xij / l2;
        b[5 + k] = 0.75 * xij * yij / l2;
        c[5 + k] = (0.25 * xij * xij - 0.5 * yij * yij) / l2;
        d[5 + k] = -yij / l2;
        e[5 + k] = (0.25 * yij * yij - 0.5 * xij * xij) / l2;
    }
    const QuadShellGaussPoint& gp = quadShellGaussTable[i];
    const double xi = gp.xi, eta = gp.eta;
    // Serendipity functions S1..S8 (index 1..8) and their derivatives.
    double SXi[9], SEta[9];
    SXi[1] = 0.25 * (1 - eta) * (2 * xi + eta);
    SEta[1] = 0.25 * (1 - xi) * (xi + 2 * eta);
    SXi[2] = 0.25 * (1 - eta) * (2 * xi - eta);
    SEta[2] = 0.25 * (1 + xi) * (2 * eta - xi);
    SXi[3] = 0.25 * (1 + eta) * (2 * xi + eta);
    SEta[3] = 0.25 * (1 + xi) * (xi + 2 * eta);
    SXi[4] = 0.25 * (1 + eta) * (2 * xi - eta);
    SEta[4] = 0.25 * (1 - xi) * (2 * eta - xi);
    SXi[5] = -xi * (1 - eta);
    SEta[5] = -0.5 * (1 - xi * xi);
    SXi[6] = 0.5 * (1 - eta * eta);
    SEta[6] = -eta * (1 + xi);
    SXi[7] = -xi * (1 + eta);
    SEta[7] = 0.5 * (1 - xi * xi);
    SXi[8] = -0.5 * (1 - eta * eta);
    SEta[8] = -eta * (1 - xi);
    static constexpr int kBefore[4] = {8, 5, 6, 7}, kAfter[4] = {5, 6, 7, 8};
    auto fill = [&](const double* S, double Hx[12], double Hy[12]) {
        for (int n = 0; n < 4; ++n) {
            const int m = kBefore[n], k = kAfter[n], si = n + 1;
            Hx[3 * n] = 1.5 * (a[k] * S[k] - a[m] * S[m]);
            Hx[3 * n + 1] = b[k] * S[k] + b[m] * S[m];
            Hx[3 * n + 2] = S[si] - c[k] * S[k] - c[m] * S[m];
            Hy[3 * n] = 1.5 * (d[k] * S[k] - d[m] * S[m]);
            Hy[3 * n + 1] = -S[si] + e[k] * S[k] + e[m] * S[m];
            Hy[3 * n + 2] = -b[k] * S[k] - b[m] * S[m];
        }
    };
    double HxXi[12], HyXi[12], HxEta[12], HyEta[12];
    fill(SXi, HxXi, HyXi);
    fill(SEta, HxEta, HyEta);
    const double xix = invJ[i][0], etx = invJ[i][1], xiy = invJ[i][2], ety = invJ[i][3];
    for (int k = 0; k < 12; ++k) {
        Bb[k] = xix * HxXi[k] + etx * HxEta[k];
        Bb[12 + k] = xiy * HyXi[k] + ety * HyEta[k];
        Bb[24 + k] = xiy * HxXi[k] + ety * HxEta[k] + xix * HyXi[k] + etx * HyEta[k];
    }
}

namespace {
// The drilling row of node a: r . (u, v, thz) + ra . alpha = thz_a minus the
// in-plane rotation (dv/dx - du/dy) / 2 of the membrane field at the node,
// the incompatible modes included (scaled by det0 / detJ as their strains
// are). Exact in-plane bending then costs no drilling energy at all, in one
// element or across neighbours (whose bilinear rotations alone differ at
// their common node by the element length times the curvature over two).
void drillingRow(const double* localCoords, const double centre[4], double det0, int a, double r[12], double ra[4]) {
    const double* x = localCoords;
    const double* y = localCoords + 4;
    const double xa = detail::kQuadNodeXi[a], ya = detail::kQuadNodeEta[a];
    double dXi[4], dEta[4], xXi = 0, yXi = 0, xEta = 0, yEta = 0;
    for (int b = 0; b < 4; ++b) {
        dXi[b] = detail::kQuadNodeXi[b] * (1 + ya * detail::kQuadNodeEta[b]) / 4;
        dEta[b] = detail::kQuadNodeEta[b] * (1 + xa * detail::kQuadNodeXi[b]) / 4;
        xXi += dXi[b] * x[b];
        yXi += dXi[b] * y[b];
        xEta += dEta[b] * x[b];
        yEta += dEta[b] * y[b];
    }
    const double det = xXi * yEta - xEta * yXi;  // positive: the corners were checked
    for (int b = 0; b < 4; ++b) {
        const double Nx = (yEta * dXi[b] - yXi * dEta[b]) / det;
        const double Ny = (-xEta * dXi[b] + xXi * dEta[b]) / det;
        r[2 * b] = 0.5 * Ny;
        r[2 * b + 1] = -0.5 * Nx;
        r[8 + b] = b == a ? 1.0 : 0.0;
    }
    // u_inc = a1 (1 - xi^2) + a2 (1 - eta^2), v_inc = a3 (1 - xi^2) + a4 (1 - eta^2).
    const double f = det0 / det, p = -2.0 * xa, q = -2.0 * ya;
    const double xix = centre[0], xiy = centre[1], etx = centre[2], ety = centre[3];
    ra[0] = 0.5 * f * p * xiy;
    ra[1] = 0.5 * f * q * ety;
    ra[2] = -0.5 * f * p * xix;
    ra[3] = -0.5 * f * q * etx;
}

// The weight of the drilling penalty (see computeStiffnessMatrix).
double drillingWeight(double t, double E, double area) { return 1.5e-3 * t * E * area; }

Modes membraneModes(const double* localCoords, const double detJ[4], const double dNdx[4][4][2], const double* Q,
                    double t, double kd) {
    Modes md{};
    const double* x = localCoords;
    const double* y = localCoords + 4;
    const double xXi = (-x[0] + x[1] + x[2] - x[3]) / 4, xEta = (-x[0] - x[1] + x[2] + x[3]) / 4;
    const double yXi = (-y[0] + y[1] + y[2] - y[3]) / 4, yEta = (-y[0] - y[1] + y[2] + y[3]) / 4;
    md.det0 = xXi * yEta - xEta * yXi;
    if (md.det0 != 0.0) {
        md.centre[0] = yEta / md.det0;   // xi,x
        md.centre[1] = -xEta / md.det0;  // xi,y
        md.centre[2] = -yXi / md.det0;   // eta,x
        md.centre[3] = xXi / md.det0;    // eta,y
    }
    double Kaa[16] = {};
    for (int i = 0; i < 4; ++i) {
        double Bm[24], G[12];
        membraneB(dNdx[i], Bm);
        modeB(i, md.centre, G);
        addAtQB(Bm, 8, Q, G, 4, t * md.det0, md.Kua);  // rows 0..7
        addAtQB(G, 4, Q, G, 4, t * md.det0 * md.det0 / detJ[i], Kaa);
    }
    if (md.det0 != 0.0)
        for (int a = 0; a < 4; ++a) {
            double r[12], ra[4];
            drillingRow(localCoords, md.centre, md.det0, a, r, ra);
            for (int i = 0; i < 12; ++i)
                for (int c = 0; c < 4; ++c) md.Kua[4 * i + c] += kd * r[i] * ra[c];
            for (int b = 0; b < 4; ++b)
                for (int c = 0; c < 4; ++c) Kaa[4 * b + c] += kd * ra[b] * ra[c];
        }
    for (int i = 0; i < 16; ++i) md.KaaInv[i] = Kaa[i];
    md.active = md.det0 != 0.0 && invertSmall(4, md.KaaInv);
    return md;
}
}  // namespace

void ElemQuad::computeStiffnessMatrix(DenseMatrix& K) const {
    K.resize(24, 24, true);
    double* k = K.values.data();
    const double t = propertyRecord->thickness;
    const double* Q = materialMatrix;

    // Membrane and drilling penalty with the condensed incompatible modes:
    // the 12 in-plane freedoms (u, v of the nodes, then their drilling
    // rotations). The penalty holds every node's drilling rotation to the
    // rotation of the membrane field there (drillingRow); a constant-strain,
    // rigid or in-plane bending state costs nothing, so the penalty does not
    // stiffen the incompatible-mode membrane, in one element or in a mesh.
    // Its weight gives an equal drilling rotation of all nodes the energy
    // 6e-3 t E A; a warped element needs that much (the twisted beam of
    // MacNeal and Harder grows soft as the weight falls: 1.19 of the
    // reference at a tenth of it).
    const double kd = drillingWeight(t, membraneModulus, area);
    static constexpr int kInPlaneDofs[12] = {0, 1, 6, 7, 12, 13, 18, 19, 5, 11, 17, 23};
    double Kuu[144] = {};
    for (int i = 0; i < 4; ++i) {
        double Bm[24], Kq[64] = {};
        membraneB(dNdx[i], Bm);
        addAtQB(Bm, 8, Q, Bm, 8, t * detJ[i], Kq);
        for (int p = 0; p < 8; ++p)
            for (int q = 0; q < 8; ++q) Kuu[12 * p + q] += Kq[8 * p + q];
    }
    for (int a = 0; a < 4; ++a) {
        double r[12], ra[4];
        const double noModes[4] = {};
        drillingRow(localCoords, noModes, 1.0, a, r, ra);
        for (int p = 0; p < 12; ++p)
            for (int q = 0; q < 12; ++q) Kuu[12 * p + q] += kd * r[p] * r[q];
    }
    const Modes md = membraneModes(localCoords, detJ, dNdx, Q, t, kd);
    if (md.active) {
        double C[48];  // Kaa^-1 Kua^T (4 x 12)
        for (int a = 0; a < 4; ++a)
            for (int j = 0; j < 12; ++j) {
                double s = 0.0;
                for (int c = 0; c < 4; ++c) s += md.KaaInv[4 * a + c] * md.Kua[4 * j + c];
                C[12 * a + j] = s;
            }
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) {
                double s = 0.0;
                for (int a = 0; a < 4; ++a) s += md.Kua[4 * i + a] * C[12 * a + j];
                Kuu[12 * i + j] -= s;
            }
    }
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) k[24 * kInPlaneDofs[i] + kInPlaneDofs[j]] += Kuu[12 * i + j];

    // Bending (DKQ), Db = t^3/12 Q.
    double Kb[144] = {};
    for (int i = 0; i < 4; ++i) {
        double Bb[36];
        bendingStrainMatrix(i, Bb);
        addAtQB(Bb, 12, Q, Bb, 12, detJ[i] * t * t * t / 12.0, Kb);
    }
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) k[24 * kBendingDofs[i] + kBendingDofs[j]] += Kb[12 * i + j];

    double T[24 * 24];
    buildTransformation(T);
    transformElementMatrix(24, T, k);
}

void ElemQuad::computeMassMatrix(DenseMatrix& M) const {
    M.resize(24, 24, true);
    const double t = propertyRecord->thickness;
    const double rho = propertyRecord->materialRecord->rho;
    shell::lumpedMass(4, rho * t * area / 4.0, t, M.values.data());
}

void ElemQuad::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* d) const {
    KG.resize(24, 24, true);
    double* kg = KG.values.data();
    double T[24 * 24], dl[24];
    localDofs(d, T, dl);
    const double t = propertyRecord->thickness;
    double K12[144] = {};
    for (int i = 0; i < 4; ++i) {
        double Bm[24], eps[3] = {}, N[3];
        membraneB(dNdx[i], Bm);
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < 8; ++j) eps[r] += Bm[8 * r + j] * dl[kMembraneDofs[j]];
        shell::multiply3(materialMatrix, eps, N);
        for (double& v : N) v *= t;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
                const double ga[2] = {dNdx[i][a][0], dNdx[i][a][1]}, gb[2] = {dNdx[i][b][0], dNdx[i][b][1]};
                const double g = detJ[i] * (ga[0] * (N[0] * gb[0] + N[2] * gb[1]) + ga[1] * (N[2] * gb[0] + N[1] * gb[1]));
                K12[12 * (3 * a) + 3 * b] += g;                            // w-w
                K12[12 * (3 * a + 1) + 3 * b + 1] += g * t * t / 12.0;    // thx-thx
                K12[12 * (3 * a + 2) + 3 * b + 2] += g * t * t / 12.0;    // thy-thy
            }
    }
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) kg[24 * kBendingDofs[i] + kBendingDofs[j]] += K12[12 * i + j];
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            const double w = K12[12 * (3 * a) + 3 * b];
            kg[24 * (6 * a) + 6 * b] += w;
            kg[24 * (6 * a + 1) + 6 * b + 1] += w;
        }
    transformElementMatrix(24, T, kg);
}

void ElemQuad::recoverStresses(const double* d, Recovery& rec) const {
    double T[24 * 24], dl[24];
    localDofs(d, T, dl);
    const double t = propertyRecord->thickness;
    const double* Q = materialMatrix;
    double um[12];
    for (int j = 0; j < 8; ++j) um[j] = dl[kMembraneDofs[j]];
    for (int a = 0; a < 4; ++a) um[8 + a] = dl[6 * a + 5];
    // The condensed incompatible modes are restored, so that the membrane
    // stress is the one the stiffness was built with (exact in-plane bending
    // of a rectangle, no parasitic shear).
    const Modes md = membraneModes(localCoords, detJ, dNdx, Q, t, drillingWeight(t, membraneModulus, area));
    double alpha[4] = {};
    if (md.active)
        for (int a = 0; a < 4; ++a) {
            double s = 0.0;
            for (int c = 0; c < 4; ++c) {
                double h = 0.0;
                for (int j = 0; j < 12; ++j) h += md.Kua[4 * j + c] * um[j];
                s += md.KaaInv[4 * a + c] * h;
            }
            alpha[a] = -s;
        }
    const double factor = propertyRecord->bendingStressFactor;
    double moment[4][3];
    double gx[4], gy[4];
    for (int i = 0; i < 4; ++i) {
        double Bm[24], G[12], eps[3] = {};
        membraneB(dNdx[i], Bm);
        modeB(i, md.centre, G);
        const double f = md.det0 / detJ[i];
        for (int r = 0; r < 3; ++r) {
            for (int j = 0; j < 8; ++j) eps[r] += Bm[8 * r + j] * um[j];
            for (int c = 0; c < 4; ++c) eps[r] += f * G[4 * r + c] * alpha[c];
        }
        shell::multiply3(Q, eps, rec.membrane[i]);
        double Bb[36], kappa[3] = {};
        bendingStrainMatrix(i, Bb);
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < 12; ++j) kappa[r] += Bb[12 * r + j] * dl[kBendingDofs[j]];
        shell::multiply3(Q, kappa, moment[i]);
        for (int r = 0; r < 3; ++r) {
            moment[i][r] *= t * t * t / 12.0;
            rec.bending[i][r] = factor * moment[i][r];
        }
        gx[i] = gy[i] = 0.0;
        for (int a = 0; a < 4; ++a) {
            gx[i] += quadShellGaussTable[i].N[a] * localCoords[a];
            gy[i] += quadShellGaussTable[i].N[a] * localCoords[4 + a];
        }
    }
    // Transverse shear from the moment gradients: a linear least-squares fit of
    // each moment over the four Gauss points (Q = dM/dx-type equilibrium).
    double sxx = 0, sxy = 0, syy = 0, mx = 0, my = 0;
    for (int i = 0; i < 4; ++i) {
        mx += gx[i] / 4;
        my += gy[i] / 4;
    }
    for (int i = 0; i < 4; ++i) {
        const double dx = gx[i] - mx, dy = gy[i] - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    const double det = sxx * syy - sxy * sxy;
    auto gradient = [&](int comp, double& ddx, double& ddy) {
        double fx = 0, fy = 0;
        for (int i = 0; i < 4; ++i) {
            fx += (gx[i] - mx) * moment[i][comp];
            fy += (gy[i] - my) * moment[i][comp];
        }
        ddx = (syy * fx - sxy * fy) / det;
        ddy = (sxx * fy - sxy * fx) / det;
    };
    double mxx, mxy, myx, myy, mxyx, mxyy;
    gradient(0, mxx, mxy);
    gradient(1, myx, myy);
    gradient(2, mxyx, mxyy);
    rec.txz = 1.5 * (mxx + mxyy) / t;
    rec.tyz = 1.5 * (mxyx + myy) / t;
}

float ElemQuad::getMaxVonMisesStress(const double* d) const {
    Recovery rec;
    recoverStresses(d, rec);
    double m = 0.0;
    for (int i = 0; i < 4; ++i)
        for (double side : {-1.0, 1.0}) {
            double s[3];
            for (int r = 0; r < 3; ++r) s[r] = rec.membrane[i][r] + side * rec.bending[i][r];
            m = std::fmax(m, shell::doubledVonMisesSquared(s, rec.txz, rec.tyz));
        }
    return static_cast<float>(std::sqrt(0.5 * m));
}

bool ElemQuad::computeStresses(const double* d, bool atNodes, float* out) const {
    Recovery rec;
    recoverStresses(d, rec);
    double c, s;
    shell::outputAxes(axes, c, s);
    for (int j = 0; j < 4; ++j) {
        for (int side = 0; side < 2; ++side) {
            double sig[3] = {};
            for (int i = 0; i < 4; ++i) {
                double w = i == j ? 1.0 : 0.0;
                if (atNodes) {
                    const double si = quadShellGaussTable[i].xi > 0 ? 1 : -1, ri = quadShellGaussTable[i].eta > 0 ? 1 : -1;
                    const double sj = detail::kQuadNodeXi[j], rj = detail::kQuadNodeEta[j];
                    w = (1 + kSqrt3 * si * sj) / 4 * (1 + kSqrt3 * ri * rj);
                }
                for (int r = 0; r < 3; ++r)
                    sig[r] += w * (rec.membrane[i][r] + (side == 0 ? -rec.bending[i][r] : rec.bending[i][r]));
            }
            shell::writeSurfaceStress(sig, rec.txz, rec.tyz, c, s, out + 6 * (2 * j + side));
        }
    }
    return true;
}

}  // namespace ZELTO
