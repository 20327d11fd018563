// Natural frequencies analysis: the free-vibration modes K phi = omega^2 M phi
// between two frequency limits, at most a requested number of them.
//
// The run is lazy like the other analyses: the stages skip what is current,
// and while the stored modes are current the eigen search is skipped and they
// are listed again. With sparse storage the modes are found in one of three
// ways: directly in the interval of the limits (a count and an upper limit
// given), all modes of the interval after counting them (count 0), or the
// lowest modes after searching an upper limit that holds them (no upper
// limit). With dense storage LAPACK takes the limits directly.
//
// The requested number of modes is the caller's setting: a model with fewer
// equations than modes requested is solved for all its modes without changing
// the setting, so a later, finer model again gets the number asked for.
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "Zelto.h"
#include "outside/timer.h"

namespace ZELTO {

namespace {

constexpr double kTwoPiSquared = 39.47841760435743;
constexpr double kOneOverTwoPi = 0.15915494309189535;

// The signed frequency of an eigenvalue: sqrt(x) / (2 pi), negative for x < 0.
double frequencyOf(double eigenvalue) {
    return eigenvalue >= 0.0 ? std::sqrt(eigenvalue) * kOneOverTwoPi : -std::sqrt(-eigenvalue) * kOneOverTwoPi;
}

// Empties the installed detail function whichever way the run ends.
struct DetailGuard {
    std::function<std::string(int)>& detail;
    ~DetailGuard() { detail = nullptr; }
};

}  // namespace

std::function<std::string(int)> Zelto::frequencyErrorDetail(int requested) {
    return [this, requested](int code) -> std::string {
        char range[128];
        std::snprintf(range, sizeof range, "between %g and %g Hz", nfaLowerFreq > 0.0 ? nfaLowerFreq : 0.0,
                      frequencyOf(nfaUpperEigenvalue));
        const std::string count = std::to_string(requested);
        if (code == ERR_NO_EIGENVALUES_IN_INTERVAL) {
            if (!(nfaUpperFreq > 0.0))
                return ": no range holding the " + count +
                       " lowest modes was found, the model may have fewer. Ask for fewer modes";
            return std::string(": no natural frequency lies ") + range +
                   ". Raise the upper frequency limit, or set it to 0 to get the lowest modes";
        }
        if (code == ERR_TOO_FEW_MODES_REQUESTED)
            return std::string(": more modes lie ") + range + " than the " + count +
                   " requested. Ask for more modes, set the number of modes to 0 to get all modes in the range, or "
                   "lower the upper frequency limit";
        return std::string();
    };
}

ZELTO_ERROR Zelto::runNaturalFrequenciesAnalysis() {
    return guarded([&]() -> ZELTO_ERROR {
        // A stop seen by a check ends the run with 0 and changes no flag.
        auto stopped = [&] { return runStopped(); };
        DetailGuard detailGuard{errorDetail};

        info("Running natural frequencies analysis");
        info("");
        noteDirectSolutionUsed("natural frequencies");
        runState.exchange(RUN_STATE_RUNNING);
        stopAnnounced.exchange(false);
        stopSignalled.exchange(false);
        if (stopped()) return ERR_NONE;

        const bool upperLimit = nfaUpperFreq > 0.0;
        if (callback) {
            info("Task information:");
            info(versionLine());
            info(taskLine("Number of requested modes:",
                          nfaNumModes > 0 ? std::to_string(nfaNumModes) : "all within frequency limits"));
            info(taskLine("Lower frequency limit:", fixedText(nfaLowerFreq)));
            info(taskLine("Upper frequency limit:", upperLimit ? fixedText(nfaUpperFreq) : "none (lowest modes)"));
            info("");
        }
        if (stopped()) return ERR_NONE;

        progress.exchange(0.0f);
        lastAnalysis = NATURAL_FREQUENCIES;
        progress.exchange(0.00293f);
        if (stopped()) return ERR_NONE;

        // The working count: the caller's setting, lowered below for a model
        // with fewer equations.
        int n = nfaNumModes;
        if (n == 0 && !upperLimit) {
            errorLine("Either number of modes or upper frequency limit should be given");
            return ERR_INCORRECT_NUMBER_OF_MODES;
        }
        if (upperLimit && !(nfaUpperFreq > nfaLowerFreq)) return report(ERR_UPPER_FREQUENCY_NOT_ABOVE_LOWER);

        for (const auto& material : materials)
            if (material->rho == 0.0f) {
                warn("Not all materials have density which is necessary for active analysis");
                break;
            }

        bool preprocessStopped = false;
        if (ZELTO_ERROR code = preprocess(preprocessStopped)) return code;
        if (preprocessStopped) return ERR_NONE;

        progress.exchange(0.0106f);
        if (stopped()) return ERR_NONE;

        if (n > numEquations) {
            warn("Number of requested modes is greater than number of DOFs");
            n = numEquations;
            info("Number of requested modes reduced to " + std::to_string(n));
            info("");
        }

        // A dense factorisation overwrote the stiffness values.
        if (storageSystem == DENSE && stiffnessFactorized) stiffnessAssembled = false;

        phaseEnd = 0.0497f;
        if (ZELTO_ERROR code = assembleSystemMatrices(MATRIX_STIFFNESS | MATRIX_MASS)) return code;
        if (stopped()) return ERR_NONE;

        if (!frequencyResultsValid) {
            const double fLow = nfaLowerFreq, fUp = nfaUpperFreq;
            nfaUpperEigenvalue = upperLimit ? fUp * fUp * kTwoPiSquared : 0.0;
            // From a lower limit of 0 the interval reaches a little below zero,
            // so that rigid-body modes with eigenvalues near zero fall inside.
            // How far below is a millionth of the spectrum's own scale: the
            // upper limit when that is lower than the model's largest
            // stiffness-to-mass diagonal ratio, else that ratio. Taken from a
            // very high upper limit alone, the lower end reached so far below
            // zero that the eigen solution lost the lowest modes' digits.
            const double spectrumScale = diagonalRatioScale(massValues.data());
            auto belowZero = [&](double upper) {
                return -std::max(1e-6 * (spectrumScale > 0.0 ? std::min(upper, spectrumScale) : upper), 1.0);
            };
            if (fLow > 0.0)
                nfaLowerEigenvalue = fLow * fLow * kTwoPiSquared;
            else
                nfaLowerEigenvalue = upperLimit ? belowZero(nfaUpperEigenvalue) : -1.0;

            int nev = n;
            int subspace = 0;
            int count = -1;
            errorDetail = frequencyErrorDetail(n);

            if (n > 0 && upperLimit) {
                // Direct: the interval of the limits. With sparse storage an
                // interval holding many more modes than the n asked for (a
                // very high upper limit) is first narrowed to the n lowest
                // modes: solving every mode of a wide interval to keep the
                // lowest few is slow and loses the lowest modes' accuracy.
                // Only an interval reaching within three decades of the
                // spectrum's scale can hold that many: the usual limits keep
                // the direct road without a count.
                if (storageSystem == SPARSE && spectrumScale > 0.0 && nfaUpperEigenvalue > 1e-3 * spectrumScale) {
                    const double lowShift = fLow > 0.0 ? nfaLowerEigenvalue : 0.0;
                    auto formatter = [](double shift) { return "below " + fixedText(frequencyOf(shift)) + " Hz"; };
                    auto countBelow = [&](double shift, int* inside) {
                        double upper = shift;
                        return findLowestModesRange(true, massValues.data(), 0, lowShift, &upper, inside, formatter);
                    };
                    // The upper end comes down while the interval still holds
                    // n modes, in steps of 1000 and then of 10, but never
                    // below a millionth of the spectrum's scale, which keeps
                    // it well clear of the rounding about zero of rigid-body
                    // modes.
                    double upper = nfaUpperEigenvalue;
                    int inside = 0;
                    if (ZELTO_ERROR code = countBelow(upper, &inside)) return code;
                    const int enough = 2 * n + 6;
                    for (double factor : {1000.0, 10.0})
                        while (inside > enough) {
                            const double lower = upper / factor;
                            if (lower < std::max(1e-6 * spectrumScale, 2.0 * lowShift)) break;
                            int below = 0;
                            if (ZELTO_ERROR code = countBelow(lower, &below)) return code;
                            if (below < n) break;
                            upper = lower;
                            inside = below;
                        }
                    if (upper < nfaUpperEigenvalue) {
                        nfaUpperEigenvalue = upper;
                        if (fLow == 0.0) nfaLowerEigenvalue = belowZero(nfaUpperEigenvalue);
                        nev = count = inside;
                        subspace = std::max(count + 6, (3 * count + 1) / 2);
                    }
                }
            } else if (storageSystem == DENSE) {
                nev = n == 0 ? numEquations : n;
                if (!upperLimit) nfaUpperEigenvalue = std::numeric_limits<double>::max();
            } else {
                Timer searchTimer(true);
                searchTimer.tic();
                // The range search takes the larger part of the run: its
                // estimate advances the progress up to this point.
                phaseEnd = 0.6f;
                info(n == 0 ? std::string("Counting modes within frequency limits...")
                            : "Searching for frequency range of " + std::to_string(n) + " lowest modes...");
                auto formatter = [](double shift) { return "below " + fixedText(frequencyOf(shift)) + " Hz"; };
                if (ZELTO_ERROR code = findLowestModesRange(true, massValues.data(), n, fLow > 0.0 ? nfaLowerEigenvalue : 0.0,
                                                            &nfaUpperEigenvalue, &count, formatter))
                    return code;
                if (stopped()) return ERR_NONE;
                if (fLow == 0.0) nfaLowerEigenvalue = belowZero(nfaUpperEigenvalue);
                info("Modes within " + fixedText(frequencyOf(nfaLowerEigenvalue)) + " and " +
                     fixedText(frequencyOf(nfaUpperEigenvalue)) + " Hz: " + std::to_string(count));
                info(searchTimer.toc(true));
                info("");
                if (count <= 0) return report(ERR_NO_EIGENVALUES_IN_INTERVAL, errorDetail(ERR_NO_EIGENVALUES_IN_INTERVAL));
                nev = count;
                subspace = std::max(count + 6, (3 * count + 1) / 2);
            }

            phaseEnd = 0.999f;
            if (ZELTO_ERROR code = solveEigenproblem(massValues, nev, nfaLowerEigenvalue, nfaUpperEigenvalue,
                                                     &nfaModesFound, nfaEigenvalues, nfaModeShapes, subspace, true))
                return code;
            if (stopped()) return ERR_NONE;

            if (count >= 0 && nfaModesFound != count) {
                char range[128];
                std::snprintf(range, sizeof range, "between %g and %g Hz", fLow > 0.0 ? fLow : 0.0,
                              frequencyOf(nfaUpperEigenvalue));
                const bool fewer = nfaModesFound < count;
                report(ERR_EIGENSOLVER_MISSED_MODES,
                       ": found " + std::to_string(nfaModesFound) + " of the " + std::to_string(count) + " modes " +
                           range + ". Lower the upper frequency limit, or use dense storage for a small model");
                if (fLow == 0.0 && fewer)
                    errorLine("Modes with eigenvalues far below zero would explain that: they indicate a problem in "
                              "the model");
                return ERR_EIGENSOLVER_MISSED_MODES;
            }
            if (n > 0 && nfaModesFound > n) nfaModesFound = n;
            // Fewer modes within the limits than asked for: a run that ends
            // well, but not with what the caller expects from the count.
            if (n > 0 && upperLimit && nfaModesFound < n) {
                char range[128];
                if (fLow > 0.0)
                    std::snprintf(range, sizeof range, "between %g and %g Hz", fLow, fUp);
                else
                    std::snprintf(range, sizeof range, "below the upper frequency limit of %g Hz", fUp);
                warn("Found " + std::to_string(nfaModesFound) + " of the " + std::to_string(n) +
                     " requested modes " + range +
                     ": raise the upper frequency limit, or set it to 0 to get the lowest modes");
            }
            nfaShapeStorage = storageSystem;
            frequencyResultsValid = true;
            errorDetail = nullptr;
        }
        if (stopped()) return ERR_NONE;

        const std::size_t found = static_cast<std::size_t>(nfaModesFound);
        nfaEigenvalues.resize(found);
        nfaFrequencies.assign(found, 0.0f);
        bool warned = false;
        for (std::size_t i = 0; i < found; ++i) {
            const double lambda = nfaEigenvalues[i];
            nfaFrequencies[i] = static_cast<float>(frequencyOf(lambda));
            // The first six modes of a free structure are rigid-body modes,
            // whose eigenvalues may come out slightly negative.
            if (lambda < 0.0 && !warned && i >= 6) {
                warned = true;
                warn("There is at least one negative eigenvalue calculated for non-rigid mode indicating problem in "
                     "model or disconnected/multi-body system");
                warn("mode number: " + std::to_string(i + 1) + " eigenvalue: " + fixedText(lambda));
            }
        }

        if (callback) {
            info("Extracted modes:");
            for (std::size_t i = 0; i < found; ++i) {
                std::ostringstream line;
                line << "  Mode " << std::setw(3) << i + 1 << ": eigenvalue = " << std::setw(12) << nfaEigenvalues[i]
                     << ", frequency = " << std::setw(12) << nfaFrequencies[i];
                info(line.str());
            }
            info("");
        }

        progress.exchange(1.0f);
        info("Natural frequencies analysis completed");
        info("");
        return ERR_NONE;
    });
}

}  // namespace ZELTO
