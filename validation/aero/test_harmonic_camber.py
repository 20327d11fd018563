"""Harmonic generalized forces of a chordwise-bending (camber) mode at the
mid-span of a flat wing of aspect ratio 40, against an independent
thin-aerofoil lattice, and their convergence with the chord's panels.

Plate wings have modes that bend the chord (a thin rear skin bending about
a stiff front spar). The damping of such a mode hangs on the load near the
trailing edge, and a coarse chord resolves it poorly: this row measures how
far, per number of uniform chord panels.

The reference is a two-dimensional vortex lattice in the frequency domain
written here, sharing nothing with the panel method: lumped vortices at the
quarter of each chord element, the downwash matched at three quarters, a
wake of continuous shed vorticity with the exact phase lag (lumped per
element after integrating the phase over it, and the tail beyond 100 chords
from its asymptotic expansion), loads from the vortex and the rate of the
potential jump. It reproduces Theodorsen's plunge and pitch forces (from
test_pk_divergence.py) within 0.2 % on 400 elements, and the camber mode
changes only its downwash.
"""
import functools

import numpy as np

import test_harmonic_theodorsen as wing_rows
import test_pk_divergence as section_forces
import VoranCorePython as V

K = wing_rows.K
CHORD = wing_rows.CHORD  # semichord b = 1, mid-chord at x = 1


# The modes along the chord x (0 .. 2): their displacement up and its slope.
SHAPES = [
    (lambda x: np.ones_like(x), lambda x: np.zeros_like(x)),           # plunge up
    (lambda x: -(x - 1.0), lambda x: -np.ones_like(x)),                # pitch nose up about mid-chord
    (lambda x: (x - 1.0) ** 2, lambda x: 2.0 * (x - 1.0)),             # camber: the ends up, the middle still
]


@functools.lru_cache(maxsize=None)
def thin_aerofoil(k, elements=400, wake_chords=100.0):
    """Q (3 x 3) per unit span over the dynamic pressure, at V = 1, b = 1:
    the work of mode j's load through mode i's displacement."""
    omega = k  # omega b / V with b = V = 1
    h = CHORD / elements
    vortex = np.arange(elements) * h + 0.25 * h
    control = vortex + 0.5 * h
    # Shed vorticity behind the edge: -(i omega / V) Gamma e^{-i omega s / V}
    # at s behind it; element m carries its integral over [m h, (m + 1) h].
    # Downwash of a clockwise vortex of unit strength at xi on x: 1 / (2 pi (xi - x)).
    bound = 1.0 / (2.0 * np.pi * (vortex[None, :] - control[:, None]))
    wake = np.zeros(elements, dtype=complex)  # steady flow sheds nothing
    if omega > 0.0:
        count = int(round(wake_chords * CHORD / h))
        s = np.arange(count) * h
        shed = -np.exp(-1j * omega * s) * (1.0 - np.exp(-1j * omega * h))
        at = CHORD + s + 0.25 * h
        wake = (shed[None, :] / (2.0 * np.pi * (at[None, :] - control[:, None]))).sum(axis=1)
        length = count * h
        d = length + CHORD - control
        tail = np.exp(-1j * omega * length) * (1.0 / (1j * omega * d) + 1.0 / (omega * d) ** 2)
        wake += -1j * omega / (2.0 * np.pi) * tail
    A = bound + wake[:, None]  # every element's vortex sheds with the total circulation
    middle = np.arange(elements) * h + 0.5 * h
    loads = []
    for z, slope in SHAPES:
        gamma = np.linalg.solve(A, 1j * omega * z(control) + slope(control))
        potential = np.cumsum(gamma) - 0.5 * gamma
        loads.append((gamma + 1j * omega * h * potential) / 0.5)
    return np.array([[np.sum(loads[j] * SHAPES[i][0](middle)) for j in range(3)] for i in range(3)])


@functools.lru_cache(maxsize=None)
def mid_span_forces(n_chord, row_chords=0.1, aspect=40.0):
    nodes, quads, weights, _ = wing_rows.wing(aspect, n_chord, "uniform")
    s = V.VORAN()
    s.storeNodes(nodes)
    for q in quads:
        s.addBodyPanel(V.PanelType.QUAD, q, 0)
    s.addCaseInBodyCs(1.0, 0.0, 0.0)
    s.setWakeLength(wing_rows.WAKE_CHORDS * CHORD)
    s.setNumWakeRows(int(round(wing_rows.WAKE_CHORDS / row_chords)))
    modes = np.zeros((3, len(nodes), 3))
    for m, (z, _) in enumerate(SHAPES):
        modes[m, :, 2] = z(nodes[:, 0])
    modes[1, :, 0] = nodes[:, 2]
    s.runHarmonicAnalysis(modes, np.array(K), 0.5 * CHORD, weights)
    return s.getGeneralizedAeroForces()


def width(aspect=40.0):
    return wing_rows.wing(aspect, 2, "uniform")[3]


def difference(Q, reference):
    return np.linalg.norm(Q - reference) / np.linalg.norm(reference)


def test_the_reference_gives_theodorsen_in_plunge_and_pitch():
    for k in K:
        T = section_forces.forces(k, 0.0) * np.array([[1.0, -1.0], [-1.0, 1.0]])
        d = difference(thin_aerofoil(k)[:2, :2], T)
        print(f"k = {k}: thin-aerofoil lattice against Theodorsen {100 * d:.3f} %")
        assert d < 0.002, k
    # Steady thin-aerofoil theory of the camber line z = cos^2 theta
    # (x = 1 - cos theta): Glauert's A0 = 0, A1 = -2, so the load over q is
    # -8 sin theta, its lift -4 pi, its moment about mid-chord 0, and its
    # work through the camber itself -pi; the pitch's lift is 4 pi.
    Q = thin_aerofoil(0.0)
    np.testing.assert_allclose(Q[:, 2], [-4.0 * np.pi, 0.0, -np.pi], atol=0.02)
    np.testing.assert_allclose(Q[0, 1], 4.0 * np.pi, rtol=0.005)


# 20 uniform chord panels: the three modes' forces within 3.5 % of the
# section's (aspect ratio 40, rows of a tenth of a chord: 3.0, 2.5, 2.9,
# 3.3 % from k = 0.1 to 1.5).
def test_camber_forces_on_twenty_chord_panels():
    for f, k in enumerate(K):
        d = difference(mid_span_forces(20)[f], thin_aerofoil(k) * width())
        print(f"20 chord panels, k = {k}: {100 * d:.2f} %")
        assert d < 0.035, k


# The camber mode's damping (the imaginary part of its own force, at k = 1
# and 1.5; at 0.5 it is near 0) from 6, 12 and 24 uniform chord panels: it
# converges to the section's from below (6: 14.5 and 16.4 % short; 12: 6.4
# and 7.3 %; 24: 1.6 and 2.3 %). It hangs on the trailing-edge panel's load:
# with that panel's slope half the one-sided difference from upstream (its
# load 0.64 of the exact one) the damping was 40, 19 and 7 % short.
def test_camber_damping_converges_with_the_chord_panels():
    errors = []
    for n in (6, 12, 24):
        Q = mid_span_forces(n)
        row = []
        for f, k in enumerate(K[2:], start=2):
            exact = thin_aerofoil(k)[2, 2].imag * width()
            row.append((Q[f][2, 2].imag - exact) / exact)
        errors.append(row)
        print(f"{n} chord panels, k = {K[2:]}: camber damping off by {np.round(100 * np.array(row), 1)} %")
    errors = np.array(errors)
    assert np.all(errors < 0.0)  # too little damping on every chord
    assert np.all(np.diff(np.abs(errors), axis=0) < 0.0)
    assert np.all(np.abs(errors[0]) < 0.18)
    assert np.all(np.abs(errors[-1]) < 0.03)
