// Theodorsen's unsteady aerodynamics of a flat plate in two-dimensional
// incompressible flow (Theodorsen, NACA Report 496, 1935; the forms of
// Bisplinghoff, Ashley and Halfman, Aeroelasticity, section 5-6), and the
// typical section built on it.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace theodorsen {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// C(k) = H1(k) / (H1(k) + i H0(k)), H the Hankel functions of the second kind.
inline Complex C(double k) {
    if (k <= 0.0) return 1.0;
    const Complex H1(std::cyl_bessel_j(1.0, k), -std::cyl_neumann(1.0, k));
    const Complex H0(std::cyl_bessel_j(0.0, k), -std::cyl_neumann(0.0, k));
    return H1 / (H1 + Complex(0.0, 1.0) * H0);
}

// Lift (up) and moment (nose up, about the axis at x = a b from mid-chord) per
// unit span of a plate of semichord b, for the harmonic motion h e^{i w t}
// (plunge, positive down) and alpha e^{i w t} (pitch, nose up), over the
// dynamic pressure rho V^2 / 2. Columns: unit plunge, unit pitch.
struct Forces {
    Complex lift[2], moment[2];
};
inline Forces forces(double k, double b, double a) {
    const double V = 1.0, rho = 1.0, w = k * V / b, q = 0.5 * rho * V * V;
    const Complex i(0.0, 1.0), c = C(k);
    Forces f;
    // Plunge: hdot = i w, hddot = -w^2.
    f.lift[0] = (kPi * rho * b * b * (-w * w) + 2.0 * kPi * rho * V * b * c * (i * w)) / q;
    f.moment[0] = (kPi * rho * b * b * (b * a * (-w * w)) + 2.0 * kPi * rho * V * b * b * (a + 0.5) * c * (i * w)) / q;
    // Pitch: alpha = 1, alphadot = i w, alphaddot = -w^2.
    const Complex downwash = V + b * (0.5 - a) * i * w;
    f.lift[1] = (kPi * rho * b * b * (V * i * w - b * a * (-w * w)) + 2.0 * kPi * rho * V * b * c * downwash) / q;
    f.moment[1] = (kPi * rho * b * b * (-V * b * (0.5 - a) * i * w - b * b * (0.125 + a * a) * (-w * w)) +
                   2.0 * kPi * rho * V * b * b * (a + 0.5) * c * downwash) /
                  q;
    return f;
}

// The typical section: plunge h (down) and pitch alpha about the elastic axis
// at a b aft of mid-chord; mass ratio mu = m / (rho pi b^2), centre of mass
// x_alpha b aft of the axis, radius of gyration r b about the axis,
// frequency ratio sigma = omega_h / omega_alpha.
struct Section {
    double a, xAlpha, mu, r2, sigma, b = 1.0, rho = 1.0, omegaAlpha = 1.0;
    double mass() const { return mu * rho * kPi * b * b; }
    // Generalized mass and stiffness (row-major 2 x 2; coordinates h, alpha).
    std::vector<double> M() const {
        const double m = mass();
        return {m, m * xAlpha * b, m * xAlpha * b, m * r2 * b * b};
    }
    std::vector<double> K() const {
        const double m = mass();
        return {m * sigma * sigma * omegaAlpha * omegaAlpha, 0.0, 0.0, m * r2 * b * b * omegaAlpha * omegaAlpha};
    }
    // Generalized forces over the dynamic pressure at k: the force along h is
    // minus the lift, along alpha the moment.
    void Q(double k, Complex out[4]) const {
        const Forces f = forces(k, b, a);
        out[0] = -f.lift[0];
        out[1] = -f.lift[1];
        out[2] = f.moment[0];
        out[3] = f.moment[1];
    }
};

}  // namespace theodorsen
