// Triangle mesh of a beam cross-section for the torsion solution.
//
// The section (an outer loop and any number of holes, validated beforehand)
// is triangulated by ear clipping after every hole has been joined to the
// outer loop by a bridge edge; the triangulation is then made Delaunay by edge
// flips (Lawson) and refined by splitting the longest edge at its midpoint,
// flipping again after every split, until no edge is longer than the target
// length or the mesh holds kMaxSectionTriangles active triangles.
//
// Every tie (ear order, bridge choice, queue order) is fixed, so the same
// loops always give the same mesh, bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ZELTO {

// Stop requests of the section calculation running on this thread: its long
// loops call checkSectionStop(), which throws SectionStopped once the
// function given to the SectionStopScope in force answers false.
struct SectionStopped {};
class SectionStopScope {
public:
    SectionStopScope(bool (*keepGoing)(void*), void* context);
    ~SectionStopScope();
    SectionStopScope(const SectionStopScope&) = delete;
    SectionStopScope& operator=(const SectionStopScope&) = delete;
};
void checkSectionStop();

// One closed loop of a section: the points in order, the closing point not
// repeated. A loop list holds the outer loop first, then the holes; any loop
// may run in either direction.
struct SectionLoop {
    std::vector<double> x;
    std::vector<double> y;
    int size() const { return static_cast<int>(x.size()); }
};

// Mesh of a section. Removed triangles stay in the list (inactive), so triangle
// numbers never change.
struct SectionMesh {
    std::vector<double> x;                     // vertex coordinates
    std::vector<double> y;
    std::vector<int> loopId;                   // 0 outer loop, k hole k, -1 inside
    std::vector<std::array<int, 3>> triangles; // counterclockwise vertex numbers
    std::vector<std::uint8_t> active;          // 1 while the triangle is in the mesh

    int vertexCount() const { return static_cast<int>(x.size()); }
    int activeTriangleCount() const;
};

// The refinement stops once the mesh holds this many active triangles.
inline constexpr int kMaxSectionTriangles = 48000;

// Triangulates the loops by ear clipping (mesh empty on entry). On true the
// mesh holds the ear-clipping triangles, all active, and one vertex per kept
// loop point (collinear points are dropped). False when a loop keeps fewer
// than 3 vertices, a hole cannot be bridged, no ear is found, a triangle has
// no positive area, or the triangles do not cover the section's area.
bool triangulateSection(const std::vector<SectionLoop>& loops, SectionMesh& mesh);

// Makes the mesh Delaunay and splits its longest edges until every edge is at
// most h long or the triangle cap is reached. Cannot fail.
void refineSectionMesh(SectionMesh& mesh, double h);

// Twice the signed area of a loop (the shoelace sum), positive counterclockwise.
double loopShoelace(const SectionLoop& loop);

// Key of the undirected edge between two vertices.
inline std::uint64_t sectionEdgeKey(int a, int b) {
    const auto lo = static_cast<std::uint32_t>(a < b ? a : b);
    const auto hi = static_cast<std::uint32_t>(a < b ? b : a);
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

}  // namespace ZELTO
