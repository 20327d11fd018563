#include "exporters/ExportTask.h"

#include "document/ProjectData.h"

std::optional<ExportTask> ExportTaskAt(const ProjectData& project, int taskIndex) {
    if (taskIndex < 0 || taskIndex >= static_cast<int>(project.tasks.size())) return std::nullopt;
    const auto& task = project.tasks[static_cast<std::size_t>(taskIndex)];
    if (!task) return std::nullopt;
    ExportTask t;
    t.type = task->typeCode;
    t.name = task->name;
    t.id = task->id;
    const TaskSelections& s = task->selection;
    t.shellStructures = s.selectedShellStructures;
    t.solidStructures = s.selectedSolidStructures;
    t.beamStructures = s.selectedBeamStructures;
    t.constraints = s.selectedConstraints;
    t.mpcs = s.selectedMpcs;
    t.forces = s.selectedForces;
    t.pressures = s.selectedPressures;
    t.gravityLoads = s.selectedGravity;
    t.loadCaseNames = s.loadCaseNames;
    t.caseForces = s.loadCaseForces;
    t.casePressures = s.loadCasePressures;
    t.caseGravityLoads = s.loadCaseGravity;
    if (task->feSolver && t.type == ExportTaskType::NaturalFrequencies) {
        t.numModes = task->feSolver->getNfaNumModes();
        t.lower = task->feSolver->getNfaLowerFreq();
        t.upper = task->feSolver->getNfaUpperFreq();
    } else if (task->feSolver && t.type == ExportTaskType::LinearBuckling) {
        t.numModes = task->feSolver->getLbaNumModes();
        t.lower = task->feSolver->getLbaLowerEigenvalue();
        t.upper = task->feSolver->getLbaUpperEigenvalue();
        t.pressureFollowsSurface = task->feSolver->getLbaPressureLoadStiffness();
    }
    // A running task's worker owns its panel map, and its results are those
    // of the run before: neither is read until it has ended.
    t.running = task->busy.load();
    if (t.running) return t;
    for (const PanelSource& p : task->panelSources) t.panels.push_back({p.element, p.face, p.fromVolume});
    if (!task->outOfDate) {
        for (const auto& field : task->Results().fieldResults) {
            if (!field || field->name != "Manometer Pressure") continue;
            t.hasPressure = !field->values.empty();
            t.pressurePanelCount = static_cast<int>(field->elementIndices.size());
            t.pressureValues = field->values;
            break;
        }
        t.caseNames = task->Results().resultCaseNames;
    }
    return t;
}

void PrepareAerodynamicTasksForExport(ProjectData& project) {
    for (const auto& task : project.tasks) {
        if (!task || task->outOfDate || !task->needsPreparation || task->busy.load()) continue;
        const int type = task->typeCode;
        if (type != ExportTaskType::AeroSteadyState && type != ExportTaskType::AeroelasticStatic &&
            type != ExportTaskType::AngleOfAttackSweep)
            continue;
        task->PrepareWhileIdle(project);
    }
}
