// What every benchmark measures with: wall time on the steady clock, the
// median of repeated measurements, the resident memory of this process
// (/proc/self/status and getrusage), the load average of the machine (it may
// be shared), and a log that counts the error and warning lines a run wrote.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

inline double SecondsSince(Clock::time_point a) { return Seconds(a, Clock::now()); }

inline double Milliseconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The median (the upper one of an even count); 0 for no measurements.
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A line of /proc/self/status in KiB: "VmRSS" (resident now), "VmHWM" (the
// peak resident size); -1 when there is no such line.
inline long StatusKiB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    const std::string prefix = key + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

inline long ResidentKiB() { return StatusKiB("VmRSS"); }
inline long PeakResidentKiB() { return StatusKiB("VmHWM"); }

// Starts the peak resident size again from the current one, so that VmHWM
// afterwards is the peak of what follows.
inline void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak resident size of this process over its whole life, in MiB
// (getrusage; ru_maxrss is in KiB on Linux). ResetPeakResident does not
// reset it.
inline double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// "1-minute 5-minute 15-minute" of /proc/loadavg, "?" when it cannot be read.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0.0, five = 0.0, fifteen = 0.0;
    if (!(in >> one >> five >> fifteen)) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

// The error and warning lines LogProblems has met, each also written to
// stderr; a bench passes LogProblems as its log and fails when any came.
inline int problems = 0;

inline void LogProblems(const std::string& line) {
    if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0) {
        ++problems;
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace bench
