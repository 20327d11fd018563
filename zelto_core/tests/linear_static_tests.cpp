// The linear static analysis through the public interface, with sparse and
// dense storage: closed-form answers, singular systems, several load cases,
// the laziness of a second run, stop and progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "address_space_limit.h"

using namespace ZELTO;
using namespace ZELTO::apitest;

namespace {

const std::string kSingular =
    "Matrix is singular: part of the structure can move freely (a rigid-body motion or a mechanism). Check that the "
    "constraints hold it in all six rigid-body directions and that all its parts are connected";

// Cantilever along x of `count` beam elements, length L = 1000 mm, a 20 x 40
// rectangle (40 along the up vector z), E = 210000, clamped at node 0.
// I about the section's sideways axis = 20 * 40^3 / 12.
constexpr float kL = 1000.0f, kE = 210000.0f;
constexpr double kI = 20.0 * 40.0 * 40.0 * 40.0 / 12.0;

SolverPtr beamCantilever(int count, ZELTO_STORAGE_SYSTEM storage, bool clamp = true) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    z->addMaterial(kE, 0.3f, 7.85e-9f);
    const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
    z->addBeamProperty(0, 10, section);
    for (int i = 0; i <= count; ++i) {
        const float xyz[3] = {kL * static_cast<float>(i) / static_cast<float>(count), 0, 0};
        z->addNode(xyz);
    }
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < count; ++i) {
        const int nodes[2] = {i, i + 1};
        z->addBeamElement(0, nodes, up);
    }
    if (clamp)
        for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
    return z;
}

// A free block of nx x ny x nz steel hexahedra of 10 mm; node (i, j, k) is
// i + (nx + 1) (j + (ny + 1) k).
SolverPtr hexaBlock(int nx, int ny, int nz, ZELTO_STORAGE_SYSTEM storage) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    z->addMaterial(210000.0f, 0.3f, 7.85e-9f);
    z->addSolidProperty(0);
    std::vector<float> xyz;
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) xyz.insert(xyz.end(), {10.0f * i, 10.0f * j, 10.0f * k});
    z->storeNodes(static_cast<int>(xyz.size() / 3), xyz.data());
    auto n = [&](int i, int j, int k) { return i + (nx + 1) * (j + (ny + 1) * k); };
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int h[8] = {n(i, j, k),     n(i + 1, j, k),     n(i + 1, j + 1, k),     n(i, j + 1, k),
                                  n(i, j, k + 1), n(i + 1, j, k + 1), n(i + 1, j + 1, k + 1), n(i, j + 1, k + 1)};
                z->addHexaElement(0, h);
            }
    return z;
}

float displacement(IZelto& z, int node, int dof, int loadCase = 0) {
    float v = -1.0f;
    EXPECT_EQ(z.getDisplacementValue(node, dof, loadCase, &v, LINEAR_STATIC), ERR_NONE);
    return v;
}

std::vector<std::string> errors(const RecordingCallback& cb) {
    std::vector<std::string> out;
    for (const Line& l : cb.lines)
        if (l.kind == "error") out.push_back(l.text);
    return out;
}

int countMessages(const RecordingCallback& cb, const std::string& text) {
    int n = 0;
    for (const Line& l : cb.lines) n += l.kind == "message" && l.text == text;
    return n;
}

class BothStorages : public ::testing::TestWithParam<ZELTO_STORAGE_SYSTEM> {};

}  // namespace

// Euler-Bernoulli beam elements are exact at the nodes for end loads:
// tip deflection P L^3 / (3 E I), tip rotation P L^2 / (2 E I).
TEST_P(BothStorages, CantileverTipLoadGivesTheClosedForm) {
    SolverPtr z = beamCantilever(10, GetParam());
    const float P = 100.0f;
    ASSERT_EQ(z->addForce(10, 2, P, 0), ERR_NONE);
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    const double L = kL, E = kE;
    EXPECT_NEAR(displacement(*z, 10, 2), P * L * L * L / (3 * E * kI), 1e-5 * P * L * L * L / (3 * E * kI));
    // A positive deflection along z turns the tip about -y.
    EXPECT_NEAR(displacement(*z, 10, 4), -P * L * L / (2 * E * kI), 1e-5 * P * L * L / (2 * E * kI));
    // Halfway: P x^2 (3L - x) / (6EI) at x = L/2.
    const double x = L / 2;
    EXPECT_NEAR(displacement(*z, 5, 2), P * x * x * (3 * L - x) / (6 * E * kI), 1e-5);
    EXPECT_EQ(displacement(*z, 0, 2), 0.0f);
    EXPECT_EQ(z->getProgress(), 1.0f);
}

// A task gives back the matrices and the factor once it has its results:
// the results stay readable, and the next runs (one with a changed load)
// assemble and factorize again and give the closed form.
TEST_P(BothStorages, ReleasedMatricesAreBuiltAgainByTheNextRun) {
    SolverPtr z = beamCantilever(10, GetParam());
    const double L = kL, E = kE, tip = L * L * L / (3 * E * kI);
    ASSERT_EQ(z->addForce(10, 2, 100.0f, 0), ERR_NONE);
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    z->releaseMatrices();
    EXPECT_NEAR(displacement(*z, 10, 2), 100.0 * tip, 1e-5 * 100.0 * tip) << "results stay after the release";
    z->clearLoad();
    ASSERT_EQ(z->addForce(10, 2, 250.0f, 0), ERR_NONE);
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    EXPECT_NEAR(displacement(*z, 10, 2), 250.0 * tip, 1e-5 * 250.0 * tip);
    z->releaseMatrices();
    z->releaseMatrices();  // twice is harmless
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    EXPECT_NEAR(displacement(*z, 10, 2), 250.0 * tip, 1e-5 * 250.0 * tip);
}

// A flat plate of nx x ny steel quadrilateral shells of 10 mm, 2 mm thick, in
// the plane z = 0; node (i, j) is i + (nx + 1) j.
SolverPtr shellPlate(int nx, int ny, ZELTO_STORAGE_SYSTEM storage) {
    SolverPtr z = makeSolver();
    z->setStorageSystem(storage);
    z->addMaterial(210000.0f, 0.3f, 7.85e-9f);
    z->addShellProperty(0, 2.0f);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float xyz[3] = {10.0f * i, 10.0f * j, 0.0f};
            z->addNode(xyz);
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int q[4] = {i + (nx + 1) * j, i + 1 + (nx + 1) * j, i + 1 + (nx + 1) * (j + 1),
                              i + (nx + 1) * (j + 1)};
            z->addQuadElement(0, q);
        }
    return z;
}

// A structure that can move freely fails with "Matrix is singular", the
// mechanism text and the cause, never with enormous displacements. Free parts
// are found from the model (which part, which motions), an equation without
// stiffness by its node and DOF, a small mechanism inside a held part by the
// pivot where it shows.
TEST_P(BothStorages, FreeStructuresAreSingularWithTheirCause) {
    struct Case {
        const char* name;
        std::function<SolverPtr()> build;
        int loadNode;
        std::string cause;  // after the mechanism text and ". "
        bool wholeLine;     // else the cause is the start of the rest
    };
    const ZELTO_STORAGE_SYSTEM storage = GetParam();
    const std::string kHeldByNothing = " (numbered from zero) is held by no constraint: it can move and turn freely";
    const std::vector<Case> cases = {
        {"free beam", [&] { return beamCantilever(10, storage, false); }, 1, "The part with node 0" + kHeldByNothing,
         true},
        {"beam on a pin",
         [&] {
             SolverPtr z = beamCantilever(10, storage, false);
             for (int dof = 0; dof < 3; ++dof) z->addConstraint(0, dof);
             return z;
         },
         1, "The part with node 0 (numbered from zero) is free to turn about x, y and z", true},
        {"solid block on a point (a point does not hold a solid's rotations)",
         [&] {
             SolverPtr z = hexaBlock(6, 2, 2, storage);
             for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
             return z;
         },
         1, "The part with node 0 (numbered from zero) is free to turn about x, y and z", true},
        {"free solid block", [&] { return hexaBlock(4, 2, 2, storage); }, 1, "The part with node 0" + kHeldByNothing,
         true},
        {"free shell plate", [&] { return shellPlate(4, 3, storage); }, 6, "The part with node 0" + kHeldByNothing,
         true},
        {"plate held out of its plane only",
         [&] {
             SolverPtr z = shellPlate(4, 3, storage);
             for (int node = 0; node < 20; ++node) z->addConstraint(node, 2);
             return z;
         },
         6, "The part with node 0 (numbered from zero) is free to move along x and y and to turn about z", true},
        {"two parts, the second unconstrained",
         [&] {
             SolverPtr z = beamCantilever(10, storage);
             for (int i = 0; i <= 4; ++i) {
                 const float xyz[3] = {100.0f * i, 500.0f, 0.0f};
                 z->addNode(xyz);
             }
             const float up[3] = {0, 0, 1};
             for (int i = 0; i < 4; ++i) {
                 const int nodes[2] = {11 + i, 12 + i};
                 z->addBeamElement(0, nodes, up);
             }
             return z;
         },
         10, "The part with node 11" + kHeldByNothing, true},
        {"two free parts",
         [&] {
             SolverPtr z = hexaBlock(1, 1, 1, storage);
             const float xyz[2][3] = {{0, 0, 100}, {100, 0, 100}};
             z->addBeamProperty(0, 10, std::array<float, 10>{-10, -20, 10, -20, 10, 20, -10, 20, -10, -20}.data());
             z->addNode(xyz[0]);
             z->addNode(xyz[1]);
             const int nodes[2] = {8, 9};
             const float up[3] = {0, 0, 1};
             z->addBeamElement(1, nodes, up);
             return z;
         },
         1, "2 parts are free; the part with node 0" + kHeldByNothing, true},
        {"rigid link along an edge of a held solid: its master's rotation about the edge",
         [&] {
             // Block 4 x 1 x 1 clamped at x = 0; the link from node 4 (the end
             // (40, 0, 0)) to node 3 (30, 0, 0) runs along x.
             SolverPtr z = hexaBlock(4, 1, 1, storage);
             for (int node : {0, 5, 10, 15})
                 for (int dof = 0; dof < 3; ++dof) z->addConstraint(node, dof);
             const int slave = 3;
             z->addRigidMpc(4, &slave, 1, true);
             return z;
         },
         4, "No stiffness holds node 4 (numbered from zero), rotation about x", true},
        {"ball joint in a clamped beam (a rigid link that does not tie rotations)",
         [&] {
             // Elements 0..4 and 5..9 meet at node 5 and node 11 (at node 5's
             // place), linked in translation only.
             SolverPtr z = makeSolver();
             z->setStorageSystem(storage);
             z->addMaterial(kE, 0.3f, 7.85e-9f);
             const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
             z->addBeamProperty(0, 10, section);
             for (int i = 0; i <= 10; ++i) {
                 const float xyz[3] = {100.0f * i, 0, 0};
                 z->addNode(xyz);
             }
             const float joint[3] = {500.0f, 0, 0};
             z->addNode(joint);
             const float up[3] = {0, 0, 1};
             for (int i = 0; i < 10; ++i) {
                 const int nodes[2] = {i == 5 ? 11 : i, i + 1};
                 z->addBeamElement(0, nodes, up);
             }
             const int slave = 11;
             z->addRigidMpc(5, &slave, 1, false);
             for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
             return z;
         },
         10,
         "The part with node 6 (numbered from zero) can move against the rest of the structure: the joints and "
         "links that hold it leave it free to turn about x, y and z",
         true},
        {"two solid cubes sharing one edge (a hinge)",
         [&] {
             // Cube 0..10 clamped at x = 0; the second cube spans x 10..20,
             // z 10..20 and shares the edge x = 10, z = 10 (nodes 5 and 7).
             SolverPtr z = hexaBlock(1, 1, 1, storage);
             for (int node : {0, 2, 4, 6})
                 for (int dof = 0; dof < 3; ++dof) z->addConstraint(node, dof);
             const float more[6][3] = {{20, 0, 10}, {20, 10, 10}, {10, 0, 20}, {20, 0, 20}, {20, 10, 20}, {10, 10, 20}};
             for (const auto& xyz : more) z->addNode(xyz);
             const int hexa[8] = {5, 8, 9, 7, 10, 11, 12, 13};
             z->addHexaElement(0, hexa);
             return z;
         },
         11,
         "The part with node 8 (numbered from zero) can move against the rest of the structure: the joints and "
         "links that hold it leave it free to turn about y",
         true},
        {"a beam ending on a corner of a held solid (a solid does not hold a beam's rotations)",
         [&] {
             // Block 4 x 1 x 1 clamped at x = 0; a beam from its corner node
             // 4 at (40, 0, 0) to node 10 at (140, 0, 0).
             SolverPtr z = hexaBlock(4, 1, 1, storage);
             for (int node : {0, 5, 10, 15})
                 for (int dof = 0; dof < 3; ++dof) z->addConstraint(node, dof);
             z->addBeamProperty(0, 10, std::array<float, 10>{-10, -20, 10, -20, 10, 20, -10, 20, -10, -20}.data());
             const float end[3] = {140.0f, 0, 0};
             z->addNode(end);
             const int nodes[2] = {4, 20};
             const float up[3] = {0, 0, 1};
             z->addBeamElement(1, nodes, up);
             return z;
         },
         20,
         "The part with node 20 (numbered from zero) can move against the rest of the structure: the joints and "
         "links that hold it leave it free to turn about x, y and z",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverPtr z = c.build();
        RecordingCallback cb;
        z->setCallback(&cb, false);
        z->addForce(c.loadNode, 2, 100.0f, 0);
        EXPECT_EQ(z->runLinearStatic(), ERR_SINGULAR_MATRIX);
        const std::vector<std::string> lines = errors(cb);
        ASSERT_EQ(lines.size(), 1u);
        const std::string expected = kSingular + ". " + c.cause;
        if (c.wholeLine)
            EXPECT_EQ(lines[0], expected);
        else
            EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0];
        float v = 0.0f;
        EXPECT_EQ(z->getDisplacementValue(1, 2, 0, &v, LINEAR_STATIC), ERR_ANALYSIS_NOT_RUN);
    }
}

// Held models whose parts are joined by links are not taken for mechanisms:
// a clamped block loaded through an average link from a node in the air (the
// face nodes then move as under the same force shared among them), a rigid
// spider from a node in the air, and a clamped beam with a ball joint whose
// outer part is held at its far end in translation and twist (the load at the
// joint then bends the inner part alone: P a^3 / (3 E I), a = 500).
TEST_P(BothStorages, LinkedModelsThatAreHeldSolve) {
    const ZELTO_STORAGE_SYSTEM storage = GetParam();
    const int face[4] = {4, 9, 14, 19};  // x = 40 of the 4 x 1 x 1 block
    auto clampedBlock = [&] {
        SolverPtr z = hexaBlock(4, 1, 1, storage);
        for (int node : {0, 5, 10, 15})
            for (int dof = 0; dof < 3; ++dof) z->addConstraint(node, dof);
        return z;
    };
    {
        SolverPtr shared = clampedBlock();
        for (int node : face) shared->addForce(node, 2, 25.0f, 0);
        ASSERT_EQ(shared->runLinearStatic(), ERR_NONE);
        SolverPtr z = clampedBlock();
        const float centre[3] = {40.0f, 5.0f, 5.0f};
        z->addNode(centre);
        ASSERT_EQ(z->addAverageMpc(20, face, 4, nullptr), ERR_NONE);
        z->addForce(20, 2, 100.0f, 0);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->runLinearStatic(), ERR_NONE) << (errors(cb).empty() ? "" : errors(cb)[0]);
        for (int node : face)
            EXPECT_NEAR(displacement(*z, node, 2), displacement(*shared, node, 2),
                        1e-6 * displacement(*shared, node, 2));
    }
    {
        SolverPtr z = clampedBlock();
        const float master[3] = {60.0f, 5.0f, 5.0f};
        z->addNode(master);
        ASSERT_EQ(z->addRigidMpc(20, face, 4, true), ERR_NONE);
        z->addForce(20, 2, 100.0f, 0);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->runLinearStatic(), ERR_NONE) << (errors(cb).empty() ? "" : errors(cb)[0]);
        EXPECT_GT(displacement(*z, 20, 2), displacement(*z, 4, 2));
    }
    {
        SolverPtr z = makeSolver();
        z->setStorageSystem(storage);
        z->addMaterial(kE, 0.3f, 7.85e-9f);
        const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
        z->addBeamProperty(0, 10, section);
        for (int i = 0; i <= 10; ++i) {
            const float xyz[3] = {100.0f * i, 0, 0};
            z->addNode(xyz);
        }
        const float joint[3] = {500.0f, 0, 0};
        z->addNode(joint);
        const float up[3] = {0, 0, 1};
        for (int i = 0; i < 10; ++i) {
            const int nodes[2] = {i == 5 ? 11 : i, i + 1};
            z->addBeamElement(0, nodes, up);
        }
        const int slave = 11;
        z->addRigidMpc(5, &slave, 1, false);
        for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
        for (int dof = 0; dof < 4; ++dof) z->addConstraint(10, dof);
        const double P = 100.0, a = 500.0;
        z->addForce(5, 2, static_cast<float>(P), 0);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->runLinearStatic(), ERR_NONE) << (errors(cb).empty() ? "" : errors(cb)[0]);
        EXPECT_NEAR(displacement(*z, 5, 2), P * a * a * a / (3.0 * kE * kI), 1e-5 * P * a * a * a / (3.0 * kE * kI));
    }
}

// A solution that overflows (a modulus of 1e-38 gives a tip deflection of
// about 1e42, beyond the single-precision results) is an error that says so,
// never results of infinities; a large but representable answer (a tip force
// of 1e20: root stress P L c / I = 1.875e19) is given as it is.
TEST_P(BothStorages, SolutionsBeyondTheRangeOfTheResultsAreAnError) {
    {
        SolverPtr z = makeSolver();
        z->setStorageSystem(GetParam());
        z->addMaterial(1e-38f, 0.3f, 7.85e-9f);
        const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
        z->addBeamProperty(0, 10, section);
        const float a[3] = {0, 0, 0}, b[3] = {kL, 0, 0}, up[3] = {0, 0, 1};
        z->addNode(a);
        z->addNode(b);
        const int nodes[2] = {0, 1};
        z->addBeamElement(0, nodes, up);
        for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
        z->addForce(1, 2, 100.0f, 0);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        EXPECT_EQ(z->runLinearStatic(), ERR_SYSTEM_SOLVER_PROBLEM);
        ASSERT_EQ(errors(cb).size(), 1u);
        EXPECT_EQ(errors(cb)[0].rfind("Problem running system solver: the solution holds a value that is not a finite "
                                      "number or lies beyond the range of the results (",
                                      0),
                  0u)
            << errors(cb)[0];
        float v = 0.0f;
        EXPECT_EQ(z->getDisplacementValue(1, 2, 0, &v, LINEAR_STATIC), ERR_ANALYSIS_NOT_RUN);
    }
    SolverPtr z = beamCantilever(2, GetParam());
    z->addForce(2, 2, 1e20f, 0);
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    float stress = 0.0f;
    ASSERT_EQ(z->getVonMisesStress(0, 0, &stress, LINEAR_STATIC), ERR_NONE);
    EXPECT_NEAR(stress, 1e20 * kL * 20.0 / kI, 1e-5 * 1.875e19);
}

// Clamped chains of N beam elements of 1 mm (the 20 x 40 section, L = N mm)
// with a tip force against P L^3 / (3 E I). Their softest direction is as
// weak, relative to their own stiffness, as rounding (0.5 / N^4): no pivot
// threshold can tell them from a free structure, and the factors alone give
// the tip deflection 1e-3 too small for 5000 elements and 80 % too small for
// 20 000. They are held, solve, and are refined to the closed form. A chain
// of 20 000 in 80 pieces joined by rigid links, the middle one a ball joint,
// is a mechanism that the pivots do not show (too long a chain) and that the
// model's check of parts joined by links leaves to the solution (too many
// pieces): its loaded motion is found by the refinement. A free
// block large enough that rounding hides the free motions from the pivots
// (about 3e4 equations) is found from the model.
TEST(LinearStatic, LongChainsSolveAndLargeMechanismsAreFound) {
    // A clamped chain of `count` elements; with `joints`, the chain is cut
    // every 250 elements and the pieces joined by rigid links at the cuts,
    // the middle one not tying rotations (a ball joint).
    auto chain = [](int count, bool joints) {
        SolverPtr z = makeSolver();
        z->addMaterial(kE, 0.3f, 7.85e-9f);
        const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
        z->addBeamProperty(0, 10, section);
        for (int i = 0; i <= count; ++i) {
            const float xyz[3] = {static_cast<float>(i), 0, 0};
            z->addNode(xyz);
        }
        const float up[3] = {0, 0, 1};
        int next = count + 1;
        for (int i = 0; i < count; ++i) {
            int start = i;
            if (joints && i > 0 && i % 250 == 0) {
                const float xyz[3] = {static_cast<float>(i), 0, 0};
                z->addNode(xyz);
                start = next++;
                z->addRigidMpc(i, &start, 1, i != count / 2);
            }
            const int nodes[2] = {start, i + 1};
            z->addBeamElement(0, nodes, up);
        }
        for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
        z->addForce(count, 2, 1.0f, 0);
        return z;
    };
    struct Case {
        int count;
        double tolerance;  // relative, against the closed form
    };
    for (const Case& c : {Case{5000, 1e-6}, Case{20000, 1e-5}}) {
        SCOPED_TRACE(c.count);
        SolverPtr z = chain(c.count, false);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->runLinearStatic(), ERR_NONE) << (errors(cb).empty() ? "" : errors(cb)[0]);
        const double L = c.count, closed = L * L * L / (3.0 * kE * kI);
        EXPECT_NEAR(displacement(*z, c.count, 2), closed, c.tolerance * closed);
        EXPECT_NEAR(displacement(*z, c.count, 4), -L * L / (2.0 * kE * kI), c.tolerance * L * L / (2.0 * kE * kI));
    }
    {
        SolverPtr z = chain(20000, true);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        EXPECT_EQ(z->runLinearStatic(), ERR_SINGULAR_MATRIX);
        ASSERT_EQ(errors(cb).size(), 1u);
        EXPECT_EQ(
            errors(cb)[0].rfind(kSingular + ". The displacements do not satisfy the equations of the structure", 0), 0u)
            << errors(cb)[0];
    }
    {
        SolverPtr z = hexaBlock(40, 8, 8, SPARSE);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        z->addForce(40, 2, 10.0f, 0);
        EXPECT_EQ(z->runLinearStatic(), ERR_SINGULAR_MATRIX);
        EXPECT_EQ(errors(cb),
                  std::vector<std::string>{kSingular + ". The part with node 0 (numbered from zero) is held "
                                                       "by no constraint: it can move and turn freely"});
    }
}

// Clamped chains of beam elements with a 50 x 100 section (100 along the up
// vector z) and a tip force of 1000 N along z, against P L^3 / (3 E I). The
// shorter the elements and the more of them, the nearer the stiffness is to
// singular in double precision (its condition grows as the fourth power of
// their number). Each chain is either solved to 0.2 % with a warning that
// names the conditioning, or refused as too ill-conditioned: never worded as
// a free motion (the model's checks find every part held), and never answered
// wrongly without a word. The longest chain cancels a pivot to rounding and
// is refused by the factorization itself.
TEST(LinearStatic, IllConditionedChainsAreReportedNeverAnsweredWrongly) {
    constexpr double E = 210000.0, I = 50.0 * 100.0 * 100.0 * 100.0 / 12.0, P = 1000.0;
    struct Case {
        int count;
        float length;  // of one element, mm
    };
    for (const Case& c : {Case{6000, 1.0f}, Case{6000, 10.0f}, Case{20000, 1.0f}}) {
        SCOPED_TRACE(std::to_string(c.count) + " elements of " + std::to_string(c.length) + " mm");
        SolverPtr z = makeSolver();
        z->addMaterial(static_cast<float>(E), 0.3f, 7.85e-9f);
        const float section[10] = {-25, -50, 25, -50, 25, 50, -25, 50, -25, -50};
        z->addBeamProperty(0, 10, section);
        for (int i = 0; i <= c.count; ++i) {
            const float xyz[3] = {c.length * static_cast<float>(i), 0, 0};
            z->addNode(xyz);
        }
        const float up[3] = {0, 0, 1};
        for (int i = 0; i < c.count; ++i) {
            const int nodes[2] = {i, i + 1};
            z->addBeamElement(0, nodes, up);
        }
        for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
        z->addForce(c.count, 2, static_cast<float>(P), 0);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        const ZELTO_ERROR code = z->runLinearStatic();
        bool conditioningNamed = false;
        for (const Line& l : cb.lines) {
            if (l.kind != "warning" && l.kind != "error") continue;
            EXPECT_EQ(l.text.find("move freely"), std::string::npos) << l.text;
            conditioningNamed = conditioningNamed || l.text.find("ill-conditioned") != std::string::npos;
        }
        EXPECT_TRUE(conditioningNamed);
        if (code == ERR_NONE) {
            const double L = static_cast<double>(c.length) * c.count, closed = P * L * L * L / (3.0 * E * I);
            EXPECT_NEAR(displacement(*z, c.count, 2), closed, 2e-3 * closed);
        } else {
            // The structure is held: the refusal is the arithmetic's.
            EXPECT_EQ(code, ERR_SYSTEM_SOLVER_PROBLEM);
            ASSERT_EQ(errors(cb).size(), 1u);
            EXPECT_EQ(errors(cb)[0].rfind("Problem running system solver: the stiffness matrix is too ill-conditioned", 0),
                      0u)
                << errors(cb)[0];
        }
        if (c.count == 20000) {
            EXPECT_EQ(code, ERR_SYSTEM_SOLVER_PROBLEM);
        }
    }
}

// Every factorization of the stiffness logs its estimated condition, and
// every solution with it its normwise backward error; a chain of 600 beam
// elements of 1 mm (condition near 1e12, an error bound near 1.4e-4) warns in
// the static solution and the equilibrium start alike;
// a chain of 300 (an error bound near 1e-5, its results right to their
// fourth digit) and a cantilever of 10 elements of 100 mm (condition near
// 1e5) in none. All of them solve to the closed form. (The chain of 600 with
// dense storage, 3600 equations, is slow for a test: sparse storage shows it.
// Its buckling eigen solution does not converge yet.)
TEST_P(BothStorages, ConditionIsLoggedAndWarnedInEveryFactorizedStiffness) {
    static constexpr const char* kBackwardError = "    Backward error |f - K u| / (|K| |u| + |f|)          : ";
    struct Model {
        int count;
        float length;
        bool warns;
    };
    enum Analysis { Static, Buckling, EquilibriumStart };
    for (const Model& m : {Model{10, 100.0f, false}, Model{300, 1.0f, false}, Model{600, 1.0f, true}})
        for (Analysis analysis : {Static, Buckling, EquilibriumStart}) {
            if (m.count > 300 && (GetParam() == DENSE || analysis == Buckling)) continue;
            SCOPED_TRACE(std::to_string(m.count) + " elements, analysis " + std::to_string(analysis));
            SolverPtr z = makeSolver();
            z->setStorageSystem(GetParam());
            z->addMaterial(kE, 0.3f, 7.85e-9f);
            const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
            z->addBeamProperty(0, 10, section);
            for (int i = 0; i <= m.count; ++i) {
                const float xyz[3] = {m.length * static_cast<float>(i), 0, 0};
                z->addNode(xyz);
            }
            const float up[3] = {0, 0, 1};
            for (int i = 0; i < m.count; ++i) {
                const int nodes[2] = {i, i + 1};
                z->addBeamElement(0, nodes, up);
            }
            for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
            RecordingCallback cb;
            z->setCallback(&cb, false);
            const double L = static_cast<double>(m.length) * m.count;
            if (analysis == Buckling) {
                z->addForce(m.count, 0, -1.0f, 0);
                z->setLbaNumModes(1);
                z->setLbaUpperEigenvalue(1e6);
                ASSERT_EQ(z->runLinearBucklingAnalysis(), ERR_NONE);
                float factor = 0.0f;
                ASSERT_EQ(z->getEigenvalue(0, &factor, LINEAR_BUCKLING), ERR_NONE);
                // Sideways, about the section's weaker axis (I = 40 * 20^3 / 12).
                const double pi = 3.14159265358979323846, weak = 40.0 * 20.0 * 20.0 * 20.0 / 12.0;
                const double euler = pi * pi * kE * weak / (4.0 * L * L);
                EXPECT_NEAR(factor, euler, 1e-3 * euler);
            } else {
                z->addForce(m.count, 2, 1.0f, 0);
                if (analysis == Static) {
                    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
                } else {
                    ASSERT_EQ(z->setStepSize(1e-4f), ERR_NONE);
                    ASSERT_EQ(z->startTransientResponseFromEquilibrium(), ERR_NONE);
                }
                float tip = 0.0f;
                ASSERT_EQ(z->getDisplacementValue(m.count, 2, 0, &tip, analysis == Static ? LINEAR_STATIC
                                                                                          : TRANSIENT_RESPONSE),
                          ERR_NONE);
                const double closed = L * L * L / (3.0 * kE * kI);
                EXPECT_NEAR(tip, closed, 1e-5 * closed);
            }
            EXPECT_EQ(countMessages(cb, "Condition of stiffness matrix (estimated with the solution):"), 1);
            int conditionWarnings = 0;
            for (const Line& l : cb.lines) {
                if (l.kind == "warning")
                    conditionWarnings += l.text.rfind("The stiffness matrix is ill-conditioned: its condition "
                                                      "number is estimated at ",
                                                      0) == 0;
                // Near rounding for both: the chain is solved as well as
                // double precision allows, however ill-conditioned it is.
                if (l.kind == "message" && l.text.rfind(kBackwardError, 0) == 0) {
                    const double backward = std::stod(l.text.substr(l.text.find(':') + 1));
                    EXPECT_LT(backward, 1e-13) << l.text;
                }
            }
            EXPECT_EQ(conditionWarnings, m.warns ? 1 : 0);
            EXPECT_TRUE(std::any_of(cb.lines.begin(), cb.lines.end(), [](const Line& l) {
                return l.kind == "message" && l.text.rfind(kBackwardError, 0) == 0;
            }));
        }
}

// A cantilever of two halves (500 mm each, 10 elements each) whose moduli
// differ by 1e8, stiff half at the clamp or at the tip, against the closed
// form of the tip deflection P (7 a^3 / (3 E_root I) + a^3 / (3 E_tip I)).
// With the stiff half at the tip, the rounding of its own element matrices
// (1e-16 of a stiffness 1e8 times that of the soft half) holds it like
// springs to the ground of about 2e-5 of the soft half's stiffness: both
// roads give the same answer, 2e-5 below the closed form, and no solution of
// the assembled matrix can do better. Accuracy asked: 1e-6 with the stiff
// half at the clamp, 5e-5 with it at the tip.
TEST_P(BothStorages, StiffAndSoftPartsSolve) {
    const float soft = kE, stiff = kE * 1e8f;
    for (const bool stiffAtRoot : {true, false}) {
        SCOPED_TRACE(stiffAtRoot ? "stiff half at the clamp" : "stiff half at the tip");
        SolverPtr z = makeSolver();
        z->setStorageSystem(GetParam());
        const float Eroot = stiffAtRoot ? stiff : soft, Etip = stiffAtRoot ? soft : stiff;
        z->addMaterial(Eroot, 0.3f, 7.85e-9f);
        z->addMaterial(Etip, 0.3f, 7.85e-9f);
        const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
        z->addBeamProperty(0, 10, section);
        z->addBeamProperty(1, 10, section);
        for (int i = 0; i <= 20; ++i) {
            const float xyz[3] = {50.0f * i, 0, 0};
            z->addNode(xyz);
        }
        const float up[3] = {0, 0, 1};
        for (int i = 0; i < 20; ++i) {
            const int nodes[2] = {i, i + 1};
            z->addBeamElement(i < 10 ? 0 : 1, nodes, up);
        }
        for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
        const double P = 1000.0, a = 500.0;
        z->addForce(20, 2, static_cast<float>(P), 0);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        ASSERT_EQ(z->runLinearStatic(), ERR_NONE) << (errors(cb).empty() ? "" : errors(cb)[0]);
        const double closed = P * (7.0 * a * a * a / (3.0 * Eroot * kI) + a * a * a / (3.0 * Etip * kI));
        const double tolerance = stiffAtRoot ? 1e-6 : 5e-5;
        EXPECT_NEAR(displacement(*z, 20, 2), closed, tolerance * closed);
        // Halfway: only the root half bends, P (L a^2 / 2 - a^3 / 6) / (E_root I) with L = 2a.
        const double half = P * (2.0 * a * a * a / 2.0 - a * a * a / 6.0) / (Eroot * kI);
        EXPECT_NEAR(displacement(*z, 10, 2), half, tolerance * half);
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, BothStorages, ::testing::Values(SPARSE, DENSE),
                         [](const auto& info) { return std::string(info.param == SPARSE ? "Sparse" : "Dense"); });

// Three load cases solved together, sparse and dense, equal each case solved
// alone (the dense solution of several right-hand sides reads each as its own
// contiguous vector).
TEST(LinearStatic, SeveralLoadCasesEqualEachCaseAlone) {
    const int count = 10;
    struct Load {
        int node, dof;
        float value;
    };
    const std::vector<Load> loads = {{10, 2, 100.0f}, {5, 1, -250.0f}, {10, 0, 1000.0f}};
    auto solve = [&](ZELTO_STORAGE_SYSTEM storage, int only) {
        SolverPtr z = beamCantilever(count, storage);
        for (int c = 0; c < 3; ++c)
            if (only < 0 || only == c) z->addForce(loads[c].node, loads[c].dof, loads[c].value, only < 0 ? c : 0);
        EXPECT_EQ(z->runLinearStatic(), ERR_NONE);
        EXPECT_EQ(z->getNumLoadCases(), only < 0 ? 3 : 1);
        std::vector<std::vector<float>> out;
        for (int c = 0; c < (only < 0 ? 3 : 1); ++c) {
            std::vector<float> u;
            for (int node = 0; node <= count; ++node)
                for (int dof = 0; dof < 6; ++dof) u.push_back(displacement(*z, node, dof, c));
            out.push_back(u);
        }
        return out;
    };
    const auto sparse = solve(SPARSE, -1);
    const auto dense = solve(DENSE, -1);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const auto aloneSparse = solve(SPARSE, c)[0];
        const auto aloneDense = solve(DENSE, c)[0];
        double scale = 0.0;
        for (float v : aloneSparse) scale = std::max(scale, std::fabs(static_cast<double>(v)));
        ASSERT_GT(scale, 0.0);
        for (std::size_t i = 0; i < aloneSparse.size(); ++i) {
            EXPECT_NEAR(sparse[c][i], aloneSparse[i], 1e-6 * scale) << i;
            EXPECT_NEAR(dense[c][i], aloneSparse[i], 1e-6 * scale) << i;
            EXPECT_NEAR(aloneDense[i], aloneSparse[i], 1e-6 * scale) << i;
        }
    }
}

// A second run with nothing changed assembles the loads again and solves with
// the kept factorisation; a changed load does the same and gives the new answer.
TEST(LinearStatic, SecondRunReusesTheFactorisation) {
    SolverPtr z = beamCantilever(4, SPARSE);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    z->addForce(4, 2, 100.0f, 0);
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    const float first = displacement(*z, 4, 2);
    EXPECT_EQ(countMessages(cb, "Analyzing and factorizing system matrix..."), 1);
    EXPECT_EQ(countMessages(cb, "Solving using existing factorization..."), 1);

    cb.lines.clear();
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    EXPECT_EQ(displacement(*z, 4, 2), first);
    EXPECT_EQ(countMessages(cb, "Applying loads (assembling right hand side)..."), 1);
    EXPECT_EQ(countMessages(cb, "Analyzing and factorizing system matrix..."), 0);
    EXPECT_EQ(countMessages(cb, "Solving using existing factorization..."), 1);
    EXPECT_EQ(countMessages(cb, "Processing DOFs..."), 0);

    z->clearLoad();
    z->addForce(4, 2, 300.0f, 0);
    cb.lines.clear();
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    EXPECT_NEAR(displacement(*z, 4, 2), 3.0f * first, 1e-5f * 3.0f * first);
    EXPECT_EQ(countMessages(cb, "Analyzing and factorizing system matrix..."), 0);

    // A new constraint renumbers the equations: everything runs again.
    z->addConstraint(2, 1);
    cb.lines.clear();
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    EXPECT_NEAR(displacement(*z, 4, 2), 3.0f * first, 1e-5f * 3.0f * first);
    EXPECT_EQ(countMessages(cb, "Applying loads (assembling right hand side)..."), 1);
    EXPECT_EQ(countMessages(cb, "Analyzing and factorizing system matrix..."), 1);
}

// The lines of the factorisation and the solution with the bar off: the only
// line between the title and "Done" is the finished bar.
TEST(LinearStatic, FactorisationLines) {
    for (ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE}) {
        SolverPtr z = beamCantilever(3, storage);
        RecordingCallback cb;
        z->setCallback(&cb, false);
        z->addForce(3, 2, 1.0f, 0);
        ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
        std::vector<std::string> messages;
        for (const Line& l : cb.lines) {
            EXPECT_NE(l.kind, "bar");
            if (l.kind == "message") messages.push_back(l.text);
        }
        for (const char* title : {"Analyzing and factorizing system matrix...", "Solving using existing factorization..."}) {
            auto at = std::find(messages.begin(), messages.end(), title);
            ASSERT_NE(at, messages.end()) << title;
            ASSERT_LT(at + 4, messages.end());
            EXPECT_FALSE(at[1].empty());  // the finished bar
            EXPECT_EQ(at[2], "Done");
            EXPECT_EQ(at[4], "");
        }
        EXPECT_EQ(messages.back(), "");
        EXPECT_EQ(messages[messages.size() - 2], "Linear static analysis completed");
    }
}

// A stop requested while the factorisation starts ends the run with 0 and no
// results; the next run factorises again and completes.
TEST(LinearStatic, StopDuringFactorisation) {
    for (ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE}) {
        SolverPtr z = beamCantilever(4, storage);
        struct StopAt : RecordingCallback {
            IZelto* solver = nullptr;
            std::string at = "Analyzing and factorizing system matrix...";
            void message(const char* text, bool newLine) override {
                RecordingCallback::message(text, newLine);
                if (!at.empty() && text == at) solver->requestStop();
            }
        } cb;
        cb.solver = z.get();
        z->setCallback(&cb, false);
        z->addForce(4, 2, 100.0f, 0);
        EXPECT_EQ(z->runLinearStatic(), ERR_NONE);
        EXPECT_EQ(countMessages(cb, "Done") > 0, true);
        EXPECT_TRUE(std::any_of(cb.lines.begin(), cb.lines.end(), [](const Line& l) {
            return l.kind == "warning" && l.text == "Termination requested by user";
        }));
        float v = 0.0f;
        EXPECT_EQ(z->getDisplacementValue(4, 2, 0, &v, NONE), ERR_ANALYSIS_NOT_RUN);

        cb.at.clear();
        cb.lines.clear();
        ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
        EXPECT_EQ(countMessages(cb, "Loads for linear static analysis already assembled, skipping..."), 1);
        EXPECT_EQ(countMessages(cb, "Analyzing and factorizing system matrix..."), 1);
        const float tip = displacement(*z, 4, 2);
        EXPECT_GT(tip, 0.0f);

        // Stopped during the solution, with the loads assembled; then the
        // equations are numbered anew (a constraint that changes nothing of
        // the answer): the loads assembled over the old numbering are not used.
        cb.at = "Solving using existing factorization...";
        EXPECT_EQ(z->runLinearStatic(), ERR_NONE);
        EXPECT_EQ(z->getDisplacementValue(4, 2, 0, &v, NONE), ERR_ANALYSIS_NOT_RUN);
        z->addConstraint(2, 1);
        cb.at.clear();
        cb.lines.clear();
        ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
        EXPECT_EQ(countMessages(cb, "Applying loads (assembling right hand side)..."), 1);
        EXPECT_NEAR(displacement(*z, 4, 2), tip, 1e-6f * tip);
    }
}

// A model with no materials fails with the code of the materials stage after
// the task lines; the analysis type is recorded, so type NONE reads 55.
TEST(LinearStatic, NoMaterialsFailsAfterTheTaskLines) {
    SolverPtr z = makeSolver();
    RecordingCallback cb;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->runLinearStatic(), ERR_NO_MATERIALS);
    ASSERT_GE(cb.lines.size(), 4u);
    EXPECT_EQ(cb.lines[0], (Line{"message", "Running linear static analysis"}));
    EXPECT_EQ(cb.lines[2], (Line{"message", "Task information:"}));
    EXPECT_EQ(cb.lines[3].text.rfind("  Zelto version: 0.0.", 0), 0u);
    float v = 0.0f;
    EXPECT_EQ(z->getDisplacementValue(0, 0, 0, &v, NONE), ERR_ANALYSIS_NOT_RUN);
}

// Dense storage of a model far beyond the memory (300 000 equations: 720 GB a
// matrix) is refused before anything is allocated, with the size in the
// line; the same model with sparse storage is not refused for its size.
TEST(LinearStatic, DenseStorageBeyondTheMemoryIsRefused) {
    const int count = 50000;
    SolverPtr z = makeSolver();
    z->setStorageSystem(DENSE);
    z->addMaterial(kE, 0.3f, 7.85e-9f);
    const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
    z->addBeamProperty(0, 10, section);
    std::vector<float> xyz;
    for (int i = 0; i <= count; ++i) xyz.insert(xyz.end(), {static_cast<float>(i), 0.0f, 0.0f});
    z->storeNodes(count + 1, xyz.data());
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < count; ++i) {
        const int nodes[2] = {i, i + 1};
        z->addBeamElement(0, nodes, up);
    }
    for (int dof = 0; dof < 6; ++dof) z->addConstraint(0, dof);
    z->addForce(count, 2, 1.0f, 0);
    RecordingCallback cb;
    z->setCallback(&cb, false);
    EXPECT_EQ(z->runLinearStatic(), ERR_NOT_ENOUGH_MEMORY);
    const std::vector<std::string> lines = errors(cb);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Not enough memory: dense storage of 300000 equations needs ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" GB of memory are free. Use sparse storage"), std::string::npos) << lines[0];
}

// Dense storage under address-space limits that its matrices fit but the
// BLAS work buffer of the factorization (128 MiB of address space, mapped by
// OpenBLAS at the process's first call and retried for ever when the mapping
// fails) may not: the run fails with "Not enough memory" or solves to the
// closed form, and either way returns (a hang would meet the test run's
// timeout). Each limit in a fresh process (a death test of the "threadsafe"
// style), whose BLAS has mapped no buffer yet. The model: a plate of 20 x 20
// shells (200 x 200 x 2 mm) in membrane tension, 100 MPa at x = 200 against
// a roller edge at x = 0: u_x = sigma L / E there, exactly.
TEST(LinearStatic, DenseStorageUnderAnAddressSpaceLimitFailsOrSolvesAndReturns) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int n = 20;
    constexpr double kSigma = 100.0, kLength = 200.0;
    constexpr int kWrongError = 1, kWrongDisplacement = 2, kNoLimit = 3;
    // Too little room for the buffer, then enough for all (which must solve).
    for (const std::size_t headroom : {64u, 100u, 150u, 400u}) {
        const bool mustSolve = headroom == 400u;
        SCOPED_TRACE("headroom " + std::to_string(headroom) + " MiB");
        auto body = [&]() -> int {
            SolverPtr z = shellPlate(n, n, DENSE);
            for (int node = 0; node < (n + 1) * (n + 1); ++node)
                for (int dof : {2, 3, 4, 5}) z->addConstraint(node, dof);
            for (int j = 0; j <= n; ++j) z->addConstraint((n + 1) * j, 0);
            z->addConstraint(0, 1);
            const double edge = kSigma * kLength * 2.0;  // N on the loaded edge
            for (int j = 0; j <= n; ++j)
                z->addForce(n + (n + 1) * j, 0, static_cast<float>(edge / n * (j == 0 || j == n ? 0.5 : 1.0)), 0);
            if (!testing_limits::limitAddressSpace(headroom << 20)) return kNoLimit;
            const ZELTO_ERROR run = z->runLinearStatic();
            if (run == ERR_NOT_ENOUGH_MEMORY && !mustSolve) return 0;
            if (run != ERR_NONE) {
                std::fprintf(stderr, "run ended with error %d\n", static_cast<int>(run));
                return kWrongError;
            }
            const double exact = kSigma * kLength / 210000.0;
            for (int j = 0; j <= n; ++j)
                if (std::fabs(displacement(*z, n + (n + 1) * j, 0) - exact) > 1e-5 * exact) return kWrongDisplacement;
            return 0;
        };
        EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "")
            << "1: another outcome, 2: wrong displacement, 3: no limit";
    }
}

// Load cases are numbered by the caller: a load in case 99999 makes 100 000
// cases, but only the cases that hold loads are solved (it once solved all of
// them, 27 s on a 600-equation model). Case 99999 gives the closed form, an
// empty case in between reads zero, and case 100 000 does not exist.
TEST_P(BothStorages, OnlyTheCasesThatHoldLoadsAreSolved) {
    const int count = 20;
    SolverPtr z = beamCantilever(count, GetParam());
    const float P = 100.0f;
    z->addForce(count, 2, P, 99999);
    z->addForce(count, 2, -P, 7);
    ASSERT_EQ(z->runLinearStatic(), ERR_NONE);
    EXPECT_EQ(z->getNumLoadCases(), 100000);
    const double closed = P * kL * kL * kL / (3 * kE * kI);
    EXPECT_NEAR(displacement(*z, count, 2, 99999), closed, 1e-5 * closed);
    EXPECT_NEAR(displacement(*z, count, 2, 7), -closed, 1e-5 * closed);
    EXPECT_EQ(displacement(*z, count, 2, 0), 0.0f);
    EXPECT_EQ(displacement(*z, count, 2, 50000), 0.0f);
    float v = 1.0f, stress = 1.0f;
    EXPECT_EQ(z->getDisplacementValue(count, 2, 100000, &v, LINEAR_STATIC), ERR_LOAD_CASE_DOES_NOT_EXIST);
    ASSERT_EQ(z->getVonMisesStress(0, 50000, &stress, LINEAR_STATIC), ERR_NONE);
    EXPECT_EQ(stress, 0.0f);
    ASSERT_EQ(z->getVonMisesStress(0, 99999, &stress, LINEAR_STATIC), ERR_NONE);
    EXPECT_GT(stress, 0.0f);
}
