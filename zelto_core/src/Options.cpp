// Analysis options: natural frequencies, linear buckling and transient response.
// A setter that accepts a changed value clears the results of its analysis.
#include <cmath>
#include <cstdio>
#include <string>

#include "Zelto.h"

namespace ZELTO {

// ---- Natural frequencies ----------------------------------------------------

namespace {

// Formats a number for the error messages below. With %g a value keeps six significant digits, so
// even -1.79769e+308 takes 13 characters and fits the buffer.
std::string valueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// A frequency limit whose eigenvalue (2 pi f)^2 is not a finite number could
// only fail the run later with the eigensolver's code.
ZELTO_ERROR Zelto::checkFrequencyLimit(double hz, const char* which) {
    // The product is formed in the same order as in the analysis, so a limit that passes here
    // cannot overflow there. For 1e154 Hz the square is still finite at 1e308, but the factor of
    // about 39.5 takes it to infinity and the limit is refused.
    if (std::isfinite(hz * hz * 39.47841760435743)) return ERR_NONE;
    return report(ERR_VALUE_NOT_FINITE, std::string(": the ") + which + " frequency limit of " + valueText(hz) +
                                            " Hz. Give a finite limit below 1e150 Hz, or 0 for none");
}

// Zero is accepted and asks for all modes within the limits. That it needs an upper limit is
// checked when the analysis runs, so the setters can be called in any order.
ZELTO_ERROR Zelto::setNfaNumModes(int numModes) {
    if (numModes < 0) return report(ERR_INCORRECT_NUMBER_OF_MODES);
    // Setting the same number again keeps the stored modes, and the next run lists them without a
    // new eigen search.
    if (numModes != nfaNumModes) {
        nfaNumModes = numModes;
        frequencyResultsValid = false;
    }
    return ERR_NONE;
}

int Zelto::getNfaNumModes() { return nfaNumModes; }

ZELTO_ERROR Zelto::setNfaLowerFreq(double hz) {
    // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
    // refused along with negative values.
    if (!(hz >= 0.0)) return ERR_NEGATIVE_FREQUENCY;
    if (ZELTO_ERROR code = checkFrequencyLimit(hz, "lower")) return code;
    if (hz != nfaLowerFreq) {
        nfaLowerFreq = hz;
        frequencyResultsValid = false;
    }
    return ERR_NONE;
}

double Zelto::getNfaLowerFreq() { return nfaLowerFreq; }

// Zero means no upper limit. The limit is not compared with the lower one here: the run does that,
// so both can be moved one after the other through a temporarily reversed range.
ZELTO_ERROR Zelto::setNfaUpperFreq(double hz) {
    if (!(hz >= 0.0)) return ERR_NEGATIVE_FREQUENCY;
    if (ZELTO_ERROR code = checkFrequencyLimit(hz, "upper")) return code;
    if (hz != nfaUpperFreq) {
        nfaUpperFreq = hz;
        frequencyResultsValid = false;
    }
    return ERR_NONE;
}

double Zelto::getNfaUpperFreq() { return nfaUpperFreq; }

// ---- Linear buckling --------------------------------------------------------

ZELTO_ERROR Zelto::setLbaNumModes(int numModes) {
    if (numModes < 0) return report(ERR_INCORRECT_NUMBER_OF_MODES);
    if (numModes != lbaNumModes) {
        lbaNumModes = numModes;
        bucklingResultsValid = false;
    }
    return ERR_NONE;
}

int Zelto::getLbaNumModes() { return lbaNumModes; }

ZELTO_ERROR Zelto::setLbaLowerEigenvalue(double value) {
    // Unlike the frequency limits, negative values pass; only NaN and the infinities are refused,
    // before anything stored has changed.
    if (!std::isfinite(value))
        return report(ERR_VALUE_NOT_FINITE, ": the lower load factor limit " + valueText(value) + ". Give a finite limit");
    lbaLowerEigenvalue = value;
    // Cleared even when the value is the same as before, unlike in the setters that compare first.
    bucklingResultsValid = false;
    return ERR_NONE;
}

double Zelto::getLbaLowerEigenvalue() { return lbaLowerEigenvalue; }

ZELTO_ERROR Zelto::setLbaUpperEigenvalue(double value) {
    if (!std::isfinite(value))
        return report(ERR_VALUE_NOT_FINITE,
                      ": the upper load factor limit " + valueText(value) + ". Give a finite limit, or 0 for none");
    lbaUpperEigenvalue = value;
    bucklingResultsValid = false;
    return ERR_NONE;
}

double Zelto::getLbaUpperEigenvalue() { return lbaUpperEigenvalue; }

void Zelto::setLbaPressureLoadStiffness(bool include) {
    if (include != lbaPressureLoadStiffness) {
        lbaPressureLoadStiffness = include;
        // The option affects the geometric stiffness matrix itself, not just the modes found from
        // it, so both flags are cleared.
        geometricStiffnessAssembled = false;
        bucklingResultsValid = false;
    }
}

bool Zelto::getLbaPressureLoadStiffness() { return lbaPressureLoadStiffness; }

// ---- Transient response -----------------------------------------------------

ZELTO_ERROR Zelto::setStepSize(float seconds) {
    // Refuses zero as well as negative values and NaN.
    if (!(seconds > 0.0f)) return ERR_INCORRECT_STEP_SIZE;
    if (seconds != stepSize) {
        stepSize = seconds;
        transientInitialized = false;
    }
    return ERR_NONE;
}

float Zelto::getStepSize() { return stepSize; }

ZELTO_ERROR Zelto::setStructuralDampingCoefficient(float G) {
    // Zero damping is allowed here, whereas the conversion frequency below must be greater than
    // zero.
    if (!(G >= 0.0f)) return ERR_INCORRECT_DAMPING_COEFFICIENT;
    if (G != dampingG) {
        dampingG = G;
        transientInitialized = false;
    }
    return ERR_NONE;
}

float Zelto::getStructuralDampingCoefficient() { return dampingG; }

ZELTO_ERROR Zelto::setStructuralDampingConversionFrequency(float hz) {
    if (!(hz > 0.0f)) return ERR_INCORRECT_DAMPING_FREQUENCY;
    if (hz != dampingW3) {
        dampingW3 = hz;
        transientInitialized = false;
    }
    return ERR_NONE;
}

float Zelto::getStructuralDampingConversionFrequency() { return dampingW3; }

ZELTO_ERROR Zelto::setTransientScheme(ZELTO_TRANSIENT_SCHEME scheme, float radius) {
    // The cast turns a negative scheme into a large unsigned number, -1 into 4294967295, so one
    // comparison leaves just 0 and 1. The radius must lie in 0 to 1, ends included, whichever
    // scheme is chosen; NaN fails.
    if (static_cast<unsigned>(scheme) > 1u || !(radius >= 0.0f && radius <= 1.0f))
        return report(ERR_TRANSIENT_SCHEME_INVALID);
    // A change of either value is enough to require a new initialization.
    if (scheme != transientScheme || radius != spectralRadius) {
        transientScheme = scheme;
        spectralRadius = radius;
        transientInitialized = false;
    }
    return ERR_NONE;
}

ZELTO_TRANSIENT_SCHEME Zelto::getTransientScheme() { return static_cast<ZELTO_TRANSIENT_SCHEME>(transientScheme); }

float Zelto::getTransientSpectralRadius() { return spectralRadius; }

}  // namespace ZELTO
