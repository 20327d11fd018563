// A small model for the exporter tests: a shell plate and a solid block beside
// each other, with materials, properties, structures, a constraint, forces, a
// pressure, gravity and named sets. Surface, volume and line element IDs all
// start at 1 in this project, so the element kinds collide as they do in real
// projects (each kind is numbered on its own).
#pragma once

#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "document/ProjectData.h"

namespace fixtures {

// Plate: nx by ny quads of the given size in the plane z = 0 starting at x = 0;
// block: nb bricks of edge `size` along x beyond the plate's end... kept apart
// from the plate (they share no nodes), so each part is loaded on its own.
struct ExportModel {
    int plateSet = -1, blockSet = -1, lineSet = -1, clampSet = -1, blockClampSet = -1, tipSet = -1, faceSet = -1;
    int plateFirstVertex = 0, blockFirstVertex = 0;
};

inline void RenumberFromOne(std::vector<std::int32_t>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i + 1);
}

// A cantilever plate (length L along x, width W, nx by ny quads, thickness t)
// clamped at x = 0, and a cantilever block (length L along x at y = 2W,
// cross-section W by W, nb bricks along x) clamped at x = 0.
inline ExportModel BuildCantilevers(ProjectData& project, double L, double W, int nx, int ny, int nb) {
    ExportModel m;
    MeshData& mesh = project.Mesh();
    mesh = EmptyMesh();
    std::vector<std::array<double, 3>> pts;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) pts.push_back({L * i / nx, W * j / ny, 0.0});
    m.blockFirstVertex = static_cast<int>(pts.size());
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= 1; ++j)
            for (int i = 0; i <= nb; ++i) pts.push_back({L * i / nb, 2 * W + W * j, W * k});
    AddVertices(mesh, pts);
    auto pv = [&](int i, int j) { return j * (nx + 1) + i; };
    std::vector<int> quads;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            AddQuad(mesh, pv(i, j), pv(i + 1, j), pv(i + 1, j + 1), pv(i, j + 1));
            quads.push_back(static_cast<int>(quads.size()));
        }
    auto bv = [&](int i, int j, int k) { return m.blockFirstVertex + k * 2 * (nb + 1) + j * (nb + 1) + i; };
    std::vector<int> bricks;
    for (int i = 0; i < nb; ++i) {
        AddBrick(mesh, {bv(i, 0, 0), bv(i + 1, 0, 0), bv(i + 1, 1, 0), bv(i, 1, 0), bv(i, 0, 1), bv(i + 1, 0, 1),
                        bv(i + 1, 1, 1), bv(i, 1, 1)});
        bricks.push_back(i);
    }
    // IDs from 1 in every kind, as the element tables hand them out.
    RenumberFromOne(mesh.vertexIds);
    RenumberFromOne(mesh.surfaceIds);
    RenumberFromOne(mesh.volumeIds);
    mesh.RebuildIdIndex();
    m.plateSet = AddSet(mesh, SetKind::Surface, "plate", quads);
    m.blockSet = AddSet(mesh, SetKind::Volume, "block", bricks);
    std::vector<int> clamp, blockClamp, tip;
    for (int j = 0; j <= ny; ++j) clamp.push_back(pv(0, j));
    for (int j = 0; j <= ny; ++j) tip.push_back(pv(nx, j));
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= 1; ++j) blockClamp.push_back(bv(0, j, k));
    m.clampSet = AddSet(mesh, SetKind::Vertex, "clamp", clamp);
    m.blockClampSet = AddSet(mesh, SetKind::Vertex, "block clamp", blockClamp);
    m.tipSet = AddSet(mesh, SetKind::Vertex, "TIP", tip);

    MaterialDef steel;
    steel.name = "steel";
    steel.youngsModulus = 210000.0;
    steel.poissonsRatio = 0.3;
    steel.density = 7.85e-9;
    EXPECT_TRUE(project.materials.Put(1, std::move(steel)));
    ShellPropertyDef sp{"skin", 1, 1.0};
    EXPECT_TRUE(project.shellProperties.Put(1, std::move(sp)));
    SolidPropertyDef so{"bulk", 1};
    EXPECT_TRUE(project.solidProperties.Put(1, std::move(so)));
    ShellStructureDef ss;
    ss.name = "plate";
    ss.shellPropertyId = 1;
    ss.surfaceSetId = m.plateSet;
    EXPECT_TRUE(project.PutShellStructure(1, std::move(ss)));
    SolidStructureDef sd;
    sd.name = "block";
    sd.solidPropertyId = 1;
    sd.volumeSetId = m.blockSet;
    EXPECT_TRUE(project.PutSolidStructure(1, std::move(sd)));
    ConstraintDef c1{"clamp plate", {ConstraintRow{TargetKind::VertexSet, m.clampSet, 63}}};
    EXPECT_TRUE(project.constraints.Put(1, std::move(c1)));
    ConstraintDef c2{"clamp block", {ConstraintRow{TargetKind::VertexSet, m.blockClampSet, 7}}};
    EXPECT_TRUE(project.constraints.Put(2, std::move(c2)));
    return m;
}

}  // namespace fixtures
