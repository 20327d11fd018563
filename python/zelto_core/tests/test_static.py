"""Linear static analysis through the module: the cantilever against
ZeltoSolver and beam theory, and the result methods' shapes and errors."""
import numpy as np
import pytest

import ZeltoCorePython as zc
from conftest import E, I_UP, LENGTH, NU, RHO, TIP, build_cantilever, cantilever_deck, run_zelto_solver
from test_model import raises_code

P = 100.0  # N along z at the free end


def test_cantilever_tip_matches_zelto_solver_and_beam_theory(cantilever, tmp_path):
    s = cantilever
    assert s.addForce(TIP, 2, P) == 0
    assert s.runLinearStatic() is None
    u = s.getDisplacements()
    assert u.shape == (11, 6) and u.dtype == np.float64

    # Euler-Bernoulli beam: w = P L^3 / (3 E I) = 1.4880952 mm, rotation about
    # y = -P L^2 / (2 E I) = -2.2321429e-3 rad (exact for cubic beam elements).
    assert u[TIP, 2] == pytest.approx(P * LENGTH**3 / (3 * E * I_UP), rel=1e-5)
    assert u[TIP, 4] == pytest.approx(-P * LENGTH**2 / (2 * E * I_UP), rel=1e-5)
    assert s.getDisplacementValue(TIP, 2) == u[TIP, 2]
    assert s.getDisplacementValue(TIP, 2, 0, zc.AnalysisType.LINEAR_STATIC) == u[TIP, 2]

    # The same model as a deck through the console program (its results file
    # writes six significant digits).
    res = run_zelto_solver(tmp_path, cantilever_deck([f"FORCE, 1, {TIP + 1}, 0, 0, {P}"], "TASK, LINEAR_STATIC"))
    for node in range(11):
        assert u[node] == pytest.approx(res["cases"][1][node + 1], rel=5e-6, abs=1e-11)


def test_result_errors_before_and_after_runs(solver):
    s = solver
    # Without nodes or elements the arrays are empty and the solver is not asked.
    assert s.getDisplacements().shape == (0, 6)
    assert s.getEigenvector(0).shape == (0, 6)
    assert s.getVelocities().shape == (0, 6)
    assert s.getVonMisesStresses().shape == (0,)
    assert s.getNumDofs() == 0
    build_cantilever(s)
    raises_code(s, 39, s.getDisplacements)
    raises_code(s, 55, s.getStressAtPoints, 0)
    raises_code(s, 55, s.getVelocityValue, 0, 0)
    s.addForce(TIP, 2, P)
    s.runLinearStatic()
    assert s.getNumDofs() == 60
    raises_code(s, 28, s.getVonMisesStress, 0, 1)  # one load case
    raises_code(s, 28, s.getDisplacements, -1)
    raises_code(s, 26, s.getDisplacementValue, 11, 0)
    raises_code(s, 26, s.getDisplacementValue, -1, 0)
    raises_code(s, 27, s.getDisplacementValue, 0, 6)
    raises_code(s, 25, s.getStressAtPoints, 10)
    raises_code(s, 25, s.getStressAtPoints, -1)
    raises_code(s, 45, s.getVonMisesStress, 0, 0, zc.AnalysisType.NONE)
    raises_code(s, 45, s.getEigenvalue, 0, zc.AnalysisType.NONE)
    raises_code(s, 55, s.getNumModes)
    raises_code(s, 55, s.getFrequencies)


def test_stresses_follow_the_solver_counts(solver):
    """Per element, the stress array has as many rows as the solver counts
    stress points; the root section of the cantilever carries the bending
    stress M c / I = P L (h / 2) / I = 18.75 MPa."""
    s = build_cantilever(solver)
    s.addPointMassProperty(1.0)
    s.addPointMassElement(1, TIP)
    s.addForce(TIP, 2, P)
    s.runLinearStatic()
    stresses = s.getVonMisesStresses()
    assert stresses.shape == (11,)
    assert stresses[0] == pytest.approx(P * LENGTH * 20.0 / I_UP, rel=1e-4)
    assert s.getVonMisesStress(0) == stresses[0]
    beam = s.getStressAtPoints(0)
    assert beam.shape[1] == 6 and beam.shape[0] > 0 and beam.shape[0] % 2 == 0
    assert np.abs(beam[:, 0]).max() == pytest.approx(stresses[0], rel=1e-4)
    # A beam's stress points lie at its ends either way.
    np.testing.assert_array_equal(s.getStressAtPoints(0, atNodes=False), beam)
    assert s.getStressAtPoints(10).shape == (0, 6)  # the point mass has none


def test_solid_and_shell_stress_points(solver):
    """A hexahedron has one stress point per node, a quad shell two per node
    (lower and upper surface), a tetrahedron one per node."""
    s = solver
    s.addMaterial(70000.0, 0.3, 2.7e-9)
    s.addSolidProperty(0)
    s.addShellProperty(0, 1.0)
    cube = np.array([[x, y, z] for z in (0, 1) for y in (0, 1) for x in (0, 1)], dtype=float)
    s.storeNodes(cube)
    s.addHexaElement(0, [0, 1, 3, 2, 4, 5, 7, 6])
    s.addQuadElement(1, [0, 1, 3, 2])
    s.addTetraElement(0, [0, 1, 2, 4])
    for node in (0, 1, 2, 3):
        for dof in range(6):
            s.addConstraint(node, dof)
    for node in (4, 5, 6, 7):
        s.addForce(node, 2, 10.0)
    s.runLinearStatic()
    assert [s.getStressAtPoints(e).shape for e in range(3)] == [(8, 6), (8, 6), (4, 6)]


@pytest.mark.parametrize("at_nodes", [True, False])
def test_stress_points_of_a_bar_in_tension(solver, at_nodes):
    """A hexahedron 2 x 1 x 1 pulled along x by P: the stress is P / A along x
    and zero otherwise, at the nodes and at the integration points alike
    (a linear field is reproduced exactly)."""
    s = solver
    s.addMaterial(70000.0, 0.3, 2.7e-9)
    s.addSolidProperty(0)
    box = np.array([[x, y, z] for z in (0, 1) for y in (0, 1) for x in (0, 2)], dtype=float)
    s.storeNodes(box)
    s.addHexaElement(0, [0, 1, 3, 2, 4, 5, 7, 6])
    # Face x = 0 held along x; y and z held only enough to stop rigid motion,
    # so that the lateral contraction is free.
    for node in (0, 2, 4, 6):
        s.addConstraint(node, 0)
    s.addConstraint(0, 1)
    s.addConstraint(0, 2)
    s.addConstraint(4, 1)
    s.addConstraint(2, 2)
    P = 1000.0
    for node in (1, 3, 5, 7):
        s.addForce(node, 0, P / 4)
    s.runLinearStatic()
    stress = s.getStressAtPoints(0, atNodes=at_nodes)
    assert stress.shape == (8, 6)
    np.testing.assert_allclose(stress[:, 0], P / 1.0, rtol=1e-5)
    np.testing.assert_allclose(stress[:, 1:], 0.0, atol=1e-5 * P)


def build_chain(s, count, length):
    """A clamped chain of `count` beam elements of `length` mm, section 50 x 100
    mm (100 along z), 1000 N along z at the tip."""
    s.addMaterial(E, NU, RHO)
    s.addBeamProperty(0, np.array([[-25.0, -50.0], [25.0, -50.0], [25.0, 50.0], [-25.0, 50.0], [-25.0, -50.0]]))
    xyz = np.zeros((count + 1, 3))
    xyz[:, 0] = length * np.arange(count + 1)
    s.storeNodes(xyz)
    up = np.array([0.0, 0.0, 1.0])
    for i in range(count):
        s.addBeamElement(0, np.array([i, i + 1], dtype=np.int32), up)
    for dof in range(6):
        s.addConstraint(0, dof)
    s.addForce(count, 2, 1000.0)
    return s


@pytest.mark.parametrize("count, length", [(6000, 1.0), (6000, 10.0), (20000, 1.0)])
def test_ill_conditioned_chains_are_reported_never_answered_wrongly(count, length):
    """The stiffness of a long chain of short beam elements is near singular in
    double precision. Each chain is either solved to 0.2 % of P L^3 / (3 E I)
    or refused, and either way a warning or the error names the conditioning,
    never a free motion (the constraints hold the chain). The longest chain
    is refused."""
    s = build_chain(zc.ZELTO(), count, length)
    lines = []
    s.setCallback(lambda kind, text, newLine: lines.append((kind, text)), printGaugeline=False)
    try:
        s.runLinearStatic()
        solved = True
    except zc.ZeltoError:
        solved = False
    said = [text for kind, text in lines if kind in ("warning", "error")]
    assert any("ill-conditioned" in text for text in said)
    assert not any("move freely" in text for text in said)
    if solved:
        L = count * length
        I = 50.0 * 100.0**3 / 12.0
        assert s.getDisplacementValue(count, 2) == pytest.approx(1000.0 * L**3 / (3 * E * I), rel=2e-3)
    else:
        errors = [text for kind, text in lines if kind == "error"]
        assert len(errors) == 1 and errors[0].startswith("Problem running system solver: the stiffness matrix is too ill-conditioned")
    if count == 20000:
        assert not solved


def test_released_matrices_keep_the_results_and_the_next_run_builds_them_again(cantilever):
    s = cantilever
    assert s.addForce(TIP, 2, P) == 0
    s.runLinearStatic()
    u = s.getDisplacements()
    assert "Give back the memory" in zc.ZELTO.releaseMatrices.__doc__
    s.releaseMatrices()
    np.testing.assert_array_equal(s.getDisplacements(), u)
    # Twice the load: the run assembles and factorizes again, beam theory still holds.
    assert s.addForce(TIP, 2, P) == 0
    s.runLinearStatic()
    assert s.getDisplacementValue(TIP, 2) == pytest.approx(2 * P * LENGTH**3 / (3 * E * I_UP), rel=1e-5)
