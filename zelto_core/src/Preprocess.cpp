// Material, property and element preprocessing: the first three of the four
// stages every analysis runs before it assembles anything, and the chain of
// all four with a check of the run state between them.
//
// Each stage runs only while its flag is clear, sets it on success and clears
// the flag of the stage that follows, so later stages run again on new data.
// A stage announces itself with its title line and closes with "Done", the
// elapsed time and an empty line.
#include <cmath>
#include <string>

#include "Zelto.h"
#include "elements/Materials.h"
#include "outside/timer.h"

namespace ZELTO {

namespace {

const char kNumbered[] = " (numbered from zero)";

// What the user can do about an element that refuses to be prepared.
const char* elementHint(ZELTO_ERROR code) {
    switch (code) {
        case ERR_ELEMENT_ZERO_LENGTH:
            return " has two coincident nodes: delete the element or define it again with distinct nodes";
        case ERR_ELEMENT_ZERO_AREA:
            return " has zero area, or is twisted (its nodes not in order around it): define it again with its "
                   "nodes in order around it, not on one line";
        case ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME:
            return " has zero volume, or is turned inside out (its nodes in the wrong order): define it again with "
                   "its nodes in order";
        case ERR_BEAM_UP_VECTOR_COLLINEAR: return " runs along its up vector: choose an up vector across the beam";
        case ERR_MATERIAL_AXIS_NORMAL_TO_SHELL: return ": give the material axis a direction along the shell";
        case ERR_NODE_DOES_NOT_EXIST: return " refers to a node that does not exist: give it nodes of the model";
        case ERR_POINT_MASS_ROTATION_INVALID:
            return " has a rotation whose rows are not perpendicular unit vectors: give it a rotation matrix";
        default: return "";
    }
}

}  // namespace

void Zelto::closeStage(Timer& timer) {
    info("Done");
    info(timer.toc(true));
    info("");
}

ZELTO_ERROR Zelto::processMaterials() {
    if (materials.empty())
        return report(ERR_NO_MATERIALS, ": define a material and give it to the elements through a property");
    if (materialsProcessed) return ERR_NONE;

    Timer timer(true);
    timer.tic();
    info("Processing materials...");
    for (auto& material : materials)
        if (ZELTO_ERROR code = computeMaterialMatrices(*material)) return report(code);

    materialsProcessed = true;
    closeStage(timer);
    propertiesProcessed = false;
    return ERR_NONE;
}

ZELTO_ERROR Zelto::processProperties() {
    if (properties.empty())
        return report(ERR_NO_PROPERTIES,
                      ": define a property (shell, solid or beam) with its material and give it to the elements");
    if (propertiesProcessed) return ERR_NONE;

    Timer timer(true);
    timer.tic();
    info("Processing properties...");
    for (std::size_t i = 0; i < properties.size(); ++i) {
        auto& property = properties[i];
        if (static_cast<unsigned>(property->material) >= materials.size()) return report(ERR_MATERIAL_DOES_NOT_EXIST);
        if (ZELTO_ERROR code = property->prepare(materials[static_cast<std::size_t>(property->material)].get())) {
            if (code == ERR_NEGATIVE_POINT_MASS)
                return report(code, ": property " + std::to_string(i) + kNumbered +
                                        " needs a positive mass and an inertia tensor with no negative moment of "
                                        "inertia about any axis");
            return report(code);
        }
    }

    propertiesProcessed = true;
    closeStage(timer);
    elementsProcessed = false;
    return ERR_NONE;
}

ZELTO_ERROR Zelto::processElements() {
    problemElement = -1;
    if (elements.empty()) return report(ERR_NO_ELEMENTS, ": add elements to the model");
    if (elementsProcessed) return ERR_NONE;

    Timer timer(true);
    timer.tic();
    info("Processing elements...");
    static_assert(sizeof(std::array<float, 3>) == 3 * sizeof(float), "node coordinates are one flat array");
    const float* xyz = nodes.empty() ? nullptr : nodes.front().data();
    const int numNodes = static_cast<int>(nodes.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Elem& elem = *elements[i];
        const std::string which = ": element " + std::to_string(i) + kNumbered;
        if (static_cast<unsigned>(elem.property) >= properties.size()) {
            problemElement = static_cast<int>(i);
            return report(ERR_PROPERTY_DOES_NOT_EXIST, which);
        }
        if (elem.orientation >= static_cast<int>(orientations.size())) {
            problemElement = static_cast<int>(i);
            return report(ERR_MATERIAL_ORIENTATION_INVALID, which);
        }
        elem.orientationAxes =
            elem.orientation < 0 ? nullptr : orientations[static_cast<std::size_t>(elem.orientation)].data();
        // A coordinate that is not a number would read as a degenerate shape.
        for (int k = 0; k < elem.getNumNodes(); ++k) {
            const int node = elem.nodes[k];
            if (node < 0 || node >= numNodes) continue;  // refused by prepare with its own code
            const std::array<float, 3>& p = nodes[static_cast<std::size_t>(node)];
            if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) continue;
            problemElement = static_cast<int>(i);
            return report(ERR_VALUE_NOT_FINITE, which + " uses node " + std::to_string(node) +
                                                    ", whose coordinates are not all finite numbers: give the node "
                                                    "finite coordinates");
        }
        if (ZELTO_ERROR code = elem.prepare(properties[static_cast<std::size_t>(elem.property)].get(), xyz, numNodes)) {
            problemElement = static_cast<int>(i);
            return report(code, which + elementHint(code));
        }
    }

    elementsProcessed = true;
    closeStage(timer);
    dofsProcessed = false;
    return ERR_NONE;
}

ZELTO_ERROR Zelto::preprocess(bool& stopped) {
    stopped = false;
    using Stage = ZELTO_ERROR (Zelto::*)();
    for (Stage stage : {&Zelto::processMaterials, &Zelto::processProperties, &Zelto::processElements,
                        &Zelto::processDofs}) {
        if (ZELTO_ERROR code = (this->*stage)()) return code;
        if (checkRunState(true) < 0) {
            stopped = true;
            return ERR_NONE;
        }
    }
    return ERR_NONE;
}

}  // namespace ZELTO
