// The 3D view's mouse and keys, fed as events: rotate, pan, zoom, re-centre,
// the context menu and when it opens, the orientation cube's click and its
// animation, the end of a pick mode; and the view's record in the project
// file.
#include "View3DTestSupport.h"

#include <cstring>
#include <limits>

#include <wx/menu.h>

#include "base/Log.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFileFormat.h"

using namespace view3d_test;

namespace {

// A view whose context menu answers instead of waiting for a user.
class MenuView : public View3D {
public:
    using View3D::View3D;
    int menus = 0;
    bool originAxesTicked = false;
    int answer = wxID_NONE;

protected:
    int ChooseFromMenu(wxMenu& menu, const wxPoint&) override {
        ++menus;
        originAxesTicked = menu.IsChecked(kOriginAxesMenuId);
        return answer;
    }
};

struct Buttons {
    bool left = false, right = false, middle = false;
};

void Mouse(wxWindow* window, wxEventType type, wxPoint at, Buttons held, int wheel = 0) {
    wxMouseEvent e(type);
    e.SetEventObject(window);
    e.SetPosition(at);
    e.m_leftDown = held.left;
    e.m_rightDown = held.right;
    e.m_middleDown = held.middle;
    e.m_wheelRotation = wheel;
    e.m_wheelDelta = 120;
    window->GetEventHandler()->ProcessEvent(e);
}

// Whether a key press was passed on to further handlers.
bool KeyPassedOn(wxWindow* window, int code) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.SetEventObject(window);
    e.m_keyCode = code;
    window->GetEventHandler()->ProcessEvent(e);
    return e.GetSkipped();
}

struct InputView {
    std::unique_ptr<MeshData> mesh = view_test::QuadPlate(4, 4, 1.0, 1.0);
    ViewWindow<MenuView> window{mesh.get()};
    MenuView& view = *window.view;
    View3DScene& scene = view.Scene();

    InputView() {
        // Mouse moves count once the view has drawn (it has its context).
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return view.MeshRenderingAvailable(); }));
    }
};

TEST(View3DInput, ARightClickWithoutMovingOpensTheMenuThatSwitchesTheOriginAxes) {
    InputView v;
    v.view.answer = View3D::kOriginAxesMenuId;
    v.scene.display.showOriginAxes = true;  // the default; the test window turns it off
    Mouse(&v.view, wxEVT_RIGHT_DOWN, {100, 100}, {false, true});
    Mouse(&v.view, wxEVT_MOTION, {101, 101}, {false, true});  // 2 units: still a click
    Mouse(&v.view, wxEVT_RIGHT_UP, {101, 101}, {});
    EXPECT_EQ(v.view.menus, 1);
    EXPECT_TRUE(v.view.originAxesTicked);
    EXPECT_FALSE(v.scene.display.showOriginAxes);

    // Moving more than 3 units pans and opens nothing.
    const float pan = v.scene.camera.pan[0];
    Mouse(&v.view, wxEVT_RIGHT_DOWN, {100, 100}, {false, true});
    Mouse(&v.view, wxEVT_MOTION, {103, 100}, {false, true});  // 4.5 units
    Mouse(&v.view, wxEVT_RIGHT_UP, {103, 100}, {});
    EXPECT_EQ(v.view.menus, 1);
    EXPECT_GT(v.scene.camera.pan[0], pan);

    // In pick mode a right press ends picking, once, and opens no menu.
    int ended = 0;
    v.view.BeginPick(PickTarget::Surfaces, false, nullptr, [&] { ++ended; }, PickMethod::ByPicking, 60.0);
    Mouse(&v.view, wxEVT_RIGHT_DOWN, {100, 100}, {false, true});
    Mouse(&v.view, wxEVT_RIGHT_UP, {100, 100}, {});
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(v.scene.pickTarget, PickTarget::None);
    EXPECT_EQ(v.view.menus, 1);
}

TEST(View3DInput, ALeftDragRotatesAndTheWheelZooms) {
    InputView v;
    const Quat before = v.scene.camera.rotation;
    Mouse(&v.view, wxEVT_LEFT_DOWN, {150, 150}, {true});
    Mouse(&v.view, wxEVT_MOTION, {190, 150}, {true});
    Mouse(&v.view, wxEVT_LEFT_UP, {190, 150}, {});
    EXPECT_NE(v.scene.camera.rotation.w, before.w);
    // The same drag through the window-free camera gives the same turn.
    View3DScene expected;
    expected.camera.rotation = before;
    const wxPoint a = wxPoint(225, 225), b = wxPoint(285, 225);  // overlay units at a DPI scale of 1
    const OverlayViewport size = v.view.GetClientSizeInOverlayUnits();
    expected.Rotate(a.x, a.y, b.x, b.y, size.width, size.height);
    EXPECT_NEAR(v.scene.camera.rotation.w, expected.camera.rotation.w, 1e-6);
    EXPECT_NEAR(v.scene.camera.rotation.y, expected.camera.rotation.y, 1e-6);

    const float zoom = v.scene.camera.zoom;
    Mouse(&v.view, wxEVT_MOUSEWHEEL, {150, 150}, {}, 120);
    EXPECT_FLOAT_EQ(v.scene.camera.zoom, zoom * 1.1f);
    Mouse(&v.view, wxEVT_MOUSEWHEEL, {150, 150}, {}, -120);
    EXPECT_FLOAT_EQ(v.scene.camera.zoom, zoom * 1.1f * 0.9f);
    // While the right button is held the wheel does nothing.
    Mouse(&v.view, wxEVT_MOUSEWHEEL, {150, 150}, {false, true}, 120);
    EXPECT_FLOAT_EQ(v.scene.camera.zoom, zoom * 1.1f * 0.9f);
}

TEST(View3DInput, TheMiddleButtonCentresOnTheVertexUnderIt) {
    InputView v;
    v.scene.camera.pan[1] = 0.2f;
    const OverlayViewport size = v.view.GetClientSizeInOverlayUnits();
    const Projected corner = Project(v.scene, size.width, size.height, 0.25f, 0.75f, 0.0f);
    // Overlay units are 1.5 pixels at a DPI scale of 1.
    Mouse(&v.view, wxEVT_MIDDLE_DOWN, {int(std::lround(corner.x / 1.5)), int(std::lround(corner.y / 1.5))},
          {false, false, true});
    EXPECT_FLOAT_EQ(v.scene.camera.target[0], 0.25f);
    EXPECT_FLOAT_EQ(v.scene.camera.target[1], 0.75f);
    EXPECT_EQ(v.scene.camera.pan[1], 0.0f);
}

TEST(View3DInput, AClickOnTheCubeTurnsTheViewToThatSide) {
    InputView v;
    const OverlayViewport size = v.view.GetClientSizeInOverlayUnits();
    const OrientationCube cube(size.width, size.height, v.scene.camera.rotation);
    // The right face of the cube in its first orientation: item 3 seen from +X.
    const auto at = cube.AxisBall(0);  // the +X ball
    const wxPoint press(int(std::lround(at[0] / 1.5)), int(std::lround((size.height - at[1]) / 1.5)));
    ASSERT_EQ(cube.HitTest(int(std::lround(press.x * 1.5)), int(std::lround(press.y * 1.5))), 6);
    Mouse(&v.view, wxEVT_LEFT_DOWN, press, {true});
    Mouse(&v.view, wxEVT_LEFT_UP, press, {});
    EXPECT_TRUE(v.scene.CameraAnimating());
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return !v.scene.CameraAnimating(); }));
    float m[16];
    QuaternionToMatrix(m, v.scene.camera.rotation);
    EXPECT_NEAR(m[2], 1.0f, 1e-5);  // +X towards the viewer
    const wxImage image = v.view.RenderToImage(500, 300);
    gui::testing::SaveImage(image, "view3d_after_cube_click_on_plus_x");

    // The face towards the viewer carries its name and the positive axis
    // balls theirs, in white over the grey face and the coloured balls.
    const OrientationCube turned(size.width, size.height, v.scene.camera.rotation);
    auto whiteNear = [&](std::array<float, 2> at, int dx, int dy) {
        const int cx = int(std::lround(at[0] / 1.5)), cy = int(std::lround((size.height - at[1]) / 1.5));
        int n = 0;
        for (int y = cy - dy; y <= cy + dy; ++y)
            for (int x = cx - dx; x <= cx + dx; ++x) {
                const Pixel p = At(image, x, y);
                n += std::min({p.r, p.g, p.b}) > 180;
            }
        return n;
    };
    EXPECT_STREQ(OrientationCube::FaceLabel(3), "REAR");
    EXPECT_GT(turned.FaceDepth(3), 0.99f);
    EXPECT_GE(whiteNear(turned.Project(OrientationCube::FaceNormal(3)), 15, 8), 8) << "the face's label";
    EXPECT_GE(whiteNear(turned.AxisBall(2), 6, 6), 4) << "the +Y ball's label";
}

TEST(View3DInput, EscapeEndsPickModeAndIsNotPassedOn) {
    InputView v;
    EXPECT_FALSE(KeyPassedOn(&v.view, WXK_ESCAPE));
    EXPECT_TRUE(KeyPassedOn(&v.view, 'A'));
    int ended = 0;
    v.view.BeginPick(PickTarget::Vertices, false, nullptr, [&] { ++ended; }, PickMethod::ByPicking, 60.0);
    EXPECT_FALSE(KeyPassedOn(&v.view, WXK_ESCAPE));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(KeyPassedOn(&v.view, WXK_ESCAPE));
    EXPECT_EQ(ended, 1);
}

TEST(View3DFile, AViewComesBackWithItsCameraAndDisplay) {
    auto mesh = view_test::QuadPlate(4, 4, 1.0, 1.0);
    ProjectData project;
    ViewWindow<> first(mesh.get());
    View3DScene& s = first.view->Scene();
    s.camera.rotation = *StandardViewRotation(17, s.camera.rotation);
    s.camera.zoom = 0.4f;
    s.camera.pan[0] = 0.25f;
    s.camera.perspective = true;
    s.display.showFaces = false;
    s.clipMinFraction[2] = 0.5f;
    const auto bytes = SavedRecord(*first.view);

    ViewWindow<> second(mesh.get());
    LoadRecord(*second.view, bytes, project);
    const View3DScene& t = second.view->Scene();
    EXPECT_EQ(t.camera.rotation.x, s.camera.rotation.x);
    EXPECT_EQ(t.camera.zoom, 0.4f);
    EXPECT_EQ(t.camera.pan[0], 0.25f);
    EXPECT_TRUE(t.camera.perspective);
    EXPECT_FALSE(t.display.showFaces);
    EXPECT_EQ(t.clipMinFraction[2], 0.5f);
    EXPECT_EQ(t.camera.target[0], s.camera.target[0]);
    EXPECT_EQ(t.task, nullptr);

    // A record with a zoom that is not a number loads with zoom 1 and says so.
    auto damaged = bytes;
    for (std::size_t i = 0; i + 7 <= damaged.size(); ++i)
        if (damaged[i] == (609 & 0xff) && damaged[i + 1] == (609 >> 8) && damaged[i + 2] == FieldType::Float) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            std::memcpy(&damaged[i + 3], &nan, 4);
            break;
        }
    std::vector<std::string> lines;
    const LogSink previous = SetLogSink([&](LogLevel, const std::string& line) { lines.push_back(line); });
    ViewWindow<> third(mesh.get());
    LoadRecord(*third.view, damaged, project);
    SetLogSink(previous);
    EXPECT_EQ(third.view->Scene().camera.zoom, 1.0f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("View '3D View 1': its stored camera"), std::string::npos) << lines[0];
}

}  // namespace
