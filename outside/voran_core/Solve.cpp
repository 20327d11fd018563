// The steady and added-mass analyses: assembly of the influence matrix (in
// parallel), one LU factorisation for every right-hand side, and the surface
// velocities, pressures and loads that follow from the doublet solution.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "Analysis.h"
#include "DenseLU.h"
#include "Threads.h"
#include "outside/omp_team.h"

namespace voran {

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Both values are passed on each call, so fmt may hold at most two conversions and they must be
// floating-point ones. A format with a single %.3f ignores b. snprintf cuts the text at 159
// characters and still ends it with a zero.
std::string format(const char* fmt, double a, double b) {
    char line[160];
    std::snprintf(line, sizeof line, fmt, a, b);
    return line;
}

// The compare-exchange turns running from false to true for one caller only. A second caller finds
// it already true, gets ok_ = false and leaves the state and progress of the active run alone.
RunScope::RunScope(Voran& v) : v_(v) {
    bool expected = false;
    ok_ = v.running.compare_exchange_strong(expected, true);
    if (ok_) {
        v.runState.store(0);
        v.progress.store(0.0f);
    }
}

RunScope::~RunScope() {
    // Only the scope that took the flag gives it back. If a refused scope cleared it too, a third
    // run could start beside the one still working.
    if (ok_) v_.running.store(false);
}

// A is N by N, column-major: row i is the equation at collocation point i, column j the unknown of
// panel j. H holds six source sums per row, row-major; B, if given, gets the source influence of
// each single panel. The rows are shared out in blocks and a thread writes only to the rows of its
// own block, so no locks are needed. maxAbs is written only when the assembly runs to its end.
int assemble(Voran& v, const PreparedMesh& m, double farField, double* A, double* H, double* B, bool foldWake,
             double& maxAbs, float p0, float p1) {
    const int N = m.numPanels;
    const size_t ld = static_cast<size_t>(N);
    // Sixteen rows at a time keep the writes to a column contiguous while panel j's data is
    // reused. For N = 100 there are 7 blocks, the last with 4 rows, and the team has at most 3
    // threads.
    constexpr int kBlock = 16;
    const int numBlocks = (N + kBlock - 1) / kBlock;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    double globalMax = 0.0;
    // Small models keep to few threads: a team costs more than it gains there.
    const int team = std::clamp(numBlocks / 2, 1, maxThreads());
#pragma omp parallel num_threads(mathlib::ompTeam(team)) reduction(max : globalMax)
    {
        // Declared inside the parallel region, so each thread has its own sums. They are cleared
        // again for every block.
        double h[kBlock][6];
#pragma omp for schedule(dynamic, 1)
        for (int b = 0; b < numBlocks; ++b) {
            // An OpenMP loop can't be left with break. After a stop the remaining blocks are still
            // handed out, and each is skipped here.
            if (stop.load(std::memory_order_relaxed)) continue;
            if (v.pollStop()) {
                stop.store(true);
                continue;
            }
            const int i0 = b * kBlock, i1 = std::min(N, i0 + kBlock);
            for (auto& row : h) std::fill(row, row + 6, 0.0);
            for (int j = 0; j < N; ++j) {
                double* column = A + static_cast<size_t>(j) * ld;
                double* sourceColumn = B ? B + static_cast<size_t>(j) * ld : nullptr;
                if (sourceColumn)
                    for (int i = i0; i < i1; ++i) sourceColumn[i] = 0.0;
                // A panel left out gets a unit column, and its row is set to zero in the other
                // columns further down. Its equation is then just its own unknown equal to its
                // right-hand side, which keeps the matrix regular and the numbering of the panels
                // unchanged.
                if (!m.valid[j]) {
                    for (int i = i0; i < i1; ++i) column[i] = i == j ? 1.0 : 0.0;
                    continue;
                }
                const PanelGeom& pj = m.solve[j];
                const double far = farField * pj.size;
                double gn[6] = {};
                if (m.source[j]) generalizedNormal(pj, gn);
                for (int i = i0; i < i1; ++i) {
                    if (!m.valid[i]) {
                        column[i] = 0.0;
                        continue;
                    }
                    const Vec3& P = m.collocation[i];
                    const Vec3& ni = m.solve[i].normal;
                    double* hi = h[i - i0];
                    // A row that isn't Neumann sets the potential at the point, so it takes the
                    // potentials of panel j. A Neumann row sets the normal velocity and takes
                    // velocities dotted with ni. Both add source influence times gn to the same
                    // six sums, so the right-hand side can be formed later without another pass
                    // over the panels.
                    if (!m.neumann[i]) {
                        // The collocation point lies just inside its own body.
                        double src, dbl;
                        panelPotentials(pj, P, -dot(ni, pj.normal), far, src, dbl);
                        column[i] = dbl;
                        if (m.source[j]) {
                            for (int k = 0; k < 6; ++k) hi[k] += src * gn[k];
                            if (sourceColumn) sourceColumn[i] = src;
                        }
                    } else {
                        column[i] = dot(doubletVelocity(pj, P, far), ni);
                        if (m.source[j]) {
                            const double vs = dot(sourceVelocity(pj, P, 0.0, far), ni);
                            for (int k = 0; k < 6; ++k) hi[k] += vs * gn[k];
                            if (sourceColumn) sourceColumn[i] = vs;
                        }
                    }
                }
            }
            // The wake: its strength is the Kutta jump of its trailing-edge panels.
            for (size_t s = 0; s < m.strips.size() && foldWake; ++s) {
                // This must follow the loop over j, which assigns the columns, whereas the wake
                // adds to them. The wake brings no unknowns of its own: its influence goes into
                // the columns of the one or two panels at the trailing edge, with their signs. A
                // panel index below zero means that side is absent.
                const WakeStrip& strip = m.strips[s];
                for (int q = 0; q < m.wakePanelsPerStrip; ++q) {
                    const PanelGeom& w = m.wakeInfluence[s * m.wakePanelsPerStrip + q];
                    const double scale = m.uniformScaling ? 1.0 : m.rowScaling[q];
                    for (int i = i0; i < i1; ++i) {
                        if (!m.valid[i]) continue;
                        const double influence = wakeInfluence(m, i, w, farField);
                        for (int k = 0; k < 2; ++k)
                            if (strip.panel[k] >= 0)
                                A[static_cast<size_t>(strip.panel[k]) * ld + i] += strip.sign[k] * scale * influence;
                    }
                }
            }
            // The row is complete here, with the wake folded in, so the maximum covers the values
            // as they stand before the rank-one term. It later scales the pivot tolerance.
            for (int i = i0; i < i1; ++i) {
                if (H)
                    for (int k = 0; k < 6; ++k) H[static_cast<size_t>(i) * 6 + k] = h[i - i0][k];
                for (int j = 0; j < N; ++j) globalMax = std::max(globalMax, std::fabs(A[static_cast<size_t>(j) * ld + i]));
            }
            // fetch_add returns the count before the addition, so the block's rows are added once
            // more to get the new total.
            const int d = done.fetch_add(i1 - i0) + (i1 - i0);
            // Only one thread reports, which keeps the gauge from being called by several at once.
            // With p0 = 0, p1 = 0.5 and 64 of 128 rows done, it reports 0.25.
            if (omp_get_thread_num() == 0) {
                const float f = p0 + (p1 - p0) * static_cast<float>(d) / static_cast<float>(N);
                v.setProgress(f);
                v.gauge(f);
            }
        }
    }
    if (stop.load()) return VORAN::ERR_STOPPED;
    // Doublets alone on a closed body leave its potential free by a constant:
    // a rank-one term fixes it without changing the flow.
    std::vector<double> diagonalSum(m.partClosed.size(), 0.0);
    for (int i = 0; i < N; ++i)
        if (m.valid[i] && m.neumann[i] && m.partClosed[m.part[i]])
            diagonalSum[m.part[i]] += std::fabs(A[static_cast<size_t>(i) * ld + i]);
    for (size_t k = 0; k < m.partClosed.size(); ++k) {
        // Parts that are open or have no Neumann panel keep a sum of zero and get no extra term.
        // Written this way, the test also skips a sum that is not a number.
        if (!(diagonalSum[k] > 0.0)) continue;
        // The term adds alpha times the sum of the part's strengths to each of its Neumann
        // equations. With 100 panels and diagonals of size 0.5 the sum is 50 and alpha is 0.005,
        // so over the 100 columns of a row the additions come to 0.5, the size of the diagonal
        // itself.
        const double alpha = diagonalSum[k] / (double(m.partSize[k]) * m.partSize[k]);
#pragma omp parallel for schedule(static) num_threads(mathlib::ompTeam(team))
        for (int j = 0; j < N; ++j) {
            if (m.part[j] != static_cast<int>(k) || !m.neumann[j]) continue;
            double* column = A + static_cast<size_t>(j) * ld;
            for (int i = 0; i < N; ++i)
                if (m.part[i] == static_cast<int>(k) && m.neumann[i]) column[i] += alpha;
        }
    }
    maxAbs = globalMax;
    return 0;
}

namespace {

// Shared by the real and the complex overload of factorise. A is overwritten by its factors and
// ipiv gets the row exchanges. The progress of the factorisation is mapped onto p0 to p1, and the
// callback returns true to end it early.
template <class T>
int factoriseMatrix(Voran& v, int N, T* A, int* ipiv, double maxAbs, float p0, float p1) {
    // A pivot is judged against the rounding error to be expected for a matrix of this size and
    // magnitude: N = 1000 and maxAbs = 0.5 give about 1.1e-13. The floor of 1e-300 keeps the
    // tolerance above zero for a matrix of zeros.
    const double tolerance = static_cast<double>(N) * 2.220446049250313e-16 * std::max(maxAbs, 1e-300);
    const int r = factorLU(A, N, ipiv, tolerance, [&](double fraction) {
        const float f = p0 + (p1 - p0) * static_cast<float>(fraction);
        v.setProgress(f);
        v.gauge(f);
        return v.pollStop();
    });
    // A negative result means the callback asked to stop. A positive one is the number of the
    // failing column counted from one, hence r - 1 for the panel.
    if (r < 0) return VORAN::ERR_STOPPED;
    if (r > 0) {
        v.problemPanel = r - 1;
        return v.report(VORAN::ERR_SINGULAR_SYSTEM, ": no pivot for the unknown of panel " + std::to_string(r - 1) +
                                                        " (panels coincide, or the body has no inside)");
    }
    return 0;
}

// One trailing-edge segment seen in the Trefftz plane: its ends projected on
// the plane (oriented so that d x (b - a) points to the strip's positive
// side), their welded nodes, the strip's strength and its component.
struct TrefftzTrace {
    Vec3 a, b;
    // The nodes are what links traces into chains; the points alone are not compared. The value -1
    // stands for not set.
    int nodeA = -1, nodeB = -1;
    double mu = 0.0;
    int component = -1;
};

// int_0^L ln|x - (A + s t)| ds for the point x at (u, v) in the frame of the
// segment (u along t from A, v across): F(u) - F(u - L) with
// F(w) = w ln sqrt(w^2 + v^2) - w + v atan(w / v).
inline double segmentLogPotential(double u, double v, double L) {
    // At r = 0 the term w ln r tends to zero, so it is dropped rather than taking the log of zero.
    // With v = 0 the arctangent term vanishes as well. For a point at the middle of a unit
    // segment, u = 0.5 and v = 0, F(0.5) is -0.847 and F(-0.5) is 0.847, giving -1.693.
    auto F = [v](double w) {
        const double r2 = w * w + v * v;
        double value = -w;
        if (r2 > 0.0) value += 0.5 * w * std::log(r2);
        if (v > 0.0) value += v * std::atan(w / v);
        return value;
    };
    return F(u) - F(u - L);
}

// I = int_e int_f ln|r - r'| ds' ds over two straight segments of the plane.
// The inner integral is closed; the outer one is Gauss-Legendre, graded
// towards both ends of e where f is near (the potential has r ln r kinks at
// f's ends and where the segments meet); farther, two by two Gauss points of
// the kernel itself, and the midpoints alone beyond eight times the lengths.
double logInteraction(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1) {
    // Both segments must have a length above zero, since the direction of f is divided by Lf. The
    // result is symmetric in e and f in theory, but only f is integrated in closed form, so
    // swapping them can change the last digits.
    const Vec3 te = p1 - p0, tf = q1 - q0;
    const double Le = norm(te), Lf = norm(tf);
    const Vec3 uf = (1.0 / Lf) * tf;
    // Splits x into its distance along f and its distance across. The latter is a norm and so
    // never negative, which is what segmentLogPotential expects of v.
    auto potential = [&](const Vec3& x) {
        const Vec3 r = x - q0;
        const double u = dot(r, uf);
        return segmentLogPotential(u, norm(r - u * uf), Lf);
    };
    static const double g2x[2] = {0.2113248654051871, 0.7886751345948129};
    static const double g8x[8] = {0.0198550717512319, 0.1016667612931866, 0.2372337950418355, 0.4082826787521751,
                                  0.5917173212478249, 0.7627662049581645, 0.8983332387068134, 0.9801449282487681};
    static const double g8w[8] = {0.0506142681451881, 0.1111905172266872, 0.1568533229389436, 0.1813418916891810,
                                  0.1813418916891810, 0.1568533229389436, 0.1111905172266872, 0.0506142681451881};
    // The choice of rule rests on the distance between the midpoints, compared as squares to save
    // a root. With two unit segments reach is 2: beyond 16 the midpoints do, between 4 and 16 four
    // point pairs are used, and closer than that the graded rule takes over.
    const Vec3 between = 0.5 * (p0 + p1) - 0.5 * (q0 + q1);
    const double distance2 = dot(between, between), reach = Le + Lf;
    // Far: the midpoint rule on both (relative error below (L / r)^2 / 24).
    if (distance2 > 64.0 * reach * reach) return 0.5 * Le * Lf * std::log(distance2);
    if (distance2 > 4.0 * reach * reach) {
        double sum = 0.0;
        for (double a : g2x)
            for (double c : g2x) {
                const Vec3 r = (p0 + a * te) - (q0 + c * tf);
                sum += std::log(dot(r, r));
            }
        // Each of the four pairs weighs 1/4, and the log of a squared distance is twice the log of
        // the distance. Together these make the factor 1/8.
        return 0.125 * Le * Lf * sum;
    }
    // Breakpoints 0, 4^-6 / 2, ..., 1/8, 1/2, ..., 1 - 4^-6 / 2, 1.
    double cuts[15];
    // One start, six graded cuts, the middle, six more and the end fill the 15 entries exactly. A
    // change to the number of levels must change the array size too. The 14 intervals with 8
    // points each cost 112 evaluations of the potential.
    int n = 0;
    cuts[n++] = 0.0;
    for (int level = 6; level >= 1; --level) cuts[n++] = 0.5 * std::pow(0.25, level);
    cuts[n++] = 0.5;
    for (int level = 1; level <= 6; ++level) cuts[n++] = 1.0 - 0.5 * std::pow(0.25, level);
    cuts[n++] = 1.0;
    double sum = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double h = cuts[i + 1] - cuts[i];
        for (int g = 0; g < 8; ++g) sum += g8w[g] * h * potential(p0 + (cuts[i] + g8x[g] * h) * te);
    }
    return Le * sum;
}

// Trefftz-plane force of every trace (drag along d, and the force normal to
// the stream), with the wake's circulation taken piecewise linear along the
// chains of trailing-edge segments: each segment's strength at its middle,
// linear between the middles of two segments that follow each other, and
// zero at the free end of a chain. The shed vorticity is then constant on
// each half segment, and the drag is the kinetic energy of the flow in the
// Trefftz plane, D = -rho / (4 pi) sum_e sum_f gamma_e gamma_f I_ef, exact for
// that circulation. The normal force is that circulation's own too: rho V
// times its integral along the segment, in the direction d x (b - a).
std::vector<Vec3> trefftzForces(std::vector<TrefftzTrace> traces, const Vec3& d, double rho, double speed) {
    // The traces come by value because they are turned over in place below. Their order stays the
    // same, so forces[i] belongs to the caller's trace i even if that trace was turned.
    const size_t T = traces.size();
    std::vector<Vec3> forces(T);
    if (T == 0) return forces;
    // A trace's direction follows the numbering of its nodes: two traces that
    // meet at a node used by no other both start or both end there when the
    // numbering runs the other way on one side (a mirrored half of a wing).
    // Each chain is made to run one way: a trace turned over (its ends
    // swapped, its strength negated) is the same vortex and carries the
    // same lift, d x (b - a) mu.
    {
        std::unordered_map<int, std::vector<int>> atNode;  // node -> traces that end there
        for (size_t i = 0; i < T; ++i) {
            atNode[traces[i].nodeA].push_back(static_cast<int>(i));
            atNode[traces[i].nodeB].push_back(static_cast<int>(i));
        }
        // A walk along the chains, started from each trace not yet reached. The first trace of a
        // chain fixes the direction and its neighbours are turned to match. The seen flags also
        // end the walk on a closed ring.
        std::vector<char> seen(T, 0);
        for (size_t first = 0; first < T; ++first) {
            if (seen[first]) continue;
            seen[first] = 1;
            std::vector<int> stack{static_cast<int>(first)};
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                for (const int node : {traces[i].nodeA, traces[i].nodeB}) {
                    const std::vector<int>& users = atNode[node];
                    // Only a node shared by exactly two trace ends continues a chain. A free end
                    // has one user, and where three or more meet there is no single neighbour to
                    // follow.
                    if (users.size() != 2) continue;
                    const int j = users[0] == i ? users[1] : users[0];
                    if (j == i || seen[j]) continue;
                    seen[j] = 1;
                    const bool iStarts = traces[i].nodeA == node, jStarts = traces[j].nodeA == node;
                    // Two traces follow each other when one ends where the other starts. If both
                    // start or both end at the node, j is turned. This happens before j goes on
                    // the stack, so that j's own neighbours are compared with its final direction.
                    if (iStarts == jStarts) {
                        std::swap(traces[j].a, traces[j].b);
                        std::swap(traces[j].nodeA, traces[j].nodeB);
                        traces[j].mu = -traces[j].mu;
                    }
                    stack.push_back(j);
                }
            }
        }
    }
    // Chains: a node joins two traces when exactly one ends and one starts there.
    std::unordered_map<int, std::pair<int, int>> starts, ends;  // node -> (count, trace)
    // Built after the turning, since it depends on which node is the start and which the end. The
    // stored trace is the last one seen, and is meaningful only while the count is one.
    for (size_t i = 0; i < T; ++i) {
        auto& s0 = starts[traces[i].nodeA];
        ++s0.first;
        s0.second = static_cast<int>(i);
        auto& e0 = ends[traces[i].nodeB];
        ++e0.first;
        e0.second = static_cast<int>(i);
    }
    // On success, before is the trace that ends at the node and after the one that starts there. A
    // trace whose two ends are the same node would be its own neighbour and is refused.
    auto joined = [&](int node, int& before, int& after) {
        const auto s0 = starts.find(node), e0 = ends.find(node);
        if (s0 == starts.end() || e0 == ends.end() || s0->second.first != 1 || e0->second.first != 1) return false;
        before = e0->second.second;
        after = s0->second.second;
        return before != after;
    };
    std::vector<double> length(T);
    for (size_t i = 0; i < T; ++i) length[i] = norm(traces[i].b - traces[i].a);
    auto nodeValue = [&](int node) {
        int before = -1, after = -1;
        if (!joined(node, before, after)) return 0.0;
        const double La = length[before], Lb = length[after];
        // The node lies La/2 from one middle and Lb/2 from the other, so each strength is weighted
        // with the other trace's length. With mu = 2 on length 1 and mu = 5 on length 2 the node
        // gets (2 * 2 + 5 * 1) / 3 = 3.
        return (traces[before].mu * Lb + traces[after].mu * La) / (La + Lb);
    };
    // Two elements per trace: its first and its second half.
    struct Element { Vec3 p, q; double gamma; int trace; };
    std::vector<Element> elements;
    elements.reserve(2 * T);
    for (size_t i = 0; i < T; ++i) {
        const TrefftzTrace& t = traces[i];
        const Vec3 mid = 0.5 * (t.a + t.b);
        const double half = 0.5 * length[i];
        const double ga = nodeValue(t.nodeA), gb = nodeValue(t.nodeB);
        // The shed vorticity is minus the slope of the circulation on each half. A lone trace of
        // length 2 with mu = 1 has zero at both ends, so its halves get -1 and +1, and its normal
        // force uses (0 + 2 + 0) / 4 = 0.5, the mean of that triangle.
        elements.push_back({t.a, mid, -(t.mu - ga) / half, static_cast<int>(i)});
        elements.push_back({mid, t.b, -(gb - t.mu) / half, static_cast<int>(i)});
        // Normal force: rho V times the integral of the same piecewise-linear
        // circulation over the segment, (ga + 2 mu + gb) / 4 (b - a), turned by
        // d x. Lift and drag then belong to one span loading, and Munk's
        // theorem bounds e by 1 on a planar wing whatever the lattice.
        forces[i] += (rho * speed * 0.25 * (ga + 2.0 * t.mu + gb)) * cross(d, t.b - t.a);
    }
    const int E = static_cast<int>(elements.size());
    std::vector<double> drag(E, 0.0);
#pragma omp parallel for schedule(dynamic, 16) num_threads(mathlib::ompTeam(std::clamp(E / 64, 1, maxThreads())))
    for (int e = 0; e < E; ++e) {
        const Element& a = elements[e];
        // Elements without vorticity add nothing, so the integrals for them are saved.
        if (a.gamma == 0.0) continue;
        double sum = 0.0;
        for (int g = 0; g < E; ++g) {
            const Element& b = elements[g];
            if (b.gamma == 0.0) continue;
            double I;
            if (g == e) {
                // An element acting on itself has the closed form L^2 (ln L - 3/2), which needs no
                // quadrature over the singular kernel. For L = 1 it is -1.5.
                const double L = norm(a.q - a.p);
                I = L * L * (std::log(L) - 1.5);
            } else {
                I = logInteraction(a.p, a.q, b.p, b.q);
            }
            sum += b.gamma * I;
        }
        drag[e] = -rho / (4.0 * kPi) * a.gamma * sum;
    }
    // Done after the parallel loop, because the two halves of a trace add to the same force.
    for (int e = 0; e < E; ++e) forces[elements[e].trace] += drag[e] * d;
    return forces;
}

}  // namespace

int factorise(Voran& v, int N, double* A, int* ipiv, double maxAbs, float p0, float p1) {
    return factoriseMatrix(v, N, A, ipiv, maxAbs, p0, p1);
}

// The complex system goes through the same code; maxAbs stays real, as it measures magnitudes.
int factorise(Voran& v, int N, std::complex<double>* A, int* ipiv, double maxAbs, float p0, float p1) {
    return factoriseMatrix(v, N, A, ipiv, maxAbs, p0, p1);
}

// Q is the physical free stream and matters only when the wake is to follow it. stretch goes
// through to the mesh preparation as the scaling in x.
PrepareOptions modelOptions(const Settings& s, const Vec3& Q, double stretch) {
    PrepareOptions o;
    o.stretchX = stretch;
    o.allNeumann = s.singularity == 1;
    o.collocationDepth = s.collDepth;
    o.neighborAngle = s.neighborAngle;
    o.curvature = s.curvature == 1;
    o.wake = s.wakeRequest;
    o.wakeDirection = Vec3{1.0, 0.0, 0.0};
    // The wake follows the stream only within the x-z plane, its y component being dropped. If
    // almost nothing is left, less than a millionth of the speed, normalising would give a
    // meaningless direction and the x axis is kept. A zero Q ends there as well.
    if (s.direction == 1) {
        const Vec3 d{Q.x, 0.0, Q.z};
        if (norm(d) > 1e-6 * norm(Q)) o.wakeDirection = normalized(d);
    }
    o.wakeAngle = s.wakeAngle;
    o.wakeLength = s.wakeLength;
    o.wakeRows = s.wakeRows;
    o.propagation = s.propagation;
    o.propagationAngle = s.propAngle;
    o.minScaling = s.propMinScaling;
    return o;
}

// Panels without area are only noted, since the solution goes on without them. Edges with
// disagreeing normals are a warning, because the sign of the loads and the side of the flow depend
// on the normals.
void warnAboutMesh(Voran& v, const PreparedMesh& m) {
    if (m.numDegenerate > 0)
        v.info(std::to_string(m.numDegenerate) + " panel" + (m.numDegenerate == 1 ? " has" : "s have") +
               " no area and " + (m.numDegenerate == 1 ? "is" : "are") + " left out: their results are zero");
    if (m.numInconsistent > 0)
        v.warn(std::to_string(m.numInconsistent) + " edge" + (m.numInconsistent == 1 ? " joins" : "s join") +
               " panels whose normals disagree: the normals of a body must all point into the flow");
}

int stoppedRun(Voran& v) {
    v.info("");
    v.warn("Termination requested by user");
    return v.report(VORAN::ERR_STOPPED);
}

// Influence of one wake panel of unit strength on equation i, in the kind that row needs:
// potential, or velocity along the normal. Any scaling of the row and the sign of the strip are
// left to the caller. The full velocity is written only if asked for; on a potential row that
// costs an extra evaluation.
double wakeInfluence(const PreparedMesh& m, int i, const PanelGeom& w, double farField, Vec3* velocity) {
    const double far = farField * w.size;
    if (!m.neumann[i]) {
        double src, dbl;
        panelPotentials(w, m.collocation[i], 0.0, far, src, dbl);
        if (velocity) *velocity = doubletVelocity(w, m.collocation[i], far);
        return dbl;
    }
    const Vec3 vd = doubletVelocity(w, m.collocation[i], far);
    if (velocity) *velocity = vd;
    return dot(vd, m.solve[i].normal);
}

// Q must not be zero, as the drag direction divides by the speed. The lift direction lies in the
// x-z plane and is at right angles to Q even with sideslip, so the three axes are orthonormal. For
// Q along x they are x for drag, z for lift and y for side.
void setFrame(CaseFrame& f, const Vec3& Q, double density) {
    f.velocity = Q;
    f.speed = norm(Q);
    f.dynamicPressure = 0.5 * density * f.speed * f.speed;
    f.drag = (1.0 / f.speed) * Q;
    const double alpha = std::atan2(Q.z, Q.x);
    f.lift = Vec3{-std::sin(alpha), 0.0, std::cos(alpha)};
    f.side = cross(f.lift, f.drag);
}

// Allocates the results and copies what the mesh and the settings fix, but computes nothing. All
// values start at zero, which is what panels left out will keep. Loads and wake output are sized
// later by the code that fills them.
std::unique_ptr<SteadyResults> newResults(const Voran& v, const PreparedMesh& m, int C, const Settings& s,
                                          bool unsteady) {
    auto results = std::make_unique<SteadyResults>();
    SteadyResults& r = *results;
    const int N = m.numPanels;
    r.numCases = C;
    r.numPanels = N;
    r.requests = s.requests;
    r.settings = s;
    r.componentIds = v.componentIds;
    r.componentIndex = v.componentIndexOf;
    r.panelComponent.resize(N);
    for (int i = 0; i < N; ++i) r.panelComponent[i] = v.panels[i].componentIndex;
    r.valid = m.valid;
    r.welded = m.welded;
    r.numCorners = m.numCorners;
    r.nodePosition = m.weldedPosition;
    r.numNodes = static_cast<int>(m.weldedPosition.size());
    const size_t NC = static_cast<size_t>(N) * C;
    for (int f : {0, 1, 2, 3, 4, 5, 6}) r.field[f].assign(NC, 0.0f);
    // A field that wasn't requested stays empty, and fillCaseFields tests for that before writing.
    // Requests of 12, which is 4 + 8, allocate fields 7 and 8 only.
    const int bits[4] = {4, 8, 16, 32};  // PRES, PSTA, PDYN, PMAN
    for (int k = 0; k < 4; ++k)
        if (s.requests & bits[k]) r.field[7 + k].assign(NC, 0.0f);
    if (unsteady) r.field[11].assign(NC, 0.0f);
    r.panelForce.assign(NC, Vec3{});
    r.frames.resize(C);
    return results;
}

// Turns the strengths of one case into velocities, pressures and panel forces. r must come from
// newResults and the stream of the case must not be zero. mu and sigma are read for every panel
// and mean for sheets; gradient, normal and unsteady may be null and then count as zero.
void fillCaseFields(SteadyResults& r, const PreparedMesh& m, int c, const CaseSolution& cs) {
    const int N = m.numPanels, C = r.numCases;
    const Settings& s = r.settings;
    CaseFrame& f = r.frames[c];
    setFrame(f, cs.Q, s.density);
    const double rho = s.density, beta2 = cs.beta * cs.beta, stretch = 1.0 / cs.beta;
    const double q2 = dot(cs.Qs, cs.Qs);
    for (int i = 0; i < N; ++i) {
        // Two layouts are in use: fields 0 and 1 keep the cases of a panel together, the others
        // and the forces keep the panels of a case together. With N = 100, C = 3, panel 2 and case
        // 1, pm is 7 and cm is 102.
        const size_t pm = static_cast<size_t>(i) * C + c, cm = static_cast<size_t>(c) * N + i;
        r.field[0][pm] = static_cast<float>(cs.mu[i]);
        r.field[1][pm] = static_cast<float>(cs.sigma[i]);
        if (!m.valid[i]) continue;
        const Vec3 grad = toVec(surfaceGradient(m, cs.mu, i)) + (cs.gradient ? cs.gradient[i] : Vec3{});
        const Vec3& n = m.solve[i].normal;
        const Vec3 through = (cs.normal ? cs.normal[i] : 0.0) * n;  // the flow through the panel's plane
        const double unsteady = cs.unsteady ? cs.unsteady[i] : 0.0;
        Vec3 vOut;        // solution-space velocity on the normal side
        double cpSolve;   // pressure coefficient in the solution space (the jump on sheets)
        double cpOut;
        double unsteadyOut = unsteady;  // unsteady pressure on the normal side
        // A sheet has flow on both sides: half the gradient is added to the mean velocity on one
        // side and taken off on the other. The pressure jump is then the difference of the two
        // squares. The flow through the plane is the same on both sides and cancels in it, so it
        // enters only cpOut.
        if (m.sheet[i]) {
            const Vec3 vm = cs.mean[i];
            vOut = vm + 0.5 * grad;
            const Vec3 vIn = vm - 0.5 * grad;
            cpSolve = (dot(vIn, vIn) - dot(vOut, vOut)) / q2;
            cpOut = 1.0 - (dot(vOut, vOut) + dot(through, through)) / q2;
            // Added after cpOut, which already counted its square on its own. Adding it earlier
            // would count it twice.
            vOut += through;
            unsteadyOut = 0.5 * unsteady;  // the jump taken as antisymmetric
        } else {
            // On a Neumann panel mu carries the whole potential, so its gradient is the surface
            // velocity by itself. On the others mu is the perturbation only, and the tangential
            // part of the stream has to be added.
            vOut = (m.neumann[i] ? grad : tangential(cs.Qs, n) + grad) + through;
            cpSolve = 1.0 - dot(vOut, vOut) / q2;
            cpOut = cpSolve;
        }
        // Only the perturbation is carried back from the stretched space; the physical stream is
        // then added unchanged. The pressure coefficient is divided by beta squared: at Mach 0.6
        // beta2 is 0.64, and -0.32 becomes -0.5.
        const Vec3 pert = vOut - cs.Qs;
        const Vec3 V = cs.Q + physicalGradient(pert, stretch);
        const double cp = cpSolve / beta2 + unsteady / f.dynamicPressure;
        const double v2 = dot(V, V);
        r.field[2][cm] = static_cast<float>(std::sqrt(v2));
        r.field[3][cm] = static_cast<float>(V.x);
        r.field[4][cm] = static_cast<float>(V.y);
        r.field[5][cm] = static_cast<float>(V.z);
        r.field[6][cm] = static_cast<float>(v2);
        const double pman = f.dynamicPressure * cp;
        if (!r.field[7].empty()) r.field[7][cm] = static_cast<float>(cp);
        // The static pressure belongs to the normal side alone. On a sheet cp is the jump between
        // both sides, so cpOut and unsteadyOut are used here instead.
        if (!r.field[8].empty())
            r.field[8][cm] = static_cast<float>(s.refPressure + f.dynamicPressure * cpOut / beta2 + unsteadyOut);
        if (!r.field[9].empty()) r.field[9][cm] = static_cast<float>(0.5 * rho * v2);
        if (!r.field[10].empty()) r.field[10][cm] = static_cast<float>(pman);
        if (!r.field[11].empty()) r.field[11][cm] = static_cast<float>(unsteady);
        // Uses the area and normal of the physical panel, not the stretched one. Pressure above
        // the reference pushes against the normal. On a sheet pman is the jump, so this one force
        // covers both faces.
        r.panelForce[cm] = (-pman * m.phys[i].area) * m.phys[i].normal;
    }
}

// Needs the panel forces of every case. It starts the loads afresh, including their Trefftz part,
// so it has to run before anything is added to that.
void sumLoads(SteadyResults& r, const PreparedMesh& m) {
    const int N = r.numPanels, C = r.numCases;
    const int NK = static_cast<int>(r.componentIds.size());
    r.loads.assign(static_cast<size_t>(C) * (NK + 1), Loads{});
    const Vec3 origin{r.settings.origin[0], r.settings.origin[1], r.settings.origin[2]};
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            const Vec3 F = r.panelForce[static_cast<size_t>(c) * N + i];
            const Vec3 M = cross(m.phys[i].centroid - origin, F);
            // Each force goes to its component and to the extra last entry, which holds the total.
            // With 3 components a case takes 4 entries, and the total of case 2 is at 2 * 4 + 3 =
            // 11.
            for (int k : {r.panelComponent[i], NK}) {
                Loads& l = r.loads[static_cast<size_t>(c) * (NK + 1) + k];
                l.force += F;
                l.moment += M;
            }
        }
}

// ---- Steady analysis --------------------------------------------------------

int Voran::runSteadyStateAnalysis() {
    // The work goes in order from checks and mesh to the solution, velocities, loads and wake.
    // Results are built in a local object and handed over at the very end, so an early return from
    // this body leaves steady as it was.
    return guardedRun(*this, [this]() -> int {
        const auto start = Clock::now();
        const int N = static_cast<int>(panels.size());
        const int C = getNumCases();
        if (N == 0) return report(VORAN::ERR_NO_PANELS);
        if (C == 0) return report(VORAN::ERR_NO_CASES);
        std::vector<Vec3> Q(C);
        for (int c = 0; c < C; ++c) {
            Q[c] = Vec3{cases[3 * c], cases[3 * c + 1], cases[3 * c + 2]};
            if (!(norm(Q[c]) > 0.0))
                return report(VORAN::ERR_INVALID_FLOW_CASE, ": case " + std::to_string(c) + " has no airspeed");
        }
        const Settings s = settings;
        // The wake is folded into the matrix, and its direction would differ from case to case.
        // One matrix can serve several cases only while the wake stays fixed.
        if (s.wakeRequest && s.direction == 1 && C != 1) return report(VORAN::ERR_FREE_STREAM_WAKE_NEEDS_ONE_CASE);
        const double otherBytes = N * (700.0 + 100.0 * C);
        if (int code = checkSystemMemory(*this, N, otherBytes)) return code;

        // Compressibility is handled by solving an incompressible problem in a space stretched by
        // 1 / beta. Mach 0.6 gives beta = 0.8 and a stretch of 1.25. The Mach number has to be
        // below one.
        const double beta = std::sqrt(1.0 - double(s.mach) * s.mach);
        const double stretch = 1.0 / beta;
        // Passing the first case is enough: the wake reads the stream only when it follows it, and
        // then there is just one case.
        const PrepareOptions o = modelOptions(s, Q[0], stretch);
        PreparedMesh m;
        std::string detail;
        if (int code = prepareMesh(nodes, panels, o, m, detail)) return report(code, detail);
        warnAboutMesh(*this, m);
        if (s.wakeRequest && m.strips.empty())
            info("No trailing edge sheds a wake: the body carries no lift");
        if (m.numWakeCrossings > 0)
            warn("The flat wake of " + std::to_string(m.numWakeCrossings) + " trailing-edge segment" +
                 (m.numWakeCrossings == 1 ? "" : "s") + " runs through a body behind (first: panel " +
                 std::to_string(m.firstWakeCrossingPanel) +
                 "); the results there are wrong: let the wake follow the free stream");
        int sheets = 0;
        for (int i = 0; i < N; ++i) sheets += m.sheet[i];
        info("Steady panel analysis: " + std::to_string(N) + " panels (" + std::to_string(sheets) +
             " on open surfaces), " + std::to_string(m.strips.size()) + " trailing-edge segments, " +
             std::to_string(C) + " flow case" + (C == 1 ? "" : "s"));
        if (callback && printGaugeline) callback->message(gaugeline.initialize().c_str(), false);

        // The influence system, every case at once. The right-hand side is
        // linear in the free stream: beyond three cases an iterative solution
        // solves for the three axes and combines them.
        std::vector<Vec3> Qs(C);
        for (int c = 0; c < C; ++c) Qs[c] = solveSpace(Q[c], stretch);
        // An iterative solver pays for every right-hand side anew, while a factorisation is reused
        // at little cost. Five cases thus become three solutions when the solver is iterative.
        const bool byAxes = C > 3 && usesIterativeSolver(*this, N);
        const std::vector<Vec3> axes{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const std::vector<Vec3>& streams = byAxes ? axes : Qs;
        const int numStreams = static_cast<int>(streams.size());
        std::vector<double> X;
        const int solved = solveInfluenceSystem(
            *this, m, s.farField, numStreams,
            [&](const std::vector<double>& H, std::vector<double>& rhs) {
                for (int c = 0; c < numStreams; ++c)
                    for (int i = 0; i < N; ++i) {
                        if (!m.valid[i]) continue;
                        const double* h = &H[static_cast<size_t>(i) * 6];
                        const Vec3 hv{h[0], h[1], h[2]};
                        // The source strengths are known, minus the stream dotted with each
                        // normal, so their effect moves to the right-hand side as stream dot H. A
                        // Neumann row must also cancel the stream's own normal component, hence
                        // the normal taken off H.
                        rhs[static_cast<size_t>(c) * N + i] =
                            m.neumann[i] ? dot(streams[c], hv - m.solve[i].normal) : dot(streams[c], hv);
                    }
            },
            X, otherBytes, 0.02f, 0.9f);
        if (solved) return solved == VORAN::ERR_STOPPED ? stoppedRun(*this) : solved;
        if (byAxes) {
            std::vector<double> perAxis(static_cast<size_t>(N) * C);
            // The swap hands the three axis solutions to perAxis and leaves X with room for N * C
            // values, so the combined cases can be written without overwriting what they are made
            // from.
            perAxis.swap(X);
            for (int c = 0; c < C; ++c)
                for (int i = 0; i < N; ++i)
                    X[static_cast<size_t>(c) * N + i] = Qs[c].x * perAxis[i] + Qs[c].y * perAxis[static_cast<size_t>(N) + i] +
                                                        Qs[c].z * perAxis[2 * static_cast<size_t>(N) + i];
        }
        auto t = Clock::now();
        for (size_t k = 0; k < X.size(); ++k)
            if (!std::isfinite(X[k])) {
                // The solutions lie one after another with N values each, so the remainder is the
                // panel whichever case failed.
                problemPanel = static_cast<int>(k % N);
                return report(VORAN::ERR_SINGULAR_SYSTEM,
                              ": the solution is not finite at panel " + std::to_string(problemPanel));
            }
        if (pollStop()) return stoppedRun(*this);
        setProgress(0.92f);

        // ---- Surface velocities and pressures ----
        auto mu = [&](int c, int i) { return X[static_cast<size_t>(c) * N + i]; };
        // These are the same strengths the right-hand side assumed. They must keep the same sign
        // and the same stretched stream, or the velocities below would not match the solved
        // doublets.
        std::vector<double> sigma(static_cast<size_t>(N) * C, 0.0);
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < N; ++i)
                if (m.valid[i] && m.source[i]) sigma[static_cast<size_t>(c) * N + i] = -dot(Qs[c], m.solve[i].normal);
        const size_t S = m.strips.size();
        // The strength of each wake strip per case: the signed sum over its trailing-edge panels,
        // just as the matrix folded it in. A strip with a panel on one side only takes that one
        // alone.
        std::vector<double> wakeMu(S * C, 0.0);
        for (size_t k = 0; k < S; ++k)
            for (int c = 0; c < C; ++c)
                for (int e = 0; e < 2; ++e)
                    if (m.strips[k].panel[e] >= 0) wakeMu[k * C + c] += m.strips[k].sign[e] * mu(c, m.strips[k].panel[e]);

        // Mean velocity at the panels of open surfaces (induced by everything).
        std::vector<Vec3> meanVelocity(static_cast<size_t>(N) * C);
#pragma omp parallel for schedule(dynamic, 8) num_threads(mathlib::ompTeam(std::clamp(N / 32, 1, maxThreads())))
        for (int i = 0; i < N; ++i) {
            // Only sheets need this, since on a closed body the surface velocity follows from the
            // gradient of mu. Panels skipped here keep a zero vector.
            if (!m.valid[i] || !m.sheet[i]) continue;
            const Vec3 P = m.solve[i].centroid;
            // The sum starts from the stretched stream and gathers every case at once, so each
            // influence is computed a single time. For 10 cases the costly part is then no dearer
            // than for one.
            std::vector<Vec3> sum(Qs.begin(), Qs.end());
            for (int j = 0; j < N; ++j) {
                if (!m.valid[j]) continue;
                const double far = s.farField * m.solve[j].size;
                const Vec3 vd = doubletVelocity(m.solve[j], P, far);
                const Vec3 vs = m.source[j] ? sourceVelocity(m.solve[j], P, 0.0, far) : Vec3{};
                for (int c = 0; c < C; ++c) sum[c] += mu(c, j) * vd + sigma[static_cast<size_t>(c) * N + j] * vs;
            }
            for (size_t k = 0; k < S; ++k)
                for (int q = 0; q < m.wakePanelsPerStrip; ++q) {
                    const PanelGeom& w = m.wakeInfluence[k * m.wakePanelsPerStrip + q];
                    const double scale = m.uniformScaling ? 1.0 : m.rowScaling[q];
                    const Vec3 vd = doubletVelocity(w, P, s.farField * w.size);
                    for (int c = 0; c < C; ++c) sum[c] += (scale * wakeMu[k * C + c]) * vd;
                }
            // The normal part is dropped, leaving the velocity along the sheet that fillCaseFields
            // splits into its two sides.
            for (int c = 0; c < C; ++c) meanVelocity[static_cast<size_t>(c) * N + i] = tangential(sum[c], m.solve[i].normal);
        }
        if (pollStop()) return stoppedRun(*this);

        auto results = newResults(*this, m, C, s, false);
        SteadyResults& r = *results;
        r.cases = cases;
        for (int c = 0; c < C; ++c) {
            CaseSolution cs;
            cs.Q = Q[c];
            cs.Qs = Qs[c];
            cs.beta = beta;
            // The pointers look into arrays that hold the cases one after another, so each starts
            // at c * N. These arrays must not be resized while the case is being filled.
            cs.mu = &X[static_cast<size_t>(c) * N];
            cs.sigma = &sigma[static_cast<size_t>(c) * N];
            cs.mean = &meanVelocity[static_cast<size_t>(c) * N];
            fillCaseFields(r, m, c, cs);
        }

        // ---- Loads per case and component, Trefftz plane ----
        sumLoads(r, m);
        const int NK = static_cast<int>(componentIds.size());
        const double rho = s.density;
        r.trefftz = !m.strips.empty();
        for (int c = 0; c < C && r.trefftz; ++c) {
            const CaseFrame& f = r.frames[c];
            const Vec3 d = f.drag;
            // The wake sheet's trace in the plane normal to the stream: each
            // trailing-edge node carried along the wake's direction w onto
            // that plane (x - (x.d / w.d) w), where the modelled wake cuts it.
            // Not the node's projection along the stream: with the wake in
            // the plane of a flat wing at incidence, a curved trailing edge
            // would give a bowed trace (offsets of its chordwise positions
            // times sin alpha) whose induced drag is below Munk's bound of a
            // flat wake, and e above 1.
            const Vec3 w = dot(m.wakeDirection, d) > 0.1 ? m.wakeDirection : d;
            // Not zero in either case: it is above 0.1 for the wake's own direction and 1 when d
            // itself is used, so the divisions below hold.
            const double wd = dot(w, d);
            std::vector<TrefftzTrace> traces;
            for (size_t k = 0; k < S; ++k) {
                const WakeStrip& st = m.strips[k];
                TrefftzTrace t;
                t.a = m.weldedPosition[st.node[0]];
                t.b = m.weldedPosition[st.node[1]];
                t.a = t.a - (dot(t.a, d) / wd) * w;
                t.b = t.b - (dot(t.b, d) / wd) * w;
                t.nodeA = st.node[0];
                t.nodeB = st.node[1];
                // The strip's normal without its part along the stream, to be compared with
                // directions in the plane.
                const Vec3 n2 = st.normal - dot(st.normal, d) * d;
                // A segment seen end-on leaves no trace, and the directions and slopes computed
                // from it would divide by zero.
                if (!(norm(t.b - t.a) > 0.0)) continue;
                // Here the ends are swapped without changing the strength, because the order of
                // the nodes says nothing about the positive side. Later, when chains are aligned,
                // the ends and the sign change together.
                if (dot(cross(d, t.b - t.a), n2) < 0.0) {
                    std::swap(t.a, t.b);
                    std::swap(t.nodeA, t.nodeB);
                }
                const int panel = st.panel[0] >= 0 ? st.panel[0] : st.panel[1];
                t.mu = wakeMu[k * C + c];
                t.component = r.panelComponent[panel];
                traces.push_back(t);
            }
            const std::vector<Vec3> forces = trefftzForces(traces, d, rho, f.speed);
            for (size_t i = 0; i < traces.size(); ++i) {
                const Vec3& F = forces[i];
                // Split along the axes of the case: drag, side, lift, in that order. As for the
                // surface loads, each trace counts for its component and for the total.
                const Vec3 aero{dot(F, d), dot(F, f.side), dot(F, f.lift)};
                for (int k : {traces[i].component, NK}) r.loads[static_cast<size_t>(c) * (NK + 1) + k].trefftz += aero;
            }
        }

        // ---- Wake output ----
        const int R = m.wakeRows;
        r.wakeNodes.resize(m.wakeNodes.size() * 3);
        for (size_t k = 0; k < m.wakeNodes.size(); ++k) {
            r.wakeNodes[3 * k] = static_cast<float>(m.wakeNodes[k].x);
            r.wakeNodes[3 * k + 1] = static_cast<float>(m.wakeNodes[k].y);
            r.wakeNodes[3 * k + 2] = static_cast<float>(m.wakeNodes[k].z);
        }
        for (size_t k = 0; k < S; ++k) {
            const WakeStrip& st = m.strips[k];
            for (int row = 0; row < R; ++row) {
                // The wake nodes are stored column by column with R + 1 nodes each. With R = 4,
                // row 1 of column 3 is node 3 * 5 + 1 = 16, and the quad runs from there across to
                // the other column, one row down and back.
                const int a = st.column[0] * (R + 1) + row, b = st.column[1] * (R + 1) + row;
                r.wakePanelNodes.push_back({a, b, b + 1, a + 1});
                r.wakeTePanels.push_back({st.panel[0], st.panel[1]});
                r.wakeScaling.push_back(static_cast<float>(m.rowScaling[row]));
                // One strength per case follows for each wake panel, so the entry for strip k, row
                // and case c is at (k * R + row) * C + c.
                for (int c = 0; c < C; ++c)
                    r.wakeStrength.push_back(static_cast<float>(m.rowScaling[row] * wakeMu[k * C + c]));
            }
        }

        info(format("Surface velocities, pressures and loads in %.3f s", secondsSince(t)));
        // From here on the new results replace the old ones. The plane cuts are dropped at the
        // same time, so none is left from an earlier solution.
        steady = std::move(results);
        planeCuts.clear();
        setProgress(1.0f);
        if (callback && printGaugeline) callback->message(gaugeline.finalize().c_str(), false);
        info(format("Steady panel analysis finished in %.3f s", secondsSince(start)));
        return 0;
    });
}

// ---- Added mass -------------------------------------------------------------

int Voran::runAddedMassAnalysis() {
    return guardedRun(*this, [this]() -> int {
        const auto start = Clock::now();
        const int N = static_cast<int>(panels.size());
        if (N == 0) return report(VORAN::ERR_NO_PANELS);
        if (int code = checkSystemMemory(*this, N, N * 900.0)) return code;
        // Only these two options come from the settings; everything else keeps the defaults of
        // PrepareOptions.
        PrepareOptions o;
        o.collocationDepth = settings.collDepth;
        o.neighborAngle = settings.neighborAngle;
        PreparedMesh m;
        std::string detail;
        if (int code = prepareMesh(nodes, panels, o, m, detail)) return report(code, detail);
        warnAboutMesh(*this, m);
        info("Added-mass analysis: " + std::to_string(N) + " panels");
        if (callback && printGaugeline) callback->message(gaugeline.initialize().c_str(), false);
        // Six unit motions: the body's normal velocity is its generalized normal.
        std::vector<double> X;
        const int solved = solveInfluenceSystem(
            *this, m, settings.farField, 6,
            [&](const std::vector<double>& H, std::vector<double>& rhs) {
                // For a unit motion the source strength is the generalized normal itself, of
                // opposite sign to the steady case. Its influence H therefore moves to the right
                // with a minus. A Neumann row also has to produce the motion's normal velocity gn.
                for (int i = 0; i < N; ++i) {
                    if (!m.valid[i]) continue;
                    double gn[6];
                    generalizedNormal(m.solve[i], gn);
                    for (int k = 0; k < 6; ++k)
                        rhs[static_cast<size_t>(k) * N + i] = m.neumann[i] ? gn[k] - H[static_cast<size_t>(i) * 6 + k]
                                                                           : -H[static_cast<size_t>(i) * 6 + k];
                }
            },
            X, N * 900.0, 0.02f, 0.95f);
        if (solved) return solved == VORAN::ERR_STOPPED ? stoppedRun(*this) : solved;
        for (double x : X)
            if (!std::isfinite(x)) return report(VORAN::ERR_SINGULAR_SYSTEM, ": the solution is not finite");

        auto r = std::make_unique<AddedMassResults>();
        r->numPanels = N;
        r->numComponents = static_cast<int>(componentIds.size());
        r->density = settings.density;
        r->panelComponent.resize(N);
        r->centroid.resize(N);
        r->normal.resize(N);
        // A panel left out keeps an area of zero, which addedMassMatrix takes as the sign to skip
        // it.
        r->area.assign(N, 0.0);
        for (int i = 0; i < N; ++i) {
            r->panelComponent[i] = panels[i].componentIndex;
            r->centroid[i] = m.phys[i].centroid;
            r->normal[i] = m.phys[i].normal;
            if (m.valid[i]) r->area[i] = m.phys[i].area;
        }
        for (int k = 0; k < 6; ++k) {
            r->potential[k].assign(X.begin() + static_cast<long>(k) * N, X.begin() + static_cast<long>(k + 1) * N);
            r->pressure[k].resize(N);
            // The pressure per unit acceleration is minus density times potential, for each of the
            // six motions.
            for (int i = 0; i < N; ++i) r->pressure[k][i] = static_cast<float>(-settings.density * r->potential[k][i]);
        }
        // Volume, centre and inertia of the enclosed fluid: tetrahedra from a
        // point inside the bounding box to the triangles of the surface.
        Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        // The box only supplies a reference point near the surface. For a closed surface the
        // result does not depend on that point, but a near one keeps the tetrahedra small and the
        // rounding errors low.
        for (int i = 0; i < N; ++i)
            for (int k = 0; k < m.numCorners[i]; ++k) {
                const Vec3& x = m.weldedPosition[m.welded[i][k]];
                lo = Vec3{std::min(lo.x, x.x), std::min(lo.y, x.y), std::min(lo.z, x.z)};
                hi = Vec3{std::max(hi.x, x.x), std::max(hi.y, x.y), std::max(hi.z, x.z)};
            }
        const Vec3 ref = 0.5 * (lo + hi);
        double volume = 0.0, second[3][3] = {};
        Vec3 first;
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            const Vec3 a = m.weldedPosition[m.welded[i][0]] - ref;
            // A fan from the first corner: a triangle gives one tetrahedron, a quad two, with
            // corners 0, 1, 2 and 0, 2, 3.
            for (int k = 1; k + 1 < m.numCorners[i]; ++k) {
                const Vec3 b = m.weldedPosition[m.welded[i][k]] - ref, c = m.weldedPosition[m.welded[i][k + 1]] - ref;
                // The volume has a sign. Tetrahedra whose face looks back at the reference point
                // count negative, and so the parts outside a hollow or bent body cancel.
                const double V = dot(a, cross(b, c)) / 6.0;
                const Vec3 sum = a + b + c;
                volume += V;
                // The fourth corner is the reference point at zero, so the centroid of the
                // tetrahedron is the sum of the other three divided by four.
                first += (V / 4.0) * sum;
                // The exact integral of x_p x_q over a tetrahedron with one corner at zero, which
                // is why no quadrature is needed.
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q)
                        second[p][q] += V / 20.0 * (a[p] * a[q] + b[p] * b[q] + c[p] * c[q] + sum[p] * sum[q]);
            }
        }
        r->volume = volume;
        // Without volume there is no centre to divide for, and centre and inertia keep their
        // initial values.
        if (std::fabs(volume) > 0.0) {
            const Vec3 cv = (1.0 / volume) * first;
            r->centre = ref + cv;
            double cov[3][3];
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) cov[p][q] = second[p][q] - volume * cv[p] * cv[q];
            // Moments about the axes through the centre, per unit density. For a unit cube each
            // diagonal entry of cov is 1/12 and each moment 1/6.
            r->inertia[0] = cov[1][1] + cov[2][2];
            r->inertia[1] = cov[0][0] + cov[2][2];
            r->inertia[2] = cov[0][0] + cov[1][1];
        }
        for (int k = 0; k < 3; ++k) r->centreOut[k] = static_cast<float>(r->centre[k]);
        if (volume < 0.0)
            warn("The panels enclose a negative volume: their normals point into the body, not into the flow");
        addedMass = std::move(r);
        setProgress(1.0f);
        if (callback && printGaugeline) callback->message(gaugeline.finalize().c_str(), false);
        info(format("Added-mass analysis finished in %.3f s", secondsSince(start)));
        return 0;
    });
}

// Integrates potential times generalized normal over the surface. The potentials were solved for
// rotations about the coordinate origin; those about another point follow by combination, so no
// new solution is needed. A component of zero or more limits the integral to the panels of that
// component, while the potentials remain those of all bodies moving together. A negative one takes
// all panels.
void addedMassMatrix(const AddedMassResults& r, const Vec3& point, int component, double out[36]) {
    std::fill(out, out + 36, 0.0);
    const Vec3 e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 shift[3];
    // Turning about the point equals turning about the origin less a translation by e x point.
    // With the point at (1, 0, 0), the rotation about z loses one unit of motion along y, so
    // phi[5] is reduced by phi[1].
    for (int k = 0; k < 3; ++k) shift[k] = cross(e[k], point);
    for (int p = 0; p < r.numPanels; ++p) {
        if (r.area[p] <= 0.0 || (component >= 0 && r.panelComponent[p] != component)) continue;
        double phi[6], gn[6];
        for (int k = 0; k < 3; ++k) phi[k] = r.potential[k][p];
        for (int k = 0; k < 3; ++k)
            phi[3 + k] = r.potential[3 + k][p] - (shift[k].x * phi[0] + shift[k].y * phi[1] + shift[k].z * phi[2]);
        const Vec3 rn = cross(r.centroid[p] - point, r.normal[p]);
        gn[0] = r.normal[p].x; gn[1] = r.normal[p].y; gn[2] = r.normal[p].z;
        gn[3] = rn.x; gn[4] = rn.y; gn[5] = rn.z;
        // Row i is the motion that sets up the potential, column j the direction in which the
        // pressure acts.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) out[6 * i + j] -= r.density * phi[i] * gn[j] * r.area[p];
    }
}

// out must hold 36 values, row by row. A null point means the origin from the settings, and
// component -1 stands for all of them.
int Voran::getAddedMass(float* out, const float* point, int component) {
    if (!out) return VORAN::ERR_MISSING_DATA;
    if (!addedMass) return VORAN::ERR_NO_RESULTS;
    if (component < -1 || component >= addedMass->numComponents) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    const Vec3 P = point ? Vec3{point[0], point[1], point[2]}
                         : Vec3{settings.origin[0], settings.origin[1], settings.origin[2]};
    double M[36];
    addedMassMatrix(*addedMass, P, component, M);
    for (int k = 0; k < 36; ++k) out[k] = static_cast<float>(M[k]);
    return 0;
}

// Divides the diagonal of the matrix about the centre of volume by the mass and the moments of
// inertia of the displaced fluid. out must hold six values. A volume of zero or below is refused,
// since the ratios would mean nothing.
int Voran::getAddedMassCoefficients(float* out) {
    if (!out) return VORAN::ERR_MISSING_DATA;
    if (!addedMass) return VORAN::ERR_NO_RESULTS;
    const AddedMassResults& r = *addedMass;
    if (!(r.volume > 0.0)) return VORAN::ERR_NO_VOLUME;
    double M[36];
    addedMassMatrix(r, r.centre, -1, M);
    for (int k = 0; k < 3; ++k) {
        // In a 6 by 6 matrix stored by rows the diagonal entries lie 7 apart: 0, 7 and 14 for the
        // translations, 21, 28 and 35 for the rotations.
        out[k] = static_cast<float>(M[7 * k] / (r.density * r.volume));
        const double I = r.density * r.inertia[k];
        out[3 + k] = static_cast<float>(I > 0.0 ? M[7 * (3 + k)] / I : 0.0);
    }
    return 0;
}

// The array belongs to the stored results and is valid only until they are replaced. If the number
// of panels has changed since the analysis, null is returned, because a caller would read one
// value per present panel.
const float* Voran::getAddedMassPressure(int motion) {
    if (!addedMass || motion < 0 || motion > 5 || addedMass->numPanels != static_cast<int>(panels.size())) return nullptr;
    return addedMass->pressure[motion].data();
}

// Zero also stands for no results. The value is negative when the normals point into the body.
float Voran::getDisplacedVolume() { return addedMass ? static_cast<float>(addedMass->volume) : 0.0f; }

int Voran::getCenterOfVolume(float* out) {
    if (!out) return VORAN::ERR_MISSING_DATA;
    if (!addedMass) return VORAN::ERR_NO_RESULTS;
    for (int k = 0; k < 3; ++k) out[k] = addedMass->centreOut[k];
    return 0;
}

}  // namespace voran
