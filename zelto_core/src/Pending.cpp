// Operations whose implementation has not landed yet. Each refuses with a clear
// error instead of pretending to work; the result getters answer as a solver
// that has run no analysis does. Operations move out of this file as they are
// built.
#include "Zelto.h"

namespace ZELTO {

namespace {
const char kNotAvailable[] = ": this operation is not available in this build yet";
}

// ---- Model definition -------------------------------------------------------

ZELTO_ERROR Zelto::addMaterial(float, float, float) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::updateMaterial(int, float, float, float) {
    return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable);
}
ZELTO_ERROR Zelto::addOrthotropicMaterial(float, float, float, float, float, float, float, float, float, float) {
    return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable);
}
ZELTO_ERROR Zelto::updateOrthotropicMaterial(int, float, float, float, float, float, float, float, float, float,
                                             float) {
    return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable);
}
ZELTO_ERROR Zelto::addMaterialOrientation(const float*, const float*) {
    return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable);
}
ZELTO_ERROR Zelto::setElementMaterialOrientation(int, int) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::setElementMaterialAngle(int, float) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::addBeamProperty(int, int, const float*) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::addShellProperty(int, float) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addSolidProperty(int) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::updateShellProperty(int, int, float) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::updateSolidProperty(int, int) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addPointMassProperty(float, float, float, float, float, float, float) {
    report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable);
}
void Zelto::storeNodes(int, const float*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::allocateNodes(int) {}
void Zelto::addNode(const float*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addBeamElement(int, const int*, const float*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addTriaElement(int, const int*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addQuadElement(int, const int*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addTetraElement(int, const int*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addHexaElement(int, const int*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addWedgeElement(int, const int*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
void Zelto::addPointMassElement(int, int, const float*) { report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
int Zelto::getNumDofs() { return numEquations; }
ZELTO_ERROR Zelto::addConstraint(int, int) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::addRigidMpc(int, const int*, int, bool) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::addAverageMpc(int, const int*, int, const double*) {
    return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable);
}
ZELTO_ERROR Zelto::addForce(int, int, float, int) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::addPressure(int, int, float, int) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::addUnaveragedPressure(int, int, float) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::addGravity(float, float, float, int) { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
int Zelto::getNumLoadCases() { return numLoadCases; }
void Zelto::setStorageSystem(ZELTO_STORAGE_SYSTEM storage) {
    if (storage != storageSystem) {
        storageSystem = storage;
        patternBuilt = stiffnessAssembled = massAssembled = geometricStiffnessAssembled = false;
    }
}
void Zelto::setPressureDistributionType(PRESSURE_DISTRIBUTION_TYPE type) {
    if (type != pressureDistribution) {
        pressureDistribution = type;
        geometricStiffnessAssembled = stiffnessFactorized = staticResultsValid = false;
        preloadResultsValid = bucklingResultsValid = transientInitialized = false;
    }
}

// ---- Analyses ---------------------------------------------------------------

ZELTO_ERROR Zelto::runLinearStatic() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::runNaturalFrequenciesAnalysis() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::runLinearBucklingAnalysis() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::initializeTransientResponse() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::runTransientResponseStep() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::repeatTransientResponseStep() { return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable); }
ZELTO_ERROR Zelto::startTransientResponseFromEquilibrium() {
    return report(ERR_ACTION_NOT_SUPPORTED, kNotAvailable);
}

// ---- Results: no analysis can have run yet ------------------------------------

namespace {
// The code a result getter gives while no analysis has run: NONE finds no
// analysis (39), an accepted type has no current results (55), any other type
// is refused (45).
ZELTO_ERROR nothingRun(int type, bool acceptNone, std::initializer_list<int> accepted) {
    if (type == NONE) return acceptNone ? ERR_NO_ANALYSIS_RUN : ERR_ACTION_NOT_SUPPORTED;
    for (int a : accepted)
        if (a == type) return ERR_ANALYSIS_NOT_RUN;
    return ERR_ACTION_NOT_SUPPORTED;
}
}  // namespace

ZELTO_ERROR Zelto::getDisplacementValue(int, int, int, float* value, ZELTO_ANALYSIS_TYPE type) {
    if (value) *value = 0.0f;
    return report(nothingRun(type, true, {LINEAR_STATIC, LINEAR_BUCKLING, TRANSIENT_RESPONSE}));
}
ZELTO_ERROR Zelto::getVelocityValue(int, int, float* value) {
    if (value) *value = 0.0f;
    return report(ERR_ANALYSIS_NOT_RUN);
}
ZELTO_ERROR Zelto::getNumModes(int*, ZELTO_ANALYSIS_TYPE type) {
    return report(nothingRun(type, true, {NATURAL_FREQUENCIES, LINEAR_BUCKLING}));
}
ZELTO_ERROR Zelto::getEigenvalue(int, float*, ZELTO_ANALYSIS_TYPE type) {
    return report(nothingRun(type, false, {NATURAL_FREQUENCIES, LINEAR_BUCKLING}));
}
ZELTO_ERROR Zelto::getFrequency(int, float*, ZELTO_ANALYSIS_TYPE type) {
    return report(nothingRun(type, false, {NATURAL_FREQUENCIES}));
}
ZELTO_ERROR Zelto::getEigenvectorValue(int, int, int, float*, ZELTO_ANALYSIS_TYPE type) {
    return report(nothingRun(type, false, {NATURAL_FREQUENCIES, LINEAR_BUCKLING}));
}
int Zelto::getNumSteps() { return static_cast<int>(transientStepCount + 1); }
ZELTO_ERROR Zelto::getVonMisesStress(int, int, float*, ZELTO_ANALYSIS_TYPE type) {
    return report(nothingRun(type, false, {LINEAR_STATIC, LINEAR_BUCKLING, TRANSIENT_RESPONSE}));
}
int Zelto::getNumStressPoints(int) { return 0; }
ZELTO_ERROR Zelto::getStressAtPoints(int, int, bool, float*, ZELTO_ANALYSIS_TYPE type) {
    return report(nothingRun(type, false, {LINEAR_STATIC, LINEAR_BUCKLING, TRANSIENT_RESPONSE}));
}

// ---- Clearing ---------------------------------------------------------------

void Zelto::clearMaterials() {
    materials.clear();
    materialsProcessed = false;
}
void Zelto::clearMaterialOrientations() {
    orientations.clear();
    elementsProcessed = false;
}
void Zelto::clearProperties() { propertiesProcessed = false; }
void Zelto::clearNodes() {
    nodes.clear();
    nodes.shrink_to_fit();
    nodeDofStatus.clear();
    nodeDofStatus.shrink_to_fit();
    elementsProcessed = false;
}
void Zelto::clearElements() { elementsProcessed = false; }
void Zelto::clearConstraints() {
    constraints.clear();
    for (auto& status : nodeDofStatus) status.fill(-1);
    dofsProcessed = false;
}
void Zelto::clearMpcs() {
    mpcs.clear();
    dofDependency.clear();
    dependencyEquations.clear();
    dofsProcessed = false;
    stiffnessAssembled = massAssembled = geometricStiffnessAssembled = stiffnessFactorized = false;
    frequencyResultsValid = staticResultsValid = preloadResultsValid = bucklingResultsValid = false;
    transientInitialized = false;
}
void Zelto::clearLoad() {
    forces.clear();
    pressures.clear();
    unaveragedPressures.clear();
    gravityLoads.clear();
    staticLoadsAssembled = preloadLoadsAssembled = transientLoadsAssembled = false;
}

}  // namespace ZELTO
