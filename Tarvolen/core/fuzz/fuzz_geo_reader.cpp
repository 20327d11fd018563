// Fuzzes the .geo reader and the .geo import of what it read into a project
// (the first byte chooses the boundaries asked for). Checks what the reader
// promises: nodes and quadrilaterals numbered by position, corners among the
// nodes, finite coordinates, component sets of existing quadrilaterals.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/ProjectData.h"
#include "importers/GeoReader.h"
#include "importers/ImportCommands.h"

namespace {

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
    if (size == 0) return 0;
    const int boundaries = data[0] % 4;
    const GeoReadOptions options{(data[0] & 4) != 0, (data[0] & 8) != 0};
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    FemData model;
    GeoReadResult result;
    ReadGeoText(result, bytes, model, options, [](int percent, const std::string&) {
        Check(percent >= 0 && percent <= 100);
        return true;
    });

    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const FemNode& node = model.nodes[i];
        Check(node.id == static_cast<std::int32_t>(i) + 1);
        Check(std::isfinite(node.x) && std::isfinite(node.y) && std::isfinite(node.z));
    }
    for (std::size_t i = 0; i < model.surfaceElements.size(); ++i) {
        const FemSurfaceElement& e = model.surfaceElements[i];
        Check(e.id == static_cast<std::int32_t>(i) + 1 && e.type == 4);
        for (std::int32_t n : e.nodes) Check(n >= 1 && static_cast<std::size_t>(n) <= model.nodes.size());
    }
    Check(result.components.size() == model.surfaceSets.size());
    for (const auto& [name, ids] : model.surfaceSets)
        for (std::int32_t id : ids) Check(id >= 1 && static_cast<std::size_t>(id) <= model.surfaceElements.size());

    const ImportReadReport report = ReportGeoRead(result, model, false, false);
    if (!report.merge) return 0;
    ProjectData project;
    project.Mesh().library.reset(Lattisor::CreateLattisor());
    MeshOperationList operations;
    ModelItemList items;
    ImportTarget target{project, operations, items, [](const std::string&) {}};
    ImportGeoModel(target, model, result, boundaries, "fuzz");
    Check(static_cast<std::size_t>(std::as_const(project).Mesh().CountElements()[0]) == model.nodes.size());
    return 0;
}
