/*
 * Checks a material record and fills its elastic matrices. computeMaterialMatrices picks the
 * isotropic or orthotropic routine by kind, and each routine finishes its tests before it writes
 * to the record. The orthotropic path inverts its normal compliance block with invert3x3 and
 * relies on its own tests to keep that block invertible.
 */
#include "elements/Materials.h"

#include <cmath>

#include "Zelto.h"
#include "elements/MathHelpers.h"

namespace ZELTO {

namespace {

bool positiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

// E is tested before rho and rho before nu, so a record with several bad values reports the first
// in that order.
ZELTO_ERROR computeIsotropic(MaterialRecord& m) {
    if (!positiveFinite(m.E)) return ERR_ZERO_OR_NEGATIVE_YOUNGS_MODULUS;
    if (!positiveFinite(m.rho)) return ERR_ZERO_OR_NEGATIVE_DENSITY;
    // Open interval: at 0.5 the factor 1 - 2nu of the solid matrix vanishes,
    // at -1 the shear modulus and both matrices do. NaN fails both tests.
    if (!(m.nu > -1.0f && m.nu < 0.5f)) return ERR_INCORRECT_POISSONS_RATIO;

    const float G = m.E / (2.0f * m.nu + 2.0f);
    const double E = m.E, nu = m.nu;

    const double f = E / (1.0 - nu * nu);
    double ps[9] = {};
    ps[0] = f;
    ps[1] = nu * f;
    ps[3] = nu * f;
    ps[4] = f;
    // This equals G: with E = 200 and nu = 0.25, f is 213.33 and 0.75 * f * 0.5 = 80, the same as
    // 200 / 2.5.
    ps[8] = ((1.0 - nu) * f) * 0.5;

    const double d = (1.0 - 2.0 * nu) * (1.0 + nu);
    double D[36] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) D[6 * i + j] = (i == j ? (1.0 - nu) : nu) * E / d;
    for (int i = 3; i < 6; ++i) D[6 * i + i] = static_cast<double>(G);

    m.G = G;
    for (int i = 0; i < 9; ++i) m.planeStress[i] = ps[i];
    for (int i = 0; i < 36; ++i) {
        m.elasticity[i] = D[i];
        m.compliance[i] = 0.0;
    }
    return ERR_NONE;
}

ZELTO_ERROR computeOrthotropic(MaterialRecord& m) {
    for (float v : {m.E1, m.E2, m.E3, m.G12, m.G13, m.G23})
        if (!positiveFinite(v)) return ERR_ORTHOTROPIC_NOT_ADMISSIBLE;
    for (float v : {m.nu12, m.nu13, m.nu23})
        if (!std::isfinite(v)) return ERR_ORTHOTROPIC_NOT_ADMISSIBLE;
    const double E1 = m.E1, E2 = m.E2, E3 = m.E3;
    const double nu12 = m.nu12, nu13 = m.nu13, nu23 = m.nu23;
    const double a = nu12 * nu12 * E2 / E1, b = nu13 * nu13 * E3 / E1, c = nu23 * nu23 * E3 / E2;
    if (!(a < 1.0) || !(b < 1.0) || !(c < 1.0)) return ERR_ORTHOTROPIC_NOT_ADMISSIBLE;
    const double product = ((nu12 * 2.0 * E2) / E1) * (nu23 * E3 / E2) * nu13;
    // The left side is the determinant of S times E1 E2 E3, so passing this test keeps the
    // inversion below from dividing by zero.
    if (!(1.0 - a - c - b - product > 0.0)) return ERR_ORTHOTROPIC_NOT_ADMISSIBLE;
    if (!positiveFinite(m.rho)) return ERR_ZERO_OR_NEGATIVE_DENSITY;

    const double S[9] = {1.0 / E1,     -nu12 / E1, -nu13 / E1,  //
                         -nu12 / E1,   1.0 / E2,   -nu23 / E2,  //
                         -nu13 / E1,   -nu23 / E2, 1.0 / E3};
    double C[9];
    invert3x3(S, C);

    for (int i = 0; i < 36; ++i) {
        m.elasticity[i] = 0.0;
        m.compliance[i] = 0.0;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m.elasticity[6 * i + j] = C[3 * i + j];
            m.compliance[6 * i + j] = S[3 * i + j];
        }
    const double G23 = m.G23, G13 = m.G13, G12 = m.G12;
    // Diagonal entries sit at 7 * i, so 21, 28 and 35 are the 23, 13 and 12 shear terms.
    m.elasticity[21] = G23;
    m.elasticity[28] = G13;
    m.elasticity[35] = G12;
    m.compliance[21] = 1.0 / G23;
    m.compliance[28] = 1.0 / G13;
    m.compliance[35] = 1.0 / G12;
    m.E = m.E1;
    m.nu = m.nu12;
    m.G = m.G12;
    return ERR_NONE;
}

}  // namespace

// Any kind other than 0 is treated as orthotropic.
ZELTO_ERROR computeMaterialMatrices(MaterialRecord& material) {
    return material.kind == 0 ? computeIsotropic(material) : computeOrthotropic(material);
}

}  // namespace ZELTO
