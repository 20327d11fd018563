// The thick display read back as pixels: a shell plate seen edge-on shows its
// thickness as a band, an I-beam seen along its axis shows the outline of its
// section (flanges and web filled, the space beside the web empty). Pictures
// go to the screenshot folder to be looked at.
#include "View3DTestSupport.h"

#include <functional>

#include "views/Camera.h"

using namespace view3d_test;

namespace {

constexpr int kWidth = 400, kHeight = 400;
const Pixel kBackground{40, 60, 80};

int Round(double v) { return static_cast<int>(std::lround(v)); }

// The whole height (the toolbar is off in these tests).
constexpr int kBelowToolbar = 0;

// Pixels differing from the background in the column through x, y0 to y1.
int DrawnInColumn(const wxImage& image, int x, int y0, int y1) {
    return CountDifferent(image, kBackground, 0, x, y0, x + 1, y1);
}

bool DrawnAt(const wxImage& image, const Projected& p) {
    return !Near(At(image, Round(p.x), Round(p.y)), kBackground, 0);
}

void Prepare(View3D& view, int standardView) {
    view.SetBackground(true, wxColour(kBackground.r, kBackground.g, kBackground.b));
    View3DScene& scene = view.Scene();
    scene.camera.perspective = false;
    scene.camera.rotation = *StandardViewRotation(standardView, Quat{});
    scene.display.showOriginAxes = false;
}

// Every quad of an n x n plate (view_test::QuadPlate) as a shell of the thickness.
std::shared_ptr<ThickModel> PlateModel(int n, float thickness) {
    auto model = std::make_shared<ThickModel>();
    auto v = [n](int i, int j) { return i + j * (n + 1); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            ThickShellElement e;
            e.elementIndex = i + j * n;
            const int nodes[4] = {v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1)};
            std::copy(nodes, nodes + 4, e.nodes);
            e.nodeCount = 4;
            e.thickness = thickness;
            model->shellElements.push_back(e);
        }
    return model;
}

TEST(View3DThick, AShellPlateSeenFromTheSideShowsItsThickness) {
    constexpr int n = 10;
    constexpr float thickness = 0.12f;
    auto mesh = view_test::QuadPlate(n, n, 1.0, 1.0);
    const std::shared_ptr<ThickModel> model = PlateModel(n, thickness);

    ViewWindow<> window(mesh.get(), wxSize(kWidth, kHeight));
    View3D& view = *window.view;
    Prepare(view, 4);  // from -Y: x to the right, z up
    View3DScene& scene = view.Scene();
    view.SetThickModel(model, nullptr);

    // Thin: the plate is edge-on, a line of a pixel or two.
    scene.display.showThick = false;
    view.ApplyThickDisplay();
    const wxImage thin = view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(thin, "view3d_thick_plate_off");
    const Projected middle = Project(scene, kWidth, kHeight, 0.5f, 0.0f, 0.0f);
    const Projected top = Project(scene, kWidth, kHeight, 0.5f, 0.0f, thickness / 2);
    const Projected bottom = Project(scene, kWidth, kHeight, 0.5f, 0.0f, -thickness / 2);
    const double band = bottom.y - top.y;
    ASSERT_GT(band, 10.0) << "the thickness should span several pixels at this zoom";
    const int x = Round(middle.x);
    EXPECT_LE(DrawnInColumn(thin, x, kBelowToolbar, kHeight), 3);
    EXPECT_EQ(scene.thickGeometry.shellQuads.size(), 0u);

    // Thick: a band from -t/2 to +t/2 around the mid-surface, all of it drawn
    // and nothing beyond it.
    scene.display.showThick = true;
    view.ApplyThickDisplay();
    const wxImage thick = view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(thick, "view3d_thick_plate_on");
    EXPECT_FALSE(scene.thickGeometry.shellQuads.empty());
    EXPECT_NEAR(DrawnInColumn(thick, x, kBelowToolbar, kHeight), band, 3.0);
    for (double f : {-0.4, -0.2, 0.0, 0.2, 0.4}) {
        const Projected inside = Project(scene, kWidth, kHeight, 0.5f, 0.0f, float(f * thickness));
        EXPECT_TRUE(DrawnAt(thick, inside)) << "height " << f << " t";
    }
    // The band runs the plate's whole width, and no further.
    const Projected left = Project(scene, kWidth, kHeight, 0.02f, 0.0f, 0.0f);
    const Projected right = Project(scene, kWidth, kHeight, 0.98f, 0.0f, 0.0f);
    EXPECT_TRUE(DrawnAt(thick, left));
    EXPECT_TRUE(DrawnAt(thick, right));
    const Projected beyond = Project(scene, kWidth, kHeight, 1.05f, 0.0f, 0.0f);
    EXPECT_FALSE(DrawnAt(thick, beyond));
}

TEST(View3DThick, AnIBeamSeenAlongItsAxisShowsItsProfile) {
    // A beam of length 1 along +X, its section's first axis along +Y and its
    // second along +Z (orientation +Z): an I of width 0.3 and height 0.4,
    // flanges 0.06 thick, web 0.04 thick.
    auto mesh = view_test::EmptyMesh();
    Lattisor::ILattisor& lib = *mesh->library;
    lib.AddVertexElement(0.0, 0.0, 0.0);
    lib.AddVertexElement(1.0, 0.0, 0.0);
    lib.AddLineElement(0, 1);
    const double b = 0.15, h = 0.2, tf = 0.06, tw = 0.02;
    const std::vector<double> outline = {-b, -h,      b,  -h,      b,   -h + tf, tw, -h + tf, tw, h - tf, b,  h - tf,
                                         b,  h,       -b, h,       -b,  h - tf,  -tw, h - tf, -tw, -h + tf, -b, -h + tf,
                                         -b, -h};
    auto model = std::make_shared<ThickModel>();
    model->sections.push_back(outline);
    ThickBeamElement beam;
    beam.elementIndex = 0;
    beam.node1 = 0;
    beam.node2 = 1;
    beam.sectionIndex = 0;
    beam.structureId = 1;
    beam.orientation[2] = 1.0f;
    model->beamElements.push_back(beam);

    ViewWindow<> window(mesh.get(), wxSize(kWidth, kHeight));
    View3D& view = *window.view;
    Prepare(view, 3);  // from +X, looking down the beam
    View3DScene& scene = view.Scene();
    view.SetThickModel(model, nullptr);
    scene.display.showThick = true;
    view.ApplyThickDisplay();
    ASSERT_EQ(scene.thickGeometry.lineDrawnThick.size(), 1u);
    EXPECT_TRUE(scene.thickGeometry.lineDrawnThick[0]);

    // Keep the section clear of the toolbar and the orientation cube.
    scene.camera.zoom *= 1.4f;
    const wxImage image = view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(image, "view3d_thick_ibeam_end_on");

    auto at = [&](double y, double z) { return Project(scene, kWidth, kHeight, 1.0f, float(y), float(z)); };
    const Projected corner0 = at(-b, -h), corner1 = at(b, h);
    ASSERT_GT(std::abs(corner1.x - corner0.x), 40.0) << "the section should span many pixels";
    struct Probe {
        double y, z;
        bool drawn;
        const char* where;
    };
    const Probe probes[] = {
        {0.0, 0.0, true, "web centre"},
        {0.0, h - tf / 2, true, "top flange middle"},
        {-0.8 * b, h - tf / 2, true, "top flange tip"},
        {0.8 * b, -h + tf / 2, true, "bottom flange tip"},
        {0.6 * b, 0.0, false, "beside the web"},
        {-0.6 * b, 0.0, false, "beside the web, other side"},
        {0.0, 1.3 * h, false, "above the top flange"},
        {1.3 * b, h - tf / 2, false, "beyond the flange tip"},
    };
    for (const Probe& p : probes) EXPECT_EQ(DrawnAt(image, at(p.y, p.z)), p.drawn) << p.where;

    // Without the thick display the beam is a line seen end-on: a dot.
    scene.display.showThick = false;
    view.ApplyThickDisplay();
    const wxImage line = view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(line, "view3d_thick_ibeam_off");
    EXPECT_FALSE(DrawnAt(line, at(0.0, h - tf / 2)));
    EXPECT_FALSE(DrawnAt(line, at(-0.8 * b, h - tf / 2)));
}

// Turning, zooming and panning the camera over a plate drawn thick, with its
// shells highlighted as when their structure is selected: every frame draws
// from the buffers made before, nothing is rebuilt or sent again.
TEST(View3DThick, CameraMovesRebuildAndSendNothing) {
    constexpr int n = 10;
    auto mesh = view_test::QuadPlate(n, n, 1.0, 1.0);
    ViewWindow<> window(mesh.get(), wxSize(kWidth, kHeight));
    View3D& view = *window.view;
    Prepare(view, 0);
    View3DScene& scene = view.Scene();
    view.SetThickModel(nullptr, PlateModel(n, 0.1f));
    std::vector<std::int32_t> all(static_cast<std::size_t>(n) * n);
    for (std::size_t e = 0; e < all.size(); ++e) all[e] = static_cast<std::int32_t>(e);
    view.SetHighlight(3, all);
    ASSERT_FALSE(scene.thickGeometry.shellQuads.empty());

    const wxImage before = view.RenderToImage(kWidth, kHeight);
    ASSERT_TRUE(before.IsOk());
    ASSERT_FALSE(view.Picking().thickHighlight.Empty()) << "the highlighted shells are drawn thick";
    const std::int32_t generation = scene.geometry.geometryGeneration;
    const std::int64_t highlighted = view.Picking().highlightBuilds;
    const GeometryBuffers::Uploads sent = view.BufferUploads();
    ASSERT_GT(sent.staticBuffers, 0) << "the first frame sends the buffers";

    const std::function<void()> moves[] = {
        [&] { scene.Rotate(kWidth / 2, kHeight / 2, kWidth / 2 + 40, kHeight / 2 + 15, kWidth, kHeight); },
        [&] { scene.ZoomStep(1); },
        [&] { scene.Pan(kWidth / 2, kHeight / 2, kWidth / 2 + 20, kHeight / 2, kWidth, kHeight); },
    };
    wxImage after;
    for (const auto& move : moves) {
        move();
        after = view.RenderToImage(kWidth, kHeight);
        view.Refresh(false);  // and a paint on the screen, as a drag makes
        gui::testing::RunPendingEvents(std::chrono::milliseconds(50));
    }
    gui::testing::SaveImage(after, "view3d_thick_plate_turned");
    int changed = 0;
    for (int y = 0; y < kHeight; y += 4)
        for (int x = 0; x < kWidth; x += 4) changed += Near(At(after, x, y), At(before, x, y), 0) ? 0 : 1;
    EXPECT_GT(changed, 100) << "the camera moved";
    EXPECT_EQ(scene.geometry.geometryGeneration, generation) << "no geometry list rebuilt";
    EXPECT_EQ(view.Picking().highlightBuilds, highlighted) << "no highlight rebuilt";
    EXPECT_FALSE(view.Picking().thickUploadPending);
    EXPECT_EQ(view.BufferUploads().staticBuffers, sent.staticBuffers) << "no buffer sent again";
    EXPECT_EQ(view.BufferUploads().dynamicBuffers, sent.dynamicBuffers);
}

// A thick model over the size the view builds apart: the window thread only
// hands the job over and draws the plate thin; the band appears once the
// worker's geometry is published on the window thread. Of two models given
// in a row only the second is published.
TEST(View3DThick, ALargeModelIsBuiltApartAndPublishedOnTheWindowThread) {
    constexpr int n = 10;
    constexpr float thickness = 0.12f;
    auto mesh = view_test::QuadPlate(n, n, 1.0, 1.0);
    ViewWindow<> window(mesh.get(), wxSize(kWidth, kHeight));
    View3D& view = *window.view;
    Prepare(view, 4);  // from -Y: x to the right, z up
    View3DScene& scene = view.Scene();
    scene.thickApartElements = 1;

    view.SetThickModel(nullptr, PlateModel(n, 3 * thickness));
    view.SetThickModel(nullptr, PlateModel(n, thickness));
    EXPECT_TRUE(scene.thickPending);
    EXPECT_TRUE(scene.thickGeometry.shellQuads.empty()) << "drawn thin meanwhile";
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return view.ThickGeometriesPublished() > 0; }))
        << "the worker's geometry was published";
    gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(view.ThickGeometriesPublished(), 1);
    EXPECT_GE(view.ThickBuildsApart(), 1);
    EXPECT_FALSE(scene.thickPending);
    ASSERT_FALSE(scene.thickGeometry.shellQuads.empty());

    const wxImage image = view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(image, "view3d_thick_plate_built_apart");
    const Projected middle = Project(scene, kWidth, kHeight, 0.5f, 0.0f, 0.0f);
    const Projected top = Project(scene, kWidth, kHeight, 0.5f, 0.0f, thickness / 2);
    const Projected bottom = Project(scene, kWidth, kHeight, 0.5f, 0.0f, -thickness / 2);
    EXPECT_NEAR(DrawnInColumn(image, Round(middle.x), kBelowToolbar, kHeight), bottom.y - top.y, 3.0)
        << "the band of the second model's thickness";
}

}  // namespace
