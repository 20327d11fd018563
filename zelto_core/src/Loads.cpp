// Load vectors: nodal forces and moments, face pressures and acceleration
// fields become right-hand sides, one row of numEquations doubles per load case.
//
// Every load reaches the equations through the equation form of its nodal DOF:
// an independent DOF adds to its own equation, a dependent DOF spreads over
// the equations of its dependency list, a constrained DOF takes nothing (the
// support carries it). A load on a DOF that no element uses has nowhere to go
// either; that part of the load would vanish unnoticed, so it is counted and
// reported as a warning.
#include <cmath>
#include <string>

#include "Parallel.h"
#include "Zelto.h"
#include "outside/omp_team.h"

namespace ZELTO {

namespace {

// Builds the load table in three passes that each add to it: nodal forces, then acceleration
// fields, then face pressures. assembleLoads first gives each used load case a row, and the later
// passes find their target through loadCaseRow, so that numbering has to come first. Forces and
// pressures go through addNodalLoad one DOF at a time. Accelerations are scaled from gravityBase,
// three vectors of numEquations values that computeGravityLoads fills from the element mass
// matrices and that stay in place for later calls.
const char kNumbered[] = " (numbered from zero)";

// Adds v at nodal DOF (node, dof) to a row of a load table; false when the
// DOF has no equation form at all (the load then has no effect).
bool addNodalLoad(const Zelto& z, double* row, int node, int dof, double v) {
    DependencyTerm scratch;
    const DependencyTerm* terms = nullptr;
    const int count = z.dofEquations(node, dof, scratch, terms);
    // A dependent DOF spreads its load by the coefficients of its terms: a force of 10 on a DOF
    // that follows two equations with 0.5 each adds 5 to both.
    for (int t = 0; t < count; ++t) row[terms[t].index] += v * terms[t].coefficient;
    return count > 0;
}

}  // namespace

// With singleCase, the loads of case 0 alone are added, into the given row of a table the caller
// has sized. Otherwise each case goes to its own row and row is ignored. Without announce the
// table is not resized, so the loads come on top of what it holds. A stop also returns ERR_NONE,
// with the table partly filled, so the caller has to check the run state before it marks the loads
// as assembled.
ZELTO_ERROR Zelto::assembleLoads(DenseMatrix& table, std::vector<double>& solution, bool singleCase, int row,
                                 bool announce) {
    // Starting from 0 gives a model without loads one load case.
    int largestCase = 0;
    for (const NodalForce& f : forces) largestCase = std::max(largestCase, f.loadCase);
    for (const FacePressure& p : pressures) largestCase = std::max(largestCase, p.loadCase);
    for (const GravityLoad& g : gravityLoads) largestCase = std::max(largestCase, g.loadCase);
    numLoadCases = 1 + largestCase;
    // One row per case that holds a load, and always one for case 0.
    loadCaseRow.assign(static_cast<std::size_t>(numLoadCases), -1);
    // Here 0 is just a mark for a case in use and -1 for an unused one; the row numbers follow
    // below.
    loadCaseRow[0] = 0;
    for (const NodalForce& f : forces) loadCaseRow[static_cast<std::size_t>(f.loadCase)] = 0;
    for (const FacePressure& p : pressures) loadCaseRow[static_cast<std::size_t>(p.loadCase)] = 0;
    for (const GravityLoad& g : gravityLoads) loadCaseRow[static_cast<std::size_t>(g.loadCase)] = 0;
    loadCaseRows = 0;
    // Marks become consecutive rows in case order. With loads in cases 2 and 5, numLoadCases is 6,
    // cases 0, 2 and 5 are marked and get rows 0, 1 and 2, and cases 1, 3 and 4 keep -1.
    for (int& r : loadCaseRow)
        if (r == 0) r = loadCaseRows++;
        else r = -1;
    const int rows = singleCase ? 1 : loadCaseRows;

    if (announce) {
        info("Number of requested load cases: " + std::to_string(numLoadCases));
        table.resize(rows, numEquations, true);
        if (storageSystem == SPARSE)
            solution.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(numEquations), 0.0);
    }
    // The table must match the numbering and hold every row written below.
    if (table.cols != numEquations || (singleCase ? (row < 0 || row >= table.rows) : table.rows < loadCaseRows))
        return report(ERR_SYSTEM_SOLVER_PROBLEM, ": the load table does not match the equations of the model");
    auto rowOf = [&](int loadCase) { return table[singleCase ? row : loadCaseRow[static_cast<std::size_t>(loadCase)]]; };

    if (checkRunState(true) < 0) return ERR_NONE;

    // Forces and moments.
    const int numNodes = static_cast<int>(nodeDofStatus.size());
    int lost = 0;
    const NodalForce* firstLost = nullptr;
    for (const NodalForce& f : forces) {
        if (singleCase && f.loadCase != 0) continue;
        if (f.node < 0 || f.node >= numNodes)
            return report(ERR_NODE_DOES_NOT_EXIST,
                          ": a force or moment acts on node " + std::to_string(f.node) + kNumbered);
        // A load without an equation counts as lost if the status of its DOF is not 0. With status
        // 0 it is passed over silently.
        if (!addNodalLoad(*this, rowOf(f.loadCase), f.node, f.dof, static_cast<double>(f.value)) &&
            nodeDofStatus[static_cast<std::size_t>(f.node)][static_cast<std::size_t>(f.dof)] != 0) {
            if (lost++ == 0) firstLost = &f;
        }
    }
    // The flag keeps repeated assemblies from giving the same warning again.
    if (lost > 0 && !lostLoadsReported) {
        lostLoadsReported = true;
        warn(std::to_string(lost) +
             (lost == 1 ? " force or moment acts" : " forces or moments act") +
             " on a DOF that no element stiffens (for example a moment on a node of solid elements only, or a "
             "load on a node of no element) and is left out; first: node " +
             std::to_string(firstLost->node) + " DOF " + std::to_string(firstLost->dof) + kNumbered);
    }

    if (checkRunState(true) < 0) return ERR_NONE;

    // Acceleration fields, through the loads of unit accelerations.
    bool anyGravity = !gravityLoads.empty() && !singleCase;
    // A single case needs the unit loads just when case 0 has an acceleration, which can spare the
    // pass over the element masses.
    if (singleCase)
        for (const GravityLoad& g : gravityLoads) anyGravity = anyGravity || g.loadCase == 0;
    if (anyGravity) {
        const std::size_t n = static_cast<std::size_t>(numEquations);
        // The size tells whether the unit loads are there: an empty vector, or one sized for
        // another number of equations, is computed again.
        if (gravityBase.size() != 3 * n) {
            info("Computing gravity (linear acceleration) loads from the element masses...");
            computeGravityLoads();
        }
        for (const GravityLoad& g : gravityLoads) {
            if (singleCase && g.loadCase != 0) continue;
            double* target = rowOf(g.loadCase);
            const float components[3] = {g.gx, g.gy, g.gz};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const double a = components[axis];
                // A NaN component counts as no acceleration on that axis; multiplied in, it would
                // turn the whole row into NaN.
                if (a == 0.0 || std::isnan(a)) continue;
                const double* base = gravityBase.data() + axis * n;
                for (std::size_t j = 0; j < n; ++j) target[j] += a * base[j];
            }
        }
    }

    if (checkRunState(true) < 0) return ERR_NONE;
    return assemblePressureLoads(pressures, table, singleCase, row);
}

// Adds the pressures of the list to the table and relies on loadCaseRow as assembleLoads left it.
// An error ends the loop at once, and the pressures before it stay added.
ZELTO_ERROR Zelto::assemblePressureLoads(const std::vector<FacePressure>& list, DenseMatrix& table, bool singleCase,
                                         int row) {
    for (const FacePressure& p : list) {
        if (singleCase && p.loadCase != 0) continue;
        // A case outside loadCaseRow, or one without a row, gives -1 and is reported by the next
        // check.
        const int target = singleCase                                                      ? row
                           : p.loadCase >= 0 && static_cast<std::size_t>(p.loadCase) < loadCaseRow.size() ? loadCaseRow[static_cast<std::size_t>(p.loadCase)]
                                                                                                         : -1;
        if (target < 0 || target >= table.rows || table.cols != numEquations)
            return report(ERR_SYSTEM_SOLVER_PROBLEM, ": the load table does not match the equations of the model");
        if (p.element < 0 || p.element >= static_cast<int>(elements.size()))
            return report(ERR_ELEMENT_DOES_NOT_EXIST,
                          ": a pressure acts on element " + std::to_string(p.element) + kNumbered);
        Elem& elem = *elements[static_cast<std::size_t>(p.element)];
        const std::string which =
            ": face " + std::to_string(p.face) + " of element " + std::to_string(p.element) + kNumbered;
        int faceNodes[4] = {-1, -1, -1, -1};
        if (ZELTO_ERROR code = elem.getFaceNodes(p.face, faceNodes)) return report(code, which);
        const int k = elem.getNumFaceNodes(p.face);
        float f[4][3] = {};
        if (ZELTO_ERROR code = elem.getFacePressureLoads(p.face, p.value, f, pressureDistribution))
            return report(code, which);
        double* r = table[target];
        // The result of addNodalLoad is dropped, so pressure parts without an equation do not
        // enter the lost load count.
        for (int i = 0; i < k && i < 4; ++i)
            for (int d = 0; d < 3; ++d) addNodalLoad(*this, r, faceNodes[i], d, static_cast<double>(f[i][d]));
    }
    return ERR_NONE;
}

// Fills gravityBase with the loads of a unit acceleration along x, y and z, stored one after
// another: equation j under z is at 2 * n + j.
void Zelto::computeGravityLoads() {
    const std::size_t n = static_cast<std::size_t>(numEquations);
    gravityBase.assign(3 * n, 0.0);
    double* base = gravityBase.data();
    const long long numElements = static_cast<long long>(elements.size());
    ParallelFailure failure;

#pragma omp parallel num_threads(mathlib::ompTeam(numElements >= kParallelMinimum ? assemblyThreads() : 1))
    {
        DenseMatrix M;
#pragma omp for schedule(static)
        for (long long e = 0; e < numElements; ++e) {
            // An OpenMP loop cannot be left early, so after a failure the remaining elements are
            // skipped one by one.
            if (failure.failed()) continue;
            try {
                const Elem& elem = *elements[static_cast<std::size_t>(e)];
                elem.computeMassMatrix(M);
                const int nd = elem.numDofs;
                int direction[kMaxElemDofs];
                for (int i = 0; i < nd; ++i) {
                    const int d = elem.getDofNodalDof(i);
                    direction[i] = d < 3 ? d : -1;  // rotations do not accelerate
                }
                // Row k of the mass matrix, summed per direction, is the load on DOF k. Entries 2
                // and 1 in the two x columns give s = {3, 0, 0}. Rotational DOFs are rows here
                // too, so they receive moments where the mass matrix couples them to translations.
                for (int k = 0; k < nd; ++k) {
                    double s[3] = {0.0, 0.0, 0.0};
                    const double* Mk = M[k];
                    for (int i = 0; i < nd; ++i)
                        if (direction[i] >= 0) s[direction[i]] += Mk[i];
                    if (s[0] == 0.0 && s[1] == 0.0 && s[2] == 0.0) continue;
                    DependencyTerm scratch{elem.equations[k], 1.0};
                    const DependencyTerm* terms = &scratch;
                    int count = 1;
                    // A negative number means the DOF has no equation of its own; dofEquations
                    // then gives the terms it depends on, and a count of 0 adds nothing.
                    if (elem.equations[k] < 0)
                        count = dofEquations(elem.getDofNode(k), elem.getDofNodalDof(k), scratch, terms);
                    for (int t = 0; t < count; ++t) {
                        const std::size_t eq = static_cast<std::size_t>(terms[t].index);
                        for (std::size_t b = 0; b < 3; ++b) {
                            const double v = terms[t].coefficient * s[b];
#pragma omp atomic
                            // Elements on different threads can share an equation, and without the
                            // atomic update contributions would be lost.
                            base[b * n + eq] += v;
                        }
                    }
                }
            } catch (...) {
                // An exception must not leave a parallel region, so it is kept and thrown again
                // after the threads have joined.
                failure.capture();
            }
        }
    }
    if (failure.failed()) {
        // A partial result already has the full size, and assembleLoads would take it as complete
        // if it were not cleared.
        gravityBase.clear();
        failure.rethrow();
    }
}

}  // namespace ZELTO
