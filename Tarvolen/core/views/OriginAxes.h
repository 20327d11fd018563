// The arithmetic of the origin axes drawn through the model origin: how far
// each axis runs, the ruler's round step for the zoom, how many steps apart
// the labels go, and on which side of the axis ticks and labels are put.
#pragma once

#include <array>
#include <utility>

#include "views/Camera.h"

// Lower and upper end of each axis: from min(0, lower bound) to max(0, upper
// bound), widened by 0.15 of the largest extent (1 when not positive).
std::array<std::pair<double, double>, 3> OriginAxisExtents(const DrawnBounds& bounds);

// The ruler step for B window units per model unit: the round value (1, 2 or
// 5 times a power of ten) at or above the model length of 70 window units;
// 0 when B is not positive.
double OriginRulerStep(double unitsPerModelUnit);

// Every how many steps a label is written, for steps S window units long:
// the first of 1, 2, 5, 10, 20, 50 whose span reaches 45 units; 50 when none.
int OriginLabelMultiple(double stepLength);

// The unit perpendicular on which ticks and labels of an axis lie, for the
// axis's unit window direction (dx, dy), y up: below a horizontal axis, to the
// right of a vertical one.
std::array<double, 2> OriginTickSide(double dx, double dy);

// Tick counts on the positive and on the negative side of the origin for an
// axis from lower to upper with the given step; nothing (both 0) is drawn
// when together they exceed 2000.
std::pair<int, int> OriginTickCounts(double lower, double upper, double step);
