// Natural frequencies and linear buckling decks run through ZeltoSolver:
// closed-form beam frequencies and Euler loads, sparse against dense storage,
// the three roads of the mode search, reversed loads and the error paths with
// their log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EigenDecks.h"

using namespace zeltosolver::testing;

namespace {

class EigenRun : public SolverFolder {
protected:
    // Runs `deck` as job "job"; returns the exit code.
    int runDeck(const std::string& deck) {
        write("job.dat", deck);
        return run("job=job.dat --quiet").exitCode;
    }
    std::string log() const { return read("job.log"); }
    ModeTable modes() const { return ModeTable(read("job.res")); }
};

const std::string kClamped = "CONSTRAINT, 1, 1, 2, 6\n";  // with 3, 4, 5 of every node: fully clamped
const std::string kPinned = "CONSTRAINT, 1, 1, 2\nCONSTRAINT, 11, 2\n";

// Cantilever frequencies beta_i^2 / (2 pi L^2) sqrt(E I / (rho A)) with
// beta_i L = 1.87510, 4.69409, 7.85476 (clamped-free Euler-Bernoulli beam).
std::vector<double> cantileverFrequencies() {
    const double c = beamBendingSpeed() / (2.0 * kPi * 1000.0 * 1000.0);
    return {1.87510 * 1.87510 * c, 4.69409 * 4.69409 * c, 7.85476 * 7.85476 * c};
}

}  // namespace

// 20 elements: f1, f2, f3 within 0.5 % of the closed form with both storages,
// which agree with each other to the results file's six digits; the EIGENVALUE
// of each mode is (2 pi f)^2, and the mode shapes are written when asked for.
TEST_F(EigenRun, CantileverFrequenciesGiveTheClosedForm) {
    const std::vector<double> expected = cantileverFrequencies();
    std::vector<double> found[2];
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s == 0 ? "sparse" : "dense");
        const std::string storage = s == 0 ? "SPARSE" : "DENSE";
        ASSERT_EQ(runDeck(planarBeam(20, kClamped,
                                     "STORAGE_SYSTEM, " + storage +
                                         "\nTASK, NATURAL_FREQUENCIES, 3, 0, 0\nRESULTS, EIGENVECTOR\n")),
                  0)
            << log();
        const ModeTable table = modes();
        ASSERT_EQ(table.numModes, 3);
        ASSERT_EQ(table.frequencies.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(table.frequencies[i], expected[i], 0.005 * expected[i]) << "mode " << i + 1;
            const double omega = 2.0 * kPi * table.frequencies[i];
            EXPECT_NEAR(table.values[i], omega * omega, 2e-5 * omega * omega);
        }
        found[s] = table.frequencies;
        const std::string res = read("job.res");
        EXPECT_TRUE(hasLine(res, "TASK NATURAL_FREQUENCIES"));
        EXPECT_NE(res.find("EIGENVECTOR"), std::string::npos);
        EXPECT_TRUE(logLines(log(), "WARNING").empty());
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(found[1][i], found[0][i], 2e-5 * found[0][i]);
}

// The roads of the sparse search through the deck's TASK values, each giving
// the closed-form modes in its limits (16.7, 104.7, 293.2 Hz): count only
// (0 modes up to 300 Hz), search (3 lowest, no upper limit), direct (3 up to
// 200 Hz).
TEST_F(EigenRun, RoadsOfTheModeSearch) {
    const std::vector<double> expected = cantileverFrequencies();
    struct Case {
        const char* name;
        const char* task;
        std::size_t count;
        const char* line;  // in the log; null: neither road line
    };
    const std::vector<Case> cases = {
        {"count only", "0, 0, 300", 3, "Counting modes within frequency limits..."},
        {"search", "3, 0, 0", 3, "Searching for frequency range of 3 lowest modes..."},
        {"direct", "3, 0, 200", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runDeck(planarBeam(20, kClamped, std::string("TASK, NATURAL_FREQUENCIES, ") + c.task + "\n")), 0)
            << log();
        const ModeTable table = modes();
        ASSERT_EQ(table.frequencies.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) EXPECT_NEAR(table.frequencies[i], expected[i], 0.005 * expected[i]);
        const std::string text = log();
        if (c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos);
        } else {
            EXPECT_EQ(text.find("Modes within "), std::string::npos);
        }
    }
}

// Euler loads of a column of 10 elements under a unit compressive force:
// pinned-pinned pi^2 E I / L^2 and fixed-free pi^2 E I / (4 L^2), within
// 0.5 %; the preload (DISPLACEMENT) shortens the column by P L / (E A).
TEST_F(EigenRun, EulerColumns) {
    struct Case {
        const char* name;
        std::string supports;
        double expected;
    };
    const std::vector<Case> cases = {{"pinned-pinned", kPinned, beamEuler()},
                                     {"fixed-free", kClamped, beamEuler() / 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runDeck(planarBeam(10, c.supports,
                                     "FORCE, 1, 11, -1, 0, 0\nTASK, LINEAR_BUCKLING, 2, 0, 1e6\n"
                                     "RESULTS, DISPLACEMENT\n")),
                  0)
            << log();
        const ModeTable table = modes();
        ASSERT_GE(table.values.size(), 1u);
        EXPECT_NEAR(table.values[0], c.expected, 0.005 * c.expected);
        EXPECT_TRUE(table.frequencies.empty());
        const ResFile res(read("job.res"));
        const double shortening = 1000.0 / (210000.0 * kBeamArea);
        EXPECT_NEAR(res.displacement.at(0).at(11)[0], -shortening, 1e-4 * shortening);
    }
}

// Tension only: no buckling factor between 0 and 10 (44 with its detail, exit
// -1); with the limits -1e5 .. 0 the reversed-load factor -pi^2 E I / L^2.
TEST_F(EigenRun, TensionAndReversedLoads) {
    EXPECT_NE(runDeck(planarBeam(10, kPinned, "FORCE, 1, 11, 1, 0, 0\nTASK, LINEAR_BUCKLING, 3\n")), 0);
    EXPECT_NE(log().find("ERROR: No eigenvalues found within search interval: no buckling mode lies between the "
                         "buckling factors 0 and 10, the lowest buckling factor is outside. Raise the upper limit, or "
                         "set it to 0 to get the lowest modes"),
              std::string::npos)
        << log();
    EXPECT_FALSE(exists("job.res"));

    ASSERT_EQ(runDeck(planarBeam(10, kPinned, "FORCE, 1, 11, 1, 0, 0\nTASK, LINEAR_BUCKLING, 2, -1e5, 0\n")), 0)
        << log();
    const ModeTable table = modes();
    ASSERT_EQ(table.values.size(), 1u);
    EXPECT_NEAR(table.values[0], -beamEuler(), 0.005 * beamEuler());
}

// Option errors of the two analyses: exit code -1 (255) and the solver's
// error line in the log.
TEST_F(EigenRun, ErrorPaths) {
    struct Case {
        const char* name;
        std::string tail;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"48", "TASK, NATURAL_FREQUENCIES, 3, 50, 50\n", "ERROR: Upper frequency should be greater than lower frequency"},
        {"50", "TASK, NATURAL_FREQUENCIES, 0, 0, 0\n",
         "ERROR: Either number of modes or upper frequency limit should be given"},
        {"44", "TASK, NATURAL_FREQUENCIES, 0, 1e6, 1.1e6\n",
         "ERROR: No eigenvalues found within search interval: no natural frequency lies between 1e+06 and 1.1e+06 Hz. "
         "Raise the upper frequency limit, or set it to 0 to get the lowest modes"},
        {"49", "FORCE, 1, 11, -1, 0, 0\nTASK, LINEAR_BUCKLING, 3, 5, 5\n",
         "ERROR: Upper eigenvalue should be greater than lower eigenvalue"},
        {"50 buckling", "FORCE, 1, 11, -1, 0, 0\nTASK, LINEAR_BUCKLING, 0, 0, 0\n",
         "ERROR: Either number of modes or upper eigenvalue limit should be given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runDeck(planarBeam(10, kClamped, c.tail)), 255);
        EXPECT_NE(log().find(c.error), std::string::npos) << log();
    }
}
