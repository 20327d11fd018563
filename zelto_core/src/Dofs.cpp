// Equation numbering with constraints and multi-point constraints.
//
// Every node carries six DOFs (translations x, y, z, rotations about x, y, z).
// A DOF receives an equation when an element with stiffness uses it (or it is
// a DOF of a rigid MPC's master node) and it is neither constrained nor moved
// by an MPC. A DOF an MPC moves is dependent: its value is a fixed linear
// combination of equations, kept in Zelto::dependencyEquations. Everything is
// held in flat tables indexed node * 6 + DOF, so every lookup of the load and
// matrix assembly is constant time.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Zelto.h"
#include "elements/Elem.h"
#include "outside/timer.h"

namespace ZELTO {

namespace {

// Appended to messages that print node, element or constraint indices, which are the raw container
// indices.
const char kNumbered[] = " (numbered from zero)";

// Node 2, DOF 4 gives 16; processMpcs goes back with index / 6 and index % 6.
std::size_t dofIndex(int node, int dof) { return static_cast<std::size_t>(node) * 6 + static_cast<std::size_t>(dof); }

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// ---- Pseudo-inverse of a symmetric 3x3 matrix ----------------------------------

int Zelto::principalAxes3(const double J[9], double Jplus[9]) {
    // Cyclic Jacobi: plane rotations drive the off-diagonal entries of A to zero, so its diagonal
    // ends as the eigenvalues and the columns of V as the eigenvectors. Jplus is then the sum of v
    // v^T / lambda over the eigenvalues that are not negligible, and their number is returned as
    // the rank.
    double A[3][3];
    double V[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) A[r][c] = J[3 * r + c];

    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = std::fabs(A[0][1]) + std::fabs(A[0][2]) + std::fabs(A[1][2]);
        const double diag = std::fabs(A[0][0]) + std::fabs(A[1][1]) + std::fabs(A[2][2]);
        // The negated comparison also ends the loop for a zero matrix (0 > 0 is false) and for NaN
        // entries.
        if (!(off > 1e-15 * diag)) break;
        for (const auto& pair : kPairs) {
            const int j = pair[0], k = pair[1];
            if (A[j][k] == 0.0) continue;
            const double theta = (A[k][k] - A[j][j]) * 0.5 / A[j][k];
            const double s = theta >= 0.0 ? 1.0 : -1.0;
            // The smaller root of t^2 + 2 theta t - 1 = 0, so the rotation stays within 45
            // degrees. For a block with 2 on the diagonal and 1 beside it, theta is 0, t is 1, and
            // the diagonal becomes 1 and 3.
            const double t = s / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            const double cs = 1.0 / std::sqrt(t * t + 1.0);
            const double sn = t * cs;
            for (int r = 0; r < 3; ++r) {  // columns j and k
                const double aj = A[r][j], ak = A[r][k];
                A[r][j] = aj * cs - ak * sn;
                A[r][k] = aj * sn + ak * cs;
            }
            for (int c = 0; c < 3; ++c) {  // rows j and k
                const double aj = A[j][c], ak = A[k][c];
                A[j][c] = aj * cs - ak * sn;
                A[k][c] = aj * sn + ak * cs;
            }
            for (int r = 0; r < 3; ++r) {  // columns j and k of V
                const double vj = V[r][j], vk = V[r][k];
                V[r][j] = vj * cs - vk * sn;
                V[r][k] = vj * sn + vk * cs;
            }
        }
    }

    const double lambdaMax = std::max({A[0][0], A[1][1], A[2][2]});
    std::fill(Jplus, Jplus + 9, 0.0);
    int rank = 0;
    for (int j = 0; j < 3; ++j) {
        const double lambda = A[j][j];
        // A direction without inertia is left out instead of being divided by nearly zero. Two
        // slaves of weight 1 at x = -1 and x = 1 give J = diag(0, 2, 2), hence Jplus = diag(0,
        // 0.5, 0.5) and rank 2. A single slave gives J = 0 and rank 0.
        if (!(lambdaMax > 0.0 && lambda > 1e-9 * lambdaMax)) continue;
        ++rank;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) Jplus[3 * r + c] += V[r][j] * V[c][j] / lambda;
    }
    return rank;
}

// ---- Registration of a dependent DOF -------------------------------------------

ZELTO_ERROR Zelto::checkMpcConflicts(RawLists& raw, int mpc, int node, int dof,
                                     const std::vector<DependencyTerm>& terms) {
    // Registers one DOF as dependent, with three outcomes: a free DOF is claimed with its terms, a
    // constrained one is counted and left alone, and one that an MPC already moves is an error.
    const std::size_t i = dofIndex(node, dof);
    // Tested before the status, because a claimed DOF has status 0 as well and would otherwise
    // pass for a constrained one.
    if (dofDependency[i] == -1) {
        int& status = nodeDofStatus[static_cast<std::size_t>(node)][static_cast<std::size_t>(dof)];
        if (status == 0) {
            // A constraint wins over an MPC; the user is told once per
            // numbering (processDofs), since the link does not act there.
            ++heldSlaveDofs;
            if (heldSlaveDofs == 1) {
                heldSlaveFirst[0] = node;
                heldSlaveFirst[1] = dof;
                heldSlaveFirst[2] = mpc;
            }
            return ERR_NONE;
        }
        // Status 0 makes the numbering in processDofs skip this DOF, so it gets no equation of its
        // own.
        status = 0;
        // The position in raw is also the position in dependencyMpc and later in
        // dependencyEquations, so the lists must grow together.
        dofDependency[i] = static_cast<int>(raw.size());
        raw.push_back(terms);
        dependencyMpc.push_back(mpc);
        return ERR_NONE;
    }
    // A slave node listed twice in one rigid MPC ends here too, with the same constraint number in
    // both places.
    problemMpc1 = mpc;
    problemMpc2 = dependencyMpc[static_cast<std::size_t>(dofDependency[i])];
    return report(ERR_NODE_DEPENDENT_IN_SEVERAL_MPCS, ": node " + std::to_string(node) +
                                                          " in multi point constraints " + std::to_string(problemMpc2) +
                                                          " and " + std::to_string(problemMpc1) + kNumbered +
                                                          ". Let only one of them move it");
}

// ---- MPCs into raw lists --------------------------------------------------------

ZELTO_ERROR Zelto::processMpcs(RawLists& raw) {
    // Cleared before the early return, so that a model whose MPCs were removed keeps no old
    // dependencies. dofDependency then stays empty, which dofEquations allows for by checking its
    // size.
    raw.clear();
    dofDependency.clear();
    dependencyEquations.clear();
    dependencyMpc.clear();
    problemMpc1 = problemMpc2 = -1;
    heldSlaveDofs = 0;
    if (mpcs.empty()) return ERR_NONE;

    const int numNodes = static_cast<int>(nodes.size());
    dofDependency.assign(static_cast<std::size_t>(numNodes) * 6, -1);
    // Returns the coordinates by value; the const references that callers bind to the result keep
    // that copy alive to the end of their block.
    auto position = [&](int node) {
        const auto& p = nodes[static_cast<std::size_t>(node)];
        return p;
    };

    for (int m = 0; m < static_cast<int>(mpcs.size()); ++m) {
        const MpcRecord& mpc = mpcs[static_cast<std::size_t>(m)];
        const int a = mpc.master;
        if (a < 0 || a >= numNodes) return report(ERR_CONSTRAINT_NODE_DOES_NOT_EXIST);
        for (int s : mpc.slaves)
            if (s < 0 || s >= numNodes) return report(ERR_CONSTRAINT_SLAVE_NODE_DOES_NOT_EXIST);

        if (mpc.kind == 0) {
            // Rigid: the slave follows the master under small rotations,
            // u_s = u_a + theta_a x d.
            const auto& xa = position(a);
            for (int s : mpc.slaves) {
                // A master among its own rigid slaves is skipped, since its DOFs would depend on
                // themselves. In an average MPC the same input is an error.
                if (s == a) continue;
                const auto& xs = position(s);
                const double dx = static_cast<double>(xs[0] - xa[0]);
                const double dy = static_cast<double>(xs[1] - xa[1]);
                const double dz = static_cast<double>(xs[2] - xa[2]);
                const int a6 = a * 6;
                // One list per translation of the slave, with the components of theta_a x d as
                // coefficients. For d = (0, 0, 2) the slave gets u_x = u_ax + 2 theta_y and u_y =
                // u_ay - 2 theta_x.
                const std::vector<DependencyTerm> lists[3] = {
                    {{a6 + 0, 1.0}, {a6 + 4, dz}, {a6 + 5, -dy}},
                    {{a6 + 1, 1.0}, {a6 + 3, -dz}, {a6 + 5, dx}},
                    {{a6 + 2, 1.0}, {a6 + 3, dy}, {a6 + 4, -dx}},
                };
                for (int d = 0; d < 3; ++d)
                    if (ZELTO_ERROR code = checkMpcConflicts(raw, m, s, d, lists[d])) return code;
                // Without tied rotations the slave's rotations remain DOFs of their own, and the
                // link acts as a hinge at the slave.
                if (mpc.tieRotations)
                    for (int d = 3; d < 6; ++d)
                        if (ZELTO_ERROR code = checkMpcConflicts(raw, m, s, d, {{a6 + d, 1.0}})) return code;
            }
            continue;
        }

        // Average: the master follows the weighted least-squares rigid motion
        // of the slave translations.
        const std::size_t n = mpc.slaves.size();
        auto weight = [&](std::size_t i) { return mpc.weights.empty() ? 1.0 : mpc.weights[i]; };
        double W = 0.0;
        double sum[3] = {0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < n; ++i) {
            const int s = mpc.slaves[i];
            if (s == a) {
                problemMpc1 = m;
                return report(ERR_MASTER_NODE_IS_SLAVE, ": node " + std::to_string(a) + " of multi point constraint " +
                                                            std::to_string(m) + kNumbered +
                                                            ". Take the master node out of the slave nodes");
            }
            const double w = weight(i);
            const auto& xs = position(s);
            W += w;
            for (int k = 0; k < 3; ++k) sum[k] += w * static_cast<double>(xs[k]);
        }
        // Stops before the division by W. An empty slave list gives W = 0 and fails here, as does
        // a NaN weight.
        if (!(W > 0.0)) {
            problemMpc1 = m;
            return report(ERR_MPC_WEIGHT_SUM_NOT_POSITIVE, ": multi point constraint " + std::to_string(m) + kNumbered +
                                                               ". Give its slave nodes positive weights");
        }
        // The weighted centroid. The weighted offsets from it add up to zero, which lets
        // translation and rotation of the fitted rigid motion be computed independently of each
        // other.
        const double c[3] = {sum[0] / W, sum[1] / W, sum[2] / W};
        std::vector<std::array<double, 3>> r(n);
        double J[9] = {};
        for (std::size_t i = 0; i < n; ++i) {
            const auto& xs = position(mpc.slaves[i]);
            for (int k = 0; k < 3; ++k) r[i][k] = static_cast<double>(xs[k]) - c[k];
            const double w = weight(i);
            const double rr = r[i][0] * r[i][0] + r[i][1] * r[i][1] + r[i][2] * r[i][2];
            // Adds w (|r|^2 I - r r^T), the inertia of the slave about the centroid. It is the
            // matrix of the least-squares equations for the rotation: J theta = sum of w (r x u).
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) J[3 * p + q] += w * ((p == q ? rr : 0.0) - r[i][p] * r[i][q]);
        }
        double Jplus[9];
        // A lower rank is a warning and not an error: the pseudo-inverse leaves out the
        // undetermined rotation, and the remaining motions are still coupled.
        if (principalAxes3(J, Jplus) < 3)
            warn("Slave nodes of average MPC lie on one line (or there is only one): rotation of its master node "
                 "around that line is not coupled, and moment applied around it is not carried");

        const auto& xa = position(a);
        const double e[3] = {static_cast<double>(xa[0]) - c[0], static_cast<double>(xa[1]) - c[1],
                             static_cast<double>(xa[2]) - c[2]};
        std::vector<DependencyTerm> lists[6];
        for (std::size_t i = 0; i < n; ++i) {
            const double w = weight(i);
            const int s6 = mpc.slaves[i] * 6;
            double R[3][3];
            // R[q] holds the shares of this slave's three translations in rotation q of the
            // master. Row q of Jplus times (r x u) equals (row x r) times u, hence the cross
            // product. For unit-weight slaves at x = 1 and x = -1, rotation z becomes 0.5 u_y of
            // the first minus 0.5 u_y of the second.
            for (int q = 0; q < 3; ++q) {
                const double row[3] = {Jplus[3 * q], Jplus[3 * q + 1], Jplus[3 * q + 2]};
                const double ri[3] = {r[i][0], r[i][1], r[i][2]};
                cross(row, ri, R[q]);
                for (int b = 0; b < 3; ++b) R[q][b] *= w;
            }
            for (int q = 0; q < 3; ++q) {
                const int q1 = (q + 1) % 3, q2 = (q + 2) % 3;
                for (int b = 0; b < 3; ++b) {
                    // The master's translation is the weighted mean plus theta x e, which carries
                    // the motion from the centroid to the master's position. With the master at
                    // the centroid, e is zero and w / W alone remains: 0.5 for each of two equal
                    // slaves.
                    const double T = (q == b ? w / W : 0.0) + R[q1][b] * e[q2] - R[q2][b] * e[q1];
                    if (T != 0.0) lists[q].push_back({s6 + b, T});
                    if (R[q][b] != 0.0) lists[3 + q].push_back({s6 + b, R[q][b]});
                }
            }
        }

        std::vector<int> kept;
        for (int j = 0; j < 6; ++j) {
            const std::size_t idx = dofIndex(a, j);
            // The second test catches a master DOF that another MPC moves: its status is 0 as
            // well, but it has to reach the conflict report. What remains is a DOF held by a
            // constraint. It is kept aside, because checkMpcConflicts would count it as a held
            // slave DOF and drop the condition.
            if (nodeDofStatus[static_cast<std::size_t>(a)][static_cast<std::size_t>(j)] != 0 || dofDependency[idx] >= 0) {
                if (ZELTO_ERROR code = checkMpcConflicts(raw, m, a, j, lists[j])) return code;
            } else {
                kept.push_back(j);
            }
        }

        // A constrained master DOF: the motion it would follow must stay zero,
        // which eliminates one slave DOF (the one with the largest share).
        std::vector<int> eliminated;
        for (int j : kept) {
            // The map adds up repeated indices, as when a slave node is listed twice, and gives
            // the pivot search a fixed order.
            std::map<int, double> combination;
            double largest = 0.0;
            for (const DependencyTerm& t : lists[j]) {
                combination[t.index] += t.coefficient;
                largest = std::max(largest, std::fabs(t.coefficient));
            }
            // Replaces slave DOFs that earlier constrained DOFs of this master eliminated. The
            // order of elimination matters: the list of an earlier one may contain a later one but
            // not the reverse, so one pass in this order leaves none of them behind.
            for (int p : eliminated) {
                auto it = combination.find(p);
                if (it == combination.end()) continue;
                const double cp = it->second;
                combination.erase(it);
                for (const DependencyTerm& t : raw[static_cast<std::size_t>(dofDependency[static_cast<std::size_t>(p)])])
                    combination[t.index] += cp * t.coefficient;
            }
            int pivot = -1;
            double pivotValue = 0.0;
            for (const auto& [p, cp] : combination) {
                // Status 0 means constrained or already dependent, so such a DOF can't be given up
                // for this condition.
                if (nodeDofStatus[static_cast<std::size_t>(p / 6)][static_cast<std::size_t>(p % 6)] == 0) continue;
                // The strict comparison leaves a tie with the lowest index.
                if (std::fabs(cp) > std::fabs(pivotValue)) {
                    pivot = p;
                    pivotValue = cp;
                }
            }
            // The threshold is relative to the largest coefficient before substitution, so a
            // rounding remainder is not taken as a pivot and divided by. An empty combination,
            // such as the rotation around a line of slaves, leaves pivot at -1 and ends in the
            // warning.
            if (pivot >= 0 && std::fabs(pivotValue) > 1e-9 * largest) {
                std::vector<DependencyTerm> list;
                // Solves "combination = 0" for the pivot. With 0.5 u(6) + 0.5 u(12) = 0 the pivot
                // is index 6 and its list is index 12 with coefficient -1. Constrained DOFs may
                // stay in the list; they add nothing when it is resolved.
                for (const auto& [p, cp] : combination)
                    if (p != pivot && cp != 0.0) list.push_back({p, -cp / pivotValue});
                if (ZELTO_ERROR code = checkMpcConflicts(raw, m, pivot / 6, pivot % 6, list)) return code;
                eliminated.push_back(pivot);
            } else {
                warn("Constraint on master node of average MPC is not applied to its slave nodes: they do not define "
                     "that motion of master node");
            }
        }
    }
    return ERR_NONE;
}

// ---- Resolution of the raw lists into equations -----------------------------------

ZELTO_ERROR Zelto::resolveDependencies(const RawLists& raw) {
    // The lists depend on each other along chains of MPCs (a slave of one MPC
    // is the master of the next). They are resolved depth first with an
    // explicit stack, so a chain of any length costs one pass over its terms
    // and no call-stack depth.
    enum : std::uint8_t { NOT_VISITED = 0, IN_PROGRESS = 1, DONE = 2 };
    // Sized once, so the entries keep the positions of raw, which dofDependency refers to.
    dependencyEquations.assign(raw.size(), {});
    std::vector<std::uint8_t> state(raw.size(), NOT_VISITED);

    // One list being resolved: term is where to resume after a descent, and sum gathers
    // coefficients by equation, so that several paths to one equation merge and the result comes
    // out in ascending order.
    struct Frame {
        int list;
        std::size_t term;
        std::map<int, double> sum;
    };
    std::vector<Frame> stack;

    for (std::size_t start = 0; start < raw.size(); ++start) {
        if (state[start] == DONE) continue;
        state[start] = IN_PROGRESS;
        stack.push_back({static_cast<int>(start), 0, {}});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto& terms = raw[static_cast<std::size_t>(frame.list)];
            bool descended = false;
            while (frame.term < terms.size()) {
                const DependencyTerm& t = terms[frame.term];
                const std::size_t p = static_cast<std::size_t>(t.index);
                // A term has an equation, is itself dependent, or has neither. In the last case
                // the DOF is fixed at zero and the term falls away.
                if (const int e = dofEquation[p]; e >= 0) {
                    frame.sum[e] += t.coefficient;
                } else if (const int d = dofDependency[p]; d >= 0) {
                    const std::size_t dd = static_cast<std::size_t>(d);
                    // A list in progress is on the stack below or is this very list, so reaching
                    // it again closes a circle.
                    if (state[dd] == IN_PROGRESS) {
                        problemMpc1 = dependencyMpc[dd];
                        return report(ERR_CIRCULAR_MPC_DEPENDENCY,
                                      ": multi point constraint " + std::to_string(problemMpc1) + kNumbered +
                                          " is part of the circle. A node that a constraint moves (rigid: slave node, "
                                          "average: master node) must not move a node of a constraint that moves it "
                                          "in turn");
                    }
                    if (state[dd] == NOT_VISITED) {
                        // Resolve d first; this term is taken up again after.
                        state[dd] = IN_PROGRESS;
                        // The push may move the stack's storage and leave frame dangling, hence
                        // the break at once and the fresh stack.back() in the next round.
                        // frame.term has not advanced, so the same term then finds its list DONE.
                        stack.push_back({d, 0, {}});
                        descended = true;
                        break;
                    }
                    // Substitutes the finished list. A term with coefficient 2 whose DOF equals
                    // 0.5 times equation 7 adds 1.0 to equation 7.
                    for (const DependencyTerm& u : dependencyEquations[dd]) frame.sum[u.index] += t.coefficient * u.coefficient;
                }
                ++frame.term;
            }
            if (descended) continue;
            auto& out = dependencyEquations[static_cast<std::size_t>(frame.list)];
            // Coefficients that cancelled exactly are dropped. The list may end up empty, which
            // means that the DOF stays at zero.
            for (const auto& [equation, coefficient] : frame.sum)
                if (coefficient != 0.0) out.push_back({equation, coefficient});
            state[static_cast<std::size_t>(frame.list)] = DONE;
            stack.pop_back();
        }
    }
    return ERR_NONE;
}

// ---- Equation form of a nodal DOF --------------------------------------------------

int Zelto::dofEquations(int node, int dof, DependencyTerm& scratch, const DependencyTerm*& terms) const {
    // Returns the number of terms and points terms at them: at scratch for a DOF with its own
    // equation, otherwise at the stored list. The pointer is therefore good as long as scratch
    // lives and until the DOFs are numbered again. A result of 0 means that the DOF has no
    // equations.
    terms = nullptr;
    // A DOF above 5 has to be refused here, since node * 6 + DOF would land on the next node's
    // entries.
    if (node < 0 || dof < 0 || dof > 5) return 0;
    const std::size_t i = dofIndex(node, dof);
    if (i >= dofEquation.size()) return 0;
    if (const int e = dofEquation[i]; e >= 0) {
        scratch = {e, 1.0};
        terms = &scratch;
        return 1;
    }
    if (i < dofDependency.size()) {
        if (const int d = dofDependency[i]; d >= 0 && static_cast<std::size_t>(d) < dependencyEquations.size()) {
            const auto& list = dependencyEquations[static_cast<std::size_t>(d)];
            terms = list.data();
            return static_cast<int>(list.size());
        }
    }
    return 0;
}

// ---- The stage -------------------------------------------------------------------

ZELTO_ERROR Zelto::processDofs() {
    // The steps build on each other: constraints mark DOFs with status 0, MPCs then claim DOFs
    // from what is left, the numbering gives equations to the DOFs in use that neither has taken,
    // and the MPC lists are finally rewritten in terms of those equations. A failure on the way
    // leaves dofsProcessed false, so the next call starts over.
    if (elements.empty()) return report(ERR_NO_ELEMENTS);
    if (dofsProcessed) return ERR_NONE;

    Timer timer(true);
    timer.tic();
    info("Processing DOFs...");
    // The results and load tables refer to the numbering about to be replaced.
    invalidateResults();

    const std::size_t numNodes = nodes.size();
    const int numNodesInt = static_cast<int>(numNodes);
    // -1 marks a free DOF, and 0 one that must not get an equation.
    nodeDofStatus.assign(numNodes, {-1, -1, -1, -1, -1, -1});
    for (const auto& [node, dof] : constraints) {
        if (node < 0 || node >= numNodesInt) return report(ERR_CONSTRAINT_NODE_DOES_NOT_EXIST);
        nodeDofStatus[static_cast<std::size_t>(node)][static_cast<std::size_t>(dof)] = 0;
    }
    if (!constraints.empty()) info("    Number of constrained DOFs       : " + std::to_string(constraints.size()));

    RawLists raw;
    if (ZELTO_ERROR code = processMpcs(raw)) return code;
    if (heldSlaveDofs > 0)
        warn(std::to_string(heldSlaveDofs) +
             " DOFs of slave nodes of rigid multi point constraints are also constrained: the constraint holds them "
             "and the rigid link does not act there; first: node " +
             std::to_string(heldSlaveFirst[0]) + " DOF " + std::to_string(heldSlaveFirst[1]) +
             " in multi point constraint " + std::to_string(heldSlaveFirst[2]) + kNumbered);
    if (!mpcs.empty()) info("    Number of multi point constraints: " + std::to_string(mpcs.size()));

    // Element node indices were checked by element preprocessing; the tables
    // below are indexed by them, so they are checked again here.
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const Elem& elem = *elements[e];
        for (int k = 0; k < elem.numDofs; ++k) {
            const int node = elem.getDofNode(k);
            if (node < 0 || node >= numNodesInt) {
                problemElement = static_cast<int>(e);
                return report(ERR_NODE_DOES_NOT_EXIST, ": element " + std::to_string(e) + kNumbered + " uses node " +
                                                           std::to_string(node) + ", which does not exist");
            }
        }
    }

    // A point mass has no stiffness: its rotations get equations only where
    // an element with stiffness (or a rigid MPC master) holds them, else a
    // valid model would have zero-stiffness equations and be singular.
    std::vector<std::uint8_t> stiffDof;
    bool anyPointMass = false;
    for (const auto& elem : elements)
        if (elem->type == ElemType::PointMass) anyPointMass = true;
    if (anyPointMass) {
        stiffDof.assign(numNodes * 6, 0);
        for (const auto& elem : elements) {
            if (elem->type == ElemType::PointMass) continue;
            for (int k = 0; k < elem->numDofs; ++k) stiffDof[dofIndex(elem->getDofNode(k), elem->getDofNodalDof(k))] = 1;
        }
        // The numbering below gives rigid masters all six DOFs whether or not an element uses
        // them, so a point mass on such a node keeps its rotations.
        for (const MpcRecord& mpc : mpcs)
            if (mpc.kind == 0)
                for (int d = 0; d < 6; ++d) stiffDof[dofIndex(mpc.master, d)] = 1;
    }

    dofEquation.assign(numNodes * 6, -1);
    numEquations = 0;
    int looseMasses = 0;
    int firstLooseMassNode = -1;
    // Gives a free DOF the next equation number the first time it is met. Shared nodes are met
    // repeatedly and keep their first number, so the equations follow the order of the elements
    // without gaps.
    auto number = [&](int node, int dof) {
        const std::size_t i = dofIndex(node, dof);
        if (dofEquation[i] == -1 && nodeDofStatus[static_cast<std::size_t>(node)][static_cast<std::size_t>(dof)] != 0)
            dofEquation[i] = numEquations++;
    };
    for (const auto& elem : elements) {
        const bool pointMass = elem->type == ElemType::PointMass;
        bool loose = false;
        for (int k = 0; k < elem->numDofs; ++k) {
            const int node = elem->getDofNode(k), dof = elem->getDofNodalDof(k);
            // stiffDof is filled when the model has a point mass; testing pointMass first keeps
            // the empty table from being read otherwise.
            if (pointMass && dof >= 3 && !stiffDof[dofIndex(node, dof)]) {
                // A rotation that is constrained or moved by an MPC does not count as loose, since
                // nothing is lost there that the warning should mention.
                loose = loose || (dofEquation[dofIndex(node, dof)] == -1 &&
                                  nodeDofStatus[static_cast<std::size_t>(node)][static_cast<std::size_t>(dof)] != 0);
                continue;
            }
            number(node, dof);
        }
        if (loose && looseMasses++ == 0) firstLooseMassNode = elem->getDofNode(0);
    }
    // Runs after the elements and adds the master DOFs that none of them uses. Without equations
    // for these, the slaves' terms on them would fall away as if the master were fixed.
    for (const MpcRecord& mpc : mpcs)
        if (mpc.kind == 0)
            for (int d = 0; d < 6; ++d) number(mpc.master, d);
    if (looseMasses > 0)
        warn(std::to_string(looseMasses) +
             " point masses sit on nodes whose rotations no element stiffens (for example nodes of solid elements "
             "only): those rotations are held fixed and the rotational inertia there is left out; first: node " +
             std::to_string(firstLooseMassNode) + kNumbered);

    if (numEquations == 0)
        return report(ERR_NO_DEGREES_OF_FREEDOM,
                      ": every node is fully constrained, nothing is left to solve. Check the constraints");
    info("    Number of DOFs in system         : " + std::to_string(numEquations));

    int equations[kMaxElemDofs];
    for (const auto& elem : elements) {
        // A DOF without an equation is passed on as -1, whether it is constrained, dependent or a
        // loose rotation.
        for (int k = 0; k < elem->numDofs; ++k) equations[k] = dofEquation[dofIndex(elem->getDofNode(k), elem->getDofNodalDof(k))];
        elem->setDofEquations(equations);
    }

    // Has to follow the complete numbering, because a DOF still at -1 would be read as fixed and
    // its term lost.
    if (ZELTO_ERROR code = resolveDependencies(raw)) return code;

    dofsProcessed = true;
    closeStage(timer);
    // These stages were built on the previous equation numbers, so they have to run again.
    patternBuilt = stiffnessAssembled = massAssembled = geometricStiffnessAssembled = false;
    gravityBase.clear();
    gravityBase.shrink_to_fit();
    return ERR_NONE;
}

}  // namespace ZELTO
