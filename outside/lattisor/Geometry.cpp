// Geometry of the generating operations (Geometry.h).
#include "Geometry.h"

#include "Mesh.h"

#include <algorithm>
#include <numbers>

namespace Lattisor::detail {

namespace {

// Holds the numerical work behind the generators: directions and rotations, node spacing, curves
// measured by arc length, intersections with triangles, and element measures. Curve::spline stores
// one cubic per span in powers of a local t from 0 to 1, then fills the length table that lengthTo
// and parameterAt depend on. A curve parameter T is the span number plus t. TriangleTree sorts its
// triangles into nested boxes on construction, and both crossings overloads search them through
// visit, the curve version by testing short chords and refining each hit. Unusable input ends in
// refuse.
constexpr double kPi = std::numbers::pi;

// Five-point Gauss-Legendre rule on [-1, 1].
constexpr double kGaussX[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                               0.9061798459386640};
// The weights sum to 2, the length of [-1, 1], so an integral over a shorter interval is scaled by
// half that interval's length, as spanLength does.
constexpr double kGaussW[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                               0.2369268850561891};

// Sorted values with those closer than tol to the previous one dropped.
std::vector<double> sortedDistinct(std::vector<double> v, double tol) {
    std::sort(v.begin(), v.end());
    std::vector<double> out;
    // The comparison is with the last value kept, not the last one seen: with tol 1, the values 0,
    // 0.6 and 1.2 leave 0 and 1.2.
    for (double x : v)
        if (out.empty() || x - out.back() > tol) out.push_back(x);
    return out;
}

}  // namespace

Vec3 unitOf(Vec3 v, const char* what) {
    const double n = norm(v);
    // The norm is tested too, because finite but huge components can overflow when it is computed.
    if (!finite(v) || !std::isfinite(n))
        refuse(cat(what, " (", v.x, ", ", v.y, ", ", v.z, ") is not finite"));
    // Below this limit the reciprocal taken next could overflow to infinity, so a nearly zero
    // vector is refused like a zero one.
    if (n == 0.0 || n < 1e-300) refuse(cat(what, " (", v.x, ", ", v.y, ", ", v.z, ") has no length"));
    return (1.0 / n) * v;
}

Vec3 unitOf(const double v[3], const char* what) {
    if (!v) refuse(cat(what, " is null"));
    return unitOf(toVec(v), what);
}

void checkFinite(double value, const char* what) {
    if (!std::isfinite(value)) refuse(cat(what, " (", value, ") is not finite"));
}

// The axis must have unit length, and positive angles follow the right-hand rule: a quarter turn
// about z through the origin takes (1, 0, 0) to (0, 1, 0).
Vec3 Rotation::apply(Vec3 p) const {
    // Rodrigues: the part along the axis stays, the rest turns.
    const Vec3 r = p - point;
    const double c = std::cos(angle), s = std::sin(angle);
    const Vec3 along = dot(r, axis) * axis;
    const Vec3 across = r - along;
    return point + along + c * across + s * cross(axis, across);
}

// Applies to v the rotation that carries from onto to. Both must be unit vectors, because the
// length of their cross product and their dot product serve directly as sine and cosine.
Vec3 turnVector(Vec3 from, Vec3 to, Vec3 v) {
    const Vec3 b = cross(from, to);
    const double s = norm(b), c = dot(from, to);
    if (s < 1e-15) return v;  // parallel: nothing to turn
    const Vec3 k = (1.0 / s) * b;
    const Vec3 along = dot(v, k) * k;
    const Vec3 across = v - along;
    return along + c * across + s * cross(k, across);
}

// Removes the part of r along the axis and measures what is left, which is right only for an axis
// of unit length.
double distanceFromAxis(Vec3 p, Vec3 point, Vec3 axis) {
    const Vec3 r = p - point;
    return norm(r - dot(r, axis) * axis);
}

// ---- Node distributions -------------------------------------------------------------

std::vector<double> nodeFractions(int distribution, double ratio, int n) {
    if (n < 1) refuse(cat("the number of divisions (", n, ") must be at least 1"));
    if (!std::isfinite(ratio)) refuse(cat("the ratio (", ratio, ") is not finite"));
    std::vector<double> s(static_cast<std::size_t>(n) + 1);
    auto fromSizes = [&](auto size) {
        // Node fractions from element sizes h_0 .. h_{n-1}, scaled to sum 1.
        double total = 0;
        for (int k = 0; k < n; ++k) total += size(k);
        double run = 0;
        // The running sum is stored before size k is added, so s[k] is the share of the first k
        // elements. s[n] is not written here and gets its value at the end.
        for (int k = 0; k < n; ++k) {
            s[k] = run / total;
            run += size(k);
        }
    };
    auto byLaw = [&](auto law) {
        for (int k = 0; k <= n; ++k) s[k] = law(static_cast<double>(k) / n);
    };
    auto positiveRatio = [&](const char* law, const char* meaning) {
        if (!(ratio > 0))
            refuse(cat("the ratio of the ", law, " distribution is ", meaning, " and must be positive (it is ",
                       ratio, ")"));
    };
    auto weight = [&](const char* law) {
        if (!(ratio >= 0 && ratio <= 1))
            refuse(cat("the ratio of the ", law,
                       " distribution is its weight against uniform spacing and must lie between 0 and 1 (it is ",
                       ratio, ")"));
        return ratio;
    };
    switch (distribution) {
        case 0:  // Uniform: the ratio plays no part
            byLaw([](double u) { return u; });
            break;
        case 1: {  // Linear: sizes in arithmetic progression, last / first = ratio
            positiveRatio("linear", "the last element's length over the first's");
            const double r = ratio;
            // With n = 3 and ratio 3 the sizes are 1, 2, 3 and the fractions 0, 1/6, 1/2, 1. A
            // single element is handled apart because n - 1 would be a zero divisor.
            fromSizes([&](int k) { return n == 1 ? 1.0 : 1.0 + (r - 1.0) * k / (n - 1); });
            break;
        }
        case 2: {  // Bilinear: sizes change linearly from each end to the middle, middle / end = ratio
            positiveRatio("bilinear", "the middle element's length over the end elements'");
            const double r = ratio, m = (n - 1) / 2.0;
            // m is the middle index: n = 5 and ratio 3 give m = 2 and sizes 1, 2, 3, 2, 1. One
            // element would make m zero, and two are both end elements, so they stay equal.
            fromSizes([&](int k) { return n <= 2 ? 1.0 : 1.0 + (r - 1.0) * (1.0 - std::abs(k - m) / m); });
            break;
        }
        case 3: {  // Cosine: clustered at both ends
            const double w = weight("cosine");
            // Weight 0 leaves uniform spacing and weight 1 the pure cosine law, where u = 0.25
            // moves to about 0.146, towards the start.
            byLaw([w](double u) { return (1 - w) * u + w * 0.5 * (1 - std::cos(kPi * u)); });
            break;
        }
        case 4: {  // Inverse cosine: the inverse of the cosine law, clustered at the middle
            const double w = weight("inverse cosine");
            // Here weight 1 moves u = 0.25 to acos(0.5) / pi = 1/3, towards the middle. The clamp
            // keeps rounding from pushing the argument outside the domain of acos.
            byLaw([w](double u) { return (1 - w) * u + w * std::acos(std::clamp(1 - 2 * u, -1.0, 1.0)) / kPi; });
            break;
        }
        case 5: {  // Bell shaped: sizes follow a smooth bell, end / middle = ratio
            positiveRatio("bell-shaped", "the end elements' length over the middle element's");
            const double r = ratio;
            fromSizes([&](int k) {
                // The bell is sampled at the element's centre. For n = 3 and ratio 4, b is 0.5, 1,
                // 0.5 and the sizes are 3.25, 1, 3.25.
                const double b = std::sin(kPi * (k + 0.5) / n);
                return r - (r - 1.0) * b * b;
            });
            break;
        }
        default:
            refuse(cat("distribution ", distribution,
                       " is not a distribution type (0 Uniform, 1 Linear, 2 Bilinear, 3 Cosine, 4 InverseCosine, "
                       "5 BellShaped)"));
    }
    // Both ends are set exactly, whatever rounding the laws left, so that the last node lands on
    // the end of the length, angle or curve being divided.
    s[0] = 0.0;
    s[n] = 1.0;
    return s;
}

// ---- Curves --------------------------------------------------------------------------

namespace {

// The cubic through four values at t = 0, 1/3, 2/3, 1, in powers of t.
std::array<Vec3, 4> cubicThrough(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    // Lagrange on equally spaced points, expanded.
    return {a, -5.5 * a + 9.0 * b - 4.5 * c + d, 9.0 * a - 22.5 * b + 18.0 * c - 4.5 * d,
            -4.5 * a + 13.5 * b - 13.5 * c + 4.5 * d};
}

// A span from its end points and end derivatives (Hermite), in powers of t.
std::array<Vec3, 4> hermite(Vec3 p0, Vec3 p1, Vec3 m0, Vec3 m1) {
    // The end derivatives are taken by the local t, so a caller with another parameter must first
    // multiply them by the span's length in that parameter.
    return {p0, m0, 3.0 * (p1 - p0) - 2.0 * m0 - m1, 2.0 * (p0 - p1) + m0 + m1};
}

// Point of the clamped uniform B-spline of degree p at parameter u in
// [0, N - p], by de Boor's algorithm.
Vec3 deBoor(const std::vector<Vec3>& P, int p, double u) {
    const int N = static_cast<int>(P.size());
    // Knot i: 0 for i <= p, i - p up to N - p, then N - p.
    auto knot = [&](int i) { return static_cast<double>(std::clamp(i - p, 0, N - p)); };
    // The minimum puts the end of the range into the last interval: for 6 points of degree 3, u =
    // 3 gives min(3, 2) + 3 = 5.
    int span = std::min(static_cast<int>(std::floor(u)), N - p - 1) + p;  // knot interval [span, span + 1)
    // Only p + 1 control points influence this interval; they are copied and blended in place.
    std::vector<Vec3> d(P.begin() + (span - p), P.begin() + span + 1);
    // j runs downwards so that d[j - 1] still holds the previous round's value when d[j] is
    // computed from it.
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            const int i = span - p + j;
            const double den = knot(i + p - r + 1) - knot(i);
            const double a = den > 0 ? (u - knot(i)) / den : 0.0;
            d[j] = (1.0 - a) * d[j - 1] + a * d[j];
        }
    return d[p];
}

// Only neighbours are compared, so a closed curve may return to its first point. Equal neighbours
// would give a zero chord, which both interpolating splines divide by.
void refuseEqualPoints(const std::vector<Vec3>& P, const char* type) {
    for (std::size_t i = 0; i + 1 < P.size(); ++i)
        if (norm(P[i + 1] - P[i]) == 0.0)
            refuse(cat("points ", i, " and ", i + 1, " are equal; a ", type, " curve cannot pass through both"));
}

}  // namespace

Curve Curve::spline(const std::vector<Vec3>& P, int splineType) {
    if (splineType < 0 || splineType > 2)
        refuse(cat("spline type ", splineType,
                   " is not a spline type (0 BSpline, 1 CatmullRom, 2 CubicInterpolating)"));
    Curve curve;
    const int N = static_cast<int>(P.size());
    if (N < 2) refuse(cat("a curve needs at least two points (", N, " given)"));
    if (N == 2) {
        // Two points give a straight span for all three types, but equal points are refused only
        // for the interpolating ones.
        if (splineType != 0) refuseEqualPoints(P, splineType == 1 ? "Catmull-Rom" : "cubic");
        curve.spans_.push_back({P[0], P[1] - P[0], Vec3{}, Vec3{}});
    } else if (splineType == 0) {
        // Three points allow only degree 2, giving one span; five points give degree 3 and two
        // spans. Each is a polynomial of degree at most 3, so the four samples below reproduce it
        // apart from rounding.
        const int p = std::min(3, N - 1);
        for (int s = 0; s < N - p; ++s)
            curve.spans_.push_back(cubicThrough(deBoor(P, p, s), deBoor(P, p, s + 1.0 / 3),
                                                deBoor(P, p, s + 2.0 / 3), deBoor(P, p, s + 1.0)));
        curve.spans_.front()[0] = P.front();  // the clamped curve starts and ends on the end points
    } else if (splineType == 1) {
        // Centripetal Catmull-Rom: knot spacing the square root of the chord,
        // mirrored points beyond both ends.
        refuseEqualPoints(P, "Catmull-Rom");
        std::vector<Vec3> Q(N + 2);
        std::copy(P.begin(), P.end(), Q.begin() + 1);
        // Q is P shifted by one place, with an extra point at each end so that the tangent formula
        // also has two neighbours at the first and last points.
        Q[0] = 2.0 * P[0] - P[1];
        Q[N + 1] = 2.0 * P[N - 1] - P[N - 2];
        std::vector<double> t(N + 2, 0.0);
        // Chords of length 4 and 9 give knot spacings of 2 and 3.
        for (int i = 1; i < N + 2; ++i) t[i] = t[i - 1] + std::sqrt(norm(Q[i] - Q[i - 1]));
        auto tangent = [&](int i) {  // derivative by the knot parameter at Q[i]
            return (1.0 / (t[i] - t[i - 1])) * (Q[i] - Q[i - 1]) -
                   (1.0 / (t[i + 1] - t[i - 1])) * (Q[i + 1] - Q[i - 1]) +
                   (1.0 / (t[i + 1] - t[i])) * (Q[i + 1] - Q[i]);
        };
        for (int i = 1; i < N; ++i) {
            // Multiplying by h turns derivatives by the knot parameter into derivatives by the
            // local t, as hermite expects.
            const double h = t[i + 1] - t[i];
            curve.spans_.push_back(hermite(Q[i], Q[i + 1], h * tangent(i), h * tangent(i + 1)));
        }
    } else {
        // Natural cubic spline (zero curvature at both ends), chord-length parameters.
        refuseEqualPoints(P, "cubic");
        std::vector<double> h(N - 1);
        for (int i = 0; i < N - 1; ++i) h[i] = norm(P[i + 1] - P[i]);
        // Second derivatives M from the tridiagonal system (Thomas algorithm).
        std::vector<Vec3> M(N), rhs(N);
        // The first and last rows keep a diagonal of 1 and a right side of zero, which forces the
        // second derivative to zero at both ends.
        std::vector<double> diag(N, 1.0), upper(N, 0.0), lower(N, 0.0);
        for (int i = 1; i < N - 1; ++i) {
            lower[i] = h[i - 1];
            diag[i] = 2 * (h[i - 1] + h[i]);
            upper[i] = h[i];
            rhs[i] = 6.0 * ((1.0 / h[i]) * (P[i + 1] - P[i]) - (1.0 / h[i - 1]) * (P[i] - P[i - 1]));
        }
        // Forward elimination needs no pivoting, because each inner diagonal entry 2 * (h[i - 1] +
        // h[i]) outweighs its two neighbours. The last unknown is then solved first and the others
        // follow backwards.
        for (int i = 1; i < N; ++i) {
            const double f = lower[i] / diag[i - 1];
            diag[i] -= f * upper[i - 1];
            rhs[i] = rhs[i] - f * rhs[i - 1];
        }
        M[N - 1] = (1.0 / diag[N - 1]) * rhs[N - 1];
        for (int i = N - 2; i >= 0; --i) M[i] = (1.0 / diag[i]) * (rhs[i] - upper[i] * M[i + 1]);
        for (int i = 0; i < N - 1; ++i) {
            const double hi = h[i];
            const Vec3 b = (1.0 / hi) * (P[i + 1] - P[i]) - (hi / 6.0) * (2.0 * M[i] + M[i + 1]);
            // b is the slope by chord length at the span's start. The powers of hi rescale the
            // coefficients so that t runs from 0 to 1.
            curve.spans_.push_back({P[i], hi * b, (hi * hi / 2.0) * M[i], (hi * hi / 6.0) * (M[i + 1] - M[i])});
        }
    }
    // The table takes its size and lengths from the finished spans, so it has to be built after
    // all of them.
    curve.buildTable();
    return curve;
}

// T = 2.25 means t = 0.25 on span 2. At the very end the last span is used with t = 1, and values
// outside the range extend the first or last cubic.
Vec3 Curve::at(double T) const {
    const std::size_t n = spans_.size();
    const std::size_t s = std::min(static_cast<std::size_t>(std::max(T, 0.0)), n - 1);
    const double t = T - static_cast<double>(s);
    const Span& c = spans_[s];
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
}

Vec3 Curve::derivative(double T) const {
    const std::size_t n = spans_.size();
    const std::size_t s = std::min(static_cast<std::size_t>(std::max(T, 0.0)), n - 1);
    const double t = T - static_cast<double>(s);
    const Span& c = spans_[s];
    return c[1] + t * (2.0 * c[2] + t * (3.0 * c[3]));
}

// Maps the rule's points from [-1, 1] to [t0, t1] and integrates the speed. The points lie
// strictly inside the interval, so the derivative is not read from a neighbouring span.
double Curve::spanLength(std::size_t span, double t0, double t1) const {
    const double mid = 0.5 * (t0 + t1), half = 0.5 * (t1 - t0);
    double sum = 0;
    for (int g = 0; g < 5; ++g) sum += kGaussW[g] * norm(derivative(static_cast<double>(span) + mid + half * kGaussX[g]));
    return sum * half;
}

// Entry i is the length from the curve's start to the beginning of piece i, counted across spans,
// so the last entry is the total length.
void Curve::buildTable() {
    table_.assign(spans_.size() * kPieces + 1, 0.0);
    for (std::size_t s = 0; s < spans_.size(); ++s)
        for (int k = 0; k < kPieces; ++k) {
            const std::size_t i = s * kPieces + k;
            table_[i + 1] =
                table_[i] + spanLength(s, static_cast<double>(k) / kPieces, static_cast<double>(k + 1) / kPieces);
        }
}

double Curve::lengthTo(double T) const {
    T = std::clamp(T, 0.0, spans());
    // The limit size - 2 keeps T = spans() in the last piece; otherwise the index would point past
    // it.
    const std::size_t i = std::min(static_cast<std::size_t>(T * kPieces), table_.size() - 2);
    const std::size_t s = i / kPieces;
    const double t0 = static_cast<double>(i % kPieces) / kPieces;
    return table_[i] + spanLength(s, t0, T - static_cast<double>(s));
}

// Inverts lengthTo, so that points can be placed by distance along the curve. Distances outside
// the curve give its ends.
double Curve::parameterAt(double s) const {
    if (s <= 0) return 0.0;
    if (s >= length()) return spans();
    // upper_bound finds the first entry beyond s, and the one before it starts the piece
    // containing s. That piece is the initial bracket, with linear interpolation as the first
    // guess.
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(table_.begin(), table_.end(), s) - table_.begin()) - 1;
    double lo = static_cast<double>(i) / kPieces, hi = static_cast<double>(i + 1) / kPieces;
    double T = lo + (hi - lo) * (s - table_[i]) / std::max(table_[i + 1] - table_[i], 1e-300);
    // Newton on the arc length, kept inside the bracket by bisection.
    for (int it = 0; it < 60; ++it) {
        const double g = lengthTo(T) - s;
        if (std::abs(g) <= 1e-14 * std::max(1.0, length())) break;
        if (g > 0) hi = T;
        else lo = T;
        const double d = norm(derivative(T));
        // The speed is the derivative of the arc length, so g / d is the Newton step. With zero
        // speed, or a step that leaves the bracket, the midpoint is taken instead.
        double next = d > 0 ? T - g / d : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        T = next;
    }
    return T;
}

std::vector<double> Curve::samples(int perSpan) const {
    std::vector<double> T;
    const std::size_t n = spans_.size();
    T.reserve(n * perSpan + 1);
    for (std::size_t s = 0; s < n; ++s)
        for (int k = 0; k < perSpan; ++k) T.push_back(static_cast<double>(s) + static_cast<double>(k) / perSpan);
    T.push_back(spans());
    return T;
}

// Samples the curve 32 times per span and bisects each step whose ends lie on opposite sides of
// the plane.
std::vector<double> Curve::planeCrossings(int axis, double value) const {
    const std::vector<double> T = samples(32);
    auto f = [&](double t) { return at(t)[axis] - value; };
    std::vector<double> found;
    std::vector<double> F(T.size());
    for (std::size_t i = 0; i < T.size(); ++i) F[i] = f(T[i]);
    if (F.front() == 0.0) found.push_back(T.front());
    for (std::size_t i = 0; i + 1 < T.size(); ++i) {
        // A sample exactly on the plane is recorded on arrival only, so a stretch lying in the
        // plane contributes just its first sample.
        if (F[i + 1] == 0.0) {
            if (F[i] != 0.0) found.push_back(T[i + 1]);
            continue;
        }
        if ((F[i] < 0) == (F[i + 1] < 0) || F[i] == 0.0) continue;
        double lo = T[i], hi = T[i + 1];
        const bool rising = F[i] < 0;
        for (int it = 0; it < 80 && hi - lo > 1e-15; ++it) {
            const double mid = 0.5 * (lo + hi);
            ((f(mid) < 0) == rising ? lo : hi) = mid;
        }
        found.push_back(0.5 * (lo + hi));
    }
    return sortedDistinct(found, 1e-11);
}

// Both lists must ascend. With starts 1 and 4, ends 2, 3 and 6, and segment 1, the start is 4 and
// the first end beyond it is 6.
std::array<double, 2> chooseSegment(const std::vector<double>& starts, const std::vector<double>& ends, int segment,
                                    const char* startWord, const char* endWord, const char* what) {
    if (segment < 0) refuse(cat("the segment index (", segment, ") is negative"));
    if (!startWord && segment > 0)
        refuse(cat("segment index ", segment,
                   " needs a start plane or start surface: without one the curve starts at its first point and has "
                   "one segment"));
    if (starts.empty()) refuse(cat(what, " does not cross the ", startWord));
    if (static_cast<std::size_t>(segment) >= starts.size())
        refuse(cat(what, " crosses the ", startWord, " ", starts.size(), " time", starts.size() == 1 ? "" : "s",
                   "; segment index ", segment, " needs ", segment + 1));
    const double s = starts[segment];
    // The margin skips an end that coincides with the start, which would otherwise give a segment
    // of no length.
    for (double e : ends)
        if (e > s + 1e-11 * std::max(1.0, std::abs(s))) return {s, e};
    if (!endWord) refuse(cat(what, " starts at its last point, leaving nothing to divide"));
    refuse(cat(what, " does not cross the ", endWord, " after its start"));
}

// ---- Surfaces ----------------------------------------------------------------------

TriangleTree::TriangleTree(std::vector<std::array<Vec3, 3>> triangles) : tris_(std::move(triangles)) {
    if (tris_.empty()) return;
    Vec3 lo = tris_[0][0], hi = lo;
    for (const auto& t : tris_)
        for (const Vec3& p : t)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
    // The diagonal of the whole set's box is the yardstick for box padding and for merging hits;
    // the floor keeps it above zero when all points coincide.
    scale_ = std::max(norm(hi - lo), 1e-300);
    nodes_.reserve(2 * tris_.size());
    build(0, static_cast<int>(tris_.size()));
}

// Builds the node for count triangles from first on, reordering them within that range, and
// returns its index. The range must not be empty, since the box starts from its first triangle.
int TriangleTree::build(int first, int count) {
    Node node;
    node.lo = node.hi = tris_[first][0];
    for (int i = first; i < first + count; ++i)
        for (const Vec3& p : tris_[i])
            for (int a = 0; a < 3; ++a) {
                node.lo[a] = std::min(node.lo[a], p[a]);
                node.hi[a] = std::max(node.hi[a], p[a]);
            }
    // Padding gives flat boxes some thickness; without it, rounding could make a ray miss
    // triangles lying in a coordinate plane.
    const double pad = 1e-9 * scale_;
    for (int a = 0; a < 3; ++a) {
        node.lo[a] -= pad;
        node.hi[a] += pad;
    }
    const int index = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
    if (count <= 4) {
        nodes_[index].first = first;
        nodes_[index].count = count;
        return index;
    }
    // Split at the median centroid along the longest side.
    const Vec3 size = node.hi - node.lo;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
    // The sum of the three coordinates orders triangles just as their mean would, so the division
    // by 3 is left out.
    auto centre = [axis](const std::array<Vec3, 3>& t) { return t[0][axis] + t[1][axis] + t[2][axis]; };
    const int half = count / 2;
    std::nth_element(tris_.begin() + first, tris_.begin() + first + half, tris_.begin() + first + count,
                     [&](const auto& a, const auto& b) { return centre(a) < centre(b); });
    const int left = build(first, half);
    const int right = build(first + half, count - half);
    // The node is reached by index because the recursive calls append to nodes_ and may move its
    // contents.
    nodes_[index].left = left;
    nodes_[index].right = right;
    return index;
}

// Calls hit with the line parameter and the triangle's index for each crossing between t0 and t1.
// The parameter counts in lengths of dir, hits come in no set order, and a shared edge can be
// reported twice.
template <class F>
void TriangleTree::visit(Vec3 origin, Vec3 dir, double t0, double t1, F&& hit) const {
    if (nodes_.empty()) return;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const Node& node = nodes_[stack.back()];
        stack.pop_back();
        // Slab test of the box against the parameter range.
        double lo = t0, hi = t1;
        bool miss = false;
        for (int a = 0; a < 3 && !miss; ++a) {
            // A line parallel to this pair of box sides cannot be divided by dir[a]; it misses
            // unless its origin lies between them.
            if (dir[a] == 0.0) {
                miss = origin[a] < node.lo[a] || origin[a] > node.hi[a];
                continue;
            }
            double ta = (node.lo[a] - origin[a]) / dir[a], tb = (node.hi[a] - origin[a]) / dir[a];
            if (ta > tb) std::swap(ta, tb);
            lo = std::max(lo, ta);
            hi = std::min(hi, tb);
            miss = lo > hi;
        }
        if (miss) continue;
        // Only leaves carry a triangle count, so zero means the node has two children to search.
        if (node.count == 0) {
            stack.push_back(node.left);
            stack.push_back(node.right);
            continue;
        }
        for (int i = node.first; i < node.first + node.count; ++i) {
            // Moeller-Trumbore, with a little slack on the edges so that a ray
            // through a shared edge is not lost between its two triangles.
            const auto& t = tris_[i];
            const Vec3 e1 = t[1] - t[0], e2 = t[2] - t[0];
            const Vec3 pv = cross(dir, e2);
            const double det = dot(e1, pv);
            // The limit is scaled by the edge and direction lengths, so small triangles are not
            // taken for parallel ones.
            if (std::abs(det) <= 1e-14 * norm(e1) * norm(e2) * norm(dir)) continue;  // parallel to the plane
            const double inv = 1.0 / det;
            const Vec3 tv = origin - t[0];
            const double u = dot(tv, pv) * inv;
            constexpr double slack = 1e-10;
            if (u < -slack || u > 1 + slack) continue;
            const Vec3 qv = cross(tv, e1);
            const double v = dot(dir, qv) * inv;
            if (v < -slack || u + v > 1 + slack) continue;
            const double s = dot(e2, qv) * inv;
            if (s < t0 || s > t1) continue;
            hit(s, i);
        }
    }
}

std::vector<double> TriangleTree::crossings(Vec3 origin, Vec3 dir, double t0, double t1) const {
    std::vector<double> found;
    visit(origin, dir, t0, t1, [&](double t, int) { found.push_back(t); });
    // Converts a distance into the line's parameter: with scale 10 and a direction of length 2,
    // hits within 5e-9 are merged.
    return sortedDistinct(found, 1e-9 * scale_ / std::max(norm(dir), 1e-300));
}

std::vector<double> TriangleTree::crossings(const Curve& curve) const {
    const std::vector<double> T = curve.samples(16);
    std::vector<double> found;
    for (std::size_t i = 0; i + 1 < T.size(); ++i) {
        const Vec3 a = curve.at(T[i]), b = curve.at(T[i + 1]);
        visit(a, b - a, 0.0, 1.0, [&](double t, int tri) {
            // Refine onto the curve: bisection of the distance to the triangle's plane.
            const auto& tr = tris_[tri];
            const Vec3 n = cross(tr[1] - tr[0], tr[2] - tr[0]);
            auto f = [&](double T) { return dot(curve.at(T) - tr[0], n); };
            double lo = T[i], hi = T[i + 1];
            const double flo = f(lo), fhi = f(hi);
            // Bisection needs the step's ends on opposite sides of the plane. Otherwise an end
            // lying on it is taken, or the chord's own hit: t = 0.25 between 1 and 1.0625 gives
            // 1.015625.
            if (flo == 0.0 || fhi == 0.0 || (flo < 0) == (fhi < 0)) {
                found.push_back(flo == 0.0 ? lo : (fhi == 0.0 ? hi : lo + t * (hi - lo)));
                return;
            }
            for (int it = 0; it < 80 && hi - lo > 1e-15; ++it) {
                const double mid = 0.5 * (lo + hi);
                ((f(mid) < 0) == (flo < 0) ? lo : hi) = mid;
            }
            found.push_back(0.5 * (lo + hi));
        });
    }
    // A hit at the joint of two chords, or on an edge shared by two triangles, can be found more
    // than once and is merged here.
    return sortedDistinct(found, 1e-9);
}

// ---- Element measures ---------------------------------------------------------------------

Vec3 polygonNormal(const Vec3* p, int n) {
    // The result is not a unit vector: its length is twice the area for a flat polygon, so a unit
    // square gives 2. It points towards the side from which the vertices run anticlockwise.
    Vec3 c;
    for (int i = 0; i < n; ++i) c = c + p[i];
    c = (1.0 / n) * c;
    Vec3 sum;
    for (int i = 0; i < n; ++i) sum = sum + cross(p[i] - c, p[(i + 1) % n] - c);
    return sum;
}

double polygonSize(const Vec3* p, int n) {
    double h = 0;
    for (int i = 0; i < n; ++i) h = std::max(h, norm(p[(i + 1) % n] - p[i]));
    return h;
}

double signedVolume(int type, const Vec3* p) {
    // Positions are taken relative to the element's centre, which limits the loss of digits when
    // it lies far from the origin.
    const int nv = kVolumeVertices[type];
    Vec3 c;
    for (int i = 0; i < nv; ++i) c = c + p[i];
    c = (1.0 / nv) * c;
    // Divergence theorem over the faces, each a fan about its centre.
    double six = 0;
    for (int f = 0; f < kVolumeFaces[type]; ++f) {
        const int* face = kVolumeFaceVertices[type][f];
        const int n = face[3] < 0 ? 3 : 4;
        Vec3 fc;
        for (int i = 0; i < n; ++i) fc = fc + p[face[i]];
        fc = (1.0 / n) * fc - c;
        // Each term is six times the signed volume of the tetrahedron formed by the element's
        // centre, the face's centre and one edge, hence the division at the end.
        for (int i = 0; i < n; ++i) six += dot(fc, cross(p[face[i]] - c, p[face[(i + 1) % n]] - c));
    }
    return six / 6.0;
}

bool positiveElement(int type, const Vec3* p) {
    // Corners: the vertex and its three neighbours in right-handed order.
    static constexpr int kCorners[3][8][4] = {
        {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7}, {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2},
         {7, 6, 4, 3}},
        {{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5}, {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}},
        {{0, 1, 2, 3}},
    };
    static constexpr int kCornerCount[3] = {8, 6, 1};
    const int nv = kVolumeVertices[type];
    double h = 0;
    for (int i = 0; i < nv; ++i)
        for (int j = i + 1; j < nv; ++j) h = std::max(h, norm(p[j] - p[i]));
    // The threshold grows with the cube of the largest vertex distance, so the verdict does not
    // depend on the unit of length: h = 0.001 gives 1e-21.
    const double tiny = 1e-12 * h * h * h;
    // Written as a negated comparison so that a NaN volume is rejected as well.
    if (!(signedVolume(type, p) > tiny)) return false;
    // The total volume can be positive while one corner is folded inwards, so each corner's triple
    // product must pass too; it is 1 at every corner of a unit cube. A tetrahedron needs one
    // corner, as all four give the same value.
    for (int k = 0; k < kCornerCount[type]; ++k) {
        const int* c = kCorners[type][k];
        if (!(dot(cross(p[c[1]] - p[c[0]], p[c[2]] - p[c[0]]), p[c[3]] - p[c[0]]) > tiny)) return false;
    }
    return true;
}

}  // namespace Lattisor::detail
