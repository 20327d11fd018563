// The container of the project file: byte-exact encodings of the field types
// and frames, the checked readers with their damage accounting, and the
// writer's refusal of values its length fields cannot hold.
//
// Expected bytes are spelled out by hand from the file layout: little-endian
// integers, IEEE 754 numbers (1.0 = 00 00 00 00 00 00 F0 3F, 1.5f = 00 00 C0 3F).

#include <gtest/gtest.h>

#include <limits>

#include "ProjectFileSupport.h"

using namespace pft;

namespace {

Bytes Hex(std::string_view text) {
    Bytes b;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return b;
}

struct EncodingCase {
    const char* what;
    std::function<void(ProjectWriter&)> write;
    const char* hex;
};

TEST(ProjectFileEncoding, FieldTypesAndFramesAreByteExact) {
    const std::vector<std::string> noStrings;
    const std::vector<std::string> twoStrings{"a", "bc"};
    const std::uint8_t blob[] = {1, 2, 3};
    const std::int32_t ints[] = {1, -1};
    const double doubles[] = {1.0};
    const std::vector<EncodingCase> cases = {
        {"int32 field", [](ProjectWriter& w) { w.WriteIntField(700, -2); }, "BC 02 01 FE FF FF FF"},
        {"byte field", [](ProjectWriter& w) { w.WriteBoolField(703, 1); }, "BF 02 02 01"},
        {"float32 field", [](ProjectWriter& w) { w.WriteFloatField(10, 1.5f); }, "0A 00 03 00 00 C0 3F"},
        {"float64 field", [](ProjectWriter& w) { w.WriteDoubleField(700, 1.0); },
         "BC 02 04 00 00 00 00 00 00 F0 3F"},
        {"empty string field: 7 bytes", [](ProjectWriter& w) { w.WriteStringField(538, ""); },
         "1A 02 05 00 00 00 00"},
        {"string field", [](ProjectWriter& w) { w.WriteStringField(538, "ab"); }, "1A 02 05 02 00 00 00 61 62"},
        {"blob field", [&](ProjectWriter& w) { w.WriteBlobField(1, blob, 3); }, "01 00 06 03 00 00 00 01 02 03"},
        {"empty blob field", [](ProjectWriter& w) { w.WriteBlobField(1, nullptr, 0); }, "01 00 06 00 00 00 00"},
        {"empty string list: byte count 4, count 0", [&](ProjectWriter& w) { w.WriteStringListField(2, noStrings); },
         "02 00 06 04 00 00 00 00 00 00 00"},
        {"string list", [&](ProjectWriter& w) { w.WriteStringListField(2, twoStrings); },
         "02 00 06 0F 00 00 00 02 00 00 00 01 00 00 00 61 02 00 00 00 62 63"},
        {"int32 array", [&](ProjectWriter& w) { w.WriteInt32ArrayField(527, ints); },
         "0F 02 06 08 00 00 00 01 00 00 00 FF FF FF FF"},
        {"float64 array", [&](ProjectWriter& w) { w.WriteDoubleArrayField(780, doubles); },
         "0C 03 06 08 00 00 00 00 00 00 00 00 00 F0 3F"},
        {"end of record", [](ProjectWriter& w) { w.WriteEndField(); }, "00 00 00"},
        {"untagged empty string", [](ProjectWriter& w) { w.WriteRawString(""); }, "00 00 00 00"},
        {"untagged string", [](ProjectWriter& w) { w.WriteRawString("VE"); }, "02 00 00 00 56 45"},
        {"chunk with patched length",
         [](ProjectWriter& w) {
             const LengthPlaceholder length = w.BeginChunk("PARM", 2);
             w.WriteInt32(5);
             length.PatchChunkLength();
         },
         "50 41 52 4D 02 00 00 00 04 00 00 00 00 00 00 00 05 00 00 00"},
        {"nested record with patched length",
         [](ProjectWriter& w) {
             const LengthPlaceholder length = w.BeginNestedField(743);
             w.WriteIntField(742, 7);
             w.WriteEndField();
             length.PatchBlobLength();
         },
         "E7 02 06 0A 00 00 00 E6 02 01 07 00 00 00 00 00 00"},
        {"file header, length patched last",
         [](ProjectWriter& w) {
             const LengthPlaceholder length = w.WriteFileHeader();
             w.WriteInt32(0);
             length.PatchChunkLength();
         },
         "54 41 52 56 02 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const EncodingCase& c : cases) EXPECT_EQ(Written(c.write), Hex(c.hex)) << c.what;
}

TEST(ProjectFileEncoding, ValuesTooLargeForTheirLengthFieldFailTheWriter) {
    // A blob of 4 GiB cannot be described by its 4-byte length: the writer
    // fails before it reads a byte of the data and writes nothing after.
    FilePtr f(std::tmpfile());
    ProjectWriter out(f.get());
    out.WriteIntField(1, 1);
    out.WriteBlobField(2, nullptr, std::uint64_t{1} << 32);
    EXPECT_TRUE(out.Failed());
    EXPECT_NE(out.Error().find("too large"), std::string::npos) << out.Error();
    out.WriteIntField(3, 3);
    EXPECT_EQ(out.Position(), 7);
}

TEST(ProjectFileEncoding, AWriteThatFailsIsKept) {
    FilePtr f(std::fopen("/dev/null", "rb"));
    ASSERT_NE(f, nullptr);
    ProjectWriter out(f.get());
    out.WriteIntField(1, 1);
    EXPECT_TRUE(out.Failed());
    EXPECT_FALSE(out.Error().empty());
}

// ---- Reading ----------------------------------------------------------------

TEST(ProjectFileReading, StringLengthsAreCheckedAgainstTheBytesLeft) {
    struct Case {
        std::uint32_t declared;  // byte count in the field
        std::size_t present;     // bytes that follow
        const char* expect;
        int damaged;
    };
    const Case cases[] = {
        {3, 3, "abc", 0},  // exactly the bytes left: read whole
        {4, 3, "", 1},     // one byte more than left: damage, empty
        {0, 0, "", 0},
        {0xFFFFFFFF, 3, "", 1},
    };
    for (const Case& c : cases) {
        ByteBuilder b;
        b.U32(c.declared).Text(std::string("abc").substr(0, c.present));
        BytesInput in(b.bytes);
        EXPECT_EQ(in->ReadFieldString(), c.expect) << c.declared;
        EXPECT_EQ(in->State().damagedBlocks, c.damaged) << c.declared;
        if (c.damaged) {
            // The frame is used up: every later read comes short.
            EXPECT_TRUE(in->AtLimit());
            std::int32_t v = 0;
            EXPECT_FALSE(in->ReadInt32(v));
        }
    }
}

TEST(ProjectFileReading, WithTheSizeUnknownNoLengthMayPass256MiB) {
    // Skipping costs nothing, so the limit itself can be tried: 0x10000000 is
    // accepted, one byte more is damage.
    for (const auto& [length, damaged] : {std::pair{0x10000000u, 0}, std::pair{0x10000001u, 1}}) {
        ByteBuilder b;
        b.U32(length);
        BytesInput in(b.bytes, /*sizeKnown=*/false);
        in->SkipFieldValue(FieldType::Blob);
        EXPECT_EQ(in->State().damagedBlocks, damaged) << length;
    }
    // A string claiming 256 MiB from a stream of unknown size that holds 3
    // bytes: accepted by the limit, then comes short, without taking the
    // memory it claims (the sanitizer build would notice 256 MiB).
    ByteBuilder b;
    b.U32(0x10000000).Text("abc");
    BytesInput in(b.bytes, false);
    EXPECT_EQ(in->ReadFieldString(), "");
    EXPECT_EQ(in->State().damagedBlocks, 0);
}

TEST(ProjectFileReading, NegativeUntaggedCountGivesAnEmptyStringWithoutDamage) {
    ByteBuilder b;
    b.I32(-5).I32(42);
    BytesInput in(b.bytes);
    EXPECT_EQ(in->ReadStringValue(), "");
    std::int32_t next = 0;
    EXPECT_TRUE(in->ReadInt32(next));  // reading goes on right after the count
    EXPECT_EQ(next, 42);
    EXPECT_EQ(in->State().damagedBlocks, 0);
}

TEST(ProjectFileReading, StringListsWhoseInnerCountsDoNotFitAreEmptiedWithoutDamage) {
    struct Case {
        const char* what;
        Bytes blob;
        std::vector<std::string> expect;
    };
    const std::vector<Case> cases = {
        {"well formed", ByteBuilder().U32(2).U32(1).Text("a").U32(2).Text("bc").bytes, {"a", "bc"}},
        {"count larger than the blob", ByteBuilder().U32(1000).U32(1).Text("a").bytes, {}},
        {"string longer than the blob", ByteBuilder().U32(1).U32(50).Text("abc").bytes, {}},
        {"count of zero", ByteBuilder().U32(0).bytes, {}},
    };
    for (const Case& c : cases) {
        ByteBuilder b;
        b.U32(static_cast<std::uint32_t>(c.blob.size())).Raw(c.blob).I32(77);
        BytesInput in(b.bytes);
        std::vector<std::string> list{"old"};
        in->ReadStringListValue(list);
        EXPECT_EQ(list, c.expect) << c.what;
        std::int32_t after = 0;
        EXPECT_TRUE(in->ReadInt32(after)) << c.what;  // continues after the blob
        EXPECT_EQ(after, 77) << c.what;
        EXPECT_EQ(in->State().damagedBlocks, 0) << c.what;
    }
}

TEST(ProjectFileReading, NumberArraysKeepWholeElementsAndSkipTheRest) {
    ByteBuilder b;
    b.U32(10).I32(1).I32(2).U8(9).U8(9).I32(33);
    BytesInput in(b.bytes);
    EXPECT_EQ(in->ReadInt32Array(), (std::vector<std::int32_t>{1, 2}));
    std::int32_t after = 0;
    ASSERT_TRUE(in->ReadInt32(after));
    EXPECT_EQ(after, 33);

    ByteBuilder d;
    d.U32(20).F64(1.5).F64(-2.0).I32(0).I32(44);
    BytesInput in2(d.bytes);
    std::uint64_t length = 0;
    EXPECT_EQ(in2->ReadDoubleArray(&length), (std::vector<double>{1.5, -2.0}));
    EXPECT_EQ(length, 20u);
    ASSERT_TRUE(in2->ReadInt32(after));
    EXPECT_EQ(after, 44);
}

TEST(ProjectFileReading, SkippingFollowsTheTypeAndAnUnknownTypeEndsTheFrame) {
    ByteBuilder b;
    b.Header(9001, 5).U32(2).Text("xy")   // unknown string: skipped by its length
        .Header(9002, 6).U32(1).U8(0)    // unknown blob
        .Header(9003, 1).I32(0)          //
        .Header(9004, 2).U8(0)           //
        .Header(9005, 4).F64(0)          //
        .Header(9006, 3).I32(0)          //
        .IntField(1, 99)                 // the one field taken
        .Header(9007, 9).I32(1)          // a type above 6: the rest is unreadable
        .IntField(2, 5)                  //
        .End();
    ByteBuilder frame;
    frame.U32(static_cast<std::uint32_t>(b.bytes.size())).Raw(b.bytes).I32(123);
    BytesInput in(frame.bytes);
    std::int32_t one = 0;
    std::int32_t two = 0;
    const bool read = in->ReadNestedValue([&](std::uint64_t) {
        ReadRecordFields(*in, [&](const FieldHeader& h) {
            if (h.id == 1) return ReadIntValue(*in, one);
            if (h.id == 2) return ReadIntValue(*in, two);
            return false;
        });
    });
    EXPECT_TRUE(read);
    EXPECT_EQ(one, 99);
    EXPECT_EQ(two, 0);
    // The unknown type ended only its own frame: the value after it is read.
    std::int32_t after = 0;
    ASSERT_TRUE(in->ReadInt32(after));
    EXPECT_EQ(after, 123);
    EXPECT_EQ(in->State().damagedBlocks, 0);
}

// The end of a record is written with id 0: a field whose type byte says End
// under another id (a field's type damaged) is a damaged block, so the fields
// it cut off are never dropped silently.
TEST(ProjectFileReading, AnEndUnderAFieldIdIsDamage) {
    for (const std::uint16_t id : {std::uint16_t{0}, std::uint16_t{370}}) {
        SCOPED_TRACE(id);
        ByteBuilder b;
        b.IntField(1, 7).Header(id, 0).IntField(2, 5).End();
        BytesInput in(b.bytes);
        std::int32_t one = 0, two = 0;
        ReadRecordFields(*in, [&](const FieldHeader& h) {
            if (h.id == 1) return ReadIntValue(*in, one);
            if (h.id == 2) return ReadIntValue(*in, two);
            return false;
        });
        EXPECT_EQ(one, 7);
        EXPECT_EQ(two, 0);
        EXPECT_EQ(in->DamagedBlocks(), id == 0 ? 0 : 1);
    }
}

TEST(ProjectFileReading, NestedFramesStayInsideTheirParent) {
    // A frame of 8 bytes holding a string that claims 100: the string is
    // damage inside the frame, and reading resumes after the frame.
    ByteBuilder b;
    b.U32(100).Text("abcd").I32(55);
    BytesInput in(b.bytes);
    std::string s = "x";
    in->ReadFrame(8, [&] { s = in->ReadFieldString(); });
    EXPECT_EQ(s, "");
    EXPECT_EQ(in->State().damagedBlocks, 1);
    std::int32_t after = 0;
    ASSERT_TRUE(in->ReadInt32(after));
    EXPECT_EQ(after, 55);

    // A frame that claims more than its parent holds, up to overflow: cut at
    // the parent's end, noted as frame damage (one block when nothing else
    // was damaged).
    for (std::uint64_t length : {std::uint64_t{9}, std::uint64_t{std::numeric_limits<std::int64_t>::max()},
                                 std::numeric_limits<std::uint64_t>::max()}) {
        ByteBuilder c;
        c.I32(1).I32(2);
        BytesInput in2(c.bytes);
        std::int32_t first = 0, second = 0, third = 0;
        in2->ReadFrame(length, [&] {
            in2->ReadInt32(first);
            in2->ReadInt32(second);
            EXPECT_FALSE(in2->ReadInt32(third));
        });
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 2);
        EXPECT_TRUE(in2->AtLimit());
        EXPECT_EQ(in2->State().damagedBlocks, 0);
        EXPECT_EQ(in2->DamagedBlocks(), 1);
    }
}

TEST(ProjectFileReading, KnownFieldsAreReadInTheirOwnEncoding) {
    // The type byte of a known field does not change how it is read.
    ByteBuilder b;
    b.I32(7).U8(1).U8(0).F64(2.5).U32(16).F64(1).F64(2).U32(24).F64(1).F64(2).F64(3).U32(27).F64(4).F64(5).F64(6)
        .Raw({0, 0, 0});
    BytesInput in(b.bytes);
    std::int32_t i = 0;
    bool t = false, f = true;
    double d = 0;
    ASSERT_TRUE(ReadIntValue(*in, i));
    ASSERT_TRUE(ReadBoolValue(*in, t));
    ASSERT_TRUE(ReadBoolValue(*in, f));
    ASSERT_TRUE(ReadDoubleValue(*in, d));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(d, 2.5);
    // Fixed triples: 16 bytes hold two values and change nothing; 24 bytes
    // are taken; 27 bytes are three whole values but not exactly three.
    double v[3] = {9, 9, 9};
    ReadFixedDoubles(*in, v, 3, FixedLength::Whole);
    EXPECT_EQ(v[0], 9);
    ReadFixedDoubles(*in, v, 3, FixedLength::Whole);
    EXPECT_EQ(v[2], 3);
    ReadFixedDoubles(*in, v, 3, FixedLength::Exact);
    EXPECT_EQ(v[0], 1);
}

}  // namespace
