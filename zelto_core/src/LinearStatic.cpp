// Linear static analysis: K u = f for every load case of the model.
//
// The run is lazy: each stage is skipped while its flag says its result is
// current, so a second run after a change of the loads only assembles the
// loads again and solves with the kept factorisation. All load cases are
// solved with one factorisation in one solution call.
#include <string>

#include "Zelto.h"
#include "outside/timer.h"

namespace ZELTO {

ZELTO_ERROR Zelto::runLinearStatic() {
    return guarded([&]() -> ZELTO_ERROR {
        // A stop seen by a check ends the run with 0; the flag of the phase it
        // cut short stays clear.
        auto stopped = [&] { return runStopped(); };

        info("Running linear static analysis");
        info("");
        runState.exchange(RUN_STATE_RUNNING);
        stopAnnounced.exchange(false);
        stopSignalled.exchange(false);
        if (stopped()) return ERR_NONE;

        char buildDate[9];
        getZeltoCoreBuildDate(buildDate);
        if (callback) {
            info("Task information:");
            info(std::string("  Zelto version: ") + getZeltoCoreVersion() + "." + getZeltoCoreSubversion() + "." +
                 buildDate);
            info("");
        }
        if (stopped()) return ERR_NONE;

        Timer timer(true);
        progress.exchange(0.0f);
        timer.tic();
        lastAnalysis = LINEAR_STATIC;
        progress.exchange(0.00019f);

        // (A new numbering of the equations clears the assembled loads.)
        bool preprocessStopped = false;
        if (ZELTO_ERROR code = preprocess(preprocessStopped)) return code;
        if (preprocessStopped) return ERR_NONE;

        progress.exchange(0.01179f);
        if (stopped()) return ERR_NONE;

        if (!staticLoadsAssembled) {
            info("Applying loads (assembling right hand side)...");
            timer.tic();
            if (ZELTO_ERROR code = assembleLoads(staticSolution, staticWork, false, 0, true)) return code;
            if (stopped()) return ERR_NONE;
            staticLoadsAssembled = true;
            staticResultsValid = false;
            closeStage(timer);
        } else {
            info("Loads for linear static analysis already assembled, skipping...");
            info("");
        }

        progress.exchange(0.01181f);
        if (stopped()) return ERR_NONE;

        phaseEnd = 0.06412f;
        if (ZELTO_ERROR code = assembleSystemMatrices(MATRIX_STIFFNESS, !iterativeStatics && !stiffnessFactorized))
            return code;
        if (stopped()) return ERR_NONE;

        // ITERATIVE: solid models are solved without a factorisation (unless
        // one of the stiffness is kept); any other outcome factorises.
        bool solvedIteratively = false;
        if (iterativeStatics && !stiffnessFactorized && !staticResultsValid) {
            if (staticSolution.rows != loadCaseRows || staticSolution.cols != numEquations)
                return report(ERR_SYSTEM_SOLVER_PROBLEM, ": the load table does not match the equations of the model");
            phaseEnd = 0.999f;
            if (ZELTO_ERROR code = solveStaticIteratively(staticSolution.values.data(), loadCaseRows, solvedIteratively))
                return code;
            if (stopped()) return ERR_NONE;
            if (solvedIteratively) {
                staticResultsValid = true;
                ++solutionCount;
                staticLoadsAssembled = false;
            }
        }

        const bool factorize = !stiffnessFactorized && !solvedIteratively;
        if (factorize) {
            phaseEnd = 0.907f;
            if (ZELTO_ERROR code = factorizeSystem(stiffnessValues.data(), stiffnessPivots)) return code;
        }
        if (stopped()) return ERR_NONE;
        if (factorize) stiffnessFactorized = true;

        const bool solve = !staticResultsValid;
        if (solve) {
            phaseEnd = 0.999f;
            int nrhs = loadCaseRows;
            if (staticSolution.rows != nrhs || staticSolution.cols != numEquations)
                return report(ERR_SYSTEM_SOLVER_PROBLEM, ": the load table does not match the equations of the model");
            if (storageSystem == SPARSE)
                staticWork.resize(static_cast<std::size_t>(nrhs) * static_cast<std::size_t>(numEquations));
            if (ZELTO_ERROR code = solveWithFactorization(stiffnessValues.data(), staticSolution.values.data(),
                                                          staticWork.data(), &nrhs, stiffnessPivots))
                return code;
        }
        if (stopped()) return ERR_NONE;
        if (solve) {
            staticResultsValid = true;
            ++solutionCount;
            // The table now holds displacements: the next run assembles the loads again.
            staticLoadsAssembled = false;
        }

        progress.exchange(1.0f);
        info("Linear static analysis completed");
        info("");
        return ERR_NONE;
    });
}

}  // namespace ZELTO
