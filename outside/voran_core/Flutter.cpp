// The p-k flutter solution and the search of its flutter points (exported
// functions; see DESIGN.md, "Flutter").
//
// For each airspeed V and each mode the root p of
//   [M p^2 + (B + g_s K / omega - q b / (V k) Q_I(k)) p + K - q Q_R(k)] x = 0
// is found with the generalized aerodynamic forces interpolated at the root's
// own reduced frequency k = Im(p) b / V. At a fixed k the equation is a real
// quadratic eigenproblem, solved in its first-order (state-space) form with
// LAPACK's dgeev; the root of the mode is the one whose eigenvector correlates
// best with the mode's eigenvector at the previous airspeed, and k is iterated
// until it agrees with the root.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "Analysis.h"
#include "DenseLU.h"
#include "outside/omp_team.h"
#include "outside/voran_core.h"
#include "Threads.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, size_t transLength);
void zgetrf_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* ipiv, int* info);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const std::complex<double>* a, const int* lda,
             const int* ipiv, std::complex<double>* b, const int* ldb, int* info, size_t transLength);
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr, double* wi,
            double* vl, const int* ldvl, double* vr, const int* ldvr, double* work, const int* lwork, int* info,
            size_t, size_t);
}

namespace voran {

namespace {

using Complex = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586476925;

bool allFinite(const double* v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Eigenvalues and right eigenvectors of a real square matrix (column-major),
// the vectors as complex columns. Returns false when LAPACK fails.
class RealEigen {
public:
    bool solve(std::vector<double>& a, int n, std::vector<Complex>& values, std::vector<Complex>& vectors) {
        wr_.resize(n);
        wi_.resize(n);
        vr_.resize(static_cast<size_t>(n) * n);
        int info = 0, lwork = -1;
        double query = 0.0, dummy = 0.0;
        const int one = 1;
        if (work_.empty() || size_ != n) {
            dgeev_("N", "V", &n, a.data(), &n, wr_.data(), wi_.data(), &dummy, &one, vr_.data(), &n, &query, &lwork,
                   &info, 1, 1);
            if (info != 0) return false;
            work_.resize(static_cast<size_t>(std::max(1.0, query)));
            size_ = n;
        }
        lwork = static_cast<int>(work_.size());
        dgeev_("N", "V", &n, a.data(), &n, wr_.data(), wi_.data(), &dummy, &one, vr_.data(), &n, work_.data(), &lwork,
               &info, 1, 1);
        if (info != 0) return false;
        values.resize(n);
        vectors.resize(static_cast<size_t>(n) * n);
        for (int j = 0; j < n; ++j) {
            values[j] = Complex(wr_[j], wi_[j]);
            const double* c = &vr_[static_cast<size_t>(j) * n];
            if (wi_[j] == 0.0) {
                for (int i = 0; i < n; ++i) vectors[static_cast<size_t>(j) * n + i] = c[i];
            } else if (j + 1 < n) {
                // A conjugate pair: columns j and j + 1 hold the real and imaginary parts.
                const double* d = c + n;
                for (int i = 0; i < n; ++i) {
                    vectors[static_cast<size_t>(j) * n + i] = Complex(c[i], d[i]);
                    vectors[static_cast<size_t>(j + 1) * n + i] = Complex(c[i], -d[i]);
                }
                values[j + 1] = Complex(wr_[j + 1], wi_[j + 1]);
                ++j;
            }
        }
        return true;
    }

private:
    std::vector<double> wr_, wi_, vr_, work_;
    int size_ = -1;
};

// Linear interpolation of the generalized aerodynamic forces in k.
class ForceTable {
public:
    ForceTable(int n, int F, const double* k, const double* re, const double* im) : n_(n) {
        std::vector<int> order(F);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [k](int a, int b) { return k[a] < k[b]; });
        const size_t nn = static_cast<size_t>(n) * n;
        k_.resize(F);
        re_.resize(F * nn);
        im_.resize(F * nn);
        for (int f = 0; f < F; ++f) {
            k_[f] = k[order[f]];
            std::copy(re + order[f] * nn, re + (order[f] + 1) * nn, re_.begin() + f * nn);
            std::copy(im + order[f] * nn, im + (order[f] + 1) * nn, im_.begin() + f * nn);
        }
        firstPositive_ = 0;
        while (firstPositive_ < F && !(k_[firstPositive_] > 0.0)) ++firstPositive_;
    }

    // Q_R(k) and D(k) = Q_I(k) / k (the aerodynamic damping, finite at k = 0).
    // Below the lowest reduced frequencies both are the quasi-steady forces
    // Q_R(0) + i k D(0) that the table's two lowest entries give, extended
    // linearly to k = 0 (Q_R from the lowest two entries where the table does
    // not hold k = 0, D from the lowest two positive ones): right in the limit
    // of a table that starts low, where holding the lowest entry's values
    // constant is not (Theodorsen's Re C falls like 1 - pi k / 2).
    void evaluate(double k, std::vector<double>& qr, std::vector<double>& d) const {
        const size_t nn = static_cast<size_t>(n_) * n_;
        qr.assign(nn, 0.0);
        d.assign(nn, 0.0);
        const int F = static_cast<int>(k_.size());
        interpolate(re_, 0, k, qr);
        if (firstPositive_ >= F) return;  // steady forces only: no aerodynamic damping
        interpolate(im_, firstPositive_, k, d);
        if (k >= k_[firstPositive_]) {
            for (double& v : d) v /= k;
            return;
        }
        // Below the first positive k: D itself linear through the lowest two.
        const size_t a = static_cast<size_t>(firstPositive_) * nn;
        const double ka = k_[firstPositive_];
        if (firstPositive_ + 1 >= F) {
            for (size_t i = 0; i < nn; ++i) d[i] = im_[a + i] / ka;
            return;
        }
        const size_t b = a + nn;
        const double kb = k_[firstPositive_ + 1], t = (k - ka) / (kb - ka);
        for (size_t i = 0; i < nn; ++i) {
            const double da = im_[a + i] / ka, db = im_[b + i] / kb;
            d[i] = da + t * (db - da);
        }
    }

private:
    // Linear between the bracketing values of the entries from `first` on,
    // extended linearly from the first interval below it (not below k = 0)
    // and from the last above the last; a single entry is constant.
    void interpolate(const std::vector<double>& table, int first, double k, std::vector<double>& out) const {
        const int F = static_cast<int>(k_.size());
        const size_t nn = out.size();
        if (F - first == 1) {
            std::copy(table.begin() + first * nn, table.begin() + (first + 1) * nn, out.begin());
            return;
        }
        int f = first;
        while (f + 2 < F && k > k_[f + 1]) ++f;
        const double t = (std::max(k, 0.0) - k_[f]) / (k_[f + 1] - k_[f]);
        const double* a = &table[f * nn];
        const double* b = &table[(f + 1) * nn];
        for (size_t i = 0; i < nn; ++i) out[i] = a[i] + t * (b[i] - a[i]);
    }

    int n_;
    int firstPositive_ = 0;
    std::vector<double> k_, re_, im_;
};

struct Branch {
    Complex p;               // root at the last airspeed
    Complex pBefore;         // root at the airspeed before
    double speedBefore = 0;  // and its airspeed
    int history = 0;         // converged airspeeds so far
    std::vector<Complex> x;  // displacement part of the eigenvector
};

double correlation(const std::vector<Complex>& a, const Complex* b, int n) {
    Complex ab = 0.0;
    double aa = 0.0, bb = 0.0;
    for (int i = 0; i < n; ++i) {
        ab += std::conj(a[i]) * b[i];
        aa += std::norm(a[i]);
        bb += std::norm(b[i]);
    }
    return aa > 0.0 && bb > 0.0 ? std::norm(ab) / (aa * bb) : 0.0;
}

class PkSolver {
public:
    PkSolver(int n, const double* M, const double* K, const double* B, double gs, const ForceTable& table, double b,
             double rho)
        : n_(n), M_(M, M + static_cast<size_t>(n) * n), K_(K, K + static_cast<size_t>(n) * n), gs_(gs),
          table_(table), b_(b), rho_(rho) {
        const size_t nn = static_cast<size_t>(n) * n;
        // Column-major copies for LAPACK (the inputs are row-major).
        lu_.resize(nn);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) lu_[static_cast<size_t>(j) * n + i] = M[static_cast<size_t>(i) * n + j];
        B_.assign(nn, 0.0);
        if (B) B_.assign(B, B + nn);
        ipiv_.resize(n);
        int info = 0;
        double largest = 0.0;
        for (double v : lu_) largest = std::max(largest, std::fabs(v));
        dgetrf_(&n, &n, lu_.data(), &n, ipiv_.data(), &info);
        singular_ = info != 0 || !(largest > 0.0);
        for (int i = 0; i < n && !singular_; ++i)
            if (!(std::fabs(lu_[static_cast<size_t>(i) * n + i]) > 1e-13 * largest)) singular_ = true;
    }
    bool singular() const { return singular_; }

    // All roots of the equation at airspeed V (0: in a vacuum) and reduced
    // frequency k. vectors: n x 2n, the displacement part of each root's vector.
    bool roots(double V, double k, std::vector<Complex>& values, std::vector<Complex>& vectors) {
        const int n = n_, n2 = 2 * n;
        std::vector<double>& stiff = stiff_;
        std::vector<double>& damp = damp_;
        effective(V, k);
        // -M^-1 K_eff and -M^-1 C as 2n right-hand sides (column-major).
        std::vector<double> rhs(static_cast<size_t>(n) * n2);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                rhs[static_cast<size_t>(j) * n + i] = -stiff[static_cast<size_t>(i) * n + j];
                rhs[static_cast<size_t>(n + j) * n + i] = -damp[static_cast<size_t>(i) * n + j];
            }
        int info = 0;
        dgetrs_("N", &n, &n2, lu_.data(), &n, ipiv_.data(), rhs.data(), &n, &info, 1);
        if (info != 0) return false;
        // State matrix [0 I; -M^-1 K_eff  -M^-1 C] (column-major).
        state_.assign(static_cast<size_t>(n2) * n2, 0.0);
        for (int i = 0; i < n; ++i) state_[static_cast<size_t>(n + i) * n2 + i] = 1.0;
        for (int j = 0; j < n2; ++j)
            for (int i = 0; i < n; ++i) state_[static_cast<size_t>(j) * n2 + n + i] = rhs[static_cast<size_t>(j) * n + i];
        if (!allFinite(state_.data(), state_.size())) return false;
        if (!eigen_.solve(state_, n2, values, full_)) return false;
        vectors.resize(static_cast<size_t>(n2) * n);
        for (int j = 0; j < n2; ++j)
            std::copy(full_.begin() + static_cast<size_t>(j) * n2, full_.begin() + static_cast<size_t>(j) * n2 + n,
                      vectors.begin() + static_cast<size_t>(j) * n);
        return true;
    }

    // The root of T(p) = M p^2 + C(k) p + K_eff(k) near p with k = Im(p) b / V,
    // from p and x (the mode's root and vector at the airspeed before): the
    // root at a fixed k by Newton's method on (p, x) (nonlinear inverse
    // iteration, one complex LU of order n a step), k by the secant method on
    // k - Im(p(k)) b / V. The roots of the full eigenproblem at the k this
    // gives then confirm the root in one solution where the plain iteration
    // needs two or more. Returns that k, or -1 when the refinement does not
    // settle on an oscillating root (the plain iteration then runs alone).
    double refine(double V, double k0, Complex p, const std::vector<Complex>& x0, double tolerance) {
        const int n = n_;
        double scale = 0.0;
        for (const Complex& v : x0) scale += std::norm(v);
        if (!(scale > 0.0) || !(k0 > 0.0) || !oscillatingRoot(p)) return -1.0;
        scale = 1.0 / std::sqrt(scale);
        w_.resize(n);
        x_.resize(n);
        for (int i = 0; i < n; ++i) w_[i] = x_[i] = x0[i] * scale;  // w^H x = 1
        auto image = [&](double k, double& out) {
            effective(V, k);
            if (!newton(p)) return false;
            if (!oscillatingRoot(p)) return false;
            out = std::imag(p) * b_ / V;
            return std::isfinite(out);
        };
        double ka = k0, fa = 0.0;
        if (!image(ka, fa)) return -1.0;
        if (std::fabs(fa - ka) <= tolerance * (1e-9 + 1e-7 * ka)) {
            root_ = p;
            return fa;
        }
        double kb = fa, fb = 0.0;
        for (int it = 0; it < 12; ++it) {
            if (!(kb > 0.0) || !image(kb, fb)) return -1.0;
            if (std::fabs(fb - kb) <= tolerance * (1e-9 + 1e-7 * kb)) {
                root_ = p;
                return fb;
            }
            const double ga = fa - ka, gb = fb - kb;
            const double kc = gb != ga ? kb - gb * (kb - ka) / (gb - ga) : fb;
            ka = kb;
            fa = fb;
            kb = std::isfinite(kc) ? kc : fb;
        }
        return -1.0;
    }

    // The root and vector of the last refinement that settled.
    const Complex& refinedRoot() const { return root_; }
    const std::vector<Complex>& refinedVector() const { return x_; }

private:
    static bool oscillatingRoot(const Complex& p) {
        return std::isfinite(std::real(p)) && std::imag(p) > 1e-7 * std::abs(p) && std::imag(p) > 0.0;
    }

    // stiff_ = K - q Q_R(k), damp_ = B + g_s K / omega - q b / V Q_I(k) / k (row-major).
    void effective(double V, double k) {
        const size_t nn = static_cast<size_t>(n_) * n_;
        const double q = 0.5 * rho_ * V * V;
        stiff_.resize(nn);
        damp_.resize(nn);
        if (V > 0.0) table_.evaluate(k, qr_, d_);
        const double omega = V > 0.0 ? k * V / b_ : 0.0;
        for (size_t i = 0; i < nn; ++i) {
            stiff_[i] = K_[i] - (V > 0.0 ? q * qr_[i] : 0.0);
            // Hysteretic structural damping acts on oscillating roots only.
            damp_[i] = B_[i] + (omega > 0.0 ? gs_ * K_[i] / omega : 0.0) - (V > 0.0 ? q * b_ / V * d_[i] : 0.0);
        }
    }

    // Newton's method for the root p of M p^2 + damp_ p + stiff_ with its
    // vector x_ (normalised by w^H x = 1), from the p and x_ given.
    bool newton(Complex& p) {
        const int n = n_, one = 1;
        const size_t nn = static_cast<size_t>(n) * n;
        t_.resize(nn);
        u_.resize(n);
        cpiv_.resize(n);
        for (int step = 0; step < 8; ++step) {
            const Complex p2 = p * p;
            for (int i = 0; i < n; ++i) {
                Complex du = 0.0;
                for (int j = 0; j < n; ++j) {
                    const size_t rm = static_cast<size_t>(i) * n + j;
                    t_[static_cast<size_t>(j) * n + i] = M_[rm] * p2 + damp_[rm] * p + stiff_[rm];
                    du += (2.0 * p * M_[rm] + damp_[rm]) * x_[j];
                }
                u_[i] = du;
            }
            int info = 0;
            zgetrf_(&n, &n, t_.data(), &n, cpiv_.data(), &info);
            if (info > 0) return true;  // p is a root to the last digit
            if (info < 0) return false;
            zgetrs_("N", &n, &one, t_.data(), &n, cpiv_.data(), u_.data(), &n, &info, 1);
            if (info != 0) return false;
            Complex wu = 0.0;
            for (int i = 0; i < n; ++i) wu += std::conj(w_[i]) * u_[i];
            if (!(std::abs(wu) > 0.0) || !std::isfinite(std::abs(wu))) return false;
            const Complex next = p - 1.0 / wu;
            for (int i = 0; i < n; ++i) x_[i] = u_[i] / wu;
            const bool settled = std::abs(next - p) <= 1e-13 * std::abs(next);
            p = next;
            if (!std::isfinite(std::abs(p))) return false;
            if (settled) return true;
        }
        return true;  // the outer iteration and the full solution judge it
    }

    int n_;
    std::vector<double> M_, K_, B_, lu_, qr_, d_, state_, stiff_, damp_;
    std::vector<Complex> t_, u_, w_, x_;
    Complex root_;
    std::vector<int> cpiv_;
    std::vector<int> ipiv_;
    std::vector<Complex> full_;
    double gs_;
    const ForceTable& table_;
    double b_, rho_;
    bool singular_ = false;
    RealEigen eigen_;
};

// A root oscillates when its imaginary part is not negligible.
inline bool oscillates(const Complex& p) { return std::imag(p) > 1e-7 * std::abs(p) && std::imag(p) > 0.0; }

void normaliseLargest(std::vector<Complex>& x) {
    size_t big = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs(x[i]) > std::abs(x[big])) big = i;
    const Complex s = x[big];
    if (std::abs(s) > 0.0)
        for (Complex& v : x) v /= s;
}

using Claims = std::vector<std::pair<Complex, double>>;  // roots taken, with their k

// Two roots equal to the tolerance the tracking tells roots apart with.
inline bool sameValue(const Complex& p, const Complex& q) {
    return std::abs(p - q) <= 1e-6 * (std::abs(p) + std::abs(q) + 1e-30);
}

// The vector of a mode whose root is repeated: the roots equal to the chosen
// one share an eigenspace in which the eigensolver's vectors are an arbitrary
// basis, so the mode keeps its identity by taking the part of its vector at
// the airspeed before that lies in that space (least squares over the
// cluster's vectors). x is left as it is for a simple root, or when the
// cluster's vectors are dependent.
void followInCluster(const std::vector<Complex>& values, const std::vector<Complex>& vectors, int chosen,
                     const std::vector<Complex>& before, int n, std::vector<Complex>& x) {
    std::vector<int> cluster;
    for (size_t r = 0; r < values.size(); ++r)
        if (!(std::imag(values[r]) < -1e-7 * std::abs(values[r])) && sameValue(values[r], values[chosen]))
            cluster.push_back(static_cast<int>(r));
    const int m = static_cast<int>(cluster.size());
    if (m < 2 || m > n) return;
    auto v = [&](int a, int i) { return vectors[static_cast<size_t>(cluster[a]) * n + i]; };
    // Normal equations G c = h, G_ab = v_a^H v_b, h_a = v_a^H before, solved by
    // Gaussian elimination with partial pivoting.
    std::vector<Complex> g(static_cast<size_t>(m) * (m + 1), 0.0);
    double largest = 0.0;
    for (int a = 0; a < m; ++a) {
        for (int c = 0; c < m; ++c) {
            Complex sum = 0.0;
            for (int i = 0; i < n; ++i) sum += std::conj(v(a, i)) * v(c, i);
            g[static_cast<size_t>(a) * (m + 1) + c] = sum;
        }
        Complex h = 0.0;
        for (int i = 0; i < n; ++i) h += std::conj(v(a, i)) * before[i];
        g[static_cast<size_t>(a) * (m + 1) + m] = h;
        largest = std::max(largest, std::abs(g[static_cast<size_t>(a) * (m + 1) + a]));
    }
    for (int col = 0; col < m; ++col) {
        int pivot = col;
        for (int r = col + 1; r < m; ++r)
            if (std::abs(g[static_cast<size_t>(r) * (m + 1) + col]) > std::abs(g[static_cast<size_t>(pivot) * (m + 1) + col]))
                pivot = r;
        if (!(std::abs(g[static_cast<size_t>(pivot) * (m + 1) + col]) > 1e-10 * largest)) return;
        for (int c = 0; c <= m; ++c)
            std::swap(g[static_cast<size_t>(col) * (m + 1) + c], g[static_cast<size_t>(pivot) * (m + 1) + c]);
        for (int r = 0; r < m; ++r) {
            if (r == col) continue;
            const Complex f = g[static_cast<size_t>(r) * (m + 1) + col] / g[static_cast<size_t>(col) * (m + 1) + col];
            for (int c = col; c <= m; ++c) g[static_cast<size_t>(r) * (m + 1) + c] -= f * g[static_cast<size_t>(col) * (m + 1) + c];
        }
    }
    std::vector<Complex> y(static_cast<size_t>(n), 0.0);
    for (int a = 0; a < m; ++a) {
        const Complex c = g[static_cast<size_t>(a) * (m + 1) + m] / g[static_cast<size_t>(a) * (m + 1) + a];
        for (int i = 0; i < n; ++i) y[i] += c * v(a, i);
    }
    double norm = 0.0;
    for (const Complex& value : y) norm = std::max(norm, std::abs(value));
    if (norm > 0.0 && std::isfinite(norm)) x = std::move(y);
}

struct Tracked {
    Complex p;
    double k = 0.0;
    std::vector<Complex> x;
    bool ok = false;
};

// The assignment of rows to columns (rows <= columns) of least total cost
// (the Hungarian method with potentials); cost is row-major, rows x columns.
std::vector<int> assignRows(const std::vector<double>& cost, int rows, int columns) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> u(rows + 1, 0.0), v(columns + 1, 0.0), least(columns + 1);
    std::vector<int> rowOf(columns + 1, 0), way(columns + 1, 0);
    std::vector<char> used(columns + 1);
    for (int i = 1; i <= rows; ++i) {
        rowOf[0] = i;
        int j0 = 0;
        std::fill(least.begin(), least.end(), inf);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[j0] = 1;
            const int i0 = rowOf[j0];
            double delta = inf;
            int j1 = 0;
            for (int j = 1; j <= columns; ++j) {
                if (used[j]) continue;
                const double c = cost[static_cast<size_t>(i0 - 1) * columns + (j - 1)] - u[i0] - v[j];
                if (c < least[j]) {
                    least[j] = c;
                    way[j] = j0;
                }
                if (least[j] < delta) {
                    delta = least[j];
                    j1 = j;
                }
            }
            for (int j = 0; j <= columns; ++j)
                if (used[j]) {
                    u[rowOf[j]] += delta;
                    v[j] -= delta;
                } else {
                    least[j] -= delta;
                }
            j0 = j1;
        } while (rowOf[j0] != 0);
        do {
            const int j1 = way[j0];
            rowOf[j0] = rowOf[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> columnOf(rows, -1);
    for (int j = 1; j <= columns; ++j)
        if (rowOf[j] > 0) columnOf[rowOf[j] - 1] = j - 1;
    return columnOf;
}

// The root the branch would be predicted at airspeed V: linear extrapolation
// over its last two airspeeds.
Complex predictedRoot(const Branch& br, double V, double speedBefore) {
    if (br.history >= 2 && speedBefore > br.speedBefore)
        return br.p + (br.p - br.pBefore) * ((V - speedBefore) / (speedBefore - br.speedBefore));
    return br.p;
}

// The root of mode `mode` at airspeed V: the reduced frequency iterated to
// the root the mode is given when the roots at that reduced frequency are
// shared out among all modes, one root each, by the correlation of their
// eigenvectors with the modes' at the airspeed before and by the nearness to
// the predicted roots (see DESIGN.md, "Flutter"); never a root of `claimed`.
// Sharing the roots out keeps two modes off one root: near a root of another
// mode whose vector is much alike, a mode would otherwise take that root too
// and its own branch be lost.
Tracked trackMode(PkSolver& solver, const std::vector<Branch>& branches, int mode, double V, double speedBefore,
                  double b, const Claims& claimed, int n) {
    Tracked t;
    const Branch& br = branches[mode];
    std::vector<Complex> predicted(n);
    for (int i = 0; i < n; ++i) predicted[i] = predictedRoot(branches[i], V, speedBefore);
    const double kStart = std::max(0.0, std::imag(predicted[mode])) * b / V;
    double k = kStart;
    // First at the k where the mode's own root settles (cheap, order n); the
    // plain iteration from kStart when the roots there do not confirm it.
    const double refined = claimed.empty() ? solver.refine(V, kStart, predicted[mode], br.x, 0.1) : -1.0;
    bool trial = refined >= 0.0;
    if (trial) {
        // Unambiguous: the refined root's vector is the mode's own (and like
        // no other mode's), and no other mode is predicted near it. Sharing
        // out the roots of the full eigenproblem would give it this root.
        const Complex& p = solver.refinedRoot();
        const std::vector<Complex>& x = solver.refinedVector();
        const double own = std::abs(p - predicted[mode]);
        bool clear = correlation(br.x, x.data(), n) >= 0.95;
        for (int i = 0; i < n && clear; ++i)
            if (i != mode && (std::abs(p - predicted[i]) < 4.0 * own + 1e-3 * std::abs(p) ||
                              correlation(branches[i].x, x.data(), n) > 0.5))
                clear = false;
        if (clear) {
            t.p = p;
            t.k = refined;
            t.x = x;
            normaliseLargest(t.x);
            t.ok = true;
            return t;
        }
        k = refined;
    }
    std::vector<Complex> values, vectors;
    std::vector<double> cost;
    int chosenIndex = -1;
    for (int it = 0; it < 80; ++it) {
        if (!solver.roots(V, k, values, vectors)) return t;
        // Candidates: upper roots and real roots; never one another mode took
        // at the same reduced frequency.
        std::vector<int> candidates;
        for (size_t r = 0; r < values.size(); ++r) {
            const Complex& p = values[r];
            if (std::imag(p) < -1e-7 * std::abs(p)) continue;
            // A root is taken when other modes claimed it as often as it
            // occurs: a repeated root (equal frequencies of a symmetric
            // structure) serves as many modes as its multiplicity.
            int claims = 0;
            for (const auto& c : claimed)
                if (sameValue(p, c.first) && std::fabs(k - c.second) <= 1e-6 * (1.0 + k)) ++claims;
            if (claims > 0) {
                int occurrences = 0;
                for (const Complex& q : values)
                    if (!(std::imag(q) < -1e-7 * std::abs(q)) && sameValue(p, q)) ++occurrences;
                if (claims >= occurrences) continue;
            }
            candidates.push_back(static_cast<int>(r));
        }
        const int m = static_cast<int>(candidates.size());
        if (m == 0) return t;
        // Cost of giving root c to mode i: the lack of correlation, plus a
        // quarter of the relative distance from the predicted root (what
        // decides between vectors much alike). Columns beyond the candidates
        // (when other modes claimed roots) stand for "no root".
        const int columns = std::max(m, n);
        cost.assign(static_cast<size_t>(n) * columns, 4.0);
        std::vector<double> mac(static_cast<size_t>(n) * m);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < m; ++c) {
                const Complex& p = values[candidates[c]];
                const double a = correlation(branches[i].x, &vectors[static_cast<size_t>(candidates[c]) * n], n);
                mac[static_cast<size_t>(i) * m + c] = a;
                const double scale = std::abs(predicted[i]) + std::abs(p);
                const double distance = scale > 0.0 ? std::abs(p - predicted[i]) / scale : 0.0;
                cost[static_cast<size_t>(i) * columns + c] = (1.0 - a) + 0.25 * distance;
            }
        const std::vector<int> assigned = assignRows(cost, n, columns);
        int column = assigned[mode];
        if (column < 0 || column >= m) {
            // No root left for this mode: the best correlating one.
            column = 0;
            for (int c = 1; c < m; ++c)
                if (mac[static_cast<size_t>(mode) * m + c] > mac[static_cast<size_t>(mode) * m + column]) column = c;
        }
        int pick = candidates[column];
        // A root that does not oscillate. Where the branch's pair reaches the
        // real axis (or its oscillating solution ends) the branch takes the
        // most unstable real root that no other mode is given, so that a
        // divergence is never hidden by the choice; among them are the two
        // the pair splits into. A branch that was real already keeps to its
        // own real root: the one nearest to where it was heading.
        if (!oscillates(values[pick])) {
            const bool wasReal = !oscillates(br.p);
            int best = -1;
            for (int c = 0; c < m; ++c) {
                const Complex& p = values[candidates[c]];
                if (oscillates(p)) continue;
                // Followed again (claimed not empty), the roots the modes
                // before took are no candidates already, and the sharing out
                // without them gives another mode a root it does not hold:
                // that root stays free (else a second unstable real root,
                // of the mirror-image pair of a diverging mode, would be
                // left for none and its divergence hidden).
                bool other = false;
                for (int i = 0; i < n && claimed.empty(); ++i)
                    if (i != mode && assigned[i] == c) other = true;
                if (other) continue;
                const Complex& q = values[candidates[best < 0 ? c : best]];
                if (best < 0 || (wasReal ? std::abs(p - predicted[mode]) < std::abs(q - predicted[mode])
                                         : std::real(p) > std::real(q)))
                    best = c;
            }
            if (best >= 0) pick = candidates[best];
        }
        t.p = values[pick];
        chosenIndex = pick;
        const double kNew = oscillates(t.p) ? std::imag(t.p) * b / V : 0.0;
        if (std::fabs(kNew - k) <= 1e-9 + 1e-7 * k) {
            k = kNew;
            break;
        }
        if (trial) {
            trial = false;
            k = kStart;
            it = -1;
            continue;
        }
        // Damped updates when the plain iteration does not settle.
        k = it < 20 ? kNew : 0.5 * (k + kNew);
    }
    t.k = k;
    t.x.assign(&vectors[static_cast<size_t>(chosenIndex) * n], &vectors[static_cast<size_t>(chosenIndex) * n] + n);
    followInCluster(values, vectors, chosenIndex, br.x, n, t.x);
    normaliseLargest(t.x);
    t.ok = true;
    return t;
}

inline bool sameRoot(const Tracked& t, const std::pair<Complex, double>& c) {
    return std::abs(t.p - c.first) <= 1e-6 * (std::abs(t.p) + std::abs(c.first) + 1e-30) &&
           std::fabs(t.k - c.second) <= 1e-6 * (1.0 + t.k);
}

}  // namespace

}  // namespace voran

namespace VORAN {

int solveFlutterPk(int n, const double* mass, const double* stiffness, const double* damping,
                   double structuralDamping, int numFrequencies, const double* reducedFrequencies,
                   const double* forcesReal, const double* forcesImaginary, double refSemichord, double density,
                   int numSpeeds, const double* speeds, double* dampingOut, double* frequenciesOut,
                   double* vectorsReal, double* vectorsImaginary) {
    using namespace voran;
    // Its threads call the LAPACK directly: their BLAS work buffers first.
    const RunBlasBuffers blas;
    if (!blas.held()) return ERR_NOT_ENOUGH_MEMORY;
    try {
        // Modes and airspeeds.
        if (n < 1) return ERR_FLUTTER_MODES_OR_SPEEDS;
        if (n > kMaxFlutterModes) return ERR_COUNT_ABOVE_LIMIT;
        if (numSpeeds < 1 || !speeds) return ERR_FLUTTER_MODES_OR_SPEEDS;
        if (numSpeeds > kMaxFlutterSpeeds) return ERR_COUNT_ABOVE_LIMIT;
        for (int s = 0; s < numSpeeds; ++s)
            if (!(std::isfinite(speeds[s]) && speeds[s] > 0.0 && (s == 0 || speeds[s] > speeds[s - 1])))
                return ERR_FLUTTER_MODES_OR_SPEEDS;
        // Reduced frequencies and semichord.
        if (numFrequencies < 1 || !reducedFrequencies) return ERR_FLUTTER_REDUCED_FREQUENCIES;
        if (numFrequencies > kMaxReducedFrequencies) return ERR_COUNT_ABOVE_LIMIT;
        std::vector<double> sorted(reducedFrequencies, reducedFrequencies + numFrequencies);
        for (double k : sorted)
            if (!(std::isfinite(k) && k >= 0.0)) return ERR_FLUTTER_REDUCED_FREQUENCIES;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return ERR_FLUTTER_REDUCED_FREQUENCIES;
        if (!(std::isfinite(refSemichord) && refSemichord > 0.0)) return ERR_FLUTTER_REDUCED_FREQUENCIES;
        // The matrices.
        if (!mass || !stiffness || !forcesReal || !forcesImaginary || !dampingOut || !frequenciesOut || !vectorsReal ||
            !vectorsImaginary)
            return ERR_MISSING_DATA;
        if (!(std::isfinite(density) && density > 0.0)) return ERR_DENSITY_OUT_OF_RANGE;
        const size_t nn = static_cast<size_t>(n) * n;
        if (!allFinite(mass, nn) || !allFinite(stiffness, nn) || (damping && !allFinite(damping, nn)) ||
            !std::isfinite(structuralDamping) || !allFinite(forcesReal, nn * numFrequencies) ||
            !allFinite(forcesImaginary, nn * numFrequencies))
            return ERR_FLUTTER_SOLUTION_FAILED;

        // The eigenproblems are small: one BLAS thread each.
        const SingleThreadedBlas single;
        const ForceTable table(n, numFrequencies, reducedFrequencies, forcesReal, forcesImaginary);
        const double b = refSemichord;
        PkSolver solver(n, mass, stiffness, damping, structuralDamping, table, b, density);
        if (solver.singular()) return ERR_FLUTTER_SOLUTION_FAILED;

        // The structure's modes (in a vacuum, undamped), by frequency; a
        // negative eigenvalue (a structure unstable by itself) first.
        std::vector<Complex> values, vectors;
        {
            // Roots of M p^2 + K: without air and damping, p^2 = -lambda.
            PkSolver vacuum(n, mass, stiffness, nullptr, 0.0, table, b, density);
            if (!vacuum.roots(0.0, 0.0, values, vectors)) return ERR_FLUTTER_SOLUTION_FAILED;
        }
        struct Start { double lambda; int dominant; int root; };
        std::vector<Start> starts;
        for (int r = 0; r < 2 * n; ++r) {
            const Complex& p = values[r];
            // One root of each pair: the upper one, or the larger real one.
            bool keep = std::imag(p) > 1e-7 * std::abs(p);
            if (!keep && !(std::imag(p) < -1e-7 * std::abs(p))) {
                // Real pair +-sqrt(-lambda) or a double root 0: keep the one not below 0
                // (and only one of two coinciding).
                keep = std::real(p) >= 0.0;
                for (const Start& s0 : starts)
                    if (!oscillates(values[s0.root]) && std::abs(values[s0.root] - p) <= 1e-9 * (1.0 + std::abs(p)) &&
                        correlation(std::vector<Complex>(&vectors[static_cast<size_t>(s0.root) * n],
                                                         &vectors[static_cast<size_t>(s0.root) * n] + n),
                                    &vectors[static_cast<size_t>(r) * n], n) > 0.999)
                        keep = false;
            }
            if (!keep) continue;
            const double lambda = -std::real(p * p);
            int dominant = 0;
            for (int i = 1; i < n; ++i)
                if (std::abs(vectors[static_cast<size_t>(r) * n + i]) > std::abs(vectors[static_cast<size_t>(r) * n + dominant]))
                    dominant = i;
            starts.push_back({lambda, dominant, r});
        }
        if (static_cast<int>(starts.size()) < n) {
            // Rigid-body modes may come as a defective double root 0: the
            // missing ones start from the coordinate axes not yet taken.
            std::vector<char> taken(n, 0);
            for (const Start& s0 : starts) taken[s0.dominant] = 1;
            for (int i = 0; i < n && static_cast<int>(starts.size()) < n; ++i)
                if (!taken[i]) starts.push_back({0.0, i, -1 - i});
        }
        starts.resize(n);
        // By eigenvalue, equal ones (rigid-body modes) by their largest component.
        double largestLambda = 0.0;
        for (const Start& s0 : starts) largestLambda = std::max(largestLambda, std::fabs(s0.lambda));
        const double quantum = 1e-9 * std::max(largestLambda, 1e-300);
        auto key = [quantum](const Start& s0) { return std::llround(std::clamp(s0.lambda / quantum, -4e18, 4e18)); };
        std::stable_sort(starts.begin(), starts.end(), [&](const Start& a, const Start& c) {
            const long long ka = key(a), kc = key(c);
            return ka != kc ? ka < kc : a.dominant < c.dominant;
        });
        std::vector<Branch> branches(n);
        for (int j = 0; j < n; ++j) {
            Branch& br = branches[j];
            br.x.assign(n, 0.0);
            if (starts[j].root >= 0) {
                const Complex* v = &vectors[static_cast<size_t>(starts[j].root) * n];
                br.x.assign(v, v + n);
                br.p = values[starts[j].root];
            } else {
                br.x[-1 - starts[j].root] = 1.0;
                br.p = 0.0;
            }
        }

        // Airspeed by airspeed; the modes of an airspeed in parallel (each
        // thread with its own eigenproblem workspace), then a mode that took a
        // root another took before it is followed again without that root.
        // A mode costs about 6 n^3 + 30 000 ns at an airspeed (its refinement;
        // an eigenproblem of order 2n, some 20 (2n)^3 ns, where one is
        // needed). Every airspeed ends at a barrier, so a thread takes part
        // only for some 4 ms of work: with finer shares a thread the system
        // puts aside holds up all the others (on a loaded machine 8 threads
        // took 1.6 s for 20 modes over 100 airspeeds, one thread 0.2 s).
        const double perAirspeed = n * (6.0 * n * n * n + 3e4);
        const int team = std::clamp(static_cast<int>(std::min(perAirspeed / 4e6, 1e6)), 1,
                                    std::min(n, maxThreads()));
        std::vector<Tracked> found(n);
        for (int s = 0; s < numSpeeds; ++s) {
            const double V = speeds[s], speedBefore = s > 0 ? speeds[s - 1] : 0.0;
            std::atomic<bool> failed{false};
#pragma omp parallel num_threads(mathlib::ompTeam(team))
            {
                std::unique_ptr<PkSolver> local;
                try {
                    local = std::make_unique<PkSolver>(n, mass, stiffness, damping, structuralDamping, table, b, density);
                } catch (...) {
                    failed = true;
                }
#pragma omp for schedule(dynamic, 1)
                for (int j = 0; j < n; ++j) {
                    if (!local) continue;
                    try {
                        found[j] = trackMode(*local, branches, j, V, speedBefore, b, Claims(), n);
                    } catch (...) {
                        failed = true;
                    }
                }
            }
            if (failed) return ERR_FLUTTER_SOLUTION_FAILED;
            // The modes as they were at the airspeed before, for a mode followed again.
            const std::vector<Branch> before = branches;
            Claims claimed;
            for (int j = 0; j < n; ++j) {
                Branch& br = branches[j];
                Tracked& t = found[j];
                for (const auto& c : claimed)
                    if (t.ok && sameRoot(t, c)) {
                        t = trackMode(solver, before, j, V, speedBefore, b, claimed, n);
                        break;
                    }
                if (!t.ok) return ERR_FLUTTER_SOLUTION_FAILED;
                claimed.emplace_back(t.p, t.k);
                br.pBefore = br.p;
                br.speedBefore = speedBefore;
                br.p = t.p;
                br.x = t.x;
                ++br.history;
                const size_t out = static_cast<size_t>(s) * n + j;
                if (oscillates(t.p)) {
                    dampingOut[out] = 2.0 * std::real(t.p) / std::imag(t.p);
                    frequenciesOut[out] = std::imag(t.p) / kTwoPi;
                } else {
                    // A root that does not oscillate: its growth rate over the
                    // time the air takes to pass a semichord.
                    dampingOut[out] = 2.0 * std::real(t.p) * b / V;
                    frequenciesOut[out] = 0.0;
                }
                for (int c = 0; c < n; ++c) {
                    vectorsReal[out * n + c] = std::real(t.x[c]);
                    vectorsImaginary[out * n + c] = std::imag(t.x[c]);
                }
            }
        }
        return 0;
    } catch (...) {
        return ERR_FLUTTER_SOLUTION_FAILED;
    }
}

int findFlutterPoints(int n, int numSpeeds, const double* speeds, const double* damping, const double* frequencies,
                      int capacity, double* pointSpeeds, double* pointFrequencies, int* pointModes) {
    using namespace voran;
    if (n < 0 || numSpeeds < 0 || capacity < 0) return -ERR_NEGATIVE_COUNT;
    if (n > kMaxFlutterModes || numSpeeds > kMaxFlutterSpeeds) return -ERR_COUNT_ABOVE_LIMIT;
    if (n == 0 || numSpeeds < 2) return 0;
    if (!speeds || !damping || !frequencies) return -ERR_MISSING_DATA;
    if (capacity > 0 && (!pointSpeeds || !pointFrequencies || !pointModes)) return -ERR_MISSING_DATA;
    struct Point { double speed, frequency; int mode; };
    std::vector<Point> points;
    try {
        // A frequency below a billionth of the highest is that of a root at
        // the origin (round-off of p = 0, which the solution's relative test
        // of Im p cannot tell from a pair): such a root does not oscillate.
        double highest = 0.0;
        for (size_t i = 0; i < static_cast<size_t>(numSpeeds) * n; ++i)
            if (std::isfinite(frequencies[i])) highest = std::max(highest, frequencies[i]);
        const double still = 1e-9 * highest;
        for (int j = 0; j < n; ++j) {
            auto g = [&](int s) { return damping[static_cast<size_t>(s) * n + j]; };
            auto f = [&](int s) { return frequencies[static_cast<size_t>(s) * n + j]; };
            // The two kinds of root have two kinds of g (2 Re p / Im p, and
            // 2 Re p b / V): a crossing is interpolated on samples of the
            // root that crosses.
            auto real = [&](int s) { return !(f(s) > still); };
            for (int s = 0; s + 1 < numSpeeds; ++s) {
                const double g0 = g(s), g1 = g(s + 1);
                if (!(g0 < 0.0 && g1 >= 0.0)) continue;  // from below only
                const double lo = speeds[s], hi = speeds[s + 1];
                const double t = -g0 / (g1 - g0);
                double speed = lo + t * (hi - lo);
                // A root that does not oscillate once unstable diverges.
                double frequency = real(s + 1) ? 0.0 : f(s) + t * (f(s + 1) - f(s));
                // A real root's p is det(K - q Q_R(0)) over its aerodynamic
                // damping (which grows like V) near its zero, so its g =
                // 2 p b / V goes like (q - q_D) / V^2: g V^2 is linear in V^2
                // there, and the zero of that line is the divergence.
                auto realZero = [&](int a, int b) {
                    const double xa = speeds[a] * speeds[a], xb = speeds[b] * speeds[b];
                    const double ya = g(a) * xa, yb = g(b) * xb;
                    return std::sqrt(std::max(0.0, xa - ya * (xb - xa) / (yb - ya)));
                };
                // An oscillating root p of the pair: |p|^2 = p conj(p) is its
                // stiffness with the air's (for one mode exactly K - q Q_R(0)
                // as k -> 0, over its mass), which falls linearly in q to zero
                // at the divergence, whatever the damping. From the pair's
                // last two samples (2 pi f)^2 (1 + g^2 / 4) extended linearly
                // in V^2 to its zero; nan where that zero is not in the interval.
                auto pairZero = [&](int a, int b) {
                    const double nan = std::numeric_limits<double>::quiet_NaN();
                    if (a < 0 || real(a) || real(b)) return nan;
                    auto modulus = [&](int c) { return std::pow(kTwoPi * f(c), 2) * (1.0 + 0.25 * g(c) * g(c)); };
                    const double xa = speeds[a] * speeds[a], xb = speeds[b] * speeds[b];
                    const double ya = modulus(a), yb = modulus(b);
                    if (!(yb < ya)) return nan;
                    const double x = xb + yb * (xb - xa) / (ya - yb);
                    const double v = std::sqrt(x);
                    return v >= lo && v <= hi ? v : nan;
                };
                if (real(s) && real(s + 1)) {
                    speed = std::clamp(realZero(s, s + 1), lo, hi);
                } else if (!real(s) && real(s + 1)) {
                    // The pair reached the real axis in the interval, its
                    // real root unstable at the upper airspeed. The
                    // divergence is where the pair's stiffness vanishes, from
                    // its last two samples below, or where its real root
                    // crosses zero, from that root's own next two samples
                    // (the oscillating g below is of the other kind). Each
                    // line holds near its own side of the zero: a lightly
                    // damped pair's stiffness falls linearly to the end (the
                    // wing box's halves), a heavily damped pair's does not,
                    // while its real root starts near zero. The estimate
                    // within the interval that lies nearer its own samples
                    // is taken.
                    const double below = pairZero(s - 1, s);
                    double above = std::numeric_limits<double>::quiet_NaN();
                    if (s + 2 < numSpeeds && real(s + 2) && g(s + 2) * speeds[s + 2] * speeds[s + 2] > g1 * hi * hi) {
                        above = realZero(s + 1, s + 2);
                        if (!(above >= lo && above <= hi)) above = std::numeric_limits<double>::quiet_NaN();
                    }
                    if (std::isfinite(below) && (!std::isfinite(above) || below - lo < hi - above))
                        speed = below;
                    else if (std::isfinite(above))
                        speed = above;
                    else if (s + 2 < numSpeeds && real(s + 2) &&
                             g(s + 2) * speeds[s + 2] * speeds[s + 2] > g1 * hi * hi)
                        speed = std::clamp(realZero(s + 1, s + 2), lo, hi);
                }
                points.push_back({speed, frequency, j});
            }
        }
    } catch (...) {
        return -ERR_NOT_ENOUGH_MEMORY;
    }
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.speed < b.speed; });
    const int count = static_cast<int>(points.size());
    const int written = std::min(count, capacity);
    for (int i = 0; i < written; ++i) {
        pointSpeeds[i] = points[i].speed;
        pointFrequencies[i] = points[i].frequency;
        pointModes[i] = points[i].mode;
    }
    return count;
}

}  // namespace VORAN
