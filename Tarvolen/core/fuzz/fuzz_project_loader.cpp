// Fuzzes the project loader: any bytes must load without a crash, a file with
// the project magic must always be opened, and whatever was loaded must be
// written again and read back without damage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/Log.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFile.h"

namespace {

struct Loaded {
    ProjectData project;
    MeshOperationList operations;
    std::set<std::string> groups;
    ModelItemList items;
    ReportPageList pages;
    std::string layout;
    LoadReport report;

    Loaded() { project.Mesh().library.reset(Lattisor::CreateLattisor()); }
    ProjectTrees Trees() { return {{&operations, &groups}, &items}; }

    bool Load(const std::uint8_t* data, std::size_t size) {
        std::vector<std::uint8_t> copy(data, data + size);
        std::FILE* stream = size ? fmemopen(copy.data(), size, "rb") : std::tmpfile();
        if (!stream) std::abort();
        const bool opened = LoadProjectFromStream(stream, layout, pages, project, Trees(), {}, &report);
        std::fclose(stream);
        return opened;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        SetLogSink([](LogLevel, const std::string&) {});
        return true;
    }();
    (void)quiet;

    Loaded first;
    const bool opened = first.Load(data, size);
    const bool isProject = size >= 16 && std::memcmp(data, "TARV", 4) == 0;
    if (opened != isProject) std::abort();
    if (!opened) return 0;

    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    if (!out) std::abort();
    bool written = false;
    {
        ProjectWriter writer(out);
        WriteProject(writer, first.pages, first.layout, first.project, first.Trees(), true);
        written = !writer.Failed();
    }
    std::fclose(out);
    if (!written) std::abort();
    Loaded second;
    const bool reopened = second.Load(reinterpret_cast<const std::uint8_t*>(buffer), length);
    std::free(buffer);
    // Written again, the file is whole: no damage, and its checksum is there
    // and matches.
    if (!reopened || second.report.damagedBlocks != 0 || !second.report.damagedAt.empty() ||
        second.report.checksumMissing || second.report.checksumMismatch)
        std::abort();
    return 0;
}
