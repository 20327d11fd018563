// Fuzzes the Nastran bulk data reader and the import of what it read into a
// project. Checks what the reader promises whatever the text: positive IDs
// for nodes and elements, finite coordinates, element nodes that are
// positive IDs, names of the maps that the structures, properties and
// couplings refer to, and a project that holds no more than was read.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/ProjectData.h"
#include "importers/ModelImport.h"
#include "importers/nastran/NastranReader.h"

namespace {

// Ends the process when a promise is broken, since a plain return would count as a normal run.
void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        SetLogSink([](LogLevel, const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FemData model;
    ImportMessages messages;
    int calls = 0;
    // The default switches are all true, so every part of the reader is exercised. Progress is
    // answered with true 999 times and then with false, asking the reader to stop.
    ParseNastranBulkDataText(messages, text, model, FemReadSwitches{}, [&calls](int percent, const std::string&) {
        Check(percent >= 0 && percent <= 100);
        return ++calls < 1000;
    });

    // The checks from here on do not look at messages.errors, so they must hold even for a text
    // the reader complained about.
    for (const FemNode& node : model.nodes) {
        Check(node.id > 0);
        Check(std::isfinite(node.x) && std::isfinite(node.y) && std::isfinite(node.z));
    }
    // Only the sign of the node IDs is checked; an element may name a node that was not read.
    for (const FemLineElement& e : model.lineElements) Check(e.id > 0 && e.node1 > 0 && e.node2 > 0);
    for (const FemSurfaceElement& e : model.surfaceElements) {
        Check(e.id > 0 && (e.type == 3 || e.type == 4));
        // For a triangle, slots 0 to 2 must be positive and slot 3 must be -1. The fixed limit of
        // 4 keeps the index inside the array.
        for (int k = 0; k < 4; ++k) Check(k < e.type ? e.nodes[k] > 0 : e.nodes[k] == -1);
    }
    for (const FemVolumeElement& e : model.volumeElements) {
        Check(e.id > 0 && (e.type == 4 || e.type == 6 || e.type == 8));
        for (int k = 0; k < 8; ++k) Check(k < e.type ? e.nodes[k] > 0 : e.nodes[k] == -1);
    }
    // A map holds a key at most once, so a count of 1 simply means that the name resolves.
    for (const auto& [name, property] : model.shellProperties) Check(model.materials.count(property.material) == 1);
    for (const auto& [name, material] : model.solidProperties) Check(model.materials.count(material) == 1);
    for (const auto& [name, property] : model.beamProperties) Check(model.materials.count(property.material) == 1);
    // Each kind of structure is looked up in its own property map and its own kind of set, so a
    // name present only among the volume sets does not satisfy a shell.
    for (const FemShellStructure& s : model.shellStructures)
        Check(model.shellProperties.count(s.property) == 1 && model.surfaceSets.count(s.surfaceSet) == 1);
    for (const FemSolidStructure& s : model.solidStructures)
        Check(model.solidProperties.count(s.property) == 1 && model.volumeSets.count(s.volumeSet) == 1);
    for (const FemBeamStructure& s : model.beamStructures)
        Check(model.beamProperties.count(s.property) == 1 && model.lineSets.count(s.lineSet) == 1);
    // A positive master rules out the default -1, and the slave list must be filled even when
    // slaveSet names a set.
    for (const FemMpc& mpc : model.mpcs) Check(mpc.masterNode > 0 && !mpc.slaveNodes.empty());

    // Comes after the checks because it works on the model itself; checking later would test the
    // merge along with the reader.
    MergeImportedSets(model);
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList operations;
    ModelItemList items;
    ImportTarget target{project, operations, items, [](const std::string&) {}};
    // Both totals are taken before the import receives the model, so they stay independent of what
    // it does there.
    const std::size_t elementCount = model.lineElements.size() + model.surfaceElements.size() + model.volumeElements.size();
    const std::size_t nodeCount = model.nodes.size();
    if (ImportModelItems(target, model, ModelImportChoices{}, "fuzz")) {
        const ElementCounts counts = std::as_const(project).Mesh().CountElements();
        // Upper limits only: the import may bring in fewer nodes or elements than were read, but
        // not more.
        Check(static_cast<std::size_t>(counts[0]) <= nodeCount);
        Check(static_cast<std::size_t>(counts[1]) + counts[2] + counts[3] <= elementCount);
    }
    return 0;
}
