// Set merges (one new set holding every element of several sets of a kind) and
// the merge of coincident vertices with the renumbering of the vertex IDs.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_set>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "items/operations/OperationSupport.h"

namespace {

// "vertex", "line", "surface", "volume".
std::string KindWord(std::int32_t kind) {
    const std::string label = SetKindLabel(kind);
    return label.substr(0, label.size() - 4);
}

}  // namespace

// ---- Set merges -----------------------------------------------------------------

void MeshItemMergeSets::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    const NamedSetMap& map = *mesh.SetMap(kind_);
    std::vector<std::int32_t> indices;
    for (std::int32_t id : inputSets)
        if (const NamedSet* set = FindById(map, id)) indices.push_back(set->setIndex);
    if (indices.empty()) {
        if (log) log("ERROR: No " + KindWord(kind_) + " sets selected");
        return;
    }
    Lattisor::ILattisor& library = *mesh.library;
    const std::int32_t merged = ops::SetCount(library, kind_);
    if (ops::MergeSets(library, kind_, indices) != 0) {
        if (log) log("ERROR: Merge failed: " + ops::LibraryText(library));
        return;
    }
    ops::RegisterOutput(*this, *this, mesh, kind_, merged);
    if (kind_ == SetKind::Surface) mesh.AddFrontBackFaceSets(merged, name, outputSets);
    if (kind_ == SetKind::Volume) mesh.AddVolumeBoundaryFaceSets(merged, -1, -1, name, outputSets);
    if (log) log(ops::SavedLine(KindWord(kind_) + " element set", name, ops::CountInSet(library, kind_, merged)));
}

// ---- Coincident vertices --------------------------------------------------------

void MeshItemMergeCoincidentVertices::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    Lattisor::ILattisor& library = *mesh.library;
    std::int32_t restriction = -1;
    if (restrictSet >= 0 && restrictKind >= SetKind::Vertex && restrictKind <= SetKind::Volume) {
        const std::string label = SetKindLabel(restrictKind);
        const std::string stem = "ERROR: " + std::string(1, static_cast<char>(label[0] - 'a' + 'A')) +
                                 label.substr(1) + " not found (entity ID ";
        const NamedSet* set = ops::ResolveSet(*mesh.SetMap(restrictKind), restrictSet, "", stem.c_str(), log);
        if (!set) return;
        if (restrictKind == SetKind::Vertex) {
            restriction = set->setIndex;
        } else {
            // The vertices of an element set, as a vertex set of the library
            // (it is not named: it only tells the merge its candidates).
            const std::vector<std::int32_t> vertices = ops::SetVertices(library, restrictKind, set->setIndex);
            restriction = library.CreateVertexElementSet(vertices.data(), static_cast<int>(vertices.size()));
        }
    }
    const int countBefore = library.GetNumberOfVertexElements();
    std::vector<int> mapping(static_cast<std::size_t>(countBefore), -1);
    if (library.MergeCoincidentVertexElements(mergeDistance.value, restriction, mapping.data(), countBefore) != 0) {
        if (log) log("ERROR: Merge failed: " + ops::LibraryText(library));
        return;
    }
    const int countAfter = library.GetNumberOfVertexElements();
    // A surviving vertex keeps the ID of the lowest-indexed vertex merged into
    // it; the IDs of the others disappear.
    std::vector<std::int32_t> ids(static_cast<std::size_t>(countAfter), -1);
    std::vector<bool> given(ids.size(), false);
    for (std::size_t i = 0; i < mapping.size() && i < mesh.vertexIds.size(); ++i) {
        const int j = mapping[i];
        if (j < 0 || j >= countAfter || given[static_cast<std::size_t>(j)]) continue;
        ids[static_cast<std::size_t>(j)] = mesh.vertexIds[i];
        given[static_cast<std::size_t>(j)] = true;
    }
    // A vertex no old vertex maps to would be left without an ID; it gets a
    // fresh one after the largest old one, as any new vertex does.
    std::int64_t next = 1;
    for (std::int32_t id : mesh.vertexIds) next = std::max<std::int64_t>(next, std::int64_t{id} + 1);
    std::unordered_set<std::int32_t> taken;
    std::int32_t probe = 1;
    for (std::size_t j = 0; j < ids.size(); ++j) {
        if (given[j]) continue;
        if (next <= INT_MAX) {
            ids[j] = static_cast<std::int32_t>(next++);
            continue;
        }
        if (taken.empty()) taken.insert(ids.begin(), ids.end());
        while (taken.count(probe)) ++probe;
        taken.insert(probe);
        ids[j] = probe;
    }
    mesh.vertexIds = std::move(ids);
    mesh.RebuildIdIndex();
    if (log)
        log("Merged " + std::to_string(countBefore - countAfter) + " vertex element(s), " +
            std::to_string(countAfter) + " remaining");
}
