// What a 3D view draws again on top of the mesh to mark entities: index lists
// into the view's vertex stream grouped by primitive, filled from picked faces
// and entity lists, compacted before they go to the graphics card. The view
// keeps two: the orange `highlight` (what the trees select) and the red or
// blue `selection` (what is under the cursor or being picked).
#pragma once

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "outside/lattisor.h"
#include "views/PickTypes.h"

struct HighlightSet {
    std::vector<std::int32_t> points;            // one vertex per point
    std::vector<std::int32_t> lines;             // pairs
    std::vector<std::int32_t> triangles;         // filled faces
    std::vector<std::int32_t> quads;
    std::vector<std::int32_t> twoSidedTriangles;  // winding tells the picked side
    std::vector<std::int32_t> twoSidedQuads;
    std::array<unsigned, 6> buffers{};            // graphics buffer per list (0: not made)
    bool dirty = true;
    std::unordered_set<std::int32_t> outlinedSurfaceElements;

    static constexpr int kPrimitiveSize[6] = {1, 2, 3, 4, 3, 4};

    // The six lists in buffer order.
    std::array<std::vector<std::int32_t>*, 6> Lists() {
        return {&points, &lines, &triangles, &quads, &twoSidedTriangles, &twoSidedQuads};
    }
    std::array<const std::vector<std::int32_t>*, 6> Lists() const {
        return {&points, &lines, &triangles, &quads, &twoSidedTriangles, &twoSidedQuads};
    }
    bool Empty() const;
    bool HasTwoSidedFaces() const { return !twoSidedTriangles.empty() || !twoSidedQuads.empty(); }
    // Empties the lists and the outlined elements and marks the set dirty.
    void Clear();

    // A filled face of 3 or 4 nodes with its edges as lines; other counts do
    // nothing.
    void AddFaceOutline(const std::int32_t* nodes, int count);
    // A face drawn with front and back colours; reversed winds it the other
    // way round (first node kept). Counts other than 3 and 4 do nothing.
    void AddTwoSidedFace(const std::int32_t* nodes, int count, bool reversed);
    // Keeps, in order, only the whole primitives whose indices all lie in
    // [0, vertexCount) (what the upload sends).
    void Compact(std::int32_t vertexCount);
};

// Adds a picked face (a side of a surface element, a face of a volume
// element): two-sided with its picked side as front, or as an outline (a
// surface element once per set). Unknown kinds, elements, faces and element
// types add nothing.
void AddHighlightEntity(HighlightSet& set, const Lattisor::ILattisor* library, const PickedEntity& entity,
                        bool twoSided);

// Adds entities of one base kind (1 vertices, 2 lines, 3 surface elements, 4
// volume elements as their edges, 5 the picked faces) to a set; ids outside
// the library's counts are ignored.
void AddEntitiesToHighlight(HighlightSet& set, const Lattisor::ILattisor* library, int kind,
                            const std::vector<std::int32_t>& ids, const std::vector<PickedEntity>& faces,
                            bool oriented);

// How a set is drawn: colour, fill alpha, extra point size and line width.
struct HighlightStyle {
    float r = 0, g = 0, b = 0;
    float fillAlpha = 0.35f;
    float extraPointSize = 0;
    float extraLineWidth = 0;
};
HighlightStyle HighlightStyleOfTrees();                     // orange
HighlightStyle SelectionStyle(bool removing);               // red adding, blue removing
inline constexpr float kOrientedFrontColour[4] = {0.2f, 0.5f, 1.0f, 0.75f};
inline constexpr float kOrientedBackColour[4] = {0.95f, 0.2f, 0.15f, 0.75f};

struct ThickGeometry;

// The highlight of elements drawn thick (shell slabs, beam bodies): their
// primitives of the thick geometry, as indices into the solid stream
// (thick-vertex numbers plus the stream's thick base).
struct ThickHighlight {
    std::vector<std::int32_t> triangles, quads, lines;
    bool Empty() const { return triangles.empty() && quads.empty() && lines.empty(); }
};

// Splits highlighted ids of kind 2 (line elements) or 3 (surface elements)
// into those drawn thick and the rest, and collects the thick primitives of
// the first. Other kinds, or the thick display off (resultGeometry), leave
// every id plain.
ThickHighlight CollectThickPrimitives(const ThickGeometry& thick, int kind, const std::vector<std::int32_t>& ids,
                                      std::int32_t thickVertexBase, bool resultGeometry,
                                      std::vector<std::int32_t>& plainIds);
