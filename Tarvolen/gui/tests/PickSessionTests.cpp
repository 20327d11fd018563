// Pick sessions, set choice pickers and set picking controls in a frame with
// three 3D views and a panel of controls: one result per session from
// whichever view is clicked, every view leaving its pick mode, sessions that
// end one another, closed panels that get nothing more, and the continuous
// picking of the set editors; the pickers of the forms, the set editors and
// the model item panels in the same frame.
#include "View3DTestSupport.h"

#include <atomic>
#include <thread>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "forms/MeshOperationPanels.h"
#include "forms/OperationForm.h"
#include "forms/SetEditorPanel.h"
#include "items/ItemPropertyPanels.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"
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

    // shown: the mesh the views show (the plate above when null).
    explicit Workbench(MeshData* shown = nullptr) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        for (int i = 0; i < 3; ++i) {
            views.push_back(new View3D(frame, wxString::Format("3D View %d", i + 1), shown ? shown : mesh.get()));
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

// ---- The pickers of the panels ----------------------------------------------------

// The plate of the workbench in a project (vertex IDs 1 to 9, surface element
// IDs 1 to 4), with the surface sets "Left" (elements 0, 2) and "Right" (1, 3)
// and the vertex sets "one" (vertex 4, the centre) and "pair" (vertices 0, 4).
struct ProjectBench {
    ProjectData project;
    std::unique_ptr<Workbench> w;
    ProjectBench() {
        std::unique_ptr<MeshData> plate = view_test::QuadPlate(2, 2, 1.0, 1.0);
        for (int id = 1; id <= 9; ++id) plate->vertexIds.push_back(id);
        for (int id = 1; id <= 4; ++id) plate->surfaceIds.push_back(id);
        plate->RebuildIdIndex();
        auto& lib = *plate->library;
        const int left[] = {0, 2}, right[] = {1, 3}, one[] = {4}, pair[] = {0, 4};
        auto add = [](NamedSetMap& map, const char* name, int index) {
            NamedSet set;
            set.name = name;
            set.setIndex = index;
            return map.Add(std::move(set));
        };
        add(plate->surfaceSets, "Left", lib.CreateSurfaceElementSet(left, 2));
        add(plate->surfaceSets, "Right", lib.CreateSurfaceElementSet(right, 2));
        add(plate->vertexSets, "one", lib.CreateVertexElementSet(one, 1));
        add(plate->vertexSets, "pair", lib.CreateVertexElementSet(pair, 2));
        project.ReplaceMesh(std::move(*plate));
        w = std::make_unique<Workbench>(&project.Mesh());
    }
    template <class T>
    std::vector<T*> Under(wxWindow* root, const wxString& label = wxString()) const {
        std::vector<T*> found;
        for (wxWindow* child : root->GetChildren()) {
            if (auto* t = dynamic_cast<T*>(child); t && (label.empty() || t->GetLabel() == label)) found.push_back(t);
            for (T* deeper : Under<T>(child, label)) found.push_back(deeper);
        }
        return found;
    }
    void Show(wxWindow* content) {
        w->panelSizer->Add(content, 1, wxEXPAND);
        w->panel->SetMinSize(wxSize(420, -1));
        w->Layout();
    }
};

TEST(PanelPickers, SweepSectionRowsPickOnceEndOnASecondClickAndEndWithTheirRows) {
    ProjectBench b;
    MeshItemSurfaceSweep sweep("sweep_1");
    sweep.sectionSurfaceSets = {0, 1};
    int changes = 0;
    sweep.onChanged = [&] { ++changes; };
    wxPanel* form = gui::forms::CreateMeshOperationPanel(b.w->panel, sweep, b.project);
    ASSERT_NE(form, nullptr);
    b.Show(form);
    std::vector<wxButton*> picks = b.Under<wxButton>(form, "Pick");
    ASSERT_EQ(picks.size(), 2u);
    Workbench& w = *b.w;

    // A second click ends picking and the label returns.
    Press(picks[0]);
    EXPECT_EQ(picks[0]->GetLabel(), "Picking...");
    EXPECT_EQ(w.Picking(), 3);
    Press(picks[0]);
    EXPECT_EQ(picks[0]->GetLabel(), "Pick");
    EXPECT_EQ(w.Picking(), 0);

    // A pick chooses the set clicked; another row's Pick ends the first.
    Press(picks[0]);
    Press(picks[1]);
    EXPECT_EQ(picks[0]->GetLabel(), "Pick");
    EXPECT_EQ(picks[1]->GetLabel(), "Picking...");
    LeftClick(*w.views[1], At(*w.views[1], 0.25, 0.25));
    EXPECT_EQ(sweep.sectionSurfaceSets, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(w.Picking(), 0);

    // Picking in the first row, then its Remove: the rows are built anew and
    // the old row's choice is gone; the views pick no more and a click
    // changes nothing.
    Press(picks[0]);
    ASSERT_EQ(w.Picking(), 3);
    std::vector<wxButton*> removes = b.Under<wxButton>(form, "Remove");
    ASSERT_EQ(removes.size(), 2u);
    Press(removes[0]);
    gui::testing::RunPendingEvents();
    EXPECT_EQ(sweep.sectionSurfaceSets, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(w.Picking(), 0);
    const int before = changes;
    LeftClick(*w.views[0], At(*w.views[0], 0.75, 0.75));
    EXPECT_EQ(sweep.sectionSurfaceSets, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(changes, before);

    // A new row asks for its set.
    std::vector<wxButton*> adds = b.Under<wxButton>(form, "Add");
    ASSERT_EQ(adds.size(), 1u);
    Press(adds[0]);
    gui::testing::RunPendingEvents();
    std::vector<wxChoice*> choices = b.Under<wxChoice>(form);
    ASSERT_GE(choices.size(), 2u);
    EXPECT_EQ(choices[1]->GetStringSelection(), "Choose a set...");
    EXPECT_EQ(sweep.sectionSurfaceSets, (std::vector<std::int32_t>{0, -2}));
}

// The set choice of an operation form is the views' own picker: a set made
// after the form was built (so not listed) and picked in a view is added to
// the choice and shown chosen, not kept behind an old selection.
TEST(PanelPickers, AFormsSetChoiceAddsAndSelectsAPickedSetItDidNotList) {
    Workbench w;
    auto& lib = *w.mesh->library;
    auto add = [&](const char* name, std::initializer_list<int> members) {
        NamedSet set;
        set.name = name;
        const std::vector<int> m(members);
        set.setIndex = lib.CreateSurfaceElementSet(m.data(), static_cast<int>(m.size()));
        return w.mesh->surfaceSets.Add(std::move(set));
    };
    const int left = add("Left", {0, 2});
    ProjectData project;
    MeshItemExtrudeSurfaceElementSet extrude("extrude_1");
    extrude.inputSet = left;
    int changes = 0;
    gui::forms::OperationForm form(w.panel, project, [&] { ++changes; });
    form.AddSetChoice("Surface Set", 8, w.mesh->surfaceSets, extrude.inputSet);
    w.panelSizer->Add(form.Finish(), 1, wxEXPAND);
    w.Layout();
    wxChoice* choice = nullptr;
    wxButton* pick = nullptr;
    for (wxWindow* child : form.Panel()->GetChildren()) {
        if (auto* c = dynamic_cast<wxChoice*>(child)) choice = c;
        if (auto* b = dynamic_cast<wxButton*>(child)) pick = b;
    }
    ASSERT_TRUE(choice && pick);
    ASSERT_EQ(choice->GetCount(), 1u);
    EXPECT_EQ(choice->GetStringSelection(), "Left");

    const int right = add("Right", {1, 3});
    Press(pick);
    ASSERT_EQ(w.Picking(), 3);
    LeftClick(*w.views[2], At(*w.views[2], 0.75, 0.75));
    EXPECT_EQ(w.Picking(), 0);
    EXPECT_EQ(extrude.inputSet, right);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetStringSelection(), "Right");
    // Choosing it in the list again keeps it.
    choice->SetSelection(1);
    wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
    chosen.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(extrude.inputSet, right);
}

TEST(PanelPickers, TheSetEditorsRemoveModeReachesTheViewsWithItsOwnColour) {
    ProjectBench b;
    MeshItemCreateSurfaceElementSet item("surface_element_set_1");
    wxPanel* panel = gui::forms::CreateMeshOperationPanel(b.w->panel, item, b.project);
    ASSERT_NE(dynamic_cast<gui::forms::SetEditorPanel*>(panel), nullptr);
    b.Show(panel);
    Workbench& w = *b.w;
    View3D& view = *w.views[0];
    std::vector<wxButton*> single = b.Under<wxButton>(panel, "Single Element");
    ASSERT_EQ(single.size(), 1u);
    Press(single[0]);
    EXPECT_EQ(single[0]->GetLabel(), "Picking...");
    EXPECT_FALSE(view.Scene().pickRemoveMode);

    // The element under the pointer is drawn in the colour of the mode.
    const wxPoint centre = At(view, 0.25, 0.25);
    auto hoverColour = [&] {
        wxMouseEvent e(wxEVT_MOTION);
        e.SetEventObject(&view);
        e.SetPosition(centre);
        view.GetEventHandler()->ProcessEvent(e);
        const wxSize size = view.GetClientSize();
        const wxImage image = view.RenderToImage(size.x, size.y);
        EXPECT_TRUE(image.IsOk());
        const double scale = view.GetDPIScaleFactor();
        return image.IsOk() ? view3d_test::At(image, static_cast<int>(centre.x * scale), static_cast<int>(centre.y * scale))
                            : Pixel{};
    };
    const Pixel adding = hoverColour();
    Press(b.Under<wxToggleButton>(panel, "Remove").at(0));
    EXPECT_TRUE(item.removeMode);
    EXPECT_TRUE(view.Scene().pickRemoveMode);
    const Pixel removing = hoverColour();
    // Both are the selection colour at 35 % over the same surface: the
    // surface found from the one gives the other.
    const double red[3] = {0.95, 0.1, 0.1}, blue[3] = {0.35, 0.6, 0.95};
    const int add[3] = {adding.r, adding.g, adding.b}, rem[3] = {removing.r, removing.g, removing.b};
    for (int c = 0; c < 3; ++c) {
        const double surface = (add[c] - 0.35 * 255.0 * red[c]) / 0.65;
        EXPECT_NEAR(rem[c], 0.35 * 255.0 * blue[c] + 0.65 * surface, 8.0) << "channel " << c << ": " << adding
                                                                           << " then " << removing;
    }
    EXPECT_GT(adding.r - adding.b, 30) << adding;        // red while adding
    EXPECT_GT(removing.b - removing.r, 30) << removing;  // blue while removing

    // Picks go on until the button is clicked again; remove mode takes them out.
    item.members = {0, 1};
    LeftClick(view, centre);
    EXPECT_EQ(item.members, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(w.Picking(), 3);
    Press(single[0]);
    EXPECT_EQ(single[0]->GetLabel(), "Single Element");
    EXPECT_EQ(w.Picking(), 0);
    std::vector<wxButton*> box = b.Under<wxButton>(panel, "Box Select");
    ASSERT_EQ(box.size(), 1u);
    Press(box[0]);
    EXPECT_EQ(box[0]->GetLabel(), "Selecting...");
    EXPECT_TRUE(view.Scene().pickRemoveMode);
    EXPECT_TRUE(b.Under<wxToggleButton>(panel, "Remove").at(0)->GetValue());
    EXPECT_EQ(b.Under<wxStaticText>(panel, "Number of Elements: 1").size(), 1u);
    w.frame->Refresh();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    gui::testing::SaveScreenshot(w.frame, "set_editor_remove_mode");
}

TEST(PanelPickers, MultiPointConstraintPicksOnlySingleVertexSetsAndKeepsATypedId) {
    ProjectBench b;
    ModelItemCreateMpc mpc("mpc_1");
    mpc.record.masterSet = -2;  // from a set, none chosen yet
    int changes = 0;
    mpc.onChanged = [&] { ++changes; };
    wxPanel* panel = gui::items::CreateModelItemPanel(b.w->panel, mpc, b.project);
    ASSERT_NE(panel, nullptr);
    b.Show(panel);
    Workbench& w = *b.w;
    for (View3D* v : w.views) v->Scene().display.showNodes = true;
    std::vector<wxButton*> picks = b.Under<wxButton>(panel, "Pick");
    ASSERT_EQ(picks.size(), 2u);  // master, slaves

    Press(picks[0]);
    EXPECT_EQ(picks[0]->GetLabel(), "Picking...");
    Press(picks[0]);
    EXPECT_EQ(picks[0]->GetLabel(), "Pick");
    EXPECT_EQ(w.Picking(), 0);

    // Vertex 0 is only in "pair", which holds two vertices: not offered.
    Press(picks[0]);
    LeftClick(*w.views[0], At(*w.views[0], 0.0, 0.0));
    EXPECT_EQ(w.Picking(), 3);
    EXPECT_EQ(mpc.record.masterSet, -2);
    // The centre is in both; only "one" can be picked.
    LeftClick(*w.views[0], At(*w.views[0], 0.5, 0.5));
    EXPECT_EQ(mpc.record.masterSet, 0);
    EXPECT_EQ(w.Picking(), 0);
    EXPECT_EQ(picks[0]->GetLabel(), "Pick");
    EXPECT_EQ(changes, 1);

    // Node mode: a typed ID stays as typed, also one no vertex bears.
    std::vector<wxChoice*> choices = b.Under<wxChoice>(panel);
    ASSERT_GE(choices.size(), 2u);  // type, master from, ...
    choices[1]->SetSelection(0);
    wxCommandEvent choose(wxEVT_CHOICE, choices[1]->GetId());
    choose.SetEventObject(choices[1]);
    choose.SetInt(0);
    choices[1]->GetEventHandler()->ProcessEvent(choose);
    ASSERT_EQ(mpc.record.masterSet, -1);
    std::vector<wxTextCtrl*> texts = b.Under<wxTextCtrl>(panel);
    ASSERT_FALSE(texts.empty());
    wxTextCtrl* master = texts[0];
    for (const char* typed : {"77", "5"}) {
        master->ChangeValue(typed);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, master->GetId());
        enter.SetEventObject(master);
        master->GetEventHandler()->ProcessEvent(enter);
        EXPECT_EQ(master->GetValue(), typed);
    }
    EXPECT_EQ(mpc.record.masterNode, 5);
}

TEST(PanelPickers, AGridPickMovesTheCursorToItsRowAndASecondClickEndsIt) {
    ProjectBench b;
    ModelItemCreatePressure pressure("pressure_1");
    wxPanel* panel = gui::items::CreateModelItemPanel(b.w->panel, pressure, b.project);
    ASSERT_NE(panel, nullptr);
    b.Show(panel);
    Workbench& w = *b.w;
    std::vector<wxGrid*> grids = b.Under<wxGrid>(panel);
    ASSERT_EQ(grids.size(), 1u);
    std::vector<wxButton*> picks = b.Under<wxButton>(panel, "Pick");
    ASSERT_EQ(picks.size(), 1u);

    // No row yet: one is added, the cursor goes to its selection cell.
    Press(picks[0]);
    ASSERT_EQ(pressure.record.rows.size(), 1u);
    EXPECT_EQ(grids[0]->GetGridCursorRow(), 0);
    EXPECT_EQ(grids[0]->GetGridCursorCol(), 1);
    EXPECT_EQ(picks[0]->GetLabel(), "Picking...");
    EXPECT_EQ(w.views[0]->Scene().pickTarget, PickTarget::Faces);
    Press(picks[0]);
    EXPECT_EQ(picks[0]->GetLabel(), "Pick");
    EXPECT_EQ(w.Picking(), 0);

    // The panel closing while picking ends picking everywhere.
    Press(picks[0]);
    ASSERT_EQ(w.Picking(), 3);
    panel->Destroy();
    gui::testing::RunPendingEvents();
    EXPECT_EQ(w.Picking(), 0);
}

TEST(PanelPickers, AStructuresSetChoicePicksTheSetClickedAndLivesAsLongAsItsPanel) {
    ProjectBench b;
    ModelItemCreateShellStructure shell("shell_structure_1");
    int changes = 0;
    shell.onChanged = [&] { ++changes; };
    wxPanel* panel = gui::items::CreateModelItemPanel(b.w->panel, shell, b.project);
    ASSERT_NE(panel, nullptr);
    b.Show(panel);
    gui::testing::RunPendingEvents();  // the panel's builder has returned long ago
    Workbench& w = *b.w;
    std::vector<wxButton*> picks = b.Under<wxButton>(panel, "Pick");
    ASSERT_EQ(picks.size(), 1u);
    Press(picks[0]);
    EXPECT_EQ(picks[0]->GetLabel(), "Picking...");
    LeftClick(*w.views[2], At(*w.views[2], 0.75, 0.75));
    EXPECT_EQ(shell.record.surfaceSetId, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picks[0]->GetLabel(), "Pick");
    std::vector<wxChoice*> choices = b.Under<wxChoice>(panel, "");
    bool shown = false;
    for (wxChoice* c : choices) shown = shown || c->GetStringSelection() == "Right";
    EXPECT_TRUE(shown);
}

}  // namespace
