// The in-memory project: the mesh document, the model definitions that the
// applied model items produced, the parameters, the analysis tasks and the
// functions that want to hear about model changes. The main frame owns one for
// its whole life and passes it by reference to everything that works on the
// project.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "document/MeshData.h"
#include "document/ModelDefs.h"
#include "document/ModelEvents.h"
#include "formulas/Parameters.h"
#include "tasks/TasksItem.h"

// Records of one definition kind by id (the id of the model item that stored
// the record), and one past the largest id stored since the map was last
// cleared.
template <class Record>
struct DefinitionMap {
    std::map<std::int32_t, Record> items;
    std::int32_t nextId = 0;

    // Stores the record under id, replacing one already there, and raises
    // nextId to id + 1 when id >= nextId (it is never lowered). A negative id
    // (an item that was never given one) or an id above kLargestId (it would
    // overflow the counter) is refused: nothing changes, error (when given)
    // receives the reason and the result is false.
    [[nodiscard]] bool Put(std::int32_t id, Record&& record, std::string* error = nullptr) {
        if (id < 0) {
            if (error)
                *error = "The definition '" + record.name + "' has no id (" + std::to_string(id) +
                         "): it was made outside the project and is not stored";
            return false;
        }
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
    // The current mesh document, and how many task workers still read it
    // through a share (ShareMesh).
    struct MeshHolder {
        MeshData mesh;
        std::atomic<int> readers{0};

        MeshHolder() = default;
        explicit MeshHolder(MeshData&& m) : mesh(std::move(m)) {}
    };
    std::shared_ptr<MeshHolder> mesh_ = std::make_shared<MeshHolder>();

public:
    // The project's current mesh document, on the GUI thread.
    //
    // Task workers never read this object directly: a run takes a share of
    // the document on the GUI thread (ShareMesh) and its worker reads only
    // that. Whatever changes the mesh on the GUI thread goes through the
    // non-const Mesh(), ReplaceMesh or ClearMesh, which first hand the shared
    // document over to the workers that still read it and go on with an
    // independent copy (or a new document), so a worker's mesh is never
    // changed or freed under it; the last worker to let go frees it. While no
    // worker reads the document, the same object is changed in place.
    //
    // References from Mesh() stay valid until the next ShareMesh; readers
    // that change nothing use the const form (std::as_const), which never
    // copies. When the copy cannot be made, the non-const Mesh() and
    // ClearMesh throw as MeshData::Clone does, and nothing changes.
    const MeshData& Mesh() const { return mesh_->mesh; }
    MeshData& Mesh();

    // Replaces the mesh document by mesh (the replay's step back to a
    // snapshot). A document still read by a worker is left to the worker.
    void ReplaceMesh(MeshData&& mesh);

    // Empties the mesh document (MeshData::Clear). A document still read by a
    // worker is left to it, and the project goes on with a new empty document
    // with a new library object of its own (none when the old one had none).
    void ClearMesh();

    // A read-only share of the current mesh document for a task's worker,
    // taken on the GUI thread when the run starts. The document stays as it
    // is, and alive, until the share is released (on any thread).
    std::shared_ptr<const MeshData> ShareMesh();

    // The current mesh document for the windows that draw it (GUI thread).
    // Unlike ShareMesh it does not count as a reader, so the GUI thread still
    // changes the document in place; it only keeps the document alive when
    // it is handed over to a worker and the project goes on with a copy,
    // until the window is pointed at the new one (Mesh() is the new one).
    std::shared_ptr<const MeshData> ViewMesh() const;

    // Work on a document of its own in place of the current one, which is set
    // aside untouched: a run's share of it and the views that draw it read it
    // on, and nothing is copied. PutMeshBack brings the set-aside document
    // back and returns the one that stood in for it (what the work made of
    // mesh). Every SetMeshAside is matched by one PutMeshBack; GUI thread.
    [[nodiscard]] std::shared_ptr<void> SetMeshAside(MeshData&& mesh);
    MeshData PutMeshBack(std::shared_ptr<void> aside) noexcept;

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

    // One above every mesh operation id and every model item id the project
    // has handed out or loaded since it was last cleared (items/ItemIds.h
    // hands them out; the first is 1).
    std::int32_t nextMeshOperationId = 1;
    std::int32_t nextModelItemId = 1;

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

    // The next id of the map of definition kind kind; 0 for any other kind.
    std::int32_t DefinitionNextId(int kind) const;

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
    // then clears the mesh document (ClearMesh: its library object stays), the
    // definitions and the parameters, sets the operation and item id counters
    // back to 1, and last releases the tasks. Listeners and set-id limits are
    // kept.
    void Clear();

    friend void NotifyModelListeners(ProjectData& project, const ModelEvent& event);
};
