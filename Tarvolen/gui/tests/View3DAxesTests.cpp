// The origin axes in a window: the three axes drawn in their colours through
// the origin and past the model, faint where hidden, with ruler labels.
#include "View3DTestSupport.h"

#include "views/OriginAxes.h"

using namespace view3d_test;

namespace {

constexpr int kWidth = 500, kHeight = 400;
const Pixel kBackground{40, 60, 80};

TEST(View3DAxes, TheAxesRunThroughTheOriginPastTheModelInTheirColours) {
    // A 10 x 10 plate from (2, 2) to (12, 12) seen from +Z: the x and y axes
    // start 15 percent of the extent (1.5) below 0, off the plate.
    auto mesh = view_test::EmptyMesh();
    Lattisor::ILattisor& lib = *mesh->library;
    for (int j = 0; j <= 5; ++j)
        for (int i = 0; i <= 5; ++i) lib.AddVertexElement(2.0 + 2.0 * i, 2.0 + 2.0 * j, 0.0);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const int a = i + 6 * j;
            lib.AddQuadSurfaceElement(a, a + 1, a + 7, a + 6);
        }
    ViewWindow<> window(mesh.get(), wxSize(kWidth, kHeight));
    View3D& view = *window.view;
    View3DScene& scene = view.Scene();
    view.SetBackground(true, wxColour(kBackground.r, kBackground.g, kBackground.b));
    scene.camera.rotation = Quat{};
    scene.camera.zoom *= 1.6f;  // room round the model for the axes' ends
    scene.RefreshGeometry();

    const wxImage off = view.RenderToImage(kWidth, kHeight);
    scene.display.showOriginAxes = true;
    const wxImage on = view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(on, "view3d_origin_axes");

    auto at = [&](const wxImage& image, float x, float y) {
        const Projected p = Project(scene, kWidth, kHeight, x, y, 0.0f);
        return At(image, static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    };
    // On the x axis between its lower end (-1.5) and the plate: red.
    for (float x : {-1.0f, 1.0f}) {
        EXPECT_TRUE(Near(at(off, x, 0.0f), kBackground, 0));
        const Pixel red = at(on, x, 0.0f);
        EXPECT_GT(red.r, red.g + 60) << "x = " << x << ": " << red;
        EXPECT_GT(red.r, red.b + 60) << "x = " << x << ": " << red;
    }
    // On the y axis: green; beyond its lower end nothing.
    const Pixel green = at(on, 0.0f, 1.0f);
    EXPECT_GT(green.g, green.r + 60) << green;
    EXPECT_TRUE(Near(at(on, 0.0f, -2.2f), kBackground, 0));
    // Past the plate's far side the x axis goes on to 12 + 1.5.
    const Pixel beyond = at(on, 13.0f, 0.0f);
    EXPECT_GT(beyond.r, beyond.g + 60) << beyond;
    // Labels and ticks add pixels beside the axes: more changed pixels than
    // the axis lines alone would make.
    const Projected o = Project(scene, kWidth, kHeight, 0.0f, 0.0f, 0.0f);
    const Projected end = Project(scene, kWidth, kHeight, 13.5f, 0.0f, 0.0f);
    const int below = CountDifferent(on, kBackground, 0, static_cast<int>(o.x) + 3, static_cast<int>(o.y) + 3,
                                     static_cast<int>(end.x), static_cast<int>(o.y) + 20);
    EXPECT_GT(below, 30) << "ticks and labels under the x axis";
}

}  // namespace
