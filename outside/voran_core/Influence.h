// Influence of one flat panel of constant source or doublet strength on a
// point: potentials and velocities, exact near the panel and as point
// singularities beyond the far-field distance.
//
// Conventions (unit strengths):
//   source  phi(P) = -1/(4 pi) * integral dS / r        (jump of dphi/dn = 1)
//   doublet phi(P) = +1/(4 pi) * solid angle of the panel seen from P,
//                    positive on the side the normal points to (jump of
//                    phi = 1, phi = +1/2 just on the normal side)
// A constant-doublet panel induces the velocity of a vortex ring along its
// edges with circulation -1 counted anticlockwise about the normal.
#pragma once

#include "Vec3.h"

namespace voran {

// A flat panel: corners projected on the plane through the centroid with the
// mean normal, anticlockwise about the normal.
struct PanelGeom {
    Vec3 corner[4];
    int numCorners = 0;   // 3 or 4
    Vec3 centroid;
    Vec3 normal;          // unit
    double area = 0.0;
    double size = 0.0;    // largest distance between two corners
};

// Builds the flat panel of 3 or 4 points (right-hand order). Returns false
// when the points span no area.
bool makePanel(const Vec3* points, int count, PanelGeom& panel);

// Potentials at P of the unit source and the unit doublet. `side` decides the
// limit when P lies in the panel's plane: the side of the plane P is taken to
// lie on (+1 the normal side, -1 the other; 0 gives the principal value).
// farDistance: beyond it the point-singularity forms are used (0: never).
void panelPotentials(const PanelGeom& panel, const Vec3& P, double side, double farDistance, double& source,
                     double& doublet);

// Velocity at P induced by the unit doublet (vortex ring).
Vec3 doubletVelocity(const PanelGeom& panel, const Vec3& P, double farDistance);

// Velocity at P induced by the unit source; `side` as above for the normal
// component when P lies in the panel.
Vec3 sourceVelocity(const PanelGeom& panel, const Vec3& P, double side, double farDistance);

// Velocity at P of a straight vortex segment A-B of unit circulation (from A
// to B), zero within a small core around the segment's line.
Vec3 segmentVelocity(const Vec3& A, const Vec3& B, const Vec3& P);

// Potential and velocity at P of a doublet whose strength varies linearly
// over the flat panel, mu(Q) = mu0 + g . (Q - corner[0]) with g in the
// panel's plane, in closed form: the potential is mu at P's projection times
// the solid angle plus the height times g along the source velocity; the
// velocity that of the edges as vortex segments carrying the local strength
// plus the constant vortex sheet n x g. Exact at every distance (the point
// forms are the caller's to choose); zero within a small core of an edge's
// line, like segmentVelocity.
void linearDoubletInfluence(const PanelGeom& panel, double mu0, const Vec3& g, const Vec3& P, double& potential,
                            Vec3& velocity);

// Velocity at P of a straight vortex segment A-B whose circulation runs
// linearly from ga at A to gb at B (from A to B).
Vec3 linearSegmentVelocity(const Vec3& A, const Vec3& B, double ga, double gb, const Vec3& P);

// Signed solid angle of the panel seen from P (positive on the normal side),
// with the in-plane limit chosen by `side`.
double solidAngle(const PanelGeom& panel, const Vec3& P, double side);

}  // namespace voran
