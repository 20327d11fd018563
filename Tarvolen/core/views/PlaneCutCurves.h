// The 2D curves a chart derives from a plane cut (a Curve3DResult): the
// section view, which draws the cut in its plane's own coordinates (u along
// the plane's horizontal axis, v along its vertical one) with the cut's
// values as arrows normal to the section, and the field distribution, the
// value over the chordwise position u. A chart entry of source kind 1 is a
// section view, of kind 2 a field distribution.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/Results.h"

class TasksItem;

// Why a plane cut cannot be read safely: point coordinates not 3 per point,
// values neither absent nor one per point, normals neither absent nor 3 per
// point, polyline starts not ascending within the points, or closed flags
// not one per polyline. Empty when it can.
std::string PlaneCutProblem(const Curve3DResult& cut);

// The section view of a cut (x label "U", y label "V"): the outline of each
// polyline (closed ones end on their first point), then per point an arrow
// of length |value| * scale along the section's normal, scale making the
// longest arrow a quarter of the section's diagonal; a positive value points
// at the section, a negative one away from it; then per polyline the
// envelope through the arrow tips. A cut without values, or a damaged one
// (PlaneCutProblem), gives a curve without points.
std::shared_ptr<Curve2DResult> BuildSectionViewCurve(const Curve3DResult& cut, std::int32_t taskId);

// The field distribution of a cut (x label "Chordwise position", y label
// "Field value"): per polyline the points (u, value), closed ones ending on
// their first point. A cut without values, or a damaged one, gives a curve
// without points.
std::shared_ptr<Curve2DResult> BuildFieldDistributionCurve(const Curve3DResult& cut, std::int32_t taskId);

// The curve of source kind 1 (section view) or 2 (field distribution) from
// the task's first plane cut of that name; empty for another kind or when
// the task has no such cut.
std::shared_ptr<Curve2DResult> PlaneCutCurve(std::int32_t sourceKind, const TasksItem& task, const std::string& name);
