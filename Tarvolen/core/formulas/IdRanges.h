// The texts with which the set editors take element IDs and element faces, and
// the merging of typed and picked members into a set's member list.
//
// Members are library indices (the position of an element among the library's
// elements of its kind), kept ascending and without duplicates; IDs exist only
// in the texts and are looked up in the mesh's per-kind ID list.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "document/FaceRef.h"

// One piece of an ID text: the IDs from first to last, both included
// (first <= last; a single ID has first == last).
struct IdRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool operator==(const IdRange&) const = default;
};

// Reads an ID text such as "1:100, 200, 300:400". Pieces are separated by
// commas and trimmed; a piece is one ID or a range "a:b" (either order). Each
// number is read as strtol reads it (leading blanks and a sign accepted, text
// after the digits ignored); a piece whose number cannot be read or does not fit
// int32 is skipped. The result keeps text order and repetitions. Ranges are
// kept as ranges: "1:2147483647" costs one entry, not two billion.
std::vector<IdRange> ParseIdRanges(std::string_view text);

// Adds (remove false) or removes (remove true) the elements whose IDs the
// ranges hold. elementIds: the mesh's ID of each library index of the kind.
// IDs that are no element's are ignored; where an ID occurs more than once in
// the mesh, its last element counts. The member list ends ascending and
// without duplicates. Cost: one pass over the mesh's IDs, independent of the
// spans of the ranges.
void ApplyIdRanges(const std::vector<std::int32_t>& elementIds, const std::vector<IdRange>& ranges, bool remove,
                   std::vector<std::int32_t>& elementList);

// Merges picked library indices into the member list: union, or difference when
// remove is set. The result is ascending and without duplicates.
void MergeIndexList(std::vector<std::int32_t>& elementList, std::vector<std::int32_t> picked, bool remove);

// One typed face: (element ID, face number).
using ElementFacePair = std::pair<std::int32_t, std::int32_t>;

// Reads a face text such as "1:2, 3:4": comma-separated "element:face" pieces,
// each number read as in ParseIdRanges; pieces without a colon or with a number
// that cannot be read are skipped. Text order and repetitions are kept.
std::vector<ElementFacePair> ParseElementFacePairs(std::string_view text);

// Adds or removes the typed faces. An element ID is looked up first among the
// surface elements and only then among the volume elements (an ID that names
// both means the surface element; the first element with the ID counts). A face
// number must exist on its element: 1 or 2 on a surface element, 1 to
// volumeFaceCount(index) on a volume element (1 to 6 when no count function is
// given). Unknown IDs and faces the element does not have are skipped. The face
// list ends in FaceRef order without duplicates.
void ApplyElementFacePairs(const std::vector<std::int32_t>& surfaceIds, const std::vector<std::int32_t>& volumeIds,
                           const std::vector<ElementFacePair>& pairs,
                           const std::function<int(std::int32_t)>& volumeFaceCount, bool remove,
                           std::vector<FaceRef>& faces);

// Merges picked faces into the face list: union, or difference when remove is
// set. The result is in FaceRef order without duplicates.
void MergeFaceList(std::vector<FaceRef>& faces, std::vector<FaceRef> picked, bool remove);
