// The iterative solution of the influence system (compressed matrix, GMRES)
// against the dense LU and closed forms, its fallback to the LU, and the
// memory it is refused for.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "DenseLU.h"
#include "Hierarchical.h"
#include "Voran.h"
#include "flow_common.h"
#include "harmonic_compare.h"

using namespace voran;

extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
                        double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                        const int* lwork, int* info, size_t, size_t);
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);

namespace {

struct Recorder : VORAN::IVoranCallback {
    std::vector<std::string> messages, errors, warnings;
    std::function<void(const std::string&)> onMessage;
    void message(const char* text, bool newLine) override {
        if (!newLine) return;
        messages.push_back(text);
        if (onMessage) onMessage(text);
    }
    void warning(const char* text) override { warnings.push_back(text); }
    void error(const char* text) override { errors.push_back(text); }
    bool said(const std::string& part) const {
        for (const auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

// A solver object with the chosen method (1 dense LU, 2 iterative).
struct Solution {
    Voran v;
    Recorder rec;
    explicit Solution(int method) {
        v.solverControl.method = method;
        v.solverControl.preconditionerBlock = 256;  // GMRES has work to do on small models too
        v.setCallback(&rec, false);
    }
};

enum class Analysis { Steady, AddedMass };

struct Case {
    const char* name;
    testmesh::Mesh mesh;
    int singularity;
    int numCases;
    Analysis analysis;
};

void setUp(Solution& r, const Case& c) {
    ASSERT_EQ(c.mesh.load(&r.v), 0);
    r.v.setSingularity(c.singularity);
    r.v.setCalculationRequests(1 | 2 | 4 | 32 | 128);
    r.v.setArea(6.0f);
    r.v.setSpan(6.0f);
    for (int k = 0; k < c.numCases; ++k) r.v.addCaseInAeroCs(1.0f, 0.05f * k, 0.02f * k);
}

double largest(const float* values, size_t count) {
    double m = 0.0;
    for (size_t k = 0; k < count; ++k) m = std::max(m, static_cast<double>(std::fabs(values[k])));
    return m;
}

}  // namespace

// Doublets, pressures and loads of the iterative solution agree with the dense
// LU's to the solver's tolerance: Dirichlet rows on closed bodies (sphere,
// also with panels left out, thick wing with its wake and four cases), flow tangency rows on a thin
// sheet, doublets alone on a closed body (the rank-one term), and the six
// right-hand sides of the added-mass analysis.
TEST(VoranIterative, AgreesWithTheDenseLU) {
    testmesh::Mesh withDegenerate = testmesh::sphere(1.0, 24, 48);
    const int a = withDegenerate.addNode(3, 0, 0), b = withDegenerate.addNode(4, 0, 0), c = withDegenerate.addNode(5, 0, 0);
    withDegenerate.add(a, b, c);           // collinear: no area
    withDegenerate.add(0, 1, 1, 0);        // collapses onto an edge of the body
    const Case cases[] = {
        {"sphere", testmesh::sphere(1.0, 24, 48), 0, 1, Analysis::Steady},
        {"sphere and panels without area", withDegenerate, 0, 1, Analysis::Steady},
        {"thick wing, four cases", testmesh::thickWing(testmesh::rectangular(6.0), 0.12, 16, 36), 0, 4,
         Analysis::Steady},
        {"thin wing", testmesh::thinWing(testmesh::rectangular(6.0), 12, 48), 0, 2, Analysis::Steady},
        {"sphere, doublets only", testmesh::sphere(1.0, 20, 40), 1, 1, Analysis::Steady},
        {"spheroid, added mass", testmesh::spheroid(2.0, 1.0, 24, 40), 0, 0, Analysis::AddedMass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solution lu(1), it(2);
        setUp(lu, c);
        setUp(it, c);
        const size_t N = static_cast<size_t>(c.mesh.numPanels());
        if (c.analysis == Analysis::AddedMass) {
            ASSERT_EQ(lu.v.runAddedMassAnalysis(), 0);
            ASSERT_EQ(it.v.runAddedMassAnalysis(), 0);
            EXPECT_TRUE(it.rec.said("6 right-hand side(s) solved")) << "not solved iteratively";
            EXPECT_TRUE(it.rec.said("by GMRES"));
            float a[36], b[36];
            ASSERT_EQ(lu.v.getAddedMass(a, nullptr, -1), 0);
            ASSERT_EQ(it.v.getAddedMass(b, nullptr, -1), 0);
            const double scale = largest(a, 36);
            for (int k = 0; k < 36; ++k) EXPECT_NEAR(b[k], a[k], 1e-6 * scale) << k;
            for (int m = 0; m < 6; ++m) {
                const float* p = lu.v.getAddedMassPressure(m);
                const float* q = it.v.getAddedMassPressure(m);
                const double s = largest(p, N);
                for (size_t k = 0; k < N; ++k) ASSERT_NEAR(q[k], p[k], 1e-5 * s) << m << " " << k;
            }
            continue;
        }
        ASSERT_EQ(lu.v.runSteadyStateAnalysis(), 0);
        ASSERT_EQ(it.v.runSteadyStateAnalysis(), 0);
        EXPECT_TRUE(it.rec.said("by GMRES")) << "not solved iteratively";
        EXPECT_FALSE(it.rec.said("did not converge"));
        for (const auto& line : it.rec.messages)
            if (line.find("by GMRES") != std::string::npos) std::printf("%s: %s\n", c.name, line.c_str());
        const size_t values = N * c.numCases;
        const float *muLU = lu.v.getFieldResult(0), *muIt = it.v.getFieldResult(0);
        const double muScale = largest(muLU, values);
        for (size_t k = 0; k < values; ++k) ASSERT_NEAR(muIt[k], muLU[k], 1e-5 * muScale) << k;
        const float *cpLU = lu.v.getFieldResult(7), *cpIt = it.v.getFieldResult(7);
        for (size_t k = 0; k < values; ++k) ASSERT_NEAR(cpIt[k], cpLU[k], 2e-4) << k;
        for (int k = 0; k < c.numCases; ++k)
            for (int d = 0; d < 3; ++d) {
                EXPECT_NEAR(it.v.getAeroForceCoef(k, d, -1), lu.v.getAeroForceCoef(k, d, -1), 2e-5) << k << d;
                EXPECT_NEAR(it.v.getTrefftzForceCoef(k, d, -1), lu.v.getTrefftzForceCoef(k, d, -1), 2e-5) << k << d;
            }
    }
}

// The sphere in uniform flow: Cp = 1 - 9/4 sin^2(theta), solved iteratively
// on a mesh fine enough for the compressed far field to carry most of it.
TEST(VoranIterative, SphereAgainstTheClosedForm) {
    Solution it(2);
    const testmesh::Mesh m = testmesh::sphere(1.0, 40, 80);  // 3 200 panels
    ASSERT_EQ(m.load(&it.v), 0);
    it.v.addCaseInBodyCs(1, 0, 0);
    ASSERT_EQ(it.v.runSteadyStateAnalysis(), 0);
    EXPECT_TRUE(it.rec.said("by GMRES"));
    const float* cp = it.v.getFieldResult(7);
    for (int p = 0; p < m.numPanels(); ++p) EXPECT_NEAR(cp[p], flow::sphereCp(flow::centroidCosine(m, p)), 0.01) << p;
}

// GMRES that cannot converge in the iterations allowed hands the system to
// the dense LU: same results, said in the messages. A system without a
// solution (the same face twice) has a singular diagonal block: the LU takes
// it and names the panel.
TEST(VoranIterative, FallsBackToTheDenseLU) {
    const testmesh::Mesh m = testmesh::thickWing(testmesh::rectangular(6.0), 0.12, 12, 24);
    Solution lu(1), it(2);
    it.v.solverControl.maxIterations = 2;
    for (Solution* r : {&lu, &it}) {
        ASSERT_EQ(m.load(&r->v), 0);
        r->v.addCaseInAeroCs(1.0f, 0.1f, 0.0f);
        ASSERT_EQ(r->v.runSteadyStateAnalysis(), 0);
    }
    EXPECT_TRUE(it.rec.said("GMRES did not converge"));
    EXPECT_TRUE(it.rec.said("the dense LU solves the system"));
    EXPECT_TRUE(it.rec.said("Influence matrix factorised"));
    const float *a = lu.v.getFieldResult(0), *b = it.v.getFieldResult(0);
    const double scale = largest(a, m.numPanels());
    for (int p = 0; p < m.numPanels(); ++p) EXPECT_NEAR(a[p], b[p], 1e-6 * scale) << p;  // the same LU

    Solution singular(2);
    testmesh::Mesh twice = testmesh::thinWing(testmesh::rectangular(4.0), 6, 24);
    int corner[4];
    for (int k = 0; k < 4; ++k) corner[k] = twice.addNode(k % 2, 5.0 + k / 2, 1.0);
    twice.add(corner[0], corner[1], corner[3], corner[2]);
    twice.add(corner[0], corner[1], corner[3], corner[2]);
    ASSERT_EQ(twice.load(&singular.v), 0);
    singular.v.setWakeRequest(false);
    singular.v.addCaseInAeroCs(1.0f, 0.1f, 0.0f);
    EXPECT_EQ(singular.v.runSteadyStateAnalysis(), VORAN::ERR_SINGULAR_SYSTEM);
    EXPECT_TRUE(singular.rec.said("singular"));
    const int problem = singular.v.getSolverProblemPanel();
    EXPECT_TRUE(problem == twice.numPanels() - 2 || problem == twice.numPanels() - 1) << problem;
}

// The refusal follows the need of the method: a model whose dense matrix
// does not fit runs compressed, and one whose compressed matrix does not fit
// either is refused with both sizes named.
TEST(VoranIterative, MemoryRefusalFollowsTheMethod) {
    const testmesh::Mesh m = testmesh::thickWing(testmesh::rectangular(6.0), 0.12, 25, 120);  // 6 050 panels
    const double dense = 8.0 * m.numPanels() * static_cast<double>(m.numPanels());
    Solution small(1), compressed(2), tiny(2);
    for (Solution* r : {&small, &compressed, &tiny}) {
        ASSERT_EQ(m.load(&r->v), 0);
        r->v.addCaseInAeroCs(1.0f, 0.1f, 0.0f);
        r->v.solverControl.memoryLimit = 0.8 * dense;
    }
    tiny.v.solverControl.memoryLimit = 2e6;
    EXPECT_EQ(small.v.runSteadyStateAnalysis(), VORAN::ERR_NOT_ENOUGH_MEMORY);
    ASSERT_FALSE(small.rec.errors.empty());
    EXPECT_NE(small.rec.errors.back().find("the influence matrix of the panel model needs about"), std::string::npos);
    EXPECT_EQ(compressed.v.runSteadyStateAnalysis(), 0);
    EXPECT_EQ(tiny.v.runSteadyStateAnalysis(), VORAN::ERR_NOT_ENOUGH_MEMORY);
    ASSERT_FALSE(tiny.rec.errors.empty());
    EXPECT_NE(tiny.rec.errors.back().find("compressed influence matrix of the panel model needs about"),
              std::string::npos);
    EXPECT_NE(tiny.rec.errors.back().find("MiB of memory are free"), std::string::npos);
    EXPECT_EQ(tiny.v.runAddedMassAnalysis(), VORAN::ERR_NOT_ENOUGH_MEMORY);
}

namespace {

// out = A in for cnt columns, A dense n x n (column-major), kept by reference.
BlockOperator denseProduct(const std::vector<double>& A, int n) {
    return [&A, n](const double* in, double* out, int cnt) {
        for (int c = 0; c < cnt; ++c)
            for (int i = 0; i < n; ++i) {
                double s = 0.0;
                for (int j = 0; j < n; ++j) s += A[static_cast<size_t>(j) * n + i] * in[c * n + j];
                out[c * n + i] = s;
            }
    };
}

// |b - A x| / |b| of each of the k columns, taken here, within the tolerance.
void expectResidualsWithin(const BlockOperator& apply, const std::vector<double>& X, const std::vector<double>& B,
                           int n, int k, double tolerance) {
    std::vector<double> AX(B.size());
    apply(X.data(), AX.data(), k);
    for (int c = 0; c < k; ++c) {
        double r = 0.0, bn = 0.0;
        for (int i = 0; i < n; ++i) {
            r += (AX[c * n + i] - B[c * n + i]) * (AX[c * n + i] - B[c * n + i]);
            bn += B[c * n + i] * B[c * n + i];
        }
        EXPECT_LT(std::sqrt(r / bn), tolerance) << "column " << c;
    }
}

}  // namespace

// Cross approximation of the 1/r kernel between two separated point clouds
// reaches the tolerance with a small rank; GMRES solves a nonsymmetric system
// of several right-hand sides to its tolerance.
TEST(VoranIterative, CrossApproximationAndGmres) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int rows = 150, cols = 120;
    std::vector<Vec3> x(rows), y(cols);
    for (auto& p : x) p = Vec3{u(gen), u(gen), u(gen)};
    for (auto& p : y) p = Vec3{3.0 + u(gen), u(gen), 0.5 * u(gen)};
    auto kernel = [&](int i, int j) { return 1.0 / norm(x[i] - y[j]); };
    MatrixBlock b;
    ASSERT_TRUE(crossApproximation(
        rows, cols, [&](int i, double* out) { for (int j = 0; j < cols; ++j) out[j] = kernel(i, j); },
        [&](int j, double* out) { for (int i = 0; i < rows; ++i) out[i] = kernel(i, j); }, 1e-8, 60, b));
    EXPECT_LT(b.rank, 40);
    double err = 0.0, total = 0.0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double a = 0.0;
            for (int l = 0; l < b.rank; ++l) a += b.u[static_cast<size_t>(l) * rows + i] * b.v[static_cast<size_t>(l) * cols + j];
            err += (a - kernel(i, j)) * (a - kernel(i, j));
            total += kernel(i, j) * kernel(i, j);
        }
    EXPECT_LT(std::sqrt(err / total), 1e-7);
    // Recompressed to the same accuracy: a rank no larger, still within it,
    // and the factors' product as close to the kernel as before.
    MatrixBlock c = b;
    const int rank = recompress(c, 0.5e-8);
    EXPECT_EQ(rank, c.rank);
    EXPECT_LE(c.rank, b.rank);
    EXPECT_EQ(c.u.size(), static_cast<size_t>(rows) * c.rank);
    EXPECT_EQ(c.v.size(), static_cast<size_t>(cols) * c.rank);
    double err2 = 0.0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double a = 0.0;
            for (int l = 0; l < c.rank; ++l) a += c.u[static_cast<size_t>(l) * rows + i] * c.v[static_cast<size_t>(l) * cols + j];
            err2 += (a - kernel(i, j)) * (a - kernel(i, j));
        }
    EXPECT_LT(std::sqrt(err2 / total), 1e-7);
    std::printf("cross approximation rank %d, recompressed %d; relative errors %.1e, %.1e\n", b.rank, c.rank,
                std::sqrt(err / total), std::sqrt(err2 / total));

    const int n = 200, k = 3;
    std::vector<double> A(static_cast<size_t>(n) * n), B(static_cast<size_t>(n) * k), X(B.size(), 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) A[static_cast<size_t>(j) * n + i] = (i == j ? 2.0 : 0.0) + 0.3 * (u(gen) - 0.5) / std::sqrt(n);
    for (double& v : B) v = u(gen) - 0.5;
    const BlockOperator apply = denseProduct(A, n);
    auto identity = [&](const double* in, double* out, int cnt) { std::copy(in, in + static_cast<size_t>(n) * cnt, out); };
    GmresReport report;
    ASSERT_EQ(gmres(n, k, apply, identity, B.data(), X.data(), 1e-10, 20, 200, nullptr, report), 0);
    EXPECT_TRUE(report.converged);
    expectResidualsWithin(apply, X, B, n, k, 1e-10);
}

// Block GMRES against LAPACK's dgesv: right-hand sides that are combinations
// of others or zero, right-hand sides in an invariant subspace of A (the
// block space stops growing after a few steps), a restart shorter than the
// solution needs, and a preconditioner that is not the identity. Each case's
// every column must reach the tolerance and agree with the direct solution.
TEST(VoranIterative, BlockGmresAgreesWithTheDirectSolution) {
    struct Case {
        const char* name;
        int n, restart;
        bool dependent, invariant, jacobi;
    };
    const Case cases[] = {
        {"independent, diagonal preconditioner", 240, 60, false, false, true},
        {"dependent and zero columns", 240, 60, true, false, false},
        {"invariant subspace", 240, 60, false, true, false},
        {"restart of two steps", 240, 2, true, false, true},
        {"fewer unknowns than systems", 3, 60, false, false, true},
    };
    const SingleThreadedBlas single;  // LAPACK's threads would only contend with GMRES's here
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const int n = tc.n, k = 5, inner = 12;
        std::mt19937 gen(3);
        std::uniform_real_distribution<double> u(-0.5, 0.5);
        std::vector<double> A(static_cast<size_t>(n) * n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                A[static_cast<size_t>(j) * n + i] = (i == j ? 1.5 + i % 7 : 0.0) + 0.8 * u(gen) / std::sqrt(n);
        if (tc.invariant)  // A maps the first `inner` coordinates into themselves
            for (int j = 0; j < inner; ++j)
                for (int i = inner; i < n; ++i) A[static_cast<size_t>(j) * n + i] = 0.0;
        std::vector<double> B(static_cast<size_t>(n) * k, 0.0);
        for (int c = 0; c < k; ++c)
            for (int i = 0; i < (tc.invariant ? inner : n); ++i) B[static_cast<size_t>(c) * n + i] = u(gen);
        if (tc.dependent) {
            for (int i = 0; i < n; ++i) {
                B[2 * n + i] = B[i] - 3.0 * B[n + i];  // a combination
                B[3 * n + i] = B[i];                   // a copy
                B[4 * n + i] = 0.0;                    // nothing to solve
            }
        }
        const BlockOperator apply = denseProduct(A, n);
        auto precondition = [&](const double* in, double* out, int cnt) {
            for (int c = 0; c < cnt; ++c)
                for (int i = 0; i < n; ++i)
                    out[c * n + i] = tc.jacobi ? in[c * n + i] / A[static_cast<size_t>(i) * n + i] : in[c * n + i];
        };
        std::vector<double> X(B.size(), 0.0);
        GmresReport report;
        ASSERT_EQ(gmres(n, k, apply, precondition, B.data(), X.data(), 1e-11, tc.restart, 400, nullptr, report), 0);
        EXPECT_TRUE(report.converged);
        if (tc.invariant) {
            EXPECT_LE(report.iterations, inner);
        }
        std::vector<double> LU = A, R = B;
        std::vector<int> pivots(n);
        int info = 0;
        dgesv_(&n, &k, LU.data(), &n, pivots.data(), R.data(), &n, &info);
        ASSERT_EQ(info, 0);
        for (int c = 0; c < k; ++c) {
            double diff = 0.0, size = 0.0;
            for (int i = 0; i < n; ++i) {
                diff = std::max(diff, std::fabs(X[c * n + i] - R[c * n + i]));
                size = std::max(size, std::fabs(R[c * n + i]));
            }
            if (size == 0.0) {
                EXPECT_EQ(diff, 0.0) << "column " << c;
            } else {
                EXPECT_LT(diff, 1e-9 * size) << "column " << c;
            }
        }
    }
}

// The sums over the rows are taken in pieces of a fixed size: the same
// system gives the same solution to the last bit on one thread and on four
// (more rows than one piece; a cheap banded operator with a rank-one term).
TEST(VoranIterative, BlockGmresDoesNotDependOnTheThreads) {
    const int n = 5000, k = 3;
    std::vector<double> d(n), a(n), b(n);
    for (int i = 0; i < n; ++i) {
        d[i] = 2.0 + std::sin(0.01 * i);
        a[i] = std::cos(0.37 * i);
        b[i] = 1.0 / (1.0 + i);
    }
    auto apply = [&](const double* in, double* out, int cnt) {
        for (int c = 0; c < cnt; ++c) {
            const double* x = in + static_cast<size_t>(c) * n;
            double bx = 0.0;
            for (int i = 0; i < n; ++i) bx += b[i] * x[i];
            for (int i = 0; i < n; ++i)
                out[static_cast<size_t>(c) * n + i] =
                    d[i] * x[i] - 0.6 * (i > 0 ? x[i - 1] : 0.0) + 0.3 * (i + 1 < n ? x[i + 1] : 0.0) + a[i] * bx;
        }
    };
    auto identity = [&](const double* in, double* out, int cnt) { std::copy(in, in + static_cast<size_t>(n) * cnt, out); };
    std::vector<double> B(static_cast<size_t>(n) * k);
    for (size_t i = 0; i < B.size(); ++i) B[i] = std::sin(0.001 * i * i + 0.3);
    std::vector<double> X1(B.size(), 0.0), X4(B.size(), 0.0);
    GmresReport r1, r4;
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    ASSERT_EQ(gmres(n, k, apply, identity, B.data(), X1.data(), 1e-10, 30, 300, nullptr, r1), 0);
    omp_set_num_threads(4);
    ASSERT_EQ(gmres(n, k, apply, identity, B.data(), X4.data(), 1e-10, 30, 300, nullptr, r4), 0);
    omp_set_num_threads(threads);
    EXPECT_TRUE(r1.converged);
    EXPECT_EQ(r1.iterations, r4.iterations);
    EXPECT_TRUE(X1 == X4);
    // And the solution is one: the residual taken here is within the tolerance.
    expectResidualsWithin(apply, X1, B, n, k, 1e-10);
}

// Recompression of u v^T against the singular values of the dense product
// (LAPACK's dgesvd): the least rank whose dropped tail is within the
// tolerance, and the product within it. Factors with columns of very
// different lengths (as the crosses of an approximation), and factors whose
// columns are nearly parallel (their Gram matrix too ill-conditioned to be
// trusted: the Householder QR instead).
TEST(VoranIterative, RecompressionMatchesTheDenseSingularValues) {
    std::mt19937 gen(11);
    std::normal_distribution<double> g(0.0, 1.0);
    const int rows = 90, cols = 70, rank = 24;
    const double tolerance = 1e-6;
    for (const double spread : {0.0, 1e-5}) {
        MatrixBlock b;
        b.rows = rows;
        b.cols = cols;
        b.rank = rank;
        b.u.resize(static_cast<size_t>(rows) * rank);
        b.v.resize(static_cast<size_t>(cols) * rank);
        std::vector<double> common(rows);
        for (double& x : common) x = g(gen);
        for (int l = 0; l < rank; ++l) {
            const double length = std::pow(10.0, -0.4 * l);  // crosses falling off to 1e-9
            for (int i = 0; i < rows; ++i)
                b.u[static_cast<size_t>(l) * rows + i] =
                    length * (spread > 0.0 ? common[i] + spread * g(gen) : g(gen));
            for (int j = 0; j < cols; ++j) b.v[static_cast<size_t>(l) * cols + j] = g(gen);
        }
        std::vector<double> A(static_cast<size_t>(rows) * cols, 0.0);
        for (int l = 0; l < rank; ++l)
            for (int j = 0; j < cols; ++j)
                for (int i = 0; i < rows; ++i)
                    A[static_cast<size_t>(j) * rows + i] +=
                        b.u[static_cast<size_t>(l) * rows + i] * b.v[static_cast<size_t>(l) * cols + j];
        std::vector<double> copy = A, sigma(cols), work(1);
        int info = 0, lwork = -1;
        const int one = 1;
        double dummy = 0.0;
        dgesvd_("N", "N", &rows, &cols, copy.data(), &rows, sigma.data(), &dummy, &one, &dummy, &one, work.data(),
                &lwork, &info, 1, 1);
        lwork = static_cast<int>(work[0]);
        work.resize(lwork);
        dgesvd_("N", "N", &rows, &cols, copy.data(), &rows, sigma.data(), &dummy, &one, &dummy, &one, work.data(),
                &lwork, &info, 1, 1);
        ASSERT_EQ(info, 0);
        double total = 0.0;
        for (double s : sigma) total += s * s;
        int least = cols;
        double tail = 0.0;
        while (least > 1 && tail + sigma[least - 1] * sigma[least - 1] <= tolerance * tolerance * total)
            tail += sigma[least - 1] * sigma[least - 1], --least;
        MatrixBlock c = b;
        recompress(c, tolerance);
        // The dense singular values decide up to rounding at the edge.
        EXPECT_NEAR(c.rank, least, 1) << spread;
        EXPECT_LT(c.rank, rank) << spread;
        double err = 0.0;
        for (int j = 0; j < cols; ++j)
            for (int i = 0; i < rows; ++i) {
                double a = 0.0;
                for (int l = 0; l < c.rank; ++l)
                    a += c.u[static_cast<size_t>(l) * rows + i] * c.v[static_cast<size_t>(l) * cols + j];
                err += (a - A[static_cast<size_t>(j) * rows + i]) * (a - A[static_cast<size_t>(j) * rows + i]);
            }
        EXPECT_LT(std::sqrt(err / total), 1.5 * tolerance) << spread;
    }
}

// The harmonic analysis on the compressed matrix against the dense LU: the
// generalized forces of plunge, pitch and a bending-twist mode agree within
// 1e-5 of their largest entry on a thin wing (doublet sheet, flow tangency
// rows, one wake strip per spanwise panel) and a closed thick wing (sources
// and doublets, Dirichlet rows) of 2 000 panels, and a smaller thin wing at
// Mach 0.5 with a panel without area, with the steady and the unsteady wake
// at three reduced frequencies (5 000 panels: the validation tests).
TEST(VoranIterative, HarmonicForcesAgreeWithTheDenseLU) {
    const std::vector<float> k = {0.0f, 0.3f, 1.0f};
    EXPECT_LE(harmonictest::harmonicDifference("thin wing, 2 000 panels",
                                               testmesh::thinWing(testmesh::rectangular(8.0), 10, 200), k),
              1e-5);
    EXPECT_LE(harmonictest::harmonicDifference("thick wing, 2 000 panels",
                                               testmesh::thickWing(testmesh::rectangular(8.0), 0.12, 10, 100), k),
              1e-5);
    // A steady flow about which the motion is linearised (zero above, where
    // its solution is skipped).
    EXPECT_LE(harmonictest::harmonicDifference("thin wing at 4 degrees, 2 000 panels",
                                               testmesh::thinWing(testmesh::rectangular(8.0), 10, 200), k, 0.0f,
                                               4.0f * 3.14159265f / 180.0f),
              1e-5);
    // Goethert's stretch at Mach 0.5, and panels without area left out.
    testmesh::Mesh withDegenerate = testmesh::thinWing(testmesh::rectangular(8.0), 8, 100);
    const int a = withDegenerate.addNode(3, 0, 1), b = withDegenerate.addNode(4, 0, 1), c = withDegenerate.addNode(5, 0, 1);
    withDegenerate.add(a, b, c);  // collinear: no area
    EXPECT_LE(harmonictest::harmonicDifference("thin wing at Mach 0.5 with a panel without area", withDegenerate, k,
                                               0.5f),
              1e-5);
}

// A harmonic run whose GMRES does not converge is solved by the dense LU,
// with a line that says so, and gives the dense LU's forces.
TEST(VoranIterative, HarmonicFallsBackToTheDenseLU) {
    const testmesh::Mesh mesh = testmesh::thinWing(testmesh::rectangular(6.0), 6, 40);
    const int nodes = static_cast<int>(mesh.xyz.size() / 3);
    std::vector<float> modes(static_cast<size_t>(nodes) * 3, 0.0f);
    for (int i = 0; i < nodes; ++i) modes[3 * i + 2] = -(mesh.xyz[3 * i] - 0.4f);
    const float k[2] = {0.2f, 0.9f};
    std::vector<float> forces[2];
    for (int method : {1, 2}) {
        Solution r(method);
        r.v.solverControl.maxIterations = 1;
        r.v.solverControl.preconditionerBlock = 32;  // a preconditioner far from exact
        ASSERT_EQ(mesh.load(&r.v), 0);
        r.v.addCaseInBodyCs(1.0f, 0.0f, 0.0f);
        ASSERT_EQ(r.v.runHarmonicAnalysis(1, nodes, modes.data(), 2, k, 0.5f, nullptr), 0);
        if (method == 2) {
            EXPECT_TRUE(r.rec.said("did not converge")) << "GMRES converged";
            EXPECT_TRUE(r.rec.said("the dense LU solves the harmonic systems"));
        }
        for (int f = 0; f < 2; ++f) {
            float re = 0.0f, im = 0.0f;
            ASSERT_EQ(r.v.getGeneralizedAeroForces(f, &re, &im), 0);
            forces[method - 1].insert(forces[method - 1].end(), {re, im});
        }
    }
    EXPECT_EQ(forces[0], forces[1]);
}

// A stop asked for while the matrix is compressed, or while GMRES iterates,
// ends the run with its code and keeps the results of the run before.
TEST(VoranIterative, StopDuringCompressionOrIterations) {
    const testmesh::Mesh m = testmesh::thickWing(testmesh::rectangular(6.0), 0.12, 16, 36);
    for (const char* when : {"Steady panel analysis:", "Preconditioner (diagonal blocks)"}) {
        SCOPED_TRACE(when);
        Solution it(2);
        ASSERT_EQ(m.load(&it.v), 0);
        it.v.addCaseInAeroCs(1.0f, 0.1f, 0.0f);
        ASSERT_EQ(it.v.runSteadyStateAnalysis(), 0);
        const float* before = it.v.getFieldResult(0);
        const float mu0 = before[5];
        it.rec.onMessage = [&](const std::string& text) {
            if (text.find(when) != std::string::npos) it.v.requestStop();
        };
        EXPECT_EQ(it.v.runSteadyStateAnalysis(), VORAN::ERR_STOPPED);
        EXPECT_FALSE(it.rec.warnings.empty());
        ASSERT_EQ(it.v.getFieldResult(0), before);
        EXPECT_EQ(before[5], mu0);
    }
}
