// The influence system of large panel models without the dense matrix: a
// hierarchical matrix (cluster tree of the panels, dense near-field blocks,
// low-rank far-field blocks by adaptive cross approximation), a block-Jacobi
// preconditioner from its diagonal blocks, and restarted GMRES on every
// right-hand side at once.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "Vec3.h"

namespace voran {

// Panels ordered so that every cluster is a contiguous range; a cluster's box
// holds its panels' corners and collocation points.
struct ClusterTree {
    struct Node {
        int begin = 0, end = 0;     // range in `order`
        Vec3 lo, hi;
        int child[2] = {-1, -1};
    };
    std::vector<int> order;         // position -> panel
    std::vector<int> position;      // panel -> position
    std::vector<Node> nodes;        // node 0 is the root
};

// Builds the tree by halving the longest side of each box until a cluster
// holds at most leafSize panels. lo/hi: each panel's box.
ClusterTree buildClusterTree(const std::vector<Vec3>& lo, const std::vector<Vec3>& hi, int leafSize);

// A block of the matrix on positions [row0, row0 + rows) x [col0, col0 + cols):
// dense (rank < 0; `u` holds rows x cols, column-major) or u v^T (u rows x
// rank, v cols x rank, both column-major).
struct MatrixBlock {
    int row0 = 0, rows = 0, col0 = 0, cols = 0;
    int rank = -1;
    std::vector<double> u, v;
    std::vector<float> compactU, compactV;  // u and v in single precision instead (then u, v are empty)
};

// Pairs of clusters: the near field (dense, both clusters leaves or not
// separated) and the far field (separated: the larger box's diagonal not
// above eta times the distance between the boxes).
struct BlockPartition {
    std::vector<std::array<int, 2>> nearPairs, farPairs;  // tree nodes (rows, columns)
    double nearEntries = 0.0;                             // entries of the dense blocks
    double farEntries = 0.0;                              // entries the low-rank blocks stand for
};
BlockPartition partitionBlocks(const ClusterTree& tree, double eta);

// Adaptive cross approximation with partial pivoting of a rows x cols block
// given by its rows and columns (each call fills one, in the block's local
// numbering). Stops when the last cross is below `tolerance` times the
// approximation (Frobenius norms). Returns false when the rank would exceed
// maxRank (the block is better kept dense).
using RowFunction = std::function<void(int i, double* out)>;
bool crossApproximation(int rows, int cols, const RowFunction& row, const RowFunction& column, double tolerance,
                        int maxRank, MatrixBlock& block);

// Recompresses a low-rank block u v^T (the triangular factors of u and v,
// from their Gram matrices where those are well enough conditioned, else by
// Householder's QR; then the SVD of the small core) to the least rank whose
// dropped singular values stay within `tolerance` times the block's
// Frobenius norm. Cross approximation ranks are
// often well above the best at the same accuracy; the smaller factors cost
// less memory and less time in every product. Leaves dense blocks and blocks
// of rank below 2 alone; returns the new rank.
int recompress(MatrixBlock& block, double tolerance);

// Restarted block GMRES with right preconditioning on nrhs systems at once:
// the residuals of the systems not yet solved start one block Krylov space
// that serves them all, and each step takes one product with the matrix for
// the whole block. Directions that become dependent (right-hand sides that
// are combinations of others, a space that is already invariant) are left
// out of the block. apply and precondition take n x k column-major blocks
// (k <= nrhs, leading dimension n): out = A in, out = M^-1 in. X holds the
// start (usually 0) and receives the solution. Converged when every residual
// is at most tolerance times its right-hand side's norm. poll between
// iterations: true stops (returns -1).
using BlockOperator = std::function<void(const double* in, double* out, int k)>;
struct GmresReport {
    bool converged = false;
    int iterations = 0;            // products with the matrix (block steps, the restarts' residuals not counted)
    double worstResidual = 0.0;    // largest relative residual reached
};
int gmres(int n, int nrhs, const BlockOperator& apply, const BlockOperator& precondition, const double* B, double* X,
          double tolerance, int restart, int maxIterations, const std::function<bool()>& poll, GmresReport& report);

}  // namespace voran
