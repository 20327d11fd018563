// What an export reads of an analysis task: its kind, name and id, the
// structures, constraints and loads it selects and the settings of its
// analysis. The export commands and the check mode fill it from the task; the
// writers never reach into a task object themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ExportTaskType {
constexpr int NaturalFrequencies = 0;
constexpr int LinearStatic = 1;
constexpr int LinearBuckling = 2;
constexpr int AeroSteadyState = 3;
constexpr int AeroelasticStatic = 4;
constexpr int AngleOfAttackSweep = 7;
}  // namespace ExportTaskType

struct ExportTask {
    int type = -1;
    std::string name;  // UTF-8
    int id = -1;
    std::vector<int> shellStructures, solidStructures, beamStructures, constraints, mpcs;
    // Linear buckling and aeroelastic static: the task's loads.
    std::vector<int> forces, pressures, gravityLoads;
    // Linear static: per load case.
    std::vector<std::string> loadCaseNames;
    std::vector<std::vector<int>> caseForces, casePressures, caseGravityLoads;
    // Natural frequencies (Hz) and linear buckling (eigenvalues).
    int numModes = 20;
    double lower = 0.0;
    double upper = 100.0;
    bool pressureFollowsSurface = true;  // linear buckling: load stiffness of the pressure
};

class ProjectData;

// The task at taskIndex of the project's task list as an export reads it;
// none for an index outside the list or an empty slot. The task base carries
// its name and id only so far: the type (-1 until the task classes give
// theirs), selections and settings come with the task framework.
std::optional<ExportTask> ExportTaskAt(const ProjectData& project, int taskIndex);
