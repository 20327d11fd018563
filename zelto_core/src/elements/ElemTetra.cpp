#include "elements/ElemTetra.h"

#include <cmath>

#include "Zelto.h"
#include "elements/Properties.h"
#include "elements/SolidCommon.h"

namespace ZELTO {

namespace {
// Faces with outward right-hand normals for node 3 on the side of
// (x1 - x0) x (x2 - x0).
constexpr int kTetraFaces[4][4] = {{0, 2, 1, -1}, {0, 1, 3, -1}, {1, 2, 3, -1}, {0, 3, 2, -1}};
}  // namespace

ElemTetra::ElemTetra(int property, const int n[4]) : Elem(ElemType::Tetra, property, 4, 3, n) {
    faceTable_ = kTetraFaces;
    numFaces_ = 4;
}

ZELTO_ERROR ElemTetra::prepare(const Property* property, const float* xyz, int numNodes) {
    ZELTO_ERROR code;
    propertyRecord = beginPrepare<PropertySolid>(property, xyz, numNodes, true, code);
    if (propertyRecord == nullptr) return code;
    computeSolidMaterialMatrix(*propertyRecord->materialRecord);

    double X[4][3];
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < 3; ++i) X[a][i] = nodeCoordinates(nodes[a])[i];
    double E[9];  // edge matrix, rows x1 - x0, x2 - x0, x3 - x0
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) E[3 * r + i] = X[r + 1][i] - X[0][i];
    const double det = E[0] * (E[4] * E[8] - E[5] * E[7]) - E[1] * (E[3] * E[8] - E[5] * E[6]) +
                       E[2] * (E[3] * E[7] - E[4] * E[6]);
    const double vol = det * 0.1666666716337204;  // the single-precision sixth
    if (!(vol > 0.0) || !std::isfinite(vol)) return fail(ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME);
    volume = vol;
    // With x = x0 + sum_r N_r e_r, the gradient of N_1 is (e2 x e3) / det and
    // so on cyclically (the rows of the inverse of the edge columns), divided
    // here by six times the volume; N_0 = 1 - N_1 - N_2 - N_3.
    const double* e1 = E;
    const double* e2 = E + 3;
    const double* e3 = E + 6;
    auto cross = [](const double* a, const double* b, double* c) {
        c[0] = a[1] * b[2] - a[2] * b[1];
        c[1] = a[2] * b[0] - a[0] * b[2];
        c[2] = a[0] * b[1] - a[1] * b[0];
    };
    double g[4][3];
    cross(e2, e3, g[1]);
    cross(e3, e1, g[2]);
    cross(e1, e2, g[3]);
    const double sixV = volume * 6.0;
    for (int a = 1; a < 4; ++a)
        for (int i = 0; i < 3; ++i) g[a][i] /= sixV;
    for (int i = 0; i < 3; ++i) g[0][i] = -(g[1][i] + g[2][i] + g[3][i]);
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < 3; ++i) shapeGradients[3 * a + i] = g[a][i];
    return static_cast<ZELTO_ERROR>(status = ERR_NONE);
}

void ElemTetra::computeStiffnessMatrix(DenseMatrix& K) const {
    K.resize(12, 12, true);
    double B[6 * 12];
    solid::buildB(4, shapeGradients, B);
    solid::addBtDB(B, 12, materialMatrix, volume, K.values.data());
}

void ElemTetra::computeMassMatrix(DenseMatrix& M) const {
    M.resize(12, 12, true);
    const double m = static_cast<double>(propertyRecord->materialRecord->rho) * volume / 4.0;
    for (int i = 0; i < 12; ++i) M[i][i] = m;
}

void ElemTetra::stress(const double* u, double sigma[6]) const {
    double B[6 * 12], eps[6];
    solid::buildB(4, shapeGradients, B);
    solid::multiplyB(B, 12, u, eps);
    solid::multiplyD(materialMatrix, eps, sigma);
}

void ElemTetra::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* u) const {
    KG.resize(12, 12, true);
    double sigma[6];
    stress(u, sigma);
    solid::addInitialStress(4, shapeGradients, sigma, volume, KG.values.data());
}

float ElemTetra::getMaxVonMisesStress(const double* u) const {
    double sigma[6];
    stress(u, sigma);
    return static_cast<float>(std::sqrt(0.5 * solid::doubledVonMisesSquared(sigma)));
}

bool ElemTetra::computeStresses(const double* u, bool, float* out) const {
    double sigma[6];
    stress(u, sigma);
    for (int a = 0; a < 4; ++a) solid::writeStress(sigma, out + 6 * a);
    return true;
}

}  // namespace ZELTO
