/*
 * Builds the overlay's texts and colour bar positions from the scene's current state. The line
 * functions read the bound task and its results, test the exceptional states first and return an
 * empty text when there is nothing to say. They change nothing in the scene, so their answers
 * follow it from call to call. The bar functions at the end work on plain numbers alone.
 */
#include "views/ResultOverlay.h"

#include <algorithm>
#include <cstdio>

#include "views/ResultDisplay.h"
#include "views/View3DScene.h"

std::string TaskTitleText(const View3DScene& scene) {
    if (!scene.task || scene.task->name.empty()) return {};
    return "Task: " + scene.task->name + (scene.task->outOfDate ? "  (outdated, re-run to update)" : "");
}

bool DeformationAvailable(const View3DScene& scene) {
    if (!scene.task) return false;
    for (const auto& d : scene.task->Results().deformations)
        if (d && !d->displacements.empty()) return true;
    return false;
}

std::string DeformationInfoText(const View3DScene& scene) {
    if (!scene.task) return {};
    if (!DeformationAvailable(scene)) return "Deformation: Not available";
    if (!scene.deformationShown) return "Deformation: Not applied";
    // Tested before the active deformation is asked for, because that falls back to the task's
    // first one and would hide that the chosen name is gone.
    if (!scene.deformationName.empty() && !FindNamedResult(scene.task->Results().deformations, scene.deformationName))
        return "Deformation: " + scene.deformationName + kNotInLastRunSuffix;
    // Wide enough for the largest float, which prints 39 digits before the point.
    char scale[48];
    std::snprintf(scale, sizeof scale, "%.1fx", static_cast<double>(scene.deformationScale));
    int held = 0;
    for (const auto& d : scene.task->Results().deformations)
        if (d) ++held;
    const ActiveDeformation active = GetActiveDeformation(scene);
    if (held >= 2 && active.deformation)
        return "Deformation: " + active.deformation->name + " applied using scale " + scale;
    return std::string("Deformation: Applied using scale ") + scale;
}

std::string FieldLineText(const View3DScene& scene) {
    if (scene.task && !scene.fieldResult && !scene.missingFieldResultName.empty())
        return "Field: " + scene.missingFieldResultName + kNotInLastRunSuffix;
    if (!scene.task || !scene.fieldResult) return {};
    std::string line = "Field: " + scene.fieldResult->name;
    const auto& fields = scene.task->Results().fieldResults;
    // Compares pointers, not names: a field kept from an earlier run is marked even if the new run
    // made one of the same name. A task without results marks nothing.
    if (!scene.task->Results().Empty() && std::find(fields.begin(), fields.end(), scene.fieldResult) == fields.end())
        line += kNotInLastRunSuffix;
    return ColourRangeWidenedForAnimation(scene) ? line + " (range +30% for the animation's overshoot)" : line;
}

std::string CaseLabel(const View3DScene& scene) {
    const ResultCaseList cases = GetShownResultSpread(scene);
    if (cases.labels.empty()) return {};
    const int n = static_cast<int>(cases.labels.size());
    // The clamp needs n of at least 1, which the empty test above ensures.
    const int k = std::clamp(scene.caseIndex, 0, n - 1);
    const std::string& shown = cases.labels[static_cast<std::size_t>(k)];
    if (scene.caseIndex < n) return shown;
    // Static cases with the buckling flag are worded as modes too.
    const bool modes = cases.kind == ResultCaseList::Modes ||
                       (cases.kind == ResultCaseList::StaticCases && cases.bucklingModes == 1);
    const char* one = modes ? "Mode " : cases.kind == ResultCaseList::TimeSteps ? "Frame " : "Case ";
    const char* many = modes                                          ? " modes"
                       : cases.kind == ResultCaseList::TimeSteps      ? " frames"
                       : cases.kind == ResultCaseList::StaticCases    ? " load cases"
                                                                      : " cases";
    // Index 7 with 5 time steps reads "Frame 8 (not in the last run, which has 5 frames), showing"
    // and the fifth label.
    return one + std::to_string(scene.caseIndex + 1) + " (not in the last run, which has " + std::to_string(n) + many +
           "), showing " + shown;
}

std::vector<std::string> CaseBarButtons(int kind, bool playing, float playbackSpeed) {
    if (kind != ResultCaseList::TimeSteps) return {"", "<", "", ">", "", ""};
    // A speed between the presets borrows the nearest label: 0.3 takes index 1, the place of 0.25.
    return {"|<", "<", playing ? "II" : "P", ">", ">|", kPlaybackSpeedLabels[NearestPlaybackSpeedIndex(playbackSpeed)]};
}

std::vector<ColourbarTick> ColourbarTicks(float height, int intervals, float minimum, float maximum) {
    std::vector<ColourbarTick> ticks;
    if (intervals < 1) return ticks;
    for (int i = 0; i <= intervals; ++i) {
        // Both ends get a tick, so n intervals give n + 1. For height 400, 5 intervals and 0..10,
        // i = 2 gives f = 0.4, offset 160 and label "4".
        const double f = static_cast<double>(i) / intervals;
        char label[32];
        std::snprintf(label, sizeof label, "%.3g", minimum + (static_cast<double>(maximum) - minimum) * f);
        ticks.push_back({static_cast<float>(f * height), label});
    }
    return ticks;
}

std::vector<int> MeshColourbarLefts(int fieldLabelWidth, const std::vector<int>& labelWidths) {
    using namespace OverlayLayout;
    std::vector<int> lefts;
    int x = kLeft;
    // A field label width of 30 puts the first bar at 16 + 20 + 8 + 30 + 16 = 90; if that bar's
    // labels are 40 wide, the next stands at 90 + 12 + 8 + 40 + 16 = 166.
    if (fieldLabelWidth >= 0) x += kColourbarWidth + kColourbarLabelGap + fieldLabelWidth + kColourbarSpacing;
    for (int width : labelWidths) {
        lefts.push_back(x);
        x += kMeshColourbarWidth + kColourbarLabelGap + std::max(width, 0) + kColourbarSpacing;
    }
    return lefts;
}
