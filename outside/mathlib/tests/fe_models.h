// Finite element model matrices built in code: hexahedral elasticity blocks
// and a flat shell plate, with lumped mass. Used by the tests and the bench.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace fe_models {

// Element routines fill dense 24 x 24 stiffness and mass matrices, the model builders number the
// free DOFs, and assemble scatters that one element pair over the mesh into the sparse result.
// Sharing a single ke and me works only because the elements of a model are equal in size and
// orientation. In the result, k and m share one pattern: row i lies at zero-based positions ia[i]
// - 1 to ia[i + 1] - 2, with ascending one-based columns.
struct Csr {
    int n = 0;
    std::vector<int> ia, ja;  // one-based upper triangle
    std::vector<double> k, m;
};

// Assembles identical element matrices (ke, me: nd x nd, nd = nodes*dofs) over
// the connectivity; equation[node*dofs+d] = -1 for a held DOF.
inline Csr assemble(const std::vector<std::vector<int>>& elements, const std::vector<int>& equation, int dofs,
             const std::vector<double>& ke, const std::vector<double>& me) {
    int n = 0;
    // The size comes from the highest equation number, so the numbering may run in any order: {-1,
    // 1, 0} gives n = 2. A skipped number would leave a row without even a diagonal entry.
    for (int e : equation) n = std::max(n, e + 1);
    std::vector<std::vector<int>> rows(n);
    std::vector<int> eq;
    for (const auto& el : elements) {
        eq.clear();
        for (int node : el)
            for (int d = 0; d < dofs; ++d) eq.push_back(equation[node * dofs + d]);
        // First pass, pattern only. Both orders of a pair are visited, so a coupling lands in the
        // row of its lower equation however the nodes are numbered.
        for (int r : eq)
            if (r >= 0)
                for (int c : eq)
                    if (c >= r) rows[r].push_back(c);
    }
    Csr a;
    a.n = n;
    a.ia.assign(n + 1, 1);
    for (int i = 0; i < n; ++i) {
        auto& row = rows[i];
        std::sort(row.begin(), row.end());
        // Elements sharing nodes push the same column repeatedly. unique removes only adjacent
        // duplicates, hence the sort before it, which the binary search of the second pass relies
        // on too.
        row.erase(std::unique(row.begin(), row.end()), row.end());
        a.ia[i + 1] = a.ia[i] + static_cast<int>(row.size());
        for (int c : row) a.ja.push_back(c + 1);
        // Swapping with an empty vector gives the row's memory back, where clear() would keep its
        // capacity.
        std::vector<int>().swap(row);
    }
    a.k.assign(a.ja.size(), 0.0);
    a.m.assign(a.ja.size(), 0.0);
    // Needs at least one element, and the same node count in all of them, since nd is also the row
    // stride of ke and me.
    const int nd = static_cast<int>(elements.front().size()) * dofs;
    for (const auto& el : elements) {
        eq.clear();
        for (int node : el)
            for (int d = 0; d < dofs; ++d) eq.push_back(equation[node * dofs + d]);
        for (int p = 0; p < nd; ++p) {
            const int r = eq[p];
            if (r < 0) continue;
            for (int q = 0; q < nd; ++q) {
                const int c = eq[q];
                // With r >= 0 this one test drops both the lower triangle and held columns, whose
                // c is -1.
                if (c < r) continue;
                const auto begin = a.ja.begin() + (a.ia[r] - 1), end = a.ja.begin() + (a.ia[r + 1] - 1);
                // The column is certain to be found, because the first pass entered the same
                // pairs.
                const auto pos = std::lower_bound(begin, end, c + 1) - a.ja.begin();
                a.k[pos] += ke[p * nd + q];
                a.m[pos] += me[p * nd + q];
            }
        }
    }
    return a;
}

// Trilinear 8-node brick, cube of side h, isotropic, 2x2x2 Gauss; lumped mass.
inline void hexElement(double h, double E, double nu, double rho, std::vector<double>& ke, std::vector<double>& me) {
    // Lamé constants; nu = 0.5 would divide by zero. For E = 70e9 and nu = 0.3, l is about 40.4e9
    // and mu about 26.9e9.
    const double l = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
    double D[6][6] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) D[i][j] = l;
        D[i][i] = l + 2 * mu;
        // Plain mu, not 2 * mu, because the shear rows of B hold engineering strains, the sum of
        // both cross derivatives.
        D[i + 3][i + 3] = mu;
    }
    // Corner signs, bottom face around and then top face around. The connectivity must list nodes
    // in this same order.
    const int sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1}, sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1},
              sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    ke.assign(24 * 24, 0.0);
    // J is the half side, which scales reference to real lengths: gradients are divided by it and
    // volume takes its cube. For h = 0.01 a point weighs 1.25e-7, and the eight points add up to h
    // * h * h = 1e-6.
    const double g = 1.0 / std::sqrt(3.0), J = h / 2;
    for (double xi : {-g, g})
        for (double eta : {-g, g})
            for (double zeta : {-g, g}) {
                double B[6][24] = {};
                for (int a = 0; a < 8; ++a) {
                    const double dx = sx[a] * (1 + sy[a] * eta) * (1 + sz[a] * zeta) / 8 / J;
                    const double dy = sy[a] * (1 + sx[a] * xi) * (1 + sz[a] * zeta) / 8 / J;
                    const double dz = sz[a] * (1 + sx[a] * xi) * (1 + sy[a] * eta) / 8 / J;
                    B[0][3 * a] = dx;
                    B[1][3 * a + 1] = dy;
                    B[2][3 * a + 2] = dz;
                    B[3][3 * a + 1] = dz;
                    B[3][3 * a + 2] = dy;
                    B[4][3 * a] = dz;
                    B[4][3 * a + 2] = dx;
                    B[5][3 * a] = dy;
                    B[5][3 * a + 1] = dx;
                }
                const double w = J * J * J;
                for (int p = 0; p < 24; ++p)
                    for (int q = 0; q < 24; ++q) {
                        double s = 0;
                        for (int i = 0; i < 6; ++i)
                            for (int j = 0; j < 6; ++j) s += B[i][p] * D[i][j] * B[j][q];
                        ke[p * 24 + q] += w * s;
                    }
            }
    me.assign(24 * 24, 0.0);
    // Each corner carries an eighth of the brick's mass in each direction: 2700 * 1e-6 / 8 =
    // 3.375e-4 kg.
    for (int p = 0; p < 24; ++p) me[p * 24 + p] = rho * h * h * h / 8;
}

// A block of ex x ey x ez bricks of side 10 mm (aluminium), held on its z = 0
// face, or free when `clamped` is false.
inline Csr hexBlock(int ex, int ey, int ez, bool clamped = true) {
    std::vector<double> ke, me;
    hexElement(0.01, 70e9, 0.3, 2700, ke, me);
    // z varies slowest, so the z = 0 face is exactly the first (ex + 1) * (ey + 1) nodes, which
    // the clamping test below relies on.
    auto node = [&](int i, int j, int k) { return i + (ex + 1) * (j + (ey + 1) * k); };
    std::vector<std::vector<int>> elements;
    for (int k = 0; k < ez; ++k)
        for (int j = 0; j < ey; ++j)
            for (int i = 0; i < ex; ++i)
                elements.push_back({node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                                    node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                                    node(i, j + 1, k + 1)});
    const int nodes = (ex + 1) * (ey + 1) * (ez + 1);
    // Nodes start as held and only free ones get numbers. A single clamped brick keeps 12
    // equations, a free one all 24; the free block's stiffness is singular, as rigid motions cost
    // no energy.
    std::vector<int> equation(3 * nodes, -1);
    int next = 0;
    for (int v = 0; v < nodes; ++v)
        if (!clamped || v >= (ex + 1) * (ey + 1))
            for (int d = 0; d < 3; ++d) equation[3 * v + d] = next++;
    return assemble(elements, equation, 3, ke, me);
}

// Flat shell of square 4-node elements, 6 DOFs per node (u, v, w, rx, ry, rz):
// plane-stress membrane, Mindlin bending and transverse shear (2x2 Gauss), a
// drilling spring; lumped mass with rotary inertia. Clamped along x = 0.
inline Csr shellPlate(int ex, int ey) {
    const double a = 0.02, t = 0.002, E = 70e9, nu = 0.3, rho = 2700;
    // Membrane stiffness grows with t, bending with its cube.
    const double G = E / (2 * (1 + nu)), dm = E * t / (1 - nu * nu), db = E * t * t * t / (12 * (1 - nu * nu));
    const double ks = 5.0 / 6.0 * G * t;
    std::vector<double> ke(24 * 24, 0.0), me(24 * 24, 0.0);
    const int sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    const double g = 1.0 / std::sqrt(3.0), J = a / 2;
    auto add = [&](int p, int q, double v) { ke[p * 24 + q] += v; };
    for (double xi : {-g, g})
        for (double eta : {-g, g}) {
            double N[4], dx[4], dy[4];
            for (int i = 0; i < 4; ++i) {
                N[i] = (1 + sx[i] * xi) * (1 + sy[i] * eta) / 4;
                dx[i] = sx[i] * (1 + sy[i] * eta) / 4 / J;
                dy[i] = sy[i] * (1 + sx[i] * xi) / 4 / J;
            }
            const double w = J * J;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const int u = 6 * i, v = 6 * j;
                    // membrane
                    add(u, v, w * dm * (dx[i] * dx[j] + (1 - nu) / 2 * dy[i] * dy[j]));
                    add(u, v + 1, w * dm * (nu * dx[i] * dy[j] + (1 - nu) / 2 * dy[i] * dx[j]));
                    add(u + 1, v, w * dm * (nu * dy[i] * dx[j] + (1 - nu) / 2 * dx[i] * dy[j]));
                    add(u + 1, v + 1, w * dm * (dy[i] * dy[j] + (1 - nu) / 2 * dx[i] * dx[j]));
                    // bending, with beta_x = ry, beta_y = -rx
                    add(u + 4, v + 4, w * db * (dx[i] * dx[j] + (1 - nu) / 2 * dy[i] * dy[j]));
                    // beta_y = -rx turns the sign of the ry-rx couplings, while rx-rx products
                    // keep theirs.
                    add(u + 4, v + 3, -w * db * (nu * dx[i] * dy[j] + (1 - nu) / 2 * dy[i] * dx[j]));
                    add(u + 3, v + 4, -w * db * (nu * dy[i] * dx[j] + (1 - nu) / 2 * dx[i] * dy[j]));
                    add(u + 3, v + 3, w * db * (dy[i] * dy[j] + (1 - nu) / 2 * dx[i] * dx[j]));
                    // shear: gxz = w,x + ry, gyz = w,y - rx
                    add(u + 2, v + 2, w * ks * (dx[i] * dx[j] + dy[i] * dy[j]));
                    add(u + 2, v + 4, w * ks * dx[i] * N[j]);
                    add(u + 4, v + 2, w * ks * N[i] * dx[j]);
                    add(u + 2, v + 3, -w * ks * dy[i] * N[j]);
                    add(u + 3, v + 2, -w * ks * N[i] * dy[j]);
                    // Rotations enter the shear strains undifferentiated, hence N. No rx-ry term
                    // arises, as each strain holds only one of the two.
                    add(u + 4, v + 4, w * ks * N[i] * N[j]);
                    add(u + 3, v + 3, w * ks * N[i] * N[j]);
                }
        }
    for (int i = 0; i < 4; ++i) {
        // Nothing else stiffens rz in a flat plate, so without this spring its diagonal would be
        // zero and the matrix singular. Here it adds 56 per element corner.
        ke[(6 * i + 5) * 24 + 6 * i + 5] += 1e-3 * E * t * a * a;
        const double m = rho * t * a * a / 4;
        for (int d = 0; d < 3; ++d) me[(6 * i + d) * 24 + 6 * i + d] = m;
        // rz receives the rotary inertia too, so every free DOF has positive mass.
        for (int d = 3; d < 6; ++d) me[(6 * i + d) * 24 + 6 * i + d] = m * t * t / 12;
    }
    auto node = [&](int i, int j) { return i + (ex + 1) * j; };
    std::vector<std::vector<int>> elements;
    for (int j = 0; j < ey; ++j)
        for (int i = 0; i < ex; ++i) elements.push_back({node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)});
    const int nodes = (ex + 1) * (ey + 1);
    // The remainder v % (ex + 1) is the node's x index, so the first node of each row stays held.
    // With ex = 2, ey = 1, nodes 0 and 3 are held and 24 equations remain.
    std::vector<int> equation(6 * nodes, -1);
    int next = 0;
    for (int v = 0; v < nodes; ++v)
        if (v % (ex + 1) != 0)
            for (int d = 0; d < 6; ++d) equation[6 * v + d] = next++;
    return assemble(elements, equation, 6, ke, me);
}


}  // namespace fe_models
