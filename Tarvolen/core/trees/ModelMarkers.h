// What the model tree shows of a selected constraint, multi-point constraint,
// force or pressure, without windows: the vertices and faces to highlight and
// the markers drawn over the mesh (labels, lines, arrows). Everything uses the
// vertex coordinates of the mesh; an index outside the mesh, a missing set or
// a missing library object leaves that marker out and never stops the others.
#pragma once

#include <string>
#include <vector>

#include "document/ModelDefs.h"
#include "views/ModelOverlays.h"
#include "views/PickTypes.h"

class MeshData;

struct ModelMarkers {
    std::vector<std::int32_t> vertices;  // library vertex indices to highlight
    std::vector<PickedEntity> faces;    // faces to highlight
    ModelOverlays overlays;
};

// Each row's vertices; at the row's vertex nearest its centroid a label of the
// fixed degrees of freedom ("123456" for a fully fixed row).
ModelMarkers ConstraintMarkers(const ConstraintDef& constraint, const MeshData& mesh);
// The slaves, lines from the master to each, a label at the master ("average",
// "rigid", "rigid, rotations free").
ModelMarkers MpcMarkers(const MpcDef& mpc, const MeshData& mesh);
// The loaded vertices with a force arrow and a moment arrow where not zero.
ModelMarkers ForceMarkers(const ForceDef& force, const MeshData& mesh);
// The loaded faces with an arrow of length |value| against the face normal
// (along it for a negative value) from the face centroid; none for 0.
ModelMarkers PressureMarkers(const PressureDef& pressure, const MeshData& mesh);
