// 4-node shell: a flat element in the mean plane of its nodes joined to them
// by rigid offsets; bilinear membrane with four condensed incompatible modes,
// drilling penalty, Discrete Kirchhoff Quadrilateral bending, lumped mass.
#pragma once

#include "elements/Elem.h"

namespace ZELTO {

class PropertyShell;

class ElemQuad final : public Elem {
public:
    ElemQuad(int property, const int nodes[4]);

    ZELTO_ERROR prepare(const Property* property, const float* nodeXyz, int numNodes) override;
    int getNumFaceNodes(int) const override { return 4; }
    void computeStiffnessMatrix(DenseMatrix& K) const override;
    void computeMassMatrix(DenseMatrix& M) const override;
    void computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* displacements) const override;
    float getMaxVonMisesStress(const double* displacements) const override;
    int getNumStressPoints() const override { return 8; }
    bool computeStresses(const double* displacements, bool atNodes, float* out) const override;

    const PropertyShell* propertyRecord = nullptr;
    double jacobians[4][4] = {};  // per Gauss point: x,xi  y,xi  x,eta  y,eta
    double detJ[4] = {};
    double invJ[4][4] = {};        // per Gauss point: xi,x  eta,x  xi,y  eta,y
    double localCoords[8] = {};    // x_a (4), then y_a (4), relative to the centroid
    double offsets[4] = {};        // z_a: node distance from the mean plane
    double area = 0.0;
    double axes[9] = {};           // rows e1, e2, e3 (the normal)
    double dNdx[4][4][2] = {};     // per Gauss point and node: dN/dx, dN/dy (local)

    // DKQ curvature matrix (3 x 12) at Gauss point i.
    void bendingStrainMatrix(int i, double Bb[36]) const;
    // local = T global (24 x 24) with the rigid offsets.
    void buildTransformation(double* T) const;

private:
    // The transformation T (24 x 24) and the local DOFs dl = T d.
    void localDofs(const double* d, double* T, double* dl) const;
    struct Recovery;
    void recoverStresses(const double* d, Recovery& r) const;
};

}  // namespace ZELTO
