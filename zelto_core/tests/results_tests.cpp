// Result queries over stored results: the order of their refusals, the read
// back through equation lists, the two mode-shape layouts, and that no getter
// reads results that a model change has made stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "TestModels.h"

using namespace ZELTO;
using namespace ZELTO::testing;

namespace {

// Two tetrahedra; node 5 at (0, 0, 0) is the master of a rigid MPC moving
// node 2 (at +1 along y); node 0 is held along x. The stored "static results"
// have two load cases with value 100 case + equation + 1 at each equation.
struct Fixture {
    Zelto z;
    RecordingCallback cb;
    // Sets up results without solving: the equations are numbered by the real stages, then the
    // solution and its flags are filled in by hand. The node, the MPC and the constraint must be
    // in place before the stages run, because a later model change would make the results stale.
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow.
    Fixture() {
        buildTwoTetras(z);
        addNode(z, 0, 0, 0);
        const int slave[1] = {2};
        z.addRigidMpc(5, slave, 1, true);
        z.addConstraint(0, 0);
        // Node 0 gets equations 0 and 1 (y and z), node 1 gets 2 to 4, node 3 gets 5 to 7 and node
        // 4 gets 8 to 10. Node 2 has none of its own because it follows node 5, whose six DOFs
        // come last as 11 to 16, making 17 in all.
        EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
        z.numLoadCases = 2;
        // Maps each load case to its row in staticSolution; here case c is row c.
        z.loadCaseRow = {0, 1};
        z.loadCaseRows = 2;
        // One row per load case and one column per equation. The value differs at each equation
        // and case, so reading a wrong index shows up as a wrong number: case 1 at equation 2
        // holds 103.
        z.staticSolution.resize(2, z.numEquations, true);
        for (int c = 0; c < 2; ++c)
            for (int e = 0; e < z.numEquations; ++e) z.staticSolution[c][e] = 100.0 * c + e + 1;
        z.staticResultsValid = true;
        z.lastAnalysis = LINEAR_STATIC;
        // Attached last, so the recorded lines hold only what the getters report and nothing from
        // the setup.
        z.setCallback(&cb, false);
    }
    // Only for DOFs that have an equation of their own: eq gives -1 for a constrained, unused or
    // dependent DOF, which must not be used as a column index.
    double value(int c, int node, int dof) { return z.staticSolution[c][eq(z, node, dof)]; }
};

}  // namespace

// Several rows carry more than one bad argument, and the code expected is that of the check that
// comes first: analysis type, then whether it has run, then node, DOF and load case. Reordering
// the checks in the getter breaks these rows.
TEST(Results, DisplacementRefusalsComeInTheirOrder) {
    Fixture f;
    struct Case {
        const char* name;
        // The type is a plain int so that the table can hold 9, which is no known analysis type;
        // it is cast at the call.
        int node, dof, caseOrMode, type;
        ZELTO_ERROR code;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"frequencies", 1, 0, 0, NATURAL_FREQUENCIES, ERR_ACTION_NOT_SUPPORTED, "Action not supported for active task"},
        {"unknown type", 1, 0, 0, 9, ERR_ACTION_NOT_SUPPORTED, "Action not supported for active task"},
        {"buckling not run, bad node", -1, 0, 0, LINEAR_BUCKLING, ERR_ANALYSIS_NOT_RUN, "Analysis not run"},
        {"transient not run", 1, 0, 0, TRANSIENT_RESPONSE, ERR_ANALYSIS_NOT_RUN, "Analysis not run"},
        {"node -1", -1, 9, -1, NONE, ERR_NODE_DOES_NOT_EXIST, "Referenced non-existing node"},
        {"node 6", 6, 0, 0, LINEAR_STATIC, ERR_NODE_DOES_NOT_EXIST, "Referenced non-existing node"},
        {"dof 6", 1, 6, -1, LINEAR_STATIC, ERR_NODE_DOF_DOES_NOT_EXIST, "Referenced non-existing node DOF"},
        {"case -1", 1, 0, -1, LINEAR_STATIC, ERR_LOAD_CASE_DOES_NOT_EXIST, "Referenced non-existing load case"},
        {"case 2", 1, 0, 2, NONE, ERR_LOAD_CASE_DOES_NOT_EXIST, "Referenced non-existing load case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.cb.lines.clear();
        // A value no refusal should leave behind: the check below shows that a refused read
        // overwrites the output with 0.
        float v = 7.0f;
        EXPECT_EQ(f.z.getDisplacementValue(c.node, c.dof, c.caseOrMode, &v, static_cast<ZELTO_ANALYSIS_TYPE>(c.type)),
                  c.code);
        EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(f.cb.lines, std::vector<std::string>{"E:" + c.line});
    }
}

TEST(Results, ValuesAreReadThroughTheEquationLists) {
    Fixture f;
    float v = 0.0f;
    // An independent DOF, case 1, type NONE meaning the analysis run last.
    EXPECT_EQ(f.z.getDisplacementValue(1, 0, 1, &v, NONE), ERR_NONE);
    // Node 1 along x is equation 2, so case 1 reads 100 + 2 + 1 = 103.
    EXPECT_EQ(v, static_cast<float>(f.value(1, 1, 0)));
    // A constrained DOF and an unused rotation read 0.
    v = 7.0f;
    EXPECT_EQ(f.z.getDisplacementValue(0, 0, 0, &v, LINEAR_STATIC), ERR_NONE);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(f.z.getDisplacementValue(3, 4, 0, &v, LINEAR_STATIC), ERR_NONE);
    EXPECT_EQ(v, 0.0f);
    // The rigid slave at d = (0, 1, 0) from its master: u_x = u_ax - theta_az,
    // u_z = u_az + theta_ax, u_y = u_ay.
    EXPECT_EQ(f.z.getDisplacementValue(2, 0, 1, &v, LINEAR_STATIC), ERR_NONE);
    // With the master's equations at 11 to 16, u_ax is 112 and theta_az is 117, so the slave reads
    // 112 - 117 = -5.
    EXPECT_EQ(v, static_cast<float>(f.value(1, 5, 0) - f.value(1, 5, 5)));
    EXPECT_EQ(f.z.getDisplacementValue(2, 2, 1, &v, LINEAR_STATIC), ERR_NONE);
    // Equations 13 and 14 hold 114 and 115, so the sum is 229.
    EXPECT_EQ(v, static_cast<float>(f.value(1, 5, 2) + f.value(1, 5, 3)));
    EXPECT_EQ(f.z.getDisplacementValue(2, 4, 0, &v, LINEAR_STATIC), ERR_NONE);
    // The MPC ties rotations, so the slave's rotation is the master's with no lever arm term.
    EXPECT_EQ(v, static_cast<float>(f.value(0, 5, 4)));
    EXPECT_TRUE(f.cb.lines.empty());
}

TEST(Results, StressGettersCheckTypeResultsElementAndCase) {
    Fixture f;
    float v = -1.0f;
    // Unlike the displacement getter, this one does not take NONE as the analysis run last, even
    // though a static result is there.
    EXPECT_EQ(f.z.getVonMisesStress(0, 0, &v, NONE), ERR_ACTION_NOT_SUPPORTED);
    EXPECT_EQ(f.z.getVonMisesStress(0, 0, &v, LINEAR_BUCKLING), ERR_ANALYSIS_NOT_RUN);
    // The model has elements 0 and 1, so 2 is the first index past the end; the same holds for the
    // two load cases in the next call.
    EXPECT_EQ(f.z.getVonMisesStress(2, 0, &v, LINEAR_STATIC), ERR_ELEMENT_DOES_NOT_EXIST);
    EXPECT_EQ(f.z.getVonMisesStress(0, 2, &v, LINEAR_STATIC), ERR_LOAD_CASE_DOES_NOT_EXIST);
    EXPECT_EQ(f.z.getVonMisesStress(0, 1, &v, LINEAR_STATIC), ERR_NONE);
    EXPECT_GT(v, 0.0f);
    EXPECT_EQ(f.z.getNumStressPoints(-1), 0);
    EXPECT_EQ(f.z.getNumStressPoints(2), 0);
    const int points = f.z.getNumStressPoints(1);
    ASSERT_GT(points, 0);
    // A null buffer is accepted here and still gives ERR_NONE; the stresses are only checked for
    // existence.
    EXPECT_EQ(f.z.getStressAtPoints(1, 0, false, nullptr, LINEAR_STATIC), ERR_NONE);
    // Each stress point takes six floats, so the caller sizes the buffer from getNumStressPoints.
    std::vector<float> stresses(static_cast<std::size_t>(points) * 6, 0.0f);
    EXPECT_EQ(f.z.getStressAtPoints(1, 0, true, stresses.data(), LINEAR_STATIC), ERR_NONE);
    EXPECT_EQ(f.z.getStressAtPoints(1, 0, true, stresses.data(), TRANSIENT_RESPONSE), ERR_ANALYSIS_NOT_RUN);
}

TEST(Results, ModeShapesReadTheSameInBothLayouts) {
    Fixture f;
    const int n = f.z.numEquations;
    float v = 0.0f;
    int modes = -1;
    EXPECT_EQ(f.z.getEigenvalue(0, &v, NATURAL_FREQUENCIES), ERR_ANALYSIS_NOT_RUN);
    EXPECT_EQ(f.z.getNumModes(&modes, NONE), ERR_ACTION_NOT_SUPPORTED);  // the last analysis is static

    // Frequency results are planted by hand as well. With lastAnalysis changed, NONE now means
    // natural frequencies for getNumModes, which refused it just above.
    f.z.frequencyResultsValid = true;
    f.z.lastAnalysis = NATURAL_FREQUENCIES;
    f.z.nfaModesFound = 2;
    f.z.nfaEigenvalues = {4.0, 9.0};
    // The frequencies match the eigenvalues as squared angular frequencies: sqrt(4) / (2 pi) =
    // 0.318 and sqrt(9) / (2 pi) = 0.477.
    f.z.nfaFrequencies = {0.318f, 0.477f};
    // Mode m at equation e, the same function for both layouts, so both must give the same
    // readings: mode 1 at equation 3 is 1004.
    auto shape = [](int e, int m) { return 1000.0 * m + e + 1; };
    for (int storage : {SPARSE, DENSE}) {
        SCOPED_TRACE(storage == SPARSE ? "one row per mode" : "one row per equation");
        // The storage flag and the shape of the array belong together: SPARSE is indexed
        // [mode][equation] and DENSE [equation][mode]. Changing one without the other would read
        // the wrong entries.
        f.z.nfaShapeStorage = storage;
        if (storage == SPARSE) {
            f.z.nfaModeShapes.resize(2, n, true);
            for (int m = 0; m < 2; ++m)
                for (int e = 0; e < n; ++e) f.z.nfaModeShapes[m][e] = shape(e, m);
        } else {
            f.z.nfaModeShapes.resize(n, 2, true);
            for (int m = 0; m < 2; ++m)
                for (int e = 0; e < n; ++e) f.z.nfaModeShapes[e][m] = shape(e, m);
        }
        EXPECT_EQ(f.z.getEigenvectorValue(1, 1, 1, &v, NATURAL_FREQUENCIES), ERR_NONE);
        EXPECT_EQ(v, static_cast<float>(shape(eq(f.z, 1, 1), 1)));
        EXPECT_EQ(f.z.getEigenvectorValue(2, 0, 0, &v, NATURAL_FREQUENCIES), ERR_NONE);
        // Mode shapes go through the same dependency terms as displacements: in mode 0 the
        // master's equations 11 and 16 hold 12 and 17, so the slave reads -5.
        EXPECT_EQ(v, static_cast<float>(shape(eq(f.z, 5, 0), 0) - shape(eq(f.z, 5, 5), 0)));
    }
    EXPECT_EQ(f.z.getNumModes(&modes, NONE), ERR_NONE);
    EXPECT_EQ(modes, 2);
    EXPECT_EQ(f.z.getEigenvalue(1, &v, NATURAL_FREQUENCIES), ERR_NONE);
    EXPECT_EQ(v, 9.0f);
    EXPECT_EQ(f.z.getFrequency(1, &v, NATURAL_FREQUENCIES), ERR_NONE);
    EXPECT_EQ(v, 0.477f);
    // Drops the refusals recorded at the start of the test, so the list compared at the end holds
    // just the seven calls below, in their order.
    f.cb.lines.clear();
    EXPECT_EQ(f.z.getEigenvalue(2, &v, NATURAL_FREQUENCIES), ERR_MODE_DOES_NOT_EXIST);
    EXPECT_EQ(f.z.getEigenvalue(0, &v, NONE), ERR_ACTION_NOT_SUPPORTED);
    EXPECT_EQ(f.z.getFrequency(0, &v, LINEAR_BUCKLING), ERR_ACTION_NOT_SUPPORTED);
    EXPECT_EQ(f.z.getEigenvectorValue(6, 0, 0, &v, NATURAL_FREQUENCIES), ERR_NODE_DOES_NOT_EXIST);
    EXPECT_EQ(f.z.getEigenvectorValue(1, 6, 0, &v, NATURAL_FREQUENCIES), ERR_NODE_DOF_DOES_NOT_EXIST);
    EXPECT_EQ(f.z.getEigenvectorValue(1, 0, 2, &v, NATURAL_FREQUENCIES), ERR_MODE_DOES_NOT_EXIST);
    EXPECT_EQ(f.z.getEigenvectorValue(1, 0, 0, &v, LINEAR_BUCKLING), ERR_ANALYSIS_NOT_RUN);
    EXPECT_EQ(f.cb.of("E:"), (std::vector<std::string>{
                                 "Referenced non-existing mode", "Action not supported for active task",
                                 "Action not supported for active task", "Referenced non-existing node",
                                 "Referenced non-existing node DOF", "Referenced non-existing mode",
                                 "Analysis not run"}));
}

TEST(Results, TransientVelocities) {
    Fixture f;
    const int n = f.z.numEquations;
    // Transient state is planted without running a step; these fields are what the velocity getter
    // works from.
    f.z.transientInitialized = true;
    f.z.stepSize = 0.5f;
    f.z.transientDisplacements.resize(3, n, true);
    float v = 7.0f;
    // Three-level scheme before the first step: at rest.
    EXPECT_EQ(f.z.getVelocityValue(1, 0, &v), ERR_NONE);
    EXPECT_EQ(v, 0.0f);
    // After step 4: (u of row 1 - u of row 0) / dt.
    f.z.transientStepCount = 4;
    f.z.transientDisplacements[1][eq(f.z, 1, 0)] = 3.0;
    f.z.transientDisplacements[0][eq(f.z, 1, 0)] = 2.0;
    EXPECT_EQ(f.z.getVelocityValue(1, 0, &v), ERR_NONE);
    // (3.0 - 2.0) / 0.5 = 2.0.
    EXPECT_EQ(v, 2.0f);
    // Newmark: its own velocity once a step has run.
    f.z.transientScheme = NEWMARK;
    // The two vectors hold different values so the result tells which one was read:
    // previousVelocity until newmarkStepRun is set, velocity afterwards.
    f.z.previousVelocity.assign(static_cast<std::size_t>(n), 1.5);
    f.z.velocity.assign(static_cast<std::size_t>(n), 2.5);
    EXPECT_EQ(f.z.getVelocityValue(1, 0, &v), ERR_NONE);
    EXPECT_EQ(v, 1.5f);
    f.z.newmarkStepRun = true;
    EXPECT_EQ(f.z.getVelocityValue(1, 0, &v), ERR_NONE);
    EXPECT_EQ(v, 2.5f);
    EXPECT_EQ(f.z.getVelocityValue(6, 0, &v), ERR_NODE_DOES_NOT_EXIST);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(f.z.getVelocityValue(1, -1, &v), ERR_NODE_DOF_DOES_NOT_EXIST);
    f.z.velocity.resize(2);  // shorter than the numbering: refused, not read past its end
    // Node 4 along x is equation 8, beyond the two entries left.
    EXPECT_EQ(f.z.getVelocityValue(4, 0, &v), ERR_ANALYSIS_NOT_RUN);
}

// Each change must drop the validity of the results, and this is tested before the indices are:
// after clearNodes or clearElements the node or element asked for is gone, yet the answer is still
// that the analysis has not run.
TEST(Results, ModelChangesMakeResultsStaleInsteadOfDangling) {
    struct Case {
        const char* name;
        std::function<void(Zelto&)> change;
    };
    const std::vector<Case> cases = {
        {"addNode", [](Zelto& z) { addNode(z, 9, 9, 9); }},
        {"clearNodes", [](Zelto& z) { z.clearNodes(); }},
        {"storeNodes", [](Zelto& z) { z.storeNodes(0, nullptr); }},
        {"clearElements", [](Zelto& z) { z.clearElements(); }},
        {"addTetraElement",
         [](Zelto& z) {
             const int t[4] = {0, 1, 2, 3};
             z.addTetraElement(0, t);
         }},
        {"clearMaterials", [](Zelto& z) { z.clearMaterials(); }},
        {"updateMaterial", [](Zelto& z) { z.updateMaterial(0, 1000.0f, 0.2f, 1e-9f); }},
        {"clearProperties", [](Zelto& z) { z.clearProperties(); }},
        {"addSolidProperty", [](Zelto& z) { z.addSolidProperty(0); }},
        {"clearMpcs", [](Zelto& z) { z.clearMpcs(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, since each change spoils the results for the next one.
        Fixture f;
        // Set by hand so that the check below shows the change itself resets it.
        f.z.staticLoadsAssembled = true;
        c.change(f.z);
        float v = 7.0f;
        EXPECT_EQ(f.z.getDisplacementValue(1, 0, 0, &v, LINEAR_STATIC), ERR_ANALYSIS_NOT_RUN);
        EXPECT_EQ(f.z.getVonMisesStress(0, 0, &v, LINEAR_STATIC), ERR_ANALYSIS_NOT_RUN);
        EXPECT_FALSE(f.z.staticLoadsAssembled);
        EXPECT_GE(f.z.getNumStressPoints(0), 0);  // reads nothing stale (the sanitizer build checks)
    }

    // Results that do not match the numbering they are read through are
    // refused, whatever the flags say.
    Fixture f;
    // One row of three columns, while the flags and the load case map still describe two cases.
    // Case 0 finds its row, but equation 8 of node 4 lies past the columns; case 1 points to row
    // 1, which no longer exists, hence the different code.
    f.z.staticSolution.resize(1, 3, true);
    float v = 7.0f;
    EXPECT_EQ(f.z.getDisplacementValue(4, 0, 0, &v, LINEAR_STATIC), ERR_ANALYSIS_NOT_RUN);
    EXPECT_EQ(f.z.getDisplacementValue(4, 0, 1, &v, LINEAR_STATIC), ERR_LOAD_CASE_DOES_NOT_EXIST);
}

TEST(Results, StressPointsOfABeamAreNotReadFromAClearedProperty) {
    Zelto z;
    buildMixedModel(z);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    // Stops the test if the mixed model's element order changes, as the checks below depend on
    // element 4 being the beam.
    ASSERT_EQ(z.elements[4]->type, ElemType::Beam);
    EXPECT_GT(z.getNumStressPoints(4), 0);
    EXPECT_EQ(z.getNumStressPoints(0), 8);  // a hexahedron's Gauss points
    // The elements stay in the model and only their properties go, so the count must come back as
    // 0 for the hexahedron too.
    z.clearProperties();
    EXPECT_EQ(z.getNumStressPoints(4), 0);
    EXPECT_EQ(z.getNumStressPoints(0), 0);
}

// Von Mises stresses of a clamped block under a tip force in two cases, the
// second 2.5 times the first, read in mixed case order and after a second
// solution with other loads: each follows its own case and solution (the
// response is linear), and each is the largest von Mises stress of the
// element's Gauss-point stresses read one element at a time.
TEST(Results, VonMisesStressesFollowTheirCaseAndSolution) {
    Zelto z;
    addSteelSolid(z);
    const int nx = 12, ny = 3, nz = 3;
    addHexaBlock(z, nx, ny, nz, 0.0f);
    // Nodes are numbered along x first, then y, then z: 12 + 13 * 4 * 3 = 168.
    const int tip = nx + (nx + 1) * (ny + 1) * nz;  // (nx, 0, nz)
    // Clamps the 16 nodes of the x = 0 face in all three translations.
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int dof = 0; dof < 3; ++dof) z.addConstraint((nx + 1) * (j + (ny + 1) * k), dof);
    // Clears the earlier forces first so that each solution has only its own loads. A failing
    // ASSERT leaves just this lambda, not the test.
    auto load = [&](float p) {
        z.clearLoad();
        ASSERT_EQ(z.addForce(tip, 2, p, 0), ERR_NONE);
        ASSERT_EQ(z.addForce(tip, 2, 2.5f * p, 1), ERR_NONE);
        ASSERT_EQ(z.runLinearStatic(), ERR_NONE);
    };
    const int elements = nx * ny * nz;
    auto vonMises = [&](int c) {
        std::vector<float> v(static_cast<std::size_t>(elements));
        for (int e = 0; e < elements; ++e)
            EXPECT_EQ(z.getVonMisesStress(e, c, &v[static_cast<std::size_t>(e)], LINEAR_STATIC), ERR_NONE);
        return v;
    };
    load(100.0f);
    // Case 1 is read before case 0, so stresses kept from one case must not be handed out for the
    // other.
    const std::vector<float> second = vonMises(1), first = vonMises(0);
    for (int e = 0; e < elements; ++e) {
        const std::size_t i = static_cast<std::size_t>(e);
        ASSERT_GT(first[i], 0.0f);
        EXPECT_NEAR(second[i], 2.5f * first[i], 1e-5f * second[i]) << e;
        // Six floats for each of the 8 Gauss points, 48 per hexahedron.
        std::vector<float> s(static_cast<std::size_t>(6 * z.getNumStressPoints(e)));
        ASSERT_EQ(z.getStressAtPoints(e, 1, false, s.data(), LINEAR_STATIC), ERR_NONE);
        double largest = 0.0;
        for (std::size_t p = 0; p < s.size(); p += 6) {
            const double a = s[p], b = s[p + 1], c = s[p + 2];
            // The von Mises formula on one point: the first three components are the normal
            // stresses, the last three the shears.
            largest = std::max(largest, std::sqrt(0.5 * ((a - b) * (a - b) + (b - c) * (b - c) + (c - a) * (c - a)) +
                                                  3.0 * (s[p + 3] * s[p + 3] + s[p + 4] * s[p + 4] +
                                                         s[p + 5] * s[p + 5])));
        }
        EXPECT_NEAR(second[i], largest, 1e-4 * largest) << e;
    }
    // Minus four times the first load. Von Mises stress has no sign, so the values expected are
    // plus four times the first ones.
    load(-400.0f);
    const std::vector<float> again = vonMises(0);
    for (int e = 0; e < elements; ++e)
        EXPECT_NEAR(again[static_cast<std::size_t>(e)], 4.0f * first[static_cast<std::size_t>(e)],
                    1e-5f * again[static_cast<std::size_t>(e)])
            << e;
}
