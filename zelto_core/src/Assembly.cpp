// System matrix assembly: the stiffness, mass and (negated) geometric
// stiffness matrices over the numbered equations, in a one-based compressed
// sparse row store of the upper triangle or a dense n x n row-major store.
//
// An element DOF feeds the equations of its equation list: its own equation
// with coefficient 1, or, for a DOF moved by a multi-point constraint, the
// equations of its dependency list with their coefficients. The contribution
// of element DOFs a, b to equations i <= j is c_i c_j Ke(a, b); the pairs with
// j < i are carried by their mirror pairs.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <omp.h>

#include "Parallel.h"
#include "Zelto.h"
#include "outside/mathlib.h"
#include "outside/omp_team.h"
#include "outside/thread_limit.h"

namespace ZELTO {

int assemblyThreads(int reserved) {
    const int most = std::max(1, std::min(omp_get_max_threads(), outside::threadLimit()));
    return std::clamp(mathlib::idleCoreCount() - reserved, std::min(4, most), most);
}

namespace {

// The equation list of element DOF d.
int elementDofTerms(const Zelto& z, const Elem& elem, int d, DependencyTerm& scratch, const DependencyTerm*& terms) {
    if (elem.equations[d] >= 0) {
        scratch = {elem.equations[d], 1.0};
        terms = &scratch;
        return 1;
    }
    if (z.dofDependency.empty()) return 0;
    return z.dofEquations(elem.getDofNode(d), elem.getDofNodalDof(d), scratch, terms);
}

// The sorted equations an element couples (the union of its DOFs' lists).
// Every pair of them is coupled by the element matrix, so the pairs (i, j),
// j >= i, of this set are the element's entries of the upper triangle.
void elementEquations(const Zelto& z, const Elem& elem, std::vector<int>& out) {
    out.clear();
    for (int d = 0; d < elem.numDofs; ++d) {
        DependencyTerm scratch;
        const DependencyTerm* terms = nullptr;
        const int count = elementDofTerms(z, elem, d, scratch, terms);
        for (int t = 0; t < count; ++t) out.push_back(terms[t].index);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

ZELTO_ERROR Zelto::buildSparsePattern() {
    if (storageSystem == DENSE || patternBuilt) return ERR_NONE;
    const std::size_t n = static_cast<std::size_t>(numEquations);
    const long long numElements = static_cast<long long>(elements.size());
    const long long rows = static_cast<long long>(n);
    const int threads = assemblyThreads();

    // 1. The sorted equations of every element, in one flat array: counted,
    //    then written into place.
    std::vector<std::int64_t> elementStart(static_cast<std::size_t>(numElements) + 1, 0);
    std::vector<int> elementEqs;
    {
        ParallelFailure failure;
        auto forEachElement = [&](auto&& visit) {
#pragma omp parallel num_threads(mathlib::ompTeam(numElements >= kParallelMinimum ? threads : 1))
            {
                std::vector<int> eqs;
#pragma omp for schedule(dynamic, 256)
                for (long long e = 0; e < numElements; ++e) {
                    if (failure.failed()) continue;
                    try {
                        elementEquations(*this, *elements[static_cast<std::size_t>(e)], eqs);
                        visit(static_cast<std::size_t>(e), eqs);
                    } catch (...) {
                        failure.capture();
                    }
                }
            }
            failure.rethrow();
        };
        forEachElement([&](std::size_t e, const std::vector<int>& eqs) {
            elementStart[e + 1] = static_cast<std::int64_t>(eqs.size());
        });
        for (long long e = 0; e < numElements; ++e)
            elementStart[static_cast<std::size_t>(e) + 1] += elementStart[static_cast<std::size_t>(e)];
        elementEqs.resize(static_cast<std::size_t>(elementStart[static_cast<std::size_t>(numElements)]));
        forEachElement([&](std::size_t e, const std::vector<int>& eqs) {
            std::copy(eqs.begin(), eqs.end(), elementEqs.begin() + elementStart[e]);
        });
    }
    if (checkRunState(true) < 0) return ERR_NONE;

    // 2. The elements of every equation, ascending (a counting sort, on one
    //    thread: a few entries per element).
    std::vector<std::int64_t> eqStart(n + 1, 0);
    for (int eq : elementEqs) ++eqStart[static_cast<std::size_t>(eq) + 1];
    for (std::size_t i = 0; i < n; ++i) eqStart[i + 1] += eqStart[i];
    std::vector<int> eqElements(elementEqs.size());
    {
        std::vector<std::int64_t> fill(eqStart.begin(), eqStart.end() - 1);
        for (long long e = 0; e < numElements; ++e)
            for (std::int64_t k = elementStart[static_cast<std::size_t>(e)];
                 k < elementStart[static_cast<std::size_t>(e) + 1]; ++k)
                eqElements[static_cast<std::size_t>(fill[static_cast<std::size_t>(elementEqs[k])]++)] =
                    static_cast<int>(e);
    }
    if (checkRunState(true) < 0) return ERR_NONE;

    // 3. Row i: the equations j >= i of the elements of equation i, each
    //    once (a mark per equation and thread), sorted. Counted first, then
    //    written into place.
    std::vector<int> unique(n, 0);
    auto rowColumns = [&](std::size_t i, std::vector<int>& mark, std::vector<int>& out) {
        out.clear();
        const int row = static_cast<int>(i);
        for (std::int64_t q = eqStart[i]; q < eqStart[i + 1]; ++q) {
            const std::size_t e = static_cast<std::size_t>(eqElements[static_cast<std::size_t>(q)]);
            const int* first = elementEqs.data() + elementStart[e];
            const int* last = elementEqs.data() + elementStart[e + 1];
            for (const int* j = std::lower_bound(first, last, row); j != last; ++j)
                if (mark[static_cast<std::size_t>(*j)] != row) {
                    mark[static_cast<std::size_t>(*j)] = row;
                    out.push_back(*j);
                }
        }
        std::sort(out.begin(), out.end());
    };
#pragma omp parallel num_threads(mathlib::ompTeam(rows >= kParallelMinimum ? threads : 1))
    {
        std::vector<int> mark(n, -1), out;
#pragma omp for schedule(dynamic, 512)
        for (long long i = 0; i < rows; ++i) {
            rowColumns(static_cast<std::size_t>(i), mark, out);
            unique[static_cast<std::size_t>(i)] = static_cast<int>(out.size());
        }
    }
    if (checkRunState(true) < 0) return ERR_NONE;

    // 4. The compressed rows, counted from 1. Positions are 32-bit: the
    //    pattern must not outgrow them.
    std::int64_t total = 0;
    for (int u : unique) total += u;
    if (total > csrNonzeroLimit)
        return report(ERR_NOT_ENOUGH_MEMORY,
                      ": the upper triangle of the system matrix has " + std::to_string(total) +
                          " nonzero entries, more than the " + std::to_string(csrNonzeroLimit) +
                          " the sparse solver can index. Use a coarser mesh or split the model");
    csrRowStart.assign(n + 1, 0);
    csrColumns.assign(static_cast<std::size_t>(total), 0);
    int position = 0;
    for (std::size_t i = 0; i < n; ++i) {
        csrRowStart[i] = position + 1;
        position += unique[i];
    }
    csrRowStart[n] = position + 1;
    ++patternGeneration;
#pragma omp parallel num_threads(mathlib::ompTeam(rows >= kParallelMinimum ? threads : 1))
    {
        std::vector<int> mark(n, -1), out;
#pragma omp for schedule(dynamic, 512)
        for (long long i = 0; i < rows; ++i) {
            const std::size_t r = static_cast<std::size_t>(i);
            rowColumns(r, mark, out);
            int* to = csrColumns.data() + (csrRowStart[r] - 1);
            for (std::size_t k = 0; k < out.size(); ++k) to[k] = out[k] + 1;
        }
    }
    if (checkRunState(true) < 0) return ERR_NONE;
    patternBuilt = true;
    return ERR_NONE;
}

ZELTO_ERROR Zelto::assembleSystemMatrices(int mask, bool analyse) {
    const bool assembled[3] = {stiffnessAssembled, massAssembled, geometricStiffnessAssembled};
    static const char* const kNames[3] = {"    Stiffness matrix", "    Mass matrix", "    Geometric stiffness matrix"};
    int work = 0;
    for (int b = 0; b < 3; ++b)
        if ((mask & (1 << b)) && !assembled[b]) work |= 1 << b;
    if (work != 0) {
        searchInertias.clear();
        searchInertiaB = nullptr;
    }

    info("Assembling global system matrices...");
    for (int b = 0; b < 3; ++b)
        if (mask & (1 << b)) info(std::string(kNames[b]) + ((work & (1 << b)) ? "" : " already assembled"));
    if (work == 0) return ERR_NONE;

    Timer timer(true);
    timer.tic();
    stopSignalled.exchange(runState.load() == RUN_STATE_STOP);

    const bool wantK = work & MATRIX_STIFFNESS, wantM = work & MATRIX_MASS, wantG = work & MATRIX_GEOMETRIC;
    const std::size_t numElements = elements.size();

    // Pressures of load case 0 stiffen the buckling problem (follower loads).
    std::vector<std::vector<int>> pressureLists;
    if (wantG && lbaPressureLoadStiffness) {
        pressureLists.resize(numElements);
        for (std::size_t p = 0; p < pressures.size(); ++p) {
            const FacePressure& fp = pressures[p];
            if (fp.loadCase == 0 && fp.element >= 0 && static_cast<std::size_t>(fp.element) < numElements)
                pressureLists[static_cast<std::size_t>(fp.element)].push_back(static_cast<int>(p));
        }
    }

    const bool dense = storageSystem == DENSE;
    const std::size_t n = static_cast<std::size_t>(numEquations);
    std::size_t valueCount = 0;
    float increment = 0.0f;
    if (dense) {
        increment = numElements ? (phaseEnd - progress.load()) / static_cast<float>(numElements) : 0.0f;
        valueCount = n * n;
    } else {
        if (ZELTO_ERROR code = buildSparsePattern()) return code;
        if (!stopSignalled.load()) stopSignalled.exchange(runState.load() == RUN_STATE_STOP);
        if (stopSignalled.load()) return ERR_NONE;
        if (analyse) startSparseAnalysis();
        phaseStart = progress.load();
        valueCount = static_cast<std::size_t>(csrRowStart[n] - 1);
    }
    if (dense) {
        // Refused before anything is allocated when the n x n matrices the
        // assembly makes, and the one working copy the factorisation or eigen
        // solution takes, cannot fit in the free memory.
        const double matrixBytes = static_cast<double>(n) * static_cast<double>(n) * sizeof(double);
        double needed = matrixBytes;
        for (const auto& [wanted, values] : {std::pair<bool, const std::vector<double>*>{wantK, &stiffnessValues},
                                             {wantM, &massValues},
                                             {wantG, &geometricValues}})
            if (wanted) needed += std::max(0.0, matrixBytes - static_cast<double>(values->capacity()) * sizeof(double));
        const double free = freeMemoryBytes();
        if (free > 0.0 && needed > free) {
            char detail[300];
            std::snprintf(detail, sizeof detail,
                          ": dense storage of %d equations needs %.1f GB for its matrices and %.1f GB of memory are "
                          "free. Use sparse storage",
                          numEquations, needed * std::pow(2.0, -30.0), free * std::pow(2.0, -30.0));
            return report(ERR_NOT_ENOUGH_MEMORY, detail);
        }
    }
    if (wantK) stiffnessValues.assign(valueCount, 0.0);
    if (wantM) massValues.assign(valueCount, 0.0);
    if (wantG) geometricValues.assign(valueCount, 0.0);
    double* const K = wantK ? stiffnessValues.data() : nullptr;
    double* const M = wantM ? massValues.data() : nullptr;
    double* const G = wantG ? geometricValues.data() : nullptr;

    // Position of entry (i, j), j >= i, in the value arrays; -1 when the
    // pattern has no such entry.
    auto positionOf = [&](int i, int j) -> std::ptrdiff_t {
        if (dense) return static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j));
        const int* first = csrColumns.data() + (csrRowStart[static_cast<std::size_t>(i)] - 1);
        const int* last = csrColumns.data() + (csrRowStart[static_cast<std::size_t>(i) + 1] - 1);
        const int* found = std::lower_bound(first, last, j + 1);
        if (found == last || *found != j + 1) return -1;
        return found - csrColumns.data();
    };

    std::atomic<bool> positionMissing{false};
    ParallelFailure failure;
    const long long count = static_cast<long long>(numElements);
    // A core is left to the analysis of the pattern when it runs beside.
    const int threads = assemblyThreads(!dense && analyse ? 1 : 0);
#pragma omp parallel num_threads(mathlib::ompTeam(count >= kParallelMinimum ? threads : 1))
    {
        DenseMatrix Ke, Me, Ge;
        DependencyTerm scratch[kMaxElemDofs];
        const DependencyTerm* terms[kMaxElemDofs];
        int termCount[kMaxElemDofs];
#pragma omp for schedule(dynamic, 64)
        for (long long e = 0; e < count; ++e) {
            if (stopSignalled.load(std::memory_order_relaxed)) continue;
            try {
                const Elem& elem = *elements[static_cast<std::size_t>(e)];
                const int nd = elem.numDofs;
                if (wantK) elem.computeStiffnessMatrix(Ke);
                if (wantM) elem.computeMassMatrix(Me);
                if (wantG) {
                    double displacements[kMaxElemDofs] = {};
                    for (int d = 0; d < nd; ++d) {
                        double v = 0.0;
                        if (readNodalValue(elem.getDofNode(d), elem.getDofNodalDof(d), 0, LINEAR_BUCKLING, v) == ERR_NONE)
                            displacements[d] = v;
                    }
                    elem.computeGeometricStiffnessMatrix(Ge, displacements);
                    if (!pressureLists.empty())
                        for (int p : pressureLists[static_cast<std::size_t>(e)]) {
                            const FacePressure& fp = pressures[static_cast<std::size_t>(p)];
                            elem.addPressureLoadStiffness(fp.face, fp.value, pressureDistribution, Ge);
                        }
                }
                for (int d = 0; d < nd; ++d) termCount[d] = elementDofTerms(*this, elem, d, scratch[d], terms[d]);
                for (int a = 0; a < nd; ++a) {
                    for (int ta = 0; ta < termCount[a]; ++ta) {
                        const int i = terms[a][ta].index;
                        const double ci = terms[a][ta].coefficient;
                        for (int b = 0; b < nd; ++b) {
                            const double kab = wantK ? Ke[a][b] : 0.0;
                            const double mab = wantM ? Me[a][b] : 0.0;
                            const double gab = wantG ? Ge[a][b] : 0.0;
                            for (int tb = 0; tb < termCount[b]; ++tb) {
                                const int j = terms[b][tb].index;
                                if (j < i) continue;
                                const std::ptrdiff_t pos = positionOf(i, j);
                                if (pos < 0) {
                                    positionMissing.store(true);
                                    stopSignalled.exchange(true);
                                    continue;
                                }
                                const double t = ci * terms[b][tb].coefficient;
                                if (K) {
#pragma omp atomic
                                    K[pos] += t * kab;
                                }
                                if (M) {
#pragma omp atomic
                                    M[pos] += t * mab;
                                }
                                if (G) {
#pragma omp atomic
                                    G[pos] -= t * gab;
                                }
                            }
                        }
                    }
                }
            } catch (...) {
                failure.capture();
                stopSignalled.exchange(true);
            }
            if (dense) {
                progress.fetch_add(increment);
                if (!stopSignalled.load() && checkRunState(false) < 0) stopSignalled.exchange(true);
            }
        }
    }
    failure.rethrow();

    if (!dense) {
        progress.exchange(phaseEnd);
        if (!stopSignalled.load() && checkRunState(false) < 0) stopSignalled.exchange(true);
    }
    if (positionMissing.load()) {
        // The pattern does not match the element equations: nothing built
        // here may be used, and the pattern is built again next time.
        patternBuilt = false;
        return report(ERR_SYSTEM_SOLVER_PROBLEM, ": INTERNAL ERROR: failed to find position in CSR values array");
    }
    if (stopSignalled.load()) return ERR_NONE;

    closeStage(timer);
    if (wantK) {
        stiffnessAssembled = true;
        stiffnessFactorized = staticResultsValid = preloadResultsValid = false;
    }
    if (wantM) massAssembled = true;
    if (wantG) geometricStiffnessAssembled = true;
    if (wantK || wantM) frequencyResultsValid = transientInitialized = false;
    if (wantK || wantG) bucklingResultsValid = false;
    patternBuilt = true;
    return ERR_NONE;
}

void Zelto::multiplySystemMatrix(const double* values, const double* x, double* y) const {
    const std::size_t n = static_cast<std::size_t>(numEquations);
    const long long rows = static_cast<long long>(n);
    if (storageSystem == DENSE) {
        // Row i of the full matrix: the stored row from the diagonal on, and
        // column i above the diagonal.
#pragma omp parallel for schedule(static) num_threads(mathlib::ompTeam(rows >= kParallelMinimum ? assemblyThreads() : 1))
        for (long long r = 0; r < rows; ++r) {
            const std::size_t i = static_cast<std::size_t>(r);
            double sum = 0.0;
            for (std::size_t k = 0; k < i; ++k) sum += values[k * n + i] * x[k];
            const double* row = values + i * n;
            for (std::size_t j = i; j < n; ++j) sum += row[j] * x[j];
            y[i] = sum;
        }
        return;
    }
    multiplySparseRows(values, x, y);
}

void Zelto::multiplySparseRows(const double* values, const double* x, double* y) const {
    const std::size_t n = static_cast<std::size_t>(numEquations);
    std::fill(y, y + n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        const double xi = x[i];
        for (int p = csrRowStart[i] - 1; p < csrRowStart[i + 1] - 1; ++p) {
            const std::size_t j = static_cast<std::size_t>(csrColumns[static_cast<std::size_t>(p)] - 1);
            const double a = values[p];
            sum += a * x[j];
            if (j != i) y[j] += a * xi;  // the mirrored entry (j, i) of the lower triangle
        }
        y[i] += sum;
    }
}

}  // namespace ZELTO
