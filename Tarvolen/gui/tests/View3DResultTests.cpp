// What the 3D view draws of results, read back as pixels: a linear field
// over a plate coloured from one end of the colour bar to the other (and
// clamped by a manual range), the deformation scale moving the drawn edge by
// the pixels the camera predicts, a fine mesh's edges leaving the field's
// colours seen, a deformation drawn on its run's mesh after a mesh edit, the
// text lines with names in other scripts, and the case bar's buttons and the
// wheel over it stepping the case.
#include "View3DTestSupport.h"

#include <wx/button.h>
#include <wx/popupwin.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "views/ResultDisplay.h"

using namespace view3d_test;

namespace {

constexpr int kSize = 500;  // pixels; 750 overlay units at a display scale of 1
const Pixel kBackground{40, 60, 80};

struct NamedTask : TasksItem {
    explicit NamedTask(std::string n) { name = std::move(n); }
    void StopAndJoin() override {}
};

// The plate's own mesh as a field result (n x n quadrilaterals, 10 x 10 by
// default), with the value x at every corner.
std::shared_ptr<FieldResult> LinearField(const MeshData& mesh, int n = 10) {
    auto field = std::make_shared<FieldResult>();
    field->name = "Von Mises";
    field->geometry = std::make_shared<ResultGeometry>();
    const Lattisor::ILattisor& lib = *mesh.library;
    const double* xyz = lib.GetVertexElementsDefinition();
    for (int v = 0; v < lib.GetNumberOfVertexElements() * 3; ++v)
        field->geometry->vertexCoordinates.push_back(static_cast<float>(xyz[v]));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            const int corners[4] = {a, a + 1, a + n + 2, a + n + 1};
            for (int c : corners) {
                field->elementNodes.push_back(c);
                field->values.push_back(field->geometry->vertexCoordinates[3 * c]);
            }
            field->elementNodeCounts.push_back(4);
        }
    return field;
}

struct ResultView {
    std::unique_ptr<MeshData> mesh = view_test::QuadPlate(10, 10, 1.0, 1.0);
    ViewWindow<> window{mesh.get(), wxSize(kSize, kSize)};
    View3D& view = *window.view;
    View3DScene& scene = view.Scene();

    ResultView() {
        view.SetBackground(true, wxColour(kBackground.r, kBackground.g, kBackground.b));
        scene.camera.rotation = Quat{};
        scene.display.showEdges = false;
    }
    wxImage Render() { return view.RenderToImage(kSize, kSize); }
    // A pixel from overlay units (y down).
    static int Px(double units) { return static_cast<int>(units / 1.5); }
};

// The lit colour of field value t at a model point of the plate.
Pixel LitField(const View3DScene& scene, float t, float x, float y) {
    const Projected at = Project(scene, kSize, kSize, x, y, 0.0f);
    float toEye[3] = {-at.eye[0], -at.eye[1], -at.eye[2]};
    const float length = std::sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
    for (float& v : toEye) v /= length;
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    return ToPixel(ShadeLit(Jet(t), normal, toEye));
}

Pixel PlateAt(const View3DScene& scene, const wxImage& image, float x, float y) {
    const Projected at = Project(scene, kSize, kSize, x, y, 0.0f);
    return At(image, static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
}

TEST(View3DResults, ALinearFieldSpansTheColourBarFromEndToEnd) {
    ResultView v;
    ASSERT_TRUE(v.view.MeshRenderingAvailable());
    v.view.BindTask(std::make_shared<NamedTask>("Plate bending"));
    v.view.SetFieldResult(LinearField(*v.mesh));
    ASSERT_NE(v.scene.fieldResult, nullptr);
    const wxImage image = v.Render();
    gui::testing::SaveImage(image, "view3d_linear_field_with_colour_bar");

    // The colour bar: 20 x 400 units, its top 144 units down, jet from the
    // bottom (value 0) to the top (value 1), unlit.
    const int barX = ResultView::Px(16 + 10);
    for (double f : {0.01, 0.25, 0.5, 0.75, 0.99}) {
        const double unitsFromTop = 144 + 400 * (1.0 - f);
        const int y = ResultView::Px(unitsFromTop);
        const double t = (544.0 - (y + 0.5) * 1.5) / 400.0;
        EXPECT_TRUE(Near(At(image, barX, y), ToPixel(Jet(static_cast<float>(t))), 3))
            << "bar at " << f << ": " << At(image, barX, y) << " for " << ToPixel(Jet(static_cast<float>(t)));
    }
    // The plate: the colour of its value x, lit; its left end is the bar's
    // bottom colour and its right end the bar's top colour.
    for (float x : {0.02f, 0.3f, 0.5f, 0.7f, 0.98f}) {
        const Pixel seen = PlateAt(v.scene, image, x, 0.5f);
        EXPECT_TRUE(Near(seen, LitField(v.scene, x, x, 0.5f), 6)) << "x " << x << ": " << seen;
    }

    // A manual range from 0.5 to 1 clamps the left half to the bottom colour.
    v.scene.colourRangeMode = ColourRangeMode::Manual;
    v.scene.manualColourMin = 0.5f;
    v.scene.manualColourMax = 1.0f;
    const wxImage manual = v.Render();
    gui::testing::SaveImage(manual, "view3d_linear_field_manual_range");
    EXPECT_TRUE(Near(PlateAt(v.scene, manual, 0.2f, 0.5f), LitField(v.scene, 0.0f, 0.2f, 0.5f), 3));
    EXPECT_TRUE(Near(PlateAt(v.scene, manual, 0.75f, 0.5f), LitField(v.scene, 0.5f, 0.75f, 0.5f), 6));
    // The bar's labels follow the range (not checked as pixels: text).
    EXPECT_EQ(ColourbarTicks(400, 5, 0.5f, 1.0f).front().label, "0.5");

    // Closing the field line removes the field and its bar.
    const OverlayRect close = v.view.FieldBlock().closeRect;
    ASSERT_GT(close.width, 0);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(ResultView::Px(close.x + 5), ResultView::Px(close.y + 5)));
    press.m_leftDown = true;
    v.view.GetEventHandler()->ProcessEvent(press);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(50));
    EXPECT_NE(v.scene.fieldResult, nullptr) << "the close mark acts on the release, not on the press";
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(press.GetPosition());
    v.view.GetEventHandler()->ProcessEvent(release);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(v.scene.fieldResult, nullptr);
}

// A fine mesh seen small: its element edges lie a pixel or two apart, more
// densely still where the plate is turned nearly edge-on. Drawn over the
// field they must leave its colours to be seen, not grey it over.
TEST(View3DResults, TheEdgesOfAFineMeshLeaveTheFieldsColoursSeen) {
    constexpr int n = 160;
    std::unique_ptr<MeshData> mesh = view_test::QuadPlate(n, n, 1.0, 1.0);
    ViewWindow<> window{mesh.get(), wxSize(kSize, kSize)};
    View3D& view = *window.view;
    View3DScene& scene = view.Scene();
    ASSERT_TRUE(view.MeshRenderingAvailable());
    view.SetBackground(true, wxColour(kBackground.r, kBackground.g, kBackground.b));
    scene.camera.rotation = Quat{};
    ASSERT_TRUE(scene.display.showEdges);
    view.BindTask(std::make_shared<NamedTask>("Fine plate"));
    view.SetFieldResult(LinearField(*mesh, n));
    ASSERT_NE(scene.fieldResult, nullptr);

    // The share of the field's top colours (red, however brightly lit) in a
    // patch near the plate's right end (values 0.88 to 0.96).
    auto redShare = [&](const wxImage& image) {
        const Projected a = Project(scene, kSize, kSize, 0.88f, 0.4f, 0.0f);
        const Projected b = Project(scene, kSize, kSize, 0.96f, 0.6f, 0.0f);
        int red = 0, all = 0;
        for (int y = static_cast<int>(std::min(a.y, b.y)); y <= static_cast<int>(std::max(a.y, b.y)); ++y)
            for (int x = static_cast<int>(std::min(a.x, b.x)); x <= static_cast<int>(std::max(a.x, b.x)); ++x) {
                const Pixel p = At(image, x, y);
                red += p.r >= 40 && p.r > 2 * p.g && p.r > 2 * p.b;
                ++all;
            }
        return all > 20 ? static_cast<double>(red) / all : -1.0;
    };
    const wxImage face = view.RenderToImage(kSize, kSize);
    gui::testing::SaveImage(face, "view3d_fine_mesh_field_with_edges");
    EXPECT_GT(redShare(face), 0.9) << "the plate seen face on";

    // Turned about y to 75 degrees: the columns of elements crowd together.
    const float half = 0.5f * 75.0f * 3.14159265f / 180.0f;
    scene.camera.rotation = Quat{0.0f, std::sin(half), 0.0f, std::cos(half)};
    const wxImage turned = view.RenderToImage(kSize, kSize);
    gui::testing::SaveImage(turned, "view3d_fine_mesh_field_with_edges_turned");
    EXPECT_GT(redShare(turned), 0.9) << "the plate turned nearly edge-on";
}

// The last row from the bottom in a column that is not background (the
// text lines lie at the top of the window).
int BottomEdge(const wxImage& image, int column) {
    for (int y = image.GetHeight() - 1; y >= 0; --y)
        if (!Near(At(image, column, y), kBackground, 0)) return y;
    return -1;
}

TEST(View3DResults, TheDeformationScaleMovesTheDrawnEdgeByTheExpectedPixels) {
    ResultView v;
    auto deformation = std::make_shared<DeformationData>();
    deformation->name = "Displacement";
    for (int i = 0; i < 121; ++i) {
        deformation->vertexIndices.push_back(i);
        deformation->displacements.insert(deformation->displacements.end(), {0.0f, 0.02f, 0.0f});
    }
    auto lift = std::make_shared<NamedTask>("Lift");
    lift->Results().deformations = {deformation};
    v.view.BindTask(lift);
    v.scene.deformationShown = true;
    v.scene.RefreshGeometry();
    // Keep the camera where it is while the scale changes.
    const int column = static_cast<int>(std::lround(Project(v.scene, kSize, kSize, 0.5f, 0.0f, 0.0f).x));
    for (float scale : {0.0f, 5.0f, 10.0f}) {
        v.scene.deformationScale = scale;
        const wxImage image = v.Render();
        if (scale == 10.0f) gui::testing::SaveImage(image, "view3d_deformed_plate_scale_10");
        const double expected = Project(v.scene, kSize, kSize, 0.5f, 0.02f * scale, 0.0f).y;
        EXPECT_NEAR(BottomEdge(image, column), expected, 1.0) << "scale " << scale;
    }
    const double undeformed = Project(v.scene, kSize, kSize, 0.5f, 0.0f, 0.0f).y;
    const double moved = Project(v.scene, kSize, kSize, 0.5f, 0.2f, 0.0f).y;
    EXPECT_GT(undeformed - moved, 20.0);  // the shift checked is many pixels
    EXPECT_EQ(DeformationInfoText(v.scene), "Deformation: Applied using scale 10.0x");
}

// A run of the 1 x 1 plate moved every point up (+y) by 0.02; then the
// mesh was edited into a 0.5 x 0.5 plate of 6 x 6 vertices, whose numbers no
// longer name the run's points. The deformation shown on its own is drawn on
// the run's plate, the far tip where the run put it, and nothing is pickable.
TEST(View3DResults, ADeformationIsDrawnOnItsRunsMeshAfterAMeshEdit) {
    ResultView v;
    auto run = LinearField(*v.mesh);  // the run's mesh: the plate as it stood
    auto deformation = std::make_shared<DeformationData>();
    deformation->name = "Displacement";
    deformation->geometry = run->geometry;
    deformation->elementNodes = run->elementNodes;
    deformation->elementNodeCounts = run->elementNodeCounts;
    for (int i = 0; i < 121; ++i) {
        deformation->vertexIndices.push_back(i);
        deformation->displacements.insert(deformation->displacements.end(), {0.0f, 0.02f, 0.0f});
    }
    auto lift = std::make_shared<NamedTask>("Lift");
    lift->Results().deformations = {deformation};
    v.view.BindTask(lift);
    v.view.ShowDeformation("Displacement");
    const auto edited = view_test::QuadPlate(5, 5, 0.5, 0.5);
    v.view.SetMeshData(edited.get());
    v.scene.deformationScale = 10.0f;
    const wxImage image = v.Render();
    gui::testing::SaveImage(image, "view3d_deformation_on_its_run_mesh");

    // The run's far edge, moved by 0.2 at scale 10, and the region the edited
    // plate would cover alone.
    const Projected tip = Project(v.scene, kSize, kSize, 0.9f, 0.2f + 0.01f, 0.0f);
    EXPECT_FALSE(Near(At(image, int(std::lround(tip.x)), int(std::lround(tip.y))), kBackground, 0)) << "the run's tip";
    const int column = static_cast<int>(std::lround(Project(v.scene, kSize, kSize, 0.9f, 0.0f, 0.0f).x));
    EXPECT_NEAR(BottomEdge(image, column), Project(v.scene, kSize, kSize, 0.9f, 0.2f, 0.0f).y, 1.0);
    const Projected top = Project(v.scene, kSize, kSize, 0.9f, 1.2f - 0.01f, 0.0f);
    EXPECT_FALSE(Near(At(image, int(std::lround(top.x)), int(std::lround(top.y))), kBackground, 0)) << "the run's far corner";

    v.scene.pickTarget = PickTarget::Surfaces;
    EXPECT_TRUE(v.view.IsPickTargetHidden()) << "a run's mesh is not the project's: nothing to pick";
    v.scene.pickTarget = PickTarget::None;
}

// Pixels of the title line that are not background.
int TitleInk(const wxImage& image) {
    return CountDifferent(image, kBackground, 30, ResultView::Px(16), ResultView::Px(16), ResultView::Px(16 + 500),
                          ResultView::Px(16 + 22));
}

TEST(View3DResults, NamesInOtherScriptsDrawTheirOwnLetters) {
    ResultView v;
    v.scene.meshData = nullptr;  // text only
    v.scene.geometry = ViewGeometry{};
    auto greek = std::make_shared<NamedTask>("\xCE\xA9\xCE\xA9\xCE\xA9\xCE\xA9");  // ΩΩΩΩ
    v.view.BindTask(greek);
    const wxImage omegas = v.Render();
    gui::testing::SaveImage(omegas, "view3d_title_in_greek");
    greek->name = "????";
    const wxImage questions = v.Render();
    greek->name = "";
    const wxImage none = v.Render();
    greek->name = "\xC3\x96" "ffnung \xCF\x83 \xC3\x97 2";  // Öffnung σ × 2
    gui::testing::SaveImage(v.Render(), "view3d_title_with_umlaut_sigma_times");

    const int base = TitleInk(none);
    EXPECT_EQ(base, 0);
    // Four omegas draw ink of their own, unlike the fallback "?" glyphs.
    EXPECT_GT(TitleInk(omegas), TitleInk(questions) / 2);
    EXPECT_GT(TitleInk(omegas), 40);
    int differing = 0;
    for (int y = 0; y < kSize / 4; ++y)
        for (int x = 0; x < kSize; ++x)
            if (!Near(At(omegas, x, y), At(questions, x, y), 30)) ++differing;
    EXPECT_GT(differing, 20);
}

// The text lines lie under the mesh: with the plate covering the whole
// window, the frame with a task's title and case lines is the frame
// without them; zoomed out, the lines show beside the plate.
TEST(View3DResults, TheTextLinesLieUnderTheMesh) {
    ResultView v;
    v.scene.camera.zoom *= 0.25f;  // the plate fills the window
    const wxImage bare = v.Render();
    auto task = std::make_shared<NamedTask>("Lift");
    auto deformation = std::make_shared<DeformationData>();
    deformation->name = "Displacement";
    deformation->cases.labels = {"lift"};
    task->Results().deformations = {deformation};
    v.view.BindTask(task);
    const wxImage covered = v.Render();
    gui::testing::SaveImage(covered, "view3d_text_lines_under_the_plate");
    ASSERT_GT(v.view.TaskTitleBlock().textRect.width, 0);
    int differing = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) differing += !Near(At(bare, x, y), At(covered, x, y), 2);
    EXPECT_EQ(differing, 0) << "no text over the plate";
    v.scene.camera.zoom *= 8.0f;  // the plate in the middle, the lines beside it
    EXPECT_GT(TitleInk(v.Render()), 40);
}

TEST(View3DResults, TheCaseBarStepsAndPlaysTimeSteps) {
    ResultView v;
    auto field = LinearField(*v.mesh);
    field->cases.kind = ResultCaseList::TimeSteps;
    const std::vector<float> first = field->values;
    field->cases.labels = {"t = 0 s", "t = 1 s", "t = 2 s"};
    for (int k = 1; k < 3; ++k)
        for (float value : first) field->values.push_back(value + k);
    v.view.BindTask(std::make_shared<NamedTask>("Gust"));
    v.view.SetFieldResult(field);
    ASSERT_NE(v.scene.fieldResult, nullptr);
    v.Render();
    gui::testing::SaveImage(v.Render(), "view3d_case_bar_time_steps");
    for (int i = 0; i < 6; ++i) EXPECT_GT(v.view.PlaybackButtonRect(i).width, 0) << i;

    auto press = [&](int button) {
        const OverlayRect r = v.view.PlaybackButtonRect(button);
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetPosition(wxPoint(ResultView::Px(r.x + r.width / 2), ResultView::Px(r.y + r.height / 2)));
        event.m_leftDown = true;
        v.view.GetEventHandler()->ProcessEvent(event);
        wxMouseEvent release(wxEVT_LEFT_UP);
        release.SetPosition(event.GetPosition());
        v.view.GetEventHandler()->ProcessEvent(release);
        v.Render();
    };
    press(3);  // ">"
    EXPECT_EQ(v.scene.caseIndex, 1);
    press(4);  // ">|"
    EXPECT_EQ(v.scene.caseIndex, 2);
    press(1);  // "<"
    EXPECT_EQ(v.scene.caseIndex, 1);
    press(2);  // play
    EXPECT_TRUE(v.scene.playing);
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return v.scene.caseIndex == 0; }));  // wrapped around
    press(2);  // pause
    EXPECT_FALSE(v.scene.playing);
    press(5);  // speed 1x -> 2x
    EXPECT_EQ(v.scene.playbackSpeed, 2.0f);

    // The wheel over the case bar steps the case (forward rotation: back one
    // case) and leaves the zoom; elsewhere it zooms.
    auto wheel = [&](wxPoint at, int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetPosition(at);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        v.view.GetEventHandler()->ProcessEvent(event);
        v.Render();
    };
    const OverlayRect bar = v.view.CaseBarRect();
    ASSERT_GT(bar.width, 0);
    const wxPoint overBar(ResultView::Px(bar.x + bar.width - 4), ResultView::Px(bar.y + bar.height / 2));
    const float zoom = v.scene.camera.zoom;
    const int from = v.scene.caseIndex;
    wheel(overBar, -120);
    EXPECT_EQ(v.scene.caseIndex, std::min(from + 1, 2));
    wheel(overBar, 120);
    wheel(overBar, 120);
    EXPECT_EQ(v.scene.caseIndex, std::max(std::min(from + 1, 2) - 2, 0));
    EXPECT_EQ(v.scene.camera.zoom, zoom);
    wheel(wxPoint(kSize / 2, kSize / 2), 120);
    EXPECT_NE(v.scene.camera.zoom, zoom);

    // The button under the mouse is lit.
    const OverlayRect r = v.view.PlaybackButtonRect(3);
    const int x = ResultView::Px(r.x + 3), y = ResultView::Px(r.y + 3);
    const Pixel before = At(v.Render(), x, y);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(ResultView::Px(r.x + r.width / 2), ResultView::Px(r.y + r.height / 2)));
    v.view.GetEventHandler()->ProcessEvent(move);
    const Pixel lit = At(v.Render(), x, y);
    EXPECT_GT(lit.r + lit.g + lit.b, before.r + before.g + before.b + 30) << before << " " << lit;
}

}  // namespace

namespace {

template <class Control>
Control* Find(wxWindow* panel, const wxString& label = wxString(), int index = 0) {
    for (wxWindow* child : panel->GetChildren()) {
        auto* control = dynamic_cast<Control*>(child);
        if (!control || (!label.empty() && control->GetLabel() != label)) continue;
        if (index-- == 0) return control;
    }
    return nullptr;
}

void Click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

void Slide(wxSlider* slider, int position) {
    slider->SetValue(position);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetEventObject(slider);
    event.SetInt(position);
    slider->GetEventHandler()->ProcessEvent(event);
}

TEST(View3DResults, ThePopupsChangeRangeClippingAndScale) {
    ResultView v;
    v.view.BindTask(std::make_shared<NamedTask>("Plate"));
    v.view.SetFieldResult(LinearField(*v.mesh));
    v.Render();
    const wxPoint at = v.view.ClientToScreen(wxPoint(300, 20));

    wxPopupTransientWindow* colour = v.view.OpenColourRangePopup(at);
    ASSERT_NE(colour, nullptr);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(50));
    Click(Find<wxButton>(colour, "Exclude outliers"));
    EXPECT_EQ(v.scene.colourRangeMode, ColourRangeMode::ExcludeOutliers);
    Slide(Find<wxSlider>(colour), 37);  // the clip slider comes first
    EXPECT_FLOAT_EQ(v.scene.outlierClipPercent, 3.7f);
    EXPECT_EQ(Find<wxTextCtrl>(colour)->GetValue(), "3.7");
    Click(Find<wxButton>(colour, "Manual"));
    EXPECT_EQ(v.scene.colourRangeMode, ColourRangeMode::Manual);
    // The manual range starts at the outlier range the view showed.
    v.Render();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(150));
    gui::testing::SaveScreenshot(colour, "view3d_colour_range_popup_manual");
    wxTextCtrl* maxText = Find<wxTextCtrl>(colour, wxString(), 2);
    maxText->SetValue("-5");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, maxText->GetId());
    enter.SetEventObject(maxText);
    maxText->GetEventHandler()->ProcessEvent(enter);
    EXPECT_FLOAT_EQ(v.scene.manualColourMax, v.scene.manualColourMin + 1.0f);
    EXPECT_EQ(maxText->GetValue(), wxString::Format("%g", v.scene.manualColourMax));
    colour->Dismiss();

    wxPopupTransientWindow* clipping = v.view.OpenClippingPopup(at);
    Slide(Find<wxSlider>(clipping, wxString(), 3), 250);  // the maximum of X
    EXPECT_FLOAT_EQ(v.scene.clipMaxFraction[0], 0.25f);
    EXPECT_LE(clipping->GetScreenPosition().x, at.x);  // opens to the left of the press
    Click(Find<wxButton>(clipping, "Reset"));
    EXPECT_EQ(v.scene.clipMaxFraction[0], 1.0f);
    EXPECT_FALSE(clipping->IsShown());

    // Without a deformation there is no scale panel.
    EXPECT_EQ(v.view.OpenDeformationPopup(at), nullptr);
    auto deformation = std::make_shared<DeformationData>();
    deformation->vertexIndices = {120};
    deformation->displacements = {0.0f, 0.0f, 0.5f};
    v.scene.task->Results().deformations = {deformation};
    v.scene.deformationShown = true;
    wxPopupTransientWindow* scale = v.view.OpenDeformationPopup(at);
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(v.scene.autoDeformationScale, 0.2f * 1.0f / 0.5f);
    Click(Find<wxButton>(scale, "Zero"));
    EXPECT_EQ(v.scene.deformationScale, 0.0f);
    Click(Find<wxButton>(scale, "Actual"));
    EXPECT_FLOAT_EQ(v.scene.deformationScale, 1.0f);
    Slide(Find<wxSlider>(scale), 1000);
    EXPECT_FLOAT_EQ(v.scene.deformationScale, 10.0f);
    Click(Find<wxButton>(scale, "Auto"));
    EXPECT_FLOAT_EQ(v.scene.deformationScale, v.scene.autoDeformationScale);
    scale->Dismiss();
}

}  // namespace

namespace {

TEST(View3DResults, AMeshResultsColourBarStandsBesideTheFieldsBarNotOverTheModel) {
    ResultView v;
    v.view.BindTask(std::make_shared<NamedTask>("Panels"));
    v.view.SetFieldResult(LinearField(*v.mesh));
    auto wake = std::make_shared<MeshResult>();
    wake->name = "Wake Strength";
    wake->points = {0, 0, 0.01f, 1, 0, 0.01f, 1, 1, 0.01f, 0, 1, 0.01f};
    wake->faceIndices = {0, 1};
    wake->faceVertexCounts = {3, 3};
    wake->faceVertexIndices = {0, 1, 2, 0, 2, 3};
    wake->values = {1, 1, 1, 3, 3, 3};
    v.view.AddMeshResultEntry(wake);
    ASSERT_EQ(v.scene.resultEntries.meshes.size(), 1u);
    const wxImage image = v.Render();
    gui::testing::SaveImage(image, "view3d_field_and_mesh_result_bars");

    // The bar: 12 x 140 units, its top level with the field bar's (144 units
    // down), right of the field bar (16 + 20 units) and its tick labels.
    const MeshResultEntry& entry = v.scene.resultEntries.meshes[0];
    EXPECT_GT(entry.barX, 16 + 20 + 8);
    EXPECT_EQ(kSize * 3 / 2 - entry.barY, 144 + 140);
    const int column = ResultView::Px(entry.barX + 6);
    for (double f : {0.05, 0.5, 0.95}) {
        const int y = ResultView::Px(144 + 140 * (1.0 - f));
        const double t = ((kSize * 3 / 2 - (y + 0.5) * 1.5) - entry.barY) / 140.0;
        EXPECT_TRUE(Near(At(image, column, y), ToPixel(Jet(static_cast<float>(t))), 3))
            << "mesh bar at " << f << ": " << At(image, column, y);
    }
    // Nothing of it stands beside the model any more: where it stood before,
    // 150 units below the label at the wake's first point, is background.
    const Projected first = Project(v.scene, kSize, kSize, 0.0f, 0.0f, 0.01f);
    const Pixel below = At(image, static_cast<int>(std::lround(first.x)) + ResultView::Px(16 + 6),
                           static_cast<int>(std::lround(first.y)) + ResultView::Px(80));
    EXPECT_TRUE(Near(below, kBackground, 2)) << below;
    const Projected lowerRight = Project(v.scene, kSize, kSize, 0.3f, 0.1f, 0.01f);
    EXPECT_TRUE(Near(At(image, static_cast<int>(std::lround(lowerRight.x)), static_cast<int>(std::lround(lowerRight.y))),
                     ToPixel(Jet(0.0f)), 2));
}

TEST(View3DResults, MeshResultAndCurveEntriesDrawInTheirValuesColours) {
    ResultView v;
    v.scene.display.showSurfaceElements = false;  // the plate itself out of the way
    v.scene.display.showEdges = false;
    v.view.BindTask(std::make_shared<NamedTask>("Panels"));
    auto wake = std::make_shared<MeshResult>();
    wake->name = "Wake Strength";
    wake->points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    wake->faceIndices = {0, 1};
    wake->faceVertexCounts = {3, 3};
    wake->faceVertexIndices = {0, 1, 2, 0, 2, 3};
    wake->values = {1, 1, 1, 3, 3, 3};
    v.view.AddMeshResultEntry(wake);
    // A damaged one is refused with a warning and adds nothing.
    auto broken = std::make_shared<MeshResult>(*wake);
    broken->name = "Broken";
    broken->faceVertexIndices[2] = 99;
    {
        WxLogCapture log;
        v.view.AddMeshResultEntry(broken);
        EXPECT_TRUE(log.text.Contains("Mesh result 'Broken' is damaged"));
    }
    ASSERT_EQ(v.scene.resultEntries.meshes.size(), 1u);

    const wxImage image = v.Render();
    gui::testing::SaveImage(image, "view3d_mesh_result_entry");
    // Lower right triangle (value 1, the bottom of the range), upper left (3, the top).
    auto at = [&](float x, float y) {
        const Projected p = Project(v.scene, kSize, kSize, x, y, 0.0f);
        return At(image, static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    };
    EXPECT_TRUE(Near(at(0.7f, 0.3f), ToPixel(Jet(0.0f)), 2)) << at(0.7f, 0.3f);
    EXPECT_TRUE(Near(at(0.3f, 0.7f), ToPixel(Jet(1.0f)), 2)) << at(0.3f, 0.7f);

    // A cut across the middle: its middle point has the middle value.
    v.view.AddCurve3DResult("Cut y = 0.5", {0.1f, 0.5f, 0.01f, 0.5f, 0.5f, 0.01f, 0.9f, 0.5f, 0.01f}, {0, 5, 10}, {0},
                            {0}, {});
    const wxImage withCut = v.Render();
    gui::testing::SaveImage(withCut, "view3d_mesh_result_and_cut");
    const Projected middle = Project(v.scene, kSize, kSize, 0.5f, 0.5f, 0.01f);
    EXPECT_TRUE(Near(At(withCut, static_cast<int>(std::lround(middle.x)), static_cast<int>(std::lround(middle.y))),
                     ToPixel(Jet(0.5f)), 3));

    // The mesh result's close button removes exactly that entry, after the click.
    const OverlayRect close = v.scene.resultEntries.meshes[0].label.closeRect;
    ASSERT_GT(close.width, 0);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(ResultView::Px(close.x + 5), ResultView::Px(close.y + 5)));
    press.m_leftDown = true;
    v.view.GetEventHandler()->ProcessEvent(press);
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(press.GetPosition());
    v.view.GetEventHandler()->ProcessEvent(release);
    EXPECT_EQ(v.scene.resultEntries.meshes.size(), 1u);  // not inside the handler
    gui::testing::RunPendingEvents(std::chrono::milliseconds(50));
    EXPECT_TRUE(v.scene.resultEntries.meshes.empty());
    EXPECT_EQ(v.scene.resultEntries.curves.size(), 1u);
}

}  // namespace
