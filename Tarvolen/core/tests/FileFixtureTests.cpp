// A few records of the project file spelled out byte by byte, from the file
// layout (chunk frame: tag, int32 version, int64 payload length; field: uint16
// id, one type byte, the value; end of record: id 0, type 0; all numbers
// little-endian). The writer must produce exactly these bytes and the reader
// must read them back into the values they were made from, so a writer and a
// reader that drift apart from the layout together are caught (the round-trip
// tests cannot see that).
#include <gtest/gtest.h>

#include <algorithm>

#include "items/MeshOperations.h"
#include "projectfile/MeshItemFile.h"
#include "projectfile/ModelFile.h"
#include "ProjectFileSupport.h"

using namespace pft;

namespace {

// Material id 4 "al": E 70000, nu 0.3, density 2.7e-9, isotropic, no
// orthotropic constants (so no fields 703 and 704).
const Bytes kMaterialChunk = {
    'M', 'A', 'T', 'L',                              // tag
    0x01, 0x00, 0x00, 0x00,                          // chunk version 1
    0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // payload length 50
    0x01, 0x00, 0x00, 0x00,                          // one record
    0x04, 0x00, 0x00, 0x00,                          // id 4
    0x02, 0x00, 0x00, 0x00, 'a', 'l',                // name
    0xBC, 0x02, 0x04,                                // 700, double
    0x00, 0x00, 0x00, 0x00, 0x00, 0x17, 0xF1, 0x40,  // 70000.0
    0xBD, 0x02, 0x04,                                // 701, double
    0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xD3, 0x3F,  // 0.3
    0xBE, 0x02, 0x04,                                // 702, double
    0x16, 0x08, 0xCE, 0xDF, 0x5C, 0x31, 0x27, 0x3E,  // 2.7e-9
    0x00, 0x00, 0x00,                                // end of record
};

// Constraint id 5 "fix", one row on the node with ID 12, degrees of freedom
// 1 to 3, in a project without a mesh (so the index field holds -1).
const Bytes kConstraintChunk = {
    'C', 'N', 'S', 'T',
    0x01, 0x00, 0x00, 0x00,
    0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // payload length 56
    0x01, 0x00, 0x00, 0x00,
    0x05, 0x00, 0x00, 0x00,                          // id 5
    0x03, 0x00, 0x00, 0x00, 'f', 'i', 'x',
    0xE7, 0x02, 0x06,                                // 743, row record (blob)
    0x1F, 0x00, 0x00, 0x00,                          // 31 bytes of row fields
    0xE4, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00,        // 740 target kind 0 (node)
    0xE5, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,        // 741 vertex index -1 (no mesh)
    0xE6, 0x02, 0x01, 0x07, 0x00, 0x00, 0x00,        // 742 mask 7
    0xE8, 0x02, 0x01, 0x0C, 0x00, 0x00, 0x00,        // 744 node ID 12
    0x00, 0x00, 0x00,                                // end of row
    0x00, 0x00, 0x00,                                // end of record
};

// Surface element table "s" (id 9) with one triangle, ID 7, on the nodes with
// IDs 1, 2, 3, never run (so its element record holds no vertex index).
const Bytes kSurfaceTableRecord = {
    0x02, 0x00, 0x00, 0x00, 'S', 'E',                // code
    0x01, 0x00, 0x00, 0x00, 's',                     // name
    0x6E, 0x00, 0x06, 0x18, 0x00, 0x00, 0x00,        // 110, blob of 24 bytes
    0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // ID 7, type 3
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // nodes as vertex indices: none
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x27, 0x02, 0x06, 0x10, 0x00, 0x00, 0x00,        // 551, blob of 16 bytes
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // node IDs 1, 2
    0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // 3, none
    0x1E, 0x02, 0x01, 0x09, 0x00, 0x00, 0x00,        // 542 id 9
    0x00, 0x00, 0x00,
};

TEST(HandWrittenBytes, TheWriterProducesThem) {
    ProjectData project;
    ASSERT_TRUE(project.materials.Put(4, MaterialDef{"al"}));
    ASSERT_TRUE(project.constraints.Put(5, ConstraintDef{"fix", {{0, 12, 7}}}));
    const Bytes all = Written([&](ProjectWriter& w) { SaveDefinitions(w, project); });
    auto contains = [&](const Bytes& part) {
        return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
    };
    EXPECT_TRUE(contains(kMaterialChunk));
    EXPECT_TRUE(contains(kConstraintChunk));

    MeshItemCreateSurfaceElements table("s");
    table.id = 9;
    table.rows = {{7, 3, {1, 2, 3, -1}}};
    EXPECT_EQ(Written([&](ProjectWriter& w) { SaveMeshItem(w, table); }), kSurfaceTableRecord);
}

TEST(HandWrittenBytes, TheReaderReadsThem) {
    ProjectData project;
    for (const Bytes* chunk : {&kMaterialChunk, &kConstraintChunk}) {
        BytesInput in(*chunk);
        ChunkFrame frame;
        ASSERT_TRUE(in->ReadChunkFrame(frame));
        EXPECT_EQ(frame.version, 1);
        in->ReadFrame(static_cast<std::uint64_t>(frame.length),
                      [&] { EXPECT_TRUE(LoadDefinitionChunk(*in, frame.tag, project)); });
        EXPECT_EQ(in->DamagedBlocks(), 0);
    }
    const MaterialDef& al = project.materials.items.at(4);
    EXPECT_EQ(al.name, "al");
    EXPECT_EQ(al.youngsModulus, 70000.0);
    EXPECT_EQ(al.poissonsRatio, 0.3);
    EXPECT_EQ(al.density, 2.7e-9);
    EXPECT_FALSE(al.orthotropic);
    const ConstraintRow& row = project.constraints.items.at(5).rows.at(0);
    EXPECT_EQ(row.targetKind, TargetKind::Node);
    EXPECT_EQ(row.target, 12);
    EXPECT_EQ(row.dofMask, 7);

    BytesInput in(kSurfaceTableRecord);
    const std::unique_ptr<MeshItem> op = LoadMeshItem(*in);
    const auto& table = dynamic_cast<const MeshItemCreateSurfaceElements&>(*op);
    EXPECT_EQ(table.id, 9);
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].id, 7);
    EXPECT_EQ(table.rows[0].nodeCount, 3);
    EXPECT_EQ(std::vector<std::int32_t>(table.rows[0].nodes, table.rows[0].nodes + 4),
              (std::vector<std::int32_t>{1, 2, 3, -1}));
    EXPECT_FALSE(table.nodesAreIndices);
}

}  // namespace
