#include "elements/Properties.h"

#include <cmath>

#include "Zelto.h"

namespace ZELTO {

ZELTO_ERROR PropertyShell::prepare(const MaterialRecord* record) {
    materialRecord = record;
    if (record == nullptr) return ERR_MATERIAL_DOES_NOT_EXIST;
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
    status = (finite && mass > 0.0f) ? ERR_NONE : ERR_NEGATIVE_POINT_MASS;
    return static_cast<ZELTO_ERROR>(status);
}

PropertyBeam::PropertyBeam(int material, int numCoords, const float* c) : Property(material) {
    if (c != nullptr && numCoords > 0) coords.assign(c, c + numCoords);
}

void PropertyBeam::clearSection() {
    probeCoords.clear();
    probeValues.clear();
    area = principalInertia1 = principalInertia2 = polarInertia = torsionConstant = principalAngle = 0.0f;
    centroid[0] = centroid[1] = shearCenter[0] = shearCenter[1] = 0.0f;
    axialStiffness = bendingStiffness1 = bendingStiffness2 = torsionalStiffness = 0.0f;
}

}  // namespace ZELTO
