#include "trees/TreePanelBase.h"

#include <algorithm>

#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "trees/TreesHost.h"

TreesHost* FindTreesHost(wxWindow* window) {
    return window ? dynamic_cast<TreesHost*>(wxGetTopLevelParent(window)) : nullptr;
}

TreePanelBase::TreePanelBase(wxWindow* parent, const wxString& rootLabel, long extraTreeStyle)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE, "splitter") {
    SetMinimumPaneSize(50);
    treeHost_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    tree_ = new wxTreeCtrl(treeHost_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS |
                               wxTR_EDIT_LABELS | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT | extraTreeStyle,
                           wxDefaultValidator, "treeCtrl");
    sizer->Add(tree_, 1, wxEXPAND);
    treeHost_->SetSizer(sizer);
    root_ = tree_->AddRoot(rootLabel);
    propertyPanel_ = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL,
                                          "panel");
    propertyPanel_->SetScrollRate(0, 5);
    // A control that takes the keyboard focus (Tab, a click at the edge) is
    // scrolled into view: once the focus has moved, so that a scrolled list
    // of the panel has shown the control in itself first.
    propertyPanel_->Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
        event.Skip();
        wxWeakRef<wxWindow> focused(event.GetWindow());
        CallAfter([this, focused] {
            if (focused && wxWindow::FindFocus() == focused.get()) ScrollIntoView(propertyPanel_, focused.get());
        });
    });
    SplitHorizontally(treeHost_, propertyPanel_, 0);
    SetSashGravity(0.5);
}

void TreePanelBase::ResetRoot(const wxString& rootLabel) {
    tree_->DeleteAllItems();
    root_ = tree_->AddRoot(rootLabel);
}

void TreePanelBase::BindCommonEvents() {
    tree_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        int flags = 0;
        const wxTreeItemId hit = tree_->HitTest(event.GetPosition(), flags);
        if (!hit.IsOk()) {
            if (tree_->HasFlag(wxTR_MULTIPLE))
                tree_->UnselectAll();
            else
                tree_->Unselect();
            ClearPropertyPanel();
            ApplySelectionHighlight();
        }
        event.Skip();
    });
}

void TreePanelBase::ClearPropertyPanel() {
    // A picker of the panel ends its own pick as its window goes; a pick that
    // another tree's panel started goes on (a refresh of this tree, after a
    // replay say, does not end it).
    propertyPanel_->SetSizer(nullptr);
    propertyPanel_->DestroyChildren();
}

wxTreeItemId TreePanelBase::GetSelectedItem() const {
    if (!tree_->HasFlag(wxTR_MULTIPLE)) return tree_->GetSelection();
    wxArrayTreeItemIds selected;
    return tree_->GetSelections(selected) == 1 ? selected[0] : wxTreeItemId();
}

void TreePanelBase::SetPropertyPanel(wxWindow* content, const wxString& title) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (!title.empty()) {
        // A title longer than the pane is wide ends in an ellipsis (the whole
        // title in its tip): it never widens the panel past the pane, which
        // would push the fields' buttons out of sight.
        auto* label = new wxStaticText(propertyPanel_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                       wxST_ELLIPSIZE_END, "staticText");
        label->SetFont(label->GetFont().Bold());
        label->SetLabel(title);
        label->SetToolTip(title);
        label->SetMinSize(wxSize(label->FromDIP(40), -1));
        sizer->Add(label, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    }
    if (content) sizer->Add(content, 1, wxEXPAND);
    propertyPanel_->SetSizer(sizer);
    propertyPanel_->FitInside();
    propertyPanel_->Layout();
}

void ScrollIntoView(wxScrolledWindow* area, wxWindow* control) {
    if (!area || !control || control == area) return;
    const wxSize view = area->GetClientSize();
    const wxRect rect(area->ScreenToClient(control->GetScreenPosition()), control->GetSize());
    int stepX = 0, stepY = 0;
    area->GetScrollPixelsPerUnit(&stepX, &stepY);
    int startX = 0, startY = 0;
    area->GetViewStart(&startX, &startY);
    // The shift in pixels that brings the control's span into a view span
    // (its start first when it is longer than the view), in whole steps.
    auto shift = [](int start, int length, int viewLength, int step) {
        int pixels = 0;
        if (start < 0 || length > viewLength)
            pixels = start;
        else if (start + length > viewLength)
            pixels = start + length - viewLength;
        return pixels >= 0 ? (pixels + step - 1) / step : -((-pixels + step - 1) / step);
    };
    const int newX = stepX > 0 ? std::max(0, startX + shift(rect.x, rect.width, view.x, stepX)) : startX;
    const int newY = stepY > 0 ? std::max(0, startY + shift(rect.y, rect.height, view.y, stepY)) : startY;
    if (newX != startX || newY != startY) area->Scroll(newX, newY);
}

void RelayoutInScrolledArea(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->GetParent()) {
        w->InvalidateBestSize();
        w->Layout();
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(w)) {
            scrolled->FitInside();
            break;
        }
        if (w->IsTopLevel()) break;
    }
}

wxImageList* CreateTreeImageList(const unsigned char* png, std::size_t size, wxWindow* window) {
    const int side = window ? window->FromDIP(20) : 20;
    wxImage sheet;
    if (png && size > 0) {
        wxMemoryInputStream stream(png, size);
        if (!sheet.LoadFile(stream, wxBITMAP_TYPE_PNG)) sheet = wxImage();
    }
    const int count = sheet.IsOk() ? (sheet.GetWidth() / 128) * (sheet.GetHeight() / 128) : 0;
    auto* list = new wxImageList(side, side, true, count);
    for (int i = 0; i < count; ++i) {
        wxImage cell = sheet.GetSubImage(wxRect((i % 8) * 128, (i / 8) * 128, 128, 128));
        if (side != 128) cell.Rescale(side, side, wxIMAGE_QUALITY_BICUBIC);
        list->Add(wxBitmap(cell));
    }
    return list;
}
