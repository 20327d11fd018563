/*
 * Turns the result of a finished Gmsh or .geo read into log lines and then into items of the
 * project. For each format a report function decides from the messages and the cancelled flag
 * whether the import goes on. An import function then changes the FemData in place until its IDs
 * and names fit the project, and adds operations and model items through the ImportTarget. Both
 * import functions run their work inside Guarded, so a failure on the way ends as false instead of
 * an exception.
 */
#include "importers/ImportCommands.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>

#include "document/ProjectData.h"
#include "items/MeshOperations.h"
#include "items/ModelItems.h"
#include "items/SetReferences.h"

const char* const kImportCancelledLine = "Import cancelled by user";

std::string ImportRefusedText(const std::string& fileWords, const std::vector<std::string>& reasons) {
    constexpr std::size_t kShown = 5;
    std::string text = "The " + fileWords + " could not be imported:";
    if (reasons.empty()) return text + "\nSee the log for details.";
    for (std::size_t i = 0; i < reasons.size() && i < kShown; ++i) {
        const std::string& reason = reasons[i];
        // The prefix "ERROR: " has seven characters, so "ERROR: bad node" is shown as "bad node";
        // a reason without it is shown whole.
        text += "\n" + (reason.starts_with("ERROR: ") ? reason.substr(7) : reason);
    }
    // Eight reasons give five lines and "... and 3 more"; exactly five give no such line.
    if (reasons.size() > kShown) text += "\n... and " + std::to_string(reasons.size() - kShown) + " more (see the log).";
    return text;
}

LogLine KeepingErrorLines(LogLine log, std::vector<std::string>& errors) {
    // The returned function owns log but refers to errors, so errors must outlive every copy of
    // it. With an empty log the error lines are still collected.
    return [log = std::move(log), &errors](const std::string& line) {
        if (line.starts_with("ERROR: ")) errors.push_back(line);
        if (log) log(line);
    };
}

namespace {

void Append(std::vector<std::string>& to, std::vector<std::string>&& lines) {
    for (std::string& line : lines) to.push_back(std::move(line));
}

// Runs the creation of an import's items; whatever it throws (memory running
// out in a large import) ends it with an ERROR line instead of reaching the
// command. The items made until then stay in the project, each complete.
template <class Body>
bool Guarded(ImportTarget& target, Body body) {
    std::string failure;
    try {
        // A false from body is passed on without a line here, because the bodies log their own
        // reason before they refuse.
        return body();
    } catch (const std::bad_alloc&) {
        failure = "not enough memory";
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unexpected failure";
    }
    // Building the message allocates and the log may throw as well, above all when memory has just
    // run out. Such a second failure is swallowed, so the caller still gets a plain false.
    try {
        if (target.log)
            target.log("ERROR: Import stopped (" + failure + "); the items made until then stay in the project");
    } catch (...) {
    }
    return false;
}

}  // namespace

// ---- Gmsh ---------------------------------------------------------------------

ImportReadReport ReportGmshRead(const ImportMessages& messages, const FemData& model, bool cancelled) {
    ImportReadReport report;
    // Cancelling outranks the messages: warnings and errors already collected are dropped, and
    // merge and showErrorBox stay false.
    if (cancelled) {
        report.lines.emplace_back(kImportCancelledLine);
        return report;
    }
    Append(report.lines, CappedImportLines(messages.warnings, "WARNING: ", "... and %zu more."));
    Append(report.lines, CappedImportLines(messages.errors, "ERROR: ", "... and %zu more."));
    // A single error stops a Gmsh import even when nodes were read. ReportGeoRead is more lenient.
    if (!messages.errors.empty()) {
        report.lines.emplace_back("Import aborted: the file could not be read without errors.");
        report.showErrorBox = true;
    } else if (model.nodes.empty()) {
        report.lines.emplace_back("Import aborted: the file has no nodes.");
    } else {
        report.merge = true;
    }
    return report;
}

bool MergeGmshImport(ImportTarget& target, FemData& model, const std::string& importName) {
    return Guarded(target, [&] {
        for (const std::string& message : MergeImportedSets(model))
            if (target.log) target.log(message);
        // Must come before the check below, which refuses the very collisions that this step
        // removes by shifting.
        if (!RenumberCollidingIds(model, std::as_const(target.project).Mesh(), target.log)) return false;
        // Still needed when nothing collided: if the file defines nodes 201 to 210 and an element
        // names node 50, that element would attach to node 50 of the project.
        if (!ImportStaysApartFromProject(model, std::as_const(target.project).Mesh(), true, true, target.log))
            return false;
        // The order is fixed: elements look up their nodes in the project by ID, and sets resolve
        // their members against the ID lists that the node and element operations have filled.
        ImportNodes(target, model, importName);
        ImportElements(target, model, importName);
        ImportElementSets(target, model, importName);
        return true;
    });
}

// ---- .geo -----------------------------------------------------------------------

int GeoAeroBoundaryChoice(int selection) { return selection == 0 || selection == 1 || selection == 3 ? selection : 2; }

ImportReadReport ReportGeoRead(const GeoReadResult& result, const FemData& model, bool cancelled, bool failed) {
    ImportReadReport report;
    if (cancelled) {
        report.lines.emplace_back(kImportCancelledLine);
        return report;
    }
    Append(report.lines, CappedImportLines(result.warnings, "WARNING: ", "... and %zu more warning(s)."));
    Append(report.lines, CappedImportLines(result.errors, "ERROR: ", "... and %zu more error(s)."));
    // Errors alone do not stop a .geo import: with three errors and 400 nodes the errors are
    // logged and the import goes on. They abort it when no node was read or failed is set.
    if (!result.errors.empty() && (model.nodes.empty() || failed)) {
        report.lines.emplace_back("Import aborted: no geometry could be read from the file.");
        report.showErrorBox = true;
    } else
        report.merge = true;
    return report;
}

namespace {

// Names of this import's operations, unique ignoring letter case.
class ImportNames {
public:
    // The names the import's node and element operations take or make.
    ImportNames() {
        // These names are lower case already, so they need no folding. A component called "Nodes"
        // then becomes "Nodes_2" and does not clash with the operation for the nodes.
        for (const char* reserved : {"nodes", "surface_elements", "surface_elements.front", "surface_elements.back"})
            keys_.insert(reserved);
    }
    // name, or name + "_2", "_3", ... when it is taken; a line says so.
    std::string Take(const std::string& name, const std::string& importName, const LogLine& log) {
        std::string candidate = name;
        // The insert tests and claims a name in one step. The number is put after the original
        // name, so a third "wing" becomes "wing_3", not "wing_2_3".
        for (long n = 2; !keys_.insert(FoldAsciiCase(candidate)).second; ++n) candidate = name + "_" + std::to_string(n);
        if (candidate != name && log)
            log("Face set '" + importName + "." + name + "' is named '" + importName + "." + candidate +
                "': the name is taken by another item of this import (letter case ignored)");
        return candidate;
    }

private:
    // Folded names without the import name, which is the same for the whole import.
    std::set<std::string> keys_;
};

// Surface element IDs to face entries (side 1) through the project's list of
// surface element IDs; IDs the list does not hold are left out.
std::vector<FaceRef> FacesOf(const std::vector<std::int32_t>& ids,
                             const std::unordered_map<std::int32_t, std::int32_t>& surfaceIndex) {
    std::vector<FaceRef> faces;
    faces.reserve(ids.size());
    for (std::int32_t id : ids) {
        auto it = surfaceIndex.find(id);
        // The entry holds the position in the surface ID list, not the ID. The leading 0 stands
        // for a surface element; ImportFaceSets writes 1 for volume elements.
        if (it != surfaceIndex.end()) faces.push_back({0, it->second, 1});
    }
    return faces;
}

// Adds and runs a face set operation; the id of the face set it made, or -1.
std::int32_t AddFaceSet(ImportTarget& target, const std::string& name, std::vector<FaceRef>&& faces) {
    auto operation = std::make_unique<MeshItemCreateFaceSet>(name);
    operation->faces = std::move(faces);
    // The cast relies on getting back the operation just passed in. It has already run by then, so
    // outputSetId can be read; faces had to be filled before.
    auto* added = static_cast<MeshItemCreateFaceSet*>(AddAndExecuteOperation(target, std::move(operation)));
    return added->outputSetId;
}

void AddBoundary(ImportTarget& target, const std::string& name, std::int32_t faceSetId) {
    // Without a face set there is nothing a boundary could refer to.
    if (faceSetId < 0) return;
    auto item = std::make_unique<ModelItemCreateBoundary>(name);
    item->record.name = name;
    item->record.faceSetId = faceSetId;
    AddAndApplyModelItem(target, std::move(item));
}

std::int64_t Largest(const std::vector<std::int32_t>& ids) {
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
}

// Each step reads what the one before put into the mesh. The false below comes before the first
// item is made; later failures leave as exceptions and are caught by Guarded.
bool CreateGeoItems(ImportTarget& target, FemData& model, const GeoReadResult& result, int aeroBoundaries,
                    const std::string& importName) {
    // 1. Past the project's IDs, on every import. Line, surface and volume
    // elements share one ID space, so all three kinds count.
    {
        const MeshData& mesh = std::as_const(target.project).Mesh();
        // The lower bound 0 keeps negative project IDs from shifting the file's IDs down. With 120
        // as the largest project node, node 1 of the file becomes 121.
        const std::int64_t nodeOffset = std::max<std::int64_t>(Largest(mesh.vertexIds), 0);
        const std::int64_t elementOffset =
            std::max<std::int64_t>({Largest(mesh.lineIds), Largest(mesh.surfaceIds), Largest(mesh.volumeIds), 0});
        // Node references and set members are shifted too, and may exceed the IDs the file
        // defines, so they count towards the largest.
        std::int64_t largestNode = 0, largestElement = 0;
        for (const FemNode& node : model.nodes) largestNode = std::max<std::int64_t>(largestNode, node.id);
        for (const FemSurfaceElement& e : model.surfaceElements) {
            largestElement = std::max<std::int64_t>(largestElement, e.id);
            for (std::int32_t n : e.nodes) largestNode = std::max<std::int64_t>(largestNode, n);
        }
        for (const auto& [name, ids] : model.surfaceSets)
            for (std::int32_t id : ids) largestElement = std::max<std::int64_t>(largestElement, id);
        // Tested in 64 bits before the model is touched. An offset of 2147483000 leaves room for
        // file IDs up to 647.
        if (nodeOffset + largestNode > INT_MAX || elementOffset + largestElement > INT_MAX) {
            if (target.log)
                target.log("ERROR: Import aborted: the IDs of the file cannot be numbered on after the project's "
                           "without passing 2147483647.");
            return false;
        }
        const auto nodeShift = static_cast<std::int32_t>(nodeOffset);
        const auto elementShift = static_cast<std::int32_t>(elementOffset);
        for (FemNode& node : model.nodes) node.id += nodeShift;
        for (FemSurfaceElement& e : model.surfaceElements) {
            e.id += elementShift;
            // -1 means no node and has to stay: shifted by 120 it would name node 119.
            for (std::int32_t& n : e.nodes)
                if (n != -1) n += nodeShift;
        }
        // Unshifted members would pick elements of the project in FacesOf.
        for (auto& [name, ids] : model.surfaceSets)
            for (std::int32_t& id : ids) id += elementShift;
    }

    // 3, 4. Nodes and quadrilaterals.
    if (!model.nodes.empty()) ImportNodes(target, model, importName);
    ImportElements(target, model, importName);  // the reader makes quadrilaterals only

    // 5. One face set per component.
    std::unordered_map<std::int32_t, std::int32_t> surfaceIndex;
    {
        // Read after ImportElements, or the new elements would be missing from the index.
        const std::vector<std::int32_t>& ids = std::as_const(target.project).Mesh().surfaceIds;
        surfaceIndex.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) surfaceIndex[ids[i]] = static_cast<std::int32_t>(i);
    }
    ImportNames names;
    std::vector<std::pair<std::string, std::int32_t>> componentFaceSets;  // full name, face set id
    for (const auto& [component, ids] : model.surfaceSets) {
        // Components claim their names first, so a type or "Entire model" set of the same name
        // gets the suffix.
        const std::string name = importName + "." + names.Take(component, importName, target.log);
        componentFaceSets.emplace_back(name, AddFaceSet(target, name, FacesOf(ids, surfaceIndex)));
    }

    // 6. Face sets and boundaries as asked.
    switch (aeroBoundaries) {
    case 1: {
        std::vector<std::int32_t> all;
        all.reserve(model.surfaceElements.size());
        // Taken from the elements, so those outside any component are included.
        for (const FemSurfaceElement& e : model.surfaceElements) all.push_back(e.id);
        const std::string name = importName + "." + names.Take("Entire model", importName, target.log);
        AddBoundary(target, name, AddFaceSet(target, name, FacesOf(all, surfaceIndex)));
        break;
    }
    case 2: {
        // The set yields each type once, in ascending order.
        std::set<int> digits;
        for (const GeoComponentInfo& component : result.components) digits.insert(component.type);
        for (int digit : digits) {
            std::vector<std::int32_t> ids;
            for (const GeoComponentInfo& component : result.components) {
                if (component.type != digit) continue;
                auto set = model.surfaceSets.find(component.name);
                if (set != model.surfaceSets.end()) ids.insert(ids.end(), set->second.begin(), set->second.end());
            }
            const std::string name =
                importName + "." + names.Take(GeoComponentTypeName(digit), importName, target.log);
            AddBoundary(target, name, AddFaceSet(target, name, FacesOf(ids, surfaceIndex)));
        }
        break;
    }
    case 3:
        // Reuses the face sets of step 5 under their names, already made unique.
        for (const auto& [name, faceSetId] : componentFaceSets) AddBoundary(target, name, faceSetId);
        break;
    default: break;
    }

    // 7.
    if (target.log) {
        char line[200];
        std::snprintf(line, sizeof line, "Geo import complete: %zu nodes, %zu surface elements, %zu component set(s).",
                      model.nodes.size(), model.surfaceElements.size(), model.surfaceSets.size());
        target.log(line);
    }
    return true;
}

}  // namespace

bool ImportGeoModel(ImportTarget& target, FemData& model, const GeoReadResult& result, int aeroBoundaries,
                    const std::string& importName) {
    return Guarded(target, [&] { return CreateGeoItems(target, model, result, aeroBoundaries, importName); });
}
