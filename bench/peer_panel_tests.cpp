// The panel generator of bench/peer_bench writes the same model for both
// solvers: a small panel (8 elements across a stringer pitch) solved by
// ZeltoSolver and by CalculiX (ccx) must give the same deflections within
// the difference of the element formulations at this mesh (ours converge
// from above, ccx's expanded bricks from below; 2.8 to 3.1 % here, 0.3 % at
// 16 elements), with the largest deflection at the same node, and our
// count of equations must be the one ZeltoSolver solves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "peer_panel.h"

namespace fs = std::filesystem;

namespace {

bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// The NUM_DOF header value of our results file, -1 if none.
long resultsDofs(const fs::path& res) {
    std::ifstream in(res);
    for (std::string key; in >> key;)
        if (key == "NUM_DOF") {
            long dofs = -1;
            in >> dofs;
            return dofs;
        }
    return -1;
}

TEST(PeerPanel, StaticDeflectionsAgreeWithCalculix) {
    std::string pattern = (fs::temp_directory_path() / "peer-panel-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    peer_panel::Panel panel;
    panel.n = 8;
    peer_panel::writeZeltoDeck((dir / "ours.dat").string(), panel, false);
    peer_panel::writeCcxDeck((dir / "theirs.inp").string(), panel, false);
    ASSERT_TRUE(runCommand("OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 '" + std::string(ZELTO_SOLVER_EXE) + "' 'job=" +
                           (dir / "ours.dat").string() + "' --quiet"))
        << "ZeltoSolver failed, see " << dir;
    ASSERT_TRUE(runCommand("cd '" + dir.string() +
                           "' && OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 ccx theirs > ccx.log 2>&1"))
        << "ccx failed, see " << dir;

    EXPECT_EQ(resultsDofs(dir / "ours.res"), panel.equations());
    const auto ours = peer_panel::zeltoDisplacements((dir / "ours.res").string());
    const auto theirs = peer_panel::ccxDisplacements((dir / "theirs.frd").string());
    ASSERT_EQ(ours.size(), static_cast<std::size_t>(panel.nodes()));
    ASSERT_EQ(theirs.size(), static_cast<std::size_t>(panel.nodes()));

    const auto [node, largest] = peer_panel::largestDeflection(ours);
    const auto [nodeCcx, largestCcx] = peer_panel::largestDeflection(theirs);
    EXPECT_EQ(node, nodeCcx);
    EXPECT_LT(largest, 0.0) << "the pressure pushes the skin towards -z";
    EXPECT_NEAR(largest / largestCcx, 1.0, 0.04);
    for (int probe : {panel.stringerProbe(), panel.skinProbe()}) {
        const double u = peer_panel::deflection(ours, probe), uc = peer_panel::deflection(theirs, probe);
        EXPECT_NEAR(u / uc, 1.0, 0.04) << "node " << probe << ": " << u << " against ccx " << uc;
    }
    // The skin between the stringers sags more than the stringer beside it.
    EXPECT_LT(peer_panel::deflection(ours, panel.skinProbe()), 1.1 * peer_panel::deflection(ours, panel.stringerProbe()));
    // A supported node: held in z by us; ccx gives the mean of its expanded
    // nodes (the stringer's lower edge included), a little off zero.
    const int rib = panel.id(4 * panel.n, 3 * panel.n);
    EXPECT_EQ(peer_panel::deflection(ours, rib), 0.0);
    EXPECT_LT(std::abs(peer_panel::deflection(theirs, rib)), 0.002 * std::abs(largestCcx));
    fs::remove_all(dir);
}

}  // namespace
