#include "forms/SetEditorPanel.h"

#include <cmath>
#include <utility>

#include <wx/button.h>
#include <wx/weakref.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "base/NumberText.h"
#include "document/ProjectData.h"
#include "forms/FormPrompts.h"
#include "forms/SetEditing.h"
#include "formulas/IdRanges.h"
#include "forms/TableEditing.h"
#include "items/MeshOperations.h"

namespace gui::forms {
namespace {

MeshItemElementSetEditor* ElementEditor(MeshItem& item) { return dynamic_cast<MeshItemElementSetEditor*>(&item); }
MeshItemCreateFaceSet* FaceEditor(MeshItem& item) { return dynamic_cast<MeshItemCreateFaceSet*>(&item); }

}  // namespace

SetEditorPanel* SetEditorPanel::Create(wxWindow* parent, MeshItem& item, ProjectData& project) {
    if (!ElementEditor(item) && !FaceEditor(item)) return nullptr;
    auto* panel = new SetEditorPanel(parent, item, project);
    panel->Build();
    return panel;
}

SetEditorPanel::SetEditorPanel(wxWindow* parent, MeshItem& item, ProjectData& project)
    : wxPanel(parent, wxID_ANY), item_(item), project_(project) {}

SetEditorPanel::~SetEditorPanel() {
    if (ElementPickService* service = ElementPicks()) {
        service->EndPicks(this);
        service->ClearHighlight(this);
    }
}

bool SetEditorPanel::Faces() const { return FaceEditor(item_) != nullptr; }

int SetEditorPanel::PickTarget() const {
    if (Faces()) return 5;
    return ElementEditor(item_)->ElementKind() + 1;
}

double* SetEditorPanel::Angle() const {
    if (auto* f = FaceEditor(item_)) return &f->propagationAngle;
    if (auto* v = dynamic_cast<MeshItemCreateVertexElementSet*>(&item_)) return &v->propagationAngle;
    if (auto* s = dynamic_cast<MeshItemCreateSurfaceElementSet*>(&item_)) return &s->propagationAngle;
    return nullptr;
}

bool& SetEditorPanel::RemoveFlag() const {
    if (auto* f = FaceEditor(item_)) return f->removeMode;
    return ElementEditor(item_)->removeMode;
}

void SetEditorPanel::Build() {
    const int border = 4;
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    count_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(count_, 0, wxALIGN_CENTER_VERTICAL);
    top->AddStretchSpacer();
    auto* clear = new wxButton(this, wxID_ANY, "Clear Set");
    top->Add(clear, 0);
    box->Add(top, 0, wxEXPAND | wxALL, border);

    auto* modeBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Mode");
    add_ = new wxToggleButton(modeBox->GetStaticBox(), wxID_ANY, "Add");
    remove_ = new wxToggleButton(modeBox->GetStaticBox(), wxID_ANY, "Remove");
    add_->SetValue(!RemoveFlag());
    remove_->SetValue(RemoveFlag());
    modeBox->Add(add_, 0, wxRIGHT, 4);
    modeBox->Add(remove_, 0);
    box->Add(modeBox, 0, wxEXPAND | wxALL, border);

    auto* typed = new wxStaticBoxSizer(wxHORIZONTAL, this, Faces() ? "By element ID:face ID" : "By element ID");
    idField_ = new wxTextCtrl(typed->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_PROCESS_ENTER);
    idField_->SetHint(Faces() ? "1:2, 3:4" : "1:100, 200, 300:400");
    auto* apply = new wxButton(typed->GetStaticBox(), wxID_ANY, "Apply");
    typed->Add(idField_, 1, wxEXPAND | wxRIGHT, 4);
    typed->Add(apply, 0);
    box->Add(typed, 0, wxEXPAND | wxALL, border);

    if (ElementPicks()) {
        auto* picking = new wxStaticBoxSizer(wxHORIZONTAL, this, "Picking");
        const bool propagation = Angle() != nullptr;
        const char* labels[4] = {Faces() ? "Single Face" : "Single Element", "Face Propagation", "Box Select",
                                 "Circle Select"};
        for (int mode = 0; mode < 4; ++mode) {
            if (mode == 1 && !propagation) continue;
            auto* button = new wxButton(picking->GetStaticBox(), wxID_ANY, labels[mode]);
            picking->Add(button, 0, wxRIGHT, 4);
            button->Bind(wxEVT_BUTTON, [this, mode](wxCommandEvent&) { StartPick(mode); });
        }
        box->Add(picking, 0, wxEXPAND | wxALL, border);
    }
    if (double* angle = Angle()) {
        auto* angleBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Propagation Angle");
        angleBox->Add(new wxStaticText(angleBox->GetStaticBox(), wxID_ANY, "Stop Angle"), 0,
                      wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        auto* field = new wxTextCtrl(angleBox->GetStaticBox(), wxID_ANY, wxString::FromUTF8(FormatGeneral(*angle)),
                                     wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        angleBox->Add(field, 1);
        const auto commit = [field, angle] {
            double v = 0.0;
            const std::string text = field->GetValue().utf8_string();
            if (ReadCDouble(text, v) == text.size() && !text.empty() && std::isfinite(v))
                *angle = v;
            else
                field->ChangeValue(wxString::FromUTF8(FormatGeneral(*angle)));
        };
        field->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
        field->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& event) {
            commit();
            event.Skip();
        });
        box->Add(angleBox, 0, wxEXPAND | wxALL, border);
    }

    list_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 200),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    box->Add(list_, 1, wxEXPAND | wxALL, border);
    auto* paging = new wxBoxSizer(wxHORIZONTAL);
    prev_ = new wxButton(this, wxID_ANY, "< Prev");
    pageLabel_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    next_ = new wxButton(this, wxID_ANY, "Next >");
    paging->Add(prev_, 0, wxRIGHT, 4);
    paging->Add(pageLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    paging->Add(next_, 0);
    box->Add(paging, 0, wxALL, border);
    SetSizer(box);

    clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClearSet(); });
    add_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SetRemoveMode(false); });
    remove_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SetRemoveMode(true); });
    apply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ApplyTypedText(idField_->GetValue()); });
    idField_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ApplyTypedText(idField_->GetValue()); });
    prev_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PreviousPage(); });
    next_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NextPage(); });
    ShowPage();
    Layout();
    Highlight();
}

void SetEditorPanel::SetRemoveMode(bool remove) {
    RemoveFlag() = remove;
    add_->SetValue(!remove);
    remove_->SetValue(remove);
}

void SetEditorPanel::ShowPage() {
    const MeshData& mesh = MeshBeforeOperation(item_, project_);
    const SetPage page = Faces() ? FaceSetPage(FaceEditor(item_)->faces, mesh, page_)
                                 : ElementSetPage(ElementEditor(item_)->members,
                                                  ElementIdsOfKind(mesh, ElementEditor(item_)->ElementKind()), page_);
    page_ = page.page;
    list_->ChangeValue(wxString::FromUTF8(page.listText));
    count_->SetLabel(wxString::FromUTF8(page.countLabel));
    pageLabel_->SetLabel(wxString::FromUTF8(page.pageLabel));
    prev_->Enable(page.prevEnabled);
    next_->Enable(page.nextEnabled);
    Layout();
}

void SetEditorPanel::PreviousPage() {
    if (page_ == 0) return;
    --page_;
    ShowPage();
}

void SetEditorPanel::NextPage() {
    ++page_;
    ShowPage();
}

void SetEditorPanel::Highlight() {
    ElementPickService* service = ElementPicks();
    if (!service) return;
    if (Faces())
        service->Highlight(this, PickTarget(), {}, FaceEditor(item_)->faces);
    else
        service->Highlight(this, PickTarget(), ElementEditor(item_)->members, {});
}

void SetEditorPanel::Changed() {
    if (item_.onChanged) item_.onChanged();
}

void SetEditorPanel::ApplyTypedText(const wxString& text) {
    const std::string typed = text.utf8_string();
    const MeshData& mesh = MeshBeforeOperation(item_, project_);
    const bool applied =
        Faces() ? ApplyTypedFaces(typed, mesh, RemoveFlag(), FaceEditor(item_)->faces)
                : ApplyTypedElementIds(typed, mesh, ElementEditor(item_)->ElementKind(), RemoveFlag(),
                                       ElementEditor(item_)->members);
    if (!applied) return;
    ShowPage();
    idField_->ChangeValue(wxEmptyString);
    Highlight();
    Changed();
}

void SetEditorPanel::ClearSet() {
    if (Faces())
        FaceEditor(item_)->faces.clear();
    else
        ElementEditor(item_)->members.clear();
    page_ = 0;
    ShowPage();
    Highlight();
    Changed();
}

void SetEditorPanel::StartPick(int mode) {
    ElementPickService* service = ElementPicks();
    if (!service) return;
    double* angle = Angle();
    wxWeakRef<SetEditorPanel> self(this);
    service->EndPicks(this);
    service->BeginElementPick(
        this, PickTarget(), static_cast<ElementPickService::Mode>(mode), angle ? *angle : 60.0,
        [self](const std::vector<std::int32_t>& elements, const std::vector<FaceRef>& faces) {
            if (!self) return;
            const MeshData& shown = std::as_const(self->project_).Mesh();
            const MeshData& before = MeshBeforeOperation(self->item_, self->project_);
            if (self->Faces())
                MergeFaceList(FaceEditor(self->item_)->faces, PickedFacesInMeshBefore(shown, before, faces),
                              self->RemoveFlag());
            else
                MergeIndexList(ElementEditor(self->item_)->members,
                               PickedInMeshBefore(shown, before, ElementEditor(self->item_)->ElementKind(), elements),
                               self->RemoveFlag());
            self->ShowPage();
            self->Highlight();
        },
        [self] {
            if (self) self->Changed();
        });
}

wxString SetEditorPanel::ListText() const { return list_->GetValue(); }
wxString SetEditorPanel::CountLabel() const { return count_->GetLabel(); }
wxString SetEditorPanel::PageLabel() const { return pageLabel_->GetLabel(); }

}  // namespace gui::forms
