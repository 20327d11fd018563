// Tests of the solver library through its public header and shared library only.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ApiTestSupport.h"

using namespace ZELTO;
using namespace ZELTO::apitest;

namespace {

// Every override throws, so any line the solver reports raises an exception inside its own call.
// The exception text names the method that threw, which tells the three apart if one gets out.
class ThrowingCallback : public IZeltoCallback {
public:
    void message(const char*, bool) override { throw std::runtime_error("message"); }
    void warning(const char*) override { throw std::runtime_error("warning"); }
    void error(const char*) override { throw std::runtime_error("error"); }
};

// NaN compares false with every number, so a range check written as "refuse if below the limit"
// would let it through. The NaN rows of OptionSetters expect it to be refused like any other value
// out of range.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// These values matter beyond this test: the refused rows of OptionSetters expect to read the same
// defaults back, for example 20 modes after a refused -1. A changed default has to be changed in
// both places.
TEST(ZeltoApi, NewSolverHasEveryDefault) {
    SolverPtr z = makeSolver();
    // ASSERT rather than EXPECT, because each following line dereferences the pointer.
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->getNfaNumModes(), 20);
    EXPECT_EQ(z->getNfaLowerFreq(), 0.0);
    EXPECT_EQ(z->getNfaUpperFreq(), 100.0);
    EXPECT_EQ(z->getLbaNumModes(), 3);
    EXPECT_EQ(z->getLbaLowerEigenvalue(), 0.0);
    EXPECT_EQ(z->getLbaUpperEigenvalue(), 10.0);
    EXPECT_TRUE(z->getLbaPressureLoadStiffness());
    EXPECT_EQ(z->getStepSize(), 0.0f);
    EXPECT_EQ(z->getStructuralDampingCoefficient(), 0.0f);
    EXPECT_EQ(z->getStructuralDampingConversionFrequency(), 0.0f);
    EXPECT_EQ(z->getTransientScheme(), THREE_LEVEL);
    EXPECT_EQ(z->getTransientSpectralRadius(), 1.0f);
    EXPECT_EQ(z->getNumDofs(), 0);
    EXPECT_EQ(z->getNumLoadCases(), 0);
    // The step count starts at 1, while the counts of degrees of freedom and load cases start at
    // 0.
    EXPECT_EQ(z->getNumSteps(), 1);
    EXPECT_EQ(z->getProgress(), 0.0f);
    // Starting from 0 makes the -1 below proof that the call wrote all three outputs.
    int e = 0, m1 = 0, m2 = 0;
    z->getProblemIndices(&e, &m1, &m2);
    EXPECT_EQ(e, -1);
    EXPECT_EQ(m1, -1);
    EXPECT_EQ(m2, -1);
}

// Pins the text of each code from 0 to 71, then probes values outside that range: 72, -1, 1000 and
// the smallest int must all give the fallback text. Code 56 carries that same text as its regular
// entry. A new error code takes over 72, so that row has to move up with it.
TEST(ZeltoApi, ErrorDescriptions) {
    const std::vector<std::pair<int, const char*>> texts = {
        {0, "No errors"},
        {1, "Zero or negative Young's modulus"},
        {2, "Incorrect Poisson's ratio"},
        {3, "Zero or negative material density"},
        {4, "Negative point mass"},
        {5, "Material referenced by property does not exist"},
        {6, "Insufficient number of coordinates defining cross section"},
        {7, "Self-intersecting beam section"},
        {8, "Loop defining beam section not closed"},
        {9, "Degenerate loop defining beam section"},
        {10, "Hole outside outer section"},
        {11, "Hole intersects outer section"},
        {12, "Holes intersect each other"},
        {13, "Zero or negative beam area"},
        {14, "Zero or negative beam inertia around Y axis"},
        {15, "Zero or negative beam inertia around Z axis"},
        {16, "Maximum number of beam stress probing points exceeded"},
        {17, "Torsion of beam section could not be solved"},
        {18, "Negative or zero shell thickness"},
        {19, "Property referenced by element does not exist"},
        {20, "Vector defining cross section vertical direction is collinear with element direction"},
        {21, "Element has zero (side) length"},
        {22, "Element has zero area"},
        {23, "Element has zero or negative volume"},
        {24, "Referenced non-existing element face"},
        {25, "Referenced non-existing element"},
        {26, "Referenced non-existing node"},
        {27, "Referenced non-existing node DOF"},
        {28, "Referenced non-existing load case"},
        {29, "Referenced non-existing mode"},
        {30, "No materials exist"},
        {31, "No properties exist"},
        {32, "No elements exist"},
        {33, "Constraint referenced non-existing node"},
        {34, "No slave nodes in MPC definition"},
        {35, "No weights in MPC definition"},
        {36, "Constraint referenced non-existing slave node"},
        {37, "Master node is also slave node in constraint"},
        {38, "System contains no degrees of freedom"},
        {39, "No active tasks (no tasks run)"},
        {40, "Problem running system solver"},
        {41, "Not enough memory"},
        {42, "Matrix is singular"},
        {43, "Too small number of requested modes within requested interval"},
        {44, "No eigenvalues found within search interval"},
        {45, "Action not supported for active task"},
        {46, "Mode/case index not given"},
        {47, "Negative frequency given"},
        {48, "Upper frequency should be greater than lower frequency"},
        {49, "Upper eigenvalue should be greater than lower eigenvalue"},
        {50, "Incorrect number of modes requested"},
        {51, "Incorrect step size"},
        {52, "Incorrect damping coefficient"},
        {53, "Incorrect damping frequency"},
        {54, "Transient response analysis not initialized"},
        {55, "Analysis not run"},
        {56, "Unknown error code"},
        {57, "Node is dependent in more than one MPC (slave node of rigid MPC or master node of average MPC)"},
        {58, "MPCs depend on each other in a circle"},
        {59, "Sum of weights of average MPC is not positive"},
        {60, "Eigenvalue solver did not return all modes that lie within search interval"},
        {61, "A transient step was to be repeated, but none was run yet"},
        {62, "The start of a transient analysis was to be set, but a step was run already"},
        {63, "Orthotropic constants are not physically admissible: moduli must be positive and the stiffness "
             "matrix positive definite"},
        {64, "Material orientation does not exist, its defining vectors are zero or collinear, or the element "
             "takes none (a beam's material axis 1 runs along it)"},
        {65, "Material axis 1 is normal to a shell element"},
        {66, "Material angle is not finite, or the element takes none (solids are turned by their material "
             "orientation)"},
        {67, "Transient scheme does not exist, or its spectral radius is not within 0 to 1"},
        {68, "Eigenvalue solver returned a mode that is not converged"},
        {69, "Value is not a finite number, or too large for the solver to use"},
        {70, "Point mass rotation is not a rotation (its rows must be perpendicular unit vectors)"},
        {71, "Section calculation stopped by request"},
        {72, "Unknown error code"},
        {-1, "Unknown error code"},
        {1000, "Unknown error code"},
        {std::numeric_limits<int>::min(), "Unknown error code"},
    };
    SolverPtr z = makeSolver();
    for (const auto& [code, text] : texts) {
        const char* first = z->getErrorDescription(code);
        // STREQ compares the characters, whereas EXPECT_EQ on two char pointers compares only
        // addresses, which is what the second check needs. The code is added to the message
        // because the texts alone do not identify the row.
        EXPECT_STREQ(first, text) << "code " << code;
        // Static texts: the same pointer every time.
        EXPECT_EQ(z->getErrorDescription(code), first);
    }
}

// The build date is expected as eight digits, year, month and day, followed by a terminating zero
// at index 8.
TEST(ZeltoApi, VersionAndBuildDate) {
    EXPECT_STREQ(getZeltoCoreVersion(), "0");
    EXPECT_STREQ(getZeltoCoreSubversion(), "0");
    char buffer[16];
    // The fill contains no zero byte, so the length found below depends on the terminator the call
    // writes, and index 9 shows whether it wrote further.
    std::memset(buffer, 'x', sizeof buffer);
    getZeltoCoreBuildDate(buffer);
    // Stops here on a wrong length, since the digit loop and the substrings below assume eight
    // characters.
    ASSERT_EQ(std::strlen(buffer), 8u) << buffer;
    // isdigit is undefined for negative values other than EOF, and plain char may be signed, hence
    // the cast.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(buffer[i]))) << buffer;
    EXPECT_EQ(buffer[9], 'x');  // nothing written past the terminating zero
    // Each substring is built from an offset and a length, so stoi sees one part only. It reads
    // base 10, so a month written "03" gives 3.
    const int year = std::stoi(std::string(buffer, 4));
    const int month = std::stoi(std::string(buffer + 4, 2));
    const int day = std::stoi(std::string(buffer + 6, 2));
    // The year has a lower bound only, so later builds keep passing.
    EXPECT_GE(year, 2026);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
}

// Deleting null has to be harmless. It is called directly here because a unique_ptr never runs its
// deleter on null, so SolverPtr would not reach this case.
TEST(ZeltoApi, CreateAndDelete) {
    Delete(nullptr);
    std::vector<IZelto*> solvers;
    // All sixteen solvers exist at the same time before the first is deleted, so instances have to
    // be independent of each other.
    for (int i = 0; i < 16; ++i) solvers.push_back(Create());
    for (IZelto* s : solvers) {
        ASSERT_NE(s, nullptr);
        Delete(s);
    }
}

// Runs one setter call per table row on a fresh solver and checks three effects: the returned
// code, the lines sent to the callback and the value the getter gives afterwards.
TEST(ZeltoApi, OptionSetters) {
    // Each row: the call, its code, the lines the callback receives, and the
    // value read back afterwards.
    struct Case {
        const char* name;
        // Returns int so that setters with an error code and those wrapped with a fixed 0 fit the
        // same table.
        std::function<int(IZelto&)> call;
        int code;
        std::vector<Line> lines;
        // Double holds each int, float, bool and enum value read here exactly, so one field serves
        // all getters and the comparison can be exact.
        std::function<double(IZelto&)> readBack;
        double expected;
    };
    // The two refusals that the table expects to be reported as a line. Their texts must match
    // entries 50 and 67 of the ErrorDescriptions table.
    const Line modesError{"error", "Incorrect number of modes requested"};
    const Line schemeError{"error", "Transient scheme does not exist, or its spectral radius is not within 0 to 1"};
    auto nfaModes = [](IZelto& z) { return double(z.getNfaNumModes()); };
    auto nfaLow = [](IZelto& z) { return z.getNfaLowerFreq(); };
    auto nfaHigh = [](IZelto& z) { return z.getNfaUpperFreq(); };
    auto lbaModes = [](IZelto& z) { return double(z.getLbaNumModes()); };
    auto step = [](IZelto& z) { return double(z.getStepSize()); };
    auto damping = [](IZelto& z) { return double(z.getStructuralDampingCoefficient()); };
    auto w3 = [](IZelto& z) { return double(z.getStructuralDampingConversionFrequency()); };
    auto radius = [](IZelto& z) { return double(z.getTransientSpectralRadius()); };
    // Reads as 0 for the default THREE_LEVEL and 1 for NEWMARK, so a refused scheme is recognised
    // by 0.
    auto scheme = [](IZelto& z) { return double(z.getTransientScheme()); };
    // A refused value must leave the default in place. Only the mode counts and the transient
    // scheme also report a line; refused frequencies, step sizes and damping values just return
    // their code. Zero is accepted for mode counts, frequency limits, damping and spectral radius,
    // but refused for the step size and the conversion frequency. Float inputs are expected as
    // double(0.01f), not 0.01, because the float widens to about 0.0099999998.
    const std::vector<Case> cases = {
        {"nfa modes 0", [](IZelto& z) { return int(z.setNfaNumModes(0)); }, 0, {}, nfaModes, 0},
        {"nfa modes 35", [](IZelto& z) { return int(z.setNfaNumModes(35)); }, 0, {}, nfaModes, 35},
        {"nfa modes -1", [](IZelto& z) { return int(z.setNfaNumModes(-1)); }, 50, {modesError}, nfaModes, 20},
        {"nfa lower 5", [](IZelto& z) { return int(z.setNfaLowerFreq(5.0)); }, 0, {}, nfaLow, 5.0},
        {"nfa lower -1", [](IZelto& z) { return int(z.setNfaLowerFreq(-1.0)); }, 47, {}, nfaLow, 0.0},
        {"nfa lower nan", [](IZelto& z) { return int(z.setNfaLowerFreq(std::nan(""))); }, 47, {}, nfaLow, 0.0},
        {"nfa upper 0", [](IZelto& z) { return int(z.setNfaUpperFreq(0.0)); }, 0, {}, nfaHigh, 0.0},
        {"nfa upper -1", [](IZelto& z) { return int(z.setNfaUpperFreq(-1.0)); }, 47, {}, nfaHigh, 100.0},
        {"lba modes -2", [](IZelto& z) { return int(z.setLbaNumModes(-2)); }, 50, {modesError}, lbaModes, 3},
        {"lba modes 7", [](IZelto& z) { return int(z.setLbaNumModes(7)); }, 0, {}, lbaModes, 7},
        {"lba limits unchecked",
         [](IZelto& z) {
             // The limits are deliberately reversed and must both be stored as given. The
             // read-back is 5 - (-5) = 10, while untouched defaults would give 0 - 10 = -10.
             z.setLbaLowerEigenvalue(5.0);
             z.setLbaUpperEigenvalue(-5.0);
             return 0;
         },
         0, {}, [](IZelto& z) { return z.getLbaLowerEigenvalue() - z.getLbaUpperEigenvalue(); }, 10.0},
        {"lba pressure stiffness off",
         [](IZelto& z) {
             // The default is true, which would read back as 1, so the expected 0 shows that the
             // setter took effect.
             z.setLbaPressureLoadStiffness(false);
             return 0;
         },
         0, {}, [](IZelto& z) { return double(z.getLbaPressureLoadStiffness()); }, 0.0},
        {"step 0.01", [](IZelto& z) { return int(z.setStepSize(0.01f)); }, 0, {}, step, double(0.01f)},
        {"step 0", [](IZelto& z) { return int(z.setStepSize(0.0f)); }, 51, {}, step, 0.0},
        {"step nan", [](IZelto& z) { return int(z.setStepSize(kNaN)); }, 51, {}, step, 0.0},
        {"damping 0", [](IZelto& z) { return int(z.setStructuralDampingCoefficient(0.0f)); }, 0, {}, damping, 0.0},
        {"damping 0.04", [](IZelto& z) { return int(z.setStructuralDampingCoefficient(0.04f)); }, 0, {}, damping,
         double(0.04f)},
        {"damping -0.1", [](IZelto& z) { return int(z.setStructuralDampingCoefficient(-0.1f)); }, 52, {}, damping,
         0.0},
        {"damping nan", [](IZelto& z) { return int(z.setStructuralDampingCoefficient(kNaN)); }, 52, {}, damping,
         0.0},
        {"w3 12", [](IZelto& z) { return int(z.setStructuralDampingConversionFrequency(12.0f)); }, 0, {}, w3, 12.0},
        {"w3 0", [](IZelto& z) { return int(z.setStructuralDampingConversionFrequency(0.0f)); }, 53, {}, w3, 0.0},
        {"newmark 0.8", [](IZelto& z) { return int(z.setTransientScheme(NEWMARK, 0.8f)); }, 0, {}, radius,
         double(0.8f)},
        {"newmark 0", [](IZelto& z) { return int(z.setTransientScheme(NEWMARK, 0.0f)); }, 0, {}, scheme, 1.0},
        {"radius 1.5", [](IZelto& z) { return int(z.setTransientScheme(NEWMARK, 1.5f)); }, 67, {schemeError},
         scheme, 0.0},
        {"radius nan", [](IZelto& z) { return int(z.setTransientScheme(NEWMARK, kNaN)); }, 67, {schemeError},
         radius, 1.0},
        {"scheme 2", [](IZelto& z) { return int(z.setTransientScheme(ZELTO_TRANSIENT_SCHEME(2), 1.0f)); }, 67,
         {schemeError}, scheme, 0.0},
        {"scheme -1", [](IZelto& z) { return int(z.setTransientScheme(ZELTO_TRANSIENT_SCHEME(-1), 1.0f)); }, 67,
         {schemeError}, scheme, 0.0},
    };
    // A new solver per row keeps the settings of one row from reaching the next, so the rows can
    // be reordered or extended freely.
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, which would otherwise show only the shared
        // line.
        SCOPED_TRACE(c.name);
        SolverPtr z = makeSolver();
        RecordingCallback cb;
        z->setCallback(&cb, false);
        EXPECT_EQ(c.call(*z), c.code);
        // Compares kind, text and order of all lines, so an unexpected extra line fails the row
        // too.
        EXPECT_EQ(cb.lines, c.lines);
        EXPECT_EQ(c.readBack(*z), c.expected);

        // Without a callback the same call returns the same code silently.
        SolverPtr quiet = makeSolver();
        EXPECT_EQ(c.call(*quiet), c.code);
    }
}

// Nothing here catches, so an exception leaving the library would fail the test. The calls must
// also still return their usual codes although reporting the error threw.
TEST(ZeltoApi, ThrowingCallbackDoesNotEscape) {
    SolverPtr z = makeSolver();
    ThrowingCallback cb;
    z->setCallback(&cb, true);
    EXPECT_EQ(z->setNfaNumModes(-1), ERR_INCORRECT_NUMBER_OF_MODES);
    EXPECT_EQ(z->setTransientScheme(NEWMARK, 2.0f), ERR_TRANSIENT_SCHEME_INVALID);
    // Preset to a nonzero value, so the 0 checked below must have been written by the refused
    // call, despite the throwing callback.
    float v = 1.0f;
    EXPECT_EQ(z->getDisplacementValue(0, 0, 0, &v, NONE), ERR_NO_ANALYSIS_RUN);
    EXPECT_EQ(v, 0.0f);
}

// Asks a solver that has run nothing for results. The code depends on both the getter and the
// analysis named, and each refused call reports exactly one error line.
TEST(ZeltoApi, ResultGettersBeforeAnyAnalysis) {
    SolverPtr z = makeSolver();
    RecordingCallback cb;
    z->setCallback(&cb, false);
    float v = 7.0f;
    EXPECT_EQ(z->getDisplacementValue(0, 0, 0, &v, NONE), ERR_NO_ANALYSIS_RUN);
    EXPECT_EQ(v, 0.0f);
    // Naming an analysis that has not run gives a different code from NONE, while one that this
    // getter does not support is refused as such.
    EXPECT_EQ(z->getDisplacementValue(0, 0, 0, &v, LINEAR_STATIC), ERR_ANALYSIS_NOT_RUN);
    EXPECT_EQ(z->getDisplacementValue(0, 0, 0, &v, NATURAL_FREQUENCIES), ERR_ACTION_NOT_SUPPORTED);
    int n = 0;
    EXPECT_EQ(z->getNumModes(&n, NONE), ERR_NO_ANALYSIS_RUN);
    // With NONE this getter answers "not supported", unlike getNumModes just above, which answers
    // that no analysis was run.
    EXPECT_EQ(z->getEigenvalue(0, &v, NONE), ERR_ACTION_NOT_SUPPORTED);
    EXPECT_EQ(z->getFrequency(0, &v, LINEAR_BUCKLING), ERR_ACTION_NOT_SUPPORTED);
    EXPECT_EQ(z->getVonMisesStress(0, 0, &v, NONE), ERR_ACTION_NOT_SUPPORTED);
    // An invalid element index gives a count of 0 and no line, which is why the total below is 7
    // and not 8.
    EXPECT_EQ(z->getNumStressPoints(-1), 0);
    // Three displacement calls plus modes, eigenvalue, frequency and stress make 7. ASSERT keeps
    // the indexing below within the vector.
    ASSERT_EQ(cb.lines.size(), 7u);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(cb.lines[0], (Line{"error", "No active tasks (no tasks run)"}));
    EXPECT_EQ(cb.lines[1], (Line{"error", "Analysis not run"}));
}
