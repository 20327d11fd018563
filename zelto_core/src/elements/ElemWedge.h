// 6-node wedge: a trilinear brick collapsed along its eta = +1 edges, 2x2x2
// Gauss integration, consistent mass.
#pragma once

#include "elements/Elem.h"

namespace ZELTO {

class PropertySolid;

class ElemWedge final : public Elem {
public:
    ElemWedge(int property, const int nodes[6]);

    ZELTO_ERROR prepare(const Property* property, const float* nodeXyz, int numNodes) override;
    int getNumFaceNodes(int face) const override { return face < 2 ? 3 : 4; }
    void computeStiffnessMatrix(DenseMatrix& K) const override;
    void computeMassMatrix(DenseMatrix& M) const override;
    void computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* displacements) const override;
    float getMaxVonMisesStress(const double* displacements) const override;
    int getNumStressPoints() const override { return 6; }
    bool computeStresses(const double* displacements, bool atNodes, float* out) const override;

    const PropertySolid* propertyRecord = nullptr;
    double detJ[8] = {};      // Jacobian determinant at each Gauss point
    double dNdx[8][18] = {};  // per Gauss point: dN_a/dx_j at [3a + j]

private:
    void gaussStresses(const double* u, double sigma[8][6]) const;
};

}  // namespace ZELTO
