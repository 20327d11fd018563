// How a 3D view shows the results of its bound task, without a window: which
// deformation applies and with which case, the automatic deformation scale and
// the scale popup's slider, the case list that is shown, stepping and playing
// back cases, the animation envelope, and the colour range of the shown field
// ("Full range", "Exclude outliers", "Manual").
//
// Every range handed to the drawing is finite and has width: a field without
// values, with NaN or infinities, or with one repeated value never gives the
// shader a zero or infinite denominator.
//
// The ranges span all cases and are kept: the full range per (field, stress
// mode) by the geometry lists, the outlier range in the scene until the field,
// the mode or the percentage changes. Stepping and playing back cases never
// scan the values of every case again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/Results.h"

class MeshData;

class View3DScene;

// ---- Checks of loaded or computed results ---------------------------------------

// Why a field result cannot be drawn safely (its own mesh is not sound, its
// value arrays do not match its elements and cases, its point offsets are not
// ascending from 0 or point past its point values); empty when it can.
std::string FieldResultProblem(const FieldResult& field);
// Why a deformation cannot be applied (displacements not 3 per node and case,
// fewer cases than its case list names); empty when it can.
std::string DeformationProblem(const DeformationData& deformation);

// Shows a field on the scene's mesh (an empty pointer removes it); a field
// that cannot be drawn safely is not shown (the scene then shows none). The
// outlier range is recomputed and the geometry refreshed. Returns the warning
// to log when the field was refused, else an empty text.
std::string SetFieldResult(View3DScene& scene, std::shared_ptr<FieldResult> field);
// Shows a field and binds a mesh; a field that cannot be drawn leaves the
// scene as it was (the warning is returned). Nothing when either is missing.
std::string LoadFieldResult(View3DScene& scene, std::shared_ptr<FieldResult> field,
                            std::shared_ptr<const MeshData> mesh, int width,
                            int height);

// ---- Colour range -----------------------------------------------------------------

namespace ColourRangeMode {
constexpr int Full = 0;
constexpr int ExcludeOutliers = 1;
constexpr int Manual = 2;
}  // namespace ColourRangeMode

// Makes a range fit for the colour map: non-finite ends become (0, 1), an
// empty or inverted range becomes (lo, lo + 1) (or a little wider where lo is
// too large for + 1 to change it), an overflowing width becomes (0, 1).
void EnsureColourRangeWidth(float& lo, float& hi);

// The "Exclude outliers" range of a field: the values ForEachFieldValue
// visits, NaN and infinities left out, with `percent` (limited to 0..50) of
// them cut off, half at each end, by two partial selections (no full sort).
// The field's own range when no finite value is visited; always with width.
void ComputeOutlierRange(const FieldResult& field, int stressAtNodes, float percent, float& lo, float& hi);

// Recomputes the scene's outlier range from its field (0, 1 without one).
void RecomputePercentileColourRange(View3DScene& scene);
// Stores the clip percentage (limited to 0..50) and marks the outlier range
// for recomputation at the next frame.
void SetOutlierClipPercent(View3DScene& scene, float percent);
// What a frame does before it draws: recomputes the outlier range when it is
// marked and the mode uses it; clears the mark in every mode.
void PrepareColourRange(View3DScene& scene);
// The range the drawing maps colours over: manual, outlier or the field's own
// ((0, 1) without a field); outside manual mode stretched by 30 % upward
// while a ramp (static case) animation runs. Always finite and with width.
void GetColourRange(const View3DScene& scene, float& lo, float& hi);
// While a load case animates as a ramp with its overshoot, the automatic
// colour range reaches 30 % above the field's maximum, so that the colours of
// the overshoot stay on the bar: the field line says so.
bool ColourRangeWidenedForAnimation(const View3DScene& scene);

// ---- Deformation ------------------------------------------------------------------

struct ActiveDeformation {
    std::shared_ptr<DeformationData> deformation;  // empty: none applies
    int caseIndex = 0;
};
// The deformation the scene applies: none without a task or while hidden;
// the task's deformation of the chosen name, else its first; none when it has
// no nodes or displacements, is damaged, or holds too few values for the case
// (the case clamped to its case list).
ActiveDeformation GetActiveDeformation(const View3DScene& scene);
// Recomputes the automatic scale (a fifth of the drawn size over the largest
// displacement of the case; 1 when either is 0) and returns whether a
// deformation is active.
bool UpdateDeformationAutoFit(View3DScene& scene);
// The scale text of the popup: "×0  (undeformed)", "×1.234", "×12.35",
// "×123.5" (UTF-8).
std::string FormatDeformationScale(float scale);
// Slider positions 0..1000 of the deformation popup: 0 is the scale 0,
// p > 0 the anchor times 10^((p - 500) / 500).
float DeformationSliderScale(float anchor, int position);
int DeformationSliderPosition(float scale, float anchor, bool isZero);

// ---- Cases ----------------------------------------------------------------------

// The case list of what is shown: of the active deformation, the field, the
// mesh result entries, in this order; the first with two or more cases, else
// the first with one, else an empty list.
ResultCaseList GetShownResultSpread(const View3DScene& scene);
// The case lists of everything shown, in the same order (the active
// deformation, the field, the mesh result entries).
std::vector<ResultCaseList> CollectShownResultSpreads(const View3DScene& scene);
// Whether a result of these cases may join what is shown: same kind, same
// case count (no labels count as one) and, for static cases, the same
// buckling flag.
bool CaseAxesAgree(const ResultCaseList& a, const ResultCaseList& b);
// Moves the case by delta within the shown cases (more than one needed);
// stops a playback first. Returns whether the case changed; the caller then
// refreshes the geometry (View3DScene::RefreshCase).
bool StepCase(View3DScene& scene, int delta);
// One tick of a playback: the next case, wrapping to 0 (true); with fewer
// than two cases the playback stops (false).
bool PlaybackTick(View3DScene& scene);
// Switches playback; on only for time steps. Returns whether it changed.
bool SetPlaying(View3DScene& scene, bool on);

constexpr float kPlaybackSpeeds[6] = {0.1f, 0.25f, 0.5f, 1.0f, 2.0f, 5.0f};
extern const char* const kPlaybackSpeedLabels[6];
// The index of the speed nearest to x (the lower on a tie).
int NearestPlaybackSpeedIndex(float speed);
// Milliseconds between playback ticks: max(1, int(17 / speed)).
int PlaybackIntervalMs(float speed);

// ---- Animation --------------------------------------------------------------------

// The displacement envelope at a phase (seconds) for a case list: modes
// oscillate with a period of 1.25 s; static cases ramp over 0.75 s with a
// damped overshoot (cubic for buckling modes) and hold 0.5 s; others 1.
float AnimationFactor(const ResultCaseList& cases, double phase);
// Stores the animation switch (phase back to 0 when it starts) and the factor.
// Returns whether it changed.
bool SetAnimating(View3DScene& scene, bool on);
// Advances the phase by seconds and recomputes the factor.
void AdvanceAnimation(View3DScene& scene, double seconds);
