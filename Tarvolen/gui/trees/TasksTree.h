// The "Tasks" tab: the project's analysis tasks, each with a check box (run
// with Run All and Auto-Run), an icon by type and its results below, grouped
// by kind; the selected task's panel below the tree (one kept per task); a
// 50 ms timer that passes the lines the tasks' workers queued to the log,
// shows the progress of running tasks (ring, percentage, elapsed time, paused)
// and joins the workers of finished runs; the context menu that plots results
// into views through the main frame's callbacks.
//
// Stopping a task to delete or restart it never waits on the GUI thread: the
// stop runs on a helper thread and the timer finishes the deletion or starts
// the new run once the worker has ended.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>
#include <wx/weakref.h>

#include "trees/TaskProgress.h"
#include "trees/TreePanelBase.h"
#include "trees/TreePrompts.h"
#include "trees/TaskResults.h"

class ProjectData;
class TasksItem;
class wxMenu;

using TaskRef = std::shared_ptr<TasksItem>;
using ViewNames = std::function<std::vector<std::string>()>;
using ResultCommand = std::function<void(const TaskRef&, const TaskResultRef&, int position)>;

// Set by the main frame; each is called only when set. A view position counts
// the views of the wanted kind on the current report page from 0; -1 asks for
// a new view.
struct TasksTreeCallbacks {
    std::function<void(const TaskRef&)> deleteTask;
    std::function<void(const TaskRef&)> taskRenamed;
    ResultCommand plotField;
    ResultCommand plotMeshResult;
    ResultCommand plotCurve3D;
    ResultCommand sectionView;
    ResultCommand fieldDistribution;
    ResultCommand plotBand;
    ViewNames view3DNames;
    ViewNames view2DNames;
    ResultCommand plotCurve2D;
    ViewNames tableViewNames;
    ResultCommand showTable;
    std::function<void(const TaskRef&, int position, const std::string& deformation)> applyDeformation;
    std::function<void(const TaskRef&, int position)> plotAllPlaneCuts;
    // A force distribution curve (planeCut false) or a plane cut of a task
    // got a new name in its panel.
    std::function<void(const TaskRef&, bool planeCut, const std::string& oldName, const std::string& newName)>
        resultRenamed;
    // The joined message lines of a task for its log channel, and a line for
    // the General channel.
    std::function<void(const TaskRef&, const std::string& text)> taskMessages;
    std::function<void(const std::string& line)> generalLine;
    // After a task's result nodes were refreshed: the views bound to it bind
    // again.
    std::function<void(const TaskRef&)> resultsChanged;
    // Whether the main window's Auto-Run is on.
    std::function<bool()> autoRun;
    // A setting, request or selection of a task was edited in its panel.
    std::function<void(const TaskRef&)> taskEdited;
};

class TasksTreeItemData : public wxTreeItemData {
public:
    TasksTreeItemData(TaskRef t, int k, TaskResultRef r) : task(std::move(t)), kind(k), result(std::move(r)) {}
    TaskRef task;
    int kind;  // TaskNodeKind
    TaskResultRef result;
};

class TasksTree : public TreePanelBase {
public:
    TasksTree(wxWindow* parent, ProjectData& project);
    ~TasksTree() override;

    // Rebuilds the tree from the tasks; the selected task stays selected (the
    // last task when it is gone).
    void Refresh(const std::vector<TaskRef>& tasks);
    void RefreshTaskResults(const wxTreeItemId& taskNode);
    void ShowPropertyPanel(const wxTreeItemId& node);
    // The node of a task, or invalid.
    wxTreeItemId FindTaskNode(const TasksItem* task) const;
    // The context menu of a node with its handlers bound on it, or null.
    std::unique_ptr<wxMenu> BuildContextMenu(const wxTreeItemId& node);
    // Renames as the end of a label edit does; false (refusal shown after the
    // event) when refused.
    bool RenameTask(const TaskRef& task, const std::string& name);

    // Stops the task off the GUI thread; its node disappears at once and
    // thenOnGuiThread runs from the timer once its worker has ended.
    void StopTaskThen(const TaskRef& task, std::function<void()> thenOnGuiThread);
    // What a task calls when one of its settings was edited: it is out of
    // date and changed, a running task stops; with Auto-Run the timer starts
    // it again once the edits have settled (see OnProgressTimer).
    void TaskChanged(const TaskRef& task);
    bool IsStopping(const TasksItem* task) const { return stopper_.IsStopping(task); }

    // A task's new results were published (its Poll, on the GUI thread): its
    // result nodes are rebuilt, then the frame's resultsChanged rebinds the
    // views. Once per run.
    void ResultsPublished(const TaskRef& task);
    // A load case of the task was renamed in its panel: the views re-read the
    // case names.
    std::function<void(const TaskRef&)> casesRenamed;

    // One tick of the progress timer (the timer calls it every 50 ms). With
    // Auto-Run on it also starts the tasks whose changes have settled
    // (AutoRunDue), each with "<name>: Starting run..." in the General channel.
    void OnProgressTimer();

    // Whether the timer polls the tasks (off while another poller, the check
    // mode's run queue, takes their lines and joins their workers).
    bool pollTasks = true;
    TasksTreeCallbacks callbacks;
    // The panel of a task (a child of parent), or null; set by the task panels.
    std::function<wxWindow*(const TaskRef&, wxWindow* parent, ProjectData&)> panelFactory;
    TreePrompts prompts;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void RestoreNode(const wxTreeItemId& node, const TaskRef& task);
    // Installs the task's callbacks, once per task and tree: they are called
    // on the GUI thread only, and never replaced while a run may be going.
    void WireTask(const TaskRef& task);
    void ShowResultsOf(const wxTreeItemId& node, const TaskRef& task);

    ProjectData& project_;
    wxTimer timer_;
    int firstProgressIcon_ = -1;
    struct CachedPanel {
        wxWeakRef<wxWindow> window;
        int generation = -1;
    };
    std::map<const TasksItem*, CachedPanel> panels_;
    // A hidden window that holds the kept panels not on show: the property
    // area's scrolling moves every window in it, and GTK refuses to place
    // hidden ones there.
    wxWindow* shelf_ = nullptr;
    int generation_ = 0;
    std::map<const TasksItem*, ProgressDisplay> shown_;
    TaskStopper stopper_;
    // Tasks being stopped to be deleted: no longer shown.
    std::set<const TasksItem*> leaving_;
    // The tasks whose callbacks this tree installed.
    std::vector<std::weak_ptr<TasksItem>> wired_;
};
