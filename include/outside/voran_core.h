// VoranCore: the panel-method library (steady, transient and harmonic
// potential flow, added mass, and the p-k flutter solution).
//
// The whole public surface: the exported functions in namespace VORAN and the
// abstract solver interface IVoran, created by VORAN::Create and destroyed by
// VORAN::Delete. Only plain values cross this boundary (int, float, double,
// bool, const char*, pointers to caller-owned arrays, out-parameters and
// enumerations passed as int); no exception leaves the library.
//
// Conventions:
// - Fallible operations return an int code, 0 for success; getErrorDescription
//   gives a static text that the caller never frees.
// - Nodes, panels and flow cases are numbered from 0 in the order added.
// - Scalars and coordinates are float; input arrays are a count and contiguous
//   float or int data, copied during the call.
// - Results come as values, in caller buffers, or as pointers to data that the
//   library keeps (valid until the next call that changes them); the caller
//   copies them at once and never frees them.
// - Angles are in radians. Units are the caller's, as long as they are
//   consistent (the defaults of density and reference pressure are SI).
// - A panel's normal (right-hand rule over its nodes) points into the flow,
//   out of a closed body. A positive panel pressure presses against that
//   normal, so the panel's force is -p * n * area.
// - Only getProgress, requestStop, requestPause and requestResume may be called
//   from another thread while an analysis of the same object runs.
#pragma once

#if defined(_WIN32)
#if defined(VORAN_CORE_BUILD)
#define VORAN_API __declspec(dllexport)
#else
#define VORAN_API __declspec(dllimport)
#endif
#else
#define VORAN_API __attribute__((visibility("default")))
#endif

namespace VORAN {

// Error codes; 0 is success. IVoran::getErrorDescription gives each code's text.
enum VORAN_ERROR : int {
    ERR_NONE = 0,
    ERR_NEGATIVE_COUNT = 1,
    ERR_MISSING_DATA = 2,
    ERR_NODE_NOT_FINITE = 3,
    ERR_INVALID_PANEL_TYPE = 4,
    ERR_PANEL_NODE_DOES_NOT_EXIST = 5,
    ERR_FAR_FIELD_OUT_OF_RANGE = 6,
    ERR_COLLOCATION_DEPTH_OUT_OF_RANGE = 7,
    ERR_NEIGHBORING_ANGLE_OUT_OF_RANGE = 8,
    ERR_TIME_STEP_OUT_OF_RANGE = 9,
    ERR_INVALID_SINGULARITY_TYPE = 10,
    ERR_INVALID_CURVATURE_TYPE = 11,
    ERR_DENSITY_OUT_OF_RANGE = 12,
    ERR_MACH_OUT_OF_RANGE = 13,
    ERR_REFERENCE_PRESSURE_OUT_OF_RANGE = 14,
    ERR_REFERENCE_VALUE_OUT_OF_RANGE = 15,
    ERR_WAKE_ANGLE_OUT_OF_RANGE = 16,
    ERR_NON_MANIFOLD_EDGES = 17,
    ERR_WAKE_LENGTH_OUT_OF_RANGE = 18,
    ERR_WAKE_ROWS_OUT_OF_RANGE = 19,
    ERR_INVALID_WAKE_PROPAGATION = 20,
    ERR_INVALID_WAKE_DIRECTION = 21,
    ERR_INVALID_TRANSIENT_GEOMETRY = 22,
    ERR_WAKE_PROP_ANGLE_OUT_OF_RANGE = 23,
    ERR_WAKE_PROP_MIN_SCALING_OUT_OF_RANGE = 24,
    ERR_NO_PANELS = 25,
    ERR_NO_CASES = 26,
    ERR_INVALID_FLOW_CASE = 27,
    ERR_FREE_STREAM_WAKE_NEEDS_ONE_CASE = 28,
    ERR_SINGULAR_SYSTEM = 29,
    ERR_NOT_ENOUGH_MEMORY = 30,
    ERR_STOPPED = 31,
    ERR_ANALYSIS_RUNNING = 32,
    ERR_NO_RESULTS = 33,
    ERR_INDEX_OUT_OF_RANGE = 34,
    ERR_NOT_AVAILABLE = 35,
    ERR_NO_VOLUME = 36,
    ERR_INTERNAL = 37,
    ERR_ONE_FLOW_CASE_NEEDED = 38,
    ERR_NO_TRANSIENT_ANALYSIS = 39,
    ERR_FROZEN_GEOMETRY_SETTINGS = 40,
    // Reduced frequencies missing, negative or repeated, or a reference
    // semichord that is not positive (flutter and harmonic analysis).
    ERR_FLUTTER_REDUCED_FREQUENCIES = 41,
    ERR_NODE_COUNT_MISMATCH = 42,
    // No modes, or airspeeds that are not positive and increasing.
    ERR_FLUTTER_MODES_OR_SPEEDS = 43,
    ERR_COUNT_ABOVE_LIMIT = 44,
    // Singular mass matrix, values that are not finite, or the eigenvalue
    // solver failed.
    ERR_FLUTTER_SOLUTION_FAILED = 45,
    ERR_TRANSPIRATION_NEEDS_SOURCE_DIPOLE = 46,
    ERR_NO_MODES = 47,
    // A result that the calculation requests of the run held did not ask for.
    ERR_RESULT_NOT_REQUESTED = 48,
};

// Limits of the counts the library takes (ERR_COUNT_ABOVE_LIMIT beyond them).
constexpr int kMaxFlutterModes = 200;          // solveFlutterPk, findFlutterPoints
constexpr int kMaxFlutterSpeeds = 20000;       // solveFlutterPk, findFlutterPoints
constexpr int kMaxReducedFrequencies = 1000;   // solveFlutterPk, runHarmonicAnalysis
constexpr int kMaxHarmonicModes = 500;         // runHarmonicAnalysis
constexpr int kMaxTransientWakeRows = 10000;   // getNumWakeRowsTrans at initializeTransientAnalysis

// Panel geometry types (addBodyPanel).
enum class PANEL_TYPE : int { QUAD = 0, TRIA = 1 };

// Singularities of the steady analysis. SOURCE_DIPOLE: constant sources and
// doublets with the inner Dirichlet condition on closed bodies (open surfaces
// in the model are thin doublet sheets). DIPOLE: doublets only, with the flow
// tangency (Neumann) condition on every panel.
enum class SingularityTypes : int { SOURCE_DIPOLE = 0, DIPOLE = 1 };

// Curvature correction of the surface velocities (see DESIGN.md).
enum class CurvatureTypes : int { OFF = 0, ON = 1 };

// Wake strength propagation along the wake (see DESIGN.md).
enum class WakePropagation : int { OFF = 0, NEIGHBORS_ONLY = 1, CONSTANT = 2, LINEAR = 3, PARABOLIC = 4 };

// Direction of the steady wake: FLAT along the body x axis for every flow
// case; FREE_STREAM along the free stream of the only flow case, projected on
// the x-z plane.
enum class WakeDirection : int { FLAT = 0, FREE_STREAM = 1 };

// Geometry of the transient analysis.
enum class TransientGeometry : int { MOVING = 0, FROZEN = 1 };

// What is calculated after solving, bit flags combined with |.
enum class CalculationRequests : int {
    COEF = 1,   // force and moment coefficients
    FORC = 2,   // forces and moments
    PRES = 4,   // pressure coefficient field
    PSTA = 8,   // static pressure field
    PDYN = 16,  // dynamic pressure field
    PMAN = 32,  // manometer pressure field
    TFOR = 64,  // Trefftz-plane forces
    TCOE = 128, // Trefftz-plane force coefficients
};

// Field results, one value per panel and flow case (getFieldResult).
enum class FIELD_RESULTS_TYPE : int {
    DBLT = 0,  // doublet strength (perturbation potential jump)
    SORC = 1,  // source strength
    VMAG = 2,  // velocity magnitude
    VELX = 3,
    VELY = 4,
    VELZ = 5,
    VSQR = 6,  // squared velocity
    PRES = 7,  // pressure coefficient
    PSTA = 8,  // static pressure
    PDYN = 9,  // dynamic pressure
    PMAN = 10, // manometer pressure (static pressure minus reference pressure)
    PUNS = 11, // unsteady part of the manometer pressure (transient analysis)
};

// The caller's message sink. The library never deletes it; a text is valid
// during the call only. Messages come on the thread that runs the operation.
class IVoranCallback {
public:
    virtual ~IVoranCallback() {}
    // newLine true: one complete information line. newLine false: progress-bar
    // text to show in place (sent only when printGaugeline was set).
    virtual void message(const char* text, bool newLine) = 0;
    // A notice after which the operation goes on.
    virtual void warning(const char* text) = 0;
    // A failure the operation reports; it returns its code.
    virtual void error(const char* text) = 0;
};

// The panel-method solver.
class IVoran {
public:
    // ---- Messages ----------------------------------------------------------
    // Keeps the pointer until replaced; null removes it (nothing is sent then).
    virtual void setCallback(IVoranCallback* callback, bool printGaugeline) = 0;
    virtual const char* getErrorDescription(int code) = 0;

    // ---- Model input -------------------------------------------------------
    // Capacity hints.
    virtual int allocateNodes(int numNodes) = 0;
    virtual int addNode(const float* xyz) = 0;
    // Replaces all nodes (nodes used by no panel are allowed).
    virtual int storeNodes(int numNodes, const float* xyz) = 0;
    // Deformed shape for the transient transpiration condition: the panels
    // stay, their normals turned to first order by the shape's displacement
    // enter the boundary condition (linear in the motion).
    // Only after initializeTransientAnalysis, with source and dipole
    // singularities, and with as many nodes as the model has; storeNodes
    // drops it.
    virtual int storeTranspirationNodes(int numNodes, const float* xyz) = 0;
    virtual int allocatePanels(int numPanels) = 0;
    // panelType: PANEL_TYPE; nodes: 4 (QUAD) or 3 (TRIA) node indices in the
    // order whose right-hand normal points into the flow; component: any int
    // that names the part of the body the panel belongs to.
    virtual int addBodyPanel(int panelType, const int* nodes, int component) = 0;
    // Distinct component IDs among the panels; index i is the i-th ID in the
    // order of first appearance.
    virtual int getNumComponents() = 0;
    virtual bool hasComponent(int component) = 0;

    // ---- Solver settings ---------------------------------------------------
    // Distance, in panel sizes, beyond which a panel acts as a point singularity.
    virtual int setFarField(float farField) = 0;
    virtual float getFarField() = 0;
    // Depth of the Dirichlet collocation points inside the body (length).
    virtual int setCollDepth(float collDepth) = 0;
    virtual float getCollDepth() = 0;
    // Panels whose normals turn by more than this angle are not neighbours
    // when surface velocities are calculated.
    virtual int setNeighboringAngle(float angle) = 0;
    virtual float getNeighboringAngle() = 0;
    virtual int setTimeStep(float timeStep) = 0;
    virtual float getTimeStep() = 0;
    virtual int setSingularity(int singularityType) = 0;
    virtual int getSingularity() = 0;
    virtual int setCurvature(int curvatureType) = 0;
    virtual int getCurvature() = 0;
    virtual int setDensity(float density) = 0;
    virtual float getDensity() = 0;
    virtual int setMach(float mach) = 0;
    virtual float getMach() = 0;
    virtual int setRefPressure(float pressure) = 0;
    virtual float getRefPressure() = 0;

    // ---- Reference values, calculation requests, wake ----------------------
    virtual int setArea(float area) = 0;
    virtual float getArea() = 0;
    virtual int setSpan(float span) = 0;
    virtual float getSpan() = 0;
    virtual int setMac(float mac) = 0;
    virtual float getMac() = 0;
    virtual void setOrigin(float x, float y, float z) = 0;
    virtual const float* getOrigin() = 0;
    virtual void setCalculationRequests(int requests) = 0;
    virtual int getCalculationRequests() = 0;
    virtual void clearCalculationRequests() = 0;
    virtual void setWakeRequest(bool request) = 0;
    virtual bool getWakeRequest() = 0;
    // Convex edges whose wedge angle is below this angle shed a wake.
    virtual int setWakeAngle(float angle) = 0;
    virtual float getWakeAngle() = 0;
    // Steady wake length; 0 is automatic (20 times the body's largest extent).
    virtual int setWakeLength(float length) = 0;
    virtual float getWakeLength() = 0;
    virtual int setNumWakeRows(int numRows) = 0;
    virtual int getNumWakeRowsSteady() = 0;
    virtual int getNumWakeRowsTrans() = 0;
    virtual int setWakePropagation(int propagation) = 0;
    virtual int getWakePropagation() = 0;
    virtual int setWakeDirection(int direction) = 0;
    virtual int getWakeDirection() = 0;
    virtual void setWakeRelaxation(bool relaxation) = 0;
    virtual bool getWakeRelaxation() = 0;
    virtual void setTransientSteadyStart(bool steadyStart) = 0;
    virtual bool getTransientSteadyStart() = 0;
    virtual int setTransientGeometry(int geometry) = 0;
    virtual int getTransientGeometry() = 0;
    virtual int setWakePropAngle(float angle) = 0;
    virtual float getWakePropAngle() = 0;
    virtual int setWakePropMinScaling(float minScaling) = 0;
    virtual float getWakePropMinScaling() = 0;

    // ---- Flow cases and runs -----------------------------------------------
    virtual int addCaseInBodyCs(float vx, float vy, float vz) = 0;
    // Body components: V (cos a cos b, sin b, sin a cos b).
    virtual int addCaseInAeroCs(float airspeed, float alfa, float beta) = 0;
    virtual int getNumCases() = 0;
    // numCases rows of (vx, vy, vz) in body axes, or null when there is none.
    virtual const float* getCases() = 0;
    // Every flow case with one factorisation.
    virtual int runSteadyStateAnalysis() = 0;
    // The transient analysis of the one flow case (exactly one), time step
    // getTimeStep: the impulsive start (no wake yet) or, with the steady
    // start, the steady flow with the whole wake. Always starts afresh.
    virtual int initializeTransientAnalysis() = 0;
    // One time step: moves the wake, moves the panels (MOVING geometry) to
    // the nodes given since, sheds a wake row and solves. A failed step ends
    // the analysis.
    virtual int runTransientAnalysisStep() = 0;
    // Solves the last step (or the initialization) again with the panel
    // velocities and transpiration shape held now; the step's state stays, so
    // that with nothing changed the results are the same to the last bit.
    virtual int resolveTransientAnalysisStep() = 0;
    // numPanels rows of (vx, vy, vz): replaces the panels' motion velocities.
    virtual int addPanelVelocities(const float* velocities) = 0;

    // ---- Added mass and harmonic analyses ----------------------------------
    virtual int runAddedMassAnalysis() = 0;
    // out: 36 floats, row i the motion (u, v, w, p, q, r), column j the force
    // (j < 3) or moment (j >= 3) against its unit acceleration. point: the
    // point the rotations are about (null: the origin, setOrigin). component:
    // -1 the whole body, else a component index (0 .. getNumComponents()-1).
    virtual int getAddedMass(float* out, const float* point, int component) = 0;
    // k1, k2, k3, k4', k5', k6' of the whole body at its centre of volume.
    virtual int getAddedMassCoefficients(float* out) = 0;
    // One value per panel (pressure per unit acceleration of the motion), or
    // null when there are no results for the panels held now.
    virtual const float* getAddedMassPressure(int motion) = 0;
    // The body oscillating in each mode with unit amplitude at each reduced
    // frequency k = omega b / V (V the airspeed of the one flow case), the
    // panels where they are. modeShapes: numModes x numNodes x 3 (numNodes
    // must be the model's); panelWeights: one per panel, or null for 1.
    virtual int runHarmonicAnalysis(int numModes, int numNodes, const float* modeShapes, int numFrequencies,
                                    const float* reducedFrequencies, float refSemichord,
                                    const float* panelWeights) = 0;
    // numModes x numModes values each, [i * numModes + j]: the work of mode
    // j's pressure through mode i's displacements over the dynamic pressure;
    // real part in phase with the displacement, imaginary with the velocity.
    virtual int getGeneralizedAeroForces(int frequency, float* real, float* imaginary) = 0;
    // One value per panel: the manometer pressure over the dynamic pressure
    // (the jump on open surfaces) per unit of the mode.
    virtual int getHarmonicPressure(int frequency, int mode, float* real, float* imaginary) = 0;
    virtual float getDisplacedVolume() = 0;
    virtual int getCenterOfVolume(float* out) = 0;

    // ---- Run control (any thread) ------------------------------------------
    virtual float getProgress() = 0;
    virtual void requestStop() = 0;
    virtual void requestPause() = 0;
    virtual void requestResume() = 0;

    // ---- Steady results ----------------------------------------------------
    // component: -1 all panels, else a component ID given to addBodyPanel.
    // Aero axes: 0 drag (along the free stream), 1 side, 2 lift.
    virtual float getAeroForce(int caseIndex, int dir, int component) = 0;
    virtual float getBodyForce(int caseIndex, int dir, int component) = 0;
    // About the origin (setOrigin), body axes.
    virtual float getMoment(int caseIndex, int dir, int component) = 0;
    virtual float getAeroForceCoef(int caseIndex, int dir, int component) = 0;
    virtual float getBodyForceCoef(int caseIndex, int dir, int component) = 0;
    // 0 roll (over span), 1 pitch (over MAC), 2 yaw (over span).
    virtual float getMomentCoef(int caseIndex, int dir, int component) = 0;
    virtual float getTrefftzForce(int caseIndex, int dir, int component) = 0;
    virtual float getTrefftzForceCoef(int caseIndex, int dir, int component) = 0;
    // One of the eight loads above with the reason when there is none:
    // quantity 0 aero force, 1 body force, 2 moment, 3 aero coefficient,
    // 4 body coefficient, 5 moment coefficient, 6 Trefftz force, 7 Trefftz
    // coefficient. ERR_NO_RESULTS when no steady solution is held,
    // ERR_RESULT_NOT_REQUESTED when its request (FORC, COEF, TFOR, TCOE) was
    // not set for it, ERR_INDEX_OUT_OF_RANGE for a case, direction,
    // component or quantity that it does not have; value is 0 then.
    virtual int getLoadResult(int quantity, int caseIndex, int dir, int component, float* value) = 0;
    // DBLT and SORC panel by panel (p * numCases + c), the others case by case
    // (c * numPanels + p); null when the field was not calculated.
    virtual const float* getFieldResult(int field) = 0;
    virtual int getNumWakeNodes() = 0;
    virtual const float* getWakeNodes() = 0;
    virtual int getNumWakePanels() = 0;
    // The body panel at which the last system solve broke down, -1 when none.
    virtual int getSolverProblemPanel() = 0;
    // nodes: up to 4 wake node indices; tePanels: the body panels on the
    // positive and negative side of the wake panel at its trailing edge (-1
    // when none).
    virtual int getWakePanelInfo(int panel, int* count, int* nodes, int* tePanels) = 0;
    virtual int getWakePanelScaling(int panel, float* scaling) = 0;
    virtual int getWakePanelStrength(int panel, int caseIndex, float* strength) = 0;
    // Cuts the panels (of the given component IDs, all when none) with the
    // plane through origin spanned by dirH and dirV, and evaluates a field of
    // case 0, averaged to the nodes, along the cut. Returns the number of
    // curves; the five outputs stay valid until the plane cuts are cleared
    // (clearPlaneCuts, clear, or the next steady analysis).
    virtual int getPlaneCut(const float* origin, const float* dirH, const float* dirV, int field,
                            const float** points, const float** values, const int** curveStart,
                            const int** closed, int* totalPoints, int numComponents, const int* components) = 0;
    // Force per unit length along dirU, the force's component along dirV.
    virtual int getForceDistributionCurve(const float* dirU, const float* dirV, int numPoints, float* span,
                                          float* value, int caseIndex, int numComponents,
                                          const int* components) = 0;
    virtual int getLiftDistributionCurve(const float* dirU, int numPoints, float* span, float* value,
                                         int caseIndex, int numComponents, const int* components) = 0;

    // ---- Clear -------------------------------------------------------------
    virtual void clear() = 0;
    virtual void clearNodes() = 0;
    virtual void clearPanels() = 0;
    virtual void clearCases() = 0;
    virtual void clearPlaneCuts() = 0;
    // Gives back the memory of the influence matrices, their factorization
    // and the wake of a transient analysis; the model, the settings and the
    // results of the last analyses stay readable. A transient analysis goes
    // on only after initializeTransientAnalysis again. Not while a run is on.
    virtual void releaseMatrices() = 0;

protected:
    ~IVoran() = default;
};

// A new solver with the defaults, or null when it cannot be made.
VORAN_API IVoran* Create();
// Destroys a solver made by Create (null is allowed).
VORAN_API void Delete(IVoran* solver);

VORAN_API const char* getVoranCoreVersion();
VORAN_API const char* getVoranCoreSubversion();
// Writes "YYYYMMDD" and a terminator into 9 chars.
VORAN_API void getVoranCoreBuildDate(char* buffer);

// p-k flutter solution of a generalized aeroelastic system; row-major arrays.
// For each speed and mode the root p of
// [M p^2 + (B + g_s K / omega - q b / (V k) Q_I(k)) p + K - q Q_R(k)] x = 0,
// q = density V^2 / 2, Q interpolated at the root's own k = Im(p) b / V.
// Output mode j is the branch that starts at the structure's j-th mode (by
// frequency), followed by its eigenvector. damping: g = 2 Re(p) / Im(p), or
// for a root that does not oscillate (frequency 0) 2 Re(p) b / V; negative
// damped. frequencies in Hz; eigenvectors (speed, mode, component), largest
// component 1. damping (B) may be null. Returns 0, 43 (no modes, speeds not
// positive and increasing), 41 (reduced frequencies missing, negative or
// repeated, semichord not positive), 44 (counts above the limits), 12, 2 or
// 45 (singular mass, values not finite, eigenvalue solver failure).
VORAN_API int solveFlutterPk(int n, const double* mass, const double* stiffness, const double* damping,
                             double structuralDamping, int numFrequencies, const double* reducedFrequencies,
                             const double* forcesReal, const double* forcesImaginary, double refSemichord,
                             double density, int numSpeeds, const double* speeds, double* dampingOut,
                             double* frequenciesOut, double* vectorsReal, double* vectorsImaginary);

// Zero crossings of the damping from below, speed and frequency interpolated
// linearly (frequency 0, a divergence, when the root does not oscillate
// above the crossing), ordered by speed. Returns the number of points
// (capacity 0 with null outputs only counts; a capacity fills at most that
// many), or a negated VORAN_ERROR code.
VORAN_API int findFlutterPoints(int n, int numSpeeds, const double* speeds, const double* damping,
                                const double* frequencies, int capacity, double* pointSpeeds,
                                double* pointFrequencies, int* pointModes);

}  // namespace VORAN

using VORAN::IVoran;
using VORAN::IVoranCallback;
