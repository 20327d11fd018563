// Test support for the element library: materials, rigid-body modes, rank by
// dense LAPACK eigenvalues, and a tiny dense assembler that solves a patch with
// prescribed boundary displacements. Nothing here uses the element code to
// produce expected values.
#pragma once

#include <cblas.h>
#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "DenseMatrix.h"
#include "Zelto.h"
#include "elements/Elem.h"
#include "elements/Materials.h"
#include "elements/Properties.h"

namespace ZELTO::test {

// The dense solves here are small: BLAS worker threads would only contend with
// the tests' own OpenMP threads on a busy machine.
inline const bool kSingleThreadedBlas = [] {
    openblas_set_num_threads(1);
    return true;
}();

inline MaterialRecord isotropic(float E, float nu, float rho = 1.0f) {
    MaterialRecord m;
    m.kind = 0;
    m.E = E;
    m.nu = nu;
    m.rho = rho;
    EXPECT_EQ(computeMaterialMatrices(m), ERR_NONE);
    return m;
}

inline MaterialRecord orthotropic(float E1, float E2, float E3, float nu12, float nu13, float nu23, float G12,
                                  float G13, float G23, float rho = 1.0f) {
    MaterialRecord m;
    m.kind = 1;
    m.E1 = E1;
    m.E2 = E2;
    m.E3 = E3;
    m.nu12 = nu12;
    m.nu13 = nu13;
    m.nu23 = nu23;
    m.G12 = G12;
    m.G13 = G13;
    m.G23 = G23;
    m.rho = rho;
    EXPECT_EQ(computeMaterialMatrices(m), ERR_NONE);
    return m;
}

// Eigenvalues (ascending) of a symmetric matrix by LAPACK dsyev.
inline std::vector<double> eigenvalues(const DenseMatrix& K) {
    const int n = K.rows;
    std::vector<double> a(K.values), w(static_cast<std::size_t>(n));
    EXPECT_EQ(LAPACKE_dsyev(LAPACK_ROW_MAJOR, 'N', 'U', n, a.data(), n, w.data()), 0);
    return w;
}

// Number of eigenvalues whose magnitude exceeds tol times the largest.
inline int rank(const DenseMatrix& K, double tol = 1e-10) {
    const auto w = eigenvalues(K);
    double mx = 0.0;
    for (double v : w) mx = std::max(mx, std::fabs(v));
    return static_cast<int>(std::count_if(w.begin(), w.end(), [&](double v) { return std::fabs(v) > tol * mx; }));
}

inline double maxAbs(const DenseMatrix& K) {
    double m = 0.0;
    for (double v : K.values) m = std::max(m, std::fabs(v));
    return m;
}

inline std::vector<double> multiply(const DenseMatrix& K, const std::vector<double>& u) {
    std::vector<double> f(static_cast<std::size_t>(K.rows), 0.0);
    for (int i = 0; i < K.rows; ++i)
        for (int j = 0; j < K.cols; ++j) f[i] += K[i][j] * u[j];
    return f;
}

inline double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

inline bool allFinite(const DenseMatrix& K) {
    return std::all_of(K.values.begin(), K.values.end(), [](double v) { return std::isfinite(v); });
}

inline double asymmetry(const DenseMatrix& K) {
    double m = 0.0;
    for (int i = 0; i < K.rows; ++i)
        for (int j = 0; j < K.cols; ++j) m = std::max(m, std::fabs(K[i][j] - K[j][i]));
    return m;
}

// Element displacements of a nodal field f(x) -> 6 values (ux, uy, uz, rx, ry, rz).
using Field = std::function<std::array<double, 6>(const float* x)>;

inline std::vector<double> elementDisplacements(const Elem& e, const Field& f) {
    std::vector<double> u(static_cast<std::size_t>(e.numDofs));
    for (int d = 0; d < e.numDofs; ++d) u[d] = f(e.nodeCoordinates(e.getDofNode(d)))[e.getDofNodalDof(d)];
    return u;
}

// The six rigid-body motions about the origin: translations, then rotations.
inline Field rigidMode(int k) {
    return [k](const float* x) {
        std::array<double, 6> r{};
        if (k < 3) {
            r[k] = 1.0;
        } else {
            double w[3] = {0, 0, 0};
            w[k - 3] = 1.0;
            r[0] = w[1] * x[2] - w[2] * x[1];
            r[1] = w[2] * x[0] - w[0] * x[2];
            r[2] = w[0] * x[1] - w[1] * x[0];
            r[3] = w[0];
            r[4] = w[1];
            r[5] = w[2];
        }
        return r;
    };
}

// A small model: nodes, one material, one property and elements; assembles
// dense global matrices with 6 DOFs per node.
struct Model {
    std::vector<float> xyz;
    MaterialRecord material;
    std::unique_ptr<Property> property;
    std::vector<std::unique_ptr<Elem>> elements;

    int numNodes() const { return static_cast<int>(xyz.size() / 3); }
    int addNode(double x, double y, double z) {
        xyz.push_back(static_cast<float>(x));
        xyz.push_back(static_cast<float>(y));
        xyz.push_back(static_cast<float>(z));
        return numNodes() - 1;
    }
    ZELTO_ERROR prepare() {
        const ZELTO_ERROR c = property->prepare(&material);
        if (c != ERR_NONE) return c;
        for (auto& e : elements) {
            const ZELTO_ERROR ce = e->prepare(property.get(), xyz.data(), numNodes());
            if (ce != ERR_NONE) return ce;
        }
        return ERR_NONE;
    }
    DenseMatrix assemble(const std::function<void(const Elem&, DenseMatrix&)>& elementMatrix) const {
        const int n = 6 * numNodes();
        DenseMatrix K(n, n);
        DenseMatrix ke;
        for (const auto& e : elements) {
            elementMatrix(*e, ke);
            for (int i = 0; i < e->numDofs; ++i)
                for (int j = 0; j < e->numDofs; ++j)
                    K[6 * e->getDofNode(i) + e->getDofNodalDof(i)][6 * e->getDofNode(j) + e->getDofNodalDof(j)] += ke[i][j];
        }
        return K;
    }
    DenseMatrix stiffness() const {
        return assemble([](const Elem& e, DenseMatrix& k) { e.computeStiffnessMatrix(k); });
    }
    // Solves K u = 0 for the DOFs not in `prescribed` (node*6+dof -> value);
    // DOFs that no element touches are left 0. Returns the global vector.
    std::vector<double> solvePatch(const std::map<int, double>& prescribed) const {
        const DenseMatrix K = stiffness();
        const int n = K.rows;
        std::vector<double> u(static_cast<std::size_t>(n), 0.0);
        std::vector<int> freeDofs;
        for (int i = 0; i < n; ++i) {
            auto it = prescribed.find(i);
            if (it != prescribed.end())
                u[i] = it->second;
            else if (K[i][i] != 0.0)
                freeDofs.push_back(i);
        }
        const int m = static_cast<int>(freeDofs.size());
        if (m == 0) return u;
        std::vector<double> A(static_cast<std::size_t>(m) * m), b(static_cast<std::size_t>(m));
        for (int r = 0; r < m; ++r) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                if (prescribed.count(j)) s += K[freeDofs[r]][j] * u[j];
            b[r] = -s;
            for (int c = 0; c < m; ++c) A[static_cast<std::size_t>(r) * m + c] = K[freeDofs[r]][freeDofs[c]];
        }
        std::vector<lapack_int> ipiv(static_cast<std::size_t>(m));
        EXPECT_EQ(LAPACKE_dgesv(LAPACK_ROW_MAJOR, m, 1, A.data(), m, ipiv.data(), b.data(), 1), 0);
        for (int r = 0; r < m; ++r) u[freeDofs[r]] = b[r];
        return u;
    }
    std::vector<double> gather(const Elem& e, const std::vector<double>& global) const {
        std::vector<double> u(static_cast<std::size_t>(e.numDofs));
        for (int d = 0; d < e.numDofs; ++d) u[d] = global[6 * e.getDofNode(d) + e.getDofNodalDof(d)];
        return u;
    }
};

}  // namespace ZELTO::test
