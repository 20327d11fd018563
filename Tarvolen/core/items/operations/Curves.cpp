// The operations that make a line set without an input line or surface: the
// line between two vertices, the circle or arc, and the spline through points
// (with the take-over of the anchor vertex of older projects).
#include <cmath>
#include <cstdint>

#include "base/NumberText.h"
#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "items/operations/OperationSupport.h"

namespace {

// Pi divided by 180. Circle angles are held in degrees and the library call takes radians, so an
// end angle of 90 is passed as about 1.5708.
constexpr double kDegreesToRadians = 0.017453292519943295;

// The one vertex of a single-vertex set, or -1.
std::int32_t SingleVertex(const MeshData& mesh, std::int32_t setId) {
    const NamedSet* set = FindById(mesh.vertexSets, setId);
    // An unknown ID, a mesh without a library, and a set with no vertex or several all end in -1.
    // Vertex indices start at 0, so callers only need to test for a negative result.
    if (!set || !mesh.library || mesh.library->GetNumberOfVertexElementsInSet(set->setIndex) != 1) return -1;
    const int* members = mesh.library->GetVertexElementSetElements(set->setIndex);
    return members ? members[0] : -1;
}

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Position of vertex v, false when there is none.
bool VertexPosition(const Lattisor::ILattisor& library, std::int32_t v, double (&out)[3]) {
    const double* xyz = library.GetVertexElementsDefinition();
    // Coordinates lie packed as x, y, z per vertex, so vertex 4 occupies entries 12 to 14. On
    // false, out keeps whatever the caller had in it.
    if (!xyz || v < 0 || v >= library.GetNumberOfVertexElements()) return false;
    for (int c = 0; c < 3; ++c) out[c] = xyz[3 * static_cast<std::size_t>(v) + c];
    return true;
}

}  // namespace

// ---- Line between vertices ------------------------------------------------------

void MeshItemLineBetweenVertices::Apply(ProjectData& project, const LogLine& log) {
    // The results of the previous run are dropped before the first check that can fail, so a run
    // that stops early leaves the item without outputs instead of with stale IDs.
    outputSets.clear();
    outputSetId = -1;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    const std::int32_t start = SingleVertex(mesh, startVertex);
    if (start < 0 && log) log("ERROR: No single-vertex set selected as start vertex");
    // The end vertex is looked up even when the start vertex failed, so one run reports both
    // missing selections. The return comes only after both messages.
    const std::int32_t end = SingleVertex(mesh, endVertex);
    if (end < 0 && log) log("ERROR: No single-vertex set selected as end vertex");
    if (start < 0 || end < 0) return;

    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts before = mesh.CountElements();
    // The library appends new sets, so the count before the call is the index the new set will
    // get: with 4 line sets present, the new one is set 4. Both counts must therefore be read
    // before the creation call.
    const std::int32_t vertexSet = library.GetNumberOfVertexElementSets();
    const std::int32_t lineSet = library.GetNumberOfLineElementSets();
    if (library.CreateLineElementSetBetweenVertices(start, end, divisions.value, distribution, ratio.value) != 0) {
        if (log) log("ERROR: Line creation failed: " + ops::LibraryText(library));
        return;
    }
    // The counts taken before the call tell which elements are new and still need project IDs.
    mesh.AssignNewElementIds(before);
    ops::RegisterOutput(*this, *this, mesh, SetKind::Line, lineSet);
    // The call also makes a vertex set along with the line set. It is recorded in outputSets, and
    // Rename later finds it again by its kind.
    ops::RegisterSet(mesh, SetKind::Vertex, name + ".vertices", vertexSet, outputSets);
    if (log) log(ops::SavedLine("line element set", name, library.GetNumberOfLineElementsInSet(lineSet)));
}

void MeshItemLineBetweenVertices::Rename(const std::string& newName, MeshData& mesh) {
    if (newName == name) return;
    name = newName;
    ops::RenameSet(mesh, SetKind::Line, outputSetId, newName);
    const std::vector<std::int32_t> vertices = ops::CreatedOfKind(*this, this, SetKind::Vertex);
    // After a failed Apply there is no vertex set, and front() on an empty vector would be
    // undefined, hence the test.
    if (!vertices.empty()) ops::RenameSet(mesh, SetKind::Vertex, vertices.front(), newName + ".vertices");
}

// ---- Circle ---------------------------------------------------------------------

void MeshItemLineCircle::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts before = mesh.CountElements();
    const std::int32_t lineSet = library.GetNumberOfLineElementSets();
    // The library takes plain arrays, so the current numbers are copied out of the parameter
    // fields. This has to follow the parameter evaluation above, or old values would be used.
    double c[3], n[3], d[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = center[i].value;
        n[i] = normal[i].value;
        d[i] = startDirection[i].value;
    }
    if (library.CreateLineElementSetFromCircle(c, radius.value, segments.value, n, d,
                                               startAngle.value * kDegreesToRadians,
                                               endAngle.value * kDegreesToRadians, distribution, ratio.value) != 0) {
        if (log) log("ERROR: Circle creation failed: " + ops::LibraryText(library));
        return;
    }
    mesh.AssignNewElementIds(before);
    ops::RegisterOutput(*this, *this, mesh, SetKind::Line, lineSet);
    mesh.AddLineEndVertexSets(lineSet, name, outputSets);
    if (log) log(ops::SavedLine("line element set", name, library.GetNumberOfLineElementsInSet(lineSet)));
}

void MeshItemLineCircle::Rename(const std::string& newName, MeshData& mesh) {
    ops::RenameLineWithEnds(*this, *this, newName, mesh);
}

// Adds handles for the center, the end angle, the start angle and the radius, in that order. The
// center handle comes before the checks, so a circle with a bad normal, radius or start direction
// can still be moved.
void MeshItemLineCircle::GetEditHandles(std::vector<EditHandle>& handles) {
    handles.push_back(MakePointEditHandle(center[0], center[1], center[2], "Center "));
    double n[3], d[3], c[3];
    for (int i = 0; i < 3; ++i) {
        n[i] = normal[i].value;
        d[i] = startDirection[i].value;
        c[i] = center[i].value;
    }
    const double normalLength = Length(n);
    // Written as a negated comparison so that NaN is rejected too. The limit also keeps the
    // division below from dividing by a zero length.
    if (!(normalLength > 1e-12) || !(radius.value > 0.0)) return;
    for (double& x : n) x /= normalLength;
    // Takes out the part of the start direction that runs along the normal, which leaves a vector
    // in the circle's plane. With n = (0, 0, 1) and d = (1, 0, 2), along is 2 and u becomes (1, 0,
    // 0).
    const double along = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    double u[3];
    for (int i = 0; i < 3; ++i) u[i] = d[i] - along * n[i];
    const double uLength = Length(u);
    // A start direction parallel to the normal, or a zero one, leaves nothing in the plane, so
    // there is no direction from which angles could be measured.
    if (!(uLength > 1e-12)) return;
    for (double& x : u) x /= uLength;
    double zero[3];
    // The point on the circle at angle zero. Center (1, 0, 0), radius 2 and u = (1, 0, 0) give (3,
    // 0, 0).
    for (int i = 0; i < 3; ++i) zero[i] = c[i] + radius.value * u[i];

    // Both angle handles are built before either is added, so if one cannot be made, neither
    // appears, and the radius handle is left out as well.
    EditHandle end, start;
    if (!MakeAngleEditHandle(c, n, zero, endAngle, "End Angle", end)) return;
    if (!MakeAngleEditHandle(c, n, zero, startAngle, "Start Angle", start)) return;
    handles.push_back(std::move(end));
    handles.push_back(std::move(start));

    // The radius handle sits halfway along the arc: angles 0 and 90 put it at 45 degrees. When
    // both angles are 0 the average would land on the zero point of the angle handles, so the
    // opposite side is used.
    const double middle = startAngle.value == 0.0 && endAngle.value == 0.0
                              ? 180.0
                              : (startAngle.value + endAngle.value) / 2.0;
    const double a = middle * 3.141592653589793 / 180.0;
    // The cross product of the normal and u, a unit vector in the plane a quarter turn ahead of u.
    // For n = (0, 0, 1) and u = (1, 0, 0) it is (0, 1, 0).
    const double nxu[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    double toward[3];
    // Turns u about the normal by a: at 0 degrees the result is u itself, at 90 degrees it is nxu.
    for (int i = 0; i < 3; ++i) toward[i] = std::cos(a) * u[i] + std::sin(a) * nxu[i];
    handles.push_back(ops::MakeLengthHandle(c, toward, radius, "Radius"));
}

// ---- Spline ---------------------------------------------------------------------


// Older projects held the points relative to the single vertex of an anchor
// vertex set; this adds the anchor's position to them once, and the anchor is
// forgotten. Fields bound to parameters that the shift changes are unbound so
// that the geometry stays as it was.
static bool MigrateSplineAnchor(MeshItemSpline& op, const MeshData& mesh, const LogLine& log) {
    const NamedSet* set = FindById(mesh.vertexSets, op.anchorVertexSet);
    const Lattisor::ILattisor* library = mesh.library.get();
    double anchor[3] = {0.0, 0.0, 0.0};
    const int* members = set && library && set->setIndex >= 0 &&
                                 library->GetNumberOfVertexElementsInSet(set->setIndex) == 1
                             ? library->GetVertexElementSetElements(set->setIndex)
                             : nullptr;
    // Nothing in the operation has been changed at this point, so after a failure the anchor is
    // still set and the next run tries again. A non-null members also implies a non-null library,
    // which makes the dereference valid.
    if (!members || !VertexPosition(*library, members[0], anchor)) {
        if (log) log("ERROR: The anchor vertex of this operation (from an older project) is not a single-vertex set");
        return false;
    }
    // Apply calls this function only while the ID is not negative. Resetting it here is what keeps
    // the shift from being added a second time on the next run.
    op.anchorVertexSet = -1;
    // An anchor at the origin shifts nothing, so parameter bindings and formulas can stay as they
    // are.
    if (anchor[0] == 0.0 && anchor[1] == 0.0 && anchor[2] == 0.0) return true;

    std::string unbound;
    if (op.points.parameterId >= 0) {
        op.points.parameterId = -1;
        // The own list holds the array's points now; formulas typed before
        // the array was bound would otherwise replace them on the next run.
        op.points.cellTexts.clear();
        unbound = "points";
    }
    for (std::size_t i = 0; i < op.points.points.size(); ++i) {
        // The points are one flat list of x, y, z, so the remainder picks the axis: entry 7 is the
        // y of the third point and gets anchor[1].
        const double shift = anchor[i % 3];
        op.points.points[i] += shift;
        // A cell formula keeps the shift too, or the next run would evaluate
        // it back to the old, unshifted place.
        if (i < op.points.cellTexts.size() && !op.points.cellTexts[i].empty() && shift != 0.0)
            op.points.cellTexts[i] = "(" + op.points.cellTexts[i] + ") + " + FormatRoundTrip(shift);
    }
    struct Plane {
        std::int32_t axis;
        ParamDouble& value;
        const char* words;
    };
    // Each entry refers to the operation's own fields, so the loop below changes the operation
    // directly.
    Plane planes[2] = {{op.startPlaneAxis, op.startPlaneValue, "start plane value"},
                       {op.endPlaneAxis, op.endPlaneValue, "end plane value"}};
    for (Plane& plane : planes) {
        // An axis outside 0 to 2 means that no plane is set at that end. A plane whose axis has no
        // anchor offset keeps its value and its parameter binding.
        if (plane.axis < 0 || plane.axis > 2 || anchor[plane.axis] == 0.0) continue;
        if (plane.value.parameterId >= 0) {
            plane.value.parameterId = -1;
            unbound += (unbound.empty() ? "" : " and ") + std::string(plane.words);
        }
        // A plane moves only by the anchor's coordinate on its own axis: a value of 2 on the x
        // axis with an anchor at x = 5 becomes 7.
        plane.value.value += anchor[plane.axis];
    }
    if (log)
        log("Anchor vertex of an older project at (" + FormatFixed(anchor[0]) + ", " + FormatFixed(anchor[1]) + ", " +
            FormatFixed(anchor[2]) + ") added to the points" +
            (unbound.empty() ? "" : "; its " + unbound + " are now own values, no longer from a parameter"));
    return true;
}

void MeshItemSpline::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    // GetEditHandles places the plane handles at these end points. Clearing the flag first means a
    // failed run cannot leave handles at the ends of an earlier curve.
    curveEndPoints.valid = false;
    if (!EvaluateOperationParameter(project, log)) return;
    MeshData& mesh = project.Mesh();
    if (!ops::HasLibrary(*this, mesh, log)) return;
    // This needs the library for the anchor's position and must come before the points are counted
    // and passed on, since it changes them.
    if (anchorVertexSet >= 0 && !MigrateSplineAnchor(*this, mesh, log)) return;
    // Three numbers make a point, and an incomplete rest is dropped: 7 numbers count as 2 points.
    const int count = static_cast<int>(points.points.size() / 3);
    if (count < 2) {
        if (log) log("ERROR: At least two points are needed for a spline");
        return;
    }
    Lattisor::ILattisor& library = *mesh.library;
    const ElementCounts before = mesh.CountElements();
    const std::int32_t lineSet = library.GetNumberOfLineElementSets();
    if (library.CreateLineElementSetFromSpline(count, points.points.data(), divisions.value, distribution,
                                               ratio.value, startPlaneAxis, startPlaneValue.value, endPlaneAxis,
                                               endPlaneValue.value, segmentIndex.value, curve) != 0) {
        if (log) log("ERROR: Spline failed: " + ops::LibraryText(library));
        return;
    }
    mesh.AssignNewElementIds(before);
    ops::RegisterOutput(*this, *this, mesh, SetKind::Line, lineSet);
    mesh.AddLineEndVertexSets(lineSet, name, outputSets);

    const int k = library.GetNumberOfLineElementsInSet(lineSet);
    const int* elements = library.GetLineElementSetElements(lineSet);
    if (k > 0 && elements) {
        // The curve starts at the first vertex of its first line element and ends at the second
        // vertex of its last. With 3 elements these are entry 0 of elements[0] and entry 1 of
        // elements[2].
        const int* first = library.GetLineElementDefinition(elements[0]);
        const int* last = library.GetLineElementDefinition(elements[k - 1]);
        // The flag becomes true only when both definitions and both positions were found, so a
        // partly filled pair of end points is never used.
        curveEndPoints.valid = first && last && VertexPosition(library, first[0], curveEndPoints.start) &&
                               VertexPosition(library, last[1], curveEndPoints.end);
    }
    if (log) log(ops::SavedLine("line element set", name, k));
}

void MeshItemSpline::Rename(const std::string& newName, MeshData& mesh) {
    ops::RenameLineWithEnds(*this, *this, newName, mesh);
}

void MeshItemSpline::GetEditHandles(std::vector<EditHandle>& handles) {
    const bool bound = points.parameterId >= 0;
    // The bound skips an incomplete last point, as the integer division in Apply does.
    for (std::size_t p = 0; p + 3 <= points.points.size(); p += 3) {
        EditHandle handle;
        handle.kind = EditHandle::Point;
        handle.chain = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            handle.value[c] = points.points[p + c];
            // The handle keeps a pointer into the point list. Adding or removing points can move
            // that storage, so handles have to be collected again afterwards.
            handle.targets[c] = &points.points[p + c];
            // Points taken from a parameter lock all three coordinates. Otherwise only the
            // coordinates that have a formula are locked, and the other ones of the same point can
            // still be dragged.
            handle.locked[c] = bound || !points.CellText(p + c).empty();
        }
        handles.push_back(std::move(handle));
    }
    if (curveEndPoints.valid)
        AddPlaneEditHandles(startPlaneAxis, &startPlaneValue, endPlaneAxis, &endPlaneValue, curveEndPoints.start,
                            curveEndPoints.end, handles);
}
