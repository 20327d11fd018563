// The harmonic analysis: the air's linear answer to the body oscillating in
// its modes, at a list of reduced frequencies, with the panels where they are
// and the motion in their boundary condition (see DESIGN.md, "Harmonic
// analysis").
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "Analysis.h"
#include "DenseLU.h"
#include "Unsteady.h"
#include "outside/omp_team.h"

namespace voran {

namespace {

using Complex = std::complex<double>;

// The results of a harmonic analysis, zeroed: the generalized forces and the
// pressures of every mode at every frequency.
std::unique_ptr<HarmonicResults> newHarmonicResults(int numModes, int numFrequencies, int numPanels) {
    auto h = std::make_unique<HarmonicResults>();
    h->numModes = numModes;
    h->numFrequencies = numFrequencies;
    h->numPanels = numPanels;
    const size_t nn = static_cast<size_t>(numModes) * numModes;
    h->gafReal.assign(nn * numFrequencies, 0.0f);
    h->gafImaginary.assign(nn * numFrequencies, 0.0f);
    h->pressureReal.assign(static_cast<size_t>(numFrequencies) * numModes * numPanels, 0.0f);
    h->pressureImaginary.assign(h->pressureReal.size(), 0.0f);
    return h;
}

// Mean of the row [xi0, xi1] of the convected factor exp(-i kappa xi).
Complex rowFactor(double kappa, double xi0, double xi1) {
    const double d = kappa * (xi1 - xi0);
    if (std::fabs(d) < 1e-8) return std::polar(1.0, -0.5 * kappa * (xi0 + xi1));
    return (std::polar(1.0, -kappa * xi0) - std::polar(1.0, -kappa * xi1)) / Complex(0.0, d);
}

// The strength a strip's wake carries at one frequency, per unit trailing-edge
// strength: exp(-i kappa xi) at the distance xi behind the trailing edge,
// times the propagation's scaling. Far from a row only its mean counts (the
// point doublet), and that mean is taken exactly. Near a row the strength is
// piecewise linear over it, exact at its ends and at the ends of its
// sub-rows (doublets of linear strength, in closed form): continuous from
// row to row and equal to the trailing-edge strength at the trailing edge,
// so that no spanwise vortex is lumped at a row's edge, least of all at the
// trailing edge, next to the wing's shortest panels. The sub-rows, short
// against the wavelength, keep the shed vorticity next to the trailing edge
// (where the wing feels it most) close to its exact value.
struct WakeFactors {
    double kappa = 0.0, rowLength = 0.0;
    std::vector<Complex> mean;      // exact mean of each row
    std::vector<Complex> start;     // exp(-i kappa xi) at each row's leading edge
    std::vector<double> scaling0, scaling1;  // the scaling at each row's ends
};

WakeFactors wakeFactors(const PreparedMesh& m, double kappa) {
    const int R = m.wakeRows;
    WakeFactors f;
    f.kappa = kappa;
    f.rowLength = R > 0 ? m.wakeLength / R : 0.0;
    f.mean.resize(R);
    f.start.resize(R);
    f.scaling0.resize(R);
    f.scaling1.resize(R);
    // The scaling at a row's ends: the mean of the rows that meet there.
    auto end = [&](int q) {
        return q == 0 ? m.rowScaling[0] : q == R ? m.rowScaling[R - 1] : 0.5 * (m.rowScaling[q - 1] + m.rowScaling[q]);
    };
    for (int r = 0; r < R; ++r) {
        f.mean[r] = m.rowScaling[r] * rowFactor(kappa, f.rowLength * r, f.rowLength * (r + 1));
        f.start[r] = std::polar(1.0, -kappa * f.rowLength * r);
        f.scaling0[r] = end(r);
        f.scaling1[r] = end(r + 1);
    }
    return f;
}

// How far (physical, along the wake) each strip's wake start lags its
// trailing-edge panels (see shedLag).
std::vector<double> trailingEdgeLag(const PreparedMesh& m) {
    const int R = m.wakeRows;
    std::vector<double> lag(m.strips.size(), 0.0);
    for (size_t k = 0; k < m.strips.size(); ++k) {
        const WakeStrip& st = m.strips[k];
        const Vec3& a = m.wakeNodes[static_cast<size_t>(st.column[0]) * (R + 1)];
        lag[k] = shedLag(m, static_cast<int>(k), normalized(m.wakeNodes[static_cast<size_t>(st.column[0]) * (R + 1) + 1] - a));
    }
    return lag;
}

// Sub-rows of the rows near a collocation point: each a tenth of a radian of
// the highest frequency's phase or shorter, at most 16.
constexpr double kSubRowPhase = 0.1;
constexpr int kMaxSubRows = 16;

int subRowsFor(double kappaMax, double rowLength) {
    const double parts = std::ceil(kappaMax * rowLength / kSubRowPhase);
    return static_cast<int>(std::clamp(parts, 1.0, static_cast<double>(kMaxSubRows)));
}

// A wake row near collocation point i: the number of its linear pieces
// (`subRows` within two row sizes of its centroid, one farther), or 0 where
// the point doublet stands for it (as wakeInfluence decides).
int nearPieces(const PreparedMesh& m, int i, const PanelGeom& w, double farField, int subRows) {
    const double far = farField * w.size;
    const Vec3 R = m.collocation[i] - w.centroid;
    const double r2 = dot(R, R);
    if (far > 0.0 && r2 > far * far) return 0;
    return r2 < 4.0 * w.size * w.size ? subRows : 1;
}

// The influences on equation i of the row's strength at the ends of its
// `pieces` pieces (hats: 1 at one end, linear to 0 at the neighbouring ends),
// pieces + 1 values. Corners 0 and 1 are the row's leading edge.
void hatInfluences(const PreparedMesh& m, int i, const PanelGeom& w, int pieces, double* hats) {
    std::fill(hats, hats + pieces + 1, 0.0);
    const Vec3 P = m.collocation[i], n = m.solve[i].normal;
    auto value = [&](const PanelGeom& piece, double mu0, const Vec3& g) {
        double potential;
        Vec3 velocity;
        linearDoubletInfluence(piece, mu0, g, P, potential, velocity);
        return m.neumann[i] ? dot(velocity, n) : potential;
    };
    const Vec3 down0 = w.corner[3] - w.corner[0], down1 = w.corner[2] - w.corner[1];
    for (int s = 0; s < pieces; ++s) {
        const double t0 = static_cast<double>(s) / pieces, t1 = static_cast<double>(s + 1) / pieces;
        const Vec3 pts[4] = {w.corner[0] + t0 * down0, w.corner[1] + t0 * down1, w.corner[1] + t1 * down1,
                             w.corner[0] + t1 * down0};
        PanelGeom piece;
        if (!makePanel(pts, 4, piece)) continue;
        const Vec3 across = cross(piece.normal, piece.corner[1] - piece.corner[0]);
        const double depth = dot(piece.corner[3] - piece.corner[0], across);
        if (depth == 0.0) continue;
        const double whole = value(piece, 1.0, Vec3{}), rising = value(piece, 0.0, (1.0 / depth) * across);
        hats[s] += whole - rising;
        hats[s + 1] += rising;
    }
}

// The near row's strength at frequency f over its pieces, applied to their
// hats, less what its exact mean on the row's constant influence (already in
// the far sum) gives: the correction of a near pair.
Complex nearCorrection(const WakeFactors& f, int r, const double* hats, int pieces, double constant) {
    if (f.kappa == 0.0) return 0.0;  // constant rows, as in the steady analysis
    const Complex step = std::polar(1.0, -f.kappa * f.rowLength / pieces);
    Complex phase = f.start[r], sum = 0.0;
    for (int q = 0; q <= pieces; ++q) {
        const double scaling = f.scaling0[r] + (f.scaling1[r] - f.scaling0[r]) * q / pieces;
        sum += (scaling * hats[q]) * phase;
        phase *= step;
    }
    return sum - f.mean[r] * constant;
}

// Displacement of panel i in a mode (mean of its corners), and the change of
// its solution-space normal per unit of the mode.
struct PanelMotion {
    Vec3 displacement;  // physical
    Vec3 normalChange;  // solution space
};

PanelMotion panelMotion(const PreparedMesh& m, int i, const float* shape, double stretch) {
    PanelMotion out;
    const int nc = m.numCorners[i];
    Vec3 X[4], h[4];
    for (int k = 0; k < nc; ++k) {
        const int node = m.welded[i][k];
        const Vec3 d{shape[3 * node], shape[3 * node + 1], shape[3 * node + 2]};
        out.displacement += (1.0 / nc) * d;
        X[k] = solveSpace(m.weldedPosition[node], stretch);
        h[k] = solveSpace(d, stretch);
    }
    // The area vector as the panel is made (diagonals of a quadrilateral,
    // edges of a triangle), and its derivative.
    Vec3 a, da;
    if (nc == 4) {
        a = cross(X[2] - X[0], X[3] - X[1]);
        da = cross(h[2] - h[0], X[3] - X[1]) + cross(X[2] - X[0], h[3] - h[1]);
    } else {
        a = cross(X[1] - X[0], X[2] - X[0]);
        da = cross(h[1] - h[0], X[2] - X[0]) + cross(X[1] - X[0], h[2] - h[0]);
    }
    const double l = norm(a);
    if (l > 0.0) {
        const Vec3 n = (1.0 / l) * a;
        out.normalChange = (1.0 / l) * (da - dot(n, da) * n);
    }
    return out;
}

// The steady surface velocity the motion is linearised about: on closed
// bodies the free stream's tangential part and the doublets' gradient, on
// sheets the mean velocity (free stream, every panel and the wake).
// Wake panels packed for the sums over all of them: their centroid, area /
// 4 pi times the normal, and the squared distance beyond which the point
// doublet stands for them (infinite where it never does). Most pairs are
// that far, and the packed panels stream from the caches instead of the
// whole panel records.
struct FarPanel {
    double cx, cy, cz, ax, ay, az, far2;
};

FarPanel farPanel(const PanelGeom& p, double farField) {
    const double far = farField * p.size;
    const double a = p.area / kFourPi;
    return {p.centroid.x, p.centroid.y, p.centroid.z, a * p.normal.x, a * p.normal.y, a * p.normal.z,
            far > 0.0 ? far * far : std::numeric_limits<double>::infinity()};
}

std::vector<FarPanel> farPanels(const std::vector<PanelGeom>& panels, double farField) {
    std::vector<FarPanel> out(panels.size());
    for (size_t k = 0; k < panels.size(); ++k) out[k] = farPanel(panels[k], farField);
    return out;
}

// The same by columns (one array per field), for the loops over a strip's rows.
struct FarColumns {
    std::vector<double> cx, cy, cz, ax, ay, az, far2;
    explicit FarColumns(const std::vector<FarPanel>& panels) {
        for (const FarPanel& f : panels) {
            cx.push_back(f.cx);
            cy.push_back(f.cy);
            cz.push_back(f.cz);
            ax.push_back(f.ax);
            ay.push_back(f.ay);
            az.push_back(f.az);
            far2.push_back(f.far2);
        }
    }
};

// The point-doublet influence at P (normal n) of rows w0 .. w0+R-1, and
// their squared distances: the far formula for every row, in vector lanes
// (the caller replaces it where a row is near).
VORAN_VECTOR_CLONES void pointDoubletRows(const FarColumns& f, size_t w0, int R, const Vec3& P, const Vec3& n,
                                          bool neumann, double* influence, double* distance2) {
    const double* __restrict cx = f.cx.data() + w0;
    const double* __restrict cy = f.cy.data() + w0;
    const double* __restrict cz = f.cz.data() + w0;
    const double* __restrict ax = f.ax.data() + w0;
    const double* __restrict ay = f.ay.data() + w0;
    const double* __restrict az = f.az.data() + w0;
    const double flux = neumann ? 1.0 : 0.0, potential = neumann ? 0.0 : 1.0;
#pragma omp simd
    for (int r = 0; r < R; ++r) {
        const double Rx = P.x - cx[r], Ry = P.y - cy[r], Rz = P.z - cz[r];
        const double r2 = Rx * Rx + Ry * Ry + Rz * Rz;
        const double inv2 = 1.0 / (r2 + 1e-300);  // finite where a row is at P (it is near there)
        const double inv3 = inv2 * std::sqrt(inv2);
        const double Ra = Rx * ax[r] + Ry * ay[r] + Rz * az[r];
        const double an = ax[r] * n.x + ay[r] * n.y + az[r] * n.z;
        const double Rn = Rx * n.x + Ry * n.y + Rz * n.z;
        influence[r] = (flux * (an - 3.0 * Ra * Rn * inv2) + potential * Ra) * inv3;
        distance2[r] = r2;
    }
}

// sum_r factor_r influence_r for the real and imaginary factors of a frequency.
VORAN_VECTOR_CLONES Complex rowSum(int R, const double* fr, const double* fi, const double* influence) {
    double re = 0.0, im = 0.0;
#pragma omp simd reduction(+ : re, im)
    for (int r = 0; r < R; ++r) {
        re += fr[r] * influence[r];
        im += fi[r] * influence[r];
    }
    return {re, im};
}

void steadyBase(const PreparedMesh& m, double farField, const Vec3& Vs, const std::vector<double>& mu0,
                const std::vector<double>& sigma0, const std::vector<PanelGeom>& rows,
                const std::vector<unsigned char>& rowValid, int S, int R, std::vector<Vec3>& base) {
    const int N = m.numPanels;
    std::vector<double> te0(S, 0.0);
    for (int k = 0; k < S; ++k)
        for (int e = 0; e < 2; ++e)
            if (m.strips[k].panel[e] >= 0) te0[k] += m.strips[k].sign[e] * mu0[m.strips[k].panel[e]];
    base.assign(N, Vec3{});
#pragma omp parallel for schedule(dynamic, 4) num_threads(mathlib::ompTeam(teamFor(150.0 * N * (N + rows.size()))))
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        const Vec3& n = m.solve[i].normal;
        if (!m.sheet[i]) {
            base[i] = tangential(Vs, n) + toVec(surfaceGradient(m, mu0.data(), i));
            continue;
        }
        const Vec3 P = m.solve[i].centroid;
        Vec3 w = Vs;
        // Panels and strips without strength (the whole model at zero
        // incidence) add nothing.
        for (int j = 0; j < N; ++j) {
            if (!m.valid[j] || (mu0[j] == 0.0 && sigma0[j] == 0.0)) continue;
            const double far = farField * m.solve[j].size;
            w += mu0[j] * doubletVelocity(m.solve[j], P, far);
            if (sigma0[j] != 0.0) w += sigma0[j] * sourceVelocity(m.solve[j], P, 0.0, far);
        }
        for (int k = 0; k < S; ++k)
            for (int r = 0; r < R && te0[k] != 0.0; ++r) {
                const size_t w0 = static_cast<size_t>(k) * R + r;
                if (rowValid[w0]) w += (m.rowScaling[r] * te0[k]) * doubletVelocity(rows[w0], P, farField * rows[w0].size);
            }
        base[i] = tangential(w, n);
    }
}

// Pressures over the dynamic pressure (the jump on sheets) of the solution X
// (N x modes) at frequency f, linearised Bernoulli with the unsteady term
// -rho i omega phi, and the generalized forces: the work of mode j's pressure
// through mode i's displacements, the force on a panel -p n A.
void frequencyResults(const PreparedMesh& m, const std::vector<Vec3>& base, const std::vector<PanelMotion>& motion,
                      const std::vector<std::complex<double>>& X, int f, int numModes, double omega, double speed,
                      double q2, double beta2, const float* panelWeights, std::vector<std::complex<double>>& cp,
                      HarmonicResults& h) {
    using Complex = std::complex<double>;
    const int N = m.numPanels;
    const Complex iw(0.0, omega);
    cp.resize(static_cast<size_t>(N) * numModes);
    // At a sheet's trailing edge the load vanishes (Kutta): there the jump's
    // slope along the surface velocity is not 0, as in steady flow, but
    // -i omega mu over that velocity (in the solution space), the slope the
    // wake carries on. The gradient's trailing-edge entries take the jump
    // extrapolated with that slope instead of the panel's own value.
    std::vector<int> ghostBegin(N + 1, 0);
    int owner = 0;  // the entries are in panel order
    for (const auto& ghost : m.trailingGhosts) {
        while (m.gradStart[owner + 1] <= ghost.first) ++owner;
        ++ghostBegin[owner + 1];
    }
    for (int i = 0; i < N; ++i) ghostBegin[i + 1] += ghostBegin[i];
    for (int j = 0; j < numModes; ++j) {
        const Complex* x = &X[static_cast<size_t>(j) * N];
        for (int i = 0; i < N; ++i) {
            Complex value = 0.0;
            if (m.valid[i]) {
                auto g = surfaceGradient(m, x, i);
                const double b2 = dot(base[i], base[i]);
                for (int e = ghostBegin[i]; e < ghostBegin[i + 1] && b2 > 0.0; ++e) {
                    const auto& [k, offset] = m.trailingGhosts[e];
                    const Complex rise = dot(offset, base[i]) * (-iw * x[i] * q2 * beta2 / (speed * speed * b2));
                    g[0] += rise * m.gradCoef[k].x;
                    g[1] += rise * m.gradCoef[k].y;
                    g[2] += rise * m.gradCoef[k].z;
                }
                const Complex change = base[i].x * g[0] + base[i].y * g[1] + base[i].z * g[2];
                value = -2.0 * change / (q2 * beta2) - 2.0 * iw * x[i] / (speed * speed);
            }
            cp[static_cast<size_t>(j) * N + i] = value;
            const size_t out = (static_cast<size_t>(f) * numModes + j) * N + i;
            h.pressureReal[out] = static_cast<float>(value.real());
            h.pressureImaginary[out] = static_cast<float>(value.imag());
        }
    }
    const size_t nn = static_cast<size_t>(numModes) * numModes;
    for (int i = 0; i < numModes; ++i)
        for (int j = 0; j < numModes; ++j) {
            Complex sum = 0.0;
            for (int p = 0; p < N; ++p) {
                if (!m.valid[p]) continue;
                const double weight = panelWeights ? panelWeights[p] : 1.0;
                if (weight == 0.0) continue;
                const double through =
                    dot(m.phys[p].normal, motion[static_cast<size_t>(i) * N + p].displacement) * m.phys[p].area;
                sum -= weight * through * cp[static_cast<size_t>(j) * N + p];
            }
            const size_t out = static_cast<size_t>(f) * nn + static_cast<size_t>(i) * numModes + j;
            h.gafReal[out] = static_cast<float>(sum.real());
            h.gafImaginary[out] = static_cast<float>(sum.imag());
        }
}

constexpr int kUseDenseLU = -1;

// The harmonic analysis on the compressed influence matrix (large models):
// the body's doublet matrix as a hierarchical matrix, the source matrix only
// through its products with the generalized normals and with the modes'
// boundary terms (made during the compression), the wake's influence
// gathered once for every frequency, GMRES per frequency with all modes at
// once. Returns 0 (results stored), a code, or kUseDenseLU when the dense LU
// is to take over (GMRES did not converge, or a block is singular).
int compressedHarmonic(Voran& v, const PreparedMesh& m, double farField, const Vec3& Vs, double speed, double beta,
                       int numModes, int numFrequencies, const float* reducedFrequencies, float refSemichord,
                       const float* panelWeights, const std::vector<PanelGeom>& rows,
                       const std::vector<unsigned char>& rowValid, const std::vector<PanelMotion>& motion,
                       double denseBytes, double resultBytes, Clock::time_point start) {
    using Complex = std::complex<double>;
    const int N = m.numPanels, S = static_cast<int>(m.strips.size()), R = S > 0 ? m.wakeRows : 0;
    const size_t NP = static_cast<size_t>(N);
    const double stretch = 1.0 / beta;
    const int F = numFrequencies;
    CompressedHarmonicSystem system(v, m, farField, 2 * numModes);
    const double wakeBytes = 16.0 * N * S * (F + 1.0);
    const double planned = system.plan(numModes) + wakeBytes + 8.0 * N * (6.0 + 4.0 * numModes) + resultBytes;
    if (int code = v.checkMemory(planned, "compressed harmonic panel model")) return code;
    // Boundary terms of each mode: the normal displacement (times i omega)
    // and the free stream through the turned normal, on the source panels.
    std::vector<double> extra(NP * 2 * numModes, 0.0), a(NP * numModes, 0.0), c(NP * numModes, 0.0);
    for (int j = 0; j < numModes; ++j)
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            const PanelMotion& pm = motion[static_cast<size_t>(j) * N + i];
            a[static_cast<size_t>(j) * N + i] = dot(solveSpace(pm.displacement, stretch), m.solve[i].normal);
            c[static_cast<size_t>(j) * N + i] = dot(Vs, pm.normalChange);
            if (!m.source[i]) continue;
            extra[static_cast<size_t>(2 * j) * NP + i] = a[static_cast<size_t>(j) * N + i];
            extra[static_cast<size_t>(2 * j + 1) * NP + i] = c[static_cast<size_t>(j) * N + i];
        }
    std::vector<double> sums;
    auto phase = Clock::now();
    const int built = system.build(extra, sums, 0.02f, 0.25f);
    if (built == VORAN::ERR_STOPPED) return stoppedRun(v);
    const int C = 6 + 2 * numModes;
    char line[240];
    std::snprintf(line, sizeof line, "Influence matrix compressed in %.3f s: %.0f MiB, %.1f %% of the dense matrix",
                  secondsSince(phase), system.storedBytes() / 1048576.0,
                  100.0 * system.storedBytes() / (8.0 * N * static_cast<double>(N)));
    v.info(line);
    if (built < 0) {
        v.info("The system is singular near panel " + std::to_string(-built - 1) + ": the dense LU solves it");
        return kUseDenseLU;
    }
    // The wake each strip sheds, for the steady flow (column 0) and every
    // frequency (see wakeFactors).
    std::vector<WakeFactors> factors(F + 1);
    factors[0] = wakeFactors(m, 0.0);
    double kappaMax = 0.0;
    for (int f = 0; f < F; ++f) {
        factors[f + 1] = wakeFactors(m, reducedFrequencies[f] / refSemichord);
        kappaMax = std::max(kappaMax, factors[f + 1].kappa);
    }
    const int subRows = R > 0 ? subRowsFor(kappaMax, m.wakeLength / R) : 1;
    const std::vector<double> lag = trailingEdgeLag(m);
    std::vector<Complex> lagFactor(static_cast<size_t>(F + 1) * S);
    for (int f = 0; f <= F; ++f)
        for (int k = 0; k < S; ++k) lagFactor[static_cast<size_t>(f) * S + k] = std::polar(1.0, -factors[f].kappa * lag[k]);
    phase = Clock::now();
    std::vector<double> factorRe(static_cast<size_t>(F + 1) * R), factorIm(factorRe.size());
    for (int f = 0; f <= F; ++f)
        for (int r = 0; r < R; ++r) {
            factorRe[static_cast<size_t>(f) * R + r] = factors[f].mean[r].real();
            factorIm[static_cast<size_t>(f) * R + r] = factors[f].mean[r].imag();
        }
    std::vector<std::vector<Complex>> wake(F + 1, std::vector<Complex>(NP * S, 0.0));
    const FarColumns packedRows(farPanels(rows, farField));
#pragma omp parallel num_threads(mathlib::ompTeam(teamFor(50.0 * N * rows.size())))
    {
        std::vector<double> influence(R), distance2(R);
        std::vector<int> nearRows, nearParts;
        std::vector<double> hats;
#pragma omp for schedule(dynamic, 4)
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            const Vec3 P = m.collocation[i], n = m.solve[i].normal;
            const bool neumann = m.neumann[i];
            for (int k = 0; k < S; ++k) {
                // The strip's rows once (the point doublet where far, as
                // wakeInfluence has it), then their sums for every frequency;
                // the near rows also with their linear strength.
                const size_t w0 = static_cast<size_t>(k) * R;
                pointDoubletRows(packedRows, w0, R, P, n, neumann, influence.data(), distance2.data());
                nearRows.clear();
                nearParts.clear();
                hats.clear();
                for (int r = 0; r < R; ++r) {
                    const size_t w = w0 + r;
                    if (!rowValid[w]) {
                        influence[r] = 0.0;
                    } else if (!(distance2[r] > packedRows.far2[w])) {
                        influence[r] = wakeInfluence(m, i, rows[w], farField);
                        const int pieces = std::max(1, nearPieces(m, i, rows[w], farField, subRows));
                        nearRows.push_back(r);
                        nearParts.push_back(pieces);
                        hats.resize(hats.size() + pieces + 1);
                        hatInfluences(m, i, rows[w], pieces, hats.data() + hats.size() - pieces - 1);
                    }
                }
                for (int f = 0; f <= F; ++f) {
                    Complex sum = rowSum(R, &factorRe[static_cast<size_t>(f) * R], &factorIm[static_cast<size_t>(f) * R],
                                         influence.data());
                    size_t at = 0;
                    for (size_t e = 0; e < nearRows.size(); ++e) {
                        const int r = nearRows[e];
                        sum += nearCorrection(factors[f], r, hats.data() + at, nearParts[e], influence[r]);
                        at += nearParts[e] + 1;
                    }
                    wake[f][static_cast<size_t>(k) * NP + i] = sum * lagFactor[static_cast<size_t>(f) * S + k];
                }
            }
        }
    }
    if (v.pollStop()) return stoppedRun(v);
    v.info(format("Wake influence of %.0f rows gathered in %.3f s", static_cast<double>(rows.size()), secondsSince(phase)));
    v.setProgress(0.3f);
    auto fallBack = [&](const GmresSummary& g) {
        std::snprintf(line, sizeof line,
                      "GMRES did not converge (relative residual %.1e after %d iterations): the dense LU solves the "
                      "harmonic systems",
                      g.residual, g.iterations);
        v.info(line);
        return kUseDenseLU;
    };
    // ---- The steady flow the motion is added to ----
    std::vector<double> sigma0(N, 0.0), mu0(N, 0.0);
    std::vector<Complex> X(NP * std::max(numModes, 1), 0.0);
    for (int i = 0; i < N; ++i) {
        if (!m.valid[i]) continue;
        if (m.source[i]) sigma0[i] = -dot(Vs, m.solve[i].normal);
        const double* h = &sums[static_cast<size_t>(i) * C];
        // b = (tangency: -V . n) - sum_j B_ij sigma_j, sigma_j = -V . n_j
        X[i] = (m.neumann[i] ? -dot(Vs, m.solve[i].normal) : 0.0) + Vs.x * h[0] + Vs.y * h[1] + Vs.z * h[2];
    }
    GmresSummary g;
    int code = system.solve(wake[0], 1, X, g);
    std::vector<Complex>().swap(wake[0]);  // each frequency's wake is done with once it is solved
    if (code == VORAN::ERR_STOPPED) return stoppedRun(v);
    if (code) return fallBack(g);
    for (int i = 0; i < N; ++i) mu0[i] = m.valid[i] ? X[i].real() : 0.0;
    std::snprintf(line, sizeof line, "Steady flow solved in %.3f s by GMRES: %d iterations, relative residual %.1e",
                  g.seconds, g.iterations, g.residual);
    v.info(line);
    std::vector<Vec3> base;
    phase = Clock::now();
    steadyBase(m, farField, Vs, mu0, sigma0, rows, rowValid, S, R, base);
    if (v.pollStop()) return stoppedRun(v);
    v.info(format("Steady surface velocity in %.3f s", secondsSince(phase)));

    std::unique_ptr<HarmonicResults> results = newHarmonicResults(numModes, F, N);
    HarmonicResults& h = *results;
    const double q2 = dot(Vs, Vs), beta2 = beta * beta;
    std::vector<Complex> cp;
    std::vector<Complex> previous, beforePrevious;  // the last two frequencies' solutions: the next one's start
    int iterations = 0;
    phase = Clock::now();
    for (int f = 0; f < F; ++f) {
        const double omega = reducedFrequencies[f] * speed / refSemichord;
        const Complex iw(0.0, omega);
        const float p1 = 0.4f + 0.6f * (f + 1) / F;
        // b = (tangency: t) - sum_j B_ij t_j, t = i omega h . n - V . dn.
        X.assign(NP * numModes, 0.0);
        for (int j = 0; j < numModes; ++j)
            for (int i = 0; i < N; ++i) {
                if (!m.valid[i]) continue;
                const size_t at = static_cast<size_t>(j) * N + i;
                const double* hs = &sums[static_cast<size_t>(i) * C];
                const Complex t = iw * a[at] - c[at];
                X[at] = (m.neumann[i] ? t : Complex(0.0)) - (iw * hs[6 + 2 * j] - hs[7 + 2 * j]);
            }
        code = system.solve(wake[f + 1], numModes, X, g, {f > 0 ? &previous : nullptr, f > 1 ? &beforePrevious : nullptr});
        std::vector<Complex>().swap(wake[f + 1]);
        if (code == VORAN::ERR_STOPPED) return stoppedRun(v);
        if (code) return fallBack(g);
        iterations += g.iterations;
        beforePrevious.swap(previous);
        previous = X;
        for (const Complex& x : X)
            if (!std::isfinite(x.real()) || !std::isfinite(x.imag()))
                return v.report(VORAN::ERR_SINGULAR_SYSTEM, ": the harmonic solution is not finite");
        frequencyResults(m, base, motion, X, f, numModes, omega, speed, q2, beta2, panelWeights, cp, h);
        v.setProgress(p1);
        v.gauge(p1);
        if (v.pollStop()) return stoppedRun(v);
    }
    v.harmonic = std::move(results);
    v.setProgress(1.0f);
    if (v.callback && v.printGaugeline) v.callback->message(v.gaugeline.finalize().c_str(), false);
    std::snprintf(line, sizeof line,
                  "%d reduced frequencies solved by GMRES in %.3f s: %d iterations in all; the dense system would "
                  "take %.0f MiB",
                  F, secondsSince(phase), iterations, denseBytes / 1048576.0);
    v.info(line);
    v.info(format("Harmonic panel analysis finished in %.3f s", secondsSince(start)));
    return 0;
}

}  // namespace

// The lattice of constant doublets collocated at their centroids is, along
// the chord, the lattice of lumped vortices at a quarter of elements
// shifted forward by a quarter of a panel; the wake has to start from the
// trailing-edge panel's strength lagged by twice that shift. On panels of
// even size that is the distance from the trailing-edge panel's centroid to
// the edge, half that panel. Where the panels shrink towards the edge the
// shift is set by the panels some way upstream, not by the last one alone:
// the lag is a quarter of the trailing-edge panel plus a quarter of the
// fourth panel from the edge, their sizes along the flow from the distances
// between the centroids of the panels upstream (found through the surface
// gradient's neighbours), bounded to half to five times the centroid's
// distance. Measured against Theodorsen's forces (DESIGN.md, "Accuracy").
double shedLag(const PreparedMesh& m, int s, const Vec3& along) {
    const WakeStrip& st = m.strips[s];
    const Vec3 edge = 0.5 * (m.weldedPosition[st.node[0]] + m.weldedPosition[st.node[1]]);
    double sum = 0.0;
    int count = 0;
    for (int e = 0; e < 2; ++e) {
        const int p = st.panel[e];
        if (p < 0) continue;
        const double centroid = dot(edge - m.phys[p].centroid, along);
        ++count;
        if (!(centroid > 0.0)) continue;
        // Walk upstream three panels: each the neighbour most nearly straight
        // ahead along the flow; a panel's size from the centroids' distance
        // and the size of the panel behind it.
        double first = 2.0 * centroid, size = first;
        int at = p;
        for (int step = 0; step < 3; ++step) {
            int next = -1;
            double best = 0.0, distance = 0.0;
            for (int k = m.gradStart[at]; k < m.gradStart[at + 1]; ++k) {
                const int j = m.gradIndex[k];
                if (j < 0 || j == at || !m.valid[j] || m.part[j] != m.part[p]) continue;
                const Vec3 d = m.phys[at].centroid - m.phys[j].centroid;
                const double ahead = dot(d, along), length = norm(d);
                if (!(ahead > 0.9 * length) || !(length > 0.0)) continue;
                if (ahead / length > best) {
                    best = ahead / length;
                    next = j;
                    distance = ahead;
                }
            }
            const double upstream = 2.0 * distance - size;
            if (next < 0 || !(upstream > 0.0)) break;
            at = next;
            size = upstream;
        }
        sum += std::clamp(0.25 * (first + size), 0.5 * centroid, 5.0 * centroid);
    }
    return count > 0 ? std::max(0.0, sum / count) : 0.0;
}

int Voran::runHarmonicAnalysis(int numModes, int numNodes, const float* modeShapes, int numFrequencies,
                               const float* reducedFrequencies, float refSemichord, const float* panelWeights) {
    return guardedRun(*this, [&]() -> int {
        const auto start = Clock::now();
        const int N = static_cast<int>(panels.size());
        if (numModes < 0 || numNodes < 0 || numFrequencies < 0) return report(VORAN::ERR_NEGATIVE_COUNT);
        if (numModes == 0) return report(VORAN::ERR_NO_MODES);
        if (numModes > VORAN::kMaxHarmonicModes)
            return report(VORAN::ERR_COUNT_ABOVE_LIMIT, ": " + std::to_string(numModes) + " modes (at most " +
                                                            std::to_string(VORAN::kMaxHarmonicModes) + ")");
        if (numFrequencies > VORAN::kMaxReducedFrequencies)
            return report(VORAN::ERR_COUNT_ABOVE_LIMIT, ": " + std::to_string(numFrequencies) +
                                                            " reduced frequencies (at most " +
                                                            std::to_string(VORAN::kMaxReducedFrequencies) + ")");
        if (N == 0) return report(VORAN::ERR_NO_PANELS);
        if (numNodes != static_cast<int>(nodes.size()))
            return report(VORAN::ERR_NODE_COUNT_MISMATCH, ": the mode shapes have " + std::to_string(numNodes) +
                                                              " nodes, the model " + std::to_string(nodes.size()));
        if (!modeShapes || (numFrequencies > 0 && !reducedFrequencies)) return report(VORAN::ERR_MISSING_DATA);
        for (int f = 0; f < numFrequencies; ++f)
            if (!(std::isfinite(reducedFrequencies[f]) && reducedFrequencies[f] >= 0.0f))
                return report(VORAN::ERR_FLUTTER_REDUCED_FREQUENCIES);
        if (!(std::isfinite(refSemichord) && refSemichord > 0.0f)) return report(VORAN::ERR_FLUTTER_REDUCED_FREQUENCIES);
        const size_t shapeSize = static_cast<size_t>(numModes) * numNodes * 3;
        for (size_t k = 0; k < shapeSize; ++k)
            if (!std::isfinite(modeShapes[k])) return report(VORAN::ERR_NODE_NOT_FINITE, ": in the mode shapes");
        for (int p = 0; panelWeights && p < N; ++p)
            if (!std::isfinite(panelWeights[p])) return report(VORAN::ERR_NODE_NOT_FINITE, ": in the panel weights");
        if (getNumCases() == 0) return report(VORAN::ERR_NO_CASES);
        if (getNumCases() != 1) return report(VORAN::ERR_ONE_FLOW_CASE_NEEDED);
        const Vec3 V{cases[0], cases[1], cases[2]};
        const double speed = norm(V);
        if (!(speed > 0.0)) return report(VORAN::ERR_INVALID_FLOW_CASE, ": the flow case has no airspeed");
        const Settings s = settings;
        const double n2 = static_cast<double>(N) * N;
        const double resultBytes = 8.0 * numFrequencies * numModes * (static_cast<double>(N) + numModes);
        const bool compressed = usesIterativeSolver(*this, N);
        if (!compressed)
            if (int code = checkMemory(32.0 * n2 + 16.0 * N * numModes + resultBytes, "harmonic panel model"))
                return code;

        // The model with its steady wake; always sources and doublets.
        const double beta = std::sqrt(1.0 - double(s.mach) * s.mach);
        const double stretch = 1.0 / beta;
        const Vec3 Vs = solveSpace(V, stretch);
        PrepareOptions o = modelOptions(s, V, stretch);
        o.allNeumann = false;
        PreparedMesh m;
        std::string detail;
        if (int code = prepareMesh(nodes, panels, o, m, detail)) return report(code, detail);
        warnAboutMesh(*this, m);
        const int S = static_cast<int>(m.strips.size()), R = S > 0 ? m.wakeRows : 0;
        const double denseBytes = 32.0 * n2 + 8.0 * N * S * R + 16.0 * N * numModes + resultBytes;
        if (!compressed)
            if (int code = checkMemory(denseBytes, "harmonic panel model with its wake")) return code;
        info("Harmonic panel analysis: " + std::to_string(N) + " panels, " + std::to_string(S) +
             " trailing-edge segments, a wake of " + std::to_string(R) + " rows, " + std::to_string(numModes) +
             " mode" + (numModes == 1 ? "" : "s") + ", " + std::to_string(numFrequencies) + " reduced frequenc" +
             (numFrequencies == 1 ? "y" : "ies"));
        if (callback && printGaugeline) callback->message(gaugeline.initialize().c_str(), false);

        // Influence of each wake row of each strip (rows along the wake).
        std::vector<PanelGeom> rows(static_cast<size_t>(S) * R);
        std::vector<unsigned char> rowValid(rows.size(), 0);
        for (int k = 0; k < S; ++k)
            for (int r = 0; r < R; ++r) {
                const WakeStrip& st = m.strips[k];
                auto node = [&](int c, int q) {
                    return solveSpace(m.wakeNodes[static_cast<size_t>(st.column[c]) * (R + 1) + q], stretch);
                };
                const Vec3 pts[4] = {node(0, r), node(1, r), node(1, r + 1), node(0, r + 1)};
                rowValid[static_cast<size_t>(k) * R + r] = makePanel(pts, 4, rows[static_cast<size_t>(k) * R + r]);
            }
        // The modes: displacement and turn of every panel.
        std::vector<PanelMotion> motion(static_cast<size_t>(numModes) * N);
        for (int j = 0; j < numModes; ++j)
            for (int i = 0; i < N; ++i)
                if (m.valid[i])
                    motion[static_cast<size_t>(j) * N + i] =
                        panelMotion(m, i, modeShapes + static_cast<size_t>(j) * numNodes * 3, stretch);
        if (compressed) {
            const int code = compressedHarmonic(*this, m, s.farField, Vs, speed, beta, numModes, numFrequencies,
                                                reducedFrequencies, refSemichord, panelWeights, rows, rowValid, motion,
                                                denseBytes, resultBytes, start);
            if (code != kUseDenseLU) return code;
            if (int refused = checkMemory(denseBytes, "harmonic panel model with its wake")) return refused;
        }
        std::vector<double> body(static_cast<size_t>(N) * N), B(static_cast<size_t>(N) * N);
        double maxAbs = 0.0;
        if (assemble(*this, m, s.farField, body.data(), nullptr, B.data(), false, maxAbs, 0.02f, 0.2f))
            return stoppedRun(*this);
        // Each row's influence at unit strength, and on the equations near it
        // that of its linear strength too (see wakeFactors).
        double kappaMax = 0.0;
        for (int f = 0; f < numFrequencies; ++f) kappaMax = std::max(kappaMax, double(reducedFrequencies[f]) / refSemichord);
        const int subRows = R > 0 ? subRowsFor(kappaMax, m.wakeLength / R) : 1;
        const std::vector<double> lag = trailingEdgeLag(m);
        struct NearRow {
            size_t row;
            int pieces;
        };
        std::vector<double> W(rows.size() * N, 0.0);
        std::vector<std::vector<NearRow>> nearRows(N);
        std::vector<std::vector<double>> nearHats(N);
#pragma omp parallel for schedule(dynamic, 4) num_threads(mathlib::ompTeam(teamFor(150.0 * N * rows.size())))
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            for (size_t w = 0; w < rows.size(); ++w) {
                if (!rowValid[w]) continue;
                W[w * N + i] = wakeInfluence(m, i, rows[w], s.farField);
                const int pieces = nearPieces(m, i, rows[w], s.farField, subRows);
                if (pieces == 0) continue;
                nearRows[i].push_back({w, pieces});
                std::vector<double>& hats = nearHats[i];
                hats.resize(hats.size() + pieces + 1);
                hatInfluences(m, i, rows[w], pieces, hats.data() + hats.size() - pieces - 1);
            }
        }
        if (pollStop()) return stoppedRun(*this);
        setProgress(0.3f);

        // ---- The steady flow the motion is added to ----
        std::vector<double> A0(body);
        for (int k = 0; k < S; ++k) {
            std::vector<double> column(N, 0.0);
            for (int r = 0; r < R; ++r)
                for (int i = 0; i < N; ++i) column[i] += m.rowScaling[r] * W[(static_cast<size_t>(k) * R + r) * N + i];
            for (int e = 0; e < 2; ++e)
                if (m.strips[k].panel[e] >= 0)
                    for (int i = 0; i < N; ++i)
                        if (m.valid[i]) A0[static_cast<size_t>(m.strips[k].panel[e]) * N + i] += m.strips[k].sign[e] * column[i];
        }
        std::vector<int> ipiv(N);
        if (int code = factorise(*this, N, A0.data(), ipiv.data(), maxAbs, 0.3f, 0.4f))
            return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;
        std::vector<double> sigma0(N, 0.0), mu0(N, 0.0);
        for (int i = 0; i < N; ++i)
            if (m.valid[i] && m.source[i]) sigma0[i] = -dot(Vs, m.solve[i].normal);
        for (int i = 0; i < N; ++i) {
            if (!m.valid[i]) continue;
            double b = m.neumann[i] ? -dot(Vs, m.solve[i].normal) : 0.0;
            for (int j = 0; j < N; ++j)
                if (sigma0[j] != 0.0) b -= B[static_cast<size_t>(j) * N + i] * sigma0[j];
            mu0[i] = b;
        }
        solveLU(A0.data(), N, ipiv.data(), mu0.data(), 1);
        A0 = std::vector<double>();
        std::vector<Vec3> base;
        steadyBase(m, s.farField, Vs, mu0, sigma0, rows, rowValid, S, R, base);
        if (pollStop()) return stoppedRun(*this);


        std::unique_ptr<HarmonicResults> results = newHarmonicResults(numModes, numFrequencies, N);
        HarmonicResults& h = *results;
        const double q2 = dot(Vs, Vs), beta2 = beta * beta;
        std::vector<Complex> A(static_cast<size_t>(N) * N), X(static_cast<size_t>(N) * numModes), cp(X.size());
        std::vector<int> cipiv(N);
        for (int f = 0; f < numFrequencies; ++f) {
            const double k = reducedFrequencies[f];
            const double omega = k * speed / refSemichord;
            const float p0 = 0.4f + 0.6f * f / numFrequencies, p1 = 0.4f + 0.6f * (f + 1) / numFrequencies;
            // The wake carries the trailing edge's strength downstream with
            // the free stream: each row the mean of exp(-i omega xi / V).
            for (size_t e = 0; e < A.size(); ++e) A[e] = body[e];
            const WakeFactors factors = wakeFactors(m, omega / speed);
            std::vector<std::vector<Complex>> columns(S, std::vector<Complex>(N, 0.0));
            for (int kk = 0; kk < S; ++kk) {
                std::vector<Complex>& column = columns[kk];
                for (int r = 0; r < R; ++r) {
                    const Complex factor = factors.mean[r];
                    const double* wr = &W[(static_cast<size_t>(kk) * R + r) * N];
                    for (int i = 0; i < N; ++i) column[i] += factor * wr[i];
                }
            }
            for (int i = 0; i < N; ++i) {
                size_t at = 0;
                for (const NearRow& near : nearRows[i]) {
                    const int r = static_cast<int>(near.row % R);
                    columns[near.row / R][i] +=
                        nearCorrection(factors, r, nearHats[i].data() + at, near.pieces, W[near.row * N + i]);
                    at += near.pieces + 1;
                }
            }
            for (int kk = 0; kk < S; ++kk) {
                std::vector<Complex>& column = columns[kk];
                const Complex shift = std::polar(1.0, -factors.kappa * lag[kk]);
                for (Complex& c : column) c *= shift;
                for (int e = 0; e < 2; ++e)
                    if (m.strips[kk].panel[e] >= 0)
                        for (int i = 0; i < N; ++i)
                            if (m.valid[i])
                                A[static_cast<size_t>(m.strips[kk].panel[e]) * N + i] += m.strips[kk].sign[e] * column[i];
            }
            if (int code = factorise(*this, N, A.data(), cipiv.data(), maxAbs, p0, p0 + 0.8f * (p1 - p0)))
                return code == VORAN::ERR_STOPPED ? stoppedRun(*this) : code;
            // Boundary condition of each mode: the panel's own velocity
            // i omega h and the free stream through its turned normal.
            const Complex iw(0.0, omega);
#pragma omp parallel for schedule(static) num_threads(mathlib::ompTeam(teamFor(2.0 * numModes * N * N)))
            for (int j = 0; j < numModes; ++j) {
                std::vector<Complex> target(N, 0.0);
                for (int i = 0; i < N; ++i) {
                    if (!m.valid[i]) continue;
                    const PanelMotion& pm = motion[static_cast<size_t>(j) * N + i];
                    target[i] = iw * dot(solveSpace(pm.displacement, stretch), m.solve[i].normal) - dot(Vs, pm.normalChange);
                }
                Complex* x = &X[static_cast<size_t>(j) * N];
                for (int i = 0; i < N; ++i) {
                    if (!m.valid[i]) {
                        x[i] = 0.0;
                        continue;
                    }
                    Complex b = m.neumann[i] ? target[i] : Complex(0.0);
                    for (int jj = 0; jj < N; ++jj)
                        if (m.source[jj]) b -= B[static_cast<size_t>(jj) * N + i] * target[jj];
                    x[i] = b;
                }
            }
            solveLU(A.data(), N, cipiv.data(), X.data(), numModes);
            for (const Complex& x : X)
                if (!std::isfinite(x.real()) || !std::isfinite(x.imag()))
                    return report(VORAN::ERR_SINGULAR_SYSTEM, ": the harmonic solution is not finite");
            frequencyResults(m, base, motion, X, f, numModes, omega, speed, q2, beta2, panelWeights, cp, h);
            setProgress(p1);
            gauge(p1);
            if (pollStop()) return stoppedRun(*this);
        }
        harmonic = std::move(results);
        setProgress(1.0f);
        if (callback && printGaugeline) callback->message(gaugeline.finalize().c_str(), false);
        info(format("Harmonic panel analysis finished in %.3f s", secondsSince(start)));
        return 0;
    });
}

int Voran::getGeneralizedAeroForces(int frequency, float* real, float* imaginary) {
    if (!real || !imaginary) return VORAN::ERR_MISSING_DATA;
    if (!harmonic) return VORAN::ERR_NO_RESULTS;
    const HarmonicResults& h = *harmonic;
    if (frequency < 0 || frequency >= h.numFrequencies) return VORAN::ERR_INDEX_OUT_OF_RANGE;
    const size_t nn = static_cast<size_t>(h.numModes) * h.numModes;
    std::copy_n(h.gafReal.begin() + static_cast<long>(frequency * nn), nn, real);
    std::copy_n(h.gafImaginary.begin() + static_cast<long>(frequency * nn), nn, imaginary);
    return 0;
}

int Voran::getHarmonicPressure(int frequency, int mode, float* real, float* imaginary) {
    if (!real || !imaginary) return VORAN::ERR_MISSING_DATA;
    if (!harmonic) return VORAN::ERR_NO_RESULTS;
    const HarmonicResults& h = *harmonic;
    if (frequency < 0 || frequency >= h.numFrequencies || mode < 0 || mode >= h.numModes)
        return VORAN::ERR_INDEX_OUT_OF_RANGE;
    const size_t at = (static_cast<size_t>(frequency) * h.numModes + mode) * h.numPanels;
    std::copy_n(h.pressureReal.begin() + static_cast<long>(at), h.numPanels, real);
    std::copy_n(h.pressureImaginary.begin() + static_cast<long>(at), h.numPanels, imaginary);
    return 0;
}

}  // namespace voran
