"""Natural frequencies and linear buckling through the module: the cantilever
against ZeltoSolver and closed forms, and the limits the run methods set."""
import math

import numpy as np
import pytest

import ZeltoCorePython as zc
from conftest import AREA, E, I_SIDE, I_UP, LENGTH, RHO, TIP, build_cantilever, cantilever_deck, run_zelto_solver
from test_model import raises_code

BUCKLING = zc.AnalysisType.LINEAR_BUCKLING


def bending_frequency(beta_l, inertia):
    """Cantilever bending frequency (Blevins, Formulas for Natural Frequency
    and Mode Shape, table 8-1): (beta L)^2 / (2 pi L^2) sqrt(E I / (rho A))."""
    return beta_l**2 / (2 * math.pi * LENGTH**2) * math.sqrt(E * inertia / (RHO * AREA))


def test_frequencies_match_zelto_solver_and_beam_theory(cantilever, tmp_path):
    s = cantilever
    s.runNaturalFrequencies(4, 0.0, 0.0)
    f = s.getFrequencies()
    assert f.shape == (4,) and s.getNumModes() == 4
    # First bending modes sideways (I_SIDE) and upwards (I_UP = 4 I_SIDE),
    # then the second sideways mode.
    assert f[0] == pytest.approx(bending_frequency(1.87510407, I_SIDE), rel=1e-4)
    assert f[1] == pytest.approx(bending_frequency(1.87510407, I_UP), rel=1e-4)
    assert f[2] == pytest.approx(bending_frequency(4.69409113, I_SIDE), rel=1e-3)
    eigenvalues = s.getEigenvalues()
    assert eigenvalues == pytest.approx((2 * math.pi * f) ** 2, rel=1e-5)
    assert [s.getFrequency(m) for m in range(4)] == list(f)

    res = run_zelto_solver(tmp_path, cantilever_deck([], "TASK, NATURAL_FREQUENCIES, 4, 0, 0"))
    assert sorted(res["modes"]) == [1, 2, 3, 4]
    for mode in range(4):
        eigenvalue, frequency = res["modes"][mode + 1]
        assert f[mode] == pytest.approx(frequency, rel=5e-6)
        assert eigenvalues[mode] == pytest.approx(eigenvalue, rel=5e-6)

    shape = s.getEigenvector(0)
    assert shape.shape == (11, 6)
    assert abs(shape[TIP, 2]) < 1e-9 * abs(shape[TIP, 1])  # sideways
    assert s.getEigenvectorValue(TIP, 1, 0) == shape[TIP, 1]
    raises_code(s, 45, s.getEigenvalues, zc.AnalysisType.NONE)
    raises_code(s, 45, s.getDisplacements)  # mode shapes are read with getEigenvector
    raises_code(s, 29, s.getFrequency, 4)
    assert s.getNumModes(zc.AnalysisType.NONE) == 4


def test_buckling_matches_zelto_solver_and_euler(cantilever, tmp_path):
    s = cantilever
    s.addForce(TIP, 0, -1.0)
    s.runLinearBuckling(2)
    assert (s.getLbaNumModes(), s.getLbaLowerEigenvalue(), s.getLbaUpperEigenvalue()) == (2, 0.0, 0.0)
    factors = s.getEigenvalues(BUCKLING)
    # Euler, fixed-free column: P_cr = pi^2 E I / (4 L^2), for the two bending planes.
    euler = [math.pi**2 * E * i / (4 * LENGTH**2) for i in (I_SIDE, I_UP)]
    assert factors == pytest.approx(euler, rel=1e-4)

    res = run_zelto_solver(tmp_path, cantilever_deck([f"FORCE, 1, {TIP + 1}, -1"], "TASK, LINEAR_BUCKLING, 2, 0, 0"))
    assert [res["modes"][m][0] for m in (1, 2)] == pytest.approx(list(factors), rel=5e-6)

    assert s.getNumModes(BUCKLING) == 2
    assert s.getEigenvector(0, BUCKLING)[TIP, 1] != 0.0
    # The preload: the bar shortens by P L / (E A).
    assert s.getDisplacements()[TIP, 0] == pytest.approx(-LENGTH / (E * AREA), rel=1e-5)
    assert s.getVonMisesStresses(0, BUCKLING) == pytest.approx(np.full(10, 1.0 / AREA), rel=1e-4)
    raises_code(s, 55, s.getFrequencies)

    raises_code(s, 50, s.runLinearBuckling, 0)
    s.setLbaNumModes(1)
    s.setLbaUpperEigenvalue(1e9)
    s.runLinearBucklingAnalysis()
    assert s.getEigenvalues(BUCKLING) == pytest.approx(euler[:1], rel=1e-4)
    s.setLbaLowerEigenvalue(-5.0)
    s.setLbaUpperEigenvalue(-10.0)
    raises_code(s, 49, s.runLinearBucklingAnalysis)


def test_frequency_limits_stay_set(cantilever):
    s = cantilever
    raises_code(s, 50, s.runNaturalFrequencies, -1, 5.0, 6.0)
    assert (s.getNfaNumModes(), s.getNfaLowerFreq(), s.getNfaUpperFreq()) == (20, 0.0, 100.0)
    raises_code(s, 47, s.runNaturalFrequencies, 3, -1.0, 6.0)
    assert (s.getNfaNumModes(), s.getNfaLowerFreq(), s.getNfaUpperFreq()) == (3, 0.0, 100.0)
    raises_code(s, 47, s.runNaturalFrequencies, 4, 1.0, -6.0)
    assert (s.getNfaNumModes(), s.getNfaLowerFreq(), s.getNfaUpperFreq()) == (4, 1.0, 100.0)
    raises_code(s, 50, s.runNaturalFrequencies, 0, 0.0, 0.0)
    assert (s.getNfaNumModes(), s.getNfaLowerFreq(), s.getNfaUpperFreq()) == (0, 0.0, 0.0)
    raises_code(s, 48, s.runNaturalFrequencies, 10, 50.0, 20.0)
    assert (s.getNfaNumModes(), s.getNfaLowerFreq(), s.getNfaUpperFreq()) == (10, 50.0, 20.0)
    # The solver's own limits: 20 modes between 0 and 100 Hz hold the modes
    # of the bar below 100 Hz (16.7, 33.4 Hz).
    fresh = build_cantilever(zc.ZELTO())
    fresh.runNaturalFrequenciesAnalysis()
    assert fresh.getFrequencies() == pytest.approx([bending_frequency(1.87510407, i) for i in (I_SIDE, I_UP)],
                                                   rel=1e-4)
