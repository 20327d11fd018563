/*
 * Keeps the project's element IDs and named sets in step with a mesh library that knows elements
 * only by index. Each ID list runs parallel to the library's elements of that kind, so IDs are
 * appended or rebuilt in library order. A library call that rebuilds lines and surfaces is
 * bracketed by a MeshElementSnapshot taken before it and ReassignElementIds after it. Derived sets
 * are made in the library first, then registered under a name and listed in created, and the later
 * renames find them through that list. Renames of sets also go into mesh.setRenames, old name to
 * new.
 */
#include "items/OperationOutputs.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "items/MeshItem.h"
#include "document/ProjectData.h"
#include "document/VolumeBoundary.h"

namespace {

// Hands out new IDs for one element kind: after the largest ID of the list it
// was made from (from 1 for an empty list), and, once that would pass the
// largest 32-bit ID, the smallest positive IDs that no element has.
class FreshIds {
public:
    explicit FreshIds(const std::vector<std::int32_t>& ids) : existing_(ids) {
        // Computed in 64 bits because the largest ID may already be INT_MAX: the sum is then
        // 2147483648, and Next() goes straight to filling gaps. For the list {3, 7} the first new
        // ID is 8.
        if (!ids.empty()) next_ = std::int64_t{*std::max_element(ids.begin(), ids.end())} + 1;
    }

    std::int32_t Next() {
        if (next_ <= INT_MAX) return static_cast<std::int32_t>(next_++);
        // The hash set is built on the first call past the limit, so ordinary numbering never pays
        // for it.
        if (!usedBuilt_) {
            used_.insert(existing_.begin(), existing_.end());
            usedBuilt_ = true;
        }
        while (used_.count(probe_)) ++probe_;
        used_.insert(probe_);
        return probe_++;
    }

private:
    // Held by reference: the list must outlive this object and stay unchanged until the last
    // Next(), which may still read it.
    const std::vector<std::int32_t>& existing_;
    std::int64_t next_ = 1;
    std::unordered_set<std::int32_t> used_;
    bool usedBuilt_ = false;
    // Only moves upward, so the search for gaps does not start again from 1 on each call.
    std::int32_t probe_ = 1;
};

// Extends ids by added entries. A zero or negative number leaves the list as it is; it is never
// shortened here. The numbering works from a copy because FreshIds keeps a reference to its list,
// and push_back changes ids during the loop.
void AppendNewIds(std::vector<std::int32_t>& ids, std::int64_t added) {
    if (added <= 0) return;
    const std::vector<std::int32_t> old = ids;  // the IDs given out so far stay taken
    FreshIds fresh(old);
    ids.reserve(ids.size() + static_cast<std::size_t>(added));
    for (std::int64_t k = 0; k < added; ++k) ids.push_back(fresh.Next());
}

// The two nodes in the element's own direction, so a line from 4 to 5 and one from 5 to 4 give
// different keys. An empty result means the library has no definition, and callers skip such an
// element.
std::vector<std::int32_t> LineNodes(const Lattisor::ILattisor& library, std::int32_t i) {
    const int* def = library.GetLineElementDefinition(i);
    return def ? std::vector<std::int32_t>{def[0], def[1]} : std::vector<std::int32_t>{};
}

std::vector<std::int32_t> SurfaceNodes(const Lattisor::ILattisor& library, std::int32_t i) {
    const int* def = library.GetSurfaceElementDefinition(i);
    if (!def) return {};
    // Every type other than Quad is read as three nodes. The key length therefore also keeps
    // triangles and quads apart.
    const int n = library.GetSurfaceElementType(i) == static_cast<int>(Lattisor::SurfaceElementType::Quad) ? 4 : 3;
    return std::vector<std::int32_t>(def, def + n);
}

// Registers a library set as a named set and lists it as created.
void Register(NamedSetMap& map, std::int32_t kind, const std::string& name, std::int32_t setIndex,
              std::vector<OutputSet>& created) {
    NamedSet set;
    set.name = name;
    set.setIndex = setIndex;
    const std::int32_t id = map.Add(std::move(set));
    // A negative id from Add leaves the set out of created, so renames that walk created do not
    // reach it.
    if (id >= 0) created.push_back({id, kind});
}

// The members of a library set as a list; empty for a set that names none.
std::vector<std::int32_t> Members(const int* members, int count) {
    if (!members || count <= 0) return {};
    return std::vector<std::int32_t>(members, members + count);
}

// The distinct vertices of a surface set, ascending.
std::vector<std::int32_t> SurfaceSetVertices(const Lattisor::ILattisor& library, std::int32_t setIndex) {
    const int n = library.GetNumberOfVertexElementsInSurfaceElementSet(setIndex);
    if (n <= 0) return {};
    std::vector<std::int32_t> vertices(static_cast<std::size_t>(n));
    const int got = library.GetVertexElementsFromSurfaceElementSet(setIndex, vertices.data(), n);
    // The buffer was sized by the announced number; it is cut to the number really delivered, and
    // to nothing for a negative result. The sort that follows is required by the binary search in
    // AddVolumeBoundaryFaceSets.
    vertices.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    std::sort(vertices.begin(), vertices.end());
    return vertices;
}

// The whole name of an output set becomes newName; the change is recorded.
void RenameWholeSet(MeshData& mesh, std::int32_t kind, std::int32_t setId, const std::string& newName) {
    NamedSetMap* map = mesh.SetMap(kind);
    NamedSet* set = map ? FindById(*map, setId) : nullptr;
    if (!set || set->name == newName) return;
    // Must come before the assignment below, which overwrites the old name that serves as the key
    // here.
    mesh.setRenames[set->name] = newName;
    set->name = newName;
}

}  // namespace

// ---- Element IDs ------------------------------------------------------------

ElementCounts MeshData::CountElements() const {
    if (!library) return {0, 0, 0, 0};
    return {library->GetNumberOfVertexElements(), library->GetNumberOfLineElements(),
            library->GetNumberOfSurfaceElements(), library->GetNumberOfVolumeElements()};
}

// before holds the counts from before the library call. With 10 vertices then and 14 now, four
// vertex IDs are appended and indices 10 to 13 enter the lookup by ID. Kinds whose count fell keep
// their lists unchanged.
void MeshData::AssignNewElementIds(const ElementCounts& before) {
    const ElementCounts now = CountElements();
    // The order must match the one in which CountElements returns its numbers.
    std::vector<std::int32_t>* lists[4] = {&vertexIds, &lineIds, &surfaceIds, &volumeIds};
    for (int kind = 0; kind < 4; ++kind)
        AppendNewIds(*lists[kind], std::int64_t{now[kind]} - before[kind]);

    if (now[0] == before[0]) return;
    // Adding to the index is enough only if both the ID list and the index matched the library's
    // counts. In every other case, such as fewer vertices than before, the index is built anew.
    if (now[0] > before[0] && vertexIds.size() == static_cast<std::size_t>(now[0]) &&
        vertexIndexById.size() == static_cast<std::size_t>(before[0])) {
        for (std::int32_t i = before[0]; i < now[0]; ++i) vertexIndexById.insert_or_assign(vertexIds[i], i);
    } else {
        RebuildIdIndex();
    }
}

// Without a library the counts are zero and both maps stay empty. Elements with equal node lists
// share one key, their IDs in ascending library index.
MeshElementSnapshot::MeshElementSnapshot(const MeshData& mesh) : counts(mesh.CountElements()) {
    if (!mesh.library) return;
    const Lattisor::ILattisor& library = *mesh.library;
    // The ID list may be shorter than the library's count; elements beyond its end have no ID to
    // remember.
    const std::int32_t lineCount = std::min<std::int64_t>(counts[1], static_cast<std::int64_t>(mesh.lineIds.size()));
    for (std::int32_t i = 0; i < lineCount; ++i) {
        std::vector<std::int32_t> nodes = LineNodes(library, i);
        if (!nodes.empty()) lines[std::move(nodes)].push_back(mesh.lineIds[i]);
    }
    const std::int32_t surfaceCount =
        std::min<std::int64_t>(counts[2], static_cast<std::int64_t>(mesh.surfaceIds.size()));
    for (std::int32_t i = 0; i < surfaceCount; ++i) {
        std::vector<std::int32_t> nodes = SurfaceNodes(library, i);
        if (!nodes.empty()) surfaces[std::move(nodes)].push_back(mesh.surfaceIds[i]);
    }
}

// Example: old IDs 5 and 9 belong to nodes {1,2} and {2,3}. If the rebuilt elements are {2,3},
// {4,5}, {1,2}, they get 9, 10 and 5. Known node lists are served first, and the gaps are filled
// in a second pass.
void ReassignKindIds(std::vector<std::int32_t>& ids, ElementNodeMap& nodeMap, std::int32_t count,
                     const std::function<std::vector<std::int32_t>(std::int32_t)>& nodesOf) {
    // A negative count would turn into a huge size without the clamp.
    std::vector<std::int32_t> renumbered(static_cast<std::size_t>(std::max(count, 0)), -1);
    std::vector<bool> kept(renumbered.size(), false);
    // Index of the next unused old ID of each node list.
    std::map<const std::vector<std::int32_t>*, std::size_t> taken;
    for (std::int32_t i = 0; i < count; ++i) {
        auto it = nodeMap.find(nodesOf(i));
        if (it == nodeMap.end()) continue;
        // The address of the map's key identifies the node list without comparing it again. It
        // stays valid because nodeMap is not changed during the loop.
        std::size_t& next = taken[&it->first];
        // More elements now share these nodes than before; the surplus ones get fresh IDs.
        if (next >= it->second.size()) continue;
        renumbered[i] = it->second[next++];
        kept[i] = true;
    }
    // Made from the old list, including IDs of vanished elements, so those count as taken. It
    // refers to ids, which may therefore be replaced only after the last Next().
    FreshIds fresh(ids);
    for (std::size_t i = 0; i < renumbered.size(); ++i)
        if (!kept[i]) renumbered[i] = fresh.Next();
    ids = std::move(renumbered);
    nodeMap.clear();
}

void ReassignElementIds(ProjectData& project, const MeshElementSnapshot& snapshot) {
    MeshData& mesh = project.Mesh();
    if (!mesh.library) return;
    const Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts now = mesh.CountElements();
    // A copy, because ReassignKindIds empties the map it is given and the snapshot is const.
    ElementNodeMap lines = snapshot.lines;
    ReassignKindIds(mesh.lineIds, lines, now[1], [&](std::int32_t i) { return LineNodes(library, i); });
    ElementNodeMap surfaces = snapshot.surfaces;
    ReassignKindIds(mesh.surfaceIds, surfaces, now[2], [&](std::int32_t i) { return SurfaceNodes(library, i); });
    // Passing the present line and surface counts as the earlier ones makes their difference zero,
    // so only vertices and volumes are handled here.
    mesh.AssignNewElementIds({snapshot.counts[0], now[1], now[2], snapshot.counts[3]});
}

// ---- Derived sets -----------------------------------------------------------

void MeshData::AddLineEndVertexSets(std::int32_t lineSetIndex, const std::string& baseName,
                                    std::vector<OutputSet>& created) {
    if (!library) return;
    const int k = library->GetNumberOfLineElementsInSet(lineSetIndex);
    const int* elements = library->GetLineElementSetElements(lineSetIndex);
    if (k <= 0 || !elements) return;
    // Relies on the set listing its elements in path order. For elements with nodes (10,11),
    // (11,12), (12,13) the ends are 10 and 13.
    const int* first = library->GetLineElementDefinition(elements[0]);
    const int* last = library->GetLineElementDefinition(elements[k - 1]);
    if (!first || !last) return;
    // Start before end: RenameEndVertexSets tells the two apart by their position in created.
    const std::pair<std::int32_t, const char*> ends[] = {{first[0], ".start"}, {last[1], ".end"}};
    for (const auto& [vertex, suffix] : ends) {
        const int setIndex = library->CreateVertexElementSet(&vertex, 1);
        if (setIndex >= 0) Register(vertexSets, SetKind::Vertex, baseName + suffix, setIndex, created);
    }
}

void MeshData::AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE source, std::vector<ElementFace>& faces,
                               const std::string& name, std::vector<OutputSet>& created) {
    // Sorts the caller's own list in place. An empty list still yields a registered, empty face
    // set.
    std::sort(faces.begin(), faces.end());
    if (!library) return;
    const int setIndex = library->CreateFaceSet();
    if (setIndex < 0) return;
    for (const auto& [element, face] : faces)
        library->AddFaceToSet(setIndex, static_cast<int>(source), element, face);
    Register(faceSets, SetKind::Face, name, setIndex, created);
}

void MeshData::AddFrontBackFaceSets(std::int32_t surfaceSetIndex, const std::string& baseName,
                                    std::vector<OutputSet>& created) {
    if (!library) return;
    const std::vector<std::int32_t> elements = Members(library->GetSurfaceElementSetElements(surfaceSetIndex),
                                                       library->GetNumberOfSurfaceElementsInSet(surfaceSetIndex));
    std::vector<ElementFace> front, back;
    front.reserve(elements.size());
    back.reserve(elements.size());
    // On a surface element, face 1 is the front and face 2 the back.
    for (std::int32_t e : elements) {
        front.emplace_back(e, 1);
        back.emplace_back(e, 2);
    }
    AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, front, baseName + ".front", created);
    AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, back, baseName + ".back", created);
}

void MeshData::AddVolumeBoundaryFaceSets(std::int32_t volumeSetIndex, std::int32_t startSurfaceSetIndex,
                                         std::int32_t endSurfaceSetIndex, const std::string& baseName,
                                         std::vector<OutputSet>& created) {
    if (!library) return;
    const Lattisor::ILattisor& lib = *library;
    const std::vector<std::int32_t> elements =
        Members(lib.GetVolumeElementSetElements(volumeSetIndex), lib.GetNumberOfVolumeElementsInSet(volumeSetIndex));
    std::vector<std::pair<std::int32_t, std::int32_t>> boundary;
    if (!elements.empty())  // a null or empty list would mean every volume element
        FindBoundaryFaces(&lib, elements.data(), static_cast<std::int32_t>(elements.size()), boundary);
    std::sort(boundary.begin(), boundary.end());

    const bool split = startSurfaceSetIndex >= 0 && endSurfaceSetIndex >= 0;
    std::vector<std::int32_t> startNodes, endNodes;
    if (split) {
        startNodes = SurfaceSetVertices(lib, startSurfaceSetIndex);
        endNodes = SurfaceSetVertices(lib, endSurfaceSetIndex);
    }
    // True for zero nodes as well, which is why the callers below also test n > 0. The set must be
    // sorted.
    auto allIn = [](const std::int32_t* nodes, int n, const std::vector<std::int32_t>& set) {
        for (int i = 0; i < n; ++i)
            if (!std::binary_search(set.begin(), set.end(), nodes[i])) return false;
        return true;
    };
    std::vector<ElementFace> starts, ends, sides, all;
    for (const auto& [position, localFace] : boundary) {
        // The boundary pairs hold a position in elements and a face counted from 0, while face
        // sets use the library's element index and count from 1. With elements {20, 31}, the pair
        // (1, 0) becomes face 1 of element 31.
        const std::int32_t element = elements[position];
        const ElementFace face{element, localFace + 1};
        all.push_back(face);
        if (!split) continue;
        const int* def = lib.GetVolumeElementDefinition(element);
        std::int32_t nodes[4] = {-1, -1, -1, -1};
        const int n = def ? GetVolumeElementFaceNodes(lib.GetVolumeElementType(element), def, localFace, nodes) : 0;
        // The start is tested first, so a face lying wholly in both surfaces counts as start. A
        // face whose nodes cannot be read ends up among the sides.
        if (n > 0 && allIn(nodes, n, startNodes))
            starts.push_back(face);
        else if (n > 0 && allIn(nodes, n, endNodes))
            ends.push_back(face);
        else
            sides.push_back(face);
    }
    const auto volume = Lattisor::FACE_ITEM_SOURCE::VOLUME;
    if (split) {
        AddNamedFaceSet(volume, starts, baseName + ".start", created);
        AddNamedFaceSet(volume, ends, baseName + ".end", created);
        AddNamedFaceSet(volume, sides, baseName + ".sides", created);
    }
    // Registered last and also without a split; it holds every boundary face, including those
    // already in the three partial sets.
    AddNamedFaceSet(volume, all, baseName + ".boundary", created);
}

// ---- Renaming ---------------------------------------------------------------

void RenameEndVertexSets(MeshData& mesh, const std::vector<OutputSet>& created, const std::string& newBaseName) {
    if (created.size() < 2) return;
    // Position alone decides which suffix a set gets, so the end vertex sets must be the last ones
    // created. Their previous names are not compared, unlike those of face sets.
    const OutputSet ends[] = {created[created.size() - 2], created.back()};
    const char* const suffixes[] = {".start", ".end"};
    for (int i = 0; i < 2; ++i)
        if (ends[i].kind == SetKind::Vertex) RenameWholeSet(mesh, SetKind::Vertex, ends[i].setId, newBaseName + suffixes[i]);
}

void RenameOutputFaceSets(MeshData& mesh, const std::vector<OutputSet>& created, const std::string& oldName,
                          const std::string& newName) {
    for (const OutputSet& out : created) {
        if (out.kind != SetKind::Face) continue;
        const NamedSet* set = FindById(mesh.faceSets, out.setId);
        // A plain comparison of leading characters. Renaming "ext" to "wall" turns "ext.sides"
        // into "wall.sides", while a set named "top" is left alone.
        if (!set || set->name.compare(0, oldName.size(), oldName) != 0) continue;
        RenameWholeSet(mesh, SetKind::Face, out.setId, newName + set->name.substr(oldName.size()));
    }
}

void RenameOperationAndOutput(MeshItem& item, const MeshItemOutput& output, std::int32_t kind,
                              const std::string& newName, MeshData& mesh) {
    if (newName == item.name) return;
    // The output set follows the operation's name only while its name begins
    // with it: a name chosen for the set itself stays.
    const NamedSetMap* map = mesh.SetMap(kind);
    const NamedSet* set = map ? FindById(*map, output.outputSetId) : nullptr;
    // Every name begins with the empty string, so an unnamed operation is excluded; otherwise its
    // new name would be put in front of any set name.
    if (set && !item.name.empty() && set->name.compare(0, item.name.size(), item.name) == 0)
        RenameWholeSet(mesh, kind, output.outputSetId, newName + set->name.substr(item.name.size()));
    // Last, because the prefix test and the cut above still need the old name.
    item.name = newName;
}

void RenameOperationFaceSetsAndOutput(MeshItem& item, const MeshItemOutput& output, std::int32_t kind,
                                      const std::string& newName, MeshData& mesh) {
    if (newName == item.name) return;
    // Must precede the next call, which overwrites item.name, the old prefix used here.
    RenameOutputFaceSets(mesh, item.outputSets, item.name, newName);
    RenameOperationAndOutput(item, output, kind, newName, mesh);
}

// ---- Start and end surfaces -------------------------------------------------

bool ResolveStartEndSurfaceSets(std::int32_t startSurface, std::int32_t endSurface, const MeshData& mesh,
                                const LogLine& log, std::pair<std::int32_t, std::int32_t>& indices) {
    indices = {-1, -1};
    auto resolve = [&](std::int32_t id, const char* which, std::int32_t& index) {
        const NamedSet* set = FindById(mesh.surfaceSets, id);
        if (set && set->setIndex >= 0) {
            index = set->setIndex;
            return true;
        }
        if (log)
            log(std::string("ERROR: ") + which + " surface set not found (entity ID " + std::to_string(id) + ")");
        return false;
    };
    // A negative id means no surface and is no error. A missing start set ends the check at once,
    // so the end set is then not looked up. If only the end set is missing, indices.first already
    // holds the start's index although the result is false.
    if (startSurface >= 0 && !resolve(startSurface, "Start", indices.first)) return false;
    if (endSurface < 0) return true;
    return resolve(endSurface, "End", indices.second);
}

void AppendStartEndSurfaceRefs(std::int32_t& startSurface, std::int32_t& endSurface, const MeshData& mesh,
                               std::vector<SetReference>& references) {
    // The entries point at the caller's own fields, so re-linking writes straight into them.
    // Records are matched to references by position, so the order start, end has to stay the same
    // between runs.
    references.push_back({&startSurface, &mesh.surfaceSets, "surface set"});
    references.push_back({&endSurface, &mesh.surfaceSets, "surface set"});
}
