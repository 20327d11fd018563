// Text output for the file exports: buffered, with exact number formatting,
// written to a temporary file beside the target and renamed over it only when
// complete, so a failed export never leaves a partial file or damages an
// existing one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace Lattisor::detail {

class TextFile {
public:
    // Opens a temporary file in the target's folder; refuses (Refusal) when
    // that is not possible.
    explicit TextFile(const char* path);
    ~TextFile();  // removes the temporary file unless commit() succeeded
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    TextFile& operator<<(std::string_view text);
    TextFile& operator<<(char c);
    TextFile& operator<<(std::int64_t value);
    TextFile& operator<<(int value) { return *this << static_cast<std::int64_t>(value); }
    TextFile& operator<<(std::size_t value) { return *this << static_cast<std::int64_t>(value); }
    // Shortest text that reads back as exactly the same double.
    TextFile& operator<<(double value);

    // Writes everything out, makes it durable and puts it in place of the
    // target; refuses when any step fails.
    void commit();

private:
    void flush();

    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace Lattisor::detail
