// The application's log file (--log <file>). Every line the application logs
// also goes here, UTF-8, stamped with the local date and time and flushed at
// once, so the file is complete up to its last line even when the process ends
// abruptly. Lines that report errors and warnings are counted; the counts
// decide the check mode's verdict and appear in its report.
//
// Three roads lead here: the toolkit's log records (WriteLogRecord, called by
// the window layer's log target), the texts of a project load
// (LogMeshMessage) and the lines of the log panel's channels (WriteLogFileLine
// for the General channel, WriteTaskLogLine for a task's channel).
//
// Process-wide state, used on the GUI thread only: the window toolkit hands
// records logged on other threads to the GUI thread, loads report on it, and
// task lines reach the log panel through a timer. Without an open file every
// function here does nothing, counting included.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace LogFile {

// The open log file, or null. Opened and closed only through Open and Close.
extern std::FILE* OutputFile;
// Counted errors and warnings; they only ever rise while the process runs.
extern int ErrorCount;
extern int WarningCount;

// Opens the file at path (UTF-8) for writing, created or truncated, closing a
// file opened before. False when it cannot be opened (then none is open).
bool Open(const std::string& path);
void Close();

// The clock of the stamps (local time of a time_t); tests fix it. An empty
// function restores the system clock.
void SetClock(std::function<std::time_t()> clock);

}  // namespace LogFile

// "[%Y-%m-%d %H:%M:%S]" of the local time now: the stamp of the log file's
// lines and of the log panel's lines.
std::string LogStampNow();

// Writes text (UTF-8) to the log file: split at every line feed, every piece
// (empty ones included) a line of its own that begins with the stamp and a
// blank; one stamp for all lines of the call; each line flushed. An empty text
// writes nothing. Not counted.
void WriteLogFileLine(const std::string& text);

// A text of the project-loading road: counted once as an error when it begins
// with "ERROR", otherwise as a warning when it begins with "WARNING" (letter
// case ignored), and written as "Mesh: " + text.
void LogMeshMessage(const std::string& text);

// The levels of the toolkit's log records as the log file tells them apart.
enum class LogRecordKind { Error, Warning, Status, Other };

// A toolkit log record: an error is counted and written after "ERROR: ", a
// warning after "WARNING: ", a status record is neither counted nor written,
// any other record is written as it is.
void WriteLogRecord(LogRecordKind kind, const std::string& text);

// One line of a task's channel: counted as an error when it begins with
// "ERROR" (letter case ignored; "WARNING" lines are not counted), written as
// channel name + ": " + line.
void WriteTaskLogLine(const std::string& channelName, const std::string& line);

// Writes text as it is, without stamp, and flushes: the check report and
// verdict at the end of a check.
void WriteLogFileText(const std::string& text);

// True when text begins with word (upper case ASCII), letter case ignored.
bool BeginsWithWordIgnoringCase(const std::string& text, const char* word);
