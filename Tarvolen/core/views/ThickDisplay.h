// The thick display of shells and beams: each shell element drawn as a slab
// of its thickness, each beam element as its cross-section swept along it.
// Offset surfaces are joined across edges whose faces meet within the join
// angle and walled where they do not; collinear-enough beams of one structure
// and section are mitred at their joint, other ends capped. Every thick vertex
// keeps its mesh vertex, its shell face or beam and its value slot, so that
// displacements and stresses can be attached by the vertex stream.
#pragma once

#include <cstdint>
#include <vector>

#include "views/ViewGeometry.h"

// The join threshold of an angle in degrees (clamped to 0 to 90): the cosine
// that two joined faces' normals (or two continuing beams' axes) reach at
// least, less 1e-9.
double ThickJoinThreshold(double angleDegrees);

// Slabs of the shell faces of `geometry.elements` on the vertex positions (x,
// y, z per vertex); fills the shell arrays and the per-vertex arrays.
// `faceDrawnThick` receives one flag per shell face.
void BuildThickShells(ThickGeometry& geometry, const std::vector<float>& positions, double joinThreshold,
                      std::vector<std::uint8_t>& faceDrawnThick);

// Swept sections of the beams of `geometry.elements`; appends the beam arrays
// and per-vertex arrays. `beamDrawnThick` receives one flag per beam.
void BuildThickBeams(ThickGeometry& geometry, const std::vector<float>& positions, double joinThreshold,
                     std::vector<std::uint8_t>& beamDrawnThick);

// What building a view's thick geometry needs, copied from the view's state
// (PrepareThickBuild) so that the build itself (RunThickBuild) reads nothing
// else and can run on a worker thread.
struct ThickBuildJob {
    ThickModel elements;          // the model's records that still match the source's elements
    std::vector<float> positions; // x, y, z per vertex
    double joinAngleDegrees = 45.0;
    int surfaceCount = 0;         // elements of the source
    int lineCount = 0;
    bool resultMode = false;
    bool empty = true;            // nothing drawn thick: only the flags, all clear
};

// The job for BuildThickGeometry's arguments (reads the source's elements).
ThickBuildJob PrepareThickBuild(const ThickModel* model, const GeometrySource& source, std::vector<float> positions,
                                double joinAngleDegrees);
// The thick geometry of a job.
void RunThickBuild(ThickGeometry& geometry, ThickBuildJob job);

// Rebuilds the view's thick geometry: the model's shell faces and beams that
// still match the source's elements (same element, same nodes in the same
// order) are drawn thick on the positions; the weld groups join coincident
// thick vertices of one mesh vertex; the per-element flags tell the other
// lists what not to draw again. An empty model (or none) leaves the geometry
// empty with all flags clear.
void BuildThickGeometry(ThickGeometry& geometry, const ThickModel* model, const GeometrySource& source,
                        const std::vector<float>& positions, double joinAngleDegrees);
