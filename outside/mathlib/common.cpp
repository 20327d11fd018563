// Pattern checks, the symmetric product, memory and thread settings, ordering.
#include "internal.h"

#include <cblas.h>
#include <metis.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <chrono>
#include <filesystem>
#include <system_error>
#include "outside/thread_limit.h"

extern "C" {
// OpenBLAS's thread control (not part of the CBLAS interface).
void openblas_set_num_threads(int threads);
int openblas_get_num_threads(void);
}

namespace mathlib::detail {

int readUpperPattern(int n, const int* ia, const int* ja, int base, UpperPattern& out) {
    if (n < 1 || ia == nullptr || ja == nullptr || (base != 0 && base != 1)) return kErrorInput;
    if (ia[0] != base) return kErrorInput;
    out.n = n;
    out.start.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        if (ia[i + 1] < ia[i]) return kErrorInput;
        out.start[i + 1] = static_cast<std::int64_t>(ia[i + 1]) - base;
    }
    out.index.resize(static_cast<std::size_t>(out.start[n]));
    // Rows in parts on threads (a pattern of 10 million entries took 0.1 s
    // on one): each row is checked and converted on its own.
    std::atomic<bool> valid{true};
    inRowParts(n, static_cast<double>(out.start[n]), [&](int r0, int count) {
        for (int i = r0; i < r0 + count; ++i) {
            std::int64_t previous = -1;
            for (std::int64_t k = out.start[i]; k < out.start[i + 1]; ++k) {
                const std::int64_t j = static_cast<std::int64_t>(ja[k]) - base;
                // Upper triangle only, strictly ascending within the row.
                if (j < i || j >= n || j <= previous) {
                    valid.store(false);
                    return;
                }
                out.index[k] = j;
                previous = j;
            }
        }
    });
    return valid.load() ? kErrorNone : kErrorInput;
}

void symmetricProduct(const UpperPattern& p, const double* values, const double* x, double* y) {
    const int n = p.n;
    std::fill(y, y + n, 0.0);
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        const double xi = x[i];
        for (std::int64_t k = p.start[i]; k < p.start[i + 1]; ++k) {
            const std::int64_t j = p.index[k];
            const double v = values[k];
            sum += v * x[j];
            if (j != i) y[j] += v * xi;
        }
        y[i] += sum;
    }
}

// One pass over the matrix for all the vectors; see internal.h.
void blockProduct(const UpperPattern& p, const double* values, const double* X, int count, double* Y,
                  ProductWork& work, int parts) {
    const int n = p.n;
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double>& xt = work.xt;
    std::vector<double>& yt = work.yt;
    xt.resize(nn * count);
    yt.resize(nn * count);

    // Parts of consecutive rows with about equal numbers of entries. A part
    // owns its rows of the product; the upper triangle's transposed terms
    // that fall on later parts' rows go to its own `beyond` sums first and
    // are added by the owner afterwards, so no two threads write one row and
    // the sums come in the same order whichever thread runs a part.
    const double entries = static_cast<double>(p.nnz()) * count;
    if (parts <= 0) parts = entries < 1e6 ? 1 : kProductParts;
    const int threads = std::min(parts, threadsForProduct(entries));
    std::vector<int> first(static_cast<std::size_t>(parts) + 1, n), reach(static_cast<std::size_t>(parts), 0);
    first[0] = 0;
    for (int t = 1; t < parts; ++t) {
        const std::int64_t target = p.nnz() * t / parts;
        first[t] = static_cast<int>(std::upper_bound(p.start.begin(), p.start.begin() + n, target) - p.start.begin()) - 1;
        first[t] = std::max(first[t], first[t - 1]);
    }
    work.beyond.resize(static_cast<std::size_t>(parts));

    auto interleave = [&](int t) {
        for (int l = 0; l < count; ++l)
            for (int i = first[t]; i < first[t + 1]; ++i) xt[static_cast<std::size_t>(i) * count + l] = X[l * nn + i];
    };
    // A part's start: how far its transposed terms reach, its zeroed
    // `beyond` sums for the rows past its own, and its own rows of the
    // product zeroed.
    auto startPart = [&](int t, int width) -> std::vector<double>& {
        const int lo = first[t], hi = first[t + 1];
        int last = hi;
        for (int i = lo; i < hi; ++i)
            if (p.start[i + 1] > p.start[i]) last = std::max(last, static_cast<int>(p.index[p.start[i + 1] - 1]) + 1);
        reach[t] = last;
        std::vector<double>& beyond = work.beyond[static_cast<std::size_t>(t)];
        beyond.assign(static_cast<std::size_t>(last - hi) * width, 0.0);
        std::fill(yt.begin() + static_cast<std::ptrdiff_t>(lo) * width, yt.begin() + static_cast<std::ptrdiff_t>(hi) * width, 0.0);
        return beyond;
    };
    // The row loop, with the number of vectors fixed at compile time for a
    // full block (its inner loops then unroll) or read at run time.
    auto rowsOf = [&]<int kCount>(int t, int count) {
        const int width = kCount > 0 ? kCount : count;
        const int lo = first[t], hi = first[t + 1];
        std::vector<double>& beyond = startPart(t, width);
        double sum[kMaxProductVectors];
        for (int i = lo; i < hi; ++i) {
            const double* xi = xt.data() + static_cast<std::size_t>(i) * width;
            for (int l = 0; l < width; ++l) sum[l] = 0.0;
            for (std::int64_t q = p.start[i]; q < p.start[i + 1]; ++q) {
                const std::size_t j = static_cast<std::size_t>(p.index[q]);
                const double v = values[q];
                const double* xj = xt.data() + j * width;
                for (int l = 0; l < width; ++l) sum[l] += v * xj[l];
                if (j != static_cast<std::size_t>(i)) {
                    double* yj = j < static_cast<std::size_t>(hi) ? yt.data() + j * width
                                                                  : beyond.data() + (j - hi) * width;
                    for (int l = 0; l < width; ++l) yj[l] += v * xi[l];
                }
            }
            double* yi = yt.data() + static_cast<std::size_t>(i) * width;
            for (int l = 0; l < width; ++l) yi[l] += sum[l];
        }
    };
    auto fullRows = [&](int t) {
        std::vector<double>& beyond = startPart(t, kMaxProductVectors);
        fullBlockRows(p, values, xt.data(), yt.data(), beyond.data(), first[t], first[t + 1]);
    };
    auto ownRows = [&](int t) {
        if (count == kMaxProductVectors)
            fullRows(t);
        else
            rowsOf.template operator()<0>(t, count);
    };
    auto collect = [&](int t) {
        const int lo = first[t], hi = first[t + 1];
        for (int u = 0; u < t; ++u) {
            const int from = std::max(lo, first[u + 1]), to = std::min(hi, reach[u]);
            const double* beyond = work.beyond[static_cast<std::size_t>(u)].data();
            for (int i = from; i < to; ++i)
                for (int l = 0; l < count; ++l)
                    yt[static_cast<std::size_t>(i) * count + l] += beyond[static_cast<std::size_t>(i - first[u + 1]) * count + l];
        }
        for (int l = 0; l < count; ++l)
            for (int i = lo; i < hi; ++i) Y[l * nn + i] = yt[static_cast<std::size_t>(i) * count + l];
    };
    runParts(parts, threads, interleave, false);
    runParts(parts, threads, ownRows, false);
    runParts(parts, threads, collect, false);
}

void extractDiagonal(const UpperPattern& p, const double* values, std::vector<double>& diag) {
    diag.assign(static_cast<std::size_t>(p.n), 0.0);
    for (int i = 0; i < p.n; ++i) {
        const std::int64_t k = p.start[i];
        if (k < p.start[i + 1] && p.index[k] == i) diag[i] = values[k];
    }
}

namespace {

// A number in kB from a "Key:   1234 kB" line of /proc/meminfo.
double meminfoBytes(const char* key) {
    std::ifstream in("/proc/meminfo");
    std::string name;
    double value = 0.0;
    std::string unit;
    while (in >> name >> value) {
        std::getline(in, unit);
        if (name == key) return value * 1024.0;
    }
    return -1.0;
}

// A number in kB from a "Key:   1234 kB" line of /proc/self/status.
double statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, length, key) == 0) return std::strtod(line.c_str() + length, nullptr) * 1024.0;
    return -1.0;
}

double readNumberFile(const char* path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max") return -1.0;
    try {
        return std::stod(text);
    } catch (...) {
        return -1.0;
    }
}

}  // namespace

double availableMemoryBytes() {
    double available = meminfoBytes("MemAvailable:");
    if (available < 0.0) available = std::numeric_limits<double>::infinity();
    // A control group (container) limit may be tighter than the machine's.
    const double limit = readNumberFile("/sys/fs/cgroup/memory.max");
    const double used = readNumberFile("/sys/fs/cgroup/memory.current");
    if (limit > 0.0 && used >= 0.0) available = std::min(available, std::max(0.0, limit - used));
    // So may the process's address-space limit: what it maps counts against
    // it, resident or not.
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        const double mapped = statusBytes("VmSize:");
        if (mapped >= 0.0) available = std::min(available, std::max(0.0, static_cast<double>(space.rlim_cur) - mapped));
    }
    return available;
}

std::atomic<int> runningFactorizations{0};
std::atomic<int> threadsOverride{0};

namespace {
thread_local int threadShareValue = 0;
}

int threadShare() { return threadShareValue; }

namespace {
std::mutex blasThreadsMutex;
std::multiset<int> blasThreadRequests;  // one entry per holder
int blasThreadsOutside = 1;             // the count before the first holder began
int blasThreadsReady = 0;               // the library's threads known to have their buffers

void applyBlasThreads(int threads) {
    // A count above any the library had starts threads of its own, as many
    // as can have their work buffers.
    if (threads > blasThreadsReady) blasThreadsReady += bufferedBlasWorkers(threads - blasThreadsReady);
    threads = std::clamp(threads, 1, std::max(1, blasThreadsReady));
    if (openblas_get_num_threads() != threads) openblas_set_num_threads(threads);
}
}  // namespace

BlasThreads::BlasThreads(int threads) : caller_(1), threads_(std::max(1, threads)) {
    if (caller_.callers() == 0) throw BlasWorkspaceShortage(kBlasBufferBytes);
    std::lock_guard<std::mutex> lock(blasThreadsMutex);
    if (blasThreadRequests.empty()) blasThreadsOutside = openblas_get_num_threads();
    // The count the library started with has its threads.
    blasThreadsReady = std::max(blasThreadsReady, blasThreadsOutside);
    blasThreadRequests.insert(threads_);
    applyBlasThreads(*blasThreadRequests.rbegin());
}

BlasThreads::~BlasThreads() {
    std::lock_guard<std::mutex> lock(blasThreadsMutex);
    blasThreadRequests.erase(blasThreadRequests.find(threads_));
    applyBlasThreads(blasThreadRequests.empty() ? blasThreadsOutside : *blasThreadRequests.rbegin());
}

bool metisNodeOrdering(const UpperPattern& p, NodeOrder& out) {
    static_assert(sizeof(idx_t) == sizeof(int), "METIS's integers are taken for int");
    const int n = p.n;
    if (n == 1) {
        out.group.assign(1, 0);
        out.weight.assign(1, 1);
        out.start.assign(2, 0);
        out.neighbours.clear();
        out.order.assign(1, 0);
        return true;
    }
    // Equations with the same neighbours, themselves included (the DOFs of
    // one node of a finite element model), are ordered as one vertex weighted
    // by their number: METIS orders a graph a third or a sixth the size, in
    // about half the time of its own compression on the whole graph.
    // Such equations are taken where they are consecutive, found from the
    // upper triangle alone (building the whole graph of the equations cost
    // more than METIS's ordering of the groups): equation i joins i - 1 when
    // row i - 1 is {i} and row i above their diagonals, which makes their
    // neighbours above them agree; a run of them stays a group when every row
    // above it holds all of its equations or none, which makes those below
    // agree.
    const std::int64_t* rs = p.start.data();
    const std::int64_t* ci = p.index.data();
    // Row i's entries right of its diagonal: [above(i), rs[i + 1]).
    auto above = [&](int i) { return rs[i] < rs[i + 1] && ci[rs[i]] == i ? rs[i] + 1 : rs[i]; };
    std::vector<int> runStart(static_cast<std::size_t>(n));  // first equation of each equation's run
    runStart[0] = 0;
    for (int i = 1; i < n; ++i) {
        const std::int64_t a0 = above(i - 1), a1 = rs[i], b0 = above(i), b1 = rs[i + 1];
        const bool joins = a1 - a0 == b1 - b0 + 1 && ci[a0] == i && std::equal(ci + a0 + 1, ci + a1, ci + b0);
        runStart[i] = joins ? runStart[i - 1] : i;
    }
    std::vector<int> runEnd(static_cast<std::size_t>(n));  // one past the last equation of the run
    for (int i = n - 1; i >= 0; --i) runEnd[i] = i + 1 < n && runStart[i + 1] == runStart[i] ? runEnd[i + 1] : i + 1;
    std::vector<char> split(static_cast<std::size_t>(n), 0);  // by a run's first equation
    for (int r = 0; r < n; ++r) {
        const std::int64_t end = rs[r + 1];
        for (std::int64_t k = above(r); k < end;) {
            const int j = static_cast<int>(ci[k]), f = runStart[j], w = runEnd[j] - f;
            if (f == runStart[r]) {  // r's own run: the equations after r
                ++k;
                continue;
            }
            if (j == f && k + w <= end && ci[k + w - 1] == f + w - 1) {
                k += w;
                continue;
            }
            split[f] = 1;
            while (k < end && runStart[ci[k]] == f) ++k;
        }
    }
    std::vector<int>& group = out.group;
    group.assign(static_cast<std::size_t>(n), -1);
    std::vector<int> representative;
    for (int i = 0; i < n; ++i) {
        if (runStart[i] == i || split[runStart[i]]) representative.push_back(i);
        group[i] = static_cast<int>(representative.size()) - 1;
    }
    const int groups = static_cast<int>(representative.size());
    std::vector<int>& weight = out.weight;
    weight.assign(static_cast<std::size_t>(groups), 0);
    for (int i = 0; i < n; ++i) ++weight[group[i]];
    // The groups' graph: each group's neighbours above it from its first
    // row, those below it by transposition; each list ascending.
    std::vector<idx_t> gx(static_cast<std::size_t>(groups) + 1, 0);
    std::vector<int>& ga = out.neighbours;
    std::vector<std::int64_t> lower(static_cast<std::size_t>(groups), 0), upper(static_cast<std::size_t>(groups), 0);
    auto forUpper = [&](int g, auto&& visit) {
        const int r = representative[g];
        int last = g;
        for (std::int64_t k = above(r), end = rs[r + 1]; k < end; ++k) {
            const int h = group[ci[k]];
            if (h == last) continue;
            last = h;
            visit(h);
        }
    };
    for (int g = 0; g < groups; ++g)
        forUpper(g, [&](int h) {
            ++upper[g];
            ++lower[h];
        });
    std::vector<std::int64_t> startOf(static_cast<std::size_t>(groups) + 1, 0);
    for (int g = 0; g < groups; ++g) startOf[g + 1] = startOf[g] + lower[g] + upper[g];
    if (startOf[groups] > static_cast<std::int64_t>(std::numeric_limits<idx_t>::max())) return false;
    ga.assign(static_cast<std::size_t>(startOf[groups]), 0);
    {
        std::vector<std::int64_t> fillLower(startOf.begin(), startOf.end() - 1);
        for (int g = 0; g < groups; ++g) {
            std::int64_t at = startOf[g] + lower[g];
            forUpper(g, [&](int h) {
                ga[static_cast<std::size_t>(at++)] = h;
                ga[static_cast<std::size_t>(fillLower[h]++)] = g;
            });
        }
    }
    for (int g = 0; g <= groups; ++g) gx[g] = static_cast<idx_t>(startOf[g]);
    out.start.assign(gx.begin(), gx.end());
    std::vector<idx_t> order(static_cast<std::size_t>(groups), 0), place(static_cast<std::size_t>(groups), 0);
    if (groups > 1) {
        idx_t nv = groups;
        idx_t options[METIS_NOPTIONS];
        METIS_SetDefaultOptions(options);
        options[METIS_OPTION_NUMBERING] = 0;
        std::lock_guard<std::mutex> lock(metisMutex());
        if (METIS_NodeND(&nv, gx.data(), ga.data(), weight.data(), options, order.data(), place.data()) != METIS_OK)
            return false;
    }
    out.order.resize(static_cast<std::size_t>(groups));
    for (int g = 0; g < groups; ++g) out.order[place[g]] = g;
    return true;
}

bool metisOrdering(const UpperPattern& p, std::vector<int>& iperm) {
    NodeOrder o;
    if (!metisNodeOrdering(p, o)) return false;
    const int n = p.n, groups = static_cast<int>(o.order.size());
    const std::vector<int>& byPlace = o.order;
    const std::vector<int>& weight = o.weight;
    const std::vector<int>& group = o.group;
    // The groups in their order, the equations of a group in ascending order.
    std::vector<int> start(static_cast<std::size_t>(groups), 0);
    for (int k = 0, at = 0; k < groups; ++k) {
        start[byPlace[k]] = at;
        at += static_cast<int>(weight[byPlace[k]]);
    }
    iperm.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) iperm[i] = start[group[i]]++;
    return true;
}

std::mutex& metisMutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {
int sampleIdleCores() {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // Threads of this process that are running now (our own BLAS threads may
    // still be spinning after the previous call; they are not a load).
    auto ownRunning = [] {
        int running = 0;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            std::ifstream stat(task.path() / "stat");
            std::string text;
            std::getline(stat, text);
            const auto close = text.rfind(')');
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'R') ++running;
        }
        return running;
    };
    auto systemRunning = [] {
        std::ifstream in("/proc/stat");
        std::string key;
        long value = 0;
        while (in >> key) {
            if (key == "procs_running" && (in >> value)) return static_cast<int>(value);
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        return -1;
    };
    // Three samples a few milliseconds apart; the busiest one counts.
    int others = 0;
    for (int sample = 0; sample < 3; ++sample) {
        if (sample > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int all = systemRunning();
        if (all < 0) return cores;  // no /proc: assume a quiet machine
        others = std::max(others, all - ownRunning());
    }
    return std::clamp(cores - others, 1, cores);
}
}  // namespace

int idleCores() {
    // Sampled at most once a second: solutions call this often.
    using Clock = std::chrono::steady_clock;
    static std::mutex mutex;
    static Clock::time_point sampled;
    static int idle = 0;
    std::lock_guard<std::mutex> lock(mutex);
    const auto now = Clock::now();
    if (idle == 0 || now - sampled > std::chrono::seconds(1)) {
        idle = sampleIdleCores();
        sampled = Clock::now();
    }
    // Never beyond the threads the environment allows the process, nor
    // beyond the calling thread's share.
    const int share = threadShareValue;
    return std::min(idle, share > 0 ? std::min(share, outside::threadLimit()) : outside::threadLimit());
}

namespace {

// The workers of runParts, started once and kept: a thread started and ended
// for every product cost about 2 ms a call on a busy machine (the start, and
// the flush of every core's address translations when its stack is given
// back), which the dozen products of each step of an eigen iteration paid
// over and over. A job shares its parts out by an atomic counter; the calling
// thread takes parts as well, and a worker that comes once the parts are gone
// (the machine gave it no core in time) takes none and is not waited for.
// One job at a time: a second caller, or a call from inside a part, runs its
// parts on its own thread.
class PartsPool {
public:
    explicit PartsPool(int workers) : owner_(getpid()) {
        for (int id = 1; id <= workers; ++id) {
            try {
                threads_.emplace_back([this, id] { loop(id); });
            } catch (const std::system_error&) {
                break;  // fewer workers to be had
            }
        }
    }
    PartsPool(const PartsPool&) = delete;
    PartsPool& operator=(const PartsPool&) = delete;

    // Runs the parts on the caller and up to threads - 1 workers; false when
    // the pool is taken (or this is a forked copy of the process, whose
    // workers were not copied).
    bool run(int parts, int threads, const std::function<void(int)>& part) {
        if (getpid() != owner_) return false;
        bool free = false;
        if (!busy_.compare_exchange_strong(free, true, std::memory_order_acquire)) return false;
        struct Release {
            std::atomic<bool>& busy;
            ~Release() { busy.store(false, std::memory_order_release); }
        } release{busy_};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &part;
            parts_ = parts;
            members_ = threads - 1;
            next_.store(0);
            open_ = true;
            ++generation_;
        }
        wake_.notify_all();
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        open_ = false;
        done_.wait(lock, [this] { return active_ == 0; });
        job_ = nullptr;
        return true;
    }

private:
    void work() {
        for (int t = next_.fetch_add(1); t < parts_; t = next_.fetch_add(1)) (*job_)(t);
    }
    void loop(int id) {
        std::unique_lock<std::mutex> lock(mutex_);
        unsigned seen = 0;
        for (;;) {
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            if (!open_ || id > members_) continue;
            ++active_;
            lock.unlock();
            work();
            lock.lock();
            if (--active_ == 0 && !open_) done_.notify_one();
        }
    }

    const pid_t owner_;
    std::vector<std::thread> threads_;
    std::atomic<bool> busy_{false};  // a caller's job runs
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int parts_ = 0;
    int members_ = 0;  // workers 1 .. members_ may take parts
    std::atomic<int> next_{0};
    unsigned generation_ = 0;
    int active_ = 0;     // workers inside the current job
    bool open_ = false;  // workers may still join the current job
};

// Made with the first call that wants threads, and never ended: its workers
// wait for jobs until the process ends.
PartsPool& partsPool() {
    static PartsPool* pool = new PartsPool(kProductParts - 1);
    return *pool;
}

}  // namespace

void runParts(int parts, int threads, const std::function<void(int)>& part, bool blas) {
    threads = std::clamp(threads, 1, std::max(parts, 1));
    // The workers that take BLAS parts need their work buffers (the caller's
    // is its own claim's).
    const BlasWorkspace workers(blas ? threads - 1 : 0);
    if (blas) threads = 1 + workers.callers();
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(std::max(parts, 1)));
    auto guarded = [&](int t) {
        try {
            part(t);
        } catch (...) {
            failures[static_cast<std::size_t>(t)] = std::current_exception();
        }
    };
    if (threads == 1 || !partsPool().run(parts, threads, guarded))
        for (int t = 0; t < parts; ++t) guarded(t);
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

int threadsForProduct(double entries) {
    if (const int forced = threadsOverride.load(); forced > 0) return forced;
    // Below about a million products a pass takes a few milliseconds, and
    // starting threads would eat what they save.
    if (entries < 1e6) return 1;
    if (threadShareValue > 0) return std::clamp(idleCores(), 1, kProductParts);
    return std::clamp(idleCores() / std::max(1, runningFactorizations.load() + 1), 1, kProductParts);
}

namespace {

// Row parts of tall dense work: several once a part holds this many values.
constexpr double kTallPartValues = 2.5e5;

int tallParts(int n, int c) {
    return static_cast<double>(n) * c < kProductParts * kTallPartValues ? 1 : kProductParts;
}

}  // namespace

void inRowParts(int n, double cost, const std::function<void(int, int)>& rows) {
    const int parts = cost < kProductParts * kTallPartValues ? 1 : kProductParts;
    const int step = (n + parts - 1) / std::max(parts, 1);
    runParts(parts, threadsForProduct(cost), [&](int t) {
        const int r0 = t * step, count = std::min(n, r0 + step) - r0;
        if (count > 0) rows(r0, count);
    });
}

void tallTransposedProduct(int n, int c, int b, const double* A, int lda, const double* B, int ldb, double* C,
                           int ldc) {
    const int parts = tallParts(n, c + b);
    if (parts == 1) {
        cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, c, b, n, 1.0, A, lda, B, ldb, 0.0, C, ldc);
        return;
    }
    const int step = (n + parts - 1) / parts;
    const std::size_t size = static_cast<std::size_t>(c) * static_cast<std::size_t>(b);
    std::vector<double> partial(size * static_cast<std::size_t>(parts), 0.0);
    runParts(parts, threadsForProduct(static_cast<double>(n) * (c + b)), [&](int t) {
        const int r0 = t * step, count = std::min(n, r0 + step) - r0;
        if (count > 0)
            cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, c, b, count, 1.0, A + r0, lda, B + r0, ldb, 0.0,
                        partial.data() + size * static_cast<std::size_t>(t), c);
    });
    for (int j = 0; j < b; ++j)
        for (int i = 0; i < c; ++i) {
            double sum = 0.0;
            for (int t = 0; t < parts; ++t) sum += partial[size * static_cast<std::size_t>(t) + static_cast<std::size_t>(j) * c + i];
            C[static_cast<std::size_t>(j) * ldc + i] = sum;
        }
}

void tallProduct(int n, int c, int b, double alpha, const double* A, int lda, const double* C, int ldc, double beta,
                 double* Z, int ldz) {
    inRowParts(n, static_cast<double>(n) * (c + b), [&](int r0, int count) {
        cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, count, b, c, alpha, A + r0, lda, C, ldc, beta, Z + r0,
                    ldz);
    });
}

}  // namespace mathlib::detail

namespace mathlib {

int idleCoreCount() { return detail::idleCores(); }

ThreadShareScope::ThreadShareScope(int threads) noexcept : previous_(detail::threadShareValue) {
    detail::threadShareValue = std::max(0, threads);
}

ThreadShareScope::~ThreadShareScope() { detail::threadShareValue = previous_; }

double availableMemory() { return detail::availableMemoryBytes(); }

void setBlasThreadsOverride(int threads) { detail::threadsOverride = threads < 0 ? 0 : threads; }

int detail::forcedBlasThreads() { return detail::threadsOverride.load(); }

int blasThreadsForFactorization(double flops) {
    if (const int forced = detail::threadsOverride.load(); forced > 0) return forced;
    // The rule, from factorizations of hexahedral stiffness matrices on a
    // 16-core machine (bench/mathlib_bench sweep):
    //   86k equations (139 GFLOP):  1 thread 4.6 s, 2: 2.3 s, 4: 1.8 s,
    //                               8: 1.4 s, 16: 46 s;
    //   390k equations (2.9 TFLOP): 1 thread 69 s, 2: 44 s, 8: 17 s,
    //                               16: 319 s.
    // Sixteen threads are pathological: the supernodal factorization makes
    // many small BLAS calls, and OpenBLAS's waiting threads then spin against
    // each other (and against any other load on the machine). Small
    // factorizations gain nothing from threads. So: 1 thread below 2 GFLOP,
    // 4 below 50 GFLOP, else 8, never more than half the cores; and the cores
    // are shared between the factorizations running at once in the process.
    //
    // Nor more threads than there are idle cores: every multithreaded BLAS
    // call waits for all its threads, and a thread that has no core of its
    // own holds up the others for a scheduler time slice. On the same machine
    // running about 50 other busy processes, the 86k factorization took 5.2 s
    // on 1 thread, 4.7 s on 2, 7.5 s on 4 and 121 s on 8 (162 million
    // involuntary context switches in one static run).
    const int cores = outside::threadLimit();
    int threads = flops < 2e9 ? 1 : (flops < 5e10 ? 4 : 8);
    threads = std::min(threads, std::max(1, cores / 2));
    const int running = std::max(1, detail::runningFactorizations.load());
    threads = std::max(1, std::min(threads, cores / running));
    if (threads > 1) threads = std::min(threads, std::max(1, detail::idleCores() / running));
    if (const int share = detail::threadShare(); share > 0) threads = std::min(threads, share);
    return threads;
}

}  // namespace mathlib
