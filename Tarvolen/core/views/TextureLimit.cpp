/*
 * Scales both sides by one common factor, rounding halves up.
 */
#include "views/TextureLimit.h"

#include <algorithm>
#include <cmath>

std::optional<std::pair<int, int>> TextureUploadSize(int width, int height, int maxSize) {
    if (width < 1 || height < 1 || maxSize < 1) return std::nullopt;
    if (width <= maxSize && height <= maxSize) return std::pair{width, height};
    const double scale = static_cast<double>(maxSize) / std::max(width, height);
    const auto side = [&](int v) {
        // The lower clamp keeps thin pictures: 10000 x 1 under 4096 gives 0.41, rounds to 0,
        // becomes 1.
        return std::clamp(static_cast<int>(std::floor(v * scale + 0.5)), 1, maxSize);
    };
    return std::pair{side(width), side(height)};
}
