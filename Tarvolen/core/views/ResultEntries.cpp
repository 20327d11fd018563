/*
 * Admits curve and mesh results as named entries and derives what drawing them needs: value
 * ranges, the span of one case, colour positions, arrow scales and label places. New data enters
 * through the two Add methods or the curve refresh, and passes its Problem check before it
 * replaces an entry's data, because the later functions index the arrays relying on that check.
 * The value range is computed straight after each replacement, so it belongs to the current
 * values. Entries are looked up by label text, which makes the label both caption and key. Curve
 * entries copy their lists, while a mesh entry shares its result.
 */
#include "views/ResultEntries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// The number of values decides how many points count; surplus coordinates beyond 3 per value are
// accepted and ignored.
std::string Curve3DProblem(const std::vector<float>& points, const std::vector<float>& values,
                           const std::vector<std::int32_t>& segmentStarts, const std::vector<std::int32_t>& closedFlags,
                           const std::vector<float>& directions) {
    const std::size_t n = values.size();
    if (points.size() < 3 * n) return "fewer point coordinates than values";
    if (!directions.empty() && directions.size() < 3 * n) return "fewer direction coordinates than values";
    if (closedFlags.size() != segmentStarts.size()) return "not one closed flag per segment";
    for (std::size_t j = 0; j < segmentStarts.size(); ++j) {
        // A start equal to n passes and stands for an empty segment at the end: with 5 values, 5
        // is accepted and 6 is not.
        if (segmentStarts[j] < 0 || static_cast<std::size_t>(segmentStarts[j]) > n)
            return "a segment starts outside the points";
        if (j > 0 && segmentStarts[j] < segmentStarts[j - 1]) return "segment starts are not ascending";
    }
    return {};
}

std::string MeshResultProblem(const MeshResult& r) {
    const std::size_t faces = r.faceVertexCounts.size();
    if (r.faceIndices.size() != faces) return "not one face index per face";
    std::size_t corners = 0;
    for (std::int32_t c : r.faceVertexCounts) {
        if (c != 3 && c != 4) return "a face with other than 3 or 4 corners";
        corners += static_cast<std::size_t>(c);
    }
    // The counts are the reference for both corner lists: one triangle and one quad need 3 + 4 = 7
    // corner indices and 7 values.
    if (r.faceVertexIndices.size() != corners) return "its corners do not add up to its faces";
    if (r.values.size() != corners) return "not one value per corner";
    if (r.points.size() % 3 != 0) return "its point coordinates are not 3 per point";
    const std::int64_t pointCount = static_cast<std::int64_t>(r.points.size() / 3);
    for (std::int32_t p : r.faceVertexIndices)
        if (p < 0 || p >= pointCount) return "a corner names no point";
    const std::size_t cases = r.cases.labels.size();
    // One filled offset list makes all three mandatory, since an empty one fails the size test
    // below. MeshResultCase looks only at the face offsets and then reads the other two at the
    // same index.
    const bool any = !r.caseFaceOffsets.empty() || !r.caseFaceVertexOffsets.empty() || !r.casePointOffsets.empty();
    if (any) {
        const std::vector<std::int32_t>* lists[3] = {&r.caseFaceOffsets, &r.caseFaceVertexOffsets, &r.casePointOffsets};
        const std::size_t ends[3] = {faces, corners, static_cast<std::size_t>(pointCount)};
        for (int l = 0; l < 3; ++l) {
            const std::vector<std::int32_t>& o = *lists[l];
            if (o.size() != cases + 1) return "its case offsets are not one more than its cases";
            // The size test guarantees at least one element, so front and back exist. With the
            // ascending test that follows, bounding the two ends bounds every offset between them.
            if (o.front() < 0 || static_cast<std::size_t>(o.back()) > ends[l]) return "its case offsets leave its lists";
            for (std::size_t k = 1; k < o.size(); ++k)
                if (o[k] < o[k - 1]) return "its case offsets are not ascending";
        }
        // A case's corners are its faces' corners.
        for (std::size_t k = 0; k < cases; ++k) {
            std::size_t sum = 0;
            for (std::int32_t f = r.caseFaceOffsets[k]; f < r.caseFaceOffsets[k + 1]; ++f)
                sum += static_cast<std::size_t>(r.faceVertexCounts[static_cast<std::size_t>(f)]);
            // A case spanning two triangles must advance the corner offset by 6. MeshCaseSpan
            // carries no corner end, so a reader stepping through the faces from cornerBegin
            // depends on this match.
            if (sum != static_cast<std::size_t>(r.caseFaceVertexOffsets[k + 1] - r.caseFaceVertexOffsets[k]))
                return "a case's corners do not match its faces";
        }
    }
    return {};
}

void ComputeMeshResultRange(MeshResult& r) {
    // The inverted start values remain when no finite value is found; ColourPosition then answers
    // with its flat position.
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (float v : r.values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (lo <= hi && !(hi > lo)) hi = lo + 1.0f;
    r.valueMin = lo;
    r.valueMax = hi;
}

// Expects a result that passed MeshResultProblem: apart from the face offsets, list sizes are not
// checked here.
MeshCaseSpan MeshResultCase(const MeshResult& r, int caseIndex) {
    MeshCaseSpan span;
    if (r.caseFaceOffsets.empty()) {
        span.faceEnd = r.faceVertexCounts.size();
        span.pointEnd = r.points.size() / 3;
        return span;
    }
    const int cases = static_cast<int>(r.cases.labels.size());
    int k = caseIndex;
    // Out-of-range indices go to the nearest case: with 3 cases, 7 becomes 2 and -1 becomes 0.
    if (cases <= 1 || k < 0) k = 0;
    if (k > cases - 1) k = std::max(0, cases - 1);
    const auto at = static_cast<std::size_t>(k);
    // Offsets for zero cases hold a single element, so there is no end to read and the span stays
    // empty.
    if (at + 1 >= r.caseFaceOffsets.size()) return span;
    span.faceBegin = static_cast<std::size_t>(r.caseFaceOffsets[at]);
    span.faceEnd = static_cast<std::size_t>(r.caseFaceOffsets[at + 1]);
    span.cornerBegin = static_cast<std::size_t>(r.caseFaceVertexOffsets[at]);
    span.pointBegin = static_cast<std::size_t>(r.casePointOffsets[at]);
    span.pointEnd = static_cast<std::size_t>(r.casePointOffsets[at + 1]);
    return span;
}

// The result is not limited to 0..1: in the range 10..20, 15 gives 0.5 and 25 gives 1.5. The
// negated comparison also catches NaN ends, and a NaN value ends up at flat through the finite
// test.
float ColourPosition(float value, float lo, float hi, float flat) {
    if (!(lo < hi)) return flat;
    const float t = (value - lo) / (hi - lo);
    return std::isfinite(t) ? t : flat;
}

float CurveDirectionScale(const Curve3DEntry& e) {
    // Keeps the division below away from zero. A curve without values has magnitude 0 and also
    // returns here, so the box always receives at least one point.
    if (e.directions.empty() || !(e.largestMagnitude > 1e-10f)) return 1.0f;
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (std::size_t i = 0; i < e.values.size(); ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], e.points[3 * i + a]);
            hi[a] = std::max(hi[a], e.points[3 * i + a]);
        }
    double d = 0.0;
    for (int a = 0; a < 3; ++a) d += (double(hi[a]) - lo[a]) * (double(hi[a]) - lo[a]);
    // A box of 3 x 4 x 0 has the diagonal 5; with a largest magnitude of 10 the scale is 0.25 * 5
    // / 10 = 0.125, which brings the largest value to a quarter of the diagonal.
    return static_cast<float>(0.25 * std::sqrt(d) / e.largestMagnitude);
}

namespace {
void SetRange(Curve3DEntry& e) {
    e.valueMin = e.valueMax = e.largestMagnitude = 0.0f;
    if (e.values.empty()) return;
    const auto [lo, hi] = std::minmax_element(e.values.begin(), e.values.end());
    e.valueMin = *lo;
    e.valueMax = *hi;
    // The sign is dropped because a negative value can be the largest in size: -8..3 gives 8.
    e.largestMagnitude = std::max(std::fabs(e.valueMin), std::fabs(e.valueMax));
}
}  // namespace

Curve3DEntry* ResultEntries::AddCurve3DResult(const std::string& name, const std::vector<float>& points,
                                              const std::vector<float>& values,
                                              const std::vector<std::int32_t>& segmentStarts,
                                              const std::vector<std::int32_t>& closedFlags,
                                              const std::vector<float>& directions, std::string& problem,
                                              bool& created) {
    created = false;
    // Checking before the lookup means a refused curve neither creates an entry nor alters an
    // existing one.
    problem = Curve3DProblem(points, values, segmentStarts, closedFlags, directions);
    if (!problem.empty()) return nullptr;
    auto it = std::find_if(curves.begin(), curves.end(), [&](const Curve3DEntry& e) { return e.Name() == name; });
    if (it == curves.end()) {
        Curve3DEntry entry;
        entry.label.text = name;
        entry.label.boxed = true;
        curves.push_back(std::move(entry));
        it = curves.end() - 1;
        created = true;
    }
    it->points = points;
    it->values = values;
    it->segmentStarts = segmentStarts;
    it->closedFlags = closedFlags;
    it->directions = directions;
    SetRange(*it);
    // Points into the vector, so it holds only until entries are added or removed.
    return &*it;
}

Curve3DEntry* ResultEntries::RenameCurve3DEntry(const std::string& from, const std::string& to) {
    for (Curve3DEntry& e : curves)
        if (e.Name() == from) {
            // The text is the key, so later lookups and refreshes match this curve under the new
            // name only.
            e.label.text = to;
            return &e;
        }
    return nullptr;
}

bool ResultEntries::RemoveCurve3DEntry(const std::string& name) {
    const auto it = std::find_if(curves.begin(), curves.end(), [&](const Curve3DEntry& e) { return e.Name() == name; });
    if (it == curves.end()) return false;
    curves.erase(it);
    return true;
}

void ResultEntries::RefreshCurve3DEntries(const std::vector<std::shared_ptr<Curve3DResult>>& results,
                                          bool runMadeResults) {
    for (Curve3DEntry& e : curves) {
        const bool made = std::any_of(results.begin(), results.end(),
                                      [&](const auto& r) { return r && r->name == e.Name(); });
        // Groups as (made || !runMadeResults): the mark appears only when the run made results and
        // none of them has this name.
        e.label.suffix = made || !runMadeResults ? "" : kNotInLastRunSuffix;
        for (const auto& r : results) {
            if (!r || r->name != e.Name()) continue;
            // A damaged result leaves the entry's previous lists and range in place, although its
            // name still counts as made.
            if (Curve3DProblem(r->points, r->values, r->polylineStarts, r->polylineClosed, r->normals).empty()) {
                e.points = r->points;
                e.values = r->values;
                e.segmentStarts = r->polylineStarts;
                e.closedFlags = r->polylineClosed;
                e.directions = r->normals;
                SetRange(e);
            }
            // The first result of the name decides, even when it was refused.
            break;
        }
    }
}

void ResultEntries::MarkMeshEntriesNotInRun(const std::vector<std::shared_ptr<MeshResult>>& results,
                                            bool runMadeResults) {
    for (MeshResultEntry& e : meshes) {
        const bool made = std::any_of(results.begin(), results.end(),
                                      [&](const auto& r) { return r && r->name == e.label.text; });
        e.label.suffix = made || !runMadeResults ? "" : kNotInLastRunSuffix;
    }
}

MeshResultEntry* ResultEntries::AddMeshResultEntry(std::shared_ptr<MeshResult> result, std::string& problem,
                                                   bool& created) {
    created = false;
    problem.clear();
    if (!result) return nullptr;
    // A null result has already returned with an empty problem text, so a caller must test the
    // pointer and not just the text.
    problem = MeshResultProblem(*result);
    if (!problem.empty()) return nullptr;
    auto it = std::find_if(meshes.begin(), meshes.end(),
                           [&](const MeshResultEntry& e) { return e.label.text == result->name; });
    if (it == meshes.end()) {
        MeshResultEntry entry;
        entry.label.text = result->name;
        entry.label.boxed = true;
        meshes.push_back(std::move(entry));
        it = meshes.end() - 1;
        created = true;
    }
    it->result = std::move(result);
    // Writes the range into the shared result, so other holders of it see the new range too.
    ComputeMeshResultRange(*it->result);
    return &*it;
}

bool ResultEntries::RemoveMeshResultEntry(const std::string& name) {
    const auto it =
        std::find_if(meshes.begin(), meshes.end(), [&](const MeshResultEntry& e) { return e.label.text == name; });
    if (it == meshes.end()) return false;
    meshes.erase(it);
    return true;
}

std::array<int, 2> LabelAnchor(const std::array<double, 2>& base, const std::array<double, 2>& from,
                               const std::array<double, 2>& to) {
    double dx = to[0] - from[0], dy = to[1] - from[1];
    const double length = std::sqrt(dx * dx + dy * dy);
    // Nearly coinciding points have no usable direction, and dividing by their distance could give
    // NaN or huge offsets.
    if (length < 1e-6) {
        dx = 1.0;
        dy = 0.0;
    } else {
        dx /= length;
        dy /= length;
    }
    // From (0, 0) to (3, 4) the direction is (0.6, 0.8), so the base (100, 50) gives (109.6,
    // 62.8), cut to (109, 62). The cast cuts toward zero, also for negative coordinates.
    return {static_cast<int>(base[0] + 16.0 * dx), static_cast<int>(base[1] + 16.0 * dy)};
}
