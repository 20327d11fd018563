// Timer library: measures the wall-clock time of a phase and returns it as text.
#pragma once

#include <chrono>
#include <string>

class Timer {
public:
    // The verbose flag is kept for the callers' convention; the text returned
    // by toc() does not depend on it.
    explicit Timer(const bool& verbose);

    // Starts (or restarts) the measurement.
    void tic();

    // Elapsed time since the last tic() (or since construction) as one line of
    // text without a line end, for example "Elapsed time: 0.125 s" or
    // "Elapsed time: 2 min 5.250 s". The argument is kept for the callers'
    // calling convention; the text is the same for both values.
    std::string toc(bool formatted);

    // Elapsed seconds since the last tic().
    double seconds() const;

private:
    bool verbose_;
    std::chrono::steady_clock::time_point start_;
};

// Formats a duration in seconds as the timer does ("0.125 s", "2 min 5.250 s",
// "1 h 0 min 3.000 s").
std::string formatElapsedSeconds(double seconds);
