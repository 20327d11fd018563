// The beam, whose computations have not landed yet: each refuses to be
// prepared (45) so that no analysis runs with them, and their matrices are
// zero-sized.
#include "Zelto.h"
#include "elements/ElemBeam.h"
#include "elements/Properties.h"

namespace ZELTO {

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
