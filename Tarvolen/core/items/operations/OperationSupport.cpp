/*
 * Turns the index-based results of library calls into named sets of the project, and keeps those
 * names in step with the operation. An apply takes the set counts before its library call, since
 * new sets are looked up from those indices, then registers them through RegisterSet, which fills
 * the item's outputSets. The rename functions later walk that same list, so the order of
 * registration decides which set receives which suffix. The remaining functions read vertices and
 * mean points for handle anchors, or choose the library call that fits an element kind.
 */
#include "items/operations/OperationSupport.h"

#include <algorithm>
#include <cmath>

#include "items/EditHandle.h"
#include "items/MeshItem.h"
#include "items/OperationOutputs.h"
#include "formulas/ParamFields.h"

namespace ops {

std::string LibraryText(const Lattisor::ILattisor& library) {
    const char* text = library.GetErrorMessage();
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    return text ? text : "";
}

bool HasLibrary(const MeshItem& item, const MeshData& mesh, const LogLine& log) {
    if (mesh.library) return true;
    if (log) log("ERROR: Mesh operation '" + item.name + "': the project has no mesh to work on");
    return false;
}

const NamedSet* ResolveSet(const NamedSetMap& map, std::int32_t id, const char* noneLine, const char* notFoundStem,
                           const LogLine& log) {
    if (id < 0) {
        if (log) log(noneLine);
        return nullptr;
    }
    const NamedSet* set = FindById(map, id);
    // The stem ends inside an open parenthesis, which is closed here: "ERROR: Line set not found
    // (entity ID " with id 7 ends in "7)".
    if (!set && log) log(std::string(notFoundStem) + std::to_string(id) + ")");
    return set;
}

const NamedSet* FindLibrarySet(const NamedSetMap& map, std::int32_t id) {
    const NamedSet* set = FindById(map, id);
    // An entry may exist without a library set behind it, which a negative index marks. Treating
    // it as absent lets callers pass setIndex straight to the library.
    return set && set->setIndex >= 0 ? set : nullptr;
}

std::int32_t RegisterSet(MeshData& mesh, std::int32_t kind, const std::string& name, std::int32_t setIndex,
                         std::vector<OutputSet>& created) {
    NamedSetMap* map = mesh.SetMap(kind);
    // A kind without a map yields -1 with nothing logged, unlike a refused name, whose reason goes
    // to LogError.
    if (!map) return -1;
    NamedSet set;
    set.name = name;
    set.setIndex = setIndex;
    std::string error;
    // Only an accepted set enters created, so renames and later lookups do not meet one the map
    // refused.
    const std::int32_t id = map->Add(std::move(set), &error);
    if (id >= 0)
        created.push_back({id, kind});
    else
        LogError(error);
    return id;
}

// To be listed first among the created sets, the main output has to be registered before the
// others of the run. If the map refuses it, outputSetId becomes -1, which matches no created set.
void RegisterOutput(MeshItem& item, MeshItemOutput& output, MeshData& mesh, std::int32_t kind,
                    std::int32_t setIndex) {
    output.outputKind = kind;
    output.outputSetId = RegisterSet(mesh, kind, item.name, setIndex, item.outputSets);
}

std::vector<std::int32_t> SetVertices(const Lattisor::ILattisor& library, std::int32_t kind, std::int32_t setIndex) {
    std::vector<std::int32_t> vertices;
    if (kind == SetKind::Vertex) {
        const int n = library.GetNumberOfVertexElementsInSet(setIndex);
        const int* members = library.GetVertexElementSetElements(setIndex);
        // The members are copied out, so the result does not depend on the library's own array.
        if (n > 0 && members) vertices.assign(members, members + n);
        return vertices;
    }
    // The other kinds need two calls, one for the room required and one to fill it. An unknown
    // kind or an empty set returns before anything is allocated.
    int n = 0;
    switch (kind) {
    case SetKind::Line: n = library.GetNumberOfVertexElementsFromLineElementSet(setIndex); break;
    case SetKind::Surface: n = library.GetNumberOfVertexElementsInSurfaceElementSet(setIndex); break;
    case SetKind::Volume: n = library.GetNumberOfVertexElementsInVolumeElementSet(setIndex); break;
    default: return vertices;
    }
    if (n <= 0) return vertices;
    vertices.assign(static_cast<std::size_t>(n), 0);
    int got = -1;
    switch (kind) {
    case SetKind::Line: got = library.GetVertexElementsFromLineElementSet(setIndex, vertices.data(), n); break;
    case SetKind::Surface: got = library.GetVertexElementsFromSurfaceElementSet(setIndex, vertices.data(), n); break;
    default: got = library.GetVertexElementsFromVolumeElementSet(setIndex, vertices.data(), n); break;
    }
    // The size follows what was really written: a failed call (negative) gives an empty list, and
    // a reported 12 with room for 10 keeps 10.
    vertices.resize(got > 0 ? static_cast<std::size_t>(std::min(got, n)) : 0);
    return vertices;
}

// The mean is built in a local array and appended only after the last vertex has passed its range
// check, so a bad index leaves point as it was. Callers tell from a size of three whether an
// anchor exists.
bool AppendMeanPoint(const Lattisor::ILattisor& library, const std::vector<std::int32_t>& vertices,
                     std::vector<double>& point) {
    const double* xyz = library.GetVertexElementsDefinition();
    const int count = library.GetNumberOfVertexElements();
    if (vertices.empty() || !xyz) return false;
    double mean[3] = {0.0, 0.0, 0.0};
    const double n = static_cast<double>(vertices.size());
    for (std::int32_t v : vertices) {
        if (v < 0 || v >= count) return false;
        // Each coordinate is divided before it is added: x values 1 and 3 give 0.5 + 1.5 = 2. The
        // index is widened first so that three times a large vertex number does not overflow an
        // int.
        for (int c = 0; c < 3; ++c) mean[c] += xyz[3 * static_cast<std::size_t>(v) + c] / n;
    }
    point.insert(point.end(), mean, mean + 3);
    return true;
}

std::vector<std::int32_t> CreatedOfKind(const MeshItem& item, const MeshItemOutput* output, std::int32_t kind) {
    std::vector<std::int32_t> ids;
    for (const OutputSet& out : item.outputSets) {
        if (out.kind != kind) continue;
        // The main output is recognised by id and kind together; with a null output nothing is
        // left out.
        if (output && out.setId == output->outputSetId && out.kind == output->outputKind) continue;
        ids.push_back(out.setId);
    }
    return ids;
}

void RenameSet(MeshData& mesh, std::int32_t kind, std::int32_t setId, const std::string& newName) {
    NamedSetMap* map = mesh.SetMap(kind);
    NamedSet* set = map ? FindById(*map, setId) : nullptr;
    // An unchanged name returns early, so no rename from a name to itself is recorded.
    if (!set || set->name == newName) return;
    // The old name is the key of the record, so this must come before the set takes its new name.
    mesh.setRenames[set->name] = newName;
    set->name = newName;
}

void RenameBySuffixes(MeshData& mesh, const MeshItem& item, const std::vector<std::string>& suffixes,
                      const std::string& newName) {
    std::size_t position = 0;
    for (const OutputSet& out : item.outputSets) {
        if (out.kind != SetKind::Line) continue;
        if (position < suffixes.size() && FindById(mesh.lineSets, out.setId))
            RenameSet(mesh, SetKind::Line, out.setId, newName + suffixes[position]);
        // The position also advances past a set that has left the map, so the later ones keep
        // their suffixes: with .arc_1 deleted, .arc_2 stays .arc_2.
        ++position;
    }
}

EditHandle MakeLengthHandle(const double anchor[3], const double direction[3], ParamDouble& field,
                            const std::string& label) {
    EditHandle handle;
    handle.kind = EditHandle::Length;
    for (int c = 0; c < 3; ++c) {
        handle.anchor[c] = anchor[c];
        handle.direction[c] = direction[c];
    }
    handle.value[0] = field.value;
    // The handle keeps the address of the field's value, so the field must stay in place for as
    // long as the handle is used.
    handle.targets[0] = &field.value;
    handle.locked[0] = field.parameterId >= 0;
    // A length has one value; the two spare slots are locked so that they cannot be edited.
    handle.locked[1] = handle.locked[2] = true;
    handle.label = label;
    return handle;
}

void AddLengthHandle(const std::vector<double>& anchor, const ParamDouble (&direction)[3], ParamDouble& length,
                     std::vector<EditHandle>& handles) {
    if (anchor.size() != 3) return;
    const double d[3] = {direction[0].value, direction[1].value, direction[2].value};
    const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negated comparison so that a NaN length is turned away too. Direction (0, 3, 4)
    // has length 5 and becomes (0, 0.6, 0.8).
    if (!(norm > 1e-12)) return;
    const double unit[3] = {d[0] / norm, d[1] / norm, d[2] / norm};
    handles.push_back(MakeLengthHandle(anchor.data(), unit, length, "Length"));
}

void RenameLineWithEnds(MeshItem& item, const MeshItemOutput& output, const std::string& newName, MeshData& mesh) {
    if (newName == item.name) return;
    item.name = newName;
    RenameSet(mesh, SetKind::Line, output.outputSetId, newName);
    RenameEndVertexSets(mesh, item.outputSets, newName);
}

void RenameVolumeWithTwoFaces(MeshItem& item, const MeshItemOutput& output, const char* first, const char* second,
                              const std::string& newName, MeshData& mesh) {
    if (newName == item.name) return;
    // The face sets are found with the old name, so this must run before item.name is overwritten.
    RenameOutputFaceSets(mesh, item.outputSets, item.name, newName);
    item.name = newName;
    RenameSet(mesh, SetKind::Volume, output.outputSetId, newName);
    // The two faces are taken by position: RegisterVolumeWithTwoFaces lists them ahead of the
    // boundary face sets, so they are the first two surface sets besides the output.
    const std::vector<std::int32_t> faces = CreatedOfKind(item, &output, SetKind::Surface);
    if (faces.size() > 0) RenameSet(mesh, SetKind::Surface, faces[0], newName + first);
    if (faces.size() > 1) RenameSet(mesh, SetKind::Surface, faces[1], newName + second);
}

void RenameSurfaceWithSuffixes(MeshItem& item, const MeshItemOutput& output, const std::vector<std::string>& suffixes,
                               const std::string& newName, MeshData& mesh) {
    if (newName == item.name) return;
    // Needs the old item name as well, hence its place before the assignment.
    RenameOutputFaceSets(mesh, item.outputSets, item.name, newName);
    item.name = newName;
    RenameSet(mesh, SetKind::Surface, output.outputSetId, newName);
    RenameBySuffixes(mesh, item, suffixes, newName);
}

// Taken before a library call, the count is the index the next set of that kind will get: with 4
// sets present, the new one is number 4. Kinds other than vertex, line and surface are treated as
// volume, here and in the two functions below.
int SetCount(const Lattisor::ILattisor& library, std::int32_t kind) {
    switch (kind) {
    case SetKind::Vertex: return library.GetNumberOfVertexElementSets();
    case SetKind::Line: return library.GetNumberOfLineElementSets();
    case SetKind::Surface: return library.GetNumberOfSurfaceElementSets();
    default: return library.GetNumberOfVolumeElementSets();
    }
}

int MergeSets(Lattisor::ILattisor& library, std::int32_t kind, const std::vector<std::int32_t>& sets) {
    const int n = static_cast<int>(sets.size());
    switch (kind) {
    case SetKind::Vertex: return library.MergeVertexElementSets(n, sets.data());
    case SetKind::Line: return library.MergeLineElementSets(n, sets.data());
    case SetKind::Surface: return library.MergeSurfaceElementSets(n, sets.data());
    default: return library.MergeVolumeElementSets(n, sets.data());
    }
}

int CountInSet(const Lattisor::ILattisor& library, std::int32_t kind, std::int32_t setIndex) {
    switch (kind) {
    case SetKind::Vertex: return library.GetNumberOfVertexElementsInSet(setIndex);
    case SetKind::Line: return library.GetNumberOfLineElementsInSet(setIndex);
    case SetKind::Surface: return library.GetNumberOfSurfaceElementsInSet(setIndex);
    default: return library.GetNumberOfVolumeElementsInSet(setIndex);
    }
}

std::int32_t RegisterLineSetsBySuffix(MeshItem& item, MeshData& mesh, std::int32_t first, std::int32_t end,
                                      const std::function<std::string(std::int32_t)>& suffixOf,
                                      std::vector<std::string>& suffixes) {
    // With first 4 and end 7, suffixOf receives 0, 1 and 2 and the result is 3. The suffixes are
    // appended, so the caller must empty the list before a new run.
    for (std::int32_t i = first; i < end; ++i) {
        suffixes.push_back(suffixOf(i - first));
        RegisterSet(mesh, SetKind::Line, item.name + suffixes.back(), i, item.outputSets);
    }
    // An end below first registers nothing and gives 0 instead of a negative count.
    return std::max(end - first, 0);
}

// The registration order matters: the volume first as main output, then the two faces, then the
// boundary face sets, because RenameVolumeWithTwoFaces finds the faces by position. The before
// counts must date from ahead of the library call.
void RegisterVolumeWithTwoFaces(MeshItem& item, MeshItemOutput& output, MeshData& mesh, std::int32_t volumeSet,
                                const ElementCounts& before, NamedSurfaceSet first, NamedSurfaceSet second,
                                std::int32_t startSurface, std::int32_t endSurface, const LogLine& log) {
    mesh.AssignNewElementIds(before);
    RegisterOutput(item, output, mesh, SetKind::Volume, volumeSet);
    for (const NamedSurfaceSet& face : {first, second})
        RegisterSet(mesh, SetKind::Surface, item.name + face.suffix, face.index, item.outputSets);
    mesh.AddVolumeBoundaryFaceSets(volumeSet, startSurface, endSurface, item.name, item.outputSets);
    if (!log) return;
    // The volume count is a difference: 40 volume elements before and 100 after are logged as 60.
    log(SavedLine("volume element set", item.name, mesh.CountElements()[3] - before[3]));
    for (const NamedSurfaceSet& face : {first, second})
        log(SavedLine("surface element set", item.name + face.suffix,
                      mesh.library->GetNumberOfSurfaceElementsInSet(face.index)));
}

std::string SavedLine(const std::string& what, const std::string& name, std::int64_t count) {
    return "Saved " + what + " '" + name + "' with " + std::to_string(count) + " elements";
}

}  // namespace ops
