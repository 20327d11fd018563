"""Divergence of two mirror-image typical sections (the two halves of a wing,
coupled only through the air) from VoranCore's p-k solution, against the
closed form and the exact steady determinant.

Each section diverges first (a = +0.2, x_alpha = -0.1, r^2 = 0.25, frequency
ratio 0.6, mass ratio mu = 20 and a heavy one of 200; Theodorsen's forces
from test_pk_divergence.py). The
structure is two equal blocks, so its modes come in pairs of equal
frequency; the air couples the sections by a fraction e of each one's own
forces, Q = [[Q_s, e Q_s], [e Q_s, Q_s]]. The symmetric and antisymmetric
shapes then diverge apart, at q_D / (1 + e) and q_D / (1 - e): for e = 0.002
0.2 % apart in speed, closer than any step of an airspeed grid. Both must
be found, each where its root crosses, on 20 and 40 airspeeds up to 1.6
times the divergence. The heavy pair's pitch branches reach the real axis
unstable within one step, each pair splitting into two real roots: both
unstable roots must be followed (a branch that took its pair's stable root
hid the second divergence).
"""
import numpy as np
import pytest

import VoranCorePython as V
import test_pk_divergence as section_forces

B, RHO = section_forces.B, section_forces.RHO
A, X_ALPHA, R2, SIGMA = 0.2, -0.1, 0.25, 0.6
COUPLING = 0.002


def pair(matrix, coupling=0.0):
    return np.block([[matrix, coupling * matrix], [coupling * matrix, matrix]])


@pytest.mark.parametrize("mu", [20.0, 200.0])
@pytest.mark.parametrize("count", [20, 40])
def test_both_divergences_of_a_mirror_image_pair(count, mu):
    mass, stiffness = section_forces.section(X_ALPHA, mu, R2, SIGMA)
    M, K = pair(mass), pair(stiffness)
    k = np.concatenate([[0.0], np.geomspace(0.01, 3.0, 80)])
    table = np.array([pair(section_forces.forces(v, A), COUPLING) for v in k])
    # Exact: the real positive eigenvalues q of the pencil K x = q Q(0) x,
    # and in closed form U_D / sqrt(1 +- e).
    single = np.sqrt(mu * R2 / (2.0 * (A + 0.5)))
    closed = sorted([single / np.sqrt(1.0 + COUPLING), single / np.sqrt(1.0 - COUPLING)])
    inverse = np.linalg.eigvals(np.linalg.solve(K, table[0].real))  # 1 / q; 0 for the plunge the steady air leaves free
    q = [1.0 / v.real for v in inverse if abs(v) > 1e-12 and abs(v.imag) < 1e-9 * abs(v) and v.real > 0.0]
    exact = sorted(np.sqrt(2.0 * v / RHO) for v in q)[:2]
    assert exact == pytest.approx(closed, rel=1e-10)
    top = 1.6 * single
    speeds = np.linspace(top / count, top, count)  # both roots within one step
    g, hz, _ = V.solveFlutterPk(M, K, None, 0.0, k, table, B, RHO, speeds)
    points = V.findFlutterPoints(speeds, g, hz)
    diverging = sorted(p[0] for p in points if p[1] == 0.0 and p[0] < 1.1 * single)
    print(f"mu {mu:g}, {count} airspeeds: divergence {[round(v, 5) for v in diverging]} (exact {[round(v, 5) for v in exact]}); "
          f"all points {[(round(p[0], 4), round(p[1], 4), p[2]) for p in points]}")
    assert len(diverging) == 2, "one divergence of each shape"
    # Within 0.5 % on 40 airspeeds, 1 % on 20 (steps of 8 % of the speed).
    assert diverging == pytest.approx(exact, rel=5e-3 if count == 40 else 1e-2)
