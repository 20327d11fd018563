/*
 * Turns typed text such as "3, 8:12" into ID ranges or element-face pairs and applies them to
 * selection lists. The parsers only read numbers; the Apply functions then look the IDs up in the
 * element arrays passed to them and turn them into positions, so the resulting lists hold indices
 * rather than IDs. Both Apply functions and both plain merge functions end in one shared set
 * operation, which adds or removes the picks and leaves the list ascending and without duplicates.
 * Pieces that cannot be read and IDs that match no element are dropped without an error.
 */
#include "formulas/IdRanges.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "base/NumberText.h"

namespace {

std::string_view TrimPiece(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Calls f with every non-empty trimmed comma-separated piece of text.
template <typename F>
void ForEachPiece(std::string_view text, F f) {
    std::size_t start = 0;
    // The test is <= because start equals the size after a trailing comma or for empty text; that
    // last piece is empty and is skipped. After the final piece start becomes size + 1, which ends
    // the loop.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = TrimPiece(text.substr(start, comma - start));
        if (!piece.empty()) f(piece);
        start = comma + 1;
    }
}

// Reads a piece "a:b": the text before its first colon and all the text after
// it, each read as one number. False when the piece has no colon or either
// number cannot be read.
bool ReadColonPair(std::string_view piece, std::int32_t& a, std::int32_t& b) {
    const std::size_t colon = piece.find(':');
    return colon != std::string_view::npos && ReadLeadingInt32(piece.substr(0, colon), a) &&
           ReadLeadingInt32(piece.substr(colon + 1), b);
}

// Sorted, disjoint, non-adjacent ranges covering the same IDs.
std::vector<IdRange> Coalesce(std::vector<IdRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const IdRange& a, const IdRange& b) { return a.first < b.first; });
    // Ranges that overlap or touch are joined: 1:3, 5:5 and 4:6 sort to 1:3, 4:6, 5:5 and become
    // 1:6. The + 1 is done in 64 bits because a range may end at the largest 32-bit value. Taking
    // the larger end keeps a short range inside a long one from cutting it back.
    std::vector<IdRange> merged;
    for (const IdRange& r : ranges) {
        if (!merged.empty() && static_cast<std::int64_t>(r.first) <= static_cast<std::int64_t>(merged.back().last) + 1)
            merged.back().last = std::max(merged.back().last, r.last);
        else
            merged.push_back(r);
    }
    return merged;
}

// Needs the output of Coalesce: as the ranges are sorted and disjoint, only the one found here can
// hold id. An empty list gives false.
bool InRanges(const std::vector<IdRange>& merged, std::int32_t id) {
    // The last range starting at or before id.
    auto it = std::upper_bound(merged.begin(), merged.end(), id,
                               [](std::int32_t v, const IdRange& r) { return v < r.first; });
    return it != merged.begin() && id <= std::prev(it)->last;
}

template <typename T>
void SortUnique(std::vector<T>& v) {
    // T needs both < and ==, since unique only drops equal neighbours.
    if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// members := members u picked, or members \ picked; both ascending and unique after.
template <typename T>
void MergeSorted(std::vector<T>& members, std::vector<T> picked, bool remove) {
    // The set algorithms below require both inputs sorted. The list is therefore put in order even
    // when nothing is picked.
    SortUnique(members);
    SortUnique(picked);
    std::vector<T> result;
    result.reserve(remove ? members.size() : members.size() + picked.size());
    if (remove)
        std::set_difference(members.begin(), members.end(), picked.begin(), picked.end(), std::back_inserter(result));
    else
        std::set_union(members.begin(), members.end(), picked.begin(), picked.end(), std::back_inserter(result));
    members = std::move(result);
}

}  // namespace

std::vector<IdRange> ParseIdRanges(std::string_view text) {
    std::vector<IdRange> ranges;
    ForEachPiece(text, [&ranges](std::string_view piece) {
        std::int32_t a = 0;
        std::int32_t b = 0;
        if (piece.find(':') == std::string_view::npos) {
            if (ReadLeadingInt32(piece, a)) ranges.push_back({a, a});
        } else if (ReadColonPair(piece, a, b)) {
            // The ends may be typed in either order: 9:4 gives the range 4 to 9.
            ranges.push_back({std::min(a, b), std::max(a, b)});
        }
    });
    return ranges;
}

void ApplyIdRanges(const std::vector<std::int32_t>& elementIds, const std::vector<IdRange>& ranges, bool remove,
                   std::vector<std::int32_t>& elementList) {
    const std::vector<IdRange> merged = Coalesce(ranges);
    // (ID, library index) of every element whose ID is typed.
    std::vector<std::pair<std::int32_t, std::int32_t>> hits;
    // Walks the elements rather than the IDs in the ranges, so a very wide range such as
    // 1:2000000000 costs no more than a narrow one.
    for (std::size_t i = 0; i < elementIds.size(); ++i)
        if (InRanges(merged, elementIds[i])) hits.emplace_back(elementIds[i], static_cast<std::int32_t>(i));
    // An ID held by several elements means its last one.
    const auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The sort must be stable: hits with the same ID stay in index order, so the last of each run
    // has the highest index. With element IDs 5, 7, 5 and 5 typed, the hits are (5,0) and (5,2),
    // and index 2 is picked.
    if (!std::is_sorted(hits.begin(), hits.end(), byId)) std::stable_sort(hits.begin(), hits.end(), byId);
    std::vector<std::int32_t> picked;
    picked.reserve(hits.size());
    for (std::size_t k = 0; k < hits.size(); ++k)
        if (k + 1 == hits.size() || hits[k + 1].first != hits[k].first) picked.push_back(hits[k].second);
    // The picks are in ID order here, not index order; MergeSorted sorts them again.
    MergeSorted(elementList, std::move(picked), remove);
}

// The picked entries are already indices, so no ID lookup takes place. Removing an index that is
// not in the list has no effect.
void MergeIndexList(std::vector<std::int32_t>& elementList, std::vector<std::int32_t> picked, bool remove) {
    MergeSorted(elementList, std::move(picked), remove);
}

std::vector<ElementFacePair> ParseElementFacePairs(std::string_view text) {
    std::vector<ElementFacePair> pairs;
    ForEachPiece(text, [&pairs](std::string_view piece) {
        std::int32_t element = 0;
        std::int32_t face = 0;
        if (ReadColonPair(piece, element, face)) pairs.emplace_back(element, face);
    });
    return pairs;
}

void ApplyElementFacePairs(const std::vector<std::int32_t>& surfaceIds, const std::vector<std::int32_t>& volumeIds,
                           const std::vector<ElementFacePair>& pairs,
                           const std::function<int(std::int32_t)>& volumeFaceCount, bool remove,
                           std::vector<FaceRef>& faces) {
    // Where each typed ID lives: first among the surface elements, then among
    // the volume elements; the first element with the ID counts.
    struct Place {
        std::int32_t source = -1;
        std::int32_t index = -1;
    };
    std::unordered_map<std::int32_t, Place> places;
    // emplace ignores an ID that is already present, so unresolved counts distinct IDs, and both
    // scans can stop as soon as it reaches zero.
    for (const ElementFacePair& p : pairs) places.emplace(p.first, Place{});
    std::size_t unresolved = places.size();
    for (std::size_t i = 0; i < surfaceIds.size() && unresolved > 0; ++i) {
        auto it = places.find(surfaceIds[i]);
        if (it != places.end() && it->second.source < 0) {
            it->second = {0, static_cast<std::int32_t>(i)};
            --unresolved;
        }
    }
    // An ID already found among the surface elements keeps that place, so a volume element with
    // the same ID is not reached by typing it.
    for (std::size_t i = 0; i < volumeIds.size() && unresolved > 0; ++i) {
        auto it = places.find(volumeIds[i]);
        if (it != places.end() && it->second.source < 0) {
            it->second = {1, static_cast<std::int32_t>(i)};
            --unresolved;
        }
    }

    std::vector<FaceRef> typed;
    typed.reserve(pairs.size());
    for (const ElementFacePair& p : pairs) {
        // Every typed ID was inserted above, so this lookup never adds an entry.
        const Place& place = places[p.first];
        if (place.source < 0) continue;
        // Surface elements have faces 1 and 2. The callback takes the index of the volume element,
        // not its ID; when no callback is given, 6 faces are assumed. Face numbers count from 1,
        // so 0 and numbers above the count are skipped.
        const int faceCount = place.source == 0 ? 2 : (volumeFaceCount ? volumeFaceCount(place.index) : 6);
        if (p.second < 1 || p.second > faceCount) continue;
        typed.push_back({place.source, place.index, p.second});
    }
    MergeSorted(faces, std::move(typed), remove);
}

void MergeFaceList(std::vector<FaceRef>& faces, std::vector<FaceRef> picked, bool remove) {
    MergeSorted(faces, std::move(picked), remove);
}
