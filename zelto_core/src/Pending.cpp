// Operations whose implementation has not landed yet. Each refuses with a clear
// error instead of pretending to work. Operations move out of this file as they
// are built.
#include "Zelto.h"

namespace ZELTO {

namespace {
const char kNotAvailable[] = ": this operation is not available in this build yet";
}

// ---- Analyses ---------------------------------------------------------------

ZELTO_ERROR Zelto::runNaturalFrequenciesAnalysis() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::runLinearBucklingAnalysis() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }

}  // namespace ZELTO
