// The linear static solution of a model of solid elements by the conjugate
// gradient method preconditioned with algebraic multigrid (the ITERATIVE
// storage system), instead of a factorisation.
//
// On large solid models it needs a fraction of the memory of the direct
// solution and less time (bench/amg_bench: a 390k-equation hexahedral block
// takes 20 iterations to a relative residual of 1e-8). On shells and beams
// the multigrid for elasticity does not converge (a 376k-equation shell plate
// stalls at a relative residual of 0.8 after 1000 iterations), so a model
// with any rotational equation goes to the factorisation at once, with a
// warning. So does a solution that does not converge, or stagnates (its
// residual no lower for 100 iterations: rounding, or a stiffness too
// ill-conditioned for the multigrid, has stopped it), or one whose residual,
// computed again here in extended precision, is not small: a result is never
// handed out unless it satisfies the equations.
//
// The model checks of the factorisation come first (every equation has
// stiffness, every part is held): a free part would otherwise be solved as
// far as the loads do not move it.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Zelto.h"
#include "outside/mathlib.h"
#include "outside/timer.h"

namespace ZELTO {

namespace {

// Tolerance of the iteration on the relative residual of each load case row,
// and the residual (extended precision) a solution must meet to be accepted.
constexpr double kTolerance = 1e-10;
constexpr double kAccepted = 1e-9;

// ||b - K x|| / ||b|| in extended precision for the upper triangle of K in
// the one-based CSR arrays; 0 for a zero b with a zero x.
double relativeResidual(const std::vector<int>& start, const std::vector<int>& columns, const double* k,
                        const double* b, const double* x, std::size_t n) {
    std::vector<long double> sum(n, 0.0L);
    for (std::size_t i = 0; i < n; ++i) {
        long double s = 0.0L;
        for (int p = start[i] - 1; p < start[i + 1] - 1; ++p) {
            const std::size_t j = static_cast<std::size_t>(columns[static_cast<std::size_t>(p)] - 1);
            const long double a = k[p];
            s += a * x[j];
            if (j != i) sum[j] += a * x[i];
        }
        sum[i] += s;
    }
    long double rr = 0.0L, bb = 0.0L;
    for (std::size_t i = 0; i < n; ++i) {
        const long double r = static_cast<long double>(b[i]) - sum[i];
        rr += r * r;
        bb += static_cast<long double>(b[i]) * b[i];
    }
    if (bb == 0.0L) return rr == 0.0L ? 0.0 : std::numeric_limits<double>::infinity();
    return static_cast<double>(std::sqrt(rr / bb));
}

}  // namespace

void Zelto::noteDirectSolutionUsed(const char* analysis) {
    if (iterativeStatics)
        info(std::string("The iterative solution applies to the linear static analysis; the ") + analysis +
             " analysis uses the sparse direct solver");
}

ZELTO_ERROR Zelto::solveStaticIteratively(double* rhs, int nrhs, bool& solved) {
    solved = false;
    const std::size_t n = static_cast<std::size_t>(numEquations);
    const std::size_t numNodes = nodes.size();
    if (n == 0 || dofEquation.size() != numNodes * 6) return ERR_NONE;

    // Solid elements only: every equation a translation of a node.
    std::vector<int> node(n, -1), component(n, -1);
    std::vector<double> coordinates(3 * n, 0.0);
    bool rotations = false;
    for (std::size_t v = 0; v < numNodes; ++v)
        for (int d = 0; d < 6; ++d) {
            const int e = dofEquation[v * 6 + static_cast<std::size_t>(d)];
            if (e < 0) continue;
            if (d >= 3) {
                rotations = true;
                continue;
            }
            const std::size_t q = static_cast<std::size_t>(e);
            node[q] = static_cast<int>(v);
            component[q] = d;
            for (std::size_t c = 0; c < 3; ++c) coordinates[3 * q + c] = static_cast<double>(nodes[v][c]);
        }
    for (std::size_t q = 0; q < n; ++q) rotations = rotations || node[q] < 0;
    if (rotations) {
        warn("The iterative solution is for models of solid elements: this model has rotational degrees of freedom "
             "(shells, beams or rigid links), so it is solved with the sparse direct solver");
        return ERR_NONE;
    }

    // The model checks of the factorisation: stiffness on every equation,
    // every part held.
    singularCause.clear();
    for (std::size_t i = 0; i < n && singularCause.empty(); ++i) {
        const int first = csrRowStart[i] - 1;
        const bool stored = first < csrRowStart[i + 1] - 1 &&
                            csrColumns[static_cast<std::size_t>(first)] == static_cast<int>(i) + 1;
        if (!(stored && stiffnessValues[static_cast<std::size_t>(first)] > 0.0))
            singularCause = "No stiffness holds " + describeEquation(static_cast<int>(i));
    }
    if (singularCause.empty()) singularCause = findFreeParts();
    if (!singularCause.empty()) return report(ERR_SINGULAR_MATRIX, reportSolverError(ERR_SINGULAR_MATRIX, 0));

    info("Solving iteratively (algebraic multigrid conjugate gradient)...");
    Timer timer(true);
    timer.tic();
    stopSignalled.exchange(runState.load() == RUN_STATE_STOP);
    phaseStart = progress.load();
    LibraryProgress call{this, 2, 0, -1};
    if (printGaugeline) gaugeText(gaugeline.initialize());
    const std::size_t total = n * static_cast<std::size_t>(nrhs);
    std::vector<double> x(total, 0.0);
    mathlib::AmgOptions options;
    options.tolerance = kTolerance;
    options.maxIterations = iterativeIterationLimit;
    mathlib::AmgStatistics stats;
    int status = mathlib::kAmgInternal;
    {
        mathlib::ProgressScope scope(&Zelto::solverProgressCallback, &call);
        mathlib::AmgNodes map{node.data(), component.data(), coordinates.data()};
        status = mathlib::amgConjugateGradient(numEquations, stiffnessValues.data(), csrRowStart.data(),
                                               csrColumns.data(), map, nrhs, rhs, x.data(), options, &stats);
    }
    if (stopSignalled.load() || status == mathlib::kAmgStopped) {
        stopSignalled.exchange(true);
        return ERR_NONE;
    }
    info(gaugeline.finalize());

    char text[256];
    if (status != mathlib::kAmgConverged) {
        if (status == mathlib::kAmgStagnated)
            std::snprintf(text, sizeof text,
                          "The iterative solution stagnated (relative residual %.1e after %d iterations, no "
                          "progress in the last %d): solving with the sparse direct solver",
                          stats.residual, stats.iterations, options.stagnationWindow);
        else if (status == mathlib::kAmgNotConverged)
            std::snprintf(text, sizeof text,
                          "The iterative solution did not converge (relative residual %.1e after %d iterations): "
                          "solving with the sparse direct solver",
                          stats.residual, stats.iterations);
        else
            std::snprintf(text, sizeof text,
                          "The iterative solution could not run (%s): solving with the sparse direct solver",
                          status == mathlib::kAmgMemory        ? "not enough memory"
                          : status == mathlib::kAmgUnavailable ? "the MPI library under hypre did not start"
                                                               : "multigrid library error");
        warn(text);
        return ERR_NONE;
    }
    // The equations themselves decide, as for the direct solution.
    double worst = 0.0;
    for (int k = 0; k < nrhs; ++k) {
        const std::size_t at = static_cast<std::size_t>(k) * n;
        worst = std::max(worst, relativeResidual(csrRowStart, csrColumns, stiffnessValues.data(), rhs + at,
                                                 x.data() + at, n));
    }
    bool inRange = true;
    for (double v : x) inRange = inRange && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
    if (!(worst <= kAccepted) || !inRange) {
        std::snprintf(text, sizeof text,
                      "The iterative solution does not satisfy the equations closely enough (relative residual "
                      "%.1e): solving with the sparse direct solver",
                      worst);
        warn(text);
        return ERR_NONE;
    }
    std::copy(x.begin(), x.end(), rhs);
    solved = true;
    progress.exchange(phaseEnd);
    std::snprintf(text, sizeof text,
                  "    %d iterations, relative residual %.1e; multigrid setup %.2f s, iterations %.2f s", stats.iterations,
                  worst, stats.setupSeconds, stats.solveSeconds);
    info(text);
    info("Done");
    info(timer.toc(true));
    info("");
    return ERR_NONE;
}

}  // namespace ZELTO
