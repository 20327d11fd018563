// Rows of the sweeps along a path and through sections (Generate.h), shared
// by the surface and the volume generators.
#include "Generate.h"

#include <algorithm>
#include <limits>

namespace Lattisor::detail {

// Row 0 is the profile itself, and the positions of rows 1 to m are worked out in `at` before
// fillRows runs, so this function's own refusals come first. Without `turn` each row is a shifted
// copy of the profile. With it, each vertex runs parallel to the path element and stops at the
// plane that bisects the next bend.
Rows rowsAlongPath(Build& b, const std::vector<int>& profile, int pathSet, bool turn, bool reverse) {
    const ChainSet cs = readChains(b.mesh, pathSet, "the path");
    std::vector<int> pathVertices = singleChain(cs, "the path", false).vertices;
    if (reverse) std::reverse(pathVertices.begin(), pathVertices.end());
    const std::vector<Vec3> P = positions(b.mesh, pathVertices);
    const int m = static_cast<int>(P.size()) - 1;
    std::vector<Vec3> t(m);
    for (int k = 0; k < m; ++k) {
        if (norm(P[k + 1] - P[k]) == 0.0)
            refuse(cat("path vertices ", pathVertices[k], " and ", pathVertices[k + 1], " lie at the same place"));
        t[k] = unitOf(P[k + 1] - P[k], "a path element");
    }
    // Planes that bisect the bends at the path's inner vertices.
    std::vector<Vec3> bisector(m);
    for (int k = 1; k < m; ++k) {
        // The sum of two unit directions has length 2 cos(half the bend): 1.41 for a right angle,
        // 0 for a full reversal, where no bisecting plane exists. The scaled sum is the normal of
        // that plane.
        const Vec3 sum = t[k - 1] + t[k];
        if (!(norm(sum) > 1e-6)) refuse(cat("the path turns back on itself at vertex ", pathVertices[k]));
        bisector[k] = (1.0 / norm(sum)) * sum;
    }

    Rows rows = emptyRows(m, profile.size());
    rows[0] = profile;
    std::vector<std::vector<Vec3>> at(static_cast<std::size_t>(m) + 1, std::vector<Vec3>(profile.size()));
    double extent = 0;
    // Size of the whole job, path length or farthest profile vertex, which makes the fold-back
    // tolerance below relative.
    for (int k = 0; k < m; ++k) extent += norm(P[k + 1] - P[k]);
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const Vec3 x = b.position(profile[i]);
        extent = std::max(extent, norm(x - P[0]));
        at[0][i] = x;
        if (!turn) {
            // Measured from P[0] rather than from the row before, so rounding does not build up
            // along the path.
            for (int k = 1; k <= m; ++k) at[k][i] = x + (P[k] - P[0]);
            continue;
        }
        // w: the vertex's offset carried rigidly with the path's frame, which
        // turns at each path vertex by the smallest rotation between elements.
        Vec3 w = x - P[0];
        for (int k = 1; k <= m; ++k) {
            const Vec3 track = P[k - 1] + w;  // a point of the vertex's straight track along element k - 1
            // No element follows the last path vertex, so there is no bend to bisect and the
            // carried offset is used as it stands.
            if (k == m) {
                at[k][i] = P[m] + w;
                break;
            }
            // Solves (track + lambda * t - P[k]) . bisector = 0. For a path from (0,0,0) to
            // (10,0,0) that then turns to +y, a vertex at (0,1,0) gets lambda 9 and lands at
            // (9,1,0), on the inner side of the bend. The divisor is the cosine of half the bend,
            // which the reversal check above keeps from being zero.
            const double lambda = dot(P[k] - track, bisector[k]) / dot(t[k - 1], bisector[k]);
            at[k][i] = track + lambda * t[k - 1];
            // Turned only after the row is placed, because the track along element k - 1 needs the
            // old offset.
            w = turnVector(t[k - 1], t[k], w);
        }
    }
    // Every track must advance along its path element; a section too large
    // for a bend would fold back behind it.
    for (int k = 1; k <= m; ++k)
        for (std::size_t i = 0; i < profile.size(); ++i)
            if (!(dot(at[k][i] - at[k - 1][i], t[k - 1]) > 1e-9 * extent))
                refuse(cat("the section is too large for the bend of the path at vertex ", pathVertices[k - 1],
                           ": vertex ", profile[i], " of the section would fold back"));
    fillRows(b, rows, [&](int r, int i) { return at[r][i]; });
    return rows;
}

// A surface set takes precedence over an axis when both are given; with neither, the Cut is
// returned as constructed.
Cut makeCut(const MeshData& mesh, const char* which, int axis, double value, int surfaceSet,
            std::optional<TriangleTree>& tree) {
    static const char* const kAxis[3] = {"x", "y", "z"};
    if (axis < -1 || axis > 2)
        refuse(cat("the ", which, " plane axis (", axis, ") is not -1 (none), 0 (X), 1 (Y) or 2 (Z)"));
    // Checked even when no plane is asked for, so callers must pass a finite value in every case.
    checkFinite(value, cat("the ", which, " plane value").c_str());
    const int surfaces = static_cast<int>(mesh.sets[kSurface].size());
    if (surfaceSet < -1 || surfaceSet >= surfaces)
        refuse(cat("the ", which, " surface set (", surfaceSet, ") is neither -1 (none) nor one of the mesh's ",
                   surfaces, " surface sets"));
    Cut cut;
    if (surfaceSet >= 0) {
        const std::string what = cat("the ", which, " surface");
        // The tree lives in the caller's optional and the Cut points into it, so it must outlive
        // the Cut. Start and end need an optional each, since a second emplace would destroy the
        // first tree.
        tree.emplace(surfaceTree(mesh, surfaceSet, what.c_str()));
        cut.surface = &*tree;
        cut.word = cat(which, " surface (surface set ", surfaceSet, ")");
    } else if (axis >= 0) {
        cut.axis = axis;
        cut.value = value;
        cut.word = cat(which, " plane ", kAxis[axis], " = ", value);
    }
    return cut;
}

// Stretches are in multiples of dir[i], not in lengths; the refusal text multiplies by the norm to
// report distances. Cuts without a surface, planes included, leave the defaults 0 and `reach`.
void rayStretches(const Cut& start, const Cut& end, const std::vector<Vec3>& origin, const std::vector<Vec3>& dir,
                  double reach, std::vector<double>& from, std::vector<double>& to,
                  const std::function<std::string(std::size_t)>& what) {
    const std::size_t n = origin.size();
    from.assign(n, 0.0);
    to.assign(n, reach);
    constexpr double kFar = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        if (start.surface) {
            const std::vector<double> t = start.surface->crossings(origin[i], dir[i], 0.0, kFar);
            if (t.empty()) refuse(cat(what(i), " does not cross the ", start.word));
            from[i] = t.front();
        }
        if (end.surface) {
            // Steps past the start so that an end surface touching the start surface is not hit at
            // the same point. Dividing by the norm turns a length into a ray parameter: scale 10
            // and a direction of length 2 give 5e-9.
            const double gap = 1e-9 * end.surface->scale() / norm(dir[i]);
            const std::vector<double> t = end.surface->crossings(origin[i], dir[i], from[i] + gap, kFar);
            if (t.empty())
                refuse(cat(what(i), " does not cross the ", end.word, start.surface ? " after its start" : ""));
            to[i] = t.front();
        }
        if (!(to[i] - from[i] > 1e-9 * reach))
            refuse(cat(what(i), " starts at ", from[i] * norm(dir[i]), " along its direction, not before its end at ",
                       to[i] * norm(dir[i])));
    }
}

std::array<double, 2> cutStretch(const Curve& curve, const Cut& start, const Cut& end, int segment,
                                 const std::string& what) {
    // An end without a cut offers one candidate, the curve's own end: parameter 0 or spans().
    auto crossings = [&](const Cut& cut, double otherwise) {
        if (cut.surface) return cut.surface->crossings(curve);
        if (cut.axis >= 0) return curve.planeCrossings(cut.axis, cut.value);
        return std::vector<double>{otherwise};
    };
    return chooseSegment(crossings(start, 0.0), crossings(end, curve.spans()), segment,
                         start.given() ? start.word.c_str() : nullptr, end.given() ? end.word.c_str() : nullptr,
                         what.c_str());
}

// Each column lists one vertex per section and must not be empty. Row r of the result lies at
// fractions[r] of the arc length between the two cuts; the first and last fractions are not read,
// as those rows sit at the cuts themselves.
Rows rowsThroughSections(Build& b, const std::vector<std::vector<int>>& columns, const std::vector<double>& fractions,
                         int splineType, const Cut& start, const Cut& end, int segment) {
    const int R = static_cast<int>(fractions.size()) - 1;
    Rows rows = emptyRows(R, columns.size());
    struct Column {
        Curve curve;
        double t0 = 0, t1 = 0, L0 = 0, L1 = 0;
    };
    std::vector<Column> cols(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::vector<int>& col = columns[i];
        const std::string what = cat("the curve through vertex ", col[0], " of the first section");
        // Such a column has no curve: its one vertex serves every row, and its Column keeps the
        // default curve that the test after the loop looks for.
        if (std::all_of(col.begin(), col.end(), [&](int v) { return v == col[0]; })) {
            if (start.given() || end.given())
                refuse(cat("vertex ", col[0], " is in every section, so its curve is a point that cannot be cut"));
            for (auto& row : rows) row[i] = col[0];
            continue;
        }
        Column& c = cols[i];
        try {
            c.curve = Curve::spline(positions(b.mesh, col), splineType);
        } catch (const Refusal& r) {
            refuse(cat(what, ": ", r.text));
        }
        const auto [t0, t1] = cutStretch(c.curve, start, end, segment, what);
        c.t0 = t0;
        c.t1 = t1;
        // Fractions divide length, not curve parameter, so both ends are converted.
        c.L0 = c.curve.lengthTo(t0);
        c.L1 = c.curve.lengthTo(t1);
        if (!(c.L1 - c.L0 > 1e-12 * c.curve.length())) refuse(cat(what, ": the chosen stretch has no length"));
        // An uncut end reuses the section's existing vertices; a cut end leaves its entry for
        // fillRows.
        if (!start.given()) rows[0][i] = col.front();
        if (!end.given()) rows[R][i] = col.back();
    }
    if (std::all_of(cols.begin(), cols.end(), [](const Column& c) { return c.curve.spans() == 0; }))
        refuse("the sections have every vertex in common: there is nothing between them");
    fillRows(b, rows, [&](int r, int i) {
        const Column& c = cols[i];
        Vec3 p;
        if (r == 0 || r == R) {
            const Cut& cut = r == 0 ? start : end;
            p = c.curve.at(r == 0 ? c.t0 : c.t1);
            // Puts the vertex exactly on the plane, without the rounding of the computed crossing.
            if (cut.axis >= 0 && !cut.surface) p[cut.axis] = cut.value;
        } else {
            // With L0 = 2, L1 = 10 and a fraction of 0.25, the point lies at length 4 along the
            // curve.
            p = c.curve.at(c.curve.parameterAt(c.L0 + fractions[r] * (c.L1 - c.L0)));
        }
        return p;
    });
    return rows;
}

}  // namespace Lattisor::detail
