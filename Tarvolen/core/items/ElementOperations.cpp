// The element tables and the element and face set editors: applying them to
// the mesh and renaming them with their sets.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_set>

#include "items/MeshOperations.h"
#include "items/OperationOutputs.h"
#include "document/ProjectData.h"

namespace {

constexpr std::size_t kNamedDuplicates = 10;

// Marks, per row, whether an earlier row has the same ID: with one flag byte
// per ID when the IDs are dense, with a hash set otherwise.
template <class Row>
std::vector<bool> FindDuplicateIds(const std::vector<Row>& rows) {
    std::vector<bool> duplicate(rows.size(), false);
    if (rows.empty()) return duplicate;
    const auto [lo, hi] = std::minmax_element(rows.begin(), rows.end(),
                                              [](const Row& a, const Row& b) { return a.id < b.id; });
    const std::int64_t span = std::int64_t{hi->id} - lo->id + 1;
    if (span <= 16 * (static_cast<std::int64_t>(rows.size()) + 64)) {
        std::vector<unsigned char> seen(static_cast<std::size_t>(span), 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            unsigned char& flag = seen[static_cast<std::size_t>(std::int64_t{rows[i].id} - lo->id)];
            duplicate[i] = flag != 0;
            flag = 1;
        }
    } else {
        std::unordered_set<std::int32_t> seen;
        seen.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) duplicate[i] = !seen.insert(rows[i].id).second;
    }
    return duplicate;
}

// The warnings about skipped duplicates: the first ten by ID, then a count.
void LogDuplicates(const std::vector<std::int32_t>& named, std::size_t count, const char* what, const LogLine& log) {
    if (!log) return;
    for (std::int32_t id : named) log("Warning: duplicate " + std::string(what) + " ID " + std::to_string(id) + " skipped.");
    if (count > kNamedDuplicates)
        log("Warning: " + std::to_string(count - kNamedDuplicates) + " more duplicate " + what + " IDs not shown (" +
            std::to_string(count) + " total).");
}

template <class Row>
std::vector<bool> ReportDuplicateRows(const std::vector<Row>& rows, const LogLine& log) {
    std::vector<bool> duplicate = FindDuplicateIds(rows);
    std::vector<std::int32_t> named;
    std::size_t count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!duplicate[i]) continue;
        if (named.size() < kNamedDuplicates) named.push_back(rows[i].id);
        ++count;
    }
    LogDuplicates(named, count, "element", log);
    return duplicate;
}

std::string LibraryText(const Lattisor::ILattisor& library) {
    const char* text = library.GetErrorMessage();
    return text ? text : "";
}

// Library indices from first to the end of the kind's ID list.
std::vector<std::int32_t> IndicesFrom(std::size_t first, std::size_t end) {
    std::vector<std::int32_t> indices;
    indices.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) indices.push_back(static_cast<std::int32_t>(i));
    return indices;
}

// Registers the new set of a table or editor as the operation's output set.
void RegisterOutput(MeshItem& item, MeshItemOutput& output, NamedSetMap& map, std::int32_t kind,
                    std::int32_t setIndex) {
    NamedSet set;
    set.name = item.name;
    set.setIndex = setIndex;
    const std::int32_t id = map.Add(std::move(set));
    output.outputKind = kind;
    output.outputSetId = id;
    if (id >= 0) item.outputSets.push_back({id, kind});
}

bool NoLibrary(const MeshItem& item, const MeshData& mesh, const LogLine& log) {
    if (mesh.library) return false;
    if (log) log("ERROR: Mesh operation '" + item.name + "': the project has no mesh to add to");
    return true;
}

}  // namespace

// ---- Node table -------------------------------------------------------------

void MeshItemCreateVertexElements::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    MeshData& mesh = project.Mesh();
    if (NoLibrary(*this, mesh, log)) return;
    Lattisor::ILattisor& library = *mesh.library;

    std::unordered_set<std::int32_t> used(mesh.vertexIds.begin(), mesh.vertexIds.end());
    std::vector<const NodeRow*> accepted;
    accepted.reserve(rows.size());
    std::vector<std::int32_t> named;
    std::size_t duplicates = 0;
    for (const NodeRow& row : rows) {
        if (used.insert(row.id).second) {
            accepted.push_back(&row);
        } else {
            if (named.size() < kNamedDuplicates) named.push_back(row.id);
            ++duplicates;
        }
    }
    LogDuplicates(named, duplicates, "node", log);

    const int k = library.GetNumberOfVertexElements();
    library.ReserveVertexElements(static_cast<int>(std::min<std::int64_t>(std::int64_t{k} + accepted.size(), INT_MAX)));
    mesh.vertexIds.reserve(mesh.vertexIds.size() + accepted.size());
    const std::size_t first = mesh.vertexIds.size();
    for (const NodeRow* row : accepted) {
        // A vertex the library refuses (a coordinate that is not finite) gets
        // no ID, so the ID list stays in step with the library.
        if (library.AddVertexElement(row->x, row->y, row->z) == 0)
            mesh.vertexIds.push_back(row->id);
        else if (log)
            log("ERROR: Failed to add vertex element (ID " + std::to_string(row->id) + "): " + LibraryText(library));
    }
    const std::vector<std::int32_t> added = IndicesFrom(first, mesh.vertexIds.size());
    const int setIndex = library.CreateVertexElementSet(added.data(), static_cast<int>(added.size()));
    RegisterOutput(*this, *this, mesh.vertexSets, SetKind::Vertex, setIndex);
    mesh.RebuildIdIndex();
    if (log)
        log("Saved " + std::to_string(added.size()) + " vertex elements in set '" + name + "'");
}

void MeshItemCreateVertexElements::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationAndOutput(*this, *this, SetKind::Vertex, newName, mesh);
}

// ---- Line, surface and volume tables ----------------------------------------

namespace {

constexpr std::int32_t kNoNode = ElementTableNodes::kNoNode;

// The node slots of a row the library is given: both of a line; three or four
// of a surface element; four, six or eight of a volume element (none for
// another count, which the table reports as unsupported).
int UsedSlots(const LineElementRow&) { return 2; }
int UsedSlots(const SurfaceElementRow& row) {
    return row.nodeCount == 4 || (row.nodeCount != 3 && row.nodes[3] != kNoNode) ? 4 : 3;
}
int UsedSlots(const VolumeElementRow& row) {
    return row.nodeCount == 4 || row.nodeCount == 6 || row.nodeCount == 8 ? row.nodeCount : 0;
}

template <class Row>
constexpr int SlotsPerRow() {
    return static_cast<int>(std::size(Row{}.nodes));
}

// Rows read from a file that names nodes by vertex index only: each index
// becomes the ID of the vertex at that position of the mesh the table runs
// on. An index that names no vertex leaves the slot empty, with one warning.
template <class Row>
void TakeIndicesAsIds(MeshItem& item, ElementTableNodes& table, std::vector<Row>& rows, const MeshData& mesh,
                      const LogLine& log) {
    if (!table.nodesAreIndices) return;
    table.nodesAreIndices = false;
    std::size_t lost = 0;
    for (Row& row : rows)
        for (std::int32_t& node : row.nodes) {
            if (node == kNoNode) continue;
            node = mesh.VertexIdAt(node, kNoNode);
            if (node == kNoNode) ++lost;
        }
    if (lost > 0 && log)
        log("WARNING: Mesh operation '" + item.name + "': " + std::to_string(lost) +
            " node(s) of its rows, stored as vertex indices, name no vertex of the mesh; they are left empty");
}

// What the line, surface and volume tables share: duplicates are skipped with
// warnings; each other row's node IDs are looked up in the mesh (a node ID
// that no vertex bears skips the row with an ERROR line) and the row is added
// with those vertex indices (addRow logs a refusal and returns false); the
// added elements get their IDs and, when there is at least one, a set named
// after the operation; afterSet then makes the face sets of the kind. The
// vertex index of every slot is kept for the project file.
template <class Row, class AddRow, class AfterSet>
void ApplyElementTable(MeshItem& item, MeshItemOutput& output, ElementTableNodes& table, ProjectData& project,
                       std::vector<Row>& rows, std::int32_t kind, const LogLine& log, AddRow addRow,
                       AfterSet afterSet) {
    constexpr int kSlots = SlotsPerRow<Row>();
    item.outputSets.clear();
    output.outputSetId = -1;
    MeshData& mesh = project.Mesh();
    if (NoLibrary(item, mesh, log)) return;
    TakeIndicesAsIds(item, table, rows, mesh, log);
    Lattisor::ILattisor& library = *mesh.library;
    const std::vector<bool> duplicate = ReportDuplicateRows(rows, log);
    const std::int64_t toAdd = std::count(duplicate.begin(), duplicate.end(), false);
    std::vector<std::int32_t>& ids = kind == SetKind::Line ? mesh.lineIds
                                     : kind == SetKind::Surface ? mesh.surfaceIds
                                                                : mesh.volumeIds;
    const int room = static_cast<int>(std::min<std::int64_t>(std::int64_t{mesh.CountElements()[kind]} + toAdd, INT_MAX));
    switch (kind) {
    case SetKind::Line: library.ReserveLineElements(room); break;
    case SetKind::Surface: library.ReserveSurfaceElements(room); break;
    default: library.ReserveVolumeElements(room); break;
    }
    ids.reserve(ids.size() + static_cast<std::size_t>(toAdd));
    table.resolvedIndices.assign(rows.size() * kSlots, -1);
    const std::size_t first = ids.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (duplicate[i]) continue;
        const Row& row = rows[i];
        std::int32_t* indices = table.resolvedIndices.data() + i * kSlots;
        bool found = true;
        for (int j = 0; j < UsedSlots(row) && found; ++j) {
            if (row.nodes[j] == kNoNode) continue;  // the library refuses the empty node
            indices[j] = mesh.VertexIndexOfId(row.nodes[j]);
            if (indices[j] >= 0) continue;
            found = false;
            if (log)
                log("ERROR: Node ID " + std::to_string(row.nodes[j]) + " not found for element " +
                    std::to_string(row.id) + ", element skipped.");
        }
        if (found && addRow(library, row, indices)) ids.push_back(row.id);
    }
    const std::vector<std::int32_t> added = IndicesFrom(first, ids.size());
    if (!added.empty()) {
        const int count = static_cast<int>(added.size());
        const int setIndex = kind == SetKind::Line      ? library.CreateLineElementSet(added.data(), count)
                             : kind == SetKind::Surface ? library.CreateSurfaceElementSet(added.data(), count)
                                                        : library.CreateVolumeElementSet(added.data(), count);
        RegisterOutput(item, output, *mesh.SetMap(kind), kind, setIndex);
        afterSet(mesh, setIndex);
    }
    const std::string word = SetKindLabel(kind);  // "line set": the kind's word before " set"
    if (log)
        log("Saved " + std::to_string(added.size()) + " " + word.substr(0, word.size() - 4) + " elements in set '" +
            item.name + "'");
}

void NoFaceSets(MeshData&, int) {}

}  // namespace

void MeshItemCreateLineElements::Apply(ProjectData& project, const LogLine& log) {
    ApplyElementTable(*this, *this, *this, project, rows, SetKind::Line, log,
                      [&](Lattisor::ILattisor& library, const LineElementRow& row, const std::int32_t* n) {
                          if (library.AddLineElement(n[0], n[1]) == 0) return true;
                          if (log)
                              log("ERROR: Failed to add line element (ID " + std::to_string(row.id) +
                                  "): " + LibraryText(library));
                          return false;
                      },
                      NoFaceSets);
}

void MeshItemCreateLineElements::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationAndOutput(*this, *this, SetKind::Line, newName, mesh);
}

void MeshItemCreateSurfaceElements::Apply(ProjectData& project, const LogLine& log) {
    ApplyElementTable(*this, *this, *this, project, rows, SetKind::Surface, log,
                      [&](Lattisor::ILattisor& library, const SurfaceElementRow& row, const std::int32_t* n) {
                          const bool quad = UsedSlots(row) == 4;
                          const int result = quad ? library.AddQuadSurfaceElement(n[0], n[1], n[2], n[3])
                                                  : library.AddTriaSurfaceElement(n[0], n[1], n[2]);
                          if (result == 0) return true;
                          if (log)
                              log(std::string("ERROR: Failed to add ") + (quad ? "quadrilateral" : "triangular") +
                                  " surface element (ID " + std::to_string(row.id) + "): " + LibraryText(library));
                          return false;
                      },
                      [this](MeshData& mesh, int setIndex) { mesh.AddFrontBackFaceSets(setIndex, name, outputSets); });
}

void MeshItemCreateSurfaceElements::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationFaceSetsAndOutput(*this, *this, SetKind::Surface, newName, mesh);
}

void MeshItemCreateVolumeElements::Apply(ProjectData& project, const LogLine& log) {
    ApplyElementTable(
        *this, *this, *this, project, rows, SetKind::Volume, log,
        [&](Lattisor::ILattisor& library, const VolumeElementRow& row, const std::int32_t* n) {
            int result = 0;
            switch (row.nodeCount) {
            case 4: result = library.AddTetraVolumeElement(n[0], n[1], n[2], n[3]); break;
            case 6: result = library.AddWedgeVolumeElement(n[0], n[1], n[2], n[3], n[4], n[5]); break;
            case 8: result = library.AddBrickVolumeElement(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]); break;
            default:
                if (log)
                    log("ERROR: Unsupported volume element type " + std::to_string(row.nodeCount) + " for element " +
                        std::to_string(row.id));
                return false;
            }
            if (result == 0) return true;
            if (log)
                log("ERROR: Failed to add volume element (ID " + std::to_string(row.id) + "): " + LibraryText(library));
            return false;
        },
        [this](MeshData& mesh, int setIndex) { mesh.AddVolumeBoundaryFaceSets(setIndex, -1, -1, name, outputSets); });
}

void MeshItemCreateVolumeElements::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationFaceSetsAndOutput(*this, *this, SetKind::Volume, newName, mesh);
}

// ---- Set editors ------------------------------------------------------------

void MeshItemElementSetEditor::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    MeshData& mesh = project.Mesh();
    if (NoLibrary(*this, mesh, log)) return;
    Lattisor::ILattisor& library = *mesh.library;
    const int count = static_cast<int>(members.size());
    int setIndex = -1;
    switch (elementKind_) {
    case SetKind::Vertex: setIndex = library.CreateVertexElementSet(members.data(), count); break;
    case SetKind::Line: setIndex = library.CreateLineElementSet(members.data(), count); break;
    case SetKind::Surface: setIndex = library.CreateSurfaceElementSet(members.data(), count); break;
    default: setIndex = library.CreateVolumeElementSet(members.data(), count); break;
    }
    const std::string kindWord = SetKindLabel(elementKind_);
    const std::string setWord = kindWord.substr(0, kindWord.size() - 4) + " element set";  // "line element set"
    // The members are library indices from an earlier state of the mesh; when
    // an earlier operation has since removed elements, the library refuses
    // them. A set that could not be made is not registered as if it were.
    if (setIndex < 0) {
        if (log) log("ERROR: Failed to create " + setWord + " '" + name + "': " + LibraryText(library));
        return;
    }
    RegisterOutput(*this, *this, *mesh.SetMap(elementKind_), elementKind_, setIndex);
    if (log) log("Saved " + setWord + " '" + name + "' with " + std::to_string(members.size()) + " elements");
}

void MeshItemElementSetEditor::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationAndOutput(*this, *this, elementKind_, newName, mesh);
}

void MeshItemCreateFaceSet::Apply(ProjectData& project, const LogLine& log) {
    outputSets.clear();
    outputSetId = -1;
    MeshData& mesh = project.Mesh();
    if (NoLibrary(*this, mesh, log)) return;
    Lattisor::ILattisor& library = *mesh.library;
    const int setIndex = library.CreateFaceSet();
    if (setIndex < 0) {
        if (log) log("ERROR: Failed to create face set '" + name + "': " + LibraryText(library));
        return;
    }
    std::size_t refused = 0;
    std::string firstRefusal;
    for (const FaceRef& face : faces) {
        if (library.AddFaceToSet(setIndex, face.source, face.elementIndex, face.faceNumber) != 0) {
            if (refused++ == 0) firstRefusal = LibraryText(library);
        }
    }
    RegisterOutput(*this, *this, mesh.faceSets, SetKind::Face, setIndex);
    if (log) {
        log("Saved face set '" + name + "' with " + std::to_string(faces.size()) + " faces");
        // Faces of elements that an earlier operation has since removed, or
        // face numbers the element does not have, are not in the set.
        if (refused > 0)
            log("WARNING: Face set '" + name + "': " + std::to_string(refused) +
                " face(s) are not in the set, the mesh has no such face (" + firstRefusal + ")");
    }
}

void MeshItemCreateFaceSet::Rename(const std::string& newName, MeshData& mesh) {
    RenameOperationAndOutput(*this, *this, SetKind::Face, newName, mesh);
}
