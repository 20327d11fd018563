// Nastran bulk data export: grid points, shell, solid and bar elements,
// materials, properties, material coordinate systems, rigid and interpolation
// elements for the multi-point constraints, single-point constraints, nodal
// forces and moments, face pressures, gravity loads and named sets; and, when
// the export is bound to an analysis task, a control deck that includes the
// bulk data file by name.
//
// Numbers in the deck mean one thing each: element numbers are unique across
// the element kinds (ElementNumbering), property numbers across PSHELL, PSOLID
// and PBAR, load set numbers across FORCE/MOMENT, PLOAD2/PLOAD4, GRAV and
// LOAD; a number that does not fit its field stops the export. Every load and
// set refers only to grid points and elements that are written. Both files
// are written to temporaries and replace their targets only when the whole
// export succeeded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exporters/ExportCommon.h"
#include "exporters/ExportTask.h"
#include "exporters/NastranFormat.h"

class ProjectData;

struct NastranExportOptions {
    int fieldFormat = NastranFieldFormat::Small;
    std::vector<int> shellStructureIds, solidStructureIds, beamStructureIds;
    std::vector<int> constraintIds, mpcIds, forceIds, pressureIds, gravityIds;
    // Position of the chosen task in the project's task list; -1 for none.
    // With a task (and aeroPressure false) a control deck is written to the
    // chosen path and the bulk data beside it with the extension "bdf".
    int taskIndex = -1;
    // With a task: the control deck and its bulk data in one file at the
    // chosen path, without an INCLUDE (the check mode's export).
    bool oneFile = false;
    // The chosen task as the deck reads it; none: the deck of no task object.
    std::optional<ExportTask> task;
    bool aeroPressure = false;
    int loadSid = 1;
    std::vector<int> vertexSetIds, surfaceSetIds, volumeSetIds;
    bool outDisplacements = true;
    bool outStresses = true;
    bool outElementForces = false;
    bool outSpcForces = false;
    bool outStrainEnergy = false;
    bool outF06 = true;
    bool outOp2 = false;
    bool outH5 = false;
    bool nxSolver = false;
};

// Options that export every shell, solid and beam structure of the project
// (the check mode's export).
NastranExportOptions NastranOptionsForAllStructures(const ProjectData& project);

// Options that export the model and analysis of the task at taskIndex: its
// structures, constraints and multi-point constraints, every load its cases
// or its step use (each once), and the control deck of its analysis.
NastranExportOptions NastranExportOptionsFromTask(int taskIndex, const ExportTask& task);

class NastranExporter {
public:
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // What the export changed on its own and soundly (element numbers given
    // anew because another kind held them): worth a line in the log, not a
    // warning.
    std::vector<std::string> notes;

    // Writes the export to path (UTF-8); true when every file is complete.
    bool ExportFile(const std::string& path, const ProjectData& project, const NastranExportOptions& options,
                    const ExportProgress& progress);
};

// The text after an output request keyword: "(CORNER,PRINT)=ALL" and the like.
std::string BuildOutputRequestSuffix(const NastranExportOptions& options, bool corner);
