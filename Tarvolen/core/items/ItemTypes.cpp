/*
 * Ties each kind of mesh operation, model item and task to its menu command, default name prefix,
 * type code and factory. Menu commands and type codes are both looked up by a linear search of
 * constant tables, and the Make functions go from a type code through the record to its factory.
 * Model items with a known id are built by a separate switch, which has to agree with the model
 * item table. Default names are numbered against the names already present in a list.
 */
#include "items/ItemTypes.h"

#include <array>
#include <unordered_set>

#include "items/MeshOperations.h"
#include "items/ModelItems.h"
#include "tasks/AddedMassTask.h"
#include "tasks/AerodynamicSteadyTask.h"
#include "tasks/AoaSweepTask.h"
#include "tasks/FlutterTask.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/LinearStaticTask.h"
#include "tasks/NaturalFrequenciesTask.h"
#include "tasks/StaticAeroelasticTask.h"
#include "tasks/TransientAeroelasticTask.h"

namespace {

// Wraps the constructor of one class in a plain function with the signature of MeshItemFactory, so
// that its address can stand in a constant table.
template <class Item>
std::unique_ptr<MeshItem> NewOperation(std::string name) {
    return std::make_unique<Item>(std::move(name));
}

// One class serves nine type codes here. A factory receives only a name, so the code is fixed as a
// template argument instead of being passed in the call.
template <std::int32_t Code>
std::unique_ptr<MeshItem> NewTransform(std::string name) {
    return std::make_unique<MeshItemSetTransform>(Code, std::move(name));
}

// The counterpart for model items. The classes also have a constructor that takes an id, used by
// MakeModelItemWithId; this one passes the name alone.
template <class Item>
std::unique_ptr<ModelItem> NewModelItem(std::string name) {
    return std::make_unique<Item>(std::move(name));
}

// Columns are command, name prefix, type code and factory. Codes do not follow the row order, and
// 21, 22, 26 and 29 have no row, so looking them up gives null. In the NewTransform rows the code
// stands twice and both must agree: the search uses the column, while the item is built with the
// template argument. The array size is fixed, so when a row is removed the size must go down too,
// or the array ends in a zeroed record with a null prefix and a null factory.
const std::array<MeshItemType, 44> kMeshItemTypes = {{
    {6027, "vertex_elements_", 0, NewOperation<MeshItemCreateVertexElements>},
    {6028, "line_elements_", 15, NewOperation<MeshItemCreateLineElements>},
    {6029, "extrude_vertex_", 6, NewOperation<MeshItemExtrudeVertexElement>},
    {6030, "revolve_vertex_", 44, NewOperation<MeshItemRevolveVertexElement>},
    {6031, "spline_", 28, NewOperation<MeshItemSpline>},
    {6032, "line_between_vertices_", 19, NewOperation<MeshItemLineBetweenVertices>},
    {6033, "circle_", 20, NewOperation<MeshItemLineCircle>},
    {6034, "surface_elements_", 1, NewOperation<MeshItemCreateSurfaceElements>},
    {6035, "extrude_line_set_", 7, NewOperation<MeshItemExtrudeLineElementSet>},
    {6036, "revolve_line_set_", 40, NewOperation<MeshItemRevolveLineElementSet>},
    {6037, "loft_", 24, NewOperation<MeshItemLoftSurface>},
    {6038, "line_sweep_", 41, NewOperation<MeshItemLineSweep>},
    {6039, "line_path_sweep_", 46, NewOperation<MeshItemLineSweepAlongPath>},
    {6061, "open_holes_", 42, NewOperation<MeshItemOpenHoles>},
    {6040, "fan_", 25, NewOperation<MeshItemFanSurface>},
    {6041, "volume_elements_", 2, NewOperation<MeshItemCreateVolumeElements>},
    {6042, "extrude_surface_set_", 17, NewOperation<MeshItemExtrudeSurfaceElementSet>},
    {6043, "revolve_surface_set_", 45, NewOperation<MeshItemRevolveSurfaceElementSet>},
    {6044, "surface_sweep_", 43, NewOperation<MeshItemSurfaceSweep>},
    {6045, "surface_path_sweep_", 47, NewOperation<MeshItemSurfaceSweepAlongPath>},
    {6046, "copy_", 33, NewTransform<33>},
    {6047, "copy_translate_", 34, NewTransform<34>},
    {6048, "copy_rotate_", 35, NewTransform<35>},
    {6049, "copy_scale_", 36, NewTransform<36>},
    {6050, "copy_mirror_", 37, NewTransform<37>},
    {6051, "vertex_element_set_", 8, NewOperation<MeshItemCreateVertexElementSet>},
    {6052, "line_element_set_", 16, NewOperation<MeshItemCreateLineElementSet>},
    {6053, "surface_element_set_", 3, NewOperation<MeshItemCreateSurfaceElementSet>},
    {6054, "volume_element_set_", 4, NewOperation<MeshItemCreateVolumeElementSet>},
    {6055, "face_set_", 5, NewOperation<MeshItemCreateFaceSet>},
    {6056, "translate_", 30, NewTransform<30>},
    {6057, "rotate_", 31, NewTransform<31>},
    {6058, "scale_", 18, NewTransform<18>},
    {6059, "mirror_", 32, NewTransform<32>},
    {6060, "merge_vertices_", 9, NewOperation<MeshItemMergeCoincidentVertices>},
    {6062, "merge_line_sets_", 23, NewOperation<MeshItemMergeLineElementSets>},
    {6063, "merge_surface_sets_", 27, NewOperation<MeshItemMergeSurfaceElementSets>},
    {6064, "merge_vertex_sets_", 38, NewOperation<MeshItemMergeVertexElementSets>},
    {6065, "merge_volume_sets_", 39, NewOperation<MeshItemMergeVolumeElementSets>},
    {6066, "delete_vertices_", 10, NewOperation<MeshItemDeleteVertexElements>},
    {6067, "delete_lines_", 11, NewOperation<MeshItemDeleteLineElements>},
    {6068, "delete_surfaces_", 12, NewOperation<MeshItemDeleteSurfaceElements>},
    {6069, "delete_volumes_", 13, NewOperation<MeshItemDeleteVolumeElements>},
    {6070, "delete_face_set_", 14, NewOperation<MeshItemDeleteFaceSet>},
}};

// Codes 0 to 12 each have one row, though not in order: solid_property_ is 2 and shell_property_
// is 1. A change of a code or class here must be made in MakeModelItemWithId as well.
const std::array<ModelItemType, 13> kModelItemTypes = {{
    {6073, "material_", 0, NewModelItem<ModelItemCreateMaterial>},
    {6074, "solid_property_", 2, NewModelItem<ModelItemCreateSolidProperty>},
    {6075, "shell_property_", 1, NewModelItem<ModelItemCreateShellProperty>},
    {6076, "beam_property_", 10, NewModelItem<ModelItemCreateBeamProperty>},
    {6077, "solid_structure_", 4, NewModelItem<ModelItemCreateSolidStructure>},
    {6078, "shell_structure_", 3, NewModelItem<ModelItemCreateShellStructure>},
    {6079, "beam_structure_", 11, NewModelItem<ModelItemCreateBeamStructure>},
    {6080, "constraint_", 6, NewModelItem<ModelItemCreateConstraint>},
    {6081, "mpc_", 9, NewModelItem<ModelItemCreateMpc>},
    {6082, "force_", 7, NewModelItem<ModelItemCreateForce>},
    {6083, "pressure_", 8, NewModelItem<ModelItemCreatePressure>},
    {6084, "gravity_", 12, NewModelItem<ModelItemCreateGravity>},
    {6085, "boundary_", 5, NewModelItem<ModelItemCreateBoundary>},
}};

// The factories (last column) are the task classes' own; null for a task type
// that this build cannot make yet.
const std::array<TaskType, 9> kTaskTypes = {{
    {6018, "natural_frequencies_", 0, MakeNaturalFrequenciesTask},
    {6019, "linear_static_", 1, MakeLinearStaticTask},
    {6020, "linear_buckling_", 2, MakeLinearBucklingTask},
    {6021, "aerodynamics_steady_state_", 3, MakeAerodynamicSteadyTask},
    {6022, "aerodynamics_added_mass_", 6, MakeAddedMassTask},
    {6023, "aerodynamics_aoa_sweep_", 7, MakeAoaSweepTask},
    {6024, "aeroelasticity_static_", 4, MakeStaticAeroelasticTask},
    {6025, "aeroelasticity_transient_", 5, MakeTransientAeroelasticTask},
    {6026, "aeroelasticity_flutter_", 8, MakeFlutterTask},
}};

// Returns a pointer into the table itself, so the record stays valid for the whole run and is not
// owned by the caller. The first match wins, which makes a repeated command id in a later row
// unreachable.
template <class Table>
auto FindByCommand(const Table& table, std::int64_t commandId) -> decltype(&table[0]) {
    for (const auto& record : table)
        if (record.commandId == commandId) return &record;
    return nullptr;
}

// Type codes are unique within one table only: 0 is vertex_elements_ among the operations,
// material_ among the model items and natural_frequencies_ among the tasks. A code therefore has
// to be looked up in the table of its own family.
template <class Table>
auto FindByCode(const Table& table, std::int32_t typeCode) -> decltype(&table[0]) {
    for (const auto& record : table)
        if (record.typeCode == typeCode) return &record;
    return nullptr;
}

}  // namespace

// The spans view the constant arrays without copying them, so they can be kept for as long as the
// program runs.
std::span<const MeshItemType> MeshItemTypes() { return kMeshItemTypes; }
std::span<const ModelItemType> ModelItemTypes() { return kModelItemTypes; }
std::span<const TaskType> TaskTypes() { return kTaskTypes; }

// Command 6030, for example, gives the revolve_vertex_ record with type code 44. Command ids do
// not repeat across the three tables, so a command can be tried against each in turn.
const MeshItemType* FindMeshItemTypeByCommand(std::int64_t commandId) { return FindByCommand(kMeshItemTypes, commandId); }
const ModelItemType* FindModelItemTypeByCommand(std::int64_t commandId) {
    return FindByCommand(kModelItemTypes, commandId);
}
const TaskType* FindTaskTypeByCommand(std::int64_t commandId) { return FindByCommand(kTaskTypes, commandId); }

// Code 44 leads back to the revolve_vertex_ record, while code 21 gives null.
const MeshItemType* FindMeshItemType(std::int32_t typeCode) { return FindByCode(kMeshItemTypes, typeCode); }
const ModelItemType* FindModelItemType(std::int32_t typeCode) { return FindByCode(kModelItemTypes, typeCode); }
const TaskType* FindTaskType(std::int32_t typeCode) { return FindByCode(kTaskTypes, typeCode); }

// The factory pointer is called without a check, so each row of the table must have one. An
// unknown code gives null, which the caller has to test before using the item.
std::unique_ptr<MeshItem> MakeMeshItem(std::int32_t typeCode, std::string name) {
    const MeshItemType* type = FindMeshItemType(typeCode);
    return type ? type->factory(std::move(name)) : nullptr;
}

// Works like MakeMeshItem on the model item table: code 4 finds the solid_structure_ row, whose
// factory builds a ModelItemCreateSolidStructure.
std::unique_ptr<ModelItem> MakeModelItem(std::int32_t typeCode, std::string name) {
    const ModelItemType* type = FindModelItemType(typeCode);
    return type ? type->factory(std::move(name)) : nullptr;
}

// The factories in the table accept a name only, so the classes are listed a second time here with
// their id constructor. A kind added to the table but not to this switch could be inserted as a
// new item, yet would come back as null here. The id is passed on as it is: neither its range nor
// its use by another item is checked, and the project's counter is not raised.
std::unique_ptr<ModelItem> MakeModelItemWithId(std::int32_t typeCode, std::string name, std::int32_t id) {
    switch (typeCode) {
    case 0: return std::make_unique<ModelItemCreateMaterial>(std::move(name), id);
    case 1: return std::make_unique<ModelItemCreateShellProperty>(std::move(name), id);
    case 2: return std::make_unique<ModelItemCreateSolidProperty>(std::move(name), id);
    case 3: return std::make_unique<ModelItemCreateShellStructure>(std::move(name), id);
    case 4: return std::make_unique<ModelItemCreateSolidStructure>(std::move(name), id);
    case 5: return std::make_unique<ModelItemCreateBoundary>(std::move(name), id);
    case 6: return std::make_unique<ModelItemCreateConstraint>(std::move(name), id);
    case 7: return std::make_unique<ModelItemCreateForce>(std::move(name), id);
    case 8: return std::make_unique<ModelItemCreatePressure>(std::move(name), id);
    case 9: return std::make_unique<ModelItemCreateMpc>(std::move(name), id);
    case 10: return std::make_unique<ModelItemCreateBeamProperty>(std::move(name), id);
    case 11: return std::make_unique<ModelItemCreateBeamStructure>(std::move(name), id);
    case 12: return std::make_unique<ModelItemCreateGravity>(std::move(name), id);
    default: return nullptr;
    }
}

// With the prefix "force_" and the names "Force_1" and "force_3", the result is "force_2": the
// first is taken despite its capital, and the gap before the third is filled. An empty list gives
// "force_1".
std::string DefaultItemName(std::string_view prefix, std::span<const std::string> takenNames) {
    // Folding the names once into a set keeps each try cheap, however many names there are.
    std::unordered_set<std::string> taken;
    taken.reserve(takenNames.size());
    for (const std::string& name : takenNames) taken.insert(FoldAsciiCase(name));
    // At most takenNames.size() candidates can be taken, so the loop ends.
    for (std::size_t n = 1;; ++n) {
        std::string candidate = std::string(prefix) + std::to_string(n);
        // The candidate is folded for the comparison only; the returned name keeps the prefix's
        // own letter case.
        if (!taken.count(FoldAsciiCase(candidate))) return candidate;
    }
}

// Names of all operations count, not only those of the same kind, because a user may have given
// any operation a name that begins with this prefix. Empty slots are skipped.
std::string DefaultMeshItemName(std::string_view prefix, const MeshOperationList& operations) {
    std::vector<std::string> names;
    names.reserve(operations.operations.size());
    for (const auto& op : operations.operations)
        if (op) names.push_back(op->name);
    return DefaultItemName(prefix, names);
}

// Gathers the names in the same way from the model items. The result is not reserved: two calls
// without an insertion or renaming between them return the same name.
std::string DefaultModelItemName(std::string_view prefix, const ModelItemList& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items)
        if (item) names.push_back(item->name);
    return DefaultItemName(prefix, names);
}
