// The row loop of the symmetric product for a full block of vectors (see
// blockProduct in common.cpp), on the widest vector registers the processor
// has: four doubles with AVX2, two otherwise.
//
// The eight sums of a row are held as native vectors. A vector type of all
// eight lanes, wider than the registers, is split by the compiler through
// the stack: the loop then waited on stores and reloads of its own sums and
// ran at a tenth of the memory's speed (85 ms against 8.5 ms a pass on a
// 105 000-row hexahedral stiffness matrix).
//
// This file is compiled without contraction of products and sums into fused
// multiply-adds, so every width gives each lane the same bits as the scalar
// loop for a single vector.
#include "internal.h"

#include <cstring>

namespace mathlib::detail {

namespace {

using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Quad = double __attribute__((vector_size(4 * sizeof(double))));

template <class V>
[[gnu::always_inline]] inline void rowsOfBlock(const UpperPattern& p, const double* values, const double* xt,
                                               double* yt, double* beyond, int lo, int hi) {
    constexpr int width = kMaxProductVectors;
    constexpr int lanes = sizeof(V) / sizeof(double);
    constexpr int pieces = width / lanes;
    static_assert(pieces * lanes == width);
    for (int i = lo; i < hi; ++i) {
        V xi[pieces], sum[pieces];
        for (int h = 0; h < pieces; ++h) {
            std::memcpy(&xi[h], xt + static_cast<std::size_t>(i) * width + h * lanes, sizeof(V));
            sum[h] = V{};
        }
        for (std::int64_t q = p.start[i]; q < p.start[i + 1]; ++q) {
            const std::size_t j = static_cast<std::size_t>(p.index[q]);
            const double v = values[q];
            const double* xj = xt + j * width;
            for (int h = 0; h < pieces; ++h) {
                V x;
                std::memcpy(&x, xj + h * lanes, sizeof x);
                sum[h] += v * x;
            }
            if (j != static_cast<std::size_t>(i)) {
                double* y = j < static_cast<std::size_t>(hi) ? yt + j * width : beyond + (j - hi) * width;
                for (int h = 0; h < pieces; ++h) {
                    V t;
                    std::memcpy(&t, y + h * lanes, sizeof t);
                    t += v * xi[h];
                    std::memcpy(y + h * lanes, &t, sizeof t);
                }
            }
        }
        double* yi = yt + static_cast<std::size_t>(i) * width;
        for (int h = 0; h < pieces; ++h) {
            V own;
            std::memcpy(&own, yi + h * lanes, sizeof own);
            own += sum[h];
            std::memcpy(yi + h * lanes, &own, sizeof own);
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MATHLIB_HAVE_AVX2_ROWS 1
[[gnu::target("avx2")]] void rowsOfBlockAvx2(const UpperPattern& p, const double* values, const double* xt,
                                             double* yt, double* beyond, int lo, int hi) {
    rowsOfBlock<Quad>(p, values, xt, yt, beyond, lo, hi);
}

bool haveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}
#endif

}  // namespace

void fullBlockRows(const UpperPattern& p, const double* values, const double* xt, double* yt, double* beyond, int lo,
                   int hi) {
#ifdef MATHLIB_HAVE_AVX2_ROWS
    if (haveAvx2()) {
        rowsOfBlockAvx2(p, values, xt, yt, beyond, lo, hi);
        return;
    }
#endif
    rowsOfBlock<Pair>(p, values, xt, yt, beyond, lo, hi);
}

}  // namespace mathlib::detail
