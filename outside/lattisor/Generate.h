// What the generating operations share: the scratch store a generator builds
// into (committed to the mesh in one step that cannot fail half-way), the
// reading of line sets as chains and of surface sets as patches, and the
// layered sweep of a chain or a patch through rows of vertices.
// GENERATORS.md beside this file explains the geometry.
#pragma once

#include "Geometry.h"
#include "Mesh.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Lattisor::detail {

// Most new vertices, or new elements of one kind, a single generating call may
// make: beyond this a count is surely a mistake, and refusing it beats
// exhausting the memory. Fuzzing builds look for crashes, not for the time a
// legitimately huge mesh takes, so they refuse far smaller meshes.
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
inline constexpr std::int64_t kMaxGenerated = 50'000;
#else
inline constexpr std::int64_t kMaxGenerated = 20'000'000;
#endif
// Refuses a generated count beyond kMaxGenerated (what names it).
void checkGeneratedCount(std::int64_t count, const char* what);

// New vertices, elements and sets of one generating call, in creation order.
// Element and vertex indices are those they will have in the mesh (after the
// existing ones), so sets and definitions can name them directly.
struct Build {
    explicit Build(const MeshData& mesh);

    int addVertex(Vec3 p);
    int addLine(int a, int b);
    int addTria(int a, int b, int c);
    int addQuad(int a, int b, int c, int d);
    // A surface of 3 or 4 nodes; refuses one without area.
    int addSurface(const int* nodes, int n);
    // A volume element of the given type (0 brick, 1 wedge, 2 tetra).
    int addVolume(int type, const int* nodes);
    // Opens a new set of kind k; its members are added with member().
    int openSet(Kind k);
    void member(Kind k, int element) { sets[k].back().push_back(element); }

    Vec3 position(int vertex) const;

    const MeshData& mesh;
    int base[4];  // element counts of the mesh before the call
    std::vector<double> coords;
    std::vector<int> lines;
    std::vector<SurfaceNodes> surfaces;
    std::vector<VolumeNodes> volumes;
    std::array<std::vector<std::vector<int>>, 4> sets;
};

// A line set read as chains: maximal runs of line elements joined end to end
// through vertices that exactly two of the set's elements use. Each chain
// runs in the direction of its first element in set order; chains come in the
// order of their first elements.
struct Chain {
    std::vector<int> vertices;  // in chain order; a closed chain does not repeat its first vertex
    std::vector<int> elements;  // the line elements between consecutive vertices
    bool closed = false;
};
struct ChainSet {
    std::vector<Chain> chains;
    std::vector<int> vertices;  // distinct vertices in order of first appearance along the chains
    std::vector<int> local;     // per mesh vertex: its place in `vertices`, -1 if not used
    std::vector<int> freeEnds;  // places of vertices one element uses: first then last end of each chain
};
// Refuses an empty set and two elements joining the same two vertices.
ChainSet readChains(const MeshData& mesh, int lineSet, const char* what);
// The set as one chain (refused unless it is exactly one, open or closed as asked).
const Chain& singleChain(const ChainSet& cs, const char* what, bool mayBeClosed);

// A surface set read as a patch: its elements, distinct vertices and free
// edges (edges one element of the set uses).
struct Patch {
    std::vector<int> elements;                 // in set order
    std::vector<std::array<int, 4>> nodes;     // local vertex places per element, -1 in slot 3 for a triangle
    std::vector<int> vertices;                 // distinct mesh vertices, in order of first use
    struct Edge {
        int a, b;     // local places, in the direction the owning element runs
        int element;  // position in `elements`
    };
    std::vector<Edge> boundary;  // free edges, loop by loop
};
// Refuses an empty set, an element used twice, and an edge three elements share.
Patch readPatch(const MeshData& mesh, int surfaceSet, const char* what);

// Rows of vertices of a sweep: rows[r][i] is the mesh vertex of profile
// vertex i in row r (row 0 usually the profile itself). A vertex that stays
// the same from one row to the next is a collapsed column (on the axis of a
// revolution, or shared by both ends of a loft).
using Rows = std::vector<std::vector<int>>;

// Surface elements swept by the chains' elements from each row to the next,
// row by row, chain by chain; each with the front side along (chain
// direction) x (row-to-row motion). A quadrilateral with one collapsed side
// becomes a triangle; an element with both ends collapsed makes nothing.
// Refuses an element without area. Adds the elements to the open surface set.
void sweepChains(Build& b, const ChainSet& cs, const Rows& rows);
// Line elements along row r of the chains, in chain order (an element with
// both ends collapsed onto row 0 makes no line). Adds them to the open set.
void rowLines(Build& b, const ChainSet& cs, const Rows& rows, int r);
// One new line set per free end of the chains whose vertex moves (one on a
// revolution's axis does not): the chain of line elements through it from
// the first row to the last.
void freeEndLines(Build& b, const ChainSet& cs, const Rows& rows);

// Volume elements swept by the patch from each row to the next, row by row:
// bricks from quadrilaterals, wedges from triangles; a quadrilateral with one
// collapsed edge gives a wedge, a triangle with one collapsed edge a
// tetrahedron. Every element is made positive; one that cannot be (flat,
// folded, or touching a collapse at a single vertex) is refused. `flipped`
// receives per row and element whether the element's node order was turned.
void sweepPatch(Build& b, const Patch& p, const Rows& rows, std::vector<std::vector<char>>& flipped);
// Surface elements swept by the patch's free edges, row by row, facing out
// of the swept volume (needs the flags of sweepPatch). Adds them to the open set.
void sweepBoundary(Build& b, const Patch& p, const Rows& rows, const std::vector<std::vector<char>>& flipped);
// Copies of the patch's elements at row r, node order kept. Adds them to the open set.
void copyPatch(Build& b, const Patch& p, const Rows& rows, int r);

// Positions of the mesh vertices listed.
std::vector<Vec3> positions(const MeshData& mesh, const std::vector<int>& vertices);

// Fills the rows' entries still -1 with new vertices at position(r, i), row
// by row, so a generator's new vertices come in row order.
template <class F>
void fillRows(Build& b, Rows& rows, F&& position) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t i = 0; i < rows[r].size(); ++i)
            if (rows[r][i] < 0) rows[r][i] = b.addVertex(position(static_cast<int>(r), static_cast<int>(i)));
}
// Rows (count + 1 of them) of n vertices each, all -1, after checking that
// the call stays within kMaxGenerated vertices.
Rows emptyRows(int count, std::size_t n);

// Checks of the arguments most generators share; each refuses with a text.
void checkCount(int count, const char* what);  // divisions, rows, segments: 1 .. kMaxGenerated
Vec3 checkPoint(const double p[3], const char* what);
// A revolution's angle and layer fractions: finite, not 0, at most a full
// turn, every layer less than half a turn. True for a full turn.
bool checkTurn(double angle, const std::vector<double>& fractions);
// Distance below which a point counts as lying on an axis: a small part of
// the largest distance of the points from the axis point.
double axisTolerance(const std::vector<Vec3>& points, Vec3 axisPoint);
// The triangles of a surface set (refuses an empty set).
TriangleTree surfaceTree(const MeshData& mesh, int surfaceSet, const char* what);

// Rows of a sweep of the profile's vertices along a path line set (one open
// chain): row 0 the profile itself, then one new row at each further path
// vertex. Turning: every vertex's track is a straight edge along each path
// element, the rows between elements lying in the planes that bisect the
// path's bends, the last row the profile carried rigidly to the path's end
// with the path's turns (parallel transport, no twist). Not turning: each row
// the profile moved by the path vertex's offset from the path's start.
Rows rowsAlongPath(Build& b, const std::vector<int>& profile, int pathSet, bool turn, bool reverse);

// Where the curves of a sweep through sections start or end: a plane
// (axis 0 to 2 and value), the crossings with a surface set, or neither.
struct Cut {
    int axis = -1;
    double value = 0;
    const TriangleTree* surface = nullptr;
    std::string word;  // names the plane or surface in refusals
    bool given() const { return axis >= 0 || surface; }
};
// The cut at one end ("start" or "end") of curves: the surface set when one
// is given (it takes the plane's place; `tree` then holds its triangles), else
// the plane axis = value, else none. Refuses an axis other than -1 to 2, a
// value that is not finite and a surface set that does not exist or is empty.
Cut makeCut(const MeshData& mesh, const char* which, int axis, double value, int surfaceSet,
            std::optional<TriangleTree>& tree);
// Where straight paths origin[i] + t dir[i] start and end: at their first
// crossing at t >= 0 of the start cut's surface (else t = 0), and at their
// first crossing of the end cut's surface after that (else t = reach). Refuses
// a path that misses, naming it by what(i), or one that would end before it starts.
void rayStretches(const Cut& start, const Cut& end, const std::vector<Vec3>& origin, const std::vector<Vec3>& dir,
                  double reach, std::vector<double>& from, std::vector<double>& to,
                  const std::function<std::string(std::size_t)>& what);
// The stretch {start, end} of a curve between its cuts that the segment index
// chooses (GENERATORS.md); `what` names the curve in refusals.
std::array<double, 2> cutStretch(const Curve& curve, const Cut& start, const Cut& end, int segment,
                                 const std::string& what);

// Rows of a sweep through sections: columns[i] lists the vertex of profile
// vertex i in each section, in sweep order. Each column's curve (a spline of
// the given type through the positions) is cut as `start`, `end` and the
// segment index choose (GENERATORS.md) and divided by arc length at the
// fractions. An uncut first or last row reuses the first or last section's
// vertices; a column with the same vertex in every section stays that vertex.
Rows rowsThroughSections(Build& b, const std::vector<std::vector<int>>& columns, const std::vector<double>& fractions,
                         int splineType, const Cut& start, const Cut& end, int segment);

}  // namespace Lattisor::detail
