/*
 * Measures elapsed time on the steady clock, which wall-clock adjustments do not move, from
 * construction or the latest tic, and formats it as text.
 */
#include "outside/timer.h"

#include <cmath>
#include <cstdio>

Timer::Timer(const bool& verbose) : verbose_(verbose), start_(std::chrono::steady_clock::now()) {}

void Timer::tic() { start_ = std::chrono::steady_clock::now(); }

double Timer::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string Timer::toc(bool /*formatted*/) {
    (void)verbose_;
    return "Elapsed time: " + formatElapsedSeconds(seconds());
}

std::string formatElapsedSeconds(double seconds) {
    // The negated comparison also catches NaN; infinity must go too, since llround has no valid
    // result for it.
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) seconds = 0.0;
    // Work in whole milliseconds so that rounding never shows "60.000 s".
    const long long totalMs = std::llround(seconds * 1000.0);
    const long long hours = totalMs / 3600000;
    const long long minutes = (totalMs / 60000) % 60;
    // Milliseconds within the minute, 0 to 59999: 125.25 s gives 125250, so 2 minutes and 5250,
    // printed as 5.250.
    const long long ms = totalMs % 60000;
    char buf[64];
    if (hours > 0)
        std::snprintf(buf, sizeof buf, "%lld h %lld min %lld.%03lld s", hours, minutes, ms / 1000, ms % 1000);
    else if (minutes > 0)
        std::snprintf(buf, sizeof buf, "%lld min %lld.%03lld s", minutes, ms / 1000, ms % 1000);
    else
        std::snprintf(buf, sizeof buf, "%lld.%03lld s", ms / 1000, ms % 1000);
    return buf;
}
