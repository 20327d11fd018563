// The Nastran bulk data reader: gmsh's own Nastran output against the same
// mesh read from gmsh's .msh by the Gmsh reader, a hand-written deck of every
// supported card in mixed field formats, and the messages and edges of the
// cards one by one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ImporterTestSupport.h"
#include "importers/GmshReader.h"
#include "importers/ImportCheckReport.h"
#include "importers/ImportRun.h"
#include "importers/nastran/NastranReader.h"
#include "sections/BeamSection.h"

namespace {

using import_test::TempDir;

// Reads a deck held in a string with default switches and no progress callback. The model and
// messages are the caller's, so a test that needs a clean result passes fresh ones.
void Parse(const std::string& text, FemData& model, ImportMessages& messages) {
    ParseNastranBulkDataText(messages, text, model, FemReadSwitches{}, {});
}

// A small-field line: the name and the fields, each in eight columns.
std::string Small(const std::vector<std::string>& columns) {
    // Builds fixed columns from the list, where the first entry is the card name. An entry longer
    // than eight characters is cut, and an empty one keeps its column blank so that the fields
    // after it stay in place.
    std::string line;
    for (const std::string& c : columns) {
        std::string field = c.substr(0, 8);
        field.resize(8, ' ');
        line += field;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Trailing blanks have been removed, as an editor would do, so the reader meets lines shorter
    // than their full width.
    return line + "\n";
}

// A large-field line: the name in eight columns, the fields in sixteen.
std::string Large(const std::string& name, const std::vector<std::string>& fields) {
    // The name, with the asterisk that marks large field, is given by the caller, and a
    // continuation passes just "*". Four fields fill a line, so a longer card takes several calls.
    // Unlike in Small, trailing blanks stay.
    std::string line = name;
    line.resize(8, ' ');
    for (const std::string& f : fields) {
        std::string field = f.substr(0, 16);
        field.resize(16, ' ');
        line += field;
    }
    return line + "\n";
}

// ---- gmsh's own Nastran output ----------------------------------------------------

const char* const kHexScript = R"(Point(1) = {0, 0, 0};
line[] = Extrude {1, 0, 0} { Point{1}; Layers{3}; };
face[] = Extrude {0, 1, 0} { Line{line[1]}; Layers{2}; Recombine; };
body[] = Extrude {0, 0, 1} { Surface{face[1]}; Layers{2}; Recombine; };
Physical Volume("block") = {body[1]};
Physical Surface("bottom") = {face[1]};
Physical Curve("spar") = {line[1]};
)";

// A box without extrusion layers, which gmsh fills with tetrahedra. The named surface covers two
// of its faces and the named curve one edge, so the mesh has elements of three dimensions.
const char* const kTetScript = R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 1, 1};
Physical Volume("solid") = {1};
Physical Surface("skin") = {1, 2};
Physical Curve("edge") = {1};
Mesh.MeshSizeMax = 0.37;
)";

// The rectangle is meshed with triangles and extruded in two recombined layers, which turns each
// triangle into prisms. No curve is named here.
const char* const kPrismScript = R"(SetFactory("OpenCASCADE");
Rectangle(1) = {0, 0, 0, 1, 1};
Mesh.MeshSizeMax = 0.4;
out[] = Extrude {0, 0, 0.5} { Surface{1}; Layers{2}; Recombine; };
Physical Volume("slab") = {out[1]};
Physical Surface("base") = {1};
)";

// What must agree between two reads of an element: its kind and its nodes in order. The same nodes
// in another order count as a difference, because the order fixes the element's orientation. Sets
// and properties are not compared.
struct ElementKey {
    int kind;  // 1 line, 2 surface, 3 volume
    std::vector<std::int32_t> nodes;
    bool operator==(const ElementKey&) const = default;
};

// Puts the three element lists under one ID key, so that two models compare equal whatever order
// their elements were read in. An ID used by two kinds would keep just the later one, which is why
// the test also compares the three list sizes.
std::map<std::int32_t, ElementKey> Elements(const FemData& model) {
    std::map<std::int32_t, ElementKey> out;
    for (const FemLineElement& e : model.lineElements) out[e.id] = {1, {e.node1, e.node2}};
    // The type of a surface or volume element is its number of nodes, so nodes + type is the end
    // of the used part of the array.
    for (const FemSurfaceElement& e : model.surfaceElements) out[e.id] = {2, {e.nodes, e.nodes + e.type}};
    for (const FemVolumeElement& e : model.volumeElements) out[e.id] = {3, {e.nodes, e.nodes + e.type}};
    return out;
}

// Meshes each script once as .msh for the reference and once per field format as Nastran, then
// compares nodes and elements by ID. This rests on gmsh giving the same mesh and numbering each
// time it runs the same script.
TEST(NastranReader, GmshBulkDataInItsThreeFieldFormatsIsTheModelOfItsMsh) {
    REQUIRE_GMSH();
    struct Script {
        const char* label;
        const char* text;
        int dimension;
    };
    for (const Script& script : {Script{"hexahedra", kHexScript, 3}, Script{"tetrahedra", kTetScript, 3},
                                 Script{"prisms", kPrismScript, 3}}) {
        TempDir dir;
        const std::string msh = dir.File("model.msh");
        ASSERT_TRUE(import_test::RunGmsh(dir, script.text, script.dimension, "-format msh41", msh));
        FemData reference;
        ImportMessages referenceMessages;
        ReadGmshMesh(referenceMessages, msh, reference, {});
        ASSERT_TRUE(referenceMessages.errors.empty());
        // Keyed by ID, since the two files need not list the nodes in the same order.
        std::map<std::int32_t, std::array<double, 3>> referenceNodes;
        for (const FemNode& n : reference.nodes) referenceNodes[n.id] = {n.x, n.y, n.z};
        const auto referenceElements = Elements(reference);
        // An empty reference would let the comparisons below pass without testing much.
        ASSERT_FALSE(reference.volumeElements.empty());
        ASSERT_FALSE(reference.surfaceElements.empty());

        // The three values of gmsh's field format option; the tolerance on coordinates below is
        // the same for each of them.
        for (int format : {0, 1, 2}) {
            SCOPED_TRACE(std::string(script.label) + ", field format " + std::to_string(format));
            const std::string bdf = dir.File("model" + std::to_string(format) + ".bdf");
            ASSERT_TRUE(import_test::RunGmsh(dir, script.text, script.dimension,
                                             "-format bdf -setnumber Mesh.BdfFieldFormat " + std::to_string(format),
                                             bdf));
            FemData model;
            ImportMessages messages;
            ParseNastranBulkData(messages, bdf, model, FemReadSwitches{}, {});
            EXPECT_TRUE(messages.errors.empty()) << (messages.errors.empty() ? "" : messages.errors[0]);
            EXPECT_TRUE(messages.warnings.empty()) << (messages.warnings.empty() ? "" : messages.warnings[0]);
            // Equal counts together with the lookup of each ID below catch both missing and
            // surplus nodes.
            ASSERT_EQ(model.nodes.size(), referenceNodes.size());
            for (const FemNode& n : model.nodes) {
                auto it = referenceNodes.find(n.id);
                ASSERT_NE(it, referenceNodes.end()) << n.id;
                // Small field keeps eight characters of a coordinate.
                EXPECT_NEAR(n.x, it->second[0], 1e-5) << n.id;
                EXPECT_NEAR(n.y, it->second[1], 1e-5) << n.id;
                EXPECT_NEAR(n.z, it->second[2], 1e-5) << n.id;
            }
            // Connectivity has to be exact, unlike the coordinates, because IDs lose nothing in a
            // narrow field.
            EXPECT_TRUE(Elements(model) == referenceElements);
            EXPECT_EQ(model.lineElements.size(), reference.lineElements.size());
            EXPECT_EQ(model.surfaceElements.size(), reference.surfaceElements.size());
            EXPECT_EQ(model.volumeElements.size(), reference.volumeElements.size());
        }
    }
}

// ---- A deck of every supported card -------------------------------------------------

std::string Deck() {
    std::string d;
    // The lines before BEGIN BULK must not be taken for cards: SPC and LOAD here are case control,
    // and a warning about them would break the exact list the test compares.
    d += "ID deck of every card\nSOL 101\nTIME 10\nCEND\nTITLE = all cards\nSUBCASE 1\n  SPC = 1\n  LOAD = 2\n";
    d += "BEGIN BULK\n";
    d += "$ nodes: a unit cube, a wedge and a tetrahedron above it\n";
    // The text after "GRID,"; the empty second field leaves the coordinate system blank, which
    // means the basic one.
    const char* grids[] = {"1,,0.,0.,0.",  "2,,1.,0.,0.",  "3,,1.,1.,0.",  "4,,0.,1.,0.",  "5,,0.,0.,1.",
                           "6,,1.,0.,1.",  "7,,1.,1.,1.",  "8,,0.,1.,1.",  "9,,0.,0.,2.",  "10,,1.,0.,2.",
                           "11,,1.,1.,2.", "12,,0.,1.,2."};
    for (const char* g : grids) d += std::string("GRID,") + g + "\n";
    d += "$ node 13 in system 5: (1, -1, 0) there is (3, 1, 0) here\n";
    d += Small({"GRID", "13", "5", "1.", "-1.", "0."});
    // The system is defined after the node that uses it, so nodes can be placed only once the
    // systems are known. Its origin is (2, 0, 0), Z is global Z and X points to (2, 1, 0), that is
    // global Y, which makes its Y global -X. Thus (1, -1, 0) becomes (2, 0, 0) + (0, 1, 0) + (1,
    // 0, 0) = (3, 1, 0).
    d += "CORD2R,5,,2.,0.,0.,2.,0.,1.,+C5\n+C5,2.,1.,0.\n";
    d += "$ elements in small field, a short CHEXA line padded before its continuation\n";
    // Nine columns, but the blanks after the last "6" are trimmed, so the line ends after 65
    // characters instead of 72. The reader must still count it as full, or 7 and 8 from the
    // continuation would land on the wrong nodes.
    d += Small({"CHEXA", "12", "2", "1", "2", "3", "4", "5", "6"});
    d += Small({"+", "7", "8"});
    d += Small({"CPENTA", "13", "2", "5", "6", "7", "9", "10", "11"});
    d += Small({"CTETRA", "14", "2", "5", "7", "8", "12"});
    // The field after the four nodes is the integer 5, a coordinate system for the material axes.
    // The CTRIA3 on the next line leaves that field out, so the two elements of PSHELL 1 have
    // different axes.
    d += Small({"CQUAD4", "10", "1", "1", "2", "3", "4", "5"});
    d += "CTRIA3,11,1,2,13,3\n";
    // The two ways to orient a beam: the CBAR gives a vector in three fields, the CBEAM below a
    // single grid point, node 8.
    d += "CBAR,20,3,1,2,0.,0.,1.\n";
    d += "CBEAM,21,4,3,4,8\n";
    d += "$ materials: MAT8 in large field\n";
    d += "MAT1,100,70000.,,0.3,2.7-9\n";
    // Two large lines of four fields make one card: the last field of the second line is the
    // density, 1.6-9 for 1.6e-9.
    d += Large("MAT8*", {"200", "130000.", "9000.", "0.3"});
    d += Large("*", {"5000.", "5000.", "3000.", "1.6-9"});
    d += "PSHELL,1,200,1.5\nPSOLID,2,100\n";
    // The dimensions sit on a continuation whose first field is blank, without a "+" mark. The
    // PBEAML below does the same in small field.
    d += "PBARL,3,100,,BAR\n,10.,20.\n";
    d += Small({"PBEAML", "4", "100", "", "I"});
    // Height 100, the two flange widths 50, web 5 and the two flange thicknesses 8, which leaves a
    // web of 100 - 2 * 8 = 84.
    d += Small({"", "100.", "50.", "50.", "5.", "8.", "8."});
    d += "RBE2,30,6,123456,7,8\nRBE3,31,,9,123,1.0,123,10,11\n";
    // Three real Nastran cards the reader does not support; each has to give one warning and leave
    // the rest of the deck alone.
    d += "SPC1,1,123,1,THRU,4\nFORCE,2,13,0,1.,0.,0.,-100.\nPLOAD4,2,10,5.0\n";
    d += "GRAV,2,,9810.,0.,0.,-1.\n";
    // Text after ENDDATA is there to show that reading stops: read as a card, it would add a
    // warning to the list.
    d += "ENDDATA\nthis is not read\n";
    return d;
}

// Follows the cards of Deck() into the model: first the messages, then nodes, elements, materials,
// properties, sets, structures, couplings and gravity.
TEST(NastranReader, DeckOfEveryCard) {
    FemData model;
    ImportMessages messages;
    Parse(Deck(), model, messages);
    EXPECT_TRUE(messages.errors.empty()) << (messages.errors.empty() ? "" : messages.errors[0]);
    // The list is compared whole and in order. Messages about single cards come first; the split
    // of PSHELL 1 can be told only when its elements are known.
    const std::vector<std::string> warnings = {
        "Unrecognized or unsupported card keyword 'SPC1' on line 48 (skipping)",
        "Unrecognized or unsupported card keyword 'FORCE' on line 49 (skipping)",
        "Unrecognized or unsupported card keyword 'PLOAD4' on line 50 (skipping)",
        "PSHELL 1: its elements have 2 different material axes (THETA or MCID): split into as many shell "
        "structures, each on a set of its own",
    };
    EXPECT_EQ(messages.warnings, warnings);

    ASSERT_EQ(model.nodes.size(), 13u);
    // Nodes keep the order of the deck, and GRID 13 is its last.
    const FemNode& n13 = model.nodes.back();
    EXPECT_EQ(n13.id, 13);
    EXPECT_NEAR(n13.x, 3.0, 1e-12);
    EXPECT_NEAR(n13.y, 1.0, 1e-12);
    EXPECT_NEAR(n13.z, 0.0, 1e-12);

    ASSERT_EQ(model.volumeElements.size(), 3u);
    EXPECT_EQ(model.volumeElements[0].type, 8);
    // Nodes 7 and 8 come from the continuation line, so these two checks guard the padding of the
    // trimmed CHEXA line.
    EXPECT_EQ(model.volumeElements[0].nodes[6], 7);
    EXPECT_EQ(model.volumeElements[0].nodes[7], 8);
    EXPECT_EQ(model.volumeElements[1].type, 6);
    EXPECT_EQ(model.volumeElements[2].type, 4);
    ASSERT_EQ(model.surfaceElements.size(), 2u);
    ASSERT_EQ(model.lineElements.size(), 2u);

    ASSERT_EQ(model.materials.size(), 2u);
    // Materials are keyed by card name and MID together, and properties likewise by card name and
    // PID.
    const MaterialDef& aluminium = model.materials.at("MAT1_100");
    EXPECT_FALSE(aluminium.orthotropic);
    EXPECT_DOUBLE_EQ(aluminium.youngsModulus, 70000.0);
    EXPECT_DOUBLE_EQ(aluminium.poissonsRatio, 0.3);
    EXPECT_DOUBLE_EQ(aluminium.density, 2.7e-9);
    const MaterialDef& ply = model.materials.at("MAT8_200");
    EXPECT_TRUE(ply.orthotropic);
    // nu23 = E2 / (2 G2Z) - 1 = 0.5, limited to 0.49.
    const double constants[9] = {130000.0, 9000.0, 9000.0, 0.3, 0.3, 0.49, 5000.0, 5000.0, 3000.0};
    // The order is the three moduli, the ratios 12, 13, 23, then the shear moduli 12, 13, 23. MAT8
    // describes a sheet, so the values for the third direction are filled in from the second:
    // modulus 3 is 9000 like modulus 2, and ratio 13 is 0.3 like ratio 12.
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(ply.orthotropicConstants[k], constants[k]) << k;
    EXPECT_DOUBLE_EQ(ply.density, 1.6e-9);

    ASSERT_EQ(model.shellProperties.count("PSHELL_1"), 1u);
    EXPECT_EQ(model.shellProperties.at("PSHELL_1").material, "MAT8_200");
    EXPECT_DOUBLE_EQ(model.shellProperties.at("PSHELL_1").thickness, 1.5);
    EXPECT_EQ(model.solidProperties.at("PSOLID_2"), "MAT1_100");

    // The set of the whole property stays beside the two sets of the split, so element 10 is in
    // PID_1 and in PID_1_ORIENT1.
    EXPECT_EQ(model.surfaceSets.at("PID_1"), (FemIdSet{10, 11}));
    EXPECT_EQ(model.surfaceSets.at("PID_1_ORIENT1"), (FemIdSet{10}));
    EXPECT_EQ(model.surfaceSets.at("PID_1_ORIENT2"), (FemIdSet{11}));
    EXPECT_EQ(model.volumeSets.at("PID_2"), (FemIdSet{12, 13, 14}));
    EXPECT_EQ(model.lineSets.at("PID_3"), (FemIdSet{20}));
    EXPECT_EQ(model.lineSets.at("PID_4"), (FemIdSet{21}));

    // The quadrilateral's axes are system 5's first axis (global Y); the
    // triangle's its first edge, from node 2 to node 13.
    ASSERT_EQ(model.shellStructures.size(), 2u);
    // The split numbers the orientations from 1, and structure and set carry the same number,
    // which ties each direction to its elements.
    EXPECT_EQ(model.shellStructures[0].name, "STRUCT_PSHELL_1_ORIENT1");
    EXPECT_EQ(model.shellStructures[0].surfaceSet, "PID_1_ORIENT1");
    EXPECT_NEAR(model.shellStructures[0].referenceDirection[0], 0.0, 1e-12);
    EXPECT_NEAR(model.shellStructures[0].referenceDirection[1], 1.0, 1e-12);
    EXPECT_EQ(model.shellStructures[1].name, "STRUCT_PSHELL_1_ORIENT2");
    // From node 2 at (1, 0, 0) to node 13 at (3, 1, 0) is (2, 1, 0), of length sqrt(5). This also
    // needs node 13 in global coordinates, not in those of system 5.
    EXPECT_NEAR(model.shellStructures[1].referenceDirection[0], 2.0 / std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(model.shellStructures[1].referenceDirection[1], 1.0 / std::sqrt(5.0), 1e-12);
    // The three solids share one property and one structure, although they are of three shapes.
    ASSERT_EQ(model.solidStructures.size(), 1u);
    EXPECT_EQ(model.solidStructures[0].name, "STRUCT_PSOLID_2");
    EXPECT_EQ(model.solidStructures[0].property, "PSOLID_2");
    EXPECT_EQ(model.solidStructures[0].volumeSet, "PID_2");

    // The BAR section: 10 wide, 20 high, area 200 and the closed-form inertias.
    ASSERT_EQ(model.beamProperties.size(), 2u);
    const FemBeamProperty& bar = model.beamProperties.at("PBARL_3");
    EXPECT_EQ(bar.material, "MAT1_100");
    BeamSectionProperties p{};
    // The reader hands on a section description; the area is computed from it here, so the check
    // covers the dimensions as the section code takes them.
    ASSERT_TRUE(ComputeSectionProperties(bar.section, p));
    EXPECT_NEAR(p.area, 200.0, 1e-3);
    const FemBeamProperty& beam = model.beamProperties.at("PBEAML_4");
    ASSERT_TRUE(ComputeSectionProperties(beam.section, p));
    // I section: two flanges 50 x 8 and a web 5 x 84.
    EXPECT_NEAR(p.area, 2 * 50.0 * 8.0 + 5.0 * 84.0, 1e-2);
    ASSERT_EQ(model.beamStructures.size(), 2u);
    EXPECT_EQ(model.beamStructures[0].property, "PBARL_3");
    EXPECT_EQ(model.beamStructures[0].lineSet, "PID_3");
    EXPECT_NEAR(model.beamStructures[0].yDirection[2], 1.0, 1e-12);
    // CBEAM 21 from node 3 to node 4 oriented by node 8: (-1, 0, 1) normalised.
    EXPECT_EQ(model.beamStructures[1].property, "PBEAML_4");
    // The direction is normalised but not made perpendicular to the beam: the axis from node 3 to
    // node 4 is (-1, 0, 0), and the X component of the orientation stays.
    EXPECT_NEAR(model.beamStructures[1].yDirection[0], -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(model.beamStructures[1].yDirection[1], 0.0, 1e-12);
    EXPECT_NEAR(model.beamStructures[1].yDirection[2], std::sqrt(0.5), 1e-12);

    ASSERT_EQ(model.mpcs.size(), 2u);
    EXPECT_EQ(model.mpcs[0].name, "RBE2_30");
    EXPECT_FALSE(model.mpcs[0].average);
    EXPECT_EQ(model.mpcs[0].masterNode, 6);
    EXPECT_EQ(model.mpcs[0].slaveNodes, (std::vector<std::int32_t>{7, 8}));
    // Components 123456 include the rotations; a coupling with translational components alone
    // leaves this flag false.
    EXPECT_TRUE(model.mpcs[0].tieRotations);
    EXPECT_EQ(model.mpcs[1].name, "RBE3_31");
    EXPECT_TRUE(model.mpcs[1].average);
    // For RBE3 the reference grid point, 9, is the master and the averaged points are the slaves.
    EXPECT_EQ(model.mpcs[1].masterNode, 9);
    EXPECT_EQ(model.mpcs[1].slaveNodes, (std::vector<std::int32_t>{10, 11}));

    ASSERT_EQ(model.gravityLoads.size(), 1u);
    EXPECT_EQ(model.gravityLoads[0].name, "GRAV_2");
    EXPECT_DOUBLE_EQ(model.gravityLoads[0].z, -9810.0);
}

// ---- Card by card ----------------------------------------------------------------------

struct MessageCase {
    // Shown by SCOPED_TRACE when a case fails, since the loop runs the whole table within one
    // test.
    const char* label;
    const char* deck;
    // Both lists are compared complete and in order, so an empty list states that no such message
    // may come.
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

const MessageCase kMessageCases[] = {
    {"only ENDDATA", "ENDDATA\n", {}, {}},
    {"INCLUDE is not read", "INCLUDE 'geom.inc'\n", {}, {"Unrecognized or unsupported card keyword 'INCLUDE' on line 1 (skipping)"}},
    {"GRID errors", "GRID\nGRID,x,,0.,0.,0.\nGRID,3,,nan,0.,0.\nGRID,4,,1e999,0.,0.\nGRID,5,nan,0.,0.,0.\n"
     "GRID,6,,0.,0.,0.,inf\nGRID,7,1.5,0.,0.,0.\n",
     {"GRID card on line 1 has insufficient fields", "GRID card on line 2 has invalid ID: x",
      "GRID card on line 3 has invalid coordinate: nan", "GRID card on line 4 has invalid coordinate: 1e999",
      "GRID card on line 5 has invalid coordinate system: nan", "GRID card on line 6 has invalid coordinate system: inf",
      "GRID card on line 7 has invalid coordinate system: 1.5"},
     {}},
    {"a GRID given twice", "GRID,1,,0.,0.,0.\nGRID,1,,0.,0.,0.\nGRID,1,,1.,0.,0.\nGRID,1,3,0.,0.,0.\n",
     {"GRID 1 on line 3 is given again with other coordinates than on line 1 (skipped)",
      "GRID 1 on line 4 is given again with other coordinates than on line 1 (skipped)"},
     {"GRID 1 on line 2 repeats the one on line 1; read once"}},
    {"an element given twice", "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,0.,1.,0.\nGRID,4,,0.,0.,1.\n"
     "CTETRA,5,1,1,2,3,4\nCTETRA,5,1,1,2,3,4\nCTETRA,5,1,1,2,4,3\nCTRIA3,5,1,1,2,3\nCBAR,5,1,1,2,0.,0.,1.\n",
     {"Element card CTETRA on line 7: element ID 5 is taken by the CTETRA on line 5 (skipped)",
      "Element card CTRIA3 on line 8: element ID 5 is taken by the CTETRA on line 5 (skipped)",
      "Element card CBAR on line 9: element ID 5 is taken by the CTETRA on line 5 (skipped)"},
     {"Element card CTETRA on line 6 repeats element 5 of line 5; read once"}},
    {"an element whose property ID is no integer", "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,0.,1.,0.\n"
     "CTRIA3,1,nan,1,2,3\nCTRIA3,2,inf,1,2,3\n",
     {"Element card CTRIA3 on line 4 has invalid property ID: nan",
      "Element card CTRIA3 on line 5 has invalid property ID: inf"},
     {}},
    {"property IDs that are not positive or that no property card defines",
     "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,0.,1.,0.\nMAT1,1,70000.,,0.3\nPSHELL,1,1,1.\nPSOLID,2,1\n"
     "CTRIA3,1,-1,1,2,3\nCTRIA3,2,0,1,2,3\nCTRIA3,3,2,1,2,3\nCTRIA3,4,,1,2,3\nCTRIA3,5,1,1,2,3\nCROD,6,9,1,2\n",
     {"Element card CTRIA3 on line 7 has invalid property ID: -1",
      "Element card CTRIA3 on line 8 has invalid property ID: 0"},
     {"3 element(s) have no property (the first: CTRIA3 3 on line 9 names property 2, which no PSHELL card of the "
      "deck defines); they are read without a property and belong to no property set"}},
    {"grid points in an INCLUDE file", "INCLUDE 'geom.inc'\nGRID,1,,0.,0.,0.\nCTRIA3,1,1,1,2,3\nCTRIA3,2,1,1,3,4\n"
     "CQUAD4,3,1,4,5,6,7\n",
     {"3 element(s) name grid points the deck does not define (the first: CTRIA3 1 on line 3 names GRID 2); the "
      "deck's INCLUDE files are not read, import the file that holds the grid points; they are skipped"},
     {"Unrecognized or unsupported card keyword 'INCLUDE' on line 1 (skipping)"}},
    {"GRID in a system that is not defined", "GRID,1,7,1.,2.,3.\n",
     {},
     {"GRID card on line 1 (ID 1) is given in coordinate system 7, which cannot be resolved: coordinate system 7 "
      "is not defined; its coordinates are read as written"}},
    {"element errors", "CQUAD4,1,1,1,2,3\nCTRIA3,0,1,1,2,3\nCTRIA3,2,1,1,0,3\n",
     {"Element card CQUAD4 on line 1 has insufficient fields for 4 nodes",
      "Element card CTRIA3 on line 2 has invalid ID: 0", "Element card CTRIA3 on line 3 has invalid node ID: 0"},
     {}},
    {"MAT1 checks and duplicates; MAT1 cards are read first, so MAT1 wins over an earlier MAT8 of its MID",
     "MAT8,5,1000.,1000.,0.3,400.,400.,400.\nMAT1,5,0.,,0.6,-1.\nMAT1,5,70000.\nMAT1,x\n",
     {"Skipping duplicate material MID: 5 on line 3", "MAT1 card on line 4 has invalid MID: x",
      "Skipping duplicate material MID: 5 on line 1"},
     {"MAT1 card on line 2 has non-positive Young's modulus: 0.", "MAT1 card on line 2 has invalid Poisson's ratio: 0.6",
      "MAT1 card on line 2 has negative density: -1."}},
    {"properties and their materials",
     "MAT11,9,1.,1.,1.,.1,.1,.1,1.,1.,1.\nMAT8,8,1000.,1000.,0.3,400.\nPSHELL,1,9,1.\nPSHELL,2,8\n"
     "PSHELL,3,8,0.\nPSOLID,4,8\nPSOLID,5,77\nPSHELL,3,8,1.\n",
     {"PSHELL card on line 3 references MAT11 9, a material for solids (shells take MAT1 or MAT8)",
      "PSHELL card on line 4 has insufficient fields (requires PID and MID)",
      "Skipping duplicate PSHELL PID: 3 on line 8",
      "PSOLID card on line 6 references MAT8 8, a material for shells (solids take MAT1, MAT9 or MAT11)",
      "PSOLID card on line 7 references unknown MID: 77"},
     {"MAT8 card on line 2 gives no transverse shear moduli G1Z, G2Z: G12 is used for them",
      "PSHELL card on line 5 has non-positive thickness: 0."}},
    {"orthotropic materials that are not stable or not orthotropic",
     "MAT11,1,1.,1.,1.,.6,.6,.6,1.,1.,1.\nMAT9,2,1.+5,,,1.,,,1.+5,,,,,1.+5,,,,1.+4,,,1.+4,,1.+4\n",
     {"MAT11 card on line 1 (MID 1) gives no stable material (moduli must be positive, the stiffness positive "
      "definite)",
      "MAT9 card on line 2 (MID 2) couples normal and shear terms or shear terms with each other: an anisotropic "
      "material is not read, only an orthotropic one"},
     {}},
    {"RBE2 and RBE3 messages",
     "RBE2,1,2,12,3\nRBE2,2,2,456,3\nRBE2,3,2,123\nRBE3,4,,1,123,1.0,123,2,3,2.0,123,4\nRBE3,5,,0,123,1.0,1,2\n",
     {},
     {"RBE2 card on line 2 ties components '456' only: read as a coupling of all three translations",
      "RBE2 card on line 3 has too few fields (skipping)",
      "RBE3 card on line 4 has groups of different weights: they are not kept, slave nodes are weighted by the "
      "share of the mesh each stands for",
      "RBE3 card on line 5 has no master node or no slave nodes (skipping)"}},
    {"a huge THRU range is refused", "RBE2,1,2,123,3,THRU,2000000000\n",
     {},
     {"RBE2 card on line 1 has a THRU range of 1999999997 IDs (4 THRU 2000000000), more than the file's model can "
      "use: the range is skipped"}},
    {"GRAV in another system", "GRAV,1,2,9.81,0.,0.,-1.\nGRAV,1,,9.81\n",
     {},
     {"GRAV card on line 1 is given in coordinate system 2: only the basic system (CID 0) is read, give the vector "
      "in it (skipping)",
      "GRAV card on line 2 has too few fields (skipping)"}},
    {"SET1 without a spline", "SET1,3,1,THRU,4,9\n", {},
     {"SET1 3 is not referenced by a supported card (SETG of SPLINE1/2/4/5), so its meaning is unknown - skipped"}},
    {"beam sections",
     "MAT1,1,70000.,,0.3\nPBARL,1,1,,HAT,,,,,1.,2.\nPBARL,2,1,,TUBE,,,,,5.,5.\nPBARL,3,1,,CHAN,,,,,10.,20.,2.,"
     "3.\nPBEAM,4,1,10.,20.,30.,3.\nPBAR,5,99,1.\nPBARL,3,1,,BAR,,,,,1.,2.\n"
     "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nCBAR,1,3,1,2,0.,0.,1.\nCBAR,2,4,1,2,0.,0.,1.\n",
     {"PBAR card on line 6 has invalid PID or references unknown MID: 99",
      "Skipping duplicate beam property PID: 3 on line 7"},
     {"PBARL 1 has unsupported section type 'HAT' (supported: ROD, TUBE, BAR, BOX, I, T, CHAN, L) - skipped",
      "PBARL 2 has dimensions that give no valid section - skipped",
      "PBARL 3 (CHAN): please check which way the imported section opens, as this shape is not symmetric",
      "PBEAM 4: its product of inertia (I12) is not kept"}},
};

TEST(NastranReader, MessagesCardByCard) {
    for (const MessageCase& c : kMessageCases) {
        SCOPED_TRACE(c.label);
        // A fresh model and message list for each case, as IDs repeat from deck to deck and would
        // be reported as duplicates or mixed with earlier messages.
        FemData model;
        ImportMessages messages;
        Parse(c.deck, model, messages);
        EXPECT_EQ(messages.errors, c.errors);
        EXPECT_EQ(messages.warnings, c.warnings);
    }
}

// Values as Nastran takes them: a small-field GRID line whose blank trailing
// field was cut off (editors trim trailing blanks) keeps its node with a zero
// coordinate; a MAT1 with E and G and a blank Poisson's ratio has
// nu = E / (2 G) - 1.
TEST(NastranReader, TrimmedFieldsAndDerivedConstants) {
    FemData model;
    ImportMessages messages;
    // The columns matter here: the ID starts in column 9, columns 17 to 24 are the blank
    // coordinate system, and X starts in column 25. The second line ends after X and the third
    // after the ID, so the missing coordinates have to be read as 0.
    Parse("GRID    1               1.5     2.5\n"
          "GRID    2               1.5\n"
          "GRID    3\n"
          "MAT1    1       70000.  26000.\n"
          "MAT1    2       70000.  26000.  0.25\n",
          model, messages);
    EXPECT_TRUE(messages.errors.empty()) << ::testing::PrintToString(messages.errors);
    ASSERT_EQ(model.nodes.size(), 3u);
    EXPECT_EQ(model.nodes[0].x, 1.5);
    EXPECT_EQ(model.nodes[0].y, 2.5);
    EXPECT_EQ(model.nodes[0].z, 0.0);
    EXPECT_EQ(model.nodes[1].y, 0.0);
    // A GRID with nothing but an ID is a node at the origin; without an ID it would be an error.
    EXPECT_EQ(model.nodes[2].id, 3);
    // 70000 / 52000 - 1 is about 0.346.
    EXPECT_NEAR(model.materials.at("MAT1_1").poissonsRatio, 70000.0 / (2.0 * 26000.0) - 1.0, 1e-15);
    // MAT1 2 has the same E and G, but its written ratio wins over the derived one.
    EXPECT_EQ(model.materials.at("MAT1_2").poissonsRatio, 0.25);
}

TEST(NastranReader, SetsCouplingsAndGravity) {
    FemData model;
    ImportMessages messages;
    // Field 5 of each spline card names a SET1, 3 and 4 here; without such a reference the sets
    // would be skipped with a warning. The deck defines no grids, and the couplings and sets are
    // kept all the same.
    Parse("RBE2,1,2,123456,10,THRU,13\nRBE2,2,2,12,THRU,5,6\n"
          "SET1,3,1,THRU,4,9\nSET1,4,7,THRU\nSPLINE1,1,2,3,4,3\nSPLINE4,2,2,3,4,4\n"
          "GRAV,7,,2.,0.,0.,1.\nGRAV,7,,3.,0.,0.,1.\nGRAV,7,,4.,0.,0.,1.\n",
          model, messages);
    ASSERT_EQ(model.mpcs.size(), 2u);
    EXPECT_EQ(model.mpcs[0].slaveNodes, (std::vector<std::int32_t>{10, 11, 12, 13}));
    EXPECT_EQ(model.mpcs[1].slaveNodes, (std::vector<std::int32_t>{5, 6}));  // THRU first is passed over
    // Components 12 hold no rotation.
    EXPECT_FALSE(model.mpcs[1].tieRotations);
    // 1 THRU 4 is filled in to 1, 2, 3, 4 and the single 9 follows.
    EXPECT_EQ(model.vertexSets.at("SET1_3"), (FemIdSet{1, 2, 3, 4, 9}));
    // THRU with no end after it adds nothing, so the 7 before it stands alone.
    EXPECT_EQ(model.vertexSets.at("SET1_4"), (FemIdSet{7}));
    ASSERT_EQ(model.gravityLoads.size(), 3u);
    // Three cards with one SID stay three loads. The first keeps the plain name and the later ones
    // get _2 and _3, so none overwrites another.
    EXPECT_EQ(model.gravityLoads[0].name, "GRAV_7");
    EXPECT_EQ(model.gravityLoads[1].name, "GRAV_7_2");
    EXPECT_EQ(model.gravityLoads[2].name, "GRAV_7_3");
    EXPECT_DOUBLE_EQ(model.gravityLoads[2].z, 4.0);
}

TEST(NastranReader, CoordinateSystemsOfNodes) {
    // System 1: cylindrical about global Z through (1, 0, 0); system 2:
    // rectangular inside system 1, at radius 2, angle 90; system 3 by grids.
    FemData model;
    ImportMessages messages;
    // System 3 is built on grids that come after it in the deck. Systems 8 and 9 refer to each
    // other, so neither can be placed, and grid 5 is there to use one of them.
    Parse("CORD2C,1,,1.,0.,0.,1.,0.,1.,2.,0.,0.\n"
          "CORD2R,2,1,2.,90.,0.,2.,90.,1.,3.,90.,0.\n"
          "CORD1R,3,11,12,13\n"
          "GRID,1,1,2.,90.,5.\nGRID,2,2,1.,0.,0.\n"
          "GRID,11,,0.,0.,0.\nGRID,12,,0.,0.,1.\nGRID,13,,0.,1.,0.\nGRID,4,3,1.,0.,0.\n"
          "CORD2R,8,9,0.,0.,0.,0.,0.,1.,1.,0.,0.\nCORD2R,9,8,0.,0.,0.,0.,0.,1.,1.,0.,0.\nGRID,5,9,1.,2.,3.\n",
          model, messages);
    EXPECT_TRUE(messages.errors.empty());
    // One warning for grid 5, which is given in the circular pair; the systems themselves add
    // none.
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_NE(messages.warnings[0].find("refers to itself through its reference systems"), std::string::npos);
    // Looked up by ID, so the checks do not depend on the order of the GRID cards.
    std::map<std::int32_t, std::array<double, 3>> at;
    for (const FemNode& n : model.nodes) at[n.id] = {n.x, n.y, n.z};
    // (r 2, 90 degrees, z 5) about the axis through (1, 0, 0): (1, 2, 5).
    EXPECT_NEAR(at[1][0], 1.0, 1e-12);
    EXPECT_NEAR(at[1][1], 2.0, 1e-12);
    EXPECT_NEAR(at[1][2], 5.0, 1e-12);
    // System 2's origin is (1, 2, 0), its first axis points away from the
    // cylinder's axis (global Y).
    EXPECT_NEAR(at[2][0], 1.0, 1e-12);
    // One unit along that first axis from (1, 2, 0) gives (1, 3, 0).
    EXPECT_NEAR(at[2][1], 3.0, 1e-12);
    EXPECT_NEAR(at[2][2], 0.0, 1e-12);
    // System 3: origin node 11, Z along node 12 (global Z), X towards node 13 (global Y).
    EXPECT_NEAR(at[4][0], 0.0, 1e-12);
    // One unit along the first axis of system 3, global Y, from the origin.
    EXPECT_NEAR(at[4][1], 1.0, 1e-12);
    EXPECT_NEAR(at[4][2], 0.0, 1e-12);
    EXPECT_NEAR(at[5][0], 1.0, 1e-12);  // unresolved: as written
}

TEST(NastranReader, ChainsOfSystemsDefinedByGridsEndAfterTwentyOneRounds) {
    // System k is defined by grids given in system k - 1: 30 systems deep,
    // the deepest first in the file, so that each round places one system.
    std::string deck = "GRID,1,,0.,0.,0.\nGRID,2,,0.,0.,1.\nGRID,3,,1.,0.,0.\n";
    // Counting down puts the deepest system first, so no system finds its grids already placed by
    // a card read before it.
    for (int k = 30; k >= 1; --k) {
        // System k owns the grids 3k + 1 to 3k + 3 and is defined by the three before them. System
        // 1 uses the basic grids 1 to 3 and owns 4 to 6; system 30 uses 88 to 90, given in system
        // 29, and owns 91 to 93.
        const int g = 3 * k + 1;
        deck += "CORD1R," + std::to_string(k) + "," + std::to_string(g - 3) + "," + std::to_string(g - 2) + "," +
                std::to_string(g - 1) + "\n";
        deck += "GRID," + std::to_string(g) + "," + std::to_string(k) + ",0.,0.,0.\n";
        // Origin, a point on Z and a point on X, with the same local values in each system, so the
        // systems all coincide with the basic one. Coordinates would look right even for an
        // unplaced grid, which is why the test goes by the warnings.
        deck += "GRID," + std::to_string(g + 1) + "," + std::to_string(k) + ",0.,0.,1.\n";
        deck += "GRID," + std::to_string(g + 2) + "," + std::to_string(k) + ",1.,0.,0.\n";
    }
    FemData model;
    ImportMessages messages;
    Parse(deck, model, messages);
    // Systems 1 to 21 are placed; the grids of systems 22 to 30 are read as written.
    EXPECT_EQ(messages.warnings.size(), 27u);
    // Nine unplaced systems, 22 to 30, with three grids each give the 27 warnings. The list must
    // not be empty before its first entry is read below.
    ASSERT_FALSE(messages.warnings.empty());
    // Warnings follow the order of the deck, in which system 30 and its grid 91 come first.
    EXPECT_NE(messages.warnings[0].find("(ID 91) is given in coordinate system 30"), std::string::npos)
        << messages.warnings[0];
}

TEST(NastranReader, SolidMaterialAxesAndMat9) {
    FemData model;
    ImportMessages messages;
    // An isotropic stiffness (E 70000, nu 0.3) written as MAT9.
    const double e = 70000.0, nu = 0.3;
    // The Lamé constants: the normal terms of the stiffness are lambda + 2 mu, their couplings
    // lambda, and the shear terms mu. With these values lambda is about 40384.6 and mu about
    // 26923.1.
    const double lambda = e * nu / ((1 + nu) * (1 - 2 * nu)), mu = e / (2 * (1 + nu));
    // to_string writes six decimals, so the constants come back slightly rounded and are compared
    // with a tolerance below.
    auto s = [](double v) { return std::to_string(v); };
    // MAT9 lists the upper triangle of the 6 x 6 stiffness row by row, 21 terms. The blank fields
    // are the couplings between normal and shear terms; they must stay zero, as the reader refuses
    // a material that has them. The card is one long free-field line without continuations.
    std::string deck = "MAT9,1," + s(lambda + 2 * mu) + "," + s(lambda) + "," + s(lambda) + ",,,," +
                       s(lambda + 2 * mu) + "," + s(lambda) + ",,,," + s(lambda + 2 * mu) + ",,,," + s(mu) + ",,," +
                       s(mu) + ",," + s(mu) + "\n";
    // The third field of PSOLID picks the material axes: 4 is a rectangular system, -1 the
    // element's own system, and 6 a cylindrical one. The first can be read, the other two are
    // errors.
    deck += "PSOLID,1,1,4\nPSOLID,2,1,-1\nPSOLID,3,1,6\nCORD2R,4,,0.,0.,0.,1.,0.,0.,0.,1.,0.\nCORD2C,6,,0.,0.,0.,0.,0.,1.,1.,0.,0.\n";
    Parse(deck, model, messages);
    const MaterialDef& m = model.materials.at("MAT9_1");
    EXPECT_TRUE(m.orthotropic);
    // The reader has to invert the stiffness to get back moduli and ratios. For an isotropic
    // material the three of each kind come out equal.
    for (int k : {0, 1, 2}) EXPECT_NEAR(m.orthotropicConstants[k], e, 1e-3);
    for (int k : {3, 4, 5}) EXPECT_NEAR(m.orthotropicConstants[k], nu, 1e-8);
    for (int k : {6, 7, 8}) EXPECT_NEAR(m.orthotropicConstants[k], mu, 1e-3);
    EXPECT_EQ(messages.errors,
              (std::vector<std::string>{
                  "PSOLID 2: its material axes (CORDM) cannot be read: the element coordinate system (CORDM -1) is "
                  "not supported",
                  "PSOLID 3: its material axes (CORDM) cannot be read: coordinate system 6 is a CORD2C: only "
                  "rectangular systems are supported"}));
    // A solid whose axes cannot be read gets no structure, so PSOLID 1 is left. The deck has no
    // elements, so the structure comes from the property card alone.
    ASSERT_EQ(model.solidStructures.size(), 1u);
    // System 4: Z along global X, X in the plane towards global Y.
    EXPECT_NEAR(model.solidStructures[0].axis1[1], 1.0, 1e-12);
    // The second axis is Z cross X of system 4, that is global X cross global Y, which is global
    // Z.
    EXPECT_NEAR(model.solidStructures[0].inPlane12[2], 1.0, 1e-12);
}

TEST(NastranReader, CancelAndFileErrors) {
    FemData model;
    ImportMessages messages;
    // A file that cannot be opened gives one error with its path, and no exception leaves the
    // reader.
    ParseNastranBulkData(messages, "/nonexistent/x.bdf", model, FemReadSwitches{}, {});
    EXPECT_EQ(messages.errors, (std::vector<std::string>{"Failed to open file: /nonexistent/x.bdf"}));

    // The grids come first and the bars after them, in a deck long enough for the progress
    // callback to be asked while the nodes are still being read.
    std::string deck;
    for (int i = 1; i <= 2000; ++i) deck += "GRID," + std::to_string(i) + ",,0.,0.,0.\n";
    for (int i = 1; i < 2000; ++i)
        deck += "CBAR," + std::to_string(i) + ",1," + std::to_string(i) + "," + std::to_string(i + 1) + "\n";
    ImportMessages stopped;
    FemData partial;
    // Returning false asks the reader to stop. Here that happens at the first report of 60 percent
    // or more.
    ParseNastranBulkDataText(stopped, deck, partial, FemReadSwitches{},
                             [](int percent, const std::string&) { return percent < 60; });
    // A cancelled read leaves what it had so far: some of the nodes and no elements. The model is
    // not emptied, so the caller must not take it for a complete one.
    EXPECT_GT(partial.nodes.size(), 0u);
    EXPECT_LT(partial.nodes.size(), 2000u);
    EXPECT_TRUE(partial.lineElements.empty());
}

// Sends the same deck through the check run as a file on disk, so that the way from a file name to
// this reader is tested too.
TEST(NastranReader, CheckModeReportReadsTheDeck) {
    TempDir dir;
    // The extension in capitals must be accepted like the others.
    for (const char* name : {"deck.bdf", "deck.NAS", "deck.dat"}) {
        const ImportCheck check = RunImportCheck(dir.Write(name, Deck()));
        EXPECT_TRUE(check.errors.empty()) << name;
        // The four warnings that DeckOfEveryCard lists word for word: three unsupported cards and
        // the split of PSHELL 1.
        EXPECT_EQ(check.warnings.size(), 4u) << name;
        EXPECT_EQ(check.model.nodes.size(), 13u) << name;
        EXPECT_EQ(check.model.beamStructures.size(), 2u) << name;
    }
}

}  // namespace
