// Screen arithmetic of the 3D view without a window: overlay units, the clip
// box, the orientation cube's hit test, the display popups' toggles, and the
// colour map and shading the lit program shares with its CPU copy.
#include <gtest/gtest.h>

#include <cmath>

#include "views/Overlay.h"
#include "views/Shading.h"

namespace {

TEST(ViewOverlay, OverlayUnitsRoundHalvesAwayFromZero) {
    struct Case {
        double pixels, scale;
        int units;
    } cases[] = {
        {100, 1.0, 150}, {1, 1.0, 2},   {-1, 1.0, -2}, {3, 2.0, 2},   // 2.25
        {100, 1.5, 100}, {5, 3.0, 3},   // 2.5 away from zero
        {0, 1.0, 0},     {7, 1.25, 8},  // 8.4
    };
    for (const Case& c : cases) EXPECT_EQ(ToOverlayUnits(c.pixels, c.scale), c.units) << c.pixels << " at " << c.scale;
    EXPECT_EQ(FromOverlayUnits(150, 1.0), 100);
    EXPECT_EQ(FromOverlayUnits(3, 1.0), 2);  // 2.0
    EXPECT_EQ(FromOverlayUnits(1, 2.25), 2);  // 1.5
}

TEST(ViewOverlay, ClipBoxIsUnboundedAtTheEndsOfTheRangeAndAFractionOfTheBoundsInside) {
    const DrawnBounds bounds{{-2.0f, 0.0f, 10.0f}, {2.0f, 4.0f, 20.0f}};
    const float none[3] = {0.0f, 0.0f, 0.0f}, all[3] = {1.0f, 1.0f, 1.0f};
    const ClipBox open = ComputeClipBox(bounds, none, all);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(open.min[i], -3.4028235e38f);
        EXPECT_EQ(open.max[i], 3.4028235e38f);
    }
    const float lo[3] = {0.5f, 0.0f, 0.25f}, hi[3] = {1.0f, 0.5f, 0.75f};
    const ClipBox cut = ComputeClipBox(bounds, lo, hi);
    EXPECT_EQ(cut.min[0], 0.0f);
    EXPECT_EQ(cut.max[0], 3.4028235e38f);
    EXPECT_EQ(cut.max[1], 2.0f);
    EXPECT_EQ(cut.min[2], 12.5f);
    EXPECT_EQ(cut.max[2], 17.5f);
}

// The window position of a point of the cube given in its own y-up units.
std::pair<int, int> Window(const OrientationCube&, int height, std::array<float, 2> p) {
    return {static_cast<int>(std::lround(p[0])), height - static_cast<int>(std::lround(p[1]))};
}

TEST(ViewOverlay, CubeItemsAreHitWhereTheyAreDrawn) {
    const int w = 500, h = 400;
    const OrientationCube front(w, h, Quat{});  // seen from +Z, +Y up
    ASSERT_TRUE(front.Shown());
    struct Case {
        std::array<float, 2> at;
        int item;
    } cases[] = {
        {{front.CentreX(), front.CentreY()}, 0},                   // the top face, seen straight on
        {front.AxisBall(0), 6},                                     // +X ball, in the screen plane
        {front.AxisBall(1), 7},                                     // -X ball
        {front.AxisBall(2), 8},                                     // +Y ball
        {front.CornerPosition(7), 19},                              // corner (+1, +1, +1)
        {front.CornerPosition(4), 16},                              // corner (-1, -1, +1)
        {front.CornerPosition(0), 16},  // (-1, -1, -1) lies behind it, on no visible face
        {{front.CentreX() + 20.0f, front.CentreY() - 10.0f}, 0},   // inside the face
        {{front.CentreX() + 74.0f, front.CentreY()}, -1},          // beyond the cube's area
    };
    for (const Case& c : cases) {
        const auto [x, y] = Window(front, h, c.at);
        EXPECT_EQ(front.HitTest(x, y), c.item) << "at " << x << ", " << y;
    }
    // The +Z axis points at the viewer: too short on screen to draw or hit.
    EXPECT_FALSE(front.AxisShown(4));

    // Too small a window shows no cube.
    const OrientationCube small(182, 400, Quat{});
    EXPECT_FALSE(small.Shown());
    EXPECT_EQ(small.HitTest(182 - 89, 400 - 121), -1);
}

TEST(ViewOverlay, EachFaceViewShowsItsFaceAndAClickOnItsCentreNamesIt) {
    for (int face = 0; face < 6; ++face) {
        const Quat q = *StandardViewRotation(face, Quat{});
        const OrientationCube cube(400, 400, q);
        EXPECT_NEAR(cube.FaceDepth(face), 1.0f, 1e-6) << OrientationCube::FaceLabel(face);
        for (int other = 0; other < 6; ++other)
            if (other != face) {
                EXPECT_FALSE(cube.FaceVisible(other));
            }
        EXPECT_EQ(cube.HitTest(static_cast<int>(cube.CentreX()), 400 - static_cast<int>(cube.CentreY())), face);
    }
}

TEST(ViewOverlay, BackAxisBallsAreHitOnlyWhereNothingIsInFront) {
    // Seen from a corner, three axes point away. Each ball's centre lies on a
    // corner dot of the cube's outline, which wins there; the outer part of the
    // ball is the axis.
    const Quat q = *StandardViewRotation(19, Quat{});  // from (+1, +1, +1)
    const OrientationCube cube(400, 400, q);
    for (int axis : {1, 3, 5}) {
        ASSERT_LT(cube.AxisDepth(axis), 0.0f);
        const auto ball = cube.AxisBall(axis);
        const float dx = ball[0] - cube.CentreX(), dy = ball[1] - cube.CentreY();
        const float length = std::sqrt(dx * dx + dy * dy);
        const auto [cx, cy] = Window(cube, 400, ball);
        EXPECT_GE(cube.HitTest(cx, cy), 12) << "a corner dot at the ball's centre";
        const auto [x, y] = Window(cube, 400, {ball[0] + 11.0f * dx / length, ball[1] + 11.0f * dy / length});
        EXPECT_EQ(cube.HitTest(x, y), axis + 6);
    }
    const auto order = cube.AxesFarthestFirst();
    EXPECT_LT(cube.AxisDepth(order[0]), 0.0f);
    EXPECT_GT(cube.AxisDepth(order[5]), 0.0f);
}

TEST(ViewOverlay, PopupTogglesSitUnderTheirButtonAndKeepInsideTheWindow) {
    // Window 600 wide, toolbar 332: the display popup starts at 134 - 90 = 44.
    struct Case {
        int x, y;
        bool elementKinds;
        int toggle;
    } cases[] = {
        {44, 100, false, 0},   {103, 100, false, 0}, {104, 100, false, 1}, {283, 100, false, 3},
        {284, 100, false, -1}, {43, 100, false, -1}, {100, 78, false, -1}, {100, 138, false, 0},
        {112, 100, true, 0},   {351, 100, true, 3},  {352, 100, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupToggleAt(c.x, c.y, 600, 332, c.elementKinds), c.toggle) << c.x << ", " << c.y;
    // A window narrower than the row: the row ends at the right edge.
    EXPECT_EQ(PopupToggleAt(199, 100, 200, 332, false), 3);
    EXPECT_EQ(PopupToggleAt(-40, 100, 200, 332, false), 0);
}

TEST(ViewShading, TheProgramsNeedAContextOfAtLeastThreeTwo) {
    struct Case {
        const char* version;
        bool enough;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true}, {"3.2.0 NVIDIA 535.104", true}, {"3.1 Mesa 21", false},
        {"3.0 Mesa 22.3.6", false}, {"2.1 ATI-4.8", false}, {"10.0", true}, {"", false}, {"OpenGL", false},
        {nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(GlVersionAtLeast(c.version, 3, 2), c.enough) << (c.version ? c.version : "null");
}

TEST(ViewShading, JetRunsFromDarkBlueToDarkRed) {
    struct Case {
        float t;
        Rgb colour;
    } cases[] = {
        {-1.0f, {0, 0, 0.5f}}, {0.0f, {0, 0, 0.5f}}, {0.125f, {0, 0, 1}},     {0.25f, {0, 0.5f, 1}},
        {0.5f, {0.5f, 1, 0.5f}}, {0.75f, {1, 0.5f, 0}}, {1.0f, {0.5f, 0, 0}}, {7.0f, {0.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgb j = Jet(c.t);
        EXPECT_FLOAT_EQ(j.r, c.colour.r) << c.t;
        EXPECT_FLOAT_EQ(j.g, c.colour.g) << c.t;
        EXPECT_FLOAT_EQ(j.b, c.colour.b) << c.t;
    }
}

TEST(ViewShading, LitShadingIsTwoSidedAndGrowsWithTheBaseColour) {
    const float normal[3] = {0.0f, 0.0f, 1.0f}, back[3] = {0.0f, 0.0f, -1.0f};
    const float v[3] = {0.0f, 0.0f, 1.0f};
    const Rgb front = ShadeLit(kUnfieldedFaceColour, normal, v);
    const Rgb behind = ShadeLit(kUnfieldedFaceColour, back, v);
    EXPECT_EQ(front.r, behind.r);
    EXPECT_EQ(front.b, behind.b);
    // Only the specular part does not scale with the base: doubling the base
    // adds exactly the diffuse and ambient part once more.
    const Rgb black = ShadeLit(Rgb{0, 0, 0}, normal, v);
    const Rgb twice = ShadeLit(Rgb{1.44f, 1.44f, 1.48f}, normal, v);
    EXPECT_NEAR(twice.r - front.r, front.r - black.r, 1e-5);
    EXPECT_GT(front.r, black.r);
}

}  // namespace
