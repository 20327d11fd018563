/*
 * Computes the matrices and stresses of an eight-node brick whose strains are enriched by nine
 * internal bubble modes. prepare must succeed first, as it stores the material matrix, the shape
 * derivatives at the Gauss points and the centre Jacobian that everything else reads. The bubble
 * amplitudes are never global unknowns: the stiffness eliminates them, and stress recovery solves
 * for them again from the nodal displacements. Both go through incompatibleModes, so their scaling
 * and their fallback to the plain brick stay in step.
 */
#include "elements/ElemHexa.h"


#include <cmath>

#include "Zelto.h"
#include "elements/MathHelpers.h"
#include "elements/Properties.h"
#include "elements/SolidCommon.h"

namespace ZELTO {

namespace {
// Every edge is walked in opposite directions by the two faces that share it, so all face normals
// point to the same side of the surface. Reordering one face alone would flip its normal.
constexpr int kHexaFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {0, 4, 7, 3}};
// The Gauss point in each node's octant.
constexpr int kNodeGaussPoint[8] = {4, 5, 6, 7, 0, 1, 2, 3};
}  // namespace

ElemHexa::ElemHexa(int property, const int n[8]) : Elem(ElemType::Hexa, property, 8, 3, n) {
    faceTable_ = kHexaFaces;
    numFaces_ = 6;
}

ZELTO_ERROR ElemHexa::prepare(const Property* property, const float* xyz, int numNodes) {
    ZELTO_ERROR code;
    propertyRecord = beginPrepare<PropertySolid>(property, xyz, numNodes, true, code);
    if (propertyRecord == nullptr) return code;
    computeSolidMaterialMatrix(*propertyRecord->materialRecord);

    double X[8][3];
    for (int a = 0; a < 8; ++a)
        for (int k = 0; k < 3; ++k) X[a][k] = nodeCoordinates(nodes[a])[k];

    for (int i = 0; i < 8; ++i) {
        // Refuses inverted, flat and undefined shapes alike.
        if (!solid::gaussPointGeometry<8>(X, hexaGaussTable[i].dN, detJ[i], dNdx[i]))
            return fail(ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME);
    }
    // The incompatible modes are scaled by the centre Jacobian: a centre
    // determinant that is not positive would make them unbounded.
    double J0[9] = {};
    // At the centre, the derivative of each shape function is its node's natural coordinate
    // divided by 8. An axis-aligned cube of side 4 gives 2 on the diagonal and a determinant of 8.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 8; ++a) {
                const double d = j == 0 ? detail::kHexaNodeXi[a] : j == 1 ? detail::kHexaNodeEta[a] : detail::kHexaNodeZeta[a];
                J0[3 * j + k] += 0.125 * d * X[a][k];
            }
    invertJacobian3x3(J0, centreInvJ, &centreDetJ);
    if (!(centreDetJ > 0.0) || !std::isfinite(centreDetJ)) return fail(ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME);
    return static_cast<ZELTO_ERROR>(status = ERR_NONE);
}

// G (6 x 9): strains of the nine bubble modes phi_k = 1 - xi_k^2 (parameter
// 3k + d: mode k in direction d), derivatives through the centre Jacobian.
void ElemHexa::modeStrainMatrix(int point, double* G) const {
    const HexaGaussPoint& gp = hexaGaussTable[point];
    const double dphi[3] = {-2.0 * gp.xi, -2.0 * gp.eta, -2.0 * gp.zeta};
    double Q[3][3];  // Q[j][k] = d phi_k / d x_j
    // The factor centreDetJ / detJ is left out of G; whoever uses the result has to apply it.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) Q[j][k] = centreInvJ[3 * j + k] * dphi[k];
    for (int i = 0; i < 54; ++i) G[i] = 0.0;
    for (int k = 0; k < 3; ++k) {
        const int c = 3 * k;
        // Rows follow the strain order 11, 22, 33, 23, 13, 12, with the shears as full engineering
        // strains. This must match the order used by the material matrix.
        G[0 * 9 + c] = Q[0][k];
        G[1 * 9 + c + 1] = Q[1][k];
        G[2 * 9 + c + 2] = Q[2][k];
        G[3 * 9 + c + 1] = Q[2][k];
        G[3 * 9 + c + 2] = Q[1][k];
        G[4 * 9 + c] = Q[2][k];
        G[4 * 9 + c + 2] = Q[0][k];
        G[5 * 9 + c] = Q[1][k];
        G[5 * 9 + c + 1] = Q[0][k];
    }
}

// Integrates the coupling of the nodal and bubble strains, and the bubbles' own stiffness, which
// is inverted in place. The true bubble strain is G * det0 / detJ. As G changes sign with the
// Gauss coordinate, that scaling makes the bubbles do no work against a constant stress, so
// uniform strain states stay exact on distorted bricks.
bool ElemHexa::incompatibleModes(double* Kua, double* KaaInv) const {
    const double* D = materialMatrix;
    const double det0 = centreDetJ;
    for (int i = 0; i < 24 * 9; ++i) Kua[i] = 0.0;
    for (int i = 0; i < 81; ++i) KaaInv[i] = 0.0;
    for (int p = 0; p < 8; ++p) {
        double B[6 * 24], G[54], P[54];
        solid::buildB(8, dNdx[p], B);
        modeStrainMatrix(p, G);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 9; ++c) {
                double s = 0.0;
                for (int m = 0; m < 6; ++m) s += D[6 * r + m] * G[9 * m + c];
                P[9 * r + c] = det0 * s;
            }
        for (int i = 0; i < 24; ++i)
            for (int c = 0; c < 9; ++c) {
                double s = 0.0;
                for (int r = 0; r < 6; ++r) s += B[24 * r + i] * P[9 * r + c];
                Kua[9 * i + c] += s;
            }
        // P already carries det0, so this gives det0^2 / detJ in total: two strain factors times
        // the volume weight. For det0 = 2 and detJ = 4 it is 1, while Kua gets plain det0 = 2, its
        // detJ having cancelled.
        const double f = det0 / detJ[p];
        for (int a = 0; a < 9; ++a)
            for (int c = 0; c < 9; ++c) {
                double s = 0.0;
                for (int r = 0; r < 6; ++r) s += G[9 * r + a] * P[9 * r + c];
                KaaInv[9 * a + c] += f * s;
            }
    }
    return invertSmall(9, KaaInv);
}

void ElemHexa::computeStiffnessMatrix(DenseMatrix& K) const {
    K.resize(24, 24, true);
    double* k = K.values.data();
    for (int p = 0; p < 8; ++p) {
        double B[6 * 24];
        solid::buildB(8, dNdx[p], B);
        solid::addBtDB(B, 24, materialMatrix, detJ[p], k);
    }
    double Kua[24 * 9], KaaInv[81];
    if (!incompatibleModes(Kua, KaaInv)) return;  // the plain trilinear brick
    // Condensation: with no load on the bubbles their amplitudes are -Kaa^-1 Kua^T u, so the nodal
    // stiffness becomes K - Kua Kaa^-1 Kua^T. The plain stiffness must already be summed in k.
    double C[9 * 24];  // Kaa^-1 Kua^T
    for (int a = 0; a < 9; ++a)
        for (int j = 0; j < 24; ++j) {
            double s = 0.0;
            for (int c = 0; c < 9; ++c) s += KaaInv[9 * a + c] * Kua[9 * j + c];
            C[24 * a + j] = s;
        }
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j) {
            double s = 0.0;
            for (int a = 0; a < 9; ++a) s += Kua[9 * i + a] * C[24 * a + j];
            k[24 * i + j] -= s;
        }
    // Symmetric to round-off; make it exactly so.
    for (int i = 0; i < 24; ++i)
        for (int j = i + 1; j < 24; ++j) k[24 * i + j] = k[24 * j + i] = 0.5 * (k[24 * i + j] + k[24 * j + i]);
}

void ElemHexa::computeMassMatrix(DenseMatrix& M) const {
    M.resize(24, 24, true);
    const double rho = propertyRecord->materialRecord->rho;
    // The mass is the same in all three directions, so an 8x8 node matrix is integrated once and
    // spread out: M8[10], nodes 1 and 2, goes to M[3][6], M[4][7] and M[5][8]. The bubbles carry
    // no mass.
    double M8[64] = {};
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < 64; ++i) M8[i] += rho * detJ[p] * hexaGaussTable[p].NtN[i];
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            for (int d = 0; d < 3; ++d) M[3 * a + d][3 * b + d] = M8[8 * a + b];
}

void ElemHexa::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* u) const {
    KG.resize(24, 24, true);
    for (int p = 0; p < 8; ++p) {
        double B[6 * 24], eps[6], sigma[6];
        solid::buildB(8, dNdx[p], B);
        // The stress here comes from the nodal displacements alone, without the bubble strains
        // that gaussStresses adds.
        solid::multiplyB(B, 24, u, eps);
        solid::multiplyD(materialMatrix, eps, sigma);
        solid::addInitialStress(8, dNdx[p], sigma, detJ[p], KG.values.data());
    }
}

void ElemHexa::gaussStresses(const double* u, double sigma[8][6]) const {
    // The amplitudes stay zero if the bubble stiffness cannot be inverted. The stresses are then
    // those of the plain brick, in line with computeStiffnessMatrix.
    double alpha[9] = {};
    double Kua[24 * 9], KaaInv[81];
    if (incompatibleModes(Kua, KaaInv)) {
        double h[9];
        for (int c = 0; c < 9; ++c) {
            double s = 0.0;
            for (int i = 0; i < 24; ++i) s += Kua[9 * i + c] * u[i];
            h[c] = s;
        }
        for (int a = 0; a < 9; ++a) {
            double s = 0.0;
            for (int c = 0; c < 9; ++c) s += KaaInv[9 * a + c] * h[c];
            alpha[a] = -s;
        }
    }
    for (int p = 0; p < 8; ++p) {
        double B[6 * 24], G[54], eps[6];
        solid::buildB(8, dNdx[p], B);
        solid::multiplyB(B, 24, u, eps);
        modeStrainMatrix(p, G);
        // This must be the same factor as in incompatibleModes, or the stresses would not belong
        // to the displacements the stiffness produced.
        const double f = centreDetJ / detJ[p];
        for (int r = 0; r < 6; ++r) {
            double s = 0.0;
            for (int c = 0; c < 9; ++c) s += G[9 * r + c] * alpha[c];
            eps[r] += f * s;
        }
        solid::multiplyD(materialMatrix, eps, sigma[p]);
    }
}

float ElemHexa::getMaxVonMisesStress(const double* u) const {
    double sigma[8][6];
    // The maximum is taken over the Gauss points, so extrapolated nodal stresses from
    // computeStresses can exceed it.
    gaussStresses(u, sigma);
    return solid::maxVonMises(sigma, 8);
}

bool ElemHexa::computeStresses(const double* u, bool atNodes, float* out) const {
    double sigma[8][6];
    gaussStresses(u, sigma);
    for (int a = 0; a < 8; ++a) {
        double s[6] = {};
        if (atNodes) {
            const double na[3] = {detail::kHexaNodeXi[a], detail::kHexaNodeEta[a], detail::kHexaNodeZeta[a]};
            for (int j = 0; j < 8; ++j) {
                const HexaGaussPoint& gp = hexaGaussTable[j];
                // Linear extrapolation from the Gauss points to the corner. Dividing by the
                // point's own coordinate gives about +1.732 on the node's side and -1.732 on the
                // other, so the factors are 1.366 and -0.366. The eight weights sum to 1, which
                // keeps a constant stress unchanged.
                const double w = ((na[0] / gp.xi) * 0.5 + 0.5) * ((na[1] / gp.eta) * 0.5 + 0.5) * ((na[2] / gp.zeta) * 0.5 + 0.5);
                for (int c = 0; c < 6; ++c) s[c] += w * sigma[j][c];
            }
        } else {
            // Without extrapolation each node gets the stress of its nearest Gauss point. The two
            // orders differ, node 0 reading point 4, so the table keeps the output in node order.
            for (int c = 0; c < 6; ++c) s[c] = sigma[kNodeGaussPoint[a]][c];
        }
        solid::writeStress(s, out + 6 * a);
    }
    return true;
}

}  // namespace ZELTO
