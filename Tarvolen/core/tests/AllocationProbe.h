// Counts what the test program allocates with operator new while a probe is
// open: the number of bytes asked for in all, and the largest single request.
// The importer tests open one around a reader given a hostile file, so that a
// count taken from the file that reserves room before anything is read shows
// as a large request.
#pragma once

#include <cstddef>

namespace allocation_probe {

struct Totals {
    std::size_t bytes = 0;    // asked for while the probe was open
    std::size_t largest = 0;  // the largest single request
};

void Open();
Totals Close();

}  // namespace allocation_probe
