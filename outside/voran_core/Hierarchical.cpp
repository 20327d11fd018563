// Cluster tree, block partition, cross approximation and block GMRES of the
// hierarchical influence system.
#include "Hierarchical.h"

#include "DenseLU.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <memory>
#include <numeric>
#include "Threads.h"
#include "outside/omp_team.h"

extern "C" {
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work, const int* lwork,
             int* info);
void dormqr_(const char* side, const char* trans, const int* m, const int* n, const int* k, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, const int* lwork, int* info,
             size_t, size_t);
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork, int* info, size_t,
             size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, size_t, size_t);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc, size_t, size_t);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, size_t, size_t, size_t,
            size_t);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, size_t);
void dgeqp3_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau, double* work,
             const int* lwork, int* info);
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau, double* work,
             const int* lwork, int* info);
}

namespace voran {

namespace {

Vec3 lower(const Vec3& a, const Vec3& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 upper(const Vec3& a, const Vec3& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

double boxDistance(const ClusterTree::Node& a, const ClusterTree::Node& b) {
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double gap = std::max({0.0, a.lo[k] - b.hi[k], b.lo[k] - a.hi[k]});
        d2 += gap * gap;
    }
    return std::sqrt(d2);
}

double diameter(const ClusterTree::Node& a) { return norm(a.hi - a.lo); }

}  // namespace

ClusterTree buildClusterTree(const std::vector<Vec3>& lo, const std::vector<Vec3>& hi, int leafSize) {
    ClusterTree tree;
    const int n = static_cast<int>(lo.size());
    tree.order.resize(n);
    std::iota(tree.order.begin(), tree.order.end(), 0);
    std::vector<Vec3> centre(n);
    for (int i = 0; i < n; ++i) centre[i] = 0.5 * (lo[i] + hi[i]);
    tree.nodes.reserve(static_cast<size_t>(4 * n / std::max(leafSize, 1) + 2));
    tree.nodes.push_back({});
    tree.nodes[0].end = n;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        const int b = tree.nodes[id].begin, e = tree.nodes[id].end;
        Vec3 boxLo{1e300, 1e300, 1e300}, boxHi{-1e300, -1e300, -1e300};
        Vec3 cLo = boxLo, cHi = boxHi;
        for (int k = b; k < e; ++k) {
            const int p = tree.order[k];
            boxLo = lower(boxLo, lo[p]);
            boxHi = upper(boxHi, hi[p]);
            cLo = lower(cLo, centre[p]);
            cHi = upper(cHi, centre[p]);
        }
        tree.nodes[id].lo = boxLo;
        tree.nodes[id].hi = boxHi;
        if (e - b <= leafSize) continue;
        const Vec3 extent = cHi - cLo;
        const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
        const int mid = b + (e - b) / 2;
        std::nth_element(tree.order.begin() + b, tree.order.begin() + mid, tree.order.begin() + e,
                         [&](int p, int q) { return centre[p][axis] < centre[q][axis]; });
        for (int c = 0; c < 2; ++c) {
            ClusterTree::Node child;
            child.begin = c == 0 ? b : mid;
            child.end = c == 0 ? mid : e;
            tree.nodes[id].child[c] = static_cast<int>(tree.nodes.size());
            tree.nodes.push_back(child);
            stack.push_back(tree.nodes[id].child[c]);
        }
    }
    tree.position.resize(n);
    for (int k = 0; k < n; ++k) tree.position[tree.order[k]] = k;
    return tree;
}

BlockPartition partitionBlocks(const ClusterTree& tree, double eta) {
    BlockPartition out;
    if (tree.nodes.empty()) return out;
    std::vector<std::array<int, 2>> stack{{0, 0}};
    while (!stack.empty()) {
        const auto [s, t] = stack.back();
        stack.pop_back();
        const ClusterTree::Node &a = tree.nodes[s], &b = tree.nodes[t];
        const double entries = static_cast<double>(a.end - a.begin) * (b.end - b.begin);
        if (std::max(diameter(a), diameter(b)) <= eta * boxDistance(a, b)) {
            out.farPairs.push_back({s, t});
            out.farEntries += entries;
            continue;
        }
        const bool leafA = a.child[0] < 0, leafB = b.child[0] < 0;
        if (leafA && leafB) {
            out.nearPairs.push_back({s, t});
            out.nearEntries += entries;
            continue;
        }
        // Divide the larger cluster (or the one that can be divided).
        const bool divideA = !leafA && (leafB || (a.end - a.begin) >= (b.end - b.begin));
        if (divideA)
            for (int c : a.child) stack.push_back({c, t});
        else
            for (int c : b.child) stack.push_back({s, c});
    }
    return out;
}

bool crossApproximation(int rows, int cols, const RowFunction& row, const RowFunction& column, double tolerance,
                        int maxRank, MatrixBlock& block) {
    block.rows = rows;
    block.cols = cols;
    block.u.clear();
    block.v.clear();
    int rank = 0;
    double approx2 = 0.0;  // squared Frobenius norm of the approximation
    std::vector<unsigned char> usedRow(rows, 0);
    std::vector<double> r(cols), c(rows), ut, vt;
    const int one = 1;
    const double oneD = 1.0, zero = 0.0, minusOne = -1.0;
    int i = 0;
    int unusedRows = rows;
    while (unusedRows > 0) {
        row(i, r.data());
        // r -= V (row i of U)
        if (rank > 0) dgemv_("N", &cols, &rank, &minusOne, block.v.data(), &cols, &block.u[i], &rows, &oneD, r.data(), &one, 1);
        usedRow[i] = 1;
        --unusedRows;
        int jStar = 0;
        for (int j = 1; j < cols; ++j)
            if (std::fabs(r[j]) > std::fabs(r[jStar])) jStar = j;
        if (!(std::fabs(r[jStar]) > 0.0)) {
            // This row is represented exactly: try the next unused one.
            if (rank > 0 && approx2 > 0.0) break;
            int next = -1;
            for (int k = 0; k < rows && next < 0; ++k)
                if (!usedRow[(i + 1 + k) % rows]) next = (i + 1 + k) % rows;
            if (next < 0) break;
            i = next;
            continue;
        }
        if (rank >= maxRank) return false;
        const double scale = 1.0 / r[jStar];
        for (double& x : r) x *= scale;
        column(jStar, c.data());
        // c -= U (row jStar of V)
        if (rank > 0)
            dgemv_("N", &rows, &rank, &minusOne, block.u.data(), &rows, &block.v[jStar], &cols, &oneD, c.data(), &one, 1);
        double uu = 0.0, vv = 0.0, mixed = 0.0;
        for (double x : c) uu += x * x;
        for (double x : r) vv += x * x;
        if (rank > 0) {
            // The cross terms of |U V^T + c r^T|^2: (U^T c) . (V^T r).
            ut.resize(rank);
            vt.resize(rank);
            dgemv_("T", &rows, &rank, &oneD, block.u.data(), &rows, c.data(), &one, &zero, ut.data(), &one, 1);
            dgemv_("T", &cols, &rank, &oneD, block.v.data(), &cols, r.data(), &one, &zero, vt.data(), &one, 1);
            for (int l = 0; l < rank; ++l) mixed += ut[l] * vt[l];
        }
        approx2 = std::max(0.0, approx2 + uu * vv + 2.0 * mixed);
        block.u.insert(block.u.end(), c.begin(), c.end());
        block.v.insert(block.v.end(), r.begin(), r.end());
        ++rank;
        if (std::sqrt(uu * vv) <= tolerance * std::sqrt(approx2)) break;
        int next = -1;
        for (int k = 0; k < rows; ++k)
            if (!usedRow[k] && (next < 0 || std::fabs(c[k]) > std::fabs(c[next]))) next = k;
        if (next < 0) break;
        i = next;
    }
    block.rank = rank;
    return true;
}

namespace {

// The triangular factor R of f (rows x r) with f = Q R from the Cholesky
// factor of the Gram matrix f^T f, its columns scaled to unit length first
// (the crosses of an approximation fall off by the tolerance). The Gram
// matrix squares the condition of the scaled columns: beyond kGramCondition
// (judged by the spread of R's diagonal) the caller takes Householder's QR.
constexpr double kGramCondition = 300.0;

bool gramTriangle(const std::vector<double>& f, int rows, int r, std::vector<double>& R) {
    std::vector<double> scale(r);
    for (int l = 0; l < r; ++l) {
        double s = 0.0;
        const double* c = &f[static_cast<size_t>(l) * rows];
        for (int i = 0; i < rows; ++i) s += c[i] * c[i];
        if (!(s > 0.0) || !std::isfinite(s)) return false;
        scale[l] = std::sqrt(s);
    }
    R.assign(static_cast<size_t>(r) * r, 0.0);
    const double one = 1.0, zero = 0.0;
    dsyrk_("U", "T", &r, &rows, &one, f.data(), &rows, &zero, R.data(), &r, 1, 1);
    for (int j = 0; j < r; ++j)
        for (int i = 0; i <= j; ++i) R[static_cast<size_t>(j) * r + i] /= scale[i] * scale[j];
    int info = 0;
    dpotrf_("U", &r, R.data(), &r, &info, 1);
    if (info != 0) return false;
    double lo = 1e300, hi = 0.0;
    for (int l = 0; l < r; ++l) {
        const double d = std::fabs(R[static_cast<size_t>(l) * r + l]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    if (!(lo > 0.0) || hi > kGramCondition * lo) return false;
    for (int j = 0; j < r; ++j)
        for (int i = 0; i < r; ++i) {
            double& x = R[static_cast<size_t>(j) * r + i];
            x = i <= j ? x * scale[j] : 0.0;
        }
    return true;
}

// recompress through the Gram matrices: -1 when their condition asks for
// Householder's QR instead.
int gramRecompress(MatrixBlock& block, double tolerance) {
    const int m = block.rows, n = block.cols, r = block.rank;
    std::vector<double> ru, rv;
    if (!gramTriangle(block.u, m, r, ru) || !gramTriangle(block.v, n, r, rv)) return -1;
    std::vector<double> core(static_cast<size_t>(r) * r), sigma(r), x(static_cast<size_t>(r) * r),
        yt(static_cast<size_t>(r) * r);
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "T", &r, &r, &r, &one, ru.data(), &r, rv.data(), &r, &zero, core.data(), &r, 1, 1);
    int info = 0, svdWork = -1;
    double query = 0.0;
    dgesvd_("S", "S", &r, &r, core.data(), &r, sigma.data(), x.data(), &r, yt.data(), &r, &query, &svdWork, &info, 1,
            1);
    svdWork = static_cast<int>(std::max(query, 1.0));
    std::vector<double> work(static_cast<size_t>(svdWork));
    dgesvd_("S", "S", &r, &r, core.data(), &r, sigma.data(), x.data(), &r, yt.data(), &r, work.data(), &svdWork,
            &info, 1, 1);
    if (info != 0) return -1;
    double total = 0.0;
    for (double s : sigma) total += s * s;
    if (!(total > 0.0) || !std::isfinite(total)) return -1;
    int keep = r;
    double tail = 0.0;
    const double allowed = tolerance * tolerance * total;
    while (keep > 1 && tail + sigma[keep - 1] * sigma[keep - 1] <= allowed) {
        tail += sigma[keep - 1] * sigma[keep - 1];
        --keep;
    }
    if (keep == r) return block.rank;
    // u' = u Ru^-1 X_k S_k, v' = v Rv^-1 Y_k (Q = f R^-1).
    std::vector<double> mu(static_cast<size_t>(r) * keep), mv(static_cast<size_t>(r) * keep);
    for (int l = 0; l < keep; ++l)
        for (int i = 0; i < r; ++i) {
            mu[static_cast<size_t>(l) * r + i] = x[static_cast<size_t>(l) * r + i] * sigma[l];
            mv[static_cast<size_t>(l) * r + i] = yt[static_cast<size_t>(i) * r + l];
        }
    dtrsm_("L", "U", "N", "N", &r, &keep, &one, ru.data(), &r, mu.data(), &r, 1, 1, 1, 1);
    dtrsm_("L", "U", "N", "N", &r, &keep, &one, rv.data(), &r, mv.data(), &r, 1, 1, 1, 1);
    std::vector<double> nu(static_cast<size_t>(m) * keep), nv(static_cast<size_t>(n) * keep);
    dgemm_("N", "N", &m, &keep, &r, &one, block.u.data(), &m, mu.data(), &r, &zero, nu.data(), &m, 1, 1);
    dgemm_("N", "N", &n, &keep, &r, &one, block.v.data(), &n, mv.data(), &r, &zero, nv.data(), &n, 1, 1);
    block.u = std::move(nu);
    block.v = std::move(nv);
    block.rank = keep;
    return keep;
}

}  // namespace

int recompress(MatrixBlock& block, double tolerance) {
    const int m = block.rows, n = block.cols, r = block.rank;
    if (r < 2 || r > m || r > n) return block.rank;
    if (const int rank = gramRecompress(block, tolerance); rank >= 0) return rank;
    // u = Qu Ru, v = Qv Rv (the factors overwritten by their QR).
    std::vector<double> qu(block.u), qv(block.v), tauU(r), tauV(r);
    int info = 0, lwork = -1;
    double query = 0.0;
    dgeqrf_(&m, &r, qu.data(), &m, tauU.data(), &query, &lwork, &info);
    double query2 = 0.0;
    dgeqrf_(&n, &r, qv.data(), &n, tauV.data(), &query2, &lwork, &info);
    lwork = static_cast<int>(std::max({query, query2, 1.0}));
    std::vector<double> work(static_cast<size_t>(std::max(lwork, 64 * r)));
    lwork = static_cast<int>(work.size());
    dgeqrf_(&m, &r, qu.data(), &m, tauU.data(), work.data(), &lwork, &info);
    if (info != 0) return block.rank;
    dgeqrf_(&n, &r, qv.data(), &n, tauV.data(), work.data(), &lwork, &info);
    if (info != 0) return block.rank;
    // Core Ru Rv^T (r x r) and its SVD X S Y^T.
    std::vector<double> ru(static_cast<size_t>(r) * r, 0.0), rv(static_cast<size_t>(r) * r, 0.0);
    for (int j = 0; j < r; ++j)
        for (int i = 0; i <= j; ++i) {
            ru[static_cast<size_t>(j) * r + i] = qu[static_cast<size_t>(j) * m + i];
            rv[static_cast<size_t>(j) * r + i] = qv[static_cast<size_t>(j) * n + i];
        }
    std::vector<double> core(static_cast<size_t>(r) * r), sigma(r), x(static_cast<size_t>(r) * r),
        yt(static_cast<size_t>(r) * r);
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "T", &r, &r, &r, &one, ru.data(), &r, rv.data(), &r, &zero, core.data(), &r, 1, 1);
    int svdWork = -1;
    dgesvd_("S", "S", &r, &r, core.data(), &r, sigma.data(), x.data(), &r, yt.data(), &r, &query, &svdWork, &info, 1,
            1);
    svdWork = static_cast<int>(std::max(query, 1.0));
    std::vector<double> work2(static_cast<size_t>(svdWork));
    dgesvd_("S", "S", &r, &r, core.data(), &r, sigma.data(), x.data(), &r, yt.data(), &r, work2.data(), &svdWork,
            &info, 1, 1);
    if (info != 0) return block.rank;
    double total = 0.0;
    for (double s : sigma) total += s * s;
    if (!(total > 0.0) || !std::isfinite(total)) return block.rank;
    // The least rank whose dropped tail is within the tolerance.
    int keep = r;
    double tail = 0.0;
    const double allowed = tolerance * tolerance * total;
    while (keep > 1 && tail + sigma[keep - 1] * sigma[keep - 1] <= allowed) {
        tail += sigma[keep - 1] * sigma[keep - 1];
        --keep;
    }
    if (keep == r) return block.rank;
    // u' = Qu X_k S_k, v' = Qv Y_k.
    std::vector<double> nu(static_cast<size_t>(m) * keep, 0.0), nv(static_cast<size_t>(n) * keep, 0.0);
    for (int l = 0; l < keep; ++l)
        for (int i = 0; i < r; ++i) {
            nu[static_cast<size_t>(l) * m + i] = x[static_cast<size_t>(l) * r + i] * sigma[l];
            nv[static_cast<size_t>(l) * n + i] = yt[static_cast<size_t>(i) * r + l];
        }
    dormqr_("L", "N", &m, &keep, &r, qu.data(), &m, tauU.data(), nu.data(), &m, work.data(), &lwork, &info, 1, 1);
    if (info != 0) return block.rank;
    dormqr_("L", "N", &n, &keep, &r, qv.data(), &n, tauV.data(), nv.data(), &n, work.data(), &lwork, &info, 1, 1);
    if (info != 0) return block.rank;
    block.u = std::move(nu);
    block.v = std::move(nv);
    block.rank = keep;
    return keep;
}

namespace {

// Rows of one piece of the products with the Krylov basis. Fixed, so that the
// order of every sum (and so the result) does not depend on the threads.
constexpr size_t kBasisRows = 2048;

struct RowPieces {
    size_t n;
    int count;
    explicit RowPieces(size_t rows) : n(rows), count(static_cast<int>((rows + kBasisRows - 1) / kBasisRows)) {}
    size_t begin(int q) const { return static_cast<size_t>(q) * kBasisRows; }
    int rows(int q) const { return static_cast<int>(std::min(n, begin(q) + kBasisRows) - begin(q)); }
    // A thread for every piece, but only as many as hold some 2 MFLOP each:
    // the products of a small basis end in a barrier that threads the
    // machine has not given a core would hold up far longer than the work.
    int team(double flops) const {
        const int useful = static_cast<int>(std::min(1e6, flops / 2e6)) + 1;
        return std::clamp(std::min(count, useful), 1, maxThreads());
    }
};

// C (t x p) = V^T W: V is n x t and W n x p, both of leading dimension n.
// Each piece of rows gives its own partial product; they are summed in order.
void basisTransposeTimes(const RowPieces& pieces, int t, int p, const double* V, const double* W, double* C,
                         std::vector<double>& part) {
    const size_t size = static_cast<size_t>(t) * p;
    std::fill(C, C + size, 0.0);
    if (t == 0 || p == 0) return;
    part.resize(size * pieces.count);
    const int ld = static_cast<int>(pieces.n);
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(pieces.team(2.0 * pieces.n * size)))
    for (int q = 0; q < pieces.count; ++q) {
        const int rows = pieces.rows(q);
        const double one = 1.0, zero = 0.0;
        dgemm_("T", "N", &t, &p, &rows, &one, V + pieces.begin(q), &ld, W + pieces.begin(q), &ld, &zero,
               &part[size * q], &t, 1, 1);
    }
    for (int q = 0; q < pieces.count; ++q)
        for (size_t i = 0; i < size; ++i) C[i] += part[size * q + i];
}

// W (n x p) += alpha V C, V n x t, C t x p (leading dimension ldc).
void addBasisTimes(const RowPieces& pieces, int t, int p, double alpha, const double* V, const double* C, int ldc,
                   double beta, double* W) {
    if (p == 0 || (t == 0 && beta == 1.0)) return;
    const int ld = static_cast<int>(pieces.n);
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(pieces.team(2.0 * pieces.n * std::max(t, 1) * p)))
    for (int q = 0; q < pieces.count; ++q) {
        const int rows = pieces.rows(q);
        double* w = W + pieces.begin(q);
        if (t == 0) {
            for (int c = 0; c < p; ++c)
                for (int i = 0; i < rows; ++i) w[static_cast<size_t>(c) * ld + i] *= beta;
            continue;
        }
        dgemm_("N", "N", &rows, &p, &t, &alpha, V + pieces.begin(q), &ld, C, &ldc, &beta, w, &ld, 1, 1);
    }
}

// Orthonormal columns Q (n x q, q <= p, written over W's first q columns)
// and R (q x p, leading dimension p) with W = Q R, leaving out directions
// whose share is at rounding level: |R_ii| <= 1e-12 of `scale`. The Cholesky
// factor of the Gram matrix serves (all pieces in parallel) where W's columns
// are far enough from dependent; Householder's QR with column pivoting where
// they are not. The second pass of the block Gram-Schmidt restores full
// orthogonality either way.
int orthonormalize(const RowPieces& pieces, int p, double* W, double* R, double scale, std::vector<double>& part) {
    const size_t n = pieces.n;
    const int ld = static_cast<int>(n);
    std::vector<double> gram(static_cast<size_t>(p) * p);
    basisTransposeTimes(pieces, p, p, W, W, gram.data(), part);
    std::vector<double> d(p);
    bool wellApart = true;
    for (int i = 0; i < p; ++i) {
        d[i] = std::sqrt(std::max(0.0, gram[static_cast<size_t>(i) * p + i]));
        wellApart = wellApart && d[i] > 1e-8 * scale;
    }
    std::fill(R, R + static_cast<size_t>(p) * p, 0.0);
    if (wellApart) {
        // Unit diagonal, then Cholesky: the factor's least diagonal entry is
        // how far the columns are from dependent.
        std::vector<double> s(gram.size());
        for (int j = 0; j < p; ++j)
            for (int i = 0; i < p; ++i) s[static_cast<size_t>(j) * p + i] = gram[static_cast<size_t>(j) * p + i] / (d[i] * d[j]);
        int info = 0;
        dpotrf_("U", &p, s.data(), &p, &info, 1);
        double least = info == 0 ? 1.0 : 0.0;
        for (int i = 0; i < p && info == 0; ++i) least = std::min(least, s[static_cast<size_t>(i) * p + i]);
        if (info == 0 && least > 1e-3) {
            for (int j = 0; j < p; ++j)
                for (int i = 0; i <= j; ++i) R[static_cast<size_t>(j) * p + i] = s[static_cast<size_t>(j) * p + i] * d[j];
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(pieces.team(1.0 * n * p * p)))
            for (int q = 0; q < pieces.count; ++q) {
                const int rows = pieces.rows(q);
                const double one = 1.0;
                dtrsm_("R", "U", "N", "N", &rows, &p, &one, R, &p, W + pieces.begin(q), &ld, 1, 1, 1, 1);
            }
            return p;
        }
    }
    std::vector<int> pivot(p, 0);
    std::vector<double> tau(p);
    int lwork = -1, info = 0;
    double query = 0.0;
    dgeqp3_(&ld, &p, W, &ld, pivot.data(), tau.data(), &query, &lwork, &info);
    std::vector<double> work(static_cast<size_t>(std::max(1.0, query)));
    lwork = static_cast<int>(work.size());
    dgeqp3_(&ld, &p, W, &ld, pivot.data(), tau.data(), work.data(), &lwork, &info);
    if (info != 0) return 0;
    int q = 0;
    const int most = std::min(p, ld);  // no more directions than rows
    while (q < most && std::fabs(W[static_cast<size_t>(q) * n + q]) > 1e-12 * scale) ++q;
    for (int c = 0; c < p; ++c) {
        const int original = pivot[c] - 1;
        for (int i = 0; i <= std::min(c, q - 1); ++i) R[static_cast<size_t>(original) * p + i] = W[static_cast<size_t>(c) * n + i];
    }
    if (q == 0) return 0;
    lwork = -1;
    dorgqr_(&ld, &q, &q, W, &ld, tau.data(), &query, &lwork, &info);
    work.resize(static_cast<size_t>(std::max(1.0, query)));
    lwork = static_cast<int>(work.size());
    dorgqr_(&ld, &q, &q, W, &ld, tau.data(), work.data(), &lwork, &info);
    return info == 0 ? q : 0;
}

// Adds W's directions (n x p) to the orthonormal basis V (n x t; the new
// columns go to V + t n) by block classical Gram-Schmidt run twice, each pass
// followed by orthonormalizing the block (the scheme of Barlow and
// Smoktunowicz, stable where a single pass is not). H (leading dimension ldh)
// receives the coefficients: rows 0 .. t-1 and t .. t+q-1 of p columns with
// W = V H(0:t) + Q H(t:t+q). Returns q, the directions kept (0: W lies in the
// span of V).
int extendBasis(const RowPieces& pieces, double* V, int t, double* W, int p, double* H, int ldh,
                std::vector<double>& part) {
    const size_t n = pieces.n;
    double scale = 0.0;
    for (int c = 0; c < p; ++c) {
        const double* w = W + static_cast<size_t>(c) * n;
        double s = 0.0;
        for (size_t i = 0; i < n; ++i) s += w[i] * w[i];
        scale = std::max(scale, std::sqrt(s));
    }
    for (int c = 0; c < p; ++c) std::fill(H + static_cast<size_t>(c) * ldh, H + static_cast<size_t>(c) * ldh + t + p, 0.0);
    if (!(scale > 0.0) || !std::isfinite(scale)) return 0;
    std::vector<double> c1(static_cast<size_t>(t) * p), c2(static_cast<size_t>(t) * p);
    std::vector<double> r1(static_cast<size_t>(p) * p), r2(static_cast<size_t>(p) * p);
    // Pass 1: W = V C1 + Q1 R1.
    basisTransposeTimes(pieces, t, p, V, W, c1.data(), part);
    addBasisTimes(pieces, t, p, -1.0, V, c1.data(), t, 1.0, W);
    const int q1 = orthonormalize(pieces, p, W, r1.data(), scale, part);
    if (q1 == 0) {
        for (int c = 0; c < p; ++c)
            for (int i = 0; i < t; ++i) H[static_cast<size_t>(c) * ldh + i] = c1[static_cast<size_t>(c) * t + i];
        return 0;
    }
    // Pass 2: Q1 = V C2 + Q2 R2.
    basisTransposeTimes(pieces, t, q1, V, W, c2.data(), part);
    addBasisTimes(pieces, t, q1, -1.0, V, c2.data(), t, 1.0, W);
    const int q2 = orthonormalize(pieces, q1, W, r2.data(), 1.0, part);
    // H(0:t) = C1 + C2 R1, H(t:t+q2) = R2 R1 (R1 is q1 x p, leading dimension p; R2 q2 x q1, leading dimension q1).
    for (int c = 0; c < p; ++c) {
        double* h = H + static_cast<size_t>(c) * ldh;
        for (int i = 0; i < t; ++i) {
            double s = c1[static_cast<size_t>(c) * t + i];
            for (int l = 0; l < q1; ++l) s += c2[static_cast<size_t>(l) * t + i] * r1[static_cast<size_t>(c) * p + l];
            h[i] = s;
        }
        for (int i = 0; i < q2; ++i) {
            double s = 0.0;
            for (int l = 0; l < q1; ++l) s += r2[static_cast<size_t>(l) * q1 + i] * r1[static_cast<size_t>(c) * p + l];
            h[t + i] = s;
        }
    }
    if (q2 > 0) std::copy(W, W + static_cast<size_t>(q2) * n, V + static_cast<size_t>(t) * n);
    return q2;
}

}  // namespace

int gmres(int n, int nrhs, const BlockOperator& apply, const BlockOperator& precondition, const double* B, double* X,
          double tolerance, int restart, int maxIterations, const std::function<bool()>& poll, GmresReport& report) {
    report = GmresReport{};
    const SingleThreadedBlas single;  // its calls run inside our own parallel loops
    const size_t N = static_cast<size_t>(n);
    const RowPieces pieces(N);
    restart = std::max(1, restart);
    std::vector<double> bNorm(nrhs);
    for (int c = 0; c < nrhs; ++c) {
        double s = 0.0;
        for (size_t i = 0; i < N; ++i) s += B[c * N + i] * B[c * N + i];
        bNorm[c] = std::sqrt(s);
        if (!(bNorm[c] > 0.0)) std::fill(X + c * N, X + (c + 1) * N, 0.0);
    }
    std::vector<int> active;
    std::vector<double> work, product, z, part, H, G, Y;
    // The basis is written column by column and never read beyond: left
    // uninitialized, its pages cost memory only as the steps reach them (a
    // harmonic frequency takes some 20 of the 100 steps a restart allows).
    std::unique_ptr<double[]> basisStore;
    struct Rotation {
        int row;  // acts on rows row and row + 1
        double c, s;
    };
    std::vector<Rotation> rotations;
    while (true) {
        // True residuals of the systems not yet solved.
        active.clear();
        for (int c = 0; c < nrhs; ++c)
            if (bNorm[c] > 0.0) active.push_back(c);
        int k = static_cast<int>(active.size());
        work.assign(N * k, 0.0);
        product.assign(N * k, 0.0);
        bool zeroStart = true;  // the usual start: no product needed for A 0
        for (int a = 0; a < k; ++a) {
            std::copy(X + active[a] * N, X + (active[a] + 1) * N, work.begin() + a * N);
            for (size_t i = 0; i < N && zeroStart; ++i) zeroStart = X[active[a] * N + i] == 0.0;
        }
        if (k > 0 && !zeroStart) apply(work.data(), product.data(), k);
        std::vector<int> cols;
        report.worstResidual = 0.0;
        for (int a = 0; a < k; ++a) {
            const int c = active[a];
            double s = 0.0;
            for (size_t i = 0; i < N; ++i) {
                const double r = B[c * N + i] - product[a * N + i];
                product[a * N + i] = r;
                s += r * r;
            }
            const double rel = std::sqrt(s) / bNorm[c];
            if (!std::isfinite(rel)) return 0;  // not converged
            report.worstResidual = std::max(report.worstResidual, rel);
            if (rel > tolerance) {
                if (static_cast<int>(cols.size()) != a)
                    std::copy(product.begin() + a * N, product.begin() + (a + 1) * N, product.begin() + cols.size() * N);
                cols.push_back(c);
            }
        }
        if (cols.empty()) {
            report.converged = true;
            return 0;
        }
        if (report.iterations >= maxIterations) return 0;
        // Block Arnoldi on A M^-1 over the residuals of the remaining
        // systems: one Krylov space serves them all, and each step takes one
        // product for the whole block.
        k = static_cast<int>(cols.size());
        const int m = std::min(restart, maxIterations - report.iterations);
        const int capacity = (m + 1) * k;
        basisStore.reset();
        basisStore.reset(new double[N * capacity]);
        double* basis = basisStore.get();
        H.assign(static_cast<size_t>(capacity) * capacity, 0.0);
        G.assign(static_cast<size_t>(capacity) * k, 0.0);
        rotations.clear();
        std::copy(product.begin(), product.begin() + N * k, work.begin());
        // The residuals R = V_0 S: S (q x k) is the least-squares problem's right-hand side.
        std::vector<double> S(static_cast<size_t>(k + k) * k, 0.0);
        int p = extendBasis(pieces, basis, 0, work.data(), k, S.data(), k + k, part);
        if (p == 0) return 0;
        for (int c = 0; c < k; ++c)
            for (int i = 0; i < p; ++i) G[static_cast<size_t>(c) * capacity + i] = S[static_cast<size_t>(c) * (k + k) + i];
        int s = 0;        // first column of the current block
        int columns = 0;  // columns of H reduced to triangular form
        z.assign(N * k, 0.0);
        auto rotate = [](double& x, double& y, double c, double sn) {
            const double t = c * x + sn * y;
            y = -sn * x + c * y;
            x = t;
        };
        for (int j = 0; j < m; ++j) {
            const int t = s + p;  // basis vectors so far
            precondition(&basis[N * s], z.data(), p);
            apply(z.data(), work.data(), p);
            ++report.iterations;
            const int q = extendBasis(pieces, basis, t, work.data(), p, &H[static_cast<size_t>(s) * capacity],
                                      capacity, part);
            // Givens rotations take the new columns to triangular form; the
            // same rotations on G leave each system's residual norm in rows
            // t .. t+q-1.
            const int bottom = t + q;  // rows in use
            for (int c = s; c < s + p; ++c) {
                double* h = &H[static_cast<size_t>(c) * capacity];
                for (const Rotation& r : rotations) rotate(h[r.row], h[r.row + 1], r.c, r.s);
                for (int row = bottom - 1; row > c; --row) {
                    const double x = h[row - 1], y = h[row];
                    if (y == 0.0) continue;
                    const double rr = std::hypot(x, y);
                    const Rotation r{row - 1, x / rr, y / rr};
                    h[row - 1] = rr;
                    h[row] = 0.0;
                    rotations.push_back(r);
                    for (int a = 0; a < k; ++a) {
                        double* g = &G[static_cast<size_t>(a) * capacity];
                        rotate(g[r.row], g[r.row + 1], r.c, r.s);
                    }
                }
            }
            columns = s + p;
            bool done = true;
            for (int a = 0; a < k; ++a) {
                const double* g = &G[static_cast<size_t>(a) * capacity];
                double rest = 0.0;
                for (int row = t; row < bottom; ++row) rest += g[row] * g[row];
                if (std::sqrt(rest) > 0.5 * tolerance * bNorm[cols[a]]) done = false;
            }
            s = t;
            p = q;
            if (q == 0 || done || (poll && poll())) break;
        }
        if (poll && poll()) return -1;
        // x += M^-1 V y, y from the triangular least-squares systems.
        Y.assign(static_cast<size_t>(columns) * k, 0.0);
        for (int a = 0; a < k; ++a) {
            const double* g = &G[static_cast<size_t>(a) * capacity];
            double* y = &Y[static_cast<size_t>(a) * columns];
            for (int i = columns - 1; i >= 0; --i) {
                double sum = g[i];
                for (int l = i + 1; l < columns; ++l) sum -= H[static_cast<size_t>(l) * capacity + i] * y[l];
                const double d = H[static_cast<size_t>(i) * capacity + i];
                y[i] = d != 0.0 ? sum / d : 0.0;
            }
        }
        addBasisTimes(pieces, columns, k, 1.0, basis, Y.data(), std::max(1, columns), 0.0, work.data());
        precondition(work.data(), z.data(), k);
        for (int a = 0; a < k; ++a)
            for (size_t i = 0; i < N; ++i) X[cols[a] * N + i] += z[a * N + i];
    }
}

}  // namespace voran
