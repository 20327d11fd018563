// 8-node hexahedron: trilinear brick with nine incompatible modes condensed at
// element level, 2x2x2 Gauss integration, consistent mass.
#pragma once

#include "elements/Elem.h"

namespace ZELTO {

class PropertySolid;

class ElemHexa final : public Elem {
public:
    ElemHexa(int property, const int nodes[8]);

    ZELTO_ERROR prepare(const Property* property, const float* nodeXyz, int numNodes) override;
    int getNumFaceNodes(int) const override { return 4; }
    void computeStiffnessMatrix(DenseMatrix& K) const override;
    void computeMassMatrix(DenseMatrix& M) const override;
    void computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* displacements) const override;
    float getMaxVonMisesStress(const double* displacements) const override;
    int getNumStressPoints() const override { return 8; }
    bool computeStresses(const double* displacements, bool atNodes, float* out) const override;

    const PropertySolid* propertyRecord = nullptr;
    double detJ[8] = {};        // Jacobian determinant at each Gauss point
    double dNdx[8][24] = {};    // per Gauss point: dN_a/dx_j at [3a + j]
    double centreInvJ[9] = {};  // inverse Jacobian at the element centre
    double centreDetJ = 0.0;

private:
    // Kua (24x9) and the inverse of Kaa (9x9); false when Kaa is singular.
    bool incompatibleModes(double* Kua, double* KaaInv) const;
    void modeStrainMatrix(int point, double* G) const;
    void gaussStresses(const double* u, double sigma[8][6]) const;
};

}  // namespace ZELTO
