"""Ctrl-C during a run: the panel method stops within a fraction of a second
and KeyboardInterrupt reaches the caller; the object stays usable."""
import os
import signal
import threading
import time

import pytest

import VoranCorePython as V
from conftest import load, thin_wing


@pytest.mark.parametrize("with_callback", [False, True], ids=["no callback", "callback"])
def test_ctrl_c_stops_a_run(with_callback):
    # 8000 panels: the steady analysis takes several seconds.
    s = V.VORAN()
    load(s, *thin_wing(n_chord=40, n_span=200))
    s.addCaseInAeroCs(10.0, 0.05, 0.0)
    lines = []
    if with_callback:
        s.setCallback(lambda kind, text, newLine: lines.append(text))
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.5, send)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        s.runSteadyStateAnalysis()
    timer.join()
    assert sent and time.monotonic() - sent[0] < 3.0
    s.setCallback(None)
    small = V.VORAN()
    for solver in (s, small):
        solver.clear()
        load(solver, *thin_wing())
        solver.addCaseInAeroCs(10.0, 0.05, 0.0)
        solver.runSteadyStateAnalysis()
    assert s.getAeroForceCoef(0, 2) == small.getAeroForceCoef(0, 2) > 0.0
