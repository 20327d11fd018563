// The generalised symmetric eigenproblem K x = lambda B x of the two eigen
// analyses: B is the mass matrix (natural frequencies, positive
// semidefinite) or the stored negated geometric stiffness (buckling,
// indefinite); K is always the stiffness and positive definite.
//
// Sparse storage: the interval eigensolver of the math library returns every
// eigenpair inside [lower, upper] when its subspace can hold them. Its cost
// grows with the subspace, so a caller that wants the lowest modes first finds
// an upper limit whose interval holds those modes and few more: by Sylvester's
// law of inertia the number of negative pivots of K - s B is the number of
// eigenvalues below s (K positive definite), so each trial shift costs one
// numerical factorisation on a private solver instance, which leaves the
// stiffness factorisation of the static and preload solutions alone.
//
// Dense storage: LAPACK's dsygvx, which needs its second matrix positive
// definite: the mass for natural frequencies, and for buckling the stiffness
// with the reciprocal problem (-K_G) z = mu K z, lambda = 1 / mu.
#include <lapacke.h>
#include <omp.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "Parallel.h"
#include "Zelto.h"
#include "outside/mathlib.h"
#include "outside/omp_team.h"
#include "outside/timer.h"
#include "outside/thread_limit.h"

namespace ZELTO {

namespace {

std::string printfText(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Releases a private sparse solver instance (valid also on one never used).
void releaseInstance(void* handle[64], int* iparm) {
    mathlib::ProgressScope noHook(nullptr, nullptr);
    const int maxfct = 1, mnum = 1, mtype = -2, phase = -1, n = 0, nrhs = 0, msglvl = 0;
    int perm = 0, error = 0;
    mathlib::pardiso(handle, &maxfct, &mnum, &mtype, &phase, &n, nullptr, nullptr, nullptr, &perm, &nrhs, iparm,
                     &msglvl, nullptr, nullptr, &error);
}

// Lets go of the factor of a solver instance, keeping its analysis (and the
// control array, with the inertia of the factorization in iparm[22]).
void releaseFactorValues(void* handle[64], int* iparm) {
    mathlib::ProgressScope noHook(nullptr, nullptr);
    const int maxfct = 1, mnum = 1, mtype = -2, phase = 0, n = 0, nrhs = 0, msglvl = 0;
    int perm = 0, error = 0;
    mathlib::pardiso(handle, &maxfct, &mnum, &mtype, &phase, &n, nullptr, nullptr, nullptr, &perm, &nrhs, iparm,
                     &msglvl, nullptr, nullptr, &error);
}

}  // namespace

// ---- Texts shared by the eigen analyses ----------------------------------------------

std::string Zelto::taskLine(const char* label, const std::string& value) {
    std::string line = std::string("  ") + label;
    if (line.size() < 32) line.resize(32, ' ');
    return line + value;
}

std::string Zelto::versionLine() {
    char buildDate[9];
    getZeltoCoreBuildDate(buildDate);
    return taskLine("Zelto version:",
                    std::string(getZeltoCoreVersion()) + "." + getZeltoCoreSubversion() + "." + buildDate);
}

std::string Zelto::fixedText(double value) { return printfText("%f", value); }

// ---- Mode counts ---------------------------------------------------------------------

Zelto::ModeCountContext::~ModeCountContext() {
    if (analysed) releaseInstance(handle, iparm);
}

void Zelto::releaseCountsLater(ModeCountContext& context) noexcept {
    finishCountsRelease();
    if (!context.analysed) return;
    struct Instance {
        void* handle[64];
        int iparm[64];
    };
    try {
        auto instance = std::make_unique<Instance>();
        std::copy_n(context.handle, 64, instance->handle);
        std::copy_n(context.iparm, 64, instance->iparm);
        countsRelease = std::thread([instance = std::move(instance)] { releaseInstance(instance->handle, instance->iparm); });
    } catch (...) {
        return;  // the context's destructor releases it
    }
    std::fill_n(context.handle, 64, nullptr);
    context.analysed = false;
}

void Zelto::finishCountsRelease() noexcept {
    if (!countsRelease.joinable()) return;
    try {
        countsRelease.join();
    } catch (...) {
    }
}

ZELTO_ERROR Zelto::countModesBelow(ModeCountContext& context, double shift, int* count) {
    *count = 0;
    if (shift == 0.0 || std::isnan(shift) || (context.nonNegativeOnly && shift < 0.0)) return ERR_NONE;
    const int error = factorShifted(context, shift);
    return finishCount(context, shift, error, count);
}

int Zelto::analyseCounts(ModeCountContext& context) const {
    // Counts run to their end: no progress, no stop.
    mathlib::ProgressScope noHook(nullptr, nullptr);
    const int n = numEquations;
    const int maxfct = 1, mnum = 1, mtype = -2, msglvl = 0, nrhs = 0;
    int perm = 0, error = 0;
    std::fill(context.iparm, context.iparm + 64, 0);
    context.iparm[0] = 1;   // settings supplied
    context.iparm[1] = 3;   // parallel nested-dissection ordering
    context.iparm[9] = 8;   // pivot perturbation 1e-8
    context.iparm[10] = 0;  // no scaling
    context.iparm[12] = 0;  // no weighted matching
    context.iparm[20] = 1;  // Bunch-Kaufman pivoting
    const int phase = 11;   // the pattern only
    mathlib::pardiso(context.handle, &maxfct, &mnum, &mtype, &phase, &n, stiffnessValues.data(), csrRowStart.data(),
                     csrColumns.data(), &perm, &nrhs, context.iparm, &msglvl, nullptr, nullptr, &error);
    context.analysed = true;
    return error;
}

int Zelto::factorShifted(ModeCountContext& context, double shift, const std::atomic<bool>* abandon) const {
    if (countFactorizationForTesting)
        if (const std::optional<int> error = countFactorizationForTesting(shift)) return *error;
    if (!context.analysed)
        if (const int error = analyseCounts(context)) return error;
    const int n = numEquations;
    const std::size_t nnz = static_cast<std::size_t>(csrRowStart[static_cast<std::size_t>(n)] - 1);
    context.shifted.resize(nnz);
    for (std::size_t q = 0; q < nnz; ++q) context.shifted[q] = stiffnessValues[q] - shift * context.bValues[q];

    // Counts run to their end: no progress, no stop; one beside the estimate
    // ends when abandoned.
    auto abandoned = [](void* flag, int*, int*, char*, int) -> int {
        return static_cast<const std::atomic<bool>*>(flag)->load() ? -1 : 0;
    };
    mathlib::ProgressScope hook(abandon != nullptr ? +abandoned : nullptr,
                                const_cast<std::atomic<bool>*>(abandon));
    const int maxfct = 1, mnum = 1, mtype = -2, msglvl = 0, nrhs = 0;
    int perm = 0, error = 0;
    {
        const int phase = 22;
        mathlib::pardiso(context.handle, &maxfct, &mnum, &mtype, &phase, &n, context.shifted.data(),
                         csrRowStart.data(), csrColumns.data(), &perm, &nrhs, context.iparm, &msglvl, nullptr,
                         nullptr, &error);
    }
    return error;
}

ZELTO_ERROR Zelto::finishCount(ModeCountContext& context, double shift, int error, int* count) {
    *count = 0;
    if (error != 0) {
        const ZELTO_ERROR code = (error == mathlib::kErrorMemory || error == mathlib::kErrorMemoryOoc)
                                     ? ERR_NOT_ENOUGH_MEMORY
                                     : ERR_SYSTEM_SOLVER_PROBLEM;
        return report(code, reportSolverError(code, error, context.iparm));
    }
    *count = context.iparm[22];
    searchInertias.emplace_back(shift, *count);
    info("  " + std::to_string(*count) + " modes " + (context.formatter ? context.formatter(shift) : std::string()));
    if (!context.nonNegativeOnly && shift < 0.0) *count = -*count;
    return ERR_NONE;
}

namespace {

// The shift of the first trial count from the estimated lowest eigenvalues
// (ascending, `count` of them): midway between the target-th and the next one
// above it by more than rounding. Symmetric structures have double
// eigenvalues; midway between the two estimates of one, the count would be
// decided by rounding.
// With no such gap among the estimates (a multiple eigenvalue reaching past
// the last of them), a relative 1e-6 above the last: the count then takes
// every copy the estimate holds and is decided by no rounding.
double firstShift(const double* estimates, int count, int target) {
    const double below = estimates[target - 1];
    int k = target;
    while (k < count && !(estimates[k] - below > 1e-8 * std::fabs(below))) ++k;
    if (k == count) return estimates[count - 1] + 1e-6 * std::fabs(estimates[count - 1]);
    return 0.5 * (estimates[k - 1] + estimates[k]);
}

// The symbolic analysis of the counts' solver instance, made on a worker
// thread while the estimate iterates: it needs the pattern only, and both
// analyses take turns at the ordering (the estimate's comes first).
//
// The first count may run on the worker too, beside the last blocks of the
// estimate (requestCount): once the estimates around the count's shift have
// settled, the indefinite factorization (bound by arithmetic) takes part of
// the cores while the estimate's solutions (bound by memory bandwidth, and
// leaving most cores' arithmetic idle) go on with the rest. The count holds
// only if the estimate, once converged, puts exactly as many modes below its
// shift (findLowestModesRange checks); otherwise it is made again after the
// estimate, so the answer never depends on the moment it started.
class EarlyAnalysis {
public:
    EarlyAnalysis(const Zelto& solver, Zelto::ModeCountContext& context) : solver_(solver), context_(context) {}
    EarlyAnalysis(const EarlyAnalysis&) = delete;
    EarlyAnalysis& operator=(const EarlyAnalysis&) = delete;
    ~EarlyAnalysis() {
        abandonCount();
        finish();
    }

    // Starts the worker (without one the first count analyses); `forced`
    // (tests) also in a process held to one thread.
    void start(bool forced) {
        if (outside::threadLimit() < 2 && !forced) return;  // a process held to one thread: as without a worker
        try {
            worker_ = std::thread([this] { run(); });
        } catch (...) {
        }
    }
    bool running() const { return worker_.joinable(); }
    const Zelto::ModeCountContext* context() const { return &context_; }

    // The estimate iterates: its ordering is done, the worker's may begin.
    void estimateIterates() {
        if (iterating_) return;
        iterating_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            analyse_ = true;
        }
        wake_.notify_one();
    }

    // The analysis is done (and did not fail): the factor's size in bytes and
    // its operations are known (context.iparm[16] in KB, iparm[18] in MFLOP).
    bool analysed() const { return analysed_.load(); }
    // Waits for the analysis to end (tests that force the count beside).
    void waitForAnalysis() {
        std::unique_lock<std::mutex> lock(mutex_);
        analysisWake_.wait(lock, [this] { return analysisEnded_; });
    }

    // Asks the worker for the count at `shift` on `threads` threads, after its
    // analysis (the search's thread only, once).
    void requestCount(double shift, int threads) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            countShift_ = shift;
            countThreads_ = threads;
            count_ = true;
        }
        countRequested_ = true;
        wake_.notify_one();
    }
    bool countRequested() const { return countRequested_; }
    // The requested count's factorization has ended (any thread).
    bool countEnded() const { return countEnded_.load(); }
    // Ends a count under way at its factorization's next progress point.
    void abandonCount() { abandon_.store(true); }
    // The estimate has ended: a count that ends after it keeps its factor
    // for the search's end (the search is waiting for it).
    void estimateEnded() { estimateEnded_.store(true); }

    // Ends the wait of a worker that was never told to analyse, and joins it.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

    // After finish(): the analysis's error number when the worker's failed
    // (reported by the first count), 0 otherwise; rethrows what it threw.
    int error() const {
        if (failure_) std::rethrow_exception(failure_);
        return error_;
    }
    // After finish(): whether the requested count was made, and its shift
    // (its negative pivots in context.iparm[22]).
    bool counted() const { return countEnded_.load() && countError_ == 0 && !abandon_.load(); }
    double countShift() const { return countShift_; }

private:
    void run() {
        bool counting = false;
        try {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return analyse_ || done_; });
                if (!analyse_) {
                    analysisEnded_ = true;
                    return;
                }
            }
            if (!context_.analysed) error_ = solver_.analyseCounts(context_);
            if (error_ == 0) analysed_.store(true);
            endAnalysis();
            if (error_ != 0) return;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return count_ || done_; });
                if (!count_) return;
            }
            counting = true;
            {
                mathlib::ThreadShareScope share(countThreads_);
                countError_ = solver_.factorShifted(context_, countShift_, &abandon_);
            }
            // Only the inertia is kept: while the estimate still iterates, the
            // factor is let go here, so that the two factors are held at once
            // no longer than needed. Once the estimate has ended, the search
            // waits for this thread, and the factor goes with the counts'
            // instance after the search (releaseCountsLater).
            if (!estimateEnded_.load()) {
                releaseFactorValues(context_.handle, context_.iparm);
                std::vector<double>().swap(context_.shifted);
            }
            countEnded_.store(true);
        } catch (...) {
            // A count that threw is made again on the search's thread, which
            // then meets the failure itself; an analysis that threw is the
            // first count's failure.
            if (!counting) failure_ = std::current_exception();
            countError_ = -1;
            countEnded_.store(true);
            endAnalysis();
        }
    }
    void endAnalysis() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            analysisEnded_ = true;
        }
        analysisWake_.notify_all();
    }

    const Zelto& solver_;
    Zelto::ModeCountContext& context_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_, analysisWake_;
    bool analysisEnded_ = false;
    bool iterating_ = false;  // the search's thread only
    bool countRequested_ = false;
    bool analyse_ = false;
    bool done_ = false;
    bool count_ = false;
    double countShift_ = 0.0;
    int countThreads_ = 0;
    std::atomic<bool> analysed_{false};
    std::atomic<bool> countEnded_{false};
    std::atomic<bool> abandon_{false};
    std::atomic<bool> estimateEnded_{false};
    // Written by the worker, read after the join.
    int error_ = 0;
    int countError_ = 0;
    std::exception_ptr failure_;
};

// The estimate's watch that starts the first count beside its last blocks:
// once the two estimates on either side of the count's shift (firstShift)
// move between blocks by less than kSettled of the gap between them, the
// worker factorizes at that shift on half the idle cores, and the estimate's
// solutions keep the other half until the count ends. The two factors are
// then held at once: the count goes beside only when its factor, as the
// analysis sizes it, takes at most a quarter of the memory left. Runs beside
// this one (the window's Run All) were admitted by estimates that do not
// hold that second factor; at a quarter they keep their room.
//
// On the 103 530-equation block (20 modes, 16 threads) the pair around the
// shift moved by 0.37, 0.34, 0.028 and 0.002 of their gap over blocks 8 to 11
// of 20; at 0.05 the count starts at block 10 and ends with the run's last
// block, its factorization on 8 threads beside the solutions taking about
// 1.2 s against 0.86 s alone, each block 0.125 s against 0.095 s.
struct ConcurrentCount {
    // Below this many operations (about 0.15 s of factorization on 16
    // threads, a block or two of the estimate) the count is made after the
    // estimate: its factor beside the estimate's would cost memory for little.
    static constexpr double kLeastMflop = 2e4;
    static constexpr double kSettled = 0.05;
    EarlyAnalysis* early;
    Zelto* solver;
    int target;
    double floor;
    std::vector<double> previous;
    std::optional<mathlib::ThreadShareScope> share;

    static void blockDone(void* context, const double* estimates, int count, int) {
        auto& w = *static_cast<ConcurrentCount*>(context);
        try {
            w.next(estimates, count);
        } catch (...) {
            // Without the count beside, the search goes on as before.
        }
    }

    void next(const double* estimates, int count) {
        EarlyAnalysis& e = *early;
        if (e.countRequested()) {
            if (share && e.countEnded()) share.reset();
            return;
        }
        const double s = firstShift(estimates, count, target);
        int k = 0;
        while (k < count && estimates[k] < s) ++k;
        const bool settled = !previous.empty() && k > 0 && k < count && s > floor &&
                             std::max(std::abs(previous[k - 1] - estimates[k - 1]), std::abs(previous[k] - estimates[k])) <
                                 kSettled * (estimates[k] - estimates[k - 1]);
        previous.assign(estimates, estimates + count);
        const bool forced = solver->concurrentCountForTesting.value_or(false);
        if (settled && forced) e.waitForAnalysis();
        if (!settled || !e.analysed()) return;
        const Zelto::ModeCountContext& c = *e.context();
        const double need = 1024.0 * std::max(c.iparm[16], 0);
        if (!forced && c.iparm[18] < kLeastMflop) return;
        if (!(4.0 * need < mathlib::availableMemory())) return;
        // Half the idle cores each (the threads the search would use alone).
        // Below eight the count waits for the estimate: at four threads (two
        // and two) the range search took as long as with the count after it
        // (103 530-equation block 8.53 against 8.83 s, 55 062 equations 3.84
        // against 3.72 s, the cover panel 8.94 against 8.90 s), and held the
        // second factor for nothing.
        const int threads =
            forced ? std::max(2, outside::threadLimit()) : std::min(mathlib::idleCoreCount(), outside::threadLimit());
        if (threads < (forced ? 2 : 8)) return;
        const int countThreads = threads / 2;
        const double shift = solver->concurrentCountShiftForTesting ? solver->concurrentCountShiftForTesting(s) : s;
        share.emplace(threads - countThreads);
        e.requestCount(shift, countThreads);
    }
};

}  // namespace

namespace {
// The least Lanczos basis of a buckling range search's estimate (its
// vectors, 8 bytes an equation each, are in the run's memory estimate).
constexpr int kBucklingLeastBasis = 100;
}  // namespace

ZELTO_ERROR Zelto::findLowestModesRange(bool nonNegativeOnly, const double* bValues, int numModes, double lower,
                                        double* upper, int* count, const ShiftFormatter& formatter) {
    finishCountsRelease();
    searchInertias.clear();
    searchInertiaB = bValues;
    ModeCountContext context;
    context.nonNegativeOnly = nonNegativeOnly;
    context.solver = this;
    context.bValues = bValues;
    context.formatter = formatter;

    int count0 = 0;
    if (ZELTO_ERROR code = countModesBelow(context, lower, &count0)) return code;
    if (numModes <= 0) {
        int c = 0;
        if (ZELTO_ERROR code = countModesBelow(context, *upper, &c)) return code;
        *count = c - count0;
        return ERR_NONE;
    }

    // First trial: the smallest Rayleigh quotient of a unit vector, an upper
    // bound of the lowest eigenvalue.
    const int n = numEquations;
    double e = 0.0;
    for (int i = 0; i < n; ++i) {
        const std::size_t q = static_cast<std::size_t>(csrRowStart[static_cast<std::size_t>(i)] - 1);
        if (csrColumns[q] != i + 1) continue;
        const double kii = stiffnessValues[q], bii = bValues[q];
        if (kii > 0.0 && bii > 0.0) {
            const double ratio = kii / bii;
            if (ratio > 0.0 && (e == 0.0 || ratio < e)) e = ratio;
        }
    }
    const double floor = std::max(0.0, lower);
    if (!(e > floor)) e = floor > 0.0 ? 2.0 * floor : 1.0;

    const int margin = std::max(numModes / 2, 4);
    // A better first trial: just above the wanted count, estimated by one
    // Cholesky factorisation of K - lower B and a Lanczos run. The smallest
    // diagonal ratio above bounds only the lowest eigenvalue, and for a solid
    // model lies so far up the spectrum that the search needed five or six
    // counts (each one indefinite factorisation) to come back down; from the
    // estimate it needs one, which confirms the estimate. A model where
    // K - lower B is not positive definite (a free structure from lower
    // limit 0) is estimated from just below.
    // The estimate converges the wanted modes and kEstimateBeyond more, so
    // that the first trial falls in a gap above the wanted count even when a
    // double or triple eigenvalue straddles it, and for natural frequencies
    // the eigensolver takes the converged modes as its answer. Each mode the
    // estimate converges costs iterations: on a 55k hexahedral block the
    // estimate of 31 modes (the whole accepted band) took 26 block solutions,
    // of 23 modes 20.
    //
    // The counts' analysis runs on a worker thread while the estimate
    // iterates (EarlyAnalysis).
    constexpr int kEstimateBeyond = 3;
    const int target = numModes;
    EarlyAnalysis early(*this, context);
    bool earlyCount = false;  // the first trial's count was made beside the estimate
    if (lower >= 0.0 && numModes + kEstimateBeyond <= n - 2) {
        const int estimated = numModes + kEstimateBeyond;
        early.start(concurrentCountForTesting.value_or(false));
        std::vector<double> estimates(static_cast<std::size_t>(estimated));
        // The estimate answers a stop request (and holds during a pause); the
        // analysis, when under way, runs to its end and is waited for.
        // Its iteration steps advance the progress over most of the search's
        // phase (from the progress at its start to `phaseEnd`, which the
        // analysis set); the counts after it take the rest.
        struct EstimateHook {
            Zelto* solver;
            EarlyAnalysis* early;
            float start, end;
        } estimateHook{this, &early, progress.load(), std::max(progress.load(), phaseEnd)};
        auto hook = [](void* context, int*, int* step, char* stage, int length) -> int {
            auto& h = *static_cast<EstimateHook*>(context);
            Zelto& s = *h.solver;
            if (std::string_view(stage, static_cast<std::size_t>(length)) == "eigensolver") {
                h.early->estimateIterates();
                if (step) {
                    const float done = 0.8f * static_cast<float>(std::clamp(*step, 0, 100)) / 100.0f;
                    const float v = h.start + (h.end - h.start) * done;
                    if (v > s.progress.load()) s.progress.exchange(v);
                }
            }
            if (s.stopSignalled.load()) return -1;
            if (s.checkRunState(false) < 0) {
                s.stopSignalled.exchange(true);
                return -1;
            }
            return 0;
        };
        mathlib::ProgressScope hookScope(hook, &estimateHook);
        const bool extended = extendedEigenArithmetic();
        ConcurrentCount concurrent{&early, this, target, floor, {}, {}};
        mathlib::EstimateWatch watch;
        // Buckling: the members of a structure that are alike (the diagonals
        // of a braced tower, the bays of a stiffened panel) buckle at nearly
        // the same load, and the lowest modes lie in a dense cluster. A
        // tower of 6 x 6 nodes a level and 100 levels (21 600 equations, 8 of
        // its 10 lowest modes within 0.25 %) took 18.9 s in the range search
        // with the basis of 46 vectors, 5.8 s with 100 and 3.4 s with 200
        // (4 threads); 300 levels 54 s against 23 s with 100. Shell cylinders
        // and hexahedral blocks without such clusters took the same time.
        if (!nonNegativeOnly) watch.leastBasis = kBucklingLeastBasis;
        if (early.running() && concurrentCountForTesting.value_or(true)) {
            watch.blockDone = &ConcurrentCount::blockDone;
            watch.context = &concurrent;
        }
        int status = mathlib::estimateLowestEigenvalues(n, stiffnessValues.data(), bValues, csrRowStart.data(),
                                                        csrColumns.data(), lower, estimated, estimates.data(), extended,
                                                        &watch);
        if (status == -4 && lower == 0.0 && nonNegativeOnly)
            status = mathlib::estimateLowestEigenvalues(n, stiffnessValues.data(), bValues, csrRowStart.data(),
                                                        csrColumns.data(), -1e-3 * e, estimated, estimates.data(),
                                                        extended, &watch);
        early.estimateEnded();
        concurrent.share.reset();
        if (status != 0) early.abandonCount();
        if (status == mathlib::kFeastStopped) {
            early.finish();
            return ERR_NONE;
        }
        const double guess = firstShift(estimates.data(), estimated, target);
        if (status == 0 && std::isfinite(guess) && guess > floor) e = guess;
        early.finish();
        // The count beside the estimate holds when the converged estimates put
        // exactly its number of modes below its shift, at least one above, and
        // none within rounding of it; else the count is made at the guess.
        if (status == 0 && early.counted() && std::isfinite(guess) && guess > floor) {
            const double s = early.countShift();
            const int below = static_cast<int>(std::count_if(estimates.begin(), estimates.end(),
                                                             [&](double v) { return v < s; }));
            const bool near = std::any_of(estimates.begin(), estimates.end(),
                                          [&](double v) { return std::abs(v - s) <= 1e-6 * std::abs(s); });
            if (s > floor && !near && below < estimated && below == context.iparm[22] - count0) {
                e = s;
                earlyCount = true;
            }
        }
    }
    early.finish();
    // A failed analysis on the worker is reported by the first count.
    if (const int error = early.error()) {
        int c = 0;
        return finishCount(context, e, error, &c);
    }
    double g = 0.75;
    bool haveLower = false, haveUpper = false;
    double lowerBracket = 0.0, upperBracket = 0.0;
    int stagnation = 0, slowShrink = 0, previousCount = 0, previousEnough = 0;
    bool enoughSeen = false, success = false, failed = false;
    int rememberedCount = 0;

    for (int trial = 0; trial < 40; ++trial) {
        int c = 0;
        if (trial == 0 && earlyCount) {
            if (ZELTO_ERROR code = finishCount(context, e, 0, &c)) return code;
        } else if (ZELTO_ERROR code = countModesBelow(context, e, &c)) {
            return code;
        }
        const int v = c - count0;
        bool bisect = false;
        double next = e;
        if (v >= numModes) {
            slowShrink = (haveUpper && 10LL * v >= 9LL * previousEnough) ? slowShrink + 1 : 0;
            *upper = e;
            rememberedCount = c;
            previousEnough = v;
            enoughSeen = true;
            if (v <= numModes + margin) {
                success = true;
                break;
            }
            upperBracket = e;
            haveUpper = true;
            if (haveLower) {
                bisect = true;
            } else {
                double f = std::min(std::pow(static_cast<double>(numModes) / v, (slowShrink + 1) / g), 0.67);
                f = std::max(f, 0.0001);
                next = f * e;
                if (!(next > floor)) next = 0.5 * (e + floor);
            }
        } else {
            if (haveLower && previousCount < v && previousCount > 0) {
                const double growth = std::log(static_cast<double>(v) / previousCount) / std::log(e / lowerBracket);
                if (std::isfinite(growth)) g = std::clamp(growth, 0.25, 2.0);
            }
            if (haveLower && !haveUpper && v == previousCount) {
                if (++stagnation >= 8) {
                    failed = true;
                    break;
                }
            } else {
                stagnation = 0;
            }
            lowerBracket = e;
            haveLower = true;
            if (haveUpper) {
                previousCount = v;
                bisect = true;
            } else {
                double f = std::pow((margin * 0.25 + numModes) / std::max(v, 1), 1.0 / g);
                f = std::clamp(f, 1.5, 1000.0);
                next = f * e;
                previousCount = v;
            }
        }
        if (bisect) {
            if (upperBracket / lowerBracket < 1.000000001) break;
            next = std::sqrt(upperBracket * lowerBracket);
        }
        e = next;
    }
    if (!failed && !success && enoughSeen) success = true;
    if (!success) {
        std::string detail = errorDetail ? errorDetail(ERR_NO_EIGENVALUES_IN_INTERVAL) : std::string();
        if (detail.empty()) detail = ": the range of the requested number of lowest modes was not found";
        return report(ERR_NO_EIGENVALUES_IN_INTERVAL, detail);
    }
    *count = rememberedCount - count0;
    if (phaseEnd > progress.load()) progress.exchange(phaseEnd);
    early.finish();
    releaseCountsLater(context);
    return ERR_NONE;
}

// ---- Residual check -----------------------------------------------------------------

double Zelto::diagonalRatioScale(const double* bValues) const {
    const std::size_t n = static_cast<std::size_t>(numEquations);
    double scale = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t q = storageSystem == SPARSE ? static_cast<std::size_t>(csrRowStart[i] - 1) : i * n + i;
        if (storageSystem == SPARSE && csrColumns[q] != static_cast<int>(i) + 1) continue;
        const double k = stiffnessValues[q], b = bValues[q];
        if (b != 0.0 && std::isfinite(k / b)) scale = std::max(scale, std::abs(k / b));
    }
    return scale;
}

double Zelto::computeMaxResidual(const double* bValues, const double* eigenvalues, const double* eigenvectors,
                                 int numModes, double floor, int* worstMode) const {
    const std::size_t n = static_cast<std::size_t>(numEquations);
    std::vector<double> residuals(static_cast<std::size_t>(std::max(numModes, 0)), 0.0);
    auto residualOf = [&](int k, double* y, double* z) {
        const double* x = eigenvectors + static_cast<std::size_t>(k) * n;
        multiplySystemMatrix(stiffnessValues.data(), x, y);
        multiplySystemMatrix(bValues, x, z);
        const double lambda = eigenvalues[k];
        double rr = 0.0, zz = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double r = y[i] - lambda * z[i];
            rr += r * r;
            zz += z[i] * z[i];
        }
        residuals[static_cast<std::size_t>(k)] =
            zz > 0.0 ? std::sqrt(rr / zz) / std::max(std::abs(lambda), floor) : 0.0;
    };
    if (storageSystem == SPARSE && numModes > 1 && static_cast<long long>(n) >= kParallelMinimum) {
        // A mode a thread, the sparse products on one thread each: products
        // on threads that added the mirrored entries atomically cost more
        // than the products themselves (0.28 s for 25 modes of a 332 935-
        // equation shell model).
        ParallelFailure failure;
#pragma omp parallel num_threads(mathlib::ompTeam(std::min(numModes, assemblyThreads())))
        {
            std::vector<double> y, z;
            try {
                y.resize(n);
                z.resize(n);
            } catch (...) {
                failure.capture();
            }
#pragma omp for schedule(dynamic, 1)
            for (int k = 0; k < numModes; ++k) {
                if (failure.failed()) continue;
                try {
                    residualOf(k, y.data(), z.data());
                } catch (...) {
                    failure.capture();
                }
            }
        }
        failure.rethrow();
    } else {
        std::vector<double> y(n), z(n);
        for (int k = 0; k < numModes; ++k) residualOf(k, y.data(), z.data());
    }
    double worst = 0.0;
    if (worstMode) *worstMode = -1;
    for (int k = 0; k < numModes; ++k) {
        const double residual = residuals[static_cast<std::size_t>(k)];
        if (k == 0 || residual > worst) {
            worst = residual;
            if (worstMode) *worstMode = k;
        }
    }
    return worst;
}

// ---- Eigen solution ----------------------------------------------------------------

ZELTO_ERROR Zelto::reportEigenFailure(int infoCode) {
    ZELTO_ERROR code = ERR_SYSTEM_SOLVER_PROBLEM;
    switch (infoCode) {
        case 3: code = ERR_TOO_FEW_MODES_REQUESTED; break;
        case 1: code = ERR_NO_EIGENVALUES_IN_INTERVAL; break;
        case -1: code = ERR_NOT_ENOUGH_MEMORY; break;
        default: code = ERR_SYSTEM_SOLVER_PROBLEM; break;
    }
    std::string detail = errorDetail ? errorDetail(code) : std::string();
    if (detail.empty()) {
        if (code == ERR_NOT_ENOUGH_MEMORY)
            detail = reportSolverError(code, infoCode);
        else if (code == ERR_SYSTEM_SOLVER_PROBLEM)
            detail = ": eigenvalue solver error " + std::to_string(infoCode);
    }
    return report(code, detail);
}

ZELTO_ERROR Zelto::solveEigenproblem(std::vector<double>& bValues, int numModes, double lower, double upper,
                                     int* numFound, std::vector<double>& eigenvalues, DenseMatrix& eigenvectors,
                                     int subspaceSize, bool frequencyForm) {
    info("Solving generalized eigenvalue problem...");
    Timer timer(true);
    timer.tic();
    stopSignalled.exchange(runState.load() == RUN_STATE_STOP);
    *numFound = 0;

    const int n = numEquations;
    if (numModes > n) {
        info("Number of requested modes exceeds number of DOFs. Number of requested modes is reduced to number of "
             "DOFs.");
        numModes = n;
    }

    // The counts of a range search serve this solution only.
    struct SearchCountsGuard {
        Zelto& z;
        ~SearchCountsGuard() {
            z.fpm[120] = z.fpm[121] = z.fpm[122] = z.fpm[123] = z.fpm[124] = 0;
            z.searchInertias.clear();
            z.searchInertiaB = nullptr;
        }
    } searchCountsGuard{*this};

    phaseStart = progress.load();
    const bool sparse = storageSystem == SPARSE;
    LibraryProgress call{this, sparse ? 3 : 1, 0, -1};
    if (printGaugeline) gaugeText(gaugeline.initialize());

    int m = 0;
    int infoCode = 0;
    const std::size_t nn = static_cast<std::size_t>(n);
    {
        mathlib::ProgressScope scope(&Zelto::solverProgressCallback, &call);
        if (sparse) {
            int m0 = subspaceSize > 0 ? subspaceSize : 2 * numModes;
            m0 = std::clamp(m0, 1, n);
            fpm[2] = 3;
            // The range search counted at this upper limit already; a mass
            // matrix is positive semidefinite, which lets the eigensolver take
            // the search's estimate when it holds the interval's modes.
            fpm[120] = 0;
            fpm[122] = frequencyForm ? 1 : 0;
            // Buckling from zero: K itself, the preload's factorized stiffness.
            fpm[124] = !frequencyForm && lower == 0.0 ? 1 : 0;
            fpm[123] = extendedEigenArithmetic() ? 1 : 0;
            if (searchInertiaB == bValues.data())
                for (const auto& [shift, negative] : searchInertias)
                    if (shift == upper) {
                        fpm[120] = 1;
                        fpm[121] = negative;
                    }
            double epsout = 0.0;
            int loop = 0;
            auto runLibrary = [&] {
                epsout = 0.0;
                loop = 0;
                mathlib::dfeast_scsrgv("U", &n, stiffnessValues.data(), csrRowStart.data(), csrColumns.data(),
                                       bValues.data(), csrRowStart.data(), csrColumns.data(), fpm, &epsout, &loop,
                                       &lower, &upper, &m0, eigenvalues.data(), eigenvectors.values.data(), &m,
                                       eigenResiduals.data(), &infoCode);
            };
            auto sizeArrays = [&] {
                eigenvalues.assign(static_cast<std::size_t>(m0), 0.0);
                eigenvectors.resize(m0, n, true);
                eigenResiduals.assign(nn, 0.0);
            };
            sizeArrays();
            // Without the search's count at this limit the eigensolver
            // factorizes: the last search's factor is gone by then.
            if (fpm[120] != 1) finishCountsRelease();
            runLibrary();
            finishCountsRelease();

            // A subspace nearly filled by the modes found may have missed
            // some: search again with a larger one.
            for (int growth = 1; !stopSignalled.load(); ++growth) {
                if ((infoCode == 0 && 3 * m <= 2 * m0) || (infoCode != 0 && infoCode != 3) || m0 >= n) break;
                if (growth > 3) {
                    if (!(infoCode == 0 && m < m0)) infoCode = 3;
                    break;
                }
                m0 = std::min(n, std::max(2 * m0, 2 * m));
                info("Modes found fill too much of the search subspace: searching again with a subspace of " +
                     std::to_string(m0));
                sizeArrays();
                runLibrary();
            }

            if (infoCode == 0 && !stopSignalled.load() && m > 0) {
                double largest = 0.0;
                for (int k = 0; k < m; ++k) largest = std::max(largest, std::abs(eigenvalues[static_cast<std::size_t>(k)]));
                // The floor stands for |lambda| near zero (rigid-body modes),
                // where rounding of the order eps |K| / |B| is all the residual
                // there is. It must stay below the eigenvalues found, or a
                // wrong low mode of a wide interval passes unseen.
                const double a = largest * 0.001;
                const double b = std::max(std::abs(lower), std::abs(upper)) * 1e-6;
                const double c = diagonalRatioScale(bValues.data()) * 1e-9;
                double floor = c > 0.0 ? c : (b > 0.0 && std::isfinite(b)) ? std::min(a, b) : a;
                if (!(floor > 0.0)) floor = 1e-300;
                int worst = -1;
                double r = computeMaxResidual(bValues.data(), eigenvalues.data(), eigenvectors.values.data(), m,
                                              floor, &worst);
                if (r > 0.02) {
                    info("Mode " + std::to_string(worst + 1) + " not converged (relative residual " +
                         printfText("%f", r) + "): solving again with a tighter criterion");
                    const int savedCriterion = fpm[2];
                    fpm[2] = std::max(fpm[2] + 2, 5);
                    fpm[4] = 1;
                    runLibrary();
                    fpm[4] = 0;
                    fpm[2] = savedCriterion;
                    if (infoCode == 0 && !stopSignalled.load() && m > 0) {
                        r = computeMaxResidual(bValues.data(), eigenvalues.data(), eigenvectors.values.data(), m,
                                               floor, &worst);
                        if (r > 0.02) {
                            mathlib::ProgressScope noHook(nullptr, nullptr);
                            return report(ERR_EIGENMODE_NOT_CONVERGED,
                                          ": mode " + std::to_string(worst + 1) + ", relative residual " +
                                              printfText("%f", r) +
                                              ". Narrow the eigenvalue range to the modes sought, or use dense "
                                              "storage for a small model");
                        }
                    }
                }
            }
            m = std::min(m, numModes);
        } else {
            eigenvalues.assign(nn, 0.0);
            eigenvectors.resize(n, n, true);
            eigenFailIndices.assign(nn, 0);
            int thread = 0, step = 0;
            char stage[] = "dense";
            const int stageLength = static_cast<int>(sizeof stage - 1);
            // Direct LAPACK calls: their BLAS work buffer first.
            const mathlib::BlasCallerScope blas;
            if (!blas.held()) return report(ERR_NOT_ENOUGH_MEMORY, reportSolverError(ERR_NOT_ENOUGH_MEMORY, 0));
            if (solverProgressCallback(&call, &thread, &step, stage, stageLength) == 0) {
                double* K = stiffnessValues.data();
                double* B = bValues.data();
                // The library overwrites both matrices, whatever its outcome.
                stiffnessAssembled = massAssembled = geometricStiffnessAssembled = stiffnessFactorized = false;
                if (frequencyForm && lower > 0.0) {
                    infoCode = LAPACKE_dsygvx(LAPACK_ROW_MAJOR, 1, 'V', 'V', 'U', n, K, n, B, n, lower, upper, 1, 1,
                                              0.0, &m, eigenvalues.data(), eigenvectors.values.data(), n,
                                              eigenFailIndices.data());
                    m = std::min(m, numModes);
                } else if (frequencyForm) {
                    infoCode = LAPACKE_dsygvx(LAPACK_ROW_MAJOR, 1, 'V', 'I', 'U', n, K, n, B, n, 0.0, 0.0, 1,
                                              std::max(numModes, 1), 0.0, &m, eigenvalues.data(),
                                              eigenvectors.values.data(), n, eigenFailIndices.data());
                    if (infoCode == 0) {
                        int kept = 0;
                        while (kept < m && !(eigenvalues[static_cast<std::size_t>(kept)] > upper)) ++kept;
                        m = kept;
                    }
                } else {
                    // (-K_G) z = mu K z for every mu; lambda = 1 / mu.
                    int all = 0;
                    infoCode = LAPACKE_dsygvx(LAPACK_ROW_MAJOR, 1, 'V', 'A', 'U', n, B, n, K, n, 0.0, 0.0, 1, 1,
                                              0.0, &all, eigenvalues.data(), eigenvectors.values.data(), n,
                                              eigenFailIndices.data());
                    m = 0;
                    if (infoCode == 0) {
                        double largest = 0.0;
                        for (int k = 0; k < all; ++k)
                            largest = std::max(largest, std::abs(eigenvalues[static_cast<std::size_t>(k)]));
                        std::vector<std::pair<double, int>> pairs;
                        for (int k = 0; k < all; ++k) {
                            const double mu = eigenvalues[static_cast<std::size_t>(k)];
                            if (!(std::abs(mu) > largest * 1e-12)) continue;
                            const double lambda = 1.0 / mu;
                            if (lower <= lambda && lambda <= upper) pairs.emplace_back(lambda, k);
                        }
                        std::sort(pairs.begin(), pairs.end());
                        if (static_cast<int>(pairs.size()) > numModes) pairs.resize(static_cast<std::size_t>(numModes));
                        DenseMatrix library = std::move(eigenvectors);
                        eigenvectors.resize(n, n, true);
                        // Scaled so that |phi^T (-K_G) phi| = 1 for the
                        // K-normalised vectors of the library.
                        for (std::size_t k = 0; k < pairs.size(); ++k) {
                            const double scale = std::sqrt(std::abs(pairs[k].first));
                            const std::size_t source = static_cast<std::size_t>(pairs[k].second);
                            for (std::size_t i = 0; i < nn; ++i)
                                eigenvectors.values[i * nn + k] = scale * library.values[i * nn + source];
                            eigenvalues[k] = pairs[k].first;
                        }
                        m = static_cast<int>(pairs.size());
                    }
                }
                step = n;
                solverProgressCallback(&call, &thread, &step, stage, stageLength);
            }
        }
    }
    *numFound = m;
    if (stopSignalled.load()) return ERR_NONE;

    // An interval without a mode is the same failure on both roads.
    if (infoCode == 0 && m == 0) infoCode = 1;
    if (infoCode == 0) {
        progress.exchange(phaseEnd);
        info(gaugeline.finalize());
        info("Done");
        info(timer.toc(true));
        info("");
        return ERR_NONE;
    }
    *numFound = 0;
    if (!sparse && infoCode != 1)
        return report(ERR_SYSTEM_SOLVER_PROBLEM, ": eigenvalue solver error " + std::to_string(infoCode));
    return reportEigenFailure(infoCode);
}

}  // namespace ZELTO
