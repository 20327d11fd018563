/*
 * Turns the loops of a cross-section into a triangle mesh in two stages that share one
 * SectionMesh. The first copies the loop points in as vertices, links each hole to the outline
 * until a single vertex ring is left, and cuts that ring into triangles. The second keeps a table
 * from edge to adjoining triangles, a heap of edges by length and a stack of edges to recheck, and
 * alternates splits with flips. Both stages only append vertices and triangles, so their numbers
 * stay valid. A per-thread stop hook can end either stage by exception, which leaves the mesh half
 * done.
 */
#include "section/SectionMesher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace ZELTO {

namespace {
// Kept per thread, so calculations on different threads are stopped independently. Null means no
// hook, and checkSectionStop() then does nothing.
thread_local bool (*sectionKeepGoing)(void*) = nullptr;
thread_local void* sectionStopContext = nullptr;
}  // namespace

SectionStopScope::SectionStopScope(bool (*keepGoing)(void*), void* context) {
    sectionKeepGoing = keepGoing;
    sectionStopContext = context;
}

// Clears the hook instead of bringing back an earlier one, so only one scope may be alive on a
// thread at a time.
SectionStopScope::~SectionStopScope() {
    sectionKeepGoing = nullptr;
    sectionStopContext = nullptr;
}

void checkSectionStop() {
    if (sectionKeepGoing != nullptr && !sectionKeepGoing(sectionStopContext)) throw SectionStopped{};
}

namespace {

struct Point {
    double x, y;
};

inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// cross(b - a, c - a)
inline double orient(const Point& a, const Point& b, const Point& c) {
    // Positive when a, b, c turn counterclockwise. The value is twice the triangle's area, so
    // tolerances compared with it are areas, not lengths: (0,0), (2,0), (0,3) gives 6.
    return cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
}

// ---- Triangulation ------------------------------------------------------------

class Triangulator {
public:
    Triangulator(const std::vector<SectionLoop>& loops, SectionMesh& mesh) : loops_(loops), mesh_(mesh) {}

    // Each step uses what the one before left behind: vertex numbers, then edges, then the joined
    // ring, then the triangles. The first step that fails ends the run.
    bool run() {
        if (loops_.empty()) return false;
        const double s0 = loopShoelace(loops_[0]);
        // Area tolerance for the bridge and ear tests, scaled to the outer loop so that the units
        // don't matter. A 100 by 50 outline has a shoelace sum of 10000, which gives 1e-8.
        m_ = 1e-12 * std::fabs(s0);
        if (!makeVertices()) return false;
        makeEdges();
        polygon_ = loopVertices_[0];
        if (!joinHoles()) return false;
        if (!clipEars()) return false;
        return checkTriangles();
    }

private:
    Point at(int v) const { return {mesh_.x[v], mesh_.y[v]}; }

    // Step 1: the outer loop is walked counterclockwise and the holes
    // clockwise; points collinear with their stored neighbours are dropped.
    bool makeVertices() {
        loopVertices_.assign(loops_.size(), {});
        for (std::size_t li = 0; li < loops_.size(); ++li) {
            const SectionLoop& loop = loops_[li];
            const int n = loop.size();
            if (n < 3) return false;
            const double s = loopShoelace(loop);
            // The outer loop keeps its direction when its sum is positive, a hole when its sum is
            // not. Opposite directions put the material on the left of every edge, which the
            // bridge and ear tests rely on.
            const bool forward = (s > 0.0) == (li == 0);
            // Scaled to this loop, not to the outline, so a small hole is judged by its own size:
            // a 1 by 1 hole gets 2e-12 even inside a 1000 by 1000 outline.
            const double tol = 1e-12 * std::fabs(s);
            for (int k = 0; k < n; ++k) {
                const int i = forward ? k : n - 1 - k;
                const int ip = (i + n - 1) % n;
                const int in = (i + 1) % n;
                const Point c{loop.x[i], loop.y[i]};
                const Point p{loop.x[ip], loop.y[ip]};
                const Point nx{loop.x[in], loop.y[in]};
                if (std::fabs(orient(p, c, nx)) > tol) {
                    // Taken before the push_back calls below, so it is the index the point is
                    // about to get.
                    loopVertices_[li].push_back(mesh_.vertexCount());
                    mesh_.x.push_back(c.x);
                    mesh_.y.push_back(c.y);
                    mesh_.loopId.push_back(static_cast<int>(li));
                }
            }
            if (loopVertices_[li].size() < 3) return false;
        }
        return true;
    }

    // Step 2: the loops' own edges; bridges are appended as they are made.
    void makeEdges() {
        for (const auto& verts : loopVertices_) {
            const std::size_t n = verts.size();
            for (std::size_t i = 0; i < n; ++i) edges_.emplace_back(verts[i], verts[(i + 1) % n]);
        }
    }

    static double loopMaxX(const std::vector<int>& verts, const SectionMesh& mesh) {
        double mx = -std::numeric_limits<double>::infinity();
        for (int v : verts) mx = std::max(mx, mesh.x[v]);
        return mx;
    }

    // Step 3: holes with the largest x first, each joined by one bridge.
    bool joinHoles() {
        std::vector<int> order;
        std::vector<double> maxX(loops_.size(), 0.0);
        for (std::size_t k = 1; k < loops_.size(); ++k) {
            order.push_back(static_cast<int>(k));
            maxX[k] = loopMaxX(loopVertices_[k], mesh_);
        }
        // Equal values keep their loop order because the sort is stable. Later holes may bridge to
        // earlier ones, since those are part of polygon_ by then.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return maxX[a] > maxX[b]; });
        for (int k : order)
            if (!bridgeHole(loopVertices_[k])) return false;
        return true;
    }

    // Tells whether hole vertex hi can be linked to ring position pi without leaving the material
    // or touching anything on the way. pi is a position, not a vertex number: a vertex that
    // already carries a bridge occurs more than once in the ring, with different neighbours each
    // time.
    bool bridgeAcceptable(int hi, int pi, const std::vector<int>& hole, bool firstPass) const {
        const int count = static_cast<int>(polygon_.size());
        const int hs = static_cast<int>(hole.size());
        const int hv = hole[hi];
        const int pv = polygon_[pi];
        const Point h = at(hv), p = at(pv);
        const Point prev = at(polygon_[(pi + count - 1) % count]);
        const Point next = at(polygon_[(pi + 1) % count]);

        // 1. h lies within the polygon's interior angle at p.
        const double c1 = orient(p, next, h);     // cross(next - p, h - p)
        const double c2 = orient(prev, p, h);     // cross(p - prev, h - prev)
        const bool convex = orient(prev, p, next) >= 0.0;
        // At a convex corner h must be left of both ring edges, at a reflex one left of either.
        // With prev (0,1), p (0,0) and next (1,0), h = (0.5,0.5) gives 0.5 and 0.5 and passes,
        // while h = (-1,0.5) gives c2 = -1 and fails.
        if (convex ? !(c1 > m_ && c2 > m_) : !(c1 > m_ || c2 > m_)) return false;

        // 2. The bridge runs along no edge at either end (first pass only).
        if (firstPass) {
            const Point hm = at(hole[(hi + hs - 1) % hs]);
            const Point hp = at(hole[(hi + 1) % hs]);
            if (!(std::fabs(c1) > m_) || !(std::fabs(c2) > m_)) return false;
            if (!(std::fabs(orient(h, p, hm)) > m_) || !(std::fabs(orient(h, p, hp)) > m_)) return false;
        }

        // 3. No proper crossing with an edge that does not end at h or p.
        for (const auto& [s, t] : edges_) {
            if (s == hv || s == pv || t == hv || t == pv) continue;
            const Point ps = at(s), pt = at(t);
            // Both products must be negative, so each segment has to separate the ends of the
            // other. A mere touch gives a zero product and is left to the vertex test below.
            if (orient(ps, pt, p) * orient(ps, pt, h) < 0.0 && orient(h, p, ps) * orient(h, p, pt) < 0.0)
                return false;
        }

        // 4. No other vertex lies on the bridge.
        const int nv = mesh_.vertexCount();
        for (int q = 0; q < nv; ++q) {
            if (q == hv || q == pv) continue;
            const Point pq = at(q);
            // The dot product is negative or zero only when q lies between the ends. For p = (0,0)
            // and h = (4,0), a vertex at (1,0) gives -3 and blocks the bridge, while one at (5,0)
            // gives 5 and doesn't.
            if (std::fabs(orient(h, p, pq)) <= m_ && (pq.x - p.x) * (pq.x - h.x) + (pq.y - p.y) * (pq.y - h.y) <= 0.0)
                return false;
        }
        return true;
    }

    bool bridgeHole(const std::vector<int>& hole) {
        const int hs = static_cast<int>(hole.size());
        const int count = static_cast<int>(polygon_.size());
        int bestH = -1, bestP = -1;
        double bestD2 = 0.0;
        // The second pass runs only if the first found nothing, and then also accepts bridges that
        // run along an edge.
        for (int pass = 0; pass < 2 && bestH < 0; ++pass) {
            for (int hi = 0; hi < hs; ++hi) {
                const Point h = at(hole[hi]);
                for (int pi = 0; pi < count; ++pi) {
                    const Point p = at(polygon_[pi]);
                    const double d2 = (p.x - h.x) * (p.x - h.x) + (p.y - h.y) * (p.y - h.y);
                    // Cheap distance test before the costly one. The strict comparison keeps the
                    // first of equally short bridges, so the choice depends only on the vertex
                    // order.
                    if (bestH >= 0 && !(d2 < bestD2)) continue;
                    if (!bridgeAcceptable(hi, pi, hole, pass == 0)) continue;
                    bestH = hi;
                    bestP = pi;
                    bestD2 = d2;
                }
            }
        }
        if (bestH < 0) return false;

        std::vector<int> joined;
        joined.reserve(polygon_.size() + hs + 2);
        joined.insert(joined.end(), polygon_.begin(), polygon_.begin() + bestP + 1);
        // Goes once round the hole and back to its starting vertex, so both bridge ends appear
        // twice. Ring 0 1 2 3 and hole 4 5 6 7 with bestP = 1 and bestH = 2 become 0 1 6 7 4 5 6 1
        // 2 3.
        for (int k = 0; k <= hs; ++k) joined.push_back(hole[(bestH + k) % hs]);
        joined.insert(joined.end(), polygon_.begin() + bestP, polygon_.end());
        polygon_ = std::move(joined);
        // polygon_ is already the joined ring here, but its entries up to bestP are unchanged, so
        // the index still names the same vertex. Later bridges are tested against this edge too.
        edges_.emplace_back(hole[bestH], polygon_[bestP]);
        return true;
    }

    bool isEar(int k) const {
        const int count = static_cast<int>(polygon_.size());
        const int vp = polygon_[(k + count - 1) % count];
        const int vc = polygon_[k];
        const int vn = polygon_[(k + 1) % count];
        const Point prev = at(vp), cur = at(vc), next = at(vn);
        // A flat or reflex corner is no ear, since its triangle would have no positive area.
        if (!(orient(prev, cur, next) > m_)) return false;
        for (int j = 0; j < count; ++j) {
            const int q = polygon_[j];
            // Compared by vertex number, because the second copy of a bridge end would otherwise
            // count as a point on the triangle and block the ear.
            if (q == vp || q == vc || q == vn) continue;
            const Point pq = at(q);
            // The negative tolerance makes points on the triangle's border count as inside, so no
            // ear is cut whose side runs through another vertex.
            if (orient(prev, cur, pq) >= -m_ && orient(cur, next, pq) >= -m_ && orient(next, prev, pq) >= -m_)
                return false;
        }
        return true;
    }

    // Step 4: ear clipping; each scan starts just before the last ear.
    bool clipEars() {
        int start = 0;
        while (polygon_.size() >= 4) {
            checkSectionStop();
            const int count = static_cast<int>(polygon_.size());
            int ear = -1;
            for (int i = 0; i < count; ++i) {
                const int k = (start + i) % count;
                if (isEar(k)) {
                    ear = k;
                    break;
                }
            }
            if (ear < 0) return false;
            mesh_.triangles.push_back({polygon_[(ear + count - 1) % count], polygon_[ear], polygon_[(ear + 1) % count]});
            polygon_.erase(polygon_.begin() + ear);
            // Only the two neighbours of the removed vertex have a new corner, so the scan resumes
            // at the one before it. A ring of 10 entries yields 8 triangles in all.
            start = ear == 0 ? 0 : ear - 1;
        }
        mesh_.triangles.push_back({polygon_[0], polygon_[1], polygon_[2]});
        return true;
    }

    // Step 5: every triangle positive, and together they cover the section.
    bool checkTriangles() {
        mesh_.active.assign(mesh_.triangles.size(), 1);
        double sum = 0.0;
        for (const auto& t : mesh_.triangles) {
            const double twice = orient(at(t[0]), at(t[1]), at(t[2]));
            if (!(twice > 0.0)) return false;
            sum += twice;
        }
        // Doubled areas on both sides. The expected value comes from the loops as given, so it
        // would also expose area lost when collinear points were dropped.
        double expected = std::fabs(loopShoelace(loops_[0]));
        for (std::size_t k = 1; k < loops_.size(); ++k) expected -= std::fabs(loopShoelace(loops_[k]));
        return std::fabs(sum - expected) <= 1e-6 * std::fabs(expected);
    }

    const std::vector<SectionLoop>& loops_;
    SectionMesh& mesh_;
    double m_ = 0.0;
    std::vector<std::vector<int>> loopVertices_;
    std::vector<std::pair<int, int>> edges_;
    std::vector<int> polygon_;
};

// ---- Refinement -----------------------------------------------------------------

struct EdgeKeyHash {
    std::size_t operator()(std::uint64_t k) const noexcept {
        // splitmix64 finaliser: spreads the packed vertex pair over the buckets
        k ^= k >> 30;
        k *= 0xbf58476d1ce4e5b9ULL;
        k ^= k >> 27;
        k *= 0x94d049bb133111ebULL;
        k ^= k >> 31;
        return static_cast<std::size_t>(k);
    }
};

class Refiner {
public:
    explicit Refiner(SectionMesh& mesh) : mesh_(mesh) {}

    // Builds the edge table, makes the ear-clipping mesh Delaunay, then splits edges from the
    // longest down. The initial flips come before the count and the queue are set up; a flip swaps
    // two triangles for two, so it never changes activeCount.
    void run(double h) {
        const int nt = static_cast<int>(mesh_.triangles.size());
        edges_.reserve(static_cast<std::size_t>(nt) * 3);
        for (int t = 0; t < nt; ++t) registerTriangleEdges(t);
        for (int t = 0; t < nt; ++t) {
            const auto tri = mesh_.triangles[t];
            for (int k = 0; k < 3; ++k) flips_.emplace_back(tri[k], tri[(k + 1) % 3]);
        }
        legalizeEdges();
        int activeCount = 0;
        for (std::size_t t = 0; t < mesh_.triangles.size(); ++t) {
            if (!mesh_.active[t]) continue;
            ++activeCount;
            const auto tri = mesh_.triangles[t];
            for (int k = 0; k < 3; ++k) queueEdge(tri[k], tri[(k + 1) % 3]);
        }

        const double h2 = h * h;
        while (!queue_.empty()) {
            if (activeCount >= kMaxSectionTriangles) break;
            if ((activeCount & 1023) == 0) checkSectionStop();
            const auto [d2, a, b] = queue_.top();
            // The heap gives the longest edge first, so once the top is short enough the rest are
            // too.
            if (!(d2 > h2)) break;
            queue_.pop();
            const auto it = edges_.find(sectionEdgeKey(a, b));
            // Entries aren't withdrawn when a flip or split removes their edge, and an interior
            // edge is queued from both sides. Vertices never move, so a queued length stays right
            // for as long as its edge exists.
            if (it == edges_.end()) continue;
            // A copy, because removeTriangle() below erases this table entry.
            const std::array<int, 2> sides = it->second;
            const bool boundary = sides[0] < 0 || sides[1] < 0;

            const int mid = mesh_.vertexCount();
            mesh_.x.push_back(0.5 * (mesh_.x[a] + mesh_.x[b]));
            mesh_.y.push_back(0.5 * (mesh_.y[a] + mesh_.y[b]));
            // The midpoint of a boundary edge stays on that loop. A chord between two vertices of
            // one loop runs through the material, so its midpoint counts as inside.
            mesh_.loopId.push_back(boundary && mesh_.loopId[a] == mesh_.loopId[b] ? mesh_.loopId[a] : -1);

            for (int t : sides) {
                if (t < 0) continue;
                const auto tri = mesh_.triangles[t];
                int v = 0;
                while (!((tri[v] == a && tri[(v + 1) % 3] == b) || (tri[v] == b && tri[(v + 1) % 3] == a))) ++v;
                // Reading the corners in the triangle's own order keeps both halves
                // counterclockwise: (3,7,9) split on 3-7 at vertex 12 gives (3,12,9) and (12,7,9).
                const int tv = tri[v], tw = tri[(v + 1) % 3], o = tri[(v + 2) % 3];
                removeTriangle(t);
                addTriangle(tv, mid, o);
                addTriangle(mid, tw, o);
                ++activeCount;
                queueEdge(mid, o);
                // The sides facing the new vertex are the ones that may have lost the Delaunay
                // property, so they are rechecked.
                flips_.emplace_back(tv, o);
                flips_.emplace_back(tw, o);
            }
            queueEdge(a, mid);
            queueEdge(mid, b);
            legalizeEdges();
        }
    }

private:
    using QueueEntry = std::tuple<double, int, int>;

    void queueEdge(int a, int b) {
        const double dx = mesh_.x[b] - mesh_.x[a];
        const double dy = mesh_.y[b] - mesh_.y[a];
        queue_.emplace(dx * dx + dy * dy, a, b);
    }

    // Enters t in a free slot of each of its edges. An edge borders at most two triangles, so old
    // triangles must be removed before their replacements are added.
    void registerTriangleEdges(int t) {
        const auto tri = mesh_.triangles[t];
        for (int k = 0; k < 3; ++k) {
            auto [it, inserted] = edges_.try_emplace(sectionEdgeKey(tri[k], tri[(k + 1) % 3]), std::array<int, 2>{t, -1});
            if (inserted) continue;
            if (it->second[0] == -1)
                it->second[0] = t;
            else
                it->second[1] = t;
        }
    }

    void removeTriangle(int t) {
        mesh_.active[t] = 0;
        const auto tri = mesh_.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const auto it = edges_.find(sectionEdgeKey(tri[k], tri[(k + 1) % 3]));
            if (it == edges_.end()) continue;
            for (int& slot : it->second)
                if (slot == t) slot = -1;
            // Dropping the entry with its last triangle lets the split and flip loops take
            // presence in the table as proof that the edge exists.
            if (it->second[0] == -1 && it->second[1] == -1) edges_.erase(it);
        }
    }

    int addTriangle(int a, int b, int c) {
        mesh_.triangles.push_back({a, b, c});
        mesh_.active.push_back(1);
        const int t = static_cast<int>(mesh_.triangles.size()) - 1;
        registerTriangleEdges(t);
        return t;
    }

    // Lawson's flips: an interior edge whose opposite vertex lies inside the
    // circumcircle of the other triangle is replaced by the other diagonal.
    void legalizeEdges() {
        while (!flips_.empty()) {
            const auto [e0, e1] = flips_.back();
            flips_.pop_back();
            const auto it = edges_.find(sectionEdgeKey(e0, e1));
            // Stacked edges may have been flipped away since, and a boundary edge has no second
            // triangle to flip with.
            if (it == edges_.end() || it->second[0] < 0 || it->second[1] < 0) continue;
            const int tm = it->second[0], to = it->second[1];
            const auto mt = mesh_.triangles[tm];
            int k = 0;
            while (!((mt[k] == e0 && mt[(k + 1) % 3] == e1) || (mt[k] == e1 && mt[(k + 1) % 3] == e0))) ++k;
            const int b = mt[k], a = mt[(k + 1) % 3], t = mt[(k + 2) % 3];
            const auto ot = mesh_.triangles[to];
            int w = ot[0];
            for (int j = 0; j < 3; ++j)
                if (ot[j] != a && ot[j] != b) w = ot[j];

            const double wx = mesh_.x[w], wy = mesh_.y[w];
            const double ax = mesh_.x[a] - wx, ay = mesh_.y[a] - wy;
            const double tx = mesh_.x[t] - wx, ty = mesh_.y[t] - wy;
            const double bx = mesh_.x[b] - wx, by = mesh_.y[b] - wy;
            const double a2 = ax * ax + ay * ay, t2 = tx * tx + ty * ty, b2 = bx * bx + by * by;
            // In-circle determinant relative to w, positive when w is inside the circle through a,
            // t and b. For a (1,0), t (0,1), b (-1,0) and w (0,-0.5) it is 1.5, so the edge a-b is
            // a candidate for flipping.
            const double det = ax * (ty * b2 - t2 * by) - ay * (tx * b2 - t2 * bx) + a2 * (tx * by - ty * bx);
            const double p = std::fabs(ax) + std::fabs(ay) + std::fabs(tx) + std::fabs(ty) + std::fabs(bx) +
                             std::fabs(by);
            // The determinant grows with the fourth power of length, hence p four times. Four
            // points on one circle, such as a square, give about zero and are left alone;
            // otherwise rounding could flip the same edge to and fro without end.
            if (!(det > 1e-12 * p * p * p * p)) continue;
            const Point pa{mesh_.x[a], mesh_.y[a]}, pb{mesh_.x[b], mesh_.y[b]};
            const Point pt{mesh_.x[t], mesh_.y[t]}, pw{wx, wy};
            // Both new triangles must have positive area, which holds only if the four points form
            // a strictly convex quadrilateral.
            if (!(orient(pt, pb, pw) > 0.0) || !(orient(pw, pa, pt) > 0.0)) continue;

            removeTriangle(tm);
            removeTriangle(to);
            addTriangle(b, w, t);
            addTriangle(w, a, t);
            // The new diagonal may be longer than the target, so it has to compete for splitting
            // as well.
            queueEdge(t, w);
            flips_.emplace_back(b, w);
            flips_.emplace_back(w, a);
            flips_.emplace_back(a, t);
            flips_.emplace_back(t, b);
        }
    }

    SectionMesh& mesh_;
    // Edge key to its one or two active triangles, with -1 for a free slot.
    std::unordered_map<std::uint64_t, std::array<int, 2>, EdgeKeyHash> edges_;
    // Squared length first, then the vertex numbers, which settle ties the same way each time.
    std::priority_queue<QueueEntry> queue_;
    std::vector<std::pair<int, int>> flips_;
};

}  // namespace

int SectionMesh::activeTriangleCount() const {
    int n = 0;
    for (auto a : active) n += a ? 1 : 0;
    return n;
}

// The last point is joined back to the first. The rectangle (0,0), (3,0), (3,2), (0,2) gives 0 + 6
// + 6 + 0 = 12, twice its area of 6; an empty loop gives 0.
double loopShoelace(const SectionLoop& loop) {
    const int n = loop.size();
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        s += loop.x[i] * loop.y[j] - loop.x[j] * loop.y[i];
    }
    return s;
}

bool triangulateSection(const std::vector<SectionLoop>& loops, SectionMesh& mesh) {
    // Discards whatever the caller's mesh held. When the result is false, the mesh may contain
    // part of the work and must not be used.
    mesh = SectionMesh{};
    return Triangulator(loops, mesh).run();
}

void refineSectionMesh(SectionMesh& mesh, double h) { Refiner(mesh).run(h); }

}  // namespace ZELTO
