"""The step-by-step transient response through the module."""
import numpy as np
import pytest

import ZeltoCorePython as zc
from conftest import E, I_UP, LENGTH, TIP
from test_model import raises_code

TRANSIENT = zc.AnalysisType.TRANSIENT_RESPONSE
P = 100.0


@pytest.mark.parametrize("scheme", [zc.TransientScheme.THREE_LEVEL, zc.TransientScheme.NEWMARK])
def test_step_sequence_and_equilibrium_start(cantilever, scheme):
    s = cantilever
    s.addForce(TIP, 2, P)
    raises_code(s, 51, s.initializeTransientResponse)  # no step size yet
    s.setStepSize(1e-3)
    s.setTransientScheme(scheme)
    s.initializeTransientResponse()
    assert s.getNumSteps() == 1
    raises_code(s, 61, s.repeatTransientResponseStep)
    # Started from the static equilibrium under a load that stays, the bar
    # stays where beam theory puts it: w = P L^3 / (3 E I), at rest.
    s.startTransientResponseFromEquilibrium()
    static = P * LENGTH**3 / (3 * E * I_UP)
    for step in range(2, 5):
        s.runTransientResponseStep()
        assert s.getNumSteps() == step
        u = s.getDisplacements(0, TRANSIENT)
        assert u.shape == (11, 6)
        assert u[TIP, 2] == pytest.approx(static, rel=1e-4)
        # Set free from rest at w, it would swing at up to w * omega (about
        # 300 mm/s at the first upward mode, 33.4 Hz).
        assert np.abs(s.getVelocities()).max() < 1e-3 * static * 2 * np.pi * 33.4
    s.repeatTransientResponseStep()
    assert s.getNumSteps() == 4
    assert s.getDisplacementValue(TIP, 2) == pytest.approx(static, rel=1e-4)  # NONE: the transient run last
    raises_code(s, 62, s.startTransientResponseFromEquilibrium)
    assert s.getVonMisesStresses(0, TRANSIENT).shape == (10,)


@pytest.mark.parametrize("scheme", [zc.TransientScheme.THREE_LEVEL, zc.TransientScheme.NEWMARK])
def test_velocity_of_a_tip_mass_under_a_sudden_load(cantilever, scheme):
    """A 10 t mass at the tip of the bar (its own 6.3 kg barely count), from rest
    under a sudden tip load P: one degree of freedom, k = 3 E I / L^3, mass
    M + 33/140 of the bar's, so w(t) = (P / k)(1 - cos wt) and the velocity
    (P / k) w sin(wt); after 0.5 s (about a fifth of the 2.42 s period) both
    within 1 %."""
    s = cantilever
    mass = 10.0
    s.addPointMassProperty(mass)
    s.addPointMassElement(1, TIP)
    s.addForce(TIP, 2, P)
    dt = 1e-3
    s.setStepSize(dt)
    s.setTransientScheme(scheme)
    s.initializeTransientResponse()
    for _ in range(500):
        s.runTransientResponseStep()
    k = 3 * E * I_UP / LENGTH**3
    bar = 7.85e-9 * 20.0 * 40.0 * LENGTH
    omega = np.sqrt(k / (mass + 33.0 / 140.0 * bar))
    t = dt * (s.getNumSteps() - 1)
    v = s.getVelocities()[TIP, 2]
    w = s.getDisplacements(0, TRANSIENT)[TIP, 2]
    assert v == pytest.approx(P / k * omega * np.sin(omega * t), rel=0.01)
    assert w == pytest.approx(P / k * (1 - np.cos(omega * t)), rel=0.01)
