"""Messages to Python and runs with the interpreter lock released: pause and
resume from another thread, stop, the object's busy state, callbacks that
fail."""
import sys
import threading

import numpy as np
import pytest

import VoranCorePython as V
from conftest import load, thin_wing


def big_wing_solver():
    s = V.VORAN()
    load(s, *thin_wing(n_chord=8, n_span=24))
    s.addCaseInAeroCs(10.0, 0.05, 0.0)
    return s


def test_pause_resume_from_another_thread_while_the_run_waits():
    s = big_wing_solver()
    seen = {}
    helper = []

    def other_thread():
        seen["progress"] = s.getProgress()  # answers while the run waits
        try:
            s.getNumPanels()
        except V.VoranError as e:
            seen["busy"] = str(e)
        s.requestResume()

    def callback(kind, text, new_line):
        if not helper:  # the first message: pause the run and let Python go on
            s.requestPause()
            helper.append(threading.Thread(target=other_thread))
            helper[0].start()

    s.setCallback(callback)
    s.runSteadyStateAnalysis()
    helper[0].join()
    assert 0.0 <= seen["progress"] <= 1.0
    assert seen["busy"].startswith("An analysis is running on this VORAN object")
    assert s.getProgress() == 1.0
    assert s.getFieldResult(V.FieldType.DBLT).shape == (1, s.getNumPanels())


def test_a_second_run_or_a_change_during_a_run_is_refused():
    s = big_wing_solver()
    errors = []

    def callback(kind, text, new_line):
        for call in (s.runAddedMassAnalysis, s.clear, lambda: s.setCallback(None), lambda: s.addNode([0, 0, 0])):
            try:
                call()
            except V.VoranError as e:
                errors.append(str(e))

    s.setCallback(callback)
    s.runSteadyStateAnalysis()
    s.setCallback(None)
    assert errors and all(e.startswith("An analysis is running") for e in errors)
    assert s.getNumPanels() == 8 * 24  # nothing was cleared


def test_a_stopped_run_raises_and_keeps_the_last_results():
    s = big_wing_solver()
    s.runSteadyStateAnalysis()
    first = s.getFieldResult(V.FieldType.DBLT)
    s.addCaseInAeroCs(10.0, 0.1, 0.0)
    s.setCallback(lambda kind, text, new_line: s.requestStop())
    with pytest.raises(V.VoranError, match=r"\(error code 31\)$"):
        s.runSteadyStateAnalysis()
    np.testing.assert_array_equal(s.getFieldResult(V.FieldType.DBLT), first)  # shape of the last solution
    s.setCallback(None)
    s.runSteadyStateAnalysis()
    assert s.getFieldResult(V.FieldType.DBLT).shape == (2, s.getNumPanels())


def test_messages_their_kinds_and_failing_callables(monkeypatch):
    s = V.VORAN()
    received = []
    s.setCallback(lambda kind, text, new_line: received.append((kind, text, new_line)), False)
    with pytest.raises(V.VoranError, match=r"error code 25\)$"):
        s.runSteadyStateAnalysis()  # no panels: an error message first
    assert received == [("error", "The model has no panels", True)]
    with pytest.raises(V.VoranError, match=r"^callback must be callable as callback\(kind, text, newLine\), or None$"):
        s.setCallback(5)
    load(s, *thin_wing())
    s.addCaseInAeroCs(10.0, 0.05, 0.0)
    s.runSteadyStateAnalysis()  # the callback installed before still receives
    assert any(kind == "message" and new_line for kind, _, new_line in received[1:])
    assert not any(new_line is False for *_, new_line in received)  # no progress bar texts asked for
    s.setCallback(lambda *a: received.append(a), True)
    s.runSteadyStateAnalysis()
    assert any(new_line is False for *_, new_line in received)

    reported = []
    monkeypatch.setattr(sys, "unraisablehook", lambda info: reported.append(info))

    def failing(kind, text, new_line):
        raise ValueError("the callable fails")

    s.setCallback(failing)
    with pytest.raises(ValueError, match="^the callable fails$"):
        s.runSteadyStateAnalysis()  # the exception stops the run and is raised
    assert not reported
    s.setCallback(None)
    s.runSteadyStateAnalysis()
    assert not reported and s.getAeroForceCoef(0, 2) > 0.0
