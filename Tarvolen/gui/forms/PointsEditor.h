// A grid of 3D points (X, Y, Z) with rows added and deleted, an import of
// airfoil and point files and a CSV export. The editor never owns the
// points: it reads them through its owner's accessor at every use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "forms/PointsEditing.h"

class wxButton;
class wxGrid;
class wxGridEvent;
class wxStaticText;

namespace gui::forms {

class PointsEditor : public wxPanel {
public:
    using PointsAccessor = std::function<std::vector<double>*()>;
    using NameAccessor = std::function<std::string()>;
    using TextsAccessor = std::function<std::vector<std::string>*()>;
    using DisplayConverter = std::function<std::string(const std::string&)>;
    using Evaluator =
        std::function<bool(const std::string& typed, std::string& stored, double& value, std::string& error)>;

    PointsEditor(wxWindow* parent, PointsAccessor points, NameAccessor exportName, std::function<void()> onChanged,
                 int height);

    void Reload();
    void SetReadOnly(bool readOnly);
    void SetFormulaSupport(TextsAccessor texts, DisplayConverter display, Evaluator evaluate);
    void RefreshCell(int row, int column);

    // Right click on a cell or a label (row, column; -1 where the label has
    // none), or a context request on the panel (-1, -1).
    std::function<void(int row, int column)> onContextMenu;

    // What the buttons and the grid do, also for tests.
    void CommitCellText(int row, int column, const wxString& text);
    void AddRow();
    void DeleteRows();
    void ImportFile(const std::string& path);
    void ExportFile(const std::string& path);
    void Import();  // asks for the file
    void Export();  // asks for the file

    wxGrid* Grid() const { return grid_; }
    wxString CountText() const;
    bool ReadOnly() const { return readOnly_; }

private:
    PointFormulas Formulas() const;
    void FitColumn(int column);
    void OnEditorShown(wxGridEvent& event);
    void OnCellChanged(wxGridEvent& event);
    void OnEditorHidden(wxGridEvent& event);
    void OnRightClick(wxGridEvent& event);

    PointsAccessor points_;
    NameAccessor exportName_;
    std::function<void()> onChanged_;
    TextsAccessor texts_;
    DisplayConverter display_;
    Evaluator evaluate_;
    wxGrid* grid_ = nullptr;
    wxStaticText* count_ = nullptr;
    std::vector<wxButton*> editButtons_;
    bool readOnly_ = false;
    wxColour defaultBackground_;
};

}  // namespace gui::forms
