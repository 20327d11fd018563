// Deleting the elements of a set (or every element of a kind) and clearing
// face sets. The library renumbers what remains in its previous order; the
// project's ID lists are compacted the same way.
#include <cstdint>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/operations/OperationSupport.h"

namespace {

using Marks = std::vector<bool>;

// The entries of ids whose index is not marked, in order.
void Compact(std::vector<std::int32_t>& ids, const Marks& marks) {
    // Works in place: kept never gets ahead of i, so no entry is overwritten before it is read.
    // IDs 10, 11, 12 with only the middle one marked become 10, 12. Entries beyond the end of
    // marks are kept.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (i >= marks.size() || !marks[i]) ids[kept++] = ids[i];
    ids.resize(kept);
}

// Number of vertices of one element. Volume types other than brick and wedge count as four
// corners. A vertex kind would fall through to the volume query, so callers pass only line,
// surface or volume.
int CornerCount(const Lattisor::ILattisor& library, std::int32_t kind, int element) {
    if (kind == SetKind::Line) return 2;
    if (kind == SetKind::Surface)
        return library.GetSurfaceElementType(element) == static_cast<int>(Lattisor::SurfaceElementType::Quad) ? 4 : 3;
    switch (library.GetVolumeElementType(element)) {
    case static_cast<int>(Lattisor::VolumeElementType::Brick): return 8;
    case static_cast<int>(Lattisor::VolumeElementType::Wedge): return 6;
    default: return 4;
    }
}

// The vertex indices of one element, owned by the library. The result can be null, which callers
// test before reading corners, and a vertex kind would be taken for a volume here too.
const int* Definition(const Lattisor::ILattisor& library, std::int32_t kind, int element) {
    if (kind == SetKind::Line) return library.GetLineElementDefinition(element);
    if (kind == SetKind::Surface) return library.GetSurfaceElementDefinition(element);
    return library.GetVolumeElementDefinition(element);
}

int ElementCount(const Lattisor::ILattisor& library, std::int32_t kind) {
    switch (kind) {
    case SetKind::Vertex: return library.GetNumberOfVertexElements();
    case SetKind::Line: return library.GetNumberOfLineElements();
    case SetKind::Surface: return library.GetNumberOfSurfaceElements();
    default: return library.GetNumberOfVolumeElements();
    }
}

// Passes on the library's return code, where 0 means success. Deleting renumbers the elements that
// remain, so indices gathered before a call must not be reused for the same kind after it.
int DeleteByIndex(Lattisor::ILattisor& library, std::int32_t kind, const std::vector<int>& indices) {
    const int n = static_cast<int>(indices.size());
    switch (kind) {
    case SetKind::Vertex: return library.DeleteVertexElementsByIndex(indices.data(), n);
    case SetKind::Line: return library.DeleteLineElementsByIndex(indices.data(), n);
    case SetKind::Surface: return library.DeleteSurfaceElementsByIndex(indices.data(), n);
    default: return library.DeleteVolumeElementsByIndex(indices.data(), n);
    }
}

// Returns a reference, so compacting the result changes the project's own list.
std::vector<std::int32_t>& IdsOf(MeshData& mesh, std::int32_t kind) {
    switch (kind) {
    case SetKind::Vertex: return mesh.vertexIds;
    case SetKind::Line: return mesh.lineIds;
    case SetKind::Surface: return mesh.surfaceIds;
    default: return mesh.volumeIds;
    }
}

// The vertices any remaining line, surface or volume element uses.
Marks UsedVertices(const Lattisor::ILattisor& library) {
    Marks used(static_cast<std::size_t>(library.GetNumberOfVertexElements()), false);
    // Counting from Line to Volume relies on line, surface and volume being consecutive values.
    for (std::int32_t kind = SetKind::Line; kind <= SetKind::Volume; ++kind) {
        const int n = ElementCount(library, kind);
        for (int e = 0; e < n; ++e) {
            const int* def = Definition(library, kind, e);
            if (!def) continue;
            // Volumes are read over eight entries whatever their type, and the range test below
            // drops entries that are not vertex indices. A vertex found in any of the entries
            // counts as used and is therefore kept.
            const int corners = kind == SetKind::Volume ? 8 : CornerCount(library, kind, e);
            for (int c = 0; c < corners; ++c)
                if (def[c] >= 0 && static_cast<std::size_t>(def[c]) < used.size()) used[def[c]] = true;
        }
    }
    return used;
}

// The elements of a kind whose corners are all marked vertices, deleted with
// their IDs. Their number, or -1 after a refusal (logged).
std::int64_t DeleteCoveredElements(MeshData& mesh, std::int32_t kind, const Marks& vertices, const LogLine& log) {
    Lattisor::ILattisor& library = *mesh.library;
    const int n = ElementCount(library, kind);
    std::vector<int> covered;
    for (int e = 0; e < n; ++e) {
        const int* def = Definition(library, kind, e);
        if (!def) continue;
        const int corners = CornerCount(library, kind, e);
        // One corner outside the marked vertices is enough to keep the element: a triangle on 3, 4
        // and 9 stays when only 3 and 4 are marked.
        bool all = true;
        for (int c = 0; c < corners && all; ++c)
            all = def[c] >= 0 && static_cast<std::size_t>(def[c]) < vertices.size() && vertices[def[c]];
        if (all) covered.push_back(e);
    }
    if (covered.empty()) return 0;
    if (DeleteByIndex(library, kind, covered) != 0) {
        if (log) log("ERROR: Delete failed: " + ops::LibraryText(library));
        return -1;
    }
    // The marks use the numbering from before the deletion, which the ID list still has. That is
    // why n was read first and why the list is compacted only after the library has accepted the
    // call.
    Marks marks(static_cast<std::size_t>(n), false);
    for (int e : covered) marks[static_cast<std::size_t>(e)] = true;
    Compact(IdsOf(mesh, kind), marks);
    return static_cast<std::int64_t>(covered.size());
}

}  // namespace

void MeshItemDeleteElements::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    const std::string word = SetKindLabel(kind_);  // "vertex set"
    // Turns the first letter into a capital by its distance from 'a', which needs a lowercase
    // ASCII letter there: "vertex set" becomes "Vertex set".
    const std::string capital = std::string(1, static_cast<char>(word[0] - 'a' + 'A')) + word.substr(1);
    // The value -2 stands for no choice and must be caught here, because any other negative value
    // below means every element of the kind.
    if (setId == -2) {
        if (log) log("No " + word + " chosen: nothing deleted");
        return;
    }
    MeshData& mesh = project.Mesh();
    const NamedSet* set = setId >= 0 ? FindById(*mesh.SetMap(kind_), setId) : nullptr;
    // After this test a null set can only mean the whole kind. Without it, a set that no longer
    // exists would lead to deleting everything.
    if (setId >= 0 && !set) {
        if (log) log("ERROR: " + capital + " not found (entity ID " + std::to_string(setId) + ")");
        return;
    }
    if (!ops::HasLibrary(*this, mesh, log)) return;
    Lattisor::ILattisor& library = *mesh.library;
    // Cuts the four characters of " set" off the label, so "line set" becomes "line element(s)".
    const std::string elementWords = word.substr(0, word.size() - 4) + " element(s)";

    // The listed indices: every element of the kind, or the set's members.
    std::vector<int> listed;
    if (!set) {
        const int n = ElementCount(library, kind_);
        for (int i = 0; i < n; ++i) listed.push_back(i);
    } else {
        int n = 0;
        const int* members = nullptr;
        switch (kind_) {
        case SetKind::Vertex:
            n = library.GetNumberOfVertexElementsInSet(set->setIndex);
            members = library.GetVertexElementSetElements(set->setIndex);
            break;
        case SetKind::Line:
            n = library.GetNumberOfLineElementsInSet(set->setIndex);
            members = library.GetLineElementSetElements(set->setIndex);
            break;
        case SetKind::Surface:
            n = library.GetNumberOfSurfaceElementsInSet(set->setIndex);
            members = library.GetSurfaceElementSetElements(set->setIndex);
            break;
        default:
            n = library.GetNumberOfVolumeElementsInSet(set->setIndex);
            members = library.GetVolumeElementSetElements(set->setIndex);
            break;
        }
        // The members are copied, since the deletions that follow may change the arrays the
        // library handed out.
        if (members && n > 0) listed.assign(members, members + n);
    }

    if (kind_ == SetKind::Vertex) {
        // Deleted lines, surfaces and volumes, stored at kind - 1. The report below reads them in
        // that order.
        std::int64_t upper[3] = {0, 0, 0};
        // With the option on, elements whose corners are all in the list go first, so that their
        // vertices can become unused. Elements with a corner outside the list stay and hold on to
        // their vertices.
        if (option && !listed.empty()) {
            Marks inList(static_cast<std::size_t>(library.GetNumberOfVertexElements()), false);
            for (int v : listed)
                if (v >= 0 && static_cast<std::size_t>(v) < inList.size()) inList[v] = true;
            for (std::int32_t kind = SetKind::Line; kind <= SetKind::Volume; ++kind) {
                upper[kind - 1] = DeleteCoveredElements(mesh, kind, inList, log);
                if (upper[kind - 1] < 0) return;  // what was deleted before the refusal stays deleted
            }
        }
        // Use is determined after the upper elements are gone, or their vertices would still count
        // as used. It also has to precede the vertex deletion, which renumbers the indices in
        // listed.
        const Marks used = UsedVertices(library);
        Marks unused(used.size(), false);
        std::int64_t deleted = 0, kept = 0;
        for (int v : listed) {
            if (v < 0 || static_cast<std::size_t>(v) >= used.size()) continue;
            if (used[v]) {
                ++kept;
            } else if (!unused[v]) {
                unused[v] = true;
                ++deleted;
            }
        }
        // The full list is passed, used vertices included, while the ID list loses only the
        // vertices marked unused. The two stay in step only as long as the library itself leaves
        // used vertices in place.
        if (!listed.empty() && library.DeleteVertexElementsByIndex(listed.data(), static_cast<int>(listed.size())) != 0) {
            if (log) log("ERROR: Delete failed: " + ops::LibraryText(library));
            return;
        }
        Compact(mesh.vertexIds, unused);
        // Compacting moves the entries behind each deleted vertex, so an index built on the old
        // positions would no longer fit.
        mesh.RebuildIdIndex();
        if (!log) return;
        std::string line = "Deleted " + std::to_string(deleted) + " vertex element(s)";
        if (upper[0] + upper[1] + upper[2] >= 1)
            line += ", plus " + std::to_string(upper[0]) + " line, " + std::to_string(upper[1]) + " surface, " +
                    std::to_string(upper[2]) + " volume element(s)";
        log(line);
        if (kept > 0)
            log("Kept " + std::to_string(kept) + " vertex element(s) of the set, used by line, surface or volume elements" +
                (option ? " that also have vertices outside the set"
                        : ": check \"Delete upper level elements\" to delete those elements too"));
        return;
    }

    const int count = ElementCount(library, kind_);
    Marks marks(static_cast<std::size_t>(count), false);
    std::int64_t deleted = 0;
    // Skips indices out of range and counts repeated ones once: the list 2, 2, 5 with 5 elements
    // present marks and counts only element 2.
    for (int e : listed)
        if (e >= 0 && e < count && !marks[static_cast<std::size_t>(e)]) {
            marks[static_cast<std::size_t>(e)] = true;
            ++deleted;
        }
    if (!listed.empty() && DeleteByIndex(library, kind_, listed) != 0) {
        if (log) log("ERROR: Delete failed: " + ops::LibraryText(library));
        return;
    }
    Compact(IdsOf(mesh, kind_), marks);
    std::int64_t unusedCount = 0;
    // This looks at every vertex of the mesh, so vertices that were already loose before this
    // operation are deleted too, not just those of the deleted elements.
    if (option) {
        const Marks used = UsedVertices(library);
        Marks unused(used.size(), false);
        std::vector<int> every;
        every.reserve(used.size());
        for (std::size_t v = 0; v < used.size(); ++v) {
            unused[v] = !used[v];
            unusedCount += unused[v];
            every.push_back(static_cast<int>(v));
        }
        // All vertices are offered and the library is relied on to keep the used ones. The marks
        // in unused mirror that choice for the ID list.
        if (!every.empty() && library.DeleteVertexElementsByIndex(every.data(), static_cast<int>(every.size())) != 0) {
            if (log) log("ERROR: Delete failed: " + ops::LibraryText(library));
            return;
        }
        Compact(mesh.vertexIds, unused);
        mesh.RebuildIdIndex();
    }
    if (log)
        log("Deleted " + std::to_string(deleted) + " " + elementWords +
            (option && unusedCount >= 1 ? ", plus " + std::to_string(unusedCount) + " now-unused vertex element(s)"
                                        : ""));
}

void MeshItemDeleteFaceSet::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    if (faceSet == -2) {
        if (log) log("No face set chosen: nothing cleared");
        return;
    }
    MeshData& mesh = project.Mesh();
    // As with elements, -2 has been handled above, an ID of 0 or more names one face set, and
    // other negative values mean all of them.
    const NamedSet* set = faceSet >= 0 ? FindById(mesh.faceSets, faceSet) : nullptr;
    if (faceSet >= 0 && !set) {
        if (log) log("ERROR: Face set not found (entity ID " + std::to_string(faceSet) + ")");
        return;
    }
    if (!ops::HasLibrary(*this, mesh, log)) return;
    Lattisor::ILattisor& library = *mesh.library;
    if (set) {
        // Only the content is cleared. The set stays in the project under its name and ID, so
        // references to it still resolve.
        if (library.ClearFaceSet(set->setIndex) != 0) {
            if (log) log("ERROR: Clear failed: " + ops::LibraryText(library));
            return;
        }
        if (log) log("Cleared face set '" + set->name + "'");
        return;
    }
    std::int64_t cleared = 0;
    // The comparison adds 1 for each set the library cleared. A refusal does not stop the loop, it
    // only leaves that set out of the count.
    for (const auto& [id, faces] : mesh.faceSets.sets) cleared += library.ClearFaceSet(faces.setIndex) == 0;
    if (log) log("Cleared " + std::to_string(cleared) + " face set(s)");
}
