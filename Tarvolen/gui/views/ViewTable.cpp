/*
 * Shows one table result on a read-only wxGrid with two labels above it, and writes that result as
 * CSV. The binding lives in state_, and the grid gets a fresh source built from it whenever
 * RefreshGrid runs. A change of the result therefore reaches the screen only through RefreshGrid,
 * which the setter, the awaited binding and the end of project loading all call. Loading a single
 * field changes the state alone.
 */
#include "views/ViewTable.h"

#include <cstdio>

#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// The grid's cells, asked for as they are painted.
class TableGridSource : public wxGridTableBase {
public:
    explicit TableGridSource(TableGridModel model) : model_(std::move(model)) {}
    int GetNumberRows() override { return static_cast<int>(model_.Rows()); }
    int GetNumberCols() override { return static_cast<int>(model_.Columns()); }
    wxString GetValue(int row, int col) override {
        return wxString::FromUTF8(model_.Cell(static_cast<std::size_t>(row), static_cast<std::size_t>(col)));
    }
    // The table is read-only, so edits are dropped.
    void SetValue(int, int, const wxString&) override {}
    wxString GetColLabelValue(int col) override {
        return wxString::FromUTF8(model_.ColumnLabel(static_cast<std::size_t>(col)));
    }
    wxString GetRowLabelValue(int row) override {
        return wxString::FromUTF8(model_.RowLabel(static_cast<std::size_t>(row)));
    }

private:
    TableGridModel model_;
};

}  // namespace

ViewTable::ViewTable(wxWindow* parent, const wxString& name)
    : BaseView(name.utf8_string(), ViewType::Table),
      wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel") {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const wxFont font(wxFontInfo(9));
    taskLabel_ = new wxStaticText(this, wxID_ANY, "Task: N/A", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    taskLabel_->SetFont(font);
    sizer->Add(taskLabel_, 0, wxALL, 6);
    titleLabel_ = new wxStaticText(this, wxID_ANY, "Title: " + name, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    titleLabel_->SetFont(font);
    sizer->Add(titleLabel_, 0, wxALL, 6);
    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid");
    // The grid starts with an empty model, so it has a source before any result is bound. Passing
    // true hands the source to the grid, which deletes it; it must not be deleted here.
    grid_->SetTable(new TableGridSource(TableGridModel()), true, wxGrid::wxGridSelectRows);
    grid_->EnableEditing(false);
    grid_->EnableDragRowSize(false);
    grid_->SetDefaultCellAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
    sizer->Add(grid_, 1, wxEXPAND | wxALL, 2);
    SetSizer(sizer);
}

void ViewTable::SetTableResult(std::shared_ptr<TableResult> table) {
    state_.result = std::move(table);
    RefreshGrid();
}

void ViewTable::RefreshGrid() {
    const bool shown = state_.ShowsTable();
    // Setting a new source makes the grid take its row and column counts afresh and delete the old
    // one it owned. When no table is to be shown, the model gets null instead of the result still
    // held in the state.
    grid_->SetTable(new TableGridSource(TableGridModel(shown ? state_.result : nullptr)), true,
                    wxGrid::wxGridSelectRows);
    taskLabel_->SetLabel(wxString::FromUTF8(state_.TaskLabel()));
    titleLabel_->SetLabel(wxString::FromUTF8(state_.TitleLabel()));
    // The colours are read from the system at each refresh, so a changed theme is picked up the
    // next time this runs.
    grid_->SetDefaultCellBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    grid_->SetDefaultCellTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    grid_->SetLabelBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    grid_->SetLabelTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    grid_->SetGridLineColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    // Sizing every column to its contents visits every cell: only for tables
    // small enough for that to be quick.
    if (shown && grid_->GetNumberRows() <= 5000) {
        grid_->AutoSizeColumns(true);
        grid_->SetRowLabelSize(wxGRID_AUTOSIZE);
    }
    grid_->ForceRefresh();
    Layout();
}

void ViewTable::ApplyAwaitingResult(const std::shared_ptr<TasksItem>& task) {
    // Bound or not (the title then names the table the task no longer
    // holds), the labels are written again.
    const bool awaited = !state_.awaitingResultName.empty();
    if (state_.ApplyAwaitingResult(task, Name()) || (awaited && state_.awaitingResultName.empty())) RefreshGrid();
}

bool ViewTable::LoadField(ProjectReader& in, const FieldHeader& header, ProjectData& project) {
    return state_.LoadField(in, header, project, Name());
}

// The grid is filled once here, after the state has finished with the loaded fields.
void ViewTable::OnLoadFieldsComplete(ProjectData&) {
    state_.OnLoadFieldsComplete(Name());
    RefreshGrid();
}

// Returns false without a log message when no table is shown.
bool ViewTable::ExportCsv(const wxString& path) {
    if (!state_.ShowsTable()) return false;
    const std::string text = TableCsv(*state_.result);
    // Written beside the target and moved over it only when complete.
    const wxString temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.utf8_string().c_str(), "wb");
    bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing comes first in the condition so that it also happens after a short write. It flushes
    // the buffer, so a full disk may show up only here.
    if (file) written = std::fclose(file) == 0 && written;
    // The last argument allows an existing target to be replaced. After a failure up to this point
    // the old file is still in place.
    if (written) written = wxRenameFile(temporary, path, true);
    if (!written) {
        // Also reached when only the rename failed, so the partial file does not stay behind.
        if (wxFileExists(temporary)) wxRemoveFile(temporary);
        wxLogError("The file '%s' could not be written.", path);
    }
    return written;
}
