/*
 * Splits a flat list of outline points into loops, lays each kept loop out as a ring of
 * alternating corners and edge midpoints, and cuts the enclosed area into triangles.
 * BuildSectionProfile does the splitting and numbering, then hands the ring and the ring numbers
 * of its corners to TriangulatePolygonWithHoles, so cap triangles index the ring but use no
 * midpoint. That function joins the holes to the outer loop by bridges and clips ears off the
 * single polygon that results.
 */
#include "views/SectionProfile.h"

#include <algorithm>
#include <cmath>

namespace {

// Twice the signed area of triangle o-a-b: positive when b lies left of the line from o to a, zero
// when the three are collinear. (0,0), (1,0), (0,1) give 1.
double Cross(const Point2& o, const Point2& a, const Point2& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Shoelace sum, positive for a counter-clockwise loop; the modulo joins the last vertex to the
// first.
double SignedArea(const std::vector<Point2>& points, const std::vector<int>& loop) {
    double area = 0.0;
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const Point2& p = points[static_cast<std::size_t>(loop[k])];
        const Point2& q = points[static_cast<std::size_t>(loop[(k + 1) % loop.size()])];
        area += p[0] * q[1] - q[0] * p[1];
    }
    return 0.5 * area;
}

// Whether the segment a-b crosses an edge of the cyclic loop.
bool CrossesLoop(const std::vector<Point2>& points, const Point2& a, const Point2& b, const std::vector<int>& loop) {
    for (std::size_t k = 0; k < loop.size(); ++k)
        if (SegmentsCross(a, b, points[static_cast<std::size_t>(loop[k])],
                          points[static_cast<std::size_t>(loop[(k + 1) % loop.size()])]))
            return true;
    return false;
}

}  // namespace

bool SegmentsCross(const Point2& p1, const Point2& p2, const Point2& p3, const Point2& p4) {
    const double d1 = Cross(p3, p4, p1), d2 = Cross(p3, p4, p2);
    const double d3 = Cross(p1, p2, p3), d4 = Cross(p1, p2, p4);
    // A zero means an end lies on the other segment's line. Bridges start and end at loop
    // vertices, so counting such contact as a crossing would block them all.
    if (d1 == 0.0 || d2 == 0.0 || d3 == 0.0 || d4 == 0.0) return false;
    return (d1 > 0.0) != (d2 > 0.0) && (d3 > 0.0) != (d4 > 0.0);
}

void TriangulatePolygonWithHoles(const std::vector<Point2>& points, const std::vector<std::vector<int>>& given,
                                 std::vector<int>& triangles) {
    if (given.empty() || given[0].size() < 3) return;
    std::vector<std::vector<int>> loops = given;
    // Turns the outer loop counter-clockwise and the holes clockwise, in the copy, so that a walk
    // along the merged polygon keeps the area on its left. The convexity test for ears depends on
    // this.
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const double area = SignedArea(points, loops[i]);
        if ((i == 0 && area < 0.0) || (i > 0 && area > 0.0)) std::reverse(loops[i].begin(), loops[i].end());
    }
    auto x = [&](int n) { return points[static_cast<std::size_t>(n)][0]; };
    auto maxX = [&](const std::vector<int>& loop) {
        double m = -HUGE_VAL;
        for (int n : loop) m = std::max(m, x(n));
        return m;
    };
    std::vector<std::size_t> holes;
    for (std::size_t i = 1; i < loops.size(); ++i)
        if (loops[i].size() >= 3) holes.push_back(i);
    // The hole reaching furthest right goes first; once merged, its vertices are bridge targets
    // for the holes after it.
    std::stable_sort(holes.begin(), holes.end(),
                     [&](std::size_t a, std::size_t b) { return maxX(loops[a]) > maxX(loops[b]); });

    std::vector<int> outer = loops[0];
    for (std::size_t h = 0; h < holes.size(); ++h) {
        const std::vector<int>& hole = loops[holes[h]];
        std::size_t hi = 0;
        for (std::size_t k = 1; k < hole.size(); ++k)
            if (x(hole[k]) > x(hole[hi])) hi = k;
        const Point2& H = points[static_cast<std::size_t>(hole[hi])];
        std::size_t best = 0;
        double bestDistance = 1e300;
        for (std::size_t k = 0; k < outer.size(); ++k) {
            const Point2& V = points[static_cast<std::size_t>(outer[k])];
            const double d = (V[0] - H[0]) * (V[0] - H[0]) + (V[1] - H[1]) * (V[1] - H[1]);
            if (d >= bestDistance) continue;
            // The bridge must miss the outer loop with the bridges already in it, the hole itself
            // and the holes still to be merged.
            bool blocked = CrossesLoop(points, H, V, outer) || CrossesLoop(points, H, V, hole);
            for (std::size_t later = h + 1; later < holes.size() && !blocked; ++later)
                blocked = CrossesLoop(points, H, V, loops[holes[later]]);
            if (blocked) continue;
            best = k;
            bestDistance = d;
        }
        // Walks to the bridge vertex, once round the hole back to its start, then returns. An
        // outer loop of 4 and a hole of 4 give 4 + 4 + 2 = 10 entries, as both bridge ends appear
        // twice.
        std::vector<int> merged(outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        for (std::size_t k = 0; k <= hole.size(); ++k) merged.push_back(hole[(hi + k) % hole.size()]);
        merged.push_back(outer[best]);
        merged.insert(merged.end(), outer.begin() + static_cast<std::ptrdiff_t>(best) + 1, outer.end());
        outer = std::move(merged);
    }

    // Bridge ends stand in the polygon twice, and different numbers may share a position. Such
    // copies must count as the triangle's own corners, or they would lie on its boundary and rule
    // out the ear.
    auto same = [&](int a, int b) {
        return a == b || points[static_cast<std::size_t>(a)] == points[static_cast<std::size_t>(b)];
    };
    std::vector<int> poly = std::move(outer);
    while (poly.size() > 3) {
        bool clipped = false;
        const std::size_t n = poly.size();
        for (std::size_t l = 0; l < n && !clipped; ++l) {
            const int a = poly[(l + n - 1) % n], b = poly[l], c = poly[(l + 1) % n];
            const Point2 &A = points[static_cast<std::size_t>(a)], &B = points[static_cast<std::size_t>(b)],
                         &C = points[static_cast<std::size_t>(c)];
            if (!(Cross(A, B, C) > 0.0)) continue;
            bool ear = true;
            for (const int o : poly) {
                if (same(o, a) || same(o, b) || same(o, c)) continue;
                const Point2& O = points[static_cast<std::size_t>(o)];
                // With >= a vertex lying on an edge of the triangle blocks the ear as well as one
                // inside.
                if (Cross(A, B, O) >= 0.0 && Cross(B, C, O) >= 0.0 && Cross(C, A, O) >= 0.0) {
                    ear = false;
                    break;
                }
            }
            if (!ear) continue;
            triangles.insert(triangles.end(), {a, b, c});
            poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(l));
            clipped = true;
        }
        if (!clipped) break;
    }
    // Each clip removes one vertex and adds one triangle: 10 entries take 7 clips, and the fan
    // adds the eighth triangle. If the search stopped early, the fan runs over the m vertices left
    // and adds m - 2.
    for (std::size_t k = 1; k + 1 < poly.size(); ++k) triangles.insert(triangles.end(), {poly[0], poly[k], poly[k + 1]});
}

SectionProfile BuildSectionProfile(const std::vector<Point2>& outline) {
    SectionProfile profile;
    const int n = static_cast<int>(outline.size());
    std::vector<std::pair<int, int>> loops;  // [start, end)
    int start = -1;
    for (int i = 0; i < n; ++i) {
        if (start < 0) {
            start = i;
            continue;
        }
        const Point2& p = outline[static_cast<std::size_t>(i)];
        const Point2& s = outline[static_cast<std::size_t>(start)];
        // The repeated point closes the loop without being a corner, and the point after it starts
        // the next loop.
        if (std::fabs(p[0] - s[0]) <= 1e-5 && std::fabs(p[1] - s[1]) <= 1e-5) {
            if (i - start >= 3) loops.emplace_back(start, i);
            start = -1;
        }
    }
    // A last loop without its closing point ends at n, which is how the numbering below recognises
    // it.
    if (start >= 0 && n - start >= 3) loops.emplace_back(start, n);

    std::vector<std::vector<int>> cornerLists;
    int before = 0;  // the value points of the earlier kept loops' edges
    for (const auto& [s, e] : loops) {
        profile.ringOffsets.push_back(static_cast<int>(profile.ring.size()));
        std::vector<int> corners;
        for (int i = s; i < e; ++i) {
            const int j = i + 1 < e ? i + 1 : s;
            const Point2& p = outline[static_cast<std::size_t>(i)];
            const Point2& q = outline[static_cast<std::size_t>(j)];
            corners.push_back(static_cast<int>(profile.ring.size()));
            profile.ring.push_back(p);
            profile.valueIndex.push_back(i);
            profile.corner.push_back(true);
            profile.ring.push_back({(p[0] + q[0]) / 2.0, (p[1] + q[1]) / 2.0});
            // Midpoints are numbered after the n input points. A square closed by a fifth point
            // gets 5 to 8; left open with 4 points it gets 4 to 6, and its closing edge, having no
            // value point of its own, shows that of the last corner, 3.
            profile.valueIndex.push_back(i + 1 < e || e < n ? n + before + (i - s) : i);
            profile.corner.push_back(false);
        }
        // Counts the edges just numbered: 4 - 0 for the closed square, 3 - 0 for the open one.
        before += std::min(n - 1, e) - s;
        cornerLists.push_back(std::move(corners));
    }
    profile.ringOffsets.push_back(static_cast<int>(profile.ring.size()));
    profile.valuePointCount = n + before;
    TriangulatePolygonWithHoles(profile.ring, cornerLists, profile.capTriangles);
    return profile;
}
