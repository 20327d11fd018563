#include "shell/DocumentViews.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

wxString ViewBaseName(ViewType type) {
    switch (type) {
        case kView3D: return "3D View";
        case kView2D: return "2D View";
        case kViewTable: return "Table View";
        default: return wxString();
    }
}

wxWindow* MakeDocumentView(ViewType type, wxWindow* parent, const wxString& name) {
    if (type == kView3D) return new ViewPlaceholder(parent, name);
    return nullptr;
}

ViewPlaceholder::ViewPlaceholder(wxWindow* parent, const wxString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "view") {
    SetBackgroundColour(wxColour(30, 30, 30));
    auto* label = new wxStaticText(this, wxID_ANY, name);
    label->SetForegroundColour(wxColour(200, 200, 200));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer();
    sizer->Add(label, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->AddStretchSpacer();
    SetSizer(sizer);
}
