// ZeltoSolver run end to end in a temporary folder: decks with answers known
// from outside our code, bad decks with their exit codes and log lines, and
// the outputs that must never overwrite a deck.
#include <gtest/gtest.h>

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
    EXPECT_FALSE(exists("cantilever.res.partial"));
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

// Three load sets in one deck: the dense solution, the sparse solution and
// each case run alone agree (the dense road reads each right-hand side as its
// own vector). Load sets 30, 10 and 20 are cases 3, 1 and 2 of the .res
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
    ASSERT_EQ(dense.displacement.size(), 3u);
    ASSERT_EQ(sparse.displacement.size(), 3u);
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
         "ERROR: Problem opening parts/none.inc"},
        {"element naming an undefined node", model + "ELEMENT, 5, BEAM, 1, 3, 99, 0, 0, 1\n" + kStatic, {}, 1,
         "ERROR: Element 5 references non-existing node ID 99"},
        {"refused option", model + "TRANSIENT_SCHEME, NEWMARK, 2\n" + kStatic, {}, 255,
         "ERROR: file deck.dat line " + next + " - TRANSIENT_SCHEME: the spectral radius should be within 0 to 1"},
        {"mechanism", pinned + kStatic, {}, 255,
         "ERROR: Matrix is singular: part of the structure can move freely (a rigid-body motion or a mechanism). "
         "Check that the constraints hold it in all six rigid-body directions and that all its parts are connected"},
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
}

// A results file that cannot be written in full (here the disk is full)
// fails the run; nothing half-written is left and the earlier results stay.
TEST_F(SolverRun, ResultsWriteFailureFailsTheRun) {
    write("full.dat", beamCantilever(2, "FORCE, 1, 3, 0, 0, 100\n") + kStatic);
    write("full.res", "earlier results\n");
    fs::create_symlink("/dev/full", dir / "full.res.partial");
    EXPECT_EQ(run("job=full.dat").exitCode, 255);
    EXPECT_TRUE(hasLine(read("full.log"), "ERROR: Problem writing results file full.res: No space left on device"))
        << read("full.log");
    EXPECT_EQ(read("full.res"), "earlier results\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "full.res.partial")));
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
