// What a 3D view's pick mode decides without a window: the pickable faces and
// the geometry drawn into the pick image, which sets hold an entity, the face
// edge table and the growth of a smooth region of faces from the one under
// the cursor, the choice of the id nearest to the cursor in the read-back
// window, the projection of the vertices and the box and circle selection,
// and the result a click delivers.
//
// Positions are in overlay units with y downwards (as the mouse gives them);
// the pick image's rows count from the bottom, as OpenGL reads them.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "document/MeshData.h"
#include "views/Camera.h"
#include "views/PickTypes.h"

inline int BaseKind(PickTarget target) {
    const int t = static_cast<int>(target);
    return t >= 6 ? t - 5 : t;
}

// One pickable face: a surface element (face 1) or a boundary face of a
// volume element (its local face number from 1). The normal is the unit
// normal of the triangle of its first three nodes.
struct FaceCandidate {
    std::int32_t element = -1;
    std::int32_t face = 1;
    bool fromVolume = false;
    std::array<std::int32_t, 4> nodes{-1, -1, -1, -1};
    std::int32_t nodeCount = 0;
    std::array<double, 3> normal{};
};

// The face records: every surface element with a node list (when surfaces
// are shown), then every boundary face of the volume elements (when volumes
// are shown).
std::vector<FaceCandidate> CollectFaceCandidates(const Lattisor::ILattisor* library, bool surfaces, bool volumes);

// The camera a pick image was drawn for. Zero-filled, compared byte for byte.
struct PickView {
    float modelView[16];   // scene model-view (scale and target applied)
    float projection[16];
    float clipMin[3];
    float clipMax[3];
    float displacementMultiplier;
    std::int32_t width;
    std::int32_t height;
    std::int32_t geometryGeneration;
    std::int32_t pickTarget;

    PickView();
    bool SameAs(const PickView& other) const;
};

// From the viewer into the scene: the negated third row of the model-view,
// normalised when longer than 1e-12.
std::array<double, 3> ViewDirection(const PickView& view);

// Set keys of entitySets for face sets: a volume face element x 16 + 8 + face,
// a surface element side element x 16 + side (1 front, 2 back).
inline std::int64_t FaceSetKey(const PickedEntity& face) {
    return static_cast<std::int64_t>(face.element) * 16 + (face.kind == 1 ? 8 + face.face : face.face);
}

// Everything a pick mode draws into the pick image and maps back.
struct PickCandidates {
    std::vector<FaceCandidate> faceCandidates;
    std::vector<std::int32_t> triangleCandidates;  // per drawn triangle: its face candidate
    std::vector<std::int32_t> faceTriangles;       // three vertex indices per drawn triangle
    std::vector<std::int32_t> candidateEntities;   // per drawn point or line: vertex or line index
    std::vector<std::int32_t> candidateIndices;    // vertex indices of the drawn points or line pairs
    std::unordered_map<std::int64_t, std::vector<std::int32_t>> entitySets;  // entity key -> offered set ids
    std::vector<std::int32_t> edgeFaces, edgeRangeBegin, edgeRangeEnd;       // face edge table

    void Clear();
};

// Rebuilds the candidates of a pick mode (the window then sends the index
// lists to the graphics card). Nothing but an empty record without a mesh.
void PreparePickCandidates(PickCandidates& out, const MeshData* mesh, PickTarget target, PickMethod method,
                           bool showSurfaces, bool showVolumes, const PickSetFilter& setFilter);

// The window of the pick image read around the cursor (x, y) (overlay units,
// y down) in an image of W x H: columns x0..x1, rows y0..y1 counted from the
// bottom, inclusive; empty when x1 < x0 or y1 < y0.
struct PickReadWindow {
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    bool Empty() const { return x1 < x0 || y1 < y0; }
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};
PickReadWindow PickWindowAround(int x, int y, int width, int height);
// The primitive number under the cursor from the read window's RGBA bytes
// (rows bottom up): the non-zero pixel nearest to the cursor's pixel (x,
// H - 1 - y), the lower row then the left one on ties; -1 when all are 0.
std::int32_t ChooseNearestPickId(const std::uint8_t* rgba, const PickReadWindow& window, int x, int y,
                                 int height);

// The grown region of faces (face candidate indices in the order reached, the
// flip bit of each: its picked side is the one opposite to its normal).
struct PropagatedRegion {
    std::vector<std::int32_t> faces;
    std::vector<std::uint8_t> flipped;
    std::vector<std::int32_t> order;  // per candidate: its position in faces

    void Clear() {
        faces.clear();
        flipped.clear();
    }
    bool Contains(std::int32_t c) const {
        return c >= 0 && static_cast<std::size_t>(c) < order.size() &&
               static_cast<std::size_t>(order[c]) < faces.size() && faces[order[c]] == c;
    }
};

// Grows the region from seed over the faces that continue it about their
// shared edges within angleDegrees; at an edge of more than two faces only
// the face met first when turning about the edge through the side the
// region's oriented normal points to. positions: x, y, z per vertex.
void PropagateFaces(PropagatedRegion& region, const PickCandidates& candidates, const double* positions,
                    std::int32_t vertexCount, const std::array<double, 3>& viewDirection, double angleDegrees,
                    std::int32_t seed);
// Flips every bit of the region when candidate c is seen from the other side
// than its stored bit says.
void AlignPropagationToView(PropagatedRegion& region, const PickCandidates& candidates, std::int32_t c,
                            const std::array<double, 3>& viewDirection);

// The vertices in pick image coordinates (overlay units, y down), for those
// inside the clip box and in front of the eye.
struct ProjectedVertices {
    std::vector<float> xy;
    std::vector<std::uint8_t> onScreen;
};
void ProjectVertices(ProjectedVertices& out, const PickView& view, const std::vector<float>& positions,
                     const std::vector<float>& displacements);

// A box (corners a and b) or circle (centre a through b) drag.
struct PickRegion {
    bool circle = false;
    int ax = 0, ay = 0, bx = 0, by = 0;
    // Below 3 units in both directions (box) or a radius below 3 (circle).
    bool TooSmall() const;
    bool Contains(float x, float y) const;
};

// What a box or circle selects: vertices, line, surface or volume elements
// with all their vertices inside (wherever they lie in depth), or the visible
// face candidates with all nodes inside (visible: a byte per candidate; their
// side by the view direction).
PickResult SelectInRegion(const PickRegion& region, PickTarget target, const Lattisor::ILattisor* library,
                          const ProjectedVertices& projected, const PickCandidates& candidates,
                          const std::vector<std::uint8_t>& visible, const std::array<double, 3>& viewDirection);

// The result of a face candidate: a volume face (1, element, face), a
// surface element side (0, element, 1 + flipped).
PickedEntity FaceToPickedEntity(const FaceCandidate& candidate, bool flipped);

// The result of a click on the hovered candidate (ByPicking) or on the
// region (FacePropagation).
PickResult BuildPickResult(PickTarget target, PickMethod method, std::int32_t hoveredCandidate,
                           const PickCandidates& candidates, const PropagatedRegion& region,
                           const Lattisor::ILattisor* library, const std::array<double, 3>& viewDirection);

// The index a hovered candidate stands for: the vertex or line for points and
// lines, the element of a face candidate; -1 when none.
std::int32_t PickedEntityIndex(PickTarget target, PickMethod method, std::int32_t candidate,
                               const PickCandidates& candidates);

// The tooltip of a hovered entity (targets 1 to 5) with its element ID.
std::string PickTooltip(PickTarget target, PickMethod method, std::int32_t candidate,
                        const PickCandidates& candidates, const PropagatedRegion& region, const MeshData& mesh);
