// Beam section outlines prepared for the thick display: the ring of points a
// beam sweeps along its length (every corner followed by the midpoint of its
// edge to the next), the section value each ring point shows, and the end
// caps, the outline's area with its holes cut into triangles.
#pragma once

#include <array>
#include <vector>

using Point2 = std::array<double, 2>;

struct SectionProfile {
    std::vector<Point2> ring;       // per loop: corner, edge midpoint, corner, ...
    std::vector<int> valueIndex;    // per ring point: the section value point it shows
    std::vector<bool> corner;       // per ring point: corner (true) or edge midpoint
    std::vector<int> ringOffsets;   // first ring point of each loop, then the total
    int valuePointCount = 0;        // input points, then one per edge of a kept loop
    std::vector<int> capTriangles;  // ring point numbers, three per triangle, counter-clockwise
};

// The profile of an outline (x, y pairs; loops closed by repeating their
// first point within 1e-5, the outer loop first, then the holes). Loops of
// fewer than three corners are left out.
SectionProfile BuildSectionProfile(const std::vector<Point2>& outline);

// Ear clipping of a polygon with holes: loops are lists of point numbers, the
// first the outer loop, the others holes, in any orientation. Every hole is
// bridged into the outer loop from its rightmost vertex to the nearest outer
// vertex the bridge can see; a polygon of n vertices with h holes gives
// n + 2h - 2 triangles, counter-clockwise. Appends to triangles.
void TriangulatePolygonWithHoles(const std::vector<Point2>& points, const std::vector<std::vector<int>>& loops,
                                 std::vector<int>& triangles);

// Whether the segments p1-p2 and p3-p4 cross strictly (touching is not crossing).
bool SegmentsCross(const Point2& p1, const Point2& p2, const Point2& p3, const Point2& p4);
