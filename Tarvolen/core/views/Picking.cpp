/*
 * Turns mesh elements into pickable candidates and turns a cursor position or drag back into
 * picked elements. PreparePickCandidates fills one PickCandidates record, and the index in its
 * faceCandidates is the number that PropagateFaces, SelectInRegion, BuildPickResult and
 * PickTooltip use for faces. A region or visibility array therefore fits only the record it was
 * made from and is stale once that record is rebuilt. Region growing also needs the edge table,
 * which is built only for the FacePropagation method. The functions keep no state of their own:
 * candidates, region and projected vertices belong to the caller.
 */
#include "views/Picking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "document/VolumeBoundary.h"

namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Writing the test as !(length > 0.0) rejects a NaN length as well as zero. On failure v keeps its
// old value.
bool Normalize(Vec& v) {
    const double length = std::sqrt(Dot(v, v));
    if (!(length > 0.0)) return false;
    v = Scale(v, 1.0 / length);
    return true;
}
Vec Point(const double* positions, std::int32_t v) { return {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]}; }

// Only the first three nodes count, so a quad that is not flat gets the normal of its first
// triangle. When the cross product is 1e-30 or shorter it is returned unscaled, which avoids a
// division by zero but means the result is not a unit vector.
Vec TriangleNormal(const double* positions, const std::int32_t* nodes) {
    const Vec p0 = Point(positions, nodes[0]);
    Vec n = Cross(Sub(Point(positions, nodes[1]), p0), Sub(Point(positions, nodes[2]), p0));
    const double length = std::sqrt(Dot(n, n));
    if (length > 1e-30) n = Scale(n, 1.0 / length);
    return n;
}

// The unit direction in face g's plane from the edge at a (direction e) into
// the face; false when it has no length.
bool InPlaneDirection(const FaceCandidate& g, const double* positions, const Vec& a, const Vec& e, Vec& out) {
    // The average of the nodes serves as a point inside the face, so the result points inwards
    // whichever way the nodes run around it.
    Vec centroid{0, 0, 0};
    for (int k = 0; k < g.nodeCount; ++k) {
        const Vec p = Point(positions, g.nodes[k]);
        for (int i = 0; i < 3; ++i) centroid[i] += p[i] / g.nodeCount;
    }
    Vec u = Sub(centroid, a);
    // Removing the part along e leaves the component perpendicular to the edge. This holds only if
    // e already has unit length.
    u = Sub(u, Scale(e, Dot(u, e)));
    out = u;
    return Normalize(out);
}

// Keys of the entities of one set for the set choice targets.
void CollectSetEntities(PickCandidates& out, const MeshData& mesh, int baseKind, const PickSetFilter& filter) {
    const Lattisor::ILattisor* lib = mesh.library.get();
    // Base kinds count from 1 while SetMap counts from 0.
    const NamedSetMap* map = mesh.SetMap(baseKind - 1);
    if (!map) return;
    for (const auto& entry : map->sets) {
        // A named copy of the id: the lambda below captures it.
        const std::int32_t id = entry.first;
        const NamedSet& set = entry.second;
        // An empty filter accepts every set.
        if (filter && !filter(id, set)) continue;
        const int s = set.setIndex;
        auto add = [&](std::int64_t key) {
            std::vector<std::int32_t>& ids = out.entitySets[key];
            // One set is finished before the next begins, so when a member occurs twice in a set
            // its id is already at the back, and looking at the last entry is enough to avoid a
            // duplicate.
            if (ids.empty() || ids.back() != id) ids.push_back(id);
        };
        const int* members = nullptr;
        int count = 0;
        switch (baseKind) {
            case 1:
                // Here and in the cases below, continue leaves the switch and moves on to the next
                // set, so a set whose index the library does not have adds nothing.
                if (s < 0 || s >= lib->GetNumberOfVertexElementSets()) continue;
                count = lib->GetNumberOfVertexElementsInSet(s);
                members = count > 0 ? lib->GetVertexElementSetElements(s) : nullptr;
                break;
            case 2:
                if (s < 0 || s >= lib->GetNumberOfLineElementSets()) continue;
                count = lib->GetNumberOfLineElementsInSet(s);
                members = count > 0 ? lib->GetLineElementSetElements(s) : nullptr;
                break;
            case 3:
                if (s < 0 || s >= lib->GetNumberOfSurfaceElementSets()) continue;
                count = lib->GetNumberOfSurfaceElementsInSet(s);
                members = count > 0 ? lib->GetSurfaceElementSetElements(s) : nullptr;
                break;
            case 4:
                if (s < 0 || s >= lib->GetNumberOfVolumeElementSets()) continue;
                count = lib->GetNumberOfVolumeElementsInSet(s);
                members = count > 0 ? lib->GetVolumeElementSetElements(s) : nullptr;
                break;
            case 5: {
                if (s < 0 || s >= lib->GetNumberOfFaceSets()) continue;
                const int faces = lib->GetNumberOfFacesInSet(s);
                for (int i = 0; i < faces; ++i)
                    add(FaceSetKey({lib->GetFaceSetFaceSource(s, i), lib->GetFaceSetFaceElement(s, i),
                                    lib->GetFaceSetFaceNumber(s, i)}));
                // Face sets have added their keys already and have no member array for the shared
                // loop below.
                continue;
            }
            default: continue;
        }
        if (!members) continue;
        for (int i = 0; i < count; ++i) add(members[i]);
    }
}

}  // namespace

std::vector<FaceCandidate> CollectFaceCandidates(const Lattisor::ILattisor* library, bool surfaces, bool volumes) {
    std::vector<FaceCandidate> out;
    if (!library) return out;
    const double* positions = library->GetVertexElementsDefinition();
    const int vertexCount = library->GetNumberOfVertexElements();
    if (!positions || vertexCount <= 0) return out;
    // Must pass before TriangleNormal runs, because that reads positions at these indices without
    // a check.
    auto valid = [&](const FaceCandidate& c) {
        for (int k = 0; k < c.nodeCount; ++k)
            if (c.nodes[k] < 0 || c.nodes[k] >= vertexCount) return false;
        return true;
    };
    if (surfaces) {
        const int count = library->GetNumberOfSurfaceElements();
        for (int i = 0; i < count; ++i) {
            const int* nodes = library->GetSurfaceElementDefinition(i);
            if (!nodes) continue;
            FaceCandidate c;
            c.element = i;
            c.face = 1;
            // Type 1 is the four-node element; other types are read as triangles.
            c.nodeCount = library->GetSurfaceElementType(i) == 1 ? 4 : 3;
            for (int k = 0; k < c.nodeCount; ++k) c.nodes[k] = nodes[k];
            if (!valid(c)) continue;
            c.normal = TriangleNormal(positions, c.nodes.data());
            out.push_back(c);
        }
    }
    if (volumes) {
        std::vector<std::pair<std::int32_t, std::int32_t>> faces;
        FindBoundaryFaces(library, nullptr, 0, faces);
        for (const auto& [element, localFace] : faces) {
            const int type = library->GetVolumeElementType(element);
            // Type and local face are checked before they are used to look up the face's nodes; an
            // entry outside the known ranges is dropped.
            if (type < 0 || type > 2 || localFace < 0 || localFace >= VolumeElementFaceCount(type)) continue;
            const int* nodes = library->GetVolumeElementDefinition(element);
            if (!nodes) continue;
            FaceCandidate c;
            c.element = element;
            // Local faces count from 0 in the library and from 1 in a candidate, so local face 0
            // is stored as face 1.
            c.face = localFace + 1;
            c.fromVolume = true;
            c.nodeCount = GetVolumeElementFaceNodes(type, nodes, localFace, c.nodes.data());
            if (c.nodeCount < 3 || !valid(c)) continue;
            c.normal = TriangleNormal(positions, c.nodes.data());
            out.push_back(c);
        }
    }
    return out;
}

// Zeroing the whole object also clears any padding, so that SameAs compares defined bytes only.
// The memset requires the struct to stay trivially copyable: a member such as a vector would break
// both functions.
PickView::PickView() { std::memset(this, 0, sizeof(PickView)); }

// Bytewise equality is stricter than ==: 0.0 and -0.0 count as different views.
bool PickView::SameAs(const PickView& other) const { return std::memcmp(this, &other, sizeof(PickView)) == 0; }

std::array<double, 3> ViewDirection(const PickView& view) {
    // The matrix is stored by columns, so its third row sits at 2, 6 and 10. An identity
    // model-view gives (0, 0, -1).
    Vec d{-view.modelView[2], -view.modelView[6], -view.modelView[10]};
    const double length = std::sqrt(Dot(d, d));
    if (length > 1e-12) d = Scale(d, 1.0 / length);
    return d;
}

void PickCandidates::Clear() {
    faceCandidates.clear();
    triangleCandidates.clear();
    faceTriangles.clear();
    candidateEntities.clear();
    candidateIndices.clear();
    entitySets.clear();
    edgeFaces.clear();
    edgeRangeBegin.clear();
    edgeRangeEnd.clear();
}

// The steps depend on each other: the sets come first because the filters below look entities up
// in entitySets, and the edge table comes last because it numbers the finished faceCandidates.
void PreparePickCandidates(PickCandidates& out, const MeshData* mesh, PickTarget target, PickMethod method,
                           bool showSurfaces, bool showVolumes, const PickSetFilter& setFilter) {
    out.Clear();
    if (!mesh || !mesh->library) return;
    const Lattisor::ILattisor* lib = mesh->library.get();
    const int base = BaseKind(target);
    if (IsSetPickTarget(target)) CollectSetEntities(out, *mesh, base, setFilter);

    const int lineCount = lib->GetNumberOfLineElements();
    if (target == PickTarget::Lines) {
        for (int i = 0; i < lineCount; ++i) {
            const int* nodes = lib->GetLineElementDefinition(i);
            if (!nodes) continue;
            // Elements without a node list are skipped, so a pair's position can differ from the
            // line index; candidateEntities keeps the real index for each pair.
            out.candidateIndices.push_back(nodes[0]);
            out.candidateIndices.push_back(nodes[1]);
            out.candidateEntities.push_back(i);
        }
    } else if (target == PickTarget::VertexSet || target == PickTarget::LineSet) {
        std::vector<std::int64_t> keys;
        for (const auto& entry : out.entitySets) keys.push_back(entry.first);
        // The hash map has no defined iteration order; sorting gives a repeatable draw order by
        // ascending index.
        std::sort(keys.begin(), keys.end());
        for (std::int64_t key : keys) {
            if (target == PickTarget::VertexSet) {
                out.candidateIndices.push_back(static_cast<std::int32_t>(key));
            } else {
                if (key < 0 || key >= lineCount) continue;
                const int* nodes = lib->GetLineElementDefinition(static_cast<int>(key));
                if (!nodes) continue;
                out.candidateIndices.push_back(nodes[0]);
                out.candidateIndices.push_back(nodes[1]);
            }
            out.candidateEntities.push_back(static_cast<std::int32_t>(key));
        }
    }

    const bool propagation = method == PickMethod::FacePropagation;
    // Propagation needs faces even when the target is vertices, since the result is then gathered
    // from the nodes of the region's faces.
    if (propagation || base >= 3) {
        for (const FaceCandidate& c : CollectFaceCandidates(lib, showSurfaces, showVolumes)) {
            // Base 3 keeps surface elements and base 4 keeps volume faces. Other bases that get
            // here, such as faces, keep both.
            if (base == 3 && c.fromVolume) continue;
            if (base == 4 && !c.fromVolume) continue;
            if (target == PickTarget::SurfaceSet || target == PickTarget::VolumeSet) {
                if (!out.entitySets.count(c.element)) continue;
            } else if (target == PickTarget::FaceSet) {
                // A surface element is one candidate but has two side keys, so it qualifies when
                // either side is in a set. For element 7 the keys are 113 and 114, while face 2 of
                // volume element 7 has key 7 * 16 + 8 + 2 = 122.
                const bool in = c.fromVolume ? out.entitySets.count(FaceSetKey({1, c.element, c.face})) > 0
                                             : out.entitySets.count(FaceSetKey({0, c.element, 1})) > 0 ||
                                                   out.entitySets.count(FaceSetKey({0, c.element, 2})) > 0;
                if (!in) continue;
            }
            const auto index = static_cast<std::int32_t>(out.faceCandidates.size());
            out.faceCandidates.push_back(c);
            // Splits the face into a fan around its first node: a quad gives (0, 1, 2) and (0, 2,
            // 3), a triangle just the first. Both halves of a quad refer to the same candidate.
            for (int k = 1; k + 1 < c.nodeCount; ++k) {
                out.faceTriangles.insert(out.faceTriangles.end(), {c.nodes[0], c.nodes[k], c.nodes[k + 1]});
                out.triangleCandidates.push_back(index);
            }
        }
    }

    if (propagation) {
        // One record per edge of each face. The slot is 4 * candidate + edge number, so edge 3 of
        // candidate 2 has slot 11.
        struct Entry {
            std::uint64_t key;
            std::int32_t slot, candidate;
        };
        std::vector<Entry> entries;
        const std::size_t n = out.faceCandidates.size();
        for (std::size_t c = 0; c < n; ++c) {
            const FaceCandidate& f = out.faceCandidates[c];
            for (int j = 0; j < f.nodeCount; ++j) {
                const auto a = static_cast<std::uint32_t>(f.nodes[j]);
                const auto b = static_cast<std::uint32_t>(f.nodes[(j + 1) % f.nodeCount]);
                // Putting the smaller node in the high half makes the key independent of
                // direction: an edge from 9 to 5 and one from 5 to 9 both give 5 in the high and 9
                // in the low 32 bits.
                const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
                entries.push_back({key, static_cast<std::int32_t>(4 * c + j), static_cast<std::int32_t>(c)});
            }
        }
        // Sorting brings the faces that share an edge next to each other, so each edge becomes one
        // run in edgeFaces. The order within a run is not defined.
        std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
        out.edgeFaces.resize(entries.size());
        // Four slots are reserved per candidate; the unused fourth slot of a triangle keeps the
        // empty range 0 to 0.
        out.edgeRangeBegin.assign(4 * n, 0);
        out.edgeRangeEnd.assign(4 * n, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) out.edgeFaces[i] = entries[i].candidate;
        for (std::size_t b = 0; b < entries.size();) {
            std::size_t e = b;
            while (e < entries.size() && entries[e].key == entries[b].key) ++e;
            // All faces on the edge get the same half-open range, which includes the face itself.
            // Readers of the table have to skip their own entry.
            for (std::size_t i = b; i < e; ++i) {
                out.edgeRangeBegin[entries[i].slot] = static_cast<std::int32_t>(b);
                out.edgeRangeEnd[entries[i].slot] = static_cast<std::int32_t>(e);
            }
            b = e;
        }
    }
}

// Reaches three pixels to each side of the cursor's pixel, whose row from the bottom is height - 1
// - y. With height 100 and y = 10 that row is 89 and the window covers rows 86 to 92. Clamping can
// cross the limits for a cursor well outside the image: x = -5 gives columns 0 to -2, which Empty
// reports.
PickReadWindow PickWindowAround(int x, int y, int width, int height) {
    PickReadWindow w;
    w.x0 = std::max(x - 3, 0);
    w.x1 = std::min(x + 3, width - 1);
    const int r = height - y;
    w.y0 = std::max(r - 4, 0);
    w.y1 = std::min(r + 2, height - 1);
    return w;
}

// The buffer must hold Width() * Height() pixels of four bytes without row padding.
std::int32_t ChooseNearestPickId(const std::uint8_t* rgba, const PickReadWindow& window, int x, int y, int height) {
    if (window.Empty()) return -1;
    const int cy = height - 1 - y;
    std::int64_t best = -1;
    std::uint32_t chosen = 0;
    for (int row = 0; row < window.Height(); ++row)
        for (int col = 0; col < window.Width(); ++col) {
            const std::uint8_t* p = rgba + 4 * (static_cast<std::size_t>(row) * window.Width() + col);
            // The four bytes form a little-endian number that is the primitive number plus one,
            // leaving 0 for the background. Bytes 5, 1, 0, 0 read as 261 and stand for primitive
            // 260.
            const std::uint32_t value = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
            if (value == 0) continue;
            const std::int64_t dx = window.x0 + col - x, dy = window.y0 + row - cy;
            const std::int64_t d = dx * dx + dy * dy;
            // The strict comparison lets the first pixel found win a tie, which together with the
            // scan order gives the lower row, then the left column.
            if (best < 0 || d < best) {
                best = d;
                chosen = value;
            }
        }
    return best < 0 ? -1 : static_cast<std::int32_t>(chosen - 1);
}

// Grows breadth first: region.faces is both the result and the queue, and each face is expanded
// once. The view direction d only fixes the side of the seed; other faces inherit their side
// across the edge they are reached by. Missing edge tables, a bad seed or null positions leave the
// region empty.
void PropagateFaces(PropagatedRegion& region, const PickCandidates& candidates, const double* positions,
                    std::int32_t vertexCount, const std::array<double, 3>& d, double angleDegrees,
                    std::int32_t seed) {
    region.Clear();
    const auto& faces = candidates.faceCandidates;
    const std::size_t n = faces.size();
    // Unreached candidates also hold 0 here, which is why Contains checks that faces[order[c]]
    // really is c.
    region.order.assign(n, 0);
    if (seed < 0 || static_cast<std::size_t>(seed) >= n || candidates.edgeRangeBegin.size() != 4 * n ||
        candidates.edgeRangeEnd.size() != 4 * n || !positions)
        return;
    // Checked once for all candidates so that the loops below can read positions freely. One bad
    // index anywhere stops the growth before the seed joins.
    for (const FaceCandidate& f : faces)
        for (int k = 0; k < f.nodeCount; ++k)
            if (f.nodes[k] < 0 || f.nodes[k] >= vertexCount) return;
    std::vector<std::uint8_t> visited(n, 0);
    // Normals are compared by cosine, so a larger dot product means a smaller angle; a limit of 60
    // degrees gives 0.5.
    const double c = std::cos(angleDegrees * std::numbers::pi / 180.0);
    auto join = [&](std::int32_t q, bool flip) {
        visited[q] = 1;
        region.order[q] = static_cast<std::int32_t>(region.faces.size());
        region.faces.push_back(q);
        region.flipped.push_back(flip ? 1 : 0);
    };
    // A normal along the view direction points away from the viewer, so the seed is seen from its
    // back and starts flipped.
    join(seed, Dot(d, faces[seed].normal) > 0.0);

    // The loop runs by index and copies the face number because join appends to region.faces and
    // may reallocate it.
    for (std::size_t at = 0; at < region.faces.size(); ++at) {
        const std::int32_t f = region.faces[at];
        const FaceCandidate& face = faces[f];
        const double m = region.flipped[at] ? -1.0 : 1.0;
        for (int j = 0; j < face.nodeCount; ++j) {
            const std::int32_t begin = candidates.edgeRangeBegin[4 * f + j], end = candidates.edgeRangeEnd[4 * f + j];
            // Skips the geometry for edges whose faces have all been reached.
            bool open = false;
            for (std::int32_t i = begin; i < end; ++i)
                if (!visited[candidates.edgeFaces[i]]) open = true;
            if (!open) continue;
            const Vec a = Point(positions, face.nodes[j]);
            Vec e = Sub(Point(positions, face.nodes[(j + 1) % face.nodeCount]), a);
            if (!Normalize(e)) continue;
            Vec u;
            if (!InPlaneDirection(face, positions, a, e, u)) continue;
            const Vec nOriented = Scale(face.normal, m);
            // u points into the current face and w to the side picked on it, both perpendicular to
            // the edge. Removing the u part as well matters for warped quads, where the centroid
            // lies off the plane of the stored normal.
            Vec w = Sub(Sub(nOriented, Scale(e, Dot(nOriented, e))), Scale(u, Dot(nOriented, u)));
            if (!Normalize(w)) continue;
            // Larger than the greatest possible angle of 2 pi, so the first usable neighbour is
            // accepted.
            double best = 3.0 * std::numbers::pi;
            std::int32_t q = -1;
            for (std::int32_t i = begin; i < end; ++i) {
                const std::int32_t g = candidates.edgeFaces[i];
                if (g == f) continue;
                Vec v;
                if (!InPlaneDirection(faces[g], positions, a, e, v)) continue;
                // The angle turns about the edge from the current face towards its picked side: 90
                // degrees is a face standing up on that side, 180 degrees a flat continuation, 270
                // degrees a face dropping away behind.
                double alpha = std::atan2(Dot(v, w), Dot(v, u));
                if (alpha < 0) alpha += 2.0 * std::numbers::pi;
                // A neighbour folded exactly onto the current face could come out near 0 through
                // rounding; setting it to a full turn makes it the last choice instead of the
                // first.
                if (alpha < 1e-6 || alpha > 2.0 * std::numbers::pi - 1e-6) alpha = 2.0 * std::numbers::pi;
                if (alpha < best - 1e-6) {
                    best = alpha;
                    // A visited face that comes first still blocks the edge. With a visited face
                    // at 90 degrees and a new one at 180, q ends as -1 in either order and the
                    // region does not pass through the visited face.
                    q = visited[g] ? -1 : g;
                } else if (alpha <= best + 1e-6 && q < 0 && !visited[g]) {
                    q = g;
                }
            }
            if (q < 0) continue;
            // The picked side carried over to the neighbour. At 180 degrees this is w, so a flat
            // continuation keeps its side; at 90 degrees it is u, the side facing into the corner.
            const Vec continued = Sub(Scale(u, std::sin(best)), Scale(w, std::cos(best)));
            // s is -1 when the neighbour's stored normal opposes that side. Two coplanar faces
            // with opposite normals have m = 1, s = -1 and a dot product of -1, so the test below
            // sees 1 and the neighbour joins flipped.
            const double s = Dot(continued, faces[q].normal) < 0.0 ? -1.0 : 1.0;
            if (s * m * Dot(faces[q].normal, face.normal) >= c) join(q, s < 0);
        }
    }
}

// Flipping every bit together keeps the sides of the faces consistent with each other, so only
// candidate c has to be compared with the view.
void AlignPropagationToView(PropagatedRegion& region, const PickCandidates& candidates, std::int32_t c,
                            const std::array<double, 3>& d) {
    if (!region.Contains(c)) return;
    const bool seenFromBack = Dot(d, candidates.faceCandidates[c].normal) > 0.0;
    if ((region.flipped[region.order[c]] != 0) == seenFromBack) return;
    for (auto& bit : region.flipped) bit = bit ? 0 : 1;
}

void ProjectVertices(ProjectedVertices& out, const PickView& view, const std::vector<float>& positions,
                     const std::vector<float>& displacements) {
    const std::size_t count = positions.size() / 3;
    out.xy.assign(2 * count, 0.0f);
    out.onScreen.assign(count, 0);
    // Displacements apply only when there is one value per coordinate; with any other size the
    // vertices stay undeformed.
    const bool displaced = displacements.size() == positions.size();
    Matrix4 modelView, projection;
    std::copy(view.modelView, view.modelView + 16, modelView.begin());
    std::copy(view.projection, view.projection + 16, projection.begin());
    const Matrix4 all = Multiply(projection, modelView);
    for (std::size_t v = 0; v < count; ++v) {
        const float* p = &positions[3 * v];
        bool inside = true;
        // The clip box is tested against the undisplaced position, so a deformation does not move
        // a vertex in or out of it.
        for (int i = 0; i < 3; ++i)
            if (p[i] < view.clipMin[i] || p[i] > view.clipMax[i]) inside = false;
        if (!inside) continue;
        float q[3] = {p[0], p[1], p[2]};
        if (displaced)
            for (int i = 0; i < 3; ++i) q[i] += displacements[3 * v + i] * view.displacementMultiplier;
        const std::array<float, 4> clip = Transform(all, q[0], q[1], q[2]);
        // Rejects points at or behind the eye before the division by w, which would mirror them
        // into the image. The image borders are not tested, so onScreen vertices may have
        // coordinates outside the width and height.
        if (clip[3] <= 1e-9f) continue;
        const double nx = clip[0] / clip[3], ny = clip[1] / clip[3];
        out.xy[2 * v] = static_cast<float>((nx / 2 + 0.5) * view.width);
        // Normalised y points up and image y down, hence the 1 minus: ny = 0.5 at height 600 gives
        // 150.
        out.xy[2 * v + 1] = static_cast<float>((1 - (ny / 2 + 0.5)) * view.height);
        out.onScreen[v] = 1;
    }
}

// A box must be small in both directions to be ignored, so a drag of 2 by 40 counts. The circle
// compares squares: an offset of (2, 2) gives 8, below 9, and is too small.
bool PickRegion::TooSmall() const {
    if (circle) {
        const long dx = bx - ax, dy = by - ay;
        return dx * dx + dy * dy < 9;
    }
    return std::abs(bx - ax) < 3 && std::abs(by - ay) < 3;
}

bool PickRegion::Contains(float x, float y) const {
    if (circle) {
        const double dx = x - ax, dy = y - ay, rx = bx - ax, ry = by - ay;
        return dx * dx + dy * dy <= rx * rx + ry * ry;
    }
    // The corners may come in any order, and points on the border count as inside.
    return x >= std::min(ax, bx) && x <= std::max(ax, bx) && y >= std::min(ay, by) && y <= std::max(ay, by);
}

PickedEntity FaceToPickedEntity(const FaceCandidate& candidate, bool flipped) {
    if (candidate.fromVolume) return {1, candidate.element, candidate.face};
    return {0, candidate.element, flipped ? 2 : 1};
}

PickResult SelectInRegion(const PickRegion& region, PickTarget target, const Lattisor::ILattisor* lib,
                          const ProjectedVertices& projected, const PickCandidates& candidates,
                          const std::vector<std::uint8_t>& visible, const std::array<double, 3>& d) {
    PickResult result;
    result.pickTarget = target;
    if (!lib || region.TooSmall()) return result;
    const std::size_t vertexCount = projected.onScreen.size();
    // Bad indices and vertices that were not projected count as outside, so an element with one
    // such node is not selected.
    auto inside = [&](std::int32_t v) {
        return v >= 0 && static_cast<std::size_t>(v) < vertexCount && projected.onScreen[v] &&
               region.Contains(projected.xy[2 * v], projected.xy[2 * v + 1]);
    };
    auto allInside = [&](const int* nodes, int count) {
        if (!nodes) return false;
        for (int k = 0; k < count; ++k)
            if (!inside(nodes[k])) return false;
        return true;
    };
    switch (BaseKind(target)) {
        case 1:
            for (std::size_t v = 0; v < vertexCount; ++v)
                if (inside(static_cast<std::int32_t>(v))) result.ids.push_back(static_cast<std::int32_t>(v));
            break;
        case 2: {
            const int count = lib->GetNumberOfLineElements();
            for (int i = 0; i < count; ++i)
                if (allInside(lib->GetLineElementDefinition(i), 2)) result.ids.push_back(i);
            break;
        }
        case 3: {
            const int count = lib->GetNumberOfSurfaceElements();
            for (int i = 0; i < count; ++i)
                if (allInside(lib->GetSurfaceElementDefinition(i), lib->GetSurfaceElementType(i) == 1 ? 4 : 3))
                    result.ids.push_back(i);
            break;
        }
        case 4: {
            const int count = lib->GetNumberOfVolumeElements();
            for (int i = 0; i < count; ++i) {
                const int type = lib->GetVolumeElementType(i);
                // Node counts by volume type: 8 for type 0, 6 for type 1, otherwise 4.
                if (allInside(lib->GetVolumeElementDefinition(i), type == 0 ? 8 : type == 1 ? 6 : 4))
                    result.ids.push_back(i);
            }
            break;
        }
        case 5:
            for (std::size_t c = 0; c < candidates.faceCandidates.size(); ++c) {
                const FaceCandidate& f = candidates.faceCandidates[c];
                // Candidates beyond the end of visible are treated as hidden, so an empty array
                // selects no faces.
                if (c >= visible.size() || !visible[c] || !allInside(f.nodes.data(), f.nodeCount)) continue;
                result.faces.push_back(FaceToPickedEntity(f, Dot(f.normal, d) > 0.0));
            }
            break;
        default: break;
    }
    return result;
}

std::int32_t PickedEntityIndex(PickTarget target, PickMethod method, std::int32_t c, const PickCandidates& candidates) {
    if (c < 0) return -1;
    // Points and lines pass through unchanged, so c must already be the vertex or line index.
    // Under propagation c is a face candidate for every target.
    if (method != PickMethod::FacePropagation && BaseKind(target) <= 2) return c;
    if (static_cast<std::size_t>(c) >= candidates.faceCandidates.size()) return -1;
    return candidates.faceCandidates[c].element;
}

// Propagation ignores hovered and d, because the region already stores its faces and sides;
// picking ignores the region.
PickResult BuildPickResult(PickTarget target, PickMethod method, std::int32_t hovered,
                           const PickCandidates& candidates, const PropagatedRegion& region,
                           const Lattisor::ILattisor* lib, const std::array<double, 3>& d) {
    PickResult result;
    result.pickTarget = target;
    const int base = BaseKind(target);
    const auto& faces = candidates.faceCandidates;
    if (method == PickMethod::FacePropagation) {
        if (base == 5) {
            for (std::size_t i = 0; i < region.faces.size(); ++i)
                result.faces.push_back(FaceToPickedEntity(faces[region.faces[i]], region.flipped[i] != 0));
        } else if (lib && (base == 1 || base == 3 || base == 4)) {
            const int limit = base == 1   ? lib->GetNumberOfVertexElements()
                              : base == 3 ? lib->GetNumberOfSurfaceElements()
                                          : lib->GetNumberOfVolumeElements();
            // Neighbouring faces share nodes, and a volume element can have several faces in the
            // region. The byte per element keeps each id once, in the order first reached. The
            // clamp keeps a negative count from turning into a huge size.
            std::vector<std::uint8_t> seen(static_cast<std::size_t>(std::max(limit, 0)), 0);
            auto add = [&](std::int32_t id) {
                if (id < 0 || id >= limit || seen[id]) return;
                seen[id] = 1;
                result.ids.push_back(id);
            };
            // For base 3 only surface candidates contribute and for base 4 only those from
            // volumes; for base 1 the nodes of both do.
            for (std::int32_t c : region.faces) {
                const FaceCandidate& f = faces[c];
                if (base == 1)
                    for (int k = 0; k < f.nodeCount; ++k) add(f.nodes[k]);
                else if ((base == 3) != f.fromVolume)
                    add(f.element);
            }
        }
        return result;
    }
    if (base == 5) {
        if (hovered >= 0 && static_cast<std::size_t>(hovered) < faces.size())
            result.faces.push_back(FaceToPickedEntity(faces[hovered], Dot(faces[hovered].normal, d) > 0.0));
        return result;
    }
    const std::int32_t id = PickedEntityIndex(target, method, hovered, candidates);
    if (id >= 0) result.ids.push_back(id);
    return result;
}

std::string PickTooltip(PickTarget target, PickMethod method, std::int32_t c, const PickCandidates& candidates,
                        const PropagatedRegion& region, const MeshData& mesh) {
    char text[128];
    if (method == PickMethod::FacePropagation) {
        std::snprintf(text, sizeof text, "%d faces", static_cast<int>(region.faces.size()));
        return text;
    }
    const std::int32_t h = PickedEntityIndex(target, method, c, candidates);
    if (h < 0) return {};
    // Falls back to the internal index when the mesh has no id stored for it.
    auto idOf = [h](const std::vector<std::int32_t>& ids) {
        return h < static_cast<std::int32_t>(ids.size()) ? ids[h] : h;
    };
    switch (target) {
        case PickTarget::Vertices: std::snprintf(text, sizeof text, "Vertex %d", idOf(mesh.vertexIds)); break;
        case PickTarget::Lines: std::snprintf(text, sizeof text, "Line %d", idOf(mesh.lineIds)); break;
        case PickTarget::Surfaces: std::snprintf(text, sizeof text, "Surface %d", idOf(mesh.surfaceIds)); break;
        case PickTarget::Volumes: std::snprintf(text, sizeof text, "Volume %d", idOf(mesh.volumeIds)); break;
        case PickTarget::Faces: {
            // Indexing with c is valid here because a non-negative h means PickedEntityIndex found
            // c within faceCandidates.
            const FaceCandidate& f = candidates.faceCandidates[c];
            if (f.fromVolume)
                std::snprintf(text, sizeof text, "Volume %d, face %d", idOf(mesh.volumeIds), f.face);
            else
                std::snprintf(text, sizeof text, "Surface %d", idOf(mesh.surfaceIds));
            break;
        }
        // Set targets have no text here and give an empty string.
        default: return {};
    }
    return text;
}
