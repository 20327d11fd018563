"""Messages to Python, the interpreter lock during runs, run control from
another thread, stopped runs and the busy state of an object."""
import sys
import threading

import numpy as np
import pytest

import ZeltoCorePython as zc
from conftest import TIP, WAIT, PausingCallback, RunThread, build_cantilever

COMPLETED = "Linear static analysis completed"
BUSY = ("This ZELTO object is busy: another call on it (an analysis run) has not returned yet; only getProgress, "
        "requestStop, requestPause and requestResume may be called until it returns")
STOPPED = "Termination requested by user: the analysis stopped before it finished"


@pytest.fixture
def loaded(cantilever):
    cantilever.addForce(TIP, 2, 100.0)
    return cantilever


def reference_displacements():
    s = build_cantilever(zc.ZELTO())
    s.addForce(TIP, 2, 100.0)
    s.runLinearStatic()
    return s.getDisplacements()


def test_messages_reach_the_callback(loaded):
    lines = []
    loaded.setCallback(lambda kind, text, newLine: lines.append((kind, text, newLine)))
    loaded.runLinearStatic()
    assert all(type(k) is str and type(t) is str and type(n) is bool for k, t, n in lines)
    assert ("message", "Running linear static analysis", True) in lines
    assert ("message", COMPLETED, True) in lines
    assert any(not n for _, _, n in lines)  # progress bar texts

    quiet = []
    loaded.setCallback(lambda *args: quiet.append(args), printGaugeline=False)
    loaded.clearLoad()
    loaded.addForce(TIP, 2, 50.0)
    loaded.runLinearStatic()
    assert quiet and all(n for _, _, n in quiet)
    assert any(t.endswith("100 %") for _, t, _ in quiet)  # the closing bar line still arrives


def test_set_callback_checks(solver):
    received = []
    solver.setCallback(lambda *args: received.append(args))
    with pytest.raises(zc.ZeltoError) as refused:
        solver.setCallback(5)
    assert str(refused.value) == "callback must be callable as callback(kind, text, newLine), or None"
    with pytest.raises(zc.ZeltoError):
        solver.addShellProperty(0, -1.0)
    assert received and received[0][0] == "error"  # the earlier callback is still installed
    solver.setCallback(None)
    solver.setCallback(None)
    with pytest.raises(zc.ZeltoError):
        solver.addShellProperty(0, -1.0)
    assert len(received) == 1


@pytest.mark.parametrize("error", [ValueError, KeyboardInterrupt])
def test_exception_in_the_callback_stops_the_run_and_is_raised(loaded, monkeypatch, error):
    reports, calls = [], []

    def failing(kind, text, newLine):
        calls.append(text)
        raise error("callback failure")

    monkeypatch.setattr(sys, "unraisablehook", lambda report: reports.append(report.exc_type))
    loaded.setCallback(failing)
    with pytest.raises(error, match="^callback failure$"):
        loaded.runLinearStatic()
    assert len(calls) == 1 and not reports  # not called again in the stopping run
    # Outside a run there is no run to stop: the exception is reported.
    with pytest.raises(zc.ZeltoError):
        loaded.addShellProperty(0, -1.0)
    assert reports == [error]
    # The object is whole: the next run finishes with the same results.
    loaded.setCallback(None)
    loaded.runLinearStatic()
    assert np.array_equal(loaded.getDisplacements(), reference_displacements())


def start_held_run(solver, run):
    """Starts `run` on a thread with a callback that pauses it; returns once
    the run is held (the callback has paused it)."""
    hold = PausingCallback(solver)
    solver.setCallback(hold)
    worker = RunThread(run)
    worker.start()
    assert hold.paused.wait(WAIT)
    return hold, worker


def finish(hold, worker, action, repeat=False):
    hold.release(action, repeat)
    worker.join(WAIT)
    assert not worker.is_alive()
    hold.solver.setCallback(None)


def test_the_lock_is_released_while_a_paused_run_waits(loaded):
    hold, worker = start_held_run(loaded, loaded.runLinearStatic)
    try:
        # The run is held in the solver, and this thread runs Python.
        work = sum(i * i for i in range(10000))
        assert worker.is_alive() and COMPLETED not in [t for _, t, _ in hold.lines]
        assert 0.0 <= loaded.getProgress() <= 1.0
        loaded.requestPause()  # the run-control methods are allowed meanwhile
    finally:
        finish(hold, worker, loaded.requestResume)
    assert work == 333283335000
    assert worker.error is None
    assert hold.index(COMPLETED) > hold.index("released")
    assert np.array_equal(loaded.getDisplacements(), reference_displacements())


def test_a_busy_object_refuses_other_calls(loaded):
    hold, worker = start_held_run(loaded, loaded.runLinearStatic)
    try:
        for name, args in [("setCallback", (None,)), ("clear", ()), ("clearLoad", ()), ("addNode", (0, 0, 0)),
                           ("addMaterial", (1.0, 0.3, 1.0)), ("storeNodes", (np.zeros((2, 3)),)),
                           ("runLinearStatic", ()), ("getDisplacements", ()), ("getNumNodes", ()),
                           ("setNfaNumModes", (3,)), ("getErrorDescription", (1,))]:
            with pytest.raises(zc.ZeltoError) as refused:
                getattr(loaded, name)(*args)
            assert str(refused.value) == BUSY, name
    finally:
        finish(hold, worker, loaded.requestResume)
    assert worker.error is None
    assert (loaded.getNumNodes(), loaded.getNumElements(), loaded.getNfaNumModes()) == (11, 10, 20)
    assert np.array_equal(loaded.getDisplacements(), reference_displacements())
    loaded.addNode(0.0, 0.0, 0.0)  # free again
    assert loaded.getNumNodes() == 12


def test_the_callback_cannot_change_the_object_during_the_run(loaded):
    refusals = []

    def meddling(kind, text, newLine):
        if not refusals:
            for call in (lambda: loaded.setCallback(None), loaded.clear, lambda: loaded.addNode(1, 2, 3)):
                try:
                    call()
                except zc.ZeltoError as e:
                    refusals.append(str(e))
        if text == "Processing DOFs...":
            refusals.append(loaded.getProgress())

    loaded.setCallback(meddling)
    loaded.runLinearStatic()
    assert refusals[:3] == [BUSY] * 3 and isinstance(refusals[3], float)
    assert loaded.getNumNodes() == 11
    assert np.array_equal(loaded.getDisplacements(), reference_displacements())


def test_a_stopped_run_raises(loaded):
    hold, worker = start_held_run(loaded, loaded.runLinearStatic)
    finish(hold, worker, loaded.requestStop, repeat=True)
    assert isinstance(worker.error, zc.ZeltoError) and str(worker.error) == STOPPED
    assert ("warning", "Termination requested by user", True) in hold.lines
    assert COMPLETED not in [t for _, t, _ in hold.lines]
    with pytest.raises(zc.ZeltoError):
        loaded.getDisplacements()  # no results of the stopped run
    # A stop request left over has no effect on the next run.
    loaded.requestStop()
    loaded.runLinearStatic()
    assert np.array_equal(loaded.getDisplacements(), reference_displacements())


def test_a_stop_left_in_force_ends_transient_steps_without_a_callback(loaded):
    s = loaded
    s.setStepSize(1e-3)
    s.initializeTransientResponse()
    s.runTransientResponseStep()
    assert s.getNumSteps() == 2
    # Transient steps keep the run state: a stop request stays in force
    # until requestResume, and every step it ends raises.
    s.requestStop()
    for _ in range(2):
        with pytest.raises(zc.ZeltoError, match=f"^{STOPPED}$"):
            s.runTransientResponseStep()
    s.requestResume()
    s.runTransientResponseStep()
    assert s.getNumSteps() == 3


def test_runs_of_two_objects_are_independent(loaded):
    """One object's held run keeps neither the other object nor its run
    from going on."""
    hold, worker = start_held_run(loaded, loaded.runLinearStatic)
    try:
        other = build_cantilever(zc.ZELTO())
        other.addForce(TIP, 2, 100.0)
        other_worker = RunThread(other.runLinearStatic)
        other_worker.start()
        other_worker.join(WAIT)
        assert not other_worker.is_alive() and other_worker.error is None
        assert worker.is_alive()
    finally:
        finish(hold, worker, loaded.requestResume)
    assert np.array_equal(other.getDisplacements(), loaded.getDisplacements())
