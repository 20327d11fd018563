/*
 * Computes charts from a panel solver and edits the request lists that describe them. The two
 * compute functions pass a request to the solver, copy its output into a new shared result and
 * return null when there is nothing to show, with the text for the log left in the caller's
 * string. A plane cut is finished by the normals step, which reads the points, curve starts,
 * closed flags and plane directions and so must run last. The list functions keep no state of
 * their own: they append to the caller's vector, build the name from the entries already there and
 * return the new index.
 */
#include "tasks/ChartRequests.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// Tries the name as it is, then with a counter appended from 2 until one is free. With "Cut" and
// "Cut 2" present, "Cut" becomes "Cut 3". A number already in the name is not counted up: a taken
// "Cut 2" becomes "Cut 2 2". Passing an entry's own index as skip lets it keep its name.
template <class Request>
std::string MakeUnique(const std::vector<Request>& list, const std::string& name, int skip) {
    auto taken = [&](const std::string& candidate) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (static_cast<int>(i) != skip && list[i].name == candidate) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (int k = 2;; ++k) {
        const std::string candidate = name + " " + std::to_string(k);
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace

std::string UniqueRequestName(const std::vector<ForceDistributionRequest>& list, const std::string& name, int skip) {
    return MakeUnique(list, name, skip);
}

std::string UniqueRequestName(const std::vector<PlaneCutRequest>& list, const std::string& name, int skip) {
    return MakeUnique(list, name, skip);
}

std::pair<std::string, int> SplitTrailingNumber(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    // The test for zero must come before the look at the preceding character, which an all-digit
    // name such as "12" does not have. "Cut12" also stays whole, for want of a space.
    if (digits == name.size() || digits == 0 || name[digits - 1] != ' ') return {name, 1};
    const std::string number = name.substr(digits);
    // Nine digits give at most 999999999, which fits a 32-bit int, so std::stoi cannot throw.
    if (number.size() > 9) return {name, 1};  // beyond an int
    return {name.substr(0, digits - 1), std::stoi(number)};
}

std::shared_ptr<Curve2DResult> ComputeForceDistribution(VORAN::IVoran& solver, const ForceDistributionRequest& request,
                                                        int taskId, std::string& warning) {
    warning.clear();
    const std::string what = "WARNING: Force distribution curve '" + request.name + "': ";
    if (request.points < 2 || request.points > kMaxDistributionPoints) {
        warning = what + "the number of points must be from 2 to " + std::to_string(kMaxDistributionPoints);
        return nullptr;
    }
    // The solver writes into these buffers, so they must hold the full point count. The range
    // check comes first because a negative count would turn into a huge size here.
    std::vector<float> span(static_cast<std::size_t>(request.points), 0.0f), value(span.size(), 0.0f);
    const int code = solver.getForceDistributionCurve(
        request.spanDirection, request.forceDirection, request.points, span.data(), value.data(), 0,
        static_cast<int>(request.boundaryIds.size()), request.boundaryIds.empty() ? nullptr : request.boundaryIds.data());
    if (code != 0) {
        const char* text = solver.getErrorDescription(code);
        warning = what + (text && *text ? std::string(text) : "error code " + std::to_string(code));
        return nullptr;
    }
    auto curve = std::make_shared<Curve2DResult>();
    curve->name = request.name;
    curve->taskId = taskId;
    curve->xLabel = "Span";
    curve->yLabel = "Force / Length";
    curve->x.assign(span.begin(), span.end());
    curve->y.assign(value.begin(), value.end());
    curve->polylineStarts = {0};
    return curve;
}

std::shared_ptr<Curve3DResult> ComputePlaneCut(VORAN::IVoran& solver, const PlaneCutRequest& request,
                                               std::string& line) {
    // The solver points these at its own arrays; the result below takes copies.
    const float* points = nullptr;
    const float* values = nullptr;
    const int* starts = nullptr;
    const int* closed = nullptr;
    int total = 0;
    const int curves = solver.getPlaneCut(request.origin, request.dirH, request.dirV, request.field, &points, &values,
                                          &starts, &closed, &total, static_cast<int>(request.boundaryIds.size()),
                                          request.boundaryIds.empty() ? nullptr : request.boundaryIds.data());
    // Written before the check for an empty cut, so the caller has a summary line even when null
    // is returned.
    line = "Plane cut '" + request.name + "': " + std::to_string(curves) + " curve(s), " + std::to_string(total) +
           " point(s), " + std::to_string(request.boundaryIds.size()) + " component filter(s)";
    if (curves <= 0 || total <= 0 || !points || !values || !starts || !closed) return nullptr;
    auto cut = std::make_shared<Curve3DResult>();
    cut->name = request.name;
    cut->points.assign(points, points + static_cast<std::size_t>(total) * 3);
    cut->values.assign(values, values + total);
    cut->polylineStarts.assign(starts, starts + curves);
    cut->polylineClosed.assign(closed, closed + curves);
    for (int k = 0; k < 3; ++k) {
        cut->dirH[k] = request.dirH[k];
        cut->dirV[k] = request.dirV[k];
        cut->origin[k] = request.origin[k];
    }
    ComputePlaneCutNormals(*cut);
    return cut;
}

// Crosses the tangent at each point with the plane's normal, then settles the sign once per curve.
// With dirH along x and dirV along z the plane normal is (0, -1, 0), and a tangent along x gives
// (0, 0, -1).
void ComputePlaneCutNormals(Curve3DResult& cut) {
    const int total = static_cast<int>(cut.points.size() / 3);
    cut.normals.assign(static_cast<std::size_t>(total) * 3, 0.0f);
    auto cross = [](const float a[3], const float b[3], float out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    float n[3];
    cross(cut.dirH, cut.dirV, n);
    const float nLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Parallel or zero directions span no plane; the near-zero vector is then left undivided.
    if (nLength > 1e-10f)
        for (float& c : n) c /= nLength;
    const int curves = static_cast<int>(cut.polylineStarts.size());
    for (int c = 0; c < curves; ++c) {
        const int s = cut.polylineStarts[c];
        const int e = c + 1 < curves ? cut.polylineStarts[c + 1] : total;
        // Curves with a bad range or fewer than two points keep the zero normals assigned above.
        if (s < 0 || e > total || e - s < 2) continue;
        const bool isClosed = c < static_cast<int>(cut.polylineClosed.size()) && cut.polylineClosed[c] != 0;
        for (int i = s; i < e; ++i) {
            // The tangent runs between the two neighbours. A closed curve wraps round, so point 0
            // of four uses points 3 and 1; an open end uses itself and its one neighbour.
            const int previous = i > s ? i - 1 : (isClosed ? e - 1 : s);
            const int next = i < e - 1 ? i + 1 : (isClosed ? s : e - 1);
            float t[3];
            for (int k = 0; k < 3; ++k) t[k] = cut.points[next * 3 + k] - cut.points[previous * 3 + k];
            const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            float* out = &cut.normals[static_cast<std::size_t>(i) * 3];
            // Coinciding neighbours give no tangent, as at both points of a closed curve of two;
            // the plane's own normal is stored instead of dividing by zero.
            if (length < 1e-10f) {
                for (int k = 0; k < 3; ++k) out[k] = n[k];
                continue;
            }
            for (float& k : t) k /= length;
            cross(t, n, out);
        }
        double centroid[3] = {0, 0, 0};
        for (int i = s; i < e; ++i)
            for (int k = 0; k < 3; ++k) centroid[k] += cut.points[i * 3 + k];
        for (double& k : centroid) k /= (e - s);
        // One sum decides for the whole curve, so neighbouring normals never flip against each
        // other. On a concave curve single normals may still face the centroid.
        double outward = 0.0;
        for (int i = s; i < e; ++i)
            for (int k = 0; k < 3; ++k) outward += (cut.points[i * 3 + k] - centroid[k]) * cut.normals[i * 3 + k];
        if (outward < 0.0)
            for (int i = s * 3; i < e * 3; ++i) cut.normals[i] = -cut.normals[i];
    }
}

int AddForceDistribution(std::vector<ForceDistributionRequest>& list) {
    ForceDistributionRequest r;
    // The number comes from the list's size, not from the names: with "Curve 1" and "Curve 3"
    // left, "Curve 3" is tried, found taken and becomes "Curve 3 2".
    r.name = UniqueRequestName(list, "Curve " + std::to_string(list.size() + 1), -1);
    list.push_back(std::move(r));
    return static_cast<int>(list.size()) - 1;
}

int AddPlaneCut(std::vector<PlaneCutRequest>& list) {
    PlaneCutRequest r;
    r.name = UniqueRequestName(list, "Plane Cut " + std::to_string(list.size() + 1), -1);
    list.push_back(std::move(r));
    return static_cast<int>(list.size()) - 1;
}

int ClonePlaneCut(std::vector<PlaneCutRequest>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return -1;
    // A copy by value, since push_back may reallocate the list and invalidate a reference into it.
    PlaneCutRequest copy = list[index];
    const std::string base = SplitTrailingNumber(copy.name).first;
    // An unnumbered name counts as 1, so cloning a lone "Cut" gives "Cut 2"; with "Cut 2" and "Cut
    // 5" in the list, cloning either gives "Cut 6".
    int largest = 1;
    for (const auto& r : list) {
        const auto [otherBase, number] = SplitTrailingNumber(r.name);
        if (otherBase == base) largest = std::max(largest, number);
    }
    copy.name = base + " " + std::to_string(largest + 1);
    list.push_back(std::move(copy));
    return static_cast<int>(list.size()) - 1;
}

bool ApplyCoordinateText(const std::string& text, float& value) {
    const float before = value;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Parsing must end at the terminator, so "2.5mm" and "2.5 " are refused, while strtod skips
    // leading blanks. Refused text and the same number typed again both return false.
    if (!text.empty() && end && *end == '\0' && end != text.c_str()) value = static_cast<float>(parsed);
    return !(value == before);
}
