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
//   2. Split the interval until each piece holds at most kLeafSize eigenvalues
//      (one more inertia count per split).
//   3. For each piece, factorize K - sigma B at its centre (MUMPS LDL^T) and run
//      implicitly restarted Lanczos (Spectra) on the shift-inverted operator
//      (K - sigma B)^-1 B, which is self-adjoint in the W inner product; its
//      eigenvalues 1/(lambda - sigma) are largest for the lambda nearest the
//      centre, so the piece's eigenvalues are the wanted ones. The Ritz
//      values found in the piece must number exactly the inertia count;
//      otherwise the piece is solved again with a larger subspace.
// Small problems are solved densely (LAPACK) with the same W.
#include "internal.h"

#include <Spectra/SymEigsBase.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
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

struct Failure {
    int info;
};

// K and B on the union of their patterns.
struct Pencil {
    UpperPattern pattern;
    std::vector<double> k, b;
    int n() const { return pattern.n; }
};

void buildPencil(int n, const double* a, const int* ia, const int* ja, const double* bv, const int* ib,
                 const int* jb, Pencil& out) {
    UpperPattern pk, pb;
    if (a == nullptr || bv == nullptr || detail::readUpperPattern(n, ia, ja, 1, pk) != kErrorNone ||
        detail::readUpperPattern(n, ib, jb, 1, pb) != kErrorNone)
        throw Failure{203};
    for (std::int64_t q = 0; q < pk.nnz(); ++q)
        if (!std::isfinite(a[q])) throw Failure{203};
    for (std::int64_t q = 0; q < pb.nnz(); ++q)
        if (!std::isfinite(bv[q])) throw Failure{203};
    if (ia == ib && ja == jb) {
        out.pattern = std::move(pk);
        out.k.assign(a, a + out.pattern.nnz());
        out.b.assign(bv, bv + out.pattern.nnz());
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
            for (std::size_t q = 0; q < values_.size(); ++q) values_[q] = pencil_.k[q] - sigma * pencil_.b[q];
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
    std::vector<double> values_;
    std::unique_ptr<DirectSolver> solver_;
};

// tau with K - tau B positive definite, well away from singular (a Cholesky
// pivot test at 1e-10). Tries emin itself first: then no eigenvalue lies
// below the interval's start down to tau, and the factor of W serves as the
// shift-inverted operator of a lowest-modes search. Otherwise 0 (W = K) when
// 0 is below the interval, then points further below emin. The Cholesky
// factor of the chosen W is kept in `cholesky`.
double findDefiniteShift(const Pencil& pencil, double emin, double emax, int ordering,
                         std::unique_ptr<DirectSolver>& cholesky, std::vector<double>& w) {
    const double width = emax - emin;
    const double scale = std::max({std::abs(emin), std::abs(emax), 1e-300});
    const double delta = std::max(0.05 * width, 1e-6 * scale);
    std::vector<double> candidates{emin};
    if (emin - delta >= 0.0) candidates.push_back(0.0);
    for (double f : {1.0, 10.0, 100.0, 1000.0}) candidates.push_back(emin - f * delta);
    if (emin - delta < 0.0) candidates.push_back(0.0);
    cholesky.reset(detail::newCholeskySolver());
    int iparm[64] = {};
    check(cholesky->analyse(pencil.pattern, ordering, iparm));
    w.resize(pencil.k.size());
    for (double tau : candidates) {
        for (std::size_t q = 0; q < w.size(); ++q) w[q] = pencil.k[q] - tau * pencil.b[q];
        progress("inertia", 0);
        const int error = cholesky->factorize(w.data(), 10, iparm);
        if (error == kErrorNone) return tau;
        if (error != kErrorZeroPivot) check(error);
    }
    throw Failure{-4};
}

// The W = K - tau B product, and the shift-inverted operator for Spectra.
struct WProduct {
    const Pencil* pencil;
    double tau;
    mutable std::vector<double> tmp;
    void perform_op(const double* x, double* y) const {
        detail::symmetricProduct(pencil->pattern, pencil->k.data(), x, y);
        tmp.resize(static_cast<std::size_t>(pencil->n()));
        detail::symmetricProduct(pencil->pattern, pencil->b.data(), x, tmp.data());
        for (int i = 0; i < pencil->n(); ++i) y[i] -= tau * tmp[i];
    }
};

struct ShiftInvertOp {
    using Scalar = double;
    const Pencil* pencil;
    DirectSolver* solver;  // factor of K - sigma B
    int* step;
    Eigen::Index rows() const { return pencil->n(); }
    void perform_op(const double* x, double* y) const {
        progress("eigensolver", *step);
        if (*step < 99) ++*step;
        detail::symmetricProduct(pencil->pattern, pencil->b.data(), x, y);
        check(solver->solve(y, 1));
    }
};

class Lanczos : public Spectra::SymEigsBase<ShiftInvertOp, WProduct> {
public:
    Lanczos(ShiftInvertOp& op, const WProduct& w, Eigen::Index nev, Eigen::Index ncv)
        : SymEigsBase<ShiftInvertOp, WProduct>(op, w, nev, ncv) {}
};

struct Pair {
    double lambda;
    std::vector<double> x;
};

// Keeps `expected` of the candidate values: those inside [lo, hi], adjusted
// at the ends by rounding (a value a hair outside that the inertia counts as
// inside, or the reverse). Returns false when they cannot be reconciled.
bool selectInterval(std::vector<Pair>& pairs, double lo, double hi, int expected) {
    std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return p.lambda < q.lambda; });
    const double tol = 1e-8 * std::max({std::abs(lo), std::abs(hi), hi - lo});
    std::vector<Pair> inside, near;
    for (auto& p : pairs) {
        if (p.lambda >= lo && p.lambda <= hi)
            inside.push_back(std::move(p));
        else if (p.lambda >= lo - tol && p.lambda <= hi + tol)
            near.push_back(std::move(p));
    }
    auto boundaryDistance = [&](const Pair& p) { return std::min(std::abs(p.lambda - lo), std::abs(p.lambda - hi)); };
    while (static_cast<int>(inside.size()) > expected) {
        auto it = std::min_element(inside.begin(), inside.end(), [&](const Pair& p, const Pair& q) {
            return boundaryDistance(p) < boundaryDistance(q);
        });
        if (boundaryDistance(*it) > tol) return false;
        inside.erase(it);
    }
    std::sort(near.begin(), near.end(),
              [&](const Pair& p, const Pair& q) { return boundaryDistance(p) < boundaryDistance(q); });
    for (auto& p : near) {
        if (static_cast<int>(inside.size()) >= expected) break;
        inside.push_back(std::move(p));
    }
    if (static_cast<int>(inside.size()) != expected) return false;
    std::sort(inside.begin(), inside.end(), [](const Pair& p, const Pair& q) { return p.lambda < q.lambda; });
    pairs = std::move(inside);
    return true;
}

struct Settings {
    double tolerance;
    int maxRestarts;
    std::vector<double> start;  // starting vector (empty: Spectra's default)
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
void lanczosPiece(const Pencil& pencil, DirectSolver& solver, double sigma, const WProduct& w, double lo, double hi,
                  int expected, const Settings& settings, int& step, Solution& out) {
    const int n = pencil.n();
    const bool fromBelow = sigma <= lo;
    ShiftInvertOp op{&pencil, &solver, &step};
    int extra = std::max(6, expected / 3);
    for (int attempt = 0; attempt < 3; ++attempt, extra *= 3) {
        const int nev = std::min(expected + extra, n - 2);
        const int ncv = std::min(n - 1, std::max(2 * nev + 1, nev + 24));
        Lanczos lanczos(op, w, nev, ncv);
        std::vector<double> start = settings.start;
        if (start.size() != static_cast<std::size_t>(n)) {
            // A fixed, deterministic starting vector with every component.
            start.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) start[i] = 1.0 + 0.5 * std::sin(1.7 * i + 0.3 * attempt);
        }
        lanczos.init(start.data());
        step = 0;
        const auto rule = fromBelow ? Spectra::SortRule::LargestAlge : Spectra::SortRule::LargestMagn;
        lanczos.compute(rule, settings.maxRestarts, settings.tolerance, rule);
        out.restarts += static_cast<int>(lanczos.num_iterations());
        const Eigen::VectorXd nu = lanczos.eigenvalues();
        const Eigen::MatrixXd vectors = lanczos.eigenvectors();
        std::vector<Pair> pairs;
        for (Eigen::Index k = 0; k < nu.size(); ++k) {
            if (nu[k] == 0.0) continue;
            Pair p{sigma + 1.0 / nu[k], std::vector<double>(vectors.col(k).data(), vectors.col(k).data() + n)};
            pairs.push_back(std::move(p));
        }
        if (selectInterval(pairs, lo, hi, expected)) {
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
void solvePiece(const Pencil& pencil, Shifted& shifted, const WProduct& w, double lo, double hi, int expected,
                const Settings& settings, int& step, Solution& out) {
    if (expected == 0) return;
    double sigma = 0.5 * (lo + hi);
    progress("factorization", 0);
    shifted.factorize(sigma, 1.0, hi - lo);
    progress("factorization", 100);
    lanczosPiece(pencil, shifted.solver(), sigma, w, lo, hi, expected, settings, step, out);
}

// Signed count relative to tau: the number of eigenvalues between tau and
// sigma, negative below tau.
struct Counter {
    Shifted* shifted;
    double tau;
    double scale;
    int signedCount(double& sigma, double direction) {
        if (sigma == tau) return 0;
        const int negative = shifted->factorize(sigma, direction, scale);
        return sigma > tau ? negative : -negative;
    }
};

void splitAndSolve(const Pencil& pencil, Shifted& shifted, Counter& counter, const WProduct& w, double lo,
                   double hi, int countLo, int countHi, const Settings& settings, int& step, Solution& out,
                   int depth) {
    const int expected = countHi - countLo;
    if (expected <= kLeafSize || depth > 40) {
        solvePiece(pencil, shifted, w, lo, hi, expected, settings, step, out);
        return;
    }
    double mid = 0.5 * (lo + hi);
    progress("inertia", 50);
    const int countMid = counter.signedCount(mid, 1.0);
    splitAndSolve(pencil, shifted, counter, w, lo, mid, countLo, countMid, settings, step, out, depth + 1);
    splitAndSolve(pencil, shifted, counter, w, mid, hi, countMid, countHi, settings, step, out, depth + 1);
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
    std::unique_ptr<DirectSolver> cholesky;
    std::vector<double> wValues;
    const double tau = findDefiniteShift(pencil, emin, emax, settings.ordering, cholesky, wValues);
    Solution solution;
    int step = 0;
    if (n <= kDenseLimit) {
        cholesky.reset();
        solveDense(pencil, tau, emin, emax, solution);
    } else {
        Shifted shifted(pencil, settings.ordering);
        const double scale = std::max(emax - emin, 1e-12 * std::max(std::abs(emin), std::abs(emax)));
        Counter counter{&shifted, tau, scale};
        double lo = emin, hi = emax;
        const int countLo = counter.signedCount(lo, -1.0);
        progress("inertia", 50);
        const int countHi = counter.signedCount(hi, 1.0);
        progress("inertia", 100);
        const int total = countHi - countLo;
        *m = total;
        if (total == 0) return 1;
        if (total > m0) return 3;
        WProduct w{&pencil, tau, {}};
        if (tau == emin && total <= kLeafSize) {
            // Lowest modes above emin: the Cholesky factor of W = K - emin B
            // is the shift-inverted operator.
            progress("factorization", 100);
            lanczosPiece(pencil, *cholesky, tau, w, lo, hi, total, settings, step, solution);
        } else {
            cholesky.reset();
            splitAndSolve(pencil, shifted, counter, w, lo, hi, countLo, countHi, settings, step, solution, 0);
        }
    }
    const int found = static_cast<int>(solution.pairs.size());
    *m = found;
    if (found == 0 && solution.complete) return 1;
    if (found > m0) return 3;

    // B-normalise, and fill the outputs.
    std::vector<double> kx(static_cast<std::size_t>(n)), bx(static_cast<std::size_t>(n));
    double worst = 0.0;
    for (int k = 0; k < found; ++k) {
        Pair& p = solution.pairs[k];
        detail::symmetricProduct(pencil.pattern, pencil.b.data(), p.x.data(), bx.data());
        const double xbx = std::inner_product(p.x.begin(), p.x.end(), bx.begin(), 0.0);
        const double f = xbx != 0.0 ? 1.0 / std::sqrt(std::abs(xbx)) : 1.0;
        for (auto& v : p.x) v *= f;
        detail::symmetricProduct(pencil.pattern, pencil.k.data(), p.x.data(), kx.data());
        double rr = 0.0, kk = 0.0, bb = 0.0;
        for (int i = 0; i < n; ++i) {
            const double bxi = f * bx[i];
            rr += (kx[i] - p.lambda * bxi) * (kx[i] - p.lambda * bxi);
            kk += kx[i] * kx[i];
            bb += bxi * bxi;
        }
        const double denominator = std::max(std::sqrt(kk), std::abs(p.lambda) * std::sqrt(bb));
        res[k] = denominator > 0.0 ? std::sqrt(rr) / denominator : 0.0;
        worst = std::max(worst, res[k]);
        e[k] = p.lambda;
        std::copy(p.x.begin(), p.x.end(), x + static_cast<std::size_t>(k) * n);
    }
    *epsout = worst;
    *loop = solution.restarts;
    progress("eigensolver", 100);
    return solution.complete ? 0 : 2;
}

}  // namespace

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
