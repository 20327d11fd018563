// The panels of the vertex, line, surface and volume element set editors and
// of the face set editor: the member count, "Clear Set", the Add and Remove
// modes, typed IDs (or element:face pairs), picking in the 3D views
// (SetPickingControls) and the paged list of members. IDs and picks are
// resolved in the mesh just before the operation (MeshBeforeEdit), which the
// mesh tree builds once for the panel's editing session.
#pragma once

#include <memory>
#include <string>

#include <wx/panel.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;
class MeshData;
class MeshItem;
class ProjectData;
class SetPickingControls;
struct PickResult;

namespace gui::forms {

class SetEditorPanel : public wxPanel {
public:
    // item: an element set editor or the face set editor; null otherwise.
    static SetEditorPanel* Create(wxWindow* parent, MeshItem& item, ProjectData& project);
    ~SetEditorPanel() override;

    void ApplyTypedText(const wxString& text);
    void ClearSet();
    void SetRemoveMode(bool remove);
    void ShowPage();
    void PreviousPage();
    void NextPage();

    wxString ListText() const;
    wxString CountLabel() const;
    wxString PageLabel() const;
    wxTextCtrl* IdField() const { return idField_; }
    const std::shared_ptr<SetPickingControls>& Picking() const { return picking_; }

private:
    SetEditorPanel(wxWindow* parent, MeshItem& item, ProjectData& project);
    void Build();
    // The member page and the views' highlight, with before the mesh just
    // before the operation.
    void ShowPageIn(const MeshData& before);
    void HighlightIn(const MeshData& before);
    void Changed();
    void TakePick(const PickResult& result);
    bool Faces() const;
    int PickTarget() const;
    double* Angle() const;
    bool& RemoveFlag() const;

    MeshItem& item_;
    ProjectData& project_;
    std::size_t page_ = 0;
    wxStaticText* count_ = nullptr;
    wxStaticText* pageLabel_ = nullptr;
    wxTextCtrl* idField_ = nullptr;
    wxTextCtrl* list_ = nullptr;
    wxButton* prev_ = nullptr;
    wxButton* next_ = nullptr;
    std::shared_ptr<SetPickingControls> picking_;
};

}  // namespace gui::forms
