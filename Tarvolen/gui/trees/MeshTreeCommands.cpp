// The mesh tree's commands: grouping, moves between groups, ungrouping and
// renaming groups; the context menus; renaming operations; deleting
// operations, groups and selections.
#include <algorithm>

#include <wx/menu.h>

#include "document/ProjectData.h"
#include "trees/MeshTree.h"
#include "trees/TreeNames.h"

namespace {

constexpr const char* kGroupCaption = "Group Mesh Operations";

}  // namespace

// ---- Groups -------------------------------------------------------------------------

bool MeshTree::CheckGroupableSelection(const std::vector<wxTreeItemId>& items, MeshItem*& first, MeshItem*& last,
                                       std::string& levelPath, bool showMessages) {
    // Turns the selected nodes into runs of list indices and lets CheckGroupableRuns decide
    // whether they can be joined. The level is the parent of the first node; a node below another
    // parent, or one whose operation is not in the list, clears sameLevel. The three output
    // arguments are written only on success, so a caller must not use them after false.
    if (items.empty()) return false;
    const wxTreeItemId level = tree_->GetItemParent(items.front());
    std::vector<OperationRun> runs;
    bool sameLevel = true;
    for (const wxTreeItemId& item : items) {
        wxTreeItemData* data = tree_->GetItemData(item);
        // An operation is a run of length one, while a group node spans its first to last
        // operation: an operation at index 2 gives 2 to 2, a group over three operations from
        // index 3 gives 3 to 5.
        OperationRun run;
        if (auto* op = dynamic_cast<OpTreeItemData*>(data)) {
            run.first = run.last = IndexOf(op->operation);
        } else if (auto* group = dynamic_cast<GroupTreeItemData*>(data)) {
            run.first = IndexOf(group->first);
            run.last = IndexOf(group->last);
        }
        if (run.first < 0 || run.last < 0 || tree_->GetItemParent(item) != level) sameLevel = false;
        runs.push_back(run);
    }
    OperationRun merged;
    const GroupableCheck check =
        CheckGroupableRuns(runs, sameLevel, static_cast<int>(list_.operations.size()), merged);
    if (check != GroupableCheck::Ok) {
        if (showMessages && check != GroupableCheck::Empty)
            prompts.Inform(this, check == GroupableCheck::NotSideBySide ? kNotSideBySideMessage : kNotConsecutiveMessage,
                           kGroupCaption);
        return false;
    }
    first = list_.operations[merged.first].get();
    last = list_.operations[merged.last].get();
    // At the top level the parent carries no group data, so levelPath becomes empty; for nodes
    // inside the group "A/B" it is "A/B".
    auto* levelGroup = level.IsOk() ? dynamic_cast<GroupTreeItemData*>(tree_->GetItemData(level)) : nullptr;
    levelPath = levelGroup ? levelGroup->path : std::string();
    return true;
}

// Nothing changes until the selection, the answer and the name have all passed; a refusal or a
// cancelled prompt leaves paths and tree as they were.
void MeshTree::GroupNodes(const std::vector<wxTreeItemId>& items) {
    MeshItem* first = nullptr;
    MeshItem* last = nullptr;
    std::string levelPath;
    if (!CheckGroupableSelection(items, first, last, levelPath, true)) return;
    wxString answer = wxString::FromUTF8(ProposedGroupName(Paths()));
    if (!prompts.AskText(this, "Name of the new group:", kGroupCaption, answer)) return;
    const std::string name = answer.utf8_string();
    if (const std::string problem = GroupNameProblem(name); !problem.empty()) {
        prompts.Inform(this, wxString::FromUTF8(problem), kGroupCaption);
        return;
    }
    // Naming a group "C" inside "A/B" gives "A/B/C", at the top level just "C". The group is made
    // purely by giving its operations this path; the list of operations keeps its order.
    const std::string newPath = levelPath.empty() ? name : levelPath + "/" + name;
    ChangeGroupPaths(first, last, [&](const std::string& path) { return RebaseGroupPath(path, levelPath, newPath); });
    // The node of the new group appears only with the rebuild, so it is remembered by path, and
    // before the refresh is started.
    pendingGroup_ = newPath;
    RefreshOperationsTree();
}

void MeshTree::GroupSelected() { GroupNodes(SelectedItems()); }

// Maps the group paths of the operations from first to last, both included. The free function of
// the same name works on a copy of all paths and also receives expanded_, which is keyed by group
// path; afterwards only the paths of the run are written back. The tree is not rebuilt here:
// callers set what is pending and then refresh.
void MeshTree::ChangeGroupPaths(MeshItem* first, MeshItem* last,
                                const std::function<std::string(const std::string&)>& mapping) {
    const OperationRun run{IndexOf(first), IndexOf(last)};
    // An end that is not in the list, or a reversed run, changes nothing.
    if (run.first < 0 || run.last < run.first) return;
    std::vector<std::string> paths = Paths();
    ::ChangeGroupPaths(paths, run, mapping, expanded_);
    for (int i = run.first; i <= run.last; ++i) list_.operations[i]->groupPath = paths[i];
}

// Adds an entry for each move that GroupMoveEntries offers the run. runPath is the group path that
// the move replaces by its target; nodePath is the run's own path when it stands for one group
// node, and empty otherwise.
void MeshTree::AppendGroupMenuEntries(wxMenu& menu, MeshItem* first, MeshItem* last, const std::string& runPath,
                                      const std::string& nodePath) {
    const OperationRun run{IndexOf(first), IndexOf(last)};
    if (run.first < 0 || run.last < 0) return;
    for (const GroupMove& move : GroupMoveEntries(Paths(), run, runPath)) {
        const int id = wxWindow::NewControlId();
        menu.Append(id, wxString::FromUTF8(move.label));
        menu.Bind(
            wxEVT_MENU,
            [this, move, first, last, runPath, nodePath](wxCommandEvent&) {
                // The handler keeps plain pointers and runs later than the menu is built, so both
                // ends are looked up again before use.
                if (IndexOf(first) < 0 || IndexOf(last) < 0) return;
                ChangeGroupPaths(first, last,
                                 [&](const std::string& path) { return RebaseGroupPath(path, runPath, move.target); });
                // The target group is marked as expanded after the paths have changed, so that the
                // nodes moved into it can be seen in the rebuilt tree.
                if (!move.removeFromGroup) expanded_.insert(move.target);
                const bool single = first == last;
                // Chooses what to show after the move. A group node is followed to its new path.
                // Without one, a single operation is followed itself and a longer run is shown by
                // its target group. A longer run moved to the top level has an empty target, so
                // its first operation stands in.
                if (!nodePath.empty())
                    pendingGroup_ = RebaseGroupPath(nodePath, runPath, move.target);
                else if (!move.removeFromGroup && !single && !move.target.empty())
                    pendingGroup_ = move.target;
                else if (move.removeFromGroup && single)
                    pendingOperation_ = first;
                else if (move.removeFromGroup && !move.target.empty())
                    pendingGroup_ = move.target;
                else
                    pendingOperation_ = first;
                RefreshOperationsTree();
            },
            id);
    }
}

void MeshTree::Ungroup(const GroupTreeItemData& group) {
    // Lifts the contents one level: ungrouping "A/B" rebases its operations onto "A", and
    // ungrouping a top-level group rebases them onto the empty path. No operation is deleted or
    // reordered.
    const std::string path = group.path;
    const std::string parent = GroupPathParent(path);
    MeshItem* first = group.first;
    ChangeGroupPaths(group.first, group.last,
                     [&](const std::string& p) { return RebaseGroupPath(p, path, parent); });
    // The path no longer names a group, so its expansion entry goes too; the first operation is
    // what remains to be shown.
    expanded_.erase(path);
    pendingOperation_ = first;
    RefreshOperationsTree();
}

// ---- Context menu ---------------------------------------------------------------------

std::unique_ptr<wxMenu> MeshTree::BuildContextMenu(const wxTreeItemId& item) {
    // The menu depends on the node: several selected nodes, a group, or one operation. The result
    // is null for an invalid node or one with neither kind of data. Handlers are bound on the menu
    // itself, so they live as long as it does.
    if (!item.IsOk()) return nullptr;
    auto menu = std::make_unique<wxMenu>();
    wxMenu* m = menu.get();
    auto add = [m](int id, const wxString& label, std::function<void()> action) {
        // Binding a handler to wxID_ANY would make it answer every entry of the menu, so such
        // entries first get an id of their own.
        const int itemId = id == wxID_ANY ? wxWindow::NewControlId() : id;
        m->Append(itemId, label);
        m->Bind(wxEVT_MENU, [action](wxCommandEvent&) { action(); }, itemId);
    };
    const std::vector<wxTreeItemId> selected = SelectedItems();
    const bool inSelection = std::find(selected.begin(), selected.end(), item) != selected.end();
    wxTreeItemData* data = tree_->GetItemData(item);

    // A click on a node outside the selection falls through to the menus for one node, which act
    // on the clicked node and not on the selection.
    if (selected.size() > 1 && inSelection) {
        add(wxID_ANY, "Group...\tCtrl+G", [this] { GroupSelected(); });
        MeshItem* first = nullptr;
        MeshItem* last = nullptr;
        std::string levelPath;
        // The check runs silently here, as opening a menu must not raise a message. "Group..." is
        // offered regardless, because GroupSelected explains a refusal when it is chosen.
        if (CheckGroupableSelection(selected, first, last, levelPath, false))
            AppendGroupMenuEntries(*m, first, last, levelPath, std::string());
        m->AppendSeparator();
        add(wxID_ANY, "Delete\tDel", [this] { DeleteSelection(); });
        return menu;
    }
    if (auto* group = dynamic_cast<GroupTreeItemData*>(data)) {
        // The handlers work on a copy, because the node's data is lost when the tree is rebuilt.
        // The operation pointers in the copy are looked up again before ungrouping.
        const GroupTreeItemData copy = *group;
        add(wxID_ANY, "Rename\tF2", [this, item] { tree_->EditLabel(item); });
        add(wxID_ANY, "Group...\tCtrl+G", [this, item] { GroupNodes({item}); });
        // The run is based on the parent path here, so a move carries the group along as a whole:
        // the last part of its own path is kept.
        AppendGroupMenuEntries(*m, copy.first, copy.last, GroupPathParent(copy.path), copy.path);
        add(wxID_ANY, "Ungroup", [this, copy] {
            if (IndexOf(copy.first) >= 0 && IndexOf(copy.last) >= 0) Ungroup(copy);
        });
        m->AppendSeparator();
        add(wxID_ANY, "Delete with Operations\tDel", [this, copy] { DeleteGroupWithOperations(copy); });
        return menu;
    }
    if (auto* op = dynamic_cast<OpTreeItemData*>(data)) {
        MeshItem* operation = op->operation;
        add(wxID_EDIT, "Rename\tF2", [this, item] { tree_->EditLabel(item); });
        add(wxID_DELETE, "Delete\tDel", [this, operation] { DeleteOperation(operation); });
        m->AppendSeparator();
        add(wxID_ANY, "Group...\tCtrl+G", [this, item] { GroupNodes({item}); });
        AppendGroupMenuEntries(*m, operation, operation, operation->groupPath, std::string());
        return menu;
    }
    return nullptr;
}

void MeshTree::OnTreeItemRightClick(wxTreeEvent& event) {
    // PopupMenu returns only once the menu is closed, so the local owner keeps it alive long
    // enough.
    std::unique_ptr<wxMenu> menu = BuildContextMenu(event.GetItem());
    if (menu && menu->GetMenuItemCount() > 0) PopupMenu(menu.get());
}

// ---- Renaming ---------------------------------------------------------------------------

bool MeshTree::RenameOperation(MeshItem* operation, const std::string& newName) {
    // Returns whether the new name was accepted, which tells the label event whether to veto. The
    // check reads the mesh through the const accessor; the non-const one is used only for the
    // rename itself.
    const int index = IndexOf(operation);
    if (index < 0) return false;
    const RenameCheck check = CheckOperationRename(list_, index, newName, std::as_const(project_).Mesh());
    if (!check.ok) {
        const wxString message = wxString::FromUTF8(check.message);
        // The message waits until the label event is over, since a dialog would otherwise open
        // while the editor is closing. The text is captured by value because it outlives this
        // call.
        CallAfter([this, message] { prompts.Inform(this, message, "Rename Mesh Operation"); });
        return false;
    }
    RenameOperationKeepingChosenNames(*operation, newName, project_.Mesh());
    // Snapshots from this operation onwards were taken under the old name, so they are dropped
    // before the replay is requested.
    DropSnapshotsFrom(operation, true);
    // The tree control is still closing its label editor: the items change
    // after the event.
    CallAfter([this] { RefreshOperationsTree(); });
    if (deferredReplay_) deferredReplay_();
    return true;
}

void MeshTree::OnEndLabelEdit(wxTreeEvent& event) {
    if (event.IsEditCancelled()) return;
    wxTreeItemData* data = tree_->GetItemData(event.GetItem());
    const std::string label = event.GetLabel().utf8_string();
    if (auto* op = dynamic_cast<OpTreeItemData*>(data)) {
        // The veto makes the control keep the old label, in step with the unchanged operation.
        if (!RenameOperation(op->operation, label)) event.Veto();
        return;
    }
    if (auto* group = dynamic_cast<GroupTreeItemData*>(data)) {
        if (const std::string problem = GroupNameProblem(label); !problem.empty()) {
            event.Veto();
            const wxString message = wxString::FromUTF8(problem);
            CallAfter([this, message] { prompts.Inform(this, message, "Rename Group"); });
            return;
        }
        // Only the last part of the path is edited: renaming "A/B" to "C" gives "A/C", and a
        // top-level group simply takes the label as its path.
        const std::string oldPath = group->path;
        const std::string parent = GroupPathParent(oldPath);
        const std::string newPath = parent.empty() ? label : parent + "/" + label;
        MeshItem* first = group->first;
        MeshItem* last = group->last;
        // Changing paths leads to a rebuild, which must not happen inside the label event. The
        // ends and paths are captured by value, as the node may be gone by then, and the ends are
        // checked again.
        CallAfter([this, first, last, oldPath, newPath] {
            if (IndexOf(first) < 0 || IndexOf(last) < 0) return;
            ChangeGroupPaths(first, last, [&](const std::string& p) { return RebaseGroupPath(p, oldPath, newPath); });
            pendingGroup_ = newPath;
            RefreshOperationsTree();
        });
        return;
    }
    event.Veto();
}

// ---- Deleting -----------------------------------------------------------------------------

void MeshTree::DeleteOperation(MeshItem* operation) {
    const int index = IndexOf(operation);
    if (index < 0) return;
    // A pending pointer to the deleted operation would dangle by the next refresh.
    if (pendingOperation_ == operation) pendingOperation_ = nullptr;
    // One replay follows, after the event (running one now as well, before
    // the operation leaves the list, would only repeat the work).
    if (index == list_.current) {
        list_.current = index - 1;  // -1: every remaining operation applies
    } else if (list_.current > index) {
        // The current operation moves up one place: with current at 3 and index 1 deleted, it is
        // found at 2.
        --list_.current;
    }
    // Snapshots, selection and panel are dealt with while the operation still exists; the erase
    // below destroys it.
    DropSnapshotsFrom(operation, true);
    tree_->UnselectAll();
    ClearPropertyPanel();
    list_.operations.erase(list_.operations.begin() + IndexOf(operation));
    if (list_.current >= static_cast<int>(list_.operations.size())) list_.current = -1;
    ApplySelectionHighlight();
    if (deferredReplay_) deferredReplay_();
    RefreshOperationsTree();
}

void MeshTree::DeleteOperations(const std::set<MeshItem*>& operations) {
    // Removes the whole set in one pass with a single replay and refresh. The pointers in the set
    // are dead once the list has been replaced.
    if (operations.empty()) return;
    tree_->UnselectAll();
    ClearPropertyPanel();
    ApplySelectionHighlight();
    if (operations.count(pendingOperation_)) pendingOperation_ = nullptr;
    // The current operation is tracked by pointer, since indices shift. If it is being deleted,
    // the nearest survivor before it takes over: with current at 3 and indices 2 and 3 deleted,
    // that is index 1.
    MeshItem* current = list_.Current();
    if (current && operations.count(current)) {
        current = nullptr;
        for (int i = list_.current - 1; i >= 0; --i)
            if (!operations.count(list_.operations[i].get())) {
                current = list_.operations[i].get();
                break;
            }
    }
    bool removedBefore = false;
    std::vector<std::unique_ptr<MeshItem>> kept;
    for (auto& op : list_.operations) {
        if (operations.count(op.get())) {
            removedBefore = true;
            continue;
        }
        // A snapshot behind a removed operation reflects a mesh that included it. Of four
        // operations with the second deleted, the third and fourth lose theirs and the first keeps
        // its own.
        if (removedBefore) {
            op->afterSnapshot.reset();
            op->beforeSnapshot.reset();
        }
        kept.push_back(std::move(op));
    }
    // The deleted operations were left behind in the old vector and are destroyed by this
    // assignment.
    list_.operations = std::move(kept);
    list_.current = IndexOf(current);
    if (deferredReplay_) deferredReplay_();
    RefreshOperationsTree();
}

void MeshTree::DeleteGroupWithOperations(const GroupTreeItemData& group) {
    const int first = IndexOf(group.first);
    const int last = IndexOf(group.last);
    if (first < 0 || last < first) return;
    // Both ends count, hence the plus one: indices 2 to 5 are four operations.
    const wxString question = wxString::Format("Delete the group '%s' and its %d operation(s)?",
                                               wxString::FromUTF8(GroupPathLeaf(group.path)), last - first + 1);
    if (!prompts.AskYesNo(this, question, "Delete Group")) return;
    expanded_.erase(group.path);
    std::set<MeshItem*> members;
    for (int i = first; i <= last; ++i) members.insert(list_.operations[i].get());
    DeleteOperations(members);
}

void MeshTree::DeleteSelection() {
    // A single operation is deleted without a question, a single group asks in
    // DeleteGroupWithOperations, and several nodes share one question. An empty selection ends at
    // the check for an empty collection.
    const std::vector<wxTreeItemId> selected = SelectedItems();
    if (selected.size() == 1) {
        wxTreeItemData* data = tree_->GetItemData(selected.front());
        if (auto* op = dynamic_cast<OpTreeItemData*>(data))
            DeleteOperation(op->operation);
        else if (auto* group = dynamic_cast<GroupTreeItemData*>(data))
            DeleteGroupWithOperations(GroupTreeItemData(*group));
        return;
    }
    // The set counts an operation once even if it is selected together with its group, so the
    // number in the question is right.
    std::set<MeshItem*> collected;
    std::vector<std::string> groupPaths;
    for (const wxTreeItemId& item : selected) {
        wxTreeItemData* data = tree_->GetItemData(item);
        if (auto* op = dynamic_cast<OpTreeItemData*>(data)) {
            collected.insert(op->operation);
        } else if (auto* group = dynamic_cast<GroupTreeItemData*>(data)) {
            const int first = IndexOf(group->first);
            const int last = IndexOf(group->last);
            for (int i = first; first >= 0 && i <= last; ++i) collected.insert(list_.operations[i].get());
            groupPaths.push_back(group->path);
        }
    }
    if (collected.empty()) return;
    if (!prompts.AskYesNo(this, wxString::Format("Delete the %d selected operation(s)?", static_cast<int>(collected.size())),
                          "Delete Operations"))
        return;
    // Expansion entries are removed only after the user has agreed, so a refusal leaves the tree's
    // state intact.
    for (const std::string& path : groupPaths) expanded_.erase(path);
    DeleteOperations(collected);
}
