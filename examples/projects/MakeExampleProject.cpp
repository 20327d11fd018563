// Writes the bundled example project: a cantilever plate of aluminium, 200 mm
// long and 50 mm wide, 2 mm thick, in 40 x 10 quadrilaterals, clamped at its
// root and loaded by 100 N upwards spread over its tip. Built from element
// tables and set editors, with a material, a shell property, a shell
// structure, the clamp and the load as model items, and the linear static task
// that solves it.
//   make_example_project cantilever_plate.tarvolen
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "document/ProjectData.h"
#include "document/ReportPages.h"
#include "items/ItemIds.h"
#include "items/ItemLists.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"
#include "projectfile/ProjectFile.h"
#include "tasks/LinearStaticTask.h"

// Builds the mesh first and the model on top of it, then saves both with one analysis task to the
// path given. Mesh operations run as they are added, because the model items look up the resulting
// sets by name. Each model item returns its ID, which later items and the task use as a reference,
// so the order of creation matters. Problems along the way are gathered in one flag, and the
// project is saved only if it stays clear.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_project <output.tarvolen>\n");
        return 2;
    }
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList operations;
    ModelItemList items;
    bool failed = false;
    // A warning counts as a failure too. The flag does not stop the build, so one run prints the
    // messages of the later steps as well.
    const LogLine log = [&](const std::string& line) {
        if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0) failed = true;
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    auto add = [&](std::unique_ptr<MeshItem> operation) {
        if (!PlaceNewMeshOperation(*operation, project, operations)) failed = true;
        operation->ExecuteMeshOperation(project, log);
        operations.operations.push_back(std::move(operation));
    };

    constexpr int columns = 40, rows = 10;
    constexpr double length = 200.0, width = 50.0;
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("plate_nodes");
    // Both loops include their upper bound: 41 x 11 = 451 nodes, numbered from 1 along the length
    // first. The coordinates are computed in double, so i = 1 gives 200 * 1 / 40 = 5 mm.
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            nodes->rows.push_back({j * (columns + 1) + i + 1, length * i / columns, width * j / rows, 0.0});
    add(std::move(nodes));
    auto plate = std::make_unique<MeshItemCreateSurfaceElements>("plate");
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // Zero-based index of the element's first node. The first element gets nodes 1, 2, 43,
            // 42 and the last (corner 408) gets 409, 410, 451, 450, counter-clockwise seen from
            // +z.
            const int corner = j * (columns + 1) + i;
            // Element rows name their nodes by vertex element ID (index + 1 here).
            plate->rows.push_back(
                {j * columns + i + 1, 4, {corner + 1, corner + 2, corner + columns + 3, corner + columns + 2}});
        }
    add(std::move(plate));
    auto root = std::make_unique<MeshItemCreateVertexElementSet>("root");
    auto tip = std::make_unique<MeshItemCreateVertexElementSet>("tip");
    for (int j = 0; j <= rows; ++j) {
        // Set members are zero-based indices, unlike the IDs in the element rows: root runs 0, 41
        // .. 410 and tip 40, 81 .. 450.
        root->members.push_back(j * (columns + 1));
        tip->members.push_back(j * (columns + 1) + columns);
    }
    add(std::move(root));
    add(std::move(tip));
    // Marks the last operation as the current one: index 3 after the four added above.
    operations.current = static_cast<int>(operations.operations.size()) - 1;

    const MeshData& mesh = std::as_const(project).Mesh();
    // Fills the record after placement but before the item is executed and applied, so both steps
    // see the final values. The ID is read from the list because made has been moved from by then.
    auto item = [&](auto made, auto&& fill) {
        if (!PlaceNewModelItem(*made, project, items)) failed = true;
        fill(made->record);
        made->ExecuteModelItem(project, log);
        made->Apply(project, log);
        items.push_back(std::move(made));
        return items.back()->id;
    };
    const int aluminium = item(std::make_unique<ModelItemCreateMaterial>("aluminium"), [](MaterialDef&) {});
    const int sheet = item(std::make_unique<ModelItemCreateShellProperty>("sheet_2mm"), [&](ShellPropertyDef& r) {
        r.materialId = aluminium;
        r.thickness = 2.0;
    });
    const int structure = item(std::make_unique<ModelItemCreateShellStructure>("plate"), [&](ShellStructureDef& r) {
        r.shellPropertyId = sheet;
        // The set is found under the name given to the mesh operation, so renaming the operation
        // means changing this text too.
        r.surfaceSetId = FindSetIdByName(mesh.surfaceSets, "plate");
    });
    const int clamp = item(std::make_unique<ModelItemCreateConstraint>("clamp"), [&](ConstraintDef& r) {
        r.rows = {{TargetKind::VertexSet, FindSetIdByName(mesh.vertexSets, "root"), 63}};
    });
    const int load = item(std::make_unique<ModelItemCreateForce>("tip_load"), [&](ForceDef& r) {
        r.rows = {{TargetKind::VertexSet, FindSetIdByName(mesh.vertexSets, "tip"), true, {0, 0, 100.0, 0, 0, 0}}};
    });

    auto task = MakeLinearStaticTask("linear_static_1", 0);
    task->selection.selectedShellStructures = {structure};
    task->selection.selectedConstraints = {clamp};
    // One inner list per load case: here a single case holding a single force.
    task->selection.loadCaseForces = {{load}};
    project.tasks.push_back(task);
    if (failed) return 1;
    std::set<std::string> expandedGroups;
    std::string error;
    if (!SaveProject(argv[1], ReportPageList{}, std::string(), project, {{&operations, &expandedGroups}, &items}, true,
                     &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
