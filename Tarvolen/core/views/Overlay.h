// Screen-side arithmetic of the 3D view that needs no window: overlay units,
// the clip box handed to the shaders, the orientation cube's layout and hit
// test, and the toggle rows of the display popups.
//
// Overlay units: every 2D size and position the 3D view draws over its scene
// or tests against the mouse is a window distance in pixels divided by (the
// window's DPI scale factor / 1.5), rounded to the nearest integer, halves away
// from zero. One overlay unit is one pixel at a scale of 1.5 and two thirds of
// a pixel at 1.0.
#pragma once

#include <array>
#include <vector>

#include "views/Camera.h"

// Pixels to overlay units, and back (both rounded, halves away from zero).
int ToOverlayUnits(double pixels, double dpiScale);
int FromOverlayUnits(double units, double dpiScale);

// The clipping box of the shaders: per axis, lo + (hi - lo) fraction of the
// drawn bounds, or the whole float range where the fraction is at its end of
// [0, 1] (so no deformation can move the mesh out of an unclipped box).
struct ClipBox {
    float min[3];
    float max[3];
};
inline constexpr float kUnclipped = 3.4028235e38f;
ClipBox ComputeClipBox(const DrawnBounds& bounds, const float minFraction[3], const float maxFraction[3]);

// The orientation cube in the lower right corner of the view: the current
// rotation as a cube with six faces (items 0 to 5: TOP, BOTTOM, FRONT, REAR,
// LEFT, RIGHT), six axis balls (6 to 11: +X, -X, +Y, -Y, +Z, -Z) and eight
// corner dots (12 to 19, corner j = item - 12 at (+-1, +-1, +-1) with bit 0
// of j for +x, bit 1 for +y, bit 2 for +z). Item k is also standard view k.
// Positions are in overlay units with y upward from the bottom of the window.
class OrientationCube {
public:
    static constexpr float kMinimumWindowSide = 182.5f;  // smaller windows show no cube
    static constexpr float kHalfSize = 30.0f;
    static constexpr float kBallRadius = 13.0f;

    OrientationCube(int width, int height, const Quat& rotation);

    // Whether the window is large enough to show the cube.
    bool Shown() const { return shown_; }
    float CentreX() const { return cx_; }
    float CentreY() const { return cy_; }

    // A model direction on the screen (half-size units per unit length) and
    // its depth towards the viewer.
    std::array<float, 2> Project(const float d[3]) const;
    float Depth(const float d[3]) const;

    // Faces: normal depth, and corner k (0 to 3) on the screen.
    static const float* FaceNormal(int face);
    static const char* FaceLabel(int face);
    float FaceDepth(int face) const;
    bool FaceVisible(int face) const { return FaceDepth(face) > 0.001f; }
    std::array<float, 2> FaceCorner(int face, int k) const;
    // Axes: 0 to 5 for +X, -X, +Y, -Y, +Z, -Z.
    static const float* AxisDirection(int axis);
    static const char* AxisLabel(int axis);
    float AxisDepth(int axis) const;
    // Whether the axis is long enough on the screen to be drawn and hit.
    bool AxisShown(int axis) const;
    // Where the axis line starts (the cube's surface) and its ball's centre.
    std::array<float, 2> AxisStart(int axis) const;
    std::array<float, 2> AxisBall(int axis) const;
    // The axes by depth, farthest first (ties in axis order).
    std::array<int, 6> AxesFarthestFirst() const;
    // Corners: screen position and whether a face they belong to is visible.
    static std::array<float, 3> CornerDirection(int corner);
    std::array<float, 2> CornerPosition(int corner) const;
    bool CornerShown(int corner) const;

    // The item under a point of the window (y downward, in overlay units), or
    // -1: front axis balls (nearest first), corner dots, faces, back axis balls.
    int HitTest(int x, int y) const;

private:
    bool shown_ = false;
    int height_ = 0;
    float cx_ = 0.0f, cy_ = 0.0f;
    float c0_[3], c1_[3], c2_[3];  // screen right, screen up, towards the viewer (model directions)
};

// The display popup and the element-kind popup: a row of four 60-unit toggles
// at y in (78, 138] (overlay units, y downward), centred under their toolbar
// button of a toolbar toolbarWidth wide; the element-kind popup sits 68 units
// further right. The toggle under (x, y), -1 when the point is outside the row.
int PopupToggleAt(int x, int y, int width, int toolbarWidth, bool elementKindPopup);
