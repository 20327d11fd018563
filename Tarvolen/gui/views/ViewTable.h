// The table view: one table result of one task on a grid, with the task's
// name and the table's title above it. The grid is virtual: it asks for the
// cells it paints (TableGridModel), so a large table costs no copies. The
// binding, its project fields and the CSV text are the window-free
// TableViewState (core views/TableView.h).
#pragma once

#include <memory>

#include <wx/panel.h>

#include "views/BaseView.h"
#include "views/TableView.h"

class wxGrid;
class wxStaticText;

class ViewTable : public BaseView, public wxPanel {
public:
    ViewTable(wxWindow* parent, const wxString& name);

    void BindTask(std::shared_ptr<TasksItem> task) { state_.BindTask(std::move(task)); }
    void SetTableResult(std::shared_ptr<TableResult> table);
    void RefreshGrid();
    void ApplyAwaitingResult(const std::shared_ptr<TasksItem>& task);
    // Where the bound task's tables come from (the main frame sets it).
    void SetTaskTablesFunction(TaskTablesFunction f) { state_.tablesOf = std::move(f); }
    // Writes the shown table as CSV; false (with an error logged) when the
    // file cannot be written, and then nothing is left at the path.
    bool ExportCsv(const wxString& path);

    // ---- BaseView ------------------------------------------------------------
    void SaveFields(ProjectWriter& out) const override { state_.SaveFields(out); }
    bool LoadField(ProjectReader& in, const FieldHeader& header, ProjectData& project) override;
    void OnLoadFieldsComplete(ProjectData& project) override;

    const TableViewState& State() const { return state_; }
    wxGrid* Grid() const { return grid_; }
    wxStaticText* TaskLabel() const { return taskLabel_; }
    wxStaticText* TitleLabel() const { return titleLabel_; }

private:
    TableViewState state_;
    wxStaticText* taskLabel_ = nullptr;
    wxStaticText* titleLabel_ = nullptr;
    wxGrid* grid_ = nullptr;
};
