// Fuzzes the ID-range and element-face texts of the set editors and the merges
// of typed and picked members, on a small mesh whose IDs include repeats and
// the extremes of int32. Checks that member lists stay ascending and unique.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "formulas/IdRanges.h"

namespace {

template <typename T>
void CheckAscendingUnique(const std::vector<T>& v) {
    if (std::adjacent_find(v.begin(), v.end(), [](const T& a, const T& b) { return !(a < b); }) != v.end())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    static const std::vector<std::int32_t> surfaceIds = {1, 2, 3, 7, 7, 100, hi, lo, 0, -5};
    static const std::vector<std::int32_t> volumeIds = {7, 8, 9, 1000000, hi - 1, lo + 1};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool remove = size > 0 && (data[0] & 1);

    std::vector<std::int32_t> members = {9, 3, 3, 1};
    ApplyIdRanges(surfaceIds, ParseIdRanges(text), remove, members);
    CheckAscendingUnique(members);
    for (std::int32_t m : members)
        if (m != 9 && (m < 0 || static_cast<std::size_t>(m) >= surfaceIds.size())) std::abort();

    // The input bytes as picked indices.
    std::vector<std::int32_t> picked(data, data + std::min<std::size_t>(size, 64));
    MergeIndexList(members, picked, !remove);
    CheckAscendingUnique(members);

    std::vector<FaceRef> faces = {{1, 2, 3}, {0, 1, 1}};
    ApplyElementFacePairs(surfaceIds, volumeIds, ParseElementFacePairs(text),
                          [](std::int32_t index) { return index % 2 ? 4 : 6; }, remove, faces);
    CheckAscendingUnique(faces);
    std::vector<FaceRef> pickedFaces;
    for (std::size_t i = 0; i + 2 < size && i < 96; i += 3)
        pickedFaces.push_back({data[i] & 1, data[i + 1], data[i + 2]});
    MergeFaceList(faces, pickedFaces, remove);
    CheckAscendingUnique(faces);
    return 0;
}
