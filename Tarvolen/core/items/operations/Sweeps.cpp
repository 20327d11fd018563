// The sweeps: a surface through section line sets, a volume through section
// surface sets, and a line or surface section swept along a path line set.
#include <cstdint>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "items/operations/OperationSupport.h"

namespace {

// The library indices of the chosen sections in order (entries of -2 are
// rows without a set and are skipped). False after logging notFoundStem + the
// entry + ")" for an entry that names no library set.
bool SectionIndices(const NamedSetMap& map, const std::vector<std::int32_t>& sections, const char* notFoundStem,
                    const LogLine& log, std::vector<std::int32_t>& indices) {
    // Indices are appended to the caller's vector, which has to arrive empty because its size
    // decides the result. Entries {5, -2, 8} give two indices and pass; {5, -2} give one and fail.
    for (std::int32_t entry : sections) {
        if (entry == -2) continue;
        const NamedSet* set = ops::FindLibrarySet(map, entry);
        // One unknown entry stops the whole sweep, since leaving it out would silently change the
        // shape between its neighbours.
        if (!set) {
            if (log) log(notFoundStem + std::to_string(entry) + ")");
            return false;
        }
        indices.push_back(set->setIndex);
    }
    // A set chosen twice counts twice here, because duplicates are not removed.
    if (indices.size() >= 2) return true;
    if (log) log("Fewer than two sections chosen: nothing made");
    return false;
}

// Section and path of the sweeps along a path. False after logging why.
bool ResolveSectionAndPath(const MeshData& mesh, std::int32_t sectionKind, std::int32_t sectionId,
                           std::int32_t pathId, const LogLine& log, std::int32_t& section, std::int32_t& path) {
    const std::string sectionWords = sectionKind == SetKind::Line ? "section line set" : "section surface set";
    // Negative IDs mean that nothing was chosen and get a message of their own, apart from IDs
    // that no longer match a set. When both are missing, the section is reported first.
    if (sectionId < 0 || pathId < 0) {
        if (log) log(sectionId < 0 ? "ERROR: No " + sectionWords + " selected" : "ERROR: No path line set selected");
        return false;
    }
    // The map pointer is dereferenced without a test, so sectionKind has to be a kind that has a
    // map; the callers pass Line or Surface.
    const NamedSet* s = FindById(*mesh.SetMap(sectionKind), sectionId);
    const NamedSet* p = FindById(mesh.lineSets, pathId);
    if (!s || !p) {
        // The message capitalises the shared wording by putting "S" in place of its first letter:
        // "section line set" becomes "Section line set".
        if (log)
            log(!s ? "ERROR: S" + sectionWords.substr(1) + " not found (entity ID " + std::to_string(sectionId) + ")"
                   : "ERROR: Path line set not found (entity ID " + std::to_string(pathId) + ")");
        return false;
    }
    // The outputs are written once both sets are found, so on failure the caller's values stay as
    // they were.
    section = s->setIndex;
    path = p->setIndex;
    return true;
}

// The centre of a line set's distinct vertices into out; false when it has none.
bool LineSetCentre(const Lattisor::ILattisor& library, std::int32_t setIndex, double (&out)[3]) {
    // AppendMeanPoint adds to the end of its vector, so starting from an empty one puts the mean's
    // x, y and z at positions 0 to 2.
    std::vector<double> point;
    if (!ops::AppendMeanPoint(library, ops::SetVertices(library, SetKind::Line, setIndex), point)) return false;
    for (int c = 0; c < 3; ++c) out[c] = point[static_cast<std::size_t>(c)];
    return true;
}

}  // namespace

// ---- Line sweep through sections --------------------------------------------------

void MeshItemLineSweep::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    createdLineSetSuffixes.clear();
    outputSetId = -1;
    // The end points belong to the previous curves. While the flag is false, GetEditHandles offers
    // no handles, which also covers every early return below.
    curveEndPoints.valid = false;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    std::vector<std::int32_t> sections;
    if (!SectionIndices(mesh.lineSets, sectionLineSets, "ERROR: Section line set not found (entity ID ", log,
                        sections))
        return;
    // Like the sections, the cutting surface sets are resolved before the library call, so a bad
    // choice ends the run with nothing created.
    std::pair<std::int32_t, std::int32_t> ends{-1, -1};
    if (!ResolveStartEndSurfaceSets(startSurface, endSurface, mesh, log, ends)) return;

    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts before = mesh.CountElements();
    // The set counts before the call are the indices that the new surface set and the first new
    // line set will get.
    const std::int32_t surfaceSet = library.GetNumberOfSurfaceElementSets();
    const std::int32_t firstLineSet = library.GetNumberOfLineElementSets();
    // A cutting surface set takes precedence over a plane: when an end has one, its plane axis is
    // passed as -1. GetEditHandles applies the same rule and has to stay in step with this call.
    if (library.CreateSurfaceElementSetFromLineSweep(
            static_cast<int>(sections.size()), sections.data(), rows.value, distribution, ratio.value,
            ends.first >= 0 ? -1 : startPlaneAxis, startPlaneValue.value, ends.second >= 0 ? -1 : endPlaneAxis,
            endPlaneValue.value, segmentIndex.value, curve, ends.first, ends.second) != 0) {
        if (log) log("ERROR: Line sweep failed: " + ops::LibraryText(library));
        return;
    }
    mesh.AssignNewElementIds(before);
    ops::RegisterOutput(*this, *this, mesh, SetKind::Surface, surfaceSet);
    // The library made the start curve, the end curve, then one curve per free
    // end of the first section.
    const std::int32_t lineSetsAfter = library.GetNumberOfLineElementSets();
    // The half-open range from firstLineSet to lineSetsAfter holds the line sets made by this
    // call. The suffixes that were used are collected for Rename.
    ops::RegisterLineSetsBySuffix(
        *this, mesh, firstLineSet, lineSetsAfter,
        [](std::int32_t j) {
            // Offsets 0 and 1 are the start and end curves, so free ends are numbered from 1:
            // offset 2 becomes ".curve_1" and offset 3 becomes ".curve_2".
            return j == 0 ? std::string(".start_curve") : j == 1 ? ".end_curve" : ".curve_" + std::to_string(j - 1);
        },
        createdLineSetSuffixes);
    mesh.AddFrontBackFaceSets(surfaceSet, name, outputSets);
    // Both centres are needed for the plane handles. If either curve is missing or has no
    // vertices, the flag stays false.
    if (lineSetsAfter >= firstLineSet + 2)
        curveEndPoints.valid = LineSetCentre(library, firstLineSet, curveEndPoints.start) &&
                               LineSetCentre(library, firstLineSet + 1, curveEndPoints.end);
    // The start and end curves are subtracted to count the free ends: five new line sets are
    // reported as three curves.
    if (log)
        log(ops::SavedLine("surface element set", name, library.GetNumberOfSurfaceElementsInSet(surfaceSet)) +
            ", the start and end curves and " + std::to_string(lineSetsAfter - firstLineSet - 2) +
            " curve(s) of free ends");
}

void MeshItemLineSweep::Rename(const std::string& newName, MeshData& mesh) {
    ops::RenameSurfaceWithSuffixes(*this, *this, createdLineSetSuffixes, newName, mesh);
}

// The handles need the centres measured by the last successful Apply, so there are none before it
// or after a failed run.
void MeshItemLineSweep::GetEditHandles(std::vector<EditHandle>& handles) {
    if (!curveEndPoints.valid) return;
    // An end cut by a surface set passes axis -1, as in Apply, because its plane value has no
    // effect on the result.
    AddPlaneEditHandles(startSurface >= 0 ? -1 : startPlaneAxis, &startPlaneValue, endSurface >= 0 ? -1 : endPlaneAxis,
                        &endPlaneValue, curveEndPoints.start, curveEndPoints.end, handles);
}

// ---- Surface sweep through sections -----------------------------------------------

void MeshItemSurfaceSweep::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    // SectionIndices guarantees at least two entries on success, which is what makes front() and
    // back() valid further down.
    std::vector<std::int32_t> sections;
    if (!SectionIndices(mesh.surfaceSets, sectionSurfaceSets, "ERROR: Section surface set not found (entity ID ",
                        log, sections))
        return;
    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts before = mesh.CountElements();
    // The new volume set is appended, so the old count is its index.
    const std::int32_t volumeSet = library.GetNumberOfVolumeElementSets();
    if (library.CreateVolumeElementSetFromSurfaceSweep(static_cast<int>(sections.size()), sections.data(),
                                                       rows.value, distribution, ratio.value, curve) != 0) {
        if (log) log("ERROR: Surface sweep failed: " + ops::LibraryText(library));
        return;
    }
    mesh.AssignNewElementIds(before);
    ops::RegisterOutput(*this, *this, mesh, SetKind::Volume, volumeSet);
    // The first and last section indices are handed over as the surfaces at the two ends of the
    // volume, so the order of the chosen sections matters here too.
    mesh.AddVolumeBoundaryFaceSets(volumeSet, sections.front(), sections.back(), name, outputSets);
    if (log)
        log(ops::SavedLine("volume element set", name, library.GetNumberOfVolumeElementsInSet(volumeSet)) +
            ", through " + std::to_string(sections.size()) + " sections");
}

// ---- Sweeps along a path ------------------------------------------------------------

void MeshItemLineSweepAlongPath::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    createdLineSetSuffixes.clear();
    outputSetId = -1;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    // Both indices are filled by ResolveSectionAndPath and are used after it has returned true.
    std::int32_t section = -1, path = -1;
    if (!ResolveSectionAndPath(mesh, SetKind::Line, sectionLineSet, pathLineSet, log, section, path)) return;
    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts before = mesh.CountElements();
    // Both counts are taken ahead of the call, because one sweep adds a surface set as well as
    // line sets.
    const std::int32_t firstLineSet = library.GetNumberOfLineElementSets();
    const std::int32_t surfaceSet = library.GetNumberOfSurfaceElementSets();
    if (library.CreateSurfaceElementSetFromLineSweepAlongPath(section, path, turnWithPath, reversePath) != 0) {
        if (log) log("ERROR: Sweep along path failed: " + ops::LibraryText(library));
        return;
    }
    mesh.AssignNewElementIds(before);
    // The ID index is rebuilt after the new IDs are assigned; the other order would leave the new
    // elements out of it.
    mesh.RebuildIdIndex();
    ops::RegisterOutput(*this, *this, mesh, SetKind::Surface, surfaceSet);
    // The library made the section at the path's end, then one line set per
    // free end of the section.
    const std::int32_t made = ops::RegisterLineSetsBySuffix(
        *this, mesh, firstLineSet, library.GetNumberOfLineElementSets(),
        [](std::int32_t j) { return j == 0 ? std::string(".end_profile") : ".edge_side_" + std::to_string(j); },
        createdLineSetSuffixes);
    mesh.AddFrontBackFaceSets(surfaceSet, name, outputSets);
    // The surfaces are counted as the growth of the mesh's surface total, which is entry 2 of the
    // counts. The end profile is taken off the number of line sets made: three sets are reported
    // as two side edges.
    if (log)
        log(ops::SavedLine("surface element set", name, mesh.CountElements()[2] - before[2]) +
            ", the end profile and " + std::to_string(made - 1) + " side edge(s)");
}

void MeshItemLineSweepAlongPath::Rename(const std::string& newName, MeshData& mesh) {
    ops::RenameSurfaceWithSuffixes(*this, *this, createdLineSetSuffixes, newName, mesh);
}

void MeshItemSurfaceSweepAlongPath::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    std::int32_t section = -1, path = -1;
    if (!ResolveSectionAndPath(mesh, SetKind::Surface, sectionSurfaceSet, pathLineSet, log, section, path)) return;
    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts before = mesh.CountElements();
    // The sweep adds surface sets and a volume set, so the first new index of each kind is noted
    // before the call.
    const std::int32_t firstSurfaceSet = library.GetNumberOfSurfaceElementSets();
    const std::int32_t volumeSet = library.GetNumberOfVolumeElementSets();
    if (library.CreateVolumeElementSetFromSurfaceSweepAlongPath(section, path, turnWithPath, reversePath) != 0) {
        if (log) log("ERROR: Sweep along path failed: " + ops::LibraryText(library));
        return;
    }
    // No element IDs are assigned in this method; the counts in before are handed to
    // RegisterVolumeWithTwoFaces below, together with the log.
    mesh.RebuildIdIndex();
    // Before the volume set the library made the section at the path's end,
    // then the surface swept by the section's boundary.
    ops::RegisterVolumeWithTwoFaces(*this, *this, mesh, volumeSet, before, {".end_section", firstSurfaceSet},
                                    {".face_sides", firstSurfaceSet + 1}, section, firstSurfaceSet, log);
}

// The two suffixes have to match those given to RegisterVolumeWithTwoFaces in Apply, or the face
// sets would not be found under their names.
void MeshItemSurfaceSweepAlongPath::Rename(const std::string& newName, MeshData& mesh) {
    ops::RenameVolumeWithTwoFaces(*this, *this, ".end_section", ".face_sides", newName, mesh);
}
