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

ExportOutputFile::~ExportOutputFile() { Discard(); }

bool ExportOutputFile::Open(const std::string& target) {
    Discard();
    target_ = target;
    temporary_ = target + ".exporting";
    stream_.open(fs::u8path(temporary_), std::ios::out | std::ios::trunc);
    open_ = stream_.is_open();
    return open_;
}

bool ExportOutputFile::Commit(std::string& error) {
    if (!open_) {
        error = "Cannot write " + target_;
        return false;
    }
    stream_.flush();
    const bool written = !stream_.fail();
    stream_.close();
    open_ = false;
    std::error_code ec;
    if (!written || stream_.fail()) {
        fs::remove(fs::u8path(temporary_), ec);
        error = "Cannot write " + target_ + " (the disk may be full)";
        return false;
    }
    fs::rename(fs::u8path(temporary_), fs::u8path(target_), ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(fs::u8path(temporary_), ignored);
        error = "Cannot replace " + target_ + ": " + ec.message();
        return false;
    }
    return true;
}

void ExportOutputFile::Discard() {
    if (!open_) return;
    stream_.close();
    open_ = false;
    std::error_code ec;
    fs::remove(fs::u8path(temporary_), ec);
}

bool SameExportPath(const std::string& a, const std::string& b) {
    std::error_code ec;
    auto normal = [&](const std::string& p) {
        fs::path path = fs::weakly_canonical(fs::absolute(fs::u8path(p), ec), ec);
        std::string text = Text(path.lexically_normal().u8string());
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    return normal(a) == normal(b);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
    fs::path p = fs::u8path(path);
    p.replace_extension(ext);
    return Text(p.u8string());
}

ElementNumbering::ElementNumbering(const MeshData& mesh) {
    for (const auto* ids : {&mesh.lineIds, &mesh.surfaceIds, &mesh.volumeIds})
        for (std::int32_t id : *ids) highest_ = std::max<std::int64_t>(highest_, id);
}

std::int64_t ElementNumbering::Take(std::int64_t projectId) {
    if (projectId >= 1 && !taken_.count(projectId)) {
        taken_.insert(projectId);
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

std::string CleanLineText(const std::string& text) {
    std::string out = text;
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
