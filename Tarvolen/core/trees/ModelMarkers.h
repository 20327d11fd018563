// What the model tree shows of a selected constraint, multi-point constraint,
// force or pressure, without windows: the vertices and faces to highlight and
// the markers drawn over the mesh (labels, lines, arrows). Everything uses the
// vertex coordinates of the mesh; an index outside the mesh, a missing set or
// a missing library object leaves that marker out and never stops the others.
#pragma once

#include <string>
#include <vector>

#include "document/ModelDefs.h"
#include "views/PickTypes.h"

class MeshData;

struct OverlayLabel {
    double point[3] = {0, 0, 0};
    std::string text;
};

struct OverlayArrow {
    double origin[3] = {0, 0, 0};
    double vector[3] = {0, 0, 0};
    bool moment = false;    // the vector is a moment
    bool positive = false;  // a positive pressure: drawn ending at the origin
};

struct OverlayLine {
    double from[3] = {0, 0, 0};
    double to[3] = {0, 0, 0};
};

struct ModelOverlays {
    std::vector<OverlayLabel> labels;
    std::vector<OverlayArrow> arrows;
    std::vector<OverlayLine> lines;
};

struct ModelMarkers {
    std::vector<int> vertices;          // library vertex indices to highlight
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
