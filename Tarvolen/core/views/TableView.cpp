/*
 * Presents a table result as grid text and as CSV, and keeps track of which task and table a table
 * view is bound to. Loading happens in steps: LoadField only stores what it reads,
 * OnLoadFieldsComplete resolves it once the fields are in, and a title whose task has no results
 * yet waits in awaitingResultName until ApplyAwaitingResult is called again. SaveFields writes
 * that waiting title too, so an unresolved binding survives a save.
 */
#include "views/TableView.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "base/Log.h"
#include "tasks/TasksItem.h"
#include "views/BaseView.h"

// Six significant digits, for display only: 1234567 becomes 1.23457e+06. TableCsv prints its
// numbers separately to keep full precision.
std::string FormatTableValue(double value) {
    std::ostringstream out;
    out.precision(6);
    out << value;
    return out.str();
}

TableGridModel::TableGridModel(std::shared_ptr<const TableResult> table) : table_(std::move(table)) {}

std::size_t TableGridModel::Columns() const { return table_ ? table_->columnLabels.size() : 0; }

// Columns() is above zero only when table_ is set, so this test also guards the dereference. A
// table without columns reports no rows.
std::size_t TableGridModel::Rows() const { return Columns() > 0 ? table_->rowLabels.size() : 0; }

std::string TableGridModel::ColumnLabel(std::size_t c) const {
    return c < Columns() ? table_->columnLabels[c] : std::string();
}

std::string TableGridModel::RowLabel(std::size_t r) const { return r < Rows() ? table_->rowLabels[r] : std::string(); }

std::string TableGridModel::Cell(std::size_t r, std::size_t c) const {
    if (r >= Rows() || c >= Columns()) return {};
    return FormatTableValue(TableCell(*table_, r, c));
}

// Quoting the whole text lets it hold commas and line breaks; inner quotes are doubled, so a"b
// becomes "a""b".
std::string CsvQuote(const std::string& text) {
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    return quoted + "\"";
}

std::string TableCsv(const TableResult& table) {
    // The empty first cell stands above the row labels and keeps the column labels over their
    // values.
    std::string csv = CsvQuote("");
    for (const std::string& label : table.columnLabels) csv += "," + CsvQuote(label);
    csv += "\n";
    char number[40];
    for (std::size_t r = 0; r < table.rowLabels.size(); ++r) {
        csv += CsvQuote(table.rowLabels[r]);
        for (std::size_t c = 0; c < table.columnLabels.size(); ++c) {
            // Seventeen significant digits bring a double back exactly; the longest such text,
            // about 24 characters, fits the buffer.
            std::snprintf(number, sizeof number, "%.17g", TableCell(table, r, c));
            csv += ",";
            csv += number;
        }
        csv += "\n";
    }
    return csv;
}

void TableViewState::BindTask(std::shared_ptr<TasksItem> newTask) {
    // The names belong to the old task and would otherwise be looked up in, or reported for, the
    // new one. Binding the same task again keeps them, so the comparison must come before the
    // assignment.
    if (newTask != task) awaitingResultName.clear(), missingResultName.clear();
    task = std::move(newTask);
}

std::string TableViewState::TaskLabel() const {
    if (!ShowsTable() || !task) return "Task: N/A";
    return "Task: " + task->name;
}

std::string TableViewState::TitleLabel() const {
    if (!ShowsTable()) return missingResultName.empty() || !task ? "Title: "
                                                                 : "Title: " + missingResultName + " (not in the last run)";
    // ShowsTable() has to imply a result, as it is dereferenced here.
    return "Title: " + result->title + (NotInLastRun() ? " (not in the last run)" : "");
}

bool TableViewState::NotInLastRun() const {
    if (!task || !result) return false;
    const TaskTables tables = tablesOf ? tablesOf(*task) : TablesOfTask(*task);
    // Compares pointers, not titles: after a new run, a table of the same title is a different one
    // and the held result counts as old. A task without results gives false, as there is no run to
    // compare with.
    return tables.hasResults && std::find(tables.tables.begin(), tables.tables.end(), result) == tables.tables.end();
}

void TableViewState::SaveFields(ProjectWriter& out) const {
    if (!task) return;
    WriteBoundTaskField(out, task.get());
    const std::string& title = result ? result->title : awaitingResultName;
    if (!title.empty()) out.WriteStringField(TableViewField::ResultTitle, title);
}

// False means either an unknown field or one of the wrong type. Nothing is looked up here, so the
// task and the result may come in either order.
bool TableViewState::LoadField(ProjectReader& in, const FieldHeader& header, const ProjectData& project,
                               const std::string& viewName) {
    switch (header.id) {
        case TableViewField::ResultIndex:
            if (!ExpectFieldType(in, header, FieldType::Int, viewName)) return false;
            in.ReadInt32(loadedResultIndex);
            return true;
        case TableViewField::ResultTitle:
            if (!ExpectFieldType(in, header, FieldType::String, viewName)) return false;
            loadedResultName = in.ReadFieldString();
            return true;
        case kBoundTaskFieldId: return ReadBoundTaskField(in, header, project, viewName, task);
        default: return false;
    }
}

TaskTables TablesOfTask(const TasksItem& task) {
    // The flag separates a task with no results, for which a title keeps waiting, from one whose
    // results hold no tables, for which it is dropped.
    return {task.Results().tables, !task.Results().Empty()};
}

bool TableViewState::OnLoadFieldsComplete(const std::string& viewName) {
    if (loadedResultName.empty() && loadedResultIndex < 0) return false;
    if (!task) {
        LogWarningLine("Table document '" + viewName + "' has a bound result but no resolved task.");
        return false;
    }
    // A title wins over an index when both were read.
    if (!loadedResultName.empty()) {
        awaitingResultName = loadedResultName;
        return ApplyAwaitingResult(task, viewName);
    }
    const TaskTables tables = tablesOf ? tablesOf(*task) : TablesOfTask(*task);
    // The index can't be negative here: with an empty title, the first test has already returned
    // for that case.
    if (static_cast<std::size_t>(loadedResultIndex) < tables.tables.size()) {
        result = tables.tables[static_cast<std::size_t>(loadedResultIndex)];
        return true;
    }
    LogWarningLine("Table document '" + viewName + "' references out-of-range result index " +
               std::to_string(loadedResultIndex) + " (task has " + std::to_string(tables.tables.size()) +
               " results).");
    return false;
}

bool TableViewState::ApplyAwaitingResult(const std::shared_ptr<TasksItem>& from, const std::string& viewName) {
    // Tables of a task other than the bound one are ignored, and the title goes on waiting.
    if (awaitingResultName.empty() || !from || from != task) return false;
    const TaskTables tables = tablesOf ? tablesOf(*from) : TablesOfTask(*from);
    if (!tables.hasResults) return false;
    // Once results exist the title is used up, found or not. The clear() is needed because a
    // moved-from string has no guaranteed content.
    const std::string wanted = std::move(awaitingResultName);
    awaitingResultName.clear();
    // Among tables of equal title the first one is bound.
    for (const auto& table : tables.tables)
        if (table && table->title == wanted) {
            result = table;
            return true;
        }
    LogWarningLine("Table document '" + viewName + "' references unknown result '" + wanted + "' - binding dropped.");
    // Kept so that TitleLabel can still name the table that was not found.
    missingResultName = wanted;
    return false;
}
