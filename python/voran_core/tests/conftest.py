"""Shared fixtures of the VoranCorePython tests: a thin rectangular wing and a
closed box, built with NumPy and loaded through the module."""
import numpy as np
import pytest

import VoranCorePython as V


def thin_wing(span=6.0, chord=1.0, n_chord=4, n_span=8):
    """Nodes (N, 3) and quadrilaterals (P, 4) of a flat wing in z = 0, normals +z,
    cosine spacing along the chord and the span."""
    xs = chord * 0.5 * (1.0 - np.cos(np.pi * np.arange(n_chord + 1) / n_chord))
    ys = -0.5 * span * np.cos(np.pi * np.arange(n_span + 1) / n_span)
    nodes = np.array([[x, y, 0.0] for y in ys for x in xs])
    index = lambda i, j: j * (n_chord + 1) + i
    quads = np.array([[index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)]
                      for j in range(n_span) for i in range(n_chord)], dtype=np.int32)
    return nodes, quads


def load(solver, nodes, quads, component=0):
    solver.storeNodes(nodes)
    for q in quads:
        solver.addBodyPanel(V.PanelType.QUAD, q, component)


@pytest.fixture
def wing():
    return thin_wing()


@pytest.fixture
def solver():
    return V.VORAN()


@pytest.fixture
def wing_solver(wing):
    """A solver with the wing and one flow case at 5 degrees."""
    s = V.VORAN()
    load(s, *wing)
    s.addCaseInAeroCs(10.0, np.radians(5.0), 0.0)
    return s
