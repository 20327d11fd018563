// The deck reader on its own: fields, numbers, the keyword checks and their
// messages, includes, the end-of-deck checks and warnings, and the option
// lines that reach the solver. The program is not run: the reader fills a
// Program whose solver and logger the test owns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Program.h"
#include "SolverRun.h"
#include "TestDecks.h"
#include "outside/logger.h"

using namespace zeltosolver;
using namespace zeltosolver::testing;

namespace {

struct SolverDeleter {
    void operator()(ZELTO::IZelto* z) const { ZELTO::Delete(z); }
};

class DeckReader : public SolverFolder {
protected:
    // Reads `text` as deck.dat; returns the reader's result. The log's lines
    // are in log().
    int readDeck(const std::string& text) {
        write("deck.dat", text);
        return readFile("deck.dat");
    }
    int readFile(const std::string& name) {
        program = std::make_unique<Program>();
        logger = std::make_unique<Logger>((dir / "reader.log").string(), false, false);
        solver.reset(ZELTO::Create());
        program->solver = solver.get();
        program->logger = logger.get();
        const std::string cwd = fs::current_path().string();
        fs::current_path(dir);
        const int result = readInputDeck(*program, name);
        fs::current_path(cwd);
        return result;
    }
    std::vector<std::string> log() const { return lines(read("reader.log")); }
    // The error line of a failed read.
    std::string error() const {
        for (const std::string& l : log())
            if (l.rfind("ERROR: ", 0) == 0) return l.substr(7);
        return "";
    }

    std::unique_ptr<Program> program;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<ZELTO::IZelto, SolverDeleter> solver;
};

// A complete deck around `lines` (which come first).
std::string complete(const std::string& lines) { return lines + beamCantilever(1, "TASK, LINEAR_STATIC\n"); }

}  // namespace

TEST(SplitDeckLine, Fields) {
    using V = std::vector<std::string>;
    const std::vector<std::pair<std::string, V>> cases = {
        {"NODE, 1 0, 2, -9 810", {"NODE", "10", "2", "-9 810"}},  // blanks go before the last comma only
        {"  node ,1,,3\r", {"node", "1", "", "3"}},               // carriage return is white space of the last field
        {"", {""}},
        {",NODE,1", {"", "NODE", "1"}},
        {"\tNODE,\t1 \t, 2\t", {"NODE", "1", "2"}},  // a tab is a blank
        {"NODE, 1, -9\t810", {"NODE", "1", "-9\t810"}},  // inside the last field it stays
        {"  # comment, with comma", {"#comment", "with comma"}},
        {"TASK", {"TASK"}},
    };
    for (const auto& [line, fields] : cases) EXPECT_EQ(splitDeckLine(line), fields) << line;
}

// Lines that are skipped, keywords in any case, values beyond those listed.
TEST_F(DeckReader, LinesKeywordsAndValues) {
    ASSERT_EQ(readDeck(complete("  # a comment\n,NODE,5,1,1,1\n\nnode, 1 0, 1, 2, 3, 99\n")), 0) << error();
    const DeckModel& m = program->model;
    ASSERT_EQ(m.nodeIndex.count(10), 1u);
    EXPECT_EQ(m.nodeIndex.count(5), 0u);
    EXPECT_EQ(m.nodes[static_cast<std::size_t>(m.nodeIndex.at(10))], (std::array<float, 3>{1, 2, 3}));
    // Node 10 came first: index 0; the cantilever's nodes 1, 2 follow.
    EXPECT_EQ(m.nodeIndex.at(10), 0);
    EXPECT_EQ(m.nodeIndex.at(2), 2);
    EXPECT_EQ(program->task, ZELTO::LINEAR_STATIC);

    // Tabs count as blanks, as editors and spreadsheet exports write them.
    ASSERT_EQ(readDeck(complete("\tNODE,\t3,\t1.5\t, 2 ,\t3\t\n")), 0) << error();
    EXPECT_TRUE(program->model.deferredWarnings.empty());
    EXPECT_EQ(program->model.nodes[0], (std::array<float, 3>{1.5f, 2, 3}));
}

// Every number must be complete and finite; an empty value reads 0.
TEST_F(DeckReader, Numbers) {
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"NODE, 3, abc, 0, 0", "NODE value 2 \"abc\" is not a number"},
        {"NODE, 3, 1.5x, 0, 0", "NODE value 2 \"1.5x\" is not a number"},
        {"NODE, 3, 0, 0, -9 810", "NODE value 4 \"-9 810\" is not a number"},
        {"NODE, 3, 1e39, 0, 0", "NODE value 2 \"1e39\" is not a finite number"},
        {"NODE, 3, nan, 0, 0", "NODE value 2 \"nan\" is not a finite number"},
        {"NODE, 3, inf, 0, 0", "NODE value 2 \"inf\" is not a finite number"},
        {"NODE, 3.0, 0, 0, 0", "NODE value 1 \"3.0\" is not a whole number"},
        {"NODE, 99999999999, 0, 0, 0", "NODE value 1 \"99999999999\" is out of range"},
        {"CONSTRAINT, 1, 2x", "CONSTRAINT value 2 \"2x\" is not a whole number"},
        {"MATERIAL, 9, 7e4, 0.3, 2.7e-9kg", "MATERIAL value 4 \"2.7e-9kg\" is not a number"},
    };
    for (const auto& [line, message] : bad) {
        SCOPED_TRACE(line);
        EXPECT_NE(readDeck(complete(line + "\n")), 0);
        EXPECT_EQ(error(), "file deck.dat line 1 - " + message);
    }
    ASSERT_EQ(readDeck(complete("NODE, 3, , 2.5e1, \t\nFORCE, 1, 3, , , 7\n")), 0) << error();
    const DeckModel& m = program->model;
    EXPECT_EQ(m.nodes[static_cast<std::size_t>(m.nodeIndex.at(3))], (std::array<float, 3>{0, 25, 0}));
    EXPECT_EQ(m.forces[0].components[2], 7.0f);
    EXPECT_EQ(m.forces[0].components[0], 0.0f);
}

// The checks of the keyword lines and their messages (first failing check).
TEST_F(DeckReader, KeywordChecks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NODE", "No value given for parameter NODE"},
        {"NODE, 1, 0, 0", "NODE parameter should have four values"},
        {"NODE, 0, 0, 0, 0", "Node ID should be greater than zero"},
        {"NODE, 1, 0, 0, 0", "Duplicate node ID found"},
        {"ELEMENT, 1, BEAM, 1", "ELEMENT parameter should have at least four values"},
        {"ELEMENT, 1, BEAM, 1, 1, 2, 0, 0, 1", "Duplicate element ID found"},
        {"ELEMENT, 9, tria, 1, 1, 2, 3", "Element type tria not supported"},
        {"ELEMENT, 9, TRIA, 0, 1, 2, 3", "Property ID should be greater than zero"},
        {"ELEMENT, 9, BEAM, 1, 1, 2, 0, 0", "Beam element should have at least nine values"},
        {"ELEMENT, 9, POINT_MASS, 1, 1, 0", "Point mass element should have either four or thirteen values"},
        {"ELEMENT, 9, HEXA, 1, 1, 2, 3, 4, 5, 6, 7", "Insufficient nodes in element definition"},
        {"ELEMENT, 9, TRIA, 1, 1, 2, -3", "Node ID must be greater than zero"},
        {"MATERIAL, 1, 7e4", "MATERIAL parameter should have at least three values"},
        {"MATERIAL, 1, 7e4, 0.3", "Duplicate material ID found"},
        {"ORTHOTROPIC_MATERIAL, 2, 1, 1, 1, 0.3, 0.3, 0.3, 1, 1, 1",
         "ORTHOTROPIC_MATERIAL parameter should have eleven values: ID, E1, E2, E3, nu12, nu13, nu23, G12, G13, G23, "
         "density"},
        {"MATERIAL_ORIENTATION, 0, 1, 0, 0, 0, 1, 0", "Material orientation ID should be greater than zero"},
        {"ELEMENT_MATERIAL_ANGLE, 30",
         "ELEMENT_MATERIAL_ANGLE parameter should have an angle in degrees and at least one element ID"},
        {"PROPERTY, 5, BEAM_SECTION, 1, 0, 0, 1, 0, 1", "Beam PROPERTY parameter should have at least nine values"},
        {"PROPERTY, 5, BEAM_SECTION, 1, 0, 0, 1, 0, 1, 1, 0", "Beam PROPERTY parameter should have even number of values"},
        {"PROPERTY, 5, SHELL_SECTION, 1, 0", "Shell thickness should be greater than zero"},
        {"PROPERTY, 5, POINT_MASS, 1, 1, 1, 1, 1", "Point mass PROPERTY parameter should have six or nine values"},
        {"PROPERTY, 5, POINT_MASS, 0, 1, 1, 1", "Point mass mass should be greater than zero"},
        {"PROPERTY, 5, SPRING, 1", "Property type SPRING not supported"},
        {"CONSTRAINT, 2, 7", "Incorrect DOF defined"},
        {"CONSTRAINT, 1, 3", "Duplicate constraint DOF defined"},
        {"MPC_RIGID, 1", "MPC_RIGID parameter should have master node and at least one slave node"},
        {"MPC_AVERAGE_WEIGHTED, 1, 2, 0.5, 3", "MPC_AVERAGE_WEIGHTED parameter should have weight for each slave node"},
        {"MPC_AVERAGE, 2, 2", "Slave node ID cannot be the same as master node ID"},
        {"FORCE, 1, 2", "FORCE parameter should have between three and eight values"},
        {"FORCE, 0, 2, 1", "Load set ID must be greater than zero"},
        {"PRESSURE, 1, 1, 7, 1.0", "Face ID must be between 1 and 6"},
        {"GRAVITY, 1, 0, 0", "GRAVITY parameter should have four values: load set ID and the acceleration's X, Y and Z components"},
        {"TASK, LINEAR_DYNAMIC", "Task type LINEAR_DYNAMIC not supported"},
        {"STORAGE_SYSTEM, sparse", "STORAGE_SYSTEM parameter value should be SPARSE, DENSE or ITERATIVE"},
        {"PRESSURE_DISTRIBUTION_TYPE, LINEAR", "PRESSURE_DISTRIBUTION_TYPE parameter value should be EQUAL or SHAPE_FUNCTION"},
        {"PRESSURE_LOAD_STIFFNESS, YES", "PRESSURE_LOAD_STIFFNESS parameter value should be ON or OFF"},
        {"TIME_FORCE, 1, 3, 0, 0, 1", "TIME_FORCE parameter should have at least six values"},
        {"TIME_FORCE, 1, 7, 0, 0, 1, 1", "DOF must be from 1 to 6"},
        {"RESULTS, DISPLACEMENT, STRAIN", "Result request STRAIN not supported"},
    };
    // The model (node 1, 2; material 1; property 1; element 1; constraint on node 1) comes first.
    const std::string model = beamCantilever(1, "");
    const std::string line = std::to_string(lines(model).size() + 1);
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        EXPECT_NE(readDeck(model + text + "\nTASK, LINEAR_STATIC\n"), 0);
        EXPECT_EQ(error(), "file deck.dat line " + line + " - " + message);
    }
}

// Option lines reach the solver as they are read; an option the solver refuses
// is an error at its line, in the solver's words.
TEST_F(DeckReader, OptionsReachTheSolver) {
    ASSERT_EQ(readDeck(complete("TASK, NATURAL_FREQUENCIES, 7, 1.5, 250\nPRESSURE_LOAD_STIFFNESS, off\n"
                                "TASK, LINEAR_BUCKLING, 4, -1, 20\nTRANSIENT_SCHEME, NEWMARK, 0.5\n")),
              0)
        << error();
    EXPECT_EQ(solver->getNfaNumModes(), 7);
    EXPECT_EQ(solver->getNfaLowerFreq(), 1.5);
    EXPECT_EQ(solver->getNfaUpperFreq(), 250.0);
    EXPECT_EQ(solver->getLbaNumModes(), 4);
    EXPECT_EQ(solver->getLbaLowerEigenvalue(), -1.0);
    EXPECT_FALSE(solver->getLbaPressureLoadStiffness());
    EXPECT_EQ(solver->getTransientScheme(), ZELTO::NEWMARK);
    EXPECT_EQ(solver->getTransientSpectralRadius(), 0.5f);
    EXPECT_EQ(program->task, ZELTO::LINEAR_STATIC);  // the last TASK line

    ASSERT_EQ(readDeck(complete("TASK, TRANSIENT_RESPONSE, 1.0, 0.25, 0.02, 5\n")), 0) << error();
    EXPECT_EQ(solver->getStepSize(), 0.25f);
    EXPECT_EQ(solver->getStructuralDampingCoefficient(), 0.02f);
    EXPECT_EQ(program->transientDuration, 1.0f);

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"TASK, NATURAL_FREQUENCIES, -3", "Incorrect number of modes requested"},
        {"TASK, NATURAL_FREQUENCIES, 5, -1", "Negative frequency given"},
        {"TASK, LINEAR_BUCKLING, -1", "Incorrect number of modes requested"},
        {"TASK, LINEAR_BUCKLING", "TASK parameter in case of linear buckling analysis should have at least three values"},
        {"TASK, TRANSIENT_RESPONSE, 1.0, 1.0",
         "Time duration parameter in case of transient response analysis should be greater than Time increment "
         "parameter"},
        {"TASK, TRANSIENT_RESPONSE, 1.0, 0.1, -0.5", "Incorrect damping coefficient"},
        {"TASK, TRANSIENT_RESPONSE, 1.0, 0.1, 0.02, 0", "Incorrect damping frequency"},
        {"TRANSIENT_SCHEME, NEWMARK, 1.5", "TRANSIENT_SCHEME: the spectral radius should be within 0 to 1"},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text);
        EXPECT_NE(readDeck(text + "\n" + complete("")), 0);
        EXPECT_EQ(log().back(), "ERROR: file deck.dat line 1 - " + message);
    }
}

// The end-of-deck checks, in order, and the deferred warnings (at most ten shown).
TEST_F(DeckReader, EndOfDeckChecksAndWarnings) {
    EXPECT_NE(readDeck(""), 0);
    EXPECT_EQ(error(), "No nodes found in input file");
    // The bar over zero lines was drawn and completed.
    EXPECT_EQ(log().front(), "[##################################################] 100 %");
    EXPECT_NE(readDeck("NODE, 1, 0, 0, 0\n"), 0);
    EXPECT_EQ(error(), "No elements found in input file");
    EXPECT_NE(readDeck(beamCantilever(1, "")), 0);
    EXPECT_EQ(error(), "No TASK type defined in input file");

    std::string unknown;
    for (int i = 0; i < 12; ++i) unknown += "SPRING" + std::to_string(i) + ", 1\n";
    ASSERT_EQ(readDeck(complete(unknown)), 0);
    const std::vector<std::string> l = log();
    std::vector<std::string> warnings;
    for (const std::string& x : l)
        if (x.rfind("WARNING: ", 0) == 0) warnings.push_back(x.substr(9));
    ASSERT_EQ(warnings.size(), 11u);
    EXPECT_EQ(warnings[0], "Limiting number of displayed warnings from 12");
    EXPECT_EQ(warnings[1], "Unsupported keyword SPRING0 found at line 1");
    EXPECT_EQ(warnings[10], "Unsupported keyword SPRING9 found at line 10");
}

// Includes resolve from the including file; a circle is found by the files'
// real paths (also through a link); one file may be included twice.
TEST_F(DeckReader, Includes) {
    write("a/deck.dat", "INCLUDE, inc/x.inc\nINCLUDE, inc/x.inc\n" + complete(""));
    write("a/inc/x.inc", "INCLUDE, y.inc\n");
    write("a/inc/y.inc", "RESULTS, DISPLACEMENT\n");
    EXPECT_EQ(readFile("a/deck.dat"), 0) << error();
    EXPECT_EQ(program->model.resultRequests.count(DISPLACEMENT), 1u);

    fs::create_directory_symlink(dir / "a" / "inc", dir / "link");
    write("a/inc/y.inc", "INCLUDE, ../../link/x.inc\n");
    EXPECT_NE(readFile("a/deck.dat"), 0);
    EXPECT_EQ(error(), "Recursive include of a/inc/../../link/x.inc");

    write("a/deck.dat", "INCLUDE, deck.dat\n");
    EXPECT_NE(readFile("a/deck.dat"), 0);
    EXPECT_EQ(error(), "Recursive include of a/deck.dat");

    write("a/deck.dat", "INCLUDE, " + (dir / "a" / "missing.inc").string() + "\n");
    EXPECT_NE(readFile("a/deck.dat"), 0);
    EXPECT_EQ(error(), "Problem opening " + (dir / "a" / "missing.inc").string() + ": No such file or directory");

    // Files saved with a UTF-8 byte-order mark, the deck and an included one:
    // the mark is not part of the first line.
    const std::string bom = "\xEF\xBB\xBF";
    write("a/deck.dat", bom + "INCLUDE, inc/x.inc\n" + complete(""));
    write("a/inc/x.inc", bom + "RESULTS, DISPLACEMENT\n");
    program->model.resultRequests.clear();
    EXPECT_EQ(readFile("a/deck.dat"), 0) << error();
    EXPECT_EQ(program->model.resultRequests.count(DISPLACEMENT), 1u);
    EXPECT_EQ(deckFiles((dir / "a" / "deck.dat").string()).names.size(), 2u);

    // The files a deck reads, as the program checks them against its outputs.
    write("a/deck.dat", "INCLUDE, inc/x.inc\nINCLUDE, inc/x.inc\n");
    write("a/inc/x.inc", "INCLUDE, y.inc\ninclude, ./y.inc\n");
    write("a/inc/y.inc", "INCLUDE, nowhere.inc\n");
    const DeckFileList files = deckFiles((dir / "a" / "deck.dat").string());
    const std::string root = dir.string();
    EXPECT_EQ(files.names, (std::vector<std::string>{root + "/a/deck.dat", root + "/a/inc/x.inc", root + "/a/inc/y.inc"}));
    ASSERT_EQ(files.ids.size(), 3u);
    FileId id;
    ASSERT_TRUE(fileIdOf((dir / "a" / "inc" / "y.inc").string(), id));
    EXPECT_EQ(files.ids[2], id);
    // A file the reader would refuse is not read by the scan either (a named
    // pipe would block it before the log is open).
    ASSERT_EQ(mkfifo((dir / "a" / "pipe.inc").c_str(), 0644), 0);
    write("a/deck.dat", "INCLUDE, pipe.inc\n");
    EXPECT_EQ(deckFiles((dir / "a" / "deck.dat").string()).names, std::vector<std::string>{root + "/a/deck.dat"});
}

// A line that holds a NUL byte is an error (the deck is binary or damaged),
// never read up to the NUL; a huge value is shown by its first characters.
TEST_F(DeckReader, DamagedLinesAndHugeValues) {
    const std::string model = beamCantilever(1, "");
    const std::string line = std::to_string(lines(model).size() + 1);
    const std::string huge(100000, '7');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("NODE, 99, 1\0junk, 0, 0", 22), "the line holds a NUL byte: the file is binary or damaged"},
        {std::string("\0", 1), "the line holds a NUL byte: the file is binary or damaged"},
        {"NODE, 99, " + huge + "x, 0, 0",
         "NODE value 2 \"" + std::string(200, '7') + "... (100001 characters)\" is not a number"},
        {"ELEMENT, 9, " + huge + ", 1, 1, 2, 3", "Element type " + std::string(200, '7') + "... (100000 characters) not supported"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_NE(readDeck(model + text + "\nTASK, LINEAR_STATIC\n"), 0);
        EXPECT_EQ(error(), "file deck.dat line " + line + " - " + message);
        EXPECT_EQ(program->model.nodeIndex.count(99), 0u);
    }
    ASSERT_EQ(readDeck(complete(huge + "X, 1\n")), 0);
    EXPECT_EQ(program->model.deferredWarnings,
              std::vector<std::string>{"Unsupported keyword " + std::string(200, '7') + "... (100001 characters) found at line 1"});
}
