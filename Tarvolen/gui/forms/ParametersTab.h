// The Params tab: the project's parameters grouped by kind in a tree, and
// below it the editor of the selected one (a value, a formula, or a
// coordinate array with its points). The tab changes the parameter map and
// reports each committed change; the main frame replays the mesh.
//
// The tree panels' common base is not used here yet: the tab keeps its own
// tree and property area with the same behaviour (clicking empty space clears
// the selection and the editor).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/treectrl.h>

class wxTextCtrl;
class wxStaticText;
class ProjectData;

namespace gui::forms {

class PointsEditor;

class ParametersTree : public wxPanel {
public:
    ParametersTree(wxWindow* parent, ProjectData& project);
    ~ParametersTree() override;

    // A parameter's value, formula, points or link changed.
    std::function<void(int id)> onParameterChanged;
    // The names of the mesh operations that use a parameter.
    std::function<std::vector<std::string>(int id)> parameterUsers;
    // A parameter was added or deleted.
    std::function<void()> onParameterListChanged;
    // Points to highlight in the 3D views; empty clears the highlight.
    std::function<void(const std::vector<double>&)> onShowPoints;

    void Refresh();  // hides wxWindow::Refresh on purpose: the tab's refresh is the tree's
    void ShowSelectedPoints();
    int NewParameter(int kind);
    // Asks first; refuses (listing the users) while the parameter is in use.
    void DeleteParameter(int id);
    void ShowParameterEditor(int id);
    void SelectParameter(int id);
    void ClearSelection();

    wxTreeCtrl* Tree() const { return tree_; }
    wxWindow* Editor() const { return editor_; }
    int ShownId() const { return shownId_; }
    // Renames as an edit of the item's label does; false when refused.
    bool RenameParameter(int id, const std::string& name);

private:
    wxWindow* CreateValueEditor(wxWindow* parent, int id);
    wxWindow* CreateFormulaEditor(wxWindow* parent, int id);
    wxWindow* CreateCoordinateArrayEditor(wxWindow* parent, int id);
    void ClearEditor();
    int SelectedId() const;
    void OnSelectionChanged(wxTreeEvent& event);
    void OnItemMenu(wxTreeEvent& event);
    void OnBeginEdit(wxTreeEvent& event);
    void OnEndEdit(wxTreeEvent& event);
    void OnKey(wxTreeEvent& event);
    void Changed(int id);

    ProjectData& project_;
    wxTreeCtrl* tree_ = nullptr;
    wxPanel* area_ = nullptr;
    wxWindow* editor_ = nullptr;
    std::map<int, wxTreeItemId> categories_;
    int shownId_ = -1;
    bool refreshing_ = false;
};

}  // namespace gui::forms
