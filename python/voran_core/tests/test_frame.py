"""The module frame: functions, enumerations, the exception, construction and
the context-manager protocol."""
import gc
import pickle
import re
import weakref

import numpy as np
import pytest

import VoranCorePython as V


def test_module_functions():
    assert "VORAN panel method" in V.__doc__
    assert isinstance(V.getVersion(), str) and V.getVersion()
    assert isinstance(V.getSubversion(), str)
    assert re.fullmatch(r"\d{8}", V.getBuildDate())


@pytest.mark.parametrize("member, value", [
    (V.PanelType.QUAD, 0), (V.PanelType.TRIA, 1),
    (V.SingularityType.SOURCE_DIPOLE, 0), (V.SingularityType.DIPOLE, 1),
    (V.CurvatureType.OFF, 0), (V.CurvatureType.ON, 1),
    (V.WakePropagation.OFF, 0), (V.WakePropagation.NEIGHBORS_ONLY, 1), (V.WakePropagation.PARABOLIC, 4),
    (V.WakeDirection.FLAT, 0), (V.WakeDirection.FREE_STREAM, 1),
    (V.TransientGeometry.MOVING, 0), (V.TransientGeometry.FROZEN, 1),
    (V.CalculationRequest.COEF, 1), (V.CalculationRequest.TCOE, 128),
    (V.FieldType.DBLT, 0), (V.FieldType.PRES, 7), (V.FieldType.PUNS, 11),
])
def test_enumeration_members_are_their_integers(member, value):
    assert member == value and int(member) == value
    assert list(range(10, 300))[member] == 10 + value  # usable as an index
    assert type(member)(value) == member
    assert pickle.loads(pickle.dumps(member)) == member


def test_enumerations_stay_in_their_classes_and_requests_combine():
    for name in ("QUAD", "TRIA", "DBLT", "MOVING", "COEF"):
        assert not hasattr(V, name)
    R = V.CalculationRequest
    assert R.COEF | R.PRES == 5 and isinstance(R.COEF | R.PRES, int)
    assert R.FORC | R.TCOE == 130
    assert (R.PRES & R.PRES) == 4 and (R.COEF ^ R.FORC) == 3
    assert R.COEF < R.FORC and R.TCOE >= R.TFOR
    assert V.FieldType.__doc__.startswith("Field results")
    assert V.FieldType.PUNS.__doc__ is not None


def test_voran_error_is_a_runtime_error_with_the_code(solver):
    assert issubclass(V.VoranError, RuntimeError)
    with pytest.raises(RuntimeError, match=r"^Density must be .* \(error code 12\)$"):
        solver.setDensity(-1.0)


def test_floats_cross_in_single_precision(solver):
    solver.setDensity(1.225)
    assert solver.getDensity() == 1.225000023841858
    solver.setArea(0.1)
    assert solver.getArea() == 0.10000000149011612
    solver.setSingularity(V.SingularityType.DIPOLE)
    assert solver.getSingularity() == 1 and type(solver.getSingularity()) is int
    with pytest.raises(TypeError):
        solver.setNumWakeRows(5.0)


def test_with_block_and_lifetime():
    with V.VORAN() as s:
        s.addNode([0.0, 0.0, 0.0])
        kept = s
    assert kept.getNumNodes() == 1  # the block deleted nothing
    with pytest.raises(ZeroDivisionError):
        with V.VORAN():
            1 / 0
    ref = weakref.ref(kept)
    del kept, s
    gc.collect()
    assert ref() is None


def test_class_docstring():
    lines = V.VORAN.__doc__.splitlines()
    assert lines[0] == "Panel method aerodynamic solver."
    assert "Supports context manager protocol for automatic cleanup:" in lines
    assert "Every failing call raises VoranError (a RuntimeError) with the solver's description of the error." in lines


def test_methods_in_their_order():
    expected = """setCallback getErrorDescription allocateNodes addNode storeNodes storeTranspirationNodes getNumNodes
    allocatePanels addBodyPanel getNumPanels getNumComponents setFarField getFarField setCollDepth getCollDepth
    setNeighboringAngle getNeighboringAngle setTimeStep getTimeStep setSingularity getSingularity setCurvature
    getCurvature setDensity getDensity setMach getMach setRefPressure getRefPressure setArea getArea setSpan getSpan
    setMac getMac setOrigin getOrigin setCalculationRequests getCalculationRequests clearCalculationRequests
    setWakeRequest getWakeRequest setWakeAngle getWakeAngle setWakeLength getWakeLength setNumWakeRows
    getNumWakeRowsSteady getNumWakeRowsTrans setWakePropagation getWakePropagation setWakeDirection getWakeDirection
    setWakeRelaxation getWakeRelaxation setTransientSteadyStart getTransientSteadyStart setTransientGeometry
    getTransientGeometry setWakePropAngle getWakePropAngle setWakePropMinScaling getWakePropMinScaling addCaseInBodyCs
    addCaseInAeroCs getNumCases getCases runSteadyStateAnalysis initializeTransientAnalysis runTransientAnalysisStep
    resolveTransientAnalysisStep addPanelVelocities runAddedMassAnalysis getAddedMass getAddedMassCoefficients
    getAddedMassPressure runHarmonicAnalysis getGeneralizedAeroForces getHarmonicPressure getDisplacedVolume
    getCenterOfVolume getProgress requestStop requestPause requestResume getAeroForce getBodyForce getMoment
    getAeroForceCoef getBodyForceCoef getMomentCoef getTrefftzForce getTrefftzForceCoef getFieldResult getNumWakeNodes
    getWakeNodes getNumWakePanels getSolverProblemPanel getWakePanelInfo getWakePanelScaling getWakePanelStrength
    getPlaneCut getForceDistributionCurve getLiftDistributionCurve clear clearNodes clearPanels clearCases
    clearPlaneCuts releaseMatrices""".split()
    assert [name for name in V.VORAN.__dict__ if not name.startswith("_")] == expected
    assert [name for name in ("__init__", "__enter__", "__exit__") if name in V.VORAN.__dict__] == [
        "__init__", "__enter__", "__exit__"]
