/*
 * Keeps a tree control in step with the ordered list of mesh operations and shows what is
 * selected, as a panel below and as highlight, preview and handles in the 3D views. A refresh
 * walks the group tree, reuses nodes by position and collects on the way the node to select
 * afterwards. A change of selection first switches the panel and then updates the views. Edits
 * from a form or a dragged handle drop the snapshots from that operation on and ask for a deferred
 * replay, while activating an operation makes it current and replays at once. Nodes and callbacks
 * hold plain pointers to operations the list owns, so a pointer is looked up in the list before it
 * is used for an edit.
 */
#include "trees/MeshTree.h"

#include <algorithm>
#include <climits>

#include <wx/settings.h>

#include "document/ModelEvents.h"
#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/MeshOperations.h"
#include "items/MeshReplay.h"
#include "trees/EditHandleDrag.h"
#include "trees/TreeIconData.h"
#include "trees/TreeNames.h"
#include "trees/TreeTables.h"
#include "trees/TreesHost.h"

namespace {


// Null when the mesh has no map for the kind as well as when the ID is not in it. The result
// points into the mesh's own map, so it is for use at once, not for keeping across a replay.
const NamedSet* FindNamedSet(const MeshData& mesh, int kind, int setId) {
    const NamedSetMap* map = mesh.SetMap(kind);
    if (!map) return nullptr;
    const auto found = map->sets.find(setId);
    return found == map->sets.end() ? nullptr : &found->second;
}

}  // namespace

// What was selected before a refresh, and the two candidates for the
// selection after it.
struct MeshTree::Remembered {
    // At most one of operation, set and group is filled, by the type of the node that was
    // selected.
    MeshItem* operation = nullptr;
    int setId = -1;
    int setKind = -1;
    std::string groupPath;
    // Path and first operation together identify the group; a node with the same path but another
    // first operation is not taken for it.
    MeshItem* groupFirst = nullptr;
    bool group = false;
    // The node of the pending operation or group; it wins over the fallback, which is the node of
    // what was selected before.
    wxTreeItemId preferred;
    wxTreeItemId fallback;
};

MeshTree::MeshTree(wxWindow* parent, ProjectData& project, MeshOperationList& list,
                   std::set<std::string>& expandedGroups, std::function<void()> replay,
                   std::function<void()> deferredReplay)
    : TreePanelBase(parent, "Operations", wxTR_MULTIPLE),
      project_(project),
      list_(list),
      expanded_(expandedGroups),
      replay_(std::move(replay)) {
    // Left empty when no deferred replay is given, which is why callers test it first. CallAfter
    // queues the work on this window, so a call still waiting when the window is destroyed is
    // discarded with it.
    if (deferredReplay)
        deferredReplay_ = [this, work = std::move(deferredReplay)] { CallAfter(work); };
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &MeshTree::OnSelectionChanged, this);
    tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, &MeshTree::OnItemActivated, this);
    tree_->Bind(wxEVT_TREE_ITEM_MENU, &MeshTree::OnTreeItemRightClick, this);
    tree_->Bind(wxEVT_TREE_ITEM_EXPANDED, &MeshTree::OnExpansion, this);
    tree_->Bind(wxEVT_TREE_ITEM_COLLAPSED, &MeshTree::OnExpansion, this);
    tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, &MeshTree::OnEndLabelEdit, this);
    tree_->Bind(wxEVT_KEY_DOWN, &MeshTree::OnKeyDown, this);
    tree_->AssignImageList(CreateTreeImageList(kMeshIconsPng, sizeof kMeshIconsPng, this));
    BindCommonEvents();
    // A replay or Clear Mesh (and so opening a project or a new one) leaves
    // the kept mesh before the edited operation stale.
    project_.AddModelListener([cache = std::weak_ptr<MeshBeforeCache>(meshBefore_)](const ModelEvent& event) {
        if (event.kind != DefinitionKind::MeshRebuilt) return;
        // The listener holds neither the tree nor a share of the cache: once the tree is gone the
        // lock gives null and nothing happens.
        if (const std::shared_ptr<MeshBeforeCache> kept = cache.lock()) kept->Drop();
    });
}

// The tree control is a child window, destroyed only after this body has run and the MeshTree part
// is gone. Without the unbind, a selection event sent while its items are deleted could still call
// OnSelectionChanged.
MeshTree::~MeshTree() { tree_->Unbind(wxEVT_TREE_SEL_CHANGED, &MeshTree::OnSelectionChanged, this); }

// Compares addresses and never reads through the pointer, so it can also be asked about an
// operation that has since been deleted; that gives -1, as null does.
int MeshTree::IndexOf(const MeshItem* operation) const {
    if (!operation) return -1;
    for (int i = 0; i < static_cast<int>(list_.operations.size()); ++i)
        if (list_.operations[i].get() == operation) return i;
    return -1;
}

wxColour MeshTree::InactiveColour() const {
    // Grey on a light background; on a dark one a grey as far below the text
    // as (180, 180, 180) lies below black text.
    const wxColour background = tree_->GetBackgroundColour();
    // The weights add up to 1000, so the result stays within 0 to 255. White gives 255 and the
    // lighter grey; a background of (30, 30, 30) gives 30 and the darker one.
    const int luminance = (background.Red() * 299 + background.Green() * 587 + background.Blue() * 114) / 1000;
    return luminance >= 128 ? wxColour(180, 180, 180) : wxColour(110, 110, 110);
}

// A negative current means that none is set and the whole list applies. With current 2, operations
// 0 to 2 apply and 3 onwards do not.
bool MeshTree::Applies(int index) const { return list_.current < 0 || index <= list_.current; }

// One path for each operation, in list order: the indices in the group tree built from them are
// used directly on list_.operations.
std::vector<std::string> MeshTree::Paths() const {
    std::vector<std::string> paths;
    for (const auto& op : list_.operations) paths.push_back(op->groupPath);
    return paths;
}

void MeshTree::Deferred(std::function<void()> work) { CallAfter(std::move(work)); }

void MeshTree::DropSnapshotsFrom(const MeshItem* op, bool both) {
    // Comes before the lookup, so the kept mesh goes even when the operation is no longer in the
    // list.
    meshBefore_->Drop();
    const int index = IndexOf(op);
    if (index < 0) return;
    list_.operations[index]->afterSnapshot.reset();
    // An edit of the operation's own values leaves the mesh it starts from valid, so callers then
    // pass false. For index 1 of four, that drops the after-snapshot of 1 and both snapshots of 2
    // and 3; index 0 keeps its own.
    if (both) list_.operations[index]->beforeSnapshot.reset();
    for (std::size_t i = index + 1; i < list_.operations.size(); ++i) {
        list_.operations[i]->afterSnapshot.reset();
        list_.operations[i]->beforeSnapshot.reset();
    }
}

MeshItem* MeshTree::AddOperation(std::unique_ptr<MeshItem> operation, bool inheritGroup) {
    return InsertAfterCurrent(list_, std::move(operation), inheritGroup);
}

std::string MeshTree::MakeUniqueName(const std::string& base) const {
    std::vector<std::string> names;
    for (const auto& op : list_.operations) names.push_back(op->name);
    // The leading :: is needed: the member of the same name would otherwise hide the free
    // function.
    return ::MakeUniqueName(names, base);
}

std::vector<wxTreeItemId> MeshTree::SelectedItems() const {
    wxArrayTreeItemIds selected;
    tree_->GetSelections(selected);
    return std::vector<wxTreeItemId>(selected.begin(), selected.end());
}

wxTreeItemId MeshTree::FindOperationNode(const MeshItem* operation) const {
    std::vector<wxTreeItemId> stack = {root_};
    while (!stack.empty()) {
        const wxTreeItemId node = stack.back();
        stack.pop_back();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree_->GetFirstChild(node, cookie); child.IsOk();
             child = tree_->GetNextChild(node, cookie)) {
            if (auto* data = dynamic_cast<OpTreeItemData*>(tree_->GetItemData(child)))
                if (data->operation == operation) return child;
            // Only groups are searched further, because the children of an operation node are its
            // sets.
            if (dynamic_cast<GroupTreeItemData*>(tree_->GetItemData(child))) stack.push_back(child);
        }
    }
    return {};
}

wxTreeItemId MeshTree::FindGroupNode(const std::string& path) const {
    std::vector<wxTreeItemId> stack = {root_};
    while (!stack.empty()) {
        // Taken from the front, so the search goes level by level: if a path occurs more than
        // once, the node nearest the root is found, and the first one on its level.
        const wxTreeItemId node = stack.front();
        stack.erase(stack.begin());
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree_->GetFirstChild(node, cookie); child.IsOk();
             child = tree_->GetNextChild(node, cookie))
            if (auto* data = dynamic_cast<GroupTreeItemData*>(tree_->GetItemData(child))) {
                if (data->path == path) return child;
                stack.push_back(child);
            }
    }
    return {};
}

// ---- Refresh ------------------------------------------------------------------

void MeshTree::RefreshOperationsTree() {
    // Deleting and selecting nodes below can send selection events, which would build panels from
    // a half-filled tree. Both ways out of this method have to bind the handler again.
    tree_->Unbind(wxEVT_TREE_SEL_CHANGED, &MeshTree::OnSelectionChanged, this);
    // Makes OnExpansion ignore the expanding and collapsing done here, which would otherwise be
    // recorded as the user's choice.
    refreshing_ = true;
    if (!root_.IsOk() || root_ != tree_->GetRootItem()) ResetRoot("Operations");
    if (list_.operations.empty()) {
        tree_->DeleteChildren(root_);
        ClearPropertyPanel();
        // Cleared on this path too, so that a pending selection is not carried over to a later
        // refresh.
        pendingOperation_ = nullptr;
        pendingGroup_.clear();
        refreshing_ = false;
        tree_->Bind(wxEVT_TREE_SEL_CHANGED, &MeshTree::OnSelectionChanged, this);
        return;
    }

    // The selection is kept as operation, set or group, not as a node: nodes are reused by
    // position and may stand for something else after the fill.
    Remembered remembered;
    const wxTreeItemId before = GetSelectedItem();
    if (before.IsOk()) {
        wxTreeItemData* data = tree_->GetItemData(before);
        if (auto* op = dynamic_cast<OpTreeItemData*>(data)) {
            remembered.operation = op->operation;
        } else if (auto* out = dynamic_cast<OutputTreeItemData*>(data)) {
            remembered.setId = out->setId;
            remembered.setKind = out->kind;
        } else if (auto* group = dynamic_cast<GroupTreeItemData*>(data)) {
            remembered.group = true;
            remembered.groupPath = group->path;
            remembered.groupFirst = group->first;
        }
    }

    FillChildren(root_, BuildGroupTree(Paths()), list_.current, remembered);
    pendingOperation_ = nullptr;
    pendingGroup_.clear();

    const wxTreeItemId target = remembered.preferred.IsOk() ? remembered.preferred : remembered.fallback;
    if (target.IsOk()) {
        tree_->EnsureVisible(target);
        // EnsureVisible opens the groups above the target while OnExpansion is ignoring events.
        // They are recorded by hand here, or the next refresh would collapse them again.
        for (wxTreeItemId up = tree_->GetItemParent(target); up.IsOk() && up != root_; up = tree_->GetItemParent(up))
            if (auto* group = dynamic_cast<GroupTreeItemData*>(tree_->GetItemData(up))) expanded_.insert(group->path);
        if (GetSelectedItem() != target || !tree_->IsSelected(target)) {
            // The tree allows several selected items, so selecting the target alone would leave
            // the others selected.
            tree_->UnselectAll();
            tree_->SelectItem(target);
        }
    }
    refreshing_ = false;
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &MeshTree::OnSelectionChanged, this);

    // The selection handler was not bound while the target was selected, so its switch of panels
    // is made here.
    if (target != before) {
        wxTreeItemData* data = target.IsOk() ? tree_->GetItemData(target) : nullptr;
        if (auto* op = dynamic_cast<OpTreeItemData*>(data))
            ShowPropertyPanel(op->operation);
        else if (auto* out = dynamic_cast<OutputTreeItemData*>(data))
            ShowOutputPanel(out->setId, out->kind);
        else
            ClearPropertyPanel();
    }
}

// Matches the entries with the node's present children by position, fixes what differs, and calls
// itself for groups. An entry with a negative operation is a group.
void MeshTree::FillChildren(const wxTreeItemId& parent, const std::vector<GroupTreeEntry>& entries, int current,
                            Remembered& remembered) {
    // The IDs are gathered first, because the cookie of a running GetNextChild loop cannot be
    // relied on once children are deleted.
    std::vector<wxTreeItemId> existing;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree_->GetFirstChild(parent, cookie); child.IsOk();
         child = tree_->GetNextChild(parent, cookie))
        existing.push_back(child);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const GroupTreeEntry& entry = entries[i];
        const bool isGroup = entry.operation < 0;
        wxTreeItemId node;
        if (i < existing.size()) {
            const bool existingGroup = dynamic_cast<GroupTreeItemData*>(tree_->GetItemData(existing[i])) != nullptr;
            if (existingGroup == isGroup) {
                node = existing[i];
            } else {
                // New nodes are only appended, so when a node is of the wrong type all later
                // siblings go with it to keep the order. With children operation, operation, group
                // and entries operation, group, the types differ at 1: children 2 and 1 are
                // deleted and a new group node is appended.
                for (std::size_t k = existing.size(); k-- > i;) tree_->Delete(existing[k]);
                existing.resize(i);
            }
        }
        if (!node.IsOk()) {
            node = tree_->AppendItem(parent, wxString());
            // Keeps the list of nodes aligned with the entries, so that the loop at the end finds
            // just the surplus.
            existing.push_back(node);
        }

        // For an operation entry this is the operation itself, for a group the first one in it.
        MeshItem* first = list_.operations[entry.first].get();
        if (!isGroup) {
            FillOperationNode(node, first, current < 0 || entry.operation <= current, remembered);
            continue;
        }
        const wxString label = wxString::FromUTF8(GroupPathLeaf(entry.path));
        if (tree_->GetItemText(node) != label) tree_->SetItemText(node, label);
        if (tree_->GetItemImage(node) != kGroupIcon) tree_->SetItemImage(node, kGroupIcon);
        MeshItem* last = list_.operations[entry.last].get();
        auto* data = dynamic_cast<GroupTreeItemData*>(tree_->GetItemData(node));
        if (!data || data->path != entry.path || data->first != first || data->last != last)
            tree_->SetItemData(node, new GroupTreeItemData(entry.path, first, last));
        // A group counts as applied as soon as its first operation does: with current 4, a group
        // of operations 3 to 6 keeps the normal colour although 5 and 6 are grey.
        const bool applies = current < 0 || entry.first <= current;
        tree_->SetItemTextColour(node, applies ? tree_->GetForegroundColour() : InactiveColour());
        // The first node with the pending path is kept; a pending operation, in contrast, is
        // stored without this test.
        if (!remembered.preferred.IsOk() && !pendingGroup_.empty() && entry.path == pendingGroup_)
            remembered.preferred = node;
        if (remembered.group && remembered.groupPath == entry.path && remembered.groupFirst == first)
            remembered.fallback = node;
        // The children are filled before the expansion is set, since a node without children has
        // nothing to expand.
        FillChildren(node, entry.children, current, remembered);
        const bool wantExpanded = expanded_.count(entry.path) > 0;
        if (wantExpanded && !tree_->IsExpanded(node))
            tree_->Expand(node);
        else if (!wantExpanded && tree_->IsExpanded(node))
            tree_->Collapse(node);
    }
    // Deletes the nodes left over when there are now fewer entries than children.
    for (std::size_t k = existing.size(); k-- > entries.size();) tree_->Delete(existing[k]);
}

// Updates one operation node and, below it, a child for each set the operation made. Text and icon
// are set only where they differ, which spares unchanged nodes a repaint.
void MeshTree::FillOperationNode(const wxTreeItemId& node, MeshItem* op, bool applies, Remembered& remembered) {
    const wxString label = wxString::FromUTF8(op->name);
    if (tree_->GetItemText(node) != label) tree_->SetItemText(node, label);
    const int icon = MeshOperationIcon(op->typeCode);
    if (tree_->GetItemImage(node) != icon) tree_->SetItemImage(node, icon);
    auto* data = dynamic_cast<OpTreeItemData*>(tree_->GetItemData(node));
    if (!data || data->operation != op) tree_->SetItemData(node, new OpTreeItemData(op));
    const wxColour colour = applies ? tree_->GetForegroundColour() : InactiveColour();
    tree_->SetItemTextColour(node, colour);
    if (op == pendingOperation_) remembered.preferred = node;
    if (op == remembered.operation) remembered.fallback = node;

    std::vector<wxTreeItemId> existing;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree_->GetFirstChild(node, cookie); child.IsOk(); child = tree_->GetNextChild(node, cookie))
        existing.push_back(child);
    const MeshData& mesh = std::as_const(project_).Mesh();
    std::size_t i = 0;
    for (const OutputSet& out : op->outputSets) {
        // All children here are set nodes, so any of them can be reused by position with no test
        // of its type.
        const wxTreeItemId child = i < existing.size() ? existing[i] : tree_->AppendItem(node, wxString());
        ++i;
        const NamedSet* set = FindNamedSet(mesh, out.kind, out.setId);
        // The name comes from the present mesh, so a set it does not hold, such as one of an
        // operation not applied, has no name to show.
        const wxString setLabel = set ? wxString::FromUTF8(set->name) : wxString("<unknown>");
        if (tree_->GetItemText(child) != setLabel) tree_->SetItemText(child, setLabel);
        const int setIcon = OutputSetIcon(out.kind);
        if (tree_->GetItemImage(child) != setIcon) tree_->SetItemImage(child, setIcon);
        auto* outData = dynamic_cast<OutputTreeItemData*>(tree_->GetItemData(child));
        if (!outData || outData->setId != out.setId || outData->kind != out.kind)
            tree_->SetItemData(child, new OutputTreeItemData(out.setId, out.kind));
        tree_->SetItemTextColour(child, colour);
        // The first match is kept if several operations list the same set.
        if (remembered.setKind == out.kind && remembered.setId == out.setId && !remembered.fallback.IsOk())
            remembered.fallback = child;
    }
    for (std::size_t k = existing.size(); k-- > i;) tree_->Delete(existing[k]);
}

// ---- Selection and forms ------------------------------------------------------------

void MeshTree::OnSelectionChanged(wxTreeEvent&) {
    const wxTreeItemId item = GetSelectedItem();
    wxTreeItemData* data = item.IsOk() ? tree_->GetItemData(item) : nullptr;
    if (auto* op = dynamic_cast<OpTreeItemData*>(data))
        ShowPropertyPanel(op->operation);
    else if (auto* out = dynamic_cast<OutputTreeItemData*>(data))
        ShowOutputPanel(out->setId, out->kind);
    else
        ClearPropertyPanel();
    ApplySelectionHighlight();
}

void MeshTree::ShowPropertyPanel(MeshItem* operation) {
    propertyPanel_->Freeze();
    ClearPropertyPanel();
    // Has to go before the new form can ask for it: the kept mesh may belong to another operation.
    meshBefore_->Drop();  // a new editing session
    // An operation no longer in the list leaves the panel empty and is not read.
    const int index = IndexOf(operation);
    if (index >= 0) {
        // This callback and the next stay on the operation after the method returns, so each looks
        // the operation up again when called: by then it may have moved in the list or left it.
        operation->onChanged = [this, operation] {
            if (IndexOf(operation) < 0) return;
            DropSnapshotsFrom(operation, false);
            if (deferredReplay_) deferredReplay_();
        };
        operation->buildMeshBefore = [this, operation]() -> std::shared_ptr<const MeshData> {
            const int at = IndexOf(operation);
            return at < 0 ? nullptr : meshBefore_->Get(list_, at, project_);
        };
        // The set pickers of the form mark the sets this or a later operation made.
        if (Applies(index))
            project_.setIdLimits = operation->setIdMarks;
        else
            project_.setIdLimits.fill(INT_MAX);
        wxWindow* form = formFactory ? formFactory(*operation, propertyPanel_, project_) : nullptr;
        // The limits sit in the shared project and are meant for building this form, so they are
        // lifted as soon as the factory returns.
        project_.setIdLimits.fill(INT_MAX);
        // The session ends with the form: what it kept goes with it.
        if (form)
            form->Bind(wxEVT_DESTROY, [form, cache = std::weak_ptr<MeshBeforeCache>(meshBefore_)](wxWindowDestroyEvent& e) {
                // Destroy events of the form's child controls travel up to it as well; only the
                // form's own one ends the session.
                if (e.GetEventObject() == form)
                    if (const std::shared_ptr<MeshBeforeCache> kept = cache.lock()) kept->Drop();
                e.Skip();
            });
        SetPropertyPanel(form, wxString::FromUTF8(MeshOperationTitle(operation->typeCode)));
    }
    propertyPanel_->Thaw();
}

void MeshTree::ShowSelectedPropertyPanel() {
    const wxTreeItemId item = GetSelectedItem();
    if (!item.IsOk()) return;
    if (auto* op = dynamic_cast<OpTreeItemData*>(tree_->GetItemData(item))) ShowPropertyPanel(op->operation);
}

// Works out what the selection stands for, then passes preview, handles and highlight to the
// views. All three are set on each call, empty where there is nothing, so nothing of the previous
// selection stays behind.
void MeshTree::ApplySelectionHighlight() {
    TreesHost* host = FindTreesHost(this);
    if (!host) return;
    int kind = -1;
    int setId = -1;
    const OperationPreview* preview = nullptr;
    MeshItem* handlesOf = nullptr;
    const wxTreeItemId item = GetSelectedItem();
    wxTreeItemData* data = item.IsOk() ? tree_->GetItemData(item) : nullptr;
    if (auto* op = dynamic_cast<OpTreeItemData*>(data)) {
        const int index = IndexOf(op->operation);
        // An operation after the current one shows nothing, since its result is not in the mesh.
        if (index >= 0 && Applies(index)) {
            handlesOf = op->operation;
            const auto* output = dynamic_cast<const MeshItemOutput*>(op->operation);
            // The operation's own output set comes first, then the first of its listed sets, and
            // for a transform with neither, the set it works on.
            if (output && output->outputSetId >= 0) {
                kind = output->outputKind;
                setId = output->outputSetId;
            } else if (!op->operation->outputSets.empty()) {
                kind = op->operation->outputSets.front().kind;
                setId = op->operation->outputSets.front().setId;
            } else if (const auto* transform = dynamic_cast<const MeshItemSetTransform*>(op->operation)) {
                // A kind outside 0 to 3, such as -1, is taken as Line.
                kind = transform->setKind >= 0 && transform->setKind <= 3 ? transform->setKind : SetKind::Line;
                setId = transform->setId;
                if (!transform->preview.before.empty()) preview = &transform->preview;
            }
        }
    } else if (auto* out = dynamic_cast<OutputTreeItemData*>(data)) {
        // A set node hangs below the operation that made it, and the set is shown only if that
        // operation applies.
        auto* owner = dynamic_cast<OpTreeItemData*>(tree_->GetItemData(tree_->GetItemParent(item)));
        const int index = owner ? IndexOf(owner->operation) : -1;
        if (index >= 0 && Applies(index)) {
            kind = out->kind;
            setId = out->setId;
        }
    }
    host->SetOperationPreviewInViews(preview);
    // The callback keeps the pointer for later drags; OnEditHandleDragged checks that the
    // operation is still in the list.
    if (handlesOf)
        host->SetEditHandlesInViews(EditHandlesForViews(*handlesOf),
                                    [this, handlesOf](int index, const double* values, bool final) {
                                        OnEditHandleDragged(handlesOf, index, values, final);
                                    });
    else
        host->SetEditHandlesInViews({}, {});
    const MeshData& mesh = std::as_const(project_).Mesh();
    const NamedSet* set = FindNamedSet(mesh, kind, setId);
    // A preview takes the place of the highlight. A negative setIndex means there is no set in the
    // library to ask for.
    if (preview || !mesh.library || !set || set->setIndex < 0) {
        host->ClearHighlightInViews();
        return;
    }
    const Lattisor::ILattisor& library = *mesh.library;
    // The library calls below take this index, not the set ID.
    const int index = set->setIndex;
    if (kind == SetKind::Face) {
        std::vector<PickedEntity> faces;
        const int count = library.GetNumberOfFacesInSet(index);
        for (int i = 0; i < count; ++i) {
            // A face is named by three values, its source, element and face number, so face sets
            // cannot go through the plain ID list used for the other kinds.
            faces.push_back({library.GetFaceSetFaceSource(index, i), library.GetFaceSetFaceElement(index, i),
                             library.GetFaceSetFaceNumber(index, i)});
        }
        host->HighlightEntitiesInViews(faces);
        return;
    }
    int count = 0;
    const int* members = nullptr;
    switch (kind) {
        case SetKind::Vertex:
            count = library.GetNumberOfVertexElementsInSet(index);
            members = library.GetVertexElementSetElements(index, 0);
            break;
        case SetKind::Line:
            count = library.GetNumberOfLineElementsInSet(index);
            members = library.GetLineElementSetElements(index);
            break;
        case SetKind::Surface:
            count = library.GetNumberOfSurfaceElementsInSet(index);
            members = library.GetSurfaceElementSetElements(index);
            break;
        default:
            count = library.GetNumberOfVolumeElementsInSet(index);
            members = library.GetVolumeElementSetElements(index);
            break;
    }
    std::vector<std::int32_t> list;
    // Copies the library's array; with a null pointer or a count of zero the list stays empty.
    if (members && count > 0) list.assign(members, members + count);
    // The views get the kind plus one: a surface set, kind 2, is passed as 3.
    host->HighlightSetInViews(kind + 1, list);
}

void MeshTree::OnEditHandleDragged(MeshItem* operation, int index, const double values[3], bool final) {
    // The operation may have gone since the handles were handed over.
    if (IndexOf(operation) < 0) return;
    // Snapshots are dropped and a replay requested only if the drag reports a change.
    if (ApplyEditHandleDrag(*operation, index, values)) {
        DropSnapshotsFrom(operation, false);
        if (deferredReplay_) deferredReplay_();
    }
    // Rebuilding the form waits for the release, so it is not done for each step of the drag.
    if (final) ShowSelectedPropertyPanel();
}

void MeshTree::OnItemActivated(wxTreeEvent& event) {
    auto* op = dynamic_cast<OpTreeItemData*>(tree_->GetItemData(event.GetItem()));
    if (!op) return;
    const int index = IndexOf(op->operation);
    // Activating the operation that is already current causes no replay.
    if (index < 0 || index == list_.current) return;
    list_.current = index;
    // Runs to its end before returning, so the form below is built on the replayed mesh.
    if (replay_) replay_();
    ShowSelectedPropertyPanel();
}

void MeshTree::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_F2) {
        const wxTreeItemId item = GetSelectedItem();
        wxTreeItemData* data = item.IsOk() ? tree_->GetItemData(item) : nullptr;
        // Operations and groups can be renamed; on a set node F2 is consumed without effect.
        if (dynamic_cast<OpTreeItemData*>(data) || dynamic_cast<GroupTreeItemData*>(data)) tree_->EditLabel(item);
        return;
    }
    if (key == WXK_DELETE) {
        DeleteSelection();
        return;
    }
    // Key-down events give letters in upper case whether or not Shift is held, so this also
    // matches a plain g.
    if (key == 'G' && event.ControlDown()) {
        GroupSelected();
        return;
    }
    // Keys not handled above go on to the tree control, which needs them for moving the selection.
    event.Skip();
}

void MeshTree::OnExpansion(wxTreeEvent& event) {
    // Comes before the returns, so the control's own handling goes on in all cases.
    event.Skip();
    if (refreshing_) return;
    auto* group = dynamic_cast<GroupTreeItemData*>(tree_->GetItemData(event.GetItem()));
    // Only groups have their expansion kept, by path, for the next refresh.
    if (!group) return;
    if (event.GetEventType() == wxEVT_TREE_ITEM_EXPANDED)
        expanded_.insert(group->path);
    else
        expanded_.erase(group->path);
}
