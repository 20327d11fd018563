/*
 * Turns mouse motion over a 3D view into new values for point, length and angle handles.
 * HandleProjection maps model points to the screen and back, and the controller uses it to find
 * what the cursor is on. A press stores the start values and the screen motion per unit of value
 * in dragState_. Moves compute the new value from that stored state, and the release ends the
 * grab. Handlers report what the caller must do through Effect. Callbacks for intermediate values
 * run later, when the caller answers postNotify with TakeNotification, while the final callback
 * runs inside MouseUp.
 */
#include "views/EditHandles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace {

using Vec = std::array<double, 3>;

Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Reads three consecutive entries starting at `at`, so `at` may be 8 at most; the callers use 0, 3
// and 6.
Vec Part(const std::array<double, 11>& v, int at) { return {v[at], v[at + 1], v[at + 2]}; }

// Matrix times column vector. The matrix is column-major, so row r of column c sits at c * 4 + r
// and a translation is in entries 12 to 14.
std::array<double, 4> Times(const std::array<double, 16>& m, const std::array<double, 4>& p) {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r] += m[c * 4 + r] * p[c];
    return out;
}

// Column-major product a * b: applied to a point, b acts first and a second. Unproject relies on
// this order to combine projection and model-view.
std::array<double, 16> MultiplyD(const std::array<double, 16>& a, const std::array<double, 16>& b) {
    std::array<double, 16> out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return out;
}

// Inverse of a 4 x 4 matrix by cofactors; false when singular.
bool Invert(const std::array<double, 16>& m, std::array<double, 16>& inv) {
    // Each entry is a signed 3 x 3 minor. Transposing the input only transposes the result, so the
    // same formulas serve column-major matrices. `inv` is overwritten even when the function
    // returns false.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // The finiteness test also catches NaN and overflow, which a comparison with zero alone would
    // let through to the division.
    if (det == 0.0 || !std::isfinite(det)) return false;
    for (double& v : inv) v /= det;
    return true;
}

// False for an empty result as well as for a depth outside [0, 1], so a caller may dereference the
// point once this has returned true.
bool InDepth(const std::optional<Vec>& p) { return p && (*p)[2] >= 0.0 && (*p)[2] <= 1.0; }

// Distance from (x, y) to the segment a-b on the screen.
double SegmentDistance(double x, double y, const Vec& a, const Vec& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double length2 = dx * dx + dy * dy;
    // t is the place of the perpendicular foot along the segment, clamped so that points past an
    // end measure to that end. For a = (0, 0), b = (10, 0) and the cursor at (13, 4), t goes from
    // 1.3 to 1 and the distance is 5. A segment of no length keeps t = 0 and measures to a.
    double t = length2 > 0 ? ((x - a[0]) * dx + (y - a[1]) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy));
}

}  // namespace

// The radius matters for angle handles only, so callers dealing with points and lengths pass 0.
std::array<double, 3> EditHandleView::Position(double radius) const {
    switch (kind) {
        case Point: return Add(anchor, Part(values, 0));
        // The value is multiplied by the drawn length per unit: a value of 3 with values[9] = 0.5
        // puts the handle 1.5 along the direction. MouseDown applies the same factor to the mouse
        // motion, and the two must agree.
        case Length: return Add(anchor, Scale(Part(values, 3), values[9] * values[0]));
        case Angle: {
            const double theta = values[0] * std::numbers::pi / 180.0;
            const Vec axis = Part(values, 3), ref = Part(values, 6);
            // Rotates the zero direction about the axis, which holds when both are unit vectors at
            // right angles. With axis z, zero direction x, 90 degrees and radius 2 the handle lies
            // at anchor + (0, 2, 0). AngleAt measures against the same Cross(axis, ref), so both
            // turn the same way.
            return Add(anchor, Scale(Add(Scale(ref, std::cos(theta)), Scale(Cross(axis, ref), std::sin(theta))), radius));
        }
        default: return anchor;
    }
}

HandleProjection HandleProjection::From(const Matrix4& sceneModelView, const Matrix4& projection, int width,
                                        int height) {
    HandleProjection p;
    for (int i = 0; i < 16; ++i) {
        p.modelView[i] = sceneModelView[i];
        p.projection[i] = projection[i];
    }
    p.width = width;
    p.height = height;
    return p;
}

std::optional<std::array<double, 3>> HandleProjection::Project(const std::array<double, 3>& p) const {
    const auto clip = Times(projection, Times(modelView, {p[0], p[1], p[2], 1.0}));
    // Only w = 0 is refused. A point with negative w still gets coordinates, which is why callers
    // test the depth with InDepth before using them.
    if (clip[3] == 0.0) return std::nullopt;
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    // Maps -1..1 to the window and flips y: in a window 800 wide, nx = 0 gives x = 400, and ny = 1
    // gives y = 0, the top edge.
    return Vec{(nx * 0.5 + 0.5) * width, height - (ny * 0.5 + 0.5) * height, nz * 0.5 + 0.5};
}

std::optional<std::array<double, 3>> HandleProjection::Unproject(double x, double y, double depth) const {
    std::array<double, 16> inverse;
    if (width <= 0 || height <= 0 || !Invert(MultiplyD(projection, modelView), inverse)) return std::nullopt;
    // Undoes the window mapping of Project step by step, including the y flip. The size check
    // above keeps these divisions from dividing by zero.
    const std::array<double, 4> ndc{2.0 * x / width - 1.0, 2.0 * (height - y) / height - 1.0, 2.0 * depth - 1.0, 1.0};
    const auto p = Times(inverse, ndc);
    if (p[3] == 0.0) return std::nullopt;
    return Vec{p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

double HandleProjection::PixelLength70(const std::array<double, 3>& p) const {
    const auto s = Project(p);
    if (!InDepth(s)) return 0.0;
    // Steps one unit to the right at the same depth, converts back to model space and takes the
    // distance as the length of one unit. Under perspective the result therefore grows with
    // distance from the eye. A return of 0 means no usable length, and HitTest and MouseDown test
    // for it.
    const auto q = Unproject((*s)[0] + 1.0, (*s)[1], (*s)[2]);
    if (!q) return 0.0;
    return std::sqrt(Dot(Sub(*q, p), Sub(*q, p))) * 70.0;
}

// The axis counts for point handles only; one outside 0..2, such as the -1 of no grab, is shown as
// X. Values are printed with six significant digits, and snprintf cuts a long text to fit the
// buffer.
std::string EditHandleValueLabel(const EditHandleView& handle, int axis) {
    char text[128];
    const char* label = handle.label.c_str();
    if (handle.kind == EditHandleView::Length)
        std::snprintf(text, sizeof text, "%s = %.6g", label, handle.values[0]);
    else if (handle.kind == EditHandleView::Angle)
        std::snprintf(text, sizeof text, "%s = %.6g deg", label, handle.values[0]);
    else {
        const int a = axis < 0 || axis > 2 ? 0 : axis;
        std::snprintf(text, sizeof text, "%s%c = %.6g", label, "XYZ"[a], handle.values[a]);
    }
    return text;
}

double SnapStep(double sx, double sy) {
    const double r = std::hypot(sx, sy);
    // One unit of mouse motion changes the value by 1 / r. With r = 40 that is 0.025, whose
    // logarithm of about -1.6 is floored to -2, giving a step of 0.01. r must not be 0; MouseDown
    // refuses a grab whose displacement is that small.
    return std::pow(10.0, std::floor(std::log10(1.0 / r)));
}

double AngleDelta(double from, double to) {
    double d = to - from;
    // Removes whole turns so that the short way round remains: from 170 to -170 the difference is
    // -340, and adding 360 gives 20.
    d -= 360.0 * std::round(d / 360.0);
    return d;
}

EditHandleController::Effect EditHandleController::SetHandles(std::vector<EditHandleView> handles,
                                                               EditHandleDragCallback onDrag) {
    Effect effect;
    // Handles are matched by position, and "same" means an equal count with equal kinds in the
    // same order. Only then do the stored indices still point at the handles they were taken for.
    bool same = handles.size() == handles_.size();
    for (std::size_t i = 0; same && i < handles.size(); ++i) same = handles[i].kind == handles_[i].kind;
    if (!same || handles.empty()) {
        // Must be read before the next line resets grabbedHandle_, or the caller would never be
        // told to give the mouse back.
        effect.releaseCapture = grabbedHandle_ >= 0;
        activeHandle_ = hoveredHandle_ = hoveredAxis_ = grabbedHandle_ = grabbedAxis_ = -1;
        dragNotifyPending_ = false;
    }
    // A surviving grab implies the same structure, so the index is valid in both lists. The
    // dragged values have to be copied before handles_ is replaced; otherwise an update computed
    // from an older value would make the handle jump back under the mouse.
    if (grabbedHandle_ >= 0)
        for (int i = 0; i < 3; ++i) handles[grabbedHandle_].values[i] = handles_[grabbedHandle_].values[i];
    handles_ = std::move(handles);
    onDrag_ = std::move(onDrag);
    // A lone point handle becomes active by itself, so its axes can be grabbed without a click
    // first. With several, none is chosen and MouseDown activates the one clicked.
    if (activeHandle_ < 0) {
        int points = 0, last = -1;
        for (std::size_t i = 0; i < handles_.size(); ++i)
            if (handles_[i].kind == EditHandleView::Point) {
                ++points;
                last = static_cast<int>(i);
            }
        if (points == 1) activeHandle_ = last;
    }
    effect.refresh = true;
    return effect;
}

double EditHandleController::RadiusOf(const EditHandleView& h, const HandleProjection& view) const {
    if (h.kind != EditHandleView::Angle) return 0.0;
    if (h.values[10] > 0) return h.values[10];
    // PixelLength70 gives the length of 70 units, so 60 / 70 of it is 60 units on the screen
    // whatever the zoom. The result is 0 when the anchor does not project within the depth range.
    return 60.0 / 70.0 * view.PixelLength70(h.anchor);
}

// Tests the axes of the active point handle first, then the length and angle handles. An inactive
// point handle is not found here; MouseDown looks for those separately.
EditHandleController::Hit EditHandleController::HitTest(const HandleProjection& view, double x, double y) const {
    Hit hit;
    double best = 8.0;
    if (activeHandle_ >= 0 && activeHandle_ < static_cast<int>(handles_.size()) &&
        handles_[activeHandle_].kind == EditHandleView::Point) {
        const EditHandleView& h = handles_[activeHandle_];
        const Vec p = h.Position(0);
        const double t = view.PixelLength70(p);
        const auto sp = view.Project(p);
        if (t > 0 && InDepth(sp)) {
            // An axis must be closer than 7 units, while length and angle handles are allowed up
            // to 8.
            double axisBest = 7.0;
            for (int i = 0; i < 3; ++i) {
                if (h.locked[i]) continue;
                Vec tip = p;
                // Each axis is tested as a segment from the handle to a tip t away in model space,
                // which is 70 units on the screen when the axis lies across the view and shorter
                // when it is tilted.
                tip[i] += t;
                const auto st = view.Project(tip);
                if (!InDepth(st)) continue;
                const double d = SegmentDistance(x, y, *sp, *st);
                if (d < axisBest) {
                    axisBest = d;
                    hit = {activeHandle_, i};
                }
            }
            // A length or angle handle now has to be closer than the axis already hit. With an
            // axis at 5 units, a handle at 6 loses, though it would win if no axis were near.
            if (hit.handle >= 0) best = axisBest;
        }
    }
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        const EditHandleView& h = handles_[i];
        // Length and angle handles have a single value, so only the first lock flag applies to
        // them.
        if ((h.kind != EditHandleView::Length && h.kind != EditHandleView::Angle) || h.locked[0]) continue;
        const auto s = view.Project(h.Position(RadiusOf(h, view)));
        if (!InDepth(s)) continue;
        const double d = std::hypot((*s)[0] - x, (*s)[1] - y);
        if (d < best) {
            best = d;
            hit = {static_cast<int>(i), 0};
        }
    }
    return hit;
}

std::optional<double> EditHandleController::AngleAt(const EditHandleView& h, const HandleProjection& view, double x,
                                                    double y) {
    // The cursor stands for a line of sight, taken from its points at depth 0 and depth 1, which
    // is then cut with the plane through the anchor at right angles to the axis.
    const auto a = view.Unproject(x, y, 0.0), b = view.Unproject(x, y, 1.0);
    if (!a || !b) return std::nullopt;
    const Vec d = Sub(*b, *a), n = Part(h.values, 3), ref = Part(h.values, 6);
    const double nd = Dot(n, d);
    // When the line of sight runs almost within the plane, the intersection is far away or missing
    // and a tiny mouse motion would swing the angle wildly. For a unit axis the limit is a sine of
    // 0.001.
    if (std::abs(nd) < 0.001 * std::sqrt(Dot(d, d))) return std::nullopt;
    const Vec i = Add(*a, Scale(d, Dot(n, Sub(h.anchor, *a)) / nd));
    const Vec v = Sub(i, h.anchor);
    // u and w are the components along the zero direction and a quarter turn from it, so a cursor
    // straight along Cross(n, ref) reads 90 degrees. At the centre both are 0 and there is no
    // angle.
    const double u = Dot(ref, v), w = Dot(Cross(n, ref), v);
    if (u == 0.0 && w == 0.0) return std::nullopt;
    return std::atan2(w, u) * 180.0 / std::numbers::pi;
}

// Grabs what HitTest finds, or else activates the nearest point handle. A hit that cannot be
// dragged in this view still consumes the press but starts no grab, because grabbedHandle_ is set
// only after the checks have passed.
EditHandleController::Effect EditHandleController::MouseDown(const HandleProjection* view, double x, double y,
                                                              bool pickMode) {
    Effect effect;
    if (handles_.empty() || pickMode || !view) return effect;
    const Hit hit = HitTest(*view, x, y);
    if (hit.handle >= 0) {
        effect.consumed = true;
        const EditHandleView& h = handles_[hit.handle];
        if (h.kind == EditHandleView::Angle) {
            const auto angle = AngleAt(h, *view, x, y);
            if (!angle) return effect;
            // Entry 7 holds the cursor angle last seen and entry 8 the turn summed up since the
            // press; MouseMove updates both.
            dragState_[7] = *angle;
            dragState_[8] = 0.0;
        } else {
            Vec direction{0, 0, 0};
            if (h.kind == EditHandleView::Length)
                direction = Part(h.values, 3);
            else
                direction[hit.axis] = 1.0;
            const Vec p = h.Position(0);
            const double u = view->PixelLength70(p);
            const auto s0 = view->Project(p), s1 = view->Project(Add(p, Scale(direction, u)));
            if (u <= 0 || !InDepth(s0) || !InDepth(s1)) return effect;
            const double scale = h.kind == EditHandleView::Length ? h.values[9] : 1.0;
            // Entries 5 and 6 are the screen displacement per unit of value. If u = 2 model units
            // cover 70 units to the right, one model unit is 35, and a length handle with
            // values[9] = 0.5 moves 17.5 per unit of value.
            dragState_[5] = ((*s1)[0] - (*s0)[0]) / u * scale;
            dragState_[6] = ((*s1)[1] - (*s0)[1]) / u * scale;
            // A direction pointing almost straight at the viewer barely moves on the screen.
            // MouseMove divides by this squared length, so such a grab is refused.
            if (dragState_[5] * dragState_[5] + dragState_[6] * dragState_[6] < 1e-12) return effect;
        }
        // The values at the press are kept because MouseMove computes from them and the total
        // motion, so rounding does not add up from move to move.
        for (int i = 0; i < 3; ++i) dragState_[i] = h.values[i];
        grabbedHandle_ = hit.handle;
        grabbedAxis_ = hit.axis;
        dragState_[3] = x;
        dragState_[4] = y;
        effect.capture = effect.refresh = true;
        return effect;
    }
    // Nothing to drag was hit, so the press may choose another point handle. Locked ones can be
    // chosen too, and the mouse is not captured.
    int nearest = -1;
    double best = 8.0;
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i].kind != EditHandleView::Point) continue;
        const auto s = view->Project(handles_[i].Position(0));
        if (!InDepth(s)) continue;
        const double d = std::hypot((*s)[0] - x, (*s)[1] - y);
        if (d < best) {
            best = d;
            nearest = static_cast<int>(i);
        }
    }
    if (nearest < 0) return effect;
    activeHandle_ = nearest;
    // The hovered axis belonged to the handle active before, so it is dropped until the next move.
    hoveredHandle_ = hoveredAxis_ = -1;
    effect.consumed = effect.refresh = true;
    return effect;
}

EditHandleController::Effect EditHandleController::MouseMove(const HandleProjection* view, double x, double y,
                                                              bool dragging, bool pickMode) {
    Effect effect;
    // Without a grab a move only updates the hover, and a redraw is requested just when the
    // hovered handle or axis changes. Once a grab is held, `dragging` and `pickMode` no longer
    // matter.
    if (grabbedHandle_ < 0) {
        if (dragging || handles_.empty() || pickMode || !view) return effect;
        const Hit hit = HitTest(*view, x, y);
        if (hit.handle != hoveredHandle_ || hit.axis != hoveredAxis_) {
            hoveredHandle_ = hit.handle;
            hoveredAxis_ = hit.axis;
            effect.refresh = true;
        }
        return effect;
    }
    effect.consumed = true;
    EditHandleView& h = handles_[grabbedHandle_];
    int m = 0;
    double value = 0.0;
    if (h.kind == EditHandleView::Angle) {
        if (!view) return effect;
        const auto a = AngleAt(h, *view, x, y);
        if (!a) return effect;
        // Summing short differences carries the drag across the jump of atan2: going from 179 to
        // -179 adds 2, not -358. The value can thus pass 360 and count several turns.
        dragState_[8] += AngleDelta(dragState_[7], *a);
        dragState_[7] = *a;
        // Angles snap to whole degrees. The sum in dragState_[8] stays unrounded, so slow motion
        // is not lost.
        value = std::round(dragState_[0] + dragState_[8]);
    } else {
        m = h.kind == EditHandleView::Point ? grabbedAxis_ : 0;
        const double sx = dragState_[5], sy = dragState_[6];
        const double r2 = sx * sx + sy * sy;
        const double step = SnapStep(sx, sy);
        // Projects the mouse motion onto the handle's screen direction and divides by its squared
        // length to get a change of value. With sx = 40, sy = 0, a start of 0.123 and 10 units to
        // the right, raw is 0.373. The value itself is snapped, not the change, so a step of 0.01
        // gives 0.37.
        const double raw = ((y - dragState_[4]) * sy + (x - dragState_[3]) * sx) / r2 + dragState_[m];
        value = std::round(raw / step) * step;
    }
    // Motion within one snap step causes neither a redraw nor a notification.
    if (value == h.values[m]) return effect;
    h.values[m] = value;
    effect.refresh = true;
    // At most one notification is outstanding. Further moves just change the values, and
    // TakeNotification delivers the latest, so a slow callback does not build up a queue.
    if (!dragNotifyPending_) {
        dragNotifyPending_ = true;
        effect.postNotify = true;
    }
    return effect;
}

void EditHandleController::TakeNotification() {
    if (!dragNotifyPending_ || grabbedHandle_ < 0 || !onDrag_) return;
    // Cleared before the call, so a move handled during the callback can post a new notification.
    dragNotifyPending_ = false;
    const auto& v = handles_[grabbedHandle_].values;
    // The values and the callback are copied because the callback may call SetHandles, which
    // replaces both handles_ and onDrag_ while it is still running.
    const double copy[3] = {v[0], v[1], v[2]};
    EditHandleDragCallback call = onDrag_;
    call(grabbedHandle_, copy, false);
}

EditHandleController::Effect EditHandleController::MouseUp() {
    Effect effect;
    if (grabbedHandle_ < 0) return effect;
    const int index = grabbedHandle_;
    // The grab and the pending flag are cleared before the final callback. A SetHandles made from
    // inside it then takes the values it is given instead of keeping the dragged ones, and no
    // intermediate notification can follow the final one.
    grabbedHandle_ = grabbedAxis_ = -1;
    dragNotifyPending_ = false;
    effect.consumed = effect.refresh = effect.releaseCapture = true;
    if (onDrag_) {
        const auto& v = handles_[index].values;
        const double copy[3] = {v[0], v[1], v[2]};
        EditHandleDragCallback call = onDrag_;
        call(index, copy, true);
    }
    return effect;
}
