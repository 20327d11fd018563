// The Abaqus export solved by CalculiX and compared with ZeltoCore on the same
// model, the Gmsh export read back by gmsh's own reader, and the Abaqus text
// rules (labels, id lists, full precision, failures that keep the old file).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "ExporterFixtures.h"
#include "exporters/AbaqusExporter.h"
#include "document/ModelResolution.h"
#include "exporters/GmshExport.h"
#include "zelto/ZeltoCore.h"

namespace fs = std::filesystem;

namespace {

// The whole file comes back as one string. A file that cannot be opened gives an empty string, not
// an error, so a test that searches for text it expects to be absent has to assert beforehand that
// the export succeeded.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives a test its own scratch directory, empty at the start and removed at the end. GoogleTest
// calls TearDown after a failed assertion or a skip in the body too, so a failing test's files do
// not stay behind; the failure messages therefore print the file contents.
class ExportDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test programs running side by side apart, and the test name does so
        // for tests within one program.
        dir = fs::temp_directory_path() / ("abaqus_export_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by a run that ended before TearDown could carry the same name; removing
        // it first keeps old solver output from being read as new. A missing directory is no error
        // here.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The table pins the label rules: upper-case names with digits and underscores stay bare, while
// lower-case letters, a blank or a leading digit bring quotes. The comma and the equals sign,
// which separate fields in a keyword line, become underscores, so a,b=c gives "a_b_c". An empty
// name still gets a label.
TEST(AbaqusText, LabelsAndIdLists) {
    struct Case {
        const char* name;
        const char* label;
    } cases[] = {{"WING", "WING"}, {"SEC_WING_2", "SEC_WING_2"}, {"SEC__2", "SEC__2"},
                 {"shell_structure_1", "\"shell_structure_1\""}, {"a,b=c", "\"a_b_c\""}, {"", "UNNAMED"},
                 {"Cruise 2g", "\"Cruise 2g\""}, {"2ND", "\"2ND\""}};
    for (const Case& c : cases) EXPECT_EQ(AbaqusLabel(c.name), c.label) << c.name;
    std::ostringstream out;
    // Twelve IDs show the wrap: ten on the first line, which keeps its comma at the end, then two
    // on the last line, which ends without one.
    WriteIdList(out, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(out.str(), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10,\n11, 12\n");
}

// The same model solved by ZeltoCore: shells and bricks on the project's
// vertices, the clamps and the loads of the export.
struct ZeltoResult {
    // The key is the zero-based index in the mesh library, whereas CalculiX reports the node IDs
    // of the file. Comparisons have to go through vertexIds to match the two.
    std::map<int, std::array<double, 3>> displacement;  // by vertex index
    std::vector<double> frequencies;
};

// Builds the model in the solver directly from the mesh library, without going through an
// exporter, so that an export error cannot show up on both sides of a comparison. The forces are
// given by vertex index and have to repeat what the project's load rows say. The modes argument
// matters only when frequencies is true. A failed analysis is recorded as a test failure but does
// not stop the function, which still returns what it can read.
ZeltoResult SolveWithZelto(const ProjectData& project, bool frequencies, int modes,
                           const std::vector<std::pair<int, std::array<double, 3>>>& forces) {
    const MeshData& mesh = project.Mesh();
    const Lattisor::ILattisor& lib = *mesh.library;
    // The library creates the object and has to delete it as well, hence the custom deleter; it
    // runs on whichever path leaves the function.
    std::unique_ptr<ZELTO::IZelto, void (*)(ZELTO::IZelto*)> z(ZELTO::Create(), [](ZELTO::IZelto* p) { ZELTO::Delete(p); });
    const MaterialDef& m = project.materials.items.at(1);
    z->addMaterial(static_cast<float>(m.youngsModulus), static_cast<float>(m.poissonsRatio),
                   static_cast<float>(m.density));
    // The order of these two calls matters: the element calls below name the properties by index,
    // 0 for the shells and 1 for the bricks.
    z->addShellProperty(0, static_cast<float>(project.shellProperties.items.at(1).thickness));
    z->addSolidProperty(0);
    const double* xyz = lib.GetVertexElementsDefinition();
    // Nodes are added in vertex order without gaps, so a node's index in the solver equals its
    // vertex index. The element definitions, constraints and forces below rely on this and pass
    // library indices unchanged.
    for (int v = 0; v < lib.GetNumberOfVertexElements(); ++v) {
        const float p[3] = {static_cast<float>(xyz[3 * v]), static_cast<float>(xyz[3 * v + 1]),
                            static_cast<float>(xyz[3 * v + 2])};
        z->addNode(p);
    }
    // The surface elements are all passed as four-node quads and the volume elements as eight-node
    // bricks, so a mesh with triangles or tetrahedra cannot be used with this helper.
    for (int e = 0; e < lib.GetNumberOfSurfaceElements(); ++e) z->addQuadElement(0, lib.GetSurfaceElementDefinition(e));
    for (int e = 0; e < lib.GetNumberOfVolumeElements(); ++e) z->addHexaElement(1, lib.GetVolumeElementDefinition(e));
    // The mask has one bit per degree of freedom, bits 0 to 2 for the translations and 3 to 5 for
    // the rotations. A mask of 7 would fix the three translations and leave the rotations free.
    for (const auto& [id, c] : project.constraints.items)
        for (const auto& [node, mask] : ResolveConstraintNodes(c, mesh))
            for (int d = 0; d < 6; ++d)
                if (mask & (1 << d)) z->addConstraint(node, d);
    // Nodes of the block carry no rotations: fix them as the solid element has none.
    for (int e = 0; e < lib.GetNumberOfVolumeElements(); ++e)
        for (int k = 0; k < 8; ++k)
            for (int d = 3; d < 6; ++d) z->addConstraint(lib.GetVolumeElementDefinition(e)[k], d);
    for (const auto& [node, f] : forces)
        for (int d = 0; d < 3; ++d)
            if (f[d] != 0) z->addForce(node, d, static_cast<float>(f[d]), 0);
    ZeltoResult r;
    if (frequencies) {
        z->setNfaNumModes(modes);
        z->setNfaUpperFreq(1e6);
        EXPECT_EQ(z->runNaturalFrequenciesAnalysis(), 0);
        // The number of modes is read back from the solver and may differ from the number asked
        // for, so callers check the size before they index the list.
        int n = 0;
        z->getNumModes(&n, ZELTO::NATURAL_FREQUENCIES);
        for (int i = 0; i < n; ++i) {
            float f = 0;
            z->getFrequency(i, &f, ZELTO::NATURAL_FREQUENCIES);
            r.frequencies.push_back(f);
        }
    } else {
        EXPECT_EQ(z->runLinearStatic(), 0);
        // Only the three translations are collected. Indexing the map creates a vertex's entry
        // with zeros, which the loop over d then fills.
        for (int v = 0; v < lib.GetNumberOfVertexElements(); ++v)
            for (int d = 0; d < 3; ++d) {
                float u = 0;
                z->getDisplacementValue(v, d, 0, &u, ZELTO::LINEAR_STATIC);
                r.displacement[v][d] = u;
            }
    }
    return r;
}

// Runs ccx on job.inp in dir; the caller has added the print requests.
bool RunCcx(const fs::path& dir, const std::string& job) {
    // ccx takes the job name without its .inp suffix and writes its results beside the input,
    // hence the change of directory. One thread keeps the run independent of the machine's core
    // count. Both output streams go to ccx.out, which callers print when the exit status is not
    // zero.
    const std::string cmd = "cd '" + dir.string() + "' && OMP_NUM_THREADS=1 ccx -i " + job + " > ccx.out 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Exports a plate in bending and a block in tension, solves the file with CalculiX, and compares
// the tip movements with ZeltoCore and with beam and bar formulas. The two parts carry separate
// loads, so a fault in the shell export and one in the solid export show up in different checks.
TEST_F(ExportDir, CalculixSolvesTheShellAndSolidExportAsZeltoCoreDoes) {
    if (std::system("command -v ccx > /dev/null 2>&1") != 0) GTEST_SKIP() << "ccx (calculix-ccx) is not installed";
    ProjectData project;
    const int nx = 20, ny = 4, nb = 10;
    const fixtures::ExportModel model = fixtures::BuildCantilevers(project, 100.0, 20.0, nx, ny, nb);
    // Bending of the plate's tip (30 N down over its 5 nodes) and tension of
    // the block (4000 N along x over its 4 end nodes).
    std::vector<ForceRow> rows{ForceRow{TargetKind::VertexSet, model.tipSet, true, {0, 0, -30.0, 0, 0, 0}}};
    // The loads are kept twice: as project rows for the exporter, which name nodes by ID or by
    // set, and as plain nodal forces by vertex index for ZeltoCore. A change to one list has to be
    // made in the other.
    std::vector<std::pair<int, std::array<double, 3>>> zeltoForces;
    // The set row above gives the total, so each of the ny + 1 = 5 tip nodes gets -6 here. Plate
    // vertices run along x first, 21 to a row, which puts the tip at indices 20, 41, 62, 83 and
    // 104.
    for (int j = 0; j <= ny; ++j) zeltoForces.push_back({j * (nx + 1) + nx, {0, 0, -30.0 / (ny + 1)}});
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= 1; ++j) {
            // The block's vertices run along x, then over two rows per layer, then over two
            // layers. With nb = 10 the four end nodes lie at offsets 10, 21, 32 and 43 from the
            // block's first vertex.
            const int v = model.blockFirstVertex + k * 2 * (nb + 1) + j * (nb + 1) + nb;
            rows.push_back(ForceRow{TargetKind::Node, project.Mesh().vertexIds[v], false, {1000.0, 0, 0, 0, 0, 0}});
            zeltoForces.push_back({v, {1000.0, 0, 0}});
        }
    ASSERT_TRUE(project.forces.Put(1, ForceDef{"loads", rows}));

    AbaqusExportOptions o = AbaqusOptionsForAllStructures(project);
    o.constraints = {1, 2};
    o.forces = {1};
    o.vertexSets = {model.tipSet};
    AbaqusExporter exporter;
    const fs::path inp = dir / "static.inp";
    ASSERT_TRUE(exporter.ExportFile(inp.string(), project, o, {})) << ::testing::PrintToString(exporter.errors);
    // Shells and bricks are both numbered from 1 in the project: the bricks
    // are written with new numbers.
    EXPECT_TRUE(exporter.warnings.empty()) << ::testing::PrintToString(exporter.warnings);
    // The plate has 20 * 4 = 80 shells numbered from 1, so the numbers 1 to 10 of the bricks are
    // all taken and the note counts all ten. The comparison covers the complete list, so a second
    // note would fail the test too.
    EXPECT_EQ(exporter.notes, std::vector<std::string>{
        std::to_string(nb) + " shell or solid element(s) got a new ID, as theirs was missing or taken by an element "
                             "of another kind."});
    // Print requests for the comparison (the export asks for field output).
    std::string text = ReadText(inp);
    const std::string end = "*END STEP\n";
    // Without this check a missing end of the step would make the insertion below throw, as
    // std::string::insert does not accept npos as a position.
    ASSERT_NE(text.find(end), std::string::npos);
    // The print request belongs to the step, so it goes in front of the line that closes it. It
    // makes CalculiX write the displacements as plain text to the .dat file.
    text.insert(text.find(end), "*NODE PRINT, NSET=NALL\nU\n");
    text.insert(text.find("*NODE\n"), "");
    text += "";
    std::ofstream(inp) << std::regex_replace(text, std::regex("\\*ELSET, ELSET"), "*ELSET, ELSET") ;
    {
        // NALL: every node of the file.
        std::string t = ReadText(inp);
        std::string nall = "*NSET, NSET=NALL\n";
        for (int v = 0; v < static_cast<int>(project.Mesh().vertexIds.size()); ++v)
            nall += std::to_string(project.Mesh().vertexIds[v]) + ",\n";
        // The set is model data and has to be defined before the step that prints it, so it goes
        // ahead of the first material.
        t.insert(t.find("*MATERIAL"), nall);
        // The text was read completely before this stream truncates the file. The unnamed stream
        // closes at the end of the statement, so the data is on disk before ccx starts.
        std::ofstream(inp) << t;
    }
    ASSERT_TRUE(RunCcx(dir, "static")) << ReadText(dir / "ccx.out");
    // Displacements from the .dat file: node, u1, u2, u3.
    std::map<long, std::array<double, 3>> ccx;
    {
        std::ifstream in(dir / "static.dat");
        std::string line;
        // Headings and blank lines do not begin with an integer followed by three numbers, so the
        // extraction fails and they are passed over.
        while (std::getline(in, line)) {
            std::istringstream s(line);
            long node;
            double a, b, c;
            if (s >> node >> a >> b >> c) ccx[node] = {a, b, c};
        }
    }
    const ZeltoResult zr = SolveWithZelto(project, false, 0, zeltoForces);
    // Plate tip deflection (bending; shell formulations differ a little) and
    // block elongation (membrane; both near exact).
    const int plateTip = ny / 2 * (nx + 1) + nx;
    // The first vertex row of the block ends here, at one corner of its loaded face. The plate is
    // measured at the middle of its tip instead, index 2 * 21 + 20 = 62.
    const int blockTip = model.blockFirstVertex + nb;
    // The lookups use at(), so a node absent from the results throws and fails the test instead of
    // being compared as zero.
    const double zPlate = zr.displacement.at(plateTip)[2], cPlate = ccx.at(project.Mesh().vertexIds[plateTip])[2];
    const double zBlock = zr.displacement.at(blockTip)[0], cBlock = ccx.at(project.Mesh().vertexIds[blockTip])[0];
    // Closed forms: P L^3 / (3 E I) and P L / (E A).
    const double beam = 30.0 * 1e6 / (3 * 210000.0 * (20.0 / 12.0));
    // The block's section is 20 by 20, which gives 4000 * 100 / (210000 * 400) = 0.00476. The
    // plate is 20 wide and 1 thick, so its beam value is 3e7 / 1.05e6 = 28.57.
    const double bar = 4000.0 * 100.0 / (210000.0 * 400.0);
    std::cout << "plate tip: ccx " << cPlate << " ZeltoCore " << zPlate << " beam " << -beam << "; block end: ccx "
              << cBlock << " ZeltoCore " << zBlock << " bar " << bar << "\n";
    // Ratios let one relative tolerance serve both a deflection near 28.6 and an elongation near
    // 0.005. They also catch a reversed load, which would make the ratio negative.
    EXPECT_NEAR(cPlate / zPlate, 1.0, 0.05) << "ccx " << cPlate << " ZeltoCore " << zPlate << " beam " << -beam;
    EXPECT_NEAR(cBlock / zBlock, 1.0, 0.05) << "ccx " << cBlock << " ZeltoCore " << zBlock << " bar " << bar;
    // The load points down, so the deflection is negative while the beam value is a magnitude;
    // hence the sign. The band is wider than between the solvers because the formulas leave out
    // plate and end effects.
    EXPECT_NEAR(-cPlate / beam, 1.0, 0.08);
    EXPECT_NEAR(cBlock / bar, 1.0, 0.08);
}

// Takes the export options from a stored task instead of setting them by hand, so the path from
// task to options is tested along with the step that the exporter writes.
TEST_F(ExportDir, CalculixFrequenciesOfTheExportMatchZeltoCore) {
    if (std::system("command -v ccx > /dev/null 2>&1") != 0) GTEST_SKIP() << "ccx (calculix-ccx) is not installed";
    ProjectData project;
    fixtures::BuildCantilevers(project, 100.0, 20.0, 20, 4, 10);
    ExportTask task;
    task.type = ExportTaskType::NaturalFrequencies;
    task.name = "modes";
    task.numModes = 4;
    // Limits of zero stand for no limit here: the step line checked below has the mode count 4
    // followed by two empty fields.
    task.lower = 0;
    task.upper = 0;
    task.shellStructures = {1};
    task.solidStructures = {1};
    task.constraints = {1, 2};
    AbaqusExporter exporter;
    const fs::path inp = dir / "modes.inp";
    ASSERT_TRUE(exporter.ExportFile(inp.string(), project, AbaqusExportOptionsFromTask(0, task), {}))
        << ::testing::PrintToString(exporter.errors);
    EXPECT_NE(ReadText(inp).find("*FREQUENCY, EIGENSOLVER=LANCZOS\n4, , \n"), std::string::npos);
    ASSERT_TRUE(RunCcx(dir, "modes")) << ReadText(dir / "ccx.out");
    std::vector<double> ccx;
    {
        std::ifstream in(dir / "modes.dat");
        std::string line;
        // The .dat file holds several tables whose rows begin with a mode number. The flag limits
        // the reading to the eigenvalue table; without it rows of the participation factors would
        // be added as frequencies.
        bool table = false;
        while (std::getline(in, line)) {
            if (line.find("E I G E N V A L U E   O U T P U T") != std::string::npos) table = true;
            if (line.find("P A R T I C I P A T I O N") != std::string::npos) table = false;
            std::istringstream s(line);
            int mode;
            double eig, rad, cyc;
            // The columns are the mode, the eigenvalue, the frequency in radians per time and the
            // frequency in cycles per time. The last one is what ZeltoCore reports.
            if (table && (s >> mode >> eig >> rad >> cyc)) ccx.push_back(cyc);
        }
    }
    const ZeltoResult zr = SolveWithZelto(project, true, 4, {});
    // These two checks end the test before the loops below could index past the end of a short
    // list. More than four modes are accepted.
    ASSERT_GE(ccx.size(), 4u);
    ASSERT_GE(zr.frequencies.size(), 4u);
    // Modes are paired by their position in the lists, not by their shape. Plate and block modes
    // share one list, so a change of dimensions that brings two frequencies close together could
    // swap a pair.
    for (int i = 0; i < 4; ++i) std::cout << "mode " << i + 1 << ": ccx " << ccx[i] << " ZeltoCore " << zr.frequencies[i] << "\n";
    for (int i = 0; i < 4; ++i)
        // The block bends with one fully integrated brick across, stiffer in
        // CalculiX's C3D8 than in ZeltoCore's brick: a band of 8 %.
        EXPECT_NEAR(ccx[i] / zr.frequencies[i], 1.0, 0.08) << "mode " << i + 1 << " ccx " << ccx[i] << " ZeltoCore "
                                                            << zr.frequencies[i];
}

// Checks the text of the file instead of solving it: the precision of the coordinates, a node
// needed only by a load, element numbers across two kinds, and what a cancelled export leaves
// behind.
TEST_F(ExportDir, AbaqusKeepsEveryDigitNumbersElementsOnceAndWritesLoadedNodes) {
    ProjectData project;
    const fixtures::ExportModel model = fixtures::BuildCantilevers(project, 100.0, 20.0, 2, 1, 2);
    // A coordinate that six digits would round, and a force on a node that no
    // exported element uses.
    project.Mesh().library->ModifyVertexElement(1, 12345.678901234567, 0.0, 0.0);
    // Written in full, this value takes 22 characters: the sign, 4, the point, fifteen decimals
    // and e-15. Cut to thirteen decimals it takes 20.
    project.Mesh().library->ModifyVertexElement(2, 100.0, 0.0, -4.592425496802574e-15);
    // Only the plate is exported below, so no written element uses the block's first vertex. Its
    // node has to reach the file because of the load; otherwise the load would name an undefined
    // node.
    ASSERT_TRUE(project.forces.Put(1, ForceDef{"far", {ForceRow{TargetKind::Node, project.Mesh().vertexIds[model.blockFirstVertex], false, {0, 5, 0, 0, 0, 0}}}}));
    AbaqusExportOptions o;
    o.shellStructures = {1};
    o.forces = {1};
    AbaqusExporter exporter;
    const fs::path inp = dir / "m.inp";
    ASSERT_TRUE(exporter.ExportFile(inp.string(), project, o, {}));
    const std::string t = ReadText(inp);
    EXPECT_NE(t.find("2, 12345.678901234567, 0, 0\n"), std::string::npos) << t;
    // A value whose every digit takes 22 characters keeps as many as fit the
    // 20 characters that a field of an input file holds (CalculiX reads no
    // more).
    EXPECT_NE(t.find("3, 100, 0, -4.5924254968026e-15\n"), std::string::npos) << t;
    {
        // Splits the data lines at their commas and measures the fields. One leading blank is the
        // separator that the writer puts after a comma and does not count towards the 20
        // characters.
        std::istringstream all(t);
        for (std::string line; std::getline(all, line);) {
            if (line.rfind("*", 0) == 0) continue;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, ',');)
                EXPECT_LE(field.size() - (field.rfind(' ', 0) == 0 ? 1 : 0), 20u) << line;
        }
    }
    const std::string farNode = std::to_string(project.Mesh().vertexIds[model.blockFirstVertex]);
    // The load names the direction by its one-based number, so the component at index 1 of the
    // force row, 5 along y, appears as direction 2.
    EXPECT_NE(t.find("\n" + farNode + ", 0, 40, 0\n"), std::string::npos) << t;  // in the node block
    EXPECT_NE(t.find("*CLOAD\n" + farNode + ", 2, 5\n"), std::string::npos) << t;

    // Shells and solids both numbered from 1 in the project: one numbering.
    o.solidStructures = {1};
    AbaqusExporter both;
    ASSERT_TRUE(both.ExportFile(inp.string(), project, o, {}));
    std::set<long> ids;
    std::istringstream lines(ReadText(inp));
    std::string line;
    bool inElements = false;
    while (std::getline(lines, line)) {
        // A keyword line switches the reading on for element blocks and off for anything else. The
        // number up to the first comma is the element's ID, and insert() reports false when it has
        // been seen before. This needs each element to fit on one line.
        if (line.rfind("*", 0) == 0) { inElements = line.rfind("*ELEMENT", 0) == 0; }
        else if (inElements) { EXPECT_TRUE(ids.insert(std::stol(line)).second) << "element " << line; }
    }
    // Two shells and two bricks. The count also makes sure that the loop above found the element
    // blocks at all.
    EXPECT_EQ(ids.size(), 4u);

    // A cancel keeps the file that was there.
    const std::string before = ReadText(inp);
    AbaqusExporter cancelled;
    // The callback lets the export go on while the progress is below 45 and returns false from
    // there, which cancels it partway. The old file must stay as it was, and the working file with
    // the suffix .exporting must be gone.
    EXPECT_FALSE(cancelled.ExportFile(inp.string(), project, o, [](int p, const std::string&) { return p < 45; }));
    EXPECT_EQ(ReadText(inp), before);
    EXPECT_FALSE(fs::exists(inp.string() + ".exporting"));
}

// Writes a mesh, has gmsh's Python module print what it reads, and compares that with the mesh
// library. The small mesh has 3 * 2 = 6 shells, 2 bricks and 1 line element, all numbered from 1
// within their kind, so the renumbering can be followed by hand.
TEST_F(ExportDir, GmshReadsBackTheSameNodesElementsAndPhysicalGroups) {
    if (std::system((std::string(TARVOLEN_PYTHON) + " -c 'import gmsh' > /dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "python3-gmsh is not installed";
    ProjectData project;
    const fixtures::ExportModel model = fixtures::BuildCantilevers(project, 100.0, 20.0, 3, 2, 2);
    MeshData& mesh = project.Mesh();
    // The element joins the first two vertices by index. The ID list has to grow together with the
    // library, as a mesh whose lists are out of step is refused by the export.
    mesh.library->AddLineElement(0, 1);
    mesh.lineIds.push_back(1);  // taken by surface element 1: renumbered
    fixtures::AddSet(mesh, SetKind::Line, "edge", {0});
    // A second name for the plate's library set: the lower set id names it.
    NamedSet alias;
    alias.name = "alias";
    // Both names now refer to the same set in the library. Added later, the alias has the higher
    // set ID and must not become a group of its own, which the last checks confirm.
    alias.setIndex = mesh.surfaceSets.sets.at(model.plateSet).setIndex;
    mesh.surfaceSets.Add(std::move(alias));
    std::vector<std::string> warnings;
    std::string error;
    const fs::path msh = dir / "m.msh";
    ASSERT_TRUE(PrepareGmshExport(mesh, msh.string(), "", warnings, error)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    // The two bricks (IDs 1 and 2, taken by shells) and the line element.
    EXPECT_EQ(warnings[0].rfind("3 element(s) written with a new ID", 0), 0u) << warnings[0];

    const fs::path script = dir / "read.py";
    // The script prints one record per line: N with a tag and three coordinates, E with a tag and
    // its nodes, G with a dimension, a name and its members. Blanks in group names become
    // underscores, because the reader below takes the name as a single word. The coordinates are
    // printed with repr instead of a rounding format, as they are compared exactly.
    std::ofstream(script) << R"(import gmsh, sys
gmsh.initialize(); gmsh.option.setNumber("General.Terminal", 0); gmsh.open(sys.argv[1])
tags, xyz, _ = gmsh.model.mesh.getNodes()
for t, i in sorted(zip(tags, range(len(tags)))): print("N", int(t), repr(xyz[3*i]), repr(xyz[3*i+1]), repr(xyz[3*i+2]))
types, etags, enodes = gmsh.model.mesh.getElements()
for ty, ts, ns in zip(types, etags, enodes):
    n = len(ns) // len(ts)
    for k, t in enumerate(ts): print("E", int(t), *[int(x) for x in ns[n*k:n*k+n]])
for dim, tag in gmsh.model.getPhysicalGroups():
    name = gmsh.model.getPhysicalName(dim, tag)
    members = []
    for ent in gmsh.model.getEntitiesForPhysicalGroup(dim, tag):
        for ty, ts, ns in zip(*gmsh.model.mesh.getElements(dim, ent)[:2], [None]*99):
            members += [int(t) for t in ts]
        if dim == 0: members += [int(t) for t in gmsh.model.mesh.getNodes(dim, ent)[0]]
    print("G", dim, name.replace(" ", "_"), *sorted(set(members)))
gmsh.finalize()
)";
    const fs::path out = dir / "read.txt";
    // The error output goes into the same file as the records, so a Python traceback appears in
    // the failure message.
    ASSERT_EQ(std::system((std::string(TARVOLEN_PYTHON) + " '" + script.string() + "' '" + msh.string() + "' > '" + out.string() + "' 2>&1").c_str()), 0)
        << ReadText(out);
    std::map<long, std::array<double, 3>> nodes;
    std::map<long, std::vector<long>> elements;
    std::map<std::string, std::vector<long>> groups;
    std::istringstream in(ReadText(out));
    std::string line;
    while (std::getline(in, line)) {
        // The first word selects the record, and the rest is read until the extraction fails. A
        // group without members makes no entry, so looking it up later throws.
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "N") {
            long t;
            double x, y, z;
            s >> t >> x >> y >> z;
            nodes[t] = {x, y, z};
        } else if (kind == "E") {
            long t, n;
            s >> t;
            while (s >> n) elements[t].push_back(n);
        } else if (kind == "G") {
            int dim;
            std::string name;
            long m;
            s >> dim >> name;
            while (s >> m) groups[name].push_back(m);
        }
    }
    const double* xyz = mesh.library->GetVertexElementsDefinition();
    ASSERT_EQ(nodes.size(), mesh.vertexIds.size());
    // Exact equality is intended: the coordinates have to survive the trip through the file
    // without losing a bit. The loop runs over indices and the lookup over IDs, which also checks
    // the numbering of the nodes.
    for (std::size_t v = 0; v < mesh.vertexIds.size(); ++v)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(nodes.at(mesh.vertexIds[v])[c], xyz[3 * v + c]);
    // Surfaces keep 1..6, volumes take the next free numbers, the line
    // element (ID 1, taken) gets one after the largest.
    // Lines, surfaces and volumes (the vertex sets add point elements).
    EXPECT_EQ(std::count_if(elements.begin(), elements.end(), [](const auto& e) { return e.second.size() > 1; }),
              6 + 2 + 1);
    // The library gives vertex indices and the file node IDs, so the definition is translated
    // first. Comparing whole lists checks the order of the corners as well, and with it the
    // direction of the normal.
    for (int e = 0; e < 6; ++e) {
        const int* def = mesh.library->GetSurfaceElementDefinition(e);
        std::vector<long> expected;
        for (int k = 0; k < 4; ++k) expected.push_back(mesh.vertexIds[def[k]]);
        EXPECT_EQ(elements.at(e + 1), expected) << "surface element " << e + 1;
    }
    // The shells hold 1 to 6 and the bricks 7 and 8, so the line element is number 9. Vertex
    // indices 0 and 1 are nodes 1 and 2.
    EXPECT_EQ(elements.at(9), (std::vector<long>{1, 2}));
    EXPECT_EQ(groups.at("plate"), (std::vector<long>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(groups.at("edge"), (std::vector<long>{9}));
    EXPECT_EQ(groups.count("alias"), 0u);
    // The tip set has one vertex per row of the plate, ny + 1 = 3.
    EXPECT_EQ(groups.at("TIP").size(), 3u);
}

}  // namespace

namespace {

// What CalculiX does not take (general beam sections, node-based couplings)
// checked against closed forms: the section of a 20 by 10 rectangle, and
// the weights of an averaging coupling on nodes of equal tributary area.
TEST_F(ExportDir, BeamSectionsAndCouplingsMatchTheirClosedForms) {
    ProjectData project;
    const fixtures::ExportModel model = fixtures::BuildCantilevers(project, 100.0, 20.0, 2, 1, 2);
    MeshData& mesh = project.Mesh();
    mesh.library->AddLineElement(0, 1);
    mesh.lineIds.push_back(1);
    const int lineSet = fixtures::AddSet(mesh, SetKind::Line, "edge", {0});
    BeamPropertyDef bp;
    bp.name = "rect";
    bp.materialId = 1;
    // The outline is a list of x, y pairs that ends on its first point: 20 wide, 10 high and
    // centred on the origin. The centring is what makes the centroid and the shear centre come out
    // as 0, 0 below.
    bp.outline = {-10, -5, 10, -5, 10, 5, -10, 5, -10, -5};
    ASSERT_TRUE(project.beamProperties.Put(1, std::move(bp)));
    BeamStructureDef bs;
    bs.name = "EDGE";
    bs.beamPropertyId = 1;
    bs.lineSetId = lineSet;
    ASSERT_TRUE(project.PutBeamStructure(1, std::move(bs)));
    MpcDef average;
    average.name = "tip average";
    average.type = MpcDef::Average;
    // The end of the block's first vertex row, at 100, 40, 0. The solids are not exported here, so
    // this node reaches the file through the couplings alone.
    average.masterNode = mesh.vertexIds[model.blockFirstVertex + 2];
    average.slaveSetKind = TargetKind::VertexSet;
    average.slaveSetId = model.clampSet;  // the plate's clamped edge: two nodes, equal halves
    ASSERT_TRUE(project.PutMpc(1, std::move(average)));
    // The type is left at its default, which the exporter writes as a kinematic coupling. With the
    // rotations untied it lists the directions 1 to 3 only.
    MpcDef rigid;
    rigid.name = "RIGID";
    rigid.masterNode = mesh.vertexIds[model.blockFirstVertex + 2];
    rigid.slaveSetKind = TargetKind::VertexSet;
    rigid.slaveSetId = model.tipSet;
    rigid.tieRotations = false;
    ASSERT_TRUE(project.PutMpc(2, std::move(rigid)));

    AbaqusExportOptions o;
    o.shellStructures = {1};
    o.beamStructures = {1};
    o.multiPointConstraints = {1, 2};
    AbaqusExporter exporter;
    const fs::path inp = dir / "beam.inp";
    ASSERT_TRUE(exporter.ExportFile(inp.string(), project, o, {})) << ::testing::PrintToString(exporter.errors);
    const std::string t = ReadText(inp);
    // The beam element took a new number after the largest: 1 is a shell's,
    // and the bricks hold 3 and 4 (surface and volume elements keep their
    // numbers whatever an export writes).
    EXPECT_NE(t.find("*ELEMENT, TYPE=B33, ELSET=BEAM_EDGE_1\n5, 1, 2\n"), std::string::npos) << t;
    const std::string head = "*BEAM GENERAL SECTION, ELSET=BEAM_EDGE_1, SECTION=GENERAL, DENSITY=7.85e-09\n";
    const auto at = t.find(head);
    // The position has to be valid before it is used: npos plus the length of the header would
    // wrap round to a small offset, and the numbers would be read from the wrong place.
    ASSERT_NE(at, std::string::npos) << t;
    std::istringstream lines(t.substr(at + head.size()));
    std::string first;
    std::getline(lines, first);
    double area, iy, ixy, ix, j;
    char comma;
    // The data line gives the area, the two bending terms with the mixed one between them, and the
    // torsion constant. The second number is therefore iy and the fourth ix; swapping them would
    // go unnoticed with a square section, but not with this one.
    std::istringstream(first) >> area >> comma >> iy >> comma >> ixy >> comma >> ix >> comma >> j;
    // A = b h; I about the side axis b h^3 / 12; about the vertical h b^3 / 12;
    // J of a 2:1 rectangle 0.229 b h^3 (Roark).
    EXPECT_NEAR(area, 200.0, 1e-3);
    // The expected values are 20000 / 12 = 1666.67 here and 80000 / 12 = 6666.67 for the other
    // axis.
    EXPECT_NEAR(ix, 20.0 * 1000.0 / 12.0, 1e-2);
    EXPECT_NEAR(iy, 10.0 * 8000.0 / 12.0, 1e-1);
    EXPECT_EQ(ixy, 0.0);
    // The torsion constant is about 4580. The factor 0.229 is itself rounded to three digits, so
    // the check is relative, within 1 %.
    EXPECT_NEAR(j / (0.229 * 20.0 * 1000.0), 1.0, 0.01);
    EXPECT_NE(t.find("*CENTROID\n0, 0\n*SHEAR CENTER\n0, 0\n"), std::string::npos) << t;
    // Couplings: equal weights written as 1; a rigid one without rotations.
    EXPECT_NE(t.find("*SURFACE, TYPE=NODE, NAME=\"tip average_SLAVES\"\n1, 1\n4, 1\n"), std::string::npos) << t;
    EXPECT_NE(t.find("*DISTRIBUTING\n"), std::string::npos);
    EXPECT_NE(t.find("*COUPLING, CONSTRAINT NAME=RIGID, REF NODE=" +
                     std::to_string(mesh.vertexIds[model.blockFirstVertex + 2]) + ", SURFACE=RIGID_SLAVES\n*KINEMATIC\n1, 3\n"),
              std::string::npos)
        << t;
    // The master node of the couplings is written though no exported element uses it.
    EXPECT_NE(t.find("\n" + std::to_string(mesh.vertexIds[model.blockFirstVertex + 2]) + ", 100, 40, 0\n"),
              std::string::npos)
        << t;
}

}  // namespace

namespace {

// Labels made by the exporter and labels from the user's set names share one file. If two sets had
// the same label, a section could be assigned to the elements of both.
TEST_F(ExportDir, TwoItemsNeverShareALabel) {
    ProjectData project;
    fixtures::BuildCantilevers(project, 100.0, 20.0, 2, 1, 1);
    // A named set whose label is that of the shell property's section set.
    const int clash = fixtures::AddSet(project.Mesh(), SetKind::Surface, "SEC_skin_1", {0});
    AbaqusExportOptions o = AbaqusOptionsForAllStructures(project);
    o.surfaceSets = {clash};
    AbaqusExporter exporter;
    const fs::path inp = dir / "labels.inp";
    ASSERT_TRUE(exporter.ExportFile(inp.string(), project, o, {}));
    const std::string t = ReadText(inp);
    // The section's set keeps the plain label and the user's set gets the suffix _2. The quotes
    // are there because of the lower-case letters.
    EXPECT_NE(t.find("*ELEMENT, TYPE=S4, ELSET=\"SEC_skin_1\"\n"), std::string::npos) << t;
    EXPECT_NE(t.find("*ELSET, ELSET=\"SEC_skin_1_2\"\n1\n"), std::string::npos) << t;
    EXPECT_EQ(exporter.warnings,
              std::vector<std::string>{"The label \"SEC_skin_1\" is taken by another item, 'SEC_skin_1' is written as "
                                       "\"SEC_skin_1_2\"."});
}

}  // namespace

#include "exporters/NastranExporter.h"

namespace {

// A mesh whose ID lists are out of step with its elements (not replayed after
// a change) is refused by every writer before a file is touched.
TEST_F(ExportDir, EveryWriterRefusesAMeshWhoseIdsDoNotMatchItsElements) {
    ProjectData project;
    fixtures::BuildCantilevers(project, 100.0, 20.0, 2, 1, 1);
    // One vertex ID fewer than the library has vertices is the smallest mismatch, and it leaves
    // the element lists correct.
    project.Mesh().vertexIds.pop_back();
    const std::string path = (dir / "stale").string();
    std::ofstream(path) << "old\n";
    NastranExporter nastran;
    EXPECT_FALSE(nastran.ExportFile(path, project, NastranOptionsForAllStructures(project), {}));
    AbaqusExporter abaqus;
    EXPECT_FALSE(abaqus.ExportFile(path, project, AbaqusOptionsForAllStructures(project), {}));
    std::vector<std::string> warnings;
    std::string gmsh;
    EXPECT_FALSE(PrepareGmshExport(project.Mesh(), path, "", warnings, gmsh));
    // The list is built with at(0), so a writer that fails without giving an error throws here.
    // The three writers have to give the same text.
    for (const std::string& error : {nastran.errors.at(0), abaqus.errors.at(0), gmsh})
        EXPECT_EQ(error, "The mesh's IDs do not match its elements; replay the mesh and export again");
    // The three attempts used the same path, so the old content shows that none of them opened it
    // for writing.
    EXPECT_EQ(ReadText(path), "old\n");
}

TEST_F(ExportDir, ASectionWhoseMaterialIsGoneIsLeftOutWithAWarning) {
    ProjectData project;
    fixtures::BuildCantilevers(project, 100.0, 20.0, 2, 1, 1);
    // No material has the ID 99. The export still succeeds and leaves out only the section, since
    // the rest of the model can be written.
    project.solidProperties.items.at(1).materialId = 99;
    AbaqusExporter exporter;
    const fs::path inp = dir / "gone.inp";
    ASSERT_TRUE(exporter.ExportFile(inp.string(), project, AbaqusOptionsForAllStructures(project), {}));
    EXPECT_EQ(ReadText(inp).find("*SOLID SECTION"), std::string::npos);
    EXPECT_EQ(exporter.warnings,
              std::vector<std::string>{"Solid property 'bulk' has unknown material, its section is not written."});
}

}  // namespace

namespace {

// Orthotropic material axes: the plate's axis 1 turned 90 degrees from x (a
// reference direction x and a material angle), the block's axis 1 along y.
// Pulled along x, both stretch by their E2; CalculiX reads the orientations
// of the export as ZeltoCore applies its own.
TEST_F(ExportDir, CalculixReadsTheOrthotropicMaterialAxesAsZeltoCoreApplies) {
    if (std::system("command -v ccx > /dev/null 2>&1") != 0) GTEST_SKIP() << "ccx (calculix-ccx) is not installed";
    ProjectData project;
    const int nx = 10, ny = 2, nb = 5;
    const fixtures::ExportModel model = fixtures::BuildCantilevers(project, 100.0, 20.0, nx, ny, nb);
    // The constants are E1, E2, E3, then the three Poisson's ratios, then the three shear moduli.
    // E1 is 14 times E2, so an axis mixed up on either side changes the stretch far beyond the
    // tolerances below.
    const double c[9] = {140000, 10000, 10000, 0.3, 0.3, 0.4, 5000, 5000, 3500};
    MaterialDef& m = project.materials.items.at(1);
    m.orthotropic = true;
    std::copy(c, c + 9, m.orthotropicConstants);
    project.shellStructures.items.at(1).materialAngle = 90.0;
    SolidStructureDef& solid = project.solidStructures.items.at(1);
    // Axis 1 is y and the in-plane vector is -x, so the third axis is y cross -x = z. The plate's
    // x axis turned by 90 degrees gives the same frame, and both orientations are expected with
    // the same six numbers.
    const double axis[3] = {0, 1, 0}, plane[3] = {-1, 0, 0};
    std::copy(axis, axis + 3, solid.materialAxis1);
    std::copy(plane, plane + 3, solid.inPlaneVector);
    std::vector<ForceRow> rows{ForceRow{TargetKind::VertexSet, model.tipSet, true, {1000.0, 0, 0, 0, 0, 0}}};
    std::vector<int> blockTip;
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= 1; ++j) {
            blockTip.push_back(model.blockFirstVertex + k * 2 * (nb + 1) + j * (nb + 1) + nb);
            rows.push_back(ForceRow{TargetKind::Node, project.Mesh().vertexIds[blockTip.back()], false, {1000.0, 0, 0, 0, 0, 0}});
        }
    ASSERT_TRUE(project.forces.Put(1, ForceDef{"pull", rows}));

    AbaqusExportOptions o = AbaqusOptionsForAllStructures(project);
    o.constraints = {1, 2};
    o.forces = {1};
    AbaqusExporter exporter;
    const fs::path inp = dir / "ortho.inp";
    ASSERT_TRUE(exporter.ExportFile(inp.string(), project, o, {})) << ::testing::PrintToString(exporter.errors);
    std::string text = ReadText(inp);
    // A data line holds eight values at most, so the ninth constant goes on a line of its own.
    ASSERT_NE(text.find("*ELASTIC, TYPE=ENGINEERING CONSTANTS\n140000, 10000, 10000, 0.3, 0.3, 0.4, 5000, 5000\n3500\n"),
              std::string::npos)
        << text;
    // The angle of 90 degrees is already worked into the two axes, so the additional rotation
    // about axis 3 has to be 0. Writing it in both places would turn the material twice.
    EXPECT_NE(text.find("*ORIENTATION, NAME=\"ORI_plate_1\", SYSTEM=RECTANGULAR\n0, 1, 0, -1, 0, 0\n3, 0.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("*ORIENTATION, NAME=\"ORI_block_1\", SYSTEM=RECTANGULAR\n0, 1, 0, -1, 0, 0\n"), std::string::npos)
        << text;
    std::string nall = "*NSET, NSET=NALL\n";
    for (std::int32_t id : project.Mesh().vertexIds) nall += std::to_string(id) + ",\n";
    // The position of each insertion is searched for anew, since the first one shifts the text
    // behind it.
    text.insert(text.find("*MATERIAL"), nall);
    text.insert(text.find("*END STEP\n"), "*NODE PRINT, NSET=NALL\nU\n");
    std::ofstream(inp) << text;
    ASSERT_TRUE(RunCcx(dir, "ortho")) << ReadText(dir / "ccx.out");
    std::map<long, std::array<double, 3>> ccx;
    {
        std::ifstream in(dir / "ortho.dat");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            long node;
            double a, b, cc;
            if (s >> node >> a >> b >> cc) ccx[node] = {a, b, cc};
        }
    }

    // The same model in ZeltoCore, with its own material axes.
    const MeshData& mesh = project.Mesh();
    const Lattisor::ILattisor& lib = *mesh.library;
    // SolveWithZelto sets up an isotropic material without orientations, so the model is built
    // again here. Nodes are once more added in vertex order to keep indices equal.
    std::unique_ptr<ZELTO::IZelto, void (*)(ZELTO::IZelto*)> z(ZELTO::Create(), [](ZELTO::IZelto* p) { ZELTO::Delete(p); });
    ASSERT_EQ(z->addOrthotropicMaterial(140000, 10000, 10000, 0.3f, 0.3f, 0.4f, 5000, 5000, 3500, 7.85e-9f), 0);
    z->addShellProperty(0, 1.0f);
    z->addSolidProperty(0);
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, minusX[3] = {-1, 0, 0};
    // Orientations are referred to by the order in which they are added: 0 starts from x and is
    // turned by the shells' angle, 1 is the block's own frame.
    ASSERT_EQ(z->addMaterialOrientation(x, y), 0);
    ASSERT_EQ(z->addMaterialOrientation(y, minusX), 0);
    const double* xyz = lib.GetVertexElementsDefinition();
    for (int v = 0; v < lib.GetNumberOfVertexElements(); ++v) {
        const float p[3] = {static_cast<float>(xyz[3 * v]), static_cast<float>(xyz[3 * v + 1]), static_cast<float>(xyz[3 * v + 2])};
        z->addNode(p);
    }
    // The counter runs on through both loops, because the orientation calls number the elements in
    // the order they were added: the 20 shells are 0 to 19 and the 5 bricks 20 to 24.
    int element = 0;
    for (int e = 0; e < lib.GetNumberOfSurfaceElements(); ++e, ++element) {
        z->addQuadElement(0, lib.GetSurfaceElementDefinition(e));
        ASSERT_EQ(z->setElementMaterialOrientation(element, 0), 0);
        ASSERT_EQ(z->setElementMaterialAngle(element, 90.0f), 0);
    }
    for (int e = 0; e < lib.GetNumberOfVolumeElements(); ++e, ++element) {
        z->addHexaElement(1, lib.GetVolumeElementDefinition(e));
        ASSERT_EQ(z->setElementMaterialOrientation(element, 1), 0);
        for (int k = 0; k < 8; ++k)
            for (int d = 3; d < 6; ++d) z->addConstraint(lib.GetVolumeElementDefinition(e)[k], d);
    }
    for (const auto& [id, con] : project.constraints.items)
        for (const auto& [node, mask] : ResolveConstraintNodes(con, mesh))
            for (int d = 0; d < 6; ++d)
                if (mask & (1 << d)) z->addConstraint(node, d);
    // The same loads as in the project's rows: 1000 in total over the plate's three tip nodes, and
    // 1000 on each of the block's four end nodes.
    for (int j = 0; j <= ny; ++j) z->addForce(j * (nx + 1) + nx, 0, 1000.0f / (ny + 1), 0);
    for (int v : blockTip) z->addForce(v, 0, 1000.0f, 0);
    ASSERT_EQ(z->runLinearStatic(), 0);
    float zPlate = 0, zBlock = 0;
    const int plateTip = ny / 2 * (nx + 1) + nx;
    z->getDisplacementValue(plateTip, 0, 0, &zPlate, ZELTO::LINEAR_STATIC);
    z->getDisplacementValue(blockTip[0], 0, 0, &zBlock, ZELTO::LINEAR_STATIC);
    const double cPlate = ccx.at(mesh.vertexIds[plateTip])[0], cBlock = ccx.at(mesh.vertexIds[blockTip[0]])[0];
    std::cout << "orthotropic pull: plate ccx " << cPlate << " ZeltoCore " << zPlate << " (P L / E2 A = 0.5); block ccx "
              << cBlock << " ZeltoCore " << zBlock << " (0.1)\n";
    EXPECT_NEAR(cPlate / zPlate, 1.0, 0.03);
    EXPECT_NEAR(cBlock / zBlock, 1.0, 0.03);
    // The closed forms are 1000 * 100 / (10000 * 20) = 0.5 for the plate and 4000 * 100 / (10000 *
    // 400) = 0.1 for the block. With axis 1 along the pull the plate would stretch by 0.036 only.
    // Agreement between the solvers alone would not show an error common to both.
    EXPECT_NEAR(cPlate / 0.5, 1.0, 0.05);
    EXPECT_NEAR(cBlock / 0.1, 1.0, 0.05);
}

}  // namespace
