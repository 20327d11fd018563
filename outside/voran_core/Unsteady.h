// State of the transient analysis between its steps, and the results of the
// harmonic analysis (see DESIGN.md, "Transient analysis" and "Harmonic
// analysis").
#pragma once

#include <array>
#include <complex>
#include <memory>
#include <vector>

#include "KernelMatrix.h"
#include "Mesh.h"
#include "Voran.h"

namespace voran {

struct GmresSummary;

// The transient analysis's system on large models: the body panels' doublet
// matrix compressed as the steady analysis's (without its wake) plus the
// folded wake rows, W T (W: N x strips, T the strips' Kutta jumps), solved by
// GMRES with the block preconditioner whose wake part carries the Kutta
// coupling exactly (Sherman-Morrison-Woodbury).
class CompressedTransientSystem {
public:
    CompressedTransientSystem(Voran& v, const PreparedMesh& m, double farField);
    ~CompressedTransientSystem();
    // Memory the compressed matrix, its preconditioner and the wake columns
    // need. Called first: it makes the cluster tree and the block partition.
    double plan();
    // The matrix and its preconditioner's diagonal blocks. Returns 0,
    // ERR_STOPPED, or a singular panel + 1 as a negative number.
    int build(float p0, float p1);
    // The folded wake: W (N x strips, panel order, column by strip).
    void setWake(const std::vector<double>& W);
    // Solves for b (panel order); x holds the start (empty: 0) and receives
    // the solution. Returns 0, ERR_STOPPED, or 1 when GMRES did not converge.
    int solve(const std::vector<double>& b, std::vector<double>& x, GmresSummary& summary);
    double storedBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct TransientState {
    // The model as initialized.
    int numPanels = 0, numNodes = 0;
    bool frozen = false;      // panels stay; the motion enters through transpiration and panel velocities
    bool relax = false;       // wake nodes move with the local flow
    bool propagated = false;  // the whole wake carries the current trailing-edge strength (scaled)
    int propagation = 0;
    double minScaling = 1.0;
    int maxRows = 0;          // rows of the full wake
    double dt = 0.0, stretch = 1.0, beta = 1.0;
    Vec3 V, Vs;               // free stream, physical and in the solution space
    PrepareOptions options;
    std::vector<int> weld;
    std::vector<WakeStrip> edges;
    std::vector<unsigned char> validBefore;  // panels with an area at the initialization
    PreparedMesh mesh;                            // geometry of the current step
    std::vector<std::array<float, 3>> meshNodes;  // the nodes it was built from

    // Influence of the body panels: doublets (A without wake) and sources.
    std::vector<double> body, sources;
    double maxAbs = 0.0;
    // The factorised system: body plus the folded wake rows.
    std::vector<double> lu;
    std::vector<int> ipiv;
    bool factored = false;
    int folded = 0;                              // leading wake rows whose strength is solved for
    std::vector<std::vector<Vec3>> factoredRows;  // node rows 0..folded at the factorisation
    // The youngest row of a growing wake carries the trailing-edge strength
    // of the travel time from the trailing-edge panels' centroids to the edge
    // before, interpolated in time: per strip the weight of this step's
    // strength (solved for, folded with it) and the part of the earlier steps'
    // (times the row's scaling, known). foldWeight is 1 and shedKnown 0 where
    // no row lags (a steady or propagated wake).
    std::vector<double> foldWeight, shedKnown, factoredWeight;
    std::vector<std::vector<double>> teHistory;  // trailing-edge strengths of the steps before, newest first
    std::vector<double> te;                      // those of the current solution
    // Panels of open surfaces (their mean velocity) and of closed bodies with
    // doublets only (their outer perturbation potential).
    std::vector<int> sheetRow, outerRow;
    int numSheet = 0, numOuter = 0;
    std::vector<Vec3> sheetDoublet, sheetSource;  // [sheet row * N + j]
    std::vector<double> outerDoublet;             // [outer row * N + j]

    // The wake: node rows (row 0 at the trailing edge) by column, physical,
    // and the strength of each row's panel of each strip.
    std::vector<std::vector<Vec3>> nodeRows;
    std::vector<std::vector<double>> strength;
    // Frozen geometry: the rows stay where they are, so their influence is
    // kept by row (as long as the memory budget allows).
    std::vector<std::vector<double>> cacheRhs;  // per row: [strip * N + i]
    std::vector<std::vector<Vec3>> cacheVel;    // per row: [strip * numSheet + sheet row]
    double cacheBytes = 0.0, cacheBudget = 0.0;
    // Influence of the folded rows per strip at unit trailing-edge strength,
    // and of the other rows with their strengths (fixed within a step).
    std::vector<Vec3> foldVel;    // [strip * numSheet + sheet row]
    std::vector<double> foldPot;  // [strip * numOuter + outer row]
    std::vector<double> rhsWake, potWake;
    std::vector<Vec3> velWake;

    // Large models (above the dense limit): the compressed system instead of
    // body and lu, and in place of sources, sheetDoublet/sheetSource and
    // outerDoublet the same coefficients compressed: the sources' influence
    // on the equations (columns: sourcePanels), the mean velocity of the
    // sheets (columns: the doublets, then the sources) and the outer
    // potential. With frozen geometry the influence of every prescribed wake
    // row (columns: row by row, strip by strip) on the equations and on the
    // sheets' mean velocity, built when first needed.
    bool useCompressed = false;
    std::unique_ptr<CompressedTransientSystem> compressed;
    std::vector<int> sourcePanels, sheetPanels, outerPanels;
    KernelMatrix sourceMatrix, sheetMatrix, outerMatrix, wakeMatrix, wakeVelocityMatrix;
    // GMRES starts from the solution before the step. The step's solve and
    // the last re-solve are kept with their right-hand sides, so that a
    // re-solve of the same input gives their numbers to the last bit (the
    // compressed product sums its threads' shares in no fixed order).
    struct KeptSolve {
        std::vector<double> rhs, start, mu;
    };
    std::vector<double> muStart;
    KeptSolve kept[2];  // the step's solve, the last re-solve

    // Solutions: the current one and the perturbation potential before the
    // step and before the one before.
    std::vector<double> mu, sigma, phi, phiPrevious, phiBefore;
    int step = 0;
};

struct HarmonicResults {
    int numModes = 0, numFrequencies = 0, numPanels = 0;
    std::vector<float> gafReal, gafImaginary;            // [(f * modes + i) * modes + j]
    std::vector<float> pressureReal, pressureImaginary;  // [(f * modes + mode) * panels + p]
};

}  // namespace voran
