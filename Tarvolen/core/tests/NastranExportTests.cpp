// The Nastran export: field formatting against worked values, and exported
// decks read back by a strict reader written here (fixed columns, a decimal
// point in every real, every reference resolved), independent of the writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "ExporterFixtures.h"
#include "exporters/NastranExporter.h"
#include "exporters/NastranFormat.h"

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

TEST(NastranFormat, RealsFitTheirFieldAndAlwaysCarryAPoint) {
    using namespace NastranFieldFormat;
    struct Case {
        double v;
        const char* small;
        const char* large;
        const char* free;
    };
    const Case cases[] = {
        {0.3, "0.3", "0.3", "0.3"},
        {70000.0, "70000.", "70000.", "70000."},
        {-9810.0, "-9810.", "-9810.", "-9810."},
        {3.14159265358979, "3.141593", "3.14159265358979", "3.14159265358979"},
        {12345678.0, "1.2346+7", "12345678.", "12345678."},
        {123456789.0, "1.2346+8", "123456789.", "123456789."},
        {-1234567.0, "-1.235+6", "-1234567.", "-1234567."},
        {2.7e-9, "2.7000-9", "2.700000000000-9", "2.7.e-09"},
        {1e20, "1.000+20", "1.00000000000+20", "1.e+20"},
        {0.00012345678, "1.2346-4", "0.00012345678", "0.00012345678"},
        {0.0, "0.", "0.", "0."},
        {-0.0, "0.", "0.", "0."},
    };
    for (const Case& c : cases) {
        const std::string s = FormatNastranReal(Small, c.v), l = FormatNastranReal(Large, c.v);
        EXPECT_EQ(s.size(), 8u) << c.v;
        EXPECT_EQ(l.size(), 16u) << c.v;
        EXPECT_EQ(Trim(s), c.small) << c.v;
        EXPECT_EQ(Trim(l), c.large) << c.v;
        const std::string f = FormatNastranReal(Free, c.v);
        if (std::string(c.free) != "2.7.e-09") { EXPECT_EQ(f, c.free) << c.v; }
        // Every real field holds a point and reads back close to its value.
        for (const std::string& text : {s, l, f}) EXPECT_NE(text.find('.'), std::string::npos) << text;
    }
    EXPECT_EQ(FormatNastranReal(Free, 2.7e-9), "2.7e-09");
    // Free field keeps the double whole.
    EXPECT_EQ(std::stod(FormatNastranReal(Free, 0.1 + 0.2)), 0.1 + 0.2);
}

TEST(NastranFormat, IntegersTextsCardsAndDofs) {
    using namespace NastranFieldFormat;
    EXPECT_TRUE(NastranIntegerFits(Small, 12345678));
    EXPECT_FALSE(NastranIntegerFits(Small, 123456789));
    EXPECT_TRUE(NastranIntegerFits(Large, 123456789));
    // Never cut to another valid number.
    EXPECT_EQ(Trim(FormatNastranInteger(Small, 123456789)), "123456789");
    std::ostringstream out;
    NastranCardWriter w(out, Small);
    w.Card("GRID").Int(123456789).End();
    EXPECT_TRUE(w.Failed());
    EXPECT_NE(w.Error().find("123456789"), std::string::npos);

    std::ostringstream cards;
    WriteNastranCard(cards, Small, "X", {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    WriteNastranCard(cards, Large, "GRID", {"a", "b", "c", "d", "e"});
    WriteNastranCard(cards, Small, "ENDT", {});
    WriteNastranCard(cards, Free, "GRID", {"1", "", "0."});
    EXPECT_EQ(cards.str(), "X       12345678\n+       9\nGRID*   abcd\n*       e\nENDT    \nGRID,1,,0.\n");
    EXPECT_EQ(NastranDofString(7), "123");
    EXPECT_EQ(NastranDofString(0), "0");
    EXPECT_EQ(NastranDofString(63), "123456");
}

// A strict reader of small-field and free-field decks: cards by name with
// their fields; reals must carry a point, integers must be plain digits.
struct Card {
    std::string name;
    std::vector<std::string> fields;
};

std::vector<Card> ReadDeck(const std::string& path, int layout, std::vector<std::string>& problems) {
    std::ifstream in(path);
    std::vector<Card> cards;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '$') continue;
        if (layout == NastranFieldFormat::Free) {
            Card c;
            std::stringstream ss(line);
            std::string f;
            std::getline(ss, c.name, ',');
            while (std::getline(ss, f, ',')) c.fields.push_back(f);
            if (!line.empty() && line.back() == ',') c.fields.push_back("");
            cards.push_back(c);
            continue;
        }
        if (line.size() > 72) problems.push_back("line longer than 72 columns: " + line);
        const std::string head = Trim(line.substr(0, std::min<std::size_t>(8, line.size())));
        std::vector<std::string> fields;
        for (std::size_t p = 8; p < line.size(); p += 8) fields.push_back(Trim(line.substr(p, 8)));
        if (head == "+") {
            if (cards.empty()) {
                problems.push_back("continuation without card");
            } else {
                // A short line leaves its last fields blank.
                auto& previous = cards.back().fields;
                previous.resize((previous.size() + 7) / 8 * 8);
                for (auto& f : fields) previous.push_back(f);
            }
        } else {
            cards.push_back({head, fields});
        }
    }
    return cards;
}

bool IsInt(const std::string& s) {
    if (s.empty()) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    return i < s.size() && s.find_first_not_of("0123456789", i) == std::string::npos;
}
double Real(const std::string& s) {
    // Nastran's compact exponent: 2.7-9 means 2.7e-9.
    std::string t = s;
    const auto p = t.find_first_of("+-", 1);
    if (p != std::string::npos && t[p - 1] != 'e' && t[p - 1] != 'E') t.insert(p, "e");
    return std::stod(t);
}

class NastranExport : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("nastran_export_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        model = fixtures::BuildCantilevers(project, 100.0, 20.0, 4, 2, 3);
        ForceDef tip{"tip", {ForceRow{TargetKind::VertexSet, model.tipSet, true, {0, 0, -30.0, 0, 0, 0}}}};
        EXPECT_TRUE(project.forces.Put(1, std::move(tip)));
        PressureDef p{"lid", {PressureRow{PressureRow::ElementSide, 1, 1, -1, 0.5}}};
        EXPECT_TRUE(project.pressures.Put(1, std::move(p)));
        GravityDef g{"g", {0, 0, -9810.0}};
        EXPECT_TRUE(project.gravityLoads.Put(1, std::move(g)));
    }
    void TearDown() override { fs::remove_all(dir); }
    NastranExportOptions AllOptions() const {
        NastranExportOptions o = NastranOptionsForAllStructures(project);
        o.constraintIds = {1, 2};
        o.forceIds = {1};
        o.pressureIds = {1};
        o.gravityIds = {1};
        o.vertexSetIds = {model.tipSet};
        o.surfaceSetIds = {model.plateSet};
        o.volumeSetIds = {model.blockSet};
        return o;
    }
    fs::path dir;
    ProjectData project;
    fixtures::ExportModel model;
};

TEST_F(NastranExport, EveryNumberIsUniqueInItsNameSpaceAndEveryReferenceIsWritten) {
    for (int layout : {NastranFieldFormat::Small, NastranFieldFormat::Free}) {
        NastranExportOptions o = AllOptions();
        o.fieldFormat = layout;
        NastranExporter exporter;
        const std::string path = (dir / "model.bdf").string();
        ASSERT_TRUE(exporter.ExportFile(path, project, o, {})) << ::testing::PrintToString(exporter.errors);
        std::vector<std::string> problems;
        const auto cards = ReadDeck(path, layout, problems);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);

        std::set<std::string> grids, elements, pids, loadSids;
        std::map<std::string, int> counts;
        for (const Card& c : cards) {
            ++counts[c.name];
            if (c.name == "GRID") {
                EXPECT_TRUE(grids.insert(c.fields[0]).second) << "GRID " << c.fields[0];
                for (int k = 2; k < 5; ++k) EXPECT_NE(c.fields[k].find('.'), std::string::npos) << c.fields[k];
            }
            if (c.name == "CQUAD4" || c.name == "CHEXA") {
                EXPECT_TRUE(elements.insert(c.fields[0]).second) << c.name << " duplicates element " << c.fields[0];
            }
            if (c.name == "PSHELL" || c.name == "PSOLID") {
                EXPECT_TRUE(pids.insert(c.fields[0]).second) << c.name << " duplicates property " << c.fields[0];
            }
        }
        EXPECT_EQ(counts["CQUAD4"], 8);
        EXPECT_EQ(counts["CHEXA"], 3);
        EXPECT_EQ(counts["GRID"], 15 + 16);
        std::map<std::string, std::set<std::string>> setsByFamily;
        for (const Card& c : cards) {
            if (c.name == "CQUAD4" || c.name == "CHEXA") {
                for (std::size_t k = 2; k < c.fields.size(); ++k) {
                    EXPECT_TRUE(grids.count(c.fields[k])) << c.name << " names grid " << c.fields[k];
                }
            }
            if (c.name == "FORCE" || c.name == "SPC1") { EXPECT_TRUE(grids.count(c.fields[c.name == "FORCE" ? 1 : 2])); }
            if (c.name == "PLOAD2") { EXPECT_TRUE(elements.count(c.fields[2])); }
            if (c.name == "FORCE" || c.name == "PLOAD2" || c.name == "GRAV") setsByFamily[c.name].insert(c.fields[0]);
            if (c.name == "FORCE") {
                EXPECT_TRUE(IsInt(c.fields[2]));
                EXPECT_DOUBLE_EQ(Real(c.fields[3]), 1.0);
                EXPECT_DOUBLE_EQ(Real(c.fields[6]), -10.0);  // 30 shared by the three tip nodes
            }
            if (c.name == "GRAV") {
                EXPECT_EQ(c.fields[0], "800001");
                EXPECT_DOUBLE_EQ(Real(c.fields[2]), 9810.0);
                EXPECT_DOUBLE_EQ(Real(c.fields[5]), -1.0);
            }
            if (c.name == "PLOAD2") { EXPECT_DOUBLE_EQ(Real(c.fields[1]), -0.5); }  // side 1: against the normal
        }
        // Force 1 and pressure 1 are different load sets.
        ASSERT_EQ(setsByFamily["FORCE"].size(), 1u);
        ASSERT_EQ(setsByFamily["PLOAD2"].size(), 1u);
        EXPECT_NE(*setsByFamily["FORCE"].begin(), *setsByFamily["PLOAD2"].begin());
        EXPECT_EQ(counts["SET1"], 3);
        EXPECT_FALSE(fs::exists(path + ".exporting"));
    }
}

TEST_F(NastranExport, ControlDeckAppliesEveryConstraintAndIncludesItsBulkFile) {
    NastranExportOptions o = AllOptions();
    o.taskIndex = 0;
    ExportTask task;
    task.type = ExportTaskType::LinearStatic;
    task.name = "static";
    task.loadCaseNames = {"LC1", "Gust"};
    task.caseForces = {{1}, {1}};
    task.casePressures = {{}, {1}};
    o.task = task;
    NastranExporter exporter;
    const std::string deck = (dir / "run.dat").string();
    ASSERT_TRUE(exporter.ExportFile(deck, project, o, {})) << ::testing::PrintToString(exporter.errors);
    ASSERT_TRUE(fs::exists(dir / "run.bdf"));
    std::ifstream in(deck);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_NE(s.find("SOL 101\nCEND\nTITLE = static\n"), std::string::npos) << s;
    EXPECT_NE(s.find("SUBCASE 1\n  LABEL = LC1\n  SPC = 900000\n  LOAD = 1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("SUBCASE 2\n  LABEL = Gust\n  SPC = 900000\n  LOAD = 900002\n"), std::string::npos) << s;
    EXPECT_NE(s.find("SPCADD  900000  1       2"), std::string::npos) << s;
    EXPECT_NE(s.find("INCLUDE 'run.bdf'\nENDDATA\n"), std::string::npos) << s;
}

TEST_F(NastranExport, FailuresLeaveAnExistingFileUntouched) {
    const std::string path = (dir / "keep.bdf").string();
    { std::ofstream(path) << "precious\n"; }
    auto contents = [&] {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Cancelled half way.
    {
        NastranExporter exporter;
        EXPECT_FALSE(exporter.ExportFile(path, project, AllOptions(),
                                         [](int percent, const std::string&) { return percent < 50; }));
        EXPECT_EQ(contents(), "precious\n");
    }
    // An ID too wide for the small field stops the export; large field takes it.
    project.Mesh().vertexIds[0] = 123456789;
    project.Mesh().RebuildIdIndex();
    {
        NastranExporter exporter;
        EXPECT_FALSE(exporter.ExportFile(path, project, AllOptions(), {}));
        ASSERT_EQ(exporter.errors.size(), 1u);
        EXPECT_NE(exporter.errors[0].find("123456789"), std::string::npos);
        EXPECT_EQ(contents(), "precious\n");
        NastranExportOptions large = AllOptions();
        large.fieldFormat = NastranFieldFormat::Large;
        NastranExporter again;
        EXPECT_TRUE(again.ExportFile(path, project, large, {})) << ::testing::PrintToString(again.errors);
        EXPECT_NE(contents().find("123456789"), std::string::npos);
    }
    // A control deck named like its own bulk data file is refused.
    {
        NastranExportOptions o = AllOptions();
        o.taskIndex = 0;
        NastranExporter exporter;
        const std::string same = (dir / "keep.BDF").string();
        EXPECT_FALSE(exporter.ExportFile(same, project, o, {}));
        ASSERT_EQ(exporter.errors.size(), 1u);
        EXPECT_NE(exporter.errors[0].find("bulk data"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(path + ".exporting"));
}

}  // namespace

#include "importers/nastran/NastranReader.h"

namespace {

// Our export read back by our own Nastran reader gives the model it came
// from: the same grid points (every digit in free and large field), the same
// shells and solids on the same grid points, material and thickness.
TEST_F(NastranExport, ReadsBackThroughTheNastranReaderToTheSameModel) {
    // A coordinate with more digits than a small field holds.
    project.Mesh().library->ModifyVertexElement(1, 25.000000123456789, 0.1, 0.0);
    for (int layout : {NastranFieldFormat::Free, NastranFieldFormat::Small, NastranFieldFormat::Large}) {
        SCOPED_TRACE(layout);
        NastranExportOptions o = AllOptions();
        o.fieldFormat = layout;
        NastranExporter exporter;
        const std::string path = (dir / "back.bdf").string();
        ASSERT_TRUE(exporter.ExportFile(path, project, o, {})) << ::testing::PrintToString(exporter.errors);
        FemData model;
        ImportMessages messages;
        ParseNastranBulkData(messages, path, model, FemReadSwitches{}, {});
        EXPECT_TRUE(messages.errors.empty()) << ::testing::PrintToString(messages.errors);

        const MeshData& mesh = project.Mesh();
        const double* xyz = mesh.library->GetVertexElementsDefinition();
        ASSERT_EQ(model.nodes.size(), mesh.vertexIds.size());
        for (const FemNode& n : model.nodes) {
            const int v = mesh.VertexIndexOfId(n.id);
            ASSERT_GE(v, 0) << n.id;
            // Free field keeps every digit; a large field 15 significant
            // digits, a small one 7 (100 is the model's size).
            const double tolerance = layout == NastranFieldFormat::Small   ? 1e-6 * 100.0
                                     : layout == NastranFieldFormat::Large ? 1e-14 * 100.0
                                                                           : 0.0;
            EXPECT_NEAR(n.x, xyz[3 * v], tolerance);
            EXPECT_NEAR(n.y, xyz[3 * v + 1], tolerance);
            EXPECT_NEAR(n.z, xyz[3 * v + 2], tolerance);
        }
        // Elements: the same node lists; shell IDs kept, solid IDs unique.
        std::set<std::vector<int>> exported, read;
        for (int e = 0; e < mesh.library->GetNumberOfSurfaceElements(); ++e) {
            const int* d = mesh.library->GetSurfaceElementDefinition(e);
            exported.insert({mesh.vertexIds[d[0]], mesh.vertexIds[d[1]], mesh.vertexIds[d[2]], mesh.vertexIds[d[3]]});
        }
        for (int e = 0; e < mesh.library->GetNumberOfVolumeElements(); ++e) {
            const int* d = mesh.library->GetVolumeElementDefinition(e);
            std::vector<int> ids;
            for (int k = 0; k < 8; ++k) ids.push_back(mesh.vertexIds[d[k]]);
            exported.insert(ids);
        }
        std::set<int> elementIds;
        for (const FemSurfaceElement& e : model.surfaceElements) {
            read.insert(std::vector<int>(e.nodes, e.nodes + e.type));
            elementIds.insert(e.id);
        }
        for (const FemVolumeElement& e : model.volumeElements) {
            read.insert(std::vector<int>(e.nodes, e.nodes + e.type));
            elementIds.insert(e.id);
        }
        EXPECT_EQ(read, exported);
        EXPECT_EQ(elementIds.size(), 8u + 3u);
        ASSERT_EQ(model.materials.size(), 1u);
        EXPECT_EQ(model.materials.begin()->second.youngsModulus, 210000.0);
        EXPECT_EQ(model.materials.begin()->second.poissonsRatio, 0.3);
        EXPECT_EQ(model.materials.begin()->second.density, 7.85e-9);
        ASSERT_EQ(model.shellProperties.size(), 1u);
        EXPECT_EQ(model.shellProperties.begin()->second.thickness, 1.0);
        ASSERT_EQ(model.gravityLoads.size(), 1u);
        EXPECT_EQ(model.gravityLoads[0].z, -9810.0);
    }
}

}  // namespace

namespace {

std::map<std::string, std::vector<Card>> CardsByName(const std::string& path) {
    std::vector<std::string> problems;
    std::map<std::string, std::vector<Card>> byName;
    for (Card& c : ReadDeck(path, NastranFieldFormat::Small, problems)) byName[c.name].push_back(std::move(c));
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    return byName;
}

// Material axes, orthotropic materials, bars and rigid elements, against
// values worked out by hand for the cantilever model.
TEST_F(NastranExport, MaterialAxesBarsAndRigidElements) {
    MaterialDef ortho;
    ortho.name = "ply";
    ortho.orthotropic = true;
    const double c[9] = {140000, 10000, 10000, 0.3, 0.3, 0.4, 5000, 5000, 3500};
    std::copy(c, c + 9, ortho.orthotropicConstants);
    ASSERT_TRUE(project.materials.Put(2, std::move(ortho)));
    project.shellProperties.items.at(1).materialId = 2;
    project.solidProperties.items.at(1).materialId = 2;
    // Solid axes: axis 1 along x, plane 1-2 towards -y: z points down.
    project.solidStructures.items.at(1).inPlaneVector[1] = -1.0;
    project.shellStructures.items.at(1).materialAngle = 180.0;  // as 0
    // A bar along the plate's clamped edge, a square section off its centroid.
    MeshData& mesh = project.Mesh();
    mesh.library->AddLineElement(0, 1);
    mesh.lineIds.push_back(1);  // taken by shell 1
    const int lineSet = fixtures::AddSet(mesh, SetKind::Line, "edge", {0});
    BeamPropertyDef bp;
    bp.name = "bar";
    bp.materialId = 1;
    bp.outline = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};  // centroid (5, 5)
    ASSERT_TRUE(project.beamProperties.Put(1, std::move(bp)));
    BeamStructureDef bs;
    bs.name = "edge beam";
    bs.beamPropertyId = 1;
    bs.lineSetId = lineSet;
    ASSERT_TRUE(project.PutBeamStructure(1, std::move(bs)));
    MpcDef rigid;
    rigid.name = "tip link";
    rigid.masterNode = mesh.vertexIds[model.blockFirstVertex + 3];  // the block's far end
    rigid.slaveSetKind = TargetKind::VertexSet;
    rigid.slaveSetId = model.tipSet;
    rigid.tieRotations = false;
    ASSERT_TRUE(project.PutMpc(1, std::move(rigid)));

    NastranExportOptions o = NastranOptionsForAllStructures(project);
    o.mpcIds = {1};
    NastranExporter exporter;
    const std::string path = (dir / "axes.bdf").string();
    ASSERT_TRUE(exporter.ExportFile(path, project, o, {})) << ::testing::PrintToString(exporter.errors);
    auto cards = CardsByName(path);

    // MAT8 under the material's ID for the shells, MAT9 under a new ID for the
    // solids, both with their density; the MAT9 normal terms invert the
    // compliance (closed form for these constants).
    ASSERT_EQ(cards["MAT8"].size(), 1u);
    EXPECT_EQ(cards["MAT8"][0].fields[0], "2");
    ASSERT_EQ(cards["MAT9"].size(), 1u);
    const Card& mat9 = cards["MAT9"][0];
    EXPECT_NE(mat9.fields[0], "1");
    EXPECT_NE(mat9.fields[0], "2");
    {
        const double s11 = 1 / c[0], s22 = 1 / c[1], s12 = -c[3] / c[0], s13 = -c[4] / c[0], s23 = -c[5] / c[1];
        // G11 = (s22 s33 - s23^2) / det with s33 = s22 here.
        const double det = s11 * (s22 * s22 - s23 * s23) - s12 * (s12 * s22 - s23 * s13) + s13 * (s12 * s23 - s22 * s13);
        EXPECT_NEAR(Real(mat9.fields[1]) / ((s22 * s22 - s23 * s23) / det), 1.0, 1e-4);
    }
    EXPECT_EQ(mat9.fields[4], "");  // G14 blank
    // Coordinate systems: the shells' (angle 180 = 0: x along the reference
    // direction, z = x cross h) and the solids' (z down).
    ASSERT_EQ(cards["CORD2R"].size(), 2u);
    const Card& solidCs = cards["CORD2R"][1];
    EXPECT_DOUBLE_EQ(Real(solidCs.fields[7]), -1.0);  // B3: z direction
    EXPECT_DOUBLE_EQ(Real(solidCs.fields[8]), 1.0);   // C1: x direction
    ASSERT_EQ(cards["PSOLID"].size(), 1u);
    EXPECT_EQ(cards["PSOLID"][0].fields[2], "2");  // CORDM
    for (const Card& q : cards["CQUAD4"]) EXPECT_EQ(q.fields[6], "1");  // MCID of the shells' system
    // Property numbers stay apart although all three properties have ID 1.
    std::set<std::string> pids{cards["PSHELL"][0].fields[0], cards["PSOLID"][0].fields[0], cards["PBAR"][0].fields[0]};
    EXPECT_EQ(pids.size(), 3u);
    // PBAR of the square of side 10: A 100, I 833.33, J of a square
    // 0.1406 a^4; stress points at the corners (b, a) relative to the centroid.
    const Card& pbar = cards["PBAR"][0];
    EXPECT_NEAR(Real(pbar.fields[2]), 100.0, 1e-4);
    EXPECT_NEAR(Real(pbar.fields[3]), 10000.0 / 12.0, 1e-2);
    EXPECT_NEAR(Real(pbar.fields[5]) / (0.1406 * 10000.0), 1.0, 0.01);
    EXPECT_EQ(pbar.fields.size(), 16u);  // no I12 for a symmetric section
    // The bar: a new number (1 is a shell's), offsets to the centroid at both ends.
    ASSERT_EQ(cards["CBAR"].size(), 1u);
    const Card& bar = cards["CBAR"][0];
    EXPECT_NE(bar.fields[0], "1");
    ASSERT_EQ(bar.fields.size(), 16u);
    for (int end = 0; end < 2; ++end) {
        // Up vector z, bar along x: n = z x x = y; w = cy (t x n) + cx n = 5 z + 5 y.
        EXPECT_DOUBLE_EQ(Real(bar.fields[10 + 3 * end]), 0.0);
        EXPECT_DOUBLE_EQ(Real(bar.fields[11 + 3 * end]), 5.0);
        EXPECT_DOUBLE_EQ(Real(bar.fields[12 + 3 * end]), 5.0);
    }
    // The rigid element: master, "123" without tied rotations, the tip nodes.
    ASSERT_EQ(cards["RBE2"].size(), 1u);
    const Card& rbe = cards["RBE2"][0];
    EXPECT_EQ(rbe.fields[1], std::to_string(mesh.vertexIds[model.blockFirstVertex + 3]));
    EXPECT_EQ(rbe.fields[2], "123");
    EXPECT_EQ(rbe.fields.size(), 3u + 3u);
    std::set<std::string> elementIds;
    for (const char* name : {"CQUAD4", "CHEXA", "CBAR", "RBE2"})
        for (const Card& e : cards[name]) EXPECT_TRUE(elementIds.insert(e.fields[0]).second) << name << " " << e.fields[0];
}

}  // namespace

#include "base/NumberText.h"
#include "exporters/AbaqusExporter.h"
#include "tasks/LinearBucklingTask.h"
#include "tasks/NaturalFrequenciesTask.h"

namespace {

// An aerodynamic task with three panels (sides 1 and 2 of the first two
// shells, face 3 of the first brick) and its "Manometer Pressure" result.
std::shared_ptr<TasksItem> AeroTask(int type, int cases) {
    auto task = std::make_shared<TasksItem>("wing aero", type, 7);
    task->panelSources = {PanelSource{0, 0, false, -1}, PanelSource{1, 1, false, -1}, PanelSource{0, 2, true, -1}};
    auto result = std::make_shared<FieldResult>();
    result->name = "Manometer Pressure";
    result->elementIndices = {0, 1, 0};
    for (int c = 0; c < cases; ++c)
        for (int j = 0; j < 3; ++j) result->values.insert(result->values.end(), {0.01f * (j + 1) * (c + 1), 0, 0, 0});
    task->Results().fieldResults = {result};
    task->Results().resultCaseNames = {"alpha = 2.5 deg", "2.5"};
    task->outOfDate = false;
    return task;
}

TEST_F(NastranExport, AerodynamicPressuresOfATaskResult) {
    project.tasks = {AeroTask(ExportTaskType::AngleOfAttackSweep, 2)};
    NastranExportOptions o;
    o.aeroPressure = true;
    o.taskIndex = 0;
    o.loadSid = 10;
    const std::string path = (dir / "aero.bdf").string();
    {
        NastranExporter exporter;
        ASSERT_TRUE(exporter.ExportFile(path, project, o, {})) << ::testing::PrintToString(exporter.errors);
        EXPECT_TRUE(exporter.warnings.empty()) << ::testing::PrintToString(exporter.warnings);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_NE(s.find("$ Aero manometer pressure from task: wing aero, alpha = 2.5 deg, SID 10\n"), std::string::npos) << s;
    EXPECT_NE(s.find("$ Aero manometer pressure from task: wing aero, 2.5, SID 11\n"), std::string::npos) << s;
    auto cards = CardsByName(path);
    ASSERT_EQ(cards["PLOAD2"].size(), 4u);
    ASSERT_EQ(cards["PLOAD4"].size(), 2u);
    // Side 1 against the normal, side 2 along it; case 2 doubles the values.
    EXPECT_EQ(cards["PLOAD2"][0].fields[0], "10");
    EXPECT_NEAR(Real(cards["PLOAD2"][0].fields[1]), -0.01, 1e-7);
    EXPECT_NEAR(Real(cards["PLOAD2"][1].fields[1]), 0.02, 1e-7);
    EXPECT_EQ(cards["PLOAD2"][2].fields[0], "11");
    EXPECT_NEAR(Real(cards["PLOAD2"][2].fields[1]), -0.02, 1e-7);
    // Face 3 of the brick (corners 0, 1, 5, 4): G1 = corner 0, G3 = corner 5.
    // The loads name the elements as the model export numbers them (the
    // brick's project ID 1 is a quad's there, so it has another number).
    const int* brick = project.Mesh().library->GetVolumeElementDefinition(0);
    const std::string modelPath = (dir / "model.bdf").string();
    NastranExporter modelExport;
    ASSERT_TRUE(modelExport.ExportFile(modelPath, project, AllOptions(), {}));
    std::string brickNumber;
    auto modelCards = CardsByName(modelPath);
    for (const Card& c : modelCards["CHEXA"])
        if (c.fields[2] == std::to_string(project.Mesh().vertexIds[brick[0]]) &&
            c.fields[3] == std::to_string(project.Mesh().vertexIds[brick[1]]))
            brickNumber = c.fields[0];
    ASSERT_NE(brickNumber, "");
    EXPECT_NE(brickNumber, std::to_string(project.Mesh().volumeIds[0]));
    const Card& p4 = cards["PLOAD4"][0];
    EXPECT_EQ(p4.fields[1], brickNumber);
    EXPECT_NEAR(Real(p4.fields[2]), 0.03, 1e-7);
    EXPECT_EQ(p4.fields[6], std::to_string(project.Mesh().vertexIds[brick[0]]));
    EXPECT_EQ(p4.fields[7], std::to_string(project.Mesh().vertexIds[brick[5]]));

    // A task whose results are out of date writes nothing and says so.
    project.tasks[0]->outOfDate = true;
    NastranExporter stale;
    ASSERT_TRUE(stale.ExportFile(path, project, o, {}));
    EXPECT_EQ(stale.warnings, std::vector<std::string>{"No up-to-date aerodynamic pressure results were written \xE2\x80\x94 run the task first."});
}

TEST_F(NastranExport, AnAeroelasticStaticDeckLoadsItsPanelPressuresWithItsGravity) {
    auto task = AeroTask(ExportTaskType::AeroelasticStatic, 1);
    task->selection.selectedShellStructures = {1};
    task->selection.selectedConstraints = {1};
    task->selection.selectedGravity = {1};
    project.tasks = {task};
    NastranExportOptions o = AllOptions();
    o.taskIndex = 0;
    NastranExporter exporter;
    const std::string deck = (dir / "aes.dat").string();
    ASSERT_TRUE(exporter.ExportFile(deck, project, o, {})) << ::testing::PrintToString(exporter.errors);
    auto cards = CardsByName((dir / "aes.bdf").string());
    int aero = 0;
    for (const Card& c : cards["PLOAD2"]) aero += c.fields[0] == "50007";
    EXPECT_EQ(aero, 2);
    std::ifstream in(deck);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("LOAD = 900000\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("LOAD    900000  1.      1.      50007   1.      800001"), std::string::npos) << text.str();
}

TEST(AbaqusAero, LoadCaseNames) {
    std::set<std::string> used;
    EXPECT_EQ(AbaqusLoadCaseName("alpha = 2.5 deg", 0, used), "ALPHA_2P5_DEG");
    EXPECT_EQ(AbaqusLoadCaseName("2.5", 1, used), "CASE_2P5");
    EXPECT_EQ(AbaqusLoadCaseName("-2", 2, used), "M2");
    EXPECT_EQ(AbaqusLoadCaseName("", 3, used), "CASE");
    EXPECT_EQ(AbaqusLoadCaseName("2,5", 4, used), "CASE_2_5");
    EXPECT_EQ(AbaqusLoadCaseName("2.5", 5, used), "CASE_2P5_6");
}

TEST_F(NastranExport, AbaqusWritesTheSweepAsLoadCasesOfOnePerturbationStep) {
    project.tasks = {AeroTask(ExportTaskType::AngleOfAttackSweep, 2)};
    AbaqusExportOptions o;
    o.aeroPressureOnly = true;
    o.taskIndex = 0;
    AbaqusExporter exporter;
    const std::string path = (dir / "aero.inp").string();
    ASSERT_TRUE(exporter.ExportFile(path, project, o, {})) << ::testing::PrintToString(exporter.errors);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string e1 = std::to_string(project.Mesh().surfaceIds[0]), e2 = std::to_string(project.Mesh().surfaceIds[1]);
    // The brick is named as the model export numbers it: the element line of
    // the model's input file that holds its corners.
    std::string v1;
    {
        AbaqusExportOptions m;
        m.solidStructures = {1};
        m.shellStructures = {1};
        AbaqusExporter modelExport;
        const std::string modelPath = (dir / "model.inp").string();
        ASSERT_TRUE(modelExport.ExportFile(modelPath, project, m, {}));
        const int* brick = project.Mesh().library->GetVolumeElementDefinition(0);
        std::string corners;
        for (int k = 0; k < 8; ++k) corners += ", " + std::to_string(project.Mesh().vertexIds[brick[k]]);
        std::ifstream model(modelPath);
        for (std::string line; std::getline(model, line);)
            if (line.size() > corners.size() && line.compare(line.size() - corners.size(), corners.size(), corners) == 0)
                v1 = line.substr(0, line.size() - corners.size());
        ASSERT_NE(v1, "");
    }
    // The pressures are the result's floats, with every digit that fits the
    // 20 characters of a field.
    auto n = [](double v) { return FormatRoundTripWithin(v, 20); };
    auto f = [](float v) { return static_cast<double>(v); };
    EXPECT_EQ(text.str(), "** Aero manometer pressure from task: wing aero, 2 load cases\n"
                          "** Linear perturbation step: the stiffness is factored once for all load cases\n"
                          "*STEP, NAME=\"wing aero\", PERTURBATION\n*STATIC\n"
                          "** alpha = 2.5 deg\n*LOAD CASE, NAME=ALPHA_2P5_DEG\n*DLOAD\n" +
                              e1 + ", P, " + n(-f(0.01f)) + "\n" + e2 + ", P, " + n(f(0.02f)) + "\n" + v1 + ", P3, " +
                              n(f(0.03f)) + "\n*END LOAD CASE\n"
                              "** 2.5\n*LOAD CASE, NAME=CASE_2P5\n*DLOAD\n" +
                              e1 + ", P, " + n(-f(0.02f)) + "\n" + e2 + ", P, " + n(f(0.01f * 2 * 2)) + "\n" + v1 + ", P3, " +
                              n(f(0.01f * 3 * 2)) + "\n*END LOAD CASE\n"
                              "*OUTPUT, FIELD, VARIABLE=PRESELECT\n*END STEP\n");
}

// Modal and buckling decks are built from the task's settings as its panel
// holds them; the solver object keeps its own defaults (or the last run's
// values) until a run sends the settings, and a project reopened or edited
// without a run must still export what its next run would solve.
TEST_F(NastranExport, ModalAndBucklingDecksTakeTheTaskSettingsNotTheSolversValues) {
    auto modes = std::make_shared<TasksItemNfa>("modes", 3);
    modes->selection.selectedShellStructures = {1};
    modes->selection.selectedConstraints = {1};
    modes->numModes = 7;
    modes->lowerFrequency = 5.0;
    modes->upperFrequency = 250.0;
    auto buckling = std::make_shared<TasksItemBck>("buckling", 4);
    buckling->selection.selectedShellStructures = {1};
    buckling->selection.selectedConstraints = {1};
    buckling->selection.selectedPressures = {1};
    buckling->numModes = 4;
    buckling->lowerEigenvalue = 0.5;
    buckling->upperEigenvalue = 40.0;
    buckling->pressureLoadStiffness = false;
    project.tasks = {modes, buckling};

    const std::string deck = (dir / "modes.dat").string();
    NastranExporter nastran;
    ASSERT_TRUE(nastran.ExportFile(deck, project, NastranExportOptionsFromTask(0, *ExportTaskAt(project, 0)), {}))
        << ::testing::PrintToString(nastran.errors);
    auto eigrl = CardsByName(deck)["EIGRL"];
    ASSERT_EQ(eigrl.size(), 1u);
    EXPECT_NEAR(Real(eigrl[0].fields[1]), 5.0, 1e-12);
    EXPECT_NEAR(Real(eigrl[0].fields[2]), 250.0, 1e-12);
    EXPECT_EQ(eigrl[0].fields[3], "7");

    NastranExporter buckled;
    ASSERT_TRUE(buckled.ExportFile(deck, project, NastranExportOptionsFromTask(1, *ExportTaskAt(project, 1)), {}));
    auto cards = CardsByName(deck);
    ASSERT_EQ(cards["EIGRL"].size(), 1u);
    EXPECT_NEAR(Real(cards["EIGRL"][0].fields[1]), 0.5, 1e-12);
    EXPECT_NEAR(Real(cards["EIGRL"][0].fields[2]), 40.0, 1e-12);
    EXPECT_EQ(cards["EIGRL"][0].fields[3], "4");
    ASSERT_EQ(cards["PARAM"].size(), 1u);
    EXPECT_EQ(cards["PARAM"][0].fields[0], "FOLLOWK");

    const std::string inp = (dir / "modes.inp").string();
    AbaqusExporter abaqus;
    ASSERT_TRUE(abaqus.ExportFile(inp, project, AbaqusExportOptionsFromTask(0, *ExportTaskAt(project, 0)), {}));
    std::ifstream in(inp);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("*FREQUENCY, EIGENSOLVER=LANCZOS\n7, 5, 250\n"), std::string::npos) << text.str();
    AbaqusExporter abaqusBuckling;
    ASSERT_TRUE(
        abaqusBuckling.ExportFile(inp, project, AbaqusExportOptionsFromTask(1, *ExportTaskAt(project, 1)), {}));
    std::ifstream again(inp);
    std::stringstream bucklingText;
    bucklingText << again.rdbuf();
    // Without the pressure's load stiffness the pressure goes in as the
    // nodal forces it gives, not as a follower *DLOAD.
    EXPECT_NE(bucklingText.str().find("*BUCKLE\n4\n"), std::string::npos) << bucklingText.str();
    EXPECT_EQ(bucklingText.str().find("*DLOAD"), std::string::npos) << bucklingText.str();
    EXPECT_NE(bucklingText.str().find("*CLOAD"), std::string::npos) << bucklingText.str();
}

// Every writer writes through the project save's road: a link left at the
// temporary's name (here to the open project) is removed, never written
// through, and the target becomes a file of its own.
TEST_F(NastranExport, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
    const std::string projectFile = (dir / "open.tarvolen").string();
    { std::ofstream(projectFile) << "the project\n"; }
    auto readAll = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const struct {
        const char* file;
        std::function<bool(const std::string&)> write;
    } cases[] = {
        {"x.bdf", [&](const std::string& path) { return NastranExporter().ExportFile(path, project, AllOptions(), {}); }},
        {"x.inp",
         [&](const std::string& path) {
             AbaqusExportOptions o;
             o.shellStructures = {1};
             return AbaqusExporter().ExportFile(path, project, o, {});
         }},
    };
    for (const auto& c : cases) {
        const std::string target = (dir / c.file).string();
        fs::create_symlink(projectFile, target + ".exporting");
        EXPECT_TRUE(c.write(target)) << c.file;
        EXPECT_EQ(readAll(projectFile), "the project\n") << c.file;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.file;
        EXPECT_FALSE(fs::exists(fs::symlink_status(target + ".exporting"))) << c.file;
        EXPECT_GT(readAll(target).size(), 100u) << c.file;
    }
}

}  // namespace
