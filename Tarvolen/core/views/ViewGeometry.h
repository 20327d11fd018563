// What a 3D view draws, as CPU arrays ready to be copied into graphics
// buffers: the vertex stream (one entry per mesh vertex: position and
// displacement, for nodes and edges) and the solid stream (one entry per
// corner of every face drawn lit, then the thick display's vertices: position,
// displacement and field value), with the index lists the draw passes use.
//
// The source is either the project mesh (through the mesh library) or, in
// result-geometry mode, the mesh a shown result carries (its elements all
// count as surface elements of 2, 3 or 4 corners). Faces share no corners in
// the solid stream, so a corner can carry a value of its own element and a
// field is not smoothed across elements unless asked.
//
// Work is split in two: Rebuild (the mesh, the shown result, the thick display
// or the join angle changed) makes every list; RefreshCase (the shown case,
// the deformation or the stress-at-nodes mode changed) re-derives the
// displacements and field values while the topology stays. Flags tell the
// window layer what to send to the graphics card: buffersDirty (something
// changed) and geometryDirty (positions and index lists changed too; without
// it only the three per-case streams are sent).
//
// The field's value range is kept per (field, stress-at-nodes mode): it spans
// all cases, so stepping through cases does not scan them again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/Results.h"
#include "outside/lattisor.h"

// The geometry of the thick display of shells and beams, made from the view's
// thick model (its filtered copy in `elements`); empty while nothing is drawn
// thick. Indices of the six lists are thick-vertex numbers; the solid stream
// shifts them.
struct ThickGeometry {
    ThickModel elements;
    std::vector<float> positions;           // x, y, z per thick vertex (undisplaced)
    std::vector<std::int32_t> sourceVertex;  // per thick vertex: the mesh vertex it was made from
    std::vector<std::int32_t> owner;         // per thick vertex: its shell face or beam in `elements`
    std::vector<std::uint8_t> isBeam;        // per thick vertex
    // Per thick vertex: shell 2 corner (bottom) or 2 corner + 1 (top); beam
    // end x (section value points) + value index of the ring point.
    std::vector<std::int32_t> valueSlot;
    std::vector<std::int32_t> shellTriangles, shellQuads, shellLines;
    // Per line of shellLines (empty: none): 1 when a joined neighbour face
    // draws the same line (it is drawn once; a highlight of the face alone
    // still has it).
    std::vector<std::uint8_t> shellLineShared;
    std::vector<std::int32_t> beamCapTriangles, beamSideQuads, beamLines;
    std::vector<std::int32_t> beamValuePoints;  // per beam: value points of its section profile
    std::vector<std::int32_t> weldIndex;        // per thick vertex: its weld group (empty: no welding)
    std::vector<std::uint8_t> surfaceDrawnThick;  // per surface element
    std::vector<std::uint8_t> lineDrawnThick;     // per line element

    std::size_t VertexCount() const { return sourceVertex.size(); }
};

// The mesh a result carries: four corner slots per element, the corner
// counts, the point coordinates.
struct ResultMeshRef {
    const std::vector<std::int32_t>* cornerIndices = nullptr;
    const std::vector<std::int32_t>* cornerCounts = nullptr;
    const std::vector<float>* points = nullptr;

    bool Exists() const { return cornerIndices && cornerCounts; }
};

// Whether a result mesh can be drawn: points exist, there is an element, the
// corner slots hold 4 entries per element, every corner count is 2, 3 or 4 and
// every used corner index lies in 0 .. point count - 1.
bool ResultMeshIsValid(const std::vector<std::int32_t>& cornerIndices, const std::vector<std::int32_t>& cornerCounts,
                       const std::vector<float>* points);
inline bool ResultMeshIsValid(const ResultMeshRef& mesh) {
    return mesh.Exists() && ResultMeshIsValid(*mesh.cornerIndices, *mesh.cornerCounts, mesh.points);
}

// The stress-at-nodes modes.
namespace StressAtNodes {
constexpr int Extrapolated = 0;
constexpr int Averaged = 1;
constexpr int ElementMaximum = 2;
constexpr int ElementMinimum = 3;
}  // namespace StressAtNodes

// The values of a field the colour range and the buffers use, all cases:
// element values (the minimum values in mode 3 when the field has them), or,
// in modes 0 and 1 when the field has values at further points of each
// element (its point values; the averaged ones in mode 1 when complete), those
// points' values, element by element, falling back to the element's own corner
// values where an element has no points.
template <class Visit>
void ForEachFieldValue(const FieldResult& field, int stressAtNodes, Visit&& visit) {
    const std::vector<float>& elementValues =
        stressAtNodes == StressAtNodes::ElementMinimum && !field.secondValues.empty() ? field.secondValues
                                                                                       : field.values;
    const std::size_t elements = field.elementNodeCounts.size();
    if (!field.pointValues.empty() && (stressAtNodes == StressAtNodes::Extrapolated ||
                                       stressAtNodes == StressAtNodes::Averaged)) {
        const std::vector<float>& points =
            stressAtNodes == StressAtNodes::Averaged && field.pointSecondValues.size() == field.pointValues.size()
                ? field.pointSecondValues
                : field.pointValues;
        if (elements > 0 && field.pointOffsets.size() == elements + 1) {
            const std::size_t cases = elementValues.size() / (4 * elements);
            const std::int64_t block = field.pointOffsets[elements];
            for (std::size_t k = 0; k < cases; ++k)
                for (std::size_t e = 0; e < elements; ++e) {
                    const std::int64_t first = field.pointOffsets[e], last = field.pointOffsets[e + 1];
                    if (first != last) {
                        for (std::int64_t j = first; j < last; ++j) {
                            const std::int64_t at = static_cast<std::int64_t>(k) * block + j;
                            if (at >= 0 && static_cast<std::size_t>(at) < points.size()) visit(points[at]);
                        }
                    } else {
                        const std::int32_t count = field.elementNodeCounts[e];
                        for (std::int32_t c = 0; c < count && c < 4; ++c) visit(elementValues[(k * elements + e) * 4 + c]);
                    }
                }
            return;
        }
    }
    for (float v : elementValues) visit(v);
}

// The finite range of a field's values for a mode: (minimum, maximum) of the
// visited values, NaN and infinities ignored; (v, v + 1) when all are equal and
// (0, 1) when there is none, so that a colour range always has width.
void ComputeFieldRange(const FieldResult& field, int stressAtNodes, float& minimum, float& maximum);

// Everything a rebuild reads. Pointers are borrowed for the call.
struct GeometrySource {
    const Lattisor::ILattisor* library = nullptr;  // the project mesh, or null
    // The shown result's own mesh, when it is valid (result-geometry mode);
    // geometry is the object its points belong to.
    ResultMeshRef resultMesh;
    const ResultGeometry* resultGeometry = nullptr;
    // The shown field (its value range is written into it), or null.
    FieldResult* field = nullptr;
    // The deformation to apply and its case, or null. It is applied only when
    // its geometry is the one the view draws on: the field's when a field is
    // shown.
    const DeformationData* deformation = nullptr;
    int deformationCase = 0;
    int caseIndex = 0;
    int stressAtNodes = StressAtNodes::Extrapolated;
    double thickJoinAngle = 45.0;  // degrees
    const ThickGeometry* thick = nullptr;
    // Boundary faces of the volume elements (3 and 4 vertex indices per face).
    const std::vector<std::int32_t>* boundaryTriangles = nullptr;
    const std::vector<std::int32_t>* boundaryQuads = nullptr;

    bool ResultGeometryMode() const { return ResultMeshIsValid(resultMesh); }
};

class ViewGeometry {
public:
    // ---- The vertex stream ----------------------------------------------------
    std::vector<float> vertexPositions;      // x, y, z per vertex
    std::vector<float> vertexDisplacements;  // x, y, z per vertex
    float maxDisplacement = 0.0f;            // longest displacement of the shown case
    std::vector<std::int32_t> allPointIndices;
    std::vector<std::int32_t> freeVertexIndices;    // vertices no element uses (vertex elements)
    std::vector<std::int32_t> lineNodeIndices;      // two per line element
    std::vector<std::int32_t> surfaceNodeIndices;   // corners of every surface element
    std::vector<std::int32_t> volumeNodeIndices;    // vertices used by a volume element, ascending
    std::vector<std::int32_t> lineSegmentIndices;   // pairs: line elements not drawn thick
    std::vector<std::int32_t> surfaceEdgeIndices;   // pairs: edges of surface elements not drawn thick
    std::vector<std::int32_t> boundaryEdgeIndices;  // pairs: edges of the volume boundary faces
    std::vector<std::int32_t> volumeEdgeIndices;    // pairs: every volume element edge, filled on demand
    bool volumeEdgesStale = false;

    // ---- The solid stream -----------------------------------------------------
    std::vector<float> solidPositions;
    std::vector<float> solidDisplacements;
    std::vector<float> solidFieldValues;
    std::vector<std::int32_t> surfaceTriangles, surfaceQuads;  // surface elements not drawn thick
    std::vector<std::int32_t> resultLines;                     // 2-corner elements of a result mesh
    std::vector<std::int32_t> boundaryTriangleFaces, boundaryQuadFaces;
    std::int32_t thickVertexBase = 0;
    std::vector<std::int32_t> thickShellTriangles, thickShellQuads, thickShellLines;
    std::vector<std::int32_t> beamCapTriangles, beamSideQuads, beamLines;

    // ---- State ---------------------------------------------------------------
    bool resultGeometryMode = false;
    bool buffersDirty = false;
    bool geometryDirty = false;
    // Increased by every rebuild and case refresh (the pick image compares it).
    std::int32_t geometryGeneration = 0;

    // Makes every list from the source; nothing without a mesh library object
    // and without a result mesh (the lists stay as they were).
    void Rebuild(const GeometrySource& source);
    // Re-derives displacements and field values for the source's case; the
    // topology stays. Nothing without a mesh library object or result mesh.
    void RefreshCase(const GeometrySource& source);
    // Fills volumeEdgeIndices when stale: every distinct edge of the volume
    // elements of the library (shown when faces are hidden). Returns whether it
    // was refilled.
    bool RefillVolumeEdges(const Lattisor::ILattisor* library);

    // Bytes the arrays of both streams hold (what the graphics buffers take).
    std::size_t ByteSize() const;

private:
    void UpdateVertexArrays(const GeometrySource& source);
    void CompileSolidFaceBuffers(const GeometrySource& source);
    // The field range, computed when the field or the mode changed.
    void UpdateFieldRange(const GeometrySource& source);

    const FieldResult* rangeField_ = nullptr;
    int rangeMode_ = -1;
    std::size_t rangeValueCount_ = 0;
};

// The points of the drawn point set, in the order fitting and clipping visit
// them: the corners of a valid result mesh element by element (shared points
// once per element), else every vertex of the library, else none.
template <class Visit>
void ForEachDrawnPoint(const ResultMeshRef& resultMesh, const Lattisor::ILattisor* library, Visit&& visit) {
    if (ResultMeshIsValid(resultMesh)) {
        const auto& corners = *resultMesh.cornerIndices;
        const auto& points = *resultMesh.points;
        const std::size_t elements = resultMesh.cornerCounts->size();
        for (std::size_t e = 0; e < elements; ++e)
            for (std::int32_t c = 0; c < (*resultMesh.cornerCounts)[e]; ++c) {
                const std::size_t p = static_cast<std::size_t>(corners[e * 4 + c]) * 3;
                visit(points[p], points[p + 1], points[p + 2]);
            }
        return;
    }
    if (!library) return;
    const int count = library->GetNumberOfVertexElements();
    const double* xyz = library->GetVertexElementsDefinition();
    if (!xyz) return;
    for (int v = 0; v < count; ++v)
        visit(static_cast<float>(xyz[3 * v]), static_cast<float>(xyz[3 * v + 1]), static_cast<float>(xyz[3 * v + 2]));
}

// Boundary faces of all volume elements of a library as vertex lists (3 per
// triangle, 4 per quadrilateral, in the face tables' order); both emptied first.
void CollectBoundaryFaces(const Lattisor::ILattisor* library, std::vector<std::int32_t>& triangles,
                          std::vector<std::int32_t>& quads);
