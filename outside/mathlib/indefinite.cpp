// Symmetric indefinite systems and inertia: supernodal L D L' over CHOLMOD's
// analysis, parallel across the elimination tree (supernodalLdlt), with
// MUMPS, which pivots across the tree, for the matrices where pivoting inside
// supernodes does not keep the Schur complements down.
//
// The eigen analyses factor K - sigma B at shifts low in the spectrum: most
// of its pivots are those of a stiffness matrix, and only a few dozen are
// negative, so interchanges inside supernodes suffice nearly always. MUMPS's
// delayed pivots cost it the tree-parallel schedule (a count of the
// 86k-equation block took 10 s there, against about 1 s here).
#include "internal.h"

#include <cholmod.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace mathlib::detail {

namespace {

// Largest growth of the Schur complements accepted (LdltPivots::growth, at
// most 1 for a positive definite matrix). Rounding in the factor grows with
// it, and the count near an eigenvalue is decided by rounding; MUMPS's
// threshold pivoting bounds each pivot's step to a factor of 100.
constexpr double kGrowthLimit = 1e3;

// Factors of at least this many values are solved with on several threads
// (as the Cholesky solver does).
constexpr double kParallelSolutionEntries = 2e6;

class IndefiniteSolver final : public DirectSolver {
public:
    IndefiniteSolver() {
        startCholmod(&common_);
        started_ = true;
    }

    ~IndefiniteSolver() override {
        release();
        if (started_) cholmod_l_finish(&common_);
    }

    int analyse(const UpperPattern& pattern, int ordering, int* iparm) override {
        release();
        mumps_.reset();
        pattern_ = pattern;
        ordering_ = ordering;
        factor_ = analyseSupernodal(pattern_, ordering, &common_, iparm, factorBytes_);
        if (factor_ == nullptr) return cholmodError(common_.status);
        flops_ = common_.fl;
        return kErrorNone;
    }

    int factorize(const double* values, int pivotExponent, int* iparm) override {
        if (factor_ == nullptr) return kErrorInput;
        dropValues();
        // Refuse before allocating what the machine cannot hold (with
        // overcommit the process would be killed instead of failing).
        if (factorBytes_ > 0.9 * availableMemoryBytes()) return kErrorMemory;
        int own;
        {
            FactorizationRunning running;
            own = supernodalLdlt(pattern_, values, factor_, &common_, supernodalLdltThreads(flops_), kGrowthLimit,
                                 pivots_);
        }
        if (own == kErrorNone) {
            factorized_ = true;
            iparm[21] = static_cast<int>(pivots_.positive);
            iparm[22] = static_cast<int>(pivots_.negative);
            return kErrorNone;
        }
        if (own != kErrorZeroPivot && own != kErrorInternal) return own;  // stopped, out of memory
        // Too much growth, an exactly singular block of D, or an analysis
        // not in the form the factorization needs: MUMPS, on the same order.
        dropValues();
        if (!mumps_) {
            std::unique_ptr<DirectSolver> mumps(newMumpsSolver());
            int statistics[64] = {};
            if (const int error = mumps->analyse(pattern_, ordering_, statistics)) return error;
            mumps_ = std::move(mumps);
        }
        const int error = mumps_->factorize(values, pivotExponent, iparm);
        factorized_ = byMumps_ = error == kErrorNone;
        return error;
    }

    int solve(double* rhs, int nrhs) override {
        if (!factorized_) return kErrorInput;
        if (byMumps_) return mumps_->solve(rhs, nrhs);
        if (!tree_) {
            tree_ = TreeSolution::prepare(factor_, &pivots_);
            if (!tree_) return kErrorInternal;
        }
        const double entries = static_cast<double>(factor_->xsize);
        tree_->solve(rhs, nrhs, entries >= kParallelSolutionEntries ? treeSolutionThreads(entries) : 1);
        return kErrorNone;
    }

    void releaseFactor() override { dropValues(); }
    bool analysed() const override { return factor_ != nullptr; }
    bool factorized() const override { return factorized_; }

private:
    // Back to the analysis alone: the values (and MUMPS's factor) let go.
    void dropValues() {
        tree_.reset();
        if (factor_ != nullptr && factor_->xtype != CHOLMOD_PATTERN)
            cholmod_l_change_factor(CHOLMOD_PATTERN, 0, 1, 1, 1, factor_, &common_);
        if (mumps_ && byMumps_) mumps_->releaseFactor();
        factorized_ = byMumps_ = false;
    }

    void release() {
        dropValues();
        if (factor_ != nullptr) cholmod_l_free_factor(&factor_, &common_);
    }

    cholmod_common common_{};
    bool started_ = false;
    UpperPattern pattern_;
    int ordering_ = 1;
    cholmod_factor* factor_ = nullptr;
    LdltPivots pivots_;
    std::unique_ptr<TreeSolution> tree_;  // prepared at the first solution with a factor
    std::unique_ptr<DirectSolver> mumps_;  // set up at the first matrix it is needed for
    bool factorized_ = false;
    bool byMumps_ = false;  // the current factor is MUMPS's
    double flops_ = 0.0;
    double factorBytes_ = 0.0;
};

}  // namespace

DirectSolver* newLdltSolver() { return new IndefiniteSolver(); }

}  // namespace mathlib::detail
