/*
 * Lays out the toolbar, finds the button under a point, places popups and computes the camera that
 * frames the drawn scene. Layout and hit test share one button list, so they agree as long as both
 * are given the same width and the same two flags. Fitting runs from the scene's drawn bounds to a
 * scale, a target and a zoom, and hands the result back as a camera state instead of moving the
 * camera itself.
 */
#include "views/Toolbar.h"

#include <algorithm>
#include <cmath>

#include "views/View3DScene.h"

std::vector<ToolbarButton> ToolbarButtons(int width, bool deformationShown, bool fieldShown) {
    // Dividing by 2.0 keeps half units: with no optional button, a width of 1001 gives (1001 -
    // 332) / 2 = 334.5.
    const double left = (width - ToolbarTotalWidth(deformationShown, fieldShown)) / 2.0;
    std::vector<ToolbarButton> buttons = {{kToolbarDisplayPopup, 9, left},
                                          {kToolbarElementKindPopup, 10, left + kToolbarPitch},
                                          {kToolbarProjection, 6, left + 2 * kToolbarPitch},
                                          {kToolbarFitView, 7, left + 3 * kToolbarPitch}};
    // Position of the next free slot. Each optional button takes it and moves it on by one pitch,
    // so the clipping button closes up behind whatever is shown.
    double next = left + 4 * kToolbarPitch;
    if (deformationShown) {
        buttons.push_back({kToolbarDeformation, 8, next});
        next += kToolbarPitch;
    }
    if (fieldShown) {
        buttons.push_back({kToolbarColourRange, 12, next});
        next += kToolbarPitch;
    }
    buttons.push_back({kToolbarClipping, 13, next});
    return buttons;
}

int ToolbarTotalWidth(bool deformationShown, bool fieldShown) {
    // Five buttons span four pitches plus one button size, 4 * 68 + 60 = 332; the - 8 and + 8
    // cancel out.
    return 4 * kToolbarPitch - 8 + (deformationShown ? kToolbarPitch : 0) + (fieldShown ? kToolbarPitch : 0) + 8 +
           kToolbarButtonSize;
}

int HitTestToolbar(int x, int y, int width, bool deformationShown, bool fieldShown) {
    if (y < kToolbarTop || y > kToolbarBottom) return -1;
    // The gap of 8 units between neighbours belongs to no button, so a point there falls through
    // to -1.
    for (const ToolbarButton& b : ToolbarButtons(width, deformationShown, fieldShown))
        if (x >= b.left && x < b.left + kToolbarButtonSize) return b.id;
    return -1;
}

int PopupLeftUnder(int buttonLeft, int width) {
    // Centres first, then limits left and right. A button at 100 gives 100 + 30 - 120 = 10, one at
    // 20 gives -70 and is moved to 0. The right limit comes last and wins in a narrow window: a
    // width of 200 gives -40.
    int left = buttonLeft + kToolbarButtonSize / 2 - kPopupWidth / 2;
    left = std::max(0, left);
    if (left + kPopupWidth > width) left = width - kPopupWidth;
    return left;
}

bool ClippingActive(const float minFraction[3], const float maxFraction[3]) {
    for (int i = 0; i < 3; ++i)
        if (minFraction[i] > 0.0f || maxFraction[i] < 1.0f) return true;
    return false;
}

CameraState FitViewState(const Camera& current, const DrawnBounds& bounds, float radiusAboutCentre, int width,
                         int height, int clearance) {
    CameraState state = current.State();
    float extent = 0.0f;
    for (int i = 0; i < 3; ++i) extent = std::max(extent, bounds.max[i] - bounds.min[i]);
    // Scales the longest side to length 2: an extent of 4 gives 0.5. A single point has extent 0
    // and takes scale 1, which avoids dividing by zero.
    state.sceneScale = extent > 0.0f ? 2.0f / extent : 1.0f;
    for (int i = 0; i < 3; ++i) state.target[i] = 0.5f * (bounds.min[i] + bounds.max[i]);
    state.pan[0] = state.pan[1] = 0.0f;
    // The radius is measured in unscaled scene units, so it is multiplied by the new scale before
    // the zoom is derived from it.
    state.zoom = ZoomForRadius(radiusAboutCentre * state.sceneScale, width, height, current.perspective, clearance);
    return state;
}

std::optional<CameraState> FitSceneView(View3DScene& scene, int width, int height, int clearance) {
    DrawnBounds found;
    // Bounds go into a local first, so when nothing is drawn the scene's stored bounds and its
    // pending fit stay as they were.
    if (!scene.ComputeDrawnBounds(found.min, found.max)) {
        scene.camera.zoom = 1.0f;
        scene.camera.pan[0] = scene.camera.pan[1] = 0.0f;
        return std::nullopt;
    }
    scene.drawnBounds = found;
    scene.camera.fitPending = false;
    scene.camera.keepTarget = false;
    float centre[3];
    for (int i = 0; i < 3; ++i) centre[i] = 0.5f * (found.min[i] + found.max[i]);
    // The radius is taken about the same midpoint that FitViewState uses as target; with another
    // centre the zoom would not match the framing.
    return FitViewState(scene.camera, found, scene.ComputeDrawnRadius(centre), width, height, clearance);
}
