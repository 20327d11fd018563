"""Induced drag of flat wings from VoranCore's Trefftz plane against an
independent vortex lattice written here in NumPy.

The NumPy lattice has the panel method's layout (vortex rings on the panel
edges, the collocation point at the centroid, the trailing-edge ring's
strength shed as a semi-infinite horseshoe), so its refined lattices converge
to the same limit. The Trefftz plane takes lift and drag from one span
loading: the strip circulations at the strip middles, linear between them and
falling to zero at the tips. Of that loading the drag is exact here too, in
closed form (int int ln|x - y| over two intervals), and its lift is its
integral: the same numbers must come out of both codes on the same lattice.
Any one span loading obeys Munk's bound e <= 1 on a flat wing, and the
lattice's loading converges at first order in the strips (from below in e:
its e of the converged lattice comes from the sine series of its loading on
80 and 160 strips, extrapolated). The wake leaves the trailing edge along
the body's x axis, in the wing's plane: its trace in the Trefftz plane is a
straight line whatever the trailing edge's shape.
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


def piecewise_linear_trefftz(strip, ys, area):
    """CL and e of the span loading through the strip circulations at the strip
    middles, zero at the tips, at unit airspeed: the drag of its shed
    vorticity (constant on each piece) in closed form."""
    x = np.concatenate([[ys[0]], 0.5 * (ys[:-1] + ys[1:]), [ys[-1]]])
    v = np.concatenate([[0.0], strip, [0.0]])
    gamma = -np.diff(v) / np.diff(x)
    a, b = x[:-1], x[1:]
    phi = lambda u: np.where(u == 0.0, 0.0, 0.5 * u * u * np.log(np.abs(u) + (u == 0.0)) - 0.75 * u * u)
    kernel = (-phi(b[:, None] - b[None, :]) + phi(a[:, None] - b[None, :]) + phi(b[:, None] - a[None, :]) -
              phi(a[:, None] - a[None, :]))  # int_e int_f ln|x - y|
    cdi = -gamma @ kernel @ gamma / (2.0 * np.pi * area)
    cl = 2.0 * np.sum(0.5 * (v[:-1] + v[1:]) * np.diff(x)) / area
    span = ys[-1] - ys[0]
    return cl, cl * cl / (np.pi * span * span / area * cdi)


def voran_lattice(x, ys):
    """VoranCore's flat lattice with nodes (x[j, i], ys[j]) (strip edge j,
    chordwise i): panel j * CHORDWISE + i."""
    index = lambda i, j: j * (CHORDWISE + 1) + i
    s = V.VORAN()
    s.storeNodes(np.array([[x[j, i], ys[j], 0.0] for j in range(len(ys)) for i in range(CHORDWISE + 1)]))
    for j in range(len(ys) - 1):
        for i in range(CHORDWISE):
            s.addBodyPanel(V.PanelType.QUAD, np.array([index(i, j), index(i + 1, j), index(i + 1, j + 1),
                                                       index(i, j + 1)], dtype=np.int32), 0)
    return s


def voran_trefftz(x, ys, area):
    """VoranCore's Trefftz CL and CDi of the flat lattice of voran_lattice."""
    s = voran_lattice(x, ys)
    s.setArea(area)
    s.setSpan(ys[-1] - ys[0])
    s.setCalculationRequests(int(V.CalculationRequest.TCOE))
    s.addCaseInAeroCs(1.0, ALPHA, 0.0)
    s.runSteadyStateAnalysis()
    return s.getTrefftzForceCoef(0, 2, -1), s.getTrefftzForceCoef(0, 0, -1)


def voran_wing(aspect, n_span):
    xs, ys = grid(aspect, n_span)
    return voran_trefftz(np.tile(xs, (n_span + 1, 1)), ys, aspect)


@pytest.mark.parametrize("aspect", [4.0, 8.0])
def test_lift_and_drag_of_one_span_loading_on_20_strips(aspect):
    e = {n: point_vortex_efficiency(*numpy_lattice(aspect, n), aspect) for n in (40, 80, 160)}
    converged = 2.0 * e[160] - e[80]
    assert converged == pytest.approx(2.0 * e[80] - e[40], rel=2e-3)  # first order, settled
    strip20, ys = numpy_lattice(aspect, 20)
    cl_numpy, e_numpy = piecewise_linear_trefftz(strip20, ys, aspect)
    cl, cdi = voran_wing(aspect, 20)
    ours = cl * cl / (np.pi * aspect * cdi)
    print(f"rectangular A={aspect:g}, {CHORDWISE} x 20: CL {cl:.5f} (NumPy lattice's loading {cl_numpy:.5f}, "
          f"its strips {2.0 * np.sum(strip20) / 20:.5f}), CDi {cdi:.6f}, e {ours:.4f} (NumPy {e_numpy:.4f}); "
          f"converged lattice e {converged:.4f}")
    # Same lattice, same loading (its wake is semi-infinite, ours 20 extents long).
    assert cl == pytest.approx(cl_numpy, rel=5e-3)
    assert ours == pytest.approx(e_numpy, rel=2e-3)
    assert ours <= 1.0
    assert ours == pytest.approx(converged, rel=0.04)  # first order in the strips, from below


# ---- Munk's bound on planforms a user meshes: elliptic, tapered, rectangular ----

SPAN = 8.0  # aspect ratio 8 on unit area per unit span: S = 8


def planform(name):
    """Leading edge and chord at span station y (straight quarter-chord line),
    area SPAN, so that the aspect ratio is SPAN."""
    half = 0.5 * SPAN
    if name == "elliptic":
        root = 4.0 / np.pi
        chord = lambda y: root * np.sqrt(np.clip(1.0 - (y / half) ** 2, 0.0, None))
    elif name == "taper 0.4":
        root = 1.0 / 0.7
        chord = lambda y: root * (1.0 - 0.6 * np.abs(y) / half)
    else:
        chord = lambda y: np.ones_like(np.asarray(y, dtype=float))
    return (lambda y: -0.25 * chord(y)), chord


def cosine_strips(n_span):
    return -0.5 * SPAN * np.cos(np.pi * np.arange(n_span + 1) / n_span)


def planform_nodes(name, n_span):
    leading, chord = planform(name)
    ys = cosine_strips(n_span)
    t = np.linspace(0.0, 1.0, CHORDWISE + 1)
    x = leading(ys)[:, None] + chord(ys)[:, None] * t[None, :]  # (strip edge, chordwise)
    return x, ys


def planform_lattice(name, n_span):
    """Trailing-edge ring strengths of the NumPy lattice on a planform (the
    layout of numpy_lattice; rings that close to a point at a pointed tip
    lose their zero-length sides), at unit airspeed."""
    x, ys = planform_nodes(name, n_span)
    far = 1.0e5
    starts, ends, owner, centres = [], [], [], []
    for j in range(n_span):
        for i in range(CHORDWISE):
            p = j * CHORDWISE + i
            a, b = (x[j, i], ys[j]), (x[j + 1, i], ys[j + 1])
            c, d = (x[j + 1, i + 1], ys[j + 1]), (x[j, i + 1], ys[j])
            centres.append(np.mean([a, b, c, d], axis=0))
            if i < CHORDWISE - 1:
                loop = [(a, b), (b, c), (c, d), (d, a)]
            else:
                loop = [(a, b), (b, (far, ys[j + 1])), ((far, ys[j]), a)]
            for s0, s1 in loop:
                if np.hypot(s1[0] - s0[0], s1[1] - s0[1]) > 1e-12:
                    starts.append(s0)
                    ends.append(s1)
                    owner.append(p)
    A0, B0, owner, P = np.array(starts), np.array(ends), np.array(owner), np.array(centres)
    panels = n_span * CHORDWISE
    influence = np.zeros((panels, panels))
    r0 = B0 - A0
    first = np.searchsorted(owner, np.arange(panels))  # a ring's sides follow each other
    for lo in range(0, panels, 200):  # rows in blocks: modest memory on fine lattices
        r1 = P[lo:lo + 200, None, :] - A0[None, :, :]
        r2 = P[lo:lo + 200, None, :] - B0[None, :, :]
        cross = r1[..., 0] * r2[..., 1] - r1[..., 1] * r2[..., 0]
        n1 = np.linalg.norm(r1, axis=2)
        n2 = np.linalg.norm(r2, axis=2)
        along = (r0[None, :, 0] * (r1[..., 0] / n1 - r2[..., 0] / n2) +
                 r0[None, :, 1] * (r1[..., 1] / n1 - r2[..., 1] / n2))
        w = along / (4.0 * np.pi * cross)
        influence[lo:lo + 200] = np.add.reduceat(w, first, axis=1)  # the sides of each ring summed
    gamma = np.linalg.solve(influence, -np.full(panels, np.sin(ALPHA)))
    return gamma.reshape(n_span, CHORDWISE)[:, -1], ys


def glauert_efficiency(strip, ys, terms=12):
    """e of the lattice's span loading: the strip circulations, at the strip
    middles, fitted by the symmetric sine series Gamma = sum A_n sin(n theta)
    (y = -s cos theta, n odd); e = A_1^2 / sum n A_n^2 (Glauert)."""
    theta = np.arccos(np.clip(-(0.5 * (ys[:-1] + ys[1:])) / (0.5 * SPAN), -1.0, 1.0))
    n = 2 * np.arange(terms) + 1
    coefficients, *_ = np.linalg.lstsq(np.sin(np.outer(theta, n)), strip, rcond=None)
    return coefficients[0] ** 2 / np.sum(n * coefficients ** 2)


def voran_planform(name, n_span):
    cl, cdi = voran_trefftz(*planform_nodes(name, n_span), SPAN)
    return cl * cl / (np.pi * SPAN * cdi)


# Strips from which e is within 2 % of the independent lattice's converged
# value. The rectangle's lattice loads its tip strips too much on coarse
# lattices (on 16 cosine strips the NumPy lattice's tip strip carries 1.42
# times the circulation of its 160-strip lattice at the same station, and the
# sine series of that loading gives e = 0.936): the loading itself, not the
# Trefftz plane's rule, is 3 % off there, in both lattices alike.
WITHIN_2_PERCENT_FROM = {"elliptic": 16, "taper 0.4": 16, "rectangle": 40}


@pytest.mark.parametrize("name", ["elliptic", "taper 0.4", "rectangle"])
def test_efficiency_bounded_by_munk_and_converging_monotonically(name):
    # The independent lattice's converged e: its loading's sine series on 80
    # and 160 strips, extrapolated at first order; settled when 40 and 80
    # extrapolate to the same within 0.2 %.
    fitted = {n: glauert_efficiency(*planform_lattice(name, n)) for n in (40, 80, 160)}
    converged = 2.0 * fitted[160] - fitted[80]
    assert converged == pytest.approx(2.0 * fitted[80] - fitted[40], rel=2e-3)
    ours = {n: voran_planform(name, n) for n in (10, 16, 20, 40, 80)}
    print(f"{name}, A = 8, {CHORDWISE} chordwise panels, cosine strips: e " +
          ", ".join(f"{e:.4f} ({n})" for n, e in ours.items()) + f"; independent lattice converged {converged:.4f}")
    for n, e in ours.items():
        assert e <= 1.0, n
        if n >= WITHIN_2_PERCENT_FROM[name]:
            assert e == pytest.approx(converged, rel=0.02), n
    values = list(ours.values())
    steps = np.diff(values)
    assert (steps >= 0.0).all() or (steps <= 0.0).all(), values


@pytest.mark.parametrize("n_span", [16, 80])
def test_pointed_tips_shed_from_their_trailing_edge(n_span):
    # Where the elliptic planform's chord closes to a point, the tip strip's
    # panels are triangles: the leading-edge side of the first lies
    # downstream of that panel's centroid, the trailing-edge side of the last
    # upstream of its own, and on fine strips the last trailing-edge segment
    # turns within a few degrees of the flow. Every strip still sheds its wake
    # from its trailing edge, the side of its last chordwise panel.
    x, ys = planform_nodes("elliptic", n_span)
    assert abs(x[0, -1] - x[0, 0]) < 1e-12  # the tip closes to a point
    s = voran_lattice(x, ys)
    s.addCaseInAeroCs(1.0, ALPHA, 0.0)
    s.runSteadyStateAnalysis()
    shedding = sorted({max(s.getWakePanelInfo(k)[1]) for k in range(s.getNumWakePanels())})  # over the rows
    assert shedding == [j * CHORDWISE + CHORDWISE - 1 for j in range(n_span)]
