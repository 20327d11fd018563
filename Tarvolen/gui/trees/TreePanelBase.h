// The common frame of the tree tabs: a splitter with the tree control above
// and a scrollable property panel below, in which the selected item's editor
// is shown; and the image list of a tree made from an icon sheet (square cells
// of 128 pixels, 8 a row, read row by row).
#pragma once

#include <cstddef>

#include <wx/imaglist.h>
#include <wx/scrolwin.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>

class wxPanel;

class TreePanelBase : public wxSplitterWindow {
public:
    // extraTreeStyle: wxTR_MULTIPLE for the mesh and model trees.
    TreePanelBase(wxWindow* parent, const wxString& rootLabel, long extraTreeStyle);

    wxTreeCtrl* Tree() const { return tree_; }
    wxScrolledWindow* PropertyPanel() const { return propertyPanel_; }
    wxTreeItemId RootItem() const { return root_; }

    // Destroys the property panel's windows (their pickers end their own
    // picks) and removes its sizer.
    void ClearPropertyPanel();
    // The selected item when exactly one is selected; otherwise invalid.
    wxTreeItemId GetSelectedItem() const;
    // Lays the property panel out with an optional bold title above the
    // content window (a child of the property panel; may be null).
    void SetPropertyPanel(wxWindow* content, const wxString& title);
    // Shows the tree's selection in the 3D views; the base shows nothing.
    virtual void ApplySelectionHighlight() {}

protected:
    // A click on empty tree space clears the selection, the property panel
    // and the highlight; every click still reaches the tree control.
    void BindCommonEvents();
    // Deletes every item and adds the hidden root again.
    void ResetRoot(const wxString& rootLabel);

    wxPanel* treeHost_ = nullptr;
    wxTreeCtrl* tree_ = nullptr;
    wxTreeItemId root_;
    wxScrolledWindow* propertyPanel_ = nullptr;
};

// Scrolls the area, in whole scroll steps, so that the control (a window
// somewhere below it) lies inside the part on show.
void ScrollIntoView(wxScrolledWindow* area, wxWindow* control);

// Lays a panel out again after its content changed (rows added, a part shown
// or hidden): the window and its parents up to the first scrolled window,
// whose scrolled area is then fitted to the new content.
void RelayoutInScrolledArea(wxWindow* window);

// A new image list (owned by the caller) with one icon of 20 device-independent
// pixels per cell of the PNG icon sheet; empty when the sheet does not decode.
wxImageList* CreateTreeImageList(const unsigned char* png, std::size_t size, wxWindow* window);
