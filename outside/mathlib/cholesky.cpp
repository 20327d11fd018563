// Positive definite systems: CHOLMOD supernodal Cholesky with METIS ordering.
#include "internal.h"

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <new>
#include <vector>

namespace mathlib::detail {

namespace {

int clampKb(double bytes) { return static_cast<int>(std::min(bytes / 1024.0, static_cast<double>(INT_MAX))); }

}  // namespace

void startCholmod(cholmod_common* common) {
    cholmod_l_start(common);
    common->print = 0;
    common->error_handler = nullptr;
}

cholmod_sparse cholmodHeader(const UpperPattern& pattern, double* values) {
    // The upper triangle in compressed rows is the lower triangle in
    // compressed columns: CHOLMOD reads it without a transpose.
    cholmod_sparse A{};
    A.nrow = A.ncol = static_cast<std::size_t>(pattern.n);
    A.nzmax = static_cast<std::size_t>(pattern.nnz());
    A.p = const_cast<std::int64_t*>(pattern.start.data());
    A.i = const_cast<std::int64_t*>(pattern.index.data());
    A.x = values;
    A.stype = -1;
    A.itype = CHOLMOD_LONG;
    A.xtype = values == nullptr ? CHOLMOD_PATTERN : CHOLMOD_REAL;
    A.dtype = CHOLMOD_DOUBLE;
    A.sorted = 1;
    A.packed = 1;
    return A;
}

int cholmodError(int status) {
    switch (status) {
        case CHOLMOD_OUT_OF_MEMORY: return kErrorMemory;
        case CHOLMOD_TOO_LARGE: return kErrorOverflow;
        case CHOLMOD_NOT_POSDEF: return kErrorZeroPivot;
        case CHOLMOD_INVALID: return kErrorInput;
        default: return kErrorInternal;
    }
}

namespace {

// CHOLMOD's supernodal analysis of the graph of the groups of equations that
// share their neighbours (the DOFs of a node: a sixth of a shell model's
// equations and a thirty-sixth of its entries), spread to the equations:
// each group becomes as many consecutive columns as it has equations, in
// ascending order. Such equations have the same rows in the factor as in
// the matrix, so this is the analysis of the equations' own pattern in that
// order, at a fraction of its cost (it was most of the time of a shell
// model's analysis). The relaxed amalgamation counts columns of equations,
// as CHOLMOD's does on the whole pattern. The column counts and statistics
// (common->lnz and common->fl) are those of the equations' factor without
// the zeros that merged supernodes hold, as CHOLMOD gives them.
cholmod_factor* analyseGroups(const UpperPattern& pattern, const NodeOrder& o, cholmod_common* common) {
    using Long = SuiteSparse_long;
    const Long n = pattern.n, groups = static_cast<Long>(o.order.size());
    // The groups' upper triangle with its diagonal, each row ascending.
    UpperPattern gp;
    gp.n = static_cast<int>(groups);
    gp.start.assign(static_cast<std::size_t>(groups) + 1, 0);
    for (Long g = 0; g < groups; ++g) {
        std::int64_t above = 1;
        for (std::int64_t k = o.start[g]; k < o.start[g + 1]; ++k) above += o.neighbours[k] > g;
        gp.start[g + 1] = gp.start[g] + above;
    }
    gp.index.resize(static_cast<std::size_t>(gp.start[groups]));
    for (Long g = 0; g < groups; ++g) {
        std::int64_t at = gp.start[g];
        gp.index[at++] = g;
        for (std::int64_t k = o.start[g]; k < o.start[g + 1]; ++k)
            if (o.neighbours[k] > g) gp.index[at++] = o.neighbours[k];
        std::sort(gp.index.begin() + gp.start[g] + 1, gp.index.begin() + at);
    }
    cholmod_sparse A = cholmodHeader(gp, nullptr);
    std::vector<Long> order(o.order.begin(), o.order.end());
    common->method[0].ordering = CHOLMOD_GIVEN;
    const double mean = static_cast<double>(n) / static_cast<double>(groups);
    std::size_t relax[3];
    for (int k = 0; k < 3; ++k) {
        relax[k] = common->nrelax[k];
        common->nrelax[k] =
            static_cast<std::size_t>(std::max(1.0, std::round(static_cast<double>(relax[k]) / mean)));
    }
    cholmod_factor* G = cholmod_l_analyze_p(&A, order.data(), nullptr, 0, common);
    for (int k = 0; k < 3; ++k) common->nrelax[k] = relax[k];
    if (G == nullptr) return nullptr;
    if (!G->is_super) {
        cholmod_l_free_factor(&G, common);
        common->status = CHOLMOD_INVALID;
        return nullptr;
    }
    const Long ns = static_cast<Long>(G->nsuper);
    const auto* gperm = static_cast<const Long*>(G->Perm);
    const auto* gsuper = static_cast<const Long*>(G->super);
    const auto* gpi = static_cast<const Long*>(G->pi);
    const auto* gs = static_cast<const Long*>(G->s);
    // The first column of each group's place, and the equations of each
    // group in ascending order.
    std::vector<Long> first(static_cast<std::size_t>(groups) + 1, 0);
    for (Long k = 0; k < groups; ++k) first[k + 1] = first[k] + o.weight[gperm[k]];
    std::vector<Long> memberStart(static_cast<std::size_t>(groups) + 1, 0), members(static_cast<std::size_t>(n));
    for (Long i = 0; i < n; ++i) ++memberStart[o.group[i] + 1];
    for (Long g = 0; g < groups; ++g) memberStart[g + 1] += memberStart[g];
    {
        std::vector<Long> fill(memberStart.begin(), memberStart.end() - 1);
        for (Long i = 0; i < n; ++i) members[fill[o.group[i]]++] = i;
    }
    auto rowsOf = [&](Long s) {
        Long rows = 0;
        for (Long q = gpi[s]; q < gpi[s + 1]; ++q) rows += first[gs[q] + 1] - first[gs[q]];
        return rows;
    };
    std::size_t ssize = 0, xsize = 0;
    for (Long s = 0; s < ns; ++s) {
        const Long rows = rowsOf(s), columns = first[gsuper[s + 1]] - first[gsuper[s]];
        ssize += static_cast<std::size_t>(rows);
        xsize += static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    }
    cholmod_factor* L = cholmod_l_allocate_factor(static_cast<std::size_t>(n), common);
    if (L == nullptr) {
        cholmod_l_free_factor(&G, common);
        return nullptr;
    }
    L->nsuper = static_cast<std::size_t>(ns);
    L->ssize = ssize;
    L->xsize = xsize;
    if (!cholmod_l_change_factor(CHOLMOD_PATTERN, 1, 1, 1, 1, L, common) || L->super == nullptr || L->s == nullptr) {
        if (common->status == CHOLMOD_OK) common->status = CHOLMOD_INVALID;
        cholmod_l_free_factor(&L, common);
        cholmod_l_free_factor(&G, common);
        return nullptr;
    }
    auto* perm = static_cast<Long*>(L->Perm);
    auto* count = static_cast<Long*>(L->ColCount);
    auto* super = static_cast<Long*>(L->super);
    auto* pi = static_cast<Long*>(L->pi);
    auto* px = static_cast<Long*>(L->px);
    auto* rows = static_cast<Long*>(L->s);
    for (Long k = 0, at = 0; k < groups; ++k)
        for (Long q = memberStart[gperm[k]]; q < memberStart[gperm[k] + 1]; ++q) perm[at++] = members[q];
    double lnz = 0.0, fl = 0.0;
    std::size_t maxcsize = 0, maxesize = 0;
    pi[0] = px[0] = 0;
    for (Long s = 0; s < ns; ++s) {
        super[s] = first[gsuper[s]];
        Long at = pi[s];
        for (Long q = gpi[s]; q < gpi[s + 1]; ++q)
            for (Long e = first[gs[q]]; e < first[gs[q] + 1]; ++e) rows[at++] = e;
        pi[s + 1] = at;
        const Long height = at - pi[s], columns = first[gsuper[s + 1]] - first[gsuper[s]];
        px[s + 1] = px[s] + height * columns;
        maxesize = std::max(maxesize, static_cast<std::size_t>(height - columns));
    }
    // Column counts without the zeros of merged supernodes: the equations of
    // the groups in the rows of each group's column, found by climbing the
    // elimination tree of the groups from each entry of a row (the row's
    // subtree). A group's equations have its rows and those of the group
    // below the diagonal.
    {
        std::vector<Long> place(static_cast<std::size_t>(groups)), parent(static_cast<std::size_t>(groups), -1),
            ancestor(static_cast<std::size_t>(groups), -1), mark(static_cast<std::size_t>(groups), -1),
            weighted(static_cast<std::size_t>(groups));
        for (Long k = 0; k < groups; ++k) place[gperm[k]] = k;
        for (Long k = 0; k < groups; ++k) {
            const Long g = gperm[k];
            for (std::int64_t q = o.start[g]; q < o.start[g + 1]; ++q) {
                Long r = place[o.neighbours[q]];
                if (r >= k) continue;
                while (ancestor[r] >= 0 && ancestor[r] != k) {
                    const Long next = ancestor[r];
                    ancestor[r] = k;
                    r = next;
                }
                if (ancestor[r] < 0) {
                    ancestor[r] = k;
                    parent[r] = k;
                }
            }
        }
        for (Long k = 0; k < groups; ++k) {
            const Long g = gperm[k], w = first[k + 1] - first[k];
            weighted[k] += w;
            mark[k] = k;
            for (std::int64_t q = o.start[g]; q < o.start[g + 1]; ++q)
                for (Long r = place[o.neighbours[q]]; r < k && mark[r] != k; r = parent[r]) {
                    weighted[r] += w;
                    mark[r] = k;
                }
        }
        for (Long k = 0; k < groups; ++k)
            for (Long c = 0; c < first[k + 1] - first[k]; ++c) {
                const Long entries = weighted[k] - c;
                count[first[k] + c] = entries;
                lnz += static_cast<double>(entries);
                fl += static_cast<double>(entries) * static_cast<double>(entries);
            }
    }
    // The largest update matrix one supernode makes for one ancestor.
    {
        std::vector<Long> superOf(static_cast<std::size_t>(n));
        for (Long s = 0; s < ns; ++s)
            for (Long j = super[s]; j < first[gsuper[s + 1]]; ++j) superOf[j] = s;
        super[ns] = n;
        for (Long s = 0; s < ns; ++s) {
            const Long* r = rows + pi[s];
            const Long height = pi[s + 1] - pi[s];
            for (Long q = super[s + 1] - super[s]; q < height;) {
                const Long t = superOf[r[q]];
                Long q1 = q + 1;
                while (q1 < height && r[q1] < super[t + 1]) ++q1;
                maxcsize = std::max(maxcsize, static_cast<std::size_t>((height - q) * (q1 - q)));
                q = q1;
            }
        }
    }
    L->maxcsize = maxcsize;
    L->maxesize = maxesize;
    L->ordering = CHOLMOD_GIVEN;
    cholmod_l_free_factor(&G, common);
    common->lnz = lnz;
    common->fl = fl;
    return L;
}

}  // namespace

cholmod_factor* analyseSupernodal(const UpperPattern& pattern, int ordering, cholmod_common* common, int* iparm,
                                  double& factorBytes) {
    common->supernodal = CHOLMOD_SUPERNODAL;
    common->nmethods = 1;
    common->method[0].ordering = ordering == 0 ? CHOLMOD_AMD : CHOLMOD_METIS;
    common->metis_memory = 0.0;  // never fall back from METIS to minimum degree
    common->postorder = 1;
    cholmod_sparse A = cholmodHeader(pattern, nullptr);
    cholmod_factor* factor;
    if (ordering == 0) {
        factor = cholmod_l_analyze(&A, common);
    } else if (NodeOrder groups; metisNodeOrdering(pattern, groups)) {
        // METIS's nested dissection of the graph of the nodes (equations
        // with the same neighbours taken together), analysed by CHOLMOD,
        // which postorders it.
        factor = analyseGroups(pattern, groups, common);
    } else {
        std::lock_guard<std::mutex> lock(metisMutex());
        factor = cholmod_l_analyze(&A, common);
    }
    if (factor == nullptr) return nullptr;
    // Factor storage: the real values of the supernodes plus their integer
    // patterns; both are allocated by the numerical factorization.
    const double bytes = 8.0 * static_cast<double>(factor->xsize) + 8.0 * static_cast<double>(factor->ssize);
    factorBytes = bytes;
    iparm[14] = clampKb(8.0 * (pattern.nnz() + 2.0 * pattern.n) + 8.0 * static_cast<double>(factor->ssize));
    iparm[15] = clampKb(8.0 * static_cast<double>(factor->ssize) + 16.0 * pattern.n);
    iparm[16] = clampKb(bytes);
    iparm[17] = static_cast<int>(std::min(common->lnz, static_cast<double>(INT_MAX)));
    iparm[18] = static_cast<int>(std::min(common->fl * 1e-6, static_cast<double>(INT_MAX)));
    return factor;
}

namespace {

// Factors of at least this many values are solved with across their tree;
// below it a solution takes a few milliseconds, and starting threads would
// eat what they save. (Planning the units costs about a tenth of one
// solution: 7 ms for the 72 million values of the 86k-equation block.)
constexpr double kTreeSolutionEntries = 2e6;

class CholeskySolver final : public DirectSolver {
public:
    CholeskySolver() {
        startCholmod(&common_);
        common_.supernodal = CHOLMOD_SUPERNODAL;
        common_.final_ll = 1;
        common_.quick_return_if_not_posdef = 1;
        started_ = true;
    }

    ~CholeskySolver() override {
        releaseAll();
        if (started_) cholmod_l_finish(&common_);
    }

    int analyse(const UpperPattern& pattern, int ordering, int* iparm) override {
        releaseAll();
        pattern_ = pattern;
        factor_ = analyseSupernodal(pattern_, ordering, &common_, iparm, factorBytes_);
        if (factor_ == nullptr) return cholmodError(common_.status);
        flops_ = common_.fl;
        return kErrorNone;
    }

    int factorize(const double* values, int pivotExponent, int* iparm) override {
        if (factor_ == nullptr) return kErrorInput;
        // Refuse before allocating what the machine cannot hold: with memory
        // overcommit an oversized factorization would not fail cleanly but get
        // the whole process killed.
        if (factorBytes_ > 0.9 * availableMemoryBytes()) return kErrorMemory;
        std::vector<double> diag;
        extractDiagonal(pattern_, values, diag);
        for (int i = 0; i < pattern_.n; ++i)
            if (!(diag[i] > 0.0)) {
                iparm[29] = i;
                return kErrorZeroPivot;
            }
        tree_.reset();  // it points into the values that are to change
        treeRefused_ = false;
        cholmod_sparse A = header(const_cast<double*>(values));
        int ok = 1;
        int own = kErrorNone;
        {
            FactorizationRunning running;
            const bool tree = useSupernodal();
            if (tree)
                own = supernodalFactorize(pattern_, values, factor_, &common_, supernodalThreads(flops_));
            // CHOLMOD's own factorization when asked for, and should its
            // analysis not have the form the tree-parallel code relies on.
            if (!tree || own == kErrorInternal) {
                own = kErrorNone;
                BlasThreads threads(blasThreadsForFactorization(flops_));
                ok = cholmod_l_factorize(&A, factor_, &common_);
            }
        }
        factorized_ = false;
        if (own != kErrorNone && own != kErrorZeroPivot) return own;
        if (!ok || common_.status < CHOLMOD_OK) return cholmodError(common_.status);
        const auto* perm = static_cast<const SuiteSparse_long*>(factor_->Perm);
        if (common_.status == CHOLMOD_NOT_POSDEF || factor_->minor < factor_->n) {
            iparm[29] = static_cast<int>(perm[std::min<std::size_t>(factor_->minor, factor_->n - 1)]);
            return kErrorZeroPivot;
        }
        // Relative pivot test: d_k = L_kk^2 is the Schur complement of A_kk;
        // a rigid-body motion or mechanism makes it vanish to rounding.
        const double eps = std::pow(10.0, -static_cast<double>(pivotExponent));
        const auto* super = static_cast<const SuiteSparse_long*>(factor_->super);
        const auto* pi = static_cast<const SuiteSparse_long*>(factor_->pi);
        const auto* px = static_cast<const SuiteSparse_long*>(factor_->px);
        const auto* x = static_cast<const double*>(factor_->x);
        worstRatio_ = 0.0;
        worstEquation_ = -1;
        for (std::size_t s = 0; s < factor_->nsuper; ++s) {
            const SuiteSparse_long first = super[s];
            const SuiteSparse_long columns = super[s + 1] - first;
            const SuiteSparse_long rows = pi[s + 1] - pi[s];
            for (SuiteSparse_long j = 0; j < columns; ++j) {
                const double l = x[px[s] + j * rows + j];
                const SuiteSparse_long equation = perm[first + j];
                if (!(l * l > eps * diag[equation])) {
                    iparm[29] = static_cast<int>(equation);
                    return kErrorZeroPivot;
                }
                // The worst ratio of the matrix's diagonal to the factor's:
                // how much of an equation's own stiffness the equations
                // eliminated before it left over.
                const double ratio = diag[equation] / (l * l);
                if (ratio > worstRatio_) {
                    worstRatio_ = ratio;
                    worstEquation_ = static_cast<int>(equation);
                }
            }
        }
        factorized_ = true;
        iparm[21] = pattern_.n;
        iparm[22] = 0;
        return kErrorNone;
    }

    int solve(double* rhs, int nrhs) override {
        if (!factorized_) return kErrorInput;
        // A large factor is solved with across its tree; a small one by
        // CHOLMOD, whose solution has no threads to start.
        const double entries = static_cast<double>(factor_->xsize);
        if (entries >= kTreeSolutionEntries && treeSolutionChosen()) {
            if (!tree_ && !treeRefused_) {
                tree_ = TreeSolution::prepare(factor_);
                treeRefused_ = !tree_;
            }
            if (tree_) {
                tree_->solve(rhs, nrhs, treeSolutionThreads(entries));
                return kErrorNone;
            }
        }
        cholmod_dense B{};
        B.nrow = static_cast<std::size_t>(pattern_.n);
        B.ncol = static_cast<std::size_t>(nrhs);
        B.nzmax = B.nrow * B.ncol;
        B.d = B.nrow;
        B.x = rhs;
        B.xtype = CHOLMOD_REAL;
        B.dtype = CHOLMOD_DOUBLE;
        cholmod_dense* X = nullptr;
        int ok;
        {
            BlasThreads threads(blasThreadsForFactorization(flops_ / 50.0));
            ok = cholmod_l_solve2(CHOLMOD_A, factor_, &B, nullptr, &X, nullptr, &Y_, &E_, &common_);
        }
        if (!ok || X == nullptr) return cholmodError(common_.status);
        std::copy_n(static_cast<const double*>(X->x), B.nzmax, rhs);
        cholmod_l_free_dense(&X, &common_);
        return kErrorNone;
    }

    void releaseFactor() override {
        // CHOLMOD keeps symbolic and numeric parts in one object: turn it back
        // into a symbolic factor by dropping the values.
        tree_.reset();
        if (factor_ != nullptr && factorized_) cholmod_l_change_factor(CHOLMOD_PATTERN, 0, 1, 1, 1, factor_, &common_);
        factorized_ = false;
    }

    bool analysed() const override { return factor_ != nullptr; }
    bool factorized() const override { return factorized_; }
    bool pivotRatio(double& ratio, int& equation) const override {
        if (!factorized_) return false;
        ratio = worstRatio_;
        equation = worstEquation_;
        return true;
    }

private:
    cholmod_sparse header(double* values) { return cholmodHeader(pattern_, values); }

    void releaseAll() {
        tree_.reset();
        if (factor_ != nullptr) cholmod_l_free_factor(&factor_, &common_);
        if (Y_ != nullptr) cholmod_l_free_dense(&Y_, &common_);
        if (E_ != nullptr) cholmod_l_free_dense(&E_, &common_);
        factorized_ = false;
    }

    cholmod_common common_{};
    bool started_ = false;
    UpperPattern pattern_;
    cholmod_factor* factor_ = nullptr;
    cholmod_dense* Y_ = nullptr;  // solve workspaces kept between solutions
    cholmod_dense* E_ = nullptr;
    std::unique_ptr<TreeSolution> tree_;  // prepared at the first solution with a factor
    bool treeRefused_ = false;            // the factor has not the form it needs
    bool factorized_ = false;
    double flops_ = 0.0;
    double factorBytes_ = 0.0;
    double worstRatio_ = 0.0;  // largest A_kk / L_kk^2 of the factorization
    int worstEquation_ = -1;   // and its equation
};

}  // namespace

DirectSolver* newCholeskySolver() { return new CholeskySolver(); }

}  // namespace mathlib::detail
