// Abaqus input file export: nodes, shell, solid and beam elements, named sets,
// materials, sections, material orientations, beam general sections,
// couplings for the multi-point constraints, and one analysis step built from
// a task or from chosen constraints and loads.
//
// Element numbers are unique across the element kinds (ElementNumbering);
// coordinates and material constants keep every digit of the double; every
// load refers only to nodes and elements that are written (a loaded node joins
// the node block; a pressure on an element of no exported structure is dropped
// with a warning). The file replaces its target only when complete.
#pragma once

#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "exporters/ExportCommon.h"
#include "exporters/ExportTask.h"

class ProjectData;

struct AbaqusExportOptions {
    std::vector<int> shellStructures, solidStructures, beamStructures;
    std::vector<int> constraints, multiPointConstraints, forces, pressures, gravityLoads;
    int taskIndex = -1;
    // The task at taskIndex as the step writer reads it; none: no task step.
    std::optional<ExportTask> task;
    bool aeroPressureOnly = false;
    std::vector<int> vertexSets, surfaceSets, volumeSets, faceSets;
    bool outputU = true;
    bool outputS = true;
    bool outputRF = false;
    bool outputSF = false;
    bool outputENER = false;
};

// The options that export the model of one task: its structures, constraints
// and multi-point constraints, and the loads its step uses.
AbaqusExportOptions AbaqusExportOptionsFromTask(int taskIndex, const ExportTask& task);

// Every shell, solid and beam structure of the project (the check mode's
// export without a task).
AbaqusExportOptions AbaqusOptionsForAllStructures(const ProjectData& project);

// The label under which a name is written: tab, line breaks, '"', ',' and '='
// become '_'; empty becomes UNNAMED; quoted unless upper-case letters, digits
// and '_' beginning with a letter.
std::string AbaqusLabel(const std::string& name);

// The load case label of a case of the aerodynamic pressure export: letters
// and digits upper-cased, '-' as M, '.' as P, other runs as '_', "CASE" or a
// "CASE_" prefix where no letter begins it, at most 70 characters, and
// "_" + (index + 1) appended when used already holds it (it is added).
std::string AbaqusLoadCaseName(const std::string& name, int index, std::set<std::string>& used);

// Ids, ten to a data line, separated by ", ".
void WriteIdList(std::ostream& out, const std::vector<long long>& ids);

class AbaqusExporter {
public:
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // What the export changed on its own and soundly (element numbers given
    // anew because another kind held them): worth a line in the log, not a
    // warning.
    std::vector<std::string> notes;

    bool ExportFile(const std::string& path, const ProjectData& project, const AbaqusExportOptions& options,
                    const ExportProgress& progress);
};
