// The files a job writes (see OutputFiles.h).
#include "OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zeltosolver {

namespace {

// A bare name such as "run.res" has an empty parent path, which open() would reject, so it becomes
// "."; "out/run.res" gives "out".
std::string folderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Creates "<path>.XXXXXX" exclusively; -1 on failure (errno set).
int createBeside(const std::string& path, std::string& name) {
    name = path + ".XXXXXX";
    // mkostemp overwrites the six X's in place, so `name` then holds the name really created.
    return mkostemp(name.data(), O_CLOEXEC);
}

// The permissions a new file gets: those of the file it replaces, else the
// usual ones of a new file under the process's mask.
void givePermissions(int fd, const std::string& target) {
    // mkostemp creates its file with mode 0600; left so, the renamed result would be closed to
    // other users.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        fchmod(fd, st.st_mode & 07777);
        return;
    }
    // The mask can only be read by setting it, so the second call puts it back. A mask of 022
    // gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

// A rename changes the folder, not the file's data, so the folder needs its own sync for the new
// name to survive a crash.
void syncFolderOf(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // a file system that cannot sync folders has nothing to make durable
    ::close(fd);
}

}  // namespace

std::string outputFileProblem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return path + " is a folder";
        // The mode bits are tested apart from access(), which lets root write even to a 0444 file.
        if (S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0))
            return path + " is read-only: make it writable or remove it to have it replaced";
    }
    std::string probe;
    const int fd = createBeside(path, probe);
    if (fd < 0)
        return "no file can be created in the folder " + folderOf(path) + " of " + path + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return "";
}

ReplacingFile::~ReplacingFile() { discard(); }

std::string ReplacingFile::create(const std::string& target) {
    discard();
    target_ = target;
    if (std::string problem = outputFileProblem(target); !problem.empty()) return problem;
    const int fd = createBeside(target, temporary_);
    if (fd < 0) {
        const int code = errno;
        // Cleared because no file was created: discard() must not unlink the unused name.
        temporary_.clear();
        return "cannot create a file beside " + target + ": " + std::strerror(code);
    }
    givePermissions(fd, target);
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        const int code = errno;
        ::close(fd);
        discard();
        return std::strerror(code);
    }
    return "";
}

// The order matters: fflush hands the buffer to the kernel, fsync puts it on the disk, and only
// then may the rename expose it.
std::string ReplacingFile::commit() {
    if (!stream_) return "the file was not created";
    errno = 0;
    int code = 0;
    // ferror also catches a write that failed earlier, whose errno may be gone; EIO then stands
    // in.
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) code = errno ? errno : EIO;
    if (!code && fsync(fileno(stream_)) != 0) code = errno;
    errno = 0;
    // Closed even after an error, keeping the first error's code.
    if (std::fclose(stream_) != 0 && !code) code = errno ? errno : EIO;
    stream_ = nullptr;
    if (!code) {
        // The target may have been made read-only while the file was written.
        if (std::string problem = outputFileProblem(target_); !problem.empty()) {
            discard();
            return problem;
        }
        // Both names share a folder, so the rename replaces the target in one step.
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) code = errno;
    }
    if (code) {
        discard();
        return std::strerror(code);
    }
    temporary_.clear();
    syncFolderOf(target_);
    return "";
}

// Clearing both members makes repeated calls harmless, as when the destructor follows a commit().
void ReplacingFile::discard() noexcept {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

std::FILE* createScratchFile(const std::string& nearPath, std::string& reason) {
    std::string name;
    const int fd = createBeside(nearPath, name);
    if (fd < 0) {
        reason = "cannot create a file beside " + nearPath + ": " + std::strerror(errno);
        return nullptr;
    }
    ::unlink(name.c_str());
    // The unlinked file's data lives until this descriptor is closed.
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) {
        reason = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace zeltosolver
