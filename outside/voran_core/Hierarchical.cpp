// Cluster tree, block partition, cross approximation and block GMRES of the
// hierarchical influence system.
#include "Hierarchical.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <numeric>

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

// Rows of one piece of the orthogonalization.
constexpr size_t kOrthoRows = 4096;

int gmres(int n, int nrhs, const BlockOperator& apply, const BlockOperator& precondition, const double* B, double* X,
          double tolerance, int restart, int maxIterations, const std::function<bool()>& poll, GmresReport& report) {
    report = GmresReport{};
    const size_t N = static_cast<size_t>(n);
    restart = std::max(1, restart);
    std::vector<double> bNorm(nrhs);
    for (int c = 0; c < nrhs; ++c) {
        double s = 0.0;
        for (size_t i = 0; i < N; ++i) s += B[c * N + i] * B[c * N + i];
        bNorm[c] = std::sqrt(s);
        if (!(bNorm[c] > 0.0)) std::fill(X + c * N, X + (c + 1) * N, 0.0);
    }
    std::vector<int> active;
    std::vector<double> work, product, basis, z;
    std::vector<double> part, coefficients, before, after;  // the orthogonalization's sums
    const int one = 1;
    while (true) {
        // True residuals of the systems not yet solved.
        active.clear();
        for (int c = 0; c < nrhs; ++c)
            if (bNorm[c] > 0.0) active.push_back(c);
        int k = static_cast<int>(active.size());
        work.assign(N * k, 0.0);
        product.assign(N * k, 0.0);
        for (int a = 0; a < k; ++a) std::copy(X + active[a] * N, X + (active[a] + 1) * N, work.begin() + a * N);
        if (k > 0) apply(work.data(), product.data(), k);
        std::vector<int> still;
        std::vector<double> residual;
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
                still.push_back(a);
                residual.push_back(std::sqrt(s));
            }
        }
        if (still.empty()) {
            report.converged = true;
            return 0;
        }
        if (report.iterations >= maxIterations) return 0;
        // Arnoldi on A M^-1 for each remaining system, one product for all.
        std::vector<int> cols(still.size());
        for (size_t a = 0; a < still.size(); ++a) cols[a] = active[still[a]];
        k = static_cast<int>(cols.size());
        const int m = std::min(restart, maxIterations - report.iterations);
        const size_t blockSize = N * k;
        basis.assign(blockSize * (m + 1), 0.0);
        for (int a = 0; a < k; ++a) {
            const double* r = &product[static_cast<size_t>(still[a]) * N];
            for (size_t i = 0; i < N; ++i) basis[a * N + i] = r[i] / residual[a];
        }
        std::vector<double> H(static_cast<size_t>(k) * (m + 1) * m, 0.0), g(static_cast<size_t>(k) * (m + 1), 0.0);
        std::vector<double> cs(static_cast<size_t>(k) * m), sn(static_cast<size_t>(k) * m);
        auto h = [&](int a, int i, int j) -> double& { return H[(static_cast<size_t>(a) * m + j) * (m + 1) + i]; };
        for (int a = 0; a < k; ++a) g[static_cast<size_t>(a) * (m + 1)] = residual[a];
        z.assign(blockSize, 0.0);
        work.assign(blockSize, 0.0);
        int steps = 0;
        for (int j = 0; j < m; ++j) {
            precondition(&basis[blockSize * j], z.data(), k);
            apply(z.data(), work.data(), k);
            ++report.iterations;
            ++steps;
            bool breakdown = false, done = true;
            // Classical Gram-Schmidt against each system's basis, shared out
            // by rows as well as systems (few systems would leave threads
            // idle), with a second pass only where the first cancelled most
            // of the vector (the criterion of Daniel, Gragg, Kaufman and
            // Stewart: the norm fell below 1/sqrt(2) of what it was).
            const int count = j + 1;
            const int chunks = static_cast<int>((N + kOrthoRows - 1) / kOrthoRows);
            const int tasks = k * chunks;
            const int team = std::clamp(tasks, 1, omp_get_max_threads());
            const int stride = count + 1;  // per task: the coefficients, then the squared norm
            part.assign(static_cast<size_t>(tasks) * stride, 0.0);
            coefficients.assign(static_cast<size_t>(k) * count, 0.0);
            before.assign(k, 0.0);
            after.assign(k, 0.0);
            std::vector<int> again(k, 1);
            const int lda = static_cast<int>(blockSize);
            // Partial V^T w and |w|^2 of each chunk; then w -= V c and |w|^2.
            auto project = [&](bool withNorm) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
                for (int t = 0; t < tasks; ++t) {
                    const int a = t / chunks;
                    if (!again[a]) continue;
                    const size_t r0 = static_cast<size_t>(t % chunks) * kOrthoRows;
                    const int rows = static_cast<int>(std::min(N, r0 + kOrthoRows) - r0);
                    const double* w = &work[a * N + r0];
                    const double* V = &basis[a * N + r0];
                    double* out = &part[static_cast<size_t>(t) * stride];
                    const double oneD = 1.0, zero = 0.0;
                    dgemv_("T", &rows, &count, &oneD, V, &lda, w, &one, &zero, out, &one, 1);
                    if (withNorm) {
                        double s2 = 0.0;
                        for (int i = 0; i < rows; ++i) s2 += w[i] * w[i];
                        out[count] = s2;
                    }
                }
                for (int a = 0; a < k; ++a) {
                    if (!again[a]) continue;
                    double* cf = &coefficients[static_cast<size_t>(a) * count];
                    std::fill(cf, cf + count, 0.0);
                    for (int q = 0; q < chunks; ++q) {
                        const double* in = &part[(static_cast<size_t>(a) * chunks + q) * stride];
                        for (int i = 0; i < count; ++i) cf[i] += in[i];
                        if (withNorm) before[a] += in[count];
                    }
                    for (int i = 0; i < count; ++i) h(a, i, j) += cf[i];
                }
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
                for (int t = 0; t < tasks; ++t) {
                    const int a = t / chunks;
                    if (!again[a]) continue;
                    const size_t r0 = static_cast<size_t>(t % chunks) * kOrthoRows;
                    const int rows = static_cast<int>(std::min(N, r0 + kOrthoRows) - r0);
                    double* w = &work[a * N + r0];
                    const double* V = &basis[a * N + r0];
                    const double oneD = 1.0, minusOne = -1.0;
                    dgemv_("N", &rows, &count, &minusOne, V, &lda, &coefficients[static_cast<size_t>(a) * count], &one,
                           &oneD, w, &one, 1);
                    double s2 = 0.0;
                    for (int i = 0; i < rows; ++i) s2 += w[i] * w[i];
                    part[static_cast<size_t>(t) * stride + count] = s2;
                }
                for (int a = 0; a < k; ++a) {
                    if (!again[a]) continue;
                    after[a] = 0.0;
                    for (int q = 0; q < chunks; ++q) after[a] += part[(static_cast<size_t>(a) * chunks + q) * stride + count];
                }
            };
            project(true);
            bool second = false;
            for (int a = 0; a < k; ++a) {
                again[a] = after[a] < 0.5 * before[a] ? 1 : 0;
                second = second || again[a];
            }
            if (second) project(false);
            for (int a = 0; a < k; ++a) {
                const double norm = std::sqrt(after[a]);
                h(a, j + 1, j) = norm;
                double* next = &basis[blockSize * (j + 1) + a * N];
                const double* w = &work[a * N];
                if (norm > 1e-14 * std::sqrt(before[a])) {
                    for (size_t i = 0; i < N; ++i) next[i] = w[i] / norm;
                } else {
                    breakdown = true;
                }
                // Givens rotations of the Hessenberg column.
                double* ga = &g[static_cast<size_t>(a) * (m + 1)];
                for (int i = 0; i < j; ++i) {
                    const double c0 = cs[a * m + i], s0 = sn[a * m + i];
                    const double t = c0 * h(a, i, j) + s0 * h(a, i + 1, j);
                    h(a, i + 1, j) = -s0 * h(a, i, j) + c0 * h(a, i + 1, j);
                    h(a, i, j) = t;
                }
                const double x = h(a, j, j), y = h(a, j + 1, j);
                const double rr = std::hypot(x, y);
                const double c0 = rr > 0.0 ? x / rr : 1.0, s0 = rr > 0.0 ? y / rr : 0.0;
                cs[a * m + j] = c0;
                sn[a * m + j] = s0;
                h(a, j, j) = rr;
                h(a, j + 1, j) = 0.0;
                ga[j + 1] = -s0 * ga[j];
                ga[j] = c0 * ga[j];
                if (std::fabs(ga[j + 1]) > 0.5 * tolerance * bNorm[cols[a]]) done = false;
            }
            if (breakdown || done || (poll && poll())) break;
        }
        if (poll && poll()) return -1;
        // x += M^-1 V y, y from the triangular least-squares system.
        std::fill(work.begin(), work.end(), 0.0);
        for (int a = 0; a < k; ++a) {
            std::vector<double> y(steps);
            const double* ga = &g[static_cast<size_t>(a) * (m + 1)];
            for (int i = steps - 1; i >= 0; --i) {
                double s = ga[i];
                for (int l = i + 1; l < steps; ++l) s -= h(a, i, l) * y[l];
                y[i] = h(a, i, i) != 0.0 ? s / h(a, i, i) : 0.0;
            }
            double* u = &work[a * N];
            for (int l = 0; l < steps; ++l) {
                const double* V = &basis[blockSize * l + a * N];
                for (size_t i = 0; i < N; ++i) u[i] += y[l] * V[i];
            }
        }
        precondition(work.data(), z.data(), k);
        for (int a = 0; a < k; ++a)
            for (size_t i = 0; i < N; ++i) X[cols[a] * N + i] += z[a * N + i];
    }
}

}  // namespace voran
