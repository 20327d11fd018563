// Lattisor: the mesh-building library. One ILattisor object holds one mesh:
// vertex, line, surface and volume elements, element sets of each of those four
// kinds, and face sets (sets of element faces).
//
// Conventions that hold for every operation:
//
// Numbering. Elements of each kind and sets of each kind (face sets included)
//   count from 0 in creation order. Anything new is appended: after a
//   successful add the new element's index is the kind's element count minus
//   one, and a set made by an operation has the index that was the kind's set
//   count before it. Deleting elements removes exactly what the operation says
//   and renumbers the remaining elements of that kind in their previous order;
//   every set and face set is renumbered with them.
//
// Failure. A failed operation changes nothing at all and shows its failure in
//   its result: a status other than 0, a negative count or index, a null
//   pointer, or the "None" value of an element-type query. GetErrorMessage()
//   then gives the text. Every argument is checked: a vertex index of -1, an
//   index at or past the count, a face number of 0 or past the element's faces,
//   a set index that names no set, a non-finite coordinate, a null array with a
//   non-zero count or a negative count are all refused with a text.
//
// Ownership. The library copies what it keeps; the caller owns every array it
//   passes. Pointers that queries return point into storage the library keeps:
//   they stay valid until the next call of a non-const operation on the same
//   object and are never freed by the caller.
//
// Threads. Const operations may run on several threads at once on one object
//   (viewers and workers reading the same mesh); a non-const operation needs
//   the object to itself. Separate objects share nothing.
//
// Operands. Coordinates and lengths are doubles; a point or direction taken as
//   an array is three doubles x, y, z; angles of revolutions and circles are in
//   radians, RotateVertexElements takes degrees; index lists are a pointer and
//   an int count; enumerated settings are passed as int; file names are UTF-8.
#pragma once

#if defined(_WIN32)
#if defined(LATTISOR_BUILD)
#define LATTISOR_API __declspec(dllexport)
#else
#define LATTISOR_API __declspec(dllimport)
#endif
#else
#define LATTISOR_API __attribute__((visibility("default")))
#endif

namespace Lattisor {

// Spacing law of the nodes along a generated edge.
enum class DistributionType : int {
    Uniform = 0,        // equal spacing
    Linear = 1,         // linear gradation
    Bilinear = 2,       // bilinear gradation
    Cosine = 3,         // cosine spacing, clustering at the ends
    InverseCosine = 4,  // inverse cosine spacing
    BellShaped = 5,     // clustering at the centre
};

// How OpenHolesInSurfaceElementSet opens its holes.
enum class HoleMethod : int {
    Automatic = 0,     // structured where the patch is a structured grid, else unstructured
    Structured = 1,    // bend a structured grid of quads around the holes
    Unstructured = 2,  // delete the elements inside the holes, move the rest aside
};

// Grid direction along which the structured hole method works.
enum class HoleAlong : int {
    Length = 0,  // the direction in which the holes are longer
    Width = 1,   // across them
};

// Curve through a list of points.
enum class SplineType : int {
    BSpline = 0,             // cubic B-spline of the points as control points
    CatmullRom = 1,          // centripetal Catmull-Rom through every point
    CubicInterpolating = 2,  // curvature-continuous cubic through every point
};

enum class SurfaceElementType : int {
    Tria = 0,  // three vertices
    Quad = 1,  // four vertices
    None = 2,  // answer for an element that does not exist
};

enum class VolumeElementType : int {
    Brick = 0,  // eight vertices, six faces
    Wedge = 1,  // six vertices, five faces
    Tetra = 2,  // four vertices, four faces
    None = 3,   // answer for an element that does not exist
};

// Kind of element a face of a face set belongs to.
enum class FACE_ITEM_SOURCE : int {
    SURFACE = 0,  // a side of a surface element: face 1 the front (right-hand normal), 2 the back
    VOLUME = 1,   // a face of a volume element, numbered from 1 by the face tables below
    UNKNOWN = 2,  // answer for a face that does not exist
};

// Faces of the volume elements, face number = row + 1, each listed so that its
// right-hand normal points out of the element:
//   brick: (0 3 2 1) (4 5 6 7) (0 1 5 4) (1 2 6 5) (2 3 7 6) (3 0 4 7)
//   wedge: (0 2 1) (3 4 5) (0 1 4 3) (1 2 5 4) (2 0 3 5)
//   tetra: (0 2 1) (0 1 3) (1 2 3) (2 0 3)

// What ExportToMSH writes besides the mesh. Every field may be null, meaning
// the default; the caller owns everything the fields point to.
struct MshExportOptions {
    // One name per set of the kind, in set order. A null entry leaves that set
    // out of the file; a null array names every set of the kind by default
    // ("vertex_set_<index>", "line_set_<index>", "surface_set_<index>",
    // "volume_set_<index>"). Names are UTF-8 and may not be empty or hold a
    // double quote or a control character.
    const char* const* vertexSetNames = nullptr;
    const char* const* lineSetNames = nullptr;
    const char* const* surfaceSetNames = nullptr;
    const char* const* volumeSetNames = nullptr;
    // One number per element of the kind, in element order. Node numbers
    // (vertexTags) must be positive and unique, by default the vertex index + 1.
    // Element numbers must be positive and unique over lines, surfaces and
    // volumes together; by default lines, then surfaces, then volumes are
    // numbered on from 1.
    const int* vertexTags = nullptr;
    const int* lineTags = nullptr;
    const int* surfaceTags = nullptr;
    const int* volumeTags = nullptr;
    // Text of the file's "$Comments" section (UTF-8); no line of it may start
    // with '$'. Null: no comment section.
    const char* comment = nullptr;
};

class ILattisor {
protected:
    // Objects are destroyed only by DeleteLattisor.
    virtual ~ILattisor() = default;

public:
    // ---- Vertex elements -------------------------------------------------------

    // Capacity hint for count vertex elements in all; changes nothing visible.
    virtual int ReserveVertexElements(int count) = 0;
    virtual int AddVertexElement(double x, double y, double z) = 0;
    virtual int ModifyVertexElement(int index, double x, double y, double z) = 0;
    // Scales the listed vertices about the origin point (a vertex listed twice
    // is scaled once); elements using them follow.
    virtual int ScaleVertexElements(double scaleX, double scaleY, double scaleZ, double originX, double originY,
                                    double originZ, const int* vertexIndices, int count) = 0;
    // The same for the vertices of a vertex set, or for every vertex with -1.
    virtual int ScaleVertexElements(double scaleX, double scaleY, double scaleZ, double originX, double originY,
                                    double originZ, int vertexElementSet) = 0;
    virtual int TranslateVertexElements(double translateX, double translateY, double translateZ,
                                        const int* vertexIndices, int count) = 0;
    // Rotation about the axis through the point, by the right-hand rule, in degrees.
    virtual int RotateVertexElements(double axisPointX, double axisPointY, double axisPointZ, double axisDirX,
                                     double axisDirY, double axisDirZ, double angleDegrees, const int* vertexIndices,
                                     int count) = 0;
    // Mirrors positions only; element node order is not changed.
    virtual int MirrorVertexElements(double planeOriginX, double planeOriginY, double planeOriginZ,
                                     double planeNormalX, double planeNormalY, double planeNormalZ,
                                     const int* vertexIndices, int count) = 0;
    // Merges vertices closer than mergeDistance (within a vertex set, or all
    // with -1); no element is created or deleted. When newVertexIndices is not
    // null it receives, for each old vertex i < length, its new index.
    virtual int MergeCoincidentVertexElements(double mergeDistance, int vertexElementSet, int* newVertexIndices,
                                              int newVertexIndicesLength) = 0;
    virtual int GetNumberOfVertexElements() const = 0;
    // x, y, z of every vertex in index order. Never null; with no vertices
    // there is nothing to read.
    virtual const double* GetVertexElementsDefinition() const = 0;
    virtual int GetNumberOfVertexElementSets() const = 0;
    // Member count, negative for a set index that names no set.
    virtual int GetNumberOfVertexElementsInSet(int setIndex) const = 0;
    // The members in set order from position firstMember on (0: all of them);
    // null for a set index that names no set or a position outside
    // 0..member count. An empty set gives a valid pointer with nothing to read.
    virtual const int* GetVertexElementSetElements(int setIndex, int firstMember = 0) const = 0;
    // Makes a set of the listed vertices (null and 0 for an empty set); a vertex
    // listed more than once is kept once, at its first place. Returns the new
    // set's index, negative on failure.
    virtual int CreateVertexElementSet(const int* vertexIndices, int count) = 0;
    // Replaces a set's members as CreateVertexElementSet makes them.
    virtual int SetVertexElementSetElements(int setIndex, const int* vertexIndices, int count) = 0;
    virtual int CopyVertexElementSet(int setIndex) = 0;
    // Appends a set holding the union of the given sets; 0 on success, negative on failure.
    virtual int MergeVertexElementSets(int count, const int* setIndices) = 0;
    // Number of distinct vertices the line set's elements use, negative on failure.
    virtual int GetNumberOfVertexElementsFromLineElementSet(int lineSetIndex) const = 0;
    // Writes those vertices in ascending order into a caller buffer of the
    // given capacity; returns their number, negative on failure (also when the
    // capacity is too small).
    virtual int GetVertexElementsFromLineElementSet(int lineSetIndex, int* vertexIndices, int capacity) const = 0;
    // The vertex sets holding a vertex, in ascending order: *setIndices points
    // into library storage holding *count entries.
    virtual int GetVertexElementSetsForVertex(int vertexIndex, const int** setIndices, int* count) const = 0;
    // The sets of every vertex at once, compressed by rows: the sets of vertex
    // i are (*setIndices)[(*offsets)[i] .. (*offsets)[i + 1] - 1]; *offsets has
    // one entry more than there are vertices.
    virtual int GetVertexToSetsMap(const int** offsets, const int** setIndices) const = 0;
    // Deletes the vertices of a vertex set (every vertex with -1) that no line,
    // surface or volume element uses; the set stays.
    virtual int DeleteVertexElements(int setIndex) = 0;
    // Deletes the listed vertices that no element uses and keeps the others.
    virtual int DeleteVertexElementsByIndex(const int* vertexIndices, int count) = 0;

    // ---- Line elements ---------------------------------------------------------

    virtual int ReserveLineElements(int count) = 0;
    virtual int AddLineElement(int v0, int v1) = 0;
    virtual int CreateLineElementSetFromVertexExtrusion(int vertexIndex, const double dir[3], double length,
                                                        int divisions, int distribution, double ratio) = 0;
    virtual int CreateLineElementSetFromVertexRevolve(int vertexIndex, const double axisPoint[3],
                                                      const double axisDir[3], double angle, int divisions,
                                                      int distribution, double ratio) = 0;
    // points: numPoints rows of x, y, z.
    virtual int CreateLineElementSetFromSpline(int numPoints, const double* points, int numLines, int distribution,
                                               double ratio, int startAxis, double startValue, int endAxis,
                                               double endValue, int segmentIndex, int splineType) = 0;
    virtual int CreateLineElementSetBetweenVertices(int v0, int v1, int divisions, int distribution,
                                                    double ratio) = 0;
    virtual int CreateLineElementSetFromCircle(const double centerPoint[3], double radius, int segments,
                                               const double normal[3], const double startDirection[3],
                                               double startAngle, double endAngle, int distribution,
                                               double ratio) = 0;
    virtual int CopyLineElementSet(int setIndex) = 0;
    virtual int MergeLineElementSets(int count, const int* setIndices) = 0;
    virtual int GetNumberOfLineElements() const = 0;
    // v0, v1 of every line element in index order. Never null.
    virtual const int* GetLineElementsDefinition() const = 0;
    // v0, v1 of one line element, null for an index that names none.
    virtual const int* GetLineElementDefinition(int lineIndex) const = 0;
    virtual int GetNumberOfLineElementSets() const = 0;
    virtual int GetNumberOfLineElementsInSet(int setIndex) const = 0;
    // Members in set order; null only for a set index that names no set.
    virtual const int* GetLineElementSetElements(int setIndex) const = 0;
    virtual int CreateLineElementSet(const int* lineIndices, int count) = 0;
    virtual int SetLineElementSetElements(int setIndex, const int* lineIndices, int count) = 0;
    virtual int GetLineElementSetsForLine(int lineIndex, const int** setIndices, int* count) const = 0;
    virtual int GetLineToSetsMap(const int** offsets, const int** setIndices) const = 0;
    // Deletes the line elements of a line set (every one with -1). Elements
    // refer to vertices only, so no line element is held by another element.
    virtual int DeleteLineElements(int setIndex) = 0;
    virtual int DeleteLineElementsByIndex(const int* lineIndices, int count) = 0;

    // ---- Surface elements ------------------------------------------------------

    virtual int ReserveSurfaceElements(int count) = 0;
    // Vertices counter-clockwise seen from the front side.
    virtual int AddTriaSurfaceElement(int v0, int v1, int v2) = 0;
    virtual int AddQuadSurfaceElement(int v0, int v1, int v2, int v3) = 0;
    virtual int CreateSurfaceElementSetFromLineExtrusion(int lineSetIndex, const double dir[3], double length,
                                                         int divisions, int distribution, double ratio,
                                                         int startSurfaceSet, int endSurfaceSet) = 0;
    virtual int CreateSurfaceElementSetFromLineRevolve(int lineSetIndex, const double axisPoint[3],
                                                       const double axisDir[3], double angle, int divisions,
                                                       int distribution, double ratio) = 0;
    virtual int CreateSurfaceElementSetFromLineSweepAlongPath(int lineSetIndex, int pathSetIndex,
                                                              bool rotateWithPath, bool reversePath) = 0;
    virtual int CreateSurfaceElementSetFromLoft(int lineSetA, int lineSetB, int rows, bool flipB, int distribution,
                                                double ratio, int startSurfaceSet, int endSurfaceSet) = 0;
    virtual int CreateSurfaceElementSetFromLineSweep(int numSections, const int* sectionSetIndices, int numRows,
                                                     int distribution, double ratio, int startAxis,
                                                     double startValue, int endAxis, double endValue,
                                                     int segmentIndex, int splineType, int startSurfaceSet,
                                                     int endSurfaceSet) = 0;
    // The four per-hole arrays may each be null (defaults: cosine spacing,
    // ratio 1, 0 rows, nodes not coincident); *methodUsed receives the
    // HoleMethod applied.
    virtual int OpenHolesInSurfaceElementSet(int surfaceSetIndex, int numHoles, const int* holeLineSetIndices,
                                             const int* distributions, const double* ratios, const int* holeRows,
                                             const bool* coincidentNodes, int method, int* methodUsed,
                                             int along) = 0;
    virtual int CreateSurfaceElementSetFromFan(int sideSetA, int sideSetB, int outerSet) = 0;
    virtual int CopySurfaceElementSet(int setIndex) = 0;
    virtual int MirrorSurfaceElementSet(int setIndex, double planeOriginX, double planeOriginY, double planeOriginZ,
                                        double planeNormalX, double planeNormalY, double planeNormalZ) = 0;
    virtual int MergeSurfaceElementSets(int count, const int* setIndices) = 0;
    virtual int GetNumberOfSurfaceElements() const = 0;
    // A SurfaceElementType value; None for an index that names no element.
    virtual int GetSurfaceElementType(int elementIndex) const = 0;
    // Four entries: the vertices, and -1 in the fourth for a triangle; null
    // for an index that names no element.
    virtual const int* GetSurfaceElementDefinition(int elementIndex) const = 0;
    virtual int GetNumberOfSurfaceElementSets() const = 0;
    virtual int GetNumberOfSurfaceElementsInSet(int setIndex) const = 0;
    virtual const int* GetSurfaceElementSetElements(int setIndex) const = 0;
    virtual int CreateSurfaceElementSet(const int* surfaceIndices, int count) = 0;
    virtual int SetSurfaceElementSetElements(int setIndex, const int* surfaceIndices, int count) = 0;
    virtual int GetNumberOfVertexElementsInSurfaceElementSet(int setIndex) const = 0;
    virtual int GetVertexElementsFromSurfaceElementSet(int setIndex, int* vertexIndices, int capacity) const = 0;
    // Deletes the surface elements of a surface set (every one with -1); faces
    // of deleted elements leave the face sets.
    virtual int DeleteSurfaceElements(int setIndex) = 0;
    virtual int DeleteSurfaceElementsByIndex(const int* surfaceIndices, int count) = 0;

    // ---- Volume elements -------------------------------------------------------

    virtual int ReserveVolumeElements(int count) = 0;
    // Bottom face n0..n3 and top face n4..n7, both counter-clockwise seen from the top.
    virtual int AddBrickVolumeElement(int n0, int n1, int n2, int n3, int n4, int n5, int n6, int n7) = 0;
    // Bottom triangle n0..n2 and top triangle n3..n5, counter-clockwise seen from the top.
    virtual int AddWedgeVolumeElement(int n0, int n1, int n2, int n3, int n4, int n5) = 0;
    // Base n0..n2 counter-clockwise seen from the apex n3.
    virtual int AddTetraVolumeElement(int n0, int n1, int n2, int n3) = 0;
    virtual int CreateVolumeElementSetFromSurfaceExtrusion(int surfaceSetIndex, const double dir[3], double length,
                                                           int divisions, int distribution, double ratio) = 0;
    virtual int CreateVolumeElementSetFromSurfaceRevolve(int surfaceSetIndex, const double axisPoint[3],
                                                         const double axisDir[3], double angle, int divisions,
                                                         int distribution, double ratio) = 0;
    virtual int CreateVolumeElementSetFromSurfaceSweep(int numSections, const int* sectionSetIndices, int numRows,
                                                       int distribution, double ratio, int splineType) = 0;
    virtual int CreateVolumeElementSetFromSurfaceSweepAlongPath(int surfaceSetIndex, int pathSetIndex,
                                                                bool rotateWithPath, bool reversePath) = 0;
    virtual int CopyVolumeElementSet(int setIndex) = 0;
    virtual int CopyElementSets(int numVertexSets, const int* vertexSets, int numLineSets, const int* lineSets,
                                int numSurfaceSets, const int* surfaceSets, int numVolumeSets,
                                const int* volumeSets) = 0;
    virtual int MirrorElementSets(int numVertexSets, const int* vertexSets, int numLineSets, const int* lineSets,
                                  int numSurfaceSets, const int* surfaceSets, int numVolumeSets,
                                  const int* volumeSets, double planeOriginX, double planeOriginY,
                                  double planeOriginZ, double planeNormalX, double planeNormalY,
                                  double planeNormalZ) = 0;
    virtual int MirrorVolumeElementSet(int setIndex, double planeOriginX, double planeOriginY, double planeOriginZ,
                                       double planeNormalX, double planeNormalY, double planeNormalZ) = 0;
    virtual int MergeVolumeElementSets(int count, const int* setIndices) = 0;
    virtual int GetNumberOfVolumeElements() const = 0;
    // A VolumeElementType value; None for an index that names no element.
    virtual int GetVolumeElementType(int elementIndex) const = 0;
    // Eight entries: the type's vertices, then -1 in the unused ones; null for
    // an index that names no element.
    virtual const int* GetVolumeElementDefinition(int elementIndex) const = 0;
    virtual int GetNumberOfVolumeElementSets() const = 0;
    virtual int GetNumberOfVolumeElementsInSet(int setIndex) const = 0;
    virtual const int* GetVolumeElementSetElements(int setIndex) const = 0;
    virtual int CreateVolumeElementSet(const int* volumeIndices, int count) = 0;
    virtual int SetVolumeElementSetElements(int setIndex, const int* volumeIndices, int count) = 0;
    virtual int GetNumberOfVertexElementsInVolumeElementSet(int setIndex) const = 0;
    virtual int GetVertexElementsFromVolumeElementSet(int setIndex, int* vertexIndices, int capacity) const = 0;
    virtual int DeleteVolumeElements(int setIndex) = 0;
    virtual int DeleteVolumeElementsByIndex(const int* volumeIndices, int count) = 0;

    // ---- Face sets -------------------------------------------------------------
    // A face is (source, element index, face number from 1). A face set is kept
    // sorted by source, then element, then face number, without duplicates; a
    // face's position in the set is its place in that order.

    // Returns the new, empty face set's index, negative on failure.
    virtual int CreateFaceSet() = 0;
    virtual int GetNumberOfFaceSets() const = 0;
    virtual int GetNumberOfFacesInSet(int setIndex) const = 0;
    // A FACE_ITEM_SOURCE value; UNKNOWN for a face that does not exist.
    virtual int GetFaceSetFaceSource(int setIndex, int position) const = 0;
    // The face's element index, negative for a face that does not exist.
    virtual int GetFaceSetFaceElement(int setIndex, int position) const = 0;
    // The face's number, negative for a face that does not exist.
    virtual int GetFaceSetFaceNumber(int setIndex, int position) const = 0;
    // Adding a face the set holds already changes nothing and succeeds.
    virtual int AddFaceToSet(int setIndex, int source, int elementIndex, int faceNumber) = 0;
    // Removing a valid face the set does not hold changes nothing and succeeds.
    virtual int RemoveFaceFromSet(int setIndex, int source, int elementIndex, int faceNumber) = 0;
    virtual int ClearFaceSet(int setIndex) = 0;

    // ---- Whole mesh ------------------------------------------------------------

    // Builds the element-to-set maps now; the map queries build them on demand.
    virtual int RebuildElementSetMaps() = 0;
    // Removes every element, every element set and every face set; indices of
    // everything start again from 0.
    virtual void clear() = 0;
    // Writes vertices, line elements, surface elements and the outer faces of
    // the volume elements as a Wavefront OBJ file; 0 on success, negative on
    // failure. A failed export leaves any existing file as it was.
    virtual int ExportToOBJ(const char* filename) const = 0;
    // Writes a Gmsh MSH 4.1 ASCII file: every vertex a node, every element with
    // its node order, each element set a physical group of its dimension (0 to
    // 3), the vertices of vertex sets and the vertices no element uses also as
    // point elements (numbered on after the largest element number, or with
    // the smallest unused numbers where that would pass 2147483647, the
    // largest element number Gmsh reads); face sets are not written. options may be null. 0 on
    // success; invalid names, numbers or comment, or a file that cannot be
    // written, fail and leave any existing file as it was.
    virtual int ExportToMSH(const char* filename, const MshExportOptions* options) const = 0;
    // The text of the last failure on this object ("" before any); a success
    // leaves it as it was.
    virtual const char* GetErrorMessage() const = 0;
    // An independent copy of the whole mesh with every element and set at the
    // same index, to be destroyed with DeleteLattisor; null on failure.
    virtual ILattisor* Clone() const = 0;
};

// A new empty mesh, null on failure.
LATTISOR_API ILattisor* CreateLattisor();
// Destroys an object made by CreateLattisor or Clone; null is ignored.
LATTISOR_API void DeleteLattisor(ILattisor* lattisor);
// Static texts.
LATTISOR_API const char* GetLattisorVersion();
LATTISOR_API const char* GetLattisorSubversion();
// Writes the build date as "YYYYMMDD" and a terminating zero into a buffer of
// at least 9 chars; null is ignored.
LATTISOR_API void GetLattisorBuildDate(char* buffer);

}  // namespace Lattisor
