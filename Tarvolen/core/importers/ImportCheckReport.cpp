/*
 * Turns an import file into a model and that model into plain text, in two separate steps.
 * RunImportCheck picks a reader by extension, lets it fill the model, repairs the set names and
 * hands over the messages. ImportCheck::Report then only reads the finished model, so it can run
 * after the caller has logged the messages and knows its counters. The small helpers above them
 * fix how numbers, ID ranges and set lists are written, which keeps the text the same for the same
 * model.
 */
#include "importers/ImportCheckReport.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "importers/GeoReader.h"
#include "importers/GmshReader.h"
#include "importers/abaqus/AbaqusReader.h"
#include "importers/nastran/NastranReader.h"
#include "importers/ImportMerge.h"
#include "importers/ImportRun.h"

namespace {

// Only '/' separates directories here; a backslash stays part of the name, and a path ending in
// '/' gives an empty name.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes what follows the last dot, so "wing.v2.MSH" gives "msh". A name without a dot gives an
// empty text, which matches no reader. Only A to Z are changed, so the bytes of other UTF-8
// characters stay as they are whatever the locale.
std::string LowerExtension(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos) return {};
    std::string extension = fileName.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// A double as a text stream writes it by default (six significant digits).
std::string Number(double value) { return FormatGeneral(value); }
// For directions and angles, where rounding leaves residue: 3e-17 and -0.0 both print as plain
// zero. Loads and material constants go through Number instead, since a tiny value there may be
// meant.
std::string Snapped(double value) { return FormatGeneral(std::fabs(value) < 1e-12 ? 0.0 : value); }

// Scans the whole list because the elements need not be sorted by ID: 5, 2, 9 gives "2 to 9". Gaps
// in the range are not shown.
template <class Element>
std::string IdRange(const std::vector<Element>& list) {
    // Must come first: on an empty list minmax_element returns end iterators, which may not be
    // dereferenced.
    if (list.empty()) return "none";
    const auto [lo, hi] = std::minmax_element(list.begin(), list.end(),
                                              [](const Element& a, const Element& b) { return a.id < b.id; });
    return std::to_string(lo->id) + " to " + std::to_string(hi->id);
}

// Writes one line per set, with its member count, in the map's own iteration order; an empty map
// adds nothing.
template <class Map>
void SetLines(std::string& out, const char* kind, const Map& sets) {
    for (const auto& [name, members] : sets)
        out += "  " + std::string(kind) + " '" + name + "' (" + std::to_string(members.size()) + ")\n";
}

// A material name that is not in the model answers false, so a structure that refers to one is
// left out of the report.
bool IsOrthotropicMaterial(const FemData& model, const std::string& materialName) {
    auto it = model.materials.find(materialName);
    return it != model.materials.end() && it->second.orthotropic;
}

std::string Vector3(const double v[3]) { return Snapped(v[0]) + ", " + Snapped(v[1]) + ", " + Snapped(v[2]); }

}  // namespace

ImportCheck RunImportCheck(const std::string& path) {
    ImportCheck check;
    check.fileName = FileNameOf(path);
    const std::string extension = LowerExtension(check.fileName);
    ImportMessages messages;
    const ImportProgress noProgress;
    if (extension == "msh") {
        RunReaderGuarded([&] { ReadGmshMesh(messages, path, check.model, noProgress); }, messages);
    } else if (extension == "geo") {
        // The geo reader reports into its own result type, so its messages are moved to the common
        // ones once the guarded call has returned.
        GeoReadResult result;
        RunReaderGuarded([&] { ReadGeoFile(result, path, check.model, GeoReadOptions{}, noProgress); }, result);
        messages.errors = std::move(result.errors);
        messages.warnings = std::move(result.warnings);
    } else if (extension == "bdf" || extension == "nas" || extension == "dat") {
        RunReaderGuarded([&] { ParseNastranBulkData(messages, path, check.model, FemReadSwitches{}, noProgress); },
                         messages);
    } else if (extension == "inp") {
        RunReaderGuarded([&] { ParseAbaqusInput(messages, path, check.model, FemReadSwitches{}, noProgress); },
                         messages);
    } else {
        messages.errors.push_back("Not a Nastran, Abaqus, Geo or Gmsh file: " + path);
    }
    // Runs after every branch, even when the reader reported errors. The guard is given the same
    // messages, so they may be moved into the check only after this call.
    RunReaderGuarded([&] { check.renames = MergeImportedSets(check.model); }, messages);
    check.warnings = std::move(messages.warnings);
    check.errors = std::move(messages.errors);
    return check;
}

// The closing line uses the two arguments, not the sizes of the warnings and errors lists; the
// renames do not appear in the text.
std::string ImportCheck::Report(std::int64_t warningCount, std::int64_t errorCount) const {
    const FemData& m = model;
    std::string out = "Tarvolen import check report\n";
    out += "File: " + fileName + "\n";

    out += "\nMesh\n";
    out += "  nodes: " + std::to_string(m.nodes.size()) + "\n";
    out += "  line elements: " + std::to_string(m.lineElements.size()) + "\n";
    out += "  surface elements: " + std::to_string(m.surfaceElements.size()) + "\n";
    out += "  volume elements: " + std::to_string(m.volumeElements.size()) + "\n";
    std::size_t triangles = 0, quadrilaterals = 0, tetrahedra = 0, prisms = 0, hexahedra = 0;
    // The conditional picks the counter to increment. Type 3 is a triangle and any other type
    // counts as a quadrilateral, so types 3, 4, 3 give 2 and 1, and the counts add up to the
    // number of surface elements.
    for (const FemSurfaceElement& e : m.surfaceElements) (e.type == 3 ? triangles : quadrilaterals)++;
    // Likewise, whatever is neither 4 nor 6 counts as a hexahedron.
    for (const FemVolumeElement& e : m.volumeElements) (e.type == 4 ? tetrahedra : e.type == 6 ? prisms : hexahedra)++;
    out += "  shapes: " + std::to_string(triangles) + " triangles, " + std::to_string(quadrilaterals) +
           " quadrilaterals, " + std::to_string(tetrahedra) + " tetrahedra, " + std::to_string(prisms) + " prisms, " +
           std::to_string(hexahedra) + " hexahedra\n";
    out += "  node IDs: " + IdRange(m.nodes) + "\n";
    out += "  line element IDs: " + IdRange(m.lineElements) + ", surface element IDs: " + IdRange(m.surfaceElements) +
           ", volume element IDs: " + IdRange(m.volumeElements) + "\n";

    // This heading stands even when there are no sets, unlike those of the loads and orthotropic
    // sections, which appear only when they have content.
    out += "\nSets\n";
    SetLines(out, "vertex set", m.vertexSets);
    SetLines(out, "line set", m.lineSets);
    SetLines(out, "surface set", m.surfaceSets);
    SetLines(out, "volume set", m.volumeSets);
    SetLines(out, "face set", m.faceSets);

    out += "\nReferences\n";
    // A beam structure has no name of its own: it is named by its property.
    for (const FemBeamStructure& beam : m.beamStructures)
        out += "  beam structure of '" + beam.property + "': line set '" + beam.lineSet + "'\n";
    for (const FemMpc& mpc : m.mpcs)
        if (!mpc.slaveSet.empty()) out += "  coupling '" + mpc.name + "': vertex set '" + mpc.slaveSet + "'\n";

    if (!m.gravityLoads.empty()) {
        out += "\nLoads\n";
        for (const FemGravity& g : m.gravityLoads)
            out += "  gravity '" + g.name + "': " + Number(g.x) + ", " + Number(g.y) + ", " + Number(g.z) + "\n";
    }

    // Without an orthotropic material no shell or solid below could pass its own test either, so
    // the whole section can be skipped.
    const bool anyOrthotropic = std::any_of(m.materials.begin(), m.materials.end(),
                                            [](const auto& entry) { return entry.second.orthotropic; });
    if (anyOrthotropic) {
        out += "\nOrthotropic\n";
        for (const auto& [name, material] : m.materials) {
            if (!material.orthotropic) continue;
            // Nine values in fixed order: 0 to 2 are E, 3 to 5 nu and 6 to 8 G.
            const double* c = material.orthotropicConstants;
            out += "  material '" + name + "': E " + Number(c[0]) + " " + Number(c[1]) + " " + Number(c[2]) + ", nu " +
                   Number(c[3]) + " " + Number(c[4]) + " " + Number(c[5]) + ", G " + Number(c[6]) + " " +
                   Number(c[7]) + " " + Number(c[8]) + "\n";
        }
        for (const FemShellStructure& shell : m.shellStructures) {
            auto section = m.shellProperties.find(shell.property);
            // The path goes from structure to property to material name; the end test comes first
            // so that a missing property is never dereferenced.
            if (section == m.shellProperties.end() || !IsOrthotropicMaterial(m, section->second.material)) continue;
            out += "  shell structure '" + shell.name + "' on '" + shell.surfaceSet + "': reference direction " +
                   Vector3(shell.referenceDirection) + ", angle " + Snapped(shell.angle) + "\n";
        }
        for (const FemSolidStructure& solid : m.solidStructures) {
            auto section = m.solidProperties.find(solid.property);
            // Here the property maps straight to the material name, with no section record in
            // between as for shells.
            if (section == m.solidProperties.end() || !IsOrthotropicMaterial(m, section->second)) continue;
            out += "  solid structure '" + solid.name + "' on '" + solid.volumeSet + "': axis 1 " + Vector3(solid.axis1) +
                   ", in plane 12 " + Vector3(solid.inPlane12) + "\n";
        }
    }

    out += "\nLog: " + std::to_string(warningCount) + " warnings, " + std::to_string(errorCount) + " errors\n";
    return out;
}
