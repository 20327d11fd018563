// Picking in a real 3D view under a display: the pick image under the
// cursor, clicks and their results, box drags, set choice popups, the
// highlight colours on screen, and edit handles dragged with the mouse.
#include "View3DTestSupport.h"

#include <algorithm>

#include <wx/menu.h>

using namespace view3d_test;

namespace {

// Drives a real view with synthetic mouse events and checks both its picking state and the pixels
// it shows. A test builds a mesh, hands it to PickFixture, starts a pick mode with BeginPick or
// sets highlights, handles or overlays, then sends events through Mouse at window positions that
// PickFixture::At computes from model points. Results come back through the callbacks given to the
// view and are collected in local vectors. Events are handled synchronously, whereas painting and
// the handle callback during a drag need the event loop to run, so Refresh and RunPendingEvents
// come before a screen capture.
struct Buttons {
    bool left = false, right = false;
};

// Sends one mouse event straight to the window's handlers and returns when they have run, so state
// can be checked on the next line. The buttons held are those down at the event itself: a press
// passes {true}, a release leaves the default with nothing held.
void Mouse(wxWindow* window, wxEventType type, wxPoint at, Buttons held = {}) {
    wxMouseEvent e(type);
    e.SetEventObject(window);
    e.SetPosition(at);
    e.m_leftDown = held.left;
    e.m_rightDown = held.right;
    // ProcessEvent bypasses the event queue, so no real pointer has to be over the window and the
    // order of events is exactly the order of the calls.
    window->GetEventHandler()->ProcessEvent(e);
}

// A view whose popup menus answer instead of waiting for a user.
class PopupView : public View3D {
public:
    using View3D::View3D;
    // Counts popups over the life of the view, so a test can also show that a click opened none.
    int menus = 0;
    std::vector<std::string> labels;
    // The id the next popup returns. The default wxID_NONE plays a user who dismisses the menu.
    int answer = wxID_NONE;

protected:
    // Replaces the blocking popup: it records the entries and returns the preset answer at once.
    // Showing the real menu would hold up the test until somebody chose.
    int ChooseFromMenu(wxMenu& menu, const wxPoint&) override {
        ++menus;
        // Only the latest popup's entries are kept, while the counter goes on. GetItemLabelText
        // gives the text without mnemonics or accelerators, so it can be compared with plain set
        // names.
        labels.clear();
        for (const wxMenuItem* item : menu.GetMenuItems()) labels.push_back(item->GetItemLabelText().utf8_string());
        return answer;
    }
};

// Holds a mesh, a window showing it and shortcuts to the view and scene. The order of the members
// matters: they are initialised from top to bottom, so the window finds its mesh and the
// references find their window, and they are destroyed in reverse, so the window goes before the
// mesh it points to.
struct PickFixture {
    std::unique_ptr<MeshData> mesh;
    ViewWindow<PopupView> window;
    PopupView& view;
    View3DScene& scene;

    // Takes over the mesh, waits until the view can draw it, then sets the camera. Tests that add
    // vertices, ids or sets to the mesh do so before handing it over. Pass false for topView to
    // keep the view's initial camera.
    explicit PickFixture(std::unique_ptr<MeshData> m, bool topView = true)
        : mesh(std::move(m)), window(mesh.get()), view(*window.view), scene(view.Scene()) {
        // Running events lets the window paint for the first time. A failure is recorded but
        // construction goes on, as GoogleTest's fatal ASSERT macros cannot be used in a
        // constructor.
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return view.MeshRenderingAvailable(); }));
        if (topView) scene.camera.rotation = Quat{};  // looking down the z axis, x to the right, y up
        view.Refresh();
        gui::testing::RunPendingEvents();
    }
    // The window position (logical pixels) where a model point is drawn.
    wxPoint At(double x, double y, double z = 0.0) const {
        // Uses the camera as it is at the time of the call, so a position worked out before a
        // camera change must not be used after it. The size is in overlay units, the same units
        // the projection returns.
        const OverlayViewport size = view.GetClientSizeInOverlayUnits();
        const ViewMatrices m = scene.Matrices(size.width, size.height);
        // The result is dereferenced unchecked below, so the model point must be one that can be
        // projected with the current camera.
        const auto w = ProjectToWindow(SceneModelView(m.modelView, scene.camera), m.projection, size.width, size.height,
                                       static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        const double scale = view.GetDPIScaleFactor();
        // Projected y grows upwards but window y grows downwards, hence the subtraction from the
        // height. FromOverlayUnits then brings both down to logical pixels, where 1.5 units make
        // one pixel at a scale of 1.
        return {FromOverlayUnits((*w)[0], scale), FromOverlayUnits(size.height - (*w)[1], scale)};
    }
    // Translates the hovered candidate, a position in the current candidate list, into an element
    // index, or -1 when nothing is hovered. The meaning depends on the scene's pick target and
    // method, so it is read while the pick mode is on.
    std::int32_t HoveredElement() const {
        const auto& p = view.Picking();
        return PickedEntityIndex(scene.pickTarget, scene.pickMethod, p.hoveredCandidate, p.candidates);
    }
};

TEST(View3DPick, HoveringTheCentreOfQuadKPicksKAndAClickDeliversIt) {
    auto mesh = view_test::QuadPlate(10, 10, 1.0, 1.0);
    // The ids differ from the indices on purpose: element 37 has id 1038. The tooltip must show
    // the id while the result must carry the index.
    for (int i = 0; i < 100; ++i) mesh->surfaceIds.push_back(1001 + i);
    PickFixture f(std::move(mesh), false);  // the initial, oblique camera
    std::vector<PickResult> results;
    f.view.BeginPick(PickTarget::Surfaces, false, [&](const PickResult& r) { results.push_back(r); }, nullptr,
                     PickMethod::ByPicking, 60.0);
    // The four corner quadrilaterals and two inside the plate.
    for (int k : {0, 9, 37, 55, 90, 99}) {
        // Elements are numbered along x first, ten to a row. For k = 37 the column is 7 and the
        // row 3, so the centre is (0.75, 0.35).
        const double cx = (k % 10 + 0.5) / 10.0, cy = (k / 10 + 0.5) / 10.0;
        Mouse(&f.view, wxEVT_MOTION, f.At(cx, cy));
        EXPECT_EQ(f.HoveredElement(), k);
        EXPECT_EQ(f.view.Picking().tooltip, "Surface " + std::to_string(1001 + k));
        EXPECT_EQ(f.view.Picking().selection.quads.size(), 4u);  // the hovered quadrilateral is outlined
        Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(cx, cy), {true});
        Mouse(&f.view, wxEVT_LEFT_UP, f.At(cx, cy));
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.back().ids, (std::vector<std::int32_t>{k}));
        EXPECT_EQ(results.back().pickTarget, PickTarget::Surfaces);
    }
    EXPECT_EQ(results.size(), 6u);
    EXPECT_EQ(f.scene.pickTarget, PickTarget::Surfaces);  // picking goes on until the owner ends it

    // A still camera reads the image again without drawing it again.
    const std::int64_t passes = f.view.Picking().pickPasses;
    Mouse(&f.view, wxEVT_MOTION, f.At(0.15, 0.15));
    Mouse(&f.view, wxEVT_MOTION, f.At(0.45, 0.45));
    EXPECT_EQ(f.view.Picking().pickPasses, passes);
    // Off the plate nothing is hovered and a click delivers nothing.
    Mouse(&f.view, wxEVT_MOTION, f.At(1.6, 0.5));
    EXPECT_EQ(f.view.Picking().hoveredCandidate, -1);
    EXPECT_TRUE(f.view.Picking().tooltip.empty());
    // The press is enough here, as nothing is hovered for it to deliver. The count stays at the
    // six clicks made in the loop.
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(1.6, 0.5), {true});
    EXPECT_EQ(results.size(), 6u);
}

TEST(View3DPick, AnOccludedVertexIsNotHoverableButABoxOverItSelectsIt) {
    // A plate at z = 0 and, behind it seen from +z, a free vertex at z = -1.
    auto mesh = view_test::QuadPlate(2, 2, 1.0, 1.0);
    // The count before the addition is the index the new vertex gets.
    const int hidden = mesh->library->GetNumberOfVertexElements();
    mesh->library->AddVertexElement(0.3, 0.3, -1.0);
    PickFixture f(std::move(mesh));
    // Nodes are switched on so that the vertices are drawn.
    f.scene.display.showNodes = true;
    f.view.BeginPick(PickTarget::Vertices, false, nullptr, nullptr, PickMethod::ByPicking, 60.0);
    Mouse(&f.view, wxEVT_MOTION, f.At(0.5, 0.5));
    EXPECT_EQ(f.HoveredElement(), 4);  // the middle vertex of the plate
    // Aimed at the vertex's own projected place, where the plate in front covers it. An index of
    // -1 therefore comes from the occlusion and not from a missed position.
    Mouse(&f.view, wxEVT_MOTION, f.At(0.3, 0.3, -1.0));
    EXPECT_EQ(f.HoveredElement(), -1);

    std::vector<PickResult> results;
    f.view.BeginPick(PickTarget::Vertices, false, [&](const PickResult& r) { results.push_back(r); }, nullptr,
                     PickMethod::BoxSelect, 60.0);
    // The box spans 0.2 to 0.4 both ways. The plate's own vertices lie at 0, 0.5 and 1, so only
    // the hidden one falls inside.
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(0.2, 0.4), {true});
    Mouse(&f.view, wxEVT_MOTION, f.At(0.4, 0.2), {true});
    EXPECT_EQ(f.view.Picking().selection.points, (std::vector<std::int32_t>{hidden}));  // the preview
    Mouse(&f.view, wxEVT_LEFT_UP, f.At(0.4, 0.2));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ids, (std::vector<std::int32_t>{hidden}));
    // The preview is cleared once the selection has been delivered.
    EXPECT_TRUE(f.view.Picking().selection.Empty());
}

TEST(View3DPick, ABoxDragReturnsExactlyTheElementsInsideAndATinyOneNothing) {
    PickFixture f(view_test::QuadPlate(10, 10, 1.0, 1.0));
    std::vector<PickResult> results;
    f.view.BeginPick(PickTarget::Surfaces, false, [&](const PickResult& r) { results.push_back(r); }, nullptr,
                     PickMethod::BoxSelect, 60.0);
    // From (0.15, 0.15) to (0.45, 0.35): whole quadrilaterals (2..3, 2) only.
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(0.15, 0.15), {true});
    Mouse(&f.view, wxEVT_MOTION, f.At(0.45, 0.35), {true});
    Mouse(&f.view, wxEVT_LEFT_UP, f.At(0.45, 0.35));
    ASSERT_EQ(results.size(), 1u);
    // Elements are 0.1 wide. Between x = 0.15 and 0.45 only columns 2 and 3 fit whole, and between
    // y = 0.15 and 0.35 only row 2, which gives 2 * 10 + 2 = 22 and 23. Those the box merely cuts
    // are left out.
    EXPECT_EQ(results[0].ids, (std::vector<std::int32_t>{22, 23}));

    // Faces: only visible ones, as sides seen from the front.
    f.view.BeginPick(PickTarget::Faces, false, [&](const PickResult& r) { results.push_back(r); }, nullptr,
                     PickMethod::BoxSelect, 60.0);
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(0.15, 0.15), {true});
    // No motion is sent between press and release, so the box has to take its second corner from
    // the release itself.
    Mouse(&f.view, wxEVT_LEFT_UP, f.At(0.45, 0.35));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].faces, (std::vector<PickedEntity>{{0, 22, 1}, {0, 23, 1}}));

    // One pixel is 1.5 units: a drag of one pixel selects nothing and calls nobody.
    const wxPoint p = f.At(0.5, 0.5);
    Mouse(&f.view, wxEVT_LEFT_DOWN, p, {true});
    Mouse(&f.view, wxEVT_LEFT_UP, p + wxPoint(1, 1));
    EXPECT_EQ(results.size(), 2u);
}

// Switching from single picks to a box, as the set editors' buttons do (the
// first pick mode ended, the next begun), takes effect at once: the next
// drag selects (its rectangle drawn while it lasts) and leaves the camera.
TEST(View3DPick, AfterASwitchToBoxSelectADragSelectsAndDrawsItsRectangle) {
    PickFixture f(view_test::QuadPlate(10, 10, 1.0, 1.0));
    std::vector<PickResult> results;
    int ended = 0;
    f.view.BeginPick(PickTarget::Surfaces, false, [&](const PickResult& r) { results.push_back(r); },
                     [&] { ++ended; }, PickMethod::ByPicking, 60.0);
    Mouse(&f.view, wxEVT_MOTION, f.At(0.55, 0.55));
    // Ending the mode calls its end callback, which brings the count to 1. The second mode is
    // given the same callback, so a count still at 1 after the drag shows that the box mode has
    // not ended.
    f.view.EndPick();
    EXPECT_EQ(ended, 1);
    f.view.BeginPick(PickTarget::Surfaces, false, [&](const PickResult& r) { results.push_back(r); },
                     [&] { ++ended; }, PickMethod::BoxSelect, 60.0);
    const Quat rotation = f.scene.camera.rotation;
    // Rendering at the client size makes image pixels match the window positions from At, so they
    // can be used as image coordinates further down.
    const wxSize size = f.view.GetClientSize();
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(0.15, 0.15), {true});
    Mouse(&f.view, wxEVT_MOTION, f.At(0.45, 0.35), {true});
    // Rendered between the move and the release, while the rectangle is still part of the view.
    const wxImage dragging = f.view.RenderToImage(size.x, size.y);
    gui::testing::SaveImage(dragging, "view3d_box_selection_dragging");
    Mouse(&f.view, wxEVT_LEFT_UP, f.At(0.45, 0.35));
    const wxImage released = f.view.RenderToImage(size.x, size.y);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ids, (std::vector<std::int32_t>{22, 23}));
    EXPECT_EQ(f.scene.camera.rotation.w, rotation.w);
    EXPECT_EQ(f.scene.camera.rotation.x, rotation.x);
    EXPECT_EQ(ended, 1) << "the box mode goes on after its selection";

    // The rectangle's blue outline on its four sides while dragging, gone
    // after the release (the selection highlight is red).
    const wxPoint a = f.At(0.15, 0.15), b = f.At(0.45, 0.35);
    // Counts the sides of the rectangle that show blue at their middle, from 0 to 4.
    auto blueOnSides = [&](const wxImage& image) {
        auto blue = [&](int x, int y) {
            // Looks one pixel to either side, both across and along, so a line that rounding has
            // shifted by a pixel is still found.
            for (int d = -1; d <= 1; ++d) {
                const Pixel p = At(image, x, y + d), q = At(image, x + d, y);
                if (p.b - p.r > 60 || q.b - q.r > 60) return true;
            }
            return false;
        };
        int sides = 0;
        const int xm = (a.x + b.x) / 2, ym = (a.y + b.y) / 2;
        sides += blue(xm, a.y) + blue(xm, b.y) + blue(a.x, ym) + blue(b.x, ym);
        return sides;
    };
    EXPECT_EQ(blueOnSides(dragging), 4) << "the box's outline drawn";
    EXPECT_EQ(blueOnSides(released), 0);
    // Inside it the fill is light: the plate shows through.
    const Pixel inside = At(dragging, (a.x + b.x) / 2 + 3, (a.y + b.y) / 2 + 3);
    // The middle of the box is at x = 0.3, the border between columns 2 and 3. The step of 3
    // pixels keeps the sample off that line.
    EXPECT_LT(inside.b - inside.r, 60) << inside;
}

TEST(View3DPick, AnEntityInThreeSetsOffersThemInAPopupAndADismissedPopupPicksNothing) {
    auto mesh = view_test::QuadPlate(2, 1, 2.0, 1.0);
    auto& lib = *mesh->library;
    const int left[] = {0}, both[] = {0, 1};
    for (const char* name : {"Spar", "Skin", "Rib"}) {
        NamedSet set;
        set.name = name;
        // Element 0 lies in all three sets and element 1 in "Skin" alone, which gives one place
        // with a choice and one without.
        set.setIndex = std::string(name) == "Skin" ? lib.CreateSurfaceElementSet(both, 2)
                                                   : lib.CreateSurfaceElementSet(left, 1);
        mesh->surfaceSets.Add(std::move(set));
    }
    PickFixture f(std::move(mesh));
    std::vector<PickResult> results;
    f.view.BeginPick(PickTarget::SurfaceSet, false, [&](const PickResult& r) { results.push_back(r); }, nullptr,
                     PickMethod::FacePropagation, 60.0);
    // Propagation was asked for, but picking whole sets falls back to single picks.
    EXPECT_EQ(f.scene.pickMethod, PickMethod::ByPicking);
    Mouse(&f.view, wxEVT_MOTION, f.At(0.5, 0.5));
    EXPECT_EQ(f.view.Picking().hoveredSets, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(f.view.Picking().tooltip, "In 3 sets - click to choose:\nSpar\nSkin\nRib");
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(0.5, 0.5), {true});
    // The popup opens on the press, without waiting for a release. It is answered with wxID_NONE
    // here, so no result follows.
    EXPECT_EQ(f.view.menus, 1);
    EXPECT_EQ(f.view.labels, (std::vector<std::string>{"Spar", "Skin", "Rib"}));
    EXPECT_TRUE(results.empty());

    // With this answer the press must yield setId 1, the same value that the element lying only in
    // "Skin" gives below.
    f.view.answer = 6002;
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(0.5, 0.5), {true});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].setId, 1);
    EXPECT_TRUE(results[0].ids.empty());

    // The right element is only in "Skin": one set, chosen without a popup.
    Mouse(&f.view, wxEVT_MOTION, f.At(1.5, 0.5));
    EXPECT_EQ(f.view.Picking().tooltip, "Skin");
    // The list holds four entries for each quadrilateral, so the two in "Skin" make 8.
    EXPECT_EQ(f.view.Picking().selection.quads.size(), 8u);  // the whole set is shown
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(1.5, 0.5), {true});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].setId, 1);
    EXPECT_EQ(f.view.menus, 2);
}

TEST(View3DPick, HighlightsShowOrangeForTheTreesRedWhileAddingAndBlueWhileRemoving) {
    PickFixture f(view_test::QuadPlate(4, 4, 1.0, 1.0));
    f.view.SetHighlight(3, {0, 1, 2, 3, 99});  // the bottom row; 99 does not exist
    // Four existing elements with four entries each. Index 99 is dropped and adds nothing.
    EXPECT_EQ(f.view.Picking().highlight.quads.size(), 16u);
    f.view.BeginPick(PickTarget::Surfaces, false, nullptr, nullptr, PickMethod::ByPicking, 60.0);
    // Column 2 and row 3 of four to a row: 3 * 4 + 2 = 14.
    Mouse(&f.view, wxEVT_MOTION, f.At(0.625, 0.875));  // quadrilateral 14
    f.view.Refresh();
    gui::testing::RunPendingEvents();
    const wxImage adding = gui::testing::CaptureWindow(&f.view);
    gui::testing::SaveScreenshot(&f.view, "view3d_pick_highlight_adding");
    const double content = f.view.GetContentScaleFactor();
    // Positions from At are logical pixels while the captured image is in physical ones, so they
    // are multiplied by the content scale.
    auto pixel = [&](const wxImage& image, wxPoint p) {
        return At(image, static_cast<int>(p.x * content), static_cast<int>(p.y * content));
    };
    // Three element centres: element 1 of the highlighted bottom row, the hovered element 14, and
    // element 9, which has no highlight and serves for comparison.
    const Pixel orange = pixel(adding, f.At(0.375, 0.125)), red = pixel(adding, f.At(0.625, 0.875)),
                plain = pixel(adding, f.At(0.375, 0.625));
    EXPECT_GT(orange.r, orange.b + 60) << orange;
    EXPECT_GT(orange.g, orange.b + 20) << orange;
    EXPECT_GT(red.r, red.g + 60) << red;
    EXPECT_FALSE(Near(plain, orange, 40)) << plain;

    // The second argument turns the mode to removing. Everything else is as before, so the changed
    // colour of the same hovered element comes from this flag.
    f.view.BeginPick(PickTarget::Surfaces, true, nullptr, nullptr, PickMethod::ByPicking, 60.0);
    Mouse(&f.view, wxEVT_MOTION, f.At(0.625, 0.875));
    f.view.Refresh();
    gui::testing::RunPendingEvents();
    const wxImage removing = gui::testing::CaptureWindow(&f.view);
    gui::testing::SaveScreenshot(&f.view, "view3d_pick_highlight_removing");
    const Pixel blue = pixel(removing, f.At(0.625, 0.875));
    EXPECT_GT(blue.b, blue.r + 40) << blue;
}

TEST(View3DPick, ADraggedHandleMovesItsValueAndTellsTheOwnerAfterTheEventOnce) {
    PickFixture f(view_test::QuadPlate(4, 4, 1.0, 1.0));
    EditHandleView length;
    length.kind = EditHandleView::Length;
    length.anchor = {0.25, 0.5, 0.0};
    // The first value is the length: from the anchor at x = 0.25 the tip stands at 0.75, where the
    // drag below takes hold of it.
    length.values = {0.5, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    length.label = "Length";
    EditHandleView locked = length;
    locked.anchor = {0.25, 0.25, 0.0};
    locked.locked[0] = true;
    std::vector<std::pair<double, bool>> told;
    bool insideEvent = false, toldInsideEvent = false;
    f.view.SetEditHandles({length, locked}, [&](int index, const double* v, bool final) {
        // The second handle is locked, so calls can only concern handle 0.
        EXPECT_EQ(index, 0);
        // Latches, so that one call during a mouse event is remembered even if later calls come
        // outside one.
        toldInsideEvent = toldInsideEvent || insideEvent;
        told.push_back({v[0], final});
    });
    f.view.Refresh();
    gui::testing::RunPendingEvents();
    gui::testing::SaveScreenshot(&f.view, "view3d_edit_handles");

    // The locked handle is not grabbed: a drag on it turns the camera instead.
    const wxPoint lockedTip = f.At(0.75, 0.25);
    Mouse(&f.view, wxEVT_LEFT_DOWN, lockedTip, {true});
    EXPECT_EQ(f.view.Picking().handles.GrabbedHandle(), -1);
    Mouse(&f.view, wxEVT_LEFT_UP, lockedTip);
    // Restores the view down the z axis in case the press turned it, so that the next drag runs
    // along the handle.
    f.scene.camera.rotation = Quat{};

    const wxPoint tip = f.At(0.75, 0.5);
    Mouse(&f.view, wxEVT_LEFT_DOWN, tip, {true});
    ASSERT_EQ(f.view.Picking().handles.GrabbedHandle(), 0);
    // The flag is up only around the two moves. The call made on release is not judged by it.
    insideEvent = true;
    Mouse(&f.view, wxEVT_MOTION, f.At(0.8, 0.5), {true});
    Mouse(&f.view, wxEVT_MOTION, f.At(0.9, 0.5), {true});
    insideEvent = false;
    EXPECT_TRUE(told.empty());  // queued, not called inside the mouse event
    gui::testing::RunPendingEvents();
    // Two moves but one call: the queued notification is merged and carries the latest value.
    ASSERT_EQ(told.size(), 1u);
    const double value = f.view.Picking().handles.Handles()[0].values[0];
    EXPECT_NEAR(told[0].first, value, 1e-12);
    // The drag goes from x = 0.75 to 0.9, so the length grows from 0.5 to 0.65. The tolerance
    // leaves room for positions rounded to whole pixels and for the snapping.
    EXPECT_NEAR(value, 0.65, 0.02);  // 0.15 further along x, snapped to a power-of-ten step
    EXPECT_NEAR(f.view.Picking().handles.Handles()[1].values[0], 0.5, 0.0);
    Mouse(&f.view, wxEVT_LEFT_UP, f.At(0.9, 0.5));
    // The release reports without the event loop being run again, and it marks its value as final.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[1].second);
    EXPECT_FALSE(toldInsideEvent);
}

TEST(View3DPick, FacePropagationFromTheHoveredFaceStopsAtTheCubesEdges) {
    // Two bricks along each edge, so each side of the cube has 2 * 2 = 4 faces. The oblique camera
    // keeps the top in sight.
    PickFixture f(view_test::BrickBlock(2), false);
    std::vector<PickResult> results;
    f.view.BeginPick(PickTarget::Faces, false, [&](const PickResult& r) { results.push_back(r); }, nullptr,
                     PickMethod::FacePropagation, 60.0);
    Mouse(&f.view, wxEVT_MOTION, f.At(0.5, 0.5, 2.0));  // on the top, seen from above
    EXPECT_EQ(f.view.Picking().region.faces.size(), 4u);
    EXPECT_EQ(f.view.Picking().tooltip, "4 faces");
    EXPECT_EQ(f.view.Picking().selection.quads.size(), 16u);
    Mouse(&f.view, wxEVT_MOTION, f.At(1.5, 1.5, 2.0));  // within the region: kept
    EXPECT_EQ(f.view.Picking().region.faces.size(), 4u);
    Mouse(&f.view, wxEVT_LEFT_DOWN, f.At(1.5, 1.5, 2.0), {true});
    ASSERT_EQ(results.size(), 1u);
    std::vector<PickedEntity> faces = results[0].faces;
    // Sorted by element before comparing, so the test does not depend on the order in which the
    // region grew.
    std::sort(faces.begin(), faces.end(), [](const PickedEntity& a, const PickedEntity& b) { return a.element < b.element; });
    EXPECT_EQ(faces, (std::vector<PickedEntity>{{1, 4, 2}, {1, 5, 2}, {1, 6, 2}, {1, 7, 2}}));

    f.view.BeginPick(PickTarget::Faces, false, [&](const PickResult& r) { results.push_back(r); }, nullptr,
                     PickMethod::FacePropagation, 100.0);
    Mouse(&f.view, wxEVT_MOTION, f.At(0.5, 0.5, 2.0));
    // The cube's sides meet at 90 degrees. A limit of 60 stops there, while 100 lets the region
    // run round the whole cube: 6 sides of 4 faces.
    EXPECT_EQ(f.view.Picking().region.faces.size(), 24u);
}

TEST(View3DPick, AFaceSetShowsBlueFromItsSideAndRedFromBehind) {
    PickFixture f(view_test::QuadPlate(4, 4, 1.0, 1.0));
    std::vector<PickedEntity> front;
    // The last number names the side of the face. All 16 elements are given with the same side,
    // the one seen from the front in the top view.
    for (int k = 0; k < 16; ++k) front.push_back({0, k, 1});
    f.view.SetHighlight(5, {}, front);
    const double content = f.view.GetContentScaleFactor();
    auto centre = [&](const char* name) {
        f.view.Refresh();
        gui::testing::RunPendingEvents();
        gui::testing::SaveScreenshot(&f.view, name);
        const wxImage image = gui::testing::CaptureWindow(&f.view);
        // The centre of element 5, worked out anew at each call because the camera turns between
        // the two captures.
        const wxPoint p = f.At(0.375, 0.375);
        return At(image, static_cast<int>(p.x * content), static_cast<int>(p.y * content));
    };
    const Pixel above = centre("view3d_face_set_front");
    EXPECT_GT(above.b, above.r + 60) << above;
    // The sides listed in the highlight stay the same. Only the viewing direction changes, and
    // with it the colour.
    f.scene.camera.rotation = Quat{1.0f, 0.0f, 0.0f, 0.0f};  // half a turn about x: seen from below
    const Pixel below = centre("view3d_face_set_back");
    EXPECT_GT(below.r, below.b + 60) << below;
}

TEST(View3DPick, ModelOverlayArrowsAndLinesAreDrawnOverTheMesh) {
    PickFixture f(view_test::QuadPlate(4, 4, 1.0, 1.0));
    ModelOverlays overlays;
    // One arrow lies in the plane of the plate. The next points along z, straight at the viewer in
    // this view, so its shaft offers no pixel to test and the colour checks use the first arrow
    // and the line.
    overlays.arrows.push_back({{0.25, 0.25, 0}, {1, 0, 0}});
    overlays.arrows.push_back({{0.25, 0.75, 0}, {0, 0, 1}, true});
    overlays.lines.push_back({{0, 0.5, 0}, {1, 0.5, 0}});
    f.view.SetModelOverlays(overlays);
    f.view.Refresh();
    gui::testing::RunPendingEvents();
    const wxImage image = gui::testing::CaptureWindow(&f.view);
    gui::testing::SaveScreenshot(&f.view, "view3d_model_overlays");
    const double content = f.view.GetContentScaleFactor();
    // The force's shaft, 80 units (53 pixels) to the right of its point.
    const wxPoint on = f.At(0.25, 0.25) + wxPoint(30, 0);
    const Pixel green = At(image, static_cast<int>(on.x * content), static_cast<int>(on.y * content));
    EXPECT_GT(green.g, green.r + 80) << green;
    // Near the right end of the line, well away from both arrows at x = 0.25.
    const wxPoint line = f.At(0.9, 0.5);
    const Pixel amber = At(image, static_cast<int>(line.x * content), static_cast<int>(line.y * content));
    EXPECT_GT(amber.r, amber.b + 80) << amber;
}


TEST(View3DPick, ModelOverlayLabelsStandAtTheirPoints) {
    PickFixture f(view_test::QuadPlate(4, 4, 1.0, 1.0));
    auto capture = [&] {
        f.view.Refresh();
        gui::testing::RunPendingEvents();
        return gui::testing::CaptureWindow(&f.view);
    };
    // Taken before the label is set, so any difference between the two captures comes from the
    // label.
    const wxImage before = capture();
    ModelOverlays overlays;
    overlays.labels.push_back({{0.5, 0.5, 0.0}, "MMMMMMMM"});
    f.view.SetModelOverlays(overlays);
    const wxImage after = capture();
    gui::testing::SaveScreenshot(&f.view, "view3d_model_overlay_label");
    // The text right of its point changes many pixels; left of it, none.
    const double content = f.view.GetContentScaleFactor();
    // The point itself is the reference. The counted areas leave out a few pixels next to it, from
    // 4 on the left to 6 on the right.
    const wxPoint p = f.At(0.5, 0.5);
    // Counts the pixels that differ clearly between the captures, over columns x0 up to but not
    // including x1 and 18 rows around the point's height. The tolerance of 60 ignores slight
    // differences in shade.
    auto changed = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = p.y - 14; y < p.y + 4; ++y) {
                const int sx = static_cast<int>(x * content), sy = static_cast<int>(y * content);
                const Pixel a = At(before, sx, sy), b = At(after, sx, sy);
                n += !Near(a, b, 60);
            }
        return n;
    };
    EXPECT_GT(changed(p.x + 6, p.x + 70), 40);
    EXPECT_EQ(changed(p.x - 60, p.x - 4), 0);
}

}  // namespace
