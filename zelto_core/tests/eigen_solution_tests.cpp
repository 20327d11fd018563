// The generalised eigen solution inside the solver: mode counts from the
// inertia, the range search, the residual check and the sparse eigen solution
// checked against LAPACK's dsygvx on the same assembled matrices.
#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestModels.h"
#include "address_space_limit.h"

using namespace ZELTO;
using namespace ZELTO::testing;

namespace {

// A cantilever block of nx x ny x nz unit hexahedra clamped at x = 0, with
// the mixed model's steel (sparse storage).
void buildBlock(Zelto& z, int nx = 6, int ny = 1, int nz = 1) {
    addSteelSolid(z);
    addHexaBlock(z, nx, ny, nz, 0.0f);
    for (int node = 0; node < static_cast<int>(z.nodes.size()); ++node)
        if (z.nodes[static_cast<std::size_t>(node)][0] == 0.0f)
            for (int dof = 0; dof < 3; ++dof) z.addConstraint(node, dof);
}

// Dense upper triangle of a CSR matrix of the solver (row-major n x n).
std::vector<double> densify(const Zelto& z, const std::vector<double>& values) {
    const std::size_t n = static_cast<std::size_t>(z.numEquations);
    std::vector<double> dense(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (int q = z.csrRowStart[i] - 1; q < z.csrRowStart[i + 1] - 1; ++q)
            dense[i * n + static_cast<std::size_t>(z.csrColumns[static_cast<std::size_t>(q)] - 1)] =
                values[static_cast<std::size_t>(q)];
    return dense;
}

// Every eigenvalue of K x = lambda M x by LAPACK's dsygvx (range 'A').
std::vector<double> lapackEigenvalues(const Zelto& z) {
    const int n = z.numEquations;
    std::vector<double> K = densify(z, z.stiffnessValues), M = densify(z, z.massValues);
    std::vector<double> w(static_cast<std::size_t>(n)), vectors(static_cast<std::size_t>(n) * n);
    std::vector<lapack_int> fail(static_cast<std::size_t>(n));
    lapack_int m = 0;
    const lapack_int info = LAPACKE_dsygvx(LAPACK_ROW_MAJOR, 1, 'N', 'A', 'U', n, K.data(), n, M.data(), n, 0.0, 0.0,
                                           1, 1, 0.0, &m, w.data(), vectors.data(), n, fail.data());
    EXPECT_EQ(info, 0);
    w.resize(static_cast<std::size_t>(m));
    return w;
}

struct Assembled : ::testing::Test {
    Zelto z;
    RecordingCallback cb;
    void SetUp() override {
        buildBlock(z);
        ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
        z.setCallback(&cb, false);
    }
};

}  // namespace

// The sparse eigen solution against LAPACK's dsygvx on the same K and M: the
// eigenvalues of an interval agree to 1e-8, the vectors are mass-normalised
// and their residuals are small.
TEST_F(Assembled, SparseEigenSolutionMatchesLapack) {
    const std::vector<double> reference = lapackEigenvalues(z);
    ASSERT_GT(reference.size(), 12u);
    // The interval between the 2nd and the 9th eigenvalue: modes 3 to 9.
    const double lower = 0.5 * (reference[1] + reference[2]);
    const double upper = 0.5 * (reference[8] + reference[9]);
    int found = 0;
    std::vector<double> values;
    DenseMatrix vectors;
    ASSERT_EQ(z.solveEigenproblem(z.massValues, 20, lower, upper, &found, values, vectors, 0, true), ERR_NONE);
    ASSERT_EQ(found, 7);
    for (int k = 0; k < found; ++k)
        EXPECT_NEAR(values[static_cast<std::size_t>(k)], reference[static_cast<std::size_t>(k) + 2],
                    1e-8 * reference[static_cast<std::size_t>(k) + 2]);
    const std::size_t n = static_cast<std::size_t>(z.numEquations);
    std::vector<double> Mx(n);
    for (int k = 0; k < found; ++k) {
        z.multiplySystemMatrix(z.massValues.data(), vectors[k], Mx.data());
        double xMx = 0.0;
        for (std::size_t i = 0; i < n; ++i) xMx += vectors[k][i] * Mx[i];
        EXPECT_NEAR(xMx, 1.0, 1e-9);
    }
    int worst = -2;
    EXPECT_LT(z.computeMaxResidual(z.massValues.data(), values.data(), vectors.values.data(), found, 1e-300, &worst),
              1e-8);
    EXPECT_GE(worst, 0);
    EXPECT_TRUE(cb.has("M:Done"));
}

// The residual of an exact pair is rounding; a wrong eigenvalue gives the
// relative error of the eigenvalue (|lambda' - lambda| / lambda' for an
// M-orthonormal vector), and the worst mode is the first that has it.
TEST_F(Assembled, ResidualOfExactAndWrongPairs) {
    const std::vector<double> reference = lapackEigenvalues(z);
    int found = 0;
    std::vector<double> values;
    DenseMatrix vectors;
    ASSERT_EQ(z.solveEigenproblem(z.massValues, 3, 0.0, reference[4], &found, values, vectors, 0, true), ERR_NONE);
    ASSERT_EQ(found, 3);
    int worst = -1;
    EXPECT_LT(z.computeMaxResidual(z.massValues.data(), values.data(), vectors.values.data(), 3, 1e-300, &worst), 1e-8);
    std::vector<double> wrong(values.begin(), values.begin() + 3);
    wrong[1] *= 1.1;  // r = |K x - 1.1 l M x| / |M x| / (1.1 l) = 0.1 / 1.1
    EXPECT_NEAR(z.computeMaxResidual(z.massValues.data(), wrong.data(), vectors.values.data(), 3, 1e-300, &worst),
                0.1 / 1.1, 1e-6);
    EXPECT_EQ(worst, 1);
}

// Counts from the inertia: the number below a shift matches LAPACK, with the
// count line; a zero or not-a-number shift counts nothing silently; in the
// signed (buckling) form a negative shift counts negatively.
TEST_F(Assembled, CountsMatchLapack) {
    const std::vector<double> reference = lapackEigenvalues(z);
    Zelto::ModeCountContext context;
    context.solver = &z;
    context.bValues = z.massValues.data();
    context.nonNegativeOnly = true;
    context.formatter = [](double shift) { return "below " + Zelto::fixedText(shift); };
    const double shift = 0.5 * (reference[4] + reference[5]);
    int count = -1;
    ASSERT_EQ(z.countModesBelow(context, shift, &count), ERR_NONE);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(cb.has("M:  5 modes below " + Zelto::fixedText(shift)));
    cb.lines.clear();
    ASSERT_EQ(z.countModesBelow(context, 0.0, &count), ERR_NONE);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(z.countModesBelow(context, std::nan(""), &count), ERR_NONE);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(z.countModesBelow(context, -shift, &count), ERR_NONE);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(cb.lines.empty());

    // With the mass negated every eigenvalue is negative: the signed count
    // below -shift is minus the number between -shift and 0.
    std::vector<double> negated(z.massValues);
    for (double& v : negated) v = -v;
    context.bValues = negated.data();
    context.nonNegativeOnly = false;
    ASSERT_EQ(z.countModesBelow(context, -shift, &count), ERR_NONE);
    EXPECT_EQ(count, -5);
    EXPECT_TRUE(cb.has("M:  5 modes below " + Zelto::fixedText(-shift)));
}

// The range search for the lowest modes: its interval holds at least the
// number asked for and at most that number plus the margin (max(n / 2, 4)),
// by LAPACK's eigenvalues; the count-only form counts an interval.
TEST_F(Assembled, RangeSearchHoldsTheLowestModes) {
    const std::vector<double> reference = lapackEigenvalues(z);
    for (int wanted : {1, 5, 12}) {
        SCOPED_TRACE(wanted);
        double upper = -1.0;
        int count = 0;
        ASSERT_EQ(z.findLowestModesRange(true, z.massValues.data(), wanted, 0.0, &upper, &count, nullptr), ERR_NONE);
        const int inside = static_cast<int>(std::count_if(reference.begin(), reference.end(),
                                                          [&](double v) { return v < upper; }));
        EXPECT_EQ(count, inside);
        EXPECT_GE(count, wanted);
        EXPECT_LE(count, wanted + std::max(wanted / 2, 4));
    }
    // The block's spectrum holds double eigenvalues (0/1, 3/4, 6/7): the
    // interval ends lie in clear gaps (1/2 and 5/6), never between the two
    // values of a pair, where the count is decided by rounding.
    double upper = 0.5 * (reference[5] + reference[6]);
    int count = 0;
    ASSERT_EQ(z.findLowestModesRange(true, z.massValues.data(), 0, 0.5 * (reference[1] + reference[2]), &upper, &count,
                                     nullptr),
              ERR_NONE);
    EXPECT_EQ(count, 4);
}

// Without mass no eigenvalue is finite: the search gives up with 44 and its
// own detail when the analysis installed none.
TEST_F(Assembled, RangeSearchWithoutMassFails) {
    std::vector<double> zero(z.massValues.size(), 0.0);
    double upper = 0.0;
    int count = 0;
    EXPECT_EQ(z.findLowestModesRange(true, zero.data(), 3, 0.0, &upper, &count, nullptr),
              ERR_NO_EIGENVALUES_IN_INTERVAL);
    EXPECT_EQ(cb.of("E:"), std::vector<std::string>{"No eigenvalues found within search interval: the range of the "
                                                    "requested number of lowest modes was not found"});
}

// A subspace that the modes found fill by more than two thirds is grown
// (m = 10 modes in a subspace of 12: searched again with 24), and more modes
// requested than equations are reduced with their line.
TEST_F(Assembled, SubspaceGrowthAndReduction) {
    const std::vector<double> reference = lapackEigenvalues(z);
    int found = 0;
    std::vector<double> values;
    DenseMatrix vectors;
    const double upper = 0.5 * (reference[9] + reference[10]);
    ASSERT_EQ(z.solveEigenproblem(z.massValues, 10, 0.0, upper, &found, values, vectors, 12, true), ERR_NONE);
    EXPECT_EQ(found, 10);
    EXPECT_TRUE(cb.has("M:Modes found fill too much of the search subspace: searching again with a subspace of 24"));
    cb.lines.clear();
    ASSERT_EQ(z.solveEigenproblem(z.massValues, z.numEquations + 5, 0.0, upper, &found, values, vectors, 0, true),
              ERR_NONE);
    EXPECT_TRUE(cb.has("M:Number of requested modes exceeds number of DOFs. Number of requested modes is reduced to "
                       "number of DOFs."));
    EXPECT_EQ(found, 10);
}

// The failures of the sparse eigen solution: each info of the eigensolver
// becomes its code, with the analysis' detail where it gives one. The
// eigensolver counts the modes of its interval exactly, so "subspace too
// small" (43) does not arise from a run; its wording is checked here.
TEST(EigenFailures, CodesAndDetails) {
    Zelto z;
    RecordingCallback cb;
    z.setCallback(&cb, false);
    z.nfaNumModes = 5;
    z.nfaUpperFreq = 100.0;
    z.nfaUpperEigenvalue = 100.0 * 100.0 * 39.47841760435743;
    z.errorDetail = z.frequencyErrorDetail(5);
    EXPECT_EQ(z.reportEigenFailure(3), ERR_TOO_FEW_MODES_REQUESTED);
    EXPECT_EQ(z.reportEigenFailure(1), ERR_NO_EIGENVALUES_IN_INTERVAL);
    EXPECT_EQ(z.reportEigenFailure(2), ERR_SYSTEM_SOLVER_PROBLEM);
    double upper = 10.0;
    z.errorDetail = z.bucklingErrorDetail(3, &upper);
    EXPECT_EQ(z.reportEigenFailure(3), ERR_TOO_FEW_MODES_REQUESTED);
    z.errorDetail = nullptr;
    EXPECT_EQ(z.reportEigenFailure(-1), ERR_NOT_ENOUGH_MEMORY);
    const std::vector<std::string> errors = cb.of("E:");
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0],
              "Too small number of requested modes within requested interval: more modes lie between 0 and 100 Hz "
              "than the 5 requested. Ask for more modes, set the number of modes to 0 to get all modes in the range, "
              "or lower the upper frequency limit");
    EXPECT_EQ(errors[1],
              "No eigenvalues found within search interval: no natural frequency lies between 0 and 100 Hz. Raise the "
              "upper frequency limit, or set it to 0 to get the lowest modes");
    EXPECT_EQ(errors[2], "Problem running system solver: eigenvalue solver error 2");
    EXPECT_EQ(errors[3],
              "Too small number of requested modes within requested interval: more modes lie between the buckling "
              "factors 0 and 10 than the 3 requested. Ask for more modes, set the number of modes to 0 to get all "
              "modes in the range, or lower the upper limit");
    EXPECT_EQ(errors[4].rfind("Not enough memory: the system has 0 DOFs", 0), 0u) << errors[4];
}

namespace {

// A steel bar 1000 mm long, 20 x 40 mm, along x in `count` beam elements
// (every DOF free), clamped at x = 0 unless `free`.
void buildBar(Zelto& z, int count, bool free, ZELTO_STORAGE_SYSTEM storage) {
    z.setStorageSystem(storage);
    z.addMaterial(kE, kNu, kRho);
    const float section[10] = {-10, -20, 10, -20, 10, 20, -10, 20, -10, -20};
    z.addBeamProperty(0, 10, section);
    for (int i = 0; i <= count; ++i) addNode(z, 1000.0f * static_cast<float>(i) / static_cast<float>(count), 0, 0);
    const float up[3] = {0, 0, 1};
    for (int i = 0; i < count; ++i) {
        const int nodes[2] = {i, i + 1};
        z.addBeamElement(0, nodes, up);
    }
    if (!free)
        for (int dof = 0; dof < 6; ++dof) z.addConstraint(0, dof);
}

}  // namespace

// The natural frequencies analysis over intervals of every width against
// LAPACK's eigenvalues of the same K and M: the lowest modes of an interval
// reaching 1e12, 1e15 or 1e20 Hz are those of a narrow one (an interval end
// taken from the upper limit alone once put the eigen solution so far below
// the spectrum that the lowest modes came out wrong, or not at all), and so
// are a narrow interval, one with only a lower limit and a free bar's elastic
// modes beside its rigid-body ones. A bar of 10 elements (60 equations) and
// a clamped one of 60 (360, solved by the iterative road), sparse and dense storage.
TEST(NaturalFrequencyIntervals, AnyFiniteLimitsGiveLapacksModes) {
    struct Case {
        int modes;
        double lower, upper;  // Hz; upper 0: none
    };
    const std::vector<Case> cases = {{3, 0, 1e12}, {0, 0, 1e12}, {0, 0, 1e15}, {0, 0, 1e20}, {3, 0, 1e8},
                                     {5, 0, 1e20}, {0, 30, 40},  {2, 20, 0},    {4, 0, 0},    {3, 100, 1e15}};
    constexpr double kTwoPiSquared = 39.47841760435743;
    for (int count : {10, 60})
        for (bool free : {false, true}) {
            if (count == 60 && free) continue;
            Zelto reference;
            buildBar(reference, count, free, SPARSE);
            ASSERT_EQ(reference.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
            const std::vector<double> all = lapackEigenvalues(reference);
            const int rigid = free ? 6 : 0;
            for (ZELTO_STORAGE_SYSTEM storage : {SPARSE, DENSE})
                for (const Case& c : cases) {
                    // Every mode of the 60-element bar up to 1e20 Hz: right,
                    // but slow for a test; the 10-element bar shows it.
                    if (count == 60 && c.modes == 0 && c.upper > 1e3) continue;
                    SCOPED_TRACE(std::to_string(count) + (free ? " free" : " clamped") +
                                 (storage == SPARSE ? " sparse " : " dense ") + std::to_string(c.modes) + " modes, " +
                                 std::to_string(c.lower) + " to " + std::to_string(c.upper) + " Hz");
                    Zelto z;
                    buildBar(z, count, free, storage);
                    RecordingCallback cb;
                    z.setCallback(&cb, false);
                    ASSERT_EQ(z.setNfaNumModes(c.modes), ERR_NONE);
                    ASSERT_EQ(z.setNfaLowerFreq(c.lower), ERR_NONE);
                    ASSERT_EQ(z.setNfaUpperFreq(c.upper), ERR_NONE);
                    // LAPACK's modes inside the limits; from a lower limit of
                    // 0 the rigid-body modes (rounding about zero) count in.
                    std::vector<double> expected;
                    for (std::size_t k = 0; k < all.size(); ++k) {
                        const double f2 = all[k] / kTwoPiSquared;
                        const bool rigidMode = static_cast<int>(k) < rigid;
                        if ((rigidMode && c.lower == 0.0) ||
                            (!rigidMode && f2 >= c.lower * c.lower && (c.upper == 0.0 || f2 <= c.upper * c.upper)))
                            expected.push_back(all[k]);
                    }
                    if (c.modes > 0 && static_cast<int>(expected.size()) > c.modes)
                        expected.resize(static_cast<std::size_t>(c.modes));
                    if (expected.empty()) {
                        EXPECT_EQ(z.runNaturalFrequenciesAnalysis(), ERR_NO_EIGENVALUES_IN_INTERVAL);
                        continue;
                    }
                    ASSERT_EQ(z.runNaturalFrequenciesAnalysis(), ERR_NONE) << [&] { std::string t; for (const auto& l : cb.lines) if (l[0] != 'B') t += l + "\n"; return t; }();
                    ASSERT_EQ(z.nfaModesFound, static_cast<int>(expected.size()));
                    for (std::size_t k = 0; k < expected.size(); ++k) {
                        if (static_cast<int>(k) < rigid && c.lower == 0.0)
                            EXPECT_LT(std::abs(z.nfaEigenvalues[k]), 1e-3 * all[static_cast<std::size_t>(rigid)]);
                        else
                            EXPECT_NEAR(z.nfaEigenvalues[k], expected[k], 1e-5 * expected[k]) << "mode " << k + 1;
                    }
                }
        }
}

namespace {

// The lowest-modes search of a block large enough for the estimate's block
// iteration (24 x 5 x 4 hexahedra, 2160 equations): the counts' analysis runs
// on a worker thread while the estimate converges, the counts after it.
// Records the threads the counts were factorised on.
struct OverlappedSearch : ::testing::Test {
    Zelto z;
    RecordingCallback cb;
    std::mutex mutex;
    std::vector<std::thread::id> countThreads;
    void SetUp() override {
        buildBlock(z, 24, 5, 4);
        z.setCallback(&cb, false);
        z.countFactorizationForTesting = [this](double) -> std::optional<int> {
            std::lock_guard<std::mutex> lock(mutex);
            countThreads.push_back(std::this_thread::get_id());
            return std::nullopt;
        };
    }
    const Zelto::ShiftFormatter formatter = [](double shift) { return "below " + Zelto::fixedText(shift); };
    std::vector<std::string> countLines() const {
        std::vector<std::string> out;
        for (const std::string& line : cb.of("M:"))
            if (line.find(" modes below ") != std::string::npos) out.push_back(line);
        return out;
    }
};

}  // namespace

// The 20 lowest natural frequencies: the modes are LAPACK's, found with one
// count, made after the estimate on the analysis' thread (so that its factor
// never sits beside the estimate's) and logged.
TEST_F(OverlappedSearch, LowestModesWithOneCountAfterTheEstimate) {
    Zelto reference;
    buildBlock(reference, 24, 5, 4);
    ASSERT_EQ(reference.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    ASSERT_EQ(reference.numEquations, 2160);
    const std::vector<double> lapack = lapackEigenvalues(reference);

    ASSERT_EQ(z.setNfaNumModes(20), ERR_NONE);
    ASSERT_EQ(z.setNfaUpperFreq(0.0), ERR_NONE);
    ASSERT_EQ(z.runNaturalFrequenciesAnalysis(), ERR_NONE);
    ASSERT_EQ(z.nfaModesFound, 20);
    for (std::size_t k = 0; k < 20; ++k) EXPECT_NEAR(z.nfaEigenvalues[k], lapack[k], 1e-8 * lapack[k]) << k;
    EXPECT_EQ(countLines().size(), 1u);
    ASSERT_EQ(countThreads.size(), 1u);
    EXPECT_EQ(countThreads[0], std::this_thread::get_id());
    EXPECT_TRUE(cb.of("E:").empty());
}

// The first count beside the estimate's last blocks, forced on the block
// (whose count is too small for the rules to take that road): the count is
// made on the worker while the estimate converges, and holds only where the
// converged estimate agrees with it. Where it does not (its shift within
// rounding of a converged mode, above every estimate, or its factorization
// failing), the count is made again at the estimate's own shift on the
// search's thread. Every road returns LAPACK's modes, and the same ones as
// the count after the estimate (the Lanczos pairs themselves, whatever the
// moment the count started), with one count line. The same up to the
// rounding of the estimate's solutions, which the threads they run on move
// by a relative 2e-12 (as the idle cores do on the road without the count
// beside).
TEST(OverlappedSearchBeside, HoldsOnlyWhereTheConvergedEstimateAgrees) {
    Zelto reference;
    buildBlock(reference, 24, 5, 4);
    ASSERT_EQ(reference.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    const std::vector<double> lapack = lapackEigenvalues(reference);
    ASSERT_GE(lapack.size(), 30u);

    struct Run {
        std::vector<double> modes;
        std::vector<std::thread::id> countThreads;  // in the order they factorised
        std::size_t countLines = 0;
        bool errors = false;
    };
    auto run = [](std::optional<bool> beside, std::function<double(double)> shift, std::optional<int> besideError) {
        Zelto z;
        RecordingCallback cb;
        buildBlock(z, 24, 5, 4);
        z.setCallback(&cb, false);
        Run out;
        std::mutex mutex;
        const std::thread::id search = std::this_thread::get_id();
        z.concurrentCountForTesting = beside;
        z.concurrentCountShiftForTesting = std::move(shift);
        z.countFactorizationForTesting = [&](double) -> std::optional<int> {
            std::lock_guard<std::mutex> lock(mutex);
            out.countThreads.push_back(std::this_thread::get_id());
            if (std::this_thread::get_id() != search) return besideError;
            return std::nullopt;
        };
        EXPECT_EQ(z.setNfaNumModes(20), ERR_NONE);
        EXPECT_EQ(z.setNfaUpperFreq(0.0), ERR_NONE);
        EXPECT_EQ(z.runNaturalFrequenciesAnalysis(), ERR_NONE);
        out.modes.assign(z.nfaEigenvalues.begin(), z.nfaEigenvalues.begin() + std::min<std::size_t>(z.nfaEigenvalues.size(), 20));
        for (const std::string& line : cb.of("M:"))
            if (line.find(" modes below ") != std::string::npos) ++out.countLines;
        out.errors = !cb.of("E:").empty();
        return out;
    };
    const Run after = run(false, nullptr, std::nullopt);
    ASSERT_EQ(after.countThreads.size(), 1u);
    EXPECT_EQ(after.countThreads[0], std::this_thread::get_id());

    struct Case {
        const char* name;
        std::function<double(double)> shift;
        std::optional<int> besideError;
        bool holds;
    };
    const double twentyFirst = lapack[20];
    for (const Case& c : {Case{"beside", nullptr, std::nullopt, true},
                          Case{"on a mode", [&](double) { return twentyFirst * (1.0 + 1e-9); }, std::nullopt, false},
                          Case{"above every estimate", [&](double) { return 1.5 * lapack[29]; }, std::nullopt, false},
                          Case{"not enough memory", nullptr, mathlib::kErrorMemory, false}}) {
        SCOPED_TRACE(c.name);
        const Run r = run(true, c.shift, c.besideError);
        ASSERT_EQ(r.modes.size(), 20u);
        for (std::size_t k = 0; k < 20; ++k) {
            EXPECT_NEAR(r.modes[k], lapack[k], 1e-8 * lapack[k]) << k;
            EXPECT_NEAR(r.modes[k], after.modes[k], 1e-10 * after.modes[k]) << k;
        }
        ASSERT_EQ(r.countThreads.size(), c.holds ? 1u : 2u);
        EXPECT_NE(r.countThreads[0], std::this_thread::get_id());
        if (!c.holds) {
            EXPECT_EQ(r.countThreads[1], std::this_thread::get_id());
        }
        EXPECT_EQ(r.countLines, 1u);
        EXPECT_FALSE(r.errors);
    }
}

// The count beside the estimate, in fresh processes whose address space is
// capped 32 MiB, 256 MiB and 1 GiB above what they map: the run gives
// LAPACK's modes (the count beside, or after the estimate where the second
// factor did not fit) or, below 1 GiB, ends with "Not enough memory", and
// returns either way (a crash or a hang would fail the process or meet the
// test run's timeout).
TEST(OverlappedSearchBeside, UnderAnAddressSpaceLimitFailsOrSolvesAndReturns) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory beyond any address-space limit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Zelto reference;
    buildBlock(reference, 24, 5, 4);
    ASSERT_EQ(reference.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    const std::vector<double> lapack = lapackEigenvalues(reference);
    constexpr int kWrongError = 1, kWrongModes = 2, kNoLimit = 3;
    for (const std::size_t headroom : {32u, 256u, 1024u}) {
        SCOPED_TRACE("headroom " + std::to_string(headroom) + " MiB");
        auto body = [&]() -> int {
            Zelto z;
            buildBlock(z, 24, 5, 4);
            z.concurrentCountForTesting = true;
            if (z.setNfaNumModes(20) != ERR_NONE || z.setNfaUpperFreq(0.0) != ERR_NONE) return kWrongError;
            if (!testing_limits::limitAddressSpace(headroom << 20)) return kNoLimit;
            const ZELTO_ERROR run = z.runNaturalFrequenciesAnalysis();
            if (run == ERR_NOT_ENOUGH_MEMORY && headroom < 1024u) return 0;
            if (run != ERR_NONE) {
                std::fprintf(stderr, "run ended with error %d\n", static_cast<int>(run));
                return kWrongError;
            }
            if (z.nfaModesFound != 20) return kWrongModes;
            for (int k = 0; k < 20; ++k)
                if (!(std::abs(z.nfaEigenvalues[k] - lapack[k]) <= 1e-8 * lapack[k])) return kWrongModes;
            return 0;
        };
        EXPECT_EXIT(std::_Exit(body()), ::testing::ExitedWithCode(0), "")
            << "1: another outcome, 2: wrong modes, 3: no limit";
    }
}

// A free block (the 24 x 5 x 4 hexahedra unconstrained, 2250 equations):
// the estimate from below zero, the count beside it. Six rigid-body modes
// near zero, then LAPACK's elastic modes.
TEST(OverlappedSearchBeside, FreeBlockGivesRigidBodyModesThenLapacksElasticOnes) {
    Zelto z, reference;
    for (Zelto* m : {&z, &reference}) {
        addSteelSolid(*m);
        addHexaBlock(*m, 24, 5, 4, 0.0f);
    }
    ASSERT_EQ(reference.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    const std::vector<double> lapack = lapackEigenvalues(reference);
    ASSERT_GT(lapack.size(), 26u);
    z.concurrentCountForTesting = true;
    std::vector<std::thread::id> countThreads;
    std::mutex mutex;
    z.countFactorizationForTesting = [&](double) -> std::optional<int> {
        std::lock_guard<std::mutex> lock(mutex);
        countThreads.push_back(std::this_thread::get_id());
        return std::nullopt;
    };
    ASSERT_EQ(z.setNfaNumModes(20), ERR_NONE);
    ASSERT_EQ(z.setNfaUpperFreq(0.0), ERR_NONE);
    ASSERT_EQ(z.runNaturalFrequenciesAnalysis(), ERR_NONE);
    ASSERT_GE(z.nfaModesFound, 20);
    ASSERT_FALSE(countThreads.empty());
    EXPECT_NE(countThreads[0], std::this_thread::get_id());
    for (int k = 0; k < 6; ++k) EXPECT_LT(std::abs(z.nfaEigenvalues[k]), 1e-6 * lapack[6]) << k;
    for (int k = 6; k < 20; ++k) EXPECT_NEAR(z.nfaEigenvalues[k], lapack[k], 1e-8 * lapack[k]) << k;
}

// A stop request while the count runs beside the estimate stops both: the
// search ends without a count line, the worker joined.
TEST_F(OverlappedSearch, StopWhileTheCountRunsBesideEndsBoth) {
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    cb.lines.clear();
    z.concurrentCountForTesting = true;
    const std::thread::id search = std::this_thread::get_id();
    z.countFactorizationForTesting = [&](double) -> std::optional<int> {
        std::lock_guard<std::mutex> lock(mutex);
        countThreads.push_back(std::this_thread::get_id());
        if (std::this_thread::get_id() != search) z.runState.store(RUN_STATE_STOP);
        return std::nullopt;
    };
    double upper = 0.0;
    int count = 0;
    EXPECT_EQ(z.findLowestModesRange(true, z.massValues.data(), 20, 0.0, &upper, &count, formatter), ERR_NONE);
    EXPECT_TRUE(z.stopSignalled.load());
    ASSERT_EQ(countThreads.size(), 1u);
    EXPECT_NE(countThreads[0], search);
    EXPECT_TRUE(countLines().empty());
    EXPECT_TRUE(cb.of("E:").empty());
}

// The counts' solver instance of a finished search is let go on a thread of
// its own. A second search on the same solver (with the count beside the
// estimate and after it), and the solver's end right after a search, join
// that thread: each search finds the same modes, and nothing is left
// running.
TEST_F(OverlappedSearch, SearchesAfterASearchAndTheSolversEndJoinItsRelease) {
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    double first = 0.0;
    int firstCount = 0;
    ASSERT_EQ(z.findLowestModesRange(true, z.massValues.data(), 20, 0.0, &first, &firstCount, formatter), ERR_NONE);
    EXPECT_EQ(firstCount, 20);
    for (const bool beside : {true, false}) {
        z.concurrentCountForTesting = beside;
        double upper = 0.0;
        int count = 0;
        ASSERT_EQ(z.findLowestModesRange(true, z.massValues.data(), 20, 0.0, &upper, &count, formatter), ERR_NONE);
        // The same gap above the 20th mode (the shift of a count beside
        // the estimate lies elsewhere in it).
        EXPECT_EQ(count, firstCount) << beside;
        EXPECT_NEAR(upper, first, 1e-2 * first) << beside;
    }
    auto other = std::make_unique<Zelto>();
    buildBlock(*other, 24, 5, 4);
    ASSERT_EQ(other->runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    double upper = 0.0;
    int count = 0;
    ASSERT_EQ(other->findLowestModesRange(true, other->massValues.data(), 20, 0.0, &upper, &count, nullptr), ERR_NONE);
    EXPECT_EQ(count, firstCount);
    other.reset();
    EXPECT_TRUE(cb.of("E:").empty());
}

// Twelve identical steel cantilevers, 1000 mm, 20 x 20 mm, of 30 beam
// elements each (2160 equations, the estimate's block iteration), side by
// side and unconnected: every mode of one beam is a mode of the whole 24
// times (twelve beams, two bending planes). A block iteration of eight
// vectors finds no more than eight copies of an eigenvalue before rounding
// brings the others in, so the estimate holds too few copies of the first
// mode; the counts find all of them, and the eigensolver solves the
// interval whole instead of taking the estimate (by the rules, and with the
// count forced beside the estimate). The 20 lowest modes are all the first bending mode of the
// cantilever, omega = 1.87510^2 sqrt(E I / (rho A L^4)) (converged in the
// element count: 30 elements give it to 1e-6), with the modes of a single
// beam, solved densely, as the second answer.
TEST(RepeatedModes, ACountAboveMoreModesThanTheEstimateFoundSolvesTheWholeInterval) {
    constexpr int kBeams = 12, kElements = 30;
    // The same with the count forced beside the estimate.
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "count beside the estimate" : "by the rules");
        Zelto z;
        z.concurrentCountForTesting = beside ? std::optional<bool>(true) : std::nullopt;
        RecordingCallback cb;
        z.setCallback(&cb, false);
        z.addMaterial(kE, kNu, kRho);
        const float section[10] = {-10, -10, 10, -10, 10, 10, -10, 10, -10, -10};
        z.addBeamProperty(0, 10, section);
        const float up[3] = {0, 0, 1};
        for (int b = 0; b < kBeams; ++b) {
            const int first = b * (kElements + 1);
            for (int i = 0; i <= kElements; ++i)
                addNode(z, 1000.0f * static_cast<float>(i) / kElements, 100.0f * static_cast<float>(b), 0);
            for (int i = 0; i < kElements; ++i) {
                const int nodes[2] = {first + i, first + i + 1};
                z.addBeamElement(0, nodes, up);
            }
            for (int dof = 0; dof < 6; ++dof) z.addConstraint(first, dof);
        }
        ASSERT_EQ(z.setNfaNumModes(20), ERR_NONE);
        ASSERT_EQ(z.setNfaUpperFreq(0.0), ERR_NONE);
        ASSERT_EQ(z.runNaturalFrequenciesAnalysis(), ERR_NONE);
        ASSERT_EQ(z.numEquations, kBeams * kElements * 6);
        ASSERT_EQ(z.nfaModesFound, 20);
        const double inertia = 20.0 * 20.0 * 20.0 * 20.0 / 12.0, area = 400.0, length = 1000.0;
        const double omega = 1.87510407 * 1.87510407 *
                             std::sqrt(static_cast<double>(kE) * inertia / (static_cast<double>(kRho) * area * std::pow(length, 4)));
        for (std::size_t k = 0; k < 20; ++k) EXPECT_NEAR(z.nfaEigenvalues[k], omega * omega, 1e-5 * omega * omega) << k;

        Zelto single;
        single.setStorageSystem(DENSE);
        single.addMaterial(kE, kNu, kRho);
        single.addBeamProperty(0, 10, section);
        for (int i = 0; i <= kElements; ++i) addNode(single, 1000.0f * static_cast<float>(i) / kElements, 0, 0);
        for (int i = 0; i < kElements; ++i) {
            const int nodes[2] = {i, i + 1};
            single.addBeamElement(0, nodes, up);
        }
        for (int dof = 0; dof < 6; ++dof) single.addConstraint(0, dof);
        ASSERT_EQ(single.setNfaNumModes(2), ERR_NONE);
        ASSERT_EQ(single.setNfaUpperFreq(0.0), ERR_NONE);
        ASSERT_EQ(single.runNaturalFrequenciesAnalysis(), ERR_NONE);
        ASSERT_EQ(single.nfaModesFound, 2);
        // The dense road reduces K x = lambda M x through the mass's Cholesky
        // factor, which gives its lowest eigenvalue to about eps times the
        // highest: 11023.76388 to 11023.76442 on 1 to 16 threads here, a
        // relative spread of 5e-8, while the interval's are the same on any
        // number of threads.
        for (std::size_t k = 0; k < 20; ++k)
            EXPECT_NEAR(z.nfaEigenvalues[k], single.nfaEigenvalues[0], 2e-7 * single.nfaEigenvalues[0]) << k;
        // The interval solved holds all 24 copies of the first mode (and when
        // the estimate's copies of the second mode lay close together, the
        // count above them took that mode's 24 copies too, and a second count
        // came back below them).
        const std::vector<std::string> lines = cb.of("M:");
        const auto interval = std::find_if(lines.begin(), lines.end(),
                                           [](const std::string& l) { return l.rfind("Modes within ", 0) == 0; });
        ASSERT_NE(interval, lines.end());
        EXPECT_GE(std::atoi(interval->c_str() + interval->rfind(':') + 1), 24) << *interval;
    }
}

// Stopped before or while the estimate converges: the search ends without a
// count and without a line; the worker, analysing or waiting, is joined.
TEST_F(OverlappedSearch, StopDuringTheEstimateEndsTheSearchWithoutACount) {
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    cb.lines.clear();
    z.runState.store(RUN_STATE_STOP);
    double upper = 0.0;
    int count = 0;
    EXPECT_EQ(z.findLowestModesRange(true, z.massValues.data(), 20, 0.0, &upper, &count, formatter), ERR_NONE);
    EXPECT_TRUE(z.stopSignalled.load());
    EXPECT_TRUE(countThreads.empty());
    EXPECT_TRUE(cb.lines.empty());
}

// A failed count is reported as before: its code, its one error line, no
// count line; what it throws reaches the caller.
TEST_F(OverlappedSearch, FailedCountIsReportedAsBefore) {
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    struct Case {
        int error;
        ZELTO_ERROR code;
        std::string line;  // the error line's start
    };
    for (const Case& c : {Case{mathlib::kErrorMemory, ERR_NOT_ENOUGH_MEMORY,
                               "Not enough memory: the system has 2160 DOFs"},
                          Case{mathlib::kErrorInternal, ERR_SYSTEM_SOLVER_PROBLEM,
                               "Problem running system solver: solver library error -5"}}) {
        SCOPED_TRACE(c.error);
        cb.lines.clear();
        std::vector<std::thread::id> threads;
        z.countFactorizationForTesting = [&](double) -> std::optional<int> {
            threads.push_back(std::this_thread::get_id());
            return c.error;
        };
        double upper = 0.0;
        int count = 0;
        EXPECT_EQ(z.findLowestModesRange(true, z.massValues.data(), 20, 0.0, &upper, &count, formatter), c.code);
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads[0], std::this_thread::get_id());
        const std::vector<std::string> errors = cb.of("E:");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << errors[0];
        EXPECT_TRUE(countLines().empty());
    }
    struct Thrown {};
    cb.lines.clear();
    z.countFactorizationForTesting = [](double) -> std::optional<int> { throw Thrown{}; };
    double upper = 0.0;
    int count = 0;
    EXPECT_THROW(z.findLowestModesRange(true, z.massValues.data(), 20, 0.0, &upper, &count, formatter), Thrown);
    EXPECT_TRUE(cb.of("E:").empty());
}

namespace {

// A cantilever aluminium plate of 200 x 50 x 2 mm (N, mm, t) in nx x ny
// quadrilateral shells, clamped along x = 0 (sparse storage).
void buildCantileverPlate(Zelto& z, int nx, int ny) {
    z.addMaterial(71700.0f, 0.33f, 2.81e-9f);
    z.addShellProperty(0, 2.0f);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float xyz[3] = {200.0f * static_cast<float>(i) / static_cast<float>(nx),
                                  50.0f * static_cast<float>(j) / static_cast<float>(ny), 0.0f};
            z.addNode(xyz);
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int corner = j * (nx + 1) + i;
            const int q[4] = {corner, corner + 1, corner + nx + 2, corner + nx + 1};
            z.addQuadElement(0, q);
        }
    for (int j = 0; j <= ny; ++j)
        for (int dof = 0; dof < 6; ++dof) z.addConstraint(j * (nx + 1), dof);
}

}  // namespace

// The shell plate on the iterative road (a few hundred equations, sparse
// storage) against LAPACK's dsygvx on the same K and M: the lowest eight
// eigenvalues to 1e-7 (the two differ by 1.2e-8 on the first mode, where the
// shell's stiffness spectrum spans many decades and rounding is that large
// in either answer), every vector with a residual of rounding.
TEST(ShellPlate, SparseEigenSolutionMatchesLapack) {
    Zelto z;
    buildCantileverPlate(z, 16, 4);
    ASSERT_EQ(z.runStagesForTesting(Zelto::MATRIX_STIFFNESS | Zelto::MATRIX_MASS), ERR_NONE);
    ASSERT_GT(z.numEquations, 400);
    const std::vector<double> reference = lapackEigenvalues(z);
    ASSERT_GT(reference.size(), 9u);
    const double upper = 0.5 * (reference[7] + reference[8]);
    int found = 0;
    std::vector<double> values;
    DenseMatrix vectors;
    ASSERT_EQ(z.solveEigenproblem(z.massValues, 8, 0.0, upper, &found, values, vectors, 0, true), ERR_NONE);
    ASSERT_EQ(found, 8);
    for (int k = 0; k < found; ++k)
        EXPECT_NEAR(values[static_cast<std::size_t>(k)], reference[static_cast<std::size_t>(k)],
                    1e-7 * reference[static_cast<std::size_t>(k)])
            << "mode " << k + 1;
    EXPECT_LT(z.computeMaxResidual(z.massValues.data(), values.data(), vectors.values.data(), found, 1e-300, nullptr),
              1e-8);
}

// A cantilever aluminium plate of 200 x 50 x 2 mm (N, mm, t) in 128 x 32
// quadrilateral shells, clamped along x = 0: about 25 000 equations. On a mesh
// this fine the eigensolver's own convergence measure used to pass vectors
// whose residual K x - lambda M x was a few percent of lambda M x, and the
// analysis repeated the solution or ended with "not converged". Each road of
// the sparse analysis must give converged modes at the first solution, with
// the first bending frequency between the closed forms of the cantilever
// beam (E) and of the plate strip (E / (1 - nu^2)), and the second bending
// mode at the beam's ratio (4.6941 / 1.8751)^2 = 6.2669 of the first. The
// residual bound 1e-4 is what the factorisation's rounding on this mesh lets
// every mode reach (about 2e-5 measured); the unconverged vectors had 0.03.
TEST(FineShellPlate, ModesConvergeAtTheFirstSolution) {
    struct Case {
        const char* name;
        int modes;
        double upperHz;
    };
    const Case cases[] = {{"direct", 4, 1000.0}, {"search", 4, 0.0}, {"one mode below 100 Hz", 1, 100.0}};
    constexpr int nx = 128, ny = 32;
    constexpr double L = 200.0, t = 2.0, E = 71700.0, nu = 0.33, rho = 2.81e-9;
    const double beam = 1.87510407 * 1.87510407 / (2.0 * 3.14159265358979) * std::sqrt(E * t * t / (12.0 * rho)) / (L * L);
    const double strip = beam / std::sqrt(1.0 - nu * nu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zelto z;
        RecordingCallback cb;
        z.setCallback(&cb, false);
        buildCantileverPlate(z, nx, ny);
        ASSERT_EQ(z.setNfaNumModes(c.modes), ERR_NONE);
        ASSERT_EQ(z.setNfaUpperFreq(c.upperHz), ERR_NONE);
        ASSERT_EQ(z.runNaturalFrequenciesAnalysis(), ERR_NONE);
        EXPECT_GT(z.numEquations, 25000);
        for (const std::string& line : cb.lines) EXPECT_EQ(line.find("not converged"), std::string::npos) << line;
        ASSERT_EQ(z.nfaModesFound, c.modes);
        EXPECT_LT(z.computeMaxResidual(z.massValues.data(), z.nfaEigenvalues.data(), z.nfaModeShapes.values.data(),
                                       z.nfaModesFound, 1e-300, nullptr),
                  1e-4);
        float f1 = 0.0f;
        ASSERT_EQ(z.getFrequency(0, &f1, NATURAL_FREQUENCIES), ERR_NONE);
        EXPECT_GT(f1, beam);
        EXPECT_LT(f1, strip);
        if (c.modes > 1) {
            float f2 = 0.0f;
            ASSERT_EQ(z.getFrequency(1, &f2, NATURAL_FREQUENCIES), ERR_NONE);
            EXPECT_NEAR(f2 / f1, 6.2669, 0.01 * 6.2669);
        }
    }
}
