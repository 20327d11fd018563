// The 3D view on a driver older than OpenGL 3.2 (this program runs with
// MESA_GL_VERSION_OVERRIDE=3.0): the reason is logged once, nothing that
// needs newer entry points is called, and the view still draws its
// background and survives painting, input and closing.
#include "View3DTestSupport.h"

using namespace view3d_test;

namespace {

TEST(View3DOldGl, TheMeshIsNotDrawnAndTheReasonIsLoggedOnce) {
    WxLogCapture log;
    auto mesh = view_test::QuadPlate(10, 10, 1.0, 1.0);
    {
        ViewWindow<> window(mesh.get(), wxSize(400, 300));
        View3D& view = *window.view;
        const wxColour background(40, 60, 80);
        view.SetBackground(true, background);
        view.Scene().display.showNodes = true;
        for (int frame = 0; frame < 3; ++frame) {
            view.Refresh();
            gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(view.MeshRenderingAvailable());
        EXPECT_FALSE(view.RenderToImage(100, 100).IsOk());
        EXPECT_EQ(log.errors, 1) << log.text;
        EXPECT_TRUE(log.text.Contains("OpenGL 3.2 or newer is required for mesh rendering (driver reports 3.0"))
            << log.text;

        // The window shows its background where the plate would be.
        const wxImage shown = gui::testing::CaptureWindow(&view);
        ASSERT_TRUE(shown.IsOk());
        gui::testing::SaveImage(shown, "view3d_opengl_3_0");
        EXPECT_TRUE(Near(At(shown, 200, 150), Pixel{40, 60, 80}, 0)) << At(shown, 200, 150);

        // Camera moves and a rebuild go on without drawing.
        view.Scene().Rotate(10, 10, 40, 20, 600, 450);
        view.RefreshGeometry();
        view.Refresh();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
        EXPECT_EQ(view.BufferUploads().staticBuffers, 0);
    }
    EXPECT_EQ(log.errors, 1) << log.text;
}

}  // namespace
