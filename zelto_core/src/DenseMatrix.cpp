/*
 * Keeps a matrix's sizes, value buffer and row-pointer table in step. Copying, moving and resizing
 * set the sizes and values first and then rebuild the pointers, because these are raw addresses
 * into the object's own buffer.
 */
#include "DenseMatrix.h"

#include <utility>

namespace ZELTO {

DenseMatrix::DenseMatrix(const DenseMatrix& other) : rows(other.rows), cols(other.cols), values(other.values) {
    rebuildRowPointers();
}

DenseMatrix::DenseMatrix(DenseMatrix&& other) noexcept { *this = std::move(other); }

DenseMatrix& DenseMatrix::operator=(const DenseMatrix& other) {
    if (this != &other) {
        rows = other.rows;
        cols = other.cols;
        values = other.values;
        rebuildRowPointers();
    }
    return *this;
}

DenseMatrix& DenseMatrix::operator=(DenseMatrix&& other) noexcept {
    if (this != &other) {
        rows = other.rows;
        cols = other.cols;
        values = std::move(other.values);
        rowPointers.clear();
        rebuildRowPointers();
        other.rows = 0;
        other.cols = 0;
        other.values.clear();
        other.values.shrink_to_fit();
        other.rowPointers.clear();
        other.rowPointers.shrink_to_fit();
    }
    return *this;
}

void DenseMatrix::resize(int newRows, int newCols, bool zeroFill) {
    rows = newRows;
    cols = newCols;
    const std::size_t count = static_cast<std::size_t>(newRows) * static_cast<std::size_t>(newCols);
    // Without the fill, values change place when the column count does: going from 2 x 2 to 2 x 3
    // moves the value at (1, 0) to (0, 2).
    if (zeroFill)
        values.assign(count, 0.0);
    else
        values.resize(count, 0.0);
    rebuildRowPointers();
}

void DenseMatrix::rebuildRowPointers() {
    rowPointers.assign(static_cast<std::size_t>(rows), nullptr);
    if (values.empty()) return;
    // With 3 columns, row 2 starts at value 6.
    for (int r = 0; r < rows; ++r) rowPointers[static_cast<std::size_t>(r)] = values.data() + static_cast<std::size_t>(r) * cols;
}

}  // namespace ZELTO
