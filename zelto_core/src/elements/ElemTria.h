// 3-node flat shell: constant-strain membrane, drilling penalty, Discrete
// Kirchhoff Triangle bending, lumped mass with rotary inertia.
#pragma once

#include "elements/Elem.h"

namespace ZELTO {

class PropertyShell;

class ElemTria final : public Elem {
public:
    ElemTria(int property, const int nodes[3]);

    ZELTO_ERROR prepare(const Property* property, const float* nodeXyz, int numNodes) override;
    int getNumFaceNodes(int) const override { return 3; }
    void computeStiffnessMatrix(DenseMatrix& K) const override;
    void computeMassMatrix(DenseMatrix& M) const override;
    void computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* displacements) const override;
    float getMaxVonMisesStress(const double* displacements) const override;
    int getNumStressPoints() const override { return 6; }
    bool computeStresses(const double* displacements, bool atNodes, float* out) const override;

    const PropertyShell* propertyRecord = nullptr;
    double localCoords[6] = {};  // x0, y0, x1, y1, x2, y2 relative to node 0
    double area = 0.0;
    double axes[9] = {};  // rows e1, e2, e3 (the normal) in global coordinates
    // dN0/dx, dN1/dx, dN2/dx, dN0/dy, dN1/dy, dN2/dy of the linear functions.
    // (dN2/dx = -y1/2A is kept: node 1 lies on the local x axis only up to the
    // rounding of the single-precision frame, and dropping it would make a
    // rigid translation strain the element.)
    double shapeDerivatives[6] = {};

    // DKT curvature matrix (3 x 9, rows kx, ky, 2kxy over w, thx, thy per
    // node) at side midpoint p (0: side 0-1, 1: side 1-2, 2: side 2-0).
    void bendingStrainMatrix(int p, double Bb[27]) const;

private:
    struct Recovery;
    void recoverStresses(const double* d, Recovery& r) const;
};

}  // namespace ZELTO
