/*
 * Turns shell and beam records into drawable slabs and swept sections in one ThickGeometry.
 * PrepareThickBuild reads the source and keeps the records that still match it; RunThickBuild then
 * works from that job alone, and BuildThickGeometry chains the two. The run clears the geometry,
 * moves the records in, and appends shells before beams to the same per-vertex arrays, so that one
 * weld pass afterwards covers both. Both builders read g.elements, so it must be filled before
 * they are called, and report per record what they drew; those flags are finally translated to
 * source element numbers.
 */
#include "views/ThickDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "views/SectionProfile.h"

namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const Vec& a) { return std::sqrt(Dot(a, a)); }

Vec PositionOf(const std::vector<float>& positions, std::int32_t v) {
    const std::size_t i = static_cast<std::size_t>(v) * 3;
    return {positions[i], positions[i + 1], positions[i + 2]};
}

// Appends to the five per-vertex arrays together, so that one index addresses the same vertex in
// each of them, and returns that index.
std::int32_t PushVertex(ThickGeometry& g, const Vec& p, std::int32_t source, std::int32_t owner, bool beam,
                        std::int32_t slot) {
    for (int a = 0; a < 3; ++a) g.positions.push_back(static_cast<float>(p[static_cast<std::size_t>(a)]));
    g.sourceVertex.push_back(source);
    g.owner.push_back(owner);
    g.isBeam.push_back(beam ? 1 : 0);
    g.valueSlot.push_back(slot);
    return static_cast<std::int32_t>(g.sourceVertex.size() - 1);
}

// Disjoint sets of face corners with the orientation of each item relative to
// its root (the parity bit), path compression, no union by rank.
class ParityUnionFind {
public:
    explicit ParityUnionFind(std::size_t n) : parent_(n), parity_(n, 0) {
        for (std::size_t i = 0; i < n; ++i) parent_[i] = i;
    }
    // The root of item and the item's parity relative to it.
    std::pair<std::size_t, std::uint8_t> Find(std::size_t item) {
        std::uint8_t parity = 0;
        std::size_t root = item;
        while (parent_[root] != root) {
            parity ^= parity_[root];
            root = parent_[root];
        }
        // Compress: every item on the path points to the root with its parity.
        std::uint8_t remaining = parity;
        // The parity to the root loses each step left behind. With 2 -> 1 -> 0 and both parities
        // 1, item 2 is hung under 0 with parity 0; item 1 already points to the root, so the loop
        // stops there.
        while (parent_[item] != root && item != root) {
            const std::size_t next = parent_[item];
            const std::uint8_t step = parity_[item];
            parent_[item] = root;
            parity_[item] = remaining;
            remaining ^= step;
            item = next;
        }
        return {root, parity};
    }
    // Joins two sets so that a and b end up with differing parity exactly when flip is set. Items
    // already in one set are left alone: the relation from the earlier unions stands.
    void Union(std::size_t a, std::size_t b, bool flip) {
        const auto [ra, pa] = Find(a);
        const auto [rb, pb] = Find(b);
        if (ra == rb) return;
        parent_[rb] = ra;
        parity_[rb] = static_cast<std::uint8_t>(pa ^ pb ^ (flip ? 1 : 0));
    }

private:
    std::vector<std::size_t> parent_;
    std::vector<std::uint8_t> parity_;
};

// One face's view of a mesh edge. The vertex pair is ordered so that both neighbours produce the
// same key; forward tells whether the face runs from low to high.
struct EdgeRecord {
    std::int32_t low, high;
    std::int32_t face, edge;
    bool forward;
};

}  // namespace

// The small allowance lets exact cases pass despite rounding: at 0 degrees coplanar faces still
// join, at 90 degrees (about -1e-9) perpendicular ones do. 45 degrees gives about 0.7071.
double ThickJoinThreshold(double angleDegrees) {
    const double a = std::clamp(angleDegrees, 0.0, 90.0);
    return std::cos(a * 3.14159265358979323846 / 180.0) - 1e-9;
}

// Works in passes: normals, edge records, joining of neighbours, averaged corner directions,
// walls, output. Faces whose flag stays 0 after the first pass are skipped later, so node numbers
// need no further range checks.
void BuildThickShells(ThickGeometry& g, const std::vector<float>& positions, double c,
                      std::vector<std::uint8_t>& faceDrawnThick) {
    const std::vector<ThickShellElement>& faces = g.elements.shellElements;
    const std::int64_t vertexCount = static_cast<std::int64_t>(positions.size() / 3);
    const std::size_t n = faces.size();
    faceDrawnThick.assign(n, 0);
    std::vector<Vec> normal(n, Vec{0, 0, 1});
    for (std::size_t f = 0; f < n; ++f) {
        const ThickShellElement& face = faces[f];
        if (face.nodeCount != 3 && face.nodeCount != 4) continue;
        bool inRange = true;
        for (int k = 0; k < face.nodeCount; ++k) inRange = inRange && face.nodes[k] >= 0 && face.nodes[k] < vertexCount;
        if (!inRange) continue;
        // Newell's method: the sum over the edges is a normal of twice the face's area and also
        // copes with quads that are not flat. A unit square in the xy plane, counterclockwise,
        // sums to (0,0,2).
        Vec nn{0, 0, 0};
        for (int k = 0; k < face.nodeCount; ++k) {
            const Vec p = PositionOf(positions, face.nodes[k]);
            const Vec q = PositionOf(positions, face.nodes[(k + 1) % face.nodeCount]);
            nn[0] += (p[1] - q[1]) * (p[2] + q[2]);
            nn[1] += (p[2] - q[2]) * (p[0] + q[0]);
            nn[2] += (p[0] - q[0]) * (p[1] + q[1]);
        }
        const double length = Norm(nn);
        normal[f] = length > 0.0 ? Scale(nn, 1.0 / length) : Vec{0, 0, 1};
        faceDrawnThick[f] = 1;
    }

    // The face edges bucketed by their lower vertex (a counting sort), each
    // bucket ordered by the upper one: the records of one edge lie together.
    std::vector<std::int64_t> bucket(static_cast<std::size_t>(vertexCount) + 1, 0);
    for (std::size_t f = 0; f < n; ++f) {
        if (!faceDrawnThick[f]) continue;
        const ThickShellElement& face = faces[f];
        for (int k = 0; k < face.nodeCount; ++k) {
            const std::int32_t a = face.nodes[k], b = face.nodes[(k + 1) % face.nodeCount];
            // Counted one place higher, so that after the running sum bucket[v] is where vertex
            // v's records start and bucket[v + 1] where they end. Two edges at vertex 0 and one at
            // vertex 1 give 0, 2, 3.
            if (a != b) ++bucket[static_cast<std::size_t>(std::min(a, b)) + 1];
        }
    }
    for (std::size_t v = 0; v < static_cast<std::size_t>(vertexCount); ++v) bucket[v + 1] += bucket[v];
    std::vector<EdgeRecord> edges(static_cast<std::size_t>(bucket.back()));
    {
        std::vector<std::int64_t> next(bucket.begin(), bucket.end() - 1);
        for (std::size_t f = 0; f < n; ++f) {
            if (!faceDrawnThick[f]) continue;
            const ThickShellElement& face = faces[f];
            for (int k = 0; k < face.nodeCount; ++k) {
                const std::int32_t a = face.nodes[k], b = face.nodes[(k + 1) % face.nodeCount];
                if (a == b) continue;
                edges[static_cast<std::size_t>(next[static_cast<std::size_t>(std::min(a, b))]++)] = {
                    std::min(a, b), std::max(a, b), static_cast<std::int32_t>(f), k, a < b};
            }
        }
    }
    for (std::size_t v = 0; v < static_cast<std::size_t>(vertexCount); ++v)
        if (bucket[v + 1] - bucket[v] > 1)
            std::sort(edges.begin() + bucket[v], edges.begin() + bucket[v + 1],
                      [](const EdgeRecord& x, const EdgeRecord& y) { return x.high < y.high; });
    bucket = {};

    ParityUnionFind corners(n * 4);
    std::vector<std::array<std::int32_t, 4>> neighbour(n, {-1, -1, -1, -1});
    auto cornerOf = [&](std::size_t f, std::int32_t node) {
        for (int k = 0; k < faces[f].nodeCount; ++k)
            if (faces[f].nodes[k] == node) return static_cast<std::size_t>(k);
        return std::size_t{0};
    };
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j].low == edges[i].low && edges[j].high == edges[i].high) ++j;
        // Joining needs exactly two records. A border edge has one, a branching edge three or
        // more; both keep neighbour -1 and so get walls later.
        if (j - i == 2) {
            const EdgeRecord& r1 = edges[i];
            const EdgeRecord& r2 = edges[i + 1];
            const std::size_t f = static_cast<std::size_t>(r1.face), d = static_cast<std::size_t>(r2.face);
            // Neighbours wound alike run along their common edge in opposite directions. The same
            // direction means one normal points to the other side, so the angle test negates the
            // dot product and the corners are joined with opposite parity.
            const bool flip = r1.forward == r2.forward;
            if (c <= Dot(normal[d], normal[f]) * (flip ? -1.0 : 1.0)) {
                // Corners at this edge are joined, not whole faces, so a face can be smooth on one
                // side and keep a sharp edge on the other.
                corners.Union(4 * f + cornerOf(f, r1.low), 4 * d + cornerOf(d, r1.low), flip);
                corners.Union(4 * f + cornerOf(f, r1.high), 4 * d + cornerOf(d, r1.high), flip);
                neighbour[f][static_cast<std::size_t>(r1.edge)] = static_cast<std::int32_t>(d);
                neighbour[d][static_cast<std::size_t>(r2.edge)] = static_cast<std::int32_t>(f);
            }
        }
        i = j;
    }
    edges = {};

    // The corners' groups, numbered compactly, with each corner's orientation
    // in its group and the sum of the oriented normals of each group.
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> groupOfRoot(n * 4, kNone), groupOf(n * 4, kNone);
    std::vector<std::uint8_t> flipOf(n * 4, 0);
    std::vector<Vec> sum;
    std::vector<int> count;
    for (std::size_t f = 0; f < n; ++f) {
        if (!faceDrawnThick[f]) continue;
        for (int k = 0; k < faces[f].nodeCount; ++k) {
            const std::size_t corner = 4 * f + static_cast<std::size_t>(k);
            const auto [root, parity] = corners.Find(corner);
            std::uint32_t& group = groupOfRoot[root];
            if (group == kNone) {
                group = static_cast<std::uint32_t>(sum.size());
                sum.push_back(Vec{0, 0, 0});
                count.push_back(0);
            }
            groupOf[corner] = group;
            flipOf[corner] = parity;
            // A corner with parity 1 adds its normal reversed; otherwise the opposite normals of
            // neighbours wound differently would cancel out instead of averaging.
            sum[group] = Add(sum[group], Scale(normal[f], parity ? -1.0 : 1.0));
            ++count[group];
        }
    }
    corners = ParityUnionFind(0);
    groupOfRoot = {};

    // The walls of each face (a bit per edge), then room for everything made.
    std::vector<std::uint8_t> walls(n, 0);
    std::size_t vertices = 0, triangleEntries = 0, quadEntries = 0, lineEntries = 0;
    for (std::size_t f = 0; f < n; ++f) {
        if (!faceDrawnThick[f]) continue;
        const ThickShellElement& face = faces[f];
        const double t = face.thickness;
        std::uint8_t marked = 0;
        for (int k = 0; k < face.nodeCount; ++k) {
            const std::int32_t d = neighbour[f][static_cast<std::size_t>(k)];
            // A wall closes an open edge, and also a joined one where the thickness jumps by more
            // than a millionth of this face's own: 0.01 against 0.012 leaves a step. The 1e-30
            // keeps the tolerance above zero.
            const bool wall = d < 0 || std::fabs(faces[static_cast<std::size_t>(d)].thickness - face.thickness) >
                                           std::max(std::fabs(t), 1e-30) * 1e-6;
            if (!wall) continue;
            walls[f] |= static_cast<std::uint8_t>(1u << k);
            marked |= static_cast<std::uint8_t>((1u << k) | (1u << ((k + 1) % face.nodeCount)));
        }
        const std::size_t nc = static_cast<std::size_t>(face.nodeCount);
        // Counts entries, not primitives. A free-standing quad needs 8 vertices, 8 + 4 * 4 = 24
        // quad entries and 4 * 4 + 4 * 2 = 24 line entries.
        vertices += 2 * nc;
        (nc == 3 ? triangleEntries : quadEntries) += 2 * nc;
        for (std::size_t k = 0; k < nc; ++k) {
            lineEntries += 4;
            if (walls[f] & (1u << k)) quadEntries += 4;
            if (marked & (1u << k)) lineEntries += 2;
        }
    }
    // Reserved, not filled: every entry is written once below.
    const std::size_t base = g.sourceVertex.size();
    g.positions.reserve((base + vertices) * 3);
    g.sourceVertex.reserve(base + vertices);
    g.owner.reserve(base + vertices);
    g.isBeam.reserve(base + vertices);
    g.valueSlot.reserve(base + vertices);
    g.shellTriangles.reserve(g.shellTriangles.size() + triangleEntries);
    g.shellQuads.reserve(g.shellQuads.size() + quadEntries);
    g.shellLines.reserve(g.shellLines.size() + lineEntries);
    // One flag per line, thus half as many as line entries. Lines already present are filled up
    // with 0 first, so that the flags pushed below stay in step with their lines.
    g.shellLineShared.resize(g.shellLines.size() / 2, 0);
    g.shellLineShared.reserve(g.shellLineShared.size() + lineEntries / 2);

    std::size_t at = base;
    auto put = [&](const Vec& p, std::int32_t source, std::int32_t owner, std::int32_t slot) {
        for (int a = 0; a < 3; ++a) g.positions.push_back(static_cast<float>(p[static_cast<std::size_t>(a)]));
        g.sourceVertex.push_back(source);
        g.owner.push_back(owner);
        g.isBeam.push_back(0);
        g.valueSlot.push_back(slot);
        ++at;
    };
    for (std::size_t f = 0; f < n; ++f) {
        if (!faceDrawnThick[f]) continue;
        const ThickShellElement& face = faces[f];
        const double t = face.thickness;
        const std::int32_t first = static_cast<std::int32_t>(at);
        for (int k = 0; k < face.nodeCount; ++k) {
            const std::size_t corner = 4 * f + static_cast<std::size_t>(k);
            const std::size_t root = groupOf[corner];
            const bool parity = flipOf[corner] != 0;
            Vec dir = normal[f];
            double h = t / 2.0;
            // A corner shared by several faces moves along their mean normal. The mean's length m
            // shrinks as the faces bend, and dividing by it keeps two joined slabs at half
            // thickness. For thickness 2 and perpendicular normals m is 0.7071 and h 1.414, a
            // diagonal at distance 1 from both planes.
            if (count[root] > 1) {
                const double length = Norm(sum[root]);
                const double m = length / count[root];
                // Below 0.5 the offset would exceed the full thickness and spike, or divide by
                // zero when the normals cancel; the corner then falls back to the face's own
                // normal and half thickness.
                if (m >= 0.5) {
                    // The group's direction may be reversed for this face; the parity turns it
                    // back so that top stays on the side of the face's own normal.
                    dir = Scale(sum[root], (parity ? -1.0 : 1.0) / length);
                    h = (t / 2.0) / m;
                }
            }
            const Vec p = PositionOf(positions, face.nodes[k]);
            // Bottom before top for each corner: the bottom and top lambdas below and the value
            // slots 2k and 2k + 1 rely on this order.
            put(Sub(p, Scale(dir, h)), face.nodes[k], static_cast<std::int32_t>(f), 2 * k);
            put(Add(p, Scale(dir, h)), face.nodes[k], static_cast<std::int32_t>(f), 2 * k + 1);
        }
        auto bottom = [&](int k) { return first + 2 * k; };
        auto top = [&](int k) { return first + 2 * k + 1; };
        std::vector<std::int32_t>& list = face.nodeCount == 3 ? g.shellTriangles : g.shellQuads;
        for (int k = 0; k < face.nodeCount; ++k) list.push_back(top(k));
        // Reversed order turns the underside away from the top, so both surfaces face outwards.
        for (int k = face.nodeCount - 1; k >= 0; --k) list.push_back(bottom(k));
        std::uint8_t marked = 0;
        for (int k = 0; k < face.nodeCount; ++k) {
            const int j = (k + 1) % face.nodeCount;
            g.shellLines.insert(g.shellLines.end(), {top(k), top(j), bottom(k), bottom(j)});
            // Joined without a wall, the face of the lower index draws the
            // edge's lines for both.
            const std::int32_t d = neighbour[f][static_cast<std::size_t>(k)];
            const std::uint8_t shared = !(walls[f] & (1u << k)) && d >= 0 && static_cast<std::size_t>(d) < f ? 1 : 0;
            g.shellLineShared.insert(g.shellLineShared.end(), {shared, shared});
            if (walls[f] & (1u << k)) {
                g.shellQuads.insert(g.shellQuads.end(), {bottom(k), bottom(j), top(j), top(k)});
                marked |= static_cast<std::uint8_t>((1u << k) | (1u << j));
            }
        }
        for (int k = 0; k < face.nodeCount; ++k)
            if (marked & (1u << k)) {
                g.shellLines.insert(g.shellLines.end(), {bottom(k), top(k)});
                g.shellLineShared.push_back(0);
            }
    }
}

// Two passes: the first settles each beam's axes and whether it can be drawn, the second sweeps
// the sections. The mitre at a joint needs the neighbour's axis, so it cannot be computed while
// the axes are still being filled.
void BuildThickBeams(ThickGeometry& g, const std::vector<float>& positions, double c,
                     std::vector<std::uint8_t>& beamDrawnThick) {
    const std::vector<ThickBeamElement>& beams = g.elements.beamElements;
    const std::int64_t vertexCount = static_cast<std::int64_t>(positions.size() / 3);
    std::vector<SectionProfile> profiles;
    for (const std::vector<double>& outline : g.elements.sections) {
        std::vector<Point2> points;
        for (std::size_t i = 0; i + 1 < outline.size(); i += 2) points.push_back({outline[i], outline[i + 1]});
        // Pushed for empty outlines too, since beams address profiles by section index.
        profiles.push_back(BuildSectionProfile(points));
    }

    const std::size_t n = beams.size();
    beamDrawnThick.assign(n, 0);
    g.beamValuePoints.assign(n, 0);
    std::vector<Vec> axis(n), e2(n), e3(n);
    for (std::size_t b = 0; b < n; ++b) {
        const ThickBeamElement& beam = beams[b];
        if (beam.node1 < 0 || beam.node1 >= vertexCount || beam.node2 < 0 || beam.node2 >= vertexCount) continue;
        if (beam.sectionIndex < 0 || beam.sectionIndex >= static_cast<std::int32_t>(profiles.size())) continue;
        const SectionProfile& profile = profiles[static_cast<std::size_t>(beam.sectionIndex)];
        if (profile.ring.empty()) continue;
        const Vec d = Sub(PositionOf(positions, beam.node2), PositionOf(positions, beam.node1));
        const double length = Norm(d);
        if (!(length > 0.0)) continue;
        const Vec x = Scale(d, 1.0 / length);
        const Vec v{beam.orientation[0], beam.orientation[1], beam.orientation[2]};
        // e2 is perpendicular to the axis and the orientation; e3 then follows the part of the
        // orientation across the axis. With the axis along x and orientation z, e2 is y and e3 is
        // z. An orientation of zero or parallel to the axis (sine up to 1e-6) gives no frame, and
        // the beam is not drawn thick.
        const Vec e = Cross(v, x);
        if (Norm(e) <= 1e-6 * Norm(v) || Norm(e) == 0.0) continue;
        axis[b] = x;
        e2[b] = Scale(e, 1.0 / Norm(e));
        e3[b] = Cross(x, e2[b]);
        beamDrawnThick[b] = 1;
        g.beamValuePoints[b] = profile.valuePointCount;
    }

    std::unordered_map<std::int32_t, std::vector<std::size_t>> atNode;
    // Beams that are not drawn thick are not listed, so they do not stop the two remaining ones at
    // a node from being mitred.
    for (std::size_t b = 0; b < n; ++b) {
        if (!beamDrawnThick[b]) continue;
        atNode[beams[b].node1].push_back(b);
        if (beams[b].node2 != beams[b].node1) atNode[beams[b].node2].push_back(b);
    }

    for (std::size_t b = 0; b < n; ++b) {
        if (!beamDrawnThick[b]) continue;
        const ThickBeamElement& beam = beams[b];
        const SectionProfile& profile = profiles[static_cast<std::size_t>(beam.sectionIndex)];
        const std::size_t ringCount = profile.ring.size();
        std::vector<std::int32_t> endVertex[2];
        bool mitred[2] = {false, false};
        for (int end = 0; end < 2; ++end) {
            const std::int32_t o = end == 0 ? beam.node1 : beam.node2;
            const Vec po = PositionOf(positions, o);
            Vec m{0, 0, 0};
            const std::vector<std::size_t>& here = atNode[o];
            // A mitre joins exactly two beams; where three or more meet, each end is cut square
            // and capped.
            if (here.size() == 2) {
                const std::size_t other = here[0] == b ? here[1] : here[0];
                const ThickBeamElement& ob = beams[other];
                if (other != b && ob.structureId == beam.structureId && ob.sectionIndex == beam.sectionIndex) {
                    const double s = end == 0 ? 1.0 : -1.0;
                    const double so = ob.node1 == o ? 1.0 : -1.0;
                    // Both directions point from the joint into their beam, whichever way each was
                    // defined. A straight continuation therefore has dot product -1, hence the
                    // minus sign in the test against the threshold.
                    const Vec into = Scale(axis[b], s), intoOther = Scale(axis[other], so);
                    const Vec d = Sub(intoOther, into);
                    const double length = Norm(d);
                    if (c <= -Dot(intoOther, into) && length > 0.0) {
                        // Normal of the plane that halves the joint. The other beam computes the
                        // same vector with opposite sign, so both are cut along the same plane and
                        // their ends meet.
                        m = Scale(d, 1.0 / length);
                        // Keeps the later division by this dot product bounded when the plane runs
                        // almost along the beam.
                        mitred[end] = std::fabs(Dot(axis[b], m)) > 0.1;
                    }
                }
            }
            for (std::size_t r = 0; r < ringCount; ++r) {
                const Point2& uw = profile.ring[r];
                Vec q = Add(po, Add(Scale(e2[b], uw[0]), Scale(e3[b], uw[1])));
                if (mitred[end]) {
                    // Slides the point along the axis until it lies in the mitre plane. For axis
                    // (1,0,0), m (0.8,0.6,0) and offset (0,1,0), lambda is -0.6 / 0.8 = -0.75; the
                    // offset (-0.75,1,0) then has dot product 0 with m.
                    const double lambda = -Dot(Sub(q, po), m) / Dot(axis[b], m);
                    q = Add(q, Scale(axis[b], lambda));
                }
                // Slots of the second end follow those of the first: with 4 value points, value
                // index 1 is slot 1 at node1 and slot 5 at node2.
                endVertex[end].push_back(PushVertex(g, q, o, static_cast<std::int32_t>(b), true,
                                                    end * profile.valuePointCount + profile.valueIndex[r]));
            }
        }
        for (std::size_t loop = 0; loop + 1 < profile.ringOffsets.size(); ++loop) {
            const int first = profile.ringOffsets[loop], last = profile.ringOffsets[loop + 1];
            for (int i = first; i < last; ++i) {
                // Each loop closes on its own first point, so separate loops of a section are not
                // connected.
                const int j = i + 1 < last ? i + 1 : first;
                const std::size_t si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
                g.beamSideQuads.insert(g.beamSideQuads.end(),
                                       {endVertex[0][si], endVertex[0][sj], endVertex[1][sj], endVertex[1][si]});
                g.beamLines.insert(g.beamLines.end(),
                                   {endVertex[0][si], endVertex[0][sj], endVertex[1][si], endVertex[1][sj]});
                if (profile.corner[si]) g.beamLines.insert(g.beamLines.end(), {endVertex[0][si], endVertex[1][si]});
            }
        }
        for (int end = 0; end < 2; ++end) {
            if (mitred[end]) continue;
            for (const int r : profile.capTriangles) g.beamCapTriangles.push_back(endVertex[end][static_cast<std::size_t>(r)]);
        }
    }
}

ThickBuildJob PrepareThickBuild(const ThickModel* model, const GeometrySource& source, std::vector<float> positions,
                                double joinAngleDegrees) {
    ThickBuildJob job;
    const bool resultMode = source.ResultGeometryMode();
    const Lattisor::ILattisor* library = source.library;
    job.resultMode = resultMode;
    job.joinAngleDegrees = joinAngleDegrees;
    job.surfaceCount = resultMode ? static_cast<int>(source.resultMesh.cornerCounts->size())
                                  : (library ? std::max(0, library->GetNumberOfSurfaceElements()) : 0);
    job.lineCount = resultMode || !library ? 0 : std::max(0, library->GetNumberOfLineElements());
    if (resultMode) model = source.resultGeometry ? source.resultGeometry->thickModel.get() : nullptr;
    if (!model || (model->shellElements.empty() && model->beamElements.empty())) return job;

    // What still matches the elements: a model made for another state of the
    // mesh draws only those of its elements that are still there as they were.
    const int surfaceCount = job.surfaceCount, lineCount = job.lineCount;
    // Copied whole although beams may be dropped, so that their section indices stay valid.
    job.elements.sections = model->sections;
    job.elements.shellElements.reserve(model->shellElements.size());
    for (const ThickShellElement& face : model->shellElements) {
        const int e = face.elementIndex;
        if (e < 0 || e >= surfaceCount) continue;
        int count = 0;
        const std::int32_t* nodes = nullptr;
        if (resultMode) {
            count = (*source.resultMesh.cornerCounts)[static_cast<std::size_t>(e)];
            nodes = source.resultMesh.cornerIndices->data() + static_cast<std::size_t>(e) * 4;
        } else {
            nodes = library->GetSurfaceElementDefinition(e);
            if (!nodes) continue;
            count = nodes[3] < 0 ? 3 : 4;
        }
        // Order counts as well: nodes 5, 6, 7 do not match 6, 7, 5, since the value slots are
        // numbered by corner.
        if (count != face.nodeCount || !std::equal(nodes, nodes + count, face.nodes)) continue;
        job.elements.shellElements.push_back(face);
    }
    for (const ThickBeamElement& beam : model->beamElements) {
        const int e = beam.elementIndex;
        if (resultMode) {
            // In result mode beams are numbered among the surface elements, so the index is
            // checked against that count and no nodes are compared.
            if (e < 0 || e >= surfaceCount) continue;
        } else {
            const int* nodes = e >= 0 && e < lineCount ? library->GetLineElementDefinition(e) : nullptr;
            if (!nodes || nodes[0] != beam.node1 || nodes[1] != beam.node2) continue;
        }
        job.elements.beamElements.push_back(beam);
    }
    job.positions = std::move(positions);
    job.empty = false;
    return job;
}

void BuildThickGeometry(ThickGeometry& g, const ThickModel* model, const GeometrySource& source,
                        const std::vector<float>& positions, double joinAngleDegrees) {
    RunThickBuild(g, PrepareThickBuild(model, source, positions, joinAngleDegrees));
}

void RunThickBuild(ThickGeometry& g, ThickBuildJob job) {
    const bool resultMode = job.resultMode;
    const double joinAngleDegrees = job.joinAngleDegrees;
    const std::vector<float> positions = std::move(job.positions);
    g = ThickGeometry{};
    // Sized before the early return, so that an empty job still leaves one clear flag per element.
    g.surfaceDrawnThick.assign(static_cast<std::size_t>(job.surfaceCount), 0);
    g.lineDrawnThick.assign(static_cast<std::size_t>(job.lineCount), 0);
    if (job.empty) return;
    g.elements = std::move(job.elements);

    const double threshold = ThickJoinThreshold(joinAngleDegrees);
    std::vector<std::uint8_t> faceThick, beamThick;
    BuildThickShells(g, positions, threshold, faceThick);
    BuildThickBeams(g, positions, threshold, beamThick);

    // Weld groups: coincident thick vertices of one mesh vertex.
    const std::size_t count = g.VertexCount();
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) {
            const float v = g.positions[i * 3 + static_cast<std::size_t>(a)];
            lo[a] = i == 0 ? v : std::min(lo[a], v);
            hi[a] = i == 0 ? v : std::max(hi[a], v);
        }
    const double extent = std::max({double(hi[0] - lo[0]), double(hi[1] - lo[1]), double(hi[2] - lo[2]), 1e-30});
    // Positions are rounded to steps of a millionth of the largest extent, so welding does not
    // depend on the model's units. An extent of 2 gives steps of 2e-6; vertices weld if all three
    // step numbers agree.
    const double w = count == 0 ? 1e-6 : 1e-6 * extent;
    using Key = std::array<std::int64_t, 3>;
    auto keyOf = [&](std::size_t i) {
        return Key{std::llround((g.positions[i * 3] - lo[0]) / w), std::llround((g.positions[i * 3 + 1] - lo[1]) / w),
                   std::llround((g.positions[i * 3 + 2] - lo[2]) / w)};
    };
    // One pass in thick-vertex order: each vertex joins the group of its mesh
    // vertex at its place, or starts one (groups numbered in the order of
    // their first vertex). Each mesh vertex keeps a chain of its groups.
    std::int32_t lowest = 0, highest = -1;
    for (std::size_t i = 0; i < count; ++i) {
        lowest = i == 0 ? g.sourceVertex[i] : std::min(lowest, g.sourceVertex[i]);
        highest = i == 0 ? g.sourceVertex[i] : std::max(highest, g.sourceVertex[i]);
    }
    // Covers the range of mesh vertices in use, not the whole mesh: sources 100 to 103 need 4
    // chains.
    const std::size_t sources = count == 0 ? 0 : static_cast<std::size_t>(std::int64_t{highest} - lowest) + 1;
    std::vector<std::int32_t> chain(sources, -1);  // per mesh vertex: its last group
    std::vector<std::int32_t> nextInChain;
    std::vector<Key> groupKey;
    g.weldIndex.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Key key = keyOf(i);
        std::int32_t& head = chain[static_cast<std::size_t>(g.sourceVertex[i] - lowest)];
        std::int32_t group = head;
        while (group >= 0) {
            const Key& other = groupKey[static_cast<std::size_t>(group)];
            if (other[0] == key[0] && other[1] == key[1] && other[2] == key[2]) break;
            group = nextInChain[static_cast<std::size_t>(group)];
        }
        if (group < 0) {
            group = static_cast<std::int32_t>(groupKey.size());
            groupKey.push_back(key);
            // The new group goes in front of the chain and links to the former head. A mesh vertex
            // inside a flat joined shell of even, non-zero thickness ends with two groups, one for
            // the top and one for the bottom.
            nextInChain.push_back(head);
            head = group;
        }
        g.weldIndex[i] = group;
    }

    for (std::size_t f = 0; f < faceThick.size(); ++f)
        if (faceThick[f]) g.surfaceDrawnThick[static_cast<std::size_t>(g.elements.shellElements[f].elementIndex)] = 1;
    for (std::size_t b = 0; b < beamThick.size(); ++b) {
        if (!beamThick[b]) continue;
        const std::size_t e = static_cast<std::size_t>(g.elements.beamElements[b].elementIndex);
        // lineDrawnThick has length 0 in result mode, so a beam's flag must go to the surface list
        // there.
        if (resultMode)
            g.surfaceDrawnThick[e] = 1;
        else
            g.lineDrawnThick[e] = 1;
    }
}
