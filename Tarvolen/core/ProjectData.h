// The in-memory project: the mesh document, the model definitions that the
// applied model items produced, the parameters, the analysis tasks and the
// functions that want to hear about model changes. The main frame owns one for
// its whole life and passes it by reference to everything that works on the
// project.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "MeshData.h"
#include "ModelDefs.h"
#include "ModelEvents.h"
#include "Parameters.h"
#include "TasksItem.h"

// Records of one definition kind by id (the id of the model item that stored
// the record), and one past the largest id stored since the map was last
// cleared.
template <class Record>
struct DefinitionMap {
    std::map<std::int32_t, Record> items;
    std::int32_t nextId = 0;

    // Stores the record under id, replacing one already there, and raises
    // nextId to id + 1 when id >= nextId (it is never lowered). An id above
    // kLargestId would overflow the counter: it is refused, nothing changes,
    // error (when given) receives the reason and the result is false.
    [[nodiscard]] bool Put(std::int32_t id, Record&& record, std::string* error = nullptr) {
        if (id > kLargestId) {
            if (error) *error = IdExhaustedMessage("definition '" + record.name + "'", id);
            return false;
        }
        items.insert_or_assign(id, std::move(record));
        if (id >= nextId) nextId = id + 1;
        return true;
    }

    void Clear() {
        items.clear();
        nextId = 0;
    }
};

template <class Record>
Record* FindById(DefinitionMap<Record>& map, std::int32_t id) {
    return FindById(map.items, id);
}
template <class Record>
const Record* FindById(const DefinitionMap<Record>& map, std::int32_t id) {
    return FindById(map.items, id);
}

class ProjectData {
public:
    MeshData mesh;

    DefinitionMap<MaterialDef> materials;
    DefinitionMap<SolidPropertyDef> solidProperties;
    DefinitionMap<ShellPropertyDef> shellProperties;
    DefinitionMap<BeamPropertyDef> beamProperties;
    DefinitionMap<ShellStructureDef> shellStructures;
    DefinitionMap<SolidStructureDef> solidStructures;
    DefinitionMap<BeamStructureDef> beamStructures;
    DefinitionMap<ConstraintDef> constraints;
    DefinitionMap<MpcDef> mpcs;
    DefinitionMap<ForceDef> forces;
    DefinitionMap<PressureDef> pressures;
    DefinitionMap<GravityDef> gravityLoads;
    DefinitionMap<BoundaryDef> boundaries;

    ParameterMap parameters;
    std::int32_t nextParameterId = 0;

    std::vector<std::shared_ptr<TasksItem>> tasks;

private:
    std::vector<ModelListener> listeners_;
    std::mutex listenerMutex_;  // guards listeners_ only

public:
    // Per set kind (SetKind order): set choosers of a mesh operation dialog
    // offer only sets with an id below the limit (plus the one already chosen).
    // INT_MAX whenever no such dialog is being built.
    std::array<std::int32_t, SetKind::Count> setIdLimits{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};

    ProjectData() = default;
    ProjectData(const ProjectData&) = delete;
    ProjectData& operator=(const ProjectData&) = delete;

    // Storing a record under a model item's id (see DefinitionMap::Put).
    [[nodiscard]] bool PutBeamProperty(std::int32_t id, BeamPropertyDef&& record, std::string* error = nullptr) {
        return beamProperties.Put(id, std::move(record), error);
    }
    [[nodiscard]] bool PutShellStructure(std::int32_t id, ShellStructureDef&& record, std::string* error = nullptr) {
        return shellStructures.Put(id, std::move(record), error);
    }
    [[nodiscard]] bool PutSolidStructure(std::int32_t id, SolidStructureDef&& record, std::string* error = nullptr) {
        return solidStructures.Put(id, std::move(record), error);
    }
    [[nodiscard]] bool PutBeamStructure(std::int32_t id, BeamStructureDef&& record, std::string* error = nullptr) {
        return beamStructures.Put(id, std::move(record), error);
    }
    [[nodiscard]] bool PutMpc(std::int32_t id, MpcDef&& record, std::string* error = nullptr) {
        return mpcs.Put(id, std::move(record), error);
    }

    // Whether the map of definition kind kind (DefinitionKind, 0 to 12) holds a
    // record under id; false for any other kind, 13 included.
    bool HasItem(int kind, std::int32_t id) const;

    // Erases the record of definition kind kind stored under id (removal of a
    // model item); false when there was none or kind names no definition.
    bool RemoveDefinition(int kind, std::int32_t id);

    // The parameter lookup over this project's parameters, valid while the
    // project lives.
    ParameterLookup ParameterAccess() const { return MakeParameterLookup(parameters); }

    // Stores a new parameter under the next parameter id and returns that id.
    // When the parameter ids are used up nothing is stored, error (when given)
    // receives the reason and the result is -1.
    std::int32_t AddParameter(Parameter&& parameter, std::string* error = nullptr);

    // Registers a listener for model events (never removed).
    void AddModelListener(ModelListener listener);

    // Empties the thirteen definition maps and sets their next ids to 0.
    void ClearDefinitions();

    // Starts a new, empty project: stops every task and waits for its worker
    // before anything is cleared (workers read the mesh and the definitions),
    // then clears the mesh document (its library object stays), the
    // definitions and the parameters, and last releases the tasks. Listeners
    // and set-id limits are kept.
    void Clear();

    friend void NotifyModelListeners(ProjectData& project, const ModelEvent& event);
};
