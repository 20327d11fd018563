// The project's mesh document: the mesh library object that holds geometry,
// elements and sets, and what the application keeps beside it (project element
// IDs, named sets, the vertex ID index and the record of renamed sets).
//
// The project has one current MeshData; further ones exist only as snapshots
// that mesh operations keep of the mesh before and after they ran. Snapshots
// are made with Clone and brought back by move assignment.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "outside/lattisor.h"

// The largest id any of the project's id counters hands out or accepts: one
// below INT_MAX, so that "next id = id + 1" always fits.
constexpr std::int32_t kLargestId = INT_MAX - 1;

// Hands out the counter's current id and advances the counter; -1, with the
// counter unchanged, when its ids are used up (past kLargestId).
std::int32_t TakeNextId(std::int32_t& nextId);

// The message given when an id is refused because the counter would pass
// kLargestId. what names the thing that wanted the id ("set", "material" ...).
std::string IdExhaustedMessage(const std::string& what, std::int64_t id);

// Destroys a mesh library object with the library's own deleter.
struct LattisorDeleter {
    void operator()(Lattisor::ILattisor* library) const noexcept { Lattisor::DeleteLattisor(library); }
};
using LattisorPtr = std::unique_ptr<Lattisor::ILattisor, LattisorDeleter>;

// One named set. Whoever makes a set fills name and setIndex and leaves
// creatorId at -1; the mesh operation framework fills creatorId, outputKey and,
// for the primary output set of an operation, the companion lists (which never
// name face sets).
struct NamedSet {
    std::string name;                 // UTF-8, as the user sees it
    std::int32_t setIndex = -1;       // index among the library's sets of its kind (face set index for face sets)
    std::int32_t creatorId = -1;      // mesh operation that created the set; -1 when made by hand
    std::string outputKey;            // name relative to the creating operation; empty when made by hand
    std::vector<std::int32_t> companionVertexSets;
    std::vector<std::int32_t> companionLineSets;
    std::vector<std::int32_t> companionSurfaceSets;
    std::vector<std::int32_t> companionVolumeSets;
};

// Named sets of one kind by id. Ids are handed out from 0 in increasing order
// and are not reused until the map is cleared; iteration is in id order.
struct NamedSetMap {
    std::map<std::int32_t, NamedSet> sets;
    std::int32_t nextId = 0;

    // Stores the set under nextId and returns that id. When the ids of this map
    // are used up (nextId past kLargestId) nothing is stored, error (when
    // given) receives the reason and the result is -1.
    std::int32_t Add(NamedSet&& set, std::string* error = nullptr);

    void Clear() {
        sets.clear();
        nextId = 0;
    }
};

// Set kinds, the numbering of MeshData::SetMap.
namespace SetKind {
constexpr int Vertex = 0;
constexpr int Line = 1;
constexpr int Surface = 2;
constexpr int Volume = 3;
constexpr int Face = 4;
constexpr int Count = 5;
}  // namespace SetKind

// A set an operation registered in its run: its id in the set map of its kind
// (SetKind: 0 vertex, 1 line, 2 surface, 3 volume element set, 4 face set).
struct OutputSet {
    std::int32_t setId = -1;
    std::int32_t kind = 0;

    friend bool operator==(const OutputSet&, const OutputSet&) = default;
};

// Numbers of vertex, line, surface and volume elements.
using ElementCounts = std::array<std::int32_t, 4>;

// A face of a face set as the operations build one: (library element index,
// face number from 1).
using ElementFace = std::pair<std::int32_t, std::int32_t>;

class MeshData {
public:
    // The mesh library object; null until the main frame creates it. Snapshots
    // get theirs from ILattisor::Clone.
    LattisorPtr library;
    // Project element ID of each element, by the library's index of its kind.
    std::vector<std::int32_t> vertexIds;
    std::vector<std::int32_t> lineIds;
    std::vector<std::int32_t> surfaceIds;
    std::vector<std::int32_t> volumeIds;
    NamedSetMap vertexSets;
    NamedSetMap lineSets;
    NamedSetMap surfaceSets;
    NamedSetMap volumeSets;
    NamedSetMap faceSets;
    // Vertex element ID to its position in vertexIds (and in the library).
    std::unordered_map<std::int32_t, std::int32_t> vertexIndexById;
    // Old full set name to new full set name of every output set renamed with
    // its operation or by a re-run; a later entry for the same old name
    // replaces the earlier one.
    std::map<std::string, std::string> setRenames;

    MeshData() = default;
    ~MeshData() = default;
    MeshData(const MeshData&) = delete;
    MeshData& operator=(const MeshData&) = delete;
    // Takes the other document's content, library object included; the other
    // is left empty without a library object.
    MeshData(MeshData&& other) noexcept;
    // Deletes this document's library object, then takes the other's content
    // as the move constructor does. Moving a document onto itself changes
    // nothing.
    MeshData& operator=(MeshData&& other) noexcept;

    // An independent copy: the library object cloned (none when this document
    // has none), everything else copied. Throws std::runtime_error with the
    // library's text when the library cannot be cloned, and std::bad_alloc
    // when memory runs out; this document is unchanged either way.
    MeshData Clone() const;

    // Empties the library object (which itself stays), the ID vectors, every
    // set map (next ids back to 0), the vertex index and the rename record.
    void Clear();

    // Rebuilds vertexIndexById from vertexIds; an ID that occurs twice maps to
    // its last position.
    void RebuildIdIndex();

    // The set map of a set kind (SetKind), null for any other value.
    NamedSetMap* SetMap(int kind);
    const NamedSetMap* SetMap(int kind) const;

    // Number of vertices the library holds; 0 without a library object.
    int LibraryVertexCount() const;

    // Nodes are named by their vertex element ID wherever the project keeps
    // them (element table rows, constraint and force rows, the master node of
    // a multi-point constraint), because a vertex keeps its ID when a replay
    // renumbers the vertices; the vertex index is looked up when a row is
    // used. These two convert, through the vertex ID index and the ID list.
    // The vertex index of a vertex element ID; -1 when no vertex bears it.
    std::int32_t VertexIndexOfId(std::int32_t id) const;
    // The vertex element ID of a vertex index; notFound when the index is
    // outside the ID list.
    std::int32_t VertexIdAt(std::int64_t index, std::int32_t notFound = -1) const;

    // ---- What mesh operations call after a successful library call ----------
    // (OperationOutputs.cpp)

    // The library's numbers of vertex, line, surface and volume elements; all
    // 0 without a library object.
    ElementCounts CountElements() const;

    // Gives the elements appended since the counts `before` their project IDs:
    // per kind, the IDs go on after the largest ID of the kind (from 1 for an
    // empty kind), in library order, even where smaller IDs are free. Where
    // that would pass the largest 32-bit ID the smallest unused positive IDs
    // are taken instead, so IDs stay unique. Keeps the vertex ID index in step.
    void AssignNewElementIds(const ElementCounts& before);

    // Makes the vertex sets baseName + ".start" (the first node of the line
    // set's first element) and baseName + ".end" (the last node of its last
    // element) and appends them to created; nothing for a line set without
    // elements.
    void AddLineEndVertexSets(std::int32_t lineSetIndex, const std::string& baseName,
                              std::vector<OutputSet>& created);

    // Makes a face set of the faces (sorted here by element, then face number)
    // named name and appends it to created. When the library refuses the set,
    // nothing is registered.
    void AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE source, std::vector<ElementFace>& faces,
                         const std::string& name, std::vector<OutputSet>& created);

    // The face sets baseName + ".front" (side 1 of every element of the
    // surface set) and baseName + ".back" (side 2); both even for an empty set.
    void AddFrontBackFaceSets(std::int32_t surfaceSetIndex, const std::string& baseName,
                              std::vector<OutputSet>& created);

    // The boundary face sets of a volume set. With both a start and an end
    // surface set (library indices, -1 for none): baseName + ".start" (faces
    // whose nodes all lie on the start surface), ".end" (on the end surface)
    // and ".sides" (the rest), then always ".boundary" (all boundary faces).
    void AddVolumeBoundaryFaceSets(std::int32_t volumeSetIndex, std::int32_t startSurfaceSetIndex,
                                   std::int32_t endSurfaceSetIndex, const std::string& baseName,
                                   std::vector<OutputSet>& created);
};

// The value stored under id in one of the project's id maps (a set map, a
// definition map or the parameter map), or null.
inline NamedSet* FindById(NamedSetMap& map, std::int32_t id) {
    auto it = map.sets.find(id);
    return it == map.sets.end() ? nullptr : &it->second;
}
inline const NamedSet* FindById(const NamedSetMap& map, std::int32_t id) {
    auto it = map.sets.find(id);
    return it == map.sets.end() ? nullptr : &it->second;
}
template <class Value>
Value* FindById(std::map<std::int32_t, Value>& map, std::int32_t id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}
template <class Value>
const Value* FindById(const std::map<std::int32_t, Value>& map, std::int32_t id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

// The id of the first set in id order whose name equals name exactly (letter
// case counts), or -1.
std::int32_t FindSetIdByName(const NamedSetMap& map, const std::string& name);
