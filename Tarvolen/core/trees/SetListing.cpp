/*
 * Describes one mesh set and reads its members in pages for the panel text and the CSV export.
 * DescribeSet looks up the library index and the count, and the resulting SetListing is then
 * handed to the reading functions together with the mesh. Both outputs go through ReadSetMembers,
 * which turns library indices into element IDs. The listing is a snapshot, so its count is checked
 * against the library again on each read.
 */
#include "trees/SetListing.h"

#include <algorithm>

#include "document/MeshData.h"

namespace {

// Both tables are indexed by the set kind and must keep the order of the cases in MemberCount.
const char* const kTypeTexts[] = {"Vertex Element Set", "Line Element Set", "Surface Element Set",
                                  "Volume Element Set", "Face Set"};
const char* const kCsvHeaders[] = {"VertexElementID\n", "LineElementID\n", "SurfaceElementID\n", "VolumeElementID\n",
                                   "ElementID,FaceID\n"};

int MemberCount(const Lattisor::ILattisor& library, int kind, int index) {
    switch (kind) {
        case 0: return library.GetNumberOfVertexElementsInSet(index);
        case 1: return library.GetNumberOfLineElementsInSet(index);
        case 2: return library.GetNumberOfSurfaceElementsInSet(index);
        case 3: return library.GetNumberOfVolumeElementsInSet(index);
        case 4: return library.GetNumberOfFacesInSet(index);
        default: return 0;
    }
}

const int* ElementMembers(const Lattisor::ILattisor& library, int kind, int index) {
    switch (kind) {
        case 0: return library.GetVertexElementSetElements(index, 0);
        case 1: return library.GetLineElementSetElements(index);
        case 2: return library.GetSurfaceElementSetElements(index);
        case 3: return library.GetVolumeElementSetElements(index);
        default: return nullptr;
    }
}

const std::vector<std::int32_t>& IdsOf(const MeshData& mesh, int kind) {
    switch (kind) {
        case 0: return mesh.vertexIds;
        case 1: return mesh.lineIds;
        case 2: return mesh.surfaceIds;
        default: return mesh.volumeIds;
    }
}

// An index without an ID stands for itself, so the member still appears in the list.
std::int32_t IdAt(const std::vector<std::int32_t>& ids, int index) {
    return index >= 0 && index < static_cast<int>(ids.size()) ? ids[index] : index;
}

}  // namespace

SetListing DescribeSet(const MeshData& mesh, int kind, std::int32_t setId) {
    // Every early return below hands back the defaults for what was not found: the name
    // "<unknown>", library index -1 and count 0.
    SetListing set;
    set.kind = kind;
    if (kind >= 0 && kind < 5) set.typeText = kTypeTexts[kind];
    const NamedSetMap* map = mesh.SetMap(kind);
    if (!map) return set;
    const auto it = map->sets.find(setId);
    if (it == map->sets.end()) return set;
    set.name = it->second.name;
    set.libraryIndex = it->second.setIndex;
    // A negative count from the library is taken as an empty set.
    if (mesh.library && set.libraryIndex >= 0)
        set.count = std::max(0, MemberCount(*mesh.library, kind, set.libraryIndex));
    return set;
}

// Rounds up: 1001 members give 2000 / 1000 = 2 pages. An empty set gives 0, which is raised to 1.
int SetPageCount(int count) { return std::max(1, (std::max(count, 0) + kSetPageSize - 1) / kSetPageSize); }

std::vector<SetMember> ReadSetMembers(const MeshData& mesh, const SetListing& set, int first, int n) {
    std::vector<SetMember> members;
    if (!mesh.library || set.libraryIndex < 0 || first < 0 || n <= 0 || first >= set.count) return members;
    const Lattisor::ILattisor& library = *mesh.library;
    // The library may hold fewer members than when the panel was made.
    const int available = std::min(set.count, MemberCount(library, set.kind, set.libraryIndex));
    // The last page is cut short: 2500 members read from 2000 end at 2500, giving 500. If the
    // library has shrunk to 1500, the end lies before the start and the page is empty.
    const int end = std::min(available, first + n);
    if (end <= first) return members;
    members.reserve(end - first);
    if (set.kind == 4) {
        for (int i = first; i < end; ++i) {
            const int element = library.GetFaceSetFaceElement(set.libraryIndex, i);
            // A face set can mix surface and volume elements, so the ID list is chosen for each
            // face.
            const bool volume = library.GetFaceSetFaceSource(set.libraryIndex, i) != 0;
            members.push_back({IdAt(volume ? mesh.volumeIds : mesh.surfaceIds, element),
                               library.GetFaceSetFaceNumber(set.libraryIndex, i)});
        }
        return members;
    }
    const int* elements = ElementMembers(library, set.kind, set.libraryIndex);
    if (!elements) return members;
    const std::vector<std::int32_t>& ids = IdsOf(mesh, set.kind);
    for (int i = first; i < end; ++i) members.push_back({IdAt(ids, elements[i]), 0});
    return members;
}

std::string SetPageText(const MeshData& mesh, const SetListing& set, int page) {
    std::string text;
    for (const SetMember& m : ReadSetMembers(mesh, set, page * kSetPageSize, kSetPageSize)) {
        text += std::to_string(m.elementId);
        if (set.kind == 4) text += ":" + std::to_string(m.face);
        text += '\n';
    }
    return text;
}

bool WriteSetCsv(std::ostream& out, const MeshData& mesh, const SetListing& set) {
    // The kind is checked here because it indexes the header table. A known but empty set passes
    // and gets its header line alone.
    if (set.libraryIndex < 0 || set.kind < 0 || set.kind > 4) return false;
    out << kCsvHeaders[set.kind];
    // Streamed a page at a time: no text of the whole set is built.
    for (int first = 0; first < set.count && out; first += kSetPageSize)
        for (const SetMember& m : ReadSetMembers(mesh, set, first, kSetPageSize)) {
            out << m.elementId;
            if (set.kind == 4) out << ',' << m.face;
            out << '\n';
        }
    // Flushing first lets a failure in writing buffered data show in the result.
    out.flush();
    return static_cast<bool>(out);
}
