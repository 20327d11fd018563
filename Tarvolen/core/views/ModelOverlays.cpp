/*
 * Turns force and moment arrows into pairs of model-space points whose length follows the screen.
 * A first pass finds the largest force and the largest moment, and a second sizes each arrow
 * against the largest of its own kind. The projection answers whether an origin is in view and how
 * long a screen unit is there.
 */
#include "views/ModelOverlays.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Vec = std::array<double, 3>;

Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Length(const Vec& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Needs a non-zero vector, since it divides by the length; the arrow loop rejects zero lengths
// before calling it.
Vec Unit(const Vec& a) { return Scale(a, 1.0 / Length(a)); }

}  // namespace

OverlayArrowSegments BuildOverlayArrows(const std::vector<OverlayArrow>& arrows, const HandleProjection& view) {
    OverlayArrowSegments out;
    double largestForce = 0.0, largestMoment = 0.0;
    for (const OverlayArrow& a : arrows) {
        const double l = Length(a.vector);
        // An infinite maximum would make a / t zero for the finite arrows of that kind, leaving
        // them all at quarter size.
        if (!std::isfinite(l)) continue;
        (a.moment ? largestMoment : largestForce) = std::max(a.moment ? largestMoment : largestForce, l);
    }
    const std::size_t n = arrows.size();
    // Rounds up, so 3000 arrows give stride 1 and 3001 give 2, which visits 1501. The maxima above
    // still cover the skipped arrows, so thinning does not change the scale.
    const std::size_t stride = std::max<std::size_t>(1, (n + 2999) / 3000);
    for (std::size_t i = 0; i < n; i += stride) {
        const OverlayArrow& arrow = arrows[i];
        const double a = Length(arrow.vector), t = arrow.moment ? largestMoment : largestForce;
        if (!(a > 0) || !(t > 0) || !std::isfinite(a)) continue;
        const auto s = view.Project(arrow.origin);
        if (!s || (*s)[2] < 0.0 || (*s)[2] > 1.0) continue;
        const double b = view.PixelLength70(arrow.origin) / 70.0;
        if (!(b > 0)) continue;
        // An arrow at the maximum gets 1, one of half that length 0.625.
        const double k = 0.75 * a / t + 0.25;
        const Vec d = Unit(arrow.vector);
        // The cross product with a nearly parallel helper would be close to zero, so directions
        // near X use Y instead.
        const Vec helper = std::abs(d[0]) >= 0.9 ? Vec{0, 1, 0} : Vec{1, 0, 0};
        // q needs no normalizing, being the cross product of two perpendicular unit vectors.
        const Vec p = Unit(Cross(d, helper)), q = Cross(d, p);
        const Vec& o = arrow.origin;
        ++out.drawn;
        if (!arrow.moment) {
            const double length = 80.0 * b * k;
            const Vec start = arrow.positive ? Add(o, Scale(d, -length)) : o;
            const Vec tip = arrow.positive ? o : Add(o, Scale(d, length));
            auto& seg = out.forces;
            seg.push_back(start);
            seg.push_back(tip);
            // Four barbs in two perpendicular planes keep the head visible from any side; at full
            // size it is 17.6 units long.
            const double head = 0.22 * length, spread = 0.4 * head;
            for (const Vec& side : {p, q})
                for (double sign : {-1.0, 1.0}) {
                    seg.push_back(tip);
                    seg.push_back(Add(Add(tip, Scale(d, -head)), Scale(side, sign * spread)));
                }
            continue;
        }
        const double r = 30.0 * b * k;
        auto& seg = out.moments;
        auto at = [&](double angle) { return Add(o, Add(Scale(p, r * std::cos(angle)), Scale(q, r * std::sin(angle)))); };
        const double sweep = 300.0 * std::numbers::pi / 180.0;
        for (int j = 0; j < 24; ++j) {
            seg.push_back(at(sweep * j / 24));
            seg.push_back(at(sweep * (j + 1) / 24));
        }
        const Vec end = at(sweep);
        // The derivative of the arc position divided by r, hence already a unit vector.
        const Vec travel = Add(Scale(p, -std::sin(sweep)), Scale(q, std::cos(sweep)));  // direction of travel
        const Vec radial = Unit(Add(end, Scale(o, -1.0)));
        const double head = 0.45 * r, spread = 0.4 * head;
        for (const Vec& side : {radial, d})
            for (double sign : {-1.0, 1.0}) {
                seg.push_back(end);
                seg.push_back(Add(Add(end, Scale(travel, -head)), Scale(side, sign * spread)));
            }
        seg.push_back(o);
        seg.push_back(Add(o, Scale(d, r)));
    }
    return out;
}
