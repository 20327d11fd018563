#include "document/ModelEvents.h"

#include <mutex>
#include <vector>

#include "document/ModelDefs.h"
#include "document/ProjectData.h"

int ModelItemTypeToEventKind(int typeCode) {
    // Model item type codes 0 to 12 in order, each with its definition kind.
    static constexpr int kKinds[] = {
        DefinitionKind::Material,       DefinitionKind::ShellProperty,  DefinitionKind::SolidProperty,
        DefinitionKind::ShellStructure, DefinitionKind::SolidStructure, DefinitionKind::Boundary,
        DefinitionKind::Constraint,     DefinitionKind::Force,          DefinitionKind::Pressure,
        DefinitionKind::Mpc,            DefinitionKind::BeamProperty,   DefinitionKind::BeamStructure,
        DefinitionKind::Gravity,
    };
    if (typeCode < 0 || typeCode >= static_cast<int>(std::size(kKinds))) return DefinitionKind::MeshRebuilt;
    return kKinds[typeCode];
}

void NotifyModelListeners(ProjectData& project, const ModelEvent& event) {
    // Copies taken under the lock and called without it, so that a listener may
    // register another listener or send an event of its own.
    std::vector<ModelListener> copies;
    {
        std::lock_guard lock(project.listenerMutex_);
        copies.reserve(project.listeners_.size());
        copies.assign(project.listeners_.begin(), project.listeners_.end());
    }
    for (const auto& listener : copies)
        if (listener) listener(event);
}
