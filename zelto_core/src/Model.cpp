// Model definition: materials, orientations, nodes, constraints, multi-point
// constraints, loads, options and the clearing of each table.
//
// The operations check what their own arguments allow; references between
// entities are checked by the preprocessing of the next analysis. A failed
// operation stores nothing and changes no flag. A change clears the stage
// flags that it makes stale, so the next analysis repeats exactly the stages
// that depend on it.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "Zelto.h"
#include "elements/ElemBeam.h"
#include "elements/ElemHexa.h"
#include "elements/ElemPointMass.h"
#include "elements/ElemQuad.h"
#include "elements/ElemTetra.h"
#include "elements/ElemTria.h"
#include "elements/ElemWedge.h"
#include "elements/Properties.h"

namespace ZELTO {

namespace {

// Not-a-number and both infinities fail isfinite, so a true result means an ordinary number above
// zero. Very small positive values still pass.
bool positiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

// A value that the load operations drop: its magnitude is below the smallest
// normal float (zero included).
bool negligible(float v) { return std::fabs(v) < FLT_MIN; }

// The checks run in a fixed order, so with several bad constants only the first is named: modulus,
// then density, then ratio. Nothing is reported here; the caller passes the code to report().
ZELTO_ERROR checkIsotropic(float E, float nu, float rho) {
    if (!positiveFinite(E)) return ERR_ZERO_OR_NEGATIVE_YOUNGS_MODULUS;
    if (!positiveFinite(rho)) return ERR_ZERO_OR_NEGATIVE_DENSITY;
    // The range is tested as a negated "inside" condition because both comparisons are false for
    // not-a-number, which is then refused. The end values -1 and 0.5 are accepted.
    if (!(nu >= -1.0f && nu <= 0.5f)) return ERR_INCORRECT_POISSONS_RATIO;
    return ERR_NONE;
}

// The orthotropic constants must describe a positive definite compliance:
// positive finite moduli, finite ratios, and the conditions on the normal
// block (each squared ratio below the modulus ratio, positive determinant).
bool orthotropicAdmissible(float E1, float E2, float E3, float nu12, float nu13, float nu23, float G12, float G13,
                           float G23) {
    // The density is not part of this test; the callers check it separately afterwards with its
    // own error code.
    for (float v : {E1, E2, E3, G12, G13, G23})
        if (!positiveFinite(v)) return false;
    for (float v : {nu12, nu13, nu23})
        if (!std::isfinite(v)) return false;
    // The products are formed in double precision, so that squares and quotients of large or small
    // floats neither overflow nor lose the digits that decide a borderline case.
    const double e1 = E1, e2 = E2, e3 = E3, n12 = nu12, n13 = nu13, n23 = nu23;
    // Each term is a squared ratio times the modulus quotient of its two directions. With E1 =
    // 100, E2 = 25 and nu12 = 0.3, a = 0.09 * 25 / 100 = 0.0225.
    const double a = n12 * n12 * e2 / e1;
    const double b = n13 * n13 * e3 / e1;
    const double c = n23 * n23 * e3 / e2;
    // Negated comparisons also refuse a not-a-number term, which a plain a >= 1.0 test would let
    // through.
    if (!(a < 1.0) || !(b < 1.0) || !(c < 1.0)) return false;
    // With three equal moduli and all ratios 0.3 this gives 1 - 0.27 - 0.054 = 0.676, which is
    // admissible. With all ratios 0.5 it gives 1 - 0.75 - 0.25 = 0 and is refused, although
    // checkIsotropic accepts 0.5.
    return 1.0 - a - c - b - 2.0 * n12 * n23 * n13 * e3 / e1 > 0.0;
}

// Copies the constants without checking them, so callers must run orthotropicAdmissible and the
// density check first.
MaterialRecord orthotropicRecord(float E1, float E2, float E3, float nu12, float nu13, float nu23, float G12,
                                 float G13, float G23, float rho) {
    MaterialRecord m;
    // updateMaterial takes kind 0 as isotropic, so this value keeps an orthotropic record from
    // matching its "nothing changed" shortcut.
    m.kind = 1;
    m.E1 = E1;
    m.E2 = E2;
    m.E3 = E3;
    m.nu12 = nu12;
    m.nu13 = nu13;
    m.nu23 = nu23;
    m.G12 = G12;
    m.G13 = G13;
    m.G23 = G23;
    // The isotropic fields mirror direction 1 and the 1-2 plane. They must be set together with
    // E1, nu12 and G12, or the record would hold two different answers.
    m.E = E1;
    m.nu = nu12;
    m.G = G12;
    m.rho = rho;
    return m;
}

std::string shellThicknessDetail(float thickness) {
    // The largest float printed with %f needs 39 digits, a point and 6 decimals, so the buffer
    // holds any value with its sign, and snprintf never writes past the end.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(thickness));
    return std::string(": the thickness is ") + text + ", give the shell property a positive one";
}

}  // namespace

// ---- Invalidation -------------------------------------------------------------

void Zelto::invalidateResults() noexcept {
    // Covers results, the transient state and, through invalidateLoads, the assembled loads. It
    // leaves the processed and matrix flags alone, so a caller that changes the model must also
    // clear the flag of the stage it affects.
    frequencyResultsValid = staticResultsValid = preloadResultsValid = bucklingResultsValid = false;
    transientInitialized = false;
    invalidateLoads();
}

void Zelto::invalidateLoads() noexcept {
    // Only the assembled load tables become stale here. The matrix and factorization flags keep
    // their values, so a new load does not by itself force the stiffness to be assembled again.
    staticLoadsAssembled = preloadLoadsAssembled = transientLoadsAssembled = false;
    lostLoadsReported = false;
}

// Both ends of the range are allowed, and a case needs no earlier declaration. The error is
// already reported when the code is returned, so callers hand it on without calling report()
// again.
ZELTO_ERROR Zelto::checkLoadCase(int loadCase) {
    if (loadCase >= 0 && loadCase <= kMaxLoadCase) return ERR_NONE;
    return report(ERR_LOAD_CASE_DOES_NOT_EXIST, ": load case " + std::to_string(loadCase) +
                                                    ", give a load case from 0 to " + std::to_string(kMaxLoadCase));
}

// Reports the error itself, like checkLoadCase. The text in what completes the sentence "the ...
// is ...", so it should be a bare noun such as "force".
ZELTO_ERROR Zelto::checkFiniteLoad(float value, const char* what) {
    if (std::isfinite(value)) return ERR_NONE;
    // Not-a-number is tested first: it compares false with 0 and would otherwise be described as
    // "-inf".
    return report(ERR_VALUE_NOT_FINITE, std::string(": the ") + what + " is " + (std::isnan(value) ? "not a number" : value > 0 ? "+inf" : "-inf") +
                                            ". Give a finite value");
}

// ---- Materials ----------------------------------------------------------------

ZELTO_ERROR Zelto::addMaterial(float E, float nu, float rho) {
    return guarded([&] {
        // Infinity is caught before checkIsotropic, which would refuse it with a message about a
        // zero or negative value. A double such as 1e39 becomes infinite when converted to float.
        // Not-a-number still goes on to checkIsotropic.
        if (std::isinf(E) || std::isinf(rho))
            return report(ERR_VALUE_NOT_FINITE, std::string(": the ") + (std::isinf(E) ? "Young's modulus" : "density") +
                                                    " is infinite (a value beyond the single-precision range). Give a "
                                                    "finite value");
        // This pattern, used throughout for early exits, relies on ERR_NONE being zero: a nonzero
        // code enters the branch and leaves before anything is stored.
        if (ZELTO_ERROR code = checkIsotropic(E, nu, rho)) return report(code);
        // The record is completed before the table is touched, so a failed allocation leaves the
        // material table and the flags as they were.
        auto m = std::make_unique<MaterialRecord>();
        m->E = E;
        m->nu = nu;
        m->rho = rho;
        materials.push_back(std::move(m));
        materialsProcessed = false;
        invalidateResults();
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::updateMaterial(int material, float E, float nu, float rho) {
    return guarded([&] {
        const bool exists = material >= 0 && material < static_cast<int>(materials.size());
        if (exists) {
            // Setting the values a material already has keeps all flags, so valid results survive.
            // The comparison is exact. Not-a-number never equals itself, so such input falls
            // through to the checks below.
            const MaterialRecord& m = *materials[material];
            if (m.kind == 0 && m.E == E && m.nu == nu && m.rho == rho) return ERR_NONE;
        }
        if (!exists) return report(ERR_MATERIAL_DOES_NOT_EXIST);
        if (ZELTO_ERROR code = checkIsotropic(E, nu, rho)) return report(code);
        // A fresh record replaces the old one whole, so an orthotropic material turned isotropic
        // keeps none of its direction constants. The object itself stays in place, and so does its
        // index.
        MaterialRecord fresh;
        fresh.E = E;
        fresh.nu = nu;
        fresh.rho = rho;
        *materials[material] = fresh;
        materialsProcessed = false;
        invalidateResults();
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::addOrthotropicMaterial(float E1, float E2, float E3, float nu12, float nu13, float nu23,
                                          float G12, float G13, float G23, float rho) {
    return guarded([&] {
        // Admissibility comes before density, so a material that fails both is reported as not
        // admissible.
        if (!orthotropicAdmissible(E1, E2, E3, nu12, nu13, nu23, G12, G13, G23))
            return report(ERR_ORTHOTROPIC_NOT_ADMISSIBLE);
        if (!positiveFinite(rho)) return report(ERR_ZERO_OR_NEGATIVE_DENSITY);
        materials.push_back(std::make_unique<MaterialRecord>(
            orthotropicRecord(E1, E2, E3, nu12, nu13, nu23, G12, G13, G23, rho)));
        materialsProcessed = false;
        invalidateResults();
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::updateOrthotropicMaterial(int material, float E1, float E2, float E3, float nu12, float nu13,
                                             float nu23, float G12, float G13, float G23, float rho) {
    // Unlike updateMaterial, this has no shortcut for unchanged values: every successful call
    // clears the flags. The target may be of either kind and becomes orthotropic.
    return guarded([&] {
        if (material < 0 || material >= static_cast<int>(materials.size()))
            return report(ERR_MATERIAL_DOES_NOT_EXIST);
        if (!orthotropicAdmissible(E1, E2, E3, nu12, nu13, nu23, G12, G13, G23))
            return report(ERR_ORTHOTROPIC_NOT_ADMISSIBLE);
        if (!positiveFinite(rho)) return report(ERR_ZERO_OR_NEGATIVE_DENSITY);
        *materials[material] = orthotropicRecord(E1, E2, E3, nu12, nu13, nu23, G12, G13, G23, rho);
        materialsProcessed = false;
        invalidateResults();
        return ERR_NONE;
    });
}

// ---- Orientations -------------------------------------------------------------

ZELTO_ERROR Zelto::addMaterialOrientation(const float axis1[3], const float vectorInPlane12[3]) {
    return guarded([&] {
        if (axis1 == nullptr || vectorInPlane12 == nullptr) return report(ERR_MATERIAL_ORIENTATION_INVALID);
        const double a[3] = {axis1[0], axis1[1], axis1[2]};
        const double v[3] = {vectorInPlane12[0], vectorInPlane12[1], vectorInPlane12[2]};
        // The cross product axis1 x vectorInPlane12 gives the direction of axis 3, normal to the
        // 1-2 plane. The given vector need not be perpendicular to axis 1.
        const double w[3] = {a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2], a[0] * v[1] - a[1] * v[0]};
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The length of w is la * lv * sin(angle), so the test below asks for an angle of more
        // than about 1e-6 radians between the vectors, whatever their lengths. Parallel, opposite
        // and zero vectors fail it.
        const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // Not-a-number and infinite inputs fail these tests as well.
        if (!(la > 0.0 && lv > 0.0 && lw > 1e-6 * la * lv) || !std::isfinite(la * lv))
            return report(ERR_MATERIAL_ORIENTATION_INVALID);
        // Nine values, one axis after another: 0 to 2 hold axis 1, 3 to 5 axis 2 and 6 to 8 axis
        // 3. For axis1 = (2, 0, 0) and an in-plane vector (1, 1, 0), w is (0, 0, 2) and the axes
        // become x, y and z.
        std::array<double, 9> axes;
        for (int k = 0; k < 3; ++k) {
            axes[k] = a[k] / la;
            axes[6 + k] = w[k] / lw;
        }
        // Axis 2 = axis 3 x axis 1.
        axes[3] = axes[7] * axes[2] - axes[8] * axes[1];
        // Axes 1 and 3 are already unit vectors at right angles, so this product has unit length
        // and needs no scaling.
        axes[4] = axes[8] * axes[0] - axes[6] * axes[2];
        axes[5] = axes[6] * axes[1] - axes[7] * axes[0];
        // The position in this table, counted from zero, is the number that
        // setElementMaterialOrientation expects.
        orientations.push_back(axes);
        elementsProcessed = false;
        invalidateResults();
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::setElementMaterialOrientation(int element, int orientation) {
    return guarded([&] {
        if (element < 0 || element >= static_cast<int>(elements.size())) return report(ERR_ELEMENT_DOES_NOT_EXIST);
        Elem& elem = *elements[static_cast<std::size_t>(element)];
        // The value -1 is allowed and removes the orientation from the element; it is also what
        // clearMaterialOrientations assigns.
        if (orientation < -1 || orientation >= static_cast<int>(orientations.size()))
            return report(ERR_MATERIAL_ORIENTATION_INVALID);
        // Beams and point masses accept only -1, so removing an orientation succeeds for every
        // element type.
        if (orientation >= 0 && (elem.type == ElemType::Beam || elem.type == ElemType::PointMass))
            return report(ERR_MATERIAL_ORIENTATION_INVALID);
        // Repeating the present orientation leaves the flags alone, so element preprocessing and
        // results are not thrown away for nothing.
        if (orientation != elem.orientation) {
            elem.orientation = orientation;
            elementsProcessed = false;
            invalidateResults();
        }
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::setElementMaterialAngle(int element, float angle) {
    return guarded([&] {
        if (element < 0 || element >= static_cast<int>(elements.size())) return report(ERR_ELEMENT_DOES_NOT_EXIST);
        Elem& elem = *elements[static_cast<std::size_t>(element)];
        if (!std::isfinite(angle)) return report(ERR_MATERIAL_ANGLE_INVALID);
        // A zero angle is accepted for every element type, which lets a caller set it in a loop
        // over a mixed mesh. Only a nonzero angle needs a beam, triangle or quadrilateral.
        const bool takesAngle = elem.type == ElemType::Beam || elem.type == ElemType::Tria || elem.type == ElemType::Quad;
        if (angle != 0.0f && !takesAngle) return report(ERR_MATERIAL_ANGLE_INVALID);
        if (angle != elem.materialAngle) {
            elem.materialAngle = angle;
            elementsProcessed = false;
            invalidateResults();
        }
        return ERR_NONE;
    });
}

// ---- Properties ---------------------------------------------------------------

void Zelto::propertiesChanged() noexcept {
    // Shared last step of the property operations. They call it only after the table or record has
    // really changed.
    propertiesProcessed = false;
    invalidateResults();
}

ZELTO_ERROR Zelto::addBeamProperty(int material, int numCoords, const float* coords) {
    return guarded([&] {
        // numCoords counts single values, not points: they come in pairs, and at least three pairs
        // are needed. Six or eight values pass; seven is refused.
        if (numCoords < 6 || numCoords % 2 != 0 || coords == nullptr)
            return report(ERR_INSUFFICIENT_SECTION_COORDINATES);
        properties.push_back(std::make_unique<PropertyBeam>(material, numCoords, coords));
        propertiesChanged();
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::addShellProperty(int material, float thickness) {
    return guarded([&] {
        if (!positiveFinite(thickness))
            return report(ERR_ZERO_OR_NEGATIVE_SHELL_THICKNESS, shellThicknessDetail(thickness));
        properties.push_back(std::make_unique<PropertyShell>(material, thickness));
        propertiesChanged();
        return ERR_NONE;
    });
}

void Zelto::addSolidProperty(int material) {
    guarded([&] {
        properties.push_back(std::make_unique<PropertySolid>(material));
        propertiesChanged();
    });
}

ZELTO_ERROR Zelto::updateShellProperty(int property, int material, float thickness) {
    return guarded([&] {
        // The range is tested before the table is read, and dynamic_cast gives null for a property
        // of another kind. A beam property's index is therefore refused with the same error as one
        // outside the table.
        PropertyShell* shell = property >= 0 && property < static_cast<int>(properties.size())
                                   ? dynamic_cast<PropertyShell*>(properties[static_cast<std::size_t>(property)].get())
                                   : nullptr;
        if (shell == nullptr) return report(ERR_PROPERTY_DOES_NOT_EXIST);
        if (!positiveFinite(thickness))
            return report(ERR_ZERO_OR_NEGATIVE_SHELL_THICKNESS, shellThicknessDetail(thickness));
        // Both fields are compared first, so an update with the present values keeps the results.
        if (shell->material != material || shell->thickness != thickness) {
            shell->material = material;
            shell->thickness = thickness;
            propertiesChanged();
        }
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::updateSolidProperty(int property, int material) {
    return guarded([&] {
        // The same lookup as in updateShellProperty: an index outside the table and a property
        // that is not a solid both end as null.
        PropertySolid* solid = property >= 0 && property < static_cast<int>(properties.size())
                                   ? dynamic_cast<PropertySolid*>(properties[static_cast<std::size_t>(property)].get())
                                   : nullptr;
        if (solid == nullptr) return report(ERR_PROPERTY_DOES_NOT_EXIST);
        if (solid->material != material) {
            solid->material = material;
            propertiesChanged();
        }
        return ERR_NONE;
    });
}

void Zelto::addPointMassProperty(float mass, float Ixx, float Iyy, float Izz, float Ixy, float Ixz, float Iyz) {
    guarded([&] {
        properties.push_back(std::make_unique<PropertyPointMass>(mass, Ixx, Iyy, Izz, Ixy, Ixz, Iyz));
        propertiesChanged();
    });
}

// ---- Nodes --------------------------------------------------------------------

void Zelto::storeNodes(int numNodes, const float* xyz) {
    guarded([&] {
        // A negative count must stop here, because converting it to size_t would turn it into a
        // huge table size.
        if (numNodes < 0) {
            report(ERR_NODE_DOES_NOT_EXIST,
                   ": storeNodes was given " + std::to_string(numNodes) + " nodes, give a count of 0 or more");
            return;
        }
        const std::size_t count = static_cast<std::size_t>(numNodes);
        // The call replaces the whole node table; it does not append. After storing 4 nodes, a
        // call with 6 leaves 6, all with the new coordinates.
        nodes.resize(count);
        // resize fills only the entries it adds, so nodes that were already there keep their
        // constraint status. The two tables must have the same length, as they share the node
        // index.
        nodeDofStatus.resize(count, std::array<int, 6>{-1, -1, -1, -1, -1, -1});
        // A null pointer with a count of zero is not an error: it empties the table without a
        // message.
        if (xyz == nullptr && numNodes > 0) {
            // Without coordinates the nodes keep their place in the numbering
            // but have no position: every element that uses one is refused.
            report(ERR_NODE_DOES_NOT_EXIST,
                   ": storeNodes was given no coordinates, the nodes have no position and every element that "
                   "uses them is refused");
            nodes.assign(count, {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::quiet_NaN()});
        } else {
            // Coordinates are packed three to a node, so node 2 reads xyz[6], xyz[7] and xyz[8].
            for (std::size_t n = 0; n < count; ++n) nodes[n] = {xyz[3 * n], xyz[3 * n + 1], xyz[3 * n + 2]};
        }
        elementsProcessed = false;
        invalidateResults();
    });
}

void Zelto::allocateNodes(int numNodes) {
    guarded([&] {
        if (numNodes < 0) {
            report(ERR_NODE_DOES_NOT_EXIST,
                   ": allocateNodes was given " + std::to_string(numNodes) + " nodes, give a count of 0 or more");
            return;
        }
        // Only capacity is reserved: the number of nodes does not change and addNode still appends
        // after the last one. The model is unchanged, so no flag is cleared.
        nodes.reserve(static_cast<std::size_t>(numNodes));
        nodeDofStatus.reserve(static_cast<std::size_t>(numNodes));
    });
}

void Zelto::addNode(const float xyz[3]) {
    guarded([&] {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The report does not end the call. The node is still appended below, with not-a-number
        // coordinates, so that later nodes keep the numbers the caller expects.
        if (xyz == nullptr)
            report(ERR_NODE_DOES_NOT_EXIST, ": addNode was given no coordinates, node " +
                                                std::to_string(nodes.size()) +
                                                " (numbered from zero) has no position and every element that uses "
                                                "it is refused");
        nodes.push_back(xyz ? std::array<float, 3>{xyz[0], xyz[1], xyz[2]} : std::array<float, 3>{nan, nan, nan});
        // One status entry per node, added in step with the coordinates; -1 is the same starting
        // value that storeNodes uses.
        nodeDofStatus.push_back({-1, -1, -1, -1, -1, -1});
        elementsProcessed = false;
        invalidateResults();
    });
}

// ---- Elements -----------------------------------------------------------------
// A missing node array gives an element whose nodes are all -1: it keeps its
// place in the numbering and element preprocessing refuses it by index.

void Zelto::addElement(std::unique_ptr<Elem> element) {
    // Takes ownership of the element and appends it, so its index is the number of elements before
    // the call. Allocation can throw here, which is why the callers below do both construction and
    // insertion inside guarded.
    elements.push_back(std::move(element));
    elementsProcessed = false;
    invalidateResults();
}

void Zelto::addBeamElement(int property, const int nodeIndices[2], const float upVector[3]) {
    guarded([&] { addElement(std::make_unique<ElemBeam>(property, nodeIndices, upVector)); });
}
void Zelto::addTriaElement(int property, const int nodeIndices[3]) {
    guarded([&] { addElement(std::make_unique<ElemTria>(property, nodeIndices)); });
}
void Zelto::addQuadElement(int property, const int nodeIndices[4]) {
    guarded([&] { addElement(std::make_unique<ElemQuad>(property, nodeIndices)); });
}
void Zelto::addTetraElement(int property, const int nodeIndices[4]) {
    guarded([&] { addElement(std::make_unique<ElemTetra>(property, nodeIndices)); });
}
void Zelto::addHexaElement(int property, const int nodeIndices[8]) {
    guarded([&] { addElement(std::make_unique<ElemHexa>(property, nodeIndices)); });
}
void Zelto::addWedgeElement(int property, const int nodeIndices[6]) {
    guarded([&] { addElement(std::make_unique<ElemWedge>(property, nodeIndices)); });
}
void Zelto::addPointMassElement(int property, int node, const float* rotation) {
    guarded([&] { addElement(std::make_unique<ElemPointMass>(property, node, rotation)); });
}

int Zelto::getNumDofs() { return numEquations; }

// ---- Constraints and multi-point constraints ----------------------------------

ZELTO_ERROR Zelto::addConstraint(int node, int dof) {
    return guarded([&] {
        // Degrees of freedom run from 0 to 5, matching the six status entries kept for each node.
        // The node number is stored as given.
        if (dof < 0 || dof > 5) return ERR_NODE_DOF_DOES_NOT_EXIST;
        constraints.emplace_back(node, dof);
        dofsProcessed = false;
        return ERR_NONE;
    });
}

// Multi-point constraints alter the equation system itself, so the matrices and the factorization
// become stale along with the results, not only the numbering of the degrees of freedom.
void Zelto::mpcsChanged() noexcept {
    dofsProcessed = false;
    stiffnessAssembled = massAssembled = geometricStiffnessAssembled = stiffnessFactorized = false;
    invalidateResults();
}

ZELTO_ERROR Zelto::addRigidMpc(int masterNode, const int* slaveNodes, int numSlaves, bool tieRotations) {
    return guarded([&] {
        // The count is tested before the array is read, and a constraint without slaves is never
        // stored.
        if (numSlaves < 1 || slaveNodes == nullptr) return report(ERR_NO_MPC_SLAVE_NODES);
        MpcRecord mpc;
        mpc.kind = 0;
        mpc.master = masterNode;
        mpc.tieRotations = tieRotations;
        // The indices are copied, so the caller may reuse or free its array after the call.
        mpc.slaves.assign(slaveNodes, slaveNodes + numSlaves);
        mpcs.push_back(std::move(mpc));
        mpcsChanged();
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::addAverageMpc(int masterNode, const int* slaveNodes, int numSlaves, const double* weights) {
    return guarded([&] {
        if (numSlaves < 1 || slaveNodes == nullptr) return report(ERR_NO_MPC_SLAVE_NODES);
        MpcRecord mpc;
        mpc.kind = 1;
        mpc.master = masterNode;
        mpc.tieRotations = true;
        mpc.slaves.assign(slaveNodes, slaveNodes + numSlaves);
        // Weights are optional: without them the list in the record stays empty. When given, there
        // must be one for each slave, in the same order.
        if (weights) {
            // All weights are checked while the record is still local, so one bad value leaves the
            // stored constraints untouched. Zero and negative weights pass, since only finiteness
            // is asked for.
            for (int i = 0; i < numSlaves; ++i)
                if (!std::isfinite(weights[i]))
                    return report(ERR_VALUE_NOT_FINITE, ": the weight of slave node " + std::to_string(slaveNodes[i]) +
                                                            " in an average MPC is not a finite number. Give finite "
                                                            "weights");
            mpc.weights.assign(weights, weights + numSlaves);
        }
        mpcs.push_back(std::move(mpc));
        mpcsChanged();
        return ERR_NONE;
    });
}

// ---- Loads --------------------------------------------------------------------

ZELTO_ERROR Zelto::addForce(int node, int dof, float value, int loadCase) {
    return guarded([&] {
        // This comes first, so a value too small to matter, such as 0 or 1e-39, succeeds without
        // storing anything, and its other arguments are not looked at. Not-a-number compares false
        // here and is caught by checkFiniteLoad.
        if (negligible(value)) return ERR_NONE;
        if (dof < 0 || dof > 5) return report(ERR_NODE_DOF_DOES_NOT_EXIST);
        if (ZELTO_ERROR code = checkFiniteLoad(value, "force")) return code;
        if (ZELTO_ERROR code = checkLoadCase(loadCase)) return code;
        // Loads are appended: a second force on the same node and degree of freedom is stored
        // beside the first and does not replace it.
        forces.push_back({node, dof, value, loadCase});
        invalidateLoads();
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::addPressure(int element, int face, float value, int loadCase) {
    return guarded([&] {
        if (negligible(value)) return ERR_NONE;
        // The same order as in addForce: drop negligible values, then check finiteness, then the
        // load case. Element and face are stored as given.
        if (ZELTO_ERROR code = checkFiniteLoad(value, "pressure")) return code;
        if (ZELTO_ERROR code = checkLoadCase(loadCase)) return code;
        pressures.push_back({element, face, value, loadCase});
        invalidateLoads();
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::addUnaveragedPressure(int element, int face, float value) {
    return guarded([&] {
        if (negligible(value)) return ERR_NONE;
        if (ZELTO_ERROR code = checkFiniteLoad(value, "pressure")) return code;
        // There is no load case argument; the entry is filed under case 0.
        unaveragedPressures.push_back({element, face, value, 0});
        // Only the transient load table is marked stale; the static and preload tables keep their
        // flags.
        transientLoadsAssembled = false;
        return ERR_NONE;
    });
}

ZELTO_ERROR Zelto::addGravity(float gx, float gy, float gz, int loadCase) {
    return guarded([&] {
        // The load is dropped only when all three components are negligible. With (0, 0, -9.81)
        // the whole vector is stored, zeros included.
        if (negligible(gx) && negligible(gy) && negligible(gz)) return ERR_NONE;
        for (float g : {gx, gy, gz})
            if (ZELTO_ERROR code = checkFiniteLoad(g, "gravity component")) return code;
        if (ZELTO_ERROR code = checkLoadCase(loadCase)) return code;
        gravityLoads.push_back({gx, gy, gz, loadCase});
        invalidateLoads();
        return ERR_NONE;
    });
}

int Zelto::getNumLoadCases() { return numLoadCases; }

// ---- Options ------------------------------------------------------------------

void Zelto::setStorageSystem(ZELTO_STORAGE_SYSTEM requested) {
    // Only these storages exist; any other value would be read as sparse by
    // some stages and as dense by others.
    if (requested != SPARSE && requested != DENSE && requested != ITERATIVE) {
        report(ERR_ACTION_NOT_SUPPORTED, ": storage system " + std::to_string(static_cast<int>(requested)) +
                                             " does not exist, give SPARSE (0), DENSE (1) or ITERATIVE (2)");
        return;
    }
    // The iterative solution works on the sparse storage: every stage sees
    // SPARSE, and the static solution looks at the flag.
    iterativeStatics = requested == ITERATIVE;
    // Switching between SPARSE and ITERATIVE changes only the flag above: both map to SPARSE, so
    // the comparison below finds no change and assembled matrices are kept. Moving to or from
    // DENSE does change the layout.
    const int storage = requested == ITERATIVE ? SPARSE : requested;
    if (storage != storageSystem) {
        storageSystem = storage;
        patternBuilt = stiffnessAssembled = massAssembled = geometricStiffnessAssembled = false;
        // The load tables carry storage-specific work arrays (the sparse
        // solver's solution array): assemble them again for the new storage.
        invalidateLoads();
        // The transient matrices are laid out for the old storage.
        transientInitialized = false;
    }
}

void Zelto::setPressureDistributionType(PRESSURE_DISTRIBUTION_TYPE type) {
    // Setting the present type again clears nothing.
    if (type != pressureDistribution) {
        pressureDistribution = type;
        geometricStiffnessAssembled = stiffnessFactorized = staticResultsValid = false;
        preloadResultsValid = bucklingResultsValid = transientInitialized = false;
    }
}

// ---- Clearing -----------------------------------------------------------------

void Zelto::clearMaterials() {
    materials.clear();
    // clear() alone keeps the memory reserved; this asks for it to be given back. Properties keep
    // their material numbers, which will refer to whatever is added next, counted again from zero.
    materials.shrink_to_fit();
    materialsProcessed = false;
    invalidateResults();
}

void Zelto::clearMaterialOrientations() {
    orientations.clear();
    // Numbering starts again at zero after the clearing, so an element that kept its old index
    // would silently pick up an unrelated orientation added later. The pointer is reset with it,
    // so that neither outlives the table.
    for (auto& elem : elements) {
        elem->orientation = -1;
        elem->orientationAxes = nullptr;
    }
    elementsProcessed = false;
    invalidateResults();
}

void Zelto::clearProperties() {
    properties.clear();
    properties.shrink_to_fit();
    propertiesChanged();
}

void Zelto::clearElements() {
    elements.clear();
    elements.shrink_to_fit();
    elementsProcessed = false;
    invalidateResults();
}

void Zelto::clearNodes() {
    nodes.clear();
    nodes.shrink_to_fit();
    // Cleared together with the coordinates, because both tables are indexed by node number.
    nodeDofStatus.clear();
    nodeDofStatus.shrink_to_fit();
    elementsProcessed = false;
    invalidateResults();
}

void Zelto::clearConstraints() {
    constraints.clear();
    // The entries are reset, not removed: there must still be one for each node. -1 is the value
    // new nodes start with.
    for (auto& status : nodeDofStatus) status.fill(-1);
    dofsProcessed = false;
}

void Zelto::clearMpcs() {
    mpcs.clear();
    // These two tables are emptied together with the constraints, so no dependency outlives the
    // constraint list.
    dofDependency.clear();
    dependencyEquations.clear();
    mpcsChanged();
}

void Zelto::clearLoad() {
    // Removes the loads of all load cases at once. The capacity is kept, which suits clearing and
    // refilling the tables between analyses.
    forces.clear();
    pressures.clear();
    unaveragedPressures.clear();
    gravityLoads.clear();
    invalidateLoads();
}

void Zelto::releaseMatrices() {
    // The handles and the factorization go first, while the value and index arrays emptied below
    // still exist.
    releaseTransientHandles();
    releaseFactorization();
    // The parameter is auto because the two lists below hold vectors of different types. For the
    // same reason there are two loops: one braced list can hold only one pointer type.
    auto giveBack = [](auto& values) {
        values.clear();
        values.shrink_to_fit();
    };
    for (auto* values : {&stiffnessValues, &massValues, &geometricValues, &denseStiffness, &staticWork, &preloadWork,
                         &transientSolveScratch, &threeLevelMatrix, &threeLevelCurrentMatrix,
                         &threeLevelPreviousMatrix, &transientStiffness, &transientMass, &newmarkMatrix,
                         &productScratch})
        giveBack(*values);
    for (auto* indices : {&stiffnessPivots, &csrRowStart, &csrColumns, &transientPivots}) giveBack(*indices);
    // The arrays are now empty, so these flags must be false; a stage that trusted a true one
    // would read a matrix that is gone. The model tables are untouched, so everything released can
    // be built again.
    patternBuilt = stiffnessAssembled = massAssembled = geometricStiffnessAssembled = stiffnessFactorized = false;
    // A transient run continues from its matrices: the next one starts anew.
    transientInitialized = false;
}

}  // namespace ZELTO
