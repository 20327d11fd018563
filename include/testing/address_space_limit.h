// Runs a piece of a test in a forked child whose address space is capped a
// little above what it already maps, so that the allocations and thread
// starts of the code under test fail as they do on a machine that has run
// out of memory, without the test process itself running short. Header-only,
// for the tests of every library.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testing_limits {

// The process's mapped address space (VmSize), in bytes; 0 when unknown.
inline std::size_t mappedBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    std::size_t kilobytes = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmSize:", 7) == 0) kilobytes = std::strtoull(line + 7, nullptr, 10);
    std::fclose(status);
    return kilobytes * 1024;
}

// The process's threads; 0 when unknown.
inline int threadCount() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    int threads = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atoi(line + 8);
    std::fclose(status);
    return threads;
}

// Waits (up to 10 s) until the process has at most `count` threads: those
// that were told to end (an OpenMP pool whose thread has ended) map their
// stacks until they are gone. False when they do not end in time.
inline bool awaitThreadCount(int count) {
    for (int k = 0; k < 1000; ++k) {
        if (threadCount() <= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Caps the calling process's address space at what it maps now plus
// `headroom` bytes. False when the limit cannot be set.
inline bool limitAddressSpace(std::size_t headroom) {
    const std::size_t mapped = mappedBytes();
    if (mapped == 0) return false;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = mapped + headroom;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

struct ChildOutcome {
    bool finished = false;  // ended by itself within the time allowed
    bool exited = false;    // ended by exit, not by a signal
    int code = -1;          // its exit code
    int signal = 0;         // the signal that ended it
    std::string describe() const {
        if (!finished) return "the child did not end in time (hung)";
        if (!exited) return "the child was ended by signal " + std::to_string(signal);
        return "the child exited with code " + std::to_string(code);
    }
};

// Forks; the child caps its address space at what it maps plus `headroom`
// and returns body()'s value as its exit code (125 when the limit cannot be
// set). A child still running after `seconds` is killed and reported as
// hung. Only the calling thread lives on in the child: body() must not rely
// on thread pools the parent started.
inline ChildOutcome runLimited(std::size_t headroom, const std::function<int()>& body, int seconds = 120) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!limitAddressSpace(headroom)) _exit(125);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    ChildOutcome outcome;
    if (child < 0) return outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome.finished = true;
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// Sets an environment variable (nullptr: unsets it) for its scope: a fresh
// process started meanwhile (a death test of the "threadsafe" style, a
// program run) reads it at its start, as libgomp reads OMP_STACKSIZE.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// True when, under the current limits, `count` threads cannot all run at
// once (those that started are joined again).
inline bool threadStartsFail(int count) {
    std::vector<std::thread> started;
    bool failed = false;
    try {
        started.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) started.emplace_back([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    } catch (...) {
        failed = true;
    }
    for (std::thread& t : started) t.join();
    return failed;
}

}  // namespace testing_limits
