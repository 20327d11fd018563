// Fuzzes the beam section calculator with any outline: the bytes are read as
// the float coordinate pairs of the outer loop and its holes. Whatever the
// outline (self-intersecting, degenerate, not closed, holes outside, values
// that are not finite), the calculator returns a code; when it accepts the
// outline its properties are finite and its area and inertias positive.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zelto/ZeltoCore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // At most a few hundred points: the calculator's cost grows with them.
    const std::size_t count = std::min<std::size_t>(size / sizeof(float), 512);
    std::vector<float> coords(count);
    if (count > 0) std::memcpy(coords.data(), data, count * sizeof(float));
    ZELTO::BeamSectionProperties out{};
    const ZELTO::ZELTO_ERROR code =
        ZELTO::calculateBeamSectionProperties(static_cast<int>(count), coords.data(), out);
    if (code != ZELTO::ERR_NONE) return 0;
    for (double v : {out.area, out.centroid[0], out.centroid[1], out.inertiaX, out.inertiaY, out.inertiaXY,
                     out.principalAngle, out.principalInertia1, out.principalInertia2, out.torsionConstant,
                     out.shearCenter[0], out.shearCenter[1]})
        if (!std::isfinite(v)) std::abort();
    if (!(out.area > 0.0 && out.inertiaX > 0.0 && out.inertiaY > 0.0)) std::abort();
    return 0;
}
