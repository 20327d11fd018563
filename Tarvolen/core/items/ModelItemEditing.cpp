/*
 * Carries out the edits the windows ask for on model items and tells the model listeners when the
 * project's records change. Applying runs in a fixed order: look for the old record, re-link the
 * sets, compare, store, then notify. The comparison and the panel rename reach an item's record
 * through a helper that finds its concrete record type at run time. The remaining functions work
 * out which material-axes rows a structure panel shows and whether the text of a number field
 * changes its value.
 */
#include "items/ModelItemEditing.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "base/NumberText.h"
#include "document/ProjectData.h"
#include "items/ModelItems.h"

namespace {

// The project's map of each record type.
const DefinitionMap<MaterialDef>& MapOf(const ProjectData& p, const MaterialDef*) { return p.materials; }
// The pointer is there for its type, which picks the overload; it is never read. A new record type
// needs an overload here and an entry in the list of WithHolder.
const DefinitionMap<ShellPropertyDef>& MapOf(const ProjectData& p, const ShellPropertyDef*) { return p.shellProperties; }
const DefinitionMap<SolidPropertyDef>& MapOf(const ProjectData& p, const SolidPropertyDef*) { return p.solidProperties; }
const DefinitionMap<BeamPropertyDef>& MapOf(const ProjectData& p, const BeamPropertyDef*) { return p.beamProperties; }
const DefinitionMap<ShellStructureDef>& MapOf(const ProjectData& p, const ShellStructureDef*) { return p.shellStructures; }
const DefinitionMap<SolidStructureDef>& MapOf(const ProjectData& p, const SolidStructureDef*) { return p.solidStructures; }
const DefinitionMap<BeamStructureDef>& MapOf(const ProjectData& p, const BeamStructureDef*) { return p.beamStructures; }
const DefinitionMap<ConstraintDef>& MapOf(const ProjectData& p, const ConstraintDef*) { return p.constraints; }
const DefinitionMap<MpcDef>& MapOf(const ProjectData& p, const MpcDef*) { return p.mpcs; }
const DefinitionMap<ForceDef>& MapOf(const ProjectData& p, const ForceDef*) { return p.forces; }
const DefinitionMap<PressureDef>& MapOf(const ProjectData& p, const PressureDef*) { return p.pressures; }
const DefinitionMap<GravityDef>& MapOf(const ProjectData& p, const GravityDef*) { return p.gravityLoads; }
const DefinitionMap<BoundaryDef>& MapOf(const ProjectData& p, const BoundaryDef*) { return p.boundaries; }

// Calls f with the item as the holder of its record; false for an item that
// holds none of the thirteen records.
template <class Item, class F, class... Records>
bool WithHolderOf(Item& item, F& f) {
    // The fold over || tries the record types in order and stops at the first that fits, so f runs
    // at most once.
    return ([&] {
        using Holder = std::conditional_t<std::is_const_v<Item>, const ModelItemWithRecord<Records>,
                                          ModelItemWithRecord<Records>>;
        // Null when the item holds another record type. Holder is const when Item is, so a const
        // item hands f a const record.
        auto* holder = dynamic_cast<Holder*>(&item);
        if (holder) f(*holder);
        return holder != nullptr;
    }() || ...);
}

template <class Item, class F>
bool WithHolder(Item& item, F&& f) {
    return WithHolderOf<Item, F, MaterialDef, ShellPropertyDef, SolidPropertyDef, BeamPropertyDef, ShellStructureDef,
                        SolidStructureDef, BeamStructureDef, ConstraintDef, MpcDef, ForceDef, PressureDef, GravityDef,
                        BoundaryDef>(item, f);
}

}  // namespace

bool StoredRecordEquals(const ModelItem& item, const ProjectData& project) {
    // Stays false when the item holds none of the records or the project has none under its id.
    bool equal = false;
    WithHolder(item, [&](const auto& holder) {
        const auto* stored = FindById(MapOf(project, &holder.record), holder.id);
        if (!stored) return;
        // Compared through a copy: the item is const here, and its record may still carry an older
        // name than the item itself.
        auto mine = holder.record;
        mine.name = holder.name;
        equal = *stored == mine;
    });
    return equal;
}

bool ApplyModelItem(ModelItem& item, ProjectData& project, const LogLine& log) {
    const int kind = ModelItemTypeToEventKind(item.typeCode);
    // Must be read before Apply, which can create the record; it later decides between Changed and
    // Added.
    const bool existed = project.HasItem(kind, item.id);
    item.ExecuteModelItem(project, log);
    // Has to stand between the two steps around it. Before the re-linking it would miss a changed
    // set id, and after Apply it would compare the item with what was just stored.
    const bool unchanged = existed && StoredRecordEquals(item, project);
    item.Apply(project, log);
    if (unchanged || !project.HasItem(kind, item.id)) return false;  // nothing new, or nothing stored
    NotifyModelListeners(project, {kind, existed ? ModelEvent::Changed : ModelEvent::Added, item.id});
    return true;
}

// The pointer is looked up in the list before it is dereferenced, so null or an item that is not
// in the list ends the call with nothing changed.
bool RemoveModelItem(ModelItemList& items, const ModelItem* item, ProjectData& project) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.get() == item; });
    if (!item || it == items.end()) return false;
    const int kind = ModelItemTypeToEventKind(item->typeCode);
    // Copied out because erasing the list entry destroys the item. Listeners are told in between:
    // the record is gone by then, but the item still exists.
    const std::int32_t id = item->id;
    project.RemoveDefinition(kind, id);
    NotifyModelListeners(project, {kind, ModelEvent::Removed, id});
    items.erase(it);
    return true;
}

// Decides on the text and leaves the change itself to rename; the item is not modified here. The
// comparison with the current name comes first, so a field that merely loses the focus gives no
// message.
NameFieldOutcome RenameFromNameField(ModelItem& item, const std::string& text,
                                     const std::function<void(const std::string&)>& rename) {
    if (text == item.name) return {};
    if (text.empty()) return {NameFieldOutcome::Refused, "The name cannot be empty."};
    if (item.nameTaken && item.nameTaken(text))
        return {NameFieldOutcome::Refused,
                "A model item named '" + text + "' already exists (letter case is ignored)."};
    rename(text);
    return {NameFieldOutcome::Renamed, {}};
}

// Changes the item's own record, not the one stored in the project, which keeps the old name until
// the item is applied.
void RenameItemAndRecord(ModelItem& item, const std::string& newName) {
    WithHolder(item, [&](auto& holder) { holder.record.name = newName; });
    item.name = newName;
    if (item.onChanged) item.onChanged();
}

// With a direction and an angle, as for shells, the result is "Reference Direction" followed by
// "Material Angle". With the angle alone, as for beams, it is one row, whose tooltip speaks of the
// section's axes.
std::vector<MaterialAxesRow> MaterialAxesRows(bool firstDirection, bool inPlaneVector, bool angle) {
    std::vector<MaterialAxesRow> rows;
    if (firstDirection) {
        if (angle)
            rows.push_back({MaterialAxesRow::FirstDirection, "Reference Direction",
                            "Direction of 0 degrees (X, Y, Z), projected to each element; axis 3 is the element's "
                            "normal. It must not be normal to an element.",
                            3, ""});
        else
            rows.push_back({MaterialAxesRow::FirstDirection, "Material Axis 1", "Direction of material axis 1 (X, Y, Z).",
                            3, ""});
    }
    if (inPlaneVector)
        rows.push_back({MaterialAxesRow::InPlaneVector, "In Plane 12",
                        "Any vector in the plane of material axes 1 and 2, on the side of axis 2 (X, Y, Z). It must not "
                        "run along axis 1.",
                        3, ""});
    if (angle)
        rows.push_back({MaterialAxesRow::Angle, "Material Angle",
                        firstDirection ? "Angle of material axis 1 from the reference direction, about each element's "
                                         "normal (right-hand rule), in degrees."
                                       : "Angle of material axes 2 and 3 from the section's X and Y axes, about the beam "
                                         "(right-hand rule), in degrees. Material axis 1 runs along the beam.",
                        1, "deg"});
    return rows;
}

// An id without a material, such as the -1 StructureMaterialId returns when it finds no property,
// hides the rows.
bool MaterialAxesRowsVisible(const ProjectData& project, int materialId) {
    const MaterialDef* material = FindById(project.materials, materialId);
    return material && material->orthotropic;
}

// Returns the id as the property stores it, without checking that such a material exists.
int StructureMaterialId(const ProjectData& project, int structureKind, int propertyId) {
    switch (structureKind) {
    case DefinitionKind::ShellStructure:
        if (const auto* p = FindById(project.shellProperties, propertyId)) return p->materialId;
        return -1;
    case DefinitionKind::SolidStructure:
        if (const auto* p = FindById(project.solidProperties, propertyId)) return p->materialId;
        return -1;
    case DefinitionKind::BeamStructure:
        if (const auto* p = FindById(project.beamProperties, propertyId)) return p->materialId;
        return -1;
    default: return -1;
    }
}

std::string ModelFieldText(double value) { return FormatGeneral(value); }

// For a value of 1.23456789 shown as "1.23457", leaving the field untouched stops at the first
// test and keeps all digits. Typing "2.5" stores 2.5, while "2.5 mm" is refused because the number
// ends before the text does. The value is written only on success.
bool CommitNumberField(std::string_view text, std::string_view shown, double& value) {
    if (text == shown) return false;
    double parsed = 0.0;
    const std::size_t used = ReadCDouble(text, parsed);
    // The whole text, and a finite number: "nan" or "inf" would reach the
    // solver as such.
    if (used == 0 || used != text.size() || !std::isfinite(parsed)) return false;
    // Another spelling of the same number, such as "1.0" for 1, is no change.
    if (parsed == value) return false;
    value = parsed;
    return true;
}
