// Reading the files of a deck: the top-level file and the files its INCLUDE
// lines name, walked without recursion.
//
// Only regular files are read (a device such as /dev/zero, a named pipe or a
// folder is refused before it is opened for reading, so nothing blocks or
// reads without end), and never more than the size a file had when it was
// opened. A line is read into one buffer that is reused, so the memory of a
// line is a small multiple of its length whatever the file's size.
//
// A file is identified by its device and inode, so that a file reached under
// two names (a link, a "..") is still the same file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeltosolver {

// The device and inode of a file.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// The identity of the file at `path` (links followed); false when it cannot
// be reached.
bool fileIdOf(const std::string& path, FileId& id);

// One regular file, read line by line.
class DeckFile {
public:
    DeckFile() = default;
    ~DeckFile();
    DeckFile(const DeckFile&) = delete;
    DeckFile& operator=(const DeckFile&) = delete;

    // Opens `path` for reading. "" on success, else the reason (the system's
    // text, or that the path is not a regular file).
    std::string open(const std::string& path);
    // Closes the file while another one is read, keeping only the place where
    // reading goes on (so that a deep chain of includes holds neither a
    // descriptor nor a buffer per file); resume() opens it again there. A file
    // that is no longer the one opened first cannot be resumed.
    void suspend();
    std::string resume();
    // The next line without its line feed (a carriage return before it stays);
    // false at the end of the file or on a read failure (see failure()).
    bool nextLine(std::string& line);
    // The reason a read failed, "" when none did.
    const std::string& failure() const { return failure_; }
    const FileId& id() const { return id_; }
    // The size of the file when it was opened, and the bytes consumed so far.
    long long size() const { return size_; }
    long long consumed() const { return consumed_; }

private:
    std::string openAt(long long offset);

    std::string path_;
    int fd_ = -1;
    FileId id_;
    long long size_ = 0;
    long long unread_ = 0;  // bytes of the file not read into the buffer yet
    long long consumed_ = 0;
    std::vector<char> buffer_;
    std::size_t position_ = 0, filled_ = 0;
    std::string failure_;
};

// The walk through a deck: the lines of the top-level file, with the lines of
// an included file in place of the INCLUDE line that named it.
class DeckWalk {
public:
    // At most this many INCLUDE lines are followed in one deck, a file included
    // N times counting N times: thirty files that each include the next twice
    // would otherwise be a deck of a billion files.
    static constexpr long long kMaxIncludes = 100000;

    DeckWalk();
    ~DeckWalk();
    DeckWalk(const DeckWalk&) = delete;
    DeckWalk& operator=(const DeckWalk&) = delete;

    // Opens the top-level file. "" on success, else the reason.
    std::string start(const std::string& fileName);
    // The next line of the deck: from the innermost file still open, going
    // back to the including file at the end of an included one. False at the
    // end of the deck, or when a file could not be read to its end (failure()).
    bool next(std::string& line);
    // Follows an INCLUDE line of the current file: `name` is taken relative to
    // the folder of the current file (or as an absolute path). The next line
    // then comes from the included file. "" on success, else the message for
    // the error at the INCLUDE line (`*atLine` false: a message that stands
    // without the file and line, as the open and include-circle errors do).
    // With `onceOnly`, a file already read is not read again (success).
    std::string enter(const std::string& name, bool onceOnly, bool* atLine);

    // The file of the last line given (as named: the command line's name, or
    // the including file's folder joined with the INCLUDE line's name).
    const std::string& fileName() const;
    // The number of the last line given in its file, from 1.
    long long lineNumber() const;
    // The number of files open: 1 while the lines come from the top-level file.
    std::size_t depth() const;
    // The share of the top-level file read, from 0 to 1.
    double topLevelProgress() const;
    // The reason the last file could not be read to its end ("" when none).
    std::string failure() const { return failure_; }
    // Every file entered, once each, in the order of first entry.
    const std::vector<FileId>& files() const { return files_; }
    const std::vector<std::string>& fileNames() const { return fileNames_; }

private:
    struct Frame;
    std::string push(const std::string& name);

    std::vector<std::unique_ptr<Frame>> frames_;
    std::vector<FileId> files_;
    std::vector<std::string> fileNames_;
    long long includes_ = 0;
    std::string failure_;
    std::string lastFileName_;
    long long lastLineNumber_ = 0;
};

// The text of a deck value in a message: whole when short, else its first
// characters and its length, so that a huge field never floods the log.
std::string shownText(std::string_view text);

}  // namespace zeltosolver
