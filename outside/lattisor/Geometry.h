// Geometry shared by the generating operations: vectors and rotations, the
// node distribution laws, piecewise cubic curves with arc-length placement
// and plane crossings, crossings of rays and curves with a surface set, and
// the measures that decide element orientation and validity.
// GENERATORS.md beside this file explains the choices.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Lattisor::detail {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return s * a; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
inline bool finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
inline Vec3 toVec(const double* p) { return {p[0], p[1], p[2]}; }

// The unit vector along v; refuses (naming `what`) a vector that is not
// finite or has no length.
Vec3 unitOf(const double v[3], const char* what);
Vec3 unitOf(Vec3 v, const char* what);
// Refuses a number that is not finite.
void checkFinite(double value, const char* what);

// Rotation about an axis through `point` along the unit vector `axis`, by the
// right-hand rule.
struct Rotation {
    Vec3 point, axis;
    double angle = 0;
    Vec3 apply(Vec3 p) const;
};
// The smallest rotation (about from x to) that turns unit vector `from` into
// unit vector `to`, applied to a vector; `from` = -`to` is not handled.
Vec3 turnVector(Vec3 from, Vec3 to, Vec3 v);
// Distance of p from the axis through `point` along unit `axis`.
double distanceFromAxis(Vec3 p, Vec3 point, Vec3 axis);

// Fractions s_0 = 0 < s_1 < ... < s_n = 1 of the nodes of an edge divided
// into n elements by a DistributionType. Refuses an unknown type, a ratio the
// law cannot use, or a count below 1.
std::vector<double> nodeFractions(int distribution, double ratio, int n);

// ---- Curves --------------------------------------------------------------------

// A curve made of cubic polynomial spans; span s is c[0] + c[1] t + c[2] t^2 +
// c[3] t^3 for t in [0, 1], and the curve parameter T runs from 0 to the span
// count (span floor(T) at local t = T - floor(T)).
class Curve {
public:
    // The curve of a SplineType through (or controlled by) the points;
    // refuses an unknown type or points an interpolating type cannot pass
    // through (two equal consecutive points). Two points give a straight line
    // whatever the type.
    static Curve spline(const std::vector<Vec3>& points, int splineType);

    double spans() const { return static_cast<double>(spans_.size()); }
    Vec3 at(double T) const;
    Vec3 derivative(double T) const;
    // Arc length from parameter 0 to T.
    double lengthTo(double T) const;
    double length() const { return table_.empty() ? 0.0 : table_.back(); }
    // The parameter at which the arc length from 0 is `s` (0 <= s <= length).
    double parameterAt(double s) const;
    // Parameters, ascending, at which coordinate `axis` crosses `value`: the
    // coordinate changes sign there, or the curve starts or ends on the plane.
    std::vector<double> planeCrossings(int axis, double value) const;
    // Sample parameters that split every span into `perSpan` pieces (for
    // crossing searches against surfaces).
    std::vector<double> samples(int perSpan) const;

private:
    using Span = std::array<Vec3, 4>;
    void buildTable();
    double spanLength(std::size_t span, double t0, double t1) const;
    static constexpr int kPieces = 16;  // arc-length table entries per span
    std::vector<Span> spans_;
    std::vector<double> table_;  // arc length at T = k / kPieces
};

// Chooses the stretch of a curve between a start and an end: the start is the
// (segment + 1)-th start candidate, the end the first end candidate after it.
// Candidates are ascending curve parameters; `what` names the curve in a
// refusal. Returns {start, end}.
std::array<double, 2> chooseSegment(const std::vector<double>& starts, const std::vector<double>& ends, int segment,
                                    const char* startWord, const char* endWord, const char* what);

// ---- Surfaces ------------------------------------------------------------------

// The triangles of a surface set (a quadrilateral as (0 1 2) and (0 2 3)) in a
// bounding-volume tree, for crossings with rays and curve pieces.
class TriangleTree {
public:
    explicit TriangleTree(std::vector<std::array<Vec3, 3>> triangles);
    // Parameters t in [t0, t1] at which origin + t * dir crosses a triangle,
    // ascending, equal ones (a crossing through an edge) kept once.
    std::vector<double> crossings(Vec3 origin, Vec3 dir, double t0, double t1) const;
    // The same for the curve between parameters (the pieces between the
    // curve's sample points, each crossing refined onto the curve).
    std::vector<double> crossings(const Curve& curve) const;
    double scale() const { return scale_; }

private:
    struct Node {
        Vec3 lo, hi;
        int first = 0, count = 0;  // triangles of a leaf; count 0: inner node
        int left = -1, right = -1;
    };
    int build(int first, int count);
    template <class F>
    void visit(Vec3 origin, Vec3 dir, double t0, double t1, F&& hit) const;
    std::vector<std::array<Vec3, 3>> tris_;
    std::vector<Node> nodes_;
    double scale_ = 1;
};

// ---- Element measures -----------------------------------------------------------

// Newell normal of a polygon (twice its area along the normal for a planar one).
Vec3 polygonNormal(const Vec3* p, int n);
// Signed volume of a volume element of the given type (0 brick, 1 wedge,
// 2 tetrahedron) from its faces (positive when they face outwards).
double signedVolume(int type, const Vec3* p);
// Whether the element is valid: positive volume and a positive Jacobian at
// every corner, measured against its own size.
bool positiveElement(int type, const Vec3* p);
// Largest edge length of a polygon.
double polygonSize(const Vec3* p, int n);

}  // namespace Lattisor::detail
