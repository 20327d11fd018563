// The "Model" tab: the project's model items by category (materials,
// properties, structures, constraints, loads, boundaries), the selected
// item's panel below, renaming and deleting, and the selection's sets shown
// in the 3D views. The list belongs to the main frame; the tree works on it by
// reference.
#pragma once

#include <functional>
#include <vector>

#include "items/ItemLists.h"
#include "trees/TreePanelBase.h"
#include "trees/TreePrompts.h"

class ProjectData;
class TreesHost;
class wxMenu;
struct ModelMarkers;

class ModelOpTreeItemData : public wxTreeItemData {
public:
    explicit ModelOpTreeItemData(ModelItem* i) : item(i) {}
    ModelItem* item;
};

class ModelTree : public TreePanelBase {
public:
    ModelTree(wxWindow* parent, ProjectData& project, ModelItemList& items);

    // Appends the item and takes it; no refresh.
    ModelItem* AddItem(std::unique_ptr<ModelItem> item);
    // Rebuilds the categories; a category the user collapsed stays collapsed,
    // a new one opens expanded. Nothing is selected afterwards.
    void RefreshTree();
    wxTreeItemId FindItemNode(const ModelItem* item) const;
    void ShowPropertyPanel(ModelItem* item);
    void ApplySelectionHighlight() override;
    bool IsNameTaken(const ModelItem* except, const std::string& name) const;
    std::vector<ModelItem*> GetSelectedItems() const;
    void DeleteItem(ModelItem* item);
    void DeleteSelectedItems();
    // The context menu of the item with its handlers bound on it, or null.
    std::unique_ptr<wxMenu> BuildContextMenu(const wxTreeItemId& item);
    // Renames as the end of a label edit does; false (refusal shown after the
    // event) when refused.
    bool RenameItem(ModelItem* item, const std::string& name);

    // The panel of an item (a child of parent), or null; set by the window
    // layer of the item panels.
    std::function<wxWindow*(ModelItem&, wxWindow* parent, ProjectData&)> panelFactory;
    TreePrompts prompts;

private:
    void OnSelectionChanged(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // The set (kind, id; kind -1 for none) or else the markers' vertices or
    // faces, highlighted in the views.
    void ShowHighlight(TreesHost& host, int kind, int setId, const ModelMarkers& markers);

    ProjectData& project_;
    ModelItemList& items_;
};
