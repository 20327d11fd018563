// Beam cross-section calculator: area constants in closed form from the
// outline, torsion constant, shear centre and boundary shear stresses from the
// finite element torsion solution.
//
// The outline is a polyline of float pairs x0, y0, x1, y1, ...: the first loop
// is the outer outline, every further loop a hole; a loop ends at the first
// later point that repeats its first point (within 1e-5 per coordinate). Loops
// may run in either direction. The calculator keeps no state between calls and
// runs entirely on the caller's thread.
#pragma once

#include <vector>

#include "section/SectionMesher.h"
#include "zelto/ZeltoCore.h"

namespace ZELTO {

// Closed-form integrals of one loop, with c_i = x_i y_(i+1) - x_(i+1) y_i.
struct LoopIntegrals {
    double absArea = 0.0;  // |S| / 2
    double S = 0.0;        // sum c_i: twice the signed area
    double Sx = 0.0;       // sum (x_i + x_(i+1)) c_i
    double Sy = 0.0;       // sum (y_i + y_(i+1)) c_i
    double Syy = 0.0;      // sum (y_i^2 + y_i y_(i+1) + y_(i+1)^2) c_i
    double Sxx = 0.0;      // sum (x_i^2 + x_i x_(i+1) + x_(i+1)^2) c_i
    double Sxy = 0.0;      // sum ((2x_i + x_(i+1)) y_i + (x_i + 2x_(i+1)) y_(i+1)) c_i
};

// The full result: the public constants, the shear centre in principal
// coordinates and the stress probing points with their values.
struct BeamSectionResult {
    BeamSectionProperties properties{};
    double shearCenterPrincipal[2] = {0.0, 0.0};  // (u, v)
    // Two numbers (u, v) per probing point: every input point in input order,
    // then, loop by loop, the midpoint of every pair of consecutive input points.
    std::vector<double> probeCoords;
    // Two numbers per probing point: 0, 0 at the input points; the torsional
    // shear stress (tau_u, tau_v) at the midpoints.
    std::vector<double> probeValues;
};

// Section constants. shearMatrix: d11, d12, d22 of the symmetric shear matrix
// used by the torsion solution, or null for the identity. Resets `out` first;
// returns 0, one of 6 to 13 (invalid outline) or 17 (torsion not solved).
ZELTO_ERROR calculateSectionProperties(int numCoords, const float* coords, BeamSectionResult& out,
                                       const double* shearMatrix);

LoopIntegrals computeLoopIntegrals(const SectionLoop& loop);
// Two non-neighbouring segments of the loop meet (within 1e-5).
bool loopSelfIntersects(const SectionLoop& loop);
// A segment of a meets a segment of b (within 1e-5).
bool loopsIntersect(const SectionLoop& a, const SectionLoop& b);
// Even-odd test of a point against a loop.
bool pointInLoop(double x, double y, const SectionLoop& loop);

}  // namespace ZELTO
