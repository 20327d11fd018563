"""Divergence of a typical section from VoranCore's p-k solution for force
tables that start at k = 0.001, 0.01 and 0.05, against the closed form.

The section: elastic axis at a = -0.4 (semichords aft of mid-chord), centre
of mass x_alpha = 0.2 aft of it, mass ratio mu = 10, r^2 = 0.25, frequency
ratio omega_h / omega_alpha = 0.5. Theodorsen's forces are computed here,
C(k) from Hankel functions evaluated by quadrature of Bessel's and
Schlafli's integrals. Divergence: the smallest dynamic pressure at which
det(K - q Q(0)) = 0, solved exactly as a 2 x 2 eigenproblem; in closed form
U / (b omega_alpha) = sqrt(mu r^2 / (2 (a + 1/2))) = 3.5355.
"""
import functools

import numpy as np
import pytest

import VoranCorePython as V

A, X_ALPHA, MU, R2, SIGMA = -0.4, 0.2, 10.0, 0.25, 0.5
B = RHO = OMEGA_ALPHA = 1.0


@functools.lru_cache(maxsize=None)
def gauss(count):
    return np.polynomial.legendre.leggauss(count)


def bessel(order, x):
    """J and Y of order 0 or 1 at x > 0."""
    t, w = gauss(200)
    t, w = 0.5 * np.pi * (t + 1.0), 0.5 * np.pi * w
    j = np.sum(w * np.cos(order * t - x * np.sin(t))) / np.pi
    y = np.sum(w * np.sin(x * np.sin(t) - order * t)) / np.pi
    top = np.arcsinh(60.0 / x)
    s, ws = gauss(400)
    s, ws = 0.5 * top * (s + 1.0), 0.5 * top * ws
    y -= np.sum(ws * (np.exp(order * s) + (-1) ** order * np.exp(-order * s)) * np.exp(-x * np.sinh(s))) / np.pi
    return j, y


def theodorsen(k):
    if k <= 0.0:
        return 1.0 + 0.0j
    j0, y0 = bessel(0, k)
    j1, y1 = bessel(1, k)
    h0, h1 = j0 - 1j * y0, j1 - 1j * y1
    return h1 / (h1 + 1j * h0)


def forces(k, a=A):
    """Generalized forces over the dynamic pressure (coordinates: plunge h
    down, pitch alpha nose up) for unit harmonic motion at reduced frequency k,
    the elastic axis a semichords aft of mid-chord."""
    A = a
    v, w, q, c = 1.0, k / B, 0.5 * RHO, theodorsen(k)
    lift_h = (np.pi * RHO * B * B * (-w * w) + 2 * np.pi * RHO * v * B * c * (1j * w)) / q
    moment_h = (np.pi * RHO * B ** 3 * A * (-w * w) + 2 * np.pi * RHO * v * B * B * (A + 0.5) * c * (1j * w)) / q
    downwash = v + B * (0.5 - A) * 1j * w
    lift_a = (np.pi * RHO * B * B * (v * 1j * w + B * A * w * w) + 2 * np.pi * RHO * v * B * c * downwash) / q
    moment_a = (np.pi * RHO * B * B * (-v * B * (0.5 - A) * 1j * w + B * B * (0.125 + A * A) * w * w) +
                2 * np.pi * RHO * v * B * B * (A + 0.5) * c * downwash) / q
    return np.array([[-lift_h, -lift_a], [moment_h, moment_a]])


def section(x_alpha=X_ALPHA, mu=MU, r2=R2, sigma=SIGMA):
    m = mu * RHO * np.pi * B * B
    mass = np.array([[m, m * x_alpha * B], [m * x_alpha * B, m * r2 * B * B]])
    stiffness = np.diag([m * (sigma * OMEGA_ALPHA) ** 2, m * r2 * (B * OMEGA_ALPHA) ** 2])
    return mass, stiffness


def test_theodorsen_function_against_its_tabulated_values():
    # Bisplinghoff, Ashley and Halfman, table 5-1: C(0.1) = 0.832 - 0.172i, C(1) = 0.539 - 0.100i.
    assert theodorsen(0.1) == pytest.approx(0.8319 - 0.1723j, abs=2e-4)
    assert theodorsen(1.0) == pytest.approx(0.5394 - 0.1003j, abs=2e-4)


@pytest.mark.parametrize("steady", [True, False], ids=["with k = 0", "without k = 0"])
@pytest.mark.parametrize("k_min", [0.001, 0.01, 0.05])
def test_divergence_found_whatever_the_lowest_reduced_frequency(k_min, steady):
    mass, stiffness = section()
    # Exact divergence: the smallest positive root q of the determinant
    # det(K - q Q(0)) = det K - q (K00 Q11 + K11 Q00 - K01 Q10 - K10 Q01) + q^2 det Q.
    K, Q = stiffness, forces(0.0).real
    polynomial = [np.linalg.det(Q), -(K[0, 0] * Q[1, 1] + K[1, 1] * Q[0, 0] - K[0, 1] * Q[1, 0] - K[1, 0] * Q[0, 1]),
                  np.linalg.det(K)]
    q = min(v.real for v in np.roots(np.trim_zeros(polynomial, 'f')) if abs(v.imag) < 1e-12 and v.real > 0)
    exact = np.sqrt(2.0 * q / RHO) / (B * OMEGA_ALPHA)
    assert exact == pytest.approx(np.sqrt(MU * R2 / (2.0 * (A + 0.5))), rel=1e-12)
    # Below the table's lowest reduced frequency the forces are its quasi-steady
    # ones extended linearly to k = 0: right in the limit of a table that
    # starts low (held constant, they gave 3.5386, 3.578 and 3.968 here,
    # unconservative).
    k = k_min * (3.0 / k_min) ** (np.arange(80) / 79.0)
    if steady:
        k = np.concatenate([[0.0], k])
    table = np.array([forces(v) for v in k])
    speeds = np.arange(1, 221) * 0.02
    g, hz, _ = V.solveFlutterPk(mass, stiffness, None, 0.0, k, table, B, RHO, speeds)
    points = V.findFlutterPoints(speeds, g, hz)
    divergence = [p for p in points if p[1] == 0.0]
    print(f"k_min {k_min:g}, steady forces {steady}: divergence at {[round(p[0], 5) for p in divergence]} (exact {exact:.5f}); "
          f"all points {[(round(p[0], 4), round(p[1], 4), p[2]) for p in points]}")
    assert len(divergence) == 1
    if steady or k_min <= 0.01:
        assert divergence[0][0] == pytest.approx(exact, rel=1e-3 if steady else 5e-3)
    else:  # extended from k = 0.05: 3.4 % low (the forces' k ln k terms), on the safe side
        assert 0.95 * exact < divergence[0][0] < exact
    assert divergence[0][2] == 0  # the branch that starts at the plunge mode
    # The branch is continuous on the real axis up to and through divergence.
    real = hz[:, 0] == 0.0
    first = int(np.argmax(real))
    assert real[first:].all()
    assert np.abs(np.diff(g[first:, 0])).max() < 0.05
