// A concentrated mass with a rotational inertia tensor at one node.
#pragma once

#include "elements/Elem.h"

namespace ZELTO {

class PropertyPointMass;

class ElemPointMass final : public Elem {
public:
    // rotation: nine floats, row-major, from the property's axes to global
    // axes; null means the identity.
    ElemPointMass(int property, int node, const float* rotation);

    ZELTO_ERROR prepare(const Property* property, const float* nodeXyz, int numNodes) override;
    int getNumFaceNodes(int) const override { return 0; }
    int getDofNode(int) const override { return nodes[0]; }
    int getDofNodalDof(int elementDof) const override { return elementDof; }
    void computeStiffnessMatrix(DenseMatrix& K) const override;
    void computeMassMatrix(DenseMatrix& M) const override;
    void computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* displacements) const override;
    float getMaxVonMisesStress(const double*) const override { return 0.0f; }
    int getNumStressPoints() const override { return 0; }
    bool computeStresses(const double*, bool, float*) const override { return false; }

    const PropertyPointMass* propertyRecord = nullptr;
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

}  // namespace ZELTO
