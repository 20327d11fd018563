// Fuzzes the point-file reader, and checks that whatever it reads is finite and
// survives a CSV round trip bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "formulas/PointFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<double> points;
    std::string error;
    if (!ReadPointsStream(in, points, error)) return 0;
    // At least two points: two rows of a table, or three points of a Lednicer file.
    if (points.size() % 3 != 0 || points.size() < 6) std::abort();
    for (double v : points)
        if (!std::isfinite(v)) std::abort();

    std::istringstream csv(PointsToCsv(points));
    std::vector<double> again;
    if (!ReadPointsStream(csv, again, error)) std::abort();
    if (again.size() != points.size() || std::memcmp(again.data(), points.data(), points.size() * sizeof(double)))
        std::abort();
    return 0;
}
