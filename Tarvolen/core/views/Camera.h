// The camera of the 3D view, without a window: a virtual-trackball rotation
// held as a quaternion, a zoom, a pan in the screen plane, a centre of rotation
// (target) and a model-to-view scale, seen through an orthographic projection
// or a 45-degree perspective.
//
// A model point p is drawn at sceneScale (p - target), turned by the rotation,
// shifted by the pan and looked at from (0, 0, 5) (orthographic) or
// (0, 0, 5 zoom) (perspective) along -z with +y up. The orthographic window
// spans 2 zoom in height above and below its centre, so a larger zoom shows
// more of the scene.
//
// Matrices are computed here, on the CPU, in OpenGL's column-major layout
// (element (row r, column c) at index 4 c + r): the window layer loads them as
// they are, and tests check them without a display.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// A rotation as a quaternion (x, y, z, w).
struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// The rotation of a trackball drag from p1 to p2, both in normalised window
// coordinates (-1 to 1, y upward), on a virtual ball of radius 0.8 that turns
// into a hyperbolic sheet away from its centre. Equal points give (0, 0, 0, 1);
// a drag longer than 1.6 is a half turn.
void Trackball(Quat& q, float p1x, float p1y, float p2x, float p2y);

// The rotation q1 followed by q2, into dest (dest may be q2). Compositions are
// counted on one counter for all views (GUI thread only): on every 98th call
// the result is divided by the sum of the squares of its components, which
// pulls a quaternion that drifted from unit length back towards it.
void AddQuats(const Quat& q1, const Quat& q2, Quat& dest);
// Sets the composition counter back to 0 (tests that count compositions).
void ResetQuatCompositionCount();

// The rotation matrix of q as a 4 x 4 float array, row by row:
//   1 - 2(y^2 + z^2)   2(xy - zw)         2(zx + yw)         0
//   2(xy + zw)         1 - 2(z^2 + x^2)   2(yz - xw)         0
//   2(zx - yw)         2(yz + xw)         1 - 2(y^2 + x^2)   0
//   0                  0                  0                  1
// OpenGL reads the array column by column, so a model direction v goes to eye
// space as the transpose times v: elements 2, 6, 10 are the model direction
// that points towards the viewer, 1, 5, 9 the one shown as screen up and
// 0, 4, 8 the one shown as screen right.
void QuaternionToMatrix(float m[16], const Quat& q);

// The quaternion of a rotation matrix in the layout of QuaternionToMatrix
// (only the upper 3 x 3 block is read): the trace-based conversion, with the
// branch on the largest diagonal element (ties to the later one) when the
// trace is not positive.
Quat MatrixToQuaternion(const float m[16]);

// q scaled to unit length; (0, 0, 0, 1) when its length is 0 or not finite.
Quat NormalizedQuat(const Quat& q);

// What the camera animation interpolates.
struct CameraState {
    Quat rotation;
    float pan[2] = {0.0f, 0.0f};
    float zoom = 1.0f;
    float target[3] = {0.0f, 0.0f, 0.0f};
    float sceneScale = 1.0f;
};

// The bounds of what a view draws: minimum and maximum per axis.
struct DrawnBounds {
    float min[3] = {0.0f, 0.0f, 0.0f};
    float max[3] = {1.0f, 1.0f, 1.0f};
};

struct Camera {
    Quat rotation;
    float zoom = 1.0f;
    float pan[2] = {0.0f, 0.0f};
    bool perspective = false;
    float target[3] = {0.0f, 0.0f, 0.0f};
    float sceneScale = 1.0f;
    bool fitPending = true;   // fit at the next mesh that has something to draw
    bool keepTarget = false;  // the next fit keeps target, zoom and pan

    // The state the animation starts from: the rotation at unit length.
    CameraState State() const;
    // Takes every value of a state.
    void SetState(const CameraState& state);
};

// The rotation a new view starts with: a trackball drag from (0, 0) to
// (0.15, 0.1) composed onto the identity (about 13 degrees off the z axis).
Quat InitialViewRotation();

// The zoom at which a sphere of radius r (in view units, after sceneScale)
// fills 0.92 of the smaller half-extent of a window of width x height (any
// unit, only the ratio counts); 1 when r is not positive. With a band of
// `clearance` units kept free at the top (and, the sphere being centred, at
// the bottom; height in the same units), the half-height is what is left
// between the two bands, at least half of it.
float ZoomForRadius(float r, int width, int height, bool perspective, int clearance = 0);

// Fits the camera to the drawn point set, whose bounds are given and whose
// radius about a centre radiusAbout computes: sceneScale = 2 / the largest
// side (1 when that is not positive); unless keepTarget, target = the centre
// of the bounds, zoom = ZoomForRadius of the radius about it and pan = 0. The
// rotation is kept; fitPending and keepTarget are cleared. clearance: the band
// at the top kept clear (the toolbar's), in the units of width and height.
void FitCamera(Camera& camera, const DrawnBounds& bounds,
               const std::function<float(const float centre[3])>& radiusAbout, int width, int height,
               int clearance = 0);

// The rotation of standard view `view`, computed from the current rotation:
// 0 to 5 the six faces (from +Z, -Z, -X, +X, -Y, +Y), 6 to 11 the axis +X,
// -X, +Y, -Y, +Z, -Z turned towards the viewer by the smallest rotation, 12
// to 19 the isometric views from the cube corners (bits 0, 1, 2 of view - 12
// set: +x, +y, +z). Nothing for other values.
std::optional<Quat> StandardViewRotation(int view, const Quat& current);

// The animated move from one camera state to another: 0.2 s, eased by
// (3 - 2 m) m^2, the rotation along the shorter great arc, pan and target
// linear, zoom and scale geometric.
class CameraAnimation {
public:
    static constexpr std::int64_t kDurationNs = 200'000'000;

    // Starts from `from` towards `to` at time now (nanoseconds of a steady
    // clock); the target rotation is negated when that makes the arc shorter.
    void Start(const CameraState& from, const CameraState& to, std::int64_t nowNs);
    // The state at time now; finished is set once the end is reached, and the
    // state is then exactly the target.
    CameraState At(std::int64_t nowNs, bool& finished) const;

    const CameraState& From() const { return from_; }
    const CameraState& To() const { return to_; }

private:
    CameraState from_, to_;
    std::int64_t startNs_ = 0;
};

// Column-major 4 x 4 matrices.
using Matrix4 = std::array<float, 16>;

Matrix4 IdentityMatrix();
// a times b.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
// The matrix times the point (x, y, z, 1).
std::array<float, 4> Transform(const Matrix4& m, float x, float y, float z);

// What SetupMatrices puts into OpenGL for one frame.
struct ViewMatrices {
    Matrix4 modelView;   // eye, pan and rotation; no scene transform
    Matrix4 projection;
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
};

// The view and projection of a camera for a window of width x height (only
// the ratio counts; a height of 0 counts as 1). The depth range covers the
// drawn bounds, swollen by the largest displacement drawn
// (|deformationScale| maxDisplacement), from 1.5 radii in front of the centre
// to 10 behind it; perspective keeps near at least far / 1000. Without
// vertices, or with bounds of no size, near 0.1 and far 100.
ViewMatrices ComputeViewMatrices(const Camera& camera, int width, int height, const DrawnBounds& bounds,
                                 bool hasVertices, float deformationScale, float maxDisplacement);

// modelView followed by the scene transform: scale by sceneScale, then
// translate by -target. This maps model coordinates to eye space.
Matrix4 SceneModelView(const Matrix4& modelView, const Camera& camera);

// A point in model coordinates on the window, as gluProject gives it: x from
// the left, y from the bottom of the viewport (0, 0, width, height); nothing
// when it lies in the eye's plane (w = 0).
std::optional<std::array<double, 3>> ProjectToWindow(const Matrix4& sceneModelView, const Matrix4& projection,
                                                     int width, int height, float x, float y, float z);
