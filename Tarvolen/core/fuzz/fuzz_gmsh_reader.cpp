// Fuzzes the Gmsh reader and, when it reads a file without errors, the whole
// import of that file into a project. Checks what a read without errors
// promises: positive tags given once, elements on nodes that were read,
// finite coordinates, sets sorted without repeats.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "document/ProjectData.h"
#include "importers/GmshReader.h"
#include "importers/ImportCommands.h"

namespace {

// Aborts instead of using assert, so the checks also work in builds that define NDEBUG.
void Check(bool ok) {
    if (!ok) std::abort();
}

// The strict comparison covers order and repeats at once: 2, 5, 5 fails at the second 5. Starting
// at 1 lets empty and single-member sets pass.
template <class Map>
void CheckSets(const Map& sets) {
    for (const auto& [name, members] : sets)
        for (std::size_t i = 1; i < members.size(); ++i) Check(members[i - 1] < members[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initialiser runs once per process, so the silent sink is installed on the first
    // input only.
    static const bool quiet = [] {
        SetLogSink([](LogLevel, const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FemData model;
    ImportMessages messages;
    int calls = 0;
    // The 1000th call returns false, which bounds long reads and also exercises the reader's stop
    // path.
    ReadGmshMeshText(messages, text, "fuzz.msh", model, [&calls](int percent, const std::string&) {
        Check(percent >= 0 && percent <= 100);
        return ++calls < 1000;
    });
    if (!messages.errors.empty()) return 0;

    std::unordered_set<std::int32_t> nodes, elements;
    for (const FemNode& node : model.nodes) {
        Check(node.id > 0 && nodes.insert(node.id).second);
        Check(std::isfinite(node.x) && std::isfinite(node.y) && std::isfinite(node.z));
    }
    // Needs the node set filled by the loop above. All three element kinds share the one elements
    // set, so a line and a triangle with the same ID abort.
    auto element = [&](std::int32_t id, const std::int32_t* corners, int count) {
        Check(id > 0 && elements.insert(id).second);
        for (int k = 0; k < count; ++k) Check(nodes.count(corners[k]) > 0);
    };
    for (const FemLineElement& e : model.lineElements) {
        const std::int32_t corners[2] = {e.node1, e.node2};
        element(e.id, corners, 2);
    }
    for (const FemSurfaceElement& e : model.surfaceElements) {
        // The type doubles as the corner count, so it must be checked before it is used to index
        // nodes.
        Check(e.type == 3 || e.type == 4);
        element(e.id, e.nodes, e.type);
    }
    for (const FemVolumeElement& e : model.volumeElements) {
        Check(e.type == 4 || e.type == 6 || e.type == 8);
        element(e.id, e.nodes, e.type);
        // For a wedge, type 6, this looks at slots 6 and 7.
        for (int k = e.type; k < 8; ++k) Check(e.nodes[k] == -1);
    }
    CheckSets(model.vertexSets);
    CheckSets(model.lineSets);
    CheckSets(model.surfaceSets);
    CheckSets(model.volumeSets);

    if (!ReportGmshRead(messages, model, false).merge) return 0;
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList operations;
    ModelItemList items;
    ImportTarget target{project, operations, items, [](const std::string&) {}};
    // Counted before the merge, so the limit below is what the reader delivered, whatever the
    // merge does to the model.
    const std::size_t elementCount = model.lineElements.size() + model.surfaceElements.size() + model.volumeElements.size();
    if (MergeGmshImport(target, model, "fuzz")) {
        const ElementCounts counts = std::as_const(project).Mesh().CountElements();
        // Nodes must arrive in full, while elements only have an upper limit.
        Check(static_cast<std::size_t>(counts[0]) == model.nodes.size());
        Check(static_cast<std::size_t>(counts[1]) + counts[2] + counts[3] <= elementCount);
    }
    return 0;
}
