/*
 * Shows a flat list of coordinates (x, y, z, x, y, z, ...) as grid rows and writes the user's
 * edits back into that list. An edit takes one path: the points accessor is asked for the list,
 * the list is changed, the grid is refreshed from it, and onChanged_ tells the owner. The grid
 * holds only display text, so a change made to the list elsewhere shows after Reload. Formula
 * support is optional and arrives later through SetFormulaSupport. With no accessor or a null list
 * the grid is empty, and the editing and file functions return without effect.
 */
#include "forms/PointsEditor.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>
#include <wx/stattext.h>

#include "formulas/PointFiles.h"
#include "forms/FormPrompts.h"
#include "shell/MessageBoxes.h"

namespace gui::forms {

// Reload comes last because it writes to grid_ and count_. No formula accessors are set yet at
// that point, so SetFormulaSupport has to fill the grid again.
PointsEditor::PointsEditor(wxWindow* parent, PointsAccessor points, NameAccessor exportName,
                           std::function<void()> onChanged, int height)
    : wxPanel(parent, wxID_ANY),
      points_(std::move(points)),
      exportName_(std::move(exportName)),
      onChanged_(std::move(onChanged)) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    count_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    box->Add(count_, 0, wxALL, 4);

    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(-1, height));
    grid_->CreateGrid(0, 3, wxGrid::wxGridSelectCells);
    grid_->SetRowLabelSize(40);
    const char* labels[3] = {"X", "Y", "Z"};
    for (int c = 0; c < 3; ++c) {
        grid_->SetColLabelValue(c, labels[c]);
        grid_->SetColSize(c, 100);
        // SetColAttr takes over the reference to the attribute, so each column gets one of its own
        // and nothing here deletes it.
        auto* attr = new wxGridCellAttr;
        attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
        grid_->SetColAttr(c, attr);
    }
    grid_->SetDefaultCellFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    // The minimum width of 0 lets a narrow pane shrink the grid below its three columns; only the
    // height is held.
    grid_->SetMinSize(wxSize(0, height));
    // Kept because SetReadOnly overwrites the grid's default colour and needs this one to go back.
    defaultBackground_ = grid_->GetDefaultCellBackgroundColour();
    box->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);

    // The buttons go on to a second line in a pane too narrow for the row.
    auto* buttons = new wxWrapSizer(wxHORIZONTAL);
    auto* add = new wxButton(this, wxID_ANY, "Add Row");
    auto* remove = new wxButton(this, wxID_ANY, "Delete Rows");
    auto* import = new wxButton(this, wxID_ANY, "Import...");
    import->SetToolTip("Import an airfoil .dat file (Selig or Lednicer format) or a CSV/text table of x,y[,z] rows");
    auto* exportButton = new wxButton(this, wxID_ANY, "Export CSV");
    for (wxButton* b : {add, remove, import}) buttons->Add(b, 0, wxRIGHT | wxBOTTOM, 4);
    buttons->Add(exportButton, 0, wxBOTTOM, 4);
    box->Add(buttons, 0, wxEXPAND | wxALL, 4);
    // Export is left out: it only reads the list, so it stays enabled when the editor is
    // read-only.
    editButtons_ = {add, remove, import};
    SetSizer(box);

    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddRow(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteRows(); });
    import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Import(); });
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Export(); });
    grid_->Bind(wxEVT_GRID_EDITOR_SHOWN, &PointsEditor::OnEditorShown, this);
    grid_->Bind(wxEVT_GRID_CELL_CHANGED, &PointsEditor::OnCellChanged, this);
    grid_->Bind(wxEVT_GRID_EDITOR_HIDDEN, &PointsEditor::OnEditorHidden, this);
    grid_->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &PointsEditor::OnRightClick, this);
    grid_->Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, &PointsEditor::OnRightClick, this);
    // Skipping the event when no handler is set lets it travel on to the parent windows.
    const auto context = [this](wxContextMenuEvent& event) {
        if (onContextMenu)
            onContextMenu(-1, -1);
        else
            event.Skip();
    };
    Bind(wxEVT_CONTEXT_MENU, context);
    count_->Bind(wxEVT_CONTEXT_MENU, context);

    Reload();
}

// Put together afresh at each use, because the texts pointer belongs to the owner and may differ
// next time. Without a texts accessor it is null, which the callers here test or pass on.
PointFormulas PointsEditor::Formulas() const {
    PointFormulas f;
    f.texts = texts_ ? texts_() : nullptr;
    f.display = display_;
    f.evaluate = evaluate_;
    return f;
}

wxString PointsEditor::CountText() const { return count_->GetLabel(); }

void PointsEditor::Reload() {
    std::vector<double>* list = points_ ? points_() : nullptr;
    // Three values make a row and an incomplete last point gets none: 7 values give 2 rows, and
    // the seventh is not shown.
    const int n = list ? static_cast<int>(list->size() / 3) : 0;
    grid_->Freeze();
    if (grid_->GetNumberRows() > 0) grid_->DeleteRows(0, grid_->GetNumberRows());
    if (n > 0) grid_->AppendRows(n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 3; ++c) RefreshCell(r, c);
    grid_->Thaw();
    // Columns are fitted only when some cell has a formula; a list of plain numbers keeps the
    // widths the user has set.
    const PointFormulas f = Formulas();
    if (f.texts && std::any_of(f.texts->begin(), f.texts->end(), [](const std::string& t) { return !t.empty(); }))
        for (int c = 0; c < 3; ++c) FitColumn(c);
    count_->SetLabel(wxString::Format("%d points", n));
}

// Fits the column to its text but not below the starting width: 60 pixels become 100, while 180
// stay. The false keeps the fitted width from becoming the column's minimum, so the user can still
// narrow it.
void PointsEditor::FitColumn(int column) {
    grid_->AutoSizeColumn(column, false);
    if (grid_->GetColSize(column) < 100) grid_->SetColSize(column, 100);
}

// Rewrites one cell from the list. SetCellValue sends no cell-changed event, so a refresh never
// commits anything. The row is checked against the grid because the deferred call from
// OnEditorHidden may arrive after rows were deleted.
void PointsEditor::RefreshCell(int row, int column) {
    std::vector<double>* list = points_ ? points_() : nullptr;
    if (!list || row < 0 || row >= grid_->GetNumberRows() || column < 0 || column > 2) return;
    // Row 2, column 1 is value 3 * 2 + 1 = 7, so the list must hold at least 8 values.
    if (3 * static_cast<std::size_t>(row) + static_cast<std::size_t>(column) >= list->size()) return;
    const PointFormulas f = Formulas();
    grid_->SetCellValue(row, column, wxString::FromUTF8(PointCellText(*list, f, static_cast<std::size_t>(row), column)));
    if (texts_) {
        // The colour is set in both cases, so a cell whose formula was removed loses its shading.
        const bool formula = !PointCellFormula(f.texts, static_cast<std::size_t>(row), column).empty();
        grid_->SetCellBackgroundColour(row, column,
                                       formula ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)
                                               : grid_->GetDefaultCellBackgroundColour());
    }
}

// The editing functions test readOnly_ themselves too, since they can be called without going
// through the grid or the buttons.
void PointsEditor::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    grid_->EnableEditing(!readOnly);
    grid_->SetDefaultCellBackgroundColour(readOnly ? wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)
                                                   : defaultBackground_);
    grid_->ForceRefresh();
    for (wxButton* b : editButtons_) b->Enable(!readOnly);
}

void PointsEditor::SetFormulaSupport(TextsAccessor texts, DisplayConverter display, Evaluator evaluate) {
    texts_ = std::move(texts);
    display_ = std::move(display);
    evaluate_ = std::move(evaluate);
    Reload();
}

// Stores typed text through CommitPointCell, which may change the list and the formula texts. A
// negative row is refused first, as the cast to size_t would turn it into a huge index.
void PointsEditor::CommitCellText(int row, int column, const wxString& text) {
    std::vector<double>* list = points_ ? points_() : nullptr;
    if (readOnly_ || !list || row < 0) return;
    std::string error;
    const PointEdit edit =
        CommitPointCell(*list, Formulas(), static_cast<std::size_t>(row), column, text.utf8_string(), error);
    if (edit == PointEdit::Ignored) return;
    // Done before the error is shown, so the cell already displays what is stored rather than the
    // rejected text.
    RefreshCell(row, column);
    if (edit == PointEdit::FormulaFailed) {
        ShowMessage(wxString::FromUTF8(error), "Formula", wxOK | wxICON_ERROR, this);
        return;
    }
    // The owner hears only of real changes; any other result ends with the refreshed cell.
    if (edit == PointEdit::Changed) {
        if (!PointCellFormula(Formulas().texts, static_cast<std::size_t>(row), column).empty()) FitColumn(column);
        if (onChanged_) onChanged_();
    }
}

// Runs before the cell editor takes its text from the cell, so replacing the cell value here makes
// the user edit the formula instead of its displayed result. An empty edit text leaves the cell as
// shown.
void PointsEditor::OnEditorShown(wxGridEvent& event) {
    const std::string text = PointCellEditText(Formulas(), static_cast<std::size_t>(std::max(0, event.GetRow())),
                                               event.GetCol());
    if (event.GetRow() >= 0 && !text.empty()) grid_->SetCellValue(event.GetRow(), event.GetCol(), wxString::FromUTF8(text));
    event.Skip();
}

// The grid has already put the typed text into the cell, so it can be read back from there.
void PointsEditor::OnCellChanged(wxGridEvent& event) {
    CommitCellText(event.GetRow(), event.GetCol(), grid_->GetCellValue(event.GetRow(), event.GetCol()));
}

void PointsEditor::OnEditorHidden(wxGridEvent& event) {
    const int row = event.GetRow(), column = event.GetCol();
    // Deferred until the grid has finished closing the editor. An edit ended without a change
    // sends no cell-changed event, and the cell would otherwise keep the text OnEditorShown put
    // there.
    CallAfter([this, row, column] { RefreshCell(row, column); });
    event.Skip();
}

void PointsEditor::OnRightClick(wxGridEvent& event) {
    if (onContextMenu)
        onContextMenu(event.GetRow(), event.GetCol());
    else
        event.Skip();
}

void PointsEditor::AddRow() {
    std::vector<double>* list = points_ ? points_() : nullptr;
    if (readOnly_ || !list) return;
    // The cursor row is read before Reload, which removes and recreates the grid rows; the
    // returned index then places the cursor on the new row.
    const std::size_t at = AddPointRow(*list, Formulas().texts, grid_->GetGridCursorRow());
    Reload();
    grid_->SetGridCursor(static_cast<int>(at), 0);
    grid_->MakeCellVisible(static_cast<int>(at), 0);
    if (onChanged_) onChanged_();
}

void PointsEditor::DeleteRows() {
    std::vector<double>* list = points_ ? points_() : nullptr;
    if (readOnly_ || !list) return;
    std::vector<long> rows;
    for (int r : grid_->GetSelectedRows()) rows.push_back(r);
    // GetSelectedRows does not list rows that are only covered by selected cells; in that case the
    // row of the cursor is deleted.
    if (rows.empty() && grid_->GetGridCursorRow() >= 0) rows.push_back(grid_->GetGridCursorRow());
    if (rows.empty()) return;
    DeletePointRows(*list, Formulas().texts, rows);
    Reload();
    if (onChanged_) onChanged_();
}

void PointsEditor::ImportFile(const std::string& path) {
    std::vector<double>* list = points_ ? points_() : nullptr;
    if (readOnly_ || !list) return;
    // Read into a separate list, so a file that fails to load leaves the present points and
    // formulas alone.
    std::vector<double> read;
    std::string error;
    if (!ReadPointsFile(path, read, error)) {
        ShowMessage("Cannot import '" + wxFileName(wxString::FromUTF8(path)).GetFullName() + "':\n" + wxString::FromUTF8(error), "Import Points",
                    wxOK | wxICON_ERROR, this);
        return;
    }
    *list = std::move(read);
    // The formula texts belonged to the replaced points and would otherwise be applied to imported
    // cells at the same rows.
    if (std::vector<std::string>* texts = Formulas().texts) texts->clear();
    Reload();
    if (onChanged_) onChanged_();
}

void PointsEditor::ExportFile(const std::string& path) {
    std::vector<double>* list = points_ ? points_() : nullptr;
    if (!list) return;
    std::string error;
    if (!WritePointsCsv(path, *list, error))
        ShowMessage(wxString::FromUTF8(error), "Export CSV", wxOK | wxICON_ERROR, this);
}

void PointsEditor::Import() {
    if (readOnly_ || !points_ || !points_()) return;
    const wxString path = Prompts().chooseFile(this, "Import Points",
                                               "Point files (*.dat;*.txt;*.csv)|*.dat;*.txt;*.csv|All files (*.*)|*.*",
                                               false, wxEmptyString);
    if (!path.empty()) ImportFile(path.utf8_string());
}

void PointsEditor::Export() {
    if (!points_ || !points_()) return;
    // Only the proposed file name: without a name accessor it is "points.csv".
    const std::string stem = exportName_ ? exportName_() : std::string("points");
    const wxString path =
        Prompts().chooseFile(this, "Export CSV", "CSV (*.csv)|*.csv", true, wxString::FromUTF8(stem) + ".csv");
    if (!path.empty()) ExportFile(path.utf8_string());
}

}  // namespace gui::forms
