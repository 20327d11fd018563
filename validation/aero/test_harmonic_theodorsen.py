"""Harmonic generalized forces of flat wings of high aspect ratio at
mid-span against Theodorsen's section forces, and their convergence with
the wake's rows and the chord's panels.

The wing (chord 2, so that the semichord b = 1) plunges and pitches about
mid-chord; the panel weights keep the two strips at mid-span, whose forces
are compared with Theodorsen's (from test_pk_divergence.py, C(k) from
Hankel functions by quadrature) times their width. The wing is finite: at
aspect ratio 40 its mid-span lift in steady flow is 3.4 % below the
section's, a share that falls with k. Each check is of the relative
difference of the 2 x 2 matrices (Frobenius norm).
"""
import functools

import numpy as np
import pytest

import VoranCorePython as V
import test_pk_divergence as section_forces

K = [0.1, 0.5, 1.0, 1.5]
CHORD = 2.0
SPAN_STRIPS = 20
WAKE_CHORDS = 20.0


def wing(aspect, n_chord, spacing):
    t = np.arange(n_chord + 1) / n_chord
    xs = CHORD * (0.5 * (1.0 - np.cos(np.pi * t)) if spacing == "cosine" else t)
    ys = np.linspace(-0.5 * aspect * CHORD, 0.5 * aspect * CHORD, SPAN_STRIPS + 1)
    nodes = np.array([[x, y, 0.0] for y in ys for x in xs])
    index = lambda i, j: j * (n_chord + 1) + i
    quads = np.array([[index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)]
                      for j in range(SPAN_STRIPS) for i in range(n_chord)], dtype=np.int32)
    middle = SPAN_STRIPS // 2
    weights = np.array([1.0 if j in (middle - 1, middle) else 0.0
                        for j in range(SPAN_STRIPS) for i in range(n_chord)])
    return nodes, quads, weights, 2.0 * (ys[1] - ys[0])


@functools.lru_cache(maxsize=None)
def mid_span_forces(aspect, n_chord, spacing, row_chords):
    """Q[f] of the mid-span strips, (plunge up, pitch nose up) over q."""
    nodes, quads, weights, _ = wing(aspect, n_chord, spacing)
    s = V.VORAN()
    s.storeNodes(nodes)
    for q in quads:
        s.addBodyPanel(V.PanelType.QUAD, q, 0)
    s.addCaseInBodyCs(1.0, 0.0, 0.0)
    s.setWakeLength(WAKE_CHORDS * CHORD)
    s.setNumWakeRows(int(round(WAKE_CHORDS / row_chords)))
    modes = np.zeros((2, len(nodes), 3))
    modes[0, :, 2] = 1.0
    modes[1, :, 0] = nodes[:, 2]
    modes[1, :, 2] = -(nodes[:, 0] - 0.5 * CHORD)
    s.runHarmonicAnalysis(modes, np.array(K), 0.5 * CHORD, weights)
    return s.getGeneralizedAeroForces()


def theodorsen(aspect, k):
    """Theodorsen's forces on the mid-span strips, in the panel method's
    coordinates (plunge up instead of down)."""
    width = wing(aspect, 2, "uniform")[3]
    return section_forces.forces(k, 0.0) * width * np.array([[1.0, -1.0], [-1.0, 1.0]])


def difference(Q, reference):
    return np.linalg.norm(Q - reference) / np.linalg.norm(reference)


def test_the_reference_in_its_limits():
    # Quasi-steady: the lift slope 2 pi on the chord 2 b, acting a quarter
    # chord ahead of the axis; fast: the added mass pi rho b^2 and its
    # moment of inertia pi rho b^4 / 8 (over q = rho / 2, per unit width).
    width = wing(40.0, 2, "uniform")[3]
    np.testing.assert_allclose(theodorsen(40.0, 1e-9) / width, [[0.0, 4.0 * np.pi], [0.0, 2.0 * np.pi]], atol=1e-6)
    fast = theodorsen(40.0, 40.0).real / (width * 40.0 ** 2)
    assert fast[0, 0] == pytest.approx(2.0 * np.pi, rel=1e-3)
    assert fast[1, 1] == pytest.approx(np.pi / 4.0, rel=5e-3)


# Within 3 % of Theodorsen from k = 0.1 to 1.5 with rows of a tenth of a
# chord, on uniform and cosine-spaced chord panels alike (aspect ratio 40, 20
# uniform: 1.1, 1.8, 2.3, 2.5 %; aspect ratio 30: 1.3, 1.8, 2.3, 2.5 %; 48
# cosine: 1.0, 1.2, 1.2, 1.3 %). On cosine panels that needs the wake's start
# lagged by the panels upstream of the very short trailing-edge panels, not
# by the last one alone: with half that panel the 48 were 1.6, 3.5, 4.1 and
# 4.2 % off.
@pytest.mark.parametrize("aspect,n_chord,spacing,tolerance", [
    (40.0, 20, "uniform", 0.03),
    (30.0, 20, "uniform", 0.03),
    (40.0, 48, "cosine", 0.03),
])
def test_mid_span_forces_against_theodorsen(aspect, n_chord, spacing, tolerance):
    Q = mid_span_forces(aspect, n_chord, spacing, 0.1)
    for f, k in enumerate(K):
        d = difference(Q[f], theodorsen(aspect, k))
        print(f"aspect ratio {aspect:g}, {n_chord} {spacing} chord panels, k = {k}: {100 * d:.2f} %")
        assert d < tolerance, k


def test_forces_converge_as_the_cosine_chord_is_refined():
    errors = np.array([[difference(mid_span_forces(40.0, n, "cosine", 0.1)[f], theodorsen(40.0, k))
                        for f, k in enumerate(K)] for n in (24, 48, 96)])
    print("cosine chord panels 24, 48, 96 against Theodorsen:\n", np.round(100 * errors, 2))
    assert np.all(np.diff(errors, axis=0) < 0.0)
    assert np.all(errors[-1] < 0.03)


# The wake's rows: the forces converge as the rows shorten, monotonically,
# and rows of a tenth of a chord are within 0.1 % of rows of a twentieth; on
# cosine and uniform chord panels alike.
@pytest.mark.parametrize("n_chord,spacing", [(48, "cosine"), (20, "uniform")])
def test_forces_converge_with_the_wake_rows(n_chord, spacing):
    finest = mid_span_forces(40.0, n_chord, spacing, 0.05)
    rows = [1.6, 0.8, 0.4, 0.2, 0.1]
    changes = np.array([[difference(mid_span_forces(40.0, n_chord, spacing, r)[f], finest[f])
                         for f in range(len(K))] for r in rows])
    print(f"{n_chord} {spacing} chord panels, rows {rows} chords against 0.05:\n", np.round(100 * changes, 3))
    assert np.all(np.diff(changes, axis=0) < 0.0)
    assert np.all(changes[-1] < 0.001)
