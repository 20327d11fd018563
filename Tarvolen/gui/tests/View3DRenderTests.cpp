// What the 3D view draws, read back as pixels under the software renderer:
// the background, a face's lit colour against the shading computed on the CPU,
// edges, the clip plane, the aspect kept through resizing, the standard views'
// orientation, antialiasing, and that a camera move draws from the buffers it
// has. Pictures of what was checked go to the screenshot folder to be looked at.
#include "View3DTestSupport.h"

#include "views/Shading.h"

using namespace view3d_test;

namespace {

constexpr int kWidth = 500, kHeight = 300;
const Pixel kBackground{40, 60, 80};

// A view on a 10 x 10 quadrilateral plate of 1 x 1, seen from +Z with +Y up,
// on a solid background.
struct PlateView {
    std::unique_ptr<MeshData> mesh = view_test::QuadPlate(10, 10, 1.0, 1.0);
    ViewWindow<> window{mesh.get()};
    View3D& view = *window.view;
    View3DScene& scene = view.Scene();

    PlateView() {
        view.SetBackground(true, wxColour(kBackground.r, kBackground.g, kBackground.b));
        scene.camera.rotation = Quat{};
    }
    wxImage Render() { return view.RenderToImage(kWidth, kHeight); }
};

// The centre of quadrilateral (i, j) of the plate.
std::array<float, 2> QuadCentre(int i, int j) { return {(i + 0.5f) / 10.0f, (j + 0.5f) / 10.0f}; }

TEST(View3DRender, APlateShowsItsLitFacesAndEdgesOnTheBackground) {
    PlateView p;
    ASSERT_TRUE(p.view.MeshRenderingAvailable());
    const wxImage image = p.Render();
    ASSERT_TRUE(image.IsOk());
    gui::testing::SaveImage(image, "view3d_plate_shaded_with_edges");

    for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{0, kHeight - 1}})
        EXPECT_TRUE(Near(At(image, x, y), kBackground, 0)) << At(image, x, y);

    // Every face's centre has the colour of the lit program's formula: the
    // plate's normal is the eye's z axis, the direction to the eye varies.
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    int checked = 0;
    for (int j = 0; j < 10; j += 3)
        for (int i = 0; i < 10; i += 3) {
            const auto c = QuadCentre(i, j);
            const Projected at = Project(p.scene, kWidth, kHeight, c[0], c[1], 0.0f);
            float toEye[3] = {-at.eye[0], -at.eye[1], -at.eye[2]};
            const float length = std::sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
            for (float& v : toEye) v /= length;
            const Pixel expected = ToPixel(ShadeLit(kUnfieldedFaceColour, normal, toEye));
            const Pixel seen = At(image, static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
            EXPECT_TRUE(Near(seen, expected, 2)) << "quadrilateral " << i << ", " << j << ": " << seen << " for "
                                                 << expected;
            ++checked;
        }
    EXPECT_EQ(checked, 16);

    // The middle of an inner edge is drawn in the edge colour over the faces.
    const Projected edge = Project(p.scene, kWidth, kHeight, 0.5f, 0.35f, 0.0f);
    EXPECT_TRUE(Near(At(image, static_cast<int>(std::lround(edge.x)), static_cast<int>(std::lround(edge.y))),
                     Pixel{51, 51, 51}, 1));
}

TEST(View3DRender, AClipPlaneThroughTheMiddleHalvesTheDrawnPixels) {
    PlateView p;
    p.scene.display.showEdges = false;
    const wxImage whole = p.Render();
    // The plate's screen rectangle, with a margin; the orientation cube lies
    // outside it.
    const Projected lo = Project(p.scene, kWidth, kHeight, 0.0f, 1.0f, 0.0f);
    const Projected hi = Project(p.scene, kWidth, kHeight, 1.0f, 0.0f, 0.0f);
    auto drawn = [&](const wxImage& image) {
        return CountDifferent(image, kBackground, 0, int(lo.x) - 5, int(lo.y) - 5, int(hi.x) + 6, int(hi.y) + 6);
    };
    const int all = drawn(whole);
    EXPECT_NEAR(all, (hi.x - lo.x) * (hi.y - lo.y), 0.03 * all);

    p.scene.clipMaxFraction[0] = 0.5f;
    const wxImage half = p.Render();
    gui::testing::SaveImage(half, "view3d_plate_clipped_at_half");
    EXPECT_NEAR(drawn(half), all / 2.0, 0.02 * all);
    // What is left is the part with x below the middle.
    const Projected middle = Project(p.scene, kWidth, kHeight, 0.5f, 0.5f, 0.0f);
    EXPECT_TRUE(Near(At(half, int(middle.x) + 4, int(middle.y)), kBackground, 0));
    EXPECT_FALSE(Near(At(half, int(middle.x) - 4, int(middle.y)), kBackground, 0));

    // Both fractions at the ends of their range clip nothing.
    p.scene.clipMaxFraction[0] = 1.0f;
    EXPECT_EQ(drawn(p.Render()), all);
}

// How many pixels of the middle row and of the middle column differ from the
// background (the orientation cube in the corner lies on neither).
std::pair<int, int> DrawnAcrossTheMiddle(const wxImage& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    return {CountDifferent(image, kBackground, 0, 0, h / 2, w, h / 2 + 1),
            CountDifferent(image, kBackground, 0, w / 2, 0, w / 2 + 1, h)};
}

TEST(View3DRender, ResizingTheWindowKeepsTheAspect) {
    PlateView p;
    p.view.Refresh();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    // Windows wider and narrower than tall: the square plate stays square, and
    // its size follows the window's height (the zoom spans the height).
    double sidePerHeight = 0.0;
    for (const auto& size : {wxSize(500, 300), wxSize(360, 420), wxSize(400, 400)}) {
        p.window.frame->SetClientSize(size);
        ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return p.view.GetClientSize() == size; }));
        p.view.Refresh();
        gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
        const wxImage shown = gui::testing::CaptureWindow(&p.view);
        ASSERT_TRUE(shown.IsOk());
        ASSERT_EQ(shown.GetSize(), size);
        gui::testing::SaveImage(shown, "view3d_plate_window_" + std::to_string(size.x) + "x" + std::to_string(size.y));
        const auto [w, h] = DrawnAcrossTheMiddle(shown);
        EXPECT_GT(w, 100);
        EXPECT_NEAR(w, h, 2) << size.x << " x " << size.y;
        if (sidePerHeight == 0.0) sidePerHeight = double(h) / size.y;
        EXPECT_NEAR(double(h) / size.y, sidePerHeight, 0.01) << size.x << " x " << size.y;
    }
}

TEST(View3DRender, ACameraMoveRedrawsFromTheBuffersItHas) {
    PlateView p;
    const wxImage first = p.Render();
    const auto sent = p.view.BufferUploads();
    const std::int32_t generation = p.scene.geometry.geometryGeneration;
    EXPECT_EQ(sent.staticBuffers, 22);  // every list once
    EXPECT_EQ(sent.dynamicBuffers, 3);

    p.scene.Rotate(250, 150, 300, 120, kWidth, kHeight);
    p.scene.Pan(10, 10, 30, 10, kWidth, kHeight);
    p.scene.ZoomStep(1);
    const wxImage moved = p.Render();
    EXPECT_GT(CountDifferent(moved, kBackground, 0, 0, 0, kWidth, kHeight), 0);
    EXPECT_EQ(p.view.BufferUploads().staticBuffers, sent.staticBuffers);
    EXPECT_EQ(p.view.BufferUploads().dynamicBuffers, sent.dynamicBuffers);
    EXPECT_EQ(p.scene.geometry.geometryGeneration, generation);

    // A new case sends the three per-case streams only; a new mesh everything.
    p.scene.caseChanged = true;
    p.Render();
    EXPECT_EQ(p.view.BufferUploads().staticBuffers, sent.staticBuffers);
    EXPECT_EQ(p.view.BufferUploads().dynamicBuffers, sent.dynamicBuffers + 3);
    p.scene.RefreshGeometry();
    p.Render();
    EXPECT_EQ(p.view.BufferUploads().staticBuffers, 2 * sent.staticBuffers);
}

// A small model: a 3 x 2 x 1 block of bricks, a plate above it and a line
// element along +X from the block's corner.
std::unique_ptr<MeshData> SmallModel() {
    auto mesh = view_test::EmptyMesh();
    Lattisor::ILattisor& lib = *mesh->library;
    auto v = [](int i, int j, int k) { return i + 4 * (j + 3 * k); };
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 3; ++i) lib.AddVertexElement(i, j, k);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            lib.AddBrickVolumeElement(v(i, j, 0), v(i + 1, j, 0), v(i + 1, j + 1, 0), v(i, j + 1, 0), v(i, j, 1),
                                      v(i + 1, j, 1), v(i + 1, j + 1, 1), v(i, j + 1, 1));
    const int plateFirst = lib.GetNumberOfVertexElements();
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 6; ++i) lib.AddVertexElement(-1.5 + i, -1.0 + j, 2.0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) {
            const int a = plateFirst + i + 7 * j;
            lib.AddQuadSurfaceElement(a, a + 1, a + 8, a + 7);
        }
    lib.AddVertexElement(6.0, 0.0, 0.0);
    lib.AddLineElement(v(3, 0, 0), lib.GetNumberOfVertexElements() - 1);
    return mesh;
}

// The leftmost column and topmost row that differ from the background, left
// of the orientation cube.
std::pair<int, int> LeftAndTop(const wxImage& image) {
    int left = image.GetWidth(), top = image.GetHeight();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth() - 115; ++x)
            if (!Near(At(image, x, y), kBackground, 0)) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    return {left, top};
}

TEST(View3DRender, TheThemePictureFillsTheBackgroundTopRowUp) {
    auto mesh = SmallModel();
    ViewWindow<> window(mesh.get());
    View3D& view = *window.view;
    // The dark picture runs from (52, 56, 64) at its top to (18, 19, 23) at
    // its bottom; a window wider than the picture's proportions crops its top
    // and bottom equally.
    const wxImage dark = view.RenderToImage(kWidth, 120);
    ASSERT_TRUE(dark.IsOk());
    const Pixel top = At(dark, 2, 0), bottom = At(dark, 2, 119);
    EXPECT_GT(top.b, bottom.b + 10) << top << " over " << bottom;
    EXPECT_TRUE(Near(top, Pixel{46, 49, 57}, 6)) << top;
    view.SetDarkTheme(false);
    const wxImage light = view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(light, "view3d_model_light_theme");
    EXPECT_TRUE(Near(At(light, 2, 0), Pixel{246, 248, 251}, 3)) << At(light, 2, 0);
    view.SetDarkTheme(true);
    gui::testing::SaveImage(view.RenderToImage(kWidth, kHeight), "view3d_model_shaded_with_edges");
}

TEST(View3DRender, EachStandardViewShowsTheModelFromItsSide) {
    auto mesh = SmallModel();
    ViewWindow<> window(mesh.get());
    View3D& view = *window.view;
    view.SetBackground(true, wxColour(kBackground.r, kBackground.g, kBackground.b));
    view.Scene().display.showNodes = true;
    const std::vector<float>& vertices = view.Scene().geometry.vertexPositions;
    for (int k = 0; k < 20; ++k) {
        view.Scene().camera.rotation = *StandardViewRotation(k, view.Scene().camera.rotation);
        const wxImage image = view.RenderToImage(kWidth, kHeight);
        ASSERT_TRUE(image.IsOk());
        gui::testing::SaveImage(image, "view3d_standard_view_" + std::to_string(k));
        // The model is drawn where its camera puts it: the leftmost and the
        // topmost projected vertex bound what is drawn (nodes are drawn, 3
        // pixels wide). A mirrored or upside-down drawing of this lopsided
        // model would miss.
        double left = kWidth, top = kHeight;
        for (std::size_t v = 0; v + 2 < vertices.size(); v += 3) {
            const Projected p = Project(view.Scene(), kWidth, kHeight, vertices[v], vertices[v + 1], vertices[v + 2]);
            left = std::min(left, p.x);
            top = std::min(top, p.y);
        }
        const auto [drawnLeft, drawnTop] = LeftAndTop(image);
        EXPECT_NEAR(drawnLeft, left, 3.0) << "view " << k;
        EXPECT_NEAR(drawnTop, top, 3.0) << "view " << k;
    }
}

TEST(View3DRender, AntialiasingBlendsTheEdgesOfFaces) {
    PlateView p;
    p.scene.display.showEdges = false;
    p.scene.camera.rotation = NormalizedQuat(Quat{0.0f, 0.0f, 0.2588f, 0.9659f});  // 30 degrees about z
    auto between = [&](const wxImage& image) {
        // Pixels that are neither background nor face: blends along the outline.
        const Projected c = Project(p.scene, kWidth, kHeight, 0.5f, 0.5f, 0.0f);
        const Pixel face = At(image, int(c.x), int(c.y));
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth - 120; ++x)
                if (!Near(At(image, x, y), kBackground, 2) && !Near(At(image, x, y), face, 12)) ++n;
        return n;
    };
    EXPECT_EQ(between(p.Render()), 0);
    p.scene.antialiasSamples = 8;  // the software renderer offers 4
    const wxImage smooth = p.Render();
    gui::testing::SaveImage(smooth, "view3d_plate_antialiased");
    EXPECT_GT(between(smooth), 100);
}

}  // namespace

namespace {

// The operation preview: the set as it stands dashed in (0.55, 0.55, 0.6),
// where the operation puts it solid orange, both over the mesh.
TEST(View3DRender, TheOperationPreviewIsDashedGreyThenSolidOrange) {
    PlateView v;
    v.view.SetOperationPreview({0.1, 0.3, 0.0, 0.9, 0.3, 0.0}, {0.1, 0.7, 0.0, 0.9, 0.7, 0.0}, {0, 1});
    const wxImage image = v.Render();
    gui::testing::SaveImage(image, "view3d_operation_preview");
    auto along = [&](float y, auto&& matches) {
        const Projected a = Project(v.scene, kWidth, kHeight, 0.15f, y, 0.0f);
        const Projected b = Project(v.scene, kWidth, kHeight, 0.85f, y, 0.0f);
        const int row = static_cast<int>(std::lround(a.y));
        int count = 0, total = 0;
        for (int x = static_cast<int>(std::lround(a.x)); x <= static_cast<int>(std::lround(b.x)); ++x, ++total)
            if (matches(At(image, x, row))) ++count;
        return std::pair{count, total};
    };
    const auto [orange, afterTotal] = along(0.7f, [](const Pixel& p) { return Near(p, Pixel{255, 128, 0}, 8); });
    EXPECT_EQ(orange, afterTotal) << "the operation's result is a solid orange line";
    const auto [grey, beforeTotal] = along(0.3f, [](const Pixel& p) { return Near(p, Pixel{140, 140, 153}, 8); });
    EXPECT_GT(grey, beforeTotal / 4) << "the set as it stands is drawn in its grey";
    EXPECT_LT(grey, beforeTotal * 3 / 4) << "with gaps: dashed";
}

}  // namespace
