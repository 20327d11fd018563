// A small but complete project: parameters of every kind, element tables and
// set editors that build a real mesh (nodes with the IDs 1 to 8, lines, a
// quadrilateral and a triangle, a hexahedron, all naming their nodes by ID), an extrusion bound to parameters in a group, one
// model item of every kind on the sets of that mesh, and two report pages.
// The committed sample file tests/data/sample.tarvolen was written from it
// (make_sample_project).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "items/ItemIds.h"
#include "items/ItemLists.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFile.h"
#include "document/ReportPages.h"

namespace sample {

// The project data sits behind a pointer, while the lists, pages and layout text are plain
// members. Build fills them all, and dereferences project without a check, so it must not be null
// by then.
struct Project {
    std::unique_ptr<ProjectData> project = std::make_unique<ProjectData>();
    MeshOperationList operations;
    std::set<std::string> expandedGroups;
    ModelItemList items;
    ReportPageList pages;
    std::string layoutText;

    // Hands out addresses of this object's own members, not copies. The result holds only as long
    // as this Project lives and is not moved; pages and layoutText are not part of it and have to
    // be passed on separately.
    ProjectTrees Trees() { return {{&operations, &expandedGroups}, &items}; }
};

// Expects a freshly made Project: the parameter keys and the current operation's index are fixed
// for lists that start empty. The order matters: parameters first, since the extrusion binds to
// them, then the mesh operations, then the model items that name the sets those made.
inline void Build(Project& s, const LogLine& log) {
    ProjectData& p = *s.project;
    p.Mesh().library.reset(Lattisor::CreateLattisor());

    p.parameters = {
        {0, Parameter{"n_div", Parameter::Integer, 4, 0.0, "", {}, -1}},
        {1, Parameter{"span", Parameter::Float, 0, 2.5, "", {}, -1}},
        {2, Parameter{"half_span", Parameter::Formula, 0, 0.0, "{#1}/2", {}, -1}},
        {3, Parameter{"outline", Parameter::CoordinateArray, 0, 0.0, "", {0, 0, 0, 1, 0, 0, 1, 1, 0}, -1}},
    };
    // One above the highest key in the table, 3; a parameter added to the table has to raise it
    // too.
    p.nextParameterId = 4;

    // Runs each operation as soon as it is in the list, so that a later one can use its results,
    // as the extrusion does with the set "spar". Running goes through the list's element because
    // op is empty once moved.
    auto add = [&](std::unique_ptr<MeshItem> op) -> MeshItem& {
        PlaceNewMeshOperation(*op, p, s.operations);
        s.operations.operations.push_back(std::move(op));
        MeshItem& added = *s.operations.operations.back();
        added.ExecuteMeshOperation(p, log);
        return added;
    };
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("nodes");
    // Each row is a node ID and x, y, z: 1 to 4 go round the unit square at z = 0, 5 to 8 lie
    // above them at z = 1, so the hexahedron further down is the unit cube.
    nodes->rows = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0},
                   {5, 0, 0, 1}, {6, 1, 0, 1}, {7, 1, 1, 1}, {8, 0, 1, 1}};
    add(std::move(nodes));
    auto lines = std::make_unique<MeshItemCreateLineElements>("spar");
    lines->rows = {{1, {1, 2}}, {2, {2, 3}}};
    add(std::move(lines));
    auto skin = std::make_unique<MeshItemCreateSurfaceElements>("skin");
    // The second number counts the nodes: four for the quadrilateral, three for the triangle,
    // whose fourth place is filled with -1.
    skin->rows = {{1, 4, {1, 2, 3, 4}}, {2, 3, {5, 6, 7, -1}}};
    add(std::move(skin));
    auto block = std::make_unique<MeshItemCreateVolumeElements>("block");
    block->rows = {{1, 8, {1, 2, 3, 4, 5, 6, 7, 8}}};
    add(std::move(block));
    auto corner = std::make_unique<MeshItemCreateVertexElementSet>("corner");
    corner->members = {0};
    add(std::move(corner));
    auto panels = std::make_unique<MeshItemCreateFaceSet>("panels");
    panels->faces = {{0, 0, 1}, {0, 1, 1}};
    add(std::move(panels));
    auto extrude = std::make_unique<MeshItemExtrudeLineElementSet>("rib");
    // Looked up by name, so the "spar" operation must have run by here.
    extrude->inputSet = FindSetIdByName(p.Mesh().lineSets, "spar");
    extrude->direction[0].value = 0.0;
    extrude->direction[2].value = 1.0;
    // Bound by parameter key, not by name: divisions to n_div, which is 4, and length to span,
    // which is 2.5.
    extrude->divisions.parameterId = 0;
    extrude->length.parameterId = 1;
    extrude->groupPath = "wing/ribs";
    add(std::move(extrude));
    // The last operation current, as after loading a project saved at the end
    // of its list, so that a loaded sample is written back unchanged.
    s.operations.current = static_cast<int>(s.operations.operations.size()) - 1;
    // The parent "wing" is listed on its own beside "wing/ribs", the group of the extrusion.
    s.expandedGroups = {"wing", "wing/ribs"};

    // Taken after the last operation has run, so that the lookups below find the sets by the IDs
    // they ended up with.
    const MeshData& mesh = std::as_const(p).Mesh();
    const int skinSet = FindSetIdByName(mesh.surfaceSets, "skin");
    const int blockSet = FindSetIdByName(mesh.volumeSets, "block");
    const int sparSet = FindSetIdByName(mesh.lineSets, "spar");
    const int cornerSet = FindSetIdByName(mesh.vertexSets, "corner");
    const int panelSet = FindSetIdByName(mesh.faceSets, "panels");

    // Fills the record after placing the item, so what fill writes stands over anything placing
    // set there, and before executing and applying, which thus see the finished record. The ID
    // returned is what later records name, so a material has to come before its properties and a
    // property before its structure.
    auto item = [&](auto made, auto&& fill) {
        PlaceNewModelItem(*made, p, s.items);
        fill(made->record);
        made->ExecuteModelItem(p, log);
        made->Apply(p, log);
        s.items.push_back(std::move(made));
        return s.items.back()->id;
    };
    const int steel = item(std::make_unique<ModelItemCreateMaterial>("steel"), [](MaterialDef& r) {
        // Millimetres, newtons and tonnes: 210000 N/mm2 and 7.85e-9 t/mm3.
        r.youngsModulus = 210000.0;
        r.poissonsRatio = 0.29;
        r.density = 7.85e-9;
    });
    const int shellProp = item(std::make_unique<ModelItemCreateShellProperty>("skin_2mm"), [&](ShellPropertyDef& r) {
        r.materialId = steel;
        r.thickness = 2.0;
    });
    const int solidProp = item(std::make_unique<ModelItemCreateSolidProperty>("solid"),
                               [&](SolidPropertyDef& r) { r.materialId = steel; });
    const int beamProp = item(std::make_unique<ModelItemCreateBeamProperty>("tube"), [&](BeamPropertyDef& r) {
        r.materialId = steel;
        // Pairs of x and y: ten numbers are five points, the last repeating the first to close a
        // square 2 by 2.
        r.outline = {-1, -1, 1, -1, 1, 1, -1, 1, -1, -1};
    });
    item(std::make_unique<ModelItemCreateShellStructure>("wing_skin"), [&](ShellStructureDef& r) {
        r.shellPropertyId = shellProp;
        r.surfaceSetId = skinSet;
        r.materialAngle = 45.0;
    });
    item(std::make_unique<ModelItemCreateSolidStructure>("fitting"), [&](SolidStructureDef& r) {
        r.solidPropertyId = solidProp;
        r.volumeSetId = blockSet;
    });
    item(std::make_unique<ModelItemCreateBeamStructure>("main_spar"), [&](BeamStructureDef& r) {
        r.beamPropertyId = beamProp;
        r.lineSetId = sparSet;
    });
    item(std::make_unique<ModelItemCreateConstraint>("root"), [&](ConstraintDef& r) {
        r.rows = {{TargetKind::VertexSet, cornerSet, 63}, {TargetKind::Node, 2, 7}};
    });
    item(std::make_unique<ModelItemCreateForce>("tip_load"), [&](ForceDef& r) {
        r.rows = {{TargetKind::Node, 3, true, {0, 0, 100.0, 0, 0, 0}}};
    });
    item(std::make_unique<ModelItemCreatePressure>("lift"), [&](PressureDef& r) {
        r.rows = {{PressureRow::FaceSet, -1, 0, panelSet, 0.002}};
    });
    item(std::make_unique<ModelItemCreateGravity>("gravity"), [](GravityDef&) {});
    item(std::make_unique<ModelItemCreateBoundary>("wing_panels"), [&](BoundaryDef& r) { r.faceSetId = panelSet; });
    item(std::make_unique<ModelItemCreateMpc>("rbe"), [&](MpcDef& r) {
        r.masterNode = 1;
        r.slaveSetKind = TargetKind::LineSet;
        r.slaveSetId = sparSet;
    });

    // The second name holds a two-byte UTF-8 letter; the s after it is no hexadecimal digit, so
    // the escape ends in time. Index 1 makes this page the current one.
    s.pages.pages = {{"Page 1", "layout of page 1"}, {"R\xC3\xA9sultats", ""}};
    s.pages.current = 1;
    // The current page's own entry above has an empty layout; its text is here instead.
    s.layoutText = "notebook layout of the current page";
}

}  // namespace sample
