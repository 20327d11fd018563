"""Induced drag of flat rectangular wings from VoranCore's Trefftz plane on 20
spanwise strips against the converged value of an independent vortex lattice
written here in NumPy.

The NumPy lattice has the panel method's layout (vortex rings on the panel
edges, the collocation point at the centroid, the trailing-edge ring's
strength shed as a semi-infinite horseshoe), so its refined lattices converge
to the same limit. Its induced drag comes from the point-vortex trace (the
trailing vortices at the strip edges, the downwash at the strip middles),
which converges at first order; Richardson extrapolation of 80 and 160 strips
gives the converged value, checked against the extrapolation of 40 and 80.
The lattice's lift itself converges at first order in the strips (some 3 %
above its limit at 20 strips, whatever the drag rule), so the induced drag is
compared at the lattice's own lift: e = CL^2 / (pi A CDi), i.e. CDi / CL^2.
"""
import numpy as np
import pytest

import VoranCorePython as V

CHORDWISE = 10
ALPHA = np.radians(5.0)


def grid(aspect, n_span):
    xs = np.linspace(0.0, 1.0, CHORDWISE + 1)
    ys = np.linspace(-0.5 * aspect, 0.5 * aspect, n_span + 1)
    return xs, ys


def numpy_lattice(aspect, n_span):
    """Strip circulations (trailing-edge ring strengths) of the NumPy lattice
    at unit airspeed, and the strip edges."""
    xs, ys = grid(aspect, n_span)
    far = 1.0e5
    # Segments of every ring (start, end), in the plane z = 0.
    starts, ends, owner = [], [], []
    for j in range(n_span):
        for i in range(CHORDWISE):
            p = j * CHORDWISE + i
            a, b = (xs[i], ys[j]), (xs[i], ys[j + 1])
            if i < CHORDWISE - 1:
                c, d = (xs[i + 1], ys[j + 1]), (xs[i + 1], ys[j])
                loop = [(a, b), (b, c), (c, d), (d, a)]
            else:  # the trailing-edge ring opens into a horseshoe
                loop = [(a, b), (b, (far, ys[j + 1])), ((far, ys[j]), a)]
            for s0, s1 in loop:
                starts.append(s0)
                ends.append(s1)
                owner.append(p)
    A0, B0, owner = np.array(starts), np.array(ends), np.array(owner)
    xc = 0.5 * (xs[:-1] + xs[1:])
    yc = 0.5 * (ys[:-1] + ys[1:])
    P = np.array([(x, y) for y in yc for x in xc])
    # Normal velocity of a unit vortex segment A -> B at P (all in z = 0).
    r1 = P[:, None, :] - A0[None, :, :]
    r2 = P[:, None, :] - B0[None, :, :]
    cross = r1[..., 0] * r2[..., 1] - r1[..., 1] * r2[..., 0]
    n1 = np.linalg.norm(r1, axis=2)
    n2 = np.linalg.norm(r2, axis=2)
    r0 = B0 - A0
    along = (r0[None, :, 0] * (r1[..., 0] / n1 - r2[..., 0] / n2) +
             r0[None, :, 1] * (r1[..., 1] / n1 - r2[..., 1] / n2))
    w = along / (4.0 * np.pi * cross)
    panels = n_span * CHORDWISE
    influence = np.zeros((panels, panels))
    np.add.at(influence.T, owner, w.T)
    gamma = np.linalg.solve(influence, -np.full(panels, np.sin(ALPHA)))
    return gamma.reshape(n_span, CHORDWISE)[:, -1], ys


def point_vortex_efficiency(strip, ys, aspect):
    widths = np.diff(ys)
    mids = 0.5 * (ys[:-1] + ys[1:])
    shed = np.concatenate([[0.0], strip]) - np.concatenate([strip, [0.0]])  # at each strip edge
    w = (shed[None, :] / (mids[:, None] - ys[None, :])).sum(axis=1) / (2.0 * np.pi)
    cdi = -np.sum(strip * w * widths) / aspect  # over q S, rho = V = 1, S = A
    cl = 2.0 * np.sum(strip * widths) / aspect
    return cl * cl / (np.pi * aspect * cdi)


def voran_wing(aspect, n_span):
    xs, ys = grid(aspect, n_span)
    nodes = np.array([[x, y, 0.0] for y in ys for x in xs])
    index = lambda i, j: j * (CHORDWISE + 1) + i
    s = V.VORAN()
    s.storeNodes(nodes)
    for j in range(n_span):
        for i in range(CHORDWISE):
            s.addBodyPanel(V.PanelType.QUAD, np.array([index(i, j), index(i + 1, j), index(i + 1, j + 1),
                                                       index(i, j + 1)], dtype=np.int32), 0)
    s.setArea(aspect)
    s.setSpan(aspect)
    s.setCalculationRequests(int(V.CalculationRequest.TCOE))
    s.addCaseInAeroCs(1.0, ALPHA, 0.0)
    s.runSteadyStateAnalysis()
    return s.getTrefftzForceCoef(0, 2, -1), s.getTrefftzForceCoef(0, 0, -1)


@pytest.mark.parametrize("aspect", [4.0, 8.0])
def test_induced_drag_on_20_strips_within_1_percent_of_the_converged_lattice(aspect):
    e = {n: point_vortex_efficiency(*numpy_lattice(aspect, n), aspect) for n in (40, 80, 160)}
    converged = 2.0 * e[160] - e[80]
    assert converged == pytest.approx(2.0 * e[80] - e[40], rel=2e-3)  # first order, settled
    strip20, _ = numpy_lattice(aspect, 20)
    cl, cdi = voran_wing(aspect, 20)
    ours = cl * cl / (np.pi * aspect * cdi)
    print(f"rectangular A={aspect:g}, {CHORDWISE} x 20: CL {cl:.5f} (NumPy lattice "
          f"{2.0 * np.sum(strip20) / 20:.5f}), CDi {cdi:.6f}, e {ours:.4f}; converged lattice "
          f"e {converged:.4f} (point vortices on 20 strips: {point_vortex_efficiency(strip20, *grid(aspect, 20)[1:], aspect):.4f})")
    # Same lattice: the lift agrees with the NumPy one (its wake is semi-infinite, ours 20 extents long).
    assert cl == pytest.approx(2.0 * np.sum(strip20) / 20, rel=5e-3)
    assert ours <= 1.0
    assert ours == pytest.approx(converged, rel=0.01)
