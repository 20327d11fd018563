/*
 * Turns shell and beam structures into flat lists of display records, and compares two such lists.
 * Each structure is joined with its property, found by id, and with its element set, found through
 * the project's set map and then the mesh library. The set's members are copied out one by one
 * with the thickness or section they need. Whatever fails to resolve is passed over, so one broken
 * reference does not stop the rest from being built. The comparison walks both models in order, so
 * it relies on the build being repeatable for the same input.
 */
#include "views/ThickModelBuild.h"

#include <map>

#include "document/ProjectData.h"

namespace {

// The library index of a named set, -1 when the set is missing or the
// library has no such set.
int LibrarySetIndex(const NamedSetMap& sets, int setId, int librarySets) {
    // Goes through two numberings: the project's set id finds the map entry, whose setIndex counts
    // within the library. With 3 library sets, index 2 passes while 3 or a negative one gives -1.
    // Callers therefore have a single failure value to test before they ask the library for
    // members.
    const auto it = sets.sets.find(setId);
    if (it == sets.sets.end()) return -1;
    const int index = it->second.setIndex;
    return index >= 0 && index < librarySets ? index : -1;
}

}  // namespace

std::shared_ptr<ThickModel> BuildThickModel(const ProjectData& project, bool all, int shellStructureId,
                                            int beamStructureId) {
    const MeshData& mesh = project.Mesh();
    const Lattisor::ILattisor* library = mesh.library.get();
    if (!library) return nullptr;
    auto model = std::make_shared<ThickModel>();

    const int surfaces = library->GetNumberOfSurfaceElements();
    for (const auto& [id, structure] : project.shellStructures.items) {
        // Shell and beam ids are matched separately, so one call can pick a structure of each
        // kind, or of one kind only.
        if (!all && id != shellStructureId) continue;
        const ShellPropertyDef* property = FindById(project.shellProperties, structure.shellPropertyId);
        const int set = LibrarySetIndex(mesh.surfaceSets, structure.surfaceSetId,
                                        library->GetNumberOfSurfaceElementSets());
        if (!property || set < 0) continue;
        const int count = library->GetNumberOfSurfaceElementsInSet(set);
        const int* members = library->GetSurfaceElementSetElements(set);
        if (!members) continue;
        for (int m = 0; m < count; ++m) {
            const int e = members[m];
            // Skips just this element and keeps the rest of the set; the index must be in range
            // before the library is asked for its definition and type.
            if (e < 0 || e >= surfaces) continue;
            const int* nodes = library->GetSurfaceElementDefinition(e);
            if (!nodes) continue;
            ThickShellElement record;
            record.elementIndex = e;
            // Type 1 is taken as a four-node element and every other type as a triangle. The
            // definition is read only up to nodeCount, so a triangle with nodes 5, 8, 9 is stored
            // as 5, 8, 9, -1.
            record.nodeCount = library->GetSurfaceElementType(e) == 1 ? 4 : 3;
            for (int k = 0; k < 4; ++k) record.nodes[k] = k < record.nodeCount ? nodes[k] : -1;
            record.thickness = static_cast<float>(property->thickness);
            model->shellElements.push_back(record);
        }
    }

    const int lines = library->GetNumberOfLineElements();
    // Maps a beam property id to its place in model->sections, so structures that share a property
    // share one outline. Structures using properties 7, 9, 7 get section indices 0, 1, 0.
    std::map<int, int> sectionOfProperty;
    for (const auto& [id, structure] : project.beamStructures.items) {
        if (!all && id != beamStructureId) continue;
        const BeamPropertyDef* property = FindById(project.beamProperties, structure.beamPropertyId);
        const int set = LibrarySetIndex(mesh.lineSets, structure.lineSetId, library->GetNumberOfLineElementSets());
        if (!property || set < 0) continue;
        // The size before the push is the index the new outline will get. When the property is
        // already known, try_emplace keeps the stored index and nothing may be pushed, or later
        // indices would shift.
        auto [section, added] =
            sectionOfProperty.try_emplace(structure.beamPropertyId, static_cast<int>(model->sections.size()));
        if (added) model->sections.push_back(property->outline);
        const int count = library->GetNumberOfLineElementsInSet(set);
        const int* members = library->GetLineElementSetElements(set);
        if (!members) continue;
        for (int m = 0; m < count; ++m) {
            const int e = members[m];
            if (e < 0 || e >= lines) continue;
            const int* nodes = library->GetLineElementDefinition(e);
            if (!nodes) continue;
            ThickBeamElement record;
            record.elementIndex = e;
            record.node1 = nodes[0];
            record.node2 = nodes[1];
            record.sectionIndex = section->second;
            // Shell records carry no structure id; beam records do, next to an orientation taken
            // from the structure rather than from the shared property.
            record.structureId = id;
            for (int k = 0; k < 3; ++k) record.orientation[k] = static_cast<float>(structure.sectionYDirection[k]);
            model->beamElements.push_back(record);
        }
    }
    // Sections alone do not make a model: a structure whose set has no usable members may already
    // have added its outline.
    if (model->shellElements.empty() && model->beamElements.empty()) return nullptr;
    return model;
}

bool SameThickModel(const std::shared_ptr<ThickModel>& a, const std::shared_ptr<ThickModel>& b) {
    // Two null models are equal, and a null one differs from any built one; past this line both
    // can be dereferenced.
    if (!a || !b) return !a && !b;
    // Equal sizes are required first, since the loops below index b with a's count.
    if (a->shellElements.size() != b->shellElements.size() || a->beamElements.size() != b->beamElements.size() ||
        a->sections != b->sections)
        return false;
    for (std::size_t i = 0; i < a->shellElements.size(); ++i) {
        const ThickShellElement& x = a->shellElements[i];
        const ThickShellElement& y = b->shellElements[i];
        // Written as !(x == y) to make the rule visible that a NaN thickness counts as a
        // difference. Records are compared position by position, so the same elements in another
        // order also differ.
        if (x.elementIndex != y.elementIndex || x.nodeCount != y.nodeCount || !(x.thickness == y.thickness))
            return false;
        for (int k = 0; k < 4; ++k)
            if (x.nodes[k] != y.nodes[k]) return false;
    }
    for (std::size_t i = 0; i < a->beamElements.size(); ++i) {
        const ThickBeamElement& x = a->beamElements[i];
        const ThickBeamElement& y = b->beamElements[i];
        if (x.elementIndex != y.elementIndex || x.node1 != y.node1 || x.node2 != y.node2 ||
            x.sectionIndex != y.sectionIndex || x.structureId != y.structureId)
            return false;
        for (int k = 0; k < 3; ++k)
            if (!(x.orientation[k] == y.orientation[k])) return false;
    }
    return true;
}
