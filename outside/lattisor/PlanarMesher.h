// Triangulation of a planar region bounded by segments, for the hole opening:
// a constrained Delaunay triangulation (CGAL) of given points and segments,
// refined inside the region by Delaunay refinement that never splits a given
// segment, so the region's boundary keeps exactly the given points and
// segments and stays conforming with the elements around it.
#pragma once

#include <array>
#include <functional>
#include <vector>

namespace Lattisor::detail {

struct PlanarMesh {
    // The given points first, in their order, then the points refinement added.
    std::vector<std::array<double, 2>> points;
    // Triangles of the region, counter-clockwise.
    std::vector<std::array<int, 3>> triangles;
};

// Triangulates the region: the faces of the constrained triangulation of
// `points` and `segments` (pairs of point indices) whose centroid satisfies
// `inRegion`. Refinement inserts points inside the region until no triangle
// has an angle below about 20.7 degrees or an edge longer than `size`, or
// until `maxAddedPoints` were added. Refuses (Refusal) when two points
// coincide, when a segment passes through another point or crosses another
// segment, so that a segment would not be an edge of the result.
PlanarMesh meshPlanarRegion(const std::vector<std::array<double, 2>>& points,
                            const std::vector<std::array<int, 2>>& segments,
                            const std::function<bool(double, double)>& inRegion, double size, int maxAddedPoints);

}  // namespace Lattisor::detail
