/*
 * Loads files whole into a string, then walks that string as lines and tokens without copying:
 * LineCursor gives trimmed views, SplitTokens cuts a view at blanks, and the two parsers turn a
 * token into a number or refuse it. The views point into the loaded string, so it must outlive
 * them and must not change while they are in use. ProgressReporter takes the byte position of the
 * walk and keeps a refusal, so one false answer ends all later reports. ReservableCount bounds the
 * room set aside for a count that the file itself states.
 */
#include "importers/ReaderText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace import_text {

namespace {

// unique_ptr calls this only for a pointer that is not null, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    // The size is a hint only (a pipe or a growing file reads on to its end).
    std::size_t hint = 0;
    // When seeking fails, as on a pipe, the hint stays 0 and the chunk loop below reads
    // everything. The rewind is needed because reading would otherwise start at the end.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long end = std::ftell(file.get());
        if (end > 0) hint = static_cast<std::size_t>(end);
        std::rewind(file.get());
    }
    text.resize(hint);
    std::size_t used = std::fread(text.data(), 1, hint, file.get());
    text.resize(used);
    // Whatever follows the size taken at the start (a pipe, a growing file).
    char chunk[1 << 16];
    // fread returns 0 both at the end and on an error, so only the ferror test after the loop
    // tells a complete text from a broken one.
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) text.append(chunk, got);
    if (std::ferror(file.get()) != 0) {
        text.clear();
        text.shrink_to_fit();
        return false;
    }
    return true;
}

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
    text.clear();
    // O_NONBLOCK: opening a FIFO does not wait for a writer; a regular file
    // reads as usual.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot be opened";
        return false;
    }
    struct stat st {};
    // The check goes through the open descriptor, not the path, so the file tested is the one read
    // below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "is not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        close(fd);
        error = "is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB";
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    text.resize(size);
    std::size_t used = 0;
    while (used < size) {
        const ssize_t got = read(fd, text.data() + used, size - used);
        // A signal interrupted the call before a byte arrived; used is unchanged, so the same read
        // is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            text.clear();
            error = "cannot be read";
            return false;
        }
        // The file became shorter after fstat. This counts as success, and the final resize cuts
        // off the unread tail.
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    text.resize(used);
    return true;
}

bool ParseInt32(std::string_view token, std::int32_t& value) {
    if (token.empty()) return false;
    const char* first = token.data();
    const char* last = first + token.size();
    // from_chars takes exactly an optional '-' and digits; nothing else.
    const auto [end, ec] = std::from_chars(first, last, value);
    // "12x" stops at the x and fails here, but value already holds 12 by then, so use value only
    // after true.
    return ec == std::errc() && end == last;
}

bool ParseFiniteDouble(std::string_view token, double& value) {
    if (!token.empty() && token.front() == '+') {
        // from_chars takes no leading '+', so it is removed here; without the next test "+-5"
        // would then pass as -5.
        token.remove_prefix(1);
        if (!token.empty() && token.front() == '-') return false;
    }
    if (token.empty()) return false;
    // Only digits, '.', signs and the exponent letters can make a number of
    // fixed or exponent notation: this refuses "inf", "nan" and the like
    // before from_chars would accept them.
    for (char c : token) {
        const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!ok) return false;
    }
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), parsed,
                                           std::chars_format::general);
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(parsed)) return false;
    // Written only after every check, so a refused token leaves the caller's value as it was.
    value = parsed;
    return true;
}

void SplitTokens(std::string_view line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        const std::size_t start = i;
        while (i < n && !IsBlank(line[i])) ++i;
        tokens.push_back(line.substr(start, i - start));
    }
}

bool LineCursor::Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* base = text_.data();
    const void* hit = std::memchr(base + pos_, '\n', text_.size() - pos_);
    std::size_t end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : text_.size();
    std::size_t start = pos_;
    // Moves past the '\n' before the trimming below, which therefore never affects the position.
    // "a\n" gives one line, not a second empty one.
    pos_ = hit ? end + 1 : end;
    ++lineNumber_;
    while (end > start && (base[end - 1] == '\r' || IsBlank(base[end - 1]))) --end;
    while (start < end && IsBlank(base[start])) ++start;
    line = text_.substr(start, end - start);
    return true;
}

bool LineCursor::NextNonBlank(std::string_view& line) {
    while (Next(line))
        if (!line.empty()) return true;
    return false;
}

bool ProgressReporter::Report(std::size_t position, const std::string& message) {
    if (stopped_) return false;
    if (!progress_) return true;
    // The fraction is cut off: 199 of 1000 bytes report 19. The product is formed in long double,
    // as it could overflow size_t.
    const int percent = total_ == 0 ? 100 : static_cast<int>((static_cast<long double>(position) * 100) / total_);
    if (percent == last_) return true;
    return ReportPercent(percent, message);
}

bool ProgressReporter::ReportPercent(int percent, const std::string& message) {
    if (stopped_) return false;
    if (!progress_) return true;
    last_ = percent;
    if (!progress_(percent, message)) stopped_ = true;
    return !stopped_;
}

std::size_t ReservableCount(std::int64_t stated, std::size_t bytesLeft, std::size_t bytesPerRecord) {
    if (stated <= 0) return 0;
    // With 1000 bytes left and 30 per record the cap is 33 + 1 = 34; the extra one covers a partly
    // counted last record. The max avoids a division by zero.
    const std::size_t cap = bytesLeft / std::max<std::size_t>(bytesPerRecord, 1) + 1;
    return std::min(static_cast<std::size_t>(stated), cap);
}

}  // namespace import_text
