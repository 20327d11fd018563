// Pictures sent to the graphics driver as textures must fit its largest
// texture size; a larger picture is scaled down (keeping its proportions)
// rather than uploaded to fail silently.
#pragma once

#include <optional>
#include <utility>

// The size at which a width x height picture is uploaded under a driver limit
// of maxSize per side: the picture's own size when it fits, else scaled down
// so that its longer side is maxSize (the shorter at least 1). Nothing when
// the picture is empty or the limit is not positive (no upload then).
std::optional<std::pair<int, int>> TextureUploadSize(int width, int height, int maxSize);
