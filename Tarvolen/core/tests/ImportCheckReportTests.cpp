// The import check report: the reader chosen by extension, the set-name
// repair, and the text, character for character.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ImporterTestSupport.h"
#include "importers/ImportCheckReport.h"

namespace {

using import_test::TempDir;

// Pins the text report to the character and checks the results that feed it. The first test fills
// a model by hand to provoke the sections, omissions and number formats; the others go through
// RunImportCheck, which takes a path and returns messages and model together. For the Gmsh case
// the expected numbers come from a separate reading of the same file, so the importer is not
// compared with itself.
TEST(ImportCheckReport, EveryPartOfTheTextAsWritten) {
    ImportCheck check;
    check.fileName = "model.bdf";
    FemData& m = check.model;
    // The larger ID stands first here and in the surface elements below, so "5 to 9" and "3 to 4"
    // come out only if the range is taken from the smallest and largest ID.
    m.nodes = {{9, 0, 0, 0}, {5, 1, 0, 0}};
    FemSurfaceElement tria, quad;
    tria.id = 4;
    tria.type = 3;
    quad.id = 3;
    quad.type = 4;
    m.surfaceElements = {tria, quad};
    // The expected shapes are 1 tetrahedron for type 4, 1 prism for type 6 and 2 hexahedra for
    // types 8 and 5, so type 5 has no count of its own.
    for (auto [id, type] : {std::pair{10, 4}, {11, 6}, {12, 8}, {13, 5}}) {
        FemVolumeElement v;
        v.id = id;
        v.type = type;
        m.volumeElements.push_back(v);
    }
    // Sets are listed in the byte order of their names, in which capitals come before small
    // letters: 'B' is printed ahead of 'a'. The number in brackets is the member count.
    m.vertexSets = {{"a", {5, 9}}, {"B", {5}}};
    m.surfaceSets = {{"skin", {3, 4}}};
    m.volumeSets = {{"core", {10, 11, 12, 13}}};
    m.faceSets = {{"top", {{3, 1}, {4, 2}}}};
    MaterialDef cfrp;
    cfrp.orthotropic = true;
    // Three E, three nu and three G values, in the order in which the report prints them. 3400.5
    // keeps its fraction, while 140000 is expected without decimals or an exponent.
    const double constants[9] = {140000, 10000, 10000, 0.3, 0.3, 0.45, 5000, 5000, 3400.5};
    std::copy(constants, constants + 9, cfrp.orthotropicConstants);
    m.materials = {{"ALU", MaterialDef{}}, {"CFRP", cfrp}};
    m.shellProperties = {{"PS", {"CFRP", 1.0}}, {"PI", {"ALU", 2.0}}};
    m.solidProperties = {{"SOL", "CFRP"}};
    // Only S1 leads through its property to the orthotropic CFRP and is reported. S2 ends at ALU,
    // and S3 names a property the model lacks; both drop out without a line. The 1e-13 is expected
    // as plain 0.
    m.shellStructures = {{"S1", "PS", "skin", {1e-13, 1, 0}, 45.0},
                         {"S2", "PI", "skin", {1, 0, 0}, 0.0},
                         {"S3", "MISSING", "skin", {1, 0, 0}, 0.0}};
    // A tiny negative component must read 0, not -0 or -1e-15.
    m.solidStructures = {{"V1", "SOL", "core", {1, 0, 0}, {0, 0.5, -1e-15}}};
    m.beamStructures = {{"PBAR_1", "spar", {0, 0, 1}}};
    // A coupling appears under References only when it names a slave set; the second has none and
    // leaves no line.
    FemMpc withSet, without;
    withSet.name = "RBE2_1";
    withSet.slaveSet = "a";
    without.name = "x";
    m.mpcs = {withSet, without};
    m.gravityLoads = {{"GRAV_1", 0, 0, -9810}};

    // The counts in the log line come from the arguments: the check's own message lists are empty
    // here.
    EXPECT_EQ(check.Report(2, 1),
              "Tarvolen import check report\n"
              "File: model.bdf\n"
              "\nMesh\n"
              "  nodes: 2\n"
              "  line elements: 0\n"
              "  surface elements: 2\n"
              "  volume elements: 4\n"
              "  shapes: 1 triangles, 1 quadrilaterals, 1 tetrahedra, 1 prisms, 2 hexahedra\n"
              "  node IDs: 5 to 9\n"
              "  line element IDs: none, surface element IDs: 3 to 4, volume element IDs: 10 to 13\n"
              "\nSets\n"
              "  vertex set 'B' (1)\n"
              "  vertex set 'a' (2)\n"
              "  surface set 'skin' (2)\n"
              "  volume set 'core' (4)\n"
              "  face set 'top' (2)\n"
              "\nReferences\n"
              "  beam structure of 'PBAR_1': line set 'spar'\n"
              "  coupling 'RBE2_1': vertex set 'a'\n"
              "\nLoads\n"
              "  gravity 'GRAV_1': 0, 0, -9810\n"
              "\nOrthotropic\n"
              "  material 'CFRP': E 140000 10000 10000, nu 0.3 0.3 0.45, G 5000 5000 3400.5\n"
              "  shell structure 'S1' on 'skin': reference direction 0, 1, 0, angle 45\n"
              "  solid structure 'V1' on 'core': axis 1 1, 0, 0, in plane 12 0, 0.5, 0\n"
              "\nLog: 2 warnings, 1 errors\n");
}

TEST(ImportCheckReport, AnUnknownExtensionGivesOneErrorAndAnEmptyModel) {
    const ImportCheck check = RunImportCheck("/data/points.xyz");
    EXPECT_EQ(check.errors, std::vector<std::string>{"Not a Nastran, Abaqus, Geo or Gmsh file: /data/points.xyz"});
    EXPECT_TRUE(check.warnings.empty());
    // Loads and Orthotropic vanish with their headings when there is nothing to list, whereas Sets
    // and References keep theirs. The file line holds the bare name, without the folder.
    EXPECT_EQ(check.Report(0, 1),
              "Tarvolen import check report\n"
              "File: points.xyz\n"
              "\nMesh\n"
              "  nodes: 0\n"
              "  line elements: 0\n"
              "  surface elements: 0\n"
              "  volume elements: 0\n"
              "  shapes: 0 triangles, 0 quadrilaterals, 0 tetrahedra, 0 prisms, 0 hexahedra\n"
              "  node IDs: none\n"
              "  line element IDs: none, surface element IDs: none, volume element IDs: none\n"
              "\nSets\n"
              "\nReferences\n"
              "\nLog: 0 warnings, 1 errors\n");
}

// A file gmsh writes, named in capitals: read as Gmsh, its two surface groups
// of names differing in case repaired, and the report's counts and ranges
// those of gmsh's own reading.
TEST(ImportCheckReport, AGmshFileIsDescribedAsGmshReadsIt) {
    REQUIRE_GMSH();
    TempDir dir;
    const std::string msh = dir.File("BOX.MSH");
    const char* script = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 1, 1};
Physical Volume("solid") = {1};
Physical Surface("skin") = {1, 2};
Physical Surface("Skin") = {3};
Physical Curve("edge") = {1, 2};
Mesh.MeshSizeMax = 0.5;
)";
    ASSERT_TRUE(import_test::RunGmsh(dir, script, 3, "-format msh22", msh));
    import_test::GmshView view;
    ASSERT_TRUE(import_test::ReadWithGmsh(dir, msh, view));

    const ImportCheck check = RunImportCheck(msh);
    EXPECT_TRUE(check.errors.empty());
    EXPECT_TRUE(check.warnings.empty());
    EXPECT_EQ(check.renames, std::vector<std::string>{"surface set 'skin' renamed to 'skin_2': its name differs from "
                                                      "the surface set 'Skin' only in letter case"});

    std::map<int, std::set<std::int32_t>> tagsByDimension;  // gmsh type dimension -> element tags
    for (const auto& [tag, element] : view.elements)
        tagsByDimension[element.type == 1 ? 1 : element.type == 2 ? 2 : 3].insert(tag);
    auto range = [](const std::set<std::int32_t>& tags) {
        return tags.empty() ? std::string("none") : std::to_string(*tags.begin()) + " to " + std::to_string(*tags.rbegin());
    };
    std::set<std::int32_t> nodeTags;
    for (const auto& [tag, node] : view.nodes) nodeTags.insert(tag);
    // Keyed by the names in the file, so the size expected for 'skin_2' is looked up under 'skin'.
    std::map<std::string, std::size_t> groupSize;
    for (const auto& [key, group] : view.groups) groupSize[group.name] = group.members.size();

    const std::string expected =
        "Tarvolen import check report\n"
        "File: BOX.MSH\n"
        "\nMesh\n"
        "  nodes: " + std::to_string(view.nodes.size()) + "\n"
        "  line elements: " + std::to_string(tagsByDimension[1].size()) + "\n"
        "  surface elements: " + std::to_string(tagsByDimension[2].size()) + "\n"
        "  volume elements: " + std::to_string(tagsByDimension[3].size()) + "\n"
        "  shapes: " + std::to_string(tagsByDimension[2].size()) + " triangles, 0 quadrilaterals, " +
        std::to_string(tagsByDimension[3].size()) + " tetrahedra, 0 prisms, 0 hexahedra\n"
        "  node IDs: " + range(nodeTags) + "\n"
        "  line element IDs: " + range(tagsByDimension[1]) + ", surface element IDs: " + range(tagsByDimension[2]) +
        ", volume element IDs: " + range(tagsByDimension[3]) + "\n"
        "\nSets\n"
        "  line set 'edge' (" + std::to_string(groupSize["edge"]) + ")\n"
        "  surface set 'Skin' (" + std::to_string(groupSize["Skin"]) + ")\n"
        "  surface set 'skin_2' (" + std::to_string(groupSize["skin"]) + ")\n"
        "  volume set 'solid' (" + std::to_string(groupSize["solid"]) + ")\n"
        "\nReferences\n"
        "\nLog: 0 warnings, 0 errors\n";
    EXPECT_EQ(check.Report(0, 0), expected);
}

TEST(ImportCheckReport, GeoAndUnreadableFiles) {
    TempDir dir;
    // The header holds 2 cuts, 2 points per cut and the code 210, each five columns wide, then the
    // name. The 2 x 2 points give four nodes and one panel, which becomes element 1 of set WING.
    const std::string geo = dir.Write("wing.Geo",
                                      "wing\n    1\n    2    2  210WING\n         0         0         0\n"
                                      "         1         0         0\n         0         1         0\n"
                                      "         1         1         0\n");
    const ImportCheck wing = RunImportCheck(geo);
    EXPECT_TRUE(wing.errors.empty());
    EXPECT_EQ(wing.model.nodes.size(), 4u);
    EXPECT_EQ(wing.model.surfaceSets.at("WING"), FemIdSet{1});

    // The file was never written: the read fails, yet the name for the report is filled in.
    const ImportCheck missing = RunImportCheck(dir.File("gone.msh"));
    EXPECT_EQ(missing.errors, std::vector<std::string>{"Cannot open file: " + dir.File("gone.msh")});
    EXPECT_EQ(missing.fileName, "gone.msh");
}

}  // namespace
