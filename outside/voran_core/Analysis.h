// Pieces the analyses share: run guard, assembly and factorisation of the
// influence matrix, surface gradients, the fields and loads of a solution.
#pragma once

#include <omp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "Threads.h"
#include "Voran.h"
#include "Threads.h"

namespace voran {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t);
std::string format(const char* fmt, double a, double b = 0.0);

// The library's simd hints are hints: a build whose instrumentation keeps a
// loop from being vectorized (the fuzzing build) runs it as written.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpass-failed"
#endif

// Kernels marked with this are built for the wider vector units as well and
// the processor picks at load time (the rest of the library keeps the
// baseline). Not under ThreadSanitizer: the loader runs the choosing
// functions before the sanitizer's runtime is set up, and they crash there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VORAN_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VORAN_VECTOR_CLONES
#endif

// Threads for a parallel loop of about `nanoseconds` of work: one per 2 ms of
// it, so that small loops stay on the calling thread. A team costs more than
// it gains there, most of all on a busy machine, where the threads that wait
// at the end of a loop spin on the cores the others need.
inline int teamFor(double nanoseconds) {
    return std::clamp(static_cast<int>(std::min(nanoseconds / 2e6, 1e6)), 1, maxThreads());
}

// Solution-space velocity (Goethert's affine transformation: x stretched by
// 1/beta, the x component scaled with it).
inline Vec3 solveSpace(const Vec3& q, double stretch) { return {q.x * stretch, q.y, q.z}; }
// Physical perturbation velocity, or gradient of the potential, from the
// solution space: the x component stretched back.
inline Vec3 physicalGradient(const Vec3& g, double stretch) { return {g.x * stretch, g.y, g.z}; }
inline Vec3 tangential(const Vec3& v, const Vec3& n) { return v - dot(v, n) * n; }

// Generalized normals of a panel: n and r x n (r about the origin).
inline void generalizedNormal(const PanelGeom& p, double out[6]) {
    const Vec3 rn = cross(p.centroid, p.normal);
    out[0] = p.normal.x; out[1] = p.normal.y; out[2] = p.normal.z;
    out[3] = rn.x; out[4] = rn.y; out[5] = rn.z;
}

// Marks a run: refuses a second one and resets the run state.
class RunScope {
public:
    explicit RunScope(Voran& v);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    bool ok() const { return ok_; }

private:
    Voran& v_;
    bool ok_ = false;
};

// Runs an analysis body: refuses a second run of the same solver, and turns
// an exception into its code (memory exhaustion, or an internal error).
template <class Body>
int guardedRun(Voran& v, Body body) {
    RunScope scope(v);
    if (!scope.ok()) return VORAN::ERR_ANALYSIS_RUNNING;
    v.problemPanel = -1;
    const RunBlasBuffers blas;
    if (!blas.held()) {
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      ": the solution's BLAS work buffer needs %.0f MiB of address space, and none is left. Close "
                      "other programs, or use a coarser mesh",
                      mathlib::kBlasBufferBytes / 1048576.0);
        return v.report(VORAN::ERR_NOT_ENOUGH_MEMORY, detail);
    }
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return v.report(VORAN::ERR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return v.report(VORAN::ERR_INTERNAL);
    }
}

// The influence matrix A of the body panels (column-major, N x N): per row the
// potential of each unit doublet at the collocation point (Dirichlet rows) or
// its normal velocity (flow tangency rows), the steady wake folded into the
// trailing-edge columns when foldWake. H (N x 6, optional): per row the sum
// over the source panels j of the unit source's influence times j's
// generalized normal. B (N x N column-major, optional): the unit sources'
// influence itself. Progress runs from p0 to p1. Returns 0 or ERR_STOPPED.
int assemble(Voran& v, const PreparedMesh& m, double farField, double* A, double* H, double* B, bool foldWake,
             double& maxAbs, float p0, float p1);

// Factorises A (real or complex); on a breakdown records the panel. Returns 0,
// ERR_STOPPED or ERR_SINGULAR_SYSTEM.
int factorise(Voran& v, int N, double* A, int* ipiv, double maxAbs, float p0, float p1);
int factorise(Voran& v, int N, std::complex<double>* A, int* ipiv, double maxAbs, float p0, float p1);

// How a GMRES run ended.
struct GmresSummary {
    int iterations = 0;
    double residual = 0.0;
    double seconds = 0.0;
};

// Fills the right-hand sides X (N x nrhs, column-major, zeroed) from the
// source sums H (N x 6) of the influence system.
using RightHandSides = std::function<void(const std::vector<double>& H, std::vector<double>& X)>;

// True when a model of N panels is solved iteratively (solverControl).
bool usesIterativeSolver(const Voran& v, int N);

// Refuses (code 30, with both sizes) a model of N panels whose influence
// system, with otherBytes besides, does not fit in the free memory.
int checkSystemMemory(Voran& v, int N, double otherBytes);

// Solves the influence system (the steady wake folded in) for the right-hand
// sides made from H: the dense LU, or for large models the compressed matrix
// with GMRES and the dense LU as the fallback when GMRES does not converge.
// X receives the solution (N x nrhs). Returns 0, ERR_STOPPED (nothing
// reported) or a reported code (singular system, not enough memory).
int solveInfluenceSystem(Voran& v, const PreparedMesh& m, double farField, int nrhs, const RightHandSides& rhs,
                         std::vector<double>& X, double otherBytes, float p0, float p1);

// The harmonic analysis's complex systems (A + W E^T) X = B on the compressed
// influence matrix: A the body panels' doublet matrix (a hierarchical matrix
// as in the steady analysis, without its wake), W (N x strips, complex) the
// wake each strip sheds at one reduced frequency, E^T the strips' Kutta
// jumps. GMRES (on the real form of the complex system) with the block
// preconditioner whose wake part, complex here, carries the Kutta coupling
// exactly.
class CompressedHarmonicSystem {
public:
    CompressedHarmonicSystem(Voran& v, const PreparedMesh& m, double farField, int extraColumns);
    ~CompressedHarmonicSystem();
    // Memory the compressed matrix and the solutions of nrhs complex columns
    // need. Called first: it makes the cluster tree and the block partition.
    double plan(int nrhs);
    // The matrix, its preconditioner's diagonal blocks and the source sums
    // (N x (6 + extraColumns) by panel: the source matrix times the
    // generalized normals, then times the extra columns, N x extraColumns).
    // Returns 0, ERR_STOPPED, or a singular panel + 1 as a negative number.
    int build(const std::vector<double>& extra, std::vector<double>& sums, float p0, float p1);
    // Solves for nrhs columns (B in X, panel order, N x nrhs; X receives the
    // solution). Returns 0, ERR_STOPPED, or 1 when GMRES did not converge
    // (report tells how far it came). guesses (each N x nrhs, panel order;
    // the solutions of nearby frequencies) start each column from their
    // combination with the least residual, never from more than the
    // right-hand side.
    int solve(const std::vector<std::complex<double>>& wake, int nrhs, std::vector<std::complex<double>>& X,
              GmresSummary& report, const std::vector<const std::vector<std::complex<double>>*>& guesses = {});
    double storedBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Options of the model for the settings: the steady wake (FLAT along x, or
// along the free stream Q projected on x-z), Goethert's stretch 1/beta.
PrepareOptions modelOptions(const Settings& s, const Vec3& Q, double stretch);

void warnAboutMesh(Voran& v, const PreparedMesh& m);
int stoppedRun(Voran& v);

// How far (physical, along `along`, a unit vector) the wake's strength at
// strip s's trailing edge lags its trailing-edge panels' constant strength:
// the harmonic analysis's exp(-i omega d / V), the transient one's travel
// time d / V (see DESIGN.md, "At the trailing edge").
double shedLag(const PreparedMesh& m, int s, const Vec3& along);

// Surface gradient (solution space) of the panel values mu at panel i.
template <class T>
auto surfaceGradient(const PreparedMesh& m, const T* mu, int i) {
    using Sum = decltype(mu[0] * 1.0);
    Sum g[3] = {0.0, 0.0, 0.0};
    for (int k = m.gradStart[i]; k < m.gradStart[i + 1]; ++k) {
        const int j = m.gradIndex[k];
        const Sum d = (j >= 0 ? mu[j] : T(0.0)) - mu[i];
        g[0] += d * m.gradCoef[k].x;
        g[1] += d * m.gradCoef[k].y;
        g[2] += d * m.gradCoef[k].z;
    }
    return std::array<Sum, 3>{g[0], g[1], g[2]};
}
inline Vec3 toVec(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }

// Influence of a unit-doublet wake panel on the equation of panel i: its
// potential at the collocation point (Dirichlet rows) or its normal velocity
// (flow tangency rows). velocity (optional) receives the induced velocity at
// the collocation point.
double wakeInfluence(const PreparedMesh& m, int i, const PanelGeom& w, double farField, Vec3* velocity = nullptr);

// The free stream of a case, its dynamic pressure and aerodynamic axes.
void setFrame(CaseFrame& f, const Vec3& Q, double density);

// A results record for C cases of the prepared model; fields DBLT to VSQR
// always, the pressure fields as requested, PUNS when unsteady.
std::unique_ptr<SteadyResults> newResults(const Voran& v, const PreparedMesh& m, int C, const Settings& s,
                                          bool unsteady);

// One case's solution on the panels.
struct CaseSolution {
    Vec3 Q, Qs;                        // free stream, physical and in the solution space
    double beta = 1.0;
    const double* mu = nullptr;        // doublet strength per panel
    const double* sigma = nullptr;     // source strength per panel
    const Vec3* mean = nullptr;        // tangential mean velocity at the panels of open surfaces (solution space)
    const double* normal = nullptr;    // normal velocity of the flow at each panel (solution space); null: 0
    const double* unsteady = nullptr;  // unsteady pressure -rho dphi/dt per panel (the jump on sheets); null: none
    const Vec3* gradient = nullptr;    // added to each panel's surface gradient of mu (solution space); null: none
};

// Fields of case c and the force on every panel.
void fillCaseFields(SteadyResults& r, const PreparedMesh& m, int c, const CaseSolution& cs);

// Forces and moments per case and component from the panel forces.
void sumLoads(SteadyResults& r, const PreparedMesh& m);

}  // namespace voran
