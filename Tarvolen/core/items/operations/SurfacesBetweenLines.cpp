// The surfaces filled between line sets: the loft between two line sets (with
// optional cut ends) and the fan from two side line sets and an outer one.
#include <cstdint>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "items/operations/OperationSupport.h"

namespace {

// The output surface set of the loft and the fan with its face sets.
void AddOutputSurfaceSet(MeshItem& item, MeshItemOutput& output, MeshData& mesh, std::int32_t surfaceSet) {
    // The main output is registered before its front and back face sets, which are added under
    // item.name and recorded in item.outputSets.
    ops::RegisterOutput(item, output, mesh, SetKind::Surface, surfaceSet);
    mesh.AddFrontBackFaceSets(surfaceSet, item.name, item.outputSets);
}

}  // namespace

// Everything is checked and resolved before the library is asked to create anything, so an early
// return leaves the mesh without new elements. A successful run then assigns element IDs,
// registers the surface set and names the curves at the cut ends.
void MeshItemLoftSurface::Apply(ProjectData& project, const LogLine& log) {
    // The results of the previous run are dropped first, so a run that returns early leaves no
    // output sets, suffixes or output ID behind.
    outputSets.clear();
    createdLineSetSuffixes.clear();
    outputSetId = -1;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    const NamedSet* a = FindById(mesh.lineSets, lineSetA);
    const NamedSet* b = FindById(mesh.lineSets, lineSetB);
    if (!a || !b) {
        if (log) log("ERROR: Select both line sets");
        return;
    }
    // An end that stays at -1 is not cut by a surface set; the naming loop below relies on this to
    // tell which curves exist.
    std::pair<std::int32_t, std::int32_t> ends{-1, -1};
    if (!ResolveStartEndSurfaceSets(startSurface, endSurface, mesh, log, ends)) return;

    Lattisor::ILattisor& library = *mesh.library;
    // These counts must be read before the library call: new sets are appended, so the old number
    // of sets is the index of the first new one.
    const ElementCounts before = mesh.CountElements();
    const std::int32_t surfaceSet = library.GetNumberOfSurfaceElementSets();
    std::int32_t nextLineSet = library.GetNumberOfLineElementSets();
    if (library.CreateSurfaceElementSetFromLoft(a->setIndex, b->setIndex, rows.value, flipLineSetB, distribution,
                                                ratio.value, ends.first, ends.second) != 0) {
        if (log) log("ERROR: Loft failed: " + ops::LibraryText(library));
        return;
    }
    mesh.AssignNewElementIds(before);
    AddOutputSurfaceSet(*this, *this, mesh, surfaceSet);
    // The library made the start curve, then the end curve, each only for an
    // end cut by a surface set.
    const std::pair<std::int32_t, const char*> cuts[] = {{ends.first, ".start_curve"}, {ends.second, ".end_curve"}};
    // The index advances just for ends that were cut. With 6 line sets before the call, two cuts
    // give the start curve 6 and the end curve 7, while a cut at the end alone gives the end curve
    // 6.
    for (const auto& [surface, suffix] : cuts) {
        if (surface < 0) continue;
        createdLineSetSuffixes.push_back(suffix);
        ops::RegisterSet(mesh, SetKind::Line, name + suffix, nextLineSet++, outputSets);
    }
    if (log)
        log(ops::SavedLine("surface element set", name, library.GetNumberOfSurfaceElementsInSet(surfaceSet)) +
            (createdLineSetSuffixes.empty() ? "" : ", the curves at its cut ends"));
}

// The suffixes recorded by the last Apply tell which curve sets are renamed along with the
// surface.
void MeshItemLoftSurface::Rename(const std::string& newName, MeshData& mesh) {
    ops::RenameSurfaceWithSuffixes(*this, *this, createdLineSetSuffixes, newName, mesh);
}

void MeshItemFanSurface::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    const NamedSet* a = FindById(mesh.lineSets, sideA);
    const NamedSet* b = FindById(mesh.lineSets, sideB);
    const NamedSet* o = FindById(mesh.lineSets, outer);
    if (!a || !b || !o) {
        if (log) log("ERROR: Select both side line sets and the outer line set");
        return;
    }
    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts before = mesh.CountElements();
    // The fan becomes the next surface set, so its index is the number of sets before the call.
    const std::int32_t surfaceSet = library.GetNumberOfSurfaceElementSets();
    if (library.CreateSurfaceElementSetFromFan(a->setIndex, b->setIndex, o->setIndex) != 0) {
        if (log) log("ERROR: Fan failed: " + ops::LibraryText(library));
        return;
    }
    mesh.AssignNewElementIds(before);
    AddOutputSurfaceSet(*this, *this, mesh, surfaceSet);
    if (log) log(ops::SavedLine("surface element set", name, library.GetNumberOfSurfaceElementsInSet(surfaceSet)));
}
