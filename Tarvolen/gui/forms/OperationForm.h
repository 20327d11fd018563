// The builder of mesh operation panels: a two-column grid, a label on the
// left and an editor on the right, one row per setting, each editor bound
// directly to a member of the operation. Every change calls the form's change
// function (the operation's own change callback, which replays the mesh from
// the operation on). The form object is short-lived; the panel and its
// controls live on in the window hierarchy.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "document/MeshData.h"
#include "formulas/ParamFields.h"

class wxFlexGridSizer;
class wxPanel;
class wxSizer;
class wxStaticText;
class wxWindow;
class ProjectData;

namespace gui::forms {

class PointsEditor;

// Keeps the project's current mesh document alive as long as window lives.
// The set choices of a panel refer to the document's set maps; when a run's
// worker reads the document and the project goes on with a copy of its own,
// the run frees the old one as it ends, and an open panel would then read
// freed memory. (The panel is built again after the changes that need it.)
void HoldMeshDocument(wxWindow* window, const ProjectData& project);

class OperationForm {
public:
    OperationForm(wxWindow* parent, ProjectData& project, std::function<void()> onChange);

    void AddLabel(const wxString& label);
    void AddDouble(const wxString& label, ParamDouble& field);
    void AddInt(const wxString& label, ParamInt& field);
    void AddVector(const wxString& label, ParamDouble& x, ParamDouble& y, ParamDouble& z);
    void AddSetChoice(const wxString& label, int pickTarget, const NamedSetMap& sets, std::int32_t& chosen,
                      std::function<bool(const NamedSet&)> filter = {}, const wxString& noSetText = wxString());
    void AddSetSequence(const wxString& label, int pickTarget, const NamedSetMap& sets, std::vector<std::int32_t>& ids);
    void AddSetList(const wxString& label, int pickTarget, const NamedSetMap& sets, std::vector<std::int32_t>& ids);
    void AddRow(const wxString& label, wxSizer* sizer);
    // The label on a row of its own, the editor under it across the width.
    void AddWideRow(const wxString& label, wxSizer* sizer);
    PointsEditor* AddPoints(const wxString& label, ParamPoints& field);
    void AddDistribution(const wxString& label, std::int32_t& field);
    void AddSplineType(const wxString& label, std::int32_t& field);
    void AddCheck(const wxString& label, bool& field);
    void AddChoice(const wxString& label, const wxArrayString& entries, const std::vector<int>& values,
                   std::int32_t& field);

    wxPanel* Finish();
    wxPanel* Panel() const { return panel_; }

    // The current-operation limit of a set map: the next set id the map had
    // just before the edited operation ran; the largest int for a map that is
    // not one of the project's five.
    int LimitOf(const NamedSetMap& sets) const;

private:
    void AddTopLabel(const wxString& label);
    static wxFlexGridSizer* NewGrid();
    // A row across both columns: the grid so far and the row become parts of
    // the panel, and a new grid takes the rows after it.
    void AddWide(wxSizer* sizer);

    wxPanel* panel_;
    wxFlexGridSizer* grid_;
    std::vector<wxSizer*> parts_;
    std::vector<wxWindow*> labels_;
    ProjectData* project_;
    std::function<void()> onChange_;
};

// Refreshes a point-list row as after a menu action: own points re-evaluate
// their cell formulas; a bound list copies the coordinate array's points.
// Returns the status line's text.
wxString RefreshPointsField(ProjectData& project, ParamPoints& field);

// The entries of a point list's menu for cell (row, column); -1 for the
// status line. Each entry's id is its position in PointMenuEntry.
enum PointMenuEntry {
    kPointAssignParameter = 1,
    kPointFormula,
    kPointRemoveFormula,
    kPointAssignArray,
    kPointUnassignArray,
};
// Runs an entry of the point menu as a click on it would; the row is
// refreshed and the change function called after every change.
void RunPointMenuEntry(wxWindow* parent, ProjectData& project, ParamPoints& field, int row, int column,
                       PointMenuEntry entry, const std::function<void()>& afterChange);

}  // namespace gui::forms
