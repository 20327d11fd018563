// Theodorsen's unsteady aerodynamics of a flat plate in two-dimensional
// incompressible flow (Theodorsen, NACA Report 496, 1935; the forms of
// Bisplinghoff, Ashley and Halfman, Aeroelasticity, section 5-6), and the
// typical section built on it.
#pragma once

#include <cmath>
#include <complex>
#include <utility>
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

struct Tables {
    std::vector<double> k, re, im;
};

// Theodorsen's forces of a typical section as tables at k = 0 and m values
// spread geometrically from kMin to 3.
inline Tables sectionTables(const theodorsen::Section& s, int m = 80, double kMin = 0.005) {
    Tables t;
    t.k.push_back(0.0);
    for (int i = 0; i < m; ++i) t.k.push_back(kMin * std::pow(3.0 / kMin, i / double(m - 1)));
    for (double k : t.k) {
        Complex q[4];
        s.Q(k, q);
        for (const Complex& v : q) {
            t.re.push_back(v.real());
            t.im.push_back(v.imag());
        }
    }
    return t;
}

// Independent reference: the flutter determinant of the typical section with
// Theodorsen's exact C(k) (the "k method" at zero artificial damping):
// [M + rho b^2 / (2 k^2) Q(k)] x = lambda K x, lambda = (1 + i g) / omega^2;
// flutter where g of a branch changes sign. Scans k downwards and refines the
// sign change by bisection; gives U / (b omega_alpha) and omega / omega_alpha.
struct Determinant { double speed, frequency; };
inline Determinant determinantFlutter(const theodorsen::Section& s) {
    const std::vector<double> M = s.M(), K = s.K();
    auto branch = [&](double k, int j, double& omega) {
        Complex q[4];
        s.Q(k, q);
        const double f = s.rho * s.b * s.b / (2.0 * k * k);
        const Complex A00 = M[0] + f * q[0], A01 = M[1] + f * q[1], A10 = M[2] + f * q[2], A11 = M[3] + f * q[3];
        const Complex qa = K[0] * K[3], qb = -(A00 * K[3] + A11 * K[0]), qc = A00 * A11 - A01 * A10;
        const Complex d = std::sqrt(qb * qb - 4.0 * qa * qc);
        Complex l[2] = {(-qb + d) / (2.0 * qa), (-qb - d) / (2.0 * qa)};
        if (l[0].real() < l[1].real()) std::swap(l[0], l[1]);
        omega = 1.0 / std::sqrt(l[j].real());
        return l[j].imag() / l[j].real();
    };
    Determinant best{1e300, 0.0};
    for (int j = 0; j < 2; ++j) {
        double w;
        double kHigh = 3.0, gHigh = branch(kHigh, j, w);
        for (double k = 3.0 - 0.001; k > 0.02; k -= 0.001) {
            const double g = branch(k, j, w);
            if ((g < 0.0) != (gHigh < 0.0)) {
                double lo = k, hi = kHigh;
                for (int it = 0; it < 60; ++it) {
                    const double mid = 0.5 * (lo + hi);
                    if ((branch(mid, j, w) < 0.0) == (g < 0.0)) lo = mid; else hi = mid;
                }
                branch(lo, j, w);
                const double speed = w * s.b / lo / (s.b * s.omegaAlpha);
                if (speed < best.speed) best = {speed, w / s.omegaAlpha};
            }
            gHigh = g;
            kHigh = k;
        }
    }
    return best;
}

}  // namespace theodorsen
