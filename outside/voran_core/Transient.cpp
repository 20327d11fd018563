// The transient analysis: a time-stepping panel method whose wake grows by one
// row per step (see DESIGN.md, "Transient analysis").
//
// A step moves the wake (with the free stream, or with the local flow when it
// is relaxed), sheds a new row at the trailing edges, updates the geometry
// (moving panels), and then solves. The solve alone is what a re-solve
// repeats: it reads the state the step prepared and the panel velocities and
// transpiration shape given since, and never changes that state, so a re-solve
// with unchanged input gives the same numbers to the last bit.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Analysis.h"
#include "DenseLU.h"
#include "Unsteady.h"
#include "outside/omp_team.h"

namespace voran {

namespace {

double rowScale(const TransientState& t, int r) {
    if (!t.propagated || t.maxRows <= 0) return 1.0;
    const double xi = (r + 0.5) / t.maxRows;
    if (t.propagation == static_cast<int>(VORAN::WakePropagation::LINEAR)) return 1.0 - (1.0 - t.minScaling) * xi;
    if (t.propagation == static_cast<int>(VORAN::WakePropagation::PARABOLIC))
        return 1.0 - (1.0 - t.minScaling) * xi * xi;
    return 1.0;
}

int numRows(const TransientState& t) { return t.nodeRows.empty() ? 0 : static_cast<int>(t.nodeRows.size()) - 1; }
int numStrips(const TransientState& t) { return static_cast<int>(t.mesh.strips.size()); }

// The weight of the current trailing-edge strength in folded row r of strip s.
double foldWeight(const TransientState& t, int r, int s) {
    return r == 0 && static_cast<size_t>(s) < t.foldWeight.size() ? t.foldWeight[s] : 1.0;
}

bool shedsKnownPart(const TransientState& t) {
    for (const double e : t.shedKnown)
        if (e != 0.0) return true;
    return false;
}

// The youngest row's strength in a growing wake. At the trailing edge the
// load vanishes and the jump there is convected as in the wake, so the
// strength the wake starts with is that of the trailing-edge panels (whose
// constant strength stands for the jump at their centroids) the travel time
// d / V before (d from shedLag, as the harmonic analysis has it): the
// harmonic analysis's exp(-i omega d / V) in the time domain, interpolated
// linearly between steps.
// Before the first step of an impulsive start there is no such jump (the
// flow at the start has no wake): there, and before the oldest step kept,
// the earliest strength known stands in (the current one after the start).
void prepareShed(TransientState& t) {
    const int S = numStrips(t);
    t.foldWeight.assign(S, 1.0);
    t.shedKnown.assign(S, 0.0);
    if (t.propagated || t.folded != 1 || !(t.dt > 0.0)) return;
    const PreparedMesh& m = t.mesh;
    const double speed = norm(t.V);
    if (!(speed > 0.0)) return;
    const Vec3 along = (1.0 / speed) * t.V;
    int known = 0;  // the steps before with their strengths
    while (known < static_cast<int>(t.teHistory.size()) && static_cast<int>(t.teHistory[known].size()) == S) ++known;
    for (int s = 0; s < S; ++s) {
        const double steps = shedLag(m, s, along) / (speed * t.dt);
        const int whole = static_cast<int>(std::floor(steps));
        const double part = steps - whole;
        double current = 0.0, before = 0.0;
        // The strength j steps before, with weight w.
        auto add = [&](int j, double w) {
            if (j == 0 || known == 0) current += w;
            else before += w * t.teHistory[std::min(j, known) - 1][s];
        };
        add(whole, 1.0 - part);
        add(whole + 1, part);
        t.foldWeight[s] = current;
        t.shedKnown[s] = rowScale(t, 0) * before;
    }
}

// How many earlier steps' trailing-edge strengths prepareShed may read.
int shedHistoryLength(const TransientState& t) {
    const PreparedMesh& m = t.mesh;
    const double speed = norm(t.V);
    if (!(speed > 0.0) || !(t.dt > 0.0)) return 1;
    const Vec3 along = (1.0 / speed) * t.V;
    double longest = 0.0;
    for (int s = 0; s < static_cast<int>(m.strips.size()); ++s) longest = std::max(longest, shedLag(m, s, along));
    return static_cast<int>(std::floor(longest / (speed * t.dt))) + 2;
}

// Solution-space panel of strip s between node rows r and r + 1 (of the
// wake's rows, or of the rows given); pts receives its four points.
bool rowPanel(const TransientState& t, int r, int s, PanelGeom& p, const std::vector<std::vector<Vec3>>* rows = nullptr,
              Vec3* pts = nullptr) {
    const WakeStrip& st = t.mesh.strips[s];
    const std::vector<std::vector<Vec3>>& nodes = rows ? *rows : t.nodeRows;
    auto node = [&](int row, int k) { return solveSpace(nodes[row][st.column[k]], t.stretch); };
    Vec3 own[4];
    Vec3* q = pts ? pts : own;
    q[0] = node(r, 0);
    q[1] = node(r, 1);
    q[2] = node(r + 1, 1);
    q[3] = node(r + 1, 0);
    return makePanel(q, 4, p);
}

// Influence of unit-strength wake panels (those marked ok) on every equation
// (rhs[k * N + i]), on the mean velocity of the open-surface panels
// (vel[k * numSheet + row]) and on the outer potential of the doublet-only
// closed bodies (pot[k * numOuter + row]). One parallel pass over the panels.
void panelInfluence(const TransientState& t, const std::vector<PanelGeom>& wake, const std::vector<char>& ok,
                    double farField, std::vector<double>& rhs, std::vector<Vec3>& vel, std::vector<double>& pot) {
    const PreparedMesh& m = t.mesh;
    const int N = m.numPanels, K = static_cast<int>(wake.size());
    rhs.assign(static_cast<size_t>(K) * N, 0.0);
    vel.assign(static_cast<size_t>(K) * t.numSheet, Vec3{});
    pot.assign(static_cast<size_t>(K) * t.numOuter, 0.0);
#pragma omp parallel for schedule(dynamic, 8) num_threads(mathlib::ompTeam(teamFor(150.0 * N * K)))
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        const int sheet = t.sheetRow[i], outer = t.outerRow[i];
        for (int k = 0; k < K; ++k) {
            if (!ok[k]) continue;
            Vec3 v;
            rhs[static_cast<size_t>(k) * N + i] = wakeInfluence(m, i, wake[k], farField, &v);
            if (sheet >= 0) vel[static_cast<size_t>(k) * t.numSheet + sheet] = v;
            if (outer >= 0) {
                double src, dbl;
                panelPotentials(wake[k], m.solve[i].centroid, 0.0, farField * wake[k].size, src, dbl);
                pot[static_cast<size_t>(k) * t.numOuter + outer] = dbl;
            }
        }
    }
}

// The panels of rows [r0, r1) of every strip, row by row.
void rowPanels(const TransientState& t, int r0, int r1, std::vector<PanelGeom>& wake, std::vector<char>& ok) {
    const int S = numStrips(t);
    wake.assign(static_cast<size_t>(r1 - r0) * S, PanelGeom{});
    ok.assign(wake.size(), 0);
    for (int r = r0; r < r1; ++r)
        for (int s = 0; s < S; ++s) {
            const size_t k = static_cast<size_t>(r - r0) * S + s;
            ok[k] = rowPanel(t, r, s, wake[k]) ? 1 : 0;
        }
}

// Frozen geometry: the influence of the rows up to r, kept while the budget
// allows. True when row r is kept.
bool cachedRow(Voran& v, TransientState& t, int r) {
    if (!t.frozen) return false;
    const int have = static_cast<int>(t.cacheRhs.size());
    if (r < have) return true;
    const int N = t.mesh.numPanels, S = numStrips(t);
    const double bytesPerRow = S * (8.0 * N + 24.0 * t.numSheet) + 1.0;
    const double room = std::floor((t.cacheBudget - t.cacheBytes) / bytesPerRow);
    const int last = std::min(r, have + static_cast<int>(std::clamp(room, 0.0, 1e9)) - 1);
    if (last < have) return false;
    std::vector<PanelGeom> wake;
    std::vector<char> ok;
    rowPanels(t, have, last + 1, wake, ok);
    std::vector<double> rhs, pot;
    std::vector<Vec3> vel;
    panelInfluence(t, wake, ok, v.settings.farField, rhs, vel, pot);
    for (int row = have; row <= last; ++row) {
        const size_t k0 = static_cast<size_t>(row - have) * S;
        t.cacheRhs.emplace_back(rhs.begin() + static_cast<long>(k0 * N), rhs.begin() + static_cast<long>((k0 + S) * N));
        t.cacheVel.emplace_back(vel.begin() + static_cast<long>(k0 * t.numSheet),
                                vel.begin() + static_cast<long>((k0 + S) * t.numSheet));
        t.cacheBytes += bytesPerRow;
    }
    return last == r;
}

constexpr int kUseDenseLU = -1;

// What the dense road holds: the doublet, source and factorised matrices and
// the sheets' and outer potential's coefficients.
double denseBytes(const TransientState& t) {
    const double N = t.numPanels;
    return 3.0 * 8.0 * N * N + 48.0 * t.numSheet * N + 8.0 * t.numOuter * N;
}

void addBox(const Vec3& a, const Vec3& b, std::vector<Vec3>& lo, std::vector<Vec3>& hi) {
    lo.push_back(a);
    hi.push_back(b);
}

void addPanelBox(const PanelGeom& p, std::vector<Vec3>& lo, std::vector<Vec3>& hi) {
    Vec3 a = p.centroid, b = a;
    for (int k = 0; k < p.numCorners; ++k) {
        const Vec3& c = p.corner[k];
        a = Vec3{std::min(a.x, c.x), std::min(a.y, c.y), std::min(a.z, c.z)};
        b = Vec3{std::max(b.x, c.x), std::max(b.y, c.y), std::max(b.z, c.z)};
    }
    addBox(a, b, lo, hi);
}

void releaseCompressed(TransientState& t) {
    t.compressed.reset();
    for (KernelMatrix* k : {&t.sourceMatrix, &t.sheetMatrix, &t.outerMatrix, &t.wakeMatrix, &t.wakeVelocityMatrix})
        k->clear();
    t.kept[0] = t.kept[1] = TransientState::KeptSolve{};
}

// The compressed road: the body's doublet matrix with its preconditioner, and
// the source, sheet-velocity and outer-potential coefficients compressed.
// Returns 0, a code, or kUseDenseLU (a diagonal block is singular).
int buildCompressed(Voran& v, TransientState& t, float p0, float p1) {
    const PreparedMesh& m = t.mesh;
    const int N = m.numPanels;
    const double farField = v.settings.farField;
    releaseCompressed(t);
    t.body = t.sources = t.lu = t.outerDoublet = std::vector<double>();
    t.sheetDoublet = t.sheetSource = std::vector<Vec3>();
    t.sourcePanels.clear();
    for (int j = 0; j < N; ++j)
        if (m.valid[j] && m.source[j]) t.sourcePanels.push_back(j);
    const int sources = static_cast<int>(t.sourcePanels.size());
    auto system = std::make_unique<CompressedTransientSystem>(v, m, farField);
    // The coefficients beside the system: a first estimate of some 2 000
    // entries per row and component.
    const double beside = 8.0 * 2000.0 * ((sources > 0 ? N : 0.0) + 3.0 * t.numSheet + t.numOuter);
    if (int code = v.checkMemory(system->plan() + beside, "compressed influence matrices of the transient panel model"))
        return code;
    const float mid = p0 + 0.6f * (p1 - p0);
    const int built = system->build(p0, mid);
    if (built == VORAN::ERR_STOPPED) return VORAN::ERR_STOPPED;
    if (built < 0) {
        const int panel = -built - 1;
        const double free = v.freeMemory();
        if (free >= 0.0 && denseBytes(t) > 0.9 * free) {
            v.problemPanel = panel;
            return v.report(VORAN::ERR_SINGULAR_SYSTEM, ": no pivot for the unknown of panel " + std::to_string(panel) +
                                                            " (panels coincide, or the body has no inside)");
        }
        v.info("The system is singular near panel " + std::to_string(panel) + ": the dense LU solves it");
        return kUseDenseLU;
    }
    const auto start = Clock::now();
    const double tolerance = v.solverControl.tolerance;
    auto poll = [&v]() { return v.pollStop(); };
    std::vector<Vec3> panelLo, panelHi;
    for (int j = 0; j < N; ++j)
        if (m.valid[j]) addPanelBox(m.solve[j], panelLo, panelHi);
        else addBox(m.solve[j].centroid, m.solve[j].centroid, panelLo, panelHi);
    if (sources > 0) {
        std::vector<Vec3> lo, hi, cLo, cHi;
        for (int i = 0; i < N; ++i) {
            const Vec3& P = m.valid[i] ? m.collocation[i] : m.solve[i].centroid;
            addBox(P, P, lo, hi);
        }
        for (int j : t.sourcePanels) addBox(panelLo[j], panelHi[j], cLo, cHi);
        const bool done = t.sourceMatrix.build(
            lo, hi, cLo, cHi, 1,
            [&](int i, int k, double* out) {
                out[0] = 0.0;
                if (!m.valid[i]) return;
                const PanelGeom& pj = m.solve[t.sourcePanels[k]];
                const Vec3& ni = m.solve[i].normal;
                const double far = farField * pj.size;
                if (m.neumann[i]) {
                    out[0] = dot(sourceVelocity(pj, m.collocation[i], 0.0, far), ni);
                } else {
                    double src, dbl;
                    panelPotentials(pj, m.collocation[i], -dot(ni, pj.normal), far, src, dbl);
                    out[0] = src;
                }
            },
            tolerance, poll);
        if (!done) return VORAN::ERR_STOPPED;
    }
    v.setProgress(p0 + 0.75f * (p1 - p0));
    if (t.numSheet > 0) {
        // Columns: the doublets of all panels, then the sources.
        std::vector<Vec3> lo, hi, cLo = panelLo, cHi = panelHi;
        for (int i : t.sheetPanels) addBox(m.solve[i].centroid, m.solve[i].centroid, lo, hi);
        for (int j : t.sourcePanels) addBox(panelLo[j], panelHi[j], cLo, cHi);
        const bool done = t.sheetMatrix.build(
            lo, hi, cLo, cHi, 3,
            [&](int q, int c, double* out) {
                const Vec3 P = m.solve[t.sheetPanels[q]].centroid;
                Vec3 w;
                if (c < N) {
                    if (m.valid[c]) w = doubletVelocity(m.solve[c], P, farField * m.solve[c].size);
                } else {
                    const PanelGeom& pj = m.solve[t.sourcePanels[c - N]];
                    w = sourceVelocity(pj, P, 0.0, farField * pj.size);
                }
                out[0] = w.x;
                out[1] = w.y;
                out[2] = w.z;
            },
            tolerance, poll);
        if (!done) return VORAN::ERR_STOPPED;
    }
    v.setProgress(p0 + 0.9f * (p1 - p0));
    if (t.numOuter > 0) {
        std::vector<Vec3> lo, hi;
        for (int i : t.outerPanels) addBox(m.solve[i].centroid, m.solve[i].centroid, lo, hi);
        const bool done = t.outerMatrix.build(
            lo, hi, panelLo, panelHi, 1,
            [&](int q, int j, double* out) {
                out[0] = 0.0;
                if (!m.valid[j]) return;
                const int i = t.outerPanels[q];
                double src, dbl;
                panelPotentials(m.solve[j], m.solve[i].centroid, j == i ? 1.0 : 0.0, farField * m.solve[j].size, src,
                                dbl);
                out[0] = dbl;
            },
            tolerance, poll);
        if (!done) return VORAN::ERR_STOPPED;
    }
    const double stored = t.sourceMatrix.storedBytes() + t.sheetMatrix.storedBytes() + t.outerMatrix.storedBytes();
    char line[200];
    std::snprintf(line, sizeof line,
                  "Source, sheet velocity and outer potential coefficients compressed in %.3f s: %.0f MiB",
                  secondsSince(start), stored / 1048576.0);
    v.info(line);
    t.compressed = std::move(system);
    t.factored = false;
    v.setProgress(p1);
    return 0;
}

int buildDense(Voran& v, TransientState& t, float p0, float p1);

// Influence matrices of the body panels at the current geometry: compressed
// on large models, falling back to the dense ones when a block is singular.
int buildInfluence(Voran& v, TransientState& t, float p0, float p1) {
    if (t.useCompressed) {
        const int code = buildCompressed(v, t, p0, p1);
        if (code != kUseDenseLU) return code;
        if (int refused = v.checkMemory(denseBytes(t), "influence matrices of the transient panel model"))
            return refused;
        releaseCompressed(t);
        t.useCompressed = false;
    }
    return buildDense(v, t, p0, p1);
}

// The dense influence matrices.
int buildDense(Voran& v, TransientState& t, float p0, float p1) {
    const PreparedMesh& m = t.mesh;
    const int N = m.numPanels;
    const size_t NN = static_cast<size_t>(N) * N;
    t.body.assign(NN, 0.0);
    t.sources.assign(NN, 0.0);
    if (assemble(v, m, v.settings.farField, t.body.data(), nullptr, t.sources.data(), false, t.maxAbs, p0, p1))
        return VORAN::ERR_STOPPED;
    const double farField = v.settings.farField;
    t.sheetDoublet.assign(static_cast<size_t>(t.numSheet) * N, Vec3{});
    t.sheetSource.assign(static_cast<size_t>(t.numSheet) * N, Vec3{});
    t.outerDoublet.assign(static_cast<size_t>(t.numOuter) * N, 0.0);
#pragma omp parallel for schedule(dynamic, 4) num_threads(mathlib::ompTeam(teamFor(200.0 * (t.numSheet + t.numOuter) * N)))
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i] || (t.sheetRow[i] < 0 && t.outerRow[i] < 0)) continue;
        const Vec3 P = m.solve[i].centroid;
        for (int j = 0; j < N; ++j) {
            if (!m.valid[j]) continue;
            const PanelGeom& pj = m.solve[j];
            const double far = farField * pj.size;
            if (t.sheetRow[i] >= 0) {
                const size_t at = static_cast<size_t>(t.sheetRow[i]) * N + j;
                t.sheetDoublet[at] = doubletVelocity(pj, P, far);
                if (m.source[j]) t.sheetSource[at] = sourceVelocity(pj, P, 0.0, far);
            }
            if (t.outerRow[i] >= 0) {
                double src, dbl;
                panelPotentials(pj, P, j == i ? 1.0 : 0.0, far, src, dbl);
                t.outerDoublet[static_cast<size_t>(t.outerRow[i]) * N + j] = dbl;
            }
        }
    }
    t.factored = false;
    return 0;
}

int buildFrozenWake(Voran& v, TransientState& t);

// The compressed road's folded rows: W (the rows' influence on every equation
// per strip at unit trailing-edge strength, scaled), the sheets' velocity and
// the outer potential of the same, summed without keeping each row's (with
// frozen geometry and more than one row, from the rows' compressed influence).
// Returns 0, a code or ERR_STOPPED.
int refoldCompressed(Voran& v, TransientState& t) {
    const PreparedMesh& m = t.mesh;
    const int N = m.numPanels, S = numStrips(t);
    const double farField = v.settings.farField;
    std::vector<double> W(static_cast<size_t>(N) * S, 0.0);
    t.foldVel.assign(static_cast<size_t>(S) * t.numSheet, Vec3{});
    t.foldPot.assign(static_cast<size_t>(S) * t.numOuter, 0.0);
    if (t.frozen && t.folded > 1 && S > 0) {
        // The prescribed rows' compressed influence, strip by strip.
        if (int code = buildFrozenWake(v, t)) return code;
        const size_t K = static_cast<size_t>(t.maxRows) * S;
        std::vector<int> group(K, -1);
        std::vector<double> weight(K, 0.0);
        for (int r = 0; r < t.folded && r < t.maxRows; ++r)
            for (int s = 0; s < S; ++s) {
                group[static_cast<size_t>(r) * S + s] = s;
                weight[static_cast<size_t>(r) * S + s] = rowScale(t, r);
            }
        t.wakeMatrix.applyGrouped(group, weight, S, W.data());
        if (t.numSheet > 0) {
            const size_t ns = static_cast<size_t>(t.numSheet);
            std::vector<double> y(static_cast<size_t>(S) * 3 * ns);
            t.wakeVelocityMatrix.applyGrouped(group, weight, S, y.data());
            for (int s = 0; s < S; ++s)
                for (size_t q = 0; q < ns; ++q)
                    t.foldVel[s * ns + q] = Vec3{y[(s * 3 + 0) * ns + q], y[(s * 3 + 1) * ns + q], y[(s * 3 + 2) * ns + q]};
        }
    } else if (t.folded > 0 && S > 0) {
        std::vector<PanelGeom> wake;
        std::vector<char> ok;
        rowPanels(t, 0, t.folded, wake, ok);
        std::vector<double> scale(t.folded);
        for (int r = 0; r < t.folded; ++r) scale[r] = rowScale(t, r);
#pragma omp parallel for schedule(dynamic, 8) num_threads(mathlib::ompTeam(teamFor(150.0 * N * wake.size())))
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            const int sheet = t.sheetRow[i], outer = t.outerRow[i];
            for (int s = 0; s < S; ++s) {
                double sum = 0.0, pot = 0.0;
                Vec3 vel;
                for (int r = 0; r < t.folded; ++r) {
                    const size_t k = static_cast<size_t>(r) * S + s;
                    if (!ok[k]) continue;
                    Vec3 w;
                    const double f = scale[r] * foldWeight(t, r, s);
                    sum += f * wakeInfluence(m, i, wake[k], farField, &w);
                    vel += f * w;
                    if (outer >= 0) {
                        double src, dbl;
                        panelPotentials(wake[k], m.solve[i].centroid, 0.0, farField * wake[k].size, src, dbl);
                        pot += f * dbl;
                    }
                }
                W[static_cast<size_t>(s) * N + i] = sum;
                if (sheet >= 0) t.foldVel[static_cast<size_t>(s) * t.numSheet + sheet] = vel;
                if (outer >= 0) t.foldPot[static_cast<size_t>(s) * t.numOuter + outer] = pot;
            }
        }
    }
    if (v.pollStop()) return VORAN::ERR_STOPPED;
    t.compressed->setWake(W);
    t.kept[0] = t.kept[1] = TransientState::KeptSolve{};
    t.factoredRows.assign(t.nodeRows.begin(), t.nodeRows.begin() + (t.folded > 0 ? t.folded + 1 : 0));
    t.factoredWeight = t.foldWeight;
    t.factored = true;
    return 0;
}

// The system of the current step: the body's doublets with the folded rows.
int refold(Voran& v, TransientState& t, float p0, float p1) {
    const int N = t.mesh.numPanels, S = numStrips(t);
    bool same = t.factored && static_cast<int>(t.factoredRows.size()) == (t.folded > 0 ? t.folded + 1 : 0);
    for (int r = 0; same && r <= t.folded && t.folded > 0; ++r) same = t.factoredRows[r] == t.nodeRows[r];
    if (same && t.factoredWeight == t.foldWeight) return 0;
    if (t.useCompressed) return refoldCompressed(v, t);
    t.lu = t.body;
    t.foldVel.assign(static_cast<size_t>(S) * t.numSheet, Vec3{});
    t.foldPot.assign(static_cast<size_t>(S) * t.numOuter, 0.0);
    // The folded rows' influence: kept (frozen) or computed in one pass.
    std::vector<double> rhs, pot;
    std::vector<Vec3> vel;
    const bool kept = t.folded > 0 && cachedRow(v, t, t.folded - 1);
    if (!kept && t.folded > 0) {
        std::vector<PanelGeom> wake;
        std::vector<char> ok;
        rowPanels(t, 0, t.folded, wake, ok);
        panelInfluence(t, wake, ok, v.settings.farField, rhs, vel, pot);
    }
    for (int r = 0; r < t.folded; ++r)
        for (int s = 0; s < S; ++s) {
            const size_t k = static_cast<size_t>(r) * S + s;
            const double* influence = (kept ? t.cacheRhs[r].data() + static_cast<size_t>(s) * N : rhs.data() + k * N);
            const Vec3* velocity =
                kept ? t.cacheVel[r].data() + static_cast<size_t>(s) * t.numSheet : vel.data() + k * t.numSheet;
            const double scale = rowScale(t, r) * foldWeight(t, r, s);
            const WakeStrip& st = t.mesh.strips[s];
            for (int e = 0; e < 2; ++e) {
                if (st.panel[e] < 0) continue;
                double* column = &t.lu[static_cast<size_t>(st.panel[e]) * N];
                const double f = st.sign[e] * scale;
                for (int i = 0; i < N; ++i)
                    if (t.mesh.valid[i]) column[i] += f * influence[i];
            }
            for (int q = 0; q < t.numSheet; ++q) t.foldVel[static_cast<size_t>(s) * t.numSheet + q] += scale * velocity[q];
            if (!kept)
                for (int q = 0; q < t.numOuter; ++q)
                    t.foldPot[static_cast<size_t>(s) * t.numOuter + q] += scale * pot[k * t.numOuter + q];
        }
    t.ipiv.assign(N, 0);
    t.factored = false;
    if (int code = factorise(v, N, t.lu.data(), t.ipiv.data(), t.maxAbs, p0, p1)) return code;
    t.factoredRows.assign(t.nodeRows.begin(), t.nodeRows.begin() + (t.folded > 0 ? t.folded + 1 : 0));
    t.factoredWeight = t.foldWeight;
    t.factored = true;
    return 0;
}

int evaluateFrozenCompressed(Voran& v, TransientState& t);

// Influence of the rows that are not solved for, with their strengths.
// Returns 0 or ERR_STOPPED.
int evaluateRows(Voran& v, TransientState& t) {
    const int N = t.mesh.numPanels, S = numStrips(t), R = numRows(t);
    t.rhsWake.assign(N, 0.0);
    t.velWake.assign(t.numSheet, Vec3{});
    t.potWake.assign(t.numOuter, 0.0);
    // The rows not solved for, and the youngest row's known part.
    const bool known = shedsKnownPart(t) && R > 0;
    if (t.folded >= R && !known) return 0;
    if (t.useCompressed && t.frozen) return evaluateFrozenCompressed(v, t);
    auto strengthOf = [&](int r, int s) { return r >= t.folded ? t.strength[r][s] : r == 0 ? t.shedKnown[s] : 0.0; };
    // Frozen rows from the cache; the others computed for this step.
    std::vector<int> direct;
    cachedRow(v, t, R - 1);
    for (int r = known ? 0 : t.folded; r < R; ++r) {
        if (r > 0 && r < t.folded) continue;
        if (r >= static_cast<int>(t.cacheRhs.size())) {
            direct.push_back(r);
            continue;
        }
        const std::vector<double>& rhs = t.cacheRhs[r];
        const std::vector<Vec3>& vel = t.cacheVel[r];
        for (int s = 0; s < S; ++s) {
            const double mu = strengthOf(r, s);
            for (int i = 0; i < N; ++i) t.rhsWake[i] += mu * rhs[static_cast<size_t>(s) * N + i];
            for (int q = 0; q < t.numSheet; ++q) t.velWake[q] += mu * vel[static_cast<size_t>(s) * t.numSheet + q];
        }
    }
    if (direct.empty()) return 0;
    std::vector<PanelGeom> panels;
    std::vector<double> mus;
    for (int r : direct)
        for (int s = 0; s < S; ++s) {
            PanelGeom w;
            if (strengthOf(r, s) == 0.0 || !rowPanel(t, r, s, w)) continue;
            panels.push_back(w);
            mus.push_back(strengthOf(r, s));
        }
    const PreparedMesh& m = t.mesh;
    const double farField = v.settings.farField;
#pragma omp parallel for schedule(dynamic, 4) num_threads(mathlib::ompTeam(teamFor(150.0 * N * panels.size())))
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        double rhs = 0.0, pot = 0.0;
        Vec3 vel;
        for (size_t k = 0; k < panels.size(); ++k) {
            Vec3 vk;
            rhs += mus[k] * wakeInfluence(m, i, panels[k], farField, &vk);
            vel += mus[k] * vk;
            if (t.outerRow[i] >= 0) {
                double src, dbl;
                panelPotentials(panels[k], m.solve[i].centroid, 0.0, farField * panels[k].size, src, dbl);
                pot += mus[k] * dbl;
            }
        }
        t.rhsWake[i] += rhs;
        if (t.sheetRow[i] >= 0) t.velWake[t.sheetRow[i]] += vel;
        if (t.outerRow[i] >= 0) t.potWake[t.outerRow[i]] += pot;
    }
    return 0;
}

// Velocity at P (solution space) of a unit-doublet wake panel: a vortex ring
// with a core (radius squared core2) that keeps the roll-up regular.
Vec3 ringVelocity(const PanelGeom& w, const Vec3& P, double far, double core2) {
    const Vec3 R = P - w.centroid;
    if (far > 0.0 && dot(R, R) > far * far) return doubletVelocity(w, P, far);
    Vec3 v;
    for (int i = 0; i < w.numCorners; ++i) {
        const Vec3& A = w.corner[i];
        const Vec3& B = w.corner[(i + 1) % w.numCorners];
        const Vec3 r1 = P - A, r2 = P - B, r0 = B - A;
        const Vec3 c = cross(r1, r2);
        const double l1 = norm(r1), l2 = norm(r2);
        const double denominator = dot(c, c) + core2 * dot(r0, r0);
        if (l1 <= 0.0 || l2 <= 0.0 || !(denominator > 0.0)) continue;
        v -= (dot(r0, (1.0 / l1) * r1 - (1.0 / l2) * r2) / (kFourPi * denominator)) * c;
    }
    return v;
}

// Where the vorticity shed in a step is placed behind the trailing edge, as
// a fraction of the step's travel (Katz and Plotkin's 0.2 to 0.3; at 1 the
// build-up of lift after a change runs markedly ahead of Wagner's function).
constexpr double kShedFraction = 0.3;

// Rows 1 to R moved one step downstream: with the free stream, or (relaxed)
// the nodes shed before the last step with the local flow of the last
// solution. Row 0, the trailing edge, is left out: a new one replaces it.
std::vector<std::vector<Vec3>> convectWake(Voran& v, const TransientState& t) {
    const int R = numRows(t), S = numStrips(t);
    const Vec3 step = t.dt * t.V;
    std::vector<std::vector<Vec3>> moved(t.nodeRows.begin() + 1, t.nodeRows.end());
    for (auto& row : moved)
        for (Vec3& x : row) x += step;
    if (!t.relax || R < 2) return moved;
    const PreparedMesh& m = t.mesh;
    const int N = m.numPanels;
    const double farField = v.settings.farField;
    std::vector<PanelGeom> wake;
    std::vector<double> mus;
    double width = 0.0;
    for (int s = 0; s < S; ++s) {
        const WakeStrip& st = m.strips[s];
        width += norm(solveSpace(m.weldedPosition[st.node[1]] - m.weldedPosition[st.node[0]], t.stretch));
        for (int r = 0; r < R; ++r) {
            PanelGeom w;
            if (!rowPanel(t, r, s, w)) continue;
            wake.push_back(w);
            mus.push_back(t.strength[r][s]);
        }
    }
    const double core = 0.1 * (S > 0 ? width / S : 0.0);
    const int columns = static_cast<int>(t.nodeRows[0].size());
    const int count = (R - 1) * columns;
#pragma omp parallel for schedule(dynamic, 4) num_threads(mathlib::ompTeam(teamFor(150.0 * count * (N + wake.size()))))
    for (int k = 0; k < count; ++k) {
        const int r = 2 + k / columns, c = k % columns;
        const Vec3 P = solveSpace(t.nodeRows[r][c], t.stretch);
        Vec3 w;
        for (int j = 0; j < N; ++j) {
            if (!m.valid[j]) continue;
            const double far = farField * m.solve[j].size;
            w += t.mu[j] * doubletVelocity(m.solve[j], P, far);
            if (m.source[j]) w += t.sigma[j] * sourceVelocity(m.solve[j], P, 0.0, far);
        }
        for (size_t q = 0; q < wake.size(); ++q) w += mus[q] * ringVelocity(wake[q], P, farField * wake[q].size, core * core);
        moved[r - 1][c] += t.dt * physicalGradient(w, 1.0 / t.beta);
    }
    return moved;
}

// The trailing-edge nodes of the current geometry, by wake column.
std::vector<Vec3> trailingEdgeRow(const TransientState& t) {
    int columns = 0;
    for (const WakeStrip& s : t.mesh.strips) columns = std::max({columns, s.column[0] + 1, s.column[1] + 1});
    std::vector<Vec3> row(columns);
    for (const WakeStrip& s : t.mesh.strips)
        for (int k = 0; k < 2; ++k) row[s.column[k]] = t.mesh.weldedPosition[s.node[k]];
    return row;
}

// The rows at their prescribed places behind the trailing edge te: the first
// ends where a step's vorticity is placed, the others one step's travel apart.
std::vector<std::vector<Vec3>> prescribedRows(const TransientState& t, const std::vector<Vec3>& te, int rows) {
    std::vector<std::vector<Vec3>> nodes(rows + 1, te);
    for (int r = 1; r <= rows; ++r)
        for (Vec3& x : nodes[r]) x += ((r - 1 + kShedFraction) * t.dt) * t.V;
    return nodes;
}

// Frozen geometry on the compressed road: the influence of the prescribed
// rows on the equations and on the sheets' mean velocity, compressed (built
// at the first need: the rows stay where they are), times the strengths of
// the rows that are not solved for.
int buildFrozenWake(Voran& v, TransientState& t) {
    const PreparedMesh& m = t.mesh;
    const int N = m.numPanels, S = numStrips(t), all = t.maxRows;
    const double farField = v.settings.farField;
    const size_t K = static_cast<size_t>(all) * S;
    if (t.wakeMatrix.cols() == 0 && K > 0) {
        const auto start = Clock::now();
        const std::vector<std::vector<Vec3>> rows = prescribedRows(t, trailingEdgeRow(t), all);
        std::vector<PanelGeom> wake(K);
        std::vector<char> ok(K, 0);
        std::vector<Vec3> cLo, cHi;
        for (int r = 0; r < all; ++r)
            for (int s = 0; s < S; ++s) {
                const size_t k = static_cast<size_t>(r) * S + s;
                Vec3 pts[4];
                ok[k] = rowPanel(t, r, s, wake[k], &rows, pts) ? 1 : 0;
                Vec3 a = pts[0], b = pts[0];
                for (const Vec3& c : pts) {
                    a = Vec3{std::min(a.x, c.x), std::min(a.y, c.y), std::min(a.z, c.z)};
                    b = Vec3{std::max(b.x, c.x), std::max(b.y, c.y), std::max(b.z, c.z)};
                }
                if (ok[k]) addPanelBox(wake[k], cLo, cHi);
                else addBox(a, b, cLo, cHi);
            }
        // A first estimate: some 2 000 entries per row and 250 per column
        // (a wing of 20 000 panels and 100 000 wake panels keeps 670 MiB).
        const double components = 1.0 + (t.numSheet > 0 ? 3.0 : 0.0);
        if (int code = v.checkMemory(8.0 * 2000.0 * (N + 3.0 * t.numSheet) + 8.0 * 250.0 * components * K,
                                     "compressed influence of the transient wake"))
            return code;
        std::vector<Vec3> lo, hi, sLo, sHi;
        for (int i = 0; i < N; ++i) {
            const Vec3& P = m.valid[i] ? m.collocation[i] : m.solve[i].centroid;
            addBox(P, P, lo, hi);
        }
        for (int i : t.sheetPanels) addBox(m.collocation[i], m.collocation[i], sLo, sHi);
        auto poll = [&v]() { return v.pollStop(); };
        const double tolerance = v.solverControl.tolerance;
        if (!t.wakeMatrix.build(
                lo, hi, cLo, cHi, 1,
                [&](int i, int k, double* out) {
                    out[0] = m.valid[i] && ok[k] ? wakeInfluence(m, i, wake[k], farField) : 0.0;
                },
                tolerance, poll))
            return VORAN::ERR_STOPPED;
        if (t.numSheet > 0 &&
            !t.wakeVelocityMatrix.build(
                sLo, sHi, cLo, cHi, 3,
                [&](int q, int k, double* out) {
                    Vec3 w;
                    if (ok[k]) wakeInfluence(m, t.sheetPanels[q], wake[k], farField, &w);
                    out[0] = w.x;
                    out[1] = w.y;
                    out[2] = w.z;
                },
                tolerance, poll)) {
            t.wakeMatrix.clear();
            return VORAN::ERR_STOPPED;
        }
        char line[200];
        std::snprintf(line, sizeof line, "Influence of %d wake rows compressed in %.3f s: %.0f MiB", all,
                      secondsSince(start), (t.wakeMatrix.storedBytes() + t.wakeVelocityMatrix.storedBytes()) / 1048576.0);
        v.info(line);
    }
    return 0;
}

int evaluateFrozenCompressed(Voran& v, TransientState& t) {
    const int S = numStrips(t), R = numRows(t), all = t.maxRows;
    const size_t K = static_cast<size_t>(all) * S;
    if (int code = buildFrozenWake(v, t)) return code;
    std::vector<double> x(K, 0.0);
    for (int r = t.folded; r < R && r < all; ++r)
        for (int s = 0; s < S; ++s) x[static_cast<size_t>(r) * S + s] = t.strength[r][s];
    if (R > 0 && all > 0 && t.folded > 0)
        for (int s = 0; s < S && static_cast<size_t>(s) < t.shedKnown.size(); ++s) x[s] += t.shedKnown[s];
    t.wakeMatrix.apply(x.data(), t.rhsWake.data());
    if (t.numSheet > 0) {
        const int ns = t.numSheet;
        std::vector<double> y(static_cast<size_t>(3) * ns);
        t.wakeVelocityMatrix.apply(x.data(), y.data());
        for (int q = 0; q < ns; ++q) t.velWake[q] = Vec3{y[q], y[ns + q], y[2 * ns + q]};
    }
    return 0;
}

// The node rows of a wake of `rows` rows behind the current trailing edge:
// the first ends where this step's vorticity is placed, the others one step's
// travel apart (given the rows moved downstream; prescribed when none).
void placeRows(TransientState& t, int rows, const std::vector<std::vector<Vec3>>* moved) {
    const std::vector<Vec3> te = trailingEdgeRow(t);
    if (!moved) {
        t.nodeRows = prescribedRows(t, te, rows);
        return;
    }
    t.nodeRows.assign(rows + 1, te);
    for (int r = 1; r <= rows; ++r) {
        if (moved && r >= 2) {
            t.nodeRows[r] = (*moved)[r - 2];
            continue;
        }
        for (Vec3& x : t.nodeRows[r]) x += ((r - 1 + kShedFraction) * t.dt) * t.V;
    }
}

// The moving panels at the nodes given since the last step, with the
// topology of the initialization.
int updateGeometry(Voran& v, TransientState& t) {
    if (t.frozen || v.nodes == t.meshNodes) return 0;
    if (static_cast<int>(v.nodes.size()) != t.numNodes) return v.report(VORAN::ERR_NODE_COUNT_MISMATCH);
    PrepareOptions o = t.options;
    o.weld = &t.weld;
    o.trailingEdges = &t.edges;
    o.validBefore = &t.validBefore;
    PreparedMesh m;
    std::string detail;
    if (int code = prepareMesh(v.nodes, v.panels, o, m, detail)) return v.report(code, detail);
    t.mesh = std::move(m);
    t.meshNodes = v.nodes;
    t.cacheRhs.clear();
    t.cacheVel.clear();
    t.cacheBytes = 0.0;
    return buildInfluence(v, t, 0.05f, 0.5f);
}

// The compressed road gave up (GMRES did not converge): the dense matrices of
// the current geometry and wake, or a refusal when they do not fit.
int fallBackToDense(Voran& v, TransientState& t) {
    if (int refused = v.checkMemory(denseBytes(t), "influence matrices of the transient panel model")) return refused;
    releaseCompressed(t);
    t.useCompressed = false;
    t.factored = false;
    if (buildDense(v, t, 0.5f, 0.7f)) return stoppedRun(v);
    if (int code = refold(v, t, 0.7f, 0.95f)) return code == VORAN::ERR_STOPPED ? stoppedRun(v) : code;
    if (evaluateRows(v, t)) return stoppedRun(v);
    return 0;
}

// The unit normal of the panel with corners `base`, turned to first order by
// the corners' move to `moved`: n0 + (I - n0 n0^T) dA / |A|, with A the area
// vector of the corners (diagonals of a quadrilateral, edges of a triangle)
// and dA its first-order change. `n0` is the panel's normal as the model
// holds it; the turn follows its sign.
Vec3 turnedNormal(const Vec3* base, const Vec3* moved, int count, const Vec3& n0) {
    Vec3 a, b, da, db;
    if (count == 4) {
        a = base[2] - base[0];
        b = base[3] - base[1];
        da = (moved[2] - base[2]) - (moved[0] - base[0]);
        db = (moved[3] - base[3]) - (moved[1] - base[1]);
    } else {
        a = base[1] - base[0];
        b = base[2] - base[0];
        da = (moved[1] - base[1]) - (moved[0] - base[0]);
        db = (moved[2] - base[2]) - (moved[0] - base[0]);
    }
    const Vec3 A = cross(a, b);
    const double length = norm(A);
    if (!(length > 0.0) || !std::isfinite(length)) return n0;
    const Vec3 n = (1.0 / length) * A;
    const Vec3 dA = cross(da, b) + cross(a, db);
    const Vec3 turn = (1.0 / length) * (dA - dot(dA, n) * n);
    const Vec3 result = n0 + (dot(n, n0) >= 0.0 ? 1.0 : -1.0) * turn;
    return std::isfinite(result.x) && std::isfinite(result.y) && std::isfinite(result.z) ? result : n0;
}

// Solves the current step with the panel velocities and the transpiration
// shape held now (stepSolve false: a re-solve); the state of the step stays
// as it is.
int solveStep(Voran& v, TransientState& t, bool unsteadyTerm, bool stepSolve = true) {
    const PreparedMesh& m = t.mesh;
    const int N = m.numPanels, S = numStrips(t);
    // Normals of the boundary condition: with a transpiration shape, the
    // panels' own normals turned to first order by the shape's displacement,
    // so that the condition is linear in the motion (a bent wing's twist
    // turns its normals as a flat wing's does).
    std::vector<Vec3> normal(N);
    const bool transpiration = v.transpirationNodes.size() == static_cast<size_t>(t.numNodes) * 3;
    for (int i = 0; i < N; ++i) {
        normal[i] = m.solve[i].normal;
        if (!transpiration || !m.valid[i]) continue;
        Vec3 base[4], moved[4];
        const int nc = m.numCorners[i];
        for (int k = 0; k < nc; ++k) {
            const size_t node = static_cast<size_t>(m.welded[i][k]);
            const float* x = &v.transpirationNodes[node * 3];
            const std::array<float, 3>& x0 = t.meshNodes[node];
            moved[k] = solveSpace(Vec3{x[0], x[1], x[2]}, t.stretch);
            base[k] = solveSpace(Vec3{x0[0], x0[1], x0[2]}, t.stretch);
        }
        normal[i] = turnedNormal(base, moved, nc, m.solve[i].normal);
    }
    const bool moving = v.panelVelocities.size() == static_cast<size_t>(N) * 3;
    auto panelVelocity = [&](int i) {
        return moving ? Vec3{v.panelVelocities[3 * i], v.panelVelocities[3 * i + 1], v.panelVelocities[3 * i + 2]} : Vec3{};
    };
    // Normal velocity of the perturbation: the surface moves, the air may not
    // pass through it (sources of the closed bodies, flow tangency elsewhere).
    // The panel's own velocity is taken along its unturned normal: its product
    // with the turn is of second order in the motion.
    std::vector<double> target(N, 0.0), sigma(N, 0.0), rhs(N, 0.0);
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        target[i] = dot(solveSpace(panelVelocity(i), t.stretch), m.solve[i].normal) - dot(t.Vs, normal[i]);
        if (m.source[i]) sigma[i] = target[i];
    }
    std::vector<double> sourceSigma(t.sourcePanels.size());
    for (size_t k = 0; k < sourceSigma.size(); ++k) sourceSigma[k] = sigma[t.sourcePanels[k]];
    if (t.useCompressed) {
        std::vector<double> sourced(N, 0.0);
        if (t.sourceMatrix.cols() > 0) t.sourceMatrix.apply(sourceSigma.data(), sourced.data());
        for (int i = 0; i < N; ++i)
            if (m.valid[i]) rhs[i] = (m.neumann[i] ? target[i] : 0.0) - t.rhsWake[i] - sourced[i];
        const TransientState::KeptSolve* same = nullptr;
        for (const TransientState::KeptSolve& k : t.kept)
            if (!same && !k.mu.empty() && k.rhs == rhs && k.start == t.muStart) same = &k;
        if (same) {
            rhs = same->mu;  // the same system and input: the same solution
        } else {
            std::vector<double> x = t.muStart;
            GmresSummary summary;
            const int code = t.compressed->solve(rhs, x, summary);
            if (code == VORAN::ERR_STOPPED) return stoppedRun(v);
            char line[200];
            if (code == 0) {
                std::snprintf(line, sizeof line,
                              "Transient step solved by GMRES in %.3f s: %d iterations, relative residual %.1e",
                              summary.seconds, summary.iterations, summary.residual);
                v.info(line);
                if (stepSolve) t.kept[1] = TransientState::KeptSolve{};
                t.kept[stepSolve ? 0 : 1] = TransientState::KeptSolve{rhs, t.muStart, x};
                rhs = std::move(x);
            } else {
                std::snprintf(line, sizeof line,
                              "GMRES did not converge (relative residual %.1e after %d iterations): the dense LU "
                              "solves the transient analysis from here on",
                              summary.residual, summary.iterations);
                v.info(line);
                if (int refused = fallBackToDense(v, t)) return refused;
            }
        }
    }
    if (!t.useCompressed) {
#pragma omp parallel for schedule(static) num_threads(mathlib::ompTeam(teamFor(1.0 * N * N)))
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            double b = (m.neumann[i] ? target[i] : 0.0) - t.rhsWake[i];
            for (int j = 0; j < N; ++j)
                if (sigma[j] != 0.0) b -= t.sources[static_cast<size_t>(j) * N + i] * sigma[j];
            rhs[i] = b;
        }
        solveLU(t.lu.data(), N, t.ipiv.data(), rhs.data(), 1);
    }
    for (int i = 0; i < N; ++i)
        if (!std::isfinite(rhs[i])) {
            v.problemPanel = i;
            return v.report(VORAN::ERR_SINGULAR_SYSTEM, ": the solution is not finite at panel " + std::to_string(i));
        }
    const std::vector<double>& mu = rhs;
    // Trailing-edge strengths and the rows solved for.
    std::vector<double> te(S, 0.0);
    for (int s = 0; s < S; ++s)
        for (int k = 0; k < 2; ++k)
            if (m.strips[s].panel[k] >= 0) te[s] += m.strips[s].sign[k] * mu[m.strips[s].panel[k]];
    for (int r = 0; r < t.folded; ++r)
        for (int s = 0; s < S; ++s)
            t.strength[r][s] = rowScale(t, r) * foldWeight(t, r, s) * te[s] +
                               (r == 0 && static_cast<size_t>(s) < t.shedKnown.size() ? t.shedKnown[s] : 0.0);

    // Perturbation potential, mean velocity of the open surfaces, flow
    // through each panel's plane and the unsteady pressure.
    std::vector<double> phi(mu), normalFlow(N, 0.0), unsteady(N, 0.0), muRate(N, 0.0);
    std::vector<Vec3> mean(N);
    // The compressed road: the outer potential and the sheets' velocity of
    // the body's singularities at once.
    std::vector<double> outerPotential, sheetVelocity;
    if (t.useCompressed) {
        if (t.numOuter > 0) {
            outerPotential.assign(t.numOuter, 0.0);
            t.outerMatrix.apply(mu.data(), outerPotential.data());
        }
        if (t.numSheet > 0) {
            std::vector<double> x(mu);
            x.insert(x.end(), sourceSigma.begin(), sourceSigma.end());
            sheetVelocity.assign(static_cast<size_t>(3) * t.numSheet, 0.0);
            t.sheetMatrix.apply(x.data(), sheetVelocity.data());
        }
    }
    const double rho = v.settings.density;
#pragma omp parallel for schedule(dynamic, 8) num_threads(mathlib::ompTeam(teamFor(5.0 * (t.numSheet + t.numOuter) * N)))
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        const Vec3& n = m.solve[i].normal;
        if (t.outerRow[i] >= 0) {
            const int row = t.outerRow[i];
            double p = t.potWake[row];
            if (t.useCompressed)
                p += outerPotential[row];
            else
                for (int j = 0; j < N; ++j) p += t.outerDoublet[static_cast<size_t>(row) * N + j] * mu[j];
            for (int s = 0; s < S; ++s) p += te[s] * t.foldPot[static_cast<size_t>(s) * t.numOuter + row];
            phi[i] = p;
        }
        if (t.sheetRow[i] >= 0) {
            const int row = t.sheetRow[i];
            Vec3 w = t.Vs + t.velWake[row];
            if (t.useCompressed) {
                const size_t ns = static_cast<size_t>(t.numSheet);
                w += Vec3{sheetVelocity[row], sheetVelocity[ns + row], sheetVelocity[2 * ns + row]};
            } else {
                for (int j = 0; j < N; ++j) {
                    const size_t at = static_cast<size_t>(row) * N + j;
                    w += mu[j] * t.sheetDoublet[at];
                    if (sigma[j] != 0.0) w += sigma[j] * t.sheetSource[at];
                }
            }
            for (int s = 0; s < S; ++s) w += te[s] * t.foldVel[static_cast<size_t>(s) * t.numSheet + row];
            mean[i] = tangential(w, n);
        }
        normalFlow[i] = dot(t.Vs, n) + target[i];
        if (!unsteadyTerm) continue;
        // Second-order backward difference once two potentials before the
        // step are known (first order in the first step). The first-order
        // difference is the rate half a step back: in a harmonic motion its
        // lag is a damping proportional to the step, which on a weakly
        // damped flutter branch moves the onset by several percent.
        double rate = t.step >= 2 ? (3.0 * phi[i] - 4.0 * t.phiPrevious[i] + t.phiBefore[i]) / (2.0 * t.dt)
                                  : (phi[i] - t.phiPrevious[i]) / t.dt;
        if (t.outerRow[i] < 0) muRate[i] = rate;  // phi is mu here
        if (!t.frozen && moving) {
            // The panel moves: the rate at a fixed point lacks the part the
            // panel's own motion sees.
            Vec3 g = toVec(surfaceGradient(m, mu.data(), i));
            if (!m.sheet[i]) g += target[i] * n - (m.neumann[i] ? tangential(t.Vs, n) : Vec3{});
            rate -= dot(panelVelocity(i), physicalGradient(g, t.stretch));
        }
        unsteady[i] = -rho * rate;
    }

    // At a trailing edge the load vanishes (Kutta): the jump's slope along
    // the surface velocity there is not 0, as in steady flow, but the rate
    // of the jump over that velocity (in the solution space), the slope the
    // wake carries on. The gradient's trailing-edge entries take the jump
    // extrapolated with that slope instead of the panel's own value, as the
    // harmonic analysis has it.
    std::vector<Vec3> teGradient;
    if (unsteadyTerm && !m.trailingGhosts.empty()) {
        teGradient.assign(N, Vec3{});
        const double speed2 = dot(t.V, t.V), q2 = dot(t.Vs, t.Vs), beta2 = t.beta * t.beta;
        int owner = 0;  // the entries are in panel order
        for (const auto& [k, offset] : m.trailingGhosts) {
            while (m.gradStart[owner + 1] <= k) ++owner;
            const int i = owner;
            if (!m.valid[i] || !(speed2 > 0.0)) continue;
            const Vec3 base = m.sheet[i] ? mean[i]
                                         : tangential(t.Vs, m.solve[i].normal) + toVec(surfaceGradient(m, mu.data(), i));
            const double b2 = dot(base, base);
            if (!(b2 > 0.0)) continue;
            const double rise = dot(offset, base) * (-muRate[i] * q2 * beta2 / (speed2 * b2));
            teGradient[i] += rise * m.gradCoef[k];
        }
    }

    // Fields, loads and the wake of the solution.
    auto results = newResults(v, m, 1, v.settings, true);
    SteadyResults& r = *results;
    r.cases = {static_cast<float>(t.V.x), static_cast<float>(t.V.y), static_cast<float>(t.V.z)};
    CaseSolution cs;
    cs.Q = t.V;
    cs.Qs = t.Vs;
    cs.beta = t.beta;
    cs.mu = mu.data();
    cs.sigma = sigma.data();
    cs.mean = mean.data();
    cs.normal = normalFlow.data();
    cs.unsteady = unsteady.data();
    cs.gradient = teGradient.empty() ? nullptr : teGradient.data();
    fillCaseFields(r, m, 0, cs);
    sumLoads(r, m);
    const int R = numRows(t);
    if (R > 0) {
        const int columns = static_cast<int>(t.nodeRows[0].size());
        r.wakeNodes.resize(static_cast<size_t>(columns) * (R + 1) * 3);
        for (int c = 0; c < columns; ++c)
            for (int q = 0; q <= R; ++q) {
                const Vec3& x = t.nodeRows[q][c];
                float* out = &r.wakeNodes[(static_cast<size_t>(c) * (R + 1) + q) * 3];
                out[0] = static_cast<float>(x.x);
                out[1] = static_cast<float>(x.y);
                out[2] = static_cast<float>(x.z);
            }
        for (int s = 0; s < S; ++s) {
            const WakeStrip& st = m.strips[s];
            for (int q = 0; q < R; ++q) {
                const int a = st.column[0] * (R + 1) + q, b = st.column[1] * (R + 1) + q;
                r.wakePanelNodes.push_back({a, b, b + 1, a + 1});
                r.wakeTePanels.push_back({st.panel[0], st.panel[1]});
                r.wakeScaling.push_back(static_cast<float>(rowScale(t, q)));
                r.wakeStrength.push_back(static_cast<float>(t.strength[q][s]));
            }
        }
    }
    t.mu = mu;
    t.sigma = sigma;
    t.phi = phi;
    t.te = te;
    v.steady = std::move(results);
    v.planeCuts.clear();
    return 0;
}

}  // namespace

int Voran::initializeTransientAnalysis() {
    return guardedRun(*this, [this]() -> int {
        const auto start = Clock::now();
        transient.reset();
        const int N = static_cast<int>(panels.size());
        if (N == 0) return report(VORAN::ERR_NO_PANELS);
        if (getNumCases() == 0) return report(VORAN::ERR_NO_CASES);
        if (getNumCases() != 1) return report(VORAN::ERR_ONE_FLOW_CASE_NEEDED);
        const Vec3 V{cases[0], cases[1], cases[2]};
        if (!(norm(V) > 0.0)) return report(VORAN::ERR_INVALID_FLOW_CASE, ": the flow case has no airspeed");
        const Settings s = settings;
        const bool frozen = s.transientGeometry == static_cast<int>(VORAN::TransientGeometry::FROZEN);
        if (frozen && (s.singularity != 0 || s.relaxation))
            return report(VORAN::ERR_FROZEN_GEOMETRY_SETTINGS,
                          s.singularity != 0 ? ": the singularity type is dipole" : ": the wake relaxation is on");
        std::string nodeDetail;
        if (int code = checkPanelNodes(nodes, panels, nodeDetail)) return report(code, nodeDetail);
        const int maxRows = s.wakeRequest ? getNumWakeRowsTrans() : 0;
        if (maxRows > VORAN::kMaxTransientWakeRows)
            return report(VORAN::ERR_COUNT_ABOVE_LIMIT,
                          ": the transient wake needs " + std::to_string(maxRows) + " rows (at most " +
                              std::to_string(VORAN::kMaxTransientWakeRows) +
                              "): raise the time step or shorten the wake length");
        const double matrixBytes = 8.0 * N * static_cast<double>(N);
        const bool compressed = usesIterativeSolver(*this, N);
        if (int code = compressed ? checkSystemMemory(*this, N, N * 1000.0)
                                  : checkMemory(3.0 * matrixBytes + N * 1000.0,
                                                "influence matrices of the transient panel model"))
            return code;

        auto state = std::make_unique<TransientState>();
        TransientState& t = *state;
        t.numPanels = N;
        t.numNodes = static_cast<int>(nodes.size());
        t.frozen = frozen;
        t.relax = s.relaxation && !frozen;
        t.propagation = s.propagation;
        t.propagated = s.propagation >= static_cast<int>(VORAN::WakePropagation::CONSTANT);
        t.minScaling = s.propMinScaling;
        t.maxRows = maxRows;
        t.dt = s.timeStep;
        t.beta = std::sqrt(1.0 - double(s.mach) * s.mach);
        t.stretch = 1.0 / t.beta;
        t.V = V;
        t.Vs = solveSpace(V, t.stretch);
        // The wake leaves along the free stream, one row a step.
        PrepareOptions& o = t.options;
        o = modelOptions(s, V, t.stretch);
        o.wake = maxRows > 0;
        o.wakeDirection = normalized(V);
        o.wakeLength = norm(V) * t.dt;
        o.wakeRows = 1;
        std::string detail;
        if (int code = prepareMesh(nodes, panels, o, t.mesh, detail)) return report(code, detail);
        warnAboutMesh(*this, t.mesh);
        t.meshNodes = nodes;
        t.weld = t.mesh.representative;
        t.edges = t.mesh.strips;
        t.validBefore = t.mesh.valid;
        const PreparedMesh& m = t.mesh;
        t.sheetRow.assign(N, -1);
        t.outerRow.assign(N, -1);
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            if (m.sheet[i]) t.sheetRow[i] = t.numSheet++;
            else if (m.neumann[i]) t.outerRow[i] = t.numOuter++;
        }
        t.useCompressed = compressed;
        for (int i = 0; i < N; ++i) {
            if (t.sheetRow[i] >= 0) t.sheetPanels.push_back(i);
            if (t.outerRow[i] >= 0) t.outerPanels.push_back(i);
        }
        if (!compressed)
            if (int code = checkMemory(denseBytes(t), "influence matrices of the transient panel model")) return code;
        const double freeMemory = availableMemory();
        t.cacheBudget = std::min(2.0 * 1073741824.0, freeMemory > 0.0 ? 0.25 * freeMemory : 268435456.0);
        info("Transient panel analysis: " + std::to_string(N) + " panels, " + std::to_string(m.strips.size()) +
             " trailing-edge segments, a wake of up to " + std::to_string(maxRows) + " rows, " +
             (frozen ? "frozen geometry" : "moving geometry") + (t.relax ? ", relaxed wake" : "") +
             (compressed ? ", compressed influence matrices (GMRES)" : "") +
             (s.steadyStart ? ", steady start" : ", impulsive start"));
        if (callback && printGaugeline) callback->message(gaugeline.initialize().c_str(), false);
        if (int code = buildInfluence(*this, t, 0.02f, 0.5f))
            return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;

        // The wake of the start: none (impulsive), or the whole steady wake.
        const int S = static_cast<int>(m.strips.size());
        if (maxRows > 0 && S > 0) {
            const int rows = s.steadyStart ? maxRows : 0;
            placeRows(t, rows, nullptr);
            t.strength.assign(rows, std::vector<double>(S, 0.0));
            t.folded = rows;
        }
        if (int code = refold(*this, t, 0.5f, 0.95f)) return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;
        if (int code = evaluateRows(*this, t)) return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;
        t.phiPrevious.assign(N, 0.0);
        t.phiBefore.assign(N, 0.0);
        if (int code = solveStep(*this, t, false)) return code;
        if (!s.steadyStart) t.te.clear();  // no jump is convected before an impulsive start
        transient = std::move(state);
        setProgress(1.0f);
        if (callback && printGaugeline) callback->message(gaugeline.finalize().c_str(), false);
        info(format("Transient analysis initialized in %.3f s", secondsSince(start)));
        return 0;
    });
}

int Voran::runTransientAnalysisStep() {
    return guardedRun(*this, [this]() -> int {
        if (!transient || transient->numPanels != static_cast<int>(panels.size()))
            return report(VORAN::ERR_NO_TRANSIENT_ANALYSIS);
        // The results hold one case, as the flow cases must.
        if (getNumCases() != 1) return report(VORAN::ERR_ONE_FLOW_CASE_NEEDED);
        TransientState& t = *transient;
        if (!t.frozen && static_cast<int>(nodes.size()) != t.numNodes)
            return report(VORAN::ERR_NODE_COUNT_MISMATCH, ": run initializeTransientAnalysis again for a new model");
        // A step that fails leaves the analysis where the failure happened:
        // it has to be initialized again.
        std::unique_ptr<TransientState> held = std::move(transient);
        const int S = numStrips(t);
        if (t.maxRows > 0 && S > 0) {
            const std::vector<std::vector<Vec3>> moved = convectWake(*this, t);
            if (int code = updateGeometry(*this, t)) return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;
            const int rows = std::min(t.maxRows, numRows(t) + 1);
            // Frozen geometry: the prescribed rows at their exact places.
            placeRows(t, rows, t.frozen ? nullptr : &moved);
            t.strength.insert(t.strength.begin(), std::vector<double>(S, 0.0));
            t.strength.resize(rows);
            t.folded = t.propagated ? rows : 1;
            // The trailing-edge strengths so far, for the youngest row's lag.
            t.teHistory.insert(t.teHistory.begin(), t.te);
            t.teHistory.resize(std::min(t.teHistory.size(), static_cast<size_t>(shedHistoryLength(t))));
            prepareShed(t);
        } else if (int code = updateGeometry(*this, t)) {
            return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;
        }
        if (int code = refold(*this, t, 0.5f, 0.95f)) return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;
        if (int code = evaluateRows(*this, t)) return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;
        t.phiBefore = t.phiPrevious;
        t.phiPrevious = t.phi;
        t.muStart = t.mu;
        ++t.step;
        if (int code = solveStep(*this, t, true)) return code;
        transient = std::move(held);
        setProgress(1.0f);
        return 0;
    });
}

int Voran::resolveTransientAnalysisStep() {
    return guardedRun(*this, [this]() -> int {
        if (!transient || transient->numPanels != static_cast<int>(panels.size()))
            return report(VORAN::ERR_NO_TRANSIENT_ANALYSIS);
        if (getNumCases() != 1) return report(VORAN::ERR_ONE_FLOW_CASE_NEEDED);
        const int code = solveStep(*this, *transient, transient->step > 0, false);
        if (code == 0) setProgress(1.0f);
        return code;
    });
}

}  // namespace voran
