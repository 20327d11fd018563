// A small dense matrix record: load tables, solutions, mode shapes and element
// matrices. Values are row-major; rowPointers[r] points at the first value of
// row r (null when there are no values).
#pragma once

#include <cstddef>
#include <vector>

namespace ZELTO {

struct DenseMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<double> values;
    std::vector<double*> rowPointers;

    DenseMatrix() = default;
    DenseMatrix(int rows, int cols) { resize(rows, cols, true); }
    DenseMatrix(const DenseMatrix& other);
    DenseMatrix(DenseMatrix&& other) noexcept;
    DenseMatrix& operator=(const DenseMatrix& other);
    // Takes over the source's values; the source is left empty (0 x 0).
    DenseMatrix& operator=(DenseMatrix&& other) noexcept;
    ~DenseMatrix() = default;

    // Sets the size. zeroFill: every value becomes 0.0. Otherwise the values
    // keep their linear order and new ones are 0.0. Row pointers are rebuilt.
    void resize(int rows, int cols, bool zeroFill);

    double* operator[](int row) { return rowPointers[static_cast<std::size_t>(row)]; }
    const double* operator[](int row) const { return rowPointers[static_cast<std::size_t>(row)]; }
    double& at(int row, int col) { return values[static_cast<std::size_t>(row) * cols + col]; }
    double at(int row, int col) const { return values[static_cast<std::size_t>(row) * cols + col]; }

private:
    void rebuildRowPointers();
};

}  // namespace ZELTO
