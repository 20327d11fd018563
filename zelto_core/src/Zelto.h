// The solver object behind IZelto.
//
// Each group of operations lives in its own source file; this header holds the
// object's whole state. Every public entry point runs its body through
// Zelto::guarded so that no exception crosses the library boundary.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "DenseMatrix.h"
#include "elements/Elem.h"
#include "outside/gaugeline.h"
#include "outside/mathlib.h"
#include "outside/timer.h"
#include "zelto/ZeltoCore.h"

namespace ZELTO {

// Run state of an analysis (Zelto::runState).
enum RunState : int { RUN_STATE_STOP = -1, RUN_STATE_RUNNING = 0, RUN_STATE_PAUSED = 1 };

// The static text of an error code ("Unknown error code" for any other value).
const char* errorDescription(int code) noexcept;

// Writes "YYYYMMDD" and a terminating zero for a compiler date of the form
// "Mmm dd yyyy" (day padded with a blank) into buffer (>= 9 bytes).
void formatBuildDate(const char* compilerDate, char* buffer) noexcept;

// One material of the solver's table.
struct MaterialRecord {
    std::uint8_t kind = 0;  // 0 isotropic, 1 orthotropic
    float E1 = 0, E2 = 0, E3 = 0, nu12 = 0, nu13 = 0, nu23 = 0, G12 = 0, G13 = 0, G23 = 0;
    float E = 0;
    float nu = 0;
    float G = 0;
    float rho = 0;
    double elasticity[36] = {};   // 3D stiffness, order 11, 22, 33, 23, 13, 12
    double planeStress[9] = {};   // isotropic plane stress, order 11, 22, 12
    double compliance[36] = {};   // orthotropic compliance, same order as elasticity
};

// A term of an equation list: a nodal DOF index (node * 6 + DOF) in the raw
// dependency lists of the numbering, an equation number in
// Zelto::dependencyEquations.
struct DependencyTerm {
    int index;
    double coefficient;
};

// One multi-point constraint.
struct MpcRecord {
    std::uint8_t kind = 0;  // 0 rigid, 1 average
    int master = -1;
    bool tieRotations = true;
    std::vector<int> slaves;
    std::vector<double> weights;  // average MPC; empty means equal weights
};

struct NodalForce {
    int node;
    int dof;
    float value;
    int loadCase;
};

struct FacePressure {
    int element;
    int face;
    float value;
    int loadCase;
};

struct GravityLoad {
    float gx, gy, gz;
    int loadCase;
};

class Zelto final : public IZelto {
public:
    Zelto();
    ~Zelto() override;
    Zelto(const Zelto&) = delete;
    Zelto& operator=(const Zelto&) = delete;

    // ---- IZelto -----------------------------------------------------------
    void setCallback(IZeltoCallback* callback, bool printGaugeline) override;
    const char* getErrorDescription(int code) override;
    void getProblemIndices(int* element, int* mpc1, int* mpc2) override;

    ZELTO_ERROR addMaterial(float E, float nu, float rho) override;
    ZELTO_ERROR updateMaterial(int material, float E, float nu, float rho) override;
    ZELTO_ERROR addOrthotropicMaterial(float E1, float E2, float E3, float nu12, float nu13, float nu23, float G12,
                                       float G13, float G23, float rho) override;
    ZELTO_ERROR updateOrthotropicMaterial(int material, float E1, float E2, float E3, float nu12, float nu13,
                                          float nu23, float G12, float G13, float G23, float rho) override;
    ZELTO_ERROR addMaterialOrientation(const float axis1[3], const float vectorInPlane12[3]) override;
    ZELTO_ERROR setElementMaterialOrientation(int element, int orientation) override;
    ZELTO_ERROR setElementMaterialAngle(int element, float angle) override;
    ZELTO_ERROR addBeamProperty(int material, int numCoords, const float* coords) override;
    ZELTO_ERROR addShellProperty(int material, float thickness) override;
    void addSolidProperty(int material) override;
    ZELTO_ERROR updateShellProperty(int property, int material, float thickness) override;
    ZELTO_ERROR updateSolidProperty(int property, int material) override;
    void addPointMassProperty(float mass, float Ixx, float Iyy, float Izz, float Ixy, float Ixz, float Iyz) override;
    void storeNodes(int numNodes, const float* xyz) override;
    void allocateNodes(int numNodes) override;
    void addNode(const float xyz[3]) override;
    void addBeamElement(int property, const int nodes[2], const float upVector[3]) override;
    void addTriaElement(int property, const int nodes[3]) override;
    void addQuadElement(int property, const int nodes[4]) override;
    void addTetraElement(int property, const int nodes[4]) override;
    void addHexaElement(int property, const int nodes[8]) override;
    void addWedgeElement(int property, const int nodes[6]) override;
    void addPointMassElement(int property, int node, const float* rotation) override;
    int getNumDofs() override;
    ZELTO_ERROR addConstraint(int node, int dof) override;
    ZELTO_ERROR addRigidMpc(int masterNode, const int* slaveNodes, int numSlaves, bool tieRotations) override;
    ZELTO_ERROR addAverageMpc(int masterNode, const int* slaveNodes, int numSlaves, const double* weights) override;
    ZELTO_ERROR addForce(int node, int dof, float value, int loadCase) override;
    ZELTO_ERROR addPressure(int element, int face, float value, int loadCase) override;
    ZELTO_ERROR addUnaveragedPressure(int element, int face, float value) override;
    ZELTO_ERROR addGravity(float gx, float gy, float gz, int loadCase) override;
    int getNumLoadCases() override;
    void setStorageSystem(ZELTO_STORAGE_SYSTEM storage) override;
    void setPressureDistributionType(PRESSURE_DISTRIBUTION_TYPE type) override;

    ZELTO_ERROR setNfaNumModes(int numModes) override;
    int getNfaNumModes() override;
    ZELTO_ERROR setNfaLowerFreq(double hz) override;
    double getNfaLowerFreq() override;
    ZELTO_ERROR setNfaUpperFreq(double hz) override;
    double getNfaUpperFreq() override;

    ZELTO_ERROR setLbaNumModes(int numModes) override;
    int getLbaNumModes() override;
    ZELTO_ERROR setLbaLowerEigenvalue(double value) override;
    double getLbaLowerEigenvalue() override;
    ZELTO_ERROR setLbaUpperEigenvalue(double value) override;
    double getLbaUpperEigenvalue() override;
    void setLbaPressureLoadStiffness(bool include) override;
    bool getLbaPressureLoadStiffness() override;

    ZELTO_ERROR setStepSize(float seconds) override;
    float getStepSize() override;
    ZELTO_ERROR setStructuralDampingCoefficient(float G) override;
    float getStructuralDampingCoefficient() override;
    ZELTO_ERROR setStructuralDampingConversionFrequency(float hz) override;
    float getStructuralDampingConversionFrequency() override;
    ZELTO_ERROR setTransientScheme(ZELTO_TRANSIENT_SCHEME scheme, float spectralRadius) override;
    ZELTO_TRANSIENT_SCHEME getTransientScheme() override;
    float getTransientSpectralRadius() override;

    ZELTO_ERROR runLinearStatic() override;
    ZELTO_ERROR runNaturalFrequenciesAnalysis() override;
    ZELTO_ERROR runLinearBucklingAnalysis() override;
    ZELTO_ERROR initializeTransientResponse() override;
    ZELTO_ERROR runTransientResponseStep() override;
    ZELTO_ERROR repeatTransientResponseStep() override;
    ZELTO_ERROR startTransientResponseFromEquilibrium() override;

    float getProgress() override;
    void requestStop() override;
    void requestPause() override;
    void requestResume() override;
    bool wasStopped() override;

    ZELTO_ERROR getDisplacementValue(int node, int dof, int caseOrMode, float* value,
                                     ZELTO_ANALYSIS_TYPE type) override;
    ZELTO_ERROR getVelocityValue(int node, int dof, float* value) override;
    ZELTO_ERROR getNumModes(int* numModes, ZELTO_ANALYSIS_TYPE type) override;
    ZELTO_ERROR getEigenvalue(int mode, float* value, ZELTO_ANALYSIS_TYPE type) override;
    ZELTO_ERROR getFrequency(int mode, float* value, ZELTO_ANALYSIS_TYPE type) override;
    ZELTO_ERROR getEigenvectorValue(int node, int dof, int mode, float* value, ZELTO_ANALYSIS_TYPE type) override;
    int getNumSteps() override;
    ZELTO_ERROR getVonMisesStress(int element, int caseOrMode, float* value, ZELTO_ANALYSIS_TYPE type) override;
    int getNumStressPoints(int element) override;
    ZELTO_ERROR getStressAtPoints(int element, int caseOrMode, bool atNodes, float* values,
                                  ZELTO_ANALYSIS_TYPE type) override;

    void clearMaterials() override;
    void clearMaterialOrientations() override;
    void clearProperties() override;
    void clearNodes() override;
    void clearElements() override;
    void clearConstraints() override;
    void clearMpcs() override;
    void clearLoad() override;
    void releaseMatrices() override;

    // ---- Messages ----------------------------------------------------------
    // None of these throws: an exception thrown by the caller's callback is
    // dropped, and a detail that cannot be appended for want of memory leaves
    // the code's description alone.
    // An information line (message with newLine true).
    void info(const char* text) noexcept;
    void info(const std::string& text) noexcept { info(text.c_str()); }
    // Progress-bar text; sent only while the bar is switched on.
    void gaugeText(const std::string& text) noexcept;
    void warn(const char* text) noexcept;
    void warn(const std::string& text) noexcept { warn(text.c_str()); }
    // An error line of its own text (no code description in front).
    void errorLine(const char* text) noexcept;
    // Sends the code's description followed by `detail` as an error line and
    // returns the code.
    ZELTO_ERROR report(ZELTO_ERROR code, const std::string& detail = std::string()) noexcept;

    // ---- Run control -------------------------------------------------------
    // Waits while paused; returns -1 when a stop was requested (announcing it
    // with an empty line and "Termination requested by user" when `announce`
    // is true or the call waited), else 0.
    int checkRunState(bool announce);
    // The analysis drivers' check between phases: true when a stop is
    // requested now, or when one cut the last phase short even if the run was
    // resumed since (that phase's result is incomplete); the stop is announced
    // either way.
    bool runStopped();

    // Runs `body` and turns any exception into an error code: memory
    // exhaustion into 41 "Not enough memory", anything else into 40. The
    // error line is sent with static texts only, so reporting cannot fail
    // for want of memory.
    template <class F>
    auto guarded(F&& body) noexcept -> decltype(body());

    // ---- Model changes -------------------------------------------------------
    // A change of nodes, elements, materials or properties: the results and the
    // assembled load tables describe the model as it was (and may index tables
    // that no longer exist), so none of them stays current.
    void invalidateResults() noexcept;
    // The three assembled-load flags.
    void invalidateLoads() noexcept;
    // A change of the MPC table: the numbering and everything built on it.
    void mpcsChanged() noexcept;
    void propertiesChanged() noexcept;
    void addElement(std::unique_ptr<Elem> element);
    // 0 for a load case within 0 .. kMaxLoadCase, else reports 28.
    ZELTO_ERROR checkLoadCase(int loadCase);
    // 0 for a finite load value; a not-a-number or infinite one is reported
    // (45): it would turn every result into not-a-number.
    ZELTO_ERROR checkFiniteLoad(float value, const char* what);
    // Refuses a natural-frequency limit whose eigenvalue is not finite.
    ZELTO_ERROR checkFrequencyLimit(double hz, const char* which);

    // Load cases are numbered 0 .. kMaxLoadCase; each case is one row of
    // numEquations doubles in the load tables.
    static constexpr int kMaxLoadCase = 99999;

    // ---- Preprocessing -------------------------------------------------------
    // The four stages every analysis runs in this order, each only while its
    // flag is clear; each sets its flag on success and clears the next one.
    // They return 0 or the code of the failure, which they have reported.
    // These and the internal operations below may throw (std::bad_alloc above
    // all): the entry points that call them run them inside guarded().
    ZELTO_ERROR processMaterials();
    ZELTO_ERROR processProperties();
    ZELTO_ERROR processElements();
    ZELTO_ERROR processDofs();
    // Runs the four stages with a check of the run state between them, as an
    // analysis does. `stopped` tells whether a stop request ended the chain
    // (the return value is then 0).
    ZELTO_ERROR preprocess(bool& stopped);
    // The closing lines of a stage: "Done", the elapsed time, an empty line.
    void closeStage(Timer& timer);

    // ---- Equation numbering internals ---------------------------------------
    using RawLists = std::vector<std::vector<DependencyTerm>>;
    // Fills the raw dependency lists (nodal DOF terms) from the MPC table.
    ZELTO_ERROR processMpcs(RawLists& raw);
    // Registers the raw list `terms` of the dependent nodal DOF (node, dof)
    // for MPC `mpc`; 57 when another MPC already moves that DOF.
    ZELTO_ERROR checkMpcConflicts(RawLists& raw, int mpc, int node, int dof, const std::vector<DependencyTerm>& terms);
    // Resolves every raw list into Zelto::dependencyEquations (equation terms),
    // following chains of MPCs with an explicit stack; 58 for a circle.
    ZELTO_ERROR resolveDependencies(const RawLists& raw);
    // Rank kept and pseudo-inverse of the symmetric 3x3 matrix J (cyclic Jacobi).
    static int principalAxes3(const double J[9], double Jplus[9]);
    // The equation form of nodal DOF (node, dof): the count of terms, which
    // `terms` points at (1 with scratch = (equation, 1.0) for an independent
    // DOF; the dependency list for a dependent one; 0 for a constrained or
    // unused DOF or a node outside the numbering).
    int dofEquations(int node, int dof, DependencyTerm& scratch, const DependencyTerm*& terms) const;

    // DOFs of rigid-MPC slave nodes that a constraint holds, counted by the
    // MPC processing of one numbering, and the first (node, DOF, MPC).
    int heldSlaveDofs = 0;
    int heldSlaveFirst[3] = {-1, -1, -1};

    // ---- Load vectors --------------------------------------------------------
    // Assembles the loads into `table` (one row per load case, or only load
    // case 0 into row `row` when singleCase). announce: start a new table (and
    // size `solution` for the sparse solver). Returns 0 also when stopped; the
    // caller tests the run state.
    ZELTO_ERROR assembleLoads(DenseMatrix& table, std::vector<double>& solution, bool singleCase, int row,
                              bool announce);
    ZELTO_ERROR assemblePressureLoads(const std::vector<FacePressure>& list, DenseMatrix& table, bool singleCase,
                                      int row);
    // Fills Zelto::gravityBase: the loads of unit accelerations along x, y, z.
    void computeGravityLoads();
    // Loads that reach no equation are reported once per set of loads and
    // numbering (not at every assembly, which a transient run repeats per step).
    bool lostLoadsReported = false;

    // ---- System matrices -----------------------------------------------------
    enum MatrixMask : int { MATRIX_STIFFNESS = 1, MATRIX_MASS = 2, MATRIX_GEOMETRIC = 4 };
    // Builds the one-based upper-triangle CSR pattern (sparse storage only).
    // 0, also when stopped (patternBuilt stays clear), or 41 when the pattern
    // would exceed csrNonzeroLimit entries.
    ZELTO_ERROR buildSparsePattern();
    // Assembles the matrices of `mask` that are not assembled yet. 0 on
    // success and when stopped (the flags then stay clear and stopSignalled is
    // set); 40 when a contribution finds no place in the pattern, 41 when the
    // pattern is too large. analyse: a factorization of the stiffness follows,
    // and its symbolic analysis (which needs the pattern only) runs on a worker
    // thread while the values are assembled (startSparseAnalysis).
    ZELTO_ERROR assembleSystemMatrices(int mask, bool analyse = false);
    // y = A x for the symmetric matrix whose upper triangle `values` holds in
    // the current storage (numEquations values of x and y); on threads for
    // dense storage, on the calling thread for sparse storage.
    void multiplySystemMatrix(const double* values, const double* x, double* y) const;
    void multiplySparseRows(const double* values, const double* x, double* y) const;
    // The largest number of stored nonzeros the 32-bit CSR positions can
    // address (one-based, so the last position + 1 must fit as well).
    std::int64_t csrNonzeroLimit = 2147483646;

    // Internal, for tests and benchmarks of the stages: runs the chain an
    // analysis runs before its solution (preprocessing, the static load table,
    // the matrices of `matrixMask`) with the same run-state checks. 0 also
    // when stopped.
    ZELTO_ERROR runStagesForTesting(int matrixMask);

    // ---- Factorisation and solution --------------------------------------------
    // The progress of one math-library call: the solver it belongs to and the
    // bookkeeping of the library's stages (a stage begins when the library's
    // step falls back). Passed to the library's progress hook as its explicit
    // context, so each call reaches only its own solver object.
    struct LibraryProgress {
        Zelto* solver;
        int stageCount;
        int stageIndex;
        int lastStep;
    };
    // The math library's progress hook (context: a LibraryProgress). Maps the
    // library's progress into the phase range phaseStart .. phaseEnd, draws the
    // progress bar, holds the call while the run is paused and answers -1 to a
    // stop request (setting stopSignalled).
    static int solverProgressCallback(void* context, int* thread, int* step, char* stage, int stageLength);
    // The detail that follows the description of `code` in the error line of a
    // failed library call. A memory failure names what the factorization
    // needs when the library's analysis estimated it (`parameters`[16], kB,
    // of the call's parameters; the solver's own when null).
    std::string reportSolverError(ZELTO_ERROR code, int libraryError, const int* parameters = nullptr) const;
    // Factorises the symmetric matrix whose upper triangle `values` holds (CSR
    // values of the solver's pattern, or the dense n x n row-major store).
    // Sparse: the factors live in pardisoHandle and the values must stay
    // unchanged until the last solution with them; dense: the values are
    // overwritten by the factors and `pivots` receives the pivot indices. 0 on
    // success and when stopped (stopSignalled then tells), else the reported code.
    ZELTO_ERROR factorizeSystem(double* values, std::vector<int>& pivots);
    // Solves with the factorisation made last by factorizeSystem of `values`:
    // rhs holds nrhs right-hand sides one after another (vector k at k * n) and
    // receives the solutions; work is n * nrhs doubles of scratch (sparse).
    // A solution that holds a value that is not finite, or one beyond the
    // single-precision range of the results, is reported as an error.
    ZELTO_ERROR solveWithFactorization(const double* values, double* rhs, double* work, int* nrhs,
                                       std::vector<int>& pivots);
    // The solution itself, without the check of its values; `factorsOnly`:
    // without the library's refinement in double precision (sparse).
    ZELTO_ERROR solveWithFactors(const double* values, double* rhs, double* work, int* nrhs,
                                 std::vector<int>& pivots, bool factorsOnly = false);
    // Releases the sparse factorisation (also when none was made).
    void releaseFactorization() noexcept;
    // The symbolic analysis of the current sparse pattern on pardisoHandle,
    // started on a worker thread; the next factorizeSystem of the same
    // pattern factorizes over it. Every other use of the handle joins it first.
    void startSparseAnalysis();
    // Joins the worker (if any); true when its analysis succeeded and the
    // pattern has not been built anew since.
    bool finishSparseAnalysis() noexcept;
    std::thread sparseAnalysisWorker;
    int sparseAnalysisError = 0;
    std::uint64_t sparseAnalysisPattern = 0;  // the patternGeneration it analysed
    std::uint64_t patternGeneration = 0;      // counts the patterns built
    // The linear static solution by algebraic multigrid (ITERATIVE storage):
    // `rhs` holds nrhs load rows one after another and receives their
    // displacements when `solved` is set. Not solved, with a warning, for a
    // model with rotational equations (shells, beams, rigid links), or when
    // the iteration does not converge or its result fails the residual check:
    // the caller then factorises. A model that is not held is reported as by
    // the factorisation. 0 also when stopped (stopSignalled then tells).
    ZELTO_ERROR solveStaticIteratively(double* rhs, int nrhs, bool& solved);
    // One log line for the analyses that need a factorisation when ITERATIVE
    // was chosen.
    void noteDirectSolutionUsed(const char* analysis);
    // The matrix whose factors the sparse solver holds: the values array of
    // the last successful sparse factorisation, null when the factors were
    // released or a factorisation failed or was stopped (its factors are then
    // unusable). The static analysis, the buckling preload, the equilibrium
    // start and the transient schemes share the one sparse factorisation; a
    // sparse solution with the factors of another matrix is refused.
    const double* sparseFactors = nullptr;
    // Memory in bytes the process can still take (the least of the free
    // physical memory, the control group's and the address-space limit's
    // room), 0 when unknown.
    static double freeMemoryBytes() noexcept;

    // ---- Held structure and accurate solution of the stiffness ------------------
    // The parts of the model that can move as rigid bodies under their
    // constraints (Mechanisms.cpp): empty when every part is held, else the
    // cause worded for the user ("The part with node 3 (numbered from zero) is
    // free in ...").
    // `complete` tells whether the checks covered every part (a part of more
    // bodies than they take is left to the factorization and the solution).
    std::string findFreeParts(bool* complete = nullptr) const;
    // "node 7 (numbered from zero), rotation about x" for an equation.
    std::string describeEquation(int equation) const;
    // The cause of the last singular finding, appended to the mechanism text;
    // when `causeIsConditioning` is set, the whole detail (the structure is
    // held, but too ill-conditioned for double precision).
    std::string singularCause;
    bool causeIsConditioning = false;
    // Set by the last factorization of the stiffness: the model's own checks
    // found every part of it held (Mechanisms.cpp).
    bool heldByModelCheck = false;

    // ---- Condition of the factorized stiffness (Conditioning.cpp) -------------
    // Unit roundoff of double precision, and the relative error bound above
    // which a factorization of the stiffness is logged with a warning: where
    // rounding may reach the fourth significant digit, one digit short of the
    // three an engineer reads. Measured bounds: a cantilever plate of 80 x 20
    // shells 1.1e-7, 160 x 40 1.7e-6, 320 x 80 2.7e-5; a clamped cylinder of
    // 60 x 120 shells 6.9e-10; a block of 48 x 12 x 12 hexahedra 8.0e-11;
    // clamped chains of 300, 500 and 1000 beam elements 8.8e-6, 6.8e-5 and
    // 1.1e-3, of 2000 1.7e-2, of 6000 and more above 1.
    static constexpr double kUnitRoundoff = 0x1p-53;
    static constexpr double kWarnBound = 1e-4;
    // Past kEigenExtendedBound the eigenvalue solutions on the stiffness work
    // in extended precision where rounding decides (the products with the
    // shifted stiffness, the refinement of its solutions: fpm[123] of the math
    // layer); without, the iteration on a buckling chain of 600 beam elements
    // (bound 1.4e-4) ran for hundreds of restarts, and one of 2 000 (1.7e-2)
    // gave a buckling factor 0.25 % off; at 550 elements (9.9e-5) the two
    // factors of a square section's pair came out 1.3e-5 apart (400 elements,
    // 2.8e-5, still converge at once). Refined shell models stay below it
    // (the cantilever plate of 320 x 80 shells at 2.7e-5) and keep the faster
    // products, which are on threads. Past kEigenRefuseBound an eigenvalue
    // solution is refused at once: the refinement no longer settles
    // (chains of 3 000 elements, 8.7e-2, still give Euler's load to six
    // digits; 4 000, 0.27, no longer solve).
    static constexpr double kEigenExtendedBound = 5e-5;
    static constexpr double kEigenRefuseBound = 1e-1;
    struct StiffnessCondition {
        bool known = false;
        double condition = 0.0;   // 1-norm condition of D^-1/2 K D^-1/2, estimated
        double pivotRatio = 0.0;  // largest K_ii / d_i of the factor
        int pivotEquation = -1;   // and its equation
    };
    // Of the last factorization of the stiffness.
    StiffnessCondition stiffnessCondition;
    // The condition of the stiffness just factorized (`matrix` its values,
    // `diagonal` its diagonal, the factor's worst pivot ratio and its
    // equation) is estimated with its first solution: this keeps what that
    // needs and sets conditionPending.
    void prepareConditionEstimate(const double* matrix, const std::vector<double>& diagonal, double pivotRatio,
                                  int pivotEquation);
    // The estimate's two columns (n values each) to solve with the loads.
    void conditionStartColumns(double* columns) const;
    // From their solutions, the two columns to solve with the first
    // correction of the refinement.
    void conditionStepColumns(const double* solved, double* columns);
    // From those solutions: the estimate, its lines and the warning.
    void finishConditionEstimate(const double* solved);
    bool conditionPending = false;
    std::vector<double> conditionScale;  // K_ii^-1/2
    double conditionNorm = 0.0;          // ||D^-1/2 K D^-1/2||_1
    double conditionBound = 0.0;         // the start's bound of its inverse
    // ||D^-1/2 K D^-1/2||_1 with scale[i] = K_ii^-1/2.
    double scaledOneNorm(const double* matrix, const std::vector<double>& scale) const;
    // "condition number estimated at ..., so that ... relative" of the last estimate.
    std::string conditionText() const;
    static std::string illConditionedHint();
    // ERR_NONE, or the refusal of an eigenvalue solution on a stiffness
    // estimated beyond kEigenRefuseBound.
    ZELTO_ERROR refuseIllConditionedEigenproblem();
    // Whether the last stiffness estimate lies past kEigenExtendedBound.
    bool extendedEigenArithmetic() const;
    // The stiffness as assembled, kept while its dense factors are in use (the
    // dense factorisation overwrites the matrix) for the accuracy check.
    std::vector<double> denseStiffness;
    // Makes the solutions x of K x = b (nrhs of them) accurate: refinement
    // with residuals in extended precision until the correction is negligible. A solution that
    // cannot be made to satisfy the equations (a mechanism the loads move, or
    // a structure held too weakly for double precision) is reported as
    // singular. `matrix` holds K, `factors` its factorisation.
    // `along` (two columns, or null): solved in the block of the first step
    // and handed to conditionStepColumns before the later steps.
    ZELTO_ERROR refineStiffnessSolution(const double* matrix, const double* factors, const double* b, double* x,
                                        int nrhs, std::vector<int>& pivots, std::vector<double>* along = nullptr);
    // Logs the largest relative residual |b - K x| / |b| (extended precision)
    // of the nrhs solutions x of K x = b.
    void reportLoadResidual(const double* matrix, const double* b, const double* x, int nrhs);

    // ---- Generalised eigen solution ---------------------------------------------
    // K x = lambda B x with K the stiffness and B the mass (natural frequencies)
    // or the stored negated geometric stiffness (buckling).
    //
    // A shift formatter turns an eigenvalue shift into the text that follows
    // the mode count in the range search's lines (supplied by the analysis).
    using ShiftFormatter = std::function<std::string(double)>;
    // What one range search hands to each of its counts: a private sparse
    // direct solver instance (so the stiffness factorisation survives) with
    // its own control array, analysed once on the first count.
    struct ModeCountContext {
        ModeCountContext() = default;
        ModeCountContext(const ModeCountContext&) = delete;
        ModeCountContext& operator=(const ModeCountContext&) = delete;
        ~ModeCountContext();  // releases the instance once analysed
        bool nonNegativeOnly = false;
        Zelto* solver = nullptr;
        const double* bValues = nullptr;
        void* handle[64] = {};
        int iparm[64] = {};
        bool analysed = false;
        ShiftFormatter formatter;
        std::vector<double> shifted;  // K - shift B over the CSR pattern
    };
    // The number of eigenvalues below `shift` from the inertia of K - shift B
    // (negated below zero unless nonNegativeOnly; 0 for shift 0). Sends the
    // count line. 0 or the reported code.
    ZELTO_ERROR countModesBelow(ModeCountContext& context, double shift, int* count);
    // The analysis of the context's solver instance (the pattern only), made
    // once before its first factorisation: the sparse solver's error number.
    // The factorisation behind a count at a shift other than 0 (analysing
    // first when needed): the error number, 0 with the negative pivots in
    // context.iparm[22]. Both read the matrices and write only the context,
    // and neither logs nor reports progress, so they may run on a thread of
    // their own.
    int analyseCounts(ModeCountContext& context) const;
    // `abandon` (optional): the factorisation ends (an error number) once set.
    int factorShifted(ModeCountContext& context, double shift, const std::atomic<bool>* abandon = nullptr) const;
    // The rest of countModesBelow after factorShifted: records the count and
    // sends its line, or reports the error.
    ZELTO_ERROR finishCount(ModeCountContext& context, double shift, int error, int* count);
    // Lets go of the counts' solver instance of a finished range search on a
    // thread of its own (countsRelease), so that freeing its factor (0.13 s
    // on 100k to 330k equations) does not hold up the eigensolution; the
    // context then holds nothing. As the context's destructor where no
    // thread can be had.
    void releaseCountsLater(ModeCountContext& context) noexcept;
    // Joins that thread (if any): before the next search, before an
    // eigensolution that factorizes, and with the object.
    void finishCountsRelease() noexcept;
    std::thread countsRelease;
    // Tests: called with the shift on the thread that factorises a count,
    // before it does; a number returned stands for the factorisation's error
    // number (which then does not run). May throw.
    std::function<std::optional<int>(double)> countFactorizationForTesting;
    // Tests: the first count beside the estimate's last blocks (see
    // findLowestModesRange): true makes it whenever the estimate's block
    // iteration settles, whatever the model's size and on a thread of its own
    // even in a process held to one thread; false
    // never; unset, by the rules. concurrentCountShiftForTesting, when set,
    // replaces that count's shift (given the one chosen).
    std::optional<bool> concurrentCountForTesting;
    std::function<double(double)> concurrentCountShiftForTesting;
    // numModes > 0: writes to *upper a limit whose interval above `lower`
    // holds at least numModes (and preferably at most numModes + a margin)
    // modes, and their number to *count; a stop request ends the search's
    // estimate (0, stopSignalled set). numModes <= 0: counts the modes
    // between lower and *upper. Sparse storage only. 0 or the reported code.
    ZELTO_ERROR findLowestModesRange(bool nonNegativeOnly, const double* bValues, int numModes, double lower,
                                     double* upper, int* count, const ShiftFormatter& formatter);
    // The largest ratio |K_ii / B_ii| over the diagonal entries with B_ii not
    // 0: a Rayleigh quotient, so at most the largest finite eigenvalue's
    // magnitude, and the scale of the rounding in the eigenvalues near zero.
    // 0 when B has no diagonal entry.
    double diagonalRatioScale(const double* bValues) const;
    // The largest relative residual |K x - lambda B x| / |B x| / max(|lambda|,
    // floor) over the first numModes modes (mode k at eigenvectors + k n,
    // sparse storage); worstMode receives the first mode that has it.
    double computeMaxResidual(const double* bValues, const double* eigenvalues, const double* eigenvectors,
                              int numModes, double floor, int* worstMode) const;
    // Every mode between lower and upper, at most numModes: the interval
    // eigensolver over the CSR pattern (sparse; eigenvectors m0 x n, row k
    // mode k) or LAPACK's dsygvx (dense; n x n, column k mode k, and the
    // matrices given are overwritten). subspaceSize: the eigensolver's initial
    // subspace (<= 0: twice the modes). 0 on success and when stopped
    // (stopSignalled then tells), else the reported code.
    ZELTO_ERROR solveEigenproblem(std::vector<double>& bValues, int numModes, double lower, double upper,
                                  int* numFound, std::vector<double>& eigenvalues, DenseMatrix& eigenvectors,
                                  int subspaceSize, bool frequencyForm);
    // The error of a failed sparse eigen solution (the eigensolver's info):
    // its code and line, with the analysis' detail when it gives one.
    ZELTO_ERROR reportEigenFailure(int info);
    // The detail functions the two eigen analyses install in errorDetail
    // while their eigen search runs. `requested` is the run's working count;
    // `upper` the working upper limit the texts read when they are made.
    std::function<std::string(int)> frequencyErrorDetail(int requested);
    std::function<std::string(int)> bucklingErrorDetail(int requested, const double* upper);
    // A line of the eigen analyses' task information: two blanks, the label
    // padded with blanks to column 32, then the value; the version line.
    static std::string taskLine(const char* label, const std::string& value);
    static std::string versionLine();
    // "%f" and "%g" texts of a value.
    static std::string fixedText(double value);

    // ---- Results -------------------------------------------------------------
    // The value of nodal DOF (node, dof) in the chosen results (type NONE: the
    // analysis run last): the sum over the DOF's equation list of coefficient x
    // the solution there (0.0 for a constrained or unused DOF). Every index is
    // checked against the stored results' own size. readNodalValue returns
    // the code of a refused read without a line; nodalValue reports it.
    ZELTO_ERROR readNodalValue(int node, int dof, int caseOrMode, int type, double& value) const;
    ZELTO_ERROR nodalValue(int node, int dof, int caseOrMode, int type, double& value);
    // The displacements of an element's DOFs (up to 24) in the chosen results.
    ZELTO_ERROR gatherElementDisplacements(int element, int caseOrMode, int type, double* displacements);
    // Reports the stress of an element that is not a finite number (an
    // overflow) and returns the code.
    ZELTO_ERROR reportStressOutOfRange(int element);
    // The largest von Mises stress of every element in one static case or in
    // the buckling preload, computed on the thread team at the first query of
    // the case and kept until the next (a results file asks for every
    // element, case by case, and each element recovers its incompatible modes
    // to answer). Null for other results, or when the query is to be answered
    // (or refused) element by element.
    const float* cachedVonMisesStress(int element, int caseOrMode, int type);

    // ---- State -------------------------------------------------------------
    int lastAnalysis = NONE;
    IZeltoCallback* callback = nullptr;
    bool printGaugeline = false;
    int problemElement = -1;
    int problemMpc1 = -1;
    int problemMpc2 = -1;
    std::atomic<float> progress{0.0f};
    std::atomic<int> runState{RUN_STATE_RUNNING};
    std::atomic<bool> stopSignalled{false};
    // The termination warning went out in this run (it goes out once).
    std::atomic<bool> stopAnnounced{false};
    float phaseStart = 0.0f;
    float phaseEnd = 0.0f;
    Gaugeline gaugeline;
    std::function<std::string(int)> errorDetail;
    std::vector<int> dependencyMpc;

    // Stage flags: each names a result that is current.
    bool materialsProcessed = false;
    bool propertiesProcessed = false;
    bool elementsProcessed = false;
    bool dofsProcessed = false;
    bool patternBuilt = false;
    bool stiffnessAssembled = false;
    bool massAssembled = false;
    bool geometricStiffnessAssembled = false;
    bool stiffnessFactorized = false;
    bool frequencyResultsValid = false;
    bool staticResultsValid = false;
    bool preloadResultsValid = false;
    bool bucklingResultsValid = false;
    bool transientInitialized = false;
    // Counts the static and preload solutions stored: a cached stress belongs
    // to the solution it was computed from.
    std::uint64_t solutionCount = 0;
    struct VonMisesCache {
        int type = NONE;
        int caseOrMode = -1;
        std::uint64_t solution = 0;
        std::vector<float> values;
        std::vector<unsigned char> known;  // 0: the element's query goes the long way
    } vonMisesCache;

    // Model tables
    std::vector<std::array<float, 3>> nodes;
    std::vector<std::unique_ptr<MaterialRecord>> materials;  // owned: properties and elements keep their addresses
    std::vector<std::array<double, 9>> orientations;  // rows: material axes 1, 2, 3
    std::vector<std::unique_ptr<Property>> properties;
    std::vector<std::unique_ptr<Elem>> elements;
    std::vector<std::pair<int, int>> constraints;       // (node, dof)
    std::vector<std::array<int, 6>> nodeDofStatus;      // nonzero while free; -1 for a new node
    std::vector<NodalForce> forces;
    std::vector<FacePressure> pressures;
    std::vector<FacePressure> unaveragedPressures;  // load case always 0
    std::vector<GravityLoad> gravityLoads;
    std::vector<double> gravityBase;  // 3 x numEquations: unit accelerations along x, y, z
    std::vector<MpcRecord> mpcs;

    // Equation numbering
    std::vector<int> dofDependency;                                 // 6 per node, list index or -1
    std::vector<std::vector<DependencyTerm>> dependencyEquations;
    int numEquations = 0;
    std::vector<int> dofEquation;  // 6 per node, equation or -1

    int storageSystem = SPARSE;
    // ITERATIVE was chosen: the linear static solution of a model of solid
    // elements by algebraic multigrid (storageSystem is SPARSE).
    bool iterativeStatics = false;
    int iterativeIterationLimit = 500;  // per load case row; lowered by tests
    int pressureDistribution = EQUAL;

    // System matrices: upper triangle, one-based CSR pattern (sparse) or n x n (dense).
    std::vector<double> stiffnessValues;
    std::vector<double> massValues;
    std::vector<double> geometricValues;  // stored negated
    std::vector<int> stiffnessPivots;
    std::vector<int> csrRowStart;
    std::vector<int> csrColumns;

    // Sparse direct solver control block and handle words.
    int iparm[64] = {};
    int maxfct = 1;
    int mnum = 1;
    int mtype = 2;
    int msglvl = 0;
    void* pardisoHandle[64] = {};

    // Interval eigensolver parameters and outputs.
    int fpm[128] = {};
    // The inertias counted by the last range search, (shift, number of
    // negative eigenvalues of K - shift B) with the B they were counted for:
    // the eigensolver reuses the one at its upper limit instead of factorising
    // K - upper B again. Emptied by every assembly and eigen solution.
    std::vector<std::pair<double, int>> searchInertias;
    const double* searchInertiaB = nullptr;
    std::vector<double> eigenResiduals;
    std::vector<int> eigenFailIndices;

    // Linear static
    bool staticLoadsAssembled = false;
    int numLoadCases = 0;
    // Rows of the static table: per load case below numLoadCases its row, -1
    // for a case that holds no load (its displacements are zero and take no
    // row, so a case numbered 99999 costs one solution, not 100 000).
    std::vector<int> loadCaseRow;
    int loadCaseRows = 0;
    DenseMatrix staticSolution;
    std::vector<double> staticWork;

    // Natural frequencies
    int nfaNumModes = 20;
    double nfaLowerFreq = 0.0;
    double nfaUpperFreq = 100.0;
    double nfaLowerEigenvalue = 0.0;
    double nfaUpperEigenvalue = 0.0;
    int nfaModesFound = 0;
    std::vector<double> nfaEigenvalues;
    std::vector<float> nfaFrequencies;
    DenseMatrix nfaModeShapes;
    int nfaShapeStorage = SPARSE;  // layout of the mode shapes: the storage that computed them

    // Buckling preload and buckling
    bool preloadLoadsAssembled = false;
    DenseMatrix preloadTable;
    // The loads of load case 0 kept aside: the preload solution overwrites
    // row 0 of preloadTable, and a later solution (after the stiffness was
    // assembled again) needs the loads, not the last displacements.
    std::vector<double> preloadLoads;
    std::vector<double> preloadWork;
    int lbaNumModes = 3;
    double lbaLowerEigenvalue = 0.0;
    double lbaUpperEigenvalue = 10.0;
    bool lbaPressureLoadStiffness = true;
    int lbaModesFound = 0;
    std::vector<double> lbaEigenvalues;
    DenseMatrix lbaModeShapes;
    int lbaShapeStorage = SPARSE;

    // Transient response
    bool transientLoadsAssembled = false;
    float stepSize = 0.0f;
    float dampingG = 0.0f;
    float dampingW3 = 0.0f;
    DenseMatrix transientDisplacements;  // three rows, row = step mod 3
    std::int64_t transientStepCount = 0;
    int transientScheme = THREE_LEVEL;
    float spectralRadius = 1.0f;
    double alphaM = 0.5;
    double alphaF = 0.5;
    double newmarkBeta = 0.25;
    double newmarkGamma = 0.5;
    std::vector<double> previousVelocity;
    std::vector<double> velocity;
    bool newmarkStepRun = false;

    // Transient response internals (Transient.cpp).
    bool transientRefactorize = false;  // the equilibrium start displaced the transient factorisation
    DenseMatrix transientLoads;         // three rows, row = step mod 3
    std::vector<double> transientSolveScratch;
    std::vector<int> transientPivots;
    mathlib::MatrixDescr transientDescriptor{mathlib::kMatrixTypeSymmetric, mathlib::kFillModeUpper,
                                             mathlib::kDiagNonUnit};
    // Three-level scheme: A (factorised), B1 = 2M/dt^2 - K/3, B2 = -M/dt^2 + B/(2dt) - K/3.
    std::vector<double> threeLevelMatrix;
    std::vector<double> threeLevelCurrentMatrix;
    std::vector<double> threeLevelPreviousMatrix;
    mathlib::SparseMatrixHandle threeLevelCurrentHandle = nullptr;
    mathlib::SparseMatrixHandle threeLevelPreviousHandle = nullptr;
    std::vector<double> averagedLoad;
    std::vector<double> previousProduct;
    std::vector<double> unaveragedLoad;  // empty when there are no unaveraged pressures
    // Generalized-alpha scheme. K and M are copied at initialisation: a dense
    // factorisation overwrites the stiffness values and a dense eigen solution
    // both matrices, while the scheme multiplies with them at every step.
    double dampingFactor = 0.0;
    std::vector<double> transientStiffness;
    std::vector<double> transientMass;
    std::vector<double> newmarkMatrix;
    mathlib::SparseMatrixHandle transientStiffnessHandle = nullptr;
    mathlib::SparseMatrixHandle transientMassHandle = nullptr;
    std::vector<double> previousDisplacement;
    std::vector<double> previousAcceleration;
    std::vector<double> previousLoad;
    std::vector<double> previousUnaveragedLoad;
    std::vector<double> acceleration;
    std::vector<double> currentLoad;
    std::vector<double> currentUnaveragedLoad;
    std::vector<double> productScratch;
    std::vector<double> newmarkTerms;  // the displacement and inertia terms of the right-hand side, in turn
    bool repeatingStep = false;

    // The body of initializeTransientResponse (run also by the first step and
    // the equilibrium start); 0 also when stopped (transientInitialized then
    // stays clear).
    ZELTO_ERROR initializeTransient();
    // The matrices of a scheme; `completed` is clear when a stop cut them short.
    ZELTO_ERROR setUpThreeLevel(bool& completed);
    ZELTO_ERROR setUpNewmark(bool& completed);
    // Factorises the scheme's effective matrix (A or Keff); 0 also when
    // stopped, which `completed` tells.
    ZELTO_ERROR factorizeTransientMatrix(bool& completed);
    // One step after the last; `completed` tells whether it ran to its end (a
    // step cut short by a stop or a failure is not counted).
    ZELTO_ERROR transientStep(bool& completed);
    ZELTO_ERROR threeLevelStep(int k, bool& completed);
    ZELTO_ERROR newmarkStep(int k, bool& completed);
    // Assembles the loads of load case 0 into row `row` of transientLoads and
    // the unaveraged pressures into `unaveraged` (emptied when there are none).
    ZELTO_ERROR assembleTransientLoads(int row, std::vector<double>& unaveraged);
    // y = A x for a matrix of a scheme: the sparse handle, or the dense upper
    // triangle `values`; 40 when the sparse product fails.
    ZELTO_ERROR transientProduct(mathlib::SparseMatrixHandle handle, const double* values, const double* x, double* y);
    // Two sparse handles over the solver's pattern with these values; false
    // (and no handles) when either cannot be created.
    bool createTransientHandles(mathlib::SparseMatrixHandle& first, std::vector<double>& firstValues,
                                mathlib::SparseMatrixHandle& second, std::vector<double>& secondValues);
    // Destroys the sparse handles of both schemes (they reference the value arrays).
    void releaseTransientHandles() noexcept;

private:
    void reportUnexpected(ZELTO_ERROR code) noexcept { report(code); }
};

template <class F>
auto Zelto::guarded(F&& body) noexcept -> decltype(body()) {
    using R = decltype(body());
    ZELTO_ERROR code = ERR_SYSTEM_SOLVER_PROBLEM;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        code = ERR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        code = ERR_SYSTEM_SOLVER_PROBLEM;
    }
    reportUnexpected(code);
    if constexpr (std::is_same_v<R, ZELTO_ERROR>)
        return code;
    else if constexpr (!std::is_void_v<R>)
        return R{};
}

}  // namespace ZELTO
