// Project files for the shell's tests: the core tests' sample project without
// the operations this build cannot run, so that it opens without an error,
// and a damaged copy of it.
#pragma once

#include <string>

#include "SampleProject.h"
#include "TestFiles.h"

namespace shelltest {

// Writes the sample project (nodes, lines, a quadrilateral and a triangle, a
// hexahedron, a vertex set, a face set and a model item of every kind) to path.
inline bool WriteSampleProject(const std::string& path) {
    sample::Project s;
    const LogLine quiet = [](const std::string&) {};
    sample::Build(s, quiet);
    // The extrusion's kind of operation is not available in every build: the
    // sample keeps the operations every build runs.
    auto& operations = s.operations.operations;
    std::erase_if(operations, [](const auto& op) { return op->name == "rib"; });
    s.operations.current = static_cast<int>(operations.size()) - 1;
    s.expandedGroups.clear();
    return SaveProject(path, s.pages, s.layoutText, *s.project, s.Trees(), true);
}

// The sample cut short in the middle of its chunks: it still opens, damaged.
inline bool WriteDamagedProject(const std::string& samplePath, const std::string& path) {
    const std::string bytes = testfiles::ReadFile(samplePath);
    if (bytes.size() < 200) return false;
    testfiles::WriteFile(path, bytes.substr(0, bytes.size() * 2 / 3));
    return true;
}

}  // namespace shelltest
