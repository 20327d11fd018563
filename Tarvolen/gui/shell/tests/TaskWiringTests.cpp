// The main window's tasks: inserting one from the Tasks menu, Run All, the
// log channels, a model change, and a run's displacement field in a 3D view.
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <cmath>

#include "ShellTesting.h"
#include "WingBoxModel.h"
#include "document/ModelDefs.h"
#include "document/ModelEvents.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "testing/GuiTesting.h"
#include "trees/TasksTree.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/RunMemory.h"
#include "views/View2D.h"
#include "views/View3D.h"

namespace {

using shelltest::ShellWindowTest;

class TaskWiring : public ShellWindowTest {
protected:
    MainFrame* Open() { return OpenFrame(wxSize(1000, 750)); }
    static void Command(MainFrame* frame, int id, bool checked = false) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked ? 1 : 0);
        frame->ProcessWindowEvent(event);
    }
};

std::shared_ptr<FieldResult> FieldNamed(const TasksItem& task, const std::string& name) {
    for (const auto& f : task.Results().fieldResults)
        if (f && f->name == name) return f;
    return nullptr;
}

TEST_F(TaskWiring, RunAllRunsTheStaticTaskAndItsDisplacementShowsInThe3DView) {
    MainFrame* frame = Open();
    frame->OpenProjectFile(TARVOLEN_EXAMPLE_PROJECT);
    ProjectData& project = frame->Project();
    ASSERT_EQ(project.tasks.size(), 1u);
    const std::shared_ptr<TasksItem> task = project.tasks[0];
    LogPanel* log = frame->GetLogPanel();
    // "General" and one channel for the task.
    EXPECT_EQ(log->ChannelChoice()->GetCount(), 2u);
    EXPECT_TRUE(task->outOfDate);

    Command(frame, MenuId::RunAll);
    EXPECT_TRUE(log->ChannelText(0).Contains(wxString::FromUTF8(task->name) + ": Starting run..."));
    ASSERT_TRUE(gui::testing::RunEventsUntil(
        [&] { return log->ChannelText(0).Contains(wxString::FromUTF8(task->name) + ": Run finished."); },
        std::chrono::milliseconds(120000)));
    EXPECT_FALSE(task->busy.load());
    EXPECT_FALSE(task->outOfDate);
    // The run's own lines reached the task's channel, none of them an error.
    EXPECT_TRUE(log->ChannelText(1).Contains("Starting run..."));
    EXPECT_FALSE(log->ChannelText(1).Contains("ERROR"));

    const std::shared_ptr<FieldResult> magnitude = FieldNamed(*task, "Displacement Magnitude");
    ASSERT_NE(magnitude, nullptr);
    ASSERT_FALSE(frame->CurrentPageViews().empty());
    auto* view = dynamic_cast<View3D*>(frame->CurrentPageViews()[0].window);
    ASSERT_NE(view, nullptr);
    frame->PlotFieldInView(magnitude, task, 0);
    EXPECT_EQ(view->Scene().fieldResult, magnitude);
    EXPECT_EQ(view->Scene().task, task);
    frame->ApplyDeformationInView(task, 0, "Displacement");
    EXPECT_TRUE(view->Scene().deformationShown);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(500));
    // The field is drawn in colours: the view shows more than its background.
    const wxImage image = gui::testing::CaptureWindow(view);
    ASSERT_TRUE(image.IsOk());
    int coloured = 0;
    for (int y = 0; y < image.GetHeight(); y += 4)
        for (int x = 0; x < image.GetWidth(); x += 4) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 80) ++coloured;
        }
    EXPECT_GT(coloured, 50);
    gui::testing::SaveScreenshot(frame, "task_wiring_displacement");

    // A view index the page does not have is refused with a message; no view is made.
    const std::size_t views = frame->CurrentPageViews().size();
    frame->PlotFieldInView(magnitude, task, 5);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back().message, "Non-existing viewer index 5");
    EXPECT_EQ(frame->CurrentPageViews().size(), views);
    frame->ApplyDeformationInView(task, 5, "Displacement");
    EXPECT_EQ(messages_.back().message,
              "Invalid viewer index 5 for task '" + wxString::FromUTF8(task->name) + "'.");
    // Applying the shown deformation again asks nothing.
    const std::size_t shown = messages_.size();
    frame->ApplyDeformationInView(task, 0, "Displacement");
    EXPECT_EQ(messages_.size(), shown);

    // A mesh rebuild marks the task out of date; under Auto-Run it runs
    // again and the view takes the new field of the same name.
    Command(frame, MenuId::AutoRun, true);
    EXPECT_TRUE(frame->AutoRun());
    NotifyModelListeners(project, {DefinitionKind::MeshRebuilt, ModelEvent::Changed, -1});
    // The run starts again once the change has settled.
    const auto count = [&](const wxString& text) {
        const wxString log = frame->GetLogPanel()->ChannelText(0);
        int n = 0;
        for (size_t at = log.find(text); at != wxString::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_TRUE(gui::testing::RunEventsUntil(
        [&] { return count(wxString::FromUTF8(task->name) + ": Starting run...") == 2; },
        std::chrono::milliseconds(5000)));
    ASSERT_TRUE(gui::testing::RunEventsUntil(
        [&] { return count(wxString::FromUTF8(task->name) + ": Run finished.") == 2; },
        std::chrono::milliseconds(120000)));
    EXPECT_FALSE(task->outOfDate);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(view->Scene().fieldResult, FieldNamed(*task, "Displacement Magnitude"));
    EXPECT_TRUE(CloseAndWait(frame));
}

TEST_F(TaskWiring, TheTasksMenuInsertsTasksWithTheirOwnLogChannels) {
    MainFrame* frame = Open();
    ProjectData& project = frame->Project();
    ASSERT_TRUE(project.tasks.empty());
    Command(frame, 6019);
    Command(frame, 6019);
    ASSERT_EQ(project.tasks.size(), 2u);
    EXPECT_EQ(project.tasks[0]->name, "linear_static_1");
    EXPECT_EQ(project.tasks[0]->id, 0);
    EXPECT_EQ(project.tasks[1]->name, "linear_static_2");
    EXPECT_EQ(project.tasks[1]->id, 1);
    wxChoice* channels = frame->GetLogPanel()->ChannelChoice();
    ASSERT_EQ(channels->GetCount(), 3u);
    EXPECT_EQ(channels->GetString(2), "linear_static_2");
    // Every task type of the menu is made by this build.
    for (int id = MenuId::FirstTask; id <= MenuId::LastTask; ++id) EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(id)) << id;
    // Deleting the first of three tasks: the others' lines go to channels 1 and 2.
    Command(frame, 6019);
    ASSERT_EQ(project.tasks.size(), 3u);
    frame->GetTasksTree()->callbacks.deleteTask(project.tasks[0]);
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return project.tasks.size() == 2u; }));
    ASSERT_EQ(channels->GetCount(), 3u);
    EXPECT_EQ(channels->GetString(1), "linear_static_2");
    EXPECT_EQ(channels->GetString(2), "linear_static_3");
    // A new name reaches the task's channel.
    project.tasks[0]->name = "wing static";
    frame->GetTasksTree()->callbacks.taskRenamed(project.tasks[0]);
    EXPECT_EQ(channels->GetString(1), "wing static");
    // Run All over tasks without a model: they fail with their errors and stay out of date.
    Command(frame, MenuId::RunAll);
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] {
        return std::none_of(project.tasks.begin(), project.tasks.end(), [](const auto& t) { return t->busy.load(); }) &&
               frame->GetLogPanel()->ChannelText(0).Contains("linear_static_3: Run failed, see its log.");
    }, std::chrono::milliseconds(60000)));
    EXPECT_TRUE(project.tasks[0]->outOfDate);
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(1).Contains("ERROR"));
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(2).Contains("ERROR"));
    EXPECT_TRUE(CloseAndWait(frame));
}

// Run All starts every task at once; with (made up) almost no memory free,
// the task that comes second waits in its channel for the first to end and
// then runs: both end with the same results.
TEST_F(TaskWiring, RunAllLetsATaskThatDoesNotFitBesideAnotherWaitForItThenRun) {
    RunMemoryGate::Shared().SetFreeMemory([] { return 1.0; });
    MainFrame* frame = Open();
    frame->OpenProjectFile(TARVOLEN_EXAMPLE_PROJECT);
    ProjectData& project = frame->Project();
    ASSERT_EQ(project.tasks.size(), 1u);
    Command(frame, 6019);
    ASSERT_EQ(project.tasks.size(), 2u);
    // The second task solves the first one's model (as its panel would be set).
    project.tasks[1]->selection = project.tasks[0]->selection;
    LogPanel* log = frame->GetLogPanel();
    Command(frame, MenuId::RunAll);
    for (const auto& task : project.tasks)
        EXPECT_TRUE(log->ChannelText(0).Contains(wxString::FromUTF8(task->name) + ": Starting run..."));
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] {
        return std::all_of(project.tasks.begin(), project.tasks.end(), [&](const auto& t) {
            return log->ChannelText(0).Contains(wxString::FromUTF8(t->name) + ": Run finished.");
        });
    }, std::chrono::milliseconds(120000))) << log->ChannelText(0);
    int waited = 0;
    for (int channel : {1, 2}) {
        const wxString text = log->ChannelText(channel);
        EXPECT_FALSE(text.Contains("ERROR")) << text;
        if (text.Contains("Waiting for other runs to finish: this run needs about ")) {
            ++waited;
            EXPECT_TRUE(text.Contains("Memory suffices now: the run goes on")) << text;
        }
    }
    EXPECT_EQ(waited, 1);
    const std::shared_ptr<FieldResult> first = FieldNamed(*project.tasks[0], "Displacement Magnitude");
    const std::shared_ptr<FieldResult> second = FieldNamed(*project.tasks[1], "Displacement Magnitude");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->values, second->values);
    EXPECT_FALSE(first->values.empty());
    gui::testing::SaveScreenshot(frame, "run_all_waits_for_memory");
    EXPECT_TRUE(CloseAndWait(frame));
    RunMemoryGate::Shared().SetFreeMemory({});
}

// Read from /proc/self/status: the address space the process maps now.
rlim_t MappedBytes() {
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word)
        if (word == "VmSize:") {
            rlim_t kb = 0;
            in >> kb;
            return kb * 1024;
        }
    return 0;
}

// With the address space limited to a little more than the window maps, the
// runs of the refined wing box fail for want of memory, each with its
// message; the window goes on handling events, and once the limit is lifted
// the frame closes at once (no run left waiting).
TEST_F(TaskWiring, RunsThatMeetAnAddressSpaceLimitFailWithTheirMessageAndTheFrameClosesAfterwards) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    const std::string path = folder_ / "refined.tarvolen";
    std::string error;
    ASSERT_TRUE(wing_box::SaveRefined(path, 2, {"linear_static_1", "natural_frequencies_1"}, &error)) << error;
    MainFrame* frame = Open();
    frame->OpenProjectFile(path);
    ProjectData& project = frame->Project();
    ASSERT_EQ(project.tasks.size(), 6u);
    for (const auto& task : project.tasks) task->outOfDate = task->enabled;
    LogPanel* log = frame->GetLogPanel();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));

    // 256 MiB beside what is mapped: the factorizations need more.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    const rlimit limited{MappedBytes() + (rlim_t{256} << 20), before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    Command(frame, MenuId::RunAll);
    const auto ended = [&](const std::string& name) {
        const wxString general = log->ChannelText(0);
        return general.Contains(wxString::FromUTF8(name) + ": Run finished.") ||
               general.Contains(wxString::FromUTF8(name) + ": Run failed, see its log.");
    };
    const bool bothEnded = gui::testing::RunEventsUntil(
        [&] { return ended("linear_static_1") && ended("natural_frequencies_1"); }, std::chrono::milliseconds(120000));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    ASSERT_TRUE(bothEnded) << log->ChannelText(0);
    for (int channel : {1, 2}) {
        const wxString text = log->ChannelText(channel);
        EXPECT_TRUE(text.Contains("ERROR: Not enough memory") || text.Contains("ERROR: not enough memory") ||
                    text.Contains("could not start a thread") || text.Contains("ERROR: the run could not start"))
            << text;
        EXPECT_FALSE(text.Contains("failed unexpectedly")) << text;
    }
    for (const auto& task : project.tasks) {
        EXPECT_FALSE(task->busy.load()) << task->name;
        if (task->enabled) {
            EXPECT_TRUE(task->outOfDate) << task->name;
        }
    }
    // The window still answers: a command runs and is drawn.
    Command(frame, MenuId::New3DViewer);
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    gui::testing::SaveScreenshot(frame, "runs_under_address_space_limit");
    // ctest's timeout catches a close that hangs.
    EXPECT_TRUE(CloseAndWait(frame));
}

// The Run button of a task's panel: the log panel's choice, its text and the
// channel new lines go to all become the task's, for a task of the opened
// project run while General is shown and for a task inserted after it; the
// General channel notes each start as Run All does.
TEST_F(TaskWiring, TheRunButtonShowsTheTasksChannelWhereItsLinesArrive) {
    MainFrame* frame = Open();
    frame->OpenProjectFile(TARVOLEN_EXAMPLE_PROJECT);
    ProjectData& project = frame->Project();
    ASSERT_EQ(project.tasks.size(), 1u);
    LogPanel* log = frame->GetLogPanel();
    wxChoice* choice = log->ChannelChoice();
    TasksTree* tree = frame->GetTasksTree();
    const auto clickRun = [&](const std::shared_ptr<TasksItem>& task) {
        const wxTreeItemId node = tree->FindTaskNode(task.get());
        ASSERT_TRUE(node.IsOk());
        tree->Tree()->UnselectAll();
        tree->Tree()->SelectItem(node);
        gui::testing::RunPendingEvents(std::chrono::milliseconds(100));
        wxButton* run = nullptr;
        std::vector<wxWindow*> open{tree->PropertyPanel()};
        while (!open.empty() && !run) {
            wxWindow* w = open.back();
            open.pop_back();
            if (auto* button = dynamic_cast<wxButton*>(w); button && button->GetLabel() == "Run") run = button;
            for (wxWindow* child : w->GetChildren()) open.push_back(child);
        }
        ASSERT_TRUE(run);
        wxCommandEvent click(wxEVT_BUTTON, run->GetId());
        click.SetEventObject(run);
        run->GetEventHandler()->ProcessEvent(click);
    };
    const auto ended = [&](const std::shared_ptr<TasksItem>& task) {
        return !task->busy.load() && log->ChannelText(0).Contains(wxString::FromUTF8(task->name) + ": Run ");
    };

    // General shown, the opened project's task run from its panel.
    log->SelectChannel(0);
    const std::shared_ptr<TasksItem> first = project.tasks[0];
    clickRun(first);
    EXPECT_EQ(choice->GetSelection(), 1);
    EXPECT_EQ(log->CurrentChannel(), 1);
    EXPECT_TRUE(log->ChannelText(0).Contains(wxString::FromUTF8(first->name) + ": Starting run..."));
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return ended(first); }, std::chrono::milliseconds(120000)));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(log->TextControl()->GetValue(), log->ChannelText(1)) << "the text is the task's channel, to its end";
    EXPECT_FALSE(log->TextControl()->GetValue().Contains("Run finished.\n"))
        << "General's end line went to General only";

    // A task inserted from the Tasks menu, run from its panel: the choice
    // names it and its lines arrive in the text while it runs.
    Command(frame, 6019);
    ASSERT_EQ(project.tasks.size(), 2u);
    const std::shared_ptr<TasksItem> second = project.tasks[1];
    EXPECT_EQ(choice->GetSelection(), 1) << "inserting a task keeps the channel shown";
    clickRun(second);
    EXPECT_EQ(choice->GetStringSelection(), wxString::FromUTF8(second->name));
    EXPECT_EQ(log->CurrentChannel(), 2);
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return ended(second); }, std::chrono::milliseconds(60000)));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(log->TextControl()->GetValue(), log->ChannelText(2));
    EXPECT_TRUE(log->TextControl()->GetValue().Contains("Starting run..."));
    EXPECT_TRUE(log->ChannelText(0).Contains(wxString::FromUTF8(second->name) + ": Starting run..."));
    gui::testing::SaveScreenshot(frame, "task_wiring_run_button_log");
    EXPECT_TRUE(CloseAndWait(frame));
}

// A plane cut through a symmetric section (an ellipse of chord 1 and
// thickness 0.12 at height z = 0.5) with its outward normals and a pressure
// coefficient that is 1 at the nose and falls to -1 at mid-chord.
std::shared_ptr<Curve3DResult> EllipseCut() {
    auto cut = std::make_shared<Curve3DResult>();
    cut->name = "Root Cut";
    const int n = 48;
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < n; ++k) {
        const double t = 2.0 * pi * k / n;
        cut->points.insert(cut->points.end(), {float(0.5 + 0.5 * std::cos(t)), 0.3f, float(0.5 + 0.06 * std::sin(t))});
        cut->values.push_back(float(1.0 - 2.0 * std::sin(t) * std::sin(t)));
        // The outward normal, as the panel method gives it.
        const double nx = std::cos(t) / 0.5, nz = std::sin(t) / 0.06, length = std::hypot(nx, nz);
        cut->normals.insert(cut->normals.end(), {float(nx / length), 0.0f, float(nz / length)});
    }
    cut->polylineStarts = {0};
    cut->polylineClosed = {1};
    cut->origin[2] = 0.5f;
    return cut;
}

// The pixels of an image that differ from its corner's colour by more than a little.
int DrawnPixels(const wxImage& image) {
    const int r0 = image.GetRed(0, 0), g0 = image.GetGreen(0, 0), b0 = image.GetBlue(0, 0);
    int drawn = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (std::abs(image.GetRed(x, y) - r0) + std::abs(image.GetGreen(x, y) - g0) +
                    std::abs(image.GetBlue(x, y) - b0) > 60)
                ++drawn;
    return drawn;
}

TEST_F(TaskWiring, PlaneCutsBecomeSectionViewsFieldDistributionsAnd3DCurvesThatFollowRenamesAndRuns) {
    MainFrame* frame = Open();
    ProjectData& project = frame->Project();
    const std::shared_ptr<TasksItem> task = MakeAerodynamicSteadyTask("Cruise", 0);
    task->Results().planeCuts.push_back(EllipseCut());
    task->outOfDate = false;
    project.tasks.push_back(task);
    frame->RefreshTrees();
    TasksTreeCallbacks& callbacks = frame->GetTasksTree()->callbacks;
    const TaskResultRef cut{TaskNodeKind::Curve3D, "Root Cut", 0};

    // The tree's commands: a section view and a field distribution, each in a new chart.
    ASSERT_TRUE(callbacks.sectionView && callbacks.fieldDistribution && callbacks.plotCurve3D);
    callbacks.sectionView(task, cut, -1);
    callbacks.fieldDistribution(task, cut, -1);
    std::vector<View2D*> charts;
    for (const PageView& view : frame->CurrentPageViews())
        if (auto* chart = dynamic_cast<View2D*>(view.window)) charts.push_back(chart);
    ASSERT_EQ(charts.size(), 2u);
    ASSERT_EQ(charts[0]->Chart().entries.size(), 1u);
    ASSERT_EQ(charts[1]->Chart().entries.size(), 1u);
    const CurveData* section = charts[0]->Chart().entries[0].Curve();
    const CurveData* distribution = charts[1]->Chart().entries[0].Curve();
    ASSERT_TRUE(section && distribution);
    EXPECT_EQ(section->sourceKind, 1);
    EXPECT_EQ(distribution->sourceKind, 2);
    // The outline, 3 lines for each of the 44 arrows (the values 1 - 2 sin^2 t
    // vanish at 4 of the 48 points), the closed envelope.
    EXPECT_EQ(section->segmentStarts.size(), 1u + 44u * 3u + 1u);
    EXPECT_EQ(distribution->x.size(), 49u);
    EXPECT_EQ(charts[1]->Chart().EntryLabel(charts[1]->Chart().entries[0]), "Cruise: Root Cut");

    // Into the 3D view of the page, bound to the task.
    auto* view3d = dynamic_cast<View3D*>(frame->CurrentPageViews()[0].window);
    ASSERT_NE(view3d, nullptr);
    callbacks.plotCurve3D(task, cut, 0);
    EXPECT_EQ(view3d->Scene().task, task);
    ASSERT_EQ(view3d->Scene().resultEntries.curves.size(), 1u);

    // Both charts drawn: the section view's closed outline with its arrows and
    // the distribution's curve cover many pixels.
    for (View2D* chart : charts) {
        frame->DocumentNotebook()->SetSelection(frame->DocumentNotebook()->GetPageIndex(chart));
        gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
        EXPECT_GT(DrawnPixels(chart->RenderImage(wxSize(500, 350))), 2000);
    }
    frame->DocumentNotebook()->SetSelection(frame->DocumentNotebook()->GetPageIndex(charts[0]));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    gui::testing::SaveScreenshot(frame, "plane_cut_section_view");
    frame->DocumentNotebook()->SetSelection(frame->DocumentNotebook()->GetPageIndex(charts[1]));
    gui::testing::RunPendingEvents(std::chrono::milliseconds(300));
    gui::testing::SaveScreenshot(frame, "plane_cut_field_distribution");

    // A new name of the cut reaches the 3D curve and both charts' entries, not
    // a plain 2D curve of the same name.
    auto plain = std::make_shared<Curve2DResult>();
    plain->name = "Root Cut";
    plain->taskId = 0;
    plain->x = {0, 1};
    plain->y = {0, 1};
    plain->polylineStarts = {0};
    auto otherChart = dynamic_cast<View2D*>(frame->CreateView(kView2D));
    ASSERT_NE(otherChart, nullptr);
    otherChart->AddCurveEntry(plain, 0);
    task->Results().planeCuts[0]->name = "Mid Cut";
    ASSERT_TRUE(callbacks.resultRenamed);
    callbacks.resultRenamed(task, true, "Root Cut", "Mid Cut");
    EXPECT_EQ(charts[0]->Chart().entries[0].resultName, "Mid Cut");
    EXPECT_EQ(charts[1]->Chart().entries[0].resultName, "Mid Cut");
    EXPECT_EQ(otherChart->Chart().entries[0].resultName, "Root Cut");
    EXPECT_EQ(view3d->Scene().resultEntries.curves[0].Name(), "Mid Cut");

    // After another run the charts take the new cut of the same name.
    task->Results().planeCuts[0]->values.assign(48, 0.5f);
    ASSERT_TRUE(callbacks.resultsChanged);
    callbacks.resultsChanged(task);
    EXPECT_EQ(charts[1]->Chart().entries[0].Curve()->y, std::vector<double>(49, 0.5));

    // The close mark of the 3D view's task line drops its results, and the frame logs it.
    frame->DocumentNotebook()->SetSelection(frame->DocumentNotebook()->GetPageIndex(view3d));
    view3d->Refresh();
    gui::testing::RunPendingEvents(std::chrono::milliseconds(400));
    const OverlayRect close = view3d->TaskTitleBlock().closeRect;
    ASSERT_GT(close.width, 0);
    const double unitsPerPixel =
        double(view3d->GetClientSizeInOverlayUnits().width) / std::max(1, view3d->GetClientSize().x);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(int((close.x + close.width / 2) / unitsPerPixel),
                              int((close.y + close.height / 2) / unitsPerPixel)));
    press.m_leftDown = true;
    view3d->GetEventHandler()->ProcessEvent(press);
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetPosition(press.GetPosition());
    view3d->GetEventHandler()->ProcessEvent(release);
    ASSERT_TRUE(gui::testing::RunEventsUntil([&] { return !view3d->Scene().task; }));
    EXPECT_TRUE(frame->GetLogPanel()->ChannelText(0).Contains("Closed result on 3D View 1\n"));
    EXPECT_TRUE(CloseAndWait(frame));
}

}  // namespace
