// The one road by which the application writes a file that replaces another:
// the project save and every model export. The content goes to a temporary
// beside the target (target + suffix), created afresh and exclusively, never
// through a symbolic link left at that name; it is flushed, synced and only
// then renamed over the target. A writer destroyed before Commit removes its
// temporary, so a failed or cancelled write leaves an existing target as it
// was.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

class SafeFileWriter {
public:
    SafeFileWriter() = default;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    // Creates target + suffix for writing (paths are UTF-8 byte strings). A
    // leftover at the temporary name (a file or a link) is removed first, the
    // name itself and never what a link points to; the new file is created
    // with O_EXCL and O_NOFOLLOW and takes the permissions of the file it
    // replaces. False, with error filled, when it cannot be created.
    bool Open(const std::string& target, const std::string& suffix, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* File() { return file_; }
    const std::string& Target() const { return target_; }
    const std::string& Temporary() const { return temporary_; }

    // Flushes, syncs and closes the temporary and renames it over the target;
    // false, with the temporary removed and the target untouched, when any
    // step fails (error receives why).
    bool Commit(std::string& error);
    // Closes and removes the temporary.
    void Discard();

private:
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
};

// A std::ostream over a SafeFileWriter's file, for writers that stream text.
class SafeFileStream : public std::ostream {
public:
    SafeFileStream() : std::ostream(&buffer_) {}
    void Attach(std::FILE* file) {
        buffer_.file = file;
        clear();
    }

private:
    struct Buffer : std::streambuf {
        std::FILE* file = nullptr;
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
    };
    Buffer buffer_;
};

// Makes the rename of a file in its folder durable; a file system that
// cannot sync folders has nothing to make durable.
void SyncFolderOf(const std::string& path);
