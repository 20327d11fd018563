/*
 * Converts between pixels and overlay units, derives the clip box and lays out and hit-tests the
 * orientation cube and popup rows. The cube's constructor reduces the rotation to three direction
 * vectors, and every face, axis and corner position is a dot product with them. The hit test uses
 * those same positions and visibility rules, so a change to the layout moves the clickable areas
 * with it.
 */
#include "views/Overlay.h"

#include <algorithm>
#include <cmath>

int ToOverlayUnits(double pixels, double dpiScale) {
    // A scale that is zero, negative or NaN counts as 1.0.
    const double factor = dpiScale > 0.0 ? dpiScale / 1.5 : 1.0 / 1.5;
    return static_cast<int>(std::lround(pixels / factor));
}

int FromOverlayUnits(double units, double dpiScale) {
    const double factor = dpiScale > 0.0 ? dpiScale / 1.5 : 1.0 / 1.5;
    return static_cast<int>(std::lround(units * factor));
}

ClipBox ComputeClipBox(const DrawnBounds& bounds, const float minFraction[3], const float maxFraction[3]) {
    ClipBox box;
    for (int i = 0; i < 3; ++i) {
        const float lo = bounds.min[i], hi = bounds.max[i];
        // With bounds 2 to 10 and a fraction of 0.25 the lower limit is 4.
        box.min[i] = minFraction[i] > 0.0f ? lo + (hi - lo) * minFraction[i] : -kUnclipped;
        box.max[i] = maxFraction[i] < 1.0f ? lo + (hi - lo) * maxFraction[i] : kUnclipped;
    }
    return box;
}

namespace {

// The index is the item number, so the order must stay in step with the labels and with the face
// numbers in CornerShown.
const float kFaceNormals[6][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
const char* const kFaceLabels[6] = {"TOP", "BOTTOM", "FRONT", "REAR", "LEFT", "RIGHT"};
const float kAxisDirections[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const char* const kAxisLabels[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Squared(float dx, float dy) { return dx * dx + dy * dy; }

// Whether p lies inside the convex quad q (all four edge cross products of one sign).
bool InsideQuad(const std::array<std::array<float, 2>, 4>& q, float px, float py) {
    // Both signs are counted because opposite faces list their corners in opposite screen winding.
    // A point exactly on an edge gives a zero product and counts as outside.
    int positive = 0, negative = 0;
    for (int k = 0; k < 4; ++k) {
        const auto& a = q[k];
        const auto& b = q[(k + 1) % 4];
        const float cross = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
        if (cross > 0.0f) ++positive;
        if (cross < 0.0f) ++negative;
    }
    return positive == 4 || negative == 4;
}

}  // namespace

OrientationCube::OrientationCube(int width, int height, const Quat& rotation) : height_(height) {
    shown_ = width >= kMinimumWindowSide && height >= kMinimumWindowSide;
    cx_ = static_cast<float>(width) - 89.0f;
    cy_ = 121.0f;
    float m[16];
    // Normalizing first keeps the three vectors at unit length, so the cube does not change size
    // with the quaternion.
    QuaternionToMatrix(m, NormalizedQuat(rotation));
    for (int r = 0; r < 3; ++r) {
        c0_[r] = m[r * 4 + 0];
        c1_[r] = m[r * 4 + 1];
        c2_[r] = m[r * 4 + 2];
    }
}

std::array<float, 2> OrientationCube::Project(const float d[3]) const {
    return {cx_ + kHalfSize * Dot(d, c0_), cy_ + kHalfSize * Dot(d, c1_)};
}

float OrientationCube::Depth(const float d[3]) const { return Dot(d, c2_); }

const float* OrientationCube::FaceNormal(int face) { return kFaceNormals[face]; }
const char* OrientationCube::FaceLabel(int face) { return kFaceLabels[face]; }
float OrientationCube::FaceDepth(int face) const { return Depth(kFaceNormals[face]); }

std::array<float, 2> OrientationCube::FaceCorner(int face, int k) const {
    static const float uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float* n = kFaceNormals[face];
    // The normal fixes one coordinate and uv fills the next two in cyclic order: corner 0 of face
    // 3 is (1, -1, -1).
    const int axis = n[0] != 0.0f ? 0 : (n[1] != 0.0f ? 1 : 2);
    float p[3];
    p[axis] = n[axis];
    p[(axis + 1) % 3] = uv[k][0];
    p[(axis + 2) % 3] = uv[k][1];
    return Project(p);
}

const float* OrientationCube::AxisDirection(int axis) { return kAxisDirections[axis]; }
const char* OrientationCube::AxisLabel(int axis) { return kAxisLabels[axis]; }
float OrientationCube::AxisDepth(int axis) const { return Depth(kAxisDirections[axis]); }

bool OrientationCube::AxisShown(int axis) const {
    const float* d = kAxisDirections[axis];
    // The doubled direction must span at least 1.25 on the screen, so an axis pointing almost
    // straight at or away from the viewer is dropped.
    return 2.0f * std::sqrt(Squared(Dot(d, c0_), Dot(d, c1_))) >= 1.25f;
}

std::array<float, 2> OrientationCube::AxisStart(int axis) const { return Project(kAxisDirections[axis]); }

std::array<float, 2> OrientationCube::AxisBall(int axis) const {
    const float* d = kAxisDirections[axis];
    const float doubled[3] = {2.0f * d[0], 2.0f * d[1], 2.0f * d[2]};
    return Project(doubled);
}

std::array<int, 6> OrientationCube::AxesFarthestFirst() const {
    std::array<int, 6> order{0, 1, 2, 3, 4, 5};
    // Depth grows towards the viewer, so ascending order puts the farthest axis first.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return AxisDepth(a) < AxisDepth(b); });
    return order;
}

std::array<float, 3> OrientationCube::CornerDirection(int corner) {
    // Corner 5 has bits 0 and 2 set and gives (1, -1, 1).
    return {(corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f};
}

std::array<float, 2> OrientationCube::CornerPosition(int corner) const {
    const auto d = CornerDirection(corner);
    return Project(d.data());
}

bool OrientationCube::CornerShown(int corner) const {
    const auto d = CornerDirection(corner);
    // The three faces at the corner: z (0 or 1), x (3 or 2), y (5 or 4).
    const int faces[3] = {d[2] > 0 ? 0 : 1, d[0] > 0 ? 3 : 2, d[1] > 0 ? 5 : 4};
    // One visible face is enough, since the corner then lies on the visible outline or surface of
    // the cube.
    for (int f : faces)
        if (FaceVisible(f)) return true;
    return false;
}

int OrientationCube::HitTest(int x, int y) const {
    if (!shown_) return -1;
    const float px = static_cast<float>(x);
    // The mouse y runs downward while the layout runs upward from the bottom.
    const float py = static_cast<float>(height_ - y);
    // Ball centres lie at most 60 units from the cube's centre and have radius 13, so nothing can
    // be hit beyond 73.
    if (std::fabs(px - cx_) > 73.0f || std::fabs(py - cy_) > 73.0f) return -1;

    const std::array<int, 6> order = AxesFarthestFirst();
    auto hitAxis = [&](int axis) {
        if (!AxisShown(axis)) return false;
        const auto ball = AxisBall(axis);
        return Squared(px - ball[0], py - ball[1]) <= kBallRadius * kBallRadius;
    };
    // Walks the order backwards so that the nearer of two overlapping balls wins.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (AxisDepth(*it) >= 0.0f && hitAxis(*it)) return *it + 6;
    for (int corner = 0; corner < 8; ++corner) {
        if (!CornerShown(corner)) continue;
        const auto p = CornerPosition(corner);
        // The hit radius is 9 units, compared as a square.
        if (Squared(px - p[0], py - p[1]) <= 81.0f) return corner + 12;
    }
    // Comes after the corner dots, which lie on the faces and would otherwise be covered by them.
    // Visible faces do not overlap, so their order is free.
    for (int face = 0; face < 6; ++face) {
        if (!FaceVisible(face)) continue;
        std::array<std::array<float, 2>, 4> quad;
        for (int k = 0; k < 4; ++k) quad[k] = FaceCorner(face, k);
        if (InsideQuad(quad, px, py)) return face;
    }
    // Balls behind the centre come last because the cube hides them where they overlap.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (AxisDepth(*it) < 0.0f && hitAxis(*it)) return *it + 6;
    return -1;
}

int PopupToggleAt(int x, int y, int width, int toolbarWidth, bool elementKindPopup) {
    if (!(y > 78 && y <= 138)) return -1;
    // The button's centre is 30 units from its left edge and the row reaches 120 to either side. A
    // width of 1000 with a toolbar of 400 gives 210, or 278 for the element-kind popup.
    int left = static_cast<int>(std::floor((width - toolbarWidth) / 2.0)) + (elementKindPopup ? 68 : 0) + 30 - 120;
    left = std::max(0, left);
    // Applied after the clamp to 0, so in a window narrower than 240 the row is aligned to the
    // right edge and left turns negative.
    if (left + 240 > width) left = width - 240;
    if (x < left || x >= left + 240) return -1;
    // The offset is 0 to 239 here, so the result is 0 to 3.
    return (x - left) / 60;
}
