// Generators of line element sets: vertex extrusion and revolution, splines,
// straight runs between two vertices, circles and arcs. Each builds one
// ordered chain: element k ends where element k + 1 starts, listed from the
// first node to the last. GENERATORS.md explains the geometry.
#include "Generate.h"

#include <numbers>

namespace Lattisor::detail {

namespace {

// One full turn in radians, the unit of the circle's angles, which go straight into std::cos and
// std::sin.
constexpr double kTurn = 2 * std::numbers::pi;

// A chain through the given vertices, as one new line set.
void chainSet(Build& b, const std::vector<int>& vertices) {
    // The set must be open before member() runs, which appends to the last set of its kind. A list
    // of n vertices gives n - 1 lines; nothing joins the last vertex back to the first.
    b.openSet(kLine);
    for (std::size_t k = 0; k + 1 < vertices.size(); ++k) b.member(kLine, b.addLine(vertices[k], vertices[k + 1]));
}

}  // namespace

// The given vertex is itself the first node, so the call adds as many vertices as lines. Each new
// vertex is measured from the start vertex, not from its neighbour, so rounding does not add up
// along the chain. A negative length extrudes against the direction.
int Mesh::CreateLineElementSetFromVertexExtrusion(int vertexIndex, const double dir[3], double length, int divisions,
                                                  int distribution, double ratio) {
    return change("CreateLineElementSetFromVertexExtrusion", 1, [&] {
        checkElement(kVertex, vertexIndex, "vertex");
        const Vec3 d = unitOf(dir, "the direction");
        checkFinite(length, "the length");
        if (length == 0.0) refuse("the length is 0: nothing to extrude");
        checkCount(divisions, "divisions");
        const std::vector<double> s = nodeFractions(distribution, ratio, divisions);
        Build b(d_);
        const Vec3 p = b.position(vertexIndex);
        std::vector<int> chain{vertexIndex};
        for (int k = 1; k <= divisions; ++k) chain.push_back(b.addVertex(p + (length * s[k]) * d));
        chainSet(b, chain);
        commitBuild(b);
        return 0;
    });
}

int Mesh::CreateLineElementSetFromVertexRevolve(int vertexIndex, const double axisPoint[3], const double axisDir[3],
                                                double angle, int divisions, int distribution, double ratio) {
    return change("CreateLineElementSetFromVertexRevolve", 1, [&] {
        checkElement(kVertex, vertexIndex, "vertex");
        const Vec3 a = checkPoint(axisPoint, "the axis point");
        const Vec3 k = unitOf(axisDir, "the axis direction");
        checkCount(divisions, "divisions");
        const std::vector<double> s = nodeFractions(distribution, ratio, divisions);
        const bool full = checkTurn(angle, s);
        Build b(d_);
        const Vec3 p = b.position(vertexIndex);
        // With one point given, the tolerance is a small part of this vertex's own distance from
        // the axis point. The test uses <= so that a vertex exactly at the axis point, where both
        // sides can be 0, is refused too.
        if (distanceFromAxis(p, a, k) <= axisTolerance({p}, a))
            refuse(cat("vertex ", vertexIndex, " lies on the axis; revolving it makes no arc"));
        std::vector<int> chain{vertexIndex};
        // A full turn ends on p itself rather than on a rotated copy, so rounding leaves no gap.
        // It is still a new vertex: the chain stays open, with two vertices at one place.
        for (int i = 1; i <= divisions; ++i)
            chain.push_back(b.addVertex(full && i == divisions ? p : Rotation{a, k, angle * s[i]}.apply(p)));
        chainSet(b, chain);
        commitBuild(b);
        return 0;
    });
}

int Mesh::CreateLineElementSetFromSpline(int numPoints, const double* points, int numLines, int distribution,
                                         double ratio, int startAxis, double startValue, int endAxis,
                                         double endValue, int segmentIndex, int splineType) {
    return change("CreateLineElementSetFromSpline", 1, [&] {
        checkList(points, numPoints, "points");
        if (numPoints < 2) refuse(cat("a spline needs at least two points (", numPoints, " given)"));
        checkGeneratedCount(numPoints, "points");
        std::vector<Vec3> P(static_cast<std::size_t>(numPoints));
        for (int i = 0; i < numPoints; ++i) {
            P[i] = toVec(points + 3 * static_cast<std::size_t>(i));
            if (!finite(P[i])) refuse(cat("point ", i, " (", P[i].x, ", ", P[i].y, ", ", P[i].z, ") is not finite"));
        }
        checkCount(numLines, "line elements");
        const std::vector<double> s = nodeFractions(distribution, ratio, numLines);
        std::optional<TriangleTree> none;
        const Cut start = makeCut(d_, "start", startAxis, startValue, -1, none);
        const Cut end = makeCut(d_, "end", endAxis, endValue, -1, none);
        const Curve curve = Curve::spline(P, splineType);
        const auto [t0, t1] = cutStretch(curve, start, end, segmentIndex, "the curve");
        const double L0 = curve.lengthTo(t0), L1 = curve.lengthTo(t1);
        // Written as a negated comparison so that a NaN length is refused as well as a stretch
        // that is empty or runs backwards. The limit scales with the curve: one 100 long needs a
        // stretch above 1e-10.
        if (!(L1 - L0 > 1e-12 * curve.length())) refuse("the chosen stretch of the curve has no length");

        Build b(d_);
        std::vector<int> chain;
        for (int k = 0; k <= numLines; ++k) {
            Vec3 p;
            if (k == 0) {
                // An uncut end takes the given point itself, not a value computed from the spline.
                // At a cut the coordinate along the plane's axis is overwritten with the plane's
                // value, so the vertex lies exactly on the plane whatever rounding is in t0.
                p = startAxis < 0 ? P.front() : curve.at(t0);
                if (startAxis >= 0) p[startAxis] = startValue;
            } else if (k == numLines) {
                p = endAxis < 0 ? P.back() : curve.at(t1);
                if (endAxis >= 0) p[endAxis] = endValue;
            } else {
                // Fractions are of arc length, not of the curve's parameter: with L0 = 2, L1 = 10
                // and s[k] = 0.25 the vertex sits where the length along the curve is 4.
                p = curve.at(curve.parameterAt(L0 + s[k] * (L1 - L0)));
            }
            chain.push_back(b.addVertex(p));
        }
        chainSet(b, chain);
        commitBuild(b);
        return 0;
    });
}

// Both end vertices are reused, so divisions - 1 vertices are new; with 1 division the loop adds
// none and the chain is a single line from v0 to v1.
int Mesh::CreateLineElementSetBetweenVertices(int v0, int v1, int divisions, int distribution, double ratio) {
    return change("CreateLineElementSetBetweenVertices", 1, [&] {
        checkElement(kVertex, v0, "start vertex");
        checkElement(kVertex, v1, "end vertex");
        if (v0 == v1) refuse(cat("the start and end vertex are the same vertex (", v0, ")"));
        checkCount(divisions, "divisions");
        const std::vector<double> s = nodeFractions(distribution, ratio, divisions);
        Build b(d_);
        const Vec3 p0 = b.position(v0), p1 = b.position(v1);
        if (norm(p1 - p0) == 0.0)
            refuse(cat("vertices ", v0, " and ", v1, " lie at the same place; there is no line between them"));
        std::vector<int> chain{v0};
        for (int k = 1; k < divisions; ++k) chain.push_back(b.addVertex(p0 + s[k] * (p1 - p0)));
        chain.push_back(v1);
        // The vertex set: every vertex of the chain, in chain order.
        b.openSet(kVertex);
        for (int v : chain) b.member(kVertex, v);
        chainSet(b, chain);
        commitBuild(b);
        return 0;
    });
}

int Mesh::CreateLineElementSetFromCircle(const double centerPoint[3], double radius, int segments,
                                         const double normal[3], const double startDirection[3], double startAngle,
                                         double endAngle, int distribution, double ratio) {
    return change("CreateLineElementSetFromCircle", 1, [&] {
        const Vec3 c = checkPoint(centerPoint, "the centre");
        checkFinite(radius, "the radius");
        if (!(radius > 0)) refuse(cat("the radius (", radius, ") must be positive"));
        checkCount(segments, "segments");
        const Vec3 n = unitOf(normal, "the normal");
        const Vec3 d = checkPoint(startDirection, "the 0-degree direction");
        // Removes the part of d along the normal, so the direction need not be given
        // perpendicular: normal (0, 0, 1) and d (1, 0, 1) leave (1, 0, 0).
        const Vec3 along = d - dot(d, n) * n;
        if (!(norm(along) > 1e-9 * norm(d)))
            refuse("the 0-degree direction has no part in the circle's plane (it is zero or along the normal)");
        // With w = n x u, growing angles run counter-clockwise seen from the tip of the normal.
        const Vec3 u = unitOf(along, "the 0-degree direction"), w = cross(n, u);
        checkFinite(startAngle, "the start angle");
        checkFinite(endAngle, "the end angle");
        // Equal angles (the defaults) ask for the full circle from the start angle.
        const double sweep = endAngle == startAngle ? kTurn : endAngle - startAngle;
        const std::vector<double> s = nodeFractions(distribution, ratio, segments);
        // A layer must stay under half a turn, so a full circle in 2 even segments (pi each) is
        // refused and 3 is the least.
        const bool full = checkTurn(sweep, s);
        Build b(d_);
        std::vector<int> chain;
        for (int k = 0; k <= segments; ++k) {
            if (full && k == segments) {
                // Coincident with the first vertex, not the same one: the chain stays open.
                chain.push_back(b.addVertex(b.position(chain.front())));
                break;
            }
            const double phi = startAngle + sweep * s[k];
            chain.push_back(b.addVertex(c + radius * (std::cos(phi) * u + std::sin(phi) * w)));
        }
        chainSet(b, chain);
        commitBuild(b);
        return 0;
    });
}

}  // namespace Lattisor::detail
