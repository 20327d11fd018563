// Opening holes bounded by closed line sets in a patch of surface elements, in
// place. The unstructured method deletes and renumbers surface elements inside
// the library; the elements whose nodes did not change keep their IDs.
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "items/operations/OperationSupport.h"

// Settles everything that can be checked before the mesh is touched: the patch and the chosen hole
// line sets are resolved first, and a missing one ends the run with no output sets. Only then does
// the library change the mesh, after which the element IDs are brought in line and the new edge
// sets are registered.
void MeshItemOpenHoles::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    if (patchSurfaceSet == -2) {
        if (log) log("No patch chosen: nothing opened");
        return;
    }
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    const NamedSet* patch = ops::FindLibrarySet(mesh.surfaceSets, patchSurfaceSet);
    if (!patch) {
        if (log) log("ERROR: Surface set not found (entity ID " + std::to_string(patchSurfaceSet) + ")");
        return;
    }
    std::vector<int> curves, distributions, rowCounts;
    std::vector<double> ratios;
    std::vector<unsigned char> coincident;
    for (const HoleSpec& hole : holes) {
        // An unset hole is skipped, not an error, so the edge numbers count chosen holes only:
        // with holes A, unset, B the edges of A and B become hole_edge_1 and hole_edge_2.
        if (hole.curveLineSet == -2) continue;
        const NamedSet* curve = ops::FindLibrarySet(mesh.lineSets, hole.curveLineSet);
        if (!curve) {
            if (log) log("ERROR: Hole line set not found (entity ID " + std::to_string(hole.curveLineSet) + ")");
            return;
        }
        curves.push_back(curve->setIndex);
        distributions.push_back(hole.distribution);
        ratios.push_back(hole.ratio);
        // A row count goes to the library only when one was given and the hole's nodes are not
        // coincident; 3 rows together with coincident nodes are passed as 0.
        rowCounts.push_back(hole.rowsGiven && !hole.coincidentNodes ? hole.rows : 0);
        coincident.push_back(hole.coincidentNodes ? 1 : 0);
    }
    if (curves.empty()) {
        if (log) log("No hole chosen: nothing opened");
        return;
    }
    const std::string patchName = patch->name;
    const std::int32_t patchIndex = patch->setIndex;
    Lattisor::ILattisor& library = *mesh.library;
    // The counts, the snapshot and the line set count describe the mesh before the call and cannot
    // be recovered after it.
    const ElementCounts before = mesh.CountElements();
    const MeshElementSnapshot snapshot(mesh);
    const std::int32_t firstLineSet = library.GetNumberOfLineElementSets();
    // The library takes a plain bool array, which std::vector<bool> cannot hand out, so the bytes
    // are copied into one.
    std::unique_ptr<bool[]> coincidentFlags(new bool[coincident.size()]);
    for (std::size_t i = 0; i < coincident.size(); ++i) coincidentFlags[i] = coincident[i] != 0;
    int methodUsed = 0;
    if (library.OpenHolesInSurfaceElementSet(patchIndex, static_cast<int>(curves.size()), curves.data(),
                                             distributions.data(), ratios.data(), rowCounts.data(),
                                             coincidentFlags.get(), method, &methodUsed, openedAlong) != 0) {
        if (log) log("ERROR: Opening the holes failed: " + ops::LibraryText(library));
        return;
    }
    // The method the library reports decides how IDs are handled, not the one requested.
    const bool unstructured = methodUsed == static_cast<int>(Lattisor::HoleMethod::Unstructured);
    std::int64_t deleted = 0;
    if (unstructured) {
        // Copied because the reassignment rewrites mesh.surfaceIds. An old ID absent from the new
        // list counts as deleted: with 100 elements before, 112 after and 8 deleted, the log
        // reports 8 replaced by 20.
        const std::vector<std::int32_t> oldSurfaceIds = mesh.surfaceIds;
        ReassignElementIds(project, snapshot);
        const std::unordered_set<std::int32_t> kept(mesh.surfaceIds.begin(), mesh.surfaceIds.end());
        for (std::int32_t id : oldSurfaceIds) deleted += kept.count(id) == 0;
    } else {
        mesh.AssignNewElementIds(before);
    }
    // The new line sets follow the old ones in hole order: with 5 line sets before, holes 1 and 2
    // have their edges at indices 5 and 6.
    for (std::size_t k = 1; k <= curves.size(); ++k)
        ops::RegisterSet(mesh, SetKind::Line, name + ".hole_edge_" + std::to_string(k),
                         firstLineSet + static_cast<std::int32_t>(k) - 1, outputSets);
    if (!log) return;
    const ElementCounts after = mesh.CountElements();
    std::string detail;
    if (!unstructured)
        detail = std::to_string(after[0] - before[0]) + " vertices added, no element deleted";
    else  // the net change of the count would hide the elements made around the holes
        detail = std::to_string(deleted) + " surface elements around the holes replaced by " +
                 std::to_string(after[2] - before[2] + deleted);
    log("Opened " + std::to_string(curves.size()) + " hole(s) in '" + patchName + "' by the " +
        (unstructured ? "unstructured" : "structured") + " method (" + detail + ")");
}

void MeshItemOpenHoles::Rename(const std::string& newName, MeshData& mesh) {
    name = newName;
    int count = 0;
    for (const OutputSet& out : outputSets) {
        // A set no longer in the map uses up no number, so the remaining edges are numbered
        // without gaps.
        if (out.kind != SetKind::Line || !FindById(mesh.lineSets, out.setId)) continue;
        ops::RenameSet(mesh, SetKind::Line, out.setId, newName + ".hole_edge_" + std::to_string(++count));
    }
}
