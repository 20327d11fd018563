// Fuzzes the Abaqus input reader on a text in memory (no file, so no include
// is followed). Checks what the reader promises: positive IDs, finite
// coordinates, element records of the kinds the type table gives, sets of
// positive IDs, face numbers of the element kinds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "importers/abaqus/AbaqusReader.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FemData model;
    ImportMessages messages;
    ParseAbaqusText(messages, text, std::string(), model, FemReadSwitches{}, {});
    for (const FemNode& n : model.nodes)
        Check(n.id > 0 && std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    for (const FemLineElement& e : model.lineElements) Check(e.id > 0 && e.node1 > 0 && e.node2 > 0);
    for (const FemSurfaceElement& e : model.surfaceElements) {
        Check(e.id > 0 && (e.type == 3 || e.type == 4));
        for (int i = 0; i < e.type; ++i) Check(e.nodes[i] > 0);
    }
    for (const FemVolumeElement& e : model.volumeElements) {
        Check(e.id > 0 && (e.type == 4 || e.type == 6 || e.type == 8));
        for (int i = 0; i < e.type; ++i) Check(e.nodes[i] > 0);
    }
    for (const auto* sets : {&model.vertexSets, &model.lineSets, &model.surfaceSets, &model.volumeSets})
        for (const auto& [name, ids] : *sets)
            for (const std::int32_t id : ids) Check(id > 0);
    for (const auto& [name, faces] : model.faceSets)
        for (const auto& [id, face] : faces) Check(id > 0 && face >= 1 && face <= 6);
    for (const FemGravity& g : model.gravityLoads) Check(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z));
    return 0;
}
