// The "Mesh" tab: the project's mesh operations in list order with their
// groups and the sets each one made, the current operation (later ones are
// greyed and not applied), the selected operation's form or set panel below,
// the selection shown in the 3D views; grouping, renaming and deleting from
// the context menu and the keys. It never changes the mesh itself: every
// change drops the snapshots it makes stale and asks for a replay.
//
// The list and the expanded groups belong to the main frame (the project file
// reads and writes them there); the tree works on them by reference.
//
// Sources: MeshTree.cpp (list, refresh, selection, forms), MeshTreeCommands.cpp
// (groups, context menu, rename, delete), MeshSetPanel.cpp (set panel, CSV).
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "items/ItemLists.h"
#include "items/MeshReplay.h"
#include "trees/GroupPaths.h"
#include "trees/TreePanelBase.h"
#include "trees/TreePrompts.h"

class ProjectData;
class wxMenu;

class OpTreeItemData : public wxTreeItemData {
public:
    explicit OpTreeItemData(MeshItem* op) : operation(op) {}
    MeshItem* operation;
};

class GroupTreeItemData : public wxTreeItemData {
public:
    GroupTreeItemData(std::string p, MeshItem* f, MeshItem* l) : path(std::move(p)), first(f), last(l) {}
    std::string path;
    MeshItem* first;
    MeshItem* last;
};

class OutputTreeItemData : public wxTreeItemData {
public:
    OutputTreeItemData(int id, int k) : setId(id), kind(k) {}
    int setId;
    int kind;  // 0 vertex, 1 line, 2 surface, 3 volume element set, 4 face set
};

class MeshTree : public TreePanelBase {
public:
    // replay runs the replay before it returns; deferredReplay is posted to
    // run after the current event (a burst of edits gives one replay).
    MeshTree(wxWindow* parent, ProjectData& project, MeshOperationList& list, std::set<std::string>& expandedGroups,
             std::function<void()> replay, std::function<void()> deferredReplay);
    ~MeshTree() override;

    // Inserts after the current operation (appended when none is current),
    // in its group when inheritGroup; it becomes current. No refresh, no replay.
    MeshItem* AddOperation(std::unique_ptr<MeshItem> operation, bool inheritGroup);
    // The base name, or base_N, free among the operation names.
    std::string MakeUniqueName(const std::string& base) const;

    // Brings the tree up to date with the list in place: unchanged items keep
    // their ids, selection and scroll position.
    void RefreshOperationsTree();
    void ShowPropertyPanel(MeshItem* operation);
    void ShowSelectedPropertyPanel();
    void ShowOutputPanel(int setId, int kind);
    void ApplySelectionHighlight() override;
    // A drag of the operation's edit handle in the views: writes the values,
    // drops the stale snapshots and asks for a replay; the release shows the
    // form again with the new values.
    void OnEditHandleDragged(MeshItem* operation, int index, const double values[3], bool final);

    // The form of an operation (a child of parent), or null; set by the
    // window layer of the operation forms. Without it only the title shows.
    std::function<wxWindow*(MeshItem&, wxWindow* parent, ProjectData&)> formFactory;

    // ---- Groups ------------------------------------------------------------------
    bool CheckGroupableSelection(const std::vector<wxTreeItemId>& items, MeshItem*& first, MeshItem*& last,
                                 std::string& levelPath, bool showMessages);
    void GroupNodes(const std::vector<wxTreeItemId>& items);
    void GroupSelected();
    void ChangeGroupPaths(MeshItem* first, MeshItem* last, const std::function<std::string(const std::string&)>& mapping);
    void AppendGroupMenuEntries(wxMenu& menu, MeshItem* first, MeshItem* last, const std::string& runPath,
                                const std::string& nodePath);
    void Ungroup(const GroupTreeItemData& group);

    // ---- Context menu, rename, delete ---------------------------------------------
    // The context menu of the item with its handlers bound on it; null for a
    // created-set node or an invalid item.
    std::unique_ptr<wxMenu> BuildContextMenu(const wxTreeItemId& item);
    void DeleteOperation(MeshItem* operation);
    void DeleteOperations(const std::set<MeshItem*>& operations);
    void DeleteGroupWithOperations(const GroupTreeItemData& group);
    void DeleteSelection();
    // Renames an operation as the end of a label edit does; false (with the
    // refusal shown after the event) when refused.
    bool RenameOperation(MeshItem* operation, const std::string& newName);

    // ---- What tests and the frame read ---------------------------------------------
    int IndexOf(const MeshItem* operation) const;
    wxTreeItemId FindOperationNode(const MeshItem* operation) const;
    wxTreeItemId FindGroupNode(const std::string& path) const;
    std::vector<wxTreeItemId> SelectedItems() const;
    const MeshOperationList& Operations() const { return list_; }
    const std::set<std::string>& ExpandedGroups() const { return expanded_; }
    // The text colour of operations after the current one.
    wxColour InactiveColour() const;
    // The mesh before the operation whose panel is shown, as its editors
    // resolve IDs and picks in it (built once per editing session).
    const MeshBeforeCache& MeshBefore() const { return *meshBefore_; }

    TreePrompts prompts;

private:
    struct Remembered;
    void OnSelectionChanged(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnExpansion(wxTreeEvent& event);
    void OnTreeItemRightClick(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void FillChildren(const wxTreeItemId& parent, const std::vector<GroupTreeEntry>& entries, int current,
                      Remembered& remembered);
    void FillOperationNode(const wxTreeItemId& node, MeshItem* op, bool applies, Remembered& remembered);
    bool Applies(int index) const;
    // Drops the after-snapshot of op (and its before-snapshot when both) and
    // both snapshots of every later operation.
    void DropSnapshotsFrom(const MeshItem* op, bool both);
    std::vector<std::string> Paths() const;
    void Deferred(std::function<void()> work);

    ProjectData& project_;
    MeshOperationList& list_;
    std::set<std::string>& expanded_;
    MeshItem* pendingOperation_ = nullptr;
    std::string pendingGroup_;
    bool refreshing_ = false;
    std::function<void()> replay_;
    std::function<void()> deferredReplay_;
    // Dropped on every change of the history (an edit, a replay, Clear Mesh)
    // and when the panel goes; shared so that the project's listener can
    // outlive the tree.
    std::shared_ptr<MeshBeforeCache> meshBefore_ = std::make_shared<MeshBeforeCache>();
};
