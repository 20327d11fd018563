/*
 * Edits the members of a mesh operation that defines a set, either of faces or of elements of one
 * kind. Members come from picks in the 3D views or from typed IDs, and both respect the item's
 * remove flag; ClearSet empties the list. Each of these writes straight into the item, then
 * refreshes the list page and the highlight. Members refer to the mesh as it was before the item,
 * while the views show the current one, so picks and highlights are converted between the two.
 * Build must have run before the other functions touch the controls.
 */
#include "forms/SetEditorPanel.h"

#include <utility>

#include <wx/button.h>
#include <wx/weakref.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ProjectData.h"
#include "forms/SetEditing.h"
#include "formulas/IdRanges.h"
#include "forms/TableEditing.h"
#include "items/MeshOperations.h"
#include "views/PickSession.h"
#include "views/View3D.h"

namespace gui::forms {
namespace {

// These casts double as the test of the item's type: null means the item is not of that kind.
MeshItemElementSetEditor* ElementEditor(MeshItem& item) { return dynamic_cast<MeshItemElementSetEditor*>(&item); }
MeshItemCreateFaceSet* FaceEditor(MeshItem& item) { return dynamic_cast<MeshItemCreateFaceSet*>(&item); }

}  // namespace

// Returns null for an item that is neither kind of set, so the caller must check. This test is
// what lets the rest of the class use ElementEditor(item_) without a null check wherever Faces()
// is false. The panel keeps references to the item and the project, which must both outlive it.
SetEditorPanel* SetEditorPanel::Create(wxWindow* parent, MeshItem& item, ProjectData& project) {
    if (!ElementEditor(item) && !FaceEditor(item)) return nullptr;
    auto* panel = new SetEditorPanel(parent, item, project);
    panel->Build();
    return panel;
}

SetEditorPanel::SetEditorPanel(wxWindow* parent, MeshItem& item, ProjectData& project)
    : wxPanel(parent, wxID_ANY), item_(item), project_(project) {}

// Without this the views would go on highlighting the members of a set that is no longer being
// edited.
SetEditorPanel::~SetEditorPanel() {
    // Picking ends with the panel (SetPickingControls watches it).
    for (View3D* view : PickSession::AllViews(this)) view->SetHighlight(0, {});
}

bool SetEditorPanel::Faces() const { return FaceEditor(item_) != nullptr; }

// Faces are target 5 and elements their kind plus one, so kind 0 gives 1. The picking controls and
// SetHighlight both get this number and must agree on it.
int SetEditorPanel::PickTarget() const {
    if (Faces()) return 5;
    return ElementEditor(item_)->ElementKind() + 1;
}

// Points into the item, so a change made through it needs no copying back. Null when the element
// set is of neither class tested here.
double* SetEditorPanel::Angle() const {
    if (auto* f = FaceEditor(item_)) return &f->propagationAngle;
    if (auto* v = dynamic_cast<MeshItemCreateVertexElementSet*>(&item_)) return &v->propagationAngle;
    if (auto* s = dynamic_cast<MeshItemCreateSurfaceElementSet*>(&item_)) return &s->propagationAngle;
    return nullptr;
}

// A reference into the item. Build hands its address to the picking controls, while typed IDs and
// picks read it when they are applied, so one mode governs both.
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

    // The picking controls are shared and may outlive the panel; the weak reference turns null
    // when the panel is destroyed, and a late callback then does nothing.
    wxWeakRef<SetEditorPanel> self(this);
    picking_ = std::make_shared<SetPickingControls>(this, static_cast<::PickTarget>(PickTarget()), &RemoveFlag(), Angle(),
                                                    [self] {
                                                        if (self) self->Changed();
                                                    });
    picking_->SetOnPick([self](const PickResult& result) {
        if (self) self->TakePick(result);
    });
    picking_->AddModeBox(box);
    auto* typed = new wxStaticBoxSizer(wxHORIZONTAL, this, Faces() ? "By element ID:face ID" : "By element ID");
    // The field and its button are children of the static box, as wxWidgets recommends for
    // controls inside one. Without wxTE_PROCESS_ENTER the Enter key would not reach the
    // wxEVT_TEXT_ENTER handler below.
    idField_ = new wxTextCtrl(typed->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_PROCESS_ENTER);
    // In a face set the colon joins an element ID to a face ID, so "1:2, 3:4" names two faces.
    idField_->SetHint(Faces() ? "1:2, 3:4" : "1:100, 200, 300:400");
    auto* apply = new wxButton(typed->GetStaticBox(), wxID_ANY, "Apply");
    typed->Add(idField_, 1, wxEXPAND | wxRIGHT, 4);
    typed->Add(apply, 0);
    box->Add(typed, 0, wxEXPAND | wxALL, border);

    picking_->AddPickingBox(box, Faces() ? "Single Face" : "Single Element");
    picking_->AddAngleBox(box);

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
    apply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ApplyTypedText(idField_->GetValue()); });
    idField_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ApplyTypedText(idField_->GetValue()); });
    prev_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PreviousPage(); });
    next_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NextPage(); });
    // One object serves both calls, so page and highlight are worked out from the same mesh.
    const MeshBeforeEdit before(item_, project_);
    ShowPageIn(before.Mesh());
    Layout();
    HighlightIn(before.Mesh());
}

void SetEditorPanel::SetRemoveMode(bool remove) { picking_->SetRemoveMode(remove); }

// Enough for turning pages: the members stay the same, so the highlight is not redone.
void SetEditorPanel::ShowPage() {
    const MeshBeforeEdit before(item_, project_);
    ShowPageIn(before.Mesh());
}

// Treats page_ as a request and takes over the page number that comes back. NextPage relies on
// this, as it adds one without testing for an end.
void SetEditorPanel::ShowPageIn(const MeshData& mesh) {
    const SetPage page = Faces() ? FaceSetPage(FaceEditor(item_)->faces, mesh, page_)
                                 : ElementSetPage(ElementEditor(item_)->members,
                                                  ElementIdsOfKind(mesh, ElementEditor(item_)->ElementKind()), page_);
    page_ = page.page;
    list_->ChangeValue(wxString::FromUTF8(page.listText));
    count_->SetLabel(wxString::FromUTF8(page.countLabel));
    pageLabel_->SetLabel(wxString::FromUTF8(page.pageLabel));
    prev_->Enable(page.prevEnabled);
    next_->Enable(page.nextEnabled);
    // The labels change length with their text, so the sizers have to place them again.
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

void SetEditorPanel::HighlightIn(const MeshData& before) {
    // The views show the mesh after the whole history: the members are carried
    // there by their IDs (those a later operation deleted are not drawn).
    const MeshData& shown = std::as_const(project_).Mesh();
    // Only one of the two lists is filled, by the kind of set; the other goes to the views empty.
    std::vector<PickedEntity> faces;
    std::vector<std::int32_t> elements;
    if (Faces())
        for (const FaceRef& face : PickedFacesInMeshBefore(before, shown, FaceEditor(item_)->faces))
            faces.push_back({face.source, face.elementIndex, face.faceNumber});
    else
        elements = PickedInMeshBefore(before, shown, ElementEditor(item_)->ElementKind(), ElementEditor(item_)->members);
    for (View3D* view : PickSession::AllViews(this)) view->SetHighlight(PickTarget(), elements, faces);
}

void SetEditorPanel::Changed() {
    if (item_.onChanged) item_.onChanged();
}

void SetEditorPanel::ApplyTypedText(const wxString& text) {
    const std::string typed = text.utf8_string();
    const MeshBeforeEdit before(item_, project_);
    const MeshData& mesh = before.Mesh();
    const bool applied =
        Faces() ? ApplyTypedFaces(typed, mesh, RemoveFlag(), FaceEditor(item_)->faces)
                : ApplyTypedElementIds(typed, mesh, ElementEditor(item_)->ElementKind(), RemoveFlag(),
                                       ElementEditor(item_)->members);
    // When nothing was applied the typed text stays in the field, and no change is reported.
    if (!applied) return;
    ShowPageIn(mesh);
    idField_->ChangeValue(wxEmptyString);
    HighlightIn(mesh);
    Changed();
}

void SetEditorPanel::ClearSet() {
    if (Faces())
        FaceEditor(item_)->faces.clear();
    else
        ElementEditor(item_)->members.clear();
    // The page shown before may no longer exist once the set is empty.
    page_ = 0;
    const MeshBeforeEdit before(item_, project_);
    ShowPageIn(before.Mesh());
    HighlightIn(before.Mesh());
    Changed();
}

// Goes the opposite way to HighlightIn: the picks refer to the shown mesh and are converted to the
// mesh before the item, then merged into the members. It does not call Changed() itself; that call
// sits in the other callback Build gives to the picking controls.
void SetEditorPanel::TakePick(const PickResult& result) {
    const MeshBeforeEdit before(item_, project_);  // first: it may set the project's mesh aside meanwhile
    const MeshData& shown = std::as_const(project_).Mesh();
    if (Faces()) {
        std::vector<FaceRef> faces;
        faces.reserve(result.faces.size());
        // The three values keep the order HighlightIn uses in the other direction: source, element
        // index, face number.
        for (const PickedEntity& face : result.faces) faces.push_back({face.kind, face.element, face.face});
        MergeFaceList(FaceEditor(item_)->faces, PickedFacesInMeshBefore(shown, before.Mesh(), faces), RemoveFlag());
    } else {
        MergeIndexList(ElementEditor(item_)->members,
                       PickedInMeshBefore(shown, before.Mesh(), ElementEditor(item_)->ElementKind(), result.ids),
                       RemoveFlag());
    }
    ShowPageIn(before.Mesh());
    HighlightIn(before.Mesh());
}

wxString SetEditorPanel::ListText() const { return list_->GetValue(); }
wxString SetEditorPanel::CountLabel() const { return count_->GetLabel(); }
wxString SetEditorPanel::PageLabel() const { return pageLabel_->GetLabel(); }

}  // namespace gui::forms
