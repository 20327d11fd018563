// Test matrices: symmetric upper-triangle CSR built from entries, and the
// model problems whose answers are known in closed form.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace mathlib_test {

// Upper triangle of a symmetric matrix, one-based CSR (as the solver builds it).
struct Csr {
    int n = 0;
    std::vector<int> ia, ja;
    std::vector<double> a;

    // The same matrix with zero-based indices.
    Csr zeroBased() const {
        Csr z = *this;
        for (auto& v : z.ia) --v;
        for (auto& v : z.ja) --v;
        return z;
    }
    // Dense n x n (both triangles), row-major.
    std::vector<double> dense() const {
        std::vector<double> d(static_cast<size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
                const int j = ja[k] - 1;
                d[static_cast<size_t>(i) * n + j] = a[k];
                d[static_cast<size_t>(j) * n + i] = a[k];
            }
        return d;
    }
    // y = A x with the full symmetric matrix.
    std::vector<double> multiply(const double* x) const {
        std::vector<double> y(n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
                const int j = ja[k] - 1;
                y[i] += a[k] * x[j];
                if (j != i) y[j] += a[k] * x[i];
            }
        return y;
    }
};

// Collects (i, j, v) with i <= j (entries below the diagonal are mirrored) and
// sums duplicates. Every diagonal position is stored (with 0 when not given),
// diagonal first in each row.
class Builder {
public:
    explicit Builder(int n) : rows_(n) {
        for (int i = 0; i < n; ++i) rows_[i][i] = 0.0;
    }
    void add(int i, int j, double v) {
        if (i > j) std::swap(i, j);
        rows_[i][j] += v;
    }
    Csr build() const {
        Csr c;
        c.n = static_cast<int>(rows_.size());
        c.ia.push_back(1);
        for (const auto& row : rows_) {
            for (const auto& [j, v] : row) {
                c.ja.push_back(j + 1);
                c.a.push_back(v);
            }
            c.ia.push_back(static_cast<int>(c.ja.size()) + 1);
        }
        return c;
    }

private:
    std::vector<std::map<int, double>> rows_;
};

// 1D Laplacian tridiag(-1, 2, -1) of size n; eigenvalues 2 - 2 cos(k pi / (n + 1)).
inline Csr laplacian1d(int n) {
    Builder b(n);
    for (int i = 0; i < n; ++i) {
        b.add(i, i, 2.0);
        if (i + 1 < n) b.add(i, i + 1, -1.0);
    }
    return b.build();
}

inline double laplacian1dEigenvalue(int n, int k) {  // k = 1..n
    return 2.0 - 2.0 * std::cos(k * M_PI / (n + 1));
}

// 5-point 2D Laplacian on an nx x ny grid of interior points (Dirichlet).
inline Csr laplacian2d(int nx, int ny) {
    Builder b(nx * ny);
    auto id = [nx](int x, int y) { return y * nx + x; };
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            b.add(id(x, y), id(x, y), 4.0);
            if (x + 1 < nx) b.add(id(x, y), id(x + 1, y), -1.0);
            if (y + 1 < ny) b.add(id(x, y), id(x, y + 1), -1.0);
        }
    return b.build();
}

// Free-free spring chain of n masses: stiffness k (singular: a rigid motion),
// and its lumped mass matrix.
inline Csr freeChainStiffness(int n, double k) {
    Builder b(n);
    for (int i = 0; i + 1 < n; ++i) {
        b.add(i, i, k);
        b.add(i + 1, i + 1, k);
        b.add(i, i + 1, -k);
    }
    return b.build();
}

inline Csr diagonal(const std::vector<double>& d) {
    Builder b(static_cast<int>(d.size()));
    for (size_t i = 0; i < d.size(); ++i) b.add(static_cast<int>(i), static_cast<int>(i), d[i]);
    return b.build();
}

// Same pattern as `pattern` with the values of `m` (m's entries must be a
// subset of pattern's positions).
inline Csr onPattern(const Csr& pattern, const Csr& m) {
    Csr c = pattern;
    std::fill(c.a.begin(), c.a.end(), 0.0);
    for (int i = 0; i < m.n; ++i)
        for (int k = m.ia[i] - 1; k < m.ia[i + 1] - 1; ++k) {
            const int j = m.ja[k];
            for (int p = c.ia[i] - 1; p < c.ia[i + 1] - 1; ++p)
                if (c.ja[p] == j) c.a[p] = m.a[k];
        }
    return c;
}

// Spring-mass chain, fixed at one end: springs k_i, masses m_i (varying).
inline void springMassChain(int n, Csr& k, Csr& m) {
    Builder kb(n);
    std::vector<double> masses(n);
    for (int i = 0; i < n; ++i) {
        const double ki = 1000.0 * (1.0 + 0.5 * std::sin(0.37 * i));
        kb.add(i, i, ki);  // spring to the previous mass (or the ground)
        if (i > 0) {
            kb.add(i - 1, i - 1, ki);
            kb.add(i - 1, i, -ki);
        }
        masses[i] = 2.0 + std::cos(0.11 * i);
    }
    k = kb.build();
    m = onPattern(k, diagonal(masses));
}

// Kirchhoff plate by finite differences, simply supported: K = D^1/2 L^2 D^1/2
// with L the 2D Dirichlet Laplacian and D a positive diagonal "mass". Then
// K x = lambda D x has the eigenvalues of L^2:
// (4 sin^2(i pi / (2(nx+1))) + 4 sin^2(j pi / (2(ny+1))))^2.
inline void platePencil(int nx, int ny, Csr& k, Csr& d, std::vector<double>& exact) {
    const Csr l = laplacian2d(nx, ny);
    const int n = l.n;
    std::vector<double> mass(n);
    for (int i = 0; i < n; ++i) mass[i] = 1.0 + 0.3 * std::sin(0.05 * i);
    Builder kb(n);
    // L^2 entries: for each row i, sum over neighbours.
    std::vector<std::vector<std::pair<int, double>>> rows(n);
    for (int i = 0; i < n; ++i)
        for (int q = l.ia[i] - 1; q < l.ia[i + 1] - 1; ++q) {
            const int j = l.ja[q] - 1;
            rows[i].push_back({j, l.a[q]});
            if (j != i) rows[j].push_back({i, l.a[q]});
        }
    for (int i = 0; i < n; ++i)
        for (auto [j, v] : rows[i])
            for (auto [p, w] : rows[j])
                if (p >= i) kb.add(i, p, std::sqrt(mass[i]) * v * w * std::sqrt(mass[p]));
    k = kb.build();
    d = onPattern(k, diagonal(mass));
    exact.clear();
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            const double s = 4 * std::pow(std::sin(i * M_PI / (2 * (nx + 1))), 2) +
                             4 * std::pow(std::sin(j * M_PI / (2 * (ny + 1))), 2);
            exact.push_back(s * s);
        }
    std::sort(exact.begin(), exact.end());
}

}  // namespace mathlib_test
