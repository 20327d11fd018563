// The "Report" tab: the report pages as a flat list. Selecting a page makes
// it current; the context menu and keys add, rename, delete and move pages.
// The page list and its operations belong to the main frame (TreesHost); the
// tree only mirrors it, rebuilt after the event that changed it.
#pragma once

#include <memory>

#include <wx/panel.h>
#include <wx/treectrl.h>

#include "trees/TreePrompts.h"

class wxMenu;

class ReportPageItemData : public wxTreeItemData {
public:
    explicit ReportPageItemData(int i) : index(i) {}
    int index;
};

class ReportTree : public wxPanel {
public:
    explicit ReportTree(wxWindow* parent);

    // Posts one rebuild; returns at once.
    void RefreshTree();
    void RebuildTree();
    wxTreeCtrl* Tree() const { return tree_; }
    // The context menu of a page's item with its handlers bound on it, or null.
    std::unique_ptr<wxMenu> BuildContextMenu(const wxTreeItemId& item);
    // Renames as the end of a label edit does; false (refusal shown after the
    // event) when refused.
    bool RenamePage(int index, const std::string& name);

    TreePrompts prompts;

private:
    void OnKeyDown(wxKeyEvent& event);
    int SelectedPage() const;

    wxTreeCtrl* tree_ = nullptr;
    bool rebuilding_ = false;
};
