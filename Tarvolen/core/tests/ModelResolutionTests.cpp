// Resolution of the definition records into nodes, masks, forces, weights and
// material axes. Expected values are closed forms written beside each case;
// material stability is checked against LAPACK's Cholesky factorisation of the
// compliance matrix.
#include <gtest/gtest.h>

#include <lapacke.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "document/ModelResolution.h"
#include "document/ProjectData.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Materials -----------------------------------------------------------------

// Positive definiteness of the normal-stress compliance block, as LAPACK's
// Cholesky factorisation decides it (with positive shear moduli the shear
// block is positive definite on its own).
bool ComplianceIsPositiveDefinite(const double c[9]) {
    const double e1 = c[0], e2 = c[1], e3 = c[2], nu12 = c[3], nu13 = c[4], nu23 = c[5];
    double s[9] = {1 / e1, -nu12 / e1, -nu13 / e1,  //
                   -nu12 / e1, 1 / e2, -nu23 / e2,  //
                   -nu13 / e1, -nu23 / e2, 1 / e3};
    return LAPACKE_dpotrf(LAPACK_ROW_MAJOR, 'U', 3, s, 3) == 0 && c[6] > 0 && c[7] > 0 && c[8] > 0;
}

TEST(MaterialStability, TheEdgeCasesOfTheThreeTests) {
    const double g = 70000.0 / 2.6;
    struct Case {
        const char* what;
        double c[9];
        bool stable;
    } cases[] = {
        {"isotropic", {70000, 70000, 70000, 0.3, 0.3, 0.3, g, g, g}, true},
        {"nu12 = 1.1 with E1 = E2 fails the second test", {70000, 70000, 70000, 1.1, 0.3, 0.3, g, g, g}, false},
        {"nu12 = 0.9, nu13 = nu23 = 0.3 passes the second and fails the third",
         {70000, 70000, 70000, 0.9, 0.3, 0.3, g, g, g},
         false},
        {"zero E2", {70000, 0, 70000, 0.3, 0.3, 0.3, g, g, g}, false},
        {"zero G13", {70000, 70000, 70000, 0.3, 0.3, 0.3, g, 0, g}, false},
        {"negative E3", {70000, 70000, -1, 0.3, 0.3, 0.3, g, g, g}, false},
        {"NaN nu23", {70000, 70000, 70000, 0.3, 0.3, kNaN, g, g, g}, false},
        {"NaN E1", {kNaN, 70000, 70000, 0.3, 0.3, 0.3, g, g, g}, false},
        // Carbon/epoxy ply (T300/5208, Tsai and Hahn): E1 181 GPa, E2 = E3 10.3 GPa,
        // nu12 = nu13 0.28, nu23 0.4, G12 = G13 7.17 GPa, G23 = E2 / 2.8.
        {"carbon/epoxy ply", {181000, 10300, 10300, 0.28, 0.28, 0.4, 7170, 7170, 10300 / 2.8}, true},
        {"ply with nu23 = 1.1", {181000, 10300, 10300, 0.28, 0.28, 1.1, 7170, 7170, 3000}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOrthotropicMaterialStable(c.c), c.stable) << c.what;
}

TEST(MaterialStability, AgreesWithTheCholeskyFactorisationOfTheCompliance) {
    // A grid of Poisson's ratios and modulus ratios, away from the stability
    // boundary by more than rounding.
    int checked = 0;
    for (double e2 : {0.05, 1.0, 3.0})
        for (double nu12 : {-0.9, -0.3, 0.0, 0.3, 0.7, 1.3, 2.5})
            for (double nu13 : {-0.6, 0.1, 0.45, 0.8})
                for (double nu23 : {-0.5, 0.2, 0.49, 0.95, 1.6}) {
                    const double c[9] = {1.0, e2, 0.7, nu12, nu13, nu23, 0.4, 0.4, 0.3};
                    const double nu21 = nu12 * e2, nu31 = nu13 * 0.7, nu32 = nu23 * 0.7 / e2;
                    const double det = 1 - nu12 * nu21 - nu23 * nu32 - nu13 * nu31 - 2 * nu21 * nu32 * nu13;
                    if (std::fabs(det) < 1e-9 || std::fabs(1 - nu12 * nu21) < 1e-9) continue;
                    EXPECT_EQ(IsOrthotropicMaterialStable(c), ComplianceIsPositiveDefinite(c))
                        << e2 << " " << nu12 << " " << nu13 << " " << nu23;
                    ++checked;
                }
    EXPECT_GT(checked, 300);
}

TEST(MaterialStiffness, DiagonalIsotropicAndSingularStiffness) {
    double out[9];
    const double diagonal[6] = {3.0, 0.0, 5.0, 0.0, 0.0, 7.0};  // D1111, D1122, D2222, D1133, D2233, D3333
    ASSERT_TRUE(EngineeringConstantsFromStiffness(diagonal, 1, 2, 3, out));
    const double expectedDiagonal[9] = {3, 5, 7, 0, 0, 0, 1, 2, 3};
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(out[k], expectedDiagonal[k]) << k;

    // Isotropic stiffness from E and nu by Lame's constants: D1111 = lambda + 2 mu,
    // D1122 = lambda; its normal block inverts to 1/E on the diagonal and
    // -nu/E off it, so E and nu come back.
    const double e = 70000, nu = 0.3;
    const double lambda = e * nu / ((1 + nu) * (1 - 2 * nu)), mu = e / (2 * (1 + nu));
    const double iso[6] = {lambda + 2 * mu, lambda, lambda + 2 * mu, lambda, lambda, lambda + 2 * mu};
    ASSERT_TRUE(EngineeringConstantsFromStiffness(iso, mu, mu, mu, out));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], e, 1e-9 * e) << k;
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(out[k], nu, 1e-12) << k;
    EXPECT_DOUBLE_EQ(out[6], mu);
    EXPECT_TRUE(IsOrthotropicMaterialStable(out));

    // Rank 1: every row equal. Out stays as it was.
    const double singular[6] = {2, 2, 2, 2, 2, 2};
    double untouched[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(EngineeringConstantsFromStiffness(singular, 1, 1, 1, untouched));
    for (double v : untouched) EXPECT_EQ(v, 9.0);
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(EngineeringConstantsFromStiffness(zero, 1, 1, 1, untouched));
}

TEST(MaterialNames, FirstOrthotropicMaterialFollowsShellsThenSolidsThenBeams) {
    ProjectData p;
    MaterialDef alu;
    alu.name = "alu";
    MaterialDef cfrp;
    cfrp.name = "cfrp";
    cfrp.orthotropic = true;
    MaterialDef gfrp = cfrp;
    gfrp.name = "gfrp";
    MaterialDef unnamed = cfrp;
    unnamed.name = "";
    ASSERT_TRUE(p.materials.Put(1, std::move(alu)));
    ASSERT_TRUE(p.materials.Put(2, std::move(cfrp)));
    ASSERT_TRUE(p.materials.Put(3, std::move(gfrp)));
    ASSERT_TRUE(p.materials.Put(4, std::move(unnamed)));
    ASSERT_TRUE(p.shellProperties.Put(10, {"sp alu", 1, 1.0}));
    ASSERT_TRUE(p.shellProperties.Put(11, {"sp unnamed", 4, 1.0}));
    ASSERT_TRUE(p.shellProperties.Put(12, {"sp missing material", 99, 1.0}));
    ASSERT_TRUE(p.solidProperties.Put(20, {"solid gfrp", 3}));
    ASSERT_TRUE(p.beamProperties.Put(30, {"beam cfrp", 2, {}}));
    ASSERT_TRUE(p.PutShellStructure(100, {"shell alu", 10, -1, {1, 0, 0}, 0}));
    ASSERT_TRUE(p.PutShellStructure(101, {"shell unnamed", 11, -1, {1, 0, 0}, 0}));
    ASSERT_TRUE(p.PutShellStructure(102, {"shell broken", 12, -1, {1, 0, 0}, 0}));
    ASSERT_TRUE(p.PutSolidStructure(200, {"solid", 20, -1, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_TRUE(p.PutBeamStructure(300, {"beam", 30, -1, {0, 0, 1}, 0}));

    struct Case {
        std::vector<int> shells, solids, beams;
        std::string name;
    } cases[] = {
        {{}, {}, {}, ""},
        {{100, 101, 102, 999}, {}, {}, ""},  // iso, unnamed, missing material, missing structure
        {{100}, {200}, {300}, "gfrp"},
        {{}, {}, {300}, "cfrp"},
        {{300}, {100}, {200}, ""},  // ids looked up in the wrong maps find nothing
    };
    for (const Case& c : cases) EXPECT_EQ(FirstOrthotropicMaterialName(p, c.shells, c.solids, c.beams), c.name);
}

// ---- Shell material axes -----------------------------------------------------------

TEST(ShellAxes, ReferenceDirectionProjectedAndTurnedAboutTheNormal) {
    MeshData mesh = fixtures::EmptyMesh();
    // A unit square in the plane z = 0 (normal +z) and a right triangle in
    // the plane x = 0 (normal +x).
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 5}, {0, 2, 5}, {0, 0, 7}});
    fixtures::AddQuad(mesh, 0, 1, 2, 3);
    fixtures::AddTria(mesh, 4, 5, 6);
    const auto& lib = *mesh.library;
    const double s30 = 0.5, c30 = std::sqrt(3.0) / 2;
    struct Case {
        int element;
        double ref[3];
        double angle;
        double axis[3];
        double normal[3];
    } cases[] = {
        {0, {1, 0, 0}, 0, {1, 0, 0}, {0, 0, 1}},
        {0, {1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},    // n x p
        {0, {1, 0, 0}, 30, {c30, s30, 0}, {0, 0, 1}},
        {0, {3, 0, 4}, 0, {1, 0, 0}, {0, 0, 1}},     // projected onto the plane
        {0, {0, 2, 0}, -90, {1, 0, 0}, {0, 0, 1}},
        {1, {0, 1, 0}, 0, {0, 1, 0}, {1, 0, 0}},
        {1, {0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},    // (1,0,0) x (0,1,0)
    };
    for (const Case& c : cases) {
        double axis[3], normal[3];
        ASSERT_TRUE(ShellMaterialAxes(lib, c.element, c.ref, c.angle, axis, normal));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(axis[k], c.axis[k], 1e-12) << c.element << " " << c.angle << " " << k;
            EXPECT_NEAR(normal[k], c.normal[k], 1e-12) << c.element << " " << c.angle << " " << k;
        }
    }
}

TEST(ShellAxes, RefusesNormalReferenceNoLengthAndElementsThatDoNotExist) {
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    fixtures::AddQuad(mesh, 0, 1, 2, 3);
    double axis[3], normal[3];
    std::string reason;
    const double alongNormal[3] = {0, 0, -2};
    const double almostNormal[3] = {0.001, 0, 1};  // 0.057 degrees off the normal
    const double zero[3] = {0, 0, 0};
    const double x[3] = {1, 0, 0};
    EXPECT_FALSE(ShellMaterialAxes(*mesh.library, 0, alongNormal, 0, axis, normal, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(ShellMaterialAxes(*mesh.library, 0, almostNormal, 0, axis, normal));
    EXPECT_FALSE(ShellMaterialAxes(*mesh.library, 0, zero, 0, axis, normal));
    reason.clear();
    for (int element : {-1, 1, 1000000}) {
        EXPECT_FALSE(ShellMaterialAxes(*mesh.library, element, x, 0, axis, normal, &reason)) << element;
        EXPECT_NE(reason.find("not in the mesh"), std::string::npos) << reason;
    }
}

// ---- Constraints, forces, multi-point constraints ----------------------------------

// Five vertices along x (0 to 4) joined by four line elements, a quad strip
// above them, and sets of each kind; vertex i has the ID 1001 + i:
//   vertex set 0 "three" {0, 1, 2}; vertex set 1 "pair" {3, 4}; vertex set 2 "one" {4}
//   line set 0 "four nodes": lines 0 to 2 (vertices 0 to 3)
//   surface set 0 "strip": quads over vertices 0, 1, 5, 6 and 1, 2, 6, 7
class ResolutionMesh : public ::testing::Test {
protected:
    void SetUp() override {
        mesh = fixtures::EmptyMesh();
        fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0},  //
                                     {0, 1, 0}, {1, 1, 0}, {2, 1, 0}});
        for (int i = 0; i < 4; ++i) fixtures::AddLine(mesh, i, i + 1);
        fixtures::AddQuad(mesh, 0, 1, 6, 5);
        fixtures::AddQuad(mesh, 1, 2, 7, 6);
        three = fixtures::AddSet(mesh, SetKind::Vertex, "three", {0, 1, 2});
        pair = fixtures::AddSet(mesh, SetKind::Vertex, "pair", {3, 4});
        one = fixtures::AddSet(mesh, SetKind::Vertex, "one", {4});
        fourNodes = fixtures::AddSet(mesh, SetKind::Line, "four nodes", {0, 1, 2});
        strip = fixtures::AddSet(mesh, SetKind::Surface, "strip", {0, 1});
    }
    MeshData mesh;
    int three = -1, pair = -1, one = -1, fourNodes = -1, strip = -1;
};

TEST_F(ResolutionMesh, ConstraintRowsGiveNodesWithTheirMasks) {
    using Pairs = std::vector<std::pair<int, int>>;
    const int vertexCount = 8;
    struct Case {
        const char* what;
        std::vector<ConstraintRow> rows;
        Pairs expected;
        bool reason;
    } cases[] = {
        {"vertex set of three, mask 7", {{1, three, 7}}, {{0, 7}, {1, 7}, {2, 7}}, false},
        {"mask 0", {{1, three, 0}}, {}, false},
        {"target -1", {{1, -1, 63}}, {}, false},
        {"single node by its ID", {{0, 1005, 1}}, {{4, 1}}, false},
        {"a node ID that no vertex bears", {{0, 1001 + vertexCount, 63}}, {}, true},
        {"a node row names an ID, not an index", {{0, 4, 63}}, {}, true},
        {"a node row without a node", {{0, kNoNode, 63}}, {}, false},
        {"line set", {{2, fourNodes, 63}}, {{0, 63}, {1, 63}, {2, 63}, {3, 63}}, false},
        {"surface set", {{3, strip, 56}}, {{0, 56}, {1, 56}, {2, 56}, {5, 56}, {6, 56}, {7, 56}}, false},
        {"missing set", {{1, 77, 63}}, {}, true},
        {"unknown kind", {{9, three, 63}}, {}, false},
        {"duplicates kept", {{0, 1002, 1}, {1, three, 2}}, {{1, 1}, {0, 2}, {1, 2}, {2, 2}}, false},
    };
    for (const Case& c : cases) {
        ConstraintDef def;
        def.rows = c.rows;
        std::string reason;
        const Pairs got = ResolveConstraintNodes(def, mesh, &reason);
        Pairs sorted = got;
        if (c.rows.size() == 1 && c.rows[0].targetKind >= 2) std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, c.expected) << c.what;
        EXPECT_EQ(!reason.empty(), c.reason) << c.what << ": " << reason;
    }
}

TEST_F(ResolutionMesh, ForcesAreSharedOutOverTheNodesOfADistributedRow) {
    auto row = [](int kind, int target, bool distribute, double fx) {
        ForceRow r;
        r.targetKind = kind;
        r.target = target;
        r.distribute = distribute;
        r.components[0] = fx;
        return r;
    };
    struct Case {
        const char* what;
        ForceRow row;
        std::size_t nodes;
        double each;
    } cases[] = {
        {"100 N over the four nodes of a line set", row(2, fourNodes, true, 100.0), 4, 25.0},
        {"the same row on one node", row(0, 1003, true, 100.0), 1, 100.0},
        {"a node ID that no vertex bears", row(0, 2, true, 100.0), 0, 0.0},
        {"not distributed", row(2, fourNodes, false, 100.0), 4, 100.0},
        {"distributed over a set of one node", row(1, one, true, 100.0), 1, 100.0},
        {"all components zero", row(1, three, true, 0.0), 0, 0.0},
        {"negative target", row(1, -1, true, 100.0), 0, 0.0},
    };
    for (const Case& c : cases) {
        ForceDef def;
        def.rows = {c.row};
        const std::vector<NodalForce> forces = ResolveNodalForces(def, mesh);
        ASSERT_EQ(forces.size(), c.nodes) << c.what;
        for (const NodalForce& f : forces) {
            EXPECT_DOUBLE_EQ(f.components[0], c.each) << c.what;
            for (int k = 1; k < 6; ++k) EXPECT_EQ(f.components[k], 0.0) << c.what;
        }
    }
    // A component that is not a number counts as given.
    ForceDef def;
    def.rows = {row(0, 1002, true, 0.0)};
    def.rows[0].components[4] = kNaN;
    EXPECT_EQ(ResolveNodalForces(def, mesh).size(), 1u);
}

TEST_F(ResolutionMesh, MultiPointConstraintMasterAndSlaves) {
    MpcDef mpc;
    mpc.masterSet = pair;
    EXPECT_EQ(GetMpcMasterNode(mpc, mesh), -1) << "a master set of two vertices";
    mpc.masterSet = one;
    EXPECT_EQ(GetMpcMasterNode(mpc, mesh), 4);
    mpc.masterSet = -1;
    mpc.masterNode = 1003;
    EXPECT_EQ(GetMpcMasterNode(mpc, mesh), 2);
    mpc.masterNode = 2;  // an ID, not an index: no vertex bears it
    std::string reason;
    EXPECT_EQ(GetMpcMasterNode(mpc, mesh, &reason), -1);
    EXPECT_FALSE(reason.empty());
    mpc.masterSet = -2;
    mpc.masterNode = 1003;
    EXPECT_EQ(GetMpcMasterNode(mpc, mesh), -1);

    // Slaves: the strip's six nodes without the master 1, sorted, once each.
    mpc.masterSet = -1;
    mpc.masterNode = 1002;
    mpc.slaveSetKind = TargetKind::SurfaceSet;
    mpc.slaveSetId = strip;
    EXPECT_EQ(GetMpcSlaveNodes(mpc, mesh), (std::vector<int>{0, 2, 5, 6, 7}));
    mpc.slaveSetKind = TargetKind::Node;
    EXPECT_TRUE(GetMpcSlaveNodes(mpc, mesh).empty());
    mpc.slaveSetKind = TargetKind::VertexSet;
    mpc.slaveSetId = -1;
    EXPECT_TRUE(GetMpcSlaveNodes(mpc, mesh).empty());
}

TEST(Resolution, WithoutAMeshLibraryNothingIsResolvedAndTheReasonSaysSo) {
    MeshData mesh;  // no library object
    mesh.vertexIds = {1, 2, 3};
    mesh.vertexSets.Add(NamedSet{"s", 0, -1, "", {}, {}, {}, {}});
    std::string reason;
    ConstraintDef constraint;
    constraint.rows = {{0, 2, 63}, {1, 0, 63}};
    EXPECT_TRUE(ResolveConstraintNodes(constraint, mesh, &reason).empty());
    EXPECT_EQ(reason, "the project has no mesh");
    ForceDef force;
    force.rows.resize(1);
    force.rows[0].target = 1;
    force.rows[0].components[2] = 1.0;
    reason.clear();
    EXPECT_TRUE(ResolveNodalForces(force, mesh, &reason).empty());
    EXPECT_FALSE(reason.empty());
    MpcDef mpc;
    mpc.masterNode = 1;
    mpc.slaveSetId = 0;
    EXPECT_EQ(GetMpcMasterNode(mpc, mesh), -1);
    EXPECT_TRUE(GetMpcSlaveNodes(mpc, mesh).empty());
    EXPECT_EQ(ComputeNodalWeights({0, 1}, mesh), (std::vector<double>{1.0, 1.0}));
}

TEST(Resolution, ASetWhoseLibrarySetIsGoneGivesNothingWithAReason) {
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}});
    NamedSet stale;
    stale.name = "stale";
    stale.setIndex = 5;  // the library has no such set
    const int id = mesh.lineSets.Add(std::move(stale));
    ConstraintDef constraint;
    constraint.rows = {{2, id, 63}};
    std::string reason;
    EXPECT_TRUE(ResolveConstraintNodes(constraint, mesh, &reason).empty());
    EXPECT_NE(reason.find("'stale'"), std::string::npos) << reason;
}

// ---- Nodal weights --------------------------------------------------------------------

TEST(NodalWeights, TributaryAreasAndLengths) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> points;
        std::vector<std::vector<int>> surfaces;  // 3 or 4 nodes
        std::vector<std::array<int, 2>> lines;
        std::vector<std::array<int, 8>> bricks;
        std::vector<int> nodes;
        std::vector<double> weights;
    } cases[] = {
        // Area 4 shared by four nodes.
        {"square of side 2", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}}, {}, {}, {0, 1, 2, 3},
         {1, 1, 1, 1}},
        // Two lines of length 1: half of each line to each end.
        {"straight line of two elements", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, {{0, 1}, {1, 2}}, {}, {0, 1, 2},
         {0.5, 1.0, 0.5}},
        {"no element between the nodes", {{0, 0, 0}, {3, 0, 0}}, {}, {}, {}, {0, 1}, {1, 1}},
        // Right triangle with legs 2: area 2 over three nodes.
        {"triangle", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}, {}, {}, {0, 1, 2}, {2.0 / 3, 2.0 / 3, 2.0 / 3}},
        // The listed nodes are the top face of a unit cube: area 1 over four
        // nodes; the other faces have unlisted nodes.
        {"top face of a brick",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
         {}, {}, {{0, 1, 2, 3, 4, 5, 6, 7}}, {4, 5, 6, 7}, {0.25, 0.25, 0.25, 0.25}},
        // Nodes along one edge of a strip of two unit quads: no face has all
        // its nodes listed, so the face edges between listed nodes give the
        // tributary lengths.
        {"edge of a shell strip", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
         {{0, 1, 4, 3}, {1, 2, 5, 4}}, {}, {}, {0, 1, 2}, {0.5, 1.0, 0.5}},
        // A node listed twice: its weight goes to its last position.
        {"repeated node", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, {{0, 1}, {1, 2}}, {}, {0, 1, 2, 1},
         {0.5, 0.0, 0.5, 1.0}},
        {"node outside the mesh ignored", {{0, 0, 0}, {1, 0, 0}}, {}, {{0, 1}}, {}, {0, 1, 9, -1},
         {0.5, 0.5, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        MeshData mesh = fixtures::EmptyMesh();
        fixtures::AddVertices(mesh, c.points);
        for (const auto& s : c.surfaces) {
            if (s.size() == 4)
                fixtures::AddQuad(mesh, s[0], s[1], s[2], s[3]);
            else
                fixtures::AddTria(mesh, s[0], s[1], s[2]);
        }
        for (const auto& l : c.lines) fixtures::AddLine(mesh, l[0], l[1]);
        for (const auto& b : c.bricks) fixtures::AddBrick(mesh, b);
        const std::vector<double> w = ComputeNodalWeights(c.nodes, mesh);
        ASSERT_EQ(w.size(), c.weights.size()) << c.what;
        for (std::size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(w[k], c.weights[k], 1e-12) << c.what << " " << k;
    }
    MeshData empty = fixtures::EmptyMesh();
    EXPECT_EQ(ComputeNodalWeights({0, 3}, empty), (std::vector<double>{1, 1})) << "a mesh without vertices";
    EXPECT_TRUE(ComputeNodalWeights({}, empty).empty());
}

// One NodalWeights object answers list after list on a mesh of shells, a
// brick and lines, each list as if it were alone (nothing of one list stays
// for the next), in any order.
TEST(NodalWeights, OneObjectAnswersManyListsEachOnItsOwn) {
    MeshData mesh = fixtures::EmptyMesh();
    fixtures::AddVertices(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},      // strip
                                 {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}, {5, 0, 1}, {6, 0, 1}, {6, 1, 1},
                                 {5, 1, 1},                                                             // brick
                                 {0, 5, 0}, {1, 5, 0}, {2, 5, 0}});                                     // line
    fixtures::AddQuad(mesh, 0, 1, 4, 3);
    fixtures::AddQuad(mesh, 1, 2, 5, 4);
    fixtures::AddBrick(mesh, {6, 7, 8, 9, 10, 11, 12, 13});
    fixtures::AddLine(mesh, 14, 15);
    fixtures::AddLine(mesh, 15, 16);
    const struct {
        std::vector<int> nodes;
        std::vector<double> weights;
    } lists[] = {
        {{0, 1, 4, 3}, {0.25, 0.25, 0.25, 0.25}},  // one unit quad
        {{0, 1, 2}, {0.5, 1.0, 0.5}},              // edges of the strip only
        {{10, 11, 12, 13}, {0.25, 0.25, 0.25, 0.25}},
        {{14, 15, 16}, {0.5, 1.0, 0.5}},
        {{0, 1, 2, 3, 4, 5}, {0.25, 0.5, 0.25, 0.25, 0.5, 0.25}},
    };
    NodalWeights weights(mesh);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 5; ++i) {
            const auto& l = lists[pass == 0 ? i : 4 - i];
            const std::vector<double> w = weights.Compute(l.nodes);
            ASSERT_EQ(w.size(), l.weights.size());
            for (std::size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(w[k], l.weights[k], 1e-12) << pass << " " << i;
            EXPECT_EQ(w, ComputeNodalWeights(l.nodes, mesh));
        }
}

}  // namespace
