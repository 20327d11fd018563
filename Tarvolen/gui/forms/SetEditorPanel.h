// The panels of the vertex, line, surface and volume element set editors and
// of the face set editor: the member count, "Clear Set", the Add and Remove
// modes, typed IDs (or element:face pairs), picking in the 3D views when the
// views offer it, and the paged list of members. IDs are resolved against the
// mesh at the operation's place in the history.
#pragma once

#include <string>

#include <wx/panel.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
class MeshItem;
class ProjectData;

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

private:
    SetEditorPanel(wxWindow* parent, MeshItem& item, ProjectData& project);
    void Build();
    void Highlight();
    void Changed();
    void StartPick(int mode);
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
    wxToggleButton* add_ = nullptr;
    wxToggleButton* remove_ = nullptr;
};

}  // namespace gui::forms
