// The 3D view's camera without a window: trackball arithmetic, standard
// views, fit and zoom, the animated transition and the view matrices. The
// expected values come from geometry (where a direction must end up, what
// fraction of the window a sphere fills), not from the formulas of the code.
#include <gtest/gtest.h>

#include <cmath>

#include "views/Camera.h"

namespace {

using Vec = std::array<double, 3>;

// The matrix of QuaternionToMatrix applied to v, as the array's rows read it
// (the active rotation of the quaternion).
Vec Rotate(const Quat& q, const Vec& v) {
    float m[16];
    QuaternionToMatrix(m, q);
    Vec r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i * 4] * v[0] + m[i * 4 + 1] * v[1] + m[i * 4 + 2] * v[2];
    return r;
}

Vec ColumnOf(const Quat& q, int c) {
    float m[16];
    QuaternionToMatrix(m, q);
    return {m[c], m[4 + c], m[8 + c]};
}

void ExpectNear(const Vec& a, const Vec& b, double tolerance, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " component " << i;
}

double Length(const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The height of the virtual ball of radius 0.8 over a point inside its sphere part.
double BallHeight(double x, double y) { return std::sqrt(0.64 - x * x - y * y); }

TEST(ViewCamera, TrackballTurnsTheBallPointUnderTheEndOfTheDragOntoItsStart) {
    Quat q;
    Trackball(q, 0.3f, 0.2f, 0.3f, 0.2f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);

    // Points on the sphere part of the ball: the rotation is the arc between them.
    const double drags[][4] = {{0.0, 0.0, 0.15, 0.1}, {-0.2, 0.1, 0.3, -0.25}, {0.4, 0.0, 0.0, 0.4}};
    for (const auto& d : drags) {
        Trackball(q, float(d[0]), float(d[1]), float(d[2]), float(d[3]));
        const Vec p1{d[0], d[1], BallHeight(d[0], d[1])}, p2{d[2], d[3], BallHeight(d[2], d[3])};
        ExpectNear(Rotate(q, p2), p1, 1e-5, "turned end point");
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-6);
    }

    // A drag longer than the ball's diameter is a half turn.
    Trackball(q, -0.95f, 0.0f, 0.95f, 0.0f);
    EXPECT_NEAR(q.w, 0.0, 1e-6);
}

TEST(ViewCamera, ANewViewIsTurnedByTheArcOfASmallDrag) {
    const Quat q = InitialViewRotation();
    const Vec p1{0.0, 0.0, 0.8}, p2{0.15, 0.1, BallHeight(0.15, 0.1)};
    const double arc = std::acos((p1[0] * p2[0] + p1[1] * p2[1] + p1[2] * p2[2]) / (0.8 * 0.8));
    EXPECT_NEAR(2.0 * std::acos(q.w), arc, 1e-5);
    EXPECT_NEAR(arc * 180.0 / 3.14159265358979, 13.0, 0.1);  // about 13 degrees
}

TEST(ViewCamera, CompositionIsTheSecondRotationAfterTheFirst) {
    const float s = std::sqrt(0.5f);
    const Quat quarterZ{0.0f, 0.0f, s, s}, quarterX{s, 0.0f, 0.0f, s};
    ResetQuatCompositionCount();
    Quat both;
    AddQuats(quarterZ, quarterX, both);
    // x goes to y under the quarter turn about z, then y to z about x.
    ExpectNear(Rotate(both, {1, 0, 0}), {0, 0, 1}, 1e-6, "x");
    ExpectNear(Rotate(both, {0, 1, 0}), Rotate(quarterX, Rotate(quarterZ, {0, 1, 0})), 1e-6, "y");
    // dest may be the second operand.
    Quat q2 = quarterX;
    AddQuats(quarterZ, q2, q2);
    EXPECT_NEAR(q2.w, both.w, 1e-7);
}

TEST(ViewCamera, EveryNinetyEighthCompositionDividesBySumOfSquares) {
    ResetQuatCompositionCount();
    const Quat identity, doubled{0.0f, 0.0f, 0.0f, 2.0f};
    Quat r;
    for (int i = 0; i < 97; ++i) {
        AddQuats(identity, doubled, r);
        ASSERT_EQ(r.w, 2.0f) << "composition " << i + 1;
    }
    AddQuats(identity, doubled, r);
    EXPECT_EQ(r.w, 0.5f);  // 2 / 2^2
    AddQuats(identity, doubled, r);
    EXPECT_EQ(r.w, 2.0f);  // the count starts again

    // A unit rotation composed 200 times stays a unit rotation.
    Quat turn, q;
    Trackball(turn, 0.0f, 0.0f, 0.05f, 0.02f);
    for (int i = 0; i < 200; ++i) AddQuats(turn, q, q);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-4);
}

TEST(ViewCamera, MatrixAndQuaternionConvertBothWays) {
    // Rotations whose matrices take every branch of the conversion (positive
    // trace, and each diagonal element the largest).
    const Quat cases[] = {{0.1f, 0.2f, 0.3f, 0.9f}, {0.9f, 0.1f, 0.2f, 0.1f}, {0.1f, 0.9f, 0.2f, 0.1f},
                          {0.2f, 0.1f, 0.9f, 0.1f}, {1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    for (const Quat& raw : cases) {
        const Quat q = NormalizedQuat(raw);
        float m[16];
        QuaternionToMatrix(m, q);
        const Quat back = MatrixToQuaternion(m);
        const double sign = (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(sign * back.x, q.x, 1e-6);
        EXPECT_NEAR(sign * back.y, q.y, 1e-6);
        EXPECT_NEAR(sign * back.z, q.z, 1e-6);
        EXPECT_NEAR(sign * back.w, q.w, 1e-6);
    }
    EXPECT_EQ(NormalizedQuat(Quat{0, 0, 0, 0}).w, 1.0f);
}

TEST(ViewCamera, FaceViewsLookAlongTheirAxisWithTheirUpDirection) {
    struct Case {
        int view;
        Vec towardsViewer, up;
    } cases[] = {
        {0, {0, 0, 1}, {0, 1, 0}},  {1, {0, 0, -1}, {0, -1, 0}}, {2, {-1, 0, 0}, {0, 0, 1}},
        {3, {1, 0, 0}, {0, 0, 1}},  {4, {0, -1, 0}, {0, 0, 1}},  {5, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const auto q = StandardViewRotation(c.view, InitialViewRotation());
        ASSERT_TRUE(q);
        ExpectNear(ColumnOf(*q, 2), c.towardsViewer, 1e-6, "towards the viewer");
        ExpectNear(ColumnOf(*q, 1), c.up, 1e-6, "screen up");
    }
    EXPECT_FALSE(StandardViewRotation(-1, Quat{}));
    EXPECT_FALSE(StandardViewRotation(20, Quat{}));
}

TEST(ViewCamera, AxisViewsTurnTheAxisToTheViewerByTheSmallestRotation) {
    const Quat starts[] = {InitialViewRotation(), *StandardViewRotation(3, Quat{}), *StandardViewRotation(2, Quat{}),
                           NormalizedQuat(Quat{0.3f, -0.4f, 0.2f, 0.8f})};
    const Vec axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Quat& start : starts)
        for (int k = 0; k < 6; ++k) {
            const auto q = StandardViewRotation(6 + k, start);
            ASSERT_TRUE(q);
            ExpectNear(ColumnOf(*q, 2), axes[k], 1e-5, "axis towards the viewer");
            // The smallest rotation keeps whatever is perpendicular to both
            // the old and the new viewing direction.
            const Vec c = ColumnOf(start, 2);
            const Vec k2 = {c[1] * axes[k][2] - c[2] * axes[k][1], c[2] * axes[k][0] - c[0] * axes[k][2],
                            c[0] * axes[k][1] - c[1] * axes[k][0]};
            if (Length(k2) > 1e-3) {
                // The turn axis, seen in screen coordinates, is the same before and after.
                float before[16], after[16];
                QuaternionToMatrix(before, start);
                QuaternionToMatrix(after, *q);
                for (int col = 0; col < 3; ++col) {
                    double b = 0, a = 0;
                    for (int r = 0; r < 3; ++r) {
                        b += before[r * 4 + col] * k2[r];
                        a += after[r * 4 + col] * k2[r];
                    }
                    EXPECT_NEAR(a, b, 1e-5);
                }
            }
        }

    // Already facing the viewer: nothing turns. Facing away: half a turn
    // about the screen's up direction, which therefore stays.
    const Quat fromPlusX = *StandardViewRotation(3, Quat{});
    const Quat same = *StandardViewRotation(6, fromPlusX);
    EXPECT_EQ(same.x, fromPlusX.x);
    EXPECT_EQ(same.w, fromPlusX.w);
    const Quat turned = *StandardViewRotation(7, fromPlusX);
    ExpectNear(ColumnOf(turned, 1), ColumnOf(fromPlusX, 1), 1e-6, "screen up after a half turn");
    ExpectNear(ColumnOf(turned, 2), {-1, 0, 0}, 1e-6, "-X towards the viewer");
}

TEST(ViewCamera, CornerViewsLookFromTheCornerWithZUp) {
    for (int j = 0; j < 8; ++j) {
        const auto q = StandardViewRotation(12 + j, Quat{});
        ASSERT_TRUE(q);
        const double k = 1.0 / std::sqrt(3.0);
        ExpectNear(ColumnOf(*q, 2), {(j & 1) ? k : -k, (j & 2) ? k : -k, (j & 4) ? k : -k}, 1e-6, "corner");
        const Vec up = ColumnOf(*q, 1);
        EXPECT_NEAR(up[0] * up[0] + up[1] * up[1] + up[2] * up[2], 1.0, 1e-6);
        EXPECT_GT(up[2], 0.8);  // the model's z axis is as upright as it can be
        // Right, up and towards the viewer form a right-handed frame.
        const Vec right = ColumnOf(*q, 0), back = ColumnOf(*q, 2);
        EXPECT_NEAR(right[0] * (up[1] * back[2] - up[2] * back[1]) + right[1] * (up[2] * back[0] - up[0] * back[2]) +
                        right[2] * (up[0] * back[1] - up[1] * back[0]),
                    1.0, 1e-5);
    }
}

// Where a model point lands in normalised device coordinates.
std::array<float, 3> Ndc(const Camera& camera, int w, int h, const DrawnBounds& bounds, float x, float y, float z) {
    const ViewMatrices m = ComputeViewMatrices(camera, w, h, bounds, true, 0.0f, 0.0f);
    const auto clip = Transform(Multiply(m.projection, SceneModelView(m.modelView, camera)), x, y, z);
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

TEST(ViewCamera, AFittedSphereFillsNinetyTwoHundredthsOfTheShorterHalfOfTheWindow) {
    const float r = 3.0f;
    for (const auto& [w, h] : {std::pair{800, 400}, std::pair{300, 600}, std::pair{500, 500}}) {
        // Orthographic: the sphere's extreme point along the shorter side.
        Camera camera;
        camera.zoom = ZoomForRadius(r, w, h, false);
        const bool wide = w >= h;
        const auto p = wide ? Ndc(camera, w, h, {}, 0.0f, r, 0.0f) : Ndc(camera, w, h, {}, r, 0.0f, 0.0f);
        EXPECT_NEAR(wide ? p[1] : p[0], 0.92, 1e-5) << w << " x " << h;

        // Perspective: the tangent from the eye to the sphere.
        camera.perspective = true;
        camera.zoom = ZoomForRadius(r, w, h, true);
        const double distance = 5.0 * camera.zoom;
        const double tangent = std::tan(std::asin(r / distance));
        const double halfHeight = std::tan(22.5 * 3.14159265358979 / 180.0);
        const double aspect = double(w) / h;
        const double filled = wide ? tangent / halfHeight : tangent / (halfHeight * aspect);
        EXPECT_NEAR(filled, 0.92, 1e-5) << w << " x " << h;
    }
    EXPECT_EQ(ZoomForRadius(0.0f, 100, 100, false), 1.0f);
    EXPECT_EQ(ZoomForRadius(-1.0f, 100, 100, true), 1.0f);
}

// With a band kept clear at the top (the toolbar's), the sphere's top ends
// 0.92 of the way to the band's lower edge, in both projections; a band
// that leaves under half the window leaves half.
TEST(ViewCamera, AFitBelowABandEndsItsSphereShortOfTheBand) {
    const float r = 3.0f;
    const int band = 78;
    for (const auto& [w, h] : {std::pair{750, 450}, std::pair{450, 750}, std::pair{900, 900}}) {
        Camera camera;
        camera.zoom = ZoomForRadius(r, w, h, false, band);
        const double left = double(h - 2 * band) / h;  // of the half-height, below the band
        const auto top = Ndc(camera, w, h, {}, 0.0f, r, 0.0f), side = Ndc(camera, w, h, {}, r, 0.0f, 0.0f);
        EXPECT_NEAR(std::max(top[1] / left, double(side[0])), 0.92, 1e-5) << w << " x " << h;
        EXPECT_LE(top[1], 0.92 * left + 1e-6) << w << " x " << h;
        EXPECT_LE(side[0], 0.92 + 1e-6);

        camera.perspective = true;
        camera.zoom = ZoomForRadius(r, w, h, true, band);
        const double tangent = std::tan(std::asin(r / (5.0 * camera.zoom)));
        const double halfHeight = std::tan(22.5 * 3.14159265358979 / 180.0);
        const double filled = std::max(tangent / (halfHeight * left), tangent / (halfHeight * double(w) / h));
        EXPECT_NEAR(filled, 0.92, 1e-3) << w << " x " << h;
    }
    // No band: as before; a window too low for the band: half of it.
    EXPECT_EQ(ZoomForRadius(r, 750, 450, false, 0), ZoomForRadius(r, 750, 450, false));
    EXPECT_FLOAT_EQ(ZoomForRadius(r, 750, 200, false, band), r / (1.84f * 0.5f));
}

TEST(ViewCamera, FitCentresAndScalesTheBoundsAndKeepsTheRotation) {
    Camera camera;
    camera.rotation = InitialViewRotation();
    const Quat before = camera.rotation;
    DrawnBounds bounds{{-1.0f, 2.0f, 0.0f}, {3.0f, 4.0f, 1.0f}};
    FitCamera(camera, bounds, [](const float c[3]) { return c[0] == 1.0f && c[1] == 3.0f ? 2.5f : 0.0f; }, 400, 300);
    EXPECT_FLOAT_EQ(camera.sceneScale, 0.5f);  // 2 / largest side 4
    EXPECT_FLOAT_EQ(camera.target[0], 1.0f);
    EXPECT_FLOAT_EQ(camera.target[1], 3.0f);
    EXPECT_FLOAT_EQ(camera.target[2], 0.5f);
    EXPECT_FLOAT_EQ(camera.zoom, ZoomForRadius(2.5f * 0.5f, 400, 300, false));
    EXPECT_FALSE(camera.fitPending);
    EXPECT_EQ(camera.rotation.w, before.w);

    // A single point: scale 1 and, with radius 0, zoom 1.
    Camera single;
    single.pan[0] = 3.0f;
    FitCamera(single, DrawnBounds{{2, 2, 2}, {2, 2, 2}}, [](const float*) { return 0.0f; }, 400, 300);
    EXPECT_EQ(single.sceneScale, 1.0f);
    EXPECT_EQ(single.zoom, 1.0f);
    EXPECT_EQ(single.pan[0], 0.0f);

    // A kept target survives one fit; the next fit centres again.
    Camera kept;
    kept.keepTarget = true;
    kept.target[0] = 7.0f;
    kept.zoom = 4.0f;
    FitCamera(kept, bounds, [](const float*) { return 1.0f; }, 400, 300);
    EXPECT_EQ(kept.target[0], 7.0f);
    EXPECT_EQ(kept.zoom, 4.0f);
    EXPECT_FALSE(kept.keepTarget);
    FitCamera(kept, bounds, [](const float*) { return 1.0f; }, 400, 300);
    EXPECT_EQ(kept.target[0], 1.0f);
}

TEST(ViewCamera, AnimationEasesInTwoTenthsOfASecondAndEndsExactly) {
    CameraState from, to;
    from.zoom = 1.0f;
    to.zoom = 4.0f;
    to.pan[0] = 2.0f;
    to.target[2] = -6.0f;
    to.sceneScale = 0.25f;
    to.rotation = *StandardViewRotation(3, Quat{});
    CameraAnimation animation;
    animation.Start(from, to, 1'000);
    bool finished = true;

    const CameraState start = animation.At(1'000, finished);
    EXPECT_FALSE(finished);
    EXPECT_EQ(start.zoom, 1.0f);

    // Half way in time is half way along the eased path: zoom and scale by
    // equal factors, pan and target linearly, the rotation half the arc.
    const CameraState middle = animation.At(1'000 + CameraAnimation::kDurationNs / 2, finished);
    EXPECT_FALSE(finished);
    EXPECT_NEAR(middle.zoom, 2.0, 1e-5);
    EXPECT_NEAR(middle.sceneScale, 0.5, 1e-6);
    EXPECT_NEAR(middle.pan[0], 1.0, 1e-6);
    EXPECT_NEAR(middle.target[2], -3.0, 1e-6);
    const double fullArc = 2.0 * std::acos(to.rotation.w);
    EXPECT_NEAR(2.0 * std::acos(middle.rotation.w), fullArc / 2.0, 1e-4);

    const CameraState end = animation.At(1'000 + CameraAnimation::kDurationNs + 5, finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(end.zoom, 4.0f);
    EXPECT_EQ(end.rotation.x, to.rotation.x);
    EXPECT_EQ(end.target[2], -6.0f);

    // The target rotation's other sign is the same rotation: the animation
    // takes the short way and does not turn at all.
    CameraState flipped = from;
    flipped.rotation = Quat{0.0f, 0.0f, 0.0f, -1.0f};
    animation.Start(from, flipped, 0);
    EXPECT_GT(animation.To().rotation.w, 0.0f);
    const CameraState halfway = animation.At(CameraAnimation::kDurationNs / 2, finished);
    EXPECT_NEAR(halfway.rotation.w, 1.0, 1e-6);
}

TEST(ViewCamera, DepthRangeHoldsTheDrawnBounds) {
    const DrawnBounds bounds{{-2.0f, -1.0f, -3.0f}, {4.0f, 1.0f, 3.0f}};
    for (bool perspective : {false, true}) {
        Camera camera;
        camera.perspective = perspective;
        camera.rotation = InitialViewRotation();
        FitCamera(camera, bounds, [](const float*) { return 4.7f; }, 640, 480);
        const ViewMatrices m = ComputeViewMatrices(camera, 640, 480, bounds, true, 10.0f, 0.05f);
        const Matrix4 modelView = SceneModelView(m.modelView, camera);
        for (int corner = 0; corner < 8; ++corner) {
            const float x = corner & 1 ? bounds.max[0] : bounds.min[0];
            const float y = corner & 2 ? bounds.max[1] : bounds.min[1];
            const float z = corner & 4 ? bounds.max[2] : bounds.min[2];
            const float depth = -Transform(modelView, x, y, z)[2];
            EXPECT_GT(depth, m.nearPlane);
            EXPECT_LT(depth, m.farPlane);
        }
        if (perspective) {
            EXPECT_GE(m.nearPlane, m.farPlane * 0.001f);
        }
        // A large drawn displacement: the range reaches behind an orthographic
        // eye, never behind a perspective one.
        const ViewMatrices swollen = ComputeViewMatrices(camera, 640, 480, bounds, true, 100.0f, 1.0f);
        if (perspective) {
            EXPECT_GT(swollen.nearPlane, 0.0f);
        } else {
            EXPECT_LT(swollen.nearPlane, 0.0f);
        }
    }
    // Nothing drawn: the default range; a window of no height counts as one high.
    const ViewMatrices empty = ComputeViewMatrices(Camera{}, 300, 0, bounds, false, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(empty.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(empty.farPlane, 100.0f);
    EXPECT_FLOAT_EQ(empty.projection[0], 1.0f / (2.0f * 300.0f));
}

}  // namespace
