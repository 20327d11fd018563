// The files a job writes, written so that no other file is ever lost.
//
// A file is written under a new name beside its target, created exclusively
// (a link or a file left at that name is never followed nor reused), synced
// to the disk and only then renamed over the target: a failure leaves the
// earlier file as it was and nothing half-written. A target that is a folder
// or read-only is refused, as a file the user protected.
#pragma once

#include <cstdio>
#include <string>

namespace zeltosolver {

// Why a file cannot be written at `path` ("" when it can): the path is a
// folder, the file there is read-only (no write permission for anyone, or
// none for this user), or its folder does not let a new file be created in it
// (tried with a temporary file that is removed at once). The text names the
// path and the cause.
std::string outputFileProblem(const std::string& path);

// A file written beside its target and renamed over it when complete.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file beside `target`. "" on success, else the reason.
    std::string create(const std::string& target);
    std::FILE* stream() const { return stream_; }
    // Flushes, syncs and closes the temporary file and renames it over the
    // target. "" on success; else the reason, and the temporary file is gone.
    std::string commit();
    // Closes and removes the temporary file (nothing when there is none).
    void discard() noexcept;

private:
    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
};

// A scratch file in the folder of `nearPath`, unlinked as soon as it is
// created: it takes no name in the folder and vanishes with its stream. Null
// on failure, with the reason in `reason`.
std::FILE* createScratchFile(const std::string& nearPath, std::string& reason);

}  // namespace zeltosolver
