/*
 * Turns numbers, texts and arrays into the little-endian bytes of a project file and back. Content
 * is written through WriteBytes, which advances the position and feeds the checksum; a length not
 * known in advance is written as zeros and patched once its content is complete. The first write
 * error is kept and makes later writes do nothing. Reading keeps its own position and a limit that
 * no read may cross, and tests a stored length against that limit before using it. Damage found
 * this way is counted and the rest of the frame given up.
 */
#include "projectfile/ProjectFileFormat.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Little-endian encoding of unsigned values of 1 to 8 bytes.
void EncodeLE(std::uint64_t value, std::uint8_t* out, int size) {
    // The least significant byte goes first whatever the host's byte order: 0x0102 in two bytes
    // becomes 02 01.
    for (int i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t DecodeLE(const std::uint8_t* in, int size) {
    std::uint64_t value = 0;
    // The byte is widened to 64 bits before the shift, because shifting a promoted int by 32 or
    // more is undefined.
    for (int i = 0; i < size; ++i) value |= std::uint64_t{in[i]} << (8 * i);
    return value;
}

std::string SystemError(const char* what) {
    // Taken first, since building the strings may change errno. A value of 0 leaves the message
    // without a cause.
    const int code = errno;
    return std::string(what) + (code ? std::string(": ") + std::strerror(code) : std::string());
}

// Element arrays: encoded through a small buffer so that a large array costs
// no second copy of itself.
template <class T>
void WriteElements(ProjectWriter& out, std::span<const T> values) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    // 2500 values go out as batches of 1024, 1024 and 452 elements.
    constexpr std::size_t kBatch = 1024;
    std::uint8_t buffer[kBatch * sizeof(T)];
    for (std::size_t start = 0; start < values.size(); start += kBatch) {
        const std::size_t n = std::min(kBatch, values.size() - start);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t bits = 0;
            if constexpr (sizeof(T) == 4) {
                bits = std::bit_cast<std::uint32_t>(values[start + i]);
            } else {
                bits = std::bit_cast<std::uint64_t>(values[start + i]);
            }
            EncodeLE(bits, buffer + i * sizeof(T), sizeof(T));
        }
        out.WriteBytes(buffer, n * sizeof(T));
    }
}

}  // namespace

// ---- Writer -------------------------------------------------------------------

ProjectWriter::ProjectWriter(std::FILE* stream) : stream_(stream) {
    // The stream may already stand behind its start. A null stream, or one that cannot tell its
    // position, fails the writer at once, because patching lengths depends on seeking.
    const auto at = stream_ ? ftello(stream_) : -1;
    if (at < 0) {
        Fail(SystemError("the output cannot be positioned"));
        return;
    }
    position_ = at;
}

void ProjectWriter::Fail(const std::string& reason) {
    // Later failures are mostly consequences of the first one, so its reason is not overwritten.
    if (failed_) return;
    failed_ = true;
    error_ = reason;
}

namespace {

// The count (1 to 8) bytes as the low part of a little-endian word.
std::uint64_t LittleEndianWord(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // With fewer than 8 bytes the upper part keeps its zeros: the bytes 01 02 give 0x0201.
        std::memcpy(&word, bytes, count);
    } else {
        // Going from the last byte down leaves bytes[0] lowest, the same word that memcpy gives on
        // a little-endian host.
        for (std::size_t j = count; j-- > 0;) word = (word << 8) | bytes[j];
    }
    return word;
}

}  // namespace

std::uint64_t FileChecksumWordWeight(std::uint64_t word) {
    // splitmix64 of the index, made odd.
    std::uint64_t z = word + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // An odd factor can be inverted modulo 2^64, so changing a single word of the file always
    // changes the sum.
    return (z ^ (z >> 31)) | 1u;
}

// The offset is the place in the file, not in the buffer: a byte 05 at offset 10 belongs to word 1
// at shift 16 and adds 0x50000 times the weight of word 1. As this is plain addition modulo 2^64,
// a range may be split anywhere and its parts added in any order, but adding the same bytes twice
// counts them twice.
std::uint64_t FileChecksumAdd(std::uint64_t sum, std::int64_t offset, const std::uint8_t* bytes, std::size_t count) {
    // Byte b at offset p adds b * 2^(8 (p mod 8)) * WordWeight(p / 8): whole
    // aligned words go at once, the bytes around them one by one.
    auto at = static_cast<std::uint64_t>(offset);
    std::size_t k = 0;
    // An index that no offset can reach, since at >> 3 stays below 2^61, so the first single byte
    // computes its weight.
    std::uint64_t weightWord = ~std::uint64_t{0};
    std::uint64_t weight = 0;
    auto addByte = [&] {
        if ((at >> 3) != weightWord) {
            weightWord = at >> 3;
            weight = FileChecksumWordWeight(weightWord);
        }
        sum += (std::uint64_t{bytes[k]} << (8 * (at & 7))) * weight;
        ++k;
        ++at;
    };
    while (k < count && (at & 7) != 0) addByte();
    // With offset 5 and 20 bytes, 3 bytes go singly, then two whole words here, then 1 byte below.
    for (; k + 8 <= count; k += 8, at += 8) {
        sum += LittleEndianWord(bytes + k, 8) * FileChecksumWordWeight(at >> 3);
    }
    while (k < count) addByte();
    return sum;
}

void ProjectWriter::WriteBytes(const void* data, std::size_t count) {
    if (failed_ || count == 0) return;
    // Cleared so that the message cannot name an error left over from an earlier call.
    errno = 0;
    if (std::fwrite(data, 1, count, stream_) != count) {
        Fail(SystemError("writing failed"));
        return;
    }
    // Must come before position_ moves, because SumWritten takes the place of these bytes from it.
    if (summing_) SumWritten(static_cast<const std::uint8_t*>(data), count);
    position_ += static_cast<std::int64_t>(count);
}

// Small writes are collected in one pending word, so that the weight is computed once for a word
// and not again for every field in it. Larger writes are added directly while the pending word
// stays open; both may touch the same word, since the order of the additions does not matter.
void ProjectWriter::SumWritten(const std::uint8_t* bytes, std::size_t count) {
    if (count >= 32) {
        checksum_ = FileChecksumAdd(checksum_, position_, bytes, count);
        return;
    }
    auto at = static_cast<std::uint64_t>(position_);
    for (std::size_t k = 0; k < count;) {
        if ((at >> 3) != pendingIndex_) {
            FlushPendingSum();
            pendingIndex_ = at >> 3;
        }
        // The part of the write inside this word.
        const std::size_t take = std::min<std::size_t>(8 - (at & 7), count - k);
        // Places not yet written are zero, so the "or" only fills free bytes. A 4-byte write at
        // position 6 puts 2 bytes at shift 48 of word 0 and 2 at shift 0 of word 1.
        pendingWord_ |= LittleEndianWord(bytes + k, take) << (8 * (at & 7));
        k += take;
        at += take;
    }
}

void ProjectWriter::FlushPendingSum() {
    // All ones means that no word is pending; resetting to it afterwards keeps a second flush from
    // adding the word again.
    if (pendingIndex_ != ~std::uint64_t{0}) checksum_ += pendingWord_ * FileChecksumWordWeight(pendingIndex_);
    pendingWord_ = 0;
    pendingIndex_ = ~std::uint64_t{0};
}

// Bytes written and lengths patched after this call are not in the sum, so a length that is to be
// covered must be patched before it.
std::uint64_t ProjectWriter::EndChecksum() {
    FlushPendingSum();
    summing_ = false;
    return checksum_;
}

void ProjectWriter::WriteUInt8(std::uint8_t value) { WriteBytes(&value, 1); }

void ProjectWriter::WriteUInt16(std::uint16_t value) {
    std::uint8_t b[2];
    EncodeLE(value, b, 2);
    WriteBytes(b, 2);
}

void ProjectWriter::WriteUInt32(std::uint32_t value) {
    std::uint8_t b[4];
    EncodeLE(value, b, 4);
    WriteBytes(b, 4);
}

void ProjectWriter::WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }

void ProjectWriter::WriteInt64(std::int64_t value) {
    std::uint8_t b[8];
    EncodeLE(static_cast<std::uint64_t>(value), b, 8);
    WriteBytes(b, 8);
}

void ProjectWriter::WriteFloat(float value) { WriteUInt32(std::bit_cast<std::uint32_t>(value)); }

void ProjectWriter::WriteDouble(double value) { WriteInt64(std::bit_cast<std::int64_t>(value)); }

bool ProjectWriter::WriteLengthHeader(std::uint16_t id, std::uint8_t type, std::uint64_t byteCount,
                                      const char* what) {
    // Tested before the id goes out: a larger count would otherwise be cut to its low 32 bits and
    // the file would be misread from there on.
    if (byteCount > std::numeric_limits<std::uint32_t>::max()) {
        Fail(std::string("a ") + what + " of " + std::to_string(byteCount) +
             " bytes is too large for the file's 4-byte length field");
        return false;
    }
    WriteUInt16(id);
    WriteUInt8(type);
    WriteUInt32(static_cast<std::uint32_t>(byteCount));
    // Also false when writing the header failed; the callers then leave out the content.
    return !failed_;
}

void ProjectWriter::WriteIntField(std::uint16_t id, std::int32_t value) {
    WriteUInt16(id);
    WriteUInt8(FieldType::Int);
    WriteInt32(value);
}

void ProjectWriter::WriteBoolField(std::uint16_t id, std::uint8_t value) {
    WriteUInt16(id);
    WriteUInt8(FieldType::Byte);
    WriteUInt8(value);
}

void ProjectWriter::WriteFloatField(std::uint16_t id, float value) {
    WriteUInt16(id);
    WriteUInt8(FieldType::Float);
    WriteFloat(value);
}

void ProjectWriter::WriteDoubleField(std::uint16_t id, double value) {
    WriteUInt16(id);
    WriteUInt8(FieldType::Double);
    WriteDouble(value);
}

void ProjectWriter::WriteStringField(std::uint16_t id, std::string_view value) {
    if (WriteLengthHeader(id, FieldType::String, value.size(), "text")) WriteBytes(value.data(), value.size());
}

void ProjectWriter::WriteBlobField(std::uint16_t id, const void* data, std::uint64_t byteCount) {
    if (WriteLengthHeader(id, FieldType::Blob, byteCount, "block of data"))
        WriteBytes(data, static_cast<std::size_t>(byteCount));
}

void ProjectWriter::WriteStringListField(std::uint16_t id, std::span<const std::string> strings) {
    if (strings.size() > std::numeric_limits<std::uint32_t>::max()) {
        Fail("a list of " + std::to_string(strings.size()) + " texts is too long for the file's 4-byte count");
        return;
    }
    // The blob holds the number of texts, then a 4-byte length and the bytes of each one. The list
    // "ab", "" makes a blob of 4 + 4 + 2 + 4 = 14 bytes.
    const LengthPlaceholder length = BeginNestedField(id);
    WriteUInt32(static_cast<std::uint32_t>(strings.size()));
    for (const std::string& s : strings) {
        if (s.size() > std::numeric_limits<std::uint32_t>::max()) {
            Fail("a text of " + std::to_string(s.size()) + " bytes is too large for the file's 4-byte length field");
            return;
        }
        WriteUInt32(static_cast<std::uint32_t>(s.size()));
        WriteBytes(s.data(), s.size());
    }
    length.PatchBlobLength();
}

// Closes a run of fields with three bytes and no value. The id has to be 0, because
// ReadFieldHeader counts an end mark with another id as damage.
void ProjectWriter::WriteEndField() {
    WriteUInt16(0);
    WriteUInt8(FieldType::End);
}

void ProjectWriter::WriteInt32ArrayField(std::uint16_t id, std::span<const std::int32_t> values) {
    WriteNumberArrayField(id, values);
}

void ProjectWriter::WriteFloatArrayField(std::uint16_t id, std::span<const float> values) {
    WriteNumberArrayField(id, values);
}

void ProjectWriter::WriteDoubleArrayField(std::uint16_t id, std::span<const double> values) {
    WriteNumberArrayField(id, values);
}

// The limit is divided instead of the count being multiplied, so the test itself cannot overflow;
// for doubles it allows 536870911 elements.
template <class T>
void ProjectWriter::WriteNumberArrayField(std::uint16_t id, std::span<const T> values) {
    // A count whose byte size does not fit the length field is refused as such.
    const std::uint64_t byteCount = values.size() > std::numeric_limits<std::uint32_t>::max() / sizeof(T)
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : values.size() * sizeof(T);
    if (WriteLengthHeader(id, FieldType::Blob, byteCount, "number array")) WriteElements(*this, values);
}

LengthPlaceholder ProjectWriter::BeginNestedField(std::uint16_t id) {
    WriteUInt16(id);
    WriteUInt8(FieldType::Blob);
    // Taken before the zeros are written, so that it is the offset of the length field itself. The
    // caller has to call PatchBlobLength when the content is complete, or the field keeps the
    // length 0.
    const LengthPlaceholder placeholder{this, position_};
    WriteUInt32(0);
    return placeholder;
}

// Writes a bare text without id and type. Its length is signed, unlike that of a string field, so
// the limit here is 2^31 - 1; ReadStringValue and ReadCheckedStringValue are the matching readers.
void ProjectWriter::WriteRawString(std::string_view value) {
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        Fail("a text of " + std::to_string(value.size()) + " bytes is too large for the file's 4-byte length field");
        return;
    }
    WriteInt32(static_cast<std::int32_t>(value.size()));
    WriteBytes(value.data(), value.size());
}

LengthPlaceholder ProjectWriter::WriteFileHeader() {
    WriteBytes("TARV", 4);
    WriteInt32(kFileFormatVersion);
    const LengthPlaceholder placeholder{this, position_};
    WriteInt64(0);
    return placeholder;
}

// Starts a chunk with 16 bytes: tag, version and length, in the order ReadChunkFrame expects. The
// length stays 0 until PatchChunkLength is called on the result.
LengthPlaceholder ProjectWriter::BeginChunk(ChunkTag tag, std::int32_t version) {
    WriteBytes(tag.text, 4);
    WriteInt32(version);
    const LengthPlaceholder placeholder{this, position_};
    WriteInt64(0);
    return placeholder;
}

// Writes past WriteBytes on purpose: the bytes replace existing ones, so position_ has to keep
// marking the end of the output.
void ProjectWriter::PatchLength(std::int64_t at, std::uint64_t value, int size) {
    if (failed_) return;
    std::uint8_t b[8];
    EncodeLE(value, b, size);
    errno = 0;
    if (fseeko(stream_, at, SEEK_SET) != 0) {
        Fail(SystemError("a length could not be written back"));
        return;
    }
    const bool written = std::fwrite(b, 1, static_cast<std::size_t>(size), stream_) == static_cast<std::size_t>(size);
    if (!written) {
        Fail(SystemError("a length could not be written back"));
        return;
    }
    // The placeholder held zeros, which added nothing.
    if (summing_) checksum_ = FileChecksumAdd(checksum_, at, b, static_cast<std::size_t>(size));
    // Back to the end; without this seek the next write would land on the content right behind the
    // patched length.
    if (fseeko(stream_, position_, SEEK_SET) != 0) Fail(SystemError("the output cannot be positioned"));
}

void LengthPlaceholder::PatchChunkLength() const {
    if (!writer || writer->failed_) return;
    // Counts only what follows the 8-byte length field: with the field at 8 and the output at 120,
    // the length is 104.
    const std::int64_t length = writer->position_ - position - 8;
    if (position < 0 || length < 0) {
        writer->Fail("a chunk length was patched at a wrong position");
        return;
    }
    writer->PatchLength(position, static_cast<std::uint64_t>(length), 8);
}

void LengthPlaceholder::PatchBlobLength() const {
    if (!writer || writer->failed_) return;
    // The same for a 4-byte field: a nested field begun at 0 has its length at 3, and with the
    // output at 21 the content is 14 bytes.
    const std::int64_t length = writer->position_ - position - 4;
    if (position < 0 || length < 0) {
        writer->Fail("a record length was patched at a wrong position");
        return;
    }
    if (static_cast<std::uint64_t>(length) > std::numeric_limits<std::uint32_t>::max()) {
        writer->Fail("a record of " + std::to_string(length) +
                     " bytes is too large for the file's 4-byte length field");
        return;
    }
    writer->PatchLength(position, static_cast<std::uint64_t>(length), 4);
}

// ---- Reader -------------------------------------------------------------------

ProjectReader::ProjectReader(std::FILE* stream, std::int64_t fileSize)
    : stream_(stream), limit_(fileSize > 0 ? fileSize : std::numeric_limits<std::int64_t>::max()) {
    // 0 stands for an unknown size. The limit is then the largest offset, which rejects hardly
    // anything, so FitsOrDamaged applies a second bound in that case.
    state_.fileSize = fileSize > 0 ? fileSize : 0;
}

bool ProjectReader::ReadBytes(void* data, std::size_t count) {
    // A read that comes short ends the frame: whatever loop reads it stops
    // there instead of trying the same bytes again.
    if (position_ > limit_ || count > static_cast<std::uint64_t>(limit_ - position_)) {
        // Skip may already have moved the position behind the limit, and it must not be pulled
        // back from there.
        position_ = std::max(position_, limit_);
        return false;
    }
    if (count == 0) return true;
    // Skipping only changes position_; the stream is moved here, when bytes are really wanted, and
    // consecutive reads need no seek.
    if (streamPosition_ != position_) {
        if (fseeko(stream_, position_, SEEK_SET) != 0) {
            position_ = limit_;
            return false;
        }
        streamPosition_ = position_;
    }
    const std::size_t got = std::fread(data, 1, count, stream_);
    streamPosition_ += static_cast<std::int64_t>(got);
    // After a short read the buffer may be partly filled, so the caller must not use it when the
    // result is false.
    position_ = got == count ? streamPosition_ : limit_;
    return got == count;
}

bool ProjectReader::ReadUInt8(std::uint8_t& value) { return ReadBytes(&value, 1); }

// Like the other multi-byte readers, decodes from a local buffer, so value keeps its old content
// when the read fails.
bool ProjectReader::ReadUInt16(std::uint16_t& value) {
    std::uint8_t b[2];
    if (!ReadBytes(b, 2)) return false;
    value = static_cast<std::uint16_t>(DecodeLE(b, 2));
    return true;
}

bool ProjectReader::ReadUInt32(std::uint32_t& value) {
    std::uint8_t b[4];
    if (!ReadBytes(b, 4)) return false;
    value = static_cast<std::uint32_t>(DecodeLE(b, 4));
    return true;
}

bool ProjectReader::ReadInt32(std::int32_t& value) {
    std::uint32_t bits = 0;
    if (!ReadUInt32(bits)) return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool ProjectReader::ReadInt64(std::int64_t& value) {
    std::uint8_t b[8];
    if (!ReadBytes(b, 8)) return false;
    value = static_cast<std::int64_t>(DecodeLE(b, 8));
    return true;
}

bool ProjectReader::ReadFloat(float& value) {
    std::uint32_t bits = 0;
    if (!ReadUInt32(bits)) return false;
    value = std::bit_cast<float>(bits);
    return true;
}

bool ProjectReader::ReadDouble(double& value) {
    std::int64_t bits = 0;
    if (!ReadInt64(bits)) return false;
    value = std::bit_cast<double>(bits);
    return true;
}

// False tells a field loop to stop, either because the bytes ran out, which leaves header as it
// was, or because the end mark was read, which is stored in header.
bool ProjectReader::ReadFieldHeader(FieldHeader& header) {
    FieldHeader h;
    if (!ReadUInt16(h.id) || !ReadUInt8(h.type)) return false;
    header = h;
    if (h.type == FieldType::End && h.id != 0) CountDamagedBlock();
    return h.type != FieldType::End;
}

// The length is handed on as it stands in the file: it may be negative or reach beyond the limit,
// so it has to be tested before use.
bool ProjectReader::ReadChunkFrame(ChunkFrame& frame) {
    ChunkFrame f;
    if (!ReadBytes(f.tag.text, 4) || !ReadInt32(f.version) || !ReadInt64(f.length)) return false;
    frame = f;
    return true;
}

// Reads nothing and stops at the largest offset instead of overflowing. The position may end up
// behind limit_, where the next read fails.
void ProjectReader::Skip(std::uint64_t count) {
    const auto room = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - position_);
    position_ = count > room ? std::numeric_limits<std::int64_t>::max() : position_ + static_cast<std::int64_t>(count);
}

// Besides counting, gives up the rest of the frame: with the position at the limit, further reads
// fail and loops over the frame come to an end.
void ProjectReader::CountDamagedBlock() {
    ++state_.damagedBlocks;
    position_ = std::max(position_, limit_);
}

// Frame damage counts as one block, and only when no block was counted.
std::int32_t ProjectReader::DamagedBlocks() const {
    if (state_.damagedBlocks > 0) return state_.damagedBlocks;
    return frameDamaged_ ? 1 : 0;
}

// Keeps a damaged length from leading to a huge allocation or to a read beyond the frame. A length
// that does not fit is counted, and the rest of the frame is lost.
bool ProjectReader::FitsOrDamaged(std::uint64_t length) {
    bool fits = position_ >= 0 && position_ <= limit_ &&
                length <= static_cast<std::uint64_t>(limit_ - position_);
    if (state_.fileSize == 0) fits = fits && length <= kUnknownSizeLengthLimit;
    if (!fits) CountDamagedBlock();
    return fits;
}

// The two failures differ: a length field that is itself cut off is not counted as damage here,
// while a length that does not fit is.
bool ProjectReader::ReadCheckedLength(std::uint64_t& length) {
    std::uint32_t count = 0;
    if (!ReadUInt32(count)) return false;
    if (!FitsOrDamaged(count)) return false;
    length = count;
    return true;
}

// Returns where the frame ends. Unlike FitsOrDamaged it shortens a length that is too long, so
// that the content which is there can still be read: with the limit at 100 and the position at 90,
// a length of 5 gives 95, and a length of 30 gives 100 and notes the damage.
std::int64_t ProjectReader::EnterFrame(std::uint64_t length) {
    // The position may lie behind the limit after a skip; without the minimum, the subtraction
    // below would wrap to a huge number.
    const std::int64_t start = std::min(position_, limit_);
    const auto left = static_cast<std::uint64_t>(limit_ - start);
    if (length > left) {
        NoteFrameDamage();
        return limit_;
    }
    return start + static_cast<std::int64_t>(length);
}

// A negative count is taken as an empty text without counting damage; ReadCheckedStringValue is
// the strict counterpart.
std::string ProjectReader::ReadStringValue() {
    std::int32_t count = 0;
    if (!ReadInt32(count) || count <= 0) return {};
    if (!FitsOrDamaged(static_cast<std::uint64_t>(count))) return {};
    std::string value;
    ReadGrowing(value, static_cast<std::size_t>(count));
    return value;
}

bool ProjectReader::ReadCheckedStringValue(std::string& value) {
    value.clear();
    std::int32_t count = 0;
    if (!ReadInt32(count)) return false;
    if (count < 0) {
        CountDamagedBlock();
        return false;
    }
    if (!FitsOrDamaged(static_cast<std::uint64_t>(count))) return false;
    return ReadGrowing(value, static_cast<std::size_t>(count));
}

std::string ProjectReader::ReadFieldString() {
    std::uint64_t count = 0;
    if (!ReadCheckedLength(count) || count == 0) return {};
    std::string value;
    ReadGrowing(value, static_cast<std::size_t>(count));
    return value;
}

std::vector<std::uint8_t> ProjectReader::ReadBlobValue() {
    std::uint64_t count = 0;
    if (!ReadCheckedLength(count) || count == 0) return {};
    std::vector<std::uint8_t> value;
    ReadGrowing(value, static_cast<std::size_t>(count));
    return value;
}

void ProjectReader::ReadStringListValue(std::vector<std::string>& list) {
    list.clear();
    std::uint64_t length = 0;
    if (!ReadCheckedLength(length)) return;
    ReadFrame(length, [&] {
        std::uint32_t n = 0;
        if (!ReadUInt32(n)) return;
        // Every string takes at least its 4-byte length: a count beyond what
        // the blob can hold is the list's own inconsistency, not damage.
        if (length < 4 || n > (length - 4) / 4) return;
        // The test above bounds n, to 2 for a blob of 14 bytes, so a damaged count cannot start a
        // long loop.
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t m = 0;
            // A list is kept whole or not at all: one text that does not fit drops those already
            // read, so the caller never takes a shortened list for the real one.
            if (!ReadUInt32(m) || m > limit_ - position_) {
                list.clear();
                return;
            }
            std::string s;
            if (!ReadGrowing(s, m)) {
                list.clear();
                return;
            }
            list.push_back(std::move(s));
        }
    });
}

namespace {

// Reads a checked blob of elements of 4 or 8 bytes: byte count / size elements
// decoded, the rest of the blob passed over.
template <class T>
std::vector<T> ReadNumberBlob(ProjectReader& in, std::uint64_t* byteCount) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    std::vector<T> values;
    in.ReadNestedValue([&](std::uint64_t length) {
        // The stored length, including bytes that make no whole element, so that ReadFixedDoubles
        // can tell an exact array from one with a remainder.
        if (byteCount) *byteCount = length;
        // Rounded down to whole elements: 20 bytes of doubles are read as 16, which is two values.
        if (!in.ReadGrowing(values, static_cast<std::size_t>(length / sizeof(T) * sizeof(T)))) return;
        // The bytes went straight into the elements in file order, so a host that is not
        // little-endian has to turn each element round.
        if constexpr (std::endian::native != std::endian::little) {
            auto* bytes = reinterpret_cast<std::uint8_t*>(values.data());
            for (std::size_t i = 0; i < values.size(); ++i)
                std::reverse(bytes + i * sizeof(T), bytes + (i + 1) * sizeof(T));
        }
    });
    return values;
}

}  // namespace

std::vector<std::int32_t> ProjectReader::ReadInt32Array(std::uint64_t* byteCount) {
    return ReadNumberBlob<std::int32_t>(*this, byteCount);
}

std::vector<float> ProjectReader::ReadFloatArray(std::uint64_t* byteCount) {
    return ReadNumberBlob<float>(*this, byteCount);
}

std::vector<double> ProjectReader::ReadDoubleArray(std::uint64_t* byteCount) {
    return ReadNumberBlob<double>(*this, byteCount);
}

void ProjectReader::SkipFieldValue(std::uint8_t type) {
    switch (type) {
    case FieldType::End: return;
    case FieldType::Int:
    case FieldType::Float: Skip(4); return;
    case FieldType::Byte: Skip(1); return;
    case FieldType::Double: Skip(8); return;
    case FieldType::String:
    case FieldType::Blob: {
        std::uint64_t length = 0;
        // A length that does not fit has already moved the position to the limit, so there is
        // nothing left to skip.
        if (ReadCheckedLength(length)) Skip(length);
        return;
    }
    // The size of an unknown type cannot be told, so the next field cannot be found; the rest of
    // the frame is passed over without counting damage.
    default: position_ = std::max(position_, limit_); return;
    }
}

// ---- Field helpers ------------------------------------------------------------

bool ReadIntValue(ProjectReader& in, std::int32_t& value) { return in.ReadInt32(value); }

bool ReadBoolValue(ProjectReader& in, bool& value) {
    std::uint8_t byte = 0;
    if (!in.ReadUInt8(byte)) return false;
    // Any byte other than 0 is read as true, not just 1.
    value = byte != 0;
    return true;
}

bool ReadDoubleValue(ProjectReader& in, double& value) { return in.ReadDouble(value); }

// Leaves values untouched unless the stored array has exactly n whole elements, so defaults the
// caller put there survive a missing or wrong array. With n = 3, a blob of 28 bytes yields three
// doubles and 4 spare bytes: FixedLength::Exact refuses it, another rule accepts it.
void ReadFixedDoubles(ProjectReader& in, double* values, std::size_t n, FixedLength rule) {
    std::uint64_t byteCount = 0;
    const std::vector<double> read = in.ReadDoubleArray(&byteCount);
    if (read.size() != n) return;
    if (rule == FixedLength::Exact && byteCount != n * sizeof(double)) return;
    std::copy(read.begin(), read.end(), values);
}

void SkipRecordFields(ProjectReader& in) {
    ReadRecordFields(in, [](const FieldHeader&) { return false; });
}
