// Numerical supernodal Cholesky factorization over CHOLMOD's symbolic
// analysis, parallel across the elimination tree.
//
// CHOLMOD's own numerical factorization walks the supernodes one after the
// other and is parallel only inside BLAS calls; most supernodes are small, so
// multithreaded BLAS spends its time waking and parking threads. Here the
// supernodal elimination tree is cut into independent subtrees, which worker
// threads factor at once with single-threaded BLAS, and the few large
// supernodes above them (the top separators of the nested dissection) are cut
// into tiles whose steps are tasks for the same threads, each ready once what
// it reads is done: they run beside the subtrees still in hand, and beside
// one another (an L D L' factorization, whose pivots reach across a panel,
// factors them after the subtrees, one after the other, by all the threads
// together). The values go into CHOLMOD's own factor object, in its layout,
// so that its triangular solutions work on them.
//
// Left-looking: each supernode gathers the updates of the descendants whose
// rows meet its columns, then factors its diagonal block and solves the block
// below it. Which descendants update which supernode is worked out before the
// numerical phase; the threads share nothing mutable but disjoint parts of
// the factor.
//
// The triangular solutions with the factor (TreeSolution, at the end) are
// parallel across the same tree: CHOLMOD's walk the supernodes one after the
// other.
#include "internal.h"

#include <cblas.h>
#include <cholmod.h>
#include <lapacke.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include "outside/thread_limit.h"

namespace mathlib::detail {

namespace {

using Int = SuiteSparse_long;

// Four doubles as one value (one AVX register, two SSE ones), loaded from
// and stored to any double's address: a row of 8 right-hand sides of a
// solution is two, so is a column of 8 rows of an update.
typedef double Quad __attribute__((vector_size(32), aligned(8), may_alias));

// Accessed as *quadPtr(p): through a pointer, so that every compiler keeps
// the type's alignment of 8 at the access. Clang loses it through a function
// that returns a reference, and then loads and stores as if aligned to 32,
// which faults on a column of an update that starts at any row.
[[gnu::always_inline]] inline Quad* quadPtr(double* p) { return reinterpret_cast<Quad*>(p); }
[[gnu::always_inline]] inline const Quad* quadPtr(const double* p) { return reinterpret_cast<const Quad*>(p); }

// Below this many operations a supernode above the subtrees is factored by
// one thread: waking the others would cost more than it saves.
constexpr double kTeamCost = 4e6;
// A supernode above the subtrees whose factorization costs more than this
// share of one thread's part of the whole is factored by the team (0.03 to
// 0.5 measured on hexahedral blocks and a shell plate: 0.1 was about the best
// on each).
constexpr double kTeamShare = 0.1;
// Column block of the L D L' factorization of a large supernode's diagonal
// block.
constexpr Int kPanel = 192;
// Column slice of the gather of a tile's column block (several threads
// gather a block's columns, its updates being most of the block's work).
constexpr Int kGatherWidth = 48;
// Tile of the Cholesky factorization of the supernodes above the subtrees.
constexpr Int kTile = 192;
// Update buffer of a thread, in values (16 MB).
constexpr double kBufferValues = 2e6;
// Updates of at most this many columns or this inner dimension are done by
// the update kernel rather than by BLAS (measured on the hexahedral block
// and the shell plate of mathlib_bench: 48, 64 and 128 alike within the
// noise, BLAS alone 15 % to 60 % slower; on one thread the kernel is at
// least as fast as BLAS below 128 but for rows far beyond the second-level
// cache).
constexpr int kKernelSize = 128;

// The rows of descendant d that fall into the columns of its ancestor:
// positions [q0, q1) of d's row list.
struct Update {
    Int d, q0, q1;
};

struct Plan {
    Int n = 0, nsuper = 0;
    const Int *super = nullptr, *pi = nullptr, *px = nullptr, *rows = nullptr, *perm = nullptr;
    double* x = nullptr;
    std::vector<Int> parent;       // of each supernode; -1 for a root
    std::vector<Int> updateStart;  // nsuper + 1
    std::vector<Update> updates;   // by updated supernode, descendants ascending
    std::vector<double> cost;      // operations of each supernode, updates included
    std::vector<Int> superOf;   // supernode of each column of the factor
    std::vector<Int> position;  // of each equation in the elimination order

    Int columns(Int s) const { return super[s + 1] - super[s]; }
    Int height(Int s) const { return pi[s + 1] - pi[s]; }
};

bool buildPlan(cholmod_factor* L, Plan& p) {
    p.n = static_cast<Int>(L->n);
    p.nsuper = static_cast<Int>(L->nsuper);
    p.super = static_cast<const Int*>(L->super);
    p.pi = static_cast<const Int*>(L->pi);
    p.px = static_cast<const Int*>(L->px);
    p.rows = static_cast<const Int*>(L->s);
    p.perm = static_cast<const Int*>(L->Perm);
    p.x = static_cast<double*>(L->x);
    const Int n = p.n, ns = p.nsuper;

    std::vector<Int>& superOf = p.superOf;
    superOf.resize(static_cast<std::size_t>(n));
    for (Int s = 0; s < ns; ++s)
        for (Int j = p.super[s]; j < p.super[s + 1]; ++j) superOf[j] = s;

    // Updates, counted then filled by updated supernode.
    p.parent.assign(static_cast<std::size_t>(ns), -1);
    p.updateStart.assign(static_cast<std::size_t>(ns) + 1, 0);
    for (Int d = 0; d < ns; ++d) {
        const Int* r = p.rows + p.pi[d];
        const Int m = p.height(d);
        Int q = p.columns(d);
        if (q < m) p.parent[d] = superOf[r[q]];
        while (q < m) {
            const Int t = superOf[r[q]];
            if (t <= d) return false;  // not an elimination tree in postorder
            Int q1 = q + 1;
            while (q1 < m && r[q1] < p.super[t + 1]) ++q1;
            ++p.updateStart[t + 1];
            q = q1;
        }
    }
    for (Int s = 0; s < ns; ++s) p.updateStart[s + 1] += p.updateStart[s];
    p.updates.resize(static_cast<std::size_t>(p.updateStart[ns]));
    std::vector<Int> fill(p.updateStart.begin(), p.updateStart.end() - 1);
    p.cost.assign(static_cast<std::size_t>(ns), 0.0);
    for (Int s = 0; s < ns; ++s) {
        const double c = static_cast<double>(p.columns(s)), below = static_cast<double>(p.height(s)) - c;
        p.cost[s] = c * c * c / 3.0 + below * c * c;
    }
    for (Int d = 0; d < ns; ++d) {
        const Int* r = p.rows + p.pi[d];
        const Int m = p.height(d);
        const double k = static_cast<double>(p.columns(d));
        Int q = p.columns(d);
        while (q < m) {
            const Int t = superOf[r[q]];
            Int q1 = q + 1;
            while (q1 < m && r[q1] < p.super[t + 1]) ++q1;
            p.updates[fill[t]++] = Update{d, q, q1};
            const double rowsLeft = static_cast<double>(m - q), cols = static_cast<double>(q1 - q);
            p.cost[t] += (2.0 * rowsLeft - cols) * cols * k;
            q = q1;
        }
    }

    // The subtree of each supernode must be the range of supernodes ending
    // at it (CHOLMOD's analysis orders them so when asked to postorder).
    std::vector<Int> first(static_cast<std::size_t>(ns)), size(static_cast<std::size_t>(ns), 1);
    for (Int s = 0; s < ns; ++s) first[s] = s;
    for (Int s = 0; s < ns; ++s) {
        if (s - first[s] + 1 != size[s]) return false;
        if (const Int t = p.parent[s]; t >= 0) {
            first[t] = std::min(first[t], first[s]);
            size[t] += size[s];
        }
    }
    p.position.resize(static_cast<std::size_t>(n));
    for (Int k = 0; k < n; ++k) p.position[p.perm[k]] = k;
    return true;
}

// The entries of A's upper triangle moved to the lower triangle of P A P',
// grouped by the supernode of their column.
struct Entries {
    // Left uninitialized until the threads fill them (the pages are first
    // touched in parallel).
    std::vector<Int> start;                             // nsuper + 1
    std::unique_ptr<std::int32_t[]> row, col, source;  // in P A P' (row >= col); index into A's values
};

// Work space of one thread.
struct Scratch {
    std::vector<std::int32_t> map;  // row of the factor -> position in the current supernode
    std::vector<double> buffer;  // one update matrix, grown as needed
    std::vector<double> pad;     // the update kernel's copies of its operands
    std::vector<Int> relative;   // positions of the update's rows, grown as needed
    // L D L' only: the updating rows times D; a panel's rows of the block
    // below it before the division by D; dsytrf_rk's pivots and workspace;
    // the signs of D and the growth met by this thread.
    std::vector<double> scaled, panel, work;
    std::vector<lapack_int> ipiv;
    std::int64_t negative = 0, positive = 0;
    double growth = 0.0;
};

// What an L D L' factorization needs beside the Cholesky one: where the
// pivots go, and 1 / sqrt(c_i) of each row of the factor (c_i the largest
// |A_ij| of the row) for the growth test.
struct LdltTarget {
    LdltPivots* pivots = nullptr;
    std::vector<double> rowScale;
    double growthLimit = 0.0;
};

// T = rows [a, b) of descendant d's block below its diagonal times D_d:
// c x k, column-major with leading dimension c.
void timesD(const Plan& p, const LdltPivots& pv, Int d, Int a, Int b, double* T) {
    const Int md = p.height(d), k = p.columns(d), c = b - a, first = p.super[d];
    const double* ld = p.x + p.px[d];
    for (Int q = 0; q < k;) {
        const double* lq = ld + q * md + a;
        const double dq = ld[q * md + q];
        if (pv.swap[first + q] >= 0) {
            double* tq = T + q * c;
            for (Int j = 0; j < c; ++j) tq[j] = lq[j] * dq;
            ++q;
            continue;
        }
        const double e = pv.offDiagonal[first + q], dr = ld[(q + 1) * md + q + 1];
        const double* lr = lq + md;
        double* tq = T + q * c;
        double* tr = tq + c;
        for (Int j = 0; j < c; ++j) {
            tq[j] = lq[j] * dq + lr[j] * e;
            tr[j] = lq[j] * e + lr[j] * dr;
        }
        q += 2;
    }
}

// The supernode updates whose sizes are small in columns or in their inner
// dimension are done by the kernel below rather than by BLAS: OpenBLAS
// copies (packs) both operands of every call, which on such updates costs
// as much as the multiply-adds, and the product would then have to go
// through a buffer into the target's rows. The kernel reads the factor's
// columns where they are and subtracts each 8 x 6 block of the product,
// summed in registers, straight from the target supernode's rows.

// Where an update's product goes: entry (i, j) to row rel[i] of the column
// of the target that holds the update's row j.
struct UpdateTarget {
    double* x;        // the target supernode's values
    Int ms;           // their leading dimension
    Int first;        // the target's first column
    const Int* rows;  // the update's rows (rows of the factor)
    const Int* rel;   // their positions in the target
};

// Rows [i0, i0 + 8) by columns [j0, j0 + NR) of the update L R' (L: rows
// by k, leading dimension ldl; R: columns by k, leading dimension ldr),
// summed in registers, then subtracted from the target where they belong to
// its lower triangle (row >= column) and lie above row `limit`. Each entry
// is one sum over the inner index in order: the result depends on the
// sizes alone.
template <int NR>
[[gnu::always_inline]] inline void updateBlock(int i0, int limit, int j0, int k, const double* __restrict L, Int ldl,
                                               const double* __restrict R, Int ldr, const UpdateTarget& t) {
    Quad lo[NR], hi[NR];
#pragma GCC unroll 6
    for (int jj = 0; jj < NR; ++jj) lo[jj] = hi[jj] = Quad{};
    const double* a = L + i0;
    const double* b = R + j0;
    // The next block's rows (eight above these), while these are summed.
    const bool ahead = j0 == 0 && i0 >= 8;
    for (int q = 0; q < k; ++q, a += ldl, b += ldr) {
        if (ahead) __builtin_prefetch(a - 8);
        const Quad x = *quadPtr(a), y = *quadPtr(a + 4);
#pragma GCC unroll 6
        for (int jj = 0; jj < NR; ++jj) {
            lo[jj] += x * b[jj];
            hi[jj] += y * b[jj];
        }
    }
    const Int* rel = t.rel + i0;
    if (i0 >= j0 + NR - 1 && i0 + 8 <= limit && rel[7] - rel[0] == 7) {
        // Below the diagonal, onto consecutive rows.
#pragma GCC unroll 6
        for (int jj = 0; jj < NR; ++jj) {
            double* column = t.x + (t.rows[j0 + jj] - t.first) * t.ms + rel[0];
            *quadPtr(column) -= lo[jj];
            *quadPtr(column + 4) -= hi[jj];
        }
        return;
    }
    double sums[NR][8];
#pragma GCC unroll 6
    for (int jj = 0; jj < NR; ++jj) {
        *quadPtr(sums[jj]) = lo[jj];
        *quadPtr(sums[jj] + 4) = hi[jj];
    }
    const int end = std::min(8, limit - i0);
    for (int jj = 0; jj < NR; ++jj) {
        double* column = t.x + (t.rows[j0 + jj] - t.first) * t.ms;
        for (int ii = std::max(0, j0 + jj - i0); ii < end; ++ii) column[rel[ii]] -= sums[jj][ii];
    }
}

// The lower triangle of L R' (r x c; r >= 8) subtracted from the target,
// rows `rows` and on left out (L padded with zero rows to the kernel's
// eight). Row blocks of eight from the last one up (the first one reaching
// over rows already done, which it leaves alone): a block's rows of L stay
// in the first-level cache while it meets R's columns.
[[gnu::always_inline]] inline void lowerUpdate(int r, int rows, int c, int k, const double* L, Int ldl,
                                               const double* R, Int ldr, const UpdateTarget& t) {
    int limit = rows;  // rows from here on are done (or padding)
    for (int i0 = r - 8;; i0 = std::max(i0 - 8, 0)) {
        const int last = std::min(c, i0 + 8);  // columns that meet these rows' lower triangle
        int j0 = 0;
        for (; j0 + 6 <= last; j0 += 6) updateBlock<6>(i0, limit, j0, k, L, ldl, R, ldr, t);
        switch (last - j0) {
            case 5: updateBlock<5>(i0, limit, j0, k, L, ldl, R, ldr, t); break;
            case 4: updateBlock<4>(i0, limit, j0, k, L, ldl, R, ldr, t); break;
            case 3: updateBlock<3>(i0, limit, j0, k, L, ldl, R, ldr, t); break;
            case 2: updateBlock<2>(i0, limit, j0, k, L, ldl, R, ldr, t); break;
            case 1: updateBlock<1>(i0, limit, j0, k, L, ldl, R, ldr, t); break;
            default: break;
        }
        if (i0 == 0) break;
        limit = i0;
    }
}

// Built twice, like the solutions' kernels: for processors with AVX2 and
// fused multiply-adds, and for any x86-64; chosen once for the machine.
[[gnu::target("avx2,fma")]] void lowerUpdateFma(int r, int rows, int c, int k, const double* L, Int ldl,
                                                const double* R, Int ldr, const UpdateTarget& t) {
    lowerUpdate(r, rows, c, k, L, ldl, R, ldr, t);
}
void lowerUpdatePlain(int r, int rows, int c, int k, const double* L, Int ldl, const double* R, Int ldr,
                      const UpdateTarget& t) {
    lowerUpdate(r, rows, c, k, L, ldl, R, ldr, t);
}

// Whether this processor runs the kernels built for AVX2 and fused
// multiply-adds (the update's and the solutions'), asked once.
bool hasAvx2Fma() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
}

using LowerUpdateKernel = void (*)(int, int, int, int, const double*, Int, const double*, Int, const UpdateTarget&);

LowerUpdateKernel lowerUpdateKernel() { return hasAvx2Fma() ? lowerUpdateFma : lowerUpdatePlain; }

// The lower triangle of L R' (r x c) subtracted from the target by the
// kernel. R's columns are copied side by side into `pad` first (R is read
// once for every eight rows, and the columns of the factor lie a page or
// more apart); fewer rows than the kernel's eight are copied there as well,
// above zero rows.
void subtractUpdate(LowerUpdateKernel kernel, int r, int c, int k, const double* L, Int ldl, const double* R, Int ldr,
                    const UpdateTarget& t, std::vector<double>& pad) {
    const bool copyR = ldr > c;
    const std::size_t ck = copyR ? static_cast<std::size_t>(c) * k : 0, need = ck + (r < 8 ? 8 * k : 0);
    if (pad.size() < need) pad.resize(need);
    if (copyR) {
        for (int q = 0; q < k; ++q) std::memcpy(pad.data() + q * static_cast<std::size_t>(c), R + q * ldr, c * sizeof(double));
        R = pad.data();
        ldr = c;
    }
    if (r >= 8) {
        kernel(r, r, c, k, L, ldl, R, ldr, t);
        return;
    }
    double* rows = pad.data() + ck;
    for (int q = 0; q < k; ++q)
        for (int i = 0; i < 8; ++i) rows[i + 8 * static_cast<std::size_t>(q)] = i < r ? L[i + q * ldl] : 0.0;
    kernel(8, r, c, k, rows, 8, R, ldr, t);
}

// Subtracts from columns [c0, c1) of supernode s (rows from c0 on) the update
// of descendant u.d. map holds the positions of s's rows.
// For an L D L' factor (pivots not null) the update is L_d D_d L_d'.
void applyUpdate(const Plan& p, Int s, const Update& u, Int c0, Int c1, const std::int32_t* map, Scratch& w,
                 const LdltPivots* pivots) {
    const Int first = p.super[s];
    const Int* rd = p.rows + p.pi[u.d];
    Int a = u.q0, b = u.q1;
    if (c0 > 0 || first + c1 < p.super[s + 1]) {
        a = std::lower_bound(rd + u.q0, rd + u.q1, first + c0) - rd;
        b = std::lower_bound(rd + a, rd + u.q1, first + c1) - rd;
    }
    if (a == b) return;
    const Int md = p.height(u.d);
    const int k = static_cast<int>(p.columns(u.d));
    const int r = static_cast<int>(md - a), c = static_cast<int>(b - a);
    const double* ld = p.x + p.px[u.d];
    const Int ms = p.height(s);
    double* ls = p.x + p.px[s];
    // The right-hand factor of the update: L_d's rows [a, b) themselves, or
    // times D_d (c x k with leading dimension c).
    const double* right = ld + a;
    int ldr = static_cast<int>(md);
    if (pivots != nullptr) {
        const std::size_t need = static_cast<std::size_t>(c) * static_cast<std::size_t>(k);
        if (w.scaled.size() < need) w.scaled.resize(need);
        timesD(p, *pivots, u.d, a, b, w.scaled.data());
        right = w.scaled.data();
        ldr = c;
    }
    if (std::min(c, k) <= kKernelSize) {
        if (w.relative.size() < static_cast<std::size_t>(r)) w.relative.resize(static_cast<std::size_t>(r));
        Int* rel = w.relative.data();
        for (int i = 0; i < r; ++i) rel[i] = map[rd[a + i]];
        subtractUpdate(lowerUpdateKernel(), r, c, k, ld + a, md, right, ldr, UpdateTarget{ls, ms, first, rd + a, rel}, w.pad);
        return;
    }
    const Int top = map[rd[a]];
    if (map[rd[md - 1]] - top == md - 1 - a) {
        // The rows land on consecutive rows of s: update in place.
        double* t = ls + top + (rd[a] - first) * ms;
        const int lds = static_cast<int>(ms);
        if (pivots != nullptr) {
            // Lower and upper triangle alike (the upper one is never read).
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, r, c, k, -1.0, ld + a, static_cast<int>(md), right,
                        ldr, 1.0, t, lds);
            return;
        }
        cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, c, k, -1.0, ld + a, static_cast<int>(md), 1.0, t, lds);
        if (r > c)
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, r - c, c, k, -1.0, ld + b, static_cast<int>(md),
                        ld + a, static_cast<int>(md), 1.0, t + c, lds);
        return;
    }
    // Through a buffer, a few columns at a time when the update is large (it
    // may be as large as CHOLMOD's largest update matrix, on every thread).
    if (w.relative.size() < static_cast<std::size_t>(r)) w.relative.resize(static_cast<std::size_t>(r));
    Int* rel = w.relative.data();
    for (int i = 0; i < r; ++i) rel[i] = map[rd[a + i]];
    const int width = static_cast<int>(std::clamp<double>(kBufferValues / r, 1.0, c));
    const std::size_t need = static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
    if (w.buffer.size() < need) w.buffer.resize(need);
    double* buf = w.buffer.data();
    const int lddd = static_cast<int>(md);
    for (int j0 = 0; j0 < c; j0 += width) {
        const int cw = std::min(width, c - j0), rw = r - j0;  // rows from column j0 on
        const double* lj = ld + a + j0;
        if (pivots != nullptr)
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, rw, cw, k, 1.0, lj, lddd, right + j0, ldr, 0.0, buf,
                        rw);
        else
            cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, cw, k, 1.0, lj, lddd, 0.0, buf, rw);
        if (pivots == nullptr && rw > cw)
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, rw - cw, cw, k, 1.0, lj + cw, lddd, lj, lddd, 0.0,
                        buf + cw, rw);
        for (int j = 0; j < cw; ++j) {
            double* column = ls + (rd[a + j0 + j] - first) * ms;
            const double* from = buf + static_cast<std::size_t>(j) * rw;
            const Int* to = rel + j0;
            for (int i = j; i < rw; ++i) column[to[i]] -= from[i];
        }
    }
}

// Zeroes columns [c0, c1) of supernode s and adds A's entries into them.
void assemble(const Plan& p, const Entries& a, Int s, Int c0, Int c1, const double* values, const std::int32_t* map) {
    const Int first = p.super[s], ms = p.height(s);
    double* ls = p.x + p.px[s];
    std::memset(ls + c0 * ms, 0, static_cast<std::size_t>((c1 - c0) * ms) * sizeof(double));
    const bool all = c0 == 0 && c1 == p.columns(s);
    for (Int k = a.start[s]; k < a.start[s + 1]; ++k) {
        const Int c = a.col[k] - first;
        if (all || (c >= c0 && c < c1)) ls[map[a.row[k]] + c * ms] += values[a.source[k]];
    }
}

// Cholesky factor of the diagonal block of s and the block below it, on the
// calling thread. Returns the failing column of the factor or -1.
Int factorDiagonal(const Plan& p, Int s) {
    const Int ms = p.height(s), nc = p.columns(s);
    double* ls = p.x + p.px[s];
    const lapack_int info = LAPACKE_dpotrf_work(LAPACK_COL_MAJOR, 'L', static_cast<lapack_int>(nc), ls,
                                                static_cast<lapack_int>(ms));
    if (info > 0) return p.super[s] + info - 1;
    if (ms > nc)
        cblas_dtrsm(CblasColMajor, CblasRight, CblasLower, CblasTrans, CblasNonUnit, static_cast<int>(ms - nc),
                    static_cast<int>(nc), 1.0, ls, static_cast<int>(ms), ls + nc, static_cast<int>(ms));
    return -1;
}

// A fixed team: the calling thread and `size - 1` workers. run() hands the
// job to the calling thread and to the members that come for it while the
// calling thread is still at it; a job shares its work out itself (an atomic
// counter of pieces, a queue), so that it is done once the calling thread's
// part returns and the members that joined have finished theirs. A member the
// machine gives no core in that time is not waited for: on a loaded machine
// a job for every member stalled the whole team on the slowest of them. While
// it waits, the calling thread calls `poll` now and then.
//
// A member the system cannot start (no memory for its stack, no thread to
// be had) is left out: the team is the members that started, down to the
// calling thread alone. Nothing waits for a member that never ran, since a
// job only waits for the members that joined it.
class Team {
public:
    explicit Team(int size) {
        for (int id = 1; id < size; ++id) {
            try {
                threads_.emplace_back([this, id] { loop(id); });
            } catch (...) {
                break;
            }
        }
    }
    ~Team() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    int size() const { return static_cast<int>(threads_.size()) + 1; }

    void run(const std::function<void(int)>& job, const std::function<void()>& poll) {
        if (threads_.empty()) {
            job(0);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            open_ = true;
            ++generation_;
        }
        wake_.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(mutex_);
        open_ = false;  // members that come later skip this job
        while (active_ > 0) {
            if (poll) {
                done_.wait_for(lock, std::chrono::milliseconds(10));
                if (active_ == 0) break;
                lock.unlock();
                poll();
                lock.lock();
            } else {
                done_.wait(lock);
            }
        }
        job_ = nullptr;
    }

private:
    void loop(int id) {
        std::unique_lock<std::mutex> lock(mutex_);
        unsigned seen = 0;
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            if (!open_) continue;
            const std::function<void(int)>* job = job_;
            ++active_;
            lock.unlock();
            (*job)(id);
            lock.lock();
            if (--active_ == 0 && !open_) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    unsigned generation_ = 0;
    int active_ = 0;    // members inside the current job
    bool open_ = false;  // members may still join the current job
    bool quit_ = false;
};

class Factorization {
public:
    // ldlt: null for Cholesky.
    Factorization(const Plan& plan, const UpperPattern& pattern, const double* values, int threads,
                  LdltTarget* ldlt = nullptr)
        : p_(plan), pattern_(pattern), values_(values), ldlt_(ldlt), team_(threads),
          scratch_(static_cast<std::size_t>(threads)) {}

    int run();
    Int failedColumn() const { return failedColumn_; }
    // After run(): the signs of D and the growth, summed over the threads.
    void ldltSummary(std::int64_t& negative, std::int64_t& positive, double& growth) const {
        negative = positive = 0;
        growth = 0.0;
        for (const Scratch& w : scratch_) {
            negative += w.negative;
            positive += w.positive;
            growth = std::max(growth, w.growth);
        }
    }

private:
    void allocate(Scratch& w) {
        if (!w.map.empty()) return;
        w.map.resize(static_cast<std::size_t>(p_.n));
    }
    void setMap(Int s, std::int32_t* map) const {
        const Int* r = p_.rows + p_.pi[s];
        for (Int i = 0, m = p_.height(s); i < m; ++i) map[r[i]] = static_cast<std::int32_t>(i);
    }
    // Supernode s by one thread. False when its diagonal block is not
    // positive definite.
    bool single(Int s, Scratch& w);
    // L D L' of supernode s by the whole team.
    bool together(Int s);
    // The tiles of a supernode above the subtrees, as tasks.
    struct Tiled;
    struct Task;
    // caller: on the calling thread, which reports progress.
    void runTask(const Task& t, Tiled* tiled, Scratch& w, bool caller);
    // L D L' of gathered supernode s, by one thread (members 1, scratch w)
    // or by the team (scratch_[0] is the caller's).
    bool ldltSupernode(Int s, int members, Scratch& w);
    void fail(Int s, Int column) {
        std::lock_guard<std::mutex> lock(failMutex_);
        if (s < failedSuper_.load()) {
            failedSuper_ = s;
            failedColumn_ = column;
        }
    }
    const LdltPivots* pivots() const { return ldlt_ != nullptr ? ldlt_->pivots : nullptr; }
    bool skip(Int s) const { return stop_.load(std::memory_order_relaxed) || s > failedSuper_.load(); }
    void done(double cost) { doneCost_.fetch_add(static_cast<std::int64_t>(cost), std::memory_order_relaxed); }
    // On the calling thread: reports progress at most every 20 ms; a stop
    // request ends the factorization.
    void poll() {
        // Once stopped, the hook has had its answer: the workers are only
        // finishing the update in hand.
        if (stop_.load(std::memory_order_relaxed)) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport_ < std::chrono::milliseconds(20)) return;
        lastReport_ = now;
        const double fraction = static_cast<double>(doneCost_.load()) / std::max(totalCost_, 1.0);
        const int step = std::clamp(static_cast<int>(100.0 * fraction), 1, 99);
        if (reportProgress("factorization", step)) stop_ = true;
    }
    void record(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(failMutex_);
        if (!error_) error_ = error;
        stop_ = true;
    }

    void gatherEntries();

    const Plan& p_;
    const UpperPattern& pattern_;
    Entries entries_;
    const double* values_;
    LdltTarget* ldlt_;
    Team team_;
    std::vector<Scratch> scratch_;
    std::atomic<bool> stop_{false};
    std::atomic<Int> failedSuper_{0};
    Int failedColumn_ = -1;
    std::mutex failMutex_;
    std::exception_ptr error_;
    std::atomic<std::int64_t> doneCost_{0};
    double totalCost_ = 0.0;
    std::chrono::steady_clock::time_point lastReport_{};
    // Of run(): the first supernode of each subtree; the supernodes above
    // the subtrees.
    std::vector<Int> subtreeFirst_;
    std::vector<char> topSupernode_;
};

bool Factorization::single(Int s, Scratch& w) {
    std::int32_t* map = w.map.data();
    setMap(s, map);
    assemble(p_, entries_, s, 0, p_.columns(s), values_, map);
    for (Int k = p_.updateStart[s]; k < p_.updateStart[s + 1]; ++k) {
        // A stop ends the whole factorization: what is left undone here is
        // never read.
        if ((k & 63) == 0 && stop_.load(std::memory_order_relaxed)) return false;
        applyUpdate(p_, s, p_.updates[k], 0, p_.columns(s), map, w, pivots());
    }
    if (ldlt_ != nullptr) {
        if (!ldltSupernode(s, 1, w)) return false;
        done(p_.cost[s]);
        return true;
    }
    const Int failed = factorDiagonal(p_, s);
    if (failed >= 0) {
        fail(s, failed);
        return false;
    }
    done(p_.cost[s]);
    return true;
}

bool Factorization::together(Int s) {
    const Int nc = p_.columns(s);
    const int members = team_.size();
    Scratch& own = scratch_[0];
    std::int32_t* map = own.map.data();
    setMap(s, map);
    auto poll = [this] { this->poll(); };

    // Gather: column slices, each with all of its updates.
    {
        const Int width = std::clamp<Int>(nc / (3 * members), 32, 256);
        const Int slices = (nc + width - 1) / width;
        std::atomic<Int> next{0};
        team_.run(
            [&](int id) {
                try {
                    Scratch& w = scratch_[static_cast<std::size_t>(id)];
                    allocate(w);
                    for (Int i; !stop_.load(std::memory_order_relaxed) && (i = next++) < slices;) {
                        const Int c0 = i * width, c1 = std::min(nc, c0 + width);
                        assemble(p_, entries_, s, c0, c1, values_, map);
                        for (Int k = p_.updateStart[s]; k < p_.updateStart[s + 1]; ++k) {
                            if ((k & 63) == 0 && stop_.load(std::memory_order_relaxed)) break;
                            applyUpdate(p_, s, p_.updates[k], c0, c1, map, w, pivots());
                        }
                    }
                } catch (...) {
                    record(std::current_exception());
                }
            },
            poll);
    }
    if (stop_) return false;
    if (!ldltSupernode(s, members, own)) return false;
    done(p_.cost[s]);
    return true;
}

bool Factorization::ldltSupernode(Int s, int members, Scratch& w) {
    const Int first = p_.super[s], nc = p_.columns(s), ms = p_.height(s);
    const Int* r = p_.rows + p_.pi[s];
    double* ls = p_.x + p_.px[s];
    const int lds = static_cast<int>(ms);
    LdltPivots& pv = *ldlt_->pivots;
    const double* scale = ldlt_->rowScale.data();
    // Runs body(i) for i in [0, count): here, or on the team.
    auto pieces = [&](Int count, const std::function<void(Int)>& body) {
        if (members == 1 || count == 1) {
            for (Int i = 0; i < count; ++i) body(i);
            return;
        }
        std::atomic<Int> next{0};
        team_.run(
            [&](int) {
                try {
                    for (Int i; (i = next++) < count;) body(i);
                } catch (...) {
                    record(std::current_exception());
                }
            },
            nullptr);
    };

    for (Int k0 = 0; k0 < nc; k0 += kPanel) {
        if (members > 1) poll();
        if (stop_) return false;
        const Int kb = std::min(kPanel, nc - k0);
        double* diagonal = ls + k0 + k0 * ms;

        // Growth of the Schur complement in the panel's columns (NaN and
        // infinity fail the test as well).
        double growth = 0.0;
        bool finite = true;
        for (Int j = k0; j < k0 + kb; ++j) {
            const double* column = ls + j * ms;
            double largest = 0.0;
            for (Int i = j; i < ms; ++i) {
                const double v = std::abs(column[i]) * scale[r[i]];
                largest = std::max(largest, v);
                finite &= std::isfinite(v);
            }
            growth = std::max(growth, largest * scale[first + j]);
        }
        w.growth = std::max(w.growth, growth);
        if (!finite || !(growth <= ldlt_->growthLimit)) {
            fail(s, first + k0);
            return false;
        }

        // The panel's diagonal block, with rook pivoting inside it.
        if (w.ipiv.size() < static_cast<std::size_t>(kPanel)) w.ipiv.resize(static_cast<std::size_t>(kPanel));
        if (w.work.empty()) {
            double query = 0.0;
            double e = 0.0;
            lapack_int ip = 0;
            LAPACKE_dsytrf_rk_work(LAPACK_COL_MAJOR, 'L', static_cast<lapack_int>(kPanel), diagonal,
                                   static_cast<lapack_int>(kPanel), &e, &ip, &query, -1);
            w.work.resize(std::max<std::size_t>(static_cast<std::size_t>(query), static_cast<std::size_t>(kPanel)));
        }
        double* e = pv.offDiagonal.data() + first + k0;
        const lapack_int info =
            LAPACKE_dsytrf_rk_work(LAPACK_COL_MAJOR, 'L', static_cast<lapack_int>(kb), diagonal, lds, e,
                                   w.ipiv.data(), w.work.data(), static_cast<lapack_int>(w.work.size()));
        if (info != 0) {  // an exactly singular block of D
            fail(s, first + k0 + std::max<lapack_int>(info, 1) - 1);
            return false;
        }
        // Signs of D; the interchanges, absolute.
        Int64* swap = pv.swap.data() + first + k0;
        for (Int q = 0; q < kb;) {
            const lapack_int ip = w.ipiv[q];
            const double d = diagonal[q + q * ms];
            if (ip > 0) {
                swap[q] = first + k0 + ip - 1;
                (d > 0.0 ? w.positive : w.negative) += 1;
                ++q;
                continue;
            }
            // A block of two: det < 0 is one of each sign; else both have
            // the sign of its diagonal.
            swap[q] = -(first + k0 - ip - 1) - 1;
            swap[q + 1] = -(first + k0 - w.ipiv[q + 1] - 1) - 1;
            const double c = diagonal[q + 1 + (q + 1) * ms], b = e[q];
            if (d * c < b * b) {
                ++w.positive;
                ++w.negative;
            } else {
                (d > 0.0 ? w.positive : w.negative) += 2;
            }
            q += 2;
        }
        // The panel's interchanges on the rows of the earlier panels.
        for (Int q = 0; q < kb && k0 > 0; ++q) {
            const lapack_int to = std::abs(w.ipiv[q]) - 1;
            if (to != q) cblas_dswap(static_cast<int>(k0), ls + k0 + q, lds, ls + k0 + to, lds);
        }

        const Int below = ms - k0 - kb;
        if (below == 0) break;
        // The rows below: W = A_below Q L^{-T}, then L_below = W D^{-1}; the
        // trailing columns' rows of W are kept for their update.
        const Int trailing = nc - k0 - kb;
        const std::size_t keep = static_cast<std::size_t>(trailing) * static_cast<std::size_t>(kb);
        if (w.panel.size() < keep) w.panel.resize(keep);
        double* kept = w.panel.data();
        const lapack_int* ipiv = w.ipiv.data();
        const Int height = members == 1 ? below : std::max<Int>(64, (below + 2 * members - 1) / (2 * members));
        pieces((below + height - 1) / height, [&](Int i) {
            const Int r0 = k0 + kb + i * height, rows = std::min(height, ms - r0);
            double* block = ls + r0 + k0 * ms;
            for (Int q = 0; q < kb; ++q) {
                const lapack_int to = std::abs(ipiv[q]) - 1;
                if (to != q) cblas_dswap(static_cast<int>(rows), block + q * ms, 1, block + to * ms, 1);
            }
            cblas_dtrsm(CblasColMajor, CblasRight, CblasLower, CblasTrans, CblasUnit, static_cast<int>(rows),
                        static_cast<int>(kb), 1.0, diagonal, lds, block, lds);
            for (Int t = r0; t < std::min(r0 + rows, nc); ++t)
                for (Int q = 0; q < kb; ++q) kept[(t - k0 - kb) + q * trailing] = block[(t - r0) + q * ms];
            for (Int q = 0; q < kb;) {
                double* wq = block + q * ms;
                const double d = diagonal[q + q * ms];
                if (ipiv[q] > 0) {
                    const double inverse = 1.0 / d;
                    for (Int t = 0; t < rows; ++t) wq[t] *= inverse;
                    ++q;
                    continue;
                }
                // [l_q l_q+1] = [w_q w_q+1] [d b; b c]^{-1}, scaled by b as
                // LAPACK's dsytrs_3 does.
                double* wr = wq + ms;
                const double b = e[q], dq = d / b, dr = diagonal[q + 1 + (q + 1) * ms] / b;
                const double denominator = dq * dr - 1.0;
                for (Int t = 0; t < rows; ++t) {
                    const double x = wq[t] / b, y = wr[t] / b;
                    wq[t] = (dr * x - y) / denominator;
                    wr[t] = (dq * y - x) / denominator;
                }
                q += 2;
            }
        });
        if (stop_) return false;
        if (trailing == 0) continue;
        // The trailing columns: C -= L_below W_trailing'.
        const Int width = members == 1 ? trailing : std::clamp<Int>(trailing / (3 * members), 32, 256);
        pieces((trailing + width - 1) / width, [&](Int i) {
            const Int j0 = k0 + kb + i * width, j1 = std::min(nc, j0 + width);
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, static_cast<int>(ms - j0), static_cast<int>(j1 - j0),
                        static_cast<int>(kb), -1.0, ls + j0 + k0 * ms, lds, kept + (j0 - k0 - kb),
                        static_cast<int>(trailing), 1.0, ls + j0 + j0 * ms, lds);
        });
    }
    return true;
}

void Factorization::gatherEntries() {
    // A counting sort by supernode, on the threads that come: bands of A's
    // rows, each counted, then filled into its own places in every
    // supernode's group (whichever thread takes it).
    const int members = team_.size();
    const Int ns = p_.nsuper;
    std::vector<Int> band(static_cast<std::size_t>(members) + 1, 0);
    {
        const std::int64_t total = pattern_.nnz();
        Int i = 0;
        for (int t = 1; t < members; ++t) {
            const std::int64_t goal = total * t / members;
            while (i < pattern_.n && pattern_.start[i] < goal) ++i;
            band[t] = i;
        }
        band[members] = pattern_.n;
    }
    std::vector<Int> places(static_cast<std::size_t>(members) * static_cast<std::size_t>(ns), 0);
    auto superOfEntry = [&](Int i, std::int64_t k, Int& row, Int& col) {
        const Int a = p_.position[i], b = p_.position[pattern_.index[k]];
        row = std::max(a, b);
        col = std::min(a, b);
        return p_.superOf[col];
    };
    std::atomic<int> nextBand{0};
    team_.run(
        [&](int) {
            for (int t; (t = nextBand++) < members;) {
                Int* count = places.data() + static_cast<std::size_t>(t) * ns;
                Int row, col;
                for (Int i = band[t]; i < band[t + 1]; ++i)
                    for (std::int64_t k = pattern_.start[i]; k < pattern_.start[i + 1]; ++k)
                        ++count[superOfEntry(i, k, row, col)];
            }
        },
        nullptr);
    entries_.start.assign(static_cast<std::size_t>(ns) + 1, 0);
    Int running = 0;
    for (Int s = 0; s < ns; ++s) {
        entries_.start[s] = running;
        for (int t = 0; t < members; ++t) {
            Int& place = places[static_cast<std::size_t>(t) * ns + s];
            const Int count = place;
            place = running;
            running += count;
        }
    }
    entries_.start[ns] = running;
    entries_.row.reset(new std::int32_t[static_cast<std::size_t>(running)]);
    entries_.col.reset(new std::int32_t[static_cast<std::size_t>(running)]);
    entries_.source.reset(new std::int32_t[static_cast<std::size_t>(running)]);
    nextBand = 0;
    team_.run(
        [&](int) {
            for (int t; (t = nextBand++) < members;) {
                Int* place = places.data() + static_cast<std::size_t>(t) * ns;
                Int row, col;
                for (Int i = band[t]; i < band[t + 1]; ++i)
                    for (std::int64_t k = pattern_.start[i]; k < pattern_.start[i + 1]; ++k) {
                        const Int at = place[superOfEntry(i, k, row, col)]++;
                        entries_.row[at] = static_cast<std::int32_t>(row);
                        entries_.col[at] = static_cast<std::int32_t>(col);
                        entries_.source[at] = static_cast<std::int32_t>(k);
                    }
            }
        },
        nullptr);
}

// A supernode above the subtrees whose cost calls for the whole team, cut
// into tiles: column blocks of kTile of its columns, and row blocks of its
// rows (the same blocks on its diagonal block, then kTile rows at a time
// below it). It is factored right-looking, each step of a tile a task of its
// own: the gather of a column block (A's entries and all the descendants'
// updates of its columns), the Cholesky factor of a diagonal tile, the
// triangular solution of a tile below it, and the update of a tile by the
// factored tiles of an earlier column block. A task is ready once the steps
// it reads are done, so the supernode's steps overlap one another, the other
// top supernodes' and the subtrees still running, and no thread waits at a
// supernode's end. Each tile takes its updates in the order of the column
// blocks, so the sums do not depend on the threads nor on the schedule.
struct Factorization::Tiled {
    struct Tile {
        Int applied = 0;  // updates taken, from column blocks 0 .. applied - 1
        bool queued = false, solved = false;
    };
    Int s = 0, nc = 0, ms = 0;
    Int blocks = 0;     // column blocks
    Int rowBlocks = 0;  // row blocks: the column blocks' rows, then those below
    std::vector<Tile> tiles;  // (i, j), j <= i: i * blocks + j
    std::vector<char> gathered;
    std::vector<Int> slicesLeft;  // of each column block's gather
    Int slices = 0;               // of a column block's gather
    Int remaining = 0;  // gather slices and tiles not yet done
    double taskCost = 0.0;

    Tiled(const Plan& p, Int supernode) : s(supernode), nc(p.columns(supernode)), ms(p.height(supernode)) {
        blocks = (nc + kTile - 1) / kTile;
        rowBlocks = blocks + (ms - nc + kTile - 1) / kTile;
        tiles.resize(static_cast<std::size_t>(rowBlocks * blocks));
        gathered.assign(static_cast<std::size_t>(blocks), 0);
        slices = (kTile + kGatherWidth - 1) / kGatherWidth;
        slicesLeft.resize(static_cast<std::size_t>(blocks));
        for (Int j = 0; j < blocks; ++j) slicesLeft[j] = (rowEnd(j) - rowBegin(j) + kGatherWidth - 1) / kGatherWidth;
        Int factored = 0, gathers = 0;
        for (Int j = 0; j < blocks; ++j) factored += rowBlocks - j, gathers += slicesLeft[j];
        remaining = gathers + factored;
        Int updates = 0;
        for (Int j = 0; j < blocks; ++j) updates += (rowBlocks - j) * j;
        taskCost = p.cost[supernode] / static_cast<double>(remaining + updates);
    }
    Tile& tile(Int i, Int j) { return tiles[static_cast<std::size_t>(i * blocks + j)]; }
    Int rowBegin(Int i) const { return i < blocks ? i * kTile : nc + (i - blocks) * kTile; }
    Int rowEnd(Int i) const { return i < blocks ? std::min(nc, (i + 1) * kTile) : std::min(ms, rowBegin(i) + kTile); }
};

struct Factorization::Task {
    enum Kind { kSubtree, kGather, kPotrf, kTrsm, kUpdate };
    Kind kind = kSubtree;
    // Tiles' tasks before subtrees; among them the earlier steps first.
    int tier = 0;
    double key = 0.0;
    Int s = 0;  // the subtree's root, or the tiled supernode's place among them
    Int i = 0, j = 0, k = 0;
};

void Factorization::runTask(const Task& t, Tiled* tiled, Scratch& w, bool caller) {
    if (t.kind == Task::kSubtree) {
        const Int root = t.s;
        for (Int s = topSupernode_[root] ? root : subtreeFirst_[root]; s <= root; ++s) {
            if (skip(s) || !single(s, w)) break;
            if (caller) poll();
        }
        return;
    }
    Tiled& x = *tiled;
    const Int s = x.s;
    if (stop_.load(std::memory_order_relaxed) || s >= failedSuper_.load()) return;
    double* ls = p_.x + p_.px[s];
    const Int ms = x.ms;
    const int lds = static_cast<int>(ms);
    switch (t.kind) {
    case Task::kGather: {
        const Int c0 = x.rowBegin(t.j) + t.i * kGatherWidth, c1 = std::min(x.rowEnd(t.j), c0 + kGatherWidth);
        std::int32_t* map = w.map.data();
        setMap(s, map);
        assemble(p_, entries_, s, c0, c1, values_, map);
        for (Int k = p_.updateStart[s]; k < p_.updateStart[s + 1]; ++k) {
            if ((k & 63) == 0 && stop_.load(std::memory_order_relaxed)) return;
            applyUpdate(p_, s, p_.updates[k], c0, c1, map, w, nullptr);
        }
        break;
    }
    case Task::kPotrf: {
        const Int r0 = x.rowBegin(t.k), kb = x.rowEnd(t.k) - r0;
        const lapack_int info =
            LAPACKE_dpotrf_work(LAPACK_COL_MAJOR, 'L', static_cast<lapack_int>(kb), ls + r0 + r0 * ms, lds);
        if (info > 0) {
            fail(s, p_.super[s] + r0 + info - 1);
            return;
        }
        break;
    }
    case Task::kTrsm: {
        const Int c0 = x.rowBegin(t.k), kb = x.rowEnd(t.k) - c0, r0 = x.rowBegin(t.i), rows = x.rowEnd(t.i) - r0;
        cblas_dtrsm(CblasColMajor, CblasRight, CblasLower, CblasTrans, CblasNonUnit, static_cast<int>(rows),
                    static_cast<int>(kb), 1.0, ls + c0 + c0 * ms, lds, ls + r0 + c0 * ms, lds);
        break;
    }
    case Task::kUpdate: {
        const Int k0 = x.rowBegin(t.k), kb = x.rowEnd(t.k) - k0;
        const Int r0 = x.rowBegin(t.i), rows = x.rowEnd(t.i) - r0;
        const Int c0 = x.rowBegin(t.j), cols = x.rowEnd(t.j) - c0;
        const double* panel = ls + k0 * ms;
        if (t.i == t.j)
            cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, static_cast<int>(cols), static_cast<int>(kb), -1.0,
                        panel + c0, lds, 1.0, ls + c0 + c0 * ms, lds);
        else
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, static_cast<int>(rows), static_cast<int>(cols),
                        static_cast<int>(kb), -1.0, panel + r0, lds, panel + c0, lds, 1.0, ls + r0 + c0 * ms, lds);
        break;
    }
    case Task::kSubtree:
        break;
    }
    done(x.taskCost);
}

int Factorization::run() {
    const Int ns = p_.nsuper;
    failedSuper_ = ns;
    const int members = team_.size();
    gatherEntries();
    for (double c : p_.cost) totalCost_ += c;
    lastReport_ = std::chrono::steady_clock::now();

    // Subtree sizes (postorder: the subtree of s is [first[s], s]) and costs.
    std::vector<Int>& first = subtreeFirst_;
    first.resize(static_cast<std::size_t>(ns));
    std::vector<double> subtreeCost(p_.cost.begin(), p_.cost.end());
    std::vector<std::vector<Int>> children(static_cast<std::size_t>(ns));
    std::vector<Int> roots;
    for (Int s = 0; s < ns; ++s) first[s] = s;
    for (Int s = 0; s < ns; ++s) {
        const Int t = p_.parent[s];
        if (t < 0) {
            roots.push_back(s);
            continue;
        }
        first[t] = std::min(first[t], first[s]);
        subtreeCost[t] += subtreeCost[s];
        children[t].push_back(s);
    }

    // Cut the tree: split the costliest subtree into its children until each
    // is a small share of what the subtrees hold together; the supernodes
    // split off make the top part.
    std::vector<char>& top = topSupernode_;
    top.assign(static_cast<std::size_t>(ns), 0);
    std::vector<Int> subtrees = roots;
    if (members > 1) {
        auto costlier = [&](Int a, Int b) { return subtreeCost[a] < subtreeCost[b]; };
        std::make_heap(subtrees.begin(), subtrees.end(), costlier);
        double held = 0.0;
        for (Int r : subtrees) held += subtreeCost[r];
        while (!subtrees.empty()) {
            const Int big = subtrees.front();
            if (subtreeCost[big] <= held / (4.0 * members)) break;
            std::pop_heap(subtrees.begin(), subtrees.end(), costlier);
            subtrees.pop_back();
            top[big] = 1;
            held -= p_.cost[big];
            for (Int c : children[big]) {
                subtrees.push_back(c);
                std::push_heap(subtrees.begin(), subtrees.end(), costlier);
            }
        }
    }

    // Supernodes above the subtrees factored by the whole team: the costly
    // ones and all their ancestors. The others run as tasks beside the
    // subtrees, each by one thread once its children are done. A Cholesky
    // factorization cuts the team's supernodes into tiles whose steps are
    // tasks beside the others; an L D L' factorization (its pivots move rows
    // across a whole panel) factors them after the subtrees, one by one, the
    // team taking slices of each.
    double teamCost = kTeamCost;
    teamCost = std::max(teamCost, totalCost_ * kTeamShare / members);
    std::vector<char> team(static_cast<std::size_t>(ns), 0);
    for (Int s = 0; s < ns; ++s) {
        if (top[s] && members > 1 && p_.cost[s] > teamCost) team[s] = 1;
        if (team[s] && p_.parent[s] >= 0) team[p_.parent[s]] = 1;
    }
    const bool tiles = ldlt_ == nullptr;
    std::vector<Tiled> tiled;
    std::vector<Int> tiledOf(static_cast<std::size_t>(ns), -1);
    std::size_t taskRoom = subtrees.size();
    for (Int s = 0; s < ns; ++s) {
        if (top[s] && !team[s]) ++taskRoom;
        if (!tiles || !team[s]) continue;
        tiledOf[s] = static_cast<Int>(tiled.size());
        tiled.emplace_back(p_, s);
        taskRoom += tiled.back().tiles.size() + static_cast<std::size_t>(tiled.back().blocks * tiled.back().slices);
    }

    std::unique_ptr<std::atomic<Int>[]> waiting(new std::atomic<Int>[static_cast<std::size_t>(ns)]);
    std::vector<Task> ready;  // a heap
    ready.reserve(taskRoom);  // pushes under the lock never allocate
    auto before = [](const Task& a, const Task& b) { return a.tier != b.tier ? a.tier < b.tier : a.key < b.key; };
    auto push = [&](const Task& t) {
        ready.push_back(t);
        std::push_heap(ready.begin(), ready.end(), before);
    };
    // Tile tasks by step: the factor and solutions of a column block before
    // the updates by it, earlier column blocks first; then the later
    // supernodes.
    auto tileTask = [&](Task::Kind kind, Int place, Int i, Int j, Int k) {
        Task t;
        t.kind = kind;
        t.tier = 1;
        t.s = place;
        t.i = i;
        t.j = j;
        t.k = k;
        const double rank = kind == Task::kGather ? 0.5 : kind == Task::kPotrf ? 0.0 : kind == Task::kTrsm ? 1.0 : 2.0;
        const Int step = kind == Task::kGather ? 0 : k;
        t.key = -(4.0 * static_cast<double>(step) + rank) + 1e-7 * static_cast<double>(tiled[place].s) -
                (kind == Task::kGather ? 1e-3 * static_cast<double>(j) : 0.0);
        push(t);
    };
    // Under the lock: queues the next step of tile (i, j) when it is ready.
    auto tryTile = [&](Int place, Int i, Int j) {
        Tiled& x = tiled[place];
        Tiled::Tile& t = x.tile(i, j);
        if (t.queued || t.solved || !x.gathered[j]) return;
        const Int k = t.applied;
        if (k < j) {
            if (!x.tile(i, k).solved || !x.tile(j, k).solved) return;
            tileTask(Task::kUpdate, place, i, j, k);
        } else if (i == j) {
            tileTask(Task::kPotrf, place, i, j, j);
        } else {
            if (!x.tile(j, j).solved) return;
            tileTask(Task::kTrsm, place, i, j, j);
        }
        t.queued = true;
    };
    Int outstanding = static_cast<Int>(subtrees.size() + tiled.size());
    // Under the lock: supernode s may start, its children being done.
    auto activate = [&](Int s) {
        if (!team[s]) {
            Task t;
            t.s = s;
            t.key = subtreeCost[s];
            push(t);
        } else if (tiles) {
            const Int place = tiledOf[s];
            for (Int j = 0; j < tiled[place].blocks; ++j)
                for (Int i = 0; i < tiled[place].slicesLeft[j]; ++i) tileTask(Task::kGather, place, i, j, 0);
        }
    };
    // Under the lock: a subtree task or a tiled supernode is done.
    auto finished = [&](Int root) {
        --outstanding;
        if (const Int t = p_.parent[root]; t >= 0 && --waiting[t] == 0) activate(t);
    };
    // Under the lock: what a task done makes ready.
    auto complete = [&](const Task& task) {
        if (task.kind == Task::kSubtree) {
            finished(task.s);
            return;
        }
        Tiled& x = tiled[task.s];
        const Int i = task.i, j = task.j, k = task.k;
        switch (task.kind) {
        case Task::kGather:
            --x.remaining;
            if (--x.slicesLeft[j] > 0) break;
            x.gathered[j] = 1;
            for (Int r = j; r < x.rowBlocks; ++r) tryTile(task.s, r, j);
            break;
        case Task::kUpdate:
            ++x.tile(i, j).applied;
            x.tile(i, j).queued = false;
            tryTile(task.s, i, j);
            break;
        case Task::kPotrf:
            x.tile(k, k).solved = true;
            --x.remaining;
            for (Int r = k + 1; r < x.rowBlocks; ++r) tryTile(task.s, r, k);
            break;
        case Task::kTrsm:
            x.tile(i, k).solved = true;
            --x.remaining;
            for (Int c = k + 1; c <= std::min(i, x.blocks - 1); ++c) tryTile(task.s, i, c);
            if (i < x.blocks)
                for (Int r = i + 1; r < x.rowBlocks; ++r) tryTile(task.s, r, i);
            break;
        case Task::kSubtree:
            break;
        }
        if (x.remaining == 0) finished(x.s);
    };

    for (Int s = 0; s < ns; ++s) {
        waiting[s] = static_cast<Int>(children[s].size());
        if (top[s] && !team[s]) ++outstanding;
        if (top[s] && children[s].empty()) activate(s);
    }
    for (Int s : subtrees) activate(s);
    std::mutex queueMutex;
    std::condition_variable queueChanged;

    team_.run(
        [&](int id) {
            Scratch& w = scratch_[static_cast<std::size_t>(id)];
            try {
                allocate(w);
            } catch (...) {
                record(std::current_exception());
                return;  // the others take the tasks
            }
            std::unique_lock<std::mutex> lock(queueMutex);
            while (outstanding > 0) {
                if (ready.empty()) {
                    if (id == 0) {
                        queueChanged.wait_for(lock, std::chrono::milliseconds(10));
                        lock.unlock();
                        poll();
                        lock.lock();
                    } else {
                        queueChanged.wait(lock);
                    }
                    continue;
                }
                std::pop_heap(ready.begin(), ready.end(), before);
                const Task task = ready.back();
                ready.pop_back();
                lock.unlock();
                try {
                    runTask(task, task.kind == Task::kSubtree ? nullptr : &tiled[task.s], w, id == 0);
                } catch (...) {
                    // The tasks left run empty (stop_ is set) and end the loop.
                    record(std::current_exception());
                }
                if (id == 0) poll();
                lock.lock();
                const std::size_t queued = ready.size();
                complete(task);
                if (ready.size() > queued + 1 || outstanding == 0) queueChanged.notify_all();
                else if (ready.size() > queued) queueChanged.notify_one();
            }
        },
        [this] { poll(); });

    // An L D L' factorization's team supernodes in order.
    try {
        for (Int s = 0; s < ns && !stop_ && !tiles; ++s) {
            if (!team[s]) continue;
            if (skip(s) || !together(s)) break;
            poll();
        }
    } catch (...) {
        record(std::current_exception());
    }
    if (error_) std::rethrow_exception(error_);
    if (failedSuper_.load() < ns) return kErrorZeroPivot;
    if (stop_) return kErrorStopped;
    return kErrorNone;
}

}  // namespace

namespace {
std::atomic<int> choice{0};
}

void setSupernodalChoice(int which) { choice = which; }

void supernodeUpdateKernel(int r, int c, int k, const double* L, std::int64_t ldl, const double* R, std::int64_t ldr,
                           double* C, std::int64_t ldc, const std::int64_t* rel, bool plain) {
    std::vector<Int> columns(static_cast<std::size_t>(c));
    for (int j = 0; j < c; ++j) columns[j] = j;
    std::vector<double> pad;
    subtractUpdate(plain ? lowerUpdatePlain : lowerUpdateKernel(), r, c, k, L, ldl, R, ldr,
                   UpdateTarget{C, ldc, 0, columns.data(), rel}, pad);
}

bool useSupernodal() {
    // Faster than CHOLMOD's own at every size measured, down to the smallest
    // (hexahedral blocks, one thread each: 882 equations 1.7 against 2.6 ms,
    // 3 630 equations 9 against 17 ms).
    return choice.load() != 2;
}

int supernodalThreads(double flops) {
    if (const int forced = forcedBlasThreads(); forced > 0) return forced;
    if (flops < 2e8) return 1;
    // A thread per core, whatever the load: the subtrees need no waiting on
    // each other, and the team's jobs wait only for the members that came,
    // so threads beyond the idle cores cost only their share of time slices
    // and win the process its share of a busy machine (376 500-equation
    // shell plate on 16 cores, 8 busy loops beside other builds, load 15 to
    // 29: 20 to 33 % of the dense rate on 4 threads, 30 to 38 % on 8, 35 to
    // 39 % on 16).
    if (const int share = threadShare(); share > 0) return std::min(share, outside::threadLimit());
    const int cores = outside::threadLimit();
    const int running = std::max(1, runningFactorizations.load());
    return std::max(1, cores / running);
}

int supernodalLdltThreads(double flops) {
    if (const int forced = forcedBlasThreads(); forced > 0) return forced;
    if (flops < 2e8) return 1;
    // The idle cores, at least four. A thread per core measured no better:
    // the modal analysis of the 103 530-equation block, whose range search
    // ends with this factorization, run eight times in turn with each rule
    // at load 8 to 17, took 7.9 to 18.6 s (middle 9.0 s, mean 10.1 s) with
    // this rule and 7.6 to 24.6 s (middle 8.9 s, mean 11.9 s) with a thread
    // per core; a count of the 86 490-equation block at load 6 to 7, 0.82 to
    // 1.39 s against 0.95 to 1.26 s.
    if (const int share = threadShare(); share > 0) return std::min(share, outside::threadLimit());
    const int cores = outside::threadLimit();
    const int running = std::max(1, runningFactorizations.load());
    const int least = std::max(1, std::min(4, cores / running));
    return std::clamp(idleCores() / running, least, cores);
}

namespace {

// The factor's values allocated and its plan built; kErrorNone or the error.
int prepareFactor(const UpperPattern& pattern, cholmod_factor* L, cholmod_common* common, Plan& plan) {
    if (L == nullptr || !L->is_super || static_cast<Int>(L->n) != pattern.n) return kErrorInput;
    if (pattern.nnz() > INT32_MAX) return kErrorInternal;  // entries are numbered in 32 bits
    if (L->xtype == CHOLMOD_PATTERN && !cholmod_l_change_factor(CHOLMOD_REAL, 1, 1, 1, 1, L, common))
        return common->status == CHOLMOD_OUT_OF_MEMORY ? kErrorMemory : kErrorInternal;
    if (L->xtype != CHOLMOD_REAL || L->x == nullptr) return kErrorInternal;
    if (!buildPlan(L, plan)) return kErrorInternal;
    return kErrorNone;
}

}  // namespace

int supernodalLdlt(const UpperPattern& pattern, const double* values, cholmod_factor* L, cholmod_common* common,
                   int threads, double growthLimit, LdltPivots& pivots) {
    // The team's BLAS work buffers before the factor's values take the room:
    // the calling thread's or a BlasWorkspaceShortage, and those of as many
    // members as can have theirs.
    BlasThreads single(1);
    BlasWorkspace members(std::max(1, threads) - 1);
    Plan plan;
    if (const int error = prepareFactor(pattern, L, common, plan)) return error;
    const Int n = plan.n;
    LdltTarget target;
    target.pivots = &pivots;
    target.growthLimit = growthLimit;
    pivots.swap.assign(static_cast<std::size_t>(n), 0);
    pivots.offDiagonal.assign(static_cast<std::size_t>(n), 0.0);
    pivots.negative = pivots.positive = 0;
    pivots.growth = 0.0;
    // The largest |A_ij| of each row, moved to the factor's order.
    std::vector<double> largest(static_cast<std::size_t>(n), 0.0);
    for (Int i = 0; i < n; ++i)
        for (std::int64_t k = pattern.start[i]; k < pattern.start[i + 1]; ++k) {
            const double v = std::abs(values[k]);
            const Int j = pattern.index[k];
            largest[i] = std::max(largest[i], v);
            largest[j] = std::max(largest[j], v);
        }
    target.rowScale.resize(static_cast<std::size_t>(n));
    for (Int k = 0; k < n; ++k) {
        const double c = largest[plan.perm[k]];
        // A row of zeros (or of non-finite values) fails the growth test at
        // its column.
        target.rowScale[k] = c > 0.0 && std::isfinite(c) ? 1.0 / std::sqrt(c) : std::numeric_limits<double>::infinity();
    }
    int error;
    {
        Factorization f(plan, pattern, values, 1 + members.callers(), &target);
        error = f.run();
        L->minor = error == kErrorZeroPivot ? static_cast<std::size_t>(f.failedColumn()) : L->n;
        f.ldltSummary(pivots.negative, pivots.positive, pivots.growth);
    }
    L->is_ll = 0;
    common->status = error == kErrorZeroPivot ? CHOLMOD_NOT_POSDEF : CHOLMOD_OK;
    return error;
}

int supernodalFactorize(const UpperPattern& pattern, const double* values, cholmod_factor* L, cholmod_common* common,
                        int threads) {
    BlasThreads single(1);  // as in supernodalLdlt
    BlasWorkspace members(std::max(1, threads) - 1);
    Plan plan;
    if (const int error = prepareFactor(pattern, L, common, plan)) return error;
    int error;
    {
        Factorization f(plan, pattern, values, 1 + members.callers());
        error = f.run();
        L->minor = error == kErrorZeroPivot ? static_cast<std::size_t>(f.failedColumn()) : L->n;
    }
    L->is_ll = 1;
    common->status = error == kErrorZeroPivot ? CHOLMOD_NOT_POSDEF : CHOLMOD_OK;
    return error;
}

}  // namespace mathlib::detail

// ---- Solutions ----------------------------------------------------------------

namespace mathlib::detail {

namespace {

// Below this many multiply-adds a block of a solution is done without BLAS.
constexpr double kSmallSolveBlock = 4000.0;
// A subtree holding more than this share of the factor's values is split
// into its root supernode (a unit of its own) and its children: enough
// pieces of work for 16 threads.
constexpr double kSubtreeShare = 1.0 / 64.0;

// The right-hand sides of a solution are kept by rows: the nrhs values of
// row i side by side at B + i * nrhs, so that a row the tree gathers or
// scatters is one or two cache lines, and a block of them is read with the
// factor's columns in one pass. One right-hand side goes to BLAS 2 (which
// reads the factor once, at the memory's speed); several go to the kernels
// below, which stream the factor's columns and keep the rows they update in
// registers and cache: BLAS 3 on a block of eight right-hand sides would
// copy (pack) the factor's panel before using it, twice the memory traffic
// of reading it (measured on one thread on a hexahedral block of 52k
// equations: 57 % of a solution in the copies).
//
// A kernel takes the columns [c0, c0 + NR) of the right-hand sides, NR of 8
// or 4: several right-hand sides are solved as a multiple of four, the
// columns added being zeros. The order of a kernel's sums is fixed by the
// sizes alone.


// Rows of C (row stride ldc) := or -= A B for A (rows x inner, column-major,
// leading dimension lda) and B (inner rows, row stride ldb), NR of 4 or 8:
// A's columns read four at a time, the sums of a block of C's rows kept in
// cache.
template <int NR>
[[gnu::always_inline]] inline void rowsProduct(Int rows, Int inner, const double* __restrict A, Int lda,
                                               const double* __restrict B, Int ldb, double* __restrict C, Int ldc,
                                               bool subtract) {
    static_assert(NR == 4 || NR == 8);
    constexpr bool two = NR == 8;
    constexpr Int kRows = 256;  // 16 kB of sums; A read in runs of 2 kB
    Quad lo[kRows], hi[kRows];
    for (Int i0 = 0; i0 < rows; i0 += kRows) {
        const Int m = std::min(kRows, rows - i0);
        for (Int i = 0; i < m; ++i) {
            lo[i] = Quad{};
            if constexpr (two) hi[i] = Quad{};
        }
        Int j = 0;
        for (; j + 4 <= inner; j += 4) {
            const double* a0 = A + i0 + j * lda;
            const double *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
            const double* b = B + j * ldb;
            const Quad b0 = *quadPtr(b), b1 = *quadPtr(b + ldb), b2 = *quadPtr(b + 2 * ldb), b3 = *quadPtr(b + 3 * ldb);
            if constexpr (two) {
                const Quad c0 = *quadPtr(b + 4), c1 = *quadPtr(b + ldb + 4), c2 = *quadPtr(b + 2 * ldb + 4),
                           c3 = *quadPtr(b + 3 * ldb + 4);
                for (Int i = 0; i < m; ++i) {
                    const double x0 = a0[i], x1 = a1[i], x2 = a2[i], x3 = a3[i];
                    lo[i] += (b0 * x0 + b1 * x1) + (b2 * x2 + b3 * x3);
                    hi[i] += (c0 * x0 + c1 * x1) + (c2 * x2 + c3 * x3);
                }
            } else {
                for (Int i = 0; i < m; ++i)
                    lo[i] += (b0 * a0[i] + b1 * a1[i]) + (b2 * a2[i] + b3 * a3[i]);
            }
        }
        for (; j < inner; ++j) {
            const double* a = A + i0 + j * lda;
            const Quad b0 = *quadPtr(B + j * ldb);
            const Quad c0 = two ? *quadPtr(B + j * ldb + 4) : Quad{};
            for (Int i = 0; i < m; ++i) {
                lo[i] += b0 * a[i];
                if constexpr (two) hi[i] += c0 * a[i];
            }
        }
        for (Int i = 0; i < m; ++i) {
            double* row = C + (i0 + i) * ldc;
            *quadPtr(row) = subtract ? *quadPtr(row) - lo[i] : lo[i];
            if constexpr (two) *quadPtr(row + 4) = subtract ? *quadPtr(row + 4) - hi[i] : hi[i];
        }
    }
}

// Rows j < cols of C (row stride ldc) -= the j-th column of A (inner rows,
// leading dimension lda) times B (inner rows, row stride ldb), NR of 4 or 8:
// four of A's columns at a time, their sums in registers.
template <int NR>
[[gnu::always_inline]] inline void columnsProduct(Int cols, Int inner, const double* __restrict A, Int lda,
                                                  const double* __restrict B, Int ldb, double* __restrict C, Int ldc) {
    static_assert(NR == 4 || NR == 8);
    constexpr bool two = NR == 8;
    Int j = 0;
    for (; j + 4 <= cols; j += 4) {
        const double* a0 = A + j * lda;
        const double *a1 = a0 + lda, *a2 = a1 + lda, *a3 = a2 + lda;
        Quad s0{}, s1{}, s2{}, s3{}, t0{}, t1{}, t2{}, t3{};
        for (Int i = 0; i < inner; ++i) {
            const double x0 = a0[i], x1 = a1[i], x2 = a2[i], x3 = a3[i];
            const Quad b = *quadPtr(B + i * ldb);
            s0 += b * x0;
            s1 += b * x1;
            s2 += b * x2;
            s3 += b * x3;
            if constexpr (two) {
                const Quad c = *quadPtr(B + i * ldb + 4);
                t0 += c * x0;
                t1 += c * x1;
                t2 += c * x2;
                t3 += c * x3;
            }
        }
        *quadPtr(C + j * ldc) -= s0;
        *quadPtr(C + (j + 1) * ldc) -= s1;
        *quadPtr(C + (j + 2) * ldc) -= s2;
        *quadPtr(C + (j + 3) * ldc) -= s3;
        if constexpr (two) {
            *quadPtr(C + j * ldc + 4) -= t0;
            *quadPtr(C + (j + 1) * ldc + 4) -= t1;
            *quadPtr(C + (j + 2) * ldc + 4) -= t2;
            *quadPtr(C + (j + 3) * ldc + 4) -= t3;
        }
    }
    for (; j < cols; ++j) {
        const double* a = A + j * lda;
        Quad s{}, t{};
        for (Int i = 0; i < inner; ++i) {
            s += *quadPtr(B + i * ldb) * a[i];
            if constexpr (two) t += *quadPtr(B + i * ldb + 4) * a[i];
        }
        *quadPtr(C + j * ldc) -= s;
        if constexpr (two) *quadPtr(C + j * ldc + 4) -= t;
    }
}

// Column block of the kernels' triangular solutions: its triangle solved a
// column at a time, the rows below it (or above it, transposed) updated by
// the product kernels.
constexpr Int kTriangleBlock = 16;

// B := L^{-1} B (or L'^{-1} B) for the lower triangle L of order k (leading
// dimension ldl), B's rows at stride ldb; unit: L's diagonal taken as ones.
template <int NR>
[[gnu::always_inline]] inline void rowsTriangular(bool transposeL, bool unit, Int k, const double* L, Int ldl,
                                                  double* B, Int ldb) {
    static_assert(NR == 4 || NR == 8);
    constexpr bool two = NR == 8;
    if (!transposeL) {
        for (Int j0 = 0; j0 < k; j0 += kTriangleBlock) {
            const Int w = std::min(kTriangleBlock, k - j0);
            for (Int j = j0; j < j0 + w; ++j) {
                double* xj = B + j * ldb;
                if (!unit) {
                    const double d = L[j + j * ldl];
                    *quadPtr(xj) /= d;
                    if constexpr (two) *quadPtr(xj + 4) /= d;
                }
                const Quad x = *quadPtr(xj), y = two ? *quadPtr(xj + 4) : Quad{};
                for (Int i = j + 1; i < j0 + w; ++i) {
                    const double l = L[i + j * ldl];
                    *quadPtr(B + i * ldb) -= x * l;
                    if constexpr (two) *quadPtr(B + i * ldb + 4) -= y * l;
                }
            }
            rowsProduct<NR>(k - j0 - w, w, L + (j0 + w) + j0 * ldl, ldl, B + j0 * ldb, ldb, B + (j0 + w) * ldb, ldb,
                            true);
        }
        return;
    }
    for (Int j0 = (k - 1) / kTriangleBlock * kTriangleBlock; j0 >= 0; j0 -= kTriangleBlock) {
        const Int w = std::min(kTriangleBlock, k - j0);
        columnsProduct<NR>(w, k - j0 - w, L + (j0 + w) + j0 * ldl, ldl, B + (j0 + w) * ldb, ldb, B + j0 * ldb, ldb);
        for (Int j = j0 + w - 1; j >= j0; --j) {
            double* xj = B + j * ldb;
            Quad x = *quadPtr(xj), y = two ? *quadPtr(xj + 4) : Quad{};
            for (Int i = j + 1; i < j0 + w; ++i) {
                const double l = L[i + j * ldl];
                x -= *quadPtr(B + i * ldb) * l;
                if constexpr (two) y -= *quadPtr(B + i * ldb + 4) * l;
            }
            if (!unit) {
                const double d = L[j + j * ldl];
                x /= d;
                y /= d;
            }
            *quadPtr(xj) = x;
            if constexpr (two) *quadPtr(xj + 4) = y;
        }
    }
}

// The kernels for NR right-hand sides, built twice: for processors with
// AVX2 and fused multiply-adds, and for any x86-64. The choice is the
// machine's, made once: every solution on it sums alike.
#define MATHLIB_SOLVE_KERNELS(suffix, attributes)                                                                   \
    attributes void rowsProduct##suffix(int nr, Int rows, Int inner, const double* A, Int lda, const double* B,     \
                                        Int ldb, double* C, Int ldc, bool subtract) {                               \
        switch (nr) {                                                                                               \
            case 8: rowsProduct<8>(rows, inner, A, lda, B, ldb, C, ldc, subtract); break;                           \
            default: rowsProduct<4>(rows, inner, A, lda, B, ldb, C, ldc, subtract); break;                          \
        }                                                                                                           \
    }                                                                                                               \
    attributes void columnsProduct##suffix(int nr, Int cols, Int inner, const double* A, Int lda, const double* B,  \
                                           Int ldb, double* C, Int ldc) {                                           \
        switch (nr) {                                                                                               \
            case 8: columnsProduct<8>(cols, inner, A, lda, B, ldb, C, ldc); break;                                  \
            default: columnsProduct<4>(cols, inner, A, lda, B, ldb, C, ldc); break;                                 \
        }                                                                                                           \
    }                                                                                                               \
    attributes void rowsTriangular##suffix(int nr, bool transposeL, bool unit, Int k, const double* L, Int ldl,     \
                                           double* B, Int ldb) {                                                    \
        switch (nr) {                                                                                               \
            case 8: rowsTriangular<8>(transposeL, unit, k, L, ldl, B, ldb); break;                                  \
            default: rowsTriangular<4>(transposeL, unit, k, L, ldl, B, ldb); break;                                 \
        }                                                                                                           \
    }

MATHLIB_SOLVE_KERNELS(Fma, __attribute__((target("avx2,fma"))))
MATHLIB_SOLVE_KERNELS(Plain, )
#undef MATHLIB_SOLVE_KERNELS

struct SolveKernels {
    void (*rowsProduct)(int, Int, Int, const double*, Int, const double*, Int, double*, Int, bool);
    void (*columnsProduct)(int, Int, Int, const double*, Int, const double*, Int, double*, Int);
    void (*rowsTriangular)(int, bool, bool, Int, const double*, Int, double*, Int);
};

const SolveKernels& solveKernels() {
    static const SolveKernels fma{rowsProductFma, columnsProductFma, rowsTriangularFma};
    static const SolveKernels plain{rowsProductPlain, columnsProductPlain, rowsTriangularPlain};
    return hasAvx2Fma() ? fma : plain;
}

// Calls kernel(c0, nr) over the columns of nrhs right-hand sides (a
// multiple of four) in groups of 8, then 4.
template <class Kernel>
void inColumnGroups(int nrhs, const Kernel& kernel) {
    int c0 = 0;
    for (; nrhs - c0 >= 8; c0 += 8) kernel(c0, 8);
    if (c0 < nrhs) kernel(c0, 4);
}

// C = A B, or C -= A B (subtract), for A (rows x inner, column-major, leading
// dimension lda) and B, C of nrhs right-hand sides by rows.
void product(Int rows, int nrhs, Int inner, const double* A, Int lda, const double* B, double* C, bool subtract) {
    if (rows <= 0) return;
    if (nrhs == 1) {
        cblas_dgemv(CblasColMajor, CblasNoTrans, static_cast<int>(rows), static_cast<int>(inner),
                    subtract ? -1.0 : 1.0, A, static_cast<int>(lda), B, 1, subtract ? 1.0 : 0.0, C, 1);
        return;
    }
    inColumnGroups(nrhs, [&](int c0, int nr) { solveKernels().rowsProduct(nr, rows, inner, A, lda, B + c0, nrhs, C + c0, nrhs, subtract); });
}

// C -= A' B for A (inner x cols, column-major, leading dimension lda) and B,
// C of nrhs right-hand sides by rows.
void transposedProduct(Int cols, int nrhs, Int inner, const double* A, Int lda, const double* B, double* C) {
    if (cols <= 0 || inner <= 0) return;
    if (nrhs == 1) {
        cblas_dgemv(CblasColMajor, CblasTrans, static_cast<int>(inner), static_cast<int>(cols), -1.0, A,
                    static_cast<int>(lda), B, 1, 1.0, C, 1);
        return;
    }
    inColumnGroups(nrhs, [&](int c0, int nr) { solveKernels().columnsProduct(nr, cols, inner, A, lda, B + c0, nrhs, C + c0, nrhs); });
}

// B = op(L)^{-1} B for the lower triangle L (order k) and nrhs right-hand
// sides by rows; unit: L's diagonal taken as ones.
void triangular(bool transposeL, bool unit, Int k, int nrhs, const double* L, Int ldl, double* B) {
    if (nrhs == 1) {
        cblas_dtrsv(CblasColMajor, CblasLower, transposeL ? CblasTrans : CblasNoTrans, unit ? CblasUnit : CblasNonUnit,
                    static_cast<int>(k), L, static_cast<int>(ldl), B, 1);
        return;
    }
    inColumnGroups(nrhs, [&](int c0, int nr) { solveKernels().rowsTriangular(nr, transposeL, unit, k, L, ldl, B + c0, nrhs); });
}

// A supernode of the top of the tree holds a large share of the factor, and
// while it is solved the subtrees below it are done and their threads wait:
// on the 100k hexahedral block the 28 top supernodes hold 57 % of the
// values, read by one thread each way. A supernode of at least this many
// values is solved by the threads together instead: its triangle in column
// blocks of kSolvePanel (the diagonal block on one thread, the rows below it
// shared out), its products with the rows below in parts of rows going
// forward and of columns going back.
constexpr double kSharedSolveValues = 1e6;
constexpr Int kSolvePanel = 256;
// The parts of a shared product: fixed by its size alone, so the sums do
// not depend on how many threads take them.
constexpr int kSolveParts = 16;
constexpr double kSolvePartValues = 32768.0;

// Runs body(first, count) over [0, length) in parts of at least
// kSolvePartValues values of `width` each (rows or columns of the factor).
void inSolveParts(Int length, Int width, int threads, const std::function<void(Int, Int)>& body) {
    if (length <= 0) return;
    const double values = static_cast<double>(length) * static_cast<double>(width);
    const int parts = static_cast<int>(std::clamp<double>(std::floor(values / kSolvePartValues), 1.0, kSolveParts));
    const Int step = (length + parts - 1) / parts;
    runParts(parts, threads, [&](int t) {
        const Int first = static_cast<Int>(t) * step, count = std::min(length, first + step) - first;
        if (count > 0) body(first, count);
    });
}

// L x = b (forward) or L' x = b over the nc x nc lower triangle of L (leading
// dimension ldl), for b of nrhs right-hand sides by rows, the panels'
// updates on `threads`.
void sharedTriangular(bool transposeL, bool unit, Int nc, int nrhs, const double* L, Int ldl, double* B, int threads) {
    if (!transposeL) {
        for (Int k0 = 0; k0 < nc; k0 += kSolvePanel) {
            const Int w = std::min(kSolvePanel, nc - k0), below = nc - k0 - w;
            triangular(false, unit, w, nrhs, L + k0 + k0 * ldl, ldl, B + k0 * nrhs);
            inSolveParts(below, w, threads, [&](Int r0, Int count) {
                product(count, nrhs, w, L + (k0 + w + r0) + k0 * ldl, ldl, B + k0 * nrhs, B + (k0 + w + r0) * nrhs,
                        true);
            });
        }
        return;
    }
    for (Int k0 = (nc - 1) / kSolvePanel * kSolvePanel; k0 >= 0; k0 -= kSolvePanel) {
        const Int w = std::min(kSolvePanel, nc - k0);
        triangular(true, unit, w, nrhs, L + k0 + k0 * ldl, ldl, B + k0 * nrhs);
        inSolveParts(k0, w, threads, [&](Int j0, Int count) {
            transposedProduct(count, nrhs, w, L + k0 + j0 * ldl, ldl, B + k0 * nrhs, B + j0 * nrhs);
        });
    }
}

// The interchanges of supernode s's columns on B (its rows from the
// supernode's first column, nrhs right-hand sides by rows): Q' B in
// ascending order, Q B (back) in descending order.
void interchange(const Plan& p, const LdltPivots& pv, Int s, bool back, int nrhs, double* B) {
    const Int first = p.super[s], last = p.super[s + 1];
    for (Int k = back ? last - 1 : first; back ? k >= first : k < last; k += back ? -1 : 1) {
        const Int64 code = pv.swap[k];
        const Int to = (code >= 0 ? code : -code - 1) - first;
        if (to == k - first) continue;
        std::swap_ranges(B + (k - first) * nrhs, B + (k - first + 1) * nrhs, B + to * nrhs);
    }
}

// Y's rows rows[i] -= row i of T, for i < count; rows of width nr (1 or a
// multiple of 4).
void subtractRows(Int count, Int nr, const double* T, const Int* rows, double* Y) {
    if (nr == 1) {
        for (Int i = 0; i < count; ++i) Y[rows[i]] -= T[i];
        return;
    }
    for (Int i = 0; i < count; ++i)
        for (Int c = 0; c < nr; c += 4) *quadPtr(Y + rows[i] * nr + c) -= *quadPtr(T + i * nr + c);
}

// Row i of W := Y's row rows[i], for i < count.
void gatherRows(Int count, Int nr, const double* Y, const Int* rows, double* W) {
    if (nr == 1) {
        for (Int i = 0; i < count; ++i) W[i] = Y[rows[i]];
        return;
    }
    for (Int i = 0; i < count; ++i)
        for (Int c = 0; c < nr; c += 4) *quadPtr(W + i * nr + c) = *quadPtr(Y + rows[i] * nr + c);
}

// A unit of a solution: the supernodes [first, last], a whole subtree below
// the top separators, or one supernode of the top.
struct SolveUnit {
    Int first, last;
    double values;  // of the factor, in it
};

}  // namespace

struct TreeSolution::Impl {
    Plan plan;
    const LdltPivots* pivots = nullptr;  // of an L D L' factor
    std::vector<SolveUnit> units;
    // The units as a tree: the parent of each (-1 for a root), the children
    // of each in compressed lists.
    std::vector<Int> parent, childStart, children;
    // The rows of a supernode that lie outside its unit are a tail of its row
    // list, from position tailStart[s] on: going forward, what the supernode
    // contributes to them is kept at row tailOffset[s] of `tails` (by rows),
    // and the supernode that owns the rows takes it from there.
    std::vector<Int> tailStart;
    std::vector<std::size_t> tailOffset;
    std::size_t tailRows = 0;
    Int tallest = 0;

    // Per solution.
    int nrhs = 1;  // the width of a row of y: 1, or the right-hand sides rounded up to a multiple of 4
    int threads = 1;
    std::vector<double> y;  // the right-hand sides in the elimination order, by rows
    std::vector<double> tails;
    std::vector<std::vector<double>> scratch;

    // Whether supernode s is solved by the threads together (the same
    // choice whatever their number).
    bool shared(Int s) const {
        return static_cast<double>(plan.height(s)) * static_cast<double>(plan.columns(s)) >= kSharedSolveValues;
    }
    void forward(const SolveUnit& u, double* w);
    void backward(const SolveUnit& u, double* w);
    void divide();
    // Runs `body(unit, thread)` for every unit on the team, each once the
    // units it waits on are done: its children going up, its parent going
    // down.
    void run(Team& team, bool up, const std::function<void(const SolveUnit&, int)>& body);
};

// L y = b over a unit, ascending: each supernode takes off what the
// supernodes of other units below it keep for its rows, solves with its
// diagonal block, and pushes what it contributes to the rows below it: into
// the rows of its own unit (its thread owns them), and into its place in
// `tails` for the others.
void TreeSolution::Impl::forward(const SolveUnit& u, double* w) {
    const Plan& p = plan;
    const Int nr = nrhs;
    double* Y = y.data();
    for (Int s = u.first; s <= u.last; ++s) {
        for (Int k = p.updateStart[s]; k < p.updateStart[s + 1]; ++k) {
            const Update& up = p.updates[k];
            const Int d = up.d;
            if (d >= u.first) continue;  // of this unit: pushed already
            const Int r = up.q1 - up.q0;
            const Int* rd = p.rows + p.pi[d] + up.q0;
            const double* t = tails.data() + (tailOffset[d] + static_cast<std::size_t>(up.q0 - tailStart[d])) * nr;
            subtractRows(r, nr, t, rd, Y);
        }
        const Int ms = p.height(s), nc = p.columns(s);
        const double* ls = p.x + p.px[s];
        double* xs = Y + p.super[s] * nr;
        if (pivots != nullptr) interchange(p, *pivots, s, false, nrhs, xs);
        const Int q = tailStart[s], own = q - nc, kept = ms - q;
        double* t = tails.data() + tailOffset[s] * nr;
        if (shared(s)) {
            sharedTriangular(false, pivots != nullptr, nc, nrhs, ls, ms, xs, threads);
            inSolveParts(kept, nc, threads, [&](Int r0, Int count) {
                product(count, nrhs, nc, ls + q + r0, ms, xs, t + r0 * nr, false);
            });
        } else {
            triangular(false, pivots != nullptr, nc, nrhs, ls, ms, xs);
            product(kept, nrhs, nc, ls + q, ms, xs, t, false);
        }
        if (own == 0) continue;
        const Int* rs = p.rows + p.pi[s] + nc;
        if (nr == 1 && static_cast<double>(own) * nc < kSmallSolveBlock) {
            for (Int j = 0; j < nc; ++j) {
                const double x = xs[j];
                if (x == 0.0) continue;
                const double* column = ls + j * ms + nc;
                for (Int i = 0; i < own; ++i) Y[rs[i]] -= column[i] * x;
            }
            continue;
        }
        product(own, nrhs, nc, ls + nc, ms, xs, w, false);
        subtractRows(own, nr, w, rs, Y);
    }
}

// L' x = y over a unit, descending: each supernode takes off what its
// ancestors' solved values contribute through the block below its diagonal,
// then solves with the transposed diagonal block.
void TreeSolution::Impl::backward(const SolveUnit& u, double* w) {
    const Plan& p = plan;
    const Int nr = nrhs;
    double* Y = y.data();
    for (Int s = u.last; s >= u.first; --s) {
        const Int ms = p.height(s), nc = p.columns(s), below = ms - nc;
        const double* ls = p.x + p.px[s];
        double* xs = Y + p.super[s] * nr;
        if (below > 0) {
            const Int* rs = p.rows + p.pi[s] + nc;
            if (nr == 1 && static_cast<double>(below) * nc < kSmallSolveBlock) {
                for (Int j = 0; j < nc; ++j) {
                    const double* column = ls + j * ms + nc;
                    double sum = 0.0;
                    for (Int i = 0; i < below; ++i) sum += column[i] * Y[rs[i]];
                    xs[j] -= sum;
                }
            } else {
                gatherRows(below, nr, Y, rs, w);
                if (shared(s))
                    inSolveParts(nc, below, threads, [&](Int j0, Int count) {
                        transposedProduct(count, nrhs, below, ls + nc + j0 * ms, ms, w, xs + j0 * nr);
                    });
                else
                    transposedProduct(nc, nrhs, below, ls + nc, ms, w, xs);
            }
        }
        if (shared(s))
            sharedTriangular(true, pivots != nullptr, nc, nrhs, ls, ms, xs, threads);
        else
            triangular(true, pivots != nullptr, nc, nrhs, ls, ms, xs);
        if (pivots != nullptr) interchange(p, *pivots, s, true, nrhs, xs);
    }
}

// y := D^{-1} y between the two passes of an L D L' solution.
void TreeSolution::Impl::divide() {
    const Plan& p = plan;
    const Int nr = nrhs;
    const LdltPivots& pv = *pivots;
    for (Int s = 0; s < p.nsuper; ++s) {
        const Int ms = p.height(s), nc = p.columns(s), first = p.super[s];
        const double* ls = p.x + p.px[s];
        for (Int q = 0; q < nc;) {
            const double d = ls[q + q * ms];
            double* yq = y.data() + (first + q) * nr;
            if (pv.swap[first + q] >= 0) {
                for (Int c = 0; c < nr; ++c) yq[c] /= d;
                ++q;
                continue;
            }
            const double b = pv.offDiagonal[first + q], dq = d / b, dr = ls[q + 1 + (q + 1) * ms] / b;
            const double denominator = dq * dr - 1.0;
            for (Int c = 0; c < nr; ++c) {
                const double x = yq[c] / b, z = yq[c + nr] / b;
                yq[c] = (dr * x - z) / denominator;
                yq[c + nr] = (dq * z - x) / denominator;
            }
            q += 2;
        }
    }
}

void TreeSolution::Impl::run(Team& team, bool up, const std::function<void(const SolveUnit&, int)>& body) {
    const Int count = static_cast<Int>(units.size());
    std::vector<Int> waiting(static_cast<std::size_t>(count), 0);
    std::vector<Int> ready;  // a heap by the values under a unit: the longest chains first
    auto before = [&](Int a, Int b) { return units[a].values < units[b].values; };
    for (Int u = 0; u < count; ++u) {
        waiting[u] = up ? childStart[u + 1] - childStart[u] : (parent[u] >= 0 ? 1 : 0);
        if (waiting[u] == 0) ready.push_back(u);
    }
    std::make_heap(ready.begin(), ready.end(), before);
    std::mutex mutex;
    std::condition_variable changed;
    Int finished = 0;
    std::exception_ptr failure;
    team.run(
        [&](int id) {
            std::unique_lock<std::mutex> lock(mutex);
            while (finished < count) {
                if (ready.empty()) {
                    changed.wait(lock);
                    continue;
                }
                std::pop_heap(ready.begin(), ready.end(), before);
                const Int u = ready.back();
                ready.pop_back();
                lock.unlock();
                try {
                    body(units[u], id);
                } catch (...) {
                    lock.lock();
                    if (!failure) failure = std::current_exception();
                    finished = count;  // the others stop waiting
                    changed.notify_all();
                    return;
                }
                lock.lock();
                ++finished;
                bool wake = finished >= count;
                auto release = [&](Int v) {
                    if (--waiting[v] == 0) {
                        ready.push_back(v);
                        std::push_heap(ready.begin(), ready.end(), before);
                        wake = true;
                    }
                };
                if (up) {
                    if (parent[u] >= 0) release(parent[u]);
                } else {
                    for (Int k = childStart[u]; k < childStart[u + 1]; ++k) release(children[k]);
                }
                if (wake) changed.notify_all();
            }
        },
        nullptr);
    if (failure) std::rethrow_exception(failure);
}

TreeSolution::TreeSolution(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TreeSolution::~TreeSolution() = default;

std::unique_ptr<TreeSolution> TreeSolution::prepare(cholmod_factor* L, const LdltPivots* pivots) {
    if (L == nullptr || !L->is_super || L->xtype != CHOLMOD_REAL || L->x == nullptr) return nullptr;
    if (pivots != nullptr && pivots->swap.size() != L->n) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->pivots = pivots;
    Plan& p = impl->plan;
    if (!buildPlan(L, p)) return nullptr;
    const Int ns = p.nsuper;

    // Subtrees (postorder: the subtree of s is [first[s], s]) and the factor's
    // values in each.
    std::vector<Int> first(static_cast<std::size_t>(ns));
    std::vector<double> held(static_cast<std::size_t>(ns));
    std::vector<std::vector<Int>> kids(static_cast<std::size_t>(ns));
    std::vector<Int> roots;
    double total = 0.0;
    for (Int s = 0; s < ns; ++s) {
        first[s] = s;
        held[s] = static_cast<double>(p.height(s)) * static_cast<double>(p.columns(s));
        total += held[s];
        impl->tallest = std::max(impl->tallest, p.height(s));
    }
    for (Int s = 0; s < ns; ++s) {
        if (const Int t = p.parent[s]; t >= 0) {
            first[t] = std::min(first[t], first[s]);
            held[t] += held[s];
            kids[t].push_back(s);
        } else {
            roots.push_back(s);
        }
    }
    std::vector<char> top(static_cast<std::size_t>(ns), 0);
    auto lighter = [&](Int a, Int b) { return held[a] < held[b]; };
    std::make_heap(roots.begin(), roots.end(), lighter);
    while (!roots.empty() && held[roots.front()] > total * kSubtreeShare) {
        std::pop_heap(roots.begin(), roots.end(), lighter);
        const Int big = roots.back();
        roots.pop_back();
        top[big] = 1;
        for (Int c : kids[big]) {
            roots.push_back(c);
            std::push_heap(roots.begin(), roots.end(), lighter);
        }
    }
    // The units in postorder of their last supernodes, and the unit of each
    // supernode.
    std::vector<Int> unitOf(static_cast<std::size_t>(ns), -1);
    for (Int s = 0; s < ns; ++s) {
        const bool subtreeRoot = !top[s] && (p.parent[s] < 0 || top[p.parent[s]]);
        if (!top[s] && !subtreeRoot) continue;
        const Int u = static_cast<Int>(impl->units.size());
        const Int from = top[s] ? s : first[s];
        for (Int k = from; k <= s; ++k) unitOf[k] = u;
        impl->units.push_back(SolveUnit{from, s, held[s]});
    }
    const Int count = static_cast<Int>(impl->units.size());
    impl->parent.assign(static_cast<std::size_t>(count), -1);
    impl->childStart.assign(static_cast<std::size_t>(count) + 1, 0);
    for (Int u = 0; u < count; ++u)
        if (const Int t = p.parent[impl->units[u].last]; t >= 0) {
            impl->parent[u] = unitOf[t];
            ++impl->childStart[unitOf[t] + 1];
        }
    for (Int u = 0; u < count; ++u) impl->childStart[u + 1] += impl->childStart[u];
    impl->children.resize(static_cast<std::size_t>(impl->childStart[count]));
    std::vector<Int> fill(impl->childStart.begin(), impl->childStart.end() - 1);
    for (Int u = 0; u < count; ++u)
        if (impl->parent[u] >= 0) impl->children[fill[impl->parent[u]]++] = u;

    // Tails: the rows of a supernode outside its unit belong to later units
    // (ancestors come after a unit's supernodes), so they end its row list.
    impl->tailStart.assign(static_cast<std::size_t>(ns), 0);
    impl->tailOffset.assign(static_cast<std::size_t>(ns), 0);
    for (Int s = 0; s < ns; ++s) {
        const Int* r = p.rows + p.pi[s];
        const Int last = impl->units[unitOf[s]].last;
        Int q = p.columns(s);
        while (q < p.height(s) && p.superOf[r[q]] <= last) ++q;
        for (Int k = q; k < p.height(s); ++k)
            if (p.superOf[r[k]] <= last) return nullptr;  // not ordered so: keep CHOLMOD's solution
        impl->tailStart[s] = q;
        impl->tailOffset[s] = impl->tailRows;
        impl->tailRows += static_cast<std::size_t>(p.height(s) - q);
    }
    return std::unique_ptr<TreeSolution>(new TreeSolution(std::move(impl)));
}

void TreeSolution::solve(double* b, int nrhs, int threads) {
    Impl& m = *impl_;
    const Plan& p = m.plan;
    const Int n = p.n;
    if (n == 0 || nrhs <= 0) return;
    threads = std::clamp(threads, 1, static_cast<int>(m.units.size()));
    // The calling thread's BLAS work buffer (or a BlasWorkspaceShortage) and
    // the other members' that can be had.
    BlasThreads single(1);
    const BlasWorkspace members(threads - 1);
    threads = 1 + members.callers();
    const int width = nrhs == 1 ? 1 : (nrhs + 3) / 4 * 4;
    m.nrhs = width;
    m.threads = threads;
    const std::size_t block = static_cast<std::size_t>(m.tallest) * static_cast<std::size_t>(width);
    m.y.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(width));
    m.tails.resize(m.tailRows * static_cast<std::size_t>(width));
    m.scratch.resize(static_cast<std::size_t>(threads));
    for (auto& w : m.scratch)
        if (w.size() < block) w.resize(block);
    // Into the elimination order, by rows, and back at the end: in parts on
    // the threads (pure copies, the same whatever their number).
    const int parts = static_cast<double>(n) * width < kSolvePartValues * kSolveParts ? 1 : kSolveParts;
    auto inParts = [&](const std::function<void(Int, Int)>& rows) {
        runParts(parts, threads, [&](int t) { rows(n * t / parts, n * (t + 1) / parts); }, false);
    };
    inParts([&](Int k0, Int k1) {
        for (Int k = k0; k < k1; ++k)
            for (int c = 0; c < width; ++c) m.y[k * width + c] = c < nrhs ? b[p.perm[k] + c * n] : 0.0;
    });
    {
        Team team(threads);
        m.run(team, true, [&](const SolveUnit& u, int id) { m.forward(u, m.scratch[static_cast<std::size_t>(id)].data()); });
        if (m.pivots != nullptr) m.divide();
        m.run(team, false,
              [&](const SolveUnit& u, int id) { m.backward(u, m.scratch[static_cast<std::size_t>(id)].data()); });
    }
    inParts([&](Int k0, Int k1) {
        for (Int k = k0; k < k1; ++k)
            for (int c = 0; c < nrhs; ++c) b[p.perm[k] + c * n] = m.y[k * width + c];
    });
}

namespace {
std::atomic<bool> treeSolutionChoice{true};
}

void setTreeSolution(bool use) { treeSolutionChoice = use; }
bool treeSolutionChosen() { return treeSolutionChoice.load(); }

int treeSolutionThreads(double entries) {
    if (const int forced = forcedBlasThreads(); forced > 0) return forced;
    if (entries < 2e6) return 1;
    const int cores = outside::threadLimit();
    if (threadShare() > 0) return std::clamp(idleCores(), 1, cores);
    return std::clamp(idleCores() / std::max(1, runningFactorizations.load() + 1), 1, cores);
}

}  // namespace mathlib::detail
