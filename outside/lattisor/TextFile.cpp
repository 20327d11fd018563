/*
 * Collects formatted text in memory and passes it in blocks to a temporary file, which takes the
 * target's name at the end. The number overloads of << pass their digits to the text overload,
 * which flushes before the buffer would pass its limit. A failed write is not reported at once:
 * the first error is kept, later output is dropped, and commit() refuses. commit() must be the
 * last call, since it closes the stream.
 */
#include "TextFile.h"

#include "Mesh.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Lattisor::detail {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The permissions a newly created file gets (0666 less the process's umask);
// read without changing the umask, which other threads may rely on.
mode_t newFileMode() {
    // Used when the status file or its line cannot be read; it gives mode 0644.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

}  // namespace

TextFile::TextFile(const char* path) {
    if (path == nullptr) refuse("the file name is null");
    if (*path == '\0') refuse("the file name is empty");
    path_ = path;
    if (path_.back() == '/') refuse(cat("'", path_, "' names a folder, not a file"));
    // mkstemp fills in the X's. Staying in the target's folder keeps the final rename within one
    // file system.
    temp_ = path_ + ".partial-XXXXXX";
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
        const int error = errno;
        temp_.clear();
        refuse(cat("cannot write '", path_, "': cannot create a file in '", folderOf(path_), "' (",
                   std::strerror(error), ")"));
    }
    ::fchmod(fd, newFileMode());
    file_ = ::fdopen(fd, "w");
    // A throwing constructor runs no destructor, so the descriptor and file are released by hand.
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        refuse(cat("cannot write '", path_, "'"));
    }
    buffer_.reserve(kBufferSize);
}

TextFile::~TextFile() {
    if (file_) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void TextFile::flush() {
    if (!failed_ && !buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        failed_ = true;
        error_ = errno;
    }
    // Cleared after a failure too, so the buffer does not keep growing.
    buffer_.clear();
}

TextFile& TextFile::operator<<(std::string_view text) {
    // A text longer than the limit is still appended whole and leaves with the next flush.
    if (buffer_.size() + text.size() > kBufferSize) flush();
    buffer_.append(text);
    return *this;
}

TextFile& TextFile::operator<<(char c) {
    if (buffer_.size() + 1 > kBufferSize) flush();
    buffer_.push_back(c);
    return *this;
}

TextFile& TextFile::operator<<(std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return *this << std::string_view(text, static_cast<std::size_t>(end - text));
}

TextFile& TextFile::operator<<(double value) {
    // to_chars ignores the locale, so the decimal sign is a point everywhere.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return *this << std::string_view(text, static_cast<std::size_t>(end - text));
}

void TextFile::commit() {
    flush();
    if (!failed_ && std::fflush(file_) != 0) {
        failed_ = true;
        error_ = errno;
    }
    // Data must reach the disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (!failed_ && ::fsync(::fileno(file_)) != 0) {
        failed_ = true;
        error_ = errno;
    }
    const int closed = std::fclose(file_);
    // Cleared before any refusal so that the destructor does not close the stream twice.
    file_ = nullptr;
    if (!failed_ && closed != 0) {
        failed_ = true;
        error_ = errno;
    }
    if (failed_) refuse(cat("cannot write '", path_, "' (", std::strerror(error_), ")"));
    if (::rename(temp_.c_str(), path_.c_str()) != 0)
        refuse(cat("cannot write '", path_, "' (", std::strerror(errno), ")"));
    // Reached only after the rename; until then the destructor still removes the temporary file.
    temp_.clear();
}

}  // namespace Lattisor::detail
