// The influence system of the steady and added-mass analyses: the dense LU
// for small models, and for large ones a hierarchical matrix with GMRES,
// falling back to the dense LU when GMRES does not converge.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

#include "Analysis.h"
#include "DenseLU.h"
#include "Hierarchical.h"
#include "Unsteady.h"
#include "Threads.h"
#include "outside/omp_team.h"

extern "C" {
void zgetrf_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* ipiv, int* info);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const std::complex<double>* a, const int* lda,
             const int* ipiv, std::complex<double>* b, const int* ldb, int* info, size_t transLength);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, size_t, size_t);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void sgetrs_(const char* trans, const int* n, const int* nrhs, const float* a, const int* lda, const int* ipiv,
             float* b, const int* ldb, int* info, size_t);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, size_t);
}

namespace voran {

namespace {

constexpr int kLeafSize = 48;
constexpr double kAdmissibility = 2.0;     // far when the larger diameter is at most twice the distance
constexpr int kRestart = 100;
constexpr double kAssumedRank = 24.0;      // for the memory estimate before the far field is built

// The panels by columns for the far-field entries of the cross
// approximation, where most entries of a far block are the point source's or
// the point doublet's: centroid, area / 4 pi times the normal, area / 4 pi,
// the squared distance beyond which the point formulas stand for the panel
// (infinite where they never do); and each row's collocation point, normal
// and kind (1 for flow tangency, 0 for the potential).
struct FarTable {
    std::vector<double> cx, cy, cz, ax, ay, az, a, far2;
    std::vector<double> px, py, pz, nx, ny, nz, tangency;
    FarTable(const PreparedMesh& m, double farField) {
        const int N = m.numPanels;
        for (auto* v : {&cx, &cy, &cz, &ax, &ay, &az, &a, &far2, &px, &py, &pz, &nx, &ny, &nz, &tangency})
            v->resize(N);
        for (int j = 0; j < N; ++j) {
            const PanelGeom& p = m.solve[j];
            const double far = farField * p.size, s = p.area / kFourPi;
            cx[j] = p.centroid.x;
            cy[j] = p.centroid.y;
            cz[j] = p.centroid.z;
            ax[j] = s * p.normal.x;
            ay[j] = s * p.normal.y;
            az[j] = s * p.normal.z;
            a[j] = s;
            far2[j] = far > 0.0 ? far * far : std::numeric_limits<double>::infinity();
            px[j] = m.collocation[j].x;
            py[j] = m.collocation[j].y;
            pz[j] = m.collocation[j].z;
            nx[j] = p.normal.x;
            ny[j] = p.normal.y;
            nz[j] = p.normal.z;
            tangency[j] = m.neumann[j] ? 1.0 : 0.0;
        }
    }
};

// The point formulas for `count` pairs (rows[k * rowStep], cols[k * colStep]):
// a stride of 0 holds that side fixed (one row of a block, or one column).
// Doublet: a (R.n)/r^3 for the potential, a ((n.ni)/r^3 - 3 (R.n)(R.ni)/r^5)
// for the normal velocity; source: -a/r and a (R.ni)/r^3. Also each pair's
// squared distance, for the caller to replace the near ones.
template <bool Source>
VORAN_VECTOR_CLONES void farEntries(const FarTable& t, const int* rows, int rowStep, const int* cols, int colStep,
                                    int count, double* out, double* distance2) {
#pragma omp simd
    for (int k = 0; k < count; ++k) {
        const int i = rows[k * rowStep], j = cols[k * colStep];
        const double Rx = t.px[i] - t.cx[j], Ry = t.py[i] - t.cy[j], Rz = t.pz[i] - t.cz[j];
        const double r2 = Rx * Rx + Ry * Ry + Rz * Rz;
        const double inv2 = 1.0 / (r2 + 1e-300), inv = std::sqrt(inv2), inv3 = inv2 * inv;
        const double Rni = Rx * t.nx[i] + Ry * t.ny[i] + Rz * t.nz[i];
        const double w = t.tangency[i];
        double value;
        if constexpr (Source) {
            value = t.a[j] * (w * Rni * inv3 - (1.0 - w) * inv);
        } else {
            const double Ra = Rx * t.ax[j] + Ry * t.ay[j] + Rz * t.az[j];
            const double an = t.ax[j] * t.nx[i] + t.ay[j] * t.ny[i] + t.az[j] * t.nz[i];
            value = (w * (an - 3.0 * Ra * Rni * inv2) + (1.0 - w) * Ra) * inv3;
        }
        out[k] = value;
        distance2[k] = r2;
    }
}

// The influence coefficients as `assemble` makes them, one entry at a time.
struct PanelKernel {
    const PreparedMesh& m;
    double farField;

    double doublet(int i, int j) const {
        if (!m.valid[j]) return i == j ? 1.0 : 0.0;
        if (!m.valid[i]) return 0.0;
        const PanelGeom& pj = m.solve[j];
        const Vec3& ni = m.solve[i].normal;
        const double far = farField * pj.size;
        if (!m.neumann[i]) {
            // The doublet part of panelPotentials alone.
            const Vec3 R = m.collocation[i] - pj.centroid;
            const double r2 = dot(R, R);
            if (far > 0.0 && r2 > far * far) return pj.area * dot(R, pj.normal) / (kFourPi * r2 * std::sqrt(r2));
            return solidAngle(pj, m.collocation[i], -dot(ni, pj.normal)) / kFourPi;
        }
        return dot(doubletVelocity(pj, m.collocation[i], far), ni);
    }
    double source(int i, int j) const {
        if (!m.valid[j] || !m.valid[i] || !m.source[j]) return 0.0;
        const PanelGeom& pj = m.solve[j];
        const Vec3& ni = m.solve[i].normal;
        const double far = farField * pj.size;
        if (!m.neumann[i]) {
            double src, dbl;
            panelPotentials(pj, m.collocation[i], -dot(ni, pj.normal), far, src, dbl);
            return src;
        }
        return dot(sourceVelocity(pj, m.collocation[i], 0.0, far), ni);
    }
    // Entries (rows[k], cols[k]) of the doublet (or source) matrix for k <
    // count, steps as farEntries: the point formulas where far, the panel
    // integrals elsewhere, exactly as doublet() and source() decide.
    void entries(const FarTable& t, bool sourceMatrix, const int* rows, int rowStep, const int* cols, int colStep,
                 int count, double* out) const {
        constexpr int kPiece = 64;
        double r2[kPiece];
        for (int k0 = 0; k0 < count; k0 += kPiece) {
            const int n = std::min(kPiece, count - k0);
            if (sourceMatrix)
                farEntries<true>(t, rows + k0 * rowStep, rowStep, cols + k0 * colStep, colStep, n, out + k0, r2);
            else
                farEntries<false>(t, rows + k0 * rowStep, rowStep, cols + k0 * colStep, colStep, n, out + k0, r2);
            for (int k = 0; k < n; ++k) {
                const int i = rows[(k0 + k) * rowStep], j = cols[(k0 + k) * colStep];
                const bool plain = m.valid[i] && m.valid[j] && (!sourceMatrix || m.source[j]);
                if (!plain || !(r2[k] > t.far2[j])) out[k0 + k] = sourceMatrix ? source(i, j) : doublet(i, j);
            }
        }
    }
    void both(int i, int j, double& a, double& s) const {
        s = 0.0;
        if (!m.valid[j]) {
            a = i == j ? 1.0 : 0.0;
            return;
        }
        a = 0.0;
        if (!m.valid[i]) return;
        const PanelGeom& pj = m.solve[j];
        const Vec3& ni = m.solve[i].normal;
        const double far = farField * pj.size;
        if (!m.neumann[i]) {
            double src, dbl;
            panelPotentials(pj, m.collocation[i], -dot(ni, pj.normal), far, src, dbl);
            a = dbl;
            if (m.source[j]) s = src;
        } else {
            a = dot(doubletVelocity(pj, m.collocation[i], far), ni);
            if (m.source[j]) s = dot(sourceVelocity(pj, m.collocation[i], 0.0, far), ni);
        }
    }
};

void gemm(const char* ta, int m, int n, int k, double alpha, const double* a, int lda, const double* b, int ldb,
          double beta, double* c, int ldc, const char* tb = "N") {
    dgemm_(ta, tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

// Products with few right-hand sides (the steady analysis's three): the
// library's gemm copies the matrix into its packed layout first, which reads
// it twice; these read each block once, which is what a memory-bound GMRES
// iteration costs.
constexpr int kFewColumns = 8;


// The kernels below are built for the wider vector units as well
// (VORAN_VECTOR_CLONES, Analysis.h).

// y (rows x k, leading dimension ldy) += A (rows x cols, column-major) x (cols x k, ldx).
template <typename T>
VORAN_VECTOR_CLONES void fewColumnsProduct(int rows, int cols, int k, const T* A, const double* x, int ldx, double* y, int ldy) {
    int j = 0;
    if (k == 3) {
        // The three axes of the flow together: each entry of A read once.
        double* __restrict y0 = y;
        double* __restrict y1 = y + ldy;
        double* __restrict y2 = y + 2 * static_cast<size_t>(ldy);
        const double *x0 = x, *x1 = x + ldx, *x2 = x + 2 * static_cast<size_t>(ldx);
        for (; j + 2 <= cols; j += 2) {
            const T* __restrict a0 = A + static_cast<size_t>(j) * rows;
            const T* __restrict a1 = a0 + rows;
            const double p0 = x0[j], p1 = x0[j + 1], q0 = x1[j], q1 = x1[j + 1], r0 = x2[j], r1 = x2[j + 1];
#pragma omp simd
            for (int i = 0; i < rows; ++i) {
                const double b0 = static_cast<double>(a0[i]), b1 = static_cast<double>(a1[i]);
                y0[i] += b0 * p0 + b1 * p1;
                y1[i] += b0 * q0 + b1 * q1;
                y2[i] += b0 * r0 + b1 * r1;
            }
        }
        for (; j < cols; ++j) {
            const T* __restrict a0 = A + static_cast<size_t>(j) * rows;
            const double p0 = x0[j], q0 = x1[j], r0 = x2[j];
#pragma omp simd
            for (int i = 0; i < rows; ++i) {
                const double b0 = static_cast<double>(a0[i]);
                y0[i] += b0 * p0;
                y1[i] += b0 * q0;
                y2[i] += b0 * r0;
            }
        }
        return;
    }
    for (; j + 4 <= cols; j += 4) {
        const T* a0 = A + static_cast<size_t>(j) * rows;
        const T *a1 = a0 + rows, *a2 = a1 + rows, *a3 = a2 + rows;
        for (int c = 0; c < k; ++c) {
            const double* xc = x + static_cast<size_t>(c) * ldx + j;
            const double x0 = xc[0], x1 = xc[1], x2 = xc[2], x3 = xc[3];
            double* yc = y + static_cast<size_t>(c) * ldy;
#pragma omp simd
            for (int i = 0; i < rows; ++i)
                yc[i] += static_cast<double>(a0[i]) * x0 + static_cast<double>(a1[i]) * x1 +
                         static_cast<double>(a2[i]) * x2 + static_cast<double>(a3[i]) * x3;
        }
    }
    for (; j < cols; ++j) {
        const T* a = A + static_cast<size_t>(j) * rows;
        for (int c = 0; c < k; ++c) {
            const double xj = x[static_cast<size_t>(c) * ldx + j];
            double* yc = y + static_cast<size_t>(c) * ldy;
#pragma omp simd
            for (int i = 0; i < rows; ++i) yc[i] += static_cast<double>(a[i]) * xj;
        }
    }
}

// t (r x k, leading dimension r) = V^T x, V cols x r column-major, x cols x k (ldx).
template <typename T>
VORAN_VECTOR_CLONES void fewColumnsTransposed(int cols, int r, int k, const T* V, const double* x, int ldx, double* t) {
    if (k == 3) {
        // The three axes of the flow in one pass over each column of V
        // (three independent sums instead of one chain at a time).
        const double *x0 = x, *x1 = x + ldx, *x2 = x + 2 * static_cast<size_t>(ldx);
        for (int l = 0; l < r; ++l) {
            const T* vl = V + static_cast<size_t>(l) * cols;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0;
#pragma omp simd reduction(+ : s0, s1, s2)
            for (int j = 0; j < cols; ++j) {
                const double a = static_cast<double>(vl[j]);
                s0 += a * x0[j];
                s1 += a * x1[j];
                s2 += a * x2[j];
            }
            t[l] = s0;
            t[static_cast<size_t>(r) + l] = s1;
            t[2 * static_cast<size_t>(r) + l] = s2;
        }
        return;
    }
    for (int l = 0; l < r; ++l) {
        const T* vl = V + static_cast<size_t>(l) * cols;
        for (int c = 0; c < k; ++c) {
            const double* xc = x + static_cast<size_t>(c) * ldx;
            double s = 0.0;
#pragma omp simd reduction(+ : s)
            for (int j = 0; j < cols; ++j) s += static_cast<double>(vl[j]) * xc[j];
            t[static_cast<size_t>(c) * r + l] = s;
        }
    }
}

// x (n x k, leading dimension ld) := (P L U)^-1 x with LAPACK's getrf
// factors kept in single precision (the arithmetic in double: the same
// linear operator on every call).
VORAN_VECTOR_CLONES void compactLUSolve(int n, const float* lu, const int* ipiv, double* x, int ld, int k) {
    for (int c = 0; c < k; ++c) {
        double* xc = x + static_cast<size_t>(c) * ld;
        for (int i = 0; i < n; ++i)
            if (ipiv[i] - 1 != i) std::swap(xc[i], xc[ipiv[i] - 1]);
    }
    if (k == 3) {
        // The three axes of the flow together: each factor entry read once.
        double* __restrict x0 = x;
        double* __restrict x1 = x + ld;
        double* __restrict x2 = x + 2 * static_cast<size_t>(ld);
        for (int j = 0; j < n; ++j) {
            const float* __restrict l = lu + static_cast<size_t>(j) * n;
            const double a0 = x0[j], a1 = x1[j], a2 = x2[j];
#pragma omp simd
            for (int i = j + 1; i < n; ++i) {
                const double f = static_cast<double>(l[i]);
                x0[i] -= f * a0;
                x1[i] -= f * a1;
                x2[i] -= f * a2;
            }
        }
        for (int j = n - 1; j >= 0; --j) {
            const float* __restrict u = lu + static_cast<size_t>(j) * n;
            const double d = static_cast<double>(u[j]);
            const double a0 = x0[j] / d, a1 = x1[j] / d, a2 = x2[j] / d;
            x0[j] = a0;
            x1[j] = a1;
            x2[j] = a2;
#pragma omp simd
            for (int i = 0; i < j; ++i) {
                const double f = static_cast<double>(u[i]);
                x0[i] -= f * a0;
                x1[i] -= f * a1;
                x2[i] -= f * a2;
            }
        }
        return;
    }
    // L (unit diagonal), column by column for all right-hand sides.
    for (int j = 0; j < n; ++j) {
        const float* __restrict l = lu + static_cast<size_t>(j) * n;
        for (int c = 0; c < k; ++c) {
            double* __restrict xc = x + static_cast<size_t>(c) * ld;
            const double xj = xc[j];
#pragma omp simd
            for (int i = j + 1; i < n; ++i) xc[i] -= static_cast<double>(l[i]) * xj;
        }
    }
    for (int j = n - 1; j >= 0; --j) {
        const float* __restrict u = lu + static_cast<size_t>(j) * n;
        for (int c = 0; c < k; ++c) {
            double* __restrict xc = x + static_cast<size_t>(c) * ld;
            const double xj = xc[j] / static_cast<double>(u[j]);
            xc[j] = xj;
#pragma omp simd
            for (int i = 0; i < j; ++i) xc[i] -= static_cast<double>(u[i]) * xj;
        }
    }
}

// Rows per thread of a product shared out by rows: one piece each (the
// pieces cost the same), at least 512 rows.
int rowChunk(int rows, int threads) {
    const int piece = (rows + std::max(threads, 1) - 1) / std::max(threads, 1);
    return std::max(512, (piece + 7) / 8 * 8);
}

std::string mib(double bytes) {
    char line[32];
    std::snprintf(line, sizeof line, "%.0f MiB", bytes / 1048576.0);
    return line;
}

// The system A X = R solved with the hierarchical matrix, in the positions of
// the cluster tree.
class HierarchicalSystem {
public:
    // withWake false: the body panels alone (the caller adds its own wake);
    // extraColumns: columns besides the six generalized normals that the
    // source matrix multiplies during the build (see build).
    HierarchicalSystem(Voran& v, const PreparedMesh& m, double farField, double tolerance, bool withWake = true,
                       int extraColumns = 0)
        : v_(v), m_(m), kernel_{m, farField}, tolerance_(tolerance), N_(m.numPanels),
          S_(withWake ? static_cast<int>(m.strips.size()) : 0), extra_(extraColumns) {}

    // The tree, the partition and the memory it will need.
    double plan(int nrhs) {
        std::vector<Vec3> lo(N_), hi(N_);
        for (int i = 0; i < N_; ++i) {
            const PanelGeom& p = m_.solve[i];
            Vec3 a = m_.valid[i] ? m_.collocation[i] : p.centroid, b = a;
            for (int k = 0; k < p.numCorners && m_.valid[i]; ++k) {
                const Vec3& c = p.corner[k];
                a = Vec3{std::min(a.x, c.x), std::min(a.y, c.y), std::min(a.z, c.z)};
                b = Vec3{std::max(b.x, c.x), std::max(b.y, c.y), std::max(b.z, c.z)};
            }
            lo[i] = a;
            hi[i] = b;
        }
        tree_ = buildClusterTree(lo, hi, kLeafSize);
        partition_ = partitionBlocks(tree_, kAdmissibility);
        // Far-field blocks: the ranks of wings and bodies at this accuracy,
        // never more than the dense block.
        double lowRank = 0.0;
        for (const auto& [s, t] : partition_.farPairs) {
            const double rows = tree_.nodes[s].end - tree_.nodes[s].begin, cols = tree_.nodes[t].end - tree_.nodes[t].begin;
            lowRank += std::min(kAssumedRank * (rows + cols), rows * cols);
        }
        double diagonal = 0.0;
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const auto& node = tree_.nodes[stack.back()];
            stack.pop_back();
            const double size = node.end - node.begin;
            if (size <= v_.solverControl.preconditionerBlock || node.child[0] < 0)
                diagonal += size * size;
            else
                for (int c : node.child) stack.push_back(c);
        }
        plannedDiagonal_ = diagonal;
        const double threads = maxThreads();
        const double lowColumns = 3.0 * S_ + m_.partClosed.size();
        return 8.0 * (partition_.nearEntries + lowRank + diagonal + static_cast<double>(N_) * lowColumns +
                      threads * N_ * std::max(6 + extra_, nrhs) + static_cast<double>(N_) * nrhs * (kRestart + 6)) +
               N_ * 100.0;
    }

    // Near field, far field, wake and the H sums (N x (6 + extra), panel
    // order): the source matrix times the generalized normals of the source
    // panels, then times the extra columns (extra: N x extraColumns, column
    // by column in panel order; only the source panels' values count).
    int build(std::vector<double>& H, float p0, float p1, const std::vector<double>* extra = nullptr) {
        const auto start = Clock::now();
        const int threads = maxThreads();
        const size_t NP = static_cast<size_t>(N_);
        const int C = 6 + extra_;
        // Generalized normals (and the extra columns) of the source panels by position.
        std::vector<double> gn(NP * C, 0.0);
        for (int k = 0; k < N_; ++k) {
            const int p = tree_.order[k];
            if (m_.valid[p] && m_.source[p]) {
                double g[6];
                generalizedNormal(m_.solve[p], g);
                for (int c = 0; c < 6; ++c) gn[c * NP + k] = g[c];
                for (int c = 0; c < extra_ && extra; ++c) gn[(6 + c) * NP + k] = (*extra)[c * NP + p];
            }
        }
        std::vector<int> sourceCount(NP + 1, 0);  // prefix count of source panels by position
        for (int k = 0; k < N_; ++k) {
            const int p = tree_.order[k];
            sourceCount[k + 1] = sourceCount[k] + (m_.valid[p] && m_.source[p] ? 1 : 0);
        }
        std::vector<std::array<int, 3>> work;  // pair kind (0 near, 1 far), index, cost
        work.reserve(partition_.nearPairs.size() + partition_.farPairs.size());
        for (size_t k = 0; k < partition_.nearPairs.size(); ++k) work.push_back({0, static_cast<int>(k), 0});
        for (size_t k = 0; k < partition_.farPairs.size(); ++k) work.push_back({1, static_cast<int>(k), 0});
        for (auto& w : work) {
            const auto& pr = w[0] == 0 ? partition_.nearPairs[w[1]] : partition_.farPairs[w[1]];
            const auto &a = tree_.nodes[pr[0]], &b = tree_.nodes[pr[1]];
            const double rows = a.end - a.begin, cols = b.end - b.begin;
            w[2] = static_cast<int>(std::min(2e9, w[0] == 0 ? rows * cols : 40.0 * (rows + cols)));
        }
        std::stable_sort(work.begin(), work.end(), [](const auto& x, const auto& y) { return x[2] > y[2]; });
        double totalCost = 0.0;
        for (const auto& w : work) totalCost += w[2];
        blocks_.assign(work.size(), MatrixBlock{});
        std::vector<double> hThreads(static_cast<size_t>(threads) * NP * C, 0.0);
        const FarTable far(m_, kernel_.farField);
        std::atomic<bool> stop{false}, failed{false};  // no exception may leave a parallel region
        std::atomic<long long> doneCost{0};
        const double acaTolerance = tolerance_;
#pragma omp parallel num_threads(mathlib::ompTeam(threads))
        {
            double* hMine = &hThreads[static_cast<size_t>(omp_get_thread_num()) * NP * C];
            std::vector<double> S, tmp;
            MatrixBlock sourceBlock;
#pragma omp for schedule(dynamic, 1)
            for (size_t w = 0; w < work.size(); ++w) try {
                if (stop.load(std::memory_order_relaxed)) continue;
                if (v_.pollStop()) {
                    stop.store(true);
                    continue;
                }
                const auto& pr = work[w][0] == 0 ? partition_.nearPairs[work[w][1]] : partition_.farPairs[work[w][1]];
                const auto &a = tree_.nodes[pr[0]], &b = tree_.nodes[pr[1]];
                MatrixBlock& blk = blocks_[w];
                blk.row0 = a.begin;
                blk.rows = a.end - a.begin;
                blk.col0 = b.begin;
                blk.cols = b.end - b.begin;
                const int rows = blk.rows, cols = blk.cols;
                const int* rowPanel = &tree_.order[blk.row0];
                const int* colPanel = &tree_.order[blk.col0];
                const bool sources = sourceCount[blk.col0 + cols] > sourceCount[blk.col0];
                bool dense = work[w][0] == 0;
                if (!dense) {
                    const int maxRank = std::max(1, rows * cols / (rows + cols));
                    dense = !crossApproximation(
                        rows, cols,
                        [&](int i, double* out) { kernel_.entries(far, false, rowPanel + i, 0, colPanel, 1, cols, out); },
                        [&](int j, double* out) { kernel_.entries(far, false, rowPanel, 1, colPanel + j, 0, rows, out); },
                        acaTolerance, maxRank, blk);
                    if (!dense) recompress(blk, 0.5 * acaTolerance);
                    blk.row0 = a.begin;
                    blk.col0 = b.begin;
                    if (!dense && sources) {
                        const bool low = crossApproximation(
                            rows, cols,
                            [&](int i, double* out) { kernel_.entries(far, true, rowPanel + i, 0, colPanel, 1, cols, out); },
                            [&](int j, double* out) { kernel_.entries(far, true, rowPanel, 1, colPanel + j, 0, rows, out); },
                            acaTolerance, maxRank, sourceBlock);
                        if (low && sourceBlock.rank > 0) {
                            // h += U (V^T gn)
                            const int r = sourceBlock.rank;
                            tmp.assign(static_cast<size_t>(r) * C, 0.0);
                            gemm("T", r, C, cols, 1.0, sourceBlock.v.data(), cols, &gn[blk.col0], N_, 0.0, tmp.data(), r);
                            gemm("N", rows, C, r, 1.0, sourceBlock.u.data(), rows, tmp.data(), r, 1.0,
                                 hMine + blk.row0, N_);
                        } else if (!low) {
                            S.assign(static_cast<size_t>(rows) * cols, 0.0);
                            for (int j = 0; j < cols; ++j)
                                for (int i = 0; i < rows; ++i)
                                    S[static_cast<size_t>(j) * rows + i] = kernel_.source(rowPanel[i], colPanel[j]);
                            gemm("N", rows, C, cols, 1.0, S.data(), rows, &gn[blk.col0], N_, 1.0, hMine + blk.row0, N_);
                        }
                    }
                }
                if (dense) {
                    blk.rank = -1;
                    blk.u.assign(static_cast<size_t>(rows) * cols, 0.0);
                    blk.v.clear();
                    S.assign(static_cast<size_t>(rows) * cols, 0.0);
                    for (int j = 0; j < cols; ++j)
                        for (int i = 0; i < rows; ++i)
                            kernel_.both(rowPanel[i], colPanel[j], blk.u[static_cast<size_t>(j) * rows + i],
                                         S[static_cast<size_t>(j) * rows + i]);
                    if (sources)
                        gemm("N", rows, C, cols, 1.0, S.data(), rows, &gn[blk.col0], N_, 1.0, hMine + blk.row0, N_);
                }
                const long long d = doneCost.fetch_add(work[w][2]) + work[w][2];
                if (omp_get_thread_num() == 0) {
                    const float f = p0 + (p1 - p0) * 0.9f * static_cast<float>(d / std::max(totalCost, 1.0));
                    v_.setProgress(f);
                    v_.gauge(f);
                }
            } catch (...) {
                failed.store(true);
            }
        }
        if (failed.load()) throw std::bad_alloc();
        if (stop.load()) return VORAN::ERR_STOPPED;
        H.assign(NP * C, 0.0);
        for (int t = 0; t < threads; ++t)
            for (int c = 0; c < C; ++c)
                for (int k = 0; k < N_; ++k)
                    H[static_cast<size_t>(tree_.order[k]) * C + c] += hThreads[(static_cast<size_t>(t) * C + c) * NP + k];
        hThreads = std::vector<double>();
        std::stable_sort(blocks_.begin(), blocks_.end(), [](const MatrixBlock& x, const MatrixBlock& y) {
            return cost(x) > cost(y);
        });
        storedBytes_ = denseBytes_ = 0.0;
        lowRankBlocks_ = 0;
        double ranks = 0.0;
        for (const MatrixBlock& b : blocks_) {
            storedBytes_ += 8.0 * (b.u.size() + b.v.size());
            if (b.rank < 0) denseBytes_ += 8.0 * b.u.size();
            else {
                ++lowRankBlocks_;
                ranks += b.rank;
            }
        }
        meanRank_ = lowRankBlocks_ > 0 ? ranks / lowRankBlocks_ : 0.0;
        // The wake: W (positions x strips), its strength the Kutta jump.
        const int S = S_;
        wake_.assign(NP * S, 0.0);
#pragma omp parallel for schedule(dynamic, 64) num_threads(mathlib::ompTeam(threads))
        for (int k = 0; k < N_; ++k) {
            const int i = tree_.order[k];
            if (!m_.valid[i]) continue;
            for (int s = 0; s < S; ++s) {
                double sum = 0.0;
                for (int q = 0; q < m_.wakePanelsPerStrip; ++q) {
                    const PanelGeom& w = m_.wakeInfluence[static_cast<size_t>(s) * m_.wakePanelsPerStrip + q];
                    const double scale = m_.uniformScaling ? 1.0 : m_.rowScaling[q];
                    sum += scale * wakeInfluence(m_, i, w, kernel_.farField);
                }
                wake_[static_cast<size_t>(s) * NP + k] = sum;
            }
        }
        // Doublets alone on a closed body: the rank-one term of `assemble`.
        partAlpha_.assign(m_.partClosed.size(), 0.0);
        std::vector<double> diagonalSum(m_.partClosed.size(), 0.0);
        for (int i = 0; i < N_; ++i)
            if (m_.valid[i] && m_.neumann[i] && m_.partClosed[m_.part[i]]) {
                double d = kernel_.doublet(i, i);
                for (int s = 0; s < S; ++s)
                    for (int e = 0; e < 2; ++e)
                        if (m_.strips[s].panel[e] == i)
                            d += m_.strips[s].sign[e] * wake_[static_cast<size_t>(s) * NP + tree_.position[i]];
                diagonalSum[m_.part[i]] += std::fabs(d);
            }
        for (size_t k = 0; k < partAlpha_.size(); ++k)
            if (diagonalSum[k] > 0.0) partAlpha_[k] = diagonalSum[k] / (double(m_.partSize[k]) * m_.partSize[k]);
        rankOnePart_.assign(NP, -1);
        for (int k = 0; k < N_; ++k) {
            const int i = tree_.order[k];
            if (m_.valid[i] && m_.neumann[i] && m_.part[i] >= 0 && partAlpha_[m_.part[i]] > 0.0)
                rankOnePart_[k] = m_.part[i];
        }
        compressSeconds_ = secondsSince(start);
        return 0;
    }

    // The block-Jacobi preconditioner: the LU of each diagonal block (tree
    // nodes of at most solverControl.preconditionerBlock panels). Returns the
    // first panel whose pivot in its block is negligible (the system is
    // singular there), else -1.
    // singlePrecision: the factors go straight to single precision (what the
    // few-right-hand-side road keeps anyway, see compactPreconditioner), at
    // twice the double rate; a block with a pivot small enough to be in
    // doubt is factorised again in double and judged there.
    int factorPreconditioner(bool singlePrecision = false) {
        const size_t NP = static_cast<size_t>(N_);
        diagonal_.clear();
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const int id = stack.back();
            stack.pop_back();
            const auto& node = tree_.nodes[id];
            if (node.end - node.begin <= v_.solverControl.preconditionerBlock || node.child[0] < 0) {
                DiagonalBlock d;
                d.begin = node.begin;
                d.size = node.end - node.begin;
                diagonal_.push_back(std::move(d));
            } else {
                for (int c : node.child) stack.push_back(c);
            }
        }
        std::vector<int> blockOf(NP);
        for (size_t b = 0; b < diagonal_.size(); ++b)
            for (int k = 0; k < diagonal_[b].size; ++k) blockOf[diagonal_[b].begin + k] = static_cast<int>(b);
        std::vector<std::vector<int>> pieces(diagonal_.size());
        for (size_t q = 0; q < blocks_.size(); ++q) {
            const MatrixBlock& b = blocks_[q];
            if (blockOf[b.row0] == blockOf[b.col0]) pieces[blockOf[b.row0]].push_back(static_cast<int>(q));
        }
        std::atomic<bool> failed{false};
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(maxThreads()))
        for (size_t d = 0; d < diagonal_.size(); ++d) try {
            DiagonalBlock& D = diagonal_[d];
            const int n = D.size;
            D.lu.assign(static_cast<size_t>(n) * n, 0.0);
            for (int q : pieces[d]) {
                const MatrixBlock& b = blocks_[q];
                const int r0 = b.row0 - D.begin, c0 = b.col0 - D.begin;
                if (b.rank < 0) {
                    for (int j = 0; j < b.cols; ++j)
                        for (int i = 0; i < b.rows; ++i)
                            D.lu[static_cast<size_t>(c0 + j) * n + r0 + i] += b.u[static_cast<size_t>(j) * b.rows + i];
                } else if (b.rank > 0) {
                    gemm("N", b.rows, b.cols, b.rank, 1.0, b.u.data(), b.rows, b.v.data(), b.cols, 1.0,
                         &D.lu[static_cast<size_t>(c0) * n + r0], n, "T");
                }
            }
            double largest = 0.0;
            for (double x : D.lu) largest = std::max(largest, std::fabs(x));
            D.ipiv.resize(n);
            int info = 0;
            if (singlePrecision) {
                std::vector<float> f(D.lu.begin(), D.lu.end());
                sgetrf_(&n, &n, f.data(), &n, D.ipiv.data(), &info);
                const double doubt = n * 1.1920929e-07 * std::max(largest, 1e-300);
                bool clear = info == 0;
                for (int k = 0; k < n && clear; ++k) clear = std::fabs(f[static_cast<size_t>(k) * n + k]) > doubt;
                if (clear) {
                    D.compact = std::move(f);
                    D.lu = std::vector<double>();
                    continue;
                }
                info = 0;
            }
            dgetrf_(&n, &n, D.lu.data(), &n, D.ipiv.data(), &info);
            const double tolerance = n * 2.220446049250313e-16 * std::max(largest, 1e-300);
            for (int k = 0; k < n && D.singular < 0; ++k)
                if (!(std::fabs(D.lu[static_cast<size_t>(k) * n + k]) > tolerance)) D.singular = k;
        } catch (...) {
            failed.store(true);
        }
        if (failed.load()) throw std::bad_alloc();
        for (const DiagonalBlock& D : diagonal_)
            if (D.singular >= 0) return tree_.order[D.begin + D.singular];
        // The wake and the rank-one terms, W T with few columns, enter
        // exactly (Sherman-Morrison-Woodbury): M = D + W T,
        // M^-1 = D^-1 - D^-1 W (I + T D^-1 W)^-1 T D^-1.
        const int S = S_;
        const int P = static_cast<int>(partAlpha_.size());
        std::vector<int> parts;
        for (int k = 0; k < P; ++k)
            if (partAlpha_[k] > 0.0) parts.push_back(k);
        lowRank_ = S + static_cast<int>(parts.size());
        lowParts_ = parts;
        if (lowRank_ == 0) return -1;
        std::vector<double> Wx(NP * lowRank_, 0.0);
        std::copy(wake_.begin(), wake_.end(), Wx.begin());
        for (size_t q = 0; q < parts.size(); ++q)
            for (int k = 0; k < N_; ++k)
                if (rankOnePart_[k] == parts[q]) Wx[(S + q) * NP + k] = partAlpha_[parts[q]];
        correction_.assign(NP * lowRank_, 0.0);
        blockSolve(Wx.data(), correction_.data(), lowRank_, true);
        capacitance_.assign(static_cast<size_t>(lowRank_) * lowRank_, 0.0);
        reduce(correction_.data(), lowRank_, capacitance_.data());
        for (int k = 0; k < lowRank_; ++k) capacitance_[static_cast<size_t>(k) * lowRank_ + k] += 1.0;
        capacitancePivots_.resize(lowRank_);
        int info = 0;
        dgetrf_(&lowRank_, &lowRank_, capacitance_.data(), &lowRank_, capacitancePivots_.data(), &info);
        if (info != 0) lowRank_ = 0;  // the block-diagonal part alone
        return -1;
    }

    // z (lowRank x k) = T x: the Kutta jumps of the strips, then the sums over
    // the closed parts with the rank-one term.
    void reduce(const double* x, int k, double* z) const {
        const size_t NP = static_cast<size_t>(N_);
        const int S = S_;
        for (int c = 0; c < k; ++c) {
            double* zc = z + static_cast<size_t>(c) * lowRank_;
            std::fill(zc, zc + lowRank_, 0.0);
            for (int s = 0; s < S; ++s)
                for (int e = 0; e < 2; ++e)
                    if (m_.strips[s].panel[e] >= 0)
                        zc[s] += m_.strips[s].sign[e] * x[c * NP + tree_.position[m_.strips[s].panel[e]]];
            for (size_t q = 0; q < lowParts_.size(); ++q) {
                double sum = 0.0;
                for (int i = 0; i < N_; ++i)
                    if (rankOnePart_[i] == lowParts_[q]) sum += x[c * NP + i];
                zc[S + q] = sum;
            }
        }
    }


    // out = A in for k position-ordered vectors.
    void apply(const double* in, double* out, int k) const {
        const size_t NP = static_cast<size_t>(N_);
        const int threads = maxThreads();
        // Each thread's sums, kept between products (a fresh allocation of
        // this size costs page faults on every product).
        std::vector<double>& sums = applySums_;
        if (sums.size() < static_cast<size_t>(threads) * NP * k) sums.resize(static_cast<size_t>(threads) * NP * k);
        std::atomic<bool> failed{false};
        // The team may be smaller than asked for: only its members' sums are
        // fresh (the others hold an earlier product's).
        int team = 1;
#pragma omp parallel num_threads(mathlib::ompTeam(threads))
        {
            if (omp_get_thread_num() == 0) team = omp_get_num_threads();
            double* mine = &sums[static_cast<size_t>(omp_get_thread_num()) * NP * k];
            std::fill(mine, mine + NP * k, 0.0);
            std::vector<double> tmp;
#pragma omp for schedule(dynamic, 1) nowait
            for (size_t q = 0; q < blocks_.size(); ++q) try {
                const MatrixBlock& b = blocks_[q];
                if (!b.compactU.empty()) {
                    if (b.rank < 0) {
                        fewColumnsProduct(b.rows, b.cols, k, b.compactU.data(), in + b.col0, N_, mine + b.row0, N_);
                    } else {
                        tmp.resize(static_cast<size_t>(b.rank) * k);
                        fewColumnsTransposed(b.cols, b.rank, k, b.compactV.data(), in + b.col0, N_, tmp.data());
                        fewColumnsProduct(b.rows, b.rank, k, b.compactU.data(), tmp.data(), b.rank, mine + b.row0, N_);
                    }
                } else if (k <= kFewColumns) {
                    if (b.rank < 0) {
                        fewColumnsProduct(b.rows, b.cols, k, b.u.data(), in + b.col0, N_, mine + b.row0, N_);
                    } else if (b.rank > 0) {
                        tmp.resize(static_cast<size_t>(b.rank) * k);
                        fewColumnsTransposed(b.cols, b.rank, k, b.v.data(), in + b.col0, N_, tmp.data());
                        fewColumnsProduct(b.rows, b.rank, k, b.u.data(), tmp.data(), b.rank, mine + b.row0, N_);
                    }
                } else if (b.rank < 0) {
                    gemm("N", b.rows, k, b.cols, 1.0, b.u.data(), b.rows, in + b.col0, N_, 1.0, mine + b.row0, N_);
                } else if (b.rank > 0) {
                    tmp.assign(static_cast<size_t>(b.rank) * k, 0.0);
                    gemm("T", b.rank, k, b.cols, 1.0, b.v.data(), b.cols, in + b.col0, N_, 0.0, tmp.data(), b.rank);
                    gemm("N", b.rows, k, b.rank, 1.0, b.u.data(), b.rows, tmp.data(), b.rank, 1.0, mine + b.row0, N_);
                }
            } catch (...) {
                failed.store(true);
            }
        }
        if (failed.load()) throw std::bad_alloc();
        // Kutta jumps of the strips and the rank-one sums of the closed parts.
        const int S = S_;
        std::vector<double> jump(static_cast<size_t>(S) * k, 0.0);
        for (int s = 0; s < S; ++s)
            for (int e = 0; e < 2; ++e)
                if (m_.strips[s].panel[e] >= 0)
                    for (int c = 0; c < k; ++c)
                        jump[static_cast<size_t>(c) * S + s] +=
                            m_.strips[s].sign[e] * in[c * NP + tree_.position[m_.strips[s].panel[e]]];
        std::vector<double> partSum(partAlpha_.size() * k, 0.0);
        for (int c = 0; c < k; ++c)
            for (int i = 0; i < N_; ++i)
                if (rankOnePart_[i] >= 0) partSum[c * partAlpha_.size() + rankOnePart_[i]] += in[c * NP + i];
        const int chunk = rowChunk(N_, threads);
        const int chunks = (N_ + chunk - 1) / chunk;
#pragma omp parallel for schedule(static) num_threads(mathlib::ompTeam(std::clamp(chunks, 1, threads)))
        for (int q = 0; q < chunks; ++q) {
            const int i0 = q * chunk, rows = std::min(N_, i0 + chunk) - i0;
            for (int c = 0; c < k; ++c) {
                double* o = out + c * NP + i0;
                std::copy_n(&sums[static_cast<size_t>(c) * NP + i0], rows, o);
                for (int t = 1; t < team; ++t) {
                    const double* st = &sums[(static_cast<size_t>(t) * k + c) * NP + i0];
                    for (int i = 0; i < rows; ++i) o[i] += st[i];
                }
                for (int i = 0; i < rows; ++i) {
                    const int p = rankOnePart_[i0 + i];
                    if (p >= 0) o[i] += partAlpha_[p] * partSum[c * partAlpha_.size() + p];
                }
            }
            if (S > 0)
                gemm("N", rows, k, S, 1.0, &wake_[i0], N_, jump.data(), S, 1.0, out + i0, N_);
        }
    }

    void precondition(const double* in, double* out, int k) const {
        blockSolve(in, out, k);
        if (lowRank_ == 0) return;
        std::vector<double> z(static_cast<size_t>(lowRank_) * k);
        reduce(out, k, z.data());
        int info = 0;
        dgetrs_("N", &lowRank_, &k, capacitance_.data(), &lowRank_, capacitancePivots_.data(), z.data(), &lowRank_,
                &info, 1);
        const int threads = maxThreads();
        const int chunk = rowChunk(N_, threads), chunks = (N_ + chunk - 1) / chunk;
#pragma omp parallel for schedule(static) num_threads(mathlib::ompTeam(std::clamp(chunks, 1, threads)))
        for (int q = 0; q < chunks; ++q) {
            const int i0 = q * chunk, rows = std::min(N_, i0 + chunk) - i0;
            gemm("N", rows, k, lowRank_, -1.0, &correction_[i0], N_, z.data(), lowRank_, 1.0, out + i0, N_);
        }
    }

    // out = D^-1 in with the LU of the diagonal blocks; many columns (the
    // harmonic analysis's wake) are shared out in groups as well. The double
    // factors where they are kept, else the single-precision ones with double
    // arithmetic: either way one linear operator, as GMRES needs of its
    // preconditioner. singleArithmetic: LAPACK's single-precision solve on
    // the single-precision factors, twice as fast, for a matrix that is
    // computed once and then only multiplied (the Kutta coupling's D^-1 W).
    void blockSolve(const double* in, double* out, int k, bool singleArithmetic = false) const {
        const size_t NP = static_cast<size_t>(N_);
        std::copy(in, in + NP * k, out);
        std::atomic<bool> failed{false};
        // Column groups: of 64 for many columns, and otherwise enough for
        // every thread to have a few pieces when the blocks are few.
        const int threads = maxThreads();
        const int blocks = std::max(static_cast<int>(diagonal_.size()), 1);
        const int wanted = std::min(std::max(k, 1), (3 * threads + blocks - 1) / blocks);
        const int group = k > 128 ? 64 : std::max(8, (k + wanted - 1) / wanted);
        const int groups = (k + group - 1) / group;
        const long long tasks = static_cast<long long>(diagonal_.size()) * groups;
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(threads))
        for (long long task = 0; task < tasks; ++task) try {
            const DiagonalBlock& D = diagonal_[task / groups];
            const int c0 = static_cast<int>(task % groups) * group, count = std::min(group, k - c0);
            if (!D.compact.empty() && D.lu.empty() && !singleArithmetic) {
                compactLUSolve(D.size, D.compact.data(), D.ipiv.data(), out + c0 * NP + D.begin, N_, count);
                continue;
            }
            if (!D.compact.empty() && singleArithmetic) {
                std::vector<float> x(static_cast<size_t>(D.size) * count);
                for (int c = 0; c < count; ++c)
                    std::copy(out + (c0 + c) * NP + D.begin, out + (c0 + c) * NP + D.begin + D.size, &x[c * D.size]);
                int info = 0;
                sgetrs_("N", &D.size, &count, D.compact.data(), &D.size, D.ipiv.data(), x.data(), &D.size, &info, 1);
                for (int c = 0; c < count; ++c)
                    std::copy(&x[c * D.size], &x[(c + 1) * D.size], out + (c0 + c) * NP + D.begin);
                continue;
            }
            std::vector<double> x(static_cast<size_t>(D.size) * count);
            for (int c = 0; c < count; ++c)
                std::copy(out + (c0 + c) * NP + D.begin, out + (c0 + c) * NP + D.begin + D.size, &x[c * D.size]);
            int info = 0;
            dgetrs_("N", &D.size, &count, D.lu.data(), &D.size, D.ipiv.data(), x.data(), &D.size, &info, 1);
            for (int c = 0; c < count; ++c)
                std::copy(&x[c * D.size], &x[(c + 1) * D.size], out + (c0 + c) * NP + D.begin);
        } catch (...) {
            failed.store(true);
        }
        if (failed.load()) throw std::bad_alloc();
    }

    // Keeps the diagonal blocks' factors in single precision (after
    // factorPreconditioner, before GMRES): half the memory and half the
    // traffic of every preconditioner step, which with few right-hand sides
    // is bound by reading the factors. The arithmetic stays in double, so the
    // preconditioner is still one linear operator and the accuracy of the
    // solution is GMRES's alone (the Kutta coupling keeps its double factors).
    // Entries of the preconditioner's diagonal blocks (after plan).
    double plannedDiagonal() const { return plannedDiagonal_; }

    // A single-precision copy of the diagonal blocks' factors beside the
    // double ones, for blockSolve's singleArithmetic.
    void keepSingleFactors() {
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(maxThreads()))
        for (size_t d = 0; d < diagonal_.size(); ++d) {
            DiagonalBlock& D = diagonal_[d];
            if (D.compact.empty()) D.compact.assign(D.lu.begin(), D.lu.end());
        }
    }

    void compactPreconditioner() {
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(maxThreads()))
        for (size_t d = 0; d < diagonal_.size(); ++d) {
            DiagonalBlock& D = diagonal_[d];
            if (!D.compact.empty()) continue;
            D.compact.assign(D.lu.begin(), D.lu.end());
            D.lu = std::vector<double>();
        }
    }

    // Keeps the low-rank blocks' factors in single precision (after
    // factorPreconditioner: its blocks come from the double ones), the
    // arithmetic in double. Their rounding, a relative 6e-8 of the far
    // field's part of each product, stays below what the closed wings show
    // against the dense LU; the near field, where the large entries are,
    // stays in double (in single precision it would show).
    void compactFarField() {
#pragma omp parallel for schedule(dynamic, 16) num_threads(mathlib::ompTeam(maxThreads()))
        for (size_t q = 0; q < blocks_.size(); ++q) {
            MatrixBlock& b = blocks_[q];
            if (b.rank <= 0) continue;
            b.compactU.assign(b.u.begin(), b.u.end());
            b.compactV.assign(b.v.begin(), b.v.end());
            b.u = std::vector<double>();
            b.v = std::vector<double>();
        }
    }

    const ClusterTree& tree() const { return tree_; }
    double storedBytes() const { return storedBytes_; }
    double denseBytes() const { return denseBytes_; }
    int lowRankBlocks() const { return lowRankBlocks_; }
    double meanRank() const { return meanRank_; }
    double compressSeconds() const { return compressSeconds_; }

private:
    double plannedDiagonal_ = 0.0;
    struct DiagonalBlock {
        int begin = 0, size = 0;
        int singular = -1;  // first negligible pivot
        std::vector<double> lu;
        std::vector<float> compact;  // lu in single precision (compactPreconditioner)
        std::vector<int> ipiv;
    };
    static double cost(const MatrixBlock& b) {
        return b.rank < 0 ? double(b.rows) * b.cols : double(b.rank) * (b.rows + b.cols);
    }

    Voran& v_;
    const PreparedMesh& m_;
    PanelKernel kernel_;
    double tolerance_;
    int N_;
    int S_;      // wake strips carried by the system
    int extra_;  // extra columns of the source sums
    ClusterTree tree_;
    BlockPartition partition_;
    std::vector<MatrixBlock> blocks_;
    std::vector<double> wake_;
    mutable std::vector<double> applySums_;  // apply's per-thread sums
    std::vector<double> partAlpha_;
    std::vector<int> rankOnePart_;
    std::vector<DiagonalBlock> diagonal_;
    int lowRank_ = 0;                 // columns of W in the preconditioner
    std::vector<int> lowParts_;       // closed parts with the rank-one term
    std::vector<double> correction_;  // D^-1 W (positions x lowRank)
    std::vector<double> capacitance_; // LU of I + T D^-1 W
    std::vector<int> capacitancePivots_;
    double storedBytes_ = 0.0, denseBytes_ = 0.0, meanRank_ = 0.0;
    int lowRankBlocks_ = 0;
    double compressSeconds_ = 0.0;
};

}  // namespace

bool usesIterativeSolver(const Voran& v, int N) {
    const SolverControl& c = v.solverControl;
    return c.method == 2 || (c.method == 0 && N > c.denseLimit);
}

int checkSystemMemory(Voran& v, int N, double otherBytes) {
    if (usesIterativeSolver(v, N)) {
        // A first estimate before the model is prepared (the plan of the
        // blocks checks again): the preconditioner's diagonal blocks and some
        // 2 000 entries per panel in the near and far field (closed wings of
        // 10 000 and 50 000 panels keep 2 500 and 4 600).
        const double block = std::min(N, v.solverControl.preconditionerBlock);
        return v.checkMemory(8.0 * N * (0.75 * block + 2000.0) + otherBytes,
                             "compressed influence matrix of the panel model");
    }
    return v.checkMemory(8.0 * N * static_cast<double>(N) + otherBytes, "influence matrix of the panel model");
}

namespace {

int denseSolve(Voran& v, const PreparedMesh& m, double farField, int nrhs, const RightHandSides& rhs,
               std::vector<double>& X, float p0, float p1) {
    const int N = m.numPanels;
    std::vector<double> A(static_cast<size_t>(N) * N), H(static_cast<size_t>(N) * 6);
    double maxAbs = 0.0;
    const float span = p1 - p0;
    auto t = Clock::now();
    if (assemble(v, m, farField, A.data(), H.data(), nullptr, true, maxAbs, p0, p0 + 0.38f * span))
        return VORAN::ERR_STOPPED;
    v.info(format("Influence matrix assembled in %.3f s", secondsSince(t)));
    t = Clock::now();
    std::vector<int> ipiv(N);
    if (int code = factorise(v, N, A.data(), ipiv.data(), maxAbs, p0 + 0.38f * span, p1)) return code;
    v.info(format("Influence matrix factorised in %.3f s", secondsSince(t)));
    X.assign(static_cast<size_t>(N) * nrhs, 0.0);
    rhs(H, X);
    t = Clock::now();
    solveLU(A.data(), N, ipiv.data(), X.data(), nrhs);
    v.info(format("%.0f right-hand side(s) solved in %.3f s", nrhs, secondsSince(t)));
    return 0;
}

}  // namespace

namespace {

constexpr int kUseDenseLU = -1;

// The compressed matrix with GMRES. Returns 0, a code, or kUseDenseLU when the
// dense LU is to solve the system (GMRES did not converge, or a diagonal block
// is singular).
int iterativeSolve(Voran& v, const PreparedMesh& m, double farField, int nrhs, const RightHandSides& rhs,
                   std::vector<double>& X, double otherBytes, float p0, float p1) {
    const int N = m.numPanels;
    const SolverControl& control = v.solverControl;
    const float span = p1 - p0;
    const SingleThreadedBlas single;
    HierarchicalSystem system(v, m, farField, control.tolerance);
    const double planned = system.plan(nrhs);
    if (int code = v.checkMemory(planned + otherBytes, "compressed influence matrix of the panel model")) return code;
    std::vector<double> H;
    if (system.build(H, p0, p0 + 0.45f * span)) return VORAN::ERR_STOPPED;
    const double dense = 8.0 * N * static_cast<double>(N);
    char line[240];
    std::snprintf(line, sizeof line,
                  "Influence matrix compressed in %.3f s: %s, %.1f %% of the dense matrix (%s in dense blocks, %d "
                  "low-rank blocks of mean rank %.1f)",
                  system.compressSeconds(), mib(system.storedBytes()).c_str(), 100.0 * system.storedBytes() / dense,
                  mib(system.denseBytes()).c_str(), system.lowRankBlocks(), system.meanRank());
    v.info(line);
    auto t = Clock::now();
    const int singularPanel = system.factorPreconditioner(nrhs <= kFewColumns);
    if (v.pollStop()) return VORAN::ERR_STOPPED;
    if (singularPanel >= 0) {
        // The dense LU decides and names the panel; without the memory for it
        // the block's pivot names it.
        const double free = v.freeMemory();
        if (free >= 0.0 && dense + otherBytes > 0.9 * free) {
            v.problemPanel = singularPanel;
            return v.report(VORAN::ERR_SINGULAR_SYSTEM, ": no pivot for the unknown of panel " +
                                                            std::to_string(singularPanel) +
                                                            " (panels coincide, or the body has no inside)");
        }
        v.info("The system is singular near panel " + std::to_string(singularPanel) + ": the dense LU solves it");
        return kUseDenseLU;
    }
    if (nrhs <= kFewColumns) {
        system.compactPreconditioner();
        system.compactFarField();
    }
    v.info(format("Preconditioner (diagonal blocks) factorised in %.3f s", secondsSince(t)));
    X.assign(static_cast<size_t>(N) * nrhs, 0.0);
    rhs(H, X);
    // Into the positions of the cluster tree and back.
    const ClusterTree& tree = system.tree();
    std::vector<double> B(X.size()), Y(X.size(), 0.0);
    for (int c = 0; c < nrhs; ++c)
        for (int k = 0; k < N; ++k) B[static_cast<size_t>(c) * N + k] = X[static_cast<size_t>(c) * N + tree.order[k]];
    t = Clock::now();
    GmresReport report;
    const float q0 = p0 + 0.5f * span;
    const int stopped = gmres(
        N, nrhs, [&](const double* in, double* out, int k) { system.apply(in, out, k); },
        [&](const double* in, double* out, int k) { system.precondition(in, out, k); }, B.data(), Y.data(),
        control.tolerance, kRestart, control.maxIterations,
        [&]() {
            v.setProgress(std::min(p1, q0 + 0.005f * static_cast<float>(report.iterations) * span));
            return v.pollStop();
        },
        report);
    if (stopped) return VORAN::ERR_STOPPED;
    if (!report.converged) {
        std::snprintf(line, sizeof line,
                      "GMRES did not converge (relative residual %.1e after %d iterations): the dense LU solves the "
                      "system",
                      report.worstResidual, report.iterations);
        v.info(line);
        return kUseDenseLU;
    }
    for (int c = 0; c < nrhs; ++c)
        for (int k = 0; k < N; ++k) X[static_cast<size_t>(c) * N + tree.order[k]] = Y[static_cast<size_t>(c) * N + k];
    std::snprintf(line, sizeof line,
                  "%d right-hand side(s) solved in %.3f s by GMRES: %d iterations, relative residual %.1e", nrhs,
                  secondsSince(t), report.iterations, report.worstResidual);
    v.info(line);
    v.setProgress(p1);
    return 0;
}

}  // namespace

int solveInfluenceSystem(Voran& v, const PreparedMesh& m, double farField, int nrhs, const RightHandSides& rhs,
                         std::vector<double>& X, double otherBytes, float p0, float p1) {
    const int N = m.numPanels;
    if (usesIterativeSolver(v, N)) {
        const int code = iterativeSolve(v, m, farField, nrhs, rhs, X, otherBytes, p0, p1);
        if (code != kUseDenseLU) return code;
        if (int refused = v.checkMemory(8.0 * N * static_cast<double>(N) + otherBytes,
                                        "influence matrix of the panel model"))
            return refused;
    }
    return denseSolve(v, m, farField, nrhs, rhs, X, p0, p1);
}

struct CompressedHarmonicSystem::Impl {
    Impl(Voran& v, const PreparedMesh& m, double farField, int extraColumns)
        : v(v), m(m), system(v, m, farField, v.solverControl.tolerance, false, extraColumns) {}
    Voran& v;
    const PreparedMesh& m;
    HierarchicalSystem system;
};

CompressedHarmonicSystem::CompressedHarmonicSystem(Voran& v, const PreparedMesh& m, double farField, int extraColumns)
    : impl_(std::make_unique<Impl>(v, m, farField, extraColumns)) {}
CompressedHarmonicSystem::~CompressedHarmonicSystem() = default;

double CompressedHarmonicSystem::plan(int nrhs) {
    // The real form has two real columns per complex one; the wake's
    // correction columns (2 per strip, twice) beside.
    const double S = static_cast<double>(impl_->m.strips.size());
    // and the diagonal blocks' factors in single precision as well.
    const double bytes = impl_->system.plan(2 * nrhs) + 8.0 * impl_->m.numPanels * 6.0 * S;
    return bytes + 4.0 * impl_->system.plannedDiagonal();
}

double CompressedHarmonicSystem::storedBytes() const { return impl_->system.storedBytes(); }

int CompressedHarmonicSystem::build(const std::vector<double>& extra, std::vector<double>& sums, float p0, float p1) {
    const SingleThreadedBlas single;
    if (impl_->system.build(sums, p0, p1, &extra)) return VORAN::ERR_STOPPED;
    const int singular = impl_->system.factorPreconditioner();
    if (impl_->v.pollStop()) return VORAN::ERR_STOPPED;
    if (singular < 0) impl_->system.keepSingleFactors();
    return singular >= 0 ? -(singular + 1) : 0;
}

int CompressedHarmonicSystem::solve(const std::vector<std::complex<double>>& wake, int nrhs,
                                    std::vector<std::complex<double>>& X, GmresSummary& summary,
                                    const std::vector<const std::vector<std::complex<double>>*>& guesses) {
    using Complex = std::complex<double>;
    const SingleThreadedBlas single;
    const auto start = Clock::now();
    HierarchicalSystem& H = impl_->system;
    const PreparedMesh& m = impl_->m;
    const int N = m.numPanels, S = static_cast<int>(m.strips.size());
    const size_t NP = static_cast<size_t>(N);
    const ClusterTree& tree = H.tree();
    // Nothing to solve for right-hand sides that are all zero (the steady
    // flow at zero incidence): the solution is zero, and the wake's
    // preconditioner is not needed.
    bool zero = true;
    for (size_t k = 0; k < NP * nrhs && zero; ++k) zero = X[k] == Complex(0.0);
    if (zero) {
        summary.iterations = 0;
        summary.residual = 0.0;
        summary.seconds = secondsSince(start);
        return 0;
    }
    // The wake by positions, real and imaginary parts side by side (N x 2S).
    std::vector<double> W(NP * 2 * S, 0.0), DW(NP * 2 * S, 0.0);
    for (int s = 0; s < S; ++s)
        for (int k = 0; k < N; ++k) {
            const Complex w = wake[static_cast<size_t>(s) * NP + tree.order[k]];
            W[static_cast<size_t>(s) * NP + k] = w.real();
            W[static_cast<size_t>(S + s) * NP + k] = w.imag();
        }
    // D^-1 W and the capacitance I + E^T D^-1 W (complex, S x S).
    if (S > 0) H.blockSolve(W.data(), DW.data(), 2 * S, true);
    auto jump = [&](const double* x, int s) {
        double sum = 0.0;
        for (int e = 0; e < 2; ++e)
            if (m.strips[s].panel[e] >= 0) sum += m.strips[s].sign[e] * x[tree.position[m.strips[s].panel[e]]];
        return sum;
    };
    std::vector<Complex> cap(static_cast<size_t>(S) * S, 0.0);
    std::vector<int> pivots(S);
    for (int c = 0; c < S; ++c) {
        for (int s = 0; s < S; ++s)
            cap[static_cast<size_t>(c) * S + s] =
                Complex(jump(&DW[static_cast<size_t>(c) * NP], s), jump(&DW[static_cast<size_t>(S + c) * NP], s));
        cap[static_cast<size_t>(c) * S + c] += 1.0;
    }
    int info = 0;
    if (S > 0) zgetrf_(&S, &S, cap.data(), &S, pivots.data(), &info);
    const bool withCapacitance = info == 0;
    const int threads = maxThreads();
    // Adds (Wr + i Wi) (Jr + i Ji) times sign to the k columns of out (real
    // form: real parts, then imaginary parts, 2N each).
    auto addWake = [&](const std::vector<double>& Wm, const std::vector<double>& J, double sign, double* out, int k) {
        const int chunk = rowChunk(N, threads), chunks = (N + chunk - 1) / chunk;
        const int ld = 2 * N;
        const double* Jr = J.data();
        const double* Ji = J.data() + static_cast<size_t>(S) * k;
#pragma omp parallel for schedule(static) num_threads(mathlib::ompTeam(std::clamp(chunks, 1, threads)))
        for (int q = 0; q < chunks; ++q) {
            const int i0 = q * chunk, rows = std::min(N, i0 + chunk) - i0;
            const double* Wr = &Wm[i0];
            const double* Wi = &Wm[static_cast<size_t>(S) * NP + i0];
            gemm("N", rows, k, S, sign, Wr, N, Jr, S, 1.0, out + i0, ld);
            gemm("N", rows, k, S, -sign, Wi, N, Ji, S, 1.0, out + i0, ld);
            gemm("N", rows, k, S, sign, Wr, N, Ji, S, 1.0, out + N + i0, ld);
            gemm("N", rows, k, S, sign, Wi, N, Jr, S, 1.0, out + N + i0, ld);
        }
    };
    // The Kutta jumps of k complex columns (real form) as Jr (S x k) then Ji.
    auto jumps = [&](const double* x, int k, std::vector<double>& J) {
        J.assign(static_cast<size_t>(2) * S * k, 0.0);
        for (int c = 0; c < k; ++c)
            for (int s = 0; s < S; ++s) {
                J[static_cast<size_t>(c) * S + s] = jump(x + static_cast<size_t>(c) * 2 * NP, s);
                J[static_cast<size_t>(S) * k + static_cast<size_t>(c) * S + s] = jump(x + static_cast<size_t>(c) * 2 * NP + NP, s);
            }
    };
    auto apply = [&](const double* in, double* out, int k) {
        H.apply(in, out, 2 * k);
        if (S == 0) return;
        std::vector<double> J;
        jumps(in, k, J);
        addWake(W, J, 1.0, out, k);
    };
    auto precondition = [&](const double* in, double* out, int k) {
        H.blockSolve(in, out, 2 * k);
        if (S == 0 || !withCapacitance) return;
        std::vector<double> J;
        jumps(out, k, J);
        std::vector<Complex> z(static_cast<size_t>(S) * k);
        for (int c = 0; c < k; ++c)
            for (int s = 0; s < S; ++s)
                z[static_cast<size_t>(c) * S + s] =
                    Complex(J[static_cast<size_t>(c) * S + s], J[static_cast<size_t>(S) * k + static_cast<size_t>(c) * S + s]);
        int inf = 0;
        zgetrs_("N", &S, &k, cap.data(), &S, pivots.data(), z.data(), &S, &inf, 1);
        for (int c = 0; c < k; ++c)
            for (int s = 0; s < S; ++s) {
                J[static_cast<size_t>(c) * S + s] = z[static_cast<size_t>(c) * S + s].real();
                J[static_cast<size_t>(S) * k + static_cast<size_t>(c) * S + s] = z[static_cast<size_t>(c) * S + s].imag();
            }
        addWake(DW, J, -1.0, out, k);
    };
    // Right-hand sides into the real form by positions, and back.
    std::vector<double> B(NP * 2 * nrhs), Y(B.size(), 0.0);
    for (int c = 0; c < nrhs; ++c)
        for (int k = 0; k < N; ++k) {
            const Complex b = X[static_cast<size_t>(c) * NP + tree.order[k]];
            B[static_cast<size_t>(c) * 2 * NP + k] = b.real();
            B[static_cast<size_t>(c) * 2 * NP + NP + k] = b.imag();
        }
    // The start: the combination of the guesses with the least residual
    // |b - A sum alpha_q g_q|, column by column (complex alpha; Gram-Schmidt
    // on the products A g_q, leaving out one that adds nothing new).
    std::vector<std::vector<double>> G, AG;
    for (const auto* guess : guesses) {
        if (!guess || guess->size() < NP * nrhs) continue;
        G.emplace_back(B.size());
        AG.emplace_back(B.size(), 0.0);
        for (int c = 0; c < nrhs; ++c)
            for (int k = 0; k < N; ++k) {
                const Complex x = (*guess)[static_cast<size_t>(c) * NP + tree.order[k]];
                G.back()[static_cast<size_t>(c) * 2 * NP + k] = x.real();
                G.back()[static_cast<size_t>(c) * 2 * NP + NP + k] = x.imag();
            }
        apply(G.back().data(), AG.back().data(), nrhs);
    }
    const int Q = static_cast<int>(G.size());
    for (int c = 0; c < nrhs && Q > 0; ++c) {
        auto at = [&](std::vector<double>& v, int k) { return Complex(v[static_cast<size_t>(c) * 2 * NP + k], v[static_cast<size_t>(c) * 2 * NP + NP + k]); };
        // Orthonormal q_p = sum_q R[p][q] A g_q, then alpha = R^T-combination of q_p^H b.
        std::vector<std::vector<Complex>> basisQ;  // the q_p by rows
        std::vector<std::vector<Complex>> coef;    // q_p in terms of the A g_q
        for (int q = 0; q < Q; ++q) {
            std::vector<Complex> v(N);
            for (int k = 0; k < N; ++k) v[k] = at(AG[q], k);
            std::vector<Complex> comb(Q, 0.0);
            comb[q] = 1.0;
            double before = 0.0;
            for (const Complex& x : v) before += std::norm(x);
            for (size_t p = 0; p < basisQ.size(); ++p) {
                Complex d = 0.0;
                for (int k = 0; k < N; ++k) d += std::conj(basisQ[p][k]) * v[k];
                for (int k = 0; k < N; ++k) v[k] -= d * basisQ[p][k];
                for (int l = 0; l < Q; ++l) comb[l] -= d * coef[p][l];
            }
            double after = 0.0;
            for (const Complex& x : v) after += std::norm(x);
            if (!(after > 1e-12 * before) || !std::isfinite(after)) continue;
            const double scale = 1.0 / std::sqrt(after);
            for (Complex& x : v) x *= scale;
            for (Complex& x : comb) x *= scale;
            basisQ.push_back(std::move(v));
            coef.push_back(std::move(comb));
        }
        std::vector<Complex> alpha(Q, 0.0);
        for (size_t p = 0; p < basisQ.size(); ++p) {
            Complex d = 0.0;
            for (int k = 0; k < N; ++k) d += std::conj(basisQ[p][k]) * at(B, k);
            for (int l = 0; l < Q; ++l) alpha[l] += d * coef[p][l];
        }
        bool finite = true;
        for (const Complex& a : alpha) finite = finite && std::isfinite(a.real()) && std::isfinite(a.imag());
        if (!finite) continue;
        for (int k = 0; k < N; ++k) {
            Complex x = 0.0;
            for (int q = 0; q < Q; ++q) x += alpha[q] * at(G[q], k);
            Y[static_cast<size_t>(c) * 2 * NP + k] = x.real();
            Y[static_cast<size_t>(c) * 2 * NP + NP + k] = x.imag();
        }
    }
    GmresReport report;
    const int stopped = gmres(2 * N, nrhs, apply, precondition, B.data(), Y.data(), impl_->v.solverControl.tolerance,
                              kRestart, impl_->v.solverControl.maxIterations, [&]() { return impl_->v.pollStop(); },
                              report);
    summary.iterations = report.iterations;
    summary.residual = report.worstResidual;
    summary.seconds = secondsSince(start);
    if (stopped) return VORAN::ERR_STOPPED;
    if (!report.converged) return 1;
    for (int c = 0; c < nrhs; ++c)
        for (int k = 0; k < N; ++k)
            X[static_cast<size_t>(c) * NP + tree.order[k]] =
                Complex(Y[static_cast<size_t>(c) * 2 * NP + k], Y[static_cast<size_t>(c) * 2 * NP + NP + k]);
    return 0;
}

struct CompressedTransientSystem::Impl {
    Impl(Voran& v, const PreparedMesh& m, double farField)
        : v(v), m(m), system(v, m, farField, v.solverControl.tolerance, false, 0) {}
    Voran& v;
    const PreparedMesh& m;
    HierarchicalSystem system;
    // The folded wake by positions (N x strips), P^-1 W, and the LU of the
    // capacitance matrix I + T P^-1 W (T the strips' Kutta jumps).
    std::vector<double> wake, corrected, capacitance;
    std::vector<int> pivots;
    bool withCapacitance = false;

    // The Kutta jump of strip s of a position-ordered vector.
    double jump(const double* x, int s) const {
        double sum = 0.0;
        for (int e = 0; e < 2; ++e)
            if (m.strips[s].panel[e] >= 0) sum += m.strips[s].sign[e] * x[system.tree().position[m.strips[s].panel[e]]];
        return sum;
    }
};

CompressedTransientSystem::CompressedTransientSystem(Voran& v, const PreparedMesh& m, double farField)
    : impl_(std::make_unique<Impl>(v, m, farField)) {}
CompressedTransientSystem::~CompressedTransientSystem() = default;

double CompressedTransientSystem::plan() {
    const double S = static_cast<double>(impl_->m.strips.size());
    return impl_->system.plan(1) + 8.0 * impl_->m.numPanels * 3.0 * S + 8.0 * S * S;
}

double CompressedTransientSystem::storedBytes() const { return impl_->system.storedBytes(); }

int CompressedTransientSystem::build(float p0, float p1) {
    const SingleThreadedBlas single;
    std::vector<double> sums;
    if (impl_->system.build(sums, p0, p1)) return VORAN::ERR_STOPPED;
    const int singular = impl_->system.factorPreconditioner();
    if (impl_->v.pollStop()) return VORAN::ERR_STOPPED;
    char line[240];
    std::snprintf(line, sizeof line,
                  "Influence matrix compressed in %.3f s: %s, %.1f %% of the dense matrix (%d low-rank blocks of "
                  "mean rank %.1f)",
                  impl_->system.compressSeconds(), mib(impl_->system.storedBytes()).c_str(),
                  100.0 * impl_->system.storedBytes() / (8.0 * impl_->m.numPanels * double(impl_->m.numPanels)),
                  impl_->system.lowRankBlocks(), impl_->system.meanRank());
    impl_->v.info(line);
    return singular >= 0 ? -(singular + 1) : 0;
}

void CompressedTransientSystem::setWake(const std::vector<double>& W) {
    const SingleThreadedBlas single;
    Impl& d = *impl_;
    const int N = d.m.numPanels, S = static_cast<int>(d.m.strips.size());
    const size_t NP = static_cast<size_t>(N);
    const ClusterTree& tree = d.system.tree();
    d.wake.assign(NP * S, 0.0);
    d.corrected.assign(NP * S, 0.0);
    for (int s = 0; s < S; ++s)
        for (int k = 0; k < N; ++k) d.wake[static_cast<size_t>(s) * NP + k] = W[static_cast<size_t>(s) * NP + tree.order[k]];
    d.withCapacitance = false;
    if (S == 0) return;
    d.system.precondition(d.wake.data(), d.corrected.data(), S);
    d.capacitance.assign(static_cast<size_t>(S) * S, 0.0);
    for (int c = 0; c < S; ++c) {
        for (int s = 0; s < S; ++s)
            d.capacitance[static_cast<size_t>(c) * S + s] = d.jump(&d.corrected[static_cast<size_t>(c) * NP], s);
        d.capacitance[static_cast<size_t>(c) * S + c] += 1.0;
    }
    d.pivots.assign(S, 0);
    int info = 0;
    dgetrf_(&S, &S, d.capacitance.data(), &S, d.pivots.data(), &info);
    d.withCapacitance = info == 0;
}

int CompressedTransientSystem::solve(const std::vector<double>& b, std::vector<double>& x, GmresSummary& summary) {
    const SingleThreadedBlas single;
    const auto start = Clock::now();
    Impl& d = *impl_;
    HierarchicalSystem& H = d.system;
    const int N = d.m.numPanels, S = static_cast<int>(d.m.strips.size());
    const size_t NP = static_cast<size_t>(N);
    const ClusterTree& tree = H.tree();
    const bool withWake = S > 0 && d.wake.size() == NP * S;
    // Adds sign W J to out (W: N x S by positions, J: the S jumps).
    auto addWake = [&](const std::vector<double>& Wm, const std::vector<double>& J, double sign, double* out) {
        const int threads = maxThreads();
        const int chunk = 2048, chunks = (N + chunk - 1) / chunk;
#pragma omp parallel for schedule(static) num_threads(mathlib::ompTeam(std::clamp(chunks, 1, threads)))
        for (int q = 0; q < chunks; ++q) {
            const int i0 = q * chunk, rows = std::min(N, i0 + chunk) - i0;
            gemm("N", rows, 1, S, sign, &Wm[i0], N, J.data(), S, 1.0, out + i0, N);
        }
    };
    auto apply = [&](const double* in, double* out, int k) {
        H.apply(in, out, k);
        if (!withWake) return;
        std::vector<double> J(S);
        for (int c = 0; c < k; ++c) {
            for (int s = 0; s < S; ++s) J[s] = d.jump(in + c * NP, s);
            addWake(d.wake, J, 1.0, out + c * NP);
        }
    };
    auto precondition = [&](const double* in, double* out, int k) {
        H.precondition(in, out, k);
        if (!withWake || !d.withCapacitance) return;
        std::vector<double> J(S);
        for (int c = 0; c < k; ++c) {
            for (int s = 0; s < S; ++s) J[s] = d.jump(out + c * NP, s);
            int info = 0, one = 1;
            dgetrs_("N", &S, &one, d.capacitance.data(), &S, d.pivots.data(), J.data(), &S, &info, 1);
            addWake(d.corrected, J, -1.0, out + c * NP);
        }
    };
    std::vector<double> B(NP), Y(NP, 0.0);
    for (int k = 0; k < N; ++k) {
        B[k] = b[tree.order[k]];
        if (x.size() == NP) Y[k] = x[tree.order[k]];
    }
    GmresReport report;
    const int stopped = gmres(N, 1, apply, precondition, B.data(), Y.data(), d.v.solverControl.tolerance, kRestart,
                              d.v.solverControl.maxIterations, [&]() { return d.v.pollStop(); }, report);
    summary.iterations = report.iterations;
    summary.residual = report.worstResidual;
    summary.seconds = secondsSince(start);
    if (stopped) return VORAN::ERR_STOPPED;
    if (!report.converged) return 1;
    x.assign(NP, 0.0);
    for (int k = 0; k < N; ++k) x[tree.order[k]] = Y[k];
    return 0;
}

}  // namespace voran
