/*
 * Solves the torsion of a cross-section with six-node triangular finite elements. The meshed
 * section yields one stiffness matrix per element, which is assembled twice with different
 * equation numbers: once for a stress function, which gives J and the edge stresses, and once for
 * the warping, which gives the shear centre. A node-to-equation table, where -1 means held at
 * zero, is how the constraints reach the assembly. Each system goes through a sparse direct
 * solver, and the second reuses the matrix and solution buffers of the first, so J must be
 * finished before the warping starts.
 */
#include "section/SectionTorsion.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "outside/mathlib.h"

namespace ZELTO {

namespace {

using Grad = std::array<double, 2>;

// Gradients of the six quadratic shape functions at area coordinates L.
std::array<Grad, 6> shapeGradients(const SectionElement& e, const double L[3]) {
    // The area coordinate L[i] has the constant gradient (b[i], c[i]), so the chain rule gives
    // these directly: a corner function is L(2L - 1), a midside one is 4 times the product of its
    // two coordinates.
    std::array<Grad, 6> g;
    for (int i = 0; i < 3; ++i) g[i] = {(4.0 * L[i] - 1.0) * e.b[i], (4.0 * L[i] - 1.0) * e.c[i]};
    for (int k = 0; k < 3; ++k) {
        const int i = k, j = (k + 1) % 3;  // midside node 3 + k joins vertices i and j
        g[3 + k] = {4.0 * (L[j] * e.b[i] + L[i] * e.b[j]), 4.0 * (L[j] * e.c[i] + L[i] * e.c[j])};
    }
    return g;
}

// Values of the six quadratic shape functions at area coordinates L.
std::array<double, 6> shapeValues(const double L[3]) {
    // Node order must match shapeGradients() and the element's nodes: corners, then the sides 0-1,
    // 1-2, 2-0. Each function is 1 at its own node and 0 at the others; at the centroid the
    // corners give -1/9 and the midsides 4/9, which sum to 1.
    return {L[0] * (2.0 * L[0] - 1.0), L[1] * (2.0 * L[1] - 1.0), L[2] * (2.0 * L[2] - 1.0),
            4.0 * L[0] * L[1],          4.0 * L[1] * L[2],          4.0 * L[2] * L[0]};
}

// The three edge midpoints: exact for the quadratic integrands of the element
// matrix and the loads.
constexpr double kEdgeRule[3][3] = {{0.5, 0.5, 0.0}, {0.0, 0.5, 0.5}, {0.5, 0.0, 0.5}};

// Dunavant's six-point rule of degree 4 (area coordinates; weight as a
// fraction of the element area).
constexpr double kDunavant6[6][4] = {
    {0.816847572980459, 0.091576213509771, 0.091576213509771, 0.109951743655322},
    {0.091576213509771, 0.816847572980459, 0.091576213509771, 0.109951743655322},
    {0.091576213509771, 0.091576213509771, 0.816847572980459, 0.109951743655322},
    {0.10810301816807, 0.445948490915965, 0.445948490915965, 0.223381589678011},
    {0.445948490915965, 0.10810301816807, 0.445948490915965, 0.223381589678011},
    {0.445948490915965, 0.445948490915965, 0.10810301816807, 0.223381589678011},
};

// An outline edge with its end nodes and the single element it belongs to. The element number
// counts active triangles only, so it indexes the element list, not the mesh's triangles.
struct BoundaryEdge {
    int a, b, element;
};

// Releases a sparse-solver handle whatever happens in between.
class PardisoHandle {
public:
    // PARDISO requires the handle to be all null before its first call.
    PardisoHandle() { std::fill(std::begin(pt), std::end(pt), nullptr); }
    // Phase -1 frees everything the solver holds for this handle. The matrix type must be the one
    // used for solving, and the error code is dropped because a destructor has no way to report
    // it.
    ~PardisoHandle() {
        const int maxfct = 1, mnum = 1, mtype = 2, phase = -1, n = 0, nrhs = 0, msglvl = 0;
        int iparm[64] = {};
        int error = 0;
        mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, nullptr, nullptr, nullptr, nullptr, &nrhs, iparm,
                         &msglvl, nullptr, nullptr, &error);
    }
    PardisoHandle(const PardisoHandle&) = delete;
    PardisoHandle& operator=(const PardisoHandle&) = delete;
    void* pt[64];
};

}  // namespace

double sectionTargetEdgeLength(const std::vector<SectionLoop>& loops, double area) {
    double perimeter = 0.0;
    for (const SectionLoop& loop : loops) {
        const int n = loop.size();
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            perimeter += std::hypot(loop.x[j] - loop.x[i], loop.y[j] - loop.y[i]);
        }
    }
    // The aim is half of 2 * area / perimeter, roughly the wall thickness of a thin section, but
    // at most a quarter of the root of the area. A 100 by 100 square gives 25. The last term stops
    // slender sections from needing too many elements: a 1000 by 2 strip would get about 1.0, and
    // its floor of 0.65 would apply only if it were thinner still.
    return std::max(0.5 * std::min(2.0 * area / perimeter, 0.5 * std::sqrt(area)), std::sqrt(area / 4800.0));
}

void assembleSectionMatrix(const std::vector<SectionElement>& elements, const int equationOfNode[], int n,
                           SectionSparseMatrix& out) {
    // Entries are gathered row by row in element order, then each row is put
    // in column order (stably, so equal positions are summed in element order).
    std::vector<int> count(static_cast<std::size_t>(n) + 1, 0);
    // First pass: counts the entries of each row so that the second can place them without
    // reallocating. Both passes must apply the same conditions, or entries would land in a
    // neighbouring row.
    for (const SectionElement& e : elements)
        for (int r = 0; r < 6; ++r) {
            const int row = equationOfNode[e.nodes[r]];
            if (row < 0) continue;
            for (int s = 0; s < 6; ++s)
                if (equationOfNode[e.nodes[s]] >= row) ++count[row + 1];
        }
    for (int i = 0; i < n; ++i) count[i + 1] += count[i];
    std::vector<std::pair<int, double>> entries(count[n]);
    // Next free place in each row. A copy, because count is still needed as the row limits
    // afterwards.
    std::vector<int> fill(count.begin(), count.end() - 1);
    for (const SectionElement& e : elements)
        for (int r = 0; r < 6; ++r) {
            const int row = equationOfNode[e.nodes[r]];
            if (row < 0) continue;
            for (int s = 0; s < 6; ++s) {
                const int col = equationOfNode[e.nodes[s]];
                // Only the upper triangle is kept, as the solver expects for a symmetric matrix.
                // Nodes that share an equation all land on its diagonal, so K[r][s] and K[s][r]
                // are both added there, as they must be.
                if (col >= row) entries[fill[row]++] = {col, e.K[r][s]};
            }
        }

    out.n = n;
    out.rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    out.columns.clear();
    out.values.clear();
    for (int row = 0; row < n; ++row) {
        const auto first = entries.begin() + count[row], last = entries.begin() + count[row + 1];
        std::stable_sort(first, last, [](const auto& p, const auto& q) { return p.first < q.first; });
        for (auto it = first; it != last; ++it) {
            // The size test makes sure the last column belongs to this row. Without it, a row
            // starting with column 3 would be merged into a previous row that ended with column 3.
            const bool sameAsLast =
                static_cast<int>(out.columns.size()) > out.rowStart[row] && out.columns.back() == it->first;
            if (sameAsLast) {
                out.values.back() += it->second;
            } else {
                out.columns.push_back(it->first);
                out.values.push_back(it->second);
            }
        }
        out.rowStart[row + 1] = static_cast<int>(out.columns.size());
    }
}

// Returns false if the solver reports an error, for instance a matrix that isn't positive
// definite, and throws when memory runs out. An empty system counts as solved.
bool solveSparseSpd(const SectionSparseMatrix& matrix, const double rhs[], std::vector<double>& x) {
    const int n = matrix.n;
    x.assign(static_cast<std::size_t>(n), 0.0);
    if (n == 0) return true;
    // The solver takes a writable right-hand side, so the caller's array is copied.
    std::vector<double> b(rhs, rhs + n);

    // No progress hook: the calculation must never be paused or stopped by an
    // analysis that happens to run a hook on this thread.
    mathlib::ProgressScope noHook(nullptr, nullptr);
    // Created after noHook and so destroyed before it, which means the release call also runs
    // without a hook.
    PardisoHandle handle;
    // Phase 13 does analysis, factorisation and solution in one call; matrix type 2 is real
    // symmetric positive definite.
    const int maxfct = 1, mnum = 1, mtype = 2, phase = 13, nrhs = 1, msglvl = 0;
    int iparm[64] = {};
    iparm[0] = 1;   // settings supplied
    // Approximate minimum degree ordering: as good as nested dissection on
    // these small planar meshes, and it keeps no process-wide state (the
    // nested-dissection library seeds a global random generator), so calls on
    // several threads at once give bit-identical results.
    iparm[1] = 0;
    iparm[9] = 8;   // pivot threshold 1e-8
    iparm[34] = 1;  // zero-based indices
    int error = 0;
    mathlib::pardiso(handle.pt, &maxfct, &mnum, &mtype, &phase, &n, matrix.values.data(), matrix.rowStart.data(),
                     matrix.columns.data(), nullptr, &nrhs, iparm, &msglvl, b.data(), x.data(), &error);
    // Memory, not the section, failed.
    if (error == mathlib::kErrorMemory || error == mathlib::kErrorMemoryOoc) throw std::bad_alloc();
    return error == 0;
}

// D holds the entries 11, 12 and 22 of a symmetric 2 by 2 matrix. The outputs are written as they
// are found, so after a false return some may already be changed and none should be used. Stop
// requests and memory shortage leave as exceptions.
bool solveSectionTorsion(const std::vector<SectionLoop>& loops, double area, double inertia1, double inertia2,
                         const std::vector<double>& midpoints, double& J, double& xs, double& ys,
                         std::vector<double>& values, const double D[3], SectionTorsionDetail* detail) {
    const int nHoles = static_cast<int>(loops.size()) - 1;
    if (nHoles < 0) return false;
    const double d11 = D[0], d12 = D[1], d22 = D[2];

    // 1.-3. Hole areas, target length and mesh.
    std::vector<double> holeArea(nHoles + 1, 0.0);
    for (int k = 1; k <= nHoles; ++k) holeArea[k] = 0.5 * std::fabs(loopShoelace(loops[k]));
    SectionMesh mesh;
    if (!triangulateSection(loops, mesh)) return false;
    refineSectionMesh(mesh, sectionTargetEdgeLength(loops, area));

    // 4. Midside nodes (in the order their edges are first met), node loop ids
    //    and the boundary edges.
    const int nV = mesh.vertexCount();
    // The mesh vertices come first, so vertex numbers are also node numbers and the midside nodes
    // follow from nV on.
    std::vector<double> nx(mesh.x), ny(mesh.y);
    std::vector<SectionElement> elements;
    struct EdgeUse {
        int mid, uses, a, b, element;
    };
    std::vector<EdgeUse> edgeUses;
    std::unordered_map<std::uint64_t, int> edgeIndex;
    edgeIndex.reserve(mesh.triangles.size() * 2);
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (!mesh.active[t]) continue;
        const auto& tri = mesh.triangles[t];
        SectionElement e;
        const int element = static_cast<int>(elements.size());
        for (int k = 0; k < 3; ++k) {
            const int a = tri[k], b = tri[(k + 1) % 3];
            e.nodes[k] = a;
            // The first triangle to reach an edge creates its midside node; the second finds the
            // same node, which ties the two elements together.
            auto [it, inserted] = edgeIndex.try_emplace(sectionEdgeKey(a, b), static_cast<int>(edgeUses.size()));
            if (inserted) {
                const int mid = static_cast<int>(nx.size());
                nx.push_back(0.5 * (mesh.x[a] + mesh.x[b]));
                ny.push_back(0.5 * (mesh.y[a] + mesh.y[b]));
                edgeUses.push_back({mid, 1, a, b, element});
            } else {
                ++edgeUses[it->second].uses;
            }
            e.nodes[3 + k] = edgeUses[it->second].mid;
        }
        elements.push_back(e);
    }
    const int nNodes = static_cast<int>(nx.size());
    std::vector<int> nodeLoop(nNodes, -1);
    std::vector<BoundaryEdge> boundary;
    for (const EdgeUse& u : edgeUses) {
        // An edge met once has material on one side only, so it lies on an outline.
        if (u.uses != 1) continue;
        const int id = mesh.loopId[u.a];
        // Both ends must lie on the same loop, since the loop decides which condition the edge's
        // three nodes get.
        if (id < 0 || mesh.loopId[u.b] != id) return false;
        nodeLoop[u.a] = nodeLoop[u.b] = nodeLoop[u.mid] = id;
        boundary.push_back({u.a, u.b, u.element});
    }
    if (detail) {
        detail->activeTriangles = static_cast<int>(elements.size());
        detail->nodes = nNodes;
    }

    // 5. Element matrices and the loads of both problems.
    std::vector<double> loadOmega(nNodes, 0.0), loadPhi(nNodes, 0.0);
    for (SectionElement& e : elements) {
        const double x0 = nx[e.nodes[0]], y0 = ny[e.nodes[0]];
        const double x1 = nx[e.nodes[1]], y1 = ny[e.nodes[1]];
        const double x2 = nx[e.nodes[2]], y2 = ny[e.nodes[2]];
        // Twice the element's area. A flat or inverted element is refused because the gradients
        // below divide by it.
        const double T = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        if (!(T > 0.0)) return false;
        e.twiceArea = T;
        e.area = 0.5 * T;
        // Gradients of the area coordinates. The triangle (0,0), (1,0), (0,1) has T = 1, b = (-1,
        // 1, 0) and c = (-1, 0, 1).
        e.b = {(y1 - y2) / T, (y2 - y0) / T, (y0 - y1) / T};
        e.c = {(x2 - x1) / T, (x0 - x2) / T, (x1 - x0) / T};
        const double w = e.area / 3.0;
        for (const auto& L : kEdgeRule) {
            const auto g = shapeGradients(e, L);
            const double xp = L[0] * x0 + L[1] * x1 + L[2] * x2;
            const double yp = L[0] * y0 + L[1] * y1 + L[2] * y2;
            const Grad dq = {d11 * yp - d12 * xp, d12 * yp - d22 * xp};  // D (y, -x)
            for (int s = 0; s < 6; ++s) {
                const Grad dg = {d11 * g[s][0] + d12 * g[s][1], d12 * g[s][0] + d22 * g[s][1]};
                for (int r = 0; r < 6; ++r) e.K[r][s] += w * (g[r][0] * dg[0] + g[r][1] * dg[1]);
            }
            for (int r = 0; r < 6; ++r) loadOmega[e.nodes[r]] += w * (g[r][0] * dq[0] + g[r][1] * dq[1]);
        }
        // For the constant load 2 the corner functions integrate to zero and each midside one to a
        // third of the area. An element of area 6 therefore adds 4 to each midside node, 12 in
        // all.
        for (int r = 3; r < 6; ++r) loadPhi[e.nodes[r]] += 2.0 * e.area / 3.0;
    }

    // 6. Stress function: zero on the outer outline, one unknown per hole.
    std::vector<int> equation(nNodes, -1);
    int nPhi = nHoles;
    for (int i = 0; i < nNodes; ++i) {
        // All nodes of a hole share one equation, which forces the stress function to be constant
        // round it. Nodes on the outer loop keep -1 and so stay at zero, and inner nodes are
        // numbered after the holes.
        if (nodeLoop[i] >= 1)
            equation[i] = nodeLoop[i] - 1;
        else if (nodeLoop[i] < 0)
            equation[i] = nPhi++;
    }
    SectionSparseMatrix matrix;
    assembleSectionMatrix(elements, equation.data(), nPhi, matrix);
    std::vector<double> rhs(nPhi, 0.0);
    for (int i = 0; i < nNodes; ++i)
        if (equation[i] >= 0) rhs[equation[i]] += loadPhi[i];
    // A hole loads its unknown as if the constant value also extended over the opening.
    for (int k = 1; k <= nHoles; ++k) rhs[k - 1] += 2.0 * holeArea[k];
    std::vector<double> solution;
    if (!solveSparseSpd(matrix, rhs.data(), solution)) return false;
    // The stress function calls for the inverse of D turned by 90 degrees, which for a symmetric 2
    // by 2 matrix is D / detD. The element matrices made with D can thus serve both problems, with
    // the factor put back here: for D = 3 times the identity the solution is a third of the unit
    // one, and times 9 it becomes 3.
    const double detD = d11 * d22 - d12 * d12;
    std::vector<double> phi(nNodes, 0.0);
    for (int i = 0; i < nNodes; ++i)
        if (equation[i] >= 0) phi[i] = solution[equation[i]] * detD;
    // These are the solver's values, without the factor detD that phi carries.
    if (detail) detail->holeConstants.assign(solution.begin(), solution.begin() + nHoles);
    // J is twice the volume under phi, holes included. Corner values drop out because their shape
    // functions integrate to zero. The hole terms read solution, which the warping solve
    // overwrites.
    J = 0.0;
    for (const SectionElement& e : elements)
        J += 2.0 * e.area / 3.0 * (phi[e.nodes[3]] + phi[e.nodes[4]] + phi[e.nodes[5]]);
    for (int k = 1; k <= nHoles; ++k) J += 2.0 * solution[k - 1] * detD * holeArea[k];
    // The first test is written so that NaN fails it as well.
    if (!(J > 0.0) || !std::isfinite(J)) return false;

    // 7. Warping function, held at zero at the first vertex.
    for (int i = 0; i < nNodes; ++i) equation[i] = i - 1;
    assembleSectionMatrix(elements, equation.data(), nNodes - 1, matrix);
    if (!solveSparseSpd(matrix, loadOmega.data() + 1, solution)) return false;
    std::vector<double> omega(nNodes, 0.0);
    std::copy(solution.begin(), solution.end(), omega.begin() + 1);

    // 8. Shear centre: the point about which the warping does no bending work.
    double sumXW = 0.0, sumYW = 0.0;
    for (const SectionElement& e : elements) {
        const double x0 = nx[e.nodes[0]], y0 = ny[e.nodes[0]];
        const double x1 = nx[e.nodes[1]], y1 = ny[e.nodes[1]];
        const double x2 = nx[e.nodes[2]], y2 = ny[e.nodes[2]];
        // A coordinate times the quadratic warping is cubic, beyond the edge-midpoint rule but
        // exact with this one.
        for (const auto& q : kDunavant6) {
            const double L[3] = {q[0], q[1], q[2]};
            const double xp = L[0] * x0 + L[1] * x1 + L[2] * x2;
            const double yp = L[0] * y0 + L[1] * y1 + L[2] * y2;
            const auto N = shapeValues(L);
            double wp = 0.0;
            for (int i = 0; i < 6; ++i) wp += N[i] * omega[e.nodes[i]];
            const double weight = e.area * q[3];
            sumXW += weight * xp * wp;
            sumYW += weight * yp * wp;
        }
    }
    // Expects coordinates from the centroid along the principal axes: only then does the arbitrary
    // constant in omega cancel, and only then is no product of inertia needed.
    xs = -sumYW / inertia1;
    ys = sumXW / inertia2;
    // Offsets that are mere mesh noise become exactly zero; for an area of 10000 the limit is
    // 0.01. NaN passes both comparisons and is caught by the check after them.
    const double small = 1e-4 * std::sqrt(area);
    if (std::fabs(xs) < small) xs = 0.0;
    if (std::fabs(ys) < small) ys = 0.0;
    if (!std::isfinite(xs) || !std::isfinite(ys)) return false;

    // 9. Shear stresses at the midpoints, averaged over the boundary edges
    //    each lies on.
    const std::size_t nMid = midpoints.size() / 2;
    values.assign(midpoints.size(), 0.0);
    if (nMid == 0) return true;
    double R = 0.0;
    for (int v = 0; v < nV; ++v) R = std::max(R, std::max(std::fabs(mesh.x[v]), std::fabs(mesh.y[v])));
    // A length, scaled to the largest coordinate: 1e-5 for a section reaching out to 100.
    const double tol = 1e-7 * R;
    for (std::size_t m = 0; m < nMid; ++m) {
        checkSectionStop();
        const double px = midpoints[2 * m], py = midpoints[2 * m + 1];
        double sum0 = 0.0, sum1 = 0.0;
        int hits = 0;
        for (const BoundaryEdge& be : boundary) {
            const double ax = nx[be.a], ay = ny[be.a];
            const double ex = nx[be.b] - ax, ey = ny[be.b] - ay;
            const double len = std::hypot(ex, ey);
            // Distance of the point from the edge's line. The position t along the edge is tested
            // next, with the same tolerance at both ends, so a point where two edges meet is found
            // on both and averaged.
            if (std::fabs((px - ax) * ey - (py - ay) * ex) / len > tol) continue;
            const double t = ((px - ax) * ex + (py - ay) * ey) / len;
            if (t < -tol || t > len + tol) continue;
            const SectionElement& e = elements[be.element];
            const double x0 = nx[e.nodes[0]], y0 = ny[e.nodes[0]];
            const double x1 = nx[e.nodes[1]], y1 = ny[e.nodes[1]];
            const double x2 = nx[e.nodes[2]], y2 = ny[e.nodes[2]];
            const double T = e.twiceArea;
            // Area coordinates of the point in the adjoining element. They may fall slightly
            // outside 0 to 1 by the tolerance, which the polynomial gradients allow.
            const double L[3] = {((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / T,
                                 ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / T,
                                 ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / T};
            const auto g = shapeGradients(e, L);
            double gx = 0.0, gy = 0.0;
            for (int i = 0; i < 6; ++i) {
                gx += g[i][0] * phi[e.nodes[i]];
                gy += g[i][1] * phi[e.nodes[i]];
            }
            // The stress is the gradient of phi turned by 90 degrees: (dphi/dy, -dphi/dx).
            sum0 += gy;
            sum1 -= gx;
            ++hits;
        }
        // A point found on no boundary edge keeps the zeros set above.
        if (hits > 0) {
            values[2 * m] = sum0 / hits;
            values[2 * m + 1] = sum1 / hits;
        }
    }
    return true;
}

}  // namespace ZELTO
