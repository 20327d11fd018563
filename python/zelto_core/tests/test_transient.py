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
