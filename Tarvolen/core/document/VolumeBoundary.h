// Faces and edges of volume elements, which the mesh library does not list:
// the local faces of each element type, the boundary faces of a list of volume
// elements (faces no other listed element shares), their node lists split into
// triangles and quadrilaterals, and the unique edges of a list of elements.
//
// Boundary faces and edges depend on topology only. Both are cached
// process-wide under a key computed from the listed elements' types and nodes
// and the vertex count, so a repeated request for the same elements costs one
// pass over them, and any change of those elements or of the vertex count
// misses the cache. The functions may be called from several threads at once
// (views on the GUI thread, task workers preparing a model); one mutex guards
// the caches and is never held while faces or edges are computed.
//
// Volume element types are the library's: 0 brick (8 nodes), 1 wedge (6 nodes),
// 2 tetrahedron (4 nodes); nodes are library vertex indices. Local faces, from
// 0, as positions in the element's node list, each ordered so that the
// right-hand normal points out of the element for the usual node numbering:
//   brick:       (0 3 2 1) (4 5 6 7) (0 1 5 4) (1 2 6 5) (2 3 7 6) (3 0 4 7)
//   wedge:       (0 2 1) (3 4 5) (0 1 4 3) (1 2 5 4) (2 0 3 5)
//   tetrahedron: (0 2 1) (0 1 3) (1 2 3) (2 0 3)
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "outside/lattisor.h"

// The cache key of a list of volume elements.
struct VolumeListKey {
    std::uint64_t hash = 0;           // topology hash of the listed elements
    std::int32_t count = -1;          // number of list entries
    std::int32_t vertexCount = -1;    // the library's number of vertex elements

    friend bool operator==(const VolumeListKey&, const VolumeListKey&) = default;
};

// Number of local faces of an element type: 6 brick, 5 wedge, 4 tetrahedron;
// 0 for any other value.
int VolumeElementFaceCount(int type);

// Writes the vertex indices of local face `face` of an element of the given
// type (0 brick, 1 wedge, any other value tetrahedron) in the face table's
// order and returns 3 or 4; for a triangle the fourth value is -1. The caller
// keeps face within the type's face count.
int GetVolumeElementFaceNodes(std::int32_t type, const std::int32_t* nodes, std::int32_t face,
                              std::int32_t out[4]);

// The key of a list of volume element indices. With a null list every volume
// element of the library is meant (count is ignored), which gives the same key
// as the list 0, 1, ..., k - 1.
VolumeListKey ComputeVolumeListKey(const Lattisor::ILattisor* library, const std::int32_t* elements,
                                   std::int32_t count);

// Replaces out with one pair per boundary face of the listed elements: the
// position of the owning element in the list and its local face number. A face
// shared by two listed elements is no boundary face; faces with the same node
// set pair off two by two whatever their node order, so a face that three
// elements share is reported once (for the third). With a null list every
// volume element is meant and the first number is the element's index. Entries
// that are negative or not below the element count are skipped.
void FindBoundaryFaces(const Lattisor::ILattisor* library, const std::int32_t* elements, std::int32_t count,
                       std::vector<std::pair<std::int32_t, std::int32_t>>& out);

// The boundary faces of the listed elements as node lists: three vertex
// indices per triangle, four per quadrilateral, in face table order, and for
// each face the position of its element in the list. The four outputs are
// replaced.
void CollectBoundaryFaceNodes(const Lattisor::ILattisor* library, std::vector<std::int32_t>& triangleNodes,
                              std::vector<std::int32_t>& quadNodes, std::vector<std::int32_t>& triangleOwners,
                              std::vector<std::int32_t>& quadOwners, const std::vector<std::int32_t>& elements);

// Appends the unique edges of the listed elements (every volume element with a
// null list) to out as pairs of vertex indices, lower index first, ordered by
// lower then higher index. What out held before stays.
void CollectVolumeElementEdges(const Lattisor::ILattisor* library, const std::int32_t* elements,
                               std::int32_t count, std::vector<std::int32_t>& out);

// How often the caches were hit and missed since the program started.
struct VolumeCacheStats {
    std::uint64_t faceHits = 0;
    std::uint64_t faceMisses = 0;
    std::uint64_t edgeHits = 0;
    std::uint64_t edgeMisses = 0;
};
VolumeCacheStats GetVolumeCacheStats();
