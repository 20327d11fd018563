// What happens when a model item is applied, removed, renamed from its panel's
// name field, or shows its material-axes rows: the decisions of the model
// tree and the item panels, without windows. The window layer wires its
// events to these functions and shows what they return; the model-change
// events are sent here, so the windows only listen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/Log.h"
#include "document/ModelEvents.h"
#include "items/ItemLists.h"

class ProjectData;

// ---- Applying and removing ----------------------------------------------------------

// Applies a model item to the project and tells the listeners: notes whether
// the project holds a record of the item's kind under its id, re-links the
// item's set references (ModelItem::ExecuteModelItem), applies it
// (ModelItem::Apply, whatever the re-linking found) and sends the event {the
// item's event kind, 1 when a record existed before else 0, the item's id}.
// An apply that leaves the stored record exactly as it was sends no event: a
// panel that commits a value equal to the stored one, or a rename back and
// forth, changes nothing, so no task is marked out of date or stopped. Both
// steps log through log (the "Saved ..." line comes every time). Returns
// whether an event was sent.
bool ApplyModelItem(ModelItem& item, ProjectData& project, const LogLine& log);

// Whether the project holds, under the item's id, a record equal to the item's
// (the item's name counted as the record's name).
bool StoredRecordEquals(const ModelItem& item, const ProjectData& project);

// Removes a model item: erases the record of its kind stored under its id,
// sends {its event kind, 2, its id}, and takes it out of the list (deleting
// it). False, with nothing done, when the item is not in the list.
bool RemoveModelItem(ModelItemList& items, const ModelItem* item, ProjectData& project);

// ---- The name field of the constraint, force and pressure panels -----------------------

inline constexpr const char* kRenameModelItemTitle = "Rename Model Item";

struct NameFieldOutcome {
    enum Kind { Unchanged, Renamed, Refused };
    Kind kind = Unchanged;
    // Refused: the message to show, after the current event, in a message box
    // titled kRenameModelItemTitle (OK button, information icon); the field
    // shows the item's name again.
    std::string message;
};

// The rename step of a name field, run on Enter and when the field loses the
// focus: a text equal to the item's name changes nothing; an empty text, or
// one the item's name-taken test reports as taken (any model item, letter case
// ignored), is refused with its message; any other text is handed to rename.
NameFieldOutcome RenameFromNameField(ModelItem& item, const std::string& text,
                                     const std::function<void(const std::string&)>& rename);

// The rename function those panels give: the item's record and the item take
// the new name, then the item's onChanged is called (when set).
void RenameItemAndRecord(ModelItem& item, const std::string& newName);

// ---- Material axes rows of the structure panels ---------------------------------------

// One row the structure panels show for the material axes.
struct MaterialAxesRow {
    enum What { FirstDirection, InPlaneVector, Angle };
    What what = FirstDirection;
    const char* label = "";
    const char* tooltip = "";  // of the label and every field
    int fields = 3;            // number fields in the row
    const char* unit = "";     // label after the fields ("deg" for the angle), or empty
};

// The rows for the values a structure gives, in the order first direction
// ("Reference Direction" when an angle is given too, else "Material Axis 1"),
// in-plane vector, angle; a value not given has no row. Shell structures give
// the direction and the angle, solid structures the direction and the
// in-plane vector, beam structures the angle.
std::vector<MaterialAxesRow> MaterialAxesRows(bool firstDirection, bool inPlaneVector, bool angle);

// Whether the rows are shown: exactly when the project has a material with the
// id and that material is orthotropic.
bool MaterialAxesRowsVisible(const ProjectData& project, int materialId);

// The material id a structure reaches through its property: the material of
// the property with the id in the structure's property map (shell, solid or
// beam properties by the structure's kind: DefinitionKind 3, 4 or 12), or -1.
int StructureMaterialId(const ProjectData& project, int structureKind, int propertyId);

// ---- Number fields of the item panels ------------------------------------------------

// The text a model item panel shows for a number ("%g").
std::string ModelFieldText(double value);

// Commits the text of a number field to its value, on Enter and on focus
// loss. Nothing changes when the text is the one the field was last given
// (shown): a field that only gained and lost the focus never writes its
// six-digit rounding back. Otherwise the whole text must read as a number
// (leading blanks allowed, nothing after it) and differ from the value (a
// number that is not a number is never equal); then the value takes it and
// the result is true: the caller calls the item's onChanged.
bool CommitNumberField(std::string_view text, std::string_view shown, double& value);
