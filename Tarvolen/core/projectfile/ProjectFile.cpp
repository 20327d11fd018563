#include "projectfile/ProjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <utility>

#include "base/SafeFile.h"
#include "items/MeshOperations.h"
#include "projectfile/ModelFile.h"
#include "projectfile/PageFile.h"
#include "projectfile/TaskFile.h"
#include "document/ProjectData.h"
#include "items/SetReferences.h"

namespace {

// ---- Saving ---------------------------------------------------------------------------

// The file a save writes: the target itself, or the file a symbolic link at
// the target points to (the link stays a link).
std::string SaveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// ---- Loading --------------------------------------------------------------------------

// The sinks of one load (the load's message sink, re-link collection, and the
// sink that drops what a repeated run says again).
class LoadSinks {
public:
    LoadSinks(LoadState& state, const LoadOptions& options) : state_(state), options_(options) {}

    // Every line goes to the log file's loading road; warnings about sets are
    // shown to the user; re-link lines are collected for one summary.
    void Message(const std::string& line) {
        if (options_.meshMessages) options_.meshMessages(line);
        if (line.size() > 8 && line.compare(0, 9, "WARNING: ") == 0 &&
            (line.find("set '") != std::string::npos || line.find(" sets are named '") != std::string::npos)) {
            LogWarning(line.substr(9));
            return;
        }
        CollectRelink(line);
    }

    void CollectRelink(const std::string& line) {
        if (line.find("' re-linked (") != std::string::npos) state_.relinkedReferenceLines.push_back(line);
    }

    LogLine MessageSink() {
        return [this](const std::string& line) { Message(line); };
    }
    LogLine RelinkSink() {
        return [this](const std::string& line) { CollectRelink(line); };
    }
    static LogLine Discard() {
        return [](const std::string&) {};
    }
    void MeshMessage(const std::string& line) const {
        if (options_.meshMessages) options_.meshMessages(line);
    }
    const LoadOptions& Options() const { return options_; }

private:
    LoadState& state_;
    const LoadOptions& options_;
};

// Upgrade of copies saved before copies copied the sub-entities of their set:
// the model items are re-linked against the sets as the first run made them,
// the copies switched to the current behaviour, and the mesh built again.
void ConvertOldCopies(ProjectData& project, const ProjectTrees& trees, const LoadState& state, LoadSinks& sinks) {
    if (trees.modelItems) {
        const LogLine relink = sinks.RelinkSink();
        for (const auto& item : *trees.modelItems)
            if (item->ExecuteModelItem(project, relink)) item->Apply(project, relink);
    }
    MeshOperationList& list = *trees.mesh.operations;
    int converted = 0;
    for (const auto& op : list.operations) {
        auto* transform = dynamic_cast<MeshItemSetTransform*>(op.get());
        if (transform && op->typeCode >= 33 && op->typeCode <= 37 && transform->olderCopyRecord) {
            transform->copySubEntities = true;
            transform->olderCopyRecord = false;
            ++converted;
        }
    }
    project.ClearMesh();
    const LogLine message = sinks.MessageSink();
    const LogLine discard = LoadSinks::Discard();
    for (std::size_t i = 0; i < list.operations.size(); ++i)
        list.operations[i]->ExecuteMeshOperation(
            project, static_cast<std::int64_t>(i) < state.firstOldCopyIndex ? discard : message);
    sinks.MeshMessage(std::to_string(converted) +
                      " copy operation(s) of a project saved before copies copied the sub-entities of their set "
                      "now copy them");
}

// The words of a definition with a missing set in the loader's messages.
const char* DefinitionWord(int kind) { return kind == DefinitionKind::Boundary ? "Boundary" : "Structure"; }

const char* SetWords(int setKind) {
    switch (setKind) {
    case SetKind::Volume: return "volume element set";
    case SetKind::Surface: return "surface element set";
    case SetKind::Line: return "line element set";
    default: return "face set";
    }
}

// Structures and boundaries whose set is missing after the load. When every
// operation ran, the set is gone for good and the definition is removed with a
// warning (and noted as dropped). When an operation failed, the set may be
// one that operation makes: the definition is kept, shown as invalid, with a
// warning that says so, and noted as kept.
void SettleDefinitionsWithMissingSets(ProjectData& project, bool operationsFailed, LoadState& state,
                                      LoadReport& report) {
    for (const DefinitionWithMissingSet& d : FindDefinitionsWithMissingSets(project)) {
        const std::string text = std::string(DefinitionWord(d.kind)) + " '" + d.name + "' (id " +
                                 std::to_string(d.id) + ") references missing " + SetWords(d.setKind) + " " +
                                 std::to_string(d.setId);
        if (operationsFailed) {
            LogWarning(text + " - kept: mesh operations failed while loading, and the set may be one they make.");
            report.keptDefinitions.push_back(d);
            continue;
        }
        LogWarning(text + " - skipped.");
        state.droppedDefinitions.push_back(text + " - skipped.");
        project.RemoveDefinition(d.kind, d.id);
    }
}

// Reads one top-level chunk; false when its tag is none this version knows
// (the chunk is passed over). A chunk whose tree the load leaves out is passed
// over whole.
bool ReadChunk(ProjectReader& in, const ChunkFrame& frame, std::string& layoutText, ReportPageList& pages,
               ProjectData& project, const ProjectTrees& trees, LoadSinks& sinks) {
    const ChunkTag tag = frame.tag;
    if (tag == ChunkTag("PARM")) {
        LoadParameters(in, project);
    } else if (tag == ChunkTag("MSHI")) {
        if (trees.mesh.operations)
            LoadMeshItems(in, project, trees.mesh, {sinks.MessageSink(), sinks.RelinkSink()});
        else
            in.Seek(in.Limit());
    } else if (LoadDefinitionChunk(in, tag, project)) {
    } else if (tag == ChunkTag("MODL")) {
        if (trees.modelItems)
            LoadModelItems(in, project, trees.modelItems, frame.version);
        else
            in.Seek(in.Limit());
    } else if (tag == ChunkTag("TASK")) {
        LoadTaskRecords(in, project, sinks.MessageSink());
    } else if (tag == ChunkTag("PAGE")) {
        LoadPages(in, pages, layoutText, project, sinks.Options().viewFactory);
    } else if (tag == ChunkTag("NLAY")) {
        layoutText = in.ReadStringValue();
    } else if (tag == ChunkTag("DOCS")) {
        LoadDocs(in, pages, project, sinks.Options().viewFactory);
    } else if (tag == ChunkTag("CSUM")) {
        std::int64_t stored = 0;
        const std::int64_t at = in.Position() - kChunkFrameSize;
        if (in.ReadInt64(stored)) {
            in.State().checksumChunkAt = at;
            const std::int64_t payload = at + kChunkFrameSize;
            in.State().checksumChunkEnd = frame.length > std::numeric_limits<std::int64_t>::max() - payload
                                              ? std::numeric_limits<std::int64_t>::max()
                                              : payload + frame.length;
            in.State().storedChecksum = static_cast<std::uint64_t>(stored);
        }
    } else {
        return false;
    }
    return true;
}

// A chunk tag as a message shows it: printable ASCII as it is, other bytes as
// \xNN.
std::string TagText(const ChunkTag& tag) {
    static const char* const hex = "0123456789ABCDEF";
    std::string text;
    for (const char c : tag.text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += hex[b >> 4];
            text += hex[b & 0xF];
        }
    }
    return "'" + text + "'";
}

// A version-1 file has no checksum that vouches for it, so it is held to what
// the writers of version 1 wrote: only the chunks this reader knows, each
// read to its last byte, at most one "CSUM" chunk of 8 bytes and nothing
// after it. Anything else is damage, and the first is named with where it
// lies. (Without these rules, a file of a later version whose version field
// was set back to 1 and whose checksum chunk was hidden by one more damaged
// byte would load as a whole older file.)
class Version1Rules {
public:
    explicit Version1Rules(LoadState& state) : state_(state) {}

    // A chunk frame at `at`, before its payload is read.
    void Frame(std::int64_t at, const ChunkFrame& frame) {
        if (sawChecksum_) Damage(at, "a chunk " + TagText(frame.tag) + " after the checksum chunk");
        if (frame.tag == ChunkTag("CSUM")) {
            sawChecksum_ = true;
            if (frame.length != 8)
                Damage(at, "a checksum chunk of " + std::to_string(frame.length) + " bytes (it has 8)");
        }
    }
    // The same chunk once read: whether its reader knew it and where it
    // stopped, before the chunk's end.
    void Read(std::int64_t at, const ChunkFrame& frame, bool known, std::int64_t stoppedAt, std::int64_t end) {
        if (!known)
            Damage(at, "a chunk " + TagText(frame.tag) + ", which no file of format version 1 holds");
        else if (stoppedAt < end)
            Damage(stoppedAt, std::to_string(end - stoppedAt) + " byte(s) at the end of chunk " + TagText(frame.tag) +
                                  " that belong to none of its records");
    }
    // Bytes at the end of the chunk area too few for a chunk frame.
    void Tail(std::int64_t at, std::int64_t end) {
        if (at < end) Damage(at, std::to_string(end - at) + " byte(s) at the end that make no whole chunk");
    }

private:
    void Damage(std::int64_t at, const std::string& what) {
        if (state_.damagedAt.empty()) state_.damagedAt = "damaged at byte " + std::to_string(at) + ": " + what;
    }
    LoadState& state_;
    bool sawChecksum_ = false;
};

// Whether the chunk area before the "CSUM" chunk (with the header's magic
// and version when coversHeader) sums to what it holds; the bytes are read
// again from the stream.
bool ChecksumMatches(std::FILE* stream, const LoadState& state, bool coversHeader) {
    std::uint64_t sum = 0;
    if (coversHeader) {
        std::uint8_t head[8];
        if (fseeko(stream, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, stream) != sizeof head) return false;
        sum = FileChecksumAdd(sum, 0, head, sizeof head);
    }
    if (fseeko(stream, kFileHeaderSize, SEEK_SET) != 0) return false;
    std::int64_t offset = kFileHeaderSize;
    std::uint8_t buffer[65536];
    while (offset < state.checksumChunkAt) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(sizeof buffer), state.checksumChunkAt - offset));
        const std::size_t got = std::fread(buffer, 1, want, stream);
        if (got != want) return false;
        sum = FileChecksumAdd(sum, offset, buffer, got);
        offset += static_cast<std::int64_t>(got);
    }
    return sum == state.storedChecksum;
}

bool LoadFromStream(std::FILE* stream, std::string& layoutText, ReportPageList& pages, ProjectData& project,
                    const ProjectTrees& trees, const LoadOptions& options, LoadReport* report) {
    if (report) *report = LoadReport{};
    std::int64_t fileSize = 0;
    if (fseeko(stream, 0, SEEK_END) == 0) {
        const auto end = ftello(stream);
        fileSize = end > 0 ? end : 0;
    }
    auto refuse = [&](const std::string& why) {
        if (report) report->failure = why;
        return false;
    };
    if (fseeko(stream, 0, SEEK_SET) != 0) return refuse("it cannot be read");
    layoutText.clear();

    ProjectReader in(stream, fileSize);
    char magic[4];
    std::int32_t version = 0;
    std::int64_t headerLength = 0;
    const bool headerRead = in.ReadBytes(magic, 4) && in.ReadInt32(version) && in.ReadInt64(headerLength);
    if (std::ferror(stream)) return refuse("it cannot be read (" + std::string(std::strerror(errno)) + ")");
    if (!headerRead && fileSize == 0) return refuse("it is empty");
    if (!headerRead || std::memcmp(magic, "TARV", 4) != 0) return refuse("it is not a Tarvolen project file");
    if (report) report->opened = true;

    LoadState& state = in.State();
    LoadSinks sinks(state, options);
    // The header's length of the chunk area should be the rest of the file;
    // chunks beyond a shorter one are not read, and either disagreement means
    // the file is not as it was written.
    if (headerLength < 0) {
        in.NoteFrameDamage();
        headerLength = 0;
    }
    if (fileSize > 0 && headerLength != fileSize - kFileHeaderSize) in.NoteFrameDamage();
    const bool declared = version != kUncheckedFileFormatVersion;
    Version1Rules rules(state);
    in.ReadFrame(static_cast<std::uint64_t>(headerLength), [&] {
        ChunkFrame frame;
        while (!in.AtLimit()) {
            const std::int64_t at = in.Position();
            if (!in.ReadChunkFrame(frame)) {
                if (!declared) rules.Tail(at, in.Limit());
                return;
            }
            if (frame.length < 0) {
                in.NoteFrameDamage();
                return;
            }
            if (!declared) rules.Frame(at, frame);
            in.ReadFrame(static_cast<std::uint64_t>(frame.length), [&] {
                const bool known = ReadChunk(in, frame, layoutText, pages, project, trees, sinks);
                if (!declared) rules.Read(at, frame, known, in.Position(), in.Limit());
            });
        }
    });

    if (trees.mesh.operations && state.firstOldCopyIndex >= 0) ConvertOldCopies(project, trees, state, sinks);

    const LogLine message = sinks.MessageSink();
    WarnDuplicateSetNames(std::as_const(project).Mesh(), message);
    if (trees.modelItems)
        for (const auto& item : *trees.modelItems)
            if (item->ExecuteModelItem(project, message)) item->Apply(project, message);

    LoadReport local;
    LoadReport& result = report ? *report : local;
    if (trees.mesh.operations)
        for (const auto& op : trees.mesh.operations->operations)
            if (op->lastRunFailed) result.failedOperations.push_back(op->name);
    SettleDefinitionsWithMissingSets(project, !result.failedOperations.empty(), state, result);
    result.skippedOperations = state.skippedOperations;
    result.droppedDefinitions = state.droppedDefinitions;
    result.droppedResults = state.droppedResults;

    if (!state.relinkedReferenceLines.empty()) {
        std::string text = std::to_string(state.relinkedReferenceLines.size()) +
                           " set reference(s) were re-linked by the names of their sets, the sets' IDs having "
                           "moved since the project was saved (the project was saved by another build, or an "
                           "operation creates other sets now):";
        for (const std::string& line : state.relinkedReferenceLines) text += "\n" + line;
        LogInfo(text);
    }

    // A file that declares its checksum must end with a readable one; the
    // chunk area ends where the header says (or at the file's end).
    std::int64_t areaEnd = headerLength > std::numeric_limits<std::int64_t>::max() - kFileHeaderSize
                               ? std::numeric_limits<std::int64_t>::max()
                               : kFileHeaderSize + headerLength;
    if (fileSize > 0) areaEnd = std::min(areaEnd, fileSize);
    if (declared && (state.checksumChunkAt < kFileHeaderSize || state.checksumChunkEnd != areaEnd)) {
        result.checksumMissing = true;
        LogError("The project file is damaged: it was saved with a checksum, which is missing or cannot be read, so "
                 "its content cannot be checked. Do not save over the original file.");
    } else if (state.checksumChunkAt >= kFileHeaderSize && !ChecksumMatches(stream, state, declared)) {
        result.checksumMismatch = true;
        LogError("The project file is damaged: its content is not what was saved (the checksum does not match). "
                 "Do not save over the original file.");
    }

    result.damagedAt = state.damagedAt;
    if (!state.damagedAt.empty())
        LogError("The project file is " + state.damagedAt + ". Do not save over the original file.");

    const std::int32_t damaged = in.DamagedBlocks();
    result.damagedBlocks = damaged;
    if (damaged > 0)
        LogError("The project file is damaged or was cut short: " + std::to_string(damaged) +
                 " block(s) of data could not be read. What could be read is loaded. Do not save over the "
                 "original file.");
    return true;
}

}  // namespace

std::string LoadReport::SaveOverWarning() const {
    if (!opened || MayKeepPath()) return {};
    auto names = [](const std::vector<std::string>& list) {
        std::string text;
        const std::size_t shown = std::min<std::size_t>(list.size(), 10);
        for (std::size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + list[i];
        if (list.size() > shown) text += " and " + std::to_string(list.size() - shown) + " more";
        return text;
    };
    std::vector<std::string> parts;
    if (!damagedAt.empty()) parts.push_back("The file is " + damagedAt + ".");
    if (damagedBlocks > 0)
        parts.push_back("The file is damaged or was cut short: " + std::to_string(damagedBlocks) +
                        " block(s) of data could not be read.");
    if (!skippedOperations.empty())
        parts.push_back(std::to_string(skippedOperations.size()) +
                        " mesh operation(s) of a kind this version does not know were skipped: " +
                        names(skippedOperations) + ".");
    if (!failedOperations.empty())
        parts.push_back(std::to_string(failedOperations.size()) + " mesh operation(s) failed to run: " +
                        names(failedOperations) + ".");
    if (!keptDefinitions.empty()) {
        std::vector<std::string> kept;
        for (const DefinitionWithMissingSet& d : keptDefinitions) kept.push_back("'" + d.name + "'");
        parts.push_back(std::to_string(keptDefinitions.size()) +
                        " definition(s) refer to sets that are missing because of that, and are kept as invalid: " +
                        names(kept) + ".");
    }
    if (checksumMismatch)
        parts.push_back("The file's content is not what was saved: its checksum does not match.");
    if (checksumMissing)
        parts.push_back("The file was saved with a checksum, which is missing or cannot be read: its content "
                        "cannot be checked.");
    if (!droppedResults.empty())
        parts.push_back(std::to_string(droppedResults.size()) +
                        " stored task result(s) are damaged and were dropped: " + names(droppedResults) + ".");
    if (!droppedDefinitions.empty())
        parts.push_back(std::to_string(droppedDefinitions.size()) +
                        " definition(s) could not be loaded (see the log): " + names(droppedDefinitions));
    std::string text = "The project was not loaded whole.";
    for (const std::string& part : parts) text += "\n" + part;
    text += "\nSaving it over the original file would lose what could not be loaded.";
    return text;
}

void WriteProject(ProjectWriter& out, const ReportPageList& pages, const std::string& layoutText,
                  const ProjectData& project, const ProjectTrees& trees, bool withResults) {
    // The sum covers the header's magic and version (its length is written
    // back after the sum is taken).
    out.BeginChecksum();
    const LengthPlaceholder header = out.WriteFileHeader();
    SaveParameters(out, project);
    SaveMeshItems(out, trees.mesh);
    SaveDefinitions(out, project);
    SaveModelItems(out, trees.modelItems);

    // The task records, with the results of their last runs unless left out.
    const LengthPlaceholder tasks = out.BeginChunk("TASK", 1);
    SaveTaskRecords(out, project, withResults);
    tasks.PatchChunkLength();

    SavePages(out, pages, layoutText);
    const std::uint64_t checksum = out.EndChecksum();
    const LengthPlaceholder sum = out.BeginChunk("CSUM", 1);
    out.WriteInt64(static_cast<std::int64_t>(checksum));
    sum.PatchChunkLength();
    header.PatchChunkLength();
}

bool SaveProject(const std::string& path, const ReportPageList& pages, const std::string& layoutText,
                 const ProjectData& project, const ProjectTrees& trees, bool withResults, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    const std::string target = SaveTarget(path);
    SafeFileWriter file;
    std::string reason;
    if (!file.Open(target, ".saving", reason)) return fail(reason);
    const std::string& temp = file.Temporary();
    try {
        ProjectWriter out(file.File());
        WriteProject(out, pages, layoutText, project, trees, withResults);
        if (out.Failed()) reason = "Writing " + temp + " failed: " + out.Error();
    } catch (const std::bad_alloc&) {
        reason = "Writing " + temp + " failed: memory ran out";
    } catch (const std::exception& e) {
        reason = "Writing " + temp + " failed: " + e.what();
    }
    if (!reason.empty()) return fail(reason);  // the writer removes its temporary
    if (!file.Commit(reason)) return fail(reason);
    return true;
}

bool LoadProjectFromStream(std::FILE* stream, std::string& layoutText, ReportPageList& pages, ProjectData& project,
                           const ProjectTrees& trees, const LoadOptions& options, LoadReport* report) {
    if (report) *report = LoadReport{};
    if (!stream) return false;
    return LoadFromStream(stream, layoutText, pages, project, trees, options, report);
}

bool LoadProject(const std::string& path, std::string& layoutText, ReportPageList& pages, ProjectData& project,
                 const ProjectTrees& trees, const LoadOptions& options, LoadReport* report) {
    if (report) *report = LoadReport{};
    auto refuse = [&](const std::string& why) {
        if (report) report->failure = why;
        return false;
    };
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return refuse(errno == ENOENT || errno == ENOTDIR ? "it does not exist"
                                                         : "it cannot be reached (" + std::string(std::strerror(errno)) + ")");
    if (S_ISDIR(info.st_mode)) return refuse("it is a folder, not a file");
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return refuse("it cannot be read (" + std::string(std::strerror(errno)) + ")");
    const bool loaded = LoadFromStream(stream, layoutText, pages, project, trees, options, report);
    std::fclose(stream);
    return loaded;
}
