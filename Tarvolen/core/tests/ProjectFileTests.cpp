// Saving and loading whole projects: the chunk order and lengths, the safe
// save (missing folder, disk full, permissions, links), the load road (replay,
// re-linking, upgrades, missing sets, damage), and the committed sample
// project, which must still load and be written back byte for byte.

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "ItemTestSupport.h"
#include "items/InsertCommands.h"
#include "items/ItemIds.h"
#include "items/ItemTypes.h"
#include "projectfile/ProjectFileCodes.h"
#include "shell/ProjectPaths.h"
#include "ProjectFileSupport.h"
#include "TempDir.h"
#include "SampleProject.h"

using namespace pft;
using items_test::Lines;
namespace fs = std::filesystem;

namespace {

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Where a load goes: a fresh project with its trees and pages.
struct Target {
    std::unique_ptr<ProjectData> project = NewProject();
    MeshOperationList operations;
    std::set<std::string> groups;
    ModelItemList items;
    ReportPageList pages;
    std::string layout;
    std::vector<std::string> meshMessages;
    LoadReport report;

    ProjectTrees Trees() { return {{&operations, &groups}, &items}; }
    LoadOptions Options() {
        return {[this](const std::string& line) { meshMessages.push_back(line); }};
    }
    bool Load(const std::string& path) { return LoadProject(path, layout, pages, *project, Trees(), Options(), &report); }
    bool Load(const Bytes& bytes) {
        FilePtr f = StreamOf(bytes);
        return LoadProjectFromStream(f.get(), layout, pages, *project, Trees(), Options(), &report);
    }
    int MeshMessages(std::string_view text) const {
        int n = 0;
        for (const auto& line : meshMessages) n += line.find(text) != std::string::npos;
        return n;
    }
};

Bytes SaveToBytes(sample::Project& s) {
    return Written([&](ProjectWriter& w) { WriteProject(w, s.pages, s.layoutText, *s.project, s.Trees(), true); });
}

Bytes SaveToBytes(Target& t) {
    return Written([&](ProjectWriter& w) { WriteProject(w, t.pages, t.layout, *t.project, t.Trees(), true); });
}

// The top-level chunks of a file: tag, payload offset and payload length.
struct ChunkAt {
    std::string tag;
    std::size_t offset;
    std::int64_t length;
};
std::vector<ChunkAt> Chunks(const Bytes& file) {
    std::vector<ChunkAt> chunks;
    for (std::size_t pos = 16; pos + 16 <= file.size();) {
        ChunkAt c{std::string(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos) + 4),
                  pos + 16, 0};
        std::int64_t length = 0;
        for (int i = 0; i < 8; ++i) length |= std::int64_t{file[pos + 8 + i]} << (8 * i);
        c.length = length;
        chunks.push_back(c);
        pos += 16 + static_cast<std::size_t>(length);
    }
    return chunks;
}

sample::Project BuiltSample() {
    sample::Project s;
    sample::Build(s, [](const std::string&) {});
    return s;
}

TEST(ProjectFile, AnEmptyProjectWritesEveryChunkInOrderWithTrueLengths) {
    ProjectData project;
    MeshOperationList operations;
    ModelItemList items;
    ReportPageList pages;
    const Bytes file = Written([&](ProjectWriter& w) {
        WriteProject(w, pages, "", project, {{&operations, nullptr}, &items}, true);
    });
    std::int64_t headerLength = 0;
    for (int i = 0; i < 8; ++i) headerLength |= std::int64_t{file[8 + i]} << (8 * i);
    EXPECT_EQ(headerLength, static_cast<std::int64_t>(file.size()) - 16);
    std::vector<std::string> tags;
    std::size_t end = 16;
    for (const ChunkAt& c : Chunks(file)) {
        tags.push_back(c.tag);
        EXPECT_EQ(c.offset - 16, end) << c.tag;
        end = c.offset + static_cast<std::size_t>(c.length);
        if (c.tag != "MSHI" && c.tag != "PAGE" && c.tag != "CSUM") {
            EXPECT_EQ(IntAt(file, c.offset), 0) << c.tag << " count";
        }
    }
    EXPECT_EQ(end, file.size());
    EXPECT_EQ(tags, (std::vector<std::string>{"PARM", "MSHI", "BNDY", "MATL", "SHPR", "SPRP", "BMPR", "STRU", "CNST",
                                              "FORC", "PRES", "GRAV", "MPCS", "MODL", "TASK", "PAGE", "CSUM"}));
    // Without the trees there is no "MSHI" and no "MODL".
    const Bytes bare = Written([&](ProjectWriter& w) { WriteProject(w, pages, "", project, {}, true); });
    EXPECT_EQ(Chunks(bare).size(), 15u);
}

TEST(ProjectFile, ASavedProjectLoadsAndIsWrittenBackUnchanged) {
    LogCapture log;
    sample::Project s = BuiltSample();
    TempDir dir;
    const std::string path = dir / "wing.tarvolen";
    std::string error;
    ASSERT_TRUE(SaveProject(path, s.pages, s.layoutText, *s.project, s.Trees(), true, &error)) << error;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"wing.tarvolen"});

    Target t;
    ASSERT_TRUE(t.Load(path));
    // The sample's extrusion runs only in a build that has its apply; no other
    // operation may fail, and nothing else keeps the load from being whole.
    for (const std::string& name : t.report.failedOperations) EXPECT_EQ(name, "rib");
    EXPECT_EQ(t.report.MayKeepPath(), t.report.failedOperations.empty()) << t.report.SaveOverWarning();
    EXPECT_EQ(t.report.damagedBlocks, 0);
    EXPECT_EQ(t.project->parameters.size(), 4u);
    EXPECT_EQ(t.project->nextParameterId, 4);
    ASSERT_EQ(t.operations.operations.size(), s.operations.operations.size());
    EXPECT_EQ(t.operations.current, static_cast<int>(t.operations.operations.size()) - 1);
    EXPECT_EQ(t.groups, s.expandedGroups);
    EXPECT_EQ(t.operations.operations.back()->groupPath, "wing/ribs");
    // The mesh was rebuilt while the operations were read: the tables' 8
    // nodes, 2 surfaces and 1 volume, and the extrusion of the two-line spar
    // in n_div = 4 layers (3 x 4 vertices, 2 x 4 quadrilaterals).
    const MeshData& mesh = std::as_const(*t.project).Mesh();
    EXPECT_EQ(mesh.LibraryVertexCount(), 20);
    EXPECT_EQ(mesh.surfaceIds.size(), 10u);
    EXPECT_EQ(mesh.volumeIds.size(), 1u);
    EXPECT_EQ(t.items.size(), 13u);
    for (int kind = 0; kind < DefinitionKind::Count; ++kind) {
        bool any = false;
        for (const auto& item : t.items) any = any || t.project->HasItem(kind, item->id);
        EXPECT_TRUE(any) << "definition kind " << kind;
    }
    ASSERT_EQ(t.pages.pages.size(), 2u);
    EXPECT_EQ(t.pages.pages[1].name, "R\xC3\xA9sultats");
    EXPECT_EQ(t.pages.current, 1);
    EXPECT_EQ(t.layout, s.layoutText);
    EXPECT_EQ(t.pages.pages[0].layoutText, "layout of page 1");
    EXPECT_EQ(SaveToBytes(t), FileBytes(path));
    EXPECT_EQ(log.Count("damaged"), 0) << log.All();
}

TEST(ProjectFile, TheCommittedSampleStillLoadsAndIsWrittenBackByteForByte) {
    const std::string path = std::string(TARVOLEN_TEST_DATA_DIR) + "/sample.tarvolen";
    const Bytes original = FileBytes(path);
    ASSERT_FALSE(original.empty()) << path;
    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(path));
    EXPECT_EQ(t.report.damagedBlocks, 0);
    EXPECT_EQ(t.operations.operations.size(), 7u);
    EXPECT_EQ(t.items.size(), 13u);
    EXPECT_EQ(t.project->materials.items.begin()->second.youngsModulus, 210000.0);
    EXPECT_EQ(std::as_const(*t.project).Mesh().LibraryVertexCount(), 20);
    EXPECT_EQ(log.Count("WARNING"), 0) << log.All();
    // A file from before the checksum chunk loads whole; written again it is
    // the same chunks byte for byte, with the checksum chunk after them (the
    // header's length counting it, its version saying the file carries it).
    EXPECT_TRUE(t.report.MayKeepPath()) << t.report.SaveOverWarning();
    const Bytes written = SaveToBytes(t);
    ASSERT_EQ(written.size(), original.size() + 24);
    EXPECT_EQ(Chunks(written).back().tag, "CSUM");
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 4, written.begin()));
    EXPECT_EQ(original[4], 1);
    EXPECT_EQ(written[4], 2);
    EXPECT_TRUE(std::equal(original.begin() + 16, original.end(), written.begin() + 16));
}

// A changed byte anywhere in the chunk area is reported as damage: the load
// keeps what it read, the project keeps no path, and the error is logged.
TEST(ProjectFile, AByteChangedAfterTheSaveIsReportedByTheChecksum) {
    sample::Project s = BuiltSample();
    const Bytes file = SaveToBytes(s);
    {
        LogCapture log;
        Target whole;
        ASSERT_TRUE(whole.Load(file));
        EXPECT_FALSE(whole.report.checksumMismatch);
    }
    for (const ChunkAt& c : Chunks(file)) {
        if (c.tag == "CSUM" || c.length < 8) continue;
        SCOPED_TRACE(c.tag);
        Bytes changed = file;
        changed[c.offset + static_cast<std::size_t>(c.length) / 2] ^= 0x01;
        LogCapture log;
        Target t;
        ASSERT_TRUE(t.Load(changed));
        EXPECT_TRUE(t.report.checksumMismatch);
        EXPECT_FALSE(t.report.MayKeepPath());
        EXPECT_NE(t.report.SaveOverWarning().find("its checksum does not match"), std::string::npos);
        EXPECT_EQ(log.Count("ERROR: The project file is damaged: its content is not what was saved"), 1) << log.All();
    }
    // The checksum chunk itself changed: the same.
    Bytes changed = file;
    changed[Chunks(file).back().offset] ^= 0x80;
    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(changed));
    EXPECT_TRUE(t.report.checksumMismatch);
}

void PutInt64(Bytes& file, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A file that says in its header that it carries a checksum is damaged when
// the checksum cannot be found or read, whatever was done to hide it; the
// header's version is covered by the sum. A file of the earlier format
// without a checksum still loads whole.
TEST(ProjectFile, AFileThatDeclaresItsChecksumIsDamagedWithoutIt) {
    sample::Project s = BuiltSample();
    const Bytes file = SaveToBytes(s);
    ASSERT_EQ(file[4], 2);
    const std::vector<ChunkAt> chunks = Chunks(file);
    ASSERT_EQ(chunks.back().tag, "CSUM");
    const ChunkAt sum = chunks.back(), last = chunks[chunks.size() - 2], first = chunks.front();
    auto changeContent = [&](Bytes& b) { b[first.offset + static_cast<std::size_t>(first.length) / 2] ^= 0x01; };
    auto fixHeaderLength = [](Bytes& b) { PutInt64(b, 8, b.size() - 16); };
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool missing;  // else: the sum does not match
    } cases[] = {
        {"the checksum's tag damaged, and a content change",
         [&](Bytes& b) {
             b[sum.offset - 16] ^= 0x20;
             changeContent(b);
         },
         true},
        {"the last chunk's length grown over the checksum, and a content change",
         [&](Bytes& b) {
             PutInt64(b, last.offset - 8, static_cast<std::uint64_t>(last.length) + 16 + 8);
             changeContent(b);
         },
         true},
        {"the checksum cut off, the header's length made to agree",
         [&](Bytes& b) {
             b.resize(sum.offset - 16);
             changeContent(b);
             fixHeaderLength(b);
         },
         true},
        {"the checksum's value cut short",
         [&](Bytes& b) {
             b.resize(sum.offset + 4);
             PutInt64(b, sum.offset - 8, 4);
             fixHeaderLength(b);
         },
         true},
        {"a chunk after the checksum",
         [&](Bytes& b) {
             const Bytes extra = {'P', 'A', 'R', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
             b.insert(b.end(), extra.begin(), extra.end());
             fixHeaderLength(b);
         },
         true},
        {"the header's version changed", [](Bytes& b) { b[4] = 3; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = file;
        c.damage(damaged);
        LogCapture log;
        Target t;
        ASSERT_TRUE(t.Load(damaged));
        EXPECT_EQ(t.report.checksumMissing, c.missing);
        EXPECT_EQ(t.report.checksumMismatch, !c.missing);
        EXPECT_FALSE(t.report.MayKeepPath());
        EXPECT_NE(t.report.SaveOverWarning().find(c.missing ? "saved with a checksum, which is missing"
                                                            : "its checksum does not match"),
                  std::string::npos)
            << t.report.SaveOverWarning();
        EXPECT_EQ(log.Count("ERROR: The project file is damaged"), 1) << log.All();
    }

    // The earlier format: version 1, no checksum.
    Bytes old = file;
    old[4] = 1;
    old.resize(sum.offset - 16);
    fixHeaderLength(old);
    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(old));
    EXPECT_TRUE(t.report.MayKeepPath()) << t.report.SaveOverWarning();
    EXPECT_EQ(log.Count("ERROR"), 0) << log.All();
}

// Version-1 files carry no checksum that vouches for them, so they are held
// to what the writers of version 1 wrote. Every committed version-1 file,
// with a checksum chunk or without one, opens whole; a file of this version
// set back to version 1, with its checksum hidden by one more damaged byte
// (or its bytes moved), is damaged at the byte named.
TEST(ProjectFile, AFileSetBackToVersion1CannotHideItsChecksum) {
    const std::string corpus = std::string(TARVOLEN_TEST_DATA_DIR) + "/../../fuzz/corpus/fuzz_project_loader/";
    const std::string examples = TARVOLEN_EXAMPLES_DIR;
    for (const std::string& path :
         {std::string(TARVOLEN_TEST_DATA_DIR) + "/sample.tarvolen",
          std::string(TARVOLEN_TEST_DATA_DIR) + "/sample-nodes-by-index.tarvolen", corpus + "sample.tarvolen",
          corpus + "sample_nodes_by_id.tarvolen", corpus + "wing_box.tarvolen", corpus + "cantilever_with_results.tarvolen",
          examples + "/projects/cantilever_plate.tarvolen"}) {
        SCOPED_TRACE(path);
        const Bytes original = FileBytes(path);
        ASSERT_GE(original.size(), 16u);
        ASSERT_EQ(original[4], 1);
        LogCapture log;
        Target t;
        ASSERT_TRUE(t.Load(path));
        EXPECT_EQ(t.report.damagedAt, "");
        EXPECT_EQ(t.report.damagedBlocks, 0);
        EXPECT_FALSE(t.report.checksumMismatch);
        EXPECT_EQ(log.Count("damaged"), 0) << log.All();
    }

    sample::Project s = BuiltSample();
    const Bytes file = SaveToBytes(s);
    const std::vector<ChunkAt> chunks = Chunks(file);
    const ChunkAt sum = chunks.back(), last = chunks[chunks.size() - 2], first = chunks.front();
    ASSERT_EQ(sum.tag, "CSUM");
    ASSERT_EQ(last.tag, "PAGE");
    const std::size_t sumFrame = sum.offset - 16, end = file.size();
    auto setBack = [](Bytes& b) { b[4] = 1; };
    auto changeContent = [&](Bytes& b) { b[first.offset + static_cast<std::size_t>(first.length) / 2] ^= 0x01; };
    auto fixHeaderLength = [](Bytes& b) { PutInt64(b, 8, b.size() - 16); };
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string damagedAt;
    } cases[] = {
        {"the checksum's tag one byte off",
         [&](Bytes& b) { b[sumFrame + 3] ^= 0x20; },
         "damaged at byte " + std::to_string(sumFrame) + ": a chunk 'CSUm', which no file of format version 1 holds"},
        {"the checksum's tag with a byte that is no letter",
         [&](Bytes& b) { b[sumFrame] = 0x83; },
         "damaged at byte " + std::to_string(sumFrame) +
             ": a chunk '\\x83SUM', which no file of format version 1 holds"},
        {"the last chunk's length grown over the checksum",
         [&](Bytes& b) { PutInt64(b, last.offset - 8, static_cast<std::uint64_t>(last.length) + 16 + 8); },
         "damaged at byte " + std::to_string(sumFrame) +
             ": 24 byte(s) at the end of chunk 'PAGE' that belong to none of its records"},
        {"the checksum chunk's length grown, bytes added to fit",
         [&](Bytes& b) {
             PutInt64(b, sum.offset - 8, 16);
             b.resize(b.size() + 8);
             fixHeaderLength(b);
         },
         "damaged at byte " + std::to_string(sumFrame) + ": a checksum chunk of 16 bytes (it has 8)"},
        {"the checksum chunk's length set to 0",
         [&](Bytes& b) { PutInt64(b, sum.offset - 8, 0); },
         "damaged at byte " + std::to_string(sumFrame) + ": a checksum chunk of 0 bytes (it has 8)"},
        {"a chunk after the checksum",
         [&](Bytes& b) {
             const Bytes extra = {'P', 'A', 'R', 'M', 2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
             b.insert(b.end(), extra.begin(), extra.end());
             fixHeaderLength(b);
         },
         "damaged at byte " + std::to_string(end) + ": a chunk 'PARM' after the checksum chunk"},
        {"bytes after the checksum too few for a chunk",
         [&](Bytes& b) {
             b.resize(b.size() + 5);
             fixHeaderLength(b);
         },
         "damaged at byte " + std::to_string(end) + ": 5 byte(s) at the end that make no whole chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = file;
        setBack(damaged);
        c.damage(damaged);
        changeContent(damaged);
        LogCapture log;
        Target t;
        ASSERT_TRUE(t.Load(damaged));
        EXPECT_EQ(t.report.damagedAt, c.damagedAt);
        EXPECT_FALSE(t.report.MayKeepPath());
        EXPECT_NE(t.report.SaveOverWarning().find("The file is " + c.damagedAt + "."), std::string::npos)
            << t.report.SaveOverWarning();
        EXPECT_EQ(log.Count("ERROR: The project file is " + c.damagedAt + ". Do not save over the original file."), 1)
            << log.All();
    }

    // Set back to version 1 with the checksum in place, the sum no longer
    // covers what it covered: it does not match.
    Bytes setBackOnly = file;
    setBack(setBackOnly);
    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(setBackOnly));
    EXPECT_TRUE(t.report.checksumMismatch);
    EXPECT_EQ(t.report.damagedAt, "");
}

// The same sample as written before nodes were kept by ID: its element rows,
// constraint and force rows and master node name vertices by index only.
// Loaded, each index becomes the ID of the vertex at that position of the mesh
// the file was saved with, so its rows and its mesh are those the current
// sample holds, and written again it keeps the indices every reader expects.
TEST(ProjectFile, AFileThatNamesNodesByIndexLoadsIntoTheSameProject) {
    LogCapture log;
    Target old, current;
    ASSERT_TRUE(old.Load(std::string(TARVOLEN_TEST_DATA_DIR) + "/sample-nodes-by-index.tarvolen"));
    EXPECT_EQ(log.Count("WARNING"), 0) << log.All();
    ASSERT_TRUE(current.Load(std::string(TARVOLEN_TEST_DATA_DIR) + "/sample.tarvolen"));

    // The element tables (operations 1 to 3) hold the same rows, by ID.
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const Bytes a = Written([&](ProjectWriter& w) { SaveMeshItem(w, *old.operations.operations[i]); });
        const Bytes b = Written([&](ProjectWriter& w) { SaveMeshItem(w, *current.operations.operations[i]); });
        EXPECT_EQ(a, b);
    }
    const auto& skin = dynamic_cast<const MeshItemCreateSurfaceElements&>(*old.operations.operations[2]);
    EXPECT_FALSE(skin.nodesAreIndices);
    EXPECT_EQ(std::vector<std::int32_t>(skin.rows[0].nodes, skin.rows[0].nodes + 4),
              (std::vector<std::int32_t>{1, 2, 3, 4}));
    // The table's two elements connect the same vertices. (The samples'
    // extrusions differ: the older file holds the defaults of its time.)
    const MeshData& a = std::as_const(*old.project).Mesh();
    const MeshData& b = std::as_const(*current.project).Mesh();
    ASSERT_GE(a.surfaceIds.size(), 2u);
    ASSERT_GE(b.surfaceIds.size(), 2u);
    for (int e = 0; e < 2; ++e)
        EXPECT_EQ(std::vector<int>(a.library->GetSurfaceElementDefinition(e), a.library->GetSurfaceElementDefinition(e) + 4),
                  std::vector<int>(b.library->GetSurfaceElementDefinition(e), b.library->GetSurfaceElementDefinition(e) + 4));
    // The model rows name the same nodes.
    EXPECT_EQ(old.project->constraints.items, current.project->constraints.items);
    EXPECT_EQ(old.project->forces.items, current.project->forces.items);
    EXPECT_EQ(old.project->mpcs.items, current.project->mpcs.items);
    EXPECT_EQ(old.project->constraints.items.begin()->second.rows.at(1).target, 2);
    EXPECT_EQ(old.project->mpcs.items.begin()->second.masterNode, 1);
}

TEST(ProjectFile, SavingIntoAMissingFolderFailsAndLeavesNothing) {
    sample::Project s = BuiltSample();
    TempDir dir;
    std::string error;
    EXPECT_FALSE(SaveProject(dir / "missing/wing.tarvolen", s.pages, s.layoutText, *s.project, s.Trees(), true, &error));
    EXPECT_NE(error.find("wing.tarvolen.saving"), std::string::npos) << error;
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(ProjectFile, SavingOverAFileKeepsItsPermissionsAndFollowsALink) {
    sample::Project s = BuiltSample();
    TempDir dir;
    const std::string real = dir / "real.tarvolen";
    const std::string link = dir / "link.tarvolen";
    WriteFile(real, {1, 2, 3});
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // A temporary file left by an interrupted save is replaced.
    WriteFile(real + ".saving", {9, 9});
    ASSERT_TRUE(SaveProject(link, s.pages, s.layoutText, *s.project, s.Trees(), true));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(FileBytes(real), SaveToBytes(s));
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.tarvolen", "real.tarvolen"}));
}

TEST(ProjectFile, ADiskThatFillsUpLeavesTheTargetAsItWasAndNoTemporaryFile) {
    // A project of some 300 kB, written where the process may write files of
    // at most 64 kB: the save fails part way.
    sample::Project s = BuiltSample();
    auto big = std::make_unique<MeshItemCreateVertexElements>("many");
    for (int i = 0; i < 10000; ++i) big->rows.push_back({100 + i, 1.0 * i, 2.0, 3.0});
    s.operations.operations.push_back(std::move(big));
    TempDir dir;
    const std::string path = dir / "wing.tarvolen";
    const Bytes old = {'o', 'l', 'd', ' ', 'p', 'r', 'o', 'j', 'e', 'c', 't'};
    WriteFile(path, old);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        struct rlimit limit {64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        std::string error;
        const bool saved = SaveProject(path, s.pages, s.layoutText, *s.project, s.Trees(), true, &error);
        _exit(saved ? 11 : error.find("failed") != std::string::npos ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"wing.tarvolen"});
}

// What the program saves it opens whole: every model item as the Model menu
// makes it (no material, property or set chosen yet), saved at once, reads
// back without a message and is written back byte for byte.
TEST(ProjectFile, ModelItemsNotCompleteYetLoadWholeAndUnchanged) {
    TempDir dir;
    for (int command = 6073; command <= 6085; ++command) {
        SCOPED_TRACE(command);
        sample::Project s;
        s.project = NewProject();
        LogCapture log;
        ASSERT_NE(InsertModelItem(command, s.items, *s.project, [](const std::string&) {}), nullptr);
        const std::string path = dir / "new.tarvolen";
        ASSERT_TRUE(SaveProject(path, s.pages, s.layoutText, *s.project, s.Trees(), true));
        Target t;
        ASSERT_TRUE(t.Load(path));
        EXPECT_TRUE(t.report.MayKeepPath()) << t.report.SaveOverWarning();
        EXPECT_TRUE(log.Lines().empty()) << log.All();
        ASSERT_EQ(t.items.size(), 1u);
        EXPECT_EQ(t.items[0]->name, s.items[0]->name);
        EXPECT_EQ(SaveToBytes(t), FileBytes(path));
    }
    // All of them in one project, as a user fills the Model menu.
    sample::Project s;
    s.project = NewProject();
    for (int command = 6073; command <= 6085; ++command)
        ASSERT_NE(InsertModelItem(command, s.items, *s.project, [](const std::string&) {}), nullptr);
    LogCapture log;
    const Bytes file = SaveToBytes(s);
    Target t;
    ASSERT_TRUE(t.Load(file));
    EXPECT_TRUE(t.report.MayKeepPath()) << t.report.SaveOverWarning();
    EXPECT_TRUE(log.Lines().empty()) << log.All();
    EXPECT_EQ(t.items.size(), 13u);
    EXPECT_EQ(SaveToBytes(t), file);
}

TEST(ProjectFile, FilesThatAreNoProjectsAreRefused) {
    TempDir dir;
    Bytes header = ByteBuilder::File({});
    Bytes fifteen(header.begin(), header.begin() + 15);
    Bytes wrongMagic = header;
    wrongMagic[3] = 'W';
    for (const Bytes& bytes : {fifteen, wrongMagic, Bytes{}}) {
        Target t;
        EXPECT_FALSE(t.Load(bytes));
        EXPECT_FALSE(t.report.opened);
        EXPECT_TRUE(t.project->parameters.empty());
    }
    Target missing;
    EXPECT_FALSE(missing.Load(dir / "nothing.tarvolen"));

    // A header alone is an empty project, read without a message.
    LogCapture log;
    Target empty;
    EXPECT_TRUE(empty.Load(header));
    EXPECT_TRUE(empty.report.MayKeepPath());
    EXPECT_TRUE(empty.operations.operations.empty());
    EXPECT_TRUE(log.Lines().empty()) << log.All();
}

TEST(ProjectFile, AProjectCutShortAtEveryByteLoadsWhatItCanAndReportsDamage) {
    sample::Project s = BuiltSample();
    const Bytes file = SaveToBytes(s);
    for (std::size_t n = 0; n < file.size(); ++n) {
        LogCapture log;
        Target t;
        const bool opened = t.Load(Bytes(file.begin(), file.begin() + static_cast<long>(n)));
        ASSERT_EQ(opened, n >= 16) << n;
        if (!opened) continue;
        ASSERT_GT(t.report.damagedBlocks, 0) << n;
        ASSERT_FALSE(t.report.MayKeepPath());
        ASSERT_EQ(log.Count("ERROR: The project file is damaged or was cut short: "), 1) << n;
    }
}

TEST(ProjectFile, DamageIsCountedOnceByBlockAndLaterChunksAreStillRead) {
    auto material = [](const char* name) {
        ByteBuilder p;
        p.I32(1).I32(1).RawString(name).DoubleField(700, 5.0).End();
        ByteBuilder c;
        c.Chunk("MATL", 1, p.bytes);
        return c.bytes;
    };
    {
        // Cut in the middle of a material name: one block, what came before
        // is kept.
        ByteBuilder params;
        params.I32(1).I32(0).RawString("p").IntField(781, 0).IntField(782, 3).End();
        ByteBuilder chunks;
        chunks.Chunk("PARM", 2, params.bytes).Raw(material("aluminium"));
        Bytes file = ByteBuilder::File(chunks.bytes);
        file.resize(file.size() - 20);
        LogCapture log;
        Target t;
        ASSERT_TRUE(t.Load(file));
        EXPECT_EQ(t.project->parameters.size(), 1u);
        EXPECT_TRUE(t.project->materials.items.empty());
        EXPECT_EQ(t.report.damagedBlocks, 1);
        EXPECT_EQ(log.Count("ERROR: The project file is damaged or was cut short: 1 block(s) of data could not be "
                            "read. What could be read is loaded. Do not save over the original file."),
                  1)
            << log.All();
    }
    {
        // A field of an unknown type ends its chunk; an unknown chunk is passed
        // over; the chunks after both are read; none of it is a damaged
        // block. A file whose checksum vouches for them (one a later version
        // wrote) is whole; in a version-1 file, whose writers wrote no such
        // chunk, the chunk is named as damage.
        ByteBuilder params;
        params.I32(2).I32(0).RawString("p").Header(900, 9).I32(0).End().I32(1).RawString("q").End();
        ByteBuilder chunks;
        chunks.Chunk("PARM", 2, params.bytes).Chunk("ZZZZ", 7, {1, 2, 3}).Raw(material("steel"));
        for (const bool checked : {true, false}) {
            SCOPED_TRACE(checked);
            LogCapture log;
            Target t;
            ASSERT_TRUE(t.Load(checked ? ByteBuilder::CheckedFile(chunks.bytes) : ByteBuilder::File(chunks.bytes)));
            EXPECT_EQ(t.project->parameters.size(), 1u);  // "p" is kept; "q" was after the end of its chunk
            EXPECT_EQ(t.project->materials.items.at(1).name, "steel");
            EXPECT_EQ(t.report.damagedBlocks, 0);
            EXPECT_EQ(t.report.MayKeepPath(), checked) << t.report.SaveOverWarning();
            EXPECT_EQ(t.report.damagedAt,
                      checked ? "" : "damaged at byte 67: a chunk 'ZZZZ', which no file of format version 1 holds");
        }
    }
    {
        // A header length shorter than the file: the chunks beyond it are not
        // read, and the disagreement is reported. A negative chunk length
        // ends the reading.
        ByteBuilder chunks;
        chunks.Raw(material("first"));
        Bytes file = ByteBuilder::File(chunks.bytes);
        ByteBuilder beyond;
        beyond.Text("MATL").I32(1).I64(-5);
        file.insert(file.end(), beyond.bytes.begin(), beyond.bytes.end());
        Target t;
        ASSERT_TRUE(t.Load(file));
        EXPECT_EQ(t.project->materials.items.at(1).name, "first");
        EXPECT_EQ(t.report.damagedBlocks, 1);
        Bytes negative = ByteBuilder::File(beyond.bytes);
        Target u;
        ASSERT_TRUE(u.Load(negative));
        EXPECT_EQ(u.report.damagedBlocks, 1);
    }
}

TEST(ProjectFile, HugeCountsBeforeAFewBytesEndTheirChunkAtOnce) {
    // Each count promises two billion entries, and a few bytes follow that
    // hold not even one: every loop ends at its chunk's end, and the chunk
    // after them is read.
    ByteBuilder chunks;
    chunks.Chunk("PARM", 2, ByteBuilder().I32(INT_MAX).U8(1).U8(2).U8(3).bytes);
    chunks.Chunk("MSHI", 1, ByteBuilder().I32(0).I32(-1).I32(INT_MAX).U8(1).U8(2).bytes);
    chunks.Chunk("MSHI", 1, ByteBuilder().I32(INT_MAX).I32(-1).U8(1).bytes);
    chunks.Chunk("DOCS", 1, ByteBuilder().I32(INT_MAX).U8(1).bytes);
    chunks.Chunk("MODL", 2, ByteBuilder().I32(INT_MAX).U8(1).bytes);
    chunks.Chunk("MATL", 1, ByteBuilder().I32(1).I32(3).RawString("last").End().bytes);
    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(ByteBuilder::File(chunks.bytes)));
    EXPECT_EQ(t.project->materials.items.at(3).name, "last");
    EXPECT_LE(log.Count("is no longer supported"), 1);
}

// An operation record of a kind this build does not know is skipped; the
// list lacks it, so saving over the file would drop it.
TEST(ProjectFile, ASkippedOperationMakesTheLoadNotWhole) {
    ByteBuilder payload;
    payload.I32(2).I32(-1);
    payload.RawString("ZZZ").RawString("future").IntField(542, 1).End();
    payload.RawString("VE").RawString("nodes").IntField(542, 2).End();
    payload.I32(0);
    ByteBuilder chunks;
    chunks.Chunk("MSHI", 1, payload.bytes);
    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(ByteBuilder::File(chunks.bytes)));
    EXPECT_EQ(t.operations.operations.size(), 1u);
    EXPECT_EQ(t.report.skippedOperations, std::vector<std::string>{"'future' (ZZZ)"});
    EXPECT_FALSE(t.report.MayKeepPath());
    EXPECT_NE(t.report.SaveOverWarning().find("1 mesh operation(s) of a kind this version does not know were "
                                              "skipped: 'future' (ZZZ)."),
              std::string::npos)
        << t.report.SaveOverWarning();
}

TEST(ProjectFile, CopiesOfAnOlderVersionAreUpgradedAndTheMeshBuiltAgain) {
    MeshItemCreateVertexElements before("before");
    before.rows = {{1, 0, 0, 0}, {2, 1, 0, 0}};
    MeshItemSetTransform copy(33, "copy");  // its record will lack field 541
    copy.setKind = SetKind::Vertex;
    MeshItemCreateVertexElements after("after");
    after.rows = {{30, 2, 0, 0}};
    before.id = 1;
    copy.id = 2;
    after.id = 3;
    auto record = [](const MeshItem& op) { return Written([&](ProjectWriter& w) { SaveMeshItem(w, op); }); };
    Bytes copyRecord;
    {
        ByteBuilder b;
        b.RawString("CPY").RawString("copy").IntField(501, 0).IntField(502, 0).IntField(542, copy.id).End();
        copyRecord = b.bytes;
    }
    ByteBuilder payload;
    payload.I32(3).I32(-1).Raw(record(before)).Raw(copyRecord).Raw(record(after)).I32(0);
    ByteBuilder chunks;
    chunks.Chunk("MSHI", 1, payload.bytes);
    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(ByteBuilder::File(chunks.bytes)));
    ASSERT_EQ(t.operations.operations.size(), 3u);
    EXPECT_TRUE(dynamic_cast<MeshItemSetTransform&>(*t.operations.operations[1]).copySubEntities);
    EXPECT_EQ(t.MeshMessages("1 copy operation(s) of a project saved before copies copied the sub-entities of their "
                             "set now copy them"),
              1);
    // The operations before the copy said their lines once (on the first
    // run); those from the copy on said theirs on the second run only.
    EXPECT_EQ(t.MeshMessages("Saved 2 vertex elements in set 'before'"), 1);
    EXPECT_EQ(t.MeshMessages("Saved 1 vertex elements in set 'after'"), 1);
    EXPECT_EQ(t.MeshMessages("Saved vertex set 'copy' (2 vertices)"), 1);
    EXPECT_EQ(std::as_const(*t.project).Mesh().LibraryVertexCount(), 5);

    // A project without old copies logs no such line.
    Target plain;
    ASSERT_TRUE(plain.Load(SaveToBytes(plain)));
    EXPECT_EQ(plain.MeshMessages("copy operation(s)"), 0);

    // A copy that this version saved without its set's companions is loaded
    // as saved, not upgraded.
    MeshItemSetTransform bare(33, "bare");
    bare.setKind = SetKind::Vertex;
    bare.copySubEntities = false;
    bare.id = 2;
    ByteBuilder current;
    current.I32(3).I32(-1).Raw(record(before)).Raw(record(bare)).Raw(record(after)).I32(0);
    ByteBuilder currentChunks;
    currentChunks.Chunk("MSHI", 1, current.bytes);
    Target kept;
    ASSERT_TRUE(kept.Load(ByteBuilder::File(currentChunks.bytes)));
    ASSERT_EQ(kept.operations.operations.size(), 3u);
    const auto& loaded = dynamic_cast<MeshItemSetTransform&>(*kept.operations.operations[1]);
    EXPECT_FALSE(loaded.copySubEntities);
    EXPECT_FALSE(loaded.olderCopyRecord);
    EXPECT_EQ(kept.MeshMessages("copy operation(s)"), 0);
}

TEST(ProjectFile, ModelItemsAreReLinkedAndDefinitionsOfMissingSetsRemoved) {
    // Three shell structures recorded against surface set 5 "skin", which now
    // has id 0: re-linked by name, reported once; a fourth structure whose set
    // 99 exists under no name is removed with a warning.
    sample::Project s;
    s.project->Mesh().library.reset(Lattisor::CreateLattisor());
    auto skin = std::make_unique<MeshItemCreateSurfaceElements>("skin");
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("n");
    nodes->rows = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}};
    skin->rows = {{1, 3, {1, 2, 3, -1}}};
    s.operations.operations.push_back(std::move(nodes));
    s.operations.operations.push_back(std::move(skin));
    ASSERT_TRUE(s.project->materials.Put(0, MaterialDef{"m"}));
    ASSERT_TRUE(s.project->shellProperties.Put(1, ShellPropertyDef{"p", 0, 1.0}));
    for (int k = 0; k < 4; ++k) {
        auto item = std::make_unique<ModelItemCreateShellStructure>("s" + std::to_string(k), 10 + k);
        item->record.shellPropertyId = 1;
        item->record.surfaceSetId = k < 3 ? 5 : 99;
        if (k < 3) item->recordedSetRefs = {{5, "skin", -1, ""}};
        ShellStructureDef copy = item->record;
        copy.name = item->name;
        ASSERT_TRUE(s.project->shellStructures.Put(item->id, std::move(copy)));
        s.items.push_back(std::move(item));
    }
    const Bytes file = SaveToBytes(s);

    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(file));
    EXPECT_EQ(t.project->shellStructures.items.size(), 3u);
    for (const auto& [id, r] : t.project->shellStructures.items) EXPECT_EQ(r.surfaceSetId, 0) << r.name;
    EXPECT_EQ(log.Count("WARNING: Structure 's3' (id " + std::to_string(t.items[3]->id) +
                        ") references missing surface element set 99 - skipped."),
              1)
        << log.All();
    // Every operation ran: the set is gone for good, the structure was
    // removed, and the load is not whole.
    EXPECT_TRUE(t.report.failedOperations.empty());
    EXPECT_EQ(t.report.droppedDefinitions.size(), 1u);
    EXPECT_FALSE(t.report.MayKeepPath());
    EXPECT_NE(t.report.SaveOverWarning().find("1 definition(s) could not be loaded"), std::string::npos);
    EXPECT_EQ(log.Count("3 set reference(s) were re-linked by the names of their sets"), 1) << log.All();
    const std::string all = log.All();
    const std::size_t at = all.find("3 set reference(s)");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::count(all.begin() + static_cast<long>(at), all.end(), '\n'), 4);  // three lines, each on its own
    EXPECT_EQ(t.project->shellProperties.items.size(), 1u);
}

// A project whose history holds an operation that fails when the file is
// loaded (here a surface set editor whose member is an element that an edit
// of the history removed: the library refuses the set) lacks that operation's
// set. The shell structure on it is kept, not deleted, the load says it is
// not whole, and a save and reload keep the structure with its values.
TEST(ProjectFile, AFailedOperationKeepsTheDefinitionsOnItsSetsAndTheLoadIsNotWhole) {
    sample::Project s;
    ProjectData& p = *s.project;
    p.Mesh().library.reset(Lattisor::CreateLattisor());
    Lines log;
    auto add = [&](std::unique_ptr<MeshItem> op) -> MeshItem& {
        EXPECT_TRUE(PlaceNewMeshOperation(*op, p, s.operations));
        s.operations.operations.push_back(std::move(op));
        s.operations.operations.back()->ExecuteMeshOperation(p, log.Sink());
        return *s.operations.operations.back();
    };
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("nodes");
    nodes->rows = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1, 0}};
    add(std::move(nodes));
    auto skin = std::make_unique<MeshItemCreateSurfaceElements>("skin");
    skin->rows = {{1, 3, {1, 2, 3, -1}}, {2, 3, {1, 3, 4, -1}}};
    add(std::move(skin));
    auto patch = std::make_unique<MeshItemCreateSurfaceElementSet>("patch");
    patch->members = {1};
    MeshItem& patchOp = add(std::move(patch));
    ASSERT_FALSE(patchOp.lastRunFailed);

    auto material = std::make_unique<ModelItemCreateMaterial>("alu");
    auto property = std::make_unique<ModelItemCreateShellProperty>("t2");
    auto shell = std::make_unique<ModelItemCreateShellStructure>("panel");
    for (ModelItem* item : std::initializer_list<ModelItem*>{material.get(), property.get(), shell.get()})
        ASSERT_TRUE(PlaceNewModelItem(*item, p, s.items));
    property->record.materialId = material->id;
    property->record.thickness = 2.0;
    shell->record.shellPropertyId = property->id;
    shell->record.surfaceSetId = FindSetIdByName(p.Mesh().surfaceSets, "patch");
    shell->record.materialAngle = 30.0;
    ASSERT_GE(shell->record.surfaceSetId, 0);
    const std::int32_t shellId = shell->id;
    s.items.push_back(std::move(material));
    s.items.push_back(std::move(property));
    s.items.push_back(std::move(shell));
    for (const auto& item : s.items) {
        item->ExecuteModelItem(p, log.Sink());
        item->Apply(p, log.Sink());
    }
    // The history changes after the structure was made: the surface table
    // keeps one element only, so the set editor's member 1 names none.
    dynamic_cast<MeshItemCreateSurfaceElements&>(*s.operations.operations[1]).rows.pop_back();

    TempDir dir;
    const std::string path = dir / "wing.tarvolen";
    ASSERT_TRUE(SaveProject(path, s.pages, s.layoutText, p, s.Trees(), true));

    LogCapture captured;
    Target t;
    ASSERT_TRUE(t.Load(path));
    EXPECT_EQ(t.MeshMessages("ERROR: Failed to create surface element set 'patch'"), 1);
    EXPECT_EQ(t.report.failedOperations, std::vector<std::string>{"patch"});
    ASSERT_EQ(t.report.keptDefinitions.size(), 1u);
    EXPECT_EQ(t.report.keptDefinitions[0].name, "panel");
    EXPECT_TRUE(t.report.droppedDefinitions.empty());
    EXPECT_FALSE(t.report.MayKeepPath());
    const std::string warning = t.report.SaveOverWarning();
    EXPECT_NE(warning.find("1 mesh operation(s) failed to run: patch."), std::string::npos) << warning;
    EXPECT_NE(warning.find("kept as invalid: 'panel'"), std::string::npos) << warning;
    EXPECT_EQ(captured.Count("Structure 'panel' (id " + std::to_string(shellId) +
                             ") references missing surface element set"),
              1)
        << captured.All();
    ASSERT_TRUE(t.project->shellStructures.items.count(shellId)) << "kept, not deleted";
    EXPECT_EQ(t.project->shellStructures.items.at(shellId).materialAngle, 30.0);
    EXPECT_EQ(FindDefinitionsWithMissingSets(*t.project).size(), 1u);

    // Saved (elsewhere) and loaded again, the structure still has its values.
    const std::string copy = dir / "copy.tarvolen";
    ASSERT_TRUE(SaveProject(copy, t.pages, t.layout, *t.project, t.Trees(), true));
    EXPECT_EQ(PathAfterOpen(path, t.report), "") << "the project keeps no path: Save asks for one";
    Target again;
    ASSERT_TRUE(again.Load(copy));
    const auto& panel = dynamic_cast<const ModelItemCreateShellStructure&>(*again.items.at(2));
    EXPECT_EQ(panel.record.materialAngle, 30.0);
    EXPECT_EQ(panel.record.shellPropertyId, again.items.at(1)->id);
}

TEST(ProjectFile, SetNamesThatDifferOnlyInLetterCaseAreShown) {
    sample::Project s;
    s.project->Mesh().library.reset(Lattisor::CreateLattisor());
    auto nodes = std::make_unique<MeshItemCreateVertexElements>("n");
    nodes->rows = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}};
    auto a = std::make_unique<MeshItemCreateSurfaceElements>("Skin");
    a->rows = {{1, 3, {1, 2, 3, -1}}};
    auto b = std::make_unique<MeshItemCreateSurfaceElements>("skin");
    b->rows = {{2, 3, {1, 3, 2, -1}}};
    s.operations.operations.push_back(std::move(nodes));
    s.operations.operations.push_back(std::move(a));
    s.operations.operations.push_back(std::move(b));
    LogCapture log;
    Target t;
    ASSERT_TRUE(t.Load(SaveToBytes(s)));
    EXPECT_EQ(log.Count("WARNING: 2 surface sets are named 'Skin'"), 1) << log.All();
    EXPECT_EQ(t.MeshMessages("WARNING: 2 surface sets are named 'Skin'"), 1);
}

TEST(ProjectFile, PagesComeBackWithTheirNamesLayoutsAndCurrentPage) {
    ReportPageList pages;
    pages.pages = {{"Page 1", "a"}, {"Results", "b"}};
    pages.current = 1;
    ProjectData project;
    auto file = [&](int current) {
        pages.current = current;
        return Written([&](ProjectWriter& w) { WriteProject(w, pages, "now", project, {}, true); });
    };
    Target t;
    ASSERT_TRUE(t.Load(file(1)));
    ASSERT_EQ(t.pages.pages.size(), 2u);
    EXPECT_EQ(t.pages.pages[0].name, "Page 1");
    EXPECT_EQ(t.pages.pages[1].name, "Results");
    EXPECT_EQ(t.pages.pages[0].layoutText, "a");
    EXPECT_EQ(t.pages.pages[1].layoutText, "now");
    EXPECT_EQ(t.layout, "now");
    EXPECT_EQ(t.pages.current, 1);
    // A saved current index of 5 with two pages reads back with page 0 current.
    Bytes five = file(1);
    const ChunkAt page = Chunks(five).end()[-2];  // the checksum chunk comes last
    ASSERT_EQ(page.tag, "PAGE");
    five[page.offset + 4] = 5;
    Target u;
    ASSERT_TRUE(u.Load(five));
    EXPECT_EQ(u.pages.current, 0);
    EXPECT_EQ(u.report.damagedBlocks, 0);
}

}  // namespace
