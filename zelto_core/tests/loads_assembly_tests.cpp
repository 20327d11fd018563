// Load vectors and system matrix assembly: gravity against the total mass,
// loads through multi-point constraints, load cases, loads that reach no
// equation, the CSR pattern and the agreement of sparse and dense storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "TestModels.h"

using namespace ZELTO;
using namespace ZELTO::testing;

namespace {

// The acceleration as the solver receives it (a float).
constexpr float kGf = 9.81f;
constexpr double kG = kGf;

// Sum of a load row over the equations of one nodal direction.
double directionSum(const Zelto& z, const double* row, int dof) {
    double sum = 0.0;
    for (std::size_t node = 0; node < z.nodes.size(); ++node)
        if (const int e = eq(z, static_cast<int>(node), dof); e >= 0) sum += row[e];
    return sum;
}

// The equation vector of a rigid translation along `dof` (0, 1, 2).
std::vector<double> rigidTranslation(const Zelto& z, int dof) {
    std::vector<double> u(static_cast<std::size_t>(z.numEquations), 0.0);
    for (std::size_t node = 0; node < z.nodes.size(); ++node)
        if (const int e = eq(z, static_cast<int>(node), dof); e >= 0) u[static_cast<std::size_t>(e)] = 1.0;
    return u;
}

}  // namespace

TEST(Loads, GravityOnAMixedMeshSumsToTotalMassTimesG) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    const MixedModel model = buildMixedModel(z);
    z.addGravity(0, -kGf, 0, 0);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_MASS), ERR_NONE);
    ASSERT_TRUE(cb.of("E:").empty());
    const double* row = z.staticSolution[0];
    // Reference: rho times the closed-form volumes plus the two point masses.
    const double expected = -kG * model.totalMass();
    EXPECT_NEAR(directionSum(z, row, 1), expected, 1e-12 * std::fabs(expected) + 1e-15);
    EXPECT_NEAR(directionSum(z, row, 0), 0.0, 1e-15);
    EXPECT_NEAR(directionSum(z, row, 2), 0.0, 1e-15);
    EXPECT_TRUE(cb.has("M:Computing gravity (linear acceleration) loads from the element masses..."));

    // The gravity loads are the assembled mass matrix times the rigid
    // translation field.
    const std::vector<double> u = rigidTranslation(z, 1);
    std::vector<double> Mu(u.size());
    z.multiplySystemMatrix(z.massValues.data(), u.data(), Mu.data());
    double largest = 0.0;
    for (std::size_t i = 0; i < u.size(); ++i) largest = std::max(largest, std::fabs(row[i]));
    for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(row[i], -kG * Mu[i], 1e-13 * largest) << "equation " << i;
}

TEST(Loads, ForceAtARigidSlaveReachesTheMasterWithItsLeverArm) {
    Zelto z;
    buildTwoTetras(z);
    const int master = addNode(z, 0, 0, 0);  // node 5; the slave, node 2, lies at +1 along y
    const int slave[1] = {2};
    z.addRigidMpc(master, slave, 1, true);
    z.addForce(2, 0, 1.0f, 0);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    const double* row = z.staticSolution[0];
    for (int i = 0; i < z.numEquations; ++i) {
        double expected = 0.0;
        if (i == eq(z, master, 0)) expected = 1.0;
        if (i == eq(z, master, 5)) expected = -1.0;  // M_z = d_x F_y - d_y F_x
        EXPECT_EQ(row[i], expected) << "equation " << i;
    }
}

TEST(Loads, LoadCasesAndTheGravityBase) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    // No load at all: one case, one row of zeros.
    EXPECT_EQ(z.getNumLoadCases(), 1);
    ASSERT_EQ(z.staticSolution.rows, 1);
    for (double v : z.staticSolution.values) EXPECT_EQ(v, 0.0);

    z.addForce(4, 0, 5.0f, 0);
    z.addGravity(0, 0, -kGf, 2);
    cb.lines.clear();
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_EQ(z.getNumLoadCases(), 3);
    // Case 1 holds no load and takes no row: cases 0 and 2 are rows 0 and 1.
    ASSERT_EQ(z.staticSolution.rows, 2);
    EXPECT_EQ(z.loadCaseRow, (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(directionSum(z, z.staticSolution[0], 0), 5.0);
    // rho (1/6 + 1/3) g downwards (the tetrahedra's volumes); the elements
    // take the sixth of their volume in single precision.
    const double weight = -kG * static_cast<double>(kRho) / 2.0;
    EXPECT_NEAR(directionSum(z, z.staticSolution[1], 2), weight, 1e-7 * std::fabs(weight));
    EXPECT_TRUE(cb.has("M:Computing gravity (linear acceleration) loads from the element masses..."));

    // Once per numbering, not once per assembly.
    z.addForce(4, 1, 1.0f, 1);
    cb.lines.clear();
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_TRUE(cb.has("M:Number of requested load cases: 3"));
    EXPECT_FALSE(cb.has("M:Computing gravity (linear acceleration) loads from the element masses..."));
    z.addConstraint(0, 0);
    cb.lines.clear();
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_TRUE(cb.has("M:Computing gravity (linear acceleration) loads from the element masses..."));

    // One case into a given row: only load case 0 is taken.
    z.clearLoad();
    z.addGravity(0, 0, -kGf, 1);
    z.addForce(4, 2, 3.0f, 1);
    z.gravityBase.clear();
    DenseMatrix table;
    std::vector<double> work;
    ASSERT_EQ(z.assembleLoads(table, work, true, 0, true), ERR_NONE);
    ASSERT_EQ(table.rows, 1);
    for (double v : table.values) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(z.gravityBase.empty());
}

TEST(Loads, PressureLoadsTranslationsOnly) {
    Zelto z;
    addSteelSolid(z);
    addHexaBlock(z, 1, 1, 1, 0.0f);
    z.addPressure(0, 0, 2.0f, 0);  // face 0: the bottom, outward normal -z
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    // A pressure p on the unit face pushes against its normal: p A along +z.
    const double* row = z.staticSolution[0];
    EXPECT_NEAR(directionSum(z, row, 2), 2.0, 1e-6);
    EXPECT_EQ(directionSum(z, row, 0), 0.0);
    EXPECT_EQ(directionSum(z, row, 1), 0.0);

    struct Case {
        int element, face;
        ZELTO_ERROR code;
        std::string line;
    };
    for (const Case& c : {Case{9, 0, ERR_ELEMENT_DOES_NOT_EXIST,
                               "Referenced non-existing element: a pressure acts on element 9 (numbered from zero)"},
                          Case{0, 7, ERR_ELEMENT_FACE_DOES_NOT_EXIST,
                               "Referenced non-existing element face: face 7 of element 0 (numbered from zero)"}}) {
        z.clearLoad();
        z.addPressure(c.element, c.face, 1.0f, 0);
        RecordingCallback cb;
        z.setCallback(&cb, false);
        EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), c.code);
        EXPECT_EQ(cb.of("E:"), std::vector<std::string>{c.line});
        EXPECT_FALSE(z.staticLoadsAssembled);
        z.setCallback(nullptr, false);
    }
}

TEST(Loads, LoadsThatReachNoEquationAreReported) {
    Zelto z;
    buildTwoTetras(z);
    addNode(z, 7, 7, 7);  // node 5, in no element
    z.addConstraint(0, 0);
    z.addForce(0, 0, 1.0f, 0);  // on a support: carried there, no warning
    z.addForce(3, 4, 2.0f, 0);  // a moment on a node of solids only
    z.addForce(5, 1, 3.0f, 0);  // a force on a node of no element
    RecordingCallback cb;
    z.setCallback(&cb, false);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_EQ(cb.of("W:"), std::vector<std::string>{
                               "2 forces or moments act on a DOF that no element stiffens (for example a moment on a "
                               "node of solid elements only, or a load on a node of no element) and is left out; "
                               "first: node 3 DOF 4 (numbered from zero)"});

    // Said once for a set of loads, not at every assembly of it.
    z.staticLoadsAssembled = false;
    cb.lines.clear();
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_TRUE(cb.of("W:").empty());

    z.addForce(6, 0, 1.0f, 0);  // no such node
    cb.lines.clear();
    EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NODE_DOES_NOT_EXIST);
    EXPECT_EQ(cb.of("E:"), std::vector<std::string>{
                               "Referenced non-existing node: a force or moment acts on node 6 (numbered from zero)"});
}

TEST(Assembly, SparsePatternAndValuesMatchTheDenseStore) {
    // The mixed model and a block of 294 hexahedra (enough for the parallel
    // loops), a preload field for the geometric stiffness and a pressure of
    // load case 0 for its load stiffness.
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildMixedModel(z);
    addHexaBlock(z, 7, 7, 6, 10.0f);
    z.addPressure(0, 0, 3.0f, 0);
    z.addPressure(3, 1, 2.0f, 0);
    z.addPressure(2, 2, 5.0f, 1);  // another load case: no load stiffness
    const int all = Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS | Zelto::MATRIX_GEOMETRIC;
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    const std::size_t n = static_cast<std::size_t>(z.numEquations);
    ASSERT_GT(z.elements.size(), 256u);

    // A preload field: a uniform strain u = 1e-3 (x, -0.3 y, -0.3 z).
    z.preloadTable.resize(1, z.numEquations, true);
    for (std::size_t node = 0; node < z.nodes.size(); ++node)
        for (int dof = 0; dof < 3; ++dof)
            if (const int e = eq(z, static_cast<int>(node), dof); e >= 0)
                z.preloadTable[0][e] = 1e-3 * (dof == 0 ? 1.0 : -0.3) * z.nodes[node][static_cast<std::size_t>(dof)];
    z.preloadResultsValid = true;
    ASSERT_EQ(z.assembleSystemMatrices(all), ERR_NONE);
    ASSERT_TRUE(z.stiffnessAssembled && z.massAssembled && z.geometricStiffnessAssembled);

    // CSR invariants: one-based, upper triangle, sorted, unique, diagonal first.
    ASSERT_EQ(z.csrRowStart.size(), n + 1);
    EXPECT_EQ(z.csrRowStart[0], 1);
    EXPECT_EQ(static_cast<std::size_t>(z.csrRowStart[n] - 1), z.csrColumns.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int first = z.csrRowStart[i] - 1, last = z.csrRowStart[i + 1] - 1;
        ASSERT_LT(first, last) << "row " << i;
        EXPECT_EQ(z.csrColumns[static_cast<std::size_t>(first)], static_cast<int>(i) + 1) << "row " << i;
        for (int p = first + 1; p < last; ++p)
            EXPECT_LT(z.csrColumns[static_cast<std::size_t>(p) - 1], z.csrColumns[static_cast<std::size_t>(p)]);
        EXPECT_LE(z.csrColumns[static_cast<std::size_t>(last) - 1], static_cast<int>(n));
    }
    const std::vector<int> rowStart = z.csrRowStart, columns = z.csrColumns;
    const std::vector<double> K = z.stiffnessValues, M = z.massValues, G = z.geometricValues;

    // The same matrices in dense storage, entry by entry.
    z.setStorageSystem(DENSE);
    cb.lines.clear();
    ASSERT_EQ(z.assembleSystemMatrices(all), ERR_NONE);
    EXPECT_EQ(cb.of("M:")[1], "    Stiffness matrix");
    std::vector<char> inPattern(n * n, 0);
    double largest[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i)
        for (int p = rowStart[i] - 1; p < rowStart[i + 1] - 1; ++p) {
            const std::size_t j = static_cast<std::size_t>(columns[static_cast<std::size_t>(p)] - 1);
            inPattern[i * n + j] = 1;
            const std::size_t q = static_cast<std::size_t>(p);
            largest[0] = std::max(largest[0], std::fabs(K[q]));
            largest[1] = std::max(largest[1], std::fabs(M[q]));
            largest[2] = std::max(largest[2], std::fabs(G[q]));
            ASSERT_NEAR(z.stiffnessValues[i * n + j], K[q], 1e-12 * largest[0]) << i << ", " << j;
            ASSERT_NEAR(z.massValues[i * n + j], M[q], 1e-12 * largest[1] + 1e-30) << i << ", " << j;
            ASSERT_NEAR(z.geometricValues[i * n + j], G[q], 1e-12 * largest[2] + 1e-30) << i << ", " << j;
        }
    EXPECT_GT(largest[2], 0.0);
    std::size_t strayEntries = 0;
    for (std::size_t k = 0; k < n * n; ++k)
        if (!inPattern[k] && (z.stiffnessValues[k] != 0.0 || z.massValues[k] != 0.0 || z.geometricValues[k] != 0.0))
            ++strayEntries;
    EXPECT_EQ(strayEntries, 0u);  // the strictly lower triangle included

    // A free model: the stiffness has no force for a rigid translation, in
    // either storage.
    for (int dof = 0; dof < 3; ++dof) {
        const std::vector<double> u = rigidTranslation(z, dof);
        std::vector<double> dense(n), sparse(n);
        z.multiplySystemMatrix(z.stiffnessValues.data(), u.data(), dense.data());
        z.setStorageSystem(SPARSE);
        z.csrRowStart = rowStart;
        z.csrColumns = columns;
        z.multiplySystemMatrix(K.data(), u.data(), sparse.data());
        z.setStorageSystem(DENSE);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(dense[i], 0.0, 1e-9 * largest[0]) << "dof " << dof << " equation " << i;
            EXPECT_NEAR(sparse[i], dense[i], 1e-11 * largest[0]);
        }
    }
}

TEST(Assembly, AssembledFlagsAndWhatTheyClear) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    z.stiffnessFactorized = z.staticResultsValid = true;
    cb.lines.clear();
    ASSERT_EQ(z.assembleSystemMatrices(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    EXPECT_EQ(cb.of("M:")[1], "    Stiffness matrix already assembled");
    EXPECT_EQ(cb.of("M:")[2], "    Mass matrix");
    // The mass alone leaves the factorisation and the static results alone.
    EXPECT_TRUE(z.stiffnessFactorized);
    EXPECT_TRUE(z.staticResultsValid);
}

TEST(Assembly, APatternThatMissesAnEntryIsAnErrorNotAMatrix) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    // Corrupt the pattern: the last column of row 0 points past the matrix.
    z.csrColumns[static_cast<std::size_t>(z.csrRowStart[1] - 2)] = z.numEquations + 7;
    z.stiffnessAssembled = false;
    cb.lines.clear();
    EXPECT_EQ(z.assembleSystemMatrices(Zelto::MATRIX_STIFFNESS), ERR_SYSTEM_SOLVER_PROBLEM);
    EXPECT_EQ(cb.of("E:"), std::vector<std::string>{"Problem running system solver: INTERNAL ERROR: failed to find "
                                                    "position in CSR values array"});
    EXPECT_FALSE(z.stiffnessAssembled);
    EXPECT_FALSE(cb.has("M:Done"));
    // The next assembly builds the pattern again and succeeds.
    EXPECT_EQ(z.assembleSystemMatrices(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_TRUE(z.stiffnessAssembled);
}

TEST(Assembly, APatternBeyondThe32BitPositionsIsRefused) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    // Stands for the 2^31 - 2 of the solver's indices. The pattern has 111
    // entries: five 3 x 3 node blocks on the diagonal (6 each in the upper
    // triangle) and nine coupled node pairs (9 each).
    z.csrNonzeroLimit = 110;
    EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(cb.of("E:"), std::vector<std::string>{
                               "Not enough memory: the upper triangle of the system matrix has 111 nonzero entries, "
                               "more than the 110 the sparse solver can index. Use a coarser mesh or split the model"});
    EXPECT_FALSE(z.patternBuilt);
    EXPECT_FALSE(z.stiffnessAssembled);
}

TEST(Assembly, AStopBeforeTheAssemblyBuildsNothing) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    cb.onMessage = [&](const std::string& text) {
        if (text == "Assembling global system matrices...") z.requestStop();
    };
    EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_FALSE(z.patternBuilt);
    EXPECT_FALSE(z.stiffnessAssembled);
    const auto header = std::find(cb.lines.begin(), cb.lines.end(), "M:Assembling global system matrices...");
    ASSERT_NE(header, cb.lines.end());
    EXPECT_EQ(std::find(header, cb.lines.end(), "M:Done"), cb.lines.end());
    EXPECT_EQ(cb.lines.back(), "W:Termination requested by user");
    cb.onMessage = nullptr;
    EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_TRUE(z.patternBuilt);
    EXPECT_TRUE(z.stiffnessAssembled);
}
