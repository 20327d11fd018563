// The panel mesh transfer: the faces of the selected aerodynamic boundaries
// become the body panels of the task's IVoran (node index = mesh vertex
// index, component = boundary id), with the tables that lead back from a
// panel to its element and boundary; the checks before a run; the panel
// named after a failed solution; the flow-independent settings.
//
// A face in two selected boundaries would be two panels on one surface: the
// build stops and the run refuses to go on (CheckBoundaries gives an ERROR
// line), rather than solve a body with part of its surface missing or doubled.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "document/VolumeBoundary.h"
#include "tasks/TaskModel.h"
#include "tasks/TasksItem.h"

namespace {

// Keeps the solver's panels and the task's own panel tables in step, so that one panel index p
// leads to corners, corner count and source. BuildPanelMesh fills them in one pass and stores a
// duplicate face or crowded edges as text instead of failing itself. CheckBoundaries reads that
// outcome afterwards and decides whether a run may start, and DescribePanel uses the source table
// to translate the solver's problem panel for the log. SendPanelMethodSettings works apart from
// the mesh and converts units on the way. Where an id table has no entry for an index, messages
// show the index itself.
int IdAt(const std::vector<std::int32_t>& ids, int index) {
    return index >= 0 && index < static_cast<int>(ids.size()) ? ids[index] : index;
}

// The stored face is zero-based and is printed from 1. For a surface element no side is given
// here; the duplicate message adds it.
std::string DescribeSource(const MeshData& mesh, const PanelSource& source) {
    if (source.fromVolume)
        return "volume element " + std::to_string(IdAt(mesh.volumeIds, source.element)) + " (face " +
               std::to_string(source.face + 1) + ")";
    return "surface element " + std::to_string(IdAt(mesh.surfaceIds, source.element));
}

}  // namespace

// Clears the solver's mesh and the tables first, so a return for an empty selection leaves no
// panels of an earlier build. A duplicate face ends the build halfway with panelBuildError set;
// the panels added so far must not be solved, which CheckBoundaries ensures by returning false.
void TasksItem::BuildPanelMesh(const TaskModel& model) {
    if (!panelSolver) return;
    // Taken before the capture and put back after it when the task also has a structural solver,
    // so capturing the geometry for the panels does not lose the thick model.
    std::shared_ptr<ThickModel> thick = preparedGeometry ? preparedGeometry->thickModel : nullptr;
    CapturePreparedGeometry(model);
    if (feSolver) preparedGeometry->thickModel = thick;
    panelSolver->clearNodes();
    panelSolver->clearPanels();
    panelCorners.clear();
    panelCornerCounts.clear();
    panelSources.clear();
    panelMeshHints.clear();
    panelBuildError.clear();
    const TaskSelections& s = model.selection;
    const Lattisor::ILattisor* library = model.Library();
    if (s.selectedBoundaries.empty() || !library) return;
    const MeshData& mesh = *model.mesh;

    const int vertexCount = library->GetNumberOfVertexElements();
    const double* xyz = library->GetVertexElementsDefinition();
    // All mesh vertices are sent in library order, narrowed to float, so a corner's vertex index
    // is already the solver's node index and needs no mapping. A negative count gives an empty
    // array.
    std::vector<float> coords(static_cast<std::size_t>(std::max(vertexCount, 0)) * 3);
    for (std::size_t i = 0; xyz && i < coords.size(); ++i) coords[i] = static_cast<float>(xyz[i]);
    panelSolver->storeNodes(vertexCount, coords.data());

    // Gives -1 for a face set the mesh does not have; both the counting and the building loop skip
    // such a boundary.
    auto faceSetIndex = [&](const BoundaryDef& b) {
        const auto it = mesh.faceSets.sets.find(b.faceSetId);
        return it == mesh.faceSets.sets.end() ? -1 : it->second.setIndex;
    };
    // An upper bound for the allocation: it also counts faces that the next loop leaves out as
    // invalid.
    int total = 0;
    for (int bid : s.selectedBoundaries)
        if (const BoundaryDef* b = FindById(model.boundaries, bid); b && faceSetIndex(*b) >= 0)
            total += library->GetNumberOfFacesInSet(faceSetIndex(*b));
    panelSolver->allocatePanels(total);

    const int surfaceCount = library->GetNumberOfSurfaceElements();
    const int volumeCount = library->GetNumberOfVolumeElements();
    // The key is source, element and face number. Sides 1 and 2 of one surface element are
    // therefore different faces, and both may become panels.
    std::map<std::tuple<int, int, int>, int> seen;  // face -> boundary that holds it
    int invalid = 0;
    for (int bid : s.selectedBoundaries) {
        const BoundaryDef* b = FindById(model.boundaries, bid);
        if (!b) continue;
        const int set = faceSetIndex(*b);
        if (set < 0) continue;
        const int faces = library->GetNumberOfFacesInSet(set);
        for (int f = 0; f < faces; ++f) {
            const int source = library->GetFaceSetFaceSource(set, f);
            const int element = library->GetFaceSetFaceElement(set, f);
            const int number = library->GetFaceSetFaceNumber(set, f);
            // emplace keeps the entry that is already there, so on a repeat it->second is still
            // the boundary that held the face first. A boundary id listed twice in the selection
            // is caught in the same way.
            const auto [it, fresh] = seen.emplace(std::make_tuple(source, element, number), bid);
            if (!fresh) {
                const BoundaryDef* first = FindById(model.boundaries, it->second);
                const PanelSource where{element, number - 1, source == 1, bid};
                panelBuildError = "Duplicate face detected in selected boundaries: " + DescribeSource(mesh, where) +
                                  (source == 0 ? " (side " + std::to_string(number) + ")" : std::string()) +
                                  " lies in boundaries '" + (first ? first->name : std::string()) + "' and '" +
                                  b->name + "'. Please ensure that the same face is not included in multiple "
                                  "boundaries!";
                return;
            }
            int corners[4] = {-1, -1, -1, -1};
            int n = 0;
            if (source == 0) {
                // A surface element has two sides, numbered 1 and 2; other numbers, and elements
                // outside the mesh, are counted and skipped.
                if (element < 0 || element >= surfaceCount || (number != 1 && number != 2)) {
                    ++invalid;
                    continue;
                }
                const int* nodes = library->GetSurfaceElementDefinition(element);
                if (!nodes) {
                    ++invalid;
                    continue;
                }
                n = library->GetSurfaceElementType(element) == 0 ? 3 : 4;
                // Side 2 takes the corners in reverse, which turns the panel normal round: a quad
                // 10, 11, 12, 13 becomes 13, 12, 11, 10. For a triangle the fourth corner stays
                // -1.
                for (int k = 0; k < n; ++k) corners[k] = number == 1 ? nodes[k] : nodes[n - 1 - k];
            } else if (source == 1) {
                if (element < 0 || element >= volumeCount) {
                    ++invalid;
                    continue;
                }
                const int* nodes = library->GetVolumeElementDefinition(element);
                const int type = library->GetVolumeElementType(element);
                // The face count depends on the element type: six for type 0, five for type 1,
                // four otherwise. Face numbers start at 1, so number may equal faceCount.
                const int faceCount = type == 0 ? 6 : type == 1 ? 5 : 4;
                if (!nodes || number < 1 || number > faceCount) {
                    ++invalid;
                    continue;
                }
                // Corner orders by local face (right-hand normal into the flow).
                n = GetVolumeElementFaceNodes(type, nodes, number - 1, corners);
            } else {
                ++invalid;
                continue;
            }
            // The solver's type code is 0 for four corners and 1 for three. Invalid faces have
            // already left the loop, so each call here is matched by one entry in each table and
            // the indices stay aligned.
            panelSolver->addBodyPanel(n == 4 ? 0 : 1, corners, bid);
            // Four slots are stored even for a triangle, so the corners of panel p start at p * 4.
            panelCorners.insert(panelCorners.end(), corners, corners + 4);
            panelCornerCounts.push_back(n);
            panelSources.push_back({element, number - 1, source == 1, bid});
        }
    }
    if (invalid > 0)
        QueueTaskLogLine("WARNING: " + std::to_string(invalid) +
                         " face(s) of the selected boundaries name no valid element face and are left out. "
                         "Please ensure that the boundary references valid faces!");

    // Edges where more than two panels meet: the hints of a failed solution.
    struct Edge {
        // a and b are vertex indices with a below b, so two panels that run along an edge in
        // opposite directions give the same pair.
        int a, b, panel;
    };
    std::vector<Edge> edges;
    for (std::size_t p = 0; p < panelCornerCounts.size(); ++p) {
        const int n = panelCornerCounts[p];
        for (int k = 0; k < n; ++k) {
            // The modulo closes the outline: a triangle 5, 6, 7 gives the edges 5-6, 6-7 and 7-5,
            // the last stored as 5-7.
            int a = panelCorners[p * 4 + k], b = panelCorners[p * 4 + (k + 1) % n];
            // Two equal corners form no edge, and a slot of -1 names no vertex.
            if (a == b || a < 0 || b < 0) continue;
            if (a > b) std::swap(a, b);
            edges.push_back({a, b, static_cast<int>(p)});
        }
    }
    // Sorting puts the entries of one edge next to each other for the grouping below; the panel as
    // last key lists its panels in ascending order.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& x, const Edge& y) { return std::tie(x.a, x.b, x.panel) < std::tie(y.a, y.b, y.panel); });
    std::vector<std::string> lines;
    int bad = 0;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j].a == edges[i].a && edges[j].b == edges[i].b) ++j;
        // j stands one past the group, so j - i is the number of entries on this edge. Two are an
        // ordinary shared edge and one is a free edge; hints start at three.
        if (j - i >= 3) {
            // Only the first five edges are spelled out while bad counts them all: 7 edges give
            // five lines and "(and 2 more edges)".
            if (bad < 5) {
                std::string line = "  Edge between vertices " + std::to_string(IdAt(mesh.vertexIds, edges[i].a)) +
                                   " and " + std::to_string(IdAt(mesh.vertexIds, edges[i].b)) + ": ";
                for (std::size_t k = i; k < j; ++k)
                    line += (k > i ? ", " : "") + DescribeSource(mesh, panelSources[edges[k].panel]);
                lines.push_back(line);
            }
            ++bad;
        }
        i = j;
    }
    if (bad > 5) lines.push_back("  (and " + std::to_string(bad - 5) + " more edges)");
    if (bad > 0) {
        panelMeshHints.push_back("More than two panels meet at " + std::to_string(bad) +
                                 (bad == 1 ? " edge" : " edges") +
                                 " of the boundaries of this task. A surface in the flow can have two panels at an "
                                 "edge at most: take the panels inside the body out of the boundaries, or keep the "
                                 "surfaces apart.");
        // The summary goes in first, so the edge lines read as its details.
        panelMeshHints.insert(panelMeshHints.end(), lines.begin(), lines.end());
    }
}

// Relies on the tables and the error text of the last BuildPanelMesh. The duplicate error is
// tested before the panel count because a stopped build may already hold some panels. A single
// boundary without faces only gives a warning, since the others can still supply panels; the run
// is refused when none do.
bool TasksItem::CheckBoundaries(const TaskModel& model) {
    if (model.selection.selectedBoundaries.empty()) {
        QueueTaskLogLine("ERROR: No boundaries selected");
        return false;
    }
    if (!panelBuildError.empty()) {
        QueueTaskLogLine("ERROR: " + panelBuildError);
        return false;
    }
    const Lattisor::ILattisor* library = model.Library();
    for (int bid : model.selection.selectedBoundaries) {
        const BoundaryDef* b = FindById(model.boundaries, bid);
        if (!b) continue;
        const auto it = model.mesh->faceSets.sets.find(b->faceSetId);
        const int set = it == model.mesh->faceSets.sets.end() ? -1 : it->second.setIndex;
        if (set < 0 || !library || library->GetNumberOfFacesInSet(set) <= 0)
            QueueTaskLogLine("WARNING: Boundary '" + b->name + "' has no faces: its results will be zero");
    }
    if (panelCornerCounts.empty()) {
        QueueTaskLogLine("ERROR: The selected boundaries have no panels");
        return false;
    }
    return true;
}

// Writes nothing when the solver names no panel within the table. If the boundary is no longer in
// the model, the line names the element alone.
void TasksItem::DescribePanel(const TaskModel& model) {
    if (!panelSolver) return;
    const int p = panelSolver->getSolverProblemPanel();
    if (p < 0 || p >= static_cast<int>(panelSources.size())) return;
    const PanelSource& source = panelSources[p];
    std::string text = DescribeSource(*model.mesh, source);
    if (const BoundaryDef* b = FindById(model.boundaries, source.boundaryId)) {
        text += " of boundary '" + b->name + "'";
        const auto it = model.mesh->faceSets.sets.find(b->faceSetId);
        if (it != model.mesh->faceSets.sets.end()) text += " (face set '" + it->second.name + "')";
    }
    QueueTaskLogLine("Panel " + std::to_string(p) + " is " + text + ".");
}

// Sends the settings in a fixed order and stops at the first refusal, so a false result means the
// later settings have not reached the solver.
bool TasksItem::SendPanelMethodSettings() {
    if (!panelSolver) return false;
    // The task holds its angles in degrees and the solver gets radians: 10 degrees are sent as
    // about 0.1745.
    constexpr float toRadians = 0.017453292f;
    VORAN::IVoran& v = *panelSolver;
    // Each refusal names the field as the task's panel labels it.
    bool ok = CheckSolverSetter(v.setDensity(density), "Density") &&
              CheckSolverSetter(v.setRefPressure(refPressure), "Pressure") &&
              CheckSolverSetter(v.setMach(machNumber), "Mach number") &&
              CheckSolverSetter(v.setSpan(refSpan), "Span") &&
              CheckSolverSetter(v.setMac(refMac), "MAC") &&
              CheckSolverSetter(v.setArea(refArea), "Area");
    if (!ok) return false;
    v.setOrigin(refOrigin[0], refOrigin[1], refOrigin[2]);
    // The minimum scaling at the end of this chain is a percentage in the task and a fraction in
    // the solver: 50 is sent as 0.5.
    return CheckSolverSetter(v.setFarField(farFieldCoef), "Far-field coef") &&
           CheckSolverSetter(v.setCurvature(curvatureCorrection), "Curvature correction") &&
           CheckSolverSetter(v.setNeighboringAngle(neighborAngle * toRadians), "Neighbor angle") &&
           CheckSolverSetter(v.setCollDepth(collocationDepth), "Collocation depth") &&
           CheckSolverSetter(v.setSingularity(singularityType), "Singularity type") &&
           CheckSolverSetter(v.setWakeAngle(wakeReleaseAngle * toRadians), "Release angle") &&
           CheckSolverSetter(v.setNumWakeRows(wakeRows), "Number of rows") &&
           CheckSolverSetter(v.setWakeLength(wakeLength), "Length") &&
           CheckSolverSetter(v.setWakePropagation(wakePropagationType), "Wake Propagation type") &&
           CheckSolverSetter(v.setWakePropAngle(wakePropAngle * toRadians), "Angle threshold") &&
           CheckSolverSetter(v.setWakePropMinScaling(wakeMinScaling * 0.01f), "Minimum scaling");
}
