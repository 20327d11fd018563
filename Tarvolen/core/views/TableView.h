// The table view without a window: its binding to a task and to one of the
// task's table results (by title, across runs and across saving and loading),
// its fields in the project file, the grid it shows (cells formatted on
// request, so a table of millions of cells costs no copies), and the table as
// CSV text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Results.h"
#include "projectfile/ProjectFileFormat.h"

class ProjectData;
class TasksItem;

// A value as a cell shows it: six significant digits, exponent form from a
// million upwards and below 0.0001 (1234567 reads "1.23457e+06").
std::string FormatTableValue(double value);

// The grid of a table: its column and row labels and the text of each cell
// (0 where the values run short; surplus values are not shown). No columns
// without column labels.
class TableGridModel {
public:
    explicit TableGridModel(std::shared_ptr<const TableResult> table = {});
    std::size_t Rows() const;
    std::size_t Columns() const;
    std::string ColumnLabel(std::size_t c) const;
    std::string RowLabel(std::size_t r) const;
    std::string Cell(std::size_t r, std::size_t c) const;

private:
    std::shared_ptr<const TableResult> table_;
};

// Quotes a CSV field: between double quotes, inner quotes doubled.
std::string CsvQuote(const std::string& text);
// The table as CSV: a header of an empty corner and the column labels, then
// one line per row of its label and its values ("%.17g", so that they read
// back exactly), every line ending in a line feed.
std::string TableCsv(const TableResult& table);

// The task's table results and whether it holds results of any kind (the
// view asks whoever binds it; empty list and false when not known).
struct TaskTables {
    std::vector<std::shared_ptr<TableResult>> tables;
    bool hasResults = false;
};
using TaskTablesFunction = std::function<TaskTables(const TasksItem&)>;
// A task's own table results, and whether any of its seven result lists holds
// something.
TaskTables TablesOfTask(const TasksItem& task);

// Field ids of the view's record.
namespace TableViewField {
constexpr std::uint16_t ResultIndex = 642;  // read from older files only
constexpr std::uint16_t ResultTitle = 643;
}  // namespace TableViewField

class TableViewState {
public:
    std::shared_ptr<TasksItem> task;
    std::shared_ptr<TableResult> result;
    std::int32_t loadedResultIndex = -1;
    std::string loadedResultName;
    std::string awaitingResultName;
    // An awaited title the task's results did not hold: the title label names
    // it while no table is shown.
    std::string missingResultName;
    TaskTablesFunction tablesOf;  // the task's own lists when not set

    // Binds a task; another task than the bound one drops the awaited title.
    void BindTask(std::shared_ptr<TasksItem> newTask);
    // "Task: <name>" or "Task: N/A"; "Title: <title>" (with the view's name
    // while nothing is shown): what the two labels say for the shown table.
    // A shown table that the bound task's results (when it holds any) no
    // longer include reads "Title: <title> (not in the last run)".
    std::string TaskLabel() const;
    std::string TitleLabel() const;
    bool NotInLastRun() const;
    // Whether a table with columns is shown.
    bool ShowsTable() const { return result && !result->columnLabels.empty(); }

    void SaveFields(ProjectWriter& out) const;
    bool LoadField(ProjectReader& in, const FieldHeader& header, const ProjectData& project,
                   const std::string& viewName);
    // After the record's last field: the loaded title waits for the task's
    // results, or an old index binds at once. Returns whether a table was bound.
    bool OnLoadFieldsComplete(const std::string& viewName);
    // Binds the awaited title once the given (bound) task has results; logs
    // "Table document '<view>' references unknown result '<title>' - binding
    // dropped." when it has none of that title. Returns whether a table was
    // bound.
    bool ApplyAwaitingResult(const std::shared_ptr<TasksItem>& from, const std::string& viewName);
};
