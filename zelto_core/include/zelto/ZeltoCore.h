// ZeltoCore: the finite element solver library.
//
// The whole public surface: six exported functions in namespace ZELTO and the
// abstract solver interface IZelto, created by ZELTO::Create and destroyed by
// ZELTO::Delete. Only plain values cross this boundary (int, float, double,
// bool, const char*, pointers to caller-owned arrays, out-parameters and
// enumerations passed as int); no exception leaves the library. Model entities
// (materials, orientations, properties, nodes, elements) are numbered from 0 in
// the order in which they are added.
#pragma once

#if defined(_WIN32)
#if defined(ZELTO_CORE_BUILD)
#define ZELTO_API __declspec(dllexport)
#else
#define ZELTO_API __declspec(dllimport)
#endif
#else
#define ZELTO_API __attribute__((visibility("default")))
#endif

namespace ZELTO {

// Error codes; 0 is success. IZelto::getErrorDescription gives each code's text.
enum ZELTO_ERROR : int {
    ERR_NONE = 0,
    ERR_ZERO_OR_NEGATIVE_YOUNGS_MODULUS = 1,
    ERR_INCORRECT_POISSONS_RATIO = 2,
    ERR_ZERO_OR_NEGATIVE_DENSITY = 3,
    ERR_NEGATIVE_POINT_MASS = 4,
    ERR_MATERIAL_DOES_NOT_EXIST = 5,
    ERR_INSUFFICIENT_SECTION_COORDINATES = 6,
    ERR_SELF_INTERSECTING_SECTION = 7,
    ERR_SECTION_LOOP_NOT_CLOSED = 8,
    ERR_DEGENERATE_SECTION_LOOP = 9,
    ERR_HOLE_OUTSIDE_SECTION = 10,
    ERR_HOLE_INTERSECTS_SECTION = 11,
    ERR_HOLES_INTERSECT = 12,
    ERR_ZERO_OR_NEGATIVE_BEAM_AREA = 13,
    ERR_ZERO_OR_NEGATIVE_BEAM_INERTIA_Y = 14,
    ERR_ZERO_OR_NEGATIVE_BEAM_INERTIA_Z = 15,
    ERR_TOO_MANY_BEAM_STRESS_POINTS = 16,
    ERR_SECTION_TORSION_NOT_SOLVED = 17,
    ERR_ZERO_OR_NEGATIVE_SHELL_THICKNESS = 18,
    ERR_PROPERTY_DOES_NOT_EXIST = 19,
    ERR_BEAM_UP_VECTOR_COLLINEAR = 20,
    ERR_ELEMENT_ZERO_LENGTH = 21,
    ERR_ELEMENT_ZERO_AREA = 22,
    ERR_ELEMENT_ZERO_OR_NEGATIVE_VOLUME = 23,
    ERR_ELEMENT_FACE_DOES_NOT_EXIST = 24,
    ERR_ELEMENT_DOES_NOT_EXIST = 25,
    ERR_NODE_DOES_NOT_EXIST = 26,
    ERR_NODE_DOF_DOES_NOT_EXIST = 27,
    ERR_LOAD_CASE_DOES_NOT_EXIST = 28,
    ERR_MODE_DOES_NOT_EXIST = 29,
    ERR_NO_MATERIALS = 30,
    ERR_NO_PROPERTIES = 31,
    ERR_NO_ELEMENTS = 32,
    ERR_CONSTRAINT_NODE_DOES_NOT_EXIST = 33,
    ERR_NO_MPC_SLAVE_NODES = 34,
    ERR_NO_MPC_WEIGHTS = 35,
    ERR_CONSTRAINT_SLAVE_NODE_DOES_NOT_EXIST = 36,
    ERR_MASTER_NODE_IS_SLAVE = 37,
    ERR_NO_DEGREES_OF_FREEDOM = 38,
    ERR_NO_ANALYSIS_RUN = 39,
    ERR_SYSTEM_SOLVER_PROBLEM = 40,
    ERR_NOT_ENOUGH_MEMORY = 41,
    ERR_SINGULAR_MATRIX = 42,
    ERR_TOO_FEW_MODES_REQUESTED = 43,
    ERR_NO_EIGENVALUES_IN_INTERVAL = 44,
    ERR_ACTION_NOT_SUPPORTED = 45,
    ERR_INDEX_NOT_GIVEN = 46,
    ERR_NEGATIVE_FREQUENCY = 47,
    ERR_UPPER_FREQUENCY_NOT_ABOVE_LOWER = 48,
    ERR_UPPER_EIGENVALUE_NOT_ABOVE_LOWER = 49,
    ERR_INCORRECT_NUMBER_OF_MODES = 50,
    ERR_INCORRECT_STEP_SIZE = 51,
    ERR_INCORRECT_DAMPING_COEFFICIENT = 52,
    ERR_INCORRECT_DAMPING_FREQUENCY = 53,
    ERR_TRANSIENT_NOT_INITIALIZED = 54,
    ERR_ANALYSIS_NOT_RUN = 55,
    ERR_NODE_DEPENDENT_IN_SEVERAL_MPCS = 57,
    ERR_CIRCULAR_MPC_DEPENDENCY = 58,
    ERR_MPC_WEIGHT_SUM_NOT_POSITIVE = 59,
    ERR_EIGENSOLVER_MISSED_MODES = 60,
    ERR_NO_TRANSIENT_STEP_TO_REPEAT = 61,
    ERR_TRANSIENT_ALREADY_STARTED = 62,
    ERR_ORTHOTROPIC_NOT_ADMISSIBLE = 63,
    ERR_MATERIAL_ORIENTATION_INVALID = 64,
    ERR_MATERIAL_AXIS_NORMAL_TO_SHELL = 65,
    ERR_MATERIAL_ANGLE_INVALID = 66,
    ERR_TRANSIENT_SCHEME_INVALID = 67,
    ERR_EIGENMODE_NOT_CONVERGED = 68,
    ERR_VALUE_NOT_FINITE = 69,
    ERR_POINT_MASS_ROTATION_INVALID = 70,
    ERR_SECTION_CALCULATION_STOPPED = 71,
};

// Which analysis a result getter reads. NONE, where a getter accepts it, means
// the analysis run last.
enum ZELTO_ANALYSIS_TYPE : int {
    NONE = 0,
    NATURAL_FREQUENCIES = 1,
    LINEAR_STATIC = 2,
    LINEAR_BUCKLING = 3,
    TRANSIENT_RESPONSE = 4,
};

// Storage of the system matrices. ITERATIVE: the sparse storage, and the
// linear static analysis of a model of solid elements solved by the
// algebraic-multigrid preconditioned conjugate gradient method instead of a
// factorization (other models, and the analyses that need a factorization,
// run as SPARSE; a solution that does not converge falls back to SPARSE).
enum ZELTO_STORAGE_SYSTEM : int {
    SPARSE = 0,
    DENSE = 1,
    ITERATIVE = 2,
};

// How a face pressure is shared among the face's nodes.
enum PRESSURE_DISTRIBUTION_TYPE : int {
    EQUAL = 0,
    SHAPE_FUNCTION = 1,
};

// Time integration scheme of the transient response analysis.
enum ZELTO_TRANSIENT_SCHEME : int {
    THREE_LEVEL = 0,
    NEWMARK = 1,
};

// Constants of a beam cross-section, in section axes X (sideways) and Y
// (vertical), with the origin where the beam's element axis pierces the section.
struct BeamSectionProperties {
    double area;                // net area (outer loop minus holes)
    double centroid[2];         // x, y
    double inertiaX;            // integral of (y - cy)^2 dA
    double inertiaY;            // integral of (x - cx)^2 dA
    double inertiaXY;           // integral of (x - cx)(y - cy) dA
    double principalAngle;      // radians, -pi/4 .. pi/4, axis 1 along (cos, sin)
    double principalInertia1;   // second moment about principal axis 1
    double principalInertia2;   // second moment about principal axis 2
    double torsionConstant;     // Saint-Venant torsion constant J
    double shearCenter[2];      // x, y
};

// The caller's message sink. The solver never deletes it; a text is valid
// during the call only.
class IZeltoCallback {
public:
    virtual ~IZeltoCallback() {}
    // newLine true: one complete information line (an empty text is an empty
    // line). newLine false: progress-bar text to show in place.
    virtual void message(const char* text, bool newLine) = 0;
    // A notice after which the operation goes on.
    virtual void warning(const char* text) = 0;
    // A failure the operation reports; it returns the same code.
    virtual void error(const char* text) = 0;
};

// The solver. Only getProgress, requestStop, requestPause and requestResume may
// be called from another thread while an operation of the same solver runs.
class IZelto {
public:
    // Messages and errors
    virtual void setCallback(IZeltoCallback* callback, bool printGaugeline) = 0;
    virtual const char* getErrorDescription(int code) = 0;
    virtual void getProblemIndices(int* element, int* mpc1, int* mpc2) = 0;

    // Model definition
    virtual ZELTO_ERROR addMaterial(float E, float nu, float rho) = 0;
    virtual ZELTO_ERROR updateMaterial(int material, float E, float nu, float rho) = 0;
    virtual ZELTO_ERROR addOrthotropicMaterial(float E1, float E2, float E3, float nu12, float nu13,
                                               float nu23, float G12, float G13, float G23, float rho) = 0;
    virtual ZELTO_ERROR updateOrthotropicMaterial(int material, float E1, float E2, float E3, float nu12,
                                                  float nu13, float nu23, float G12, float G13, float G23,
                                                  float rho) = 0;
    virtual ZELTO_ERROR addMaterialOrientation(const float axis1[3], const float vectorInPlane12[3]) = 0;
    virtual ZELTO_ERROR setElementMaterialOrientation(int element, int orientation) = 0;
    virtual ZELTO_ERROR setElementMaterialAngle(int element, float angle) = 0;
    virtual ZELTO_ERROR addBeamProperty(int material, int numCoords, const float* coords) = 0;
    virtual ZELTO_ERROR addShellProperty(int material, float thickness) = 0;
    virtual void addSolidProperty(int material) = 0;
    virtual ZELTO_ERROR updateShellProperty(int property, int material, float thickness) = 0;
    virtual ZELTO_ERROR updateSolidProperty(int property, int material) = 0;
    virtual void addPointMassProperty(float mass, float Ixx, float Iyy, float Izz, float Ixy, float Ixz,
                                      float Iyz) = 0;
    virtual void storeNodes(int numNodes, const float* xyz) = 0;
    virtual void allocateNodes(int numNodes) = 0;
    virtual void addNode(const float xyz[3]) = 0;
    virtual void addBeamElement(int property, const int nodes[2], const float upVector[3]) = 0;
    virtual void addTriaElement(int property, const int nodes[3]) = 0;
    virtual void addQuadElement(int property, const int nodes[4]) = 0;
    virtual void addTetraElement(int property, const int nodes[4]) = 0;
    virtual void addHexaElement(int property, const int nodes[8]) = 0;
    virtual void addWedgeElement(int property, const int nodes[6]) = 0;
    virtual void addPointMassElement(int property, int node, const float* rotation) = 0;
    virtual int getNumDofs() = 0;
    virtual ZELTO_ERROR addConstraint(int node, int dof) = 0;
    virtual ZELTO_ERROR addRigidMpc(int masterNode, const int* slaveNodes, int numSlaves, bool tieRotations) = 0;
    virtual ZELTO_ERROR addAverageMpc(int masterNode, const int* slaveNodes, int numSlaves,
                                      const double* weights) = 0;
    virtual ZELTO_ERROR addForce(int node, int dof, float value, int loadCase) = 0;
    virtual ZELTO_ERROR addPressure(int element, int face, float value, int loadCase) = 0;
    virtual ZELTO_ERROR addUnaveragedPressure(int element, int face, float value) = 0;
    virtual ZELTO_ERROR addGravity(float gx, float gy, float gz, int loadCase) = 0;
    virtual int getNumLoadCases() = 0;
    virtual void setStorageSystem(ZELTO_STORAGE_SYSTEM storage) = 0;
    virtual void setPressureDistributionType(PRESSURE_DISTRIBUTION_TYPE type) = 0;

    // Natural frequencies options
    virtual ZELTO_ERROR setNfaNumModes(int numModes) = 0;
    virtual int getNfaNumModes() = 0;
    virtual ZELTO_ERROR setNfaLowerFreq(double hz) = 0;
    virtual double getNfaLowerFreq() = 0;
    virtual ZELTO_ERROR setNfaUpperFreq(double hz) = 0;
    virtual double getNfaUpperFreq() = 0;

    // Linear buckling options
    virtual ZELTO_ERROR setLbaNumModes(int numModes) = 0;
    virtual int getLbaNumModes() = 0;
    virtual ZELTO_ERROR setLbaLowerEigenvalue(double value) = 0;
    virtual double getLbaLowerEigenvalue() = 0;
    virtual ZELTO_ERROR setLbaUpperEigenvalue(double value) = 0;
    virtual double getLbaUpperEigenvalue() = 0;
    virtual void setLbaPressureLoadStiffness(bool include) = 0;
    virtual bool getLbaPressureLoadStiffness() = 0;

    // Transient response options
    virtual ZELTO_ERROR setStepSize(float seconds) = 0;
    virtual float getStepSize() = 0;
    virtual ZELTO_ERROR setStructuralDampingCoefficient(float G) = 0;
    virtual float getStructuralDampingCoefficient() = 0;
    virtual ZELTO_ERROR setStructuralDampingConversionFrequency(float hz) = 0;
    virtual float getStructuralDampingConversionFrequency() = 0;
    virtual ZELTO_ERROR setTransientScheme(ZELTO_TRANSIENT_SCHEME scheme, float spectralRadius) = 0;
    virtual ZELTO_TRANSIENT_SCHEME getTransientScheme() = 0;
    virtual float getTransientSpectralRadius() = 0;

    // Analyses
    virtual ZELTO_ERROR runLinearStatic() = 0;
    virtual ZELTO_ERROR runNaturalFrequenciesAnalysis() = 0;
    virtual ZELTO_ERROR runLinearBucklingAnalysis() = 0;
    virtual ZELTO_ERROR initializeTransientResponse() = 0;
    virtual ZELTO_ERROR runTransientResponseStep() = 0;
    virtual ZELTO_ERROR repeatTransientResponseStep() = 0;
    virtual ZELTO_ERROR startTransientResponseFromEquilibrium() = 0;

    // Run control (safe from any thread)
    virtual float getProgress() = 0;
    virtual void requestStop() = 0;
    virtual void requestPause() = 0;
    virtual void requestResume() = 0;
    // Whether the last run, transient step or transient start ended at a stop
    // request (it then returned 0 without its results). Read it on the thread
    // that ran the analysis, after the run returned.
    virtual bool wasStopped() = 0;

    // Results
    virtual ZELTO_ERROR getDisplacementValue(int node, int dof, int caseOrMode, float* value,
                                             ZELTO_ANALYSIS_TYPE type) = 0;
    virtual ZELTO_ERROR getVelocityValue(int node, int dof, float* value) = 0;
    virtual ZELTO_ERROR getNumModes(int* numModes, ZELTO_ANALYSIS_TYPE type) = 0;
    virtual ZELTO_ERROR getEigenvalue(int mode, float* value, ZELTO_ANALYSIS_TYPE type) = 0;
    virtual ZELTO_ERROR getFrequency(int mode, float* value, ZELTO_ANALYSIS_TYPE type) = 0;
    virtual ZELTO_ERROR getEigenvectorValue(int node, int dof, int mode, float* value,
                                            ZELTO_ANALYSIS_TYPE type) = 0;
    virtual int getNumSteps() = 0;
    virtual ZELTO_ERROR getVonMisesStress(int element, int caseOrMode, float* value, ZELTO_ANALYSIS_TYPE type) = 0;
    virtual int getNumStressPoints(int element) = 0;
    virtual ZELTO_ERROR getStressAtPoints(int element, int caseOrMode, bool atNodes, float* values,
                                          ZELTO_ANALYSIS_TYPE type) = 0;

    // Clearing
    virtual void clearMaterials() = 0;
    virtual void clearMaterialOrientations() = 0;
    virtual void clearProperties() = 0;
    virtual void clearNodes() = 0;
    virtual void clearElements() = 0;
    virtual void clearConstraints() = 0;
    virtual void clearMpcs() = 0;
    virtual void clearLoad() = 0;
    // Gives back the memory of the assembled system matrices, their pattern
    // and the factorization; the model, the settings and the results stay
    // readable. The next analysis assembles and factorizes again.
    virtual void releaseMatrices() = 0;

    virtual ~IZelto() {}
};

// Creates a solver with every default set.
ZELTO_API IZelto* Create();
// Destroys a solver made by Create; null is ignored.
ZELTO_API void Delete(IZelto* solver);
// Version and subversion of the library ("0" and "0").
ZELTO_API const char* getZeltoCoreVersion();
ZELTO_API const char* getZeltoCoreSubversion();
// Writes the build date as "YYYYMMDD" and a terminating zero; buffer holds >= 9 bytes.
ZELTO_API void getZeltoCoreBuildDate(char* buffer);
// Bytes of memory the process can still take, as the factorization judges
// it before it refuses a factor: the least of the machine's available memory,
// what the process's control group leaves and what its address-space limit
// leaves; 0 when the system does not tell.
ZELTO_API double getAvailableMemory();
// Constants of the beam cross-section outlined by numCoords floats x0, y0, x1, y1, ...
// (the outer loop, then the holes, each closed by repeating its first point).
// On success fills `out`; on failure leaves it unchanged.
ZELTO_API ZELTO_ERROR calculateBeamSectionProperties(int numCoords, const float* coords, BeamSectionProperties& out);
// The same, asking keepGoing(context) now and then (from the calculating
// thread) whether to go on: when it answers false the calculation stops and
// returns ERR_SECTION_CALCULATION_STOPPED, leaving `out` unchanged.
ZELTO_API ZELTO_ERROR calculateBeamSectionProperties(int numCoords, const float* coords, BeamSectionProperties& out,
                                                     bool (*keepGoing)(void* context), void* context);

}  // namespace ZELTO
