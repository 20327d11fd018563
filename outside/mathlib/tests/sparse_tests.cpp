// Sparse handles (symmetric product over the upper triangle) and vector operations.
#include "../internal.h"
#include "outside/mathlib.h"
#include "test_matrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace mathlib_test;

namespace {

// The dense product as the reference.
std::vector<double> denseProduct(const Csr& m, const std::vector<double>& x) {
    const auto d = m.dense();
    std::vector<double> y(m.n, 0.0);
    for (int i = 0; i < m.n; ++i)
        for (int j = 0; j < m.n; ++j) y[i] += d[static_cast<size_t>(i) * m.n + j] * x[j];
    return y;
}

}  // namespace

// y = alpha A x + beta y with A the mirror of the stored upper triangle, in
// both index bases, against the dense product.
TEST(SparseHandle, SymmetricUpperProductEqualsDense) {
    Builder b(30);
    for (int i = 0; i < 30; ++i) {
        b.add(i, i, 3.0 + i);
        for (int j = i + 1; j < 30; j += 4) b.add(i, j, std::sin(i + 2.0 * j));
    }
    Csr one = b.build();
    Csr zero = one.zeroBased();
    std::vector<double> x(30), y0(30);
    for (int i = 0; i < 30; ++i) {
        x[i] = std::cos(0.3 * i);
        y0[i] = 0.5 * i;
    }
    const auto ax = denseProduct(one, x);
    const mathlib::MatrixDescr descr{mathlib::kMatrixTypeSymmetric, mathlib::kFillModeUpper, mathlib::kDiagNonUnit};
    struct Case {
        Csr* m;
        mathlib::SparseIndexBase base;
        double alpha, beta;
    } cases[] = {{&one, mathlib::kIndexBaseOne, 1.0, 0.0},
                 {&zero, mathlib::kIndexBaseZero, 1.0, 0.0},
                 {&one, mathlib::kIndexBaseOne, -2.0, 0.5}};
    for (const auto& c : cases) {
        mathlib::SparseMatrixHandle h = nullptr;
        ASSERT_EQ(mathlib::sparse_d_create_csr(&h, c.base, 30, 30, c.m->ia.data(), c.m->ia.data() + 1,
                                               c.m->ja.data(), c.m->a.data()),
                  mathlib::kSparseSuccess);
        auto y = y0;
        if (c.beta == 0.0) std::fill(y.begin(), y.end(), std::nan(""));  // beta 0 must not read y
        ASSERT_EQ(mathlib::sparse_d_mv(mathlib::kOperationNonTranspose, c.alpha, h, descr, x.data(), c.beta, y.data()),
                  mathlib::kSparseSuccess);
        for (int i = 0; i < 30; ++i) EXPECT_NEAR(y[i], c.alpha * ax[i] + c.beta * y0[i], 1e-12) << i;
        EXPECT_EQ(mathlib::sparse_destroy(h), mathlib::kSparseSuccess);
    }
}

// The eigensolver's product of several vectors cuts the rows into parts run
// on several threads; each part adds the transposed terms of its rows that
// land on later parts' rows on the side, and the owners collect them.
// Couplings that reach several parts ahead, rows with no entries, 1 to 13
// parts on 1 or 4 threads (forced), 1 to 8 vectors, against the dense
// product; the result does not depend on the thread count.
TEST(SparseProduct, BlockOfVectorsOnAnyNumberOfThreadsEqualsDense) {
    const int n = 300;
    Builder b(n);
    for (int i = 0; i < n; ++i) {
        if (i % 17 == 5) continue;  // a row without entries
        b.add(i, i, 4.0 + std::cos(i));
        for (int j = i + 1; j < n; j += 7 + i % 5) b.add(i, j, std::sin(0.7 * i + 1.3 * j));
    }
    const Csr m = b.build();
    mathlib::detail::UpperPattern pattern;
    ASSERT_EQ(mathlib::detail::readUpperPattern(n, m.ia.data(), m.ja.data(), 1, pattern), 0);
    struct Restore {
        ~Restore() { mathlib::setBlasThreadsOverride(0); }
    } restore;
    mathlib::detail::ProductWork work;  // reused across calls, as the eigensolver does
    for (int parts : {1, 2, 3, 8, 13})
        for (int count : {1, 3, 8}) {
            std::vector<double> x(static_cast<size_t>(n) * count), y(x.size(), std::nan(""));
            for (size_t q = 0; q < x.size(); ++q) x[q] = std::cos(0.37 * q) + 0.1 * (q % 3);
            std::vector<double> single;
            for (int threads : {1, 4}) {
                mathlib::setBlasThreadsOverride(threads);
                mathlib::detail::blockProduct(pattern, m.a.data(), x.data(), count, y.data(), work, parts);
                for (int l = 0; l < count; ++l) {
                    const std::vector<double> xl(x.begin() + l * n, x.begin() + (l + 1) * n);
                    const auto expected = denseProduct(m, xl);
                    for (int i = 0; i < n; ++i)
                        ASSERT_NEAR(y[static_cast<size_t>(l) * n + i], expected[i],
                                    1e-12 * (1.0 + std::abs(expected[i])))
                            << parts << " parts, " << threads << " threads, " << count << " vectors, vector " << l
                            << ", row " << i;
                }
                if (single.empty())
                    single = y;
                else
                    EXPECT_EQ(y, single) << parts << " parts, " << count << " vectors";
            }
            // A full block runs on vector lanes: each lane holds to the last
            // bit what the vector alone gives.
            if (count == mathlib::detail::kMaxProductVectors)
                for (int l = 0; l < count; ++l) {
                    std::vector<double> alone(static_cast<size_t>(n));
                    mathlib::detail::blockProduct(pattern, m.a.data(), x.data() + static_cast<size_t>(l) * n, 1,
                                                  alone.data(), work, parts);
                    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), single.begin() + static_cast<long>(l) * n))
                        << parts << " parts, vector " << l;
                }
        }
}

// The products' worker threads are kept for the whole process and shared:
// callers on several threads at once (the application runs analyses side by
// side), a call from inside a part, and a part that throws each get every
// part run exactly once, the exception comes back to its caller, and the
// workers go on serving calls after it.
TEST(SparseProduct, PartsOfConcurrentCallsRunOnceEach) {
    constexpr int kCallers = 4, kCalls = 300, kParts = 13;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int call = 0; call < kCalls; ++call) {
                std::vector<std::atomic<int>> hits(kParts);
                std::atomic<int> nestedHits{0};
                mathlib::detail::runParts(kParts, 8, [&](int t) {
                    hits[static_cast<size_t>(t)].fetch_add(1);
                    if (t == (c + call) % kParts && call % 10 == 0)
                        mathlib::detail::runParts(5, 8, [&](int) { nestedHits.fetch_add(1); });
                });
                for (const auto& h : hits) wrong.fetch_add(h.load() != 1);
                wrong.fetch_add(call % 10 == 0 && nestedHits.load() != 5);
            }
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);

    std::atomic<int> ran{0};
    EXPECT_THROW(mathlib::detail::runParts(8, 8,
                                           [&](int t) {
                                               ran.fetch_add(1);
                                               if (t == 3) throw std::runtime_error("part 3");
                                           }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 8);
    ran = 0;
    mathlib::detail::runParts(8, 8, [&](int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 8);
}

TEST(SparseHandle, RefusesBadArrays) {
    Csr m = laplacian1d(4);
    mathlib::SparseMatrixHandle h = reinterpret_cast<mathlib::SparseMatrixHandle>(1);
    m.ja[2] = 9;  // column outside the matrix
    EXPECT_EQ(mathlib::sparse_d_create_csr(&h, mathlib::kIndexBaseOne, 4, 4, m.ia.data(), m.ia.data() + 1,
                                           m.ja.data(), m.a.data()),
              mathlib::kSparseInvalidValue);
    EXPECT_EQ(h, nullptr);
    double x[4] = {}, y[4] = {};
    const mathlib::MatrixDescr descr{mathlib::kMatrixTypeSymmetric, mathlib::kFillModeUpper, mathlib::kDiagNonUnit};
    EXPECT_EQ(mathlib::sparse_d_mv(mathlib::kOperationNonTranspose, 1.0, nullptr, descr, x, 0.0, y),
              mathlib::kSparseNotInitialized);
    EXPECT_EQ(mathlib::sparse_destroy(nullptr), mathlib::kSparseSuccess);
}

TEST(VectorOps, AddAndSubtractInPlace) {
    std::vector<double> a{1, 2, 3}, b{10, 20, 30}, y(3);
    mathlib::vdAdd(3, a.data(), b.data(), y.data());
    EXPECT_EQ(y, (std::vector<double>{11, 22, 33}));
    mathlib::vdSub(3, a.data(), b.data(), a.data());  // y aliases a
    EXPECT_EQ(a, (std::vector<double>{-9, -18, -27}));
}
