// Element classes whose computations have not landed yet: each refuses to be
// prepared (45) so that no analysis runs with them, and their matrices are
// zero-sized.
#include "Zelto.h"
#include "elements/ElemBeam.h"
#include "elements/ElemQuad.h"
#include "elements/ElemTria.h"
#include "elements/Properties.h"

namespace ZELTO {

namespace {
constexpr int kShellFacesTria[2][4] = {{0, 1, 2, -1}, {0, 2, 1, -1}};
constexpr int kShellFacesQuad[2][4] = {{0, 1, 2, 3}, {0, 3, 2, 1}};
}  // namespace

ElemTria::ElemTria(int property, const int n[3]) : Elem(ElemType::Tria, property, 3, 6, n) {
    faceTable_ = kShellFacesTria;
    numFaces_ = 2;
}
ZELTO_ERROR ElemTria::prepare(const Property*, const float*, int) { return fail(ERR_ACTION_NOT_SUPPORTED); }
void ElemTria::computeStiffnessMatrix(DenseMatrix& K) const { K.resize(18, 18, true); }
void ElemTria::computeMassMatrix(DenseMatrix& M) const { M.resize(18, 18, true); }
void ElemTria::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double*) const { KG.resize(18, 18, true); }
float ElemTria::getMaxVonMisesStress(const double*) const { return 0.0f; }
bool ElemTria::computeStresses(const double*, bool, float*) const { return false; }

ElemQuad::ElemQuad(int property, const int n[4]) : Elem(ElemType::Quad, property, 4, 6, n) {
    faceTable_ = kShellFacesQuad;
    numFaces_ = 2;
}
ZELTO_ERROR ElemQuad::prepare(const Property*, const float*, int) { return fail(ERR_ACTION_NOT_SUPPORTED); }
void ElemQuad::computeStiffnessMatrix(DenseMatrix& K) const { K.resize(24, 24, true); }
void ElemQuad::computeMassMatrix(DenseMatrix& M) const { M.resize(24, 24, true); }
void ElemQuad::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double*) const { KG.resize(24, 24, true); }
float ElemQuad::getMaxVonMisesStress(const double*) const { return 0.0f; }
bool ElemQuad::computeStresses(const double*, bool, float*) const { return false; }

ElemBeam::ElemBeam(int property, const int n[2], const float up[3]) : Elem(ElemType::Beam, property, 2, 6, n) {
    if (up != nullptr)
        for (int i = 0; i < 3; ++i) upVector[i] = up[i];
}
ZELTO_ERROR ElemBeam::prepare(const Property*, const float*, int) { return fail(ERR_ACTION_NOT_SUPPORTED); }
void ElemBeam::computeStiffnessMatrix(DenseMatrix& K) const { K.resize(12, 12, true); }
void ElemBeam::computeMassMatrix(DenseMatrix& M) const { M.resize(12, 12, true); }
void ElemBeam::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double*) const { KG.resize(12, 12, true); }
float ElemBeam::getMaxVonMisesStress(const double*) const { return 0.0f; }
int ElemBeam::getNumStressPoints() const { return 0; }
bool ElemBeam::computeStresses(const double*, bool, float*) const { return false; }

ZELTO_ERROR PropertyBeam::prepare(const MaterialRecord* record) {
    materialRecord = record;
    clearSection();
    sectionCache.clear();
    return ERR_ACTION_NOT_SUPPORTED;
}

}  // namespace ZELTO
