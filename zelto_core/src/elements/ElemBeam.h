// 2-node Euler-Bernoulli beam with uniform Saint-Venant torsion; its section
// comes from a PropertyBeam. The centroid and the shear centre may lie off the
// element axis: rigid links carry the axial terms to the centroid and the
// transverse ones to the shear centre (stiffness, stresses) or everything to
// the centroid (mass, geometric stiffness).
#pragma once

#include "elements/Elem.h"

namespace ZELTO {

class PropertyBeam;

class ElemBeam final : public Elem {
public:
    // upVector: the direction of the section's vertical axis Y (copied).
    ElemBeam(int property, const int nodes[2], const float upVector[3]);

    ZELTO_ERROR prepare(const Property* property, const float* nodeXyz, int numNodes) override;
    int getNumFaceNodes(int) const override { return 0; }
    void computeStiffnessMatrix(DenseMatrix& K) const override;
    void computeMassMatrix(DenseMatrix& M) const override;
    void computeGeometricStiffnessMatrix(DenseMatrix& KG, const double* displacements) const override;
    float getMaxVonMisesStress(const double* displacements) const override;
    int getNumStressPoints() const override;
    // Stresses at the probing points, in the beam's local axes (e1, section
    // X, section Y): 11 normal, 12 and 13 torsional shear. atNodes is ignored.
    bool computeStresses(const double* displacements, bool atNodes, float* out) const override;

    const PropertyBeam* propertyRecord = nullptr;
    float upVector[3] = {0, 0, 1};
    double length = 0.0;
    double axialStiffness = 0.0;      // E A
    double bendingStiffness1 = 0.0;   // E I1 (about principal axis 1)
    double bendingStiffness2 = 0.0;   // E I2
    double torsionalStiffness = 0.0;  // G J
    double axialModulus = 0.0;        // axial strain to axial stress
    double torsionStressScale = 0.0;  // (twist rate x probing value) to shear stress
    const float* probeValues = nullptr;
    double stiffnessTransform[144] = {};  // stiffness and stresses (centroid / shear centre)
    double centroidTransform[144] = {};   // mass and geometric stiffness (centroid)

    double axes[9] = {};  // rows e1 (node 0 to 1), p1, p2 (principal axes of the section)

private:
    // Normal stress and torsional shear (principal components) at probing
    // point `point` of end `end` (0: node 0, 1: node 1).
    void sectionStress(const double q[12], int point, int end, double& sigma, double& tauU, double& tauV) const;
    void localDisplacements(const double* transform, const double* u, double q[12]) const;
};

}  // namespace ZELTO
