/*
 * Gives one node a mass and a rotational inertia without adding any stiffness. prepare must
 * succeed first: it stores the property record that computeMassMatrix dereferences and checks the
 * rotation that turns the inertia into global axes.
 */
#include "elements/ElemPointMass.h"

#include <cmath>

#include "Zelto.h"
#include "elements/Properties.h"

namespace ZELTO {

ElemPointMass::ElemPointMass(int property, int node, const float* r)
    : Elem(ElemType::PointMass, property, 1, 6, &node) {
    if (r != nullptr)
        for (int i = 0; i < 9; ++i) rotation[i] = r[i];
}

ZELTO_ERROR ElemPointMass::prepare(const Property* property, const float* xyz, int numNodes) {
    ZELTO_ERROR code;
    propertyRecord = beginPrepare<PropertyPointMass>(property, xyz, numNodes, false, code);
    if (propertyRecord == nullptr) return code;
    // A mass that its property refused (status 4) is never computed with.
    if (propertyRecord->status != ERR_NONE) return fail(static_cast<ZELTO_ERROR>(propertyRecord->status));
    // R R^T = I to the precision of the nine floats given.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += static_cast<double>(rotation[3 * i + k]) * rotation[3 * j + k];
            // Written as a negated <= so that a NaN entry fails too. A matrix scaled by 1.0001
            // gives a diagonal of about 1.0002, off by 2e-4, and is refused.
            if (!(std::abs(s - (i == j ? 1.0 : 0.0)) <= 1e-4)) return fail(ERR_POINT_MASS_ROTATION_INVALID);
        }
    return static_cast<ZELTO_ERROR>(status = ERR_NONE);
}

void ElemPointMass::computeStiffnessMatrix(DenseMatrix& K) const { K.resize(6, 6, true); }

void ElemPointMass::computeGeometricStiffnessMatrix(DenseMatrix& KG, const double*) const { KG.resize(6, 6, true); }

void ElemPointMass::computeMassMatrix(DenseMatrix& M) const {
    M.resize(6, 6, true);
    const PropertyPointMass& p = *propertyRecord;
    const double m = p.mass;
    M[0][0] = M[1][1] = M[2][2] = m;
    const double I[3][3] = {{p.Ixx, p.Ixy, p.Ixz}, {p.Ixy, p.Iyy, p.Iyz}, {p.Ixz, p.Iyz, p.Izz}};
    // The inertia becomes R I R^T, in two steps through RI. With a 90 degree turn about z, Iyy
    // lands in M[3][3].
    double RI[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            double s = 0.0;
            for (int l = 0; l < 3; ++l) s += static_cast<double>(rotation[3 * i + l]) * I[l][k];
            RI[i][k] = s;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += RI[i][k] * static_cast<double>(rotation[3 * j + k]);
            // Only the rotational block is filled, so translation and rotation stay uncoupled, as
            // for a centre of mass at the node.
            M[3 + i][3 + j] = s;
        }
}

}  // namespace ZELTO
