/*
 * Turns the input values of shells, solids, point masses and beams into the constants derived from
 * them, and rejects input that cannot be used. Each prepare overwrites what an earlier call
 * derived, so it can run again after the input or the material changed. The shell, solid and beam
 * versions keep the record pointer even when it is null and then return the missing-material code.
 * The beam version is the one with real work: it runs the section calculator, rounds its doubles
 * to float and multiplies by the moduli.
 */
#include "elements/Properties.h"

#include <algorithm>
#include <cmath>

#include "Zelto.h"
#include "section/BeamSection.h"

namespace ZELTO {

ZELTO_ERROR PropertyShell::prepare(const MaterialRecord* record) {
    materialRecord = record;
    if (record == nullptr) return ERR_MATERIAL_DOES_NOT_EXIST;
    // The test is written as a negated conjunction so that a NaN thickness fails it too. A
    // thickness of 0.5 gives a factor of 6 / 0.25 = 24.
    if (!(std::isfinite(thickness) && thickness > 0.0f)) return ERR_ZERO_OR_NEGATIVE_SHELL_THICKNESS;
    bendingStressFactor = 6.0f / (thickness * thickness);
    return ERR_NONE;
}

ZELTO_ERROR PropertySolid::prepare(const MaterialRecord* record) {
    materialRecord = record;
    return record == nullptr ? ERR_MATERIAL_DOES_NOT_EXIST : ERR_NONE;
}

ZELTO_ERROR PropertyPointMass::prepare(const MaterialRecord*) {
    bool finite = true;
    for (float v : {mass, Ixx, Iyy, Izz, Ixy, Ixz, Iyz}) finite = finite && std::isfinite(v);
    // The inertia tensor must be positive semidefinite: no negative moment
    // of inertia about any axis (its diagonal, principal minors and
    // determinant not below zero, to rounding).
    bool inertia = finite;
    if (finite) {
        const double a = Ixx, b = Iyy, c = Izz, d = Ixy, e = Ixz, f = Iyz;
        // The largest entry sets the scale: products of two entries are compared with s^2 and the
        // determinant with s^3, so the verdict does not depend on the units. An all-zero tensor
        // gives s = 0 and passes, which allows a pure mass.
        const double s = std::max({std::abs(a), std::abs(b), std::abs(c), std::abs(d), std::abs(e), std::abs(f)});
        const double tol = 1e-6;
        inertia = a >= 0.0 && b >= 0.0 && c >= 0.0 && a * b - d * d >= -tol * s * s && a * c - e * e >= -tol * s * s &&
                  b * c - f * f >= -tol * s * s &&
                  a * (b * c - f * f) - d * (d * c - f * e) + e * (d * f - b * e) >= -tol * s * s * s;
    }
    status = (finite && mass > 0.0f && inertia) ? ERR_NONE : ERR_NEGATIVE_POINT_MASS;
    return static_cast<ZELTO_ERROR>(status);
}

PropertyBeam::PropertyBeam(int material, int numCoords, const float* c) : Property(material) {
    // A null pointer or a count of zero or less leaves coords empty; prepare then gets the code
    // for insufficient coordinates.
    if (c != nullptr && numCoords > 0) coords.assign(c, c + numCoords);
}

void PropertyBeam::clearSection() {
    probeCoords.clear();
    probeValues.clear();
    area = principalInertia1 = principalInertia2 = polarInertia = torsionConstant = principalAngle = 0.0f;
    centroid[0] = centroid[1] = shearCenter[0] = shearCenter[1] = 0.0f;
    axialStiffness = bendingStiffness1 = bendingStiffness2 = torsionalStiffness = 0.0f;
}

ZELTO_ERROR PropertyBeam::prepare(const MaterialRecord* record) {
    materialRecord = record;
    // Cached entries contain the moduli of the material they were computed with, so they must go
    // before a new record is used.
    sectionCache.clear();
    clearSection();
    if (record == nullptr) return ERR_MATERIAL_DOES_NOT_EXIST;
    BeamSectionResult r;
    // The null shear matrix selects the identity, so the torsion constant is purely geometric and
    // G is applied below.
    const ZELTO_ERROR code = calculateSectionProperties(static_cast<int>(coords.size()), coords.data(), r, nullptr);
    if (code != ERR_NONE) {
        clearSection();
        return code;
    }
    const BeamSectionProperties& p = r.properties;
    area = static_cast<float>(p.area);
    principalInertia1 = static_cast<float>(p.principalInertia1);
    principalInertia2 = static_cast<float>(p.principalInertia2);
    polarInertia = static_cast<float>(p.principalInertia1 + p.principalInertia2);
    torsionConstant = static_cast<float>(p.torsionConstant);
    principalAngle = static_cast<float>(p.principalAngle);
    centroid[0] = static_cast<float>(p.centroid[0]);
    centroid[1] = static_cast<float>(p.centroid[1]);
    shearCenter[0] = static_cast<float>(p.shearCenter[0]);
    shearCenter[1] = static_cast<float>(p.shearCenter[1]);
    probeCoords.assign(r.probeCoords.begin(), r.probeCoords.end());
    probeValues.assign(r.probeValues.begin(), r.probeValues.end());
    // The products use the constants already rounded to float, so they agree with the stored
    // values.
    axialStiffness = record->E * area;
    bendingStiffness1 = record->E * principalInertia1;
    bendingStiffness2 = record->E * principalInertia2;
    torsionalStiffness = record->G * torsionConstant;
    return ERR_NONE;
}

}  // namespace ZELTO
