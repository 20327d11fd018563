/*
 * Writes a file's new content to a temporary and puts it in place with a rename, so that readers
 * of the target see the old content or the new. A caller runs Open, writes through File() or a
 * SafeFileStream, then calls Commit; Discard or the destructor drops an unfinished write. A
 * non-null file_ marks a write in progress.
 */
#include "base/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Code 0 means no system error is known, so the text stands alone.
std::string Reason(const std::string& what, int code) { return code ? what + ": " + std::strerror(code) : what; }
}  // namespace

SafeFileWriter::~SafeFileWriter() { Discard(); }

bool SafeFileWriter::Open(const std::string& target, const std::string& suffix, std::string& error) {
    Discard();
    target_ = target;
    temporary_ = target + suffix;
    // A temporary left by an earlier write that died goes first; unlink
    // removes a link itself, never the file it names.
    struct stat left {};
    if (lstat(temporary_.c_str(), &left) == 0) {
        if (S_ISDIR(left.st_mode)) {
            error = "Cannot create " + temporary_ + ": a folder has that name";
            return false;
        }
        unlink(temporary_.c_str());
    }
    const int fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = Reason("Cannot create " + temporary_, errno);
        return false;
    }
    struct stat st {};
    // The mode given to open is cut by the umask; fchmod then sets the target's exact bits, so a
    // 0664 file stays 0664 under umask 022.
    if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        // Saved first because close and unlink may change errno.
        const int code = errno;
        close(fd);
        unlink(temporary_.c_str());
        error = Reason("Cannot write " + temporary_, code);
        return false;
    }
    return true;
}

bool SafeFileWriter::Commit(std::string& error) {
    if (!file_) {
        error = "Cannot write " + target_;
        return false;
    }
    std::string reason;
    // ferror may report a write that failed earlier; clearing errno keeps an unrelated error out
    // of the message.
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) reason = Reason("Writing " + temporary_ + " failed", errno);
    // Syncing must precede the rename, or a crash could leave the target's name on incomplete
    // data.
    if (reason.empty() && fsync(fileno(file_)) != 0) reason = Reason("Writing " + temporary_ + " failed", errno);
    errno = 0;
    // Runs after a failure too, to release the handle, but keeps the first reason.
    if (std::fclose(file_) != 0 && reason.empty()) reason = Reason("Writing " + temporary_ + " failed", errno);
    file_ = nullptr;
    if (!reason.empty()) {
        unlink(temporary_.c_str());
        error = reason;
        return false;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int code = errno;
        unlink(temporary_.c_str());
        error = Reason("Cannot replace " + target_, code);
        return false;
    }
    SyncFolderOf(target_);
    return true;
}

void SafeFileWriter::Discard() {
    // Commit leaves file_ null, so the destructor then has nothing to remove.
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    unlink(temporary_.c_str());
}

SafeFileStream::Buffer::int_type SafeFileStream::Buffer::overflow(int_type c) {
    // An eof argument carries no character to write, and any result other than eof reports
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (!file || std::fputc(traits_type::to_char_type(c), file) == EOF) return traits_type::eof();
    return c;
}

std::streamsize SafeFileStream::Buffer::xsputn(const char* s, std::streamsize n) {
    if (!file || n <= 0) return 0;
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file));
}

void SyncFolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
