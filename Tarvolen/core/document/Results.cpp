/*
 * Reads cells from row-major result tables and words a result's case axis, tolerating records that
 * are short or still empty.
 */
#include "document/Results.h"

double TableCell(const TableResult& table, std::size_t row, std::size_t column) {
    const std::size_t columns = table.columnLabels.size();
    if (row >= table.rowLabels.size() || column >= columns) return 0.0;
    // With 3 columns, cell (2, 1) is values[7]; the value list may be shorter than rows times
    // columns.
    const std::size_t at = row * columns + column;
    return at < table.values.size() ? table.values[at] : 0.0;
}

std::string ResultCaseList::Describe() const {
    // A list without labels still counts as one case.
    const std::size_t n = labels.empty() ? 1 : labels.size();
    const std::string count = std::to_string(n);
    if (kind == Modes) return "modes (" + count + ")";
    if (kind == TimeSteps) return "time (" + count + " frames)";
    if (kind == StaticCases) {
        if (bucklingModes == 1) return "buckling modes (" + count + ")";
        if (n < 2) return "a single static structural result (animated)";
        return "static load cases (" + count + ", animated)";
    }
    if (n < 2) return "a single static case";
    return "cases (" + count + ")";
}
