/*
 * Carries the mesh document from one holder to another and answers look-ups by id. A snapshot is
 * made with Clone, which copies the library object and every list beside it, and is brought back
 * by move assignment, which leaves the snapshot empty. The ID lists, set maps, vertex index and
 * rename record must travel together, so a new data member has to be added to both moves, Clone
 * and Clear. Set ids come from TakeNextId, and running out is reported through a return of -1.
 */
#include "document/MeshData.h"

#include <stdexcept>
#include <utility>

std::string IdExhaustedMessage(const std::string& what, std::int64_t id) {
    return "The id " + std::to_string(id) + " of the " + what + " is refused: ids must stay below " +
           std::to_string(INT_MAX) + " (the project's ids of this kind are used up)";
}

std::int32_t TakeNextId(std::int32_t& nextId) {
    // At 2147483646 the id is still given and the counter moves to 2147483647; from then on each
    // call returns -1. A negative counter is refused too, so -1 can't be mistaken for an id.
    if (nextId < 0 || nextId > kLargestId) return -1;
    return nextId++;
}

std::int32_t NamedSetMap::Add(NamedSet&& set, std::string* error) {
    const std::int32_t id = TakeNextId(nextId);
    if (id < 0) {
        // The refused counter was not advanced, so nextId still names the id that failed, and the
        // set has not been moved from.
        if (error) *error = IdExhaustedMessage("set '" + set.name + "'", nextId);
        return -1;
    }
    sets.insert_or_assign(id, std::move(set));
    return id;
}

namespace {

// Takes a container's content and leaves the source empty (a moved-from
// standard container is only "valid but unspecified").
template <class T>
T take(T& source) {
    T taken = std::move(source);
    source.clear();
    return taken;
}

NamedSetMap take(NamedSetMap& source) {
    NamedSetMap taken;
    taken.sets = take(source.sets);
    // The emptied map counts from 0 again, as after NamedSetMap::Clear.
    taken.nextId = std::exchange(source.nextId, 0);
    return taken;
}

}  // namespace

MeshData::MeshData(MeshData&& other) noexcept
    : library(std::move(other.library)),
      vertexIds(take(other.vertexIds)),
      lineIds(take(other.lineIds)),
      surfaceIds(take(other.surfaceIds)),
      volumeIds(take(other.volumeIds)),
      vertexSets(take(other.vertexSets)),
      lineSets(take(other.lineSets)),
      surfaceSets(take(other.surfaceSets)),
      volumeSets(take(other.volumeSets)),
      faceSets(take(other.faceSets)),
      vertexIndexById(take(other.vertexIndexById)),
      setRenames(take(other.setRenames)) {}

MeshData& MeshData::operator=(MeshData&& other) noexcept {
    if (this == &other) return *this;
    // Pointers the caller still holds into the old library object, such as its coordinate array,
    // dangle from here on.
    library = std::move(other.library);  // deletes this document's own library object
    vertexIds = take(other.vertexIds);
    lineIds = take(other.lineIds);
    surfaceIds = take(other.surfaceIds);
    volumeIds = take(other.volumeIds);
    vertexSets = take(other.vertexSets);
    lineSets = take(other.lineSets);
    surfaceSets = take(other.surfaceSets);
    volumeSets = take(other.volumeSets);
    faceSets = take(other.faceSets);
    vertexIndexById = take(other.vertexIndexById);
    setRenames = take(other.setRenames);
    return *this;
}

MeshData MeshData::Clone() const {
    MeshData copy;
    if (library) {
        // The copy takes ownership at once, so the clone is deleted if a later copy throws.
        copy.library.reset(library->Clone());
        if (!copy.library) {
            const char* text = library->GetErrorMessage();
            throw std::runtime_error(std::string("The mesh could not be copied: ") +
                                     (text && *text ? text : "the mesh library gave no copy"));
        }
    }
    copy.vertexIds = vertexIds;
    copy.lineIds = lineIds;
    copy.surfaceIds = surfaceIds;
    copy.volumeIds = volumeIds;
    copy.vertexSets = vertexSets;
    copy.lineSets = lineSets;
    copy.surfaceSets = surfaceSets;
    copy.volumeSets = volumeSets;
    copy.faceSets = faceSets;
    copy.vertexIndexById = vertexIndexById;
    copy.setRenames = setRenames;
    return copy;
}

void MeshData::Clear() {
    if (library) library->clear();
    vertexIds.clear();
    lineIds.clear();
    surfaceIds.clear();
    volumeIds.clear();
    vertexSets.Clear();
    lineSets.Clear();
    surfaceSets.Clear();
    volumeSets.Clear();
    faceSets.Clear();
    vertexIndexById.clear();
    setRenames.clear();
}

void MeshData::RebuildIdIndex() {
    vertexIndexById.clear();
    vertexIndexById.reserve(vertexIds.size());
    // IDs 7, 9, 7 give 7 -> 2 and 9 -> 1, because the later position overwrites the earlier one.
    for (std::size_t i = 0; i < vertexIds.size(); ++i)
        vertexIndexById.insert_or_assign(vertexIds[i], static_cast<std::int32_t>(i));
}

NamedSetMap* MeshData::SetMap(int kind) {
    // Casting const away is allowed because this overload runs on a non-const document.
    return const_cast<NamedSetMap*>(std::as_const(*this).SetMap(kind));
}

const NamedSetMap* MeshData::SetMap(int kind) const {
    switch (kind) {
        case SetKind::Vertex: return &vertexSets;
        case SetKind::Line: return &lineSets;
        case SetKind::Surface: return &surfaceSets;
        case SetKind::Volume: return &volumeSets;
        case SetKind::Face: return &faceSets;
        default: return nullptr;
    }
}

int MeshData::LibraryVertexCount() const { return library ? library->GetNumberOfVertexElements() : 0; }

std::int32_t MeshData::VertexIndexOfId(std::int32_t id) const {
    // Reads the index, not vertexIds, so a direct change to vertexIds needs RebuildIdIndex before
    // this answers correctly.
    const auto it = vertexIndexById.find(id);
    return it == vertexIndexById.end() ? -1 : it->second;
}

std::int32_t MeshData::VertexIdAt(std::int64_t index, std::int32_t notFound) const {
    // The range is tested in 64 bits before the cast, so a huge index can't wrap into the list.
    return index >= 0 && index < static_cast<std::int64_t>(vertexIds.size()) ? vertexIds[static_cast<std::size_t>(index)]
                                                                              : notFound;
}

std::int32_t FindSetIdByName(const NamedSetMap& map, const std::string& name) {
    for (const auto& [id, set] : map.sets)
        if (set.name == name) return id;
    return -1;
}
