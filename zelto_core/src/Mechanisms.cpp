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
//   - bodies that move against each other: elements are gathered into
//     bodies that move as one (elements that share a face, shells that share
//     an edge, beams that share a node: the shared nodes hold every relative
//     motion); bodies meet at nodes (moving alike in the translations there,
//     and in the rotations both stiffen) and are joined by multi-point
//     constraints; a rigid link's master in the air is a body of its own.
//     Each condition is also put to the six motions of every body of the
//     part; a combination that meets them all while the part as a whole is
//     held moves bodies against each other: two solids sharing one edge (a
//     hinge), a beam ending on a node of a solid (a ball joint), a rigid link
//     that does not tie rotations. Parts of up to 60 bodies are checked so.
// (An equation that no stiffness reaches at all, a zero diagonal, is found
// before these, by the factorisation's caller.) Each body is taken to move
// rigidly, so the checks never call a held structure free; what they cannot
// see (a mechanism inside a body, or in a part of more bodies) is left to the
// pivot test of the factorisation and the accuracy check of the solution.
#include <lapacke.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "Zelto.h"
#include "elements/Elem.h"
#include "outside/mathlib.h"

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

std::string Zelto::findFreeParts(bool* complete) const {
    if (complete) *complete = false;
    const std::size_t numNodes = nodes.size();
    if (numNodes == 0 || dofEquation.size() != numNodes * 6) return {};
    const std::size_t numElements = elements.size();

    // Frames: a centre and a size, so that the six motions of a body or part
    // are of one scale.
    struct Frame {
        double c[3] = {0.0, 0.0, 0.0};
        double count = 0.0;
        double size = 0.0;
    };
    auto addToFrame = [&](Frame& f, std::size_t node) {
        for (std::size_t k = 0; k < 3; ++k) f.c[k] += static_cast<double>(nodes[node][k]);
        f.count += 1.0;
    };
    auto centreFrame = [](Frame& f) {
        if (f.count > 0.0)
            for (double& c : f.c) c /= f.count;
    };
    auto growFrame = [&](Frame& f, std::size_t node) {
        double d2 = 0.0;
        for (std::size_t k = 0; k < 3; ++k) d2 += std::pow(static_cast<double>(nodes[node][k]) - f.c[k], 2);
        f.size = std::max(f.size, std::sqrt(d2));
    };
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

    // Bodies. Elements with stiffness are taken one after another; an element
    // joins each body it touches whose motion relative to it the shared nodes
    // hold completely (their translations, and the rotations both stiffen:
    // elements sharing a face, shells an edge, beams a node), and starts a
    // body of its own otherwise. A body is an element's index; the bodies at
    // a node carry the rotations they stiffen there (bits 0..2).
    struct AtNode {
        int body;
        unsigned rotations;
    };
    std::vector<std::vector<AtNode>> atNode(numNodes);
    std::vector<int> bodyParent(numElements + numNodes);
    std::iota(bodyParent.begin(), bodyParent.end(), 0);
    auto unite = [&](int a, int b) {
        const int ra = findRoot(bodyParent, a), rb = findRoot(bodyParent, b);
        if (ra != rb) bodyParent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
    };
    // Entries of one node with their bodies' roots, one per body.
    auto compact = [&](std::vector<AtNode>& list) {
        for (AtNode& e : list) e.body = findRoot(bodyParent, e.body);
        std::sort(list.begin(), list.end(), [](const AtNode& x, const AtNode& y) { return x.body < y.body; });
        std::size_t out = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (out > 0 && list[out - 1].body == list[k].body)
                list[out - 1].rotations |= list[k].rotations;
            else
                list[out++] = list[k];
        }
        list.resize(out);
    };
    std::vector<std::pair<std::size_t, unsigned>> own;  // nodes of one element, rotations there
    std::vector<std::uint8_t> inElement(numNodes, 0);
    for (std::size_t e = 0; e < numElements; ++e) {
        const Elem& elem = *elements[e];
        if (elem.type == ElemType::PointMass || elem.numDofs == 0) continue;
        own.clear();
        for (int k = 0; k < elem.numDofs; ++k) {
            const int node = elem.getDofNode(k), dof = elem.getDofNodalDof(k);
            if (node < 0 || static_cast<std::size_t>(node) >= numNodes || dof < 0 || dof > 5) return {};
            auto it = std::find_if(own.begin(), own.end(),
                                   [&](const auto& o) { return o.first == static_cast<std::size_t>(node); });
            if (it == own.end()) {
                own.emplace_back(static_cast<std::size_t>(node), 0u);
                it = own.end() - 1;
            }
            if (dof >= 3) it->second |= 1u << (dof - 3);
        }
        Frame frame;
        for (const auto& [node, rotations] : own) addToFrame(frame, node);
        centreFrame(frame);
        for (const auto& [node, rotations] : own) growFrame(frame, node);
        // The bodies touched, each tested on the nodes it shares.
        std::vector<int> touchedBodies;
        for (const auto& [node, rotations] : own) {
            compact(atNode[node]);
            for (const AtNode& a : atNode[node]) touchedBodies.push_back(a.body);
        }
        std::sort(touchedBodies.begin(), touchedBodies.end());
        touchedBodies.erase(std::unique(touchedBodies.begin(), touchedBodies.end()), touchedBodies.end());
        for (int body : touchedBodies) {
            ConditionBasis relative;
            for (const auto& [node, rotations] : own)
                for (const AtNode& a : atNode[node]) {
                    if (a.body != body) continue;
                    for (int d = 0; d < 3; ++d) relative.add(motionValues(node, d, frame));
                    for (int d = 0; d < 3; ++d)
                        if ((rotations & a.rotations & (1u << d)) != 0) relative.add(motionValues(node, 3 + d, frame));
                }
            if (relative.full()) unite(static_cast<int>(e), body);
        }
        for (const auto& [node, rotations] : own) {
            atNode[node].push_back({static_cast<int>(e), rotations});
            inElement[node] = 1;
        }
    }
    for (auto& list : atNode) compact(list);

    // Nodes outside every element that a multi-point constraint joins and
    // that have equations of their own (a rigid link's master in the air) are
    // bodies of their own; so are the rotations of a rigid link's master that
    // no element stiffens. Parts: nodes joined by elements and by
    // multi-point constraints.
    std::vector<int> part(numNodes);
    std::iota(part.begin(), part.end(), 0);
    auto joinPart = [&](int a, int b) {
        const int ra = findRoot(part, a), rb = findRoot(part, b);
        if (ra != rb) part[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
    };
    for (std::size_t n = 0; n < numNodes; ++n)
        for (const AtNode& a : atNode[n]) {
            const Elem& elem = *elements[static_cast<std::size_t>(a.body)];
            joinPart(elem.getDofNode(0), static_cast<int>(n));
        }
    std::vector<std::uint8_t> linked(numNodes, 0), rigidMaster(numNodes, 0);
    for (const MpcRecord& mpc : mpcs) {
        if (mpc.master < 0 || static_cast<std::size_t>(mpc.master) >= numNodes) return {};
        linked[static_cast<std::size_t>(mpc.master)] = 1;
        if (mpc.kind == 0) rigidMaster[static_cast<std::size_t>(mpc.master)] = 1;
        for (int slave : mpc.slaves) {
            if (slave < 0 || static_cast<std::size_t>(slave) >= numNodes) return {};
            linked[static_cast<std::size_t>(slave)] = 1;
            joinPart(mpc.master, slave);
        }
    }
    for (std::size_t n = 0; n < numNodes; ++n) {
        bool equation = false;
        for (std::size_t d = 0; d < 6; ++d) equation = equation || dofEquation[n * 6 + d] >= 0;
        const int nodeBody = static_cast<int>(numElements + n);
        if (!inElement[n]) {
            if (linked[n] && equation) atNode[n].push_back({nodeBody, 7u});
        } else if (rigidMaster[n]) {
            unsigned stiffened = 0;
            for (const AtNode& a : atNode[n]) stiffened |= a.rotations;
            if (stiffened != 7u) atNode[n].push_back({nodeBody, 7u & ~stiffened});
        }
    }

    // The body whose motion gives nodal DOF (node, dof): the first at the
    // node that has the DOF (every body has the translations); -1 when no
    // stiffness reaches the DOF.
    auto owner = [&](std::size_t node, int dof) {
        for (const AtNode& a : atNode[node])
            if (dof < 3 || (a.rotations & (1u << (dof - 3))) != 0) return a.body;
        return -1;
    };

    // Parts, their bodies and frames.
    std::vector<int> partRoot(numNodes), partIndex(numNodes, -1);
    std::vector<int> bodyIndex(numElements + numNodes, -1), bodyPart(numElements + numNodes, -1);
    std::vector<std::vector<int>> partBodies;
    std::vector<int> partName;  // the first node of each part
    std::vector<Frame> partFrame, bodyFrame(numElements + numNodes);
    std::vector<int> bodyName(numElements + numNodes, -1);
    for (std::size_t n = 0; n < numNodes; ++n) {
        if (atNode[n].empty()) continue;
        partRoot[n] = findRoot(part, static_cast<int>(n));
        int& index = partIndex[static_cast<std::size_t>(partRoot[n])];
        if (index < 0) {
            index = static_cast<int>(partBodies.size());
            partBodies.emplace_back();
            partFrame.emplace_back();
            partName.push_back(static_cast<int>(n));
        }
        addToFrame(partFrame[static_cast<std::size_t>(index)], n);
        for (const AtNode& a : atNode[n]) {
            const std::size_t b = static_cast<std::size_t>(a.body);
            if (bodyIndex[b] < 0) {
                bodyIndex[b] = static_cast<int>(partBodies[static_cast<std::size_t>(index)].size());
                bodyPart[b] = index;
                partBodies[static_cast<std::size_t>(index)].push_back(a.body);
            }
            addToFrame(bodyFrame[b], n);
        }
    }
    // A body is named by its first node that no other body shares, else by
    // its first node.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t n = 0; n < numNodes; ++n)
            for (const AtNode& a : atNode[n])
                if (bodyName[static_cast<std::size_t>(a.body)] < 0 && (pass == 1 || atNode[n].size() == 1))
                    bodyName[static_cast<std::size_t>(a.body)] = static_cast<int>(n);
    for (Frame& f : partFrame) centreFrame(f);
    for (Frame& f : bodyFrame) centreFrame(f);
    for (std::size_t n = 0; n < numNodes; ++n) {
        if (atNode[n].empty()) continue;
        growFrame(partFrame[static_cast<std::size_t>(partIndex[static_cast<std::size_t>(partRoot[n])])], n);
        for (const AtNode& a : atNode[n]) growFrame(bodyFrame[static_cast<std::size_t>(a.body)], n);
    }
    const std::size_t numParts = partBodies.size();

    std::vector<std::size_t> equationDof(static_cast<std::size_t>(std::max(numEquations, 0)), 0);
    for (std::size_t i = 0; i < dofEquation.size(); ++i)
        if (dofEquation[i] >= 0 && dofEquation[i] < numEquations)
            equationDof[static_cast<std::size_t>(dofEquation[i])] = i;

    // The conditions: each DOF that a constraint holds or a multi-point
    // constraint moves, and the bodies meeting at a node moving alike there.
    // Each goes to the part's own six rigid motions, and, for parts of two to
    // kMaxBodies bodies, to the six motions of each of its bodies (Gram
    // matrix of the conditions, terms on one column summed first).
    constexpr std::size_t kMaxBodies = 60;
    std::vector<ConditionBasis> held(numParts);
    std::vector<std::vector<double>> gram(numParts);
    for (std::size_t p = 0; p < numParts; ++p) {
        const std::size_t columns = 6 * partBodies[p].size();
        if (partBodies[p].size() > 1 && partBodies[p].size() <= kMaxBodies) gram[p].assign(columns * columns, 0.0);
    }
    std::vector<double> dense;
    std::vector<std::size_t> touched;
    struct Term {
        std::size_t node;
        int dof;
        int body;
        double coefficient;
    };
    std::vector<Term> terms;
    auto condition = [&](std::size_t p, bool overPart) {
        if (overPart) {
            Vector6 v{};
            for (const Term& t : terms) {
                const Vector6 w = motionValues(t.node, t.dof, partFrame[p]);
                for (std::size_t k = 0; k < 6; ++k) v[k] += t.coefficient * w[k];
            }
            held[p].add(v);
        }
        if (gram[p].empty()) return;
        const std::size_t columns = 6 * partBodies[p].size();
        dense.assign(columns, 0.0);
        touched.clear();
        for (const Term& t : terms) {
            const std::size_t b = static_cast<std::size_t>(t.body);
            if (bodyPart[b] != static_cast<int>(p)) continue;
            const Vector6 w = motionValues(t.node, t.dof, bodyFrame[b]);
            for (std::size_t k = 0; k < 6; ++k) {
                if (w[k] == 0.0) continue;
                const std::size_t c = 6 * static_cast<std::size_t>(bodyIndex[b]) + k;
                touched.push_back(c);
                dense[c] += t.coefficient * w[k];
            }
        }
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        double norm = 0.0;
        for (std::size_t c : touched) norm += dense[c] * dense[c];
        if (!(norm > 0.0)) return;
        for (std::size_t c1 : touched)
            for (std::size_t c2 : touched) gram[p][c1 * columns + c2] += dense[c1] * dense[c2] / norm;
    };
    for (std::size_t node = 0; node < numNodes; ++node) {
        if (atNode[node].empty()) continue;
        const std::size_t p = static_cast<std::size_t>(partIndex[static_cast<std::size_t>(partRoot[node])]);
        for (int dof = 0; dof < 6; ++dof) {
            const int body = owner(node, dof);
            if (body < 0) continue;
            // Bodies meeting here move alike in this DOF.
            if (!gram[p].empty())
                for (const AtNode& a : atNode[node])
                    if (a.body != body && (dof < 3 || (a.rotations & (1u << (dof - 3))) != 0)) {
                        terms = {{node, dof, body, 1.0}, {node, dof, a.body, -1.0}};
                        condition(p, false);
                    }
            const std::size_t i = node * 6 + static_cast<std::size_t>(dof);
            if (dofEquation[i] >= 0) continue;
            // Held (the motion must vanish there) or moved by a multi-point
            // constraint (the motion must equal the combination it is given).
            terms = {{node, dof, body, 1.0}};
            const int dependency = i < dofDependency.size() ? dofDependency[i] : -1;
            if (dependency >= 0 && static_cast<std::size_t>(dependency) < dependencyEquations.size())
                for (const DependencyTerm& t : dependencyEquations[static_cast<std::size_t>(dependency)]) {
                    if (t.index < 0 || t.index >= numEquations) continue;
                    const std::size_t j = equationDof[static_cast<std::size_t>(t.index)];
                    const int other = owner(j / 6, static_cast<int>(j % 6));
                    if (other >= 0) terms.push_back({j / 6, static_cast<int>(j % 6), other, -t.coefficient});
                }
            condition(p, true);
        }
    }

    if (complete) {
        *complete = true;
        for (std::size_t p = 0; p < numParts; ++p)
            if (partBodies[p].size() > kMaxBodies) *complete = false;
    }
    int freeParts = 0;
    std::string first;
    for (std::size_t p = 0; p < numParts; ++p) {
        const int name = partName[p];
        if (!held[p].full()) {
            const std::vector<int> motions = held[p].freeMotions();
            if (!motions.empty() && freeParts++ == 0)
                first = "part with node " + std::to_string(name) + kNumbered + " is " + describeMotions(motions);
            continue;
        }
        if (gram[p].empty()) continue;
        // Held as a whole: a motion that no condition holds moves its bodies
        // against each other (a joint that leaves a motion free).
        const int columns = static_cast<int>(6 * partBodies[p].size());
        std::vector<double> eigenvalues(static_cast<std::size_t>(columns));
        std::vector<double>& G = gram[p];
        // A direct LAPACK call: its BLAS work buffer first (without one the
        // check of this part is left incomplete, as a failed solution leaves it).
        const mathlib::BlasCallerScope blas;
        if (!blas.held() ||
            LAPACKE_dsyev(LAPACK_ROW_MAJOR, 'V', 'U', columns, G.data(), columns, eigenvalues.data()) != 0) {
            if (complete) *complete = false;
            continue;
        }
        const double largest = std::max(eigenvalues.back(), 1.0);
        std::vector<int> nullColumns;
        for (int k = 0; k < columns && eigenvalues[static_cast<std::size_t>(k)] <= 1e-14 * largest; ++k)
            nullColumns.push_back(k);
        if (nullColumns.empty()) continue;
        auto entry = [&](std::size_t b, std::size_t m, int k) {
            return G[(6 * b + m) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(k)];
        };
        // The body that moves most in the free motions, and how: the span of
        // its share of them.
        std::size_t moving = 0;
        double most = -1.0;
        for (std::size_t b = 0; b < partBodies[p].size(); ++b) {
            double amount = 0.0;
            for (int k : nullColumns)
                for (std::size_t m = 0; m < 6; ++m) amount += std::pow(entry(b, m, k), 2);
            if (amount > most) {
                most = amount;
                moving = b;
            }
        }
        ConditionBasis freeSpan;
        for (int k : nullColumns) {
            Vector6 v{};
            for (std::size_t m = 0; m < 6; ++m) v[m] = entry(moving, m, k);
            freeSpan.add(v);
        }
        if (freeParts++ == 0)
            first = "part with node " + std::to_string(bodyName[static_cast<std::size_t>(partBodies[p][moving])]) +
                    kNumbered +
                    " can move against the rest of the structure: the joints and links that hold it leave it " +
                    describeMotions(freeSpan.spannedMotions());
    }
    if (freeParts == 0) return {};
    if (freeParts == 1) return "The " + first;
    return std::to_string(freeParts) + " parts are free; the " + first;
}

}  // namespace ZELTO
