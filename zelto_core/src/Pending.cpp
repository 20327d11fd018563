// Operations whose implementation has not landed yet. Each refuses with a clear
// error instead of pretending to work. Operations move out of this file as they
// are built.
#include "Zelto.h"

namespace ZELTO {

namespace {
const char kNotAvailable[] = ": this operation is not available in this build yet";
}

// ---- Analyses ---------------------------------------------------------------

ZELTO_ERROR Zelto::initializeTransientResponse() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::runTransientResponseStep() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::repeatTransientResponseStep() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::startTransientResponseFromEquilibrium() {
    return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable);
}
int Zelto::getNumSteps() { return static_cast<int>(transientStepCount + 1); }

}  // namespace ZELTO
