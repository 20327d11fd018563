// The windows while tasks run, as a user meets them: the wing box's static
// and flutter tasks run again while a 3D view bound to each repaints (one
// animating the flutter mode), while the tasks' context menus are built, a
// mesh operation is selected, new 3D views are opened and a material is
// edited; after the runs the views show the new results. These tests also
// run under AddressSanitizer and ThreadSanitizer, where a window reading what
// a worker writes, or a mesh a run freed, is a report.
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/menu.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <memory>

#include "ShellTesting.h"
#include "document/ModelDefs.h"
#include "document/ModelEvents.h"
#include "document/ProjectData.h"
#include "items/ItemLists.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/NaturalFrequenciesTask.h"
#include "tasks/TaskCommands.h"
#include "testing/GuiTesting.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"
#include "trees/MeshTree.h"
#include "trees/ModelTree.h"
#include "trees/TasksTree.h"
#include "views/View2D.h"
#include "views/View3D.h"
#include "views/ViewTable.h"
#include "views/ResultOverlay.h"
#include "TestFiles.h"
#include "views/Camera.h"

namespace {

using namespace std::chrono_literals;
using shelltest::ShellWindowTest;

template <class Result>
std::shared_ptr<Result> Named(const std::vector<std::shared_ptr<Result>>& list, const std::string& name) {
    for (const auto& r : list)
        if (r && r->name == name) return r;
    return nullptr;
}

// The flutter task's V-g and V-f curves of its first mode.
std::vector<std::shared_ptr<Curve2DResult>> ModeOneCurves(const TasksItem& task) {
    std::vector<std::shared_ptr<Curve2DResult>> found;
    for (const auto& curve : task.Results().curves)
        if (curve && curve->name.find(" - Mode 1 (") != std::string::npos) found.push_back(curve);
    return found;
}

class RunsAndViews : public ShellWindowTest {
protected:
    // A frame of 1200 x 850 with the wing box example open in it.
    void OpenWingBox() {
        frame_ = OpenFrame(wxSize(1200, 850));
        frame_->OpenProjectFile(TARVOLEN_WING_BOX_PROJECT);
    }

    void CloseFrame() { EXPECT_TRUE(CloseAndWait(frame_)); }

    // The given tasks enabled, every other one not: Run All runs those.
    void EnableOnly(std::initializer_list<std::shared_ptr<TasksItem>> tasks) {
        for (const auto& task : frame_->Project().tasks)
            task->enabled = std::find(tasks.begin(), tasks.end(), task) != tasks.end();
    }

    std::shared_ptr<TasksItem> TaskNamed(const std::string& name) {
        for (const auto& t : frame_->Project().tasks)
            if (t && t->name == name) return t;
        return nullptr;
    }

    // Run All, then the frame's events until every enabled task's run has
    // ended (its end line in the General channel, "<name>: Run finished." or
    // how it ended otherwise, counted past the lines there before).
    void RunAllAndWait() {
        std::vector<std::pair<std::shared_ptr<TasksItem>, int>> before;
        for (const auto& task : frame_->Project().tasks)
            if (task->enabled) before.emplace_back(task, Finished(*task));
        wxCommandEvent runAll(wxEVT_MENU, MenuId::RunAll);
        frame_->ProcessWindowEvent(runAll);
        for (const auto& [task, count] : before)
            EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return Finished(*task) > count; }, 600s)) << task->name;
        gui::testing::RunPendingEvents(100ms);
    }

    int Finished(const TasksItem& task) const { return Lines(task, ": Run "); }

    // How often the General channel holds the task's name followed by `what`.
    int Lines(const TasksItem& task, const char* what) const {
        const wxString text = frame_->GetLogPanel()->ChannelText(0);
        const wxString line = wxString::FromUTF8(task.name) + what;
        int count = 0;
        for (size_t at = text.find(line); at != wxString::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }

    // Opens the file with the log and the message boxes cleared, and expects
    // neither a warning nor a box from it.
    void OpenWithoutWarnings(const std::string& path, std::chrono::milliseconds settle = 300ms) {
        log_->records.clear();
        messages_.clear();
        frame_->OpenProjectFile(wxString::FromUTF8(path));
        gui::testing::RunPendingEvents(settle);
        for (const auto& [level, text] : log_->records) EXPECT_GT(level, wxLOG_Warning) << text;
        EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? wxString() : messages_[0].message);
    }

    // The document page of the window made the current one.
    void ShowPage(wxWindow* window) {
        frame_->DocumentNotebook()->SetSelection(frame_->DocumentNotebook()->FindPage(window));
        gui::testing::RunPendingEvents(300ms);
    }

    void Command(int id, bool checked = false) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked ? 1 : 0);
        frame_->ProcessWindowEvent(event);
    }

    // The Young's modulus field of a material's panel, shown by selecting the
    // material in the model tree: the text field after its label.
    wxTextCtrl* MaterialModulusField(ModelItem& material) {
        ModelTree* model = frame_->GetModelTree();
        const wxTreeItemId node = model->FindItemNode(&material);
        if (!node.IsOk()) return nullptr;
        model->Tree()->UnselectAll();
        model->Tree()->SelectItem(node);
        gui::testing::RunPendingEvents(100ms);
        std::vector<wxWindow*> open{model->PropertyPanel()};
        while (!open.empty()) {
            wxWindow* w = open.front();
            open.erase(open.begin());
            bool labelSeen = false;
            for (wxWindow* child : w->GetChildren()) {
                if (auto* label = dynamic_cast<wxStaticText*>(child); label && label->GetLabel() == "Young's Modulus")
                    labelSeen = true;
                else if (auto* field = dynamic_cast<wxTextCtrl*>(child); field && labelSeen)
                    return field;
                open.push_back(child);
            }
        }
        return nullptr;
    }

    // The id of the project's parameter of that name; -1 when none.
    int ParameterId(const std::string& name) {
        for (const auto& [id, parameter] : frame_->Project().parameters)
            if (parameter.name == name) return id;
        return -1;
    }

    MainFrame* frame_ = nullptr;
};

// Strongly coloured pixels: a field drawn on the box.
int ColouredPixels(const wxImage& image) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 45; x < image.GetWidth() - 150; ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            count += std::max({r, g, b}) - std::min({r, g, b}) > 80;
        }
    return count;
}

TEST_F(RunsAndViews, ViewsMenusAndEditsDuringRunsReadOnlyPublishedResults) {
    frame_ = OpenFrame(wxSize(1200, 850));
    frame_->Move(0, 0);
    frame_->OpenProjectFile(TARVOLEN_WING_BOX_PROJECT);
    const auto statics = TaskNamed("linear_static_1");
    const auto flutter = TaskNamed("aeroelasticity_flutter_1");
    ASSERT_TRUE(statics && flutter);
    EnableOnly({statics, flutter});
    RunAllAndWait();
    ASSERT_FALSE(frame_->GetLogPanel()->ChannelText(0).Contains("ERROR")) << frame_->GetLogPanel()->ChannelText(0);
    ASSERT_FALSE(statics->Results().Empty());
    ASSERT_FALSE(flutter->Results().deformations.empty());

    // A view of the static displacement, and one of the flutter mode, animated.
    auto* view = dynamic_cast<View3D*>(frame_->CurrentPageViews().at(0).window);
    ASSERT_NE(view, nullptr);
    frame_->PlotFieldInView(Named(statics->Results().fieldResults, "Displacement Magnitude"), statics, 0);
    frame_->ApplyDeformationInView(statics, 0, "Displacement");
    const std::string mode = flutter->Results().deformations[0]->name;
    frame_->ApplyDeformationInView(flutter, -1, mode);
    auto* modeView = dynamic_cast<View3D*>(frame_->CurrentPageViews().back().window);
    ASSERT_TRUE(modeView && modeView != view);
    modeView->SetAnimating(true);
    gui::testing::RunPendingEvents(200ms);
    const std::shared_ptr<DeformationData> before = statics->Results().deformations.at(0);

    // Again, with the windows busy while the workers run; the material edit
    // stops both runs (they use it), and Run All starts them once more.
    const MeshData* document = &std::as_const(frame_->Project()).Mesh();
    TasksTree* tree = frame_->GetTasksTree();
    MeshItem* operation = frame_->MeshOperations().operations.at(4).get();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const auto& task : {statics, flutter}) task->outOfDate = true;
        const int staticRuns = Finished(*statics), flutterRuns = Finished(*flutter);
        wxCommandEvent runAll(wxEVT_MENU, MenuId::RunAll);
        frame_->ProcessWindowEvent(runAll);
        // The static solve may be over already; the flutter run takes seconds.
        ASSERT_TRUE(flutter->busy) << frame_->GetLogPanel()->ChannelText(0);
        int tick = 0;
        const auto deadline = std::chrono::steady_clock::now() + 600s;
        while ((Finished(*statics) == staticRuns || Finished(*flutter) == flutterRuns) &&
               std::chrono::steady_clock::now() < deadline) {
            view->Refresh(false);
            view->Update();
            modeView->Refresh(false);
            modeView->Update();
            for (const auto& task : {statics, flutter}) {
                const std::unique_ptr<wxMenu> menu = tree->BuildContextMenu(tree->FindTaskNode(task.get()));
                EXPECT_TRUE(menu);
            }
            if (tick == 3) frame_->GetMeshTree()->ShowPropertyPanel(operation);
            if (tick % 10 == 5) frame_->CreateView(kView3D);
            if (round == 0 && tick == 8) {
                // A material edit as its item sends it: both runs stop.
                auto& [id, material] = *frame_->Project().materials.items.begin();
                material.youngsModulus *= 1.01;
                NotifyModelListeners(frame_->Project(), {DefinitionKind::Material, ModelEvent::Changed, id});
            }
            gui::testing::RunPendingEvents(10ms);
            ++tick;
        }
        ASSERT_FALSE(statics->busy || flutter->busy);
        gui::testing::RunPendingEvents(300ms);
    }
    EXPECT_FALSE(statics->outOfDate);
    EXPECT_FALSE(flutter->outOfDate);

    // The views show the new results: the static view's field is the new
    // run's, drawn, and its deformation is the new run's.
    gui::testing::RunPendingEvents(300ms);
    ASSERT_FALSE(statics->Results().deformations.empty());
    EXPECT_NE(statics->Results().deformations[0], before) << "a new run made new results";
    EXPECT_EQ(view->Scene().fieldResult, Named(statics->Results().fieldResults, "Displacement Magnitude"));
    EXPECT_TRUE(view->Scene().deformationShown);
    EXPECT_GT(ColouredPixels(view->RenderToImage(900, 700)), 2000) << "the field drawn on the box";
    EXPECT_EQ(modeView->Scene().task, flutter);
    // Selecting the operation during the runs handed the document over to
    // them (the project went on with a copy); every view draws the current one.
    EXPECT_NE(&std::as_const(frame_->Project()).Mesh(), document);
    for (const PageView& page : frame_->CurrentPageViews())
        if (auto* v = dynamic_cast<View3D*>(page.window); v && v->Scene().meshData) {
            EXPECT_EQ(v->Scene().meshData.get(), &std::as_const(frame_->Project()).Mesh()) << page.name;
        }
    gui::testing::SaveScreenshot(frame_, "runs_and_views_after");

    CloseFrame();
}

// A run that fails says so where the user looks: the General channel's end
// line and the task's node, until the next run ends well.
TEST_F(RunsAndViews, AFailedRunShowsInTheGeneralChannelAndOnItsNode) {
    OpenWingBox();
    const auto statics = TaskNamed("linear_static_1");
    ASSERT_TRUE(statics);
    EnableOnly({statics});
    const TaskSelections kept = statics->selection;
    statics->selection.selectedShellStructures.clear();
    statics->outOfDate = true;
    RunAllAndWait();
    LogPanel* log = frame_->GetLogPanel();
    EXPECT_TRUE(log->ChannelText(0).Contains("linear_static_1: Run failed, see its log.")) << log->ChannelText(0);
    EXPECT_FALSE(log->ChannelText(0).Contains("linear_static_1: Run finished."));
    TasksTree* tree = frame_->GetTasksTree();
    const wxTreeItemId node = tree->FindTaskNode(statics.get());
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(tree->Tree()->GetItemText(node), "linear_static_1 (run failed)");

    statics->selection = kept;
    statics->outOfDate = true;
    RunAllAndWait();
    EXPECT_TRUE(log->ChannelText(0).Contains("linear_static_1: Run finished."));
    EXPECT_EQ(tree->Tree()->GetItemText(tree->FindTaskNode(statics.get())), "linear_static_1");

    CloseFrame();
}

// A running task that is deleted is stopped and says nothing more: no end
// line of its run reaches the General channel once it left the tree, on
// every road a user takes to delete it (the tree's Del key, the task's own
// context menu, the delete command behind both) or to drop it with its
// project (File > New, File > Open while it runs).
TEST_F(RunsAndViews, ADeletedRunningTaskSaysNothingMore) {
    const std::string other = TARVOLEN_EXAMPLE_PROJECT;
    const struct {
        const char* road;
        std::function<void(const std::shared_ptr<TasksItem>&)> remove;
    } roads[] = {
        {"the delete command", [&](const std::shared_ptr<TasksItem>& task) {
             frame_->GetTasksTree()->callbacks.deleteTask(task);
         }},
        {"the Del key in the tasks tree",
         [&](const std::shared_ptr<TasksItem>& task) {
             TasksTree* tree = frame_->GetTasksTree();
             const wxTreeItemId node = tree->FindTaskNode(task.get());
             ASSERT_TRUE(node.IsOk());
             tree->Tree()->SelectItem(node);
             wxKeyEvent key(wxEVT_KEY_DOWN);
             key.m_keyCode = WXK_DELETE;
             key.SetEventObject(tree->Tree());
             tree->Tree()->GetEventHandler()->ProcessEvent(key);
         }},
        {"Delete in the task's context menu",
         [&](const std::shared_ptr<TasksItem>& task) {
             TasksTree* tree = frame_->GetTasksTree();
             const std::unique_ptr<wxMenu> menu = tree->BuildContextMenu(tree->FindTaskNode(task.get()));
             ASSERT_TRUE(menu);
             int id = wxNOT_FOUND;
             for (const wxMenuItem* item : menu->GetMenuItems())
                 if (item->GetItemLabelText() == "Delete") id = item->GetId();
             ASSERT_NE(id, wxNOT_FOUND);
             wxCommandEvent choose(wxEVT_MENU, id);
             menu->ProcessEvent(choose);
         }},
        {"File > New", [&](const std::shared_ptr<TasksItem>&) { Command(wxID_NEW); }},
        {"File > Open", [&](const std::shared_ptr<TasksItem>&) {
             openChoice_ = [&] { return wxString::FromUTF8(other); };
             Command(wxID_OPEN);
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        OpenWingBox();
        const auto flutter = TaskNamed("aeroelasticity_flutter_1");
        ASSERT_TRUE(flutter);
        EnableOnly({flutter});
        flutter->outOfDate = true;
        Command(MenuId::RunAll);
        ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return flutter->busy.load(); }, 10s));
        gui::testing::RunPendingEvents(500ms);
        ASSERT_TRUE(flutter->busy.load()) << "the run should still be going";
        answer_ = wxYES;       // "Delete the task ... and its results?", "Close current project ...?"
        cancelAnswer_ = wxNO;  // the changes are not saved
        const std::size_t shownAtDelete = frame_->GetLogPanel()->ChannelText(0).size();
        r.remove(flutter);
        const std::string name = flutter->name;
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] {
            const auto& tasks = frame_->Project().tasks;
            return !flutter->busy.load() && std::find(tasks.begin(), tasks.end(), flutter) == tasks.end();
        }, 120s));
        gui::testing::RunPendingEvents(2s);
        const wxString after = frame_->GetLogPanel()->ChannelText(0).Mid(shownAtDelete);
        EXPECT_FALSE(after.Contains(wxString::FromUTF8(name))) << after;
        EXPECT_FALSE(after.Contains("Run finished.")) << after;

        CloseFrame();
    }
}

// Auto-Run switched on starts the enabled tasks that are out of date.
TEST_F(RunsAndViews, AutoRunSwitchedOnStartsTheOutOfDateTasks) {
    OpenWingBox();
    const auto statics = TaskNamed("linear_static_1");
    ASSERT_TRUE(statics);
    EnableOnly({statics});
    statics->outOfDate = true;
    wxCommandEvent on(wxEVT_MENU, MenuId::AutoRun);
    on.SetInt(1);
    frame_->ProcessWindowEvent(on);
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return Finished(*statics) == 1; }, 300s));
    EXPECT_FALSE(statics->outOfDate);
    EXPECT_FALSE(statics->Results().Empty());
    CloseFrame();
}

// The "Thickness join angle" setting is the one the tasks average their
// stresses at the nodes with (StressResults tests show the averaging follow
// it): the tasks of an opened project take the stored setting.
TEST_F(RunsAndViews, TheJoinAngleSettingReachesTheTasks) {
    for (const double angle : {10.0, 45.0}) {
        SCOPED_TRACE(angle);
        {
            const std::unique_ptr<wxConfigBase> config = ReadConfigFile();
            config->Write("/Settings/ThickJoinAngle", angle);
            config->Flush();
        }
        delete wxConfigBase::Set(ReadConfigFile().release());
        OpenWingBox();
        ASSERT_FALSE(frame_->Project().tasks.empty());
        for (const auto& task : frame_->Project().tasks) EXPECT_DOUBLE_EQ(task->thickJoinAngle.load(), angle) << task->name;
        CloseFrame();
    }
}

// The static displacement shown on its own, then the mesh edited (an early
// operation made current: the mesh is rebuilt without the later ones, its
// vertices numbered anew): the view goes on drawing the run's wing box, its
// tip where the run moved it, and offers nothing to pick.
TEST_F(RunsAndViews, ADeformationAfterAMeshEditIsDrawnOnItsRunsGeometry) {
    OpenWingBox();
    const auto statics = TaskNamed("linear_static_1");
    ASSERT_TRUE(statics);
    EnableOnly({statics});
    statics->outOfDate = true;
    RunAllAndWait();
    const std::shared_ptr<DeformationData> displacement = Named(statics->Results().deformations, "Displacement");
    ASSERT_TRUE(displacement && displacement->geometry);
    auto* view = dynamic_cast<View3D*>(frame_->CurrentPageViews().at(0).window);
    ASSERT_TRUE(view);
    frame_->ApplyDeformationInView(statics, 0, "Displacement");
    ASSERT_TRUE(view->Scene().deformationShown);
    const std::vector<float> run = displacement->geometry->vertexCoordinates;

    MeshTree* meshTree = frame_->GetMeshTree();
    const auto& ops = frame_->MeshOperations().operations;
    ASSERT_GT(ops.size(), 4u);
    const int before = std::as_const(frame_->Project()).Mesh().library->GetNumberOfVertexElements();
    wxTreeEvent activate(wxEVT_TREE_ITEM_ACTIVATED, meshTree->Tree(), meshTree->FindOperationNode(ops[1].get()));
    meshTree->Tree()->ProcessWindowEvent(activate);
    gui::testing::RunPendingEvents(300ms);
    ASSERT_EQ(frame_->MeshOperations().current, 1);
    const int after = std::as_const(frame_->Project()).Mesh().library->GetNumberOfVertexElements();
    ASSERT_LT(after, before) << "the edited mesh lacks the later operations' vertices";
    EXPECT_EQ(view->Scene().meshData.get(), &std::as_const(frame_->Project()).Mesh());

    // The tip: the run's vertex farthest along the span (y), moved by the
    // shown scale.
    std::size_t tip = 0;
    for (std::size_t i = 0; i < displacement->vertexIndices.size(); ++i)
        if (run[3 * displacement->vertexIndices[i] + 1] > run[3 * displacement->vertexIndices[tip] + 1]) tip = i;
    const std::int32_t vertex = displacement->vertexIndices[tip];
    const float scale = view->Scene().deformationScale;
    ASSERT_GT(scale, 0.0f);
    float moved[3];
    for (int a = 0; a < 3; ++a) moved[a] = run[3 * vertex + a] + scale * displacement->displacements[3 * tip + a];

    const wxColour solid(10, 200, 30);
    view->SetBackground(true, solid);
    view->ShowToolbar(false);
    view->Scene().display.showOriginAxes = false;
    constexpr int kW = 800, kH = 600;
    const wxImage image = view->RenderToImage(kW, kH);
    ASSERT_TRUE(image.IsOk());
    gui::testing::SaveImage(image, "runs_and_views_deformation_after_mesh_edit");
    EXPECT_EQ(view->Scene().geometry.vertexPositions, run) << "drawn on the run's geometry";
    const View3DScene& scene = view->Scene();
    const ViewMatrices m = scene.Matrices(kW, kH);
    const auto at = ProjectToWindow(SceneModelView(m.modelView, scene.camera), m.projection, kW, kH, moved[0], moved[1],
                                    moved[2]);
    ASSERT_TRUE(at);
    const int px = static_cast<int>((*at)[0]), py = kH - 1 - static_cast<int>((*at)[1]);
    int drawn = 0;
    for (int y = py - 2; y <= py + 2; ++y)
        for (int x = px - 2; x <= px + 2; ++x)
            if (x >= 0 && y >= 0 && x < kW && y < kH)
                drawn += std::abs(image.GetGreen(x, y) - solid.Green()) > 40 || std::abs(image.GetRed(x, y) - solid.Red()) > 40;
    EXPECT_GT(drawn, 3) << "the run's tip at (" << px << ", " << py << ")";
    auto* picking = view;
    picking->BeginPick(PickTarget::Surfaces, false, nullptr, nullptr, PickMethod::ByPicking, 60.0);
    EXPECT_TRUE(picking->IsPickTargetHidden()) << "the run's geometry offers nothing to pick";
    picking->EndPick();

    CloseFrame();
}

// A copy saved without results keeps what its views show by name; reopened
// and run, the steady flow's plane cut and wake come back into the 3D view
// (they bind after the run), and a cut the run no longer makes is dropped
// with one warning.
TEST_F(RunsAndViews, ACopyWithoutResultsGetsItsPlaneCutAndWakeViewsBackAfterARun) {
    OpenWingBox();
    auto steady = std::dynamic_pointer_cast<TasksItemAss>(TaskNamed("aerodynamics_steady_state_1"));
    ASSERT_TRUE(steady);
    EnableOnly({steady});
    // A cut across the middle of the span (the longest side of the model).
    const Lattisor::ILattisor& mesh = *std::as_const(frame_->Project()).Mesh().library;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    const double* xyz = mesh.GetVertexElementsDefinition();
    for (int v = 0; v < mesh.GetNumberOfVertexElements(); ++v)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], xyz[3 * v + a]);
            hi[a] = std::max(hi[a], xyz[3 * v + a]);
        }
    int span = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[span] - lo[span]) span = a;
    PlaneCutRequest cut;
    cut.name = "Mid-span cut";
    for (int a = 0; a < 3; ++a) {
        cut.origin[a] = static_cast<float>((lo[a] + hi[a]) / 2);
        cut.dirH[a] = a == (span + 1) % 3 ? 1.0f : 0.0f;
        cut.dirV[a] = a == (span + 2) % 3 ? 1.0f : 0.0f;
    }
    PlaneCutRequest second = cut;
    second.name = "Second cut";
    for (int a = 0; a < 3; ++a) second.origin[a] = static_cast<float>(lo[a] + 0.25 * (hi[a] - lo[a]));
    steady->planeCutRequests = {cut, second};
    steady->outOfDate = true;
    RunAllAndWait();
    ASSERT_EQ(steady->Results().planeCuts.size(), 2u) << frame_->GetLogPanel()->ChannelText(0);
    const std::shared_ptr<MeshResult> wake = Named(steady->Results().meshResults, "Wake Strength");
    ASSERT_TRUE(wake);
    frame_->PlotAllPlaneCutsInView(steady, 0);
    frame_->PlotMeshResultInView(wake, steady, 0);
    auto* view = dynamic_cast<View3D*>(frame_->CurrentPageViews().at(0).window);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->Scene().resultEntries.curves.size(), 2u);
    ASSERT_EQ(view->Scene().resultEntries.meshes.size(), 1u);

    const std::string copy = folder_ / "wing_box_without_results.tarvolen";
    ASSERT_TRUE(frame_->SaveCopyWithoutResultsTo(wxString::FromUTF8(copy)));
    frame_->OpenProjectFile(wxString::FromUTF8(copy));
    gui::testing::RunPendingEvents(300ms);
    steady = std::dynamic_pointer_cast<TasksItemAss>(TaskNamed("aerodynamics_steady_state_1"));
    ASSERT_TRUE(steady);
    EXPECT_TRUE(steady->Results().Empty());
    view = dynamic_cast<View3D*>(frame_->CurrentPageViews().at(0).window);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Scene().task, steady);
    EXPECT_TRUE(view->Scene().resultEntries.curves.empty());
    EXPECT_EQ(view->Scene().awaitingCurve3DNames, (std::vector<std::string>{"Mid-span cut", "Second cut"}));
    EXPECT_EQ(view->Scene().awaitingMeshResultNames, std::vector<std::string>{"Wake Strength"});

    // The second cut is no longer asked for: its name is dropped, once.
    ASSERT_EQ(steady->planeCutRequests.size(), 2u);
    steady->planeCutRequests.pop_back();
    log_->records.clear();
    EnableOnly({steady});
    RunAllAndWait();
    ASSERT_EQ(steady->Results().planeCuts.size(), 1u);
    ASSERT_EQ(view->Scene().resultEntries.curves.size(), 1u);
    EXPECT_EQ(view->Scene().resultEntries.curves[0].Name(), "Mid-span cut");
    EXPECT_EQ(view->Scene().resultEntries.curves[0].points, steady->Results().planeCuts[0]->points);
    ASSERT_EQ(view->Scene().resultEntries.meshes.size(), 1u);
    EXPECT_EQ(view->Scene().resultEntries.meshes[0].result, Named(steady->Results().meshResults, "Wake Strength"));
    EXPECT_TRUE(view->Scene().awaitingCurve3DNames.empty());
    EXPECT_TRUE(view->Scene().awaitingMeshResultNames.empty());
    int dropped = 0;
    for (const auto& [level, text] : log_->records)
        if (text.Contains("binding dropped")) {
            ++dropped;
            EXPECT_EQ(level, wxLOG_Warning);
            EXPECT_TRUE(text.EndsWith(
                ": View3D document '3D View 1' references unknown Curve3D result 'Second cut' - binding dropped."))
                << text;
            EXPECT_FALSE(text.Contains("WARNING: ")) << text;
        }
    EXPECT_EQ(dropped, 1);
    gui::testing::SaveScreenshot(frame_, "runs_and_views_cut_and_wake_back");

    CloseFrame();
}

// What the replay of an opened project says reaches the General channel, not
// only the log file.
TEST_F(RunsAndViews, TheLinesOfALoadAndAReplayReachTheGeneralChannel) {
    OpenWingBox();
    const wxString general = frame_->GetLogPanel()->ChannelText(0);
    EXPECT_TRUE(general.Contains("Saved line element set 'lower_root' with 10 elements")) << general;
    EXPECT_TRUE(general.Contains("Merged 804 vertex element(s)")) << general;
    frame_->ReplayOperations();
    EXPECT_TRUE(frame_->GetLogPanel()->ChannelText(0).Contains("Mesh rebuilt in ")) << frame_->GetLogPanel()->ChannelText(0);
    EXPECT_TRUE(frame_->GetLogPanel()->ChannelText(0).Contains("Trees and views refreshed in "));
    // An operation that cannot run says so in the General channel: an
    // extrusion of a line set inserted before its set was chosen.
    wxCommandEvent insert(wxEVT_MENU, 6035);
    frame_->ProcessWindowEvent(insert);
    const wxString after = frame_->GetLogPanel()->ChannelText(0);
    EXPECT_TRUE(after.Contains("ERROR: No line set selected")) << after;
    CloseFrame();
}

// Opening a project draws its own thick shells: the wing box's, then the
// plate's, never nothing and never the earlier project's on the new nodes.
TEST_F(RunsAndViews, OpeningAProjectDrawsItsOwnThickShells) {
    frame_ = OpenFrame(wxSize(1200, 850));
    for (const char* path : {TARVOLEN_WING_BOX_PROJECT, TARVOLEN_EXAMPLE_PROJECT}) {
        SCOPED_TRACE(path);
        frame_->OpenProjectFile(path);
        const Lattisor::ILattisor* library = std::as_const(frame_->Project()).Mesh().library.get();
        ASSERT_NE(library, nullptr);
        ASSERT_FALSE(frame_->CurrentPageViews().empty());
        auto* view = dynamic_cast<View3D*>(frame_->CurrentPageViews().front().window);
        ASSERT_NE(view, nullptr);
        const std::shared_ptr<ThickModel>& thick = view->Scene().allThickModel;
        ASSERT_TRUE(thick);
        // Every surface element of both examples belongs to a shell structure.
        EXPECT_EQ(static_cast<int>(thick->shellElements.size()), library->GetNumberOfSurfaceElements());
        for (const ThickShellElement& shell : thick->shellElements)
            for (int k = 0; k < shell.nodeCount; ++k) ASSERT_LT(shell.nodes[k], library->GetNumberOfVertexElements());

        // Drawn thick, the shells cover other pixels than drawn thin.
        const auto drawn = [&](bool showThick) {
            view->Scene().display.showThick = showThick;
            view->ApplyThickDisplay();
            view->Refresh(false);
            gui::testing::RunPendingEvents(300ms);
            return gui::testing::CaptureWindow(view);
        };
        const wxImage thin = drawn(false);
        const wxImage thickImage = drawn(true);
        if (std::string(path) == TARVOLEN_WING_BOX_PROJECT) gui::testing::SaveScreenshot(frame_, "wing_box_thick");
        ASSERT_TRUE(thin.IsOk() && thickImage.IsOk());
        int differ = 0;
        for (int y = 0; y < thin.GetHeight(); ++y)
            for (int x = 0; x < thin.GetWidth(); ++x)
                differ += std::abs(thin.GetRed(x, y) - thickImage.GetRed(x, y)) +
                              std::abs(thin.GetGreen(x, y) - thickImage.GetGreen(x, y)) +
                              std::abs(thin.GetBlue(x, y) - thickImage.GetBlue(x, y)) >
                          60;
        std::printf("%s: %d pixels differ thick/thin\n", path, differ);
        EXPECT_GT(differ, 200);
        drawn(false);
    }
    CloseFrame();
}

// A mesh operation's panel in the frame (dark theme) shows its plain values as
// it shows its parameter-bound ones: text that stands out from its field.
TEST_F(RunsAndViews, AnOperationPanelShowsItsPlainValues) {
    OpenWingBox();
    MeshTree* tree = frame_->GetMeshTree();
    const auto& operations = frame_->MeshOperations().operations;
    const auto skin = std::find_if(operations.begin(), operations.end(), [](const auto& op) { return op->name == "lower_skin"; });
    ASSERT_NE(skin, operations.end());
    tree->Tree()->SelectItem(tree->FindOperationNode(skin->get()));
    gui::testing::RunPendingEvents(500ms);
    gui::testing::SaveScreenshot(frame_, "operation_panel_in_frame");
    const wxImage shot = gui::testing::CaptureWindow(frame_);
    ASSERT_TRUE(shot.IsOk());
    const wxPoint origin = frame_->GetScreenPosition();
    // The fields of the panel: the plain ones (the direction's components and
    // the ratio) and the bound ones (length, divisions).
    std::vector<wxTextCtrl*> fields;
    for (wxTextCtrl* text : gui::testing::WindowsUnder<wxTextCtrl>(tree->PropertyPanel()))
        if (text->IsShownOnScreen()) fields.push_back(text);
    int plain = 0;
    for (wxTextCtrl* field : fields) {
        if (field->GetValue().empty()) continue;
        plain += field->IsEditable();
        // Within the field: the text's pixels differ clearly from the most
        // common colour there (its background).
        const wxRect r(field->GetScreenPosition() - origin, field->GetSize());
        const wxRect inner = r.Deflate(4, 4).Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
        std::map<unsigned, int> colours;
        for (int y = inner.y; y < inner.GetBottom(); ++y)
            for (int x = inner.x; x < inner.GetRight(); ++x)
                ++colours[(shot.GetRed(x, y) << 16) | (shot.GetGreen(x, y) << 8) | shot.GetBlue(x, y)];
        ASSERT_FALSE(colours.empty());
        const unsigned background =
            std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        const auto brightness = [](unsigned c) { return static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)); };
        int contrasting = 0;
        for (const auto& [colour, count] : colours)
            if (std::abs(brightness(colour) - brightness(background)) > 200) contrasting += count;
        EXPECT_GT(contrasting, 8) << "the value '" << field->GetValue() << "' does not show";
    }
    EXPECT_GE(plain, 4);  // x, y, z and the ratio
    CloseFrame();
}

// The wing box's material given a Young's modulus the solver refuses, typed
// into its panel under Auto-Run (three values in a row, each with Enter):
// every task that uses the material runs once, fails once, and is not
// started again until the model changes again.
TEST_F(RunsAndViews, AutoRunStartsAFailingTaskOncePerChange) {
    OpenWingBox();
    // Up to date, as after a run: switching Auto-Run on starts nothing.
    for (const auto& task : frame_->Project().tasks) task->outOfDate = false;
    Command(MenuId::AutoRun, true);
    ASSERT_TRUE(frame_->AutoRun());
    gui::testing::RunPendingEvents(500ms);
    LogPanel* log = frame_->GetLogPanel();
    ASSERT_FALSE(log->ChannelText(0).Contains("Starting run...")) << log->ChannelText(0);

    ModelItem* material = nullptr;
    for (const auto& item : frame_->ModelItems())
        if (item->typeCode == ModelItemCreateMaterial::kTypeCode) material = item.get();
    ASSERT_TRUE(material);
    wxTextCtrl* modulus = MaterialModulusField(*material);
    ASSERT_TRUE(modulus);
    const auto type = [&](const char* value) {
        modulus->SetValue(value);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, modulus->GetId());
        enter.SetEventObject(modulus);
        modulus->GetEventHandler()->ProcessEvent(enter);
    };
    // A burst: every edit within the settling time of the one before (a
    // loaded machine may stretch the gaps; then each gap may start a run).
    // The tasks that use the material are the ones the first edit puts out
    // of date (taken before any event runs: on a loaded machine a run the
    // first edit starts may have failed, and its task been marked, before
    // the burst ends).
    bool burst = true;
    auto last = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<TasksItem>> users;
    for (const char* value : {"-71700", "-71000", "-70000"}) {
        type(value);
        if (users.empty()) {
            for (const auto& task : frame_->Project().tasks)
                if (task->outOfDate) users.push_back(task);
            ASSERT_FALSE(users.empty()) << "the edit marked no task";
        }
        const auto now = std::chrono::steady_clock::now();
        burst = burst && now - last < kAutoRunSettleTime;
        last = now;
        gui::testing::RunPendingEvents(20ms);
    }
    const auto statics = TaskNamed("linear_static_1");
    const auto flutter = TaskNamed("aeroelasticity_flutter_1");
    ASSERT_TRUE(statics && flutter);
    ASSERT_NE(std::find(users.begin(), users.end(), statics), users.end());
    ASSERT_NE(std::find(users.begin(), users.end(), flutter), users.end());
    const auto count = [&](const std::shared_ptr<TasksItem>& task, const char* what) { return Lines(*task, what); };
    EXPECT_TRUE(gui::testing::RunEventsUntil(
        [&] {
            return std::all_of(users.begin(), users.end(), [&](const auto& t) { return count(t, ": Run ") > 0; });
        },
        300s))
        << log->ChannelText(0);
    // Long enough for a restart to have shown: none comes.
    gui::testing::RunPendingEvents(2s);
    for (const auto& task : users) {
        SCOPED_TRACE(task->name);
        // One failed run per task for the burst; a run a later edit of the
        // burst stopped ends "Run stopped." and is followed by one more. When
        // the machine stretched a gap past the settling time, the edit before
        // it may have started a run of its own that failed before the next:
        // at most one failed run per edit, and none after the last.
        const int failed = count(task, ": Run failed, see its log.");
        EXPECT_EQ(count(task, ": Starting run..."), count(task, ": Run "));
        if (burst) {
            EXPECT_EQ(failed, 1);
            EXPECT_EQ(count(task, ": Starting run..."), 1);
        } else {
            EXPECT_GE(failed, 1);
            EXPECT_LE(failed, 3);
        }
        EXPECT_FALSE(task->busy.load());
        EXPECT_TRUE(task->outOfDate);
    }
    for (const auto& task : frame_->Project().tasks) {
        if (std::find(users.begin(), users.end(), task) == users.end()) {
            EXPECT_EQ(count(task, ": Starting run..."), 0) << task->name << " does not use the material";
        }
    }
    gui::testing::SaveScreenshot(frame_, "runs_and_views_auto_run_failed_once");

    // The next change starts them once more.
    const int started = count(statics, ": Starting run...");
    type("71700");
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return count(statics, ": Starting run...") == started + 1; }, 30s));
    Command(MenuId::AutoRun, false);
    CloseFrame();
}

// The flutter task's V-g and V-f curves of its first mode in a chart, then
// more ribs and a re-run: the chart shows the new run's curves of the same
// mode, under their new names (the mode's new frequency); saved and
// reopened, the chart binds them again without a warning.
TEST_F(RunsAndViews, AChartFollowsAReRunAndAReopen) {
    OpenWingBox();
    auto flutter = TaskNamed("aeroelasticity_flutter_1");
    ASSERT_TRUE(flutter);
    EnableOnly({flutter});
    flutter->outOfDate = true;
    RunAllAndWait();
    const auto before = ModeOneCurves(*flutter);
    ASSERT_EQ(before.size(), 2u) << "V-g and V-f of mode 1";
    TasksTreeCallbacks& callbacks = frame_->GetTasksTree()->callbacks;
    callbacks.plotCurve2D(flutter, {TaskNodeKind::Curve2D, before[0]->name, -1}, -1);
    callbacks.plotCurve2D(flutter, {TaskNodeKind::Curve2D, before[1]->name, -1}, 0);
    View2D* chart = nullptr;
    for (const PageView& page : frame_->CurrentPageViews())
        if (auto* v = dynamic_cast<View2D*>(page.window)) chart = v;
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->Chart().entries.size(), 2u);

    // rib_count 6 -> 8, as the Params page sends it; the mesh is replayed.
    ProjectData& project = frame_->Project();
    const int ribs = ParameterId("rib_count");
    ASSERT_GE(ribs, 0);
    project.parameters.at(ribs).intValue += 2;
    frame_->OnParameterChanged(ribs);
    ASSERT_TRUE(flutter->outOfDate);
    RunAllAndWait();
    const auto after = ModeOneCurves(*flutter);
    ASSERT_EQ(after.size(), 2u);
    ASSERT_NE(after[0]->name, before[0]->name) << "the mode's frequency changed with the ribs";
    const auto shows = [&](View2D& view) {
        ASSERT_EQ(view.Chart().entries.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const ChartEntry& entry = view.Chart().entries[i];
            EXPECT_EQ(entry.resultName, after[i]->name);
            EXPECT_FALSE(entry.notInLastRun);
            ASSERT_TRUE(entry.Curve());
            EXPECT_EQ(entry.Curve()->y, after[i]->y);
        }
    };
    shows(*chart);
    gui::testing::SaveScreenshot(frame_, "runs_and_views_chart_after_rerun");

    const std::string path = folder_ / "wing_box_more_ribs.tarvolen";
    ASSERT_TRUE(frame_->SaveProjectTo(wxString::FromUTF8(path)));
    OpenWithoutWarnings(path);
    chart = nullptr;
    for (const PageView& page : frame_->CurrentPageViews())
        if (auto* v = dynamic_cast<View2D*>(page.window)) chart = v;
    ASSERT_TRUE(chart);
    flutter = TaskNamed("aeroelasticity_flutter_1");
    ASSERT_TRUE(flutter);
    const auto reopened = ModeOneCurves(*flutter);
    ASSERT_EQ(reopened.size(), 2u);
    ASSERT_EQ(chart->Chart().entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(chart->Chart().entries[i].resultName, after[i]->name);
        EXPECT_EQ(chart->Chart().entries[i].Curve()->y, reopened[i]->y);
    }
    gui::testing::SaveScreenshot(frame_, "runs_and_views_chart_reopened");
    CloseFrame();
}

// After Clear Mesh, an edit in the open panel of an extrusion replays the
// mesh: the panel then offers the replayed sets, its Line Set the one the
// operation extrudes.
TEST_F(RunsAndViews, TheOpenPanelShowsTheSetsOfAReplayAfterClearMesh) {
    OpenWingBox();
    MeshTree* tree = frame_->GetMeshTree();
    MeshItem* extrusion = nullptr;
    for (const auto& op : frame_->MeshOperations().operations)
        if (!extrusion && dynamic_cast<MeshItemExtrudeLineElementSet*>(op.get())) extrusion = op.get();
    ASSERT_TRUE(extrusion);
    const auto* line = dynamic_cast<MeshItemExtrudeLineElementSet*>(extrusion);
    const std::string input = std::as_const(frame_->Project()).Mesh().lineSets.sets.at(line->inputSet).name;
    tree->Tree()->UnselectAll();
    tree->Tree()->SelectItem(tree->FindOperationNode(extrusion));
    gui::testing::RunPendingEvents(200ms);
    const auto panelControls = [&] {
        std::vector<wxChoice*> choices;
        std::vector<wxTextCtrl*> fields;
        std::vector<wxWindow*> open{tree->PropertyPanel()};
        while (!open.empty()) {
            wxWindow* w = open.front();
            open.erase(open.begin());
            if (auto* c = dynamic_cast<wxChoice*>(w)) choices.push_back(c);
            if (auto* f = dynamic_cast<wxTextCtrl*>(w); f && f->IsEditable()) fields.push_back(f);
            for (wxWindow* child : w->GetChildren()) open.push_back(child);
        }
        return std::pair{choices, fields};
    };
    const auto offers = [&](const std::vector<wxChoice*>& choices) {
        return std::any_of(choices.begin(), choices.end(),
                           [&](wxChoice* c) { return c->GetStringSelection() == wxString::FromUTF8(input); });
    };
    ASSERT_TRUE(offers(panelControls().first)) << "the Line Set shows " << input;

    frame_->ClearMesh();
    gui::testing::RunPendingEvents(200ms);
    // A new spacing ratio (the panel's last editable field; the divisions
    // and length follow parameters), with Enter: the mesh is replayed.
    const auto fields = panelControls().second;
    ASSERT_FALSE(fields.empty());
    wxTextCtrl* ratio = fields.back();
    ratio->SetValue("1.2");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, ratio->GetId());
    enter.SetEventObject(ratio);
    ratio->GetEventHandler()->ProcessEvent(enter);
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return std::as_const(frame_->Project()).Mesh().lineSets.sets.size() > 0; }));
    gui::testing::RunPendingEvents(300ms);
    EXPECT_TRUE(offers(panelControls().first)) << "the open panel offers the replayed sets";
    gui::testing::SaveScreenshot(frame_, "runs_and_views_panel_after_clear_mesh");
    CloseFrame();
}

// Right after Open, the wing box's lift force changed as its panel sends it
// (Distribute unticked on its first row): the tasks that use it are out of
// date, and none says its loads lie off the structures it has not received
// yet.
TEST_F(RunsAndViews, AForceEditRightAfterOpenWarnsOfNoLoadOffTheStructures) {
    OpenWingBox();
    ProjectData& project = frame_->Project();
    int lift = -1;
    for (auto& [id, force] : project.forces.items)
        if (force.name == "lift") lift = id;
    ASSERT_GE(lift, 0);
    ForceDef& force = project.forces.items.at(lift);
    ASSERT_FALSE(force.rows.empty());
    force.rows[0].distribute = false;
    for (const auto& task : project.tasks) task->outOfDate = false;
    NotifyModelListeners(project, {DefinitionKind::Force, ModelEvent::Changed, lift});
    gui::testing::RunPendingEvents(300ms);
    const auto statics = TaskNamed("linear_static_1"), buckling = TaskNamed("linear_buckling_1");
    ASSERT_TRUE(statics && buckling);
    EXPECT_TRUE(statics->outOfDate);
    EXPECT_TRUE(buckling->outOfDate);
    LogPanel* log = frame_->GetLogPanel();
    for (std::size_t i = 0; i <= project.tasks.size(); ++i)
        EXPECT_FALSE(log->ChannelText(static_cast<int>(i)).Contains("WARNING")) << log->ChannelText(static_cast<int>(i));
    CloseFrame();
}

#ifdef TARVOLEN_PROGRAM
// `Tarvolen --check <project> --log <log>` on this test's display, with a home
// folder of its own; its exit code, and the log it wrote.
std::pair<int, std::string> CheckProjectFile(const testfiles::TempFolder& folder, const std::string& project) {
    const std::string home = folder / "check_home", logPath = folder / "check.log";
    std::filesystem::create_directories(home);
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        std::vector<std::string> all{TARVOLEN_PROGRAM, "--check", project, "--log", logPath};
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    const int code = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {code, testfiles::ReadFile(logPath)};
}
#endif

// The acceptance road of a changed model: the wing box's results in two 3D
// views (a natural frequency mode shape on its fourth mode, the static
// task's first field), a table and a chart of flutter curves; then rib_count
// 6 -> 8 and every task re-run, saved and reopened. Each view shows the new
// run's quantity (the same field, the same mode, the same table, the same
// curves) after the re-run and after the reopen, none says its quantity is
// gone, and the check of the saved file passes without a dropped binding.
TEST_F(RunsAndViews, EveryViewFollowsAChangedModelThroughARunASaveAndAReopen) {
    OpenWingBox();
    for (const auto& task : frame_->Project().tasks) {
        task->enabled = true;
        task->outOfDate = true;
    }
    RunAllAndWait();
    for (const auto& task : frame_->Project().tasks) ASSERT_FALSE(task->outOfDate) << task->name;

    const std::string modes = "natural_frequencies_1", statics = "linear_static_1",
                      flutter = "aeroelasticity_flutter_1";
    ASSERT_TRUE(TaskNamed(modes) && TaskNamed(statics) && TaskNamed(flutter));
    const std::string modeField = TaskNamed(modes)->Results().fieldResults.at(0)->name;
    const std::string staticField = TaskNamed(statics)->Results().fieldResults.at(0)->name;
    const std::string modeTable = TaskNamed(modes)->Results().tables.at(0)->title;
    ASSERT_EQ(ModeOneCurves(*TaskNamed(flutter)).size(), 2u);

    // As the tasks tree's result menus place them: each on a new view.
    TasksTreeCallbacks& callbacks = frame_->GetTasksTree()->callbacks;
    callbacks.plotField(TaskNamed(modes), {TaskNodeKind::Field, modeField, 0}, -1);
    callbacks.plotField(TaskNamed(statics), {TaskNodeKind::Field, staticField, 0}, -1);
    callbacks.showTable(TaskNamed(modes), {TaskNodeKind::Table, modeTable, 0}, -1);
    for (const auto& curve : ModeOneCurves(*TaskNamed(flutter)))
        callbacks.plotCurve2D(TaskNamed(flutter), {TaskNodeKind::Curve2D, curve->name, -1}, 0);
    struct Views {
        View3D* modeShape = nullptr;
        View3D* staticField = nullptr;
        ViewTable* table = nullptr;
        View2D* chart = nullptr;
    };
    const auto views = [&] {
        Views v;
        for (const PageView& page : frame_->CurrentPageViews()) {
            if (auto* view = dynamic_cast<View3D*>(page.window); view && view->Scene().task) {
                (view->Scene().task->name == modes ? v.modeShape : v.staticField) = view;
            } else if (auto* table = dynamic_cast<ViewTable*>(page.window)) {
                v.table = table;
            } else if (auto* chart = dynamic_cast<View2D*>(page.window)) {
                v.chart = chart;
            }
        }
        return v;
    };
    Views shown = views();
    ASSERT_TRUE(shown.modeShape && shown.staticField && shown.table && shown.chart);
    shown.modeShape->StepCase(3);
    ASSERT_EQ(shown.modeShape->Scene().caseIndex, 3);

    // Every view shows the quantity it was bound to, from the task's current
    // results, and says nothing of a missing one.
    const auto showTheTasksResults = [&](const char* when) {
        SCOPED_TRACE(when);
        const Views v = views();
        ASSERT_TRUE(v.modeShape && v.staticField && v.table && v.chart);
        const auto modesTask = TaskNamed(modes), staticTask = TaskNamed(statics), flutterTask = TaskNamed(flutter);
        EXPECT_EQ(v.modeShape->Scene().task, modesTask);
        EXPECT_EQ(v.modeShape->Scene().fieldResult, Named(modesTask->Results().fieldResults, modeField));
        EXPECT_EQ(v.modeShape->Scene().caseIndex, 3);
        EXPECT_EQ(FieldLineText(v.modeShape->Scene()), "Field: " + modeField);
        EXPECT_EQ(CaseLabel(v.modeShape->Scene()), modesTask->Results().fieldResults.at(0)->cases.labels.at(3));
        EXPECT_EQ(v.staticField->Scene().task, staticTask);
        EXPECT_EQ(v.staticField->Scene().fieldResult, Named(staticTask->Results().fieldResults, staticField));
        EXPECT_EQ(FieldLineText(v.staticField->Scene()), "Field: " + staticField);
        EXPECT_EQ(v.table->State().task, modesTask);
        EXPECT_EQ(v.table->State().result, modesTask->Results().tables.at(0));
        EXPECT_EQ(v.table->TitleLabel()->GetLabel().utf8_string(), "Title: " + modeTable);
        const auto curves = ModeOneCurves(*flutterTask);
        ASSERT_EQ(curves.size(), 2u);
        ASSERT_EQ(v.chart->Chart().entries.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const ChartEntry& entry = v.chart->Chart().entries[i];
            EXPECT_EQ(entry.resultName, curves[i]->name);
            EXPECT_FALSE(entry.notInLastRun);
            ASSERT_TRUE(entry.Curve());
            EXPECT_EQ(entry.Curve()->y, curves[i]->y);
        }
    };
    showTheTasksResults("after the first run");
    const std::vector<double> firstFrequencies = TaskNamed(modes)->Results().tables.at(0)->values;

    ProjectData& project = frame_->Project();
    const int ribs = ParameterId("rib_count");
    ASSERT_GE(ribs, 0);
    ASSERT_EQ(project.parameters.at(ribs).intValue, 6);
    project.parameters.at(ribs).intValue = 8;
    frame_->OnParameterChanged(ribs);
    for (const auto& task : project.tasks) EXPECT_TRUE(task->outOfDate) << task->name;
    RunAllAndWait();
    for (const auto& task : project.tasks) ASSERT_FALSE(task->outOfDate) << task->name;
    ASSERT_NE(TaskNamed(modes)->Results().tables.at(0)->values, firstFrequencies) << "the ribs moved the modes";
    showTheTasksResults("after the re-run");
    gui::testing::SaveScreenshot(frame_, "runs_and_views_more_ribs_rerun");

    const std::string path = folder_ / "wing_box_eight_ribs.tarvolen";
    ASSERT_TRUE(frame_->SaveProjectTo(wxString::FromUTF8(path)));
    const std::vector<double> savedFrequencies = TaskNamed(modes)->Results().tables.at(0)->values;
    OpenWithoutWarnings(path);
    EXPECT_EQ(TaskNamed(modes)->Results().tables.at(0)->values, savedFrequencies);
    showTheTasksResults("after the reopen");
    gui::testing::SaveScreenshot(frame_, "runs_and_views_more_ribs_reopened");

#ifdef TARVOLEN_PROGRAM
    const auto [code, checkLog] = CheckProjectFile(folder_, path);
    EXPECT_EQ(code, 0) << checkLog;
    EXPECT_NE(checkLog.find("\nResult: OK\n"), std::string::npos) << checkLog;
    EXPECT_EQ(checkLog.find("binding dropped"), std::string::npos) << checkLog;
    EXPECT_NE(checkLog.find("Log: 0 warnings, 0 errors"), std::string::npos) << checkLog;
#endif
    CloseFrame();
}

// Views whose quantity a re-run no longer makes: the last mode of the natural
// frequencies after a run asked for two modes fewer, the static task's Von
// Mises field and stress extremes table after their requests were unticked.
// Each view keeps what it was bound to and says so in its legend or title;
// the mode stays the view's choice through a save and a reopen.
TEST_F(RunsAndViews, AViewWhoseQuantityAReRunNoLongerMakesSaysSo) {
    OpenWingBox();
    auto modes = std::dynamic_pointer_cast<TasksItemNfa>(TaskNamed("natural_frequencies_1"));
    auto statics = std::dynamic_pointer_cast<TasksItemLsa>(TaskNamed("linear_static_1"));
    ASSERT_TRUE(modes && statics);
    EnableOnly({modes, statics});
    for (const auto& task : frame_->Project().tasks) task->outOfDate = task->enabled;
    RunAllAndWait();
    const std::shared_ptr<FieldResult> modeShapes = Named(modes->Results().fieldResults, "Eigenvector Magnitudes");
    const std::shared_ptr<FieldResult> vonMises = Named(statics->Results().fieldResults, "Von Mises Stress");
    std::shared_ptr<TableResult> extremes;
    for (const auto& table : statics->Results().tables)
        if (table && table->title.find("Stress Extremes") != std::string::npos) extremes = table;
    ASSERT_TRUE(modeShapes && vonMises && extremes);
    const int found = static_cast<int>(modeShapes->cases.labels.size());
    ASSERT_GE(found, 4);
    const std::string lastMode = modeShapes->cases.labels.back();

    TasksTreeCallbacks& callbacks = frame_->GetTasksTree()->callbacks;
    callbacks.plotField(modes, {TaskNodeKind::Field, modeShapes->name, 0}, -1);
    callbacks.plotField(statics, {TaskNodeKind::Field, vonMises->name, 0}, -1);
    callbacks.showTable(statics, {TaskNodeKind::Table, extremes->title, 0}, -1);
    View3D *modeView = nullptr, *stressView = nullptr;
    ViewTable* table = nullptr;
    const auto findViews = [&] {
        modeView = stressView = nullptr;
        table = nullptr;
        for (const PageView& page : frame_->CurrentPageViews()) {
            if (auto* view = dynamic_cast<View3D*>(page.window); view && view->Scene().task)
                (view->Scene().task->name == modes->name ? modeView : stressView) = view;
            else if (auto* t = dynamic_cast<ViewTable*>(page.window))
                table = t;
        }
        return modeView && stressView && table;
    };
    ASSERT_TRUE(findViews());
    modeView->StepCase(found - 1);
    ASSERT_EQ(CaseLabel(modeView->Scene()), lastMode);

    // Two modes fewer, and no Von Mises field or stress extremes, as the
    // task panels set them.
    modes->numModes = found - 2;
    modes->TaskChanged();
    statics->vonMisesRequested = false;
    statics->stressExtremesRequested = false;
    statics->TaskChanged();
    RunAllAndWait();
    ASSERT_FALSE(modes->outOfDate || statics->outOfDate);
    const auto& fewer = Named(modes->Results().fieldResults, "Eigenvector Magnitudes");
    ASSERT_TRUE(fewer);
    ASSERT_EQ(static_cast<int>(fewer->cases.labels.size()), found - 2);
    ASSERT_FALSE(Named(statics->Results().fieldResults, "Von Mises Stress"));
    const std::string missingMode = "Mode " + std::to_string(found) + " (not in the last run, which has " +
                                    std::to_string(found - 2) + " modes), showing " + fewer->cases.labels.back();
    gui::testing::RunPendingEvents(300ms);
    EXPECT_EQ(modeView->Scene().fieldResult, fewer);
    EXPECT_EQ(modeView->Scene().caseIndex, found - 1) << "the view's choice stays";
    EXPECT_EQ(CaseLabel(modeView->Scene()), missingMode);
    EXPECT_EQ(FieldLineText(modeView->Scene()), "Field: Eigenvector Magnitudes");
    EXPECT_EQ(stressView->Scene().fieldResult, vonMises);
    EXPECT_EQ(FieldLineText(stressView->Scene()), "Field: Von Mises Stress (not in the last run)");
    EXPECT_EQ(table->State().result, extremes);
    EXPECT_EQ(table->TitleLabel()->GetLabel().utf8_string(), "Title: " + extremes->title + " (not in the last run)");
    for (View3D* view : {modeView, stressView}) {
        ShowPage(view);
        gui::testing::SaveScreenshot(frame_, view == modeView ? "runs_and_views_mode_not_in_last_run"
                                                              : "runs_and_views_field_not_in_last_run");
    }
    ShowPage(table);
    gui::testing::SaveScreenshot(frame_, "runs_and_views_table_not_in_last_run");

    // Saved and reopened, the mode view asks for the same mode and says so;
    // the field and the table the stored results lack are named in their
    // views, and the load's one box says their bindings were dropped.
    const std::string path = folder_ / "wing_box_fewer_modes.tarvolen";
    ASSERT_TRUE(frame_->SaveProjectTo(wxString::FromUTF8(path)));
    messages_.clear();
    frame_->OpenProjectFile(wxString::FromUTF8(path));
    gui::testing::RunPendingEvents(300ms);
    ASSERT_TRUE(findViews());
    EXPECT_EQ(modeView->Scene().caseIndex, found - 1);
    EXPECT_EQ(CaseLabel(modeView->Scene()), missingMode);
    EXPECT_EQ(stressView->Scene().fieldResult, nullptr);
    EXPECT_EQ(FieldLineText(stressView->Scene()), "Field: Von Mises Stress (not in the last run)");
    EXPECT_EQ(table->TitleLabel()->GetLabel().utf8_string(), "Title: " + extremes->title + " (not in the last run)");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].message.Contains("references unknown field result 'Von Mises Stress' - binding dropped."))
        << messages_[0].message;
    EXPECT_TRUE(messages_[0].message.Contains("references unknown result '" + extremes->title + "' - binding dropped."))
        << messages_[0].message;
    ShowPage(stressView);
    gui::testing::SaveScreenshot(frame_, "runs_and_views_field_not_in_reopened_results");
    CloseFrame();
}

// Stored fields of a file that holds no run geometry for them: opened, the
// tasks prepare their models again (no run) and the fields come back on that
// geometry, shown in the 3D views saved with them, without a warning. When
// the model has changed since (more ribs, not re-run), the rebuilt geometry
// is not the fields' and they are dropped with a warning.
TEST_F(RunsAndViews, StoredFieldsWithoutTheirGeometryAreShownOnTheModelPreparedAgain) {
    OpenWingBox();
    auto statics = TaskNamed("linear_static_1"), modes = TaskNamed("natural_frequencies_1");
    ASSERT_TRUE(statics && modes);
    EnableOnly({statics, modes});
    for (const auto& task : frame_->Project().tasks) task->outOfDate = task->enabled;
    RunAllAndWait();
    TasksTreeCallbacks& callbacks = frame_->GetTasksTree()->callbacks;
    callbacks.plotField(statics, {TaskNodeKind::Field, "Von Mises Stress", 0}, -1);
    callbacks.plotField(modes, {TaskNodeKind::Field, "Eigenvector Magnitudes", 0}, -1);
    // The results as a file without their geometry holds them (copies: the
    // views keep drawing theirs).
    std::map<std::string, std::vector<float>> values;
    const auto withoutGeometry = [&](const std::shared_ptr<TasksItem>& task) {
        for (auto& f : task->Results().fieldResults) {
            f = std::make_shared<FieldResult>(*f);
            f->geometry.reset();
            values[task->name + "/" + f->name] = f->values;
        }
        for (auto& d : task->Results().deformations) {
            d = std::make_shared<DeformationData>(*d);
            d->geometry.reset();
        }
    };
    withoutGeometry(statics);
    withoutGeometry(modes);
    const std::string path = folder_ / "wing_box_no_geometry.tarvolen";
    ASSERT_TRUE(frame_->SaveProjectTo(wxString::FromUTF8(path)));

    OpenWithoutWarnings(path, 500ms);
    const int vertices = std::as_const(frame_->Project()).Mesh().library->GetNumberOfVertexElements();
    statics = TaskNamed("linear_static_1");
    modes = TaskNamed("natural_frequencies_1");
    for (const auto& task : {statics, modes}) {
        SCOPED_TRACE(task->name);
        EXPECT_FALSE(task->busy.load());
        EXPECT_FALSE(task->outOfDate);
        for (const auto& f : task->Results().fieldResults) {
            ASSERT_TRUE(f->geometry) << f->name;
            EXPECT_EQ(f->geometry->vertexCoordinates.size(), static_cast<std::size_t>(vertices) * 3);
            EXPECT_EQ(f->values, values[task->name + "/" + f->name]) << f->name;
        }
        for (const auto& d : task->Results().deformations) EXPECT_TRUE(d->geometry) << d->name;
    }
    std::size_t kept = 0;
    for (const auto& task : {statics, modes}) kept += task->Results().fieldResults.size();
    EXPECT_EQ(kept, values.size());
    EXPECT_FALSE(frame_->GetLogPanel()->ChannelText(0).AfterLast('\n').Contains("Starting run"));
    int shown = 0;
    for (const PageView& page : frame_->CurrentPageViews()) {
        auto* view = dynamic_cast<View3D*>(page.window);
        if (!view || !view->Scene().task) continue;
        SCOPED_TRACE(view->Scene().task->name);
        const auto& fields = view->Scene().task->Results().fieldResults;
        ASSERT_TRUE(view->Scene().fieldResult);
        EXPECT_NE(std::find(fields.begin(), fields.end(), view->Scene().fieldResult), fields.end());
        EXPECT_EQ(FieldLineText(view->Scene()).find("not in the last run"), std::string::npos);
        ShowPage(view);
        EXPECT_GT(ColouredPixels(view->RenderToImage(900, 700)), 2000) << "the stored field drawn on the box";
        if (shown++ == 0) gui::testing::SaveScreenshot(frame_, "runs_and_views_stored_field_on_prepared_geometry");
    }
    EXPECT_EQ(shown, 2);

    // More ribs, not re-run: the stored fields are not on this model.
    ProjectData& project = frame_->Project();
    const int ribs = ParameterId("rib_count");
    ASSERT_GE(ribs, 0);
    project.parameters.at(ribs).intValue = 8;
    frame_->OnParameterChanged(ribs);
    withoutGeometry(TaskNamed("linear_static_1"));
    const std::string changed = folder_ / "wing_box_no_geometry_more_ribs.tarvolen";
    ASSERT_TRUE(frame_->SaveProjectTo(wxString::FromUTF8(changed)));
    messages_.clear();
    frame_->OpenProjectFile(wxString::FromUTF8(changed));
    gui::testing::RunPendingEvents(300ms);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].message.Contains(
        "Task 'linear_static_1': the stored field 'Von Mises Stress' was dropped: there is no run geometry for it "
        "(the model has changed since its run)"))
        << messages_[0].message;
    EXPECT_TRUE(TaskNamed("linear_static_1")->Results().fieldResults.empty());
    CloseFrame();
}

}  // namespace
