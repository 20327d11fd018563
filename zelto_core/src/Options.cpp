// Analysis options: natural frequencies, linear buckling and transient response.
// A setter that accepts a changed value clears the results of its analysis.
#include <cmath>

#include "Zelto.h"

namespace ZELTO {

// ---- Natural frequencies ----------------------------------------------------

ZELTO_ERROR Zelto::setNfaNumModes(int numModes) {
    if (numModes < 0) return report(ERR_INCORRECT_NUMBER_OF_MODES);
    if (numModes != nfaNumModes) {
        nfaNumModes = numModes;
        frequencyResultsValid = false;
    }
    return ERR_NONE;
}

int Zelto::getNfaNumModes() { return nfaNumModes; }

ZELTO_ERROR Zelto::setNfaLowerFreq(double hz) {
    if (!(hz >= 0.0)) return ERR_NEGATIVE_FREQUENCY;
    if (hz != nfaLowerFreq) {
        nfaLowerFreq = hz;
        frequencyResultsValid = false;
    }
    return ERR_NONE;
}

double Zelto::getNfaLowerFreq() { return nfaLowerFreq; }

ZELTO_ERROR Zelto::setNfaUpperFreq(double hz) {
    if (!(hz >= 0.0)) return ERR_NEGATIVE_FREQUENCY;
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

void Zelto::setLbaLowerEigenvalue(double value) {
    lbaLowerEigenvalue = value;
    bucklingResultsValid = false;
}

double Zelto::getLbaLowerEigenvalue() { return lbaLowerEigenvalue; }

void Zelto::setLbaUpperEigenvalue(double value) {
    lbaUpperEigenvalue = value;
    bucklingResultsValid = false;
}

double Zelto::getLbaUpperEigenvalue() { return lbaUpperEigenvalue; }

void Zelto::setLbaPressureLoadStiffness(bool include) {
    if (include != lbaPressureLoadStiffness) {
        lbaPressureLoadStiffness = include;
        geometricStiffnessAssembled = false;
        bucklingResultsValid = false;
    }
}

bool Zelto::getLbaPressureLoadStiffness() { return lbaPressureLoadStiffness; }

// ---- Transient response -----------------------------------------------------

ZELTO_ERROR Zelto::setStepSize(float seconds) {
    if (!(seconds > 0.0f)) return ERR_INCORRECT_STEP_SIZE;
    if (seconds != stepSize) {
        stepSize = seconds;
        transientInitialized = false;
    }
    return ERR_NONE;
}

float Zelto::getStepSize() { return stepSize; }

ZELTO_ERROR Zelto::setStructuralDampingCoefficient(float G) {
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
    if (static_cast<unsigned>(scheme) > 1u || !(radius >= 0.0f && radius <= 1.0f))
        return report(ERR_TRANSIENT_SCHEME_INVALID);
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
