// Opening holes in a patch of surface elements along closed curves lying on it.
//
// Both methods work hole by hole on a copy of the mesh, which replaces the
// mesh only when every hole has been opened, and both work in a plane fitted
// to each hole: the plane of the curve's Newell normal, turned to agree with
// the patch elements under the curve.
//
// Unstructured: the elements the hole touches and one ring of elements around
// them form a cavity, which is triangulated anew (constrained Delaunay
// triangulation with Delaunay refinement, PlanarMesher.h) between its own
// boundary, which keeps its vertices and edges, and the hole's edge. Existing
// vertices inside the cavity are kept and smoothed where nothing outside the
// cavity uses them; those inside the hole, or too near its edge, are left
// unused (never deleted or renumbered). The cavity's elements are deleted; the
// new triangles take the sets and face-set sides of the old element they lie
// in. Elements outside the cavity are not touched.
//
// Structured: the quadrilaterals around the hole, a block of a x b cells of a
// structured grid with one cell to spare on every side, are rebuilt as an
// O-grid: rings of quadrilaterals between the hole's edge and the block's
// boundary, each hole node facing a block boundary node. Nothing is deleted:
// the block's cells and inner vertices are reused and the rest is appended.
#include "Geometry.h"
#include "Mesh.h"
#include "PlanarMesher.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>

namespace Lattisor::detail {

namespace {

// ---- Planar geometry -----------------------------------------------------------------

struct Vec2 {
    double x = 0, y = 0;
    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(double s) const { return {x * s, y * s}; }
};
double cross2(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
double dot2(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
double length2(const Vec2& a) { return std::sqrt(dot2(a, a)); }

double signedArea(const std::vector<Vec2>& polygon) {
    double a = 0;
    for (std::size_t i = 0, n = polygon.size(); i < n; ++i) a += cross2(polygon[i], polygon[(i + 1) % n]);
    return a / 2;
}

// Inside a closed polygon by the crossing rule (points on the edge: either).
bool insidePolygon(const std::vector<Vec2>& polygon, const Vec2& p) {
    bool in = false;
    for (std::size_t i = 0, n = polygon.size(), j = n - 1; i < n; j = i++) {
        const Vec2 &a = polygon[i], &b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

double distanceToSegment(const Vec2& p, const Vec2& a, const Vec2& b) {
    const Vec2 ab = b - a;
    const double l2 = dot2(ab, ab);
    const double t = l2 > 0 ? std::clamp(dot2(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    return length2(p - (a + ab * t));
}

double distanceToPolygon(const std::vector<Vec2>& polygon, const Vec2& p) {
    double d = INFINITY;
    for (std::size_t i = 0, n = polygon.size(); i < n; ++i)
        d = std::min(d, distanceToSegment(p, polygon[i], polygon[(i + 1) % n]));
    return d;
}

// Whether segments ab and cd meet (touching counts).
bool segmentsMeet(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    auto side = [](const Vec2& p, const Vec2& q, const Vec2& r) { return cross2(q - p, r - p); };
    const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    auto onSegment = [](const Vec2& p, const Vec2& q, const Vec2& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
           (d4 == 0 && onSegment(a, b, d));
}

// Barycentric coordinates of p in triangle abc (not normalised by sign).
bool barycentric(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& p, double w[3]) {
    const double area = cross2(b - a, c - a);
    if (area == 0) return false;
    w[1] = cross2(p - a, c - a) / area;
    w[2] = cross2(b - a, p - a) / area;
    w[0] = 1 - w[1] - w[2];
    return true;
}

Vec3 pointOf(const double* coords, int v) { return toVec(coords + 3 * static_cast<std::size_t>(v)); }

// ---- The hole, the patch and the plane of the hole ---------------------------------------

struct HoleSpec {
    int lineSet = 0;
    int distribution = static_cast<int>(DistributionType::Cosine);
    double ratio = 1;
    int rows = 0;
    bool coincident = false;
};

// A hole's closed curve in walking order: line i joins vertex i to vertex i + 1.
struct HoleCurve {
    std::vector<int> vertices;
    std::vector<int> lines;
};

HoleCurve closedCurve(const MeshData& d, int lineSet, int hole) {
    const std::vector<int>& members = d.sets[kLine][lineSet];
    if (members.size() < 3)
        refuse(cat("hole ", hole, ": line set ", lineSet, " has ", members.size(),
                   " line elements; a closed curve needs at least 3"));
    std::map<int, std::vector<int>> at;  // vertex -> the set's lines using it
    for (int l : members)
        for (int e = 0; e < 2; ++e) at[d.lines[2 * l + e]].push_back(l);
    for (const auto& [v, ls] : at)
        if (ls.size() != 2)
            refuse(cat("hole ", hole, ": line set ", lineSet, " is not a closed curve: vertex ", v, " is used by ",
                       ls.size(), " of its line elements"));
    HoleCurve c;
    int line = members.front();
    int v = d.lines[2 * line];
    const int start = v;
    do {
        c.vertices.push_back(v);
        c.lines.push_back(line);
        v = d.lines[2 * line] == v ? d.lines[2 * line + 1] : d.lines[2 * line];
        const auto& ls = at[v];
        line = ls[0] == line ? ls[1] : ls[0];
    } while (v != start);
    if (c.lines.size() != members.size())
        refuse(cat("hole ", hole, ": line set ", lineSet, " is not one closed curve but several"));
    return c;
}

// Geometry of the surface elements: corner points, nearest point, size.
struct Patch {
    const MeshData& d;
    std::vector<int> elements;
    std::vector<std::array<Vec3, 2>> boxes;  // bounding box of each element, by position

    Patch(const MeshData& mesh, std::vector<int> members) : d(mesh), elements(std::move(members)) {
        boxes.reserve(elements.size());
        for (int e : elements) {
            std::array<Vec3, 2> box{corner(e, 0), corner(e, 0)};
            for (int i = 1; i < corners(e); ++i) {
                const Vec3 c = corner(e, i);
                box[0] = {std::min(box[0].x, c.x), std::min(box[0].y, c.y), std::min(box[0].z, c.z)};
                box[1] = {std::max(box[1].x, c.x), std::max(box[1].y, c.y), std::max(box[1].z, c.z)};
            }
            boxes.push_back(box);
        }
    }

    int corners(int e) const { return surfaceVertexCount(d.surfaces[e]); }
    Vec3 corner(int e, int i) const { return pointOf(d.coords.data(), d.surfaces[e][i]); }
    double size(int e) const {
        Vec3 c[4];
        for (int i = 0; i < corners(e); ++i) c[i] = corner(e, i);
        return polygonSize(c, corners(e));
    }
    Vec3 normal(int e) const {  // Newell's normal, length twice the area
        Vec3 c[4];
        for (int i = 0; i < corners(e); ++i) c[i] = corner(e, i);
        return polygonNormal(c, corners(e));
    }
    // The closest point of element e to p (a quadrilateral as two triangles).
    Vec3 closest(int e, const Vec3& p) const {
        Vec3 best;
        double bestD = INFINITY;
        for (int t = 0; t + 2 < corners(e); ++t) {
            const Vec3 q = closestOnTriangle(p, corner(e, 0), corner(e, t + 1), corner(e, t + 2));
            const double dd = dot(q - p, q - p);
            if (dd < bestD) bestD = dd, best = q;
        }
        return best;
    }
    static Vec3 closestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
        // Ericson, Real-Time Collision Detection, 5.1.5.
        const Vec3 ab = b - a, ac = c - a, ap = p - a;
        const double d1 = dot(ab, ap), d2 = dot(ac, ap);
        if (d1 <= 0 && d2 <= 0) return a;
        const Vec3 bp = p - b;
        const double d3 = dot(ab, bp), d4 = dot(ac, bp);
        if (d3 >= 0 && d4 <= d3) return b;
        const double vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
        const Vec3 cp = p - c;
        const double d5 = dot(ab, cp), d6 = dot(ac, cp);
        if (d6 >= 0 && d5 <= d6) return c;
        const double vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
        const double va = d3 * d6 - d5 * d4;
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        const double denom = 1 / (va + vb + vc);
        return a + ab * (vb * denom) + ac * (vc * denom);
    }
    // The patch element nearest to p and the distance.
    std::pair<int, double> nearest(const Vec3& p) const {
        int best = -1;
        double bestD = INFINITY;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // An element whose box lies farther than the best so far cannot be nearer.
            const auto& [lo, hi] = boxes[i];
            const Vec3 outside{std::max({lo.x - p.x, 0.0, p.x - hi.x}), std::max({lo.y - p.y, 0.0, p.y - hi.y}),
                               std::max({lo.z - p.z, 0.0, p.z - hi.z})};
            if (norm(outside) >= bestD) continue;
            const double dd = norm(closest(elements[i], p) - p);
            if (dd < bestD) bestD = dd, best = elements[i];
        }
        return {best, bestD};
    }
};

// The plane of a hole: origin at the curve's centroid, e1 along the direction
// the hole is opened along, normal n agreeing with the patch elements.
struct Frame {
    Vec3 origin, e1, e2, n;
    Vec2 to2(const Vec3& p) const { return {dot(p - origin, e1), dot(p - origin, e2)}; }
};

// Everything both methods need to know about one hole.
struct HoleSite {
    HoleCurve curve;
    std::vector<Vec3> points;  // the curve's points
    std::vector<Vec2> polygon;  // the same in the plane
    Frame frame;
    double perimeter = 0;
    std::vector<int> near;  // the patch element nearest each curve point
};

HoleSite locateHole(const MeshData& d, const Patch& patch, const HoleSpec& spec, int along, int hole) {
    HoleSite site;
    site.curve = closedCurve(d, spec.lineSet, hole);
    const int m = static_cast<int>(site.curve.vertices.size());
    for (int v : site.curve.vertices) site.points.push_back(pointOf(d.coords.data(), v));
    // Every curve point lies on the patch: within 5 % of the size of the
    // nearest element (a curve drawn on a faceted curved surface lies off the
    // facets by their sagitta).
    Vec3 elementNormals;
    for (int i = 0; i < m; ++i) {
        const auto [e, distance] = patch.nearest(site.points[i]);
        if (distance > 0.05 * patch.size(e) + 1e-12 * norm(site.points[i]))
            refuse(cat("hole ", hole, ": vertex ", site.curve.vertices[i], " of its curve lies off the patch (",
                       distance, " from the nearest patch element, ", e, ")"));
        site.near.push_back(e);
        elementNormals = elementNormals + patch.normal(e) * (1.0 / std::max(norm(patch.normal(e)), 1e-300));
        site.perimeter += norm(site.points[(i + 1) % m] - site.points[i]);
    }
    Vec3 centroid;
    for (const Vec3& a : site.points) centroid = centroid + a * (1.0 / m);
    Vec3 n = polygonNormal(site.points.data(), m);
    const double area = norm(n) / 2;
    if (!(area > 1e-12 * site.perimeter * site.perimeter))
        refuse(cat("hole ", hole, ": the curve of line set ", spec.lineSet, " encloses no area"));
    n = n * (1.0 / norm(n));
    if (dot(n, elementNormals) < 0) n = n * -1.0;
    // Any in-plane direction, then the principal axes of the curve's points.
    const Vec3 helper = std::abs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 u = cross(n, helper);
    u = u * (1.0 / norm(u));
    const Vec3 w = cross(n, u);
    double sxx = 0, syy = 0, sxy = 0;
    for (const Vec3& p : site.points) {
        const double x = dot(p - centroid, u), y = dot(p - centroid, w);
        sxx += x * x, syy += y * y, sxy += x * y;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);  // the longer axis
    Vec3 e1 = u * std::cos(angle) + w * std::sin(angle);
    if (along == static_cast<int>(HoleAlong::Width)) e1 = cross(n, e1);
    site.frame = {centroid, e1, cross(n, e1), n};
    for (const Vec3& p : site.points) site.polygon.push_back(site.frame.to2(p));
    return site;
}

// Whether element e (its corners in the plane) contains p.
bool elementContains(const std::vector<Vec2>& corners, const Vec2& p, double tolerance) {
    double w[3];
    for (std::size_t t = 0; t + 2 < corners.size(); ++t)
        if (barycentric(corners[0], corners[t + 1], corners[t + 2], p, w) && w[0] >= -tolerance &&
            w[1] >= -tolerance && w[2] >= -tolerance)
            return true;
    return false;
}

// Planar polygons on a uniform grid of buckets by their bounding boxes, to find
// the few that may hold a point.
class Buckets {
public:
    explicit Buckets(const std::vector<std::vector<Vec2>>& polygons) {
        Vec2 hi{-INFINITY, -INFINITY};
        lo_ = {INFINITY, INFINITY};
        for (const auto& polygon : polygons)
            for (const Vec2& q : polygon) {
                lo_ = {std::min(lo_.x, q.x), std::min(lo_.y, q.y)};
                hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
            }
        const double w = std::max(hi.x - lo_.x, 1e-300), h = std::max(hi.y - lo_.y, 1e-300);
        const double side = std::sqrt(w * h / std::max<std::size_t>(polygons.size(), 1));
        nx_ = std::clamp(static_cast<int>(w / side) + 1, 1, 1024);
        ny_ = std::clamp(static_cast<int>(h / side) + 1, 1, 1024);
        cellX_ = w / nx_, cellY_ = h / ny_;
        bins_.resize(static_cast<std::size_t>(nx_) * ny_);
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            Vec2 a{INFINITY, INFINITY}, b{-INFINITY, -INFINITY};
            for (const Vec2& q : polygons[i]) {
                a = {std::min(a.x, q.x), std::min(a.y, q.y)};
                b = {std::max(b.x, q.x), std::max(b.y, q.y)};
            }
            for (int x = binX(a.x - 1e-9 * w); x <= binX(b.x + 1e-9 * w); ++x)
                for (int y = binY(a.y - 1e-9 * h); y <= binY(b.y + 1e-9 * h); ++y)
                    bins_[static_cast<std::size_t>(y) * nx_ + x].push_back(static_cast<int>(i));
        }
    }
    // The polygons whose boxes cover p's bucket (none for a point outside them all).
    const std::vector<int>& candidates(const Vec2& p) const {
        static const std::vector<int> none;
        if (!(p.x >= lo_.x && p.y >= lo_.y && p.x <= lo_.x + nx_ * cellX_ && p.y <= lo_.y + ny_ * cellY_)) return none;
        return bins_[static_cast<std::size_t>(binY(p.y)) * nx_ + binX(p.x)];
    }

private:
    int binX(double x) const { return std::clamp(static_cast<int>((x - lo_.x) / cellX_), 0, nx_ - 1); }
    int binY(double y) const { return std::clamp(static_cast<int>((y - lo_.y) / cellY_), 0, ny_ - 1); }
    Vec2 lo_;
    double cellX_ = 1, cellY_ = 1;
    int nx_ = 1, ny_ = 1;
    std::vector<std::vector<int>> bins_;
};

// ---- What opening one hole changes --------------------------------------------------------

// Vertex references of planned elements: >= 0 an existing vertex, < 0 the
// new vertex -(ref + 1).
struct PlannedSurface {
    std::array<int, 4> refs{};
    int corners = 3;
};

struct HolePlan {
    std::vector<int> doomed;                   // surface elements deleted
    std::vector<std::pair<int, Vec3>> moved;   // existing vertices moved
    std::vector<Vec3> added;                   // new vertices
    std::vector<std::pair<int, PlannedSurface>> changed;  // existing surface elements given new vertices
    std::vector<PlannedSurface> surfaces;      // new surface elements
    std::vector<std::vector<int>> surfaceSets;  // the surface sets each new element joins
    std::vector<std::vector<std::pair<int, int>>> faces;  // (face set, side) of each new element
    std::vector<std::array<int, 2>> lines;     // new line elements: the hole's edge
    std::vector<int> edgeLines;                // or existing line elements forming it
};

// The sets and face-set sides of each given surface element.
struct Memberships {
    std::map<int, std::vector<int>> sets;
    std::map<int, std::vector<std::pair<int, int>>> faces;
    Memberships(const MeshData& d, const std::vector<char>& of) {
        for (std::size_t s = 0; s < d.sets[kSurface].size(); ++s)
            for (int e : d.sets[kSurface][s])
                if (of[e]) sets[e].push_back(static_cast<int>(s));
        const int surface = static_cast<int>(FACE_ITEM_SOURCE::SURFACE);
        for (std::size_t s = 0; s < d.faceSets.size(); ++s)
            for (const Face& f : d.faceSets[s])
                if (f.source == surface && of[f.element]) faces[f.element].emplace_back(static_cast<int>(s), f.number);
    }
};

// How many elements of any kind use each vertex.
std::vector<int> useCounts(const MeshData& d) {
    std::vector<int> count(static_cast<std::size_t>(d.count(kVertex)), 0);
    for (int v : d.lines) ++count[v];
    for (const auto& s : d.surfaces)
        for (int v : s)
            if (v >= 0) ++count[v];
    for (const auto& e : d.volumes)
        for (int v : e)
            if (v >= 0) ++count[v];
    return count;
}

// Node positions along the hole for the unstructured method, spaced half the
// size of the patch's elements under the curve on average: the curve is cut
// at its two tips (its extreme points along e1) and the nodes of each half
// are spaced by the hole's distribution, which clusters at the tips for
// Cosine. Returns the nodes from the first tip in the curve's direction.
std::vector<Vec3> holeNodes(const HoleSite& site, const HoleSpec& spec, double elementSize) {
    const int m = static_cast<int>(site.points.size());
    int tipA = 0, tipB = 0;
    for (int i = 1; i < m; ++i) {
        if (site.polygon[i].x < site.polygon[tipA].x) tipA = i;
        if (site.polygon[i].x > site.polygon[tipB].x) tipB = i;
    }
    // Arc length from tip A along the curve.
    std::vector<double> arc(static_cast<std::size_t>(m) + 1, 0.0);
    for (int k = 0; k < m; ++k)
        arc[k + 1] = arc[k] + norm(site.points[(tipA + k + 1) % m] - site.points[(tipA + k) % m]);
    const int kB = (tipB - tipA + m) % m;
    const double total = arc[m], half1 = arc[kB];
    // Twice as fine as the patch along the hole, where stresses concentrate,
    // and at least 16 nodes.
    int n = std::max(16, 2 * static_cast<int>(std::lround(total / elementSize)));
    int n1 = std::clamp(static_cast<int>(std::lround(n * half1 / total)), 2, n - 2);
    auto at = [&](double s) {  // the point at arc length s from tip A
        const int k = std::clamp(static_cast<int>(std::upper_bound(arc.begin(), arc.end(), s) - arc.begin()) - 1, 0, m - 1);
        const double len = arc[k + 1] - arc[k];
        const double t = len > 0 ? std::clamp((s - arc[k]) / len, 0.0, 1.0) : 0.0;
        const Vec3& a = site.points[(tipA + k) % m];
        const Vec3& b = site.points[(tipA + k + 1) % m];
        return a + (b - a) * t;
    };
    std::vector<Vec3> nodes;
    const std::vector<double> first = nodeFractions(spec.distribution, spec.ratio, n1);
    const std::vector<double> second = nodeFractions(spec.distribution, spec.ratio, n - n1);
    for (int j = 0; j < n1; ++j) nodes.push_back(at(half1 * first[j]));
    for (int j = 0; j < n - n1; ++j) nodes.push_back(at(half1 + (total - half1) * second[j]));
    return nodes;
}

// ---- Unstructured method ---------------------------------------------------------------------

HolePlan planUnstructured(const MeshData& d, const Patch& patch, const HoleSpec& spec, int along, int hole) {
    const HoleSite site = locateHole(d, patch, spec, along, hole);
    const Frame& frame = site.frame;
    const int nv = d.count(kVertex);

    // Patch elements near the hole, in the plane. Farther parts of a curved
    // patch might project onto the hole too, so only those within reach count.
    double reach = 0, nearSize = 0;
    for (const Vec3& p : site.points) reach = std::max(reach, norm(p - frame.origin));
    for (int e : site.near) nearSize = std::max(nearSize, patch.size(e));
    reach += 4 * nearSize;
    std::map<int, std::vector<Vec2>> flat;  // element -> corners in the plane
    for (int e : patch.elements) {
        bool close = false;
        for (int i = 0; i < patch.corners(e) && !close; ++i) close = norm(patch.corner(e, i) - frame.origin) <= reach;
        if (!close) continue;
        auto& c = flat[e];
        for (int i = 0; i < patch.corners(e); ++i) c.push_back(frame.to2(patch.corner(e, i)));
    }

    // Seeds: elements holding a curve point, a vertex inside the hole, or an
    // edge crossing the curve.
    std::vector<char> inCavity(d.surfaces.size(), 0);
    std::vector<int> seeds;
    Vec2 holeLo{INFINITY, INFINITY}, holeHi{-INFINITY, -INFINITY};
    for (const Vec2& q : site.polygon) {
        holeLo = {std::min(holeLo.x, q.x), std::min(holeLo.y, q.y)};
        holeHi = {std::max(holeHi.x, q.x), std::max(holeHi.y, q.y)};
    }
    for (const auto& [e, c] : flat) {
        // An element whose box misses the hole's box can be none of these.
        Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
        for (const Vec2& q : c) {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
        if (hi.x < holeLo.x || lo.x > holeHi.x || hi.y < holeLo.y || lo.y > holeHi.y) continue;
        bool seed = false;
        for (std::size_t i = 0; i < site.polygon.size() && !seed; ++i) seed = elementContains(c, site.polygon[i], 1e-9);
        for (std::size_t i = 0; i < c.size() && !seed; ++i) seed = insidePolygon(site.polygon, c[i]);
        for (std::size_t i = 0; i < c.size() && !seed; ++i)
            for (std::size_t j = 0, m = site.polygon.size(); j < m && !seed; ++j)
                seed = segmentsMeet(c[i], c[(i + 1) % c.size()], site.polygon[j], site.polygon[(j + 1) % m]);
        if (seed) seeds.push_back(e);
    }
    if (seeds.empty()) refuse(cat("hole ", hole, ": no patch element lies under its curve"));
    // The cavity: the seeds and every patch element sharing a vertex with one.
    std::vector<char> seedVertex(static_cast<std::size_t>(nv), 0);
    for (int e : seeds)
        for (int i = 0; i < patch.corners(e); ++i) seedVertex[d.surfaces[e][i]] = 1;
    std::vector<int> cavity;
    for (int e : patch.elements) {
        bool touches = false;
        for (int i = 0; i < patch.corners(e); ++i) touches = touches || seedVertex[d.surfaces[e][i]];
        if (touches && !inCavity[e]) {
            inCavity[e] = 1;
            cavity.push_back(e);
        }
    }
    std::sort(cavity.begin(), cavity.end());
    double edgeSum = 0;
    int edgeCount = 0;
    for (int e : seeds)
        for (int i = 0, n = patch.corners(e); i < n; ++i, ++edgeCount)
            edgeSum += norm(patch.corner(e, (i + 1) % n) - patch.corner(e, i));
    const double elementSize = edgeSum / edgeCount;
    for (int e : cavity) {
        if (!flat.count(e)) {
            auto& c = flat[e];
            for (int i = 0; i < patch.corners(e); ++i) c.push_back(frame.to2(patch.corner(e, i)));
        }
        if (signedArea(flat[e]) <= 1e-6 * elementSize * elementSize)
            refuse(cat("hole ", hole, ": the patch folds, turns too sharply or changes orientation near the hole "
                       "(surface element ", e, ")"));
    }

    // The cavity's boundary: edges used by one cavity element.
    std::map<std::pair<int, int>, int> edgeUse;
    for (int e : cavity)
        for (int i = 0, n = patch.corners(e); i < n; ++i) {
            const int a = d.surfaces[e][i], b = d.surfaces[e][(i + 1) % n];
            ++edgeUse[{std::min(a, b), std::max(a, b)}];
        }
    std::vector<char> onBoundary(static_cast<std::size_t>(nv), 0);
    std::vector<std::array<int, 2>> boundary;
    for (const auto& [edge, uses] : edgeUse) {
        if (uses > 2)
            refuse(cat("hole ", hole, ": more than two patch elements share the edge of vertices ", edge.first,
                       " and ", edge.second));
        if (uses == 1) {
            boundary.push_back({edge.first, edge.second});
            onBoundary[edge.first] = onBoundary[edge.second] = 1;
        }
    }

    // Hole nodes.
    std::vector<Vec3> nodes3;
    if (spec.coincident)
        nodes3 = site.points;
    else
        nodes3 = holeNodes(site, spec, elementSize);
    std::vector<Vec2> nodes2;
    for (const Vec3& p : nodes3) nodes2.push_back(frame.to2(p));
    const double nodeSpacing = site.perimeter / static_cast<double>(nodes3.size());
    const double keepAway = 0.4 * std::min(nodeSpacing, elementSize);

    // The cavity's vertices: fixed, kept and free to move, or left unused.
    const std::vector<int> uses = useCounts(d);
    std::vector<int> cavityUses(static_cast<std::size_t>(nv), 0);
    std::vector<int> cavityVertices;
    for (int e : cavity)
        for (int i = 0; i < patch.corners(e); ++i)
            if (cavityUses[d.surfaces[e][i]]++ == 0) cavityVertices.push_back(d.surfaces[e][i]);
    std::sort(cavityVertices.begin(), cavityVertices.end());
    std::vector<int> fixed, movable;
    std::vector<char> isHoleVertex(static_cast<std::size_t>(nv), 0);
    if (spec.coincident)
        for (int v : site.curve.vertices) isHoleVertex[v] = 1;
    for (int v : cavityVertices) {
        if (isHoleVertex[v]) continue;  // the curve's own vertex, already a hole node
        // In the hole: inside the curve or the polygon of the hole's nodes
        // (which cuts the curve's bends by chords), or too near either.
        const Vec2 p = frame.to2(pointOf(d.coords.data(), v));
        const bool inHole = insidePolygon(site.polygon, p) || insidePolygon(nodes2, p) ||
                            std::min(distanceToPolygon(site.polygon, p), distanceToPolygon(nodes2, p)) < keepAway;
        const bool usedElsewhere = uses[v] > cavityUses[v];
        if (onBoundary[v]) {
            if (inHole)
                refuse(cat("hole ", hole, ": the hole comes too close to the edge of the patch or of the elements "
                           "around it (vertex ", v, ")"));
            fixed.push_back(v);
        } else if (usedElsewhere) {
            if (inHole)
                refuse(cat("hole ", hole, ": vertex ", v,
                           " lies in the hole or on its edge but elements outside the patch use it"));
            fixed.push_back(v);
        } else if (!inHole) {
            movable.push_back(v);
        }
    }
    // Line elements between two cavity vertices stay edges of the mesh.
    std::vector<std::array<int, 2>> keptLines;
    for (std::size_t l = 0; l < d.lines.size() / 2; ++l) {
        const int a = d.lines[2 * l], b = d.lines[2 * l + 1];
        if (!cavityUses[a] || !cavityUses[b] || isHoleVertex[a] || isHoleVertex[b]) continue;
        if (edgeUse.count({std::min(a, b), std::max(a, b)}) && edgeUse[{std::min(a, b), std::max(a, b)}] == 1) continue;
        const Vec2 pa = frame.to2(pointOf(d.coords.data(), a)), pb = frame.to2(pointOf(d.coords.data(), b));
        for (std::size_t j = 0, m = nodes2.size(); j < m; ++j)
            if (segmentsMeet(pa, pb, nodes2[j], nodes2[(j + 1) % m]))
                refuse(cat("hole ", hole, ": line element ", l, " crosses the hole's edge"));
        keptLines.push_back({a, b});
    }
    for (const auto& [a, b] : boundary) {
        const Vec2 pa = frame.to2(pointOf(d.coords.data(), a)), pb = frame.to2(pointOf(d.coords.data(), b));
        for (std::size_t j = 0, m = nodes2.size(); j < m; ++j)
            if (segmentsMeet(pa, pb, nodes2[j], nodes2[(j + 1) % m]))
                refuse(cat("hole ", hole, ": the hole crosses the edge of the patch or of the elements around it"));
    }

    // The planar problem: points fixed first, then movable, then hole nodes.
    std::vector<std::array<double, 2>> points;
    std::vector<int> ref;  // vertex reference of each point
    std::map<int, int> pointOfVertex;
    auto addVertex = [&](int v) {
        pointOfVertex[v] = static_cast<int>(points.size());
        const Vec2 p = frame.to2(pointOf(d.coords.data(), v));
        points.push_back({p.x, p.y});
        ref.push_back(v);
    };
    for (int v : fixed) addVertex(v);
    for (int v : movable) addVertex(v);
    const int firstHoleNode = static_cast<int>(points.size());
    for (std::size_t k = 0; k < nodes2.size(); ++k) {
        if (spec.coincident) pointOfVertex[site.curve.vertices[k]] = static_cast<int>(points.size());
        points.push_back({nodes2[k].x, nodes2[k].y});
        ref.push_back(spec.coincident ? site.curve.vertices[k] : -static_cast<int>(k) - 1);
    }
    std::vector<std::array<int, 2>> segments;
    for (const auto& [a, b] : boundary) segments.push_back({pointOfVertex[a], pointOfVertex[b]});
    for (const auto& [a, b] : keptLines) segments.push_back({pointOfVertex[a], pointOfVertex[b]});
    const int holeCount = static_cast<int>(nodes2.size());
    for (int k = 0; k < holeCount; ++k) segments.push_back({firstHoleNode + k, firstHoleNode + (k + 1) % holeCount});

    std::vector<std::vector<Vec2>> cavityFlat;
    for (int e : cavity) cavityFlat.push_back(flat[e]);
    const Buckets cavityBuckets(cavityFlat);
    auto inCavityRegion = [&](const Vec2& p) {
        for (int i : cavityBuckets.candidates(p))
            if (elementContains(cavityFlat[i], p, 1e-12)) return true;
        return false;
    };
    PlanarMesh mesh;
    try {
        mesh = meshPlanarRegion(
            points, segments,
            [&](double x, double y) { return inCavityRegion({x, y}) && !insidePolygon(nodes2, {x, y}); },
            1.2 * elementSize, 8 * static_cast<int>(cavity.size() + nodes2.size()) + 100);
    } catch (const Refusal& r) {
        refuse(cat("hole ", hole, ": ", r.text));
    }
    if (mesh.triangles.empty()) refuse(cat("hole ", hole, ": nothing is left of the patch around it"));

    // Smoothing of the free points (kept vertices and added points): each moves
    // to the mean of its neighbours when no triangle around it turns over.
    const int firstMovable = static_cast<int>(fixed.size());
    const int np = static_cast<int>(mesh.points.size());
    std::vector<char> free(static_cast<std::size_t>(np), 0);
    for (int i = firstMovable; i < firstHoleNode; ++i) free[i] = 1;
    for (int i = static_cast<int>(points.size()); i < np; ++i) free[i] = 1;
    std::vector<std::vector<int>> around(static_cast<std::size_t>(np));
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        for (int v : mesh.triangles[t]) around[v].push_back(static_cast<int>(t));
    auto& P = mesh.points;
    auto area = [&](const std::array<int, 3>& t) {
        const Vec2 a{P[t[0]][0], P[t[0]][1]}, b{P[t[1]][0], P[t[1]][1]}, c{P[t[2]][0], P[t[2]][1]};
        return cross2(b - a, c - a) / 2;
    };
    for (int pass = 0; pass < 8; ++pass)
        for (int v = 0; v < np; ++v) {
            if (!free[v] || around[v].empty()) continue;
            Vec2 sum;
            int count = 0;
            for (int t : around[v])
                for (int w : mesh.triangles[t])
                    if (w != v) sum = sum + Vec2{P[w][0], P[w][1]}, ++count;
            const std::array<double, 2> old = P[v];
            P[v] = {sum.x / count, sum.y / count};
            bool ok = inCavityRegion({P[v][0], P[v][1]});
            for (int t : around[v]) ok = ok && area(mesh.triangles[t]) > 1e-3 * elementSize * elementSize;
            if (!ok) P[v] = old;
        }

    // Back to the surface: each new or moved point onto the old element under it.
    auto lift = [&](const Vec2& p) {
        int bestE = -1;
        double bestW[3] = {0, 0, 0}, bestScore = -INFINITY;
        int bestT = 0;
        auto consider = [&](std::size_t i) {
            const auto& c = cavityFlat[i];
            for (int t = 0; t + 2 < static_cast<int>(c.size()); ++t) {
                double w[3];
                if (!barycentric(c[0], c[t + 1], c[t + 2], p, w)) continue;
                const double score = std::min({w[0], w[1], w[2]});
                if (score > bestScore) bestScore = score, bestE = cavity[i], bestT = t, std::copy(w, w + 3, bestW);
            }
        };
        for (int i : cavityBuckets.candidates(p)) consider(static_cast<std::size_t>(i));
        if (bestScore < -1e-9)  // not under any nearby element (round-off at the edge): the nearest of all
            for (std::size_t i = 0; i < cavity.size(); ++i) consider(i);
        const Vec3 a = patch.corner(bestE, 0), b = patch.corner(bestE, bestT + 1), c = patch.corner(bestE, bestT + 2);
        return std::pair{a * bestW[0] + b * bestW[1] + c * bestW[2], bestE};
    };

    HolePlan plan;
    plan.doomed = cavity;
    if (!spec.coincident) plan.added = nodes3;
    for (int i = firstMovable; i < firstHoleNode; ++i)  // kept vertices that smoothing moved
        if (P[i] != points[i]) plan.moved.emplace_back(ref[i], lift({P[i][0], P[i][1]}).first);
    for (int i = static_cast<int>(points.size()); i < np; ++i) {
        ref.push_back(-static_cast<int>(plan.added.size()) - 1);
        plan.added.push_back(lift({P[i][0], P[i][1]}).first);
    }
    const Memberships memberships(d, inCavity);
    for (const auto& t : mesh.triangles) {
        // CGAL gives counter-clockwise triangles in the plane, whose normal
        // is the frame's normal, which agrees with the patch.
        plan.surfaces.push_back({{ref[t[0]], ref[t[1]], ref[t[2]], 0}, 3});
        const Vec2 c{(P[t[0]][0] + P[t[1]][0] + P[t[2]][0]) / 3, (P[t[0]][1] + P[t[1]][1] + P[t[2]][1]) / 3};
        const int from = lift(c).second;
        const auto sets = memberships.sets.find(from);
        plan.surfaceSets.push_back(sets == memberships.sets.end() ? std::vector<int>{} : sets->second);
        const auto faces = memberships.faces.find(from);
        plan.faces.push_back(faces == memberships.faces.end() ? std::vector<std::pair<int, int>>{} : faces->second);
    }
    if (spec.coincident) {
        plan.edgeLines = site.curve.lines;
    } else {
        for (int k = 0; k < holeCount; ++k) plan.lines.push_back({-k - 1, -((k + 1) % holeCount) - 1});
    }
    return plan;
}

// ---- Structured method -------------------------------------------------------------------------

using Cell = std::pair<int, int>;

HolePlan planStructured(const MeshData& d, const Patch& patch, const HoleSpec& spec, int along, int hole) {
    const HoleSite site = locateHole(d, patch, spec, along, hole);
    const Frame& frame = site.frame;
    const int nv = d.count(kVertex);
    auto notStructured = [&](const std::string& why) { refuse(cat("hole ", hole, ": structured method: ", why)); };

    // Grid coordinates of the patch's quadrilaterals, spread from the one under
    // the hole's centre across shared edges. A vertex reached with two
    // different coordinates (a grid that is not structured, or wraps round)
    // spoils the cells around it.
    // Patch elements by edge: (smaller vertex, larger vertex) -> element, sorted.
    std::vector<std::pair<std::pair<int, int>, int>> edgeElements;
    for (int e : patch.elements)
        for (int i = 0, n = patch.corners(e); i < n; ++i) {
            const int a = d.surfaces[e][i], b = d.surfaces[e][(i + 1) % n];
            edgeElements.push_back({{std::min(a, b), std::max(a, b)}, e});
        }
    std::sort(edgeElements.begin(), edgeElements.end());
    auto flatCorners = [&](int e) {
        std::vector<Vec2> c;
        for (int i = 0; i < patch.corners(e); ++i) c.push_back(frame.to2(patch.corner(e, i)));
        return c;
    };
    const Vec2 centre = [&] {
        const double a = signedArea(site.polygon);
        Vec2 c;
        for (std::size_t i = 0, m = site.polygon.size(); i < m; ++i) {
            const Vec2 &p = site.polygon[i], &q = site.polygon[(i + 1) % m];
            c = c + (p + q) * (cross2(p, q) / (6 * a));
        }
        return c;
    }();
    int seed = -1;
    {
        double best = INFINITY;
        for (int e : patch.elements) {
            if (patch.corners(e) != 4) continue;
            const std::vector<Vec2> c = flatCorners(e);
            if (!elementContains(c, centre, 1e-9)) continue;
            const double dd = norm(patch.closest(e, frame.origin) - frame.origin);
            if (dd < best) best = dd, seed = e;
        }
    }
    if (seed < 0) notStructured("no quadrilateral of the patch lies under the hole's centre");

    const Cell none{INT_MIN, INT_MIN};
    std::vector<Cell> coord(static_cast<std::size_t>(nv), none);  // vertex -> grid coordinates
    std::map<Cell, int> node;   // grid coordinates -> vertex
    std::map<Cell, int> cellElement;
    std::set<Cell> spoiled;
    {
        const auto& s = d.surfaces[seed];
        const Cell start[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) coord[s[i]] = start[i], node[start[i]] = s[i];
        cellElement[{0, 0}] = seed;
        std::vector<int> queue{seed};
        std::set<int> seen{seed};
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const int e = queue[q];
            const auto& n = d.surfaces[e];
            for (int k = 0; k < 4; ++k) {
                const int a = n[k], b = n[(k + 1) % 4], x = n[(k + 2) % 4];
                const std::pair<int, int> edge{std::min(a, b), std::max(a, b)};
                auto across = std::lower_bound(edgeElements.begin(), edgeElements.end(), std::pair{edge, INT_MIN});
                for (; across != edgeElements.end() && across->first == edge; ++across) {
                    const int f = across->second;
                    if (f == e || seen.count(f) || patch.corners(f) != 4) continue;
                    seen.insert(f);
                    const auto& m = d.surfaces[f];
                    int ia = 0, ib = 0;
                    for (int i = 0; i < 4; ++i) {
                        if (m[i] == a) ia = i;
                        if (m[i] == b) ib = i;
                    }
                    // In f, c follows b away from a and dd follows a away from b.
                    const int c = (ib + 1) % 4 == ia ? m[(ib + 3) % 4] : m[(ib + 1) % 4];
                    const int dd = (ia + 1) % 4 == ib ? m[(ia + 3) % 4] : m[(ia + 1) % 4];
                    const Cell ca = coord[a], cb = coord[b], cx = coord[x];
                    const Cell shift{cb.first - cx.first, cb.second - cx.second};
                    const Cell want[2] = {{cb.first + shift.first, cb.second + shift.second},
                                          {ca.first + shift.first, ca.second + shift.second}};
                    const int vs[2] = {c, dd};
                    bool ok = true;
                    for (int i = 0; i < 2; ++i) {
                        const Cell has = coord[vs[i]];
                        const auto taken = node.find(want[i]);
                        if ((has != none && has != want[i]) || (taken != node.end() && taken->second != vs[i]))
                            ok = false;
                    }
                    const Cell cell{std::min({ca.first, cb.first, want[0].first, want[1].first}),
                                    std::min({ca.second, cb.second, want[0].second, want[1].second})};
                    if (!ok || cellElement.count(cell)) {
                        spoiled.insert(cell);
                        continue;
                    }
                    for (int i = 0; i < 2; ++i) coord[vs[i]] = want[i], node[want[i]] = vs[i];
                    cellElement[cell] = f;
                    queue.push_back(f);
                }
            }
        }
    }

    // The cells the hole's curve crosses, and the block around them.
    struct FlatCell {
        Cell cell;
        std::vector<Vec2> corners;
        Vec2 lo, hi;
    };
    std::vector<FlatCell> flatCells;
    flatCells.reserve(cellElement.size());
    for (const auto& [cell, e] : cellElement) {
        FlatCell c{cell, flatCorners(e), {INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
        for (const Vec2& q : c.corners) {
            c.lo = {std::min(c.lo.x, q.x), std::min(c.lo.y, q.y)};
            c.hi = {std::max(c.hi.x, q.x), std::max(c.hi.y, q.y)};
        }
        flatCells.push_back(std::move(c));
    }
    int i0 = INT_MAX, i1 = INT_MIN, j0 = INT_MAX, j1 = INT_MIN;
    for (const Vec2& p : site.polygon) {
        bool found = false;
        for (const FlatCell& c : flatCells) {
            const double slack = 1e-9 * (c.hi.x - c.lo.x + c.hi.y - c.lo.y);
            if (p.x < c.lo.x - slack || p.x > c.hi.x + slack || p.y < c.lo.y - slack || p.y > c.hi.y + slack) continue;
            if (!elementContains(c.corners, p, 1e-9)) continue;
            i0 = std::min(i0, c.cell.first), i1 = std::max(i1, c.cell.first);
            j0 = std::min(j0, c.cell.second), j1 = std::max(j1, c.cell.second);
            found = true;
        }
        if (!found) notStructured("the patch around the hole is not a structured grid of quadrilaterals");
    }
    // One spare cell on every side; then grow to the wanted number of nodes
    // along the hole, in the grid direction closer to the one the hole is
    // opened along.
    --i0, --j0, ++i1, ++j1;
    const int least = 2 * ((i1 - i0 + 1) + (j1 - j0 + 1));
    int wanted = least;
    if (spec.coincident) wanted = static_cast<int>(site.curve.vertices.size());
    else if (spec.rows > 0) wanted = spec.rows;
    if (wanted < least || (wanted - least) % 2 != 0)
        notStructured(cat("the hole needs ", least, " or another even number of more nodes along it; it would have ",
                          wanted));
    {
        // Each extra cell widens the block by a column or a row of cells,
        // first in the preferred direction, alternating sides, where the patch
        // has one there.
        const Vec2 o = frame.to2(pointOf(d.coords.data(), node.at({0, 0})));
        const Vec2 iAxis = frame.to2(pointOf(d.coords.data(), node.at({1, 0}))) - o;
        const Vec2 jAxis = frame.to2(pointOf(d.coords.data(), node.at({0, 1}))) - o;
        const bool preferI = std::abs(iAxis.x) / length2(iAxis) >= std::abs(jAxis.x) / length2(jAxis);
        auto usable = [&](int ia, int ib, int ja, int jb) {
            for (int i = ia; i <= ib; ++i)
                for (int j = ja; j <= jb; ++j)
                    if (!cellElement.count({i, j}) || spoiled.count({i, j})) return false;
            return true;
        };
        for (int extra = (wanted - least) / 2, k = 0; k < extra; ++k) {
            const std::array<std::array<int, 4>, 4> tries = {{
                {i1 + 1, i1 + 1, j0, j1}, {i0 - 1, i0 - 1, j0, j1},  // a column right, left
                {i0, i1, j1 + 1, j1 + 1}, {i0, i1, j0 - 1, j0 - 1},  // a row above, below
            }};
            const int order[2][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}};
            bool grown = false;
            for (int t = 0; t < 4 && !grown; ++t) {
                // Alternate sides: odd steps try the other side first.
                int pick = order[preferI ? 0 : 1][t];
                if (k % 2) pick ^= 1;
                const auto& c = tries[pick];
                if (!usable(c[0], c[1], c[2], c[3])) continue;
                if (pick == 0) ++i1;
                if (pick == 1) --i0;
                if (pick == 2) ++j1;
                if (pick == 3) --j0;
                grown = true;
            }
            if (!grown) notStructured(cat("the patch has no room for ", wanted, " nodes along the hole"));
        }
    }
    const int a = i1 - i0 + 1, b = j1 - j0 + 1, P = 2 * (a + b);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
            if (!cellElement.count({i, j}) || spoiled.count({i, j}))
                notStructured("the hole is too near the edge of the patch, or the patch around it is not a structured "
                              "grid of quadrilaterals");
    auto vertexAt = [&](int i, int j) { return node.at({i, j}); };

    // The block's inner vertices serve the new grid only when nothing else uses them.
    const std::vector<int> uses = useCounts(d);
    std::vector<int> inner;
    for (int i = i0 + 1; i <= i1; ++i)
        for (int j = j0 + 1; j <= j1; ++j) {
            const int v = vertexAt(i, j);
            if (uses[v] != 4)
                notStructured(cat("vertex ", v, " inside the block of cells around the hole is used by other elements"));
            inner.push_back(v);
        }
    std::sort(inner.begin(), inner.end());
    std::vector<int> blockCells;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) blockCells.push_back(cellElement.at({i, j}));
    std::sort(blockCells.begin(), blockCells.end());
    for (int e : blockCells)
        if (signedArea(flatCorners(e)) <= 0)
            notStructured(cat("the patch folds or changes orientation near the hole (surface element ", e, ")"));
    std::vector<char> inBlock(d.surfaces.size(), 0);
    for (int e : blockCells) inBlock[e] = 1;
    const Memberships memberships(d, inBlock);
    auto setsOf = [&](int e) {
        const auto it = memberships.sets.find(e);
        return it == memberships.sets.end() ? std::vector<int>{} : it->second;
    };
    auto facesOf = [&](int e) {
        const auto it = memberships.faces.find(e);
        return it == memberships.faces.end() ? std::vector<std::pair<int, int>>{} : it->second;
    };
    for (int e : blockCells)
        if (setsOf(e) != setsOf(blockCells[0]) || facesOf(e) != facesOf(blockCells[0]))
            notStructured("the elements around the hole differ in their sets or face sets");

    // The block's boundary, counter-clockwise in the plane.
    std::vector<int> outer;
    for (int i = i0; i <= i1; ++i) outer.push_back(vertexAt(i, j0));
    for (int j = j0; j <= j1; ++j) outer.push_back(vertexAt(i1 + 1, j));
    for (int i = i1 + 1; i > i0; --i) outer.push_back(vertexAt(i, j1 + 1));
    for (int j = j1 + 1; j > j0; --j) outer.push_back(vertexAt(i0, j));
    std::vector<Vec2> outer2;
    for (int v : outer) outer2.push_back(frame.to2(pointOf(d.coords.data(), v)));
    if (signedArea(outer2) < 0) {
        std::reverse(outer.begin() + 1, outer.end());
        std::reverse(outer2.begin() + 1, outer2.end());
    }
    for (const Vec2& p : site.polygon)
        if (!insidePolygon(outer2, p)) notStructured("the hole does not fit inside the block of cells around it");

    // Hole nodes facing the boundary nodes.
    std::vector<Vec3> hole3(static_cast<std::size_t>(P));
    std::vector<int> holeVertex(static_cast<std::size_t>(P), -1);
    const int m = static_cast<int>(site.polygon.size());
    if (!insidePolygon(site.polygon, centre)) notStructured("the hole's centre lies outside the hole");
    if (spec.coincident) {
        // The curve's vertices, counter-clockwise, turned to face the boundary best.
        std::vector<int> order(static_cast<std::size_t>(m));
        for (int k = 0; k < m; ++k) order[k] = k;
        if (signedArea(site.polygon) < 0) std::reverse(order.begin() + 1, order.end());
        auto angleOf = [&](const Vec2& p) { return std::atan2(p.y - centre.y, p.x - centre.x); };
        int bestShift = 0;
        double bestCost = INFINITY;
        for (int shift = 0; shift < m; ++shift) {
            double cost = 0;
            for (int k = 0; k < P; ++k) {
                double diff = std::abs(angleOf(site.polygon[order[(k + shift) % m]]) - angleOf(outer2[k]));
                cost += std::min(diff, 2 * std::numbers::pi - diff);
            }
            if (cost < bestCost) bestCost = cost, bestShift = shift;
        }
        for (int k = 0; k < P; ++k) {
            const int i = order[(k + bestShift) % m];
            hole3[k] = site.points[i];
            holeVertex[k] = site.curve.vertices[i];
        }
    } else {
        for (int k = 0; k < P; ++k) {
            // The ray from the centre through boundary node k must leave the
            // hole once; a ray through a curve vertex meets the two segments
            // there at one point, counted once.
            const Vec2 dir = outer2[k] - centre;
            double first = INFINITY;
            bool twice = false;
            for (int i = 0; i < m; ++i) {
                const Vec2 &p = site.polygon[i], &q = site.polygon[(i + 1) % m];
                const double denom = cross2(dir, q - p);
                if (denom == 0) continue;
                const double t = cross2(p - centre, q - p) / denom;  // along the ray
                const double u = cross2(p - centre, dir) / denom;    // along the curve segment
                if (!(t > 0 && u >= -1e-12 && u <= 1 + 1e-12)) continue;
                if (std::isinf(first)) {
                    first = t;
                    hole3[k] = site.points[i] + (site.points[(i + 1) % m] - site.points[i]) * std::clamp(u, 0.0, 1.0);
                } else if (std::abs(t - first) > 1e-9 * std::max(1.0, first)) {
                    twice = true;
                }
            }
            if (std::isinf(first) || twice) notStructured("the hole is not star-shaped about its centre");
        }
    }

    // Rings between the hole (ring 0) and the block's boundary (ring L).
    const int L = spec.coincident ? std::max((a * b + P - 1) / P, 1 + ((a - 1) * (b - 1) + P - 1) / P)
                                  : std::max(1, (a * b + P - 1) / P);
    std::vector<std::vector<Vec3>> ring3(static_cast<std::size_t>(L) + 1);
    ring3[0] = hole3;
    for (int k = 0; k < P; ++k) ring3[L].push_back(pointOf(d.coords.data(), outer[k]));
    // Ring nodes lie on straight lines between the hole and the boundary; where
    // the block is curved they are put back on its old surface, on the cell
    // under them (found through buckets of the cells in the hole's plane).
    const Patch blockPatch{d, blockCells};
    std::vector<std::vector<Vec2>> blockFlat;
    double bend = 0;
    for (int e : blockCells) {
        blockFlat.push_back(flatCorners(e));
        for (int i = 0; i < 4; ++i) bend = std::max(bend, std::abs(dot(patch.corner(e, i) - frame.origin, frame.n)));
    }
    const bool planar = bend <= 1e-12 * (1 + norm(frame.origin)) + 1e-9 * patch.size(blockCells[0]);
    const Buckets blockBuckets(blockFlat);
    auto onSurface = [&](const Vec3& p) {
        if (planar) return p;
        double best = INFINITY;
        Vec3 on = p;
        for (int i : blockBuckets.candidates(frame.to2(p))) {
            const Vec3 q = blockPatch.closest(blockCells[i], p);
            if (norm(q - p) < best) best = norm(q - p), on = q;
        }
        return std::isinf(best) ? blockPatch.closest(blockPatch.nearest(p).first, p) : on;
    };
    const std::vector<double> rings = nodeFractions(spec.distribution, spec.ratio, L);
    for (int r = 1; r < L; ++r) {
        const double t = rings[r];
        for (int k = 0; k < P; ++k) ring3[r].push_back(onSurface(ring3[0][k] + (ring3[L][k] - ring3[0][k]) * t));
    }
    for (int r = 0; r < L; ++r)
        for (int k = 0; k < P; ++k) {
            const Vec2 q[4] = {frame.to2(ring3[r][k]), frame.to2(ring3[r + 1][k]), frame.to2(ring3[r + 1][(k + 1) % P]),
                               frame.to2(ring3[r][(k + 1) % P])};
            for (int c = 0; c < 4; ++c)
                if (cross2(q[(c + 1) % 4] - q[c], q[(c + 2) % 4] - q[(c + 1) % 4]) <= 0)
                    notStructured("the grid around the hole would fold; the unstructured method can open this hole");
        }

    // Vertex references: the hole ring (new, reused or the curve's), the
    // inner rings, the block's boundary.
    HolePlan plan;
    std::vector<std::vector<int>> ringRef(static_cast<std::size_t>(L) + 1, std::vector<int>(static_cast<std::size_t>(P)));
    std::size_t nextInner = 0;
    for (int r = 0; r < L; ++r)
        for (int k = 0; k < P; ++k) {
            if (r == 0 && spec.coincident) {
                ringRef[0][k] = holeVertex[k];
            } else if (nextInner < inner.size()) {
                ringRef[r][k] = inner[nextInner++];
                plan.moved.emplace_back(ringRef[r][k], ring3[r][k]);
            } else {
                ringRef[r][k] = -static_cast<int>(plan.added.size()) - 1;
                plan.added.push_back(ring3[r][k]);
            }
        }
    for (int k = 0; k < P; ++k) ringRef[L][k] = outer[k];
    std::size_t nextCell = 0;
    for (int r = 0; r < L; ++r)
        for (int k = 0; k < P; ++k) {
            const PlannedSurface q{{ringRef[r][k], ringRef[r + 1][k], ringRef[r + 1][(k + 1) % P], ringRef[r][(k + 1) % P]}, 4};
            if (nextCell < blockCells.size()) {
                plan.changed.emplace_back(blockCells[nextCell++], q);
            } else {
                plan.surfaces.push_back(q);
                plan.surfaceSets.push_back(setsOf(blockCells[0]));
                plan.faces.push_back(facesOf(blockCells[0]));
            }
        }
    if (spec.coincident) {
        plan.edgeLines = site.curve.lines;
    } else {
        for (int k = 0; k < P; ++k) plan.lines.push_back({ringRef[0][k], ringRef[0][(k + 1) % P]});
    }
    return plan;
}

}  // namespace

int Mesh::OpenHolesInSurfaceElementSet(int surfaceSetIndex, int numHoles, const int* holeLineSetIndices,
                                       const int* distributions, const double* ratios, const int* holeRows,
                                       const bool* coincidentNodes, int method, int* methodUsed, int along) {
    return change("OpenHolesInSurfaceElementSet", 1, [&] {
        checkSet(kSurface, surfaceSetIndex);
        if (numHoles < 1) refuse(cat("the number of holes is ", numHoles, "; at least one hole is needed"));
        checkList(holeLineSetIndices, numHoles, "hole line set indices");
        if (method < 0 || method > 2)
            refuse(cat("method ", method, " is not a hole method (0 automatic, 1 structured, 2 unstructured)"));
        if (along < 0 || along > 1) refuse(cat("direction ", along, " is neither 0 (hole length) nor 1 (hole width)"));
        std::vector<HoleSpec> holes(static_cast<std::size_t>(numHoles));
        for (int h = 0; h < numHoles; ++h) {
            HoleSpec& s = holes[h];
            s.lineSet = holeLineSetIndices[h];
            checkSet(kLine, s.lineSet);
            for (int g = 0; g < h; ++g)
                if (holes[g].lineSet == s.lineSet)
                    refuse(cat("holes ", g + 1, " and ", h + 1, " are the same line set ", s.lineSet));
            if (distributions) s.distribution = distributions[h];
            if (ratios) s.ratio = ratios[h];
            if (holeRows) s.rows = holeRows[h];
            if (coincidentNodes) s.coincident = coincidentNodes[h];
            try {
                nodeFractions(s.distribution, s.ratio, 2);  // the law and its ratio, checked once here
            } catch (const Refusal& r) {
                refuse(cat("hole ", h + 1, ": ", r.text));
            }
            if (s.rows < 0 || s.rows == 1 || s.rows == 2)
                refuse(cat("hole ", h + 1, ": ", s.rows, " rows along the hole; give 0 (the patch's own) or at least 3"));
        }
        const std::vector<int>& patchMembers = d_.sets[kSurface][surfaceSetIndex];
        if (patchMembers.empty()) refuse(cat("the patch, surface set ", surfaceSetIndex, ", is empty"));

        // Opens every hole on a copy of the mesh, one after the other; the copy
        // replaces the mesh only when all are open.
        auto openAll = [&](bool structured) {
            Mesh work{MeshData(d_)};
            std::vector<std::vector<int>> edges;
            for (int h = 0; h < numHoles; ++h) {
                const Patch patch{work.d_, work.d_.sets[kSurface][surfaceSetIndex]};
                const HolePlan plan = structured ? planStructured(work.d_, patch, holes[h], along, h + 1)
                                                 : planUnstructured(work.d_, patch, holes[h], along, h + 1);
                MeshData& w = work.d_;
                if (w.coords.size() / 3 + plan.added.size() > static_cast<std::size_t>(kMaxCount) ||
                    w.surfaces.size() + plan.surfaces.size() > static_cast<std::size_t>(kMaxCount) ||
                    w.lines.size() / 2 + plan.lines.size() > static_cast<std::size_t>(kMaxCount))
                    refuse("the result would hold more elements than the mesh can number");
                const int base = w.count(kVertex);
                auto vertex = [&](int ref) { return ref >= 0 ? ref : base - ref - 1; };
                for (const auto& [v, p] : plan.moved) {
                    w.coords[3 * static_cast<std::size_t>(v)] = p.x;
                    w.coords[3 * static_cast<std::size_t>(v) + 1] = p.y;
                    w.coords[3 * static_cast<std::size_t>(v) + 2] = p.z;
                }
                for (const Vec3& p : plan.added) w.coords.insert(w.coords.end(), {p.x, p.y, p.z});
                auto nodesOf = [&](const PlannedSurface& planned) {
                    SurfaceNodes nodes{-1, -1, -1, -1};
                    for (int i = 0; i < planned.corners; ++i) nodes[i] = vertex(planned.refs[i]);
                    return nodes;
                };
                for (const auto& [e, planned] : plan.changed) w.surfaces[e] = nodesOf(planned);
                std::vector<char> touchedFaceSets(w.faceSets.size(), 0);
                for (std::size_t s = 0; s < plan.surfaces.size(); ++s) {
                    const int e = static_cast<int>(w.surfaces.size());
                    w.surfaces.push_back(nodesOf(plan.surfaces[s]));
                    for (int set : plan.surfaceSets[s]) w.sets[kSurface][set].push_back(e);
                    for (const auto& [faceSet, side] : plan.faces[s]) {
                        w.faceSets[faceSet].push_back(Face{static_cast<int>(FACE_ITEM_SOURCE::SURFACE), e, side});
                        touchedFaceSets[faceSet] = 1;
                    }
                }
                for (std::size_t s = 0; s < w.faceSets.size(); ++s)
                    if (touchedFaceSets[s]) std::sort(w.faceSets[s].begin(), w.faceSets[s].end());
                std::vector<int> edge = plan.edgeLines;
                for (const auto& [p, q] : plan.lines) {
                    edge.push_back(w.count(kLine));
                    w.lines.push_back(vertex(p));
                    w.lines.push_back(vertex(q));
                }
                edges.push_back(std::move(edge));
                if (!plan.doomed.empty()) {
                    std::vector<char> doomed(w.surfaces.size(), 0);
                    for (int e : plan.doomed) doomed[e] = 1;
                    work.removeElements(kSurface, doomed);
                }
            }
            if (work.d_.sets[kLine].size() + edges.size() > static_cast<std::size_t>(kMaxCount))
                refuse("the mesh holds as many line sets as it can number");
            for (auto& edge : edges) work.d_.sets[kLine].push_back(std::move(edge));
            return std::move(work.d_);
        };

        MeshData result;
        int used = method;
        if (method == static_cast<int>(HoleMethod::Structured)) {
            result = openAll(true);
        } else if (method == static_cast<int>(HoleMethod::Unstructured)) {
            result = openAll(false);
        } else {
            // Structured where the patch allows it, else unstructured.
            bool allQuads = true;
            for (int e : patchMembers) allQuads = allQuads && surfaceType(d_.surfaces[e]) == 1;
            std::optional<MeshData> structured;
            if (allQuads) {
                try {
                    structured = openAll(true);
                } catch (const Refusal&) {
                }
            }
            if (structured) {
                result = std::move(*structured);
                used = static_cast<int>(HoleMethod::Structured);
            } else {
                result = openAll(false);
                used = static_cast<int>(HoleMethod::Unstructured);
            }
        }
        d_ = std::move(result);
        if (methodUsed) *methodUsed = used;
        return 0;
    });
}

}  // namespace Lattisor::detail
