/*
 * Turns a mesh, the shown field and a deformation into the flat arrays a 3D view draws. A rebuild
 * first fills the vertex arrays, then derives the index lists by checking mesh indices against the
 * vertex count, and last compiles the solid stream, which copies positions and displacements out
 * of the vertex arrays. A case refresh repeats the first and last of these steps and leaves the
 * node and edge lists alone. Field values reach the solid stream through a chain of fallbacks: the
 * element's own corner value, then point values or smoothed values where they fit. The field range
 * must be known before that, because its minimum fills in for missing values.
 */
#include "views/ViewGeometry.h"

#include "views/ResultDisplay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "document/VolumeBoundary.h"

bool ResultMeshIsValid(const std::vector<std::int32_t>& cornerIndices, const std::vector<std::int32_t>& cornerCounts,
                       const std::vector<float>* points) {
    if (!points || cornerCounts.empty()) return false;
    const std::size_t elements = cornerCounts.size();
    // Checked before the loop, since the loop reads slot e * 4 + c without a bound of its own.
    if (cornerIndices.size() < elements * 4) return false;
    const std::int64_t pointCount = static_cast<std::int64_t>(points->size() / 3);
    for (std::size_t e = 0; e < elements; ++e) {
        const std::int32_t count = cornerCounts[e];
        if (count < 2 || count > 4) return false;
        // Only the used slots are checked, so the fourth slot of a triangle may hold anything;
        // readers must stop at the corner count.
        for (std::int32_t c = 0; c < count; ++c) {
            const std::int32_t p = cornerIndices[e * 4 + c];
            if (p < 0 || p >= pointCount) return false;
        }
    }
    return true;
}

void ComputeFieldRange(const FieldResult& field, int stressAtNodes, float& minimum, float& maximum) {
    // The bounds start crossed, so the first finite value replaces both, and they are still
    // crossed afterwards only if no finite value was visited.
    float lo = FLT_MAX, hi = -FLT_MAX;
    ForEachFieldValue(field, stressAtNodes, [&](float v) {
        // An infinity let through would become a bound and leave no usable scale for the finite
        // values.
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    });
    if (lo > hi) lo = hi = 0.0f;
    // One repeated value gets a width; a range too wide for a float has no
    // width to map colours over either and becomes (0, 1).
    EnsureColourRangeWidth(lo, hi);
    minimum = lo;
    maximum = hi;
}

namespace {

// The mesh the lists are made from: the library or a result mesh.
class ElementSource {
public:
    // Constructing this validates the whole result mesh, element by element, so make one per
    // operation and not one per element. It keeps a pointer into the source, which must outlive
    // it. An invalid result mesh falls back to the library.
    explicit ElementSource(const GeometrySource& source)
        : library_(source.library), result_(source.ResultGeometryMode() ? &source.resultMesh : nullptr) {}

    bool ResultMode() const { return result_ != nullptr; }
    // Has to be true before the other methods are called: without a result mesh they use the
    // library pointer unchecked.
    bool Usable() const { return result_ || library_; }

    int SurfaceCount() const {
        if (result_) return static_cast<int>(result_->cornerCounts->size());
        return std::max(0, library_->GetNumberOfSurfaceElements());
    }
    // The element's corners (count 0 when it has none).
    const std::int32_t* Surface(int e, int& count) const {
        if (result_) {
            count = (*result_->cornerCounts)[e];
            // Points at the element's four slots; the entries from count onwards are not
            // validated.
            return result_->cornerIndices->data() + 4 * static_cast<std::size_t>(e);
        }
        const int* nodes = library_->GetSurfaceElementDefinition(e);
        // Type 1 has four corners and any other type three. A null definition gives count 0, which
        // callers take as a sign to skip the element.
        count = nodes ? (library_->GetSurfaceElementType(e) == 1 ? 4 : 3) : 0;
        return nodes;
    }

private:
    const Lattisor::ILattisor* library_;
    const ResultMeshRef* result_;
};

bool InRange(std::int32_t v, std::int64_t count) { return v >= 0 && v < count; }

// True for a count of 0, so callers test for an empty element separately.
bool AllInRange(const std::int32_t* nodes, int count, std::int64_t vertexCount) {
    for (int i = 0; i < count; ++i)
        if (!InRange(nodes[i], vertexCount)) return false;
    return true;
}

// A missing or too short flag list reads as unset, so elements it does not cover are drawn the
// ordinary way.
bool Flag(const std::vector<std::uint8_t>* flags, std::size_t i) { return flags && i < flags->size() && (*flags)[i]; }

// Writes the closed outline as index pairs: corners 5, 7, 9 give 5-7, 7-9, 9-5. With two corners
// the closing step would repeat the same segment backwards, hence the early return.
void AppendEdges(std::vector<std::int32_t>& out, const std::int32_t* nodes, int count) {
    if (count < 3) return;
    for (int c = 0; c < count; ++c) {
        out.push_back(nodes[c]);
        out.push_back(nodes[(c + 1) % count]);
    }
}

// Per element corner (4 slots per element), the mean of the element values of
// the corners that meet at its vertex with a normal within the join angle of
// the cluster they fall into; the first element at a vertex opens the first
// cluster, with its normal.
std::vector<float> SmoothCornerValues(const ResultMeshRef& mesh, const std::vector<float>& values, std::size_t base,
                                      double joinAngle) {
    const std::size_t elements = mesh.cornerCounts->size();
    const std::vector<float>& points = *mesh.points;
    const std::int64_t vertexCount = static_cast<std::int64_t>(points.size() / 3);
    // Slightly below the cosine, so that faces exactly at the join angle (a
    // right angle at 90 degrees, whose cosine comes out as 6e-17) join.
    const double threshold = std::cos(std::clamp(joinAngle, 0.0, 90.0) * 3.14159265358979323846 / 180.0) - 1e-9;

    // The normal stays that of the element that opened the cluster and is not averaged as others
    // join, so the grouping depends on element order. Sums are kept in double to limit rounding.
    struct Cluster {
        double normal[3];
        double sum = 0.0;
        int count = 0;
    };
    std::unordered_map<std::int32_t, std::vector<Cluster>> clusters;
    // A vertex of -1 marks a corner that received no value. The cluster is remembered by its
    // position in the list, because a pointer would dangle when the list grows.
    std::vector<std::int32_t> cornerVertex(elements * 4, -1);
    std::vector<std::int32_t> cornerSlot(elements * 4, -1);

    auto point = [&](std::int32_t p, int axis) { return static_cast<double>(points[3 * p + axis]); };
    for (std::size_t e = 0; e < elements; ++e) {
        const std::int32_t n = (*mesh.cornerCounts)[e];
        // A two-corner element spans no plane and has no normal to compare; its corners keep the
        // result 0.
        if (n < 3) continue;
        const std::int32_t* c = mesh.cornerIndices->data() + 4 * e;
        double a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            // A triangle uses two edges from its first corner, a quadrilateral its two diagonals,
            // which also gives a sensible normal when the four corners are not in one plane. Both
            // point the same way for the same corner order: a unit square in the xy plane gives
            // (1, 1, 0) x (-1, 1, 0) = (0, 0, 2), so +z.
            if (n == 3) {
                a[i] = point(c[1], i) - point(c[0], i);
                b[i] = point(c[2], i) - point(c[0], i);
            } else {
                a[i] = point(c[2], i) - point(c[0], i);
                b[i] = point(c[3], i) - point(c[1], i);
            }
        }
        double normal[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        // A face without area gets a zero normal instead of a division by zero. Its dot products
        // are all 0, so for join angles clearly below 90 degrees it opens a cluster of its own,
        // while at 90 degrees it joins the first one.
        if (length > 0.0)
            for (double& v : normal) v /= length;
        else
            normal[0] = normal[1] = normal[2] = 0.0;

        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t v = c[k];
            const std::size_t valueIndex = base + e * 4 + static_cast<std::size_t>(k);
            // A corner without a value is left out of the mean, not counted as 0.
            if (!InRange(v, vertexCount) || valueIndex >= values.size()) continue;
            std::vector<Cluster>& list = clusters[v];
            std::size_t chosen = list.size();
            // The first cluster that fits wins, not the closest. With a join angle of 45 degrees
            // and faces turned by 0, 40 and 80 degrees about one axis, the second joins the first,
            // but the third is 80 degrees from the cluster's normal and opens a new one, although
            // it is 40 from the second.
            for (std::size_t i = 0; i < list.size(); ++i) {
                const double* m = list[i].normal;
                if (normal[0] * m[0] + normal[1] * m[1] + normal[2] * m[2] >= threshold) {
                    chosen = i;
                    break;
                }
            }
            if (chosen == list.size()) {
                Cluster fresh;
                for (int i = 0; i < 3; ++i) fresh.normal[i] = normal[i];
                list.push_back(fresh);
            }
            list[chosen].sum += values[valueIndex];
            ++list[chosen].count;
            cornerVertex[e * 4 + k] = v;
            cornerSlot[e * 4 + k] = static_cast<std::int32_t>(chosen);
        }
    }
    std::vector<float> smoothed(elements * 4, 0.0f);
    // Runs after all elements have been added, so every corner of a cluster gets the same finished
    // mean: values 2, 4 and 9 give 5 at all three. The count is at least 1, because a cluster is
    // opened only to take a value.
    for (std::size_t i = 0; i < smoothed.size(); ++i) {
        if (cornerVertex[i] < 0) continue;
        const Cluster& cluster = clusters[cornerVertex[i]][static_cast<std::size_t>(cornerSlot[i])];
        smoothed[i] = static_cast<float>(cluster.sum / cluster.count);
    }
    return smoothed;
}

// Counts the entries in use, not the reserved capacity.
template <class T>
std::size_t Bytes(const std::vector<T>& v) {
    return v.size() * sizeof(T);
}

}  // namespace

// Refills positions and displacements together so that both have the same length. It must run
// before anything that checks indices against the vertex count or copies from these arrays.
void ViewGeometry::UpdateVertexArrays(const GeometrySource& source) {
    if (source.ResultGeometryMode()) {
        vertexPositions = *source.resultMesh.points;
    } else {
        vertexPositions.clear();
        // Without a library, a coordinate array or a vertex, the arrays stay empty, and every
        // later index check then fails.
        const double* xyz = source.library ? source.library->GetVertexElementsDefinition() : nullptr;
        const int count = source.library ? source.library->GetNumberOfVertexElements() : 0;
        if (xyz && count > 0) {
            vertexPositions.resize(static_cast<std::size_t>(count) * 3);
            for (std::size_t i = 0; i < vertexPositions.size(); ++i) vertexPositions[i] = static_cast<float>(xyz[i]);
        }
    }
    // Zeroed before the early returns below, so a source without a matching deformation draws
    // undisplaced and keeps nothing of the previous case.
    vertexDisplacements.assign(vertexPositions.size(), 0.0f);
    maxDisplacement = 0.0f;

    const DeformationData* deformation = source.deformation;
    if (!deformation) return;
    // Without a field the deformation is compared with its own geometry and always passes. With a
    // field the two must share the same geometry object, since the vertex indices of another mesh
    // would move the wrong points.
    const ResultGeometry* drawnOn = source.field ? source.field->geometry.get() : deformation->geometry.get();
    if (deformation->geometry.get() != drawnOn) return;
    const std::int64_t vertexCount = static_cast<std::int64_t>(vertexPositions.size() / 3);
    const std::size_t nodes = deformation->vertexIndices.size();
    // Cases lie one after another, one entry of three floats per listed node. With 100 nodes, case
    // 2 starts at entry 200, and node 5 of it at float (200 + 5) * 3 = 615. A negative case counts
    // as case 0.
    const std::size_t base = static_cast<std::size_t>(std::max(0, source.deformationCase)) * nodes;
    float largest = 0.0f;
    for (std::size_t i = 0; i < nodes; ++i) {
        const std::int32_t v = deformation->vertexIndices[i];
        const std::size_t at = (base + i) * 3;
        // A case beyond the stored data ends up here for every node, leaving zero displacements.
        if (!InRange(v, vertexCount) || at + 2 >= deformation->displacements.size()) continue;
        float squared = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const float d = deformation->displacements[at + a];
            vertexDisplacements[3 * static_cast<std::size_t>(v) + a] = d;
            squared += d * d;
        }
        // Squares are compared and a single root is taken at the end.
        largest = std::max(largest, squared);
    }
    maxDisplacement = std::sqrt(largest);
}

void ViewGeometry::Rebuild(const GeometrySource& source) {
    const ElementSource elements(source);
    // Returns before anything is touched, so lists, flags and generation keep their state.
    if (!elements.Usable()) return;
    resultGeometryMode = elements.ResultMode();
    // Comes first because the vertex count below, and with it every range check, is taken from the
    // new positions.
    UpdateVertexArrays(source);

    for (auto* list : {&allPointIndices, &freeVertexIndices, &lineNodeIndices, &surfaceNodeIndices,
                       &volumeNodeIndices, &lineSegmentIndices, &surfaceEdgeIndices, &boundaryEdgeIndices,
                       &volumeEdgeIndices})
        list->clear();

    const std::int64_t vertexCount = static_cast<std::int64_t>(vertexPositions.size() / 3);
    const ThickGeometry* thick = source.thick;
    const Lattisor::ILattisor* library = source.library;

    // Every point.
    if (resultGeometryMode) {
        const ResultMeshRef& mesh = source.resultMesh;
        // Needs no range check, since the mesh was validated when the element source was made. A
        // point shared by three elements is listed three times, and a point no element uses is not
        // listed.
        for (std::size_t e = 0; e < mesh.cornerCounts->size(); ++e)
            for (std::int32_t c = 0; c < (*mesh.cornerCounts)[e]; ++c) allPointIndices.push_back((*mesh.cornerIndices)[e * 4 + c]);
    } else {
        allPointIndices.resize(static_cast<std::size_t>(vertexCount));
        for (std::int64_t v = 0; v < vertexCount; ++v) allPointIndices[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(v);
    }

    // Line elements (project mesh only).
    int lineCount = 0;
    const int* lines = nullptr;
    if (!resultGeometryMode) {
        lineCount = std::max(0, library->GetNumberOfLineElements());
        lines = library->GetLineElementsDefinition();
        if (!lines) lineCount = 0;
        lineNodeIndices.reserve(static_cast<std::size_t>(lineCount) * 2);
        for (int l = 0; l < lineCount; ++l) {
            // A skipped line still uses up its number l, so the thick flags stay matched to the
            // element numbers.
            if (!AllInRange(lines + 2 * l, 2, vertexCount)) continue;
            lineNodeIndices.push_back(lines[2 * l]);
            lineNodeIndices.push_back(lines[2 * l + 1]);
            // A line drawn thick keeps its nodes in the node list and loses only its thin segment.
            if (!Flag(thick ? &thick->lineDrawnThick : nullptr, static_cast<std::size_t>(l))) {
                lineSegmentIndices.push_back(lines[2 * l]);
                lineSegmentIndices.push_back(lines[2 * l + 1]);
            }
        }
    }

    // Surface elements: their corners and the edges of those not drawn thick.
    const int surfaceCount = elements.SurfaceCount();
    surfaceNodeIndices.reserve(static_cast<std::size_t>(surfaceCount) * 4);
    // A quadrilateral has four edges of two indices each, hence 8.
    surfaceEdgeIndices.reserve(static_cast<std::size_t>(surfaceCount) * 8);
    for (int e = 0; e < surfaceCount; ++e) {
        int n = 0;
        const std::int32_t* nodes = elements.Surface(e, n);
        // One bad corner drops the whole element. The solid stream applies the same test, so faces
        // and edges agree on which elements exist.
        if (!nodes || n == 0 || !AllInRange(nodes, n, vertexCount)) continue;
        surfaceNodeIndices.insert(surfaceNodeIndices.end(), nodes, nodes + n);
        if (!Flag(thick ? &thick->surfaceDrawnThick : nullptr, static_cast<std::size_t>(e)))
            AppendEdges(surfaceEdgeIndices, nodes, n);
    }

    // Volume elements (project mesh only): the vertices they use.
    int volumeCount = 0;
    if (!resultGeometryMode) {
        volumeCount = std::max(0, library->GetNumberOfVolumeElements());
        // Marking vertices first and listing them afterwards removes duplicates and gives
        // ascending order without a sort.
        std::vector<std::uint8_t> used(static_cast<std::size_t>(vertexCount), 0);
        for (int e = 0; e < volumeCount; ++e) {
            const int* nodes = library->GetVolumeElementDefinition(e);
            if (!nodes) continue;
            const int type = library->GetVolumeElementType(e);
            // Type 0 has 8 vertices, type 1 has 6 and the others 4. Unlike a surface element, a
            // volume element with a bad index still marks its valid vertices as used.
            const int n = type == 0 ? 8 : (type == 1 ? 6 : 4);
            for (int i = 0; i < n; ++i)
                if (InRange(nodes[i], vertexCount)) used[static_cast<std::size_t>(nodes[i])] = 1;
        }
        for (std::int64_t v = 0; v < vertexCount; ++v)
            if (used[static_cast<std::size_t>(v)]) volumeNodeIndices.push_back(static_cast<std::int32_t>(v));
    }

    // Vertices no element uses.
    {
        // Must run after the three node lists are complete. Vertices belonging only to line or
        // surface elements dropped above count as free here.
        std::vector<std::uint8_t> used(static_cast<std::size_t>(vertexCount), 0);
        for (const auto* list : {&lineNodeIndices, &surfaceNodeIndices, &volumeNodeIndices})
            for (std::int32_t v : *list)
                if (InRange(v, vertexCount)) used[static_cast<std::size_t>(v)] = 1;
        for (std::int64_t v = 0; v < vertexCount; ++v)
            if (!used[static_cast<std::size_t>(v)]) freeVertexIndices.push_back(static_cast<std::int32_t>(v));
    }

    // Edges of the volume boundary faces (an edge two faces share comes twice).
    if (!resultGeometryMode) {
        // The f + 3 <= size condition ignores an incomplete face at the end of the list.
        if (source.boundaryTriangles)
            for (std::size_t f = 0; f + 3 <= source.boundaryTriangles->size(); f += 3)
                if (AllInRange(source.boundaryTriangles->data() + f, 3, vertexCount))
                    AppendEdges(boundaryEdgeIndices, source.boundaryTriangles->data() + f, 3);
        if (source.boundaryQuads)
            for (std::size_t f = 0; f + 4 <= source.boundaryQuads->size(); f += 4)
                if (AllInRange(source.boundaryQuads->data() + f, 4, vertexCount))
                    AppendEdges(boundaryEdgeIndices, source.boundaryQuads->data() + f, 4);
    }
    // The edges inside volumes are not gathered here; the flag makes the next RefillVolumeEdges
    // call do it. In result mode there are none to gather.
    volumeEdgesStale = !resultGeometryMode && volumeCount > 0;

    rangeField_ = nullptr;  // a rebuild computes the field range afresh
    // Copies from the vertex arrays and reads the field range, so it has to follow both the array
    // update and the reset above.
    CompileSolidFaceBuffers(source);
    buffersDirty = true;
    geometryDirty = true;
    ++geometryGeneration;
}

// Leaves geometryDirty as it is: setting it would resend positions and index lists, and clearing
// it would lose the request of a rebuild whose data has not been sent yet.
void ViewGeometry::RefreshCase(const GeometrySource& source) {
    if (!ElementSource(source).Usable()) return;
    UpdateVertexArrays(source);
    CompileSolidFaceBuffers(source);
    buffersDirty = true;
    ++geometryGeneration;
}

bool ViewGeometry::RefillVolumeEdges(const Lattisor::ILattisor* library) {
    if (!volumeEdgesStale) return false;
    // Cleared even without a library; the list is then empty, the call still reports a refill, and
    // later calls do nothing until a rebuild raises the flag again.
    volumeEdgesStale = false;
    volumeEdgeIndices.clear();
    if (library) CollectVolumeElementEdges(library, nullptr, 0, volumeEdgeIndices);
    return true;
}

void ViewGeometry::UpdateFieldRange(const GeometrySource& source) {
    FieldResult* field = source.field;
    if (!field) return;
    // The field is recognised by address, mode and value count, not by content. Values replaced in
    // place with the same count are therefore scanned again only after a rebuild resets the
    // pointer.
    if (rangeField_ == field && rangeMode_ == source.stressAtNodes && rangeValueCount_ == field->values.size()) return;
    ComputeFieldRange(*field, source.stressAtNodes, field->valueMin, field->valueMax);
    rangeField_ = field;
    rangeMode_ = source.stressAtNodes;
    rangeValueCount_ = field->values.size();
}

// Appends three blocks in a fixed order: surface elements, volume boundary faces, thick vertices.
// The index lists refer to positions in this order, and the thick block starts at thickVertexBase.
void ViewGeometry::CompileSolidFaceBuffers(const GeometrySource& source) {
    const ElementSource elements(source);
    if (!elements.Usable()) return;

    const std::size_t boundaryTriangleCount = source.boundaryTriangles ? source.boundaryTriangles->size() / 3 : 0;
    const std::size_t boundaryQuadCount = source.boundaryQuads ? source.boundaryQuads->size() / 4 : 0;
    const int surfaceCount = elements.SurfaceCount();
    const std::size_t thickCount = source.thick ? source.thick->VertexCount() : 0;
    // An upper limit that counts four corners for each surface element, so the blocks below can be
    // appended without reallocating.
    const std::size_t reserve = boundaryTriangleCount * 3 + boundaryQuadCount * 4 +
                                static_cast<std::size_t>(surfaceCount) * 4 + thickCount;
    for (auto* list : {&solidPositions, &solidDisplacements}) {
        list->clear();
        list->reserve(reserve * 3);
    }
    solidFieldValues.clear();
    solidFieldValues.reserve(reserve);
    for (auto* list : {&surfaceTriangles, &surfaceQuads, &resultLines, &boundaryTriangleFaces, &boundaryQuadFaces,
                       &thickShellTriangles, &thickShellQuads, &thickShellLines, &beamCapTriangles, &beamSideQuads,
                       &beamLines})
        list->clear();

    // Must come before valueMin is read below, as this call may be what writes it.
    UpdateFieldRange(source);
    const FieldResult* field = source.field;
    const std::size_t fieldElements = field ? field->elementNodeCounts.size() : 0;
    const std::vector<float>* elementValues = nullptr;
    std::size_t caseBase = 0;
    float rangeMinimum = 0.0f;
    const std::vector<float>* nodeValues = nullptr;
    std::int64_t nodeBlock = 0;
    std::vector<float> smoothed;
    const bool resultMode = elements.ResultMode();
    if (field) {
        rangeMinimum = field->valueMin;
        elementValues = source.stressAtNodes == StressAtNodes::ElementMinimum && !field->secondValues.empty()
                            ? &field->secondValues
                            : &field->values;
        // The shown case: clamped to the cases and to the complete value blocks.
        const std::size_t cases = field->cases.labels.size();
        // With fewer than two case labels the first block is shown whatever the case index says.
        std::int64_t k = 0;
        if (cases >= 2 && !elementValues->empty() && fieldElements > 0)
            k = std::clamp<std::int64_t>(source.caseIndex, 0, static_cast<std::int64_t>(cases) - 1);
        // An element block holds four values per element. With 10 elements, three labels but only
        // 80 values there are 2 complete blocks, so case 2 is reduced to 1 and caseBase becomes
        // 40.
        const std::int64_t blocks = fieldElements > 0 ? static_cast<std::int64_t>(elementValues->size() / (fieldElements * 4)) : 0;
        if (k > blocks - 1) k = std::max<std::int64_t>(0, blocks - 1);
        caseBase = static_cast<std::size_t>(k) * fieldElements * 4;

        // Point values are used only when the offsets have one entry per element plus a closing
        // one; that last entry is the number of points in one case.
        if (resultMode && field->pointOffsets.size() == fieldElements + 1 && !field->pointValues.empty()) {
            if (source.stressAtNodes == StressAtNodes::Averaged)
                nodeValues = field->pointSecondValues.size() == field->pointValues.size() ? &field->pointSecondValues
                                                                                          : &field->pointValues;
            else if (source.stressAtNodes == StressAtNodes::Extrapolated)
                nodeValues = &field->pointValues;
            // With offsets 0, 4, 10 a case has 10 values, so slot 3 of element 1 in case 2 is
            // value 20 + 4 + 3 = 27.
            if (nodeValues) nodeBlock = static_cast<std::int64_t>(k) * field->pointOffsets[fieldElements];
        }
        // Averages here only if the field brings no point offsets, so smoothed values and point
        // values are never both present.
        if (resultMode && source.stressAtNodes == StressAtNodes::Averaged && fieldElements > 0 &&
            field->pointOffsets.empty())
            smoothed = SmoothCornerValues(source.resultMesh, *elementValues, caseBase, source.thickJoinAngle);
    }

    // These pointers stay valid below because only the solid arrays grow, not the vertex arrays.
    const float* positions = vertexPositions.data();
    const float* displacements = vertexDisplacements.data();
    const std::int64_t vertexCount = static_cast<std::int64_t>(vertexPositions.size() / 3);
    // Adds one solid vertex to all three arrays at once. They must grow in step, since the length
    // of solidFieldValues serves as the number of the next vertex. The index has to be checked by
    // the caller.
    auto push = [&](std::int32_t v, float value) {
        const std::size_t at = static_cast<std::size_t>(v) * 3;
        solidPositions.insert(solidPositions.end(), positions + at, positions + at + 3);
        solidDisplacements.insert(solidDisplacements.end(), displacements + at, displacements + at + 3);
        solidFieldValues.push_back(value);
    };
    // Call only when a field is shown. A corner without a stored value takes the range minimum, so
    // it stays within the colour range.
    auto elementValue = [&](std::size_t e, int c) {
        const std::size_t at = caseBase + e * 4 + static_cast<std::size_t>(c);
        return at < elementValues->size() ? (*elementValues)[at] : rangeMinimum;
    };
    // Leaves the value untouched when the slot lies outside the data, so callers store the element
    // value first as the fallback. Needs point values and an element the offsets cover.
    auto nodeValue = [&](std::size_t e, std::int64_t slot, float& value) {
        const std::int64_t at = nodeBlock + field->pointOffsets[e] + slot;
        if (at < 0 || static_cast<std::size_t>(at) >= nodeValues->size()) return;
        value = (*nodeValues)[static_cast<std::size_t>(at)];
    };

    // Surface elements not drawn thick.
    const std::vector<std::uint8_t>* surfaceThick = source.thick ? &source.thick->surfaceDrawnThick : nullptr;
    for (int e = 0; e < surfaceCount; ++e) {
        if (Flag(surfaceThick, static_cast<std::size_t>(e))) continue;
        int n = 0;
        const std::int32_t* nodes = elements.Surface(e, n);
        if (!nodes || n == 0 || !AllInRange(nodes, n, vertexCount)) continue;
        const std::int32_t first = static_cast<std::int32_t>(solidFieldValues.size());
        const std::size_t element = static_cast<std::size_t>(e);
        for (int c = 0; c < n; ++c) {
            float value = 0.0f;
            if (field) {
                value = elementValue(element, c);
                // Point values replace the corner value only if the element has exactly one point
                // per corner; with any other number, slot c would not stand for corner c.
                if (nodeValues && element < fieldElements && n >= 3 &&
                    field->pointOffsets[element + 1] - field->pointOffsets[element] == n)
                    nodeValue(element, c, value);
                else if (!smoothed.empty() && n >= 3 && element < fieldElements)
                    value = smoothed[element * 4 + static_cast<std::size_t>(c)];
            }
            push(nodes[c], value);
        }
        // The corner count picks the list. A quadrilateral whose first solid vertex is 12 adds 12,
        // 13, 14, 15.
        std::vector<std::int32_t>& list = n == 4 ? surfaceQuads : (n == 2 ? resultLines : surfaceTriangles);
        for (int c = 0; c < n; ++c) list.push_back(first + c);
    }

    // Boundary faces of the volume elements (project mesh only).
    if (!resultMode) {
        // These faces carry no field values; the 0 pushed for each corner just keeps the three
        // arrays the same length.
        auto faces = [&](const std::vector<std::int32_t>* nodes, int n, std::vector<std::int32_t>& out) {
            if (!nodes) return;
            for (std::size_t f = 0; f + static_cast<std::size_t>(n) <= nodes->size(); f += static_cast<std::size_t>(n)) {
                if (!AllInRange(nodes->data() + f, n, vertexCount)) continue;
                const std::int32_t first = static_cast<std::int32_t>(solidFieldValues.size());
                for (int c = 0; c < n; ++c) {
                    push((*nodes)[f + static_cast<std::size_t>(c)], 0.0f);
                    out.push_back(first + c);
                }
            }
        };
        faces(source.boundaryTriangles, 3, boundaryTriangleFaces);
        faces(source.boundaryQuads, 4, boundaryQuadFaces);
    }

    // The thick display's vertices.
    thickVertexBase = static_cast<std::int32_t>(solidFieldValues.size());
    // The base is already set and the thick lists were cleared above, so leaving here is a
    // complete state with nothing drawn thick.
    if (!source.thick || thickCount == 0) return;
    const ThickGeometry& thick = *source.thick;
    const std::vector<ThickShellElement>& shells = thick.elements.shellElements;
    const std::vector<ThickBeamElement>& beams = thick.elements.beamElements;
    std::vector<float> thickValues(thickCount, 0.0f);
    // Positions as made, displacements those of each thick vertex's mesh vertex.
    const std::size_t at = solidPositions.size();
    // Filled with zeros first, so a position array shorter than the vertex count still leaves the
    // block at full length.
    solidPositions.resize(at + thickCount * 3, 0.0f);
    std::copy_n(thick.positions.begin(), std::min(thick.positions.size(), thickCount * 3), solidPositions.begin() + static_cast<std::ptrdiff_t>(at));
    solidDisplacements.resize(at + thickCount * 3, 0.0f);
    // Taken after the resize, which may move the array.
    float* moved = solidDisplacements.data() + at;
    for (std::size_t i = 0; i < thickCount; ++i) {
        const std::int32_t v = thick.sourceVertex[i];
        if (InRange(v, vertexCount)) std::copy_n(displacements + static_cast<std::size_t>(v) * 3, 3, moved + i * 3);
    }
    for (std::size_t i = 0; field && i < thickCount; ++i) {
        const std::int32_t v = thick.sourceVertex[i];
        const std::int32_t owner = i < thick.owner.size() ? thick.owner[i] : -1;
        const bool beam = i < thick.isBeam.size() && thick.isBeam[i];
        const std::int32_t slot = i < thick.valueSlot.size() ? thick.valueSlot[i] : 0;
        // An element of -1 means no value was found and leaves the range minimum. A span of -1
        // keeps point values out, as no ascending offsets differ by it.
        std::int64_t element = -1;
        int corner = 0;
        std::int64_t span = -1;
        if (!beam && InRange(owner, static_cast<std::int64_t>(shells.size()))) {
            const ThickShellElement& shell = shells[static_cast<std::size_t>(owner)];
            element = shell.elementIndex;
            // Slots alternate bottom and top, so slot 5 is the top of corner 2. Both sides share
            // the element's corner value, while point values are read by the full slot and may
            // differ between the sides; a four-corner shell then needs 8 of them.
            corner = slot / 2;
            span = 2 * static_cast<std::int64_t>(shell.nodeCount);
        } else if (beam && InRange(owner, static_cast<std::int64_t>(beams.size()))) {
            const ThickBeamElement& b = beams[static_cast<std::size_t>(owner)];
            // Outside result mode the element stays -1, and the beam shows the range minimum.
            if (resultMode) element = b.elementIndex;
            // The second end is chosen only if the vertex is not also the first node, so a beam
            // with equal nodes uses corner 0.
            corner = v == b.node2 && v != b.node1 ? 1 : 0;
            // Point values cover both ends in turn. A profile of 6 value points needs 12, and ring
            // point 2 at the second end is slot 1 * 6 + 2 = 8.
            if (static_cast<std::size_t>(owner) < thick.beamValuePoints.size())
                span = 2 * static_cast<std::int64_t>(thick.beamValuePoints[static_cast<std::size_t>(owner)]);
        }
        float value = rangeMinimum;
        if (element >= 0) value = elementValue(static_cast<std::size_t>(element), corner);
        if (nodeValues && element >= 0 && static_cast<std::size_t>(element) < fieldElements &&
            field->pointOffsets[static_cast<std::size_t>(element) + 1] - field->pointOffsets[static_cast<std::size_t>(element)] == span)
            nodeValue(static_cast<std::size_t>(element), slot, value);
        thickValues[i] = value;
    }
    // Averages over weld groups only when averaging was asked for but the field's averaged point
    // values are not complete; the pointer comparison tells that the plain ones were taken. A
    // group with 3, 5 and 10 shows 6 at all its vertices.
    if (field && nodeValues == &field->pointValues && source.stressAtNodes == StressAtNodes::Averaged &&
        thick.weldIndex.size() == thickCount) {
        std::unordered_map<std::int32_t, std::pair<double, int>> groups;
        for (std::size_t i = 0; i < thickCount; ++i) {
            auto& group = groups[thick.weldIndex[i]];
            group.first += thickValues[i];
            ++group.second;
        }
        // A second pass, so that the sums are formed from the original values before any is
        // overwritten.
        for (std::size_t i = 0; i < thickCount; ++i) {
            const auto& group = groups[thick.weldIndex[i]];
            thickValues[i] = static_cast<float>(group.first / group.second);
        }
    }
    // Brings the values back to the same vertex count as positions and displacements.
    solidFieldValues.insert(solidFieldValues.end(), thickValues.begin(), thickValues.end());
    // Moves thick-vertex numbers to their place in the solid stream: with a base of 120, thick
    // vertex 7 becomes 127.
    auto shifted = [&](const std::vector<std::int32_t>& from, std::vector<std::int32_t>& to) {
        to.reserve(from.size());
        for (std::int32_t i : from)
            if (InRange(i, static_cast<std::int64_t>(thickCount))) to.push_back(i + thickVertexBase);
    };
    shifted(thick.shellTriangles, thickShellTriangles);
    shifted(thick.shellQuads, thickShellQuads);
    // A line that a joined neighbour face draws too is drawn once.
    const bool flagged = thick.shellLineShared.size() * 2 == thick.shellLines.size();
    thickShellLines.reserve(thick.shellLines.size());
    for (std::size_t l = 0; l + 1 < thick.shellLines.size(); l += 2) {
        // The flags are used only when there is exactly one per line; otherwise all lines are
        // drawn. l steps by two, hence l / 2.
        if (flagged && thick.shellLineShared[l / 2]) continue;
        const std::int32_t a = thick.shellLines[l], b = thick.shellLines[l + 1];
        // Both ends are tested before either is added, so the list stays made of whole pairs.
        if (!InRange(a, static_cast<std::int64_t>(thickCount)) || !InRange(b, static_cast<std::int64_t>(thickCount))) continue;
        thickShellLines.push_back(a + thickVertexBase);
        thickShellLines.push_back(b + thickVertexBase);
    }
    shifted(thick.beamCapTriangles, beamCapTriangles);
    shifted(thick.beamSideQuads, beamSideQuads);
    shifted(thick.beamLines, beamLines);
}

// A sum over all arrays of both streams; an array added to the class has to be added here too.
std::size_t ViewGeometry::ByteSize() const {
    return Bytes(vertexPositions) + Bytes(vertexDisplacements) + Bytes(allPointIndices) + Bytes(freeVertexIndices) +
           Bytes(lineNodeIndices) + Bytes(surfaceNodeIndices) + Bytes(volumeNodeIndices) + Bytes(lineSegmentIndices) +
           Bytes(surfaceEdgeIndices) + Bytes(boundaryEdgeIndices) + Bytes(volumeEdgeIndices) + Bytes(solidPositions) +
           Bytes(solidDisplacements) + Bytes(solidFieldValues) + Bytes(surfaceTriangles) + Bytes(surfaceQuads) +
           Bytes(resultLines) + Bytes(boundaryTriangleFaces) + Bytes(boundaryQuadFaces) + Bytes(thickShellTriangles) +
           Bytes(thickShellQuads) + Bytes(thickShellLines) + Bytes(beamCapTriangles) + Bytes(beamSideQuads) +
           Bytes(beamLines);
}

void CollectBoundaryFaces(const Lattisor::ILattisor* library, std::vector<std::int32_t>& triangles,
                          std::vector<std::int32_t>& quads) {
    triangles.clear();
    quads.clear();
    const int count = library ? library->GetNumberOfVolumeElements() : 0;
    if (count <= 0) return;
    // Lists element numbers 0 to count - 1, so the faces are collected for the whole set of volume
    // elements.
    std::vector<std::int32_t> all(static_cast<std::size_t>(count));
    for (int e = 0; e < count; ++e) all[static_cast<std::size_t>(e)] = e;
    // The call also fills the owners of the faces, which are not needed here and are dropped.
    std::vector<std::int32_t> triangleOwners, quadOwners;
    CollectBoundaryFaceNodes(library, triangles, quads, triangleOwners, quadOwners, all);
}
