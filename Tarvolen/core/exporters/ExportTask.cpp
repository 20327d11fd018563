#include "exporters/ExportTask.h"

#include "document/ProjectData.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/NaturalFrequenciesTask.h"
#include "tasks/RunMemory.h"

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
    // The settings as the task's panel holds them: a project reopened, or
    // edited without a run, exports what the next run would solve.
    if (const auto* modes = dynamic_cast<const TasksItemNfa*>(task.get())) {
        t.numModes = modes->numModes;
        t.lower = modes->lowerFrequency;
        t.upper = modes->upperFrequency;
    } else if (const auto* buckling = dynamic_cast<const TasksItemBck*>(task.get())) {
        t.numModes = buckling->numModes;
        t.lower = buckling->lowerEigenvalue;
        t.upper = buckling->upperEigenvalue;
        t.pressureFollowsSurface = buckling->pressureLoadStiffness;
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
    bool released = false;
    for (const auto& task : project.tasks) {
        if (!task || task->outOfDate || !task->needsPreparation || task->busy.load()) continue;
        const int type = task->typeCode;
        if (type != ExportTaskType::AeroSteadyState && type != ExportTaskType::AeroelasticStatic &&
            type != ExportTaskType::AngleOfAttackSweep)
            continue;
        task->PrepareWhileIdle(project);
        // The export reads the transfer's panel table, not the solver: the
        // model goes back at once (a later export or run transfers again).
        task->ReleaseSolvers();
        released = true;
    }
    if (released) ReturnFreedMemory();
}
