// Transient response analysis: M u'' + C u' + K u = F(t), integrated one step
// per call so that a caller may change the loads between steps (a coupled
// aeroelastic analysis feeds its pressures in at every step).
//
// Damping is structural damping G turned into viscous damping proportional to
// the stiffness, C = G / (2 pi W3) K: a mode at the conversion frequency W3
// (Hz) gets G/2 of critical damping.
//
// Two schemes:
//   THREE_LEVEL  the three-level scheme with beta = 1/3 (unconditionally
//                stable, no numerical damping); the loads of each step are
//                averaged with those of the two steps before:
//                [M/dt^2 + B/(2dt) + K/3] u(n+1) = (P(n+1) + P(n) + P(n-1))/3 + Q(n+1)
//                    + [2M/dt^2 - K/3] u(n) + [-M/dt^2 + B/(2dt) - K/3] u(n-1),
//                Q the unaveraged pressures of the step, B = c K.
//   NEWMARK      the one-step generalized-alpha scheme (Chung and Hulbert)
//                from the spectral radius at infinite frequency rho:
//                alpha_m = (2 rho - 1)/(rho + 1), alpha_f = rho/(rho + 1),
//                gamma = 1/2 - alpha_m + alpha_f, beta = (1 - alpha_m + alpha_f)^2 / 4;
//                rho = 1 is Newmark's average acceleration (no numerical
//                damping), smaller values damp unresolved high frequencies.
//                Equilibrium at the generalized midpoint:
//                M a(n+1-am) + C v(n+1-af) + K d(n+1-af) = F(n+1-af) + Q(n+1-am).
//
// Both schemes form and factorise their matrices once per initialisation; a
// step costs two symmetric products, a few vector operations and one forward
// and backward substitution. Displacements and THREE_LEVEL loads live in
// three-row tables addressed by step mod 3.
//
// Shared factorisation. The sparse solver keeps one factorisation per solver
// object, which the static analysis, the buckling preload and the equilibrium
// start also use for the stiffness. A step refactorises its own matrix
// whenever the solver holds the factors of another one (Zelto::sparseFactors),
// so a run of another analysis between steps never makes a step solve with
// the wrong factors.
#include <cblas.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Zelto.h"

namespace ZELTO {

namespace {

constexpr double kOneOverTwoPi = 0.15915494309189535;
constexpr double kThird = 0.3333333333333333;

// A number as printf's "%f" writes it.
std::string fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

// ---- Helpers -------------------------------------------------------------------

void Zelto::releaseTransientHandles() noexcept {
    for (mathlib::SparseMatrixHandle* h :
         {&threeLevelCurrentHandle, &threeLevelPreviousHandle, &transientStiffnessHandle, &transientMassHandle}) {
        mathlib::sparse_destroy(*h);
        *h = nullptr;
    }
}

bool Zelto::createTransientHandles(mathlib::SparseMatrixHandle& first, std::vector<double>& firstValues,
                                   mathlib::SparseMatrixHandle& second, std::vector<double>& secondValues) {
    const int rows = numEquations;
    int* start = csrRowStart.data();
    const bool created =
        mathlib::sparse_d_create_csr(&first, mathlib::kIndexBaseOne, rows, rows, start, start + 1, csrColumns.data(),
                                     firstValues.data()) == mathlib::kSparseSuccess &&
        mathlib::sparse_d_create_csr(&second, mathlib::kIndexBaseOne, rows, rows, start, start + 1,
                                     csrColumns.data(), secondValues.data()) == mathlib::kSparseSuccess;
    if (!created) releaseTransientHandles();
    return created;
}

ZELTO_ERROR Zelto::transientProduct(mathlib::SparseMatrixHandle handle, const double* values, const double* x,
                                    double* y) {
    if (storageSystem == DENSE) {
        const int n = numEquations;
        // A direct BLAS call: its work buffer first.
        const mathlib::BlasCallerScope blas;
        if (!blas.held()) return report(ERR_NOT_ENOUGH_MEMORY, reportSolverError(ERR_NOT_ENOUGH_MEMORY, 0));
        cblas_dsymv(CblasRowMajor, CblasUpper, n, 1.0, values, n, x, 1, 0.0, y, 1);
        return ERR_NONE;
    }
    const mathlib::SparseStatus status =
        mathlib::sparse_d_mv(mathlib::kOperationNonTranspose, 1.0, handle, transientDescriptor, x, 0.0, y);
    if (status == mathlib::kSparseSuccess) return ERR_NONE;
    return report(ERR_SYSTEM_SOLVER_PROBLEM, ": sparse matrix-vector product failed with status " +
                                                 std::to_string(static_cast<int>(status)));
}

ZELTO_ERROR Zelto::factorizeTransientMatrix(bool& completed) {
    std::vector<double>& matrix = transientScheme == NEWMARK ? newmarkMatrix : threeLevelMatrix;
    transientPivots.assign(static_cast<std::size_t>(numEquations), 0);
    if (ZELTO_ERROR code = factorizeSystem(matrix.data(), transientPivots)) return code;
    // factorizeSystem returns 0 also when stopped; its stop flag tells.
    completed = !stopSignalled.load();
    if (!completed) return ERR_NONE;
    // The sparse solver no longer holds the factors of the stiffness.
    if (storageSystem == SPARSE) stiffnessFactorized = false;
    return ERR_NONE;
}

ZELTO_ERROR Zelto::assembleTransientLoads(int row, std::vector<double>& unaveraged) {
    const std::size_t n = static_cast<std::size_t>(numEquations);
    std::fill(transientLoads[row], transientLoads[row] + n, 0.0);
    transientSolveScratch.assign(n, 0.0);
    if (ZELTO_ERROR code = assembleLoads(transientLoads, transientSolveScratch, true, row, false)) return code;
    unaveraged.clear();
    if (!unaveragedPressures.empty()) {
        DenseMatrix table(1, numEquations);
        if (ZELTO_ERROR code = assemblePressureLoads(unaveragedPressures, table, true, 0)) return code;
        unaveraged.assign(table[0], table[0] + n);
    }
    return ERR_NONE;
}

// ---- Initialisation --------------------------------------------------------------

ZELTO_ERROR Zelto::initializeTransientResponse() {
    return guarded([&] { return initializeTransient(); });
}

ZELTO_ERROR Zelto::initializeTransient() {
    auto stopped = [&] { return runStopped(); };

    info("Initializing transient response analysis");
    info("");
    noteDirectSolutionUsed("transient response");
    runState.exchange(RUN_STATE_RUNNING);
    stopAnnounced.exchange(false);
    stopSignalled.exchange(false);
    // Whatever happens below, the previous analysis is gone: an initialisation
    // that fails or is stopped leaves none.
    transientInitialized = false;
    transientStepCount = 0;
    newmarkStepRun = false;
    if (stopped()) return ERR_NONE;

    if (callback) {
        char buildDate[9];
        getZeltoCoreBuildDate(buildDate);
        info("Task information:");
        info(std::string("  Zelto version:                  ") + getZeltoCoreVersion() + "." +
             getZeltoCoreSubversion() + "." + buildDate);
        info("  Step size:                      " + fixed(stepSize));
        info("  Structural damping coefficient: " + fixed(dampingG));
        info("  Damping conversion frequency:   " + fixed(dampingW3) + " Hz");
    }
    if (stopped()) return ERR_NONE;

    progress.exchange(0.0f);
    lastAnalysis = TRANSIENT_RESPONSE;
    progress.exchange(0.0043f);
    if (stopped()) return ERR_NONE;

    if (!(stepSize > 0.0f))
        return report(ERR_INCORRECT_STEP_SIZE,
                      stepSize == 0.0f ? ": the transient response has no time step (0 s, never set): call setStepSize "
                                         "with a positive step before its first step"
                                       : ": the time step must be positive");
    if (dampingG < 0.0f) return report(ERR_INCORRECT_DAMPING_COEFFICIENT);
    // Structural damping is turned into viscous damping at W3: without a
    // conversion frequency the damping factor G / (2 pi W3) is not finite.
    if (dampingG > 0.0f && !(dampingW3 > 0.0f))
        return report(ERR_INCORRECT_DAMPING_FREQUENCY,
                      ": structural damping G = " + fixed(dampingG) +
                          " needs a damping conversion frequency W3 above 0 Hz (the frequency at which the damping "
                          "ratio is G/2, usually the dominant natural frequency)");

    for (const auto& m : materials)
        if (m->rho == 0.0f) {
            warn("Not all materials have density which is necessary for active analysis");
            break;
        }

    bool preprocessStopped = false;
    if (ZELTO_ERROR code = preprocess(preprocessStopped)) return code;
    if (preprocessStopped) return ERR_NONE;
    progress.exchange(0.0076f);
    if (stopped()) return ERR_NONE;

    const int n = numEquations;
    transientDisplacements.resize(3, n, true);
    transientLoads.resize(3, n, true);
    transientLoadsAssembled = false;
    transientRefactorize = false;
    if (stopped()) return ERR_NONE;

    // A dense factorisation of the stiffness has overwritten its values.
    if (storageSystem == DENSE && stiffnessFactorized) stiffnessAssembled = false;
    phaseEnd = 0.6f;
    if (ZELTO_ERROR code = assembleSystemMatrices(MATRIX_STIFFNESS | MATRIX_MASS)) return code;
    if (stopped() || !stiffnessAssembled || !massAssembled) return ERR_NONE;

    // The arrays and handles of an earlier initialisation (of either scheme).
    releaseTransientHandles();
    for (std::vector<double>* v :
         {&threeLevelMatrix, &threeLevelCurrentMatrix, &threeLevelPreviousMatrix, &averagedLoad, &previousProduct,
          &unaveragedLoad, &transientStiffness, &transientMass, &newmarkMatrix, &previousDisplacement,
          &previousVelocity, &previousAcceleration, &previousLoad, &previousUnaveragedLoad, &velocity, &acceleration,
          &currentLoad, &currentUnaveragedLoad, &productScratch, &newmarkTerms}) {
        v->clear();
        v->shrink_to_fit();
    }

    phaseEnd = 1.0f;
    bool completed = false;
    if (ZELTO_ERROR code = transientScheme == NEWMARK ? setUpNewmark(completed) : setUpThreeLevel(completed))
        return code;
    if (!completed || stopped()) return ERR_NONE;

    transientInitialized = true;
    transientStepCount = 0;
    info("Initialization of step 1 (initial step/condition) complete");
    return ERR_NONE;
}

ZELTO_ERROR Zelto::setUpThreeLevel(bool& completed) {
    completed = false;
    auto stopped = [&] { return runStopped(); };
    info("  Time integration:               three-level (Nastran SOL 109)");

    const std::size_t count = stiffnessValues.size();
    const std::size_t n = static_cast<std::size_t>(numEquations);
    const double dt = stepSize;
    const double s1 = 1.0 / (dt * dt);
    const bool damped = dampingG > 0.0f;
    const double s2 = damped ? (0.5 / dt) * (static_cast<double>(dampingG) * (kOneOverTwoPi / dampingW3)) : 0.0;
    const double* K = stiffnessValues.data();
    const double* M = massValues.data();

    // A = M/dt^2 + K/3 (+ B/(2dt)).
    threeLevelMatrix.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double a = M[i] * s1 + K[i] * kThird;
        threeLevelMatrix[i] = damped ? a + K[i] * s2 : a;
    }
    if (stopped()) return ERR_NONE;

    // B1 = 2M/dt^2 - K/3.
    averagedLoad.assign(n, 0.0);
    threeLevelCurrentMatrix.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double m = M[i] * s1;
        threeLevelCurrentMatrix[i] = (m + m) - K[i] * kThird;
    }
    if (stopped()) return ERR_NONE;

    // B2 = -M/dt^2 - K/3 (+ B/(2dt)).
    threeLevelPreviousMatrix.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double m = M[i] * s1, k = K[i] * kThird;
        threeLevelPreviousMatrix[i] = damped ? (K[i] * s2 - k) - m : -(m + k);
    }
    previousProduct.assign(n, 0.0);
    transientPivots.assign(n, 0);
    if (stopped()) return ERR_NONE;

    if (storageSystem == SPARSE &&
        !createTransientHandles(threeLevelCurrentHandle, threeLevelCurrentMatrix, threeLevelPreviousHandle,
                                threeLevelPreviousMatrix))
        return report(ERR_SYSTEM_SOLVER_PROBLEM, ": the sparse matrices of the three-level scheme could not be set up");
    transientSolveScratch.assign(n, 0.0);
    if (stopped()) return ERR_NONE;

    return factorizeTransientMatrix(completed);
}

ZELTO_ERROR Zelto::setUpNewmark(bool& completed) {
    completed = false;
    info("  Time integration:               Newmark (generalized-alpha), spectral radius " + fixed(spectralRadius));

    const double rho = spectralRadius;
    alphaM = (2.0 * rho - 1.0) / (rho + 1.0);
    alphaF = rho / (rho + 1.0);
    newmarkGamma = 0.5 - alphaM + alphaF;
    const double b = 1.0 - alphaM + alphaF;
    newmarkBeta = 0.25 * b * b;
    dampingFactor = dampingG > 0.0f ? static_cast<double>(dampingG) * (kOneOverTwoPi / dampingW3) : 0.0;

    transientStiffness = stiffnessValues;
    transientMass = massValues;
    const double dt = stepSize;
    const double kf = (newmarkGamma * dampingFactor / (newmarkBeta * dt) + 1.0) * (1.0 - alphaF);
    const double mf = (1.0 - alphaM) / (newmarkBeta * dt * dt);
    const std::size_t count = transientStiffness.size();
    newmarkMatrix.resize(count);
    for (std::size_t i = 0; i < count; ++i) newmarkMatrix[i] = kf * transientStiffness[i] + mf * transientMass[i];

    const std::size_t n = static_cast<std::size_t>(numEquations);
    if (storageSystem == SPARSE) {
        if (!createTransientHandles(transientStiffnessHandle, transientStiffness, transientMassHandle, transientMass))
            return report(ERR_SYSTEM_SOLVER_PROBLEM, ": the sparse matrices of the Newmark scheme could not be set up");
        transientSolveScratch.assign(n, 0.0);
    }

    for (std::vector<double>* v : {&previousDisplacement, &previousVelocity, &previousAcceleration, &previousLoad,
                                   &previousUnaveragedLoad, &velocity, &acceleration, &currentLoad,
                                   &currentUnaveragedLoad, &productScratch, &newmarkTerms})
        v->assign(n, 0.0);
    newmarkStepRun = false;
    return factorizeTransientMatrix(completed);
}

// ---- Steps -------------------------------------------------------------------------

ZELTO_ERROR Zelto::runTransientResponseStep() {
    return guarded([&] {
        // Steps keep the run state; each step a stop ends announces it.
        stopAnnounced.exchange(false);
        bool completed = false;
        return transientStep(completed);
    });
}

ZELTO_ERROR Zelto::transientStep(bool& completed) {
    completed = false;
    if (!transientInitialized)
        if (ZELTO_ERROR code = initializeTransient()) return code;
    info("Running transient response analysis step " + std::to_string(transientStepCount + 1));
    if (!transientInitialized) return report(ERR_TRANSIENT_NOT_INITIALIZED);
    lastAnalysis = TRANSIENT_RESPONSE;

    // The sparse solver may hold the factors of another matrix: those of the
    // stiffness after an equilibrium start, a static run or a buckling
    // preload, or none after a stopped factorisation. (Dense factors live in
    // the scheme's own array.)
    if (storageSystem == SPARSE) {
        const std::vector<double>& matrix = transientScheme == NEWMARK ? newmarkMatrix : threeLevelMatrix;
        if (transientRefactorize || sparseFactors != matrix.data()) {
            bool factorized = false;
            if (ZELTO_ERROR code = factorizeTransientMatrix(factorized)) return code;
            if (!factorized) return ERR_NONE;
            transientRefactorize = false;
        }
    }

    const std::int64_t k = transientStepCount;
    transientStepCount = k + 1;
    const int last = static_cast<int>(k % 3);
    bool finished = false;
    const ZELTO_ERROR code =
        transientScheme == NEWMARK ? newmarkStep(last, finished) : threeLevelStep(last, finished);
    if (code != ERR_NONE || !finished) {
        // A step cut short (a stop, or a failure) is not counted: the state
        // stays that of step k, and the loads are assembled again next time.
        transientStepCount = k;
        transientLoadsAssembled = false;
        return code;
    }
    completed = true;
    return ERR_NONE;
}

ZELTO_ERROR Zelto::threeLevelStep(int last, bool& completed) {
    const int n = numEquations;
    const std::size_t count = static_cast<std::size_t>(n);
    const int next = (last + 1) % 3, before = (last + 2) % 3;
    DenseMatrix& P = transientLoads;
    DenseMatrix& U = transientDisplacements;

    if (transientLoadsAssembled) {
        if (!repeatingStep) std::copy(P[last], P[last] + count, P[next]);
        info("Loads for transient response analysis already assembled, skipping...");
        info("");
    } else {
        info("Applying loads (assembling right hand side)...");
        if (ZELTO_ERROR code = assembleTransientLoads(next, unaveragedLoad)) return code;
        if (checkRunState(false) < 0) return ERR_NONE;  // the load assembly announced the stop
        // The first step averages three equal load vectors.
        if (transientStepCount == 1) {
            std::copy(P[1], P[1] + count, P[0]);
            std::copy(P[1], P[1] + count, P[2]);
        }
        transientLoadsAssembled = true;
        info("Done");
        info("");
    }
    if (checkRunState(true) < 0) return ERR_NONE;

    double* load = averagedLoad.data();
    mathlib::vdAdd(n, P[before], P[last], load);
    mathlib::vdAdd(n, load, P[next], load);
    cblas_dscal(n, kThird, load, 1);
    if (!unaveragedLoad.empty()) mathlib::vdAdd(n, load, unaveragedLoad.data(), load);

    double* u = U[next];
    if (ZELTO_ERROR code = transientProduct(threeLevelCurrentHandle, threeLevelCurrentMatrix.data(), U[last], u))
        return code;
    mathlib::vdAdd(n, u, load, u);
    if (ZELTO_ERROR code =
            transientProduct(threeLevelPreviousHandle, threeLevelPreviousMatrix.data(), U[before], previousProduct.data()))
        return code;
    mathlib::vdAdd(n, u, previousProduct.data(), u);

    int nrhs = 1;
    if (ZELTO_ERROR code =
            solveWithFactorization(threeLevelMatrix.data(), u, transientSolveScratch.data(), &nrhs, transientPivots))
        return code;
    checkRunState(true);  // announces a stop
    if (stopSignalled.load()) return ERR_NONE;
    completed = true;
    return ERR_NONE;
}

ZELTO_ERROR Zelto::newmarkStep(int last, bool& completed) {
    const int n = numEquations;
    const std::size_t count = static_cast<std::size_t>(n);
    const int next = (last + 1) % 3;
    DenseMatrix& U = transientDisplacements;

    // The step starts from the one run last. Once shifted, the vectors of step
    // n+1 are no longer a step to start from, so a step that is cut short and
    // run again does not shift twice.
    if (!repeatingStep && newmarkStepRun) {
        std::copy(U[last], U[last] + count, previousDisplacement.begin());
        previousVelocity = velocity;
        previousAcceleration = acceleration;
        previousLoad = currentLoad;
        previousUnaveragedLoad = currentUnaveragedLoad;
        newmarkStepRun = false;
    }

    if (!transientLoadsAssembled) {
        info("Applying loads (assembling right hand side)...");
        if (ZELTO_ERROR code = assembleTransientLoads(next, currentUnaveragedLoad)) return code;
        if (checkRunState(false) < 0) return ERR_NONE;  // the load assembly announced the stop
        currentLoad.assign(transientLoads[next], transientLoads[next] + count);
        if (currentUnaveragedLoad.empty()) currentUnaveragedLoad.assign(count, 0.0);
        transientLoadsAssembled = true;
        info("Done");
    }

    const double dt = stepSize;
    const double am = alphaM, af = alphaF, beta = newmarkBeta, gamma = newmarkGamma, c = dampingFactor;
    const double* dn = previousDisplacement.data();
    const double* vn = previousVelocity.data();
    const double* an = previousAcceleration.data();
    double* terms = newmarkTerms.data();
    double* r = U[next];

    // r = (1 - af) F(n+1) + af F(n) + (1 - am) G(n+1) + am G(n) - K D - M E.
    for (std::size_t i = 0; i < count; ++i)
        terms[i] = c * ((1.0 - af) * ((1.0 - gamma / beta) * vn[i] - (gamma / (beta * dt)) * dn[i] +
                                      (1.0 - gamma / (2.0 * beta)) * dt * an[i]) +
                        af * vn[i]) +
                   af * dn[i];
    if (ZELTO_ERROR code = transientProduct(transientStiffnessHandle, transientStiffness.data(), terms,
                                            productScratch.data()))
        return code;
    for (std::size_t i = 0; i < count; ++i)
        r[i] = (1.0 - af) * currentLoad[i] + af * previousLoad[i] + (1.0 - am) * currentUnaveragedLoad[i] +
               am * previousUnaveragedLoad[i] - productScratch[i];

    for (std::size_t i = 0; i < count; ++i)
        terms[i] = am * an[i] - (1.0 - am) * (dn[i] / (beta * dt * dt) + vn[i] / (beta * dt) +
                                              (1.0 / (2.0 * beta) - 1.0) * an[i]);
    if (ZELTO_ERROR code = transientProduct(transientMassHandle, transientMass.data(), terms, productScratch.data()))
        return code;
    mathlib::vdSub(n, r, productScratch.data(), r);

    int nrhs = 1;
    if (ZELTO_ERROR code =
            solveWithFactorization(newmarkMatrix.data(), r, transientSolveScratch.data(), &nrhs, transientPivots))
        return code;
    if (stopSignalled.load()) {
        checkRunState(true);  // announces the stop
        return ERR_NONE;
    }

    for (std::size_t i = 0; i < count; ++i) {
        acceleration[i] = (r[i] - dn[i] - dt * vn[i]) / (beta * dt * dt) - (0.5 / beta - 1.0) * an[i];
        velocity[i] = ((1.0 - gamma) * an[i] + gamma * acceleration[i]) * dt + vn[i];
    }
    newmarkStepRun = true;
    completed = true;
    return ERR_NONE;
}

ZELTO_ERROR Zelto::repeatTransientResponseStep() {
    return guarded([&] {
        stopAnnounced.exchange(false);
        if (!transientInitialized || transientStepCount <= 0) return report(ERR_NO_TRANSIENT_STEP_TO_REPEAT);
        const std::int64_t remembered = transientStepCount;
        // The step's displacements are computed again in place: kept aside
        // so that a repetition cut short leaves the step as it was.
        const int row = static_cast<int>(remembered % 3);
        const std::vector<double> kept(transientDisplacements[row],
                                       transientDisplacements[row] + static_cast<std::size_t>(numEquations));
        transientStepCount = remembered - 1;
        repeatingStep = true;
        bool completed = false;
        ZELTO_ERROR code = ERR_NONE;
        try {
            code = transientStep(completed);
        } catch (...) {
            repeatingStep = false;
            transientStepCount = remembered;
            std::copy(kept.begin(), kept.end(), transientDisplacements[row]);
            throw;
        }
        repeatingStep = false;
        if (!completed) std::copy(kept.begin(), kept.end(), transientDisplacements[row]);
        if (transientStepCount != remembered) transientStepCount = remembered;
        return code;
    });
}

// ---- Equilibrium start ---------------------------------------------------------------

ZELTO_ERROR Zelto::startTransientResponseFromEquilibrium() {
    return guarded([&]() -> ZELTO_ERROR {
        stopAnnounced.exchange(false);
        if (!transientInitialized)
            if (ZELTO_ERROR code = initializeTransient()) return code;
        if (!transientInitialized) return ERR_NONE;  // stopped
        if (transientStepCount != 0) return report(ERR_TRANSIENT_ALREADY_STARTED);
        // The stiffness values are overwritten by a dense eigen solution; at
        // step 1 nothing is lost by setting the analysis up again.
        if (!stiffnessAssembled) {
            if (ZELTO_ERROR code = initializeTransient()) return code;
            if (!transientInitialized) return ERR_NONE;
        }

        info("Solving static equilibrium for the start of the transient response analysis...");
        const std::size_t n = static_cast<std::size_t>(numEquations);
        // Row 0 the loads, row 1 the unaveraged pressures: the schemes weight
        // them differently, so they are kept apart for the first step.
        DenseMatrix loads(2, numEquations);
        std::vector<double> work(n, 0.0);
        if (ZELTO_ERROR code = assembleLoads(loads, work, true, 0, false)) return code;
        if (checkRunState(true) < 0) return ERR_NONE;
        if (ZELTO_ERROR code = assemblePressureLoads(unaveragedPressures, loads, true, 1)) return code;
        std::vector<double> u(n);
        mathlib::vdAdd(numEquations, loads[0], loads[1], u.data());

        const bool factorize =
            !stiffnessFactorized || (storageSystem == SPARSE && sparseFactors != stiffnessValues.data());
        if (factorize) {
            if (ZELTO_ERROR code = factorizeSystem(stiffnessValues.data(), stiffnessPivots)) return code;
            if (stopSignalled.load()) return ERR_NONE;
            stiffnessFactorized = true;
            if (storageSystem == SPARSE) transientRefactorize = true;
        }
        int nrhs = 1;
        if (ZELTO_ERROR code = solveWithFactorization(stiffnessValues.data(), u.data(), work.data(), &nrhs, stiffnessPivots))
            return code;
        if (stopSignalled.load()) return ERR_NONE;

        // At rest in the deformed state.
        for (int row = 0; row < 3; ++row) std::copy(u.begin(), u.end(), transientDisplacements[row]);
        if (transientScheme == NEWMARK) {
            previousDisplacement = u;
            std::fill(previousVelocity.begin(), previousVelocity.end(), 0.0);
            std::fill(previousAcceleration.begin(), previousAcceleration.end(), 0.0);
            previousLoad.assign(loads[0], loads[0] + n);
            previousUnaveragedLoad.assign(loads[1], loads[1] + n);
            std::fill(velocity.begin(), velocity.end(), 0.0);
            std::fill(acceleration.begin(), acceleration.end(), 0.0);
            newmarkStepRun = false;
        }
        info("Done");
        info("");
        return ERR_NONE;
    });
}

int Zelto::getNumSteps() { return static_cast<int>(transientStepCount + 1); }

}  // namespace ZELTO
