// Edits while a task runs on a large mesh: a run holds a share of the mesh
// document (ProjectData::ShareMesh) for as long as it goes, and what the user
// does meanwhile must not copy the document.
//
// The mesh: an n x n grid of quadrilaterals (grid_history.h), a material, a
// shell property and a shell structure on the grid's surface set. With a share
// held, as by a running task, measured (median of the repeats):
//  - a material edit and a structure edit through ApplyModelItem, the road of
//    every item panel (the structure's set reference is re-linked);
//  - what an operation panel reads when it opens: the set maps of the five
//    kinds, through the document (const access);
//  - for comparison, one copy of the document: what the first change of the
//    document during a run still costs, and what every item edit and panel
//    opening cost before they read the document without changing it.
//
// Usage: bench_edit_during_run [n] [repeats]   (defaults 1000 and 9: 1,002,001 nodes, 1,000,000 quadrilaterals)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "document/ProjectData.h"
#include "grid_history.h"
#include "items/ItemLists.h"
#include "items/MeshReplay.h"
#include "items/ModelItemEditing.h"
#include "items/ModelItems.h"

using bench::Clock;
using bench::Median;
using bench::Milliseconds;

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;

    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList list;
    bench::AppendGridHistory(n, list);
    ModelItemList items;
    ReplayMeshOperations(list, items, project, {}, {});
    const std::int32_t surfaceSet = FindSetIdByName(std::as_const(project).Mesh().surfaceSets, "all");
    if (surfaceSet < 0) {
        for (const auto& [id, set] : std::as_const(project).Mesh().surfaceSets.sets)
            std::fprintf(stderr, "surface set %d '%s'\n", id, set.name.c_str());
        std::fprintf(stderr, "no surface set 'all' after the replay\n");
        return 1;
    }

    ModelItemCreateMaterial material("aluminium", 1);
    material.record.name = "aluminium";
    ModelItemCreateShellProperty property("skin", 2);
    property.record.name = "skin";
    property.record.materialId = 1;
    property.record.thickness = 2.0;
    ModelItemCreateShellStructure structure("skin", 3);
    structure.record.name = "skin";
    structure.record.shellPropertyId = 2;
    structure.record.surfaceSetId = surfaceSet;
    const LogLine quiet = [](const std::string&) {};
    ApplyModelItem(material, project, quiet);
    ApplyModelItem(property, project, quiet);
    ApplyModelItem(structure, project, quiet);

    std::vector<double> materialEdit, structureEdit, panelRead, copy;
    std::size_t seen = 0;
    for (int r = 0; r < repeats; ++r) {
        const std::shared_ptr<const MeshData> run = project.ShareMesh();  // a task's run holds the document
        const MeshData* document = &std::as_const(project).Mesh();

        auto a = Clock::now();
        material.record.youngsModulus = 70000.0 + r + 1;
        ApplyModelItem(material, project, quiet);
        materialEdit.push_back(Milliseconds(a, Clock::now()));

        a = Clock::now();
        structure.record.name = r % 2 ? "skin" : "skin panels";
        ApplyModelItem(structure, project, quiet);
        structureEdit.push_back(Milliseconds(a, Clock::now()));

        a = Clock::now();
        const MeshData& mesh = std::as_const(project).Mesh();
        for (int kind = 0; kind < SetKind::Count; ++kind)
            for (const auto& [id, set] : mesh.SetMap(kind)->sets) seen += set.name.size() + static_cast<std::size_t>(id);
        panelRead.push_back(Milliseconds(a, Clock::now()));

        if (&std::as_const(project).Mesh() != document) {
            std::fprintf(stderr, "an edit copied the mesh document\n");
            return 1;
        }
        a = Clock::now();
        MeshData snapshot = run->Clone();
        copy.push_back(Milliseconds(a, Clock::now()));
    }

    std::printf("grid %d x %d: %zu nodes, %zu quadrilaterals, %d repeats, a run holding the document\n", n, n,
                std::as_const(project).Mesh().vertexIds.size(), std::as_const(project).Mesh().surfaceIds.size(),
                repeats);
    std::printf("material edit (ApplyModelItem)       %10.3f ms\n", Median(materialEdit));
    std::printf("structure edit (ApplyModelItem)      %10.3f ms\n", Median(structureEdit));
    std::printf("operation panel's set maps read      %10.3f ms\n", Median(panelRead));
    std::printf("one copy of the mesh document        %10.3f ms  (each of the above before)\n", Median(copy));
    return seen == 0;
}
