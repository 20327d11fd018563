/*
 * Gives the export writers an output file, element numbers that do not clash across kinds, and
 * small helpers for paths, names, lookups and checks. An output file goes through Open, writing to
 * its stream, then Commit, and write errors are looked for in that last step. ElementNumbering
 * settles surface and volume numbers in its constructor; Take and TakeNew then draw on the same
 * taken_ and highest_, so their results depend on the order of calls.
 */
#include "exporters/ExportCommon.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "document/MeshData.h"

namespace fs = std::filesystem;

namespace {
std::string Text(const std::u8string& s) { return std::string(s.begin(), s.end()); }
}  // namespace

std::string ExportFileName(const std::string& path) { return Text(fs::u8path(path).filename().u8string()); }

bool ReportExportProgress(const ExportProgress& progress, int percent, const std::string& message) {
    return !progress || progress(percent, message);
}

bool ExportOutputFile::Open(const std::string& target) {
    error_.clear();
    if (!file_.Open(target, ".exporting", error_)) return false;
    stream_.Attach(file_.File());
    return true;
}

bool ExportOutputFile::Commit(std::string& error) {
    if (!file_.IsOpen()) {
        error = "Cannot write " + file_.Target();
        return false;
    }
    // Buffered text may reach the disk only now, so the flush has to come before the test. A
    // stream's failure state sticks, so a write that failed earlier also shows here and writers
    // need not test each one.
    stream_.flush();
    if (stream_.fail()) {
        file_.Discard();
        error = "Cannot write " + file_.Target() + " (the disk may be full)";
        return false;
    }
    if (!file_.Commit(error)) return false;
    return true;
}

bool SameExportPath(const std::string& a, const std::string& b) {
    std::error_code ec;
    auto normal = [&](const std::string& p) {
        // weakly_canonical also takes a path whose last parts do not exist yet, as with a target
        // never exported before.
        fs::path path = fs::weakly_canonical(fs::absolute(fs::u8path(p), ec), ec);
        std::string text = Text(path.lexically_normal().u8string());
        // The lambda takes unsigned char because tolower is undefined for negative values, which
        // UTF-8 bytes can be as plain char.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    return normal(a) == normal(b);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
    fs::path p = fs::u8path(path);
    // Only the last extension goes: "wing.v2.bdf" with "inp" becomes "wing.v2.inp".
    p.replace_extension(ext);
    return Text(p.u8string());
}

ElementNumbering::ElementNumbering(const MeshData& mesh) {
    // Line IDs count too, and all kinds are scanned before any number is given, so a new number
    // cannot hit an ID that comes later. With lines {9}, surfaces {1, 2, 2} and volumes {2, 5},
    // highest_ starts at 9, the surfaces become 1, 2, 10 and the volumes 11, 5.
    for (const auto* ids : {&mesh.lineIds, &mesh.surfaceIds, &mesh.volumeIds})
        for (std::int32_t id : *ids) highest_ = std::max<std::int64_t>(highest_, id);
    taken_.reserve(mesh.surfaceIds.size() + mesh.volumeIds.size());
    auto number = [&](const std::vector<std::int32_t>& ids, std::vector<Number>& numbers) {
        numbers.resize(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::int64_t id = ids[i];
            if (id >= 1 && taken_.insert(id).second) {
                numbers[i].value = id;
            } else {
                numbers[i].value = ++highest_;
                numbers[i].renewed = true;
                taken_.insert(highest_);
            }
        }
    };
    number(mesh.surfaceIds, surfaces_);
    number(mesh.volumeIds, volumes_);
}

std::int64_t ElementNumbering::Fixed(std::vector<Number>& numbers, int index) {
    if (index < 0 || index >= static_cast<int>(numbers.size())) return -1;
    Number& n = numbers[static_cast<std::size_t>(index)];
    // Counted on request rather than in the constructor, so Renumbered() covers just the elements
    // an export asked for, and asking twice adds nothing.
    if (n.renewed && !n.counted) {
        n.counted = true;
        ++renumbered_;
    }
    return n.value;
}

std::int64_t ElementNumbering::Surface(int index) { return Fixed(surfaces_, index); }
std::int64_t ElementNumbering::Volume(int index) { return Fixed(volumes_, index); }

std::int64_t ElementNumbering::Take(std::int64_t projectId) {
    // The insert is both the test and the claim: it fails for an ID held by a surface, a volume or
    // an earlier call. Raising highest_ keeps it at or above every member of taken_, which TakeNew
    // relies on.
    if (projectId >= 1 && taken_.insert(projectId).second) {
        highest_ = std::max(highest_, projectId);
        return projectId;
    }
    ++renumbered_;
    return TakeNew();
}

std::int64_t ElementNumbering::TakeNew() {
    ++highest_;
    taken_.insert(highest_);
    return highest_;
}

int SurfaceIndexById::Find(std::int32_t id) {
    // The index is filled once and not refreshed, so surface IDs changed after the first call go
    // unnoticed. emplace leaves an existing key alone, which is how the first of several equal IDs
    // wins.
    if (!built_) {
        index_.reserve(mesh_.surfaceIds.size());
        for (std::size_t i = 0; i < mesh_.surfaceIds.size(); ++i)
            index_.emplace(mesh_.surfaceIds[i], static_cast<int>(i));
        built_ = true;
    }
    const auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
}

std::string CleanLineText(const std::string& text) {
    std::string out = text;
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // be blanked as control characters.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return out;
}

const char* const kMeshIdsMismatch = "The mesh's IDs do not match its elements; replay the mesh and export again";

bool MeshIdsMatchElements(const MeshData& mesh) {
    const Lattisor::ILattisor* library = mesh.library.get();
    return library && library->GetNumberOfVertexElements() == static_cast<int>(mesh.vertexIds.size()) &&
           library->GetNumberOfLineElements() == static_cast<int>(mesh.lineIds.size()) &&
           library->GetNumberOfSurfaceElements() == static_cast<int>(mesh.surfaceIds.size()) &&
           library->GetNumberOfVolumeElements() == static_cast<int>(mesh.volumeIds.size());
}

const GravityDef* ExportedGravity(const ProjectData& project, int id,
                                  const std::function<void(const std::string&)>& warn) {
    const GravityDef* g = FindById(project.gravityLoads, id);
    if (!g) {
        warn("Gravity ID " + std::to_string(id) + " not found, skipped.");
        return nullptr;
    }
    const double* a = g->acceleration;
    // Only an exact zero in all three components is skipped; a tiny acceleration is still
    // exported.
    if (a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0) {
        warn("Gravity load '" + g->name + "' is zero, skipped.");
        return nullptr;
    }
    return g;
}
