// Sparse matrix handles over caller-owned CSR arrays, and vector operations.
#include "internal.h"

#include <new>

namespace mathlib {

// Borrows the caller's four arrays without copying: they must outlive the handle, and the indices
// must stay as they were checked at creation. Row r takes positions rowsStart[r] - base up to but
// not including rowsEnd[r] - base.
struct SparseMatrix {
    int base = 0;
    int rows = 0;
    int cols = 0;
    const int* rowsStart = nullptr;
    const int* rowsEnd = nullptr;
    const int* colIndx = nullptr;
    const double* values = nullptr;
};

// Walks every stored index once, because sparse_d_mv uses them without bounds checks.
SparseStatus sparse_d_create_csr(SparseMatrixHandle* handle, SparseIndexBase indexing, int rows, int cols,
                                 int* rowsStart, int* rowsEnd, int* colIndx, double* values) {
    if (handle == nullptr) return kSparseInvalidValue;
    *handle = nullptr;
    if ((indexing != kIndexBaseZero && indexing != kIndexBaseOne) || rows < 0 || cols < 0 ||
        rowsStart == nullptr || rowsEnd == nullptr || (rows > 0 && (colIndx == nullptr || values == nullptr)))
        return kSparseInvalidValue;
    const int base = indexing == kIndexBaseOne ? 1 : 0;
    for (int r = 0; r < rows; ++r) {
        if (rowsStart[r] < base || rowsEnd[r] < rowsStart[r]) return kSparseInvalidValue;
        for (int k = rowsStart[r] - base; k < rowsEnd[r] - base; ++k)
            if (colIndx[k] < base || colIndx[k] - base >= cols) return kSparseInvalidValue;
    }
    auto* m = new (std::nothrow) SparseMatrix{base, rows, cols, rowsStart, rowsEnd, colIndx, values};
    if (m == nullptr) return kSparseAllocFailed;
    *handle = m;
    return kSparseSuccess;
}

SparseStatus sparse_destroy(SparseMatrixHandle handle) {
    delete handle;
    return kSparseSuccess;
}

// Computes y = alpha * op(A) * x + beta * y in one pass over the stored rows. y is scaled first
// and then added to while x is still being read, so the two must not overlap.
SparseStatus sparse_d_mv(SparseOperation operation, double alpha, SparseMatrixHandle m, MatrixDescr descr,
                         const double* x, double beta, double* y) {
    if (m == nullptr) return kSparseNotInitialized;
    if (x == nullptr || y == nullptr) return kSparseInvalidValue;
    if (operation != kOperationNonTranspose && operation != kOperationTranspose) return kSparseInvalidValue;
    const bool symmetric = descr.type == kMatrixTypeSymmetric;
    if (!symmetric && descr.type != kMatrixTypeGeneral) return kSparseNotSupported;
    if (symmetric && (m->rows != m->cols || (descr.mode != kFillModeUpper && descr.mode != kFillModeLower)))
        return kSparseInvalidValue;
    if (descr.diag != kDiagNonUnit && descr.diag != kDiagUnit) return kSparseInvalidValue;
    const bool transpose = !symmetric && operation == kOperationTranspose;
    const int outRows = transpose ? m->cols : m->rows;
    // Zero is written outright for beta = 0, since multiplying would carry over a NaN or infinity
    // already in y.
    for (int i = 0; i < outRows; ++i) y[i] = beta == 0.0 ? 0.0 : beta * y[i];
    const bool upper = descr.mode == kFillModeUpper;
    const bool unit = symmetric && descr.diag == kDiagUnit;
    for (int r = 0; r < m->rows; ++r) {
        double sum = 0.0;
        const double xr = x[r];
        for (int k = m->rowsStart[r] - m->base; k < m->rowsEnd[r] - m->base; ++k) {
            const int c = m->colIndx[k] - m->base;
            const double v = m->values[k];
            if (symmetric) {
                if (c == r) {
                    if (!unit) sum += v * x[c];
                } else if ((c > r) == upper) {
                    // One stored entry stands for two. With the upper triangle, v = 5 at row 0,
                    // column 2 adds 5 * x[2] to the sum of row 0 and alpha * 5 * x[0] to y[2];
                    // entries of the other triangle are skipped.
                    sum += v * x[c];
                    y[c] += alpha * v * xr;
                }
            } else if (transpose) {
                y[c] += alpha * v * xr;
            } else {
                sum += v * x[c];
            }
        }
        if (unit) sum += xr;
        // Added, not assigned: earlier rows may have put mirrored terms into y[r].
        if (!transpose) y[r] += alpha * sum;
    }
    return kSparseSuccess;
}

// y may be a or b itself, as each element is read before it is written.
void vdAdd(int n, const double* a, const double* b, double* y) {
    for (int i = 0; i < n; ++i) y[i] = a[i] + b[i];
}

void vdSub(int n, const double* a, const double* b, double* y) {
    for (int i = 0; i < n; ++i) y[i] = a[i] - b[i];
}

}  // namespace mathlib
