/*
 * Gives the task a structural solver beside the inherited panel solver, and has PrepareModel fill
 * both models, structures first.
 */
#include "tasks/AeroelasticTask.h"

AeroelasticTask::AeroelasticTask(std::string taskName, std::int32_t typeCode, std::int32_t taskId)
    : AerodynamicTask(std::move(taskName), typeCode, taskId) {
    CreateStructuralSolver();
}

void AeroelasticTask::PrepareModel(const TaskModel& model) {
    AssembleStructures(model);
    BuildPanelMesh(model);
}
