#include "outside/logger.h"

#include <cerrno>
#include <cstring>

Logger::Logger(const std::string& file, bool verbose, bool append) : verbose_(verbose) {
    file_ = std::fopen(file.c_str(), append ? "ab" : "wb");
    if (!file_) {
        openFailed = true;
        std::fprintf(stderr, "ERROR: cannot open log file \"%s\" for writing: %s\n", file.c_str(),
                     std::strerror(errno));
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
