// Result queries: nodal displacements, transient velocities, modes,
// eigenvalues, frequencies, mode shapes and element stresses.
//
// Results are stored per equation and read back per nodal DOF through the
// DOF's equation list, so a constrained DOF reads 0 and a DOF moved by a
// multi-point constraint reads the combination of the values it depends on.
// Every index is checked against the size of the stored results themselves
// (and of the numbering they were computed on), never only against the
// current model tables.
#include <cmath>
#include <string>

#include "Parallel.h"
#include "Zelto.h"
#include "outside/omp_team.h"

namespace ZELTO {

namespace {

// Goes with ERR_NO_DEGREES_OF_FREEDOM, which the nodal values and the mode shapes return when
// dofEquation is empty.
const char kNoDofsDetail[] = ": every node is fully constrained, nothing is left to solve. Check the constraints";

// Sum over the equation list of coefficient x values[equation]; false when an
// equation lies outside the `size` values (results of another numbering).
bool combine(const DependencyTerm* terms, int count, const double* values, std::size_t size, std::ptrdiff_t stride,
             double& out) {
    // An empty equation list leaves the sum at 0 and succeeds. After a failure out may hold a
    // partial sum, so callers must discard it.
    out = 0.0;
    for (int t = 0; t < count; ++t) {
        // The cast turns a negative index into a huge number, so the single comparison below
        // rejects indices on both sides of the range.
        const std::size_t e = static_cast<std::size_t>(terms[t].index);
        if (e >= size) return false;
        out += terms[t].coefficient * values[static_cast<std::ptrdiff_t>(e) * stride];
    }
    return true;
}

}  // namespace

// Looks a value up without reporting, so the parallel loop of cachedVonMisesStress can call it;
// nodalValue adds the report for single queries. The value is 0 whenever an error is returned, so
// callers must look at the code to tell an error from a true zero.
ZELTO_ERROR Zelto::readNodalValue(int node, int dof, int caseOrMode, int type, double& value) const {
    value = 0.0;
    // NONE stands for the analysis run last. If that was one without a nodal table here, such as a
    // natural frequency run, the switch below refuses it.
    if (type == NONE) {
        type = lastAnalysis;
        if (type == NONE) return ERR_NO_ANALYSIS_RUN;
    }
    const DenseMatrix* table = nullptr;
    bool current = false;
    int row = 0;
    switch (type) {
        case LINEAR_STATIC:
            table = &staticSolution;
            current = staticResultsValid;
            break;
        // Buckling reads the displacements of its preload from row 0, whatever caseOrMode says;
        // the mode shapes are read through getEigenvectorValue.
        case LINEAR_BUCKLING:
            table = &preloadTable;
            current = preloadResultsValid;
            break;
        case TRANSIENT_RESPONSE:
            table = &transientDisplacements;
            current = transientInitialized;
            // The table holds the last three steps in turn: after 5 steps the newest is in row 2.
            // Before the first step this is row 0, which an equilibrium start has filled.
            row = static_cast<int>(transientStepCount % 3);
            break;
        default: return ERR_ACTION_NOT_SUPPORTED;
    }
    if (!current) return ERR_ANALYSIS_NOT_RUN;
    if (dofEquation.empty()) return ERR_NO_DEGREES_OF_FREEDOM;
    // The equation table has six entries per node, so 60 entries mean nodes 0 to 9.
    if (node < 0 || static_cast<std::size_t>(node) >= dofEquation.size() / 6) return ERR_NODE_DOES_NOT_EXIST;
    if (dof < 0 || dof > 5) return ERR_NODE_DOF_DOES_NOT_EXIST;
    // Only a static analysis has an upper limit here. For the other types the number must not be
    // negative but selects nothing.
    if (caseOrMode < 0 || (type == LINEAR_STATIC && caseOrMode >= numLoadCases)) return ERR_LOAD_CASE_DOES_NOT_EXIST;
    if (type == LINEAR_STATIC) {
        // A case without loads took no row: its displacements are zero.
        row = static_cast<std::size_t>(caseOrMode) < loadCaseRow.size() ? loadCaseRow[static_cast<std::size_t>(caseOrMode)]
                                                                         : -1;
        if (row < 0) return ERR_NONE;
    }
    if (row >= table->rows) return type == LINEAR_STATIC ? ERR_LOAD_CASE_DOES_NOT_EXIST : ERR_ANALYSIS_NOT_RUN;

    DependencyTerm scratch;
    const DependencyTerm* terms = nullptr;
    const int count = dofEquations(node, dof, scratch, terms);
    if (count == 0) return ERR_NONE;
    // Each row is one solution vector, so its neighbouring equations are 1 apart and cols is the
    // bound. An equation beyond it means the solution belongs to another numbering, and the
    // partial sum is cleared.
    if (!combine(terms, count, (*table)[row], static_cast<std::size_t>(table->cols), 1, value)) {
        value = 0.0;
        return ERR_ANALYSIS_NOT_RUN;
    }
    return ERR_NONE;
}

ZELTO_ERROR Zelto::nodalValue(int node, int dof, int caseOrMode, int type, double& value) {
    const ZELTO_ERROR code = readNodalValue(node, dof, caseOrMode, type, value);
    if (code == ERR_NO_DEGREES_OF_FREEDOM) return report(code, kNoDofsDetail);
    return code == ERR_NONE ? code : report(code);
}

// A null value is accepted: the checks still run and the code tells whether the displacement can
// be read.
ZELTO_ERROR Zelto::getDisplacementValue(int node, int dof, int caseOrMode, float* value, ZELTO_ANALYSIS_TYPE type) {
    double v = 0.0;
    const ZELTO_ERROR code = nodalValue(node, dof, caseOrMode, type, v);
    if (value) *value = code == ERR_NONE ? static_cast<float>(v) : 0.0f;
    return code;
}

// The velocity depends on the scheme: NEWMARK keeps it as a vector, while THREE_LEVEL has none and
// takes the difference of the last two displacement rows over the step size. Before the first
// THREE_LEVEL step it stays 0.
ZELTO_ERROR Zelto::getVelocityValue(int node, int dof, float* value) {
    if (value) *value = 0.0f;
    if (!transientInitialized) return report(ERR_ANALYSIS_NOT_RUN);
    if (node < 0 || static_cast<std::size_t>(node) >= dofEquation.size() / 6) return report(ERR_NODE_DOES_NOT_EXIST);
    if (dof < 0 || dof > 5) return report(ERR_NODE_DOF_DOES_NOT_EXIST);

    DependencyTerm scratch;
    const DependencyTerm* terms = nullptr;
    const int count = dofEquations(node, dof, scratch, terms);
    const std::size_t n = static_cast<std::size_t>(numEquations);
    double v = 0.0;
    bool inRange = true;
    if (count == 0) {
        v = 0.0;
    } else if (transientScheme == NEWMARK) {
        // newmarkStep moves velocity into previousVelocity and clears newmarkStepRun before it
        // computes the new step. If that step is cut short, the last finished velocity is the one
        // in previousVelocity.
        const std::vector<double>& source = newmarkStepRun ? velocity : previousVelocity;
        inRange = combine(terms, count, source.data(), std::min(source.size(), n), 1, v);
    } else if (transientStepCount > 0) {
        const int current = static_cast<int>(transientStepCount % 3);
        // Adding 2 steps back by one row without a negative remainder: after 4 steps the current
        // row is 1 and the previous one 6 % 3 = 0.
        const int previous = static_cast<int>((transientStepCount + 2) % 3);
        const std::size_t cols = static_cast<std::size_t>(transientDisplacements.cols);
        double now = 0.0, before = 0.0;
        inRange = transientDisplacements.rows == 3 &&
                  combine(terms, count, transientDisplacements[current], cols, 1, now) &&
                  combine(terms, count, transientDisplacements[previous], cols, 1, before);
        // Displacements of 0.012 now and 0.010 before with a step of 0.001 give a velocity of 2.
        v = (now - before) / static_cast<double>(stepSize);
    }
    if (!inRange) return report(ERR_ANALYSIS_NOT_RUN);
    if (value) *value = static_cast<float>(v);
    return ERR_NONE;
}

ZELTO_ERROR Zelto::getNumModes(int* numModes, ZELTO_ANALYSIS_TYPE type) {
    int t = type == NONE ? lastAnalysis : type;
    if (t == NONE) return report(ERR_NO_ANALYSIS_RUN);
    if (t == NATURAL_FREQUENCIES) {
        if (!frequencyResultsValid) return report(ERR_ANALYSIS_NOT_RUN);
        if (numModes) *numModes = nfaModesFound;
        return ERR_NONE;
    }
    if (t == LINEAR_BUCKLING) {
        // This flag is separate from preloadResultsValid, which guards the preload displacements
        // and stresses of the same analysis.
        if (!bucklingResultsValid) return report(ERR_ANALYSIS_NOT_RUN);
        if (numModes) *numModes = lbaModesFound;
        return ERR_NONE;
    }
    return report(ERR_ACTION_NOT_SUPPORTED);
}

// NONE is not replaced by the last analysis here, unlike in getNumModes: the caller must name the
// type. On an error *value is left as it was.
ZELTO_ERROR Zelto::getEigenvalue(int mode, float* value, ZELTO_ANALYSIS_TYPE type) {
    const bool frequencies = type == NATURAL_FREQUENCIES;
    if (!frequencies && type != LINEAR_BUCKLING) return report(ERR_ACTION_NOT_SUPPORTED);
    if (!(frequencies ? frequencyResultsValid : bucklingResultsValid)) return report(ERR_ANALYSIS_NOT_RUN);
    const std::vector<double>& values = frequencies ? nfaEigenvalues : lbaEigenvalues;
    const int found = frequencies ? nfaModesFound : lbaModesFound;
    // The mode count and the array are kept separately, so the index has to fit both before it is
    // used.
    if (mode < 0 || mode >= found || static_cast<std::size_t>(mode) >= values.size())
        return report(ERR_MODE_DOES_NOT_EXIST);
    if (value) *value = static_cast<float>(values[static_cast<std::size_t>(mode)]);
    return ERR_NONE;
}

ZELTO_ERROR Zelto::getFrequency(int mode, float* value, ZELTO_ANALYSIS_TYPE type) {
    if (type != NATURAL_FREQUENCIES) return report(ERR_ACTION_NOT_SUPPORTED);
    if (!frequencyResultsValid) return report(ERR_ANALYSIS_NOT_RUN);
    if (mode < 0 || mode >= nfaModesFound || static_cast<std::size_t>(mode) >= nfaFrequencies.size())
        return report(ERR_MODE_DOES_NOT_EXIST);
    if (value) *value = nfaFrequencies[static_cast<std::size_t>(mode)];
    return ERR_NONE;
}

ZELTO_ERROR Zelto::getEigenvectorValue(int node, int dof, int mode, float* value, ZELTO_ANALYSIS_TYPE type) {
    const bool frequencies = type == NATURAL_FREQUENCIES;
    if (!frequencies && type != LINEAR_BUCKLING) return report(ERR_ACTION_NOT_SUPPORTED);
    if (!(frequencies ? frequencyResultsValid : bucklingResultsValid)) return report(ERR_ANALYSIS_NOT_RUN);
    if (dofEquation.empty()) return report(ERR_NO_DEGREES_OF_FREEDOM, kNoDofsDetail);
    if (node < 0 || static_cast<std::size_t>(node) >= dofEquation.size() / 6) return report(ERR_NODE_DOES_NOT_EXIST);
    if (dof < 0 || dof > 5) return report(ERR_NODE_DOF_DOES_NOT_EXIST);
    const int found = frequencies ? nfaModesFound : lbaModesFound;
    if (mode < 0 || mode >= found) return report(ERR_MODE_DOES_NOT_EXIST);

    const DenseMatrix& shapes = frequencies ? nfaModeShapes : lbaModeShapes;
    // Sparse storage keeps one row per mode, dense storage one row per equation.
    const bool byMode = (frequencies ? nfaShapeStorage : lbaShapeStorage) == SPARSE;
    // The number of modes is the row count in one layout and the column count in the other, so the
    // bound must follow the layout.
    if (mode >= (byMode ? shapes.rows : shapes.cols)) return report(ERR_MODE_DOES_NOT_EXIST);
    DependencyTerm scratch;
    const DependencyTerm* terms = nullptr;
    const int count = dofEquations(node, dof, scratch, terms);
    double v = 0.0;
    if (count > 0) {
        // By mode, a shape is a contiguous row. By equation, it is a column: with 3 modes, mode 1
        // starts at values[1] and its equation 2 is at 1 + 2 * 3 = 7, hence the stride of cols and
        // the bound of rows.
        const bool inRange =
            byMode ? combine(terms, count, shapes[mode], static_cast<std::size_t>(shapes.cols), 1, v)
                   : combine(terms, count, shapes.values.data() + mode, static_cast<std::size_t>(shapes.rows),
                             shapes.cols, v);
        if (!inRange) return report(ERR_ANALYSIS_NOT_RUN);
    }
    if (value) *value = static_cast<float>(v);
    return ERR_NONE;
}

// Collects the displacements of one element's DOFs in the element's own order, as its stress
// methods take them. The buffer must hold kMaxElemDofs values, and it is not written when one of
// the checks before the fill fails.
ZELTO_ERROR Zelto::gatherElementDisplacements(int element, int caseOrMode, int type, double* displacements) {
    // NONE is refused here, before nodalValue could turn it into the last analysis, so stress
    // queries need an explicit type.
    if (type != LINEAR_STATIC && type != LINEAR_BUCKLING && type != TRANSIENT_RESPONSE)
        return report(ERR_ACTION_NOT_SUPPORTED);
    const bool current = type == LINEAR_STATIC     ? staticResultsValid
                         : type == LINEAR_BUCKLING ? preloadResultsValid
                                                   : transientInitialized;
    if (!current) return report(ERR_ANALYSIS_NOT_RUN);
    if (element < 0 || element >= static_cast<int>(elements.size())) return report(ERR_ELEMENT_DOES_NOT_EXIST);
    if (caseOrMode < 0 || (type == LINEAR_STATIC && caseOrMode >= numLoadCases))
        return report(ERR_LOAD_CASE_DOES_NOT_EXIST);
    const Elem& elem = *elements[static_cast<std::size_t>(element)];
    std::fill(displacements, displacements + kMaxElemDofs, 0.0);
    for (int d = 0; d < elem.numDofs; ++d) {
        const ZELTO_ERROR code = nodalValue(elem.getDofNode(d), elem.getDofNodalDof(d), caseOrMode, type, displacements[d]);
        // nodalValue has already reported the error, so the code is passed on without a second
        // report.
        if (code != ERR_NONE) return code;
    }
    return ERR_NONE;
}

ZELTO_ERROR Zelto::reportStressOutOfRange(int element) {
    return report(ERR_SYSTEM_SOLVER_PROBLEM,
                  ": the stress of element " + std::to_string(element) +
                      " (numbered from zero) is not a finite number or lies beyond the range of the results. Check "
                      "the model for values far too large or too small: material constants, coordinates, "
                      "thicknesses, section sizes and loads");
}

// The first query for a case computes the stress of every element in parallel, and later ones read
// the array. Null means that the cache cannot answer; it reports nothing, and getVonMisesStress
// then takes the direct path, which does.
const float* Zelto::cachedVonMisesStress(int element, int caseOrMode, int type) {
    // Transient stresses stay out because the cache key holds no step number.
    if (type != LINEAR_STATIC && type != LINEAR_BUCKLING) return nullptr;
    if (!(type == LINEAR_STATIC ? staticResultsValid : preloadResultsValid)) return nullptr;
    const long long count = static_cast<long long>(elements.size());
    if (element < 0 || element >= count || caseOrMode < 0 || (type == LINEAR_STATIC && caseOrMode >= numLoadCases))
        return nullptr;
    VonMisesCache& cache = vonMisesCache;
    // There is one slot only: asking for cases 0, 1 and 0 in turn computes all elements three
    // times. Query all elements of a case before moving on to the next.
    if (cache.type != type || cache.caseOrMode != caseOrMode || cache.solution != solutionCount ||
        cache.values.size() != static_cast<std::size_t>(count)) {
        // The key is cleared before the arrays change and set again only after the loop has
        // succeeded. An exception in between thus cannot leave a half-filled table that looks
        // current.
        cache.type = NONE;
        cache.values.assign(static_cast<std::size_t>(count), 0.0f);
        // A separate mark is needed because 0 is also a valid stress.
        cache.known.assign(static_cast<std::size_t>(count), 0);
        // An element whose displacements cannot be read is left unknown: its
        // own query reports why. Elements do not write while they answer.
        ParallelFailure failure;
#pragma omp parallel for schedule(dynamic, 64) num_threads(mathlib::ompTeam(count >= kParallelMinimum ? assemblyThreads() : 1))
        for (long long e = 0; e < count; ++e) {
            // An OpenMP loop cannot be left with break, so after a failure the remaining
            // iterations just pass through.
            if (failure.failed()) continue;
            // An exception must not leave an OpenMP parallel region. It is captured here and
            // thrown again after the loop.
            try {
                const Elem& elem = *elements[static_cast<std::size_t>(e)];
                double displacements[kMaxElemDofs] = {};
                bool read = true;
                for (int d = 0; d < elem.numDofs && read; ++d)
                    read = readNodalValue(elem.getDofNode(d), elem.getDofNodalDof(d), caseOrMode, type,
                                          displacements[d]) == ERR_NONE;
                if (!read) continue;
                // A stress that is not finite is stored as well; getVonMisesStress reports it when
                // that element is asked for.
                cache.values[static_cast<std::size_t>(e)] = elem.getMaxVonMisesStress(displacements);
                cache.known[static_cast<std::size_t>(e)] = 1;
            } catch (...) {
                failure.capture();
            }
        }
        failure.rethrow();
        cache.type = type;
        cache.caseOrMode = caseOrMode;
        cache.solution = solutionCount;
    }
    // The pointer leads into the cache and holds only until the next refill, so the caller should
    // read it at once.
    return cache.known[static_cast<std::size_t>(element)] ? &cache.values[static_cast<std::size_t>(element)] : nullptr;
}

ZELTO_ERROR Zelto::getVonMisesStress(int element, int caseOrMode, float* value, ZELTO_ANALYSIS_TYPE type) {
    if (const float* cached = cachedVonMisesStress(element, caseOrMode, type)) {
        if (!std::isfinite(*cached)) return reportStressOutOfRange(element);
        if (value) *value = *cached;
        return ERR_NONE;
    }
    double displacements[kMaxElemDofs];
    // Reached for transient results, for elements the cache left unknown and for invalid
    // arguments, which are reported on this path.
    if (ZELTO_ERROR code = gatherElementDisplacements(element, caseOrMode, type, displacements)) return code;
    const float stress = elements[static_cast<std::size_t>(element)]->getMaxVonMisesStress(displacements);
    if (!std::isfinite(stress)) return reportStressOutOfRange(element);
    if (value) *value = stress;
    return ERR_NONE;
}

// Returns 0 rather than an error for a bad element or an unprepared model. Callers can size the
// buffer of getStressAtPoints from it, at 6 floats per point.
int Zelto::getNumStressPoints(int element) {
    if (element < 0 || element >= static_cast<int>(elements.size())) return 0;
    // A beam's stress points come from its section; the element knows them
    // only while it is prepared against the current properties (after a
    // change of properties its property pointer is stale).
    if (!propertiesProcessed || !elementsProcessed) return 0;
    return elements[static_cast<std::size_t>(element)]->getNumStressPoints();
}

ZELTO_ERROR Zelto::getStressAtPoints(int element, int caseOrMode, bool atNodes, float* values,
                                     ZELTO_ANALYSIS_TYPE type) {
    double displacements[kMaxElemDofs];
    if (ZELTO_ERROR code = gatherElementDisplacements(element, caseOrMode, type, displacements)) return code;
    // Without a buffer the call only checks that the element's displacements can be read.
    if (values == nullptr) return ERR_NONE;
    const Elem& elem = *elements[static_cast<std::size_t>(element)];
    elem.computeStresses(displacements, atNodes, values);
    // Six values per stress point: an element with 4 points fills 24 floats, and values must have
    // room for them all.
    const int count = 6 * elem.getNumStressPoints();
    // The check runs after the buffer is filled, so on this error the caller's values have already
    // been overwritten.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return reportStressOutOfRange(element);
    return ERR_NONE;
}

}  // namespace ZELTO
