// Preparation of the panel model (see Mesh.h and DESIGN.md).
#include "Mesh.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "Analysis.h"
#include "outside/omp_team.h"
#include "outside/voran_core.h"

namespace voran {

namespace {

struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(int n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }
    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (a < b) parent[b] = a; else parent[a] = b;
    }
};

inline std::uint64_t edgeKey(int a, int b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Merges the used nodes that lie within `tolerance` of each other; gives each
// node its representative (the smallest index of its group).
std::vector<int> weldNodes(const std::vector<Vec3>& pos, const std::vector<unsigned char>& used, double tolerance) {
    const int n = static_cast<int>(pos.size());
    UnionFind uf(n);
    if (tolerance > 0.0) {
        const double h = tolerance;
        auto cell = [h](double v) { return static_cast<std::int64_t>(std::floor(v / h)); };
        auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
            std::uint64_t k = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL;
            k ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL + (k << 6) + (k >> 2);
            k ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ULL + (k << 6) + (k >> 2);
            return k;
        };
        std::unordered_multimap<std::uint64_t, int> grid;
        grid.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (!used[i]) continue;
            const std::int64_t cx = cell(pos[i].x), cy = cell(pos[i].y), cz = cell(pos[i].z);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        auto range = grid.equal_range(key(cx + dx, cy + dy, cz + dz));
                        for (auto it = range.first; it != range.second; ++it)
                            if (norm(pos[it->second] - pos[i]) <= tolerance) uf.unite(i, it->second);
                    }
            grid.emplace(key(cx, cy, cz), i);
        }
    }
    std::vector<int> rep(n);
    for (int i = 0; i < n; ++i) rep[i] = uf.find(i);
    return rep;
}

// The component along the flow d of a panel side's outward normal in the
// panel's plane (the side from a to b; out of the panel: away from its
// centroid). Positive where the flow leaves the panel across the side.
double downstreamFacing(const PanelGeom& p, const Vec3& a, const Vec3& b, const Vec3& d) {
    const Vec3 edge = b - a;
    Vec3 out = cross(edge, p.normal);
    const double length = norm(out);
    if (!(length > 0.0)) return 0.0;
    out = (1.0 / length) * out;
    if (dot(out, 0.5 * (a + b) - p.centroid) < 0.0) out = -out;
    return dot(out, d);
}

struct EdgeUse {
    std::uint64_t key;
    int panel;
    int from, to;  // traversal direction in the panel
};

// The weight of a sheet's trailing edge in its panel's surface gradient,
// against 1 for every other neighbour (see DESIGN.md, "The trailing-edge
// panel's load"): along the flow the panel's slope is then three quarters
// of the one-sided difference from upstream and a quarter of the edge's own
// slope, the one the load vanishes with. With equal weights (a half each)
// the trailing-edge panel carried only 0.64 of its exact load in steady
// flow, on any chord spacing, and the damping of modes that bend the chord
// fell short by 40 % on 6 chord panels.
constexpr double kTrailingEdgeWeight = 1.0 / 3.0;

// Coefficients of the least-squares surface gradient of panel i from the
// offsets of its neighbours in its tangent plane (each weighted by the
// inverse square of its distance, times `scale` where given).
void gradientCoefficients(const Vec3& normal, const std::vector<Vec3>& offsets, std::vector<Vec3>& coef,
                          const std::vector<double>* scale = nullptr) {
    coef.assign(offsets.size(), Vec3{});
    Vec3 t1 = std::fabs(normal.x) < 0.9 ? cross(normal, Vec3{1, 0, 0}) : cross(normal, Vec3{0, 1, 0});
    t1 = normalized(t1);
    const Vec3 t2 = cross(normal, t1);
    double m11 = 0, m12 = 0, m22 = 0;
    std::vector<double> u(offsets.size()), v(offsets.size()), w(offsets.size());
    for (size_t k = 0; k < offsets.size(); ++k) {
        u[k] = dot(offsets[k], t1);
        v[k] = dot(offsets[k], t2);
        const double d2 = u[k] * u[k] + v[k] * v[k];
        w[k] = d2 > 0.0 ? (scale ? (*scale)[k] : 1.0) / d2 : 0.0;
        m11 += w[k] * u[k] * u[k];
        m12 += w[k] * u[k] * v[k];
        m22 += w[k] * v[k] * v[k];
    }
    const double trace = m11 + m22;
    if (!(trace > 0.0)) return;
    const double det = m11 * m22 - m12 * m12;
    if (det > 1e-6 * trace * trace) {
        const double i11 = m22 / det, i12 = -m12 / det, i22 = m11 / det;
        for (size_t k = 0; k < offsets.size(); ++k) {
            const double gu = w[k] * (i11 * u[k] + i12 * v[k]);
            const double gv = w[k] * (i12 * u[k] + i22 * v[k]);
            coef[k] = gu * t1 + gv * t2;
        }
        return;
    }
    // One direction only (a strip one panel wide): the gradient along it.
    const double half = 0.5 * (m11 - m22);
    const double lambda = 0.5 * trace + std::sqrt(half * half + m12 * m12);
    double eu = m12, ev = lambda - m11;
    if (std::fabs(eu) + std::fabs(ev) < 1e-300) { eu = m11 >= m22 ? 1.0 : 0.0; ev = m11 >= m22 ? 0.0 : 1.0; }
    const double el = std::sqrt(eu * eu + ev * ev);
    eu /= el;
    ev /= el;
    const Vec3 dir = eu * t1 + ev * t2;
    for (size_t k = 0; k < offsets.size(); ++k) coef[k] = (w[k] * (u[k] * eu + v[k] * ev) / lambda) * dir;
}

// Does the segment P-Q pass through the flat panel?
bool segmentHitsPanel(const PanelGeom& p, const Vec3& P, const Vec3& Q) {
    const double a = dot(P - p.centroid, p.normal), b = dot(Q - p.centroid, p.normal);
    if ((a > 0.0) == (b > 0.0) || a == b) return false;
    const Vec3 X = P + (a / (a - b)) * (Q - P);
    for (int i = 0; i < p.numCorners; ++i) {
        const Vec3 e = p.corner[(i + 1) % p.numCorners] - p.corner[i];
        if (dot(cross(e, X - p.corner[i]), p.normal) < 0.0) return false;
    }
    return true;
}

}  // namespace

int checkPanelNodes(const std::vector<std::array<float, 3>>& nodes, const std::vector<PanelRecord>& panels,
                    std::string& detail) {
    const int numNodes = static_cast<int>(nodes.size());
    for (const PanelRecord& p : panels)
        for (int k = 0; k < p.numNodes; ++k)
            if (p.nodes[k] < 0 || p.nodes[k] >= numNodes) {
                detail = " (panel " + std::to_string(&p - panels.data()) + ", node " + std::to_string(p.nodes[k]) +
                         "; the nodes hold " + std::to_string(numNodes) + ")";
                return VORAN::ERR_PANEL_NODE_DOES_NOT_EXIST;
            }
    return 0;
}

int prepareMesh(const std::vector<std::array<float, 3>>& nodes, const std::vector<PanelRecord>& panels,
                const PrepareOptions& o, PreparedMesh& m, std::string& detail) {
    m = PreparedMesh{};
    const int N = static_cast<int>(panels.size());
    const int numNodes = static_cast<int>(nodes.size());
    m.numPanels = N;

    // ---- Nodes: positions, extent, welding ----
    std::vector<Vec3> pos(numNodes);
    std::vector<unsigned char> used(numNodes, 0);
    for (int i = 0; i < numNodes; ++i) pos[i] = Vec3{nodes[i][0], nodes[i][1], nodes[i][2]};
    if (int code = checkPanelNodes(nodes, panels, detail)) return code;
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const PanelRecord& p : panels)
        for (int k = 0; k < p.numNodes; ++k) {
            const Vec3& x = pos[p.nodes[k]];
            used[p.nodes[k]] = 1;
            lo = Vec3{std::min(lo.x, x.x), std::min(lo.y, x.y), std::min(lo.z, x.z)};
            hi = Vec3{std::max(hi.x, x.x), std::max(hi.y, x.y), std::max(hi.z, x.z)};
        }
    const double diagonal = N > 0 ? norm(hi - lo) : 0.0;
    m.modelSize = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 0.0});
    const std::vector<int> rep =
        o.weld && o.weld->size() == pos.size() ? *o.weld : weldNodes(pos, used, 1e-6 * diagonal);
    m.representative = rep;
    m.weldedPosition = pos;
    for (int i = 0; i < numNodes; ++i) m.weldedPosition[i] = pos[rep[i]];

    // ---- Panels ----
    m.phys.resize(N);
    m.solve.resize(N);
    m.valid.assign(N, 0);
    m.welded.assign(N, {-1, -1, -1, -1});
    m.numCorners.assign(N, 0);
    const double minArea = 1e-12 * diagonal * diagonal;
    auto stretch = [&](const Vec3& x) { return Vec3{x.x * o.stretchX, x.y, x.z}; };
    for (int i = 0; i < N; ++i) {
        int w[4], nw = 0;
        for (int k = 0; k < panels[i].numNodes; ++k) {
            const int r = rep[panels[i].nodes[k]];
            if (nw == 0 || w[nw - 1] != r) w[nw++] = r;
        }
        while (nw > 1 && w[nw - 1] == w[0]) --nw;
        bool ok = nw >= 3 && !(nw == 4 && (w[0] == w[2] || w[1] == w[3]));
        for (int k = 0; k < nw; ++k) m.welded[i][k] = w[k];
        m.numCorners[i] = nw;
        if (ok) {
            Vec3 pts[4], spts[4];
            for (int k = 0; k < nw; ++k) {
                pts[k] = pos[w[k]];
                spts[k] = stretch(pts[k]);
            }
            ok = makePanel(pts, nw, m.phys[i]) && makePanel(spts, nw, m.solve[i]) && m.phys[i].area > minArea;
        }
        if (o.validBefore && i < static_cast<int>(o.validBefore->size()) && !(*o.validBefore)[i]) ok = false;
        m.valid[i] = ok ? 1 : 0;
        if (!ok) ++m.numDegenerate;
    }

    // ---- Edges and topology ----
    std::vector<EdgeUse> edges;
    edges.reserve(static_cast<size_t>(N) * 4);
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        const int nc = m.numCorners[i];
        for (int k = 0; k < nc; ++k) {
            const int a = m.welded[i][k], b = m.welded[i][(k + 1) % nc];
            edges.push_back({edgeKey(a, b), i, a, b});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const EdgeUse& a, const EdgeUse& b) {
        return a.key != b.key ? a.key < b.key : a.panel < b.panel;
    });
    struct EdgeGroup { size_t begin, count; };
    std::vector<EdgeGroup> groups;
    for (size_t s = 0; s < edges.size();) {
        size_t e = s + 1;
        while (e < edges.size() && edges[e].key == edges[s].key) ++e;
        groups.push_back({s, e - s});
        s = e;
    }
    int nonManifold = 0;
    std::string first;
    for (const EdgeGroup& g : groups) {
        if (g.count <= 2) continue;
        if (++nonManifold <= 3) {
            const EdgeUse& e0 = edges[g.begin];
            first += (first.empty() ? "" : "; ") + std::string("nodes ") + std::to_string(std::min(e0.from, e0.to)) +
                     " and " + std::to_string(std::max(e0.from, e0.to)) + ", panels";
            for (size_t k = 0; k < g.count; ++k) first += " " + std::to_string(edges[g.begin + k].panel);
        }
    }
    if (nonManifold > 0) {
        detail = ": " + std::to_string(nonManifold) + " edge" + (nonManifold == 1 ? "" : "s") + " (" + first +
                 (nonManifold > 3 ? "; ..." : "") + ")";
        return VORAN::ERR_NON_MANIFOLD_EDGES;
    }

    UnionFind parts(N);
    std::vector<unsigned char> hasBoundary(N, 0);
    for (const EdgeGroup& g : groups) {
        if (g.count == 1) {
            hasBoundary[edges[g.begin].panel] = 1;
        } else {
            const EdgeUse& a = edges[g.begin];
            const EdgeUse& b = edges[g.begin + 1];
            parts.unite(a.panel, b.panel);
            if (a.from == b.from) ++m.numInconsistent;
        }
    }
    m.part.assign(N, -1);
    std::vector<int> partOfRoot(N, -1);
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        const int r = parts.find(i);
        if (partOfRoot[r] < 0) {
            partOfRoot[r] = static_cast<int>(m.partClosed.size());
            m.partClosed.push_back(1);
            m.partSize.push_back(0);
        }
        m.part[i] = partOfRoot[r];
        m.partSize[m.part[i]]++;
        if (hasBoundary[i]) m.partClosed[m.part[i]] = 0;
    }
    m.neumann.assign(N, 0);
    m.source.assign(N, 0);
    m.sheet.assign(N, 0);
    m.collocation.resize(N);
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        const bool closed = m.partClosed[m.part[i]] != 0;
        m.sheet[i] = closed ? 0 : 1;
        m.neumann[i] = (o.allNeumann || !closed) ? 1 : 0;
        m.source[i] = m.neumann[i] ? 0 : 1;
        m.collocation[i] = m.solve[i].centroid - (m.neumann[i] ? 0.0 : o.collocationDepth) * m.solve[i].normal;
    }

    // ---- Trailing edges and the steady wake ----
    std::unordered_set<std::uint64_t> trailingEdges;
    if (o.wake) {
        const Vec3 d = normalized(o.wakeDirection);
        m.wakeDirection = d;
        // Lift and right-hand directions of the flow along d: lift normal to
        // d in the plane of d and z (the x-z plane when d is vertical).
        Vec3 up = Vec3{0.0, 0.0, 1.0} - d.z * d;
        if (!(norm(up) > 1e-9)) up = Vec3{-1.0, 0.0, 0.0} - (-d.x) * d;
        up = normalized(up);
        const Vec3 right = cross(up, d);
        constexpr double kSideTolerance = 1e-9;
        std::unordered_map<int, int> columnOfNode;
        auto addColumns = [&](WakeStrip& s) {
            for (int k = 0; k < 2; ++k) {
                auto it = columnOfNode.find(s.node[k]);
                if (it == columnOfNode.end()) it = columnOfNode.emplace(s.node[k], static_cast<int>(columnOfNode.size())).first;
                s.column[k] = it->second;
            }
        };
        if (o.trailingEdges) {
            // The trailing edges of the model prepared before, at the new positions.
            for (WakeStrip s : *o.trailingEdges) {
                s.normal = normalized(cross(pos[s.node[1]] - pos[s.node[0]], d));
                addColumns(s);
                m.strips.push_back(s);
                trailingEdges.insert(edgeKey(s.node[0], s.node[1]));
            }
        }
        for (const EdgeGroup& g : groups) {
            if (o.trailingEdges) break;
            const EdgeUse& e0 = edges[g.begin];
            int a = std::min(e0.from, e0.to), b = std::max(e0.from, e0.to);
            // The strip's positive side is chosen by the flow, not by the
            // numbering of its nodes: its normal points along the lift
            // direction, or (an edge whose strip stands in the plane of flow
            // and lift, as behind a fin) to the flow's right.
            {
                const Vec3 n = cross(pos[b] - pos[a], d);
                const double lift = dot(n, up), tolerance = kSideTolerance * norm(pos[b] - pos[a]);
                if (lift < -tolerance || (std::fabs(lift) <= tolerance && dot(n, right) < 0.0)) std::swap(a, b);
            }
            const Vec3 xa = pos[a], xb = pos[b];
            const Vec3 edge = xb - xa;
            const double le = norm(edge);
            if (!(le > 0.0)) continue;
            // Each panel of the edge must lie upstream across it: the edge's
            // normal in the panel's plane, pointing out of the panel, faces
            // downstream. (Not the offset of the edge's middle from the
            // centroid along the flow: at a pointed tip, where the panels
            // close to a point, the leading edge's sliver lies downstream of
            // its panel's centroid and the trailing edge upstream of its own.)
            // An edge within 18 degrees of the flow is a side edge, unless it
            // is the side of its panels that faces the flow most downstream:
            // the last trailing-edge segment at a pointed tip, which turns
            // into the flow as the strips refine.
            bool upstream = true, last = true;
            for (size_t k = 0; k < g.count; ++k) {
                const int p = edges[g.begin + k].panel;
                const double faces = downstreamFacing(m.phys[p], xa, xb, d);
                if (!(faces > 1e-6)) upstream = false;
                for (int c = 0; c < m.numCorners[p]; ++c) {
                    const Vec3 &pa = pos[m.welded[p][c]], &pb = pos[m.welded[p][(c + 1) % m.numCorners[p]]];
                    if (downstreamFacing(m.phys[p], pa, pb, d) > faces * (1.0 + 1e-9)) last = false;
                }
            }
            if (!upstream || (std::fabs(dot(edge, d)) >= 0.95 * le && !last)) continue;
            if (g.count == 2) {
                const PanelGeom& p = m.phys[edges[g.begin].panel];
                const PanelGeom& q = m.phys[edges[g.begin + 1].panel];
                const bool convex = dot(q.centroid - p.centroid, p.normal) < 0.0 &&
                                    dot(p.centroid - q.centroid, q.normal) < 0.0;
                const double turn = std::acos(std::clamp(dot(p.normal, q.normal), -1.0, 1.0));
                if (!convex || kPi - turn >= o.wakeAngle) continue;
            }
            WakeStrip s;
            s.node[0] = a;
            s.node[1] = b;
            s.normal = normalized(cross(edge, d));
            const Vec3 sNormal = normalized(cross(stretch(xb) - stretch(xa), normalized(stretch(d))));
            double dots[2] = {0.0, 0.0};
            int pan[2] = {edges[g.begin].panel, g.count == 2 ? edges[g.begin + 1].panel : -1};
            for (size_t k = 0; k < g.count; ++k) dots[k] = dot(m.solve[pan[k]].normal, sNormal);
            if (g.count == 1) {
                s.panel[0] = pan[0];
                s.sign[0] = dots[0] >= 0.0 ? 1.0 : -1.0;
                if (s.sign[0] < 0.0) { s.panel[1] = pan[0]; s.panel[0] = -1; s.sign[1] = -1.0; s.sign[0] = 0.0; }
            } else {
                const int up = dots[0] >= dots[1] ? 0 : 1;
                s.panel[0] = pan[up];
                s.panel[1] = pan[1 - up];
                s.sign[0] = 1.0;
                s.sign[1] = -1.0;
            }
            addColumns(s);
            m.strips.push_back(s);
            trailingEdges.insert(e0.key);
        }
        if (!m.strips.empty()) {
            const int R = std::max(1, o.wakeRows);
            m.wakeRows = R;
            m.wakeLength = o.wakeLength > 0.0 ? o.wakeLength : 20.0 * std::max(m.modelSize, 1e-30);
            m.rowScaling.assign(R, 1.0);
            m.uniformScaling = true;
            if (o.propagation == static_cast<int>(VORAN::WakePropagation::LINEAR) ||
                o.propagation == static_cast<int>(VORAN::WakePropagation::PARABOLIC)) {
                for (int r = 0; r < R; ++r) {
                    const double xi = (r + 0.5) / R;
                    const double f = o.propagation == static_cast<int>(VORAN::WakePropagation::LINEAR) ? xi : xi * xi;
                    m.rowScaling[r] = 1.0 - (1.0 - o.minScaling) * f;
                    if (m.rowScaling[r] != 1.0) m.uniformScaling = false;
                }
            }
            const int numColumns = static_cast<int>(columnOfNode.size());
            m.wakeNodes.resize(static_cast<size_t>(numColumns) * (R + 1));
            for (const auto& [node, column] : columnOfNode)
                for (int r = 0; r <= R; ++r)
                    m.wakeNodes[static_cast<size_t>(column) * (R + 1) + r] = pos[node] + (m.wakeLength * r / R) * d;
            m.wakePanelsPerStrip = m.uniformScaling ? 1 : R;
            m.wakeInfluence.resize(m.strips.size() * m.wakePanelsPerStrip);
            for (size_t k = 0; k < m.strips.size(); ++k) {
                const WakeStrip& s = m.strips[k];
                auto node = [&](int c, int r) { return stretch(m.wakeNodes[static_cast<size_t>(s.column[c]) * (R + 1) + r]); };
                for (int q = 0; q < m.wakePanelsPerStrip; ++q) {
                    const int r0 = m.uniformScaling ? 0 : q, r1 = m.uniformScaling ? R : q + 1;
                    const Vec3 pts[4] = {node(0, r0), node(1, r0), node(1, r1), node(0, r1)};
                    makePanel(pts, 4, m.wakeInfluence[k * m.wakePanelsPerStrip + q]);
                }
            }
            // A flat wake that runs through a body behind the trailing edge:
            // each strip's first panel hit (strips on the team; counted in
            // strip order).
            const int numStrips = o.trailingEdges ? 0 : static_cast<int>(m.strips.size());
            std::vector<int> hit(numStrips, -1);
#pragma omp parallel for schedule(dynamic, 1) num_threads(mathlib::ompTeam(teamFor(60.0 * N * numStrips)))
            for (int k = 0; k < numStrips; ++k) {
                const WakeStrip& s = m.strips[k];
                const Vec3 mid = 0.5 * (pos[s.node[0]] + pos[s.node[1]]);
                const Vec3 end = mid + m.wakeLength * d;
                for (int i = 0; i < N; ++i) {
                    if (!m.valid[i]) continue;
                    bool touches = false;
                    for (int c = 0; c < m.numCorners[i]; ++c)
                        if (m.welded[i][c] == s.node[0] || m.welded[i][c] == s.node[1]) touches = true;
                    if (touches || !segmentHitsPanel(m.phys[i], mid + (1e-6 * m.modelSize) * d, end)) continue;
                    hit[k] = i;
                    break;
                }
            }
            for (int k = 0; k < numStrips; ++k)
                if (hit[k] >= 0 && m.numWakeCrossings++ == 0) m.firstWakeCrossingPanel = hit[k];
        }
    }

    // ---- Panels beside the wake whose neighbours are split by it ----
    struct SplitPlane { Vec3 point, normal; bool set = false; };
    std::vector<SplitPlane> split(N);
    if (o.wake && o.propagation >= static_cast<int>(VORAN::WakePropagation::NEIGHBORS_ONLY) && !m.strips.empty()) {
        std::unordered_map<int, std::vector<int>> panelsAtNode;
        for (int i = 0; i < N; ++i)
            if (m.valid[i])
                for (int k = 0; k < m.numCorners[i]; ++k) panelsAtNode[m.welded[i][k]].push_back(i);
        for (const WakeStrip& s : m.strips)
            for (int c = 0; c < 2; ++c)
                for (int i : panelsAtNode[s.node[c]]) {
                    if (i == s.panel[0] || i == s.panel[1] || split[i].set) continue;
                    const double angle = std::acos(std::clamp(std::fabs(dot(m.phys[i].normal, s.normal)), 0.0, 1.0));
                    if (angle <= o.propagationAngle) continue;
                    split[i] = {Vec3{pos[s.node[c]].x * o.stretchX, pos[s.node[c]].y, pos[s.node[c]].z},
                                normalized(Vec3{s.normal.x / o.stretchX, s.normal.y, s.normal.z}), true};
                }
    }

    // ---- Surface gradient operators ----
    std::vector<std::vector<int>> edgeNeighbors(N);
    for (const EdgeGroup& g : groups) {
        if (g.count != 2 || trailingEdges.count(edges[g.begin].key)) continue;
        const int a = edges[g.begin].panel, b = edges[g.begin + 1].panel;
        edgeNeighbors[a].push_back(b);
        edgeNeighbors[b].push_back(a);
    }
    // Free edges of open surfaces: the potential jump vanishes at a side or
    // leading edge (index -1: value 0) and has no chordwise slope at a
    // trailing edge, where the load vanishes (the panel's own value).
    struct Ghost { Vec3 midpoint; int index; };
    std::vector<std::vector<Ghost>> ghosts(N);
    for (const EdgeGroup& g : groups) {
        if (g.count != 1) continue;
        const EdgeUse& e = edges[g.begin];
        const Vec3 mid = 0.5 * (stretch(pos[e.from]) + stretch(pos[e.to]));
        ghosts[e.panel].push_back({mid, trailingEdges.count(e.key) ? e.panel : -1});
    }
    std::unordered_map<int, std::vector<int>> nodePanels;
    for (int i = 0; i < N; ++i)
        if (m.valid[i])
            for (int k = 0; k < m.numCorners[i]; ++k) nodePanels[m.welded[i][k]].push_back(i);
    const double cosLimit = std::cos(o.neighborAngle);
    auto acceptable = [&](int i, int j) {
        if (j == i || !m.valid[j] || m.part[j] != m.part[i]) return false;
        if (dot(m.solve[i].normal, m.solve[j].normal) < cosLimit) return false;
        if (split[i].set) {
            const double si = dot(m.solve[i].centroid - split[i].point, split[i].normal);
            const double sj = dot(m.solve[j].centroid - split[i].point, split[i].normal);
            if ((si > 0.0) != (sj > 0.0)) return false;
        }
        return true;
    };
    m.gradStart.assign(N + 1, 0);
    m.trailingGhosts.clear();
    std::vector<int> nb;
    std::vector<Vec3> offsets, coef;
    std::vector<double> scale;
    for (int i = 0; i < N; ++i) {
        nb.clear();
        if (m.valid[i]) {
            for (int j : edgeNeighbors[i])
                if (acceptable(i, j)) nb.push_back(j);
            // Fewer than two directions: take the panels around the corners too.
            bool spread = nb.size() >= 2;
            if (spread) {
                const Vec3 d0 = m.solve[nb[0]].centroid - m.solve[i].centroid;
                spread = false;
                for (size_t k = 1; k < nb.size() && !spread; ++k) {
                    const Vec3 dk = m.solve[nb[k]].centroid - m.solve[i].centroid;
                    spread = std::fabs(dot(cross(d0, dk), m.solve[i].normal)) > 0.1 * norm(d0) * norm(dk);
                }
            }
            if (!spread) {
                for (int k = 0; k < m.numCorners[i]; ++k)
                    for (int j : nodePanels[m.welded[i][k]])
                        if (acceptable(i, j) && std::find(nb.begin(), nb.end(), j) == nb.end()) nb.push_back(j);
            }
            for (const Ghost& g : ghosts[i]) nb.push_back(-2 - static_cast<int>(&g - ghosts[i].data()));
            offsets.clear();
            scale.clear();
            const PanelGeom& pi = m.solve[i];
            for (int& j : nb) {
                if (j <= -2) {
                    const Ghost& g = ghosts[i][-2 - j];
                    const Vec3 d = g.midpoint - pi.centroid;
                    offsets.push_back(d - dot(d, pi.normal) * pi.normal);
                    scale.push_back(g.index == i ? kTrailingEdgeWeight : 1.0);
                    if (g.index == i)
                        m.trailingGhosts.emplace_back(static_cast<int>(m.gradIndex.size() + offsets.size() - 1),
                                                      offsets.back());
                    j = g.index;
                    continue;
                }
                const Vec3 d = m.solve[j].centroid - pi.centroid;
                Vec3 t = d - dot(d, pi.normal) * pi.normal;
                if (o.curvature) {
                    // Arc length along the surface instead of the chord's projection.
                    const double turn = std::acos(std::clamp(dot(pi.normal, m.solve[j].normal), -1.0, 1.0));
                    const double arc = turn > 1e-8 ? norm(d) * 0.5 * turn / std::sin(0.5 * turn) : norm(d);
                    t = arc * normalized(t);
                }
                offsets.push_back(t);
                scale.push_back(1.0);
            }
            gradientCoefficients(pi.normal, offsets, coef, &scale);
            for (size_t k = 0; k < nb.size(); ++k) {
                m.gradIndex.push_back(nb[k]);
                m.gradCoef.push_back(coef[k]);
            }
        }
        m.gradStart[i + 1] = static_cast<int>(m.gradIndex.size());
    }
    return 0;
}

}  // namespace voran
