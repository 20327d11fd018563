// Small meshes for the document tests, built through the mesh library the way
// the element tables and set editors build them: library elements, project
// element IDs beside them, and named sets pointing at library sets.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "document/MeshData.h"

namespace fixtures {

// A document with a fresh library object and nothing in it.
inline MeshData EmptyMesh() {
    MeshData mesh;
    mesh.library.reset(Lattisor::CreateLattisor());
    EXPECT_NE(mesh.library, nullptr);
    return mesh;
}

// Appends vertices (x, y, z per vertex) with IDs from 1001 on.
inline void AddVertices(MeshData& mesh, const std::vector<std::array<double, 3>>& points) {
    for (const auto& p : points) {
        ASSERT_EQ(mesh.library->AddVertexElement(p[0], p[1], p[2]), 0) << mesh.library->GetErrorMessage();
        mesh.vertexIds.push_back(1001 + static_cast<int>(mesh.vertexIds.size()));
    }
    mesh.RebuildIdIndex();
}

inline void AddLine(MeshData& mesh, int a, int b) {
    ASSERT_EQ(mesh.library->AddLineElement(a, b), 0) << mesh.library->GetErrorMessage();
    mesh.lineIds.push_back(2001 + static_cast<int>(mesh.lineIds.size()));
}

inline void AddQuad(MeshData& mesh, int a, int b, int c, int d) {
    ASSERT_EQ(mesh.library->AddQuadSurfaceElement(a, b, c, d), 0) << mesh.library->GetErrorMessage();
    mesh.surfaceIds.push_back(3001 + static_cast<int>(mesh.surfaceIds.size()));
}

inline void AddTria(MeshData& mesh, int a, int b, int c) {
    ASSERT_EQ(mesh.library->AddTriaSurfaceElement(a, b, c), 0) << mesh.library->GetErrorMessage();
    mesh.surfaceIds.push_back(3001 + static_cast<int>(mesh.surfaceIds.size()));
}

inline void AddBrick(MeshData& mesh, const std::array<int, 8>& n) {
    ASSERT_EQ(mesh.library->AddBrickVolumeElement(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]), 0)
        << mesh.library->GetErrorMessage();
    mesh.volumeIds.push_back(4001 + static_cast<int>(mesh.volumeIds.size()));
}

inline void AddTetra(MeshData& mesh, int a, int b, int c, int d) {
    ASSERT_EQ(mesh.library->AddTetraVolumeElement(a, b, c, d), 0) << mesh.library->GetErrorMessage();
    mesh.volumeIds.push_back(4001 + static_cast<int>(mesh.volumeIds.size()));
}

inline void AddWedge(MeshData& mesh, const std::array<int, 6>& n) {
    ASSERT_EQ(mesh.library->AddWedgeVolumeElement(n[0], n[1], n[2], n[3], n[4], n[5]), 0)
        << mesh.library->GetErrorMessage();
    mesh.volumeIds.push_back(4001 + static_cast<int>(mesh.volumeIds.size()));
}

// Makes a library set of a kind (SetKind::Vertex .. Volume) with the listed
// element indices and a named set for it; returns the named set's id.
inline int AddSet(MeshData& mesh, int kind, const std::string& name, const std::vector<int>& members) {
    Lattisor::ILattisor& lib = *mesh.library;
    const int n = static_cast<int>(members.size());
    int index = -1;
    switch (kind) {
        case SetKind::Vertex: index = lib.CreateVertexElementSet(members.data(), n); break;
        case SetKind::Line: index = lib.CreateLineElementSet(members.data(), n); break;
        case SetKind::Surface: index = lib.CreateSurfaceElementSet(members.data(), n); break;
        case SetKind::Volume: index = lib.CreateVolumeElementSet(members.data(), n); break;
        default: ADD_FAILURE() << "no element set kind " << kind;
    }
    EXPECT_GE(index, 0) << lib.GetErrorMessage();
    NamedSet set;
    set.name = name;
    set.setIndex = index;
    return mesh.SetMap(kind)->Add(std::move(set));
}

// Two unit bricks side by side along x, sharing the face x = 1 (12 vertices).
// Node numbering: 0 to 3 counter-clockwise around the bottom face seen from
// the top, 4 to 7 the top face in the same order.
inline MeshData TwoBricks() {
    MeshData mesh = EmptyMesh();
    std::vector<std::array<double, 3>> points;
    for (double z : {0.0, 1.0})
        for (double y : {0.0, 1.0})
            for (double x : {0.0, 1.0, 2.0}) points.push_back({x, y, z});
    AddVertices(mesh, points);
    // Vertex (i, j, k) has index k * 6 + j * 3 + i.
    auto v = [](int i, int j, int k) { return k * 6 + j * 3 + i; };
    for (int i = 0; i < 2; ++i)
        AddBrick(mesh, {v(i, 0, 0), v(i + 1, 0, 0), v(i + 1, 1, 0), v(i, 1, 0), v(i, 0, 1), v(i + 1, 0, 1),
                        v(i + 1, 1, 1), v(i, 1, 1)});
    return mesh;
}

}  // namespace fixtures
