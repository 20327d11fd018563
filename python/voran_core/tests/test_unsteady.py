"""The transient and harmonic analyses and a flutter solve, driven from NumPy
arrays through the module."""
import numpy as np
import pytest

import VoranCorePython as V
from conftest import load, thin_wing


def rigid_modes(nodes, axis):
    """Plunge (z) and pitch nose up about x = axis, shape (2, N, 3)."""
    modes = np.zeros((2, len(nodes), 3))
    modes[0, :, 2] = 1.0
    modes[1, :, 0] = nodes[:, 2]
    modes[1, :, 2] = -(nodes[:, 0] - axis)
    return modes


def test_harmonic_results_and_their_checks(wing_solver, wing):
    s = wing_solver
    nodes, quads = wing
    s.clearCases()
    s.addCaseInBodyCs(10.0, 0.0, 0.0)
    modes = rigid_modes(nodes, 0.35)
    with pytest.raises(V.VoranError, match=r"^No harmonic results: run runHarmonicAnalysis\(\) first$"):
        s.getGeneralizedAeroForces()
    # Checks in the order weights, mode shapes, frequencies.
    with pytest.raises(V.VoranError, match=r"^panelWeights must be shape \(32,\)$"):
        s.runHarmonicAnalysis(modes[:, :5], [0.0], 0.5, np.ones(3))
    with pytest.raises(V.VoranError, match=r"^modeShapes must be shape \(numModes, 45, 3\)$"):
        s.runHarmonicAnalysis(modes[:, :5], [0.0], 0.5)
    with pytest.raises(V.VoranError, match=r"^reducedFrequencies must be 1D array$"):
        s.runHarmonicAnalysis(modes, [[0.0]], 0.5)
    with pytest.raises(V.VoranError, match=r"error code 41\)$"):
        s.runHarmonicAnalysis(modes, [0.0, -0.2], 0.5)
    k = np.array([0.0, 0.2, 0.6])
    s.runHarmonicAnalysis(np.asfortranarray(modes), k, 0.5)
    Q = s.getGeneralizedAeroForces()
    assert Q.dtype == np.complex128 and Q.shape == (3, 2, 2)
    assert np.all(Q[0].imag == 0.0) and np.all(Q[0][:, 0] == 0.0)  # steady: a plunge changes nothing
    assert Q[0][0, 1].real > 0.0  # pitching nose up lifts
    p = s.getHarmonicPressure()
    assert p.dtype == np.complex128 and p.shape == (3, 2, len(quads))
    # A strided view of the same shapes gives the same forces; weights of 0 take the load out.
    s.runHarmonicAnalysis(np.repeat(modes, 2, axis=0)[::2], k, 0.5, np.zeros(len(quads)))
    assert np.all(s.getGeneralizedAeroForces() == 0.0)
    s.runHarmonicAnalysis(np.repeat(modes, 2, axis=0)[::2], k, 0.5)
    np.testing.assert_array_equal(s.getGeneralizedAeroForces(), Q)
    # A panel more after the run: the pressures keep the run's panel count.
    s.addBodyPanel(V.PanelType.TRIA, [0, 1, 5], 3)
    assert s.getHarmonicPressure().shape == (3, 2, len(quads))
    # No reduced frequencies: nothing to read.
    s.clearPanels()
    load(s, nodes, quads)
    s.runHarmonicAnalysis(modes, np.zeros(0), 0.5)
    with pytest.raises(V.VoranError, match=r"^No harmonic results"):
        s.getHarmonicPressure()


def typical_section_flutter(mu, x_alpha, r2, sigma, a, b, omega_alpha, rho):
    """Flutter speed and frequency of the two-dimensional typical section by
    the V-g method with Theodorsen's forces (Hodges and Pierce, ch. 5; C(k) by
    R. T. Jones' approximation), independent of the panel method: per unit
    span m = mu pi rho b^2, plunge h down and pitch nose up about the axis at
    a semichords behind mid-chord; the speed where the damping a harmonic
    motion needs first turns positive."""
    m = mu * np.pi * rho * b * b
    Ms = np.array([[m, m * x_alpha], [m * x_alpha * b * b, m * r2 * b * b]])
    K = np.diag([m * (sigma * omega_alpha) ** 2, m * r2 * b * b * omega_alpha ** 2])
    branches = []
    for k in np.linspace(2.0, 0.05, 8000):
        c = 1 - 0.165 / (1 - 0.0455j / k) - 0.335 / (1 - 0.3j / k)
        w = 2 * c / k * np.array([1j, 1 / k + (0.5 - a) * 1j])  # circulatory part of (h/b, theta)
        lift = np.array([-1.0, 1j / k + a]) + w
        moment = np.array([-a, -1j * (0.5 - a) / k + 1 / 8 + a * a]) + (a + 0.5) * w
        aero = np.array([np.pi * rho * b * b * lift, -np.pi * rho * b ** 4 * moment])
        lam = np.linalg.eigvals(np.linalg.solve(K, Ms - aero))  # (1 + i g) / omega^2
        branches.append(sorted((1 / np.sqrt(z.real) * b / k, z.imag / z.real, 1 / np.sqrt(z.real))
                               for z in lam if z.real > 0))
    crossings = []
    for mode in range(2):
        rows = [r[mode] for r in branches if len(r) == 2]
        for (u0, g0, w0), (u1, g1, w1) in zip(rows, rows[1:]):
            if g0 < 0.0 <= g1:
                t = -g0 / (g1 - g0)
                crossings.append((u0 + t * (u1 - u0), (w0 + t * (w1 - w0)) / (2 * np.pi)))
    return min(crossings)


def test_flutter_of_the_wing_from_its_harmonic_forces():
    """A wing on plunge and pitch springs (mass ratio 20, centre of mass 0.1
    semichord behind the axis at 35 % chord, radius of gyration^2 0.24,
    frequency ratio 0.4, pitch at 10 Hz): its generalized forces from a
    harmonic run, then the p-k solution and its flutter points."""
    nodes, quads = thin_wing(span=6.0, n_chord=5, n_span=8)
    s = V.VORAN()
    load(s, nodes, quads)
    s.addCaseInBodyCs(1.0, 0.0, 0.0)
    s.setWakeLength(20.0)
    s.setNumWakeRows(200)
    b, axis, span, rho = 0.5, 0.35, 6.0, 1.225
    k = np.array([0.0, 0.05, 0.1, 0.2, 0.3, 0.45, 0.65, 0.9, 1.2, 1.6])
    s.runHarmonicAnalysis(rigid_modes(nodes, axis), k, b)
    Q = s.getGeneralizedAeroForces()
    m = 20.0 * np.pi * rho * b * b * span
    S = m * 0.1 * b
    I = m * 0.24 * b * b
    w_pitch = 2 * np.pi * 10.0
    M = np.array([[m, -S], [-S, I]])
    K = np.diag([m * (0.4 * w_pitch) ** 2, I * w_pitch ** 2])
    speeds = np.arange(20.0, 160.0, 2.0)
    g, f, x = V.solveFlutterPk(M, K, None, 0.0, k, Q, b, rho, speeds)
    assert g.shape == f.shape == (len(speeds), 2) and x.shape == (len(speeds), 2, 2)
    assert x.dtype == np.complex128 and np.allclose(np.abs(x).max(axis=2), 1.0)
    w_vacuum = np.sqrt(np.sort(np.linalg.eigvals(np.linalg.solve(M, K)).real))
    np.testing.assert_allclose(2 * np.pi * f[0], w_vacuum, rtol=0.1)
    assert np.all(g[0] < 0.0)
    points = V.findFlutterPoints(speeds, g, f)
    assert len(points) >= 1
    speed, frequency, mode = points[0]
    assert isinstance(speed, float) and isinstance(mode, int)
    # The two-dimensional typical section with the same structure flutters at
    # 76.3 m/s and 6.4 Hz (Theodorsen); a finite wing of aspect ratio 6 loses
    # lift towards its tips, so it flutters somewhat faster, at a like
    # frequency: within 0 to 25 % above the strip-theory speed and 10 % of
    # its frequency.
    reference_speed, reference_frequency = typical_section_flutter(20.0, 0.1, 0.24, 0.4, (axis - 0.5) / 0.5, b,
                                                                   w_pitch, rho)
    assert reference_speed == pytest.approx(76.3, abs=0.5)
    assert reference_speed <= speed <= 1.25 * reference_speed
    assert frequency == pytest.approx(reference_frequency, rel=0.1)
    assert [p[0] for p in points] == sorted(p[0] for p in points)
    # The same with the damping given as a zero matrix.
    g2, f2, _ = V.solveFlutterPk(M, K, np.zeros((2, 2)), 0.0, k, Q, b, rho, speeds)
    np.testing.assert_array_equal(g2, g)


def test_transient_steps_and_resolve(wing, solver):
    load(solver, *wing)
    solver.addCaseInAeroCs(10.0, 0.1, 0.0)
    solver.setCalculationRequests(V.CalculationRequest.FORC | V.CalculationRequest.PMAN)
    solver.setTimeStep(0.01)
    solver.setWakeLength(1.0)
    solver.setWakeRelaxation(False)
    solver.setTransientGeometry(V.TransientGeometry.FROZEN)
    assert solver.getNumWakeRowsTrans() == 10
    with pytest.raises(V.VoranError, match=r"error code 39\)$"):
        solver.runTransientAnalysisStep()
    solver.initializeTransientAnalysis()
    P = solver.getNumPanels()
    assert solver.getFieldResult(V.FieldType.PUNS).shape == (1, P)
    velocities = np.zeros((P, 3))
    for step in range(3):
        velocities[:, 2] = 0.1 * step
        solver.addPanelVelocities(velocities)
        solver.storeTranspirationNodes(wing[0])
        solver.runTransientAnalysisStep()
    assert solver.getNumWakePanels() == 3 * 8
    before = solver.getFieldResult(V.FieldType.PMAN)
    solver.resolveTransientAnalysisStep()
    np.testing.assert_array_equal(solver.getFieldResult(V.FieldType.PMAN), before)
    with pytest.raises(V.VoranError, match=r"^velocities must be shape \(32, 3\)$"):
        solver.addPanelVelocities(np.zeros((P + 1, 3)))
    solver.addPanelVelocities(velocities.tolist())  # lists of lists are arrays too
    solver.addCaseInAeroCs(10.0, 0.2, 0.0)  # a second case: the results hold one
    with pytest.raises(V.VoranError, match=r"error code 38\)$"):
        solver.resolveTransientAnalysisStep()
    assert solver.getFieldResult(V.FieldType.PMAN).shape == (1, P)
    with pytest.raises(V.VoranError, match=r"^xyz must be shape \(N, 3\)$"):
        solver.storeTranspirationNodes(np.zeros(3))


def test_released_matrices_keep_the_results_and_ask_for_a_new_start(wing, solver):
    load(solver, *wing)
    solver.addCaseInAeroCs(10.0, 0.1, 0.0)
    solver.setCalculationRequests(V.CalculationRequest.FORC | V.CalculationRequest.PMAN)
    solver.setTimeStep(0.01)
    solver.setWakeLength(1.0)

    def steps():
        solver.initializeTransientAnalysis()
        for _ in range(3):
            solver.runTransientAnalysisStep()
        return solver.getFieldResult(V.FieldType.PMAN), solver.getBodyForce(0, 2, -1)

    pressure, lift = steps()
    assert "releaseMatrices" in V.VORAN.__dict__ and "Give back the memory" in V.VORAN.releaseMatrices.__doc__
    solver.releaseMatrices()
    np.testing.assert_array_equal(solver.getFieldResult(V.FieldType.PMAN), pressure)
    assert solver.getBodyForce(0, 2, -1) == lift
    with pytest.raises(V.VoranError, match=r"error code 39\)$"):
        solver.runTransientAnalysisStep()
    # A new start repeats the steps to the last bit.
    again, again_lift = steps()
    np.testing.assert_array_equal(again, pressure)
    assert again_lift == lift
