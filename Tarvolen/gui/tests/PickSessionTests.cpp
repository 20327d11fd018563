// Pick sessions, set choice pickers and set picking controls in a frame with
// three 3D views and a panel of controls: one result per session from
// whichever view is clicked, every view leaving its pick mode, sessions that
// end one another, closed panels that get nothing more, and the continuous
// picking of the set editors.
#include "View3DTestSupport.h"

#include <atomic>
#include <thread>

#include <wx/app.h>
#include <wx/panel.h>

#include "views/PickSession.h"

using namespace view3d_test;

namespace {

void LeftClick(View3D& view, wxPoint at) {
    for (wxEventType type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(type);
        e.SetEventObject(&view);
        e.SetPosition(at);
        e.m_leftDown = type == wxEVT_LEFT_DOWN;
        view.GetEventHandler()->ProcessEvent(e);
    }
}

void Press(wxWindow* button) {
    wxCommandEvent e(button->IsKindOf(wxCLASSINFO(wxToggleButton)) ? wxEVT_TOGGLEBUTTON : wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

// The window position (logical pixels) of a model point in a view.
wxPoint At(const View3D& view, double x, double y) {
    const OverlayViewport size = view.GetClientSizeInOverlayUnits();
    const View3DScene& scene = view.Scene();
    const ViewMatrices m = scene.Matrices(size.width, size.height);
    const auto w = ProjectToWindow(SceneModelView(m.modelView, scene.camera), m.projection, size.width, size.height,
                                   static_cast<float>(x), static_cast<float>(y), 0.0f);
    const double scale = view.GetDPIScaleFactor();
    return {FromOverlayUnits((*w)[0], scale), FromOverlayUnits(size.height - (*w)[1], scale)};
}

struct Workbench {
    std::unique_ptr<MeshData> mesh = view_test::QuadPlate(2, 2, 1.0, 1.0);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Pick sessions");
    std::vector<View3D*> views;
    wxPanel* panel = nullptr;
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);

    Workbench() {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        for (int i = 0; i < 3; ++i) {
            views.push_back(new View3D(frame, wxString::Format("3D View %d", i + 1), mesh.get()));
            sizer->Add(views.back(), 1, wxEXPAND);
        }
        panel = new wxPanel(frame);
        panel->SetSizer(panelSizer);
        sizer->Add(panel, 0, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(900, 300);
        frame->Show();
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] {
            for (View3D* v : views)
                if (!v->MeshRenderingAvailable()) return false;
            return true;
        }));
        for (View3D* v : views) {
            v->Refresh();
            v->Update();
        }
        gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
    }
    ~Workbench() {
        frame->Destroy();
        gui::testing::RunPendingEvents();
    }
    void Layout() {
        frame->Layout();
        panel->Layout();
        gui::testing::RunPendingEvents();
    }
    int Picking() const {
        int n = 0;
        for (View3D* v : views) n += v->Scene().pickTarget != PickTarget::None;
        return n;
    }
};

TEST(PickSession, OneClickInAnyOfThreeViewsGivesOneResultAndEndsPickingEverywhere) {
    Workbench w;
    auto* button = new wxButton(w.panel, wxID_ANY, "Pick");
    w.panelSizer->Add(button);
    w.Layout();
    auto session = std::make_shared<PickSession>(w.panel, button);
    std::vector<PickResult> results;
    session->Bind([&] { session->Start(PickTarget::Surfaces, [&](const PickResult& r) { results.push_back(r); }); });
    EXPECT_GE(button->GetMinSize().x, button->GetBestSize().x);

    Press(button);
    EXPECT_EQ(w.Picking(), 3);
    EXPECT_EQ(button->GetLabel(), "Picking...");
    // (Away from the orientation cube in the lower right corner.)
    LeftClick(*w.views[1], At(*w.views[1], 0.25, 0.75));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ids, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(w.Picking(), 0);
    EXPECT_EQ(button->GetLabel(), "Pick");
    EXPECT_FALSE(session->Picking());
    LeftClick(*w.views[2], At(*w.views[2], 0.25, 0.25));
    EXPECT_EQ(results.size(), 1u);

    // A second press while picking cancels without a result.
    Press(button);
    EXPECT_EQ(w.Picking(), 3);
    Press(button);
    EXPECT_EQ(w.Picking(), 0);
    EXPECT_EQ(button->GetLabel(), "Pick");
    EXPECT_EQ(results.size(), 1u);
}

TEST(PickSession, StartingAnotherSessionEndsTheFirstAndAClosedPanelGetsNothing) {
    Workbench w;
    auto* inner = new wxPanel(w.panel);
    auto* first = new wxButton(inner, wxID_ANY, "Pick");
    auto* second = new wxButton(w.panel, wxID_ANY, "Pick");
    w.panelSizer->Add(inner);
    w.panelSizer->Add(second);
    w.Layout();
    int firstResults = 0, secondResults = 0;
    auto a = std::make_shared<PickSession>(inner, first);
    auto b = std::make_shared<PickSession>(w.panel, second);
    a->Bind([&] { a->Start(PickTarget::Vertices, [&](const PickResult&) { ++firstResults; }); });
    b->Bind([&] { b->Start(PickTarget::Surfaces, [&](const PickResult&) { ++secondResults; }); });
    Press(first);
    EXPECT_TRUE(a->Picking());
    Press(second);
    EXPECT_FALSE(a->Picking());
    EXPECT_EQ(first->GetLabel(), "Pick");
    EXPECT_EQ(second->GetLabel(), "Picking...");
    EXPECT_EQ(w.views[0]->Scene().pickTarget, PickTarget::Surfaces);

    // The first panel starts again, then is closed while picking.
    Press(first);
    EXPECT_EQ(second->GetLabel(), "Pick");
    inner->Destroy();
    gui::testing::RunPendingEvents();
    EXPECT_TRUE(a->Closed());
    EXPECT_EQ(w.Picking(), 0);
    a->Start(PickTarget::Vertices, [&](const PickResult&) { ++firstResults; });
    EXPECT_EQ(w.Picking(), 0);
    EXPECT_EQ(firstResults, 0);
    EXPECT_EQ(secondResults, 0);
}

TEST(SetChoicePicker, ListsPromptEmptyEntryAndSetsAndTakesAPickedSetEvenWhenNotListedYet) {
    Workbench w;
    auto& lib = *w.mesh->library;
    const int left[] = {0, 2}, right[] = {1, 3};
    auto add = [&](const char* name, const int* members) {
        NamedSet set;
        set.name = name;
        set.setIndex = lib.CreateSurfaceElementSet(members, 2);
        return w.mesh->surfaceSets.Add(std::move(set));
    };
    add("Left", left);
    add("Right", right);
    int bound = -2, changes = 0;
    auto picker = std::make_shared<SetChoicePicker>(w.panel, PickTarget::SurfaceSet, w.mesh->surfaceSets, bound,
                                                    [&] { ++changes; }, nullptr, "None", "Choose a set...", 1);
    w.panelSizer->Add(picker->CreateControls());
    w.Layout();
    ASSERT_EQ(picker->Choice()->GetCount(), 3u);  // "Right" was made by this or a later operation
    EXPECT_EQ(picker->Choice()->GetString(0), "Choose a set...");
    EXPECT_EQ(picker->Choice()->GetString(1), "None");
    EXPECT_EQ(picker->Choice()->GetSelection(), 0);

    // Picking offers only the listed sets: the right half is in none of them.
    Press(picker->Button());
    EXPECT_EQ(w.Picking(), 3);
    LeftClick(*w.views[0], At(*w.views[0], 0.75, 0.75));
    EXPECT_EQ(w.views[0]->Picking().hoveredCandidate, -1);  // no offered set holds it: not pickable
    EXPECT_EQ(w.Picking(), 3);
    EXPECT_EQ(bound, -2);
    LeftClick(*w.views[0], At(*w.views[0], 0.25, 0.25));
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(picker->Choice()->GetSelection(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(w.Picking(), 0);

    // A set the choice does not list is appended and shown, not just kept.
    picker->SetValue(1);
    EXPECT_EQ(bound, 1);
    ASSERT_EQ(picker->Choice()->GetCount(), 4u);
    EXPECT_EQ(picker->Choice()->GetStringSelection(), "Right");
}

TEST(SetPickingControls, PicksGoOnUntilSwitchedOffAndModeAngleAndMethodApplyAsTheyShould) {
    Workbench w;
    bool remove = false;
    double angle = 60.0;
    int ended = 0;
    auto controls = std::make_shared<SetPickingControls>(w.panel, PickTarget::Surfaces, &remove, &angle,
                                                         [&] { ++ended; });
    std::vector<PickResult> results;
    controls->SetOnPick([&](const PickResult& r) { results.push_back(r); });
    controls->AddModeBox(w.panelSizer);
    controls->AddPickingBox(w.panelSizer, "Single Element");
    controls->AddAngleBox(w.panelSizer);
    w.Layout();
    ASSERT_EQ(controls->Buttons().size(), 4u);
    EXPECT_EQ(controls->Buttons()[1].label, "Face Propagation");
    gui::testing::SaveScreenshot(w.frame, "set_picking_controls");

    const auto& single = controls->Buttons()[0];
    Press(single.button);
    EXPECT_EQ(single.button->GetLabel(), "Picking...");
    View3D& view = *w.views[2];
    LeftClick(view, At(view, 0.25, 0.25));
    LeftClick(view, At(view, 0.75, 0.75));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].ids, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(w.Picking(), 3);

    // Remove mode reaches the running views at once.
    Press(controls->RemoveButton());
    EXPECT_TRUE(remove);
    for (View3D* v : w.views) EXPECT_TRUE(v->Scene().pickRemoveMode);
    EXPECT_TRUE(controls->RemoveButton()->GetValue());
    EXPECT_FALSE(controls->AddButton()->GetValue());

    // Another method: the first ends (label back, onEnd once), the new one starts.
    const auto& box = controls->Buttons()[2];
    Press(box.button);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(single.button->GetLabel(), "Single Element");
    EXPECT_EQ(box.button->GetLabel(), "Selecting...");
    EXPECT_EQ(view.Scene().pickMethod, PickMethod::BoxSelect);
    EXPECT_TRUE(view.Scene().pickRemoveMode);

    // The angle typed applies at the next start; letters are ignored.
    controls->AngleText()->SetValue("45");
    EXPECT_EQ(angle, 45.0);
    controls->AngleText()->SetValue("abc");
    EXPECT_EQ(angle, 45.0);
    Press(controls->Buttons()[1].button);
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(view.Scene().propagationAngle, 45.0);

    // The active button again switches picking off.
    Press(controls->Buttons()[1].button);
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(w.Picking(), 0);
    EXPECT_EQ(controls->ActiveButton(), nullptr);
}

TEST(PickSession, AContinuousSessionPicksSetsUntilEndedAndTellsTheEndOnce) {
    Workbench w;
    auto& lib = *w.mesh->library;
    const int all[] = {0, 1, 2, 3};
    NamedSet set;
    set.name = "All";
    set.setIndex = lib.CreateSurfaceElementSet(all, 4);
    w.mesh->surfaceSets.Add(std::move(set));
    auto* button = new wxButton(w.panel, wxID_ANY, "Pick");
    w.panelSizer->Add(button);
    w.Layout();
    auto session = std::make_shared<PickSession>(w.panel, button);
    std::vector<int> picked;
    session->Bind([&] {
        session->StartContinuous(
            PickTarget::SurfaceSet, [&](const PickResult& r) { picked.push_back(r.setId); },
            [](std::int32_t id, const NamedSet&) { return id == 0; });
    });
    Press(button);
    EXPECT_EQ(w.Picking(), 3);
    LeftClick(*w.views[2], At(*w.views[2], 0.25, 0.25));
    LeftClick(*w.views[0], At(*w.views[0], 0.25, 0.75));
    EXPECT_EQ(picked, (std::vector<int>{0, 0}));
    EXPECT_EQ(w.Picking(), 3);
    EXPECT_EQ(button->GetLabel(), "Picking...");
    EndPickModes(w.panel);  // ended elsewhere (Esc, another picker)
    EXPECT_EQ(w.Picking(), 0);
    EXPECT_EQ(button->GetLabel(), "Pick");
    EXPECT_FALSE(session->Picking());
}

TEST(PostToViews, AWorkersResultReachesTheViewsOnTheGuiThreadOnly) {
    Workbench w;
    wxWindow* previousTop = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(w.frame);
    std::atomic<int> ranOffThread{0};
    std::atomic<int> ran{0};
    std::thread worker([&] {
        PostToViews([&](const std::vector<View3D*>& views) {
            if (!wxIsMainThread()) ++ranOffThread;
            for (View3D* v : views) v->SetHighlight(3, {0, 1});
            ran += static_cast<int>(views.size());
        });
    });
    worker.join();
    EXPECT_EQ(ran, 0);  // nothing happens until the GUI thread runs it
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return ran > 0; }));
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(ranOffThread, 0);
    for (View3D* v : w.views) EXPECT_EQ(v->Picking().highlight.quads.size(), 8u);
    wxTheApp->SetTopWindow(previousTop);
}

TEST(SetPickingControls, LineAndVolumeEditorsOfferNoPropagation) {
    Workbench w;
    bool remove = false;
    auto controls = std::make_shared<SetPickingControls>(w.panel, PickTarget::Lines, &remove, nullptr, nullptr);
    controls->AddPickingBox(w.panelSizer, "Single Element");
    controls->AddAngleBox(w.panelSizer);
    EXPECT_EQ(controls->Buttons().size(), 3u);
    EXPECT_EQ(controls->AngleText(), nullptr);
}

}  // namespace
