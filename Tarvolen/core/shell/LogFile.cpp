/*
 * Keeps one open file and two counters as process-wide state and funnels log texts into them. The
 * stamped roads add their prefix, count where their rules say so, and pass the text to
 * WriteLogFileLine, which splits and stamps it; WriteLogFileText bypasses the stamp. Open has to
 * succeed first, as the writers return early while OutputFile is null.
 */
#include "shell/LogFile.h"

#include <utility>

namespace LogFile {

std::FILE* OutputFile = nullptr;
int ErrorCount = 0;
int WarningCount = 0;

namespace {
// A static inside a function is built on first use, so the clock is ready even for a call made
// during static initialisation.
std::function<std::time_t()>& Clock() {
    static std::function<std::time_t()> clock;
    return clock;
}
}  // namespace

// The earlier file is closed before the new one is tried, so a failed open leaves none. The
// counters are not reset.
bool Open(const std::string& path) {
    Close();
    OutputFile = std::fopen(path.c_str(), "wb");
    return OutputFile != nullptr;
}

void Close() {
    if (OutputFile) std::fclose(OutputFile);
    OutputFile = nullptr;
}

void SetClock(std::function<std::time_t()> clock) { Clock() = std::move(clock); }

}  // namespace LogFile

std::string LogStampNow() {
    const std::time_t now = LogFile::Clock() ? LogFile::Clock()() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The stamp takes 21 characters for a four-digit year, well within the buffer.
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S]", &local);
    return std::string(text, length);
}

// Only text is folded to upper case, so a word with lower case letters would not match them. No
// word boundary is needed: "Errors found" begins with "ERROR".
bool BeginsWithWordIgnoringCase(const std::string& text, const char* word) {
    std::size_t i = 0;
    for (; word[i]; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

void WriteLogFileLine(const std::string& text) {
    std::FILE* file = LogFile::OutputFile;
    if (!file || text.empty()) return;
    const std::string stamp = LogStampNow() + " ";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // "a\n\nb" gives three lines; "a\n" gives two, the second holding just the stamp and its
        // blank.
        const std::string line = stamp + text.substr(start, end == std::string::npos ? end : end - start) + "\n";
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void LogMeshMessage(const std::string& text) {
    if (!LogFile::OutputFile) return;
    // Tested on the bare text, before the "Mesh: " prefix would hide the word.
    if (BeginsWithWordIgnoringCase(text, "ERROR"))
        ++LogFile::ErrorCount;
    else if (BeginsWithWordIgnoringCase(text, "WARNING"))
        ++LogFile::WarningCount;
    WriteLogFileLine("Mesh: " + text);
}

void WriteLogRecord(LogRecordKind kind, const std::string& text) {
    if (!LogFile::OutputFile) return;
    switch (kind) {
        case LogRecordKind::Error:
            ++LogFile::ErrorCount;
            WriteLogFileLine("ERROR: " + text);
            break;
        case LogRecordKind::Warning:
            ++LogFile::WarningCount;
            WriteLogFileLine("WARNING: " + text);
            break;
        case LogRecordKind::Status:
            break;
        case LogRecordKind::Other:
            WriteLogFileLine(text);
            break;
    }
}

void WriteTaskLogLine(const std::string& channelName, const std::string& line) {
    if (!LogFile::OutputFile) return;
    if (BeginsWithWordIgnoringCase(line, "ERROR")) ++LogFile::ErrorCount;
    WriteLogFileLine(channelName + ": " + line);
}

void WriteLogFileText(const std::string& text) {
    std::FILE* file = LogFile::OutputFile;
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}
