// Small meshes for the tests of the views (and the 3D view's benchmark):
// made through the mesh library as the operations make them.
#pragma once

#include <memory>

#include "document/MeshData.h"

namespace view_test {

// A mesh document with a new, empty library object.
inline std::unique_ptr<MeshData> EmptyMesh() {
    auto mesh = std::make_unique<MeshData>();
    mesh->library.reset(Lattisor::CreateLattisor());
    return mesh;
}

// An nx x ny plate of quadrilaterals in the z = 0 plane from (0, 0) to
// (width, height), corners counter-clockwise seen from +z: vertex (i, j) is
// i + j (nx + 1), quadrilateral (i, j) is i + j nx.
inline void AddQuadPlate(Lattisor::ILattisor& lib, int nx, int ny, double width, double height) {
    const int first = lib.GetNumberOfVertexElements();
    lib.ReserveVertexElements(first + (nx + 1) * (ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) lib.AddVertexElement(width * i / nx, height * j / ny, 0.0);
    lib.ReserveSurfaceElements(lib.GetNumberOfSurfaceElements() + nx * ny);
    auto v = [&](int i, int j) { return first + i + j * (nx + 1); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) lib.AddQuadSurfaceElement(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
}

inline std::unique_ptr<MeshData> QuadPlate(int nx, int ny, double width, double height) {
    auto mesh = EmptyMesh();
    AddQuadPlate(*mesh->library, nx, ny, width, height);
    return mesh;
}

// An n x n x n block of unit bricks from the origin.
inline std::unique_ptr<MeshData> BrickBlock(int n) {
    auto mesh = EmptyMesh();
    Lattisor::ILattisor& lib = *mesh->library;
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) lib.AddVertexElement(i, j, k);
    auto v = [&](int i, int j, int k) { return i + (n + 1) * (j + (n + 1) * k); };
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                lib.AddBrickVolumeElement(v(i, j, k), v(i + 1, j, k), v(i + 1, j + 1, k), v(i, j + 1, k),
                                          v(i, j, k + 1), v(i + 1, j, k + 1), v(i + 1, j + 1, k + 1),
                                          v(i, j + 1, k + 1));
    return mesh;
}

}  // namespace view_test
