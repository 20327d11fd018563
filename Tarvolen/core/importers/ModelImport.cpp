/*
 * Decides whether a finished read may be merged, renumbers the imported model on request and
 * creates the project's items from it. The report functions turn the reader's messages into log
 * lines and a merge decision. ImportModelItems then checks the ID ranges, rewrites the model's IDs
 * and checks for collisions, all before it creates the first item. After that the order of
 * creation matters, because later items find earlier ones in the project by ID or by their
 * prefixed name.
 */
#include "importers/ModelImport.h"

#include <climits>
#include <cstdint>
#include <exception>
#include <new>
#include <unordered_map>
#include <utility>

#include "document/MeshData.h"
#include "document/ProjectData.h"
#include "items/ModelItems.h"

namespace {

void Append(std::vector<std::string>& to, std::vector<std::string>&& lines) {
    for (std::string& line : lines) to.push_back(std::move(line));
}

// Compares names exactly, letter case included. The result -1 means no match: the property imports
// store it as the material ID, while ImportBeamStructures skips the structure.
template <class Record>
std::int32_t FindDefinitionByName(const DefinitionMap<Record>& map, const std::string& name) {
    for (const auto& [id, record] : map.items)
        if (record.name == name) return id;
    return -1;
}

using IdTable = std::unordered_map<std::int32_t, std::int32_t>;

// An ID missing from the table stays as it is, so a reference to something the model does not
// define keeps the file's number.
void Follow(std::int32_t& id, const IdTable& table) {
    auto it = table.find(id);
    if (it != table.end()) id = it->second;
}

// The last ID is computed in 64 bits so that the test cannot overflow: start 2147483647 fits one
// item (last ID 2147483647) but not two (2147483648).
bool StartFits(int start, std::size_t count, const char* what, const LogLine& log) {
    if (start >= 1 && static_cast<std::int64_t>(start) + static_cast<std::int64_t>(count) - 1 <= INT32_MAX)
        return true;
    if (log)
        log("ERROR: " + std::string(what) + " cannot be renumbered from " + std::to_string(start) +
            ": IDs run from 1 to 2147483647; nothing was imported");
    return false;
}

// Whether the IDs start .. start + count - 1 that a renumbering gives meet an
// ID the project's mesh already holds in that kind; the first such ID is
// named in an error: imported nodes would be taken for the project's (and
// imported elements attach to them), imported elements dropped as doubles.
bool RangeIsFree(const std::vector<std::int32_t>& projectIds, std::int32_t chosenStart, std::int64_t first,
                 std::size_t count, const char* what, const char* kind, const LogLine& log) {
    // With no items the range is empty, and last would lie one below first.
    if (count == 0) return true;
    // Both ends belong to the range: first 101 and count 50 give last 150, so a project ID of 150
    // collides and 151 does not.
    const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
    for (const std::int32_t id : projectIds) {
        if (id < first || id > last) continue;
        if (log)
            log("ERROR: " + std::string(what) + " cannot be renumbered from " + std::to_string(chosenStart) +
                ": the IDs " + std::to_string(first) + " to " + std::to_string(last) + " they would take meet the " + kind + " ID " +
                std::to_string(id) + " of the project; choose a start above the project's IDs. Nothing was imported");
        return false;
    }
    return true;
}

// Materials go first, since the properties look theirs up in the project by prefixed name. When
// the project has no material of that name, the property is still created, with material ID -1.
void ImportMaterialsAndProperties(ImportTarget& target, const FemData& model, const std::string& p, bool materials,
                                  bool properties) {
    if (materials) {
        for (const auto& [name, material] : model.materials) {
            auto item = std::make_unique<ModelItemCreateMaterial>(p + "." + name);
            item->record = material;
            // The copied record carries the name from the file; it must take the item's prefixed
            // name, which the lookups by name search for.
            item->record.name = item->name;
            AddAndApplyModelItem(target, std::move(item));
        }
    }
    if (!properties) return;
    for (const auto& [name, shell] : model.shellProperties) {
        auto item = std::make_unique<ModelItemCreateShellProperty>(p + "." + name);
        item->record.name = item->name;
        item->record.materialId = FindDefinitionByName(target.project.materials, p + "." + shell.material);
        item->record.thickness = shell.thickness;
        AddAndApplyModelItem(target, std::move(item));
    }
    for (const auto& [name, material] : model.solidProperties) {
        auto item = std::make_unique<ModelItemCreateSolidProperty>(p + "." + name);
        item->record.name = item->name;
        item->record.materialId = FindDefinitionByName(target.project.materials, p + "." + material);
        AddAndApplyModelItem(target, std::move(item));
    }
}

// Needs the materials in the project already, as the shell and solid properties do.
void ImportBeamProperties(ImportTarget& target, const FemData& model, const std::string& p) {
    for (const auto& [name, beam] : model.beamProperties) {
        auto item = std::make_unique<ModelItemCreateBeamProperty>(p + "." + name);
        item->record.name = item->name;
        item->record.materialId = FindDefinitionByName(target.project.materials, p + "." + beam.material);
        item->record.outline = beam.section;
        AddAndApplyModelItem(target, std::move(item));
    }
}

// Needs the imported line sets and beam properties in the project, as both are resolved by
// prefixed name. The mesh is only read here, hence the const access.
void ImportBeamStructures(ImportTarget& target, const FemData& model, const std::string& p) {
    for (const FemBeamStructure& beam : model.beamStructures) {
        const std::int32_t setId = FindSetIdByName(std::as_const(target.project).Mesh().lineSets, p + "." + beam.lineSet);
        const std::int32_t propertyId = FindDefinitionByName(target.project.beamProperties, p + "." + beam.property);
        // When both are missing, the warning names only the line set.
        if (setId < 0 || propertyId < 0) {
            if (target.log)
                target.log("WARNING: beam structure '" + p + ".STRUCT_" + beam.lineSet + "' skipped: the project has no " +
                           (setId >= 0 ? "property '" + p + "." + beam.property + "'"
                                       : "line set '" + p + "." + beam.lineSet + "'"));
            continue;
        }
        auto item = std::make_unique<ModelItemCreateBeamStructure>(p + ".STRUCT_" + beam.lineSet);
        item->record.name = item->name;
        item->record.beamPropertyId = propertyId;
        item->record.lineSetId = setId;
        std::copy(beam.yDirection, beam.yDirection + 3, item->record.sectionYDirection);
        AddAndApplyModelItem(target, std::move(item));
    }
}

}  // namespace

// Errors alone do not prevent the merge here; only a cancel does.
ImportReadReport ReportNastranRead(const ImportMessages& messages, bool cancelled) {
    ImportReadReport report;
    Append(report.lines, CappedImportLines(messages.warnings, "WARNING: ", "... and %zu more warning(s)."));
    Append(report.lines, CappedImportLines(messages.errors, "ERROR: ", "... and %zu more error(s)."));
    if (cancelled)
        report.lines.emplace_back(kImportCancelledLine);
    else
        report.merge = true;
    return report;
}

// Takes the lines from ReportNastranRead but withdraws its permission to merge when there is any
// error. A cancelled run gets neither the abort line nor the error box, even if it has errors.
ImportReadReport ReportAbaqusRead(const ImportMessages& messages, bool cancelled) {
    ImportReadReport report = ReportNastranRead(messages, cancelled);
    if (!cancelled && !messages.errors.empty()) {
        report.lines.emplace_back("Import aborted: the file could not be read without errors.");
        report.merge = false;
        report.showErrorBox = true;
    }
    return report;
}

// Both starts are tested before anything is written, so a false result leaves the model unchanged.
bool RenumberImportedIds(FemData& model, const ModelImportChoices& choices, const LogLine& log) {
    const std::size_t elements = model.lineElements.size() + model.surfaceElements.size() + model.volumeElements.size();
    if (choices.renumberNodes && !StartFits(choices.nodeStartId, model.nodes.size(), "Nodes", log)) return false;
    if (choices.renumberElements && !StartFits(choices.elementStartId, elements, "Elements", log)) return false;
    if (choices.renumberNodes) {
        // Maps old to new IDs. Each reference is looked up just once, so old and new ranges may
        // overlap: nodes 1, 2, 3 renumbered from 2 become 2, 3, 4, and a reference to 1 becomes 2
        // without being carried on to 3.
        IdTable table;
        table.reserve(model.nodes.size());
        std::int32_t next = choices.nodeStartId;
        for (FemNode& node : model.nodes) {
            table[node.id] = next;
            node.id = next++;
        }
        for (FemLineElement& e : model.lineElements) {
            Follow(e.node1, table);
            Follow(e.node2, table);
        }
        // Node places holding -1 name no node and must keep that value.
        for (FemSurfaceElement& e : model.surfaceElements)
            for (std::int32_t& n : e.nodes)
                if (n != -1) Follow(n, table);
        for (FemVolumeElement& e : model.volumeElements)
            for (std::int32_t& n : e.nodes)
                if (n != -1) Follow(n, table);
        for (auto& [name, members] : model.vertexSets)
            for (std::int32_t& id : members) Follow(id, table);
        for (FemMpc& mpc : model.mpcs) {
            if (mpc.masterNode != -1) Follow(mpc.masterNode, table);
            for (std::int32_t& id : mpc.slaveNodes) Follow(id, table);
        }
    }
    if (choices.renumberElements) {
        IdTable table;
        table.reserve(elements);
        std::int32_t next = choices.elementStartId;
        // The three kinds share one counter and one table. The order surface, volume, line must
        // match the ranges ImportModelItems tests: from 100, two surface, three volume and one
        // line element get 100-101, 102-104 and 105.
        for (FemSurfaceElement& e : model.surfaceElements) table[e.id] = next, e.id = next++;
        for (FemVolumeElement& e : model.volumeElements) table[e.id] = next, e.id = next++;
        for (FemLineElement& e : model.lineElements) table[e.id] = next, e.id = next++;
        for (auto* sets : {&model.surfaceSets, &model.volumeSets, &model.lineSets})
            for (auto& [name, members] : *sets)
                for (std::int32_t& id : members) Follow(id, table);
        // Only the element ID of each pair changes; the local face number stays.
        for (auto& [name, faces] : model.faceSets)
            for (auto& face : faces) Follow(face.first, table);
    }
    return true;
}

// Returns false when a check refuses the import, before any item exists, or when an exception
// stops it midway. In the second case nothing is rolled back.
bool ImportModelItems(ImportTarget& target, FemData& model, const ModelImportChoices& choices,
                      const std::string& importName) {
    std::string failure;
    try {
        // The ranges a renumbering gives must be free in the project: nodes
        // among its vertex IDs, and each element kind among its own IDs
        // (surface elements are numbered first, then volume, then line).
        const MeshData& mesh = std::as_const(target.project).Mesh();
        // Tested before renumbering, so a refusal leaves the model's IDs as they were read.
        // Without node import the new IDs never enter the project, and the range need not be free.
        if (choices.renumberNodes && choices.importNodes &&
            !RangeIsFree(mesh.vertexIds, choices.nodeStartId, choices.nodeStartId, model.nodes.size(), "Nodes", "node",
                         target.log))
            return false;
        if (choices.renumberElements && choices.importElements) {
            // Each kind's range starts where the previous one ends: start 10 with s = 4 and v = 3
            // gives surface 10-13, volume 14-16 and line from 17.
            const std::size_t s = model.surfaceElements.size(), v = model.volumeElements.size();
            const std::int64_t start = choices.elementStartId;
            // A start that does not fit skips the range tests; RenumberImportedIds then refuses it
            // with its own error line.
            if (start >= 1 && start + static_cast<std::int64_t>(s + v + model.lineElements.size()) - 1 <= INT32_MAX &&
                (!RangeIsFree(mesh.surfaceIds, choices.elementStartId, start, s, "Elements", "surface element",
                              target.log) ||
                 !RangeIsFree(mesh.volumeIds, choices.elementStartId, start + static_cast<std::int64_t>(s), v,
                              "Elements", "volume element", target.log) ||
                 !RangeIsFree(mesh.lineIds, choices.elementStartId, start + static_cast<std::int64_t>(s + v),
                              model.lineElements.size(), "Elements", "line element", target.log)))
                return false;
        }
        if (!RenumberImportedIds(model, choices, target.log)) return false;
        // Runs on the final IDs, so it also covers imports that were not renumbered and collisions
        // between different element kinds, which the ranges above do not compare.
        if (!ImportStaysApartFromProject(model, mesh, choices.importNodes, choices.importElements, target.log))
            return false;
        const std::string& p = importName;
        // Nodes come before elements, whose rows name them by ID, and elements before the sets,
        // whose members are looked up in the project. The test for an empty model avoids a node
        // table without rows.
        if (choices.importNodes && !model.nodes.empty()) ImportNodes(target, model, p);
        if (choices.importElements) ImportElements(target, model, p);
        if (choices.importSets) {
            ImportElementSets(target, model, p);
            ImportFaceSets(target, model, p);
        }
        ImportMaterialsAndProperties(target, model, p, choices.importMaterials, choices.importProperties);
        // Structures refer to sets and properties by name, so they follow both; beam structures
        // wait for the beam properties made in between.
        if (choices.importStructures) ImportStructures(target, model, p);
        if (choices.importProperties) ImportBeamProperties(target, model, p);
        if (choices.importStructures) ImportBeamStructures(target, model, p);
        if (choices.importMpcs) ImportMpcs(target, model, p);
        if (choices.importGravity) ImportGravityLoads(target, model, p);
        return true;
    } catch (const std::bad_alloc&) {
        failure = "not enough memory";
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unexpected failure";
    }
    // Building or writing the line may throw as well, for instance when memory is short; the
    // caller still gets false.
    try {
        if (target.log)
            target.log("ERROR: Import stopped (" + failure + "); the items made until then stay in the project");
    } catch (...) {
    }
    return false;
}
