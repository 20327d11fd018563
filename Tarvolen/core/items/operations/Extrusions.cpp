// The extrusions of a vertex, a line set and a surface set along a straight
// direction: apply, renaming with their sets, and the length handle.
#include <cstdint>
#include <unordered_map>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "items/operations/OperationSupport.h"

namespace {

// Copies the current numbers of the three direction fields into the plain array that the library
// calls take.
void Direction(const ParamDouble (&fields)[3], double (&out)[3]) {
    for (int c = 0; c < 3; ++c) out[c] = fields[c].value;
}

// The set has a free edge: an edge used by one of its elements only.
bool HasFreeEdge(const Lattisor::ILattisor& library, std::int32_t setIndex) {
    const int n = library.GetNumberOfSurfaceElementsInSet(setIndex);
    const int* elements = library.GetSurfaceElementSetElements(setIndex);
    // An empty or unreadable set has no free edge either, so Apply refuses to extrude it.
    if (n <= 0 || !elements) return false;
    std::unordered_map<std::uint64_t, int> uses;
    // Reserves for four edges per element, which is the upper limit because an element has three
    // or four corners.
    uses.reserve(static_cast<std::size_t>(n) * 4);
    for (int i = 0; i < n; ++i) {
        const int* def = library.GetSurfaceElementDefinition(elements[i]);
        if (!def) continue;
        const int corners =
            library.GetSurfaceElementType(elements[i]) == static_cast<int>(Lattisor::SurfaceElementType::Quad) ? 4 : 3;
        for (int j = 0; j < corners; ++j) {
            const std::uint32_t a = static_cast<std::uint32_t>(def[j]);
            // The remainder closes the outline: for a triangle, corner 2 is joined to corner 0.
            const std::uint32_t b = static_cast<std::uint32_t>(def[(j + 1) % corners]);
            // The smaller vertex index goes into the upper 32 bits, so both directions of an edge
            // share one key. Edges 7-3 and 3-7 both become (3 << 32) | 7, which lets neighboring
            // elements meet in the same counter.
            const std::uint64_t key = a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
            ++uses[key];
        }
    }
    // A single triangle has three edges with count 1 and can be extruded. In a closed tetrahedron
    // each of the six edges is counted twice, so the result is false.
    for (const auto& [edge, count] : uses)
        if (count == 1) return true;
    return false;
}

}  // namespace

// ---- Vertex extrusion -----------------------------------------------------------

void MeshItemExtrudeVertexElement::Apply(ProjectData& project, const LogLine& log) {
    const NamedSet* set = ops::StartWithInputSet(*this, project, SetKind::Vertex, "ERROR: No vertex set selected",
                                         "ERROR: Vertex set not found (entity ID ", log);
    // The library is dereferenced below without a test of its own, so everything here depends on
    // the helper returning null when the run cannot go on.
    if (!set) return;
    MeshData& mesh = project.Mesh();
    Lattisor::ILattisor& library = *mesh.library;
    const int* members = library.GetVertexElementSetElements(set->setIndex);
    // An empty set has no first vertex to extrude.
    if (!members || library.GetNumberOfVertexElementsInSet(set->setIndex) < 1) {
        if (log) log("ERROR: Failed to retrieve vertex set elements");
        return;
    }
    // Only the first member is extruded, however many vertices the set holds.
    const std::int32_t vertex = members[0];
    // Records where the length handle starts. GetEditHandles uses this stored point and does not
    // look at the input set again.
    ops::AppendMeanPoint(library, {vertex}, handleAnchor);

    const std::int32_t lineSet = library.GetNumberOfLineElementSets();
    const ElementCounts before = mesh.CountElements();
    double dir[3];
    Direction(direction, dir);
    if (library.CreateLineElementSetFromVertexExtrusion(vertex, dir, length.value, divisions.value, distribution,
                                                        ratio.value) != 0) {
        if (log) log("ERROR: Extrusion failed: " + ops::LibraryText(library));
        return;
    }
    ops::RegisterOutput(*this, *this, mesh, SetKind::Line, lineSet);
    mesh.AssignNewElementIds(before);
    mesh.AddLineEndVertexSets(lineSet, name, outputSets);
    // The extrusion makes one line element per division, so the number of divisions serves as the
    // element count.
    if (log) log(ops::SavedLine("line element set", name, divisions.value));
}

void MeshItemExtrudeVertexElement::Rename(const std::string& newName, MeshData& mesh) {
    ops::RenameLineWithEnds(*this, *this, newName, mesh);
}

void MeshItemExtrudeVertexElement::GetEditHandles(std::vector<EditHandle>& handles) {
    ops::AddLengthHandle(handleAnchor, direction, length, handles);
}

// ---- Line extrusion -------------------------------------------------------------

void MeshItemExtrudeLineElementSet::Apply(ProjectData& project, const LogLine& log) {
    // Reset before any check can return, because Rename uses this flag to decide which suffix the
    // last edge gets.
    startEdgeMade = false;
    const NamedSet* set = ops::StartWithInputSet(*this, project, SetKind::Line, "ERROR: No line set selected",
                                         "ERROR: Line set not found (entity ID ", log);
    if (!set) return;
    MeshData& mesh = project.Mesh();
    Lattisor::ILattisor& library = *mesh.library;
    ops::AppendMeanPoint(library, ops::SetVertices(library, SetKind::Line, set->setIndex), handleAnchor);
    // A value of -1 means no surface cuts that end. The pair goes to the library as it is, and its
    // first value later tells whether a start edge was made.
    std::pair<std::int32_t, std::int32_t> ends{-1, -1};
    if (!ResolveStartEndSurfaceSets(startSurface, endSurface, mesh, log, ends)) return;

    const std::int32_t surfaceSet = library.GetNumberOfSurfaceElementSets();
    const std::int32_t firstLineSet = library.GetNumberOfLineElementSets();
    const ElementCounts before = mesh.CountElements();
    double dir[3];
    Direction(direction, dir);
    if (library.CreateSurfaceElementSetFromLineExtrusion(set->setIndex, dir, length.value, divisions.value,
                                                         distribution, ratio.value, ends.first, ends.second) != 0) {
        if (log) log("ERROR: Extrusion failed: " + ops::LibraryText(library));
        return;
    }
    mesh.AssignNewElementIds(before);
    ops::RegisterOutput(*this, *this, mesh, SetKind::Surface, surfaceSet);

    // After the surface set the library made the opposite edge, one side edge
    // per free end of the line set, and the start edge when a start surface
    // cut the extrusion.
    ops::RegisterSet(mesh, SetKind::Line, name + ".edge_opposite", firstLineSet, outputSets);
    startEdgeMade = ends.first >= 0;
    const std::int32_t lineSetsAfter = library.GetNumberOfLineElementSets();
    // Finds the end of the side edges. Suppose firstLineSet is 5 and the line set has two free
    // ends: with a start surface, sets 5 to 8 are new, lineSetsAfter is 9 and lastSide is 8, the
    // start edge. Without one, sets 5 to 7 are new and lastSide is 8, just past them.
    const std::int32_t lastSide = startEdgeMade ? lineSetsAfter - 1 : lineSetsAfter;
    // Side edges are numbered from 1. In the example above, sets 6 and 7 become .edge_side_1 and
    // .edge_side_2.
    for (std::int32_t i = firstLineSet + 1; i < lastSide; ++i)
        ops::RegisterSet(mesh, SetKind::Line, name + ".edge_side_" + std::to_string(i - firstLineSet), i, outputSets);
    if (startEdgeMade) ops::RegisterSet(mesh, SetKind::Line, name + ".edge_start", lastSide, outputSets);
    mesh.AddFrontBackFaceSets(surfaceSet, name, outputSets);
    // The element count is the growth in surface elements since before the call. Leaving out the
    // opposite edge gives the side edges: 8 - 5 - 1 = 2.
    if (log)
        log(ops::SavedLine("surface element set", name, mesh.CountElements()[2] - before[2]) +
            ", the opposite edge and " + std::to_string(lastSide - firstLineSet - 1) + " side edge(s)" +
            (startEdgeMade ? ", the start edge" : ""));
}

void MeshItemExtrudeLineElementSet::Rename(const std::string& newName, MeshData& mesh) {
    if (newName == name) return;
    // This must run before name is overwritten, because the face sets are matched with the help of
    // the old name.
    RenameOutputFaceSets(mesh, outputSets, name, newName);
    name = newName;
    ops::RenameSet(mesh, SetKind::Surface, outputSetId, newName);
    const std::vector<std::int32_t> edges = ops::CreatedOfKind(*this, this, SetKind::Line);
    // Relies on the edges coming back in the order Apply registered them. Four edges with
    // startEdgeMade set get .edge_opposite, .edge_side_1, .edge_side_2 and .edge_start, and
    // without the flag the last one is .edge_side_3.
    for (std::size_t i = 0; i < edges.size(); ++i) {
        std::string suffix = ".edge_side_" + std::to_string(i);
        if (i == 0)
            suffix = ".edge_opposite";
        else if (startEdgeMade && i + 1 == edges.size())
            suffix = ".edge_start";
        ops::RenameSet(mesh, SetKind::Line, edges[i], newName + suffix);
    }
}

void MeshItemExtrudeLineElementSet::GetEditHandles(std::vector<EditHandle>& handles) {
    ops::AddLengthHandle(handleAnchor, direction, length, handles);
}

// ---- Surface extrusion ----------------------------------------------------------

void MeshItemExtrudeSurfaceElementSet::Apply(ProjectData& project, const LogLine& log) {
    const NamedSet* set = ops::StartWithInputSet(*this, project, SetKind::Surface, "ERROR: No surface set selected",
                                         "ERROR: Surface set not found (entity ID ", log);
    if (!set) return;
    MeshData& mesh = project.Mesh();
    Lattisor::ILattisor& library = *mesh.library;
    ops::AppendMeanPoint(library, ops::SetVertices(library, SetKind::Surface, set->setIndex), handleAnchor);
    // Checked before anything is created, so a refused surface set leaves the mesh unchanged.
    if (!HasFreeEdge(library, set->setIndex)) {
        if (log)
            log("ERROR: Surface set '" + set->name + "' is closed (it has no free edges) and cannot be extruded");
        return;
    }
    // The index is copied so that the registration below does not depend on the set pointer while
    // new sets are being added.
    const std::int32_t input = set->setIndex;
    // With 3 surface sets present, the side faces become set 3 and the opposite face set 4, which
    // is why firstSurfaceSet + 1 appears below.
    const std::int32_t firstSurfaceSet = library.GetNumberOfSurfaceElementSets();
    const std::int32_t volumeSet = library.GetNumberOfVolumeElementSets();
    const ElementCounts before = mesh.CountElements();
    double dir[3];
    Direction(direction, dir);
    if (library.CreateVolumeElementSetFromSurfaceExtrusion(input, dir, length.value, divisions.value, distribution,
                                                           ratio.value) != 0) {
        if (log) log("ERROR: Extrusion failed: " + ops::LibraryText(library));
        return;
    }
    // Before the volume set the library made the side faces, then the
    // opposite face.
    ops::RegisterVolumeWithTwoFaces(*this, *this, mesh, volumeSet, before, {".face_opposite", firstSurfaceSet + 1},
                                    {".face_sides", firstSurfaceSet}, input, firstSurfaceSet + 1, log);
}

void MeshItemExtrudeSurfaceElementSet::Rename(const std::string& newName, MeshData& mesh) {
    // The suffixes must be the same ones, in the same order, as in Apply, or the two face sets
    // would swap names.
    ops::RenameVolumeWithTwoFaces(*this, *this, ".face_opposite", ".face_sides", newName, mesh);
}

void MeshItemExtrudeSurfaceElementSet::GetEditHandles(std::vector<EditHandle>& handles) {
    ops::AddLengthHandle(handleAnchor, direction, length, handles);
}
