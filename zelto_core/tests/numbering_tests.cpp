// Equation numbering: element order, constraints, rigid and average
// multi-point constraints, their conflicts, long chains, and point masses on
// nodes whose rotations no element stiffens.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TestModels.h"

using namespace ZELTO;
using namespace ZELTO::testing;

namespace {

ZELTO_ERROR number(Zelto& z) {
    bool stopped = false;
    return z.preprocess(stopped);
}

// The equation form of a nodal DOF as (equation, coefficient) pairs.
std::vector<std::pair<int, double>> form(const Zelto& z, int node, int dof) {
    DependencyTerm scratch;
    const DependencyTerm* terms = nullptr;
    const int count = z.dofEquations(node, dof, scratch, terms);
    std::vector<std::pair<int, double>> out;
    for (int t = 0; t < count; ++t) out.emplace_back(terms[t].index, terms[t].coefficient);
    return out;
}

}  // namespace

TEST(Numbering, TwoTetrahedraFollowElementOrderWithoutRotations) {
    Zelto z;
    buildTwoTetras(z);
    ASSERT_EQ(number(z), ERR_NONE);
    EXPECT_EQ(z.numEquations, 15);
    EXPECT_EQ(z.getNumDofs(), 15);
    int expected = 0;
    for (int node : {0, 1, 2, 3, 4})
        for (int dof = 0; dof < 3; ++dof) EXPECT_EQ(eq(z, node, dof), expected++) << node << " " << dof;
    for (int node = 0; node < 5; ++node)
        for (int dof = 3; dof < 6; ++dof) EXPECT_EQ(eq(z, node, dof), -1);
    // The second element's equations: node 1, 4, 2, 3.
    const int second[12] = {3, 4, 5, 12, 13, 14, 6, 7, 8, 9, 10, 11};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(z.elements[1]->equations[k], second[k]);
    // Forms: an independent DOF is itself, an unused rotation has none.
    EXPECT_EQ(form(z, 4, 1), (std::vector<std::pair<int, double>>{{13, 1.0}}));
    EXPECT_TRUE(form(z, 4, 3).empty());
    EXPECT_TRUE(form(z, 5, 0).empty());  // outside the numbering
}

TEST(Numbering, ConstrainedDofsHaveNoEquation) {
    Zelto z;
    buildTwoTetras(z);
    z.addConstraint(0, 0);
    z.addConstraint(0, 0);  // twice counts twice in the summary line
    z.addConstraint(3, 2);
    RecordingCallback cb;
    z.setCallback(&cb, false);
    ASSERT_EQ(number(z), ERR_NONE);
    EXPECT_EQ(z.numEquations, 13);
    EXPECT_EQ(eq(z, 0, 0), -1);
    EXPECT_EQ(eq(z, 0, 1), 0);
    EXPECT_TRUE(form(z, 0, 0).empty());
    EXPECT_TRUE(cb.has("M:    Number of constrained DOFs       : 3"));
}

TEST(Numbering, RigidMasterWithoutElementIsNumberedAfterTheElements) {
    Zelto z;
    buildTwoTetras(z);
    const int master = addNode(z, 2, 3, 4);  // node 5, in no element
    const int slaves[1] = {0};
    z.addRigidMpc(master, slaves, 1, true);
    RecordingCallback cb;
    z.setCallback(&cb, false);
    ASSERT_EQ(number(z), ERR_NONE);
    // Node 0 follows the master: the elements number nodes 1 to 4 (12
    // equations), then the master's six DOFs follow.
    EXPECT_EQ(z.numEquations, 18);
    for (int dof = 0; dof < 6; ++dof) EXPECT_EQ(eq(z, master, dof), 12 + dof);
    EXPECT_EQ(eq(z, 1, 0), 0);
    // u_s = u_a + theta_a x d with d = x_s - x_a = (-2, -3, -4).
    using F = std::vector<std::pair<int, double>>;
    EXPECT_EQ(form(z, 0, 0), (F{{12, 1.0}, {16, -4.0}, {17, 3.0}}));
    EXPECT_EQ(form(z, 0, 1), (F{{13, 1.0}, {15, 4.0}, {17, -2.0}}));
    EXPECT_EQ(form(z, 0, 2), (F{{14, 1.0}, {15, -3.0}, {16, 2.0}}));
    EXPECT_EQ(form(z, 0, 4), (F{{16, 1.0}}));
    EXPECT_TRUE(cb.has("M:    Number of multi point constraints: 1"));
    EXPECT_TRUE(cb.has("M:    Number of DOFs in system         : 18"));
}

TEST(Numbering, RigidSlaveRotationsFollowOnlyWhenTied) {
    for (bool tie : {true, false}) {
        Zelto z;
        addSteelSolid(z);
        z.addShellProperty(0, 1.0f);
        buildTwoTetras(z);
        const int master = addNode(z, 2, 0, 0);
        const int slaves[1] = {4};
        z.addRigidMpc(master, slaves, 1, tie);
        ASSERT_EQ(number(z), ERR_NONE);
        // Slave 4's rotations are used by no element: tied, they are the
        // master's; free, they have no equation and take no part.
        if (tie)
            EXPECT_EQ(form(z, 4, 3), (std::vector<std::pair<int, double>>{{eq(z, master, 3), 1.0}}));
        else
            EXPECT_TRUE(form(z, 4, 3).empty());
    }
}

TEST(Numbering, AConstrainedRigidSlaveStaysFixedWithAWarning) {
    Zelto z;
    buildTwoTetras(z);
    const int master = addNode(z, 2, 0, 0);
    const int slaves[2] = {4, 3};
    z.addRigidMpc(master, slaves, 2, true);
    z.addConstraint(3, 1);
    RecordingCallback cb;
    z.setCallback(&cb, false);
    ASSERT_EQ(number(z), ERR_NONE);
    EXPECT_TRUE(form(z, 3, 1).empty());
    EXPECT_FALSE(form(z, 3, 0).empty());
    EXPECT_EQ(cb.of("W:"), std::vector<std::string>{
                               "1 DOFs of slave nodes of rigid multi point constraints are also constrained: the "
                               "constraint holds them and the rigid link does not act there; first: node 3 DOF 1 in "
                               "multi point constraint 0 (numbered from zero)"});
}

TEST(Numbering, ConflictsNameTheirMultiPointConstraints) {
    struct Case {
        const char* name;
        std::function<void(Zelto&)> add;
        ZELTO_ERROR code;
        std::string line;
        int mpc1, mpc2;
    };
    const std::vector<Case> cases = {
        {"node slave of two rigid MPCs",
         [](Zelto& z) {
             const int s0[2] = {1, 2}, s1[1] = {2};
             z.addRigidMpc(0, s0, 2, true);
             z.addRigidMpc(3, s1, 1, true);
         },
         ERR_NODE_DEPENDENT_IN_SEVERAL_MPCS,
         "Node is dependent in more than one MPC (slave node of rigid MPC or master node of average MPC): node 2 in "
         "multi point constraints 0 and 1 (numbered from zero). Let only one of them move it",
         1, 0},
        {"average MPC lists its master",
         [](Zelto& z) {
             const int s[3] = {1, 2, 0};
             z.addAverageMpc(0, s, 3, nullptr);
         },
         ERR_MASTER_NODE_IS_SLAVE,
         "Master node is also slave node in constraint: node 0 of multi point constraint 0 (numbered from zero). Take "
         "the master node out of the slave nodes",
         0, -1},
        {"average MPC weights sum to zero",
         [](Zelto& z) {
             const int s0[1] = {4};
             z.addRigidMpc(3, s0, 1, true);
             const int s[2] = {1, 2};
             const double w[2] = {1.0, -1.0};
             z.addAverageMpc(0, s, 2, w);
         },
         ERR_MPC_WEIGHT_SUM_NOT_POSITIVE,
         "Sum of weights of average MPC is not positive: multi point constraint 1 (numbered from zero). Give its slave "
         "nodes positive weights",
         1, -1},
        {"master node 9",
         [](Zelto& z) {
             const int s[1] = {1};
             z.addRigidMpc(9, s, 1, true);
         },
         ERR_CONSTRAINT_NODE_DOES_NOT_EXIST, "Constraint referenced non-existing node", -1, -1},
        {"slave node -1",
         [](Zelto& z) {
             const int s[2] = {1, -1};
             z.addRigidMpc(0, s, 2, true);
         },
         ERR_CONSTRAINT_SLAVE_NODE_DOES_NOT_EXIST, "Constraint referenced non-existing slave node", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zelto z;
        buildTwoTetras(z);
        c.add(z);
        RecordingCallback cb;
        z.setCallback(&cb, false);
        EXPECT_EQ(number(z), c.code);
        EXPECT_EQ(cb.of("E:"), std::vector<std::string>{c.line});
        int element = 0, mpc1 = 0, mpc2 = 0;
        z.getProblemIndices(&element, &mpc1, &mpc2);
        EXPECT_EQ(mpc1, c.mpc1);
        EXPECT_EQ(mpc2, c.mpc2);
        EXPECT_FALSE(z.dofsProcessed);
    }
}

TEST(Numbering, CircularDependencyIsFound) {
    // Rigid MPC 0 moves node 1 with node 0; average MPC 1 moves node 0 with
    // node 1.
    Zelto z;
    buildTwoTetras(z);
    const int one[1] = {1};
    z.addRigidMpc(0, one, 1, true);
    z.addAverageMpc(0, one, 1, nullptr);
    RecordingCallback cb;
    z.setCallback(&cb, false);
    EXPECT_EQ(number(z), ERR_CIRCULAR_MPC_DEPENDENCY);
    EXPECT_EQ(cb.of("E:"), std::vector<std::string>{
                               "MPCs depend on each other in a circle: multi point constraint 0 (numbered from zero) is "
                               "part of the circle. A node that a constraint moves (rigid: slave node, average: master "
                               "node) must not move a node of a constraint that moves it in turn"});
    int element = 0, mpc1 = 0, mpc2 = 0;
    z.getProblemIndices(&element, &mpc1, &mpc2);
    EXPECT_EQ(mpc1, 0);
    EXPECT_EQ(mpc2, -1);
}

TEST(Numbering, AverageMpcCollinearSlavesAndConstrainedMaster) {
    // Three collinear slaves: one warning, and the rotations across the line
    // are still coupled.
    {
        Zelto z;
        buildTwoTetras(z);
        const int master = addNode(z, 0.5f, 0.5f, 0.5f);
        const int a = addNode(z, 0, 0, 5), b = addNode(z, 1, 0, 5), c = addNode(z, 2, 0, 5);
        const int tetra[4] = {a, b, addNode(z, 0, 1, 5), addNode(z, 0, 0, 6)};
        z.addTetraElement(0, tetra);
        const int tetra2[4] = {b, c, addNode(z, 1, 1, 5), addNode(z, 1, 0, 6)};
        z.addTetraElement(0, tetra2);
        const int slaves[3] = {a, b, c};
        z.addAverageMpc(master, slaves, 3, nullptr);
        RecordingCallback cb;
        z.setCallback(&cb, false);
        ASSERT_EQ(number(z), ERR_NONE);
        EXPECT_EQ(cb.of("W:"), std::vector<std::string>{
                                   "Slave nodes of average MPC lie on one line (or there is only one): rotation of its "
                                   "master node around that line is not coupled, and moment applied around it is not "
                                   "carried"});
        EXPECT_TRUE(form(z, master, 3).empty());    // about the line (x): free of the slaves
        EXPECT_FALSE(form(z, master, 4).empty());   // across it: coupled
        EXPECT_FALSE(form(z, master, 5).empty());
    }
    // Equal weights, master at the centroid, master x constrained: all
    // coefficients are equal and the x translation of the slave with the
    // lowest node index is eliminated: u0x = -u1x - u2x - u4x.
    {
        Zelto z;
        buildTwoTetras(z);
        const int master = addNode(z, 0.5f, 0.5f, 0.25f);
        const int slaves[4] = {4, 2, 1, 0};
        z.addAverageMpc(master, slaves, 4, nullptr);
        z.addConstraint(master, 0);
        ASSERT_EQ(number(z), ERR_NONE);
        EXPECT_TRUE(form(z, master, 0).empty());
        using F = std::vector<std::pair<int, double>>;
        EXPECT_EQ(form(z, 0, 0), (F{{eq(z, 1, 0), -1.0}, {eq(z, 2, 0), -1.0}, {eq(z, 4, 0), -1.0}}));
        EXPECT_FALSE(form(z, master, 1).empty());
    }
    // One slave: the master follows its translation and its rotations stay 0.
    {
        Zelto z;
        buildTwoTetras(z);
        const int master = addNode(z, 3, 3, 3);
        const int slaves[1] = {4};
        z.addAverageMpc(master, slaves, 1, nullptr);
        ASSERT_EQ(number(z), ERR_NONE);
        EXPECT_EQ(form(z, master, 0), (std::vector<std::pair<int, double>>{{eq(z, 4, 0), 1.0}}));
        for (int dof = 3; dof < 6; ++dof) EXPECT_TRUE(form(z, master, dof).empty());
    }
}

TEST(Numbering, ALongChainOfMpcsResolvesWithoutDeepRecursion) {
    // Node k + 1 follows node k rigidly, k = 0 .. 99999: the last node's
    // translation along y carries the rotation of node 0 about z with the
    // full lever arm of the chain.
    constexpr int kLinks = 100000;
    Zelto z;
    z.addMaterial(kE, kNu, kRho);
    z.addPointMassProperty(1.0f, 1, 1, 1, 0, 0, 0);
    z.nodes.reserve(kLinks + 1);
    for (int k = 0; k <= kLinks; ++k) addNode(z, static_cast<float>(k), 0, 0);
    z.addPointMassElement(0, 0, nullptr);
    for (int k = 0; k < kLinks; ++k) {
        const int slave[1] = {k + 1};
        z.addRigidMpc(k, slave, 1, true);
    }
    ASSERT_EQ(number(z), ERR_NONE);
    EXPECT_EQ(z.numEquations, 6);
    using F = std::vector<std::pair<int, double>>;
    EXPECT_EQ(form(z, kLinks, 1), (F{{1, 1.0}, {5, static_cast<double>(kLinks)}}));
    EXPECT_EQ(form(z, kLinks, 0), (F{{0, 1.0}}));
    EXPECT_EQ(form(z, kLinks, 5), (F{{5, 1.0}}));
}

TEST(Numbering, PointMassRotationsWithoutStiffnessGetNoEquation) {
    // A point mass on a node of solid elements only: its rotations have no
    // stiffness, so they are held fixed instead of making the model singular.
    Zelto z;
    buildTwoTetras(z);
    z.addPointMassProperty(0.5f, 1, 1, 1, 0, 0, 0);
    z.addPointMassElement(1, 4, nullptr);
    z.addPointMassElement(1, 2, nullptr);
    for (int d = 0; d < 3; ++d) z.addConstraint(0, d);
    z.addConstraint(1, 1);
    z.addConstraint(1, 2);
    z.addConstraint(2, 2);
    RecordingCallback cb;
    z.setCallback(&cb, false);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    EXPECT_EQ(z.numEquations, 9);
    for (int dof = 3; dof < 6; ++dof) EXPECT_EQ(eq(z, 4, dof), -1);
    EXPECT_EQ(cb.of("W:"),
              std::vector<std::string>{"2 point masses sit on nodes whose rotations no element stiffens (for example "
                                       "nodes of solid elements only): those rotations are held fixed and the "
                                       "rotational inertia there is left out; first: node 4 (numbered from zero)"});
    // Every equation has stiffness: the diagonal of K is positive throughout.
    for (int i = 0; i < z.numEquations; ++i) {
        const int position = z.csrRowStart[static_cast<std::size_t>(i)] - 1;
        EXPECT_EQ(z.csrColumns[static_cast<std::size_t>(position)], i + 1);
        EXPECT_GT(z.stiffnessValues[static_cast<std::size_t>(position)], 0.0) << "equation " << i;
    }
}
