// A cantilevered plate wing for the aeroelastic tasks: an aluminium plate of
// 1000 mm chord (x) and 3000 mm semi-span (y) in z = 0, clamped along its
// root y = 0, 6 x 10 quadrilaterals. The front third is 6 mm thick (a spar
// near the leading edge, which puts the shear centre ahead of the quarter
// chord: the wing does not diverge), the rest 1.5 mm (its mass puts the
// centre of mass behind the shear centre: the wing flutters, at about 30 m/s
// in bending and torsion). The mesh is the history of three element tables
// (the vertices, then the front and the rear panels), so the project can be
// saved and opened again. Units mm, N, t, s.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "document/ProjectData.h"
#include "items/InsertCommands.h"
#include "items/ItemLists.h"
#include "items/MeshOperations.h"
#include "projectfile/ProjectFile.h"

namespace fixtures {

struct TransientWing {
    static constexpr double kChord = 1000.0, kSpan = 3000.0, kFront = 6.0, kRear = 1.5;
    static constexpr double kE = 70000.0, kNu = 0.3, kRho = 2.7e-9;
    static constexpr int kNx = 6, kNy = 10, kFrontColumns = 2;
    static constexpr int kConstraintId = 20;

    ProjectData project;
    MeshOperationList operations;
    std::set<std::string> groups;
    ModelItemList items;
    std::vector<float> coords;                 // x, y, z per vertex
    std::vector<std::array<int, 4>> quads;     // vertex indices, front panels first
    bool ok = false;

    static int Node(int i, int j) { return j * (kNx + 1) + i; }

    TransientWing() {
        project.Mesh().library.reset(Lattisor::CreateLattisor());
        auto nodes = std::make_unique<MeshItemCreateVertexElements>("nodes");
        for (int j = 0; j <= kNy; ++j)
            for (int i = 0; i <= kNx; ++i) {
                const float x = static_cast<float>(kChord * i / kNx), y = static_cast<float>(kSpan * j / kNy);
                coords.insert(coords.end(), {x, y, 0.0f});
                nodes->rows.push_back({Node(i, j) + 1, x, y, 0.0f});
            }
        auto front = std::make_unique<MeshItemCreateSurfaceElements>("front");
        auto rear = std::make_unique<MeshItemCreateSurfaceElements>("rear");
        for (int part = 0; part < 2; ++part)
            for (int j = 0; j < kNy; ++j)
                for (int i = part == 0 ? 0 : kFrontColumns; i < (part == 0 ? kFrontColumns : kNx); ++i) {
                    quads.push_back({Node(i, j), Node(i + 1, j), Node(i + 1, j + 1), Node(i, j + 1)});
                    SurfaceElementRow row;
                    row.id = static_cast<std::int32_t>(quads.size());
                    row.nodeCount = 4;
                    for (int k = 0; k < 4; ++k) row.nodes[k] = quads.back()[k] + 1;
                    (part == 0 ? front : rear)->rows.push_back(row);
                }
        operations.operations.push_back(std::move(nodes));
        operations.operations.push_back(std::move(front));
        operations.operations.push_back(std::move(rear));
        for (auto& op : operations.operations) op->ExecuteMeshOperation(project, {});
        operations.current = 2;

        const MeshData& mesh = std::as_const(project).Mesh();
        MaterialDef aluminium;
        aluminium.name = "aluminium";
        aluminium.youngsModulus = kE, aluminium.poissonsRatio = kNu, aluminium.density = kRho;
        ok = project.materials.Put(1, std::move(aluminium)) &&
             project.shellProperties.Put(2, ShellPropertyDef{"spar", 1, kFront}) &&
             project.shellProperties.Put(3, ShellPropertyDef{"skin", 1, kRear});
        const char* parts[2] = {"front", "rear"};
        for (int part = 0; part < 2; ++part) {
            ShellStructureDef structure;
            structure.name = parts[part];
            structure.shellPropertyId = 2 + part;
            structure.surfaceSetId = FindSetIdByName(mesh.surfaceSets, parts[part]);
            const std::int32_t faces = FindSetIdByName(mesh.faceSets, std::string(parts[part]) + ".front");
            ok = ok && structure.surfaceSetId >= 0 && faces >= 0 &&
                 project.shellStructures.Put(4 + part, std::move(structure)) &&
                 project.boundaries.Put(1 + part, {std::string(parts[part]) + " panels", faces});
        }
        std::vector<ConstraintRow> root;
        for (int i = 0; i <= kNx; ++i) root.push_back({TargetKind::Node, Node(i, 0) + 1, 63});
        ok = ok && project.constraints.Put(kConstraintId, ConstraintDef("root", root));
    }

    // The wing's selections and reference values in a task.
    void Select(TasksItem& task) const {
        task.selection.selectedBoundaries = {1, 2};
        task.selection.selectedShellStructures = {4, 5};
        task.selection.selectedConstraints = {kConstraintId};
        task.refSpan = static_cast<float>(2.0 * kSpan);
        task.refArea = static_cast<float>(2.0 * kSpan * kChord);
        task.refMac = static_cast<float>(kChord);
        task.needsPreparation = true;
    }

    // Vertex index of the trailing-edge tip.
    static int TipTrailingEdge() { return Node(kNx, kNy); }

    bool Save(const std::string& path) {
        return SaveProject(path, ReportPageList{}, "", project, {{&operations, &groups}, &items}, true);
    }

    // The project saved to a temporary file (named by `name` and the process)
    // and read back into loaded, the file removed again; false when either
    // step failed.
    bool SaveAndLoad(const std::string& name, ProjectData& loaded, LoadReport& report) {
        const auto path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        if (!Save(path.string())) return false;
        loaded.Mesh().library.reset(Lattisor::CreateLattisor());
        std::string layout;
        ReportPageList pages;
        MeshOperationList loadedOperations;
        std::set<std::string> loadedGroups;
        ModelItemList loadedItems;
        const bool ok = LoadProject(path.string(), layout, pages, loaded, {{&loadedOperations, &loadedGroups}, &loadedItems},
                                    LoadOptions{}, &report);
        std::filesystem::remove(path);
        return ok;
    }
};

}  // namespace fixtures
