/*
 * Computes the matrices and stresses of a six-node wedge by summing over the eight Gauss points of
 * a collapsed brick. prepare must succeed first: it fills detJ and dNdx, from which the other
 * methods work without going back to the coordinates. gaussStresses turns displacements into
 * stresses at those points and serves the geometric stiffness, the von Mises maximum and the
 * output, which passes through the eight brick corners to reach the six nodes.
 */
#include "elements/ElemWedge.h"

#include <cmath>

#include "Zelto.h"
#include "elements/MathHelpers.h"
#include "elements/Properties.h"
#include "elements/SolidCommon.h"

namespace ZELTO {

namespace {
// Each face winds so that its normal points outwards for an element that prepare accepts. The two
// triangles come first, as getNumFaceNodes assumes.
constexpr int kWedgeFaces[5][4] = {{0, 2, 1, -1}, {3, 4, 5, -1}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}};
// Corners of the parent brick in node order, and the Gauss point in each
// corner's octant.
constexpr double kCornerXi[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
constexpr double kCornerEta[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
constexpr double kCornerZeta[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
// The first four points of wedgeGaussTable belong to the zeta = +1 corners, so corner 0 takes
// point 4. This list has to follow the table's order.
constexpr int kCornerGaussPoint[8] = {4, 5, 6, 7, 0, 1, 2, 3};
}  // namespace

ElemWedge::ElemWedge(int property, const int n[6]) : Elem(ElemType::Wedge, property, 6, 3, n) {
    faceTable_ = kWedgeFaces;
    numFaces_ = 5;
}

ZELTO_ERROR ElemWedge::prepare(const Property* property, const float* xyz, int numNodes) {
    ZELTO_ERROR code;
    propertyRecord = beginPrepare<PropertySolid>(property, xyz, numNodes, true, code);
    if (propertyRecord == nullptr) return code;
    computeSolidMaterialMatrix(*propertyRecord->materialRecord);

    double X[6][3];
    for (int a = 0; a < 6; ++a)
        for (int k = 0; k < 3; ++k) X[a][k] = nodeCoordinates(nodes[a])[k];
    for (int i = 0; i < 8; ++i) {
        // Refuses inverted, flat and undefined shapes alike.
        if (!solid::gaussPointGeometry<6>(X, wedgeGaussTable[i].dN, detJ[i], dNdx[i]))
            return fail(ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME);
    }
    return static_cast<ZELTO_ERROR>(status = ERR_NONE);
}

void ElemWedge::computeStiffnessMatrix(DenseMatrix& K) const {
    K.resize(18, 18, true);
    for (int p = 0; p < 8; ++p) {
        double B[6 * 18];
        solid::buildB(6, dNdx[p], B);
        // The weights of the 2x2x2 Gauss rule are all 1, so detJ alone is the volume weight.
        solid::addBtDB(B, 18, materialMatrix, detJ[p], K.values.data());
    }
}

void ElemWedge::computeMassMatrix(DenseMatrix& M) const {
    M.resize(18, 18, true);
    const double rho = propertyRecord->materialRecord->rho;
    double M6[36] = {};
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < 36; ++i) M6[i] += rho * detJ[p] * wedgeGaussTable[p].NtN[i];
    // One scalar 6 x 6 block serves x, y and z: M6[10], for nodes 1 and 4, goes to M[3][12],
    // M[4][13] and M[5][14].
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            for (int d = 0; d < 3; ++d) M[3 * a + d][3 * b + d] = M6[6 * a + b];
}

void ElemWedge::gaussStresses(const double* u, double sigma[8][6]) const {
    for (int p = 0; p < 8; ++p) {
        double B[6 * 18], eps[6];
        solid::buildB(6, dNdx[p], B);
        solid::multiplyB(B, 18, u, eps);
        solid::multiplyD(materialMatrix, eps, sigma[p]);
    }
}

void ElemWedge::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* u) const {
    KG.resize(18, 18, true);
    double sigma[8][6];
    gaussStresses(u, sigma);
    for (int p = 0; p < 8; ++p) solid::addInitialStress(6, dNdx[p], sigma[p], detJ[p], KG.values.data());
}

float ElemWedge::getMaxVonMisesStress(const double* u) const {
    double sigma[8][6];
    gaussStresses(u, sigma);
    return solid::maxVonMises(sigma, 8);
}

bool ElemWedge::computeStresses(const double* u, bool atNodes, float* out) const {
    double sigma[8][6];
    gaussStresses(u, sigma);
    double corner[8][6] = {};
    for (int c = 0; c < 8; ++c) {
        if (atNodes) {
            for (int p = 0; p < 8; ++p) {
                const WedgeGaussPoint& gp = wedgeGaussTable[p];
                // Trilinear extrapolation: with points at 0.577 from the centre, a factor is 1.366
                // on the corner's own side and -0.366 on the far side. The pair sums to 1, so a
                // uniform stress stays unchanged.
                const double w = (0.5 + 0.5 * kCornerXi[c] / gp.xi) * (0.5 + 0.5 * kCornerEta[c] / gp.eta) *
                                 (0.5 + 0.5 * kCornerZeta[c] / gp.zeta);
                for (int k = 0; k < 6; ++k) corner[c][k] += w * sigma[p][k];
            }
        } else {
            for (int k = 0; k < 6; ++k) corner[c][k] = sigma[kCornerGaussPoint[c]][k];
        }
    }
    // Nodes 2 and 5 sit on the collapsed edges: the mean of the two corners there.
    double s[6][6];
    for (int k = 0; k < 6; ++k) {
        s[0][k] = corner[0][k];
        s[1][k] = corner[1][k];
        s[2][k] = 0.5 * (corner[2][k] + corner[3][k]);
        // Corners 2 and 3 share node 2, which shifts corners 4 and 5 to nodes 3 and 4.
        s[3][k] = corner[4][k];
        s[4][k] = corner[5][k];
        s[5][k] = 0.5 * (corner[6][k] + corner[7][k]);
    }
    for (int a = 0; a < 6; ++a) solid::writeStress(s[a], out + 6 * a);
    return true;
}

}  // namespace ZELTO
