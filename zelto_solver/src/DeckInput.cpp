// Reading the files of a deck (see DeckInput.h).
#include "DeckInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zeltosolver {

namespace fs = std::filesystem;

namespace {

// Bytes read at once; a small file is read with a buffer of its own size.
constexpr std::size_t kChunk = 1 << 16;

// strerror() turns an errno value into text, so callers must pass errno as it was right after the
// failing call.
std::string systemText(int code) { return std::strerror(code); }

// The path of an included file: relative names are taken from the folder of
// the including file. "." elements are dropped from the name shown.
std::string includePath(const std::string& includingFile, const std::string& name) {
    const fs::path given(name);
    // With the including file "decks/main.dat", the name "./parts/a.dat" gives
    // "decks/parts/a.dat". An including file without a folder has an empty parent path, so the
    // name stays relative to the working directory. ".." elements are kept and left for the system
    // to resolve.
    const fs::path joined = given.is_absolute() ? given : fs::path(includingFile).parent_path() / given;
    fs::path out;
    for (const fs::path& part : joined)
        if (part != ".") out /= part;
    return out.string();
}

}  // namespace

bool fileIdOf(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

std::string shownText(std::string_view text) {
    constexpr std::size_t kShown = 200;
    // A text of exactly 200 bytes is still shown whole. If a two-byte character occupies bytes 199
    // and 200, the cut moves back from 200 to 199 and drops that character entirely.
    if (text.size() <= kShown) return std::string(text);
    // Never cut before a UTF-8 continuation byte, so the text stays valid.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " characters)";
}

// ---- DeckFile ------------------------------------------------------------------------

DeckFile::~DeckFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string DeckFile::open(const std::string& path) {
    path_ = path;
    // The kind of file is looked at before it is opened: opening a device or a
    // named pipe can block or have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return systemText(errno);
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file (a device, a pipe or a socket)";
    if (std::string reason = openAt(0); !reason.empty()) return reason;
    return "";
}

std::string DeckFile::openAt(long long offset) {
    // The path may have changed since open() looked at it, or while the file was suspended.
    // O_NONBLOCK keeps the call from waiting on a named pipe, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return systemText(errno);
    struct stat st {};
    // fstat() describes the file that was really opened, whatever the path names by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? systemText(code) : "it is not a regular file (a device, a pipe or a socket)";
    }
    const FileId id{st.st_dev, st.st_ino};
    // Offset 0 is the first opening, which fixes the identity and size that later openings are
    // held to.
    if (offset == 0) {
        id_ = id;
        size_ = static_cast<long long>(st.st_size);
    } else if (!(id == id_)) {
        ::close(fd);
        return "the file was replaced while the deck was read";
    }
    if (offset > 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
        // close() may change errno, so the code is saved first.
        const int code = errno;
        ::close(fd);
        return systemText(code);
    }
    fd_ = fd;
    // The size comes from the first opening, so bytes appended since then are not read. With a
    // size of 100000 and an offset of 70000, 30000 bytes remain and the buffer gets that size.
    unread_ = size_ - offset;
    consumed_ = offset;
    // The lower bound of 1 gives an empty file a buffer too.
    buffer_.resize(static_cast<std::size_t>(std::min<long long>(std::max<long long>(unread_, 1), kChunk)));
    // Equal positions mean an empty buffer, so the next nextLine() starts with a read.
    position_ = filled_ = 0;
    return "";
}

// Bytes buffered but not yet handed out are dropped here. Nothing is lost, because consumed_
// counts only bytes given to the caller and resume() reads on from there.
void DeckFile::suspend() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Swapping with an empty vector releases the memory, which clear() would not do.
    std::vector<char>().swap(buffer_);
    position_ = filled_ = 0;
}

std::string DeckFile::resume() {
    if (fd_ >= 0) return "";
    return openAt(consumed_);
}

bool DeckFile::nextLine(std::string& line) {
    line.clear();
    if (fd_ < 0) return false;
    // Tells a last line without a line feed from the end of the file: for "AB\nCD" the second call
    // returns "CD" with true, and the third returns false.
    bool any = false;
    while (true) {
        if (position_ == filled_) {
            if (unread_ <= 0) return any;
            // Capping the request at unread_ keeps reading within the size recorded at opening,
            // even if the file grows.
            const std::size_t want = static_cast<std::size_t>(std::min<long long>(unread_, static_cast<long long>(buffer_.size())));
            ssize_t got;
            do got = ::read(fd_, buffer_.data(), want);
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                failure_ = systemText(errno);
                return false;
            }
            if (got == 0) {  // the file became shorter than it was
                unread_ = 0;
                return any;
            }
            unread_ -= got;
            position_ = 0;
            filled_ = static_cast<std::size_t>(got);
        }
        any = true;
        const char* begin = buffer_.data() + position_;
        const char* end = buffer_.data() + filled_;
        const char* feed = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        const char* stop = feed ? feed : end;
        // A line longer than the buffer is gathered over several rounds of the loop.
        line.append(begin, stop);
        // The line feed counts as consumed though it is not in the line, so consumed_ stands at
        // the start of the next line.
        const std::size_t taken = static_cast<std::size_t>(stop - begin) + (feed ? 1 : 0);
        position_ += taken;
        consumed_ += static_cast<long long>(taken);
        if (feed) return true;
    }
}

// ---- DeckWalk ------------------------------------------------------------------------

struct DeckWalk::Frame {
    std::string name;
    DeckFile file;
    long long lineNumber = 0;
};

// Defined here because destroying the frames needs the complete Frame type, which the header only
// declares.
DeckWalk::DeckWalk() = default;
DeckWalk::~DeckWalk() = default;

std::string DeckWalk::push(const std::string& name) {
    auto frame = std::make_unique<Frame>();
    frame->name = name;
    // The new file is opened before the current one is suspended, so a failed open leaves the
    // stack as it was.
    if (std::string reason = frame->file.open(name); !reason.empty()) return reason;
    if (!frames_.empty()) frames_.back()->file.suspend();
    // files_ and fileNames_ grow together, so equal indexes belong to the same file. A file
    // reached again under another name keeps its first name.
    if (std::find(files_.begin(), files_.end(), frame->file.id()) == files_.end()) {
        files_.push_back(frame->file.id());
        fileNames_.push_back(name);
    }
    frames_.push_back(std::move(frame));
    return "";
}

std::string DeckWalk::start(const std::string& fileName) {
    frames_.clear();
    files_.clear();
    fileNames_.clear();
    includes_ = 0;
    failure_.clear();
    lastFileName_ = fileName;
    lastLineNumber_ = 0;
    if (std::string reason = push(fileName); !reason.empty())
        return "Problem opening " + shownText(fileName) + ": " + reason;
    return "";
}

bool DeckWalk::next(std::string& line) {
    while (!frames_.empty()) {
        Frame& f = *frames_.back();
        if (f.file.nextLine(line)) {
            ++f.lineNumber;
            // A file saved with a UTF-8 byte-order mark starts with it.
            if (f.lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            lastFileName_ = f.name;
            lastLineNumber_ = f.lineNumber;
            return true;
        }
        // nextLine() returns false both at the end and on a failure. Without this check, a read
        // error would pass for the end of the file.
        if (!f.file.failure().empty()) {
            failure_ = "Problem reading " + shownText(f.name) + ": " + f.file.failure();
            return false;
        }
        // Destroys the frame and closes its file, so f must not be used after this.
        frames_.pop_back();
        if (!frames_.empty()) {
            Frame& outer = *frames_.back();
            if (std::string reason = outer.file.resume(); !reason.empty()) {
                failure_ = "Problem reading " + shownText(outer.name) + ": " + reason;
                return false;
            }
        }
    }
    return false;
}

std::string DeckWalk::enter(const std::string& name, bool onceOnly, bool* atLine) {
    *atLine = false;
    // Needs an open frame, so call this only after next() has returned true. The file that gave
    // the line is still the last frame then, even if that was its final line.
    const std::string path = includePath(frames_.back()->name, name);
    FileId id;
    // A path that cannot be reached is not an error yet; push() below fails on it and supplies the
    // reason.
    if (fileIdOf(path, id)) {
        // Suspended frames keep their id, so the whole chain of including files is compared. This
        // comes before the onceOnly test, since an open file is also in files_ and a circle would
        // otherwise count as already read.
        for (const auto& frame : frames_)
            if (frame->file.id() == id) return "Recursive include of " + shownText(path);
        if (onceOnly && std::find(files_.begin(), files_.end(), id) != files_.end()) return "";
    }
    // Includes skipped by onceOnly are not counted. The include numbered kMaxIncludes is still
    // followed, the one after it is refused.
    if (++includes_ > kMaxIncludes) {
        *atLine = true;
        return "INCLUDE of " + shownText(path) + ": the deck includes files more than " + std::to_string(kMaxIncludes) +
               " times in all (a file included twice counts twice); a file that includes another more than once "
               "multiplies the deck";
    }
    if (std::string reason = push(path); !reason.empty()) return "Problem opening " + shownText(path) + ": " + reason;
    return "";
}

// Kept apart from the frames, so the position of the last line stays available after its frame is
// gone.
const std::string& DeckWalk::fileName() const { return lastFileName_; }
long long DeckWalk::lineNumber() const { return lastLineNumber_; }
std::size_t DeckWalk::depth() const { return frames_.size(); }

double DeckWalk::topLevelProgress() const {
    if (frames_.empty()) return 1.0;
    const DeckFile& top = frames_.front()->file;
    // The test on the size avoids dividing by zero for an empty file. With 250 of 1000 bytes
    // consumed the result is 0.25; it stands still while included files are read.
    return top.size() > 0 ? static_cast<double>(top.consumed()) / static_cast<double>(top.size()) : 1.0;
}

}  // namespace zeltosolver
