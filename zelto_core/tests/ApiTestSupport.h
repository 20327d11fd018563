// Shared pieces of the tests through the public interface: a callback that
// records every line, and a solver owned by a smart pointer.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "zelto/ZeltoCore.h"

namespace ZELTO::apitest {

struct Line {
    std::string kind;  // "message", "bar", "warning", "error"
    std::string text;
    bool operator==(const Line&) const = default;
};

inline void PrintTo(const Line& line, std::ostream* os) { *os << line.kind << ": \"" << line.text << "\""; }

class RecordingCallback : public IZeltoCallback {
public:
    void message(const char* text, bool newLine) override { lines.push_back({newLine ? "message" : "bar", text}); }
    void warning(const char* text) override { lines.push_back({"warning", text}); }
    void error(const char* text) override { lines.push_back({"error", text}); }
    std::vector<Line> lines;
};

struct SolverDeleter {
    void operator()(IZelto* z) const { Delete(z); }
};
using SolverPtr = std::unique_ptr<IZelto, SolverDeleter>;

inline SolverPtr makeSolver() { return SolverPtr(Create()); }

}  // namespace ZELTO::apitest
