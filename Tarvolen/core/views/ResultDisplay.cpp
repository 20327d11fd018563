/*
 * Decides what the 3D view shows of a result: whether a field or deformation is fit to draw, the
 * colour range, the deformation scale, the current case and the animation factor. The functions
 * share their state through View3DScene. Fields are checked before they enter the scene here, a
 * deformation each time GetActiveDeformation picks one. PrepareColourRange refreshes the cached
 * outlier limits when they are marked dirty, and GetColourRange only reads them, so it must come
 * after. Playback and animation both ask GetShownResultSpread which list of cases counts.
 */
#include "views/ResultDisplay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "views/View3DScene.h"

// ---- Checks ---------------------------------------------------------------------------

std::string FieldResultProblem(const FieldResult& field) {
    const std::vector<float>* points = field.geometry ? &field.geometry->vertexCoordinates : nullptr;
    if (!ResultMeshIsValid(field.elementNodes, field.elementNodeCounts, points))
        return "its mesh has no points, no elements or corners that name no point";
    const std::size_t elements = field.elementNodeCounts.size();
    // The size of one case, so 80 values on 10 elements are 2 cases.
    const std::size_t block = 4 * elements;
    if (field.values.size() % block != 0) return "its values do not fill whole cases of 4 per element";
    if (!field.secondValues.empty() && field.secondValues.size() != field.values.size())
        return "its second values are not laid out like its values";
    const std::size_t cases = field.values.size() / block;
    if (field.cases.labels.size() > 1 && cases != field.cases.labels.size())
        return "it names " + std::to_string(field.cases.labels.size()) + " cases but holds values for " +
               std::to_string(cases);
    // Element e owns the point values from offset e up to offset e + 1 within a case, so the last
    // offset is the number per case. Offsets 0, 3, 7 with 14 point values make 2 cases, which has
    // to equal the count from the main values.
    if (!field.pointOffsets.empty()) {
        if (field.pointOffsets.size() != elements + 1 || field.pointOffsets[0] != 0)
            return "its point offsets do not give one first point per element";
        for (std::size_t e = 0; e < elements; ++e)
            if (field.pointOffsets[e + 1] < field.pointOffsets[e]) return "its point offsets are not ascending";
        const std::size_t perCase = static_cast<std::size_t>(field.pointOffsets[elements]);
        if (perCase > 0 && (field.pointValues.size() % perCase != 0 || field.pointValues.size() / perCase != cases))
            return "its point values do not fill whole cases";
    }
    return {};
}

std::string DeformationProblem(const DeformationData& deformation) {
    const std::size_t nodes = deformation.vertexIndices.size();
    if (nodes == 0 || deformation.displacements.empty()) return "it has no nodes or no displacements";
    if (deformation.displacements.size() % (3 * nodes) != 0)
        return "its displacements are not 3 per node and case";
    const std::size_t cases = deformation.displacements.size() / (3 * nodes);
    // Fewer labels than cases are accepted; more would let a label select displacements that are
    // not there.
    if (deformation.cases.labels.size() > cases)
        return "it names " + std::to_string(deformation.cases.labels.size()) + " cases but holds displacements for " +
               std::to_string(cases);
    return {};
}

namespace {
std::string RefusalText(const FieldResult& field, const std::string& problem) {
    const std::vector<float>* points = field.geometry ? &field.geometry->vertexCoordinates : nullptr;
    if (!ResultMeshIsValid(field.elementNodes, field.elementNodeCounts, points))
        return "Field result '" + field.name + "' has no valid mesh to draw on - not shown.";
    return "Field result '" + field.name + "' is damaged (" + problem + ") - not shown.";
}
}  // namespace

// A null field clears the display, and so does a damaged one, which is dropped with a warning. The
// outlier limits are recomputed either way, so none are left over from the previous field.
std::string SetFieldResult(View3DScene& scene, std::shared_ptr<FieldResult> field) {
    std::string warning;
    scene.missingFieldResultName.clear();
    if (field) {
        const std::string problem = FieldResultProblem(*field);
        if (!problem.empty()) {
            warning = RefusalText(*field, problem);
            field.reset();
        }
    }
    scene.fieldResult = std::move(field);
    RecomputePercentileColourRange(scene);
    scene.RefreshGeometry();
    return warning;
}

// Unlike in SetFieldResult, a refusal returns before the scene is touched, so the old result
// stays. Empty text also comes back when the field or the mesh is null, and then nothing was
// loaded.
std::string LoadFieldResult(View3DScene& scene, std::shared_ptr<FieldResult> field,
                            std::shared_ptr<const MeshData> mesh, int width, int height) {
    if (!field || !mesh) return {};
    const std::string problem = FieldResultProblem(*field);
    if (!problem.empty()) return RefusalText(*field, problem);
    scene.missingFieldResultName.clear();
    scene.fieldResult = std::move(field);
    RecomputePercentileColourRange(scene);
    scene.SetMeshData(std::move(mesh), width, height);
    return {};
}

// ---- Colour range ------------------------------------------------------------------------

void EnsureColourRangeWidth(float& lo, float& hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.0f;
        hi = 1.0f;
        return;
    }
    // Also catches an inverted pair: 5 and 2 become 5 and 6. At 1e8 a float cannot show + 1, so
    // the upper end becomes lo + 100.
    if (!(hi > lo)) {
        hi = lo + 1.0f;
        // Where lo is too large for + 1 to show, widen by a part of its size.
        if (!(hi > lo)) hi = lo + std::fabs(lo) * 1e-6f;
    }
    if (!std::isfinite(hi) || !std::isfinite(hi - lo)) {
        lo = 0.0f;
        hi = 1.0f;
    }
}

void ComputeOutlierRange(const FieldResult& field, int stressAtNodes, float percent, float& lo, float& hi) {
    std::vector<float> values;
    values.reserve(field.values.size());
    ForEachFieldValue(field, stressAtNodes, [&](float v) {
        if (std::isfinite(v)) values.push_back(v);
    });
    if (values.empty()) {
        lo = field.valueMin;
        hi = field.valueMax;
        EnsureColourRangeWidth(lo, hi);
        return;
    }
    const std::size_t n = values.size();
    const double p = std::clamp(static_cast<double>(percent), 0.0, 50.0);
    // Both ends share the percentage, and the positions round outwards: 5 % of 101 values gives f
    // = 0.025, first = 2 and last = 98.
    const double f = p / 100.0 * 0.5;
    std::size_t first = static_cast<std::size_t>(std::floor(f * static_cast<double>(n - 1)));
    std::size_t last = static_cast<std::size_t>(std::ceil((1.0 - f) * static_cast<double>(n - 1)));
    if (!(last > first)) {
        first = 0;
        last = n - 1;
    }
    // Two partial selections: the order statistic `first`, then `last` among
    // the values from there on.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(first), values.end());
    // Has to be read before the second selection, which may move the element at `first`.
    lo = values[first];
    std::nth_element(values.begin() + static_cast<std::ptrdiff_t>(first),
                     values.begin() + static_cast<std::ptrdiff_t>(last), values.end());
    hi = values[last];
    EnsureColourRangeWidth(lo, hi);
}

void RecomputePercentileColourRange(View3DScene& scene) {
    float lo = 0.0f, hi = 1.0f;
    if (scene.fieldResult) {
        if (scene.fieldResult->values.empty()) {
            lo = scene.fieldResult->valueMin;
            hi = scene.fieldResult->valueMax;
            EnsureColourRangeWidth(lo, hi);
        } else {
            ComputeOutlierRange(*scene.fieldResult, scene.stressAtNodes, scene.outlierClipPercent, lo, hi);
        }
    }
    scene.percentileRangeMin = lo;
    scene.percentileRangeMax = hi;
}

// Only marks the range dirty; the selection waits for PrepareColourRange. NaN becomes 0 here,
// since std::clamp would pass it on to the index arithmetic in ComputeOutlierRange.
void SetOutlierClipPercent(View3DScene& scene, float percent) {
    scene.colourRangeDirty = true;
    scene.outlierClipPercent = std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 50.0f);
}

void PrepareColourRange(View3DScene& scene) {
    if (!scene.colourRangeDirty) return;
    // Cleared in the other modes too, without recomputing. That loses nothing, because
    // ChooseColourRangeMode sets it again when the mode changes.
    scene.colourRangeDirty = false;
    if (scene.colourRangeMode == ColourRangeMode::ExcludeOutliers) RecomputePercentileColourRange(scene);
}

// For static cases AnimationFactor peaks at about 1.46 before it settles, so GetColourRange adds
// room at the upper end: 0 to 10 becomes 0 to 13. A manual range gets no such room.
bool ColourRangeWidenedForAnimation(const View3DScene& scene) {
    return scene.colourRangeMode != ColourRangeMode::Manual && scene.animating && scene.fieldResult &&
           GetShownResultSpread(scene).kind == ResultCaseList::StaticCases;
}

void GetColourRange(const View3DScene& scene, float& lo, float& hi) {
    if (scene.colourRangeMode == ColourRangeMode::Manual) {
        lo = scene.manualColourMin;
        hi = scene.manualColourMax;
        EnsureColourRangeWidth(lo, hi);
        return;
    }
    if (scene.colourRangeMode == ColourRangeMode::ExcludeOutliers) {
        lo = scene.percentileRangeMin;
        hi = scene.percentileRangeMax;
    } else if (scene.fieldResult) {
        lo = scene.fieldResult->valueMin;
        hi = scene.fieldResult->valueMax;
    } else {
        lo = 0.0f;
        hi = 1.0f;
    }
    EnsureColourRangeWidth(lo, hi);
    if (ColourRangeWidenedForAnimation(scene)) {
        hi = lo + 1.3f * (hi - lo);
        EnsureColourRangeWidth(lo, hi);
    }
}

// ---- Deformation -------------------------------------------------------------------------

ActiveDeformation GetActiveDeformation(const View3DScene& scene) {
    ActiveDeformation active;
    if (!scene.task || !scene.deformationShown) return active;
    std::shared_ptr<DeformationData> chosen;
    const auto& deformations = scene.task->Results().deformations;
    // An unknown name falls back to the first deformation present, but one that is found and then
    // fails its check is not replaced by another.
    if (!scene.deformationName.empty()) chosen = FindNamedResult(deformations, scene.deformationName);
    if (!chosen) {
        for (const auto& d : deformations)
            if (d) {
                chosen = d;
                break;
            }
    }
    if (!chosen || !DeformationProblem(*chosen).empty()) return active;
    const std::size_t labels = chosen->cases.labels.size();
    int k = scene.caseIndex;
    // Clamped for this deformation only, and scene.caseIndex is left alone: with 3 labels, index 7
    // gives case 2.
    if (labels <= 1 || k < 0) k = 0;
    if (labels > 1 && static_cast<std::size_t>(k) >= labels) k = static_cast<int>(labels) - 1;
    const std::size_t nodes = chosen->vertexIndices.size();
    if (chosen->displacements.size() < 3 * nodes * (static_cast<std::size_t>(k) + 1)) return active;
    active.deformation = chosen;
    active.caseIndex = k;
    return active;
}

// Scales the largest displacement of the current case to a fifth of the longest side of the drawn
// box: side 10 and displacement 0.05 give 40. Without an active deformation it returns false and
// keeps the old scale.
bool UpdateDeformationAutoFit(View3DScene& scene) {
    const ActiveDeformation active = GetActiveDeformation(scene);
    if (!active.deformation) return false;
    const DeformationData& d = *active.deformation;
    const std::size_t nodes = d.vertexIndices.size();
    const std::size_t base = static_cast<std::size_t>(active.caseIndex) * nodes * 3;
    double largest = 0.0;
    for (std::size_t i = 0; i < nodes; ++i) {
        const float* u = d.displacements.data() + base + 3 * i;
        const double length = std::sqrt(double(u[0]) * u[0] + double(u[1]) * u[1] + double(u[2]) * u[2]);
        if (std::isfinite(length)) largest = std::max(largest, length);
    }
    double side = 0.0;
    for (int a = 0; a < 3; ++a)
        side = std::max(side, static_cast<double>(scene.drawnBounds.max[a]) - scene.drawnBounds.min[a]);
    const double scale = side > 0.0 && largest > 0.0 ? 0.2 * side / largest : 1.0;
    scene.autoDeformationScale = std::isfinite(scale) && scale < FLT_MAX ? static_cast<float>(scale) : 1.0f;
    return true;
}

std::string FormatDeformationScale(float scale) {
    // The literal is split because a hex escape takes in all hex digits that follow, so the 0
    // would become part of the second escape.
    if (!(scale > 0.0f)) return "\xC3\x97" "0  (undeformed)";
    char text[64];
    const char* format = scale < 10.0f ? "\xC3\x97%.3f" : scale < 100.0f ? "\xC3\x97%.2f" : "\xC3\x97%.1f";
    std::snprintf(text, sizeof text, format, static_cast<double>(scale));
    return text;
}

// The slider is logarithmic with the anchor in the middle: 500 gives the anchor, 1000 ten times it
// and 1 about a tenth. Position 0 is kept for no deformation at all.
float DeformationSliderScale(float anchor, int position) {
    if (position <= 0) return 0.0f;
    return static_cast<float>(anchor * std::pow(10.0, (position - 500) / 500.0));
}

int DeformationSliderPosition(float scale, float anchor, bool isZero) {
    if (isZero || !(scale > 0.0f) || !(anchor > 0.0f)) return 0;
    const double p = std::round(std::log10(static_cast<double>(scale) / anchor) * 500.0 + 500.0);
    // Stops at 1, so a small scale above zero does not land on the undeformed position: a
    // hundredth of the anchor would come out at -500.
    return static_cast<int>(std::clamp(p, 1.0, 1000.0));
}

// ---- Cases ----------------------------------------------------------------------------------

ResultCaseList GetShownResultSpread(const View3DScene& scene) {
    // These point into results that `active` and the scene keep alive, and the chosen list is
    // returned as a copy. The order of insertion sets the rank within each pass below.
    std::vector<const ResultCaseList*> candidates;
    const ActiveDeformation active = GetActiveDeformation(scene);
    if (active.deformation) candidates.push_back(&active.deformation->cases);
    if (scene.fieldResult) candidates.push_back(&scene.fieldResult->cases);
    for (const MeshResultEntry& entry : scene.resultEntries.meshes)
        if (entry.result) candidates.push_back(&entry.result->cases);
    // A list with several cases beats one with a single label, so a field with 10 steps wins over
    // a deformation with one.
    for (const ResultCaseList* c : candidates)
        if (c->labels.size() >= 2) return *c;
    for (const ResultCaseList* c : candidates)
        if (c->labels.size() == 1) return *c;
    return {};
}

std::vector<ResultCaseList> CollectShownResultSpreads(const View3DScene& scene) {
    std::vector<ResultCaseList> lists;
    const ActiveDeformation active = GetActiveDeformation(scene);
    if (active.deformation) lists.push_back(active.deformation->cases);
    if (scene.fieldResult) lists.push_back(scene.fieldResult->cases);
    for (const MeshResultEntry& entry : scene.resultEntries.meshes)
        if (entry.result) lists.push_back(entry.result->cases);
    return lists;
}

// A list without labels counts as one case. bucklingModes is compared just for static cases, where
// AnimationFactor picks its curve by it.
bool CaseAxesAgree(const ResultCaseList& a, const ResultCaseList& b) {
    const auto count = [](const ResultCaseList& c) { return c.labels.empty() ? std::size_t{1} : c.labels.size(); };
    if (a.kind != b.kind || count(a) != count(b)) return false;
    return a.kind != ResultCaseList::StaticCases || a.bucklingModes == b.bucklingModes;
}

bool StepCase(View3DScene& scene, int delta) {
    const int n = static_cast<int>(GetShownResultSpread(scene).labels.size());
    if (n <= 1) return false;
    // Playback stops even when the index is already at the end and the result is false.
    scene.playing = false;
    const long wanted = std::clamp<long>(static_cast<long>(scene.caseIndex) + delta, 0, n - 1);
    if (wanted == scene.caseIndex) return false;
    scene.caseIndex = static_cast<int>(wanted);
    return true;
}

// Wraps round, so 3 cases run 0, 1, 2, 0. With fewer than two cases it switches playback off and
// returns false.
bool PlaybackTick(View3DScene& scene) {
    const int n = static_cast<int>(GetShownResultSpread(scene).labels.size());
    if (n > 1) {
        scene.caseIndex = scene.caseIndex + 1 >= n || scene.caseIndex < 0 ? 0 : scene.caseIndex + 1;
        scene.caseChanged = true;
        return true;
    }
    scene.playing = false;
    return false;
}

// Playback starts only for time steps but can be stopped for any kind; true means the state
// changed.
bool SetPlaying(View3DScene& scene, bool on) {
    if (scene.playing == on) return false;
    if (on && GetShownResultSpread(scene).kind != ResultCaseList::TimeSteps) return false;
    scene.playing = on;
    return true;
}

// Matched by index to kPlaybackSpeeds, so both need the same order.
const char* const kPlaybackSpeedLabels[6] = {"0.1x", "0.25x", "0.5x", "1x", "2x", "5x"};

int NearestPlaybackSpeedIndex(float speed) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::fabs(kPlaybackSpeeds[i] - speed) < std::fabs(kPlaybackSpeeds[best] - speed)) best = i;
    return best;
}

int PlaybackIntervalMs(float speed) {
    if (!(speed > 0.0f)) return 17;
    // Truncated to whole milliseconds: 0.5 gives 34 and 5 gives 3. The minimum of 1 keeps a very
    // high speed from giving 0.
    return std::max(1, static_cast<int>(17.0f / speed));
}

// ---- Animation ------------------------------------------------------------------------------

float AnimationFactor(const ResultCaseList& cases, double phase) {
    constexpr double pi = 3.14159265358979323846;
    // One full sine swing every 1.25 seconds of phase: 0 at the start, 1 at 0.3125, -1 at 0.9375.
    if (cases.kind == ResultCaseList::Modes) return static_cast<float>(std::sin(std::fmod(phase, 1.25) / 1.25 * 2.0 * pi));
    if (cases.kind == ResultCaseList::StaticCases) {
        const double t = std::fmod(phase, 1.25);
        // Moves for 0.75 seconds and holds for the other 0.5. The factor starts at 0, swings past
        // 1 and dies down to about 1.02 at the hold. Buckling cubes the progress, so half way
        // counts as 0.125 and the start is slow.
        const double f = std::min(t, 0.75) / 0.75;
        const double g = cases.bucklingModes == 1 ? f * f * f : f;
        return static_cast<float>(1.0 - std::cos(15.491934 * g) * std::exp(-4.0 * g));
    }
    return 1.0f;
}

namespace {
void UpdateAnimationFactor(View3DScene& scene) {
    scene.animationFactor = scene.animating ? AnimationFactor(GetShownResultSpread(scene), scene.animationPhase) : 1.0f;
}
}  // namespace

bool SetAnimating(View3DScene& scene, bool on) {
    if (scene.animating == on) return false;
    scene.animating = on;
    // Has to come before the update, so modes and static cases begin at factor 0.
    if (on) scene.animationPhase = 0.0;
    UpdateAnimationFactor(scene);
    return true;
}

void AdvanceAnimation(View3DScene& scene, double seconds) {
    // A zero, negative or non-finite step leaves the phase alone, but the factor is still
    // refreshed and so follows a change of the shown cases.
    if (std::isfinite(seconds) && seconds > 0.0) scene.animationPhase += seconds;
    UpdateAnimationFactor(scene);
}
