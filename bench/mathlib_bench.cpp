// Benchmark of the math library layer on finite element matrices built here:
// hexahedral elasticity blocks (about 86k and 390k equations) and a flat shell
// plate. Reports factorization, solution, inertia count and 20-lowest-modes
// times, peak memory, the factorization rate as a fraction of the dense
// matrix-multiply rate measured in the same run, the stop latency during one
// large factorization, and the BLAS thread sweep behind the thread rule.
//
// Usage: mathlib_bench [hex86k] [hex390k] [plate] [sweep] [sweep86k] [stop] [factor] [rate] [product] [solve]
// [update]
// (default: all cases; "factor": only the Cholesky factorization of each case;
// "rate": only the best of three numerical factorizations of each case, with
// the supernodes' sizes; "product": the eigensolver's symmetric product of
// eight vectors on the hexahedral block and the plate, on one thread and on
// the threads the product takes; "solve": solutions of 1 and 8 right-hand
// sides with the Cholesky factor of peer_bench's 55k and 103k blocks on 1, 4
// and 16 threads, as factor bytes read per second against the machine's read
// bandwidth and as multiply-adds against dgemm; "update": the factorization's
// update kernel against the BLAS calls it replaces, on one thread)
#include "outside/mathlib.h"
#include "fe_models.h"
#include "internal.h"
#include "bench_util.h"

#include <cblas.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace fe_models;

namespace {

using bench::Clock;
using bench::ResetPeakResident;
using bench::SecondsSince;

// ---- measurements -------------------------------------------------------------

double denseRate() {
    const int n = 4000;
    std::vector<double> a(static_cast<size_t>(n) * n, 1.0), b(a.size(), 0.5), c(a.size(), 0.0);
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(), n);
    double best = 0;
    for (int r = 0; r < 3; ++r) {
        const auto t = Clock::now();
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(),
                    n);
        best = std::max(best, 2.0 * n * n * n / SecondsSince(t) * 1e-9);
    }
    return best;
}

double peakMemoryGb() { return bench::PeakResidentKiB() / (1024.0 * 1024.0); }

struct Handle {
    void* pt[64] = {};
    int iparm[64] = {};
    int mtype;
    explicit Handle(int type) : mtype(type) {
        iparm[0] = 1;
        iparm[1] = 3;
        iparm[5] = 1;
        iparm[9] = type == 2 ? 13 : 8;
        iparm[17] = iparm[18] = -1;
        iparm[20] = type == -2;
    }
    ~Handle() { call(-1, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr); }
    int call(int phase, int n, const double* a, const int* ia, const int* ja, int nrhs, double* b, double* x) {
        int maxfct = 1, mnum = 1, msglvl = 0, perm = 0, error = 0;
        mathlib::pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, a, ia, ja, &perm, &nrhs, iparm, &msglvl, b, x, &error);
        return error;
    }
    int call(int phase, const Csr& m, const double* a, int nrhs = 0, double* b = nullptr, double* x = nullptr) {
        return call(phase, m.n, a, m.ia.data(), m.ja.data(), nrhs, b, x);
    }
};

// Factorization time and rate of K with a forced BLAS thread count (0: rule).
double factorSeconds(const Csr& m, int threads, double* gflops) {
    mathlib::setBlasThreadsOverride(threads);
    Handle h(2);
    if (h.call(11, m, m.k.data()) != 0) return -1;
    const auto t = Clock::now();
    const int error = h.call(22, m, m.k.data());
    const double s = SecondsSince(t);
    mathlib::setBlasThreadsOverride(0);
    if (error != 0) return -1;
    *gflops = h.iparm[18] * 1e-3 / s;
    return s;
}

bool factorOnly = false;  // "factor": the Cholesky rows only
bool rateOnly = false;    // "rate": the best of three factorizations only

// The best of three numerical factorizations after one analysis (the rate
// counts the operations of the factor without the zeros that merged
// supernodes hold), and how the factor's columns fall into supernodes.
void factorRate(const char* name, const Csr& m, double dense) {
    mathlib::detail::UpperPattern pattern;
    std::unique_ptr<mathlib::detail::DirectSolver> solver(mathlib::detail::newCholeskySolver());
    int iparm[64] = {};
    if (mathlib::detail::readUpperPattern(m.n, m.ia.data(), m.ja.data(), 1, pattern) != 0) return;
    auto t = Clock::now();
    if (solver->analyse(pattern, 1, iparm) != 0) return;
    const double analysis = SecondsSince(t);
    const double flops = iparm[18] * 1e6;
    double best = 1e30, first = 0.0;
    for (int r = 0; r < 3; ++r) {
        t = Clock::now();
        if (solver->factorize(m.k.data(), 13, iparm) != 0) {
            std::printf("  factorization failed\n");
            return;
        }
        const double s = SecondsSince(t);
        if (r == 0) first = s;
        best = std::min(best, s);
    }
    const double rate = flops / best * 1e-9;
    std::printf("\n== %s: %d equations; analysis %.2f s, %.3g GFLOP, stored values %.3g; first factorization %.3f s "
                "(%.1f %% of dense), best of 3 %.3f s, %.1f GFLOP/s = %.1f %% of dense (%.0f GFLOP/s), threads %d\n",
                name, m.n, analysis, flops * 1e-9, iparm[16] * 1024.0 / 8.0, first,
                100 * flops / first * 1e-9 / dense, best, rate, 100 * rate / dense, dense,
                mathlib::detail::supernodalThreads(flops));
}

void runCase(const char* name, const Csr& m, double dense) {
    std::printf("\n== %s: %d equations, %zu stored entries (upper)\n", name, m.n, m.ja.size());
    ResetPeakResident();
    Handle h(2);
    auto t = Clock::now();
    int error = h.call(11, m, m.k.data());
    const double analysis = SecondsSince(t);
    t = Clock::now();
    if (error == 0) error = h.call(22, m, m.k.data());
    const double factor = SecondsSince(t);
    if (error != 0) {
        std::printf("  factorization failed: %d\n", error);
        return;
    }
    const double flops = h.iparm[18] * 1e6;
    const double rate = flops / factor * 1e-9;
    std::vector<double> b(m.n, 1.0), x(m.n);
    t = Clock::now();
    error = h.call(33, m, m.k.data(), 1, b.data(), x.data());
    const double solve = SecondsSince(t);
    std::printf("  Cholesky (CHOLMOD analysis with METIS, tree-parallel supernodal factorization): analysis %.2f s, "
                "factor %.2f s, solve %.3f s (%d refinement steps)\n",
                analysis, factor, solve, h.iparm[6]);
    std::printf("  factor: %.3g GFLOP, nnz(L) %.3g, %.1f GFLOP/s = %.1f %% of dense dgemm (%.0f GFLOP/s), threads %d\n",
                flops * 1e-9, static_cast<double>(h.iparm[17]), rate, 100 * rate / dense, dense,
                mathlib::detail::supernodalThreads(flops));
    std::printf("  peak memory after Cholesky: %.2f GB\n", peakMemoryGb());
    {
        // One solution with the factor (no refinement), of one right-hand side
        // and of eight at once as the eigensolver's block iteration makes
        // them: across the factor's tree and by CHOLMOD; best of five each.
        mathlib::detail::UpperPattern pattern;
        std::unique_ptr<mathlib::detail::DirectSolver> solver(mathlib::detail::newCholeskySolver());
        int iparm[64] = {};
        if (mathlib::detail::readUpperPattern(m.n, m.ia.data(), m.ja.data(), 1, pattern) == 0 &&
            solver->analyse(pattern, 1, iparm) == 0 && solver->factorize(m.k.data(), 13, iparm) == 0) {
            std::vector<double> rhs(8 * static_cast<std::size_t>(m.n));
            double seconds[2][2];
            for (int tree = 0; tree < 2; ++tree) {
                mathlib::detail::setTreeSolution(tree == 1);
                for (int wide = 0; wide < 2; ++wide) {
                    const int nrhs = wide ? 8 : 1;
                    double best = 1e30;
                    for (int repeat = 0; repeat < 5; ++repeat) {
                        for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] = std::sin(1.0 + static_cast<double>(i));
                        const auto start = Clock::now();
                        solver->solve(rhs.data(), nrhs);
                        best = std::min(best, SecondsSince(start));
                    }
                    seconds[tree][wide] = best;
                }
            }
            mathlib::detail::setTreeSolution(true);
            std::printf("  solution, 1 and 8 right-hand sides: across the tree %.3f s, %.3f s (%d threads); "
                        "CHOLMOD %.3f s, %.3f s\n",
                        seconds[1][0], seconds[1][1],
                        mathlib::detail::treeSolutionThreads(static_cast<double>(h.iparm[17])), seconds[0][0],
                        seconds[0][1]);
        }
    }
    h.call(-1, m, nullptr);
    {
        // The same factorization by CHOLMOD's own sequential supernodal code
        // with multithreaded BLAS, for comparison.
        mathlib::detail::setSupernodalChoice(2);
        ResetPeakResident();
        Handle c(2);
        c.call(11, m, m.k.data());
        t = Clock::now();
        const int cholmodError = c.call(22, m, m.k.data());
        const double cholmodFactor = SecondsSince(t);
        mathlib::detail::setSupernodalChoice(0);
        std::vector<double> cb(m.n, 1.0), cx(m.n);
        c.call(33, m, m.k.data(), 1, cb.data(), cx.data());
        double difference = 0.0, size = 0.0;
        for (int i = 0; i < m.n; ++i) {
            difference = std::max(difference, std::abs(cb[i] - b[i]));
            size = std::max(size, std::abs(b[i]));
        }
        const double cholmodRate = flops / cholmodFactor * 1e-9;
        std::printf("  comparison, CHOLMOD's own factorization: %.2f s (error %d), %.1f GFLOP/s = %.1f %% of dense, "
                    "BLAS threads %d; tree-parallel %.2f times as fast; solution after it: %d refinement steps, "
                    "largest difference %.1e of the largest displacement\n",
                    cholmodFactor, cholmodError, cholmodRate, 100 * cholmodRate / dense,
                    mathlib::blasThreadsForFactorization(flops), cholmodFactor / factor, c.iparm[6],
                    difference / size);
        std::printf("  peak memory after CHOLMOD's factorization: %.2f GB\n", peakMemoryGb());
    }
    if (factorOnly) return;

    // Inertia count (LDL^T) of K - sigma M; sigma from the smallest
    // diagonal ratio, as a range search starts.
    double sigma = 1e300;
    for (int i = 0; i < m.n; ++i) {
        const int q = m.ia[i] - 1;
        if (m.m[q] > 0) sigma = std::min(sigma, m.k[q] / m.m[q]);
    }
    sigma *= 1e-3;
    Handle c(-2);
    std::vector<double> shifted(m.k.size());
    t = Clock::now();
    error = c.call(11, m, m.k.data());
    const double countAnalysis = SecondsSince(t);
    // A shift with 20 to 30 modes below it: grow, then bisect (geometric).
    int count = 0;
    double countSeconds = 0;
    int counts = 0;
    double below = 0.0, above = 0.0;
    for (int trial = 0; trial < 30 && error == 0; ++trial) {
        for (size_t q = 0; q < shifted.size(); ++q) shifted[q] = m.k[q] - sigma * m.m[q];
        t = Clock::now();
        error = c.call(22, m, shifted.data());
        countSeconds += SecondsSince(t);
        ++counts;
        count = c.iparm[22];
        if (count >= 20 && count <= 30) break;
        if (count < 20) below = sigma;
        else above = sigma;
        if (above > 0.0 && below > 0.0) sigma = std::sqrt(above * below);
        else if (above > 0.0) sigma *= 0.25;
        else sigma *= count == 0 ? 8.0 : std::max(1.2, std::pow(22.0 / count, 0.8));
    }
    std::printf("  inertia count (LDL^T): analysis %.2f s, %.2f s per count (%d counts), %d modes below %.4g\n",
                countAnalysis, countSeconds / std::max(counts, 1), counts, count, sigma);
    c.call(-1, m, nullptr);
    if (error != 0) {
        std::printf("  count failed: %d\n", error);
        return;
    }
    // The lowest 20 modes: an interval from 0 to between the 20th and the
    // next, found by bisection on counts... here simply [0, sigma] holding
    // `count` >= 20 modes, m0 = 1.5 count + 6.
    int fpm[128];
    mathlib::feastinit(fpm);
    fpm[2] = 3;
    int m0 = std::min(m.n, count + count / 2 + 6), n = m.n, loop = 0, found = 0, info = 0;
    std::vector<double> e(m0), vectors(static_cast<size_t>(m0) * m.n), res(m0);
    double epsout = 0, emin = 0, emax = sigma;
    t = Clock::now();
    mathlib::dfeast_scsrgv("U", &n, m.k.data(), m.ia.data(), m.ja.data(), m.m.data(), m.ia.data(), m.ja.data(), fpm,
                           &epsout, &loop, &emin, &emax, &m0, e.data(), vectors.data(), &found, res.data(), &info);
    const double eigen = SecondsSince(t);
    std::printf("  %d lowest modes (interval eigensolver): %.2f s, info %d, %d restarts, largest residual %.1e, f1 = %.4g Hz\n",
                found, eigen, info, loop, epsout, found > 0 ? std::sqrt(std::max(e[0], 0.0)) / (2 * M_PI) : 0.0);
    std::printf("  peak memory of the case: %.2f GB\n", peakMemoryGb());
}

// A stop requested while one large factorization runs: the tree-parallel
// factorization calls the hook every 20 ms or so and ends at the next
// supernode or column panel.
void stopLatency(const Csr& m) {
    struct Flag {
        std::atomic<bool> stop{false};
        std::atomic<int> factorizing{0};
    } flag;
    auto hook = [](void* context, int*, int* step, char* stage, int length) -> int {
        auto* f = static_cast<Flag*>(context);
        if (std::string(stage, length) == "factorization" && *step == 0) f->factorizing = 1;
        return f->stop ? 1 : 0;
    };
    Handle h(2);
    h.call(11, m, m.k.data());
    int error = 0;
    Clock::time_point requested, returned;
    std::thread worker([&] {
        mathlib::ProgressScope scope(hook, &flag);
        error = h.call(22, m, m.k.data());
        returned = Clock::now();
    });
    while (!flag.factorizing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    requested = Clock::now();
    flag.stop = true;
    worker.join();
    std::printf("\n== stop latency: stop requested 0.3 s into the factorization of %d equations; the call returned "
                "%.2f s later with error %d\n",
                m.n, std::chrono::duration<double>(returned - requested).count(), error);
}

// The symmetric product of a block of eight vectors, as each step of the
// eigensolver's block iteration makes three of them: the best of ten passes,
// and the rate at which the matrix's values and column indices are read.
void productCase(const char* name, const Csr& m) {
    mathlib::detail::UpperPattern pattern;
    if (mathlib::detail::readUpperPattern(m.n, m.ia.data(), m.ja.data(), 1, pattern) != 0) return;
    const int count = mathlib::detail::kMaxProductVectors;
    std::vector<double> x(static_cast<size_t>(m.n) * count), y(x.size());
    for (size_t q = 0; q < x.size(); ++q) x[q] = std::cos(0.37 * static_cast<double>(q));
    mathlib::detail::ProductWork work;
    const double bytes = static_cast<double>(pattern.nnz()) * (sizeof(double) + sizeof(std::int64_t));
    std::printf("\n== block product, %s: %d equations, %lld stored entries, %d vectors\n", name, m.n,
                static_cast<long long>(pattern.nnz()), count);
    for (int threads : {1, 0}) {
        mathlib::setBlasThreadsOverride(threads);
        double best = 1e300;
        for (int r = 0; r < 10; ++r) {
            const auto t = Clock::now();
            mathlib::detail::blockProduct(pattern, m.k.data(), x.data(), count, y.data(), work);
            best = std::min(best, SecondsSince(t));
        }
        std::printf("  %-22s %8.2f ms   matrix read at %5.1f GB/s\n",
                    threads == 1 ? "one thread" : "the product's threads", 1e3 * best, bytes / best * 1e-9);
    }
    mathlib::setBlasThreadsOverride(0);
}

// Read bandwidth of the memory (a STREAM-like sum over 512 MB) on `threads`
// threads, GB/s, best of three.
double readBandwidth(int threads) {
    const std::size_t count = std::size_t(64) << 20;
    std::vector<double> a(count);
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)  // first touch by the thread that reads
        team.emplace_back([&, t] {
            const std::size_t from = count * t / threads, to = count * (t + 1) / threads;
            for (std::size_t i = from; i < to; ++i) a[i] = 1.0 + static_cast<double>(i & 7);
        });
    for (auto& t : team) t.join();
    double best = 0.0;
    std::vector<double> sums(static_cast<std::size_t>(threads));
    for (int r = 0; r < 3; ++r) {
        team.clear();
        const auto start = Clock::now();
        for (int t = 0; t < threads; ++t)
            team.emplace_back([&, t] {
                const std::size_t from = count * t / threads, to = count * (t + 1) / threads;
                double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                for (std::size_t i = from; i + 3 < to; i += 4) {
                    s0 += a[i];
                    s1 += a[i + 1];
                    s2 += a[i + 2];
                    s3 += a[i + 3];
                }
                sums[static_cast<std::size_t>(t)] = s0 + s1 + s2 + s3;
            });
        for (auto& t : team) t.join();
        best = std::max(best, static_cast<double>(count) * sizeof(double) / SecondsSince(start) * 1e-9);
    }
    if (sums[0] < 0) std::printf("?");
    return best;
}

// Solutions with the Cholesky factor of a block: per solution of 1 and of 8
// right-hand sides (the best and the median of 9: on a shared machine the
// best is the one to compare), the factor's values read (once each way) per
// second at the best time, and the multiply-adds per second against dgemm's
// rate on as many threads.
void solveCase(const char* name, const Csr& m) {
    mathlib::detail::UpperPattern pattern;
    std::unique_ptr<mathlib::detail::DirectSolver> solver(mathlib::detail::newCholeskySolver());
    int iparm[64] = {};
    if (mathlib::detail::readUpperPattern(m.n, m.ia.data(), m.ja.data(), 1, pattern) != 0 ||
        solver->analyse(pattern, 1, iparm) != 0 || solver->factorize(m.k.data(), 13, iparm) != 0) {
        std::printf("  factorization failed\n");
        return;
    }
    const double values = iparm[16] * 1024.0 / 8.0;
    const double bytes = 2.0 * values * sizeof(double);
    std::printf("\n== solutions, %s: %d equations, %.3g values in the factor (%.0f MB)\n", name, m.n, values,
                values * 8e-6);
    std::printf("  threads  rhs   ms/solution best (median)   factor read GB/s (machine)   GFLOP/s (dgemm)\n");
    std::vector<double> rhs(8 * static_cast<std::size_t>(m.n));
    for (int threads : {1, 4, 16}) {
        mathlib::setBlasThreadsOverride(threads);
        const double machine = readBandwidth(threads);
        double dense;
        {
            mathlib::detail::BlasThreads blas(threads);
            dense = denseRate();
        }
        for (int nrhs : {1, 8}) {
            std::vector<double> times;
            for (int repeat = 0; repeat < 9; ++repeat) {
                for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] = std::sin(1.0 + static_cast<double>(i));
                const auto start = Clock::now();
                solver->solve(rhs.data(), nrhs);
                times.push_back(SecondsSince(start));
            }
            const double t = *std::min_element(times.begin(), times.end());
            std::printf("  %5d  %4d  %10.2f (%7.2f)      %10.1f (%5.1f)            %7.1f (%5.0f)\n", threads, nrhs,
                        1e3 * t, 1e3 * bench::Median(times), bytes / t * 1e-9, machine, 4.0 * values * nrhs / t * 1e-9,
                        dense);
        }
    }
    mathlib::setBlasThreadsOverride(0);
}

void threadSweep(const char* name, const Csr& m, double dense) {
    std::printf("\n== thread sweep, %s (%d equations): threads; tree-parallel factor s, %% of dense; "
                "CHOLMOD's own with that many BLAS threads: s, %% of dense\n",
                name, m.n);
    for (int threads : {1, 2, 4, 8, 12, 16}) {
        double gflops = 0, cholmodGflops = 0;
        const double s = factorSeconds(m, threads, &gflops);
        mathlib::detail::setSupernodalChoice(2);
        const double c = threads <= 8 ? factorSeconds(m, threads, &cholmodGflops) : -1.0;
        mathlib::detail::setSupernodalChoice(0);
        std::printf("  %2d  %7.2f  %5.1f %%   %7.2f  %5.1f %%\n", threads, s, 100 * gflops / dense, c,
                    100 * cholmodGflops / dense);
    }
}

// One thread: the factorization's update kernel against the BLAS road it
// replaces for small updates (dsyrk and dgemm into a buffer, then the
// subtraction through the row map), on update shapes r x c x k as the
// factorization meets them, rows mapped with gaps as in a supernode.
void updateKernelCase() {
    std::printf("\nupdate kernel against dsyrk + dgemm + scatter (one thread), GFLOP/s of the lower triangle\n");
    std::printf("  %6s %4s %4s  %8s %8s\n", "r", "c", "k", "kernel", "BLAS");
    const int shapes[][3] = {{12, 6, 6},    {60, 6, 12},   {200, 6, 30},   {600, 3, 60},   {300, 12, 12},
                             {300, 24, 24}, {600, 24, 48}, {1500, 24, 96}, {300, 48, 16},  {600, 48, 48},
                             {1500, 48, 96}, {600, 96, 24}, {1000, 96, 96}, {1000, 12, 200}, {2000, 30, 300},
                             {600, 200, 12}, {1000, 64, 64}, {2000, 128, 128}};
    for (const auto& shape : shapes) {
        const int r = shape[0], c = shape[1], k = shape[2];
        std::vector<double> L(static_cast<std::size_t>(r) * k);
        for (std::size_t i = 0; i < L.size(); ++i) L[i] = std::sin(0.37 * static_cast<double>(i));
        std::vector<std::int64_t> rel(static_cast<std::size_t>(r));
        for (int i = 0; i < r; ++i) rel[i] = i + i / 3;  // runs of three rows, gaps between
        const std::int64_t ldc = rel[r - 1] + 1;
        std::vector<double> C(static_cast<std::size_t>(ldc) * c, 0.0), buffer(static_cast<std::size_t>(r) * c);
        const double flops = (2.0 * r - c) * c * k;
        const int repeat = std::max(1, static_cast<int>(2e8 / flops));
        auto rate = [&](auto&& update) {
            double best = 1e30;
            for (int trial = 0; trial < 3; ++trial) {
                const auto t = Clock::now();
                for (int n = 0; n < repeat; ++n) update();
                best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
            }
            return flops * repeat / best * 1e-9;
        };
        const double kernel = rate([&] {
            mathlib::detail::supernodeUpdateKernel(r, c, k, L.data(), r, L.data(), r, C.data(), ldc, rel.data(),
                                                   false);
        });
        const double blas = rate([&] {
            cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, c, k, 1.0, L.data(), r, 0.0, buffer.data(), r);
            if (r > c)
                cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, r - c, c, k, 1.0, L.data() + c, r, L.data(), r,
                            0.0, buffer.data() + c, r);
            for (int j = 0; j < c; ++j)
                for (int i = j; i < r; ++i) C[rel[i] + j * ldc] -= buffer[i + static_cast<std::size_t>(j) * r];
        });
        std::printf("  %6d %4d %4d  %8.1f %8.1f\n", r, c, k, kernel, blas);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::set<std::string> want(argv + 1, argv + argc);
    factorOnly = want.erase("factor") > 0;
    rateOnly = want.erase("rate") > 0;
    auto on = [&](const char* what) { return want.empty() || want.count(what) > 0; };
    const double dense = denseRate();
    std::printf("dense dgemm (n = 4000, OpenBLAS default threads): %.0f GFLOP/s\n", dense);
    auto measure = [&](const char* name, const Csr& m) {
        if (rateOnly) factorRate(name, m, dense);
        else runCase(name, m, dense);
    };
    if (want.erase("update") > 0) {
        updateKernelCase();
        if (want.empty()) return 0;
    }
    if (want.erase("solve") > 0) {
        solveCase("hexahedral block 57x22x13", hexBlock(57, 22, 13));
        solveCase("hexahedral block 70x28x16", hexBlock(70, 28, 16));
        if (want.empty()) return 0;
    }
    if (want.erase("product") > 0) {
        productCase("hexahedral block 30x30x30", hexBlock(30, 30, 30));
        productCase("shell plate 250x250", shellPlate(250, 250));
        if (want.empty()) return 0;
    }
    if (on("hex86k") || on("sweep") || on("sweep86k")) {
        const Csr m = hexBlock(30, 30, 30);
        if (on("hex86k")) measure("hexahedral block 30x30x30", m);
        if (on("sweep") || on("sweep86k")) threadSweep("hexahedral block 30x30x30", m, dense);
    }
    if (on("plate")) measure("shell plate 250x250", shellPlate(250, 250));
    if (on("hex390k") || on("sweep") || on("stop")) {
        const Csr m = hexBlock(50, 50, 50);
        if (on("hex390k")) measure("hexahedral block 50x50x50", m);
        if (on("sweep")) threadSweep("hexahedral block 50x50x50", m, dense);
        if (on("stop")) stopLatency(m);
    }
    return 0;
}
