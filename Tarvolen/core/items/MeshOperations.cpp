/*
 * Tells the base class which fields of each mesh operation name input sets and which can be bound
 * to parameters, and routes renames for the sweep, fan and merge operations. The collectors only
 * append descriptors; they change neither the mesh nor the operation. Each descriptor holds a raw
 * pointer into the operation, so that re-linking a set or evaluating a parameter can write
 * straight into the field. A collected list must therefore be used before the operation is
 * destroyed or one of its vectors is resized. The order of references and the key texts matter
 * beyond one call, because recorded references follow that order and the project file stores
 * bindings by key.
 */
#include "items/MeshOperations.h"

#include "items/OperationOutputs.h"
#include "document/ProjectData.h"

namespace {

// Only a ParamField pointer is stored, so the kind must match the real type of the field. The
// typed wrappers below fix that pairing at compile time; a direct caller has to get it right
// itself.
void Bind(std::vector<ParamFieldRef>& bindings, ParamFieldRef::Kind kind, const char* key, const char* label,
          ParamField& field) {
    bindings.push_back({kind, key, label, &field});
}

void BindDouble(std::vector<ParamFieldRef>& bindings, const char* key, const char* label, ParamDouble& field) {
    Bind(bindings, ParamFieldRef::Double, key, label, field);
}

void BindInt(std::vector<ParamFieldRef>& bindings, const char* key, const char* label, ParamInt& field) {
    Bind(bindings, ParamFieldRef::Int, key, label, field);
}

// Three fields keyed stem + "_x", "_y", "_z" and labelled stem + " X", " Y", " Z".
void BindXyz(std::vector<ParamFieldRef>& bindings, const std::string& keyStem, const std::string& labelStem,
             ParamDouble (&fields)[3]) {
    // The parameter is a reference to an array of exactly three, so a field with another number of
    // components does not compile, and both suffix tables match it index by index.
    static const char* const keySuffix[] = {"_x", "_y", "_z"};
    static const char* const labelSuffix[] = {" X", " Y", " Z"};
    // With the stems "dir" and "Direction", i = 1 gives the key "dir_y" and the label "Direction
    // Y", pointing at component 1. The entry is pushed directly because Bind takes C strings,
    // while these texts are built here.
    for (int i = 0; i < 3; ++i)
        bindings.push_back({ParamFieldRef::Double, keyStem + keySuffix[i], labelStem + labelSuffix[i], &fields[i]});
}

// The id is taken by non-const reference because its address is kept; a caller that passed a local
// copy would leave a dangling pointer. The id's value is not tested, so an unset one (-1 or -2) is
// listed too and keeps its place in the order.
void Refer(std::vector<SetReference>& references, std::int32_t& setId, const NamedSetMap& sets, const char* label) {
    references.push_back({&setId, &sets, label});
}

// A reference to a set of an element kind (0 to 3) or the face kind (4).
void ReferByKind(std::vector<SetReference>& references, std::int32_t& setId, const MeshData& mesh,
                 std::int32_t kind) {
    // A kind for which the mesh has no set map adds no entry at all, instead of one with a null
    // map.
    if (const NamedSetMap* map = mesh.SetMap(kind)) Refer(references, setId, *map, SetKindLabel(kind));
}

}  // namespace

// The results are string literals, so the pointer stays valid however long a caller keeps it.
const char* SetKindLabel(std::int32_t kind) {
    switch (kind) {
    case SetKind::Vertex: return "vertex set";
    case SetKind::Line: return "line set";
    case SetKind::Surface: return "surface set";
    case SetKind::Volume: return "volume set";
    case SetKind::Face: return "face set";
    default: return "set";
    }
}

// ---- Extrusions and revolutions ---------------------------------------------

void MeshItemExtrusion::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    // Six entries in all: three for the direction and one for each other field. The distribution
    // is a plain integer, not a ParamInt, and so cannot be bound.
    BindXyz(bindings, "dir", "Direction", direction);
    BindDouble(bindings, "length", "Length", length);
    BindInt(bindings, "divisions", "Divisions", divisions);
    BindDouble(bindings, "ratio", "Ratio", ratio);
}

void MeshItemExtrudeVertexElement::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, inputSet, mesh.vertexSets, "vertex set");
}

void MeshItemExtrudeLineElementSet::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, inputSet, mesh.lineSets, "line set");
    // Appended after the input set, so the input stays entry 0 whatever start and end surfaces are
    // chosen.
    AppendStartEndSurfaceRefs(startSurface, endSurface, mesh, references);
}

void MeshItemExtrudeSurfaceElementSet::CollectSetReferences(const MeshData& mesh,
                                                            std::vector<SetReference>& references) {
    Refer(references, inputSet, mesh.surfaceSets, "surface set");
}

void MeshItemRevolution::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    // The keys are stored in project files, and unknown keys are skipped silently on loading.
    // Renaming one here would drop existing bindings without a message.
    BindXyz(bindings, "axis_point", "Axis Point", axisPoint);
    BindXyz(bindings, "axis_dir", "Axis Direction", axisDirection);
    BindDouble(bindings, "angle", "Angle", angle);
    BindInt(bindings, "divisions", "Divisions", divisions);
    BindDouble(bindings, "ratio", "Ratio", ratio);
}

void MeshItemRevolveVertexElement::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, inputSet, mesh.vertexSets, "vertex set");
}

void MeshItemRevolveLineElementSet::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, inputSet, mesh.lineSets, "line set");
}

void MeshItemRevolveSurfaceElementSet::CollectSetReferences(const MeshData& mesh,
                                                            std::vector<SetReference>& references) {
    Refer(references, inputSet, mesh.surfaceSets, "surface set");
}

// ---- Lines, circles, splines ------------------------------------------------

void MeshItemLineBetweenVertices::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // Both entries carry the same label, so only their position tells the start from the end:
    // entry 0 is the start vertex, entry 1 the end.
    Refer(references, startVertex, mesh.vertexSets, "vertex set");
    Refer(references, endVertex, mesh.vertexSets, "vertex set");
}

void MeshItemLineBetweenVertices::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    BindInt(bindings, "divisions", "Divisions", divisions);
    BindDouble(bindings, "ratio", "Ratio", ratio);
}

void MeshItemLineCircle::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    BindXyz(bindings, "center", "Center", center);
    BindDouble(bindings, "radius", "Radius", radius);
    BindInt(bindings, "segments", "Segments", segments);
    BindXyz(bindings, "normal", "Normal", normal);
    BindXyz(bindings, "start_dir", "Start Direction", startDirection);
    BindDouble(bindings, "start_angle", "Start Angle", startAngle);
    BindDouble(bindings, "end_angle", "End Angle", endAngle);
    BindDouble(bindings, "ratio", "Ratio", ratio);
}

void MeshItemSpline::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // Zero is a valid set id, hence the test for 0 or more. With the default of -1 a spline
    // reports no reference.
    if (anchorVertexSet >= 0) Refer(references, anchorVertexSet, mesh.vertexSets, "vertex set");
}

void MeshItemSpline::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    // The whole point list is one entry, and Bind is called directly because there is no wrapper
    // for this kind. Binding texts address single coordinates below this key, as in
    // "points[2].y=5".
    Bind(bindings, ParamFieldRef::Points, "points", "Points", points);
    BindInt(bindings, "divisions", "Divisions", divisions);
    BindDouble(bindings, "ratio", "Ratio", ratio);
    // Offered even when the plane axis is -1, so switching a plane off does not remove the field
    // from the list of bindable ones.
    BindDouble(bindings, "start_value", "Start Plane Value", startPlaneValue);
    BindDouble(bindings, "end_value", "End Plane Value", endPlaneValue);
    BindInt(bindings, "segment_index", "Segment Index", segmentIndex);
}

// ---- Sweeps, lofts, fans ----------------------------------------------------

void MeshItemLineSweep::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // Iterating by reference makes each entry point at the vector's own element. With three
    // sections, entries 0 to 2 are the sections in order; adding or removing one moves everything
    // behind it.
    for (std::int32_t& section : sectionLineSets) Refer(references, section, mesh.lineSets, "line set");
    AppendStartEndSurfaceRefs(startSurface, endSurface, mesh, references);
}

void MeshItemLineSweep::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    BindInt(bindings, "rows", "Rows", rows);
    BindDouble(bindings, "ratio", "Ratio", ratio);
    BindDouble(bindings, "start_value", "Start Plane Value", startPlaneValue);
    BindDouble(bindings, "end_value", "End Plane Value", endPlaneValue);
    BindInt(bindings, "segment_index", "Segment Index", segmentIndex);
}

void MeshItemSurfaceSweep::Rename(const std::string& newName, MeshData& mesh) {
    // The output is a volume set although the sections are surface sets, so the rename has to name
    // the volume kind.
    RenameOperationFaceSetsAndOutput(*this, *this, SetKind::Volume, newName, mesh);
}

void MeshItemSurfaceSweep::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    for (std::int32_t& section : sectionSurfaceSets) Refer(references, section, mesh.surfaceSets, "surface set");
}

void MeshItemSurfaceSweep::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    BindInt(bindings, "rows", "Rows", rows);
    BindDouble(bindings, "ratio", "Ratio", ratio);
}

void MeshItemLoftSurface::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // A and B share a label and differ only by position; swapping the two lines would exchange
    // them for anything that matches references by order.
    Refer(references, lineSetA, mesh.lineSets, "line set");
    Refer(references, lineSetB, mesh.lineSets, "line set");
    AppendStartEndSurfaceRefs(startSurface, endSurface, mesh, references);
}

void MeshItemLoftSurface::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    BindInt(bindings, "rows", "Rows", rows);
    BindDouble(bindings, "ratio", "Ratio", ratio);
}

void MeshItemLineSweepAlongPath::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // The section and the path are both line sets, so distinct labels are used to tell them apart.
    Refer(references, sectionLineSet, mesh.lineSets, "section line set");
    Refer(references, pathLineSet, mesh.lineSets, "path line set");
}

void MeshItemSurfaceSweepAlongPath::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, sectionSurfaceSet, mesh.surfaceSets, "section surface set");
    Refer(references, pathLineSet, mesh.lineSets, "path line set");
}

void MeshItemFanSurface::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationFaceSetsAndOutput(*this, *this, SetKind::Surface, newName, mesh);
}

void MeshItemFanSurface::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, sideA, mesh.lineSets, "line set");
    Refer(references, sideB, mesh.lineSets, "line set");
    Refer(references, outer, mesh.lineSets, "line set");
}

void MeshItemOpenHoles::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // The patch comes first, then one curve per hole: two holes give three entries. The pointers
    // reach into the hole list, so adding a hole can invalidate them.
    Refer(references, patchSurfaceSet, mesh.surfaceSets, "surface set");
    for (HoleSpec& hole : holes) Refer(references, hole.curveLineSet, mesh.lineSets, "line set");
}

// ---- Merges, deletions, transforms ------------------------------------------

void MeshItemMergeSets::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // All inputs are looked up in the map of the one kind fixed by the derived class's
    // constructor.
    for (std::int32_t& set : inputSets) ReferByKind(references, set, mesh, kind_);
}

void MeshItemMergeLineElementSets::Rename(const std::string& newName, MeshData& mesh) {
    // Line and vertex merges use the plain rename; surface and volume merges use the variant that
    // also covers face sets.
    RenameOperationAndOutput(*this, *this, SetKind::Line, newName, mesh);
}

void MeshItemMergeSurfaceElementSets::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationFaceSetsAndOutput(*this, *this, SetKind::Surface, newName, mesh);
}

void MeshItemMergeVertexElementSets::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationAndOutput(*this, *this, SetKind::Vertex, newName, mesh);
}

void MeshItemMergeVolumeElementSets::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationFaceSetsAndOutput(*this, *this, SetKind::Volume, newName, mesh);
}

void MeshItemMergeCoincidentVertices::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // The upper bound keeps out kind 4, which ReferByKind would otherwise accept as a face set. A
    // restrictSet of -1, meaning every vertex, is still reported because only the kind is tested.
    if (restrictKind >= 0 && restrictKind <= 3) ReferByKind(references, restrictSet, mesh, restrictKind);
}

void MeshItemMergeCoincidentVertices::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    BindDouble(bindings, "merge_distance", "Merge Distance", mergeDistance);
}

void MeshItemDeleteElements::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    ReferByKind(references, setId, mesh, kind_);
}

void MeshItemDeleteFaceSet::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    Refer(references, faceSet, mesh.faceSets, "face set");
}

void MeshItemSetTransform::CollectSetReferences(const MeshData& mesh, std::vector<SetReference>& references) {
    // Uses the corrected kind, not the stored one, so the reference is looked up where the
    // transform looks: a stored kind of 9 becomes 1 and refers to a line set.
    ReferByKind(references, setId, mesh, EffectiveSetKind());
}

void MeshItemSetTransform::CollectParameterBindings(std::vector<ParamFieldRef>& bindings) {
    // Seven vectors and two single fields give 23 entries. The list does not depend on the type
    // code, and the separate stems keep the keys of the axis, origin and plane fields apart.
    BindXyz(bindings, "translation", "Translation", translation);
    BindXyz(bindings, "axis_point", "Axis Point", axisPoint);
    BindXyz(bindings, "axis_dir", "Axis Direction", axisDirection);
    BindDouble(bindings, "angle", "Angle", angle);
    BindXyz(bindings, "scale", "Scale", scale);
    BindXyz(bindings, "origin", "Origin", origin);
    BindXyz(bindings, "plane_point", "Plane Point", planePoint);
    BindXyz(bindings, "plane_normal", "Plane Normal", planeNormal);
    BindInt(bindings, "instances", "Instances", instances);
}
