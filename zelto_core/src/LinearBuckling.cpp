// Linear buckling analysis: the load factors lambda of load case 0 at which
// the structure loses its stability, K phi = lambda (-K_G) phi, where K_G is
// the geometric stiffness of the preload displacements K u = f.
//
// A negative factor is buckling under the reversed loads, so the limits may
// be negative. The run reuses what is current: the loads, the factorisation,
// the preload, the geometric stiffness and the modes.
//
// The preload solution overwrites row 0 of the preload table with the
// displacements. The loads of load case 0 are therefore kept aside when they
// are assembled and copied back before every preload solution: a stiffness
// assembled again (after a change of the model, and on every dense run,
// whose factorisation and eigen solution overwrite the stiffness) must be
// solved against the loads, not against the last displacements.
#include <cstdio>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "Zelto.h"
#include "outside/timer.h"

namespace ZELTO {

namespace {

struct DetailGuard {
    std::function<std::string(int)>& detail;
    ~DetailGuard() { detail = nullptr; }
};

std::string bucklingRange(double lower, double upper) {
    char range[128];
    std::snprintf(range, sizeof range, "between the buckling factors %g and %g", lower, upper);
    return range;
}

}  // namespace

std::function<std::string(int)> Zelto::bucklingErrorDetail(int requested, const double* upper) {
    return [this, requested, upper](int code) -> std::string {
        const std::string range = bucklingRange(lbaLowerEigenvalue, *upper);
        const std::string count = std::to_string(requested);
        const bool noUpperLimit = lbaUpperEigenvalue == 0.0 && lbaLowerEigenvalue >= 0.0;
        if (code == ERR_NO_EIGENVALUES_IN_INTERVAL) {
            if (noUpperLimit)
                return ": no range holding the " + count +
                       " lowest buckling modes was found, the model may have fewer. Ask for fewer modes";
            return ": no buckling mode lies " + range +
                   ", the lowest buckling factor is outside. Raise the upper limit, or set it to 0 to get the lowest "
                   "modes";
        }
        if (code == ERR_TOO_FEW_MODES_REQUESTED)
            return ": more modes lie " + range + " than the " + count +
                   " requested. Ask for more modes, set the number of modes to 0 to get all modes in the range, or "
                   "lower the upper limit";
        return std::string();
    };
}

ZELTO_ERROR Zelto::runLinearBucklingAnalysis() {
    return guarded([&]() -> ZELTO_ERROR {
        auto stopped = [&] { return runStopped(); };
        DetailGuard detailGuard{errorDetail};

        info("Running linear buckling analysis");
        info("");
        noteDirectSolutionUsed("linear buckling");
        runState.exchange(RUN_STATE_RUNNING);
        stopAnnounced.exchange(false);
        stopSignalled.exchange(false);
        if (stopped()) return ERR_NONE;

        // No upper limit: an upper limit of 0 over a lower limit that is not
        // negative (0 over a negative lower limit is the interval up to 0).
        const bool noUpperLimit = lbaUpperEigenvalue == 0.0 && lbaLowerEigenvalue >= 0.0;
        if (callback) {
            info("Task information:");
            info(versionLine());
            info(taskLine("Number of requested modes:",
                          lbaNumModes > 0 ? std::to_string(lbaNumModes) : "all within eigenvalue limits"));
            info(taskLine("Lower eigenvalue limit:", fixedText(lbaLowerEigenvalue)));
            info(taskLine("Upper eigenvalue limit:", noUpperLimit ? "none (lowest modes)" : fixedText(lbaUpperEigenvalue)));
            info("");
        }
        if (stopped()) return ERR_NONE;

        Timer loadTimer(true);
        progress.exchange(0.0f);
        lastAnalysis = LINEAR_BUCKLING;
        progress.exchange(0.00223f);
        if (stopped()) return ERR_NONE;

        int n = lbaNumModes;  // the working count; the caller's setting stays
        if (n == 0 && noUpperLimit) {
            errorLine("Either number of modes or upper eigenvalue limit should be given");
            return ERR_INCORRECT_NUMBER_OF_MODES;
        }
        if (!noUpperLimit && !(lbaUpperEigenvalue > lbaLowerEigenvalue))
            return report(ERR_UPPER_EIGENVALUE_NOT_ABOVE_LOWER);

        bool preprocessStopped = false;
        if (ZELTO_ERROR code = preprocess(preprocessStopped)) return code;
        if (preprocessStopped) return ERR_NONE;

        progress.exchange(0.00795f);
        if (stopped()) return ERR_NONE;

        if (n > numEquations) {
            warn("Number of requested modes is greater than number of DOFs");
            n = numEquations;
            info("Number of requested modes reduced to " + std::to_string(n));
            info("");
        }

        const std::size_t equations = static_cast<std::size_t>(numEquations);
        if (!preloadLoadsAssembled) {
            info("Applying loads (assembling right hand side)...");
            loadTimer.tic();
            if (ZELTO_ERROR code = assembleLoads(preloadTable, preloadWork, true, 0, true)) return code;
            if (stopped()) return ERR_NONE;
            if (numLoadCases > 1) warn("Only the first load case will be considered for linear buckling analysis");
            preloadLoads.assign(preloadTable[0], preloadTable[0] + equations);
            preloadLoadsAssembled = true;
            preloadResultsValid = bucklingResultsValid = false;
            closeStage(loadTimer);
        } else {
            info("Loads for linear buckling analysis already assembled, skipping...");
            info("");
        }

        progress.exchange(0.01368f);
        if (stopped()) return ERR_NONE;

        phaseEnd = 0.04245f;
        if (ZELTO_ERROR code = assembleSystemMatrices(MATRIX_STIFFNESS)) return code;
        if (stopped()) return ERR_NONE;

        if (!stiffnessFactorized) {
            phaseEnd = 0.118f;
            if (ZELTO_ERROR code = factorizeSystem(stiffnessValues.data(), stiffnessPivots)) return code;
            if (stopped()) return ERR_NONE;
            stiffnessFactorized = true;
        }
        if (stopped()) return ERR_NONE;

        if (!preloadResultsValid) {
            phaseEnd = 0.12215f;
            if (preloadLoads.size() != equations || preloadTable.rows < 1 || preloadTable.cols != numEquations)
                return report(ERR_SYSTEM_SOLVER_PROBLEM, ": the load table does not match the equations of the model");
            std::copy(preloadLoads.begin(), preloadLoads.end(), preloadTable[0]);
            if (preloadWork.size() < equations) preloadWork.resize(equations);
            int nrhs = 1;
            if (ZELTO_ERROR code = solveWithFactorization(stiffnessValues.data(), preloadTable[0], preloadWork.data(),
                                                          &nrhs, stiffnessPivots))
                return code;
            if (stopped()) return ERR_NONE;
            preloadResultsValid = true;
            ++solutionCount;
            geometricStiffnessAssembled = false;  // built from the preload
        }
        if (stopped()) return ERR_NONE;

        // A dense factorisation overwrote the stiffness values.
        if (storageSystem == DENSE && stiffnessFactorized) stiffnessAssembled = false;

        phaseEnd = 0.15153f;
        const int mask = storageSystem == SPARSE ? MATRIX_GEOMETRIC : (MATRIX_GEOMETRIC | MATRIX_STIFFNESS);
        if (ZELTO_ERROR code = assembleSystemMatrices(mask)) return code;
        // A stiffness rebuilt here is the one the preload was solved with.
        preloadResultsValid = true;
        ++solutionCount;
        if (stopped()) return ERR_NONE;

        // The working upper limit: the road may replace it, the option stays.
        double upper = lbaUpperEigenvalue;
        if (!bucklingResultsValid) {
            if (ZELTO_ERROR code = refuseIllConditionedEigenproblem()) return code;
            const double lower = lbaLowerEigenvalue;
            int nev = n;
            int subspace = 0;
            int count = -1;
            errorDetail = bucklingErrorDetail(n, &upper);

            if (n > 0 && !noUpperLimit && lower >= 0.0) {
                // Direct: the interval of the limits.
            } else if (storageSystem == DENSE) {
                nev = n == 0 ? numEquations : n;
                if (noUpperLimit) upper = std::numeric_limits<double>::max();
            } else {
                Timer searchTimer(true);
                searchTimer.tic();
                // The range search takes the larger part of the eigen
                // solution: its estimate advances the progress up to here.
                phaseEnd = std::max(progress.load(), 0.6f);
                info(noUpperLimit ? "Searching for eigenvalue range of " + std::to_string(n) + " lowest modes..."
                                  : std::string("Counting modes within eigenvalue limits..."));
                auto formatter = [](double shift) { return "between zero and " + fixedText(shift); };
                if (ZELTO_ERROR code = findLowestModesRange(false, geometricValues.data(), noUpperLimit ? n : 0, lower,
                                                            &upper, &count, formatter))
                    return code;
                if (stopped()) return ERR_NONE;
                info("Modes within " + fixedText(lower) + " and " + fixedText(upper) + ": " + std::to_string(count));
                info(searchTimer.toc(true));
                info("");
                if (count <= 0) return report(ERR_NO_EIGENVALUES_IN_INTERVAL, errorDetail(ERR_NO_EIGENVALUES_IN_INTERVAL));
                nev = count;
                subspace = std::max(count + 6, (3 * count + 1) / 2);
            }

            phaseEnd = 0.999f;
            if (ZELTO_ERROR code = solveEigenproblem(geometricValues, nev, lower, upper, &lbaModesFound, lbaEigenvalues,
                                                     lbaModeShapes, subspace, false))
                return code;
            if (stopped()) return ERR_NONE;

            if (count >= 0 && lbaModesFound != count)
                return report(ERR_EIGENSOLVER_MISSED_MODES,
                              ": found " + std::to_string(lbaModesFound) + " of the " + std::to_string(count) +
                                  " modes " + bucklingRange(lower, upper) +
                                  ". Lower the upper limit, or use dense storage for a small model");
            if (n > 0 && lbaModesFound > n) lbaModesFound = n;
            lbaShapeStorage = storageSystem;
            bucklingResultsValid = true;
            errorDetail = nullptr;
        }
        if (stopped()) return ERR_NONE;

        if (callback) {
            info("Extracted eigenvalues:");
            for (int i = 0; i < lbaModesFound; ++i) {
                std::ostringstream line;
                line << "  Mode " << std::setw(3) << i + 1 << ": eigenvalue = " << std::setw(12)
                     << lbaEigenvalues[static_cast<std::size_t>(i)];
                info(line.str());
            }
            info("");
        }

        progress.exchange(1.0f);
        info("Linear buckling analysis completed");
        info("");
        return ERR_NONE;
    });
}

}  // namespace ZELTO
