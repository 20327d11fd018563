// The 3D view's toolbar: a row of square buttons at the top centre of the
// window (overlay units, y measured downward from the top edge), with the two
// toggle popups under their buttons; and the camera that frames what is drawn.
#pragma once

#include <optional>
#include <vector>

#include "views/Camera.h"

class View3DScene;

// Button ids, in their order from left to right.
enum ToolbarButtonId {
    kToolbarDisplayPopup = 12,
    kToolbarElementKindPopup = 13,
    kToolbarProjection = 6,
    kToolbarFitView = 7,
    kToolbarDeformation = 10,
    kToolbarColourRange = 14,
    kToolbarClipping = 15,
};

inline constexpr int kToolbarButtonSize = 60;
inline constexpr int kToolbarPitch = 68;
inline constexpr int kToolbarTop = 10, kToolbarBottom = 70;
inline constexpr int kPopupWidth = 240;

struct ToolbarButton {
    int id = 0;
    int icon = 0;       // cell of the icon atlas
    double left = 0.0;  // left edge; the hit test uses it as it is, drawing floors it
};

// The buttons shown: the four fixed ones, the deformation button while a
// deformation is shown, the colour range button while a field is shown, and
// the clipping button, laid out in a window `width` units wide.
std::vector<ToolbarButton> ToolbarButtons(int width, bool deformationShown, bool fieldShown);
// The toolbar's total width: 332 plus 68 per optional button shown.
int ToolbarTotalWidth(bool deformationShown, bool fieldShown);
// The id of the button under (x, y), -1 for none: y in [10, 70] and x in
// [left, left + 60) of a shown button.
int HitTestToolbar(int x, int y, int width, bool deformationShown, bool fieldShown);
// The left edge of a popup centred under a button whose (drawn) left edge is
// given, kept inside a window `width` wide (negative when the window is
// narrower than the popup).
int PopupLeftUnder(int buttonLeft, int width);
// Whether any clipping fraction is inside its range (the clipping button is
// then drawn highlighted).
bool ClippingActive(const float minFraction[3], const float maxFraction[3]);

// The camera that frames the drawn bounds: the current rotation and
// perspective, scene scale 2 / the largest extent (1 when not positive),
// target at the middle of the bounds, pan 0 and the zoom at which the drawn
// radius about the middle fills the window (width x height overlay units)
// below the toolbar's band of `clearance` units (none: the whole window).
CameraState FitViewState(const Camera& current, const DrawnBounds& bounds, float radiusAboutCentre, int width,
                         int height, int clearance = 0);

// The band at the top of a 3D view that a fitted model keeps clear of while
// the toolbar is shown: the buttons and a gap below them (overlay units).
constexpr int kToolbarClearance = 78;

// Fit view: frames what the scene draws. Stores the drawn bounds, clears the
// pending fit and returns the camera to animate to; when nothing is drawn,
// resets zoom (1) and pan (0) at once and returns nothing.
std::optional<CameraState> FitSceneView(View3DScene& scene, int width, int height, int clearance = 0);
