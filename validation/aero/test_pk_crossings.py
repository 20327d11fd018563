"""Flutter and divergence of typical sections from VoranCore's p-k solution
on coarse airspeed grids (20 and 40 airspeeds over a broad range), against
the exact flutter determinant and the closed-form divergence.

Theodorsen's forces come from test_pk_divergence.py. Flutter: the
determinant det(K (1 + i g) - omega^2 (M + rho b^2 / (2 k^2) Q(k))) = 0 with
the exact C(k), solved for the reduced frequency at which the artificial
damping g of a branch crosses zero from below (bisection on a fine scan of
k), its speed V = omega b / k. Divergence: U / (b omega_alpha) =
sqrt(mu r^2 / (2 (a + 1/2))).
"""
import numpy as np
import pytest

import VoranCorePython as V
import test_pk_divergence as section_forces

B, RHO = section_forces.B, section_forces.RHO

# (name, a, x_alpha, mu, r^2, frequency ratio)
SECTIONS = [
    ("divergence first", 0.2, -0.1, 20.0, 0.25, 0.6),
    ("flutter first", -0.2, 0.1, 20.0, 0.24, 0.4),  # Hodges and Pierce
]


def determinant_flutter(a, mass, stiffness):
    """Lowest flutter speed and frequency from the exact determinant."""
    inverse = np.linalg.inv(stiffness)

    def branches(k):
        lam = np.linalg.eigvals(inverse @ (mass + RHO * B * B / (2.0 * k * k) * section_forces.forces(k, a)))
        lam = lam[np.argsort(lam.real)]
        return lam.imag / lam.real, lam.real

    best = None
    ks = np.geomspace(3.0, 0.02, 400)  # k falling: V rising along a branch
    previous = branches(ks[0])[0]
    for k0, k1 in zip(ks[:-1], ks[1:]):
        g1 = branches(k1)[0]
        for b in range(2):
            if previous[b] < 0.0 <= g1[b]:
                lo, hi = k0, k1
                for _ in range(60):
                    mid = 0.5 * (lo + hi)
                    lo, hi = (mid, hi) if branches(mid)[0][b] < 0.0 else (lo, mid)
                k = 0.5 * (lo + hi)
                omega = 1.0 / np.sqrt(branches(k)[1][b])
                point = (omega * B / k, omega)
                best = point if best is None or point[0] < best[0] else best
        previous = g1
    return best


@pytest.mark.parametrize("name,a,x_alpha,mu,r2,sigma", SECTIONS)
@pytest.mark.parametrize("count", [20, 40])
def test_flutter_and_divergence_on_coarse_airspeed_grids(name, a, x_alpha, mu, r2, sigma, count):
    mass, stiffness = section_forces.section(x_alpha, mu, r2, sigma)
    divergence = np.sqrt(mu * r2 / (2.0 * (a + 0.5)))
    flutter, omega = determinant_flutter(a, mass, stiffness)
    k = np.concatenate([[0.0], np.geomspace(0.01, 3.0, 80)])
    table = np.array([section_forces.forces(v, a) for v in k])
    speeds = np.linspace(8.0 / count, 8.0, count)  # steps of 0.2 and 0.4
    g, hz, _ = V.solveFlutterPk(mass, stiffness, None, 0.0, k, table, B, RHO, speeds)
    points = V.findFlutterPoints(speeds, g, hz)
    diverging = [p for p in points if p[1] == 0.0]
    fluttering = [p for p in points if p[1] > 0.0]
    print(f"{name}, {count} airspeeds: divergence {[round(p[0], 5) for p in diverging]} (closed form "
          f"{divergence:.5f}), flutter {[(round(p[0], 5), round(2 * np.pi * p[1], 5)) for p in fluttering]} "
          f"(determinant {flutter:.5f}, omega {omega:.5f})")
    assert diverging and diverging[0][0] == pytest.approx(divergence, rel=5e-3)
    assert fluttering
    # The first instability within 0.5 %; a flutter beyond the divergence,
    # its damping curved over a step of 0.4, within 1 %. The frequency,
    # interpolated linearly, within 3 % on 20 airspeeds, 0.5 % on 40.
    first = flutter < divergence
    assert fluttering[0][0] == pytest.approx(flutter, rel=5e-3 if first or count == 40 else 1e-2)
    assert 2.0 * np.pi * fluttering[0][1] == pytest.approx(omega, rel=5e-3 if count == 40 else 3e-2)
    # Which comes first is that of the exact answers.
    assert (points[0][1] == 0.0) == (divergence < flutter)
