// What a task's model transfer reads: the task's selections and load cases,
// and a consistent copy of the project's model (the mesh document and the
// thirteen definition maps) as it stood when the copy was taken.
//
// A run takes its TaskModel on the GUI thread when it starts (TasksItem::
// RunAsync) and its worker reads nothing else of the project, so item edits,
// mesh replays, a New or an Open on the GUI thread during a run change nothing
// under the worker. The mesh is shared, not copied (ProjectData::ShareMesh:
// the GUI thread goes on with a copy of its own as soon as it changes the
// mesh); the definition records are copied.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/MeshData.h"
#include "document/ProjectData.h"
#include "tasks/TaskSelections.h"

struct TaskModel {
    // Never null; its library object is null when the project has no mesh.
    std::shared_ptr<const MeshData> mesh;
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
    TaskSelections selection;

    const Lattisor::ILattisor* Library() const { return mesh ? mesh->library.get() : nullptr; }
};

// The model of the project as it stands, with the given selections. On the
// GUI thread only (it takes a share of the mesh document).
TaskModel TakeTaskModel(ProjectData& project, const TaskSelections& selection);
