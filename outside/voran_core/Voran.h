// The panel-method solver object behind IVoran: model input, settings, run
// control, messages and the results of the last analyses.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Mesh.h"
#include "outside/gaugeline.h"
#include "outside/voran_core.h"

namespace voran {

struct Settings {
    float farField = 5.0f;
    float collDepth = 0.0f;
    float neighborAngle = 1.0471976f;  // 60 degrees
    float timeStep = 0.01f;
    int singularity = 0;
    int curvature = 0;
    float density = 1.225f;
    float mach = 0.0f;
    float refPressure = 101325.0f;
    float area = 1.0f;
    float span = 1.0f;
    float mac = 1.0f;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    int requests = 1 | 4;  // COEF | PRES
    bool wakeRequest = true;
    float wakeAngle = 1.0471976f;  // 60 degrees
    float wakeLength = 0.0f;       // automatic
    int wakeRows = 20;
    int propagation = 0;
    int direction = 0;
    bool relaxation = true;
    bool steadyStart = false;
    int transientGeometry = 0;
    float propAngle = 0.7853982f;  // 45 degrees
    float propMinScaling = 0.25f;
};

// How the influence system of the steady and added-mass analyses is solved
// (not part of the interface: the tests and benchmarks choose through it).
struct SolverControl {
    int method = 0;             // 0 automatic (the dense LU up to denseLimit panels), 1 dense LU, 2 iterative
    int denseLimit = 4000;
    double tolerance = 1e-8;    // GMRES: relative residual; the far-field blocks are built to the same accuracy
    int maxIterations = 300;    // GMRES, per right-hand side; beyond it the dense LU
    int preconditionerBlock = 2048;  // largest diagonal block of the preconditioner (panels)
    double memoryLimit = -1.0;  // bytes a run may use; negative: the free memory (MemAvailable)
};

// Flow directions of one solved case.
struct CaseFrame {
    Vec3 velocity;      // body axes
    double speed = 0.0;
    double dynamicPressure = 0.0;
    Vec3 drag, side, lift;  // aerodynamic axes as unit vectors in body axes
};

// Integrated loads of one case and one component (or the whole body).
struct Loads {
    Vec3 force, moment, trefftz;  // body force, moment about the origin, Trefftz force (drag, side, lift)
};

struct SteadyResults {
    int numCases = 0;
    int numPanels = 0;
    int requests = 0;
    std::vector<float> cases;
    std::vector<float> field[12];  // empty: not calculated
    std::vector<CaseFrame> frames;
    std::vector<int> componentIds;
    std::unordered_map<int, int> componentIndex;
    std::vector<int> panelComponent;  // component index per panel
    std::vector<Loads> loads;         // [case * (numComponents + 1) + component index]; last = whole body
    std::vector<Vec3> panelForce;     // [case * numPanels + panel]
    bool trefftz = false;
    Settings settings;                // reference values of the run
    // Geometry of the solved model (physical), for curves and plane cuts.
    std::vector<unsigned char> valid;
    std::vector<std::array<int, 4>> welded;
    std::vector<int> numCorners;
    std::vector<Vec3> nodePosition;
    int numNodes = 0;
    // Wake
    std::vector<float> wakeNodes;
    std::vector<std::array<int, 4>> wakePanelNodes;
    std::vector<std::array<int, 2>> wakeTePanels;
    std::vector<float> wakeScaling;
    std::vector<float> wakeStrength;  // [wake panel * numCases + case]
};

struct AddedMassResults {
    int numPanels = 0;
    int numComponents = 0;
    std::vector<int> panelComponent;
    std::vector<double> potential[6];  // unit-velocity potentials (jump for sheets), motions about the origin
    std::vector<float> pressure[6];
    std::vector<Vec3> centroid, normal;
    std::vector<double> area;
    double density = 0.0;
    double volume = 0.0;
    Vec3 centre;
    double inertia[3] = {0, 0, 0};  // displaced fluid's moments of inertia about the centre of volume (per density)
    float centreOut[3] = {0, 0, 0};
};

struct TransientState;
struct HarmonicResults;

struct PlaneCutBuffers {
    std::vector<float> points, values;
    std::vector<int> starts, closed;
    int total = 0;
};

class Voran final : public VORAN::IVoran {
public:
    Voran();
    ~Voran();

    void setCallback(VORAN::IVoranCallback* callback, bool printGaugeline) override;
    const char* getErrorDescription(int code) override;
    int allocateNodes(int numNodes) override;
    int addNode(const float* xyz) override;
    int storeNodes(int numNodes, const float* xyz) override;
    int storeTranspirationNodes(int numNodes, const float* xyz) override;
    int allocatePanels(int numPanels) override;
    int addBodyPanel(int panelType, const int* nodes, int component) override;
    int getNumComponents() override;
    bool hasComponent(int component) override;

    int setFarField(float v) override;
    float getFarField() override;
    int setCollDepth(float v) override;
    float getCollDepth() override;
    int setNeighboringAngle(float v) override;
    float getNeighboringAngle() override;
    int setTimeStep(float v) override;
    float getTimeStep() override;
    int setSingularity(int v) override;
    int getSingularity() override;
    int setCurvature(int v) override;
    int getCurvature() override;
    int setDensity(float v) override;
    float getDensity() override;
    int setMach(float v) override;
    float getMach() override;
    int setRefPressure(float v) override;
    float getRefPressure() override;

    int setArea(float v) override;
    float getArea() override;
    int setSpan(float v) override;
    float getSpan() override;
    int setMac(float v) override;
    float getMac() override;
    void setOrigin(float x, float y, float z) override;
    const float* getOrigin() override;
    void setCalculationRequests(int requests) override;
    int getCalculationRequests() override;
    void clearCalculationRequests() override;
    void setWakeRequest(bool request) override;
    bool getWakeRequest() override;
    int setWakeAngle(float v) override;
    float getWakeAngle() override;
    int setWakeLength(float v) override;
    float getWakeLength() override;
    int setNumWakeRows(int v) override;
    int getNumWakeRowsSteady() override;
    int getNumWakeRowsTrans() override;
    int setWakePropagation(int v) override;
    int getWakePropagation() override;
    int setWakeDirection(int v) override;
    int getWakeDirection() override;
    void setWakeRelaxation(bool v) override;
    bool getWakeRelaxation() override;
    void setTransientSteadyStart(bool v) override;
    bool getTransientSteadyStart() override;
    int setTransientGeometry(int v) override;
    int getTransientGeometry() override;
    int setWakePropAngle(float v) override;
    float getWakePropAngle() override;
    int setWakePropMinScaling(float v) override;
    float getWakePropMinScaling() override;

    int addCaseInBodyCs(float vx, float vy, float vz) override;
    int addCaseInAeroCs(float airspeed, float alfa, float beta) override;
    int getNumCases() override;
    const float* getCases() override;
    int runSteadyStateAnalysis() override;
    int initializeTransientAnalysis() override;
    int runTransientAnalysisStep() override;
    int resolveTransientAnalysisStep() override;
    int addPanelVelocities(const float* velocities) override;

    int runAddedMassAnalysis() override;
    int getAddedMass(float* out, const float* point, int component) override;
    int getAddedMassCoefficients(float* out) override;
    const float* getAddedMassPressure(int motion) override;
    int runHarmonicAnalysis(int numModes, int numNodes, const float* modeShapes, int numFrequencies,
                            const float* reducedFrequencies, float refSemichord, const float* panelWeights) override;
    int getGeneralizedAeroForces(int frequency, float* real, float* imaginary) override;
    int getHarmonicPressure(int frequency, int mode, float* real, float* imaginary) override;
    float getDisplacedVolume() override;
    int getCenterOfVolume(float* out) override;

    float getProgress() override;
    void requestStop() override;
    void requestPause() override;
    void requestResume() override;

    float getAeroForce(int caseIndex, int dir, int component) override;
    float getBodyForce(int caseIndex, int dir, int component) override;
    float getMoment(int caseIndex, int dir, int component) override;
    float getAeroForceCoef(int caseIndex, int dir, int component) override;
    float getBodyForceCoef(int caseIndex, int dir, int component) override;
    float getMomentCoef(int caseIndex, int dir, int component) override;
    float getTrefftzForce(int caseIndex, int dir, int component) override;
    float getTrefftzForceCoef(int caseIndex, int dir, int component) override;
    int getLoadResult(int quantity, int caseIndex, int dir, int component, float* value) override;
    const float* getFieldResult(int field) override;
    int getNumWakeNodes() override;
    const float* getWakeNodes() override;
    int getNumWakePanels() override;
    int getSolverProblemPanel() override;
    int getWakePanelInfo(int panel, int* count, int* nodes, int* tePanels) override;
    int getWakePanelScaling(int panel, float* scaling) override;
    int getWakePanelStrength(int panel, int caseIndex, float* strength) override;
    int getPlaneCut(const float* origin, const float* dirH, const float* dirV, int field, const float** points,
                    const float** values, const int** curveStart, const int** closed, int* totalPoints,
                    int numComponents, const int* components) override;
    int getForceDistributionCurve(const float* dirU, const float* dirV, int numPoints, float* span, float* value,
                                  int caseIndex, int numComponents, const int* components) override;
    int getLiftDistributionCurve(const float* dirU, int numPoints, float* span, float* value, int caseIndex,
                                 int numComponents, const int* components) override;

    void clear() override;
    void clearNodes() override;
    void clearPanels() override;
    void clearCases() override;
    void clearPlaneCuts() override;
    void releaseMatrices() override;

    // ---- Messages (none throws) ----
    void info(const std::string& text) noexcept;
    void warn(const std::string& text) noexcept;
    void gauge(float fraction) noexcept;
    // Sends the code's description and `detail` as an error line; returns the code.
    int report(int code, const std::string& detail = std::string()) noexcept;

    // ---- Run control ----
    // Waits while paused; true when a stop was requested. Any thread.
    bool pollStop() noexcept;
    void setProgress(float fraction) noexcept { progress.store(fraction); }

    // ---- Internals shared by the analyses ----
    // Refuses a dense model that does not fit in free memory.
    int checkMemory(double bytes, const char* what);
    // The memory a run may use (bytes), negative when unknown.
    double freeMemory() const;
    void dropResults();
    int forceValue(int caseIndex, int dir, int component, int kind, float& value);

    // State
    VORAN::IVoranCallback* callback = nullptr;
    bool printGaugeline = false;
    Gaugeline gaugeline;
    std::atomic<float> progress{0.0f};
    std::atomic<int> runState{0};  // 0 running, 1 paused, 2 stop
    std::atomic<bool> running{false};
    int problemPanel = -1;

    Settings settings;
    SolverControl solverControl;
    std::vector<std::array<float, 3>> nodes;
    std::vector<PanelRecord> panels;
    std::vector<int> componentIds;
    std::unordered_map<int, int> componentIndexOf;
    std::vector<float> cases;  // 3 per case
    std::vector<float> panelVelocities;
    std::vector<float> transpirationNodes;

    std::unique_ptr<SteadyResults> steady;
    std::unique_ptr<AddedMassResults> addedMass;
    std::unique_ptr<TransientState> transient;
    std::unique_ptr<HarmonicResults> harmonic;
    std::vector<std::unique_ptr<PlaneCutBuffers>> planeCuts;
};

// Free memory in bytes (MemAvailable), or a negative value when unknown.
double availableMemory();

// Lamb's coefficients and the added-mass matrix about a point, from the
// unit-velocity potentials (exposed for the tests).
void addedMassMatrix(const AddedMassResults& r, const Vec3& point, int component, double out[36]);

}  // namespace voran
