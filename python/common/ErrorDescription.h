// What ZeltoCorePython and VoranCorePython say alike: the description of a
// library's error code (the library's text, empty when it has none) and the
// docstrings of the methods both have.
#pragma once

#include <string>

namespace tarvolen_python {

// Library: a solver object with getErrorDescription(int) -> const char*.
template <class Library>
std::string errorDescription(Library& library, int code) {
    const char* text = library.getErrorDescription(code);
    return std::string(text != nullptr ? text : "");
}

inline constexpr const char* kErrorDescriptionDoc =
    "Get the description of a solver error code.\n"
    "\n"
    "Args:\n"
    "    code (int): Error code (the N of \"(error code N)\")\n"
    "\n"
    "Returns:\n"
    "    str: The solver's text, \"Unknown error code\" for a code it does not have";

// The docstring of both modules' releaseMatrices methods.
inline constexpr const char* kReleaseMatricesDoc =
    "Give back the memory of the system matrices and their factorization.\n"
    "\n"
    "The model, the settings and the results of the last analyses stay readable; the next\n"
    "analysis builds the matrices again, and a transient analysis goes on only from a new\n"
    "start (initialize it again). For a large model between runs of an object that stays alive.";

}  // namespace tarvolen_python
