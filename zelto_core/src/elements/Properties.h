// The four property classes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "elements/Elem.h"

namespace ZELTO {

// A shell's thickness.
class PropertyShell final : public Property {
public:
    PropertyShell(int material, float thickness) : Property(material), thickness(thickness) {}
    // Stores the material; bendingStressFactor = 6 / thickness^2 (single
    // precision). 5 without a material, 18 for a thickness that is not finite
    // and positive.
    ZELTO_ERROR prepare(const MaterialRecord* materialRecord) override;

    float thickness;
    float bendingStressFactor = 0.0f;  // surface stress of a unit moment per unit width
};

// A solid needs only its material.
class PropertySolid final : public Property {
public:
    explicit PropertySolid(int material) : Property(material) {}
    // Stores the material; 5 without one.
    ZELTO_ERROR prepare(const MaterialRecord* materialRecord) override;
};

// A concentrated mass with its inertia tensor about the node, in the
// property's axes. It has no material (material index 0, record never set).
class PropertyPointMass final : public Property {
public:
    PropertyPointMass(float mass, float Ixx, float Iyy, float Izz, float Ixy, float Ixz, float Iyz)
        : Property(0), mass(mass), Ixx(Ixx), Iyy(Iyy), Izz(Izz), Ixy(Ixy), Ixz(Ixz), Iyz(Iyz) {}
    // 4 when the mass is not positive or any of the seven values is not
    // finite, else 0; the result is kept in status.
    ZELTO_ERROR prepare(const MaterialRecord* materialRecord) override;

    float mass, Ixx, Iyy, Izz, Ixy, Ixz, Iyz;
};

// One orthotropic section result shared by the beams of a property whose
// transverse shear stiffness normalises to the same key.
struct SectionCacheEntry {
    double torsionalStiffness = 0.0;  // torsion constant with the shear matrix (includes the moduli)
    double shearCenter[2] = {};       // section axes
    std::vector<float> probeValues;   // two per probing point
};
using SectionCacheKey = std::array<std::int64_t, 4>;

// A beam's cross-section and its constants.
class PropertyBeam final : public Property {
public:
    // `coords`: numCoords floats, x, y pairs of the section polyline (outer
    // loop, then holes, each closed by repeating its first point).
    PropertyBeam(int material, int numCoords, const float* coords);
    // Stores the material, empties the section cache and runs the section
    // calculator; on success copies the constants (rounded to float) and
    // computes the stiffness products with the material's E and G. On failure
    // the constants are 0, the probing arrays empty and the calculator's code
    // (6 to 13 or 17) is returned; 5 without a material.
    ZELTO_ERROR prepare(const MaterialRecord* materialRecord) override;

    std::vector<float> coords;
    std::vector<float> probeCoords;  // principal (u, v) per probing point
    std::vector<float> probeValues;  // torsional shear per unit twist rate and shear modulus
    float area = 0.0f;
    float principalInertia1 = 0.0f;
    float principalInertia2 = 0.0f;
    float polarInertia = 0.0f;
    float torsionConstant = 0.0f;
    float principalAngle = 0.0f;  // radians
    float centroid[2] = {};
    float shearCenter[2] = {};
    float axialStiffness = 0.0f;      // E A
    float bendingStiffness1 = 0.0f;   // E I1
    float bendingStiffness2 = 0.0f;   // E I2
    float torsionalStiffness = 0.0f;  // G J
    // Written by the beam elements' prepare (one thread), emptied by prepare.
    mutable std::map<SectionCacheKey, SectionCacheEntry> sectionCache;

private:
    void clearSection();
};

}  // namespace ZELTO
