/*
 * Builds the list pages of the set editors and merges typed or picked elements into their member
 * lists. Members are positions in a mesh's ID lists, not IDs, so the work here is translation
 * between the two. A page turns each position into an ID, typed text is resolved against the ID
 * lists of the given mesh, and a pick goes from its position in the shown mesh to an ID and from
 * there to a position in the earlier mesh. Surface and volume elements have separate ID lists, so
 * a face also needs its source to be resolved.
 */
#include "forms/SetEditing.h"

#include <algorithm>
#include <unordered_map>

#include "document/VolumeBoundary.h"
#include "formulas/IdRanges.h"

namespace {

// The line callback fills the text of one member, or returns false to leave it out. Such a member
// still counts in the totals, so a page can show fewer lines than it covers members.
template <typename Member, typename Line>
SetPage MakePage(const std::vector<Member>& members, std::size_t page, const char* noun, Line line) {
    SetPage result;
    const std::size_t n = members.size();
    // Rounds up: 200 members give 399 / 200 = 1 page, 201 give 400 / 200 = 2. An empty set still
    // has one page.
    const std::size_t pages = std::max<std::size_t>(1, (n + kSetRowsPerPage - 1) / kSetRowsPerPage);
    // A page past the end becomes the last one, as when members were removed while a late page was
    // shown. pages is at least 1, so the subtraction cannot wrap.
    result.page = std::min(page, pages - 1);
    const std::size_t first = result.page * kSetRowsPerPage;
    const std::size_t last = std::min(n, first + kSetRowsPerPage);
    for (std::size_t i = first; i < last; ++i) {
        std::string text;
        if (line(members[i], text)) result.listText += text + "\n";
    }
    result.countLabel = std::string("Number of ") + noun + ": " + std::to_string(n);
    result.pageLabel = "Page " + std::to_string(result.page + 1) + "/" + std::to_string(pages);
    result.prevEnabled = result.page > 0;
    result.nextEnabled = result.page + 1 < pages;
    return result;
}

}  // namespace

const std::vector<std::int32_t>& ElementIdsOfKind(const MeshData& mesh, int kind) {
    switch (kind) {
        case SetKind::Vertex: return mesh.vertexIds;
        case SetKind::Line: return mesh.lineIds;
        case SetKind::Surface: return mesh.surfaceIds;
        // Any value other than the three above is answered with the volume list.
        default: return mesh.volumeIds;
    }
}

SetPage ElementSetPage(const std::vector<std::int32_t>& members, const std::vector<std::int32_t>& ids,
                       std::size_t page) {
    return MakePage(members, page, "Elements", [&](std::int32_t index, std::string& text) {
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (index < 0 || static_cast<std::size_t>(index) >= ids.size()) return false;
        text = std::to_string(ids[static_cast<std::size_t>(index)]);
        return true;
    });
}

SetPage FaceSetPage(const std::vector<FaceRef>& faces, const MeshData& mesh, std::size_t page) {
    return MakePage(faces, page, "Faces", [&](const FaceRef& face, std::string& text) {
        // Source 0 means a surface element; any other value is looked up among the volume
        // elements.
        const std::vector<std::int32_t>& ids = face.source == 0 ? mesh.surfaceIds : mesh.volumeIds;
        if (face.elementIndex < 0 || static_cast<std::size_t>(face.elementIndex) >= ids.size()) return false;
        text = std::to_string(ids[static_cast<std::size_t>(face.elementIndex)]) + ":" + std::to_string(face.faceNumber);
        return true;
    });
}

bool ApplyTypedElementIds(std::string_view text, const MeshData& mesh, int kind, bool remove,
                          std::vector<std::int32_t>& members) {
    if (text.empty()) return false;
    ApplyIdRanges(ElementIdsOfKind(mesh, kind), ParseIdRanges(text), remove, members);
    return true;
}

bool ApplyTypedFaces(std::string_view text, const MeshData& mesh, bool remove, std::vector<FaceRef>& faces) {
    if (text.empty()) return false;
    const Lattisor::ILattisor* library = mesh.library.get();
    // The number of faces depends on the type of the volume element, which the library knows.
    // Without a library 6 is used, the face count of a hexahedron.
    const auto faceCount = [library](std::int32_t index) {
        return library ? VolumeElementFaceCount(library->GetVolumeElementType(index)) : 6;
    };
    ApplyElementFacePairs(mesh.surfaceIds, mesh.volumeIds, ParseElementFacePairs(text), faceCount, remove, faces);
    return true;
}

namespace {

// Index of each ID in ids (its first occurrence).
std::unordered_map<std::int32_t, std::int32_t> IndexById(const std::vector<std::int32_t>& ids) {
    std::unordered_map<std::int32_t, std::int32_t> index;
    index.reserve(ids.size());
    // emplace leaves an existing key alone, so IDs 5, 7, 5 map 5 to position 0.
    for (std::size_t i = 0; i < ids.size(); ++i) index.emplace(ids[i], static_cast<std::int32_t>(i));
    return index;
}

// Goes from a position in the shown mesh to its ID, then to the position of that ID in the earlier
// mesh. If position 2 shows ID 30 and 30 stood at position 0 before, the result is 0. On false,
// result is left untouched.
bool CarryOver(const std::vector<std::int32_t>& shownIds, const std::unordered_map<std::int32_t, std::int32_t>& before,
               std::int32_t index, std::int32_t& result) {
    if (index < 0 || static_cast<std::size_t>(index) >= shownIds.size()) return false;
    const auto it = before.find(shownIds[static_cast<std::size_t>(index)]);
    if (it == before.end()) return false;
    result = it->second;
    return true;
}

}  // namespace

std::vector<std::int32_t> PickedInMeshBefore(const MeshData& shown, const MeshData& before, int kind,
                                             const std::vector<std::int32_t>& picked) {
    // With one and the same mesh the picks are returned as given, without a range check.
    if (&shown == &before) return picked;
    const std::vector<std::int32_t>& shownIds = ElementIdsOfKind(shown, kind);
    const std::vector<std::int32_t>& beforeIds = ElementIdsOfKind(before, kind);
    std::vector<std::int32_t> result;
    if (shownIds == beforeIds) {
        // No later operation changed the elements of the kind: each index is
        // its own (no ID map over the whole mesh for every pick).
        for (std::int32_t i : picked)
            if (i >= 0 && static_cast<std::size_t>(i) < shownIds.size()) result.push_back(i);
        return result;
    }
    const auto index = IndexById(beforeIds);
    for (std::int32_t i : picked) {
        // CarryOver sets this whenever it returns true, so -1 never reaches the result.
        std::int32_t carried = -1;
        if (CarryOver(shownIds, index, i, carried)) result.push_back(carried);
    }
    return result;
}

std::vector<FaceRef> PickedFacesInMeshBefore(const MeshData& shown, const MeshData& before,
                                             const std::vector<FaceRef>& picked) {
    if (&shown == &before) return picked;
    const auto surfaces = IndexById(before.surfaceIds);
    const auto volumes = IndexById(before.volumeIds);
    std::vector<FaceRef> result;
    for (const FaceRef& face : picked) {
        // The copy keeps source and face number; just the element index is replaced by the carried
        // one.
        FaceRef carried = face;
        // Both the shown list and the map must follow the source, because a surface and a volume
        // element may bear the same ID.
        const bool surface = face.source == 0;
        if (CarryOver(surface ? shown.surfaceIds : shown.volumeIds, surface ? surfaces : volumes, face.elementIndex,
                      carried.elementIndex))
            result.push_back(carried);
    }
    return result;
}
