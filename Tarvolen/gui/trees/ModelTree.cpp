/*
 * Shows the model items in a two-level tree, categories above items, and keeps the property panel
 * and the 3D highlight in step with the selection. Nodes hold plain pointers into the item list,
 * so a deletion first clears selection, panel and highlight, then removes the items, then rebuilds
 * the tree. A selection change opens the item's panel and translates the item into a named set or
 * markers for the views. Edits made in the panel come back through callbacks placed on the item,
 * while label edits go through the name check.
 */
#include "trees/ModelTree.h"

#include <algorithm>
#include <set>

#include <wx/menu.h>

#include "document/ProjectData.h"
#include "formulas/Parameters.h"
#include "items/ModelItemEditing.h"
#include "trees/ModelMarkers.h"
#include "trees/TreeNames.h"
#include "trees/TreeTables.h"
#include "trees/TreesHost.h"

// The list is held by reference and must outlive the tree. Selection changes are bound to a member
// function, not a lambda, so that RefreshTree can unbind and rebind the same handler.
ModelTree::ModelTree(wxWindow* parent, ProjectData& project, ModelItemList& items)
    : TreePanelBase(parent, "Model", wxTR_MULTIPLE), project_(project), items_(items) {
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &ModelTree::OnSelectionChanged, this);
    tree_->Bind(wxEVT_TREE_ITEM_MENU, [this](wxTreeEvent& event) {
        std::unique_ptr<wxMenu> menu = BuildContextMenu(event.GetItem());
        if (menu && menu->GetMenuItemCount() > 0) PopupMenu(menu.get());
    });
    tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, &ModelTree::OnEndLabelEdit, this);
    tree_->Bind(wxEVT_KEY_DOWN, &ModelTree::OnKeyDown, this);
    BindCommonEvents();
}

// The returned pointer stays valid while the list grows, because the list owns its items through
// unique pointers.
ModelItem* ModelTree::AddItem(std::unique_ptr<ModelItem> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
}

void ModelTree::RefreshTree() {
    // The handler is off during the rebuild; otherwise clearing and reselecting nodes would open
    // panels and change highlights midway.
    tree_->Unbind(wxEVT_TREE_SEL_CHANGED, &ModelTree::OnSelectionChanged, this);
    // Categories are remembered by label. One that was known but not expanded stays collapsed; one
    // that was not there before opens. A category that lost its last item therefore opens again
    // when it returns.
    std::set<wxString> known;
    std::set<wxString> expanded;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree_->GetFirstChild(root_, cookie); c.IsOk(); c = tree_->GetNextChild(root_, cookie)) {
        known.insert(tree_->GetItemText(c));
        if (tree_->IsExpanded(c)) expanded.insert(tree_->GetItemText(c));
    }
    // The selected items stay selected, and the one whose panel was open gets
    // it again, built afresh (the sets it offers may have changed).
    const std::vector<ModelItem*> selected = GetSelectedItems();
    const bool panelShown = selected.size() == 1 && !propertyPanel_->GetChildren().IsEmpty();
    ResetRoot("Model");
    ClearPropertyPanel();
    for (const ModelCategory& category : ModelCategories()) {
        std::vector<ModelItem*> members;
        for (const auto& item : items_)
            if (item && item->typeCode == category.typeCode) members.push_back(item.get());
        if (members.empty()) continue;
        const wxTreeItemId node = tree_->AppendItem(root_, category.label);
        tree_->SetItemBold(node);
        for (ModelItem* item : members)
            tree_->AppendItem(node, wxString::FromUTF8(item->name), -1, -1, new ModelOpTreeItemData(item));
        if (expanded.count(category.label) || !known.count(category.label)) tree_->Expand(node);
    }
    // An item that has left the list has no node any more and drops out here; FindItemNode
    // compares pointers without looking into the item.
    std::vector<ModelItem*> kept;
    for (ModelItem* item : selected)
        if (const wxTreeItemId node = FindItemNode(item); node.IsOk()) {
            tree_->SelectItem(node);
            kept.push_back(item);
        }
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &ModelTree::OnSelectionChanged, this);
    // With the handler off, reselecting did not open a panel, so it is opened here, and only if
    // exactly one item is still selected.
    if (panelShown && kept.size() == 1) ShowPropertyPanel(kept.front());
}

// Searches exactly two levels, categories and then their items, and returns an invalid id if the
// item has no node.
wxTreeItemId ModelTree::FindItemNode(const ModelItem* item) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree_->GetFirstChild(root_, cookie); c.IsOk(); c = tree_->GetNextChild(root_, cookie)) {
        wxTreeItemIdValue inner;
        for (wxTreeItemId n = tree_->GetFirstChild(c, inner); n.IsOk(); n = tree_->GetNextChild(c, inner))
            if (auto* data = dynamic_cast<ModelOpTreeItemData*>(tree_->GetItemData(n)); data && data->item == item)
                return n;
    }
    return {};
}

void ModelTree::OnSelectionChanged(wxTreeEvent&) {
    const wxTreeItemId node = GetSelectedItem();
    if (node.IsOk()) {
        auto* data = dynamic_cast<ModelOpTreeItemData*>(tree_->GetItemData(node));
        // A category node carries no item, and the null passed on then leaves the panel empty.
        ShowPropertyPanel(data ? data->item : nullptr);
    } else {
        ClearPropertyPanel();
    }
    ApplySelectionHighlight();
}

void ModelTree::ShowPropertyPanel(ModelItem* item) {
    // Freeze and Thaw must stay paired, so nothing between them may return early.
    propertyPanel_->Freeze();
    ClearPropertyPanel();
    if (item) {
        // The callbacks are set before the factory runs, so the new panel finds them in place.
        // They capture the item and this tree as plain pointers and may be called only while both
        // exist.
        item->nameTaken = [this, item](const std::string& name) { return IsNameTaken(item, name); };
        item->onChanged = [this, item] {
            TreesHost* host = FindTreesHost(this);
            if (!host) return;
            host->LogModelItemExecution(*item);
            // The node is looked up on each change, because a rebuild may have replaced the one
            // that existed when the panel opened.
            const wxTreeItemId node = FindItemNode(item);
            if (node.IsOk()) tree_->SetItemText(node, wxString::FromUTF8(item->name));
            ApplySelectionHighlight();
        };
        wxWindow* panel = panelFactory ? panelFactory(*item, propertyPanel_, project_) : nullptr;
        SetPropertyPanel(panel, wxString());
    }
    propertyPanel_->Thaw();
}

// Shows the selected item in the views. Structures and boundaries yield a set (kind and id);
// constraints, MPCs, forces and pressures yield markers. With no item, or no definition under its
// id, kind stays -1 and the markers stay empty, which clears the earlier highlight.
void ModelTree::ApplySelectionHighlight() {
    TreesHost* host = FindTreesHost(this);
    if (!host) return;
    const wxTreeItemId node = GetSelectedItem();
    auto* data = node.IsOk() ? dynamic_cast<ModelOpTreeItemData*>(tree_->GetItemData(node)) : nullptr;
    const MeshData& mesh = std::as_const(project_).Mesh();
    int kind = -1;
    int setId = -1;
    ModelMarkers markers;
    if (data) {
        const ModelItem& item = *data->item;
        switch (item.typeCode) {
            case 3:
                // The comma joins both assignments into the one statement under the if, so kind
                // and setId are either both set or both left at -1. The other set cases do the
                // same.
                if (const auto* def = FindById(project_.shellStructures, item.id)) kind = SetKind::Surface, setId = def->surfaceSetId;
                break;
            case 4:
                if (const auto* def = FindById(project_.solidStructures, item.id)) kind = SetKind::Volume, setId = def->volumeSetId;
                break;
            case 11:
                if (const auto* def = FindById(project_.beamStructures, item.id)) kind = SetKind::Line, setId = def->lineSetId;
                break;
            case 5:
                if (const auto* def = FindById(project_.boundaries, item.id)) kind = SetKind::Face, setId = def->faceSetId;
                break;
            case 6:
                if (const auto* def = FindById(project_.constraints, item.id)) markers = ConstraintMarkers(*def, mesh);
                break;
            case 9:
                if (const auto* def = FindById(project_.mpcs, item.id)) markers = MpcMarkers(*def, mesh);
                break;
            case 7:
                if (const auto* def = FindById(project_.forces, item.id)) markers = ForceMarkers(*def, mesh);
                break;
            case 8:
                if (const auto* def = FindById(project_.pressures, item.id)) markers = PressureMarkers(*def, mesh);
                break;
            default: break;
        }
    }
    // A selected shell or beam structure is drawn thick.
    const int typeCode = data ? data->item->typeCode : -1;
    // Both ids are passed on each call, -1 meaning none, so a structure drawn thick before is
    // released when something else is selected.
    host->SetHighlightedStructures(typeCode == 3 ? data->item->id : -1, typeCode == 11 ? data->item->id : -1);
    ShowHighlight(*host, kind, setId, markers);
    host->SetModelOverlaysInViews(markers.overlays);
}

void ModelTree::ShowHighlight(TreesHost& host, int kind, int setId, const ModelMarkers& markers) {
    const MeshData& mesh = std::as_const(project_).Mesh();
    // Without a set the markers decide: vertices come first, and faces are used only if there are
    // no vertices.
    if (kind < 0) {
        if (!markers.vertices.empty())
            host.HighlightSetInViews(1, markers.vertices);
        else if (!markers.faces.empty())
            host.HighlightEntitiesInViews(markers.faces);
        else
            host.ClearHighlightInViews();
        return;
    }
    const NamedSetMap* map = mesh.SetMap(kind);
    // Without a map the iterator is only a placeholder. The test below checks map before comparing
    // found, and that order must stay, since the comparison needs the map.
    const auto found = map ? map->sets.find(setId) : std::map<std::int32_t, NamedSet>::const_iterator();
    if (!mesh.library || !map || found == map->sets.end() || found->second.setIndex < 0) {
        host.ClearHighlightInViews();
        return;
    }
    const Lattisor::ILattisor& library = *mesh.library;
    const int index = found->second.setIndex;
    // A face needs three values (source, element and face number), so faces go out as picked
    // entities and not as a plain list of numbers.
    if (kind == SetKind::Face) {
        std::vector<PickedEntity> faces;
        for (int i = 0; i < library.GetNumberOfFacesInSet(index); ++i) {
            faces.push_back({library.GetFaceSetFaceSource(index, i), library.GetFaceSetFaceElement(index, i),
                             library.GetFaceSetFaceNumber(index, i)});
        }
        host.HighlightEntitiesInViews(faces);
        return;
    }
    // Count and members must be chosen by the same kind; whatever is neither surface nor volume is
    // read as a line set.
    const int count = kind == SetKind::Surface  ? library.GetNumberOfSurfaceElementsInSet(index)
                      : kind == SetKind::Volume ? library.GetNumberOfVolumeElementsInSet(index)
                                                : library.GetNumberOfLineElementsInSet(index);
    const int* members = kind == SetKind::Surface  ? library.GetSurfaceElementSetElements(index)
                         : kind == SetKind::Volume ? library.GetVolumeElementSetElements(index)
                                                   : library.GetLineElementSetElements(index);
    std::vector<std::int32_t> list;
    // The members are copied out of the library. An empty set still reaches the host as an empty
    // list.
    if (members && count > 0) list.assign(members, members + count);
    host.HighlightSetInViews(kind + 1, list);
}

// Case is ignored, so "Steel" and "steel" collide. The excepted item is skipped, which lets it
// keep its name or change only the case.
bool ModelTree::IsNameTaken(const ModelItem* except, const std::string& name) const {
    for (const auto& item : items_)
        if (item.get() != except && NamesEqualIgnoringCase(item->name, name)) return true;
    return false;
}

std::vector<ModelItem*> ModelTree::GetSelectedItems() const {
    std::vector<ModelItem*> selected;
    wxArrayTreeItemIds ids;
    tree_->GetSelections(ids);
    // Category nodes carry no item data and are skipped, so the result can be shorter than the
    // tree's selection.
    for (const wxTreeItemId id : ids)
        if (auto* data = dynamic_cast<ModelOpTreeItemData*>(tree_->GetItemData(id))) selected.push_back(data->item);
    return selected;
}

// Leaves the tree alone: the caller must clear selection and panel before and refresh after, as
// the node still points to the removed item until then.
void ModelTree::DeleteItem(ModelItem* item) { RemoveModelItem(items_, item, project_); }

void ModelTree::DeleteSelectedItems() {
    const std::vector<ModelItem*> selected = GetSelectedItems();
    if (selected.empty()) return;
    // One item goes without a question; from two on the user is asked once for all.
    if (selected.size() >= 2 &&
        !prompts.AskYesNo(this, wxString::Format("Delete the %d selected model items?", static_cast<int>(selected.size())),
                          "Delete Model Items"))
        return;
    // The highlight code reads the selected item, so the selection is emptied while the items
    // still exist. The pointers gathered above are what the deletion then works from.
    tree_->UnselectAll();
    ClearPropertyPanel();
    ApplySelectionHighlight();
    for (ModelItem* item : selected) DeleteItem(item);
    RefreshTree();
}

std::unique_ptr<wxMenu> ModelTree::BuildContextMenu(const wxTreeItemId& node) {
    if (!node.IsOk()) return nullptr;
    wxArrayTreeItemIds selected;
    tree_->GetSelections(selected);
    const bool inSelection = std::find(selected.begin(), selected.end(), node) != selected.end();
    auto menu = std::make_unique<wxMenu>();
    auto add = [m = menu.get()](const wxString& label, std::function<void()> action) {
        const int id = wxWindow::NewControlId();
        m->Append(id, label);
        m->Bind(wxEVT_MENU, [action](wxCommandEvent&) { action(); }, id);
    };
    if (selected.size() > 1 && inSelection) {
        // The selection may consist of category nodes alone, which leaves nothing to delete and so
        // no menu.
        if (GetSelectedItems().empty()) return nullptr;
        add("Delete\tDel", [this] { DeleteSelectedItems(); });
        return menu;
    }
    auto* data = dynamic_cast<ModelOpTreeItemData*>(tree_->GetItemData(node));
    if (!data) return nullptr;
    ModelItem* item = data->item;
    add("Rename\tF2", [this, node] { tree_->EditLabel(node); });
    add("Delete\tDel", [this, item] {
        tree_->UnselectAll();
        ClearPropertyPanel();
        ApplySelectionHighlight();
        DeleteItem(item);
        RefreshTree();
    });
    return menu;
}

// No refresh is needed after a success: returning true lets the control keep the label the user
// typed.
bool ModelTree::RenameItem(ModelItem* item, const std::string& name) {
    if (!name.empty() && !IsNameTaken(item, name)) {
        item->Rename(name, project_);
        return true;
    }
    const wxString message = name.empty() ? wxString(kEmptyNameMessage)
                                          : wxString::FromUTF8(TakenNameMessage("model item", name));
    // Shown after the label event, with the text captured by value because this call has ended by
    // then.
    CallAfter([this, message] { prompts.Inform(this, message, "Rename Model Item"); });
    return false;
}

void ModelTree::OnEndLabelEdit(wxTreeEvent& event) {
    if (event.IsEditCancelled()) return;
    auto* data = dynamic_cast<ModelOpTreeItemData*>(tree_->GetItemData(event.GetItem()));
    // A category has no item, so editing its label is vetoed just like a refused name.
    if (!data || !RenameItem(data->item, event.GetLabel().utf8_string())) event.Veto();
}

void ModelTree::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F2) {
        const wxTreeItemId node = GetSelectedItem();
        // Category nodes have no data, so F2 does not open an editor on them.
        if (node.IsOk() && tree_->GetItemData(node)) tree_->EditLabel(node);
        return;
    }
    if (event.GetKeyCode() == WXK_DELETE) {
        DeleteSelectedItems();
        return;
    }
    // Keys not handled here go on to the control, which keeps its own keyboard navigation.
    event.Skip();
}
