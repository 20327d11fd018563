// What the 3D view's colour range, clipping and deformation popups decide,
// without a window: the manual range sliders' value scale, the edits of the
// manual range that never leave it empty or inverted, the mode buttons, the
// clip percentage slider, and where the clipping panel opens. The window
// layer (View3DPopups.cpp) builds the panels and calls these.
#pragma once

class View3DScene;
struct FieldResult;

// The manual rows' slider scale: the field's range (0, 1 without one) with
// 20 % margins (0.2 when the range is empty); a position p of 0..1000 stands
// for base + p / 1000 span.
struct ManualSliderScale {
    double base = -0.2, span = 1.4;
    static ManualSliderScale For(const FieldResult* field);
    double Value(int position) const { return base + position / 1000.0 * span; }
    // The position of a value, clamped to the slider's ends.
    int Position(double value) const;
};

// The mode buttons: "Full range" (0), "Exclude outliers" (1), "Manual" (2).
// Choosing "Manual" from another mode starts the manual range at the range
// shown. The outlier range is marked for recomputation.
void ChooseColourRangeMode(View3DScene& scene, int mode);
// Edits of the manual range: a minimum at or above the maximum moves the
// maximum to minimum + 1; a maximum at or below the minimum becomes
// minimum + 1. Non-finite values change nothing.
void SetManualColourMinimum(View3DScene& scene, double value);
void SetManualColourMaximum(View3DScene& scene, double value);

// The clip percentage slider (0..500, tenths of a percent).
int ClipPercentSliderPosition(float percent);
// The clipping panel's left edge: the press point minus the panel's width,
// not left of the screen's edge.
int ClippingPopupLeft(int pressX, int panelWidth);
// "Reset": both clipping fractions back to the whole box.
void ResetClipping(View3DScene& scene);
