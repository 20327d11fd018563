// The toolbar overlay in a window: its buttons drawn at the top centre with
// their icons, a popup under its button, the presses' actions, fit view
// framing the model after the camera moved away, and the popups' toggles.
#include "View3DTestSupport.h"

#include "views/Toolbar.h"

using namespace view3d_test;

namespace {

constexpr int kWidth = 500, kHeight = 300;
const Pixel kBackground{40, 60, 80};

struct ToolbarView {
    std::unique_ptr<MeshData> mesh = view_test::QuadPlate(4, 2, 4.0, 2.0);
    ViewWindow<> window{mesh.get(), wxSize(kWidth, kHeight)};
    View3D& view = *window.view;
    View3DScene& scene = view.Scene();
    int overlayWidth = 0;
    double unitsPerPixel = 1.0;  // overlay units per window pixel

    ToolbarView() {
        view.SetBackground(true, wxColour(kBackground.r, kBackground.g, kBackground.b));
        view.ShowToolbar(true);
        overlayWidth = view.GetClientSizeInOverlayUnits().width;
        unitsPerPixel = static_cast<double>(overlayWidth) / kWidth;
    }
    std::vector<ToolbarButton> Buttons() const {
        return ToolbarButtons(overlayWidth, scene.deformationShown, scene.fieldResult != nullptr);
    }
    // A button's drawn left edge, in overlay units.
    int Left(int id) const {
        for (const ToolbarButton& b : Buttons())
            if (b.id == id) return static_cast<int>(std::floor(b.left));
        return -1000;
    }
    wxPoint Centre(int id) const { return {Left(id) + 30, 40}; }
    // An overlay length or position in window pixels.
    int Px(double units) const { return static_cast<int>(std::lround(units / unitsPerPixel)); }
    bool Press(int id) { return view.HandleToolbarPress(Centre(id), view.ClientToScreen(Centre(id))); }
};

TEST(View3DToolbar, ButtonsAreDrawnAtTheTopCentreWithTheirIcons) {
    ToolbarView t;
    ASSERT_TRUE(t.view.MeshRenderingAvailable());
    const wxImage image = t.view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(image, "view3d_toolbar");
    // Each button's square is tinted, its icon drawn (many pixels inside the
    // 48-unit icon square); above the buttons and between them nothing.
    for (const ToolbarButton& b : t.Buttons()) {
        const int left = t.Left(b.id);
        EXPECT_GT(CountDifferent(image, kBackground, 0, t.Px(left + 6), t.Px(16), t.Px(left + 54), t.Px(64)), 100)
            << "button " << b.id;
        EXPECT_FALSE(Near(At(image, t.Px(left + 3), t.Px(13)), kBackground, 0)) << "button " << b.id;
    }
    EXPECT_EQ(CountDifferent(image, kBackground, 0, 0, 0, kWidth, t.Px(9)), 0);
    const int gap = t.Left(kToolbarDisplayPopup) + 61;
    EXPECT_EQ(CountDifferent(image, kBackground, 0, t.Px(gap), t.Px(12), t.Px(gap + 6), t.Px(68)), 0);
    // Nothing below the buttons while no popup is open.
    EXPECT_EQ(CountDifferent(image, kBackground, 0, 0, t.Px(72), kWidth, t.Px(76)), 0);
}

TEST(View3DToolbar, PressesOpenPopupsToggleTheProjectionAndMissBesideTheButtons) {
    ToolbarView t;
    const int first = t.Left(kToolbarDisplayPopup);
    EXPECT_FALSE(t.view.HandleToolbarPress({first - 1, 40}, {0, 0}));  // left of the row
    EXPECT_FALSE(t.view.HandleToolbarPress({t.Centre(kToolbarFitView).x, 71}, {0, 0}));  // below it
    EXPECT_FALSE(t.view.HandleToolbarPress({first + 64, 40}, {0, 0}));  // between two buttons

    EXPECT_TRUE(t.Press(kToolbarDisplayPopup));
    EXPECT_TRUE(t.view.TogglePopupOpen(false));
    const wxImage withPopup = t.view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(withPopup, "view3d_toolbar_display_popup");
    // The popup's row of four toggles, centred under its button.
    const int left = PopupLeftUnder(first, t.overlayWidth);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(CountDifferent(withPopup, kBackground, 0, t.Px(left + 60 * i + 6), t.Px(84),
                                 t.Px(left + 60 * i + 54), t.Px(132)),
                  50)
            << "toggle " << i;

    // The other popup's button swaps them; its own button closes it.
    EXPECT_TRUE(t.Press(kToolbarElementKindPopup));
    EXPECT_FALSE(t.view.TogglePopupOpen(false));
    EXPECT_TRUE(t.view.TogglePopupOpen(true));
    EXPECT_TRUE(t.Press(kToolbarElementKindPopup));
    EXPECT_FALSE(t.view.TogglePopupOpen(true));

    const bool perspective = t.scene.camera.perspective;
    EXPECT_TRUE(t.Press(kToolbarProjection));
    EXPECT_NE(t.scene.camera.perspective, perspective);
    EXPECT_TRUE(t.Press(kToolbarProjection));
    EXPECT_EQ(t.scene.camera.perspective, perspective);

    // The clipping button opens the clipping panel.
    EXPECT_TRUE(t.Press(kToolbarClipping));
}

TEST(View3DToolbar, AToggleInThePopupInvertsItsFlag) {
    ToolbarView t;
    ASSERT_TRUE(t.Press(kToolbarDisplayPopup));
    const int left = PopupLeftUnder(t.Left(kToolbarDisplayPopup), t.overlayWidth);
    // A left click on the "faces" toggle (index 1) through the window.
    const bool faces = t.scene.display.showFaces;
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition({t.Px(left + 90), t.Px(110)});
    press.SetLeftDown(true);
    t.view.GetEventHandler()->ProcessEvent(press);
    EXPECT_NE(t.scene.display.showFaces, faces);
    EXPECT_TRUE(t.view.TogglePopupOpen(false));
}

TEST(View3DToolbar, FitViewBringsTheModelBackIntoTheMiddle) {
    ToolbarView t;
    t.scene.camera.rotation = Quat{};
    t.scene.camera.pan[0] = 0.8f;
    t.scene.camera.zoom *= 6.0f;
    t.scene.camera.target[1] = 9.0f;
    ASSERT_TRUE(t.Press(kToolbarFitView));
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return !t.scene.CameraAnimating(); }));
    const wxImage image = t.view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(image, "view3d_toolbar_fit_view");
    const Projected middle = Project(t.scene, kWidth, kHeight, 2.0f, 1.0f, 0.0f);
    EXPECT_NEAR(middle.x, kWidth / 2.0 - 0.5, 1.0);
    EXPECT_NEAR(middle.y, kHeight / 2.0 - 0.5, 1.0);
    // The whole plate is inside the window.
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, std::pair{4.0f, 2.0f}}) {
        const Projected c = Project(t.scene, kWidth, kHeight, x, y, 0.0f);
        EXPECT_GT(c.x, 0.0);
        EXPECT_LT(c.x, kWidth);
        EXPECT_GT(c.y, 0.0);
        EXPECT_LT(c.y, kHeight);
    }
    // A tall plate framed below the toolbar: with the toolbar hidden, the
    // band it takes (and the gap under it) shows only the background.
    const auto tall = view_test::QuadPlate(1, 4, 1.0, 4.0);
    t.view.SetMeshData(tall.get());
    ASSERT_TRUE(t.Press(kToolbarFitView));
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return !t.scene.CameraAnimating(); }));
    t.view.ShowToolbar(false);
    const wxImage plain = t.view.RenderToImage(kWidth, kHeight);
    EXPECT_EQ(CountDifferent(plain, kBackground, 0, 0, 0, kWidth, t.Px(kToolbarClearance)), 0);
    int first = kHeight, last = -1;
    for (int y = 0; y < kHeight; ++y)
        if (CountDifferent(plain, kBackground, 0, 0, y, kWidth, y + 1) > 0) {
            first = std::min(first, y);
            last = y;
        }
    EXPECT_GT(last - first, kHeight / 2) << "the plate still fills most of the height below the band";
}

// A view opens fitted as Fit View fits, clear of the toolbar: a tall plate
// given to a new view (before its first layout) and one given to an empty
// view already on show both leave the toolbar's band to the background.
TEST(View3DToolbar, AViewOpensFittedBelowTheToolbar) {
    const auto tall = view_test::QuadPlate(1, 4, 1.0, 4.0);
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "a mesh for a view on show" : "a mesh for a new view");
        auto* frame = new wxFrame(nullptr, wxID_ANY, "3D view test");
        auto* view = new View3D(frame, "3D View 1", later ? nullptr : tall.get());
        view->Scene().display.showOriginAxes = false;
        view->SetBackground(true, wxColour(kBackground.r, kBackground.g, kBackground.b));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(wxSize(kWidth, kHeight));
        frame->Show();
        ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return view->IsShownOnScreen(); }));
        gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
        if (later) view->SetMeshData(tall.get());
        gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
        const double unitsPerPixel = static_cast<double>(view->GetClientSizeInOverlayUnits().width) / kWidth;
        const int band = static_cast<int>(std::lround(kToolbarClearance / unitsPerPixel));
        view->ShowToolbar(false);
        const wxImage plain = view->RenderToImage(kWidth, kHeight);
        gui::testing::SaveImage(plain, later ? "view3d_opens_fitted_later" : "view3d_opens_fitted_new");
        EXPECT_EQ(CountDifferent(plain, kBackground, 0, 0, 0, kWidth, band), 0) << "the plate reaches the toolbar";
        int first = kHeight, last = -1;
        for (int y = 0; y < kHeight; ++y)
            if (CountDifferent(plain, kBackground, 0, 0, y, kWidth, y + 1) > 0) {
                first = std::min(first, y);
                last = y;
            }
        EXPECT_GT(last - first, kHeight / 2) << "the plate fills most of the height below the band";
        frame->Destroy();
        gui::testing::RunPendingEvents();
    }
}

struct NamedTask : TasksItem {
    explicit NamedTask(std::string n) { name = std::move(n); }
    void StopAndJoin() override {}
};

// The task title and case lines at the top left never run under the toolbar:
// a title that would reach it moves the lines below it; a short one stays.
TEST(View3DToolbar, TheTextLinesStayClearOfTheToolbar) {
    ToolbarView t;
    auto overlaps = [&](const OverlayRect& r) {
        for (const ToolbarButton& b : t.Buttons())
            if (r.x < b.left + kToolbarButtonSize && r.x + r.width > b.left && r.y < 70 && r.y + r.height > 10)
                return true;
        return false;
    };
    auto task = std::make_shared<NamedTask>("aerodynamics_steady_state_1");
    task->outOfDate = true;
    t.view.BindTask(task);
    t.view.RenderToImage(kWidth, kHeight);
    const wxImage image = t.view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(image, "view3d_toolbar_long_task_title");
    const OverlayRect title = t.view.TaskTitleBlock().textRect;
    ASSERT_GT(title.width, 0);
    EXPECT_GT(title.x + title.width, t.Left(kToolbarDisplayPopup)) << "the title is wider than the room beside it";
    EXPECT_FALSE(overlaps(title));
    EXPECT_GE(title.y, 70);

    task->name = "T";
    task->outOfDate = false;
    t.view.RenderToImage(kWidth, kHeight);
    EXPECT_LT(t.view.TaskTitleBlock().textRect.y, 70) << "a short title stays at the top";
    EXPECT_FALSE(overlaps(t.view.TaskTitleBlock().textRect));
}

}  // namespace

namespace {

TEST(View3DToolbar, ACircleSelectionDragIsDrawnAsATranslucentDisc) {
    ToolbarView t;
    t.view.ShowToolbar(false);
    t.view.BeginPick(PickTarget::Vertices, false, nullptr, nullptr, PickMethod::CircleSelect, 60.0);
    auto mouse = [&](wxEventType type, wxPoint at, bool left) {
        wxMouseEvent e(type);
        e.SetEventObject(&t.view);
        e.SetPosition(at);
        e.m_leftDown = left;
        t.view.GetEventHandler()->ProcessEvent(e);
    };
    // Centred in the empty band left of the plate, 30 pixels across.
    const Projected corner = Project(t.scene, kWidth, kHeight, 0.0f, 1.0f, 0.0f);
    const wxPoint centre(static_cast<int>(corner.x) / 2, kHeight / 2);
    ASSERT_GT(centre.x, 40);
    mouse(wxEVT_LEFT_DOWN, centre, true);
    mouse(wxEVT_MOTION, centre + wxPoint(30, 0), true);
    const wxImage image = t.view.RenderToImage(kWidth, kHeight);
    gui::testing::SaveImage(image, "view3d_circle_selection");
    // Inside: the background tinted towards blue; outside the circle untouched.
    const Pixel inside = At(image, centre.x + 5, centre.y + 5);
    EXPECT_FALSE(Near(inside, kBackground, 2)) << inside;
    EXPECT_GT(inside.b, kBackground.b);
    EXPECT_TRUE(Near(At(image, centre.x, centre.y - 40), kBackground, 0));
    mouse(wxEVT_LEFT_UP, centre + wxPoint(30, 0), false);
    t.view.EndPick();
}

}  // namespace
