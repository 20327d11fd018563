/*
 * Holds the arithmetic behind the range and clipping controls and writes the results into the
 * scene. Changes to the colour range set colourRangeDirty, and the outlier range itself is worked
 * out later, by PrepareColourRange.
 */
#include "views/RangePopups.h"

#include <algorithm>
#include <cmath>

#include "views/ResultDisplay.h"
#include "views/View3DScene.h"

ManualSliderScale ManualSliderScale::For(const FieldResult* field) {
    double lo = 0.0, hi = 1.0;
    if (field && std::isfinite(field->valueMin) && std::isfinite(field->valueMax) && field->valueMin <= field->valueMax) {
        lo = field->valueMin;
        hi = field->valueMax;
    }
    // A field from 0 to 10 gets a margin of 2, so base is -2 and span 14, and the value 5 sits at
    // position 500.
    const double margin = hi > lo ? 0.2 * (hi - lo) : 0.2;
    ManualSliderScale scale;
    scale.base = lo - margin;
    const double span = hi + margin - scale.base;
    scale.span = span > 0.0 && std::isfinite(span) ? span : 1.0;
    return scale;
}

int ManualSliderScale::Position(double value) const {
    const double f = std::clamp((value - base) / span, 0.0, 1.0);
    // std::clamp lets NaN through, and rounding NaN to an integer has no defined result, so it
    // goes to 0.
    return static_cast<int>(std::lround((std::isnan(f) ? 0.0 : f) * 1000.0));
}

void ChooseColourRangeMode(View3DScene& scene, int mode) {
    if (mode == ColourRangeMode::Manual && scene.colourRangeMode != ColourRangeMode::Manual) {
        float lo = 0.0f, hi = 1.0f;
        // Read before the mode changes, because in manual mode GetColourRange returns the old
        // manual limits.
        GetColourRange(scene, lo, hi);
        scene.manualColourMin = lo;
        scene.manualColourMax = hi;
    }
    scene.colourRangeMode = std::clamp(mode, 0, 2);
    scene.colourRangeDirty = true;
}

void SetManualColourMinimum(View3DScene& scene, double value) {
    if (!std::isfinite(value)) return;
    scene.manualColourMin = static_cast<float>(value);
    if (!(scene.manualColourMax > scene.manualColourMin)) scene.manualColourMax = scene.manualColourMin + 1.0f;
    scene.colourRangeDirty = true;
}

void SetManualColourMaximum(View3DScene& scene, double value) {
    if (!std::isfinite(value)) return;
    const float v = static_cast<float>(value);
    // The minimum stays put: with minimum 2, entering 1 gives a maximum of 3.
    scene.manualColourMax = scene.manualColourMin < v ? v : scene.manualColourMin + 1.0f;
    scene.colourRangeDirty = true;
}

int ClipPercentSliderPosition(float percent) { return static_cast<int>(std::lround(percent * 10.0f)); }

int ClippingPopupLeft(int pressX, int panelWidth) { return std::max(0, pressX - panelWidth); }

void ResetClipping(View3DScene& scene) {
    for (int i = 0; i < 3; ++i) {
        scene.clipMinFraction[i] = 0.0f;
        scene.clipMaxFraction[i] = 1.0f;
    }
}
