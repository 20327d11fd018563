// The 3D curve results (plane cuts) and mesh results a 3D view shows besides
// its field and deformation, without a window: the entries in the order they
// were added, identified by name, each with its boxed label; their value
// ranges; the checks that keep a damaged result from being indexed out of its
// arrays; the faces of a mesh result's shown case; and where the labels go.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/Results.h"
#include "views/ResultOverlay.h"

struct Curve3DEntry {
    std::vector<float> points;      // x, y, z per point
    std::vector<float> values;      // one per drawn point
    std::vector<float> directions;  // x, y, z per point, or empty
    std::vector<std::int32_t> segmentStarts;
    std::vector<std::int32_t> closedFlags;
    float valueMin = 0.0f, valueMax = 0.0f, largestMagnitude = 0.0f;
    OverlayTextBlock label;  // text: the entry's name (its identity)

    const std::string& Name() const { return label.text; }
};

struct MeshResultEntry {
    std::shared_ptr<MeshResult> result;
    OverlayTextBlock label;
    int barX = 0, barY = 0;  // the colour bar's anchor, window units, y up
};

// Why a 3D curve cannot be drawn safely (fewer point or direction
// coordinates than values, closed flags not one per segment, segment starts
// not ascending within the values); empty when it can.
std::string Curve3DProblem(const std::vector<float>& points, const std::vector<float>& values,
                           const std::vector<std::int32_t>& segmentStarts, const std::vector<std::int32_t>& closedFlags,
                           const std::vector<float>& directions);
// Why a mesh result cannot be drawn safely (corner counts other than 3 or 4,
// corners, values or faces that do not add up, a corner naming no point,
// case offsets that are not one more than the cases, not ascending or beyond
// the lists); empty when it can.
std::string MeshResultProblem(const MeshResult& result);

// The smallest and largest finite corner value of all cases, (v, v + 1) when
// they are equal; stored in the result.
void ComputeMeshResultRange(MeshResult& result);

// The faces, first corner and points of the case a mesh result shows (all of
// them without case offsets; the case clamped to its case list).
struct MeshCaseSpan {
    std::size_t faceBegin = 0, faceEnd = 0, cornerBegin = 0, pointBegin = 0, pointEnd = 0;
};
MeshCaseSpan MeshResultCase(const MeshResult& result, int caseIndex);

// The colour map position of a value: (v - lo) / (hi - lo), or `flat` when
// the range is empty.
float ColourPosition(float value, float lo, float hi, float flat);
// A curve's arrow scale: a quarter of the diagonal of its points' box over
// its largest magnitude (1 without directions or magnitudes).
float CurveDirectionScale(const Curve3DEntry& entry);

// The view's entries.
class ResultEntries {
public:
    std::vector<Curve3DEntry> curves;
    std::vector<MeshResultEntry> meshes;

    // Adds or replaces (in place, keeping label and position) the curve of a
    // name. Returns the entry, or null with the reason in `problem` when the
    // lists are damaged (nothing changes then). `created` tells a new entry.
    Curve3DEntry* AddCurve3DResult(const std::string& name, const std::vector<float>& points,
                                   const std::vector<float>& values, const std::vector<std::int32_t>& segmentStarts,
                                   const std::vector<std::int32_t>& closedFlags, const std::vector<float>& directions,
                                   std::string& problem, bool& created);
    Curve3DEntry* RenameCurve3DEntry(const std::string& from, const std::string& to);
    bool RemoveCurve3DEntry(const std::string& name);
    // Takes the curves of a task's new results by name; others keep their lists
    // and, when the run made results (`runMadeResults`), their labels read
    // " (not in the last run)" until a run makes them again.
    void RefreshCurve3DEntries(const std::vector<std::shared_ptr<Curve3DResult>>& results,
                               bool runMadeResults = true);
    // The same mark on the mesh result entries whose name the run's results do
    // not hold (entries it does hold lose it).
    void MarkMeshEntriesNotInRun(const std::vector<std::shared_ptr<MeshResult>>& results, bool runMadeResults);

    // Adds or re-binds the mesh result of a name; null (with the reason) for a
    // damaged or empty result.
    MeshResultEntry* AddMeshResultEntry(std::shared_ptr<MeshResult> result, std::string& problem, bool& created);
    bool RemoveMeshResultEntry(const std::string& name);

    void Clear() {
        curves.clear();
        meshes.clear();
    }
};

// Where a label goes: `base` in window units plus 16 units along the
// direction from `from` to `to` (along +x when they coincide), truncated.
std::array<int, 2> LabelAnchor(const std::array<double, 2>& base, const std::array<double, 2>& from,
                               const std::array<double, 2>& to);
