// The plate wing of bench_flutter_check and of the flutter task's tests,
// built through the core API as the application builds one: a flat
// rectangular wing of aspect ratio 8 (chord 500 mm, span 4000 mm), one
// aluminium plate 12 mm thick meshed as it is flown, clamped along a chord
// line 2 % of the span right of the centre (the halves differ a little, so
// no two modes share a frequency: halves clamped apart on the centre line
// give every frequency twice, and which mix of the pair's shapes the
// eigensolver returns, and so the mode numbers of the flutter points, changes
// from run to run), whose upper face is a thin lifting surface in the panel
// method (one panel per shell element), and one flutter task over the
// plate's 20 lowest modes and 8 reduced frequencies from 50 to 450 m/s in
// sea-level air. Axes and units (mm, N, t): x chordwise from the leading
// edge, y spanwise, z up.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WingBox.h"
#include "WingBoxModel.h"
#include "items/ItemIds.h"
#include "items/ModelItems.h"
#include "tasks/FlutterTask.h"

namespace flutter_plate {

constexpr double kChord = 500.0, kSpan = 4000.0, kThickness = 12.0, kClampAt = 0.02 * kSpan;
constexpr int kModes = 20, kReducedFrequencies = 8;

// The mesh: the leading edge's chord line at the left tip, nChord elements,
// extruded along y over the whole span in nSpan element rows (a multiple of
// 50, so that a row of nodes lies on the clamped chord line).
inline void BuildMesh(wing_box::Document& d, int nChord, int nSpan, const LogLine& log) {
    auto edge = std::make_unique<MeshItemSpline>("tip_chord");
    edge->points.points = {0.0, -kSpan / 2, 0.0, kChord, -kSpan / 2, 0.0};
    edge->points.cellTexts = {"", "", "", "", "", ""};
    edge->divisions.value = nChord;
    wing_box::Add(d, std::move(edge), log);
    auto plate = std::make_unique<MeshItemExtrudeLineElementSet>("plate");
    plate->inputSet = wing_box::SetId(d, SetKind::Line, "tip_chord");
    plate->direction[0].value = 0.0;
    plate->direction[1].value = 1.0;
    plate->direction[2].value = 0.0;
    plate->length.value = kSpan;
    plate->divisions.value = nSpan;
    wing_box::Add(d, std::move(plate), log);
    d.operations.current = static_cast<int>(d.operations.operations.size()) - 1;
}

using wing_box::ItemPlacer;

// The model and the flutter task; false when an item could not be placed or
// the clamped chord line has no node.
inline bool AddModelAndTask(wing_box::Document& d, const LogLine& log) {
    ProjectData& project = *d.project;
    const MeshData& mesh = std::as_const(project).Mesh();
    bool placed = true;
    auto item = ItemPlacer(d, log, placed);
    const int alloy = item(std::make_unique<ModelItemCreateMaterial>("aluminium"), [](MaterialDef& r) {
        r.youngsModulus = 71700.0;
        r.poissonsRatio = 0.33;
        r.density = 2.81e-9;
    });
    const int sheet = item(std::make_unique<ModelItemCreateShellProperty>("plate"), [&](ShellPropertyDef& r) {
        r.materialId = alloy;
        r.thickness = kThickness;
    });
    const int structure = item(std::make_unique<ModelItemCreateShellStructure>("plate"), [&](ShellStructureDef& r) {
        r.shellPropertyId = sheet;
        r.surfaceSetId = FindSetIdByName(mesh.surfaceSets, "plate");
    });
    std::vector<ConstraintRow> line;
    const double* xyz = mesh.library ? mesh.library->GetVertexElementsDefinition() : nullptr;
    for (std::size_t v = 0; xyz && v < mesh.vertexIds.size(); ++v)
        if (std::abs(xyz[3 * v + 1] - kClampAt) < 1e-6 * kSpan) line.push_back({TargetKind::Node, mesh.vertexIds[v], 63});
    if (line.empty()) return false;
    const int clamp = item(std::make_unique<ModelItemCreateConstraint>("clamp"),
                           [&](ConstraintDef& r) { r.rows = line; });
    const int surface = item(std::make_unique<ModelItemCreateBoundary>("lifting_surface"), [&](BoundaryDef& r) {
        r.faceSetId = FindSetIdByName(mesh.faceSets, "plate.front");
    });
    auto flutter = std::make_shared<TasksItemAfl>("aeroelasticity_flutter_1", 0);
    flutter->selection.selectedBoundaries = {surface};
    flutter->selection.selectedShellStructures = {structure};
    flutter->selection.selectedConstraints = {clamp};
    flutter->refSpan = static_cast<float>(kSpan);
    flutter->refMac = static_cast<float>(kChord);
    flutter->refArea = static_cast<float>(kSpan * kChord);
    flutter->refOrigin[0] = static_cast<float>(0.25 * kChord);
    flutter->numModes = kModes;
    flutter->reducedFrequencyCount = kReducedFrequencies;
    flutter->startAirspeed = 50000.0;
    flutter->endAirspeed = 450000.0;
    flutter->airspeedIncrement = 10000.0;
    project.tasks = {flutter};
    return placed;
}

}  // namespace flutter_plate
