/*
 * Turns a plane cut from model space into flat polylines for a chart. Both builders start from a
 * labelled empty curve and go on only when the cut has values and passes PlaneCutProblem, since
 * the helpers index the arrays without checks of their own. ToPlane then projects the points,
 * Polylines splits them into ranges and CurveBuilder appends to the result. PlaneCutCurve finds
 * the cut by name and picks the builder.
 */
#include "views/PlaneCutCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tasks/TasksItem.h"

namespace {

struct PlanePoints {
    std::vector<float> u, v;
};

// Each coordinate is the dot product of the point's offset from the cut's origin with a plane
// axis. The axes are used as given, so u and v are model lengths only when dirH and dirV have unit
// length.
PlanePoints ToPlane(const Curve3DResult& cut) {
    const std::size_t n = cut.points.size() / 3;
    PlanePoints p;
    p.u.resize(n);
    p.v.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const float d[3] = {cut.points[3 * j] - cut.origin[0], cut.points[3 * j + 1] - cut.origin[1],
                            cut.points[3 * j + 2] - cut.origin[2]};
        p.u[j] = d[0] * cut.dirH[0] + d[1] * cut.dirH[1] + d[2] * cut.dirH[2];
        p.v[j] = d[0] * cut.dirV[0] + d[1] * cut.dirV[1] + d[2] * cut.dirV[2];
    }
    return p;
}

// The polylines as [begin, end) point ranges with their closed flags.
struct Polyline {
    std::size_t begin, end;
    bool closed;
};

// A polyline ends where the next one starts, and the last ends at the point count: starts 0 and 4
// with 7 points give [0, 4) and [4, 7). Equal starts give an empty range, so callers check before
// they read a first point.
std::vector<Polyline> Polylines(const Curve3DResult& cut) {
    const std::size_t n = cut.points.size() / 3;
    std::vector<Polyline> lines;
    for (std::size_t k = 0; k < cut.polylineStarts.size(); ++k) {
        const auto begin = static_cast<std::size_t>(cut.polylineStarts[k]);
        const std::size_t end =
            k + 1 < cut.polylineStarts.size() ? static_cast<std::size_t>(cut.polylineStarts[k + 1]) : n;
        lines.push_back({begin, end, cut.polylineClosed[k] != 0});
    }
    return lines;
}

class CurveBuilder {
public:
    explicit CurveBuilder(Curve2DResult& curve) : curve_(curve) {}
    // The current size of x is the index the next point will get, so this has to come before the
    // polyline's first Add.
    void Open() { curve_.polylineStarts.push_back(static_cast<std::int32_t>(curve_.x.size())); }
    void Add(double x, double y) {
        curve_.x.push_back(x);
        curve_.y.push_back(y);
    }

private:
    Curve2DResult& curve_;
};

std::shared_ptr<Curve2DResult> EmptyCurve(const Curve3DResult& cut, std::int32_t taskId, const char* xLabel,
                                          const char* yLabel) {
    auto curve = std::make_shared<Curve2DResult>();
    curve->name = cut.name;
    curve->xLabel = xLabel;
    curve->yLabel = yLabel;
    curve->taskId = taskId;
    return curve;
}

}  // namespace

std::string PlaneCutProblem(const Curve3DResult& cut) {
    if (cut.points.size() % 3 != 0) return "its point coordinates are not 3 per point";
    const std::size_t n = cut.points.size() / 3;
    if (!cut.values.empty() && cut.values.size() != n) return "its values are not one per point";
    if (!cut.normals.empty() && cut.normals.size() != 3 * n) return "its normals are not 3 per point";
    if (cut.polylineClosed.size() != cut.polylineStarts.size()) return "its closed flags are not one per polyline";
    for (std::size_t k = 0; k < cut.polylineStarts.size(); ++k) {
        const std::int32_t s = cut.polylineStarts[k];
        if (s < 0 || static_cast<std::size_t>(s) > n) return "a polyline starts outside its points";
        if (k > 0 && s < cut.polylineStarts[k - 1]) return "its polyline starts are not ascending";
    }
    return {};
}

std::shared_ptr<Curve2DResult> BuildSectionViewCurve(const Curve3DResult& cut, std::int32_t taskId) {
    std::shared_ptr<Curve2DResult> curve = EmptyCurve(cut, taskId, "U", "V");
    if (cut.values.empty() || !PlaneCutProblem(cut).empty()) return curve;
    const std::size_t n = cut.points.size() / 3;
    const PlanePoints p = ToPlane(cut);
    const std::vector<Polyline> lines = Polylines(cut);

    // The section's normal at every point: from the cut's own normals when it
    // has them, else across the tangent through the neighbours.
    std::vector<float> nu(n, 0.0f), nv(n, 0.0f);
    if (cut.normals.size() == 3 * n) {
        for (std::size_t j = 0; j < n; ++j) {
            const float* N = &cut.normals[3 * j];
            nu[j] = N[0] * cut.dirH[0] + N[1] * cut.dirH[1] + N[2] * cut.dirH[2];
            nv[j] = N[0] * cut.dirV[0] + N[1] * cut.dirV[1] + N[2] * cut.dirV[2];
            // Projecting shortens a normal that leans out of the plane, so it is scaled back to
            // length 1. One nearly square to the plane stays near zero, and its point gets no
            // visible arrow.
            const float length = std::sqrt(nu[j] * nu[j] + nv[j] * nv[j]);
            if (length > 1e-10f) nu[j] /= length, nv[j] /= length;
        }
    } else {
        for (const Polyline& line : lines) {
            for (std::size_t j = line.begin; j < line.end; ++j) {
                // At an end of an open polyline the point stands in for its missing neighbour,
                // which makes the difference one-sided; a closed one wraps round to its other end.
                const std::size_t next = j + 1 < line.end ? j + 1 : (line.closed ? line.begin : j);
                const std::size_t previous = j > line.begin ? j - 1 : (line.closed ? line.end - 1 : j);
                const float tu = p.u[next] - p.u[previous];
                const float tv = p.v[next] - p.v[previous];
                const float length = std::sqrt(tu * tu + tv * tv);
                if (length > 1e-10f) {
                    // The tangent turned a quarter turn from u towards v: (1, 0) gives the normal
                    // (0, 1). The side the arrows stand on thus follows the order of the points.
                    nu[j] = -tv / length;
                    nv[j] = tu / length;
                } else {
                    nu[j] = -tv;
                    nv[j] = tu;
                }
            }
        }
    }

    float largest = 0.0f;
    for (float z : cut.values) largest = std::max(largest, std::fabs(z));
    float uMin = std::numeric_limits<float>::max(), uMax = -uMin, vMin = uMin, vMax = -uMin;
    for (std::size_t j = 0; j < n; ++j) {
        uMin = std::min(uMin, p.u[j]), uMax = std::max(uMax, p.u[j]);
        vMin = std::min(vMin, p.v[j]), vMax = std::max(vMax, p.v[j]);
    }
    const float diagonal = n > 0 ? std::sqrt((uMax - uMin) * (uMax - uMin) + (vMax - vMin) * (vMax - vMin)) : 0.0f;
    // With a diagonal of 8 and a largest value of 2 the scale is 1, so that value gets an arrow of
    // length 2. When all values are close to zero the fixed 1 avoids dividing by almost nothing.
    const float scale = largest > 1e-10f ? 0.25f * diagonal / largest : 1.0f;

    curve->x.reserve(6 * n);
    curve->y.reserve(6 * n);
    CurveBuilder out(*curve);
    for (const Polyline& line : lines) {
        out.Open();
        for (std::size_t j = line.begin; j < line.end; ++j) out.Add(p.u[j], p.v[j]);
        if (line.closed && line.end > line.begin) out.Add(p.u[line.begin], p.v[line.begin]);
    }
    for (const Polyline& line : lines) {
        std::vector<std::pair<float, float>> tips;
        for (std::size_t j = line.begin; j < line.end; ++j) {
            const float z = cut.values[j];
            const float bu = p.u[j], bv = p.v[j];
            const float a = std::fabs(z) * scale;
            const float tu = bu + a * nu[j], tv = bv + a * nv[j];
            // Stored before the short-arrow test, so the envelope has a vertex at every point,
            // also where no arrow is drawn.
            tips.emplace_back(tu, tv);
            if (a < 1e-6f) continue;
            out.Open();
            out.Add(bu, bv);
            out.Add(tu, tv);
            const float d = std::sqrt((tu - bu) * (tu - bu) + (tv - bv) * (tv - bv));
            // A zero normal leaves tip and base together however large the value is, and the next
            // line would divide by zero.
            if (d < 1e-10f) continue;
            const float eu = (tu - bu) / d, ev = (tv - bv) / d;
            const float wu = 0.1f * a * -ev, wv = 0.1f * a * eu;
            const float h = 0.2f * a;
            // A negative value has its head at the tip, a positive one at the
            // section (the arrow points at it).
            const float au = z < 0.0f ? tu : bu, av = z < 0.0f ? tv : bv;
            // For a base at (0, 0), a tip at (0, 1) and a positive value, the barbs run from (0,
            // 0) to (-0.1, 0.2) and (0.1, 0.2); for a negative one from (0, 1) to (-0.1, 0.8) and
            // (0.1, 0.8).
            const float hu = z < 0.0f ? tu - h * eu : bu + h * eu, hv = z < 0.0f ? tv - h * ev : bv + h * ev;
            out.Open();
            out.Add(au, av);
            out.Add(hu + wu, hv + wv);
            out.Open();
            out.Add(au, av);
            out.Add(hu - wu, hv - wv);
        }
        if (tips.empty()) continue;
        out.Open();
        for (const auto& [tu, tv] : tips) out.Add(tu, tv);
        if (line.closed) out.Add(tips.front().first, tips.front().second);
    }
    return curve;
}

std::shared_ptr<Curve2DResult> BuildFieldDistributionCurve(const Curve3DResult& cut, std::int32_t taskId) {
    std::shared_ptr<Curve2DResult> curve = EmptyCurve(cut, taskId, "Chordwise position", "Field value");
    if (cut.values.empty() || !PlaneCutProblem(cut).empty()) return curve;
    const PlanePoints p = ToPlane(cut);
    CurveBuilder out(*curve);
    for (const Polyline& line : Polylines(cut)) {
        out.Open();
        for (std::size_t j = line.begin; j < line.end; ++j) out.Add(p.u[j], cut.values[j]);
        if (line.closed && line.end > line.begin) out.Add(p.u[line.begin], cut.values[line.begin]);
    }
    return curve;
}

// Null means there is no such cut, while a cut that is found but damaged or without values gives a
// curve with labels and no points.
std::shared_ptr<Curve2DResult> PlaneCutCurve(std::int32_t sourceKind, const TasksItem& task, const std::string& name) {
    if (sourceKind != 1 && sourceKind != 2) return nullptr;
    for (const auto& cut : task.Results().planeCuts) {
        if (!cut || cut->name != name) continue;
        return sourceKind == 1 ? BuildSectionViewCurve(*cut, task.id) : BuildFieldDistributionCurve(*cut, task.id);
    }
    return nullptr;
}
