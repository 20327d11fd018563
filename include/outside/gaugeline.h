// Gaugeline: a console progress bar. Every operation returns the text of the bar
// to show; nothing is printed. Bar texts have no carriage return and no line end:
// the receiver redraws them in place (or, for finalize(), ends the line).
#pragma once

#include <string>

class Gaugeline {
public:
    Gaugeline();
    ~Gaugeline();

    // Starts a bar whose total is 100 percent.
    std::string initialize();
    // Starts a bar over `total` steps (a total below 1 is treated as 1).
    std::string initialize(const int& total);
    // The bar at `percent` (clamped to 0..100; not-a-number counts as 0).
    std::string updateTotalProgressPercentage(const float& percent);
    // The bar at step `current` of the total given to initialize(int).
    std::string updateProgress(const int& current);
    // The completed bar (also when no bar was started).
    std::string finalize();

    // Width of the bar in characters between the brackets.
    static constexpr int kWidth = 50;

private:
    std::string render(double fraction) const;
    int total_ = 100;
};
