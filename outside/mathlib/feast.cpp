// Interval eigensolver: K x = lambda B x for every lambda in [emin, emax].
//
// The method:
//   1. Find tau <= emin (or tau = 0) with W = K - tau B positive definite (a
//      Cholesky factorization with a relative pivot test). W is the inner
//      product of the Lanczos iteration and makes the pencil definite: with
//      W x = (lambda - tau) B x every eigenvalue is real, and by Sylvester's law
//      of inertia the number of negative pivots of K - sigma B is the number of
//      eigenvalues between tau and sigma. So the number of eigenvalues in
//      [emin, emax] is known exactly before iterating.
//      An inertia the caller already knows (fpm[120], fpm[121]: that of
//      K - emax B after a range search) stands for its factorization.
//   2. When tau = emin and the interval holds few eigenvalues (the lowest
//      modes above emin), the Cholesky factor of W is the shift-inverted
//      operator itself and no indefinite factorization is made at all.
//      Otherwise split the interval until each piece holds at most kLeafSize
//      eigenvalues (one more inertia count per split).
//   3. For each piece, factorize K - sigma B at its centre (LDL^T) and run
//      thick-restart Lanczos on the shift-inverted operator (K - sigma B)^-1 B,
//      which is self-adjoint in the W inner product; its eigenvalues
//      1/(lambda - sigma) are largest for the lambda nearest the centre, so
//      the piece's eigenvalues are the wanted ones. The Ritz values found in
//      the piece must number exactly the inertia count; otherwise the piece
//      is solved again with a larger subspace.
// Small problems are solved densely (LAPACK) with the same W.
#include "internal.h"

#include <cblas.h>
#include <lapacke.h>

#include <cstdint>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace mathlib {

void feastinit(int fpm[128]) {
    if (fpm == nullptr) return;
    std::fill(fpm, fpm + 128, 0);
    fpm[1] = 8;
    fpm[2] = 12;
    fpm[3] = 20;
}

namespace {

using detail::DirectSolver;
using detail::UpperPattern;

constexpr int kDenseLimit = 300;   // at most this many equations: dense LAPACK
constexpr int kLeafSize = 48;      // at most this many eigenvalues per shift
// The definite shift below an interval that starts at zero, as a fraction of
// its upper end (findDefiniteShift). Any fraction from 1e-3 to 1 gave the
// same modes of a free 40 x 40 shell plate to six digits.
constexpr double kZeroShiftFraction = 0.01;

struct Failure {
    int info;
};

// Values whose vector leaves its elements uninitialised when it is sized, so
// that a pass in parts on threads (inParts) touches its pages first.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
};
using Values = std::vector<double, UninitialisedAllocator<double>>;

// Runs part(first, count) over fixed parts of [0, size), on threads when the
// pass is large (`cost` values in all, `size` by default). For the elementwise passes over the pencil's values and the
// Lanczos basis (copies, fills, checks), whose results do not depend on the
// split: done on one thread they took 0.2 s of the range search on a 103 530-
// equation block and 0.5 s on a 332 935-equation shell panel (16 threads).
void inParts(std::int64_t size, const std::function<void(std::int64_t first, std::int64_t count)>& part,
             double cost = 0.0) {
    if (size <= 0) return;
    const std::int64_t kChunk = std::clamp<std::int64_t>(size / 64, 1, 1024);
    const std::int64_t chunks = (size + kChunk - 1) / kChunk;
    if (chunks > std::numeric_limits<int>::max()) {
        part(0, size);
        return;
    }
    detail::inRowParts(static_cast<int>(chunks), std::max(cost, static_cast<double>(size)), [&](int c0, int count) {
        const std::int64_t first = static_cast<std::int64_t>(c0) * kChunk;
        part(first, std::min(size, (static_cast<std::int64_t>(c0) + count) * kChunk) - first);
    });
}

void copyInParts(const double* from, std::int64_t size, double* to) {
    inParts(size, [&](std::int64_t first, std::int64_t count) { std::copy_n(from + first, count, to + first); });
}

// An array of doubles set to zero in parts on threads, so that its pages are
// first touched in parallel (the Lanczos basis of a 332 935-equation model
// is 200 MB: 0.1 s to clear on one thread).
class ZeroedArray {
public:
    explicit ZeroedArray(std::size_t size) : values_(new double[size]), size_(size) {
        double* v = values_.get();
        inParts(static_cast<std::int64_t>(size),
                [&](std::int64_t first, std::int64_t count) { std::fill_n(v + first, count, 0.0); });
    }
    double* data() { return values_.get(); }
    const double* data() const { return values_.get(); }
    std::size_t size() const { return size_; }
    double& operator[](std::size_t i) { return values_[i]; }

private:
    std::unique_ptr<double[]> values_;
    std::size_t size_;
};

// W = K - shift B over the pencil's pattern, into w (sized by the caller).
void formShifted(const Values& k, const Values& b, double shift, Values& w) {
    inParts(static_cast<std::int64_t>(w.size()), [&](std::int64_t first, std::int64_t count) {
        for (std::int64_t q = first; q < first + count; ++q) w[q] = k[q] - shift * b[q];
    });
}

// The floor under the Ritz value a Lanczos residual is judged against:
// eps^(2/3) times the largest Ritz value in magnitude. An absolute floor of
// eps^(2/3) made the test hang on the pencil's units: the shift-inverted
// values of a stiff pencil (eigenvalues past about 3e10) lie below it, and
// their residuals passed long before the pairs had converged.
double ritzFloor(const double* theta, int count) {
    double largest = 0.0;
    for (int i = 0; i < count; ++i) largest = std::max(largest, std::abs(theta[i]));
    return std::max(std::pow(std::numeric_limits<double>::epsilon(), 2.0 / 3.0) * largest,
                    std::numeric_limits<double>::min());
}

// K and B on the union of their patterns. `extended`: K is so ill-conditioned
// that the iteration works in extended precision where rounding would decide
// (see ExtendedArithmetic below).
struct Pencil {
    UpperPattern pattern;
    Values k, b;
    bool extended = false;
    int n() const { return pattern.n; }
};

void buildPencil(int n, const double* a, const int* ia, const int* ja, const double* bv, const int* ib,
                 const int* jb, Pencil& out) {
    UpperPattern pk, pb;
    if (a == nullptr || bv == nullptr || detail::readUpperPattern(n, ia, ja, 1, pk) != kErrorNone ||
        detail::readUpperPattern(n, ib, jb, 1, pb) != kErrorNone)
        throw Failure{203};
    std::atomic<bool> finite{true};
    auto checkFinite = [&](const double* values, std::int64_t size) {
        inParts(size, [&](std::int64_t first, std::int64_t count) {
            bool all = true;
            for (std::int64_t q = first; q < first + count; ++q) all = all && std::isfinite(values[q]);
            if (!all) finite.store(false);
        });
    };
    checkFinite(a, pk.nnz());
    checkFinite(bv, pb.nnz());
    if (!finite.load()) throw Failure{203};
    if (ia == ib && ja == jb) {
        out.pattern = std::move(pk);
        const std::int64_t nnz = out.pattern.nnz();
        // Sized without being cleared: the copies in parts touch them first.
        out.k.resize(static_cast<std::size_t>(nnz));
        out.b.resize(static_cast<std::size_t>(nnz));
        copyInParts(a, nnz, out.k.data());
        copyInParts(bv, nnz, out.b.data());
        return;
    }
    UpperPattern& p = out.pattern;
    p.n = n;
    p.start.assign(static_cast<std::size_t>(n) + 1, 0);
    p.index.clear();
    out.k.clear();
    out.b.clear();
    for (int i = 0; i < n; ++i) {
        std::int64_t u = pk.start[i], v = pb.start[i];
        while (u < pk.start[i + 1] || v < pb.start[i + 1]) {
            const std::int64_t cu = u < pk.start[i + 1] ? pk.index[u] : std::numeric_limits<std::int64_t>::max();
            const std::int64_t cv = v < pb.start[i + 1] ? pb.index[v] : std::numeric_limits<std::int64_t>::max();
            const std::int64_t c = std::min(cu, cv);
            p.index.push_back(c);
            out.k.push_back(cu == c ? a[u++] : 0.0);
            out.b.push_back(cv == c ? bv[v++] : 0.0);
        }
        p.start[i + 1] = static_cast<std::int64_t>(p.index.size());
    }
}

void check(int error) {
    if (error == kErrorNone) return;
    if (error == kErrorStopped) throw detail::StopRequested{};
    throw Failure{error == kErrorMemory ? -1 : -2};
}

void progress(const char* stage, int step) {
    if (detail::reportProgress(stage, step)) throw detail::StopRequested{};
}

// ---- Extended arithmetic for an ill-conditioned K -------------------------------
//
// The iteration from below works in the inner product of W = K - tau B, and
// the products W z of its vectors are where rounding decides when K is ill-
// conditioned: for the smooth vectors the lowest modes are made of, W z is
// the small difference of large terms (on a chain of 600 beam elements, the
// condition of K 1e12, the fourth differences of a bending line), and a
// product in double precision loses most of its digits. The block iteration
// then no longer keeps its basis W-orthonormal, its residuals stop falling
// short of the tolerance, and it ran for hundreds of restarts (the buckling
// chain of 600 elements, sometimes ending as not converged) or gave buckling
// factors 0.25 % off (2 000 elements). With the pencil marked extended, those
// products are summed in extended precision (64 significant bits), and each
// solution with the factor of W gets two steps of iterative refinement whose
// residuals are summed alike: the 600, 2 000 and 3 000 element chains then
// give Euler's load to six digits in a few dozen block solutions.

// Y = W X for `count` columns of n, or Y = F - W X when F is given, the sums
// in extended precision.
void extendedProduct(const UpperPattern& p, const double* w, const double* X, int count, double* Y,
                     const double* F = nullptr) {
    const std::size_t nn = static_cast<std::size_t>(p.n);
    std::vector<long double> sum(nn);
    for (int l = 0; l < count; ++l) {
        const double* x = X + l * nn;
        for (std::size_t i = 0; i < nn; ++i) sum[i] = F != nullptr ? F[l * nn + i] : 0.0L;
        const long double sign = F != nullptr ? -1.0L : 1.0L;
        for (int i = 0; i < p.n; ++i) {
            long double si = 0.0L;
            const long double xi = x[i];
            for (std::int64_t q = p.start[i]; q < p.start[i + 1]; ++q) {
                const std::int64_t j = p.index[q];
                const long double a = w[q];
                si += a * x[j];
                if (j != i) sum[static_cast<std::size_t>(j)] += sign * a * xi;
            }
            sum[static_cast<std::size_t>(i)] += sign * si;
        }
        for (std::size_t i = 0; i < nn; ++i) Y[l * nn + i] = static_cast<double>(sum[i]);
    }
}

// Y = W X: in extended precision for an extended pencil.
void productW(const Pencil& pencil, const double* w, const double* X, int count, double* Y, detail::ProductWork& work) {
    if (pencil.extended)
        extendedProduct(pencil.pattern, w, X, count, Y);
    else if (count == 1)
        detail::symmetricProduct(pencil.pattern, w, X, Y);
    else
        detail::blockProduct(pencil.pattern, w, X, count, Y, work);
}

// Solutions of W Z = Y (`count` columns, Y overwritten by Z) with the factor
// of W in `solver`; for an extended pencil with two steps of iterative
// refinement, the residuals Y - W Z in extended precision.
void solveW(const Pencil& pencil, DirectSolver& solver, const double* w, double* Y, int count) {
    if (!pencil.extended) {
        check(solver.solve(Y, count));
        return;
    }
    const std::size_t size = static_cast<std::size_t>(pencil.n()) * count;
    const std::vector<double> rhs(Y, Y + size);
    check(solver.solve(Y, count));
    std::vector<double> r(size);
    for (int step = 0; step < 2; ++step) {
        extendedProduct(pencil.pattern, w, Y, count, r.data(), rhs.data());
        check(solver.solve(r.data(), count));
        for (std::size_t q = 0; q < size; ++q) Y[q] += r[q];
    }
}

// Factorizations of K - sigma B over the pencil's pattern.
class Shifted {
public:
    Shifted(const Pencil& pencil, int ordering) : pencil_(pencil), values_(pencil.k.size()) {
        solver_.reset(detail::newLdltSolver());
        int iparm[64] = {};
        check(solver_->analyse(pencil.pattern, ordering, iparm));
    }

    // Factorizes at sigma; returns the number of negative pivots. An exactly
    // singular matrix (sigma on an eigenvalue) moves sigma by a relative 1e-9
    // in the given direction.
    int factorize(double& sigma, double direction, double scale) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            formShifted(pencil_.k, pencil_.b, sigma, values_);
            int iparm[64] = {};
            const int error = solver_->factorize(values_.data(), 8, iparm);
            if (error == kErrorNone) return iparm[22];
            if (error != kErrorZeroPivot) check(error);
            sigma += direction * 1e-9 * std::max(std::abs(sigma), scale) * std::pow(10.0, attempt);
        }
        throw Failure{-2};
    }

    DirectSolver& solver() { return *solver_; }

private:
    const Pencil& pencil_;
    Values values_;
    std::unique_ptr<DirectSolver> solver_;
};

// tau with K - tau B positive definite, well away from singular (a Cholesky
// pivot test at 1e-10). Tries emin itself first: then no eigenvalue lies
// below the interval's start down to tau, and the factor of W serves as the
// shift-inverted operator of a lowest-modes search. Otherwise 0 (W = K) when
// 0 is below the interval, then points further below emin. The Cholesky
// factor of the chosen W is kept in `cholesky`.
//
// An interval of a semidefinite pencil that reaches down to zero (`fromZero`:
// B positive semidefinite, emin <= 0, K positive semidefinite as every
// stiffness is) needs no eigenvalue count at its lower end: every eigenvalue
// of the pencil is at least 0. Its definite shift is 0 when K itself passes
// the pivot test (a structure that its constraints hold), and otherwise (a
// free structure, its rigid-body modes at zero) well below zero:
// tau = -kZeroShiftFraction * min(emax, the largest diagonal ratio
// K_ii / B_ii), or emin when that is lower. K - tau B with tau just below
// zero (the -1 of a frequency interval from 0 Hz) is as near singular as K:
// it passes the pivot test, but its solutions carry errors of
// eps |K| / |tau B| along the rigid-body motions, and the Lanczos iteration
// on it does not converge. With tau a fraction of the interval's own scale
// the rigid-body modes lie at 1 / |tau| and the elastic ones below, K - tau B
// is no worse conditioned than the stiffness of the structure clamped, and
// lambda = tau + 1 / mu keeps the digits of the lowest elastic modes. The
// interval is then (tau, emax].
double findDefiniteShift(const Pencil& pencil, double emin, double emax, bool fromZero, int ordering,
                         std::unique_ptr<DirectSolver>& cholesky, Values& w) {
    const double width = emax - emin;
    const double scale = std::max({std::abs(emin), std::abs(emax), 1e-300});
    // The trial steps are at most |emin|: a step from the width alone would
    // put tau, for a wide interval, so far below the spectrum that
    // lambda = tau + 1 / mu keeps none of the lowest eigenvalues' digits.
    const double delta = emin != 0.0 ? std::min(std::max(0.05 * width, 1e-6 * scale), std::abs(emin))
                                     : std::max(0.05 * width, 1e-6 * scale);
    std::vector<double> candidates{emin};
    if (fromZero) {
        double ratio = 0.0;
        for (int i = 0; i < pencil.n(); ++i) {
            const std::int64_t q = pencil.pattern.start[i];
            if (q < pencil.pattern.start[i + 1] && pencil.pattern.index[q] == i && pencil.b[q] > 0.0)
                ratio = std::max(ratio, pencil.k[q] / pencil.b[q]);
        }
        const double scale = ratio > 0.0 ? std::min(emax, ratio) : emax;
        candidates = {0.0, std::min(emin, -kZeroShiftFraction * scale), emin};
    }
    if (emin - delta >= 0.0) candidates.push_back(0.0);
    for (double f : {1.0, 10.0, 100.0, 1000.0}) candidates.push_back(emin - f * delta);
    if (emin - delta < 0.0) candidates.push_back(0.0);
    cholesky.reset(detail::newCholeskySolver());
    int iparm[64] = {};
    check(cholesky->analyse(pencil.pattern, ordering, iparm));
    w.resize(pencil.k.size());
    for (double tau : candidates) {
        formShifted(pencil.k, pencil.b, tau, w);
        progress("inertia", 0);
        const int error = cholesky->factorize(w.data(), 10, iparm);
        if (error == kErrorNone) return tau;
        if (error != kErrorZeroPivot) check(error);
    }
    throw Failure{-4};
}

// The shift-inverted operator Op = (K - sigma B)^-1 B. It is self-adjoint in
// the inner product of W = K - tau B: W Op = B + (sigma - tau) B (K - sigma
// B)^-1 B is symmetric.
class ShiftInvertOp {
public:
    ShiftInvertOp(const Pencil& pencil, DirectSolver& solver, double sigma, double tau, const Values& w,
                  int& step)
        : pencil_(pencil), solver_(solver), sigma_(sigma), tau_(tau), w_(w), step_(step) {}

    int n() const { return pencil_.n(); }

    // z = Op x, and wz = W z up to the rounding of the solution: B x when
    // sigma = tau (W Op x = B x), else by a product.
    void apply(const double* x, double* z, double* wz) {
        progress("eigensolver", step_);
        if (step_ < 99) ++step_;
        detail::symmetricProduct(pencil_.pattern, pencil_.b.data(), x, z);
        if (sigma_ == tau_) {
            std::copy_n(z, pencil_.n(), wz);
            solveW(pencil_, solver_, w_.data(), z, 1);
        } else {
            check(solver_.solve(z, 1));
            applyW(z, wz);
        }
    }

    // wx = W x by the stored values of W.
    void applyW(const double* x, double* wx) { productW(pencil_, w_.data(), x, 1, wx, work_); }

private:
    const Pencil& pencil_;
    DirectSolver& solver_;
    double sigma_, tau_;
    const Values& w_;
    int& step_;
    detail::ProductWork work_;
};

// What the Lanczos iteration returns: the wanted Ritz values theta of Op
// (eigenvalues 1 / (lambda - sigma)) with their vectors (n values each, one
// after another), whether all of them met the tolerance, and the restarts.
struct RitzPairs {
    std::vector<double> theta;
    std::vector<double> vectors;
    int restarts = 0;
    bool converged = false;
};

double dotProduct(int n, const double* x, const double* y) { return cblas_ddot(n, x, 1, y, 1); }

// Columns [0, keep) of the basis V (n x c, leading dimension n) replaced by
// V Y (Y c x keep), in place: a block of rows at a time, the row parts on
// threads.
void keptRitzVectors(int n, int c, int keep, double* V, const double* Y) {
    constexpr int kRows = 2048;
    detail::inRowParts(n, static_cast<double>(n) * (c + keep), [&](int first, int count) {
        std::vector<double> rows(static_cast<std::size_t>(kRows) * keep);
        for (int r0 = first; r0 < first + count; r0 += kRows) {
            const int height = std::min(kRows, first + count - r0);
            cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, height, keep, c, 1.0, V + r0, n, Y, c, 0.0,
                        rows.data(), height);
            for (int j = 0; j < keep; ++j)
                std::copy_n(rows.data() + static_cast<std::size_t>(j) * height, height,
                            V + static_cast<std::size_t>(j) * n + r0);
        }
    });
}

// Thick-restart Lanczos (K. Wu and H. Simon, SIAM J. Matrix Anal. Appl. 22,
// 2000) in the W inner product with full reorthogonalisation, for the nev
// Ritz values of Op that are largest (algebraically, or in magnitude with
// `largestMagnitude`). Each step costs one factor solution, one product with
// B and one with W; the W products of the basis vectors are never carried
// along (a recurrence for W V amplifies the rounding of the solutions until
// the basis is no longer orthogonal). A pair is converged when its residual
// ||Op x - theta x||_W is at most tolerance * |theta|. A restart keeps the
// wanted Ritz vectors and half of the rest, and goes on from the last
// residual.
void thickRestartLanczos(ShiftInvertOp& op, int nev, int m, bool largestMagnitude, double tolerance,
                         int maxRestarts, const std::vector<double>& start, RitzPairs& out) {
    const int n = op.n();
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> V(nn * (m + 1));
    std::vector<double> H(static_cast<std::size_t>(m + 1) * (m + 1), 0.0);  // column-major, leading dimension m + 1
    auto h = [&](int i, int j) -> double& { return H[static_cast<std::size_t>(j) * (m + 1) + i]; };
    auto column = [&](int j) { return V.data() + static_cast<std::size_t>(j) * nn; };
    std::vector<double> z(nn), wz(nn), c(static_cast<std::size_t>(m + 1));
    // Dense work with the basis in row parts on threads of our own (the
    // solutions between run on theirs).
    detail::BlasThreads threads(1);

    // Removes from z its components along V[0..j] (wz holds W z on entry, to
    // the rounding of the solution) by classical Gram-Schmidt, a second time
    // when the first pass cancels most of z (Daniel, Gragg, Kaufman and
    // Stewart); adds the coefficients removed to column `col` of H. Returns
    // the W norm left. The second pass takes its coefficients from a fresh
    // product W z, which also corrects the first pass.
    auto orthogonalise = [&](int j, int col) {
        double before = std::sqrt(std::max(dotProduct(n, z.data(), wz.data()), 0.0));
        double norm = before;
        for (int pass = 0; pass < 3; ++pass) {
            detail::tallTransposedProduct(n, j + 1, 1, V.data(), n, wz.data(), n, c.data(), j + 1);
            detail::tallProduct(n, j + 1, 1, -1.0, V.data(), n, c.data(), j + 1, 1.0, z.data(), n);
            if (col >= 0)
                for (int i = 0; i <= j; ++i) h(i, col) += c[i];
            op.applyW(z.data(), wz.data());
            norm = std::sqrt(std::max(dotProduct(n, z.data(), wz.data()), 0.0));
            if (pass > 0 && norm > 0.717 * before) break;
            before = norm;
        }
        return norm;
    };
    // A new unit vector W-orthogonal to V[0..j], into column j + 1; false when
    // none can be found (the whole space is spanned).
    auto freshVector = [&](int j, int seed) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            for (int i = 0; i < n; ++i) z[i] = std::sin(0.7 * i + 1.3 * (seed + attempt) + 0.1) + 0.01 * ((i * 7919) % 13);
            op.applyW(z.data(), wz.data());
            const double scale = std::sqrt(std::max(dotProduct(n, z.data(), wz.data()), 0.0));
            const double left = j < 0 ? scale : orthogonalise(j, -1);
            if (left > 1e-8 * scale && std::isfinite(left)) {
                for (int i = 0; i < n; ++i) column(j + 1)[i] = z[i] / left;
                return true;
            }
        }
        return false;
    };

    // The first vector: Op applied to the start, which also removes any part
    // outside the range of Op (the massless equations of a singular B).
    {
        op.apply(start.data(), z.data(), wz.data());
        op.applyW(z.data(), wz.data());
        const double norm = std::sqrt(std::max(dotProduct(n, z.data(), wz.data()), 0.0));
        if (norm > 0.0 && std::isfinite(norm)) {
            for (int i = 0; i < n; ++i) V[i] = z[i] / norm;
        } else if (!freshVector(-1, 0)) {
            return;
        }
    }

    std::vector<double> T(static_cast<std::size_t>(m) * m), theta(static_cast<std::size_t>(m));
    std::vector<int> order(static_cast<std::size_t>(m));
    int k = 0;  // Ritz vectors kept at the head of the basis
    for (int restart = 0;; ++restart) {
        for (int j = k; j < m; ++j) {
            op.apply(column(j), z.data(), wz.data());
            const double beta = orthogonalise(j, j);
            if (beta > 1e-12 * std::max(std::abs(h(j, j)), 1e-300) && std::isfinite(beta)) {
                for (int i = 0; i < n; ++i) column(j + 1)[i] = z[i] / beta;
                h(j + 1, j) = beta;
            } else {
                // An invariant subspace: go on with any new direction.
                h(j + 1, j) = 0.0;
                if (!freshVector(j, restart * m + j + 1)) {
                    m = j + 1;  // the basis spans the whole space
                    break;
                }
            }
        }
        // The Rayleigh quotient V^T W Op V: the upper triangle of H, mirrored.
        for (int j = 0; j < m; ++j)
            for (int i = 0; i <= j; ++i)
                T[static_cast<std::size_t>(j) * m + i] = T[static_cast<std::size_t>(i) * m + j] = h(i, j);
        if (LAPACKE_dsyev(LAPACK_COL_MAJOR, 'V', 'U', m, T.data(), m, theta.data()) != 0) throw Failure{-2};
        // Most wanted first.
        std::iota(order.begin(), order.begin() + m, 0);
        std::sort(order.begin(), order.begin() + m, [&](int a, int b) {
            return largestMagnitude ? std::abs(theta[a]) > std::abs(theta[b]) : theta[a] > theta[b];
        });
        const double betaM = h(m, m - 1);
        const int wanted = std::min(nev, m);
        const double floor = ritzFloor(theta.data(), m);
        int converged = 0;
        for (int r = 0; r < wanted; ++r) {
            const int q = order[r];
            const double residual = std::abs(betaM * T[static_cast<std::size_t>(q) * m + (m - 1)]);
            if (residual <= tolerance * std::max(floor, std::abs(theta[q]))) ++converged;
        }
        out.restarts = restart;
        const bool done = converged == wanted || restart >= maxRestarts || m < 2;
        // Ritz vectors V Y of the kept pairs (all wanted ones at the end).
        const int keep = done ? wanted : std::min(m - 1, std::max(wanted + (m - wanted) / 2, wanted + converged / 2));
        std::vector<double> Y(static_cast<std::size_t>(m) * keep);
        for (int r = 0; r < keep; ++r)
            std::copy_n(T.data() + static_cast<std::size_t>(order[r]) * m, m, Y.data() + static_cast<std::size_t>(r) * m);
        if (done) {
            out.theta.resize(static_cast<std::size_t>(keep));
            for (int r = 0; r < keep; ++r) out.theta[r] = theta[order[r]];
            out.vectors.assign(nn * keep, 0.0);
            detail::tallProduct(n, m, keep, 1.0, V.data(), n, Y.data(), m, 0.0, out.vectors.data(), n);
            out.converged = converged == wanted;
            return;
        }
        keptRitzVectors(n, m, keep, V.data(), Y.data());
        // The residual vector follows the kept Ritz vectors.
        std::copy_n(column(m), nn, column(keep));
        std::fill(H.begin(), H.end(), 0.0);
        for (int r = 0; r < keep; ++r) h(r, r) = theta[order[r]];
        k = keep;
    }
}

// ---- Block iteration from below ----------------------------------------------
//
// With sigma = tau the factor of W is the shift-inverted operator itself, and
// W Op = B: the Rayleigh quotient of Op in the W inner product over a basis V
// is V^T B V, exact whatever the rounding of the solutions. A factor solution
// reads the whole factor from memory whatever the number of right-hand sides
// (on the 100k hexahedral block one vector costs 0.08 s and eight 0.18 s), so
// the iteration below solves a block of kBlock vectors at a time: block
// Lanczos with full reorthogonalisation and thick restarts, the projected
// matrix formed explicitly. Its Krylov relation
//     Op V = V H + V_next R E_last^T
// (V_next the W-orthonormalised solution of the last block, R its b x b
// factor) gives the residual of a Ritz pair (theta, V s) as ||R s_last||,
// s_last the components of s along the last block.

// A fixed pseudo-random number in [-1, 1) for the index k (the splitmix64
// finaliser): the same on every run and every machine.
double unitNoise(std::uint64_t k) {
    std::uint64_t z = k + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

constexpr int kBlock = 8;
static_assert(kBlock <= detail::kMaxProductVectors);

// The block iteration gives up (the caller goes on with the single-vector
// iteration) when a new block is not of full rank: the basis spans an
// invariant subspace, which happens only for small problems.
struct BlockBreakdown {};

// The largest Ritz values theta of Op = W^-1 B (W = K - tau B, its factor in
// `solver`), as thickRestartLanczos with largestMagnitude false and
// sigma = tau. m: the basis size at most (at least nev + 2 kBlock).
// `watch`, when given, gets the wanted Ritz values (theta, largest first)
// after each block that computed them, with the blocks solved so far.
using RitzWatch = std::function<void(const double* theta, int count, int blocks)>;

void blockLanczos(const Pencil& pencil, DirectSolver& solver, const Values& w, int nev, int m,
                  double tolerance, int maxRestarts, const std::vector<double>& start, int& step, RitzPairs& out,
                  const RitzWatch* watch) {
    const int n = pencil.n();
    const std::size_t nn = static_cast<std::size_t>(n);
    constexpr int b = kBlock;
    ZeroedArray V(nn * (m + b));
    auto column = [&](int j) { return V.data() + static_cast<std::size_t>(j) * nn; };
    std::vector<double> H(static_cast<std::size_t>(m) * m, 0.0);  // column-major, leading dimension m
    auto h = [&](int i, int j) -> double& { return H[static_cast<std::size_t>(j) * m + i]; };
    ZeroedArray Z(nn * b), WZ(nn * b), BL(nn * b);
    std::vector<double> C(static_cast<std::size_t>(m + b) * b);
    detail::ProductWork productWork;
    std::vector<double> G(b * b), R(b * b), Rstep(b * b);
    // Dense work with the basis in row parts on threads of our own (the
    // solutions between run on theirs).
    detail::BlasThreads threads(1);

    // Z = Op (the block whose B products are in BL); W Z = BL up to the
    // rounding of the solution.
    int blocks = 0;
    auto solveBlock = [&] {
        ++blocks;
        progress("eigensolver", step);
        if (step < 99) ++step;
        copyInParts(BL.data(), static_cast<std::int64_t>(nn * b), Z.data());
        solveW(pencil, solver, w.data(), Z.data(), b);
    };
    // The c for which C holds V[0..c)^T BL, BL of the last append (0: none):
    // the first pass of the next orthonormalisation needs exactly that
    // product (W Z = BL for the solution Z of that block), and it reads the
    // whole basis.
    int projectionHeld = 0;
    // Z -= V[0..c) V^T (W Z); the first pass takes W Z = BL, the second a
    // fresh product. Then Z is W-orthonormalised within itself (Cholesky QR,
    // twice) into Z R^-1; R gets the factor.
    auto orthonormalise = [&](int c, bool firstFromBL) {
        const bool held = firstFromBL && c > 0 && projectionHeld == c;
        projectionHeld = 0;
        std::vector<double> before(b);
        for (int l = 0; l < b; ++l)
            before[l] = std::sqrt(std::max(dotProduct(n, Z.data() + l * nn, BL.data() + l * nn), 0.0));
        for (int pass = 0; pass < 2; ++pass) {
            const double* wz = BL.data();
            if (pass > 0 || !firstFromBL) {
                productW(pencil, w.data(), Z.data(), b, WZ.data(), productWork);
                wz = WZ.data();
            }
            if (c > 0) {
                if (!(pass == 0 && held)) detail::tallTransposedProduct(n, c, b, V.data(), n, wz, n, C.data(), c);
                detail::tallProduct(n, c, b, -1.0, V.data(), n, C.data(), c, 1.0, Z.data(), n);
            }
        }
        // The Gram matrix of the result from the product of the second pass
        // (W Z before its correction): the correction removes what the
        // rounding of the first pass left along the basis, and changes the
        // Gram matrix by its square only. On the 333k shell cover panel that
        // saves 0.4 of 2.0 s of orthonormalisation and moves the eigenvalues
        // by 3e-11. An extended pencil, whose products decide its accuracy,
        // makes the product anew.
        if (pencil.extended) productW(pencil, w.data(), Z.data(), b, WZ.data(), productWork);
        std::fill(R.begin(), R.end(), 0.0);
        for (int l = 0; l < b; ++l) R[l * b + l] = 1.0;
        for (int rep = 0; rep < 2; ++rep) {
            detail::tallTransposedProduct(n, b, b, Z.data(), n, WZ.data(), n, G.data(), b);
            for (int l = 0; l < b; ++l) {
                const double floor = rep == 0 ? 1e-10 * before[l] : 0.5;
                if (!(G[l * b + l] > floor * floor) || !std::isfinite(G[l * b + l])) throw BlockBreakdown{};
            }
            if (LAPACKE_dpotrf(LAPACK_COL_MAJOR, 'U', b, G.data(), b) != 0) throw BlockBreakdown{};
            for (int j = 0; j < b; ++j)
                for (int i = j + 1; i < b; ++i) G[j * b + i] = 0.0;
            detail::inRowParts(n, static_cast<double>(n) * 2 * b, [&](int r0, int count) {
                for (double* block : {Z.data(), WZ.data()})
                    cblas_dtrsm(CblasColMajor, CblasRight, CblasUpper, CblasNoTrans, CblasNonUnit, count, b, 1.0,
                                G.data(), b, block + r0, n);
            });
            // R = G R (the factors of both passes).
            cblas_dtrmm(CblasColMajor, CblasLeft, CblasUpper, CblasNoTrans, CblasNonUnit, b, b, 1.0, G.data(), b,
                        R.data(), b);
        }
    };
    // Appends Z as columns [c, c + b) with its B products in BL and its
    // column of the projected matrix.
    auto append = [&](int c) {
        copyInParts(Z.data(), static_cast<std::int64_t>(nn * b), column(c));
        detail::blockProduct(pencil.pattern, pencil.b.data(), column(c), b, BL.data(), productWork);
        detail::tallTransposedProduct(n, c + b, b, V.data(), n, BL.data(), n, C.data(), c + b);
        projectionHeld = c + b;
        for (int j = 0; j < b; ++j)
            for (int i = 0; i < c + b; ++i) {
                const double v = C[static_cast<std::size_t>(j) * (c + b) + i];
                if (i >= c && i > c + j) continue;  // the diagonal block from its upper triangle
                h(i, c + j) = h(c + j, i) = v;
            }
    };

    // The first block: Op applied to the start and b - 1 further fixed
    // pseudo-random vectors, which also removes any part outside the range of
    // Op (the massless equations of a singular B). Vectors that follow a
    // pattern in the equation numbers do not do here: on a flat shell plate
    // (equations numbered node by node, six to a node) the images of periodic
    // vectors came out so nearly dependent that their W-inner products,
    // computed to a relative 1e-9 against the stiff membrane and drilling
    // terms, no longer gave a positive definite Gram matrix, and every
    // search of the plate fell back to the single-vector iteration at three
    // to four times the time.
    inParts(n, [&](std::int64_t first, std::int64_t count) {
        for (int l = 0; l < b; ++l)
            for (std::int64_t i = first; i < first + count; ++i)
                Z[l * nn + i] = l == 0 ? start[i] : unitNoise(static_cast<std::uint64_t>(l) * nn + static_cast<std::uint64_t>(i));
    }, static_cast<double>(nn) * b);
    detail::blockProduct(pencil.pattern, pencil.b.data(), Z.data(), b, BL.data(), productWork);
    solveBlock();
    orthonormalise(0, false);
    append(0);
    int c = b;

    std::vector<double> T, theta;
    std::vector<int> order;
    // The Ritz pairs of V[0..c) (T the eigenvectors of H, theta the values,
    // order most wanted first); returns how many of the wanted ones meet the
    // tolerance, their residuals from R, the factor of the last solution.
    auto ritzPairs = [&](int c) {
        T.resize(static_cast<std::size_t>(c) * c);
        theta.resize(static_cast<std::size_t>(c));
        for (int j = 0; j < c; ++j)
            for (int i = 0; i < c; ++i) T[static_cast<std::size_t>(j) * c + i] = h(i, j);
        if (LAPACKE_dsyev(LAPACK_COL_MAJOR, 'V', 'U', c, T.data(), c, theta.data()) != 0) throw Failure{-2};
        order.resize(static_cast<std::size_t>(c));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int p, int q) { return theta[p] > theta[q]; });
        const int wanted = std::min(nev, c);
        const double floor = ritzFloor(theta.data(), c);
        int converged = 0;
        for (int r = 0; r < wanted; ++r) {
            const double* s = T.data() + static_cast<std::size_t>(order[r]) * c + (c - b);
            // || R s_last ||, R upper triangular.
            double rr = 0.0;
            for (int i = 0; i < b; ++i) {
                double v = 0.0;
                for (int j = i; j < b; ++j) v += R[j * b + i] * s[j];
                rr += v * v;
            }
            if (std::sqrt(rr) <= tolerance * std::max(floor, std::abs(theta[order[r]]))) ++converged;
        }
        return converged;
    };
    // The wanted Ritz pairs of V[0..c) into `out`.
    auto finish = [&](int c, int converged) {
        const int wanted = std::min(nev, c);
        std::vector<double> Y(static_cast<std::size_t>(c) * wanted);
        for (int r = 0; r < wanted; ++r)
            std::copy_n(T.data() + static_cast<std::size_t>(order[r]) * c, c, Y.data() + static_cast<std::size_t>(r) * c);
        out.theta.resize(static_cast<std::size_t>(wanted));
        for (int r = 0; r < wanted; ++r) out.theta[r] = theta[order[r]];
        out.vectors.assign(nn * wanted, 0.0);
        detail::tallProduct(n, c, wanted, 1.0, V.data(), n, Y.data(), c, 0.0, out.vectors.data(), n);
        out.converged = converged == wanted;
    };
    for (int restart = 0;; ++restart) {
        out.restarts = restart;
        // Expand until the wanted pairs converge or the basis is full; the
        // last solution is the residual block, with its factor in R. The
        // test after every block (the projected eigenproblem is small beside
        // a solution) ends the iteration at the block where the last wanted
        // pair converges rather than at the next restart: on a 55k
        // hexahedral block a restart took three block solutions, and the
        // residuals fell by about a hundred across one.
        int converged = 0;
        for (;;) {
            solveBlock();
            orthonormalise(c, true);
            if (c >= std::min(nev, m) + b || c + b > m) {
                converged = ritzPairs(c);
                if (watch != nullptr && *watch && c >= nev) {
                    std::vector<double> wanted(static_cast<std::size_t>(nev));
                    for (int r = 0; r < nev; ++r) wanted[r] = theta[order[r]];
                    (*watch)(wanted.data(), nev, blocks);
                }
                if (converged == std::min(nev, c)) {
                    finish(c, converged);
                    return;
                }
            }
            if (c + b > m) {
                copyInParts(Z.data(), static_cast<std::int64_t>(nn * b), column(c));
                break;
            }
            append(c);
            c += b;
        }
        const int wanted = std::min(nev, c);
        if (restart >= maxRestarts) {
            finish(c, converged);
            return;
        }
        const int keep = std::clamp(std::max(wanted + (c - wanted) / 2, wanted + converged / 2), wanted, m - 2 * b);
        std::vector<double> Y(static_cast<std::size_t>(c) * keep);
        for (int r = 0; r < keep; ++r)
            std::copy_n(T.data() + static_cast<std::size_t>(order[r]) * c, c, Y.data() + static_cast<std::size_t>(r) * c);
        // The kept Ritz vectors in place, one block of rows at a time; then
        // the residual block after them.
        keptRitzVectors(n, c, keep, V.data(), Y.data());
        copyInParts(column(c), static_cast<std::int64_t>(nn * b), column(keep));
        std::fill(H.begin(), H.end(), 0.0);
        for (int r = 0; r < keep; ++r) h(r, r) = theta[order[r]];
        copyInParts(column(keep), static_cast<std::int64_t>(nn * b), Z.data());
        append(keep);
        c = keep + b;
    }
}

// The wanted largest Ritz values of Op = W^-1 B from the factor of W: in
// blocks when the problem is large enough, else (or when the blocks break
// down) one vector at a time.
void lanczosFromBelow(const Pencil& pencil, DirectSolver& solver, double tau, const Values& w, int nev,
                      int m, double tolerance, int maxRestarts, const std::vector<double>& start, int& step,
                      RitzPairs& out, const RitzWatch* watch = nullptr) {
    const int n = pencil.n();
    const int mb = std::max(m, nev + 3 * kBlock);
    if (n >= 2000 && 8 * (mb + kBlock) <= n) {
        const int savedStep = step;
        try {
            out = RitzPairs{};
            blockLanczos(pencil, solver, w, nev, mb, tolerance, maxRestarts, start, step, out, watch);
            return;
        } catch (const BlockBreakdown&) {
            step = savedStep;
        }
    }
    out = RitzPairs{};
    ShiftInvertOp op(pencil, solver, tau, tau, w, step);
    thickRestartLanczos(op, nev, m, false, tolerance, maxRestarts, start, out);
}

struct Pair {
    double lambda;
    std::vector<double> x;
};

// One step of inverse iteration on each pair's vector: x <- Op x / theta with
// Op = (K - sigma B)^-1 B (solver holds the factor of K - sigma B) and
// theta = 1 / (lambda - sigma). The Lanczos iteration measures convergence
// in the W inner product, where the stiff directions weigh little: on a
// fine shell mesh a Ritz vector that meets its tolerance there can still
// leave K x - lambda B x at a few percent of lambda B x. After the step the
// residual is B (x' - theta x) / theta, of the size of the Lanczos residual
// itself, and any part in the null space of B (massless equations) is gone.
// The eigenvalues stay as the iteration found them.
void purifyPairs(const Pencil& pencil, DirectSolver& solver, double sigma, std::vector<Pair>& pairs) {
    const int n = pencil.n();
    const std::size_t nn = static_cast<std::size_t>(n);
    // Up to 32 vectors a solution: a solution reads the whole factor from
    // memory, and one of 32 vectors takes about twice as long as one of 8
    // (225 against 118 ms on an 86k hexahedral block), not four times.
    constexpr int batch = 4 * detail::kMaxProductVectors;
    const int most = static_cast<int>(std::min<std::size_t>(batch, pairs.size()));
    ZeroedArray X(nn * most), Z(nn * most);
    detail::ProductWork work;
    for (std::size_t first = 0; first < pairs.size(); first += batch) {
        const int count = static_cast<int>(std::min<std::size_t>(batch, pairs.size() - first));
        for (int l = 0; l < count; ++l) copyInParts(pairs[first + l].x.data(), n, X.data() + l * nn);
        for (int l = 0; l < count; l += detail::kMaxProductVectors)
            detail::blockProduct(pencil.pattern, pencil.b.data(), X.data() + l * nn,
                                 std::min(detail::kMaxProductVectors, count - l), Z.data() + l * nn, work);
        check(solver.solve(Z.data(), count));
        // A pair keeps its vector where the solution is not finite or zero.
        std::vector<std::atomic<bool>> infinite(static_cast<std::size_t>(count)), nonzero(static_cast<std::size_t>(count));
        inParts(n, [&](std::int64_t r0, std::int64_t rows) {
            for (int l = 0; l < count; ++l) {
                const double* z = Z.data() + l * nn;
                bool finite = true, any = false;
                for (std::int64_t i = r0; i < r0 + rows; ++i) {
                    finite = finite && std::isfinite(z[i]);
                    any = any || z[i] != 0.0;
                }
                if (!finite) infinite[l].store(true);
                if (any) nonzero[l].store(true);
            }
        }, static_cast<double>(nn) * count);
        inParts(n, [&](std::int64_t r0, std::int64_t rows) {
            for (int l = 0; l < count; ++l) {
                Pair& p = pairs[first + l];
                const double scale = p.lambda - sigma;
                if (!std::isfinite(scale) || scale == 0.0 || infinite[l].load() || !nonzero[l].load()) continue;
                const double* z = Z.data() + l * nn;
                for (std::int64_t i = r0; i < r0 + rows; ++i) p.x[i] = scale * z[i];
            }
        }, static_cast<double>(nn) * count);
    }
}

// Keeps `expected` of the candidate values: those inside [lo, hi], adjusted
// at the ends by rounding (a value a hair outside that the inertia counts as
// inside, or the reverse). Returns false when they cannot be reconciled.
bool selectInterval(std::vector<Pair>& pairs, double lo, double hi, int expected) {
    // Decided on indices: when the values cannot be reconciled, `pairs` is
    // left whole (the caller keeps those inside as a partial result).
    std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return p.lambda < q.lambda; });
    const double tol = 1e-8 * std::max({std::abs(lo), std::abs(hi), hi - lo});
    auto boundaryDistance = [&](std::size_t i) {
        return std::min(std::abs(pairs[i].lambda - lo), std::abs(pairs[i].lambda - hi));
    };
    std::vector<std::size_t> inside, near;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].lambda >= lo && pairs[i].lambda <= hi)
            inside.push_back(i);
        else if (pairs[i].lambda >= lo - tol && pairs[i].lambda <= hi + tol)
            near.push_back(i);
    }
    while (static_cast<int>(inside.size()) > expected) {
        auto it = std::min_element(inside.begin(), inside.end(),
                                   [&](std::size_t p, std::size_t q) { return boundaryDistance(p) < boundaryDistance(q); });
        if (boundaryDistance(*it) > tol) return false;
        inside.erase(it);
    }
    std::sort(near.begin(), near.end(), [&](std::size_t p, std::size_t q) { return boundaryDistance(p) < boundaryDistance(q); });
    for (std::size_t i : near) {
        if (static_cast<int>(inside.size()) >= expected) break;
        inside.push_back(i);
    }
    if (static_cast<int>(inside.size()) != expected) return false;
    std::sort(inside.begin(), inside.end());
    std::vector<Pair> kept;
    for (std::size_t i : inside) kept.push_back(std::move(pairs[i]));
    pairs = std::move(kept);
    return true;
}

struct Settings {
    double tolerance;
    int maxRestarts;
    std::vector<double> start;  // starting vector (empty: a fixed one)
    int ordering;
};

struct Solution {
    std::vector<Pair> pairs;
    int restarts = 0;
    bool complete = true;
};

// Dense road for small problems: B x = mu W x with W positive definite, then
// lambda = tau + 1/mu.
void solveDense(const Pencil& pencil, double tau, double emin, double emax, Solution& out) {
    const int n = pencil.n();
    std::vector<double> kd(static_cast<std::size_t>(n) * n, 0.0), bd(kd.size(), 0.0);
    for (int i = 0; i < n; ++i)
        for (std::int64_t q = pencil.pattern.start[i]; q < pencil.pattern.start[i + 1]; ++q) {
            const std::size_t j = static_cast<std::size_t>(pencil.pattern.index[q]);
            kd[i * static_cast<std::size_t>(n) + j] = pencil.k[q];
            bd[i * static_cast<std::size_t>(n) + j] = pencil.b[q];
        }
    std::vector<double> wd(kd.size());
    for (std::size_t q = 0; q < kd.size(); ++q) wd[q] = kd[q] - tau * bd[q];
    std::vector<double> mu(static_cast<std::size_t>(n));
    const int info = LAPACKE_dsygvd(LAPACK_ROW_MAJOR, 1, 'V', 'U', n, bd.data(), n, wd.data(), n, mu.data());
    if (info != 0) throw Failure{info > n ? -4 : -2};
    const double muScale = std::max(std::abs(mu.front()), std::abs(mu.back()));
    for (int k = 0; k < n; ++k) {
        if (std::abs(mu[k]) <= 1e-14 * muScale) continue;  // an infinite eigenvalue
        const double lambda = tau + 1.0 / mu[k];
        if (lambda < emin || lambda > emax) continue;
        Pair p{lambda, std::vector<double>(static_cast<std::size_t>(n))};
        for (int i = 0; i < n; ++i) p.x[i] = bd[i * static_cast<std::size_t>(n) + k];
        out.pairs.push_back(std::move(p));
    }
    std::sort(out.pairs.begin(), out.pairs.end(), [](const Pair& p, const Pair& q) { return p.lambda < q.lambda; });
}

// Every eigenpair in [lo, hi], whose number is `expected`, by Lanczos on
// (K - sigma B)^-1 B (solver holds the factor). With sigma at the centre the
// wanted 1/(lambda - sigma) are the largest in magnitude; with sigma at or
// below lo (sigma = tau, no eigenvalue between) they are the largest.
void lanczosPiece(const Pencil& pencil, DirectSolver& solver, double sigma, double tau, const Values& w,
                  double lo, double hi, int expected, const Settings& settings, int& step, Solution& out) {
    const int n = pencil.n();
    const bool fromBelow = sigma <= lo;
    ShiftInvertOp op(pencil, solver, sigma, tau, w, step);
    int extra = std::max(6, expected / 3);
    for (int attempt = 0; attempt < 3; ++attempt, extra *= 3) {
        const int nev = std::min(expected + extra, n - 2);
        const int ncv = std::min(n - 1, std::max(2 * nev + 1, nev + 24));
        std::vector<double> start = settings.start;
        if (start.size() != static_cast<std::size_t>(n)) {
            // A fixed, deterministic starting vector with every component.
            start.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) start[i] = 1.0 + 0.5 * std::sin(1.7 * i + 0.3 * attempt);
        }
        step = 0;
        RitzPairs ritz;
        if (sigma == tau)
            lanczosFromBelow(pencil, solver, tau, w, nev, ncv, settings.tolerance, settings.maxRestarts, start, step,
                             ritz);
        else
            thickRestartLanczos(op, nev, ncv, !fromBelow, settings.tolerance, settings.maxRestarts, start, ritz);
        out.restarts += ritz.restarts;
        std::vector<Pair> pairs;
        for (std::size_t k = 0; k < ritz.theta.size(); ++k) {
            if (ritz.theta[k] == 0.0) continue;
            const double* v = ritz.vectors.data() + k * static_cast<std::size_t>(n);
            pairs.push_back(Pair{sigma + 1.0 / ritz.theta[k], std::vector<double>(v, v + n)});
        }
        if (ritz.converged && selectInterval(pairs, lo, hi, expected)) {
            purifyPairs(pencil, solver, sigma, pairs);
            for (auto& p : pairs) out.pairs.push_back(std::move(p));
            return;
        }
        if (attempt == 2) {
            // Keep what lies inside; the caller reports no convergence.
            for (auto& p : pairs)
                if (p.lambda >= lo && p.lambda <= hi) out.pairs.push_back(std::move(p));
            out.complete = false;
        }
    }
}

// A piece with a shift at its centre, factorized by the indefinite solver.
void solvePiece(const Pencil& pencil, Shifted& shifted, double tau, const Values& w, double lo, double hi, int expected,
                const Settings& settings, int& step, Solution& out) {
    if (expected == 0) return;
    double sigma = 0.5 * (lo + hi);
    progress("factorization", 0);
    shifted.factorize(sigma, 1.0, hi - lo);
    progress("factorization", 100);
    lanczosPiece(pencil, shifted.solver(), sigma, tau, w, lo, hi, expected, settings, step, out);
}

// Signed count relative to tau: the number of eigenvalues between tau and
// sigma, negative below tau. The indefinite solver is set up with the first
// count that needs a factorization; the inertia the caller already knows at
// one shift (fpm[120] = 1) stands for the factorization at that shift.
struct Counter {
    const Pencil& pencil;
    int ordering;
    double tau;
    double scale;
    bool known = false;
    double knownShift = 0.0;
    int knownNegative = 0;
    std::unique_ptr<Shifted> shifted;

    Shifted& instance() {
        if (!shifted) shifted = std::make_unique<Shifted>(pencil, ordering);
        return *shifted;
    }
    int signedCount(double& sigma, double direction) {
        if (sigma == tau) return 0;
        const int negative =
            known && sigma == knownShift ? knownNegative : instance().factorize(sigma, direction, scale);
        return sigma > tau ? negative : -negative;
    }
};

void splitAndSolve(const Pencil& pencil, Counter& counter, const Values& w, double lo, double hi,
                   int countLo, int countHi, const Settings& settings, int& step, Solution& out, int depth) {
    const int expected = countHi - countLo;
    if (expected <= kLeafSize || depth > 40) {
        solvePiece(pencil, counter.instance(), counter.tau, w, lo, hi, expected, settings, step, out);
        return;
    }
    // A piece far wider than its lower end splits geometrically, so that the
    // shift of each piece comes near the eigenvalues it holds.
    const double base = std::max(std::abs(lo), 1e-6 * hi);
    double mid = hi > 16.0 * base ? std::sqrt(base * hi) : 0.5 * (lo + hi);
    progress("inertia", 50);
    const int countMid = counter.signedCount(mid, 1.0);
    splitAndSolve(pencil, counter, w, lo, mid, countLo, countMid, settings, step, out, depth + 1);
    splitAndSolve(pencil, counter, w, mid, hi, countMid, countHi, settings, step, out, depth + 1);
}

// The converged eigenpairs of the last estimate on this thread
// (estimateLowestEigenvalues), with what identifies its pencil: the arrays
// and a hash of their values. A range search estimates, counts once, and then
// asks for the interval it found; when the estimate already holds every
// eigenpair of that interval (the counts say how many there are), the
// eigensolver takes them instead of factorizing and iterating again.
struct EstimateCache {
    bool valid = false;
    int n = 0;
    const double* a = nullptr;
    const double* b = nullptr;
    const int* ia = nullptr;
    const int* ja = nullptr;
    std::uint64_t hash = 0;
    double shift = 0.0;  // K - shift B is positive definite
    std::vector<Pair> pairs;
};
thread_local EstimateCache estimateCache;

std::uint64_t valuesHash(const double* a, const double* b, std::int64_t count) {
    // FNV-1a over the values' bit patterns, a 64-bit word at a time, in
    // pieces of a fixed size hashed on threads; the pieces' hashes are then
    // hashed in order (the same value on any number of threads).
    constexpr std::int64_t kPiece = std::int64_t{1} << 16;
    auto fnv = [](std::uint64_t h, const double* values, std::int64_t size) {
        for (std::int64_t i = 0; i < size; ++i) {
            std::uint64_t word;
            std::memcpy(&word, values + i, sizeof word);
            h ^= word;
            h *= 1099511628211ull;
        }
        return h;
    };
    const std::int64_t pieces = (count + kPiece - 1) / kPiece;
    std::vector<std::uint64_t> piece(static_cast<std::size_t>(2 * pieces));
    inParts(2 * pieces, [&](std::int64_t first, std::int64_t size) {
        for (std::int64_t p = first; p < first + size; ++p) {
            const std::int64_t q = p % pieces * kPiece;
            piece[static_cast<std::size_t>(p)] =
                fnv(1469598103934665603ull, (p < pieces ? a : b) + q, std::min(kPiece, count - q));
        }
    }, 2.0 * static_cast<double>(count));
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t word : piece) {
        h ^= word;
        h *= 1099511628211ull;
    }
    return h;
}

// The cached pairs in [emin, emax] when the cache belongs to this pencil and
// holds exactly `total` of them; empty otherwise. The cache is used up.
// From zero (fromZero, as in solve) the estimate may have been made below
// emin, and every pair it holds up to emax belongs to the interval.
std::vector<Pair> takeCachedPairs(int n, const double* a, const double* b, const int* ia, const int* ja, double emin,
                                  double emax, bool fromZero, int total) {
    std::vector<Pair> out;
    EstimateCache cache = std::move(estimateCache);
    estimateCache = EstimateCache{};
    const double lowest = fromZero ? -std::numeric_limits<double>::infinity() : emin;
    if (!cache.valid || cache.n != n || cache.a != a || cache.b != b || cache.ia != ia || cache.ja != ja ||
        !(cache.shift >= lowest && cache.shift <= emax))
        return out;
    if (valuesHash(a, b, static_cast<std::int64_t>(ia[n]) - 1) != cache.hash) return out;
    for (auto& p : cache.pairs)
        if (p.lambda >= lowest && p.lambda <= emax) out.push_back(std::move(p));
    // All of the interval's eigenvalues, and the largest one cached lies
    // above emax (so none of the interval is missing between them).
    if (static_cast<int>(out.size()) != total || cache.pairs.empty() || !(cache.pairs.back().lambda > emax)) out.clear();
    return out;
}

int solve(const char* uplo, int n, const double* a, const int* ia, const int* ja, const double* bv, const int* ib,
          const int* jb, int* fpm, double* epsout, int* loop, double emin, double emax, int m0, double* e,
          double* x, int* m, double* res) {
    if (uplo == nullptr || (uplo[0] != 'U' && uplo[0] != 'u') || n < 1) return 202;
    if (!std::isfinite(emin) || !std::isfinite(emax) || emin > emax) return 200;
    if (m0 < 1 || m0 > n) return 201;
    if (e == nullptr || x == nullptr || res == nullptr) return 202;
    Pencil pencil;
    buildPencil(n, a, ia, ja, bv, ib, jb, pencil);
    pencil.extended = fpm[123] == 1;

    Settings settings;
    settings.tolerance = std::pow(10.0, -std::clamp(fpm[2], 10, 15));
    settings.maxRestarts = 25 * std::max(fpm[3], 1);
    settings.ordering = (fpm[63] == 1 && fpm[65] == 0) ? 0 : 2;
    if (fpm[4] == 1) {
        // The previous eigenvectors: their sum starts the iteration inside the
        // wanted subspace.
        settings.start.assign(static_cast<std::size_t>(n), 0.0);
        bool usable = true;
        for (int k = 0; k < m0 && usable; ++k)
            for (int i = 0; i < n; ++i) {
                const double v = x[static_cast<std::size_t>(k) * n + i];
                if (!std::isfinite(v)) usable = false;
                settings.start[i] += v;
            }
        const double norm = std::sqrt(std::inner_product(settings.start.begin(), settings.start.end(),
                                                         settings.start.begin(), 0.0));
        if (!usable || norm == 0.0) settings.start.clear();
    }

    progress("inertia", 0);
    Solution solution;
    int step = 0;
    // With B positive semidefinite (fpm[122] = 1), a positive definite
    // K - s B proves that no eigenvalue lies below s, so with the inertia at
    // emax known (fpm[120]) the interval's count needs no factorization; a
    // cached estimate that holds that many eigenpairs is the answer.
    // A semidefinite pencil from zero: no eigenvalue below the interval.
    // K - emin B positive definite (fpm[124] = 1, a buckling analysis's
    // stiffness from zero): the count at emax is the interval's, as well.
    const bool fromZero = fpm[122] == 1 && emin <= 0.0;
    if (fpm[120] == 1 && (fpm[122] == 1 || fpm[124] == 1) && fpm[4] != 1) {
        solution.pairs = takeCachedPairs(n, a, bv, ia, ja, emin, emax, fromZero, fpm[121]);
        if (fpm[121] > m0 && !solution.pairs.empty()) {
            *m = fpm[121];
            return 3;
        }
    } else {
        estimateCache = EstimateCache{};
    }
    std::unique_ptr<DirectSolver> cholesky;
    Values wValues;
    const double tau = solution.pairs.empty()
                           ? findDefiniteShift(pencil, emin, emax, fromZero, settings.ordering, cholesky, wValues)
                           : emin;
    if (!solution.pairs.empty()) {
        // Taken from the estimate.
    } else if (n <= kDenseLimit) {
        cholesky.reset();
        solveDense(pencil, tau, fromZero ? -std::numeric_limits<double>::infinity() : emin, emax, solution);
    } else {
        const double scale = std::max(emax - emin, 1e-12 * std::max(std::abs(emin), std::abs(emax)));
        Counter counter{pencil, settings.ordering, tau, scale, false, 0.0, 0, nullptr};
        if (fpm[120] == 1) {
            counter.known = true;
            counter.knownShift = emax;
            counter.knownNegative = fpm[121];
        }
        // From zero the interval starts at tau, where the count is 0.
        double lo = fromZero ? tau : emin, hi = emax;
        const int countLo = counter.signedCount(lo, -1.0);
        progress("inertia", 50);
        const int countHi = counter.signedCount(hi, 1.0);
        progress("inertia", 100);
        const int total = countHi - countLo;
        *m = total;
        if (total == 0) return 1;
        if (total > m0) return 3;
        if (tau == lo && total <= kLeafSize) {
            // Lowest modes above the interval's start: the Cholesky factor
            // of W = K - tau B is the shift-inverted operator.
            counter.shifted.reset();
            progress("factorization", 100);
            lanczosPiece(pencil, *cholesky, tau, tau, wValues, lo, hi, total, settings, step, solution);
        } else {
            cholesky.reset();
            splitAndSolve(pencil, counter, wValues, lo, hi, countLo, countHi, settings, step, solution, 0);
        }
    }
    const int found = static_cast<int>(solution.pairs.size());
    *m = found;
    if (found == 0 && solution.complete) return 1;
    if (found > m0) return 3;

    // B-normalise, and fill the outputs: the products a batch of vectors at
    // a time (one pass over each matrix per batch, on threads), the vectors
    // normalised in place in the output.
    constexpr int batch = detail::kMaxProductVectors;
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> kx(nn * batch), bx(nn * batch);
    detail::ProductWork work;
    double worst = 0.0;
    for (int first = 0; first < found; first += batch) {
        const int count = std::min(batch, found - first);
        double* X = x + static_cast<std::size_t>(first) * nn;
        for (int l = 0; l < count; ++l) {
            const std::vector<double>& v = solution.pairs[static_cast<std::size_t>(first + l)].x;
            std::copy(v.begin(), v.end(), X + l * nn);
        }
        detail::blockProduct(pencil.pattern, pencil.b.data(), X, count, bx.data(), work);
        double f[batch];
        for (int l = 0; l < count; ++l) {
            double* xl = X + l * nn;
            const double xbx = std::inner_product(xl, xl + n, bx.data() + l * nn, 0.0);
            f[l] = xbx != 0.0 ? 1.0 / std::sqrt(std::abs(xbx)) : 1.0;
            for (int i = 0; i < n; ++i) xl[i] *= f[l];
        }
        detail::blockProduct(pencil.pattern, pencil.k.data(), X, count, kx.data(), work);
        for (int l = 0; l < count; ++l) {
            const int k = first + l;
            const double lambda = solution.pairs[k].lambda;
            const double* kxl = kx.data() + l * nn;
            const double* bxl = bx.data() + l * nn;
            double rr = 0.0, kk = 0.0, bb = 0.0;
            for (int i = 0; i < n; ++i) {
                const double bxi = f[l] * bxl[i];
                rr += (kxl[i] - lambda * bxi) * (kxl[i] - lambda * bxi);
                kk += kxl[i] * kxl[i];
                bb += bxi * bxi;
            }
            const double denominator = std::max(std::sqrt(kk), std::abs(lambda) * std::sqrt(bb));
            res[k] = denominator > 0.0 ? std::sqrt(rr) / denominator : 0.0;
            worst = std::max(worst, res[k]);
            e[k] = lambda;
        }
    }
    *epsout = worst;
    *loop = solution.restarts;
    progress("eigensolver", 100);
    return solution.complete ? 0 : 2;
}

// The estimate's Lanczos tolerance. Its pairs are the answer of the interval
// the range search then confirms, so it decides what the modes are worth:
// eigenvalues are exact to about the square of the residual, vectors to the
// residual over the relative gap to the next mode. 1e-8 against the
// eigensolver's 1e-10: the eigenvalues agree to 4e-13 (55k hexahedral block)
// and 9e-13 (333k shell cover panel), the pencil residuals after the step of
// inverse iteration are 4e-10 to 3e-9 and 1.3e-8 (the panel's rounding
// floor, the same at 1e-10), and the residuals of the highest wanted modes,
// which fall by about five per block, need 19 block solutions instead of 21
// and 22. At 1e-6 the blocks take 16, but the residuals rise to 1e-7.
constexpr double kEstimateTolerance = 1e-8;

}  // namespace

int estimateLowestEigenvalues(int n, const double* a, const double* b, const int* ia, const int* ja, double shift,
                              int count, double* estimates, bool extended, const EstimateWatch* watch) {
    if (n < 3 || count < 1 || count > n - 2 || estimates == nullptr || !std::isfinite(shift)) return 202;
    try {
        Pencil pencil;
        buildPencil(n, a, ia, ja, b, ia, ja, pencil);
        pencil.extended = extended;
        std::unique_ptr<DirectSolver> cholesky(detail::newCholeskySolver());
        int iparm[64] = {};
        check(cholesky->analyse(pencil.pattern, 2, iparm));
        Values w(pencil.k.size());
        formShifted(pencil.k, pencil.b, shift, w);
        const int error = cholesky->factorize(w.data(), 10, iparm);
        if (error == kErrorZeroPivot) return -4;
        check(error);
        int step = 0;
        std::vector<double> start(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) start[i] = 1.0 + 0.5 * std::sin(1.7 * i);
        RitzPairs ritz;
        const int least = watch != nullptr ? watch->leastBasis : 0;
        const int m = std::min(n - 1, std::max({2 * count + 20, count + 30, least}));
        // The watch gets the estimates as eigenvalues, ascending.
        RitzWatch ritzWatch;
        if (watch != nullptr && watch->blockDone != nullptr)
            ritzWatch = [&](const double* theta, int wanted, int blocks) {
                std::vector<double> values;
                for (int r = 0; r < wanted; ++r)
                    if (theta[r] > 0.0) values.push_back(shift + 1.0 / theta[r]);
                if (static_cast<int>(values.size()) < count) return;
                std::sort(values.begin(), values.end());
                watch->blockDone(watch->context, values.data(), count, blocks);
            };
        lanczosFromBelow(pencil, *cholesky, shift, w, count, m, kEstimateTolerance, 500, start, step, ritz, &ritzWatch);
        estimateCache = EstimateCache{};
        std::vector<Pair> pairs;
        for (std::size_t k = 0; k < ritz.theta.size(); ++k)
            if (ritz.theta[k] > 0.0) {
                const double* v = ritz.vectors.data() + k * static_cast<std::size_t>(n);
                pairs.push_back(Pair{shift + 1.0 / ritz.theta[k], std::vector<double>(v, v + n)});
            }
        std::vector<double>().swap(ritz.vectors);  // the pairs hold them now
        std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return p.lambda < q.lambda; });
        std::vector<double> lambda;
        for (const auto& p : pairs) lambda.push_back(p.lambda);
        if (static_cast<int>(lambda.size()) < count) return 2;
        if (ritz.converged) {
            purifyPairs(pencil, *cholesky, shift, pairs);
            estimateCache.valid = true;
            estimateCache.n = n;
            estimateCache.a = a;
            estimateCache.b = b;
            estimateCache.ia = ia;
            estimateCache.ja = ja;
            estimateCache.hash = valuesHash(a, b, static_cast<std::int64_t>(ia[n]) - 1);
            estimateCache.shift = shift;
            estimateCache.pairs = std::move(pairs);
        }
        std::copy_n(lambda.begin(), count, estimates);
        return 0;
    } catch (const Failure& f) {
        return f.info;
    } catch (const detail::StopRequested&) {
        return kFeastStopped;
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (...) {
        return -2;
    }
}

void dfeast_scsrgv(const char* uplo, const int* n, const double* a, const int* ia, const int* ja, const double* b,
                   const int* ib, const int* jb, int* fpm, double* epsout, int* loop, const double* emin,
                   const double* emax, int* m0, double* e, double* x, int* m, double* res, int* info) {
    if (info == nullptr) return;
    if (n == nullptr || fpm == nullptr || epsout == nullptr || loop == nullptr || emin == nullptr ||
        emax == nullptr || m0 == nullptr || m == nullptr) {
        *info = 202;
        return;
    }
    *m = 0;
    *epsout = 0.0;
    *loop = 0;
    try {
        *info = solve(uplo, *n, a, ia, ja, b, ib, jb, fpm, epsout, loop, *emin, *emax, *m0, e, x, m, res);
    } catch (const Failure& f) {
        *info = f.info;
    } catch (const detail::StopRequested&) {
        *info = kFeastStopped;
    } catch (const std::bad_alloc&) {
        *info = -1;
    } catch (...) {
        *info = -2;
    }
}

}  // namespace mathlib
