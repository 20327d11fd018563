"""Ctrl-C during a run: the analysis stops within a fraction of a second and
KeyboardInterrupt reaches the caller; the object stays usable."""
import os
import signal
import threading
import time

import numpy as np
import pytest

import ZeltoCorePython as zc

# A clamped square plate of 60 x 60 shells: 100 modes take several seconds.
N = 60


def plate(n=N):
    """The plate, n x n shells; every node of the edge y = 0 clamped."""
    s = zc.ZELTO()
    s.addMaterial(70000.0, 0.33, 2.7e-9)
    s.addShellProperty(0, 1.0)
    x, y = np.meshgrid(np.linspace(0.0, 1000.0, n + 1), np.linspace(0.0, 1000.0, n + 1))
    s.storeNodes(np.column_stack([x.ravel(), y.ravel(), np.zeros(x.size)]))
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            s.addQuadElement(0, [a, a + 1, a + n + 2, a + n + 1])
    for node in range(n + 1):
        for dof in range(6):
            s.addConstraint(node, dof)
    return s


def interrupt_after(delay):
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(delay, send)
    timer.start()
    return timer, sent


@pytest.mark.parametrize("with_callback", [False, True], ids=["no callback", "callback"])
def test_ctrl_c_stops_a_run(with_callback):
    s = plate()
    lines = []
    if with_callback:
        s.setCallback(lambda kind, text, newLine: lines.append(text))
    timer, sent = interrupt_after(0.5)
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        s.runNaturalFrequencies(100, 0.0, 0.0)
    timer.join()
    # The full run takes several seconds; the stop comes well within one.
    assert sent and time.monotonic() - sent[0] < 2.0, time.monotonic() - start
    assert not any("completed" in line for line in lines)
    s.setCallback(None)
    s.runNaturalFrequencies(3, 0.0, 0.0)
    fresh = plate()
    fresh.runNaturalFrequencies(3, 0.0, 0.0)
    assert np.array_equal(s.getFrequencies(), fresh.getFrequencies())


def test_ctrl_c_stops_a_section_calculation():
    # A circle of 40 000 points takes many seconds; a small one is exact to
    # the polygon's own constants.
    t = np.linspace(0.0, 2.0 * np.pi, 40000, endpoint=False)
    circle = np.column_stack([np.cos(t), np.sin(t)])
    timer, sent = interrupt_after(0.5)
    with pytest.raises(KeyboardInterrupt):
        zc.calculateBeamSectionProperties(np.vstack([circle, circle[:1]]))
    timer.join()
    assert sent and time.monotonic() - sent[0] < 2.0
    square = np.array([[0.0, 0.0], [2.0, 0.0], [2.0, 1.0], [0.0, 1.0], [0.0, 0.0]])
    properties = zc.calculateBeamSectionProperties(square)
    assert properties["area"] == pytest.approx(2.0) and properties["inertiaX"] == pytest.approx(2.0 / 12.0)
