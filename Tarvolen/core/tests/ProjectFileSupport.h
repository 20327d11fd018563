// Helpers of the project file tests: writing into a byte vector, reading from
// one, building bytes by hand, taking records apart, capturing the log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "document/ProjectData.h"
#include "projectfile/ProjectFileFormat.h"

namespace pft {

using Bytes = std::vector<std::uint8_t>;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A temporary stream holding the bytes, positioned at their start.
inline FilePtr StreamOf(const Bytes& bytes) {
    FilePtr f(std::tmpfile());
    EXPECT_NE(f, nullptr);
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
    }
    std::rewind(f.get());
    return f;
}

inline Bytes ReadAll(std::FILE* f) {
    Bytes bytes;
    std::rewind(f);
    std::uint8_t buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

// What write puts into a fresh stream.
inline Bytes Written(const std::function<void(ProjectWriter&)>& write) {
    FilePtr f(std::tmpfile());
    {
        ProjectWriter out(f.get());
        write(out);
        EXPECT_FALSE(out.Failed()) << out.Error();
    }
    std::fflush(f.get());
    return ReadAll(f.get());
}

// Reads bytes through a reader that knows their size.
struct BytesInput {
    FilePtr file;
    std::unique_ptr<ProjectReader> reader;

    explicit BytesInput(const Bytes& bytes, bool sizeKnown = true)
        : file(StreamOf(bytes)),
          reader(std::make_unique<ProjectReader>(file.get(), sizeKnown ? static_cast<std::int64_t>(bytes.size()) : 0)) {}
    ProjectReader& operator*() { return *reader; }
    ProjectReader* operator->() { return reader.get(); }
};

// Builds bytes by hand, little-endian.
struct ByteBuilder {
    Bytes bytes;

    ByteBuilder& U8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    ByteBuilder& U16(std::uint16_t v) { return Le(v, 2); }
    ByteBuilder& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
    ByteBuilder& U32(std::uint32_t v) { return Le(v, 4); }
    ByteBuilder& I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
    ByteBuilder& F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Le(bits, 8);
    }
    ByteBuilder& Text(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteBuilder& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // Untagged string: int32 count and the bytes.
    ByteBuilder& RawString(std::string_view s) { return I32(static_cast<std::int32_t>(s.size())).Text(s); }
    ByteBuilder& Header(std::uint16_t id, std::uint8_t type) { return U16(id).U8(type); }
    ByteBuilder& IntField(std::uint16_t id, std::int32_t v) { return Header(id, 1).I32(v); }
    ByteBuilder& ByteField(std::uint16_t id, std::uint8_t v) { return Header(id, 2).U8(v); }
    ByteBuilder& DoubleField(std::uint16_t id, double v) { return Header(id, 4).F64(v); }
    ByteBuilder& StringField(std::uint16_t id, std::string_view s) {
        return Header(id, 5).U32(static_cast<std::uint32_t>(s.size())).Text(s);
    }
    ByteBuilder& Doubles(std::uint16_t id, const std::vector<double>& v) {
        Header(id, 6).U32(static_cast<std::uint32_t>(8 * v.size()));
        for (double d : v) F64(d);
        return *this;
    }
    ByteBuilder& Ints(std::uint16_t id, const std::vector<std::int32_t>& v) {
        Header(id, 6).U32(static_cast<std::uint32_t>(4 * v.size()));
        for (std::int32_t i : v) I32(i);
        return *this;
    }
    ByteBuilder& Blob(std::uint16_t id, const Bytes& b) {
        return Header(id, 6).U32(static_cast<std::uint32_t>(b.size())).Raw(b);
    }
    ByteBuilder& End() { return U16(0).U8(0); }
    // A chunk around a payload.
    ByteBuilder& Chunk(std::string_view tag, std::int32_t version, const Bytes& payload) {
        return Text(tag).I32(version).I64(static_cast<std::int64_t>(payload.size())).Raw(payload);
    }
    // A whole file: header with the right length, then the given chunks.
    static Bytes File(const Bytes& chunks) {
        ByteBuilder b;
        b.Text("TARV").I32(1).I64(static_cast<std::int64_t>(chunks.size())).Raw(chunks);
        return b.bytes;
    }
    // The same chunks in a file of the current version, with the checksum
    // chunk that vouches for them.
    static Bytes CheckedFile(const Bytes& chunks) {
        ByteBuilder head;
        head.Text("TARV").I32(kFileFormatVersion);
        std::uint64_t sum = FileChecksumAdd(0, 0, head.bytes.data(), head.bytes.size());
        sum = FileChecksumAdd(sum, kFileHeaderSize, chunks.data(), chunks.size());
        ByteBuilder value;
        value.I64(static_cast<std::int64_t>(sum));
        ByteBuilder area;
        area.Raw(chunks).Chunk("CSUM", 1, value.bytes);
        head.I64(static_cast<std::int64_t>(area.bytes.size())).Raw(area.bytes);
        return head.bytes;
    }

private:
    ByteBuilder& Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
};

// The fields of one record by id, each as its raw value bytes (after the
// type byte; for types 5 and 6 after the length). Reading stops at the end
// field or at the end of the bytes; pos is moved past what was read.
struct ParsedField {
    std::uint8_t type = 0;
    Bytes value;
};
inline std::vector<std::pair<std::uint16_t, ParsedField>> ParseFields(const Bytes& b, std::size_t& pos) {
    std::vector<std::pair<std::uint16_t, ParsedField>> fields;
    auto u = [&](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t{b.at(at + i)} << (8 * i);
        return v;
    };
    while (pos + 3 <= b.size()) {
        const auto id = static_cast<std::uint16_t>(u(pos, 2));
        const std::uint8_t type = b[pos + 2];
        pos += 3;
        if (type == 0) break;
        std::size_t size = 0;
        switch (type) {
        case 1: case 3: size = 4; break;
        case 2: size = 1; break;
        case 4: size = 8; break;
        default:
            size = static_cast<std::size_t>(u(pos, 4));
            pos += 4;
        }
        ParsedField f{type, Bytes(b.begin() + static_cast<std::ptrdiff_t>(pos),
                                  b.begin() + static_cast<std::ptrdiff_t>(pos + size))};
        pos += size;
        fields.emplace_back(id, std::move(f));
    }
    return fields;
}

inline double DoubleAt(const Bytes& b, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{b.at(at + i)} << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}
inline std::int32_t IntAt(const Bytes& b, std::size_t at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= std::uint32_t{b.at(at + i)} << (8 * i);
    return static_cast<std::int32_t>(bits);
}

// Captures every line of the process-wide log while it lives.
class LogCapture {
public:
    LogCapture() {
        previous_ = SetLogSink([this](LogLevel, const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { SetLogSink(previous_); }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines containing the text.
    int Count(std::string_view text) const {
        int n = 0;
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    // Lines that are exactly the text (no prefix, nothing after it).
    int CountExact(std::string_view text) const {
        int n = 0;
        for (const std::string& line : Lines()) n += line == text;
        return n;
    }
    std::string All() const {
        std::string all;
        for (const std::string& line : Lines()) all += line + "\n";
        return all;
    }

private:
    LogSink previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A project with a fresh mesh library object.
inline std::unique_ptr<ProjectData> NewProject() {
    auto project = std::make_unique<ProjectData>();
    project->Mesh().library.reset(Lattisor::CreateLattisor());
    EXPECT_NE(project->Mesh().library, nullptr);
    return project;
}

}  // namespace pft
