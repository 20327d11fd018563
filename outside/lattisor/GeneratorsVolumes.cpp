// Generators of volume element sets from surface sets: extrusion, revolution,
// sweep through sections and sweep along a path. The input patch is the first
// row of every sweep (its vertices are reused), every volume element is
// positive, and the surface sets each makes come before its volume set in the
// order GENERATORS.md gives.
#include "Generate.h"

namespace Lattisor::detail {

// Each operation here turns the elements of a surface set into layers of volume elements, inside
// the callback handed to change. It checks its arguments, reads the set as a patch, and prepares a
// grid of vertex indices in which row r holds the patch vertices at station r. sweepPatch connects
// neighbouring rows into volume elements and receives the empty flipped array that sweepBoundary
// takes afterwards, so the volume sweep has to come first. copyPatch repeats the patch's faces on
// the last row, and commitBuild comes last, once the sets have been opened and swept.
int Mesh::CreateVolumeElementSetFromSurfaceExtrusion(int surfaceSetIndex, const double dir[3], double length,
                                                     int divisions, int distribution, double ratio) {
    return change("CreateVolumeElementSetFromSurfaceExtrusion", 1, [&] {
        checkSet(kSurface, surfaceSetIndex);
        const Vec3 d = unitOf(dir, "the direction");
        checkFinite(length, "the length");
        // A negative length is allowed and extrudes against the direction. Zero would put every
        // row on top of the patch.
        if (length == 0.0) refuse("the length is 0: nothing to extrude");
        checkCount(divisions, "divisions");
        const std::vector<double> s = nodeFractions(distribution, ratio, divisions);
        const Patch patch = readPatch(d_, surfaceSetIndex, "the surface set");
        // The product is formed in 64 bits because 100000 divisions of 50000 elements make
        // 5000000000, more than a 32-bit int holds.
        checkGeneratedCount(static_cast<std::int64_t>(divisions) * static_cast<std::int64_t>(patch.elements.size()),
                            "volume elements");
        const std::vector<Vec3> p = positions(d_, patch.vertices);
        Build b(d_);
        Rows rows = emptyRows(divisions, p.size());
        rows[0] = patch.vertices;
        // As d has unit length, row r lies length * s[r] from the patch: with length 10 and four
        // uniform divisions the rows sit at 0, 2.5, 5, 7.5 and 10.
        fillRows(b, rows, [&](int r, int i) { return p[i] + (length * s[r]) * d; });
        std::vector<std::vector<char>> flipped;
        b.openSet(kVolume);
        sweepPatch(b, patch, rows, flipped);
        b.openSet(kSurface);  // the side faces
        sweepBoundary(b, patch, rows, flipped);
        b.openSet(kSurface);  // the opposite face
        copyPatch(b, patch, rows, divisions);
        commitBuild(b);
        return 0;
    });
}

// Turns the patch about an axis in steps of angle * s[r], with two exceptions: vertices on the
// axis, and the last row of a full turn.
int Mesh::CreateVolumeElementSetFromSurfaceRevolve(int surfaceSetIndex, const double axisPoint[3],
                                                   const double axisDir[3], double angle, int divisions,
                                                   int distribution, double ratio) {
    return change("CreateVolumeElementSetFromSurfaceRevolve", 1, [&] {
        checkSet(kSurface, surfaceSetIndex);
        const Vec3 a = checkPoint(axisPoint, "the axis point");
        const Vec3 k = unitOf(axisDir, "the axis direction");
        checkCount(divisions, "divisions");
        const std::vector<double> s = nodeFractions(distribution, ratio, divisions);
        const bool full = checkTurn(angle, s);
        const Patch patch = readPatch(d_, surfaceSetIndex, "the surface set");
        checkGeneratedCount(static_cast<std::int64_t>(divisions) * static_cast<std::int64_t>(patch.elements.size()),
                            "volume elements");
        const std::vector<Vec3> p = positions(d_, patch.vertices);
        const double tol = axisTolerance(p, a);
        Build b(d_);
        Rows rows = emptyRows(divisions, p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            // A tolerance is needed because rounding can leave a vertex on the axis at a tiny
            // nonzero distance. Such a column is filled for all rows here; other columns get row 0
            // only and leave the rest to fillRows.
            const bool onAxis = distanceFromAxis(p[i], a, k) <= tol;
            for (int r = 0; r <= divisions; ++r)
                if (r == 0 || onAxis) rows[r][i] = patch.vertices[i];  // a vertex on the axis stays itself
        }
        fillRows(b, rows, [&](int r, int i) {
            // On a full turn the last row takes p[i] itself, since the sine and cosine of a
            // rounded full angle would leave it slightly off row 0.
            return full && r == divisions ? p[i] : Rotation{a, k, angle * s[r]}.apply(p[i]);
        });
        std::vector<std::vector<char>> flipped;
        b.openSet(kVolume);
        sweepPatch(b, patch, rows, flipped);
        b.openSet(kSurface);  // the section at the end angle
        copyPatch(b, patch, rows, divisions);
        b.openSet(kSurface);  // the surface the section's boundary sweeps off the axis
        sweepBoundary(b, patch, rows, flipped);
        commitBuild(b);
        return 0;
    });
}

// Runs a spline through each column of corresponding section vertices and places numRows layers
// along it. Sections must list their elements in the same order, which is checked before any
// vertex is made.
int Mesh::CreateVolumeElementSetFromSurfaceSweep(int numSections, const int* sectionSetIndices, int numRows,
                                                 int distribution, double ratio, int splineType) {
    return change("CreateVolumeElementSetFromSurfaceSweep", 1, [&] {
        checkList(sectionSetIndices, numSections, "section sets");
        if (numSections < 2) refuse(cat("a sweep needs at least two sections (", numSections, " given)"));
        for (int i = 0; i < numSections; ++i) checkSet(kSurface, sectionSetIndices[i]);
        checkCount(numRows, "rows");
        const std::vector<double> s = nodeFractions(distribution, ratio, numRows);
        if (splineType < 0 || splineType > 2)
            refuse(cat("spline type ", splineType,
                       " is not a spline type (0 BSpline, 1 CatmullRom, 2 CubicInterpolating)"));
        const Patch first = readPatch(d_, sectionSetIndices[0], "section 0");
        checkGeneratedCount(static_cast<std::int64_t>(numRows) * static_cast<std::int64_t>(first.elements.size()),
                            "volume elements");
        // Sections correspond element by element in set order and node by
        // node within each element; columns[i] follows vertex i of the first.
        std::vector<std::vector<int>> columns(first.vertices.size());
        // Section 0 goes through the same loop and matches itself, which makes the first entry of
        // each column the first section's own vertex.
        for (int k = 0; k < numSections; ++k) {
            const std::string what = cat("section ", k);
            const Patch section = readPatch(d_, sectionSetIndices[k], what.c_str());
            if (section.elements.size() != first.elements.size() || section.vertices.size() != first.vertices.size())
                refuse(cat("section ", k, " has ", section.elements.size(), " elements and ", section.vertices.size(),
                           " vertices, section 0 ", first.elements.size(), " and ", first.vertices.size(),
                           "; the sections must be alike"));
            std::vector<int> match(first.vertices.size(), -1);
            for (std::size_t e = 0; e < first.elements.size(); ++e) {
                const SurfaceNodes& own = d_.surfaces[section.elements[e]];
                // A negative fourth node marks a triangle, so this refuses a triangle paired with
                // a quadrilateral.
                if ((own[3] < 0) != (first.nodes[e][3] < 0))
                    refuse(cat("element ", e, " of section ", k, " (surface element ", section.elements[e],
                               ") is not of the same type as element ", e, " of section 0"));
                for (int j = 0; j < surfaceVertexCount(own); ++j) {
                    // The first element to reach a vertex records its partner and later elements
                    // must agree. If two elements share a vertex in section 0 but use 17 and 42 at
                    // that place in section k, the second one is refused.
                    int& m = match[first.nodes[e][j]];
                    if (m >= 0 && m != own[j])
                        refuse(cat("section ", k, " is not connected like section 0 (element ", e, ", node ", j, ")"));
                    m = own[j];
                }
            }
            for (std::size_t i = 0; i < columns.size(); ++i) columns[i].push_back(match[i]);
        }
        Build b(d_);
        const Rows rows = rowsThroughSections(b, columns, s, splineType, Cut{}, Cut{}, 0);
        std::vector<std::vector<char>> flipped;
        b.openSet(kVolume);
        sweepPatch(b, first, rows, flipped);
        commitBuild(b);
        return 0;
    });
}

int Mesh::CreateVolumeElementSetFromSurfaceSweepAlongPath(int surfaceSetIndex, int pathSetIndex, bool rotateWithPath,
                                                          bool reversePath) {
    return change("CreateVolumeElementSetFromSurfaceSweepAlongPath", 1, [&] {
        checkSet(kSurface, surfaceSetIndex);
        checkSet(kLine, pathSetIndex);
        const Patch patch = readPatch(d_, surfaceSetIndex, "the section");
        Build b(d_);
        const Rows rows = rowsAlongPath(b, patch.vertices, pathSetIndex, rotateWithPath, reversePath);
        // The path decides how many rows there are, so the last index is taken from the result: 9
        // rows make 8 layers and m = 8.
        const int m = static_cast<int>(rows.size()) - 1;
        std::vector<std::vector<char>> flipped;
        b.openSet(kVolume);
        sweepPatch(b, patch, rows, flipped);
        b.openSet(kSurface);  // the section at the path's end
        copyPatch(b, patch, rows, m);
        b.openSet(kSurface);  // the surface the section's boundary sweeps
        sweepBoundary(b, patch, rows, flipped);
        commitBuild(b);
        return 0;
    });
}

}  // namespace Lattisor::detail
