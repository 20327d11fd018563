// A flat rectangular wing as a project: the model of the aerodynamic task
// tests, in code and through check mode.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "DocumentFixtures.h"
#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/ItemLists.h"
#include "items/MeshOperations.h"
#include "projectfile/ProjectFile.h"
#include "tasks/TasksItem.h"

namespace fixtures {

constexpr double kPi = 3.141592653589793;

// A flat rectangular wing in the x-y plane (chord along x, span along y,
// normals up), nx by ny quads, as one boundary "wing" (id 1).
struct WingProject {
    static constexpr double kSpan = 6000.0, kChord = 1000.0;  // mm: aspect ratio 6
    static constexpr int kNx = 8, kNy = 24;
    ProjectData project;
    std::vector<float> coords;
    std::vector<std::array<int, 4>> quads;

    WingProject() {
        project.Mesh() = EmptyMesh();
        MeshData& mesh = project.Mesh();
        std::vector<std::array<double, 3>> points;
        for (int j = 0; j <= kNy; ++j) {
            // Cosine spacing along the span resolves the tips.
            const double y = -0.5 * kSpan * std::cos(kPi * j / kNy);
            for (int i = 0; i <= kNx; ++i) {
                points.push_back({kChord * i / kNx, y, 0.0});
                for (double c : points.back()) coords.push_back(static_cast<float>(c));
            }
        }
        AddVertices(mesh, points);
        auto v = [](int i, int j) { return j * (kNx + 1) + i; };
        std::vector<ElementFace> faces;
        for (int j = 0; j < kNy; ++j)
            for (int i = 0; i < kNx; ++i) {
                quads.push_back({v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1)});
                AddQuad(mesh, v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
                faces.push_back({static_cast<int>(quads.size()) - 1, 1});
            }
        std::vector<OutputSet> created;
        mesh.AddNamedFaceSet(Lattisor::FACE_ITEM_SOURCE::SURFACE, faces, "wing.front", created);
        EXPECT_EQ(created.size(), 1u);
        EXPECT_TRUE(project.boundaries.Put(1, {"wing", created.at(0).setId}));
    }

    template <class Task>
    std::shared_ptr<Task> MakeTask(std::int64_t command) {
        auto task = std::dynamic_pointer_cast<Task>(InsertTask(command, project, {}, {}));
        EXPECT_TRUE(task);
        task->selection.selectedBoundaries = {1};
        task->refSpan = static_cast<float>(kSpan);
        task->refArea = static_cast<float>(kSpan * kChord);
        task->refMac = static_cast<float>(kChord);
        task->needsPreparation = true;
        return task;
    }
};

// The same wing as a saved project whose mesh is the history of two element
// tables (the vertices, then the quads with their face set "wing.front"),
// with its boundary and the tasks that add(project) inserts. False when
// anything could not be made.
inline bool SaveWingProject(const std::string& path, const std::function<void(ProjectData&)>& add) {
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList operations;
    std::set<std::string> groups;
    ModelItemList items;
    WingProject wing;
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("nodes");
    for (std::size_t k = 0; k < wing.coords.size() / 3; ++k)
        nodes->rows.push_back({static_cast<std::int32_t>(k + 1), wing.coords[3 * k], wing.coords[3 * k + 1],
                               wing.coords[3 * k + 2]});
    auto panels = std::make_unique<MeshItemCreateSurfaceElements>("wing");
    for (std::size_t e = 0; e < wing.quads.size(); ++e) {
        SurfaceElementRow row;
        row.id = static_cast<std::int32_t>(e + 1);
        row.nodeCount = 4;
        for (int k = 0; k < 4; ++k) row.nodes[k] = wing.quads[e][k] + 1;
        panels->rows.push_back(row);
    }
    operations.operations.push_back(std::move(nodes));
    operations.operations.push_back(std::move(panels));
    for (auto& op : operations.operations) op->ExecuteMeshOperation(project, {});
    operations.current = 1;
    const std::int32_t faceSet = FindSetIdByName(std::as_const(project).Mesh().faceSets, "wing.front");
    if (faceSet < 0 || !project.boundaries.Put(1, {"wing", faceSet})) return false;
    if (add) add(project);
    return SaveProject(path, ReportPageList{}, "", project, {{&operations, &groups}, &items}, true);
}

}  // namespace fixtures
