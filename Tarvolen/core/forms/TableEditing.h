// What the node and element table panels decide without windows: paging, the
// cell texts, the edits of a cell, new IDs and deleted rows. The panel shows
// the texts, hands every edit here and calls the operation's change function
// when an edit answers Committed.
//
// Element rows keep node IDs (see core/DESIGN.md); a typed node ID is checked
// against the mesh at the table operation's place in the history (the mesh
// just before it ran), not against the mesh after the whole history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/ElementTableCsv.h"
#include "items/MeshOperations.h"

class MeshItem;
class ProjectData;
class MeshData;

inline constexpr std::size_t kTableRowsPerPage = 200;

// n / 200 rounded up, at least 1.
std::size_t TablePageCount(std::size_t rows);
// The rows of a page: [first, first + shown).
std::size_t TablePageFirst(std::size_t page);
std::size_t TablePageShown(std::size_t page, std::size_t rows);
// "Page %d/%d  (%d nodes)" or "(%d elements)".
std::string TablePageLabel(std::size_t page, std::size_t rows, bool nodes);
// The page to show after a row was deleted from a table that now has rows rows.
std::size_t PageAfterDelete(std::size_t page, std::size_t rows);

// 1 + the largest of 0 and every ID given. False when that would pass the
// largest int32 (a user may have typed 2147483647): no free ID.
bool NextFreeId(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& moreIds, std::int32_t& id);

// The mesh an edit of a table or set editor resolves IDs and picks in, taken
// just before the edit: the operation's before-snapshot when it holds one,
// else the mesh its buildMeshBefore gives (any operation, also one that is not
// the current one or one just read from a file), else the project's mesh.
// Lives as long as the edit and keeps what it took alive.
class MeshBeforeEdit {
public:
    MeshBeforeEdit(const MeshItem& item, const ProjectData& project);
    const MeshData& Mesh() const { return *mesh_; }

private:
    std::shared_ptr<const MeshData> built_;
    const MeshData* mesh_;
};

// What an edit did. Ignored: nothing stored, no change function. Reverted:
// nothing stored, the cell shows shownText again and warning is logged.
// Committed: the change function is called (stored or not, as the table's
// rules say); when shownText is not empty the cell shows it.
enum class CellEdit { Ignored, Reverted, Committed };

struct CellEditResult {
    CellEdit edit = CellEdit::Ignored;
    std::string warning;
    std::string shownText;
    bool reshowPage = false;  // the node count changed: read-only cells follow
};

// Node table columns: 0 ID, 1 X, 2 Y, 3 Z. meshHasId tells whether a vertex
// of the mesh before the operation bears an ID.
std::string NodeCellText(const NodeRow& row, int column);
CellEditResult EditNodeCell(std::vector<NodeRow>& rows, std::size_t r, int column, std::string_view text,
                            const NodeIdExists& meshHasId);

// Element table kinds and columns: line 0 ID, 1-2 nodes; surface and volume
// 0 ID, 1 Type, 2.. nodes.
enum class ElementTableKind { Line, Surface, Volume };

struct ElementRowRef {
    std::int32_t* id;
    std::int32_t* nodeCount;  // null for a line row (2 nodes)
    std::int32_t* nodes;
};
ElementRowRef RefOf(LineElementRow& row);
ElementRowRef RefOf(SurfaceElementRow& row);
ElementRowRef RefOf(VolumeElementRow& row);

int ElementColumnCount(ElementTableKind kind);
std::vector<std::string> ElementColumnTitles(ElementTableKind kind);
std::vector<std::string> ElementTypeNames(ElementTableKind kind);
// "Tria"/"Quad", "Tetra"/"Wedge"/"Hexa"; empty for a line.
std::string ElementTypeName(ElementTableKind kind, std::int32_t nodeCount);
std::string ElementCellText(ElementTableKind kind, ElementRowRef row, int column);
// Whether a node cell lies past the row's node count (read-only).
bool ElementCellLocked(ElementTableKind kind, ElementRowRef row, int column);

// One edit of an element cell. otherIds: the IDs of the table's rows (the
// edited one included, at position r).
CellEditResult EditElementCell(ElementTableKind kind, ElementRowRef row, const std::vector<std::int32_t>& rowIds,
                               std::size_t r, int column, std::string_view text, const NodeIdExists& meshHasId);

template <typename Row>
std::vector<std::int32_t> RowIds(const std::vector<Row>& rows) {
    std::vector<std::int32_t> ids;
    ids.reserve(rows.size());
    for (const Row& row : rows) ids.push_back(row.id);
    return ids;
}
