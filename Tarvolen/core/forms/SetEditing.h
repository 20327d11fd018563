// What the element and face set editors decide without windows: the page of
// members the list field shows, and typed IDs and element:face pairs merged
// into the member list.
//
// Members are library indices of the mesh at the editor's place in the
// history (the mesh just before the operation ran, MeshBeforeEdit): IDs
// are looked up there, never in the mesh after the whole history, where a
// later operation may have renumbered the elements or added the ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/FaceRef.h"
#include "document/MeshData.h"

inline constexpr std::size_t kSetRowsPerPage = 200;

// What the panel shows of a page.
struct SetPage {
    std::size_t page = 0;   // kept within the page count
    std::string listText;   // one member a line
    std::string countLabel; // "Number of Elements: %zu" or "Number of Faces: %zu"
    std::string pageLabel;  // "Page %d/%d"
    bool prevEnabled = false;
    bool nextEnabled = false;
};

// The element ID list of a set kind (vertex, line, surface, volume).
const std::vector<std::int32_t>& ElementIdsOfKind(const MeshData& mesh, int kind);

// A page of an element set: each member's ID (members outside the ID list
// are counted but not shown).
SetPage ElementSetPage(const std::vector<std::int32_t>& members, const std::vector<std::int32_t>& ids,
                       std::size_t page);
// A page of a face set: "%d:%d", the element's ID and the face number.
SetPage FaceSetPage(const std::vector<FaceRef>& faces, const MeshData& mesh, std::size_t page);

// Typed IDs ("1:100, 200, 300:400") added or removed. False when the text is
// empty (nothing happens); otherwise the member list ends ascending and
// without duplicates, and the panel refreshes and reports the change.
bool ApplyTypedElementIds(std::string_view text, const MeshData& mesh, int kind, bool remove,
                          std::vector<std::int32_t>& members);

// Typed faces ("1:2, 3:4") added or removed. An element ID is looked up among
// the surface elements first, then the volume elements; a face number must be
// one the element has (1 or 2 on a surface element, 1 to the faces of its type
// on a volume element). False when the text is empty.
bool ApplyTypedFaces(std::string_view text, const MeshData& mesh, bool remove, std::vector<FaceRef>& faces);

// Picks in the 3D views name elements of the mesh the views show (after the
// whole history); the set editor keeps indices of the mesh before its
// operation. Each picked element is carried over by its ID; one that did not
// exist before the operation (made by it or a later one) is dropped.
std::vector<std::int32_t> PickedInMeshBefore(const MeshData& shown, const MeshData& before, int kind,
                                             const std::vector<std::int32_t>& picked);
std::vector<FaceRef> PickedFacesInMeshBefore(const MeshData& shown, const MeshData& before,
                                             const std::vector<FaceRef>& picked);
