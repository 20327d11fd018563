/*
 * Keeps a view's orientation as a quaternion and turns it into the matrices that draw and pick the
 * scene. A drag becomes a small rotation in Trackball, AddQuats puts it on top of the current one,
 * ComputeViewMatrices builds the view and projection, and SceneModelView adds the scene's scale
 * and target. Rotation arrays are stored by rows, Matrix4 by columns; copying one into the other
 * unchanged transposes it. As a result, columns 0, 1 and 2 of a rotation are the model directions
 * that appear right, up and towards the viewer.
 */
#include "views/Camera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kBallRadius = 0.8f;
// Compositions between two rescalings of AddQuats.
constexpr int kRenormalizeCount = 97;
int compositionCount = 0;  // shared by all views; GUI thread only

// Height of the virtual ball at (x, y): the sphere near the centre, a
// hyperbolic sheet beyond 1 / sqrt(2) of the radius.
float ProjectToBall(float x, float y) {
    const float d = std::sqrt(x * x + y * y);
    // Both surfaces have the height 0.8 / sqrt(2), about 0.566, where they meet, so a drag across
    // the border does not jump. The sheet is used only from that distance on, so the division by d
    // never meets zero.
    if (d < kBallRadius * 0.70710678118654752440f) return std::sqrt(kBallRadius * kBallRadius - d * d);
    const float t = kBallRadius / 1.41421356237309504880f;
    return t * t / d;
}

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Dot4(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The rotation matrix (layout of QuaternionToMatrix) with the given columns.
void MatrixFromColumns(const float c0[3], const float c1[3], const float c2[3], float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    for (int r = 0; r < 3; ++r) {
        m[r * 4 + 0] = c0[r];
        m[r * 4 + 1] = c1[r];
        m[r * 4 + 2] = c2[r];
    }
    m[15] = 1.0f;
}

void Column(const float m[16], int c, float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r * 4 + c];
}

// Turns the model axis `axis` towards the viewer by the smallest rotation.
Quat TurnAxisTowardsViewer(const Quat& current, const float axis[3]) {
    // Normalized first because QuaternionToMatrix assumes unit length. The axis must be a unit
    // vector as well, as h and s below are taken as the sine and cosine of the angle between it
    // and the direction to the viewer.
    float r[16];
    QuaternionToMatrix(r, NormalizedQuat(current));
    float c[3], up[3];
    Column(r, 2, c);
    Column(r, 1, up);
    float k[3];
    Cross(c, axis, k);
    const float h = std::sqrt(Dot3(k, k));
    const float s = Dot3(axis, c);
    float cosine = s, sine = h;
    // Parallel directions give no usable turning axis. If the axis already faces the viewer,
    // nothing has to turn.
    if (h < 0.000001f) {
        if (s > 0.0f) return current;
        // Pointing away: half a turn about the screen's up direction.
        k[0] = up[0];
        k[1] = up[1];
        k[2] = up[2];
        cosine = -1.0f;
        sine = 0.0f;
    } else {
        for (float& v : k) v /= h;
    }
    // Rodrigues' formula for the turn about k.
    float turn[3][3];
    // The matrix form of the cross product: multiplying it by v gives k x v.
    const float cross[3][3] = {{0.0f, -k[2], k[1]}, {k[2], 0.0f, -k[0]}, {-k[1], k[0], 0.0f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turn[i][j] = (1.0f - cosine) * k[i] * k[j] + (i == j ? cosine : 0.0f) + sine * cross[i][j];
    float result[16] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            // The turn multiplies from the left, so it acts on each column of r, and column 2, the
            // direction to the viewer, ends up on the requested axis.
            for (int l = 0; l < 3; ++l) sum += turn[i][l] * r[l * 4 + j];
            result[i * 4 + j] = sum;
        }
    result[15] = 1.0f;
    return MatrixToQuaternion(result);
}

// The isometric view from cube corner j (bit 0: +x, bit 1: +y, bit 2: +z).
Quat CornerView(int j) {
    const float k = 0.57735026f;
    const float c[3] = {(j & 1) ? k : -k, (j & 2) ? k : -k, (j & 4) ? k : -k};
    // The z axis minus its part along c, which keeps z upright on the screen. For corner 7 it is
    // (-1/3, -1/3, 2/3) before scaling. No corner lies on the z axis, so the length is never zero.
    float up[3] = {-c[2] * c[0], -c[2] * c[1], 1.0f - c[2] * c[2]};
    const float length = std::sqrt(Dot3(up, up));
    for (float& v : up) v /= length;
    float right[3];
    Cross(up, c, right);
    float m[16];
    MatrixFromColumns(right, up, c, m);
    return MatrixToQuaternion(m);
}

float Interpolate(float a, float b, float s) { return a + (b - a) * s; }

// Zoom and scale change by factors: geometric between two positive values.
float InterpolateFactor(float a, float b, float s) {
    // Equal steps in time give equal ratios: halfway from 1 to 4 is 2, not 2.5. A value of zero or
    // less has no such ratio and is blended linearly.
    if (a > 0.0f && b > 0.0f) return a * std::pow(b / a, s);
    return Interpolate(a, b, s);
}

}  // namespace

void Trackball(Quat& q, float p1x, float p1y, float p2x, float p2y) {
    if (p1x == p2x && p1y == p2y) {
        q = Quat{};
        return;
    }
    const float p1[3] = {p1x, p1y, ProjectToBall(p1x, p1y)};
    const float p2[3] = {p2x, p2y, ProjectToBall(p2x, p2y)};
    float axis[3];
    // The order p2 x p1 fits the transposed use of the rotation in the view matrix; swapping the
    // operands would turn the scene against the drag.
    Cross(p2, p1, axis);
    const float d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    // The chord between two points on a ball of radius R is 2R times the sine of half the angle.
    // Points far outside the ball can give more than 1, as (-2, 0) to (2, 0) gives about 2.5; the
    // clamp makes that a half turn instead of a NaN.
    const float t = std::clamp(std::sqrt(Dot3(d, d)) / (2.0f * kBallRadius), -1.0f, 1.0f);
    const float halfAngle = std::asin(t);
    const float length = std::sqrt(Dot3(axis, axis));
    // Written as a negated test so that a NaN length also gives the identity.
    if (!(length > 0.0f)) {
        q = Quat{};
        return;
    }
    // Scales the axis to the length sin(halfAngle), which together with the cosine makes a unit
    // quaternion.
    const float s = std::sin(halfAngle) / length;
    q = Quat{axis[0] * s, axis[1] * s, axis[2] * s, std::cos(halfAngle)};
}

// Forms the product q2 * q1. Since the view applies the transposed matrix, q1 acts after q2, in
// screen directions; a drag step therefore goes first and the current rotation second. The result
// is built in a local, so dest may be one of the inputs.
void AddQuats(const Quat& q1, const Quat& q2, Quat& dest) {
    const float a[3] = {q1.x, q1.y, q1.z};
    const float b[3] = {q2.x, q2.y, q2.z};
    float bxa[3];
    Cross(b, a, bxa);
    Quat r;
    r.x = a[0] * q2.w + b[0] * q1.w + bxa[0];
    r.y = a[1] * q2.w + b[1] * q1.w + bxa[1];
    r.z = a[2] * q2.w + b[2] * q1.w + bxa[2];
    r.w = q1.w * q2.w - Dot3(a, b);
    if (++compositionCount > kRenormalizeCount) {
        compositionCount = 0;
        const float squares = Dot4(r, r);
        r.x /= squares;
        r.y /= squares;
        r.z /= squares;
        r.w /= squares;
    }
    dest = r;
}

// From zero, the next rescaling falls on the 98th call of AddQuats, so a given series of drags
// gives the same numbers whatever was composed before it.
void ResetQuatCompositionCount() { compositionCount = 0; }

// Expects a unit quaternion: there is no division by its length, so another length would give a
// matrix that is not a pure rotation.
void QuaternionToMatrix(float m[16], const Quat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - z * w);
    m[2] = 2.0f * (z * x + y * w);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y + z * w);
    m[5] = 1.0f - 2.0f * (z * z + x * x);
    m[6] = 2.0f * (y * z - x * w);
    m[7] = 0.0f;
    m[8] = 2.0f * (z * x - y * w);
    m[9] = 2.0f * (y * z + x * w);
    m[10] = 1.0f - 2.0f * (y * y + x * x);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

Quat MatrixToQuaternion(const float m[16]) {
    auto at = [m](int r, int c) { return m[r * 4 + c]; };
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    Quat q;
    // With a positive trace, w is at least one half and can be divided by. Near a half turn it
    // approaches zero, so the branches below take the root from the largest diagonal element
    // instead. For diag(1, -1, -1) the trace is -1, s is 4 and the result is (1, 0, 0, 0).
    if (trace > 0.0f) {
        const float s = 0.5f / std::sqrt(trace + 1.0f);
        q.w = 0.25f / s;
        q.x = (at(2, 1) - at(1, 2)) * s;
        q.y = (at(0, 2) - at(2, 0)) * s;
        q.z = (at(1, 0) - at(0, 1)) * s;
        return q;
    }
    int i = 0;
    if (at(1, 1) >= at(0, 0)) i = 1;
    if (at(2, 2) >= at(i, i)) i = 2;
    if (i == 0) {
        const float s = 2.0f * std::sqrt(1.0f + at(0, 0) - at(1, 1) - at(2, 2));
        q.w = (at(2, 1) - at(1, 2)) / s;
        q.x = 0.25f * s;
        q.y = (at(0, 1) + at(1, 0)) / s;
        q.z = (at(0, 2) + at(2, 0)) / s;
    } else if (i == 1) {
        const float s = 2.0f * std::sqrt(1.0f + at(1, 1) - at(0, 0) - at(2, 2));
        q.w = (at(0, 2) - at(2, 0)) / s;
        q.x = (at(0, 1) + at(1, 0)) / s;
        q.y = 0.25f * s;
        q.z = (at(1, 2) + at(2, 1)) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + at(2, 2) - at(0, 0) - at(1, 1));
        q.w = (at(1, 0) - at(0, 1)) / s;
        q.x = (at(0, 2) + at(2, 0)) / s;
        q.y = (at(1, 2) + at(2, 1)) / s;
        q.z = 0.25f * s;
    }
    return q;
}

Quat NormalizedQuat(const Quat& q) {
    const float length = std::sqrt(Dot4(q, q));
    // A zero, infinite or NaN length has no direction to keep, so the identity stands in.
    if (!(length > 0.0f) || !std::isfinite(length)) return Quat{};
    return Quat{q.x / length, q.y / length, q.z / length, q.w / length};
}

CameraState Camera::State() const {
    CameraState s;
    // Repeated compositions let the length drift, and CameraAnimation takes the angle between two
    // states from their dot product, which needs unit quaternions.
    s.rotation = NormalizedQuat(rotation);
    s.pan[0] = pan[0];
    s.pan[1] = pan[1];
    s.zoom = zoom;
    for (int i = 0; i < 3; ++i) s.target[i] = target[i];
    s.sceneScale = sceneScale;
    return s;
}

// Leaves perspective, fitPending and keepTarget as they are; a restored state does not change the
// projection type or cancel a waiting fit.
void Camera::SetState(const CameraState& s) {
    rotation = s.rotation;
    pan[0] = s.pan[0];
    pan[1] = s.pan[1];
    zoom = s.zoom;
    for (int i = 0; i < 3; ++i) target[i] = s.target[i];
    sceneScale = s.sceneScale;
}

Quat InitialViewRotation() {
    Quat rotation;
    Trackball(rotation, 0.0f, 0.0f, 0.0f, 0.0f);
    Quat turn;
    // The chord of this short drag is about 0.181, which is 0.113 of the ball's diameter and gives
    // a tilt of about 13 degrees.
    Trackball(turn, 0.0f, 0.0f, 0.15f, 0.1f);
    AddQuats(turn, rotation, rotation);
    return rotation;
}

float ZoomForRadius(float r, int width, int height, bool perspective, int clearance) {
    if (!(r > 0.0f)) return 1.0f;
    float a = 1.0f;
    if (width >= 1 && height >= 1) {
        // A window narrower than it is high limits the fit by its width; a wider one is limited by
        // its height and keeps 1.
        a = std::min(static_cast<float>(width) / static_cast<float>(height), 1.0f);
        if (clearance > 0) {
            // The share of the height left after a strip of clearance pixels at top and bottom:
            // 100 of 1000 pixels leaves 0.8. The floor of 0.5 stops a small window from shrinking
            // the scene further.
            const float left = static_cast<float>(height - 2 * clearance) / static_cast<float>(height);
            a = std::min(a, std::max(left, 0.5f));
        }
    }
    // The orthographic half height is 2 * zoom, so a sphere of radius r fills 92 % of it.
    if (!perspective) return r / (1.84f * a);
    // 0.38107648 is 0.92 * tan(22.5 degrees), the same 92 % of the 45 degree view. A sphere
    // touching that cone lies r / sin(angle) from the eye, and the eye stands at 5 * zoom.
    return r / std::sin(std::atan(0.38107648f * a)) / 5.0f;
}

void FitCamera(Camera& camera, const DrawnBounds& bounds,
               const std::function<float(const float centre[3])>& radiusAbout, int width, int height,
               int clearance) {
    float extent = 0.0f;
    for (int i = 0; i < 3; ++i) extent = std::max(extent, bounds.max[i] - bounds.min[i]);
    // Makes the longest side 2 units long: a side of 10 gives 0.2. Bounds without extent keep the
    // scale 1, which avoids a division by zero.
    camera.sceneScale = extent > 0.0f ? 2.0f / extent : 1.0f;
    if (!camera.keepTarget) {
        for (int i = 0; i < 3; ++i) camera.target[i] = 0.5f * (bounds.min[i] + bounds.max[i]);
        // The target must be set first, since the radius is measured about it. The radius is in
        // model units and is scaled before it is turned into a zoom.
        const float r = radiusAbout ? radiusAbout(camera.target) : 0.0f;
        camera.zoom = ZoomForRadius(r * camera.sceneScale, width, height, camera.perspective, clearance);
        camera.pan[0] = 0.0f;
        camera.pan[1] = 0.0f;
    }
    // Both flags serve a single fit: the next one centres the scene again unless keepTarget is set
    // anew.
    camera.fitPending = false;
    camera.keepTarget = false;
}

std::optional<Quat> StandardViewRotation(int view, const Quat& current) {
    static const float s = std::sqrt(2.0f) * 0.5f;
    switch (view) {
        // Cases 0 to 5 look from +z, -z, -x, +x, -y and +y. The screen's up direction is +y for
        // the first, -y for the second and +z for the other four.
        case 0: return Quat{0.0f, 0.0f, 0.0f, 1.0f};
        case 1: return Quat{1.0f, 0.0f, 0.0f, 0.0f};
        case 2: return Quat{-0.5f, 0.5f, 0.5f, -0.5f};
        case 3: return Quat{0.5f, 0.5f, 0.5f, 0.5f};
        case 4: return Quat{s, 0.0f, 0.0f, s};
        case 5: return Quat{0.0f, s, s, 0.0f};
        default: break;
    }
    if (view >= 6 && view <= 11) {
        float axis[3] = {0.0f, 0.0f, 0.0f};
        // Pairs of views share an axis, the positive direction first: view 9 gives index 1 and an
        // odd remainder, so -y.
        axis[(view - 6) / 2] = (view - 6) % 2 == 0 ? 1.0f : -1.0f;
        return TurnAxisTowardsViewer(current, axis);
    }
    if (view >= 12 && view <= 19) return CornerView(view - 12);
    return std::nullopt;
}

void CameraAnimation::Start(const CameraState& from, const CameraState& to, std::int64_t nowNs) {
    from_ = from;
    to_ = to;
    // q and -q are the same rotation. Flipping the end when the dot product is negative makes the
    // animation take the shorter way.
    if (Dot4(from_.rotation, to_.rotation) < 0.0f) {
        to_.rotation.x = -to_.rotation.x;
        to_.rotation.y = -to_.rotation.y;
        to_.rotation.z = -to_.rotation.z;
        to_.rotation.w = -to_.rotation.w;
    }
    startNs_ = nowNs;
}

CameraState CameraAnimation::At(std::int64_t nowNs, bool& finished) const {
    const double elapsed = static_cast<double>(nowNs - startNs_) / static_cast<double>(kDurationNs);
    // A time before the start counts as 0 and one past the end as 1. At the end to_ is returned as
    // stored, so no rounding from the blend remains.
    const float m = static_cast<float>(std::clamp(elapsed, 0.0, 1.0));
    finished = m >= 1.0f;
    if (finished) return to_;
    // Eases in and out, with zero speed at both ends: a quarter of the time gives 0.15625 of the
    // way.
    const float s = (3.0f - 2.0f * m) * m * m;

    CameraState state;
    // Rounding can lift the dot product of unit quaternions above 1, where acos would give NaN.
    const float d = std::min(Dot4(from_.rotation, to_.rotation), 1.0f);
    float wa = 1.0f - s, wb = s;
    // Nearly equal rotations would divide by a sine close to zero, so they keep the linear
    // weights; normalizing the sum corrects its length.
    if (d < 0.9995f) {
        const float theta = std::acos(d);
        const float sine = std::sin(theta);
        wa = std::sin((1.0f - s) * theta) / sine;
        wb = std::sin(s * theta) / sine;
    }
    const Quat& a = from_.rotation;
    const Quat& b = to_.rotation;
    state.rotation = NormalizedQuat(
        Quat{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
    for (int i = 0; i < 2; ++i) state.pan[i] = Interpolate(from_.pan[i], to_.pan[i], s);
    for (int i = 0; i < 3; ++i) state.target[i] = Interpolate(from_.target[i], to_.target[i], s);
    state.zoom = InterpolateFactor(from_.zoom, to_.zoom, s);
    state.sceneScale = InterpolateFactor(from_.sceneScale, to_.sceneScale, s);
    return state;
}

Matrix4 IdentityMatrix() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// Applies b first and then a to a column vector; element (row, c) is at c * 4 + row.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = sum;
        }
    return r;
}

std::array<float, 4> Transform(const Matrix4& m, float x, float y, float z) {
    std::array<float, 4> r{};
    for (int row = 0; row < 4; ++row) r[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    return r;
}

namespace {

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m = IdentityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix4 Orthographic(float left, float right, float bottom, float top, float nearPlane, float farPlane) {
    Matrix4 m{};
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    // The eye looks along -z: z = -nearPlane maps to -1 and z = -farPlane to +1.
    m[10] = -2.0f / (farPlane - nearPlane);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m[15] = 1.0f;
    return m;
}

Matrix4 Perspective(float fovyDegrees, float aspect, float nearPlane, float farPlane) {
    const double radians = fovyDegrees / 2.0 * 3.14159265358979323846 / 180.0;
    const float f = static_cast<float>(std::cos(radians) / std::sin(radians));
    Matrix4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    // Puts -z, the distance in front of the eye, into w, so the later division by w makes distant
    // things smaller.
    m[11] = -1.0f;
    m[14] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

}  // namespace

ViewMatrices ComputeViewMatrices(const Camera& camera, int width, int height, const DrawnBounds& bounds,
                                 bool hasVertices, float deformationScale, float maxDisplacement) {
    ViewMatrices v;
    // In perspective, zooming moves the eye; otherwise the eye stays at 5 and the zoom sets the
    // box below. At the target the half heights are about 2.07 and 2 times the zoom, so switching
    // the projection changes the size only slightly.
    const float eye = camera.perspective ? 5.0f * camera.zoom : 5.0f;
    float rotation[16];
    QuaternionToMatrix(rotation, camera.rotation);
    Matrix4 r;
    std::copy(rotation, rotation + 16, r.begin());
    // Read from the right: rotate about the target, pan along the screen axes, then move away from
    // the eye. Panning after the rotation keeps it aligned with the screen.
    v.modelView = Multiply(Multiply(Translation(0.0f, 0.0f, -eye), Translation(camera.pan[0], camera.pan[1], 0.0f)), r);

    v.nearPlane = 0.1f;
    v.farPlane = 100.0f;
    if (hasVertices) {
        float diagonal = 0.0f;
        float centre[3];
        for (int i = 0; i < 3; ++i) {
            const float side = bounds.max[i] - bounds.min[i];
            diagonal += side * side;
            // The view matrix does not yet contain scale or target, so the centre is brought into
            // its units here, as SceneModelView does for the scene.
            centre[i] = (0.5f * (bounds.min[i] + bounds.max[i]) - camera.target[i]) * camera.sceneScale;
        }
        // The radius of a sphere around the bounds, enlarged by the largest scaled displacement so
        // that the deformed shape is not clipped.
        const float r0 = (0.5f * std::sqrt(diagonal) + std::fabs(deformationScale) * maxDisplacement) * camera.sceneScale;
        const float d = -Transform(v.modelView, centre[0], centre[1], centre[2])[2];
        if (r0 > 0.0f) {
            // With d = 5 and r0 = 1 the planes are at 15 and 3.5.
            v.farPlane = d + 10.0f * r0;
            v.nearPlane = d - 1.5f * r0;
            // When the eye is close to or inside the scene, d - 1.5 * r0 may be zero or negative;
            // the floor ties the near plane to a thousandth of the far distance.
            if (camera.perspective) v.nearPlane = std::max(v.nearPlane, v.farPlane * 0.001f);
            // Equal planes would make the projection divide by zero.
            if (v.farPlane <= v.nearPlane) v.farPlane = v.nearPlane + 1.0f;
        }
    }

    const float aspect = static_cast<float>(width) / static_cast<float>(height == 0 ? 1 : height);
    if (camera.perspective) {
        v.projection = Perspective(45.0f, aspect, v.nearPlane, v.farPlane);
    } else {
        const float z = camera.zoom;
        v.projection = Orthographic(-2.0f * z * aspect, 2.0f * z * aspect, -2.0f * z, 2.0f * z, v.nearPlane, v.farPlane);
    }
    return v;
}

Matrix4 SceneModelView(const Matrix4& modelView, const Camera& camera) {
    Matrix4 scale = IdentityMatrix();
    scale[0] = scale[5] = scale[10] = camera.sceneScale;
    // Read from the right: the target moves to the origin, the scene is scaled about it, and then
    // the view applies. The target is therefore the point the scene turns about.
    return Multiply(Multiply(modelView, scale), Translation(-camera.target[0], -camera.target[1], -camera.target[2]));
}

std::optional<std::array<double, 3>> ProjectToWindow(const Matrix4& sceneModelView, const Matrix4& projection,
                                                     int width, int height, float x, float y, float z) {
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = double(sceneModelView[r]) * x + double(sceneModelView[4 + r]) * y + double(sceneModelView[8 + r]) * z +
                 double(sceneModelView[12 + r]);
    for (int r = 0; r < 4; ++r)
        clip[r] = double(projection[r]) * eye[0] + double(projection[4 + r]) * eye[1] +
                  double(projection[8 + r]) * eye[2] + double(projection[12 + r]) * eye[3];
    // In perspective w is the distance in front of the eye, so a point in the eye's own plane has
    // no image.
    if (clip[3] == 0.0) return std::nullopt;
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    // Maps -1 to 1 onto the window, with y counted upwards and depth 0 at the near plane. The
    // centre of an 800 x 600 window is (400, 300).
    return std::array<double, 3>{(nx * 0.5 + 0.5) * width, (ny * 0.5 + 0.5) * height, nz * 0.5 + 0.5};
}
