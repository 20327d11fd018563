/*
 * Empties the imported model container by container, so a container added to FemData needs its own
 * line here or its old contents survive.
 */
#include "importers/FemData.h"

void FemData::Clear() {
    nodes.clear();
    lineElements.clear();
    surfaceElements.clear();
    volumeElements.clear();
    materials.clear();
    solidProperties.clear();
    shellProperties.clear();
    beamProperties.clear();
    vertexSets.clear();
    lineSets.clear();
    surfaceSets.clear();
    volumeSets.clear();
    faceSets.clear();
    mpcs.clear();
    beamStructures.clear();
    shellStructures.clear();
    solidStructures.clear();
    gravityLoads.clear();
}
