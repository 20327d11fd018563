// ZeltoSolver run end to end in a temporary folder: decks with answers known
// from outside our code, bad decks with their exit codes and log lines, and
// the outputs that must never overwrite a deck.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "SolverRun.h"
#include "TestDecks.h"

using namespace zeltosolver::testing;

namespace {

class SolverRun : public SolverFolder {};

const std::string kStatic = "TASK, LINEAR_STATIC\nRESULTS, DISPLACEMENT, MAX_ELEM_STRESS_VONMISES\n";

}  // namespace

// ---- Answers ---------------------------------------------------------------------------------

// Beam elements are exact at the nodes for an end load: tip deflection
// P L^3 / (3 E I) = 100 * 1000^3 / (3 * 210000 * 106666.67) = 1.4880952 mm,
// rotation -P L^2 / (2 E I) = -2.2321429e-3; root bending stress P L c / I = 18.75.
TEST_F(SolverRun, BeamCantileverGivesTheClosedForm) {
    write("cantilever.dat", beamCantilever(10, "FORCE, 1, 11, 0, 0, 100\n" + kStatic));
    const RunResult r = run("job=cantilever.dat");
    ASSERT_EQ(r.exitCode, 0) << read("cantilever.log");
    const std::string res = read("cantilever.res");
    const ResFile f(res);
    const double delta = 100.0 * 1e9 / (3 * 210000.0 * kBeamI);
    EXPECT_NEAR(f.displacement.at(1).at(11)[2], delta, 1e-5 * delta);
    EXPECT_NEAR(f.displacement.at(1).at(11)[4], -1.5 * delta / 1000.0, 1e-5 * delta / 1000.0);
    EXPECT_NEAR(f.vonMises.at(1).at(1), 100.0 * 1000.0 * 20.0 / kBeamI, 1e-4);
    // The row as written: ID in 12 columns, then six 12-column fields.
    EXPECT_TRUE(hasLine(res, "          11  0.00000E+00  0.00000E+00  1.48810E+00  0.00000E+00 -2.23214E-03  0.00000E+00"))
        << res;
    EXPECT_EQ(lines(res)[0], "ZELTO results file");
    EXPECT_EQ(lines(res)[7], "TASK LINEAR_STATIC");
    EXPECT_EQ(f.header.at("NUM_NODES"), "          11");
    EXPECT_EQ(f.header.at("NUM_DOF"), "          60");
    EXPECT_TRUE(strays("cantilever").empty());
}

// Ten hexahedra of 100 x 20 x 40: the incompatible-mode hexahedron on this
// mesh gives 1.472424 mm at the tip, as CalculiX 2.20's C3D8I does on the same
// mesh (same supports and loads; ccx run kept beside the issue). Beam theory,
// 1.4880952 mm, lies 1.1 % above: the root's held nodes stiffen the bar a
// little and the elements are long (aspect 5), which is the discretisation
// error this element allows here.
TEST_F(SolverRun, HexahedralCantileverAgreesWithCalculixAndBeamTheory) {
    std::string loads;
    for (int node : {11, 22, 33, 44}) loads += "FORCE, 1, " + std::to_string(node) + ", 0, 0, 25\n";
    write("hexa.dat", hexaCantilever(loads + kStatic));
    ASSERT_EQ(run("job=hexa.dat").exitCode, 0) << read("hexa.log");
    const ResFile f(read("hexa.res"));
    const double beam = 100.0 * 1e9 / (3 * 210000.0 * kBeamI);
    for (int node : {11, 22, 33, 44}) {
        EXPECT_NEAR(f.displacement.at(1).at(node)[2], 1.472424, 2e-5);
        EXPECT_NEAR(f.displacement.at(1).at(node)[2] / beam, 1.0, 0.015);
    }
}

// Ten quadrilateral shells in out-of-plane bending: with nu = 0 the strip is
// a beam and the deflection is P L^3 / (3 E I) = 10 * 1e9 / (3 * 210000 *
// 100 * 10^3 / 12) = 1.9047619 mm to float accuracy (the element represents
// the cubic deflection exactly). With nu = 0.3 the strip is a plate: its
// stiffness lies between E I (beam) and E I / (1 - nu^2) (plate, 1.7333 mm);
// a narrow strip stays near beam theory, within 1 %.
TEST_F(SolverRun, ShellCantileverGivesBeamTheory) {
    const double beam = 10.0 * 1e9 / (3 * 210000.0 * 100.0 * 1000.0 / 12.0);
    for (double nu : {0.0, 0.3}) {
        SCOPED_TRACE(nu);
        write("shell.dat", shellCantilever(nu));
        ASSERT_EQ(run("job=shell.dat").exitCode, 0) << read("shell.log");
        const ResFile f(read("shell.res"));
        for (int node : {11, 22}) {
            const double w = f.displacement.at(1).at(node)[2];
            if (nu == 0.0)
                EXPECT_NEAR(w, beam, 1e-5 * beam);
            else
                EXPECT_TRUE(w < beam && w > 0.99 * beam) << w;
        }
    }
}

// The seven-hexahedron patch loaded by the tractions of a uniform stress:
// every node moves as the linear field (plus the rigid rotation the supports
// impose) and every element's von Mises stress is that of sigma = 2000 normal
// and 400 shear: sqrt(3 (3 * 400^2)) = 1200 (MacNeal and Harder, 1985).
TEST_F(SolverRun, SolidPatchTestGivesTheExactStresses) {
    write("patch.dat", patchDeck());
    ASSERT_EQ(run("job=patch.dat").exitCode, 0) << read("patch.log");
    const ResFile f(read("patch.res"));
    for (int node = 1; node <= 16; ++node) {
        const auto exact = patchDisplacement(patchNodes()[static_cast<std::size_t>(node - 1)]);
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(f.displacement.at(1).at(node)[d], exact[d], 1e-8) << node;
    }
    ASSERT_EQ(f.vonMises.at(1).size(), 7u);
    for (const auto& [element, stress] : f.vonMises.at(1)) EXPECT_NEAR(stress, 1200.0, 1e-2) << element;
}

// Three load sets in one deck: the dense solution, the sparse solution, the
// iterative one and each case run alone agree (the dense road reads each
// right-hand side as its own vector). Load sets 30, 10 and 20 are cases 3, 1 and 2 of the .res
// (ascending ID).
TEST_F(SolverRun, ThreeLoadCasesAgreeDenseSparseAndAlone) {
    const std::vector<std::string> loads = {
        "FORCE, 10, 11, 0, 0, 25\nFORCE, 10, 22, 0, 0, 25\nFORCE, 10, 33, 0, 0, 25\nFORCE, 10, 44, 0, 0, 25\n",
        "FORCE, 20, 44, 0, -50, 0\nFORCE, 20, 33, 0, -50, 0\n",
        "FORCE, 30, 11, 300, 0, 0\nFORCE, 30, 33, 300, 0, 0\nFORCE, 30, 44, -100, 0, 0\n",
    };
    auto solve = [&](const std::string& storage, const std::string& which) {
        write("three.dat", hexaCantilever(which + "STORAGE_SYSTEM, " + storage + "\n" + kStatic));
        const RunResult r = run("job=three.dat --quiet");
        EXPECT_EQ(r.exitCode, 0) << read("three.log");
        return ResFile(read("three.res"));
    };
    const std::string all = loads[2] + loads[0] + loads[1];
    const ResFile dense = solve("DENSE", all), sparse = solve("SPARSE", all);
    const ResFile iterative = solve("ITERATIVE", all);
    EXPECT_NE(read("three.log").find("Solving iteratively (algebraic multigrid conjugate gradient)..."),
              std::string::npos);
    ASSERT_EQ(dense.displacement.size(), 3u);
    ASSERT_EQ(sparse.displacement.size(), 3u);
    ASSERT_EQ(iterative.displacement.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const ResFile alone = solve("DENSE", loads[static_cast<std::size_t>(c)]);
        double scale = 0.0;
        for (const auto& [node, row] : alone.displacement.at(1))
            for (double v : row) scale = std::max(scale, std::fabs(v));
        ASSERT_GT(scale, 0.0);
        for (const auto& [node, row] : alone.displacement.at(1))
            for (int d = 0; d < 6; ++d) {
                EXPECT_NEAR(dense.displacement.at(c + 1).at(node)[d], row[d], 1e-5 * scale) << node;
                EXPECT_NEAR(sparse.displacement.at(c + 1).at(node)[d], row[d], 1e-5 * scale) << node;
                EXPECT_NEAR(iterative.displacement.at(c + 1).at(node)[d], row[d], 1e-5 * scale) << node;
            }
    }
}

// ---- Bad decks ----------------------------------------------------------------------------------

// Each bad deck ends with its exit code (-1, shown as 255; the model's
// cross-reference errors 1, the logger's error code) and the exact error
// line in the log; an unknown keyword is a warning and the run goes on.
TEST_F(SolverRun, BadDecksGiveTheirExitCodeAndLogLine) {
    const std::string model = beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n");
    const std::string next = std::to_string(lines(model).size() + 1);  // the line after the model
    std::string pinned = model;  // held in translation only: free to turn about node 1
    pinned.replace(pinned.find("CONSTRAINT, 1, 1, 2, 3, 4, 5, 6"), 31, "CONSTRAINT, 1, 1, 2, 3");
    struct Case {
        const char* name;
        std::string deck;
        std::vector<std::pair<std::string, std::string>> includes;
        int exitCode;
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {"unknown keyword", "SPRING, 1, 2\n" + model + kStatic, {}, 0,
         "WARNING: Unsupported keyword SPRING found at line 1"},
        {"bad number", "NODE, 7, 1.5x, 0, 0\n" + model + kStatic, {}, 255,
         "ERROR: file deck.dat line 1 - NODE value 2 \"1.5x\" is not a number"},
        {"bad whole number", "NODE, 7a, 1, 0, 0\n" + model + kStatic, {}, 255,
         "ERROR: file deck.dat line 1 - NODE value 1 \"7a\" is not a whole number"},
        {"missing TASK", model, {}, 255, "ERROR: No TASK type defined in input file"},
        {"face 7", model + "PRESSURE, 1, 1, 7, 1.0\n" + kStatic, {}, 255,
         "ERROR: file deck.dat line " + next + " - Face ID must be between 1 and 6"},
        {"7-node hexahedron", model + "ELEMENT, 9, HEXA, 1, 1, 2, 3, 1, 2, 3, 1\n" + kStatic, {}, 255,
         "ERROR: file deck.dat line " + next + " - Insufficient nodes in element definition"},
        {"recursive include", "INCLUDE, parts/a.inc\n" + model + kStatic,
         {{"parts/a.inc", "INCLUDE, b.inc\n"}, {"parts/b.inc", "# b\nINCLUDE, ../parts/./a.inc\n"}}, 255,
         "ERROR: Recursive include of parts/../parts/a.inc"},
        {"include of a missing file", model + "INCLUDE, parts/none.inc\n" + kStatic, {}, 255,
         "ERROR: Problem opening parts/none.inc: No such file or directory"},
        {"element naming an undefined node", model + "ELEMENT, 5, BEAM, 1, 3, 99, 0, 0, 1\n" + kStatic, {}, 1,
         "ERROR: Element 5 references non-existing node ID 99"},
        {"refused option", model + "TRANSIENT_SCHEME, NEWMARK, 2\n" + kStatic, {}, 255,
         "ERROR: file deck.dat line " + next + " - TRANSIENT_SCHEME: the spectral radius should be within 0 to 1"},
        // Messages name what the deck wrote: IDs, not the solver's indices.
        {"tetrahedron on a shell property",
         model + "PROPERTY, 2, SHELL_SECTION, 1, 5\nNODE, 50, 0, 100, 0\nELEMENT, 9, TETRA, 2, 1, 2, 3, 50\n" + kStatic,
         {}, 1, "ERROR: Element 9 should reference solid section property"},
        {"quadrilateral on a beam property", model + "NODE, 50, 0, 100, 0\nELEMENT, 9, QUAD, 1, 1, 2, 3, 50\n" + kStatic,
         {}, 1, "ERROR: Element 9 should reference shell section property"},
        {"slave listed twice", model + "MPC_RIGID, 2, 3, 3\n" + kStatic, {}, 255,
         "ERROR: file deck.dat line " + next + " - Slave node ID 3 is listed more than once"},
        {"node moved by two MPCs", model + "NODE, 50, 0, 100, 0\nMPC_RIGID, 2, 3\nMPC_RIGID, 50, 3\n" + kStatic, {},
         255, "ERROR: The multi point constraints concerned are those with master node IDs 2 and 50"},
        {"mechanism", pinned + kStatic, {}, 255,
         "ERROR: Matrix is singular: part of the structure can move freely (a rigid-body motion or a mechanism). "
         "Check that the constraints hold it in all six rigid-body directions and that all its parts are connected. "
         "The part with node ID 1 is free to turn about x, y and z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("deck.dat", c.deck);
        for (const auto& [name, text] : c.includes) write(name, text);
        const RunResult r = run("job=deck.dat --quiet");
        EXPECT_EQ(r.exitCode, c.exitCode);
        const std::string log = read("deck.log");
        EXPECT_TRUE(hasLine(log, c.logLine)) << log;
        // A failed run leaves no results file.
        EXPECT_EQ(exists("deck.res"), c.exitCode == 0);
        fs::remove(dir / "deck.res");
    }
}

// Includes are found from the folder of the file that names them, whatever
// the working folder; the same file included twice, not in a circle, is read
// twice; errors in an included file name that file.
TEST_F(SolverRun, IncludesResolveFromTheIncludingFile) {
    write("job/deck.dat", "INCLUDE, parts/model.inc\nINCLUDE, parts/options.inc\nINCLUDE, ./parts/options.inc\n" + kStatic);
    write("job/parts/model.inc", beamCantilever(2, "INCLUDE, loads/tip.inc\n"));
    write("job/parts/loads/tip.inc", "FORCE, 1, 3, 0, 0, 100\n");
    write("job/parts/options.inc", "STORAGE_SYSTEM, DENSE\n");
    const RunResult r = run("job=job/deck.dat");
    ASSERT_EQ(r.exitCode, 0) << read("job/deck.log");
    EXPECT_TRUE(exists("job/deck.res"));
    const ResFile f(read("job/deck.res"));
    const double delta = 100.0 * 1e9 / (3 * 210000.0 * kBeamI);
    EXPECT_NEAR(f.displacement.at(1).at(3)[2], delta, 1e-5 * delta);

    write("job/parts/loads/tip.inc", "FORCE, 1, 3, 0, 0, abc\n");
    EXPECT_EQ(run("job=job/deck.dat").exitCode, 255);
    EXPECT_TRUE(hasLine(read("job/deck.log"), "ERROR: file job/parts/loads/tip.inc line 1 - FORCE value 5 \"abc\" is not a number"))
        << read("job/deck.log");
}

// ---- Outputs and failures --------------------------------------------------------------------------

// A deck whose name makes the log or the results file its own path is refused
// before anything is written, also for an included file; the deck is intact.
TEST_F(SolverRun, OutputsNeverOverwriteADeck) {
    const std::string deck = beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n") + kStatic;
    for (const char* name : {"run.log", "run.res"}) {
        SCOPED_TRACE(name);
        write(name, deck);
        const RunResult r = run(std::string("job=") + name);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
        EXPECT_EQ(read(name), deck);
        fs::remove(dir / name);
    }
    fs::create_directory(dir / "sub");
    write("job.dat", "INCLUDE, sub/../job.res\n");
    write("job.res", deck);
    EXPECT_EQ(run("job=job.dat").exitCode, 255);
    EXPECT_EQ(read("job.res"), deck);
    EXPECT_FALSE(exists("job.log"));

    // A second name of the deck (a hard link) at the log or results path: the
    // paths differ, the file is the same.
    for (const char* output : {"h.log", "h.res"}) {
        SCOPED_TRACE(output);
        write("h.dat", deck);
        fs::create_hard_link(dir / "h.dat", dir / output);
        const RunResult r = run("job=h.dat --quiet");
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_NE(r.err.find(std::string("the output file ") + output + " is the input file"), std::string::npos) << r.err;
        EXPECT_EQ(read("h.dat"), deck);
        fs::remove(dir / output);
    }
}

// Links and files left at the outputs' places are never written through: a
// link at the log or results path is replaced by the new file, its target
// untouched, and a stale link beside the results is not used.
TEST_F(SolverRun, LinksAtTheOutputsAreReplacedNotWrittenThrough) {
    write("j.dat", beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n") + kStatic);
    write("mine.txt", "keep me\n");
    write("also-mine.txt", "keep me too\n");
    fs::create_symlink("mine.txt", dir / "j.log");
    fs::create_symlink("also-mine.txt", dir / "j.res");
    fs::create_symlink("mine.txt", dir / "j.res.partial");
    ASSERT_EQ(run("job=j.dat --quiet").exitCode, 0) << read("j.log");
    EXPECT_EQ(read("mine.txt"), "keep me\n");
    EXPECT_EQ(read("also-mine.txt"), "keep me too\n");
    for (const char* output : {"j.log", "j.res"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / output))) << output;
    }
    EXPECT_TRUE(hasLine(read("j.log"), "Done"));
    EXPECT_EQ(lines(read("j.res"))[0], "ZELTO results file");
    EXPECT_TRUE(fs::is_symlink(dir / "j.res.partial"));
}

// A read-only results file is refused before the analysis, naming the file;
// it keeps its contents.
TEST_F(SolverRun, ReadOnlyResultsAreRefusedBeforeTheAnalysis) {
    write("r.dat", beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n") + kStatic);
    write("r.res", "earlier results\n");
    fs::permissions(dir / "r.res", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RunResult r = run("job=r.dat --quiet");
    EXPECT_EQ(r.exitCode, 255);
    const std::string log = read("r.log");
    EXPECT_TRUE(hasLine(log, "ERROR: The results file cannot be written: r.res is read-only: make it writable or remove "
                             "it to have it replaced"))
        << log;
    EXPECT_FALSE(hasLine(log, "Running linear static analysis"));
    EXPECT_EQ(read("r.res"), "earlier results\n");
    EXPECT_TRUE(strays("r").empty());
}

// A console closed before the end (the program's output piped into a reader
// that has gone, as `| head -c 100` leaves it) does not end the analysis.
TEST_F(SolverRun, AClosedConsoleDoesNotEndTheRun) {
    write("b.dat", beamCantilever(10, "FORCE, 1, 11, 0, 0, 100\n") + kStatic);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);  // the reader is gone before the first line
    const SpawnResult r = spawn({"job=b.dat"}, pipeEnds[1]);
    close(pipeEnds[1]);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(hasLine(read("b.log"), "Linear static analysis completed")) << read("b.log");
    ASSERT_TRUE(exists("b.res"));
    EXPECT_NEAR(ResFile(read("b.res")).displacement.at(1).at(11)[2], 100.0 * 1e9 / (3 * 210000.0 * kBeamI), 1e-4);
}

// A tip force of 1e20 on the cantilever: the root stress P L c / I =
// 1e20 * 1000 * 20 / 106666.67 = 1.875e19 is finite in single precision,
// though its square is not.
TEST_F(SolverRun, LargeFiniteStressesAreWrittenAsTheyAre) {
    write("t.dat", beamCantilever(2, "FORCE, 1, 3, 0, 0, 1e20\n") + kStatic);
    ASSERT_EQ(run("job=t.dat --quiet").exitCode, 0) << read("t.log");
    const ResFile f(read("t.res"));
    EXPECT_NEAR(f.vonMises.at(1).at(1), 1.875e19, 1e-5 * 1.875e19);
    EXPECT_NEAR(f.vonMises.at(1).at(2), 0.9375e19, 1e-5 * 0.9375e19);
}

// An analysis whose solution overflows (a modulus far too small, a node far
// too far away) is an error that says so; no results file is written.
TEST_F(SolverRun, ResultsThatAreNotFiniteAreAnError) {
    const std::string deck = beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n") + kStatic;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"modulus 1e-38", std::string(deck).replace(deck.find("210000"), 6, "1e-38")},
        {"node at 3e38", std::string(deck).replace(deck.find("NODE, 3, 1000"), 13, "NODE, 3, 3e38")},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        write("n.dat", text);
        EXPECT_EQ(run("job=n.dat --quiet").exitCode, 255);
        const std::string log = read("n.log");
        EXPECT_NE(log.find("ERROR: Problem running system solver: the solution holds a value that is not a finite "
                           "number or lies beyond the range of the results"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(exists("n.res"));
        EXPECT_TRUE(strays("n").empty());
    }
}

// Includes that would crash or hang a reader: a chain of 7000 nested files
// (read without recursion), a device that never ends, a named pipe that
// never gives a line, a folder, and thirty files that each include the next
// twice (a billion files; refused at the bound of includes).
TEST_F(SolverRun, IncludesThatWouldNeverEnd) {
    const std::string model = beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n") + kStatic;
    for (int i = 0; i < 7000; ++i) write("chain/c" + std::to_string(i) + ".inc", "INCLUDE, c" + std::to_string(i + 1) + ".inc\n");
    write("chain/c7000.inc", model);
    for (int i = 0; i < 30; ++i)
        write("twice/t" + std::to_string(i) + ".inc",
              "INCLUDE, t" + std::to_string(i + 1) + ".inc\nINCLUDE, t" + std::to_string(i + 1) + ".inc\n");
    write("twice/t30.inc", "");
    ASSERT_EQ(mkfifo((dir / "pipe.inc").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.inc");
    struct Case {
        const char* name;
        std::string include;
        int exitCode;
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {"7000 nested files", "chain/c0.inc", 0, "Linear static analysis completed"},
        {"/dev/zero", "/dev/zero", 255,
         "ERROR: Problem opening /dev/zero: it is not a regular file (a device, a pipe or a socket)"},
        {"named pipe", "pipe.inc", 255,
         "ERROR: Problem opening pipe.inc: it is not a regular file (a device, a pipe or a socket)"},
        {"folder", "folder.inc", 255, "ERROR: Problem opening folder.inc: it is a folder"},
        {"each file twice", "twice/t0.inc", 255,
         "ERROR: file twice/t29.inc line 1 - INCLUDE of twice/t30.inc: the deck includes files more than 100000 "
         "times in all (a file included twice counts twice); a file that includes another more than once "
         "multiplies the deck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("deck.dat", "INCLUDE, " + c.include + "\n");
        EXPECT_EQ(run("job=deck.dat --quiet").exitCode, c.exitCode);
        EXPECT_TRUE(hasLine(read("deck.log"), c.logLine)) << read("deck.log");
    }
}

// A line of many megabytes (here 30 million commas) is refused with a message
// that shows a few hundred characters of it, and read in memory of a small
// multiple of its length (a field each as a string of its own took 44 times).
TEST_F(SolverRun, AHugeLineIsRefusedInBoundedMemory) {
    const std::size_t length = 30'000'000;
    write("small.dat", beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n") + kStatic);
    const int devNull = open("/dev/null", O_WRONLY);
    const SpawnResult small = spawn({"job=small.dat"}, devNull);
    ASSERT_EQ(small.exitCode, 0);
    write("huge.dat", "FORCE" + std::string(length, ',') + "\n");
    const SpawnResult huge = spawn({"job=huge.dat"}, devNull);
    close(devNull);
    EXPECT_EQ(huge.exitCode, 255);
    const std::vector<std::string> log = lines(read("huge.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "ERROR: file huge.dat line 1 - FORCE parameter should have between three and eight values");
    write("huge.dat", std::string(length, 'X') + "\n");
    EXPECT_EQ(run("job=huge.dat --quiet").exitCode, 255);
    EXPECT_EQ(lines(read("huge.log")).back(),
              "ERROR: file huge.dat line 1 - No value given for parameter " + std::string(200, 'X') + "... (" +
                  std::to_string(length) + " characters)");
    // Eight bytes per character of the line above a small run's peak (not
    // under the address sanitizer, whose shadow and quarantine take their own).
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(huge.peakKilobytes, small.peakKilobytes + static_cast<long>(8 * length / 1024))
        << small.peakKilobytes << " kB for a small deck";
#endif
}

// A results file that cannot be written in full (here the file size limit is
// below it, as a full disk would be) fails the run; nothing half-written is
// left and the earlier results stay.
TEST_F(SolverRun, ResultsWriteFailureFailsTheRun) {
    write("full.dat", beamCantilever(1000, "FORCE, 1, 1001, 0, 0, 100\n") + kStatic);
    write("full.res", "earlier results\n");
    // 40 blocks (20 or 40 kB) hold the log but not the results of 1001 nodes
    // (about 116 kB);
    // a write beyond the limit fails with "File too large" instead of ending
    // the program.
    const std::string command = "cd '" + dir.string() + "' && sh -c \"trap '' XFSZ; ulimit -f 40; exec '" +
                                ZELTO_SOLVER_EXE + "' job=full.dat --quiet\" 2> stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_NE(read("stderr.txt").find("ERROR: Problem writing results file full.res: File too large"), std::string::npos)
        << read("stderr.txt");
    EXPECT_EQ(read("full.res"), "earlier results\n");
    EXPECT_TRUE(strays("full").empty());
}

// Loads a task leaves out are named in a warning.
TEST_F(SolverRun, IgnoredLoadsAreWarnedAbout) {
    write("d.dat", beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\nTIME_FORCE, 3, 3, 0, 0, 1, 10\n") + kStatic);
    ASSERT_EQ(run("job=d.dat").exitCode, 0);
    EXPECT_TRUE(hasLine(read("d.log"), "WARNING: 1 TIME_FORCE line is ignored by a LINEAR_STATIC analysis"))
        << read("d.log");
}

// A log file that cannot be opened is reported on standard error; nothing is read.
TEST_F(SolverRun, LogFileThatCannotBeOpened) {
    write("d.dat", beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n") + kStatic);
    fs::create_directory(dir / "d.log");  // a folder where the log would go
    const RunResult r = run("job=d.dat");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("ERROR: Problem opening log file for writing"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("d.res"));
}

// The bundled examples run as they are.
TEST_F(SolverRun, ExamplesRun) {
    for (const char* name : {"cantilever_beam.dat", "stiffened_plate.dat", "stiffened_plate_mesh.inc"})
        fs::copy_file(fs::path(EXAMPLES_DIR) / name, dir / name);
    ASSERT_EQ(run("job=cantilever_beam.dat").exitCode, 0) << read("cantilever_beam.log");
    EXPECT_NEAR(ResFile(read("cantilever_beam.res")).displacement.at(1).at(11)[2], 1.48810, 1e-5);
    ASSERT_EQ(run("job=stiffened_plate.dat").exitCode, 0) << read("stiffened_plate.log");
    // The middle stringer's end against the cantilever estimate of the whole
    // section, q L^4 / (8 E I) = 3.85 mm (see the deck): the plate is stiffer by some %.
    const double w = ResFile(read("stiffened_plate.res")).displacement.at(1).at(65)[2];
    EXPECT_LT(w, -0.85 * 3.85);
    EXPECT_GT(w, -3.85);
}
