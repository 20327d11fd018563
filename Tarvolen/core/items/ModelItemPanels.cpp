/*
 * Holds the editing logic behind the model item panels, apart from the windows. Row grids turn the
 * rows of a constraint, force or pressure record into cell texts and turn typed text or picked
 * entities back into row values, writing straight into the item's record. The multi-point
 * constraint panel does the same for its single record and keeps lists of the sets that can be
 * chosen. Rows refer to mesh entities by id rather than by index, and setters report through their
 * result whether the input was taken or changed something. Storing the edited record in the
 * project is left to the caller.
 */
#include "items/ModelItemPanels.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "document/ModelResolution.h"
#include "document/ProjectData.h"
#include "items/ModelItems.h"

namespace {

// A number at the start of a text (leading blanks allowed), 0 when there is
// none or it is not finite: what a grid's number cell stores.
std::string NumberText(double value) { return FormatRoundTrip(value); }

// A cell's text as a number: blanks around it allowed, nothing else; false
// for a text that is not wholly one finite number.
bool WholeNumber(std::string_view text, double& value) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    // At least one character is not blank here, so the last one is found too. For " 2.5 " the
    // first is at 1 and the last at 3, which leaves the three characters "2.5".
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    double read = 0.0;
    // The trimmed text is not empty, so this also refuses a text of which nothing could be read.
    // The caller's value stays as it was.
    if (ReadCDouble(text, read) != text.size() || !std::isfinite(read)) return false;
    value = read;
    return true;
}

// A check box cell's text: "1" checked, "" or "0" not.
bool CheckText(std::string_view text, bool& checked) {
    // Another text leaves the flag alone and reports false.
    if (text == "1") checked = true;
    else if (text.empty() || text == "0") checked = false;
    else return false;
    return true;
}

// Null for a node row or an unknown kind, which the callers must allow for. The subtraction relies
// on the set kinds being consecutive and in the same order as the mesh's set maps.
const NamedSetMap* SetMapOfTarget(const MeshData& mesh, int targetKind) {
    return targetKind >= TargetKind::VertexSet && targetKind <= TargetKind::VolumeSet
               ? mesh.SetMap(targetKind - TargetKind::VertexSet)
               : nullptr;
}

// Empty when the set no longer exists, so a row pointing at a deleted set shows a blank cell.
std::string SetName(const NamedSetMap* map, std::int32_t id) {
    const NamedSet* set = map ? FindById(*map, id) : nullptr;
    return set ? set->name : std::string();
}

std::vector<std::string> SetNames(const NamedSetMap* map) {
    std::vector<std::string> names;
    if (map)
        for (const auto& [id, set] : map->sets) names.push_back(set.name);
    return names;
}

// The match is exact, letter case included. A text that matches no name gives 0, the first type,
// rather than an error.
template <std::size_t N>
int TypeByName(const std::array<const char*, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<int>(i);
    return 0;
}

template <std::size_t N>
std::vector<std::string> Names(const std::array<const char*, N>& names) {
    return std::vector<std::string>(names.begin(), names.end());
}

// The pick target of a node or set row type (constraints, forces).
int NodeOrSetTarget(int targetKind) {
    switch (targetKind) {
    case TargetKind::Node: return PickTargetCode::VertexElement;
    case TargetKind::VertexSet: return PickTargetCode::VertexSet;
    case TargetKind::LineSet: return PickTargetCode::LineSet;
    case TargetKind::SurfaceSet: return PickTargetCode::SurfaceSet;
    case TargetKind::VolumeSet: return PickTargetCode::VolumeSet;
    default: return PickTargetCode::None;
    }
}

// The parts constraint and force grids share: the Type and Selection columns
// of node and set rows.
template <class Row>
class NodeOrSetGrid : public RowGrid {
public:
    // Keeps references to the rows and the project, so the item that owns the rows must outlive
    // the grid. Edits go directly into those rows.
    NodeOrSetGrid(std::vector<Row>& rows, const ProjectData& project) : rows_(rows), project_(project) {}

    int RowCount() const override { return static_cast<int>(rows_.size()); }

    bool RemoveRow(int row) override {
        if (!Exists(row)) return false;
        rows_.erase(rows_.begin() + row);
        return true;
    }

    int PickTarget(int row) const override { return Exists(row) ? NodeOrSetTarget(rows_[row].targetKind) : 0; }

    // The constraint and force rows share their list of type names.
    std::vector<std::string> CellChoices(int row, int column) const override {
        if (!Exists(row)) return {};
        if (column == 0) return Names(kConstraintRowTypes);
        if (column == 1) return SelectionChoices(rows_[row]);
        return {};
    }

    void AddRow() override { rows_.push_back(Row{}); }

    bool AcceptPick(int row, int target, const PickedEntities& picked) override {
        // The pick must be of the kind the row asks for now; one begun before the row's type was
        // changed is refused.
        if (!Exists(row) || target == PickTargetCode::None || PickTarget(row) != target) return false;
        Row& r = rows_[row];
        if (target == PickTargetCode::VertexElement) {
            // Of several picked elements the first is used, and the others are ignored.
            if (picked.elements.empty() || picked.elements[0] < 0) return false;
            // A pick delivers a position in the mesh, while the row keeps the vertex's ID. A
            // position without an ID leaves the row unchanged.
            const std::int32_t id = Mesh().VertexIdAt(picked.elements[0], kNoNode);
            if (id == kNoNode) return false;
            r.target = id;
            return true;
        }
        if (picked.setId < 0) return false;
        r.target = picked.setId;
        return true;
    }

protected:
    bool Exists(int row) const { return row >= 0 && row < RowCount(); }
    const MeshData& Mesh() const { return project_.Mesh(); }

    std::string TypeText(const Row& r) const {
        // A type outside 0 to 4 is shown as the first one, which also keeps the index inside the
        // list of names.
        return kConstraintRowTypes[r.targetKind >= 0 && r.targetKind <= 4 ? r.targetKind : 0];
    }

    // A node row shows its node ID, a set row its set's name.
    std::string SelectionText(const Row& r) const {
        if (r.targetKind == TargetKind::Node) return r.target == kNoNode ? std::string() : std::to_string(r.target);
        return r.target < 0 ? std::string() : SetName(SetMapOfTarget(Mesh(), r.targetKind), r.target);
    }

    std::vector<std::string> SelectionChoices(const Row& r) const {
        if (r.targetKind == TargetKind::Node) {
            std::vector<std::string> ids;
            ids.reserve(Mesh().vertexIds.size());
            for (std::int32_t id : Mesh().vertexIds) ids.push_back(std::to_string(id));
            return ids;
        }
        // A kind without a set map gives an empty list.
        return SetNames(SetMapOfTarget(Mesh(), r.targetKind));
    }

    // The old target is dropped because its number means something else under another type: 3 as a
    // vertex set is not line set 3, nor the node with ID 3. This also happens when the same type
    // is chosen again.
    void SetType(Row& r, std::string_view text) {
        r.targetKind = TypeByName(kConstraintRowTypes, text);
        r.target = -1;  // kNoNode for a node row
    }

    // A typed node ID is kept when a vertex bears it; a set row takes the
    // first set of its kind with exactly that name.
    void SetSelection(Row& r, std::string_view text) {
        if (text.empty()) {
            r.target = -1;
            return;
        }
        if (r.targetKind == TargetKind::Node) {
            std::int32_t id = 0;
            // An ID that no vertex bears clears the target instead of keeping the earlier one.
            r.target = ReadLeadingInt32(text, id) && Mesh().VertexIndexOfId(id) >= 0 ? id : kNoNode;
            return;
        }
        const NamedSetMap* map = SetMapOfTarget(Mesh(), r.targetKind);
        r.target = map ? FindSetIdByName(*map, std::string(text)) : -1;
    }

    std::vector<Row>& rows_;
    const ProjectData& project_;
};

// Adds the DOF column to the shared ones. The record holds the degrees of freedom as a bit mask,
// and the cell shows them as digits through DofCode and ReadDofCode. Setting a cell of an existing
// row reports true whatever the text was.
class ConstraintGrid final : public NodeOrSetGrid<ConstraintRow> {
public:
    using NodeOrSetGrid::NodeOrSetGrid;

    std::vector<std::string> Columns() const override { return {"Type", "Selection", "DOF"}; }

    std::string CellText(int row, int column) const override {
        if (!Exists(row)) return {};
        const ConstraintRow& r = rows_[row];
        switch (column) {
        case 0: return TypeText(r);
        case 1: return SelectionText(r);
        case 2: return DofCode(r.dofMask);
        default: return {};
        }
    }

    bool SetCell(int row, int column, std::string_view text) override {
        if (!Exists(row)) return false;
        ConstraintRow& r = rows_[row];
        switch (column) {
        case 0: SetType(r, text); break;
        case 1: SetSelection(r, text); break;
        // Characters other than 1 to 6 are dropped without a message: "1 3x" gives mask 1 + 4 = 5,
        // which the cell then shows as "13".
        case 2: r.dofMask = ReadDofCode(text); break;
        default: break;
        }
        return true;
    }

};

// Adds the distribute flag and six load components to the shared columns. Columns 3 to 8 map to
// components 0 to 5, so FZ in column 5 is component 2. Here the check box and number cells can
// refuse a text, unlike the type and selection cells.
class ForceGrid final : public NodeOrSetGrid<ForceRow> {
public:
    using NodeOrSetGrid::NodeOrSetGrid;

    std::vector<std::string> Columns() const override {
        return {"Type", "Selection", "Distribute", "FX", "FY", "FZ", "MX", "MY", "MZ"};
    }

    std::string CellText(int row, int column) const override {
        if (!Exists(row)) return {};
        const ForceRow& r = rows_[row];
        if (column == 0) return TypeText(r);
        if (column == 1) return SelectionText(r);
        // An unchecked box is written as an empty text, which CheckText reads back as unchecked.
        if (column == 2) return r.distribute ? "1" : "";
        if (column >= 3 && column <= 8) return NumberText(r.components[column - 3]);
        return {};
    }

    int CellKind(int, int column) const override {
        return column == 2 ? GridCellKind::Check : column >= 3 ? GridCellKind::Number : GridCellKind::Text;
    }

    bool SetCell(int row, int column, std::string_view text) override {
        if (!Exists(row)) return false;
        ForceRow& r = rows_[row];
        // The first two columns report true even when the text cleared the target. The others pass
        // on whether the text could be read, and a refused text leaves the old value in place.
        if (column == 0) SetType(r, text);
        else if (column == 1) SetSelection(r, text);
        else if (column == 2) return CheckText(text, r.distribute);
        else if (column >= 3 && column <= 8) return WholeNumber(text, r.components[column - 3]);
        return true;
    }

};

// Each row loads either one side of a surface element or a face set. A row has fields for both,
// and its type decides which of them is shown, edited and filled by a pick.
class PressureGrid final : public RowGrid {
public:
    PressureGrid(std::vector<PressureRow>& rows, const ProjectData& project) : rows_(rows), project_(project) {}

    std::vector<std::string> Columns() const override { return {"Type", "Selection", "Value"}; }
    int RowCount() const override { return static_cast<int>(rows_.size()); }

    std::string CellText(int row, int column) const override {
        if (!Exists(row)) return {};
        const PressureRow& r = rows_[row];
        switch (column) {
        case 0: return kPressureRowTypes[r.targetKind == PressureRow::FaceSet ? 1 : 0];
        case 1:
            if (r.targetKind == PressureRow::FaceSet)
                return r.faceSetId < 0 ? std::string() : SetName(&Mesh().faceSets, r.faceSetId);
            // Side 1 of element 12 reads "12:1", the form SetCell takes apart again.
            return r.surfaceElementId < 0 ? std::string()
                                          : std::to_string(r.surfaceElementId) + ":" + std::to_string(r.side);
        case 2: return NumberText(r.value);
        default: return {};
        }
    }

    std::vector<std::string> CellChoices(int row, int column) const override {
        if (!Exists(row)) return {};
        if (column == 0) return Names(kPressureRowTypes);
        if (column != 1) return {};
        if (rows_[row].targetKind == PressureRow::FaceSet) return SetNames(&Mesh().faceSets);
        std::vector<std::string> ids;
        ids.reserve(Mesh().surfaceIds.size());
        for (std::int32_t id : Mesh().surfaceIds) ids.push_back(std::to_string(id));
        return ids;
    }

    bool SetCell(int row, int column, std::string_view text) override {
        if (!Exists(row)) return false;
        PressureRow& r = rows_[row];
        if (column == 0) {
            // A change of type empties the fields of both kinds, so a target from the former type
            // cannot come back when the type is switched again.
            r.targetKind = TypeByName(kPressureRowTypes, text);
            r.surfaceElementId = -1;
            r.side = 0;
            r.faceSetId = -1;
        } else if (column == 1) {
            if (r.targetKind == PressureRow::FaceSet) {
                r.faceSetId = FindSetIdByName(Mesh().faceSets, std::string(text));
            } else {
                // "element:side"; a text without both numbers changes nothing.
                const std::size_t colon = text.find(':');
                std::int32_t element = 0, side = 0;
                // Both numbers are read into locals before either field is written, so a
                // half-readable text cannot join a new element to the old side. For "12:1" the
                // colon is at 2, giving element 12 and side 1.
                if (colon != std::string_view::npos && ReadLeadingInt32(text.substr(0, colon), element) &&
                    ReadLeadingInt32(text.substr(colon + 1), side)) {
                    r.surfaceElementId = element;
                    r.side = side;
                }
            }
        } else if (column == 2) {
            return WholeNumber(text, r.value);
        }
        return true;
    }

    int CellKind(int, int column) const override { return column == 2 ? GridCellKind::Number : GridCellKind::Text; }

    void AddRow() override { rows_.push_back(PressureRow{}); }

    bool RemoveRow(int row) override {
        if (!Exists(row)) return false;
        rows_.erase(rows_.begin() + row);
        return true;
    }

    int PickTarget(int row) const override {
        if (!Exists(row)) return PickTargetCode::None;
        switch (rows_[row].targetKind) {
        case PressureRow::ElementSide: return PickTargetCode::Face;
        case PressureRow::FaceSet: return PickTargetCode::FaceSet;
        default: return PickTargetCode::None;
        }
    }

    bool AcceptPick(int row, int target, const PickedEntities& picked) override {
        // The same rule as in the node and set grids: the pick has to match what the row's present
        // type asks for.
        if (!Exists(row) || target == PickTargetCode::None || PickTarget(row) != target) return false;
        PressureRow& r = rows_[row];
        if (target == PickTargetCode::FaceSet) {
            if (picked.setId < 0) return false;
            r.faceSetId = picked.setId;
            return true;
        }
        // Only the first face counts, and only the side of a surface element.
        if (picked.faces.empty()) return false;
        const PickedEntities::Face& face = picked.faces[0];
        const auto& ids = Mesh().surfaceIds;
        // The element is an index into surfaceIds, so it is checked against both ends before use.
        // The row then stores the ID found there, not the index.
        if (face.kind != 0 || face.element < 0 || face.element >= static_cast<std::int32_t>(ids.size())) return false;
        r.surfaceElementId = ids[static_cast<std::size_t>(face.element)];
        r.side = face.face;
        return true;
    }

private:
    bool Exists(int row) const { return row >= 0 && row < RowCount(); }
    const MeshData& Mesh() const { return project_.Mesh(); }

    std::vector<PressureRow>& rows_;
    const ProjectData& project_;
};

// Fills names and ids in step, so one position means the same record in both lists. The order is
// that of the map.
template <class Map>
RecordChoice ChoiceOf(const Map& map) {
    RecordChoice choice;
    for (const auto& [id, record] : map.items) {
        choice.names.push_back(record.name);
        choice.ids.push_back(id);
    }
    return choice;
}

}  // namespace

// Bit k stands for digit k + 1: mask 35 = 1 + 2 + 32 has bits 0, 1 and 5 set and gives "126". Bits
// above the sixth are ignored, and an empty mask gives an empty text.
std::string DofCode(int mask) {
    std::string code;
    for (int k = 0; k < 6; ++k)
        if (mask & (1 << k)) code.push_back(static_cast<char>('1' + k));
    return code;
}

// Neither order nor repetition matters: "611" sets bits 5 and 0, mask 33, which DofCode writes as
// "16".
int ReadDofCode(std::string_view text) {
    int mask = 0;
    for (char c : text)
        if (c >= '1' && c <= '6') mask |= 1 << (c - '1');
    return mask;
}

// The grid refers to the rows inside the item's record, so it must not be used after the item is
// deleted. Null for the item kinds that have no rows.
std::unique_ptr<RowGrid> MakeRowGrid(ModelItem& item, const ProjectData& project) {
    if (auto* c = dynamic_cast<ModelItemCreateConstraint*>(&item))
        return std::make_unique<ConstraintGrid>(c->record.rows, project);
    if (auto* f = dynamic_cast<ModelItemCreateForce*>(&item)) return std::make_unique<ForceGrid>(f->record.rows, project);
    if (auto* p = dynamic_cast<ModelItemCreatePressure*>(&item))
        return std::make_unique<PressureGrid>(p->record.rows, project);
    return nullptr;
}

// Gives a pick a row to land in. An empty grid first gets a row, and a cursor outside the grid
// falls back to row 0; with no rows and cursor -1 the result is 0 and added is true. The caller
// can use added to take the row away again if nothing is picked.
int RowToPick(RowGrid& grid, int cursorRow, bool& added) {
    added = false;
    if (grid.RowCount() == 0) {
        grid.AddRow();
        added = true;
    }
    return cursorRow >= 0 && cursorRow < grid.RowCount() ? cursorRow : 0;
}

// The result tells whether the constants were filled in, not whether the flag changed. Switching
// the flag off keeps the constants, so switching it on again brings them back.
bool SetOrthotropic(MaterialDef& material, bool orthotropic) {
    material.orthotropic = orthotropic;
    // A first constant of zero is taken to mean the nine were not entered yet; a nonzero one
    // protects them from being overwritten.
    if (!orthotropic || material.orthotropicConstants[0] != 0.0) return false;
    const double e = material.youngsModulus;
    const double nu = material.poissonsRatio;
    // The isotropic relation between the moduli, so the seeded material behaves as before: E =
    // 210000 and Poisson's ratio 0.3 give 210000 / 2.6, about 80769.
    const double g = e / (2.0 * (1.0 + nu));
    const double seeded[9] = {e, e, e, nu, nu, nu, g, g, g};
    std::copy(std::begin(seeded), std::end(seeded), material.orthotropicConstants);
    return true;
}

// Works on the texts of the nine fields rather than the stored constants, so it can judge input
// that has not been committed.
bool UnstableMaterialWarningShown(const MaterialDef& material, const std::array<std::string, 9>& texts) {
    if (!material.orthotropic) return false;
    double constants[9];
    for (std::size_t i = 0; i < 9; ++i) {
        const std::size_t used = ReadCDouble(texts[i], constants[i]);
        // A field that is empty or not wholly a number shows the warning at once, without the
        // stability test.
        if (used == 0 || used != texts[i].size()) return true;
    }
    return !IsOrthotropicMaterialStable(constants);
}

// The position of the first entry with the id, or -1, which a panel can show as no selection.
int RecordChoice::PositionOf(std::int32_t id) const {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// The field is written only for a valid position. The result is true even when the field already
// held that id, so callers that need to know about a change must compare for themselves.
bool RecordChoice::Choose(int position, int& field) const {
    if (position < 0 || position >= static_cast<int>(ids.size())) return false;
    field = ids[static_cast<std::size_t>(position)];
    return true;
}

RecordChoice MaterialChoice(const ProjectData& project) { return ChoiceOf(project.materials); }

// A kind that is not one of the three structures gives an empty choice.
RecordChoice PropertyChoice(const ProjectData& project, int structureKind) {
    switch (structureKind) {
    case DefinitionKind::ShellStructure: return ChoiceOf(project.shellProperties);
    case DefinitionKind::SolidStructure: return ChoiceOf(project.solidProperties);
    case DefinitionKind::BeamStructure: return ChoiceOf(project.beamProperties);
    default: return {};
    }
}

// ---- Multi-point constraint ---------------------------------------------------------------

MpcPanel::MpcPanel(MpcDef& record, const ProjectData& project) : record_(record), project_(project) {
    const MeshData& mesh = project_.Mesh();
    // Vertices are counted by the mesh library, so without it the list stays empty. It is filled
    // once, here; sets added or resized later do not appear in a panel that is already built.
    if (mesh.library)
        for (const auto& [id, set] : mesh.vertexSets.sets)
            if (mesh.library->GetNumberOfVertexElementsInSet(set.setIndex) == 1) {
                singleVertexSets_.names.push_back(set.name);
                singleVertexSets_.ids.push_back(id);
            }
    // A master set that is gone or no longer has exactly one vertex gives no selection, while the
    // record keeps its id.
    singleVertexSetSelection_ = record_.masterSet >= 0 ? singleVertexSets_.PositionOf(record_.masterSet) : -1;
    FillSlaveSets();
}

// Must run after each change of the slave set kind, since positions in this list are turned into
// ids. The list is emptied first, so a kind without a set map leaves nothing to choose.
void MpcPanel::FillSlaveSets() {
    slaveSets_ = {};
    const NamedSetMap* map = SetMapOfTarget(project_.Mesh(), record_.slaveSetKind);
    if (!map) return;
    for (const auto& [id, set] : map->sets) {
        slaveSets_.names.push_back(set.name);
        slaveSets_.ids.push_back(id);
    }
}

std::string MpcPanel::MasterNodeText() const {
    return record_.masterNode == kNoNode ? std::string() : std::to_string(record_.masterNode);
}

// The reverse of ChooseSlavesFrom: kinds 1 to 4 become positions 0 to 3. Another kind is shown as
// position 0, without changing the record.
int MpcPanel::SlavesFromSelection() const {
    return record_.slaveSetKind >= TargetKind::VertexSet && record_.slaveSetKind <= TargetKind::VolumeSet
               ? record_.slaveSetKind - 1
               : 0;
}

// Position 0 is rigid and 1 is average. True for either, even when the type was already set.
bool MpcPanel::ChooseType(int position) {
    if (position < 0 || position > 1) return false;
    record_.type = position == 1 ? MpcDef::Average : MpcDef::Rigid;
    return true;
}

// Switches the master between a node (position 0) and a set (position 1). In the record, masterSet
// is -1 for a node, -2 for a set that is still to be chosen, and otherwise the set's id. The
// master node is left alone.
bool MpcPanel::ChooseMasterFrom(int position) {
    if (position < 0 || position > 1) return false;
    const int before = record_.masterSet;
    if (position == 0)
        record_.masterSet = -1;
    else
        record_.masterSet = singleVertexSetSelection_ >= 0 ? singleVertexSets_.ids[singleVertexSetSelection_] : -2;
    return record_.masterSet != before;
}

bool MpcPanel::CommitMasterNodeText(std::string_view text) {
    // While a set is the master, the node text is ignored.
    if (record_.masterSet != -1) return false;
    std::int32_t id = 0;
    // A text that names no vertex of the mesh clears the master node, which counts as a change if
    // there was one.
    const std::int32_t node =
        ReadLeadingInt32(text, id) && project_.Mesh().VertexIndexOfId(id) >= 0 ? id : kNoNode;
    if (node == record_.masterNode) return false;
    record_.masterNode = node;
    return true;
}

// Read into a local first, so a bad position leaves the record alone.
bool MpcPanel::ChooseSingleVertexSet(int position) {
    int id = -1;
    if (!singleVertexSets_.Choose(position, id)) return false;
    // Remembered even when the id is unchanged, because ChooseMasterFrom takes the set from this
    // selection.
    singleVertexSetSelection_ = position;
    if (id == record_.masterSet) return false;
    record_.masterSet = id;
    return true;
}

// Position 0 is kind 1, the vertex sets, and position 3 is kind 4, the volume sets. Choosing the
// present kind again returns early and so keeps the chosen set.
bool MpcPanel::ChooseSlavesFrom(int position) {
    if (position < 0 || position > 3) return false;
    const int kind = position + 1;
    if (kind == record_.slaveSetKind) return false;
    record_.slaveSetKind = kind;
    // Set ids count within one kind, so the old id could name an unrelated set of the new kind.
    record_.slaveSetId = -1;
    FillSlaveSets();
    return true;
}

// Reports true for a valid position even if that set was already chosen, unlike AcceptSlavePick.
bool MpcPanel::ChooseSlaveSet(int position) { return slaveSets_.Choose(position, record_.slaveSetId); }

bool MpcPanel::SetTieRotations(bool tie) {
    record_.tieRotations = tie;
    return true;
}

int MpcPanel::MasterPickTarget() const { return NodeMode() ? PickTargetCode::VertexElement : PickTargetCode::VertexSet; }

bool MpcPanel::IsSingleVertexSet(std::int32_t setId) const { return singleVertexSets_.PositionOf(setId) >= 0; }

// Takes a vertex in node mode and a vertex set otherwise; a pick of the wrong kind changes
// nothing. Picking the current master again returns false, as there is nothing to store.
bool MpcPanel::AcceptMasterPick(int target, const PickedEntities& picked) {
    if (target == PickTargetCode::VertexElement) {
        if (!NodeMode() || picked.elements.empty()) return false;
        const std::int32_t id = project_.Mesh().VertexIdAt(picked.elements[0], kNoNode);
        if (id == kNoNode || picked.elements[0] < 0 || id == record_.masterNode) return false;
        record_.masterNode = id;
        return true;
    }
    if (target != PickTargetCode::VertexSet || NodeMode()) return false;
    // A picked set counts only if it is among the sets with exactly one vertex. It then goes
    // through ChooseSingleVertexSet, so the selection and the record change together.
    const int position = singleVertexSets_.PositionOf(picked.setId);
    if (position < 0) return false;
    return ChooseSingleVertexSet(position);
}

int MpcPanel::SlavePickTarget() const {
    // Tested here because NodeOrSetTarget would also accept the node kind, and slaves are given as
    // sets.
    const bool setKind = record_.slaveSetKind >= TargetKind::VertexSet && record_.slaveSetKind <= TargetKind::VolumeSet;
    return setKind ? NodeOrSetTarget(record_.slaveSetKind) : PickTargetCode::None;
}

bool MpcPanel::AcceptSlavePick(int target, const PickedEntities& picked) {
    // None is refused first; otherwise it would match the result of SlavePickTarget for a record
    // without a valid set kind.
    if (target == PickTargetCode::None || target != SlavePickTarget()) return false;
    // Looked up in the list of the current kind, so a set the panel does not offer is refused.
    const int position = slaveSets_.PositionOf(picked.setId);
    if (position < 0 || picked.setId == record_.slaveSetId) return false;
    record_.slaveSetId = picked.setId;
    return true;
}
