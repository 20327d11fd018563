// Validation decks of the eigen analyses run through ZeltoSolver: the NAFEMS
// FV12 free plate, a simply supported plate in uniaxial compression and a
// ring under external pressure with and without the pressure load stiffness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EigenDecks.h"

using namespace zeltosolver::testing;

namespace {

class EigenValidation : public SolverFolder {
protected:
    int runDeck(const std::string& deck) {
        write("job.dat", deck);
        return run("job=job.dat --quiet").exitCode;
    }
    std::string log() const { return read("job.log"); }
};

}  // namespace

// NAFEMS FV12, free thin square plate: 10 m x 10 m x 0.05 m, E = 200 GPa,
// nu = 0.3, rho = 8000 kg/m^3, no support. Reference (NAFEMS, "The Standard
// NAFEMS Benchmarks", FV12): six rigid-body modes at 0, then 1.622, 2.360,
// 2.922, 4.233, 4.233 and 7.416 Hz. On 24 x 24 quadrilateral shells: the
// rigid-body modes near 0 without any warning, modes 7 to 9 within 1 %. The
// Kirchhoff quadrilateral with lumped mass converges from below to values
// about 1 % under the reference for modes 10 to 12 (4.190 and 7.355 Hz by
// Richardson extrapolation of 16, 24 and 32 elements a side), so those are
// held to 2 %.
TEST_F(EigenValidation, FreePlateNafemsFv12) {
    const PlateDeck plate{24, 24, 10.0, 10.0, 0.05};
    ASSERT_EQ(runDeck(plate.mesh("MATERIAL, 1, 200e9, 0.3, 8000\n") + "TASK, NATURAL_FREQUENCIES, 12, 0, 0\n"), 0)
        << log();
    EXPECT_TRUE(logLines(log(), "WARNING").empty()) << log();
    const ModeTable table(read("job.res"));
    ASSERT_EQ(table.frequencies.size(), 12u);
    for (int m = 0; m < 6; ++m) EXPECT_LT(std::fabs(table.frequencies[m]), 1e-3) << "rigid-body mode " << m + 1;
    const double reference[6] = {1.622, 2.360, 2.922, 4.233, 4.233, 7.416};
    for (int m = 6; m < 12; ++m) {
        const double tolerance = m < 9 ? 0.01 : 0.02;
        EXPECT_NEAR(table.frequencies[m], reference[m - 6], tolerance * reference[m - 6]) << "mode " << m + 1;
    }
}

// A simply supported square plate, 1000 x 1000 x 10 mm (E = 210000, nu =
// 0.3), compressed along x by N_x = 1 N/mm on the edge x = a: the critical
// load N_cr = k pi^2 D / b^2 with k = 4 for a / b = 1 (Timoshenko and Gere,
// Theory of Elastic Stability, 9.2), D = E t^3 / (12 (1 - nu^2)); within 2 %
// on 16 x 16 shells.
TEST_F(EigenValidation, SimplySupportedPlateInCompression) {
    const PlateDeck plate{16, 16, 1000.0, 1000.0, 10.0};
    std::string deck = plate.mesh("MATERIAL, 1, 210000, 0.3, 7.85e-9\n");
    for (int j = 0; j <= plate.ny; ++j)
        for (int i = 0; i <= plate.nx; ++i) {
            std::string dofs;
            if (i == 0 || j == 0 || i == plate.nx || j == plate.ny) dofs += ", 3";  // w = 0 on every edge
            if (i == 0) dofs = ", 1" + dofs;                                          // u = 0 along x = 0
            if (i == 0 && j == 0) dofs = ", 1, 2, 3";                                 // and v at one corner
            if (!dofs.empty()) deck += "CONSTRAINT, " + std::to_string(plate.node(i, j)) + dofs + "\n";
        }
    const double share = plate.b / plate.ny;
    for (int j = 0; j <= plate.ny; ++j)
        deck += "FORCE, 1, " + std::to_string(plate.node(plate.nx, j)) + ", " +
                fmt(-(j == 0 || j == plate.ny ? 0.5 : 1.0) * share) + ", 0, 0\n";
    deck += "TASK, LINEAR_BUCKLING, 1, 0, 0\n";
    ASSERT_EQ(runDeck(deck), 0) << log();
    const ModeTable table(read("job.res"));
    ASSERT_EQ(table.values.size(), 1u);
    const double D = 210000.0 * 1000.0 / (12.0 * (1.0 - 0.09));
    const double expected = 4.0 * kPi * kPi * D / (1000.0 * 1000.0);
    EXPECT_NEAR(table.values[0], expected, 0.02 * expected);
}

// A ring cut from a long tube, R = 1000, t = 10, 64 shells around and 50 wide,
// held in z and in the rotations about x and y (plane strain, so D = E t^3 /
// (12 (1 - nu^2))), under a unit external pressure: p_cr = 3 D / R^3 when the
// pressure follows the wall and 4 D / R^3 when it keeps its direction
// (Timoshenko and Gere, 7.4 and 7.5); within 3 %.
TEST_F(EigenValidation, RingUnderExternalPressure) {
    const int count = 64;
    const double R = 1000.0, w = 50.0;
    std::string deck = "MATERIAL, 1, 210000, 0.3, 7.85e-9\nPROPERTY, 1, SHELL_SECTION, 1, 10\n";
    auto id = [&](int i, int k) { return std::to_string(1 + 2 * (i % count) + k); };
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * kPi * i / count;
        for (int k = 0; k < 2; ++k)
            deck += "NODE, " + id(i, k) + ", " + fmt(R * std::cos(a)) + ", " + fmt(R * std::sin(a)) + ", " +
                    fmt(k * w) + "\n";
    }
    for (int i = 0; i < count; ++i) {
        // Counter-clockwise, then up: face 1 faces outwards, so a positive
        // pressure on it pushes in.
        deck += "ELEMENT, " + std::to_string(i + 1) + ", QUAD, 1, " + id(i, 0) + ", " + id(i + 1, 0) + ", " +
                id(i + 1, 1) + ", " + id(i, 1) + "\n";
        deck += "PRESSURE, 1, " + std::to_string(i + 1) + ", 1, 1\n";
    }
    // Rigid-body motion held where the n = 2 ovalisation does not move.
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 2; ++k) {
            std::string dofs = ", 3, 4, 5";
            if (i == 0 || i == count / 2) dofs = ", 2" + dofs;
            if (i == count / 4 || i == 3 * count / 4) dofs = ", 1" + dofs;
            deck += "CONSTRAINT, " + id(i, k) + dofs + "\n";
        }
    const double D = 210000.0 * 1000.0 / (12.0 * (1.0 - 0.09));
    for (const bool follower : {true, false}) {
        SCOPED_TRACE(follower ? "pressure load stiffness on" : "off");
        ASSERT_EQ(runDeck(deck + "PRESSURE_LOAD_STIFFNESS, " + (follower ? "ON" : "OFF") +
                          "\nTASK, LINEAR_BUCKLING, 1, 0, 0\n"),
                  0)
            << log();
        const ModeTable table(read("job.res"));
        ASSERT_EQ(table.values.size(), 1u);
        const double expected = (follower ? 3.0 : 4.0) * D / (R * R * R);
        EXPECT_NEAR(table.values[0], expected, 0.03 * expected);
    }
}
