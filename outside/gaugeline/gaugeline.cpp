/*
 * Turns progress into a one-line text bar that the caller prints itself. Both initialize() forms
 * set the total that updateProgress() divides by, and every text comes from render(), which clamps
 * the fraction to 0..1.
 */
#include "outside/gaugeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Gaugeline::Gaugeline() = default;
Gaugeline::~Gaugeline() = default;

std::string Gaugeline::render(double fraction) const {
    if (!(fraction >= 0.0)) fraction = 0.0;  // also catches not-a-number
    fraction = std::min(fraction, 1.0);
    // The 1e-9 keeps rounding error from costing a step: 0.29 * 100 comes out just below 29 and
    // would floor to 28.
    const int filled = static_cast<int>(std::floor(fraction * kWidth + 1e-9));
    const int percent = static_cast<int>(std::floor(fraction * 100.0 + 1e-9));
    std::string bar = "[";
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d %%", percent);
    bar += tail;
    return bar;
}

std::string Gaugeline::initialize() {
    total_ = 100;
    return render(0.0);
}

std::string Gaugeline::initialize(const int& total) {
    total_ = std::max(total, 1);
    return render(0.0);
}

std::string Gaugeline::updateTotalProgressPercentage(const float& percent) {
    return render(static_cast<double>(percent) / 100.0);
}

std::string Gaugeline::updateProgress(const int& current) {
    return render(static_cast<double>(current) / static_cast<double>(total_));
}

std::string Gaugeline::finalize() { return render(1.0); }
