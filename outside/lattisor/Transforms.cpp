// Vertex transforms (scale, translate, rotate, mirror) and the element-set
// mirrors that keep element orientation.
//
// Every transform moves each vertex it is given once, however often it is
// listed, and elements follow their vertices. A map that reverses handedness
// (a mirror, or a scaling whose factors multiply to a negative number) turns
// elements inside out; the set mirrors and such scalings therefore reorder
// the vertices of every surface and volume element whose vertices all moved,
// so that volumes stay positive and the front side of a surface element is
// the mirror image of its old front side. MirrorVertexElements moves
// positions only, as its callers rely on.
#include "Geometry.h"
#include "Mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace Lattisor::detail {

namespace {

// New local order of the vertices of a reoriented element: new local i is
// old local kReversed...[i]. The first vertex stays first.
constexpr int kReversedTria[4] = {0, 2, 1, -1};
constexpr int kReversedQuad[4] = {0, 3, 2, 1};
constexpr int kReversedVolume[3][8] = {
    {0, 3, 2, 1, 4, 7, 6, 5},    // brick: bottom and top loops reversed
    {0, 2, 1, 3, 5, 4, -1, -1},  // wedge
    {0, 2, 1, 3, -1, -1, -1, -1},  // tetrahedron
};

// For each volume type, the new number of each old face after reordering,
// found by matching the vertex sets of the faces, so that a face set keeps
// naming the same face.
struct FaceRenumbering {
    int newNumber[3][6] = {};
    FaceRenumbering() {
        for (int t = 0; t < 3; ++t)
            for (int f = 0; f < kVolumeFaces[t]; ++f) {
                auto sortedFace = [&](int face, const int* perm) {
                    std::array<int, 4> v{};
                    for (int i = 0; i < 4; ++i) {
                        const int local = kVolumeFaceVertices[t][face][i];
                        v[i] = local < 0 ? -1 : (perm ? perm[local] : local);
                    }
                    std::sort(v.begin(), v.end());
                    return v;
                };
                const auto old = sortedFace(f, nullptr);
                for (int g = 0; g < kVolumeFaces[t]; ++g)
                    if (sortedFace(g, kReversedVolume[t]) == old) newNumber[t][f] = g + 1;
            }
    }
};

const FaceRenumbering& faceRenumbering() {
    static const FaceRenumbering table;
    return table;
}

// The surface and volume elements whose vertices all moved.
struct Reorientation {
    std::vector<char> surfaces;
    std::vector<char> volumes;
    bool any = false;
};

Reorientation planReorientation(const MeshData& d, const std::vector<char>& moved) {
    Reorientation plan;
    plan.surfaces.assign(d.surfaces.size(), 0);
    plan.volumes.assign(d.volumes.size(), 0);
    auto allMoved = [&](const auto& nodes, int n) {
        for (int i = 0; i < n; ++i)
            if (!moved[nodes[i]]) return false;
        return true;
    };
    for (std::size_t e = 0; e < d.surfaces.size(); ++e)
        if (allMoved(d.surfaces[e], surfaceVertexCount(d.surfaces[e]))) plan.surfaces[e] = plan.any = true;
    for (std::size_t e = 0; e < d.volumes.size(); ++e)
        if (allMoved(d.volumes[e], volumeVertexCount(d.volumes[e]))) plan.volumes[e] = plan.any = true;
    return plan;
}

// Cannot fail: reorders in place and re-sorts the face sets whose volume
// face numbers changed.
void reorient(MeshData& d, const Reorientation& plan) noexcept {
    if (!plan.any) return;
    for (std::size_t e = 0; e < d.surfaces.size(); ++e) {
        if (!plan.surfaces[e]) continue;
        const SurfaceNodes old = d.surfaces[e];
        const int* perm = surfaceType(old) == 0 ? kReversedTria : kReversedQuad;
        for (int i = 0, n = surfaceVertexCount(old); i < n; ++i) d.surfaces[e][i] = old[perm[i]];
    }
    for (std::size_t e = 0; e < d.volumes.size(); ++e) {
        if (!plan.volumes[e]) continue;
        const VolumeNodes old = d.volumes[e];
        const int t = volumeType(old);
        for (int i = 0; i < kVolumeVertices[t]; ++i) d.volumes[e][i] = old[kReversedVolume[t][i]];
    }
    // A surface element's sides keep their numbers: its new front is the
    // mirror image of its old front. Volume faces are renumbered.
    const auto& table = faceRenumbering();
    const int volume = static_cast<int>(FACE_ITEM_SOURCE::VOLUME);
    for (auto& faces : d.faceSets) {
        bool changed = false;
        for (Face& f : faces)
            if (f.source == volume && plan.volumes[f.element]) {
                f.number = table.newNumber[volumeType(d.volumes[f.element])][f.number - 1];
                changed = true;
            }
        if (changed) std::sort(faces.begin(), faces.end());
    }
}

// The flagged vertices, ascending.
std::vector<int> flaggedVertices(const std::vector<char>& flags) {
    std::vector<int> which;
    for (std::size_t v = 0; v < flags.size(); ++v)
        if (flags[v]) which.push_back(static_cast<int>(v));
    return which;
}

// Moves the listed vertices (ascending, each once) to map(point). All new
// positions are computed and checked before anything is written; with
// `reorientElements` the elements whose vertices all moved are reordered as
// well. Without it the work is that of the list alone, so that callers moving
// a few vertices of a large mesh many times over (copies repeated as
// instances) do not pay for the whole mesh each time.
template <class Map>
void moveVertices(MeshData& d, const std::vector<int>& which, Map&& map, bool reorientElements) {
    std::vector<Vec3> to;
    to.reserve(which.size());
    for (int v : which) {
        const Vec3 p = map(toVec(d.coords.data() + 3 * static_cast<std::size_t>(v)));
        if (!finite(p)) refuse(cat("the new position of vertex ", v, " would not be finite"));
        to.push_back(p);
    }
    Reorientation plan;
    if (reorientElements) {
        std::vector<char> moved(static_cast<std::size_t>(d.count(kVertex)), 0);
        for (int v : which) moved[static_cast<std::size_t>(v)] = 1;
        plan = planReorientation(d, moved);
    }
    for (std::size_t i = 0; i < which.size(); ++i) {
        double* p = d.coords.data() + 3 * static_cast<std::size_t>(which[i]);
        p[0] = to[i].x;
        p[1] = to[i].y;
        p[2] = to[i].z;
    }
    reorient(d, plan);
}

void requireFinite(std::initializer_list<double> values, const char* what) {
    for (double v : values)
        if (!std::isfinite(v)) refuse(cat("the ", what, " are not all finite"));
}

// Reflection across the plane through o with unit normal n.
auto mirrorMap(const Vec3& o, const Vec3& n) {
    return [o, n](const Vec3& p) { return p - (2.0 * dot(p - o, n)) * n; };
}

Vec3 planeOrigin(double x, double y, double z) {
    requireFinite({x, y, z}, "plane origin coordinates");
    return {x, y, z};
}

// Cosine and sine of an angle in degrees, exact at multiples of 90 degrees so
// that quarter turns and their repeats land exactly.
void cosSinDegrees(double degrees, double& c, double& s) {
    double a = std::fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    if (a == 0.0) {
        c = 1, s = 0;
    } else if (a == 90.0) {
        c = 0, s = 1;
    } else if (a == 180.0) {
        c = -1, s = 0;
    } else if (a == 270.0) {
        c = 0, s = -1;
    } else {
        const double r = a * (std::numbers::pi / 180.0);
        c = std::cos(r);
        s = std::sin(r);
    }
}

int scaleVertices(MeshData& d, const std::vector<char>& moved, double sx, double sy, double sz, double ox,
                  double oy, double oz) {
    requireFinite({sx, sy, sz}, "scale factors");
    requireFinite({ox, oy, oz}, "origin coordinates");
    if (sx == 0 || sy == 0 || sz == 0) {
        // A zero factor flattens every element it touches; vertices that no
        // element uses may still be projected that way.
        const std::vector<char> used = d.usedVertices();
        for (int v = 0, n = d.count(kVertex); v < n; ++v)
            if (moved[v] && used[v])
                refuse(cat("a scale factor of zero would flatten the elements using vertex ", v));
    }
    // A negative product reverses handedness, like a mirror.
    const bool reverses = ((sx < 0) != (sy < 0)) != (sz < 0);
    const Vec3 o{ox, oy, oz};
    moveVertices(
        d, flaggedVertices(moved),
        [&](const Vec3& p) { return Vec3{o.x + sx * (p.x - o.x), o.y + sy * (p.y - o.y), o.z + sz * (p.z - o.z)}; },
        reverses);
    return 0;
}

}  // namespace

// ---- Checks shared with the set operations ------------------------------------

std::vector<int> Mesh::listedVertexList(const int* indices, int count) const {
    checkList(indices, count, "vertex element indices");
    std::vector<int> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        checkElement(kVertex, indices[i], "entry", i);
        list.push_back(indices[i]);
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

std::vector<char> Mesh::listedVertices(const int* indices, int count) const {
    checkList(indices, count, "vertex element indices");
    std::vector<char> flags(static_cast<std::size_t>(d_.count(kVertex)), 0);
    for (int i = 0; i < count; ++i) {
        checkElement(kVertex, indices[i], "entry", i);
        flags[indices[i]] = 1;
    }
    return flags;
}

std::vector<char> Mesh::setListVertices(const int* const lists[4], const int counts[4]) const {
    static const char* const what[4] = {"vertex set indices", "line set indices", "surface set indices",
                                        "volume set indices"};
    for (int k = 0; k < 4; ++k) {
        checkList(lists[k], counts[k], what[k]);
        for (int i = 0; i < counts[k]; ++i) checkSet(static_cast<Kind>(k), lists[k][i]);
    }
    std::vector<char> flags(static_cast<std::size_t>(d_.count(kVertex)), 0);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < counts[k]; ++i)
            for (int e : d_.sets[k][lists[k][i]]) d_.forEachVertex(static_cast<Kind>(k), e, [&](int v) { flags[v] = 1; });
    return flags;
}

// ---- Vertex transforms ---------------------------------------------------------

int Mesh::ScaleVertexElements(double sx, double sy, double sz, double ox, double oy, double oz,
                              const int* vertexIndices, int count) {
    return change("ScaleVertexElements", 1,
                  [&] { return scaleVertices(d_, listedVertices(vertexIndices, count), sx, sy, sz, ox, oy, oz); });
}

int Mesh::ScaleVertexElements(double sx, double sy, double sz, double ox, double oy, double oz,
                              int vertexElementSet) {
    return change("ScaleVertexElements", 1, [&] {
        std::vector<char> moved(static_cast<std::size_t>(d_.count(kVertex)), vertexElementSet == -1 ? 1 : 0);
        if (vertexElementSet != -1) {
            checkSet(kVertex, vertexElementSet);
            for (int v : d_.sets[kVertex][vertexElementSet]) moved[v] = 1;
        }
        return scaleVertices(d_, moved, sx, sy, sz, ox, oy, oz);
    });
}

int Mesh::TranslateVertexElements(double tx, double ty, double tz, const int* vertexIndices, int count) {
    return change("TranslateVertexElements", 1, [&] {
        requireFinite({tx, ty, tz}, "translation components");
        const Vec3 t{tx, ty, tz};
        moveVertices(d_, listedVertexList(vertexIndices, count), [&](const Vec3& p) { return p + t; }, false);
        return 0;
    });
}

int Mesh::RotateVertexElements(double px, double py, double pz, double dx, double dy, double dz,
                               double angleDegrees, const int* vertexIndices, int count) {
    return change("RotateVertexElements", 1, [&] {
        requireFinite({px, py, pz}, "axis point coordinates");
        const Vec3 k = unitOf(Vec3{dx, dy, dz}, "the axis direction");
        requireFinite({angleDegrees}, "angle");
        const std::vector<int> moved = listedVertexList(vertexIndices, count);
        double c, s;
        cosSinDegrees(angleDegrees, c, s);
        const Vec3 a{px, py, pz};
        // Rodrigues' rotation about the unit axis k through a.
        moveVertices(
            d_, moved,
            [&](const Vec3& p) {
                const Vec3 v = p - a;
                return a + c * v + s * cross(k, v) + (dot(k, v) * (1 - c)) * k;
            },
            false);
        return 0;
    });
}

int Mesh::MirrorVertexElements(double ox, double oy, double oz, double nx, double ny, double nz,
                               const int* vertexIndices, int count) {
    return change("MirrorVertexElements", 1, [&] {
        const Vec3 o = planeOrigin(ox, oy, oz);
        const Vec3 n = unitOf(Vec3{nx, ny, nz}, "the plane normal");
        moveVertices(d_, listedVertexList(vertexIndices, count), mirrorMap(o, n), false);
        return 0;
    });
}

// ---- Set mirrors ---------------------------------------------------------------

int Mesh::mirrorSets(const char* operation, const int* const lists[4], const int counts[4], const double plane[6]) {
    return change(operation, 1, [&] {
        const std::vector<char> moved = setListVertices(lists, counts);
        const Vec3 o = planeOrigin(plane[0], plane[1], plane[2]);
        const Vec3 n = unitOf(Vec3{plane[3], plane[4], plane[5]}, "the plane normal");
        moveVertices(d_, flaggedVertices(moved), mirrorMap(o, n), true);
        return 0;
    });
}

int Mesh::MirrorSurfaceElementSet(int setIndex, double ox, double oy, double oz, double nx, double ny, double nz) {
    const int* lists[4] = {nullptr, nullptr, &setIndex, nullptr};
    const int counts[4] = {0, 0, 1, 0};
    const double plane[6] = {ox, oy, oz, nx, ny, nz};
    return mirrorSets("MirrorSurfaceElementSet", lists, counts, plane);
}

int Mesh::MirrorVolumeElementSet(int setIndex, double ox, double oy, double oz, double nx, double ny, double nz) {
    const int* lists[4] = {nullptr, nullptr, nullptr, &setIndex};
    const int counts[4] = {0, 0, 0, 1};
    const double plane[6] = {ox, oy, oz, nx, ny, nz};
    return mirrorSets("MirrorVolumeElementSet", lists, counts, plane);
}

int Mesh::MirrorElementSets(int numVertexSets, const int* vertexSets, int numLineSets, const int* lineSets,
                            int numSurfaceSets, const int* surfaceSets, int numVolumeSets, const int* volumeSets,
                            double ox, double oy, double oz, double nx, double ny, double nz) {
    const int* lists[4] = {vertexSets, lineSets, surfaceSets, volumeSets};
    const int counts[4] = {numVertexSets, numLineSets, numSurfaceSets, numVolumeSets};
    const double plane[6] = {ox, oy, oz, nx, ny, nz};
    return mirrorSets("MirrorElementSets", lists, counts, plane);
}

}  // namespace Lattisor::detail
