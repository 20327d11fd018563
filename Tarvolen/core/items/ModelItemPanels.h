// What the property panels of the model items decide, without windows: the
// row grids of the pressure, constraint and force items (cell texts, editor
// choices, cell edits, rows added and removed, picking), the material's
// orthotropic constants and their warning, the material and property choices,
// and the multi-point constraint's panel. The window layer builds the
// controls, shows these texts and hands every event to these functions; when
// one returns true, it calls the item's onChanged (which applies the item,
// ApplyModelItem). Number fields commit through CommitNumberField
// (ModelItemEditing.h).
//
// Nodes are shown and typed as vertex element IDs and kept as IDs (see
// MeshData::VertexIndexOfId); picks report vertex indices, which are turned
// into IDs here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/ModelDefs.h"
#include "items/ModelItem.h"

class ProjectData;
class MeshData;

// What a pick in the 3D views gave, as the panels read it (the views' pick
// result carries these).
struct PickedEntities {
    // Element targets: the library indices of the picked elements, first
    // picked first.
    std::vector<std::int32_t> elements;
    // Face targets: kind 0 a side of a surface element (face 1 or 2), kind 1 a
    // face of a volume element (its local face number); element: the library
    // index of that kind.
    struct Face {
        int kind = 0;
        std::int32_t element = -1;
        int face = 0;
    };
    std::vector<Face> faces;
    // Set targets: the picked set's id.
    std::int32_t setId = -1;
};

// Pick targets of the picking layer.
namespace PickTargetCode {
constexpr int None = 0;
constexpr int VertexElement = 1;
constexpr int Face = 5;
constexpr int VertexSet = 6;
constexpr int LineSet = 7;
constexpr int SurfaceSet = 8;
constexpr int VolumeSet = 9;
constexpr int FaceSet = 10;
}  // namespace PickTargetCode

// ---- Degrees of freedom --------------------------------------------------------------

// The text of a mask: the digits of its set bits in ascending order (bit k
// gives k + 1); "" for none.
std::string DofCode(int mask);
// The mask of a text: every digit 1 to 6 sets its bit, everything else is
// ignored.
int ReadDofCode(std::string_view text);

// ---- Row grids of the pressure, constraint and force panels -------------------------------

// One row grid over an item's rows. It refers to the item and the project,
// which outlive the panel; every edit changes the item's record (the grid
// shows its rows in order).
// What a grid cell takes: free text (and the choices CellChoices offers), a
// number (a text that is not wholly one is refused), or a check box ("1" when
// checked, "" when not).
namespace GridCellKind {
constexpr int Text = 0;
constexpr int Number = 1;
constexpr int Check = 2;
}  // namespace GridCellKind

class RowGrid {
public:
    virtual ~RowGrid() = default;

    // Column titles, in order.
    virtual std::vector<std::string> Columns() const = 0;
    virtual int RowCount() const = 0;
    // The text a cell shows (built from the record).
    virtual std::string CellText(int row, int column) const = 0;
    // What a cell's editor offers: the type names for the Type column, IDs or
    // set names for the Selection column; empty for the other columns.
    virtual std::vector<std::string> CellChoices(int row, int column) const = 0;
    // The GridCellKind of a cell.
    virtual int CellKind(int row, int column) const {
        (void)row;
        (void)column;
        return GridCellKind::Text;
    }
    // An accepted edit of a cell: stores it in the row. True when the row
    // exists and the text fits the cell's kind (every such edit notifies);
    // false otherwise, with nothing changed (the caller shows the cell's text
    // again).
    virtual bool SetCell(int row, int column, std::string_view text) = 0;
    // Appends a new row (the caller notifies).
    virtual void AddRow() = 0;
    // Removes a row; false, with nothing changed, when there is no such row.
    virtual bool RemoveRow(int row) = 0;
    // The pick target of a row by its type; PickTargetCode::None for none.
    virtual int PickTarget(int row) const = 0;
    // A pick result for a row: taken only when the row still exists, its
    // type still maps to the target the pick was started with, and the
    // result gives something usable. True when the row changed.
    virtual bool AcceptPick(int row, int target, const PickedEntities& picked) = 0;
};

// The grid of a pressure, constraint or force item; null for other items.
std::unique_ptr<RowGrid> MakeRowGrid(ModelItem& item, const ProjectData& project);

// The row the Pick button works on: the cursor row, or row 0 when the cursor
// is on no row (a row is added first when there is none: adding reports so,
// and the caller notifies).
int RowToPick(RowGrid& grid, int cursorRow, bool& added);

// ---- Material ----------------------------------------------------------------------------

inline constexpr const char* kUnstableMaterialWarning =
    "Not a stable material: moduli must be positive and the Poisson's ratios within their limits.";

// The check box "Orthotropic" changed: stores the flag and, when it is set on
// a material whose E1 is exactly 0 (never made orthotropic), seeds the nine
// constants from the isotropic ones (E, nu, and G = E / (2 (1 + nu))). True
// when the constants were seeded (the fields show them anew). The caller
// notifies in any case.
bool SetOrthotropic(MaterialDef& material, bool orthotropic);

// Whether the warning shows for the texts of the nine constant fields (as
// typed, not yet committed): only for an orthotropic material whose texts do
// not all read as numbers or fail the stability test.
bool UnstableMaterialWarningShown(const MaterialDef& material, const std::array<std::string, 9>& texts);

// ---- Choices of materials and properties ----------------------------------------------------

// The entries of a choice of records: their names in ascending id order, with
// their ids.
struct RecordChoice {
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;

    // The position of an id, or -1 (no selection).
    int PositionOf(std::int32_t id) const;
    // A selection at a position: the id stored into field and true (notify,
    // also for the same id again); false for no selection or a position
    // beyond the list.
    bool Choose(int position, int& field) const;
};

RecordChoice MaterialChoice(const ProjectData& project);
// The properties a structure of a kind can use (DefinitionKind 3 shell, 4
// solid, 12 beam structures); empty for other kinds.
RecordChoice PropertyChoice(const ProjectData& project, int structureKind);

// ---- Multi-point constraint ---------------------------------------------------------------

// The panel of a multi-point constraint: its choices and the handlers of its
// controls. It refers to the item and the project, which outlive the panel.
class MpcPanel {
public:
    static constexpr std::array<const char*, 2> kTypes = {"Rigid (slaves follow the master)",
                                                          "Average (master follows the slaves)"};
    static constexpr std::array<const char*, 2> kMasterFrom = {"Node ID", "Vertex Set (single vertex)"};
    static constexpr std::array<const char*, 4> kSlavesFrom = {"Vertex Set", "Line Set", "Surface Set", "Volume Set"};

    MpcPanel(MpcDef& record, const ProjectData& project);

    int TypeSelection() const { return record_.type == MpcDef::Average ? 1 : 0; }
    int MasterFromSelection() const { return record_.masterSet == -1 ? 0 : 1; }
    bool NodeMode() const { return record_.masterSet == -1; }
    // The master node's ID as the text field shows it ("" for none).
    std::string MasterNodeText() const;
    // The vertex sets holding exactly one vertex, and the entry chosen.
    const RecordChoice& SingleVertexSets() const { return singleVertexSets_; }
    int SingleVertexSetSelection() const { return singleVertexSetSelection_; }
    int SlavesFromSelection() const;
    const RecordChoice& SlaveSets() const { return slaveSets_; }
    int SlaveSetSelection() const { return slaveSets_.PositionOf(record_.slaveSetId); }
    bool TieRotationsEnabled() const { return record_.type == MpcDef::Rigid; }

    // The handlers; each returns whether the caller notifies.
    bool ChooseType(int position);
    bool ChooseMasterFrom(int position);
    bool CommitMasterNodeText(std::string_view text);
    bool ChooseSingleVertexSet(int position);
    bool ChooseSlavesFrom(int position);
    bool ChooseSlaveSet(int position);
    bool SetTieRotations(bool tie);

    // Picking: the targets of the master and slave buttons, and their results.
    int MasterPickTarget() const;
    // Set filter of the master pick in set mode: sets holding one vertex.
    bool IsSingleVertexSet(std::int32_t setId) const;
    bool AcceptMasterPick(int target, const PickedEntities& picked);
    int SlavePickTarget() const;
    bool AcceptSlavePick(int target, const PickedEntities& picked);

private:
    void FillSlaveSets();

    MpcDef& record_;
    const ProjectData& project_;
    RecordChoice singleVertexSets_;
    int singleVertexSetSelection_ = -1;
    RecordChoice slaveSets_;
};
