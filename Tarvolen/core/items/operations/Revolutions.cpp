// The revolutions of a vertex, a line set and a surface set about an axis:
// apply, renaming with their sets, and the axis point and angle handles.
#include <cstdint>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "items/operations/OperationSupport.h"

namespace {


// The axis as plain numbers in the form the library calls take, detached from the operation's
// parameter fields. The angle is in radians here, while the operation keeps it in degrees.
struct Axis {
    double point[3];
    double direction[3];
    double radians;
};

// Reads the current values of the fields, so an apply calls it only after StartWithInputSet has
// evaluated the bound parameters.
Axis AxisOf(const MeshItemRevolution& op) {
    Axis axis{};
    for (int c = 0; c < 3; ++c) {
        axis.point[c] = op.axisPoint[c].value;
        axis.direction[c] = op.axisDirection[c].value;
    }
    // An angle of 90 degrees becomes about 1.5708.
    axis.radians = op.angle.value * 3.141592653589793 / 180.0;
    return axis;
}

// The axis point handle, then the angle handle at the anchor when there is one.
void RevolutionHandles(MeshItemRevolution& op, const std::vector<double>& anchor, std::vector<EditHandle>& handles) {
    // Needs no result of a run, so the axis can be moved even when the last apply failed.
    handles.push_back(MakePointEditHandle(op.axisPoint[0], op.axisPoint[1], op.axisPoint[2], "Axis Point "));
    // The anchor is empty when the last apply ended before it had input vertices to average; there
    // is then no place for an angle handle.
    if (anchor.size() != 3) return;
    const Axis axis = AxisOf(op);
    EditHandle angle;
    if (MakeAngleEditHandle(axis.point, axis.direction, anchor.data(), op.angle, "Angle", angle))
        handles.push_back(std::move(angle));
}

}  // namespace

// ---- Vertex revolution ----------------------------------------------------------

void MeshItemRevolveVertexElement::Apply(ProjectData& project, const LogLine& log) {
    // This start also empties the output sets, the output ID and the anchor of the last run, so an
    // apply that fails from here on leaves no old results listed.
    const NamedSet* set = ops::StartWithInputSet(*this, project, SetKind::Vertex, "ERROR: No vertex set selected",
                                          "ERROR: Vertex set not found (entity ID ", log);
    if (!set) return;
    MeshData& mesh = project.Mesh();
    Lattisor::ILattisor& library = *mesh.library;
    const int* members = library.GetVertexElementSetElements(set->setIndex);
    // The library call revolves a single vertex index, so a set with none or several is refused
    // instead of using its first member.
    if (!members || library.GetNumberOfVertexElementsInSet(set->setIndex) != 1) {
        if (log) log("ERROR: Vertex set '" + set->name + "' must hold exactly one vertex");
        return;
    }
    const std::int32_t vertex = members[0];
    // Done ahead of the library call so that the angle handle remains available when the revolve
    // fails. The mean of one vertex is its own position.
    ops::AppendMeanPoint(library, {vertex}, handleAnchor);
    // Both counts must be read before the call: the old number of line sets is the index of the
    // new one, and the old element counts tell which elements need IDs.
    const std::int32_t lineSet = library.GetNumberOfLineElementSets();
    const ElementCounts before = mesh.CountElements();
    const Axis axis = AxisOf(*this);
    if (library.CreateLineElementSetFromVertexRevolve(vertex, axis.point, axis.direction, axis.radians,
                                                      divisions.value, distribution, ratio.value) != 0) {
        if (log) log("ERROR: Revolve failed: " + ops::LibraryText(library));
        return;
    }
    // The operation is passed twice because it is both the item that owns the created sets and the
    // record of the main output. Registering it before the end vertex sets keeps it first in the
    // list.
    ops::RegisterOutput(*this, *this, mesh, SetKind::Line, lineSet);
    mesh.AssignNewElementIds(before);
    mesh.AddLineEndVertexSets(lineSet, name, outputSets);
    if (log) log(ops::SavedLine("line element set", name, mesh.CountElements()[1] - before[1]));
}

void MeshItemRevolveVertexElement::Rename(const std::string& newName, MeshData& mesh) {
    ops::RenameLineWithEnds(*this, *this, newName, mesh);
}

void MeshItemRevolveVertexElement::GetEditHandles(std::vector<EditHandle>& handles) {
    RevolutionHandles(*this, handleAnchor, handles);
}

// ---- Line revolution ------------------------------------------------------------

void MeshItemRevolveLineElementSet::Apply(ProjectData& project, const LogLine& log) {
    // StartWithInputSet does not know this list, and registration only appends to it. Left
    // uncleared, suffixes of an earlier run would shift the positions that a rename relies on.
    createdLineSetSuffixes.clear();
    const NamedSet* set = ops::StartWithInputSet(*this, project, SetKind::Line, "ERROR: No line set selected",
                                          "ERROR: Line set not found (entity ID ", log);
    if (!set) return;
    MeshData& mesh = project.Mesh();
    Lattisor::ILattisor& library = *mesh.library;
    // The mean runs over distinct vertices, so a node shared by two segments counts once: x
    // positions 0, 1 and 2 on two joined lines give 1.
    ops::AppendMeanPoint(library, ops::SetVertices(library, SetKind::Line, set->setIndex), handleAnchor);
    const std::int32_t surfaceSet = library.GetNumberOfSurfaceElementSets();
    // Marks where the new line sets begin. How many follow depends on the line set, so their end
    // is read from the library after the call.
    const std::int32_t firstLineSet = library.GetNumberOfLineElementSets();
    const ElementCounts before = mesh.CountElements();
    const Axis axis = AxisOf(*this);
    if (library.CreateSurfaceElementSetFromLineRevolve(set->setIndex, axis.point, axis.direction, axis.radians,
                                                       divisions.value, distribution, ratio.value) != 0) {
        if (log) log("ERROR: Revolve failed: " + ops::LibraryText(library));
        return;
    }
    // Gives IDs to the elements past the earlier counts; the log line below then takes its element
    // count from the same difference.
    mesh.AssignNewElementIds(before);
    ops::RegisterOutput(*this, *this, mesh, SetKind::Surface, surfaceSet);
    // After the surface set: the profile at the end angle, then one arc per
    // free end of the line set off the axis.
    const std::int32_t made = ops::RegisterLineSetsBySuffix(
        *this, mesh, firstLineSet, library.GetNumberOfLineElementSets(),
        [](std::int32_t j) { return j == 0 ? std::string(".end_profile") : ".arc_" + std::to_string(j); },
        createdLineSetSuffixes);
    mesh.AddFrontBackFaceSets(surfaceSet, name, outputSets);
    // The first line set made is the end profile and the rest are arcs, so three sets made are
    // logged as 2 arcs.
    if (log)
        log(ops::SavedLine("surface element set", name, mesh.CountElements()[2] - before[2]) +
            ", the end profile and " + std::to_string(made - 1) + " arc(s)");
}

void MeshItemRevolveLineElementSet::Rename(const std::string& newName, MeshData& mesh) {
    // The number of arcs differs from run to run, so the rename uses the suffixes recorded by the
    // last apply instead of a fixed list.
    ops::RenameSurfaceWithSuffixes(*this, *this, createdLineSetSuffixes, newName, mesh);
}

void MeshItemRevolveLineElementSet::GetEditHandles(std::vector<EditHandle>& handles) {
    RevolutionHandles(*this, handleAnchor, handles);
}

// ---- Surface revolution ---------------------------------------------------------

void MeshItemRevolveSurfaceElementSet::Apply(ProjectData& project, const LogLine& log) {
    const NamedSet* set = ops::StartWithInputSet(*this, project, SetKind::Surface, "ERROR: No surface set selected",
                                          "ERROR: Surface set not found (entity ID ", log);
    if (!set) return;
    MeshData& mesh = project.Mesh();
    Lattisor::ILattisor& library = *mesh.library;
    ops::AppendMeanPoint(library, ops::SetVertices(library, SetKind::Surface, set->setIndex), handleAnchor);
    // The input index is kept because it is needed twice: as the section to revolve, and
    // afterwards as the start surface when the boundary faces are split.
    const std::int32_t input = set->setIndex;
    // The call adds two surface sets in a row: with 6 present before, the end section is number 6
    // and the swept sides are number 7. The end section also serves as the end surface for the
    // boundary split.
    const std::int32_t firstSurfaceSet = library.GetNumberOfSurfaceElementSets();
    const std::int32_t volumeSet = library.GetNumberOfVolumeElementSets();
    const ElementCounts before = mesh.CountElements();
    const Axis axis = AxisOf(*this);
    if (library.CreateVolumeElementSetFromSurfaceRevolve(input, axis.point, axis.direction, axis.radians,
                                                         divisions.value, distribution, ratio.value) != 0) {
        if (log) log("ERROR: Revolve failed: " + ops::LibraryText(library));
        return;
    }
    // Before the volume set: the section at the end angle, then the surface
    // its boundary swept.
    ops::RegisterVolumeWithTwoFaces(*this, *this, mesh, volumeSet, before, {".end_section", firstSurfaceSet},
                                    {".face_sides", firstSurfaceSet + 1}, input, firstSurfaceSet, log);
}

void MeshItemRevolveSurfaceElementSet::Rename(const std::string& newName, MeshData& mesh) {
    // These suffixes and their order must match those the apply registers, since the sets are
    // found by position and simply given the new text.
    ops::RenameVolumeWithTwoFaces(*this, *this, ".end_section", ".face_sides", newName, mesh);
}

void MeshItemRevolveSurfaceElementSet::GetEditHandles(std::vector<EditHandle>& handles) {
    RevolutionHandles(*this, handleAnchor, handles);
}
