/*
 * Builds, measures, splits and joins flat x, y outlines of beam sections, and sorts imported beam
 * elements into properties, sets and structures. Outlines stay in double precision, but the solver
 * library judges a single-precision copy, so its verdict and centroid come from rounded
 * coordinates. Equivalent sections are first solved as dimensions and then pass through the
 * standard shape builder, which centres them. Grouping collects all elements under rounded keys
 * before it writes anything, because the names depend on the final number of groups.
 */
#include "sections/BeamSection.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <utility>

const std::array<const char*, SectionShape::Count> kSectionShapeNames = {
    "Rectangle", "Box", "Circle", "Tube", "I section", "Channel", "Angle", "T section"};

namespace {

const double kPi = 4.0 * std::atan(1.0);

// The section calculator's closure tolerance, per coordinate.
constexpr double kClosure = 1e-5;

bool Positive(double v) { return v > 0.0; }  // false for a number that is not a number

// One closed loop from a point list (x, y pairs), appended to out.
void AppendClosed(std::vector<double>& out, std::initializer_list<double> points) {
    out.insert(out.end(), points.begin(), points.end());
    out.push_back(*points.begin());
    out.push_back(*(points.begin() + 1));
}

// points needs at least one whole x, y pair, as its first two values close the loop, and must be
// another vector than out.
void AppendClosed(std::vector<double>& out, const std::vector<double>& points) {
    out.insert(out.end(), points.begin(), points.end());
    out.push_back(points[0]);
    out.push_back(points[1]);
}

// The coordinate as the section calculator sees it (single precision).
double AsCalculatorSees(double v) { return static_cast<double>(static_cast<float>(v)); }

// Rounding comes before the subtraction, so the spacing of floats matters: near 1000 they lie
// about 6e-5 apart, and only points that are equal in single precision match there. A NaN
// coordinate gives false.
bool WithinClosure(double x0, double y0, double x1, double y1) {
    return std::fabs(AsCalculatorSees(x1) - AsCalculatorSees(x0)) <= kClosure &&
           std::fabs(AsCalculatorSees(y1) - AsCalculatorSees(y0)) <= kClosure;
}

void MoveBy(std::vector<double>& outline, double dx, double dy) {
    for (std::size_t i = 0; i + 1 < outline.size(); i += 2) {
        outline[i] += dx;
        outline[i + 1] += dy;
    }
}

// The nearest 64-bit integer, halves to even; 0 for a number that is not one,
// and the ends of the range for values beyond it.
std::int64_t RoundKey(double v) {
    if (std::isnan(v)) return 0;
    // Kept below the largest 64-bit integer, about 9.22e18, because casting a double beyond that
    // range is undefined.
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
}

}  // namespace

std::vector<double> CircleOutlinePoints(double radius) {
    constexpr int kPoints = 48;
    const double step = 2.0 * kPi / kPoints;
    // A polygon with n corners at radius R has the area n / 2 * R * R * sin(step); setting this
    // equal to the circle's area gives R. For 48 points R is about 1.00143 * radius, so a radius
    // of 10 puts the corners at 10.0143, just outside the circle.
    const double R = radius * std::sqrt(2.0 * kPi / (kPoints * std::sin(step)));
    std::vector<double> points;
    points.reserve(2 * kPoints);
    for (int i = 0; i < kPoints; ++i) {
        points.push_back(R * std::cos(i * step));
        points.push_back(R * std::sin(i * step));
    }
    return points;
}

std::vector<double> BuildStandardSectionOutline(int shape, double a, double b, double c, double d) {
    using namespace SectionShape;
    if (shape < 0 || shape >= Count) return {};
    const bool usesB = shape != Circle && shape != Tube;
    const bool usesC = shape != Rectangle && shape != Circle;
    const bool usesD = shape != Rectangle && shape != Circle && shape != Tube;
    // Dimensions a shape does not use are not checked, so a caller can pass 0 for them: a tube
    // needs only a and c.
    if (!Positive(a) || (usesB && !Positive(b)) || (usesC && !Positive(c)) || (usesD && !Positive(d))) return {};

    std::vector<double> out;
    switch (shape) {
    case Rectangle: AppendClosed(out, {0, 0, a, 0, a, b, 0, b}); break;
    case Box:
        // The comparison is strict: a = 100 with c = 50 is refused, as the side walls would meet
        // and leave no hole.
        if (!(2 * c < a && 2 * d < b)) return {};
        AppendClosed(out, {0, 0, a, 0, a, b, 0, b});
        AppendClosed(out, {c, d, a - c, d, a - c, b - d, c, b - d});
        break;
    case Circle: AppendClosed(out, CircleOutlinePoints(a / 2)); break;
    case Tube:
        if (!(2 * c < a)) return {};
        AppendClosed(out, CircleOutlinePoints(a / 2));
        // Both loops are enlarged by the same factor, so the area between them is that of the
        // round tube, apart from rounding.
        AppendClosed(out, CircleOutlinePoints(a / 2 - c));
        break;
    case ISection:
        if (!(c < a && 2 * d < b)) return {};
        AppendClosed(out, {0, 0, a, 0, a, d, (a + c) / 2, d, (a + c) / 2, b - d, a, b - d, a, b, 0, b, 0, b - d,
                           (a - c) / 2, b - d, (a - c) / 2, d, 0, d});
        break;
    case Channel:
        if (!(c < a && 2 * d < b)) return {};
        AppendClosed(out, {0, 0, a, 0, a, d, c, d, c, b - d, a, b - d, a, b, 0, b});
        break;
    case Angle:
        if (!(c < a && d < b)) return {};
        AppendClosed(out, {0, 0, a, 0, a, d, c, d, c, b, 0, b});
        break;
    default:  // T section, the flange at the top
        if (!(c < a && d < b)) return {};
        AppendClosed(out, {(a - c) / 2, 0, (a + c) / 2, 0, (a + c) / 2, b - d, a, b - d, a, b, 0, b, 0, b - d,
                           (a - c) / 2, b - d});
        break;
    }
    MoveSectionToCentroid(out);  // a section that is not valid stays as built
    return out;
}

std::string SectionErrorMessage(int code) {
    switch (code) {
    case ZELTO::ERR_INSUFFICIENT_SECTION_COORDINATES: return "The section needs at least three points";
    case ZELTO::ERR_SELF_INTERSECTING_SECTION: return "The section outline crosses itself";
    case ZELTO::ERR_SECTION_LOOP_NOT_CLOSED: return "The section outline is not closed";
    case ZELTO::ERR_DEGENERATE_SECTION_LOOP: return "A loop of the section has no area";
    case ZELTO::ERR_HOLE_OUTSIDE_SECTION: return "A hole lies outside the section";
    case ZELTO::ERR_HOLE_INTERSECTS_SECTION: return "A hole crosses the outer outline";
    case ZELTO::ERR_HOLES_INTERSECT: return "Holes cross or lie in each other";
    case ZELTO::ERR_ZERO_OR_NEGATIVE_BEAM_AREA: return "The section has no area";
    case ZELTO::ERR_SECTION_TORSION_NOT_SOLVED: return "Torsion of the section could not be solved (check the outline)";
    default: return "The section is not valid";
    }
}

bool ComputeSectionProperties(const std::vector<double>& outline, BeamSectionProperties& properties,
                              std::string* message) {
    // The calculator takes the count as an int, so a longer outline is refused before the cast
    // could change it.
    if (outline.size() > static_cast<std::size_t>(INT_MAX)) {
        if (message) *message = SectionErrorMessage(-1);
        return false;
    }
    std::vector<float> coords(outline.begin(), outline.end());
    // Filled in place of the caller's record, so that properties stays untouched when the
    // calculation fails.
    BeamSectionProperties computed{};
    const int code = ZELTO::calculateBeamSectionProperties(static_cast<int>(coords.size()), coords.data(), computed);
    if (code != ZELTO::ERR_NONE) {
        if (message) *message = SectionErrorMessage(code);
        return false;
    }
    properties = computed;
    return true;
}

bool MoveSectionToCentroid(std::vector<double>& outline) {
    BeamSectionProperties p{};
    if (!ComputeSectionProperties(outline, p)) return false;
    // The centroid was measured on the single-precision copy, so it lands on the origin only to
    // about that accuracy; the outline itself stays in doubles.
    MoveBy(outline, -p.centroid[0], -p.centroid[1]);
    return true;
}

// Each point is compared with the first point of its loop only, so touching a later point again
// does not end the loop. The outline 0, 0, 4, 0, 4, 3, 0, 0 gives one loop of three points, and
// whatever follows starts the next.
std::vector<std::vector<double>> SplitSectionLoops(const std::vector<double>& outline) {
    std::vector<std::vector<double>> loops;
    std::vector<double> loop;
    for (std::size_t i = 0; i + 1 < outline.size(); i += 2) {
        const double x = outline[i];
        const double y = outline[i + 1];
        if (loop.empty()) {
            loop = {x, y};
        } else if (WithinClosure(loop[0], loop[1], x, y)) {
            loops.push_back(std::move(loop));
            loop.clear();
        } else {
            loop.push_back(x);
            loop.push_back(y);
        }
    }
    if (!loop.empty()) loops.push_back(std::move(loop));
    return loops;
}

std::vector<double> JoinSectionLoops(const std::vector<std::vector<double>>& loops) {
    std::vector<double> outline;
    for (const std::vector<double>& loop : loops) {
        if (loop.size() < 2) continue;
        // An odd last value is cut off, so of seven values six are copied and the pairs stay
        // aligned.
        outline.insert(outline.end(), loop.begin(), loop.end() - static_cast<std::ptrdiff_t>(loop.size() % 2));
        outline.push_back(loop[0]);
        outline.push_back(loop[1]);
    }
    return outline;
}

// The ratio of the inertias fixes the proportion g, then their size fixes the scale; both must be
// positive. Solid example with wallFraction 1, inertiaX 54 and inertiaY 13.5: the ratio 4 gives g
// = 2, the unit rectangle has the inertia 8 / 12, and the fourth root of 81 gives the scale 3. The
// result is 3 wide and 6 high, with wall 1.5 and area 18.
double HollowRectangleForInertias(double wallFraction, double inertiaX, double inertiaY, double& width,
                                  double& height, double& wallThickness) {
    const double k = wallFraction / 2.0;
    const double rho = inertiaX / inertiaY;
    auto shape = [k](double g, double& l, double& n, double& m) {
        l = k * std::min(g, 1.0);
        n = 1.0 - 2.0 * l;
        m = g - 2.0 * l;
    };
    auto ratio = [&](double g) {
        double l, n, m;
        shape(g, l, n, m);
        // Each inertia is the outer rectangle's less the hollow's, and the common factor 1 / 12
        // cancels. Without a hollow the ratio is g * g.
        return (g * g * g - n * m * m * m) / (g - m * n * n * n);
    };
    double lo = 1e-4, hi = 1e4;
    for (int i = 0; i < 200; ++i) {
        // The geometric middle suits a range of eight decades, giving flat and tall shapes the
        // same relative accuracy. The search relies on the ratio growing with g.
        const double g = std::sqrt(lo * hi);
        if (rho > ratio(g))
            lo = g;
        else
            hi = g;
    }
    const double g = std::sqrt(lo * hi);
    double l, n, m;
    shape(g, l, n, m);
    const double unitInertia = (g * g * g - n * m * m * m) / 12.0;
    const double s = std::pow(inertiaX / unitInertia, 0.25);
    width = s;
    height = s * g;
    wallThickness = k * std::min(width, height);
    return width * height - (width - 2 * wallThickness) * (height - 2 * wallThickness);
}

std::vector<double> EquivalentSectionFromProperties(double area, double inertiaX, double inertiaY,
                                                    const std::string& name, std::vector<std::string>& warnings) {
    if (!(area > 0.0)) {
        warnings.push_back(name + " has no area - skipped");
        return {};
    }
    const bool hasX = inertiaX > 0.0;
    const bool hasY = inertiaY > 0.0;
    if (hasX && hasY) {
        double w = 0, h = 0, t = 0;
        const double solid = HollowRectangleForInertias(1.0, inertiaX, inertiaY, w, h, t);
        // Within this family of shapes the solid rectangle has the largest area for the given
        // inertias, so no wall needs to be searched for. The margin of one millionth absorbs
        // rounding, and only an area beyond it brings the warning.
        if (area >= 0.999999 * solid) {
            if (area > 1.000001 * solid)
                warnings.push_back(name +
                                   ": no hollow rectangle has both its inertias and its area (the area is too large "
                                   "for them). A solid rectangle with its inertias is used, so its area and mass differ");
            return BuildStandardSectionOutline(SectionShape::Rectangle, w, h, 0, 0);
        }
        double lo = 1e-6, hi = 1.0;
        for (int i = 0; i < 100; ++i) {
            // With the inertias held fixed, a thicker wall means more area, so halving the
            // interval closes in on the wanted area.
            const double mid = (lo + hi) / 2;
            if (area > HollowRectangleForInertias(mid, inertiaX, inertiaY, w, h, t))
                lo = mid;
            else
                hi = mid;
        }
        // w, h and t still belong to the last fraction tried, so they are worked out again for the
        // final one. It is below 1, which keeps twice the wall under both sides, as Box requires.
        HollowRectangleForInertias((lo + hi) / 2, inertiaX, inertiaY, w, h, t);
        return BuildStandardSectionOutline(SectionShape::Box, w, h, t, t);
    }
    if (hasX || hasY)
        warnings.push_back(name +
                           " has one inertia only: read as a circular section of the same area, its inertia is not kept");
    return BuildStandardSectionOutline(SectionShape::Circle, 2.0 * std::sqrt(area / kPi), 0, 0, 0);
}

std::array<double, 3> ChooseBeamOrientationVector(const std::array<double, 3>& axis,
                                                  const std::array<double, 3>& preferred) {
    auto length = [](const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    const double axisLength = length(axis);
    // The two fixed candidates are at right angles, so an axis with a length is never parallel to
    // both; the last return serves an axis that is zero or not a number.
    for (const std::array<double, 3>& p : {preferred, std::array<double, 3>{0, 0, 1}, std::array<double, 3>{1, 0, 0}}) {
        const double pLength = length(p);
        if (!(pLength > 0.0)) continue;
        const std::array<double, 3> cross = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                                             axis[0] * p[1] - axis[1] * p[0]};
        // The cross product's length is both lengths times the sine of the angle, so scaling the
        // vectors changes nothing, and a vector pointing against the axis fails too. For axis (0,
        // 0, 5), the candidate (0, 0, 1) gives 0 and fails, while (1, 0, 0) gives 5, above 0.005,
        // and is returned.
        if (length(cross) > 0.001 * axisLength * pLength) return p;
    }
    return {0.0, 1.0, 0.0};
}

void GroupBeamOffsetsAndOrientations(BeamGroupingTarget target, const std::string& propertyBaseName,
                                     const NamedSectionOutline& section, const std::string& setBaseName,
                                     const std::vector<ImportedBeamElement>& elements,
                                     std::vector<std::string>& warnings) {
    double size = 0.0;
    for (double v : section.outline)
        if (std::isfinite(v)) size = std::max(size, std::fabs(v));
    if (!(size > 0.0)) size = 1.0;

    struct Orientation {
        std::array<double, 3> direction{};
        std::vector<std::int32_t> ids;
    };
    struct OffsetGroup {
        std::array<double, 2> offset{};
        std::map<std::array<std::int64_t, 3>, Orientation> orientations;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, OffsetGroup> groups;
    for (const ImportedBeamElement& e : elements) {
        // With size 50 one step is 0.005: an offset of 0.002 rounds to key 0, one of 0.004 to key
        // 1.
        const std::pair<std::int64_t, std::int64_t> key{RoundKey(e.offset[0] / size * 10000.0),
                                                        RoundKey(e.offset[1] / size * 10000.0)};
        auto [at, added] = groups.try_emplace(key);
        // The first element's exact offset stands for the whole group, so the outline is not moved
        // by a rounded value.
        if (added) at->second.offset = e.offset;
        const double length =
            std::sqrt(e.direction[0] * e.direction[0] + e.direction[1] * e.direction[1] + e.direction[2] * e.direction[2]);
        // A direction without length stays zero, which avoids a division by zero and gives it a
        // key of its own.
        std::array<double, 3> unit{0.0, 0.0, 0.0};
        if (length > 0.0)
            for (int k = 0; k < 3; ++k) unit[k] = e.direction[k] / length;
        const std::array<std::int64_t, 3> orientationKey{RoundKey(unit[0] * 10000.0), RoundKey(unit[1] * 10000.0),
                                                         RoundKey(unit[2] * 10000.0)};
        auto [o, first] = at->second.orientations.try_emplace(orientationKey);
        if (first) o->second.direction = unit;
        o->second.ids.push_back(e.id);
    }

    // Counted over all offsets, because the plain set name is used only when the whole property
    // has a single orientation group.
    std::size_t orientationCount = 0;
    for (const auto& [key, group] : groups) orientationCount += group.orientations.size();

    int offsetNumber = 0;
    int orientationNumber = 0;
    // The map is sorted by key, so the numbers follow the offsets and not the order of the
    // elements. Orientation numbers run on across offsets: two offsets with two directions each
    // give _ORIENT1 and _ORIENT2, then _ORIENT3 and _ORIENT4.
    for (const auto& [key, group] : groups) {
        ++offsetNumber;
        const std::string property =
            groups.size() == 1 ? propertyBaseName : propertyBaseName + "_OFFSET" + std::to_string(offsetNumber);
        NamedSectionOutline moved = section;
        MoveBy(moved.outline, group.offset[0], group.offset[1]);
        target.beamProperties[property] = std::move(moved);
        for (const auto& [orientationKey, orientation] : group.orientations) {
            ++orientationNumber;
            std::string set = orientationCount == 1 ? setBaseName
                                                    : setBaseName + "_ORIENT" + std::to_string(orientationNumber);
            const auto existing = target.elementSets.find(set);
            if (orientationCount == 1 && existing != target.elementSets.end()) {
                // The model's own set of that name is kept when it holds the
                // group's elements and nothing else; a beam structure on a set
                // with other elements would make beams of them too.
                const std::set<std::int32_t> have(existing->second.begin(), existing->second.end());
                // Compared as sets, so the order of the ids and repeated ids make no difference.
                const std::set<std::int32_t> want(orientation.ids.begin(), orientation.ids.end());
                if (have != want) {
                    set = setBaseName + "_ORIENT1";
                    warnings.push_back(setBaseName + ": the element set of that name holds other elements than the "
                                                     "beams of this property; the beams are put in the set " +
                                       set);
                    target.elementSets[set] = orientation.ids;
                }
            } else {
                target.elementSets[set] = orientation.ids;
            }
            target.beamStructures.push_back({property, set, orientation.direction});
        }
    }
}
