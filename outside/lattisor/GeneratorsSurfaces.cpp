// Generators of surface element sets from line sets: extrusion, revolution,
// loft, fan, sweep through sections and sweep along a path. Each creates its
// line sets first and its surface set last, in the order GENERATORS.md gives.
#include "Generate.h"

#include <algorithm>
#include <optional>

namespace Lattisor::detail {


// Each profile vertex travels along its own straight path, and the rows divide that path between
// its own start and end, so with cutting surfaces the spacing differs from vertex to vertex. Line
// sets come out in this order: opposite edge, side edges, then the start edge if there is a start
// surface.
int Mesh::CreateSurfaceElementSetFromLineExtrusion(int lineSetIndex, const double dir[3], double length,
                                                   int divisions, int distribution, double ratio,
                                                   int startSurfaceSet, int endSurfaceSet) {
    return change("CreateSurfaceElementSetFromLineExtrusion", 1, [&] {
        checkSet(kLine, lineSetIndex);
        const Vec3 unit = unitOf(dir, "the direction");
        checkFinite(length, "the length");
        if (length == 0.0) refuse("the length is 0: nothing to extrude");
        checkCount(divisions, "divisions");
        const std::vector<double> s = nodeFractions(distribution, ratio, divisions);
        std::optional<TriangleTree> startTree, endTree;
        const Cut start = makeCut(d_, "start", -1, 0, startSurfaceSet, startTree);
        const Cut end = makeCut(d_, "end", -1, 0, endSurfaceSet, endTree);
        const ChainSet cs = readChains(d_, lineSetIndex, "the line set");
        // Crossings are looked for at t >= 0, so a negative length turns the direction round and
        // leaves a positive reach: -5 along +z becomes 5 along -z.
        const Vec3 d = length < 0 ? -1.0 * unit : unit;
        const double reach = std::abs(length);
        // Both factors are widened before multiplying: 2000000 divisions of a 2000-vertex profile
        // make 4000000000, past a 32-bit int, and must reach the check intact.
        checkGeneratedCount(static_cast<std::int64_t>(divisions) * static_cast<std::int64_t>(cs.vertices.size()),
                            "surface elements");

        // Each vertex's path: from its first crossing of the start surface
        // (or the vertex) to its first crossing of the end surface after that
        // (or the full length from the vertex).
        const std::vector<Vec3> p = positions(d_, cs.vertices);
        std::vector<double> from, to;
        rayStretches(start, end, p, std::vector<Vec3>(p.size(), d), reach, from, to,
                     [&](std::size_t i) { return cat("the path of vertex ", cs.vertices[i]); });

        Build b(d_);
        Rows rows = emptyRows(divisions, cs.vertices.size());
        // Without a start surface, row 0 is the profile's own vertices, which joins the new
        // surface to the existing lines. With one, it stays -1 and fillRows makes new vertices
        // there.
        if (startSurfaceSet < 0) rows[0] = cs.vertices;
        fillRows(b, rows, [&](int r, int i) { return p[i] + (from[i] + s[r] * (to[i] - from[i])) * d; });
        // rowLines adds to the last opened line set, while freeEndLines opens sets of its own, so
        // this edge's lines must be in before freeEndLines runs.
        b.openSet(kLine);  // the opposite edge
        rowLines(b, cs, rows, divisions);
        freeEndLines(b, cs, rows);  // one side edge per free end
        if (startSurfaceSet >= 0) {  // the start edge, on the start surface
            b.openSet(kLine);
            rowLines(b, cs, rows, 0);
        }
        b.openSet(kSurface);
        sweepChains(b, cs, rows);
        commitBuild(b);
        return 0;
    });
}

// A vertex on the axis keeps its index in all rows, which sweepChains reads as a collapsed column:
// an element with one end on the axis sweeps triangles, one with both ends there nothing. A full
// turn is not welded: its last row is new vertices lying on the profile.
int Mesh::CreateSurfaceElementSetFromLineRevolve(int lineSetIndex, const double axisPoint[3], const double axisDir[3],
                                                 double angle, int divisions, int distribution, double ratio) {
    return change("CreateSurfaceElementSetFromLineRevolve", 1, [&] {
        checkSet(kLine, lineSetIndex);
        const Vec3 a = checkPoint(axisPoint, "the axis point");
        const Vec3 k = unitOf(axisDir, "the axis direction");
        checkCount(divisions, "divisions");
        const std::vector<double> s = nodeFractions(distribution, ratio, divisions);
        const bool full = checkTurn(angle, s);
        const ChainSet cs = readChains(d_, lineSetIndex, "the line set");
        checkGeneratedCount(static_cast<std::int64_t>(divisions) * static_cast<std::int64_t>(cs.vertices.size()),
                            "surface elements");
        const std::vector<Vec3> p = positions(d_, cs.vertices);
        const double tol = axisTolerance(p, a);
        std::vector<char> onAxis(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) onAxis[i] = distanceFromAxis(p[i], a, k) <= tol;
        // One element with an end off the axis is enough to go on. The modulo matters for a closed
        // chain, whose last element runs back to the first vertex; an open chain has one element
        // fewer than vertices and never wraps.
        bool sweeps = false;
        for (const Chain& c : cs.chains)
            for (std::size_t e = 0; e < c.elements.size(); ++e)
                sweeps = sweeps || !onAxis[cs.local[c.vertices[e]]] ||
                         !onAxis[cs.local[c.vertices[(e + 1) % c.vertices.size()]]];
        if (!sweeps) refuse("every line element of the line set lies on the axis: nothing to revolve");

        Build b(d_);
        Rows rows = emptyRows(divisions, cs.vertices.size());
        // These entries must be set before fillRows, which makes a vertex wherever it finds -1; a
        // vertex on the axis left at -1 would become a stack of copies at one point.
        for (std::size_t i = 0; i < p.size(); ++i)
            for (int r = 0; r <= divisions; ++r)
                if (r == 0 || onAxis[i]) rows[r][i] = cs.vertices[i];  // a vertex on the axis stays itself
        fillRows(b, rows, [&](int r, int i) {
            return full && r == divisions ? p[i] : Rotation{a, k, angle * s[r]}.apply(p[i]);
        });
        b.openSet(kLine);  // the profile at the end angle
        rowLines(b, cs, rows, divisions);
        freeEndLines(b, cs, rows);  // one arc per free end off the axis
        b.openSet(kSurface);
        sweepChains(b, cs, rows);
        commitBuild(b);
        return 0;
    });
}

// No count is asked for: the path sets the rows, one per path vertex, so the spacing along the
// sweep is that of the path's own vertices.
int Mesh::CreateSurfaceElementSetFromLineSweepAlongPath(int lineSetIndex, int pathSetIndex, bool rotateWithPath,
                                                        bool reversePath) {
    return change("CreateSurfaceElementSetFromLineSweepAlongPath", 1, [&] {
        checkSet(kLine, lineSetIndex);
        checkSet(kLine, pathSetIndex);
        const ChainSet cs = readChains(d_, lineSetIndex, "the section");
        Build b(d_);
        const Rows rows = rowsAlongPath(b, cs.vertices, pathSetIndex, rotateWithPath, reversePath);
        // A path of 5 vertices gives rows 0 to 4, so m = 4 is both the last row and the number of
        // path elements.
        const int m = static_cast<int>(rows.size()) - 1;
        b.openSet(kLine);  // the section at the path's end
        rowLines(b, cs, rows, m);
        freeEndLines(b, cs, rows);  // one line set per free end of the section, along the path
        b.openSet(kSurface);
        sweepChains(b, cs, rows);
        commitBuild(b);
        return 0;
    });
}

// Vertex i of A is joined to vertex i of B by a straight line, and the rows are spaced along it.
// Line sets are made for cut ends alone: an uncut loft has A and B themselves as its edges and
// creates just the surface set.
int Mesh::CreateSurfaceElementSetFromLoft(int lineSetA, int lineSetB, int rows, bool flipB, int distribution,
                                          double ratio, int startSurfaceSet, int endSurfaceSet) {
    return change("CreateSurfaceElementSetFromLoft", 1, [&] {
        checkSet(kLine, lineSetA);
        checkSet(kLine, lineSetB);
        checkCount(rows, "rows");
        const std::vector<double> s = nodeFractions(distribution, ratio, rows);
        std::optional<TriangleTree> startTree, endTree;
        const Cut start = makeCut(d_, "start", -1, 0, startSurfaceSet, startTree);
        const Cut end = makeCut(d_, "end", -1, 0, endSurfaceSet, endTree);
        const ChainSet csA = readChains(d_, lineSetA, "line set A");
        const Chain& A = singleChain(csA, "line set A", true);
        const ChainSet csB = readChains(d_, lineSetB, "line set B");
        const Chain& B = singleChain(csB, "line set B", true);
        if (A.closed != B.closed)
            refuse(cat("line set ", A.closed ? "A" : "B", " is a closed loop and line set ", A.closed ? "B" : "A",
                       " an open chain; a loft needs two of the same kind"));
        if (A.vertices.size() != B.vertices.size())
            refuse(cat("line set A has ", A.vertices.size(), " vertices and line set B ", B.vertices.size(),
                       "; a loft needs the same number"));
        std::vector<int> bv = B.vertices;
        // Reversing the open chain 4 5 6 7 gives 7 6 5 4. The closed one gives 4 7 6 5, so A's
        // first vertex keeps its partner and just the direction round the loop changes.
        if (flipB) std::reverse(bv.begin() + (B.closed ? 1 : 0), bv.end());  // a loop keeps its first vertex
        const std::size_t n = A.vertices.size();
        checkGeneratedCount(static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(n), "surface elements");
        const std::vector<Vec3> pa = positions(d_, A.vertices), pb = positions(d_, bv);

        // Each column runs on the straight line from A's vertex to B's; a
        // vertex A and B share is a column that stays that vertex.
        const bool cut = start.given() || end.given();
        std::size_t shared = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (A.vertices[i] == bv[i]) {
                ++shared;
                // A shared vertex would give rayStretches a direction of zero length, which can
                // cross no surface.
                if (cut)
                    refuse(cat("line sets A and B share vertex ", A.vertices[i],
                               ", which leaves no line from A to B to cut at a surface"));
            } else if (norm(pb[i] - pa[i]) == 0.0) {
                refuse(cat("vertex ", A.vertices[i], " of line set A and vertex ", bv[i],
                           " of line set B lie at the same place but are different vertices"));
            }
        }
        if (shared == n) refuse("line sets A and B have every vertex in common: there is nothing between them");
        std::vector<Vec3> along(n);
        // These directions are not made unit length, so t counts fractions of the way from A to B
        // and the reach of 1.0 is B's vertex.
        for (std::size_t i = 0; i < n; ++i) along[i] = pb[i] - pa[i];
        std::vector<double> from, to;
        rayStretches(start, end, pa, along, 1.0, from, to, [&](std::size_t i) {
            return cat("the line from vertex ", A.vertices[i], " of A to vertex ", bv[i], " of B");
        });

        Build b(d_);
        Rows grid = emptyRows(rows, n);
        for (std::size_t i = 0; i < n; ++i) {
            if (A.vertices[i] == bv[i]) {
                for (auto& row : grid) row[i] = A.vertices[i];
                continue;
            }
            if (startSurfaceSet < 0) grid[0][i] = A.vertices[i];
            if (endSurfaceSet < 0) grid[rows][i] = bv[i];
        }
        // For a column cut at 0.2 and 0.8, the row at fraction 0.25 lies at t = 0.2 + 0.25 * 0.6 =
        // 0.35.
        fillRows(b, grid, [&](int r, int i) { return pa[i] + (from[i] + s[r] * (to[i] - from[i])) * (pb[i] - pa[i]); });
        if (startSurfaceSet >= 0) {  // the curve at the start cut
            b.openSet(kLine);
            rowLines(b, csA, grid, 0);
        }
        if (endSurfaceSet >= 0) {  // the curve at the end cut
            b.openSet(kLine);
            rowLines(b, csA, grid, rows);
        }
        b.openSet(kSurface);
        // csA can describe the grid because its vertices are listed in order along the chains, and
        // with a single chain that is the order of A.vertices and so of the columns. B lends
        // positions and indices, but its own elements play no part.
        sweepChains(b, csA, grid);
        commitBuild(b);
        return 0;
    });
}

// The gap between the sides is filled with rings around the apex, triangles in the first and
// quadrilaterals beyond. The three sets may run in either direction, since each is turned round as
// needed. Their vertices are reused as the fan's border.
int Mesh::CreateSurfaceElementSetFromFan(int sideSetA, int sideSetB, int outerSet) {
    return change("CreateSurfaceElementSetFromFan", 1, [&] {
        checkSet(kLine, sideSetA);
        checkSet(kLine, sideSetB);
        checkSet(kLine, outerSet);
        const ChainSet csA = readChains(d_, sideSetA, "side A");
        const ChainSet csB = readChains(d_, sideSetB, "side B");
        const ChainSet csO = readChains(d_, outerSet, "the outer line set");
        std::vector<int> A = singleChain(csA, "side A", false).vertices;
        std::vector<int> B = singleChain(csB, "side B", false).vertices;
        std::vector<int> O = singleChain(csO, "the outer line set", false).vertices;
        // The apex: the one end vertex both sides share; each side then runs from it.
        int apex = -1;
        for (int a : {A.front(), A.back()})
            for (int bEnd : {B.front(), B.back()})
                if (a == bEnd) {
                    if (apex >= 0) refuse("sides A and B share both end vertices; a fan needs one common apex");
                    apex = a;
                }
        if (apex < 0) refuse("sides A and B share no end vertex; a fan needs a common apex");
        // From here on index j counts along both sides outward from the apex, which the ring
        // numbering below relies on.
        if (A.front() != apex) std::reverse(A.begin(), A.end());
        if (B.front() != apex) std::reverse(B.begin(), B.end());
        if (A.size() != B.size())
            refuse(cat("side A has ", A.size() - 1, " line elements and side B ", B.size() - 1,
                       "; a fan needs the same number"));
        // Both ends are tested after the reversal, since a chain that starts at the right place
        // can still end at the wrong one.
        if (O.front() != A.back()) std::reverse(O.begin(), O.end());
        if (O.front() != A.back() || O.back() != B.back())
            refuse(cat("the outer line set must run between the far ends of the sides (vertices ", A.back(), " and ",
                       B.back(), ")"));
        const std::size_t m = A.size() - 1, n = O.size() - 1;
        checkGeneratedCount(static_cast<std::int64_t>(m) * static_cast<std::int64_t>(n), "surface elements");

        // Transfinite interpolation between the two sides and the outer curve
        // (bilinear blending), at chord-length fractions along each.
        const std::vector<Vec3> pa = positions(d_, A), pb = positions(d_, B), po = positions(d_, O);
        // Running lengths divided by the total: points at 0, 1 and 4 on a line give 0, 0.25 and 1.
        auto fractions = [](const std::vector<Vec3>& p) {
            std::vector<double> f(p.size(), 0.0);
            for (std::size_t i = 1; i < p.size(); ++i) f[i] = f[i - 1] + norm(p[i] - p[i - 1]);
            for (double& x : f) x /= f.back();
            return f;
        };
        const std::vector<double> u = fractions(po), va = fractions(pa), vb = fractions(pb);
        Build b(d_);
        Rows grid = emptyRows(static_cast<int>(m), n + 1);  // grid[j][i]: ring j from the apex, place i along the outer
        // The sides become columns 0 and n, the apex ring 0 and the outer vertices ring m; corners
        // are written twice with the same index. The interior stays -1 for fillRows: (m - 1) * (n
        // - 1) vertices, 6 for m = 3 and n = 4.
        for (std::size_t j = 0; j <= m; ++j) {
            grid[j][0] = A[j];
            grid[j][n] = B[j];
        }
        for (std::size_t i = 0; i <= n; ++i) {
            grid[0][i] = apex;
            grid[m][i] = O[i];
        }
        // The first two terms put the vertex on the straight line between the sides at ring j. The
        // last adds the outer curve's departure from its chord, scaled by v so that it fades out
        // at the apex: a bulge of 2 shifts a vertex with v = 0.5 by 1. A straight outer line adds
        // nothing.
        fillRows(b, grid, [&](int j, int i) {
            const double v = (1 - u[i]) * va[j] + u[i] * vb[j];
            return (1 - u[i]) * pa[j] + u[i] * pb[j] + v * (po[i] - (1 - u[i]) * po[0] - u[i] * po[n]);
        });
        // Elements ring by ring from the apex, front side along A x B.
        b.openSet(kSurface);
        for (std::size_t j = 0; j < m; ++j)
            for (std::size_t i = 0; i < n; ++i) {
                if (j == 0) b.member(kSurface, b.addTria(apex, grid[1][i], grid[1][i + 1]));
                else b.member(kSurface, b.addQuad(grid[j][i], grid[j + 1][i], grid[j + 1][i + 1], grid[j][i + 1]));
            }
        commitBuild(b);
        return 0;
    });
}

// Sections are matched by place: one spline runs through vertex i of each, and its division gives
// column i. No section is turned round here, so they must already run the same way, and closed
// ones start at matching vertices.
int Mesh::CreateSurfaceElementSetFromLineSweep(int numSections, const int* sectionSetIndices, int numRows,
                                               int distribution, double ratio, int startAxis, double startValue,
                                               int endAxis, double endValue, int segmentIndex, int splineType,
                                               int startSurfaceSet, int endSurfaceSet) {
    return change("CreateSurfaceElementSetFromLineSweep", 1, [&] {
        checkList(sectionSetIndices, numSections, "section sets");
        if (numSections < 2) refuse(cat("a sweep needs at least two sections (", numSections, " given)"));
        for (int i = 0; i < numSections; ++i) checkSet(kLine, sectionSetIndices[i]);
        checkCount(numRows, "rows");
        const std::vector<double> s = nodeFractions(distribution, ratio, numRows);
        std::optional<TriangleTree> startTree, endTree;
        const Cut start = makeCut(d_, "start", startAxis, startValue, startSurfaceSet, startTree);
        const Cut end = makeCut(d_, "end", endAxis, endValue, endSurfaceSet, endTree);
        if (splineType < 0 || splineType > 2)
            refuse(cat("spline type ", splineType,
                       " is not a spline type (0 BSpline, 1 CatmullRom, 2 CubicInterpolating)"));

        // chains will hold pointers into sets, so sets is filled completely in its own loop first
        // and must not change while they are in use.
        std::vector<ChainSet> sets;
        std::vector<const Chain*> chains;
        for (int k = 0; k < numSections; ++k) {
            const std::string what = cat("section ", k);
            sets.push_back(readChains(d_, sectionSetIndices[k], what.c_str()));
        }
        for (int k = 0; k < numSections; ++k) {
            const std::string what = cat("section ", k, " (line set ", sectionSetIndices[k], ")");
            chains.push_back(&singleChain(sets[k], what.c_str(), true));
            if (chains[k]->closed != chains[0]->closed)
                refuse(cat("section ", k, " is ", chains[k]->closed ? "a closed loop" : "an open chain",
                           " but section 0 is not; the sections must be alike"));
            if (chains[k]->vertices.size() != chains[0]->vertices.size())
                refuse(cat("section ", k, " has ", chains[k]->vertices.size(), " vertices and section 0 has ",
                           chains[0]->vertices.size(), "; the sections must have the same number"));
        }
        const std::size_t n = chains[0]->vertices.size();
        checkGeneratedCount(static_cast<std::int64_t>(numRows) * static_cast<std::int64_t>(n), "surface elements");
        // Turns sections into columns: with sections 1 2 3 and 7 8 9 the columns are 1 7, 2 8 and
        // 3 9.
        std::vector<std::vector<int>> columns(n);
        for (std::size_t i = 0; i < n; ++i)
            for (const Chain* c : chains) columns[i].push_back(c->vertices[i]);


        Build b(d_);
        const Rows rows = rowsThroughSections(b, columns, s, splineType, start, end, segmentIndex);
        const ChainSet& profile = sets[0];
        // The start and end curves: the first or last section's own line
        // elements where the curves are not cut, else new ones on the cut.
        for (int r : {0, numRows}) {
            // Opened whether the end is cut or not, so the start and end curves are the first two
            // line sets of the call in both cases.
            b.openSet(kLine);
            const bool isCut = r == 0 ? start.given() : end.given();
            if (isCut) {
                rowLines(b, profile, rows, r);
            } else {
                // Build numbers new elements after the mesh's existing ones, so existing indices
                // can be listed in a new set as they are; no line is duplicated.
                for (int e : chains[r == 0 ? 0 : numSections - 1]->elements) b.member(kLine, e);
            }
        }
        freeEndLines(b, profile, rows);  // one curve per free end of the first section
        b.openSet(kSurface);
        sweepChains(b, profile, rows);
        commitBuild(b);
        return 0;
    });
}

}  // namespace Lattisor::detail
