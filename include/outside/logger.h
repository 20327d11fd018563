// Logger: the console program's output channel. Every line goes to the log file
// (flushed per line) and, while verbose, to the console.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

class Logger {
public:
    // Opens `file` for writing. `append` keeps an existing file's contents;
    // false starts a new file that replaces the one at `file` (a link there
    // is replaced, not written through; a read-only file or a folder there is
    // refused). When the file cannot be opened `openFailed` is set, the reason
    // is written to standard error, and every later error line is written to
    // standard error as well.
    Logger(const std::string& file, bool verbose, bool append);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Set when the log file could not be opened.
    bool openFailed = false;

    // One information text. newLine true writes a complete line. newLine false
    // is a line redrawn in place (a progress bar): it is shown on the console
    // only, and the next complete line replaces it in the file.
    void writeLog(const std::string& text, bool newLine, const std::string& unused);
    // One warning line, written as "WARNING: " + text.
    void writeLogWarning(const std::string& text);
    // One error line, written as "ERROR: " + text; always also on standard error.
    void writeLogError(const std::string& text);
    // Writes text as an error line and returns the exit code of a run that
    // ends on it (kErrorExitCode, never 0).
    int errorWithMessage(const std::string& text);

    static constexpr int kErrorExitCode = 1;

private:
    void writeLine(const std::string& line, bool toStderr);
    void endPendingConsoleLine();

    std::FILE* file_ = nullptr;
    bool verbose_;
    bool consoleLinePending_ = false;
    std::mutex mutex_;
};
