// Where a ZeltoSolver run spends its time, read from its log: each phase
// opens with a title line ending in "..." and closes with an "Elapsed time:"
// line. The phases are summed into the groups of the benchmark's breakdown.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace peer_phases {

// Seconds of an "Elapsed time: [H h] [M min] S s" line; negative when the
// line is not one.
inline double elapsedSeconds(const std::string& line) {
    const std::string key = "Elapsed time: ";
    if (line.rfind(key, 0) != 0) return -1.0;
    std::istringstream in(line.substr(key.size()));
    double total = 0.0, value = 0.0;
    std::string unit;
    bool any = false;
    while (in >> value >> unit) {
        if (unit == "h") total += 3600.0 * value;
        else if (unit == "min") total += 60.0 * value;
        else if (unit == "s") total += value;
        else return -1.0;
        any = true;
    }
    return any ? total : -1.0;
}

// The group of a phase title.
inline const char* group(const std::string& title) {
    const std::pair<const char*, const char*> groups[] = {
        {"Reading file", "reading"},
        {"Processing DOFs", "numbering"},
        {"Assembling", "assembly"},
        {"Processing", "assembly"},
        {"Applying loads", "assembly"},
        {"Analyzing and factorizing", "factorization"},
        {"Searching for frequency range", "range search"},
        {"Solving generalized eigenvalue", "eigensolution"},
        {"Solving iteratively", "iterative solution"},
        {"Solving", "solution"},
        {"Writing results", "results"},
    };
    for (const auto& [prefix, name] : groups)
        if (title.find(prefix) != std::string::npos) return name;
    return "other";
}

// "reading 0.11, numbering 0.02, ... s" in the order the groups first ran;
// empty when the log has no timed phase.
inline std::string breakdown(const std::string& logPath) {
    std::ifstream in(logPath);
    std::vector<std::string> order;
    std::map<std::string, double> seconds;
    std::string title = "other";
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const std::string text = line.substr(first);
        if (text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0) {
            title = text;
            continue;
        }
        const double s = elapsedSeconds(text);
        if (s < 0.0) continue;
        const std::string name = group(title);
        if (!seconds.count(name)) order.push_back(name);
        seconds[name] += s;
    }
    std::string out;
    char text[64];
    for (const auto& name : order) {
        std::snprintf(text, sizeof text, "%s%s %.2f", out.empty() ? "" : ", ", name.c_str(), seconds[name]);
        out += text;
    }
    return out.empty() ? out : out + " s";
}

}  // namespace peer_phases
