// What the text readers of the importers share: reading a file whole, walking
// its lines and tokens as views into the text, strict number parsing that
// does not depend on the locale, and progress reports that cost nothing when
// the percentage has not moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "importers/FemData.h"

namespace import_text {

// Reads the file at path (in the narrow form the C library opens) into text,
// in binary mode. False when it cannot be opened or read; text is then empty.
bool ReadWholeFile(const std::string& path, std::string& text);

// Reads a regular file of at most maxBytes into text. A device, a pipe, a
// folder or a file larger than maxBytes is refused without reading (a pipe
// is opened without waiting for a writer), and what is read stops at the size
// the file had when opened. False with error filled ("is not a regular
// file", "is larger than ...") when refused or unreadable; text is then
// empty.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

// An integer token: an optional '-' and decimal digits, the whole token,
// within the int32 range.
bool ParseInt32(std::string_view token, std::int32_t& value);

// A real token: a decimal number in fixed or exponent notation with an
// optional leading sign ('+' or '-'), the whole token, read without the
// locale. Infinity, NaN, hexadecimal numbers and values beyond the range of a
// double (including those that would round to zero) fail.
bool ParseFiniteDouble(std::string_view token, double& value);

// Splits line into tokens at blanks and tabs; tokens is cleared first (its
// room is kept, so a reused vector allocates once).
void SplitTokens(std::string_view line, std::vector<std::string_view>& tokens);

// Lines of a text in memory. A line ends at '\n' or at the end of the text;
// leading blanks and tabs and trailing '\r', blanks and tabs are cut off.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // The next line, blank or not; false at the end of the text.
    bool Next(std::string_view& line);
    // The next line that is not blank; false at the end of the text.
    bool NextNonBlank(std::string_view& line);
    bool AtEnd() const { return pos_ >= text_.size(); }
    // Number of the line last read, counting from 1 and counting blank lines.
    std::int64_t LineNumber() const { return lineNumber_; }
    // Bytes consumed so far.
    std::size_t Position() const { return pos_; }
    std::size_t Size() const { return text_.size(); }
    // Bytes not yet consumed.
    std::size_t Remaining() const { return text_.size() - pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::int64_t lineNumber_ = 0;
};

// Calls the progress function only when the whole percentage of the bytes
// consumed has changed since its last call. Stopped() tells whether it has
// answered false.
class ProgressReporter {
public:
    ProgressReporter(const ImportProgress& progress, std::size_t totalBytes)
        : progress_(progress), total_(totalBytes) {}

    // Reports position (bytes consumed) with the message; false when the
    // reader is asked to stop (now or earlier).
    bool Report(std::size_t position, const std::string& message);
    // Reports an explicit percentage, even when it has not changed.
    bool ReportPercent(int percent, const std::string& message);
    bool Stopped() const { return stopped_; }

private:
    const ImportProgress& progress_;
    std::size_t total_;
    int last_ = -1;
    bool stopped_ = false;
};

// How many records a stated count may reserve room for: the count, but no
// more than the bytes left divided by the fewest bytes one record takes, so
// that a count far larger than the file can hold reserves nothing harmful.
std::size_t ReservableCount(std::int64_t stated, std::size_t bytesLeft, std::size_t bytesPerRecord);

}  // namespace import_text
