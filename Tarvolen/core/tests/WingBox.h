// The parametric wing box of the bundled example project
// (examples/wing_box/wing_box.tarvolen), built through the core API: the box
// of a whole wing, both halves, each a rectangular box of thin-walled panels
// between a front and a rear spar, an upper and a lower skin, and ribs at
// equal pitch, each rib with a lightening hole; the halves share the centre
// rib (where the wing is attached to the fuselage). Every dimension and mesh
// density is a project parameter, so changing one and replaying rebuilds the
// whole mesh.
//
// Axes and units (mm): x chordwise from the front spar, y spanwise from the
// centre rib (the right half at y >= 0), z up; the box spans z from
// -height/2 to +height/2 and y from -span to +span (span is a half's).
//
// The history:
//   lower_root, upper_root   splines (two points each, formula cells) along the
//                            root's lower and upper edges, n_chord elements
//   front_root, rear_root    lines between their end vertices, n_height elements
//   lower_skin, upper_skin,  the four root lines extruded along y by span in
//   front_spar, rear_spar    span_divisions layers
//   root_rib                 loft between the root's lower and upper lines
//   hole_edge                circle in the root rib's plane
//   close_hole_edge          its two end vertices merged: a closed curve
//   root_rib_hole            the hole opened in the root rib
//   ribs                     copies of the holed root rib at each rib pitch
//   left_lower_skin, ...     mirror copies of the four panels and the ribs in
//   left_ribs                the plane y = 0: the left half
//   join                     coincident vertices merged (the panels share nodes)
//   skins, spars, all_ribs,  merges of the panel sets (upper_skins: the upper
//   upper_skins              skin of both halves, the wing's lifting surface)
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "document/ReportPages.h"
#include "items/ItemLists.h"
#include "items/MeshOperations.h"
#include "items/MeshReplay.h"
#include "projectfile/ProjectFile.h"

namespace wing_box {

// Parameter ids of the example.
enum ParameterId : int {
    kSpan = 0,
    kChord,
    kHeight,
    kRibCount,
    kBayDivisions,
    kChordDivisions,
    kHeightDivisions,
    kHoleRadius,
    kSpanDivisions,
    kRibPitch,
    kRibCopies,
    kHalfHeight,
    kHalfChord,
    kParameterCount
};

struct Document {
    std::unique_ptr<ProjectData> project = std::make_unique<ProjectData>();
    MeshOperationList operations;
    std::set<std::string> expandedGroups;
    ModelItemList items;
    ReportPageList pages;
    std::string layoutText;

    Document() { project->Mesh().library.reset(Lattisor::CreateLattisor()); }
    ProjectTrees Trees() { return {{&operations, &expandedGroups}, &items}; }
};

inline std::string Ref(int id) { return "{#" + std::to_string(id) + "}"; }

inline void SetParameters(ProjectData& p) {
    auto number = [](const char* name, double v) { return Parameter{name, Parameter::Float, 0, v, "", {}, -1}; };
    auto whole = [](const char* name, int v) { return Parameter{name, Parameter::Integer, v, 0.0, "", {}, -1}; };
    auto formula = [](const char* name, std::string f) { return Parameter{name, Parameter::Formula, 0, 0.0, f, {}, -1}; };
    p.parameters = {
        {kSpan, number("span", 2000.0)},
        {kChord, number("chord", 500.0)},
        {kHeight, number("height", 150.0)},
        {kRibCount, whole("rib_count", 6)},
        {kBayDivisions, whole("n_bay", 12)},
        {kChordDivisions, whole("n_chord", 10)},
        {kHeightDivisions, whole("n_height", 4)},
        {kHoleRadius, formula("hole_radius", Ref(kHeight) + " * 0.25")},
        {kSpanDivisions, formula("span_divisions", "(" + Ref(kRibCount) + " - 1) * " + Ref(kBayDivisions))},
        {kRibPitch, formula("rib_pitch", Ref(kSpan) + " / (" + Ref(kRibCount) + " - 1)")},
        {kRibCopies, formula("rib_copies", Ref(kRibCount) + " - 1")},
        {kHalfHeight, formula("half_height", Ref(kHeight) + " / 2")},
        {kHalfChord, formula("half_chord", Ref(kChord) + " / 2")},
    };
    p.nextParameterId = kParameterCount;
}

// Appends the operation to the history and runs it.
inline MeshItem& Add(Document& d, std::unique_ptr<MeshItem> op, const LogLine& log, const std::string& group = "") {
    op->groupPath = group;
    d.operations.operations.push_back(std::move(op));
    MeshItem& added = *d.operations.operations.back();
    added.ExecuteMeshOperation(*d.project, log);
    return added;
}

inline std::int32_t SetId(const Document& d, int kind, const std::string& name) {
    return FindSetIdByName(*std::as_const(*d.project).Mesh().SetMap(kind), name);
}

// A root edge along the chord at z = sign * half_height, n_chord elements.
inline std::unique_ptr<MeshItem> RootEdge(const std::string& name, const char* sign) {
    auto edge = std::make_unique<MeshItemSpline>(name);
    edge->points.points = {0, 0, 0, 0, 0, 0};
    edge->points.cellTexts = {"", "", std::string(sign) + Ref(kHalfHeight), Ref(kChord), "",
                              std::string(sign) + Ref(kHalfHeight)};
    edge->divisions.parameterId = kChordDivisions;
    return edge;
}

inline std::unique_ptr<MeshItem> RootWeb(const Document& d, const std::string& name, const char* end) {
    auto web = std::make_unique<MeshItemLineBetweenVertices>(name);
    web->startVertex = SetId(d, SetKind::Vertex, std::string("lower_root") + end);
    web->endVertex = SetId(d, SetKind::Vertex, std::string("upper_root") + end);
    web->divisions.parameterId = kHeightDivisions;
    return web;
}

inline std::unique_ptr<MeshItem> SpanExtrusion(const Document& d, const std::string& name, const std::string& line) {
    auto panel = std::make_unique<MeshItemExtrudeLineElementSet>(name);
    panel->inputSet = SetId(d, SetKind::Line, line);
    panel->direction[0].value = 0.0;
    panel->direction[1].value = 1.0;
    panel->length.parameterId = kSpan;
    panel->divisions.parameterId = kSpanDivisions;
    return panel;
}

inline std::unique_ptr<MeshItem> Merge(const Document& d, const std::string& name,
                                       const std::vector<std::string>& sets) {
    auto merge = std::make_unique<MeshItemMergeSurfaceElementSets>(name);
    for (const std::string& set : sets) merge->inputSets.push_back(SetId(d, SetKind::Surface, set));
    return merge;
}

// A copy of the right half's surface set mirrored in the plane y = 0.
inline std::unique_ptr<MeshItem> LeftCopy(const Document& d, const std::string& set) {
    auto copy = std::make_unique<MeshItemSetTransform>(37, "left_" + set);
    copy->setKind = SetKind::Surface;
    copy->setId = SetId(d, SetKind::Surface, set);
    copy->planeNormal[0].value = 0.0;
    copy->planeNormal[1].value = 1.0;
    copy->copySubEntities = false;
    return copy;
}

// Builds the whole example: parameters (changed by adjust, when given, before
// anything is built), then the history, each operation run as it is added; the
// last operation is current, as after a load.
inline void Build(Document& d, const LogLine& log, const std::function<void(ParameterMap&)>& adjust = {}) {
    SetParameters(*d.project);
    if (adjust) adjust(d.project->parameters);
    Add(d, RootEdge("lower_root", "-"), log, "root");
    Add(d, RootEdge("upper_root", ""), log, "root");
    Add(d, RootWeb(d, "front_root", ".start"), log, "root");
    Add(d, RootWeb(d, "rear_root", ".end"), log, "root");

    Add(d, SpanExtrusion(d, "lower_skin", "lower_root"), log, "panels");
    Add(d, SpanExtrusion(d, "upper_skin", "upper_root"), log, "panels");
    Add(d, SpanExtrusion(d, "front_spar", "front_root"), log, "panels");
    Add(d, SpanExtrusion(d, "rear_spar", "rear_root"), log, "panels");

    auto rib = std::make_unique<MeshItemLoftSurface>("root_rib");
    rib->lineSetA = SetId(d, SetKind::Line, "lower_root");
    rib->lineSetB = SetId(d, SetKind::Line, "upper_root");
    rib->rows.parameterId = kHeightDivisions;
    Add(d, std::move(rib), log, "ribs");

    auto circle = std::make_unique<MeshItemLineCircle>("hole_edge");
    circle->center[0].parameterId = kHalfChord;
    circle->radius.parameterId = kHoleRadius;
    circle->normal[1].value = 1.0;
    circle->normal[2].value = 0.0;
    circle->segments.value = 16;
    Add(d, std::move(circle), log, "ribs");

    // A full circle ends on a vertex of its own beside its first one; merging
    // the two closes the curve.
    auto close = std::make_unique<MeshItemMergeCoincidentVertices>("close_hole_edge");
    close->restrictKind = SetKind::Line;
    close->restrictSet = SetId(d, SetKind::Line, "hole_edge");
    close->mergeDistance.value = 1e-3;
    Add(d, std::move(close), log, "ribs");

    auto hole = std::make_unique<MeshItemOpenHoles>("root_rib_hole");
    hole->patchSurfaceSet = SetId(d, SetKind::Surface, "root_rib");
    hole->holes.resize(1);
    hole->holes[0].curveLineSet = SetId(d, SetKind::Line, "hole_edge");
    Add(d, std::move(hole), log, "ribs");

    auto ribs = std::make_unique<MeshItemSetTransform>(34, "ribs");
    ribs->setKind = SetKind::Surface;
    ribs->setId = SetId(d, SetKind::Surface, "root_rib");
    ribs->translation[1].parameterId = kRibPitch;
    ribs->instances.parameterId = kRibCopies;
    Add(d, std::move(ribs), log, "ribs");

    for (const char* set : {"lower_skin", "upper_skin", "front_spar", "rear_spar", "ribs"})
        Add(d, LeftCopy(d, set), log, "left_half");

    auto join = std::make_unique<MeshItemMergeCoincidentVertices>("join");
    join->mergeDistance.value = 1e-3;
    Add(d, std::move(join), log);

    Add(d, Merge(d, "skins", {"lower_skin", "upper_skin", "left_lower_skin", "left_upper_skin"}), log, "sets");
    Add(d, Merge(d, "spars", {"front_spar", "rear_spar", "left_front_spar", "left_rear_spar"}), log, "sets");
    Add(d, Merge(d, "all_ribs", {"root_rib", "ribs", "left_ribs"}), log, "sets");
    Add(d, Merge(d, "upper_skins", {"upper_skin", "left_upper_skin"}), log, "sets");

    d.operations.current = static_cast<int>(d.operations.operations.size()) - 1;
    d.expandedGroups = {"panels", "ribs", "root", "left_half", "sets"};
}

// What the main frame does when a parameter changes: drops the cached
// snapshots from the first operation that uses it on, then replays.
inline void ParameterChanged(MeshOperationList& list, ModelItemList& items, ProjectData& project, int id,
                             const LogLine& log, const ReplayHooks& hooks = {}) {
    bool dropping = false;
    for (auto& op : list.operations) {
        dropping = dropping || op->UsesParameter(id, project);
        if (!dropping) continue;
        op->beforeSnapshot.reset();
        op->afterSnapshot.reset();
    }
    if (dropping) ReplayMeshOperations(list, items, project, log, hooks);
}

}  // namespace wing_box
