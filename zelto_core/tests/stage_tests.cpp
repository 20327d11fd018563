// The preprocessing stages as an analysis runs them: their lines and errors,
// which model changes make which stages run again, and stop and pause while
// they run.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "TestModels.h"

using namespace ZELTO;
using namespace ZELTO::testing;

namespace {

// The stages that ran, from their lines.
std::set<std::string> stagesRun(const RecordingCallback& cb) {
    // The result is built from message lines alone, so a stage counts as run only if it announced
    // itself. A set drops order and repeats; the tests here compare which stages ran, not their
    // sequence.
    std::set<std::string> out;
    for (const auto& line : cb.of("M:")) {
        if (line == "Processing materials...") out.insert("materials");
        if (line == "Processing properties...") out.insert("properties");
        if (line == "Processing elements...") out.insert("elements");
        if (line == "Processing DOFs...") out.insert("dofs");
        // Matched by its start, because the number of load cases follows the colon.
        if (line.rfind("Number of requested load cases: ", 0) == 0) out.insert("loads");
        // Matched as a whole line: an up-to-date matrix reports "    Stiffness matrix already
        // assembled" instead, and a prefix match would wrongly count that as a run.
        if (line == "    Stiffness matrix") out.insert("stiffness");
    }
    return out;
}

}  // namespace

// Fixes the exact message sequence of a complete run. It then runs the unchanged model again,
// where the only trace left is the assembly heading and the note that the matrix exists.
TEST(Stages, LinesOfAFirstRunAndNothingOnASecond) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    // One constraint makes both DOF counts checkable: five nodes with three translations give 15,
    // less the constrained one leaves the 14 expected below.
    z.addConstraint(0, 0);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    const std::vector<std::string> expected = {
        "Processing materials...", "Done", "", "Processing properties...", "Done", "", "Processing elements...", "Done",
        "", "Processing DOFs...", "    Number of constrained DOFs       : 1", "    Number of DOFs in system         : 14",
        "Done", "", "Number of requested load cases: 1", "Assembling global system matrices...", "    Stiffness matrix",
        "Done", "",
    };
    std::vector<std::string> got = cb.of("M:");
    // The elapsed-time lines follow each "Done"; their text is the timer's.
    std::vector<std::string> withoutTimes;
    // The extra increment after "Done" steps over the line that follows it. For example "Done", a
    // time, "" is kept as "Done", "". A stage that printed no time line would lose its blank line
    // here and fail the comparison.
    for (std::size_t i = 0; i < got.size(); ++i) {
        withoutTimes.push_back(got[i]);
        if (got[i] == "Done") ++i;
    }
    EXPECT_EQ(withoutTimes, expected);
    EXPECT_TRUE(cb.of("E:").empty());
    EXPECT_TRUE(cb.of("W:").empty());

    // Without this the second check would also see the lines of the first run.
    cb.lines.clear();
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_EQ(cb.of("M:"), (std::vector<std::string>{"Assembling global system matrices...",
                                                      "    Stiffness matrix already assembled"}));
}

// Each case assembles a model completely, makes one change and runs again. The set of stages must
// match exactly, so a stage left out (stale results) fails just as a needless repeat does.
TEST(Stages, ModelChangesRepeatExactlyTheStagesThatDependOnThem) {
    // The three sets are nested: a stage that runs again takes all later ones with it, so a change
    // is described by the earliest stage it reaches.
    const std::set<std::string> fromMaterials = {"materials", "properties", "elements", "dofs", "loads", "stiffness"};
    const std::set<std::string> fromElements = {"elements", "dofs", "loads", "stiffness"};
    const std::set<std::string> fromDofs = {"dofs", "loads", "stiffness"};
    struct Case {
        const char* name;
        std::function<void(Zelto&)> change;
        std::set<std::string> stages;
    };
    // Setters given the values already stored must invalidate nothing, and neither may reserving
    // node space. Load changes repeat the loads alone since the stiffness does not depend on them,
    // while a new storage system repeats loads and stiffness but keeps the DOF numbering.
    const std::vector<Case> cases = {
        {"nothing", [](Zelto&) {}, {}},
        {"updateMaterial with new values", [](Zelto& z) { z.updateMaterial(0, 70000.0f, 0.33f, 2.7e-9f); },
         fromMaterials},
        {"updateMaterial with its own values", [](Zelto& z) { z.updateMaterial(0, kE, kNu, kRho); }, {}},
        {"addSolidProperty", [](Zelto& z) { z.addSolidProperty(0); },
         {"properties", "elements", "dofs", "loads", "stiffness"}},
        {"updateSolidProperty unchanged", [](Zelto& z) { z.updateSolidProperty(0, 0); }, {}},
        {"addNode", [](Zelto& z) { addNode(z, 5, 5, 5); }, fromElements},
        {"allocateNodes", [](Zelto& z) { z.allocateNodes(100); }, {}},
        {"addMaterialOrientation",
         [](Zelto& z) {
             const float a[3] = {1, 0, 0}, v[3] = {0, 1, 0};
             z.addMaterialOrientation(a, v);
         },
         fromElements},
        {"setElementMaterialAngle unchanged", [](Zelto& z) { z.setElementMaterialAngle(0, 0.0f); }, {}},
        {"addConstraint", [](Zelto& z) { z.addConstraint(4, 2); }, fromDofs},
        {"addRigidMpc",
         [](Zelto& z) {
             const int s[1] = {4};
             z.addRigidMpc(3, s, 1, true);
         },
         fromDofs},
        {"addForce", [](Zelto& z) { z.addForce(4, 0, 1.0f, 0); }, {"loads"}},
        {"clearLoad", [](Zelto& z) { z.clearLoad(); }, {"loads"}},
        {"setStorageSystem DENSE", [](Zelto& z) { z.setStorageSystem(DENSE); }, {"loads", "stiffness"}},
        {"setStorageSystem SPARSE unchanged", [](Zelto& z) { z.setStorageSystem(SPARSE); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh solver for each case, so that no change carries over into the next one.
        Zelto z;
        RecordingCallback cb;
        z.setCallback(&cb, false);
        buildTwoTetras(z);
        // This run brings every stage up to date; only then does a stage seen in the second run
        // point to the change.
        ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
        cb.lines.clear();
        c.change(z);
        ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
        EXPECT_EQ(stagesRun(cb), c.stages);
    }
}

// Each model breaks one rule, and the run must return that rule's code, print a single error line
// and give the index of the element at fault, or -1 where no single element is to blame.
TEST(Stages, PreprocessingErrorsNameTheirCauseAndElement) {
    struct Case {
        const char* name;
        std::function<void(Zelto&)> build;
        ZELTO_ERROR code;
        std::string line;
        int problemElement;
    };
    const std::vector<Case> cases = {
        {"no material",
         [](Zelto& z) {
             // The property is accepted although material 0 does not exist. References are checked
             // when the stages run, not when the model is defined, and the same holds for the
             // cases below.
             z.addSolidProperty(0);
             addNode(z, 0, 0, 0);
         },
         ERR_NO_MATERIALS, "No materials exist: define a material and give it to the elements through a property", -1},
        {"nu 0.5 at the end of the interval",
         [](Zelto& z) {
             buildTwoTetras(z);
             // 0.5 itself is refused, so the upper end of the interval is open.
             z.updateMaterial(0, kE, 0.5f, kRho);
         },
         ERR_INCORRECT_POISSONS_RATIO, "Incorrect Poisson's ratio", -1},
        {"no property",
         [](Zelto& z) {
             z.addMaterial(kE, kNu, kRho);
             addNode(z, 0, 0, 0);
         },
         ERR_NO_PROPERTIES,
         "No properties exist: define a property (shell, solid or beam) with its material and give it to the elements",
         -1},
        {"property names material 3",
         [](Zelto& z) {
             buildTwoTetras(z);
             z.updateSolidProperty(0, 3);
         },
         ERR_MATERIAL_DOES_NOT_EXIST, "Material referenced by property does not exist", -1},
        {"no element", [](Zelto& z) { addSteelSolid(z); }, ERR_NO_ELEMENTS,
         "No elements exist: add elements to the model", -1},
        {"element property -1",
         [](Zelto& z) {
             // The two tetrahedra of the base model have indices 0 and 1, so the element added
             // here is number 2 in the message.
             buildTwoTetras(z);
             const int t[4] = {0, 1, 2, 3};
             z.addTetraElement(-1, t);
         },
         ERR_PROPERTY_DOES_NOT_EXIST, "Property referenced by element does not exist: element 2 (numbered from zero)", 2},
        {"element orientation past the table",
         [](Zelto& z) {
             buildTwoTetras(z);
             // Written straight into the element. With an empty orientation table even index 0 is
             // out of range.
             z.elements[1]->orientation = 0;  // no orientation exists
         },
         ERR_MATERIAL_ORIENTATION_INVALID,
         "Material orientation does not exist, its defining vectors are zero or collinear, or the element takes none "
         "(a beam's material axis 1 runs along it): element 1 (numbered from zero)",
         1},
        {"element node 99",
         [](Zelto& z) {
             buildTwoTetras(z);
             const int t[4] = {0, 1, 99, 3};
             z.addTetraElement(0, t);
         },
         ERR_NODE_DOES_NOT_EXIST,
         "Referenced non-existing node: element 2 (numbered from zero) refers to a node that does not exist: give it "
         "nodes of the model",
         2},
        {"element node -1 (no node array given)",
         [](Zelto& z) {
             buildTwoTetras(z);
             // A null node array is accepted at this point and leaves the nodes at -1, which the
             // element stage then reports as non-existing.
             z.addTetraElement(0, nullptr);
         },
         ERR_NODE_DOES_NOT_EXIST,
         "Referenced non-existing node: element 2 (numbered from zero) refers to a node that does not exist: give it "
         "nodes of the model",
         2},
        {"degenerate tetrahedron at index 7",
         [](Zelto& z) {
             buildTwoTetras(z);
             // The flat element names node 2 twice, so its four corners span no volume.
             const int good[4] = {0, 1, 2, 3}, flat[4] = {0, 1, 2, 2};
             // Five good elements take indices 2 to 6, which puts the flat ones at 7 and 8. The
             // expected index 7 shows that the first failing element is the one reported.
             for (int i = 0; i < 5; ++i) z.addTetraElement(0, good);
             z.addTetraElement(0, flat);
             z.addTetraElement(0, flat);
         },
         ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME,
         "Element has zero or negative volume: element 7 (numbered from zero) has zero volume, or is turned inside out "
         "(its nodes in the wrong order): define it again with its nodes in order",
         7},
        {"constraint on node 5",
         [](Zelto& z) {
             // The nodes are 0 to 4, so 5 is the first index past the end.
             buildTwoTetras(z);
             z.addConstraint(5, 0);
         },
         ERR_CONSTRAINT_NODE_DOES_NOT_EXIST, "Constraint referenced non-existing node", -1},
        {"everything constrained",
         [](Zelto& z) {
             buildTwoTetras(z);
             // Five nodes times three translations: all 15 DOFs are constrained and none is left
             // to solve for.
             for (int n = 0; n < 5; ++n)
                 for (int d = 0; d < 3; ++d) z.addConstraint(n, d);
         },
         ERR_NO_DEGREES_OF_FREEDOM,
         "System contains no degrees of freedom: every node is fully constrained, nothing is left to solve. Check the "
         "constraints",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zelto z;
        RecordingCallback cb;
        z.setCallback(&cb, false);
        c.build(z);
        EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), c.code);
        // Comparing the whole list also proves that the run ends at the first error and adds no
        // follow-on messages.
        EXPECT_EQ(cb.of("E:"), std::vector<std::string>{c.line});
        // Starting from 0 rather than -1 makes sure that an expected -1 was really written by the
        // call.
        int element = 0, mpc1 = 0, mpc2 = 0;
        z.getProblemIndices(&element, &mpc1, &mpc2);
        EXPECT_EQ(element, c.problemElement);
        EXPECT_FALSE(z.stiffnessAssembled);
    }
}

// The problem index belongs to the latest run: a failure sets it, and a later success must return
// it to -1 so that callers do not read an old element number.
TEST(Stages, ASuccessfulRunClearsTheProblemElement) {
    Zelto z;
    buildTwoTetras(z);
    const int flat[4] = {0, 1, 2, 2};
    z.addTetraElement(0, flat);
    EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME);
    EXPECT_EQ(z.problemElement, 2);
    // Only the elements go; the nodes and the property stay, so one valid tetrahedron is enough
    // for a model that runs again.
    z.clearElements();
    const int t0[4] = {0, 1, 2, 3};
    z.addTetraElement(0, t0);
    EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_EQ(z.problemElement, -1);
}

TEST(RunControl, StopFromTheCallbackEndsTheRunAfterTheStage) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    z.requestStop();  // dropped: a run starts from the running state
    // The callback is invoked from within the run, so the stop arrives while the element stage is
    // already under way.
    cb.onMessage = [&](const std::string& text) {
        if (text == "Processing elements...") z.requestStop();
    };
    // A stopped run also returns ERR_NONE. The caller can tell it from a finished one by the
    // warning line and the processed flags, not by the code.
    EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    // An assertion, because the index size() - 2 below would wrap around on a shorter list.
    ASSERT_GE(cb.lines.size(), 2u);
    // The empty line that closes a stage comes before the warning, so the stop was acted on
    // between stages and not inside one.
    EXPECT_EQ(cb.lines[cb.lines.size() - 2], "M:");
    EXPECT_EQ(cb.lines.back(), "W:Termination requested by user");
    EXPECT_TRUE(cb.of("E:").empty());
    EXPECT_FALSE(cb.has("M:Processing DOFs..."));
    // The stage in hand ran to its end; nothing after it counts as done.
    EXPECT_TRUE(z.elementsProcessed);
    EXPECT_FALSE(z.dofsProcessed);
    EXPECT_FALSE(z.staticLoadsAssembled);
    EXPECT_FALSE(z.stiffnessAssembled);

    // The next run continues from there.
    cb.onMessage = nullptr;
    // Cleared so that the checks below see only the lines of the second run.
    cb.lines.clear();
    EXPECT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS), ERR_NONE);
    EXPECT_FALSE(cb.has("M:Processing elements..."));
    EXPECT_TRUE(cb.has("M:Processing DOFs..."));
    EXPECT_TRUE(z.stiffnessAssembled);
}

TEST(RunControl, PauseHoldsTheRunAndResumeCompletesIt) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    // Atomic because the callback and the worker set them on one thread while the test reads them
    // on another.
    std::atomic<bool> paused{false}, sawDofs{false}, finished{false};
    cb.onMessage = [&](const std::string& text) {
        if (text == "Processing elements...") {
            z.requestPause();
            paused = true;
        }
        if (text == "Processing DOFs...") sawDofs = true;
    };
    std::atomic<int> code{-1};
    std::thread worker([&] {
        code = z.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS);
        finished = true;
    });
    while (!paused) std::this_thread::yield();
    // The run is held at the check after the element stage: while the pause
    // lasts it can neither finish nor start the next stage.
    const float progressWhilePaused = z.getProgress();
    EXPECT_FALSE(finished.load());
    EXPECT_FALSE(sawDofs.load());
    EXPECT_EQ(z.getProgress(), progressWhilePaused);
    // Has to come before the join, which would otherwise wait forever for a run that is still
    // held.
    z.requestResume();
    // The plain flags of the solver and the recorded lines are written by the worker, so they are
    // read only after it has ended.
    worker.join();
    EXPECT_EQ(code.load(), ERR_NONE);
    EXPECT_TRUE(sawDofs.load());
    EXPECT_TRUE(z.stiffnessAssembled);
    EXPECT_TRUE(z.massAssembled);
    EXPECT_FALSE(cb.has("W:Termination requested by user"));
}

// A stop must also release a run that is being held. It then ends as any stopped run does: code
// ERR_NONE, the warning as last line, and no stage after the one in hand.
TEST(RunControl, PauseThenStopEndsTheRunWithTheNotice) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    buildTwoTetras(z);
    std::atomic<bool> paused{false};
    cb.onMessage = [&](const std::string& text) {
        if (text == "Processing properties...") {
            z.requestPause();
            paused = true;
        }
    };
    std::atomic<int> code{-1};
    std::thread worker([&] { code = z.runStagesForTesting(Zelto::MATRIX_STIFFNESS); });
    while (!paused) std::this_thread::yield();
    // No resume is requested: if the stop did not wake the held run, the join below would never
    // return.
    z.requestStop();
    worker.join();
    EXPECT_EQ(code.load(), ERR_NONE);
    EXPECT_EQ(cb.lines.back(), "W:Termination requested by user");
    EXPECT_TRUE(z.propertiesProcessed);
    EXPECT_FALSE(z.elementsProcessed);
}
