// The ID and element-face texts of the set editors and the merging of typed
// and picked members.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "formulas/IdRanges.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// IDs first, first + 1, ... for `count` elements, by library index.
std::vector<std::int32_t> Ids(std::int32_t first, std::int32_t count) {
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

std::vector<std::int32_t> Range(std::int32_t first, std::int32_t last) { return Ids(first, last - first + 1); }

std::vector<std::int32_t> Concat(std::vector<std::vector<std::int32_t>> parts) {
    std::vector<std::int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(IdRanges, ParsesPiecesInTextOrder) {
    struct Row {
        std::string text;
        std::vector<IdRange> ranges;
    };
    const std::vector<Row> rows = {
        {"1:100, 200, 300:400", {{1, 100}, {200, 200}, {300, 400}}},
        {" 7 , , x , 9 ", {{7, 7}, {9, 9}}},
        {"5:3", {{3, 5}}},
        {"400:300", {{300, 400}}},
        {"1:2:3", {{1, 2}}},
        {"12abc, +4, -5", {{12, 12}, {4, 4}, {-5, -5}}},
        {"1: 5\t,\r\n6\n", {{1, 5}, {6, 6}}},
        {"3, 3, 1:2", {{3, 3}, {3, 3}, {1, 2}}},
        {"2147483648, 1:2147483648, -2147483649", {}},
        {"1:2147483647", {{1, kMax}}},
        {"-2147483648:2147483647", {{kMin, kMax}}},
        {":5, 5:, abc:1", {}},
        {"", {}},
        {" , ,, ", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseIdRanges(row.text), row.ranges);
    }
}

TEST(IdRanges, SelectsMeshElementsByTypedIds) {
    const std::vector<std::int32_t> ids = Ids(1, 1000);
    std::vector<std::int32_t> members;
    ApplyIdRanges(ids, ParseIdRanges("1:100, 200, 300:400"), false, members);
    ASSERT_EQ(members.size(), 202u);
    EXPECT_EQ(members, Concat({Range(0, 99), {199}, Range(299, 399)}));
    // The same text again adds nothing.
    ApplyIdRanges(ids, ParseIdRanges("1:100, 200, 300:400"), false, members);
    EXPECT_EQ(members.size(), 202u);
    // Remove mode takes out only members; IDs that are not in the mesh change nothing.
    ApplyIdRanges(ids, ParseIdRanges("1:10, 150, 5000, -3"), true, members);
    EXPECT_EQ(members, Concat({Range(10, 99), {199}, Range(299, 399)}));
    // Text that yields nothing leaves the list as it was, sorted.
    ApplyIdRanges(ids, ParseIdRanges(" , "), false, members);
    EXPECT_EQ(members.size(), 192u);
}

// A huge range costs one pass over the mesh, never one step per ID in it.
TEST(IdRanges, HugeRangesAreNotExpanded) {
    const std::vector<std::int32_t> ids = {kMax, 5, kMin, 0, -1};
    std::vector<std::int32_t> members;
    ApplyIdRanges(ids, ParseIdRanges("1:2147483647"), false, members);
    EXPECT_EQ(members, (std::vector<std::int32_t>{0, 1}));
    ApplyIdRanges(ids, ParseIdRanges("-2147483648:2147483647, 0:0, 2147483647"), false, members);
    EXPECT_EQ(members, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    ApplyIdRanges(ids, ParseIdRanges("-2147483648:-1"), true, members);
    EXPECT_EQ(members, (std::vector<std::int32_t>{0, 1, 3}));
}

TEST(IdRanges, MembersAreLibraryIndicesInLibraryOrder) {
    // The element with ID 10 comes before the one with ID 2.
    const std::vector<std::int32_t> ids = {10, 2, 7};
    std::vector<std::int32_t> members;
    ApplyIdRanges(ids, ParseIdRanges("2, 10"), false, members);
    EXPECT_EQ(members, (std::vector<std::int32_t>{0, 1}));
    // An ID held by two elements means the last of them.
    members.clear();
    ApplyIdRanges({4, 9, 4}, ParseIdRanges("4"), false, members);
    EXPECT_EQ(members, (std::vector<std::int32_t>{2}));
    // Members the mesh no longer has (stale indices) are kept, not dropped.
    members = {57, 3};
    ApplyIdRanges(ids, ParseIdRanges("7"), false, members);
    EXPECT_EQ(members, (std::vector<std::int32_t>{2, 3, 57}));
}

TEST(IdRanges, MergeIndexList) {
    std::vector<std::int32_t> members = {9, 1, 5, 5};
    MergeIndexList(members, {5, 3, 3, 12}, false);
    EXPECT_EQ(members, (std::vector<std::int32_t>{1, 3, 5, 9, 12}));
    MergeIndexList(members, {12, 12, 4, 1}, true);  // 4 is no member: nothing happens for it
    EXPECT_EQ(members, (std::vector<std::int32_t>{3, 5, 9}));
    MergeIndexList(members, {}, false);
    EXPECT_EQ(members, (std::vector<std::int32_t>{3, 5, 9}));
}

TEST(IdRanges, ParsesElementFacePairs) {
    EXPECT_EQ(ParseElementFacePairs("1:2, 3:4"), (std::vector<ElementFacePair>{{1, 2}, {3, 4}}));
    EXPECT_EQ(ParseElementFacePairs("12, 12:abc, abc:1, 1:2:3, 7:1, 7:1, -3: +2, 5:0"),
              (std::vector<ElementFacePair>{{1, 2}, {7, 1}, {7, 1}, {-3, 2}, {5, 0}}));
    EXPECT_EQ(ParseElementFacePairs("2147483648:1, 1:2147483648"), std::vector<ElementFacePair>{});
}

TEST(IdRanges, AddsTypedFacesOfSurfaceAndVolumeElements) {
    const std::vector<std::int32_t> surfaces = Ids(1, 10);  // IDs 1..10
    const std::vector<std::int32_t> volumes = Ids(11, 10);  // IDs 11..20
    std::vector<FaceRef> faces;
    // 3:4 names a face a surface element does not have (it has sides 1 and 2).
    ApplyElementFacePairs(surfaces, volumes, ParseElementFacePairs("1:2, 3:4"), {}, false, faces);
    EXPECT_EQ(faces, (std::vector<FaceRef>{{0, 0, 2}}));
    // A volume face sorts after every surface face.
    ApplyElementFacePairs(surfaces, volumes, ParseElementFacePairs("15:3, 2:1, 2:1"), {}, false, faces);
    EXPECT_EQ(faces, (std::vector<FaceRef>{{0, 0, 2}, {0, 1, 1}, {1, 4, 3}}));
    // Face 0, negative faces and unknown IDs are skipped.
    ApplyElementFacePairs(surfaces, volumes, ParseElementFacePairs("5:0, 5:-1, 99:1"), {}, false, faces);
    EXPECT_EQ(faces.size(), 3u);
    // Remove mode: a non-member changes nothing.
    ApplyElementFacePairs(surfaces, volumes, ParseElementFacePairs("4:1, 2:1"), {}, true, faces);
    EXPECT_EQ(faces, (std::vector<FaceRef>{{0, 0, 2}, {1, 4, 3}}));
}

TEST(IdRanges, FaceNumbersAreCheckedPerElement) {
    // Volume element 0 is a hexahedron (6 faces), 1 a tetrahedron (4 faces).
    auto faceCount = [](std::int32_t index) { return index == 0 ? 6 : 4; };
    std::vector<FaceRef> faces;
    ApplyElementFacePairs({}, {100, 200}, ParseElementFacePairs("100:6, 200:5, 200:4, 100:7"), faceCount, false,
                          faces);
    EXPECT_EQ(faces, (std::vector<FaceRef>{{1, 0, 6}, {1, 1, 4}}));
    // An ID that names both a surface and a volume element means the surface
    // element, also when the face number only the volume element has.
    faces.clear();
    ApplyElementFacePairs({7, 7}, {7}, ParseElementFacePairs("7:1, 7:5"), faceCount, false, faces);
    EXPECT_EQ(faces, (std::vector<FaceRef>{{0, 0, 1}}));
}

TEST(IdRanges, MergeFaceList) {
    std::vector<FaceRef> faces = {{1, 0, 2}, {0, 5, 1}};
    MergeFaceList(faces, {{0, 5, 1}, {0, 2, 2}, {0, 2, 2}}, false);
    EXPECT_EQ(faces, (std::vector<FaceRef>{{0, 2, 2}, {0, 5, 1}, {1, 0, 2}}));
    MergeFaceList(faces, {{0, 5, 1}, {0, 5, 2}}, true);
    EXPECT_EQ(faces, (std::vector<FaceRef>{{0, 2, 2}, {1, 0, 2}}));
}
