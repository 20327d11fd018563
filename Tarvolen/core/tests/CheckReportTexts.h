// Check reports written by hand from the report's format, for the tests of
// the report and of the check mode.
#pragma once

#include <string>

// The report of an empty project (one that was not found) up to its "Log"
// line.
inline std::string EmptyProjectReport(const std::string& fileName) {
    return "Tarvolen check report\n"
           "Project: " + fileName + "\n"
           "\nMesh operations: 0\n"
           "\nMesh\n"
           "  vertices: 0\n"
           "  line elements: 0\n"
           "  surface elements: 0\n"
           "  volume elements: 0\n"
           "\nSets\n"
           "\nModel\n"
           "\nTasks: 0\n";
}
