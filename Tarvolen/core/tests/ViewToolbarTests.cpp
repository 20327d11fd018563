// The 3D view's toolbar without a window: where its buttons lie and what a
// press hits, where the toggle popups open, when the clipping button is lit,
// and fit view framing the drawn model.
#include <gtest/gtest.h>

#include <cmath>

#include "ViewTestMeshes.h"
#include "views/Overlay.h"
#include "views/TextureLimit.h"
#include "views/Toolbar.h"
#include "views/View3DScene.h"

namespace {

TEST(ViewToolbar, ButtonsAreLaidOutFromTheCentreWithTheOptionalOnesInserted) {
    struct Case {
        int width;
        bool deformation, field;
        std::vector<int> ids;
        std::vector<double> lefts;
    };
    const Case cases[] = {
        // 300 wide, no result: T = 332, L = -16.
        {300, false, false, {12, 13, 6, 7, 15}, {-16, 52, 120, 188, 256}},
        {800, true, false, {12, 13, 6, 7, 10, 15}, {200, 268, 336, 404, 472, 540}},
        {800, false, true, {12, 13, 6, 7, 14, 15}, {200, 268, 336, 404, 472, 540}},
        {800, true, true, {12, 13, 6, 7, 10, 14, 15}, {166, 234, 302, 370, 438, 506, 574}},
        // An odd remainder: the left edge is kept at the half unit.
        {333, false, false, {12, 13, 6, 7, 15}, {0.5, 68.5, 136.5, 204.5, 272.5}},
    };
    for (const Case& c : cases) {
        const auto buttons = ToolbarButtons(c.width, c.deformation, c.field);
        ASSERT_EQ(buttons.size(), c.ids.size()) << c.width;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i].id, c.ids[i]) << c.width << " button " << i;
            EXPECT_DOUBLE_EQ(buttons[i].left, c.lefts[i]) << c.width << " button " << i;
        }
        EXPECT_EQ(ToolbarTotalWidth(c.deformation, c.field), 332 + 68 * (c.deformation + c.field));
    }
}

TEST(ViewToolbar, APressHitsAButtonInsideItsSquareOnly) {
    struct Case {
        int x, y;
        int hit;
    };
    // 300 wide, no result: buttons at -16, 52, 120, 188, 256, each 60 wide.
    const Case cases[] = {
        {0, 40, 12},   {43, 40, 12},  {44, 40, -1},  {52, 40, 13},  {111, 40, 13}, {112, 40, -1},
        {150, 10, 6},  {150, 70, 6},  {150, 71, -1}, {150, 9, -1},  {200, 40, 7},  {256, 40, 15},
        {315, 40, 15}, {316, 40, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTestToolbar(c.x, c.y, 300, false, false), c.hit) << c.x << ", " << c.y;
    // The half-unit left edge of an odd width: x = 0 lies left of 0.5.
    EXPECT_EQ(HitTestToolbar(0, 40, 333, false, false), -1);
    EXPECT_EQ(HitTestToolbar(1, 40, 333, false, false), 12);
    EXPECT_EQ(HitTestToolbar(60, 40, 333, false, false), 12);
    // The optional buttons take their place in the row.
    EXPECT_EQ(HitTestToolbar(480, 40, 800, true, true), 10);
    EXPECT_EQ(HitTestToolbar(540, 40, 800, true, true), 14);
    EXPECT_EQ(HitTestToolbar(600, 40, 800, true, true), 15);
}

TEST(ViewToolbar, PopupsOpenCentredUnderTheirButtonInsideTheWindow) {
    EXPECT_EQ(PopupLeftUnder(400, 1000), 310);
    EXPECT_EQ(PopupLeftUnder(20, 1000), 0);     // near the left edge
    EXPECT_EQ(PopupLeftUnder(900, 1000), 760);  // near the right edge
    EXPECT_EQ(PopupLeftUnder(-16, 200), -40);   // narrower than the popup
    // The toggle hit test agrees: a press at y = 138 hits, at y = 78 misses.
    const int width = 1000, left = PopupLeftUnder(static_cast<int>(std::floor((width - 332) / 2.0)), width);
    EXPECT_EQ(PopupToggleAt(left + 5, 138, width, 332, false), 0);
    EXPECT_EQ(PopupToggleAt(left + 5, 78, width, 332, false), -1);
    EXPECT_EQ(PopupToggleAt(left + 239, 100, width, 332, false), 3);
}

TEST(ViewToolbar, TheClippingButtonIsLitAsSoonAsAFractionLeavesItsEnd) {
    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(ClippingActive(lo, hi));
    lo[2] = 0.001f;
    EXPECT_TRUE(ClippingActive(lo, hi));
    lo[2] = 0.0f;
    hi[1] = 0.999f;
    EXPECT_TRUE(ClippingActive(lo, hi));
}

TEST(ViewToolbar, FitViewFramesTheDrawnModel) {
    // A 4 x 2 plate seen from +Z in a 400 x 300 window: after the fit its
    // middle is in the window's middle and its corners, at the radius of the
    // bounding circle, lie 0.92 of the half height (138) from it.
    const int w = 400, h = 300;
    View3DScene scene;
    auto plate = view_test::QuadPlate(8, 4, 4.0, 2.0);
    ASSERT_TRUE(scene.SetMeshData(plate.get(), w, h));
    scene.camera.rotation = Quat{};
    scene.camera.zoom = 7.0f;
    scene.camera.pan[0] = 0.3f;
    scene.camera.target[0] = -5.0f;
    const Quat rotation = scene.camera.rotation;
    const auto state = FitSceneView(scene, w, h);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->rotation.w, rotation.w);
    scene.camera.SetState(*state);
    auto onScreen = [&](float x, float y) {
        const ViewMatrices m = scene.Matrices(w, h);
        const auto p = ProjectToWindow(SceneModelView(m.modelView, scene.camera), m.projection, w, h, x, y, 0.0f);
        return std::array<double, 2>{(*p)[0], h - (*p)[1]};
    };
    const auto middle = onScreen(2.0f, 1.0f);
    EXPECT_NEAR(middle[0], w / 2.0, 0.5);
    EXPECT_NEAR(middle[1], h / 2.0, 0.5);
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, std::pair{4.0f, 2.0f}, std::pair{0.0f, 2.0f}}) {
        const auto c = onScreen(x, y);
        EXPECT_NEAR(std::hypot(c[0] - middle[0], c[1] - middle[1]), 0.92 * h / 2, 1.0) << x << ", " << y;
    }

    // Nothing drawn: zoom and pan are reset at once, nothing to animate to.
    View3DScene empty;
    auto none = view_test::EmptyMesh();
    empty.SetMeshData(none.get(), w, h);
    empty.camera.zoom = 3.0f;
    empty.camera.pan[1] = 0.5f;
    EXPECT_FALSE(FitSceneView(empty, w, h).has_value());
    EXPECT_EQ(empty.camera.zoom, 1.0f);
    EXPECT_EQ(empty.camera.pan[1], 0.0f);
}

TEST(ViewToolbar, APictureLargerThanTheTextureLimitIsScaledDownOrRefused) {
    using Size = std::optional<std::pair<int, int>>;
    struct Case {
        int width, height, limit;
        Size expected;
    };
    const Case cases[] = {
        {4000, 1458, 16384, std::pair{4000, 1458}},  // fits: as it is
        {8192, 8192, 8192, std::pair{8192, 8192}},   // exactly at the limit
        {8749, 3189, 8192, std::pair{8192, 2986}},   // wider than the limit: 3189 x 8192 / 8749 = 2986.0
        {3189, 8749, 4096, std::pair{1493, 4096}},   // taller
        {100000, 3, 1024, std::pair{1024, 1}},       // the short side kept at one pixel
        {0, 100, 4096, std::nullopt},                // an empty picture
        {100, 100, 0, std::nullopt},                 // no limit known: no upload
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureUploadSize(c.width, c.height, c.limit), c.expected) << c.width << " x " << c.height;
}

}  // namespace
