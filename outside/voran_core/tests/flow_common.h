// Helpers of the known-answer tests: references of potential-flow theory.
#pragma once

#include <cmath>
#include <memory>

#include "meshes.h"

namespace flow {

using testmesh::kPi;

struct Deleter {
    void operator()(VORAN::IVoran* v) const { VORAN::Delete(v); }
};
using Solver = std::unique_ptr<VORAN::IVoran, Deleter>;
inline Solver make() { return Solver(VORAN::Create()); }

// Helmbold's lift-curve slope of a straight wing of aspect ratio A whose
// sections have the slope a0 (Helmbold 1942): a0 A / (a0/pi + sqrt(A^2 + (a0/pi)^2)).
inline double helmbold(double A, double a0 = 2.0 * kPi) {
    const double k = a0 / kPi;
    return a0 * A / (k + std::sqrt(A * A + k * k));
}

// Compressible form (Prandtl-Glauert/Goethert): 2 pi A / (2 + sqrt(A^2 beta^2 + 4)).
inline double helmboldMach(double A, double mach) {
    const double b2 = 1.0 - mach * mach;
    return 2.0 * kPi * A / (2.0 + std::sqrt(A * A * b2 + 4.0));
}

// Lamb's added-mass coefficients of a prolate spheroid of axis ratio a/b
// (Lamb, Hydrodynamics, sections 114 and 373): axial k1, lateral k2 and the
// rotation about a lateral axis k'.
struct Lamb { double k1, k2, kr; };
inline Lamb lambSpheroid(double ratio) {
    const double e = std::sqrt(1.0 - 1.0 / (ratio * ratio));
    const double L = std::log((1 + e) / (1 - e));
    const double a0 = 2.0 * (1 - e * e) / (e * e * e) * (0.5 * L - e);
    const double b0 = 1.0 / (e * e) - (1 - e * e) / (2 * e * e * e) * L;
    const double kr = std::pow(e, 4) * (b0 - a0) / ((2 - e * e) * (2 * e * e - (2 - e * e) * (b0 - a0)));
    return {a0 / (2 - a0), b0 / (2 - b0), kr};
}

// Lift-curve slope (per radian) from two cases at 0 and 2 degrees, from the
// surface pressures and from the Trefftz plane, and the Oswald factor.
struct WingResult { double slope, trefftzSlope, oswald; int code; };
inline WingResult liftSlope(const testmesh::Mesh& m, double area, double span, float mach = 0.0f,
                            int singularity = 0) {
    Solver v = make();
    WingResult r{0, 0, 0, 0};
    if ((r.code = m.load(v.get()))) return r;
    v->setArea(static_cast<float>(area));
    v->setSpan(static_cast<float>(span));
    v->setMach(mach);
    v->setSingularity(singularity);
    v->setCalculationRequests(1 | 128);
    const double a = 2.0 * kPi / 180.0;
    v->addCaseInAeroCs(1, 0, 0);
    v->addCaseInAeroCs(1, static_cast<float>(a), 0);
    if ((r.code = v->runSteadyStateAnalysis())) return r;
    r.slope = (v->getAeroForceCoef(1, 2, -1) - v->getAeroForceCoef(0, 2, -1)) / a;
    const double clT = v->getTrefftzForceCoef(1, 2, -1);
    r.trefftzSlope = (clT - v->getTrefftzForceCoef(0, 2, -1)) / a;
    r.oswald = clT * clT / (kPi * span * span / area * v->getTrefftzForceCoef(1, 0, -1));
    return r;
}

// Cosine of the angle between the x axis and the centroid of panel p of a body
// centred at the origin (the polar angle of the sphere's flow).
inline double centroidCosine(const testmesh::Mesh& m, int p) {
    const auto& q = m.quads[p];
    const int nc = q[3] < 0 ? 3 : 4;
    double c[3] = {0, 0, 0};
    for (int k = 0; k < nc; ++k)
        for (int d = 0; d < 3; ++d) c[d] += m.xyz[3 * q[k] + d] / nc;
    return c[0] / std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Cp = 1 - 9/4 sin^2(theta) on a sphere in uniform flow along x.
inline double sphereCp(double cosTheta) { return 1.0 - 2.25 * (1.0 - cosTheta * cosTheta); }

inline double ellipticArea(const testmesh::Planform& w) { return kPi * w.span / 4.0; }

}  // namespace flow
