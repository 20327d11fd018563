// The memory of task runs. Several tasks may run at once (Run All starts every
// task that is out of date), and the peaks of their solvers add up: a run
// whose estimated need would not fit beside the runs under way waits for
// them to end instead of taking the machine down, and runs at once when the
// memory suffices.
//
// The estimate of a run, from the size of the model its transfer sent to the
// solvers (the rule is in EstimateRunBytes, its constants in RunMemory.cpp):
//   structure  shells and beams: 230 bytes * n * log2 n, n the equations
//              (DOFs), the growth of a nested-dissection factor of a
//              surface-like mesh; solids: 235 bytes * n^(4/3), that of a
//              volume mesh; mixed models by the share of solid elements.
//              Eigenvalue analyses (natural frequencies, buckling, flutter's
//              modes): a multiple of that plus bytes per equation by element
//              kind (the mass or geometric stiffness matrix, the shifted
//              matrices, the Lanczos blocks, the mode shapes). Their range
//              search makes its inertia count (a second factorization) either
//              after the Lanczos estimate or beside its last blocks, holding
//              two factors at once; buckling also keeps its preload's factor.
//              Below kBesideCountThreads threads the count always comes after
//              and the estimate is that road's; otherwise the larger of the
//              two roads.
//   panels     up to 4 000 panels the dense influence matrix and its LU,
//              10 bytes * N^2; beyond, the compressed matrix, 12 bytes * N *
//              (0.75 * min(N, 2048) + 2000). Harmonic and transient analyses
//              (complex or several matrices) take 3.2 times as much.
// Measured peaks they follow (whole ZeltoSolver process, `/usr/bin/time -v`
// or bench/peer_bench, 16 threads and OMP_NUM_THREADS=4, the count beside
// forced where the shared machine's idle cores kept it after; MiB; the
// tables are in docs/performance.md): static, hexahedral blocks of 33 579 to
// 152 361 equations 271 to 1 815, cover panels of shells and stringers of
// 84 534 to 334 950 equations 298 to 1 267, shell cylinders of 43 920 to
// 309 120 equations 174 to 1 242, beam grillages of 86 400 and 240 000
// equations 288 and 815; the estimate 0.85 to 1.15 times each. 20
// modes with the count after / beside: the block of 105 009 equations 1 463 /
// 2 281, the panel of 334 950 equations 1 995 / 2 823, the cylinder of
// 309 120 equations 1 955 / 2 759; 10 buckling modes after / beside: that
// cylinder 2 743 / 3 605, that block 2 248 / 3 102. The estimate is 1.02 to
// 1.21 times every eigenvalue peak measured on its road (with eight threads
// or more, on the larger road); the wing box at 95 044 shells in the window
// (6 modes, above the window's own) 3 029 / 5 048 MiB, the estimate 1.38 /
// 1.20 times. Outside the rule: a braced
// space frame of beams (a tower of 6 x 6 nodes a level) peaks at 1.6 to 1.9
// times the static estimate, its factor growing faster than a surface's.
// Panel models of 2 500 and 10 098 panels 65 and 402 MiB (estimate 60, 408).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

// What a run's estimate is taken from.
struct RunSize {
    double equations = 0.0;  // DOFs of the structural model (0: none)
    std::int64_t shells = 0, solids = 0, beams = 0;
    bool eigenvalues = false;  // the structural part solves an eigenvalue problem
    bool buckling = false;     // that problem is a buckling one, after a static preload
    int threads = 0;           // threads the run may use (0: not known)
    std::int64_t panels = 0;   // body panels of the panel model (0: none)
    bool unsteady = false;     // the panel part is harmonic or transient
};

// The threads from which the solver's range search may make its inertia
// count beside the Lanczos estimate (its rule: half the idle cores each, at
// least eight idle).
constexpr int kBesideCountThreads = 8;

// Bytes the run's solvers take at their peak (see the rule above); 0 for an
// empty model.
double EstimateRunBytes(const RunSize& size);

// "3.2 GB" (one decimal, 1 GB = 2^30 bytes), "420 MB" below 1 GB.
std::string FormatMemory(double bytes);

// Gives the memory that the allocator keeps after frees back to the system
// (with glibc, whose per-thread arenas otherwise hold what a run's threads
// freed). Called on the GUI thread when a run has ended and when a project
// is closed. Nothing where the allocator has no such call.
void ReturnFreedMemory();

// The allocator's arenas: glibc gives every thread that allocates while
// another does an arena of its own, up to eight per core, and what a run's
// threads freed stays spread over them, in pieces that malloc_trim cannot
// return (it gives back whole free pages, and never the free tops of the
// threads' arenas). The program keeps to kAllocatorArenas: the GUI thread's
// and one that the runs' threads share, whose free memory the next run takes
// again. Measured on the wing box (Run All, bench_window_memory): at 34 500
// shells 412 and 422 MiB after the runs against 480 and 470 MiB with glibc's
// default, 212 and 229 against 255 and 260 MiB after File > New; Run All took
// 162 and 155 s against 170 and 152 s, the buckling run 52 and 58 s against
// 75 and 55 s, no cost beyond the loaded machine's noise (docs/performance.md).
constexpr int kAllocatorArenas = 2;
// Sets the limit; called first thing by the program, before any thread
// starts. A limit the user set (MALLOC_ARENA_MAX, or arena_max in
// GLIBC_TUNABLES) stands. Nothing where the allocator has no arenas.
void LimitAllocatorArenas();

// Admits runs by their estimated need. One gate serves the whole program
// (Shared); tests make their own or give the shared one a made-up free
// memory. Thread-safe.
//
// The rule: a run is admitted at once when no other run is admitted, or when
// its need and those of the admitted runs together fit in 90 % of the memory
// left for runs: the free memory when the first of the admitted runs came in,
// or, when less, the free memory now plus what the admitted runs need (their
// peaks may still be ahead of them, and other programs may have taken memory
// since). A run that does not fit waits until runs leave and it does, or its
// stop flag is set. A run alone is never held back: its solver then says what
// it lacks.
class RunMemoryGate {
public:
    // Bytes of memory free now; 0 or less when the system does not tell.
    using FreeMemory = std::function<double()>;

    // The system's free memory (ZELTO::getAvailableMemory) unless given one.
    explicit RunMemoryGate(FreeMemory freeMemory = {});

    // The program's gate, used by every task run.
    static RunMemoryGate& Shared();
    // Replaces the source of the free memory (empty: the system's again).
    void SetFreeMemory(FreeMemory freeMemory);

    // An admission: while it lives its need counts against the runs that
    // come after it. Moved, never copied; leaves the gate when destroyed.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&& other) noexcept;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() { Leave(); }
        bool admitted() const { return gate_ != nullptr; }
        void Leave();

    private:
        friend class RunMemoryGate;
        Pass(RunMemoryGate* gate, std::list<double>::iterator entry) : gate_(gate), entry_(entry) {}
        RunMemoryGate* gate_ = nullptr;
        std::list<double>::iterator entry_{};
    };

    // Admits a run that needs `need` bytes, waiting as the rule says. When it
    // has to wait, `waiting` is called once first (on the calling thread,
    // with the need and the memory left beside the admitted runs). Returns a
    // pass that is not admitted when `stop` was set before admission.
    Pass Enter(double need, const std::atomic<bool>& stop,
               const std::function<void(double need, double left)>& waiting = {});

    // Runs admitted now.
    int Admitted() const;

private:
    double FreeNow() const;  // under mutex_
    // The memory left beside the admitted runs (negative: unknown); under mutex_.
    double LeftForRuns() const;
    void Remove(std::list<double>::iterator entry);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    FreeMemory freeMemory_;
    std::list<double> admitted_;  // the needs of the admitted runs
    double baseline_ = 0.0;       // free memory when the first of them came in
};
