/*
 * Reads a section outline, checks it, and derives its area constants, principal axes, probing
 * points and torsion results. The data runs one way: readOutline splits the points into loops and
 * validates them, calculate sums the loop integrals, turns everything into principal coordinates
 * and hands the loops to the torsion solver, and the results are written at the very end. Loops
 * are stored without their repeated closing point, and the loop functions here wrap from the last
 * point to the first. Failures return a code at the first check that fails, so the order of the
 * checks decides which code a caller sees.
 */
#include "section/BeamSection.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "section/SectionTorsion.h"

namespace ZELTO {

namespace {

constexpr double kPointTolerance = 1e-5;    // same point, per coordinate
// Compared with a cross product, which is twice the area of the triangle of the three points and
// not a distance.
constexpr double kOrientTolerance = 1e-14;  // collinear, in squared length units
constexpr double kAreaTolerance = 1e-14;

inline bool samePoint(double x0, double y0, double x1, double y1) {
    return std::fabs(x1 - x0) <= kPointTolerance && std::fabs(y1 - y0) <= kPointTolerance;
}

inline int orientation(double ax, double ay, double bx, double by, double cx, double cy) {
    // Positive when a, b, c turn counter-clockwise: (0,0), (1,0), (0,1) gives c = 1.
    const double c = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (std::fabs(c) <= kOrientTolerance) return 0;
    return c > 0.0 ? 1 : -1;
}

// Decides whether a point lies on segment AB only once orientation has found it collinear with AB;
// alone it is just a box test.
inline bool inWidenedBox(double px, double py, double ax, double ay, double bx, double by) {
    return px >= std::min(ax, bx) - kPointTolerance && px <= std::max(ax, bx) + kPointTolerance &&
           py >= std::min(ay, by) - kPointTolerance && py <= std::max(ay, by) + kPointTolerance;
}

// Segments P1P2 and Q1Q2 cross, or a point of one lies on the other, or
// they overlap, all within the tolerances above.
bool segmentsMeet(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y, double q2x, double q2y) {
    const int o1 = orientation(p1x, p1y, p2x, p2y, q1x, q1y);
    const int o2 = orientation(p1x, p1y, p2x, p2y, q2x, q2y);
    const int o3 = orientation(q1x, q1y, q2x, q2y, p1x, p1y);
    const int o4 = orientation(q1x, q1y, q2x, q2y, p2x, p2y);
    // A proper crossing: each segment has its end points strictly on opposite sides of the other.
    // A zero orientation makes a product 0, so touching and overlapping segments fall through to
    // the four tests below.
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    if (o1 == 0 && inWidenedBox(q1x, q1y, p1x, p1y, p2x, p2y)) return true;
    if (o2 == 0 && inWidenedBox(q2x, q2y, p1x, p1y, p2x, p2y)) return true;
    if (o3 == 0 && inWidenedBox(p1x, p1y, q1x, q1y, q2x, q2y)) return true;
    if (o4 == 0 && inWidenedBox(p2x, p2y, q1x, q1y, q2x, q2y)) return true;
    return false;
}

// Loops, probing segments and validation of an outline (steps 1 to 3).
struct Outline {
    std::vector<double> x, y;                  // every input point
    std::vector<SectionLoop> loops;            // outer loop first
    // The indices refer to x and y, not to the loops, because the loops drop repeated points.
    std::vector<std::pair<int, int>> segments; // consecutive input points, loop by loop
    std::vector<LoopIntegrals> integrals;
};

ZELTO_ERROR readOutline(int numCoords, const float* coords, Outline& o) {
    // The division drops an unpaired last number.
    const int nPoints = numCoords > 0 ? numCoords / 2 : 0;
    if (nPoints > 0 && coords == nullptr) return ERR_INSUFFICIENT_SECTION_COORDINATES;
    o.x.resize(nPoints);
    o.y.resize(nPoints);
    for (int i = 0; i < nPoints; ++i) {
        o.x[i] = static_cast<double>(coords[2 * i]);
        o.y[i] = static_cast<double>(coords[2 * i + 1]);
        // A point at infinity or not a number leaves the loop without a shape.
        if (!std::isfinite(o.x[i]) || !std::isfinite(o.y[i])) return ERR_DEGENERATE_SECTION_LOOP;
    }

    // Step 1: split the polyline into loops.
    bool open = false;
    int first = 0;
    SectionLoop loop;
    for (int i = 0; i < nPoints; ++i) {
        if (!open) {
            open = true;
            first = i;
            loop = SectionLoop{};
            loop.x.push_back(o.x[i]);
            loop.y.push_back(o.y[i]);
            continue;
        }
        // Not reached for the first point of a loop, so no segment joins the end of one loop to
        // the start of the next. The closing segment is included: a square given as 5 points
        // yields 4 segments and a loop of 4 points.
        o.segments.emplace_back(i - 1, i);
        if (samePoint(o.x[first], o.y[first], o.x[i], o.y[i])) {
            // Fewer than three distinct points before the closing one enclose nothing. A second
            // point within the tolerance of the first also ends up here, since it closes the loop
            // at once.
            if (loop.size() < 3) return ERR_DEGENERATE_SECTION_LOOP;
            o.loops.push_back(std::move(loop));
            open = false;
        } else if (!samePoint(loop.x.back(), loop.y.back(), o.x[i], o.y[i])) {
            // A point that repeats its predecessor is left out of the loop, where it would make a
            // segment of zero length, but it stays in x, y and segments, so the probing points
            // still match the input one for one.
            loop.x.push_back(o.x[i]);
            loop.y.push_back(o.y[i]);
        }
    }
    if (open) return ERR_SECTION_LOOP_NOT_CLOSED;
    if (o.loops.empty()) return ERR_INSUFFICIENT_SECTION_COORDINATES;

    // Step 2: every loop simple and of some area.
    for (const SectionLoop& l : o.loops) {
        // A triangle has no non-neighbouring segments and passes this test even when flat; the
        // area test below catches it.
        if (loopSelfIntersects(l)) return ERR_SELF_INTERSECTING_SECTION;
        o.integrals.push_back(computeLoopIntegrals(l));
        if (o.integrals.back().absArea <= kAreaTolerance) return ERR_DEGENERATE_SECTION_LOOP;
    }

    // Step 3: holes inside the outer loop, apart from it and from each other.
    const SectionLoop& outer = o.loops[0];
    const std::size_t nLoops = o.loops.size();
    for (std::size_t i = 1; i < nLoops; ++i) {
        const SectionLoop& hole = o.loops[i];
        // One point is enough here, because the next test excludes any contact between the edges:
        // a hole that starts inside and never meets the outline stays inside.
        if (!pointInLoop(hole.x[0], hole.y[0], outer)) return ERR_HOLE_OUTSIDE_SECTION;
        if (loopsIntersect(hole, outer)) return ERR_HOLE_INTERSECTS_SECTION;
        for (std::size_t j = i + 1; j < nLoops; ++j) {
            const SectionLoop& other = o.loops[j];
            // Nested holes have no edges that meet, so containment is tested as well, in both
            // directions because either may be the larger.
            if (loopsIntersect(hole, other) || pointInLoop(other.x[0], other.y[0], hole) ||
                pointInLoop(hole.x[0], hole.y[0], other))
                return ERR_HOLES_INTERSECT;
        }
    }
    return ERR_NONE;
}

ZELTO_ERROR calculate(int numCoords, const float* coords, BeamSectionResult& out, const double* shearMatrix) {
    Outline o;
    if (const ZELTO_ERROR code = readOutline(numCoords, coords, o); code != ERR_NONE) return code;

    // Step 4: area constants; the outer loop adds and the holes subtract,
    // whatever their orientation.
    LoopIntegrals sum;
    for (std::size_t k = 0; k < o.loops.size(); ++k) {
        const LoopIntegrals& li = o.integrals[k];
        // The sign makes the outer loop count positive and a hole negative in either direction. An
        // outer S of 8 with a hole S of -2 gets +1 for both: the sum is 6 and the area 3. All six
        // sums share the factor c_i, so one sign serves them all.
        const double sign = (k == 0) == (li.S >= 0.0) ? 1.0 : -1.0;
        sum.S += sign * li.S;
        sum.Sx += sign * li.Sx;
        sum.Sy += sign * li.Sy;
        sum.Syy += sign * li.Syy;
        sum.Sxx += sign * li.Sxx;
        sum.Sxy += sign * li.Sxy;
    }
    BeamSectionProperties p{};
    p.area = sum.S / 2.0;
    // Negated so that a NaN area is rejected too; the centroid below divides by this sum.
    if (!(p.area > kAreaTolerance)) return ERR_ZERO_OR_NEGATIVE_BEAM_AREA;
    const double cx = sum.Sx / (3.0 * sum.S);
    const double cy = sum.Sy / (3.0 * sum.S);
    p.centroid[0] = cx;
    p.centroid[1] = cy;
    // The sums are about the input origin; the subtracted term moves them to the centroid. For the
    // unit square with a corner at the origin, Syy = 4 gives 4/12 - 1/4 = 1/12.
    p.inertiaX = sum.Syy / 12.0 - p.area * cy * cy;
    p.inertiaY = sum.Sxx / 12.0 - p.area * cx * cx;
    p.inertiaXY = sum.Sxy / 24.0 - p.area * cx * cy;

    // Step 5: principal axes; axis 1 is the one within 45 degrees of X.
    double theta = 0.0;
    // Without this threshold, rounding noise in the product of inertia would turn a square by 45
    // degrees, since atan2 of a tiny positive value and 0 is pi/2.
    if (std::fabs(p.inertiaXY) > 1e-9 * std::max(p.inertiaY, p.inertiaX)) {
        theta = 0.5 * std::atan2(2.0 * p.inertiaXY, p.inertiaY - p.inertiaX);
        // Principal axes repeat every 90 degrees, so an angle of 60 degrees becomes -30, and the
        // two axes swap roles. Inertia 1 is therefore not always the larger one: a rectangle 2
        // wide and 1 high has I1 = 1/6 and I2 = 2/3.
        if (theta > std::numbers::pi / 4.0)
            theta -= std::numbers::pi / 2.0;
        else if (theta < -std::numbers::pi / 4.0)
            theta += std::numbers::pi / 2.0;
    }
    const double s = std::sin(theta), c = std::cos(theta);
    p.principalAngle = theta;
    p.principalInertia1 = p.inertiaY * s * s + p.inertiaX * c * c - 2.0 * p.inertiaXY * s * c;
    p.principalInertia2 = p.inertiaX * s * s + p.inertiaY * c * c + 2.0 * p.inertiaXY * s * c;
    // Shifts to the centroid and turns by -theta. Step 8 applies the inverse to the shear centre,
    // so the two must change together.
    const auto toU = [&](double x, double y) { return (x - cx) * c + (y - cy) * s; };
    const auto toV = [&](double x, double y) { return -(x - cx) * s + (y - cy) * c; };

    // Step 6: probing points, in principal coordinates.
    const std::size_t nPoints = o.x.size();
    std::vector<double> probes;
    // Leaves room for the midpoints that step 8 appends.
    probes.reserve(2 * (nPoints + o.segments.size()));
    for (std::size_t i = 0; i < nPoints; ++i) {
        probes.push_back(toU(o.x[i], o.y[i]));
        probes.push_back(toV(o.x[i], o.y[i]));
    }
    std::vector<double> midpoints;
    midpoints.reserve(2 * o.segments.size());
    // The midpoints can be averaged in principal coordinates because the change of axes is a rigid
    // motion. They are kept apart from the input points since the solver evaluates stresses only
    // at them.
    for (const auto& [a, b] : o.segments) {
        midpoints.push_back(0.5 * (probes[2 * a] + probes[2 * b]));
        midpoints.push_back(0.5 * (probes[2 * a + 1] + probes[2 * b + 1]));
    }

    // Step 7: torsion and shear centre in principal coordinates.
    std::vector<SectionLoop> principalLoops(o.loops.size());
    for (std::size_t k = 0; k < o.loops.size(); ++k) {
        const SectionLoop& l = o.loops[k];
        for (int i = 0; i < l.size(); ++i) {
            principalLoops[k].x.push_back(toU(l.x[i], l.y[i]));
            principalLoops[k].y.push_back(toV(l.x[i], l.y[i]));
        }
    }
    static constexpr double kIdentity[3] = {1.0, 0.0, 1.0};
    double us = 0.0, vs = 0.0;
    std::vector<double> midValues;
    // Only the solver's own allocation failures become a code here; those of the other steps pass
    // on to the caller.
    try {
        if (!solveSectionTorsion(principalLoops, p.area, p.principalInertia1, p.principalInertia2, midpoints,
                                 p.torsionConstant, us, vs, midValues, shearMatrix ? shearMatrix : kIdentity))
            return ERR_SECTION_TORSION_NOT_SOLVED;
    } catch (const std::bad_alloc&) {
        return ERR_NOT_ENOUGH_MEMORY;
    }

    // Step 8: output.
    p.shearCenter[0] = cx + us * c - vs * s;
    p.shearCenter[1] = cy + us * s + vs * c;
    out.properties = p;
    out.shearCenterPrincipal[0] = us;
    out.shearCenterPrincipal[1] = vs;
    // Must come before the midpoints are appended, as probes.size() is still the length of the
    // input point block. For the 5-point square that block is 10 numbers, left at zero, followed
    // by 8 for the midpoints.
    out.probeValues.assign(probes.size() + midpoints.size(), 0.0);
    std::copy(midValues.begin(), midValues.end(), out.probeValues.begin() + static_cast<std::ptrdiff_t>(probes.size()));
    probes.insert(probes.end(), midpoints.begin(), midpoints.end());
    out.probeCoords = std::move(probes);
    return ERR_NONE;
}

}  // namespace

LoopIntegrals computeLoopIntegrals(const SectionLoop& loop) {
    LoopIntegrals r;
    const int n = loop.size();
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const double xi = loop.x[i], yi = loop.y[i], xj = loop.x[j], yj = loop.y[j];
        // The signed contribution of edge i to twice the area. Reversing the loop flips its sign,
        // and with it all sums but absArea.
        const double ci = xi * yj - xj * yi;
        r.S += ci;
        r.Sx += (xi + xj) * ci;
        r.Sy += (yi + yj) * ci;
        r.Syy += (yi * yi + yi * yj + yj * yj) * ci;
        r.Sxx += (xi * xi + xi * xj + xj * xj) * ci;
        r.Sxy += ((2.0 * xi + xj) * yi + (xi + 2.0 * xj) * yj) * ci;
    }
    r.absArea = std::fabs(r.S) / 2.0;
    return r;
}

bool loopSelfIntersects(const SectionLoop& loop) {
    const int n = loop.size();
    for (int i = 0; i < n; ++i) {
        // Called once per segment i, so at most one row of segment pairs is tested between two
        // calls.
        checkSectionStop();
        const int i1 = (i + 1) % n;
        for (int j = i + 2; j < n; ++j) {
            // The last segment ends at the first point and is thus a neighbour of segment 0;
            // testing the pair would report their shared corner.
            if (i == 0 && j == n - 1) continue;
            const int j1 = (j + 1) % n;
            if (segmentsMeet(loop.x[i], loop.y[i], loop.x[i1], loop.y[i1], loop.x[j], loop.y[j], loop.x[j1],
                             loop.y[j1]))
                return true;
        }
    }
    return false;
}

bool loopsIntersect(const SectionLoop& a, const SectionLoop& b) {
    const int na = a.size(), nb = b.size();
    for (int i = 0; i < na; ++i) {
        checkSectionStop();
        const int i1 = (i + 1) % na;
        for (int j = 0; j < nb; ++j) {
            const int j1 = (j + 1) % nb;
            if (segmentsMeet(a.x[i], a.y[i], a.x[i1], a.y[i1], b.x[j], b.y[j], b.x[j1], b.y[j1])) return true;
        }
    }
    return false;
}

bool pointInLoop(double px, double py, const SectionLoop& loop) {
    const int n = loop.size();
    bool inside = false;
    for (int i = 0; i < n; ++i) {
        const int k = (i + n - 1) % n;
        const double xi = loop.x[i], yi = loop.y[i], xk = loop.x[k], yk = loop.y[k];
        // Counts the edges crossed by a ray towards positive x. The strict comparison on both ends
        // counts a corner on the ray consistently and skips horizontal edges, so the division
        // below never has a zero divisor. For (0.5, 0.5) in the unit square only the edge x = 1
        // lies to the right: one flip, inside.
        if ((py < yi) != (py < yk)) {
            const double xc = xi + (xk - xi) * (py - yi) / (yk - yi);
            if (px < xc) inside = !inside;
        }
    }
    return inside;
}

ZELTO_ERROR calculateSectionProperties(int numCoords, const float* coords, BeamSectionResult& out,
                                       const double* shearMatrix) {
    // After a failure the caller finds the defaults here, since calculate fills out only in its
    // last step.
    out = BeamSectionResult{};
    return calculate(numCoords, coords, out, shearMatrix);
}

ZELTO_ERROR calculateBeamSectionProperties(int numCoords, const float* coords, BeamSectionProperties& out) {
    return calculateBeamSectionProperties(numCoords, coords, out, nullptr, nullptr);
}

ZELTO_ERROR calculateBeamSectionProperties(int numCoords, const float* coords, BeamSectionProperties& out,
                                           bool (*keepGoing)(void* context), void* context) {
    // Stricter than readOutline, which accepts an odd count and ignores the last number.
    if (numCoords < 6 || numCoords % 2 != 0 || coords == nullptr) return ERR_INSUFFICIENT_SECTION_COORDINATES;
    try {
        // Must outlive the calculation, so it is declared ahead of it inside the try block; it is
        // destroyed on return and also before a handler runs.
        const SectionStopScope scope(keepGoing, context);
        BeamSectionResult result;
        const ZELTO_ERROR code = calculateSectionProperties(numCoords, coords, result, nullptr);
        // Unlike calculateSectionProperties, this leaves the caller's out untouched on failure.
        if (code == ERR_NONE) out = result.properties;
        return code;
    } catch (const SectionStopped&) {
        return ERR_SECTION_CALCULATION_STOPPED;
    } catch (const std::bad_alloc&) {
        return ERR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        // The last handler turns whatever else is thrown into a code, so no exception from the
        // calculation reaches the caller.
        return ERR_SECTION_TORSION_NOT_SOLVED;
    }
}

}  // namespace ZELTO
