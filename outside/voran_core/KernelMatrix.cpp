// The compressed rectangular influence matrices (see KernelMatrix.h).
#include "KernelMatrix.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <unordered_map>

#include "DenseLU.h"
#include "Threads.h"
#include "outside/omp_team.h"

extern "C" {
// Stores a kernel's values as blocks over pairs of row and column clusters and multiplies by them.
// build orders rows and columns by two cluster trees, splits the matrix into far and near pairs,
// fills one block per pair and component, and deals the blocks out to shares. apply and
// applyGrouped only read that result, so build must have returned true first. Blocks are addressed
// by tree position, and the trees' order arrays lead back to the caller's indices. A block's rank
// says how to read it: -1 is dense in u, a positive rank means u times v transposed.
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, size_t);
}

namespace voran {

namespace {

constexpr int kLeafSize = 48;
constexpr double kAdmissibility = 2.0;  // far when the larger diameter is at most twice the distance

double diameter(const ClusterTree::Node& n) { return norm(n.hi - n.lo); }

// Gap between two boxes: on each axis at most one of the differences is positive, and overlap
// counts as 0. With a spanning 0 to 1 and b 3 to 5 in x, the terms are 0, -5 and 2, so dx is 2.
double distance(const ClusterTree::Node& a, const ClusterTree::Node& b) {
    const double dx = std::max({0.0, a.lo.x - b.hi.x, b.lo.x - a.hi.x});
    const double dy = std::max({0.0, a.lo.y - b.hi.y, b.lo.y - a.hi.y});
    const double dz = std::max({0.0, a.lo.z - b.hi.z, b.lo.z - a.hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool leaf(const ClusterTree::Node& n) { return n.child[0] < 0; }

// Pairs of row and column clusters: far (low rank) or near (dense leaves).
void partition(const ClusterTree& rows, const ClusterTree& cols, std::vector<std::array<int, 3>>& pairs) {
    // Starts from the two roots and replaces a pair by the pairs of one side's children, so the
    // final pairs cover the matrix without overlap.
    std::vector<std::array<int, 2>> stack{{0, 0}};
    while (!stack.empty()) {
        const auto [r, c] = stack.back();
        stack.pop_back();
        const auto &a = rows.nodes[r], &b = cols.nodes[c];
        const double da = diameter(a), db = diameter(b);
        // Diameters 1 and 3 at distance 1.5 are just far, since 3 <= 2 * 1.5. Touching boxes have
        // distance 0, so clusters with any extent are split down to dense leaves there.
        if (std::max(da, db) <= kAdmissibility * distance(a, b)) {
            pairs.push_back({r, c, 1});
        } else if (leaf(a) && leaf(b)) {
            pairs.push_back({r, c, 0});
        } else if (leaf(b) || (!leaf(a) && da >= db)) {
            // The wider cluster is split, rows on a tie, which keeps the two sides of similar
            // size. A leaf cannot be split, so the other side is then split whatever its size.
            for (int k : a.child) stack.push_back({k, c});
        } else {
            for (int k : b.child) stack.push_back({r, k});
        }
    }
}

// Multiplications one product with the block takes, used to balance the shares. A dense 100 x 100
// block costs 10000, the same block at rank 5 costs 5 * 200 + 1 = 1001.
double cost(const MatrixBlock& b) {
    return b.rank < 0 ? double(b.rows) * b.cols : double(b.rank) * (b.rows + b.cols) + 1.0;
}

}  // namespace

void KernelMatrix::clear() { *this = KernelMatrix(); }

bool KernelMatrix::build(const std::vector<Vec3>& rowLo, const std::vector<Vec3>& rowHi, const std::vector<Vec3>& colLo,
                         const std::vector<Vec3>& colHi, int components, const Kernel& kernel, double tolerance,
                         const std::function<bool()>& poll) {
    clear();
    const int R = static_cast<int>(rowLo.size()), C = static_cast<int>(colLo.size());
    // An empty matrix counts as success, and its dimensions stay 0 as clear left them.
    if (R == 0 || C == 0 || components <= 0) return true;
    rows_ = R;
    cols_ = C;
    components_ = components;
    rowTree_ = buildClusterTree(rowLo, rowHi, kLeafSize);
    colTree_ = buildClusterTree(colLo, colHi, kLeafSize);
    std::vector<std::array<int, 3>> pairs;
    partition(rowTree_, colTree_, pairs);
    // Largest blocks first, so that the dynamic schedule ends evenly.
    auto size = [&](const std::array<int, 3>& p) {
        // Estimated kernel evaluations: all entries of a near pair, 40 rows and columns of a far
        // one. The true rank is not known yet, and a poor guess affects only the schedule, not the
        // result.
        const auto &a = rowTree_.nodes[p[0]], &b = colTree_.nodes[p[1]];
        const double r = a.end - a.begin, c = b.end - b.begin;
        return p[2] == 0 ? r * c : 40.0 * (r + c);
    };
    std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& x, const auto& y) { return size(x) > size(y); });
    const size_t P = pairs.size();
    // Block p * components + c belongs to pair p and component c. The slots exist before the
    // threads start and each iteration writes only its own, so no lock is needed.
    blocks_.assign(P * components, MatrixBlock{});
    std::atomic<bool> stop{false}, failed{false};  // no exception may leave a parallel region
    const SingleThreadedBlas single;
#pragma omp parallel num_threads(mathlib::ompTeam(maxThreads()))
    {
        std::vector<double> values(static_cast<size_t>(components));
#pragma omp for schedule(dynamic, 1)
        for (size_t p = 0; p < P; ++p) try {
            // An OpenMP loop cannot be left early, so after a stop the remaining iterations just
            // run through. Relaxed order is enough because the flag guards no other data.
            if (stop.load(std::memory_order_relaxed)) continue;
            // Both poll and kernel are called from several threads at once and must allow it.
            if (poll && poll()) {
                stop.store(true);
                continue;
            }
            const auto &a = rowTree_.nodes[pairs[p][0]], &b = colTree_.nodes[pairs[p][1]];
            const int rows = a.end - a.begin, cols = b.end - b.begin;
            const int* rowIndex = &rowTree_.order[a.begin];
            const int* colIndex = &colTree_.order[b.begin];
            // One flag per component: near pairs start dense and skip the approximation, while in
            // a far pair only the components whose approximation fails fall back.
            std::vector<char> dense(components, pairs[p][2] == 0 ? 1 : 0);
            // The rows and columns evaluated for one component serve the
            // others (the pivots of their approximations are much alike).
            // Kept up to about 8 MB a block: a component that vanishes on the
            // block makes the approximation visit every row.
            std::unordered_map<int, std::vector<double>> rowsDone, colsDone;
            size_t keptValues = 0;
            constexpr size_t kKeptLimit = size_t(1) << 20;
            for (int c = 0; c < components && pairs[p][2] != 0; ++c) {
                MatrixBlock& blk = blocks_[p * components + c];
                // The rank at which the two factors take as much room as the dense block. For 100
                // x 300 it is 30000 / 400 = 75, and 75 * 400 is 30000 again. The lower bound
                // matters for tiny blocks, as 1 x 1 would give 0.
                const int maxRank = std::max(1, rows * cols / (rows + cols));
                const bool low = crossApproximation(
                    rows, cols,
                    [&](int i, double* out) {
                        // Past the limit new rows are evaluated directly and not kept, but rows
                        // already kept are still served. A single component has nobody to share
                        // with, so it bypasses the store.
                        if (components == 1 || (!rowsDone.count(i) && keptValues >= kKeptLimit)) {
                            for (int j = 0; j < cols; ++j) {
                                kernel(rowIndex[i], colIndex[j], values.data());
                                out[j] = values[c];
                            }
                            return;
                        }
                        std::vector<double>& r = rowsDone[i];
                        if (r.empty()) {
                            keptValues += static_cast<size_t>(components) * cols;
                            r.resize(static_cast<size_t>(components) * cols);
                            for (int j = 0; j < cols; ++j) {
                                kernel(rowIndex[i], colIndex[j], values.data());
                                // Values lie component after component, so one component's row is
                                // a contiguous slice. With 50 columns, component 1 is entries 50
                                // to 99.
                                for (int k = 0; k < components; ++k) r[static_cast<size_t>(k) * cols + j] = values[k];
                            }
                        }
                        std::copy(r.begin() + static_cast<long>(c) * cols, r.begin() + static_cast<long>(c + 1) * cols, out);
                    },
                    [&](int j, double* out) {
                        if (components == 1 || (!colsDone.count(j) && keptValues >= kKeptLimit)) {
                            for (int i = 0; i < rows; ++i) {
                                kernel(rowIndex[i], colIndex[j], values.data());
                                out[i] = values[c];
                            }
                            return;
                        }
                        std::vector<double>& q = colsDone[j];
                        if (q.empty()) {
                            keptValues += static_cast<size_t>(components) * rows;
                            q.resize(static_cast<size_t>(components) * rows);
                            for (int i = 0; i < rows; ++i) {
                                kernel(rowIndex[i], colIndex[j], values.data());
                                for (int k = 0; k < components; ++k) q[static_cast<size_t>(k) * rows + i] = values[k];
                            }
                        }
                        std::copy(q.begin() + static_cast<long>(c) * rows, q.begin() + static_cast<long>(c + 1) * rows, out);
                    },
                    tolerance, maxRank, blk);
                if (low) recompress(blk, 0.5 * tolerance);
                dense[c] = low ? 0 : 1;
            }
            if (std::find(dense.begin(), dense.end(), 1) != dense.end()) {
                for (int c = 0; c < components; ++c)
                    if (dense[c]) {
                        // Rank -1 marks the block dense, and clearing v drops anything a failed
                        // approximation left there. u is filled column by column, the layout dgemv
                        // expects with rows as leading dimension.
                        blocks_[p * components + c].rank = -1;
                        blocks_[p * components + c].u.assign(static_cast<size_t>(rows) * cols, 0.0);
                        blocks_[p * components + c].v.clear();
                    }
                for (int j = 0; j < cols; ++j)
                    for (int i = 0; i < rows; ++i) {
                        // One kernel call yields all components, so those that need dense storage
                        // are filled in a single pass over the block.
                        kernel(rowIndex[i], colIndex[j], values.data());
                        for (int c = 0; c < components; ++c)
                            if (dense[c]) blocks_[p * components + c].u[static_cast<size_t>(j) * rows + i] = values[c];
                    }
            }
            for (int c = 0; c < components; ++c) {
                MatrixBlock& blk = blocks_[p * components + c];
                blk.row0 = a.begin;
                blk.rows = rows;
                blk.col0 = b.begin;
                blk.cols = cols;
            }
        } catch (...) {
            failed.store(true);
        }
    }
    // Whatever was thrown inside the loop reaches the caller as bad_alloc, with the matrix
    // emptied. Failure is tested before the stop, so it wins if both happened.
    if (failed.load()) {
        clear();
        throw std::bad_alloc();
    }
    if (stop.load()) {
        clear();
        return false;
    }
    // Blocks of rank 0 (the kernel vanishes there) are left out; the others
    // are shared out by cost, largest first, to the least loaded share.
    blockComponent_.clear();
    std::vector<MatrixBlock> kept;
    for (size_t q = 0; q < blocks_.size(); ++q) {
        if (blocks_[q].rank == 0) continue;
        storedBytes_ += 8.0 * (blocks_[q].u.size() + blocks_[q].v.size());
        // The component must be recorded before the blocks are compacted, because afterwards the
        // index no longer tells it. With 3 components, q = 7 is pair 2, component 1.
        blockComponent_.push_back(static_cast<int>(q % components));
        kept.push_back(std::move(blocks_[q]));
    }
    blocks_ = std::move(kept);
    std::vector<int> byCost(blocks_.size());
    for (size_t q = 0; q < byCost.size(); ++q) byCost[q] = static_cast<int>(q);
    std::stable_sort(byCost.begin(), byCost.end(), [&](int x, int y) { return cost(blocks_[x]) > cost(blocks_[y]); });
    const int numShares = std::max(1, std::min(maxThreads(), static_cast<int>(blocks_.size())));
    shares_.assign(numShares, {});
    std::vector<double> load(numShares, 0.0);
    for (int q : byCost) {
        // Costs 9, 7, 4, 3 on two shares give 9 + 3 and 7 + 4. Ties go to the lowest share, so the
        // split is repeatable.
        const int s = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
        shares_[s].push_back(q);
        load[s] += cost(blocks_[q]);
    }
    return true;
}

void KernelMatrix::apply(const double* x, double* y) const {
    const size_t RC = static_cast<size_t>(rows_) * components_;
    std::fill(y, y + RC, 0.0);
    if (blocks_.empty()) return;
    std::vector<double> xp(cols_);
    // In tree order the columns of a block are contiguous, so dgemv can read them straight from
    // xp.
    for (int k = 0; k < cols_; ++k) xp[k] = x[colTree_.order[k]];
    const int numShares = static_cast<int>(shares_.size());
    // Blocks of different shares can cover the same rows, so each share adds into its own
    // full-length result.
    std::vector<double> sums(static_cast<size_t>(numShares) * RC, 0.0);
    double work = 0.0;
    // Sets the team at one thread per million multiplications, so 3.5e6 gives at most 3. The
    // shares stay as built, and a smaller team just works through several each.
    for (const MatrixBlock& b : blocks_) work += cost(b);
    std::atomic<bool> failed{false};
    const SingleThreadedBlas single;
    const int one = 1;
    const double oneD = 1.0, zero = 0.0;
#pragma omp parallel for schedule(static, 1) num_threads(mathlib::ompTeam(std::clamp(static_cast<int>(work / 1e6), 1, numShares)))
    for (int s = 0; s < numShares; ++s) try {
        double* mine = &sums[static_cast<size_t>(s) * RC];
        std::vector<double> tmp;
        for (int q : shares_[s]) {
            const MatrixBlock& b = blocks_[q];
            double* out = mine + static_cast<size_t>(blockComponent_[q]) * rows_ + b.row0;
            if (b.rank < 0) {
                dgemv_("N", &b.rows, &b.cols, &oneD, b.u.data(), &b.rows, &xp[b.col0], &one, &oneD, out, &one, 1);
            } else {
                tmp.assign(b.rank, 0.0);
                // Right factor first: at rank 5 a 100 x 300 block takes 5 * 300 + 5 * 100 = 2000
                // multiplications instead of 30000.
                dgemv_("T", &b.cols, &b.rank, &oneD, b.v.data(), &b.cols, &xp[b.col0], &one, &zero, tmp.data(), &one, 1);
                dgemv_("N", &b.rows, &b.rank, &oneD, b.u.data(), &b.rows, tmp.data(), &one, &oneD, out, &one, 1);
            }
        }
    } catch (...) {
        failed.store(true);
    }
    if (failed.load()) throw std::bad_alloc();
    for (int c = 0; c < components_; ++c)
        for (int k = 0; k < rows_; ++k) {
            double sum = 0.0;
            for (int s = 0; s < numShares; ++s) sum += sums[static_cast<size_t>(s) * RC + static_cast<size_t>(c) * rows_ + k];
            y[static_cast<size_t>(c) * rows_ + rowTree_.order[k]] = sum;
        }
}

void KernelMatrix::applyGrouped(const std::vector<int>& group, const std::vector<double>& weight, int groups,
                                double* y) const {
    const size_t R = static_cast<size_t>(rows_);
    std::fill(y, y + static_cast<size_t>(groups) * components_ * R, 0.0);
    if (blocks_.empty() || groups <= 0) return;
    std::vector<int> groupAt(cols_);
    std::vector<double> weightAt(cols_);
    for (int k = 0; k < cols_; ++k) {
        groupAt[k] = group[colTree_.order[k]];
        weightAt[k] = weight[colTree_.order[k]];
    }
    // Iteration t handles the groups with g % team == t, so with a team of 4 group 9 falls to t =
    // 1. Groups own separate parts of y, which lets the threads write there directly without
    // private copies.
    const int team = std::clamp(maxThreads(), 1, groups);
    std::atomic<bool> failed{false};
    const SingleThreadedBlas single;
#pragma omp parallel for schedule(static, 1) num_threads(mathlib::ompTeam(team))
    for (int t = 0; t < team; ++t) try {
        std::unordered_map<int, size_t> slot;
        std::vector<double> sums, product;
        std::vector<int> order;
        const int one = 1;
        const double oneD = 1.0, zero = 0.0;
        for (size_t q = 0; q < blocks_.size(); ++q) {
            const MatrixBlock& b = blocks_[q];
            const int* rowIndex = &rowTree_.order[b.row0];
            const size_t base = static_cast<size_t>(blockComponent_[q]) * R;
            if (b.rank < 0) {
                for (int j = 0; j < b.cols; ++j) {
                    const int g = groupAt[b.col0 + j];
                    // The sign test is needed on its own: with a team of 1, -1 % 1 is 0 and an
                    // ungrouped column would match.
                    if (g < 0 || g % team != t) continue;
                    const double w = weightAt[b.col0 + j];
                    double* out = y + static_cast<size_t>(g) * components_ * R + base;
                    const double* u = &b.u[static_cast<size_t>(j) * b.rows];
                    for (int i = 0; i < b.rows; ++i) out[rowIndex[i]] += w * u[i];
                }
                continue;
            }
            // Low rank: per group the weighted sum of its rows of v, then u times it.
            slot.clear();
            order.clear();
            sums.clear();
            for (int j = 0; j < b.cols; ++j) {
                const int g = groupAt[b.col0 + j];
                if (g < 0 || g % team != t) continue;
                // The slot holds an offset into sums, not a pointer, since the resize below may
                // move the storage. The separate order list keeps the groups as first met,
                // independent of the hash map's iteration order.
                auto [at, fresh] = slot.try_emplace(g, sums.size());
                if (fresh) {
                    sums.resize(sums.size() + b.rank, 0.0);
                    order.push_back(g);
                }
                const double w = weightAt[b.col0 + j];
                for (int l = 0; l < b.rank; ++l) sums[at->second + l] += w * b.v[static_cast<size_t>(l) * b.cols + j];
            }
            product.resize(b.rows);
            for (int g : order) {
                // One product with u per group, however many of its columns lie in the block. Beta
                // is 0, so values left in product from the previous group are overwritten.
                dgemv_("N", &b.rows, &b.rank, &oneD, b.u.data(), &b.rows, &sums[slot[g]], &one, &zero, product.data(),
                       &one, 1);
                double* out = y + static_cast<size_t>(g) * components_ * R + base;
                for (int i = 0; i < b.rows; ++i) out[rowIndex[i]] += product[i];
            }
        }
    } catch (...) {
        failed.store(true);
    }
    // On failure y may hold partial sums and must not be used.
    if (failed.load()) throw std::bad_alloc();
}

}  // namespace voran
