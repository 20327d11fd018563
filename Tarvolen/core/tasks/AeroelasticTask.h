// What the aeroelastic task types share over the aerodynamic ones: the
// structural result requests and the model preparation of both libraries
// (the selected structures into the structural solver, then the panels of
// the selected boundaries into the panel method).
#pragma once

#include <array>
#include <atomic>

#include "tasks/AerodynamicTask.h"

class AeroelasticTask : public AerodynamicTask {
public:
    AeroelasticTask(std::string taskName, std::int32_t typeCode, std::int32_t taskId);

    std::atomic<bool> requestDisplacements{true};
    std::atomic<bool> requestVonMises{true};
    std::atomic<bool> requestStressComponents{true};
    std::atomic<bool> requestStressExtremes{true};

    // The four structural request flags in the order of the project file's
    // task record (displacements, von Mises, stress components, extremes).
    std::array<std::atomic<bool>*, 4> StructuralRequestFlags() {
        return {&requestDisplacements, &requestVonMises, &requestStressComponents, &requestStressExtremes};
    }
    std::array<const std::atomic<bool>*, 4> StructuralRequestFlags() const {
        return {&requestDisplacements, &requestVonMises, &requestStressComponents, &requestStressExtremes};
    }

protected:
    // The structures (with constraints and multi-point constraints), then
    // the panels.
    void PrepareModel(const TaskModel& model) override;
};
