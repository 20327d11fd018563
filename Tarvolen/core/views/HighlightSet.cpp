/*
 * Builds the index lists from which highlighted mesh parts are drawn. Entities given by kind and
 * id are looked up in the mesh library and appended to a HighlightSet as points, lines, triangles
 * and quads, with `dirty` marking that the lists have changed. Compact later removes primitives
 * whose nodes no longer exist. Elements drawn with thickness go through CollectThickPrimitives
 * instead, which copies their primitives out of the thick geometry and hands back the ids that
 * must be highlighted the plain way.
 */
#include "views/HighlightSet.h"

#include "document/VolumeBoundary.h"
#include "views/ViewGeometry.h"

bool HighlightSet::Empty() const {
    for (const auto* list : Lists())
        if (!list->empty()) return false;
    return true;
}

void HighlightSet::Clear() {
    for (auto* list : Lists()) list->clear();
    // Without this, surface elements outlined earlier would count as present and be skipped when
    // added again.
    outlinedSurfaceElements.clear();
    dirty = true;
}

void HighlightSet::AddFaceOutline(const std::int32_t* nodes, int count) {
    if (count != 3 && count != 4) return;
    (count == 3 ? triangles : quads).insert((count == 3 ? triangles : quads).end(), nodes, nodes + count);
    for (int k = 0; k < count; ++k) {
        lines.push_back(nodes[k]);
        lines.push_back(nodes[(k + 1) % count]);
    }
    dirty = true;
}

void HighlightSet::AddTwoSidedFace(const std::int32_t* nodes, int count, bool reversed) {
    if (count != 3 && count != 4) return;
    std::vector<std::int32_t>& list = count == 3 ? twoSidedTriangles : twoSidedQuads;
    list.push_back(nodes[0]);
    // Reversing keeps the first node and runs the others backwards, so 1 2 3 4 becomes 1 4 3 2. It
    // is the same face with the opposite winding.
    for (int k = 1; k < count; ++k) list.push_back(reversed ? nodes[count - k] : nodes[k]);
    dirty = true;
}

// Drops every primitive that has a node outside [0, vertexCount), compacting each list in place. A
// primitive is kept or dropped whole, since removing single nodes would shift the grouping of all
// that follow.
void HighlightSet::Compact(std::int32_t vertexCount) {
    const auto limit = static_cast<std::uint32_t>(vertexCount < 0 ? 0 : vertexCount);
    auto lists = Lists();
    for (int l = 0; l < 6; ++l) {
        // Lists() and kPrimitiveSize must run in the same order, or the lists would be cut into
        // groups of the wrong size.
        std::vector<std::int32_t>& list = *lists[l];
        const std::size_t size = static_cast<std::size_t>(kPrimitiveSize[l]);
        std::size_t kept = 0;
        for (std::size_t at = 0; at + size <= list.size(); at += size) {
            bool inside = true;
            for (std::size_t k = 0; k < size; ++k)
                if (static_cast<std::uint32_t>(list[at + k]) >= limit) inside = false;
            if (!inside) continue;
            for (std::size_t k = 0; k < size; ++k) list[kept + k] = list[at + k];
            kept += size;
        }
        // Also cuts off an incomplete group left at the end of the list.
        list.resize(kept);
    }
}

namespace {

// Node count and node list of a surface element, 0 when it has none.
int SurfaceNodes(const Lattisor::ILattisor* library, std::int32_t element, const int** nodes) {
    *nodes = library->GetSurfaceElementDefinition(element);
    if (!*nodes) return 0;
    return library->GetSurfaceElementType(element) == 1 ? 4 : 3;
}

}  // namespace

// Adds one picked face: kind 0 is a surface element, kind 1 a face of a volume element, and other
// kinds are ignored. Ids and face numbers out of range add nothing.
void AddHighlightEntity(HighlightSet& set, const Lattisor::ILattisor* library, const PickedEntity& entity,
                        bool twoSided) {
    if (!library) return;
    const std::int32_t e = entity.element;
    if (entity.kind == 0) {
        if (e < 0 || e >= library->GetNumberOfSurfaceElements()) return;
        const int* nodes = nullptr;
        const int count = SurfaceNodes(library, e, &nodes);
        if (count == 0) return;
        if (twoSided) {
            // Face 2 of a surface element is its other side, so its winding is reversed.
            set.AddTwoSidedFace(nodes, count, entity.face == 2);
            return;
        }
        // An element is outlined once however often it is picked. It is marked only after its
        // nodes were found, so one without nodes is not recorded as outlined.
        if (!set.outlinedSurfaceElements.insert(e).second) return;
        set.AddFaceOutline(nodes, count);
    } else if (entity.kind == 1) {
        if (e < 0 || e >= library->GetNumberOfVolumeElements()) return;
        const int* nodes = library->GetVolumeElementDefinition(e);
        if (!nodes) return;
        const int type = library->GetVolumeElementType(e);
        if (type < 0 || type > 2) return;
        // Face numbers count from 1 here, while GetVolumeElementFaceNodes below counts from 0.
        if (entity.face < 1 || entity.face > VolumeElementFaceCount(type)) return;
        std::int32_t face[4];
        const int count = GetVolumeElementFaceNodes(type, nodes, entity.face - 1, face);
        if (twoSided)
            set.AddTwoSidedFace(face, count, false);
        else
            set.AddFaceOutline(face, count);
    }
}

// The kinds here are numbered differently from PickedEntity::kind: 1 points, 2 line elements, 3
// surface elements, 4 volume elements, 5 picked faces. `faces` and `oriented` are used by kind 5
// only, the other kinds read `ids`.
void AddEntitiesToHighlight(HighlightSet& set, const Lattisor::ILattisor* library, int kind,
                            const std::vector<std::int32_t>& ids, const std::vector<PickedEntity>& faces,
                            bool oriented) {
    if (!library) return;
    switch (kind) {
        case 1:
            set.points.insert(set.points.end(), ids.begin(), ids.end());
            set.dirty = true;
            break;
        case 2: {
            const int count = library->GetNumberOfLineElements();
            for (std::int32_t id : ids) {
                if (id < 0 || id >= count) continue;
                const int* nodes = library->GetLineElementDefinition(id);
                if (!nodes) continue;
                set.lines.push_back(nodes[0]);
                set.lines.push_back(nodes[1]);
            }
            set.dirty = true;
            break;
        }
        case 3: {
            const int count = library->GetNumberOfSurfaceElements();
            for (std::int32_t id : ids) {
                // Skips elements already outlined, sharing the record with AddHighlightEntity, so
                // an element reached both ways is still added once.
                if (id < 0 || id >= count || set.outlinedSurfaceElements.count(id)) continue;
                const int* nodes = nullptr;
                const int n = SurfaceNodes(library, id, &nodes);
                if (n == 0) continue;
                set.outlinedSurfaceElements.insert(id);
                set.AddFaceOutline(nodes, n);
            }
            break;
        }
        case 4: {
            if (ids.empty()) break;
            std::vector<std::int32_t> valid;
            const int count = library->GetNumberOfVolumeElements();
            for (std::int32_t id : ids)
                if (id >= 0 && id < count) valid.push_back(id);
            if (valid.empty()) break;
            // Volume elements are shown by their edges alone. The ids are filtered beforehand so
            // that only existing elements are passed on.
            CollectVolumeElementEdges(library, valid.data(), static_cast<std::int32_t>(valid.size()), set.lines);
            set.dirty = true;
            break;
        }
        case 5:
            for (const PickedEntity& face : faces) AddHighlightEntity(set, library, face, oriented);
            break;
        default: break;
    }
}

HighlightStyle HighlightStyleOfTrees() { return {1.0f, 0.5f, 0.0f, 0.35f, 4.0f, 1.0f}; }

HighlightStyle SelectionStyle(bool removing) {
    return removing ? HighlightStyle{0.35f, 0.6f, 0.95f, 0.35f, 6.0f, 2.0f}
                    : HighlightStyle{0.95f, 0.1f, 0.1f, 0.35f, 6.0f, 2.0f};
}

// Splits the ids in two: those drawn thick give primitives in the result, the others go to
// plainIds for the caller. Kinds other than lines and surfaces, and result geometry, are passed on
// as plain entirely.
ThickHighlight CollectThickPrimitives(const ThickGeometry& thick, int kind, const std::vector<std::int32_t>& ids,
                                      std::int32_t thickVertexBase, bool resultGeometry,
                                      std::vector<std::int32_t>& plainIds) {
    ThickHighlight out;
    plainIds.clear();
    if ((kind != 2 && kind != 3) || resultGeometry) {
        plainIds = ids;
        return out;
    }
    const std::vector<std::uint8_t>& drawnThick = kind == 2 ? thick.lineDrawnThick : thick.surfaceDrawnThick;
    // One flag per element of the kind: a structure's whole set is looked
    // up once per primitive without hashing.
    std::vector<std::uint8_t> marked(drawnThick.size(), 0);
    bool any = false;
    for (std::int32_t id : ids) {
        if (id >= 0 && static_cast<std::size_t>(id) < drawnThick.size() && drawnThick[id]) {
            // A flag makes repeated ids harmless here: the primitives of an element are copied
            // once even if its id occurs twice.
            marked[static_cast<std::size_t>(id)] = 1;
            any = true;
        } else {
            plainIds.push_back(id);
        }
    }
    if (!any) return out;
    // Goes from a vertex to its owner and from there to the mesh element. Owners index the beam
    // list for kind 2 and the shell list for kind 3; -1 means the vertex belongs to no known
    // element.
    auto elementOf = [&](std::int32_t vertex) -> std::int32_t {
        if (vertex < 0 || static_cast<std::size_t>(vertex) >= thick.owner.size()) return -1;
        const std::int32_t owner = thick.owner[vertex];
        if (kind == 2)
            return owner >= 0 && static_cast<std::size_t>(owner) < thick.elements.beamElements.size()
                       ? thick.elements.beamElements[owner].elementIndex
                       : -1;
        return owner >= 0 && static_cast<std::size_t>(owner) < thick.elements.shellElements.size()
                   ? thick.elements.shellElements[owner].elementIndex
                   : -1;
    };
    // When every shell drawn thick is highlighted, a line that a joined
    // neighbour draws too is drawn once here as well.
    bool everyShell = kind == 3;
    for (const ThickShellElement& shell : thick.elements.shellElements) {
        if (!everyShell) break;
        const std::size_t e = static_cast<std::size_t>(shell.elementIndex);
        // Shells that are not drawn thick do not count against "every". The size test comes first
        // because it protects the two lookups after it.
        everyShell = e >= marked.size() || !drawnThick[e] || marked[e];
    }
    // There is one flag per line and two indices per line, so 5 flags must match 10 indices. With
    // only some shells highlighted the flags are not used, as a skipped line might belong to a
    // neighbour that is not highlighted and would then be missing.
    const std::vector<std::uint8_t>* shared =
        everyShell && thick.shellLineShared.size() * 2 == thick.shellLines.size() ? &thick.shellLineShared : nullptr;
    auto collect = [&](const std::vector<std::int32_t>& list, std::size_t size, std::vector<std::int32_t>& into,
                       const std::vector<std::uint8_t>* skip = nullptr) {
        if (everyShell) into.reserve(list.size());
        for (std::size_t at = 0; at + size <= list.size(); at += size) {
            if (skip && (*skip)[at / size]) continue;
            // The first vertex decides for the whole primitive, which relies on its vertices
            // having the same owner.
            const std::int32_t element = elementOf(list[at]);
            if (element < 0 || static_cast<std::size_t>(element) >= marked.size() || !marked[static_cast<std::size_t>(element)])
                continue;
            // Indices are shifted by thickVertexBase, so they refer to the thick vertices placed
            // from that position on.
            for (std::size_t k = 0; k < size; ++k) into.push_back(list[at + k] + thickVertexBase);
        }
    };
    if (kind == 2) {
        collect(thick.beamCapTriangles, 3, out.triangles);
        collect(thick.beamSideQuads, 4, out.quads);
        collect(thick.beamLines, 2, out.lines);
    } else {
        collect(thick.shellTriangles, 3, out.triangles);
        collect(thick.shellQuads, 4, out.quads);
        collect(thick.shellLines, 2, out.lines, shared);
    }
    return out;
}
