// The chain of stages an analysis runs before its solution, for the tests and
// benchmarks of the stages themselves. Internal: callers of the library reach
// the stages only through the analyses.
#include "Zelto.h"

namespace ZELTO {

ZELTO_ERROR Zelto::runStagesForTesting(int matrixMask) {
    return guarded([&] {
        runState.exchange(RUN_STATE_RUNNING);
        stopAnnounced.exchange(false);
        bool stopped = false;
        if (ZELTO_ERROR code = preprocess(stopped)) return code;
        if (stopped) return ERR_NONE;
        if (!staticLoadsAssembled) {
            if (ZELTO_ERROR code = assembleLoads(staticSolution, staticWork, false, 0, true)) return code;
            if (checkRunState(true) < 0) return ERR_NONE;
            staticLoadsAssembled = true;
        }
        if (ZELTO_ERROR code = assembleSystemMatrices(matrixMask)) return code;
        checkRunState(true);
        return ERR_NONE;
    });
}

}  // namespace ZELTO
