// Model definition through the public interface only: the codes and callback
// lines of the add, update and set operations, and their refusal of bad
// arguments (negative counts, missing arrays, load cases out of range).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ApiTestSupport.h"

using namespace ZELTO;
using namespace ZELTO::apitest;

namespace {

// Non-finite arguments for the refusal rows. A NaN compares false with any bound, so a range check
// written as nu < -1 || nu > 0.5 would let it through; the NaN rows in the table below would catch
// that.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A small model to act on: material 0, orientation 0, properties solid 0,
// shell 1 and point mass 2, and elements beam 0, hexa 1, tria 2, point mass 3.
SolverPtr solverWithModel() {
    // A new solver for each call, so nothing one case changes can reach the next. Materials,
    // properties, nodes and elements are known only by the order in which they are added, so an
    // extra call in the middle shifts the indices that the table's rows use.
    SolverPtr z = makeSolver();
    // The "update same values" row passes these three numbers again, so the two places have to
    // change together.
    z->addMaterial(70000.0f, 0.3f, 2.7e-9f);
    // Two perpendicular unit vectors, so that orientation 0 is valid and the rows that refer to it
    // test only the element they name.
    const float a1[3] = {1, 0, 0}, v12[3] = {0, 1, 0};
    z->addMaterialOrientation(a1, v12);
    z->addSolidProperty(0);
    z->addShellProperty(0, 1.0f);
    z->addPointMassProperty(1.0f, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < 8; ++i) {
        // Corners of the unit cube, with x running fastest. Integer division is intended: for i =
        // 5 the terms are 5 % 2 = 1, (5 / 2) % 2 = 0 and 5 / 4 = 1, which gives (1, 0, 1).
        const float xyz[3] = {static_cast<float>(i % 2), static_cast<float>((i / 2) % 2), static_cast<float>(i / 4)};
        z->addNode(xyz);
    }
    // The hexahedron lists its corners around each face, not in node order: 0, 1, 3, 2 visits
    // (0,0), (1,0), (1,1), (0,1) at z = 0. In the order 0, 1, 2, 3 the bottom face would cross
    // itself. The same swap is made for 4, 5, 7, 6 at z = 1.
    const int beam[2] = {0, 1}, hexa[8] = {0, 1, 3, 2, 4, 5, 7, 6}, tria[3] = {0, 1, 2};
    // The beam runs from node 0 to node 1 along x, so this direction is perpendicular to it and
    // can orient its section.
    const float up[3] = {0, 0, 1};
    z->addBeamElement(1, beam, up);
    z->addHexaElement(0, hexa);
    z->addTriaElement(1, tria);
    z->addPointMassElement(2, 0, nullptr);
    return z;
}

}  // namespace

// Table-driven: a row holds one call, the code it must return and the exact callback lines it must
// cause. The call is made on two separate models, one with a callback and one without, so the code
// is shown not to depend on somebody listening. A new row needs no other change, as long as it
// refers to the indices of solverWithModel.
TEST(ModelDefinition, CodesAndLinesOfAddAndUpdate) {
    // The digits in these four names are the return code that goes with the text, so a row that
    // uses e64 also expects 64.
    const std::string e2 = "Incorrect Poisson's ratio";
    const std::string e63 =
        "Orthotropic constants are not physically admissible: moduli must be positive and the stiffness matrix "
        "positive definite";
    const std::string e64 =
        "Material orientation does not exist, its defining vectors are zero or collinear, or the element takes none "
        "(a beam's material axis 1 runs along it)";
    const std::string e66 =
        "Material angle is not finite, or the element takes none (solids are turned by their material orientation)";
    // The accepted count is 6. The row with 4 reads from the same array and is refused, and the 7
    // floats are refused with the same text although there are more of them than 6, so the count
    // is not merely a minimum.
    const float six[6] = {0, 0, 1, 0, 0, 1}, seven[7] = {0, 0, 1, 0, 0, 1, 0};
    // Nodes 1 and 2 are the slaves and node 0 the master in the rows below, so the master is not
    // among its own slaves.
    const int slaves[2] = {1, 2};
    // x2 is x at twice the length: both are nonzero, so the pair can only fail for being parallel.
    // The zero vector covers the other reason, having no direction at all.
    const float x[3] = {1, 0, 0}, x2[3] = {2, 0, 0}, zero[3] = {0, 0, 0};
    using E = std::vector<Line>;
    // The expected output of a refusal that reports exactly one error line.
    auto err = [](const std::string& text) { return E{{"error", text}}; };

    struct Case {
        const char* name;
        // Stored as a function of the solver, not as a result, because the loop makes the same
        // call on two different solvers.
        std::function<int(IZelto&)> call;
        // The rows give the codes as plain numbers, so renumbering the error codes makes them
        // fail.
        int code;
        // An empty list demands silence; it does not mean that the lines are ignored. The
        // "constraint DOF 6" row relies on this: it expects code 27 and no line, while a force on
        // DOF 6 returns 27 with a line.
        std::vector<Line> lines;
    };
    // Rows with two bad arguments pin the order of the checks: density 0 with nu 0.7 must give 3,
    // not 2. Other rows sit on a limit: load case 99999 passes and 100000 does not; nu12 = 1 with
    // equal moduli makes 1 - nu12 * nu21 = 0, so the stiffness is no longer positive definite. The
    // pressure on element 9 is accepted here because the element is looked up only when the loads
    // are assembled. Lambdas capture by reference only where they use the local arrays, which
    // outlive the table.
    const std::vector<Case> cases = {
        // Materials: E first, then rho, then nu; the interval of nu is closed here.
        {"material", [](IZelto& z) { return z.addMaterial(70000, 0.3f, 2.7e-9f); }, 0, {}},
        {"nu 0.5", [](IZelto& z) { return z.addMaterial(70000, 0.5f, 2.7e-9f); }, 0, {}},
        {"nu -1", [](IZelto& z) { return z.addMaterial(70000, -1.0f, 2.7e-9f); }, 0, {}},
        {"nu 0.51", [](IZelto& z) { return z.addMaterial(70000, 0.51f, 2.7e-9f); }, 2, err(e2)},
        {"nu NaN", [](IZelto& z) { return z.addMaterial(70000, kNaN, 2.7e-9f); }, 2, err(e2)},
        {"E 0 rho 0", [](IZelto& z) { return z.addMaterial(0, 0.3f, 0); }, 1, err("Zero or negative Young's modulus")},
        {"E infinite", [](IZelto& z) { return z.addMaterial(kInf, 0.3f, 1); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the Young's modulus is infinite (a "
             "value beyond the single-precision range). Give a finite value")},
        {"rho before nu", [](IZelto& z) { return z.addMaterial(1, 0.7f, 0); }, 3,
         err("Zero or negative material density")},
        {"update same values", [](IZelto& z) { return z.updateMaterial(0, 70000, 0.3f, 2.7e-9f); }, 0, {}},
        {"update -1", [](IZelto& z) { return z.updateMaterial(-1, 70000, 0.3f, 1); }, 5,
         err("Material referenced by property does not exist")},
        {"update past the end", [](IZelto& z) { return z.updateMaterial(1, 70000, 0.3f, 1); }, 5,
         err("Material referenced by property does not exist")},
        {"update bad nu", [](IZelto& z) { return z.updateMaterial(0, 70000, 0.6f, 1); }, 2, err(e2)},
        {"orthotropic", [](IZelto& z) { return z.addOrthotropicMaterial(1, 1, 1, 0.3f, 0.3f, 0.3f, 1, 1, 1, 1); }, 0, {}},
        {"orthotropic E2 0", [](IZelto& z) { return z.addOrthotropicMaterial(1, 0, 1, 0.3f, 0.3f, 0.3f, 1, 1, 1, 1); },
         63, err(e63)},
        {"orthotropic G13 0", [](IZelto& z) { return z.addOrthotropicMaterial(1, 1, 1, 0.3f, 0.3f, 0.3f, 1, 0, 1, 1); },
         63, err(e63)},
        {"orthotropic NaN nu", [](IZelto& z) { return z.addOrthotropicMaterial(1, 1, 1, kNaN, 0.3f, 0.3f, 1, 1, 1, 1); },
         63, err(e63)},
        {"orthotropic nu12 1", [](IZelto& z) { return z.addOrthotropicMaterial(1, 1, 1, 1.0f, 0.3f, 0.3f, 1, 1, 1, 1); },
         63, err(e63)},
        {"orthotropic infinite G", [](IZelto& z) { return z.addOrthotropicMaterial(1, 1, 1, 0.3f, 0.3f, 0.3f, kInf, 1, 1, 1); },
         63, err(e63)},
        {"orthotropic rho 0", [](IZelto& z) { return z.addOrthotropicMaterial(1, 1, 1, 0.3f, 0.3f, 0.3f, 1, 1, 1, 0); },
         3, err("Zero or negative material density")},
        {"update orthotropic -1",
         [](IZelto& z) { return z.updateOrthotropicMaterial(-1, 1, 1, 1, 0.3f, 0.3f, 0.3f, 1, 1, 1, 1); }, 5,
         err("Material referenced by property does not exist")},
        // Orientations and material angles.
        {"orientation collinear", [&](IZelto& z) { return z.addMaterialOrientation(x, x2); }, 64, err(e64)},
        {"orientation zero", [&](IZelto& z) { return z.addMaterialOrientation(zero, x); }, 64, err(e64)},
        {"orientation null", [&](IZelto& z) { return z.addMaterialOrientation(nullptr, x); }, 64, err(e64)},
        {"beam takes no orientation", [](IZelto& z) { return z.setElementMaterialOrientation(0, 0); }, 64, err(e64)},
        {"beam orientation -1", [](IZelto& z) { return z.setElementMaterialOrientation(0, -1); }, 0, {}},
        {"orientation -2", [](IZelto& z) { return z.setElementMaterialOrientation(1, -2); }, 64, err(e64)},
        {"orientation 1 missing", [](IZelto& z) { return z.setElementMaterialOrientation(1, 1); }, 64, err(e64)},
        {"hexa orientation 0", [](IZelto& z) { return z.setElementMaterialOrientation(1, 0); }, 0, {}},
        {"point mass orientation", [](IZelto& z) { return z.setElementMaterialOrientation(3, 0); }, 64, err(e64)},
        {"orientation element 4", [](IZelto& z) { return z.setElementMaterialOrientation(4, 0); }, 25,
         err("Referenced non-existing element")},
        {"hexa angle 0", [](IZelto& z) { return z.setElementMaterialAngle(1, 0.0f); }, 0, {}},
        {"hexa angle 10", [](IZelto& z) { return z.setElementMaterialAngle(1, 10.0f); }, 66, err(e66)},
        {"shell angle infinite", [](IZelto& z) { return z.setElementMaterialAngle(2, kInf); }, 66, err(e66)},
        {"shell angle 30", [](IZelto& z) { return z.setElementMaterialAngle(2, 30.0f); }, 0, {}},
        {"angle element -1", [](IZelto& z) { return z.setElementMaterialAngle(-1, 0.0f); }, 25,
         err("Referenced non-existing element")},
        // Properties.
        {"beam 4 floats", [&](IZelto& z) { return z.addBeamProperty(0, 4, six); }, 6,
         err("Insufficient number of coordinates defining cross section")},
        {"beam 7 floats", [&](IZelto& z) { return z.addBeamProperty(0, 7, seven); }, 6,
         err("Insufficient number of coordinates defining cross section")},
        {"beam no array", [](IZelto& z) { return z.addBeamProperty(0, 6, nullptr); }, 6,
         err("Insufficient number of coordinates defining cross section")},
        {"beam 6 floats", [&](IZelto& z) { return z.addBeamProperty(0, 6, six); }, 0, {}},
        {"shell thickness 0", [](IZelto& z) { return z.addShellProperty(0, 0.0f); }, 18,
         err("Negative or zero shell thickness: the thickness is 0.000000, give the shell property a positive one")},
        {"shell thickness -2.5", [](IZelto& z) { return z.addShellProperty(0, -2.5f); }, 18,
         err("Negative or zero shell thickness: the thickness is -2.500000, give the shell property a positive one")},
        {"update shell on solid", [](IZelto& z) { return z.updateShellProperty(0, 0, 1.0f); }, 19,
         err("Property referenced by element does not exist")},
        {"update shell -1", [](IZelto& z) { return z.updateShellProperty(-1, 0, 1.0f); }, 19,
         err("Property referenced by element does not exist")},
        {"update shell thickness 0", [](IZelto& z) { return z.updateShellProperty(1, 0, 0.0f); }, 18,
         err("Negative or zero shell thickness: the thickness is 0.000000, give the shell property a positive one")},
        {"update shell", [](IZelto& z) { return z.updateShellProperty(1, 0, 2.0f); }, 0, {}},
        {"update solid on shell", [](IZelto& z) { return z.updateSolidProperty(1, 0); }, 19,
         err("Property referenced by element does not exist")},
        {"update solid", [](IZelto& z) { return z.updateSolidProperty(0, 0); }, 0, {}},
        // Constraints and multi-point constraints.
        {"constraint DOF 6", [](IZelto& z) { return z.addConstraint(0, 6); }, 27, {}},
        {"constraint", [](IZelto& z) { return z.addConstraint(0, 5); }, 0, {}},
        {"rigid MPC no slaves", [](IZelto& z) { return z.addRigidMpc(0, nullptr, 1, true); }, 34,
         err("No slave nodes in MPC definition")},
        {"average MPC 0 slaves", [&](IZelto& z) { return z.addAverageMpc(0, slaves, 0, nullptr); }, 34,
         err("No slave nodes in MPC definition")},
        {"average MPC -1 slaves", [&](IZelto& z) { return z.addAverageMpc(0, slaves, -1, nullptr); }, 34,
         err("No slave nodes in MPC definition")},
        {"rigid MPC", [&](IZelto& z) { return z.addRigidMpc(0, slaves, 2, false); }, 0, {}},
        // Loads: a negligible value is dropped before any other check.
        {"force DOF 6", [](IZelto& z) { return z.addForce(0, 6, 1.0f, 0); }, 27, err("Referenced non-existing node DOF")},
        {"zero force DOF 6", [](IZelto& z) { return z.addForce(0, 6, 0.0f, 0); }, 0, {}},
        {"force case -1", [](IZelto& z) { return z.addForce(0, 0, 1.0f, -1); }, 28,
         err("Referenced non-existing load case: load case -1, give a load case from 0 to 99999")},
        {"force case 100000", [](IZelto& z) { return z.addForce(0, 0, 1.0f, 100000); }, 28,
         err("Referenced non-existing load case: load case 100000, give a load case from 0 to 99999")},
        {"force case 99999", [](IZelto& z) { return z.addForce(0, 0, 1.0f, 99999); }, 0, {}},
        {"pressure case -5", [](IZelto& z) { return z.addPressure(1, 0, 1.0f, -5); }, 28,
         err("Referenced non-existing load case: load case -5, give a load case from 0 to 99999")},
        {"zero pressure case -5", [](IZelto& z) { return z.addPressure(1, 0, 0.0f, -5); }, 0, {}},
        {"pressure on element 9", [](IZelto& z) { return z.addPressure(9, 7, 1.0f, 0); }, 0, {}},
        {"gravity zero", [](IZelto& z) { return z.addGravity(0, 0, 0, -1); }, 0, {}},
        {"gravity case -3", [](IZelto& z) { return z.addGravity(0, 0, -9.81f, -3); }, 28,
         err("Referenced non-existing load case: load case -3, give a load case from 0 to 99999")},
        {"unaveraged pressure", [](IZelto& z) { return z.addUnaveragedPressure(1, 0, 2.0f); }, 0, {}},
        // A load that is not a finite number would make every result one.
        {"force NaN", [](IZelto& z) { return z.addForce(0, 2, kNaN, 0); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the force is not a number. Give a "
             "finite value")},
        {"pressure inf", [](IZelto& z) { return z.addPressure(1, 0, -kInf, 0); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the pressure is -inf. Give a finite "
             "value")},
        {"unaveraged pressure NaN", [](IZelto& z) { return z.addUnaveragedPressure(1, 0, kNaN); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the pressure is not a number. Give a "
             "finite value")},
        {"gravity inf", [](IZelto& z) { return z.addGravity(0, kInf, 0, 0); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the gravity component is +inf. Give a "
             "finite value")},
        // Values beyond what a run can use are refused where they are set.
        {"material density inf", [](IZelto& z) { return z.addMaterial(210000.0f, 0.3f, kInf); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the density is infinite (a value "
             "beyond the single-precision range). Give a finite value")},
        {"average MPC weight inf",
         [&](IZelto& z) {
             // The first weight is good and the second is not, so the check has to go past the
             // first entry and name the slave at the same position, slaves[1], which is node 2.
             const double weights[2] = {1.0, std::numeric_limits<double>::infinity()};
             // The count 2 applies to both arrays: one weight for each slave.
             return z.addAverageMpc(0, slaves, 2, weights);
         },
         69,
         err("Value is not a finite number, or too large for the solver to use: the weight of slave node " +
             std::to_string(slaves[1]) + " in an average MPC is not a finite number. Give finite weights")},
        {"upper frequency inf", [](IZelto& z) { return z.setNfaUpperFreq(std::numeric_limits<double>::infinity()); },
         69,
         err("Value is not a finite number, or too large for the solver to use: the upper frequency limit of inf Hz. "
             "Give a finite limit below 1e150 Hz, or 0 for none")},
        {"upper frequency 1e300", [](IZelto& z) { return z.setNfaUpperFreq(1e300); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the upper frequency limit of 1e+300 "
             "Hz. Give a finite limit below 1e150 Hz, or 0 for none")},
        {"lower frequency 1e300", [](IZelto& z) { return z.setNfaLowerFreq(1e300); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the lower frequency limit of 1e+300 "
             "Hz. Give a finite limit below 1e150 Hz, or 0 for none")},
        {"upper frequency 1e20", [](IZelto& z) { return z.setNfaUpperFreq(1e20); }, 0, {}},
        {"upper load factor inf",
         [](IZelto& z) { return z.setLbaUpperEigenvalue(std::numeric_limits<double>::infinity()); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the upper load factor limit inf. Give "
             "a finite limit, or 0 for none")},
        {"lower load factor -inf",
         [](IZelto& z) { return z.setLbaLowerEigenvalue(-std::numeric_limits<double>::infinity()); }, 69,
         err("Value is not a finite number, or too large for the solver to use: the lower load factor limit -inf. "
             "Give a finite limit")},
        {"lower load factor -1e300", [](IZelto& z) { return z.setLbaLowerEigenvalue(-1e300); }, 0, {}},
    };
    // Failures inside the loop are EXPECTs, so one wrong row does not hide the ones after it.
    for (const Case& c : cases) {
        // Adds the row's name to a failure message; without it the loop would report the same
        // source line for whichever row failed.
        SCOPED_TRACE(c.name);
        // The model is complete before the callback is set, so the recorded lines come from the
        // call under test and not from building the model.
        SolverPtr z = solverWithModel();
        RecordingCallback cb;
        z->setCallback(&cb, false);
        EXPECT_EQ(c.call(*z), c.code);
        // Compares the whole list: number, order, kind and text. An additional warning or message
        // fails the row as much as a missing error does.
        EXPECT_EQ(cb.lines, c.lines);

        // Without a callback the same call returns the same code silently.
        SolverPtr quiet = solverWithModel();
        // Needs its own model, since the first call may have changed z: an accepted row has
        // already added or updated something there.
        EXPECT_EQ(c.call(*quiet), c.code);
    }
}

// The steps share one solver and depend on their order, because the node number expected further
// down counts what the earlier calls stored. The node and storage calls are judged by their
// callback lines alone, and the list is cleared before each new group.
TEST(ModelDefinition, CountsAndArraysOutsideTheDomainAreRefused) {
    SolverPtr z = makeSolver();
    RecordingCallback cb;
    z->setCallback(&cb, false);
    // Coordinates for two nodes, three floats each. The array itself is valid, so storeNodes(-3,
    // xyz) can be refused only for its count.
    const float xyz[6] = {0, 0, 0, 1, 0, 0};
    z->storeNodes(-3, xyz);
    z->allocateNodes(-1);
    // An ASSERT, because the lines below index into the list and would read past its end if a
    // report were missing.
    ASSERT_EQ(cb.lines.size(), 2u);
    EXPECT_EQ(cb.lines[0], (Line{"error", "Referenced non-existing node: storeNodes was given -3 nodes, give a count "
                                          "of 0 or more"}));
    EXPECT_EQ(cb.lines[1], (Line{"error", "Referenced non-existing node: allocateNodes was given -1 nodes, give a "
                                          "count of 0 or more"}));

    // Nodes without coordinates keep their place in the numbering (so later
    // indices stay right) and are reported at once.
    cb.lines.clear();
    // These become nodes 0 and 1, so the node without coordinates has to be node 2. Had the
    // refused counts of -3 and -1 moved the numbering, the text expected below would name a
    // different node.
    z->storeNodes(2, xyz);
    z->addNode(nullptr);
    // A single line also shows that the valid storeNodes call just before was silent.
    ASSERT_EQ(cb.lines.size(), 1u);
    EXPECT_EQ(cb.lines[0].text, "Referenced non-existing node: addNode was given no coordinates, node 2 (numbered "
                                "from zero) has no position and every element that uses it is refused");
    // The count of 3 is plausible and only the array is missing; the code is the same as for a
    // definition without slaves.
    EXPECT_EQ(z->addRigidMpc(0, nullptr, 3, true), ERR_NO_MPC_SLAVE_NODES);
    // Three nodes have been added by now, but this test never starts a run, and the count is
    // expected to be still 0.
    EXPECT_EQ(z->getNumDofs(), 0);

    // A storage that does not exist is refused (it used to be stored and read
    // as sparse by some stages and as dense by others).
    cb.lines.clear();
    // The cast is needed because no enumerator has these values. The valid ones are 0 to 2, so the
    // two calls try one value above the range and one below it.
    z->setStorageSystem(static_cast<ZELTO_STORAGE_SYSTEM>(5));
    z->setStorageSystem(static_cast<ZELTO_STORAGE_SYSTEM>(-1));
    // Both calls must report, though only the text for 5 is compared.
    ASSERT_EQ(cb.lines.size(), 2u);
    EXPECT_EQ(cb.lines[0], (Line{"error", "Action not supported for active task: storage system 5 does not exist, "
                                          "give SPARSE (0), DENSE (1) or ITERATIVE (2)"}));
}

// A point mass whose inertia has a negative moment about some axis, or whose
// rotation is not a rotation, is refused by the run with its own line (it was
// accepted, giving a mass matrix that is not positive semidefinite).
TEST(ModelDefinition, PointMassInertiaAndRotationAreChecked) {
    // The rows are (1,0,0), (0,1,0), (0,0,1): the plainest rotation, used where only the inertia
    // is under test.
    const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A quarter turn about z. Its rows are perpendicular unit vectors, so it must be accepted, and
    // it shows that rotations other than the identity pass too.
    const float kTurned[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    // The rows are perpendicular in the sense that their products are 0, but their length is 0
    // instead of 1, so a check of the angles alone would miss this one.
    const float kZero[9] = {};
    // The first two rows have the product 1 * 0.5 = 0.5 instead of 0, and the second has length
    // sqrt(1.25), about 1.118.
    const float kSkewed[9] = {1, 0, 0, 0.5f, 1, 0, 0, 0, 1};
    // The number in this text is that of the property, in the next one that of the element. Both
    // are 0 because each case builds a solver with one of each.
    const std::string badInertia =
        "Negative point mass: property 0 (numbered from zero) needs a positive mass and an inertia tensor with no "
        "negative moment of inertia about any axis";
    const std::string badRotation =
        "Point mass rotation is not a rotation (its rows must be perpendicular unit vectors): element 0 (numbered from "
        "zero) has a rotation whose rows are not perpendicular unit vectors: give it a rotation matrix";
    struct Case {
        const char* name;
        float inertia[6];  // Ixx, Iyy, Izz, Ixy, Ixz, Iyz
        // Points at one of the arrays above and does not own it; they live until the end of the
        // test.
        const float* rotation;
        ZELTO_ERROR code;
        std::string line;
    };
    // The sound tensor has leading minors 2, 2 * 3 - 0.5 * 0.5 = 5.75 and about 22.9, all
    // positive, so no axis has a negative moment. The all-zero tensor is the limit that must still
    // pass, since a moment of 0 is not negative. In the rows with a bad rotation the inertia is
    // valid, so just one check can refuse them.
    const std::vector<Case> cases = {
        {"sound", {2, 3, 4, 0.5f, 0.1f, 0.2f}, kTurned, ERR_NONE, ""},
        {"no inertia", {0, 0, 0, 0, 0, 0}, kIdentity, ERR_NONE, ""},
        {"negative moment", {-1, 3, 4, 0, 0, 0}, kIdentity, ERR_NEGATIVE_POINT_MASS, badInertia},
        // Positive moments, but about the axis (1, -1, 0) the moment is 1 - 3 < 0.
        {"products too large", {1, 1, 1, 2, 0, 0}, kIdentity, ERR_NEGATIVE_POINT_MASS, badInertia},
        {"zero rotation", {1, 1, 1, 0, 0, 0}, kZero, ERR_POINT_MASS_ROTATION_INVALID, badRotation},
        {"skewed rotation", {1, 1, 1, 0, 0, 0}, kSkewed, ERR_POINT_MASS_ROTATION_INVALID, badRotation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new solver for each case, so that a refused property or element cannot affect the
        // cases after it.
        SolverPtr z = makeSolver();
        RecordingCallback cb;
        z->setCallback(&cb, false);
        const float xyz[3] = {0, 0, 0};
        z->addNode(xyz);
        // The mass is positive in all cases. The expected text covers both mass and inertia, so
        // with a bad mass a refusal would say nothing about the tensor.
        z->addPointMassProperty(2.0f, c.inertia[0], c.inertia[1], c.inertia[2], c.inertia[3], c.inertia[4],
                                c.inertia[5]);
        z->addMaterial(70000.0f, 0.3f, 2.7e-9f);
        z->addPointMassElement(0, 0, c.rotation);
        // Holds the three translations and leaves the three rotations free, so the inertia under
        // test belongs to the DOFs that remain.
        for (int dof = 0; dof < 3; ++dof) z->addConstraint(0, dof);
        // As many modes as there are free rotations: 6 - 3 = 3.
        z->setNfaNumModes(3);
        // Zero means no upper limit, so no mode is left out for its frequency.
        z->setNfaUpperFreq(0.0);
        z->setStorageSystem(DENSE);
        // The definition calls above are not checked, because the refusal is expected from the
        // run, where the inertia and the rotation are examined.
        const ZELTO_ERROR code = z->runNaturalFrequenciesAnalysis();
        // The model has a mass but no element that gives stiffness, so for valid input the test
        // does not ask that the analysis succeed. It asks only that neither of the two point mass
        // checks was the reason for stopping.
        if (c.code == ERR_NONE) {
            EXPECT_NE(code, ERR_NEGATIVE_POINT_MASS);
            EXPECT_NE(code, ERR_POINT_MASS_ROTATION_INVALID);
            continue;
        }
        EXPECT_EQ(code, c.code);
        bool seen = false;
        // A run may also write progress messages, so the list is searched for the line and not
        // compared as a whole as in the first test. Kind and full text must both match: the same
        // words as a warning do not count.
        for (const Line& l : cb.lines) seen = seen || (l.kind == "error" && l.text == c.line);
        EXPECT_TRUE(seen);
    }
}
