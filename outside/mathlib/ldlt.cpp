// Indefinite systems and inertia: MUMPS (sequential) LDL^T with METIS ordering,
// pivoting across the elimination tree (delayed pivots).
#include "internal.h"

#include <dmumps_c.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <chrono>
#include <mutex>

namespace mathlib::detail {

namespace {

constexpr int kUseCommWorld = -987654;

// MUMPS keeps module-level state (its load-balancing module among others), so
// two instances must not run at once even on different threads. Calls are
// serialised; a caller waiting for its turn keeps answering its progress hook,
// so a stop is honoured while it waits.
std::timed_mutex mumpsMutex;

class MumpsTurn {
public:
    // Waits for the turn; false when the hook asked to stop meanwhile.
    explicit MumpsTurn(const char* stage) {
        while (!mumpsMutex.try_lock_for(std::chrono::milliseconds(10)))
            if (stage != nullptr && reportProgress(stage, 0)) return;
        locked_ = true;
    }
    ~MumpsTurn() {
        if (locked_) mumpsMutex.unlock();
    }
    bool locked() const { return locked_; }

private:
    bool locked_ = false;
};

// MUMPS's INFO and INFOG are one-based in its documentation.
#define ICNTL(k) icntl[(k) - 1]
#define INFO(k) info[(k) - 1]
#define INFOG(k) infog[(k) - 1]
#define RINFOG(k) rinfog[(k) - 1]

class LdltSolver final : public DirectSolver {
public:
    LdltSolver() {
        id_.comm_fortran = kUseCommWorld;
        id_.par = 1;
        id_.sym = 2;  // general symmetric: LDL^T with 1x1 and 2x2 pivots
        id_.job = -1;
        call();
        initialised_ = id_.INFOG(1) >= 0;
        silence();
    }

    ~LdltSolver() override {
        if (initialised_) {
            id_.job = -2;
            call();
        }
    }

    int analyse(const UpperPattern& pattern, int ordering, int* iparm) override {
        if (!initialised_) return kErrorInternal;
        analysed_ = factorized_ = false;
        n_ = pattern.n;
        pattern_ = &pattern;
        const std::int64_t nnz = pattern.nnz();
        irn_.resize(static_cast<std::size_t>(nnz));
        jcn_.resize(static_cast<std::size_t>(nnz));
        for (int i = 0; i < n_; ++i)
            for (std::int64_t k = pattern.start[i]; k < pattern.start[i + 1]; ++k) {
                irn_[k] = i + 1;
                jcn_[k] = static_cast<int>(pattern.index[k]) + 1;
            }
        id_.n = n_;
        id_.nnz = nnz;
        id_.nz = nnz <= INT_MAX ? static_cast<int>(nnz) : 0;
        id_.irn = irn_.data();
        id_.jcn = jcn_.data();
        id_.a = nullptr;
        silence();
        id_.ICNTL(28) = 1;  // sequential analysis
        if (ordering != 0 && metisOrdering(pattern, order_)) {
            for (auto& p : order_) ++p;
            id_.perm_in = order_.data();
            id_.ICNTL(7) = 1;  // the given order
        } else {
            id_.perm_in = nullptr;
            id_.ICNTL(7) = ordering == 0 ? 2 : 7;  // AMF, or MUMPS's own choice
        }
        id_.job = 1;
        if (!call("analysis")) return kErrorStopped;
        const int error = mapInfo();
        if (error != kErrorNone) return error;
        analysed_ = true;
        // INFOG(17): estimated total memory of the in-core factorization, MB.
        estimatedBytes_ = static_cast<double>(id_.INFOG(17)) * 1e6;
        iparm[14] = static_cast<int>(std::min(8.0 * nnz * 3 / 1024.0, static_cast<double>(INT_MAX)));
        iparm[16] = static_cast<int>(std::min(estimatedBytes_ / 1024.0, static_cast<double>(INT_MAX)));
        iparm[15] = iparm[16];
        // INFOG(20): entries of the factor, in millions when negative.
        const double entries = id_.INFOG(20) < 0 ? -1e6 * id_.INFOG(20) : static_cast<double>(id_.INFOG(20));
        iparm[17] = static_cast<int>(std::min(entries, static_cast<double>(INT_MAX)));
        iparm[18] = static_cast<int>(std::min(id_.RINFOG(1) * 1e-6, static_cast<double>(INT_MAX)));
        flops_ = id_.RINFOG(1);
        return kErrorNone;
    }

    int factorize(const double* values, int /*pivotExponent*/, int* iparm) override {
        if (!analysed_) return kErrorInput;
        factorized_ = false;
        if (estimatedBytes_ > 0.9 * availableMemoryBytes()) return kErrorMemory;
        id_.a = const_cast<double*>(values);
        silence();
        // Workspace estimates can fall short when pivots are delayed; grow the
        // relaxation and try again before reporting a memory failure.
        for (int attempt = 0; attempt < 4; ++attempt) {
            id_.ICNTL(14) = 30 << attempt;
            id_.job = 2;
            {
                FactorizationRunning running;
                BlasThreads threads(blasThreadsForFactorization(flops_));
                if (!call("factorization")) return kErrorStopped;
            }
            if (id_.INFOG(1) != -8 && id_.INFOG(1) != -9 && id_.INFOG(1) != -14 && id_.INFOG(1) != -15 &&
                id_.INFOG(1) != -17 && id_.INFOG(1) != -20)
                break;
        }
        const int error = mapInfo();
        if (error != kErrorNone) return error;
        factorized_ = true;
        // Negative pivots: by Sylvester's law of inertia, the number of negative
        // eigenvalues of the matrix.
        iparm[22] = id_.INFOG(12);
        iparm[21] = n_ - id_.INFOG(12) - id_.INFOG(28);
        return kErrorNone;
    }

    int solve(double* rhs, int nrhs) override {
        if (!factorized_) return kErrorInput;
        silence();
        id_.rhs = rhs;
        id_.nrhs = nrhs;
        id_.lrhs = n_;
        id_.ICNTL(20) = 0;
        id_.ICNTL(21) = 0;
        id_.ICNTL(10) = 0;  // refinement is done by the caller
        id_.job = 3;
        bool done;
        {
            BlasThreads threads(1);
            done = call("solution");
        }
        id_.rhs = nullptr;
        if (!done) return kErrorStopped;
        return mapInfo();
    }

    void releaseFactor() override { factorized_ = false; }
    bool analysed() const override { return analysed_; }
    bool factorized() const override { return factorized_; }

private:
    // Runs the job set in id_.job; false when stopped while waiting for the turn.
    bool call(const char* stage = nullptr) {
        MumpsTurn turn(stage);
        if (!turn.locked()) return false;
        dmumps_c(&id_);
        return true;
    }

    void silence() {
        id_.ICNTL(1) = -1;
        id_.ICNTL(2) = -1;
        id_.ICNTL(3) = -1;
        id_.ICNTL(4) = 0;
    }

    int mapInfo() const {
        const int code = id_.INFOG(1);
        if (code >= 0) return kErrorNone;
        switch (code) {
            case -5: case -7: case -8: case -9: case -11: case -13: case -14: case -15: case -17: case -19:
            case -20:
                return kErrorMemory;
            case -6: case -10:
                return kErrorZeroPivot;
            case -2: case -3: case -16:
                return kErrorInput;
            case -51:
                return kErrorOverflow;
            default:
                return kErrorInternal;
        }
    }

    DMUMPS_STRUC_C id_{};
    bool initialised_ = false;
    bool analysed_ = false;
    bool factorized_ = false;
    int n_ = 0;
    const UpperPattern* pattern_ = nullptr;
    std::vector<int> irn_, jcn_, order_;
    double estimatedBytes_ = 0.0;
    double flops_ = 0.0;
};

#undef ICNTL
#undef INFO
#undef INFOG
#undef RINFOG

}  // namespace

DirectSolver* newMumpsSolver() { return new LdltSolver(); }

}  // namespace mathlib::detail
