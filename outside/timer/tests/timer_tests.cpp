/*
 * Checks the text of formatted durations and that a timer measures from its latest tic, using a
 * real 20 ms sleep.
 */
#include "outside/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

TEST(Timer, FormatsDurations) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0.000 s"},
        {0.1254, "0.125 s"},
        {59.9996, "1 min 0.000 s"},  // rounds into the next minute, never "60.000 s"
        {125.25, "2 min 5.250 s"},
        {3603.0, "1 h 0 min 3.000 s"},
        {-1.0, "0.000 s"},
        {std::numeric_limits<double>::quiet_NaN(), "0.000 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatElapsedSeconds(c.seconds), c.text) << c.seconds;
}

TEST(Timer, TocIsOneLineAndMeasuresFromTic) {
    Timer timer(true);
    timer.tic();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string text = timer.toc(true);
    EXPECT_EQ(text.rfind("Elapsed time: ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // toc leaves the clock running, and sleep_for waits at least the 20 ms asked for, so this
    // later reading cannot fall below it.
    EXPECT_GE(timer.seconds(), 0.02);
    timer.tic();
    EXPECT_LT(timer.seconds(), 0.02);

    // Without a tic, the time counts from construction.
    Timer quiet(false);
    EXPECT_EQ(quiet.toc(true).rfind("Elapsed time: ", 0), 0u);
}
