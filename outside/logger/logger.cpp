#include "outside/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A new, empty log at `path`: created exclusively under a temporary name
// beside it and renamed over whatever stood at `path`, so that a link there is
// replaced, never written through, and another name of an older file keeps
// its contents. A read-only file or a folder at `path` is refused. Null on
// failure, with the reason in `reason`.
std::FILE* createFresh(const std::string& path, std::string& reason) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            reason = "it is a folder";
            return nullptr;
        }
        if (S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
            reason = "the file is read-only";
            return nullptr;
        }
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file || std::rename(temporary.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        if (file) std::fclose(file);
        else ::close(fd);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    return file;
}

}  // namespace

Logger::Logger(const std::string& file, bool verbose, bool append) : verbose_(verbose) {
    std::string reason;
    if (append) {
        file_ = std::fopen(file.c_str(), "ab");
        if (!file_) reason = std::strerror(errno);
    } else {
        file_ = createFresh(file, reason);
    }
    if (!file_) {
        openFailed = true;
        std::fprintf(stderr, "ERROR: cannot open log file \"%s\" for writing: %s\n", file.c_str(), reason.c_str());
        std::fflush(stderr);
    }
}

Logger::~Logger() {
    std::lock_guard<std::mutex> lock(mutex_);
    endPendingConsoleLine();
    if (file_) std::fclose(file_);
}

void Logger::endPendingConsoleLine() {
    if (consoleLinePending_) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        consoleLinePending_ = false;
    }
}

void Logger::writeLine(const std::string& line, bool toStderr) {
    if (file_) {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
    if (toStderr) {
        endPendingConsoleLine();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    } else if (verbose_) {
        endPendingConsoleLine();
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
    }
}

void Logger::writeLog(const std::string& text, bool newLine, const std::string& /*unused*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (newLine) {
        // A complete line after a redrawn one replaces it on the console.
        if (consoleLinePending_ && verbose_) {
            std::fprintf(stdout, "\r%s\n", text.c_str());
            std::fflush(stdout);
            consoleLinePending_ = false;
            if (file_) {
                std::fwrite(text.data(), 1, text.size(), file_);
                std::fputc('\n', file_);
                std::fflush(file_);
            }
            return;
        }
        writeLine(text, false);
        return;
    }
    if (verbose_) {
        std::fprintf(stdout, "\r%s", text.c_str());
        std::fflush(stdout);
        consoleLinePending_ = true;
    }
}

void Logger::writeLogWarning(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeLine("WARNING: " + text, false);
}

void Logger::writeLogError(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeLine("ERROR: " + text, true);
}

int Logger::errorWithMessage(const std::string& text) {
    writeLogError(text);
    return kErrorExitCode;
}
