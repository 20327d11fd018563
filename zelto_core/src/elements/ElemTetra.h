// 4-node linear tetrahedron: constant strain, lumped mass.
#pragma once

#include "elements/Elem.h"

namespace ZELTO {

class PropertySolid;

class ElemTetra final : public Elem {
public:
    ElemTetra(int property, const int nodes[4]);

    ZELTO_ERROR prepare(const Property* property, const float* nodeXyz, int numNodes) override;
    // The face index is ignored because each side of a tetrahedron is a triangle.
    int getNumFaceNodes(int) const override { return 3; }
    void computeStiffnessMatrix(DenseMatrix& K) const override;
    void computeMassMatrix(DenseMatrix& M) const override;
    void computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* displacements) const override;
    float getMaxVonMisesStress(const double* displacements) const override;
    int getNumStressPoints() const override { return 4; }
    bool computeStresses(const double* displacements, bool atNodes, float* out) const override;

    // Null until assigned. The class stores only a pointer, which is why the forward declaration
    // above is enough here.
    const PropertySolid* propertyRecord = nullptr;
    double volume = 0.0;
    // The three derivatives of node a start at index 3a, so dN_2/dy is at 3 * 2 + 1 = 7.
    double shapeGradients[12] = {};  // dN_a/dx, dN_a/dy, dN_a/dz node by node (global axes)

private:
    void stress(const double* u, double sigma[6]) const;
};

}  // namespace ZELTO
