// The main frame's side of the analysis tasks: the Tasks menu (insert a task,
// Run All, Auto-Run), the log channels of the tasks, the timer that polls
// their runs, the model-change listener, and the commands that put a task's
// results into the views of the current report page.
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include <algorithm>

#include "document/ModelDefs.h"
#include "items/InsertCommands.h"
#include "items/ItemTypes.h"
#include "shell/LogPanel.h"
#include "shell/MainFrame.h"
#include "shell/MessageBoxes.h"
#include "tasks/TaskCommands.h"
#include "trees/TaskResults.h"
#include "trees/TasksTree.h"
#include "views/PlaneCutCurves.h"
#include "views/ResultDisplay.h"
#include "views/ResultEntries.h"
#include "views/View2D.h"
#include "views/View3D.h"
#include "views/ViewTable.h"

namespace {

// Returns the first entry with the name, in list order, or null when none matches; null entries
// are skipped.
template <class T>
std::shared_ptr<T> FindByName(const std::vector<std::shared_ptr<T>>& list, const std::string& name) {
    for (const auto& item : list)
        if (item && item->name == name) return item;
    return nullptr;
}

// Tasks are compared by id and not by pointer. A null task matches nothing, not even another null.
bool SameTask(const std::shared_ptr<TasksItem>& a, const std::shared_ptr<TasksItem>& b) {
    return a && b && a->id == b->id;
}

void ShowError(const wxString& text, wxWindow* parent) {
    gui::ShowMessage(text, "Error", wxOK | wxICON_ERROR, parent);
}

// Any answer other than Yes counts as a refusal.
bool AskYes(const wxString& text, wxWindow* parent) {
    return gui::ShowMessage(text, "Confirm", wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

}  // namespace

namespace {

// The task's result a tree node names: by its position, when the name still
// matches (the list may have changed since the menu was built), else by name.
template <class T>
std::shared_ptr<T> ResultAt(const std::vector<std::shared_ptr<T>>& list, const TaskResultRef& ref) {
    // Say the menu was built with "Cp" at index 2 and an earlier result has since gone. Index 2
    // now holds another name or lies past the end, so the search by name finds "Cp" at 1. If two
    // results share a name, the index keeps them apart as long as the list is unchanged.
    if (ref.index >= 0 && static_cast<std::size_t>(ref.index) < list.size()) {
        const auto& at = list[static_cast<std::size_t>(ref.index)];
        if (at && at->name == ref.name) return at;
    }
    return FindByName(list, ref.name);
}

// Follows the same rule as ResultAt, but needs its own code because tables are known by their
// title instead of a name.
std::shared_ptr<TableResult> TableAt(const std::vector<std::shared_ptr<TableResult>>& list, const TaskResultRef& ref) {
    if (ref.index >= 0 && static_cast<std::size_t>(ref.index) < list.size()) {
        const auto& at = list[static_cast<std::size_t>(ref.index)];
        if (at && at->title == ref.name) return at;
    }
    for (const auto& table : list)
        if (table && table->title == ref.name) return table;
    return nullptr;
}

}  // namespace

// Wires the menu items, the project's change events and the tasks tree to the frame. Call it once,
// after the tree was made: a second call would add another model listener. The callbacks capture
// the frame and so depend on its lifetime.
void MainFrame::BindTaskCommands() {
    Bind(wxEVT_MENU, &MainFrame::OnRunAll, this, MenuId::RunAll);
    Bind(wxEVT_MENU, &MainFrame::OnAutoRun, this, MenuId::AutoRun);
    // The listener is added before the check for the tree, so model changes reach the tasks and
    // views even without one.
    project_.AddModelListener([this](const ModelEvent& event) { OnModelChange(event); });
    if (!tasksTree_) return;

    // The tasks tree's timer polls the runs; what it reports comes here.
    TasksTreeCallbacks& callbacks = tasksTree_->callbacks;
    // The tree asks for the flag through this callback, so SetAutoRun need not tell it about a
    // change.
    callbacks.autoRun = [this] { return autoRun_; };
    callbacks.taskRenamed = [this](const TaskRef& task) { OnTaskRenamed(task); };
    // Once per run, on the GUI thread, when the run's results were published.
    callbacks.resultsChanged = [this](const TaskRef& task) {
        // The run let go of the mesh document it read: views that still draw
        // it are pointed at the current one before they bind again.
        PointViewsAtProjectMesh();
        // These calls go over the views of all pages and pick up the new results by name, so
        // hidden pages are up to date when they are visited next.
        RebindTask3DViews(task);
        RebindTaskTableViews(task);
        RebindTaskChartViews(task);
    };
    // A renamed load case reaches the case bars at once.
    tasksTree_->casesRenamed = [this](const TaskRef& task) {
        for (const std::vector<PageView>& page : AllPagesViews())
            for (const PageView& pageView : page)
                if (auto* view = dynamic_cast<View3D*>(pageView.window); view && SameTask(view->Scene().task, task))
                    view->Refresh(false);
    };
    // The position that comes back with a plot command counts views in the order of these names;
    // CurrentPageViewAt counts the same way, over the current page's views of one type.
    callbacks.view2DNames = [this] { return CurrentPageViewNames(kView2D); };
    callbacks.view3DNames = [this] { return CurrentPageViewNames(kView3D); };
    callbacks.tableViewNames = [this] { return CurrentPageViewNames(kViewTable); };
    // The result is looked up when the command runs, not when the menu was built. If it has gone
    // meanwhile, the lookup gives null and the plot method returns without doing anything.
    callbacks.plotField = [this](const TaskRef& task, const TaskResultRef& ref, int position) {
        if (task) PlotFieldInView(ResultAt(task->Results().fieldResults, ref), task, position);
    };
    callbacks.plotMeshResult = [this](const TaskRef& task, const TaskResultRef& ref, int position) {
        if (task) PlotMeshResultInView(ResultAt(task->Results().meshResults, ref), task, position);
    };
    callbacks.plotBand = [this](const TaskRef& task, const TaskResultRef& ref, int position) {
        if (task) PlotBandInView(ResultAt(task->Results().bands, ref), task, position);
    };
    callbacks.plotCurve2D = [this](const TaskRef& task, const TaskResultRef& ref, int position) {
        if (task) PlotCurve2DInView(ResultAt(task->Results().curves, ref), task, position);
    };
    callbacks.showTable = [this](const TaskRef& task, const TaskResultRef& ref, int position) {
        if (task) ShowTableInView(TableAt(task->Results().tables, ref), task, position);
    };
    callbacks.applyDeformation = [this](const TaskRef& task, int position, const std::string& name) {
        ApplyDeformationInView(task, position, name);
    };
    callbacks.plotCurve3D = [this](const TaskRef& task, const TaskResultRef& ref, int position) {
        if (task) PlotCurve3DInView(ResultAt(task->Results().planeCuts, ref), task, position);
    };
    callbacks.plotAllPlaneCuts = [this](const TaskRef& task, int position) { PlotAllPlaneCutsInView(task, position); };
    callbacks.sectionView = [this](const TaskRef& task, const TaskResultRef& ref, int position) {
        // The last argument picks the curve made from the cut: 1 for the section view, 2 for the
        // field distribution. It is also stored as the source kind of the chart entry, which a
        // later rename depends on.
        if (task) PlotPlaneCutCurveInView(ResultAt(task->Results().planeCuts, ref), task, position, 1);
    };
    callbacks.fieldDistribution = [this](const TaskRef& task, const TaskResultRef& ref, int position) {
        if (task) PlotPlaneCutCurveInView(ResultAt(task->Results().planeCuts, ref), task, position, 2);
    };
    callbacks.resultRenamed = [this](const TaskRef& task, bool planeCut, const std::string& oldName,
                                     const std::string& newName) {
        RenameResultEntriesInViews(task, planeCut, oldName, newName);
    };
}

// A null task still adds an empty name, so the channels keep the positions of the tasks;
// OnTaskRenamed finds a channel by that position.
void MainFrame::SyncTaskLogRouting() {
    if (!logPanel_) return;
    std::vector<std::string> names;
    for (const auto& task : project_.tasks) names.push_back(task ? task->name : std::string());
    logPanel_->SetTaskChannels(names);
}

// Logs a start line for each task that RunAllTasks hands back, then lets the tree show the new
// states.
void MainFrame::RunAllTasksFromMenu() {
    for (const auto& task : RunAllTasks(project_))
        logPanel_->LogAppendTimestampedLine(wxString::FromUTF8(task->name + ": Starting run..."));
    if (tasksTree_) tasksTree_->Refresh(project_.tasks);
}

void MainFrame::OnRunAll(wxCommandEvent&) { RunAllTasksFromMenu(); }

// Keeps the flag and the menu tick in step for callers other than the menu. It starts no run
// itself; OnAutoRun does that after calling it.
void MainFrame::SetAutoRun(bool on) {
    autoRun_ = on;
    if (wxMenuBar* bar = GetMenuBar())
        if (bar->FindItem(MenuId::AutoRun)) bar->Check(MenuId::AutoRun, on);
}

void MainFrame::OnAutoRun(wxCommandEvent& event) {
    SetAutoRun(event.IsChecked());
    // Switched on, Auto-Run brings every enabled task up to date at once.
    if (autoRun_ && !checkMode_) RunAllTasksFromMenu();
}

void MainFrame::OnModelChange(const ModelEvent& event) {
    // Only changes to shells, beams or the mesh itself touch the thick display; the steps after
    // the switch are taken for events of any kind.
    switch (event.kind) {
        case DefinitionKind::ShellProperty:
        case DefinitionKind::ShellStructure:
        case DefinitionKind::BeamProperty:
        case DefinitionKind::BeamStructure:
        case DefinitionKind::MeshRebuilt: UpdateThickModel(); break;
        default: break;
    }
    // Under Auto-Run the tasks tree's timer starts the touched tasks again
    // once the changes have settled and their workers have ended.
    std::vector<std::string> notes;
    ApplyModelEventToTasks(project_, event, &notes);
    // The tasks only collect their notes; they are logged here, after the event has been applied
    // to all of them.
    for (const std::string& line : notes) LogGeneralLine(line);
    if (tasksTree_) tasksTree_->Refresh(project_.tasks);
    PointViewsAtProjectMesh();
}

// Goes through the views of all pages so that none keeps showing results of a task that is to go.
// 3D and table views are bound to one task at a time, while a chart can mix entries of several and
// is cleaned by task id.
void MainFrame::ForgetTaskInViews(const std::shared_ptr<TasksItem>& task) {
    if (!task) return;
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& pageView : page) {
            if (auto* view = dynamic_cast<View3D*>(pageView.window)) {
                if (view->Scene().task != task) continue;
                // The binding and the results go first, then the geometry is rebuilt without them,
                // and the repaint comes last.
                view->BindTask(nullptr);
                view->ClearResults();
                view->RefreshGeometry();
                view->Refresh(false);
            } else if (auto* chart = dynamic_cast<View2D*>(pageView.window)) {
                chart->RemoveTaskEntries(task->id);
            } else if (auto* table = dynamic_cast<ViewTable*>(pageView.window)) {
                if (table->State().task != task) continue;
                table->BindTask(nullptr);
                table->SetTableResult(nullptr);
            }
        }
}

void MainFrame::OnTaskRenamed(std::shared_ptr<TasksItem> task) {
    const auto it = std::find(project_.tasks.begin(), project_.tasks.end(), task);
    // A null task or one that is not in the project has no channel and is ignored.
    if (!task || it == project_.tasks.end()) return;
    // Entry 0 of the choice is not a task's, so the first task has channel 1 and the third has
    // channel 3.
    const auto channel = static_cast<unsigned>(it - project_.tasks.begin()) + 1;
    wxChoice* choice = logPanel_->ChannelChoice();
    // The choice may hold fewer entries than there are tasks if the channels were not synchronised
    // yet; the text is then left alone.
    if (channel < choice->GetCount()) {
        choice->SetString(channel, wxString::FromUTF8(task->name));
        // Selecting the current channel again keeps the control on it after the text of an entry
        // was replaced.
        choice->SetSelection(logPanel_->CurrentChannel());
    }
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& pageView : page) {
            // A table view of this task is handed the result it already has, in addition to the
            // repaint that the windows get below.
            if (auto* table = dynamic_cast<ViewTable*>(pageView.window))
                if (table->State().task == task) table->SetTableResult(table->State().result);
            if (pageView.window) pageView.window->Refresh(false);
        }
}

// ---- Task results in views ------------------------------------------------------------------

std::vector<std::string> MainFrame::CurrentPageViewNames(ViewType type) const {
    std::vector<std::string> names;
    for (const PageView& view : CurrentPageViews())
        if (view.type == type) names.push_back(view.name.utf8_string());
    return names;
}

// Returns the window of the index-th view of one type, counting from 0, or null for a negative or
// too large index. The counter moves only when the type matches: with views 3D, 2D, 3D, asking for
// 3D at index 1 gives the third window.
wxWindow* MainFrame::CurrentPageViewAt(ViewType type, int index) const {
    if (index < 0) return nullptr;
    int position = 0;
    for (const PageView& view : CurrentPageViews())
        if (view.type == type && position++ == index) return view.window;
    return nullptr;
}

// Results in one 3D view must be spread along the same case axis. Returns true when the new result
// may be added, either because it agrees with what is shown or because the user let the view be
// cleared.
bool MainFrame::ConfirmCaseAxis(View3D& view, const ResultCaseList& cases, const std::string& resultName) {
    const std::vector<ResultCaseList> shown = CollectShownResultSpreads(view.Scene());
    bool agree = true;
    // With nothing shown the list is empty, agree stays true and no question is asked. One
    // disagreeing list is enough to ask.
    for (const ResultCaseList& list : shown) agree = agree && CaseAxesAgree(list, cases);
    if (agree) return true;
    const wxString name = wxString::FromUTF8(resultName);
    const wxString question = wxString::Format(
        "'%s' is spread along %s, but the results this 3D viewer currently shows are spread along %s.\n\n"
        "Do you want to clear the viewer's current results and show '%s'?",
        name, wxString::FromUTF8(cases.Describe()),
        wxString::FromUTF8(GetShownResultSpread(view.Scene()).Describe()), name);
    // On a refusal the view keeps its results, and the caller must stop without adding its own.
    if (!AskYes(question, this)) return false;
    view.ClearResults();
    view.RefreshGeometry();
    view.Refresh(false);
    return true;
}

namespace {

// The 3D view a field or mesh result goes to: a new one for a negative index;
// null after a refusal (the message was shown).
View3D* Choose3DView(MainFrame& frame, wxWindow* atIndex, int index, const std::shared_ptr<TasksItem>& task) {
    // The new view comes back null if it could not be made as a 3D view; no message is shown in
    // that case.
    if (index < 0) return dynamic_cast<View3D*>(frame.CreateView(kView3D));
    auto* view = dynamic_cast<View3D*>(atIndex);
    if (!view) {
        ShowError(wxString::Format("Non-existing viewer index %d", index), &frame);
        return nullptr;
    }
    // This refers into the view's own scene, so the task's name is read for the question before
    // ClearView runs, and the reference is not used after it.
    const std::shared_ptr<TasksItem>& bound = view->Scene().task;
    // An unbound view, or one bound to the same task, is taken without a question and keeps what
    // it shows.
    if (bound && !SameTask(bound, task)) {
        if (!AskYes(wxString::Format("The selected 3D viewer is currently bound to task '%s'.\n\n"
                                     "Do you want to clear the current data and load the mesh for task '%s'?",
                                     wxString::FromUTF8(bound->name), wxString::FromUTF8(task->name)),
                    &frame))
            return nullptr;
        view->ClearView();
    }
    return view;
}

}  // namespace

void MainFrame::PlotFieldInView(std::shared_ptr<FieldResult> field, std::shared_ptr<TasksItem> task, int viewIndex) {
    if (!field || !task) return;
    // Checked before a view is chosen; otherwise a plot with no values could open an empty new
    // view or clear one in use.
    if (field->values.empty()) {
        ShowError(wxString::Format("Field result '%s' does not have any values to plot.",
                                   wxString::FromUTF8(field->name)),
                  this);
        return;
    }
    View3D* view = Choose3DView(*this, CurrentPageViewAt(kView3D, viewIndex), viewIndex, task);
    // Two questions may come in turn: whether to take the view from another task, then whether to
    // clear results spread along another axis. The task is bound only after both have passed.
    if (!view || !ConfirmCaseAxis(*view, field->cases, field->name)) return;
    view->BindTask(task);
    view->LoadFieldResult(field, project_.ViewMesh());
}

void MainFrame::PlotMeshResultInView(std::shared_ptr<MeshResult> result, std::shared_ptr<TasksItem> task,
                                     int viewIndex) {
    if (!result || !task) return;
    // The result must have both points and faces. It brings its own geometry, so unlike a field it
    // is added below without the project's mesh.
    if (result->points.empty() || result->faceVertexCounts.empty()) {
        ShowError(wxString::Format("Mesh result '%s' does not have any geometry to plot.",
                                   wxString::FromUTF8(result->name)),
                  this);
        return;
    }
    View3D* view = Choose3DView(*this, CurrentPageViewAt(kView3D, viewIndex), viewIndex, task);
    if (!view || !ConfirmCaseAxis(*view, result->cases, result->name)) return;
    view->BindTask(task);
    view->AddMeshResultEntry(result);
}

// Shows a deformation of the task in a 3D view, by name: a new view for a negative index, else the
// current page's view at that index. A view on another task is cleared only after the user agrees.
void MainFrame::ApplyDeformationInView(std::shared_ptr<TasksItem> task, int viewIndex,
                                       const std::string& deformationName) {
    if (!task) return;
    const std::shared_ptr<DeformationData> deformation = FindByName(task->Results().deformations, deformationName);
    if (!deformation) {
        ShowError(wxString::Format("Task '%s' does not have a deformation result to apply.",
                                   wxString::FromUTF8(task->name)),
                  this);
        return;
    }
    View3D* view = nullptr;
    if (viewIndex < 0) {
        view = dynamic_cast<View3D*>(CreateView(kView3D));
    } else {
        view = dynamic_cast<View3D*>(CurrentPageViewAt(kView3D, viewIndex));
        if (!view) {
            ShowError(wxString::Format("Invalid viewer index %d for task '%s'.", viewIndex,
                                       wxString::FromUTF8(task->name)),
                      this);
            return;
        }
        const View3DScene& scene = view->Scene();
        if (SameTask(scene.task, task)) {
            // The view already shows this deformation of this task, so there is nothing to
            // rebuild. A repeat of the command for another name goes on and replaces it.
            if (scene.deformationShown && scene.deformationName == deformationName) return;
        } else if (scene.task) {
            if (!AskYes(wxString::Format("The selected 3D viewer is currently bound to task '%s'.\n\n"
                                         "Do you want to clear the current data and load the mesh for task '%s'?",
                                         wxString::FromUTF8(scene.task->name), wxString::FromUTF8(task->name)),
                        this))
                return;
            // Reached only after a Yes; the old task's data must be gone before the new task is
            // bound.
            view->ClearView();
        }
    }
    if (!view) return;
    view->BindTask(task);
    if (!ConfirmCaseAxis(*view, deformation->cases, deformation->name)) return;
    view->ShowDeformation(deformationName);
    view->SetMeshData(project_.ViewMesh());
}

void MainFrame::ShowTableInView(std::shared_ptr<TableResult> table, std::shared_ptr<TasksItem> task,
                                int viewIndex) {
    if (!table) return;
    // A negative index and one past the last table view both give null here, and a new view is
    // made. This differs from the 3D plots, where a wrong index is reported as an error.
    auto* view = dynamic_cast<ViewTable*>(CurrentPageViewAt(kViewTable, viewIndex));
    if (!view) view = dynamic_cast<ViewTable*>(CreateView(kViewTable));
    if (!view) return;
    // A table view holds one result at a time, so the new table takes the place of the old one
    // without a question.
    view->BindTask(task);
    view->SetTableResult(table);
}

// The task is not needed, as charts are not bound to one; the curve is added to the entries
// already there. The 0 marks a task's own curve, in contrast to the 1 and 2 of curves made from
// plane cuts.
void MainFrame::PlotCurve2DInView(std::shared_ptr<Curve2DResult> curve, std::shared_ptr<TasksItem>, int viewIndex) {
    if (!curve) return;
    auto* view = dynamic_cast<View2D*>(CurrentPageViewAt(kView2D, viewIndex));
    if (!view) view = dynamic_cast<View2D*>(CreateView(kView2D));
    if (view) view->AddCurveEntry(curve, 0);
}

// Bands share the charts with curves, and the view is chosen in the same way: the one at the
// index, else a new one.
void MainFrame::PlotBandInView(std::shared_ptr<BandResult> band, std::shared_ptr<TasksItem>, int viewIndex) {
    if (!band) return;
    auto* view = dynamic_cast<View2D*>(CurrentPageViewAt(kView2D, viewIndex));
    if (!view) view = dynamic_cast<View2D*>(CreateView(kView2D));
    if (view) view->AddBandEntry(band);
}

namespace {

// The 3D view a plane cut goes to: the current page's 3D view at the index,
// else a new one; bound to the task (another task's results leave it).
View3D* PlaneCutView(MainFrame& frame, wxWindow* atIndex, const std::shared_ptr<TasksItem>& task) {
    // Unlike Choose3DView, this asks nothing: a missing view is replaced by a new one, and the
    // binding changes even if the view belonged to another task.
    auto* view = dynamic_cast<View3D*>(atIndex);
    if (!view) view = dynamic_cast<View3D*>(frame.CreateView(kView3D));
    if (view) view->BindTask(task);
    return view;
}

// The cut goes in under its name, which RenameResultEntriesInViews uses later to find the entry.
void AddCutToView(View3D& view, const Curve3DResult& cut) {
    view.AddCurve3DResult(cut.name, cut.points, cut.values, cut.polylineStarts, cut.polylineClosed, cut.normals);
}

}  // namespace

void MainFrame::PlotCurve3DInView(std::shared_ptr<Curve3DResult> cut, std::shared_ptr<TasksItem> task,
                                  int viewIndex) {
    if (!cut) return;
    if (View3D* view = PlaneCutView(*this, CurrentPageViewAt(kView3D, viewIndex), task)) AddCutToView(*view, *cut);
}

void MainFrame::PlotAllPlaneCutsInView(std::shared_ptr<TasksItem> task, int viewIndex) {
    if (!task) return;
    // The view is chosen once, before the loop, so all cuts land in the same one. Plotting them
    // one by one with a negative index would open a new view for each.
    View3D* view = PlaneCutView(*this, CurrentPageViewAt(kView3D, viewIndex), task);
    if (!view) return;
    for (const auto& cut : task->Results().planeCuts)
        if (cut && !cut->points.empty()) AddCutToView(*view, *cut);
}

void MainFrame::PlotPlaneCutCurveInView(std::shared_ptr<Curve3DResult> cut, std::shared_ptr<TasksItem> task,
                                        int viewIndex, int sourceKind) {
    if (!cut || !task) return;
    auto* view = dynamic_cast<View2D*>(CurrentPageViewAt(kView2D, viewIndex));
    if (!view) view = dynamic_cast<View2D*>(CreateView(kView2D));
    if (!view) return;
    // The curve does not exist among the task's results; it is computed from the cut here. The
    // task's id goes in with it, since charts tell the entries of different tasks apart by id.
    const std::shared_ptr<Curve2DResult> curve =
        sourceKind == 1 ? BuildSectionViewCurve(*cut, task->id) : BuildFieldDistributionCurve(*cut, task->id);
    view->AddCurveEntry(curve, sourceKind);
}

// Entries find their results by name after each run, so a rename has to reach them, on hidden
// pages too; otherwise the next rebind would look for the old name. In 3D views only plane cuts
// are renamed here.
void MainFrame::RenameResultEntriesInViews(std::shared_ptr<TasksItem> task, bool planeCut, const std::string& oldName,
                                           const std::string& newName) {
    if (!task) return;
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& pageView : page) {
            if (auto* view = dynamic_cast<View3D*>(pageView.window)) {
                if (planeCut && SameTask(view->Scene().task, task)) view->RenameCurve3DEntry(oldName, newName);
            } else if (auto* chart = dynamic_cast<View2D*>(pageView.window)) {
                for (ChartEntry& entry : chart->Chart().entries) {
                    // Entries without curve data are passed over.
                    const CurveData* curve = entry.Curve();
                    if (!curve || entry.taskId != task->id || entry.resultName != oldName) continue;
                    // A curve and a plane cut may share a name, so the source decides. Renaming
                    // the cut "A" changes entries of kind 1 and 2 called "A" and leaves a plain
                    // curve "A", which has kind 0, as it is.
                    if (planeCut ? (curve->sourceKind == 1 || curve->sourceKind == 2) : curve->sourceKind == 0)
                        entry.resultName = newName;
                }
                chart->Refresh(false);
            }
        }
}

// Brings the 3D views of the task up to date after a run. The repaint comes last, after the field
// or the deformed geometry, the cuts and the mesh results have been exchanged.
void MainFrame::RebindTask3DViews(const std::shared_ptr<TasksItem>& task) {
    if (!task) return;
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& pageView : page) {
            auto* view = dynamic_cast<View3D*>(pageView.window);
            if (!view || !SameTask(view->Scene().task, task)) continue;
            // Names a loaded view waits for bind now that the task has results
            // (or are dropped, with a warning each).
            view->ApplyAwaitingResults(task);
            // What it shows takes the new run's results by name.
            if (const std::shared_ptr<FieldResult> shown = view->Scene().fieldResult) {
                // When the new run has no field of this name, the view keeps the old one. The
                // local pointer keeps that result alive while it is being replaced.
                if (auto field = FindByName(task->Results().fieldResults, shown->name)) view->SetFieldResult(field);
            } else if (view->Scene().deformationShown) {
                // A shown deformation is part of the geometry, so the geometry is rebuilt instead
                // of a result being exchanged.
                view->RefreshGeometry();
            }
            // Tells the two refresh calls whether the task has any results at all, so that an
            // empty list of a task with other results can be told from a task with none.
            const bool made = !task->Results().Empty();
            view->RefreshCurve3DEntries(task->Results().planeCuts, made);
            view->RefreshMeshResultEntries(task->Results().meshResults, made);
            view->Refresh(false);
        }
}

// A chart is not bound to a task, so each one on any page is given the task and its own name, with
// no check for a match here.
void MainFrame::RebindTaskChartViews(const std::shared_ptr<TasksItem>& task) {
    if (!task) return;
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& pageView : page)
            if (auto* chart = dynamic_cast<View2D*>(pageView.window)) {
                // Curves and bands take the new data by name; section views and
                // field distributions are built again from the task's cuts.
                chart->Chart().RefreshTask(*task, pageView.name.utf8_string());
                chart->Refresh(false);
            }
}

void MainFrame::RebindTaskTableViews(const std::shared_ptr<TasksItem>& task) {
    if (!task) return;
    for (const std::vector<PageView>& page : AllPagesViews())
        for (const PageView& pageView : page) {
            auto* view = dynamic_cast<ViewTable*>(pageView.window);
            if (!view || !SameTask(view->State().task, task)) continue;
            // This comes before the check of the current result, because a view loaded from a file
            // may get its table only now.
            view->ApplyAwaitingResult(task);
            if (view->State().result) {
                bool found = false;
                for (const auto& table : task->Results().tables)
                    if (table && table->title == view->State().result->title) {
                        // Tables are matched by title and the first match wins. The loop has to
                        // end here, since its condition reads the title of the result that has
                        // just been replaced.
                        view->SetTableResult(table);
                        found = true;
                        break;
                    }
                // The table the last run did not make stays, and its title says so.
                if (!found) view->RefreshGrid();
            }
        }
}
