// The windows while tasks run, as a user meets them: the wing box's static
// and flutter tasks run again while a 3D view bound to each repaints (one
// animating the flutter mode), while the tasks' context menus are built, a
// mesh operation is selected, new 3D views are opened and a material is
// edited; after the runs the views show the new results. These tests also
// run under AddressSanitizer and ThreadSanitizer, where a window reading what
// a worker writes, or a mesh a run freed, is a report.
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>

#include "ShellTesting.h"
#include "document/ModelEvents.h"
#include "document/ProjectData.h"
#include "items/ItemLists.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"
#include "trees/MeshTree.h"
#include "trees/TasksTree.h"
#include "views/View3D.h"

namespace {

using namespace std::chrono_literals;
using shelltest::ShellWindowTest;

template <class Result>
std::shared_ptr<Result> Named(const std::vector<std::shared_ptr<Result>>& list, const std::string& name) {
    for (const auto& r : list)
        if (r && r->name == name) return r;
    return nullptr;
}

class RunsAndViews : public ShellWindowTest {
protected:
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

    int Finished(const TasksItem& task) const {
        const wxString text = frame_->GetLogPanel()->ChannelText(0);
        const wxString line = wxString::FromUTF8(task.name) + ": Run ";
        int count = 0;
        for (size_t at = text.find(line); at != wxString::npos; at = text.find(line, at + 1)) ++count;
        return count;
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
    for (const auto& task : frame_->Project().tasks) task->enabled = task == statics || task == flutter;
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

    wxWeakRef<MainFrame> alive(frame_);
    frame_->Close();
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return !alive; }));
}

// A run that fails says so where the user looks: the General channel's end
// line and the task's node, until the next run ends well.
TEST_F(RunsAndViews, AFailedRunShowsInTheGeneralChannelAndOnItsNode) {
    frame_ = OpenFrame(wxSize(1200, 850));
    frame_->OpenProjectFile(TARVOLEN_WING_BOX_PROJECT);
    const auto statics = TaskNamed("linear_static_1");
    ASSERT_TRUE(statics);
    for (const auto& task : frame_->Project().tasks) task->enabled = task == statics;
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

    wxWeakRef<MainFrame> alive(frame_);
    frame_->Close();
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return !alive; }));
}

// Auto-Run switched on starts the enabled tasks that are out of date.
TEST_F(RunsAndViews, AutoRunSwitchedOnStartsTheOutOfDateTasks) {
    frame_ = OpenFrame(wxSize(1200, 850));
    frame_->OpenProjectFile(TARVOLEN_WING_BOX_PROJECT);
    const auto statics = TaskNamed("linear_static_1");
    ASSERT_TRUE(statics);
    for (const auto& task : frame_->Project().tasks) task->enabled = task == statics;
    statics->outOfDate = true;
    wxCommandEvent on(wxEVT_MENU, MenuId::AutoRun);
    on.SetInt(1);
    frame_->ProcessWindowEvent(on);
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return Finished(*statics) == 1; }, 300s));
    EXPECT_FALSE(statics->outOfDate);
    EXPECT_FALSE(statics->Results().Empty());
    wxWeakRef<MainFrame> alive(frame_);
    frame_->Close();
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return !alive; }));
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
        frame_ = OpenFrame(wxSize(1200, 850));
        frame_->OpenProjectFile(TARVOLEN_WING_BOX_PROJECT);
        ASSERT_FALSE(frame_->Project().tasks.empty());
        for (const auto& task : frame_->Project().tasks) EXPECT_DOUBLE_EQ(task->thickJoinAngle.load(), angle) << task->name;
        wxWeakRef<MainFrame> alive(frame_);
        frame_->Close();
        EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return !alive; }));
    }
}

// What the replay of an opened project says reaches the General channel, not
// only the log file.
TEST_F(RunsAndViews, TheLinesOfALoadAndAReplayReachTheGeneralChannel) {
    frame_ = OpenFrame(wxSize(1200, 850));
    frame_->OpenProjectFile(TARVOLEN_WING_BOX_PROJECT);
    const wxString general = frame_->GetLogPanel()->ChannelText(0);
    EXPECT_TRUE(general.Contains("Saved line element set 'lower_root' with 10 elements")) << general;
    EXPECT_TRUE(general.Contains("Merged 804 vertex element(s)")) << general;
    frame_->ReplayOperations();
    EXPECT_TRUE(frame_->GetLogPanel()->ChannelText(0).Contains("Mesh rebuilt in ")) << frame_->GetLogPanel()->ChannelText(0);
    wxWeakRef<MainFrame> alive(frame_);
    frame_->Close();
    EXPECT_TRUE(gui::testing::RunEventsUntil([&] { return !alive; }));
}

}  // namespace
