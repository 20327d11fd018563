// Checks that the structure is held before its stiffness is factorised.
//
// A free motion of a structure makes its stiffness singular, but in floating
// point the factorisation seldom shows it as such: the free direction gets a
// pivot made of rounding, and no threshold on that rounding separates a free
// part from a sound but long and slender one (a clamped chain of 20 000 beam
// elements is as soft, relative to its own stiffness, as rounding is). The
// commonest causes are therefore found exactly, from the model itself:
//   - a part that moves as a rigid body: for each connected part of the model
//     (nodes joined by elements with stiffness and by multi-point
//     constraints) the six rigid-body motions are put to its constraints.
//     Each constraint (a held DOF, or a DOF that a multi-point constraint
//     moves) is one linear condition on the part's motion; a rigid motion
//     that meets every condition moves the part without straining it. The
//     rank of the conditions over the six motions tells which are left free;
//   - an equation that no stiffness reaches at all (a zero diagonal), for
//     instance the rotation of a rigid link's master about the line of its
//     only slave on a solid mesh.
//   - bodies that move against each other: within a part, the elements that
//     share nodes form bodies, and multi-point constraints join the bodies
//     (and nodes outside every element, such as a rigid link's master). Each
//     condition is also put to the six motions of every body of the part; a
//     combination that meets them all while the part as a whole is held
//     moves bodies against each other (a rigid link that does not tie
//     rotations is a ball joint). Parts of up to 60 bodies are checked so.
// Each body is taken to move rigidly, so the checks never call a held
// structure free; what they cannot see (a hinge inside a body of elements,
// as two solids sharing one edge) is left to the pivot test of the
// factorisation and the accuracy check of the solution.
#include <lapacke.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "Zelto.h"
#include "elements/Elem.h"

namespace ZELTO {

namespace {

const char kNumbered[] = " (numbered from zero)";

// The six rigid motions are ordered rotations about x, y, z, then
// translations along x, y, z: the free ones are named by the leading entries
// of an echelon form, so rotations come first and a part held at one point
// reads "free to turn about x, y and z".
using Vector6 = std::array<double, 6>;

// Keeps an orthonormal basis of the conditions met so far.
class ConditionBasis {
public:
    // Adds the condition v (the values of the six motions under one
    // constraint) when it is not a combination of those already held.
    void add(Vector6 v) {
        if (size_ == 6) return;
        double norm = 0.0;
        for (double x : v) norm += x * x;
        norm = std::sqrt(norm);
        if (!(norm > 0.0)) return;
        for (double& x : v) x /= norm;
        for (int pass = 0; pass < 2; ++pass)
            for (int b = 0; b < size_; ++b) {
                double dot = 0.0;
                for (int k = 0; k < 6; ++k) dot += basis_[b][k] * v[k];
                for (int k = 0; k < 6; ++k) v[k] -= dot * basis_[b][k];
            }
        double rest = 0.0;
        for (double x : v) rest += x * x;
        rest = std::sqrt(rest);
        // Conditions that differ by less than this (relative to the part's
        // size) do not hold a motion in any sense an engineer would accept.
        if (!(rest > 1e-8)) return;
        for (double& x : v) x /= rest;
        basis_[size_++] = v;
    }
    bool full() const { return size_ == 6; }

    // The motions no condition holds, and the motions the conditions span,
    // each named by the leading entries of the reduced row echelon form of
    // the projector onto them.
    std::vector<int> freeMotions() const { return named(true); }
    std::vector<int> spannedMotions() const { return named(false); }

private:
    std::vector<int> named(bool complement) const {
        double P[6][6];
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                double value = complement && r == c ? 1.0 : 0.0;
                for (int b = 0; b < size_; ++b) value += (complement ? -1.0 : 1.0) * basis_[b][r] * basis_[b][c];
                P[r][c] = value;
            }
        std::vector<int> motions;
        int row = 0;
        for (int c = 0; c < 6 && row < 6; ++c) {
            int best = row;
            for (int r = row; r < 6; ++r)
                if (std::fabs(P[r][c]) > std::fabs(P[best][c])) best = r;
            if (!(std::fabs(P[best][c]) > 1e-6)) continue;
            std::swap(P[row], P[best]);
            for (int r = 0; r < 6; ++r) {
                if (r == row) continue;
                const double f = P[r][c] / P[row][c];
                for (int k = 0; k < 6; ++k) P[r][k] -= f * P[row][k];
            }
            motions.push_back(c);
            ++row;
        }
        return motions;
    }

    std::array<Vector6, 6> basis_{};
    int size_ = 0;
};

int findRoot(std::vector<int>& parent, int i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        int& p = parent[static_cast<std::size_t>(i)];
        p = parent[static_cast<std::size_t>(p)];
        i = p;
    }
    return i;
}

// "x, y and z".
std::string listAxes(const std::vector<char>& axes) {
    std::string text;
    for (std::size_t k = 0; k < axes.size(); ++k) {
        if (k > 0) text += k + 1 == axes.size() ? " and " : ", ";
        text += axes[k];
    }
    return text;
}

// "free to move along x and y and to turn about z"; "held by no constraint"
// when all six motions are free.
std::string describeMotions(const std::vector<int>& motions) {
    if (motions.size() == 6) return "held by no constraint: it can move and turn freely";
    std::vector<char> turns, moves;
    for (int m : motions) (m < 3 ? turns : moves).push_back(static_cast<char>('x' + m % 3));
    std::string text = "free to ";
    if (!moves.empty()) text += "move along " + listAxes(moves);
    if (!moves.empty() && !turns.empty()) text += " and to ";
    if (!turns.empty()) text += "turn about " + listAxes(turns);
    return text;
}

}  // namespace

std::string Zelto::describeEquation(int equation) const {
    static const char* const kDofNames[6] = {"translation along x", "translation along y", "translation along z",
                                             "rotation about x",    "rotation about y",    "rotation about z"};
    for (std::size_t i = 0; i < dofEquation.size(); ++i)
        if (dofEquation[i] == equation) return "node " + std::to_string(i / 6) + kNumbered + ", " + kDofNames[i % 6];
    return "equation " + std::to_string(equation);
}

std::string Zelto::findFreeParts() const {
    const std::size_t numNodes = nodes.size();
    if (numNodes == 0 || dofEquation.size() != numNodes * 6) return {};

    // Bodies: nodes joined by elements with stiffness (each moves as one
    // rigid body in a free motion, as far as this check assumes), and the
    // nodes outside every element that a multi-point constraint joins and
    // that have equations of their own (a rigid link's master in the air).
    // Parts: bodies joined by multi-point constraints. DOFs that some
    // stiffness reaches: those of the elements and every DOF of a rigid
    // link's master (its rotations move the slaves).
    std::vector<int> body(numNodes), part(numNodes);
    std::iota(body.begin(), body.end(), 0);
    std::iota(part.begin(), part.end(), 0);
    std::vector<std::uint8_t> stiff(numNodes * 6, 0);
    std::vector<std::uint8_t> inElement(numNodes, 0), linked(numNodes, 0);
    auto join = [&](std::vector<int>& parent, int a, int b) {
        const int ra = findRoot(parent, a), rb = findRoot(parent, b);
        if (ra != rb) parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
    };
    for (const auto& elem : elements) {
        if (elem->type == ElemType::PointMass || elem->numDofs == 0) continue;
        const int first = elem->getDofNode(0);
        for (int k = 0; k < elem->numDofs; ++k) {
            const int node = elem->getDofNode(k);
            if (node < 0 || static_cast<std::size_t>(node) >= numNodes) return {};
            stiff[static_cast<std::size_t>(node) * 6 + static_cast<std::size_t>(elem->getDofNodalDof(k))] = 1;
            inElement[static_cast<std::size_t>(node)] = 1;
            join(body, first, node);
            join(part, first, node);
        }
    }
    for (const MpcRecord& mpc : mpcs) {
        if (mpc.master < 0 || static_cast<std::size_t>(mpc.master) >= numNodes) return {};
        if (mpc.kind == 0)
            for (int d = 0; d < 6; ++d)
                stiff[static_cast<std::size_t>(mpc.master) * 6 + static_cast<std::size_t>(d)] = 1;
        linked[static_cast<std::size_t>(mpc.master)] = 1;
        for (int s : mpc.slaves) {
            if (s < 0 || static_cast<std::size_t>(s) >= numNodes) return {};
            linked[static_cast<std::size_t>(s)] = 1;
            join(part, mpc.master, s);
        }
    }
    auto hasEquation = [&](std::size_t node) {
        for (std::size_t d = 0; d < 6; ++d)
            if (dofEquation[node * 6 + d] >= 0) return true;
        return false;
    };
    // isBody[node]: the node belongs to a body (as an element node, or as a
    // body of its own).
    std::vector<std::uint8_t> isBody(numNodes, 0);
    for (std::size_t i = 0; i < numNodes; ++i) isBody[i] = inElement[i] || (linked[i] && hasEquation(i));
    std::vector<int> bodyRoot(numNodes), partRoot(numNodes);
    for (std::size_t i = 0; i < numNodes; ++i) {
        bodyRoot[i] = findRoot(body, static_cast<int>(i));
        partRoot[i] = findRoot(part, static_cast<int>(i));
    }

    // Centre and size of each body and each part (over their body nodes), so
    // that the six motions of each are of one scale.
    struct Frame {
        double c[3] = {0.0, 0.0, 0.0};
        double count = 0.0;
        double size = 0.0;
    };
    std::vector<Frame> bodyFrame(numNodes), partFrame(numNodes);
    for (std::size_t i = 0; i < numNodes; ++i) {
        if (!isBody[i]) continue;
        for (Frame* f :
             {&bodyFrame[static_cast<std::size_t>(bodyRoot[i])], &partFrame[static_cast<std::size_t>(partRoot[i])]}) {
            for (std::size_t k = 0; k < 3; ++k) f->c[k] += static_cast<double>(nodes[i][k]);
            f->count += 1.0;
        }
    }
    for (std::vector<Frame>* frames : {&bodyFrame, &partFrame})
        for (Frame& f : *frames)
            if (f.count > 0.0)
                for (double& c : f.c) c /= f.count;
    for (std::size_t i = 0; i < numNodes; ++i) {
        if (!isBody[i]) continue;
        for (Frame* f :
             {&bodyFrame[static_cast<std::size_t>(bodyRoot[i])], &partFrame[static_cast<std::size_t>(partRoot[i])]}) {
            double d2 = 0.0;
            for (std::size_t k = 0; k < 3; ++k) d2 += std::pow(static_cast<double>(nodes[i][k]) - f->c[k], 2);
            f->size = std::max(f->size, std::sqrt(d2));
        }
    }

    // The value of nodal DOF (node, dof) under each of the six rigid motions
    // of a frame: rotations (about its centre, by 1 / size) and translations.
    auto motionValues = [&](std::size_t node, int dof, const Frame& f) {
        const double scale = f.size > 0.0 ? f.size : 1.0;
        Vector6 v{};
        if (dof >= 3) {
            v[static_cast<std::size_t>(dof - 3)] = 1.0 / scale;
            return v;
        }
        double d[3];
        for (std::size_t k = 0; k < 3; ++k) d[k] = (static_cast<double>(nodes[node][k]) - f.c[k]) / scale;
        // (e_k x d) along `dof` for the rotation about axis k.
        const int a = (dof + 1) % 3, b = (dof + 2) % 3;
        v[static_cast<std::size_t>(a)] = d[b];
        v[static_cast<std::size_t>(b)] = -d[a];
        v[static_cast<std::size_t>(3 + dof)] = 1.0;
        return v;
    };

    std::vector<std::size_t> equationDof(static_cast<std::size_t>(std::max(numEquations, 0)), 0);
    for (std::size_t i = 0; i < dofEquation.size(); ++i)
        if (dofEquation[i] >= 0 && dofEquation[i] < numEquations)
            equationDof[static_cast<std::size_t>(dofEquation[i])] = i;

    // Parts and their bodies: part index per part root, body index within its
    // part per body root.
    std::vector<int> partIndex(numNodes, -1), bodyIndex(numNodes, -1);
    std::vector<std::vector<int>> partBodies;  // body roots of each part
    for (std::size_t i = 0; i < numNodes; ++i) {
        if (!isBody[i]) continue;
        const std::size_t p = static_cast<std::size_t>(partRoot[i]), b = static_cast<std::size_t>(bodyRoot[i]);
        if (partIndex[p] < 0) {
            partIndex[p] = static_cast<int>(partBodies.size());
            partBodies.emplace_back();
        }
        if (bodyIndex[b] < 0) {
            auto& list = partBodies[static_cast<std::size_t>(partIndex[p])];
            bodyIndex[b] = static_cast<int>(list.size());
            list.push_back(static_cast<int>(b));
        }
    }
    const std::size_t numParts = partBodies.size();

    // Each condition (a held DOF, or a DOF that a multi-point constraint
    // moves) once over the part's own six rigid motions, and over the six
    // motions of each body of parts of several bodies joined by multi-point
    // constraints (Gram matrix of the conditions; up to kMaxBodies bodies).
    constexpr std::size_t kMaxBodies = 60;
    std::vector<ConditionBasis> held(numParts);
    std::vector<std::vector<double>> gram(numParts);
    for (std::size_t p = 0; p < numParts; ++p) {
        const std::size_t columns = 6 * partBodies[p].size();
        if (partBodies[p].size() > 1 && partBodies[p].size() <= kMaxBodies) gram[p].assign(columns * columns, 0.0);
    }
    std::vector<double> dense;
    std::vector<std::size_t> touched;
    for (std::size_t node = 0; node < numNodes; ++node) {
        if (!isBody[node]) continue;
        const std::size_t p = static_cast<std::size_t>(partIndex[static_cast<std::size_t>(partRoot[node])]);
        for (int dof = 0; dof < 6; ++dof) {
            const std::size_t i = node * 6 + static_cast<std::size_t>(dof);
            if (dofEquation[i] >= 0 || (inElement[node] && !stiff[i])) continue;
            const int dependency = i < dofDependency.size() ? dofDependency[i] : -1;
            const std::vector<DependencyTerm>* terms =
                dependency >= 0 && static_cast<std::size_t>(dependency) < dependencyEquations.size()
                    ? &dependencyEquations[static_cast<std::size_t>(dependency)]
                    : nullptr;
            // Over the part's motions.
            Vector6 condition = motionValues(node, dof, partFrame[static_cast<std::size_t>(partRoot[node])]);
            if (terms != nullptr)
                for (const DependencyTerm& t : *terms) {
                    if (t.index < 0 || t.index >= numEquations) continue;
                    const std::size_t j = equationDof[static_cast<std::size_t>(t.index)];
                    const Vector6 w = motionValues(j / 6, static_cast<int>(j % 6),
                                                   partFrame[static_cast<std::size_t>(partRoot[j / 6])]);
                    for (std::size_t k = 0; k < 6; ++k) condition[k] -= t.coefficient * w[k];
                }
            held[p].add(condition);
            if (gram[p].empty()) continue;
            // Over the motions of the bodies (terms on one column summed first:
            // an average link over many nodes of one body gives six columns).
            const std::size_t columns = 6 * partBodies[p].size();
            dense.assign(columns, 0.0);
            touched.clear();
            auto addTerm = [&](std::size_t n, int d, double coefficient) {
                const std::size_t b = static_cast<std::size_t>(bodyRoot[n]);
                if (!isBody[n] || bodyIndex[b] < 0) return;
                const Vector6 w = motionValues(n, d, bodyFrame[b]);
                for (std::size_t k = 0; k < 6; ++k) {
                    if (w[k] == 0.0) continue;
                    const std::size_t c = 6 * static_cast<std::size_t>(bodyIndex[b]) + k;
                    if (dense[c] == 0.0) touched.push_back(c);
                    dense[c] += coefficient * w[k];
                }
            };
            addTerm(node, dof, 1.0);
            if (terms != nullptr)
                for (const DependencyTerm& t : *terms)
                    if (t.index >= 0 && t.index < numEquations) {
                        const std::size_t j = equationDof[static_cast<std::size_t>(t.index)];
                        addTerm(j / 6, static_cast<int>(j % 6), -t.coefficient);
                    }
            std::sort(touched.begin(), touched.end());
            touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
            double norm = 0.0;
            for (std::size_t c : touched) norm += dense[c] * dense[c];
            if (!(norm > 0.0)) continue;
            for (std::size_t c1 : touched)
                for (std::size_t c2 : touched) gram[p][c1 * columns + c2] += dense[c1] * dense[c2] / norm;
        }
    }

    int freeParts = 0;
    std::string first;
    for (std::size_t p = 0; p < numParts; ++p) {
        const int root = partRoot[static_cast<std::size_t>(partBodies[p][0])];
        if (!held[p].full()) {
            const std::vector<int> motions = held[p].freeMotions();
            if (!motions.empty() && freeParts++ == 0)
                first = "part with node " + std::to_string(root) + kNumbered + " is " + describeMotions(motions);
            continue;
        }
        if (gram[p].empty()) continue;
        // Held as a whole: a motion that no condition holds moves its bodies
        // against each other (a link that leaves a motion free).
        const int columns = static_cast<int>(6 * partBodies[p].size());
        std::vector<double> eigenvalues(static_cast<std::size_t>(columns));
        std::vector<double>& G = gram[p];
        if (LAPACKE_dsyev(LAPACK_ROW_MAJOR, 'V', 'U', columns, G.data(), columns, eigenvalues.data()) != 0) continue;
        const double largest = std::max(eigenvalues.back(), 1.0);
        std::vector<int> nullColumns;
        for (int k = 0; k < columns && eigenvalues[static_cast<std::size_t>(k)] <= 1e-14 * largest; ++k)
            nullColumns.push_back(k);
        if (nullColumns.empty()) continue;
        // The body that moves most in the free motions, and how.
        std::size_t moving = 0;
        double most = -1.0;
        for (std::size_t b = 0; b < partBodies[p].size(); ++b) {
            double amount = 0.0;
            for (int k : nullColumns)
                for (std::size_t m = 0; m < 6; ++m)
                    amount +=
                        std::pow(G[(6 * b + m) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(k)], 2);
            if (amount > most) {
                most = amount;
                moving = b;
            }
        }
        // The free motions of the moving body: the span of its parts of the
        // null vectors; its complement is held.
        std::vector<Vector6> spans;
        for (int k : nullColumns) {
            Vector6 v{};
            for (std::size_t m = 0; m < 6; ++m)
                v[m] = G[(6 * moving + m) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(k)];
            spans.push_back(v);
        }
        ConditionBasis freeSpan;
        for (const Vector6& v : spans) freeSpan.add(v);
        const std::vector<int> freeNamed = freeSpan.spannedMotions();
        if (freeParts++ == 0)
            first = "part with node " + std::to_string(partBodies[p][moving]) + kNumbered +
                    " can move against the rest of the structure: the multi-point constraints that join it leave it " +
                    describeMotions(freeNamed);
    }
    if (freeParts == 0) return {};
    if (freeParts == 1) return "The " + first;
    return std::to_string(freeParts) + " parts are free; the " + first;
}

}  // namespace ZELTO
