#include "trees/TreePanelBase.h"

#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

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
        auto* label = new wxStaticText(propertyPanel_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                       "staticText");
        // The text is set after the bold font, so that its size is that of the bold text.
        label->SetFont(label->GetFont().Bold());
        label->SetLabel(title);
        // GTK wraps a label narrower than its text: the title keeps one line.
        label->SetMinSize(wxSize(label->GetTextExtent(title).GetWidth() + 4, -1));
        sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    }
    if (content) sizer->Add(content, 1, wxEXPAND);
    propertyPanel_->SetSizer(sizer);
    propertyPanel_->FitInside();
    propertyPanel_->Layout();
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
