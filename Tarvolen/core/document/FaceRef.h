// One face of a surface or volume element, as face sets, picks and highlights
// hold it.
#pragma once

#include <compare>
#include <cstdint>

struct FaceRef {
    std::int32_t source = 0;        // 0 surface element, 1 volume element
    std::int32_t elementIndex = 0;  // library index among the elements of the source
    std::int32_t faceNumber = 0;    // from 1; a surface element has its two sides 1 and 2

    // Ordered by source, then element index, then face number.
    auto operator<=>(const FaceRef&) const = default;
};
