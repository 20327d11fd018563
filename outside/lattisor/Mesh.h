// Inside of the mesh-building library: the mesh store behind ILattisor.
// DESIGN.md beside this file explains the data model and its rules.
#pragma once

#include <outside/lattisor.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Lattisor::detail {

// The four element kinds; element sets are kept per kind.
enum Kind : int { kVertex = 0, kLine = 1, kSurface = 2, kVolume = 3 };
inline constexpr const char* kKindName[4] = {"vertex", "line", "surface", "volume"};

// Largest number of elements, or sets, of one kind: indices are ints.
inline constexpr int kMaxCount = INT_MAX;

// A face of a face set. Ordered by source, element, then face number.
struct Face {
    int source = 0;
    int element = 0;
    int number = 0;
    friend auto operator<=>(const Face&, const Face&) = default;
};

// Number of faces of a volume element by its VolumeElementType value, and the
// vertex count of a volume type.
inline constexpr int kVolumeFaces[3] = {6, 5, 4};
inline constexpr int kVolumeVertices[3] = {8, 6, 4};
// Local vertices of each face of each volume type (outward normals, -1 pads a
// triangle face).
inline constexpr int kVolumeFaceVertices[3][6][4] = {
    {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
    {{0, 2, 1, -1}, {3, 4, 5, -1}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}, {-1, -1, -1, -1}},
    {{0, 2, 1, -1}, {0, 1, 3, -1}, {1, 2, 3, -1}, {2, 0, 3, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
};

using SurfaceNodes = std::array<int, 4>;  // -1 in the last slot for a triangle
using VolumeNodes = std::array<int, 8>;   // -1 in the slots the type does not use

inline int surfaceType(const SurfaceNodes& s) { return s[3] < 0 ? 0 : 1; }
inline int surfaceVertexCount(const SurfaceNodes& s) { return s[3] < 0 ? 3 : 4; }
inline int volumeType(const VolumeNodes& v) { return v[4] < 0 ? 2 : (v[6] < 0 ? 1 : 0); }
inline int volumeVertexCount(const VolumeNodes& v) { return kVolumeVertices[volumeType(v)]; }

// Everything a mesh holds, as plain values: copying it clones the mesh.
struct MeshData {
    std::vector<double> coords;          // x, y, z per vertex element
    std::vector<int> lines;              // v0, v1 per line element
    std::vector<SurfaceNodes> surfaces;  // surface elements
    std::vector<VolumeNodes> volumes;    // volume elements
    std::array<std::vector<std::vector<int>>, 4> sets;  // element sets by kind, members in set order
    std::vector<std::vector<Face>> faceSets;            // each sorted, without duplicates

    int count(Kind k) const {
        switch (k) {
            case kVertex: return static_cast<int>(coords.size() / 3);
            case kLine: return static_cast<int>(lines.size() / 2);
            case kSurface: return static_cast<int>(surfaces.size());
            case kVolume: return static_cast<int>(volumes.size());
        }
        return 0;
    }

    // Calls f(vertex) for each vertex of element e of kind k (a vertex element
    // is its own vertex).
    template <class F>
    void forEachVertex(Kind k, int e, F&& f) const {
        switch (k) {
            case kVertex: f(e); break;
            case kLine: f(lines[2 * e]); f(lines[2 * e + 1]); break;
            case kSurface:
                for (int i = 0, n = surfaceVertexCount(surfaces[e]); i < n; ++i) f(surfaces[e][i]);
                break;
            case kVolume:
                for (int i = 0, n = volumeVertexCount(volumes[e]); i < n; ++i) f(volumes[e][i]);
                break;
        }
    }

    // One flag per vertex: used by a line, surface or volume element.
    std::vector<char> usedVertices() const;
};

// A check inside an operation failed. Thrown only before anything changes;
// the operation's boundary turns it into the failure result and error text.
struct Refusal {
    std::string text;
};

// Builds a text from pieces written with operator<<.
template <class... Args>
std::string cat(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

[[noreturn]] inline void refuse(std::string text) { throw Refusal{std::move(text)}; }

// Element-to-set map of one kind in compressed rows: the sets of element i are
// sets[offsets[i] .. offsets[i + 1] - 1], ascending. A set whose flag in
// `include` is 0 is left out (no flags: every set).
struct SetMap {
    std::vector<int> offsets;
    std::vector<int> sets;
};
SetMap buildSetMap(const std::vector<std::vector<int>>& sets, int elementCount,
                   const std::vector<char>* include = nullptr);

// The last error text of one mesh. Texts are never changed once published, so
// a reader may use the pointer GetErrorMessage gave while another thread's
// failed query publishes a newer text; the old texts are released only by
// prune(), which a non-const operation calls while it has the mesh to itself.
class ErrorText {
public:
    const char* get() const noexcept { return current_.load(std::memory_order_acquire); }
    void set(std::string text) noexcept;
    void prune() noexcept;

private:
    // Distinct texts kept between two non-const operations; beyond this a
    // fixed text stands in, so a loop of failing queries cannot grow memory.
    static constexpr std::size_t kMaxKept = 1024;
    std::mutex mutex_;
    std::deque<std::string> texts_;
    std::atomic<const char*> current_{""};
};

// Scratch store of a generating operation (Generate.h).
struct Build;

// Writers of the file exports (MshExport.cpp, ObjExport.cpp); they refuse
// with Refusal and never leave a partial file behind.
void writeMsh(const MeshData& mesh, const char* filename, const MshExportOptions& options);
void writeObj(const MeshData& mesh, const char* filename);

class Mesh final : public ILattisor {
public:
    Mesh() = default;
    explicit Mesh(MeshData data) : d_(std::move(data)) {}
    ~Mesh() override = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    int ReserveVertexElements(int count) override;
    int AddVertexElement(double x, double y, double z) override;
    int ModifyVertexElement(int index, double x, double y, double z) override;
    int ScaleVertexElements(double, double, double, double, double, double, const int*, int) override;
    int ScaleVertexElements(double, double, double, double, double, double, int) override;
    int TranslateVertexElements(double, double, double, const int*, int) override;
    int RotateVertexElements(double, double, double, double, double, double, double, const int*, int) override;
    int MirrorVertexElements(double, double, double, double, double, double, const int*, int) override;
    int MergeCoincidentVertexElements(double, int, int*, int) override;
    int GetNumberOfVertexElements() const override;
    const double* GetVertexElementsDefinition() const override;
    int GetNumberOfVertexElementSets() const override;
    int GetNumberOfVertexElementsInSet(int setIndex) const override;
    const int* GetVertexElementSetElements(int setIndex, int firstMember) const override;
    int CreateVertexElementSet(const int* vertexIndices, int count) override;
    int SetVertexElementSetElements(int setIndex, const int* vertexIndices, int count) override;
    int CopyVertexElementSet(int) override;
    int MergeVertexElementSets(int, const int*) override;
    int GetNumberOfVertexElementsFromLineElementSet(int lineSetIndex) const override;
    int GetVertexElementsFromLineElementSet(int lineSetIndex, int* vertexIndices, int capacity) const override;
    int GetVertexElementSetsForVertex(int vertexIndex, const int** setIndices, int* count) const override;
    int GetVertexToSetsMap(const int** offsets, const int** setIndices) const override;
    int DeleteVertexElements(int setIndex) override;
    int DeleteVertexElementsByIndex(const int* vertexIndices, int count) override;

    int ReserveLineElements(int count) override;
    int AddLineElement(int v0, int v1) override;
    int CreateLineElementSetFromVertexExtrusion(int, const double[3], double, int, int, double) override;
    int CreateLineElementSetFromVertexRevolve(int, const double[3], const double[3], double, int, int,
                                              double) override;
    int CreateLineElementSetFromSpline(int, const double*, int, int, double, int, double, int, double, int,
                                       int) override;
    int CreateLineElementSetBetweenVertices(int, int, int, int, double) override;
    int CreateLineElementSetFromCircle(const double[3], double, int, const double[3], const double[3], double,
                                       double, int, double) override;
    int CopyLineElementSet(int) override;
    int MergeLineElementSets(int, const int*) override;
    int GetNumberOfLineElements() const override;
    const int* GetLineElementsDefinition() const override;
    const int* GetLineElementDefinition(int lineIndex) const override;
    int GetNumberOfLineElementSets() const override;
    int GetNumberOfLineElementsInSet(int setIndex) const override;
    const int* GetLineElementSetElements(int setIndex) const override;
    int CreateLineElementSet(const int* lineIndices, int count) override;
    int SetLineElementSetElements(int setIndex, const int* lineIndices, int count) override;
    int GetLineElementSetsForLine(int lineIndex, const int** setIndices, int* count) const override;
    int GetLineToSetsMap(const int** offsets, const int** setIndices) const override;
    int DeleteLineElements(int setIndex) override;
    int DeleteLineElementsByIndex(const int* lineIndices, int count) override;

    int ReserveSurfaceElements(int count) override;
    int AddTriaSurfaceElement(int v0, int v1, int v2) override;
    int AddQuadSurfaceElement(int v0, int v1, int v2, int v3) override;
    int CreateSurfaceElementSetFromLineExtrusion(int, const double[3], double, int, int, double, int,
                                                 int) override;
    int CreateSurfaceElementSetFromLineRevolve(int, const double[3], const double[3], double, int, int,
                                               double) override;
    int CreateSurfaceElementSetFromLineSweepAlongPath(int, int, bool, bool) override;
    int CreateSurfaceElementSetFromLoft(int, int, int, bool, int, double, int, int) override;
    int CreateSurfaceElementSetFromLineSweep(int, const int*, int, int, double, int, double, int, double, int, int,
                                             int, int) override;
    int OpenHolesInSurfaceElementSet(int, int, const int*, const int*, const double*, const int*, const bool*, int,
                                     int*, int) override;
    int CreateSurfaceElementSetFromFan(int, int, int) override;
    int CopySurfaceElementSet(int) override;
    int MirrorSurfaceElementSet(int, double, double, double, double, double, double) override;
    int MergeSurfaceElementSets(int, const int*) override;
    int GetNumberOfSurfaceElements() const override;
    int GetSurfaceElementType(int elementIndex) const override;
    const int* GetSurfaceElementDefinition(int elementIndex) const override;
    int GetNumberOfSurfaceElementSets() const override;
    int GetNumberOfSurfaceElementsInSet(int setIndex) const override;
    const int* GetSurfaceElementSetElements(int setIndex) const override;
    int CreateSurfaceElementSet(const int* surfaceIndices, int count) override;
    int SetSurfaceElementSetElements(int setIndex, const int* surfaceIndices, int count) override;
    int GetNumberOfVertexElementsInSurfaceElementSet(int setIndex) const override;
    int GetVertexElementsFromSurfaceElementSet(int setIndex, int* vertexIndices, int capacity) const override;
    int DeleteSurfaceElements(int setIndex) override;
    int DeleteSurfaceElementsByIndex(const int* surfaceIndices, int count) override;

    int ReserveVolumeElements(int count) override;
    int AddBrickVolumeElement(int n0, int n1, int n2, int n3, int n4, int n5, int n6, int n7) override;
    int AddWedgeVolumeElement(int n0, int n1, int n2, int n3, int n4, int n5) override;
    int AddTetraVolumeElement(int n0, int n1, int n2, int n3) override;
    int CreateVolumeElementSetFromSurfaceExtrusion(int, const double[3], double, int, int, double) override;
    int CreateVolumeElementSetFromSurfaceRevolve(int, const double[3], const double[3], double, int, int,
                                                 double) override;
    int CreateVolumeElementSetFromSurfaceSweep(int, const int*, int, int, double, int) override;
    int CreateVolumeElementSetFromSurfaceSweepAlongPath(int, int, bool, bool) override;
    int CopyVolumeElementSet(int) override;
    int CopyElementSets(int, const int*, int, const int*, int, const int*, int, const int*) override;
    int MirrorElementSets(int, const int*, int, const int*, int, const int*, int, const int*, double, double, double,
                          double, double, double) override;
    int MirrorVolumeElementSet(int, double, double, double, double, double, double) override;
    int MergeVolumeElementSets(int, const int*) override;
    int GetNumberOfVolumeElements() const override;
    int GetVolumeElementType(int elementIndex) const override;
    const int* GetVolumeElementDefinition(int elementIndex) const override;
    int GetNumberOfVolumeElementSets() const override;
    int GetNumberOfVolumeElementsInSet(int setIndex) const override;
    const int* GetVolumeElementSetElements(int setIndex) const override;
    int CreateVolumeElementSet(const int* volumeIndices, int count) override;
    int SetVolumeElementSetElements(int setIndex, const int* volumeIndices, int count) override;
    int GetNumberOfVertexElementsInVolumeElementSet(int setIndex) const override;
    int GetVertexElementsFromVolumeElementSet(int setIndex, int* vertexIndices, int capacity) const override;
    int DeleteVolumeElements(int setIndex) override;
    int DeleteVolumeElementsByIndex(const int* volumeIndices, int count) override;

    int CreateFaceSet() override;
    int GetNumberOfFaceSets() const override;
    int GetNumberOfFacesInSet(int setIndex) const override;
    int GetFaceSetFaceSource(int setIndex, int position) const override;
    int GetFaceSetFaceElement(int setIndex, int position) const override;
    int GetFaceSetFaceNumber(int setIndex, int position) const override;
    int AddFaceToSet(int setIndex, int source, int elementIndex, int faceNumber) override;
    int RemoveFaceFromSet(int setIndex, int source, int elementIndex, int faceNumber) override;
    int ClearFaceSet(int setIndex) override;

    int RebuildElementSetMaps() override;
    void clear() override;
    int ExportToOBJ(const char* filename) const override;
    int ExportToMSH(const char* filename, const MshExportOptions* options) const override;
    const char* GetErrorMessage() const override;
    ILattisor* Clone() const override;

private:
    // Boundary of a non-const operation: releases what the last queries
    // handed out, drops the element-to-set maps, runs the body and turns a
    // refusal (or running out of memory) into `failed` and an error text.
    template <class R, class F>
    R change(const char* operation, R failed, F&& body) {
        error_.prune();
        invalidateMaps();
        return guarded(operation, failed, body);
    }
    // Boundary of a const operation: safe on several threads at once.
    template <class R, class F>
    R query(const char* operation, R failed, F&& body) const {
        return guarded(operation, failed, body);
    }
    template <class R, class F>
    R guarded(const char* operation, R failed, F& body) const {
        try {
            return body();
        } catch (const Refusal& r) {
            error_.set(cat(operation, ": ", r.text));
        } catch (const std::bad_alloc&) {
            error_.set(cat(operation, ": not enough memory"));
        } catch (const std::exception& e) {
            error_.set(cat(operation, ": ", e.what()));
        }
        return failed;
    }
    // Appends what a generating operation built (Generate.cpp); checks and
    // allocates first, so it either fails with the mesh untouched or succeeds.
    void commitBuild(Build& b);

    // Checks; each refuses with a text naming what is wrong.
    // The message names the index as `role index`, or `role slot: index` for
    // a place in a list.
    void checkElement(Kind k, int index, const char* role, int slot = -1) const;
    void checkSet(Kind k, int setIndex) const;
    void checkFaceSet(int setIndex) const;
    static void checkList(const void* data, int count, const char* what);
    void checkRoom(Kind k) const;
    // Validated members for a set of kind k, each kept once at its first place.
    std::vector<int> memberList(Kind k, const int* data, int count) const;
    // Distinct vertices used by the elements of set s of kind k, ascending.
    std::vector<int> setVertices(Kind k, int s) const;
    Face checkedFace(int source, int element, int number) const;

    // Operations shared by the kinds.
    int reserve(const char* operation, Kind k, int count);
    int addElement(const char* operation, Kind k, const int* nodes, int n);
    int numberInSet(const char* operation, Kind k, int s) const;
    const int* setMembers(const char* operation, Kind k, int s, int first) const;
    int createSet(const char* operation, Kind k, const int* data, int count);
    int replaceSet(const char* operation, Kind k, int s, const int* data, int count);
    int countSetVertices(const char* operation, Kind k, int s) const;
    int fillSetVertices(const char* operation, Kind k, int s, int* out, int capacity) const;
    int setsFor(const char* operation, Kind k, int index, const int** sets, int* count) const;
    int setsMap(const char* operation, Kind k, const int** offsets, const int** sets) const;
    int deleteElements(const char* operation, Kind k, const int* data, int count);
    int deleteSetElements(const char* operation, Kind k, int s);
    // Removes the flagged elements of kind k (vertices: only those no element
    // uses must be flagged), renumbers the rest and every set and face set.
    void removeElements(Kind k, const std::vector<char>& doomed);
    const Face* faceAt(const char* operation, int s, int position) const;

    // Pieces of the transforms, copies and merges (Transforms.cpp, SetOps.cpp).
    // Flags of the listed vertices, each once however often it is listed.
    std::vector<char> listedVertices(const int* indices, int count) const;
    // The same checks; the listed vertices ascending, each once.
    std::vector<int> listedVertexList(const int* indices, int count) const;
    // Flags of the vertices of the listed sets, lists[k] holding counts[k]
    // set indices of kind k.
    std::vector<char> setListVertices(const int* const lists[4], const int counts[4]) const;
    int mirrorSets(const char* operation, const int* const lists[4], const int counts[4], const double plane[6]);
    int copySets(const char* operation, const int* const lists[4], const int counts[4]);
    int mergeSets(const char* operation, Kind k, int count, const int* setIndices);

    // Element-to-set maps of vertices and lines, built on first use under a lock.
    const SetMap& setMap(Kind k) const;
    void invalidateMaps() noexcept;

    MeshData d_;
    mutable ErrorText error_;
    mutable std::mutex mapMutex_;
    mutable std::array<std::atomic<bool>, 2> mapValid_{};
    mutable std::array<SetMap, 2> maps_;
};

}  // namespace Lattisor::detail
