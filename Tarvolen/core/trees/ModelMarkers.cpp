/*
 * Builds highlights and overlay markers for constraints, multi-point constraints, forces and
 * pressures. Each builder reads the vertex coordinates through Vertices, gives an empty result
 * when there are none, resolves its definition to library indices and skips those that fail the
 * range check. Pressure faces go through FaceCorners and AddFace, where the corner order decides
 * the arrow's direction. The coordinates are borrowed from the mesh library, so the mesh must stay
 * unchanged while a builder runs.
 */
#include "trees/ModelMarkers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "document/MeshData.h"
#include "document/ModelResolution.h"
#include "document/VolumeBoundary.h"

namespace {

using Point = std::array<double, 3>;

// The vertex coordinates, or none.
struct Vertices {
    // Points into the library's array, three numbers per vertex; not owned.
    const double* xyz = nullptr;
    int count = 0;

    explicit Vertices(const MeshData& mesh) {
        if (!mesh.library) return;
        xyz = mesh.library->GetVertexElementsDefinition();
        // The count stays 0 without coordinates. Call At only after Valid, as At does not check
        // its index.
        count = xyz ? mesh.library->GetNumberOfVertexElements() : 0;
    }
    bool Valid(int index) const { return xyz && index >= 0 && index < count; }
    Point At(int index) const { return {xyz[3 * index], xyz[3 * index + 1], xyz[3 * index + 2]}; }
};

void Copy(const Point& p, std::array<double, 3>& out) { out = p; }

// Bit 0 gives '1' and bit 5 gives '6': mask 5 becomes "13" and mask 63 becomes "123456".
std::string DofDigits(int mask) {
    std::string digits;
    for (int bit = 0; bit < 6; ++bit)
        if (mask & (1 << bit)) digits += static_cast<char>('1' + bit);
    return digits;
}

// The corners of a face, or none when it names no face of the mesh.
std::vector<int> FaceCorners(const Lattisor::ILattisor& library, int source, int element, int face) {
    std::vector<int> corners;
    if (source == 0) {
        // Source 0 means a surface element, whose face number names one of its two sides.
        if (element < 0 || element >= library.GetNumberOfSurfaceElements() || (face != 1 && face != 2)) return {};
        const int* def = library.GetSurfaceElementDefinition(element);
        if (!def) return {};
        const int n = library.GetSurfaceElementType(element) == 1 ? 4 : 3;
        corners.assign(def, def + n);
        // Side 2 is the same face seen from behind. Keeping the first corner and reversing the
        // rest turns 0,1,2,3 into 0,3,2,1, which flips the normal computed in AddFace.
        if (face == 2) std::reverse(corners.begin() + 1, corners.end());
        return corners;
    }
    if (source == 1) {
        if (element < 0 || element >= library.GetNumberOfVolumeElements()) return {};
        const int type = library.GetVolumeElementType(element);
        // The type is checked first because the face count is looked up by it.
        if (type < 0 || type > 2 || face < 1 || face > VolumeElementFaceCount(type)) return {};
        const int* def = library.GetVolumeElementDefinition(element);
        if (!def) return {};
        std::int32_t nodes[4] = {-1, -1, -1, -1};
        // Face numbers count from 1 here, but the node lookup counts from 0.
        const int n = GetVolumeElementFaceNodes(type, def, face - 1, nodes);
        corners.assign(nodes, nodes + n);
    }
    return corners;
}

void AddFace(ModelMarkers& out, const MeshData& mesh, const Vertices& vertices, int source, int element, int face,
             double value) {
    const std::vector<int> corners = FaceCorners(*mesh.library, source, element, face);
    if (corners.size() < 3) return;
    // One bad corner drops the whole face, before anything has been added to out.
    for (int c : corners)
        if (!vertices.Valid(c)) return;
    out.faces.push_back({source, element, face});
    // A zero pressure still highlights its face, but has no arrow.
    if (value == 0.0) return;
    Point centre{0, 0, 0};
    for (int c : corners)
        for (int k = 0; k < 3; ++k) centre[k] += vertices.At(c)[k] / corners.size();
    const Point p0 = vertices.At(corners[0]), p1 = vertices.At(corners[1]), p2 = vertices.At(corners[2]),
                pl = vertices.At(corners.back());
    // The normal is the cross product of the two diagonals, which also suits a quad that is not
    // flat. For a triangle the last corner is p2, so b is an edge and the product still points to
    // the same side.
    const Point a{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const Point b{pl[0] - p1[0], pl[1] - p1[1], pl[2] - p1[2]};
    const Point n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A face without area has no direction to draw, and dividing by its length would fail. Written
    // this way the test also rejects NaN.
    if (!(length > 0)) return;
    OverlayArrow arrow;
    Copy(centre, arrow.origin);
    // Dividing by the length makes the normal a unit vector, so the arrow is |value| long. A face
    // in the xy plane with normal +z and value 3 gets (0, 0, -3).
    for (int k = 0; k < 3; ++k) arrow.vector[k] = -value * n[k] / length;
    arrow.positive = value > 0;
    out.overlays.arrows.push_back(arrow);
}

}  // namespace

ModelMarkers ConstraintMarkers(const ConstraintDef& constraint, const MeshData& mesh) {
    ModelMarkers out;
    const Vertices vertices(mesh);
    if (!vertices.xyz) return out;
    for (const ConstraintRow& row : constraint.rows) {
        // Resolving a constraint of one row keeps the rows apart, so each gets its own label. A
        // vertex held by several rows is added to the highlights for each of them.
        const ConstraintDef single(constraint.name, {row});
        std::vector<int> nodes;
        for (const auto& [node, mask] : ResolveConstraintNodes(single, mesh))
            if (vertices.Valid(node)) nodes.push_back(node);
        if (nodes.empty()) continue;
        out.vertices.insert(out.vertices.end(), nodes.begin(), nodes.end());
        Point centre{0, 0, 0};
        for (int node : nodes)
            for (int k = 0; k < 3; ++k) centre[k] += vertices.At(node)[k] / nodes.size();
        // The label sits on a real vertex, because the centroid of a curved or ring-shaped row may
        // lie off the mesh.
        int nearest = nodes.front();
        double best = -1;
        for (int node : nodes) {
            const Point p = vertices.At(node);
            const double d = (p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                             (p[2] - centre[2]) * (p[2] - centre[2]);
            // A negative best means no vertex has been measured yet. On equal distances the
            // earlier vertex stays.
            if (best < 0 || d < best) best = d, nearest = node;
        }
        OverlayLabel label;
        Copy(vertices.At(nearest), label.point);
        label.text = DofDigits(row.dofMask);
        out.overlays.labels.push_back(label);
    }
    return out;
}

ModelMarkers MpcMarkers(const MpcDef& mpc, const MeshData& mesh) {
    ModelMarkers out;
    const Vertices vertices(mesh);
    if (!vertices.xyz) return out;
    for (int slave : GetMpcSlaveNodes(mpc, mesh))
        if (vertices.Valid(slave)) out.vertices.push_back(slave);
    const int master = GetMpcMasterNode(mpc, mesh);
    // Without a valid master the slaves stay highlighted, but there are no lines and no label.
    if (!vertices.Valid(master)) return out;
    // out.vertices holds only slaves at this point. The master is appended after the loop, as
    // otherwise it would get a line to itself.
    for (int slave : out.vertices) {
        OverlayLine line;
        Copy(vertices.At(master), line.from);
        Copy(vertices.At(slave), line.to);
        out.overlays.lines.push_back(line);
    }
    OverlayLabel label;
    Copy(vertices.At(master), label.point);
    // tieRotations matters only when the type is not Average.
    label.text = mpc.type == MpcDef::Average ? "average" : mpc.tieRotations ? "rigid" : "rigid, rotations free";
    out.overlays.labels.push_back(label);
    out.vertices.push_back(master);
    return out;
}

ModelMarkers ForceMarkers(const ForceDef& force, const MeshData& mesh) {
    ModelMarkers out;
    const Vertices vertices(mesh);
    if (!vertices.xyz) return out;
    for (const NodalForce& f : ResolveNodalForces(force, mesh)) {
        if (!vertices.Valid(f.node)) continue;
        out.vertices.push_back(f.node);
        for (int part = 0; part < 2; ++part) {
            // Components 0-2 are the force and 3-5 the moment, so one node can give two arrows.
            const double* c = f.components + 3 * part;
            if (c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0) continue;
            OverlayArrow arrow;
            Copy(vertices.At(f.node), arrow.origin);
            std::copy(c, c + 3, arrow.vector.begin());
            arrow.moment = part == 1;
            out.overlays.arrows.push_back(arrow);
        }
    }
    return out;
}

ModelMarkers PressureMarkers(const PressureDef& pressure, const MeshData& mesh) {
    ModelMarkers out;
    const Vertices vertices(mesh);
    if (!vertices.xyz) return out;
    // Coordinates exist only when the library does, so the pointer needs no test of its own.
    const Lattisor::ILattisor& library = *mesh.library;
    for (const PressureRow& row : pressure.rows) {
        if (row.targetKind == PressureRow::FaceSet) {
            const auto found = mesh.faceSets.sets.find(row.faceSetId);
            if (found == mesh.faceSets.sets.end() || found->second.setIndex < 0) continue;
            const int index = found->second.setIndex;
            for (int i = 0; i < library.GetNumberOfFacesInSet(index); ++i)
                AddFace(out, mesh, vertices, library.GetFaceSetFaceSource(index, i),
                        library.GetFaceSetFaceElement(index, i), library.GetFaceSetFaceNumber(index, i), row.value);
            continue;
        }
        // The row names an element by ID; its position in surfaceIds serves as the library index.
        // An unknown ID skips only this row.
        const auto it = std::find(mesh.surfaceIds.begin(), mesh.surfaceIds.end(), row.surfaceElementId);
        if (it == mesh.surfaceIds.end()) continue;
        AddFace(out, mesh, vertices, 0, static_cast<int>(it - mesh.surfaceIds.begin()), row.side, row.value);
    }
    return out;
}
