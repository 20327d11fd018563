// The Abaqus input reader: gmsh's own .inp output against the same mesh read
// from gmsh's .msh, the example decks of CalculiX (Debian's calculix-ccx-test)
// with counts checked by hand, and small decks for the keyword rules,
// materials (against closed forms), sections, surfaces, couplings and loads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ImporterTestSupport.h"
#include "importers/GmshReader.h"
#include "importers/ImportCheckReport.h"
#include "importers/abaqus/AbaqusReader.h"
#include "sections/BeamSection.h"

namespace {

using import_test::TempDir;

// Keeps the model and the messages of one read side by side, because most tests check both: what
// was taken into the model and what was said about the rest.
struct Read {
    FemData model;
    ImportMessages messages;
    // A substring search, so a test can name just the telling part of a long message. It cannot
    // tell one warning from two equal ones; tests that care about repeats compare the whole
    // warnings vector or count by hand.
    bool Warned(const std::string& text) const {
        for (const std::string& w : messages.warnings)
            if (w.find(text) != std::string::npos) return true;
        return false;
    }
    bool Failed(const std::string& text) const {
        for (const std::string& e : messages.errors)
            if (e.find(text) != std::string::npos) return true;
        return false;
    }
};

// Reads a deck held in memory with default switches and an empty progress callback. The path opens
// no file here; it is the name the messages give to the text, as in the "deck.inp" of the
// empty-file error.
Read Parse(const std::string& text, const std::string& path = "deck.inp") {
    Read r;
    ParseAbaqusText(r.messages, text, path, r.model, FemReadSwitches{}, {});
    return r;
}

// The UTF-8 bytes of an em dash, escaped so that the comparison does not depend on how this source
// file is encoded. Messages are compared byte for byte, so a plain hyphen in the reader's text
// would fail the tests that use it.
const std::string kDash = "\xE2\x80\x94";

// Eight nodes of a unit cube, and one hexahedron on them.
const char* const kCube =
    "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n";

// ---- Lines, keywords and names ---------------------------------------------------

TEST(AbaqusReader, LineEndsCommentsKeywordsAndNames) {
    // Nodes 1, 2 and 4 are to come out of this. The indented *NODE counts as data of the block
    // above it, and node 3 belongs to the lone star, which ends the second *Node block without
    // starting one that is read.
    const std::string deck =
        "** a comment\n"
        "*node, nset=\"Web\"\n"
        "1, 0., 0., 0.\n"
        "  *NODE\n"  // a data line (it starts with blanks): no coordinates
        "*Node, NSET=web\n"
        "2, 1.5, 2.5e1, -3\n"
        "*\n"
        "3, 9, 9, 9\n"  // after a lone star: no keyword reads it
        "*NODE\n"
        "4, 1.\n";  // coordinates left out are 0
    // The same deck with each line end in turn; the results below must not depend on which one is
    // used, nor may a two-character end count as an extra empty line that draws a warning.
    for (const char* end : {"\n", "\r\n", "\n\r", "\r"}) {
        std::string text = deck;
        // The position moves on by the length of the inserted line end, not by one. With "\r\n" a
        // step of one would land on the newline just put in, and replacing it again would never
        // finish.
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += std::string(end).size())
            text.replace(at, 1, end);
        SCOPED_TRACE(::testing::PrintToString(end));
        const Read r = Parse(text);
        // An ASSERT, not an EXPECT: the lines below index nodes 0 to 2, which a shorter vector
        // would not have.
        ASSERT_EQ(r.model.nodes.size(), 3u);
        EXPECT_EQ(r.model.nodes[1].id, 2);
        EXPECT_EQ(r.model.nodes[1].y, 25.0);
        EXPECT_EQ(r.model.nodes[1].z, -3.0);
        EXPECT_EQ(r.model.nodes[2].id, 4);
        EXPECT_EQ(r.model.nodes[2].x, 1.0);
        EXPECT_EQ(r.model.nodes[2].z, 0.0);
        // A quoted name keeps its case and an unquoted one is turned to capitals, so "Web" and web
        // are two sets with one node each. Node 4 is in neither, as its *NODE line names no set.
        EXPECT_EQ(r.model.vertexSets.at("Web"), std::vector<std::int32_t>{1});
        EXPECT_EQ(r.model.vertexSets.at("WEB"), std::vector<std::int32_t>{2});
        // The whole vector is compared, which also shows that the data after the lone star and the
        // two coordinates left out of node 4 draw no warning.
        EXPECT_EQ(r.messages.warnings, std::vector<std::string>{"*NODE data line has no coordinates (id, x, y, z) " + kDash + " skipped"});
    }
}

// The trailing letters of a type do not change the result: C3D8R is a hexahedron of 8 nodes and
// C3D10M a tetrahedron of 10. The count is the number of node IDs on the element's data, midside
// nodes included, although the model keeps just the corners.
TEST(AbaqusReader, ElementTypesByPrefix) {
    struct Case {
        const char* type;
        int kind;
        int nodes;
    } cases[] = {{"B31", AbaqusElementKind::Line, 2},           {"B32", AbaqusElementKind::Line, 3},
                 {"T3D2", AbaqusElementKind::Line, 2},          {"S3R", AbaqusElementKind::Triangle, 3},
                 {"S4R", AbaqusElementKind::Quadrilateral, 4},  {"CPS4", AbaqusElementKind::Quadrilateral, 4},
                 {"C3D4", AbaqusElementKind::Tetrahedron, 4},   {"C3D10M", AbaqusElementKind::Tetrahedron, 10},
                 {"C3D6", AbaqusElementKind::Wedge, 6},         {"C3D15", AbaqusElementKind::Wedge, 15},
                 {"C3D8R", AbaqusElementKind::Hexahedron, 8},   {"C3D20R", AbaqusElementKind::Hexahedron, 20},
                 {"S8R", AbaqusElementKind::Unsupported, 0},    {"SPRINGA", AbaqusElementKind::Unsupported, 0}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, so that the 0 of an unsupported type has to be
        // written by the function and cannot be left over from here.
        int nodes = -1;
        EXPECT_EQ(AbaqusElementTypeTable(c.type, nodes), c.kind) << c.type;
        EXPECT_EQ(nodes, c.nodes) << c.type;
    }
}

// The number of node IDs a type needs decides where an element ends, not the comma at the end of a
// line. The C3D20 has 13 IDs on its first line and needs 20, so the next line with 7 more belongs
// to it; a C3D8 line with 8 IDs is complete whatever follows them.
TEST(AbaqusReader, ElementsKeepTheirCornersAndContinueOnlyWhileIncomplete) {
    const Read r = Parse(std::string(kCube) +
                         "*ELEMENT, TYPE=C3D20, ELSET=E\n"
                         "1, 1, 2, 3, 4, 5, 6, 7, 8, 101, 102, 103, 104, 105,\n"
                         "106, 107, 108, 109, 110, 111, 112\n"
                         // complete lines that end with a comma, as some
                         // writers leave them, are elements of their own
                         "*ELEMENT, TYPE=C3D8\n"
                         "2, 1, 2, 3, 4, 5, 6, 7, 8,\n"
                         "3, 1, 2, 3, 4, 5, 6, 7, 8,\n"
                         // an incomplete line never swallows a keyword
                         "*ELEMENT, TYPE=S4R\n"
                         "4, 1, 2,\n"
                         "*ELEMENT, TYPE=S8R\n"
                         "5, 1, 2, 3, 4, 5, 6, 7, 8\n"
                         "6, 1, 2, 3, 4, 5, 6, 7, 8\n"
                         "*ELEMENT, TYPE=B32\n"
                         "7, 1, 9, 2\n"
                         "8, 1, 0, 2\n");
    // Elements 1, 2 and 3. Element 1 is a C3D20 but is stored with type 8 and its first eight
    // nodes; its midside nodes 101 to 112, which the deck does not define, are dropped without a
    // message.
    ASSERT_EQ(r.model.volumeElements.size(), 3u);
    EXPECT_EQ(r.model.volumeElements[0].type, 8);
    EXPECT_EQ(std::vector<std::int32_t>(r.model.volumeElements[0].nodes, r.model.volumeElements[0].nodes + 8),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(r.model.volumeElements[2].id, 3);
    EXPECT_EQ(r.model.volumeSets.at("E"), std::vector<std::int32_t>{1});
    // Just element 7 of the B32 block. Its line is 1, 9, 2 with the middle node in between, so the
    // second end is the third ID; element 8 is left out because 0 is not a valid node ID.
    ASSERT_EQ(r.model.lineElements.size(), 1u);
    EXPECT_EQ(r.model.lineElements[0].node1, 1);
    EXPECT_EQ(r.model.lineElements[0].node2, 2);  // the end nodes of the three
    EXPECT_TRUE(r.model.surfaceElements.empty());
    // One message for the S8R block although it has two elements, and one for each bad data line.
    // The short S4R line is reported as too short, which shows that the *ELEMENT line after it was
    // still taken as a keyword.
    EXPECT_EQ(r.messages.warnings,
              (std::vector<std::string>{
                  "*ELEMENT data line has fewer than 4 node ids " + kDash + " skipped",
                  "Unsupported or unrecognized element TYPE='S8R' " + kDash + " its elements are skipped.",
                  "*ELEMENT data line (id 8) has an invalid node id " + kDash + " skipped"}));
}

// A name inside a set is replaced by the members that set has at that point of the deck, so the
// order of the blocks matters. Node sets and element sets treat unknown numbers differently, as H
// and MIX show.
TEST(AbaqusReader, NodeAndElementSets) {
    const Read r = Parse(std::string(kCube) +
                         "*ELEMENT, TYPE=B31\n1, 1, 2\n2, 2, 3\n"
                         "*ELEMENT, TYPE=C3D8\n3, 1, 2, 3, 4, 5, 6, 7, 8\n"
                         "*NSET, NSET=G, GENERATE\n1, 10, 3\n20, 30, 5\n"
                         "*NSET, NSET=H\n2, 999\nG\n"
                         "*ELSET, ELSET=MIX\n1, 2, 3, 77\n"
                         "*ELSET, ELSET=EARLY\nLATE\n"
                         "*ELSET, ELSET=LATE\n1\n"
                         "*NSET, NSET=HUGE, GENERATE\n1, 2000000000\n"
                         "*NSET\n1\n");
    // Every GENERATE line of a block is a range.
    EXPECT_EQ(r.model.vertexSets.at("G"), (std::vector<std::int32_t>{1, 4, 7, 10, 20, 25, 30}));
    // Members keep the order of the deck and are not sorted: 2 and 999 first, then the members of
    // G. Node 999 stays although no *NODE gives it, unlike element 77 in MIX below.
    EXPECT_EQ(r.model.vertexSets.at("H"), (std::vector<std::int32_t>{2, 999, 1, 4, 7, 10, 20, 25, 30}));
    // A set of mixed kinds is one set per kind; an ID of no element drops out.
    EXPECT_EQ(r.model.lineSets.at("MIX"), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(r.model.volumeSets.at("MIX"), std::vector<std::int32_t>{3});
    // Looked up with count, as at would throw for a name that has no surface elements: an empty
    // kind gets no set at all, not an empty one.
    EXPECT_EQ(r.model.surfaceSets.count("MIX"), 0u);
    // LATE is defined by the very next block, but names are looked up while reading, so EARLY
    // finds nothing under it.
    EXPECT_TRUE(r.Warned("*ELSET EARLY references unknown or empty set 'LATE' " + kDash + " skipped"));
    // With no third value the step is 1, so this range would have 2000000000 members. It is
    // refused by its count, before a vector of that size is filled.
    EXPECT_TRUE(r.Warned("*NSET HUGE, GENERATE range 1, 2000000000 gives more than 10000000 members"));
    EXPECT_TRUE(r.Warned("*NSET with no name parameter " + kDash + " ignored"));
}

TEST(AbaqusReader, EmptyFilesStopsAndMissingFiles) {
    // An empty text is an error and not an empty model, so a file that could not be read does not
    // pass for a deck without content.
    EXPECT_EQ(Parse("").messages.errors, std::vector<std::string>{"File is empty or could not be read: deck.inp"});
    Read missing;
    ParseAbaqusInput(missing.messages, "/nonexistent/x.inp", missing.model, FemReadSwitches{}, {});
    EXPECT_EQ(missing.messages.errors, std::vector<std::string>{"Could not open file: /nonexistent/x.inp"});

    Read stopped;
    // The callback returns true to go on and false to stop; this one stops the read as soon as it
    // is told 5 percent or more. A stopped read leaves no nodes, no error and no warning, so the
    // messages alone do not tell the caller that it was stopped.
    ParseAbaqusText(stopped.messages, kCube, "deck.inp", stopped.model, FemReadSwitches{},
                    [](int percent, const std::string&) { return percent < 5; });
    EXPECT_TRUE(stopped.model.nodes.empty());
    EXPECT_TRUE(stopped.messages.errors.empty());
    EXPECT_TRUE(stopped.messages.warnings.empty());
}

// The included lines count as if they stood at the place of the *INCLUDE, so element 1 of the main
// deck can use node 3, which comes from the second level of includes.
TEST(AbaqusReader, IncludedFilesAreReadInPlaceOnce) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("mesh"));
    // more.inp is named without its folder: the name is looked up beside the file that includes
    // it, here in mesh, not beside the main deck.
    dir.Write("mesh/nodes.inp", "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n*INCLUDE, INPUT=more.inp\n");
    dir.Write("mesh/more.inp", "*NODE\n3, 2, 0, 0\n*INCLUDE, INPUT=more.inp\n");
    const std::string main = dir.Write("main.inp", "*INCLUDE, INPUT=mesh/nodes.inp\n*ELEMENT, TYPE=T3D2\n1, 1, 3\n"
                                                   "*INCLUDE, INPUT=\"absent.inp\"\n");
    Read r;
    ParseAbaqusInput(r.messages, main, r.model, FemReadSwitches{}, {});
    EXPECT_EQ(r.model.nodes.size(), 3u);
    EXPECT_EQ(r.model.lineElements.size(), 1u);
    // more.inp includes itself. The inner include is skipped with a warning, so the read ends and
    // node 3 is read a single time.
    EXPECT_TRUE(r.Warned("*INCLUDE, INPUT=more.inp includes itself again"));
    // A file that cannot be opened is an error, not a warning, and the message gives the resolved
    // path without the quotes of the deck. Nodes and elements read before it are still in the
    // model.
    EXPECT_TRUE(r.Failed("Could not open file: " + dir.File("absent.inp")));
}

// An *INCLUDE that names a device, a pipe or a folder is refused without
// reading: /dev/zero would grow without end and a FIFO with no writer would
// block the read (and its Cancel) for ever.
TEST(AbaqusReader, IncludesReadOnlyRegularFiles) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.inp");
    // Mode 0600 lets the user who runs the test open the pipe, so a refusal can come from the kind
    // of file alone and not from its permissions.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir.File("folder.inp"));
    const struct {
        const char* input;
        std::string refused;
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a regular file"},
        {"pipe.inp", fifo + " is not a regular file"},
        {"folder.inp", dir.File("folder.inp") + " is not a regular file"},
    };
    // Each round overwrites main.inp with a node before the include and a node after it, so the
    // same deck differs just in what it includes.
    for (const auto& c : cases) {
        const std::string main = dir.Write("main.inp", std::string("*NODE\n1, 0, 0, 0\n*INCLUDE, INPUT=") + c.input +
                                                           "\n*NODE\n2, 1, 0, 0\n");
        Read r;
        ParseAbaqusInput(r.messages, main, r.model, FemReadSwitches{}, {});
        // Two nodes: the refusal is noted as an error, but the read goes on with the lines after
        // the include.
        EXPECT_EQ(r.model.nodes.size(), 2u) << c.input;
        EXPECT_TRUE(r.Failed("*INCLUDE, INPUT=" + std::string(c.input) + ": " + c.refused)) << c.input;
    }
}

// GENERATE ranges whose bounds leave the ID range or whose step does not go
// upwards are refused with a warning; none is walked (near the integer limit
// a walk that adds its step past the end would never stop).
TEST(AbaqusReader, GenerateRangesOutsideTheIdsOrRunningBackwardsAreRefused) {
    // An empty warning marks the one range that is accepted. The long bounds sit at the ends of
    // the 64-bit range, where adding a step or subtracting the bounds to count the members could
    // itself overflow, so the bounds have to be checked first.
    const struct {
        const char* line;
        const char* warning;
    } cases[] = {
        {"2147483640, 9223372036854775807", "does not run between IDs 1 and 2147483647"},
        {"9223372036854775806, 9223372036854775807", "does not run between IDs 1 and 2147483647"},
        {"-9223372036854775807, 5", "does not run between IDs 1 and 2147483647"},
        {"2147483600, 2147483647, 1000000000", ""},
        {"10, 1, 1", "does not run from start up to end with a positive step"},
        {"1, 10, -1", "does not run from start up to end with a positive step"},
        {"1, 10, 0", "does not run from start up to end with a positive step"},
    };
    for (const auto& c : cases) {
        const Read r = Parse(std::string(kCube) + "*NSET, NSET=R, GENERATE\n" + c.line + "\n");
        // Tests the first character: an empty string begins with its terminating zero, which is
        // false.
        if (*c.warning) {
            EXPECT_TRUE(r.Warned("*NSET R, GENERATE range ")) << c.line;
            EXPECT_TRUE(r.Warned(c.warning)) << c.line;
            // count comes before at, which would throw when no set was made. The test leaves open
            // whether a refused range gives an empty set or none, as long as it has no members.
            EXPECT_EQ(r.model.vertexSets.count("R") ? r.model.vertexSets.at("R").size() : 0u, 0u) << c.line;
        } else {
            // A step that overshoots the int32 limit ends at the last ID below it.
            EXPECT_EQ(r.model.vertexSets.at("R"), std::vector<std::int32_t>{2147483600}) << c.line;
        }
    }
}

// ---- Materials ---------------------------------------------------------------------

TEST(AbaqusReader, ElasticConstantsAgainstClosedForms) {
    // Isotropic steel written as an orthotropic stiffness (Lame constants):
    // the engineering constants come back as E and nu.
    const double E = 210000.0, nu = 0.3, lambda = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
    // Nine values of at most 18 characters with their separators come to less than 200 characters,
    // so snprintf does not cut the text off.
    char ortho[256];
    // 17 significant digits carry a double through text without loss, so the comparison below
    // measures the inversion of the stiffness and not the printing. Eight values fill the first
    // line; the ninth goes on the second, followed by a temperature, which a single set of
    // constants makes harmless.
    std::snprintf(ortho, sizeof ortho, "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g,\n%.17g, 20.\n",
                  lambda + 2 * mu, lambda, lambda + 2 * mu, lambda, lambda, lambda + 2 * mu, mu, mu, mu);
    const Read r = Parse(std::string("*MATERIAL, NAME=ISO\n*ELASTIC\n210000, 0.3, 20\n200000, 0.3, 100\n"
                                     "*MATERIAL, NAME=ABBREV\n*ELASTIC, TYPE=ISO\n70000, 0.33\n"
                                     "*MATERIAL, NAME=LAM\n*ELASTIC, TYPE=LAMINA\n140000, 10000, 0.3, 5000\n"
                                     "*MATERIAL, NAME=ORTHO\n*ELASTIC, TYPE=ORTHOTROPIC\n") +
                         ortho +
                         "*MATERIAL, NAME=SINGULAR\n*ELASTIC, TYPE=ORTHO\n0, 0, 0, 0, 0, 0, 1, 1,\n1\n"
                         "*MATERIAL, NAME=ANISO\n*ELASTIC, TYPE=ANISOTROPIC\n1, 2, 3\n");
    // A material is entered in the map by its *MATERIAL line, so SINGULAR and ANISO are found here
    // too, although their constants were refused.
    const auto& m = r.model.materials;
    EXPECT_EQ(m.at("ISO").youngsModulus, 210000.0);
    EXPECT_EQ(m.at("ISO").poissonsRatio, 0.3);
    EXPECT_FALSE(m.at("ISO").orthotropic);
    EXPECT_TRUE(r.Warned("Material ISO: *ELASTIC depends on temperature or field variables, the values of the first "
                         "data line are used"));
    EXPECT_EQ(m.at("ABBREV").youngsModulus, 70000.0);

    const MaterialDef& lam = m.at("LAM");
    ASSERT_TRUE(lam.orthotropic);
    // The order is three Young's moduli, three Poisson's ratios and three shear moduli. A lamina
    // gives four of them here: 10000 also serves as the third modulus, 0.3 is used for two ratios
    // with 0 for the last, and 5000 fills in for the two shear moduli the line leaves out, which
    // is what the warning is about.
    const double expectedLamina[9] = {140000, 10000, 10000, 0.3, 0.3, 0.0, 5000, 5000, 5000};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(lam.orthotropicConstants[i], expectedLamina[i]) << i;
    EXPECT_TRUE(r.Warned("Material LAM: *ELASTIC, TYPE=LAMINA gives no transverse shear moduli G13, G23"));

    const MaterialDef& o = m.at("ORTHO");
    ASSERT_TRUE(o.orthotropic);
    // With E = 210000 and nu = 0.3 the shear modulus is 210000 / 2.6, about 80769, and lambda is
    // 63000 / 0.52, about 121154. Inverting the stiffness made of them has to give the same
    // modulus and ratio in all three directions.
    const double expectedOrtho[9] = {E, E, E, nu, nu, nu, mu, mu, mu};
    // The tolerance scales with the value: 0.00021 for the Young's modulus but 3e-10 for the
    // ratio. It works because none of the nine expected values is 0; a zero would demand an exact
    // match.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(o.orthotropicConstants[i], expectedOrtho[i], 1e-9 * expectedOrtho[i]) << i;

    // The six terms of the normal directions are all 0, so that part of the matrix cannot be
    // inverted, even though the three shear terms are 1. The material stays without orthotropic
    // constants.
    EXPECT_TRUE(r.Failed("Material SINGULAR: *ELASTIC, TYPE=ORTHOTROPIC: its stiffness matrix is singular"));
    EXPECT_FALSE(m.at("SINGULAR").orthotropic);
    EXPECT_TRUE(r.Failed("Material ANISO: *ELASTIC, TYPE=ANISOTROPIC is not read"));
    // One error each for SINGULAR and ANISO. The temperature dependence of ISO and the shear
    // moduli left out of LAM are warnings, since there a usable value exists.
    EXPECT_EQ(r.messages.errors.size(), 2u);
}

// Options the reader does not use, such as *EXPANSION and *PLASTIC, must not end the material: the
// *ELASTIC and *DENSITY after them still belong to STEEL. A *STEP does end it.
TEST(AbaqusReader, AMaterialStaysOpenThroughItsOtherOptions) {
    const Read r = Parse("*MATERIAL, NAME=STEEL\n*EXPANSION\n1.2e-5\n*PLASTIC\n300, 0\n*ELASTIC\n210000, 0.3\n"
                         "*DENSITY\n7.8e-9, 20\n7.7e-9, 100\n"
                         "*MATERIAL, NAME=BARE\n*DENSITY\n1e-9\n"
                         "*STEP\n*DENSITY\n5\n");
    const MaterialDef& steel = r.model.materials.at("STEEL");
    EXPECT_EQ(steel.youngsModulus, 210000.0);
    // The first line, as for the elastic constants.
    EXPECT_EQ(steel.density, 7.8e-9);
    EXPECT_TRUE(r.Warned("Material STEEL: *DENSITY depends on temperature or field variables, the value of the first "
                         "data line is used"));
    // Still 1e-9: the *DENSITY with 5 comes after *STEP and so does not reach BARE, the last
    // material defined before it.
    EXPECT_EQ(r.model.materials.at("BARE").density, 1e-9);
    EXPECT_TRUE(r.Warned("Material BARE has no *ELASTIC constants: its Young's modulus is 0"));
}

// ---- Sections and material axes ----------------------------------------------------

const char* const kPlate =
    "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 2, 0, 0\n4, 0, 1, 0\n5, 1, 1, 0\n6, 2, 1, 0\n"
    "*ELEMENT, TYPE=S4R, ELSET=SKIN\n1, 1, 2, 5, 4\n2, 2, 3, 6, 5\n"
    "*ELEMENT, TYPE=S3, ELSET=SKIN\n3, 1, 2, 4\n";

TEST(AbaqusReader, ShellSectionsAndTheirMaterialAxes) {
    // The cases that depend on the orientation use this material, as directions matter to a lamina
    // alone; the isotropic case names an orientation that does not exist and must not be told off
    // for it.
    const std::string orthotropic = "*MATERIAL, NAME=CFRP\n*ELASTIC, TYPE=LAMINA\n140000, 10000, 0.3, 5000, 5000, 4000\n";
    // names and directions run in parallel, one entry for each shell structure the deck is to
    // give. An empty message means the deck must give no errors; warnings are not looked at in
    // that case.
    struct Case {
        const char* what;
        std::string deck;
        std::vector<std::string> names;
        std::vector<std::array<double, 3>> directions;
        const char* message;
    } cases[] = {
        {"isotropic: the orientation is not used, even undefined",
         std::string(kPlate) + "*MATERIAL, NAME=Al\n*ELASTIC\n70000, 0.3\n*SHELL SECTION, ELSET=Skin, MATERIAL=Al, "
                               "ORIENTATION=NONE\n1.5\n2.5\n",
         {"STRUCT_SKIN"},
         {{1, 0, 0}},
         ""},
        {"rotated 90 degrees about axis 3",
         std::string(kPlate) + orthotropic +
             "*ORIENTATION, NAME=OR\n1, 0, 0, 0, 1, 0\n3, 90\n*SHELL SECTION, ELSET=SKIN, MATERIAL=CFRP, ORIENTATION=OR\n2\n",
         {"STRUCT_SKIN"},
         {{0, 1, 0}},
         ""},
        {"points on one line",
         std::string(kPlate) + orthotropic +
             "*ORIENTATION, NAME=OR\n1, 0, 0, 2, 0, 0\n*SHELL SECTION, ELSET=SKIN, MATERIAL=CFRP, ORIENTATION=OR\n2\n",
         {"STRUCT_SKIN"},
         {{1, 0, 0}},
         "*SHELL SECTION of ELSET SKIN: its orientation OR cannot be read: its points a, b and c do not span a plane"},
        {"a distribution splits the section",
         std::string(kPlate) + orthotropic +
             // elements 1 and 2 take the directions (-1, 0, 0) and (1, 0, 0),
             // element 3 the default's (0, 1, 0)
             "*DISTRIBUTION, NAME=D, LOCATION=ELEMENT\n, 1, 0, 0, 0, 1, 0\n1, 0, 0, 1, -1, 0, 0\n2, 0, 0, 1, 1, 0, 0\n"
             "*ORIENTATION, NAME=OR\nD\n*SHELL SECTION, ELSET=SKIN, MATERIAL=CFRP, ORIENTATION=OR\n2\n",
         {"STRUCT_SKIN_ORIENT1", "STRUCT_SKIN_ORIENT2"},
         {{0, 1, 0}, {1, 0, 0}},
         "*SHELL SECTION of ELSET SKIN: its elements have 2 different material axes (a distribution): split into as "
         "many shell structures, each on a set of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = Parse(c.deck);
        // Checked before the loop, which takes the structures by index. The distribution case
        // expects two structures from one *SHELL SECTION, the others one.
        ASSERT_EQ(r.model.shellStructures.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const FemShellStructure& s = r.model.shellStructures[i];
            EXPECT_EQ(s.name, c.names[i]);
            // Structures split from one section share its property, so the thickness and the
            // material are held once; just the element set and the direction differ.
            EXPECT_EQ(s.property, "SHELLSECTION_SKIN");
            // A tolerance is needed for the rotated case, as the cosine of 90 degrees does not
            // come out as exactly 0 in floating point.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.referenceDirection[k], c.directions[i][static_cast<std::size_t>(k)], 1e-12);
        }
        const std::string message = c.message;
        if (message.empty()) {
            // The text after << is evaluated just when the expectation fails, so errors[0] is not
            // touched while errors is empty. The same form is used in other tests of this file.
            EXPECT_TRUE(r.messages.errors.empty()) << r.messages.errors[0];
        } else {
            // The cases do not say whether their message is an error or a warning; either is
            // accepted.
            EXPECT_TRUE(r.Failed(message) || r.Warned(message)) << message;
        }
    }
    // Refers to the first case by its position, and the split below to the fourth: a case added in
    // front of them or between them shifts these indices.
    const Read plain = Parse(cases[0].deck);
    // MATERIAL=Al is unquoted and so becomes AL, as does the name on the *MATERIAL line, which is
    // how the two meet. The thickness is the 1.5 of the first data line; the 2.5 on the second is
    // not used.
    EXPECT_EQ(plain.model.shellProperties.at("SHELLSECTION_SKIN").material, "AL");
    EXPECT_EQ(plain.model.shellProperties.at("SHELLSECTION_SKIN").thickness, 1.5);
    // The split, groups in the order of their axes: element 1's direction
    // (-1, 0, 0) is element 2's with its sign made positive.
    const Read split = Parse(cases[3].deck);
    // The axis (0, 1, 0) sorts before (1, 0, 0), so the first group is element 3, which has no
    // line of its own in the distribution. In each line the direction comes from the second
    // triple: (0, 1, 0) in the default, (-1, 0, 0) for element 1.
    EXPECT_EQ(split.model.surfaceSets.at("SKIN_ORIENT1"), std::vector<std::int32_t>{3});
    EXPECT_EQ(split.model.surfaceSets.at("SKIN_ORIENT2"), (std::vector<std::int32_t>{1, 2}));
}

// Sections are checked through the properties computed from the stored shape, not through stored
// dimensions, so the tests hold however the shape is represented. Offsets show up as the centroid
// of that shape.
TEST(AbaqusReader, BeamSections) {
    const std::string beams =
        "*NODE\n1, 0, 0, 0\n2, 1000, 0, 0\n*ELEMENT, TYPE=B31, ELSET=SPAR\n1, 1, 2\n"
        "*MATERIAL, NAME=AL\n*ELASTIC\n70000, 0.3\n";
    {
        // A symmetric I: 100 high, flanges 60 x 5, web 4, its origin at mid
        // height (l = 50): on its centroid, no offset.
        const Read r = Parse(beams + "*BEAM SECTION, ELSET=SPAR, MATERIAL=AL, SECTION=I\n50, 100, 60, 60, 5, 5, 4\n");
        ASSERT_EQ(r.model.beamProperties.size(), 1u);
        // The map holds exactly one property, so begin() finds it without tying the test to the
        // name the reader gives it.
        const FemBeamProperty& p = r.model.beamProperties.begin()->second;
        BeamSectionProperties props{};
        ASSERT_TRUE(ComputeSectionProperties(p.section, props));
        // Area and inertia of the I by hand: 2 x 60 x 5 + 90 x 4.
        EXPECT_NEAR(props.area, 960.0, 1e-6 * 960.0);
        // The full 60 x 100 rectangle less the two hollows beside the web, together 56 wide and 90
        // high: 5000000 - 3402000 = 1598000.
        const double inertia = 60.0 * 100 * 100 * 100 / 12.0 - 56.0 * 90 * 90 * 90 / 12.0;
        EXPECT_NEAR(props.inertiaX, inertia, 1e-6 * inertia);
        EXPECT_NEAR(props.centroid[0], 0.0, 1e-9);
        EXPECT_NEAR(props.centroid[1], 0.0, 1e-6);
        ASSERT_EQ(r.model.beamStructures.size(), 1u);
        // The 1-direction (0, 0, -1) by default: the up vector of a beam along x.
        EXPECT_NEAR(std::fabs(r.model.beamStructures[0].yDirection[1]), 1.0, 1e-12);
    }
    {
        // The same I with its origin at the bottom flange: offset 50 up.
        const Read r = Parse(beams + "*BEAM SECTION, ELSET=SPAR, MATERIAL=AL, SECTION=I\n0, 100, 60, 60, 5, 5, 4\n");
        ASSERT_EQ(r.model.beamProperties.size(), 1u);
        BeamSectionProperties props{};
        ASSERT_TRUE(ComputeSectionProperties(r.model.beamProperties.begin()->second.section, props));
        EXPECT_NEAR(props.centroid[1], 50.0, 1e-6);
    }
    {
        const Read r = Parse(beams + "*BEAM GENERAL SECTION, ELSET=SPAR, DENSITY=2.7e-9\n100, 833.3, 5, 833.3, 1400\n"
                                     "0, 0, -1\n210000, 80000\n");
        // This form of the section carries its own constants instead of naming a *MATERIAL, so a
        // material is made from it and named after the element set.
        const MaterialDef& m = r.model.materials.at("BEAMSECTION_SPAR");
        EXPECT_EQ(m.youngsModulus, 210000.0);
        // The last data line gives E = 210000 and G = 80000, and the ratio follows as E / (2 G) -
        // 1 = 1.3125 - 1.
        EXPECT_DOUBLE_EQ(m.poissonsRatio, 0.3125);
        EXPECT_EQ(m.density, 2.7e-9);
        EXPECT_TRUE(r.Warned("*BEAM GENERAL SECTION of ELSET SPAR: its product of inertia (I12) is not kept"));
    }
    {
        // A general section given by the dimensions of a rectangle is that
        // rectangle, not an area of 20.
        const Read r = Parse(beams + "*BEAM GENERAL SECTION, ELSET=SPAR, SECTION=RECT\n20, 40\n0, 0, -1\n210000, 80000\n");
        ASSERT_EQ(r.model.beamProperties.size(), 1u);
        BeamSectionProperties props{};
        ASSERT_TRUE(ComputeSectionProperties(r.model.beamProperties.begin()->second.section, props));
        // 20 x 40. Read as the plain list of a general section, the first number would have been
        // taken as the area.
        EXPECT_NEAR(props.area, 800.0, 1e-6 * 800.0);
        EXPECT_NEAR(props.inertiaX, 20.0 * 40 * 40 * 40 / 12.0, 1e-3);
    }
    EXPECT_TRUE(Parse(beams + "*BEAM SECTION, ELSET=SPAR, MATERIAL=AL, SECTION=HEX\n1, 2\n")
                    .Warned("*BEAM SECTION of ELSET SPAR has unsupported SECTION=HEX"));
    // The set exists and has elements, but they are shells; a beam section on it finds nothing to
    // apply to and is skipped with a warning.
    EXPECT_TRUE(Parse(std::string(kPlate) + "*MATERIAL, NAME=AL\n*ELASTIC\n1, 0.3\n"
                                            "*BEAM SECTION, ELSET=SKIN, MATERIAL=AL, SECTION=RECT\n1, 2\n")
                    .Warned("*BEAM SECTION of ELSET SKIN has no beam elements " + kDash + " skipped"));
}

// ---- Surfaces, couplings and gravity ----------------------------------------------

TEST(AbaqusReader, SurfacesBecomeFaceAndNodeSets) {
    const Read r = Parse(std::string(kCube) + "*ELEMENT, TYPE=C3D8, ELSET=BLOCK\n1, 1, 2, 3, 4, 5, 6, 7, 8\n" +
                         "*ELEMENT, TYPE=S4, ELSET=SKIN\n2, 1, 2, 3, 4\n"
                         "*NSET, NSET=TOP\n5, 6\n"
                         "*SURFACE, NAME=TOP\nBLOCK, S2\n1, S7\nSKIN, SPOS\nSKIN, S1\n"
                         "*SURFACE, NAME=TOP, TYPE=NODE\nTOP\n7\nNOWHERE\n"
                         "*SURFACE, NAME=X, TYPE=CYLINDER\n");
    // Each pair is an element ID and a face number. BLOCK, S2 gives face 2 of element 1; S7 is one
    // of the two skipped, as a hexahedron has six faces. The two SKIN lines together leave one
    // entry, face 1 of element 2.
    EXPECT_EQ(r.model.faceSets.at("TOP"), (FemFaceSet{{1, 2}, {2, 1}}));
    EXPECT_TRUE(r.Warned("*SURFACE TOP: 2 element faces skipped"));
    // The *NSET has already taken the name TOP among the node sets, so the node surface gets a
    // suffix instead of overwriting it. The face set can keep TOP, as it lives in another map.
    // Nodes 5 and 6 come from the set, 7 from its own line.
    EXPECT_EQ(r.model.vertexSets.at("TOP.SURFACE"), (std::vector<std::int32_t>{5, 6, 7}));
    // An unknown name costs just its own line; the nodes of the other lines are kept.
    EXPECT_TRUE(r.Warned("*SURFACE TOP references unknown node set 'NOWHERE'"));
    EXPECT_TRUE(r.Warned("*SURFACE 'X' has unsupported TYPE=CYLINDER"));
}

TEST(AbaqusReader, CouplingsAndMultiPointConstraints) {
    const Read r = Parse(std::string(kCube) + "*ELEMENT, TYPE=C3D8, ELSET=BLOCK\n1, 1, 2, 3, 4, 5, 6, 7, 8\n" +
                         "*NODE\n100, 0.5, 0.5, 2\n"
                         "*NSET, NSET=REFS\n100, 1, 2\n"
                         "*SURFACE, NAME=TOP\nBLOCK, S2\n"
                         "*COUPLING, CONSTRAINT NAME=C1, REF NODE=100, SURFACE=TOP\n*KINEMATIC\n1, 3\n"
                         "*COUPLING, CONSTRAINT NAME=C2, REF NODE=REFS, SURFACE=TOP\n*DISTRIBUTING\n"
                         "*COUPLING, CONSTRAINT NAME=C3, REF NODE=100, SURFACE=TOP\n"
                         "*MPC\nBEAM, 10, 20\nPIN, 11, 20\nTIE, 1, 2\nTIE, 3, 4\n");
    // C1, C2 and the BEAM and PIN lines. C3 has no kind, and the TIE lines are not turned into
    // constraints.
    ASSERT_EQ(r.model.mpcs.size(), 4u);
    const FemMpc& c1 = r.model.mpcs[0];
    EXPECT_EQ(c1.name, "C1");
    EXPECT_EQ(c1.masterNode, 100);
    // *KINEMATIC makes a rigid coupling rather than an averaging one, and its range 1 to 3 covers
    // the displacements alone, so the rotations stay free.
    EXPECT_FALSE(c1.average);
    EXPECT_FALSE(c1.tieRotations);
    // Face 2 of the hexahedron: its top, nodes 5 to 8.
    EXPECT_EQ(c1.slaveNodes, (std::vector<std::int32_t>{5, 6, 7, 8}));
    // *DISTRIBUTING makes the averaging kind. It has no data line here, and without one the
    // rotations are tied as well.
    EXPECT_TRUE(r.model.mpcs[1].average);
    EXPECT_TRUE(r.model.mpcs[1].tieRotations);
    EXPECT_TRUE(r.Warned("Coupling C2: reference node set 'REFS' holds several nodes, the first one is used"));
    EXPECT_TRUE(r.Warned("*COUPLING C3 has neither *KINEMATIC nor *DISTRIBUTING " + kDash + " skipped"));
    // An *MPC has no name of its own, so a numbered one is made for each. BEAM ties the rotations
    // and PIN does not.
    EXPECT_EQ(r.model.mpcs[2].name, "COUPLING_1");
    EXPECT_TRUE(r.model.mpcs[2].tieRotations);
    EXPECT_EQ(r.model.mpcs[3].name, "COUPLING_2");
    EXPECT_FALSE(r.model.mpcs[3].tieRotations);
    // The second node of the line is the master, the first the slave. Nodes 11 and 20 are not
    // defined in this deck, and the constraint is kept all the same.
    EXPECT_EQ(r.model.mpcs[3].masterNode, 20);
    // Counted by hand because Warned would also be content with two: the deck has two TIE lines,
    // and the type is to be reported once.
    int tieWarnings = 0;
    for (const std::string& w : r.messages.warnings) tieWarnings += w.find("*MPC of type TIE") != std::string::npos;
    EXPECT_EQ(tieWarnings, 1);
}

TEST(AbaqusReader, GravityLoadsNamedByStep) {
    const Read same = Parse("*STEP\n*DLOAD\nALL, GRAV, 9810, 0, 0, -1\nALL, P, 5\n*END STEP\n"
                            "*STEP\n*DLOAD\nALL, GRAV, 9810, 0, 0, -1\n*END STEP\n"
                            "*DLOAD\n, GRAV, 3, 1, 0, 0\n, GRAV, 4, 0, 2, 0\n, GRAV, 5\n");
    // Five complete or partial GRAV lines outside and inside steps would make more than three
    // loads: the second step repeats the gravity of the first and adds nothing, and the last line
    // has no direction.
    ASSERT_EQ(same.model.gravityLoads.size(), 3u);
    EXPECT_EQ(same.model.gravityLoads[0].name, "STEP-1_GRAV");
    // Magnitude times direction: 9810 x -1.
    EXPECT_EQ(same.model.gravityLoads[0].z, -9810.0);
    EXPECT_EQ(same.model.gravityLoads[1].name, "GRAV");
    EXPECT_EQ(same.model.gravityLoads[1].x, 3.0);
    EXPECT_EQ(same.model.gravityLoads[2].name, "GRAV_2");
    // The direction is (0, 2, 0) and the result 4, not 8: the direction is scaled to unit length
    // before the magnitude is applied.
    EXPECT_EQ(same.model.gravityLoads[2].y, 4.0);
    EXPECT_TRUE(same.Warned("*DLOAD GRAV STEP-1_GRAV is given for element set(s) 'ALL': the gravity load is "
                            "imported for the whole model"));
    EXPECT_TRUE(same.Warned("*DLOAD GRAV data line needs the magnitude and the direction " + kDash + " skipped"));
}

// ---- Outside files --------------------------------------------------------------------

// gmsh's .inp of a mesh is the model of its .msh: the same nodes, elements
// and groups (gmsh writes the group names without quotes: they come back in
// capitals).
TEST(AbaqusReader, GmshInputFilesAreTheModelOfTheirMsh) {
    REQUIRE_GMSH();
    // Layers of 3, 2 and 2 with Recombine give a regular mesh of 12 hexahedra and 4 x 3 x 3 = 36
    // nodes. Entry [1] of the list an Extrude returns is the swept entity itself, so each group
    // holds the line, face or body just made.
    const char* const script = R"(Point(1) = {0, 0, 0};
line[] = Extrude {1, 0, 0} { Point{1}; Layers{3}; };
face[] = Extrude {0, 1, 0} { Line{line[1]}; Layers{2}; Recombine; };
body[] = Extrude {0, 0, 1} { Surface{face[1]}; Layers{2}; Recombine; };
Physical Volume("block") = {body[1]};
Physical Surface("bottom") = {face[1]};
Physical Curve("spar") = {line[1]};
)";
    TempDir dir;
    const std::string msh = dir.File("model.msh"), inp = dir.File("model.inp");
    // Both files come from the same script and the same dimension, so node and element numbers can
    // be compared directly instead of matching by position.
    ASSERT_TRUE(import_test::RunGmsh(dir, script, 3, "-format msh41", msh));
    ASSERT_TRUE(import_test::RunGmsh(dir, script, 3, "-format inp", inp));
    Read reference;
    ReadGmshMesh(reference.messages, msh, reference.model, {});
    ASSERT_TRUE(reference.messages.errors.empty());
    Read r;
    ParseAbaqusInput(r.messages, inp, r.model, FemReadSwitches{}, {});
    EXPECT_TRUE(r.messages.errors.empty());
    EXPECT_TRUE(r.messages.warnings.empty()) << r.messages.warnings[0];

    // Keyed by ID, as the two files need not list the nodes in the same order.
    std::map<std::int32_t, std::array<double, 3>> nodes;
    for (const FemNode& n : reference.model.nodes) nodes[n.id] = {n.x, n.y, n.z};
    ASSERT_EQ(r.model.nodes.size(), nodes.size());
    for (const FemNode& n : r.model.nodes) {
        // Must stop the test before the next line: nodes[n.id] would quietly add a node at the
        // origin for an ID the reference does not have.
        ASSERT_TRUE(nodes.count(n.id)) << n.id;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR((std::array<double, 3>{n.x, n.y, n.z})[k], nodes[n.id][k], 1e-9);
    }
    ASSERT_EQ(r.model.volumeElements.size(), reference.model.volumeElements.size());
    // Compared by index, so unlike the nodes the elements have to stand in the same order in both
    // files. Each is a hexahedron, hence the eight corners.
    for (std::size_t i = 0; i < r.model.volumeElements.size(); ++i)
        EXPECT_EQ(std::vector<std::int32_t>(r.model.volumeElements[i].nodes, r.model.volumeElements[i].nodes + 8),
                  std::vector<std::int32_t>(reference.model.volumeElements[i].nodes,
                                            reference.model.volumeElements[i].nodes + 8));
    EXPECT_EQ(r.model.surfaceElements.size(), reference.model.surfaceElements.size());
    EXPECT_EQ(r.model.lineElements.size(), reference.model.lineElements.size());
    EXPECT_EQ(r.model.volumeSets.at("BLOCK"), reference.model.volumeSets.at("block"));
    EXPECT_EQ(r.model.surfaceSets.at("BOTTOM"), reference.model.surfaceSets.at("bottom"));
    EXPECT_EQ(r.model.lineSets.at("SPAR"), reference.model.lineSets.at("spar"));
}

// The example decks of CalculiX: every one reads without a crash or an error
// but for the three whose elastic constants cannot be modelled; decks whose
// complete element lines end with a comma and decks with several GENERATE
// lines keep every element and member. Counts checked by hand in the decks.
TEST(AbaqusReader, TheExampleDecksOfCalculix) {
    const std::filesystem::path examples = "/usr/share/doc/calculix-ccx-test/examples/test";
    // Skipped rather than failed, since the decks belong to a system package that need not be
    // installed.
    if (!std::filesystem::exists(examples)) GTEST_SKIP() << "calculix-ccx-test is not installed";
    TempDir dir;
    std::size_t decks = 0;
    // A sorted map from deck to its first error. The directory is walked in no fixed order, so the
    // failures have to be sorted before they can be compared.
    std::map<std::string, std::string> failures;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        std::string name = entry.path().filename().string();
        std::string path = entry.path().string();
        // The length is tested first: compare would throw if size() - 7 wrapped round for a short
        // name. "beam.inp.gz" loses its last three characters and becomes "beam.inp", the name
        // under which it is unpacked and later looked up in counts and failures.
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".inp.gz") == 0) {
            name.resize(name.size() - 3);
            path = dir.File(name);
            // The names go through a shell because of the redirection, so both are quoted.
            const std::string command = "gzip -dc " + import_test::Quoted(entry.path().string()) + " > " +
                                        import_test::Quoted(path);
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        } else if (name.size() < 4 || name.compare(name.size() - 4, 4, ".inp") != 0) {
            continue;
        }
        ++decks;
        Read r;
        ParseAbaqusInput(r.messages, path, r.model, FemReadSwitches{}, {});
        if (!r.messages.errors.empty()) failures[name] = r.messages.errors[0];
        // Decks are checked for size just when they turn up in the folder; one of these three that
        // is absent is noticed by the total of decks alone.
        struct Count {
            const char* deck;
            std::size_t nodes, volumes;
        } counts[] = {{"metalforming.inp", 2032, 848}, {"beampsensfreq.inp", 261, 32}, {"dloadlinI.inp", 188, 15}};
        for (const Count& c : counts)
            if (name == c.deck) {
                EXPECT_EQ(r.model.nodes.size(), c.nodes) << name;
                EXPECT_EQ(r.model.volumeElements.size(), c.volumes) << name;
            }
    }
    // Tied to the set of decks the package installs: a package with more or fewer of them fails
    // here without any change to the reader.
    EXPECT_EQ(decks, 355u);
    // The whole map is compared, so a further failing deck, one of these three that starts to
    // read, or a changed message is noticed alike.
    EXPECT_EQ(failures, (std::map<std::string, std::string>{
                            {"acou3.inp", "Material EL: *ELASTIC, TYPE=ORTHOTROPIC: its stiffness matrix is singular"},
                            {"acou4.inp", "Material EL: *ELASTIC, TYPE=ORTHOTROPIC: its stiffness matrix is singular"},
                            {"aniso.inp", "Material EL: *ELASTIC, TYPE=ANISOTROPIC is not read (only ISOTROPIC, "
                                           "ENGINEERING CONSTANTS, LAMINA and ORTHOTROPIC are)"}}));
}

// Goes through the path-based check instead of calling the Abaqus reader, so it covers that an
// .inp file gets to the right reader.
TEST(AbaqusReader, TheCheckModeReportReadsInputFiles) {
    TempDir dir;
    const std::string path = dir.Write("cube.inp", std::string(kCube) + "*ELEMENT, TYPE=C3D8, ELSET=B\n1, 1, 2, 3, 4, 5, 6, 7, 8\n");
    const ImportCheck check = RunImportCheck(path);
    EXPECT_TRUE(check.errors.empty());
    EXPECT_EQ(check.model.volumeElements.size(), 1u);
}

}  // namespace

#include "ExporterFixtures.h"
#include "exporters/AbaqusExporter.h"

namespace {

// What our own Abaqus export writes reads back as the project it came from:
// the nodes with every digit, the quadrilaterals and hexahedra on the same
// nodes, the material, the shell thickness and the sets.
TEST(AbaqusReader, OurOwnExportReadsBackAsTheProject) {
    ProjectData project;
    // Six quads along 100: coordinates such as 100/6 that no short decimal holds.
    const fixtures::ExportModel built = fixtures::BuildCantilevers(project, 100.0, 20.0, 6, 3, 4);
    const MeshData& mesh = std::as_const(project).Mesh();
    // The options cover the structures; the node set at the tip is added by hand on the next line,
    // and the check of TIP at the end relies on it.
    AbaqusExportOptions options = AbaqusOptionsForAllStructures(project);
    options.vertexSets = {built.tipSet};
    TempDir dir;
    const std::string path = dir.File("cantilevers.inp");
    AbaqusExporter exporter;
    ASSERT_TRUE(exporter.ExportFile(path, project, options, {})) << exporter.errors.front();

    Read r;
    ParseAbaqusInput(r.messages, path, r.model, FemReadSwitches{}, {});
    ASSERT_TRUE(r.messages.errors.empty()) << r.messages.errors.front();
    EXPECT_TRUE(r.messages.warnings.empty()) << r.messages.warnings.front();

    const Lattisor::ILattisor& lib = *mesh.library;
    ASSERT_EQ(r.model.nodes.size(), static_cast<std::size_t>(lib.GetNumberOfVertexElements()));
    std::map<std::int32_t, std::array<double, 3>> byId;
    for (const FemNode& n : r.model.nodes) byId[n.id] = {n.x, n.y, n.z};
    const double* xyz = lib.GetVertexElementsDefinition();
    for (int v = 0; v < lib.GetNumberOfVertexElements(); ++v) {
        // The library numbers its vertices from 0, while the file carries IDs; vertexIds leads
        // from one to the other.
        const auto it = byId.find(mesh.vertexIds[static_cast<std::size_t>(v)]);
        ASSERT_NE(it, byId.end());
        // Exact equality on purpose: it holds when the export writes enough digits for each double
        // to be read back as the same number, which six-digit output of 100/6 would not do.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(it->second[static_cast<std::size_t>(k)], xyz[3 * v + k]);
    }
    // Elements by the IDs of their nodes (element numbers may be given anew).
    auto corners = [&](const int* definition, int count) {
        // Turns the library's vertex indices into node IDs in the order of the definition, so that
        // an element with its corners in another order does not compare equal.
        std::vector<std::int32_t> ids;
        for (int k = 0; k < count; ++k) ids.push_back(mesh.vertexIds[static_cast<std::size_t>(definition[k])]);
        return ids;
    };
    // Multisets, because the order of the elements is left open, while two elements on the same
    // nodes must still count as two.
    std::multiset<std::vector<std::int32_t>> quads, bricks, readQuads, readBricks;
    for (int e = 0; e < lib.GetNumberOfSurfaceElements(); ++e) quads.insert(corners(lib.GetSurfaceElementDefinition(e), 4));
    for (int e = 0; e < lib.GetNumberOfVolumeElements(); ++e) bricks.insert(corners(lib.GetVolumeElementDefinition(e), 8));
    // type is the number of nodes of the element and so gives the end of the range. A triangle
    // among the quadrilaterals would give a vector of three and make the sets differ.
    for (const FemSurfaceElement& e : r.model.surfaceElements) readQuads.insert({e.nodes, e.nodes + e.type});
    for (const FemVolumeElement& e : r.model.volumeElements) readBricks.insert({e.nodes, e.nodes + e.type});
    EXPECT_EQ(readQuads, quads);
    EXPECT_EQ(readBricks, bricks);

    ASSERT_EQ(r.model.materials.size(), 1u);
    const MaterialDef& steel = r.model.materials.begin()->second;
    EXPECT_EQ(steel.youngsModulus, 210000.0);
    EXPECT_EQ(steel.poissonsRatio, 0.3);
    EXPECT_EQ(steel.density, 7.85e-9);
    ASSERT_EQ(r.model.shellProperties.size(), 1u);
    EXPECT_EQ(r.model.shellProperties.begin()->second.thickness, 1.0);
    ASSERT_EQ(r.model.shellStructures.size(), 1u);
    ASSERT_EQ(r.model.solidStructures.size(), 1u);
    // The set is looked up by the name the structure holds, which also checks that the link
    // between the two came through. It must hold all the quadrilaterals of the mesh.
    EXPECT_EQ(r.model.surfaceSets.at(r.model.shellStructures[0].surfaceSet).size(), quads.size());
    EXPECT_EQ(r.model.volumeSets.at(r.model.solidStructures[0].volumeSet).size(), bricks.size());
    EXPECT_EQ(r.model.vertexSets.at("TIP").size(), 4u);
}

}  // namespace

namespace {

// The two *BOUNDARY blocks, one before the step and one inside it, are counted together and
// reported at the place of the first. *STEP and *END STEP are understood and draw no message.
TEST(AbaqusReader, KeywordsNotReadAreSaidOnceEach) {
    const Read r = Parse(std::string(kCube) +
                         "*BOUNDARY\n1, 1, 3\n*STEP\n*STATIC\n*BOUNDARY\n2, 1, 3\n*CLOAD\n5, 3, -10.\n*END STEP\n");
    EXPECT_EQ(r.messages.warnings,
              (std::vector<std::string>{"*BOUNDARY is not read " + kDash + " 2 blocks skipped",
                                        "*STATIC is not read " + kDash + " its block is skipped",
                                        "*CLOAD is not read " + kDash + " its block is skipped"}));
}

}  // namespace

namespace {

// A node or element given twice is read once when both lines agree and is an
// error naming both lines when they do not (any error abandons the Abaqus
// import, so nothing of such a deck is half imported); an element line with
// more node IDs than its type has is said once per block.
TEST(AbaqusReader, RepeatedIdsAndSurplusNodeIdsAreFlaggedWithTheirLines) {
    TempDir dir;
    dir.Write("more.inp", "*NODE\n3, 5, 5, 5\n");
    const std::string path = dir.Write(
        "deck.inp",
        "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n3, 1, 1, 0\n"
        "*ELEMENT, TYPE=S4R, ELSET=A\n1, 1, 2, 3, 4\n1, 1, 2, 3, 4\n"
        "*ELEMENT, TYPE=B31, ELSET=B\n1, 1, 2\n2, 1, 2, 3, 4, 1, 2\n"
        "*INCLUDE, INPUT=more.inp\n");
    const ImportCheck check = RunImportCheck(path);
    EXPECT_EQ(check.errors, (std::vector<std::string>{
                                "*ELEMENT 1 on line 11 is defined again differently (first on line 8)",
                                "*NODE 3 on line 2 of more.inp is defined again with other coordinates (first on "
                                "line 4)",
                            }));
    EXPECT_EQ(check.warnings,
              (std::vector<std::string>{"*NODE 3 on line 6 repeats the node of line 4; read once",
                                        "*ELEMENT 1 on line 9 repeats the element of line 8; read once",
                                        "*ELEMENT, TYPE=B31 element 2 on line 12 gives 6 node IDs; the type has 2: the "
                                        "first 2 are read, here and in the later lines of its block"}));
    // The first definition stays in both cases, repeated or contradicted, so there are four nodes
    // and one shell.
    EXPECT_EQ(check.model.nodes.size(), 4u);
    EXPECT_EQ(check.model.surfaceElements.size(), 1u);
    // The one line element is element 2. It keeps nodes 1 and 2, the first two of its six.
    ASSERT_EQ(check.model.lineElements.size(), 1u);
    EXPECT_EQ(check.model.lineElements[0].node2, 2);
    EXPECT_EQ(check.model.surfaceSets.at("A"), (std::vector<std::int32_t>{1}));
}

// What one deck reads is bounded in size and in files, the limit named in
// the error; the size is looked at before a byte is read.
TEST(AbaqusReader, WhatOneDeckReadsIsBounded) {
    TempDir dir;
    {
        // 2000 MB of nothing, sparse on disk.
        std::FILE* f = std::fopen(dir.File("zeros.inp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Sets the size without writing data: 2000 x 2^20 bytes, well over the 1024 MB limit.
        // Reading them would be slow and costly, which is why the size has to be looked at first.
        ASSERT_EQ(ftruncate(fileno(f), off_t{2000} << 20), 0);
        std::fclose(f);
    }
    const std::string big = dir.Write("big.inp", std::string(kCube) + "*INCLUDE, INPUT=zeros.inp\n");
    Read r;
    ParseAbaqusInput(r.messages, big, r.model, FemReadSwitches{}, {});
    EXPECT_EQ(r.messages.errors,
              std::vector<std::string>{"*INCLUDE, INPUT=zeros.inp (line 10): the deck would read more than 1024 MB in "
                                       "all, the most one import reads " + kDash +
                                       " it and every later include are not read"});

    // A tree 4 wide and 3 deep: 1 + 4 + 16 + 64 files.
    for (int depth = 0; depth < 3; ++depth) {
        std::string text = "*NODE\n" + std::to_string(depth + 1) + ", 0, 0, 0\n";
        for (int k = 0; k < 4; ++k) text += "*INCLUDE, INPUT=level" + std::to_string(depth + 1) + ".inp\n";
        dir.Write("level" + std::to_string(depth) + ".inp", text);
    }
    dir.Write("level3.inp", "*NODE\n4, 0, 0, 0\n");
    const struct {
        AbaqusReadLimits limits;
        const char* error;  // empty: read whole
    } cases[] = {
        {{}, ""},
        {{std::uint64_t{1} << 30, 20},
         "*INCLUDE, INPUT=level3.inp (line 5 of level2.inp): the deck would read more than 20 files, the most one "
         "import reads"},
        {{std::uint64_t{1} << 20, 1000}, ""},
        {{300, 1000},
         "*INCLUDE, INPUT=level2.inp (line 3 of level1.inp): the deck would read more than 300 bytes in all, the "
         "most one import reads"},
    };
    for (const auto& c : cases) {
        Read tree;
        ParseAbaqusInput(tree.messages, dir.File("level0.inp"), tree.model, FemReadSwitches{}, {}, c.limits);
        if (*c.error) {
            // Exactly one error, although many includes follow the refused one: once a limit is
            // reached they are left out without a message of their own.
            ASSERT_EQ(tree.messages.errors.size(), 1u) << c.error;
            // rfind with position 0 looks at the start of the string alone, so this asks whether
            // the message begins with the expected text; its ending is left open.
            EXPECT_EQ(tree.messages.errors[0].rfind(c.error, 0), 0u) << tree.messages.errors[0];
        } else {
            EXPECT_TRUE(tree.messages.errors.empty()) << tree.messages.errors.front();
        }
    }
}

}  // namespace
