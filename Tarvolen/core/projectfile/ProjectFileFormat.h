// The .tarvolen container: a 16-byte file header, then chunks, each a tagged
// frame around a payload; inside payloads, records of tagged fields. This
// header holds what every chunk writer and reader shares: the byte encodings,
// the writer primitives with their length placeholders, and the checked value
// readers with the damage accounting of one load.
//
// Byte order is little-endian everywhere (integers two's complement, floats
// IEEE 754). File header: "TARV", int32 format version, int64 length of
// everything after the header. Chunk frame: 4-byte tag, int32 chunk version, int64 payload
// length, payload. Tagged field: uint16 id, uint8 type, value (FieldType).
//
// Writing never reports through return values: the writer remembers its first
// failure (a short write, a failed seek, a value too large for its length
// field) and ignores everything after it; the project writer looks at Failed()
// once at the end.
//
// Reading is forgiving and never trusts a length: every length is checked
// against the bytes left in the frame being read (the file, a chunk, a nested
// record), a value that does not fit counts one damaged block and ends the
// frame, and a read that comes short leaves the value at its default and ends
// the frame too. Counts read from the file only bound loops that also stop at
// the end of the frame, so every turn of such a loop consumes bytes or ends it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace FieldType {
constexpr std::uint8_t End = 0;     // end of record, id written as 0
constexpr std::uint8_t Int = 1;     // int32
constexpr std::uint8_t Byte = 2;    // one byte; booleans 0 or 1
constexpr std::uint8_t Float = 3;   // float32
constexpr std::uint8_t Double = 4;  // float64
constexpr std::uint8_t String = 5;  // uint32 byte count, bytes
constexpr std::uint8_t Blob = 6;    // uint32 byte count, bytes
}  // namespace FieldType

struct FieldHeader {
    std::uint16_t id = 0;
    std::uint8_t type = 0;
};

// A four-letter chunk tag.
struct ChunkTag {
    char text[4] = {0, 0, 0, 0};

    ChunkTag() = default;
    // From a literal such as "PARM".
    constexpr ChunkTag(const char (&literal)[5]) : text{literal[0], literal[1], literal[2], literal[3]} {}
    bool operator==(const ChunkTag& other) const {
        return text[0] == other.text[0] && text[1] == other.text[1] && text[2] == other.text[2] &&
               text[3] == other.text[3];
    }
    std::string_view View() const { return {text, 4}; }
};

inline constexpr std::int64_t kFileHeaderSize = 16;
inline constexpr std::int64_t kChunkFrameSize = 16;
// The format version a file's header declares. Files of version 1 come from
// earlier versions: a "CSUM" chunk there is optional and covers the chunks
// before it. Every other version declares that the file carries a "CSUM"
// chunk as its last chunk, covering the header's magic and version too; such
// a file without a readable checksum is damaged. Version 1 is closed: with no
// sum to vouch for it, such a file is held to what its writers wrote (only
// the chunks this reader knows, each read to its last byte, at most one
// "CSUM" chunk of 8 bytes and nothing after it); anything else is damage,
// so that a later file whose version was set back cannot hide its checksum.
inline constexpr std::int32_t kUncheckedFileFormatVersion = 1;
inline constexpr std::int32_t kFileFormatVersion = 2;
// With the file size unknown, no single length may exceed this.
inline constexpr std::uint64_t kUnknownSizeLengthLimit = 0x10000000;

class ProjectWriter;

// A length still to be written: where its field lies in the output.
struct LengthPlaceholder {
    ProjectWriter* writer = nullptr;
    std::int64_t position = -1;

    // Writes, as an int64 at the placeholder, the number of bytes written
    // after the 8-byte length field; the output goes on where it was.
    void PatchChunkLength() const;
    // The same with a uint32 length field (nested records of type-6 fields).
    // A length above 4,294,967,295 bytes fails the writer.
    void PatchBlobLength() const;
};

// The output of one project file (or of one test buffer): an open binary
// stream written from its current position onwards.
class ProjectWriter {
public:
    explicit ProjectWriter(std::FILE* stream);
    ProjectWriter(const ProjectWriter&) = delete;
    ProjectWriter& operator=(const ProjectWriter&) = delete;

    // ---- Tagged fields ------------------------------------------------------
    void WriteIntField(std::uint16_t id, std::int32_t value);
    void WriteBoolField(std::uint16_t id, std::uint8_t value);  // the byte as given
    void WriteFloatField(std::uint16_t id, float value);
    void WriteDoubleField(std::uint16_t id, double value);
    void WriteStringField(std::uint16_t id, std::string_view value);
    void WriteBlobField(std::uint16_t id, const void* data, std::uint64_t byteCount);
    void WriteStringListField(std::uint16_t id, std::span<const std::string> strings);
    void WriteEndField();
    // Arrays of fixed-size numbers as blobs (the element count times its size).
    void WriteInt32ArrayField(std::uint16_t id, std::span<const std::int32_t> values);
    void WriteFloatArrayField(std::uint16_t id, std::span<const float> values);
    void WriteDoubleArrayField(std::uint16_t id, std::span<const double> values);
    // A nested record or row: id, type 6 and a uint32 placeholder; the caller
    // writes the record's fields and its end field, then patches the blob length.
    LengthPlaceholder BeginNestedField(std::uint16_t id);

    // ---- Untagged values ----------------------------------------------------
    // int32 byte count, then the bytes.
    void WriteRawString(std::string_view value);
    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt64(std::int64_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteUInt8(std::uint8_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    void WriteBytes(const void* data, std::size_t count);

    // The file header with its length placeholder; patch it last.
    LengthPlaceholder WriteFileHeader();
    // Opens a chunk (top-level or nested): tag, version, an 8-byte placeholder.
    LengthPlaceholder BeginChunk(ChunkTag tag, std::int32_t version);

    // Bytes from the start of the stream to the current position.
    std::int64_t Position() const { return position_; }
    // The checksum of the file's content (FileChecksumAdd over every byte
    // written, lengths written back included) from here until EndChecksum.
    void BeginChecksum() { summing_ = true; }
    std::uint64_t EndChecksum();
    bool Failed() const { return failed_; }
    // What failed first; empty while nothing failed.
    const std::string& Error() const { return error_; }
    // Marks the output as failed (the first reason is kept).
    void Fail(const std::string& reason);

private:
    friend struct LengthPlaceholder;
    void PatchLength(std::int64_t at, std::uint64_t value, int size);
    // The field header and a uint32 value length checked against its limit.
    bool WriteLengthHeader(std::uint16_t id, std::uint8_t type, std::uint64_t byteCount, const char* what);
    template <class T>
    void WriteNumberArrayField(std::uint16_t id, std::span<const T> values);

    std::FILE* stream_;
    std::int64_t position_ = 0;
    bool failed_ = false;
    std::string error_;
    // The sum so far, and the word that sequential writes are filling (its
    // index, ~0 for none), added once it is left.
    void SumWritten(const std::uint8_t* bytes, std::size_t count);
    void FlushPendingSum();
    bool summing_ = false;
    std::uint64_t checksum_ = 0;
    std::uint64_t pendingWord_ = 0;
    std::uint64_t pendingIndex_ = ~std::uint64_t{0};
};

// The project file's checksum: the sum, modulo 2^64, of every 8-byte word of
// the file (little-endian, at offsets that are multiples of 8) times an odd
// weight drawn from the word's index; bytes outside the covered range count
// as zeros. A length written back later over its zero placeholder only adds
// its own bytes, so the writer keeps the sum as it goes; any one changed byte
// changes it, and bytes that moved do almost surely. The "CSUM" chunk, last in the file, holds the sum of the
// chunk area before it (older readers pass over it as an unknown chunk).
std::uint64_t FileChecksumAdd(std::uint64_t sum, std::int64_t offset, const std::uint8_t* bytes, std::size_t count);
// The odd weight of the file's 8-byte word at an index.
std::uint64_t FileChecksumWordWeight(std::uint64_t word);

// What one load shares between its readers.
struct LoadState {
    std::int64_t fileSize = 0;      // 0 when unknown
    std::int32_t damagedBlocks = 0;  // values whose length did not fit the bytes left
    std::vector<std::string> relinkedReferenceLines;
    std::int32_t firstOldCopyIndex = -1;  // operation index of the first copy saved in the older form
    // Mesh operation records skipped because this build has no such kind
    // (their names); a save would lose them.
    std::vector<std::string> skippedOperations;
    // Definitions the load could not keep, one text each: records a
    // definition chunk refused, items that came back with their defaults
    // because their record was missing, definitions removed for a missing set.
    std::vector<std::string> droppedDefinitions;
    // Stored task results the load dropped (their arrays disagree), one
    // warning text each (without its "WARNING: "); a save would lose them.
    std::vector<std::string> droppedResults;
    // The "CSUM" chunk: where its frame begins (-1 without one) and the sum it holds.
    std::int64_t checksumChunkAt = -1;
    std::int64_t checksumChunkEnd = -1;  // where its frame ends as its length says
    std::uint64_t storedChecksum = 0;
    // The first place where a version-1 file holds what no writer of that
    // version wrote: "damaged at byte N: ..."; empty when there is none.
    std::string damagedAt;
};

// A chunk frame as read: tag, version, payload length (may be negative in a
// damaged file).
struct ChunkFrame {
    ChunkTag tag;
    std::int32_t version = 0;
    std::int64_t length = 0;
};

// The input of one load: an open binary stream, the load's state, and the
// frame being read (the part of the file the readers may consume: the chunk
// area, a chunk, a nested record).
class ProjectReader {
public:
    // The stream is positioned at offset 0; fileSize 0 means unknown.
    ProjectReader(std::FILE* stream, std::int64_t fileSize);
    ProjectReader(const ProjectReader&) = delete;
    ProjectReader& operator=(const ProjectReader&) = delete;

    LoadState& State() { return state_; }
    const LoadState& State() const { return state_; }

    std::int64_t Position() const { return position_; }
    // End of the frame being read.
    std::int64_t Limit() const { return limit_; }
    bool AtLimit() const { return position_ >= limit_; }
    // Moves to pos (reading there later comes short when pos is at or beyond
    // the frame's end).
    void Seek(std::int64_t pos) { position_ = pos < 0 ? 0 : pos; }
    // Moves count bytes on (saturating at the largest position).
    void Skip(std::uint64_t count);

    // ---- Plain reads: false when the value is not all there (the value keeps
    // what it held, and the reader moves to the end of the frame). ------------
    bool ReadBytes(void* data, std::size_t count);
    bool ReadUInt8(std::uint8_t& value);
    bool ReadUInt16(std::uint16_t& value);
    bool ReadInt32(std::int32_t& value);
    bool ReadUInt32(std::uint32_t& value);
    bool ReadInt64(std::int64_t& value);
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);
    // Appends byteCount bytes to a container of 1-, 4- or 8-byte elements
    // (byteCount a multiple of the element size), growing it only as the
    // bytes arrive, so that a length read from a file of unknown size costs
    // no more memory than the bytes really there. On a short read the
    // container is emptied and the result is false.
    template <class Container>
    bool ReadGrowing(Container& c, std::size_t byteCount) {
        using T = typename Container::value_type;
        constexpr std::size_t kStep = std::size_t{1} << 20;
        static_assert(kStep % sizeof(T) == 0);
        for (std::size_t done = 0; done < byteCount;) {
            const std::size_t n = std::min(kStep, byteCount - done);
            const std::size_t old = c.size();
            c.resize(old + n / sizeof(T));
            if (!ReadBytes(reinterpret_cast<unsigned char*>(c.data()) + old * sizeof(T), n)) {
                c.clear();
                return false;
            }
            done += n;
        }
        return true;
    }
    // The next field header; false at the end of the record and when the
    // header is not all there. The end of a record is written with id 0: a
    // type 0 with another id is a damaged field, counted as one damaged
    // block (the frame ends there).
    bool ReadFieldHeader(FieldHeader& header);
    // The next chunk frame; false when it is not all there.
    bool ReadChunkFrame(ChunkFrame& frame);

    // ---- Checked values -----------------------------------------------------
    // int32 byte count and the bytes; a negative count gives "" (no damage).
    std::string ReadStringValue();
    // The same where a negative count is damage too: false (one damaged
    // block, the frame ends) when the count is negative or does not fit, or
    // when the value is not all there.
    bool ReadCheckedStringValue(std::string& value);
    // uint32 byte count and the bytes (type-5 fields).
    std::string ReadFieldString();
    std::vector<std::uint8_t> ReadBlobValue();
    // A string-list blob; the list is replaced (emptied when the blob's inner
    // counts do not fit it). Reading goes on after the blob.
    void ReadStringListValue(std::vector<std::string>& list);
    // Blobs of 4-byte (int32, float32) and 8-byte (float64) elements: byte
    // count / element size elements, the remaining bytes skipped.
    // byteCount, when given, receives the blob's length (0 when it was not read).
    std::vector<std::int32_t> ReadInt32Array(std::uint64_t* byteCount = nullptr);
    std::vector<float> ReadFloatArray(std::uint64_t* byteCount = nullptr);
    std::vector<double> ReadDoubleArray(std::uint64_t* byteCount = nullptr);
    // Moves past a value of a type; a type above 6 moves to the frame's end.
    void SkipFieldValue(std::uint8_t type);

    // Reads the next length bytes as a frame of their own: body reads within
    // them and cannot read past them; afterwards reading goes on right after
    // them, whatever body consumed. A frame that would reach past the frame
    // holding it is cut at that frame's end (and noted as damage).
    template <class Body>
    void ReadFrame(std::uint64_t length, Body&& body) {
        const std::int64_t end = EnterFrame(length);
        const std::int64_t outer = limit_;
        limit_ = end;
        body();
        limit_ = outer;
        position_ = end;
    }

    // A length-prefixed value (type 5 or 6): the uint32 length, checked as any
    // value length, then body(length) reads the value as a frame of its own.
    // False when the length was not all there or did not fit (one damaged
    // block); body is then not called.
    template <class Body>
    bool ReadNestedValue(Body&& body) {
        std::uint64_t length = 0;
        if (!ReadCheckedLength(length)) return false;
        ReadFrame(length, [&] { body(length); });
        return true;
    }

    // Counts one damaged block and moves to the end of the frame, so that every
    // later read of the frame comes short.
    void CountDamagedBlock();
    // Notes damage of the file's frames (a header or chunk length that does not
    // agree with the file); it is reported as one block when no value was
    // damaged.
    void NoteFrameDamage() { frameDamaged_ = true; }
    // What the load reports: the damaged values, or one block when only the
    // frames were damaged.
    std::int32_t DamagedBlocks() const;

private:
    // The fit check of a length read at the current position: true when it
    // fits the bytes left; otherwise one damaged block (CountDamagedBlock).
    bool FitsOrDamaged(std::uint64_t length);
    // uint32 length, then the fit check; false after a short read or damage.
    bool ReadCheckedLength(std::uint64_t& length);
    std::int64_t EnterFrame(std::uint64_t length);

    std::FILE* stream_;
    std::int64_t streamPosition_ = 0;  // where the stream really is
    std::int64_t position_ = 0;        // where the next read starts
    std::int64_t limit_;
    LoadState state_;
    bool frameDamaged_ = false;
};

// Reads a known field in its fixed encoding, whatever its type byte says; a
// short read leaves the value as it was. Booleans are true when the byte is
// not 0.
bool ReadIntValue(ProjectReader& in, std::int32_t& value);
bool ReadBoolValue(ProjectReader& in, bool& value);
bool ReadDoubleValue(ProjectReader& in, double& value);
// A blob of n float64 values: taken only when it holds n whole values (Whole)
// or is exactly n times 8 bytes long (Exact); otherwise the values stay as
// they were.
enum class FixedLength { Whole, Exact };
void ReadFixedDoubles(ProjectReader& in, double* values, std::size_t n, FixedLength rule);

// Reads the fields of one record up to its end, handing each header to
// field, which reads the value and returns true or returns false to have it
// skipped by its type.
template <class Field>
void ReadRecordFields(ProjectReader& in, Field&& field) {
    FieldHeader header;
    while (in.ReadFieldHeader(header))
        if (!field(header)) in.SkipFieldValue(header.type);
}

// Skips the fields of one record up to its end.
void SkipRecordFields(ProjectReader& in);
