/*
 * Builds one tree node per task with its results as child nodes, and routes edits, keys, clicks
 * and menu choices to the task or to the frame's callbacks. Refresh rebuilds the nodes and selects
 * one; the selection event then makes ShowPropertyPanel build the task's panel or take it from the
 * cache. OnProgressTimer drives the rest: it lets the stopper finish, polls the tasks, draws
 * progress and may start a run, while results come back through the callbacks WireTask installed.
 * The panel, progress and leaving records are keyed by the task's address, so a task that leaves
 * the tree must also leave them.
 */
#include "trees/TasksTree.h"

#include "tasks/TaskCommands.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/renderer.h>
#include <wx/sizer.h>

#include "document/ProjectData.h"
#include "formulas/Parameters.h"
#include "tasks/TaskCommands.h"
#include "tasks/TasksItem.h"
#include "trees/TreeIconData.h"
#include "trees/TreeNames.h"
#include "trees/TreeTables.h"
#include "trees/TreesHost.h"

namespace {

// The numbers are positions in the image list loaded from kTasksIconsPng. The progress rings are
// appended behind those images, so they don't shift these positions. A kind not listed gets -1,
// which the tree shows as no image.
int ResultIcon(int kind) {
    switch (kind) {
        case TaskNodeKind::Field: return 8;
        case TaskNodeKind::Mesh: return 9;
        case TaskNodeKind::Band: return 10;
        case TaskNodeKind::Curve2D: return 5;
        case TaskNodeKind::Curve3D: return 6;
        case TaskNodeKind::Table: return 7;
        default: return -1;
    }
}

// Turns the ring's pixel bytes into a bitmap. The bytes come row by row, four per pixel, but
// wxImage holds colour and alpha apart, so they are copied pixel by pixel.
wxBitmap ProgressRingBitmap(int n, double fraction) {
    const std::vector<std::uint8_t> rgba = ProgressRingPixels(n, fraction);
    wxImage image(n, n);
    // SetAlpha needs an alpha channel, and a new wxImage has none until this call.
    image.InitAlpha();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // With n = 16, pixel x = 3, y = 2 starts at byte (2 * 16 + 3) * 4 = 140. The cast
            // makes the whole product std::size_t rather than int.
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * n + x) * 4];
            image.SetRGB(x, y, p[0], p[1], p[2]);
            image.SetAlpha(x, y, p[3]);
        }
    return wxBitmap(image, 32);
}

}  // namespace

TasksTree::TasksTree(wxWindow* parent, ProjectData& project)
    : TreePanelBase(parent, "Tasks", 0), project_(project), timer_(this) {
    // Panels are reparented to this window when another node is selected. It has no size and stays
    // hidden, so what it holds never shows.
    shelf_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(0, 0), wxNO_BORDER, "shelf");
    shelf_->Hide();
    tree_->Bind(wxEVT_LEFT_DOWN, &TasksTree::OnLeftDown, this);
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) { ShowPropertyPanel(event.GetItem()); });
    tree_->Bind(wxEVT_TREE_ITEM_MENU, [this](wxTreeEvent& event) {
        std::unique_ptr<wxMenu> menu = BuildContextMenu(event.GetItem());
        // PopupMenu returns only after the menu has closed, so the unique_ptr keeps the menu and
        // the handlers bound on it alive while a command runs.
        if (menu && menu->GetMenuItemCount() > 0) PopupMenu(menu.get());
    });
    tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& event) {
        auto* data = dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(event.GetItem()));
        // While a task is busy the timer keeps rewriting its node text with the progress, which
        // would collide with an open editor.
        if (data && data->kind == TaskNodeKind::Task && data->task && data->task->busy) event.Veto();
        // The editor starts from the name alone, without the node's remarks.
        else if (data && data->kind == TaskNodeKind::Task && data->task)
            tree_->SetItemText(event.GetItem(), wxString::FromUTF8(data->task->name));
    });
    tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, &TasksTree::OnEndLabelEdit, this);
    tree_->Bind(wxEVT_KEY_DOWN, &TasksTree::OnKeyDown, this);
    timer_.Start(50);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnProgressTimer(); });

    // State images: an unchecked and a checked box as the platform draws them.
    const wxSize box = wxRendererNative::Get().GetCheckBoxSize(tree_);
    // The order matters: image 0 is the unchecked box and image 1 the checked one, the same
    // numbers SetItemState gets from the task's enabled flag.
    auto* states = new wxImageList(box.GetWidth(), box.GetHeight(), true, 2);
    for (int checked = 0; checked < 2; ++checked) {
        wxBitmap bitmap(box.GetWidth(), box.GetHeight());
        {
            // The inner scope destroys the DC before the bitmap is added to the list. A bitmap
            // still selected into a wxMemoryDC must not be used elsewhere.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            wxRendererNative::Get().DrawCheckBox(tree_, dc, wxRect(box), checked ? int(wxCONTROL_CHECKED) : 0);
        }
        states->Add(bitmap);
    }
    // Assign, unlike Set, hands the list to the tree control, which deletes it. The same holds for
    // the icon list below.
    tree_->AssignStateImageList(states);

    wxImageList* icons = CreateTreeImageList(kTasksIconsPng, sizeof kTasksIconsPng, this);
    int width = 0;
    int height = 0;
    // The rings take the width of the first icon, since all images of a list share one size. With
    // no usable icon, firstProgressIcon_ stays -1 and the timer shows progress as text only.
    if (icons->GetImageCount() > 0 && icons->GetSize(0, width, height) && width > 0) {
        firstProgressIcon_ = icons->GetImageCount();
        // Both ends are included, so there are kProgressRingSteps + 1 rings, from empty to full,
        // and step s is image firstProgressIcon_ + s.
        for (int i = 0; i <= kProgressRingSteps; ++i)
            icons->Add(ProgressRingBitmap(width, static_cast<double>(i) / kProgressRingSteps));
    }
    tree_->AssignImageList(icons);
    BindCommonEvents();
}

TasksTree::~TasksTree() { timer_.Stop(); }

// Searches the root's direct children only, since task nodes sit there and result nodes one level
// below. The pointer is compared and never followed, so it need not point to a living task. Null
// or an empty tree gives an invalid id unless a node holds a null task.
wxTreeItemId TasksTree::FindTaskNode(const TasksItem* task) const {
    if (!root_.IsOk()) return {};
    wxTreeItemIdValue cookie;
    for (wxTreeItemId node = tree_->GetFirstChild(root_, cookie); node.IsOk(); node = tree_->GetNextChild(root_, cookie))
        if (auto* data = dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(node)); data && data->task.get() == task)
            return node;
    return {};
}

// Rebuilds everything from the list. Records tied to the old nodes and panels are dropped before
// the new nodes are added, because the selection at the end already builds a panel again.
void TasksTree::Refresh(const std::vector<TaskRef>& tasks) {
    const wxTreeItemId selected = tree_->GetSelection();
    auto* selectedData = selected.IsOk() ? dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(selected)) : nullptr;
    // A selected result node also yields its task, so after the rebuild the selection moves up to
    // the task's node. The address is only compared later, never followed.
    const TasksItem* remembered = selectedData ? selectedData->task.get() : nullptr;

    ResetRoot("Tasks");
    // With no record of what was shown, the next tick writes the ring and the label of a running
    // task onto its new node.
    shown_.clear();
    ClearPropertyPanel();
    shelf_->DestroyChildren();
    panels_.clear();
    // Marks panels built before this rebuild as outdated: ShowPropertyPanel reuses a panel only if
    // it carries the current number.
    ++generation_;

    wxTreeItemId keep;
    wxTreeItemId last;
    for (const TaskRef& task : tasks) {
        // A task being stopped for deletion is no longer shown.
        if (!task || leaving_.count(task.get())) continue;
        const int icon = TaskIcon(task->typeCode);
        const wxTreeItemId node = tree_->AppendItem(root_, wxString::FromUTF8(TaskNodeLabel(*task)), icon, icon,
                                                    new TasksTreeItemData(task, TaskNodeKind::Task, {}));
        WireTask(task);
        RefreshTaskResults(node);
        if (task.get() == remembered) keep = node;
        last = node;
    }
    tree_->ExpandAll();
    // If tasks A, B and C are listed and B was selected, B is selected again; if B is gone, C is.
    // With no tasks, nothing is selected.
    const wxTreeItemId target = keep.IsOk() ? keep : last;
    if (target.IsOk()) {
        tree_->EnsureVisible(target);
        // Raises the selection event, through which ShowPropertyPanel fills the area below the
        // tree.
        tree_->SelectItem(target);
    }
}

// Brings the check box and the result nodes in line with the task. The label and icon stay as they
// are. An invalid node, or one without a task, is ignored.
void TasksTree::RefreshTaskResults(const wxTreeItemId& node) {
    if (!node.IsOk()) return;
    auto* data = dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(node));
    if (!data || !data->task) return;
    tree_->SetItemState(node, data->task->enabled ? 1 : 0);
    ShowResultsOf(node, data->task);
}

// Replaces all child nodes instead of comparing old and new, so ids of earlier result nodes are
// invalid afterwards. The new nodes hold their own reference to the task and a copy of the result,
// from which the context menu works.
void TasksTree::ShowResultsOf(const wxTreeItemId& node, const TaskRef& task) {
    tree_->DeleteChildren(node);
    for (const TaskResultRef& result : TaskResults(*task)) {
        const int icon = ResultIcon(result.kind);
        tree_->AppendItem(node, wxString::FromUTF8(result.name), icon, icon,
                          new TasksTreeItemData(task, result.kind, result));
    }
    tree_->Expand(node);
}

// Rebuilds the nodes before telling the frame, so the callback finds the tree up to date. The
// frame is told even when the task has no node here.
void TasksTree::ResultsPublished(const TaskRef& task) {
    const wxTreeItemId node = FindTaskNode(task.get());
    if (node.IsOk()) {
        ShowResultsOf(node, task);
        // While the task is busy its text belongs to the progress display; RestoreNode puts the
        // normal label back later.
        if (!task->busy) tree_->SetItemText(node, wxString::FromUTF8(TaskNodeLabel(*task)));
    }
    if (callbacks.resultsChanged) callbacks.resultsChanged(task);
}

// The list of wired tasks makes repeated calls harmless: Refresh and ShowPropertyPanel both call
// this for the same task, and only the first call installs anything.
void TasksTree::WireTask(const TaskRef& task) {
    std::erase_if(wired_, [](const std::weak_ptr<TasksItem>& w) { return w.expired(); });
    for (const auto& w : wired_)
        if (w.lock() == task) return;
    wired_.push_back(task);
    // The task owns these callbacks. A shared pointer captured in them would make the task hold
    // itself and never be freed, so they capture a weak one and do nothing once it has expired.
    const std::weak_ptr<TasksItem> weak = task;
    task->onResultsChanged = [this, weak] {
        if (auto shared = weak.lock()) ResultsPublished(shared);
    };
    task->onTaskChanged = [this, weak] {
        if (auto shared = weak.lock()) TaskChanged(shared);
    };
    task->onCasesRenamed = [this, weak] {
        if (auto shared = weak.lock(); shared && casesRenamed) casesRenamed(shared);
    };
    // Finds the node by kind and by its shown text, since the callback brings only names. Without
    // a node for the task it returns early, and the frame's resultRenamed isn't called either.
    task->onCurveRenamed = [this, weak](bool planeCut, const std::string& oldName, const std::string& newName) {
        auto shared = weak.lock();
        const wxTreeItemId taskNode = shared ? FindTaskNode(shared.get()) : wxTreeItemId();
        if (!taskNode.IsOk()) return;
        const int kind = planeCut ? TaskNodeKind::Curve3D : TaskNodeKind::Curve2D;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId n = tree_->GetFirstChild(taskNode, cookie); n.IsOk(); n = tree_->GetNextChild(taskNode, cookie)) {
            auto* d = dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(n));
            if (d && d->kind == kind && tree_->GetItemText(n) == wxString::FromUTF8(oldName)) {
                tree_->SetItemText(n, wxString::FromUTF8(newName));
                // The stored result must follow the text, because menu commands built later pass
                // this copy to the frame.
                d->result.name = newName;
            }
        }
        if (callbacks.resultRenamed) callbacks.resultRenamed(shared, planeCut, oldName, newName);
    };
}

// Swaps the panel in the property area: the current children go to the shelf, then the node's
// panel is taken from the cache or built. A result node shows the panel of its task. The area
// stays empty for an invalid node, a disabled tree or a factory that gives no panel.
void TasksTree::ShowPropertyPanel(const wxTreeItemId& node) {
    propertyPanel_->Freeze();
    // A kept panel is hidden, not destroyed: a pick it started ends here. A
    // tree not on show (its refresh after a replay, say) leaves alone the
    // pick of the panel the user works in.
    if (TreesHost* host = FindTreesHost(this); host && IsShownOnScreen()) host->EndPickInViews();
    // The kept panels leave the sizer (which goes) and stay, hidden, on the shelf.
    const wxWindowList shown = propertyPanel_->GetChildren();
    // Runs over a copy of the child list, since Reparent removes the window from the area's own
    // list during the loop.
    for (wxWindow* child : shown) {
        child->Hide();
        child->Reparent(shelf_);
    }
    // False detaches the windows without destroying them, so the cached panels outlive the sizer
    // that SetSizer(nullptr) then deletes.
    if (wxSizer* sizer = propertyPanel_->GetSizer()) sizer->Clear(false);
    propertyPanel_->SetSizer(nullptr);
    auto* data = node.IsOk() && IsEnabled() ? dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(node)) : nullptr;
    if (data && data->task) {
        WireTask(data->task);
        // Creates an empty entry on first use. The window in it is a weak reference that turns
        // null when the panel is destroyed elsewhere, which leads to a new panel below.
        CachedPanel& cached = panels_[data->task.get()];
        wxWindow* panel = nullptr;
        if (cached.window && cached.generation == generation_) {
            panel = cached.window;
        } else {
            if (cached.window) cached.window->Destroy();
            panel = panelFactory ? panelFactory(data->task, propertyPanel_, project_) : nullptr;
            // A null panel is stored too, but the test above needs a window, so the factory is
            // asked again at the next selection.
            cached.window = panel;
            cached.generation = generation_;
            // Bound only when the panel is built. Binding at each showing would add another
            // handler, and one wheel turn would scroll several times.
            if (panel)
                panel->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) {
                    // The area scrolls while the pointer is over the panel's
                    // controls. GTK scrolls a scrolled window itself, from the
                    // native event that goes on up to it: a copy the area does
                    // not handle lets the event go on.
                    wxMouseEvent copy(event);
                    if (!propertyPanel_->GetEventHandler()->ProcessEvent(copy)) event.Skip();
                });
        }
        if (panel) {
            // A reused panel comes from the shelf, while a new one was built with this area as its
            // parent.
            if (panel->GetParent() != propertyPanel_) panel->Reparent(propertyPanel_);
            panel->Show();
            propertyPanel_->SetScrollRate(20, 20);
            SetPropertyPanel(panel, wxString());
        }
    }
    propertyPanel_->Thaw();
}

// ---- Renaming, keys, check boxes ----------------------------------------------------------

bool TasksTree::RenameTask(const TaskRef& task, const std::string& name) {
    // The task itself is left out of the comparison, so changing only the case of its name, "beam"
    // to "Beam", is accepted. A refusal leaves the task untouched.
    bool taken = false;
    for (const TaskRef& other : project_.tasks)
        if (other && other != task && NamesEqualIgnoringCase(other->name, name)) taken = true;
    if (name.empty() || taken) {
        const wxString message =
            name.empty() ? wxString(kEmptyNameMessage) : wxString::FromUTF8(TakenNameMessage("task", name));
        // Deferred until the current event is done, so that no dialog opens inside the label
        // edit's own event. The message is captured by value because this call will have returned
        // by then.
        CallAfter([this, message] { prompts.Inform(this, message, "Rename Task"); });
        return false;
    }
    task->name = name;
    if (callbacks.taskRenamed) callbacks.taskRenamed(task);
    return true;
}

void TasksTree::OnEndLabelEdit(wxTreeEvent& event) {
    auto* data = dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(event.GetItem()));
    // The order of the tests matters: RenameTask runs only for an edit that was not cancelled and
    // only on a task node. A veto keeps the typed text out of the tree.
    if (!event.IsEditCancelled() &&
        (!data || data->kind != TaskNodeKind::Task || !RenameTask(data->task, event.GetLabel().utf8_string())))
        event.Veto();
    // The node shows its remarks again once the edit has ended.
    if (data && data->kind == TaskNodeKind::Task && data->task && !data->task->busy) {
        const wxTreeItemId node = event.GetItem();
        const TaskRef task = data->task;
        // Deferred because the control writes the edited text after this handler returns and would
        // overwrite the label. The tree may be rebuilt in between, so the node is used only if it
        // still belongs to the task.
        CallAfter([this, node, task] {
            if (FindTaskNode(task.get()) == node) tree_->SetItemText(node, wxString::FromUTF8(TaskNodeLabel(*task)));
        });
    }
}

// On a result node F2 and Delete are swallowed without effect. Other keys are skipped on to the
// tree, which needs them for moving the selection.
void TasksTree::OnKeyDown(wxKeyEvent& event) {
    const wxTreeItemId node = tree_->GetSelection();
    auto* data = node.IsOk() ? dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(node)) : nullptr;
    const int key = event.GetKeyCode();
    if (data && (key == WXK_F2 || key == WXK_DELETE)) {
        if (data->kind != TaskNodeKind::Task) return;
        if (key == WXK_F2)
            tree_->EditLabel(node);
        else if (callbacks.deleteTask)
            callbacks.deleteTask(data->task);
        return;
    }
    event.Skip();
}

// A click on the check box flips the flag and ends here, so it doesn't change the selection or the
// panel. Clicks elsewhere, and on result nodes, go on to the tree's own handling.
void TasksTree::OnLeftDown(wxMouseEvent& event) {
    int flags = 0;
    const wxTreeItemId node = tree_->HitTest(event.GetPosition(), flags);
    if (node.IsOk() && (flags & wxTREE_HITTEST_ONITEMSTATEICON)) {
        auto* data = dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(node));
        if (data && data->kind == TaskNodeKind::Task && data->task) {
            data->task->enabled = !data->task->enabled;
            tree_->SetItemState(node, data->task->enabled ? 1 : 0);
            return;
        }
    }
    event.Skip();
}

// ---- Stopping off the GUI thread --------------------------------------------------------

void TasksTree::StopTaskThen(const TaskRef& task, std::function<void()> thenOnGuiThread) {
    // Nothing is stopped for a null task, and thenOnGuiThread is not called.
    if (!task) return;
    const wxTreeItemId node = FindTaskNode(task.get());
    // Set before the stop begins, so a Refresh that comes while the worker is ending doesn't bring
    // the node back. The completion removes the mark before running the caller's function, so a
    // Refresh made there lists the task again if it is still in the list.
    leaving_.insert(task.get());
    stopper_.Stop(task, [this, task, then = std::move(thenOnGuiThread)] {
        leaving_.erase(task.get());
        if (then) then();
    });
    if (node.IsOk()) {
        if (tree_->IsSelected(node)) ClearPropertyPanel();
        if (CachedPanel& cached = panels_[task.get()]; cached.window) cached.window->Destroy();
        // The keys are plain addresses. An entry left behind could later be taken for that of a
        // new task created at the same address.
        panels_.erase(task.get());
        shown_.erase(task.get());
        tree_->Delete(node);
    }
}

// Marks and records the edit before the stop request, so the task already counts as changed when
// its run ends. Does nothing while the tree has no TreesHost above it.
void TasksTree::TaskChanged(const TaskRef& task) {
    if (!task || !FindTreesHost(this)) return;
    task->outOfDate = true;
    task->NoteChange();
    if (callbacks.taskEdited) callbacks.taskEdited(task);
    // Never waited for here: the worker may be deep in a solve. Under
    // Auto-Run the timer starts the task again once it is idle and the edits
    // have settled.
    if (task->busy) task->Stop();
}

// ---- The timer -----------------------------------------------------------------------------

void TasksTree::RestoreNode(const wxTreeItemId& node, const TaskRef& task) {
    const int icon = TaskIcon(task->typeCode);
    tree_->SetItemImage(node, icon);
    tree_->SetItemImage(node, icon, wxTreeItemIcon_Selected);
    tree_->SetItemText(node, wxString::FromUTF8(TaskNodeLabel(*task)));
}

void TasksTree::OnProgressTimer() {
    // Comes before the pollTasks test, so pending stops finish even while another poller looks
    // after the tasks.
    stopper_.Poll();
    if (!root_.IsOk() || !pollTasks) return;
    const bool autoRun = callbacks.autoRun && callbacks.autoRun();
    const auto now = std::chrono::steady_clock::now();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId node = tree_->GetFirstChild(root_, cookie); node.IsOk(); node = tree_->GetNextChild(root_, cookie)) {
        auto* data = dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(node));
        if (!data || !data->task) continue;
        // A copy of the reference, not the node's own: Poll and the callbacks below may touch the
        // tree, and the task must live until this pass is done with it.
        const TaskRef task = data->task;
        // A helper thread is joining this task's worker: it is not polled.
        if (stopper_.IsStopping(task.get())) continue;
        TasksItem::PollResult poll = task->Poll();
        if (!poll.lines.empty() && callbacks.taskMessages) {
            std::string text;
            for (std::size_t i = 0; i < poll.lines.size(); ++i) {
                // The line break goes between lines only: "a" and "b" arrive in one call as "a",
                // break, "b", with none at the end.
                if (i > 0) text += '\n';
                text += poll.lines[i];
            }
            callbacks.taskMessages(task, text);
        }
        if (task->busy) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - task->runStartTime).count();
            // Hides the outer now within this block: here it is the display to show, while
            // AutoRunDue below gets the time taken at the start of the tick.
            const ProgressDisplay now = ProgressOf(task->GetProgress(), elapsed, task->paused);
            // Creates the record on the first busy tick. Its presence also marks the node as
            // showing progress, which the erase below relies on. Image and text are compared
            // separately, so a tick that changes neither doesn't redraw the node.
            ProgressDisplay& shown = shown_[task.get()];
            if (now.step != shown.step && firstProgressIcon_ >= 0) {
                tree_->SetItemImage(node, firstProgressIcon_ + now.step);
                tree_->SetItemImage(node, firstProgressIcon_ + now.step, wxTreeItemIcon_Selected);
                shown.step = now.step;
            }
            if (now.percent != shown.percent || now.paused != shown.paused || now.seconds != shown.seconds) {
                tree_->SetItemText(node, wxString::FromUTF8(ProgressLabel(task->name, now)));
                shown.percent = now.percent;
                shown.paused = now.paused;
                shown.seconds = now.seconds;
            }
            continue;
        }
        // The results came with the poll (onResultsChanged, ResultsPublished).
        if (poll.finished && callbacks.generalLine) callbacks.generalLine(RunEndLine(*task));
        // erase returns 1 if progress was on show, so the node is restored once and not at every
        // idle tick. The finished test covers a run so short that no tick saw it busy.
        if (shown_.erase(task.get()) || poll.finished) RestoreNode(node, task);
        // Reached only for a task that isn't busy. RunAsync is tried only when the run is due, and
        // the line is sent only if it reports a start.
        if (autoRun && AutoRunDue(*task, now) && task->RunAsync(project_) && callbacks.generalLine)
            callbacks.generalLine(task->name + ": Starting run...");
    }
}

// ---- Context menu ------------------------------------------------------------------------------

std::unique_ptr<wxMenu> TasksTree::BuildContextMenu(const wxTreeItemId& node) {
    if (!node.IsOk()) return nullptr;
    auto* data = dynamic_cast<TasksTreeItemData*>(tree_->GetItemData(node));
    if (!data || !data->task) return nullptr;
    auto menu = std::make_unique<wxMenu>();
    wxMenu* m = menu.get();
    int nextId = 10000;
    auto bindEntry = [m](int id, std::function<void()> action) {
        m->Bind(wxEVT_MENU, [action](wxCommandEvent&) { action(); }, id);
    };
    auto names = [](const ViewNames& source) { return source ? source() : std::vector<std::string>(); };
    // A submenu of the views of one kind and a new one; pick(position) runs
    // the command.
    auto submenu = [&](const wxString& label, const std::vector<std::string>& views, const wxString& newLabel,
                       bool separator, std::function<void(int)> pick) {
        auto* sub = new wxMenu;
        m->AppendSubMenu(sub, label);
        for (std::size_t i = 0; i < views.size(); ++i) {
            const int id = nextId++;
            sub->Append(id, wxString::FromUTF8(views[i]));
            bindEntry(id, [pick, i] { pick(static_cast<int>(i)); });
        }
        if (separator && !views.empty()) sub->AppendSeparator();
        const int id = nextId++;
        sub->Append(id, newLabel);
        bindEntry(id, [pick] { pick(-1); });
    };
    const TaskRef task = data->task;
    if (data->kind == TaskNodeKind::Task) {
        // The id is read here and raised only in the bindEntry call that follows, so entry and
        // handler share it.
        m->Append(nextId, "Rename\tF2");
        bindEntry(nextId++, [this, node] { tree_->EditLabel(node); });
        m->Append(nextId, "Delete\tDel");
        bindEntry(nextId++, [this, task] {
            if (callbacks.deleteTask) callbacks.deleteTask(task);
        });
        const std::vector<std::string> deformations = TaskDeformationNames(*task);
        for (const std::string& name : deformations) {
            if (name.empty()) continue;
            // One deformation gets the plain label; with two or more the name tells the submenus
            // apart. Empty names get no submenu but still count here, so an empty one and "Mode 1"
            // give a label with the name.
            const wxString label = deformations.size() < 2
                                       ? wxString("Apply Deformation To 3D View...")
                                       : wxString::Format("Apply Deformation \"%s\" To 3D View...",
                                                          wxString::FromUTF8(name));
            submenu(label, names(callbacks.view3DNames), "New 3D View", false, [this, task, name](int position) {
                if (callbacks.applyDeformation) callbacks.applyDeformation(task, position, name);
            });
        }
        if (!task->Results().planeCuts.empty())
            submenu("Plot All Plane Cuts To 3D View...", names(callbacks.view3DNames), "New 3D View", false,
                    [this, task](int position) {
                        if (callbacks.plotAllPlaneCuts) callbacks.plotAllPlaneCuts(task, position);
                    });
        return menu;
    }
    const TaskResultRef result = data->result;
    // Takes the callback as a member pointer, so it is looked up and tested when the entry is
    // chosen, not when the menu is built.
    auto command = [&](const wxString& label, const ViewNames& source, const wxString& newLabel,
                       ResultCommand TasksTreeCallbacks::*member) {
        submenu(label, names(source), newLabel, true, [this, task, result, member](int position) {
            if (callbacks.*member) (callbacks.*member)(task, result, position);
        });
    };
    // The kind decides both the command and the sort of view offered. A kind not listed leaves the
    // menu empty, and the right-click handler then shows none.
    switch (data->kind) {
        case TaskNodeKind::Field:
            command("Plot Field To 3D View...", callbacks.view3DNames, "New 3D View", &TasksTreeCallbacks::plotField);
            break;
        case TaskNodeKind::Mesh:
            command("Plot Mesh Result To 3D View...", callbacks.view3DNames, "New 3D View",
                    &TasksTreeCallbacks::plotMeshResult);
            break;
        case TaskNodeKind::Band:
            command("Plot Band To 2D View...", callbacks.view2DNames, "New 2D View", &TasksTreeCallbacks::plotBand);
            break;
        case TaskNodeKind::Curve2D:
            command("Plot To 2D View...", callbacks.view2DNames, "New 2D View", &TasksTreeCallbacks::plotCurve2D);
            break;
        case TaskNodeKind::Curve3D:
            // A plane cut can go to either sort of view, so it gets three submenus: one lists the
            // 3D views and two list the 2D views.
            command("Plot to 3D View...", callbacks.view3DNames, "New 3D View", &TasksTreeCallbacks::plotCurve3D);
            command("Section View...", callbacks.view2DNames, "New Chart", &TasksTreeCallbacks::sectionView);
            command("Field Distribution...", callbacks.view2DNames, "New Chart",
                    &TasksTreeCallbacks::fieldDistribution);
            break;
        case TaskNodeKind::Table:
            command("Show in Table View...", callbacks.tableViewNames, "New Table View", &TasksTreeCallbacks::showTable);
            break;
        default: break;
    }
    return menu;
}
