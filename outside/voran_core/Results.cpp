// Results of the steady analysis: loads and coefficients, fields, the wake,
// plane cuts and distributions of force along a direction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "Voran.h"

namespace voran {

namespace {

// The order matters: the values index the `needed` table in forceValue, and they are the
// `quantity` codes getLoadResult accepts, with the first and last entries as its range check. A
// new kind has to go into the enum, the table and the switch together.
enum LoadKind { AERO_FORCE, BODY_FORCE, MOMENT, AERO_COEF, BODY_COEF, MOMENT_COEF, TREFFTZ_FORCE, TREFFTZ_COEF };

// Scales `d` to unit length, so (0, 3, 4) gives (0, 0.6, 0.8). False for null, zero length or a
// non-finite component; the negated comparison makes NaN fail as well. `out` may already be
// overwritten when it returns false.
bool readDirection(const float* d, Vec3& out) {
    if (!d) return false;
    out = Vec3{d[0], d[1], d[2]};
    const double l = norm(out);
    if (!(l > 0.0) || !std::isfinite(l)) return false;
    out = (1.0 / l) * out;
    return true;
}

// Panels of the given component IDs (all when none are given).
std::vector<unsigned char> componentFilter(const SteadyResults& r, int numComponents, const int* components) {
    // One flag per panel, starting from "keep" so that the early return stands for no filter at
    // all.
    std::vector<unsigned char> keep(r.numPanels, 1);
    if (numComponents <= 0 || !components) return keep;
    std::vector<unsigned char> wanted(r.componentIds.size(), 0);
    for (int k = 0; k < numComponents; ++k) {
        auto it = r.componentIndex.find(components[k]);
        // IDs that the results do not know are skipped without an error; if none of them is known,
        // no panel is kept.
        if (it != r.componentIndex.end()) wanted[it->second] = 1;
    }
    // panelComponent holds the position in componentIds, not the caller's ID, which is why the IDs
    // were mapped first.
    for (int p = 0; p < r.numPanels; ++p) keep[p] = wanted[r.panelComponent[p]];
    return keep;
}

}  // namespace

// Shared by all load getters. `value` is zeroed before any check, since the getters return it
// without looking at the error code. `kind` is not checked here and must be a LoadKind, because it
// indexes `needed`.
int Voran::forceValue(int caseIndex, int dir, int component, int kind, float& value) {
    value = 0.0f;
    if (!steady) return VORAN::ERR_NO_RESULTS;
    const SteadyResults& r = *steady;
    if (caseIndex < 0 || caseIndex >= r.numCases || dir < 0 || dir > 2) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    const int NK = static_cast<int>(r.componentIds.size());
    // A negative component keeps k = NK, the extra entry stored after those of the components.
    int k = NK;
    if (component >= 0) {
        auto it = r.componentIndex.find(component);
        if (it == r.componentIndex.end()) return VORAN::ERR_INDEX_OUT_OF_RANGE;
        k = it->second;
    }
    // The request bit each LoadKind depends on: 2 for forces and moments, 1 for their
    // coefficients, 64 and 128 for the two Trefftz kinds. Results requested with 1 alone therefore
    // refuse getAeroForce but answer getAeroForceCoef.
    static const int needed[8] = {2, 2, 2, 1, 1, 1, 64, 128};
    if (!(r.requests & needed[kind])) return VORAN::ERR_RESULT_NOT_REQUESTED;
    // Loads are stored case by case with NK + 1 entries each: with 3 components, case 2 and
    // component index 1 is entry 2 * 4 + 1 = 9.
    const Loads& l = r.loads[static_cast<size_t>(caseIndex) * (NK + 1) + k];
    const CaseFrame& f = r.frames[caseIndex];
    const double qS = f.dynamicPressure * r.settings.area;
    // For the aero kinds `dir` 0, 1, 2 means drag, side and lift in the frame of this case; the
    // other kinds take the stored vector's own components.
    const Vec3 aero{dot(l.force, f.drag), dot(l.force, f.side), dot(l.force, f.lift)};
    double v = 0.0;
    switch (kind) {
        case AERO_FORCE: v = aero[dir]; break;
        case BODY_FORCE: v = l.force[dir]; break;
        case MOMENT: v = l.moment[dir]; break;
        case AERO_COEF: v = aero[dir] / qS; break;
        case BODY_COEF: v = l.force[dir] / qS; break;
        // The moment with dir 1 is referred to the chord `mac`, the other two to the span. With qS
        // = 100, mac = 2 and span = 10, a moment of 50 gives 0.25 for dir 1 and 0.05 for dir 0 or
        // 2.
        case MOMENT_COEF: v = l.moment[dir] / (qS * (dir == 1 ? r.settings.mac : r.settings.span)); break;
        case TREFFTZ_FORCE: v = l.trefftz[dir]; break;
        case TREFFTZ_COEF: v = l.trefftz[dir] / qS; break;
        default: break;
    }
    value = static_cast<float>(v);
    return 0;
}

// These getters drop the error code, so a failure reads as 0. getLoadResult gives the same numbers
// with the code.
#define VORAN_FORCE_GETTER(Name, kind)                              \
    float Voran::Name(int caseIndex, int dir, int component) {      \
        float value;                                                \
        forceValue(caseIndex, dir, component, kind, value);         \
        return value;                                               \
    }
VORAN_FORCE_GETTER(getAeroForce, AERO_FORCE)
VORAN_FORCE_GETTER(getBodyForce, BODY_FORCE)
VORAN_FORCE_GETTER(getMoment, MOMENT)
VORAN_FORCE_GETTER(getAeroForceCoef, AERO_COEF)
VORAN_FORCE_GETTER(getBodyForceCoef, BODY_COEF)
VORAN_FORCE_GETTER(getMomentCoef, MOMENT_COEF)
VORAN_FORCE_GETTER(getTrefftzForce, TREFFTZ_FORCE)
VORAN_FORCE_GETTER(getTrefftzForceCoef, TREFFTZ_COEF)
#undef VORAN_FORCE_GETTER

int Voran::getLoadResult(int quantity, int caseIndex, int dir, int component, float* value) {
    float result = 0.0f;
    // The range check keeps a caller's number from indexing past the tables in forceValue. `value`
    // may be null when only the code is of interest.
    const int code = quantity >= AERO_FORCE && quantity <= TREFFTZ_COEF
                         ? forceValue(caseIndex, dir, component, quantity, result)
                         : VORAN::ERR_INDEX_OUT_OF_RANGE;
    if (value) *value = result;
    return code;
}

// The pointer leads into the stored results and is good only as long as they are kept unchanged.
// Null stands for no results, an unknown field or an empty one.
const float* Voran::getFieldResult(int field) {
    if (!steady || field < 0 || field > 11 || steady->field[field].empty()) return nullptr;
    return steady->field[field].data();
}

// The coordinates lie flat, three floats per node, so 12 floats are 4 nodes.
int Voran::getNumWakeNodes() { return steady ? static_cast<int>(steady->wakeNodes.size() / 3) : 0; }
const float* Voran::getWakeNodes() { return steady && !steady->wakeNodes.empty() ? steady->wakeNodes.data() : nullptr; }
int Voran::getNumWakePanels() { return steady ? static_cast<int>(steady->wakePanelNodes.size()) : 0; }
int Voran::getSolverProblemPanel() { return problemPanel; }

// `nodesOut` needs room for 4 entries and `tePanels` for 2. On an error nothing is written to
// them.
int Voran::getWakePanelInfo(int panel, int* count, int* nodesOut, int* tePanels) {
    if (!count || !nodesOut || !tePanels) return VORAN::ERR_MISSING_DATA;
    if (!steady) return VORAN::ERR_NO_RESULTS;
    if (panel < 0 || panel >= getNumWakePanels()) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    *count = 4;
    for (int k = 0; k < 4; ++k) nodesOut[k] = steady->wakePanelNodes[panel][k];
    tePanels[0] = steady->wakeTePanels[panel][0];
    tePanels[1] = steady->wakeTePanels[panel][1];
    return 0;
}

int Voran::getWakePanelScaling(int panel, float* scaling) {
    if (!scaling) return VORAN::ERR_MISSING_DATA;
    if (!steady) return VORAN::ERR_NO_RESULTS;
    if (panel < 0 || panel >= getNumWakePanels()) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    *scaling = steady->wakeScaling[panel];
    return 0;
}

int Voran::getWakePanelStrength(int panel, int caseIndex, float* strength) {
    if (!strength) return VORAN::ERR_MISSING_DATA;
    if (!steady) return VORAN::ERR_NO_RESULTS;
    // Strengths are stored panel by panel, all cases of a panel together, unlike the loads: with 5
    // cases, panel 3 in case 2 is entry 17.
    if (panel < 0 || panel >= getNumWakePanels() || caseIndex < 0 || caseIndex >= steady->numCases)
        return VORAN::ERR_INDEX_OUT_OF_RANGE;
    *strength = steady->wakeStrength[static_cast<size_t>(panel) * steady->numCases + caseIndex];
    return 0;
}

// ---- Plane cuts ---------------------------------------------------------------

int Voran::getPlaneCut(const float* origin, const float* dirH, const float* dirV, int field, const float** points,
                       const float** values, const int** curveStart, const int** closed, int* totalPoints,
                       int numComponents, const int* components) {
    // Cleared before any check, so that every return of 0, be it for bad input, no crossing or an
    // exception, leaves null pointers and no points.
    if (points) *points = nullptr;
    if (values) *values = nullptr;
    if (curveStart) *curveStart = nullptr;
    if (closed) *closed = nullptr;
    if (totalPoints) *totalPoints = 0;
    if (!origin || !points || !values || !curveStart || !closed || !totalPoints) return 0;
    const float* data = getFieldResult(field);
    if (!data || field == 11) return 0;
    Vec3 h, v;
    if (!readDirection(dirH, h) || !readDirection(dirV, v)) return 0;
    // `dirH` and `dirV` need not be perpendicular, as only the plane they span counts. Parallel
    // directions span none and are turned away by the test below.
    const Vec3 planeNormal = normalized(cross(h, v));
    if (!(norm(planeNormal) > 0.0)) return 0;
    try {
        const SteadyResults& r = *steady;
        const Vec3 o{origin[0], origin[1], origin[2]};
        const std::vector<unsigned char> keep = componentFilter(r, numComponents, components);
        // Fields 0 and 1 hold numCases values per panel, and the cut takes those of the first
        // case; the other fields are read with one value per panel.
        auto panelValue = [&](int p) { return field <= 1 ? data[static_cast<size_t>(p) * r.numCases] : data[p]; };
        // The field averaged to the nodes of the cut panels.
        std::unordered_map<int, std::pair<double, double>> nodeSum;
        // A plain average without area weights: panels with 1 and 3 meeting at a node give 2. Only
        // kept panels contribute, so a filtered-out component sharing the node does not affect the
        // curve.
        for (int p = 0; p < r.numPanels; ++p) {
            if (!keep[p] || !r.valid[p]) continue;
            for (int k = 0; k < r.numCorners[p]; ++k) {
                auto& s = nodeSum[r.welded[p][k]];
                s.first += panelValue(p);
                s.second += 1.0;
            }
        }
        auto nodeValue = [&](int n) {
            const auto& s = nodeSum[n];
            return s.second > 0.0 ? s.first / s.second : 0.0;
        };
        // `key` names the panel edge the end lies on. Neighboring panels get the same key for a
        // shared edge, so segments are joined exactly, without comparing rounded positions.
        struct End { Vec3 x; double value; std::uint64_t key; };
        std::vector<std::array<End, 2>> segments;
        for (int p = 0; p < r.numPanels; ++p) {
            if (!keep[p] || !r.valid[p]) continue;
            const int nc = r.numCorners[p];
            double dist[4];
            for (int k = 0; k < nc; ++k) {
                // Distances come from the welded nodes, so all panels around a node agree on its
                // side of the plane and the segments meet without gaps.
                dist[k] = dot(r.nodePosition[r.welded[p][k]] - o, planeNormal);
                if (dist[k] == 0.0) dist[k] = 1e-300;  // a node in the plane counts as on its positive side
            }
            End crossing[4];
            int numCrossings = 0;
            for (int k = 0; k < nc; ++k) {
                const int a = r.welded[p][k], b = r.welded[p][(k + 1) % nc];
                const double da = dist[k], db = dist[(k + 1) % nc];
                if ((da > 0.0) == (db > 0.0)) continue;
                // The signs differ here, so the divisor cannot be zero. Distances 3 and -1 give t
                // = 0.75, three quarters of the way from a to b.
                const double t = da / (da - db);
                const Vec3 xa = r.nodePosition[a], xb = r.nodePosition[b];
                // The smaller node index goes into the upper 32 bits, which makes the key
                // independent of the direction the edge is walked in: 7 to 2 and 2 to 7 give the
                // same key.
                const std::uint64_t key = a < b ? (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b)
                                                : (std::uint64_t(std::uint32_t(b)) << 32) | std::uint32_t(a);
                crossing[numCrossings++] = {xa + t * (xb - xa), nodeValue(a) + t * (nodeValue(b) - nodeValue(a)), key};
            }
            // Going once around a panel changes sides an even number of times. A quad whose
            // corners alternate sides has 4 crossings and gives two segments.
            for (int k = 0; k + 1 < numCrossings; k += 2) segments.push_back({crossing[k], crossing[k + 1]});
        }
        // Chain the segments through the edges they share.
        std::unordered_multimap<std::uint64_t, int> byKey;
        // An edge listed once is a free end of a curve; one listed twice joins two segments.
        for (size_t s = 0; s < segments.size(); ++s)
            for (int e = 0; e < 2; ++e) byKey.emplace(segments[s][e].key, static_cast<int>(s));
        std::vector<unsigned char> usedSegment(segments.size(), 0);
        auto buffers = std::make_unique<PlaneCutBuffers>();
        auto emit = [&](const End& e) {
            buffers->points.insert(buffers->points.end(),
                                   {static_cast<float>(e.x.x), static_cast<float>(e.x.y), static_cast<float>(e.x.z)});
            buffers->values.push_back(static_cast<float>(e.value));
        };
        // Follows the segments from one end of s0 and appends one curve. Its start is counted in
        // points, not floats, so a curve runs up to the start of the next one, the last up to
        // `total`.
        auto walk = [&](int s0, int startEnd) {
            buffers->starts.push_back(static_cast<int>(buffers->values.size()));
            const std::uint64_t firstKey = segments[s0][startEnd].key;
            emit(segments[s0][startEnd]);
            int s = s0, end = 1 - startEnd;
            bool isClosed = false;
            while (true) {
                usedSegment[s] = 1;
                const End& e = segments[s][end];
                // Back at the starting edge: the curve is closed and its first point is not
                // repeated. Three segments with edges (1,2), (2,3), (3,1) give three points and
                // the closed flag.
                if (e.key == firstKey && s != s0) {
                    isClosed = true;
                    break;
                }
                emit(e);
                int next = -1;
                auto range = byKey.equal_range(e.key);
                for (auto it = range.first; it != range.second; ++it)
                    if (!usedSegment[it->second]) next = it->second;
                if (next < 0) {
                    isClosed = e.key == firstKey;
                    break;
                }
                // The segment is entered at the shared edge, so the walk goes on from its other
                // end.
                end = segments[next][0].key == e.key ? 1 : 0;
                s = next;
            }
            buffers->closed.push_back(isClosed ? 1 : 0);
        };
        // Open curves first (from an end that no other segment shares), then loops.
        for (size_t s = 0; s < segments.size(); ++s)
            for (int e = 0; e < 2 && !usedSegment[s]; ++e)
                if (byKey.count(segments[s][e].key) == 1) walk(static_cast<int>(s), e);
        // What is left has no free end, so any starting point will do. Were this pass run first,
        // it could start in the middle of an open curve and split it in two.
        for (size_t s = 0; s < segments.size(); ++s)
            if (!usedSegment[s]) walk(static_cast<int>(s), 0);
        buffers->total = static_cast<int>(buffers->values.size());
        const int numCurves = static_cast<int>(buffers->starts.size());
        if (numCurves == 0) return 0;
        *points = buffers->points.data();
        *values = buffers->values.data();
        *curveStart = buffers->starts.data();
        *closed = buffers->closed.data();
        *totalPoints = buffers->total;
        // The pointers handed out stay good after the move, since only ownership of the buffers
        // passes to planeCuts. Each cut has buffers of its own, so a further cut does not disturb
        // those of earlier ones.
        planeCuts.push_back(std::move(buffers));
        return numCurves;
    } catch (...) {
        *points = nullptr;
        *values = nullptr;
        *curveStart = nullptr;
        *closed = nullptr;
        *totalPoints = 0;
        return 0;
    }
}

// ---- Distributions along a direction ------------------------------------------

namespace {

// Spreads each panel's force along `dir` over the panel's extent along `u`, collects it in bins
// centered on the numPoints stations and divides by the bin width, giving force per unit length.
// Both directions must be unit vectors and numPoints at least 2.
int distribution(const SteadyResults& r, const Vec3& u, const Vec3& dir, int numPoints, float* span, float* value,
                 int caseIndex, int numComponents, const int* components) {
    const std::vector<unsigned char> keep = componentFilter(r, numComponents, components);
    double smin = 1e300, smax = -1e300;
    for (int p = 0; p < r.numPanels; ++p) {
        if (!keep[p] || !r.valid[p]) continue;
        for (int k = 0; k < r.numCorners[p]; ++k) {
            const double s = dot(r.nodePosition[r.welded[p][k]], u);
            smin = std::min(smin, s);
            smax = std::max(smax, s);
        }
    }
    std::fill(span, span + numPoints, 0.0f);
    std::fill(value, value + numPoints, 0.0f);
    // Holds only when no valid panel is kept and the limits are still at their starting values;
    // the curve is then all zeros and no error.
    if (!(smax >= smin)) return 0;
    // Stations include both ends: an extent from 0 to 10 with 5 points gives 0, 2.5, 5, 7.5 and
    // 10.
    const double delta = (smax - smin) / (numPoints - 1);
    std::vector<double> sum(numPoints, 0.0);
    for (int p = 0; p < r.numPanels; ++p) {
        if (!keep[p] || !r.valid[p]) continue;
        const double f = dot(r.panelForce[static_cast<size_t>(caseIndex) * r.numPanels + p], dir);
        double lo = 1e300, hi = -1e300, mid = 0.0;
        for (int k = 0; k < r.numCorners[p]; ++k) {
            const double s = dot(r.nodePosition[r.welded[p][k]], u);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
            mid += s / r.numCorners[p];
        }
        // A panel standing square to `u` has no extent to spread its force over, and the division
        // by hi - lo below would fail. Its whole force goes to the station nearest its mean corner
        // position, or to the first if the model itself has no extent.
        if (!(delta > 0.0) || hi - lo <= 1e-12 * (smax - smin)) {
            const int k = delta > 0.0 ? std::clamp(static_cast<int>(std::lround((mid - smin) / delta)), 0, numPoints - 1) : 0;
            sum[k] += f;
            continue;
        }
        // Station k collects from half a step before it to half a step after it, so adding 0.5 and
        // rounding down finds the bins of the panel's two ends.
        const int k0 = std::clamp(static_cast<int>(std::floor((lo - smin) / delta + 0.5)), 0, numPoints - 1);
        const int k1 = std::clamp(static_cast<int>(std::floor((hi - smin) / delta + 0.5)), 0, numPoints - 1);
        for (int k = k0; k <= k1; ++k) {
            const double a = std::max(lo, smin + (k - 0.5) * delta), b = std::min(hi, smin + (k + 0.5) * delta);
            // The share is the overlap with the bin over the panel's extent. With smin = 0 and
            // delta = 2.5, a force of 8 on a panel from 1 to 3 puts 1 into bin 0 (up to 1.25) and
            // 7 into bin 1, so the total is kept.
            if (b > a) sum[k] += f * (b - a) / (hi - lo);
        }
    }
    for (int k = 0; k < numPoints; ++k) {
        span[k] = static_cast<float>(smin + k * delta);
        double width = delta;
        // Half of each end bin lies outside the model and collects nothing. With the halved width,
        // integrating the curve by the trapezoidal rule returns the total force, up to rounding.
        if (k == 0 || k == numPoints - 1) width *= 0.5;
        value[k] = static_cast<float>(width > 0.0 ? sum[k] / width : 0.0);
    }
    return 0;
}

}  // namespace

// Distribution along `dirU` of the force component along `dirV`; neither needs unit length.
// numPoints is checked here because the step size divides by numPoints - 1. When a check fails,
// the arrays are left untouched.
int Voran::getForceDistributionCurve(const float* dirU, const float* dirV, int numPoints, float* span, float* value,
                                     int caseIndex, int numComponents, const int* components) {
    if (!span || !value) return VORAN::ERR_MISSING_DATA;
    if (numPoints < 2) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    if (!steady) return VORAN::ERR_NO_RESULTS;
    if (caseIndex < 0 || caseIndex >= steady->numCases) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    Vec3 u, d;
    if (!readDirection(dirU, u) || !readDirection(dirV, d)) return VORAN::ERR_MISSING_DATA;
    return distribution(*steady, u, d, numPoints, span, value, caseIndex, numComponents, components);
}

// As getForceDistributionCurve, with the lift direction of the given case as the force direction,
// so the direction can differ from case to case. The case index has to be checked before that
// frame is read.
int Voran::getLiftDistributionCurve(const float* dirU, int numPoints, float* span, float* value, int caseIndex,
                                    int numComponents, const int* components) {
    if (!span || !value) return VORAN::ERR_MISSING_DATA;
    if (numPoints < 2) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    if (!steady) return VORAN::ERR_NO_RESULTS;
    if (caseIndex < 0 || caseIndex >= steady->numCases) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    Vec3 u;
    if (!readDirection(dirU, u)) return VORAN::ERR_MISSING_DATA;
    return distribution(*steady, u, steady->frames[caseIndex].lift, numPoints, span, value, caseIndex, numComponents,
                        components);
}

}  // namespace voran
