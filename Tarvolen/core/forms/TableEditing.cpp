/*
 * Does the paging arithmetic of the node and element tables, makes their cell texts and applies a
 * typed text to a cell. Line, surface and volume rows share one set of functions through
 * ElementRowRef, whose pointers lead into the row itself, so an edit writes straight to the table
 * and the row must stay in place meanwhile. Each edit checks first and writes last, so a result
 * other than Committed leaves the row as it was. A default CellEditResult means Ignored, which is
 * what the bare {} returns stand for.
 */
#include "forms/TableEditing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/NumberText.h"
#include "document/ProjectData.h"
#include "items/MeshItem.h"

namespace {

// A whole text that is a finite decimal number.
bool ReadWholeDouble(std::string_view text, double& value) {
    // Read into a local, so that value keeps its content when the text is refused.
    double v = 0.0;
    bool overflow = false;
    const std::size_t used = ReadCDouble(text, v, &overflow);
    if (used == 0 || used != text.size() || overflow || !std::isfinite(v)) return false;
    value = v;
    return true;
}

CellEditResult Reverted(std::string warning, std::string shown) {
    CellEditResult result;
    result.edit = CellEdit::Reverted;
    result.warning = std::move(warning);
    result.shownText = std::move(shown);
    return result;
}

CellEditResult Committed(bool reshow = false) {
    CellEditResult result;
    result.edit = CellEdit::Committed;
    result.reshowPage = reshow;
    return result;
}

// Node columns are laid out for the largest element of the kind; a smaller one, such as a triangle
// among 4 slots, leaves its last cells locked.
int NodeSlots(ElementTableKind kind) {
    switch (kind) {
        case ElementTableKind::Line: return 2;
        case ElementTableKind::Surface: return 4;
        case ElementTableKind::Volume: return 8;
    }
    return 2;
}

// A line table has no Type column, so its nodes start one column earlier.
int FirstNodeColumn(ElementTableKind kind) { return kind == ElementTableKind::Line ? 1 : 2; }

int NodeCountOf(ElementTableKind kind, ElementRowRef row) {
    // The null test comes before the pointer is read; a line row carries no node count and has 2
    // nodes.
    return kind == ElementTableKind::Line || !row.nodeCount ? 2 : *row.nodeCount;
}

}  // namespace

// Rounds up: 200 rows give 1 page, 201 give 2, and 0 rows still give 1.
std::size_t TablePageCount(std::size_t rows) { return std::max<std::size_t>(1, (rows + kTableRowsPerPage - 1) / kTableRowsPerPage); }

std::size_t TablePageFirst(std::size_t page) { return page * kTableRowsPerPage; }

std::size_t TablePageShown(std::size_t page, std::size_t rows) {
    const std::size_t first = TablePageFirst(page);
    // The test comes first because rows - first is unsigned and would wrap. With 450 rows, page 2
    // starts at 400 and shows 50; page 3 starts at 600 and shows 0.
    return first >= rows ? 0 : std::min(kTableRowsPerPage, rows - first);
}

std::string TablePageLabel(std::size_t page, std::size_t rows, bool nodes) {
    return "Page " + std::to_string(page + 1) + "/" + std::to_string(TablePageCount(rows)) + "  (" +
           std::to_string(rows) + (nodes ? " nodes)" : " elements)");
}

std::size_t PageAfterDelete(std::size_t page, std::size_t rows) {
    // One step back is enough after a single deletion. When page 1 held just row 200, the table
    // now has 200 rows, 200 >= 200 holds, and page 0 is shown. Page 0 stays even when the table is
    // empty.
    return page > 0 && TablePageFirst(page) >= rows ? page - 1 : page;
}

bool NextFreeId(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& moreIds, std::int32_t& id) {
    // Starting at 0 makes the first ID 1 for empty lists or lists of negative IDs; {3, 7} and {12}
    // give 13. On false, id is not written.
    std::int64_t largest = 0;
    for (std::int32_t v : ids) largest = std::max<std::int64_t>(largest, v);
    for (std::int32_t v : moreIds) largest = std::max<std::int64_t>(largest, v);
    if (largest >= INT32_MAX) return false;
    id = static_cast<std::int32_t>(largest + 1);
    return true;
}

MeshBeforeEdit::MeshBeforeEdit(const MeshItem& item, const ProjectData& project) : mesh_(&project.Mesh()) {
    if (item.beforeSnapshot) {
        mesh_ = item.beforeSnapshot.get();
        return;
    }
    // The builder runs only when there is no snapshot. If it is unset or gives null, mesh_ still
    // points to the project's mesh from the initializer.
    if (item.buildMeshBefore) built_ = item.buildMeshBefore();
    if (built_) mesh_ = built_.get();
}

std::string NodeCellText(const NodeRow& row, int column) {
    if (column == 0) return std::to_string(row.id);
    // Column 0 was answered above, so whatever is neither 1 nor 2 reads z.
    const double v = column == 1 ? row.x : column == 2 ? row.y : row.z;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), ',', '.');  // whatever the process locale
    return text;
}

CellEditResult EditNodeCell(std::vector<NodeRow>& rows, std::size_t r, int column, std::string_view text,
                            const NodeIdExists& meshHasId) {
    if (r >= rows.size() || column < 0 || column > 3) return {};
    NodeRow& row = rows[r];
    if (column == 0) {
        std::int32_t id = 0;
        if (!ReadWholeInt32(text, id)) return {};
        // Typing the row's own ID again is no edit. This has to come before the mesh lookup, which
        // may well know that ID and would report it as taken.
        if (id == row.id) return {};
        // The edited row is left out by its address, not by its ID, so another row with the typed
        // ID is still found.
        const bool inTable =
            std::any_of(rows.begin(), rows.end(), [&](const NodeRow& other) { return &other != &row && other.id == id; });
        if (inTable || (meshHasId && meshHasId(id)))
            return Reverted("Node ID " + std::to_string(id) + " already exists, change reverted.",
                            std::to_string(row.id));
        row.id = id;
        return Committed();
    }
    double value = 0.0;
    if (!ReadWholeDouble(text, value)) return {};
    double& target = column == 1 ? row.x : column == 2 ? row.y : row.z;
    // Compared with the stored value, not with the four decimals shown: typing 1.2346 over a
    // stored 1.23456 is a change.
    if (value == target) return {};
    target = value;
    return Committed();
}

ElementRowRef RefOf(LineElementRow& row) { return {&row.id, nullptr, row.nodes}; }
ElementRowRef RefOf(SurfaceElementRow& row) { return {&row.id, &row.nodeCount, row.nodes}; }
ElementRowRef RefOf(VolumeElementRow& row) { return {&row.id, &row.nodeCount, row.nodes}; }

// Gives 3 columns for lines, 6 for surfaces and 10 for volumes.
int ElementColumnCount(ElementTableKind kind) { return FirstNodeColumn(kind) + NodeSlots(kind); }

std::vector<std::string> ElementColumnTitles(ElementTableKind kind) {
    std::vector<std::string> titles{"ID"};
    if (kind != ElementTableKind::Line) titles.push_back("Type");
    for (int j = 1; j <= NodeSlots(kind); ++j) titles.push_back("N" + std::to_string(j));
    return titles;
}

// EditElementCell pairs these names with its node counts by position, so the order here must match
// the order there.
std::vector<std::string> ElementTypeNames(ElementTableKind kind) {
    switch (kind) {
        case ElementTableKind::Surface: return {"Tria", "Quad"};
        case ElementTableKind::Volume: return {"Tetra", "Wedge", "Hexa"};
        case ElementTableKind::Line: break;
    }
    return {};
}

std::string ElementTypeName(ElementTableKind kind, std::int32_t nodeCount) {
    if (kind == ElementTableKind::Surface) return nodeCount == 3 ? "Tria" : "Quad";
    if (kind == ElementTableKind::Volume) return nodeCount == 4 ? "Tetra" : nodeCount == 6 ? "Wedge" : "Hexa";
    return {};
}

std::string ElementCellText(ElementTableKind kind, ElementRowRef row, int column) {
    if (column == 0) return std::to_string(*row.id);
    if (kind != ElementTableKind::Line && column == 1) return ElementTypeName(kind, *row.nodeCount);
    // Node columns become slots from 0: in a surface table column 5 is slot 3, which a quad has
    // and a triangle shows as empty.
    const int j = column - FirstNodeColumn(kind);
    if (j < 0 || j >= NodeSlots(kind) || j >= NodeCountOf(kind, row) || row.nodes[j] == ElementTableNodes::kNoNode)
        return {};
    return std::to_string(row.nodes[j]);
}

bool ElementCellLocked(ElementTableKind kind, ElementRowRef row, int column) {
    // The ID and Type columns give a negative slot and so are never locked.
    const int j = column - FirstNodeColumn(kind);
    return j >= 0 && j < NodeSlots(kind) && j >= NodeCountOf(kind, row);
}

CellEditResult EditElementCell(ElementTableKind kind, ElementRowRef row, const std::vector<std::int32_t>& rowIds,
                               std::size_t r, int column, std::string_view text, const NodeIdExists& meshHasId) {
    if (column == 0) {
        std::int32_t id = 0;
        if (!ReadWholeInt32(text, id) || id == *row.id) return {};
        // The edited row is skipped by its position r, so rowIds must be in the order of the
        // table.
        for (std::size_t i = 0; i < rowIds.size(); ++i)
            if (i != r && rowIds[i] == id)
                return Reverted("Element ID " + std::to_string(id) + " already exists, change reverted.",
                                std::to_string(*row.id));
        *row.id = id;
        return Committed();
    }
    if (kind != ElementTableKind::Line && column == 1) {
        std::int32_t count = -1;
        const std::vector<std::string> names = ElementTypeNames(kind);
        // Parallel to names: 3 and 4 for Tria and Quad; 4, 6 and 8 for Tetra, Wedge and Hexa. A
        // surface has two names, so the loops never reach its third entry.
        const std::int32_t counts[3] = {kind == ElementTableKind::Surface ? 3 : 4,
                                        kind == ElementTableKind::Surface ? 4 : 6, 8};
        for (std::size_t i = 0; i < names.size(); ++i)
            if (text == names[i]) count = counts[i];
        // The type may also be given as a node count: "6" makes a volume a Wedge, while "5"
        // matches nothing and the cell goes back to its old name without a warning.
        std::int32_t typed = 0;
        if (count < 0 && ReadWholeInt32(text, typed))
            for (std::size_t i = 0; i < names.size(); ++i)
                if (typed == counts[i]) count = typed;
        if (count < 0) return Reverted({}, ElementTypeName(kind, *row.nodeCount));
        if (count == *row.nodeCount) return {};
        // Slots past the new count are emptied, so no node stays behind in a locked cell. From
        // Hexa to Wedge this clears slots 6 and 7. Growing from Tetra to Wedge leaves slots 4 and
        // 5 as they are.
        for (int j = count; j < NodeSlots(kind); ++j) row.nodes[j] = ElementTableNodes::kNoNode;
        *row.nodeCount = count;
        // The count decides which node cells are locked, so the whole page has to be shown again,
        // not just this cell.
        return Committed(true);
    }
    const int j = column - FirstNodeColumn(kind);
    if (j < 0 || j >= NodeSlots(kind) || j >= NodeCountOf(kind, row)) return {};
    std::int32_t id = 0;
    if (!ReadWholeInt32(text, id) || id == row.nodes[j]) return {};
    // Without a lookup the ID cannot be confirmed and is refused. EditNodeCell does the opposite,
    // since there the lookup finds IDs that are taken.
    if (!meshHasId || !meshHasId(id))
        return Reverted("Node ID " + std::to_string(id) + " not found, change reverted.",
                        ElementCellText(kind, row, column));
    row.nodes[j] = id;
    return Committed();
}
