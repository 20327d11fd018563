// Shared pieces of the generating operations (Generate.h) and the commit of a
// generator's scratch store into the mesh.
#include "Generate.h"

#include <algorithm>
#include <numbers>

namespace Lattisor::detail {

void checkGeneratedCount(std::int64_t count, const char* what) {
    if (count > kMaxGenerated)
        refuse(cat("the call would make ", count, " ", what, ", more than the ", kMaxGenerated,
                   " one generating call may make"));
}

// ---- Scratch store ------------------------------------------------------------------------

Build::Build(const MeshData& m) : mesh(m) {
    // Numbers handed out by this store continue the counts taken here, so the mesh must not gain
    // vertices or elements before commitBuild() appends the store; otherwise they point at the
    // wrong ones.
    for (int k = 0; k < 4; ++k) base[k] = m.count(static_cast<Kind>(k));
}

// Numbers below the base are mesh vertices, the rest scratch ones: with 100 mesh vertices, vertex
// 103 is the fourth scratch vertex, read from coords[9] on.
Vec3 Build::position(int v) const {
    if (v < base[kVertex]) return toVec(mesh.coords.data() + 3 * static_cast<std::size_t>(v));
    return toVec(coords.data() + 3 * static_cast<std::size_t>(v - base[kVertex]));
}

int Build::addVertex(Vec3 p) {
    if (!finite(p)) refuse("a generated vertex would lie at a position that is not finite");
    const std::size_t n = coords.size() / 3;
    checkGeneratedCount(static_cast<std::int64_t>(n) + 1, "vertices");
    coords.push_back(p.x);
    coords.push_back(p.y);
    coords.push_back(p.z);
    return base[kVertex] + static_cast<int>(n);
}

int Build::addLine(int a, int b) {
    const std::size_t n = lines.size() / 2;
    checkGeneratedCount(static_cast<std::int64_t>(n) + 1, "line elements");
    if (norm(position(b) - position(a)) == 0.0)
        refuse(cat("a generated line element would join two vertices at the same place (", a, " and ", b, ")"));
    lines.push_back(a);
    lines.push_back(b);
    return base[kLine] + static_cast<int>(n);
}

int Build::addSurface(const int* nodes, int n) {
    checkGeneratedCount(static_cast<std::int64_t>(surfaces.size()) + 1, "surface elements");
    Vec3 p[4];
    for (int i = 0; i < n; ++i) p[i] = position(nodes[i]);
    const double h = polygonSize(p, n);
    // The bound scales with the polygon's size, so a tiny but well-shaped element passes: h =
    // 0.001 gives 1e-18. The negated comparison also refuses a normal that is not a number.
    if (!(norm(polygonNormal(p, n)) > 1e-12 * h * h))
        refuse(cat("a generated surface element would have no area (vertices ", nodes[0], ", ", nodes[1], ", ",
                   nodes[2], n == 4 ? cat(", ", nodes[3]) : std::string(), ")"));
    SurfaceNodes s;
    s.fill(-1);
    std::copy(nodes, nodes + n, s.begin());
    surfaces.push_back(s);
    return base[kSurface] + static_cast<int>(surfaces.size()) - 1;
}

int Build::addTria(int a, int b, int c) {
    const int n[3] = {a, b, c};
    return addSurface(n, 3);
}

int Build::addQuad(int a, int b, int c, int d) {
    const int n[4] = {a, b, c, d};
    return addSurface(n, 4);
}

// Does not look at the shape: the caller must have tested the nodes, as sweepPatch() does with
// positiveElement(). The type is not stored; entries past its vertex count stay -1.
int Build::addVolume(int type, const int* nodes) {
    checkGeneratedCount(static_cast<std::int64_t>(volumes.size()) + 1, "volume elements");
    VolumeNodes v;
    v.fill(-1);
    std::copy(nodes, nodes + kVolumeVertices[type], v.begin());
    volumes.push_back(v);
    return base[kVolume] + static_cast<int>(volumes.size()) - 1;
}

// Returns the number the set will have in the mesh after the commit: with 3 sets in the mesh and 2
// already opened here, the new one is number 5.
int Build::openSet(Kind k) {
    sets[k].emplace_back();
    return static_cast<int>(mesh.sets[k].size() + sets[k].size()) - 1;
}

std::vector<Vec3> positions(const MeshData& mesh, const std::vector<int>& vertices) {
    std::vector<Vec3> p;
    p.reserve(vertices.size());
    for (int v : vertices) p.push_back(toVec(mesh.coords.data() + 3 * static_cast<std::size_t>(v)));
    return p;
}

// A sweep of count layers has count + 1 rows, one per layer boundary. The -1 marks a vertex not
// yet made and must be replaced before a sweep uses the entry as a vertex number.
Rows emptyRows(int count, std::size_t n) {
    checkGeneratedCount(static_cast<std::int64_t>(count + 1) * static_cast<std::int64_t>(n), "vertices");
    return Rows(static_cast<std::size_t>(count) + 1, std::vector<int>(n, -1));
}

void checkCount(int count, const char* what) {
    if (count < 1) refuse(cat("the number of ", what, " (", count, ") must be at least 1"));
    checkGeneratedCount(count, what);
}

Vec3 checkPoint(const double p[3], const char* what) {
    if (!p) refuse(cat(what, " is null"));
    const Vec3 v = toVec(p);
    if (!finite(v)) refuse(cat(what, " (", v.x, ", ", v.y, ", ", v.z, ") is not finite"));
    return v;
}

// Returns whether the angle is a full turn, where the last row falls on the first. The 1e-12 slack
// absorbs rounding in a computed 2 pi, on either side.
bool checkTurn(double angle, const std::vector<double>& fractions) {
    constexpr double kTurn = 2 * std::numbers::pi;
    checkFinite(angle, "the angle");
    if (angle == 0.0) refuse("the angle is 0: nothing to revolve");
    if (std::abs(angle) > kTurn * (1 + 1e-12))
        refuse(cat("the angle (", angle, " rad) is more than a full turn"));
    for (std::size_t k = 0; k + 1 < fractions.size(); ++k) {
        const double step = std::abs(angle) * (fractions[k + 1] - fractions[k]);
        // At half a turn a point and its image lie opposite each other, so the straight edge
        // between them would cross the axis. A full turn in 2 equal layers steps 180 degrees and
        // is refused; 3 layers step 120 and pass.
        if (step >= std::numbers::pi * (1 - 1e-12))
            refuse(cat("layer ", k + 1, " would turn ", step * 180 / std::numbers::pi,
                       " degrees; every layer must turn less than half a turn (use more divisions)"));
    }
    return std::abs(angle) >= kTurn * (1 - 1e-12);
}

// The tolerance follows the model's size as seen from axisPoint: a farthest point 10 away gives
// 1e-8. Without points it is 0.
double axisTolerance(const std::vector<Vec3>& points, Vec3 axisPoint) {
    double far = 0;
    for (const Vec3& p : points) far = std::max(far, norm(p - axisPoint));
    return 1e-9 * far;
}

TriangleTree surfaceTree(const MeshData& mesh, int surfaceSet, const char* what) {
    const std::vector<int>& members = mesh.sets[kSurface][surfaceSet];
    if (members.empty()) refuse(cat(what, " (surface set ", surfaceSet, ") has no surface elements"));
    std::vector<std::array<Vec3, 3>> tris;
    auto at = [&](int v) { return toVec(mesh.coords.data() + 3 * static_cast<std::size_t>(v)); };
    for (int e : members) {
        const SurfaceNodes& s = mesh.surfaces[e];
        tris.push_back({at(s[0]), at(s[1]), at(s[2])});
        // A quadrilateral is split along its 0-2 diagonal, so two flat triangles stand in for a
        // warped one.
        if (s[3] >= 0) tris.push_back({at(s[0]), at(s[2]), at(s[3])});
    }
    return TriangleTree(std::move(tris));
}

// Appends in the order the add functions numbered things, so the numbers stored in the scratch
// elements and sets hold without renumbering. A refusal or failed allocation leaves the mesh's
// contents as they were, with at most some capacity grown. The sets are moved out, so b must not
// be committed again.
void Mesh::commitBuild(Build& b) {
    // Checks and allocations first; the appends after them cannot fail.
    const std::size_t added[4] = {b.coords.size() / 3, b.lines.size() / 2, b.surfaces.size(), b.volumes.size()};
    for (int k = 0; k < 4; ++k) {
        if (static_cast<std::int64_t>(d_.count(static_cast<Kind>(k))) + static_cast<std::int64_t>(added[k]) >
            kMaxCount)
            refuse(cat("the mesh cannot number that many more ", kKindName[k], " elements"));
        if (static_cast<std::int64_t>(d_.sets[k].size() + b.sets[k].size()) > kMaxCount)
            refuse(cat("the mesh cannot number that many more ", kKindName[k], " sets"));
    }
    auto room = [](auto& v, std::size_t extra) {
        // Reserving just enough would make many small commits reallocate each time; with size and
        // capacity 100, one more element reserves 200.
        if (v.capacity() - v.size() < extra) v.reserve(std::max(v.capacity() * 2, v.size() + extra));
    };
    room(d_.coords, b.coords.size());
    room(d_.lines, b.lines.size());
    room(d_.surfaces, b.surfaces.size());
    room(d_.volumes, b.volumes.size());
    for (int k = 0; k < 4; ++k) room(d_.sets[k], b.sets[k].size());

    d_.coords.insert(d_.coords.end(), b.coords.begin(), b.coords.end());
    d_.lines.insert(d_.lines.end(), b.lines.begin(), b.lines.end());
    d_.surfaces.insert(d_.surfaces.end(), b.surfaces.begin(), b.surfaces.end());
    d_.volumes.insert(d_.volumes.end(), b.volumes.begin(), b.volumes.end());
    for (int k = 0; k < 4; ++k)
        for (auto& set : b.sets[k]) d_.sets[k].push_back(std::move(set));
}

// ---- Chains ------------------------------------------------------------------------------

ChainSet readChains(const MeshData& mesh, int lineSet, const char* what) {
    // Chains are walked from element to element through vertices where exactly two meet. Free ends
    // and branch vertices end a chain, so three lines meeting in a T give three chains.
    const std::vector<int>& members = mesh.sets[kLine][lineSet];
    if (members.empty()) refuse(cat(what, " (line set ", lineSet, ") has no line elements"));
    const int m = static_cast<int>(members.size());
    auto node = [&](int pos, int end) { return mesh.lines[2 * static_cast<std::size_t>(members[pos]) + end]; };

    // Two elements joining the same two vertices would sweep the same surface twice.
    std::vector<std::pair<std::int64_t, int>> keys(m);
    for (int i = 0; i < m; ++i) {
        const std::int64_t a = std::min(node(i, 0), node(i, 1)), b = std::max(node(i, 0), node(i, 1));
        // The smaller vertex goes into the upper half, so elements 3-7 and 7-3 get the same key
        // and become neighbours in the sort.
        keys[i] = {(a << 32) | b, members[i]};
    }
    std::sort(keys.begin(), keys.end());
    for (int i = 1; i < m; ++i)
        if (keys[i].first == keys[i - 1].first)
            refuse(cat(what, " (line set ", lineSet, "): line elements ", keys[i - 1].second, " and ", keys[i].second,
                       " join the same two vertices"));

    // Elements at each vertex, as compressed rows over the mesh's vertices.
    ChainSet cs;
    const std::size_t nv = static_cast<std::size_t>(mesh.count(kVertex));
    // The elements at vertex v end up in at[offset[v]] up to, but not including, at[offset[v +
    // 1]]. Counting into slot v + 1 lets the running sum turn counts into row starts in place. The
    // entries are positions in members, not element numbers.
    std::vector<int> offset(nv + 1, 0);
    for (int i = 0; i < m; ++i) {
        ++offset[node(i, 0) + 1];
        ++offset[node(i, 1) + 1];
    }
    for (std::size_t v = 0; v < nv; ++v) offset[v + 1] += offset[v];
    std::vector<int> at(static_cast<std::size_t>(offset[nv])), fill(offset.begin(), offset.end() - 1);
    for (int i = 0; i < m; ++i) {
        at[fill[node(i, 0)]++] = i;
        at[fill[node(i, 1)]++] = i;
    }
    auto degree = [&](int v) { return offset[v + 1] - offset[v]; };
    auto otherAt = [&](int v, int element) {  // the other element at a vertex of degree 2
        return at[offset[v]] == element ? at[offset[v] + 1] : at[offset[v]];
    };
    auto far = [&](int element, int v) { return node(element, 0) == v ? node(element, 1) : node(element, 0); };

    std::vector<char> used(m, 0);
    for (int first = 0; first < m; ++first) {
        if (used[first]) continue;
        used[first] = 1;
        Chain c;
        const int a = node(first, 0), b = node(first, 1);
        std::vector<int> forwardV{a, b}, forwardE{members[first]};
        int cur = b, prev = first;
        while (degree(cur) == 2) {
            const int e = otherAt(cur, prev);
            if (used[e]) break;
            used[e] = 1;
            const int w = far(e, cur);
            forwardE.push_back(members[e]);
            // Back at the start: the closing element is recorded but the vertex is not repeated,
            // so a closed chain has as many vertices as elements.
            if (w == a) {
                c.closed = true;
                break;
            }
            forwardV.push_back(w);
            cur = w;
            prev = e;
        }
        std::vector<int> backV, backE;
        // An open chain may also extend behind its first element. Starting at 5-6 with 4-5 and 6-7
        // in the set, the forward walk gives 5, 6, 7 and this one adds 4.
        if (!c.closed) {
            cur = a;
            prev = first;
            while (degree(cur) == 2) {
                const int e = otherAt(cur, prev);
                if (used[e]) break;
                used[e] = 1;
                const int w = far(e, cur);
                backE.push_back(members[e]);
                backV.push_back(w);
                cur = w;
                prev = e;
            }
        }
        // The backward part was gathered outwards from the first element, so it is reversed.
        // Element k then joins vertices k and k + 1 (wrapping round when closed), which
        // sweepChains() and rowLines() rely on.
        c.vertices.assign(backV.rbegin(), backV.rend());
        c.vertices.insert(c.vertices.end(), forwardV.begin(), forwardV.end());
        c.elements.assign(backE.rbegin(), backE.rend());
        c.elements.insert(c.elements.end(), forwardE.begin(), forwardE.end());
        cs.chains.push_back(std::move(c));
    }

    // A vertex shared by several chains gets one local number, so chains that branch there sweep
    // onto the same row entry and stay joined.
    cs.local.assign(nv, -1);
    for (const Chain& c : cs.chains)
        for (int v : c.vertices)
            if (cs.local[v] < 0) {
                cs.local[v] = static_cast<int>(cs.vertices.size());
                cs.vertices.push_back(v);
            }
    for (const Chain& c : cs.chains) {
        if (c.closed) continue;
        // An end at a branch vertex is not free, as other chains go on from there.
        if (degree(c.vertices.front()) == 1) cs.freeEnds.push_back(cs.local[c.vertices.front()]);
        if (degree(c.vertices.back()) == 1) cs.freeEnds.push_back(cs.local[c.vertices.back()]);
    }
    return cs;
}

// The result refers into cs, which must outlive its use.
const Chain& singleChain(const ChainSet& cs, const char* what, bool mayBeClosed) {
    if (cs.chains.size() != 1)
        refuse(cat(what, " is not one chain of line elements (it falls into ", cs.chains.size(), " chains)"));
    const Chain& c = cs.chains[0];
    const std::size_t expected = c.closed ? c.vertices.size() : c.vertices.size() - 1;
    if (c.elements.size() != expected || cs.vertices.size() != c.vertices.size())
        refuse(cat(what, " is not one chain of line elements (a vertex joins more than two of them)"));
    if (c.closed && !mayBeClosed) refuse(cat(what, " is a closed loop; it must be an open chain"));
    return c;
}

// ---- Patches -----------------------------------------------------------------------------

Patch readPatch(const MeshData& mesh, int surfaceSet, const char* what) {
    // Vertices get local numbers in order of first use, and the rows given to the patch sweeps are
    // indexed by these. Each element keeps its node order.
    const std::vector<int>& members = mesh.sets[kSurface][surfaceSet];
    if (members.empty()) refuse(cat(what, " (surface set ", surfaceSet, ") has no surface elements"));
    Patch p;
    p.elements = members;
    std::vector<int> local(static_cast<std::size_t>(mesh.count(kVertex)), -1);
    struct EdgeUse {
        std::int64_t key;
        int order, a, b, element;
    };
    std::vector<EdgeUse> uses;
    std::vector<std::pair<std::array<int, 4>, int>> shapes;  // sorted nodes, element: finds repeated elements
    for (int e = 0; e < static_cast<int>(members.size()); ++e) {
        const SurfaceNodes& s = mesh.surfaces[members[e]];
        const int n = surfaceVertexCount(s);
        std::array<int, 4> nodes{-1, -1, -1, -1};
        for (int j = 0; j < n; ++j) {
            int& l = local[s[j]];
            if (l < 0) {
                l = static_cast<int>(p.vertices.size());
                p.vertices.push_back(s[j]);
            }
            nodes[j] = l;
        }
        p.nodes.push_back(nodes);
        std::array<int, 4> sorted = s;
        std::sort(sorted.begin(), sorted.end());
        // Sorted nodes match however an element is started or turned: 1 2 3 4 and 3 2 1 4 are the
        // same. The -1 of a triangle sorts first, so it cannot match a quadrilateral.
        shapes.push_back({sorted, members[e]});
        for (int j = 0; j < n; ++j) {
            const std::int64_t a = std::min(s[j], s[(j + 1) % n]), b = std::max(s[j], s[(j + 1) % n]);
            // The key ignores direction, while a and b keep the element's own, which
            // sweepBoundary() needs to orient side faces. The order field lets the free edges be
            // put back in element order after the sort by key.
            uses.push_back({(a << 32) | b, static_cast<int>(uses.size()), nodes[j], nodes[(j + 1) % n], e});
        }
    }
    std::sort(shapes.begin(), shapes.end());
    for (std::size_t i = 1; i < shapes.size(); ++i)
        if (shapes[i].first == shapes[i - 1].first)
            refuse(cat(what, " (surface set ", surfaceSet, "): surface elements ", shapes[i - 1].second, " and ",
                       shapes[i].second, " have the same vertices"));

    std::sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) {
        return x.key != y.key ? x.key < y.key : x.order < y.order;
    });
    std::vector<EdgeUse> free;
    for (std::size_t i = 0; i < uses.size();) {
        std::size_t j = i;
        while (j < uses.size() && uses[j].key == uses[i].key) ++j;
        if (j - i > 2)
            refuse(cat(what, " (surface set ", surfaceSet, ") is not a surface: the edge between vertices ",
                       p.vertices[uses[i].a], " and ", p.vertices[uses[i].b], " is shared by ", j - i,
                       " of its elements"));
        if (j - i == 1) free.push_back(uses[i]);
        i = j;
    }
    // Free edges loop by loop: follow each edge by one starting where it ends.
    std::sort(free.begin(), free.end(), [](const EdgeUse& x, const EdgeUse& y) { return x.order < y.order; });
    std::vector<std::vector<int>> startingAt(p.vertices.size());
    // Filled from the last edge down, so that back() is the earliest edge leaving a vertex, which
    // matters where loops touch.
    for (int i = static_cast<int>(free.size()) - 1; i >= 0; --i) startingAt[free[i].a].push_back(i);
    std::vector<char> done(free.size(), 0);
    for (std::size_t first = 0; first < free.size(); ++first) {
        int cur = static_cast<int>(first);
        // A walk ends when no unused edge leaves the vertex reached. Neighbours of opposite
        // orientation can break a loop into pieces, but the outer loop restarts at edges left
        // over, so each free edge is listed exactly once.
        while (cur >= 0 && !done[cur]) {
            done[cur] = 1;
            p.boundary.push_back({free[cur].a, free[cur].b, free[cur].element});
            auto& next = startingAt[free[cur].b];
            while (!next.empty() && done[next.back()]) next.pop_back();
            cur = next.empty() ? -1 : next.back();
        }
    }
    return p;
}

// ---- Layered sweeps ----------------------------------------------------------------------

namespace {

// Drops cyclically repeated neighbours from a polygon's node list.
int collapsePolygon(int* n, int count) {
    // Works in place, as out never passes i. On {5, 6, 6, 5} the first pass leaves 5, 6, 5 and the
    // second drops the last 5, returning 2; {5, 6, 7, 5} returns 3.
    int out = 0;
    for (int i = 0; i < count; ++i)
        if (out == 0 || n[out - 1] != n[i]) n[out++] = n[i];
    while (out > 1 && n[out - 1] == n[0]) --out;
    return out;
}

}  // namespace

// Each row holds one vertex number per local chain vertex, and a chain element makes one face
// between two rows. An end on the axis has the same number in both, which turns the quadrilateral
// into a triangle. No set is opened here, unlike in freeEndLines().
void sweepChains(Build& b, const ChainSet& cs, const Rows& rows) {
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        for (const Chain& c : cs.chains) {
            const std::size_t nv = c.vertices.size();
            for (std::size_t k = 0; k < c.elements.size(); ++k) {
                const int ia = cs.local[c.vertices[k]], ib = cs.local[c.vertices[(k + 1) % nv]];
                int n[4] = {rows[r][ia], rows[r][ib], rows[r + 1][ib], rows[r + 1][ia]};
                const int count = collapsePolygon(n, 4);
                if (count < 3) continue;  // both ends stay: the element sweeps nothing
                b.member(kSurface, b.addSurface(n, count));
            }
        }
}

void rowLines(Build& b, const ChainSet& cs, const Rows& rows, int r) {
    for (const Chain& c : cs.chains) {
        const std::size_t nv = c.vertices.size();
        for (std::size_t k = 0; k < c.elements.size(); ++k) {
            const int ia = cs.local[c.vertices[k]], ib = cs.local[c.vertices[(k + 1) % nv]];
            const int A = rows[r][ia], B = rows[r][ib];
            // Both ends are those of row 0, as on the axis or where the last row reuses the first,
            // so the line would only repeat one of that row.
            if (r > 0 && A == rows[0][ia] && B == rows[0][ib]) continue;
            b.member(kLine, b.addLine(A, B));
        }
    }
}

void freeEndLines(Build& b, const ChainSet& cs, const Rows& rows) {
    for (int i : cs.freeEnds) {
        // An end whose last vertex is its first again gets neither lines nor a set, so there can
        // be fewer sets than free ends.
        if (rows.front()[i] == rows.back()[i]) continue;
        b.openSet(kLine);
        for (std::size_t r = 0; r + 1 < rows.size(); ++r)
            if (rows[r][i] != rows[r + 1][i]) b.member(kLine, b.addLine(rows[r][i], rows[r + 1][i]));
    }
}

// Sweeps each patch element through each layer into one volume element, trying its own node order
// first and then the reverse. flipped[r][e] records the order that gave a positive element, for
// sweepBoundary() to follow. There must be at least one row, since flipped is sized by the row
// count less one.
void sweepPatch(Build& b, const Patch& p, const Rows& rows, std::vector<std::vector<char>>& flipped) {
    flipped.assign(rows.size() - 1, std::vector<char>(p.elements.size(), 0));
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        for (std::size_t e = 0; e < p.elements.size(); ++e) {
            const int n = p.nodes[e][3] < 0 ? 3 : 4;
            int made[8];
            int type = -1;
            Vec3 pos[8];
            for (int orientation = 0; orientation < 2 && type < 0; ++orientation) {
                // The element's nodes in this row and the next, in the order tried.
                int lo[4], hi[4];
                for (int j = 0; j < n; ++j) {
                    // Reversing keeps node 0 in front: 0, 3, 2, 1 for a quadrilateral and 0, 2, 1
                    // for a triangle.
                    const int k = orientation == 0 ? j : (n - j) % n;
                    lo[j] = rows[r][p.nodes[e][k]];
                    hi[j] = rows[r + 1][p.nodes[e][k]];
                }
                // Nodes that stay from this row to the next, and the first of an
                // edge both of whose nodes stay.
                int collapsed = 0, firstCollapsed = -1;
                for (int j = 0; j < n; ++j) {
                    if (lo[j] != hi[j]) continue;
                    ++collapsed;
                    if (lo[(j + 1) % n] == hi[(j + 1) % n] && firstCollapsed < 0) firstCollapsed = j;
                }
                int candidate = -1;
                if (collapsed == 0) {
                    // Type 0 is the eight-node element a quadrilateral sweeps, type 1 the six-node
                    // wedge of a triangle; both list this row's nodes first, then the next row's
                    // in the same order.
                    candidate = n == 4 ? 0 : 1;
                    for (int j = 0; j < n; ++j) {
                        made[j] = lo[j];
                        made[n + j] = hi[j];
                    }
                } else if (collapsed == 2 && firstCollapsed >= 0) {
                    // One edge stays (on the axis): rotate it to the front, then
                    // a quadrilateral sweeps a wedge, a triangle a tetrahedron.
                    int q[4], Q[4];
                    // If nodes 0 and 3 stay, the fixed edge wraps round: firstCollapsed is 3 and q
                    // takes nodes 3, 0, 1, 2, so the edge is q[0]-q[1].
                    for (int j = 0; j < n; ++j) {
                        q[j] = lo[(firstCollapsed + j) % n];
                        Q[j] = hi[(firstCollapsed + j) % n];
                    }
                    if (n == 4) {
                        // The wedge's triangles stand at the two ends of the fixed edge: q[0],
                        // q[3], Q[3] and q[1], q[2], Q[2]. Q[0] and Q[1] equal q[0] and q[1] and
                        // are left out.
                        const int w[6] = {q[0], q[3], Q[3], q[1], q[2], Q[2]};
                        std::copy(w, w + 6, made);
                        candidate = 1;
                    } else {
                        const int t[4] = {q[0], q[1], q[2], Q[2]};
                        std::copy(t, t + 4, made);
                        candidate = 2;
                    }
                }
                if (candidate < 0)
                    refuse(cat("surface element ", p.elements[e], " keeps ", collapsed,
                               " of its vertices in place (on the axis) without a whole edge between them; only an "
                               "element touching the axis along one edge can be swept (one touching it at a single "
                               "vertex would sweep a pyramid)"));
                for (int j = 0; j < kVolumeVertices[candidate]; ++j) pos[j] = b.position(made[j]);
                // Failing here leaves type at -1, which sends the element round once more
                // reversed; when both orders fail, it is refused below.
                if (positiveElement(candidate, pos)) {
                    type = candidate;
                    flipped[r][e] = static_cast<char>(orientation);
                }
            }
            if (type < 0)
                refuse(cat("surface element ", p.elements[e], " would sweep a flat, folded or inverted volume element in layer ",
                           r + 1));
            b.member(kVolume, b.addVolume(type, made));
        }
}

void sweepBoundary(Build& b, const Patch& p, const Rows& rows, const std::vector<std::vector<char>>& flipped) {
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        for (const Patch::Edge& edge : p.boundary) {
            const int A = rows[r][edge.a], B = rows[r][edge.b], A2 = rows[r + 1][edge.a], B2 = rows[r + 1][edge.b];
            int n[4] = {A, B, B2, A2};
            // The face follows the patch edge in its element's direction. If that element was
            // reversed in this layer, swapping the second and fourth nodes reverses the face too,
            // so it looks to the same side of its volume either way.
            if (flipped[r][edge.element]) {
                n[1] = A2;
                n[3] = B;
            }
            const int count = collapsePolygon(n, 4);
            if (count < 3) continue;
            b.member(kSurface, b.addSurface(n, count));
        }
}

// Keeps the patch's own node order; the orientation sweepPatch() chose is not applied.
void copyPatch(Build& b, const Patch& p, const Rows& rows, int r) {
    for (const auto& nodes : p.nodes) {
        const int n = nodes[3] < 0 ? 3 : 4;
        int m[4];
        for (int j = 0; j < n; ++j) m[j] = rows[r][nodes[j]];
        b.member(kSurface, b.addSurface(m, n));
    }
}

}  // namespace Lattisor::detail
