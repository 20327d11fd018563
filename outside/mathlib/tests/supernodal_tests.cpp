// The tree-parallel supernodal Cholesky factorization against CHOLMOD's own
// numerical factorization of the same symbolic analysis (entry by entry),
// against dense LAPACK (solutions), on matrices whose supernodes take several
// shapes; the failing equation of a matrix that is not positive definite; a
// stop request during a large factorization.
#include "outside/thread_limit.h"
#include "../internal.h"
#include "fe_models.h"
#include "test_matrices.h"
#include "testing/address_space_limit.h"

#include <cholmod.h>
#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

using mathlib_test::Csr;
using Int = SuiteSparse_long;

Csr fromFe(const fe_models::Csr& m) {
    Csr c;
    c.n = m.n;
    c.ia = m.ia;
    c.ja = m.ja;
    c.a = m.k;
    return c;
}

// Random sparse symmetric matrix, diagonally dominant: irregular supernodes.
Csr randomSpd(int n, int perRow, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> column(0, n - 1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    mathlib_test::Builder b(n);
    std::vector<double> rowSum(n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < perRow; ++k) {
            const int j = column(rng);
            if (j == i) continue;
            const double v = value(rng);
            b.add(i, j, v);
            rowSum[i] += std::abs(v);
            rowSum[j] += std::abs(v);
        }
    for (int i = 0; i < n; ++i) b.add(i, i, rowSum[i] + 1.0 + 0.1 * i);
    return b.build();
}

// Many small independent blocks: a forest of many small subtrees.
Csr forest(int blocks, int size) {
    mathlib_test::Builder b(blocks * size);
    for (int k = 0; k < blocks; ++k)
        for (int i = 0; i < size; ++i) {
            const int row = k * size + i;
            b.add(row, row, 4.0 + 0.01 * k);
            if (i + 1 < size) b.add(row, row + 1, -1.0);
            if (i + 2 < size) b.add(row, row + 2, -0.5);
        }
    return b.build();
}

// Dense symmetric positive definite: one supernode, factored by the team in
// panels.
Csr denseSpd(int n) {
    mathlib_test::Builder b(n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) b.add(i, j, i == j ? n + 1.0 : 1.0 / (1.0 + i + j));
    return b.build();
}

// Independent 2D grids all coupled to a dense border: a large root supernode
// that gathers updates from many descendants, factored by the team.
Csr borderedBlocks(int blocks, int side, int border, unsigned seed) {
    std::mt19937 rng(seed);
    const int inner = blocks * side * side, n = inner + border;
    std::uniform_int_distribution<int> pick(inner, n - 1);
    mathlib_test::Builder b(n);
    for (int k = 0; k < blocks; ++k)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int i = k * side * side + y * side + x;
                b.add(i, i, 6.0);
                if (x + 1 < side) b.add(i, i + 1, -1.0);
                if (y + 1 < side) b.add(i, i + side, -1.0);
                if (x == 0) b.add(i, pick(rng), -0.5);
            }
    for (int i = inner; i < n; ++i)
        for (int j = i; j < n; ++j) b.add(i, j, i == j ? 2.0 * border : 1.0 / (1.0 + j - i));
    return b.build();
}

// CHOLMOD set up as the Cholesky solver sets it up.
class Cholmod {
public:
    Cholmod() {
        mathlib::detail::startCholmod(&c);
        c.supernodal = CHOLMOD_SUPERNODAL;
        c.final_ll = 1;
        c.quick_return_if_not_posdef = 1;
        c.nmethods = 1;
        c.method[0].ordering = CHOLMOD_METIS;
        c.postorder = 1;
    }
    ~Cholmod() { cholmod_l_finish(&c); }
    cholmod_sparse header(const mathlib::detail::UpperPattern& p, const double* values) {
        return mathlib::detail::cholmodHeader(p, const_cast<double*>(values));
    }
    cholmod_common c{};
};

struct Pair {
    Cholmod cm;
    mathlib::detail::UpperPattern pattern;
    cholmod_factor* reference = nullptr;  // CHOLMOD's numerical factorization
    cholmod_factor* own = nullptr;        // ours over a copy of the same analysis
    int ownError = -99;
    ~Pair() {
        if (reference != nullptr) cholmod_l_free_factor(&reference, &cm.c);
        if (own != nullptr) cholmod_l_free_factor(&own, &cm.c);
    }
};

void factorBoth(const Csr& m, int threads, Pair& pair) {
    ASSERT_EQ(mathlib::detail::readUpperPattern(m.n, m.ia.data(), m.ja.data(), 1, pair.pattern), 0);
    cholmod_sparse pattern = pair.cm.header(pair.pattern, nullptr);
    pair.reference = cholmod_l_analyze(&pattern, &pair.cm.c);
    ASSERT_NE(pair.reference, nullptr);
    pair.own = cholmod_l_copy_factor(pair.reference, &pair.cm.c);
    ASSERT_NE(pair.own, nullptr);
    cholmod_sparse a = pair.cm.header(pair.pattern, m.a.data());
    cholmod_l_factorize(&a, pair.reference, &pair.cm.c);
    pair.ownError = mathlib::detail::supernodalFactorize(pair.pattern, m.a.data(), pair.own, &pair.cm.c, threads);
}

// Largest difference of the lower trapezoids of the supernodes, relative to
// the largest entry of the column.
double factorDifference(const cholmod_factor* a, const cholmod_factor* b) {
    const auto* super = static_cast<const Int*>(a->super);
    const auto* pi = static_cast<const Int*>(a->pi);
    const auto* px = static_cast<const Int*>(a->px);
    const auto* xa = static_cast<const double*>(a->x);
    const auto* xb = static_cast<const double*>(b->x);
    double worst = 0.0;
    for (std::size_t s = 0; s < a->nsuper; ++s) {
        const Int columns = super[s + 1] - super[s], rows = pi[s + 1] - pi[s];
        for (Int j = 0; j < columns; ++j) {
            double scale = 0.0, diff = 0.0;
            for (Int i = j; i < rows; ++i) {
                const Int at = px[s] + j * rows + i;
                scale = std::max(scale, std::abs(xa[at]));
                diff = std::max(diff, std::abs(xa[at] - xb[at]));
            }
            worst = std::max(worst, diff / scale);
        }
    }
    return worst;
}

struct Case {
    const char* name;
    Csr matrix;
    double tolerance = 1e-12;  // rounding differs by the order of the updates
};

std::vector<Case> cases() {
    return {
        {"hexahedral block 5x5x5", fromFe(fe_models::hexBlock(5, 5, 5))},
        {"hexahedral block 10x10x10", fromFe(fe_models::hexBlock(10, 10, 10))},
        // Translations and rotations side by side: a wider spread of magnitudes.
        {"shell plate 12x12", fromFe(fe_models::shellPlate(12, 12)), 2e-11},
        {"random sparse 400", randomSpd(400, 3, 7)},
        {"random sparse 2000", randomSpd(2000, 2, 11)},
        {"2D Laplacian 45x45", mathlib_test::laplacian2d(45, 45)},
        {"1D Laplacian 500", mathlib_test::laplacian1d(500)},
        {"forest of 300 blocks", forest(300, 7)},
        {"dense 450", denseSpd(450)},
        {"grids bordered by a dense block", borderedBlocks(40, 12, 500, 5)},
        {"one equation", mathlib_test::diagonal({2.5})},
    };
}

}  // namespace

// Every case on 1, 3 and 8 threads: the factor agrees with CHOLMOD's, and
// CHOLMOD's solution with it agrees with dense LAPACK on the small cases.
TEST(Supernodal, AgreesWithCholmodAndDenseLapack) {
    for (const auto& c : cases()) {
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            Pair pair;
            factorBoth(c.matrix, threads, pair);
            ASSERT_EQ(pair.ownError, mathlib::kErrorNone);
            ASSERT_EQ(pair.reference->minor, pair.reference->n);
            EXPECT_EQ(pair.own->minor, pair.own->n);
            EXPECT_LT(factorDifference(pair.reference, pair.own), c.tolerance);

            const int n = c.matrix.n;
            if (n > 800) continue;
            std::vector<double> b(n);
            for (int i = 0; i < n; ++i) b[i] = std::sin(1.0 + i);
            cholmod_dense rhs{};
            rhs.nrow = rhs.d = rhs.nzmax = static_cast<std::size_t>(n);
            rhs.ncol = 1;
            rhs.x = b.data();
            rhs.xtype = CHOLMOD_REAL;
            rhs.dtype = CHOLMOD_DOUBLE;
            cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, pair.own, &rhs, &pair.cm.c);
            ASSERT_NE(x, nullptr);
            std::vector<double> dense = c.matrix.dense(), exact = b;
            ASSERT_EQ(LAPACKE_dposv(LAPACK_ROW_MAJOR, 'U', n, 1, dense.data(), n, exact.data(), 1), 0);
            double worst = 0.0, scale = 0.0;
            for (int i = 0; i < n; ++i) {
                worst = std::max(worst, std::abs(static_cast<double*>(x->x)[i] - exact[i]));
                scale = std::max(scale, std::abs(exact[i]));
            }
            EXPECT_LT(worst, 1e-10 * scale);
            cholmod_l_free_dense(&x, &pair.cm.c);
        }
    }
}

// An uneven elimination tree: a 3D grid (a heavy subtree with large
// separators), a 2D grid and a row of small independent blocks (light ones),
// all coupled to a dense border of 420 equations (the root, wider than two
// tiles of the top's factorization). The top supernodes, cut into tiles whose
// steps overlap the subtrees still running, must give the factor CHOLMOD
// gives and the solution dense LAPACK gives; and the same factor to the last
// bit when run again on the same number of threads.
TEST(Supernodal, UnevenTreeAgreesWithDenseLapackAndRepeatsExactly) {
    const int side = 12, grid = 18, blocks = 20, size = 5, border = 420;
    const int cube = side * side * side, flat = grid * grid, n = cube + flat + blocks * size + border;
    mathlib_test::Builder b(n);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(n - border, n - 1);
    auto cubeId = [&](int x, int y, int z) { return (z * side + y) * side + x; };
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int i = cubeId(x, y, z);
                b.add(i, i, 6.5);
                if (x + 1 < side) b.add(i, cubeId(x + 1, y, z), -1.0);
                if (y + 1 < side) b.add(i, cubeId(x, y + 1, z), -1.0);
                if (z + 1 < side) b.add(i, cubeId(x, y, z + 1), -1.0);
                if (z == side - 1) b.add(i, pick(rng), -0.25);
            }
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x) {
            const int i = cube + y * grid + x;
            b.add(i, i, 4.5);
            if (x + 1 < grid) b.add(i, i + 1, -1.0);
            if (y + 1 < grid) b.add(i, i + grid, -1.0);
            if (x == 0) b.add(i, pick(rng), -0.25);
        }
    for (int k = 0; k < blocks; ++k)
        for (int i = 0; i < size; ++i) {
            const int row = cube + flat + k * size + i;
            b.add(row, row, 3.0);
            if (i + 1 < size) b.add(row, row + 1, -1.0);
            if (i == 0) b.add(row, pick(rng), -0.25);
        }
    for (int i = n - border; i < n; ++i)
        for (int j = i; j < n; ++j) b.add(i, j, i == j ? 2.0 * border : 1.0 / (1.0 + j - i));
    const Csr m = b.build();

    std::vector<double> rhs(n);
    for (int i = 0; i < n; ++i) rhs[i] = std::cos(0.5 + i);
    std::vector<double> dense = m.dense(), exact = rhs;
    ASSERT_EQ(LAPACKE_dposv(LAPACK_ROW_MAJOR, 'U', n, 1, dense.data(), n, exact.data(), 1), 0);
    double scale = 0.0;
    for (double v : exact) scale = std::max(scale, std::abs(v));

    for (int threads : {2, 5, 16}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        Pair pair;
        factorBoth(m, threads, pair);
        ASSERT_EQ(pair.ownError, mathlib::kErrorNone);
        EXPECT_LT(factorDifference(pair.reference, pair.own), 1e-12);
        cholmod_dense d{};
        d.nrow = d.d = d.nzmax = static_cast<std::size_t>(n);
        d.ncol = 1;
        d.x = rhs.data();
        d.xtype = CHOLMOD_REAL;
        d.dtype = CHOLMOD_DOUBLE;
        cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, pair.own, &d, &pair.cm.c);
        ASSERT_NE(x, nullptr);
        double worst = 0.0;
        for (int i = 0; i < n; ++i) worst = std::max(worst, std::abs(static_cast<double*>(x->x)[i] - exact[i]));
        EXPECT_LT(worst, 1e-10 * scale);
        cholmod_l_free_dense(&x, &pair.cm.c);

        const std::size_t values = pair.own->xsize;
        const auto* first = static_cast<const double*>(pair.own->x);
        for (int again = 0; again < 3; ++again) {
            Pair repeat;
            factorBoth(m, threads, repeat);
            ASSERT_EQ(repeat.ownError, mathlib::kErrorNone);
            ASSERT_EQ(repeat.own->xsize, values);
            EXPECT_EQ(std::memcmp(first, repeat.own->x, values * sizeof(double)), 0);
        }
    }
}

// Solutions across the factor's tree, of one, five and eleven right-hand
// sides (several go by rows in blocks of eight and four, padded with zero
// columns) on 1, 3 and 8 threads: they agree with CHOLMOD's solution with
// the same factor (and with dense LAPACK on the small cases), and are the
// same to the last bit whatever the number of threads. The 20x20x20 block's
// top supernodes are large enough to be solved by the threads together.
TEST(Supernodal, TreeSolutionAgreesWithCholmodOnAnyNumberOfThreads) {
    auto all = cases();
    all.push_back({"hexahedral block 16x16x16", fromFe(fe_models::hexBlock(16, 16, 16))});
    all.push_back({"hexahedral block 20x20x20", fromFe(fe_models::hexBlock(20, 20, 20))});
    for (const auto& c : all) {
        SCOPED_TRACE(c.name);
        Pair pair;
        factorBoth(c.matrix, 4, pair);
        ASSERT_EQ(pair.ownError, mathlib::kErrorNone);
        std::unique_ptr<mathlib::detail::TreeSolution> tree = mathlib::detail::TreeSolution::prepare(pair.own);
        ASSERT_NE(tree, nullptr);
        const int n = c.matrix.n;
        for (int nrhs : {1, 5, 11}) {
            std::vector<double> b(static_cast<std::size_t>(n) * nrhs);
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(1.0 + static_cast<double>(i));
            cholmod_dense rhs{};
            rhs.nrow = rhs.d = static_cast<std::size_t>(n);
            rhs.ncol = static_cast<std::size_t>(nrhs);
            rhs.nzmax = b.size();
            rhs.x = b.data();
            rhs.xtype = CHOLMOD_REAL;
            rhs.dtype = CHOLMOD_DOUBLE;
            cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, pair.own, &rhs, &pair.cm.c);
            ASSERT_NE(x, nullptr);
            const auto* reference = static_cast<const double*>(x->x);
            std::vector<double> first;
            for (int threads : {1, 3, 8}) {
                SCOPED_TRACE("nrhs " + std::to_string(nrhs) + ", threads " + std::to_string(threads));
                std::vector<double> mine = b;
                tree->solve(mine.data(), nrhs, threads);
                double worst = 0.0, scale = 0.0;
                for (std::size_t i = 0; i < b.size(); ++i) {
                    worst = std::max(worst, std::abs(mine[i] - reference[i]));
                    scale = std::max(scale, std::abs(reference[i]));
                }
                EXPECT_LT(worst, 1e-10 * scale);
                if (first.empty())
                    first = mine;
                else
                    EXPECT_EQ(mine, first);
            }
            cholmod_l_free_dense(&x, &pair.cm.c);
            if (n > 800) continue;
            std::vector<double> dense = c.matrix.dense(), exact(b.size());
            for (int k = 0; k < nrhs; ++k)  // row-major right-hand sides for LAPACKE
                for (int i = 0; i < n; ++i) exact[static_cast<std::size_t>(i) * nrhs + k] = b[static_cast<std::size_t>(k) * n + i];
            ASSERT_EQ(LAPACKE_dposv(LAPACK_ROW_MAJOR, 'U', n, nrhs, dense.data(), n, exact.data(), nrhs), 0);
            double worst = 0.0, scale = 0.0;
            for (int k = 0; k < nrhs; ++k)
                for (int i = 0; i < n; ++i) {
                    const double e = exact[static_cast<std::size_t>(i) * nrhs + k];
                    worst = std::max(worst, std::abs(first[static_cast<std::size_t>(k) * n + i] - e));
                    scale = std::max(scale, std::abs(e));
                }
            EXPECT_LT(worst, 1e-10 * scale);
        }
    }
}

// Through the Cholesky solver: a large factor is solved with across its
// tree, and after the factor is released and the same pattern factored with
// other values the solution is that of the new values (nothing of the old
// factor is kept).
TEST(Supernodal, CholeskySolverSolvesWithTheCurrentFactor) {
    const Csr m = fromFe(fe_models::hexBlock(16, 16, 16));
    mathlib::detail::UpperPattern pattern;
    ASSERT_EQ(mathlib::detail::readUpperPattern(m.n, m.ia.data(), m.ja.data(), 1, pattern), 0);
    std::unique_ptr<mathlib::detail::DirectSolver> solver(mathlib::detail::newCholeskySolver());
    int iparm[64] = {};
    ASSERT_EQ(solver->analyse(pattern, 1, iparm), 0);
    ASSERT_GE(static_cast<double>(iparm[17]), 2e6);  // large enough to be solved with across the tree
    std::vector<double> b(static_cast<std::size_t>(m.n));
    for (int i = 0; i < m.n; ++i) b[static_cast<std::size_t>(i)] = std::cos(0.5 + i);
    auto solveWith = [&](const std::vector<double>& values, bool tree) {
        mathlib::detail::setTreeSolution(tree);
        EXPECT_EQ(solver->factorize(values.data(), 13, iparm), 0);
        std::vector<double> x = b;
        EXPECT_EQ(solver->solve(x.data(), 1), 0);
        mathlib::detail::setTreeSolution(true);
        return x;
    };
    std::vector<double> doubled = m.a;
    for (double& v : doubled) v *= 2.0;
    const std::vector<double> once = solveWith(m.a, true);
    solver->releaseFactor();  // the factor's values are given back and taken anew
    const std::vector<double> twice = solveWith(doubled, true);
    const std::vector<double> byCholmod = solveWith(m.a, false);
    double scale = 0.0;
    for (double v : once) scale = std::max(scale, std::abs(v));
    for (int i = 0; i < m.n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        EXPECT_NEAR(twice[k], 0.5 * once[k], 1e-10 * scale) << i;
        EXPECT_NEAR(byCholmod[k], once[k], 1e-10 * scale) << i;
    }
}

// The nested dissection of the node graph (equations with the same
// neighbours ordered as one weighted vertex) is a permutation, and fills the
// factor no more than METIS's ordering of the whole equation graph, as
// CHOLMOD computes it.
TEST(Supernodal, NodeGraphOrderingFillsAsLittleAsMetisOnTheEquations) {
    const std::vector<Case> table = {
        {"hexahedral block 12x12x12", fromFe(fe_models::hexBlock(12, 12, 12))},
        {"shell plate 40x40", fromFe(fe_models::shellPlate(40, 40))},
        {"random sparse 2000 (no two equations alike)", randomSpd(2000, 2, 11)},
        {"forest of 300 blocks", forest(300, 7)},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        mathlib::detail::UpperPattern pattern;
        ASSERT_EQ(mathlib::detail::readUpperPattern(c.matrix.n, c.matrix.ia.data(), c.matrix.ja.data(), 1, pattern), 0);
        std::vector<int> position;
        ASSERT_TRUE(mathlib::detail::metisOrdering(pattern, position));
        ASSERT_EQ(static_cast<int>(position.size()), c.matrix.n);
        std::vector<Int> order(static_cast<std::size_t>(c.matrix.n), -1);
        for (int i = 0; i < c.matrix.n; ++i) {
            ASSERT_GE(position[i], 0);
            ASSERT_LT(position[i], c.matrix.n);
            ASSERT_EQ(order[static_cast<std::size_t>(position[i])], -1) << "position taken twice";
            order[static_cast<std::size_t>(position[i])] = i;
        }
        Cholmod cm;
        cholmod_sparse a = cm.header(pattern, nullptr);
        cholmod_factor* byMetis = cholmod_l_analyze(&a, &cm.c);
        ASSERT_NE(byMetis, nullptr);
        const double metisFlops = cm.c.fl;
        cm.c.method[0].ordering = CHOLMOD_GIVEN;
        cholmod_factor* byNodes = cholmod_l_analyze_p(&a, order.data(), nullptr, 0, &cm.c);
        ASSERT_NE(byNodes, nullptr);
        EXPECT_LE(cm.c.fl, 1.1 * metisFlops);
        cholmod_l_free_factor(&byMetis, &cm.c);
        cholmod_l_free_factor(&byNodes, &cm.c);
    }
}

namespace {

// The principal submatrix of m without the equations `drop` names.
template <class Drop>
Csr withoutEquations(const Csr& m, Drop drop) {
    std::vector<int> newIndex(static_cast<std::size_t>(m.n), -1);
    int kept = 0;
    for (int i = 0; i < m.n; ++i)
        if (!drop(i)) newIndex[static_cast<std::size_t>(i)] = kept++;
    mathlib_test::Builder b(kept);
    for (int i = 0; i < m.n; ++i)
        for (int k = m.ia[i] - 1; k < m.ia[i + 1] - 1; ++k) {
            const int r = newIndex[static_cast<std::size_t>(i)], c = newIndex[static_cast<std::size_t>(m.ja[k] - 1)];
            if (r >= 0 && c >= 0) b.add(r, c, m.a[k]);
        }
    return b.build();
}

}  // namespace

// The analysis runs on the graph of the groups of equations with the same
// neighbours and is spread to the equations. Its factor must be a valid
// supernodal analysis of the equations' own pattern: a permutation, every
// entry of the matrix inside the supernodes' rows, the fill (number of
// entries and operations) CHOLMOD finds on the whole pattern in the same
// order, also where groups differ in size (the DOFs of nodes with some of
// them constrained), and factors that
// CHOLMOD's own numerical factorization and ours compute alike and that
// solve as dense LAPACK does.
TEST(Supernodal, AnalysisOfNodeGroupsIsTheAnalysisOfTheEquations) {
    struct Grouped {
        const char* name;
        Csr matrix;
    };
    const Csr plate = fromFe(fe_models::shellPlate(12, 12));
    const std::vector<Grouped> table = {
        {"hexahedral block 6x6x6 (three per node)", fromFe(fe_models::hexBlock(6, 6, 6))},
        {"shell plate 12x12 (six per node)", plate},
        {"shell plate with some rotations dropped (groups of four, five and six)",
         withoutEquations(plate, [](int i) { return (i % 6 == 5 && (i / 6) % 3 == 0) || (i % 6 == 4 && (i / 6) % 7 == 0); })},
        {"random sparse 400 (no two equations alike)", randomSpd(400, 3, 7)},
        {"forest of 300 blocks", forest(300, 7)},
        {"grids bordered by a dense block", borderedBlocks(10, 8, 60, 5)},
        {"one equation", mathlib_test::diagonal({2.5})},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        const int n = c.matrix.n;
        mathlib::detail::UpperPattern pattern;
        ASSERT_EQ(mathlib::detail::readUpperPattern(n, c.matrix.ia.data(), c.matrix.ja.data(), 1, pattern), 0);
        Cholmod cm;
        int iparm[64] = {};
        double bytes = 0.0;
        cholmod_factor* grouped = mathlib::detail::analyseSupernodal(pattern, 2, &cm.c, iparm, bytes);
        ASSERT_NE(grouped, nullptr);
        ASSERT_TRUE(grouped->is_super);
        const double groupedEntries = cm.c.lnz, groupedFlops = cm.c.fl;

        const auto* perm = static_cast<const Int*>(grouped->Perm);
        std::vector<Int> position(static_cast<std::size_t>(n), -1);
        for (int k = 0; k < n; ++k) {
            ASSERT_GE(perm[k], 0);
            ASSERT_LT(perm[k], n);
            ASSERT_EQ(position[static_cast<std::size_t>(perm[k])], -1) << "equation placed twice";
            position[static_cast<std::size_t>(perm[k])] = k;
        }
        // Every entry of P A P' in the rows of the supernode of its column.
        const auto* super = static_cast<const Int*>(grouped->super);
        const auto* pi = static_cast<const Int*>(grouped->pi);
        const auto* rows = static_cast<const Int*>(grouped->s);
        ASSERT_EQ(super[grouped->nsuper], n);
        std::vector<Int> superOf(static_cast<std::size_t>(n));
        for (std::size_t s = 0; s < grouped->nsuper; ++s) {
            ASSERT_LT(super[s], super[s + 1]);
            for (Int j = super[s]; j < super[s + 1]; ++j) {
                superOf[static_cast<std::size_t>(j)] = static_cast<Int>(s);
                EXPECT_EQ(rows[pi[s] + (j - super[s])], j) << "a supernode's rows begin with its columns";
            }
            EXPECT_TRUE(std::is_sorted(rows + pi[s], rows + pi[s + 1]));
        }
        for (int i = 0; i < n; ++i)
            for (std::int64_t k = pattern.start[i]; k < pattern.start[i + 1]; ++k) {
                const Int a = position[static_cast<std::size_t>(i)], b = position[static_cast<std::size_t>(pattern.index[k])];
                const Int row = std::max(a, b), col = std::min(a, b), s = superOf[static_cast<std::size_t>(col)];
                EXPECT_TRUE(std::binary_search(rows + pi[s], rows + pi[s + 1], row)) << "entry " << i << ", " << pattern.index[k];
            }
        // CHOLMOD's analysis of the whole pattern in the same order.
        cholmod_sparse a = cm.header(pattern, nullptr);
        cm.c.method[0].ordering = CHOLMOD_GIVEN;
        cholmod_factor* whole = cholmod_l_analyze_p(&a, const_cast<Int*>(perm), nullptr, 0, &cm.c);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(groupedEntries, cm.c.lnz);
        EXPECT_EQ(groupedFlops, cm.c.fl);
        cholmod_l_free_factor(&whole, &cm.c);

        // CHOLMOD's numerical factorization and ours over the grouped
        // analysis, and a solution against dense LAPACK.
        cholmod_factor* own = cholmod_l_copy_factor(grouped, &cm.c);
        ASSERT_NE(own, nullptr);
        cholmod_sparse values = cm.header(pattern, c.matrix.a.data());
        ASSERT_TRUE(cholmod_l_factorize(&values, grouped, &cm.c));
        ASSERT_EQ(grouped->minor, grouped->n);
        ASSERT_EQ(mathlib::detail::supernodalFactorize(pattern, c.matrix.a.data(), own, &cm.c, 3), mathlib::kErrorNone);
        EXPECT_LT(factorDifference(grouped, own), 2e-11);
        std::vector<double> b(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::sin(1.0 + i);
        cholmod_dense rhs{};
        rhs.nrow = rhs.d = rhs.nzmax = static_cast<std::size_t>(n);
        rhs.ncol = 1;
        rhs.x = b.data();
        rhs.xtype = CHOLMOD_REAL;
        rhs.dtype = CHOLMOD_DOUBLE;
        cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, own, &rhs, &cm.c);
        ASSERT_NE(x, nullptr);
        std::vector<double> dense = c.matrix.dense(), exact = b;
        ASSERT_EQ(LAPACKE_dposv(LAPACK_ROW_MAJOR, 'U', n, 1, dense.data(), n, exact.data(), 1), 0);
        double worst = 0.0, scale = 0.0;
        for (int i = 0; i < n; ++i) {
            worst = std::max(worst, std::abs(static_cast<double*>(x->x)[i] - exact[static_cast<std::size_t>(i)]));
            scale = std::max(scale, std::abs(exact[static_cast<std::size_t>(i)]));
        }
        EXPECT_LT(worst, 1e-10 * scale);
        cholmod_l_free_dense(&x, &cm.c);
        cholmod_l_free_factor(&own, &cm.c);
        cholmod_l_free_factor(&grouped, &cm.c);
    }
}

// A matrix that is not positive definite: the same failing column as
// CHOLMOD's, and through the solver the same failing equation whichever
// factorization runs.
TEST(Supernodal, NotPositiveDefiniteFailsAtTheSameColumn) {
    struct Indefinite {
        const char* name;
        Csr matrix;
    };
    std::vector<Indefinite> table;
    {
        Csr m = mathlib_test::laplacian2d(40, 40);  // eigenvalues in (0, 8)
        for (int i = 0; i < m.n; ++i) m.a[m.ia[i] - 1] -= 1.0;
        table.push_back({"shifted 2D Laplacian", m});
    }
    {
        Csr m = fromFe(fe_models::hexBlock(8, 8, 8));
        m.a[m.ia[m.n / 2] - 1] *= -1.0;  // one negative diagonal entry in the middle
        table.push_back({"hexahedral block with a negative stiffness", m});
    }
    {
        Csr m = denseSpd(450);
        for (int i = 300; i < m.n; ++i) m.a[m.ia[i] - 1] = -1.0;
        table.push_back({"dense, failing in its second panel", m});
    }
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        for (int threads : {1, 8}) {
            Pair pair;
            factorBoth(t.matrix, threads, pair);
            EXPECT_EQ(pair.ownError, mathlib::kErrorZeroPivot);
            ASSERT_LT(pair.reference->minor, pair.reference->n);
            EXPECT_EQ(pair.own->minor, pair.reference->minor);
        }
        int equation[2] = {-2, -2};
        for (int which : {1, 2}) {
            mathlib::detail::setSupernodalChoice(which);
            void* pt[64] = {};
            int iparm[64] = {};
            iparm[0] = 1;
            iparm[1] = 3;
            iparm[9] = 13;
            int maxfct = 1, mnum = 1, mtype = 2, phase = 12, n = t.matrix.n, perm = 0, nrhs = 0, msg = 0, error = 0;
            mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, t.matrix.a.data(), t.matrix.ia.data(),
                             t.matrix.ja.data(), &perm, &nrhs, iparm, &msg, nullptr, nullptr, &error);
            EXPECT_EQ(error, mathlib::kErrorZeroPivot);
            equation[which - 1] = iparm[29];
            phase = -1;
            mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, nullptr, nullptr, nullptr, &perm, &nrhs, iparm,
                             &msg, nullptr, nullptr, &error);
        }
        mathlib::detail::setSupernodalChoice(0);
        EXPECT_GE(equation[0], 0);
        EXPECT_EQ(equation[0], equation[1]);
    }
}

// A stop requested while a large factorization runs, on one thread or on
// several, ends it with the stop error; the hook is called from the calling
// thread only, with steps inside the factorization from early on.
TEST(Supernodal, StopRequestEndsALargeFactorization) {
    struct Context {
        std::thread::id owner;
        std::atomic<int> foreign{0}, midway{0}, step{-1};
    };
    auto hook = [](void* data, int*, int* step, char* stage, int length) -> int {
        auto* c = static_cast<Context*>(data);
        if (std::this_thread::get_id() != c->owner) c->foreign++;
        if (std::string(stage, length) == "factorization" && *step > 0 && *step < 100) {
            c->midway++;
            c->step = *step;
            return 1;
        }
        return 0;
    };
    const Csr m = fromFe(fe_models::hexBlock(16, 16, 16));
    for (int threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        Context context;
        context.owner = std::this_thread::get_id();
        Pair pair;
        {
            mathlib::ProgressScope scope(hook, &context);
            factorBoth(m, threads, pair);
        }
        EXPECT_EQ(pair.ownError, mathlib::kErrorStopped);
        EXPECT_EQ(context.midway.load(), 1);
        EXPECT_LT(context.step.load(), 90);  // asked early, not at the end
        EXPECT_EQ(context.foreign.load(), 0);
    }
}

// With the address space nearly used up the system cannot start the team's
// threads: the factorization goes on with the members it has and gives the
// factor CHOLMOD gives, rather than ending the program or waiting for a
// member that never ran.
TEST(Supernodal, TeamThatCannotStartItsThreadsStillFactors) {
    // Under a thread cap of one (OMP_NUM_THREADS or OPENBLAS_NUM_THREADS) the
    // factorization asks for no team, and the forked child would run the
    // OpenMP runtime the parent's teams left behind.
    if (outside::threadLimit() < 2) GTEST_SKIP() << "the thread cap of this process leaves no team to start";
    const Csr m = fromFe(fe_models::hexBlock(10, 10, 10));
    // The reference and the threads' buffers of the math library are made
    // here, before the limit, as a long-running process has them. (CHOLMOD's
    // own factorization runs OpenMP teams, which a forked child cannot.)
    Pair pair;
    factorBoth(m, 4, pair);
    ASSERT_EQ(pair.ownError, mathlib::kErrorNone);
    constexpr int kThreadsStarted = 1, kFactorDiffers = 2, kFailed = 3;
    // The BLAS library's own threads stay at one: it ends the process when
    // it cannot start them.
    mathlib::detail::BlasThreads single(1);
    const testing_limits::ChildOutcome outcome = testing_limits::runLimited(24u << 20, [&] {
        if (!testing_limits::threadStartsFail(16)) return kThreadsStarted;
        std::fill_n(static_cast<double*>(pair.own->x), pair.own->xsize, 0.0);
        if (mathlib::detail::supernodalFactorize(pair.pattern, m.a.data(), pair.own, &pair.cm.c, 16) !=
            mathlib::kErrorNone)
            return kFailed;
        return factorDifference(pair.reference, pair.own) < 1e-12 ? 0 : kFactorDiffers;
    });
    ASSERT_TRUE(outcome.finished && outcome.exited) << outcome.describe();
    EXPECT_EQ(outcome.code, 0) << "1: the limit let every thread start; 2: the factor differs; 3: it failed";
}

// ---- Symmetric indefinite: L D L' with interchanges inside supernodes ----------

namespace {

// A - sigma B (B: identity when empty), same pattern.
Csr shifted(const Csr& a, const std::vector<double>& b, double sigma) {
    Csr s = a;
    for (int i = 0; i < a.n; ++i)
        for (int k = a.ia[i] - 1; k < a.ia[i + 1] - 1; ++k) {
            const bool diagonal = a.ja[k] - 1 == i;
            s.a[k] -= sigma * (b.empty() ? (diagonal ? 1.0 : 0.0) : b[k]);
        }
    return s;
}

// Eigenvalues of K x = lambda M x (M empty: the identity), ascending, by
// dense LAPACK.
std::vector<double> denseEigenvalues(const Csr& k, const std::vector<double>& m) {
    std::vector<double> a = k.dense(), lambda(static_cast<std::size_t>(k.n));
    if (m.empty()) {
        EXPECT_EQ(LAPACKE_dsyev(LAPACK_ROW_MAJOR, 'N', 'U', k.n, a.data(), k.n, lambda.data()), 0);
    } else {
        Csr mm = k;
        mm.a = m;
        std::vector<double> b = mm.dense();
        EXPECT_EQ(LAPACKE_dsygv(LAPACK_ROW_MAJOR, 1, 'N', 'U', k.n, a.data(), k.n, b.data(), k.n, lambda.data()), 0);
    }
    return lambda;
}

// The first k' >= k (one-based) with a gap above the k'-th of the ascending
// values (symmetric models have double eigenvalues), and the shift midway
// in that gap: k' values lie below it.
std::pair<int, double> gapFrom(const std::vector<double>& values, int k) {
    while (values[k] - values[k - 1] <= 1e-6 * std::abs(values[k])) ++k;
    return {k, 0.5 * (values[k - 1] + values[k])};
}

struct IndefiniteCase {
    std::string name;
    Csr matrix;
    int negative;  // eigenvalues below zero, from outside our code
};

// Symmetric, strictly diagonally dominant, with the diagonal negative on
// every third row: its inertia is the signs of its diagonal.
IndefiniteCase dominantMixedSigns(int n, unsigned seed) {
    Csr m = randomSpd(n, 3, seed);
    int negative = 0;
    for (int i = 0; i < n; i += 3) {
        m.a[m.ia[i] - 1] = -m.a[m.ia[i] - 1];  // the diagonal leads each row
        ++negative;
    }
    return {"diagonally dominant, mixed signs", m, negative};
}

std::vector<IndefiniteCase> indefiniteCases() {
    std::vector<IndefiniteCase> out;
    {
        const fe_models::Csr fe = fe_models::hexBlock(5, 5, 5);
        const auto [k, sigma] = gapFrom(denseEigenvalues(fromFe(fe), fe.m), 10);
        out.push_back({"hexahedral block K - sigma M", shifted(fromFe(fe), fe.m, sigma), k});
    }
    {
        const fe_models::Csr fe = fe_models::shellPlate(8, 8);
        const auto [k, sigma] = gapFrom(denseEigenvalues(fromFe(fe), fe.m), 13);
        out.push_back({"shell plate K - sigma M", shifted(fromFe(fe), fe.m, sigma), k});
    }
    {
        // Closed form: 4 - 2 cos(i pi / 46) - 2 cos(j pi / 46).
        std::vector<double> lambda;
        for (int i = 1; i <= 45; ++i)
            for (int j = 1; j <= 45; ++j) lambda.push_back(4.0 - 2.0 * std::cos(i * M_PI / 46) - 2.0 * std::cos(j * M_PI / 46));
        std::sort(lambda.begin(), lambda.end());
        const auto [k, sigma] = gapFrom(lambda, 40);
        out.push_back({"2D Laplacian 45x45 - sigma I", shifted(mathlib_test::laplacian2d(45, 45), {}, sigma), k});
    }
    {
        // One supernode of 450 columns: three panels, factored by the team.
        const Csr dense = denseSpd(450);
        const auto [k, sigma] = gapFrom(denseEigenvalues(dense, {}), 100);
        out.push_back({"dense 450 - sigma I", shifted(dense, {}, sigma), k});
    }
    {
        // One supernode of 1 100 columns: solved by the threads together.
        const Csr dense = denseSpd(1100);
        const auto [k, sigma] = gapFrom(denseEigenvalues(dense, {}), 300);
        out.push_back({"dense 1100 - sigma I", shifted(dense, {}, sigma), k});
    }
    out.push_back(dominantMixedSigns(3000, 17));
    return out;
}

// Relative residual of solutions x of A x = b (column-major, nrhs).
double residual(const Csr& a, const std::vector<double>& x, const std::vector<double>& b, int nrhs) {
    double worst = 0.0;
    for (int c = 0; c < nrhs; ++c) {
        const double* xc = x.data() + static_cast<std::size_t>(c) * a.n;
        const std::vector<double> ax = a.multiply(xc);
        double r = 0.0, scale = 0.0;
        for (int i = 0; i < a.n; ++i) {
            r = std::max(r, std::abs(ax[i] - b[static_cast<std::size_t>(c) * a.n + i]));
            scale = std::max(scale, std::abs(b[static_cast<std::size_t>(c) * a.n + i]));
        }
        worst = std::max(worst, r / scale);
    }
    return worst;
}

}  // namespace

// K - sigma M of solid and shell models, a shifted Laplacian, a dense matrix
// and a random one, on 1, 3 and 8 threads: the count of negative pivots is
// the number of eigenvalues below the shift (dense LAPACK, closed form, or
// diagonal dominance), without falling back; solutions of one and three
// right-hand sides agree with dense LAPACK's.
TEST(Supernodal, IndefiniteFactorCountsAndSolvesLikeDenseLapack) {
    for (const auto& c : indefiniteCases()) {
        const int n = c.matrix.n;
        mathlib::detail::UpperPattern pattern;
        ASSERT_EQ(mathlib::detail::readUpperPattern(n, c.matrix.ia.data(), c.matrix.ja.data(), 1, pattern), 0);
        // Reference solutions of three right-hand sides.
        const int nrhs = 3;
        std::vector<double> b(static_cast<std::size_t>(n) * nrhs), exact;
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(0.3 + 1.1 * static_cast<double>(i));
        {
            std::vector<double> dense = c.matrix.dense();
            exact = b;
            std::vector<lapack_int> ipiv(static_cast<std::size_t>(n));
            ASSERT_EQ(LAPACKE_dsysv(LAPACK_COL_MAJOR, 'U', n, nrhs, dense.data(), n, ipiv.data(), exact.data(), n), 0);
        }
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(c.name + ", threads " + std::to_string(threads));
            // The factorization itself: the count, and a growth of the size
            // of the matrix.
            {
                Cholmod cm;
                mathlib::detail::UpperPattern p = pattern;
                cholmod_sparse a = cm.header(p, nullptr);
                cholmod_factor* L = cholmod_l_analyze(&a, &cm.c);
                ASSERT_NE(L, nullptr);
                mathlib::detail::LdltPivots pivots;
                EXPECT_EQ(mathlib::detail::supernodalLdlt(p, c.matrix.a.data(), L, &cm.c, threads, 1e3, pivots),
                          mathlib::kErrorNone);
                EXPECT_EQ(pivots.negative, c.negative);
                EXPECT_EQ(pivots.positive, n - c.negative);
                EXPECT_LT(pivots.growth, 1e3);
                // Solutions with it across the tree, against dense LAPACK.
                std::unique_ptr<mathlib::detail::TreeSolution> tree = mathlib::detail::TreeSolution::prepare(L, &pivots);
                ASSERT_NE(tree, nullptr);
                std::vector<double> x = b;
                tree->solve(x.data(), nrhs, threads);
                double worst = 0.0, scale = 0.0;
                for (std::size_t i = 0; i < x.size(); ++i) {
                    worst = std::max(worst, std::abs(x[i] - exact[i]));
                    scale = std::max(scale, std::abs(exact[i]));
                }
                EXPECT_LT(worst, 1e-8 * scale);
                EXPECT_LT(residual(c.matrix, x, b, nrhs), 1e-10);
                cholmod_l_free_factor(&L, &cm.c);
            }
        }
        // Through the solver of the layer (its own analysis and threads).
        std::unique_ptr<mathlib::detail::DirectSolver> solver(mathlib::detail::newLdltSolver());
        int iparm[64] = {};
        ASSERT_EQ(solver->analyse(pattern, 1, iparm), 0);
        ASSERT_EQ(solver->factorize(c.matrix.a.data(), 8, iparm), 0);
        EXPECT_EQ(iparm[22], c.negative) << c.name;
        EXPECT_EQ(iparm[21], n - c.negative) << c.name;
        std::vector<double> x = b;
        ASSERT_EQ(solver->solve(x.data(), nrhs), 0);
        EXPECT_LT(residual(c.matrix, x, b, 1), 1e-10) << c.name;
    }
}

// A tridiagonal matrix with tiny diagonal entries of either sign needs
// interchanges between neighbours that the elimination order puts into
// different supernodes: the factorization gives up at the growth test, and
// the solver counts and solves by MUMPS instead. The count is checked
// against the Sturm sequence of the tridiagonal matrix.
TEST(Supernodal, IndefiniteFactorGivesWayWhereInterchangesMustCrossSupernodes) {
    const int n = 1500;
    mathlib_test::Builder builder(n);
    std::vector<double> d(n), e(n, 1.0);
    for (int i = 0; i < n; ++i) {
        d[i] = (i % 3 == 0 ? -1e-9 : 1e-9) * (1.0 + 0.001 * i);
        builder.add(i, i, d[i]);
        if (i + 1 < n) builder.add(i, i + 1, 1.0);
    }
    const Csr m = builder.build();
    // Sturm count: negative pivots of the tridiagonal recurrence with a
    // zero pivot nudged (the count is the number of eigenvalues below 0).
    int sturm = 0;
    double q = 0.0;
    for (int i = 0; i < n; ++i) {
        q = d[i] - (i > 0 ? e[i - 1] * e[i - 1] / q : 0.0);
        if (q == 0.0) q = 1e-300;
        if (q < 0.0) ++sturm;
    }
    mathlib::detail::UpperPattern pattern;
    ASSERT_EQ(mathlib::detail::readUpperPattern(n, m.ia.data(), m.ja.data(), 1, pattern), 0);
    {
        Cholmod cm;
        cholmod_sparse a = cm.header(pattern, nullptr);
        cholmod_factor* L = cholmod_l_analyze(&a, &cm.c);
        ASSERT_NE(L, nullptr);
        ASSERT_GT(L->nsuper, 1u);
        mathlib::detail::LdltPivots pivots;
        EXPECT_EQ(mathlib::detail::supernodalLdlt(pattern, m.a.data(), L, &cm.c, 3, 1e3, pivots),
                  mathlib::kErrorZeroPivot);
        cholmod_l_free_factor(&L, &cm.c);
    }
    std::unique_ptr<mathlib::detail::DirectSolver> solver(mathlib::detail::newLdltSolver());
    int iparm[64] = {};
    ASSERT_EQ(solver->analyse(pattern, 1, iparm), 0);
    for (int round = 0; round < 2; ++round) {  // the second time on the MUMPS instance already set up
        ASSERT_EQ(solver->factorize(m.a.data(), 8, iparm), 0);
        EXPECT_EQ(iparm[22], sturm);
        std::vector<double> b(n), x;
        for (int i = 0; i < n; ++i) b[i] = std::cos(0.2 * i);
        x = b;
        ASSERT_EQ(solver->solve(x.data(), 1), 0);
        EXPECT_LT(residual(m, x, b, 1), 1e-8);
    }
}

namespace {

// The update kernel of the factorization (both builds: the machine's and the
// one for any x86-64) against the product summed here, on odd sizes: fewer
// rows than its block of eight, columns that are not a multiple of its six,
// rows landing with gaps in the target. R is L's own top rows (a Cholesky
// update), a separate matrix side by side (L D L': the rows times D), or one
// with a leading dimension past its rows. Only the lower triangle (row >=
// column) of the target's mapped rows may change.
TEST(Supernodal, UpdateKernelSubtractsTheLowerTriangleOfTheProduct) {
    struct Shape {
        int r, c, k;
    };
    const Shape shapes[] = {{1, 1, 1},  {5, 3, 7},   {8, 8, 1},   {13, 6, 11}, {29, 17, 5},
                            {64, 23, 40}, {7, 7, 130}, {50, 1, 64}, {40, 40, 3}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (const Shape& s : shapes) {
        for (int kind = 0; kind < 3; ++kind) {
            for (bool plain : {false, true}) {
                SCOPED_TRACE(testing::Message() << "r " << s.r << " c " << s.c << " k " << s.k << " kind " << kind
                                                << (plain ? " plain" : " machine"));
                const std::int64_t ldl = s.r + 3;
                std::vector<double> L(static_cast<std::size_t>(ldl) * s.k);
                for (double& v : L) v = uniform(rng);
                std::vector<double> separate;
                const double* R = L.data();
                std::int64_t ldr = ldl;
                if (kind > 0) {
                    ldr = kind == 1 ? s.c : s.c + 5;
                    separate.resize(static_cast<std::size_t>(ldr) * s.k);
                    for (double& v : separate) v = uniform(rng);
                    R = separate.data();
                }
                std::vector<std::int64_t> rel(static_cast<std::size_t>(s.r));
                for (int i = 0; i < s.r; ++i) rel[i] = i + i / 3 + 1;
                const std::int64_t ldc = rel[s.r - 1] + 2;
                std::vector<double> C(static_cast<std::size_t>(ldc) * s.c);
                for (double& v : C) v = uniform(rng);
                std::vector<double> expected = C;
                std::vector<double> bound(C.size(), 0.0);
                for (int j = 0; j < s.c; ++j)
                    for (int i = j; i < s.r; ++i) {
                        long double sum = 0.0L;
                        double size = 0.0;
                        for (int q = 0; q < s.k; ++q) {
                            const double l = L[i + q * ldl], x = R[j + q * ldr];
                            sum += static_cast<long double>(l) * x;
                            size += std::abs(l * x);
                        }
                        const std::size_t at = static_cast<std::size_t>(rel[i] + j * ldc);
                        expected[at] = static_cast<double>(expected[at] - sum);
                        bound[at] = size;
                    }
                mathlib::detail::supernodeUpdateKernel(s.r, s.c, s.k, L.data(), ldl, R, ldr, C.data(), ldc,
                                                       rel.data(), plain);
                // The rounding bound of a sum of k products (k + 1 roundings of
                // at most half an ulp), and of the subtraction.
                const double u = 0.5 * std::numeric_limits<double>::epsilon();
                for (std::size_t at = 0; at < C.size(); ++at)
                    ASSERT_NEAR(C[at], expected[at], (s.k + 1) * u * bound[at] + 2 * u * std::abs(expected[at]))
                        << "at row " << at % ldc << " column " << at / ldc;
            }
        }
    }
}

}  // namespace
