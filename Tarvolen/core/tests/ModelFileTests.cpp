// The model in the project file: the definition chunks (every kind round
// trip, what is written only when it differs from the default, the acceptance
// rules of the readers) and the model item list.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "DocumentFixtures.h"
#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "projectfile/ModelFile.h"
#include "items/ModelItems.h"
#include "projectfile/ProjectFileCodes.h"
#include "ProjectFileSupport.h"

using namespace pft;

namespace {

// Reads every chunk of the bytes: definition chunks into the project, "MODL"
// into the item list.
void ReadChunks(const Bytes& bytes, ProjectData& project, ModelItemList* items = nullptr) {
    // Chunks are handled strictly in the order of the bytes, with no pass afterwards that ties
    // them together. Bytes that mix kinds must therefore put a record before whatever refers to
    // it: materials, then properties, then structures, and "MODL" last.
    BytesInput in(bytes);
    ChunkFrame frame;
    while (!in->AtLimit() && in->ReadChunkFrame(frame)) {
        // The payload is read inside a frame of the stated length, so each reader is given its own
        // chunk's extent. The item reader also gets the frame's version, because the layout of an
        // item differs between versions 1 and 2.
        in->ReadFrame(static_cast<std::uint64_t>(frame.length), [&] {
            if (frame.tag == ChunkTag("MODL")) LoadModelItems(*in, project, items, frame.version);
            else LoadDefinitionChunk(*in, frame.tag, project);
        });
    }
}

// Saving the same project state twice must give the same bytes, since the tests compare the
// results of this function directly.
Bytes DefinitionChunks(const ProjectData& project) {
    return Written([&](ProjectWriter& w) { SaveDefinitions(w, project); });
}

// The field ids of each record of one chunk, in order.
std::vector<std::vector<std::uint16_t>> RecordFieldIds(const Bytes& bytes, std::string_view tag) {
    // A chunk starts with 16 bytes of header: the tag in the first four and the payload length at
    // offset 8. The walk steps from header to header by 16 plus that length, so a chunk with
    // another tag is passed over unread.
    std::size_t pos = 0;
    while (pos + 16 <= bytes.size()) {
        const std::string t(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos) + 4);
        const auto length = static_cast<std::size_t>(IntAt(bytes, pos + 8));
        if (t != tag) {
            pos += 16 + length;
            continue;
        }
        // The payload opens with the record count. Each record is then an id, a name with its
        // length in front, and fields up to an end marker.
        std::size_t at = pos + 16;
        const int count = IntAt(bytes, at);
        at += 4;
        std::vector<std::vector<std::uint16_t>> records;
        for (int k = 0; k < count; ++k) {
            at += 4;                                               // id
            // The length is read at the old position before the sum is added, so "steel" moves the
            // position by 4 + 5 = 9 bytes.
            at += 4 + static_cast<std::size_t>(IntAt(bytes, at));  // name
            std::vector<std::uint16_t> ids;
            // ParseFields moves the position past the record's fields, which is what puts the next
            // round of the loop at the next record's id. Repeated ids are kept, so a record with
            // two rows lists its row field twice.
            for (auto& [id, f] : ParseFields(bytes, at)) ids.push_back(id);
            records.push_back(ids);
        }
        // The first chunk with the tag ends the search; a later one of the same tag would not be
        // looked at.
        return records;
    }
    // A tag that is absent gives an empty list, which differs from a list holding one record
    // without fields.
    return {};
}

// A project holding every definition kind, each away from its defaults.
void FillDefinitions(ProjectData& p) {
    // The ids run from 4 to 16, one per definition kind, and the references inside follow them:
    // shell structure 8 names property 5, which names material 4. Changing an id here means
    // changing its referrers and the tests that count on the range. A failed ASSERT_TRUE leaves
    // only this function; the calling test goes on.
    MaterialDef m{"steel", 210000.0, 0.29, 7.85e-9, true, {1, 2, 3, 0.1, 0.2, 0.3, 4, 5, 6}};
    ASSERT_TRUE(p.materials.Put(4, std::move(m)));
    ASSERT_TRUE(p.shellProperties.Put(5, ShellPropertyDef{"skin", 4, 1.6}));
    ASSERT_TRUE(p.solidProperties.Put(6, SolidPropertyDef{"block", 4}));
    ASSERT_TRUE(p.beamProperties.Put(7, BeamPropertyDef{"tube", 4, {0, 0, 2, 0, 2, 1, 0, 0}}));
    ASSERT_TRUE(p.shellStructures.Put(8, ShellStructureDef{"wing_skin", 5, 2, {0, 1, 0}, 30.0}));
    ASSERT_TRUE(p.solidStructures.Put(9, SolidStructureDef{"fitting", 6, 1, {0, 0, 1}, {1, 0, 0}}));
    ASSERT_TRUE(p.beamStructures.Put(10, BeamStructureDef{"spar", 7, 3, {0, 1, 0}, -15.0}));
    // The rows hold target kind, target and mask: set 4 with mask 7 (1 + 2 + 4, the first three
    // degrees of freedom), then node 12 with all six (63). No mesh vertex bears the ID 12 in this
    // project, yet the row must survive the round trip.
    ASSERT_TRUE(p.constraints.Put(11, ConstraintDef{"root", {{1, 4, 7}, {0, 12, 63}}}));
    ASSERT_TRUE(p.forces.Put(12, ForceDef{"tip", {{2, 3, false, {1, 2, 3, 4, 5, 6}}}}));
    ASSERT_TRUE(p.pressures.Put(13, PressureDef{"lift", {{0, 101, 2, -1, 0.01}, {1, -1, 0, 5, -0.02}}}));
    ASSERT_TRUE(p.gravityLoads.Put(14, GravityDef{"g", {1, 2, -3}}));
    ASSERT_TRUE(p.boundaries.Put(15, BoundaryDef{"wing_panels", 6}));
    MpcDef mpc;
    mpc.name = "rbe";
    mpc.type = MpcDef::Average;
    // A master node and a master set are both given, though a constraint uses one or the other, so
    // that both fields leave their defaults and get written.
    mpc.masterNode = 17;
    mpc.masterSet = 2;
    mpc.slaveSetKind = 3;
    mpc.slaveSetId = 4;
    mpc.tieRotations = false;
    ASSERT_TRUE(p.mpcs.Put(16, std::move(mpc)));
}

TEST(DefinitionChunks, EveryKindRoundTripsByteForByte) {
    ProjectData project;
    FillDefinitions(project);
    const Bytes written = DefinitionChunks(project);

    ProjectData loaded;
    ReadChunks(written, loaded);
    // Saving what was loaded shows that the reader lost nothing the writer had put down. It can't
    // show a field that the writer itself leaves out, which is why single values and the field ids
    // are checked as well.
    EXPECT_EQ(DefinitionChunks(loaded), written);
    for (int kind = 0; kind < DefinitionKind::Count; ++kind) {
        bool any = false;
        // Since each kind holds a single id of the range 4 to 16, finding any of them is enough to
        // show that the kind was loaded.
        for (std::int32_t id = 4; id <= 16; ++id) any = any || loaded.HasItem(kind, id);
        EXPECT_TRUE(any) << "definition kind " << kind;
    }
    EXPECT_EQ(loaded.materials.items.at(4).orthotropicConstants[8], 6.0);
    EXPECT_EQ(loaded.pressures.items.at(13).rows.at(1).value, -0.02);
    EXPECT_FALSE(loaded.forces.items.at(12).rows.at(0).distribute);
    // The highest multi-point constraint id read is 16, so the next free one is 17; the counter is
    // restored by loading.
    EXPECT_EQ(loaded.mpcs.nextId, 17);

    // Each record carries every field of its kind (nothing was left at a
    // default that the writer would skip).
    struct Expect {
        const char* tag;
        std::vector<std::vector<std::uint16_t>> ids;
    };
    // The order of the ids counts as well as their presence. A row is one field holding a nested
    // block, so two constraint rows show as 743 twice. Shell, solid and beam structures share the
    // "STRU" chunk, in that order, and differ in the fields after 732.
    const Expect expected[] = {
        {"BNDY", {{770}}},
        {"MATL", {{700, 701, 702, 703, 704}}},
        {"SHPR", {{710, 711}}},
        {"SPRP", {{720}}},
        {"BMPR", {{800, 801}}},
        {"STRU", {{730, 731, 732, 734, 736}, {730, 731, 732, 734, 735}, {730, 731, 732, 733, 736}}},
        {"CNST", {{743, 743}}},
        {"FORC", {{754}}},
        {"PRES", {{765, 765}}},
        {"GRAV", {{796, 797, 798}}},
        {"MPCS", {{790, 791, 795, 792, 793, 794, 799}}},
    };
    for (const Expect& e : expected) EXPECT_EQ(RecordFieldIds(written, e.tag), e.ids) << e.tag;
}

TEST(DefinitionChunks, OptionalFieldsAreWrittenOnlyWhenTheyDiffer) {
    ProjectData p;
    MaterialDef iso{"iso"};
    // The orthotropic flag is off but the constants are not all zero. They must still be saved, so
    // that values typed earlier are there when the flag is turned on again.
    MaterialDef zeroE1{"e1", 70000.0, 0.3, 2.7e-9, false, {0, 0, 0, 0.3, 0, 0, 0, 0, 0}};
    ASSERT_TRUE(p.materials.Put(1, std::move(iso)));
    ASSERT_TRUE(p.materials.Put(2, std::move(zeroE1)));
    ASSERT_TRUE(p.shellProperties.Put(3, ShellPropertyDef{"sp", 1, 1.0}));
    ASSERT_TRUE(p.beamProperties.Put(4, BeamPropertyDef{"bp", 1}));
    ASSERT_TRUE(p.solidProperties.Put(5, SolidPropertyDef{"xp", 1}));
    ASSERT_TRUE(p.shellStructures.Put(6, ShellStructureDef{"plain", 3, 0}));
    ShellStructureDef nan{"nan", 3, 0};
    // NaN compares unequal to everything, itself included, so a direction with a NaN in it counts
    // as differing from the default and has to be written.
    nan.referenceDirection[1] = std::nan("");
    ASSERT_TRUE(p.shellStructures.Put(7, std::move(nan)));
    ASSERT_TRUE(p.solidStructures.Put(8, SolidStructureDef{"solid", 5, 0}));
    ASSERT_TRUE(p.beamStructures.Put(9, BeamStructureDef{"beam", 4, 0}));
    const Bytes written = DefinitionChunks(p);
    // The first material has neither the flag (703) nor the constants (704); the second has 704
    // without 703, so each of the two is decided on its own.
    EXPECT_EQ(RecordFieldIds(written, "MATL"), (std::vector<std::vector<std::uint16_t>>{{700, 701, 702}, {700, 701, 702, 704}}));
    // The two shell structures differ by 734, the reference direction, written for the NaN one
    // alone. The beam has 733 even though nothing beyond its first values was set.
    EXPECT_EQ(RecordFieldIds(written, "STRU"), (std::vector<std::vector<std::uint16_t>>{
                                                   {730, 731, 732}, {730, 731, 732, 734}, {730, 731, 732}, {730, 731, 732, 733}}));
    ProjectData loaded;
    ReadChunks(written, loaded);
    EXPECT_FALSE(loaded.materials.items.at(1).orthotropic);
    // E1 comes back as the stored 0 beside a ratio of 0.3: loading does not fill in constants from
    // the isotropic values.
    EXPECT_EQ(loaded.materials.items.at(2).orthotropicConstants[0], 0.0);
    EXPECT_EQ(loaded.materials.items.at(2).orthotropicConstants[3], 0.3);
    EXPECT_TRUE(std::isnan(loaded.shellStructures.items.at(7).referenceDirection[1]));
}

// A chunk of records written by hand: id, name, the fields, end.
struct RecordSpec {
    std::int32_t id;
    const char* name;
    // This writes the record's fields and must not end them, since ChunkOf adds the end marker.
    // Rows nested in a blob are separate blocks and need their own End.
    std::function<void(ByteBuilder&)> fields;
};
Bytes ChunkOf(const char* tag, const std::vector<RecordSpec>& records) {
    ByteBuilder payload;
    // Ids and names go in unchecked, which lets a test write records that a reader has to refuse,
    // such as one with id -1 or an empty name.
    payload.I32(static_cast<std::int32_t>(records.size()));
    for (const RecordSpec& r : records) {
        payload.I32(r.id).RawString(r.name);
        r.fields(payload);
        payload.End();
    }
    ByteBuilder chunk;
    // The payload is complete before it is wrapped, because the chunk header in front of it
    // carries its length.
    chunk.Chunk(tag, 1, payload.bytes);
    return chunk.bytes;
}

Bytes MaterialSeven() {
    // This is the one material the property cases can refer to; any other id, such as 8, 9 or 1,
    // stands for a missing material.
    return ChunkOf("MATL", {{7, "alu", [](ByteBuilder& b) { b.DoubleField(700, 70000.0); }}});
}

TEST(DefinitionChunks, PropertiesAreAcceptedByTheirRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(ByteBuilder&)> fields;
        bool kept;
    };
    // Each refused case breaks a single rule, so the refusal can have no other cause: the missing
    // material comes with a valid thickness. NaN and infinity need their own cases, since NaN is
    // not less than or equal to 0 and infinity is greater than 0, and a test of the sign alone
    // would let both in.
    const std::vector<Case> shells = {
        {"thickness 2", [](ByteBuilder& b) { b.IntField(710, 7).DoubleField(711, 2.0); }, true},
        {"no thickness field", [](ByteBuilder& b) { b.IntField(710, 7); }, false},
        {"thickness 0", [](ByteBuilder& b) { b.IntField(710, 7).DoubleField(711, 0.0); }, false},
        {"thickness -1", [](ByteBuilder& b) { b.IntField(710, 7).DoubleField(711, -1.0); }, false},
        {"thickness NaN", [&](ByteBuilder& b) { b.IntField(710, 7).DoubleField(711, nan); }, false},
        {"thickness infinite", [&](ByteBuilder& b) { b.IntField(710, 7).DoubleField(711, inf); }, false},
        {"material 8 missing", [](ByteBuilder& b) { b.IntField(710, 8).DoubleField(711, 2.0); }, false},
    };
    for (const Case& c : shells) {
        // A fresh project for each case keeps a property accepted in one case from being counted
        // in the next.
        ProjectData p;
        ByteBuilder b;
        // The material chunk goes first because a property is judged against the materials already
        // in the project when its own chunk is read.
        b.Raw(MaterialSeven()).Raw(ChunkOf("SHPR", {{3, "sp", c.fields}}));
        ReadChunks(b.bytes, p);
        EXPECT_EQ(p.shellProperties.items.count(3), c.kept ? 1u : 0u) << c.what;
    }
    const std::vector<Case> beams = {
        {"outline given", [](ByteBuilder& b) { b.IntField(800, 7).Doubles(801, {0, 0, 1, 0, 0, 1, 0, 0}); }, true},
        {"no outline", [](ByteBuilder& b) { b.IntField(800, 7); }, false},
        {"material missing", [](ByteBuilder& b) { b.IntField(800, 9).Doubles(801, {0, 0}); }, false},
    };
    for (const Case& c : beams) {
        ProjectData p;
        ByteBuilder b;
        b.Raw(MaterialSeven()).Raw(ChunkOf("BMPR", {{3, "bp", c.fields}}));
        ReadChunks(b.bytes, p);
        EXPECT_EQ(p.beamProperties.items.count(3), c.kept ? 1u : 0u) << c.what;
    }
    ProjectData p;
    ByteBuilder b;
    // Both records sit in one chunk, so this also shows that refusing one leaves its neighbour in
    // place.
    b.Raw(MaterialSeven()).Raw(ChunkOf("SPRP", {{3, "ok", [](ByteBuilder& r) { r.IntField(720, 7); }},
                                                {4, "no", [](ByteBuilder& r) { r.IntField(720, 1); }}}));
    ReadChunks(b.bytes, p);
    EXPECT_EQ(p.solidProperties.items.size(), 1u);
}

TEST(DefinitionChunks, AStructureOfAMissingPropertyIsDroppedWithAWarning) {
    LogCapture log;
    ProjectData p;
    // Field 730 is the property's id and 732 the structure's kind, where 1 is a shell and 2 a
    // beam. The kind decides in which table the property is looked up, and so the wording of the
    // warning. The third record has no 731 and is still recognised as a beam.
    ReadChunks(ChunkOf("STRU", {{12, "wing_skin", [](ByteBuilder& b) { b.IntField(730, 3).IntField(731, 0).IntField(732, 1); }},
                                {13, "no_kind", [](ByteBuilder& b) { b.IntField(730, 3); }},
                                {14, "tube", [](ByteBuilder& b) { b.IntField(730, 2).IntField(732, 2); }}}),
               p);
    EXPECT_TRUE(p.shellStructures.items.empty());
    EXPECT_TRUE(p.beamStructures.items.empty());
    EXPECT_EQ(log.Count("WARNING: Structure 'wing_skin' (id 12) references missing shell property 3 - skipped."), 1)
        << log.All();
    EXPECT_EQ(log.Count("Structure 'tube' (id 14) references missing beam property 2 - skipped."), 1);
    // Without a kind there is no table to look in, so this record is passed over without a message
    // naming it.
    EXPECT_EQ(log.Count("no_kind"), 0);
}

TEST(DefinitionChunks, RowsAreReadFromTheirDefaultsAndPassedOverWhole) {
    ProjectData p;
    ByteBuilder onlyMask;
    // The row holds a mask and nothing else, so its kind and target must come out as the defaults
    // 0 and -1, even when it follows a row that set both.
    onlyMask.IntField(742, 7).End();
    ByteBuilder trailing;  // a row with fields this reader does not know after its end marker
    // The second 741 would turn the target from 9 into 99 if the reader went on past the end
    // marker. The blob's own length, not the marker, must lead to the next row.
    trailing.IntField(740, 1).IntField(741, 9).End().IntField(741, 99).StringField(9999, "x");
    ByteBuilder fiveDoubles;
    // A force has six components. An array of five is not taken in part: all six stay 0.
    fiveDoubles.IntField(750, 0).Doubles(753, {1, 2, 3, 4, 5}).End();
    ReadChunks(ChunkOf("CNST", {{1, "c", [&](ByteBuilder& b) {
                                     // The short row stands on both sides of the long one, so
                                     // values carried over from one row to the next, or a wrong
                                     // start for the third, would show.
                                     b.Blob(743, onlyMask.bytes).Blob(743, trailing.bytes).Blob(743, onlyMask.bytes);
                                 }},
                                {-1, "negative", [](ByteBuilder& b) { b.IntField(743, 0); }},
                                {5, "", [](ByteBuilder& b) { b.IntField(743, 0); }},
                                {2, "after", [](ByteBuilder&) {}}}),
               p);
    ASSERT_EQ(p.constraints.items.count(1), 1u);
    const auto& rows = p.constraints.items.at(1).rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].targetKind, 0);
    EXPECT_EQ(rows[0].target, -1);
    EXPECT_EQ(rows[0].dofMask, 7);
    EXPECT_EQ(rows[1].target, 9);
    EXPECT_EQ(rows[1].dofMask, 63);
    EXPECT_EQ(rows[2].dofMask, 7);
    EXPECT_EQ(p.constraints.items.size(), 2u);  // the skipped records did not shift the next
    EXPECT_EQ(p.constraints.items.count(2), 1u);

    // Reading goes into the same project again; a chunk of one kind leaves the other kinds as they
    // were.
    ReadChunks(ChunkOf("FORC", {{3, "f", [&](ByteBuilder& b) { b.Blob(754, fiveDoubles.bytes); }}}), p);
    const ForceRow& row = p.forces.items.at(3).rows.at(0);
    for (double c : row.components) EXPECT_EQ(c, 0.0);
}

// Node rows and master nodes are kept by ID; the field every reader knows
// holds the vertex index of that ID in the mesh as saved, so a reader that
// knows nodes by index only still reaches the same vertices.
TEST(DefinitionChunks, NodesAreWrittenByIdBesideTheirIndexAndReadByEither) {
    ProjectData p;
    p.Mesh() = fixtures::EmptyMesh();
    fixtures::AddVertices(p.Mesh(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});  // IDs 1001 to 1005
    // The three rows cover a node the mesh has, a node ID it lacks, and a set, whose target is a
    // set id and must not be turned into a vertex index.
    ASSERT_TRUE(p.constraints.Put(1, ConstraintDef{"c", {{0, 1003, 7}, {0, 77, 63}, {1, 4, 63}}}));
    ASSERT_TRUE(p.forces.Put(2, ForceDef{"f", {{0, 1005, true, {0, 0, 1, 0, 0, 0}}}}));
    MpcDef mpc;
    mpc.name = "m";
    mpc.masterNode = 1001;
    ASSERT_TRUE(p.mpcs.Put(3, std::move(mpc)));
    const Bytes written = DefinitionChunks(p);

    // The row fields as written, by id.
    auto rowFields = [&](const char* tag, std::uint16_t rowId) {
        // This looks at the bytes themselves, since loading would hide which of the two node
        // fields was used. It reads just the first record of a chunk, which suffices here because
        // each chunk holds one.
        std::vector<std::map<std::uint16_t, std::int32_t>> rows;
        std::size_t pos = 0;
        while (pos + 16 <= written.size()) {
            const std::string t(written.begin() + static_cast<long>(pos), written.begin() + static_cast<long>(pos) + 4);
            const auto length = static_cast<std::size_t>(IntAt(written, pos + 8));
            if (t == tag) {
                std::size_t at = pos + 16 + 4 + 4;              // count, id
                at += 4 + static_cast<std::size_t>(IntAt(written, at));  // name
                for (auto& [id, f] : ParseFields(written, at)) {
                    if (id != rowId) continue;
                    std::size_t r = 0;
                    std::map<std::uint16_t, std::int32_t> row;
                    // A row's blob is parsed from its own start with a separate position. Only
                    // integer fields (type 1) are kept, as the values are read with IntAt.
                    for (auto& [rid, rf] : ParseFields(f.value, r))
                        if (rf.type == 1) row[rid] = IntAt(rf.value, 0);
                    rows.push_back(row);
                }
            }
            pos += 16 + length;
        }
        return rows;
    };
    const auto constraintRows = rowFields("CNST", 743);
    ASSERT_EQ(constraintRows.size(), 3u);
    // The IDs start at 1001 for index 0, so ID 1003 is written as index 2 in field 741, with the
    // ID itself in 744.
    EXPECT_EQ(constraintRows[0].at(741), 2);
    EXPECT_EQ(constraintRows[0].at(744), 1003);
    EXPECT_EQ(constraintRows[1].at(741), -1) << "an ID no vertex bears";
    EXPECT_EQ(constraintRows[1].at(744), 77);
    EXPECT_EQ(constraintRows[2].at(741), 4) << "a set row keeps its set id";
    EXPECT_EQ(constraintRows[2].count(744), 0u);
    const auto forceRows = rowFields("FORC", 754);
    ASSERT_EQ(forceRows.size(), 1u);
    EXPECT_EQ(forceRows[0].at(751), 4);
    EXPECT_EQ(forceRows[0].at(755), 1005);

    // Read into a mesh where the IDs stand at other indices: the IDs win.
    ProjectData moved;
    moved.Mesh() = fixtures::EmptyMesh();
    fixtures::AddVertices(moved.Mesh(), {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    // One vertex in front shifts the rest by one: saved index 2 is now ID 1002, not 1003, and
    // saved index 0 is 5000, not 1001. A reader that went by the index would fail each of the
    // three checks below.
    moved.Mesh().vertexIds = {5000, 1001, 1002, 1003, 1004, 1005};
    // The IDs were replaced by hand, so the lookup from ID to index has to be built again before
    // anything is read against this mesh.
    moved.Mesh().RebuildIdIndex();
    ReadChunks(written, moved);
    EXPECT_EQ(moved.constraints.items.at(1).rows.at(0).target, 1003);
    EXPECT_EQ(moved.forces.items.at(2).rows.at(0).target, 1005);
    EXPECT_EQ(moved.mpcs.items.at(3).masterNode, 1001);

    // Records that name nodes by index only: the index is the vertex at that
    // position of the mesh as read; one that names no vertex is reported.
    LogCapture log;
    ProjectData old;
    old.Mesh() = fixtures::EmptyMesh();
    fixtures::AddVertices(old.Mesh(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    ByteBuilder byIndex, beyond;
    // With no field 744, the index 2 is looked up in this mesh of three vertices and gives ID
    // 1003. Index 9 lies past the last one, 2, so that row is kept with no node, and the message
    // counts rows from 1.
    byIndex.IntField(740, 0).IntField(741, 2).IntField(742, 1).End();
    beyond.IntField(740, 0).IntField(741, 9).End();
    ReadChunks(ChunkOf("CNST", {{1, "c", [&](ByteBuilder& b) { b.Blob(743, byIndex.bytes).Blob(743, beyond.bytes); }}}),
               old);
    ReadChunks(ChunkOf("MPCS", {{2, "m", [](ByteBuilder& b) { b.IntField(791, 1); }}}), old);
    EXPECT_EQ(old.constraints.items.at(1).rows.at(0).target, 1003);
    EXPECT_EQ(old.constraints.items.at(1).rows.at(1).target, kNoNode);
    EXPECT_EQ(log.Count("'c', row 2: its node is stored as vertex index 9, which names no vertex of the mesh"), 1)
        << log.All();
    EXPECT_EQ(old.mpcs.items.at(2).masterNode, 1002);
}

TEST(DefinitionChunks, ASecondChunkOfAKindReplacesTheFirst) {
    ProjectData p;
    ByteBuilder b;
    b.Raw(ChunkOf("MATL", {{1, "a", [](ByteBuilder&) {}}, {2, "b", [](ByteBuilder&) {}}}));
    b.Raw(ChunkOf("MATL", {{3, "c", [](ByteBuilder& r) { r.DoubleField(701, 0.25); }}}));
    ReadChunks(b.bytes, p);
    // The size shows that materials 1 and 2 are gone: a chunk is the whole list of its kind, not
    // an addition to it.
    ASSERT_EQ(p.materials.items.size(), 1u);
    EXPECT_EQ(p.materials.items.at(3).poissonsRatio, 0.25);
    EXPECT_EQ(p.materials.items.at(3).youngsModulus, 70000.0);  // the default of a missing field
    EXPECT_EQ(p.materials.nextId, 4);
}

// ---- The model item list -------------------------------------------------------

Bytes ItemChunk(const ModelItemList& items) {
    return Written([&](ProjectWriter& w) { SaveModelItems(w, &items); });
}

TEST(ModelItemChunk, ItemsComeBackWithTheirRecordsAndReferences) {
    LogCapture log;
    ProjectData project;
    FillDefinitions(project);
    // One item of every kind, with the id of its record.
    const std::pair<std::int32_t, std::int32_t> kinds[] = {{0, 4},  {1, 5},  {2, 6},  {10, 7},  {3, 8},
                                                           {4, 9},  {11, 10}, {6, 11}, {7, 12}, {8, 13},
                                                           {12, 14}, {5, 15}, {9, 16}};
    ModelItemList items;
    // Items are made without the project's records; only type, name and id matter for saving.
    // Their names differ from the records' names on purpose, so the check on "steel" below can
    // tell the two apart.
    for (auto [typeCode, id] : kinds) items.push_back(MakeModelItemWithId(typeCode, "item_" + std::to_string(id), id));
    items[4]->recordedSetRefs = {{2, "skin", 3, ".front"}};
    const Bytes definitions = DefinitionChunks(project);
    const Bytes chunk = ItemChunk(items);

    ProjectData loaded;
    ModelItemList loadedItems;
    ByteBuilder all;
    // The definitions must come before the item list, because an item picks up its record by type
    // and id while it is being loaded.
    all.Raw(definitions).Raw(chunk);
    ReadChunks(all.bytes, loaded, &loadedItems);
    ASSERT_EQ(loadedItems.size(), items.size());
    EXPECT_EQ(ItemChunk(loadedItems), chunk);
    EXPECT_EQ(loadedItems[4]->recordedSetRefs, items[4]->recordedSetRefs);
    EXPECT_TRUE(loadedItems[0]->recordedSetRefs.empty());
    // The cast to a reference throws if the item is of another type, so a wrong type code fails
    // the test here.
    auto& material = dynamic_cast<ModelItemCreateMaterial&>(*loadedItems[0]);
    EXPECT_EQ(material.record.youngsModulus, 210000.0);
    EXPECT_EQ(material.record.name, "steel");  // the record's own name comes with it
    auto& pressure = dynamic_cast<ModelItemCreatePressure&>(*loadedItems[9]);
    EXPECT_EQ(pressure.record.rows.size(), 2u);
    EXPECT_EQ(log.Count("WARNING"), 0) << log.All();
    EXPECT_EQ(TakeModelItemId(loaded, loadedItems), 17) << "a new item takes an id above every loaded one";
}

// Two items that share an id would share one record, each apply overwriting
// the other's: the second takes a new id with its own copy of the record.
TEST(ModelItemChunk, AnIdHeldTwiceGivesTheSecondItemANewIdAndItsOwnRecord) {
    ProjectData project;
    ASSERT_TRUE(project.materials.Put(4, MaterialDef{"steel", 210000.0}));
    ByteBuilder payload;
    payload.I32(3);
    payload.RawString("MAT").I32(4).RawString("steel").End();
    payload.RawString("MAT").I32(4).RawString("steel_copy").End();
    // An item already at the largest id must not push the replacement id above it: the second item
    // still gets 5, the next after 4.
    payload.RawString("MAT").I32(kLargestId).RawString("top").End();
    ByteBuilder chunk;
    chunk.Chunk("MODL", 2, payload.bytes);
    LogCapture log;
    ModelItemList items;
    ReadChunks(chunk.bytes, project, &items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->id, 4);
    EXPECT_EQ(items[1]->id, 5);
    EXPECT_EQ(log.Count("Model item 'steel_copy': its stored id 4 is held by an item before it; it takes the id 5"), 1)
        << log.All();
    ASSERT_TRUE(project.materials.items.count(5));
    // The copy starts with the values of record 4 but takes the item's own name, and record 4
    // keeps its name.
    EXPECT_EQ(project.materials.items.at(5).youngsModulus, 210000.0);
    EXPECT_EQ(project.materials.items.at(5).name, "steel_copy");
    EXPECT_EQ(project.materials.items.at(4).name, "steel");
    // The largest id there is leaves no id for a new item in this project.
    EXPECT_EQ(TakeModelItemId(project, items), -1);
}

TEST(ModelItemChunk, MissingRecordsUnknownCodesAndOlderChunks) {
    LogCapture log;
    auto names = [](std::vector<std::string> list) {
        ByteBuilder b;
        // The block is a count followed by each string with its length in front, so {"a"} takes 4
        // + 4 + 1 = 9 bytes.
        b.U32(static_cast<std::uint32_t>(list.size()));
        for (const auto& s : list) b.U32(static_cast<std::uint32_t>(s.size())).Text(s);
        return b.bytes;
    };
    ByteBuilder payload;
    payload.I32(4);
    payload.RawString("MAT").I32(4).RawString("steel").End();
    // Type codes are matched with their case, so "mat" is unknown. Its item is dropped but must be
    // read to its end marker, or the items after it would be misread.
    payload.RawString("mat").I32(5).RawString("lower").End();
    // Two integers stand against one name. The lists can't be paired, so the item is kept and its
    // set references are left empty.
    payload.RawString("SHS").I32(6).RawString("mismatch").Ints(1, {1, 2}).Blob(2, names({"a"})).End();
    payload.RawString("GRV").I32(2000000).RawString("g").End();
    ByteBuilder chunk;
    chunk.Chunk("MODL", 2, payload.bytes);
    ProjectData project;
    ModelItemList items;
    ReadChunks(chunk.bytes, project, &items);
    ASSERT_EQ(items.size(), 3u);
    auto& steel = dynamic_cast<ModelItemCreateMaterial&>(*items[0]);
    EXPECT_EQ(steel.id, 4);
    // An item without a record is kept with the default material values, and the missing record is
    // reported once.
    EXPECT_EQ(steel.record.youngsModulus, 70000.0);
    EXPECT_EQ(steel.record.poissonsRatio, 0.3);
    EXPECT_EQ(steel.record.density, 2.7e-9);
    EXPECT_EQ(log.Count("WARNING: Model item 'steel' references unknown material id 4."), 1) << log.All();
    EXPECT_EQ(log.Count("Model item 'mismatch' references unknown shell structure id 6."), 1);
    EXPECT_EQ(log.Count("Model item 'g' references unknown gravity load id 2000000."), 1);
    EXPECT_TRUE(items[1]->recordedSetRefs.empty());
    // A new item takes an id above every loaded one.
    EXPECT_EQ(TakeModelItemId(project, items), 2000001);

    // Version 1: no fields and no end marker; the records still give every
    // item its type, id, name and record.
    ProjectData withRecord;
    ASSERT_TRUE(withRecord.gravityLoads.Put(3, GravityDef{"down", {0, 0, -1}}));
    ByteBuilder v1;
    // Here "BND" follows "down" directly. Read by the rules of version 2, those bytes would be
    // taken for fields of the first item, so the version has to reach the item reader.
    v1.I32(2).RawString("GRV").I32(3).RawString("down").RawString("BND").I32(8).RawString("panels");
    ByteBuilder chunk1;
    chunk1.Chunk("MODL", 1, v1.bytes);
    ModelItemList old;
    ReadChunks(chunk1.bytes, withRecord, &old);
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(dynamic_cast<ModelItemCreateGravity&>(*old[0]).record.acceleration[2], -1.0);
    // No boundary record 8 exists in this project, yet the item still arrives with the name and
    // type stored in the list.
    EXPECT_EQ(old[1]->name, "panels");
    EXPECT_EQ(old[1]->typeCode, 5);
}

}  // namespace
