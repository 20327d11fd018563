#include "document/Results.h"

double TableCell(const TableResult& table, std::size_t row, std::size_t column) {
    const std::size_t columns = table.columnLabels.size();
    if (row >= table.rowLabels.size() || column >= columns) return 0.0;
    const std::size_t at = row * columns + column;
    return at < table.values.size() ? table.values[at] : 0.0;
}
