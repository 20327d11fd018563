// Model-change events: when a model item is applied or removed, or the mesh has
// been rebuilt, every listener registered with the project hears of it.
#pragma once

#include <cstdint>
#include <functional>

class ProjectData;

struct ModelEvent {
    enum Change : std::int32_t { Added = 0, Changed = 1, Removed = 2 };

    // Definition kind 0 to 12 (DefinitionKind), or 13 when the mesh was rebuilt.
    std::int32_t kind = 0;
    // 0 a new definition; 1 a changed definition, also for a rebuilt mesh;
    // 2 the item was removed.
    std::int32_t change = Added;
    // The model item's id, which is also the key of its record; -1 for a
    // rebuilt mesh.
    std::int32_t id = -1;

    friend bool operator==(const ModelEvent&, const ModelEvent&) = default;
};

using ModelListener = std::function<void(const ModelEvent&)>;

// The event kind of a model item type code; 13 for a code that names no model
// item kind.
int ModelItemTypeToEventKind(int typeCode);

// Sends the event to every listener of the project, in registration order.
// The listeners are called after the project's listener lock is released, so a
// listener may register another listener (which first hears the next event) or
// send another event.
void NotifyModelListeners(ProjectData& project, const ModelEvent& event);
