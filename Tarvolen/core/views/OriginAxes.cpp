/*
 * Stateless arithmetic in which unusable bounds, zoom or steps yield a fallback value instead of
 * an error.
 */
#include "views/OriginAxes.h"

#include <algorithm>
#include <cmath>

std::array<std::pair<double, double>, 3> OriginAxisExtents(const DrawnBounds& bounds) {
    double largest = 0.0;
    // Widening to double before subtracting keeps very large float bounds from overflowing.
    for (int i = 0; i < 3; ++i) largest = std::max(largest, static_cast<double>(bounds.max[i]) - bounds.min[i]);
    if (!(largest > 0.0)) largest = 1.0;
    const double margin = 0.15 * largest;
    std::array<std::pair<double, double>, 3> axes;
    for (int i = 0; i < 3; ++i)
        axes[i] = {std::min(0.0, static_cast<double>(bounds.min[i])) - margin,
                   std::max(0.0, static_cast<double>(bounds.max[i])) + margin};
    return axes;
}

double OriginRulerStep(double unitsPerModelUnit) {
    if (!(unitsPerModelUnit > 0.0) || !std::isfinite(unitsPerModelUnit)) return 0.0;
    const double h = 70.0 / unitsPerModelUnit;
    // With 2 units per model unit h is 35, base 10 and r 3.5, so the step is 50.
    const double base = std::pow(10.0, std::floor(std::log10(h)));
    const double r = h / base;
    if (r <= 1.0) return base;
    if (r <= 2.0) return 2.0 * base;
    if (r <= 5.0) return 5.0 * base;
    return 10.0 * base;
}

int OriginLabelMultiple(double stepLength) {
    for (int m : {1, 2, 5, 10, 20, 50})
        if (m * stepLength >= 45.0) return m;
    return 50;
}

std::array<double, 2> OriginTickSide(double dx, double dy) {
    // Both directions along a line give the same side: (1, 0) and (-1, 0) both give (0, -1).
    if (dx > 0.001 || (std::abs(dx) <= 0.001 && dy > 0.0)) return {dy, -dx};
    return {-dy, dx};
}

std::pair<int, int> OriginTickCounts(double lower, double upper, double step) {
    if (!(step > 0.0)) return {0, 0};
    const double positive = std::floor(upper / step), negative = -std::ceil(lower / step);
    // Tested before the casts because converting an out-of-range double to int is undefined; the
    // negated form also rejects NaN.
    if (!(positive + negative <= 2000.0)) return {0, 0};
    return {static_cast<int>(positive), static_cast<int>(negative)};
}
