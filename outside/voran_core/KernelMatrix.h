// A rectangular matrix of influence coefficients kept compressed: the
// velocities or potentials that panels (the columns) induce at points (the
// rows), used where the dense matrix would cost what a large model cannot
// hold. A cluster tree of the points and one of the panels, dense blocks
// between clusters that are near each other, low-rank blocks by adaptive
// cross approximation (recompressed) between distant ones.
#pragma once

#include <functional>
#include <vector>

#include "Hierarchical.h"
#include "Vec3.h"

namespace voran {

class KernelMatrix {
public:
    // out[c], c < components: the coefficient of column j at row i.
    using Kernel = std::function<void(int i, int j, double* out)>;

    // rowLo/rowHi: the box of each row's point (both the point itself for a
    // single point); colLo/colHi: the box of each column's panel. The blocks
    // are built to `tolerance` (Frobenius norm, relative, per block). poll
    // is asked between blocks: true stops the build (returns false, the
    // matrix is left empty).
    bool build(const std::vector<Vec3>& rowLo, const std::vector<Vec3>& rowHi, const std::vector<Vec3>& colLo,
               const std::vector<Vec3>& colHi, int components, const Kernel& kernel, double tolerance,
               const std::function<bool()>& poll);

    // y[c * rows + i] = sum_j K_c(i, j) x[j]. Every call gives the same
    // numbers: each block belongs to a fixed share whose sums are added in a
    // fixed order, whatever the threads.
    void apply(const double* x, double* y) const;

    // y[(g * components + c) * rows + i] = sum of weight[j] K_c(i, j) over
    // the columns j of group g (group[j] in [0, groups); -1: in none). The
    // same numbers on every call (each group summed by one thread, in a
    // fixed order).
    void applyGrouped(const std::vector<int>& group, const std::vector<double>& weight, int groups, double* y) const;

    void clear();
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int components() const { return components_; }
    double storedBytes() const { return storedBytes_; }

private:
    int rows_ = 0, cols_ = 0, components_ = 0;
    ClusterTree rowTree_, colTree_;
    std::vector<MatrixBlock> blocks_;         // positions of the two trees; one block per pair and component
    std::vector<int> blockComponent_;
    std::vector<std::vector<int>> shares_;    // blocks of each share of the product
    double storedBytes_ = 0.0;
};

}  // namespace voran
