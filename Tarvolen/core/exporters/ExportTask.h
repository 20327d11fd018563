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

    // Aerodynamic tasks: the panel map (per panel the library index of its
    // element, the face from 0 (a surface element's side 1 is 0) and whether
    // the element is a volume element), and the panel pressures of the last
    // run while they are up to date: "Manometer Pressure", four values per
    // panel and case of which the first is the pressure, cases one after the
    // other.
    struct Panel {
        int element = -1;
        int face = 0;
        bool volume = false;
    };
    std::vector<Panel> panels;
    // The task was running: its panel map and pressures were not read.
    bool running = false;
    bool hasPressure = false;
    int pressurePanelCount = 0;
    std::vector<float> pressureValues;
    std::vector<std::string> caseNames;

    // The pressure of panel j in case i; 0 beyond the values.
    double Pressure(int caseIndex, int panel) const {
        const std::size_t at = 4 * (static_cast<std::size_t>(caseIndex) * static_cast<std::size_t>(pressurePanelCount) +
                                    static_cast<std::size_t>(panel));
        return at < pressureValues.size() ? pressureValues[at] : 0.0;
    }
};

class ProjectData;

// The task at taskIndex of the project's task list as an export reads it;
// none for an index outside the list or an empty slot. The task base carries
// its type, selections and load cases; the natural frequencies and buckling
// tasks their settings (modes, limits, the pressure's load stiffness) as
// their panels hold them, never what their solver objects hold from a run;
// and, while it is not running, its panel map and (while its results are up
// to date) its panel pressures.
std::optional<ExportTask> ExportTaskAt(const ProjectData& project, int taskIndex);

// Before an export dialog lists the aerodynamic tasks: every steady, static
// aeroelastic or sweep task that is idle, whose results are up to date and
// whose model awaits its transfer (a task read from a project file keeps its
// results but not its panel map) builds its panel map again, so that its
// pressures can be written panel by panel; the model it transfers for that
// goes back from its solvers at once. On the GUI thread.
void PrepareAerodynamicTasksForExport(ProjectData& project);
